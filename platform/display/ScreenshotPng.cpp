#include "platform/display/ScreenshotPng.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <vector>

namespace tvq::display
{
namespace
{
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// Everything that must outlive a long jump from libpng is set up before setjmp and released here.
struct PngWrite
{
    explicit PngWrite(const std::string& path) : file(std::fopen(path.c_str(), "wb"))
    {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
        if (png)
            info = png_create_info_struct(png);
    }
    ~PngWrite()
    {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file)
            std::fclose(file);
    }
    PngWrite(const PngWrite&) = delete;
    PngWrite& operator=(const PngWrite&) = delete;

    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

bool WriteRows(PngWrite& write, const std::uint32_t* pixels, int width, int height, int strideBytes,
               std::vector<png_byte>& row)
{
    if (setjmp(png_jmpbuf(write.png)))
        return false;
    png_init_io(write.png, write.file);
    png_set_IHDR(write.png, write.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Screens are mostly flat areas: fast compression keeps the exit screenshot quick.
    png_set_compression_level(write.png, 1);
    png_write_info(write.png, write.info);
    for (int y = 0; y < height; ++y)
    {
        const auto* source = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const unsigned char*>(pixels) +
                                                                    static_cast<std::ptrdiff_t>(strideBytes) * y);
        for (int x = 0; x < width; ++x)
        {
            row[3 * x] = static_cast<png_byte>(source[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(source[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(source[x]);
        }
        png_write_row(write.png, row.data());
    }
    png_write_end(write.png, nullptr);
    return true;
}
} // namespace

bool WriteScreenshotPng(const std::string& nativePath, const std::uint32_t* pixels, int width, int height,
                        int strideBytes)
{
    if (nativePath.empty() || !pixels || width <= 0 || height <= 0)
        return false;
    bool written = false;
    {
        PngWrite write(nativePath);
        if (!write.file)
            return false;
        std::vector<png_byte> row(static_cast<size_t>(width) * 3);
        written = write.png && write.info && WriteRows(write, pixels, width, height, strideBytes, row) &&
                  std::fflush(write.file) == 0 && !std::ferror(write.file);
    }
    if (!written)
        std::remove(nativePath.c_str());
    return written;
}
} // namespace tvq::display
