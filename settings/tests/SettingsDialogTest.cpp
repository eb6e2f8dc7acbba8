// The settings dialog in the running program on the headless display: its tree, which pages take
// part in OK and Cancel, what each page stores and when, driven through the keyboard and the mouse.
#include "app/AppState.h"
#include "app/MainWindowSettings.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "imagefile/tests/JpegTestSupport.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "browser/FolderHistory.h"
#include "base/NLanguage.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/shell/ShlObj.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "platform/user/tests/InputTestSupport.h"
#include "platform/shell/DesktopEntry.h"
#include "platform/shell/MimeApps.h"
#include "settings/AutoPlayHandler.h"
#include "settings/CheckedFormat.h"
#include "settings/DesktopIntegration.h"
#include "settings/FileAssociations.h"
#include "settings/SettingsPages.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// ---- the dialog's steps: each runs when a modal dialog of the program waits for input ----

std::deque<std::function<void(HWND)>> g_dialogSteps;
// The wParam of each command posted to the main window, in order. Tests count entries here and
// clear the list between cases of one program run.
std::vector<WPARAM> g_commands;
// The two hook handles, set in SetUp, removed in TearDown and used by the hook procedures to pass
// calls on.
HHOOK g_idleHook = nullptr;
HHOOK g_commandHook = nullptr;

// A modal dialog's loop sends WM_ENTERIDLE with MSGF_DIALOGBOX when its queue is empty, with the
// dialog's handle in lParam. This hook sees the message and runs one queued step for that dialog.
// If a step opens a message box or a file dialog, the next idle message comes from that window, so
// the next step receives its handle instead of the settings frame.
LRESULT CALLBACK RunDialogStep(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_ENTERIDLE && sent->wParam == MSGF_DIALOGBOX)
    {
        HWND dialog = reinterpret_cast<HWND>(sent->lParam);
        if (g_dialogSteps.empty())
        {
            // A dialog left waiting would hang the test: it is cancelled instead.
            ADD_FAILURE() << "a dialog waits and the test has no step left";
            // Posted rather than sent, so the dialog closes from its own loop and not from inside
            // the hook.
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        else
        {
            // Taken off the queue before it runs: a step may bring up another modal dialog, whose
            // idle message enters this hook again and must find the following step at the front.
            auto step = std::move(g_dialogSteps.front());
            g_dialogSteps.pop_front();
            step(dialog);
            // The loop waits for a message before it is idle again.
            if (IsWindow(dialog))
                PostMessageW(dialog, WM_NULL, 0, 0);
        }
    }
    // Passed on in every case: the hook only watches and does not hold the message back.
    return CallNextHookEx(g_idleHook, code, wParam, lParam);
}

// The commands posted to the main window, as the program's loops take them.
LRESULT CALLBACK RecordCommands(int code, WPARAM wParam, LPARAM lParam)
{
    // Only messages taken off the queue with PM_REMOVE count, so one that was merely peeked at
    // before is not recorded twice. An lParam of 0 leaves out notifications from controls. Sent
    // messages do not pass this hook, so the SendMessage with which the tests open the dialog is
    // not counted.
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_COMMAND && msg->hwnd == MainHwnd &&
        msg->lParam == 0)
        g_commands.push_back(msg->wParam);
    return CallNextHookEx(g_commandHook, code, wParam, lParam);
}

// Clicks the middle of the window in screen coordinates: a window from (100,200) to (140,220) is
// hit at (120,210). It has to be visible there, since the click goes to whatever lies at that
// point.
void ClickWindow(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    tvqtest::ClickScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// Sends the press and then the release, to the window that has the focus.
void PressKey(WORD vk)
{
    tvqtest::KeyEvent(vk, false);
    tvqtest::KeyEvent(vk, true);
}

// A dialog's button pressed from the keyboard, as a user tabbing to it does.
void PressButton(HWND dialog, int id)
{
    // The key goes to the focused window, so the focus is set first. The space bar also toggles a
    // check box, so the tests use this for boxes as well as for buttons.
    SetFocus(GetDlgItem(dialog, id));
    PressKey(VK_SPACE);
}

// Returns at most 255 characters; a longer text is cut.
std::u16string TextOf(HWND window)
{
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// The code says which relation is followed. For TVGN_ROOT and TVGN_CARET the item plays no part
// and the callers pass null.
HTREEITEM Next(HWND tree, HTREEITEM item, UINT code)
{
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// The tree copies the label into the local buffer, so a label longer than 127 characters comes
// back cut.
std::u16string ItemText(HWND tree, HTREEITEM item)
{
    WCHAR text[128] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = 128;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return text;
}

// The tree as "parent(child,child)" lines, siblings in order.
std::string TreeOutline(HWND tree)
{
    // Goes two levels deep, and each top item ends with a semicolon. A parent without children has
    // no brackets: "General(Skin,Language);Media Files;".
    std::string outline;
    for (HTREEITEM top = Next(tree, nullptr, TVGN_ROOT); top; top = Next(tree, top, TVGN_NEXT))
    {
        outline += Utf16ToUtf8(ItemText(tree, top));
        std::string children;
        for (HTREEITEM child = Next(tree, top, TVGN_CHILD); child; child = Next(tree, child, TVGN_NEXT))
            children += (children.empty() ? "" : ",") + Utf16ToUtf8(ItemText(tree, child));
        if (!children.empty())
            outline += "(" + children + ")";
        outline += ";";
    }
    return outline;
}

// Searches two levels, each top item before its children, and returns the first exact match, or
// null if no label fits.
HTREEITEM FindItem(HWND tree, const std::u16string& text)
{
    for (HTREEITEM top = Next(tree, nullptr, TVGN_ROOT); top; top = Next(tree, top, TVGN_NEXT))
    {
        if (ItemText(tree, top) == text)
            return top;
        for (HTREEITEM child = Next(tree, top, TVGN_CHILD); child; child = Next(tree, child, TVGN_NEXT))
            if (ItemText(tree, child) == text)
                return child;
    }
    return nullptr;
}

// Clicks the item's label in the tree.
void ClickTreeItem(HWND tree, HTREEITEM item)
{
    RECT r{};
    // TVM_GETITEMRECT expects the item's handle in the first bytes of the rectangle that it then
    // fills. It is put there with memcpy because a RECT cannot be assigned a handle.
    std::memcpy(&r, &item, sizeof item);
    // TRUE asks for the rectangle of the label alone, so the click does not land on the expand
    // button. The message fails for an item inside a collapsed parent.
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(tree, &centre);
    tvqtest::ClickScreen(centre);
}

// The frame's page windows that exist.
std::vector<HWND> PageWindows(HWND frame)
{
    // Walks the direct children of the frame. Any window object serves to call FromHandle; the
    // cast then leaves out the tree, the buttons and whatever else is not a settings page.
    std::vector<HWND> pages;
    NWindow* any = TheApplication->GetMainWindow();
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (dynamic_cast<SettingsPage*>(any->FromHandle(child)))
            pages.push_back(child);
    return pages;
}

// The shown page: the page window that is visible.
HWND ShownPage(HWND frame)
{
    // Pages opened earlier stay as hidden windows, so visibility decides. The result is null when
    // no page is shown.
    for (HWND page : PageWindows(frame))
        if (IsWindowVisible(page))
            return page;
    return nullptr;
}

// Tells the settings frame from message boxes, file and colour dialogs by two controls that only
// the frame is expected to have.
bool IsFrame(HWND dialog) { return GetDlgItem(dialog, 1336) && GetDlgItem(dialog, 1338); }

// Runs the whole program on the test's thread. A test queues its steps, starts the program and
// checks the settings afterwards. Each step gets one idle moment of one modal dialog, so the queue
// has to match the order in which dialogs come up and end with a step that closes the last one.
class SettingsDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        // Stored before the program starts, so that it loads them. A welcome dialog would take the
        // steps that are queued for the settings dialog.
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        g_dialogSteps.clear();
        g_commands.clear();
        // Both hooks are limited to this thread, which is why the program and its dialogs have to
        // run on it.
        g_idleHook = SetWindowsHookExW(WH_CALLWNDPROC, RunDialogStep, nullptr, GetCurrentThreadId());
        g_commandHook = SetWindowsHookExW(WH_GETMESSAGE, RecordCommands, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        UnhookWindowsHookEx(g_idleHook);
        UnhookWindowsHookEx(g_commandHook);
        // Steps left over mean that an expected dialog did not come up or closed too early, and
        // that would otherwise pass unnoticed.
        EXPECT_TRUE(g_dialogSteps.empty()) << g_dialogSteps.size() << " dialog steps did not run";
    }

    // Runs the program, opens the dialog with the command and runs the steps in it; the check
    // runs once the dialog is gone and the commands it posted were taken; then the program ends.
    void RunWithDialog(UINT command, std::function<void()> after = {})
    {
        // SendMessage returns only when the modal dialog has closed, so the second idle action
        // runs after it. Idle actions that a test added before calling this run first.
        program.WhenIdle([command] { SendMessageW(MainHwnd, WM_COMMAND, command, 0); });
        program.WhenIdle(
            [after]
            {
                if (after)
                    after();
                // Posted, so the program leaves through its normal loop and Run returns its exit
                // code.
                PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
            });
        EXPECT_EQ(program.Run(), 0);
    }
    // Queues one step. Steps may be added before Run or by an idle action just before it opens the
    // dialog.
    static void Step(std::function<void(HWND)> step) { g_dialogSteps.push_back(std::move(step)); }

    // A DWORD value of the settings key as the store left it.
    static DWORD StoredValue(const WCHAR* name)
    {
        HKEY key = nullptr;
        // 0xFFFFFFFF is the answer when the settings key cannot be opened, so a comparison with a
        // small expected value fails.
        DWORD value = 0xFFFFFFFF, size = sizeof value;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return value;
        RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        return value;
    }
    // Reads the hive file itself instead of asking the registry functions, to see what has already
    // reached the disk.
    std::string HiveText() const
    {
        std::ifstream file(home.Home() + "/.config/Orvanta/registry/hkcu.reg");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Declared before the program, which is built from it: members are constructed in this order
    // and destroyed in reverse, so the home outlives the program.
    apptest::PrivateHome home;
    Program program{home};
};

TEST_F(SettingsDialog, TheTreeHoldsTheFifteenPagesUnderTheirParentsAndTheLanguageCommandStartsOnLanguage)
{
    Step(
        [](HWND frame)
        {
            // A failed assertion leaves only this lambda. The dialog then becomes idle again, and
            // with no step left the hook cancels it.
            ASSERT_TRUE(IsFrame(frame));
            HWND tree = GetDlgItem(frame, 1336);
            // Eight top items and seven children give the fifteen pages. The string also fixes
            // their order.
            EXPECT_EQ(TreeOutline(tree), "General(File Associations,Skin,Language);Viewer(View Style,Presentation);"
                                         "Browser(Database Maintenance,Thumbnails);Media Files;Quick-Fix Tools;"
                                         "Plug-Ins;Import and Export;Photo Backups;");
            EXPECT_EQ(TextOf(frame), u"Settings");
            HTREEITEM selected = Next(tree, nullptr, TVGN_CARET);
            EXPECT_EQ(ItemText(tree, selected), u"Language");
            // The language page lies below General, so its parent must come up expanded or the
            // selected item would be hidden.
            HTREEITEM general = Next(tree, selected, TVGN_PARENT);
            EXPECT_EQ(ItemText(tree, general), u"General");
            EXPECT_NE(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(general), TVIS_EXPANDED) &
                          TVIS_EXPANDED,
                      0);
            // Only the start page was made.
            EXPECT_EQ(PageWindows(frame).size(), 1u);
            // Escape closes the frame without a focus on any button.
            PressKey(VK_ESCAPE);
        });
    RunWithDialog(40091);
}

TEST_F(SettingsDialog, EveryCommandOpensItsPage)
{
    // Each menu command with the caption of the page it has to start on. The frame is the same in
    // all cases; only the selected tree item differs.
    const struct
    {
        UINT command;
        const char16_t* caption;
    } cases[] = {{40033, u"General"},       {40904, u"File Associations"}, {40903, u"Skin"},
                 {40324, u"Presentation"},  {40091, u"Language"},          {40126, u"Thumbnails"}};
    for (const auto& c : cases)
        program.WhenIdle(
            [c]
            {
                // Queued by the idle action itself, just before the command is sent, so the step
                // of one case cannot be used up by the dialog of another.
                Step(
                    [c](HWND frame)
                    {
                        HWND tree = GetDlgItem(frame, 1336);
                        EXPECT_EQ(ItemText(tree, Next(tree, nullptr, TVGN_CARET)), c.caption) << c.command;
                        EXPECT_NE(ShownPage(frame), nullptr) << c.command;
                        PressButton(frame, IDCANCEL);
                    });
                SendMessageW(MainHwnd, WM_COMMAND, c.command, 0);
            });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run(), 0);
}

TEST_F(SettingsDialog, OkStoresTheValuesOfBothOpenedPagesAndLeavesTheOthersAlone)
{
    // Stored forms that the unopened view-style page would not show.
    WriteSetting(u"ViewStyleViewer", 7);
    // Stored as 0 so that one click on its box must give 1.
    WriteSetting(u"ViewerMouseWheelIsNextPrev", 0);
    // Changing page and using the new page's controls are separate steps: the dialog has to handle
    // the click on the tree before the page can be looked up.
    Step(
        [](HWND frame)
        {
            HWND tree = GetDlgItem(frame, 1336);
            ClickTreeItem(tree, FindItem(tree, u"Viewer"));
        });
    Step(
        [](HWND frame)
        {
            HWND page = ShownPage(frame);
            ASSERT_NE(GetDlgItem(page, 1086), nullptr);
            // Box 1086 belongs to ViewerMouseWheelIsNextPrev, and box 1039 on the general page to
            // GeneralPlayVideos, as the checks after OK show.
            ClickWindow(GetDlgItem(page, 1086));
        });
    Step(
        [](HWND frame)
        {
            HWND tree = GetDlgItem(frame, 1336);
            ClickTreeItem(tree, FindItem(tree, u"General"));
        });
    Step(
        [](HWND frame)
        {
            HWND page = ShownPage(frame);
            ASSERT_NE(GetDlgItem(page, 1039), nullptr);
            ClickWindow(GetDlgItem(page, 1039));
        });
    Step(
        [](HWND frame)
        {
            // General was the start page and returning to it reuses its window, so there are two
            // page windows and not three.
            EXPECT_EQ(PageWindows(frame).size(), 2u);
            // Nothing is stored before OK.
            EXPECT_EQ(AppSettings.ViewerMouseWheelIsNextPrev, 0);
            EXPECT_EQ(AppSettings.GeneralPlayVideos, 1);
            PressButton(frame, IDOK);
        });
    RunWithDialog(40033,
                  []
                  {
                      // Checked in memory here, and once more in the registry after Run has
                      // returned.
                      EXPECT_EQ(AppSettings.ViewerMouseWheelIsNextPrev, 1);
                      EXPECT_EQ(AppSettings.GeneralPlayVideos, 0);
                      EXPECT_EQ(AppSettings.ViewStyleViewer, 7);
                      // The filter changed: the folder is reloaded once.
                      EXPECT_EQ(std::count(g_commands.begin(), g_commands.end(), WPARAM{40107}), 1);
                  });
    EXPECT_EQ(StoredValue(u"ViewerMouseWheelIsNextPrev"), 1u);
    EXPECT_EQ(StoredValue(u"GeneralPlayVideos"), 0u);
    // The stored 7 went through a load, an OK and the program's end without being replaced,
    // because the view-style page was not opened.
    EXPECT_EQ(StoredValue(u"ViewStyleViewer"), 7u);
}

// The general page's boxes: what a click stores on OK, and what OK sets off.
TEST_F(SettingsDialog, GeneralPageBoxesAndWhatOkSetsOff)
{
    // Each row gives the boxes to toggle, the setting they belong to, its value after OK, the
    // number of posted reload commands and whether the main window's bar is made anew. Toggling
    // 1045 twice ends where it began and so rebuilds nothing, while toggling it once does. The
    // last row presses OK with no change at all.
    const struct
    {
        std::vector<int> clicks;
        const WCHAR* setting;
        int stored;
        int refreshes;
        bool rebuilt;
    } cases[] = {
        {{1048}, u"GeneralShowDragDropDialog", 0, 0, false},
        {{1039}, u"GeneralPlayVideos", 0, 1, false},
        {{1046}, u"GeneralShowHiddenFolders", 1, 1, false},
        {{1044}, u"GeneralAlwaysOnTop", 1, 0, false},
        {{1053}, u"PrivacyDisableScreenCapture", 0, 0, false},
        {{1045, 1045}, u"GeneralModernAppMenu", 1, 0, false},
        {{1045}, u"GeneralModernAppMenu", 0, 0, true},
        {{}, u"GeneralPlayVideos", 1, 0, false},
    };
    struct Seen
    {
        HWND reBar = nullptr;
        int refreshes = 0;
        int value = -1;
    };
    // Each case adds one entry before its dialog opens and fills it in afterwards; the values are
    // compared after Run.
    auto seen = std::make_shared<std::vector<Seen>>();
    for (const auto& c : cases)
    {
        program.WhenIdle(
            [&c, seen]
            {
                // Cleared so that only commands caused by this case are counted.
                g_commands.clear();
                // The bar's window handle is kept as a marker: a different handle afterwards means
                // that the bar was destroyed and built again.
                seen->push_back({TheApplication->GetMainWindow()->reBar.GetHwnd(), 0, -1});
                // Two clicks in a row would make a double click: the box is toggled from the keyboard.
                for (int id : c.clicks)
                    Step([id](HWND frame) { PressButton(ShownPage(frame), id); });
                Step([](HWND frame) { PressButton(frame, IDOK); });
                // Runs after the steps above are queued and returns when OK has closed the dialog.
                SendMessageW(MainHwnd, WM_COMMAND, 40033, 0);
            });
        program.WhenIdle(
            [&c, seen]
            {
                Seen& s = seen->back();
                // A separate idle action, because the reload command is posted and is recorded
                // only when the main loop takes it, after the dialog has gone.
                s.refreshes = static_cast<int>(std::count(g_commands.begin(), g_commands.end(), WPARAM{40107}));
                // The lambda finds the record's field by the setting's name and the star reads it.
                // For a name that is not in the table it returns the address of s.value, which
                // leaves -1 there and makes the later check fail.
                s.value = *[&]
                {
                    static const std::pair<const WCHAR*, int*> fields[] = {
                        {u"GeneralShowDragDropDialog", &AppSettings.GeneralShowDragDropDialog},
                        {u"GeneralPlayVideos", &AppSettings.GeneralPlayVideos},
                        {u"GeneralShowHiddenFolders", &AppSettings.GeneralShowHiddenFolders},
                        {u"GeneralAlwaysOnTop", &AppSettings.GeneralAlwaysOnTop},
                        {u"PrivacyDisableScreenCapture", &AppSettings.PrivacyDisableScreenCapture},
                        {u"GeneralModernAppMenu", &AppSettings.GeneralModernAppMenu}};
                    for (const auto& [name, field] : fields)
                        if (std::u16string_view(name) == c.setting)
                            return field;
                    return &s.value;
                }();
                const bool rebuilt = TheApplication->GetMainWindow()->reBar.GetHwnd() != s.reBar;
                EXPECT_EQ(rebuilt, c.rebuilt) << Utf16ToUtf8(c.setting);
                // Each case starts from the defaults again.
                ConstructSettingsRecord();
                LoadSettings(true);
                // The same three settings that SetUp stored, put straight into the record of the
                // running program.
                AppSettings.GeneralShowWelcomeWizard = 0;
                AppSettings.IntroWindowWelcomeShow = 0;
                AppSettings.ViewerMaximizeWindow = 0;
            });
    }
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run(), 0);
    // Asserted before the loop, which indexes both lists side by side.
    ASSERT_EQ(seen->size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ((*seen)[i].value, cases[i].stored) << i;
        EXPECT_EQ((*seen)[i].refreshes, cases[i].refreshes) << i;
    }
}

TEST_F(SettingsDialog, AFactoryResetStaysWhenTheDialogIsCancelled)
{
    // Both values differ from the defaults, which are 0 here and 1 for ViewerWrapAround, so a
    // reset is visible in each.
    WriteSetting(u"GeneralAlwaysOnTop", 1);
    WriteSetting(u"ViewerWrapAround", 0);
    Step(
        [](HWND frame)
        {
            HWND page = ShownPage(frame);
            EXPECT_EQ(AppSettings.GeneralAlwaysOnTop, 1);
            // Button 1051 asks before it resets, so the next step receives the question and not
            // the frame.
            PressButton(page, 1051);
        });
    // The confirmation.
    Step(
        [](HWND box)
        {
            EXPECT_FALSE(IsFrame(box));
            PressButton(box, IDYES);
        });
    Step(
        [](HWND frame)
        {
            ASSERT_TRUE(IsFrame(frame));
            // The reset is already in the record while the frame is still open.
            EXPECT_EQ(AppSettings.GeneralAlwaysOnTop, 0);
            EXPECT_EQ(AppSettings.ViewerWrapAround, 1);
            // The page shows the reloaded values.
            auto* box = dynamic_cast<NCheckBox*>(
                TheApplication->GetMainWindow()->FromHandle(GetDlgItem(ShownPage(frame), 1044)));
            ASSERT_NE(box, nullptr);
            EXPECT_FALSE(box->GetCheck());
            // Cancel drops what the pages hold, but the reset was carried out before and is not
            // undone.
            PressButton(frame, IDCANCEL);
        });
    RunWithDialog(40033,
                  []
                  {
                      EXPECT_EQ(AppSettings.GeneralAlwaysOnTop, 0);
                      EXPECT_EQ(AppSettings.ViewerWrapAround, 1);
                  });
}

// Closes with OK and not Cancel, to show that the page still holds the old value and stores it
// again.
TEST_F(SettingsDialog, ANoToTheFactoryResetChangesNothing)
{
    WriteSetting(u"GeneralAlwaysOnTop", 1);
    Step([](HWND frame) { PressButton(ShownPage(frame), 1051); });
    Step([](HWND box) { PressButton(box, IDNO); });
    Step(
        [](HWND frame)
        {
            EXPECT_EQ(AppSettings.GeneralAlwaysOnTop, 1);
            PressButton(frame, IDOK);
        });
    RunWithDialog(40033, [] { EXPECT_EQ(AppSettings.GeneralAlwaysOnTop, 1); });
}

TEST_F(SettingsDialog, TheIntroResetWritesTheWholeRecordAtOnce)
{
    // Both are turned off first, so finding 1 in the hive shows that the reset wrote them.
    WriteSetting(u"IntroWindowFullscreenWelcomeShow", 0);
    WriteSetting(u"UploadShowLegalInfo", 0);
    Step(
        [](HWND frame)
        {
            // A change of the running program not yet saved.
            AppSettings.ViewerWrapAround = 0;
            PressButton(ShownPage(frame), 1052);
        });
    Step([](HWND box) { PressButton(box, IDYES); });
    Step(
        [this](HWND frame)
        {
            // On disk before the program ends: a killed program keeps them.
            const std::string hive = HiveText();
            EXPECT_NE(hive.find("\"IntroWindowFullscreenWelcomeShow\"=dword:00000001"), std::string::npos);
            EXPECT_NE(hive.find("\"UploadShowLegalInfo\"=dword:00000001"), std::string::npos);
            EXPECT_NE(hive.find("\"ViewerWrapAround\"=dword:00000000"), std::string::npos);
            EXPECT_EQ(AppSettings.EditQuickFixToolsShowHelpWindowEraser, 1);
            PressButton(frame, IDCANCEL);
        });
    RunWithDialog(40033);
}

TEST_F(SettingsDialog, AViewStyleClickStoresAtOnceAndAnOutOfRangeColumnIsKept)
{
    // Three columns with separate settings: 7 matches no box of the viewer column, while 3 and 2
    // match one box each in the other two.
    WriteSetting(u"ViewStyleViewer", 7);
    WriteSetting(u"ViewStyleBrowser", 3);
    WriteSetting(u"ViewStylePresentation", 2);
    // Also gives false when the control is missing or is no check box.
    auto checked = [](HWND page, int id)
    {
        auto* item = dynamic_cast<NCheckBox*>(TheApplication->GetMainWindow()->FromHandle(GetDlgItem(page, id)));
        return item && item->GetCheck();
    };
    Step(
        [](HWND frame)
        {
            HWND tree = GetDlgItem(frame, 1336);
            ClickTreeItem(tree, FindItem(tree, u"View Style"));
        });
    Step(
        [&](HWND frame)
        {
            HWND page = ShownPage(frame);
            // None of these boxes may be checked: the viewer column shows no choice for its stored
            // 7 instead of falling back to one.
            for (int id : {1037, 1040, 1042, 1053, 1057})
                EXPECT_FALSE(checked(page, id)) << id;
            // Box 1046 stands for the browser's value 3 and box 1038 for the presentation's value
            // 2.
            EXPECT_TRUE(checked(page, 1046));
            EXPECT_TRUE(checked(page, 1038));
            ClickWindow(GetDlgItem(page, 1048));
        });
    Step(
        [&](HWND frame)
        {
            HWND page = ShownPage(frame);
            // Already 4 although nobody pressed OK. Within the column the new box replaces the old
            // one, and the other two settings keep their values.
            EXPECT_EQ(AppSettings.ViewStyleBrowser, 4);
            EXPECT_TRUE(checked(page, 1048));
            EXPECT_FALSE(checked(page, 1046));
            EXPECT_EQ(AppSettings.ViewStyleViewer, 7);
            EXPECT_EQ(AppSettings.ViewStylePresentation, 2);
            // Closed with Cancel, which must not take the click back.
            PressButton(frame, IDCANCEL);
        });
    RunWithDialog(40033,
                  []
                  {
                      EXPECT_EQ(AppSettings.ViewStyleBrowser, 4);
                      EXPECT_EQ(AppSettings.ViewStyleViewer, 7);
                  });
    // Read from the registry after the program has ended: the click was kept, and so was the 7
    // that no box shows.
    EXPECT_EQ(StoredValue(u"ViewStyleBrowser"), 4u);
    EXPECT_EQ(StoredValue(u"ViewStyleViewer"), 7u);
}

TEST_F(SettingsDialog, OkAfterOnlyTheStartPageEndsOnlyThatPage)
{
    // One value is changed through its page; the other is stored different from its default of 1
    // and must come out untouched.
    WriteSetting(u"EditQuickFixToolsScrollUseArrowScroll", 0);
    WriteSetting(u"ViewerWrapAround", 0);
    Step(
        [](HWND frame)
        {
            HWND tree = GetDlgItem(frame, 1336);
            // The start page stays General, so OK has to deal with it and with the page opened
            // here.
            ClickTreeItem(tree, FindItem(tree, u"Quick-Fix Tools"));
        });
    Step(
        [](HWND frame)
        {
            HWND page = ShownPage(frame);
            ASSERT_NE(GetDlgItem(page, 1088), nullptr);
            ClickWindow(GetDlgItem(page, 1088));
        });
    Step(
        [](HWND frame)
        {
            // The general start page and the quick-fix page.
            EXPECT_EQ(PageWindows(frame).size(), 2u);
            PressButton(frame, IDOK);
        });
    RunWithDialog(40033,
                  []
                  {
                      EXPECT_EQ(AppSettings.EditQuickFixToolsScrollUseArrowScroll, 1);
                      // Nothing in this test changes this setting, so it keeps the stored 0 and
                      // does not return to its default.
                      EXPECT_EQ(AppSettings.ViewerWrapAround, 0);
                  });
}

TEST_F(SettingsDialog, HelpOpensThePagesTopic)
{
    // The first and third rows ask for help on the page the command starts with, the other two on
    // a page chosen in the tree.
    const struct
    {
        UINT command;
        const char16_t* item; // a page reached through the tree, or null for the command's own
        const char16_t* topic;
    } cases[] = {{40903, nullptr, u"TOC_66"},
                 {40033, u"Photo Backups", u"TOC_74"},
                 {40033, nullptr, u"TOC_67"},
                 {40033, u"Viewer", u"TOC_68"}};
    for (const auto& c : cases)
        program.WhenIdle(
            [&c]
            {
                // Only cases that name an item get the extra step; the hook would otherwise run it
                // in the wrong dialog state.
                if (c.item)
                    Step(
                        [&c](HWND frame)
                        {
                            HWND tree = GetDlgItem(frame, 1336);
                            ClickTreeItem(tree, FindItem(tree, c.item));
                        });
                // Button 9 of the frame asks for help, and the frame stays open afterwards, so a
                // further step has to cancel it.
                Step([](HWND frame) { PressButton(frame, 9); });
                Step([](HWND frame) { PressButton(frame, IDCANCEL); });
                SendMessageW(MainHwnd, WM_COMMAND, c.command, 0);
            });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run(), 0);
    std::vector<std::u16string> topics;
    // The topic is read from the program's debug output. The prefix "Tutorial topic: " has 16
    // characters, so "Tutorial topic: TOC_66" gives "TOC_66".
    for (const std::u16string& line : program.DebugLines())
        if (line.starts_with(u"Tutorial topic: "))
            topics.push_back(line.substr(16));
    // One line per case, in the order of the cases: a missing or doubled topic would shift those
    // after it.
    ASSERT_EQ(topics.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(topics[i], cases[i].topic) << i;
}

TEST_F(SettingsDialog, AShortCaptionsListGivesEmptyTitles)
{
    Step(
        [](HWND frame)
        {
            // The list is split at the bars. "Options" becomes the frame's title and "Main" the
            // first item, and nothing is left for the second, which has to show an empty label.
            HWND tree = GetDlgItem(frame, 1336);
            EXPECT_EQ(TextOf(frame), u"Options");
            HTREEITEM first = Next(tree, nullptr, TVGN_ROOT);
            EXPECT_EQ(ItemText(tree, first), u"Main");
            EXPECT_EQ(ItemText(tree, Next(tree, first, TVGN_NEXT)), u"");
            PressButton(frame, IDCANCEL);
        });
    program.WhenIdle(
        []
        {
            // Done inside the running program, since its language has to exist first. Text and
            // default text are both replaced, so the full list cannot come back through the
            // default.
            NGetApp()->GetLanguage().SetText(u"SettingsCaptions", u"Captions", u"Options|Main");
            NGetApp()->GetLanguage().SetDefaultText(u"SettingsCaptions", u"Captions", u"Options|Main");
            SendMessageW(MainHwnd, WM_COMMAND, 40033, 0);
        });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run(), 0);
}

TEST_F(SettingsDialog, TheViewerPageShowsItsSettingsAndStoresItsChoice)
{
    // The list has three entries and the stored number is used as its index, so 2 selects the last
    // one.
    WriteSetting(u"Viewer3DHardwareAcceleration", 2);
    WriteSetting(u"ViewerUseBackgroundColorInsteadOfSkinColor", 0);
    Step(
        [](HWND frame)
        {
            HWND tree = GetDlgItem(frame, 1336);
            ClickTreeItem(tree, FindItem(tree, u"Viewer"));
        });
    Step(
        [](HWND frame)
        {
            HWND page = ShownPage(frame);
            HWND list = GetDlgItem(page, 1066);
            EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 3);
            EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 2);
            // Button 1047 stays disabled while the viewer uses the skin's colour; the click on box
            // 1085 has to enable it.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1047)));
            ClickWindow(GetDlgItem(page, 1085));
        });
    Step(
        [](HWND frame)
        {
            HWND page = ShownPage(frame);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1047)));
            // CB_SETCURSEL sends no change notification, so OK must read the selection from the
            // list itself to store 0.
            SendMessageW(GetDlgItem(page, 1066), CB_SETCURSEL, 0, 0);
            PressButton(frame, IDOK);
        });
    RunWithDialog(40033,
                  []
                  {
                      EXPECT_EQ(AppSettings.Viewer3DHardwareAcceleration, 0);
                      EXPECT_EQ(AppSettings.ViewerUseBackgroundColorInsteadOfSkinColor, 1);
                  });
}
} // namespace

namespace
{
TEST_F(SettingsDialog, ACancelAfterAChosenViewerColourKeepsTheColour)
{
    // Set to 1 because the colour button is disabled otherwise.
    WriteSetting(u"ViewerUseBackgroundColorInsteadOfSkinColor", 1);
    WriteSetting(u"ViewerClrBackground", 0xAFD8D8);
    // Filled in one step and compared after the dialog and after the program, so the test does not
    // depend on which colour the dialog offers first.
    auto chosen = std::make_shared<COLORREF>(0);
    Step(
        [](HWND frame)
        {
            HWND tree = GetDlgItem(frame, 1336);
            ClickTreeItem(tree, FindItem(tree, u"Viewer"));
        });
    Step([](HWND frame) { PressButton(ShownPage(frame), 1047); });
    // The colour dialog: the first basic colour, then OK.
    Step(
        [](HWND colours)
        {
            ASSERT_FALSE(IsFrame(colours));
            ClickWindow(GetDlgItem(colours, 1000));
        });
    Step([](HWND colours) { PressButton(colours, IDOK); });
    Step(
        [chosen](HWND frame)
        {
            ASSERT_TRUE(IsFrame(frame));
            // The setting changes as soon as the colour dialog is accepted, before any OK in the
            // frame.
            EXPECT_NE(AppSettings.ViewerClrBackground, 0xAFD8D8);
            auto* button = dynamic_cast<NButton*>(
                TheApplication->GetMainWindow()->FromHandle(GetDlgItem(ShownPage(frame), 1047)));
            ASSERT_NE(button, nullptr);
            // The button shows the chosen colour and must agree with the setting.
            EXPECT_EQ(button->GetSwatchColour(), static_cast<COLORREF>(AppSettings.ViewerClrBackground));
            *chosen = static_cast<COLORREF>(AppSettings.ViewerClrBackground);
            PressButton(frame, IDCANCEL);
        });
    RunWithDialog(40033, [chosen] { EXPECT_EQ(static_cast<COLORREF>(AppSettings.ViewerClrBackground), *chosen); });
    // The colour also reached the registry, although the frame was cancelled.
    EXPECT_EQ(StoredValue(u"ViewerClrBackground"), *chosen);
}
} // namespace

// ---- the browser, thumbnail and cache-maintenance pages ----

namespace
{
// Asks for the value without a buffer, which only tells whether it is there. A settings key that
// cannot be opened counts as no value.
bool ValueExists(const WCHAR* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    const bool found = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

// Clicks a page in the tree by its title. The tests use that page's controls from the next step
// on, when the dialog has dealt with the click.
void ChoosePage(HWND frame, const WCHAR* title)
{
    HWND tree = GetDlgItem(frame, 1336);
    ClickTreeItem(tree, FindItem(tree, title));
}

// Counts the posted reload commands since g_commands was last cleared.
int Refreshes() { return static_cast<int>(std::count(g_commands.begin(), g_commands.end(), WPARAM{40107})); }
} // namespace

TEST_F(SettingsDialog, ThumbnailSizesTypedOutsideTheirRangeAreClampedOnOk)
{
    // The range is 80 to 450 for both fields: 500 becomes 450, 50 and 0 become 80, and 80, 200 and
    // 450 are kept as typed.
    const struct
    {
        const WCHAR* width;
        const WCHAR* height;
        int storedWidth;
        int storedHeight;
    } cases[] = {{u"500", u"450", 450, 450}, {u"50", u"80", 80, 80}, {u"200", u"0", 200, 80}};
    for (const auto& c : cases)
    {
        program.WhenIdle(
            [&c]
            {
                Step(
                    [&c](HWND frame)
                    {
                        HWND page = ShownPage(frame);
                        // Both fields are typed in each case, so what the case before has stored
                        // does not matter.
                        SetDlgItemTextW(page, 1039, c.width);
                        SetDlgItemTextW(page, 1041, c.height);
                        PressButton(frame, IDOK);
                    });
                SendMessageW(MainHwnd, WM_COMMAND, 40126, 0);
            });
        program.WhenIdle(
            [&c]
            {
                // Checked in an idle action of its own, after OK has closed the dialog and before
                // the next case opens it.
                EXPECT_EQ(AppSettings.BrowserThumbnailWidth, c.storedWidth) << Utf16ToUtf8(c.width);
                EXPECT_EQ(AppSettings.BrowserThumbnailHeight, c.storedHeight) << Utf16ToUtf8(c.height);
            });
    }
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run(), 0);
}

// The thumbnails' labels and sizes refresh the shown browser, the hover thumbnail does not.
TEST_F(SettingsDialog, ThumbnailLabelsRefreshTheShownBrowserOnly)
{
    // The last row has no box: OK without a change must not refresh anything.
    const struct
    {
        int box;
        int refreshes;
    } cases[] = {{1063, 0}, {1059, 1}, {0, 0}};
    auto counts = std::make_shared<std::vector<int>>();
    for (const auto& c : cases)
    {
        program.WhenIdle(
            [&c]
            {
                // The refresh depends on the browser being shown, so this is checked before each
                // case.
                EXPECT_TRUE(TheApplication->GetMainWindow()->browser.IsShowing());
                g_commands.clear();
                if (c.box)
                    Step([&c](HWND frame) { PressButton(ShownPage(frame), c.box); });
                Step([](HWND frame) { PressButton(frame, IDOK); });
                SendMessageW(MainHwnd, WM_COMMAND, 40126, 0);
            });
        // Counted after the dialog has gone, when the posted commands have been taken from the
        // queue.
        program.WhenIdle([counts] { counts->push_back(Refreshes()); });
    }
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    const std::string folder = home.Folder().Native("pictures");
    std::filesystem::create_directories(folder);
    // The program starts with a folder of the private home, so the browser has something to show
    // and to reload.
    EXPECT_EQ(program.Run({Utf8ToUtf16(folder)}), 0);
    ASSERT_EQ(counts->size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ((*counts)[i], cases[i].refreshes) << cases[i].box;
}

TEST_F(SettingsDialog, ALabelChangeWithTheViewerShownRefreshesNothing)
{
    // A start without arguments opens the browser: the viewer is shown once it is left.
    program.WhenIdle([] { TheApplication->GetMainWindow()->browser.Close(); });
    // The same box that causes one refresh while the browser is shown.
    Step([](HWND frame) { PressButton(ShownPage(frame), 1059); });
    Step([](HWND frame) { PressButton(frame, IDOK); });
    RunWithDialog(40126,
                  []
                  {
                      // The setting is stored all the same; only the reload is left out.
                      EXPECT_EQ(AppSettings.BrowserThumbnailShowFileSize, 0);
                      EXPECT_EQ(Refreshes(), 0);
                  });
}

TEST_F(SettingsDialog, ClearingTheFolderHistoryDeletesItsStoredEntries)
{
    // The stored entries are numbered from 1, BrowserDirs1 to BrowserDirs5, and are written before
    // the program starts.
    for (int i = 1; i <= 5; ++i)
        WriteSetting((u"BrowserDirs" + Utf8ToUtf16(std::to_string(i))).c_str(), u"/tmp");
    program.WhenIdle(
        []
        {
            // Fills the history in memory as well, so both the list and its stored copy have to
            // go.
            for (const WCHAR* folder : {u"/a", u"/b", u"/c", u"/d", u"/e"})
                AddToFolderHistory(folder);
        });
    Step([](HWND frame) { ChoosePage(frame, u"Browser"); });
    Step(
        [](HWND frame)
        {
            HWND page = ShownPage(frame);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1047)));
            PressButton(page, 1047);
        });
    Step(
        [](HWND frame)
        {
            // With the history gone there is nothing left to clear, and the button turns itself
            // off.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(ShownPage(frame), 1047)));
            PressButton(frame, IDCANCEL);
        });
    RunWithDialog(40033,
                  []
                  {
                      EXPECT_TRUE(FolderHistory.empty());
                      // The stored entries are deleted by the button and not by OK, so they are
                      // gone although the dialog was cancelled.
                      for (int i = 1; i <= 5; ++i)
                          EXPECT_FALSE(ValueExists((u"BrowserDirs" + Utf8ToUtf16(std::to_string(i))).c_str())) << i;
                  });
}

TEST_F(SettingsDialog, DeletingTheCacheShowsItsSizeAsAHundredthOfAMegabyte)
{
    Step([](HWND frame) { ChoosePage(frame, u"Database Maintenance"); });
    // Button 1051 asks first. The next step answers the question, and only then is the cache
    // deleted.
    Step([](HWND frame) { PressButton(ShownPage(frame), 1051); });
    Step([](HWND box) { PressButton(box, IDYES); });
    Step(
        [](HWND frame)
        {
            // With no file left the text still names 0.01 MB and not zero.
            const std::string info = Utf16ToUtf8(TextOf(GetDlgItem(ShownPage(frame), 1121)));
            EXPECT_NE(info.find("0.01 MB"), std::string::npos) << info;
            EXPECT_NE(info.find("Files: 0"), std::string::npos) << info;
            // The cache must be open again after the deletion, since the running program goes on
            // using it.
            EXPECT_TRUE(TheApplication->GetMainWindow()->thumbnailCache.IsOpen());
            PressButton(frame, IDCANCEL);
        });
    RunWithDialog(40126);
}

TEST_F(SettingsDialog, TheCacheMovesWithItsLocationOrStaysWhereItIsWhenItCannot)
{
    // A plain file: no folder can be made below it, so "a-file/below" is a location that has to
    // fail.
    const std::string blocker = home.Folder().Native("a-file");
    std::ofstream(blocker) << "x";
    // The second case starts from the folder the first has moved to, so its "before" is "new
    // base".
    const struct
    {
        std::string base;
        bool moves;
    } cases[] = {{home.Folder().Native("new base"), true}, {blocker + "/below", false}};
    for (const auto& c : cases)
    {
        auto before = std::make_shared<std::u16string>();
        program.WhenIdle(
            [&c, before]
            {
                *before = AppSettings.BrowserCacheBaseFolder;
                Step([](HWND frame) { ChoosePage(frame, u"Database Maintenance"); });
                Step(
                    [&c](HWND frame)
                    {
                        // Typed into the field only; the move is made when OK is pressed.
                        SetDlgItemTextW(ShownPage(frame), 1039, Utf8ToUtf16(c.base).c_str());
                        PressButton(frame, IDOK);
                    });
                // A failed move is reported in a message box while OK is being handled, so that
                // case needs one more step.
                if (!c.moves)
                    Step(
                        [](HWND box)
                        {
                            EXPECT_FALSE(IsFrame(box));
                            PressButton(box, IDOK);
                        });
                SendMessageW(MainHwnd, WM_COMMAND, 40126, 0);
            });
        program.WhenIdle(
            [&c, before]
            {
                const std::u16string now = AppSettings.BrowserCacheBaseFolder;
                const std::string cache = Utf16ToUtf8(now) + "/Orvanta/Orvanta Vistrel Quelt 27/Cache/TVQ.DBC";
                // On success the setting follows the typed folder, on failure it keeps the old
                // one. It must name the place where the cache file really is.
                EXPECT_EQ(now, c.moves ? Utf8ToUtf16(c.base) : *before);
                EXPECT_TRUE(std::filesystem::exists(cache)) << cache;
                EXPECT_TRUE(TheApplication->GetMainWindow()->thumbnailCache.IsOpen());
                // After a move the old file must be gone, so the cache does not exist twice.
                if (c.moves)
                {
                    EXPECT_FALSE(std::filesystem::exists(Utf16ToUtf8(*before) +
                                                         "/Orvanta/Orvanta Vistrel Quelt 27/Cache/TVQ.DBC"));
                }
            });
    }
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run(), 0);
}

// ---- import and export, photo backups ----

namespace
{
// The file dialog takes the path typed into its name field.
void TypeFileName(HWND dialog, const std::string& path)
{
    // If the file dialog did not come up, the field is missing and the helper returns here without
    // pressing OK in a foreign window.
    ASSERT_NE(GetDlgItem(dialog, edt1), nullptr);
    SetDlgItemTextW(dialog, edt1, Utf8ToUtf16(path).c_str());
    PressButton(dialog, IDOK);
}
} // namespace

TEST_F(SettingsDialog, AnExportImportedAgainRestoresTheSettingsAndReopensOnGeneral)
{
    // Stored as 0, which differs from the default, so it can be told whether the import brings
    // back the exported value.
    WriteSetting(u"ViewerWrapAround", 0);
    const std::string file = home.Folder().Native("saved.ini");
    Step([](HWND frame) { ChoosePage(frame, u"Import and Export"); });
    // On this page button 1051 exports and button 1047 imports; each brings up a file dialog that
    // the next step answers.
    Step([](HWND frame) { PressButton(ShownPage(frame), 1051); });
    Step([file](HWND dialog) { TypeFileName(dialog, file); });
    Step(
        [file](HWND frame)
        {
            std::ifstream saved(file);
            std::stringstream text;
            text << saved.rdbuf();
            EXPECT_NE(text.str().find("[TVQ]"), std::string::npos);
            // Both values are changed after the export, so the 0 found in each later must come
            // from the file.
            AppSettings.ViewerWrapAround = 1;
            AppSettings.GeneralAlwaysOnTop = 1;
            PressButton(ShownPage(frame), 1047);
        });
    Step([file](HWND dialog) { TypeFileName(dialog, file); });
    // The dialog opened again.
    Step(
        [](HWND frame)
        {
            ASSERT_TRUE(IsFrame(frame));
            // The import closes the frame and a new one comes up on the general page, although the
            // old one was left on another page.
            EXPECT_NE(GetDlgItem(ShownPage(frame), 1044), nullptr); // the general page
            EXPECT_EQ(AppSettings.ViewerWrapAround, 0);
            EXPECT_EQ(AppSettings.GeneralAlwaysOnTop, 0);
            PressButton(frame, IDCANCEL);
        });
    // The single recorded command is the one posted to open the dialog again. The first opening
    // was sent and is not recorded.
    RunWithDialog(40033, [] { EXPECT_EQ(std::count(g_commands.begin(), g_commands.end(), WPARAM{40033}), 1); });
}

TEST_F(SettingsDialog, AnImportFileWithoutTheSettingsSectionIsRefused)
{
    const std::string other = home.Folder().Native("other.ini");
    // Holds a known setting in a foreign section. If the section were ignored, ViewerWrapAround
    // would turn to 0 and the check below would see it.
    std::ofstream(other) << "[Other]\nViewerWrapAround=0\n";
    const std::string noise = home.Folder().Native("noise.ini");
    {
        std::ofstream out(noise, std::ios::binary);
        // A fixed start value gives the same 4096 bytes in each run, so a failure can be repeated.
        unsigned state = 12345;
        for (int i = 0; i < 4096; ++i)
            out.put(static_cast<char>((state = state * 1103515245 + 12345) >> 16));
    }
    WriteSetting(u"BrowserHideSubfolders", 1);
    Step([](HWND frame) { ChoosePage(frame, u"Import and Export"); });
    // Both files are tried in one dialog, which stays open after the refusal: four steps each, and
    // a single Cancel at the end.
    for (const std::string& file : {other, noise})
    {
        Step([](HWND frame) { PressButton(ShownPage(frame), 1047); });
        Step([file](HWND dialog) { TypeFileName(dialog, file); });
        Step(
            [](HWND box)
            {
                EXPECT_FALSE(IsFrame(box));
                PressButton(box, IDOK);
            });
        Step(
            [](HWND frame)
            {
                ASSERT_TRUE(IsFrame(frame));
                // One value set away from its default and one left at it: neither may change
                // through the refused file.
                EXPECT_EQ(AppSettings.BrowserHideSubfolders, 1);
                EXPECT_EQ(AppSettings.ViewerWrapAround, 1);
            });
    }
    Step([](HWND frame) { PressButton(frame, IDCANCEL); });
    // A refused import does not open the dialog again, so no command was posted.
    RunWithDialog(40033, [] { EXPECT_EQ(std::count(g_commands.begin(), g_commands.end(), WPARAM{40033}), 0); });
}

TEST_F(SettingsDialog, ABackupFolderPickedAndThenCancelledChangesNothing)
{
    const std::string picked = home.Folder().Native("backups elsewhere");
    std::filesystem::create_directories(picked);
    auto before = std::make_shared<std::u16string>();
    // The default folder is set by the running program, so it is noted there and not assumed.
    program.WhenIdle([before] { *before = AppSettings.PhotoBackupBaseFolder; });
    Step([](HWND frame) { ChoosePage(frame, u"Photo Backups"); });
    Step(
        [picked](HWND frame)
        {
            HWND page = ShownPage(frame);
            // The field is filled before the picker opens, and the picker is then accepted as it
            // stands. The path must come back unchanged, blank included.
            SetDlgItemTextW(page, 1039, Utf8ToUtf16(picked).c_str());
            PressButton(page, 1050);
        });
    Step([](HWND picker) { PressButton(picker, IDOK); });
    Step(
        [picked, before](HWND frame)
        {
            ASSERT_TRUE(IsFrame(frame));
            EXPECT_EQ(Utf16ToUtf8(TextOf(GetDlgItem(ShownPage(frame), 1039))), picked);
            // The choice is only in the page's field: the setting itself waits for OK and so is
            // untouched by Cancel.
            EXPECT_EQ(std::u16string(AppSettings.PhotoBackupBaseFolder), *before);
            PressButton(frame, IDCANCEL);
        });
    RunWithDialog(40033, [before] { EXPECT_EQ(std::u16string(AppSettings.PhotoBackupBaseFolder), *before); });
}

// ---- media files and skins ----

namespace
{
// The program's skin folder made private: the built default skin, a second skin made from it
// in other colours, and entries that are not skins.
void MakeSkins(const std::string& programFolder, const std::string& secondColour)
{
    namespace fs = std::filesystem;
    const fs::path skins = fs::path(programFolder) / "Skins";
    // remove is not recursive: where the folder is a link, only the link goes and the built skins
    // behind it stay.
    fs::remove(skins);
    fs::create_directories(skins);
    const fs::path builtDefault = fs::path(TVQ_BIN_DIR) / "Skins" / "Default";
    // The default skin is only linked because it is not altered. The second one needs real files,
    // as its settings and its background differ.
    fs::create_directory_symlink(builtDefault, skins / "Default");
    fs::create_directories(skins / "Second");
    for (const auto& entry : fs::directory_iterator(builtDefault))
    {
        // Files named after the skin are renamed for the second one: "Default" has seven letters,
        // so "DefaultBackground.jpg" becomes "SecondBackground.jpg". Other names are kept.
        std::string name = entry.path().filename().string();
        if (name.rfind("Default", 0) == 0)
            name = "Second" + name.substr(7);
        if (name == "Second.ini")
        {
            std::ifstream in(entry.path());
            std::ofstream out(skins / "Second" / name);
            // Copied line by line. "Key=242931" becomes "Key=C01020": the part up to the equals
            // sign is kept and the rest of the line replaced.
            for (std::string line; std::getline(in, line);)
            {
                // Every colour of the default background becomes the second skin's.
                if (const size_t at = line.find("=242931"); at != std::string::npos)
                    line = line.substr(0, at + 1) + secondColour;
                else if (line.rfind("Name=", 0) == 0)
                    line = "Name=Second Skin";
                out << line << "\n";
            }
        }
        else if (name == "SecondBackground.jpg")
        {
            // The background picture in the skin's own colour.
            const unsigned colour = std::stoul(secondColour, nullptr, 16);
            jpegtest::TestJpeg spec;
            spec.width = spec.height = 32;
            // Best quality and full chroma keep the decoded colour close to the wanted one. The
            // repaint test allows a difference of only 4 per channel.
            spec.quality = 100;
            spec.fullChroma = true;
            spec.pixel = [colour](int, int, unsigned char* c)
            {
                c[0] = static_cast<unsigned char>(colour >> 16);
                c[1] = static_cast<unsigned char>(colour >> 8);
                c[2] = static_cast<unsigned char>(colour);
            };
            std::ofstream(skins / "Second" / name, std::ios::binary) << jpegtest::EncodeTestJpeg(spec);
        }
        else
            fs::copy_file(entry.path(), skins / "Second" / name);
    }
    // These two folders and the loose file are the entries the skin list has to leave out.
    fs::create_directories(skins / "cubra_inet");
    fs::create_directories(skins / ".hidden");
    std::ofstream(skins / "loose.txt") << "not a skin";
}

// Gives null when another kind of page is shown, which the tests use to tell whether the skin page
// is open.
Settings_SkinDlg* SkinPage(HWND frame)
{
    return dynamic_cast<Settings_SkinDlg*>(TheApplication->GetMainWindow()->FromHandle(ShownPage(frame)));
}

void SelectSkin(HWND page, const WCHAR* name)
{
    HWND list = GetDlgItem(page, 1066);
    // The search starts before the first entry and so covers the whole list. Only a complete name
    // matches, and the assertion stops here if the skin is not listed.
    const LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
    ASSERT_GE(at, 0);
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    // CB_SETCURSEL does not notify the page, so the message a user's choice would cause is sent by
    // hand. Without it the page would not show the new skin's details.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1066, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}
} // namespace

TEST_F(SettingsDialog, TheGammaTrackbarShowsAndStoresItsPosition)
{
    WriteSetting(u"ImageAdjustGammaAtLoadTime", 1);
    // The setting counts in tenths: 10 is shown as 1.00 and 25 as 2.50.
    WriteSetting(u"ImageAdjustGammaAtLoadTimeGamma", 10);
    Step([](HWND frame) { ChoosePage(frame, u"Media Files"); });
    Step(
        [](HWND frame)
        {
            HWND page = ShownPage(frame);
            EXPECT_EQ(TextOf(GetDlgItem(page, 1168)), u"1.00");
            // The skinned trackbar moves by the mouse only: the thumb is set where a drag ends.
            SendDlgItemMessageW(page, 1074, TBM_SETPOSNOTIFY, 0, 25);
        });
    Step(
        [](HWND frame)
        {
            EXPECT_EQ(TextOf(GetDlgItem(ShownPage(frame), 1168)), u"2.50");
            PressButton(frame, IDOK);
        });
    RunWithDialog(40033, [] { EXPECT_EQ(AppSettings.ImageAdjustGammaAtLoadTimeGamma, 25); });
}

TEST_F(SettingsDialog, TheSkinListHoldsOnlyTheSkinFoldersAndTheActiveSkinRebuildsNothing)
{
    MakeSkins(program.Folder(), "C01020");
    // Written in lower case while the folder is called "Default", so that the comparison has to
    // ignore case.
    WriteSetting(u"SkinName", u"default");
    auto reBar = std::make_shared<HWND>();
    // Taken before the dialog opens. The same handle afterwards shows that the window's bars were
    // not rebuilt.
    program.WhenIdle([reBar] { *reBar = TheApplication->GetMainWindow()->reBar.GetHwnd(); });
    Step(
        [](HWND frame)
        {
            Settings_SkinDlg* page = SkinPage(frame);
            ASSERT_NE(page, nullptr);
            std::vector<std::string> names;
            for (const NString& name : page->ListedSkins())
                names.push_back(Utf16ToUtf8(std::u16string(name.operator const WCHAR*())));
            EXPECT_EQ(names, (std::vector<std::string>{"Default", "Second"}));
            // The active skin is selected whatever its case.
            EXPECT_EQ(SendDlgItemMessageW(page->GetHwnd(), 1066, CB_GETCURSEL, 0, 0), 0);
            PressButton(frame, IDOK);
        });
    RunWithDialog(40903,
                  [reBar]
                  {
                      EXPECT_EQ(TheApplication->GetMainWindow()->reBar.GetHwnd(), *reBar);
                      // OK stores the name as the list spells it, so the lower-case form is
                      // replaced.
                      EXPECT_EQ(Utf16ToUtf8(std::u16string(AppSettings.SkinName.operator const WCHAR*())), "Default");
                  });
}

TEST_F(SettingsDialog, ASecondSkinChosenWithOkRepaintsTheMainWindowInItsColours)
{
    MakeSkins(program.Folder(), "C01020");
    auto before = std::make_shared<COLORREF>();
    // A start without arguments opens the browser: the window's own background shows once it is left.
    program.WhenIdle([] { TheApplication->GetMainWindow()->browser.Close(); });
    // The colour under the default skin, read from the middle of the main window once the browser
    // is closed.
    program.WhenIdle([before] { *before = apptest::ClientCentrePixel(MainHwnd); });
    Step(
        [](HWND frame)
        {
            HWND page = ShownPage(frame);
            SelectSkin(page, u"Second");
            // The page shows the name from the skin's settings file, "Second Skin", while the list
            // and the stored setting use the folder's name, "Second".
            EXPECT_NE(Utf16ToUtf8(TextOf(GetDlgItem(page, 1160))).find("Second Skin"), std::string::npos);
            PressButton(frame, IDOK);
        });
    RunWithDialog(40903,
                  [before]
                  {
                      EXPECT_EQ(Utf16ToUtf8(std::u16string(AppSettings.SkinName.operator const WCHAR*())), "Second");
                      const COLORREF expected = NGetWinApp()->GetSkin()->GetSkinColor(u"AppWindowBackColor");
                      // The file gives red, green, blue; a COLORREF keeps red in its lowest byte.
                      // Comparing with RGB makes sure the order was converted.
                      EXPECT_EQ(expected, RGB(0xC0, 0x10, 0x20));
                      // Paints at once, so the pixel read next is already in the new skin.
                      UpdateWindow(MainHwnd);
                      const COLORREF now = apptest::ClientCentrePixel(MainHwnd);
                      EXPECT_NE(now, *before);
                      // Within the rounding of the display's colours.
                      for (int shift : {0, 8, 16})
                          EXPECT_NEAR(static_cast<int>((now >> shift) & 0xFF), static_cast<int>((expected >> shift) & 0xFF), 4)
                              << std::hex << now;
                  });
}

TEST_F(SettingsDialog, TheSkinSwitchOpensTheSkinPageAndEscapeChangesNothing)
{
    // A value other than the default, to show after the run that Escape stored nothing over it.
    WriteSetting(u"ViewerWrapAround", 0);
    Step(
        [](HWND frame)
        {
            ASSERT_TRUE(IsFrame(frame));
            EXPECT_NE(SkinPage(frame), nullptr);
            PressKey(VK_ESCAPE);
        });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    // The switch itself opens the dialog during the start, so no command is sent and the only idle
    // action closes the program.
    EXPECT_EQ(program.Run({u"-o"}), 0);
    EXPECT_EQ(StoredValue(u"ViewerWrapAround"), 0u);
    EXPECT_EQ(Utf16ToUtf8(std::u16string(AppSettings.SkinName.operator const WCHAR*())), "Default");
}

// ---- languages ----

namespace
{
// The program's language folder made private: the built English file and a file of texts that
// are printf specifiers.
void MakeLanguages(const std::string& programFolder)
{
    namespace fs = std::filesystem;
    const fs::path lang = fs::path(programFolder) / "lang";
    // Takes away only a link or an empty folder, as for the skins, so the built language files are
    // not touched.
    fs::remove(lang);
    fs::create_directories(lang);
    fs::create_symlink(fs::path(TVQ_BIN_DIR) / "lang" / "TVQ-en-us.parovex", lang / "TVQ-en-us.parovex");
    // The English file with its name, author and one format replaced by specifiers.
    std::ifstream in(fs::path(TVQ_BIN_DIR) / "lang" / "TVQ-en-us.parovex", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is UTF-16, two bytes to a character. It is copied as raw bytes in both directions,
    // so everything outside the replacements stays exactly as it was.
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    // Each text is replaced at its first occurrence. A %n in a real format call would write
    // through an argument, so these texts would do damage if the program used them as formats.
    for (const auto& [from, to] : std::vector<std::pair<std::u16string, std::u16string>>{
             {u"LanguageName=English", u"LanguageName=%s%n"},
             {u"LanguageNameLocal=English", u"LanguageNameLocal=%n"},
             {u"Author=Orvanta", u"Author=Tester"},
             {u"MsgDBInfo=Database Size: %s   Files: %d", u"MsgDBInfo=%s%n"}})
    {
        const size_t at = text.find(from);
        // Stops when the English file no longer holds one of the texts. The caller wraps this
        // function, so the test ends there and does not go on with half a folder.
        ASSERT_NE(at, std::u16string::npos) << Utf16ToUtf8(from);
        text.replace(at, from.size(), to);
    }
    std::ofstream out(lang / "TVQ-xx-yy.parovex", std::ios::binary);
    out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
}

// Returns at most 259 characters of a cell; the column is chosen through iSubItem and the row
// through wParam.
std::u16string CellText(HWND list, int row, int column)
{
    WCHAR text[260] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 260;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// Gives at most 63 characters of the column's heading.
std::u16string HeaderText(HWND list, int column)
{
    WCHAR text[64] = {};
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT;
    c.pszText = text;
    c.cchTextMax = 64;
    SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
    return text;
}

// The code stands in column 2. Looking it up keeps the test independent of the order of the files;
// -1 means that no row has it.
int RowOfCode(HWND list, const std::u16string& code)
{
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row)
        if (CellText(list, row, 2) == code)
            return row;
    return -1;
}
} // namespace

TEST_F(SettingsDialog, TheLanguagePageListsTheFilesAndAChosenOneIsLoaded)
{
    // An assertion inside a helper only leaves the helper, so the test has to check for it and
    // stop here.
    ASSERT_NO_FATAL_FAILURE(MakeLanguages(program.Folder()));
    WriteSetting(u"GeneralLanguageFile", u"en-us");
    Step(
        [](HWND frame)
        {
            HWND list = GetDlgItem(ShownPage(frame), 1089);
            ASSERT_NE(list, nullptr);
            // One row for the linked English file and one for the altered copy.
            EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
            // Three header texts: "Comment" heads the last column.
            EXPECT_EQ(HeaderText(list, 3), u"Comment");
            EXPECT_EQ(HeaderText(list, 2), u"Code");
            const int english = RowOfCode(list, u"en-us"), other = RowOfCode(list, u"xx-yy");
            ASSERT_GE(english, 0);
            ASSERT_GE(other, 0);
            EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(english), LVIS_SELECTED), LVIS_SELECTED);
            // A file's texts are shown as they stand, never used as a format.
            EXPECT_EQ(CellText(list, other, 0), u"%s%n (%n)");
            EXPECT_EQ(CellText(list, other, 1), u"Tester");
            LVITEMW state{};
            // Selects and focuses the row by message. The row of the current language was selected
            // before and was checked above.
            state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(other), reinterpret_cast<LPARAM>(&state));
            PressButton(frame, IDOK);
        });
    RunWithDialog(40091,
                  []
                  {
                      EXPECT_EQ(std::u16string(AppSettings.GeneralLanguageFile), u"xx-yy");
                      NLanguage& language = NGetApp()->GetLanguage();
                      // The language in use has changed too, not just the stored setting.
                      EXPECT_EQ(std::u16string(language.code.operator const WCHAR*()), u"xx-yy");
                      // Its format text does not match the size and the count: the program's own is used.
                      const NString info = FormatChecked(language.GetText(u"Dlg_DBMaintenance", u"MsgDBInfo", true),
                                                         u"Size %s, %d files", {u"1 KB", 3LL});
                      EXPECT_EQ(Utf16ToUtf8(std::u16string(info.operator const WCHAR*())), "Size 1 KB, 3 files");
                  });
}

// ---- plug-ins ----

namespace
{
// Changes the state of this one row and leaves the others alone, so in a list with multiple
// selection a second call adds to the first.
void SelectRow(HWND list, int row)
{
    LVITEMW state{};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
}

// The row count of list 1089 on the page now shown; the plug-in tests use it.
int Rows(HWND frame) { return static_cast<int>(SendDlgItemMessageW(ShownPage(frame), 1089, LVM_GETITEMCOUNT, 0, 0)); }

// A ready-made step for a message box with an OK button. It also checks that the settings frame is
// not what waits.
void AnswerNotice(HWND box)
{
    EXPECT_FALSE(IsFrame(box));
    PressButton(box, IDOK);
}
} // namespace

#ifdef TVQ_TEST_PLUGIN
TEST_F(SettingsDialog, APlugInInstallsAndUninstallsOnlyTheBareNamesItLists)
{
    namespace fs = std::filesystem;
    const fs::path download = home.Folder().Native("download");
    fs::create_directories(download);
    fs::copy_file(TVQ_TEST_PLUGIN, download / "TVQ_TestFmt.so");
    // The companion data file. It has to be installed and removed together with the library.
    std::ofstream(download / "TVQ_TestFmt.dat") << "data";
    // What "../escape.so" would name from the plug-in folder.
    const fs::path victim = fs::path(program.Folder()) / "escape.so";
    std::ofstream(victim) << "keep me";
    // The folder is not made here, so the installation has to create it.
    const fs::path plugIns = fs::path(program.Folder()) / "PlugIns";
    Step([](HWND frame) { ChoosePage(frame, u"Plug-Ins"); });
    Step(
        [](HWND frame)
        {
            // Nothing is selected yet, so there is nothing to uninstall and button 1047 is off.
            // Button 1051 installs.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(ShownPage(frame), 1047)));
            PressButton(ShownPage(frame), 1051);
        });
    Step([download](HWND dialog) { TypeFileName(dialog, (download / "TVQ_TestFmt.so").string()); });
    Step(AnswerNotice); // the names that are no files of the folder
    Step(
        [plugIns](HWND frame)
        {
            ASSERT_TRUE(IsFrame(frame));
            // One row for the library and its data file together.
            EXPECT_EQ(Rows(frame), 1);
            EXPECT_TRUE(fs::exists(plugIns / "TVQ_TestFmt.so"));
            EXPECT_TRUE(fs::exists(plugIns / "TVQ_TestFmt.dat"));
            HWND page = ShownPage(frame);
            SelectRow(GetDlgItem(page, 1089), 0);
            // Selecting the row is what enables the uninstall button.
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1047)));
            PressButton(page, 1047);
        });
    Step(AnswerNotice);
    Step(
        [plugIns, victim](HWND frame)
        {
            ASSERT_TRUE(IsFrame(frame));
            EXPECT_EQ(Rows(frame), 0);
            EXPECT_FALSE(fs::exists(plugIns / "TVQ_TestFmt.so"));
            EXPECT_FALSE(fs::exists(plugIns / "TVQ_TestFmt.dat"));
            // Neither installing nor uninstalling may touch a file outside the plug-in folder,
            // even though the plug-in names one.
            EXPECT_TRUE(fs::exists(victim));
            PressButton(frame, IDCANCEL);
        });
    RunWithDialog(40033);
}

TEST_F(SettingsDialog, InstallingFromThePlugInFolderItselfKeepsItsFiles)
{
    namespace fs = std::filesystem;
    // Source and target are the same folder here, so each file would be copied onto itself.
    const fs::path plugIns = fs::path(program.Folder()) / "PlugIns";
    fs::create_directories(plugIns);
    fs::copy_file(TVQ_TEST_PLUGIN, plugIns / "TVQ_TestFmt.so");
    std::ofstream(plugIns / "TVQ_TestFmt.dat") << "data";
    Step([](HWND frame) { ChoosePage(frame, u"Plug-Ins"); });
    Step([](HWND frame) { PressButton(ShownPage(frame), 1051); });
    Step([plugIns](HWND dialog) { TypeFileName(dialog, (plugIns / "TVQ_TestFmt.so").string()); });
    Step(AnswerNotice);
    Step(
        [plugIns](HWND frame)
        {
            EXPECT_EQ(Rows(frame), 1);
            // The size is checked as well as the presence: a file opened for writing before it was
            // read would still exist, but empty.
            EXPECT_GT(fs::file_size(plugIns / "TVQ_TestFmt.so"), 0u);
            EXPECT_TRUE(fs::exists(plugIns / "TVQ_TestFmt.dat"));
            PressButton(frame, IDCANCEL);
        });
    RunWithDialog(40033);
}
#endif

TEST_F(SettingsDialog, ALibraryThatIsNoPlugInInstallsNothing)
{
    const std::string fake = home.Folder().Native("TVQ_Fake.so");
    // Has the ending of a library but cannot be loaded as one.
    std::ofstream(fake) << "not a library";
    Step([](HWND frame) { ChoosePage(frame, u"Plug-Ins"); });
    Step([](HWND frame) { PressButton(ShownPage(frame), 1051); });
    Step([fake](HWND dialog) { TypeFileName(dialog, fake); });
    Step(AnswerNotice); // "PlugInInstallFailed"
    Step(
        [this](HWND frame)
        {
            EXPECT_EQ(Rows(frame), 0);
            // The refused file must not have been left in the plug-in folder.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(program.Folder()) / "PlugIns" / "TVQ_Fake.so"));
            PressButton(frame, IDCANCEL);
        });
    RunWithDialog(40033);
}

// ---- presentation ----

namespace
{
// The private home's music folder, made when missing.
std::string MusicFolderPath()
{
    WCHAR path[MAX_PATH] = {};
    // An empty result means that the folder could not be found or made; callers check for it
    // before they write files there.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_MYMUSIC | CSIDL_FLAG_CREATE, nullptr, 0, path)))
        return {};
    return Utf16ToUtf8(std::u16string(path));
}
} // namespace

TEST_F(SettingsDialog, TheSlideshowDelayIsStoredInMillisecondsWithinItsRange)
{
    // Typed in seconds and stored in milliseconds, limited to 1 to 120 seconds: 0 gives 1000, 200
    // gives 120000 and 45 gives 45000.
    const struct
    {
        const WCHAR* typed;
        int stored;
    } cases[] = {{u"0", 1000}, {u"200", 120000}, {u"45", 45000}};
    for (const auto& c : cases)
    {
        program.WhenIdle(
            [&c]
            {
                Step(
                    [&c](HWND frame)
                    {
                        HWND page = ShownPage(frame);
                        SetDlgItemTextW(page, 1039, c.typed);
                        // Only the value inside the range is compared with the trackbar, which has
                        // to follow the text as soon as it is typed.
                        if (c.stored == 45000)
                        {
                            EXPECT_EQ(SendDlgItemMessageW(page, 1069, TBM_GETPOS, 0, 0), 45);
                        }
                        PressButton(frame, IDOK);
                    });
                SendMessageW(MainHwnd, WM_COMMAND, 40324, 0);
            });
        program.WhenIdle([&c] { EXPECT_EQ(AppSettings.SlideShowDelay, c.stored) << Utf16ToUtf8(c.typed); });
    }
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run(), 0);
}

TEST_F(SettingsDialog, MusicFilesAreAddedMovedAndKeptByCancel)
{
    auto music = std::make_shared<std::string>();
    program.WhenIdle(
        [music]
        {
            *music = MusicFolderPath();
            ASSERT_FALSE(music->empty());
            // Three sound files and one picture. They have to exist, because the file dialog is
            // asked for them by name.
            for (const char* name : {"a.mp3", "b.jpg", "c.wav", "d.mp3"})
                std::ofstream(*music + "/" + name) << "x";
            // Starts from an empty list, so the row counts below are exact.
            AppSettings.SlideShowMusicPath.clear();
            AppSettings.SlideShowMusicCount = 0;
        });
    Step([](HWND frame) { PressButton(ShownPage(frame), 1049); });
    // Three files of which one is a picture.
    Step(
        [](HWND dialog)
        {
            // Several names in one field are each put in quotes; the folder is the one the dialog
            // has opened in.
            SetDlgItemTextW(dialog, edt1, u"\"a.mp3\" \"b.jpg\" \"c.wav\"");
            PressButton(dialog, IDOK);
        });
    Step(
        [](HWND frame)
        {
            ASSERT_TRUE(IsFrame(frame));
            EXPECT_EQ(SendDlgItemMessageW(ShownPage(frame), 1081, LVM_GETITEMCOUNT, 0, 0), 2);
            // The setting already counts both files although OK has not been pressed.
            EXPECT_EQ(AppSettings.SlideShowMusicCount, 2);
            PressButton(ShownPage(frame), 1049);
        });
    Step(
        [](HWND dialog)
        {
            SetDlgItemTextW(dialog, edt1, u"d.mp3");
            PressButton(dialog, IDOK);
        });
    Step(
        [](HWND frame)
        {
            HWND page = ShownPage(frame);
            HWND list = GetDlgItem(page, 1081);
            ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
            // Rows 2 and 3 up: they become rows 1 and 2, both still selected.
            SelectRow(list, 1);
            SelectRow(list, 2);
            // Button 1054 moves the selected rows up one place, so a, c, d becomes c, d, a.
            PressButton(page, 1054);
        });
    Step(
        [music](HWND frame)
        {
            HWND list = GetDlgItem(ShownPage(frame), 1081);
            // The selection moves with the rows, so the button could be pressed again for the same
            // files.
            EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 0, LVIS_SELECTED), LVIS_SELECTED);
            EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED), LVIS_SELECTED);
            EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 2, LVIS_SELECTED), 0);
            EXPECT_EQ(Utf16ToUtf8(CellText(list, 2, 0)), *music + "/a.mp3");
            ASSERT_EQ(AppSettings.SlideShowMusicPath.size(), 3u);
            // The setting's own list has the new order, not just the rows on the page.
            EXPECT_EQ(Utf16ToUtf8(std::u16string(AppSettings.SlideShowMusicPath[0].operator const WCHAR*())),
                      *music + "/c.wav");
            PressButton(frame, IDCANCEL);
        });
    RunWithDialog(40324,
                  []
                  {
                      // Adding and moving take effect at once, so Cancel leaves three files and
                      // not the empty list from the start.
                      EXPECT_EQ(AppSettings.SlideShowMusicCount, 3);
                      EXPECT_EQ(AppSettings.SlideShowMusicPath.size(), 3u);
                  });
}

TEST_F(SettingsDialog, TheFiftiethMusicFileIsRefusedWithAMessage)
{
    auto music = std::make_shared<std::string>();
    program.WhenIdle(
        [music]
        {
            *music = MusicFolderPath();
            ASSERT_FALSE(music->empty());
            std::ofstream(*music + "/one.mp3") << "x";
            std::ofstream(*music + "/two.mp3") << "x";
            // One place short of the limit of 49: of the two files chosen below the first still
            // fits and the second does not.
            AppSettings.SlideShowMusicPath.assign(48, NString(u"/music/old.mp3"));
            AppSettings.SlideShowMusicCount = 48;
        });
    Step([](HWND frame) { PressButton(ShownPage(frame), 1049); });
    Step(
        [](HWND dialog)
        {
            SetDlgItemTextW(dialog, edt1, u"\"one.mp3\" \"two.mp3\"");
            PressButton(dialog, IDOK);
        });
    // The message comes up while the files are being added, before the frame is idle again.
    Step(AnswerNotice);
    Step(
        [](HWND frame)
        {
            // The file that fitted is kept; the refusal concerns only the one after it.
            EXPECT_EQ(SendDlgItemMessageW(ShownPage(frame), 1081, LVM_GETITEMCOUNT, 0, 0), 49);
            PressButton(frame, IDOK);
        });
    RunWithDialog(40324,
                  []
                  {
                      EXPECT_EQ(AppSettings.SlideShowMusicCount, 49);
                      EXPECT_EQ(AppSettings.SlideShowMusicPath.size(), 49u);
                  });
}

TEST_F(SettingsDialog, ASkinOfEmptyPicturesIsShownAndChosenWithoutHarm)
{
    namespace fs = std::filesystem;
    MakeSkins(program.Folder(), "C01020");
    const fs::path empty = fs::path(program.Folder()) / "Skins" / "Empty";
    fs::create_directories(empty);
    // Takes only the names from the built default skin and creates a file of no length for each,
    // so decoding and parsing meet empty input everywhere.
    for (const auto& entry : fs::directory_iterator(fs::path(TVQ_BIN_DIR) / "Skins" / "Default"))
    {
        std::string name = entry.path().filename().string();
        if (name.rfind("Default", 0) == 0)
            name = "Empty" + name.substr(7);
        std::ofstream(empty / name); // every picture and the settings file empty
    }
    Step(
        [](HWND frame)
        {
            HWND page = ShownPage(frame);
            SelectSkin(page, u"Empty");
            // OK makes the broken skin the active one, so the main window has to be rebuilt from
            // it as well.
            PressButton(frame, IDOK);
        });
    RunWithDialog(40903,
                  []
                  {
                      EXPECT_EQ(Utf16ToUtf8(std::u16string(AppSettings.SkinName.operator const WCHAR*())), "Empty");
                      // Forces a paint with the empty pictures; the test is passed when the window
                      // is still there.
                      UpdateWindow(MainHwnd);
                      EXPECT_TRUE(IsWindow(MainHwnd));
                  });
}

// ---- the file-association page ----

namespace
{
// Reads a file as raw bytes. A file that does not exist gives an empty text, so callers can search
// the result without checking first.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A list keeps the box in the state-image bits from bit 12 up: 1 is an empty box and 2 a checked
// one, so 0x2000 shifted by 12 gives 2.
bool RowChecked(HWND list, int row)
{
    return (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK) >> 12) == 2;
}

// Returns at most 255 characters of the cell.
std::u16string RowText(HWND list, int row, int column)
{
    WCHAR text[256] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// The row focused and its box flipped with the space bar, as the keyboard does it.
void ToggleRow(HWND list, int row)
{
    LVITEMW item{};
    item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    // The space bar acts on the focused row, so the row gets the item focus and the list the
    // keyboard focus before the key is sent.
    item.state = LVIS_FOCUSED | LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    SetFocus(list);
    PressKey(VK_SPACE);
}

// The programs registered as default for one type, in their order in the list file; empty when the
// file or the entry is missing.
std::vector<std::string> DefaultsOf(const std::string& listPath, const std::string& type)
{
    return tvq::shell::MimeAppsEntries(FileText(listPath), tvq::shell::kDefaultApplications, type);
}
} // namespace

TEST_F(SettingsDialog, TheAssociationPageShowsOwnedRowsAndOkRemovesOnlyTheUncheckedOnes)
{
    // Removed so that no desktop-specific list file comes into play and the plain mimeapps.list is
    // the one read and written.
    tvqtest::ScopedEnv desktop("XDG_CURRENT_DESKTOP", std::nullopt);
    // Registers the associations directly, before the program starts. The page then has to find
    // them out from the files.
    ApplyFileAssociations(nullptr, nullptr, nullptr, nullptr, 1, 1, 0, 0, 1);
    const std::string list = home.Home() + "/.config/mimeapps.list";
    const std::string applications = home.Home() + "/.local/share/applications/";
    // Makes sure the starting state is there; otherwise the checks for removed entries after OK
    // would prove nothing.
    ASSERT_EQ(DefaultsOf(list, "image/jpeg"), std::vector<std::string>{kDesktopEntryName});
    Step(
        [](HWND frame)
        {
            HWND page = ShownPage(frame);
            Settings_FileAssociationsDlg* dialog = Settings_FileAssociationsDlg::FromPageWindow(page);
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->FolderVerbChecked());
            EXPECT_TRUE(dialog->DriveVerbChecked());
            EXPECT_TRUE(dialog->ListTypeChecked());
            EXPECT_TRUE(dialog->AutoPlayChecked());
            HWND images = GetDlgItem(page, 1080), videos = GetDlgItem(page, 1081);
            EXPECT_EQ(SendMessageW(images, LVM_GETITEMCOUNT, 0, 0), 51);
            EXPECT_EQ(RowText(images, 20, 0), u"JPG - JPEG Image");
            // One row covers several endings, so unchecking it gives up all five.
            EXPECT_EQ(RowText(images, 20, 1), u"jpg jpeg jpe jif jfif");
            EXPECT_TRUE(RowChecked(images, 20));
            EXPECT_TRUE(RowChecked(images, 0));
            EXPECT_FALSE(RowChecked(images, 11)); // FAX is never in "all images"
            EXPECT_TRUE(RowChecked(videos, 0));
            // Every video row is the program's, not every picture row.
            EXPECT_TRUE(dialog->SelectAllChecked(videos));
            // Follows from row 11: one unchecked row is enough to leave the box for the whole list
            // unchecked.
            EXPECT_FALSE(dialog->SelectAllChecked(images));
            EXPECT_FALSE(dialog->SelectAllChecked(GetDlgItem(page, 1082)));
            ToggleRow(images, 20);
        });
    // Box 1036 is the folder entry; the next step sees it unchecked.
    Step([](HWND frame) { PressButton(ShownPage(frame), 1036); });
    Step(
        [](HWND frame)
        {
            HWND page = ShownPage(frame);
            EXPECT_FALSE(RowChecked(GetDlgItem(page, 1080), 20));
            // The neighbouring row must keep its check, so the key changed only the focused one.
            EXPECT_TRUE(RowChecked(GetDlgItem(page, 1080), 19));
            EXPECT_FALSE(Settings_FileAssociationsDlg::FromPageWindow(page)->FolderVerbChecked());
            PressButton(frame, IDOK);
        });
    RunWithDialog(40904);
    // Both types of the JPG row are given up, the common one and the program's own.
    EXPECT_TRUE(DefaultsOf(list, "image/jpeg").empty());
    EXPECT_TRUE(DefaultsOf(list, "image/x-orvanta-vistrel-jpg").empty());
    // These rows stayed checked, so OK keeps their entries.
    EXPECT_EQ(DefaultsOf(list, "image/png"), std::vector<std::string>{kDesktopEntryName});
    EXPECT_EQ(DefaultsOf(list, "video/mp4"), std::vector<std::string>{kDesktopEntryName});
    EXPECT_EQ(DefaultsOf(list, "application/x-orvanta-vistrel-qsllist"), std::vector<std::string>{kDesktopEntryName});
    // The folder entry's file is removed while the one for drives, whose box was not touched,
    // remains.
    EXPECT_FALSE(std::filesystem::exists(applications + kFolderVerbEntryName));
    EXPECT_TRUE(std::filesystem::exists(applications + kDriveVerbEntryName));
    EXPECT_EQ(FileText(list).find("inode/directory="), std::string::npos);
    // The AutoPlay box was left checked too, so the handler stays registered.
    EXPECT_TRUE(IsAutoPlayHandlerRegistered());
}

TEST_F(SettingsDialog, AFreshProfileShowsNothingCheckedAndSelectAllChecksEveryRowUntilCancel)
{
    // Nothing is registered beforehand, so the page has to show a user's first visit.
    Step(
        [](HWND frame)
        {
            HWND page = ShownPage(frame);
            Settings_FileAssociationsDlg* dialog = Settings_FileAssociationsDlg::FromPageWindow(page);
            ASSERT_NE(dialog, nullptr);
            EXPECT_FALSE(dialog->FolderVerbChecked());
            EXPECT_FALSE(dialog->AutoPlayChecked());
            HWND videos = GetDlgItem(page, 1081);
            ASSERT_EQ(SendMessageW(videos, LVM_GETITEMCOUNT, 0, 0), 14);
            for (int row = 0; row < 14; ++row)
                EXPECT_FALSE(RowChecked(videos, row)) << row;
            // Box 1142 belongs to the video list. It is pressed three times in all: every row on,
            // every row off, then on again.
            PressButton(page, 1142);
        });
    Step(
        [](HWND frame)
        {
            HWND page = ShownPage(frame);
            for (int row = 0; row < 14; ++row)
                EXPECT_TRUE(RowChecked(GetDlgItem(page, 1081), row)) << row;
            PressButton(page, 1142);
        });
    Step(
        [](HWND frame)
        {
            // One row stands for the list here; the second press has cleared the boxes again.
            EXPECT_FALSE(RowChecked(GetDlgItem(ShownPage(frame), 1081), 5));
            PressButton(ShownPage(frame), 1142);
        });
    // Cancelled with every video row checked, so anything written would show in the files below.
    Step([](HWND frame) { PressButton(frame, IDCANCEL); });
    RunWithDialog(40904);
    EXPECT_FALSE(std::filesystem::exists(home.Home() + "/.config/mimeapps.list"));
    // If the program's own desktop entry is there, it must not claim any type. A missing file
    // passes as well, since its text is empty.
    const std::string entry = FileText(home.Home() + "/.local/share/applications/" + std::string(kDesktopEntryName));
    EXPECT_EQ(entry.find("MimeType="), std::string::npos) << entry;
}
