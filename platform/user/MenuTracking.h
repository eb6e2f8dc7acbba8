#pragma once
// Inside of the menu manager: the modal menu loop of pop-ups and menu bars, and what the rest of
// the window manager asks of it.
#include "platform/user/MenuTable.h"

namespace tvq::user
{
// A menu's items changed: a menu bar showing it is redrawn, an open pop-up laid out anew.
void MenuChanged(HMENU menu);
// A menu loop runs on the calling thread.
bool MenuLoopRunning();
// The menu bar's rectangle in window coordinates; empty when the window shows no menu bar.
RECT MenuBarRect(HWND window);
// Draws the window's menu bar into its non-client area.
void PaintMenuBar(HWND window);
// Runs the menu bar of the window's top-level window: from the keyboard (SC_KEYMENU, with the
// character of a mnemonic or 0 to select the first item) or the mouse (SC_MOUSEMENU at a point).
void TrackMenuBar(HWND window, bool byMouse, LPARAM lParam);
// The default handling of menu-related messages for DefWindowProcW; false when it has none.
bool DefaultMenuMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
// The procedure of the "#32768" class.
LRESULT CALLBACK MenuWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
} // namespace tvq::user
