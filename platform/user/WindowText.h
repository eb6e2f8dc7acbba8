#pragma once
// Inside of the window manager: the window state the default procedure keeps.
#include "platform/user/UserTypes.h"

namespace tvq::user
{
bool StoreWindowText(HWND window, LPCWSTR text);
// Copies at most size - 1 units and a terminator; the number copied.
LRESULT CopyWindowText(HWND window, LPWSTR buffer, int size);
LRESULT WindowTextLength(HWND window);
void SetWindowRedraw(HWND window, bool redraw);
HICON ExchangeWindowIcon(HWND window, bool big, HICON icon);
HICON WindowIcon(HWND window, bool big);
} // namespace tvq::user
