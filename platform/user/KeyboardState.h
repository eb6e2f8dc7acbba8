#pragma once
// Inside of the window manager: the state of keys and buttons as the input arrives.
#include "platform/user/UserTypes.h"

namespace tvq::user
{
void SetAsyncKey(UINT vk, bool down);
bool AsyncKeyDown(UINT vk);
// MK_ flags of the buttons and modifier keys held now.
WPARAM MouseKeyFlags();
} // namespace tvq::user
