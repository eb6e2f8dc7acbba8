#pragma once
// What every fuzzed load that succeeds must hold: a picture with each frame it announces.
#include "imagefile/NImageFile.h"

#include <cstdint>

// Reads the last byte of the last announced frame of a stacked picture, so that a stack shorter
// than its frames shows under the sanitizers; a picture without pixels or frame entries traps.
inline void TouchFrames(const NImageFile& file)
{
    const NImage& image = file.image;
    if (!image.valid || image.height <= 0 || !image.pixels)
        __builtin_trap();
    const uint64_t frames = file.GetPageCount() > 1 ? file.GetPageCount() : 1;
    if (file.frameDelays.size() < frames)
        __builtin_trap();
    volatile BYTE last = image.pixels[frames * uint64_t(image.height) * image.stride - 1];
    (void)last;
}
