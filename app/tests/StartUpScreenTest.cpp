// The start-up screen as a user meets it: at the start without a file, and from the running
// program; its buttons, its tools menus and its question whether it comes again.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/StartUpScreenDlg.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// What the test does once the screen has opened, and whether a tools menu opened.
std::function<void(HWND)> g_onScreen;
std::function<void(HWND)> g_onMenu;
// The handle stays set after the screen has closed, so that a later IsWindow on it tells whether
// the screen is gone.
HWND g_screen = nullptr;
int g_screensOpened = 0;
int g_menusOpened = 0;
// The commands posted to the main window; the picture opening of 200 is not run.
std::vector<UINT> g_posted;
// Both hooks are set in SetUp and removed in TearDown; the callbacks need the handles to pass the
// call on.
HHOOK g_sent = nullptr, g_got = nullptr;

// Sees a message before its window procedure does. At WM_INITDIALOG the controls already exist, so
// a dialog that has both 1257 and 1053 is taken for the start-up screen. The dialog has not yet
// handled the message at this point, which is why the steps post their input instead of sending
// it.
LRESULT CALLBACK WatchSent(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_INITDIALOG && GetDlgItem(sent->hwnd, 1257) &&
        GetDlgItem(sent->hwnd, 1053))
    {
        ++g_screensOpened;
        g_screen = sent->hwnd;
        if (g_onScreen)
            g_onScreen(sent->hwnd);
    }
    if (code == HC_ACTION && sent->message == WM_INITMENUPOPUP)
    {
        ++g_menusOpened;
        // The popup runs a loop of its own and would wait for a choice, so it is told to end at
        // once. The step gets g_screen, as the message may have gone to another window.
        PostMessageW(sent->hwnd, WM_CANCELMODE, 0, 0);
        EndMenu();
        if (g_onMenu)
            g_onMenu(g_screen);
    }
    return CallNextHookEx(g_sent, code, wParam, lParam);
}

// Asks for PM_REMOVE so that a message that is first peeked at and then taken counts once. An
// lParam of 0 leaves out the notifications of controls, which carry their window there.
LRESULT CALLBACK WatchPosted(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_COMMAND && msg->hwnd == MainHwnd &&
        msg->lParam == 0)
    {
        // The command is recorded before it is turned into WM_NULL; the window then receives a
        // message without effect and no file dialog can hold up the test.
        g_posted.push_back(LOWORD(msg->wParam));
        if (LOWORD(msg->wParam) == 200)
            msg->message = WM_NULL;
    }
    return CallNextHookEx(g_got, code, wParam, lParam);
}

void PressEscape(HWND screen) { PostMessageW(screen, WM_KEYDOWN, VK_ESCAPE, 0); }
// Posted clicks are handled in the order they were posted, so two calls in a row act as two clicks
// of a user.
void Press(HWND screen, int button) { PostMessageW(GetDlgItem(screen, button), BM_CLICK, 0, 0); }

class StartUpScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        // The values the tests start from. The 0 for ViewerMaximizeWindow matters to the test that
        // later expects 1, and the 1 for GeneralShowStartUpScreen to the one that expects 0.
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        WriteSetting(u"GeneralShowStartUpScreen", 1);
        g_onScreen = nullptr;
        g_onMenu = nullptr;
        g_screen = nullptr;
        g_screensOpened = g_menusOpened = 0;
        g_posted.clear();
        // The hooks cover the current thread alone, so the program has to run its windows on the
        // thread of the test.
        g_sent = SetWindowsHookExW(WH_CALLWNDPROC, WatchSent, nullptr, GetCurrentThreadId());
        g_got = SetWindowsHookExW(WH_GETMESSAGE, WatchPosted, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        UnhookWindowsHookEx(g_sent);
        UnhookWindowsHookEx(g_got);
        g_onScreen = nullptr;
        g_onMenu = nullptr;
    }
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
    static void Close() { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); }

    // Declared before the program, which is built from it and is destroyed first.
    apptest::PrivateHome home;
    Program program{home};
};

TEST_F(StartUpScreen, EscapeAtTheStartEndsTheProgram)
{
    g_onScreen = PressEscape;
    EXPECT_EQ(program.Run(), 0);
    EXPECT_EQ(g_screensOpened, 1);
    EXPECT_EQ(AppSettings.GeneralShowStartUpScreen, 1);
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(StartUpScreen, OpenedFromTheRunningProgramEscapeOnlyClosesIt)
{
    // Replaces the 1 of SetUp, so that the first screen is the one the command opens; the step
    // checks the count of 0 first.
    WriteSetting(u"GeneralShowStartUpScreen", 0);
    program.WhenIdle(
        []
        {
            EXPECT_EQ(g_screensOpened, 0);
            g_onScreen = PressEscape;
            // The call returns after the screen has closed: the posted Escape is handled inside
            // it, so g_onScreen must be set before.
            SendMessageW(MainHwnd, WM_COMMAND, 40905, 0);
            EXPECT_EQ(g_screensOpened, 1);
            EXPECT_FALSE(IsWindow(g_screen));
        });
    program.WhenIdle(
        []
        {
            EXPECT_TRUE(IsWindow(MainHwnd));
            EXPECT_TRUE(IsWindowVisible(MainHwnd));
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
}

TEST_F(StartUpScreen, EditAnImageWithTheBoxUncheckedStoresItAndMaximisesTheViewer)
{
    g_onScreen = [](HWND screen)
    {
        // The box comes first, because the second click closes the screen and the state of the box
        // is stored with it.
        Press(screen, 1036);
        Press(screen, 1051);
    };
    program.WhenIdle(
        []
        {
            EXPECT_FALSE(IsWindow(g_screen));
            EXPECT_EQ(AppSettings.GeneralShowStartUpScreen, 0);
            EXPECT_EQ(AppSettings.ViewerMaximizeWindow, 1);
            EXPECT_EQ(g_posted, std::vector<UINT>{200});
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
}

TEST_F(StartUpScreen, ADismissedCreateMenuKeepsTheScreenOpen)
{
    g_onScreen = [](HWND screen) { Press(screen, 1048); };
    bool openAfterMenu = false;
    // The step writes to a local variable by reference. That holds because Run returns before the
    // test ends, and TearDown clears the step.
    g_onMenu = [&](HWND screen)
    {
        openAfterMenu = IsWindow(screen) != 0;
        PressEscape(screen);
    };
    EXPECT_EQ(program.Run(), 0);
    EXPECT_EQ(g_menusOpened, 1);
    EXPECT_TRUE(openAfterMenu);
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(StartUpScreen, ViewOrganizeOpensTheStartUpFolderOrTheLastOneWhenItVanished)
{
    const std::string folder = home.Folder().Native("start here"), elsewhere = home.Folder().Native("elsewhere");
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(elsewhere);
    const std::filesystem::path before = std::filesystem::current_path();
    // The current folder differs from the start-up folder, so a start that merely browsed the
    // current one would fail.
    std::filesystem::current_path(elsewhere);
    WriteSetting(u"BrowserUseStartUpFolder", 1);
    for (const bool vanished : {false, true})
    {
        SCOPED_TRACE(vanished);
        WriteSetting(u"GeneralShowStartUpScreen", 1);
        // The second start's folder is gone: the folder the first one browsed comes instead.
        WriteSetting(u"BrowserszStartUpFolder", Utf8ToUtf16(vanished ? elsewhere + "/gone" : folder));
        g_onScreen = [](HWND screen) { Press(screen, IDOK); };
        program.WhenIdle(
            [&]
            {
                EXPECT_TRUE(Window().browser.IsOpen());
                // Both rounds expect the same folder. In the second, the setting names a missing
                // folder and the current folder is "elsewhere", so the path can come only from
                // what the first round left behind.
                EXPECT_EQ(Utf16ToUtf8(CurrentFolderPath), folder);
                Close();
            });
        EXPECT_EQ(program.Run(), 0);
    }
    // The current folder belongs to the whole process and would otherwise carry over to other
    // tests.
    std::filesystem::current_path(before);
}
} // namespace
