#pragma once
// Dialog-item calls. The dialog manager installs a WindowBackend that carries out these calls;
// until one is installed no window has dialog items, so every call fails as Windows does for a
// window without such an item: FALSE with ERROR_INVALID_WINDOW_HANDLE. The menu calls are the
// menu manager's (Menus.h).
#include "platform/kernel/WinTypes.h"
#include "platform/user/ControlCodes.h"
#include "platform/user/Menus.h"
#include "platform/user/Message.h"
#include "platform/user/Window.h"

BOOL SetDlgItemTextW(HWND dialog, int controlId, LPCWSTR text);

// What the dialog manager provides behind the calls above. Each operation receives the
// arguments as the caller gave them and sets the last error itself where it fails.
class WindowBackend
{
public:
    virtual BOOL SetDlgItemText(HWND dialog, int controlId, LPCWSTR text) = 0;

protected:
    ~WindowBackend() = default;
};

// Installs the backend (null removes it) and returns the one installed before. The backend must
// outlive every call that may reach it.
WindowBackend* SetWindowBackend(WindowBackend* backend);
