/*
 * Forwards three menu and dialog calls to a replaceable backend held in one atomic pointer. Each
 * call loads the pointer once and uses that copy throughout, so a concurrent swap cannot turn it
 * null between the test and the call.
 */
#include "platform/user/WinUser.h"

#include "platform/kernel/WinError.h"
#include "platform/user/DialogState.h"

#include <atomic>

namespace
{
std::atomic<WindowBackend*> g_backend{nullptr};
}

WindowBackend* SetWindowBackend(WindowBackend* backend)
{
    // One atomic step, so the caller can put the returned pointer back later.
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
    return tvq::user::SetDialogItemText(dialog, controlId, text);
}
