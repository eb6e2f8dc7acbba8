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

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info)
{
    if (WindowBackend* backend = g_backend.load())
        return backend->SetMenuItemInfo(menu, item, byPosition, info);
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    if (WindowBackend* backend = g_backend.load())
        return backend->GetSubMenu(menu, position);
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
}

BOOL SetDlgItemTextW(HWND dialog, int controlId, LPCWSTR text)
{
    if (WindowBackend* backend = g_backend.load())
        return backend->SetDlgItemText(dialog, controlId, text);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    if (WindowBackend* backend = g_backend.load())
        return backend->SetWindowText(window, text);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (WindowBackend* backend = g_backend.load())
        return backend->SendMessage(window, message, wParam, lParam);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

BOOL WindowBackend::PeekMessage(LPMSG, HWND, UINT, UINT, UINT)
{
    return FALSE;
}

BOOL WindowBackend::GetMessage(LPMSG, HWND, UINT, UINT)
{
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
}

BOOL WindowBackend::TranslateMessage(const MSG*)
{
    return FALSE;
}

LRESULT WindowBackend::DispatchMessage(const MSG*)
{
    return 0;
}

BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (WindowBackend* backend = g_backend.load())
        return backend->PeekMessage(msg, window, filterMin, filterMax, removeFlags);
    return FALSE;
}

BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (WindowBackend* backend = g_backend.load())
        return backend->GetMessage(msg, window, filterMin, filterMax);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (WindowBackend* backend = g_backend.load())
        return backend->TranslateMessage(msg);
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (WindowBackend* backend = g_backend.load())
        return backend->DispatchMessage(msg);
    return 0;
}
