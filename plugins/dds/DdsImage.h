#pragma once
// A DirectDraw Surface file turned into 32-bit pixels: its first (largest) surface, block-compressed
// DXT1 to DXT5 or uncompressed pixels described by bit masks. Mipmaps, cube faces and volume slices
// after the first surface are not read. Every size in the header is checked against the bytes the
// file holds before a buffer is made for it.
#include "platform/gdi/PictureLimits.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// The image-file layer's results that the decoder answers.
namespace dds
{
constexpr int32_t kNoError = 0;
constexpr int32_t kCannotOpen = 103;
constexpr int32_t kPixelFormatNotDecodable = 202;
constexpr int32_t kCompressionNotSupported = 203;
constexpr int32_t kNotDds = 204;
constexpr int32_t kHeaderTooShort = 205;
constexpr int32_t kTooLargeOrTruncated = 206;
constexpr int32_t kOutOfMemory = 300;
constexpr int32_t kSizeDiffers = 404;

constexpr uint32_t kHeaderSize = 124;
} // namespace dds

class DdsImage
{
public:
    enum Kind : uint32_t
    {
        kUncompressed = 0,
        kDxt1 = 1,
        kDxt2 = 2,
        kDxt3 = 3,
        kDxt4 = 4,
        kDxt5 = 5,
        kOther = 6
    };

    DdsImage() = default;
    virtual ~DdsImage() = default;
    DdsImage(const DdsImage&) = delete;
    DdsImage& operator=(const DdsImage&) = delete;

    // Reads header and data. 103, 204 (no "DDS " magic), 205 (short header), 203 (another FourCC),
    // 202 (an uncompressed depth other than 8, 16, 24 or 32 bits), 206 (no width or height, more than
    // 2^28 pixels, or less data than the surface needs), 300, else 0.
    int32_t ReadFile(const char16_t* path);
    // The same from an open stream at the magic; the stream stays the caller's.
    int32_t ReadStream(FILE* file);
    // Fills the pixels from the data; ReadFile must have succeeded. 300, 202 for kind 6, else 0.
    int32_t DecodeToBgra();

    uint8_t header[dds::kHeaderSize] = {};
    Kind kind = kUncompressed;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitCount = 0; // bits per uncompressed pixel; 0 in the header reads as 32
    std::vector<uint8_t> data;
    // width × height × 4 bytes, rows top-down, each pixel blue, green, red, alpha.
    std::vector<uint8_t> pixels;
    bool readInOnePiece = false;

private:
    // The bytes the first surface needs, or 0 when the picture is refused (the result in refusal).
    uint64_t SurfaceBytes(int32_t& refusal) const;
    void DecodeUncompressed();
    void DecodeDxt1();
    void DecodeDxt3();
    void DecodeDxt5();
    void Unpremultiply();
};
