/*
 * Checks the functions that turn EXIF values, cached locations and map settings into texts, cells
 * and addresses, then the basic information panel in real windows. The panel takes the picture
 * from the global CurrentImage and the file entry and cached location from its owner, here a fake
 * one. A test changes these, calls Refresh and reads the panel's texts or histogram cap. Clicks
 * come out as WM_COMMAND messages posted to MainHwnd, which PostedCommands takes from the queue.
 * CurrentImage and MainHwnd are shared by the process, so the fixture clears both after each test.
 */
#include "fileinfo/FileInfoBasic.h"
#include "fileinfo/FileInfoOwner.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "browser/FileEntry.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/Utf.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// UTF-8 lets the results be compared with plain literals and printed readably when a check fails.
std::string Narrow(const std::u16string& text)
{
    return Utf16ToUtf8(text);
}

// An NString may give a null pointer, which counts as empty text here.
std::string Narrow(const NString& text)
{
    const WCHAR* chars = text;
    return chars ? Utf16ToUtf8(std::u16string(chars)) : std::string();
}

// Times under a second are shown as a fraction: 0.004 gives 1 / 0.004 = 250, so "1/250 sec". A
// third has no exact binary form, so its 3 depends on rounding. Zero must not reach the division
// and reads "0 sec".
TEST(FileInfoBasicTexts, ExposureTimes)
{
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {{0.004, "1/250 sec"}, {2, "2 sec"}, {1, "1 sec"}, {0, "0 sec"}, {0.5, "1/2 sec"}, {1.0 / 3, "1/3 sec"}};
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(ExposureTimeText(c.seconds)), c.text) << c.seconds;
}

// The first argument tells whether the picture has the value at all. For the flash the lowest bit
// decides: 0x19 has it set and gives cell 7, 0x10 has it clear and gives 8, the same as a missing
// value.
TEST(FileInfoBasicTexts, CameraSettingCells)
{
    EXPECT_EQ(FlashCell(true, 0x10), 8);
    EXPECT_EQ(FlashCell(true, 0x19), 7);
    EXPECT_EQ(FlashCell(false, 1), 8);
    EXPECT_EQ(WhiteBalanceCell(true, 1), 1);
    EXPECT_EQ(WhiteBalanceCell(true, 0), 0);
    EXPECT_EQ(WhiteBalanceCell(false, 1), 0);
    // Pairs of EXIF value and expected cell. The values 1 and 255 share cell 4, and 0 gives -1
    // just as a missing value does.
    const std::pair<int, int> light[] = {{2, 5}, {3, 3}, {4, 6}, {10, 10}, {11, 9}, {1, 4}, {255, 4}, {0, -1}};
    for (const auto& [value, cell] : light)
        EXPECT_EQ(LightSourceCell(true, value), cell) << value;
    EXPECT_EQ(LightSourceCell(false, 2), -1);
    // The values 1 to 6 lie in a row from cell 11 to cell 16; 255 falls back to the first of them.
    for (int value = 1; value <= 6; ++value)
        EXPECT_EQ(MeteringModeCell(true, value), 10 + value);
    EXPECT_EQ(MeteringModeCell(true, 255), 11);
    EXPECT_EQ(MeteringModeCell(true, 0), -1);
    EXPECT_EQ(MeteringModeCell(false, 3), -1);
}

// The cached text is split at the bars, the coordinates first. A "--" field becomes empty but its
// separators stay, so a place with no known parts gives ", ,  " and not an empty line. An entry
// still marked ResolveFirst, or one with too few fields, gives an empty line.
TEST(FileInfoBasicTexts, LocationLines)
{
    const struct
    {
        const char16_t* cached;
        const char* line;
    } cases[] = {
        {u"52.1|13.4|Germany|Berlin|Berlin|Unter den Linden|1", "Germany, Berlin, Unter den Linden 1"},
        {u"52.1|13.4|--|--|--|--|--", ", ,  "},
        {u"52.1|13.4|Germany|--|--|--|--", "Germany, ,  "},
        {u"52.100000|13.400000|ResolveFirst", ""},
        {u"short", ""},
        {u"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(LocationLineFromCache(NString(c.cached))), c.line) << Narrow(std::u16string(c.cached));
}

// The services are numbered 0 to 3; any other number gives no address and an empty base. The short
// base "H" makes the part each service adds visible, with both coordinates at six decimals and the
// sign kept.
TEST(FileInfoBasicTexts, MapAddresses)
{
    for (int service = 0; service < 4; ++service)
    {
        const std::u16string base = MapServiceBase(service);
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix.
        EXPECT_EQ(base.rfind(u"https://", 0), 0u);
        const std::optional<std::u16string> address = MapAddress(service, base, 52.5, -13.25);
        ASSERT_TRUE(address);
        EXPECT_EQ(address->rfind(base, 0), 0u);
    }
    EXPECT_EQ(Narrow(*MapAddress(0, u"H", 52.5, -13.25)), "H?q=52.500000,-13.250000&z=18&t=k");
    EXPECT_EQ(Narrow(*MapAddress(1, u"H", 52.5, -13.25)), "H/#map=19/52.500000/-13.250000&layers=H");
    EXPECT_EQ(Narrow(*MapAddress(2, u"H", 52.5, -13.25)), "H/maps/default.aspx?cp=52.500000~-13.250000&lvl=19&style=o");
    EXPECT_EQ(Narrow(*MapAddress(3, u"H", 52.5, -13.25)), "H/?map=52.500000,-13.250000,19,satellite");
    EXPECT_FALSE(MapAddress(4, u"H", 1, 2));
    EXPECT_FALSE(MapAddress(-1, u"H", 1, 2));
    EXPECT_EQ(MapServiceBase(4), u"");
}

// A stored base is used as it stands, capitals and port included, if it is a web address with a
// host. An empty host, a blank inside, another scheme or an empty setting brings back the default.
TEST(FileInfoBasicTexts, MapBasesAreSettingsAndOnlyWebAddressesAreTaken)
{
    ConstructSettingsRecord();
    EXPECT_EQ(MapServiceBase(1), u"https://www.openstreetmap.org");
    struct Case
    {
        const char16_t* stored;
        const char16_t* used;
    };
    const Case cases[] = {
        {u"https://tiles.example.org", u"https://tiles.example.org"},
        {u"HTTP://maps.example.net:8080", u"HTTP://maps.example.net:8080"},
        // Anything else is the default: the base becomes the argument that starts the browser.
        {u"file:///etc/passwd", u"https://www.openstreetmap.org"},
        {u"https:///nohost", u"https://www.openstreetmap.org"},
        {u"https://a b", u"https://www.openstreetmap.org"},
        {u"--help", u"https://www.openstreetmap.org"},
        {u"", u"https://www.openstreetmap.org"},
    };
    for (const Case& c : cases)
    {
        // The copy below writes no terminator, so without this clearing a short base would keep
        // the tail of the longer one before it.
        std::fill(std::begin(AppSettings.GeoLocationMapBase1), std::end(AppSettings.GeoLocationMapBase1), u'\0');
        std::u16string_view(c.stored).copy(AppSettings.GeoLocationMapBase1, 259);
        EXPECT_EQ(MapServiceBase(1), c.used) << Narrow(std::u16string(c.stored));
    }
    // The settings record is shared by the process; later tests must find the defaults, not the
    // last case.
    ConstructSettingsRecord();
}

// Answers the panel from public fields that a test sets directly. An empty `cached` means that no
// location is known. The entry is only pointed to and must outlive its use by the panel.
class FakeOwner final : public FileInfoOwner
{
public:
    int PhotoViewLayout() const override { return layout; }
    const FileEntry* CurrentFileEntry() const override { return entry; }
    bool CachedLocationText(const FileEntry&, NString& text) const override
    {
        text = cached;
        return !cached.IsEmpty();
    }
    bool Layout() override
    {
        ++layouts;
        return true;
    }
    int layout = 1;
    int layouts = 0;
    const FileEntry* entry = nullptr;
    NString cached;
};

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// The commands the panel posted to the main window, in order.
std::vector<UINT> PostedCommands()
{
    // The filter leaves other messages in the queue, and PM_REMOVE empties it of commands, so each
    // call returns just those posted since the last one. The low word of wParam is the command's
    // number.
    std::vector<UINT> commands;
    MSG msg;
    while (PeekMessageW(&msg, MainHwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        commands.push_back(LOWORD(msg.wParam));
    return commands;
}

class FileInfoBasicPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = MainProc;
        wc.lpszClassName = u"TvqFileInfoBasicMain";
        RegisterClassExW(&wc);
        MainHwnd = CreateWindowExW(0, u"TvqFileInfoBasicMain", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900,
                                   400, nullptr, nullptr, nullptr, nullptr);
        std::u16string path = u"/photos/shore.jpg";
        std::copy(path.begin(), path.end(), entry.Path);
        entry.Size = 1234567;
        owner.entry = &entry;
        panel = std::make_unique<FileInfoBasic>();
        // The owner is set before the window is made, because creation already sends messages to
        // the panel.
        panel->SetOwner(&owner);
        ASSERT_NE(panel->CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                 800, 180, MainHwnd, nullptr, nullptr),
                  nullptr);
        // Nothing is loaded from disk: the type and the name are set by hand, and each test
        // creates the pixels it needs.
        file.fileType = kFileTypeJPG;
        file.SetFileName(entry.Path);
    }
    void TearDown() override
    {
        // The order matters: the global pointer into this fixture goes first, then the panel's
        // window before its object, the main window after its child, and the application object
        // last.
        CurrentImage = nullptr;
        DestroyWindow(panel->GetHwnd());
        panel.reset();
        DestroyWindow(MainHwnd);
        MainHwnd = nullptr;
        app.reset();
    }
    // Stores raw bytes as one tag and creates the EXIF block on first use. The bytes must already
    // be in the block's byte order. The name serves only the failure message.
    void SetExposure(const char* name, int tag, ExifFormat format, std::vector<BYTE> bytes)
    {
        if (!file.metadata.exif.data)
        {
            ASSERT_TRUE(file.metadata.exif.CreateEmpty());
        }
        ASSERT_TRUE(file.metadata.exif.SetTagBytes(bytes.data(), static_cast<unsigned>(bytes.size()), format, 2, tag))
            << name;
    }

    std::unique_ptr<NWinApp> app;
    FileEntry entry;
    FakeOwner owner;
    // Windows are made once the application object exists.
    std::unique_ptr<FileInfoBasic> panel;
    NImageFileGeneric file;
};

// The pixels stay at 32 bits during the loop over the names, so there the file name alone switches
// the histograms off.
TEST_F(FileInfoBasicPanel, HistogramsForTrueColourPicturesOnly)
{
    ASSERT_TRUE(file.image.Create(100, 50, 24, RGB(200, 100, 50)));
    CurrentImage = &file;
    panel->Refresh();
    EXPECT_GT(panel->HistogramCap(), 0);

    ASSERT_TRUE(file.image.Create(100, 50, 32, RGB(10, 20, 30)));
    panel->Refresh();
    EXPECT_GT(panel->HistogramCap(), 0);

    // A sound file or a video by name: none.
    for (const char16_t* name : {u"/music/song.mp3", u"/films/clip.mp4", u"/files/unknown.xyz"})
    {
        file.SetFileName(name);
        panel->Refresh();
        EXPECT_EQ(panel->HistogramCap(), 0) << Narrow(std::u16string(name));
    }
    // No current file: none, and no location.
    file.SetFileName(u"/photos/shore.jpg");
    CurrentImage = nullptr;
    panel->Refresh();
    EXPECT_EQ(panel->HistogramCap(), 0);
}

TEST_F(FileInfoBasicPanel, LocationAndInformationTexts)
{
    ASSERT_TRUE(file.image.Create(4000, 3000, 24, 0));
    CurrentImage = &file;
    // The missing street and number leave their separators behind, hence the comma and two blanks
    // at the end of the expected line.
    owner.cached = u"52.1|13.4|Germany|Berlin|Berlin|--|--";
    panel->Refresh();
    EXPECT_EQ(Narrow(panel->LocationText()), "Germany, Berlin,  ");
    owner.cached = u"52.1|13.4|ResolveFirst";
    panel->Refresh();
    EXPECT_TRUE(panel->LocationText().IsEmpty());

    // The argument selects the layout: the first puts more fields on a line, parted by tabs, the
    // second breaks after the size and the DPI. The entry's 1234567 bytes / 1048576 give 1.18 MB,
    // and 4000 x 3000 pixels give 12.0 MP.
    const std::string one = Narrow(panel->InformationText(1));
    EXPECT_EQ(one.rfind("4000x3000 px\t1.18 MB\t", 0), 0u) << one;
    // Searched for rather than compared from the start, because the rest of the first line is left
    // open.
    EXPECT_NE(one.find("\n24 Bpp (12.0 MP)\t96x96 DPI\tJPG"), std::string::npos) << one;
    const std::string two = Narrow(panel->InformationText(2));
    EXPECT_EQ(two.rfind("4000x3000 px\t1.18 MB\n24 Bpp (12.0 MP)\t96x96 DPI\nJPG", 0), 0u) << two;
    EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 3);
}

TEST_F(FileInfoBasicPanel, ExposureValuesAndClicks)
{
    ASSERT_TRUE(file.image.Create(400, 300, 24, 0));
    CurrentImage = &file;
    EXPECT_FALSE(HasExifExposureData());
    // ISO alone opens the box; its exposure time reads 0.
    SetExposure("ISO", 34855, EXIF_FORMAT_SHORT, {0, 0});
    const ExifByteOrder order = exif_data_get_byte_order(file.metadata.exif.data);
    // The tag was stored as two zero bytes because the byte order is known only once the block
    // exists. As the first entry of its directory it can now be overwritten in place.
    exif_set_short(file.metadata.exif.data->ifd[2]->entries[0]->data, order, 400);
    EXPECT_TRUE(HasExifExposureData());
    int iso = 0;
    EXPECT_TRUE(ExifIntegerValue(file.metadata.exif, 34855, iso));
    EXPECT_EQ(iso, 400);
    // The exposure time is not stored yet; a missing rational reads as 0.
    EXPECT_EQ(ExifRationalValue(file.metadata.exif, 33434), 0);
    EXPECT_EQ(Narrow(ExposureTimeText(ExifRationalValue(file.metadata.exif, 33434))), "0 sec");
    std::vector<BYTE> rational(8);
    // A rational takes eight bytes, a 32-bit numerator and then a 32-bit denominator: 1 and 250
    // read back as 0.004.
    exif_set_rational(rational.data(), order, {1, 250});
    SetExposure("exposure", 33434, EXIF_FORMAT_RATIONAL, rational);
    EXPECT_EQ(Narrow(ExposureTimeText(ExifRationalValue(file.metadata.exif, 33434))), "1/250 sec");
    // The text "50" is not taken for a number: a tag stored in another format reads as 0, like a
    // missing one.
    SetExposure("a string", 37386, EXIF_FORMAT_ASCII, {'5', '0', 0});
    EXPECT_EQ(ExifRationalValue(file.metadata.exif, 37386), 0);
    panel->Refresh();
    // Empties the queue so that the next check sees the click's commands alone.
    PostedCommands();

    // A click on the histograms switches to the viewer and opens the adjustment panel; one left
    // of them on the exposure box opens the file information.
    SendMessageW(panel->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(700, 90));
    // SendMessageW returns after the click is handled, so the commands are already queued. Their
    // order counts too.
    EXPECT_EQ(PostedCommands(), (std::vector<UINT>{40139, 40751}));
    // (Without a skin the box's picture, and so the box, is empty but for its left edge.)
    SendMessageW(panel->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(0, 90));
    EXPECT_EQ(PostedCommands(), std::vector<UINT>{40120});
    // This point lies on neither the histograms nor the box.
    SendMessageW(panel->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(100, 90));
    EXPECT_TRUE(PostedCommands().empty());
    // Without a current file clicks do nothing.
    CurrentImage = nullptr;
    SendMessageW(panel->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(700, 90));
    SendMessageW(panel->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(2, 90));
    EXPECT_TRUE(PostedCommands().empty());
    // The panel paints with and without a file.
    InvalidateRect(panel->GetHwnd(), nullptr, FALSE);
    // UpdateWindow paints at once instead of waiting for a message loop, and only if something is
    // marked invalid, hence the InvalidateRect before it.
    UpdateWindow(panel->GetHwnd());
    CurrentImage = &file;
    owner.layout = 2;
    InvalidateRect(panel->GetHwnd(), nullptr, FALSE);
    UpdateWindow(panel->GetHwnd());
}
} // namespace
