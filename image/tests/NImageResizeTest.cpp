// The resizer with its scaling modes, the quick box operations and the filtered drawing on NImage.
#include "image/NImage.h"

#include "image/BufferScalers.h"
#include "image/NImageScaleEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Bytes of the pixel at (x, bottom-up row r).
const BYTE* At(const NImage& image, int x, int r)
{
    // Needs a depth of whole bytes, since below 8 bits the division gives 0. Row 0 is the bottom
    // of the picture.
    return image.Row(r) + x * (image.bitCount / 8);
}

// A 24- or 32-bit picture with its bytes from f(x, row, channel).
template <class F> void Paint(NImage& image, F f)
{
    // Channel k counts blue, green, red and then alpha. The cast keeps the low eight bits, so a
    // pattern may run past 255: x * 7 + r * 3 + k reaches 262 in a 30 x 20 picture and is stored
    // as 6.
    for (int r = 0; r < image.height; ++r)
        for (int x = 0; x < image.width; ++x)
            for (int k = 0; k < image.bitCount / 8; ++k)
                image.Row(r)[x * (image.bitCount / 8) + k] = static_cast<BYTE>(f(x, r, k));
}

// Collects the pixels without the padding at the row ends, so two pictures compare equal whatever
// their padding holds.
std::vector<BYTE> PixelBytes(const NImage& image)
{
    std::vector<BYTE> bytes;
    for (int r = 0; r < image.height; ++r)
        bytes.insert(bytes.end(), image.Row(r), image.Row(r) + image.width * (image.bitCount / 8));
    return bytes;
}

::testing::AssertionResult IsFlat(const NImage& image, COLORREF colour)
{
    // Compares the three colour bytes and leaves alpha out, so tests that care about alpha look at
    // it separately. The first pixel that differs ends the search and is named in the message.
    for (int r = 0; r < image.height; ++r)
        for (int x = 0; x < image.width; ++x)
        {
            const BYTE* p = At(image, x, r);
            if (p[0] != GetBValue(colour) || p[1] != GetGValue(colour) || p[2] != GetRValue(colour))
                return ::testing::AssertionFailure() << "pixel " << x << "," << r << " is " << int(p[2])
                                                     << "," << int(p[1]) << "," << int(p[0]);
        }
    return ::testing::AssertionSuccess();
}

TEST(NImageResize, CurrentSizeChangesNothing)
{
    NImage image(30, 20, 24, RGB(1, 2, 3));
    Paint(image, [](int x, int r, int k) { return x * 7 + r * 3 + k; });
    image.dpiX = 300;
    const auto before = PixelBytes(image);
    for (bool keepAspect : {false, true})
        for (int mode : {0, 4, 9})
        {
            // A request for the present size reports success whatever the mode, and must not run a
            // filter, which could shift bytes by rounding.
            EXPECT_TRUE(image.Resize(30, 20, mode, keepAspect));
            EXPECT_EQ(PixelBytes(image), before);
            EXPECT_EQ(image.dpiX, 300u);
        }
    NImage empty;
    EXPECT_FALSE(empty.Resize(10, 10, 9, false));
}

TEST(NImageResize, KeepAspectFitsInsideTheTarget)
{
    NImage image(400, 200, 24, RGB(9, 9, 9));
    // The smaller of the factors 100 / 400 and 100 / 200 applies to both sides, giving 100 x 50
    // rather than the 100 x 100 asked for.
    EXPECT_TRUE(image.Resize(100, 100, 9, true));
    EXPECT_EQ(image.width, 100);
    EXPECT_EQ(image.height, 50);
    NImage thin(300, 2, 24, 0);
    EXPECT_TRUE(thin.Resize(10, 10, 5, true));
    EXPECT_EQ(thin.width, 10);
    EXPECT_EQ(thin.height, 1); // 2 x 1/30 truncates to 0, which becomes 1
    NImage tiny(5, 5, 24, 0);
    // Targets of zero or below are raised to 1 instead of being refused.
    EXPECT_TRUE(tiny.Resize(0, -4, 6, false));
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.height, 1);
}

// Every mode keeps a flat colour and the resolution, on 24- and 32-bit images, shrinking and enlarging.
TEST(NImageResize, EveryModeKeepsFlatColoursAndTheResolution)
{
    // Three different channel values, so that blue and red exchanged on the way would show.
    const COLORREF colour = RGB(201, 128, 37);
    for (int bits : {24, 32})
        for (int mode = 0; mode <= 11; ++mode)
            for (auto [w, h] : {std::pair{13, 9}, std::pair{90, 70}, std::pair{41, 7}})
            {
                // From 37 x 23 the targets shrink both sides (13 x 9), enlarge both (90 x 70), and
                // enlarge the width while shrinking the height (41 x 7), so that each direction is
                // scaled both ways.
                NImage image(37, 23, bits, colour);
                // The repaint makes the picture opaque. Modes 0 to 4 lay the colours over white,
                // and any alpha below 255 would lighten the flat colour this test expects back.
                if (bits == 32)
                    Paint(image,
                          [](int, int, int k) {
                              return k == 0 ? 37 : k == 1 ? 128 : k == 2 ? 201 : 255;
                          });
                // The two resolutions differ so that a swap of horizontal and vertical is caught.
                image.dpiX = 300;
                image.dpiY = 150;
                ASSERT_TRUE(image.Resize(w, h, mode, false)) << mode;
                EXPECT_EQ(image.width, w);
                EXPECT_EQ(image.height, h);
                EXPECT_EQ(image.bitCount, bits) << "mode " << mode;
                EXPECT_TRUE(IsFlat(image, colour))
                    << "mode " << mode << " " << bits << " bits to " << w << "x" << h;
                EXPECT_EQ(image.dpiX, 300u);
                EXPECT_EQ(image.dpiY, 150u);
            }
}

TEST(NImageResize, UnknownModesAreRefused)
{
    NImage image(20, 20, 24, RGB(5, 6, 7));
    // The modes run from 0 to 11; -1 and 12 are the nearest values outside. A refusal must leave
    // both size and pixels alone.
    for (int mode : {-1, 12, 200})
    {
        EXPECT_FALSE(image.Resize(10, 10, mode, false));
        EXPECT_EQ(image.width, 20);
        EXPECT_TRUE(IsFlat(image, RGB(5, 6, 7)));
    }
}

// Modes 0 to 4 take the colours of a copy laid over white, then put the alpha back.
TEST(NImageResize, FastModesCompositeOverWhiteAndKeepAlpha)
{
    for (int mode = 0; mode <= 4; ++mode)
    {
        NImage image(20, 20, 32, 0);
        // With alpha 0 nothing of the grey 40 remains over white, so a result of 255 proves the
        // blend took place and alpha 0 proves the old transparency was put back afterwards.
        Paint(image, [](int, int, int k) { return k == 3 ? 0 : 40; });
        ASSERT_TRUE(image.Resize(10, 10, mode, false));
        EXPECT_EQ(image.bitCount, 32);
        EXPECT_TRUE(IsFlat(image, RGB(255, 255, 255))) << mode;
        EXPECT_EQ(At(image, 3, 3)[3], 0) << mode;
    }
}

// The alpha of ResizeInto is scaled by mode 4 (area average), not by the kernel of the colours.
TEST(NImageResize, ResizeIntoScalesAlphaByAreaAverage)
{
    NImage image(30, 10, 32, 0);
    // One column in three is opaque, a pattern that changes at each step and would give other
    // values under a different kernel. The colours are flat, so only the alpha carries
    // information.
    Paint(image, [](int x, int, int k) { return k == 3 ? (x % 3 == 0 ? 255 : 0) : 100; });
    NImage destination;
    ASSERT_TRUE(image.ResizeInto(destination, 20, 10, 9, false));
    EXPECT_EQ(destination.bitCount, 32);
    // Each destination pixel covers one and a half source pixels: 1/1.5 or 0.5/1.5 of an opaque one.
    std::vector<BYTE> alpha(DibStride(30, 24) * 10), expected(DibStride(20, 24) * 10);
    // Builds the expected result by hand: each alpha value is copied into all three channels of a
    // 24-bit buffer, that buffer goes through the area average, and one channel is read back.
    // DibStride gives rows padded to four bytes, so 30 pixels take 92 bytes, not 90.
    for (int r = 0; r < 10; ++r)
        for (int x = 0; x < 30; ++x)
            std::memset(alpha.data() + r * DibStride(30, 24) + 3 * x, At(image, x, r)[3], 3);
    ScaleBufferAreaAverage24(expected.data(), 20, 10, alpha.data(), 30, 10, 24);
    for (int r = 0; r < 10; ++r)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(At(destination, x, r)[3], expected[r * DibStride(20, 24) + 3 * x]) << x << "," << r;
    // Destination pixel 0 covers source pixel 0, which is opaque, and half of pixel 1: 255 x 1 /
    // 1.5 = 170. Pixel 1 covers the other half of pixel 1 and all of pixel 2, both transparent.
    EXPECT_EQ(At(destination, 0, 0)[3], 170);
    EXPECT_EQ(At(destination, 1, 0)[3], 0);
    // The source is left as it was.
    EXPECT_EQ(image.width, 30);
    EXPECT_EQ(image.bitCount, 32);
}

TEST(NImageResize, SixteenBitsComeBackAsTwentyFour)
{
    NImage image(24, 12, 16, RGB(255, 255, 255));
    ASSERT_TRUE(image.Resize(12, 6, 9, false));
    EXPECT_EQ(image.bitCount, 24);
    EXPECT_TRUE(IsFlat(image, RGB(255, 255, 255)));

    NImage source(24, 12, 16, RGB(255, 255, 255));
    NImage destination;
    ASSERT_TRUE(source.ResizeInto(destination, 12, 6, 9, false));
    EXPECT_EQ(destination.bitCount, 24);
    // ResizeInto converts its 16-bit source to 24 bits in place, though the source keeps its size.
    // Callers cannot count on the source depth staying the same.
    EXPECT_EQ(source.bitCount, 24);
    EXPECT_EQ(source.width, 24);

    NImage equal(8, 8, 16, 0);
    // At equal size there is nothing to scale, so the 16-bit depth passes through to the
    // destination, which held 24 bits from the call before.
    ASSERT_TRUE(equal.ResizeInto(destination, 8, 8, 9, false));
    EXPECT_EQ(destination.bitCount, 16);
}

TEST(NImageResize, PaletteImagesScaleThroughTheirColours)
{
    std::vector<BYTE> palette(768, 0);
    palette[3] = 250; // index 1: red 250
    for (int mode : {1, 9})
    {
        NImage image(16, 16, 8, 0, palette.data());
        // Sets each pixel to index 1. Averaging must work on the palette colours and not on the
        // indices, hence the 24-bit result.
        std::memset(image.pixels, 1, image.stride * image.height);
        ASSERT_TRUE(image.Resize(8, 8, mode, false));
        EXPECT_EQ(image.bitCount, 24);
        EXPECT_TRUE(IsFlat(image, RGB(250, 0, 0))) << mode;
    }
}

TEST(NImageScaleEngine, ScalesImagesOfTheSameDepth)
{
    // The engine is given the address of the filter, so the filter is declared first and is
    // destroyed after the engine.
    NImageScaleFilterLanczos3 lanczos;
    NImageScaleEngine engine(&lanczos);
    NImage source(40, 30, 24, RGB(10, 20, 30));
    NImage destination(20, 15, 24, 0);
    EXPECT_TRUE(engine.Scale(source, destination));
    EXPECT_TRUE(IsFlat(destination, RGB(10, 20, 30)));
    NImage wrongDepth(20, 15, 32, 0);
    EXPECT_FALSE(engine.Scale(source, wrongDepth));
    // The vertical pass changes only the height, from 30 to 10; the destination has the source's
    // width of 40.
    NImage sameWidth(40, 10, 24, 0);
    EXPECT_TRUE(engine.ScaleVertical(source, sameWidth));
    EXPECT_TRUE(IsFlat(sameWidth, RGB(10, 20, 30)));
}

TEST(NImageResizeImage, ThresholdChoosesTheBoxScalerOrTheStretch)
{
    struct Case
    {
        int width, height;
        bool box; // keeps 32 bits and the resolution
    };
    // What counts is the change of width plus height from 200. The box scaler runs for changes of
    // 12, 13 and 26 and the stretch for 10 and 0. At 120 x 80 the two sides cancel out, so a
    // visible change of shape still goes to the stretch.
    const std::vector<Case> cases = {
        {95, 95, false}, {94, 94, true}, {120, 80, false}, {107, 106, true}, {106, 120, true}};
    for (const Case& k : cases)
    {
        NImage image(100, 100, 32, 0);
        Paint(image, [](int, int, int ch) { return ch == 3 ? 128 : 60; });
        image.dpiX = image.dpiY = 300;
        ASSERT_TRUE(image.ResizeImage(k.width, k.height));
        EXPECT_EQ(image.width, k.width);
        EXPECT_EQ(image.height, k.height);
        // The stretch ends with a 24-bit picture at 96 dpi, so alpha and resolution are lost on
        // that path; the box scaler keeps both.
        EXPECT_EQ(image.bitCount, k.box ? 32 : 24) << k.width << "x" << k.height;
        EXPECT_EQ(image.dpiX, k.box ? 300u : 96u) << k.width << "x" << k.height;
        EXPECT_TRUE(IsFlat(image, RGB(60, 60, 60)));
        if (k.box)
        {
            EXPECT_EQ(At(image, 5, 5)[3], 128);
        }
    }
}

TEST(NImageResizeImage, ZeroSizesMeanTenAndEqualSizesNothing)
{
    NImage image(50, 40, 24, RGB(1, 1, 1));
    // Each zero side becomes 10 by itself, and the picture's proportions of 50 x 40 are not kept.
    EXPECT_TRUE(image.ResizeImage(0, 0));
    EXPECT_EQ(image.width, 10);
    EXPECT_EQ(image.height, 10);
    EXPECT_TRUE(image.ResizeImage(10, 10));
    NImage empty;
    EXPECT_FALSE(empty.ResizeImage(5, 5));
}

TEST(NImageResizeImageReturnNew, ScaledOnlyWhenClear)
{
    struct Case
    {
        int width, height;
        bool scaled;
    };
    // Width plus height has to change by 20 to be scaled: 90 x 90 does, 91 x 91 with 18 does not,
    // and 120 x 80 cancels to 0. The present size is the exception and returns true.
    const std::vector<Case> cases = {
        {90, 90, true}, {91, 91, false}, {120, 80, false}, {110, 130, true}, {100, 100, true}};
    for (const Case& k : cases)
    {
        NImage image(100, 100, 24, RGB(3, 4, 5));
        image.dpiX = 200;
        NImage destination;
        EXPECT_EQ(image.ResizeImageReturnNew(destination, k.width, k.height), k.scaled) << k.width;
        // When the call returns false for a picture that is not empty, the destination still
        // receives an unscaled copy, so false here means "not scaled" rather than "no result".
        EXPECT_EQ(destination.width, k.scaled ? k.width : 100);
        EXPECT_EQ(destination.height, k.scaled ? k.height : 100);
        EXPECT_EQ(destination.dpiX, 200u);
        EXPECT_TRUE(IsFlat(destination, RGB(3, 4, 5)));
        EXPECT_EQ(image.width, 100);
    }
    // An empty source is the other reason for false, and then the destination is left as it was.
    NImage empty, untouched(3, 3, 24, 0);
    EXPECT_FALSE(empty.ResizeImageReturnNew(untouched, 50, 50));
    EXPECT_EQ(untouched.width, 3);
}

// Screen coordinates of a 24-bit target: row y from the top.
const BYTE* Screen(const NImage& image, int x, int y)
{
    return At(image, x, image.height - 1 - y);
}

TEST(NImageBltImageFiltered, DrawsTheBoxScaledColoursOrOneChannel)
{
    NImage source(200, 100, 24, RGB(250, 120, 10));
    struct Case
    {
        // Views 1, 2 and 3 draw the red, green or blue channel as a grey. The others tested, 0 and
        // 5, draw the full colour.
        int view;
        COLORREF expected;
    };
    const std::vector<Case> cases = {{0, RGB(250, 120, 10)},
                                     {1, RGB(250, 250, 250)},
                                     {2, RGB(120, 120, 120)},
                                     {3, RGB(10, 10, 10)},
                                     {5, RGB(250, 120, 10)}};
    for (const Case& k : cases)
        for (auto [w, h] : {std::pair{40, 20}, std::pair{199, 99}})
        {
            NImage target(220, 120, 24, RGB(0, 0, 0));
            // The target is larger than the drawing on each side, so its black shows where drawing
            // must stop. The checks below take the first and last pixel inside and then the pixels
            // just right of, left of and below the rectangle.
            source.BltImageFiltered(target.dc, 7, 5, w, h, k.view);
            const BYTE* inside = Screen(target, 7, 5);
            EXPECT_EQ(inside[2], GetRValue(k.expected)) << "view " << k.view << " at " << w;
            EXPECT_EQ(inside[1], GetGValue(k.expected)) << "view " << k.view << " at " << w;
            EXPECT_EQ(inside[0], GetBValue(k.expected)) << "view " << k.view << " at " << w;
            EXPECT_EQ(Screen(target, 7 + w - 1, 5 + h - 1)[2], GetRValue(k.expected));
            EXPECT_EQ(Screen(target, 7 + w, 5)[2], 0);
            EXPECT_EQ(Screen(target, 6, 5)[2], 0);
            EXPECT_EQ(Screen(target, 7, 5 + h)[2], 0);
        }
}

// Box averages make greys of alternately black and white rows, the stretch picks whole rows; targets whose
// sides add up to more than 20000 always stretch.
TEST(NImageBltImageFiltered, HugeTargetsStretch)
{
    std::vector<BYTE> palette(768, 0);
    palette[3] = palette[4] = palette[5] = 255;
    // One row results from eleven, of which six are black and five white. An average lands near
    // 255 x 5 / 11 = 116, while picking a row gives 0 or 255, so the pixel values tell which
    // method ran.
    NImage stripes(20011, 11, 1, 0, palette.data());
    for (int r = 0; r < stripes.height; ++r)
        std::memset(stripes.Row(r), r % 2 ? 0xFF : 0x00, stripes.stride);
    // With the height of 1 the sides add up to 19990 and 20001, one on either side of the limit of
    // 20000.
    for (auto [w, box] : {std::pair{19989, true}, std::pair{20000, false}})
    {
        // The target starts with blue 3, which the count below takes for a grey. If nothing were
        // drawn, the stretch case would therefore fail instead of passing by accident.
        NImage target(w, 1, 24, RGB(1, 2, 3));
        stripes.BltImageFiltered(target.dc, 0, 0, w, 1, 0);
        int greys = 0;
        for (int x = 0; x < w; ++x)
            greys += Screen(target, x, 0)[0] != 0 && Screen(target, x, 0)[0] != 255;
        if (box)
            EXPECT_GT(greys, w / 2) << w;
        else
            EXPECT_EQ(greys, 0) << w;
    }
}
} // namespace
