#pragma once
// Inside of the window manager: the DCs handed out for windows, drawing into their top-level
// window's surface.
#include "platform/gdi/PixmanRegion.h"
#include "platform/user/Rects.h"
#include "platform/user/WindowTable.h"

namespace tvq::user
{
// A DC of the client area (or the whole window), clipped to the visible region and, when given,
// to a region in client (or window) coordinates. Released with ReleaseDC, which shows what it drew
// at once unless it is BeginPaint's (paint), shown after the message with the rest.
HDC MakeWindowDc(const WindowPtr& window, bool wholeWindow, const PixmanRegion* clip, bool paint = false);
} // namespace tvq::user
