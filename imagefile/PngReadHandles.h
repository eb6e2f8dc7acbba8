#pragma once
// The libpng read structures of one decode, released however the decode ends (libpng leaves
// through long jumps, so no other owner would see the end).
#include <png.h>

struct PngReadHandles
{
    PngReadHandles() = default;
    PngReadHandles(const PngReadHandles&) = delete;
    PngReadHandles& operator=(const PngReadHandles&) = delete;
    ~PngReadHandles() { Destroy(); }
    void Destroy()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        png = nullptr;
        info = nullptr;
    }

    png_structp png = nullptr;
    png_infop info = nullptr;
};
