/*
 * Tests message boxes and task dialogs: the default button, the answer returned, what is shown,
 * and the owner's disabled state. A modal box blocks the calling test until it is answered, so
 * input has to come from inside the box's own wait. BoxTest does that by running one scripted step
 * whenever the owner receives WM_ENTERIDLE: a test fills steps, starts next at 0, opens the box,
 * then checks what the steps recorded. A box without an owner is driven from a message filter hook
 * instead, and an installed handler answers without a box.
 */
#include "DialogTestSupport.h"

#include <string>
#include <vector>

namespace dlgtest
{
namespace
{
using wmtest::CurrentAnswer;

// A default that names a button the set lacks falls back to the first one: MB_YESNO with
// MB_DEFBUTTON3 gives IDYES, and a three-button set with MB_DEFBUTTON4 gives its first button.
// Icon and modality flags are mixed in to show that they leave the choice unchanged.
TEST(MessageBoxDefault, TheDefaultButtonOfEachSet)
{
    struct Case
    {
        UINT set;
        int byDefault[4]; // MB_DEFBUTTON1 .. MB_DEFBUTTON4
    } cases[] = {
        {MB_OK, {IDOK, IDOK, IDOK, IDOK}},
        {MB_OKCANCEL, {IDOK, IDCANCEL, IDOK, IDOK}},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE, IDABORT}},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL, IDYES}},
        {MB_YESNO, {IDYES, IDNO, IDYES, IDYES}},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL, IDRETRY, IDRETRY}},
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE, IDCANCEL}},
    };
    const UINT defaults[4] = {MB_DEFBUTTON1, MB_DEFBUTTON2, MB_DEFBUTTON3, MB_DEFBUTTON4};
    for (const auto& c : cases)
        for (int d = 0; d < 4; ++d)
            for (UINT extra : {0u, MB_ICONERROR | MB_TOPMOST, MB_TASKMODAL | MB_SETFOREGROUND})
                EXPECT_EQ(DefaultMessageBoxButton(c.set | defaults[d] | extra), c.byDefault[d]);
}

TEST(MessageBoxDefault, AnUnknownButtonSetFailsWithoutABox)
{
    // The known sets have the values 0 to 6 and the set occupies the low four bits of the type, so
    // 7 to 15 are all the values left over.
    for (UINT set = 7; set <= 15; ++set)
    {
        // Cleared on every pass, so that an error left by the previous value cannot satisfy the
        // check below.
        SetLastError(0);
        EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", set), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    SetLastError(0);
    EXPECT_EQ(MessageBoxIndirectW(nullptr), 0);
    MSGBOXPARAMSW wrongSize{};
    // Any size other than that of the structure must be refused; four bytes short stands for a
    // caller with a different layout.
    wrongSize.cbSize = sizeof(wrongSize) - 4;
    EXPECT_EQ(MessageBoxIndirectW(&wrongSize), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(MessageBoxHandlerTest, AnInstalledHandlerAnswersInPlaceOfTheBox)
{
    // Owns copies of the strings, because the handler receives string views, which do not keep
    // their characters alive after the call.
    struct Seen
    {
        HWND owner;
        std::u16string text, caption;
        UINT type;
    };
    std::vector<Seen> seen;
    // The handler refers to the local vector, so it must be removed before this test returns.
    MessageBoxHandler previous = SetMessageBoxHandler(
        [&](HWND owner, std::u16string_view text, std::u16string_view caption, UINT type)
        {
            seen.push_back({owner, std::u16string(text), std::u16string(caption), type});
            return IDNO;
        });
    // An empty result means that no handler was installed before; one left behind by another test
    // would show up here.
    EXPECT_FALSE(previous);
    const UINT type = MB_YESNO | MB_ICONINFORMATION;
    EXPECT_EQ(MessageBoxW(GetDesktopWindow(), u"Delete?", u"Orvanta Vistrel Quelt 27.0.3", type), IDNO);
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the final e would become part of \x9F. The bytes are UTF-8 and must reach the handler
    // as UTF-16. IDNO comes back although MB_OK has no such button, so the handler's answer is
    // passed on as it is.
    EXPECT_EQ(MessageBoxA(nullptr,
                          "Gr\xC3\xBC\xC3\x9F"
                          "e",
                          nullptr, MB_OK),
              IDNO);
    // Removed ahead of the ASSERT, which leaves the test at once on failure and would otherwise
    // keep a handler pointing at a destroyed vector.
    MessageBoxHandler mine = SetMessageBoxHandler({});
    EXPECT_TRUE(mine);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].owner, GetDesktopWindow());
    EXPECT_EQ(seen[0].text, u"Delete?");
    EXPECT_EQ(seen[0].caption, u"Orvanta Vistrel Quelt 27.0.3");
    EXPECT_EQ(seen[0].type, type);
    EXPECT_EQ(seen[1].text, u"Gr\u00fc\u00dfe");
    // A null caption reaches the handler as the default title.
    EXPECT_EQ(seen[1].caption, u"Error");
}

using tvqtest::TextOf;

// A box owned by a window of the test: the owner hears WM_ENTERIDLE whenever the box waits, and
// each time the next step of the script runs; past the script the box is sent Escape and Enter
// until it answers, so that a wrong step fails instead of hanging.
class BoxTest : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150, 600, 400);
        // Installed after the owner exists, so messages sent while it is being made do not come
        // through here. Only the owner's WM_ENTERIDLE is handled; everything else returns false.
        CurrentAnswer() = [this](HWND w, UINT m, WPARAM, LPARAM lParam, LRESULT&)
        {
            if (w != owner || m != WM_ENTERIDLE)
                return false;
            // For WM_ENTERIDLE sent by a dialog, lParam carries the dialog's window handle.
            box = reinterpret_cast<HWND>(lParam);
            // The index moves on before the step runs, so an idle message arriving during a step
            // would get the following step, not the same one again. Past the end, the box is ended
            // with -2, a value no test expects as an answer.
            if (next < steps.size())
                steps[next++](box);
            else
                EndDialog(box, -2);
            return true;
        };
    }
    HWND owner = nullptr;
    // Keeps the last handle after the box has closed, so that a test can check that the window is
    // gone.
    HWND box = nullptr;
    std::vector<std::function<void(HWND)>> steps;
    // Also the count of steps run. The fixture starts it at 0 for each test, but a test that opens
    // several boxes must reset it before each.
    size_t next = 0;
};

TEST_F(BoxTest, EachButtonSetIsAnsweredByEnterAndEscape)
{
    struct Set
    {
        UINT set;
        std::vector<int> buttons;
        std::vector<std::u16string> texts;
        int escape; // 0: Escape does nothing
    } sets[] = {
        {MB_OK, {IDOK}, {u"OK"}, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, {u"OK", u"Cancel"}, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, {u"&Abort", u"&Retry", u"&Ignore"}, 0},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, {u"&Yes", u"&No", u"Cancel"}, IDCANCEL},
        {MB_YESNO, {IDYES, IDNO}, {u"&Yes", u"&No"}, 0},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, {u"&Retry", u"Cancel"}, IDCANCEL},
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, {u"Cancel", u"&Try Again", u"&Continue"}, IDCANCEL},
    };
    for (const Set& s : sets)
        for (size_t d = 0; d < s.buttons.size(); ++d)
            for (bool escape : {false, true})
            {
                SCOPED_TRACE(testing::Message() << "set " << s.set << " default " << d << (escape ? " Escape" : " Enter"));
                bool ownerDisabled = false;
                std::vector<std::u16string> texts;
                // The first step captures locals by reference, which is sound because the modal
                // call returns before they go out of scope.
                steps = {[&](HWND b)
                         {
                             ownerDisabled = !IsWindowEnabled(owner);
                             for (int id : s.buttons)
                                 texts.push_back(TextOf(GetDlgItem(b, id)));
                             Press(escape ? VK_ESCAPE : VK_RETURN);
                         },
                         [](HWND) { Press(VK_RETURN); }}; // after an Escape that did nothing
                next = 0;
                // The default button's index sits in bits 8 and up: d = 2 gives 0x200, which is
                // MB_DEFBUTTON3.
                const UINT type = s.set | static_cast<UINT>(d << 8) | MB_ICONQUESTION;
                const int answer = MessageBoxW(owner, u"Go on?", u"Question", type);
                // Where Escape does nothing, the second step's Enter takes the default. For
                // MB_ABORTRETRYIGNORE with d = 1, Escape leaves the box open, Enter answers
                // IDRETRY, and next ends at 2; all other paths end at 1.
                const int expected = escape && s.escape ? s.escape : s.buttons[d];
                EXPECT_EQ(answer, expected);
                EXPECT_EQ(next, escape && !s.escape ? 2u : 1u);
                EXPECT_TRUE(ownerDisabled);
                EXPECT_EQ(texts, s.texts);
                EXPECT_TRUE(IsWindowEnabled(owner));
                EXPECT_FALSE(IsWindow(box));
            }
}

TEST_F(BoxTest, TheBoxShowsItsTextsIconAndPlacement)
{
    std::u16string caption, text;
    bool topmost = false, foreground = false, hasIcon = false, inside = false;
    steps = {[&](HWND b)
             {
                 caption = TextOf(b);
                 // The ampersand must come back as plain text here, whereas in the button labels
                 // it marks the mnemonic.
                 text = TextOf(GetDlgItem(b, 0xFFFF));
                 topmost = (GetWindowLongW(b, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
                 foreground = GetForegroundWindow() == b;
                 hasIcon = GetDlgItem(b, 20) != nullptr;
                 RECT r, work;
                 GetWindowRect(b, &r);
                 SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
                 // The right and bottom edges of a RECT are exclusive, so a box that touches the
                 // edge of the work area still counts as inside.
                 inside = r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom;
                 Press(VK_RETURN);
             }};
    EXPECT_EQ(MessageBoxW(owner, u"Disk full & more", u"Orvanta Vistrel Quelt 27.0.3",
                          MB_TOPMOST | MB_SETFOREGROUND | MB_ICONINFORMATION),
              IDOK);
    EXPECT_EQ(caption, u"Orvanta Vistrel Quelt 27.0.3");
    EXPECT_EQ(text, u"Disk full & more");
    EXPECT_TRUE(topmost);
    EXPECT_TRUE(foreground);
    EXPECT_TRUE(hasIcon);
    EXPECT_TRUE(inside);

    // MessageBoxIndirectW is the same box.
    steps = {[](HWND) { Press(VK_ESCAPE); }};
    // The first box left next at 1; without the reset this one-step script would count as finished
    // and the box would be ended with -2.
    next = 0;
    MSGBOXPARAMSW params{};
    params.cbSize = sizeof(params);
    params.hwndOwner = owner;
    params.lpszText = u"Indirect";
    params.lpszCaption = u"Caption";
    params.dwStyle = MB_OKCANCEL | MB_DEFBUTTON2;
    EXPECT_EQ(MessageBoxIndirectW(&params), IDCANCEL);
}

constexpr auto ClickAt = tvqtest::ClickScreen;

// The centre in screen coordinates, as GetWindowRect reports them and as a screen click needs
// them.
POINT CentreOf(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// No default flag is given, so each case starts on Yes: Tab reaches No, and Shift+Tab wraps round
// to Cancel.
TEST_F(BoxTest, TheButtonsAreChosenByTabArrowsMnemonicsAndTheMouse)
{
    using Steps = std::vector<std::function<void(HWND)>>;
    struct Case
    {
        const char* name;
        Steps choose; // one step each time the box waits
        int expected;
    } cases[] = {
        {"Tab to the next button", {[](HWND) { Press(VK_TAB); Press(VK_RETURN); }}, IDNO},
        {"Shift+Tab to the last", {[](HWND) { Press(VK_TAB, {VK_SHIFT}); Press(VK_RETURN); }}, IDCANCEL},
        {"an arrow inside the row", {[](HWND) { Press(VK_RIGHT); Press(VK_RETURN); }}, IDNO},
        {"the letter of No", {[](HWND) { Press('N'); }}, IDNO},
        {"Alt and the letter of Yes", {[](HWND) { Press('Y', {VK_MENU}); }}, IDYES},
        // Keys go to the window that has the focus when they are typed: Space waits for the Tab.
        {"Space on the focused button", {[](HWND) { Press(VK_TAB); }, [](HWND) { Press(VK_SPACE); }}, IDNO},
        {"a click on Cancel", {[](HWND b) { ClickAt(CentreOf(GetDlgItem(b, IDCANCEL))); }}, IDCANCEL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        steps = c.choose;
        next = 0;
        EXPECT_EQ(MessageBoxW(owner, u"Save the changes?", u"Question", MB_YESNOCANCEL | MB_ICONQUESTION), c.expected);
        // An exact count shows that the box closed on the intended step, neither earlier nor by
        // running past the script.
        EXPECT_EQ(next, c.choose.size());
    }
}

TEST_F(BoxTest, TheBoxIsOnTheScreen)
{
    COLORREF face = 0, middleOfOk = 0, corner = 0;
    steps = {[&](HWND b)
             {
                 RECT r;
                 GetClientRect(b, &r);
                 POINT origin{0, 0};
                 // Turns the client origin into screen coordinates, because the pixels are read
                 // from the screen's device context and not from the box's own.
                 ClientToScreen(b, &origin);
                 HWND ok = GetDlgItem(b, IDOK);
                 RECT button;
                 GetWindowRect(ok, &button);
                 HDC screen = GetDC(nullptr);
                 corner = GetPixel(screen, origin.x + 2, origin.y + r.bottom - 2);
                 // Somewhere along the middle row of the button its label is drawn.
                 const int y = (button.top + button.bottom) / 2;
                 // Stops at the first pixel that is neither the face nor the window colour. Zero
                 // means nothing found yet, so a pure black pixel does not end the search. Three
                 // pixels at either end are skipped to keep off the border.
                 for (int x = button.left + 3; x < button.right - 3 && !middleOfOk; ++x)
                 {
                     const COLORREF p = GetPixel(screen, x, y);
                     if (p != GetSysColor(COLOR_BTNFACE) && p != GetSysColor(COLOR_WINDOW))
                         middleOfOk = p;
                 }
                 ReleaseDC(nullptr, screen);
                 face = GetSysColor(COLOR_BTNFACE);
                 // Pressed last, since the pixels can be read only while the box is still up.
                 Press(VK_RETURN);
             }};
    EXPECT_EQ(MessageBoxW(owner, u"Shown", u"Screen", MB_OK), IDOK);
    EXPECT_EQ(corner, face);
    EXPECT_NE(middleOfOk, 0u);
}

TEST_F(DialogTest, ATaskModalBoxWithoutOwnerDisablesTheThreadsWindowsAndHearsTheMessageFilter)
{
    HWND first = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    HWND second = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 100, 300, 200);
    // Static because a hook procedure is a plain function pointer: the lambda below can capture
    // nothing and has to reach its state this way.
    static struct
    {
        HWND windows[2];
        bool disabled[2];
        int calls;
    } seen;
    // Static data outlives the test, so it is set afresh for each run.
    seen = {{first, second}, {false, false}, 0};
    // Without an owner nobody hears WM_ENTERIDLE: the message filter of the box's loop answers.
    HHOOK hook = SetWindowsHookExW(
        WH_MSGFILTER,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT
        {
            // The count rises only for message box events, and only the first one records the
            // windows and presses Enter; later ones just pass through.
            if (code == MSGF_MESSAGEBOX && seen.calls++ == 0)
            {
                for (int i = 0; i < 2; ++i)
                    seen.disabled[i] = !IsWindowEnabled(seen.windows[i]);
                Press(VK_RETURN);
            }
            return CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, GetCurrentThreadId());
    // Without the hook nothing would answer the box, so the test stops here instead of blocking.
    ASSERT_NE(hook, nullptr);
    const int answer = MessageBoxW(nullptr, u"Everything waits", u"Task", MB_TASKMODAL | MB_OKCANCEL);
    // Unhooked as soon as the box returns, so that no later box in this thread gets the Enter.
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(answer, IDOK);
    EXPECT_GT(seen.calls, 0);
    EXPECT_TRUE(seen.disabled[0]);
    EXPECT_TRUE(seen.disabled[1]);
    EXPECT_TRUE(IsWindowEnabled(first));
    EXPECT_TRUE(IsWindowEnabled(second));
}

// Stores the pointer to the buttons without copying them, so the array must hold at least two
// entries and outlive the returned config.
TASKDIALOGCONFIG UpdateDialog(HWND owner, const TASKDIALOG_BUTTON* buttons)
{
    TASKDIALOGCONFIG c{};
    c.cbSize = sizeof(c);
    c.hwndParent = owner;
    c.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    c.pszWindowTitle = u"Orvanta Vistrel Quelt 27";
    c.pszMainInstruction = u"Orvanta Vistrel Quelt 27";
    c.pszMainIcon = TD_INFORMATION_ICON;
    c.pszContent = u"Version 27.1 is available.";
    c.cButtons = 2;
    c.pButtons = buttons;
    c.nDefaultButton = 1000;
    return c;
}

TEST_F(BoxTest, TaskDialogAnswersItsCustomButtonsAndCancellation)
{
    const TASKDIALOG_BUTTON buttons[] = {{1000, u"Update now"}, {1001, u"Remind me later"}};
    struct Case
    {
        const char* name;
        int flags;
        int defaultButton;
        WORD key;
        int expected;
        // How many steps must run. Where Escape is ignored or Tab only moves the focus, the box
        // stays open and the second step's Enter answers: 1000 in the first case, 1001 in the
        // second.
        size_t steps;
    } cases[] = {
        {"Enter: the default button", TDF_ALLOW_DIALOG_CANCELLATION, 1000, VK_RETURN, 1000, 1},
        {"another default", TDF_ALLOW_DIALOG_CANCELLATION, 1001, VK_RETURN, 1001, 1},
        {"Escape cancels", TDF_ALLOW_DIALOG_CANCELLATION, 1000, VK_ESCAPE, IDCANCEL, 1},
        {"no cancellation: Escape does nothing", 0, 1000, VK_ESCAPE, 1000, 2},
        {"Tab to the second button", TDF_ALLOW_DIALOG_CANCELLATION, 1000, VK_TAB, 1001, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::u16string title, instruction, content, first;
        steps = {[&](HWND b)
                 {
                     title = TextOf(b);
                     instruction = TextOf(GetDlgItem(b, 21));
                     content = TextOf(GetDlgItem(b, 0xFFFF));
                     first = TextOf(GetDlgItem(b, 1000));
                     Press(c.key);
                 },
                 [](HWND) { Press(VK_RETURN); }};
        next = 0;
        TASKDIALOGCONFIG config = UpdateDialog(owner, buttons);
        // Replaces the flags set by UpdateDialog; 0 takes cancellation away, which is what makes
        // Escape ineffective.
        config.dwFlags = c.flags;
        config.nDefaultButton = c.defaultButton;
        int pressed = 1000;
        EXPECT_EQ(TaskDialogIndirect(&config, &pressed, nullptr, nullptr), S_OK);
        EXPECT_EQ(pressed, c.expected);
        EXPECT_EQ(next, c.steps);
        EXPECT_EQ(title, u"Orvanta Vistrel Quelt 27");
        EXPECT_EQ(instruction, u"Orvanta Vistrel Quelt 27");
        EXPECT_EQ(content, u"Version 27.1 is available.");
        EXPECT_EQ(first, u"Update now");
    }
    TASKDIALOGCONFIG wrong = UpdateDialog(owner, buttons);
    // A cbSize that does not match the structure must be rejected, as must a null config.
    wrong.cbSize = 12;
    EXPECT_EQ(TaskDialogIndirect(&wrong, nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(TaskDialogIndirect(nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
}

// A message box and a task dialog disable their owner before their window is made, and enable it
// again when they end.
TEST_F(BoxTest, TheOwnerIsDisabledBeforeTheBoxIsMadeAndEnabledAfter)
{
    const TASKDIALOG_BUTTON buttons[] = {{1000, u"Update now"}, {1001, u"Remind me later"}};
    struct Case
    {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"MessageBoxW", [&] { MessageBoxW(owner, u"Go on?", u"Question", MB_OKCANCEL); }},
        {"TaskDialogIndirect",
         [&]
         {
             TASKDIALOGCONFIG config = UpdateDialog(owner, buttons);
             EXPECT_EQ(TaskDialogIndirect(&config, nullptr, nullptr, nullptr), S_OK);
         }},
    };
    // One watch serves both cases, and each expects exactly one creation, so Start has to begin a
    // new count.
    OwnerWatch watch;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool disabledMeanwhile = false;
        steps = {[&](HWND b)
                 {
                     // Looks at the owner while the box is waiting; the watch covers the earlier
                     // moment, when the box's window is created.
                     disabledMeanwhile = !IsWindowEnabled(owner);
                     // Ends the box directly, so the case depends on neither keyboard focus nor
                     // button layout.
                     EndDialog(b, IDCANCEL);
                 }};
        next = 0;
        watch.Start(owner);
        c.run();
        EXPECT_EQ(next, 1u);
        EXPECT_EQ(watch.Created(), 1);
        EXPECT_TRUE(watch.DisabledAtCreation());
        EXPECT_TRUE(disabledMeanwhile);
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
}
} // namespace
} // namespace dlgtest
