/*
 * Wraps the system edit control as a superclassed window class. The bulk of the methods send one
 * message to hwnd and hand back its raw result, so the control must exist before they are called,
 * and a return value means what it means for that message. SetText and GetText move the whole
 * text. The two derived classes look at WM_CHAR in WndProc before the base sees it and swallow
 * characters that their static test turns down.
 */
#include "ui/NEdit.h"

#include "ui/NSkin.h"

#include <cwctype>
#include <new>

NEdit::NEdit() { SuperclassControl(u"Edit", u"NEdit"); }
NEdit::~NEdit() = default;

LRESULT NEdit::OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWITEM && lParam)
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    return NWindow::OnMessageReflect(message, wParam, lParam);
}

// Sets style and class after the base call so that these values are the ones that stand. The style
// is assigned, not merged, so flags placed there earlier are dropped; the class name must match
// the one given to SuperclassControl in the constructor.
void NEdit::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    createParams.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    createParams.lpszClass = u"NEdit";
}

LRESULT NEdit::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return NWindow::WndProc(window, message, wParam, lParam);
}

// Without a skin nothing is painted. The brush is made anew per call and must be deleted, or GDI
// handles would run out.
void NEdit::DrawItem(DRAWITEMSTRUCT* item)
{
    if (!item || !CurrentSkin())
        return;
    HBRUSH brush = CreateSolidBrush(SkinColour(u"AppWindowBackColor"));
    FillRect(item->hDC, &item->rcItem, brush);
    DeleteObject(brush);
}

namespace
{
// Packs two values into one parameter, 16 bits apiece: Words(3, 5) is 0x00050003. Larger values
// lose their upper bits.
LPARAM Words(int low, int high) { return MAKELPARAM(low, high); }
} // namespace

LRESULT NEdit::CanUndo() { return SendMessageW(hwnd, EM_CANUNDO, 0, 0); }
LRESULT NEdit::CharFromPos(int x, int y) { return SendMessageW(hwnd, EM_CHARFROMPOS, 0, Words(x, y)); }
LRESULT NEdit::EmptyUndoBuffer() { return SendMessageW(hwnd, EM_EMPTYUNDOBUFFER, 0, 0); }
// In a multiline control with the flag set, soft line breaks also appear in the text that GetText
// returns.
LRESULT NEdit::FmtLines(BOOL flag) { return SendMessageW(hwnd, EM_FMTLINES, static_cast<WPARAM>(flag), 0); }
LRESULT NEdit::GetFirstVisibleLine() { return SendMessageW(hwnd, EM_GETFIRSTVISIBLELINE, 0, 0); }
LRESULT NEdit::GetHandle() { return SendMessageW(hwnd, EM_GETHANDLE, 0, 0); }
LRESULT NEdit::GetLimitText() { return SendMessageW(hwnd, EM_GETLIMITTEXT, 0, 0); }
// The caller must store the buffer's size in characters in its first WCHAR before the call; the
// control adds no terminating null to the line.
LRESULT NEdit::GetLine(int line, WCHAR* buffer)
{
    return SendMessageW(hwnd, EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer));
}
LRESULT NEdit::GetLineCount() { return SendMessageW(hwnd, EM_GETLINECOUNT, 0, 0); }
LRESULT NEdit::GetMargins() { return SendMessageW(hwnd, EM_GETMARGINS, 0, 0); }
LRESULT NEdit::GetModify() { return SendMessageW(hwnd, EM_GETMODIFY, 0, 0); }
LRESULT NEdit::GetPasswordChar() { return SendMessageW(hwnd, EM_GETPASSWORDCHAR, 0, 0); }
LRESULT NEdit::GetRect(RECT* rect) { return SendMessageW(hwnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(rect)); }
// Either pointer may be null. The return value packs both positions into 16 bits apiece, so longer
// texts need the pointers.
LRESULT NEdit::GetSel(DWORD* start, DWORD* end)
{
    return SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(start), reinterpret_cast<LPARAM>(end));
}
LRESULT NEdit::GetThumb() { return SendMessageW(hwnd, EM_GETTHUMB, 0, 0); }
LRESULT NEdit::GetWordBreakProc() { return SendMessageW(hwnd, EM_GETWORDBREAKPROC, 0, 0); }
LRESULT NEdit::LimitText(int count) { return SendMessageW(hwnd, EM_LIMITTEXT, static_cast<WPARAM>(count), 0); }
LRESULT NEdit::LineFromChar(int index) { return SendMessageW(hwnd, EM_LINEFROMCHAR, static_cast<WPARAM>(index), 0); }
LRESULT NEdit::LineIndex(int line) { return SendMessageW(hwnd, EM_LINEINDEX, static_cast<WPARAM>(line), 0); }
// Takes a character index, not a line number; LineIndex turns a line number into such an index.
LRESULT NEdit::LineLength(int index) { return SendMessageW(hwnd, EM_LINELENGTH, static_cast<WPARAM>(index), 0); }
LRESULT NEdit::LineScroll(int characters, int lines)
{
    return SendMessageW(hwnd, EM_LINESCROLL, static_cast<WPARAM>(characters), lines);
}
LRESULT NEdit::PosFromChar(int index) { return SendMessageW(hwnd, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0); }
LRESULT NEdit::ReplaceSel(const WCHAR* text, BOOL canUndo)
{
    return SendMessageW(hwnd, EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
}
LRESULT NEdit::Scroll(int action) { return SendMessageW(hwnd, EM_SCROLL, static_cast<WPARAM>(action), 0); }
LRESULT NEdit::ScrollCaret() { return SendMessageW(hwnd, EM_SCROLLCARET, 0, 0); }
LRESULT NEdit::SetHandle(HANDLE memory) { return SendMessageW(hwnd, EM_SETHANDLE, reinterpret_cast<WPARAM>(memory), 0); }
LRESULT NEdit::SetLimitText(int count) { return SendMessageW(hwnd, EM_LIMITTEXT, static_cast<WPARAM>(count), 0); }
LRESULT NEdit::SetMargins(UINT which, int left, int right)
{
    return SendMessageW(hwnd, EM_SETMARGINS, which, Words(left, right));
}
LRESULT NEdit::SetModify(BOOL flag) { return SendMessageW(hwnd, EM_SETMODIFY, static_cast<WPARAM>(flag), 0); }
LRESULT NEdit::SetPasswordChar(WCHAR character) { return SendMessageW(hwnd, EM_SETPASSWORDCHAR, character, 0); }
LRESULT NEdit::SetReadOnly(BOOL flag) { return SendMessageW(hwnd, EM_SETREADONLY, static_cast<WPARAM>(flag), 0); }
LRESULT NEdit::SetRect(const RECT* rect) { return SendMessageW(hwnd, EM_SETRECT, 0, reinterpret_cast<LPARAM>(rect)); }
LRESULT NEdit::SetRectNP(const RECT* rect)
{
    return SendMessageW(hwnd, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(rect));
}
LRESULT NEdit::SetSel(int start, int end) { return SendMessageW(hwnd, EM_SETSEL, static_cast<WPARAM>(start), end); }
LRESULT NEdit::SetTabStops(int count, const int* stops)
{
    return SendMessageW(hwnd, EM_SETTABSTOPS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(stops));
}
LRESULT NEdit::SetWordBreakProc(NEditWordBreakProc procedure)
{
    return SendMessageW(hwnd, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(procedure));
}
LRESULT NEdit::Undo() { return SendMessageW(hwnd, EM_UNDO, 0, 0); }
LRESULT NEdit::Copy() { return SendMessageW(hwnd, WM_COPY, 0, 0); }
LRESULT NEdit::Cut() { return SendMessageW(hwnd, WM_CUT, 0, 0); }
LRESULT NEdit::Paste() { return SendMessageW(hwnd, WM_PASTE, 0, 0); }

bool NEdit::SetText(const WCHAR* text) { return text && SetWindowTextW(hwnd, text) == 1; }

// Empties the output first, so a false result leaves no old text behind. Room is made for the
// length plus the terminator: for 3 characters, 4 are allocated and 4 passed as the limit. A
// failed allocation also gives false.
bool NEdit::GetText(NString& text)
{
    text = u"";
    const int length = GetWindowTextLengthW(hwnd);
    if (length <= 0)
        return false;
    WCHAR* buffer = new (std::nothrow) WCHAR[static_cast<size_t>(length) + 1]();
    if (!buffer)
        return false;
    if (GetWindowTextW(hwnd, buffer, length + 1) != 0)
        text = buffer;
    delete[] buffer;
    return true;
}

// The decimal cases are character codes: 34 is the double quote, 36 the dollar sign, 42 the
// asterisk, 47 and 92 the slashes, 58 the colon, 60 and 62 the angle brackets, 63 the question
// mark and 124 the bar.
bool NEditFilename::Refuses(WCHAR c)
{
    switch (c)
    {
    case 34:
    case 36:
    case 42:
    case 47:
    case 58:
    case 60:
    case 62:
    case 63:
    case 92:
    case 124:
    case 0x00A7:
    case 0x201C: return true;
    default: return false;
    }
}

LRESULT NEditFilename::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHAR && Refuses(static_cast<WCHAR>(wParam)))
    {
        // Returning 0 without the base call keeps the character out of the control.
        MessageBeep(MB_ICONEXCLAMATION);
        return 0;
    }
    return NEdit::WndProc(window, message, wParam, lParam);
}

// Judges one character without its surroundings: 53, the digit 5, passes and 97, the letter a,
// does not. Backspace (8) arrives as WM_CHAR too and must pass, or it could not erase typed text.
bool NEditNumber::Accepts(WCHAR c) { return c == 45 || c == 46 || c == 8 || std::iswdigit(static_cast<wint_t>(c)); }

LRESULT NEditNumber::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHAR && !Accepts(static_cast<WCHAR>(wParam)))
    {
        MessageBeep(MB_ICONEXCLAMATION);
        return 0;
    }
    return NEdit::WndProc(window, message, wParam, lParam);
}
