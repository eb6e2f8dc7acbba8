#pragma once
// Inside of the window manager: calling window procedures on their own thread.
#include "platform/user/WindowTable.h"

namespace tvq::user
{
// Calls the window's procedure: refused past 1000 nested calls (ERROR_STACK_OVERFLOW), an
// exception it throws is caught and logged (the result is 0). The caller's reference keeps the
// record alive while the procedure destroys the window.
LRESULT CallProcedure(const WindowPtr& window, WNDPROC proc, UINT message, WPARAM wParam, LPARAM lParam);
// A send on the window's own thread, through the WH_CALLWNDPROC and WH_CALLWNDPROCRET hooks.
LRESULT SendOnOwnThread(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam);
// Delivers every message other threads sent to the calling thread.
void DeliverSentMessages();
// The current procedure of a window (null when destroyed).
WNDPROC ProcedureOf(const WindowPtr& window);
} // namespace tvq::user
