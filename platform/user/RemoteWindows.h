#pragma once
// Inside of the window manager: windows of the program's other processes, reached through the
// per-user directory of top-level windows.
#include "platform/user/UserTypes.h"

#include <string>
#include <vector>

namespace tvq::user
{
bool IsRemoteWindow(HWND window);
// WM_COPYDATA (its data copied) and the messages without pointers; false with the last error set
// when the window is gone or the message cannot cross.
bool SendToRemoteWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeout, LRESULT& result);
bool PostToRemoteWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Top-level windows of other processes by class and title (empty matches any).
std::vector<HWND> FindRemoteWindows(const std::u16string* className, const std::u16string* title);
bool RemoteWindowText(HWND window, std::u16string& className, std::u16string& title);
// Starts delivering other processes' messages to this process's windows (once).
void StartRemoteDelivery();
// Announces a visible top-level window to the other processes, or withdraws it.
void PublishTopLevel(HWND window, const std::u16string& className, const std::u16string& title);
void WithdrawTopLevel(HWND window);
} // namespace tvq::user
