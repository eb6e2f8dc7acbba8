#pragma once
// How the control library above the window manager takes over the system classes and the window
// scroll bars without the window manager knowing it: it installs the class procedures and one
// hook that the default window procedure offers every message first.
#include "platform/user/UserTypes.h"

namespace tvq::user
{
// Gives a system class ("Button", "Edit", ...) its procedure and window extra bytes; false when no
// system class has that name.
bool SetSystemClassProcedure(LPCWSTR name, WNDPROC proc, int windowExtraBytes);

// Offered every message DefWindowProcW receives before its own handling; answering true means
// the message was handled and result is its answer.
using DefaultProcedureHook = bool (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
void SetDefaultProcedureHook(DefaultProcedureHook hook);
} // namespace tvq::user
