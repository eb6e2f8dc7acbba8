/*
 * Turns picture descriptions into PNG bytes and back, so that tests can compare a codec's work
 * with values they chose themselves. Still pictures go from a TestPng through EncodePng, and
 * DecodeRgba brings a file's bytes back to plain RGBA. Animated files are put together by
 * ApngBuilder, which relies on FrameData for the pixels and on Chunk for the framing. ListChunks
 * takes a file apart again, and the Stacked functions look up pixels in an NImage that holds
 * several frames.
 */
#pragma once
// PNG fixtures made by the tests: a writer straight on libpng and a chunk builder for animated
// files (both independent of the classes under test), a chunk lister, a temporary folder per test
// and the Debian reference tools.
#include "image/NImage.h"
#include "imagefile/tests/CodecTestSupport.h"
#include "platform/kernel/Utf.h"

#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pngtest
{
namespace fs = std::filesystem;
using codectest::ReadBytes;
using codectest::RunCommand;
using codectest::TempFolder;
using codectest::WriteBytes;

// The script file is named by process id alone, so calls within one process must not overlap.
// Error output is merged into the result, which lets a Python traceback show up in the failed
// comparison.
inline std::string Python(const std::string& script)
{
    const std::string file =
        (fs::temp_directory_path() / ("tvq_png_py_" + std::to_string(::getpid()) + ".py")).string();
    std::ofstream(file) << script;
    std::string out = RunCommand("/usr/bin/python3 " + file + " 2>&1");
    fs::remove(file);
    return out;
}

// PNG numbers are big-endian, so the highest byte goes first.
inline void Put32(std::string& s, uint32_t v)
{
    s += char(v >> 24);
    s += char(v >> 16);
    s += char(v >> 8);
    s += char(v);
}

// Keeps the low 16 bits only. A larger value loses its upper part.
inline void Put16(std::string& s, uint32_t v)
{
    s += char(v >> 8);
    s += char(v);
}

inline uint32_t Get32(const std::string& s, size_t at)
{
    // The cast to uint8_t comes first because a plain char may be negative, and widening it would
    // set the higher bits as well. The caller must make sure that four bytes exist from at
    // onwards.
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
           uint32_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
}

inline std::string Chunk(const std::string& type, const std::string& data)
{
    std::string chunk;
    // The length counts the data alone, without type and checksum.
    Put32(chunk, static_cast<uint32_t>(data.size()));
    chunk += type + data;
    // The checksum covers type and data but not the length. It reads exactly four bytes of the
    // type, so the type must have four characters.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    Put32(chunk, static_cast<uint32_t>(crc));
    return chunk;
}

inline const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// A still picture in a byte buffer, written by libpng itself.
struct TestPng
{
    // The defaults describe an 8 x 6 RGB picture with 8-bit samples. The pixel function has no
    // default and must be set, as calling an empty one throws.
    int width = 8;
    int height = 6;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    // Written as PLTE when not empty. A palette picture needs it, and its pixel function then
    // gives indices into it.
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha; // tRNS of a palette picture
    // Use either this or paletteAlpha, since both end up in the single tRNS chunk.
    bool colorKey = false;              // tRNS of a grey or RGB picture
    png_color_16 key = {};
    int physUnit = -1; // -1 none
    png_uint_32 physX = 0, physY = 0;
    std::vector<std::pair<std::string, std::string>> texts; // keyword, text (tEXt)
    std::string itxtKey, itxt;                              // one iTXt after the tEXt chunks
    std::string exif;                                       // eXIf data
    // The samples of pixel (x, y) from the top, in file order, each up to 16 bits.
    std::function<void(int x, int y, std::vector<int>& samples)> pixel;
};

inline int Channels(int colorType)
{
    switch (colorType)
    {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    // Grey and palette pictures have one sample a pixel.
    default:
        return 1;
    }
}

inline void AppendToString(png_structp png, png_bytep data, size_t length)
{
    // The pointer given to png_set_write_fn comes back here, so the output grows in the string
    // owned by EncodePng.
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

inline std::string EncodePng(const TestPng& fixture)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point. The structures are then freed, the
    // running test is marked as failed and an empty string is returned.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "test PNG could not be written";
        return std::string();
    }
    png_set_write_fn(png, &out, AppendToString, nullptr);
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bitDepth, fixture.colorType,
                 fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!fixture.palette.empty())
        png_set_PLTE(png, info, fixture.palette.data(), static_cast<int>(fixture.palette.size()));
    if (!fixture.paletteAlpha.empty())
        png_set_tRNS(png, info, fixture.paletteAlpha.data(), static_cast<int>(fixture.paletteAlpha.size()),
                     nullptr);
    if (fixture.colorKey)
        png_set_tRNS(png, info, nullptr, 0, &fixture.key);
    if (fixture.physUnit >= 0)
        png_set_pHYs(png, info, fixture.physX, fixture.physY, fixture.physUnit);
    std::vector<png_text> texts;
    for (const auto& [key, text] : fixture.texts)
    {
        png_text t = {};
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        // The entries point into the fixture's own strings, which outlive the encoding. The casts
        // are needed because png_text has non-const pointers.
        t.key = const_cast<char*>(key.c_str());
        t.text = const_cast<char*>(text.c_str());
        t.text_length = text.size();
        texts.push_back(t);
    }
    if (!fixture.itxtKey.empty())
    {
        png_text t = {};
        t.compression = PNG_ITXT_COMPRESSION_NONE;
        t.key = const_cast<char*>(fixture.itxtKey.c_str());
        t.text = const_cast<char*>(fixture.itxt.c_str());
        // For iTXt the length goes into itxt_length, not text_length as for tEXt above.
        t.itxt_length = fixture.itxt.size();
        texts.push_back(t);
    }
    if (!texts.empty())
        png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
    if (!fixture.exif.empty())
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(fixture.exif.size()),
                       reinterpret_cast<png_bytep>(const_cast<char*>(fixture.exif.data())));
    // Writes the chunks that precede the pixel data, so palette, transparency, texts and the rest
    // must be set before it.
    png_write_info(png, info);
    // PNG stores 16-bit samples high byte first. The swap is a transformation of the rows and is
    // requested after the info has been written.
    if (fixture.bitDepth == 16)
        png_set_swap(png); // the rows below are little-endian 16-bit samples
    const int channels = Channels(fixture.colorType);
    // Gives 7 for Adam7 and 1 otherwise. libpng picks the pixels of a pass itself, so the full set
    // of rows is handed over in each pass.
    const int passes = png_set_interlace_handling(png);
    // Two bytes a sample is the widest case, so the same buffer serves smaller depths too.
    std::vector<png_byte> row(size_t(fixture.width) * channels * 2 + 8);
    std::vector<int> samples(channels);
    for (int pass = 0; pass < passes; ++pass)
    {
        for (int y = 0; y < fixture.height; ++y)
        {
            // Depths below 8 bits are merged into the row with OR, so bits left from the row
            // before would show through.
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < fixture.width; ++x)
            {
                fixture.pixel(x, y, samples);
                for (int c = 0; c < channels; ++c)
                {
                    const int v = samples[c];
                    if (fixture.bitDepth == 16)
                    {
                        row[(size_t(x) * channels + c) * 2] = png_byte(v & 0xFF);
                        row[(size_t(x) * channels + c) * 2 + 1] = png_byte(v >> 8);
                    }
                    else if (fixture.bitDepth == 8)
                        row[size_t(x) * channels + c] = png_byte(v);
                    else
                    {
                        // Pixels fill a byte from its high end. At depth 2, x = 5 goes to byte 5 /
                        // 4 = 1 with a shift of 8 - 2 x (1 + 1) = 4. A sample must fit its depth,
                        // or it spills into the neighbour. PNG allows these depths for one channel
                        // only, so c plays no part.
                        const int perByte = 8 / fixture.bitDepth;
                        const int shift = 8 - fixture.bitDepth * (x % perByte + 1);
                        row[x / perByte] |= png_byte(v << shift);
                    }
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// One decoded picture: 8-bit RGBA, top row first, by libpng with its own expansions (16-bit
// samples scaled, palettes and grey expanded, tRNS as alpha).
struct Rgba
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    // There is no range check, so x and y must lie inside the picture.
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};

// Only points to the bytes, which must outlive the reading. The position moves on with each
// callback.
struct MemoryReader
{
    const std::string* bytes;
    size_t at;
};

inline void ReadFromString(png_structp png, png_bytep data, size_t length)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return but jumps to the setjmp of the decoder, so a cut file never
    // reaches the copy.
    if (reader->at + length > reader->bytes->size())
        png_error(png, "read past the end");
    std::memcpy(data, reader->bytes->data() + reader->at, length);
    reader->at += length;
}

inline Rgba DecodeRgba(const std::string& bytes)
{
    Rgba result;
    MemoryReader reader{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A broken file gives an empty picture of width 0 without marking the test as failed, so
    // callers have to look at the size.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return Rgba();
    }
    png_set_read_fn(png, &reader, ReadFromString);
    png_read_info(png, info);
    // Palettes become RGB, small grey depths become 8 bits and tRNS becomes alpha.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    // Adds opaque alpha where the picture has none after the expansion. Existing alpha stays as it
    // is, so each pixel ends up with four bytes.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Applies the requests above to the info. They must come before it, as the buffer and row
    // pointers below assume 8-bit RGBA.
    png_read_update_info(png, info);
    result.width = int(png_get_image_width(png, info));
    result.height = int(png_get_image_height(png, info));
    result.pixels.resize(size_t(result.width) * result.height * 4);
    std::vector<png_bytep> rows(result.height);
    for (int y = 0; y < result.height; ++y)
        rows[y] = result.pixels.data() + size_t(y) * result.width * 4;
    png_read_image(png, rows.data());
    // Reads the chunks behind the pixels too, so damage there can also end in the empty result.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

// The chunks of a PNG file: type and data.
inline std::vector<std::pair<std::string, std::string>> ListChunks(const std::string& bytes)
{
    std::vector<std::pair<std::string, std::string>> chunks;
    // Skips the signature without checking it.
    size_t at = 8;
    while (at + 12 <= bytes.size())
    {
        // A chunk takes 12 bytes besides its data: length, type and checksum. If the stated length
        // runs past the end, the list stops with the chunks found so far. Checksums are not
        // compared.
        const uint32_t length = Get32(bytes, at);
        if (at + 12 + length > bytes.size())
            break;
        chunks.emplace_back(bytes.substr(at + 4, 4), bytes.substr(at + 8, length));
        at += 12 + length;
    }
    return chunks;
}

inline std::string ChunkTypes(const std::string& bytes)
{
    // Types are joined by blanks in file order, so a plain still picture might give IHDR IDAT
    // IEND, and a test can check the order with one string.
    std::string types;
    for (const auto& chunk : ListChunks(bytes))
        types += (types.empty() ? "" : " ") + chunk.first;
    return types;
}

// The IDAT stream of one frame: filter byte 0 and the RGBA rows, zlib-compressed.
inline std::string FrameData(int width, int height, const std::function<uint32_t(int x, int y)>& rgba)
{
    std::string raw;
    for (int y = 0; y < height; ++y)
    {
        // Filter byte 0 means that the row is stored as it is. A frame 2 pixels wide and 1 high
        // thus has 1 + 2 x 4 = 9 raw bytes.
        raw += char(0);
        for (int x = 0; x < width; ++x)
        {
            const uint32_t c = rgba(x, y); // 0xRRGGBBAA
            raw += char(c >> 24);
            raw += char(c >> 16);
            raw += char(c >> 8);
            raw += char(c);
        }
    }
    // compressBound gives the worst case for the buffer. compress then puts the real size into the
    // same variable, and the string is cut to it.
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             raw.size());
    packed.resize(size);
    return packed;
}

// An RGBA animated PNG built chunk by chunk.
class ApngBuilder
{
public:
    // Calls append their chunks at once, so the order of calls is the order in the file. The
    // header bytes after the size mean 8 bits, RGBA and no interlacing.
    ApngBuilder(int width, int height) : width_(width), height_(height)
    {
        std::string header;
        Put32(header, uint32_t(width));
        Put32(header, uint32_t(height));
        header += std::string("\x08\x06\x00\x00\x00", 5);
        bytes_ = kSignature + Chunk("IHDR", header);
    }
    // The frame count is written as given and not compared with the frames added, so a test can
    // state a wrong one. Zero plays means endless repetition.
    ApngBuilder& Control(uint32_t frames, uint32_t plays = 0)
    {
        std::string data;
        Put32(data, frames);
        Put32(data, plays);
        bytes_ += Chunk("acTL", data);
        return *this;
    }
    ApngBuilder& FrameControl(uint32_t w, uint32_t h, uint32_t x, uint32_t y, int num, int den, int dispose,
                              int blend)
    {
        std::string data;
        // fcTL and fdAT share one running number. FrameControl, Default, FrameControl and Frame
        // use 0, none, 1 and 2, because IDAT carries no number.
        Put32(data, sequence_++);
        Put32(data, w);
        Put32(data, h);
        Put32(data, x);
        Put32(data, y);
        Put16(data, uint32_t(num));
        Put16(data, uint32_t(den));
        data += char(dispose);
        data += char(blend);
        bytes_ += Chunk("fcTL", data);
        return *this;
    }
    // The default picture covers the full canvas. It belongs to the animation if a FrameControl
    // came before it.
    ApngBuilder& Default(const std::function<uint32_t(int, int)>& rgba)
    {
        bytes_ += Chunk("IDAT", FrameData(width_, height_, rgba));
        return *this;
    }
    ApngBuilder& Frame(int w, int h, const std::function<uint32_t(int, int)>& rgba)
    {
        std::string data;
        Put32(data, sequence_++);
        // An fdAT chunk is the sequence number followed by the same kind of stream that IDAT
        // holds. Width and height should match the preceding FrameControl for a valid file.
        bytes_ += Chunk("fdAT", data + FrameData(w, h, rgba));
        return *this;
    }
    // Takes the bytes unchanged, which allows extra chunks or damaged ones at this place.
    ApngBuilder& Raw(const std::string& bytes)
    {
        bytes_ += bytes;
        return *this;
    }
    // Leaves a gap in the sequence numbers, to build a file with wrong numbering.
    ApngBuilder& SkipSequence()
    {
        ++sequence_;
        return *this;
    }
    // Returns a finished copy and leaves the builder as it was, so more chunks can still be
    // appended.
    std::string End() const { return bytes_ + Chunk("IEND", ""); }
    std::string Unfinished() const { return bytes_; }

private:
    int width_;
    int height_;
    uint32_t sequence_ = 0;
    std::string bytes_;
};

inline uint32_t Solid(uint32_t rgba)
{
    return rgba;
}

// Pixel (x, y) of a 32-bit image from the top of frame `frame` of a stacked animation: blue,
// green, red, alpha.
inline const BYTE* StackedPixel(const NImage& image, int frame, int x, int y)
{
    // Frames follow each other in memory and each is stored bottom up, with image.height as the
    // height of one frame. At height 6, the top row of frame 1 is row 6 + 5 = 11.
    const size_t row = size_t(frame) * image.height + (image.height - 1 - y);
    return image.pixels + row * image.stride + size_t(x) * 4;
}

// 0xRRGGBBAA of a stacked pixel.
inline uint32_t StackedRgba(const NImage& image, int frame, int x, int y)
{
    const BYTE* p = StackedPixel(image, frame, x, y);
    // Reorders blue, green, red, alpha into the order used by FrameData, so a pixel can be
    // compared directly with the colour it was built from.
    return uint32_t(p[2]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8 | p[3];
}
} // namespace pngtest
