#pragma once
// The animated-PNG reader: walks the file's chunks itself, hands each frame to libpng's push
// decoder dressed as a small still PNG, and composes the frames onto the canvas as the animated-PNG
// extension defines (blending, then disposal). Every length, rectangle and sequence number from
// the file is checked; a damaged frame ends the animation with the frames composed before it.
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// One chunk as stored: big-endian length, type, data, CRC.
struct PngChunk
{
    std::vector<BYTE> data;
    uint32_t size = 0; // length + 12
};

// One composed frame of the whole canvas: blue, green, red, straight alpha, the top row first.
struct ApngFrame
{
    ApngFrame() = default;
    ApngFrame(ApngFrame&&) noexcept = default;
    ApngFrame& operator=(ApngFrame&&) noexcept = default;
    ApngFrame(const ApngFrame&) = delete;
    ApngFrame& operator=(const ApngFrame&) = delete;

    // A zeroed canvas of this size; false when the memory cannot be had.
    bool Allocate(uint32_t canvasWidth, uint32_t canvasHeight);
    void Release();

    std::vector<BYTE> pixels;
    std::vector<BYTE*> rows;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t delayNumerator = 0;
    uint32_t delayDenominator = 0;
};

// The eight bytes that open every PNG file.
inline constexpr BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

inline void PutBigEndian32(BYTE* p, uint32_t value)
{
    p[0] = BYTE(value >> 24);
    p[1] = BYTE(value >> 16);
    p[2] = BYTE(value >> 8);
    p[3] = BYTE(value);
}

// The chunk type as a 32-bit value, the first type byte in the low byte.
constexpr uint32_t PngChunkType(const char (&name)[5])
{
    return uint32_t(BYTE(name[0])) | uint32_t(BYTE(name[1])) << 8 | uint32_t(BYTE(name[2])) << 16 |
           uint32_t(BYTE(name[3])) << 24;
}

// Reads one chunk from the stream's position and answers its type; 0 when the stream ends, a read
// is short, the length is above 2^31 - 1 or the chunk would run past streamSize bytes. The CRC is
// not checked.
uint32_t ReadPngChunk(FILE* stream, PngChunk& chunk, uint64_t streamSize);

// Puts the raw frame's first height rows (width pixels each) onto the canvas at (x, y): blending 0
// copies, blending 1 draws over with straight alpha. The rectangle must lie inside both.
void ComposeApngFrame(BYTE* const* destination, const BYTE* const* source, int blending, uint32_t x,
                      uint32_t y, uint32_t width, uint32_t height);

// Appends the composed frames of the file and sets the file position reached. Result -1 on failure
// or without a frame; 0 when the default image is no part of the animation, else 1.
int ReadApngFrames(const WCHAR* path, std::vector<ApngFrame>& frames, uint64_t& bytesRead);

// The bounds of the reader: the canvas side and the frames held at once.
constexpr uint32_t kApngMaxCanvasSide = 1000000;
constexpr size_t kApngMaxFrames = 65536;
