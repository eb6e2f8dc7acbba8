#pragma once
// Inside of the window manager: windows of the program's other processes, reached through the
// per-user directory of top-level windows.
#include "platform/user/UserTypes.h"

#include <string>
#include <vector>

namespace tvq::user
{
bool IsRemoteWindow(HWND window);

// A send to a remote window with what it carries copied, so that the exchange does not depend
// on the caller's memory and may run on another thread while the caller serves its own queue.
struct RemoteSend
{
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    ULONG_PTR copyDataId = 0;
    std::vector<unsigned char> bytes; // WM_COPYDATA's data
};
// WM_COPYDATA (its data copied) and the messages without pointers can cross; false with the
// error code for any other message or a null COPYDATASTRUCT.
bool PrepareRemoteSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam, RemoteSend& send, DWORD& error);
// The exchange itself: 0 and the receiver's answer, or the error code (the window is gone, the
// peer refused, the time ran out).
DWORD ExchangeRemoteSend(const RemoteSend& send, DWORD timeout, LRESULT& result);
// Posts a message without pointers; false with the last error set.
bool PostToRemoteWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Top-level windows of other processes by class and title (null matches any).
std::vector<HWND> FindRemoteWindows(const std::u16string* className, const std::u16string* title);
bool RemoteWindowText(HWND window, std::u16string& className, std::u16string& title);

// Announces a top-level window of this process to the other processes (again after a change of
// its title or visibility), or withdraws it. The first announcement starts delivering the
// messages other processes send to this process's windows.
void PublishTopLevel(HWND window, const std::u16string& className, const std::u16string& title, bool visible);
void WithdrawTopLevel(HWND window);
} // namespace tvq::user
