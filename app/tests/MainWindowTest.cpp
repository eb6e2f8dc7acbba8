// The main window as the program makes it: its children and their rebuilding, its size handling, its
// end, and its messages from other windows, other instances and the user.
#include "app/AppCommands.h"
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "app/MainWindowMessages.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "fileops/MediaOpening.h"
#include "formats/BuiltInFormats.h"
#include "viewer/ViewerFolderList.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/user/tests/InputTestSupport.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace
{
using apptest::Program;
using apptest::WriteSetting;
using S = ProgramStep;

// The commands posted to the main window, read as the program's loop takes them.
std::vector<WPARAM> g_commands;
// Kept for CallNextHookEx in the hook procedure and for the unhooking in TearDown.
HHOOK g_commandHook = nullptr;

// A WH_GETMESSAGE hook sees messages taken from the queue. Commands delivered with SendMessage
// bypass it, so what the tests send directly does not show up in g_commands, while what the window
// posts in answer does.
LRESULT CALLBACK RecordCommands(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    // PM_REMOVE keeps a message that is merely peeked at from being counted twice. A zero lParam
    // leaves out the commands that come from child controls, which carry the control's window
    // handle there.
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_COMMAND && msg->hwnd == MainHwnd &&
        msg->lParam == 0)
        g_commands.push_back(msg->wParam);
    return CallNextHookEx(g_commandHook, code, wParam, lParam);
}

// The identifiers of the first pop-up that opens, which is closed at once; and the answer given to
// the first dialog that opens (a message box), if any.
std::vector<UINT> g_openedMenu;
// The hook below uses the value once and empties it, so each expected question needs its own
// answer set beforehand. With no value, a dialog is left alone.
std::optional<int> g_dialogAnswer;
HHOOK g_sentHook = nullptr;

// A WH_CALLWNDPROC hook runs before the window procedure gets a sent message. WM_INITMENUPOPUP and
// WM_INITDIALOG both arrive this way, from inside modal loops in which no test step could act.
LRESULT CALLBACK WatchSent(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // A list that already has entries blocks further recording, so a test that opens menus in
    // several runs must clear it before each one.
    if (code == HC_ACTION && sent->message == WM_INITMENUPOPUP && g_openedMenu.empty())
    {
        HMENU menu = reinterpret_cast<HMENU>(sent->wParam);
        // GetMenuItemID gives -1 for an item that opens a submenu, so such items stand in the list
        // as the largest UINT, and the contents of their submenus are not recorded.
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
            g_openedMenu.push_back(GetMenuItemID(menu, i));
        // The menu has to be ended from here, because its modal loop would otherwise hold the
        // program and the next step would wait for a person to close it.
        PostMessageW(sent->hwnd, WM_CANCELMODE, 0, 0);
        EndMenu();
    }
    if (code == HC_ACTION && sent->message == WM_INITDIALOG && g_dialogAnswer)
    {
        // The answer is posted so that the dialog finishes its set-up first. It then arrives as if
        // the button with that identifier, such as IDNO, had been pressed.
        PostMessageW(sent->hwnd, WM_COMMAND, static_cast<WPARAM>(*g_dialogAnswer), 0);
        g_dialogAnswer.reset();
    }
    return CallNextHookEx(g_sentHook, code, wParam, lParam);
}

// Runs the whole program with two hooks on its thread, one for posted commands and one for menus
// and dialogs. Steps queued with WhenIdle act on the live window, and Run returns after the window
// has closed. One Program object can be run several times in a test, with settings changed between
// the runs.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        // The recorders are globals, so whatever an earlier test left in them would be taken for
        // this test's commands, menu or answer.
        g_commands.clear();
        g_openedMenu.clear();
        g_dialogAnswer.reset();
        // Both hooks are bound to the current thread, the one on which Run is called. That is why
        // no module handle is needed and why other programs' messages do not reach them.
        g_commandHook = SetWindowsHookExW(WH_GETMESSAGE, RecordCommands, nullptr, GetCurrentThreadId());
        g_sentHook = SetWindowsHookExW(WH_CALLWNDPROC, WatchSent, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        // The hooks go first, so that nothing is recorded once the test is over.
        UnhookWindowsHookEx(g_commandHook);
        UnhookWindowsHookEx(g_sentHook);
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
    }

    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
    static void Close() { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); }
    // A shown file without its loader: the path and, unless empty, a picture.
    static void Show(const std::string& path, bool withPicture = true)
    {
        // CurrentImage owns its object, so the former one is freed before the new one takes its
        // place. The next run or TearDown frees the one made here.
        delete CurrentImage;
        CurrentImage = new NImageFile();
        CurrentImage->SetFileName(Utf8ToUtf16(path).c_str());
        if (withPicture)
            CurrentImage->image.Create(64, 48, 24, RGB(200, 30, 30));
        // No loader runs here, so the state has to be set by hand. A test that wants another state
        // must set it after calling Show.
        MediaLoadState = kMediaLoaded;
    }

    apptest::PrivateHome home;
    Program program{home};
};

// Reads back a band of the rebar. Just the fields named in fMask are filled and the others stay
// zero, so a test that looks at a further field must add its flag here.
REBARBANDINFOW Band(HWND rebar, int index)
{
    REBARBANDINFOW band{};
    // The size tells the control which version of the structure it is given, so it has to be set
    // before the message is sent.
    band.cbSize = sizeof band;
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_BACKGROUND | RBBIM_HEADERSIZE;
    SendMessageW(rebar, RB_GETBANDINFOW, index, reinterpret_cast<LPARAM>(&band));
    return band;
}

// Each channel within one step of the other: a gradient across the screen reaches its end colour
// within a step at its last pixel.
bool Near(COLORREF a, COLORREF b)
{
    // A COLORREF holds red in the lowest byte, then green, then blue, and the three shifts pick
    // them in turn. Channels of 0x80 and 0x81 count as near, 0x80 and 0x82 do not.
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1)
            return false;
    return true;
}

// Selects the bitmap into a memory device context of its own to read one pixel. GDI lets a bitmap
// be selected into one context at a time, so this works while no other one holds it.
COLORREF BitmapPixel(HBITMAP bitmap, int x, int y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF c = GetPixel(dc, x, y);
    // The bitmap must be out of the context before the context is deleted, so that it is free for
    // its owner to use or delete again.
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

TEST_F(MainWindow, BuildsItsChildrenAndRebuildsThemWithTheSameImageAreaTop)
{
    // A start without arguments opens the browser; these look at the viewer's bars.
    program.WhenIdle([] { Window().browser.Close(); });
    program.WhenIdle(
        [&]
        {
            MyMainWindow& w = Window();
            HWND rebar = w.reBar.GetHwnd();
            ASSERT_NE(rebar, nullptr);
            // The menu bar, the tabs and the current tab's tool bar.
            ASSERT_EQ(SendMessageW(rebar, RB_GETBANDCOUNT, 0, 0), 3);
            // TB_GETBUTTONSIZE packs the width into the low word and the height into the high
            // word.
            const int menuHeight = HIWORD(SendMessageW(w.menuBar.GetHwnd(), TB_GETBUTTONSIZE, 0, 0));
            EXPECT_GT(menuHeight, 0);
            const UINT bandStyle = RBBS_BREAK | RBBS_VARIABLEHEIGHT | RBBS_NOGRIPPER;

            const REBARBANDINFOW menuBand = Band(rebar, 0);
            EXPECT_EQ(menuBand.hwndChild, w.menuBar.GetHwnd());
            EXPECT_EQ(menuBand.fStyle, bandStyle);
            EXPECT_EQ(menuBand.cyMinChild, static_cast<UINT>(menuHeight));
            EXPECT_EQ(menuBand.cxHeader, 5u);
            // The skin's menu gradient, left to right across the screen.
            ASSERT_NE(menuBand.hbmBack, nullptr);
            EXPECT_EQ(BitmapPixel(menuBand.hbmBack, 0, 0), SkinColour(u"MenuBackgroundGradientLeftColor"));
            // The gradient spans the screen, so its last pixel is at the width less one: 1919 on a
            // screen of 1920.
            EXPECT_TRUE(Near(BitmapPixel(menuBand.hbmBack, GetSystemMetrics(SM_CXSCREEN) - 1, 0),
                             SkinColour(u"MenuBackgroundGradientRightColor")));

            const REBARBANDINFOW tabBand = Band(rebar, 1);
            EXPECT_EQ(tabBand.hwndChild, w.tabCtrl.GetHwnd());
            EXPECT_EQ(tabBand.fStyle, bandStyle);
            EXPECT_EQ(tabBand.cyMinChild, static_cast<UINT>(ScaleByDpi(36)));
            EXPECT_EQ(tabBand.hbmBack, nullptr);
            EXPECT_EQ(w.tabCtrl.CurrentTab(), MyMainTabCtrl::kTabCommon);

            const REBARBANDINFOW toolBand = Band(rebar, 2);
            EXPECT_EQ(toolBand.hwndChild, w.tabCtrl.toolBars[MyMainTabCtrl::kTabCommon].GetHwnd());
            EXPECT_EQ(toolBand.fStyle, static_cast<UINT>(RBBS_BREAK | RBBS_NOGRIPPER));
            const int toolHeight = w.tabCtrl.ToolBarHeight();
            EXPECT_GT(toolHeight, 0);
            EXPECT_EQ(toolBand.cyMinChild, static_cast<UINT>(toolHeight));

            const LONG top = ImageAreaMargins.top;
            // The image area begins below the three bands, so its top margin is the sum of their
            // heights. The 36 of the tab band is scaled by the DPI, here and in the window alike.
            EXPECT_EQ(top, menuHeight + ScaleByDpi(36) + toolHeight);
            // Several rounds show that the margin does not creep: it has to fall to 0 with the
            // children and come back to the same value. A height added twice or not taken off
            // would differ by the second round at the latest.
            for (int round = 0; round < 3; ++round)
            {
                w.DestroyChildWindows();
                EXPECT_EQ(ImageAreaMargins.top, 0) << round;
                w.CreateChildWindows();
                EXPECT_EQ(ImageAreaMargins.top, top) << round;
            }

            // The status bar and the thumbnail bar ("ViewerShowMiniaturesBar" is on by default) are
            // children; the hover controls are pop-ups the main window owns.
            EXPECT_EQ(GetParent(w.statusBar.GetHwnd()), MainHwnd);
            EXPECT_EQ(GetParent(w.thumbnailBar.GetHwnd()), MainHwnd);
            EXPECT_EQ(GetParent(w.descriptionWindow.GetHwnd()), MainHwnd);
            EXPECT_EQ(GetParent(w.navigator.GetHwnd()), MainHwnd);
            EXPECT_NE(w.modernMenu.GetHwnd(), nullptr);
            for (HoverControl* hover : {&w.hoverTop, &w.hoverLeft, &w.hoverRight})
            {
                ASSERT_NE(hover->GetHwnd(), nullptr);
                // A pop-up has an owner and not a parent, so the link is read with GW_OWNER, where
                // the real children above are checked with GetParent.
                EXPECT_EQ(GetWindow(hover->GetHwnd(), GW_OWNER), MainHwnd);
                EXPECT_TRUE(GetWindowLongW(hover->GetHwnd(), GWL_STYLE) & WS_POPUP);
            }
            EXPECT_EQ(std::u16string(w.hoverTop.BorderPictureName()), u"HoverBorderTop");
            EXPECT_EQ(std::u16string(w.hoverRight.SymbolPictureName()), u"HoverArrowRight");
            for (HWND line : {BorderLineLeft, BorderLineRight, BorderLineTop, BorderLineBottom})
            {
                ASSERT_NE(line, nullptr);
                EXPECT_EQ(GetParent(line), MainHwnd);
                // The low five bits of a static control's style hold its type; the mask removes
                // the general window styles before the comparison.
                EXPECT_EQ(GetWindowLongW(line, GWL_STYLE) & 0x1F, static_cast<LONG>(SS_BLACKFRAME));
            }
            EXPECT_NE(w.DescriptionFont(), nullptr);
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
    // The handles are globals and must be cleared when their windows go, or a later run in the
    // same process would find stale ones.
    EXPECT_EQ(BorderLineLeft, nullptr);
}

TEST_F(MainWindow, MinimisingGoesToTheTrayOnlyWhenTheSettingSaysSo)
{
    for (const int tray : {0, 1})
    {
        SCOPED_TRACE(tray);
        WriteSetting(u"GeneralMinimizeToSysTray", tray);
        // The window is minimised in one step and looked at in the next, after the messages caused
        // by the change have been handled.
        program.WhenIdle([] { ShowWindow(MainHwnd, SW_MINIMIZE); });
        program.WhenIdle(
            [&]
            {
                EXPECT_TRUE(IsIconic(MainHwnd));
                // A minimised window still counts as visible to IsWindowVisible, so a false result
                // here means it was hidden in favour of the tray icon.
                EXPECT_EQ(IsWindowVisible(MainHwnd) != FALSE, tray == 0);
                EXPECT_EQ(TrayIconShown, tray);
                Close();
            });
        EXPECT_EQ(program.Run(), 0);
        // The icon has to go with the program, even though the window was still minimised to the
        // tray when it was closed.
        EXPECT_EQ(TrayIconShown, 0);
    }
}

TEST_F(MainWindow, TheLastViewedFileIsTheShownOneWhileItExists)
{
    const std::string path = home.Folder().Native("shown.jpg");
    for (const bool deleted : {false, true})
    {
        SCOPED_TRACE(deleted);
        // Written anew in each round. The file must exist when it is shown, and the second round
        // then removes it before the close.
        tvqtest::WriteBytes(path, "a picture's bytes");
        program.WhenIdle(
            [&]
            {
                Show(path);
                if (deleted)
                    std::filesystem::remove(path);
                Close();
            });
        EXPECT_EQ(program.Run(), 0);
        // AppSettings is still readable after Run, so the test sees what the closing window
        // stored: the path in the first round and an empty text in the second.
        EXPECT_EQ(std::u16string(AppSettings.BrowserLastViewedFile), deleted ? u"" : Utf8ToUtf16(path));
        EXPECT_EQ(CurrentImage, nullptr);
    }
}

TEST_F(MainWindow, TheCacheIsEmptiedAtTheEndOnlyWhenPrivacyAsks)
{
    for (const int empty : {0, 1})
    {
        SCOPED_TRACE(empty);
        WriteSetting(u"PrivacyEmptyCacheOnExit", empty);
        // The list of reached steps carries over between runs of the same Program. Left uncleared,
        // it could mix the steps of one run with those of another.
        program.reached.clear();
        program.WhenIdle(Close);
        EXPECT_EQ(program.Run(), 0);
        const auto at = std::find(program.reached.begin(), program.reached.end(), S::CacheFilesDeleted);
        EXPECT_EQ(at != program.reached.end(), empty == 1);
        if (at != program.reached.end())
        {
            // The neighbours fix the order: the settings are saved, then the cache files are
            // deleted, then the rest is shut down. Moving the deletion to either side fails here
            // even though it still happens.
            EXPECT_EQ(at[-1], S::SettingsSaved);
            EXPECT_EQ(at[1], S::AppStuffUninitialized);
        }
    }
}

TEST_F(MainWindow, EveryPrivateMessageWithAnyValuesLeavesTheWindowWhole)
{
    program.WhenIdle(
        []
        {
            // Indexes far past every list, and the values between the messages that nothing uses.
            for (UINT offset = 601; offset <= 629; ++offset)
                PostMessageW(MainHwnd, WM_APP + offset, 1000000, 0);
            // -1 turned into a WPARAM is the largest value it can hold, and it becomes a negative
            // index again if the handler reads it as signed. Both kinds of bounds are tried that
            // way.
            PostMessageW(MainHwnd, WM_APP_OPENSUBFOLDER, static_cast<WPARAM>(-1), 0);
            PostMessageW(MainHwnd, WM_APP_SHOWFILE, static_cast<WPARAM>(-1), 0);
            // A posted pointer is read after this step has returned. A string literal is still
            // there by then, where a local buffer would not be.
            PostMessageW(MainHwnd, WM_APP_INTROCLOSED, 1, reinterpret_cast<LPARAM>(u"Nothing of ours"));
        });
    program.WhenIdle(
        []
        {
            ASSERT_TRUE(IsWindow(MainHwnd));
            EXPECT_TRUE(IsWindowVisible(MainHwnd));
            // None of the huge or negative indexes may have been stored as the current file.
            EXPECT_EQ(CurrentFileIndex, 0);
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
}

TEST_F(MainWindow, ClosingAsksForUnsavedEditsAndCancelKeepsTheWindow)
{
    program.WhenIdle(
        []
        {
            // Show marks the file as loaded, so the state for an unsaved picture is set after it.
            Show("/nowhere/made.png");
            // A picture made without a file counts as unsaved.
            MediaLoadState = kMediaWithoutFile;
            // The answer has to be in place before the close is handled, since the hook uses it at
            // the moment the question opens.
            g_dialogAnswer = IDCANCEL;
            Close();
        });
    program.WhenIdle(
        []
        {
            EXPECT_TRUE(IsWindow(MainHwnd));
            // Cancel leaves the picture as it was, still unsaved, so the second close asks again
            // and needs an answer of its own.
            EXPECT_EQ(MediaLoadState, kMediaWithoutFile);
            g_dialogAnswer = IDNO;
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
    // IDNO closes without saving, and the global handle is cleared at the end of the run.
    EXPECT_EQ(MainHwnd, nullptr);
}

TEST_F(MainWindow, AHandOverOpensThePathOnlyInSingleInstanceMode)
{
    const std::string folder = home.Folder().Native("pictures");
    std::filesystem::create_directories(folder);
    // The path is in quotes and has a space in its name, so the text has to be unquoted and kept
    // in one piece. The folder exists, but the picture itself is not written.
    const std::u16string quoted = u"\"" + Utf8ToUtf16(folder) + u"/a b.jpg\"";
    for (const int single : {0, 1})
    {
        SCOPED_TRACE(single);
        WriteSetting(u"GeneralUseOnlyOneInstance", single);
        program.WhenIdle(
            [&]
            {
                // Emptied first, so that a folder left from the start or from the earlier round
                // cannot pass for the result of the hand-over.
                CurrentFolderPath[0] = 0;
                // cbData counts bytes, and the terminator belongs to the block. A text of 10
                // characters is 11 units of 2 bytes, which makes 22.
                COPYDATASTRUCT block{kHandOverCopyDataId, static_cast<DWORD>((quoted.size() + 1) * 2),
                                     const_cast<char16_t*>(quoted.c_str())};
                // WM_COPYDATA has to be sent, because the block is valid just for the length of
                // the call. The answer is 1 when the path is taken and 0 when several instances
                // are allowed.
                EXPECT_EQ(SendMessageW(MainHwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block)), single);
                EXPECT_EQ(std::u16string(CurrentFolderPath), single ? Utf8ToUtf16(folder) : u"");
            });
        program.WhenIdle(
            [&]
            {
                // The running window comes to the front once it has taken the path.
                if (single)
                {
                    // Checked a step later than the hand-over, because the window comes forward
                    // after the message has been answered.
                    EXPECT_EQ(GetForegroundWindow(), MainHwnd);
                }
                Close();
            });
        EXPECT_EQ(program.Run(), 0);
    }
}

TEST_F(MainWindow, TheMinimumSizeHoldsOnlyWhileTheWindowIsVisible)
{
    program.WhenIdle(
        []
        {
            for (const bool visible : {true, false})
            {
                ShowWindow(MainHwnd, visible ? SW_SHOW : SW_HIDE);
                // The structure starts at zero and the message is sent directly, so a 0 read back
                // means that the window set no minimum while hidden.
                MINMAXINFO info{};
                SendMessageW(MainHwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
                EXPECT_EQ(info.ptMinTrackSize.x, visible ? 900 : 0) << visible;
                EXPECT_EQ(info.ptMinTrackSize.y, visible ? 500 : 0) << visible;
            }
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
}

TEST_F(MainWindow, KeysAndAppCommandsBecomeCommands)
{
    // A start without arguments opens the browser at its first file; the keys are the viewer's.
    program.WhenIdle([] { Window().browser.Close(); });
    program.WhenIdle(
        []
        {
            // Starting up and closing the browser may have posted commands of their own. The list
            // is emptied so that the exact comparison in the next step sees the three keys alone.
            g_commands.clear();
            // Simulated keys go to the foreground window, so the main window must be in front
            // before any key is sent.
            SetForegroundWindow(MainHwnd);
            // Alt+F1 to Alt+F3: the first three open-with programs.
            for (WORD key : {VK_F1, VK_F2, VK_F3})
                tvqtest::SendKey(key, {VK_MENU});
        });
    program.WhenIdle(
        []
        {
            EXPECT_EQ(g_commands, (std::vector<WPARAM>{40400, 40401, 40402}));
            g_commands.clear();
            // The browser's back and forward buttons step through the files; the other commands of
            // the keyboard's extra buttons are not the window's.
            for (UINT command : {1u, 2u, 8u})
                PostMessageW(MainHwnd, WM_APPCOMMAND, reinterpret_cast<WPARAM>(MainHwnd),
                             MAKELPARAM(0, command));
        });
    program.WhenIdle(
        []
        {
            // Command 1 is backward and 2 is forward, each held in the high word of lParam. 8 is
            // the volume mute key and must add nothing, which comparing the whole list proves.
            EXPECT_EQ(g_commands, (std::vector<WPARAM>{kCommandPreviousFile, kCommandNextFile}));
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
}

TEST_F(MainWindow, AContextClickOpensTheMenuOfTheShownFilesKind)
{
    struct Case
    {
        const char* name;
        UINT mark; // an item only that menu holds
    };
    // The three names differ in extension and none of the files is written to disk. Show sets the
    // name without a loader, so the extension is what tells the kinds apart.
    for (const Case& c : {Case{"photo.jpg", 40914}, Case{"clip.mp4", 274}, Case{"song.mp3", 272}})
    {
        SCOPED_TRACE(c.name);
        g_openedMenu.clear();
        // A start without arguments opens the browser; the click is the viewer's.
        program.WhenIdle([] { Window().browser.Close(); });
        program.WhenIdle(
            [&]
            {
                Show(home.Folder().Native(c.name));
                SetForegroundWindow(MainHwnd);
                RECT client{};
                GetClientRect(MainHwnd, &client);
                // A client rectangle starts at 0,0, so half of right and bottom is its centre. It
                // is then converted, because the pointer is moved in screen coordinates.
                POINT centre{client.right / 2, client.bottom / 2};
                ClientToScreen(MainHwnd, &centre);
                tvqtest::MouseTo(centre);
                tvqtest::Click(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
            });
        program.WhenIdle(
            [&]
            {
                // The menu is already closed by now; the hook noted its items while it was
                // opening.
                EXPECT_NE(std::find(g_openedMenu.begin(), g_openedMenu.end(), c.mark), g_openedMenu.end());
                Close();
            });
        EXPECT_EQ(program.Run(), 0);
    }
}

TEST_F(MainWindow, ASkinWithoutItsPicturesAndColoursGivesTheDefaults)
{
    // The program's skins: the shipped one, and one that is only a name.
    const std::string skins = program.Folder() + "/Skins";
    // Removing the path takes away a link and not what it points to. It has to go before a real
    // directory of that name can be made, to hold both skins.
    std::filesystem::remove(skins);
    std::filesystem::create_directories(skins + "/Bare");
    // The shipped skin stays within reach under its own name, beside the one that has no pictures.
    std::filesystem::create_directory_symlink(std::string(TVQ_BIN_DIR) + "/Skins/Default", skins + "/Default");
    tvqtest::WriteBytes(skins + "/Bare/Bare.ini", "[Skin]\nName=Bare\n");
    WriteSetting(u"SkinName", u"Bare");
    // A start without arguments opens the browser; these look at the viewer's bars.
    program.WhenIdle([] { Window().browser.Close(); });
    program.WhenIdle(
        [&]
        {
            MyMainWindow& w = Window();
            ASSERT_NE(w.reBar.GetHwnd(), nullptr);
            EXPECT_EQ(SendMessageW(w.reBar.GetHwnd(), RB_GETBANDCOUNT, 0, 0), 3);
            EXPECT_FALSE(w.hoverBorderTopImage.valid);
            EXPECT_FALSE(w.fullScreenControlsImage.valid);
            EXPECT_FALSE(w.backgroundImage);
            // White is the start colour used when the skin names none. The first pixel of the menu
            // gradient below has to be white for the same reason.
            EXPECT_EQ(w.backgroundStart, RGB(255, 255, 255));
            const REBARBANDINFOW menuBand = Band(w.reBar.GetHwnd(), 0);
            ASSERT_NE(menuBand.hbmBack, nullptr);
            EXPECT_EQ(BitmapPixel(menuBand.hbmBack, 0, 0), RGB(255, 255, 255));
            // The rebuilt children keep their place without the pictures too.
            const LONG top = ImageAreaMargins.top;
            w.DestroyChildWindows();
            w.CreateChildWindows();
            EXPECT_EQ(ImageAreaMargins.top, top);
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
}

// Five flat-colour pictures p000.bmp to p004.bmp in the test's folder, the list built at once.
class FolderOfPictures : public MainWindow
{
protected:
    // The base set-up comes first, as it builds the settings record and places the hooks. The
    // pictures are then saved before any run begins.
    void SetUp() override
    {
        MainWindow::SetUp();
        RegisterBuiltInFormats();
        for (int i = 0; i < 5; ++i)
        {
            // The colour changes with the index, from RGB(0, 200, 90) for p000 to RGB(160, 80, 90)
            // for p004, so the files differ in content as well as in name.
            NImage picture(320, 200, 24, RGB(40 * i, 200 - 30 * i, 90));
            ASSERT_EQ(SaveImageFile(&picture, Path(i).c_str(), kFileTypeBMP, nullptr), 0);
        }
    }
    std::u16string Path(int i) const { return home.Folder().Wide("p00" + std::to_string(i) + ".bmp"); }
    // The shown file's index in the folder, -1 when another or none is shown.
    int Shown() const
    {
        // A file object without a valid picture counts as nothing shown, even when its name is in
        // the folder.
        if (!CurrentImage || !CurrentImage->image.valid)
            return -1;
        // The answer comes from the name of the loaded file and not from CurrentFileIndex, so the
        // tests notice when the index moves but the picture does not.
        for (int i = 0; i < 5; ++i)
            if (std::u16string(CurrentImage->GetFileName()) == Path(i))
                return i;
        return -1;
    }
    // The list as the scan gives it, built on this thread.
    void BuildList()
    {
        // With this set, the scan is done by the time the call returns, so FileCount can be
        // checked at once and the commands that follow find all five files.
        SyncFileListScan = 1;
        BuildViewerFileList(Path(0).c_str(), home.Folder().Wide().c_str());
        ASSERT_EQ(FileCount, 5);
    }
    // The command is carried out before the call returns, so its effect can be checked on the next
    // line. Being sent, it also stays out of g_commands.
    static void Command(UINT id) { SendMessageW(MainHwnd, WM_COMMAND, id, 0); }
    // Starting with a picture brings up the viewer. A start without arguments would open the
    // browser instead.
    int Run() { return program.Run({Path(0)}); }
};

TEST_F(FolderOfPictures, NextPreviousFirstAndLastWithAndWithoutWrap)
{
    program.WhenIdle(
        [this]
        {
            BuildList();
            EXPECT_EQ(Shown(), 0);
            Command(kCommandNextFile);
            EXPECT_EQ(Shown(), 1);
            EXPECT_EQ(PreviousFileIndex, 0);
            Command(kCommandLastFile);
            EXPECT_EQ(Shown(), 4);
            // The program is already running, so the live record is changed; the same goes for
            // switching it back below.
            AppSettings.ViewerWrapAround = 1;
            Command(kCommandNextFile);
            EXPECT_EQ(Shown(), 0);
            Command(kCommandPreviousFile);
            EXPECT_EQ(Shown(), 4);
            AppSettings.ViewerWrapAround = 0;
            Command(kCommandNextFile);
            EXPECT_EQ(Shown(), 4);
            Command(kCommandFirstFile);
            EXPECT_EQ(Shown(), 0);
            Command(kCommandPreviousFile);
            EXPECT_EQ(Shown(), 0);
            // Reload keeps the file; an index past the list does nothing.
            Command(kCommandReload);
            EXPECT_EQ(Shown(), 0);
            // 99 is past the five entries of the list, so Reload has nothing to load and the shown
            // picture stays. The index is put right again before the close.
            CurrentFileIndex = 99;
            Command(kCommandReload);
            EXPECT_EQ(Shown(), 0);
            CurrentFileIndex = 0;
            Close();
        });
    EXPECT_EQ(Run(), 0);
}

TEST_F(FolderOfPictures, NextInASlideshowStepsTheSlideshowAndDeleteOnTheEditTabDeletesTheObject)
{
    program.WhenIdle(
        [this]
        {
            BuildList();
            // The flag is set for this one command. It makes Next act on the slideshow's timer
            // instead of stepping to the next file itself.
            SlideShowRunning = 1;
            Command(kCommandNextFile);
            SlideShowRunning = 0;
            MSG msg{};
            // Taking the timer message out of the queue proves that it was posted and keeps the
            // program from acting on it, so the first picture is still shown afterwards.
            ASSERT_TRUE(PeekMessageW(&msg, MainHwnd, WM_TIMER, WM_TIMER, PM_REMOVE));
            EXPECT_EQ(msg.wParam, kTimerSlideShow);
            EXPECT_EQ(Shown(), 0);
            Window().SelectMainTab(MyMainTabCtrl::kTabEdit);
            Command(kCommandDelete);
        });
    program.WhenIdle(
        [this]
        {
            // The sent Delete is not recorded, so the one entry is the command the window posted
            // in its place because the edit tab was current.
            EXPECT_EQ(g_commands, (std::vector<WPARAM>{kCommandDeleteObject}));
            EXPECT_EQ(Shown(), 0);
            // The editor's Delete marks the picture changed even with nothing to delete: closed
            // without the question whether to save it.
            Window().objectEditor.SetModified(false, false);
            Window().UndoHistory().Clear();
            Window().SelectMainTab(MyMainTabCtrl::kTabCommon);
            Close();
        });
    EXPECT_EQ(Run(), 0);
    // All five files must still be on disk: the command went to the editor's object and not to the
    // shown picture's file.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(home.Folder().Native("p00" + std::to_string(i) + ".bmp"))));
}

TEST_F(FolderOfPictures, AGrayedMenuItemsCommandDoesNothingWhateverSendsIt)
{
    program.WhenIdle(
        [this]
        {
            BuildList();
            HMENU menu = Window().menuBar.GetMenu();
            ASSERT_NE(menu, nullptr);
            // GetMenuState gives -1 for an item it cannot find. Without this check, graying an
            // absent item would do nothing and the test would prove nothing.
            ASSERT_NE(GetMenuState(menu, kCommandNextFile, MF_BYCOMMAND), static_cast<UINT>(-1));
            EnableMenuItem(menu, kCommandNextFile, MF_BYCOMMAND | MF_GRAYED);
            SetForegroundWindow(MainHwnd);
            // Page Down is Next's accelerator.
            tvqtest::SendKey(VK_NEXT);
        });
    program.WhenIdle(
        [this]
        {
            EXPECT_EQ(Shown(), 0);
            // The key went through the accelerator table and this one goes straight to the window.
            // Both must be refused while the item is grayed.
            Command(kCommandNextFile);
            EXPECT_EQ(Shown(), 0);
            EnableMenuItem(Window().menuBar.GetMenu(), kCommandNextFile, MF_BYCOMMAND | MF_ENABLED);
            Command(kCommandNextFile);
            EXPECT_EQ(Shown(), 1);
            Close();
        });
    EXPECT_EQ(Run(), 0);
}

TEST_F(FolderOfPictures, TheModeSwitchGoesToTheBrowserAndBack)
{
    program.WhenIdle(
        [this]
        {
            BuildList();
            ASSERT_FALSE(Window().browser.IsShowing());
            Command(kCommandSwitchMode);
            EXPECT_TRUE(Window().browser.IsShowing());
            EXPECT_NE(Window().browser.ListWindow(), nullptr);
        });
    program.WhenIdle(
        []
        {
            // Sorting while the browser shows changes the settings and reloads the folder.
            g_commands.clear();
            // Command 236 sorts by order 2, descending. The settings change at once, while the
            // reload is posted, so it is looked for in the next step.
            Command(236);
            EXPECT_EQ(AppSettings.GeneralSortOrder, 2);
            EXPECT_EQ(AppSettings.GeneralSortAscending, 0);
        });
    program.WhenIdle(
        []
        {
            EXPECT_NE(std::find(g_commands.begin(), g_commands.end(), kCommandRefreshBrowser), g_commands.end());
            Command(kCommandSwitchMode);
            EXPECT_FALSE(Window().browser.IsShowing());
            // The browser is hidden but not closed, which is what lets the viewer's close return
            // to it.
            EXPECT_TRUE(Window().browser.IsOpen());
            // The viewer asks for QuickFix, which it keeps only with a picture shown.
            const bool picture = CurrentImage && CurrentImage->image.valid;
            EXPECT_EQ(Window().tabCtrl.CurrentTab(), picture ? MyMainTabCtrl::kTabQuickFix : MyMainTabCtrl::kTabCommon);
            // Closing the viewer entered from the browser goes back to the browser.
            Close();
        });
    program.WhenIdle(
        []
        {
            // The first close took the window back to the browser and did not end the program. The
            // second one, made from the browser, does.
            EXPECT_TRUE(Window().browser.IsShowing());
            Close();
        });
    EXPECT_EQ(Run(), 0);
}

TEST_F(FolderOfPictures, CommandsWithoutAPictureOrAListDoNothing)
{
    program.WhenIdle(
        []
        {
            // No file is given and BuildList is not called, so each of these commands meets an
            // empty list and no valid picture, and has to return without touching either.
            for (UINT id : {kCommandNextFile, kCommandPreviousFile, kCommandFirstFile, kCommandLastFile, kCommandReload,
                            kCommandSave, kCommandSaveAs, kCommandCopyTo, kCommandRename, 40120u, 40815u,
                            kCommandRefreshBrowser, 233u, 40977u, 41082u, 40929u})
                Command(id);
            EXPECT_TRUE(CurrentImage == nullptr || !CurrentImage->image.valid);
            EXPECT_EQ(FileCount, 0);
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
}

TEST_F(FolderOfPictures, KeysPageThroughTheFolderAndEscapeEnds)
{
    program.WhenIdle(
        [this]
        {
            BuildList();
            // Set for the Page Up at the first file further down. The steps before it stay inside
            // the list, so wrapping does not affect them.
            AppSettings.ViewerWrapAround = 1;
            SetForegroundWindow(MainHwnd);
            // A picture that fits cannot pan: Right goes to the next file.
            tvqtest::SendKey(VK_RIGHT);
        });
    program.WhenIdle(
        [this]
        {
            EXPECT_EQ(Shown(), 1);
            tvqtest::SendKey(VK_NEXT);
        });
    program.WhenIdle(
        [this]
        {
            EXPECT_EQ(Shown(), 2);
            tvqtest::SendKey(VK_END);
        });
    program.WhenIdle(
        [this]
        {
            EXPECT_EQ(Shown(), 4);
            tvqtest::SendKey(VK_HOME);
        });
    program.WhenIdle(
        [this]
        {
            EXPECT_EQ(Shown(), 0);
            // Ctrl+Left does not page.
            tvqtest::SendKey(VK_LEFT, {VK_CONTROL});
        });
    program.WhenIdle(
        [this]
        {
            EXPECT_EQ(Shown(), 0);
            // Page Up at the first file wraps to the last.
            tvqtest::SendKey(VK_PRIOR);
        });
    program.WhenIdle(
        [this]
        {
            EXPECT_EQ(Shown(), 4);
            // No Close follows: Escape alone has to end the program, or Run would not return.
            tvqtest::SendKey(VK_ESCAPE);
        });
    EXPECT_EQ(Run(), 0);
}

TEST_F(FolderOfPictures, WheelTurnsAndStripClicksStep)
{
    WriteSetting(u"ViewerMouseWheelIsNextPrev", 1);
    program.WhenIdle(
        [this]
        {
            BuildList();
            SetForegroundWindow(MainHwnd);
            RECT client{};
            GetClientRect(MainHwnd, &client);
            POINT middle{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
            ClientToScreen(MainHwnd, &middle);
            // The wheel is tried over the middle of the client area, away from the strips at the
            // sides that the later clicks use.
            tvqtest::MouseTo(middle);
            // Three small deltas make one turn backward: the next file.
            for (int i = 0; i < 3; ++i)
                tvqtest::MouseWheel(-40);
        });
    program.WhenIdle(
        [this]
        {
            // Three turns of -40 add up to -120, one full notch. Had each small delta counted
            // alone, the viewer would be at 3 and not at 1.
            EXPECT_EQ(Shown(), 1);
            const HoverZones zones = Window().CurrentHoverZones();
            const RECT right = zones.zone[kZoneRight];
            // An empty zone would put the click on its edge, outside the strip, and the failure
            // would then look like one of stepping.
            ASSERT_LT(right.top, right.bottom);
            POINT p{(right.left + right.right) / 2, (right.top + right.bottom) / 2};
            // The zones are in client coordinates, while the click is given in screen coordinates.
            ClientToScreen(MainHwnd, &p);
            tvqtest::ClickScreen(p);
        });
    program.WhenIdle(
        [this]
        {
            EXPECT_EQ(Shown(), 2);
            const RECT left = Window().CurrentHoverZones().zone[kZoneLeft];
            POINT p{(left.left + left.right) / 2, (left.top + left.bottom) / 2};
            ClientToScreen(MainHwnd, &p);
            tvqtest::ClickScreen(p);
        });
    program.WhenIdle(
        [this]
        {
            EXPECT_EQ(Shown(), 1);
            Close();
        });
    EXPECT_EQ(Run(), 0);
}

std::vector<WPARAM> g_translated;

// The window procedure of the probe window. TranslateAcceleratorW sends WM_COMMAND straight to it,
// so the result is there as soon as the call returns.
LRESULT CALLBACK RecordTranslated(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        g_translated.push_back(wParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(MainWindowAccelerators, EveryKeyOfTheTableGivesItsCommand)
{
    HACCEL table = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(192));
    ASSERT_NE(table, nullptr);
    // Called without a buffer, the function gives the number of entries, which sizes the vector
    // for the second call.
    const int count = CopyAcceleratorTableW(table, nullptr, 0);
    EXPECT_EQ(count, 94);
    std::vector<ACCEL> entries(static_cast<size_t>(count));
    CopyAcceleratorTableW(table, entries.data(), count);
    const struct
    {
        BYTE flags;
        WORD key;
        WORD command;
    } expected[] = {
        {FVIRTKEY | FCONTROL, 'O', 200},       {FVIRTKEY, VK_NEXT, 40002},       {FVIRTKEY, VK_SPACE, 40002},
        {FVIRTKEY, VK_DELETE, 216},            {FVIRTKEY | FSHIFT, VK_DELETE, 216}, {FVIRTKEY | FALT, VK_F4, 40138},
        {FVIRTKEY, VK_F5, 40107},              {FVIRTKEY, VK_HOME, 40028},       {FVIRTKEY, VK_END, 40029},
        {FVIRTKEY, VK_ADD, 206},               {FVIRTKEY, VK_OEM_PLUS, 206},     {FVIRTKEY, VK_OEM_MINUS, 207},
        {FVIRTKEY, VK_SUBTRACT, 207},          {FVIRTKEY | FCONTROL | FSHIFT, 'S', 40105},
        {FVIRTKEY, 0x1E, 40002},               {FVIRTKEY | FALT, VK_RETURN, 40050},
        {FVIRTKEY | FSHIFT, VK_TAB, 40841},    {FVIRTKEY | FCONTROL, 'Z', 40079},
    };
    for (const auto& e : expected)
    {
        // The top bit of fVirt can mark the last entry of a table and says nothing about the key,
        // so it is masked off before the comparison.
        const bool found = std::any_of(entries.begin(), entries.end(), [&](const ACCEL& a)
                                       { return (a.fVirt & ~0x80) == e.flags && a.key == e.key && a.cmd == e.command; });
        EXPECT_TRUE(found) << "key " << e.key << " command " << e.command;
    }

    // Each entry's key, with its modifiers held, translates into its command.
    tvqtest::RegisterTestClass(u"TvqAcceleratorProbe", RecordTranslated);
    HWND probe = tvqtest::MakeTopWindow(u"TvqAcceleratorProbe", u"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
    for (const ACCEL& a : entries)
    {
        // One byte for each virtual key; the high bit, 0x80, means that the key is down. Starting
        // from zero for each entry keeps the modifiers of the previous one from staying held.
        BYTE state[256] = {};
        if (a.fVirt & FCONTROL)
            state[VK_CONTROL] = 0x80;
        if (a.fVirt & FSHIFT)
            state[VK_SHIFT] = 0x80;
        if (a.fVirt & FALT)
            state[VK_MENU] = 0x80;
        SetKeyboardState(state);
        // With Alt held, a key press arrives as WM_SYSKEYDOWN, so entries with FALT are offered
        // that message and the others WM_KEYDOWN.
        MSG msg{probe, static_cast<UINT>((a.fVirt & FALT) ? WM_SYSKEYDOWN : WM_KEYDOWN), a.key, 1, 0, {}};
        g_translated.clear();
        EXPECT_TRUE(TranslateAcceleratorW(probe, table, &msg)) << "key " << a.key;
        // A high word of 1 marks a command that came from an accelerator: 40002 arrives as 65536 +
        // 40002 = 105538. The exact match also fails if an earlier entry with the same key gives
        // another command.
        EXPECT_EQ(g_translated, (std::vector<WPARAM>{MAKEWPARAM(a.cmd, 1)})) << "key " << a.key;
    }
    BYTE none[256] = {};
    // The key state belongs to the thread, so it is released here; a modifier left down would
    // change the keys of later tests.
    SetKeyboardState(none);
    DestroyWindow(probe);
    DestroyAcceleratorTable(table);
}

TEST(MainWindowMessages, AHandOverBlockIsReadOnlyWithinItsOwnBounds)
{
    struct Case
    {
        const char* what;
        ULONG_PTR id;
        // These texts are built with an explicit length. Built from the literal alone, they would
        // end at the first zero and lose the terminator and whatever follows it.
        std::u16string units; // the block's bytes as UTF-16, the terminator written out
        DWORD bytes;          // cbData
        std::optional<std::u16string> path;
    };
    // With its terminator this is 301 units or 602 bytes, while its case claims 1000 bytes. The
    // size has to be refused before reading, as the claim goes past the end of the text.
    const std::u16string longText(300, u'a');
    // The size is turned into whole units: 7 bytes give 3 units, which hold /p and its terminator.
    // 6 bytes of /pq also give 3 units, but the terminator is the fourth, so the block is refused.
    const Case cases[] = {
        {"plain", 32, std::u16string(u"/p/a.jpg\0", 9), 18, u"/p/a.jpg"},
        {"quoted", 32, std::u16string(u"\"/p/a b.jpg\"\0", 13), 26, u"/p/a b.jpg"},
        {"a quote at the start only", 32, std::u16string(u"\"/p/a.jpg\0", 10), 20, u"\"/p/a.jpg"},
        {"a lone quote", 32, std::u16string(u"\"\0", 2), 4, u"\""},
        {"two quotes", 32, std::u16string(u"\"\"\0", 3), 6, std::nullopt},
        {"no bytes", 32, std::u16string(u"/p\0", 3), 0, std::nullopt},
        {"an odd size reads whole units", 32, std::u16string(u"/p\0x", 4), 7, u"/p"},
        {"the terminator beyond the size", 32, std::u16string(u"/pq\0", 4), 6, std::nullopt},
        {"more than the record", 32, longText + u'\0', 1000, std::nullopt},
        {"no terminator in the record", 32, std::u16string(260, u'a'), 520, std::nullopt},
        {"another identifier", 7, std::u16string(u"/p/a.jpg\0", 9), 18, std::nullopt},
        {"text ends at the first terminator", 32, std::u16string(u"/p\0/q\0", 6), 12, u"/p"},
    };
    for (const Case& c : cases)
    {
        COPYDATASTRUCT block{c.id, c.bytes, const_cast<char16_t*>(c.units.data())};
        const std::optional<NString> read = ReadHandOverPath(&block);
        // This has to be an ASSERT: when the two disagree, going on would read an expected path
        // that is not there.
        ASSERT_EQ(read.has_value(), c.path.has_value()) << c.what;
        if (read)
        {
            EXPECT_EQ(std::u16string(*read), *c.path) << c.what;
        }
    }
    EXPECT_FALSE(ReadHandOverPath(nullptr));
}

TEST(MainWindowMessages, TheParentFolderStopsAtTheDesktopAndGoesFromTheRootToIt)
{
    const NString desktop(u"/home/u/Desktop");
    struct Case
    {
        const char16_t* folder;
        std::optional<std::u16string> parent;
    };
    // The root leads to the desktop and the desktop leads nowhere, so going up repeatedly comes to
    // an end. A slash at the end changes nothing: /a/b and /a/b/ both give /a.
    const Case cases[] = {
        {u"/", u"/home/u/Desktop"},
        {u"/home/u/Desktop", std::nullopt},
        {u"/home/u/Desktop/", std::nullopt},
        {u"/a", u"/"},
        {u"/a/b", u"/a"},
        {u"/a/b/", u"/a"},
        {u"", std::nullopt},
    };
    for (const Case& c : cases)
    {
        const std::optional<NString> parent = ParentFolderOf(NString(c.folder), desktop);
        ASSERT_EQ(parent.has_value(), c.parent.has_value()) << Utf16ToUtf8(c.folder);
        if (parent)
        {
            EXPECT_EQ(std::u16string(*parent), *c.parent) << Utf16ToUtf8(c.folder);
        }
    }
    // Without a desktop folder the root has nowhere to go.
    EXPECT_FALSE(ParentFolderOf(NString(u"/"), NString(u"")));
}

TEST(MainWindowMessages, TheViewersContextMenuFollowsTheFormat)
{
    // The name follows the file type alone. BMP stands here for the pictures, beside the separate
    // menus for video and sound.
    EXPECT_EQ(std::u16string(ViewerContextMenuName(kFileTypeVID)), u"VIDEO");
    EXPECT_EQ(std::u16string(ViewerContextMenuName(kFileTypeSND)), u"SOUND");
    EXPECT_EQ(std::u16string(ViewerContextMenuName(kFileTypeBMP)), u"IMAGE");
}
} // namespace
