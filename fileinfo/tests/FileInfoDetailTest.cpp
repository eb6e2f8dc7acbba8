/*
 * Checks the scrolling arithmetic of the detail panel, then its tabs, rows and opening in a real
 * window. Refresh builds the tabs from the type and metadata of CurrentImage, and TabRows gives
 * the rows of one kind of tab. Whether the panel is open follows from its height. A click on a tab
 * of the closed panel raises AppSettings.BrowserFileInfoH and calls the owner's Layout, which
 * resizes the window to that height. CurrentImage, MainHwnd and the settings are shared by the
 * process and are put back after use.
 */
#include "fileinfo/FileInfoDetail.h"
#include "fileinfo/FileInfoOwner.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/DisplayHelpers.h"
#include "browser/FileEntry.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/Utf.h"
#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::string DetailNarrow(const NString& text)
{
    const WCHAR* chars = text;
    return chars ? Utf16ToUtf8(std::u16string(chars)) : std::string();
}

// A notch is 120 wheel units and moves the content by 20 pixels; parts of a notch are dropped. So
// -359 counts as two notches and gives -40, and -240 from -20 gives -60.
TEST(FileInfoDetailScrolling, WheelStepsAndLimits)
{
    EXPECT_EQ(DetailWheelPosition(0, -120), -20);
    EXPECT_EQ(DetailWheelPosition(0, 120), 20);
    EXPECT_EQ(DetailWheelPosition(-20, -240), -60);
    EXPECT_EQ(DetailWheelPosition(0, 60), 0); // less than a notch
    EXPECT_EQ(DetailWheelPosition(0, -359), -40);
    // Never below the home position; never further up than the content's end.
    EXPECT_EQ(LimitDetailScroll(15, 29, 1000, 300), 0);
    EXPECT_EQ(LimitDetailScroll(-20, 29, 1000, 300), -20);
    // The furthest position up brings the content's end to the panel's lower edge: 300 - 29 - 1000
    // = -729. For content of 100 the same sum is 171, above home, so the position stays 0.
    EXPECT_EQ(LimitDetailScroll(-2000, 29, 1000, 300), 300 - 29 - 1000);
    EXPECT_EQ(LimitDetailScroll(-50, 29, 100, 300), 0); // short content stays home
}

// Stands in for the frame. `frames` is the count the panel is told, and `layouts` counts its
// requests. While `panel` is null, Layout only counts; a test that needs the window resized sets
// the handle first.
class DetailOwner final : public FileInfoOwner
{
public:
    int PhotoViewLayout() const override { return 1; }
    const FileEntry* CurrentFileEntry() const override { return entry; }
    bool CachedLocationText(const FileEntry&, NString&) const override { return false; }
    int AnimationFrameCount() const override { return frames; }
    // Like the frame: the band grows to the height the panel asked for.
    bool Layout() override
    {
        ++layouts;
        // MoveWindow takes effect before Layout returns, so the panel has its new height while it
        // is still handling the click.
        if (panel)
            MoveWindow(panel, 0, 0, 600, AppSettings.BrowserFileInfoH, TRUE);
        return true;
    }
    const FileEntry* entry = nullptr;
    HWND panel = nullptr;
    int layouts = 0;
    int frames = 0;
};

LRESULT CALLBACK DetailMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

class FileInfoDetailPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DetailMainProc;
        wc.lpszClassName = u"TvqFileInfoDetailMain";
        RegisterClassExW(&wc);
        MainHwnd = CreateWindowExW(0, u"TvqFileInfoDetailMain", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900,
                                   600, nullptr, nullptr, nullptr, nullptr);
        const std::u16string path = u"/photos/shore.jpg";
        std::copy(path.begin(), path.end(), entry.Path);
        owner.entry = &entry;
        panel = std::make_unique<FileInfoDetail>();
        panel->SetOwner(&owner);
        ASSERT_NE(panel->CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, 0, 0, 600, 300, MainHwnd, nullptr, nullptr),
                  nullptr);
        // The picture exists only in memory: type, name and pixels are set by hand, and the tests
        // add metadata as they need it.
        file.fileType = kFileTypeJPG;
        file.SetFileName(entry.Path);
        ASSERT_TRUE(file.image.Create(1280, 1024, 24, 0));
        CurrentImage = &file;
    }
    void TearDown() override
    {
        // The global pointer is cleared before the file it points to goes away, and the windows
        // are destroyed while the application object still exists.
        CurrentImage = nullptr;
        DestroyWindow(panel->GetHwnd());
        panel.reset();
        DestroyWindow(MainHwnd);
        MainHwnd = nullptr;
        app.reset();
    }
    std::vector<int> Kinds()
    {
        std::vector<int> kinds;
        for (const DetailTab& tab : panel->Tabs())
            kinds.push_back(tab.kind);
        return kinds;
    }
    // Each row becomes "label=value", so a row without a label starts with "=".
    std::vector<std::string> Rows(int kind)
    {
        std::vector<std::string> lines;
        for (const FileInfoRow& row : panel->TabRows(kind))
            lines.push_back(DetailNarrow(row.label) + "=" + DetailNarrow(row.value));
        return lines;
    }

    std::unique_ptr<NWinApp> app;
    FileEntry entry;
    DetailOwner owner;
    std::unique_ptr<FileInfoDetail> panel;
    NImageFileGeneric file;
};

// A tab appears only when the file has that kind of metadata; the general tab is there for every
// current file and comes last. The order is fixed and does not depend on the order in which the
// metadata was added.
TEST_F(FileInfoDetailPanel, TabsFollowTheMetadata)
{
    panel->Refresh();
    EXPECT_EQ(Kinds(), std::vector<int>{DetailTab::kGeneral});

    ASSERT_TRUE(file.metadata.exif.CreateEmpty());
    ASSERT_TRUE(file.metadata.exif.SetTagText("Someone", 0, 315));
    ASSERT_TRUE(file.metadata.iptc.CreateEmpty());
    ASSERT_TRUE(file.metadata.iptc.AddText(u"one", 2, 25));
    ASSERT_TRUE(file.metadata.iptc.AddText(u"two", 2, 25));
    // An empty packet is enough for the XMP tab, as the text only has to be present.
    file.metadata.xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    panel->Refresh();
    EXPECT_EQ(Kinds(), (std::vector<int>{DetailTab::kExif, DetailTab::kXmp, DetailTab::kIptc, DetailTab::kGeneral}));
    // The second tab starts one pixel after the first, which is 80 units wide before scaling.
    EXPECT_EQ(panel->Tabs()[1].rect.left, ScaleByDpi(80) + 1);

    // Each keyword with its own text, the titles with a colon.
    const std::vector<std::string> iptc = Rows(DetailTab::kIptc);
    EXPECT_EQ(iptc, (std::vector<std::string>{"Keywords:=one", "Keywords:=two"}));

    // The general tab: the name, the pixel facts, the 5:4 ratio.
    const std::vector<std::string> general = Rows(DetailTab::kGeneral);
    ASSERT_FALSE(general.empty());
    EXPECT_EQ(general[0], "=shore.jpg");
    bool ratio = false;
    // The ratio is searched for, so rows may be added before it. 1280 / 1024 is 1.25, and dividing
    // both by 256 gives 5:4.
    for (const std::string& row : general)
        ratio = ratio || row == "=1.25000000 (5:4)";
    EXPECT_TRUE(ratio);

    // A sound file: its codec rows and the general tab, without a format row.
    file.fileType = kFileTypeSND;
    // The EXIF, XMP and IPTC data are still in the object; for a sound file their tabs are left
    // out all the same.
    file.SetFileName(u"/music/song.mp3");
    panel->Refresh();
    EXPECT_EQ(Kinds(), (std::vector<int>{DetailTab::kCodec, DetailTab::kGeneral}));
    EXPECT_EQ(Rows(DetailTab::kCodec), std::vector<std::string>{"Audio:=Unknown/Unavailable"});

    // No current file: no tabs.
    CurrentImage = nullptr;
    panel->Refresh();
    EXPECT_TRUE(panel->Tabs().empty());
}

TEST_F(FileInfoDetailPanel, AnAnimationShowsItsFramesAndTheMemoryOfAllOfThem)
{
    // 1280 x 1024 at 24 bits: 3840 bytes a row.
    const auto size = [](float bytes) {
        // The expected text comes from the program's own formatter, so the test fixes the number
        // of bytes and not the way a size is written.
        WCHAR text[256] = {};
        FormatFileSize(text, 256, bytes);
        return "=" + DetailNarrow(text);
    };
    // One frame takes 3840 x 1024 = 3932160 bytes, four take 15728640.
    const std::string one = size(3840.0f * 1024), four = size(4 * 3840.0f * 1024);
    const struct
    {
        NImageFileType type;
        bool framedMemory; // the memory of every frame
        bool frameRow;
    } cases[] = {
        {kFileTypeGIF, true, true},   {kFileTypeWEBP, true, true}, {kFileTypePNG, true, true},
        {kFileTypeMPO, false, true},  {kFileTypeTIF, false, true}, {kFileTypeANI, false, true},
        {kFileTypeJPG, false, false}, {kFileTypeBMP, false, false},
    };
    // Types that can hold several frames get the frame rows, but only GIF, WEBP and PNG count the
    // memory of every frame. JPG and BMP ignore the owner's count of 4. No Refresh is needed
    // between the calls, as TabRows reads the type and the count anew.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        file.fileType = c.type;
        owner.frames = 0;
        const std::vector<std::string> still = Rows(DetailTab::kGeneral);
        owner.frames = 4;
        const std::vector<std::string> playing = Rows(DetailTab::kGeneral);
        EXPECT_NE(std::find(still.begin(), still.end(), one), still.end());
        EXPECT_NE(std::find(playing.begin(), playing.end(), c.framedMemory ? four : one), playing.end());
        // The count brings two rows at the end, an empty one as a spacer and the number itself.
        ASSERT_EQ(playing.size(), still.size() + (c.frameRow ? 2 : 0));
        if (c.frameRow)
        {
            EXPECT_EQ(std::vector<std::string>(playing.end() - 2, playing.end()),
                      (std::vector<std::string>{"=", "=4"}));
        }
    }
}

TEST_F(FileInfoDetailPanel, OpeningClickingAndTheWheel)
{
    ASSERT_TRUE(file.metadata.exif.CreateEmpty());
    // Six long texts make the first tab's content higher than the 60 pixels left for it in the
    // scrolling part below.
    for (int tag : {315, 271, 272, 305, 270, 33432})
        ASSERT_TRUE(file.metadata.exif.SetTagText("A rather long text value", 0, tag));
    // From here on the owner's Layout really resizes the panel.
    owner.panel = panel->GetHwnd();
    // Higher than its tab strip, the panel is open with its first tab selected.
    panel->Refresh();
    EXPECT_TRUE(panel->IsOpen());
    EXPECT_EQ(panel->SelectedTab(), 0);

    // A panel no higher than its tab strip counts as closed: no tab selected.
    MoveWindow(panel->GetHwnd(), 0, 0, 600, ScaleByDpi(26) + ScaleByDpi(5), TRUE);
    UpdateWindow(panel->GetHwnd());
    EXPECT_FALSE(panel->IsOpen());
    EXPECT_EQ(panel->SelectedTab(), -1);

    // A click on a tab opens the panel, which grows the band.
    const int band = AppSettings.BrowserFileInfoH;
    // A copy and not a reference, since the click lays the panel out again and may rebuild its
    // tabs.
    const RECT tab = panel->Tabs()[0].rect;
    SendMessageW(panel->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(tab.left + 5, tab.top + 5));
    EXPECT_TRUE(panel->IsOpen());
    EXPECT_EQ(panel->SelectedTab(), 0);
    // The band grows by a fixed, scaled amount on top of its old height, with a single request to
    // the owner.
    EXPECT_EQ(AppSettings.BrowserFileInfoH, band + ScaleByDpi(200));
    EXPECT_EQ(owner.layouts, 1);

    // A short panel with long content scrolls one notch by 20 pixels, never below home.
    MoveWindow(panel->GetHwnd(), 0, 0, 600, ScaleByDpi(26) + 60, TRUE);
    UpdateWindow(panel->GetHwnd());
    // With shorter content the limit would hold the position at 0 and the wheel checks below would
    // prove nothing.
    ASSERT_GT(panel->ContentHeight(), 60);
    // The wheel's distance is the signed high word of wParam; the cast keeps the bits of -120
    // without spilling into the rest.
    SendMessageW(panel->GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(panel->ScrollOffset(), -20);
    SendMessageW(panel->GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    // The first notch up already returns to 0; this second one would lead to 20 and is held at
    // home.
    SendMessageW(panel->GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(panel->ScrollOffset(), 0);

    panel->Collapse();
    EXPECT_FALSE(panel->IsOpen());
    // Collapsing sets a fixed height and does not return to the one before the click.
    EXPECT_EQ(AppSettings.BrowserFileInfoH, ScaleByDpi(76) + ScaleByDpi(30));
    // The settings outlive the fixture, so the next test would otherwise start with the collapsed
    // height.
    AppSettings.BrowserFileInfoH = band;
}
} // namespace
