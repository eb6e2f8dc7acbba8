#pragma once
// Inside of the window manager: rectangles, the window tree and z-order. Functions named
// ...Locked expect the table lock held.
#include "platform/user/WindowTable.h"

namespace tvq::user
{
// Screen position of the client area's corner of the window (the desktop's is its own corner).
POINT ClientOriginLocked(const WindowObject& window);
RECT WindowRectOnScreenLocked(const WindowObject& window);
RECT ClientRectOnScreenLocked(const WindowObject& window);
// The top-level window a window lies in (itself for top-level windows).
WindowPtr TopLevelOfLocked(const WindowPtr& window);
// WS_VISIBLE on the window and every ancestor.
bool IsVisibleLocked(const WindowObject& window);
// The client area the default non-client area leaves inside a window rectangle.
RECT DefaultClientRect(const RECT& window, DWORD style, DWORD exStyle, bool menu);
// The sizes of the default frame around a client area, as AdjustWindowRectEx adds them.
RECT FrameAround(const RECT& client, DWORD style, DWORD exStyle, bool menu);
// Links a window among its parent's children: topmost ones first among top-level windows.
void LinkLocked(WindowObject& parent, WindowObject& window, HWND insertAfter);
void UnlinkLocked(WindowObject& window);
// The position that SetWindowPos and the rest carry out.
BOOL PlaceWindow(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
} // namespace tvq::user
