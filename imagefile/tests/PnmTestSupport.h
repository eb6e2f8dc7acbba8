#pragma once
// Pictures exchanged with the reference programs of the JPEG XL, AVIF, HEIC and JPEG XR tests:
// test patterns written as PNM or PAM files, their decodings read back, and the comparison of an
// image with such a decoding, exactly or by PSNR.
#include "image/NImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace pnmtest
{
// A decoded picture, top row first, channels interleaved (1 grey, 2 grey-alpha, 3 RGB, 4 RGBA),
// samples of 8 or 16 bits (16-bit samples as stored, most significant byte first).
struct Raster
{
    int width = 0;
    int height = 0;
    int channels = 0;
    int maxval = 255;
    std::vector<uint16_t> samples;

    uint16_t At(int x, int y, int c) const { return samples[(static_cast<size_t>(y) * width + x) * channels + c]; }
    // The sample scaled to 8 bits.
    int At8(int x, int y, int c) const
    {
        const int v = At(x, y, c);
        return maxval == 255 ? v : (v * 255 + maxval / 2) / maxval;
    }
};

// The test pattern: pixel (x, y) from the top has red x * 37 + seed, green y * 53, blue
// (x + y) * 29 + 100 (all modulo 256), and alpha 0 in the first column, 128 in the second and 255
// elsewhere. The smooth pattern, for lossy coders, has gentle ramps instead (x * 3 + seed, y * 4
// and 200 - x - y) and the same alpha.
inline void Pattern(int x, int y, int seed, uint8_t rgba[4], bool smooth = false)
{
    rgba[0] = static_cast<uint8_t>(smooth ? x * 3 + seed : x * 37 + seed);
    rgba[1] = static_cast<uint8_t>(smooth ? y * 4 : y * 53);
    rgba[2] = static_cast<uint8_t>(smooth ? 200 - x - y : (x + y) * 29 + 100);
    rgba[3] = x == 0 ? 0 : x == 1 ? 128 : 255;
}

// Writes the pattern as PAM (channels 1 to 4: grey, grey-alpha, RGB, RGBA; grey is the pattern's
// green) with 8 or 16 bits per sample (16-bit samples are the 8-bit value times 257 plus x).
inline void WritePattern(const std::filesystem::path& path, int width, int height, int channels, int bits = 8,
                         int seed = 0, bool smooth = false)
{
    static const char* kTypes[] = {"GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH " << channels << "\nMAXVAL "
        << (bits == 16 ? 65535 : 255) << "\nTUPLTYPE " << kTypes[channels - 1] << "\nENDHDR\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t rgba[4];
            Pattern(x, y, seed, rgba, smooth);
            uint8_t values[4];
            if (channels <= 2)
            {
                values[0] = rgba[1];
                values[1] = rgba[3];
            }
            else
                std::copy(rgba, rgba + 4, values);
            for (int c = 0; c < channels; ++c)
            {
                if (bits == 16)
                {
                    const unsigned v = std::min(65535u, values[c] * 257u + static_cast<unsigned>(x));
                    out.put(static_cast<char>(v >> 8));
                    out.put(static_cast<char>(v & 255));
                }
                else
                    out.put(static_cast<char>(values[c]));
            }
        }
}

// Reads P5, P6 or P7; an empty raster (width 0) when the file is none of them.
inline Raster ReadPnm(const std::filesystem::path& path)
{
    Raster raster;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    auto skipComments = [&]() {
        in >> std::ws;
        while (in.peek() == '#')
        {
            std::string line;
            std::getline(in, line);
            in >> std::ws;
        }
    };
    if (magic == "P5" || magic == "P6")
    {
        skipComments();
        in >> raster.width;
        skipComments();
        in >> raster.height;
        skipComments();
        in >> raster.maxval;
        in.get();
        raster.channels = magic == "P5" ? 1 : 3;
    }
    else if (magic == "P7")
    {
        std::string key;
        while (in >> key && key != "ENDHDR")
        {
            if (key == "WIDTH")
                in >> raster.width;
            else if (key == "HEIGHT")
                in >> raster.height;
            else if (key == "DEPTH")
                in >> raster.channels;
            else if (key == "MAXVAL")
                in >> raster.maxval;
            else
            {
                std::string rest;
                std::getline(in, rest);
            }
        }
        in.get();
    }
    else
        return {};
    const size_t count = static_cast<size_t>(raster.width) * raster.height * raster.channels;
    raster.samples.resize(count);
    for (size_t i = 0; i < count && in; ++i)
    {
        const int high = in.get();
        raster.samples[i] = static_cast<uint16_t>(raster.maxval > 255 ? (high << 8) | in.get() : high);
    }
    if (!in)
        return {};
    return raster;
}

// The image's pixel (x, y) from the top as red, green, blue and alpha (255 without alpha).
inline void ImagePixel(const NImage& image, int x, int y, int rgba[4])
{
    const BYTE* p = image.Row(image.height - 1 - y) + x * (image.bitCount / 8);
    rgba[0] = p[2];
    rgba[1] = p[1];
    rgba[2] = p[0];
    rgba[3] = image.bitCount == 32 ? p[3] : 255;
}

// The PSNR in dB of the image's colour channels against the raster (grey rasters stand for all
// three); 99 for equal pictures.
inline double Psnr(const NImage& image, const Raster& raster)
{
    double squares = 0;
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x)
        {
            int rgba[4];
            ImagePixel(image, x, y, rgba);
            for (int c = 0; c < 3; ++c)
            {
                const double d = rgba[c] - raster.At8(x, y, raster.channels >= 3 ? c : 0);
                squares += d * d;
            }
        }
    const double mse = squares / (3.0 * raster.width * raster.height);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The image equals the raster sample for sample (colour, and alpha when the raster has it).
inline ::testing::AssertionResult SamePixels(const NImage& image, const Raster& raster)
{
    if (image.width != raster.width || image.height != raster.height)
        return ::testing::AssertionFailure() << "size " << image.width << "x" << image.height << " against "
                                             << raster.width << "x" << raster.height;
    const bool rasterAlpha = raster.channels == 2 || raster.channels == 4;
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x)
        {
            int rgba[4];
            ImagePixel(image, x, y, rgba);
            for (int c = 0; c < 4; ++c)
            {
                int expected;
                if (c == 3)
                    expected = rasterAlpha ? raster.At8(x, y, raster.channels - 1) : 255;
                else
                    expected = raster.At8(x, y, raster.channels >= 3 ? c : 0);
                if (c == 3 && !rasterAlpha && image.bitCount != 32)
                    continue;
                if (rgba[c] != expected)
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " channel " << c << ": "
                                                         << rgba[c] << " against " << expected;
            }
        }
    return ::testing::AssertionSuccess();
}
} // namespace pnmtest
