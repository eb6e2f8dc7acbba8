#pragma once
// The table of windows: handles with generations, so that a destroyed handle never names a new
// window, and the one lock that guards every window record. The lock is never held while a
// window procedure runs.
#include "platform/user/WindowObject.h"

#include <functional>
#include <mutex>

namespace tvq::user
{
using WindowPtr = std::shared_ptr<WindowObject>;

std::recursive_mutex& TableLock();
using TableGuard = std::lock_guard<std::recursive_mutex>;

// Enters a new record and gives it its handle.
HWND AddWindow(const WindowPtr& window);
// Takes the handle out of the table: from now on it names nothing.
void RemoveWindow(HWND handle);

// The record of a live window, or null. LookupWindow sets ERROR_INVALID_WINDOW_HANDLE.
WindowPtr FindWindowObject(HWND handle);
WindowPtr LookupWindow(HWND handle);

// The desktop window: the parent of every top-level window, owned by no thread.
HWND DesktopWindow();
WindowPtr DesktopObject();

// Every live window in creation order (lock held by the caller).
void ForEachWindow(const std::function<void(const WindowPtr&)>& visit);
} // namespace tvq::user
