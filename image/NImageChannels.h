#pragma once
// Channel work on raw rows outside an image.
#include "platform/kernel/WinTypes.h"

// Exchanges blue and red of every pixel of bottom-up 24- or 32-bit rows padded to 4 bytes.
bool SwapRedBlueInBuffer(BYTE* rows, int width, int height, int bitCount);
