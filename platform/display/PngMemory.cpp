#include "platform/display/PngMemory.h"

#include <csetjmp>
#include <cstring>
#include <png.h>

namespace tvq::display
{
namespace
{
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

struct Reader
{
    const std::uint8_t* bytes;
    size_t size;
    size_t at = 0;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t n)
{
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (n > r->size - r->at)
        png_error(png, "truncated");
    std::memcpy(out, r->bytes + r->at, n);
    r->at += n;
}

void WriteBytes(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void Flush(png_structp) {}

bool EncodeRows(png_structp png, png_infop info, const std::uint32_t* pixels, int width, int height,
                int strideBytes, std::vector<png_byte>& row, std::vector<std::uint8_t>& out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, WriteBytes, Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
    {
        const auto* source = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                                                    static_cast<std::ptrdiff_t>(strideBytes) * y);
        for (int x = 0; x < width; ++x)
        {
            row[3 * x] = static_cast<png_byte>(source[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(source[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(source[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}

bool DecodeRows(png_structp png, png_infop info, Reader& reader, BgraPicture& picture,
                std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &reader, ReadBytes);
    png_set_user_limits(png, 1u << 16, 1u << 16);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || static_cast<long long>(width) * height > kMaxPngPixels)
        return false;
    // Every kind of PNG to 8-bit BGRA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != width * 4)
        return false;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.pixels.assign(static_cast<size_t>(width) * height, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(picture.pixels.data() + static_cast<size_t>(y) * width);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}
} // namespace

std::vector<std::uint8_t> EncodePng(const std::uint32_t* pixels, int width, int height, int strideBytes)
{
    std::vector<std::uint8_t> out;
    if (!pixels || width <= 0 || height <= 0)
        return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    const bool ok = info && EncodeRows(png, info, pixels, width, height, strideBytes, row, out);
    if (png)
        png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok)
        out.clear();
    return out;
}

std::optional<BgraPicture> DecodePng(const std::uint8_t* bytes, size_t size)
{
    if (!bytes || size < 8 || png_sig_cmp(bytes, 0, 8) != 0)
        return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    Reader reader{bytes, size};
    BgraPicture picture;
    std::vector<png_bytep> rows;
    const bool ok = info && DecodeRows(png, info, reader, picture, rows);
    if (png)
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok)
        return std::nullopt;
    return picture;
}
} // namespace tvq::display
