// The content view's bars on the headless display: the tool bar's buttons and their states, the
// status line's summary, the size slider's steps and the back and forward history.
#include "browser/BrowserFrame.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/DisplayHelpers.h"
#include "base/NRegistry.h"
#include "browser/BrowserAlbumTreeView.h"
#include "browser/BrowserCalendarTreeView.h"
#include "browser/BrowserDragDrop.h"
#include "browser/BrowserGeolocationTreeView.h"
#include "browser/CBrowserCache.h"
#include "browser/FolderHistory.h"
#include "browser/ListFile.h"
#include "browser/SearchFilterDlg.h"
#include "browser/tests/BrowserTestSupport.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"
#include "viewer/ViewerFolderList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
namespace fs = std::filesystem;
using tvqtest::ScopedEnv;
using tvqtest::TestFolder;

// Gives an empty string for an NString whose pointer is null. Building a std::u16string from a
// null pointer is undefined, so every comparison of an NString with a literal goes through here.
std::u16string Text(const NString& text)
{
    return static_cast<const WCHAR*>(text) ? static_cast<const WCHAR*>(text) : u"";
}

// A host with no bars of its own: both window getters return null and the layout callbacks do
// nothing, so the frame works without the real main window's parts. Only the cache can be set. It
// is null until a test points it at its own CBrowserCache, and that test has to clear it again
// before the cache is destroyed.
class ContentHost : public BrowserHost
{
public:
    int MenuButtonHeight() override { return 24; }
    HWND ReBarWindow() override { return nullptr; }
    HWND StatusBarWindow() override { return nullptr; }
    void SetThumbnailBarVisible(bool) override {}
    std::vector<HMONITOR> RefreshMonitors() override
    {
        return {MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)};
    }
    void ComputeWinSize(int, int) override {}
    void UpdatePanState() override {}
    void PositionBorderLines() override {}
    void UpdateCommandStates() override {}
    void ShowFadeOutOverlay() override {}
    void LayoutOtherParts() override {}
    CBrowserCache* ThumbnailCache() override { return cache; }
    CBrowserCache* cache = nullptr;
};

// Lets ContentFolderListHost reach the frame. It does not own it: SetUp sets it once the frame
// exists, and TearDown clears it before the frame is destroyed.
BrowserFrame* g_content = nullptr;

// As the program's main window does: a control's notification and command go to its object.
LRESULT CALLBACK ContentMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The sender is found differently for each message: WM_NOTIFY carries an NMHDR whose hwndFrom
    // names the control, while WM_COMMAND has the control's handle in lParam. A command without a
    // control, such as a menu choice or a posted refresh, has a zero lParam and so falls through
    // to DefWindowProcW.
    HWND sender = message == WM_NOTIFY && lParam ? reinterpret_cast<NMHDR*>(lParam)->hwndFrom
                  : message == WM_COMMAND        ? reinterpret_cast<HWND>(lParam)
                                                 : nullptr;
    if (sender)
        if (NWinApp* app = NGetWinApp())
        {
            // A handle that is not in the map, or is mapped to a null object, also falls through
            // to the default procedure. The object's result is returned as it is, since some
            // notifications use it as an answer.
            auto& map = app->GetWindowMap();
            if (auto found = map.find(sender); found != map.end() && found->second)
                return message == WM_NOTIFY ? found->second->OnNotifyReflect(wParam, lParam)
                                            : found->second->OnCommandReflect(wParam, lParam);
        }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Answers the folder list's questions on behalf of the frame under test. It is registered before
// the frame exists and stays registered while the frame is destroyed, so both methods that use
// g_content test it for null first.
class ContentFolderListHost : public ViewerFolderListHost
{
public:
    bool IsBrowserOpen() override { return g_content && g_content->IsOpen(); }
    // Reports that no date or rating is cached and leaves the output arguments untouched.
    bool FindCachedDateAndRating(const WCHAR*, const FILETIME&, ULONGLONG, FILETIME&, BYTE&) override
    {
        return false;
    }
    // Stops both background readers of the browser, so that neither is still using the file list
    // when its caller changes it.
    void StopListReaders() override
    {
        if (g_content)
        {
            g_content->StopThumbnailThread();
            g_content->StopLoaderThread();
        }
    }
};

// Builds a complete browser frame on a real main window for each test, with settings kept in a
// private home folder. The tests share the program's globals (AppSettings, MainHwnd,
// FolderHistory, the file list), so SetUp gives the ones it relies on known values and TearDown
// releases them.
class BrowserContentViewTest : public ::testing::Test
{
protected:
    // The order matters: the application object comes first because the language texts are loaded
    // into it, the settings are loaded before single values are replaced, and both hosts and
    // MainHwnd are set before the frame is made.
    void SetUp() override
    {
        app = std::make_unique<NWinApp>(nullptr, 0, NString(u"Software\\Orvanta\\ContentViewTest"));
        // A small language file in memory, starting with a byte order mark. Lists are separated by
        // '|'. The tests compare against these words, for example "Files" and "Selected" in the
        // status line and "New Folder" in a tool tip, so a change here has to be repeated in the
        // expectations.
        const std::u16string texts =
            u"\xFEFF[Dlg_Browser]\r\nListHeaders=Name|Size|Date\r\nStatusFilesTotal=Files\r\n"
            u"AudioFolderHeaders=Play Count|Title|Author|Album|Note|Year|Genre|Codec|Duration|Samples per "
            u"Second|"
            u"Bits per Sample|Channels|Bitrate\r\n"
            u"StatusFilesSelected=Selected\r\n[Tooltips]\r\nBrowserToolbar=Back|Forward|Parent|Side|All|"
            u"Refresh|"
            u"Search|-|New Folder|Sort|Style|Groups|Rating\r\n";
        app->GetLanguage().LoadFromUnits(texts.data(), texts.size());
        InitCommonControls();
        ConstructSettingsRecord();
        LoadSettings(false);
        // Set after LoadSettings, which would otherwise overwrite them. Fixed window sizes and a
        // fixed style keep the layout and the button states the same in each test.
        AppSettings.BrowserWindowX = 0;
        AppSettings.BrowserWindowY = 0;
        AppSettings.BrowserWindowW = 1200;
        AppSettings.BrowserWindowH = 800;
        AppSettings.BrowserContentViewX = 600;
        AppSettings.BrowserStyle = 1;
        FolderHistory.clear();
        SetBrowserHost(&host);
        SetViewerFolderListHost(&folderListHost);
        // The class is registered again for each test and the result is not checked: when several
        // tests run in one process, the class from the first registration serves the later ones.
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ContentMainProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = u"ContentViewTestMain";
        RegisterClassExW(&wc);
        main = CreateWindowExW(0, u"ContentViewTestMain", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200,
                               800, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(main, nullptr);
        MainHwnd = main;
        ImageAreaMargins = RECT{0, 30, 0, 0};
        // Kept so that TearDown can leave the test folder before that folder is removed.
        previousDirectory = fs::current_path();
        // The contents that the counts in the tests rest on: two sub-folders and one file of 1 <<
        // 20 = 1048576 bytes. The file holds only the letter x, so it is a picture by its
        // extension alone. Adding an entry here changes the expected selection of three items.
        fs::create_directory(folder.Path() / "one");
        fs::create_directory(folder.Path() / "two");
        std::ofstream(folder.Native("big.jpg"), std::ios::binary) << std::string(1 << 20, 'x');
        frame = std::make_unique<BrowserFrame>();
        g_content = frame.get();
    }
    // Takes things down in the reverse of their dependencies: the frame closes while its hosts,
    // main window and settings still exist, and only then are the hosts unset and the window
    // destroyed. The application object goes last, after the settings have been written out and
    // their folder removed.
    void TearDown() override
    {
        frame->Close();
        g_content = nullptr;
        frame.reset();
        SetViewerFolderListHost(nullptr);
        SetBrowserHost(nullptr);
        DestroyWindow(main);
        MainHwnd = nullptr;
        FreeFileLists();
        fs::current_path(previousDirectory);
        // The settings' writer stores changes within a second: stored now, nothing comes after.
        RegFlushKey(HKEY_CURRENT_USER);
        fs::remove_all(homeFolder);
        app.reset();
    }

    bool Open(const fs::path& path) { return frame->OpenFolder(Utf8ToUtf16(path.string()).c_str(), 2, main); }
    // Asks the tool bar by command identifier, not by position, so the tests do not depend on the
    // order of the buttons.
    bool Enabled(int command)
    {
        return SendMessageW(frame->contentView.ToolBarWindow(), TB_ISBUTTONENABLED,
                            static_cast<WPARAM>(command), 0) != 0;
    }
    // Item index -1 applies the change to every item in the list, and stateMask limits it to the
    // selection bit. The tool states are then updated by a direct call, so a test can read the
    // buttons straight away without running a message loop.
    void SelectAll()
    {
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        SendMessageW(frame->ListWindow(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(&item));
        frame->contentView.list.UpdateToolStates();
    }

    // The declaration order of the first four members is needed: the home path is derived from the
    // test folder, and the two environment variables from the home path. They are constructed
    // before SetUp runs, so the settings code already sees the private home.
    TestFolder folder;
    // Lies beside the test folder and not inside it. Within it, the home folder would show up in
    // the browser's listing and change the counts of files and selected items.
    std::string homeFolder = folder.Native() + "-home";
    ScopedEnv home{"HOME", homeFolder};
    ScopedEnv config{"XDG_CONFIG_HOME", homeFolder + "/.config"};
    std::unique_ptr<NWinApp> app;
    ContentHost host;
    ContentFolderListHost folderListHost;
    HWND main = nullptr;
    fs::path previousDirectory;
    std::unique_ptr<BrowserFrame> frame;
};

// The step cases fit a fiftieth of the width, rounded down: 100 goes up by 2, 300 goes down by 6,
// 149 goes up by 2 to 151 and 81 goes down by 1 to 80. At the limits the result is held: 450 would
// become 459 and stays 450, and 80 does not go below itself.
TEST(ThumbSizeSliderRules, StepsAndTrackStayWithinTheLimits)
{
    struct Case
    {
        int width;
        bool plus;
        int expected;
    };
    for (const Case& c : {Case{100, true, 102}, Case{80, false, 80}, Case{450, true, 450},
                          Case{300, false, 294}, Case{149, true, 151}, Case{81, false, 80}})
        EXPECT_EQ(ThumbWidthAfterStep(c.width, c.plus), c.expected)
            << c.width << (c.plus ? " plus" : " minus");
    // A bar of 402 with 16-pixel ends: the track runs from 16 to 386.
    EXPECT_EQ(ThumbWidthOnTrack(16, 16, 402, 16), 80);
    EXPECT_EQ(ThumbWidthOnTrack(386, 16, 402, 16), 450);
    // Positions beyond either end of the track, as when the mouse is dragged past the bar, give
    // the nearest limit and not a width outside 80 to 450.
    EXPECT_EQ(ThumbWidthOnTrack(500, 16, 402, 16), 450);
    EXPECT_EQ(ThumbWidthOnTrack(0, 16, 402, 16), 80);
    // The middle of the track: it is 386 - 16 = 370 pixels long and the widths span 450 - 80 =
    // 370, so one pixel is one unit of width. Position 201 lies 185 pixels along it, and 80 + 185
    // = 265.
    EXPECT_EQ(ThumbWidthOnTrack(201, 16, 402, 16), 265);
    // A bar no wider than its two ends has no track.
    EXPECT_EQ(ThumbWidthOnTrack(10, 16, 32, 16), 80);
}

// The history keeps the newest folder at index 0, so stepping back raises the index and stepping
// forward lowers it. BrowseBack and BrowseForward only move the index and copy out a path; loading
// that folder is up to the caller. No window is needed for any of this.
TEST(BrowseHistoryRules, BackForwardAndNewFolders)
{
    BrowserContentView view;
    WCHAR path[260] = {};
    EXPECT_FALSE(view.BrowseBack(path, 260));
    EXPECT_FALSE(view.BrowseForward(path, 260));
    EXPECT_TRUE(view.AddToBrowseHistory(u"/a"));
    EXPECT_TRUE(view.AddToBrowseHistory(u"/A"));
    ASSERT_EQ(view.BrowseHistory().size(), 1u) << "the same folder twice, case ignored, adds once";
    // Back at the oldest entry gives that same folder again.
    ASSERT_TRUE(view.BrowseBack(path, 260));
    EXPECT_EQ(std::u16string(path), u"/a");
    EXPECT_FALSE(view.BrowseForward(path, 260)) << "forward at the newest does nothing";

    view.AddToBrowseHistory(u"/b");
    view.AddToBrowseHistory(u"/c");
    // The list is now /c, /b, /a with the index at 0, so one step back gives /b at index 1.
    ASSERT_TRUE(view.BrowseBack(path, 260));
    EXPECT_EQ(std::u16string(path), u"/b");
    // Loading the folder stepped back to leaves the list and the index.
    EXPECT_FALSE(view.AddToBrowseHistory(u"/b"));
    EXPECT_EQ(view.BrowseHistoryIndex(), 1);
    ASSERT_TRUE(view.BrowseForward(path, 260));
    EXPECT_EQ(std::u16string(path), u"/c");
    ASSERT_TRUE(view.BrowseBack(path, 260));
    // A new folder while stepped back goes in front of all others.
    EXPECT_TRUE(view.AddToBrowseHistory(u"/d"));
    // The list was /c, /b, /a with the index at 1. Adding /d gives /d, /c, /b, /a and sets the
    // index back to 0: the entry that had been stepped back over is kept, which makes four.
    EXPECT_EQ(view.BrowseHistoryIndex(), 0);
    EXPECT_EQ(Text(view.BrowseHistory().front()), u"/d");
    EXPECT_EQ(view.BrowseHistory().size(), 4u);
    // A short buffer takes the start of the path.
    view.AddToBrowseHistory(u"/longer/path");
    // Back moves to /d at index 1, so that forward returns to the long path at index 0. With room
    // for 4 units, three characters and the terminator fit, which gives "/lo".
    view.BrowseBack(path, 260);
    view.BrowseForward(path, 4);
    EXPECT_EQ(std::u16string(path), u"/lo");
}

// The expected text takes its size part from FormatFileSize itself, so the test fixes the layout
// of the line, with its leading space and the order of counts and sizes, but not how a size of
// zero is spelled.
TEST(SelectionStatusRules, TextAndCounts)
{
    WCHAR size[64] = {};
    FormatFileSize(size, 64, 0.0);
    const std::u16string zero = size;
    EXPECT_EQ(Text(SelectionStatusText(u"Files", 0, 0, u"Selected", 0, 0)),
              u" Files: 0 (" + zero + u") - Selected: 0 (" + zero + u")");
}

// Follows the button states through opening a folder, selecting, loading a second folder and
// stepping back. The states depend on the history's index, so the order of the steps is part of
// the test.
TEST_F(BrowserContentViewTest, ToolBarHoldsItsButtonsAndTheirStates)
{
    ASSERT_TRUE(Open(folder.Path()));
    HWND bar = frame->contentView.ToolBarWindow();
    ASSERT_NE(bar, nullptr);
    // TB_BUTTONCOUNT counts separators as well as buttons, so adding or removing a separator
    // changes this number too.
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 17);
    EXPECT_GT(frame->contentView.reBarHeight, 0);
    EXPECT_EQ(frame->contentView.statusHeight, frame->contentView.reBarHeight);
    EXPECT_TRUE(IsWindowVisible(frame->contentView.StatusWindowHandle()));
    // One folder in the history: no back, no forward.
    EXPECT_FALSE(Enabled(40182));
    EXPECT_FALSE(Enabled(40183));
    EXPECT_TRUE(Enabled(40200));
    EXPECT_TRUE(Enabled(40204));
    EXPECT_FALSE(Enabled(40217)) << "grouping only in the grouped styles";
    // The report style: rating stays off even with a selection.
    SelectAll();
    EXPECT_FALSE(Enabled(40216));

    // A second folder makes back possible; stepping back makes forward possible.
    ASSERT_TRUE(frame->LoadFolder(Utf8ToUtf16((folder.Path() / "one").string()).c_str(), 2, nullptr));
    EXPECT_TRUE(Enabled(40182));
    EXPECT_FALSE(Enabled(40183));
    WCHAR back[260] = {};
    // Going back takes two calls: BrowseBack moves the index and hands out the path, then
    // LoadFolder loads it. The load finds the folder already at the current index and adds
    // nothing, which is why forward becomes possible. Back goes off because the oldest entry is
    // reached.
    ASSERT_TRUE(frame->contentView.BrowseBack(back, 260));
    ASSERT_TRUE(frame->LoadFolder(back, 2, nullptr));
    EXPECT_TRUE(Enabled(40183));
    EXPECT_FALSE(Enabled(40182));

    NMTTDISPINFOW info{};
    // The tool tip request names its button by command identifier. GetToolTipText fills in the
    // text and returns true for a button it knows, and returns false for another command, here
    // 40001.
    info.hdr.idFrom = 40206;
    ASSERT_TRUE(frame->contentView.GetToolTipText(&info));
    EXPECT_EQ(std::u16string(info.lpszText), u"New Folder");
    info.hdr.idFrom = 40001;
    EXPECT_FALSE(frame->contentView.GetToolTipText(&info));
}

// The desktop is the Desktop folder below HOME, which the fixture has pointed at its private home.
// The folder must exist before it is opened.
TEST_F(BrowserContentViewTest, AudioStyleAndDesktopTurnOffTheirButtons)
{
    AppSettings.BrowserStyle = kViewStyleAudioFolder;
    const fs::path desktop = fs::path(homeFolder) / "Desktop";
    fs::create_directories(desktop);
    ASSERT_TRUE(Open(desktop));
    EXPECT_FALSE(Enabled(40204));
    EXPECT_FALSE(Enabled(40200)) << "no parent from the desktop";
    // Changing the setting alone does not touch the buttons; the new style shows in them after the
    // next LoadFolder. The test folder has a parent, so the parent button comes back as well.
    AppSettings.BrowserStyle = kViewStyleModernMiniatures;
    ASSERT_TRUE(frame->LoadFolder(Utf8ToUtf16(folder.Native()).c_str(), 2, nullptr));
    EXPECT_TRUE(Enabled(40200));
    EXPECT_TRUE(Enabled(40217));
}

// Sub-folders count as selected items but not as files, and they add nothing to either size. With
// two sub-folders and one file of 1 MiB, the line reads 1 file and 3 selected, both with the
// file's size.
TEST_F(BrowserContentViewTest, StatusLineCountsTheSelectionAndSizesFilesOnly)
{
    ASSERT_TRUE(Open(folder.Path()));
    WCHAR size[64] = {};
    FormatFileSize(size, 64, static_cast<double>(1 << 20));
    const std::u16string mega = size;
    FormatFileSize(size, 64, 0.0);
    const std::u16string zero = size;
    // Reads the text the status window already holds after opening. The check after SelectAll
    // calls FormatSelectionStatus instead, so it does not depend on when the window's text is
    // renewed.
    EXPECT_EQ(Text(frame->contentView.statusWindow.leftText),
              u" Files: 1 (" + mega + u") - Selected: 0 (" + zero + u")");
    SelectAll();
    std::vector<NString> paths;
    frame->contentView.list.GetSelectedPaths(paths);
    ASSERT_EQ(paths.size(), 3u) << "two sub-folders and the file";
    // Three selected items; the size is the file's alone.
    EXPECT_EQ(Text(frame->contentView.FormatSelectionStatus()),
              u" Files: 1 (" + mega + u") - Selected: 3 (" + mega + u")");
}

// The height follows the width in the proportion they had before the step, rounded down: 102 * 75
// / 100 = 76.5 gives 76. At the lower limit of 80 the width does not change, so the height stays
// too.
TEST_F(BrowserContentViewTest, SliderStepsSetTheSizeInTheOldProportion)
{
    ASSERT_TRUE(Open(folder.Path()));
    AppSettings.BrowserThumbnailWidth = 100;
    AppSettings.BrowserThumbnailHeight = 75;
    frame->contentView.sizeSlider.Step(true);
    EXPECT_EQ(AppSettings.BrowserThumbnailWidth, 102);
    EXPECT_EQ(AppSettings.BrowserThumbnailHeight, 76);
    AppSettings.BrowserThumbnailWidth = 80;
    AppSettings.BrowserThumbnailHeight = 80;
    frame->contentView.sizeSlider.Step(false);
    EXPECT_EQ(AppSettings.BrowserThumbnailWidth, 80);
    EXPECT_EQ(AppSettings.BrowserThumbnailHeight, 80);
}
} // namespace

namespace
{
// The refresh commands waiting in the main window's queue, taken out.
int TakeRefreshes(HWND main)
{
    int count = 0;
    MSG message{};
    // The message filter takes only WM_COMMAND, so other messages stay queued. Commands other than
    // 40107 are removed without being counted. Tests also call this just to empty the queue, so
    // that the next count covers a single action.
    while (PeekMessageW(&message, main, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        if (LOWORD(message.wParam) == 40107)
            ++count;
    return count;
}

// The buffer starts empty, so a control without text gives an empty string. Texts longer than 127
// units are cut.
std::u16string ItemText(HWND dialog, int id)
{
    WCHAR text[128] = {};
    GetDlgItemTextW(dialog, id, text, 128);
    return text;
}

// A click on a switch as the mouse gives it: the press and the release on the control.
void ClickSwitch(HWND dialog, int id)
{
    // The point (2, 2) is within the control for both messages, as a click needs. SendMessageW
    // returns only after the control has handled the message, so a refresh the click posts is
    // already in the queue when this function returns.
    HWND box = GetDlgItem(dialog, id);
    SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

// Sets the program's DPI for one scope and restores the value SetDpi returned. A failed assertion
// that leaves the scope early restores it too. Copying is forbidden because a copy's destructor
// would set the old value a second time, possibly in the middle of another scope.
class ScopedDpi
{
public:
    explicit ScopedDpi(int dpi) : previous(SetDpi(dpi)) {}
    ~ScopedDpi() { SetDpi(previous); }
    ScopedDpi(const ScopedDpi&) = delete;
    ScopedDpi& operator=(const ScopedDpi&) = delete;

private:
    int previous;
};
} // namespace

// Each threshold is tested one pixel below and exactly at it. As the bar narrows, the columns
// shrink from the right: the third below 740, the second below 650 and the first below 570, all
// scaled by the DPI.
TEST(SearchFilterGridRules, ColumnsNarrowWithTheWidthAtEachDpi)
{
    // Three different full widths, so that a column given its neighbour's width makes the test
    // fail.
    const int full[3] = {111, 112, 113};
    for (int dpi : {96, 144, 192})
    {
        ScopedDpi scoped(dpi);
        // The first column starts at 390 at 96 DPI and at 408 above that, before scaling. The
        // cells' own 28 pixels and the step of 36 between narrow cells are not scaled.
        const int x0 = ScaleByDpi(dpi == 96 ? 390 : 408);
        // Each position is scaled as one sum, because scaling the parts and adding them can round
        // differently. At 96 DPI the full columns start at 390, 505 and 620. With a narrow second
        // column at 505, the third follows at 505 + 36 = 541.
        const int c1 = ScaleByDpi((dpi == 96 ? 390 : 408) + 115),
                  c2 = ScaleByDpi((dpi == 96 ? 390 : 408) + 230);
        struct Case
        {
            int width;
            SearchFilterCell cells[3];
        };
        const Case cases[] = {
            {ScaleByDpi(570) - 1, {{x0, 28}, {x0 + 36, 28}, {x0 + 72, 28}}},
            {ScaleByDpi(570), {{x0, 111}, {c1, 28}, {c1 + 36, 28}}},
            {ScaleByDpi(650) - 1, {{x0, 111}, {c1, 28}, {c1 + 36, 28}}},
            {ScaleByDpi(650), {{x0, 111}, {c1, 112}, {c2, 28}}},
            {ScaleByDpi(740) - 1, {{x0, 111}, {c1, 112}, {c2, 28}}},
            {ScaleByDpi(740), {{x0, 111}, {c1, 112}, {c2, 113}}},
        };
        for (const Case& c : cases)
        {
            SearchFilterCell cells[3];
            SearchFilterGrid(c.width, full, cells);
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ(cells[i].x, c.cells[i].x) << dpi << " dpi, width " << c.width << ", column " << i;
                EXPECT_EQ(cells[i].width, c.cells[i].width)
                    << dpi << " dpi, width " << c.width << ", column " << i;
            }
        }
    }
}

// An empty selection does not count as images only, letter case in the extension is ignored, and
// one other file is enough to make the answer false. The date commands do not run in the order of
// the choices: 41095 is choice 1 and 41094 is choice 2. A command that is no date choice gives -1.
TEST(SearchFilterRules, ImagesOnlyAndDateCommands)
{
    EXPECT_FALSE(PathsAreImagesOnly({}));
    EXPECT_TRUE(PathsAreImagesOnly({NString(u"/p/a.jpg"), NString(u"/p/b.PNG")}));
    for (const WCHAR* other : {u"/p/clip.mp4", u"/p/song.mp3", u"/p/show.qsllist", u"/p/folder"})
        EXPECT_FALSE(PathsAreImagesOnly({NString(u"/p/a.jpg"), NString(other)})) << Utf16ToUtf8(other);
    using Bar = BrowserContentView::SearchFilterDlg;
    EXPECT_EQ(Bar::DateChoiceOfCommand(41092), 0);
    EXPECT_EQ(Bar::DateChoiceOfCommand(41095), 1);
    EXPECT_EQ(Bar::DateChoiceOfCommand(41094), 2);
    EXPECT_EQ(Bar::DateChoiceOfCommand(41103), 10);
    EXPECT_EQ(Bar::DateChoiceOfCommand(40107), -1);
    EXPECT_EQ(Bar::CommandOfDateChoice(0), 41092u);
    EXPECT_EQ(Bar::CommandOfDateChoice(3), 41096u);
}

// Adds to the base fixture the texts the search bar shows and a folder of three pictures. The bar
// belongs to the content view, so the accessors below are meant for use after a successful Open.
class SearchFilterBarTest : public BrowserContentViewTest
{
protected:
    void SetUp() override
    {
        BrowserContentViewTest::SetUp();
        // The bar's texts: the language the tests load holds only these.
        const std::u16string texts =
            u"\xFEFF[Dlg_Browser]\r\nListHeaders=Name|Size|Date\r\nStatusFilesTotal=Files\r\n"
            u"AudioFolderHeaders=Play Count|Title|Author|Album|Note|Year|Genre|Codec|Duration|Samples per "
            u"Second|"
            u"Bits per Sample|Channels|Bitrate\r\nStatusFilesSelected=Selected\r\nSearch=Search\r\n"
            u"SearchEXIF=Search Metadata\r\nSearchFilterDateCBX=Not older than...|1 Day|2 Days|1 Week|2 "
            u"Weeks|"
            u"1 Month|2 Months|3 Months|6 Months|1 Year|2 Years|Not older than...\r\n"
            u"[Menu]\r\nView_Browser_MediaFilter1=Show All Types\r\nView_Browser_MediaFilter2=Show Images\r\n"
            u"View_Browser_MediaFilter3=Show Videos\r\nView_Browser_MediaFilter4=Show Audio\r\n";
        // Loaded before any test opens the browser, so that the bar's controls are created with
        // these texts.
        app->GetLanguage().LoadFromUnits(texts.data(), texts.size());
        pictures = folder.Path() / "pictures";
        fs::create_directory(pictures);
        // One byte each is enough: the tests look at names, extensions and counts, not at picture
        // data.
        for (const char* name : {"a.jpg", "b.png", "c.jpg"})
            std::ofstream((pictures / name).string(), std::ios::binary) << "x";
    }
    // The hooks are shared by all bars and outlive a test. Those set here capture locals of the
    // test body by reference, and these locals are gone by now. They are cleared before the base
    // class closes the frame, so that no message sent while closing can reach them.
    void TearDown() override
    {
        Bar::MenuHook() = nullptr;
        Bar::SearchEdit::TimerHook() = nullptr;
        BrowserContentViewTest::TearDown();
    }
    using Bar = BrowserContentView::SearchFilterDlg;
    Bar& SearchBar() { return *frame->contentView.SearchBar(); }
    HWND Dialog() { return frame->contentView.SearchFilterWindow(); }
    bool ButtonEnabled(int id) { return IsWindowEnabled(GetDlgItem(Dialog(), id)) != 0; }
    // Collects the identifiers in ascending order, so the result can be compared with a literal
    // list, and a failure shows exactly which buttons differ.
    std::vector<int> EnabledActions()
    {
        std::vector<int> enabled;
        for (int id : {1047, 1048, 1049, 1050, 1051, 1052, 1053, 1054, 1055})
            if (ButtonEnabled(id))
                enabled.push_back(id);
        return enabled;
    }
    fs::path pictures;
};

// The selection decides the buttons: none selected disables all nine, pictures alone enable all
// nine, and a selection with a video or a folder in it leaves four. Each change of folder is
// followed by a new SelectAll, because the check needs a selection in the list just loaded.
TEST_F(SearchFilterBarTest, ActionButtonsFollowTheSelection)
{
    ASSERT_TRUE(Open(pictures));
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(IsWindowVisible(Dialog()));
    EXPECT_EQ(frame->contentView.searchFilterHeight, ScaleByDpi(100));
    SearchBar().Layout();
    EXPECT_TRUE(EnabledActions().empty()) << "nothing selected";
    SelectAll();
    EXPECT_EQ(EnabledActions(), (std::vector<int>{1047, 1048, 1049, 1050, 1051, 1052, 1053, 1054, 1055}));

    // A video among the pictures leaves only the buttons for any file.
    std::ofstream((pictures / "clip.mp4").string(), std::ios::binary) << "x";
    ASSERT_TRUE(frame->LoadFolder(Utf8ToUtf16(pictures.string()).c_str(), 2, nullptr));
    SelectAll();
    EXPECT_EQ(EnabledActions(), (std::vector<int>{1048, 1051, 1053, 1055}));
    // Sub-folders are among the selection too.
    ASSERT_TRUE(frame->LoadFolder(Utf8ToUtf16(folder.Native()).c_str(), 2, nullptr));
    SelectAll();
    EXPECT_EQ(EnabledActions(), (std::vector<int>{1048, 1051, 1053, 1055}));
    // Duplicates and portraits only in the grouped styles.
    EXPECT_FALSE(ButtonEnabled(1041));
    EXPECT_FALSE(ButtonEnabled(1043));
}

// No message loop runs here, so a posted refresh is not carried out. The test takes it from the
// queue to prove that it was posted, then calls LoadFolder with a null path to reload the current
// folder as the refresh would.
TEST_F(SearchFilterBarTest, SwitchesPostARefreshThatLoadsFewerFiles)
{
    AppSettings.BrowserActiveTab = 0;
    ASSERT_TRUE(Open(pictures));
    EXPECT_EQ(FileCount, 3);
    TakeRefreshes(main);
    EXPECT_EQ(ItemText(Dialog(), 1036), u"JPG");
    ClickSwitch(Dialog(), 1037); // PNG
    EXPECT_EQ(TakeRefreshes(main), 1);
    // The switches fill the filter by position: 1036 is the first and 1037 the second, so PNG is
    // extensions[1]. With no switch on, all three files are listed. With PNG on, only b.png is,
    // and the second click turns it off again.
    EXPECT_TRUE(frame->contentView.filter.extensions[1]);
    ASSERT_TRUE(frame->LoadFolder(nullptr, 0, nullptr));
    EXPECT_EQ(FileCount, 1) << "only b.png";
    ClickSwitch(Dialog(), 1037);
    EXPECT_EQ(TakeRefreshes(main), 1);
    ASSERT_TRUE(frame->LoadFolder(nullptr, 0, nullptr));
    EXPECT_EQ(FileCount, 3);
}

// Each click turns on its own switch and turns off the other. Three clicks give three refreshes,
// so switching the other one off posts none of its own. A grouped style is set before opening,
// because the two switches are disabled in the other styles.
TEST_F(SearchFilterBarTest, DuplicatesAndPortraitsExcludeEachOther)
{
    AppSettings.BrowserStyle = kViewStyleModernMiniatures;
    ASSERT_TRUE(Open(pictures));
    ASSERT_TRUE(ButtonEnabled(1041));
    ClickSwitch(Dialog(), 1043);
    EXPECT_TRUE(SearchBar().PortraitsFilter);
    ClickSwitch(Dialog(), 1041);
    EXPECT_TRUE(SearchBar().DuplicatesFilter);
    EXPECT_FALSE(SearchBar().PortraitsFilter) << "duplicates on switches portraits off";
    ClickSwitch(Dialog(), 1043);
    EXPECT_TRUE(SearchBar().PortraitsFilter);
    EXPECT_FALSE(SearchBar().DuplicatesFilter);
    EXPECT_EQ(TakeRefreshes(main), 3);
}

TEST_F(SearchFilterBarTest, PeriodStaysAcrossSwitchClicksAndACancelledMenuPostsNothing)
{
    ASSERT_TRUE(Open(pictures));
    TakeRefreshes(main);
    EXPECT_EQ(ItemText(Dialog(), 1056), u"Not older than...");
    UINT answer = 41096; // "1 Week"
    bool checkedNone = false;
    // The hook takes the place of the popup menu: it receives the menu and returns the chosen
    // command. It captures answer by reference, so the test sets the next choice by changing the
    // variable between clicks. It also notes whether the entry for choice 0 was checked when the
    // menu opened.
    Bar::MenuHook() = [&](HMENU menu)
    {
        checkedNone = (GetMenuState(menu, 41092, MF_BYCOMMAND) & MF_CHECKED) != 0;
        return answer;
    };
    SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(1056, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(Dialog(), 1056)));
    EXPECT_TRUE(checkedNone);
    // Command 41096 maps to choice 3, "1 Week". The choice has to reach the bar, the content
    // view's filter and the button's text alike, with one refresh for it all.
    EXPECT_EQ(SearchBar().DateChoice, 3);
    EXPECT_EQ(frame->contentView.filter.dateChoice, 3);
    EXPECT_EQ(ItemText(Dialog(), 1056), u"1 Week");
    EXPECT_EQ(TakeRefreshes(main), 1);

    ClickSwitch(Dialog(), 1036);
    EXPECT_EQ(SearchBar().DateChoice, 3) << "a switch keeps the period";
    EXPECT_EQ(ItemText(Dialog(), 1056), u"1 Week");
    TakeRefreshes(main);

    answer = 0; // cancelled
    SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(1056, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(Dialog(), 1056)));
    EXPECT_EQ(SearchBar().DateChoice, 3);
    // An answer of 0 means the menu was closed without a choice. The period stays and nothing is
    // posted, so the list is not reloaded for nothing.
    EXPECT_EQ(TakeRefreshes(main), 0);

    answer = 41092; // "Not older than..." is no period
    SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(1056, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(Dialog(), 1056)));
    EXPECT_EQ(SearchBar().DateChoice, 0);
    EXPECT_EQ(ItemText(Dialog(), 1056), u"Not older than...");
}

// The media type, held in BrowserActiveTab, picks the row of extensions the five switches show. In
// the audio folder style the audio row is shown whatever the media type: the tab is still 2 when
// the texts change to MP3 and FLAC.
TEST_F(SearchFilterBarTest, MediaTypeSetsTheSwitchTextsAndTheAudioRowWins)
{
    AppSettings.BrowserActiveTab = 1;
    ASSERT_TRUE(Open(pictures));
    EXPECT_EQ(ItemText(Dialog(), 1036), u"GIF");
    EXPECT_EQ(ItemText(Dialog(), 1040), u"TIF");
    EXPECT_EQ(ItemText(Dialog(), 1057), u"Show Images");
    Bar::MenuHook() = [](HMENU) { return 41088u; };
    SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(1057, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(Dialog(), 1057)));
    EXPECT_EQ(AppSettings.BrowserActiveTab, 2);
    EXPECT_EQ(ItemText(Dialog(), 1036), u"AVI");
    EXPECT_EQ(TakeRefreshes(main), 1);
    // The style is changed on the frame alone, without loading a folder, so the texts have to be
    // brought up to date by a direct call.
    frame->ViewStyle = kViewStyleAudioFolder;
    SearchBar().UpdateFilterTexts();
    EXPECT_EQ(ItemText(Dialog(), 1036), u"MP3");
    EXPECT_EQ(ItemText(Dialog(), 1040), u"FLAC");
    EXPECT_EQ(ItemText(Dialog(), 1057), u"Show Audio");
}

TEST_F(SearchFilterBarTest, SearchBoxRefreshesAfterItsDelays)
{
    ASSERT_TRUE(Open(pictures));
    std::vector<UINT> timers;
    // Records the delays asked for, so that the test need not wait: it sends WM_TIMER itself when
    // the refresh is due. In this test 1500 ms follows a typed letter, 15 ms follows Return or the
    // clear button, and 0 stands for a stopped timer.
    Bar::SearchEdit::TimerHook() = [&](HWND, UINT ms) { timers.push_back(ms); };
    HWND box = GetDlgItem(Dialog(), 1038);
    EXPECT_EQ(ItemText(Dialog(), 1038), u"Search");
    // The placeholder in any letter case counts as the placeholder.
    SetWindowTextW(box, u"SEARCH");
    SendMessageW(box, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(ItemText(Dialog(), 1038), u"");
    SetWindowTextW(box, u"b");
    SendMessageW(box, WM_KEYUP, 'B', 0);
    EXPECT_EQ(timers.back(), 1500u);
    SendMessageW(box, WM_KEYUP, VK_RETURN, 0);
    EXPECT_EQ(timers.back(), 15u);
    // Empties the queue first, so that the refresh counted next can only come from the timer
    // message.
    TakeRefreshes(main);
    SendMessageW(box, WM_TIMER, 1, 0);
    EXPECT_EQ(TakeRefreshes(main), 1);
    EXPECT_EQ(Text(frame->contentView.filter.searchText), u"b");
    // The reload applies the search text: of a.jpg, b.png and c.jpg, only b.png contains "b".
    ASSERT_TRUE(frame->LoadFolder(nullptr, 0, nullptr));
    EXPECT_EQ(FileCount, 1);
    // The clear button puts the placeholder back and refreshes soon.
    HWND clear = SearchBar().nameSearch.ClearButton().GetHwnd();
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(IsWindowVisible(clear));
    // BN_CLICKED is 0, so wParam is 0 as well. The box can tell which control was clicked only by
    // the handle in lParam.
    SendMessageW(box, WM_COMMAND, BN_CLICKED << 16, reinterpret_cast<LPARAM>(clear));
    EXPECT_EQ(ItemText(Dialog(), 1038), u"Search");
    EXPECT_EQ(timers.back(), 15u);
    // Leaving an empty box puts the placeholder back and stops the refresh.
    SetWindowTextW(box, u"");
    SendMessageW(box, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(ItemText(Dialog(), 1038), u"Search");
    EXPECT_EQ(timers.back(), 0u);
}

namespace
{
// Uses noon, so that a conversion between UTC and local time of less than twelve hours leaves the
// day unchanged. At midnight a small shift could move a file to another day, month or year of the
// calendar.
FILETIME DateOf(int year, int month, int day)
{
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = 12;
    FILETIME file{};
    SystemTimeToFileTime(&time, &file);
    return file;
}

// Sets both dates to the same value, so the result does not depend on which of the two the code
// under test reads.
FileEntry EntryOn(const char16_t* path, const FILETIME& date)
{
    FileEntry entry;
    u16ncpy(entry.Path, MAX_PATH, path);
    entry.Date = date;
    entry.LastWriteTime = date;
    return entry;
}

std::u16string NodeLabel(NTreeView& tree, HTREEITEM node)
{
    WCHAR text[260] = {};
    tree.GetItemText(node, text, 260);
    return text;
}

// Lists one level only, in the tree's own order, so the tests can check the sorting as well. A
// null parent stands for the top level.
std::vector<std::u16string> Labels(NTreeView& tree, HTREEITEM parent)
{
    std::vector<std::u16string> labels;
    for (HTREEITEM node = parent ? tree.GetChild(parent) : tree.GetRoot(); node;
         node = tree.GetNextSibling(node))
        labels.push_back(NodeLabel(tree, node));
    return labels;
}

// A click on the node's text, as the mouse selects it.
void ClickNode(NTreeView& tree, HTREEITEM node)
{
    // Passing true asks for the rectangle of the text alone, so the click lands on the label and
    // not on the expand button. The node must be visible for this: its parents have to be expanded
    // and the tree needs a size.
    RECT text{};
    tree.GetItemRect(node, &text, true);
    const LPARAM at = MAKELPARAM((text.left + text.right) / 2, (text.top + text.bottom) / 2);
    SendMessageW(tree.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(tree.GetHwnd(), WM_LBUTTONUP, 0, at);
}

// Returns a sorted copy, so the tests compare which files are left and not the order the filter
// leaves them in.
std::vector<std::u16string> ListedPaths()
{
    std::vector<std::u16string> paths;
    for (int i = 0; i < FileCount; ++i)
        paths.push_back(FileList[i].Path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Replaces the program's global list, which owns an array made with new[]; the fixture's
// FreeFileLists releases the last one. Filtering cuts the list down in place, so the tests call
// this again before each new filter.
void SetFileList(const std::vector<FileEntry>& entries)
{
    delete[] FileList;
    FileList = new FileEntry[entries.size()];
    std::copy(entries.begin(), entries.end(), FileList);
    FileCount = static_cast<int>(entries.size());
}
} // namespace

// Fixes the borders of the decades: 2030 already belongs to "> 2030" and 1989 still to "< 1990",
// while the years between are grouped by tens. Month names depend on the language, so the month is
// only checked for being filled and the day for its two digits.
TEST(CalendarTextRules, DecadesAndDateTexts)
{
    EXPECT_EQ(std::u16string(DecadeText(2031)), u"> 2030");
    EXPECT_EQ(std::u16string(DecadeText(2030)), u"> 2030");
    EXPECT_EQ(std::u16string(DecadeText(2029)), u"2020 - 2029");
    EXPECT_EQ(std::u16string(DecadeText(2010)), u"2010 - 2019");
    EXPECT_EQ(std::u16string(DecadeText(1990)), u"1990 - 1999");
    EXPECT_EQ(std::u16string(DecadeText(1989)), u"< 1990");
    EXPECT_EQ(std::u16string(DecadeText(0)), u"< 1990");
    const CalendarTexts none = CalendarTextsOf(FILETIME{});
    EXPECT_EQ(Text(none.decade), u"< 1990") << "file time 0 is the year 1601";
    EXPECT_EQ(Text(none.year), u"1601");
    const CalendarTexts day = CalendarTextsOf(DateOf(2021, 3, 5));
    EXPECT_EQ(Text(day.year), u"2021");
    EXPECT_EQ(Text(day.decade), u"2020 - 2029");
    EXPECT_FALSE(day.month.IsEmpty());
    EXPECT_NE(Text(day.day).find(u"05"), std::u16string::npos) << Utf16ToUtf8(Text(day.day));
}

// Builds the tree from four files: two from 2021, one from 2019 and one without a date, which
// falls into 1601 and so into "< 1990". Decades carry no count, while years and months do.
TEST_F(BrowserContentViewTest, CalendarTreeGroupsNewestFirstWithCounts)
{
    ASSERT_TRUE(Open(folder.Path()));
    BrowserCalendarTreeView& tree = frame->folderView.calendarTree;
    ASSERT_NE(tree.GetHwnd(), nullptr);
    std::vector<FileEntry> entries = {
        EntryOn(u"/p/old.jpg", DateOf(2019, 6, 1)), EntryOn(u"/p/new.jpg", DateOf(2021, 3, 5)),
        EntryOn(u"/p/new2.jpg", DateOf(2021, 3, 5)), EntryOn(u"/p/none.jpg", FILETIME{})};
    tree.Build(entries.data(), static_cast<int>(entries.size()));
    EXPECT_EQ(Labels(tree, nullptr),
              (std::vector<std::u16string>{u"2020 - 2029", u"2010 - 2019", u"< 1990"}));
    HTREEITEM twenties = tree.GetRoot();
    EXPECT_EQ(Labels(tree, twenties), (std::vector<std::u16string>{u"2021 (2)"}));
    HTREEITEM year = tree.GetChild(twenties);
    const std::vector<std::u16string> months = Labels(tree, year);
    ASSERT_EQ(months.size(), 1u);
    // Only the last four characters are compared, as the month's name may differ with the
    // language.
    EXPECT_EQ(months[0].substr(months[0].size() - 4), u" (2)");
    EXPECT_EQ(Labels(tree, tree.GetNextSibling(twenties)), (std::vector<std::u16string>{u"2019 (1)"}));
    // Decades are expanded; a past year is not.
    EXPECT_TRUE(tree.GetItemState(twenties, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_FALSE(tree.GetItemState(year, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_EQ(tree.GetNodeCount(year), 2);

    // An empty list leaves an empty tree.
    tree.Build(nullptr, 0);
    EXPECT_EQ(tree.GetRoot(), nullptr);
}

// Takes the date from the clock so that the file falls into the current year and month, the only
// ones the tree opens by itself below the decades.
TEST_F(BrowserContentViewTest, CalendarTreeExpandsTheCurrentYearAndMonth)
{
    ASSERT_TRUE(Open(folder.Path()));
    BrowserCalendarTreeView& tree = frame->folderView.calendarTree;
    SYSTEMTIME now{};
    GetSystemTime(&now);
    std::vector<FileEntry> entries = {EntryOn(u"/p/today.jpg", DateOf(now.wYear, now.wMonth, now.wDay))};
    tree.Build(entries.data(), 1);
    HTREEITEM year = tree.GetChild(tree.GetRoot());
    ASSERT_NE(year, nullptr);
    EXPECT_TRUE(tree.GetItemState(year, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_TRUE(tree.GetItemState(tree.GetChild(year), TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST_F(BrowserContentViewTest, CalendarChoicesNarrowTheFileList)
{
    ASSERT_TRUE(Open(folder.Path()));
    BrowserCalendarTreeView& tree = frame->folderView.calendarTree;
    // The tree needs to be shown and to have a size, so that ClickNode gets a usable rectangle and
    // its click hits the node.
    ShowWindow(tree.GetHwnd(), SW_SHOW);
    SetWindowPos(tree.GetHwnd(), nullptr, 0, 0, 300, 400, SWP_NOZORDER);
    const std::vector<FileEntry> entries = {
        EntryOn(u"/p/a2019.jpg", DateOf(2019, 6, 1)), EntryOn(u"/p/b2019.jpg", DateOf(2019, 7, 1)),
        EntryOn(u"/p/c2021.jpg", DateOf(2021, 3, 5)), EntryOn(u"/p/d2021.jpg", DateOf(2021, 4, 5))};
    // A separate copy for Build, so that the original entries stay as they are for the later
    // SetFileList calls.
    std::vector<FileEntry> built = entries;
    tree.Build(built.data(), static_cast<int>(built.size()));
    // Starts above zero to show that the filter clears the folder count along with the files.
    SubfolderCount = 2;
    SetFileList(entries);
    tree.FilterFileList();
    EXPECT_EQ(FileCount, 0) << "nothing chosen lists nothing";
    EXPECT_EQ(SubfolderCount, 0);

    // The first decade is 2020 - 2029 and the next 2010 - 2019. Within 2019, July comes before
    // June because the newest is first, so the first child of y2019 is the month of b2019.jpg.
    HTREEITEM y2021 = tree.GetChild(tree.GetRoot());
    HTREEITEM y2019 = tree.GetChild(tree.GetNextSibling(tree.GetRoot()));
    ASSERT_NE(y2019, nullptr);
    tree.Expand(y2019, TVE_EXPAND);
    HTREEITEM july = tree.GetChild(y2019);
    tree.Expand(july, TVE_EXPAND);
    HTREEITEM day = tree.GetChild(july);
    ASSERT_NE(day, nullptr);
    TakeRefreshes(main);
    ClickNode(tree, day);
    ASSERT_EQ(tree.GetSelection(), day);
    EXPECT_EQ(TakeRefreshes(main), 1) << "a new selection refreshes";
    // A selection the program makes is refused.
    tree.SelectItem(y2021);
    EXPECT_EQ(tree.GetSelection(), day);
    tree.CheckClick(y2021);
    EXPECT_TRUE(tree.IsNodeChecked(y2021));
    EXPECT_EQ(TakeRefreshes(main), 1);
    tree.CheckClick(day);
    EXPECT_FALSE(tree.IsNodeChecked(day)) << "a check click on the selected node does nothing";

    SetFileList(entries);
    tree.FilterFileList();
    // The result joins the selected node with the checked ones: the selected day gives b2019.jpg
    // and the checked year 2021 gives both of its files. a2019.jpg, from June, belongs to neither.
    EXPECT_EQ(ListedPaths(),
              (std::vector<std::u16string>{u"/p/b2019.jpg", u"/p/c2021.jpg", u"/p/d2021.jpg"}));
    // A month under the checked year adds nothing.
    tree.Expand(y2021, TVE_EXPAND);
    // The month's files are already listed through its year. The count of three shows that a file
    // reached by two nodes is listed once.
    tree.SetNodeChecked(tree.GetChild(y2021), 1);
    SetFileList(entries);
    tree.FilterFileList();
    EXPECT_EQ(FileCount, 3);
}

namespace
{
std::vector<std::u16string> AlbumNames(BrowserAlbumTreeView& tree)
{
    std::vector<std::u16string> names;
    for (HTREEITEM node : tree.AlbumNodes())
        names.push_back(Text(tree.NodeText(node)));
    return names;
}

std::vector<std::u16string> AlbumFiles(BrowserAlbumTreeView& tree, HTREEITEM album)
{
    std::vector<std::u16string> files;
    for (const NString& file : tree.AlbumOf(album).Files)
        files.push_back(Text(file));
    return files;
}

// Asks the tree for the image index alone. The value can be compared with those AlbumFileImage
// gives.
int NodeImage(NTreeView& tree, HTREEITEM node)
{
    TVITEMW item{};
    item.mask = TVIF_IMAGE | TVIF_HANDLE;
    item.hItem = node;
    tree.GetItem(&item);
    return item.iImage;
}
} // namespace

// The second argument marks a file as missing and wins over the extension: a.jpg gives 1 when
// missing and 4 otherwise. Videos and audio files have images of their own, while a slideshow list
// and an unknown extension share one.
TEST(AlbumRules, FileImagesByKind)
{
    EXPECT_EQ(AlbumFileImage(u"/nowhere/a.jpg", true), 1);
    EXPECT_EQ(AlbumFileImage(u"/nowhere/a.jpg", false), 4);
    EXPECT_EQ(AlbumFileImage(u"/nowhere/a.mp4", false), 5);
    EXPECT_EQ(AlbumFileImage(u"/nowhere/a.mp3", false), 6);
    EXPECT_EQ(AlbumFileImage(u"/nowhere/a.qsllist", false), 2);
    EXPECT_EQ(AlbumFileImage(u"/nowhere/a.xyz", false), 2);
}

// Runs a chain of drops on one tree, where each step starts from the album contents the previous
// one left. New albums go to the front, so AlbumNodes()[0] is the album made last.
TEST_F(BrowserContentViewTest, AlbumsAreMadeFilledAndRearrangedByDrops)
{
    ASSERT_TRUE(Open(folder.Path()));
    BrowserAlbumTreeView& tree = frame->folderView.albumTree;
    ASSERT_NE(tree.DropToAddNode, nullptr);
    EXPECT_TRUE(AlbumNames(tree).empty());
    const std::vector<NString> three = {NString(u"/p/a.jpg"), NString(u"/p/b.jpg"), NString(u"/p/c.jpg")};
    // Three files dropped on empty space (the add node) make a new album first.
    tree.DropFromList(tree.DropToAddNode, three);
    ASSERT_EQ(AlbumNames(tree), (std::vector<std::u16string>{u"Click to rename"}));
    HTREEITEM album = tree.AlbumNodes()[0];
    EXPECT_EQ(AlbumFiles(tree, album), (std::vector<std::u16string>{u"/p/a.jpg", u"/p/b.jpg", u"/p/c.jpg"}));
    // The same drop onto the album adds nothing; a folder is never added.
    tree.DropFromList(album, three);
    tree.DropFromList(album, {NString(Utf8ToUtf16(folder.Native("one")).c_str())});
    EXPECT_EQ(AlbumFiles(tree, album).size(), 3u);

    // An album onto another copies what the target lacks.
    ASSERT_TRUE(
        tree.AddFilesToAlbum(Album{NString(u"Second"), {NString(u"/p/z.jpg"), NString(u"/p/a.jpg")}}, false));
    HTREEITEM second = tree.AlbumNodes()[0];
    // The target keeps its own files in order and the missing ones follow: z and a stay, then b
    // and c are added. The a both albums hold is not doubled.
    tree.DropFromTree(album, second);
    EXPECT_EQ(AlbumFiles(tree, second),
              (std::vector<std::u16string>{u"/p/z.jpg", u"/p/a.jpg", u"/p/b.jpg", u"/p/c.jpg"}));
    EXPECT_EQ(AlbumFiles(tree, album).size(), 3u) << "the dragged album keeps its files";

    // Two marked files dropped on a file of their album move behind it.
    HTREEITEM a = tree.GetChild(album);
    HTREEITEM b = tree.GetNextSibling(a);
    HTREEITEM c = tree.GetNextSibling(b);
    // DraggedPaths holds the marked files of a drag, set by hand here. All of them move, not just
    // the node dragged: a and b dropped on c turn a, b, c into c, a, b. The drop empties the list,
    // so that it cannot affect the next drag.
    tree.DraggedPaths = {NString(u"/p/a.jpg"), NString(u"/p/b.jpg")};
    tree.DropFromTree(a, c);
    EXPECT_EQ(AlbumFiles(tree, album), (std::vector<std::u16string>{u"/p/c.jpg", u"/p/a.jpg", u"/p/b.jpg"}));
    EXPECT_TRUE(tree.DraggedPaths.empty());

    // The delete node: a file's marked paths leave their album; an album goes whole.
    tree.DraggedPaths = {NString(u"/p/a.jpg")};
    // The album now reads c, a, b, so the second child is a.jpg. The node is looked up again
    // because the drop before has rearranged the album.
    tree.DropFromTree(tree.GetNextSibling(tree.GetChild(album)), tree.DropToDeleteNode);
    EXPECT_EQ(AlbumFiles(tree, album), (std::vector<std::u16string>{u"/p/c.jpg", u"/p/b.jpg"}));
    tree.DropFromTree(second, tree.DropToDeleteNode);
    EXPECT_EQ(AlbumNames(tree), (std::vector<std::u16string>{u"Click to rename"}));
}

// Closing the frame stores the albums and opening it again reads them back. The album added last
// comes first, both in the settings and in the tree. Missing files are kept on reload and only get
// a different image.
TEST_F(BrowserContentViewTest, AlbumsReloadFromTheSettingsAndMissingFilesShowSo)
{
    const std::string kept = folder.Native("big.jpg");
    {
        ASSERT_TRUE(Open(folder.Path()));
        BrowserAlbumTreeView& tree = frame->folderView.albumTree;
        ASSERT_TRUE(tree.AddFilesToAlbum(
            Album{NString(u"Trip"), {NString(Utf8ToUtf16(kept).c_str()), NString(u"/gone/x.jpg")}}, false));
        ASSERT_TRUE(tree.AddFilesToAlbum(Album{NString(u"Empty?"), {NString(u"/gone/y.png")}}, false));
        frame->Close();
    }
    const std::vector<Album> stored = ReadStoredAlbums();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(Text(stored[0].Name), u"Empty?");
    EXPECT_EQ(Text(stored[1].Files[0]), Utf8ToUtf16(kept));
    ASSERT_TRUE(Open(folder.Path()));
    BrowserAlbumTreeView& tree = frame->folderView.albumTree;
    ASSERT_EQ(AlbumNames(tree), (std::vector<std::u16string>{u"Empty?", u"Trip"}));
    HTREEITEM trip = tree.AlbumNodes()[1];
    EXPECT_EQ(NodeImage(tree, tree.GetChild(trip)), 4);
    EXPECT_EQ(NodeImage(tree, tree.GetNextSibling(tree.GetChild(trip))), 1) << "a missing file";
}

// The settings claim the largest int as the number of albums and of files, but hold no items.
// Reading has to stop where the entries end and not trust the counts. The limit of 100000 is only
// a generous bound; a loop up to 2147483647 would show as a test that does not finish.
TEST_F(BrowserContentViewTest, StoredCountsWithoutItemsReadWithoutHanging)
{
    NRegistry registry(HKEY_CURRENT_USER);
    registry.WriteInt(kSettingsKeyPath, u"BrowserAlbumsCount", 2147483647);
    registry.WriteInt(kSettingsKeyPath, u"BrowserAlbums1ItemCount", 2147483647);
    const std::vector<Album> albums = ReadStoredAlbums();
    EXPECT_LT(albums.size(), 100000u);
    for (const Album& album : albums)
        EXPECT_LT(album.Files.size(), 100000u);
}

TEST_F(BrowserContentViewTest, ImportedListsBecomeAlbumsOnceAndTheBrowserListsThem)
{
    ASSERT_TRUE(Open(folder.Path()));
    BrowserAlbumTreeView& tree = frame->folderView.albumTree;
    const std::u16string big = Utf8ToUtf16(folder.Native("big.jpg"));
    const std::u16string list = Utf8ToUtf16(folder.Native("show.qsllist"));
    // The list names one real file and one that does not exist. The import keeps only the real one
    // and names the album after the list's path, by which a second import finds it again.
    ASSERT_TRUE(WriteSlideShowList(list, {big, u"/gone/x.jpg"}, u"c"));
    ASSERT_TRUE(tree.ImportListFile(list.c_str()));
    ASSERT_EQ(AlbumNames(tree), (std::vector<std::u16string>{list}));
    EXPECT_EQ(AlbumFiles(tree, tree.AlbumNodes()[0]), (std::vector<std::u16string>{big}));
    // A second import selects the album it made.
    ASSERT_TRUE(tree.ImportListFile(list.c_str()));
    EXPECT_EQ(AlbumNames(tree).size(), 1u);
    EXPECT_EQ(tree.GetSelection(), tree.AlbumNodes()[0]);
    EXPECT_EQ(Text(tree.CurrentAlbum.Name), list);
    // The albums tab lists the selected album's files.
    AppSettings.BrowserFavouritesActiveTab = 3;
    // With the albums tab chosen, a load with a null path takes its files from the current album,
    // which the import has just selected. The size checked below is that of the real file, 1 << 20
    // bytes.
    ASSERT_TRUE(frame->LoadFolder(nullptr, 0, nullptr));
    ASSERT_EQ(FileCount, 1);
    EXPECT_EQ(std::u16string(FileList[0].Path), big);
    EXPECT_EQ(FileList[0].Size, 1u << 20);
    AppSettings.BrowserFavouritesActiveTab = 0;
    // Export writes the album as a slideshow list.
    const std::u16string out = Utf8ToUtf16(folder.Native("out.qsllist"));
    ASSERT_TRUE(tree.ExportListFile(out.c_str(), tree.AlbumOf(tree.AlbumNodes()[0])));
    EXPECT_EQ(SlideShowListPaths(out), (std::vector<std::u16string>{big}));
}

// Each part that reads "--" is replaced by the default for its position, and a text without the
// place parts gives all the defaults. The ResolveFirst text is 32 units long, above the threshold
// of 20, so its length is not what sends it to the defaults.
TEST(PlaceRules, LocationTextsGiveTheirPartsOrTheDefaults)
{
    const std::array<NString, 5> defaults = {NString(u"UC"), NString(u"US"), NString(u"UCi"), NString(u"USt"),
                                             NString(u"UN")};
    const auto texts = [](const std::array<NString, 5>& place)
    {
        std::vector<std::u16string> out;
        for (const NString& part : place)
            out.push_back(Text(part));
        return out;
    };
    EXPECT_EQ(texts(PlaceOf(u"48.137154|11.576124|Germany|Bavaria|Munich|Marienplatz|1", 20, defaults)),
              (std::vector<std::u16string>{u"Germany", u"Bavaria", u"Munich", u"Marienplatz", u"1"}));
    EXPECT_EQ(texts(PlaceOf(u"48.137154|11.576124|Germany|--|Munich|--|--", 20, defaults)),
              (std::vector<std::u16string>{u"Germany", u"US", u"Munich", u"USt", u"UN"}));
    EXPECT_EQ(texts(PlaceOf(u"48.137154|11.576124|ResolveFirst", 20, defaults)), texts(defaults));
    // The thresholds: more than 20 units for the tree, more than 30 for the filter.
    const WCHAR* shortText = u"1|2|Aa|Bb|Cc|Dd|Eeeeeeeeeeeeeee"; // 31 units
    EXPECT_EQ(Text(PlaceOf(shortText, 20, defaults)[0]), u"Aa");
    EXPECT_EQ(Text(PlaceOf(shortText, 30, defaults)[0]), u"Aa");
    EXPECT_EQ(Text(PlaceOf(u"1|2|Aa|Bb|Cc|Dd|Eeeeeeeeeeeeee", 30, defaults)[0]), u"UC") << "30 units";
    EXPECT_EQ(Text(PlaceOf(u"1|2|A|B|C|D|Eeeeeeee", 20, defaults)[0]), u"UC") << "20 units";
}

// Groups files by the locations stored in a cache and filters by checked nodes. The names contain
// parentheses on purpose: labels end in a count such as " (2)", and a filter that cut the label at
// the first parenthesis would lose part of the name.
TEST_F(BrowserContentViewTest, PlacesGroupTheFilesAndNarrowTheList)
{
    CBrowserCache cache;
    cache.SetBaseFolder(Utf8ToUtf16(folder.Native("base")).c_str());
    ASSERT_TRUE(cache.Open());
    // Set before the frame opens, so that the browser finds the records. The cache is local to
    // this test and ends before TearDown, which is why the frame is closed and the pointer cleared
    // at the end of the body.
    host.cache = &cache;
    ASSERT_TRUE(Open(folder.Path()));
    const FILETIME time = DateOf(2020, 1, 1);
    NImage picture(2, 2, 24, RGB(1, 2, 3));
    const auto add = [&](const char16_t* path, const char16_t* location)
    {
        ASSERT_TRUE(cache.AddRecord(path, time, 10, picture, 2, 2, 24, kCachePayloadRaw, u"", 0, u"",
                                    location, time, 0, 0, 0, 0, 0, 0, 0, -1));
    };
    add(u"/p/one.jpg", u"1.000000|2.000000|France|Provence (Sud)|Aix (en Provence)|Cours Mirabeau|3");
    add(u"/p/two.jpg", u"1.000000|2.000000|France|Provence (Sud)|Aix (en Provence)|Cours Mirabeau|5");
    add(u"/p/three.jpg", u"1.000000|2.000000|ResolveFirst");
    std::vector<FileEntry> entries;
    for (const char16_t* path : {u"/p/one.jpg", u"/p/two.jpg", u"/p/three.jpg"})
    {
        FileEntry entry = EntryOn(path, time);
        // Path, time and size are given the same values as in the cache record, so that entry and
        // record describe the same file.
        entry.Size = 10;
        entries.push_back(entry);
    }
    BrowserGeolocationTreeView& tree = frame->folderView.placesTree;
    tree.Build(entries.data(), static_cast<int>(entries.size()));
    EXPECT_EQ(Labels(tree, nullptr), (std::vector<std::u16string>{u"France", u""}))
        << "no language: empty defaults";
    HTREEITEM france = tree.GetRoot();
    HTREEITEM state = tree.GetChild(france);
    EXPECT_EQ(NodeLabel(tree, state), u"Provence (Sud) (2)");
    HTREEITEM city = tree.GetChild(state);
    EXPECT_EQ(NodeLabel(tree, city), u"Aix (en Provence) (2)");
    HTREEITEM street = tree.GetChild(city);
    EXPECT_EQ(Labels(tree, street), (std::vector<std::u16string>{u"3 (1)", u"5 (1)"}));

    // A checked country with a selected city below it lists its files once.
    tree.SetNodeChecked(france, 1);
    SetFileList(entries);
    tree.FilterFileList();
    EXPECT_EQ(ListedPaths(), (std::vector<std::u16string>{u"/p/one.jpg", u"/p/two.jpg"}));
    tree.SetNodeChecked(france, 0);
    tree.SetNodeChecked(city, 1);
    SetFileList(entries);
    tree.FilterFileList();
    EXPECT_EQ(ListedPaths(), (std::vector<std::u16string>{u"/p/one.jpg", u"/p/two.jpg"}))
        << "a city with parentheses";
    tree.SetNodeChecked(city, 0);
    // The second number below the street is 5, which belongs to two.jpg alone. Both files share
    // the other levels, so only this node separates them.
    tree.SetNodeChecked(tree.GetNextSibling(tree.GetChild(street)), 1);
    SetFileList(entries);
    tree.FilterFileList();
    EXPECT_EQ(ListedPaths(), (std::vector<std::u16string>{u"/p/two.jpg"}));
    // Closed here and not left to TearDown, because the browser must be done with the cache before
    // this function's local cache is destroyed.
    frame->Close();
    host.cache = nullptr;
}

// Checks the real controls against the rules that the grid test checks as plain numbers. The first
// column and the rows stay in place at every width; only the widths and the third column change.
TEST_F(SearchFilterBarTest, TheActionGridFollowsTheBarsWidth)
{
    ASSERT_TRUE(Open(pictures));
    HWND dialog = Dialog();
    const auto placed = [&](int id)
    {
        RECT r{};
        GetWindowRect(GetDlgItem(dialog, id), &r);
        // GetWindowRect gives screen coordinates. Treating the rectangle as two points turns both
        // corners into the dialog's coordinates, in which the layout is done.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    RECT client{};
    for (int width : {500, 600, 700, 800})
    {
        SetWindowPos(dialog, nullptr, 0, 0, width, ScaleByDpi(100),
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        GetClientRect(dialog, &client);
        SearchBar().Layout();
        const RECT first = placed(1049), pdf = placed(1052), show = placed(1051);
        EXPECT_EQ(first.left, ScaleByDpi(390)) << width;
        EXPECT_EQ(first.top, ScaleByDpi(7)) << width;
        EXPECT_EQ(show.top, ScaleByDpi(66)) << width;
        // The inner width decides the layout, so it is read back and not taken from the width
        // asked for. Between 570 and 740 neither branch applies, and only the fixed positions
        // above are checked.
        const int W = client.right;
        if (W < ScaleByDpi(570))
        {
            EXPECT_EQ(first.right - first.left, 28) << width;
            EXPECT_EQ(pdf.left, ScaleByDpi(390) + 72) << width;
        }
        else if (W >= ScaleByDpi(740))
        {
            EXPECT_GT(pdf.right - pdf.left, 28) << width;
            EXPECT_EQ(pdf.left, ScaleByDpi(390 + 230)) << width;
        }
    }
}

// The tree decides by the drag's source and by what lies under the mouse: an album or empty space
// accepts a copy, while a file node and the delete node refuse it. Empty space counts as the add
// node, which is highlighted in its place.
TEST_F(BrowserContentViewTest, ADragFromTheListIsTakenByAlbumsAndEmptySpaceOnly)
{
    ASSERT_TRUE(Open(folder.Path()));
    BrowserAlbumTreeView& tree = frame->folderView.albumTree;
    ShowWindow(tree.GetHwnd(), SW_SHOW);
    SetWindowPos(tree.GetHwnd(), nullptr, 0, 0, 300, 400, SWP_NOZORDER);
    ASSERT_TRUE(tree.AddFilesToAlbum(Album{NString(u"One"), {NString(u"/p/a.jpg")}}, false));
    HTREEITEM album = tree.AlbumNodes()[0];
    // Turns a node into a point on the screen, as OnDragOver and OnDrop expect. The point lies
    // just inside the left edge of the text and halfway down the row.
    const auto screenOf = [&](HTREEITEM node)
    {
        RECT r{};
        tree.GetItemRect(node, &r, true);
        POINT p{r.left + 2, (r.top + r.bottom) / 2};
        ClientToScreen(tree.GetHwnd(), &p);
        return p;
    };
    // The drag state is a program-wide record, so it is reset before use and again at the end. The
    // source window marks the drag as the browser list's own, and without it the same album
    // refuses the drag.
    DragState = DragStateRecord{};
    DragState.SourceWindow = frame->ListWindow();
    DragState.Active = 1;
    EXPECT_EQ(tree.OnDragOver(screenOf(album), DROPEFFECT_COPY), static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(tree.GetDropHiLightItem(), album);
    EXPECT_EQ(tree.OnDragOver(screenOf(tree.GetChild(album)), DROPEFFECT_COPY),
              static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(tree.OnDragOver(screenOf(tree.DropToDeleteNode), DROPEFFECT_COPY),
              static_cast<DWORD>(DROPEFFECT_NONE));
    RECT client{};
    GetClientRect(tree.GetHwnd(), &client);
    // Five pixels above the bottom edge of a tree 400 pixels high. With one album and a few nodes,
    // no row reaches down that far.
    POINT empty{10, client.bottom - 5};
    ClientToScreen(tree.GetHwnd(), &empty);
    EXPECT_EQ(tree.OnDragOver(empty, DROPEFFECT_COPY), static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(tree.GetDropHiLightItem(), tree.DropToAddNode);
    // The drop on empty space makes a new album of the files.
    tree.OnDrop(empty, DROPEFFECT_COPY, {u"/p/x.jpg", u"/p/y.jpg"});
    EXPECT_EQ(AlbumNames(tree), (std::vector<std::u16string>{u"Click to rename", u"One"}));
    EXPECT_FALSE(DragState.Active);
    // Another program's drag is refused.
    DragState = DragStateRecord{};
    DragState.Active = 1;
    EXPECT_EQ(tree.OnDragOver(screenOf(album), DROPEFFECT_COPY), static_cast<DWORD>(DROPEFFECT_NONE));
    DragState = DragStateRecord{};
}
