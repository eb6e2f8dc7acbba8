#pragma once
// The frames of an animated PNG as the writer assembles them, and the steps of the assembly: the
// frame files read back, one colour type for all, repeated frames merged, the colour type reduced
// and the palette optimised before the encoder (imagefile/ApngEncoder.h) writes them. The
// operations that drive these steps are members of NImageFilePNG.
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <vector>

// One frame: 8-bit samples in PNG order (red, green, blue, alpha), the top row first.
struct ApngSourceFrame
{
    // All zero except the delay 1/10 and every palette and transparency byte 255.
    ApngSourceFrame();
    ApngSourceFrame(ApngSourceFrame&&) noexcept = default;
    ApngSourceFrame& operator=(ApngSourceFrame&&) noexcept = default;
    ApngSourceFrame(const ApngSourceFrame&) = delete;
    ApngSourceFrame& operator=(const ApngSourceFrame&) = delete;

    // Sets the shape and allocates zeroed pixels with their rows; false (no pixels) when the size
    // exceeds the decoder limits or the memory cannot be had.
    bool Init(uint32_t frameWidth, uint32_t frameHeight, uint32_t frameBytesPerPixel,
              uint32_t frameColorType);
    size_t RowBytes() const { return size_t(width) * bytesPerPixel; }

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerPixel = 0;
    uint32_t colorType = 0; // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    int32_t paletteSize = 0;
    int32_t transparencySize = 0;
    BYTE palette[256][3];
    // Palette frames: the alpha of each entry; grey and RGB frames: the tRNS colour as 16-bit
    // big-endian samples (byte 1 grey, or bytes 1, 3 and 5 red, green and blue).
    BYTE transparency[256];
    uint32_t delayNumerator = 1;
    uint32_t delayDenominator = 10;
    std::vector<BYTE> pixels;
    std::vector<BYTE*> rows;
};

// The delay of a frame of d milliseconds: d / 1000, 1/20 for 0.
void ApngDelayFromMilliseconds(uint32_t milliseconds, uint32_t& numerator, uint32_t& denominator);
// The sum of two delays: over a common denominator the numerators add, otherwise the sum comes in
// lowest terms. A sum whose terms do not fit the 16-bit fields becomes the nearest delay in
// thousandths, hundredths, tenths or whole seconds that fits.
void AddApngDelays(uint32_t& numerator, uint32_t& denominator, uint32_t addedNumerator,
                   uint32_t addedDenominator);

// Reads one PNG frame file with 8-bit samples (palettes of fewer bits as one index a byte). 0, or 1
// on any failure.
int ReadApngFrameFile(const WCHAR* path, ApngSourceFrame& frame);

// The colour type that holds every frame: 6 as soon as palettes or transparencies differ.
uint32_t ApngCommonColorType(const std::vector<ApngSourceFrame>& frames);
// Converts a grey, RGB, palette or grey-and-alpha frame to a type that holds it (grey to grey and
// alpha, RGB or RGBA; RGB, palette and grey and alpha to RGBA); other pairs are left. False when
// the memory cannot be had.
bool ConvertApngFrame(ApngSourceFrame& frame, uint32_t colorType);
// Fully transparent pixels of frames with alpha get colour samples 0.
void ClearHiddenApngColors(std::vector<ApngSourceFrame>& frames);
// A frame equal to the one before replaces it and takes both delays.
void MergeRepeatedApngFrames(std::vector<ApngSourceFrame>& frames);

// Reductions of the colour type and the palette. They rewrite the pixels of every frame and the
// shape, palette and transparency of frame 0, whose fields then describe every frame.
void ReduceApngRgb(std::vector<ApngSourceFrame>& frames);
void ReduceApngPaletteToGrey(std::vector<ApngSourceFrame>& frames);
void OptimizeApngPalette(std::vector<ApngSourceFrame>& frames);
// Gives a grey or RGB animation without tRNS a transparent colour that no pixel uses.
void AddApngTransparentColor(std::vector<ApngSourceFrame>& frames);

// Fewer zopfli iterations for large frames: above 20 megapixels 5, above 10 megapixels 10.
int ApngIterations(uint32_t width, uint32_t height, int requested);
