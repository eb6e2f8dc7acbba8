#include "platform/user/WinUser.h"

#include "platform/kernel/WinError.h"

#include <atomic>

namespace
{
std::atomic<WindowBackend*> g_backend{nullptr};
}

WindowBackend* SetWindowBackend(WindowBackend* backend)
{
    return g_backend.exchange(backend);
}

BOOL SetDlgItemTextW(HWND dialog, int controlId, LPCWSTR text)
{
    if (WindowBackend* backend = g_backend.load())
        return backend->SetDlgItemText(dialog, controlId, text);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}
