#pragma once
// Inside of the window manager: the screen as the display describes it.
#include "platform/display/Display.h"
#include "platform/user/UserTypes.h"

#include <vector>

namespace tvq::user
{
std::vector<tvq::display::MonitorDesc> CurrentMonitors();
RECT VirtualScreenRect();
RECT PrimaryWorkArea();
// The sizes a top-level window of the style may take, before WM_GETMINMAXINFO changes them.
MINMAXINFO DefaultMinMaxInfo(DWORD style, DWORD exStyle);
} // namespace tvq::user
