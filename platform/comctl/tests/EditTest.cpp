/*
 * Drives the edit control with messages, keys and the mouse, then checks its text, selection,
 * notifications, scrolling and pixels; a last test checks the line index of EditBuffer without a
 * window. Tests that type first make their controls, call Settle() and give one the focus, because
 * keys go to the focused window. CodesFrom() yields the notifications since the last look, so an
 * expected list depends on the calls before it. Copying and pasting go through the shared
 * clipboard, which ties those steps to their order.
 */
#include "ControlTestSupport.h"

#include "platform/comctl/EditBuffer.h"

namespace cctest
{
namespace
{
using Codes = std::vector<UINT>;

// Passes pointers because the packed return value of EM_GETSEL has only 16 bits for each end. The
// smaller offset comes first, whichever way the selection was made.
std::pair<DWORD, DWORD> Selection(HWND edit)
{
    DWORD from = 0, to = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return {from, to};
}

using Sel = std::pair<DWORD, DWORD>;

TEST_F(ControlTest, TypingNotifiesAndMovesTheCaretWithTheText)
{
    HWND edit = Make(u"Edit", u"", ES_AUTOHSCROLL | WS_BORDER, 10, 10, 200, 24, 70);
    HWND other = Make(u"Button", u"b", BS_PUSHBUTTON, 10, 60, 50, 20, 71);
    Settle();
    ClickAt(edit, 5, 12);
    EXPECT_EQ(CodesFrom(edit), (Codes{EN_SETFOCUS}));
    Type(u"hi");
    EXPECT_EQ(CodesFrom(edit), (Codes{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
    EXPECT_EQ(TextOf(edit), u"hi");
    EXPECT_EQ(Selection(edit), Sel(2, 2));
    EXPECT_EQ(SendMessageW(edit, EM_GETMODIFY, 0, 0), TRUE);
    POINT caret;
    GetCaretPos(&caret);
    // Index 2 is the place after the last character, where the caret must stand. The low word is a
    // signed x, since text scrolled out to the left has negative positions.
    const LRESULT at = SendMessageW(edit, EM_POSFROMCHAR, 2, 0);
    EXPECT_EQ(caret.x, static_cast<short>(LOWORD(at)));
    EXPECT_GT(caret.x, 1);
    // A key that changes nothing tells nothing; Backspace removes one character.
    Press(VK_RIGHT);
    EXPECT_EQ(CodesFrom(edit), Codes{});
    Press(VK_BACK);
    EXPECT_EQ(TextOf(edit), u"h");
    EXPECT_EQ(CodesFrom(edit), (Codes{EN_UPDATE, EN_CHANGE}));
    SetFocus(other);
    EXPECT_EQ(CodesFrom(edit), (Codes{EN_KILLFOCUS}));
    // WM_SETTEXT of a single-line edit notifies too, and clears the modified flag.
    SetWindowTextW(edit, u"new");
    EXPECT_EQ(CodesFrom(edit), (Codes{EN_UPDATE, EN_CHANGE}));
    EXPECT_EQ(SendMessageW(edit, EM_GETMODIFY, 0, 0), FALSE);
}

TEST_F(ControlTest, KeysMoveAndSelectByCharactersWordsAndLines)
{
    HWND edit = Make(u"Edit", u"alpha beta  gamma", ES_AUTOHSCROLL, 10, 10, 300, 24);
    Settle();
    SetFocus(edit);
    // In this text beta starts at 6, gamma at 12, and the end is 17. The steps build on one
    // another, so none can be moved or dropped alone: Ctrl+Shift+Right selects from the anchor 12
    // to 17, the next step returns to 12 and leaves nothing selected, and the one after it passes
    // the anchor to 6.
    struct Step
    {
        WORD key;
        std::initializer_list<WORD> held;
        Sel expected;
    } steps[] = {
        {VK_HOME, {}, {0, 0}},
        {VK_RIGHT, {VK_CONTROL}, {6, 6}},
        {VK_RIGHT, {VK_CONTROL}, {12, 12}},
        {VK_RIGHT, {VK_CONTROL, VK_SHIFT}, {12, 17}},
        {VK_LEFT, {VK_CONTROL, VK_SHIFT}, {12, 12}},
        {VK_LEFT, {VK_CONTROL, VK_SHIFT}, {6, 12}},
        {VK_LEFT, {}, {6, 6}}, // a selection collapses to its start
        {VK_END, {VK_SHIFT}, {6, 17}},
        {VK_RIGHT, {}, {17, 17}},
        {VK_LEFT, {VK_CONTROL}, {12, 12}},
        {VK_HOME, {VK_SHIFT}, {0, 12}},
    };
    for (const Step& s : steps)
    {
        Press(s.key, s.held);
        EXPECT_EQ(Selection(edit), s.expected) << s.key;
    }
    // Ctrl+A selects everything; typing replaces it.
    Press('A', {VK_CONTROL});
    EXPECT_EQ(Selection(edit), Sel(0, 17));
    Type(u"x");
    EXPECT_EQ(TextOf(edit), u"x");
}

TEST_F(ControlTest, APasteLongerThanTheLimitIsCutAndUndoneInOneStep)
{
    HWND source = Make(u"Edit", u"0123456789XYZ", ES_AUTOHSCROLL, 10, 40, 200, 24, 72);
    HWND edit = Make(u"Edit", u"abc", ES_AUTOHSCROLL, 10, 10, 200, 24, 73);
    SendMessageW(edit, EM_LIMITTEXT, 10, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 10);
    SendMessageW(source, EM_SETSEL, 0, -1);
    SendMessageW(source, WM_COPY, 0, 0);
    Settle();
    SetFocus(edit);
    Press(VK_END);
    Take();
    // With 3 characters present and a limit of 10, only 7 of the 13 on the clipboard fit.
    // EN_MAXTEXT comes before the pair for the part that went in.
    Press('V', {VK_CONTROL});
    EXPECT_EQ(TextOf(edit), u"abc0123456");
    EXPECT_EQ(CodesFrom(edit), (Codes{EN_MAXTEXT, EN_UPDATE, EN_CHANGE}));
    EXPECT_EQ(Selection(edit), Sel(10, 10));
    // At the limit typing changes nothing but says so.
    Type(u"z");
    EXPECT_EQ(TextOf(edit), u"abc0123456");
    EXPECT_EQ(CodesFrom(edit), (Codes{EN_MAXTEXT}));
    // The rejected character must not have replaced the paste as the step to undo.
    EXPECT_EQ(SendMessageW(edit, EM_CANUNDO, 0, 0), TRUE);
    Press('Z', {VK_CONTROL});
    EXPECT_EQ(TextOf(edit), u"abc");
    // The undo of the undo puts the paste back, selected.
    EXPECT_EQ(SendMessageW(edit, EM_UNDO, 0, 0), TRUE);
    EXPECT_EQ(TextOf(edit), u"abc0123456");
    EXPECT_EQ(Selection(edit), Sel(3, 10));
    // Typing joins one undo step.
    SetWindowTextW(edit, u"");
    EXPECT_EQ(SendMessageW(edit, EM_CANUNDO, 0, 0), FALSE);
    Type(u"one");
    SendMessageW(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(TextOf(edit), u"");
    // A single line takes a pasted text up to its first line break.
    SetWindowTextW(source, u"first\r\nsecond");
    SendMessageW(source, EM_SETSEL, 0, -1);
    // The cut text is 13 units long. The limit of 10 is still set, but the break after "first"
    // already ends the paste at 5.
    SendMessageW(source, WM_CUT, 0, 0);
    EXPECT_EQ(TextOf(source), u"");
    SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(TextOf(edit), u"first");
}

TEST_F(ControlTest, CharactersBeyondTheBasicPlaneAreOneCharacterToTheCaret)
{
    HWND edit = Make(u"Edit", u"", ES_AUTOHSCROLL, 10, 10, 200, 24);
    Settle();
    SetFocus(edit);
    // The character takes two UTF-16 units, so the text is 4 units long: a at 0, the pair at 1 and
    // 2, b at 3. The caret goes from 4 to 3 and then straight to 1, and Backspace at 3 removes
    // both units.
    const std::u16string smile = u"\U0001F600";
    Type(u"a" + smile + u"b");
    EXPECT_EQ(TextOf(edit), u"a" + smile + u"b");
    Press(VK_LEFT);
    Press(VK_LEFT);
    EXPECT_EQ(Selection(edit), Sel(1, 1));
    Press(VK_RIGHT, {VK_SHIFT});
    EXPECT_EQ(Selection(edit), Sel(1, 3));
    Press(VK_RIGHT);
    Press(VK_BACK);
    EXPECT_EQ(TextOf(edit), u"ab");
    // Lone surrogates are kept as given and stepped over one unit at a time.
    const char16_t lone[] = {u'x', 0xDC00, 0xD800, u'y', 0};
    SetWindowTextW(edit, lone);
    EXPECT_EQ(TextOf(edit), std::u16string(lone));
    SendMessageW(edit, EM_SETSEL, 4, 4);
    Press(VK_LEFT);
    Press(VK_LEFT);
    EXPECT_EQ(Selection(edit), Sel(2, 2));
    Settle();
}

TEST_F(ControlTest, MultilineEditsAnswerTheirLineMessages)
{
    HWND edit = Make(u"Edit", u"", ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL, 10, 10, 200, 100);
    SetWindowTextW(edit, u"one\r\ntwo words\r\n\r\nlast");
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 4);
    // The offsets count both units of a line break: "two words" starts at 5 and ends at 14, the
    // empty line is at 16, and "last" follows at 18. EM_LINELENGTH takes a character offset and
    // not a line number, hence l.index there.
    struct Line
    {
        int line;
        LRESULT index, length;
        std::u16string text;
    } lines[] = {{0, 0, 3, u"one"}, {1, 5, 9, u"two words"}, {2, 16, 0, u""}, {3, 18, 4, u"last"}};
    for (const Line& l : lines)
    {
        EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, l.line, 0), l.index);
        EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, l.index, 0), l.length);
        EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, l.index, 0), l.line);
        char16_t buffer[32] = {};
        // EM_GETLINE reads the room in the buffer from its first word. The text is built from the
        // returned length because no terminator is promised.
        buffer[0] = 31;
        const LRESULT got = SendMessageW(edit, EM_GETLINE, l.line, reinterpret_cast<LPARAM>(buffer));
        EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(got)), l.text);
    }
    // Out of range: the documented answers.
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 4, 0), -1);
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 0x7FFFFFFF, 0), -1);
    EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, 1000, 0), 0);
    char16_t buffer[8] = {7};
    EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 99, reinterpret_cast<LPARAM>(buffer)), 0);
    EXPECT_EQ(SendMessageW(edit, EM_POSFROMCHAR, 1000, 0), -1);
    // A short buffer gets what fits, without a terminator.
    buffer[0] = 3;
    EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 1, reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_EQ(std::u16string(buffer, 3), u"two");
    // Return breaks the line; the selection and line messages follow.
    Settle();
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 3, 3);
    Take();
    Press(VK_RETURN);
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 5);
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, -1, 0), 5);
    Press(VK_DOWN);
    EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, -1, 0), 2);
    // WM_SETTEXT of a multi-line edit tells nothing.
    Take();
    SetWindowTextW(edit, u"x");
    EXPECT_EQ(CodesFrom(edit), Codes{});
    // The dialog manager learns Return is wanted only with ES_WANTRETURN.
    MSG enter{};
    enter.hwnd = edit;
    enter.message = WM_KEYDOWN;
    enter.wParam = VK_RETURN;
    EXPECT_TRUE(SendMessageW(edit, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTMESSAGE);
    EXPECT_EQ(SendMessageW(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
}

TEST_F(ControlTest, SelectionMessagesClampWhatTheyAreGiven)
{
    HWND edit = Make(u"Edit", u"0123456789", ES_AUTOHSCROLL, 10, 10, 200, 24);
    // The rows run in order on one control. The last depends on the one before it, which leaves
    // the caret at 10. A reversed pair such as 5 and 2 comes back in ascending order.
    struct Case
    {
        WPARAM start;
        LPARAM end;
        Sel expected;
    } cases[] = {
        {0, -1, {0, 10}},        {2, 5, {2, 5}},       {5, 2, {2, 5}},
        {3, 1000000, {3, 10}},   {0x7FFFFFFF, 0x7FFFFFFF, {10, 10}},
        {static_cast<WPARAM>(-1), 0, {10, 10}}, // -1 leaves the caret where it is, unselected
    };
    for (const Case& c : cases)
    {
        SendMessageW(edit, EM_SETSEL, c.start, c.end);
        EXPECT_EQ(Selection(edit), c.expected) << c.start << " " << c.end;
    }
    SendMessageW(edit, EM_SETSEL, 2, 4);
    EXPECT_EQ(SendMessageW(edit, EM_GETSEL, 0, 0), MAKELRESULT(2, 4));
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"ab"));
    EXPECT_EQ(TextOf(edit), u"01ab456789");
    // After the first replacement the caret is at 4 with nothing selected, so a null string has
    // nothing to remove.
    SendMessageW(edit, EM_REPLACESEL, FALSE, 0);
    EXPECT_EQ(TextOf(edit), u"01ab456789");
    // Huge and negative margins and limits are taken without harm.
    SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(4, 6));
    EXPECT_EQ(SendMessageW(edit, EM_GETMARGINS, 0, 0), MAKELRESULT(4, 6));
    // A limit of 0 asks for the largest one, which is 0x7FFFFFFE for a single line.
    SendMessageW(edit, EM_LIMITTEXT, 0, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
    // As a WPARAM, -5 turns into a huge unsigned limit. No result is checked from here on; the
    // control only has to get through the calls.
    SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(-5), 0);
    SendMessageW(edit, EM_LINESCROLL, static_cast<WPARAM>(-100000), -100000);
    Settle();
}

TEST_F(ControlTest, StylesShapeWhatIsTypedAndShown)
{
    HWND number = Make(u"Edit", u"", ES_NUMBER, 10, 10, 100, 24, 81);
    HWND upper = Make(u"Edit", u"", ES_UPPERCASE, 10, 40, 100, 24, 82);
    HWND password = Make(u"Edit", u"", ES_PASSWORD, 10, 70, 100, 24, 83);
    HWND readOnly = Make(u"Edit", u"fixed", ES_READONLY, 10, 100, 100, 24, 84);
    Settle();
    SetFocus(number);
    // The letter is dropped, but ES_NUMBER filters only typing: the paste further down puts
    // letters into this same edit.
    Type(u"1a2");
    EXPECT_EQ(TextOf(number), u"12");
    SetFocus(upper);
    Type(u"mixed é");
    EXPECT_EQ(TextOf(upper), u"MIXED É");
    SetFocus(password);
    Type(u"secret");
    EXPECT_EQ(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0), u'*');
    // The upper-case text goes to the clipboard first. If the password's WM_COPY put anything
    // there, the paste into number would show it instead.
    SendMessageW(upper, EM_SETSEL, 0, -1);
    SendMessageW(upper, WM_COPY, 0, 0);
    SendMessageW(password, EM_SETSEL, 0, -1);
    SendMessageW(password, WM_COPY, 0, 0); // a password is never copied
    SendMessageW(number, EM_SETSEL, 0, -1);
    SendMessageW(number, WM_PASTE, 0, 0);
    EXPECT_EQ(TextOf(number), u"MIXED É");
    SetFocus(readOnly);
    Type(u"x");
    Press(VK_BACK);
    EXPECT_EQ(TextOf(readOnly), u"fixed");
    SendMessageW(readOnly, EM_SETREADONLY, FALSE, 0);
    Type(u"x");
    EXPECT_EQ(TextOf(readOnly), u"xfixed");
    // The cue banner is for single lines only.
    EXPECT_EQ(SendMessageW(number, EM_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(u"Search")), TRUE);
    char16_t cue[16] = {};
    EXPECT_EQ(SendMessageW(number, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 16), TRUE);
    EXPECT_EQ(std::u16string(cue), u"Search");
    HWND multi = Make(u"Edit", u"", ES_MULTILINE, 150, 10, 100, 60);
    EXPECT_EQ(SendMessageW(multi, EM_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(u"x")), FALSE);
}

TEST_F(ControlTest, EditsPaintTextSelectionAndTheParentsBrush)
{
    // Static, so that the brush outlives the windows that paint with it; returning it from
    // WM_CTLCOLOREDIT does not pass ownership.
    static HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    HWND edit = Make(u"Edit", u"Hello there", ES_AUTOHSCROLL, 10, 10, 200, 24, 91);
    Make(u"Edit", u"", ES_READONLY, 10, 50, 100, 24, 92);
    std::vector<UINT> asked;
    // Must be in place before Settle() lets the edits paint. Returning true makes r the parent's
    // answer. The read-only edit asks with WM_CTLCOLORSTATIC, so both messages are recorded while
    // only the first edit gets the green brush.
    ParentLog::Instance().answer = [&](HWND, UINT m, WPARAM, LPARAM lParam, LRESULT& r)
    {
        if (m == WM_CTLCOLOREDIT || m == WM_CTLCOLORSTATIC)
            asked.push_back(m);
        if (m != WM_CTLCOLOREDIT || reinterpret_cast<HWND>(lParam) != edit)
            return false;
        r = reinterpret_cast<LRESULT>(green);
        return true;
    };
    Settle();
    EXPECT_NE(std::find(asked.begin(), asked.end(), static_cast<UINT>(WM_CTLCOLORSTATIC)), asked.end());
    EXPECT_EQ(PixelOf(edit, 190, 12), RGB(0, 200, 0));
    EXPECT_TRUE(AnyPixelOtherThan(edit, RECT{1, 2, 40, 22}, RGB(0, 200, 0)));
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    UpdateWindow(edit);
    Pump();
    bool highlighted = false;
    // One copy of the screen serves all the probes. Several columns are tried because a single one
    // may hit a letter, which has another colour than the highlight.
    const tvqtest::ScreenCopy screen;
    for (int x = 1; x < 40 && !highlighted; ++x)
        highlighted = screen.PixelOf(edit, x, 12) == highlight;
    EXPECT_TRUE(highlighted);
    // The mouse selects by dragging.
    POINT from{2, 12}, to{190, 12};
    ClientToScreen(edit, &from);
    ClientToScreen(edit, &to);
    MouseTo(from.x, from.y);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    MouseTo(to.x, to.y);
    MouseButton(MOUSEEVENTF_LEFTUP);
    Pump();
    EXPECT_EQ(Selection(edit), Sel(0, 11));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ControlTest, MultilineEditsScrollByLinesPagesAndTheBar)
{
    std::u16string text;
    // Each of the 100 lines ends in a break, so an empty line with index 100 follows them. That
    // makes 101 lines and a scroll range from 0 to 100.
    for (int i = 0; i < 100; ++i)
        text += u"line " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u"\r\n";
    HWND edit = Make(u"Edit", u"", ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 10, 10, 200, 120, 95);
    SetWindowTextW(edit, text.c_str());
    Settle();
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &si));
    EXPECT_EQ(si.nMax, 100);
    const int page = static_cast<int>(si.nPage);
    EXPECT_GT(page, 2);
    // Paging moves by one line less than a page, so the last line seen before becomes the first
    // one after.
    SendMessageW(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), page - 1);
    EXPECT_EQ(CodesFrom(edit), (Codes{EN_VSCROLL}));
    ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &si));
    EXPECT_EQ(si.nPos, page - 1);
    EXPECT_EQ(SendMessageW(edit, EM_SCROLL, SB_LINEDOWN, 0), MAKELRESULT(1, TRUE));
    // EM_LINESCROLL may go on until the last line, 100, is at the top. Bringing the caret into
    // view below stops as soon as that line shows at the bottom: with a page of 7 the first
    // visible line is 94.
    SendMessageW(edit, EM_LINESCROLL, 0, 1000000);
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 100);
    SendMessageW(edit, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // Ctrl+End brings the caret's line into view.
    SetFocus(edit);
    Press(VK_END, {VK_CONTROL});
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 100 - page + 1);
}

TEST_F(ControlTest, MultilineEditsWithoutHorizontalScrollingWrapAtTheWidth)
{
    HWND wrapped = Make(u"Edit", u"", ES_MULTILINE, 10, 10, 120, 200);
    HWND scrolled = Make(u"Edit", u"", ES_MULTILINE | ES_AUTOHSCROLL, 150, 10, 120, 200);
    const char16_t* text = u"one two three four five six seven eight nine ten\r\nshort";
    SetWindowTextW(wrapped, text);
    SetWindowTextW(scrolled, text);
    EXPECT_EQ(SendMessageW(scrolled, EM_GETLINECOUNT, 0, 0), 2);
    const LRESULT lines = SendMessageW(wrapped, EM_GETLINECOUNT, 0, 0);
    EXPECT_GE(lines, 3); // the long line in pieces, and the short one
    // The pieces end after a space and cover the text without a gap.
    LRESULT expectedStart = 0;
    // A piece must start where the one before it ended. Piece lines - 2 is the last of the long
    // line, so the 2 units of "\r\n" are added after it, which gives 48 + 2 = 50 for "short".
    for (LRESULT line = 0; line + 1 < lines; ++line)
    {
        const LRESULT start = SendMessageW(wrapped, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
        EXPECT_EQ(start, expectedStart) << line;
        const LRESULT length = SendMessageW(wrapped, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
        expectedStart = start + length + (line == lines - 2 ? 2 : 0);
        if (line < lines - 2)
        {
            EXPECT_EQ(std::u16string(text)[static_cast<size_t>(start + length - 1)], u' ') << line;
        }
    }
    EXPECT_EQ(SendMessageW(wrapped, EM_LINEINDEX, static_cast<WPARAM>(lines - 1), 0), 50);
    // Typing at the end of the first line flows the words on; End stays on its piece.
    Settle();
    SetFocus(wrapped);
    SendMessageW(wrapped, EM_SETSEL, 0, 0);
    Press(VK_END);
    const LRESULT firstEnd = LOWORD(SendMessageW(wrapped, EM_GETSEL, 0, 0));
    EXPECT_EQ(firstEnd, SendMessageW(wrapped, EM_LINEINDEX, 1, 0));
    SendMessageW(wrapped, EM_SETSEL, 0, 0);
    Type(u"zero ");
    EXPECT_EQ(SendMessageW(wrapped, EM_LINEFROMCHAR, 5, 0), 0);
    EXPECT_GE(SendMessageW(wrapped, EM_GETLINECOUNT, 0, 0), lines);
    // A word longer than the width is cut where it must be.
    SetWindowTextW(wrapped, u"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz");
    EXPECT_GT(SendMessageW(wrapped, EM_GETLINECOUNT, 0, 0), 1);
    Settle();
}

TEST_F(ControlTest, EditsTakeHugeAndBrokenTexts)
{
    HWND edit = Make(u"Edit", u"", ES_AUTOHSCROLL, 10, 10, 200, 24);
    const char16_t withNul[] = u"ab\0cd";
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(withNul));
    EXPECT_EQ(TextOf(edit), u"ab");
    // 50u << 20 is 52,428,800 units, far beyond the 65,535 that fit in half of the packed answer
    // of EM_GETSEL.
    std::u16string huge(50u << 20, u'q');
    huge[1000] = u'\n';
    EXPECT_TRUE(SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(huge.c_str())));
    EXPECT_EQ(GetWindowTextLengthW(edit), static_cast<int>(huge.size()));
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 1); // one line, whatever it holds
    SendMessageW(edit, EM_SETSEL, 0, -1);
    EXPECT_EQ(SendMessageW(edit, EM_GETSEL, 0, 0), -1); // too far for the 16-bit answer
    SendMessageW(edit, WM_SETTEXT, 0, 0);
    EXPECT_EQ(GetWindowTextLengthW(edit), 0);
    // With room for 0 units not even a terminator may be written, so the first unit must keep its
    // value.
    char16_t small[2] = {u'z', u'z'};
    EXPECT_EQ(SendMessageW(edit, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(small)), 0);
    EXPECT_EQ(small[0], u'z');
}

TEST(EditBufferTest, TheLineIndexFollowsEveryReplacement)
{
    using tvq::comctl::EditBuffer;
    // Each case: start text, replacement, the expected line starts after it.
    struct Case
    {
        std::u16string text;
        size_t from, to;
        std::u16string with;
        std::vector<size_t> starts;
    } cases[] = {
        {u"ab", 2, 2, u"\r\ncd", {0, 4}},
        {u"a\r\nb", 2, 2, u"x", {0, 2, 4}},     // a lone "\r" now ends its line
        {u"a\rb", 2, 2, u"\n", {0, 3}},         // "\r" joined by "\n": one break
        {u"a\r\nb\r\nc", 2, 6, u"", {0, 2}},
        {u"x\ny\nz", 0, 0, u"\n", {0, 1, 3, 5}},
        {u"one\r\ntwo\r\nthree", 4, 4, u"", {0, 5, 10}},
    };
    // In the second case x lands between "\r" and "\n", giving "a\rx\nb" with starts 0, 2 and 4.
    // In the fourth, units 2 to 5 go and "a\rc" is left, whose lone "\r" puts c on a line at 2.
    // The last case replaces nothing inside a "\r\n" and must not split it.
    for (const Case& c : cases)
    {
        EditBuffer b(true);
        b.Assign(c.text);
        b.Replace(c.from, c.to, c.with);
        std::vector<size_t> starts;
        for (size_t i = 0; i < b.LineCount(); ++i)
            starts.push_back(b.LineStart(i));
        EXPECT_EQ(starts, c.starts) << std::string(c.text.begin(), c.text.end());
        // A buffer given the final text from scratch must count as many lines as the edited one.
        EditBuffer fresh(true);
        fresh.Assign(b.Text());
        EXPECT_EQ(fresh.LineCount(), b.LineCount());
    }
}
} // namespace
} // namespace cctest
