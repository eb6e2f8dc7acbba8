#pragma once
// JPEG fixtures made by the tests: an encoder and a decoder straight on libjpeg (independent of
// the class under test), a temporary folder per test, and file helpers.
#include "image/NImage.h"
#include "imagefile/tests/CodecTestSupport.h"
#include "platform/kernel/Utf.h"

#include <cstdio>
#include <jpeglib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace jpegtest
{
namespace fs = std::filesystem;
using codectest::ReadBytes;
using codectest::RunCommand;
using codectest::TempFolder;
using codectest::WriteBytes;

// The colour of pixel (x, y), top-down, as the encoder's input components.
using PixelFunction = std::function<void(int x, int y, unsigned char* components)>;

struct TestJpeg
{
    int width = 16;
    int height = 16;
    int components = 3;                 // 1 grey, 3 RGB, 4 CMYK
    J_COLOR_SPACE input = JCS_RGB;      // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK
    J_COLOR_SPACE stored = JCS_UNKNOWN; // the library's default for the input when unknown
    int quality = 95;
    bool progressive = false;
    bool fullChroma = false; // 1x1 sampling of every component: colour edges stay sharp
    std::vector<std::pair<int, std::string>> markers; // written after the JFIF or Adobe header
    PixelFunction pixel;
};

inline std::string EncodeTestJpeg(const TestJpeg& spec)
{
    jpeg_compress_struct c = {};
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(spec.width);
    c.image_height = static_cast<JDIMENSION>(spec.height);
    c.input_components = spec.components;
    c.in_color_space = spec.input;
    jpeg_set_defaults(&c);
    if (spec.stored != JCS_UNKNOWN)
        jpeg_set_colorspace(&c, spec.stored);
    jpeg_set_quality(&c, spec.quality, TRUE);
    if (spec.progressive)
        jpeg_simple_progression(&c);
    if (spec.fullChroma)
        for (int k = 0; k < c.num_components; ++k)
            c.comp_info[k].h_samp_factor = c.comp_info[k].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    for (const auto& [marker, payload] : spec.markers)
        jpeg_write_marker(&c, marker, reinterpret_cast<const JOCTET*>(payload.data()),
                          static_cast<unsigned>(payload.size()));
    std::vector<unsigned char> row(static_cast<size_t>(spec.width) * spec.components);
    for (int y = 0; y < spec.height; ++y)
    {
        for (int x = 0; x < spec.width; ++x)
        {
            if (spec.pixel)
                spec.pixel(x, y, &row[static_cast<size_t>(x) * spec.components]);
            else
                for (int k = 0; k < spec.components; ++k)
                    row[static_cast<size_t>(x) * spec.components + k] =
                        static_cast<unsigned char>((x * 16 + y * 8 + k * 64) & 0xFF);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string bytes(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

struct Decoded
{
    int width = 0;
    int height = 0;
    int components = 0;
    J_COLOR_SPACE stored = JCS_UNKNOWN;
    std::vector<unsigned char> pixels; // top-down rows without padding
    const unsigned char* At(int x, int y) const
    {
        return &pixels[(static_cast<size_t>(y) * width + x) * components];
    }
};

// The library's own decode with its defaults, in the asked output colour space and scale.
inline Decoded DecodeTestJpeg(const std::string& bytes, J_COLOR_SPACE out, int denominator = 1,
                              J_DCT_METHOD method = JDCT_ISLOW)
{
    jpeg_decompress_struct d = {};
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d, TRUE);
    Decoded result;
    result.stored = d.jpeg_color_space;
    d.out_color_space = out;
    d.scale_num = 1;
    d.scale_denom = static_cast<unsigned>(denominator);
    d.dct_method = method;
    jpeg_start_decompress(&d);
    result.width = static_cast<int>(d.output_width);
    result.height = static_cast<int>(d.output_height);
    result.components = d.output_components;
    result.pixels.resize(static_cast<size_t>(result.width) * result.height * result.components);
    while (d.output_scanline < d.output_height)
    {
        JSAMPROW row =
            &result.pixels[static_cast<size_t>(d.output_scanline) * result.width * result.components];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return result;
}

// Pixel (x, y) of an image, counted from the top.
inline const BYTE* ImagePixel(const NImage& image, int x, int y)
{
    return image.Row(image.height - 1 - y) + static_cast<size_t>(x) * (image.bitCount / 8);
}

// The marker codes of a JPEG file up to its first scan.
inline std::vector<int> MarkerSequence(const std::string& bytes)
{
    std::vector<int> markers;
    size_t at = 0;
    while (at + 4 <= bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xFF)
    {
        const int marker = static_cast<unsigned char>(bytes[at + 1]);
        markers.push_back(marker);
        if (marker == 0xD8)
        {
            at += 2;
            continue;
        }
        if (marker == 0xDA)
            break;
        const size_t length =
            (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
        at += 2 + length;
    }
    return markers;
}

// The payloads of the markers of one kind, in file order.
inline std::vector<std::string> MarkerPayloads(const std::string& bytes, int kind)
{
    std::vector<std::string> payloads;
    size_t at = 2;
    while (at + 4 <= bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xFF)
    {
        const int marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker == 0xDA)
            break;
        const size_t length =
            (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
        if (marker == kind)
            payloads.push_back(bytes.substr(at + 4, length - 2));
        at += 2 + length;
    }
    return payloads;
}

} // namespace jpegtest
