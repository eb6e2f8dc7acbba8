/*
 * Lets the tests draw through GDI and then check single pixels in the same memory. The constructor
 * describes the bitmap, creates it and selects it; the accessors then reach pixels through Row, so
 * callers need not care which way the rows are stored. The object owns the bitmap and the DC until
 * it is destroyed.
 */
#pragma once
// A DIB section selected into its own memory DC, with raw pixel access for the tests.
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/PixelFormats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

struct TestDib
{
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    BYTE* bits = nullptr;
    int width = 0;
    int height = 0;
    int bitCount = 0;
    bool topDown = false;
    ptrdiff_t stride = 0;

    TestDib(int w, int h, int bpp, std::vector<RGBQUAD> colors = {}, bool topDownRows = false)
        : width(w), height(h), bitCount(bpp), topDown(topDownRows)
    {
        std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
        bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi->bmiHeader.biWidth = w;
        // A negative height asks for rows stored from the top down.
        bi->bmiHeader.biHeight = topDownRows ? -h : h;
        bi->bmiHeader.biPlanes = 1;
        bi->bmiHeader.biBitCount = static_cast<WORD>(bpp);
        bi->bmiHeader.biCompression = BI_RGB;
        if (bpp <= 8)
        {
            if (colors.empty())
                colors = GreyTable(bpp);
            // Pads a short table with black entries or cuts a long one, so the copy below fits the
            // 256 entries reserved in info.
            colors.resize(size_t(1) << bpp);
            std::memcpy(bi->bmiColors, colors.data(), colors.size() * sizeof(RGBQUAD));
        }
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<BYTE*>(p);
        // Rows are padded to whole 32-bit units: 10 pixels at 24 bits give (240 + 31) / 32 = 8
        // units, so 32 bytes.
        stride = ((ptrdiff_t(w) * bpp + 31) / 32) * 4;
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
    }
    ~TestDib()
    {
        // The bitmap must leave the DC first, because DeleteObject fails on a bitmap that is still
        // selected.
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // A copy would delete the same handles twice.
    TestDib(const TestDib&) = delete;
    TestDib& operator=(const TestDib&) = delete;

    // y counts rows from the top of the picture.
    BYTE* Row(int y) const { return bits + (topDown ? y : height - 1 - y) * stride; }
    uint32_t Value(int x, int y) const { return ReadPixelValue(Row(y), x, bitCount); }
    void SetValue(int x, int y, uint32_t v) { WritePixelValue(Row(y), x, bitCount, v); }
    void FillValue(uint32_t v)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                SetValue(x, y, v);
    }

    // Index i holds grey i * 255 / (entries - 1), so an index names its own grey.
    static std::vector<RGBQUAD> GreyTable(int bpp)
    {
        int entries = 1 << bpp;
        std::vector<RGBQUAD> table(entries);
        for (int i = 0; i < entries; ++i)
        {
            // At 4 bits, index 5 gives 5 * 255 / 15 = 85.
            BYTE g = static_cast<BYTE>(i * 255 / (entries - 1));
            table[i] = RGBQUAD{g, g, g, 0};
        }
        return table;
    }
};

inline RGBQUAD Quad(BYTE r, BYTE g, BYTE b) { return RGBQUAD{b, g, r, 0}; }
