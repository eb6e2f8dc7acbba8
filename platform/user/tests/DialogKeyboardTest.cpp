/*
 * Builds dialogs from in-memory templates, and one from a resource, then drives them with key
 * presses and messages and checks focus, commands, button styles and results. A spec is turned
 * into template bytes, and the dialog made from them answers through the handler stored in
 * CurrentDialogAnswer(); CurrentAnswer() does the same for owner windows. Both are shared slots,
 * filled before the dialog is made because WM_INITDIALOG arrives during creation. Modeless tests
 * pump messages themselves after pressing keys, while modal tests are blocked inside DialogBox and
 * are moved on by a ModalScript from WM_ENTERIDLE. Commands and window messages are read back from
 * the shared SpyLog.
 */
#include "DialogTestSupport.h"

namespace dlgtest
{
namespace
{
using wmtest::CurrentAnswer;

// Commands are recorded, and nothing ends the dialog: the keyboard tests watch the focus move.
void RecordCommandsOnly()
{
    // The lambda captures nothing, so it stays valid after the test that installed it has lost its
    // locals.
    CurrentDialogAnswer() = [](HWND, UINT message, WPARAM, LPARAM, INT_PTR& result)
    {
        if (message != WM_COMMAND)
            return false;
        result = TRUE;
        return true;
    };
}

// What a step of a keyboard script does and where the focus is after it.
struct Step
{
    WORD vk;
    // Modifier keys down during the press, empty for none. The list does not own its elements, so
    // a Step is good for the Walk call it is written in and must not be kept.
    std::initializer_list<WORD> held;
    int focus; // control identifier
};

// Steps build on each other: each one starts from the focus the previous one left, so the first
// wrong move usually makes the later steps fail too.
void Walk(HWND dialog, std::initializer_list<Step> steps)
{
    int n = 0;
    for (const Step& s : steps)
    {
        // Puts the step's index, counted from 0, into a failure message, since all steps share the
        // same check.
        SCOPED_TRACE(n++);
        Press(s.vk, s.held);
        // The press takes effect when its messages are processed, so the focus is read after
        // pumping.
        PumpDialog(dialog);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.focus);
    }
}

// Of six controls three qualify: 12 lacks WS_TABSTOP, 13 is disabled and 15 is hidden. That leaves
// the ring 11, 14, 16, walked once forwards and once backwards, wrapping at both ends.
TEST_F(DialogTest, TabAndShiftTabVisitTheEnabledVisibleTabStopsInTemplateOrder)
{
    DialogSpec d;
    d.style |= WS_VISIBLE;
    ItemSpec hidden = Control(u"TvqButton", u"Hidden", BS_AUTOCHECKBOX | WS_TABSTOP, 15, 0, 40, 30, 10);
    // The item keeps WS_TABSTOP, so being hidden is the one reason for Tab to pass it by.
    hidden.style &= ~WS_VISIBLE;
    d.items = {Control(u"TvqEdit", u"", WS_TABSTOP, 11, 0, 0, 30, 10),
               Control(u"TvqLabel", u"Label", 0, 12, 0, 10, 30, 10),
               Control(u"TvqButton", u"Off", WS_TABSTOP | WS_DISABLED, 13, 0, 20, 30, 10),
               Control(u"TvqButton", u"On", WS_TABSTOP, 14, 0, 30, 30, 10),
               hidden,
               Control(u"TvqEdit", u"", WS_TABSTOP, 16, 0, 50, 30, 10)};
    TemplateBytes bytes(d);
    RecordCommandsOnly();
    HWND dialog = Modeless(bytes);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(GetDlgCtrlID(GetFocus()), 11);
    Walk(dialog, {{VK_TAB, {}, 14},
                  {VK_TAB, {}, 16},
                  {VK_TAB, {}, 11},
                  {VK_TAB, {VK_SHIFT}, 16},
                  {VK_TAB, {VK_SHIFT}, 14},
                  {VK_TAB, {VK_SHIFT}, 11}});
    // The focus is on 11 here, and the next Tab must stop at 13 where it went to 14 before. The
    // stops are therefore worked out at each key press, not fixed when the dialog is made.
    EnableWindow(GetDlgItem(dialog, 13), TRUE);
    Walk(dialog, {{VK_TAB, {}, 13}});
    // Without a starting control the search begins at an end of the ring: backwards gives the last
    // stop, 16, and forwards the first, 11.
    EXPECT_EQ(GetNextDlgTabItem(dialog, nullptr, TRUE), GetDlgItem(dialog, 16));
    EXPECT_EQ(GetNextDlgTabItem(dialog, nullptr, FALSE), GetDlgItem(dialog, 11));
}

// WS_GROUP on 21 opens the group and WS_GROUP on 25 closes it, so the arrows circulate among 21,
// 22 and 24, with the disabled 23 passed over.
TEST_F(DialogTest, ArrowsMoveInsideTheGroupAndChooseAutomaticRadioButtons)
{
    DialogSpec d;
    d.style |= WS_VISIBLE;
    d.items = {Control(u"TvqButton", u"One", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 21, 0, 0, 30, 10),
               Control(u"TvqButton", u"Two", BS_AUTORADIOBUTTON, 22, 0, 10, 30, 10),
               Control(u"TvqButton", u"Three", BS_AUTORADIOBUTTON | WS_DISABLED, 23, 0, 20, 30, 10),
               Control(u"TvqButton", u"Four", BS_AUTORADIOBUTTON, 24, 0, 30, 30, 10),
               Control(u"TvqEdit", u"", WS_GROUP | WS_TABSTOP, 25, 0, 40, 30, 10),
               Control(u"TvqButton", u"After", WS_TABSTOP, 26, 0, 50, 30, 10)};
    TemplateBytes bytes(d);
    RecordCommandsOnly();
    HWND dialog = Modeless(bytes);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(GetDlgCtrlID(GetFocus()), 21);
    // Down and Right go forwards, Up and Left backwards. From 21: 22, then 24 past the disabled
    // 23, then round to 21, back round to 24, and back to 22.
    Walk(dialog, {{VK_DOWN, {}, 22}, {VK_RIGHT, {}, 24}, {VK_DOWN, {}, 21}, {VK_UP, {}, 24}, {VK_LEFT, {}, 22}});
    // The walk ended on 22, and arriving there by arrow was enough to check it; no click or space
    // was sent.
    EXPECT_EQ(IsDlgButtonChecked(dialog, 22), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 23), 0u); // never reached: disabled
    // The edit control keeps its arrows.
    SetFocus(GetDlgItem(dialog, 25));
    Walk(dialog, {{VK_DOWN, {}, 25}, {VK_UP, {}, 25}});
    // The same wrap asked for directly: the item after 24 is 21, and the one before 21 is 24.
    EXPECT_EQ(GetNextDlgGroupItem(dialog, GetDlgItem(dialog, 24), FALSE), GetDlgItem(dialog, 21));
    EXPECT_EQ(GetNextDlgGroupItem(dialog, GetDlgItem(dialog, 21), TRUE), GetDlgItem(dialog, 24));
}

// The page is a dialog inside a dialog, made after the outer controls. Tab must treat its edits as
// part of one ring: 11, 12, 31, 32 and back to 11.
TEST_F(DialogTest, TabEntersAChildDialogsControlsInItsPlace)
{
    DialogSpec outerSpec;
    outerSpec.style |= WS_VISIBLE;
    outerSpec.cx = 200, outerSpec.cy = 100;
    outerSpec.items = {Control(u"TvqEdit", u"", WS_TABSTOP, 11, 0, 0, 30, 10),
                       Control(u"TvqButton", u"Button", WS_TABSTOP, 12, 0, 10, 30, 10)};
    DialogSpec pageSpec;
    pageSpec.style = DS_CONTROL | WS_CHILD | WS_VISIBLE;
    pageSpec.x = 50, pageSpec.cx = 100, pageSpec.cy = 60;
    pageSpec.items = {Control(u"TvqEdit", u"", WS_TABSTOP, 31, 0, 0, 30, 10),
                      Control(u"TvqEdit", u"", WS_TABSTOP, 32, 0, 10, 30, 10)};
    TemplateBytes outerBytes(outerSpec), pageBytes(pageSpec);
    RecordCommandsOnly();
    HWND outer = Modeless(outerBytes);
    ASSERT_NE(outer, nullptr);
    HWND page = Modeless(pageBytes, outer);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GetParent(page), outer);
    // The page's spec asks for DS_CONTROL but not for this extended style, so making the dialog
    // has to add it. Without it the tab search would not go down into the page's children.
    EXPECT_TRUE(GetWindowLongW(page, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    // Making the page can move the focus, so the start of the walk is set explicitly.
    SetFocus(GetDlgItem(outer, 11));
    // The last step goes backwards from the first outer control and must land on 32, the page's
    // last control, not on 12.
    Walk(outer, {{VK_TAB, {}, 12}, {VK_TAB, {}, 31}, {VK_TAB, {}, 32}, {VK_TAB, {}, 11}, {VK_TAB, {VK_SHIFT}, 32}});
}

// Shared layout for the Enter, Escape, mnemonic and modal tests. The order matters: the label 10
// stands directly before the edit 11, so that Alt+N passes from the label to the edit. OK starts
// as the default button, and Apply, 100, is the button the tests give their own meaning.
DialogSpec ButtonsDialog()
{
    DialogSpec d;
    d.style |= WS_VISIBLE;
    d.items = {Control(u"TvqLabel", u"&Name:", 0, 10, 0, 0, 30, 10),
               Control(u"TvqEdit", u"", WS_TABSTOP, 11, 0, 10, 30, 10),
               Control(u"TvqButton", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 0, 20, 30, 10),
               Control(u"TvqButton", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 0, 30, 30, 10),
               Control(u"TvqButton", u"&Apply", BS_PUSHBUTTON | WS_TABSTOP, 100, 0, 40, 30, 10)};
    return d;
}

// Keeps the button type bits of the style and drops the window style bits, so the result can be
// compared with BS_PUSHBUTTON or BS_DEFPUSHBUTTON to see which button looks the default.
UINT ButtonType(HWND dialog, int id)
{
    return static_cast<UINT>(GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE)) & BS_TYPEMASK;
}

// Follows the default button through three states: the template's choice, one set by DM_SETDEFID,
// and a temporary one while another push button has the focus. The pressed buttons are read from
// the log as command identifiers.
TEST_F(DialogTest, EnterPressesTheDefaultButtonOrTheFocusedPushButton)
{
    TemplateBytes bytes(ButtonsDialog());
    RecordCommandsOnly();
    HWND dialog = Modeless(bytes);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(GetDlgCtrlID(GetFocus()), 11);
    // Drops what creation logged, so the first list holds just the commands of the two Enter
    // presses.
    SpyLog::Instance().Clear();

    Press(VK_RETURN); // from the edit control: the default button
    PumpDialog(dialog);
    ASSERT_EQ(SendMessageW(dialog, DM_SETDEFID, 100, 0), TRUE);
    // The answer packs two values: the identifier 100 in the low word and DC_HASDEFID in the high
    // word, which says that the identifier is valid.
    EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELONG(100, DC_HASDEFID));
    EXPECT_EQ(ButtonType(dialog, IDOK), static_cast<UINT>(BS_PUSHBUTTON));
    EXPECT_EQ(ButtonType(dialog, 100), static_cast<UINT>(BS_DEFPUSHBUTTON));
    Press(VK_RETURN); // the new default
    PumpDialog(dialog);
    // The next check expects IDCANCEL alone with no Clear between, so the test relies on Take
    // emptying the log.
    EXPECT_EQ(CommandsOf(SpyLog::Instance().Take(), dialog), (std::vector<int>{IDOK, 100}));

    // A push button with the focus is the one Enter presses, and looks the default meanwhile.
    Press(VK_TAB);
    Press(VK_TAB); // OK, then Cancel
    PumpDialog(dialog);
    ASSERT_EQ(GetDlgCtrlID(GetFocus()), IDCANCEL);
    EXPECT_EQ(ButtonType(dialog, IDCANCEL), static_cast<UINT>(BS_DEFPUSHBUTTON));
    // Apply loses the look but remains the stored default identifier, which is why it gets the
    // look back below.
    EXPECT_EQ(ButtonType(dialog, 100), static_cast<UINT>(BS_PUSHBUTTON));
    Press(VK_RETURN);
    PumpDialog(dialog);
    EXPECT_EQ(CommandsOf(SpyLog::Instance().Take(), dialog), (std::vector<int>{IDCANCEL}));
    // Back in the edit control the dialog's default button shows again.
    Press(VK_TAB, {VK_SHIFT});
    Press(VK_TAB, {VK_SHIFT});
    PumpDialog(dialog);
    ASSERT_EQ(GetDlgCtrlID(GetFocus()), 11);
    EXPECT_EQ(ButtonType(dialog, IDCANCEL), static_cast<UINT>(BS_PUSHBUTTON));
    // The look returns to 100, set by DM_SETDEFID, and not to OK, the default of the template.
    EXPECT_EQ(ButtonType(dialog, 100), static_cast<UINT>(BS_DEFPUSHBUTTON));

    // A disabled default button is not pressed.
    EnableWindow(GetDlgItem(dialog, 100), FALSE);
    SpyLog::Instance().Clear();
    Press(VK_RETURN);
    PumpDialog(dialog);
    // Nothing at all is pressed: with 100 disabled, Enter does not fall back to OK.
    EXPECT_TRUE(CommandsOf(SpyLog::Instance().Take(), dialog).empty());
}

// The same letter is tried in three settings: with Alt, plain in an edit control, and plain on a
// button. Only the plain letter in the edit control must give no command.
TEST_F(DialogTest, EscapeGivesIdCancelAndMnemonicsReachTheirControls)
{
    TemplateBytes bytes(ButtonsDialog());
    RecordCommandsOnly();
    HWND dialog = Modeless(bytes);
    ASSERT_NE(dialog, nullptr);
    // Starts away from the edit control, so that the move made by Alt+N can be seen.
    SetFocus(GetDlgItem(dialog, IDOK));
    SpyLog::Instance().Clear();

    Press(VK_ESCAPE);
    PumpDialog(dialog);
    Press('N', {VK_MENU}); // the label: its edit control takes the focus
    PumpDialog(dialog);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 11);
    Press('A', {VK_MENU}); // Alt+A presses Apply
    PumpDialog(dialog);
    Press('A'); // in the edit control a letter is text
    PumpDialog(dialog);
    SetFocus(GetDlgItem(dialog, IDOK));
    Press('A'); // on a button it is the mnemonic
    PumpDialog(dialog);
    // In order: Escape gives IDCANCEL, Alt+A gives 100, and the plain A on OK gives the second
    // 100. Alt+N and the A typed into the edit control add nothing.
    EXPECT_EQ(CommandsOf(SpyLog::Instance().Take(), dialog), (std::vector<int>{IDCANCEL, 100, 100}));

    // Closing the dialog is its Cancel button too.
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    PumpDialog(dialog);
    EXPECT_EQ(CommandsOf(SpyLog::Instance().Take(), dialog), (std::vector<int>{IDCANCEL}));
}

// A dialog procedure has two ways to give a value. For WM_NOTIFY it returns TRUE and leaves the
// value in DWLP_MSGRESULT; for WM_CTLCOLORDLG the returned value is itself the answer.
TEST_F(DialogTest, TheDialogProcedureAnswersThroughDwlpMsgResult)
{
    DialogSpec d;
    d.items = {Control(u"TvqDlgItem", u"", 0, 30, 0, 0, 30, 10)};
    TemplateBytes bytes(d);
    HBRUSH own = CreateSolidBrush(RGB(1, 2, 3));
    CurrentDialogAnswer() = [&](HWND dialog, UINT message, WPARAM, LPARAM lParam, INT_PTR& result)
    {
        // The message is tested first because lParam points to an NMHDR just for WM_NOTIFY; the
        // order of the two conditions keeps other values from being dereferenced.
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == 7)
        {
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1234);
            result = TRUE;
            return true;
        }
        if (message == WM_CTLCOLORDLG)
        {
            result = reinterpret_cast<INT_PTR>(own);
            return true;
        }
        return false;
    };
    HWND dialog = Modeless(bytes);
    ASSERT_NE(dialog, nullptr);
    HWND child = GetDlgItem(dialog, 30);
    // The two differ in the code alone: 7 is answered with 1234, while 8 goes unanswered and must
    // give 0.
    NMHDR handled{child, 30, 7}, ignored{child, 30, 8};
    EXPECT_EQ(SendMessageW(dialog, WM_NOTIFY, 30, reinterpret_cast<LPARAM>(&handled)), 1234);
    EXPECT_EQ(SendMessageW(dialog, WM_NOTIFY, 30, reinterpret_cast<LPARAM>(&ignored)), 0);
    // Colour messages answer with the procedure's own value.
    EXPECT_EQ(SendMessageW(dialog, WM_CTLCOLORDLG, 0, reinterpret_cast<LPARAM>(dialog)),
              reinterpret_cast<LRESULT>(own));
    // The dialog goes before the brush, because its handler hands out the brush as long as the
    // window lives.
    DestroyWindow(dialog);
    DeleteObject(own);
}

// A modal dialog's script: the owner hears WM_ENTERIDLE each time the dialog waits for input and
// takes the next step then; past the last step the dialog is ended with -2, so a test that goes
// wrong fails instead of waiting for ever.
class ModalScript
{
public:
    explicit ModalScript(std::vector<std::function<void(HWND dialog)>> steps) : steps_(std::move(steps)) {}
    // Runs the next step on the waiting dialog, which the callers take from lParam of
    // WM_ENTERIDLE. The index moves on before the step runs, so a step that leads to another idle
    // message is not run twice. Returns true so that the calling handler can report the message as
    // answered.
    bool Idle(HWND dialog)
    {
        if (next_ < steps_.size())
            steps_[next_++](dialog);
        else
            EndDialog(dialog, -2);
        return true;
    }
    // Counts steps started and never exceeds the number of steps. Running past the end does not
    // show here but as the result -2.
    size_t done() const { return next_; }

private:
    std::vector<std::function<void(HWND)>> steps_;
    size_t next_ = 0;
};

// DialogBox blocks, so the work happens in callbacks: the owner's WM_ENTERIDLE runs the one step,
// its Alt+A becomes command 100, and the dialog's handler ends the dialog with 4242, which
// DialogBox returns.
TEST_F(DialogTest, AModalDialogDisablesItsOwnerAndReturnsTheResultOfEndDialog)
{
    HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
    DialogSpec d = ButtonsDialog();
    d.style &= ~WS_VISIBLE; // a modal dialog shows anyway
    TemplateBytes bytes(d);
    bool ownerDisabled = false, dialogShown = false;
    HWND seenDialog = nullptr;
    ModalScript script({[&](HWND dialog)
                        {
                            seenDialog = dialog;
                            // These states are noted during the step because they are gone by the
                            // time DialogBox returns: the owner is enabled again and the dialog
                            // destroyed.
                            ownerDisabled = !IsWindowEnabled(owner);
                            dialogShown = IsWindowVisible(dialog) != FALSE;
                            Press('A', {VK_MENU}); // Apply: ends with 4242
                        }});
    CurrentAnswer() = [&](HWND w, UINT m, WPARAM wParam, LPARAM lParam, LRESULT&)
    {
        if (w != owner || m != WM_ENTERIDLE)
            return false;
        // WM_ENTERIDLE is also sent for menus; this value says that a dialog box is waiting, so
        // lParam is the dialog's window.
        EXPECT_EQ(wParam, static_cast<WPARAM>(MSGF_DIALOGBOX));
        return script.Idle(reinterpret_cast<HWND>(lParam));
    };
    CurrentDialogAnswer() = [](HWND dialog, UINT message, WPARAM wParam, LPARAM, INT_PTR& result)
    {
        // The low word of wParam is the control's identifier; the high word holds the notification
        // code and is left out of the comparison.
        if (message != WM_COMMAND || LOWORD(wParam) != 100)
            return false;
        EndDialog(dialog, 4242);
        result = TRUE;
        return true;
    };
    // The message filter sees the dialog's messages and may take them.
    static int filtered = 0;
    // The counter is static because a hook procedure cannot capture locals, and it is reset
    // because a static keeps its count when the test runs again in the same process.
    filtered = 0;
    HHOOK hook = SetWindowsHookExW(
        WH_MSGFILTER,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT
        {
            if (code == MSGF_DIALOGBOX)
                ++filtered;
            // A non-zero answer would keep the message from the dialog, so the hook just counts
            // and passes on the next hook's answer.
            return CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    const INT_PTR result = DialogBoxIndirectParamW(nullptr, static_cast<LPCDLGTEMPLATEW>(bytes.Aligned()), owner,
                                                   TestDialogProc, 0);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(result, 4242);
    EXPECT_EQ(script.done(), 1u);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(dialogShown);
    EXPECT_GT(filtered, 0);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(IsWindow(seenDialog));
    EXPECT_EQ(GetActiveWindow(), owner);
}

// Two modal loops are stacked. The first script presses Alt+A in the outer dialog, whose command
// 100 opens the inner one with the outer as owner. The inner dialog's idle messages then go to the
// outer dialog, where the second script presses Enter.
TEST_F(DialogTest, NestedModalDialogsEachDisableTheirOwner)
{
    HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
    DialogSpec d = ButtonsDialog();
    TemplateBytes outerBytes(d), innerBytes(d);
    const void* inner = innerBytes.Aligned();
    HWND outer = nullptr;
    bool outerDisabledMeanwhile = false, ownerDisabledMeanwhile = false, outerEnabledAfter = false;
    ModalScript ownerScript({[&](HWND dialog)
                             {
                                 outer = dialog;
                                 Press('A', {VK_MENU}); // opens the inner dialog
                             }});
    ModalScript outerScript({[&](HWND)
                             {
                                 outerDisabledMeanwhile = !IsWindowEnabled(outer);
                                 ownerDisabledMeanwhile = !IsWindowEnabled(owner);
                                 Press(VK_RETURN); // the inner dialog's OK
                             }});
    CurrentAnswer() = [&](HWND w, UINT m, WPARAM, LPARAM lParam, LRESULT&)
    {
        // The tests for window and message come before Idle, since calling it uses up a step.
        return w == owner && m == WM_ENTERIDLE && ownerScript.Idle(reinterpret_cast<HWND>(lParam));
    };
    CurrentDialogAnswer() = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result)
    {
        // The variable outer is null until the first script step, so none of these branches can
        // match while the outer dialog is being created. The inner dialog's commands match neither
        // branch, so ending it with IDOK is left to TestDialogProc.
        if (dialog == outer && message == WM_ENTERIDLE)
            return outerScript.Idle(reinterpret_cast<HWND>(lParam));
        if (dialog == outer && message == WM_COMMAND && LOWORD(wParam) == 100)
        {
            // Returns once the inner dialog has ended, so the next line sees the outer dialog as
            // it is right after that, still inside its own WM_COMMAND.
            const INT_PTR answer = DialogBoxIndirectParamW(nullptr, static_cast<LPCDLGTEMPLATEW>(inner), dialog,
                                                           TestDialogProc, 0);
            outerEnabledAfter = IsWindowEnabled(outer) != FALSE;
            // Adds the inner result to 100, so one number proves both: with IDOK being 1, the
            // outer dialog returns 101.
            EndDialog(dialog, 100 + answer);
            result = TRUE;
            return true;
        }
        return false;
    };
    const INT_PTR result = DialogBoxIndirectParamW(nullptr, static_cast<LPCDLGTEMPLATEW>(outerBytes.Aligned()),
                                                   owner, TestDialogProc, 0);
    EXPECT_EQ(result, 100 + IDOK);
    EXPECT_TRUE(outerDisabledMeanwhile);
    EXPECT_TRUE(ownerDisabledMeanwhile);
    EXPECT_TRUE(outerEnabledAfter);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

// The quit message is posted from inside the modal loop. The loop must stop and DialogBox return
// 0, not the exit code, while WM_QUIT stays available with its code 5.
TEST_F(DialogTest, WmQuitEndsTheModalLoopAndStaysForTheLoopOutside)
{
    HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
    TemplateBytes bytes(ButtonsDialog());
    ModalScript script({[](HWND) { PostQuitMessage(5); }});
    CurrentAnswer() = [&](HWND w, UINT m, WPARAM, LPARAM lParam, LRESULT&)
    {
        return w == owner && m == WM_ENTERIDLE && script.Idle(reinterpret_cast<HWND>(lParam));
    };
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, static_cast<LPCDLGTEMPLATEW>(bytes.Aligned()), owner, TestDialogProc,
                                      0),
              0);
    EXPECT_EQ(script.done(), 1u);
    EXPECT_TRUE(IsWindowEnabled(owner));
    MSG msg;
    // Fetches WM_QUIT and also removes it, so that it cannot end a message loop run later on this
    // thread.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
}

TEST_F(DialogTest, EndDialogInInitDialogNeverShowsTheDialogAndEnablesTheOwnerAtOnce)
{
    HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
    TemplateBytes bytes(ButtonsDialog());
    HWND made = nullptr;
    bool disabledInInit = false, enabledAfterEnd = false;
    CurrentDialogAnswer() = [&](HWND dialog, UINT message, WPARAM, LPARAM, INT_PTR& result)
    {
        if (message != WM_INITDIALOG)
            return false;
        // Keeps the handle for the checks after DialogBox, when the dialog no longer exists.
        made = dialog;
        disabledInInit = !IsWindowEnabled(owner);
        EndDialog(dialog, 77);
        // Read directly after EndDialog, still inside WM_INITDIALOG, to show that the owner is
        // enabled by that call and not at the return of DialogBox.
        enabledAfterEnd = IsWindowEnabled(owner) != FALSE;
        result = TRUE;
        return true;
    };
    // Drops what making the owner logged, so the list of WM_ENABLE messages starts with this
    // dialog.
    SpyLog::Instance().Clear();
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, static_cast<LPCDLGTEMPLATEW>(bytes.Aligned()), owner, TestDialogProc,
                                      0),
              77);
    EXPECT_TRUE(disabledInInit);
    EXPECT_TRUE(enabledAfterEnd);
    std::vector<WPARAM> enables;
    for (const Seen& s : SpyLog::Instance().Take())
    {
        // A non-zero wParam means the window is being shown; a message about hiding it would be
        // allowed.
        EXPECT_FALSE(s.window == made && s.message == WM_SHOWWINDOW && s.wParam);
        if (s.window == owner && s.message == WM_ENABLE)
            enables.push_back(s.wParam);
    }
    // Disabled before the dialog was made, enabled by EndDialog, and nothing more.
    EXPECT_EQ(enables, (std::vector<WPARAM>{FALSE, TRUE}));
    EXPECT_FALSE(IsWindow(made));
    EXPECT_TRUE(IsWindowEnabled(owner));
}

// Whichever way a modal dialog ends, its owner was disabled before the dialog's window was made
// and is enabled again when DialogBox returns.
TEST_F(DialogTest, AModalDialogsOwnerIsDisabledBeforeCreationAndEnabledOnEveryWayOut)
{
    enum class Way
    {
        EndInInit,
        DestroyInInit,
        EndLater,
        DestroyLater,
        Quit,
        CreationFails,
    };
    // One way out with the result DialogBox must give: the EndDialog value, -1 when the dialog is
    // destroyed in WM_INITDIALOG or cannot be made, and 0 when it is destroyed or quit in the
    // loop.
    struct Case
    {
        const char* name;
        Way way;
        INT_PTR expected;
        // False for the failed creation alone: the controls are made before WM_INITDIALOG is sent,
        // so a control that fails prevents the message.
        bool initSent;
    } cases[] = {
        {"EndDialog in WM_INITDIALOG", Way::EndInInit, 31, true},
        {"DestroyWindow in WM_INITDIALOG", Way::DestroyInInit, -1, true},
        {"EndDialog while the loop runs", Way::EndLater, 32, true},
        {"DestroyWindow while the loop runs", Way::DestroyLater, 0, true},
        {"WM_QUIT in the loop", Way::Quit, 0, true},
        {"a control that cannot be made", Way::CreationFails, -1, false},
    };
    HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
    OwnerWatch watch;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Started anew for each case, because every case expects exactly one creation.
        watch.Start(owner);
        DialogSpec spec = ButtonsDialog();
        if (c.way == Way::CreationFails)
            spec.items.push_back(Control(u"NoSuchControlClass", u"", 0, 12, 0, 50, 30, 10));
        TemplateBytes bytes(spec);
        HWND made = nullptr;
        bool initSent = false, disabledInInit = false;
        // The ways that end before the loop should never get here. If one did, this step would do
        // nothing and the next idle message would end the dialog with -2, which no case expects.
        ModalScript script({[&](HWND dialog)
                            {
                                if (c.way == Way::EndLater)
                                    EndDialog(dialog, 32);
                                else if (c.way == Way::DestroyLater)
                                    DestroyWindow(dialog);
                                else if (c.way == Way::Quit)
                                    PostQuitMessage(9);
                            }});
        // Both handlers are set again in each pass because they refer to that pass's case, script
        // and flags.
        CurrentAnswer() = [&](HWND w, UINT m, WPARAM, LPARAM lParam, LRESULT&)
        {
            return w == owner && m == WM_ENTERIDLE && script.Idle(reinterpret_cast<HWND>(lParam));
        };
        CurrentDialogAnswer() = [&](HWND dialog, UINT message, WPARAM, LPARAM, INT_PTR& result)
        {
            if (message != WM_INITDIALOG)
                return false;
            made = dialog;
            initSent = true;
            disabledInInit = !IsWindowEnabled(owner);
            if (c.way == Way::EndInInit)
                EndDialog(dialog, 31);
            else if (c.way == Way::DestroyInInit)
                DestroyWindow(dialog);
            result = TRUE;
            return true;
        };
        EXPECT_EQ(DialogBoxIndirectParamW(nullptr, static_cast<LPCDLGTEMPLATEW>(bytes.Aligned()), owner,
                                          TestDialogProc, 0),
                  c.expected);
        // Holds for the failed creation too: the dialog's own window is made before its controls.
        EXPECT_EQ(watch.Created(), 1);
        EXPECT_TRUE(watch.DisabledAtCreation());
        EXPECT_EQ(initSent, c.initSent);
        // Without WM_INITDIALOG the flag keeps its initial false, so it must equal initSent in
        // every case.
        EXPECT_EQ(disabledInInit, c.initSent);
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_FALSE(made && IsWindow(made));
        MSG msg;
        // Checks that WM_QUIT is left over in the Quit case and in no other, and takes it out so
        // that it cannot end the next case's loop.
        EXPECT_EQ(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, c.way == Way::Quit);
        // Processes what is still queued, so that no case starts with messages of the one before.
        tvqtest::Pump();
    }
}
} // namespace
} // namespace dlgtest

namespace dlgtest
{
namespace
{
// Runs a dialog from resource 100 through four idle steps: type into the edit control, Tab to 12,
// Alt+N back to 11, Enter for OK. The OK command copies the text and ends the dialog.
TEST_F(DialogTest, TheCompiledDialogRunsWithTheStandardControls)
{
    HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500, 400);
    int firstFocus = 0, afterTab = 0, afterMnemonic = 0;
    // Keys pressed in a step are processed after it returns, and the next WM_ENTERIDLE comes when
    // the queue is empty. So the effect of a key is read one step later: the second step presses
    // Tab and the third reads the focus.
    ModalScript script({[&](HWND) {
                            firstFocus = GetDlgCtrlID(GetFocus());
                            Press('A');
                            Press('B');
                            Press('1');
                        },
                        [](HWND) { Press(VK_TAB); },
                        [&](HWND) {
                            afterTab = GetDlgCtrlID(GetFocus());
                            Press('N', {VK_MENU});
                        },
                        [&](HWND) {
                            afterMnemonic = GetDlgCtrlID(GetFocus());
                            Press(VK_RETURN);
                        }});
    CurrentAnswer() = [&](HWND w, UINT m, WPARAM, LPARAM lParam, LRESULT&)
    {
        return w == owner && m == WM_ENTERIDLE && script.Idle(reinterpret_cast<HWND>(lParam));
    };
    // Zero-filled, so if OK never arrives the text is empty and the last check fails cleanly. The
    // 16 units include the terminator.
    char16_t typed[16] = {};
    CurrentDialogAnswer() = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM, INT_PTR& result)
    {
        if (message != WM_COMMAND || LOWORD(wParam) != IDOK)
            return false;
        // The text is fetched before the dialog ends, because the edit control is gone once
        // DialogBox has returned.
        GetDlgItemTextW(dialog, 11, typed, 16);
        EndDialog(dialog, IDOK);
        result = TRUE;
        return true;
    };
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(100), owner, TestDialogProc, 0), IDOK);
    EXPECT_EQ(script.done(), 4u);
    EXPECT_EQ(firstFocus, 11);    // the edit control, the first tab stop
    EXPECT_EQ(afterTab, 12);      // the custom control
    EXPECT_EQ(afterMnemonic, 11); // "&Name:" labels the edit control
    // The letters arrive in lower case because A and B were pressed without Shift.
    EXPECT_EQ(std::u16string(typed), u"ab1");
}
} // namespace
} // namespace dlgtest
