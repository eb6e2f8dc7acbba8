/*
 * A test derives from PainterTest to have GDI+ running, draws through a Canvas and then reads
 * pixels with At and the helpers built on it. GDI+ starts before each test and stops after it, so
 * a Canvas must live inside the test body, where it is destroyed before TearDown. Coordinates
 * count from the top, although the rows are stored from the bottom up.
 */
#pragma once
// Fixtures of the drawing tests: a GDI+ session, small pictures with pixel access from the top, and
// objects of every kind made in memory.
#include "editor/EditObject.h"
#include "image/NImage.h"
#include "image/NPainter.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <memory>

namespace drawtest
{
class PainterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
        // The previous zoom is static, so a value left by an earlier test would carry over.
        EditObjectList::SetPreviousZoom(1.0f);
    }
    void TearDown() override { GdiplusShutdown(token); }
    ULONG_PTR token = 0;
};

// (blue, green, red[, alpha]) at x, y from the top; null outside.
inline const BYTE* At(const NImage& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return nullptr;
    // With a height of 90, y = 0 is Row(89). A pixel is 3 bytes at 24 bits and 4 at 32.
    return image.Row(image.height - 1 - y) + x * (image.bitCount / 8);
}

inline COLORREF ColorAt(const NImage& image, int x, int y)
{
    const BYTE* p = At(image, x, y);
    return p ? RGB(p[2], p[1], p[0]) : CLR_INVALID;
}

// Alpha is not looked at; black pixels and points outside count as no ink.
inline bool Inked(const NImage& image, int x, int y)
{
    const BYTE* p = At(image, x, y);
    return p && (p[0] || p[1] || p[2]);
}

inline long InkCount(const NImage& image)
{
    long n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            n += Inked(image, x, y);
    return n;
}

// A picture and a painter on it, as Draw makes one.
struct Canvas
{
    NImage image;
    GpGraphics* graphics = nullptr;
    NPainter painter;
    explicit Canvas(int w = 120, int h = 90, int bits = 24, COLORREF fill = 0) : image(w, h, bits, fill)
    {
        // EXPECT rather than ASSERT, which contains a return and does not compile in a
        // constructor.
        EXPECT_EQ(GdipCreateFromHDC(image.dc, &graphics), Ok);
        GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
        painter.graphics = graphics;
    }
    // Runs before the members go, so the graphics is released while the image and its dc still
    // exist.
    ~Canvas() { GdipDeleteGraphics(graphics); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    // The graphics and the dc belong to the Canvas, so a context must not outlive it.
    ObjectRenderContext Context(float zoom = 1.0f, float previous = 1.0f, int shadowOffset = 3, int blur = 4)
    {
        return ObjectRenderContext{painter, image.dc, zoom, previous, shadowOffset, blur, 0, 0, true};
    }
};

inline std::unique_ptr<EditObject> MakeObject(uint32_t type, RECT rect, std::unique_ptr<ObjectPayload> payload)
{
    auto o = std::make_unique<EditObject>();
    o->Type = type;
    o->Rect = rect;
    o->Payload = std::move(payload);
    return o;
}

inline std::unique_ptr<EditObject> MakeRectangle(RECT rect, COLORREF border, int weight, bool fill = false,
                                                 COLORREF fillColour = 0)
{
    auto d = std::make_unique<RectangleObjectData>();
    d->clrBorder = border;
    d->nBorderWeight = weight;
    d->bFill = fill;
    d->clrFill = fillColour;
    return MakeObject(kObjectRectangle, rect, std::move(d));
}

inline void SetFace(LOGFONTW& font, const char16_t* face)
{
    // At most 31 units are copied and no terminator is written, so the font has to come zeroed.
    for (int i = 0; face[i] && i < 31; ++i)
        font.lfFaceName[i] = face[i];
    font.lfWeight = FW_BOLD;
}

// A solid picture of the colour, 24 or 32 bits (opaque).
inline void FillPicture(NImage& picture, int w, int h, int bits, COLORREF colour)
{
    picture.Create(w, h, bits, colour);
    if (bits == 32)
        picture.FillChannel(4, 255);
}
} // namespace drawtest
