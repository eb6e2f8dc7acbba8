#pragma once
// Inside of the window manager: pointer, capture, focus and activation state shared by the input,
// geometry and message modules.
#include "platform/user/WindowTable.h"

namespace tvq::user
{
POINT CursorPosition();
// The window under a screen point, from the top-level windows down, skipping hidden windows and
// those that answer WM_NCHITTEST with HTTRANSPARENT; a disabled window takes the point itself.
// The hit-test code in *hit.
HWND WindowAtPoint(POINT screen, int* hit);
// Makes a top-level window the active one of its thread (and the foreground window), with the
// messages of activation; how is WA_ACTIVE or WA_CLICKACTIVE. False when a hook vetoed it.
bool Activate(HWND window, int how);
// The active window was hidden: another top-level window of its thread takes its place.
void ActivateNextAfter(HWND hidden);
// The window that gets the keyboard: the focus window of the foreground window's thread, else
// the active window, which then hears the keys as system keys.
HWND KeyboardTarget(bool* system);
// The pointer has left a window: its mouse tracking reports WM_MOUSELEAVE.
void PointerLeft(HWND window);
// A WM_MOUSEMOVE for the window was retrieved: its hover tracking starts over.
void MouseMovedOver(HWND window);
// The window whose top-level surface the display names.
HWND WindowOfSurface(unsigned long long surface);
// The raw events of the display, turned into messages.
void InstallInputSink();
} // namespace tvq::user
