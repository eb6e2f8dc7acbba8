// The browser frame on the headless display: a folder of the test's own opened, reloaded and
// filtered, its view-style file, its workers, the margins it keeps and the layout of its panes.
#include "browser/BrowserFrame.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "browser/FolderHistory.h"
#include "browser/tests/BrowserTestSupport.h"
#include "imagefile/NImageFile.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"
#include "viewer/ViewerFolderList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using tvqtest::ScopedEnv;
using tvqtest::TestFolder;

std::u16string U16(const std::string& text)
{
    return Utf8ToUtf16(text);
}
// An NString can convert to a null pointer, from which a std::u16string must not be built; null is
// read as empty text.
std::u16string Text(const NString& text)
{
    return static_cast<const WCHAR*>(text) ? static_cast<const WCHAR*>(text) : u"";
}

// What the frame asked of its main window.
class FakeHost : public BrowserHost
{
public:
    int MenuButtonHeight() override { return menuHeight; }
    HWND ReBarWindow() override { return nullptr; }
    HWND StatusBarWindow() override { return nullptr; }
    void SetThumbnailBarVisible(bool) override {}
    // One monitor, the primary, is all the frame gets to test its window rectangle against.
    std::vector<HMONITOR> RefreshMonitors() override
    {
        return {MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)};
    }
    void ComputeWinSize(int width, int height) override { sizes.push_back({width, height}); }
    void UpdatePanState() override {}
    void PositionBorderLines() override {}
    void UpdateCommandStates() override {}
    void ShowFadeOutOverlay() override {}
    void LayoutOtherParts() override {}
    // There is no cache, so the frame's lookup of a cached location has to fail without touching
    // its output.
    CBrowserCache* ThumbnailCache() override { return nullptr; }
    void ShowPhotoBackupMenu(POINT at) override { backupMenus.push_back(at); }
    void SelectMainTab(int tab) override { tabs.push_back(tab); }

    // The test of the tree splitter adds this 24 by hand to its target position, so the two must
    // change together.
    int menuHeight = 24;
    std::vector<POINT> backupMenus;
    std::vector<int> tabs;
    std::vector<std::pair<int, int>> sizes;
};

// Set while a test's frame exists. The window procedure and the list host can be called before and
// after that, so each tests it for null.
BrowserFrame* g_frame = nullptr;

class FolderListHost : public ViewerFolderListHost
{
public:
    bool IsBrowserOpen() override { return g_frame && g_frame->IsOpen(); }
    bool FindCachedDateAndRating(const WCHAR*, const FILETIME&, ULONGLONG, FILETIME&, BYTE&) override
    {
        return false;
    }
    // Both workers are joined when this returns, so whoever asked may change the lists they were
    // reading.
    void StopListReaders() override
    {
        if (g_frame)
        {
            g_frame->StopThumbnailThread();
            g_frame->StopLoaderThread();
        }
    }
};

// What the main window heard.
struct Heard
{
    int probes = 0;
    int closes = 0;
    // Holds what IsInactive said at the moment a close was let through.
    bool closedWhileLoading = false;
};
Heard g_heard;
// A message of the test's own, counted to see how often a load that dispatches messages delivers
// it.
constexpr UINT kProbe = WM_USER + 7;

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kProbe)
    {
        ++g_heard.probes;
        return 0;
    }
    // As the program's main window does: a control's command goes to the control's object.
    if (message == WM_COMMAND && lParam)
        if (NWinApp* app = NGetWinApp())
        {
            auto& map = app->GetWindowMap();
            // A window can be in the map without an object, hence the second test.
            if (auto found = map.find(reinterpret_cast<HWND>(lParam)); found != map.end() && found->second)
                found->second->OnCommandReflect(wParam, lParam);
        }
    if (message == WM_CLOSE)
    {
        // While the frame defers the close, the message is swallowed uncounted; the frame brings
        // it again once the load is over.
        if (g_frame && g_frame->DeferCloseDuringLoad())
            return 0;
        ++g_heard.closes;
        g_heard.closedWhileLoading = g_frame && g_frame->IsInactive();
        // Not passed on to DefWindowProcW, which would destroy the window; TearDown still needs it
        // and destroys it itself.
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class BrowserFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object comes first, as the list texts are loaded into its language.
        app = std::make_unique<NWinApp>(nullptr, 0, NString(u"Software\\Orvanta\\BrowserTest"));
        browsertest::LoadListTexts(app->GetLanguage());
        InitCommonControls();
        ConstructSettingsRecord();
        LoadSettings(false);
        // Set after LoadSettings, which would otherwise overwrite them. The margin tests count on
        // the content pane at 600.
        AppSettings.BrowserWindowX = 0;
        AppSettings.BrowserWindowY = 0;
        AppSettings.BrowserWindowW = 1200;
        AppSettings.BrowserWindowH = 800;
        AppSettings.BrowserContentViewX = 600;
        AppSettings.BrowserStyle = 1;
        FolderHistory.clear();
        g_heard = Heard{};
        // Both hosts are in place before the frame is made and are taken away after it is
        // destroyed.
        SetBrowserHost(&host);
        SetViewerFolderListHost(&folderListHost);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = MainProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = u"BrowserFrameTestMain";
        RegisterClassExW(&wc);
        main = CreateWindowExW(0, u"BrowserFrameTestMain", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200,
                               800, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(main, nullptr);
        MainHwnd = main;
        // The top margin is not zero, so a frame that cleared the margins where it should restore
        // them would be caught.
        ImageAreaMargins = RECT{0, 30, 0, 0};
        startMargins = ImageAreaMargins;
        // Opening a folder changes the directory of the whole process, so it is put back at the
        // end.
        previousDirectory = fs::current_path();
        fs::create_directory(folder.Path() / "sub");
        // One byte is enough for a file to be listed. The three files and the one sub folder are
        // the counts from which most tests start.
        for (const char* name : {"a.jpg", "b.png", "c.jpg"})
            std::ofstream(folder.Native(name), std::ios::binary) << "x";
        frame = std::make_unique<BrowserFrame>();
        g_frame = frame.get();
    }
    void TearDown() override
    {
        // Closed while the main window, the hosts and g_frame still exist, since closing hides
        // panes, joins workers and gives back margins. A test that closed the frame already makes
        // this a second close.
        frame->Close();
        g_frame = nullptr;
        frame.reset();
        SetViewerFolderListHost(nullptr);
        SetBrowserHost(nullptr);
        SetThumbnailWorkerBodyForTesting(nullptr);
        SetLoaderWorkerBodyForTesting(nullptr);
        // The global owns the picture that Show made; it is cleared so that the next test starts
        // without one.
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
        DestroyWindow(main);
        MainHwnd = nullptr;
        FreeFileLists();
        // The process leaves the test's folder before the folders are removed.
        fs::current_path(previousDirectory);
        // This folder lies beside the listed one, not in it, so it needs its own removal.
        fs::remove_all(homeFolder);
        // The application object goes last, after the windows that use it.
        app.reset();
    }

    // Kind 2 takes the path given, while kind 1 with no path takes the newest entry of the
    // history.
    bool Open(const std::string& path) { return frame->OpenFolder(U16(path).c_str(), 2, main); }
    static std::u16string Current() { return CurrentFolderPath; }
    void WriteStyle(const std::string& bytes)
    {
        // Opening truncates, so the file holds exactly these bytes, and an empty string leaves a
        // file of size 0.
        std::ofstream(folder.Native("browser.style"), std::ios::binary) << bytes;
    }
    // Puts a picture of the given size on show without loading one; its name points to no real
    // file. The previous picture is freed first, as the global owns it.
    static void Show(int width, int height)
    {
        delete CurrentImage;
        CurrentImage = new NImageFile();
        CurrentImage->SetFileName(u"/nowhere/shown.jpg");
        CurrentImage->image.Create(width, height, 24, RGB(1, 2, 3));
        MediaLoadState = kMediaLoaded;
    }
    int ClientWidth() const
    {
        RECT client{};
        GetClientRect(main, &client);
        return client.right - client.left;
    }

    // The members below depend on their order: the home path is built from this folder, and both
    // variables are set before SetUp loads the settings, so the user's own settings are not
    // touched.
    TestFolder folder;
    // The settings' home lies beside the listed folder.
    std::string homeFolder = folder.Native() + "-home";
    ScopedEnv home{"HOME", homeFolder};
    ScopedEnv config{"XDG_CONFIG_HOME", homeFolder + "/.config"};
    std::unique_ptr<NWinApp> app;
    FakeHost host;
    FolderListHost folderListHost;
    HWND main = nullptr;
    RECT startMargins{};
    fs::path previousDirectory;
    std::unique_ptr<BrowserFrame> frame;
};

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A worker that waits for its own stop, and what such workers did.
struct WorkerLog
{
    // Guards the counts and the list, which the workers write and the test reads.
    std::mutex lock;
    // The _any kind is needed because only it can wait on a stop token.
    std::condition_variable_any changed;
    int started = 0;
    int stopped = 0;
    std::vector<int> priorities;
};

// The body keeps a reference to the log, so the log must outlive every worker that runs it.
BrowserWorkerBody WaitingWorker(WorkerLog& log)
{
    return [&log](BrowserListView&, std::stop_token stop)
    {
        std::unique_lock<std::mutex> hold(log.lock);
        ++log.started;
        log.priorities.push_back(GetThreadPriority(GetCurrentThread()));
        log.changed.notify_all();
        // The condition is never true, so the wait ends on the stop request alone and a worker
        // that was not asked to stop would never return.
        log.changed.wait(hold, stop, [] { return false; });
        ++log.stopped;
        log.changed.notify_all();
    };
}
// Answers every dialog that opens (the message boxes) with a command, counting them.
class ScriptedBoxes
{
public:
    // The answer and the count are static because the hook procedure gets no pointer to an object.
    // So only one of these should live at a time, and a new one sets the count back to 0.
    explicit ScriptedBoxes(int answer)
    {
        Answer() = answer;
        Asked() = 0;
        // Limited to this thread. This kind of hook sees a sent message before the window does.
        hook = SetWindowsHookExW(WH_CALLWNDPROC, Watch, nullptr, GetCurrentThreadId());
    }
    ~ScriptedBoxes() { UnhookWindowsHookEx(hook); }
    ScriptedBoxes(const ScriptedBoxes&) = delete;
    ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

    static int& Answer()
    {
        static int answer = 0;
        return answer;
    }
    static int& Asked()
    {
        static int asked = 0;
        return asked;
    }

private:
    static LRESULT CALLBACK Watch(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        // The code is tested first: lParam points to a CWPSTRUCT only for HC_ACTION.
        if (code == HC_ACTION && sent->message == WM_INITDIALOG)
        {
            ++Asked();
            // Posted, not sent: the dialog has not handled WM_INITDIALOG yet, so the command must
            // wait for its message loop.
            PostMessageW(sent->hwnd, WM_COMMAND, static_cast<WPARAM>(Answer()), 0);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    HHOOK hook = nullptr;
};
} // namespace

TEST_F(BrowserFrameTest, OpeningListsTheFolderWithItsSubFoldersAndASecondOpenChangesNothing)
{
    ASSERT_TRUE(Open(folder.Native()));
    EXPECT_TRUE(frame->IsOpen());
    EXPECT_TRUE(frame->IsShowing());
    EXPECT_EQ(DisplayMode, kDisplayBrowser);
    EXPECT_EQ(Current(), U16(folder.Native()));
    // The directory of the process follows the folder that is opened.
    EXPECT_EQ(U16(fs::current_path().string()), U16(folder.Native()));
    ASSERT_EQ(FileCount, 3);
    EXPECT_EQ(SubfolderCount, 1);
    EXPECT_EQ(std::u16string(SubfolderList[0].Path), U16(folder.Native("sub")));
    EXPECT_EQ(frame->Files.size(), 3u);
    // The newest folder stands at the front of the history.
    EXPECT_EQ(Text(FolderHistory.front()), U16(folder.Native()));
    // The splitters are children of the main window, the left one right of the folder pane.
    for (int splitter = 0; splitter < BrowserFrame::kSplitterCount; ++splitter)
        EXPECT_EQ(GetParent(frame->SplitterWindow(splitter)), main) << splitter;

    // Open already: nothing changes.
    EXPECT_TRUE(Open(folder.Native("sub")));
    // The call reports success but keeps the first folder, so a test that wants another one must
    // close the frame or use LoadFolder.
    EXPECT_EQ(Current(), U16(folder.Native()));
    EXPECT_EQ(FileCount, 3);

    EXPECT_TRUE(frame->Close());
    EXPECT_FALSE(frame->IsOpen());
    EXPECT_EQ(DisplayMode, kDisplayViewer);
    // Closing frees the lists as well; a pointer into FileList does not outlive it.
    EXPECT_EQ(FileList, nullptr);
    EXPECT_EQ(FileCount, 0);
    EXPECT_TRUE(frame->Files.empty());
    EXPECT_EQ(frame->SplitterWindow(BrowserFrame::kSplitterRight), nullptr);
}

TEST_F(BrowserFrameTest, TheFoldersCheckedInTheTreeAddTheirFilesAndHideTheSubFolders)
{
    // Written before the opening, yet the first listing must not count it: the files of a sub
    // folder join only when it is checked.
    std::ofstream(folder.Native("sub/d.jpg"), std::ios::binary) << "x";
    ASSERT_TRUE(Open(folder.Native()));
    // The pane is there with its trees and its bar, children of the main window.
    EXPECT_EQ(GetParent(frame->FolderTreeWindow()), main);
    EXPECT_EQ(GetParent(frame->folderView.CommandsBarWindow()), main);
    EXPECT_NE(frame->AddressComboBox(), nullptr);
    frame->folderView.directoryTree.CheckedFolders = {NString(U16(folder.Native("sub")).c_str())};
    // A null path lists the current folder again. The sub folder's one file joins the three, which
    // makes 4.
    ASSERT_TRUE(frame->LoadFolder(nullptr, 0, nullptr));
    EXPECT_EQ(FileCount, 4);
    EXPECT_EQ(SubfolderCount, 0);
    frame->folderView.directoryTree.ResetChecks();
    ASSERT_TRUE(frame->LoadFolder(nullptr, 0, nullptr));
    EXPECT_EQ(FileCount, 3);
    EXPECT_EQ(SubfolderCount, 1);
}

TEST_F(BrowserFrameTest, AnEmptyHistoryAndAMissingFolderOpenTheCurrentDirectory)
{
    // The history is empty here and the path is null, so the directory of the process is all that
    // is left to open.
    fs::current_path(folder.Path() / "sub");
    ASSERT_TRUE(frame->OpenFolder(nullptr, 1, main));
    EXPECT_EQ(Current(), U16(folder.Native("sub")));
    EXPECT_EQ(FileCount, 0);
    // Needed before the next call, as opening an open frame changes nothing.
    frame->Close();

    // A missing folder is no failure: the directory of the process, still "sub", is opened in its
    // place.
    ASSERT_TRUE(Open(folder.Native("gone")));
    EXPECT_EQ(Current(), U16(folder.Native("sub")));
    frame->Close();

    // With a history, kind 1 takes its newest entry.
    FolderHistory = {NString(U16(folder.Native()).c_str())};
    SaveFolderHistory();
    ASSERT_TRUE(frame->OpenFolder(nullptr, 1, main));
    EXPECT_EQ(Current(), U16(folder.Native()));
}

TEST_F(BrowserFrameTest, TheFoldersStyleFileGivesTheViewStyle)
{
    struct Case
    {
        // No value means no file at all, which is not the same as an empty file.
        std::optional<std::string> bytes;
        int activeTab;
        int style;
        bool hasFolderStyle;
    };
    // The four bytes are one number, lowest byte first. 1, 3 and 5 are taken as they are. The
    // number 2, 01 00 00 01 and files that are too short, empty or too long give 6, and still
    // count as a style of the folder's own. Without a file the setting decides. Active tab 3 gives
    // style 3 whatever the file says, but hasFolderStyle keeps telling whether there was one.
    const std::vector<Case> cases = {{std::string("\x01\x00\x00\x00", 4), 0, 1, true},
                                     {std::string("\x05\x00\x00\x00", 4), 0, 5, true},
                                     {std::string("\x03\x00\x00\x00", 4), 0, 3, true},
                                     {std::string("\x02\x00\x00\x00", 4), 0, 6, true},
                                     {std::string("\x01\x00", 2), 0, 6, true},
                                     {std::string("\x01\x00\x00", 3), 0, 6, true},
                                     {std::string(), 0, 6, true},
                                     {std::string("\x01\x00\x00\x01", 4), 0, 6, true},
                                     {std::string(1 << 20, '\0'), 0, 6, true},
                                     {std::nullopt, 0, 1, false}, // the setting "BrowserStyle"
                                     {std::string("\x05\x00\x00\x00", 4), 3, 3, true},
                                     {std::nullopt, 3, 3, false}};
    for (const Case& c : cases)
    {
        // Removes the file of the case before, so that a case without bytes really has none.
        fs::remove(folder.Path() / "browser.style");
        if (c.bytes)
            WriteStyle(*c.bytes);
        AppSettings.BrowserActiveTab = c.activeTab;
        frame->ReadFolderViewStyle(U16(folder.Native()).c_str());
        EXPECT_EQ(frame->ViewStyle, c.style) << (c.bytes ? c.bytes->size() : 0) << " tab " << c.activeTab;
        EXPECT_EQ(frame->HasFolderStyle, c.hasFolderStyle);
    }
    // A folder of that name is no style of the folder's own.
    fs::remove(folder.Path() / "browser.style");
    fs::create_directory(folder.Path() / "browser.style");
    AppSettings.BrowserActiveTab = 0;
    // Changed from the 1 that SetUp gave, so the 6 expected below can be seen to come from the
    // setting in effect.
    AppSettings.BrowserStyle = 6;
    frame->ReadFolderViewStyle(U16(folder.Native()).c_str());
    EXPECT_EQ(frame->ViewStyle, 6);
    EXPECT_FALSE(frame->HasFolderStyle);
    // Saving over a folder of that name must leave the folder in place.
    SaveFolderViewStyle(*frame, 5, U16(folder.Native()).c_str());
    EXPECT_TRUE(fs::is_directory(folder.Path() / "browser.style"));
}

TEST_F(BrowserFrameTest, SavingTheStyleOverAnOldFileLeavesExactlyFourBytes)
{
    // Longer than the new content, so a save that wrote over the start without truncating would
    // leave 100 bytes.
    WriteStyle(std::string(100, 'z'));
    SaveFolderViewStyle(*frame, 5, U16(folder.Native()).c_str());
    EXPECT_TRUE(frame->HasFolderStyle);
    const std::string path = folder.Native("browser.style");
    ASSERT_EQ(fs::file_size(path), 4u);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string("\x05\x00\x00\x00", 4));
    EXPECT_EQ(Text(FolderViewStylePath(U16(folder.Native()).c_str())), U16(path));
    // A slash already at the end is not doubled.
    EXPECT_EQ(Text(FolderViewStylePath(U16(folder.Native() + "/").c_str())), U16(path));
    // An empty folder gives the bare name, which is relative to the directory of the process.
    EXPECT_EQ(Text(FolderViewStylePath(u"")), u"browser.style");

    frame->ReadFolderViewStyle(U16(folder.Native()).c_str());
    EXPECT_EQ(frame->ViewStyle, 5);
    ScriptedBoxes boxes(IDOK);
    // FALSE deletes without a box, hence the count of 0 below.
    DeleteFolderViewStyle(U16(folder.Native()).c_str(), false);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(ScriptedBoxes::Asked(), 0);
    // Asked to report, a box says whether there was a file to delete.
    DeleteFolderViewStyle(U16(folder.Native()).c_str(), true);
    EXPECT_EQ(ScriptedBoxes::Asked(), 1);
    SaveFolderViewStyle(*frame, 1, U16(folder.Native()).c_str());
    DeleteFolderViewStyle(U16(folder.Native()).c_str(), true);
    // One box for the file that was already gone and one for the file just deleted: with TRUE both
    // outcomes are reported.
    EXPECT_EQ(ScriptedBoxes::Asked(), 2);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(BrowserFrameTest, EachStyleStartsItsWorkersAndEveryStopJoinsThem)
{
    WorkerLog thumbnails, loaders;
    SetThumbnailWorkerBodyForTesting(WaitingWorker(thumbnails));
    SetLoaderWorkerBodyForTesting(WaitingWorker(loaders));
    struct Case
    {
        int style;
        bool thumbnail, loader;
    };
    int thumbnailStarts = 0, loaderStarts = 0;
    // Style 1 needs no worker, style 3 the thumbnail worker alone, and 5 and 6 need both.
    for (const Case& c :
         std::vector<Case>{{1, false, false}, {3, true, false}, {5, true, true}, {6, true, true}})
    {
        const char bytes[4] = {static_cast<char>(c.style), 0, 0, 0};
        WriteStyle(std::string(bytes, 4));
        ASSERT_TRUE(Open(folder.Native()));
        EXPECT_EQ(frame->ViewStyle, c.style);
        EXPECT_EQ(frame->ThumbnailRunning(), c.thumbnail) << c.style;
        EXPECT_EQ(frame->LoaderRunning(), c.loader) << c.style;
        // The totals run on through the cases, a bool adding 0 or 1, because the logs are not
        // reset between them.
        thumbnailStarts += c.thumbnail;
        loaderStarts += c.loader;
        {
            // Each body runs: wait for it to say so.
            std::unique_lock<std::mutex> hold(thumbnails.lock);
            thumbnails.changed.wait(hold, [&] { return thumbnails.started == thumbnailStarts; });
        }
        {
            std::unique_lock<std::mutex> hold(loaders.lock);
            loaders.changed.wait(hold, [&] { return loaders.started == loaderStarts; });
        }
        // A reload stops and starts them again; a close stops them for good.
        ASSERT_TRUE(frame->LoadFolder(nullptr, 0, nullptr));
        thumbnailStarts += c.thumbnail;
        loaderStarts += c.loader;
        // Both must run again after the reload, in the same combination.
        EXPECT_EQ(frame->ThumbnailRunning(), c.thumbnail);
        EXPECT_EQ(frame->LoaderRunning(), c.loader);
        frame->Close();
        EXPECT_FALSE(frame->ThumbnailRunning());
        EXPECT_FALSE(frame->LoaderRunning());
        std::lock_guard<std::mutex> hold(thumbnails.lock);
        // The close joined the workers, so each body that was entered has also left its wait.
        EXPECT_EQ(thumbnails.stopped, thumbnails.started);
        EXPECT_EQ(loaders.stopped, loaders.started);
        EXPECT_TRUE(ThumbnailStopRequested || !c.thumbnail);
    }
    // The loader runs below normal priority, the thumbnail worker at normal priority.
    EXPECT_EQ(loaders.priorities, std::vector<int>(4, THREAD_PRIORITY_BELOW_NORMAL));
    // Each style runs its workers twice, once for the opening and once for the reload: three
    // styles with thumbnails make 6 runs, two with a loader make 4.
    EXPECT_EQ(thumbnails.priorities, std::vector<int>(6, THREAD_PRIORITY_NORMAL));
}

TEST_F(BrowserFrameTest, AWorkerThatIgnoresItsStopForAWhileIsJoinedBeforeTheNextStarts)
{
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> runs{0};
    // Takes no notice of its stop token, so the frame can do nothing but wait for it to finish.
    const auto stubborn = [&](BrowserListView&, std::stop_token)
    {
        const int now = ++running;
        int seen = most.load();
        // Raises the highest count seen to this one. A failed exchange reloads seen, so the loop
        // ends once another worker has stored as much or more.
        while (now > seen && !most.compare_exchange_weak(seen, now))
        {
        }
        ++runs;
        // Busy with one item, not looking at its token.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The last thing the body does, so a count of 0 after a stop shows that it had finished.
        --running;
    };
    SetThumbnailWorkerBodyForTesting(stubborn);
    WriteStyle(std::string("\x03\x00\x00\x00", 4));
    ASSERT_TRUE(Open(folder.Native()));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(frame->LoadFolder(nullptr, 0, nullptr));
    // The body refers to locals of this test, so the worker has to be gone before the test
    // returns; the close in TearDown would come too late.
    frame->StopThumbnailThread();
    EXPECT_EQ(running.load(), 0);
    // A second worker started beside a busy one would have made this 2.
    EXPECT_EQ(most.load(), 1);
    // One run for the opening and one for each of the three reloads.
    EXPECT_EQ(runs.load(), 4);
}

TEST_F(BrowserFrameTest, TheMarginsComeBackAfterOpenHideShowAndClose)
{
    ASSERT_TRUE(Open(folder.Native()));
    // The room on the left is the content pane's x, 600 from SetUp, and the width of one splitter.
    EXPECT_EQ(ImageAreaMargins.left, startMargins.left + 600 + kSplitterSize);
    frame->HidePanes();
    // Hidden is not closed: the frame stays open but inactive, and ShowPanes can bring it back.
    EXPECT_TRUE(frame->IsInactive());
    EXPECT_FALSE(frame->IsShowing());
    EXPECT_EQ(DisplayMode, kDisplayViewer);
    EXPECT_TRUE(SameRect(ImageAreaMargins, startMargins));
    // No file: the viewer is sized for 1000 x 700.
    ASSERT_FALSE(host.sizes.empty());
    EXPECT_EQ(host.sizes.back(), std::make_pair(1000, 700));
    // While the panes are hidden, a layout and a load are both refused.
    EXPECT_FALSE(frame->Layout());
    EXPECT_FALSE(frame->LoadFolder(nullptr, 0, nullptr));
    frame->ShowPanes();
    EXPECT_TRUE(frame->IsShowing());
    EXPECT_EQ(DisplayMode, kDisplayBrowser);
    EXPECT_EQ(ImageAreaMargins.left, startMargins.left + 600 + kSplitterSize);
    frame->Close();
    EXPECT_TRUE(SameRect(ImageAreaMargins, startMargins));

    // The same with a picture and its file-information room reserved.
    Show(64, 48);
    ASSERT_TRUE(Open(folder.Native()));
    EXPECT_EQ(frame->FileInfoOrientation, kFileInfoBelow);
    frame->HidePanes();
    EXPECT_TRUE(SameRect(ImageAreaMargins, startMargins));
    // With a picture the viewer is sized for the picture itself, 64 x 48, and not for the default.
    EXPECT_EQ(host.sizes.back(), std::make_pair(64, 48));
    frame->ShowPanes();
    frame->Close();
    EXPECT_TRUE(SameRect(ImageAreaMargins, startMargins));
}

TEST_F(BrowserFrameTest, ARectangleCentredOffEveryMonitorIsReset)
{
    // The rectangle is 1200 x 800, so its centre lies far outside the one monitor the host
    // reports.
    AppSettings.BrowserWindowX = 100000;
    AppSettings.BrowserWindowY = 100000;
    ASSERT_TRUE(Open(folder.Native()));
    EXPECT_EQ(AppSettings.BrowserWindowX, 0);
    EXPECT_EQ(AppSettings.BrowserWindowY, 0);
    EXPECT_EQ(AppSettings.BrowserWindowW, GetSystemMetrics(SM_CXFULLSCREEN));
    // The full-screen height leaves out the caption, so it is added to get the height of the whole
    // window.
    EXPECT_EQ(AppSettings.BrowserWindowH, GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYCAPTION));
    RECT rect{};
    GetWindowRect(main, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
}

TEST_F(BrowserFrameTest, TheLoadAppliesTheFilterBarToFilesAndSubFolders)
{
    // The file photo.jpg.txt must not be listed: its last extension decides, which is why five
    // files are expected and not six.
    for (const char* name : {"photo.jpg.txt", "clip.mp4", "dog.png"})
        std::ofstream(folder.Native(name), std::ios::binary) << "x";
    // Beside "sub" this makes two sub folders, and just this one matches the term "cat".
    fs::create_directory(folder.Path() / "cats");
    ASSERT_TRUE(Open(folder.Native()));
    ASSERT_EQ(FileCount, 5); // a.jpg b.png c.jpg clip.mp4 dog.png
    // A reference into the frame: what a case sets here is what the next LoadFolder applies.
    BrowserFilterState& filter = frame->contentView.filter;

    struct Case
    {
        const char* name;
        std::function<void(BrowserFilterState&)> set;
        int files, subfolders;
    };
    // Extension 0 is .jpg and 2 is .mp4. The search text is split at commas and a name passes if
    // it contains one of the terms in either case: "DOG, cat" keeps dog.png and the folder cats. A
    // blank term matches everything: "a, ,b" keeps all five files, though c.jpg, clip.mp4 and
    // dog.png hold neither letter. The placeholder word in any case means no search. Extensions,
    // date and rating leave the sub folders alone.
    const std::vector<Case> cases = {
        {"nothing", [](BrowserFilterState&) {}, 5, 2},
        {".jpg", [](BrowserFilterState& f) { f.extensions[0] = true; }, 2, 2},
        {".jpg .mp4", [](BrowserFilterState& f) { f.extensions[0] = f.extensions[2] = true; }, 3, 2},
        {"name", [](BrowserFilterState& f) { f.searchText = u"DOG, cat"; }, 1, 1},
        {"blank term", [](BrowserFilterState& f) { f.searchText = u"a, ,b"; }, 5, 2},
        {"placeholder", [](BrowserFilterState& f) { f.searchText = u"sEaRcH"; }, 5, 2},
        {"today", [](BrowserFilterState& f) { f.dateChoice = 1; }, 5, 2},
        {"unrated", [](BrowserFilterState& f) { f.rating = 1; }, 0, 2},
        {"rated low", [](BrowserFilterState& f) { f.rating = 2; }, 5, 2}};
    for (const Case& c : cases)
    {
        // Each case starts from an empty filter, so none carries over to the next.
        filter = BrowserFilterState{};
        c.set(filter);
        ASSERT_TRUE(frame->LoadFolder(nullptr, 0, nullptr)) << c.name;
        EXPECT_EQ(FileCount, c.files) << c.name;
        EXPECT_EQ(SubfolderCount, c.subfolders) << c.name;
    }
    // An emptied search box shows its placeholder again.
    filter = BrowserFilterState{};
    ASSERT_TRUE(frame->LoadFolder(nullptr, 0, nullptr));
    EXPECT_EQ(Text(filter.searchText), u"Search");
    EXPECT_EQ(Text(filter.metadataText), u"SearchEXIF");
}

TEST_F(BrowserFrameTest, TheDateFilterCountsDaysInLocalTime)
{
    // A zone whose date differs from UTC's now: west of UTC before noon, east of it after.
    const time_t now = std::time(nullptr);
    // For example, 05:00 UTC on the 10th is 17:00 on the 9th twelve hours to the west, and 15:00
    // UTC on the 10th is 04:00 on the 11th thirteen hours to the east.
    std::tm utc{};
    gmtime_r(&now, &utc);
    const bool west = utc.tm_hour < 12;
    // The sign in TZ is reversed: "XYZ+12" is twelve hours behind UTC and "XYZ-13" thirteen ahead.
    ScopedEnv zone("TZ", std::string(west ? "XYZ+12" : "XYZ-13"));
    // Makes the C library take up the new zone before the local time is worked out.
    tzset();
    std::tm local{};
    localtime_r(&now, &local);
    ASSERT_NE(local.tm_mday, utc.tm_mday);
    // West: the file written yesterday at 23:00 local is one day old (UTC's today would make it
    // two); east: the one written two days ago is two days old (UTC's would make it one).
    std::tm written = local;
    // The day can drop to 0 or below early in a month; mktime carries it into the month before.
    written.tm_mday -= west ? 1 : 2;
    written.tm_hour = 23;
    written.tm_min = 0;
    written.tm_sec = 0;
    // A negative value lets mktime find out for itself whether summer time applies.
    written.tm_isdst = -1;
    const time_t seconds = mktime(&written);
    const std::string path = folder.Native("a.jpg");
    // The access time and the modification time, in this order, both set to the same moment.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    // With a.jpg alone the count is a plain yes or no.
    for (const char* other : {"b.png", "c.jpg"})
        fs::remove(folder.Path() / other);

    ASSERT_TRUE(Open(folder.Native()));
    frame->contentView.filter.dateChoice = 1;
    ASSERT_TRUE(frame->LoadFolder(nullptr, 0, nullptr));
    // Choice 1 keeps a file one day old and drops one two days old. Days counted by UTC's date
    // would turn both results round.
    EXPECT_EQ(FileCount, west ? 1 : 0);
    frame->Close();
    tzset();
}

TEST_F(BrowserFrameTest, TheMetadataSearchTakesEachWaitingMessageOnceAndACloseWaitsForTheLoad)
{
    ASSERT_TRUE(Open(folder.Native()));
    // A metadata text makes the load dispatch waiting messages as it goes, which is what this test
    // is about.
    frame->contentView.filter.metadataText = u"Canon";
    // Both are posted before the load, and nothing but the load takes messages until it returns.
    PostMessageW(main, kProbe, 0, 0);
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(frame->LoadFolder(nullptr, 0, nullptr));
    // No file's metadata matches yet.
    EXPECT_EQ(FileCount, 0);
    // Exactly one: the message was taken from the queue, not just looked at and delivered again.
    EXPECT_EQ(g_heard.probes, 1);
    EXPECT_EQ(g_heard.closes, 0);
    // The close comes once the load has ended.
    MSG msg;
    // GetMessageW blocks, so the test would hang here if the deferred close never came.
    while (g_heard.closes == 0 && GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    EXPECT_EQ(g_heard.closes, 1);
    EXPECT_FALSE(g_heard.closedWhileLoading);
}

TEST_F(BrowserFrameTest, TheLoadAsksBeforeItClosesAnEditedPictureAndCancelKeepsEverything)
{
    ASSERT_TRUE(Open(folder.Native()));
    // A picture without a file counts as changed.
    Show(64, 48);
    // This state overrides the one Show left and makes the picture count as unsaved.
    MediaLoadState = kMediaWithoutFile;
    NImageFile* shown = CurrentImage;
    ScriptedBoxes boxes(IDCANCEL);
    // Removed so that a new listing would find two files: the count of 3 below shows that the
    // cancelled load left the lists alone.
    fs::remove(folder.Path() / "a.jpg");
    EXPECT_FALSE(frame->LoadFolder(U16(folder.Native("sub")).c_str(), 2, nullptr));
    EXPECT_EQ(ScriptedBoxes::Asked(), 1);
    // The same object, not just an equal picture.
    EXPECT_EQ(CurrentImage, shown);
    EXPECT_EQ(FileCount, 3);
    EXPECT_EQ(Current(), U16(folder.Native()));
    EXPECT_TRUE(frame->IsShowing());

    // Changes the answer for the hook that is already set; the count runs on, so the next box is
    // the second.
    ScriptedBoxes::Answer() = IDNO;
    EXPECT_TRUE(frame->LoadFolder(U16(folder.Native("sub")).c_str(), 2, nullptr));
    EXPECT_EQ(ScriptedBoxes::Asked(), 2);
    EXPECT_EQ(CurrentImage, nullptr);
    EXPECT_EQ(Current(), U16(folder.Native("sub")));
    EXPECT_EQ(FileCount, 0);
}

TEST_F(BrowserFrameTest, AFolderRemovedBeforeTheLoadGivesEmptyLists)
{
    ASSERT_TRUE(Open(folder.Native()));
    fs::create_directory(folder.Path() / "sub" / "locked");
    fs::permissions(folder.Path() / "sub" / "locked", fs::perms::none);
    EXPECT_TRUE(frame->LoadFolder(U16(folder.Native("sub")).c_str(), 2, nullptr));
    EXPECT_EQ(FileCount, 0);
    // The folder cannot be entered, but it can still be listed by its parent.
    EXPECT_EQ(SubfolderCount, 1);
    // Its rights are given back so that remove_all can open it.
    fs::permissions(folder.Path() / "sub" / "locked", fs::perms::owner_all);
    fs::remove_all(folder.Path() / "sub");
    // The current folder no longer exists, yet the reload succeeds and empties both lists.
    EXPECT_TRUE(frame->LoadFolder(nullptr, 0, nullptr));
    EXPECT_EQ(FileCount, 0);
    EXPECT_EQ(SubfolderCount, 0);
}

TEST_F(BrowserFrameTest, ThePanelsGoRightOfAPortraitAndBelowALandscapeOrSquarePicture)
{
    AppSettings.BrowserPhotoViewStyle = 0;
    AppSettings.BrowserIsFileInfoViewHidden = 0;
    AppSettings.BrowserFileInfoW = 400;
    AppSettings.BrowserFileInfoH = 350;
    ASSERT_TRUE(Open(folder.Native()));
    EXPECT_EQ(frame->FileInfoOrientation, kFileInfoNone);
    // Taken with no picture, so the differences below are the room of the file-information panels
    // alone.
    const RECT open = ImageAreaMargins;
    struct Case
    {
        int width, height;
        int orientation;
        LONG right, bottom;
    };
    // On the right the room is the set width, 400; below it is the set height and a splitter, 350
    // + kSplitterSize. The portrait comes again at the end to show that the room below is given
    // back when the panels move to the right.
    for (const Case& c : std::vector<Case>{{48, 64, kFileInfoRight, 400, 0},
                                           {64, 48, kFileInfoBelow, 0, 350 + kSplitterSize},
                                           {50, 50, kFileInfoBelow, 0, 350 + kSplitterSize},
                                           {48, 64, kFileInfoRight, 400, 0}})
    {
        Show(c.width, c.height);
        ASSERT_TRUE(frame->Layout());
        EXPECT_EQ(frame->FileInfoOrientation, c.orientation) << c.width << "x" << c.height;
        // Asked through the interface that the panels use, whose layout number is 2 for right and
        // 1 for below.
        const FileInfoOwner& owner = *frame;
        EXPECT_EQ(owner.PhotoViewLayout(), c.orientation == kFileInfoRight ? 2 : 1) << c.width << "x" << c.height;
        EXPECT_EQ(ImageAreaMargins.right - open.right, c.right) << c.width << "x" << c.height;
        EXPECT_EQ(ImageAreaMargins.bottom - open.bottom, c.bottom) << c.width << "x" << c.height;
    }
    // No picture: nothing placed, nothing moves.
    delete CurrentImage;
    CurrentImage = nullptr;
    ASSERT_TRUE(frame->Layout());
    EXPECT_EQ(frame->FileInfoOrientation, kFileInfoNone);
    // The orientation says none, but the 400 of the last portrait is still reserved.
    EXPECT_EQ(ImageAreaMargins.right - open.right, 400);
    frame->Close();
    // The close must give back that room too, although the orientation no longer tells of it.
    EXPECT_TRUE(SameRect(ImageAreaMargins, startMargins));
}

TEST_F(BrowserFrameTest, ThePhotoViewsPanelsLiveWhileTheBrowserIsOpenAndItsButtonsReachTheMainWindow)
{
    AppSettings.BrowserPhotoViewStyle = 0;
    AppSettings.BrowserIsFileInfoViewHidden = 0;
    Show(64, 48);
    ASSERT_TRUE(Open(folder.Native()));
    const BrowserPhotoView& view = frame->photoView;
    for (HWND panel : {view.fileInfoBasic, view.fileInfoDetail, view.photoCommands})
    {
        ASSERT_TRUE(IsWindow(panel));
        // The panels are children of the main window itself and not of one another.
        EXPECT_EQ(GetParent(panel), main);
    }
    // The commands bar keeps its room at the top of the preview exactly while the panes show.
    EXPECT_EQ(ImageAreaMargins.top, startMargins.top + ScaleByDpi(100));
    RECT bar{};
    GetWindowRect(view.photoCommands, &bar);
    EXPECT_EQ(bar.bottom - bar.top, ScaleByDpi(100));
    // A landscape picture: the basic panel is the band below the preview.
    RECT basic{};
    GetWindowRect(view.fileInfoBasic, &basic);
    EXPECT_EQ(frame->FileInfoOrientation, kFileInfoBelow);
    EXPECT_EQ(basic.bottom - basic.top, ScaleByDpi(76));
    EXPECT_GT(basic.right - basic.left, 0);

    // With a file selected the buttons are on, and they reach the main window's side.
    LVITEMW selected{};
    selected.stateMask = LVIS_SELECTED;
    selected.state = LVIS_SELECTED;
    // Selects the first item of the list; the layout that follows brings the buttons up to date
    // with the selection.
    SendMessageW(frame->ListWindow(), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&selected));
    frame->Layout();
    HWND backups = GetDlgItem(view.photoCommands, 1048);
    ASSERT_TRUE(IsWindowEnabled(backups));
    // Sends the bar the command that a click on the button would send it.
    SendMessageW(view.photoCommands, WM_COMMAND, MAKEWPARAM(1048, BN_CLICKED), reinterpret_cast<LPARAM>(backups));
    ASSERT_EQ(host.backupMenus.size(), 1u);
    RECT button{};
    GetWindowRect(backups, &button);
    // The menu opens at the lower left corner of the button, in screen coordinates.
    EXPECT_EQ(host.backupMenus[0].x, button.left);
    EXPECT_EQ(host.backupMenus[0].y, button.bottom);
    SendMessageW(view.photoCommands, WM_COMMAND, MAKEWPARAM(1058, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(view.photoCommands, 1058)));
    EXPECT_EQ(host.tabs, std::vector<int>{2});

    frame->HidePanes();
    EXPECT_TRUE(SameRect(ImageAreaMargins, startMargins));
    frame->ShowPanes();
    EXPECT_EQ(ImageAreaMargins.top, startMargins.top + ScaleByDpi(100));
    // Copied before the close, because the handles are needed after the view may have dropped
    // them.
    const HWND panels[] = {view.fileInfoBasic, view.fileInfoDetail, view.photoCommands};
    frame->Close();
    for (HWND panel : panels)
        EXPECT_FALSE(IsWindow(panel));
    EXPECT_TRUE(SameRect(ImageAreaMargins, startMargins));
    // A second opening makes them anew.
    ASSERT_TRUE(Open(folder.Native()));
    EXPECT_TRUE(IsWindow(frame->photoView.photoCommands));
    frame->Close();
    EXPECT_TRUE(SameRect(ImageAreaMargins, startMargins));
}

TEST_F(BrowserFrameTest, ThePanelsGetTheCurrentRecordAndNoLocationWithoutACache)
{
    ASSERT_TRUE(Open(folder.Native()));
    ASSERT_GT(FileCount, 0);
    const FileInfoOwner& owner = *frame;
    CurrentFileIndex = 0;
    // The address is compared: the panels get the record in FileList itself and not a copy.
    EXPECT_EQ(owner.CurrentFileEntry(), &FileList[0]);
    CurrentFileIndex = FileCount - 1;
    EXPECT_EQ(owner.CurrentFileEntry(), &FileList[FileCount - 1]);
    // One before the first record and one past the last.
    for (int index : {-1, FileCount})
    {
        CurrentFileIndex = index;
        EXPECT_EQ(owner.CurrentFileEntry(), nullptr) << index;
    }
    // Starts with a text of its own, so the check below shows that a failed lookup leaves it as it
    // was.
    NString location(u"kept");
    EXPECT_FALSE(owner.CachedLocationText(FileList[0], location));
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(location)), u"kept");
    // The index is a global, so it is not left pointing past the list.
    CurrentFileIndex = -1;
    frame->Close();
}

TEST_F(BrowserFrameTest, TheSplittersKeepThePanesWithinTheirLimits)
{
    AppSettings.BrowserFolderViewW = 200;
    ASSERT_TRUE(Open(folder.Native()));
    const int x = AppSettings.BrowserContentViewX;

    // The left splitter: never narrower than 8, never wider than the content pane's x - 60.
    struct Step
    {
        int d;
        int width;
    };
    // The steps build on one another, starting from 200: 200 - 150 = 50, then 50 - 42 = 8. A step
    // that would pass a limit is refused whole and not cut short: from 8, one to the left stays at
    // 8. With x at 600 the upper limit is 540, where one more to the right changes nothing, and
    // 100 to the left gives 440.
    for (const Step& s : std::vector<Step>{{-150, 50},
                                           {-43, 7 + 0 * x},
                                           {-42, 8},
                                           {-1, 8},
                                           {x - 60 - 8, x - 60},
                                           {1, x - 60},
                                           {-100, x - 160}})
    {
        if (s.d == -43)
        {
            // From 50, 43 to the left would leave 7: refused.
            frame->DragSplitter(BrowserFrame::kSplitterLeft, s.d, 0);
            EXPECT_EQ(AppSettings.BrowserFolderViewW, 50);
            continue;
        }
        frame->DragSplitter(BrowserFrame::kSplitterLeft, s.d, 0);
        EXPECT_EQ(AppSettings.BrowserFolderViewW, s.width) << s.d;
    }

    // The tree splitter (folder pane on top) never makes the pane lower than ScaleByDpi(100).
    frame->FolderPaneOnLeft = 0;
    // Unlike the left splitter, this one does not refuse a value that is too small but sets the
    // lowest height.
    frame->DragSplitter(BrowserFrame::kSplitterTree, 0, -5000);
    EXPECT_EQ(AppSettings.BrowserFolderViewH, ScaleByDpi(100));
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    // Here the last argument is a position on the screen, not a distance. Without the client's
    // origin, the menu's 24, the top margin and 12 more, 250 remain, and that becomes the height.
    frame->DragSplitter(BrowserFrame::kSplitterTree, 0,
                        origin.y + 24 + static_cast<int>(ImageAreaMargins.top) + 12 + 250);
    EXPECT_EQ(AppSettings.BrowserFolderViewH, 250);
}

TEST_F(BrowserFrameTest, TheRightPaneCollapsesToTheClientWidthAndComesBackExactly)
{
    ASSERT_TRUE(Open(folder.Native()));
    const int x = AppSettings.BrowserContentViewX;
    HWND right = frame->ToggleWindow(BrowserFrame::kToggleRight);
    ASSERT_NE(right, nullptr);
    // The cell tells the state: 1 while the pane shows, 3 while it is collapsed.
    EXPECT_EQ(frame->ToggleCell(BrowserFrame::kToggleRight), 1);
    // A window that is none of the toggles is not handled, so its command stays free for others.
    EXPECT_FALSE(frame->OnSplitterButton(main));

    // A click of the toggle reaches the frame through the main window's command.
    SendMessageW(right, BM_CLICK, 0, 0);
    EXPECT_EQ(AppSettings.BrowserIsSplitterHorizontalRightHidden, 1);
    EXPECT_EQ(AppSettings.BrowserContentViewX, ClientWidth() - kSplitterSize);
    EXPECT_EQ(frame->ToggleCell(BrowserFrame::kToggleRight), 3);
    // Collapsed, the splitter does not drag.
    HWND splitter = frame->SplitterWindow(BrowserFrame::kSplitterRight);
    SendMessageW(splitter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 100));
    // -1 means that no splitter is being dragged.
    EXPECT_EQ(frame->DraggedSplitter(), -1);

    EXPECT_TRUE(frame->OnSplitterButton(right));
    EXPECT_EQ(AppSettings.BrowserIsSplitterHorizontalRightHidden, 0);
    EXPECT_EQ(AppSettings.BrowserContentViewX, x);

    // Closed while collapsed, the setting keeps the width it had.
    EXPECT_TRUE(frame->OnSplitterButton(right));
    frame->Close();
    // The setting must hold x and not the collapsed position, or the width would be lost at the
    // next opening.
    EXPECT_EQ(AppSettings.BrowserContentViewX, x);
    EXPECT_TRUE(SameRect(ImageAreaMargins, startMargins));

    // Opened again collapsed: the margin counts the width the pane had, through every switch.
    ASSERT_EQ(AppSettings.BrowserIsSplitterHorizontalRightHidden, 1);
    ASSERT_TRUE(Open(folder.Native()));
    EXPECT_EQ(AppSettings.BrowserContentViewX, ClientWidth() - kSplitterSize);
    EXPECT_EQ(frame->ToggleCell(BrowserFrame::kToggleRight), 3);
    // The pane's position is at the client's edge, but the margin is still worked out from x.
    EXPECT_EQ(ImageAreaMargins.left, startMargins.left + x + kSplitterSize);
    frame->HidePanes();
    EXPECT_TRUE(SameRect(ImageAreaMargins, startMargins));
    frame->ShowPanes();
    EXPECT_EQ(ImageAreaMargins.left, startMargins.left + x + kSplitterSize);
    frame->Close();
    EXPECT_EQ(AppSettings.BrowserContentViewX, x);
    EXPECT_TRUE(SameRect(ImageAreaMargins, startMargins));
}

TEST_F(BrowserFrameTest, AWiderWindowMovesTheContentPaneByHalfAndADragMovesItByTheDrag)
{
    ASSERT_TRUE(Open(folder.Native()));
    RECT window{};
    GetWindowRect(main, &window);
    const int x = AppSettings.BrowserContentViewX;
    const LONG left = ImageAreaMargins.left;
    // Half of the 100 added goes to the content pane's x, so it and the left margin both move by
    // 50.
    SetWindowPos(main, nullptr, 0, 0, window.right - window.left + 100, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(frame->Layout());
    EXPECT_EQ(AppSettings.BrowserContentViewX, x + 50);
    EXPECT_EQ(ImageAreaMargins.left, left + 50);

    // The right splitter dragged 200 px to the left.
    HWND splitter = frame->SplitterWindow(BrowserFrame::kSplitterRight);
    RECT before{};
    GetWindowRect(splitter, &before);
    SendMessageW(splitter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 100));
    EXPECT_EQ(frame->DraggedSplitter(), BrowserFrame::kSplitterRight);
    // The pointer is at 4 - 100 = -96 in the splitter's own coordinates. The cast keeps the low 16
    // bits, which read as signed give -96 again.
    SendMessageW(splitter, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(4 - 100), 100));
    // Measured again, as the first move has already shifted the splitter by 100.
    GetWindowRect(splitter, &before);
    // The same coordinates now mean 100 further left, because they are relative to the moved
    // splitter; the two moves make 200.
    SendMessageW(splitter, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(4 - 100), 100));
    SendMessageW(splitter, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(4 - 100), 100));
    EXPECT_EQ(frame->DraggedSplitter(), -1);
    EXPECT_EQ(AppSettings.BrowserContentViewX, x + 50 - 200);
    EXPECT_EQ(ImageAreaMargins.left, left + 50 - 200);
    RECT after{};
    GetWindowRect(splitter, &after);
    // Just the second move lies between the two measurements, hence 100 and not 200.
    EXPECT_EQ(after.left - before.left, -100);
}

TEST_F(BrowserFrameTest, NotificationsOfOtherWindowsAreNotTheLists)
{
    ASSERT_TRUE(Open(folder.Native()));
    NMHDR header{};
    header.hwndFrom = main;
    // A code the list itself sends, so the sender's window is the one thing that tells this
    // notification apart.
    header.code = LVN_ITEMCHANGED;
    LRESULT result = 7;
    EXPECT_FALSE(frame->OnNotify(&header, result));
    EXPECT_FALSE(frame->OnNotify(nullptr, result));
    // The result keeps its starting value when the notification is not handled, so the caller can
    // go on with its own.
    EXPECT_EQ(result, 7);
}

TEST_F(BrowserFrameTest, TheCurrentFileBecomesAPdfAndATargetThatCannotBeMadeFails)
{
    // A 2 x 2 picture of 24 bits, rows padded to four bytes.
    const unsigned char bmp[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                                 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0};
    // The file is 70 bytes: 54 of headers and 16 of pixels, as a row of 2 x 3 = 6 bytes is padded
    // to 8 and there are two rows.
    std::ofstream(folder.Native("d.bmp"), std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
    ASSERT_TRUE(Open(folder.Native()));
    const std::u16string picture = U16(folder.Native("d.bmp"));
    // Looked up by path, so the test does not depend on the order of the list.
    for (int i = 0; i < FileCount; ++i)
        if (std::u16string(FileList[i].Path) == picture)
            CurrentFileIndex = i;
    ASSERT_EQ(std::u16string(FileList[CurrentFileIndex].Path), picture);
    const std::string pdf = folder.Native("out.pdf");
    ASSERT_TRUE(frame->SaveMultipleIntoSinglePDF(U16(pdf).c_str()));
    std::ifstream written(pdf, std::ios::binary);
    std::string head(5, '\0');
    written.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");

    EXPECT_FALSE(frame->SaveMultipleIntoSinglePDF(U16(folder.Native("missing/out.pdf")).c_str()));
    // The folder missing from the target path must not be created on the way to the failure.
    EXPECT_FALSE(fs::exists(folder.Native("missing")));
}
