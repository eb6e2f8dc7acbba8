// The content view's bars on the headless display: the tool bar's buttons and their states, the
// status line's summary, the size slider's steps and the back and forward history.
#include "browser/BrowserFrame.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/DisplayHelpers.h"
#include "browser/FolderHistory.h"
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

std::u16string Text(const NString& text)
{
    return static_cast<const WCHAR*>(text) ? static_cast<const WCHAR*>(text) : u"";
}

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
    CBrowserCache* ThumbnailCache() override { return nullptr; }
};

BrowserFrame* g_content = nullptr;

class ContentFolderListHost : public ViewerFolderListHost
{
public:
    bool IsBrowserOpen() override { return g_content && g_content->IsOpen(); }
    bool FindCachedDateAndRating(const WCHAR*, const FILETIME&, ULONGLONG, FILETIME&, BYTE&) override
    {
        return false;
    }
    void StopListReaders() override
    {
        if (g_content)
        {
            g_content->StopThumbnailThread();
            g_content->StopLoaderThread();
        }
    }
};

class BrowserContentViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = std::make_unique<NWinApp>(nullptr, 0, NString(u"Software\\Orvanta\\ContentViewTest"));
        const std::u16string texts =
            u"\xFEFF[Dlg_Browser]\r\nListHeaders=Name|Size|Date\r\nStatusFilesTotal=Files\r\n"
            u"AudioFolderHeaders=Play Count|Title|Author|Album|Note|Year|Genre|Codec|Duration|Samples per Second|"
            u"Bits per Sample|Channels|Bitrate\r\n"
            u"StatusFilesSelected=Selected\r\n[Tooltips]\r\nBrowserToolbar=Back|Forward|Parent|Side|All|Refresh|"
            u"Search|-|New Folder|Sort|Style|Groups|Rating\r\n";
        app->GetLanguage().LoadFromUnits(texts.data(), texts.size());
        InitCommonControls();
        ConstructSettingsRecord();
        LoadSettings(false);
        AppSettings.BrowserWindowX = 0;
        AppSettings.BrowserWindowY = 0;
        AppSettings.BrowserWindowW = 1200;
        AppSettings.BrowserWindowH = 800;
        AppSettings.BrowserContentViewX = 600;
        AppSettings.BrowserStyle = 1;
        FolderHistory.clear();
        SetBrowserHost(&host);
        SetViewerFolderListHost(&folderListHost);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = u"ContentViewTestMain";
        RegisterClassExW(&wc);
        main = CreateWindowExW(0, u"ContentViewTestMain", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 800,
                               nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(main, nullptr);
        MainHwnd = main;
        ImageAreaMargins = RECT{0, 30, 0, 0};
        previousDirectory = fs::current_path();
        fs::create_directory(folder.Path() / "one");
        fs::create_directory(folder.Path() / "two");
        std::ofstream(folder.Native("big.jpg"), std::ios::binary) << std::string(1 << 20, 'x');
        frame = std::make_unique<BrowserFrame>();
        g_content = frame.get();
    }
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
        fs::remove_all(homeFolder);
        app.reset();
    }

    bool Open(const fs::path& path) { return frame->OpenFolder(Utf8ToUtf16(path.string()).c_str(), 2, main); }
    bool Enabled(int command)
    {
        return SendMessageW(frame->contentView.ToolBarWindow(), TB_ISBUTTONENABLED, static_cast<WPARAM>(command),
                            0) != 0;
    }
    void SelectAll()
    {
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        SendMessageW(frame->ListWindow(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(&item));
        frame->contentView.list.UpdateToolStates();
    }

    TestFolder folder;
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

TEST(ThumbSizeSliderRules, StepsAndTrackStayWithinTheLimits)
{
    struct Case
    {
        int width;
        bool plus;
        int expected;
    };
    for (const Case& c : {Case{100, true, 102}, Case{80, false, 80}, Case{450, true, 450}, Case{300, false, 294},
                          Case{149, true, 151}, Case{81, false, 80}})
        EXPECT_EQ(ThumbWidthAfterStep(c.width, c.plus), c.expected) << c.width << (c.plus ? " plus" : " minus");
    // A bar of 402 with 16-pixel ends: the track runs from 16 to 386.
    EXPECT_EQ(ThumbWidthOnTrack(16, 16, 402, 16), 80);
    EXPECT_EQ(ThumbWidthOnTrack(386, 16, 402, 16), 450);
    EXPECT_EQ(ThumbWidthOnTrack(500, 16, 402, 16), 450);
    EXPECT_EQ(ThumbWidthOnTrack(0, 16, 402, 16), 80);
    EXPECT_EQ(ThumbWidthOnTrack(201, 16, 402, 16), 265);
    // A bar no wider than its two ends has no track.
    EXPECT_EQ(ThumbWidthOnTrack(10, 16, 32, 16), 80);
}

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
    EXPECT_EQ(view.BrowseHistoryIndex(), 0);
    EXPECT_EQ(Text(view.BrowseHistory().front()), u"/d");
    EXPECT_EQ(view.BrowseHistory().size(), 4u);
    // A short buffer takes the start of the path.
    view.AddToBrowseHistory(u"/longer/path");
    view.BrowseBack(path, 260);
    view.BrowseForward(path, 4);
    EXPECT_EQ(std::u16string(path), u"/lo");
}

TEST(SelectionStatusRules, TextAndCounts)
{
    WCHAR size[64] = {};
    FormatFileSize(size, 64, 0.0);
    const std::u16string zero = size;
    EXPECT_EQ(Text(SelectionStatusText(u"Files", 0, 0, u"Selected", 0, 0)),
              u" Files: 0 (" + zero + u") - Selected: 0 (" + zero + u")");
}

TEST_F(BrowserContentViewTest, ToolBarHoldsItsButtonsAndTheirStates)
{
    ASSERT_TRUE(Open(folder.Path()));
    HWND bar = frame->contentView.ToolBarWindow();
    ASSERT_NE(bar, nullptr);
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
    ASSERT_TRUE(frame->contentView.BrowseBack(back, 260));
    ASSERT_TRUE(frame->LoadFolder(back, 2, nullptr));
    EXPECT_TRUE(Enabled(40183));
    EXPECT_FALSE(Enabled(40182));

    NMTTDISPINFOW info{};
    info.hdr.idFrom = 40206;
    ASSERT_TRUE(frame->contentView.GetToolTipText(&info));
    EXPECT_EQ(std::u16string(info.lpszText), u"New Folder");
    info.hdr.idFrom = 40001;
    EXPECT_FALSE(frame->contentView.GetToolTipText(&info));
}

TEST_F(BrowserContentViewTest, AudioStyleAndDesktopTurnOffTheirButtons)
{
    AppSettings.BrowserStyle = kViewStyleAudioFolder;
    const fs::path desktop = fs::path(homeFolder) / "Desktop";
    fs::create_directories(desktop);
    ASSERT_TRUE(Open(desktop));
    EXPECT_FALSE(Enabled(40204));
    EXPECT_FALSE(Enabled(40200)) << "no parent from the desktop";
    AppSettings.BrowserStyle = kViewStyleModernMiniatures;
    ASSERT_TRUE(frame->LoadFolder(Utf8ToUtf16(folder.Native()).c_str(), 2, nullptr));
    EXPECT_TRUE(Enabled(40200));
    EXPECT_TRUE(Enabled(40217));
}

TEST_F(BrowserContentViewTest, StatusLineCountsTheSelectionAndSizesFilesOnly)
{
    ASSERT_TRUE(Open(folder.Path()));
    WCHAR size[64] = {};
    FormatFileSize(size, 64, static_cast<double>(1 << 20));
    const std::u16string mega = size;
    FormatFileSize(size, 64, 0.0);
    const std::u16string zero = size;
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
