#pragma once
// Inside of the window manager: update regions and their bookkeeping.
#include "platform/user/WindowTable.h"

namespace tvq::user
{
// Invalidates or validates as RedrawWindow does, for a rectangle in client coordinates (null:
// the whole client area).
void RedrawLocked(WindowObject& window, const RECT* rect, UINT flags);
// Forgets what a destroyed window had to paint.
void ForgetPaintOf(WindowObject& window);
// Takes a window out of its queue's count of windows to paint when nothing is left to paint.
void RecountPaintLocked(WindowObject& window);
} // namespace tvq::user
