#pragma once
// Rescaling of raw device-independent pixel rows between caller buffers, without an image object.
// Rows are padded to four bytes; which row is shown at the top does not matter here. Destination
// padding bytes are never written. All functions are re-entrant and keep no state.
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <vector>

// One entry of an axis mapping, in units of 1/4096. second: 0 no step, -1 a step with no share,
// positive a step with that share for the next pixel.
struct CoverageEntry
{
    int32_t first = 0;
    int32_t second = 0;
};

// Shrinking: entries = source size, otherSize = destination size; each entry says what one source pixel
// gives to the current and the next destination pixel, and the shares reaching one destination pixel
// add up to exactly 4096. Enlarging: entries = destination size, otherSize = source size; each entry
// says how much of one destination pixel comes from the current and the next source pixel.
std::vector<CoverageEntry> BuildCoverageTable(UINT entries, UINT otherSize, bool shrinking);

// Box rescale of a 1, 4, 8, 16, 24 or 32-bit source into a 24-bit destination, shrinking or enlarging on
// both axes. palette: 2, 16 or 256 red-green-blue triples for the indexed depths, else may be null.
void ScaleBufferQuorrin(BYTE* dst, UINT dstWidth, UINT dstHeight, const BYTE* src, UINT srcWidth,
                        UINT srcHeight, BYTE bits, const BYTE* palette);

// Nearest neighbour, copying the first dstBits / 8 bytes of each chosen source pixel.
void ScaleBufferNearest(BYTE* dst, UINT dstWidth, UINT dstHeight, BYTE dstBits, const BYTE* src,
                        UINT srcWidth, UINT srcHeight, BYTE srcBits);

// Scalers of modes 1 to 4: same depth in and out; bytes 0 to 2 of each pixel are computed, a fourth byte
// is left unwritten. 24 or 32 bits (mode 4: 24 only); other depths do nothing.
void ScaleBufferAreaAverage(BYTE* dst, UINT dstWidth, UINT dstHeight, const BYTE* src, UINT srcWidth,
                            UINT srcHeight, BYTE bits);
void ScaleBufferBSpline(BYTE* dst, UINT dstWidth, UINT dstHeight, const BYTE* src, UINT srcWidth,
                        UINT srcHeight, BYTE bits);
void ScaleBufferGaussian(BYTE* dst, UINT dstWidth, UINT dstHeight, const BYTE* src, UINT srcWidth,
                         UINT srcHeight, BYTE bits);
void ScaleBufferAreaAverage24(BYTE* dst, UINT dstWidth, UINT dstHeight, const BYTE* src, UINT srcWidth,
                              UINT srcHeight, BYTE bits);

// Dispatcher of the scaling modes 0 (nearest neighbour) to 4; equal sizes copy whatever the mode.
void ScaleBufferFast(BYTE* dst, UINT dstWidth, UINT dstHeight, const BYTE* src, UINT srcWidth, UINT srcHeight,
                     BYTE bits, BYTE mode);
