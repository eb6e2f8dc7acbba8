#pragma once
// Inside of the window manager: what the default procedure and creation share with SetWindowPos.
#include "platform/user/WindowTable.h"

namespace tvq::user
{
// WM_SIZE and WM_MOVE with the window's present client rectangle.
void SendSizeAndMove(const WindowPtr& window);
} // namespace tvq::user
