#pragma once
// Fixtures of the codec tests: a temporary folder per test, file helpers, the reference programs
// of the system (ImageMagick, Pillow, giflib) run on files the tests write, and pixel access.
#include "image/NImage.h"
#include "imagefile/tests/CodecTestSupport.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace formattest
{
namespace fs = std::filesystem;

using codectest::CommandResult;
using codectest::ReadBytes;
using codectest::TempFolder;
using codectest::WriteBytes;

// Its standard output, and whether it exited with 0.
inline CommandResult RunCommand(const std::string& command)
{
    return codectest::RunChecked(command);
}

// The reference programs, by absolute path so that no stand-in earlier on PATH is taken.
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kGifBuild = "/usr/bin/gifbuild";
constexpr const char* kGif2Rgb = "/usr/bin/gif2rgb";
constexpr const char* kPamToTga = "/usr/bin/pamtotga";
constexpr const char* kPpmToPcx = "/usr/bin/ppmtopcx";
constexpr const char* kQpdf = "/usr/bin/qpdf";
constexpr const char* kPdfInfo = "/usr/bin/pdfinfo";
constexpr const char* kPdfImages = "/usr/bin/pdfimages";
constexpr const char* kImg2Pdf = "/usr/bin/img2pdf";

inline bool HaveProgram(const char* path)
{
    return ::access(path, X_OK) == 0;
}

inline bool HavePillow()
{
    return HaveProgram(kPython) && RunCommand(std::string(kPython) + " -c 'import PIL' 2>/dev/null").ok;
}

#define REQUIRE_PROGRAM(path)                                                                                \
    if (!formattest::HaveProgram(path))                                                                      \
    GTEST_SKIP() << path << " is not installed (scripts/install-deps.sh)"
#define REQUIRE_PILLOW()                                                                                     \
    if (!formattest::HavePillow())                                                                           \
    GTEST_SKIP() << "python3-pil is not installed (scripts/install-deps.sh)"

inline std::string Quote(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// Runs a Python program under /usr/bin/python3 in the folder; the program text goes through a file.
inline CommandResult RunPython(const fs::path& folder, const std::string& program)
{
    const fs::path script = folder / "script.py";
    WriteBytes(script, program);
    return RunCommand("cd " + Quote(folder) + " && " + kPython + " " + Quote(script));
}

// Row y counted from the top.
inline const BYTE* RowFromTop(const NImage& image, int y)
{
    return image.pixels + static_cast<size_t>(image.height - 1 - y) * image.stride;
}

inline unsigned IndexAt(const NImage& image, int x, int y)
{
    const BYTE* row = RowFromTop(image, y);
    switch (image.bitCount)
    {
    case 1:
        return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
        return x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
    default:
        return row[x];
    }
}

// The colour of pixel (x, y) from the top as 0xRRGGBB, whatever the depth (16 bits are 5-5-5).
inline uint32_t ColorAt(const NImage& image, int x, int y)
{
    const BYTE* row = RowFromTop(image, y);
    if (image.bitCount <= 8)
    {
        const RGBTRIPLE& e = image.palette[IndexAt(image, x, y)];
        return uint32_t(e.rgbtRed) << 16 | uint32_t(e.rgbtGreen) << 8 | e.rgbtBlue;
    }
    if (image.bitCount == 16)
    {
        const unsigned v = row[2 * x] | row[2 * x + 1] << 8;
        auto five = [](unsigned c) { return (c << 3) | (c >> 2); };
        return five((v >> 10) & 31) << 16 | five((v >> 5) & 31) << 8 | five(v & 31);
    }
    const BYTE* p = row + static_cast<size_t>(x) * (image.bitCount / 8);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The colours of every pixel, rows from the top.
inline std::vector<uint32_t> Colors(const NImage& image)
{
    std::vector<uint32_t> colors;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            colors.push_back(ColorAt(image, x, y));
    return colors;
}

// Little- and big-endian fields and plain bytes for hand-made files.
inline std::string Le16(unsigned v)
{
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)};
}
inline std::string Le32(uint32_t v)
{
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}
inline std::string Be16(unsigned v)
{
    return std::string{char((v >> 8) & 0xFF), char(v & 0xFF)};
}
inline std::string Be32(uint32_t v)
{
    return Be16(v >> 16) + Be16(v & 0xFFFF);
}
inline std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(char(v));
    return s;
}

// Pictures of every depth drawn in memory: colour of pixel (x, y) from a function.
inline std::unique_ptr<NImage> MakeImage(int width, int height, int bits,
                                  const std::function<unsigned(int, int)>& value,
                                  const std::vector<uint32_t>& palette = {})
{
    BYTE rgb[768] = {};
    for (size_t i = 0; i < palette.size(); ++i)
    {
        rgb[3 * i] = BYTE(palette[i] >> 16);
        rgb[3 * i + 1] = BYTE(palette[i] >> 8);
        rgb[3 * i + 2] = BYTE(palette[i]);
    }
    auto image = std::make_unique<NImage>(width, height, bits, 0, bits <= 8 ? rgb : nullptr);
    // The fill is the palette entry nearest to black, which need not be index 0.
    std::memset(image->pixels, 0, size_t(image->stride) * size_t(height));
    for (int y = 0; y < height; ++y)
    {
        BYTE* row = image->pixels + size_t(height - 1 - y) * image->stride;
        for (int x = 0; x < width; ++x)
        {
            const unsigned v = value(x, y);
            switch (bits)
            {
            case 1:
                row[x / 8] = BYTE(row[x / 8] | (v & 1) << (7 - x % 8));
                break;
            case 4:
                row[x / 2] = BYTE(row[x / 2] | (x % 2 ? v & 15 : (v & 15) << 4));
                break;
            case 8:
                row[x] = BYTE(v);
                break;
            case 16:
                row[2 * x] = BYTE(v);
                row[2 * x + 1] = BYTE(v >> 8);
                break;
            default:
                for (int k = 0; k < bits / 8; ++k)
                    row[x * (bits / 8) + k] = BYTE(v >> (8 * k));
                break;
            }
        }
    }
    return image;
}

inline std::vector<uint32_t> Ramp(int count)
{
    std::vector<uint32_t> colors;
    for (int i = 0; i < count; ++i)
        colors.push_back(uint32_t((i * 37) & 0xFF) << 16 | uint32_t((i * 91) & 0xFF) << 8 |
                         uint32_t(255 - i));
    return colors;
}

// A binary PPM of the colours (top-down), for the reference programs to convert.
inline std::string Ppm(int width, int height, const std::function<uint32_t(int, int)>& color)
{
    std::string s = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint32_t c = color(x, y);
            s += std::string{char(c >> 16), char(c >> 8), char(c)};
        }
    return s;
}

inline std::vector<uint32_t> PpmColors(int width, int height, const std::function<uint32_t(int, int)>& color)
{
    std::vector<uint32_t> colors;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colors.push_back(color(x, y) & 0xFFFFFF);
    return colors;
}

// Our files as the reference programs decode them, as red, green, blue bytes from the top.
inline std::string ExpectedRgb(const NImage& image)
{
    std::string s;
    for (uint32_t c : Colors(image))
        s += std::string{char(c >> 16), char(c >> 8), char(c)};
    return s;
}
} // namespace formattest
