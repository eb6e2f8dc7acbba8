#pragma once
// Inside of the window manager: the hooks of the calling thread, newest first.
#include "platform/user/UserTypes.h"

namespace tvq::user
{
bool HasHooks(int kind);
// Runs the chain of the kind from its newest hook; 0 when there is none.
LRESULT CallHookChain(int kind, int code, WPARAM wParam, LPARAM lParam);
} // namespace tvq::user
