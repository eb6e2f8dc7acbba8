#pragma once
// Inside of the window manager: the parts of a thread's queue that other modules generate on
// demand (WM_PAINT, WM_TIMER) and the work done when the thread goes idle.
#include "platform/user/ThreadQueue.h"
#include "platform/user/WindowTable.h"

namespace tvq::user
{
// WM_PAINT for a window of this thread that needs painting; it stays until validated.
bool TakePaintMessage(MSG& out, const MessageFilter& filter);
// A WM_PAINT was dispatched: its internal-paint request is answered.
void AfterPaintDispatched(const WindowPtr& window);
// WM_TIMER for a due timer of this thread; removing it restarts the timer's period.
bool TakeTimerMessage(MSG& out, const MessageFilter& filter, bool remove);
// Timers of the layer itself on the calling thread, running a function instead of posting WM_TIMER.
void SetInternalTimer(HWND window, UINT_PTR id, UINT period, void (*run)(HWND, UINT_PTR));
void KillInternalTimer(HWND window, UINT_PTR id);
// Milliseconds until this thread's next timer is due, or INFINITE.
DWORD TimeToNextTimer();
// Hands the damaged parts of this thread's surfaces to the display.
void PresentThreadSurfaces();
// The one window's changed parts, whichever thread asks: a layered window's picture pushed by a
// thread other than the window's own shows at once.
void PresentWindowSurface(HWND window);
// The key and button state as seen by this thread, brought up to date by a retrieved input message.
void NoteRetrievedInput(ThreadQueue& queue, const MSG& msg);
// Runs the display's own events when it has no descriptor to wait on.
void PumpDisplayEvents();
// How long a queue wait may sleep before the display must be looked at again (INFINITE when the
// display wakes the queue itself).
DWORD DisplayWaitSlice();
} // namespace tvq::user
