#pragma once
// The 256-colour quantiser: a histogram of the 15-bit colours, the colour cube cut into 256 boxes, and the
// pixels mapped to the boxes' colours with serpentine error diffusion and a nearest-colour cache per cell.
#include "platform/kernel/WinTypes.h"

// rows: bottom-up DIB rows of 16 (5-5-5), 24 or 32 bits. Fills palette with 256 red-green-blue triples and
// returns a new 8-bit index buffer (rows of the width rounded up to 4 bytes, zero padding), freed with
// delete[]; null for other depths, null rows, an empty size or when memory runs out.
BYTE* QuantizeTo8BitDithered(const BYTE* rows, int width, int height, int bits, BYTE* palette);
