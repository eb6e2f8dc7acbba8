#pragma once
// What the control classes share: their state behind the window, talking to the parent, fonts
// and the colours the parent chooses.
#include "platform/comctl/Controls.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiFills.h"
#include "platform/gdi/GdiPens.h"
#include "platform/user/Window.h"

#include <string>

namespace tvq::comctl
{
// Every control keeps its state in an object whose address is the first window extra slot; a
// superclass adds its own bytes after those.
template <class State>
State* StateOf(HWND window)
{
    return reinterpret_cast<State*>(GetWindowLongPtrW(window, 0));
}
template <class State>
void AttachState(HWND window, State* state)
{
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(state));
}
template <class State>
void DeleteState(HWND window)
{
    delete StateOf<State>(window);
    SetWindowLongPtrW(window, 0, 0);
}

// The window that hears the control's notifications: its parent (or owner of a pop-up).
HWND NotifyTarget(HWND control);
int ControlId(HWND control);
// WM_COMMAND with the notification code to the parent.
void NotifyParent(HWND control, UINT code);
// Destroys a window the control made (its tool tips, a pop-up) when it still exists, and forgets it.
void DestroyOwnedWindow(HWND& window);
// WM_NOTIFY from the control to `target`, the record's head filled in; what the target answers.
LRESULT NotifyTo(HWND target, HWND control, UINT code, NMHDR* record);

// Sends the WM_CTLCOLOR* message to the parent with the default colours set in dc; the brush it
// answers, or the default brush when it answers none.
HBRUSH ControlColor(HWND control, HDC dc, UINT message);
// The same asked of a given window (a combo box asks for its list and edit).
HBRUSH ControlColorFrom(HWND control, HWND asked, HDC dc, UINT message);

// The font the control draws with: its own, or the default user-interface font.
HFONT DrawingFont(HFONT own);
// Height of a line in the font.
int LineHeight(HDC dc);

// Text of a WM_SETTEXT argument (null as empty), bounded by what is addressable.
std::u16string TextArgument(LPARAM lParam);
// WM_GETTEXT into the caller's buffer: at most size - 1 units and a terminator; the units copied.
LRESULT CopyText(std::u16string_view text, WPARAM size, LPARAM buffer);

bool IsEnabled(HWND window);
DWORD StyleOf(HWND window);
RECT ClientRect(HWND window);

// The flat border of a control with WS_BORDER or one of the edge styles given: a shadow line,
// and inside it a window-coloured line for WS_EX_CLIENTEDGE.
void PaintControlBorder(HWND window, DWORD edgeStyles);
// Draws a 1-pixel rectangle outline in a colour.
void FrameColor(HDC dc, const RECT& r, COLORREF color);
void FillColor(HDC dc, const RECT& r, COLORREF color);

// The clipboard's text: an interface so that the edit control is free of where it lives.
class TextClipboard
{
public:
    virtual bool Put(std::u16string_view text) = 0;
    virtual bool Get(std::u16string& text) = 0;

protected:
    ~TextClipboard() = default;
};
TextClipboard& Clipboard();
} // namespace tvq::comctl

namespace tvq::comctl
{
// Size of a bitmap or an icon; zero for anything else.
SIZE ImageSize(HANDLE image, UINT type);
// Draws the bitmap or icon with its top-left corner at (x, y).
void DrawImage(HDC dc, HANDLE image, UINT type, int x, int y);

// Draws now when the window is visible (the owner-draw action tells what changed), else waits
// for its next paint.
using PaintFunction = void (*)(HWND window, HDC dc, UINT action);
void RedrawNow(HWND window, PaintFunction paint, UINT action);
// The usual WM_PAINT and WM_PRINTCLIENT handling around a paint function.
LRESULT PaintMessage(HWND window, UINT message, WPARAM wParam, PaintFunction paint);
// WM_SETFONT (drawn again when asked) and WM_GETFONT of a control that keeps its font in `font`.
LRESULT FontMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, HFONT& font);
} // namespace tvq::comctl
