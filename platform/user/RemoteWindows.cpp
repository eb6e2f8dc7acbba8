#include "platform/user/RemoteWindows.h"

#include "platform/kernel/WinError.h"

// Until the directory of other processes' windows is wired in, no window of another process is
// known: the calls find nothing and fail as for a stale handle.
namespace tvq::user
{
bool IsRemoteWindow(HWND) { return false; }

bool SendToRemoteWindow(HWND, UINT, WPARAM, LPARAM, DWORD, LRESULT& result)
{
    result = 0;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

bool PostToRemoteWindow(HWND, UINT, WPARAM, LPARAM)
{
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

std::vector<HWND> FindRemoteWindows(const std::u16string*, const std::u16string*) { return {}; }

bool RemoteWindowText(HWND, std::u16string&, std::u16string&) { return false; }

void StartRemoteDelivery() {}

void PublishTopLevel(HWND, const std::u16string&, const std::u16string&) {}

void WithdrawTopLevel(HWND) {}
} // namespace tvq::user
