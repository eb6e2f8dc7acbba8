// Alpha work on images: premultiplying, testing, masks and the AlphaBlend wrappers.
#include "image/NImageAlpha.h"

#include "platform/gdi/GdiBlt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// BGRA bytes of a 32-bit image (or BGR of 24) at (x, row from the picture's top).
BYTE* At(NImage& image, int x, int top) { return image.Row(image.height - 1 - top) + x * (image.bitCount / 8); }

void Put(NImage& image, int x, int top, BYTE b, BYTE g, BYTE r, BYTE a = 0)
{
    BYTE* p = At(image, x, top);
    p[0] = b;
    p[1] = g;
    p[2] = r;
    if (image.bitCount == 32)
        p[3] = a;
}

std::vector<int> Bytes(NImage& image, int x, int top)
{
    BYTE* p = At(image, x, top);
    return std::vector<int>(p, p + image.bitCount / 8);
}
} // namespace

TEST(NImagePremultiply, RoundsDownAndUndoesWithinOneStep)
{
    NImage image;
    ASSERT_TRUE(image.Create(3, 1, 32, 0));
    Put(image, 0, 0, 200, 100, 50, 128);
    Put(image, 1, 0, 200, 100, 50, 0);
    Put(image, 2, 0, 200, 100, 50, 255);
    ASSERT_TRUE(image.PremultiplyAlpha());
    EXPECT_EQ(Bytes(image, 0, 0), (std::vector<int>{100, 50, 25, 128}));
    EXPECT_EQ(Bytes(image, 1, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Bytes(image, 2, 0), (std::vector<int>{200, 100, 50, 255}));
    ASSERT_TRUE(image.UnpremultiplyAlpha());
    EXPECT_EQ(Bytes(image, 0, 0), (std::vector<int>{199, 99, 49, 128}));
    EXPECT_EQ(Bytes(image, 2, 0), (std::vector<int>{200, 100, 50, 255})); // alpha 255 is left
    // A colour above its alpha (never premultiplied) saturates.
    Put(image, 0, 0, 200, 10, 0, 100);
    ASSERT_TRUE(image.UnpremultiplyAlpha());
    EXPECT_EQ(Bytes(image, 0, 0), (std::vector<int>{255, 25, 0, 100}));

    NImage rgb, empty;
    ASSERT_TRUE(rgb.Create(1, 1, 24, RGB(9, 9, 9)));
    EXPECT_TRUE(rgb.PremultiplyAlpha());
    EXPECT_TRUE(rgb.UnpremultiplyAlpha());
    EXPECT_EQ(rgb.pixels[0], 9);
    EXPECT_TRUE(empty.PremultiplyAlpha());
    EXPECT_TRUE(empty.UnpremultiplyAlpha());
}

TEST(NImageHasAlpha, AnyNonZeroAlphaByte)
{
    NImage image;
    ASSERT_TRUE(image.Create(4, 3, 32, RGB(255, 255, 255)));
    EXPECT_FALSE(image.HasAlpha());
    At(image, 3, 2)[3] = 1;
    EXPECT_TRUE(image.HasAlpha());
    NImage rgb, empty;
    ASSERT_TRUE(rgb.Create(4, 3, 24, 0));
    EXPECT_FALSE(rgb.HasAlpha());
    EXPECT_FALSE(empty.HasAlpha());
}

TEST(NImageBlendImageWithMask, WeighsByTheMasksFirstByte)
{
    struct Case
    {
        BYTE mask, source, target, expected;
    };
    const Case cases[] = {{128, 255, 0, 128}, {128, 0, 255, 127}, {0, 255, 0, 0},
                          {255, 17, 200, 17}, {1, 255, 0, 1},     {254, 0, 255, 1}};
    for (const Case& c : cases)
    {
        NImage target, source, mask;
        ASSERT_TRUE(target.Create(1, 1, 32, RGB(c.target, c.target, c.target)));
        At(target, 0, 0)[3] = 77;
        ASSERT_TRUE(source.Create(1, 1, 24, RGB(c.source, c.source, c.source)));
        ASSERT_TRUE(mask.Create(1, 1, 24, RGB(0, 0, c.mask))); // first byte: blue
        ASSERT_TRUE(target.BlendImageWithMask(source, mask, 0, 0));
        EXPECT_EQ(Bytes(target, 0, 0), (std::vector<int>{c.expected, c.expected, c.expected, 77}))
            << int(c.mask) << " " << int(c.source) << " over " << int(c.target);
    }
}

TEST(NImageBlendImageWithMask, PlacesFromThePicturesTopAndCutsAtTheEdges)
{
    NImage source, mask;
    ASSERT_TRUE(source.Create(2, 2, 24, 0));
    Put(source, 0, 0, 1, 1, 1);
    Put(source, 1, 0, 2, 2, 2);
    Put(source, 0, 1, 3, 3, 3);
    Put(source, 1, 1, 4, 4, 4);
    ASSERT_TRUE(mask.Create(2, 2, 24, RGB(255, 255, 255)));
    struct Case
    {
        int x, y;
        bool overlaps;
    };
    for (Case c : {Case{0, 0, true}, Case{2, 1, true}, Case{-1, -1, true}, Case{3, 3, false}, Case{-2, 0, false}})
    {
        NImage target;
        ASSERT_TRUE(target.Create(3, 3, 24, RGB(9, 9, 9)));
        EXPECT_EQ(target.BlendImageWithMask(source, mask, c.x, c.y), c.overlaps) << c.x << "," << c.y;
        for (int top = 0; top < 3; ++top)
            for (int x = 0; x < 3; ++x)
            {
                int u = x - c.x, v = top - c.y;
                int expected = u >= 0 && u < 2 && v >= 0 && v < 2 ? 2 * v + u + 1 : 9;
                EXPECT_EQ(At(target, x, top)[0], expected) << c.x << "," << c.y << " at " << x << "," << top;
            }
    }
}

TEST(NImageBlendImageWithMask, RefusesMismatchedImages)
{
    NImage target, source, mask, smallMask, grey, mask16, big;
    ASSERT_TRUE(target.Create(4, 4, 24, 0));
    ASSERT_TRUE(source.Create(2, 2, 24, RGB(255, 255, 255)));
    ASSERT_TRUE(mask.Create(2, 2, 24, RGB(255, 255, 255)));
    ASSERT_TRUE(smallMask.Create(1, 2, 24, RGB(255, 255, 255)));
    std::vector<BYTE> palette(768, 255);
    ASSERT_TRUE(grey.Create(2, 2, 8, 0, palette.data()));
    std::memset(grey.pixels, 255, grey.stride * grey.height);
    ASSERT_TRUE(mask16.Create(2, 2, 16, RGB(255, 255, 255)));
    ASSERT_TRUE(big.Create(5, 1, 24, 0));
    EXPECT_FALSE(target.BlendImageWithMask(source, smallMask, 0, 0));
    EXPECT_FALSE(target.BlendImageWithMask(grey, mask, 0, 0));
    EXPECT_FALSE(grey.BlendImageWithMask(source, mask, 0, 0));
    EXPECT_FALSE(target.BlendImageWithMask(big, big, 0, 0)); // wider than the target
    EXPECT_EQ(target.pixels[0], 0);
    // An 8-bit grey mask and a 16-bit one (its low byte) both work.
    EXPECT_TRUE(target.BlendImageWithMask(source, grey, 0, 0));
    EXPECT_TRUE(target.BlendImageWithMask(source, mask16, 2, 2));
    EXPECT_EQ(At(target, 0, 0)[0], 255);
    EXPECT_EQ(At(target, 3, 3)[0], 255);
}

TEST(NImageDrawImageAlpha, PremultipliesAndBlendsAtTheOpacity)
{
    NImage source;
    ASSERT_TRUE(source.Create(1, 2, 32, 0));
    Put(source, 0, 0, 200, 100, 50, 128); // straight alpha
    Put(source, 0, 1, 1, 2, 3, 0);
    for (int opacity : {255, 128, 400, -5})
    {
        NImage target;
        ASSERT_TRUE(target.Create(3, 3, 24, RGB(255, 255, 255)));
        target.DrawImageAlpha(source, 1, 1, opacity);
        // Premultiplied (100, 50, 25, 128), scaled by the opacity, over white.
        int k = std::clamp(opacity, 0, 255);
        auto r = [](int v) { return (v + 127) / 255; };
        int a = r(128 * k);
        std::vector<int> expected = {r(100 * k) + r(255 * (255 - a)), r(50 * k) + r(255 * (255 - a)),
                                     r(25 * k) + r(255 * (255 - a))};
        EXPECT_EQ(Bytes(target, 1, 1), expected) << opacity;
        EXPECT_EQ(Bytes(target, 1, 2), (std::vector<int>{255, 255, 255})); // alpha 0
        EXPECT_EQ(Bytes(target, 0, 1), (std::vector<int>{255, 255, 255}));
    }
    EXPECT_EQ(At(source, 0, 0)[0], 200); // the source itself stays straight
    NImage rgb, target;
    ASSERT_TRUE(rgb.Create(1, 1, 24, 0));
    ASSERT_TRUE(target.Create(1, 1, 24, RGB(255, 255, 255)));
    target.DrawImageAlpha(rgb, 0, 0, 255);
    EXPECT_EQ(target.pixels[0], 255);
}

TEST(NImageDrawImageRectAlpha, StretchesOtherDepthsAndBlendsThirtyTwoBits)
{
    NImage rgb;
    ASSERT_TRUE(rgb.Create(2, 1, 24, RGB(10, 20, 30)));
    NImage target;
    ASSERT_TRUE(target.Create(4, 2, 24, RGB(255, 255, 255)));
    EXPECT_TRUE(DrawImageRectAlpha(target.dc, 0, 0, 4, 2, rgb, 0, 0, 2, 1, 255, AC_SRC_ALPHA));
    EXPECT_EQ(GetPixel(target.dc, 3, 1), RGB(10, 20, 30));

    NImage argb;
    ASSERT_TRUE(argb.Create(2, 2, 32, 0));
    Put(argb, 0, 0, 200, 100, 50, 255);
    Put(argb, 1, 0, 200, 100, 50, 128);
    ASSERT_TRUE(target.Fill(RGB(255, 255, 255)));
    // The rectangle reaches beyond the image: those pixels stay as they were.
    EXPECT_TRUE(DrawImageRectAlpha(target.dc, 0, 0, 3, 1, argb, 0, 0, 3, 1, 255, AC_SRC_ALPHA));
    EXPECT_EQ(GetPixel(target.dc, 0, 0), RGB(50, 100, 200));
    EXPECT_EQ(GetPixel(target.dc, 1, 0), RGB(25 + 127, 50 + 127, 100 + 127));
    EXPECT_EQ(GetPixel(target.dc, 2, 0), RGB(255, 255, 255));
    EXPECT_EQ(At(argb, 1, 0)[0], 200); // the image is not premultiplied in place
    EXPECT_FALSE(DrawImageRectAlpha(target.dc, 0, 0, 3, 1, argb, 0, 0, 0, 1, 255, AC_SRC_ALPHA));
}

TEST(NImageAlphaBlendWrappers, OneAlphaBlendEach)
{
    NImage source;
    ASSERT_TRUE(source.Create(2, 2, 32, 0));
    for (int top = 0; top < 2; ++top)
        for (int x = 0; x < 2; ++x)
            Put(source, x, top, 0, 0, 255, 255);
    NImage target;
    ASSERT_TRUE(target.Create(4, 4, 24, 0));
    EXPECT_TRUE(AlphaBlendImage(target.dc, 1, 1, source, 255, AC_SRC_ALPHA));
    EXPECT_EQ(GetPixel(target.dc, 2, 2), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(target.dc, 3, 3), RGB(0, 0, 0));
    EXPECT_TRUE(AlphaBlendImageStretched(target.dc, 0, 0, 4, 4, source, 128, 0));
    EXPECT_EQ(GetPixel(target.dc, 3, 3), RGB(128, 0, 0));
    EXPECT_TRUE(AlphaBlendDC(target.dc, 0, 0, 1, 1, source.dc, 1, 1, 1, 1, 255, AC_SRC_ALPHA));
    EXPECT_EQ(GetPixel(target.dc, 0, 0), RGB(255, 0, 0));
    EXPECT_FALSE(AlphaBlendDC(target.dc, 0, 0, 1, 1, source.dc, 2, 2, 1, 1, 255, AC_SRC_ALPHA));
    NImage empty;
    EXPECT_FALSE(AlphaBlendImage(target.dc, 0, 0, empty, 255, AC_SRC_ALPHA));
}

TEST(NImagePremultiply, UnpremultiplyDividesExactlyForEveryColourAndAlpha)
{
    NImage image;
    ASSERT_TRUE(image.Create(256, 256, 32, 0));
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            Put(image, c, a, BYTE(c), BYTE(c), BYTE(c), BYTE(a));
    ASSERT_TRUE(image.UnpremultiplyAlpha());
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
        {
            int expected = a == 0 || a == 255 ? c : std::min(255, c * 255 / a);
            ASSERT_EQ(At(image, c, a)[0], expected) << "colour " << c << " alpha " << a;
            ASSERT_EQ(At(image, c, a)[3], a);
        }
}
