// The content list on the headless display: its columns, the texts and icons it shows for the
// current folder's records, the sort clicks, the selection by mouse, keys and calls, the posted
// WM_APP_SHOWFILE and the row colours read back from the screen.
#include "browser/BrowserListView.h"
#include "browser/GroupDisplay.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/DisplayHelpers.h"
#include "base/NLanguage.h"
#include "browser/tests/BrowserTestSupport.h"
#include "browser/FileEntry.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/NImageFile.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/UxTheme.h"
#include "platform/comctl/tests/ControlTestSupport.h"
#include "platform/kernel/Module.h"
#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"
#include "ui/tests/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using cctest::Heard;
using cctest::ParentLog;

using browsertest::LoadListTexts;

// The application object of the tests, with the list's language texts.
class TestApp : public NAppServices
{
public:
    // Loads the texts before installing itself, so code that asks the global application for its
    // language finds them ready. The application it replaces is remembered in previous, and the
    // destructor puts it back.
    TestApp()
    {
        LoadListTexts(language);
        previous = SetNGetApp(this);
    }
    ~TestApp() { SetNGetApp(previous); }
    NLanguage& GetLanguage() override { return language; }

    NLanguage language;
    NAppServices* previous = nullptr;
};

// Splits a 64-bit count of 100-nanosecond units into the two 32-bit halves a FILETIME holds. The
// low half is masked and the high half shifted down, so no bit of the value is lost.
FILETIME TimeOf(ULONGLONG value)
{
    FILETIME t{};
    t.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    t.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return t;
}

// One file or folder to be listed. Tests that don't look at sizes leave size at 0.
struct Record
{
    std::u16string path;
    ULONGLONG size = 0;
};

// Builds the kind of array the globals FileList and SubfolderList point to. The caller owns the
// new[] array and must release it with delete[], as TearDown does. An empty folder gives a null
// pointer, so the count has to be kept beside it.
FileEntry* MakeEntries(const std::vector<Record>& records)
{
    if (records.empty())
        return nullptr;
    auto* entries = new FileEntry[records.size()];
    for (size_t i = 0; i < records.size(); ++i)
    {
        // The copy brings no terminator of its own, so it counts on Path being zero beforehand and
        // longer than the text.
        std::copy(records[i].path.begin(), records[i].path.end(), entries[i].Path);
        entries[i].Size = records[i].size;
        // 2024-03-05 13:07 UTC plus i hours.
        entries[i].LastWriteTime = TimeOf(133540708200000000ull + i * 36000000000ull);
    }
    return entries;
}

// A list whose audio files have tags of the test's own: the title, author and album given by name.
class TaggedList : public BrowserListView
{
public:
    // Keyed by the full path. A value has twelve fields parted by "|", in the order of the audio
    // columns from the title (column 4) to the bitrate (column 15) when none is hidden.
    std::map<std::u16string, std::u16string> tags;
    std::u16string AudioInfo(int item, int& playCount) override
    {
        // The item number serves as the play count of a tagged file, so item 0 shows "00000". For
        // a path without tags the base class gets the same reference and may set it anew.
        playCount = item;
        const WCHAR* path = ItemPath(item);
        const auto it = path ? tags.find(path) : tags.end();
        return it == tags.end() ? BrowserListView::AudioInfo(item, playCount) : it->second;
    }
};

// Fixture that plays the part of the frame around the list: it fills the global folder arrays,
// answers the list's notifications through the logging parent window and puts the global settings
// back afterwards. With one sub-folder, file index n is list item n + 1, a shift many of the
// expectations rest on.
class BrowserListViewTest : public cctest::ControlTest
{
protected:
    void SetUp() override
    {
        cctest::ControlTest::SetUp();
        // The type icons are looked up beside the program, so the module path has to point into
        // the build output before a list is created.
        SetModuleFileNameForTesting(u"" TVQ_OUTPUT_DIR "/tvq");
        // Must come before the assignments below, since TearDown restores the settings from this
        // copy.
        saved = AppSettings;
        AppSettings.ViewerWrapAround = 0;
        AppSettings.BrowserContentViewX = 400;
        AppSettings.BrowserFolderViewOnTheLeft = 0;
        AppSettings.BrowserFolderViewW = 200;
        AppSettings.GeneralSortOrder = 2;
        AppSettings.GeneralSortAscending = 1;
        for (int& shown : AppSettings.BrowserAudioFolderShowColumn)
            shown = 1;
        // With -1 no audio column counts as sorted, so a first click on one starts with the
        // downward order.
        AudioSortColumn = -1;
        AudioSortDescending = 0;
        // The list view sends its notifications to its parent, so the parent has to hand them back
        // to the list object. The handler captures the fixture and reads list at each message,
        // which lets a test put a TaggedList in its place before the window is created.
        ParentLog::Instance().answer = [this](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT& result)
        {
            if (message != WM_NOTIFY)
                return false;
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // Counts the text callbacks so that a test can tell whether painting asked for any.
            if (header->code == LVN_GETDISPINFOW)
                ++textRequests;
            return list->OnNotify(reinterpret_cast<NMHDR*>(lParam), result);
        };
    }
    void TearDown() override
    {
        // The window goes first, while the notification handler and the folder arrays still exist,
        // because messages sent during the destruction can still reach the list. Tests that have
        // called Destroy themselves come through here too, so a second call must do no harm.
        list->Destroy();
        ParentLog::Instance().answer = nullptr;
        delete[] FileList;
        delete[] SubfolderList;
        FileList = SubfolderList = nullptr;
        FileCount = SubfolderCount = 0;
        CurrentFileIndex = 0;
        // A test may have let the list close the picture already. The pointer is then null and the
        // delete does nothing.
        delete CurrentImage;
        CurrentImage = nullptr;
        AppSettings = saved;
        SetModuleFileNameForTesting(u"");
        cctest::ControlTest::TearDown();
    }

    // Has to run before Show, since the items are made from these arrays and counts. It overwrites
    // the pointers without releasing earlier arrays, so it is meant for one call per test.
    void Folder(const std::vector<Record>& folders, const std::vector<Record>& files)
    {
        SubfolderList = MakeEntries(folders);
        SubfolderCount = static_cast<int>(folders.size());
        FileList = MakeEntries(files);
        FileCount = static_cast<int>(files.size());
    }
    // The usual folder: one sub-folder and three pictures.
    void PictureFolder()
    {
        // Item 0 is the sub-folder and items 1 to 3 are files 0 to 2. The three sizes differ, as
        // do the first letters, which the grouping test relies on.
        Folder({{u"/photos/trips"}},
               {{u"/photos/a.jpg", 10}, {u"/photos/b.png", 2048}, {u"/photos/c.gif", 4096}});
    }
    // Creates the list window in the given style and brings it to the state a user would see.
    // Style 1 is the report, 3 the audio folder, 5 and 6 the grouped displays. Calling it again
    // makes the window anew in another style or with changed settings, so a handle from an earlier
    // call must not be used any more.
    HWND Show(int style)
    {
        EXPECT_TRUE(list->Create(parent_, style, 0));
        EXPECT_TRUE(list->PrepareItems());
        HWND window = list->GetHwnd();
        // As the frame's layout places and shows it.
        MoveWindow(window, 0, 0, 400, 300, FALSE);
        // The widths are set after the window has its size and its columns, as the frame would do
        // following a layout.
        list->UpdateColumnWidths();
        ShowWindow(window, SW_SHOW);
        Settle();
        // The first painting has asked for texts already. Starting from zero here leaves the count
        // to what the test itself causes.
        textRequests = 0;
        return window;
    }
    // Asks the control rather than the list object, so the text takes the whole way: the control
    // sends LVN_GETDISPINFO to the parent, which passes it to OnNotify. An item or column without
    // an answer yields the empty buffer.
    std::u16string Text(int item, int column)
    {
        WCHAR buffer[300] = {};
        LVITEMW lv{};
        lv.iSubItem = column;
        lv.pszText = buffer;
        lv.cchTextMax = 300;
        SendMessageW(list->GetHwnd(), LVM_GETITEMTEXTW, static_cast<WPARAM>(item),
                     reinterpret_cast<LPARAM>(&lv));
        return buffer;
    }
    // Counts the entries of the header control, so hidden audio columns are not included.
    int Columns()
    {
        HWND header = reinterpret_cast<HWND>(SendMessageW(list->GetHwnd(), LVM_GETHEADER, 0, 0));
        return static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    }
    // The mask limits the request to the heading. Column numbers are those on the screen, which
    // shift left when an audio column before them is hidden.
    std::u16string Heading(int column)
    {
        WCHAR buffer[100] = {};
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT;
        c.pszText = buffer;
        c.cchTextMax = 100;
        SendMessageW(list->GetHwnd(), LVM_GETCOLUMNW, static_cast<WPARAM>(column),
                     reinterpret_cast<LPARAM>(&c));
        return buffer;
    }
    int Width(int column)
    {
        return static_cast<int>(
            SendMessageW(list->GetHwnd(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    }
    // Clicks the middle of the heading with real mouse input. The column must therefore lie inside
    // the visible window, which is why the audio sort test narrows the first columns beforehand.
    void ClickHeader(int column)
    {
        HWND header = reinterpret_cast<HWND>(SendMessageW(list->GetHwnd(), LVM_GETHEADER, 0, 0));
        RECT r{};
        ASSERT_TRUE(
            SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&r)));
        cctest::ClickAt(header, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The rectangle carries the question in and the answer out: left holds the part wanted and,
    // for a sub-item, top holds the column number, and the control overwrites both. Without a
    // column it gives the bounds of the whole row.
    RECT ItemRect(int item, int column = -1)
    {
        RECT r{};
        if (column < 0)
        {
            r.left = LVIR_BOUNDS;
            SendMessageW(list->GetHwnd(), LVM_GETITEMRECT, static_cast<WPARAM>(item),
                         reinterpret_cast<LPARAM>(&r));
        }
        else
        {
            r.top = column;
            r.left = LVIR_BOUNDS;
            SendMessageW(list->GetHwnd(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(item),
                         reinterpret_cast<LPARAM>(&r));
        }
        return r;
    }
    // Aims at the size cell, whose rectangle is limited to its own column. The bounds of column 0
    // cover the whole row.
    void ClickItem(int item)
    {
        const RECT r = ItemRect(item, 1);
        cctest::ClickAt(list->GetHwnd(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    bool Selected(int item)
    {
        return SendMessageW(list->GetHwnd(), LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_SELECTED) &
               LVIS_SELECTED;
    }
    // The file indices of the WM_APP_SHOWFILE the parent heard, forgetting what it heard.
    std::vector<int> Shown()
    {
        // WM_APP_SHOWFILE is posted, not sent, so the queue has to be emptied before the log is
        // read.
        cctest::Pump();
        std::vector<int> out;
        for (const Heard& h : Take())
            if (h.message == WM_APP_SHOWFILE)
                out.push_back(static_cast<int>(h.wParam));
        return out;
    }
    // Only the selected bit is in the mask, so the focus and the other items' selection stay as
    // they are. The notification it causes takes the same way as one from a click.
    void Select(int item, bool on)
    {
        LVITEMW lv{};
        lv.state = on ? LVIS_SELECTED : 0;
        lv.stateMask = LVIS_SELECTED;
        SendMessageW(list->GetHwnd(), LVM_SETITEMSTATE, static_cast<WPARAM>(item),
                     reinterpret_cast<LPARAM>(&lv));
        cctest::Pump();
    }
    // Reads the global array itself. The audio column sort reorders that array, so its effect
    // shows here and not just in the displayed rows.
    std::vector<std::u16string> FileOrder()
    {
        std::vector<std::u16string> out;
        for (int i = 0; i < FileCount; ++i)
            out.emplace_back(FileList[i].Path);
        return out;
    }

    // Declared before list, so the application object exists before the list is built and is
    // destroyed after it.
    TestApp app;
    // Held by pointer so that a test can replace it with a TaggedList, which must happen before
    // Show.
    std::unique_ptr<BrowserListView> list = std::make_unique<BrowserListView>();
    AppSettingsRecord saved;
    // The LVN_GETDISPINFO requests the parent has seen since Show set this to zero.
    int textRequests = 0;
};

TEST(BrowserListViewTexts, SizeColumnInKilobytes)
{
    // Parts of a kilobyte count as a full one: 1536 bytes are 1.5 KB and read "2 KB", and even 0
    // bytes read "1 KB". 1023590 bytes are about 999.6 KB and read "1000 KB" without a dot, while
    // 1024000 bytes, exactly 1000 KB, read "1.000 KB". There is one dot at most, as 1048576 KB
    // reads "1048.576 KB".
    const struct
    {
        ULONGLONG bytes;
        const char16_t* text;
    } cases[] = {
        {0, u"1 KB"},          {10, u"1 KB"},          {1024, u"1 KB"},        {1536, u"2 KB"},
        {1023590, u"1000 KB"}, {1024000, u"1.000 KB"}, {2097152, u"2.048 KB"}, {1073741824, u"1048.576 KB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatListFileSize(c.bytes), c.text) << c.bytes;
}

TEST(BrowserListViewTexts, TypeIconTable)
{
    // The table covers upper and mixed case, several extensions that share one icon, and a path
    // with two dots, where the last extension decides. An unknown, missing, empty or overlong
    // extension falls back to the general image icon.
    const struct
    {
        const char16_t* path;
        BrowserTypeIcon icon;
    } cases[] = {
        {u"/a/photo.gif", kTypeIconGif},
        {u"/a/photo.JPEG", kTypeIconJpg},
        {u"/a/x.jfif", kTypeIconJpg},
        {u"/a/x.jpe", kTypeIconJpg},
        {u"/a/x.jif", kTypeIconJpg},
        {u"/a/doc.pdf", kTypeIconPdf},
        {u"/a/x.Png", kTypeIconPng},
        {u"/a/x.svg", kTypeIconSvg},
        {u"/a/x.webp", kTypeIconWebp},
        {u"/a/x.avif", kTypeIconAvif},
        {u"/a/x.heic", kTypeIconHeic},
        {u"/a/x.tvqdoc", kTypeIconTvqdoc},
        {u"/a/x.cur", kTypeIconCur},
        {u"/a/x.dds", kTypeIconDds},
        {u"/a/x.fax", kTypeIconFax},
        {u"/a/x.ico", kTypeIconIco},
        {u"/a/x.tga", kTypeIconTga},
        {u"/a/x.jxl", kTypeIconJxl},
        {u"/a/x.pcd", kTypeIconPcd},
        {u"/a/x.pnm", kTypeIconPnm},
        {u"/a/x.psd", kTypeIconPsd},
        {u"/a/x.mkv", kTypeIconMkv},
        {u"/a/x.tiff", kTypeIconTif},
        {u"/a/x.tif", kTypeIconTif},
        {u"/a/x.mpv", kTypeIconMp4},
        {u"/a/x.mp4", kTypeIconMp4},
        {u"/a/x.2bp", kTypeIconBmp},
        {u"/a/x.rle", kTypeIconBmp},
        {u"/a/x.dib", kTypeIconBmp},
        {u"/a/x.j2k", kTypeIconJp2},
        {u"/a/x.j2c", kTypeIconJp2},
        {u"/a/x.CR3", kTypeIconRaw},
        {u"/a/x.rw2", kTypeIconRaw},
        {u"/a/x.x3f", kTypeIconRaw},
        {u"/a/x.wdp", kTypeIconJxr},
        {u"/a/x.hdp", kTypeIconJxr},
        {u"/a/x.divx", kTypeIconAvi},
        {u"/a/x.div", kTypeIconAvi},
        {u"/a/x.webm", kTypeIconVideo},
        {u"/a/x.ogm", kTypeIconVideo},
        {u"/a/x.flv", kTypeIconVideo},
        {u"/a/x.m1v", kTypeIconMpg},
        {u"/a/x.mpv2", kTypeIconMpg},
        {u"/a/x.asf", kTypeIconWmv},
        {u"/a/x.wvx", kTypeIconWmv},
        {u"/a/x.qt", kTypeIconMov},
        {u"/a/x.3g2", kTypeIconMov},
        {u"/a/x.mp3", kTypeIconMp3},
        {u"/a/x.WMA", kTypeIconWma},
        {u"/a/x.flac", kTypeIconFlac},
        {u"/a/x.wav", kTypeIconWav},
        {u"/a/x.opus", kTypeIconSound},
        {u"/a/x.midi", kTypeIconSound},
        {u"/a/x.mpga", kTypeIconSound},
        {u"/a/x.aifc", kTypeIconSound},
        {u"/a/x.ogg", kTypeIconSound},
        {u"/a/x.xyz", kTypeIconImage},
        {u"/a/noextension", kTypeIconImage},
        {u"/a/x.", kTypeIconImage},
        {u"/a/x.jpgjpgjpgjpgjpgjpg", kTypeIconImage},
        {u"/a/archive.tar.mp2v", kTypeIconMpg},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypeIconOfPath(c.path), c.icon)
            << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
    // These names are file names of the icons as well, so the comparison is exact, including the
    // capital letter.
    EXPECT_EQ(std::u16string(TypeIconFileName(kTypeIconVideo)), u"Video");
    EXPECT_EQ(std::u16string(TypeIconFileName(kTypeIconWmv)), u"wmv");
}

TEST_F(BrowserListViewTest, ReportColumnsAndTheirHeadings)
{
    // The fixture's settings matter here: a browser width of 400 with the folder view not on the
    // left, so none of its 200 is taken off.
    PictureFolder();
    Show(1);
    ASSERT_EQ(Columns(), 3);
    EXPECT_EQ(Heading(0), u"Name");
    EXPECT_EQ(Heading(1), u"Size");
    EXPECT_EQ(Heading(2), u"Date");
    LVCOLUMNW c{};
    c.mask = LVCF_FMT;
    // The alignment shares the fmt field with other flags, so it is cut out with the justify mask
    // before comparing.
    SendMessageW(list->GetHwnd(), LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&c));
    EXPECT_EQ(c.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_RIGHT);
    // The name takes what the browser's width leaves.
    const int size = static_cast<int>(
        SendMessageW(list->GetHwnd(), LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(u"000.000.000 KB")));
    EXPECT_EQ(Width(1), size);
    // The size and date columns, the vertical scroll bar and 4 pixels are taken off the width, and
    // the name column gets the rest.
    EXPECT_EQ(Width(0), 400 - Width(2) - size - GetSystemMetrics(SM_CXVSCROLL) - 4);
    AppSettings.BrowserFolderViewOnTheLeft = 1;
    AppSettings.BrowserContentViewX = 700;
    list->UpdateColumnWidths();
    // With the folder view on the left its 200 come off first, so 700 leaves 500 to share out by
    // the same sum.
    EXPECT_EQ(Width(0), 700 - 200 - Width(2) - size - GetSystemMetrics(SM_CXVSCROLL) - 4);
    // Too narrow a browser leaves the name column empty rather than sized automatically.
    AppSettings.BrowserContentViewX = 10;
    list->UpdateColumnWidths();
    // 10 less 200 is already below zero. The list view reads -1 and -2 as requests to size the
    // column itself, so a negative result has to be cut to 0.
    EXPECT_EQ(Width(0), 0);
}

TEST_F(BrowserListViewTest, AudioFolderColumnsFollowTheShownFlags)
{
    PictureFolder();
    Show(3);
    // Three report columns and thirteen audio columns, all of which SetUp has switched on.
    ASSERT_EQ(Columns(), 16);
    EXPECT_EQ(Heading(3), u"Play Count");
    EXPECT_EQ(Heading(4), u"Title");
    EXPECT_EQ(Heading(15), u"Bitrate");
    EXPECT_GE(Width(0), ScaleByDpi(400));

    // Flag n belongs to column 3 + n while all are shown, so 0 and 2 are the play count and the
    // author. With both gone the rest close up: the title moves from 4 to 3, the album from 6 to 4
    // and the bitrate from 15 to 13.
    AudioColumnShown[0] = 0;
    AudioColumnShown[2] = 0;
    // The flags are read when the columns are made, so the list is shown again.
    Show(3);
    ASSERT_EQ(Columns(), 14);
    EXPECT_EQ(Heading(3), u"Title");
    EXPECT_EQ(Heading(4), u"Album");
    EXPECT_EQ(Heading(13), u"Bitrate");
}

TEST_F(BrowserListViewTest, ItemsAreTheSubfoldersThenTheFiles)
{
    Folder({{u"/photos/2023"}, {u"/photos/trips"}}, {{u"/photos/a.jpg", 10},
                                                     {u"/photos/b.png", 1023590},
                                                     {u"/photos/c.gif", 1024000},
                                                     {u"/photos/d.tif", 2097152}});
    HWND window = Show(1);
    // Two sub-folders and four files share one numbering, in which file n is item n + 2.
    ASSERT_EQ(SendMessageW(window, LVM_GETITEMCOUNT, 0, 0), 6);
    const char16_t* names[] = {u"2023", u"trips", u"a.jpg", u"b.png", u"c.gif", u"d.tif"};
    // A folder's size cell holds a run of blanks, not an empty string.
    const char16_t* sizes[] = {u"               ", u"               ", u"1 KB",
                               u"1000 KB",         u"1.000 KB",        u"2.048 KB"};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(Text(i, 0), names[i]) << i;
        EXPECT_EQ(Text(i, 1), sizes[i]) << i;
        const FileEntry& e = i < 2 ? SubfolderList[i] : FileList[i - 2];
        WCHAR date[128] = {};
        // The expected date comes from the same formatter with the same arguments, so the check
        // holds under any regional format. Neighbours in a list are an hour apart, so a row
        // answered with its neighbour's record would be noticed.
        ASSERT_TRUE(FormatFileTimeShort(&e.LastWriteTime, date, 128, false, false));
        EXPECT_EQ(Text(i, 2), date) << i;
    }
    // Beyond the items nothing is answered.
    EXPECT_EQ(Text(6, 0), u"");
    // No audio columns outside the audio-folder style.
    EXPECT_EQ(Text(2, 3), u"");
}

TEST_F(BrowserListViewTest, FoldersGetTheFolderImageAndFilesTheirTypeIcon)
{
    PictureFolder();
    Show(1);
    // Every type icon is drawn at build time and found in "Icons" beside the program.
    for (int i = 0; i < kTypeIconFileCount; ++i)
        EXPECT_NE(list->GetTypeIcon(
                      (u"x." + std::u16string(TypeIconFileName(static_cast<BrowserTypeIcon>(i)))).c_str()),
                  nullptr)
            << i;
    NMLVDISPINFOW info{};
    info.hdr.hwndFrom = list->GetHwnd();
    info.hdr.code = LVN_GETDISPINFOW;
    info.item.mask = LVIF_IMAGE;
    info.item.iItem = 0;
    // A value the list would not give. If the request went unanswered, -7 would remain and the
    // check would fail.
    info.item.iImage = -7;
    list->OnGetDispInfo(&info.hdr);
    EXPECT_EQ(info.item.iImage, 0);
    info.item.iItem = 1;
    list->OnGetDispInfo(&info.hdr);
    EXPECT_EQ(info.item.iImage, 1);
    HIMAGELIST images =
        reinterpret_cast<HIMAGELIST>(SendMessageW(list->GetHwnd(), LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_NE(images, nullptr);
    // The image list tells a folder (0) from a file (1) and no more. The icon of a file's type
    // therefore can't come from the image index; EachFileIsDrawnWithItsTypeIcon looks for it on
    // the screen.
    EXPECT_EQ(ImageList_GetImageCount(images), 2);
}

TEST_F(BrowserListViewTest, EmptyFolderAsksForNoTextAndSelectsNothing)
{
    Folder({}, {});
    HWND window = Show(1);
    EXPECT_EQ(SendMessageW(window, LVM_GETITEMCOUNT, 0, 0), 0);
    // Forces a full repaint, which would ask for texts if the control believed it had any rows.
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    cctest::Pump();
    EXPECT_EQ(textRequests, 0);
    NString path;
    // With no files the calls report failure rather than giving an empty path as a result.
    EXPECT_FALSE(list->GetNextFilePath(path));
    EXPECT_FALSE(list->GetPreviousFilePath(path));
    EXPECT_FALSE(list->SelectFirstFile());
    EXPECT_FALSE(list->SelectLastFile());
    EXPECT_FALSE(list->SelectNextFile());
    list->SelectAll();
    EXPECT_EQ(list->GetSelectedCount(), 0);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(BrowserListViewTest, SubfoldersOnlyHaveNoFileToSelect)
{
    Folder({{u"/photos/a"}, {u"/photos/b"}}, {});
    Show(1);
    // There are two items here but no file. Selecting by file must not fall back to item 0, which
    // is a sub-folder.
    EXPECT_FALSE(list->SelectFirstFile());
    EXPECT_FALSE(list->SelectLastFile());
    list->SelectAll();
    EXPECT_EQ(list->GetSelectedCount(), 0);
}

TEST_F(BrowserListViewTest, SelectFileSelectsAndShowsIt)
{
    PictureFolder();
    Show(1);
    // The path is given in capitals to show that the comparison ignores case. File 1 lies behind
    // one sub-folder and so is item 2.
    list->SelectFile(u"/PHOTOS/B.PNG");
    EXPECT_EQ(CurrentFileIndex, 1);
    EXPECT_TRUE(Selected(2));
    EXPECT_EQ(list->GetSelectedCount(), 1);
    EXPECT_EQ(Shown(), std::vector<int>{1});
    std::vector<NString> paths;
    list->GetSelectedPaths(paths);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(std::u16string(paths[0]), u"/photos/b.png");

    // A path that is not listed leaves nothing selected.
    list->SelectFile(u"/photos/none.png");
    EXPECT_EQ(list->GetSelectedCount(), 0);
    // The remembered item has to go together with the selection, or later steps would start from a
    // file that is no longer selected.
    EXPECT_EQ(list->FocusedItem, -1);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(BrowserListViewTest, SelectAllSelectsTheFilesOnly)
{
    PictureFolder();
    Show(1);
    list->SelectAll();
    // The sub-folder at item 0 is left out, so three of the four items are selected.
    EXPECT_FALSE(Selected(0));
    EXPECT_EQ(list->GetSelectedCount(), 3);
    std::vector<NString> paths;
    list->GetSelectedPaths(paths);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(std::u16string(paths[2]), u"/photos/c.gif");
    // Only the first of them was shown: the others came while two or more were selected.
    EXPECT_EQ(Shown(), std::vector<int>{0});
}

TEST_F(BrowserListViewTest, NextAndPreviousWithAndWithoutWrapAround)
{
    PictureFolder();
    Show(1);
    // With nothing selected the list acts as if the first file were current: next gives b.png, and
    // previous fails or, with wrapping, gives c.gif. The two ends differ without wrapping: next at
    // the last file succeeds and gives that same file again, while previous at the first file
    // returns false.
    const struct
    {
        int wrap;
        const char16_t* from; // null: nothing selected
        bool next;
        bool result;
        const char16_t* path;
    } cases[] = {
        {0, nullptr, true, true, u"/photos/b.png"},
        {0, nullptr, false, false, nullptr},
        {0, u"/photos/a.jpg", true, true, u"/photos/b.png"},
        {0, u"/photos/c.gif", true, true, u"/photos/c.gif"},
        {0, u"/photos/a.jpg", false, false, nullptr},
        {0, u"/photos/c.gif", false, true, u"/photos/b.png"},
        {1, u"/photos/c.gif", true, true, u"/photos/a.jpg"},
        {1, u"/photos/a.jpg", false, true, u"/photos/c.gif"},
        {1, nullptr, false, true, u"/photos/c.gif"},
    };
    for (const auto& c : cases)
    {
        AppSettings.ViewerWrapAround = c.wrap;
        // A null path matches no file and so clears the selection, which sets up the rows that
        // start from nothing.
        list->SelectFile(c.from);
        NString path;
        const bool result = c.next ? list->GetNextFilePath(path) : list->GetPreviousFilePath(path);
        EXPECT_EQ(result, c.result) << c.wrap << c.next;
        // Where the call is expected to fail, the path is left unchecked.
        if (c.path)
        {
            EXPECT_EQ(std::u16string(path), c.path) << c.wrap << c.next;
        }
    }
    // Drops the requests posted while the table ran, so that the sequence checked at the end holds
    // only the steps below.
    Shown();
    AppSettings.ViewerWrapAround = 0;
    list->SelectFile(u"/photos/a.jpg");
    EXPECT_TRUE(list->SelectNextFile());
    EXPECT_TRUE(Selected(2));
    EXPECT_TRUE(list->SelectLastFile());
    EXPECT_TRUE(Selected(3));
    EXPECT_FALSE(Selected(2));
    EXPECT_TRUE(list->SelectPreviousFile());
    EXPECT_TRUE(Selected(2));
    EXPECT_TRUE(list->SelectFirstFile());
    EXPECT_TRUE(Selected(1));
    EXPECT_FALSE(list->SelectPreviousFile());
    // One request per successful step: a, next to b, last to c, previous to b, first to a. The
    // failed step back from the first file adds none.
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 1, 0}));
}

TEST_F(BrowserListViewTest, FocusFileKeepsTheOtherSelection)
{
    PictureFolder();
    Show(1);
    list->SelectFile(u"/photos/a.jpg");
    // The last file joins the selection with the focus; it is the last changed item.
    LVITEMW lv{};
    // Both bits are set in state and in the mask, so item 3 gains selection and focus while item 1
    // keeps its selection.
    lv.state = lv.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list->GetHwnd(), LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&lv));
    cctest::Pump();
    EXPECT_EQ(list->GetSelectedCount(), 2);
    EXPECT_EQ(list->FocusedItem, 3);
    Shown();
    // The focus moves from item 3 to item 2. The item that loses it is deselected and the one that
    // gains it is selected, while item 1 stays selected. Two selected items mean that no file is
    // shown.
    list->FocusFile(u"/photos/b.png");
    EXPECT_EQ(list->FocusedItem, 2);
    EXPECT_TRUE(Selected(1));
    EXPECT_TRUE(Selected(2));
    EXPECT_FALSE(Selected(3));
    EXPECT_EQ(SendMessageW(list->GetHwnd(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(BrowserListViewTest, ClicksShowOneFileAndNothingForTwo)
{
    PictureFolder();
    Show(1);
    // Item 1 is the first file, since item 0 is the sub-folder. The posted number is the file
    // index, not the item number.
    ClickItem(1);
    EXPECT_EQ(Shown(), std::vector<int>{0});
    // The same item again changes nothing.
    ClickItem(1);
    EXPECT_TRUE(Shown().empty());
    // A second selected item shows nothing.
    Select(3, true);
    EXPECT_EQ(list->GetSelectedCount(), 2);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(BrowserListViewTest, ASubfolderClosesTheShownPicture)
{
    PictureFolder();
    Show(1);
    // The global owns this image. Selecting a sub-folder has to delete it and set the pointer to
    // null, because TearDown deletes whatever is still there.
    CurrentImage = new NImageFile();
    ASSERT_TRUE(CurrentImage->image.Create(4, 4, 24, 0));
    ClickItem(0);
    EXPECT_EQ(CurrentImage, nullptr);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(BrowserListViewTest, KeysWalkTheList)
{
    PictureFolder();
    HWND window = Show(1);
    // Key input goes to the focused window, so without this the list would not get the presses.
    SetFocus(window);
    cctest::Pump();
    // Home reaches the sub-folder, which is selected like any item but has no file to show.
    cctest::Press(VK_HOME);
    EXPECT_TRUE(Selected(0));
    EXPECT_TRUE(Shown().empty());
    cctest::Press(VK_DOWN);
    EXPECT_EQ(Shown(), std::vector<int>{0});
    cctest::Press(VK_DOWN);
    EXPECT_EQ(Shown(), std::vector<int>{1});
    cctest::Press(VK_END);
    EXPECT_EQ(Shown(), std::vector<int>{2});
    // Shift extends the selection: two selected show nothing.
    cctest::Press(VK_UP, {VK_SHIFT});
    EXPECT_EQ(list->GetSelectedCount(), 2);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(BrowserListViewTest, ColumnClicksChangeTheSortSetting)
{
    PictureFolder();
    Show(1);
    // Sorted by date: the name column sorts by name in the same direction, a second click reverses it.
    ClickHeader(0);
    // The sort codes follow the columns: 0 is the name, 1 the size and 2 the date, which SetUp has
    // chosen.
    EXPECT_EQ(AppSettings.GeneralSortOrder, 0);
    EXPECT_EQ(AppSettings.GeneralSortAscending, 1);
    // The list does not reorder the files itself in this style. It changes the settings and asks
    // the parent to browse the folder again.
    EXPECT_EQ(Of(WM_APP_BROWSEHISTORYFOLDER).size(), 1u);
    Take();
    ClickHeader(0);
    EXPECT_EQ(AppSettings.GeneralSortOrder, 0);
    EXPECT_EQ(AppSettings.GeneralSortAscending, 0);
    // A change of column keeps the direction, so the descending order left by the second click on
    // the name carries over to the size.
    ClickHeader(1);
    EXPECT_EQ(AppSettings.GeneralSortOrder, 1);
    EXPECT_EQ(AppSettings.GeneralSortAscending, 0);
    // The log was emptied after the first click, so these are the requests of the two clicks that
    // followed.
    EXPECT_EQ(Of(WM_APP_BROWSEHISTORYFOLDER).size(), 2u);
}

TEST_F(BrowserListViewTest, AudioColumnSortsDownUpDown)
{
    auto tagged = std::make_unique<TaggedList>();
    // The titles mix upper and lower case. A comparison by character code would put "alpha" after
    // "Gamma", so the orders expected below hold only if case is ignored.
    tagged->tags = {{u"/music/1.mp3", u"Beta|Ann|X|||||||||"},
                    {u"/music/2.mp3", u"alpha|Bob|Y|||||||||"},
                    {u"/music/3.mp3", u"Gamma|Cid|Z|||||||||"}};
    // Replaced before Show creates a window. The parent's handler reads the pointer at each
    // message and so finds the new list.
    list = std::move(tagged);
    Folder({{u"/music/live"}}, {{u"/music/1.mp3", 100}, {u"/music/2.mp3", 200}, {u"/music/3.mp3", 300}});
    HWND window = Show(3);
    // The first columns narrowed, so that the tag columns are on the screen to be clicked.
    for (int column = 0; column < 4; ++column)
        SendMessageW(window, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), 40);
    Settle();
    EXPECT_EQ(Text(1, 4), u"Beta");
    EXPECT_EQ(Text(1, 5), u"Ann");
    // The title column, clicked three times.
    ClickHeader(4);
    // Down by title gives Gamma, Beta, alpha. It is the file array that changes its order, not
    // only the rows on the screen.
    EXPECT_EQ(FileOrder(), (std::vector<std::u16string>{u"/music/3.mp3", u"/music/1.mp3", u"/music/2.mp3"}));
    EXPECT_EQ(AudioSortColumn, 4);
    ClickHeader(4);
    EXPECT_EQ(FileOrder(), (std::vector<std::u16string>{u"/music/2.mp3", u"/music/1.mp3", u"/music/3.mp3"}));
    ClickHeader(4);
    EXPECT_EQ(FileOrder(), (std::vector<std::u16string>{u"/music/3.mp3", u"/music/1.mp3", u"/music/2.mp3"}));
    // Another column starts down again; the sort settings are left alone.
    ClickHeader(6);
    // Column 6 is the album with X, Y and Z, so the downward order is files 3, 2, 1. The direction
    // reached on the title column is not carried over, unlike in the report style.
    EXPECT_EQ(FileOrder(), (std::vector<std::u16string>{u"/music/3.mp3", u"/music/2.mp3", u"/music/1.mp3"}));
    EXPECT_EQ(AppSettings.GeneralSortOrder, 2);
    EXPECT_TRUE(Of(WM_APP_BROWSEHISTORYFOLDER).empty());
    // The sub-folder stays first.
    EXPECT_EQ(Text(0, 0), u"live");
}

TEST_F(BrowserListViewTest, AudioColumnsStandInUntilTheTagsAreRead)
{
    AudioColumnShown[2] = 0; // no author column
    Folder({{u"/music/live"}}, {{u"/music/song.mp3", 100}, {u"/music/cover.jpg", 200}});
    Show(3);
    EXPECT_EQ(Text(1, 3), u"00000");
    EXPECT_EQ(Text(1, 4), u"--------------"); // title
    EXPECT_EQ(Text(1, 5), u"-----");          // album, not the author's field
    EXPECT_EQ(Text(2, 3), u"");
    EXPECT_EQ(Text(2, 4), u"");
    EXPECT_EQ(Text(0, 4), u"");
}

TEST_F(BrowserListViewTest, AudioFieldsFollowTheirColumns)
{
    auto tagged = std::make_unique<TaggedList>();
    tagged->tags = {{u"/music/1.mp3", u"Title|Author|Album|Note|1999|Pop|MP3|3:14|44100|16|2|192"}};
    list = std::move(tagged);
    // The tag text keeps all twelve fields whatever is shown, so a field has to be found through
    // the hidden flags. With title and year hidden, column 4 takes the second field and column 7
    // the sixth, "Pop", while the fourteen columns end with the bitrate at 13.
    AudioColumnShown[1] = 0; // no title
    AudioColumnShown[5] = 0; // no year
    Folder({}, {{u"/music/1.mp3", 100}});
    Show(3);
    EXPECT_EQ(Text(0, 3), u"00000");
    EXPECT_EQ(Text(0, 4), u"Author");
    EXPECT_EQ(Text(0, 5), u"Album");
    EXPECT_EQ(Text(0, 6), u"Note");
    EXPECT_EQ(Text(0, 7), u"Pop");
    EXPECT_EQ(Text(0, 13), u"192");
}

// The nearest a cell's pixels come to a colour (sum of the channel differences).
int NearestTo(HWND window, RECT r, COLORREF colour)
{
    // One copy of the screen serves the whole search, so all pixels come from the same moment.
    const tvqtest::ScreenCopy screen;
    // Larger than the greatest possible difference of 3 * 255 = 765. An empty rectangle returns
    // this value and so fails a test for nearness.
    int best = 1 << 30;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
        {
            const COLORREF p = screen.PixelOf(window, x, y);
            best = std::min(best, std::abs(GetRValue(p) - GetRValue(colour)) +
                                      std::abs(GetGValue(p) - GetGValue(colour)) +
                                      std::abs(GetBValue(p) - GetBValue(colour)));
        }
    return best;
}

TEST_F(BrowserListViewTest, ReportRowsAreDrawnInTheirColours)
{
    PictureFolder();
    HWND window = Show(1);
    // The background of the name column's right part, clear of text and grid lines.
    for (int row = 0; row < 4; ++row)
    {
        const RECT cell = ItemRect(row, 0);
        const COLORREF back = tvqtest::PixelOf(window, cell.right - 8, (cell.top + cell.bottom) / 2);
        // Even rows are tinted and odd rows white, counted from the first item, the sub-folder
        // included.
        EXPECT_EQ(back, row % 2 ? RGB(0xFF, 0xFF, 0xFF) : RGB(0xF7, 0xFA, 0xFF)) << row;
    }
    // The size column's text is green, the name's in the window-text colour.
    RECT size = ItemRect(1, 1);
    // One pixel is taken off each side to keep the grid lines out of the search.
    InflateRect(&size, -1, -1);
    // Smoothed letters may never reach the exact colour, so a near match is enough.
    EXPECT_LT(NearestTo(window, size, RGB(60, 100, 0)), 40);
    RECT name = ItemRect(1, 0);
    // The bounds of column 0 cover the whole row. Without the cut the green text of the size
    // column would lie inside the search.
    name.right = name.left + Width(0);
    InflateRect(&name, -1, -1);
    EXPECT_LT(NearestTo(window, name, GetSysColor(COLOR_WINDOWTEXT)), 40);
    // Above zero means that no pixel of the name cell has exactly the size column's green.
    EXPECT_GT(NearestTo(window, name, RGB(60, 100, 0)), 0);
}

TEST_F(BrowserListViewTest, CustomDrawAsksForCellsAndStopsWhileDragging)
{
    PictureFolder();
    Show(3);
    // The notification is filled in by hand and given straight to OnCustomDraw, so each drawing
    // stage can be checked without waiting for a repaint.
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr.hwndFrom = list->GetHwnd();
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    // The return values form a chain: this one makes the control report each item, and the next
    // one each cell. A wrong answer at either stage would keep the cell colours and fonts from
    // being applied.
    EXPECT_EQ(list->OnCustomDraw(&draw.nmcd.hdr), CDRF_NOTIFYITEMDRAW);
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    EXPECT_EQ(list->OnCustomDraw(&draw.nmcd.hdr), CDRF_NOTIFYSUBITEMDRAW);
    // A selected row of the audio folder is drawn in the heavier font.
    list->SelectFile(u"/photos/a.jpg");
    HDC dc = GetDC(list->GetHwnd());
    draw.nmcd.hdc = dc;
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
    // Item 1 is a.jpg, selected just above. The answer has to be CDRF_NEWFONT, or the control
    // would not take the font put into the device context.
    draw.nmcd.dwItemSpec = 1;
    draw.iSubItem = 4;
    EXPECT_EQ(list->OnCustomDraw(&draw.nmcd.hdr), CDRF_NEWFONT);
    LOGFONTW font{};
    // SelectObject returns the object it replaces, so putting in a stock font reveals which one
    // the list had chosen.
    HGDIOBJ chosen = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    ASSERT_TRUE(GetObjectW(chosen, sizeof font, &font));
    EXPECT_GE(font.lfWeight, FW_BOLD);
    // Item 2 is not selected and so keeps the control's own font.
    draw.nmcd.dwItemSpec = 2;
    EXPECT_EQ(list->OnCustomDraw(&draw.nmcd.hdr), CDRF_DODEFAULT);
    ReleaseDC(list->GetHwnd(), dc);
    // While a drag runs, the first stage already answers with the default, so no item or cell
    // stage follows.
    list->InDrag = 1;
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    EXPECT_EQ(list->OnCustomDraw(&draw.nmcd.hdr), CDRF_DODEFAULT);
    list->InDrag = 0;
}

TEST_F(BrowserListViewTest, GroupedStylesShowTheGroupDisplay)
{
    NWinApp winApp(nullptr, 0, NString(u"tvq-list-test"));
    LoadListTexts(winApp.GetLanguage());
    PictureFolder();
    // The second round replaces the window and the display of the first, so both pointers are
    // fetched again inside the loop.
    for (int style : {5, 6})
    {
        HWND window = Show(style);
        ASSERT_NE(window, nullptr);
        BrowserListView::GroupDisplay* display = list->GetGroupDisplay();
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->GetHwnd(), window);
        EXPECT_EQ(display->Modern(), style == 5);
        // Grouped by the first letter: the folder, then "A", "B" and "C".
        ASSERT_EQ(display->Groups().groups.size(), 4u);
        list->SelectFile(u"/photos/b.png");
        EXPECT_EQ(list->GetSelectedCount(), 1);
        NString path;
        ASSERT_TRUE(list->GetNextFilePath(path));
        EXPECT_EQ(std::u16string(path), u"/photos/c.gif");
        ASSERT_TRUE(list->GetPreviousFilePath(path));
        EXPECT_EQ(std::u16string(path), u"/photos/a.jpg");
        EXPECT_TRUE(list->SelectLastFile());
        std::vector<NString> paths;
        list->GetSelectedPaths(paths);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(std::u16string(paths[0]), u"/photos/c.gif");
        // Item 3 is c.gif, alone under its letter, so its group goes with it and three remain. The
        // global file array still holds the file, which is why the second round starts with four
        // groups again.
        EXPECT_TRUE(list->DeleteItem(3));
        EXPECT_EQ(display->Groups().groups.size(), 3u);
    }
    // Destroying the list drops the window and the group display together, so neither pointer can
    // be used afterwards.
    EXPECT_TRUE(list->Destroy());
    EXPECT_EQ(list->GetHwnd(), nullptr);
    EXPECT_EQ(list->GetGroupDisplay(), nullptr);
}

TEST_F(BrowserListViewTest, RenameDeleteAndNotificationsOfOthers)
{
    PictureFolder();
    HWND window = Show(1);
    EXPECT_TRUE(list->DeleteItem(3));
    EXPECT_EQ(SendMessageW(window, LVM_GETITEMCOUNT, 0, 0), 3);
    // The list has three items left, and a number beyond them is refused.
    EXPECT_FALSE(list->DeleteItem(7));
    // The code is one the list does handle, but the source is another window. OnNotify has to go
    // by the source and leave the message to others.
    NMHDR other{parent_, 0, LVN_GETDISPINFOW};
    LRESULT result = 5;
    EXPECT_FALSE(list->OnNotify(&other, result));
    EXPECT_TRUE(list->Destroy());
    EXPECT_EQ(list->GetHwnd(), nullptr);
    EXPECT_FALSE(IsWindow(window));
    // After Destroy the object can still be called: without a window the count is 0, and selecting
    // a file or preparing the items fails.
    EXPECT_EQ(list->GetSelectedCount(), 0);
    EXPECT_FALSE(list->SelectFirstFile());
    EXPECT_FALSE(list->PrepareItems());
}
} // namespace

namespace
{
TEST_F(BrowserListViewTest, EachFileIsDrawnWithItsTypeIcon)
{
    Folder({}, {{u"/mixed/a.jpg", 10}, {u"/mixed/b.mp3", 10}, {u"/mixed/c.mkv", 10}});
    HWND window = Show(1);
    const struct
    {
        int item;
        COLORREF band; // the colour of the icon's band, as typeicongen draws it
    } rows[] = {{0, RGB(0x1E, 0x6F, 0xC8)}, {1, RGB(0xE0, 0x7A, 0x10)}, {2, RGB(0x7A, 0x3C, 0xB8)}};
    for (const auto& row : rows)
    {
        RECT icon{};
        // The rectangle is limited to the icon, so the row's text and background stay out of the
        // colour search.
        icon.left = LVIR_ICON;
        SendMessageW(window, LVM_GETITEMRECT, static_cast<WPARAM>(row.item), reinterpret_cast<LPARAM>(&icon));
        ASSERT_GT(icon.right - icon.left, 0);
        // The band has to be found almost exactly, within 24, while the bands of the other two
        // types must stay more than 60 away. The gap between the limits keeps a blend of colours
        // from passing as the wrong icon.
        EXPECT_LT(NearestTo(window, icon, row.band), 24) << row.item;
        for (const auto& other : rows)
            if (other.item != row.item)
            {
                EXPECT_GT(NearestTo(window, icon, other.band), 60) << row.item << " " << other.item;
            }
    }
}
} // namespace

namespace
{
// The check marks of the column menu as it opens, by command.
std::map<UINT, bool> checksSeen;

TEST_F(BrowserListViewTest, HeaderRightClickOpensTheColumnMenuInTheAudioFolder)
{
    // Flags 2 and 12 are switched off so that the menu has unchecked entries too: commands 40770
    // and 40781 in the expectation below.
    AudioColumnShown[2] = 0;
    AudioColumnShown[12] = 0;
    PictureFolder();
    HWND window = Show(3);
    // A copy of the fixture's handler. The new one only looks on and passes each message along,
    // since the list still needs its notifications.
    auto forward = ParentLog::Instance().answer;
    ParentLog::Instance().answer =
        [forward](HWND w, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
    {
        // Sent when a menu is about to open, with the menu in wParam. The handle is valid at this
        // point, so the marks are read here and kept for after the menu has closed.
        if (message == WM_INITMENUPOPUP)
        {
            HMENU menu = reinterpret_cast<HMENU>(wParam);
            for (UINT id : {40783u, 40769u, 40770u, 40771u, 40781u})
                checksSeen[id] = GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED;
        }
        return forward(w, message, wParam, lParam, result);
    };
    checksSeen.clear();
    HWND header = reinterpret_cast<HWND>(SendMessageW(window, LVM_GETHEADER, 0, 0));
    POINT at{20, 8};
    ClientToScreen(header, &at);
    tvqtest::MouseTo(at);
    // The click and the key that closes the menu wait in the queue together.
    tvqtest::Click(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    // An open menu runs a message loop of its own until it closes. If Escape were not in the queue
    // already, the Pump below would not return.
    tvqtest::SendKey(VK_ESCAPE);
    cctest::Pump();
    EXPECT_EQ(checksSeen, (std::map<UINT, bool>{
                              {40783, true}, {40769, true}, {40770, false}, {40771, true}, {40781, false}}));

    // In the report style the header's right click opens nothing.
    checksSeen.clear();
    window = Show(1);
    header = reinterpret_cast<HWND>(SendMessageW(window, LVM_GETHEADER, 0, 0));
    // The call returns 1 although no menu opens. The empty map is what shows that WM_INITMENUPOPUP
    // never came.
    EXPECT_EQ(list->ShowAudioColumnMenu(), 1);
    EXPECT_TRUE(checksSeen.empty());
}
} // namespace

namespace
{
TEST_F(BrowserListViewTest, AudioFolderRowsInTheSkinsColours)
{
    uitest::ProgramFolder folder;
    // The colours are written as RRGGBB. Each group has two backgrounds for the alternating rows:
    // the one ending in Back2 goes to even rows, the other to odd rows, so the first row's basic
    // background is C0D0E0.
    folder.WriteIni("Tint", "BasicText=102030\nBasicBack=D0E0F0\nBasicBack2=C0D0E0\n"
                            "MP3Text=301020\nMP3Back=F0D0D0\nMP3Back2=E0C0C0\n"
                            "CodecText=203010\nCodecBack=D0F0D0\nCodecBack2=C0E0C0\n");
    NWinApp winApp(nullptr, 0, NString(u"tvq-list-test"));
    LoadListTexts(winApp.GetLanguage());
    ASSERT_TRUE(winApp.GetSkin()->LoadSkin(u"Tint"));
    // Loading the skin and naming it in the settings are separate steps, and the test does both
    // before the list is created.
    AppSettings.SkinName = u"Tint";
    Folder({}, {{u"/music/1.mp3", 100}, {u"/music/2.mp3", 100}});
    HWND window = Show(3);
    EXPECT_EQ(tvq::comctl::ThemeOf(window), tvq::comctl::ThemeSet::Explorer);
    // Every column narrow enough for all of them to be on the screen.
    for (int column = 0; column < Columns(); ++column)
        SendMessageW(window, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), 24);
    Settle();
    const struct
    {
        int column;
        // The rows counted from 0: even is the first one, odd the second.
        COLORREF even, odd;
    } cells[] = {
        {1, RGB(0xC0, 0xD0, 0xE0), RGB(0xD0, 0xE0, 0xF0)},  // size: the basic colours
        {3, RGB(0xC0, 0xD0, 0xE0), RGB(0xD0, 0xE0, 0xF0)},  // play count: the basic colours
        {4, RGB(0xE0, 0xC0, 0xC0), RGB(0xF0, 0xD0, 0xD0)},  // title: the tag colours
        {9, RGB(0xE0, 0xC0, 0xC0), RGB(0xF0, 0xD0, 0xD0)},  // genre
        {10, RGB(0xC0, 0xE0, 0xC0), RGB(0xD0, 0xF0, 0xD0)}, // codec: the codec colours
        {15, RGB(0xC0, 0xE0, 0xC0), RGB(0xD0, 0xF0, 0xD0)}, // bitrate
    };
    for (const auto& c : cells)
        for (int row = 0; row < 2; ++row)
        {
            const RECT cell = ItemRect(row, c.column);
            // A point near the upper right corner of the cell, away from the text, so that the
            // background is read.
            EXPECT_EQ(tvqtest::PixelOf(window, cell.right - 3, cell.top + 2), row % 2 ? c.odd : c.even)
                << c.column << " " << row;
        }
}

TEST_F(BrowserListViewTest, TheDefaultSkinTakesTheDarkTheme)
{
    PictureFolder();
    AppSettings.SkinName = u"Default";
    // The name is compared with regard to case: "Default" gives the dark theme, "default" the
    // ordinary one.
    EXPECT_EQ(tvq::comctl::ThemeOf(Show(1)), tvq::comctl::ThemeSet::DarkExplorer);
    AppSettings.SkinName = u"default";
    EXPECT_EQ(tvq::comctl::ThemeOf(Show(1)), tvq::comctl::ThemeSet::Explorer);
}
} // namespace

namespace
{
TEST_F(BrowserListViewTest, TheSkinsLoadAnimationIsOpenedWithItsFrames)
{
    // Without a skin there is none.
    PictureFolder();
    Show(1);
    EXPECT_EQ(list->LoadAnimation(), nullptr);

    // The animation is an image file, so the formats must be registered before the list tries to
    // open it.
    RegisterBuiltInFormats();
    uitest::ProgramFolder folder;
    folder.WriteIni("Tint", "BasicBack=D0E0F0\n");
    // The default skin's animation, drawn at build time, under this skin's name.
    std::filesystem::copy_file(TVQ_OUTPUT_DIR "/Skins/Default/DefaultBrowserLoadAnim.png",
                               folder.Skin("Tint") / "TintBrowserLoadAnim.png");
    NWinApp winApp(nullptr, 0, NString(u"tvq-list-test"));
    LoadListTexts(winApp.GetLanguage());
    ASSERT_TRUE(winApp.GetSkin()->LoadSkin(u"Tint"));
    AppSettings.SkinName = u"Tint";
    // The animation is opened for the skin in force when the list is created, so the window is
    // made again after the skin has been set.
    Show(1);
    ASSERT_NE(list->LoadAnimation(), nullptr);
    EXPECT_EQ(list->LoadAnimationFrame(), 0);
    EXPECT_GE(list->LoadAnimation()->GetPageCount(), 1u);
    EXPECT_TRUE(list->LoadAnimation()->image.valid);
    // The window gone with its parent: the list forgets it and keeps what it owns.
    DestroyWindow(list->GetHwnd());
    list->ResetState();
    EXPECT_EQ(list->GetHwnd(), nullptr);
    EXPECT_NE(list->LoadAnimation(), nullptr);
    list->Destroy();
    EXPECT_EQ(list->LoadAnimation(), nullptr);
}
} // namespace

namespace
{
TEST_F(BrowserListViewTest, NotificationsFindTheirListFromTheirSource)
{
    PictureFolder();
    HWND window = Show(1);
    // A static lookup from the window handle to its list object. For a window that is no list it
    // gives null, which lets RouteNotify turn down notifications from elsewhere.
    EXPECT_EQ(BrowserListView::FromWindow(window), list.get());
    EXPECT_EQ(BrowserListView::FromWindow(parent_), nullptr);
    // A parent that keeps no list object routes by the source alone.
    ParentLog::Instance().answer = [](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
        return message == WM_NOTIFY && BrowserListView::RouteNotify(reinterpret_cast<NMHDR*>(lParam), result);
    };
    // The fixture's handler has been replaced, so the text, the click and the sort below can only
    // work if RouteNotify finds the list through the hwndFrom of the notification.
    EXPECT_EQ(Text(1, 0), u"a.jpg");
    ClickItem(2);
    EXPECT_EQ(Shown(), std::vector<int>{1});
    ClickHeader(1);
    EXPECT_EQ(AppSettings.GeneralSortOrder, 1);
    NMHDR other{parent_, 0, LVN_ITEMCHANGED};
    LRESULT result = 0;
    EXPECT_FALSE(BrowserListView::RouteNotify(&other, result));
    // A null notification is accepted and reported as not handled.
    EXPECT_FALSE(BrowserListView::RouteNotify(nullptr, result));
    list->Destroy();
    // The connection ends with the window, so an old handle no longer leads to the list object.
    EXPECT_EQ(BrowserListView::FromWindow(window), nullptr);
}
} // namespace

namespace
{
// Dispatches messages until the condition holds; each wait is for a message (the timers' among them).
void DispatchUntil(const std::function<bool()>& condition)
{
    MSG msg;
    // GetMessageW returns 0 for WM_QUIT and -1 for an error, and both end the loop even if the
    // condition was never met. That is why callers check the condition once more afterwards. The
    // call blocks while nothing arrives, so something, such as a running timer, has to keep
    // messages coming.
    while (!condition() && GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

TEST_F(BrowserListViewTest, TheWorkersPostedRequestsRunTheListsTimers)
{
    PictureFolder();
    HWND window = Show(3);
    // The load animation moves on while requests wait, and its timer goes when asked.
    list->RequestThumbnail(2);
    const int frame = list->LoadAnimationFrame();
    // The first parameter tells the window to start (1) or stop (0) the animation's timer.
    PostMessageW(window, kListMessageLoadAnimation, 1, 0);
    DispatchUntil([&] { return list->LoadAnimationFrame() > frame; });
    EXPECT_GT(list->LoadAnimationFrame(), frame);
    PostMessageW(window, kListMessageLoadAnimation, 0, 0);
    tvqtest::Pump();
    // KillTimer fails when there is no such timer, which serves here as proof that the list has
    // already removed it.
    EXPECT_FALSE(KillTimer(window, kLoadAnimationTimer));

    // A repaint asked for clears the pending flag once its timer has run, and the timer is gone.
    {
        // The flag is guarded by the queue's lock. The block ends before the message is posted, so
        // the lock is free again when the window handles it.
        SectionLock lock(list->QueueLock);
        list->RepaintPending = 1;
    }
    PostMessageW(window, kListMessageRepaintSoon, 0, 0);
    // Takes the lock for each look and gives it back before the next message is dispatched.
    // Holding it across the dispatch would stand in the way of the list's own use of the queue.
    auto pending = [&]
    {
        SectionLock lock(list->QueueLock);
        return list->RepaintPending != 0;
    };
    DispatchUntil([&] { return !pending(); });
    EXPECT_FALSE(pending());
    EXPECT_FALSE(KillTimer(window, kThumbnailRepaintTimer));
}
// The messages of a kind the parent (the main window here) heard, forgetting what it heard.
std::vector<Heard> HeardOf(std::vector<Heard> all, UINT message)
{
    std::vector<Heard> out;
    for (const Heard& h : all)
        if (h.message == message)
            out.push_back(h);
    return out;
}

// Adds a main window to the fixture, so that keys, clicks and menu commands can be followed to the
// messages the list posts there.
class BrowserListInputTest : public BrowserListViewTest
{
protected:
    void SetUp() override
    {
        BrowserListViewTest::SetUp();
        // Messages for the main window now arrive in the log of the parent.
        MainHwnd = parent_;
        AppSettings.GeneralAlwaysStartInPresentationMode = 0;
    }
    void TearDown() override
    {
        MainHwnd = nullptr;
        // Cleared before the base class destroys the list, so the teardown doesn't meet a producer
        // that a test has marked as busy.
        list->ProducerBusy = 0;
        BrowserListViewTest::TearDown();
    }
    // Takes the whole log and returns one kind of message from it. The others are dropped, so two
    // kinds can't be read one after the other from the same input.
    std::vector<Heard> Heard_(UINT message)
    {
        cctest::Pump();
        return HeardOf(Take(), message);
    }
    // Makes one item both selected and focused, whatever was chosen before, and forgets the
    // messages this causes.
    void FocusOnly(int item)
    {
        LVITEMW lv{};
        lv.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        // Item -1 addresses every item. The state is still zero while the mask names both bits, so
        // selection and focus are cleared throughout before one item gets them.
        SendMessageW(list->GetHwnd(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&lv));
        lv.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list->GetHwnd(), LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
        cctest::Pump();
        Take();
    }
    // The search starts before the first item and gives -1 when none has the focus.
    int Focused()
    {
        return static_cast<int>(
            SendMessageW(list->GetHwnd(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    }
    // Goes through the sub-folders and then the files, so the result is in rising order and can be
    // compared directly.
    std::vector<int> SelectedItems()
    {
        std::vector<int> out;
        for (int i = 0; i < SubfolderCount + FileCount; ++i)
            if (Selected(i))
                out.push_back(i);
        return out;
    }
    // Holds the key down for the time of the click. The second argument of KeyEvent is true for
    // the release, without which the key would stay down for later input.
    void ClickWith(int item, WORD key)
    {
        cctest::KeyEvent(key, false);
        ClickItem(item);
        cctest::KeyEvent(key, true);
        cctest::Pump();
    }
};

TEST_F(BrowserListInputTest, EnterOpensASubfolderOnlyWhileNoThumbnailIsMade)
{
    PictureFolder();
    HWND window = Show(3);
    SetFocus(window);
    FocusOnly(0);
    // Marks a thumbnail as being made. Enter must then do nothing, and the second press shows that
    // it works again once the mark is gone.
    list->ProducerBusy = 1;
    cctest::Press(VK_RETURN);
    EXPECT_TRUE(Heard_(WM_APP_OPENSUBFOLDER).empty());
    list->ProducerBusy = 0;
    cctest::Press(VK_RETURN);
    const std::vector<Heard> opened = Heard_(WM_APP_OPENSUBFOLDER);
    ASSERT_EQ(opened.size(), 1u);
    // The message carries the index of the sub-folder, which equals its item number since the
    // folders come first.
    EXPECT_EQ(opened[0].wParam, 0u);
    // The remembered item belongs to the folder being left and is reset, so that it does not point
    // into the next one.
    EXPECT_EQ(list->FocusedItem, -1);
}

TEST_F(BrowserListInputTest, EnterOnAFileAsksForTheViewerOrThePresentation)
{
    PictureFolder();
    HWND window = Show(1);
    SetFocus(window);
    // The setting decides which command Enter sends to the main window: 40139 when it is 0 and
    // 40050 when it is 1.
    for (const auto& [presentation, command] : {std::pair{0, 40139u}, std::pair{1, 40050u}})
    {
        AppSettings.GeneralAlwaysStartInPresentationMode = presentation;
        FocusOnly(2);
        // Selecting item 2 may already have moved the index. Setting it back to 0 shows that Enter
        // itself makes file 1 the current one before the command is heard.
        CurrentFileIndex = 0;
        cctest::Press(VK_RETURN);
        const std::vector<Heard> commands = Heard_(WM_COMMAND);
        ASSERT_EQ(commands.size(), 1u) << presentation;
        EXPECT_EQ(LOWORD(commands[0].wParam), command);
        EXPECT_EQ(CurrentFileIndex, 1);
    }
    // A double click opens the same way.
    AppSettings.GeneralAlwaysStartInPresentationMode = 0;
    FocusOnly(3);
    const RECT r = ItemRect(3, 1);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(window, &p);
    tvqtest::MouseTo(p);
    tvqtest::Click();
    tvqtest::Click();
    cctest::Pump();
    const std::vector<Heard> commands = Heard_(WM_COMMAND);
    // The clicks may cause more than one command, so the last one is checked and not the number.
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(LOWORD(commands.back().wParam), 40139u);
    EXPECT_EQ(CurrentFileIndex, 2);
}

TEST_F(BrowserListInputTest, BackspaceAsksForTheParentAndMediaKeysPostTheirCommands)
{
    PictureFolder();
    HWND window = Show(1);
    SetFocus(window);
    cctest::Pump();
    cctest::Press(VK_BACK);
    EXPECT_EQ(Heard_(WM_APP_GOPARENTFOLDER).size(), 1u);
    // Each key is paired with the command it has to post, and exactly one command may come from a
    // press.
    const std::pair<WORD, UINT> keys[] = {{VK_BROWSER_BACK, 40182}, {VK_VOLUME_UP, 40163},
                                          {VK_MEDIA_PLAY_PAUSE, 272}, {VK_MEDIA_STOP, 273}};
    for (const auto& [key, command] : keys)
    {
        cctest::Press(key);
        const std::vector<Heard> commands = Heard_(WM_COMMAND);
        ASSERT_EQ(commands.size(), 1u) << key;
        EXPECT_EQ(LOWORD(commands[0].wParam), command);
    }
}

TEST_F(BrowserListInputTest, TypeAheadCyclesThroughTheNamesOfALetter)
{
    // The sub-folder begins with the same letter and one file uses a capital. Item 3 is file 2,
    // "A2.gif".
    Folder({{u"/photos/apples"}}, {{u"/photos/a1.jpg"}, {u"/photos/b.png"}, {u"/photos/A2.gif"}});
    HWND window = Show(1);
    SetFocus(window);
    CurrentFileIndex = 0;
    FocusOnly(1);
    // The search begins behind the current file: from file 0 it passes b.png and finds A2.gif,
    // ignoring case. The next "a" runs over the end and returns to file 0.
    cctest::Type(u"a");
    EXPECT_EQ(CurrentFileIndex, 2);
    EXPECT_EQ(SelectedItems(), std::vector<int>{3});
    cctest::Type(u"a");
    EXPECT_EQ(CurrentFileIndex, 0);
    EXPECT_EQ(SelectedItems(), std::vector<int>{1});
    // No name begins with it: nothing changes; the sub-folder is never matched.
    cctest::Type(u"z");
    EXPECT_EQ(CurrentFileIndex, 0);
    EXPECT_EQ(SelectedItems(), std::vector<int>{1});
    cctest::Type(u"b");
    EXPECT_EQ(CurrentFileIndex, 1);
}

TEST_F(BrowserListInputTest, ShiftArrowsGrowAndShrinkAndStopAtTheEnds)
{
    PictureFolder();
    HWND window = Show(1);
    SetFocus(window);
    FocusOnly(3);
    // At the last item there is nothing to grow into, so selection and focus stay put. The same is
    // checked at the first item below.
    cctest::Press(VK_DOWN, {VK_SHIFT});
    EXPECT_EQ(SelectedItems(), std::vector<int>{3});
    EXPECT_EQ(Focused(), 3);
    FocusOnly(0);
    cctest::Press(VK_UP, {VK_SHIFT});
    EXPECT_EQ(SelectedItems(), std::vector<int>{0});
    EXPECT_EQ(Focused(), 0);
    // The first item stays as the fixed end: two steps down give items 0 to 2, and one step back
    // up takes item 2 out again while the focus moves to item 1.
    cctest::Press(VK_DOWN, {VK_SHIFT});
    cctest::Press(VK_DOWN, {VK_SHIFT});
    EXPECT_EQ(SelectedItems(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Focused(), 2);
    cctest::Press(VK_UP, {VK_SHIFT});
    EXPECT_EQ(SelectedItems(), (std::vector<int>{0, 1}));
    EXPECT_EQ(Focused(), 1);
}

TEST_F(BrowserListInputTest, ShiftAndCtrlClicksSelectRangesAndToggle)
{
    Folder({{u"/photos/trips"}}, {{u"/photos/a.jpg"}, {u"/photos/b.png"}, {u"/photos/c.gif"}, {u"/photos/d.bmp"}});
    Show(1);
    ClickItem(1);
    // The range runs from the focused item to the clicked one. The focus stays on item 1, so a
    // further Shift click would measure from the same place.
    ClickWith(3, VK_SHIFT);
    EXPECT_EQ(SelectedItems(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Focused(), 1);
    // Ctrl toggles the clicked item alone: item 2 leaves the range, and item 4 joins below without
    // touching the others.
    ClickWith(2, VK_CONTROL);
    EXPECT_EQ(SelectedItems(), (std::vector<int>{1, 3}));
    ClickWith(4, VK_CONTROL);
    EXPECT_EQ(SelectedItems(), (std::vector<int>{1, 3, 4}));
    // A focused item loses its focus and selection.
    ClickWith(1, VK_CONTROL);
    EXPECT_EQ(SelectedItems(), (std::vector<int>{3, 4}));
    EXPECT_NE(Focused(), 1);
}

TEST_F(BrowserListInputTest, AShiftClickWithoutAFocusedItemIsAPlainClick)
{
    PictureFolder();
    Show(1);
    // With no focus there is no start for a range, so the Shift click has to select the clicked
    // item by itself.
    ASSERT_EQ(Focused(), -1);
    ClickWith(2, VK_SHIFT);
    EXPECT_EQ(SelectedItems(), std::vector<int>{2});
}

TEST_F(BrowserListInputTest, TheMiddleButtonNeverReachesTheControl)
{
    PictureFolder();
    HWND window = Show(1);
    FocusOnly(1);
    const RECT r = ItemRect(2, 1);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(window, &p);
    tvqtest::MouseTo(p);
    // The pointer is over item 2 while item 1 is selected, so a click that got through to the
    // control could show as a changed selection.
    tvqtest::Click(MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP);
    cctest::Pump();
    // Without an open browser frame it is swallowed: the selection stays and nothing is posted.
    EXPECT_EQ(SelectedItems(), std::vector<int>{1});
    EXPECT_TRUE(Heard_(WM_MBUTTONDOWN).empty());
}

TEST_F(BrowserListInputTest, CommandsArePassedOnByTheTable)
{
    // The posted command depends on the number of selected files in one case: 217 stays 217 for
    // one but becomes 40338 for two. 40678 is turned into 40368, and a posted value of 0 means the
    // command is not passed on.
    const struct
    {
        UINT arriving;
        int selected;
        UINT posted;
    } table[] = {{214, 0, 214},     {216, 3, 216},     {217, 1, 217},     {217, 2, 40338},   {40678, 0, 40368},
                 {40083, 0, 40083}, {41066, 0, 41066}, {40050, 0, 0},     {40139, 0, 0},     {12345, 0, 0}};
    for (const auto& row : table)
        EXPECT_EQ(ForwardedListCommand(row.arriving, row.selected), row.posted) << row.arriving;
    EXPECT_EQ(AudioColumnOfCommand(40783), 0);
    EXPECT_EQ(AudioColumnOfCommand(40769), 1);
    EXPECT_EQ(AudioColumnOfCommand(40771), 3);
    // The command numbers have a gap: 40771 is flag 3, 40772 is no column and 40773 is flag 4. The
    // play count, flag 0, has a number outside the run. A plain subtraction would therefore give
    // wrong flags.
    EXPECT_EQ(AudioColumnOfCommand(40772), -1);
    EXPECT_EQ(AudioColumnOfCommand(40773), 4);
    EXPECT_EQ(AudioColumnOfCommand(40781), 12);

    PictureFolder();
    HWND window = Show(1);
    SendMessageW(window, WM_COMMAND, 40678, 0);
    std::vector<Heard> commands = Heard_(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), 40368u);
    const int shown = AudioColumnShown[2];
    // Command 40770 is flag 2. The list flips the flag itself and then posts 40107 to the main
    // window, not the command that arrived.
    SendMessageW(window, WM_COMMAND, 40770, 0);
    commands = Heard_(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), 40107u);
    EXPECT_NE(AudioColumnShown[2], shown);
}

TEST_F(BrowserListInputTest, TheContextMenuGreysWhatNeedsAFileOrGroups)
{
    PictureFolder();
    Show(1);
    auto grey = [](HMENU popup, UINT id) { return (GetMenuState(popup, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    for (bool enabled : {false, true})
    {
        // LoadContextMenu fills in the popup and returns the menu that holds it. The caller owns
        // the returned menu, and destroying it destroys the popup as well.
        HMENU popup = nullptr;
        HMENU resource = list->LoadContextMenu(popup, enabled);
        ASSERT_NE(resource, nullptr);
        ASSERT_NE(popup, nullptr);
        for (UINT id : {214u, 215u, 216u, 217u, 40084u, 40085u, 41073u})
            EXPECT_EQ(grey(popup, id), !enabled) << id;
        // These two stay available without a selected file.
        EXPECT_FALSE(grey(popup, 40083));
        EXPECT_FALSE(grey(popup, 40107));
        // The report style has no groups, so these commands are grey even when a file is selected.
        EXPECT_TRUE(grey(popup, 41082));
        EXPECT_TRUE(grey(popup, 41083));
        DestroyMenu(resource);
    }
}
} // namespace
