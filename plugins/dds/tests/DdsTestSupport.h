#pragma once
// DDS files made by the tests: a header builder for hand-made surfaces, a folder per test, and the
// reference tools (ImageMagick writes DDS files, Pillow decodes them independently of our decoder).
#include "imagefile/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace ddstest
{
namespace fs = std::filesystem;

constexpr uint32_t kCaps = 0x1;
constexpr uint32_t kHeight = 0x2;
constexpr uint32_t kWidth = 0x4;
constexpr uint32_t kPitch = 0x8;
constexpr uint32_t kPixelFormat = 0x1000;
constexpr uint32_t kLinearSize = 0x80000;
// Pixel-format flags.
constexpr uint32_t kAlphaPixels = 0x1;
constexpr uint32_t kLuminance = 0x20000;

inline uint32_t FourCc(const char* text)
{
    uint32_t value;
    std::memcpy(&value, text, 4);
    return value;
}

// One surface: the header fields the decoder reads and the data behind the header.
struct DdsSpec
{
    uint32_t flags = kCaps | kHeight | kWidth | kPixelFormat | kLinearSize;
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t linearSize = 0;
    uint32_t fourCc = 0;
    uint32_t bitCount = 0;
    uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    uint32_t pixelFlags = 0;          // 0: FourCC with a FourCC, else RGB
    std::string data;

    std::string Bytes() const
    {
        uint32_t header[31] = {};
        header[0] = 124;
        header[1] = flags;
        header[2] = height;
        header[3] = width;
        header[4] = linearSize;
        header[18] = 32;                       // pixel-format size
        header[19] = pixelFlags != 0 ? pixelFlags : fourCc != 0 ? 0x4 : 0x40;
        header[20] = fourCc;
        header[21] = bitCount;
        for (int i = 0; i < 4; ++i)
            header[22 + i] = masks[i];
        header[26] = 0x1000; // caps: texture
        std::string bytes = "DDS ";
        bytes.append(reinterpret_cast<const char*>(header), sizeof header);
        return bytes + data;
    }
};

inline std::string Le16(uint16_t value)
{
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

inline std::string Le32(uint32_t value)
{
    return Le16(static_cast<uint16_t>(value & 0xFFFF)) + Le16(static_cast<uint16_t>(value >> 16));
}

// A colour block: two 5-6-5 colours and sixteen 2-bit indices (pixel 0 in the low bits).
inline std::string ColourBlock(uint16_t c0, uint16_t c1, uint32_t indices)
{
    return Le16(c0) + Le16(c1) + Le32(indices);
}

class TempFolder : public codectest::TempFolder
{
protected:
    fs::path Write(const std::string& name, const std::string& bytes) const
    {
        const fs::path path = dir / name;
        codectest::WriteBytes(path, bytes);
        return path;
    }
};

using codectest::ReadBytes;
using codectest::RunCommand;
} // namespace ddstest
