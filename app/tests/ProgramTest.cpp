// The whole program in process: its start and end in order, the switches that end at once, the rule
// of one instance, the application object and the least main window, and bad input.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/ProductNames.h"
#include "app/SingleInstance.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "imagefile/ImagePlugInHost.h"
#include "imagefile/NImageFile.h"
#include "platform/user/MessageBox.h"
#include "platform/user/tests/InputTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace
{
using apptest::Program;
using apptest::WriteSetting;
using S = ProgramStep;

// From the steady clock, so a change of the system time cannot disturb it. Its zero point has no
// meaning; just the difference of two values is used.
long long MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes the line in one call and treats a short or failed write as fatal, as the parent would
// otherwise wait for or misread a broken report. _exit ends the process at once, without the test
// framework's own ending.
void WriteLine(int fd, const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        ::_exit(12);
}

// The other process, a running instance: TVQ_PROBE_ARG0 is "mutex", "windows" or "both",
// ARG1 the number of main windows, ARG2 the descriptor to report on. It says "ready" once its
// mutex and windows exist, then "copydata <id> <bytes> <path>" for each hand-over and
// "close <ms>" for each WM_CLOSE, and ends when its last window is gone.
int g_report = -1;
// Counts the windows still open; the one that brings it to 0 ends the message loop.
int g_windowsLeft = 0;

// Serves each window of the probe and reports before it acts, so the parent has the line even if
// the process ends right after it.
LRESULT CALLBACK RunningInstanceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_COPYDATA:
    {
        const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        const auto* path = static_cast<const char16_t*>(block->lpData);
        size_t length = 0;
        // The block has a fixed size and the path may be shorter, so the text ends at the first
        // null or at the end of the block: 520 bytes are at most 260 units of two bytes.
        while (length < block->cbData / 2 && path[length])
            ++length;
        WriteLine(g_report, "copydata " + std::to_string(block->dwData) + " " + std::to_string(block->cbData) + " " +
                                Utf16ToUtf8(std::u16string_view(path, length)));
        // The answer to the sender that the data was taken.
        return 1;
    }
    case WM_CLOSE:
        WriteLine(g_report, "close " + std::to_string(MonotonicMs()));
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        // With two windows the first destruction leaves 1 and the loop goes on; the second leaves
        // 0 and ends it.
        if (--g_windowsLeft == 0)
            PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// In an ordinary test run this is skipped. As the other process it sets up what the mode asks for
// and reports. The exit codes 10 to 13 each name the step that failed: mutex, window class, report
// and window.
TEST(Probe, RunningInstance)
{
    if (!tvqtest::IsProbe())
        GTEST_SKIP() << "runs as the other process of the single-instance tests";
    const std::string mode = tvqtest::ProbeArg(0);
    const int windows = std::stoi(tvqtest::ProbeArg(1));
    g_report = std::stoi(tvqtest::ProbeArg(2));
    if (mode != "windows")
    {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
        // An existing mutex also gives a valid handle, so the last error has to be asked; it would
        // mean that another instance runs already and the test's setup is wrong. The handle stays
        // open until the process ends, which is what keeps the instance known.
        if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS)
            ::_exit(10);
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RunningInstanceProc;
    wc.lpszClassName = kMainWindowClass;
    if (mode != "mutex" && !RegisterClassExW(&wc))
        ::_exit(11);
    // The window count is raised in the same loop, once for each window made, so it matches what
    // WM_DESTROY counts down. In "mutex" mode the loop makes none.
    for (int n = 0; mode != "mutex" && n < windows; ++n, ++g_windowsLeft)
        if (!CreateWindowExW(0, kMainWindowClass, kProductName, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10 * n, 10, 200,
                             100, nullptr, nullptr, nullptr, nullptr))
            ::_exit(13);
    // Comes last in the setup, because the parent starts the program under test as soon as it
    // reads this.
    WriteLine(g_report, "ready");
    MSG msg;
    // Greater than 0 ends the loop both at the quit message, which gives 0, and at an error, which
    // gives -1.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    ::_exit(0);
}

// The other process that makes an application object of its own and reports its fading notice's
// window class.
TEST(Probe, FadingNoticeClass)
{
    if (!tvqtest::IsProbe())
        GTEST_SKIP() << "runs as the other process of the application object's tests";
    const int report = std::stoi(tvqtest::ProbeArg(0));
    // The program's folder with its skins and languages.
    SetModuleFileNameForTesting(Utf8ToUtf16(tvqtest::ProbeArg(1)));
    {
        // The inner block ends the object's life before _exit, which runs no destructors.
        MyApplication application(GetModuleHandleW(nullptr), 192, NString(kSettingsKeyPath));
        WriteLine(report, Utf16ToUtf8(U16View(application.fadingNotify.className)));
    }
    ::_exit(0);
}

// A running instance of the probe kind, with its report read when it has ended.
class RunningInstance
{
public:
    // The child writes to the pipe's far end, whose number it gets as an argument. The constructor
    // returns after the line "ready", so the mutex and windows exist when a test goes on.
    RunningInstance(const std::string& mode, int windows)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        // This process closes its own copy of the writing end right after the start; while a copy
        // is open, reading would wait and not come to an end when the child is gone.
        pid = tvqtest::SpawnProbe("RunningInstance", {mode, std::to_string(windows), std::to_string(fds[1])});
        ::close(fds[1]);
        report = fds[0];
        EXPECT_EQ(ReadLine(), "ready");
    }
    // Also covers a test that stops early at an ASSERT: the child does not stay behind with its
    // mutex, which would disturb later tests.
    ~RunningInstance() { End(); }

    // Kills it unless it has ended, and answers every line it wrote after "ready".
    std::vector<std::string> End()
    {
        // -1 means that Exit has already collected the process, so nothing is killed and the
        // report alone is read.
        if (pid > 0)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
        std::vector<std::string> lines;
        // Read after the child's end: what it wrote is still in the pipe, and behind it comes the
        // end of the data, for which ReadLine gives an empty line.
        for (std::string line; report >= 0 && !(line = ReadLine()).empty();)
            lines.push_back(line);
        if (report >= 0)
            ::close(report);
        // Marks the pipe as closed, so a second call, such as the destructor's, gives no lines and
        // closes nothing twice.
        report = -1;
        return lines;
    }
    // Waits for it to end by itself, for at most 30 s; its exit code, -1 when it had to be killed.
    int Exit()
    {
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        pid_t ended = 0;
        // WNOHANG makes the wait return 0 at once while the child still runs, so the time limit
        // can be looked at every 5 ms.
        while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // True both for 0, when the time ran out, and for -1, when the wait itself failed.
        if (ended != pid)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
            return -1;
        }
        pid = -1;
        // A process ended by a signal has no exit code and also gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::string ReadLine()
    {
        // Reads one byte at a time so that nothing after the line break is taken from the next
        // call. The break is dropped; the end of the pipe gives what has been read so far, or an
        // empty text.
        std::string line;
        char c;
        while (::read(report, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    pid_t pid = -1;
    int report = -1;
};

// Runs the program in this process and compares the steps it reached with the expected list. The
// second process that some tests need is a RunningInstance or a probe of its own.
class WholeProgram : public ::testing::Test
{
protected:
    void SetUp() override { ConstructSettingsRecord(); }
    // The handler in the last test refers to that test's local variables and must not stay behind.
    void TearDown() override { SetMessageBoxHandler(nullptr); }

    std::string AppLog() const { return tvqtest::ReadBytes(home.PerUserFolder() + "/_tvq.log"); }
    std::string LibraryLog() const { return tvqtest::ReadBytes(program.Folder() + "/_NLogMsg.txt"); }
    // The steps up to the message loop that every normal start takes.
    static std::vector<ProgramStep> StartedSteps()
    {
        // Compared element by element, so the order counts as much as the presence; a step added
        // to the start has to be added here at its place. A test that switches a step off erases
        // it from its copy.
        return {S::CpuFeaturesLogged,        S::OleInitialized,      S::DpiSet,
                S::SettingsLoaded,           S::OnlineServicesInitialized, S::CommonControlsInitialized,
                S::RandomSeeded,             S::PlugInsStarted,      S::JasPerInitialized,
                S::ViewerStateReset,         S::LanguageLoaded,      S::SkinLoaded,
                S::MainWindowHandleSet,      S::GdiplusStarted,      S::WindowIconsSet,
                S::DropTargetRegistered,     S::ThumbnailCacheOpened, S::PhotoBackUpsLoaded,
                S::MonitorMetricsRead,       S::ChildWindowsCreated, S::EditorsSetUp,
                S::ChannelViewReset,         S::BorderLinesCreated,
                S::MainWindowCreated,        S::CommandLineProcessed, S::OnlineServicesStarted,
                S::WelcomePointersPosted,    S::ScreenCaptureExcluded,
                S::LoopStarted};
    }
    static std::vector<ProgramStep> EndedSteps()
    {
        // Runs from the destruction of the main window, which posts the quit, through the end of
        // the loop to the application object's own end. Put behind StartedSteps, it gives the
        // whole list of a normal run.
        return {S::DestroyStarted,          S::LastViewedFileStored,    S::SlideShowStopped,
                S::SlideShowMusicStopped,   S::OverlayThreadsStopped,   S::PresentationWindowClosed,
                S::ViewerScanStopped,       S::BrowserWorkersStopped,   S::TrayIconRemoved,
                S::FullScreenLeft,          S::UninitializingAppStuff,  S::MediaPlaybackStopped,
                S::AnimationBarClosed,      S::EditorsReset,            S::DescriptionFontDeleted,
                S::PanelsClosed,            S::BorderLinesDestroyed,    S::ChildWindowsDestroyed,
                S::ThumbnailCacheClosed,    S::PhotoBackUpsSaved,       S::UndoHistoryReleased,
                S::FileListsFreed,          S::CurrentImageDeleted,     S::TransitionRendererReleased,
                S::GdiplusShutDown,         S::SettingsSaved,           S::AppStuffUninitialized,
                S::DragDropRevoked,         S::QuitPosted,
                S::LoopEnded,        S::OnlineServicesShutDown, S::LanguageUnloaded, S::OleUninitialized,
                S::PlugInsStopped,   S::JasPerCleanedUp,        S::FileLoadLogDeleted, S::ApplicationDestroyed};
    }
    // Closes the main window as its close box would.
    void CloseWhenIdle()
    {
        program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    }

    apptest::PrivateHome home;
    Program program{home};
};

TEST_F(WholeProgram, StartsShowsTheMainWindowAndEndsInOrder)
{
    // The name says JPEG but the content is no picture, so the file is found and its loading
    // fails, as the load state below expects.
    tvqtest::WriteBytes(home.Folder().Native("photo.jpg"), "not a picture yet");
    // Keeps the handle beyond the run, when MainHwnd is null again, to check that the window is
    // really gone.
    HWND shown = nullptr;
    program.WhenIdle(
        [&]
        {
            shown = MainHwnd;
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(FindWindowW(kMainWindowClass, nullptr), shown);
            EXPECT_TRUE(IsWindowVisible(shown));
            // The file given is shown, here as the picture of a file that could not be read.
            WCHAR title[400] = {};
            GetWindowTextW(shown, title, 400);
            EXPECT_EQ(std::u16string(title), u"[" + Utf8ToUtf16(home.Folder().Native("photo.jpg")) + u"] - " +
                                                 std::u16string(kProductName));
            EXPECT_EQ(MediaLoadState, kMediaLoadFailed);
            // The visible and maximized bits change while the program runs and are masked out,
            // leaving the style the window is made with.
            EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(shown, GWL_STYLE)) & ~(WS_VISIBLE | WS_MAXIMIZE),
                      kMainWindowStyle);
            // "ViewerMaximizeWindow" is on by default.
            EXPECT_TRUE(IsZoomed(shown));
            EXPECT_EQ(TheApplication->GetMainWindow()->GetHwnd(), shown);
            // The default skin's background picture is tiled around the picture, beyond its shadow.
            RECT client{};
            GetClientRect(shown, &client);
            // Makes sure that the strip above the picture is more than 20 pixels high; the point
            // tested below lies 20 above the picture and must not fall into the margin.
            EXPECT_GT(ImagePosition.y, ImageAreaMargins.top + 20);
            NImage tile;
            ASSERT_TRUE(TheApplication->GetSkin()->LoadSkinJpegImage(tile, u"Background", false));
            // The tiles are counted from the client area's corner, so the remainder gives the
            // position within one tile: with a tile 100 wide, x 640 is its column 40.
            const int x = client.right / 2, y = ImagePosition.y - 20;
            EXPECT_EQ(apptest::ClientPixel(shown, x, y), GetPixel(tile.dc, x % tile.width, y % tile.height));
            // No "PlugIns" beside the program: an empty list.
            EXPECT_TRUE(GetImagePlugInHost().plugIns.empty());
            PostMessageW(shown, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(home.Folder().Native("photo.jpg"))}), 0);
    // Start and end are joined and compared as one list, so a step that moved across the message
    // loop is noticed as well.
    std::vector<ProgramStep> expected = StartedSteps();
    for (ProgramStep step : EndedSteps())
        expected.push_back(step);
    EXPECT_EQ(program.reached, expected);
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_EQ(MainHwnd, nullptr);
    EXPECT_EQ(TheApplication, nullptr);

    // The debugger hears the loop start and each step of the end.
    std::vector<std::u16string> mainLines;
    // Other parts write debug lines too; those with this prefix alone belong to the sequence
    // compared here.
    for (const std::u16string& line : program.DebugLines())
        if (line.starts_with(u"Main: "))
            mainLines.push_back(line);
    EXPECT_EQ(mainLines, (std::vector<std::u16string>{
                             u"Main: MessageLoop starting",
                             u"Main: MessageLoop finished",
                             u"Main: MessageLoop finished, g_CubraNetHandler.OnAppShutDown()",
                             u"Main: MessageLoop finished, Language_Uninitialize",
                             u"Main: MessageLoop finished, OleUninitialize",
                             u"Main: MessageLoop finished, UninitializePlugIns",
                             u"Main: MessageLoop finished, Uninitialize",
                         }));
    // The processor's line is the library log's first.
    EXPECT_EQ(LibraryLog().find("vendor: "), 21u) << LibraryLog();
}

TEST_F(WholeProgram, TheSettingsShapeTheMainWindow)
{
    WriteSetting(u"ViewerMaximizeWindow", 0);
    WriteSetting(u"GeneralAlwaysOnTop", 1);
    WriteSetting(u"ViewerUseBackgroundColorInsteadOfSkinColor", 1);
    WriteSetting(u"ViewerClrBackground", RGB(0x30, 0x90, 0x60));
    // This and the two settings below switch off the greetings and the capture exclusion, which is
    // why two steps are taken out of the expected list at the end.
    WriteSetting(u"GeneralShowWelcomeWizard", 0);
    WriteSetting(u"IntroWindowWelcomeShow", 0);
    WriteSetting(u"PrivacyDisableScreenCapture", 0);
    SetCursorPos(10, 10);
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(MainHwnd, nullptr);
            EXPECT_TRUE(GetWindowLongW(MainHwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
            EXPECT_FALSE(IsZoomed(MainHwnd));
            // Without arguments the browser shows the current folder; the viewer behind it shows
            // the background colour once the browser is left.
            MyMainWindow& w = *TheApplication->GetMainWindow();
            EXPECT_TRUE(w.browser.IsShowing());
            w.browser.Close();
            // With no picture the viewer paints nothing but its background, so the middle of the
            // window can be tested for the colour.
            delete CurrentImage;
            CurrentImage = nullptr;
            MediaLoadState = kMediaNothingLoaded;
            InvalidateRect(MainHwnd, nullptr, TRUE);
        });
    // A step of its own, because the repaint asked for above takes place after the first step has
    // returned.
    program.WhenIdle(
        []
        {
            EXPECT_EQ(apptest::ClientCentrePixel(MainHwnd), RGB(0x30, 0x90, 0x60));
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run(), 0);
    std::vector<ProgramStep> expected = StartedSteps();
    // The welcome pointers and the capture exclusion are left out of a run with their settings
    // off; the remaining steps keep their order.
    for (ProgramStep skipped : {S::WelcomePointersPosted, S::ScreenCaptureExcluded})
        std::erase(expected, skipped);
    for (ProgramStep step : EndedSteps())
        expected.push_back(step);
    EXPECT_EQ(program.reached, expected);
}

TEST_F(WholeProgram, AQuitCodeKeepsItsLow16Bits)
{
    // 0x12345 needs 17 bits; cut to 16 it is 0x2345. The loop ends here without the window having
    // been closed.
    program.WhenIdle([] { PostQuitMessage(0x12345); });
    EXPECT_EQ(program.Run(), 0x2345);
    // The main window that was still there went with the application object.
    EXPECT_EQ(FindWindowW(kMainWindowClass, nullptr), nullptr);
    EXPECT_EQ(program.reached.back(), S::ApplicationDestroyed);
}

TEST_F(WholeProgram, ExitClosesEveryRunningInstance300MsApart)
{
    // Windows without the mutex: the switch finds running instances by their main windows.
    RunningInstance running("windows", 2);
    EXPECT_EQ(program.Run({u"-exit"}), 1);
    // The probe ends with 0 after its last window is gone, so both windows were closed and it was
    // not killed.
    EXPECT_EQ(running.Exit(), 0);
    const std::vector<std::string> report = running.End();
    ASSERT_EQ(report.size(), 2u);
    // "close " has 6 characters, and the number after it is the time in milliseconds at which that
    // window got its WM_CLOSE.
    const long long first = std::stoll(report[0].substr(6)), second = std::stoll(report[1].substr(6));
    EXPECT_GE(second - first, 300);
    // Nothing else of the start ran.
    EXPECT_EQ(program.reached, (std::vector<ProgramStep>{S::CpuFeaturesLogged, S::RunningInstancesClosed}));
}

TEST_F(WholeProgram, ExitWithoutARunningInstanceEndsAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(program.Run({u"-exit"}), 1);
    // Less than one pause between two closings: without a window to close there is no waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(program.reached, (std::vector<ProgramStep>{S::CpuFeaturesLogged, S::RunningInstancesClosed}));
}

TEST_F(WholeProgram, RemoveTheIntegrationEndsWithOneAndReadsNoSettings)
{
    // Stored so that there is something to read; that the record's skin name is still empty
    // afterwards shows that the settings were not loaded.
    WriteSetting(u"SkinName", u"Default");
    EXPECT_EQ(program.Run({u"-u"}), 1);
    EXPECT_EQ(program.reached, (std::vector<ProgramStep>{S::CpuFeaturesLogged, S::ShellIntegrationRemoved}));
    EXPECT_TRUE(AppSettings.SkinName.IsEmpty());
    EXPECT_EQ(AppSettings.ViewerClrBackground, 0);
}

TEST_F(WholeProgram, InstallRegistersTheIntegrationAndRemoveTakesItAway)
{
    const std::string list = home.Home() + "/.config/mimeapps.list";
    const std::string entry = home.Home() + "/.local/share/applications/orvanta-vistrel-quelt-27.desktop";
    // Needed for the first run alone: after registering, "-i" goes on to a normal start, while
    // "-u" ends by itself with 1.
    CloseWhenIdle();
    EXPECT_EQ(program.Run({u"-i"}), 0);
    // Checked while registered, so that its absence after the removal means something.
    EXPECT_NE(tvqtest::ReadBytes(list).find("image/jpeg=orvanta-vistrel-quelt-27.desktop;"), std::string::npos);
    EXPECT_NE(tvqtest::ReadBytes(entry).find("MimeType="), std::string::npos);
    EXPECT_EQ(program.Run({u"-u"}), 1);
    EXPECT_EQ(tvqtest::ReadBytes(list).find("orvanta-vistrel-quelt-27"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST_F(WholeProgram, ASwitchAfterAnUnquotedProgramPathStartsTheProgram)
{
    CloseWhenIdle();
    // Without quotes around the path the switch behind it does not count as one: the result is 0
    // from a normal run and not the 1 that "-exit" gives.
    const std::u16string unquoted = program.Path() + u" -exit";
    EXPECT_EQ(program.RunLine(unquoted), 0);
    EXPECT_EQ(program.reached.back(), S::ApplicationDestroyed);
}

TEST_F(WholeProgram, ASecondStartHandsItsPictureToTheRunningInstance)
{
    WriteSetting(u"GeneralUseOnlyOneInstance", 1);
    const std::u16string folder = Utf8ToUtf16(home.Folder().Native());
    const std::u16string picture = folder + u"/holiday photo.jpg";
    // Folder, slash, filler and the 4 characters of ".png" add up to 300: the filler is 300 less
    // the folder's length less 5. The next line guards this sum.
    const std::u16string longPicture = folder + u"/" + std::u16string(300 - folder.size() - 5, u'p') + u".png";
    ASSERT_EQ(longPicture.size(), 300u);
    struct Case
    {
        std::vector<std::u16string> arguments;
        // 1 when a path was handed over, -1 when the running instance got nothing.
        int result;
        std::string handed; // empty: nothing
    } cases[] = {
        {{folder, picture}, 1, "copydata 32 520 " + Utf16ToUtf8(picture)},
        {{picture, u"/other/film.mp4"}, 1, "copydata 32 520 " + Utf16ToUtf8(picture)},
        {{u"/music/song.mp3"}, 1, "copydata 32 520 /music/song.mp3"},
        {{folder}, -1, ""},
        {{folder + u"/show.qsllist"}, -1, ""},
        {{}, -1, ""},
        // Cut to 259 units it would name another file: refused.
        {{longPicture}, -1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments.empty() ? std::string("no arguments") : Utf16ToUtf8(c.arguments[0]));
        // A new instance for each case, with mutex and window, so each report holds the lines of
        // one start.
        RunningInstance running("both", 1);
        // Empties the record, so the checks below see the steps of this run and not those of the
        // case before.
        program.reached.clear();
        EXPECT_EQ(program.Run(c.arguments), c.result);
        const std::vector<std::string> report = running.End();
        EXPECT_EQ(report, c.handed.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.handed});
        EXPECT_EQ(program.reached.back(), S::HandedOver);
        // The second start ends before the online services are set up, whether or not it handed
        // something over.
        EXPECT_EQ(std::count(program.reached.begin(), program.reached.end(), S::OnlineServicesInitialized), 0);
    }
    EXPECT_NE(AppLog().find("The path is too long to hand to the running instance (300 characters): " +
                            Utf16ToUtf8(longPicture)),
              std::string::npos)
        << AppLog();
}

TEST_F(WholeProgram, ASecondStartWithoutAMainWindowToHandToTellsTheUser)
{
    WriteSetting(u"GeneralUseOnlyOneInstance", 1);
    // The mutex says that an instance runs, yet there is no window that could take the path.
    RunningInstance running("mutex", 0);
    // The box has no owner: the message filter of its loop answers it with Enter.
    static std::u16string boxText;
    // Static because a hook procedure cannot capture, so the text of an earlier run in the same
    // process has to be cleared.
    boxText.clear();
    HHOOK hook = SetWindowsHookExW(
        WH_MSGFILTER,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT
        {
            // Runs for messages of a message box's loop. Once the text has been found the
            // condition is false, so no further Enter is sent that could reach another window.
            if (code == MSGF_MESSAGEBOX && boxText.empty())
            {
                const auto* msg = reinterpret_cast<const MSG*>(lParam);
                // A message may belong to a child of the box or to no window; the top window is
                // taken in the first case and the active one in the second.
                HWND box = msg->hwnd ? GetAncestor(msg->hwnd, GA_ROOT) : GetActiveWindow();
                EnumChildWindows(
                    box,
                    [](HWND child, LPARAM) -> BOOL
                    {
                        WCHAR text[256] = {};
                        GetWindowTextW(child, text, 256);
                        // The box's text is in one of its child controls, next to the button; the
                        // search words pick the right one.
                        if (std::u16string(text).find(u"Failed to find") != std::u16string::npos)
                            boxText = text;
                        return TRUE;
                    },
                    0);
                tvqtest::SendKey(VK_RETURN);
            }
            return CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(program.Run({Utf8ToUtf16(home.Folder().Native("a.jpg"))}), -1);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(boxText, u"Failed to find Orvanta Vistrel Instance!\nPlease restart.");
    EXPECT_NE(LibraryLog().find("Failed to find Orvanta Vistrel Instance!"), std::string::npos);
    // The probe has no window to receive anything, so its report must be empty.
    EXPECT_TRUE(running.End().empty());
}

// Window classes of two processes must not share a name here, so one name is read from a probe and
// the other from the program in this process.
TEST_F(WholeProgram, TwoProcessesGiveTheirFadingNoticesDifferentClasses)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The probe gets the program's path because its own lies elsewhere, and the application object
    // looks for skins and languages beside the program.
    const pid_t other = tvqtest::SpawnProbe("FadingNoticeClass", {std::to_string(fds[1]), Utf16ToUtf8(program.Path())});
    ::close(fds[1]);
    std::string theirs;
    char c;
    // Ends at the line break or at the end of the pipe, so a probe that dies early gives an empty
    // name and a failed check, not an endless wait.
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        theirs += c;
    ::close(fds[0]);
    ::waitpid(other, nullptr, 0);
    std::string ours;
    program.WhenIdle(
        [&]
        {
            ours = Utf16ToUtf8(U16View(TheApplication->fadingNotify.className));
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run(), 0);
    EXPECT_TRUE(ours.starts_with("_NFadingNotify-{")) << ours;
    // The prefix has 15 characters and an identifier in braces 38, so 53 in all; the zeros just
    // give the length.
    EXPECT_EQ(ours.size(), std::string("_NFadingNotify-{00000000-0000-0000-0000-000000000000}").size());
    EXPECT_TRUE(theirs.starts_with("_NFadingNotify-{")) << theirs;
    EXPECT_NE(ours, theirs);
}

// Cancels every welcome wizard that opens while it lives, as a user closing it at once would.
class WizardCanceller
{
public:
    // Hooks this thread's window activations for as long as the object lives, so the wizard is
    // caught without the test knowing when it opens.
    WizardCanceller() { hook = SetWindowsHookExW(WH_CBT, OnActivate, nullptr, GetCurrentThreadId()); }
    ~WizardCanceller() { UnhookWindowsHookEx(hook); }
    WizardCanceller(const WizardCanceller&) = delete;
    WizardCanceller& operator=(const WizardCanceller&) = delete;
    // Static because the hook procedure has no object to turn to; it is not reset by a new
    // canceller, so the test sets it to 0 itself.
    static inline int cancelled = 0;

private:
    static LRESULT CALLBACK OnActivate(int code, WPARAM wParam, LPARAM lParam)
    {
        HWND window = reinterpret_cast<HWND>(wParam);
        // For HCBT_ACTIVATE, wParam is the window about to become active. The two control ids
        // together mark the wizard, and other windows pass untouched.
        if (code == HCBT_ACTIVATE && GetDlgItem(window, 1337) && GetDlgItem(window, 1338))
        {
            ++cancelled;
            // Posted, because the window is just being activated; the cancel is handled when its
            // loop runs.
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    HHOOK hook = nullptr;
};

TEST_F(WholeProgram, BadInputGivesDefaultsNeverACrash)
{
    // A hive set aside as damaged starts empty: a first start, which greets the user.
    WizardCanceller canceller;
    WizardCanceller::cancelled = 0;
    struct Case
    {
        const char* name;
        // A function and not a finished text: it also changes settings or files, and that must
        // happen right before its own run, not when the table is built.
        std::function<std::u16string()> prepare; // the command line
    } cases[] = {
        {"unbalanced quotes", [&] { return u"\"" + program.Path() + u"\" \"/unfinished path.jpg -exit"; }},
        {"10,000 arguments",
         [&]
         {
             std::vector<std::u16string> line{program.Path()};
             for (int n = 0; n < 10000; ++n)
                 line.push_back(u"argument " + Utf8ToUtf16(std::to_string(n)) + u".jpg");
             return JoinCommandLine(line);
         }},
        {"a missing skin",
         [&]
         {
             WriteSetting(u"SkinName", u"NoSuchSkin");
             return u"\"" + program.Path() + u"\"";
         }},
        {"a garbage hive",
         [&]
         {
             const std::string hive = home.Home() + "/.config/Orvanta/registry/hkcu.reg";
             std::filesystem::create_directories(home.Home() + "/.config/Orvanta/registry");
             static const char garbage[] = "\x01\xFF[[[garbage\0\n=====\xC3";
             // The bytes include a null, so the length is given from the array's size less the
             // closing null; read as a plain C string the text would stop in the middle.
             tvqtest::WriteBytes(hive, std::string(garbage, sizeof garbage - 1) + std::string(5000, '\x7F'));
             return u"\"" + program.Path() + u"\"";
         }},
    };
    // A path that does not fit the program's buffers is refused with a box that names it.
    std::vector<std::u16string> boxes;
    // Takes the place of the real box: the text is kept for the check and OK is answered, so the
    // run goes on without a user.
    SetMessageBoxHandler(
        [&](HWND, std::u16string_view text, std::u16string_view, UINT)
        {
            boxes.emplace_back(text);
            return IDOK;
        });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::u16string line = c.prepare();
        // The handler is shared by the cases, so the texts of the one before are removed.
        boxes.clear();
        bool shown = false;
        program.WhenIdle(
            [&]
            {
                // Stays false if the step never runs or there is no window, so a program that ends
                // too early fails the check after the run.
                shown = MainHwnd && IsWindowVisible(MainHwnd);
                if (MainHwnd)
                {
                    EXPECT_TRUE(TheApplication->GetSkin()->IsLoaded());
                }
                PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
            });
        program.reached.clear();
        EXPECT_EQ(program.RunLine(line), 0);
        EXPECT_TRUE(shown);
        EXPECT_EQ(program.reached.back(), S::ApplicationDestroyed);
        if (std::string(c.name) == "10,000 arguments")
        {
            // The arguments come as one joined path that is too long to use, which gives exactly
            // one box; the other cases must give none.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(u"argument 0.jpg argument 1.jpg"), std::u16string::npos);
        }
        else
        {
            EXPECT_TRUE(boxes.empty());
        }
    }
    // The counter covers the four cases together, so 1 means that one of them alone opened the
    // wizard.
    EXPECT_EQ(WizardCanceller::cancelled, 1) << "only the empty hive was a first start";
}
} // namespace
