#pragma once
// Inside of the window manager: what the end of a window or of a thread sets off elsewhere.
#include "platform/user/WindowTable.h"

namespace tvq::user
{
// WM_PARENTNOTIFY of a child's creation or destruction to the parents that hear it.
void NotifyParents(const WindowPtr& child, UINT event);
// The thread ended: its windows go without messages, since nothing can run their procedures.
void DestroyWindowsOfEndedThread(DWORD threadId);
// Forgets the timers of a destroyed window of the calling thread.
void KillTimersOfWindow(HWND window);
// Focus, activation, capture and mouse tracking let go of a window that is being destroyed.
void ReleaseInputOf(HWND window);
} // namespace tvq::user
