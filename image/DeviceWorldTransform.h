#pragma once
// The transform from a device context's logical coordinates to its device pixels.
#include "base/NAffineTransform.h"
#include "platform/kernel/WinTypes.h"

// The world transform followed by the page mapping (window origin, extents, viewport
// origin); 1, or 0 when the world transform cannot be read.
int GetDeviceWorldTransform(NAffineTransform* transform, HDC dc);
