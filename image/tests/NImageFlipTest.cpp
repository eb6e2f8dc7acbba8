// Flips, quarter turns, the EXIF orientations, the negative, channel swaps and the grey conversion at every
// depth, checked on small pictures against mappings written out here.
#include "image/NImage.h"

#include "image/tests/PixelGrid.h"
#include "platform/gdi/GdiDib.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
const int kDepths[] = {1, 4, 8, 16, 24, 32};

struct Size
{
    int width, height;
};
// Odd widths and heights, rows that end inside a byte at 1 and 4 bits, and a single row and column.
const Size kSizes[] = {{5, 3}, {11, 4}, {17, 2}, {1, 7}, {9, 1}};

// Where a screen pixel of the result comes from: (x, y) of the result -> (x, y) of the source.
using Mapping = std::function<void(int x, int y, int w, int h, int& sx, int& sy)>;

PixelGrid Apply(const PixelGrid& source, bool swapsSides, const Mapping& from)
{
    const int w = swapsSides ? source.height : source.width;
    const int h = swapsSides ? source.width : source.height;
    PixelGrid result = EmptyGrid(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            int sx, sy;
            from(x, y, source.width, source.height, sx, sy);
            result.At(x, y) = source.At(sx, sy);
        }
    return result;
}

struct Operation
{
    const char* name;
    bool (NImage::*run)();
    bool swapsSides;
    Mapping from;
};

const Operation kOperations[] = {
    {"FlipVertical", &NImage::FlipVertical, false,
     [](int x, int y, int, int h, int& sx, int& sy) { sx = x, sy = h - 1 - y; }},
    {"MirrorHorizontal", &NImage::MirrorHorizontal, false,
     [](int x, int y, int w, int, int& sx, int& sy) { sx = w - 1 - x, sy = y; }},
    {"Rotate180", &NImage::Rotate180, false,
     [](int x, int y, int w, int h, int& sx, int& sy) { sx = w - 1 - x, sy = h - 1 - y; }},
    {"RotateLeft90", &NImage::RotateLeft90, true,
     [](int x, int y, int w, int, int& sx, int& sy) { sx = w - 1 - y, sy = x; }},
    {"RotateRight90", &NImage::RotateRight90, true,
     [](int x, int y, int, int h, int& sx, int& sy) { sx = y, sy = h - 1 - x; }},
};

std::vector<RGBTRIPLE> PaletteOf(const NImage& image)
{
    return std::vector<RGBTRIPLE>(image.palette, image.palette + 256);
}

bool SamePalette(const std::vector<RGBTRIPLE>& a, const NImage& image, int count)
{
    for (int i = 0; i < count; ++i)
        if (a[i].rgbtRed != image.palette[i].rgbtRed || a[i].rgbtGreen != image.palette[i].rgbtGreen ||
            a[i].rgbtBlue != image.palette[i].rgbtBlue)
            return false;
    return true;
}

// The DIB colour table agrees with the palette field.
bool ColorTableMatchesPalette(const NImage& image)
{
    RGBQUAD table[256] = {};
    const UINT count = 1u << image.bitCount;
    if (GetDIBColorTable(image.dc, 0, count, table) != count)
        return false;
    for (UINT i = 0; i < count; ++i)
        if (table[i].rgbRed != image.palette[i].rgbtRed || table[i].rgbGreen != image.palette[i].rgbtGreen ||
            table[i].rgbBlue != image.palette[i].rgbtBlue)
            return false;
    return true;
}

std::string Label(const char* name, int bits, const Size& size)
{
    return std::string(name) + " at " + std::to_string(bits) + " bits, " + std::to_string(size.width) + "x" +
           std::to_string(size.height);
}
} // namespace

TEST(NImageFlip, EveryOperationMovesWholePixelsAtEveryDepth)
{
    for (const Operation& op : kOperations)
        for (int bits : kDepths)
            for (const Size& size : kSizes)
            {
                const std::string label = Label(op.name, bits, size);
                const PixelGrid source = SampleGrid(bits, size.width, size.height);
                NImage image;
                ASSERT_TRUE(MakeImage(image, bits, source)) << label;
                image.dpiX = 300;
                image.dpiY = 100;
                image.hasTransparency = 1;
                image.transparentIndex = 1;
                const std::vector<RGBTRIPLE> palette = PaletteOf(image);
                ASSERT_TRUE((image.*op.run)()) << label;
                EXPECT_EQ(ReadGrid(image), Apply(source, op.swapsSides, op.from)) << label;
                EXPECT_EQ(image.bitCount, bits) << label;
                EXPECT_TRUE(PaddingIsZero(image)) << label;
                EXPECT_EQ(image.dpiX, 300u) << label;
                EXPECT_EQ(image.dpiY, 100u) << label;
                if (bits <= 8)
                {
                    EXPECT_TRUE(SamePalette(palette, image, 1 << bits)) << label;
                    EXPECT_TRUE(ColorTableMatchesPalette(image)) << label;
                }
                // A quarter turn rebuilds the image and leaves no transparency behind; the flips keep it.
                EXPECT_EQ(image.hasTransparency, op.swapsSides ? 0 : 1) << label;
            }
}

TEST(NImageFlip, TurnsAndFlipsUndoThemselves)
{
    for (int bits : kDepths)
    {
        const PixelGrid source = SampleGrid(bits, 7, 3);
        NImage image;
        ASSERT_TRUE(MakeImage(image, bits, source));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(image.RotateLeft90());
        EXPECT_EQ(ReadGrid(image), source) << bits;
        ASSERT_TRUE(image.RotateRight90() && image.RotateLeft90());
        EXPECT_EQ(ReadGrid(image), source) << bits;
        ASSERT_TRUE(image.FlipVertical() && image.FlipVertical());
        EXPECT_EQ(ReadGrid(image), source) << bits;
        ASSERT_TRUE(image.Rotate180() && image.Rotate180());
        EXPECT_EQ(ReadGrid(image), source) << bits;
    }
}

TEST(NImageFlip, SmallCasesOfTheDefinitions)
{
    // A one-row flip changes nothing.
    NImage row;
    const PixelGrid line = SampleGrid(24, 5, 1);
    ASSERT_TRUE(MakeImage(row, 24, line));
    ASSERT_TRUE(row.FlipVertical());
    EXPECT_EQ(ReadGrid(row), line);

    // 1 0 0 mirrored at 1 bit is 0 0 1.
    NImage bits;
    ASSERT_TRUE(MakeImage(bits, 1, PixelGrid{3, 1, {1, 0, 0}}));
    ASSERT_TRUE(bits.MirrorHorizontal());
    EXPECT_EQ(ReadGrid(bits), (PixelGrid{3, 1, {0, 0, 1}}));

    // 3 x 2: the left turn brings the old top-right pixel to the top left, the right turn the bottom-left
    // one.
    const PixelGrid six{3, 2, {0x000001, 0x000002, 0x000003, 0x000004, 0x000005, 0x000006}};
    NImage left, right;
    ASSERT_TRUE(MakeImage(left, 24, six) && MakeImage(right, 24, six));
    ASSERT_TRUE(left.RotateLeft90() && right.RotateRight90());
    EXPECT_EQ(left.width, 2);
    EXPECT_EQ(left.height, 3);
    EXPECT_EQ(ReadValue(left, 0, 0), 3u);
    EXPECT_EQ(ReadValue(right, 0, 0), 4u);
}

TEST(NImageFlip, OneBitTurnsKeepTheirTwoColoursAndBlackTheRest)
{
    const std::vector<BYTE> palette = SamplePalette();
    NImage image;
    ASSERT_TRUE(MakeImage(image, 1, SampleGrid(1, 10, 3), palette.data()));
    ASSERT_TRUE(image.RotateRight90());
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(image.palette[i].rgbtRed, palette[3 * i]);
        EXPECT_EQ(image.palette[i].rgbtGreen, palette[3 * i + 1]);
        EXPECT_EQ(image.palette[i].rgbtBlue, palette[3 * i + 2]);
    }
    for (int i = 2; i < 256; ++i)
        ASSERT_EQ(image.palette[i].rgbtRed | image.palette[i].rgbtGreen | image.palette[i].rgbtBlue, 0) << i;
}

// The EXIF definition of the orientation tag: the visual side on which the stored picture's first row and
// first column lie. The tag tells how the picture must be turned to be upright.
TEST(NImageFlip, ExifOrientationPutsThePictureUpright)
{
    enum Side
    {
        Top,
        Bottom,
        Left,
        Right
    };
    const struct
    {
        int orientation;
        Side firstRow, firstColumn;
    } tags[] = {{1, Top, Left}, {2, Top, Right}, {3, Bottom, Right}, {4, Bottom, Left},
                {5, Left, Top}, {6, Right, Top}, {7, Right, Bottom}, {8, Left, Bottom}};

    for (int bits : kDepths)
        for (const Size& size : {Size{5, 3}, Size{4, 9}})
        {
            const PixelGrid stored = SampleGrid(bits, size.width, size.height);
            std::vector<PixelGrid> results;
            for (const auto& tag : tags)
            {
                // Stored pixel (c, r) appears at (x, y) of the upright picture.
                const int w = stored.width, h = stored.height;
                const bool rowsStayRows = tag.firstRow == Top || tag.firstRow == Bottom;
                PixelGrid upright = rowsStayRows ? EmptyGrid(w, h) : EmptyGrid(h, w);
                for (int r = 0; r < h; ++r)
                    for (int c = 0; c < w; ++c)
                    {
                        int x, y;
                        if (rowsStayRows)
                        {
                            y = tag.firstRow == Top ? r : h - 1 - r;
                            x = tag.firstColumn == Left ? c : w - 1 - c;
                        }
                        else
                        {
                            x = tag.firstRow == Left ? r : h - 1 - r;
                            y = tag.firstColumn == Top ? c : w - 1 - c;
                        }
                        upright.At(x, y) = stored.At(c, r);
                    }
                NImage image;
                ASSERT_TRUE(MakeImage(image, bits, stored));
                image.ApplyExifOrientation(tag.orientation);
                EXPECT_EQ(ReadGrid(image), upright) << "orientation " << tag.orientation << " at " << bits
                                                    << " bits, " << size.width << "x" << size.height;
                results.push_back(upright);
            }
            // The sample shows every difference: the eight upright pictures differ from each other.
            for (size_t i = 0; i < results.size(); ++i)
                for (size_t j = i + 1; j < results.size(); ++j)
                    EXPECT_NE(results[i], results[j]) << bits << ": " << i + 1 << " and " << j + 1;
        }
}

TEST(NImageFlip, ExifOrientationsOutsideOneToEightChangeNothing)
{
    for (int orientation : {0, 1, 9, -1, 255})
    {
        NImage image;
        const PixelGrid stored = SampleGrid(24, 4, 3);
        ASSERT_TRUE(MakeImage(image, 24, stored));
        const HBITMAP bitmap = image.bitmap;
        image.ApplyExifOrientation(orientation);
        EXPECT_EQ(image.bitmap, bitmap);
        EXPECT_EQ(ReadGrid(image), stored) << orientation;
    }
}

TEST(NImageFlip, InvertTurnsPaletteEntriesOrEveryByte)
{
    NImage rgba;
    ASSERT_TRUE(MakeImage(rgba, 32, PixelGrid{1, 1, {0xFF1E140A}}));
    ASSERT_TRUE(rgba.Invert());
    const BYTE* p = rgba.Row(0);
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{245, 235, 225, 0}));

    for (int bits : {16, 24})
    {
        NImage image;
        ASSERT_TRUE(MakeImage(image, bits, SampleGrid(bits, 3, 2)));
        std::vector<BYTE> before(image.pixels, image.pixels + image.stride * image.height);
        ASSERT_TRUE(image.Invert());
        for (size_t i = 0; i < before.size(); ++i)
            ASSERT_EQ(image.pixels[i], 255 - before[i]) << bits << " byte " << i;
    }

    for (int bits : {1, 4, 8})
    {
        NImage image;
        const PixelGrid grid = SampleGrid(bits, 5, 2);
        ASSERT_TRUE(MakeImage(image, bits, grid));
        const std::vector<RGBTRIPLE> palette = PaletteOf(image);
        ASSERT_TRUE(image.Invert());
        EXPECT_EQ(ReadGrid(image), grid);
        const int count = 1 << bits;
        for (int i = 0; i < 256; ++i)
        {
            const bool inverted = i < count;
            ASSERT_EQ(image.palette[i].rgbtRed, inverted ? 255 - palette[i].rgbtRed : palette[i].rgbtRed);
            ASSERT_EQ(image.palette[i].rgbtBlue, inverted ? 255 - palette[i].rgbtBlue : palette[i].rgbtBlue);
        }
        EXPECT_TRUE(ColorTableMatchesPalette(image)) << bits;
    }
}

TEST(NImageFlip, ChannelSwapsExchangeExactlyTheNamedChannels)
{
    const struct
    {
        const char* name;
        bool (NImage::*run)();
        int first, second; // 0 blue, 1 green, 2 red
    } swaps[] = {{"SwapRedBlue", &NImage::SwapRedBlue, 2, 0},
                 {"SwapRedGreen", &NImage::SwapRedGreen, 2, 1},
                 {"SwapGreenBlue", &NImage::SwapGreenBlue, 1, 0}};
    auto swapped = [](uint32_t rgb, int first, int second, int channelBits)
    {
        const uint32_t mask = (1u << channelBits) - 1;
        uint32_t c[3] = {rgb & mask, (rgb >> channelBits) & mask, (rgb >> 2 * channelBits) & mask};
        std::swap(c[first], c[second]);
        return c[0] | c[1] << channelBits | c[2] << 2 * channelBits;
    };
    for (const auto& swap : swaps)
    {
        for (int bits : {16, 24, 32})
        {
            const PixelGrid source = SampleGrid(bits, 5, 3);
            NImage image;
            ASSERT_TRUE(MakeImage(image, bits, source));
            ASSERT_TRUE((image.*swap.run)()) << swap.name << " " << bits;
            PixelGrid expected = source;
            for (uint32_t& v : expected.values)
                v = bits == 16   ? swapped(v & 0x7FFF, swap.first, swap.second, 5)
                    : bits == 24 ? swapped(v, swap.first, swap.second, 8)
                                 : (v & 0xFF000000u) | swapped(v & 0xFFFFFF, swap.first, swap.second, 8);
            EXPECT_EQ(ReadGrid(image), expected) << swap.name << " " << bits;
        }
        for (int bits : {4, 8})
        {
            const PixelGrid source = SampleGrid(bits, 5, 3);
            NImage image;
            ASSERT_TRUE(MakeImage(image, bits, source));
            const std::vector<RGBTRIPLE> palette = PaletteOf(image);
            ASSERT_TRUE((image.*swap.run)());
            EXPECT_EQ(ReadGrid(image), source);
            for (int i = 0; i < (1 << bits); ++i)
            {
                const uint32_t before = uint32_t(palette[i].rgbtBlue) | palette[i].rgbtGreen << 8 |
                                        uint32_t(palette[i].rgbtRed) << 16;
                const uint32_t after = uint32_t(image.palette[i].rgbtBlue) | image.palette[i].rgbtGreen << 8 |
                                       uint32_t(image.palette[i].rgbtRed) << 16;
                ASSERT_EQ(after, swapped(before, swap.first, swap.second, 8)) << swap.name << " entry " << i;
            }
            EXPECT_TRUE(ColorTableMatchesPalette(image));
        }
        NImage oneBit;
        ASSERT_TRUE(MakeImage(oneBit, 1, SampleGrid(1, 4, 2)));
        const std::vector<RGBTRIPLE> palette = PaletteOf(oneBit);
        EXPECT_FALSE((oneBit.*swap.run)()) << swap.name;
        EXPECT_TRUE(SamePalette(palette, oneBit, 2));
    }
}

TEST(NImageFlip, GreyConversionWeighsTheChannelsAtEveryDepth)
{
    auto grey = [](uint32_t rgb)
    { return ((29 * (rgb & 255) + 150 * ((rgb >> 8) & 255) + 77 * (rgb >> 16) + 128) >> 8); };
    for (int bits : kDepths)
    {
        const PixelGrid source = SampleGrid(bits, 6, 3);
        NImage image;
        ASSERT_TRUE(MakeImage(image, bits, source));
        image.dpiX = 300;
        image.dpiY = 150;
        image.hasTransparency = 1;
        PixelGrid expected = source;
        for (uint32_t& v : expected.values)
            v = grey(ColorOf(image, v));
        ASSERT_TRUE(image.ConvertToGray8()) << bits;
        EXPECT_EQ(image.bitCount, 8);
        EXPECT_EQ(ReadGrid(image), expected) << bits;
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(image.palette[i].rgbtRed + image.palette[i].rgbtGreen + image.palette[i].rgbtBlue,
                      3 * i);
        EXPECT_EQ(image.dpiX, 300u);
        EXPECT_EQ(image.dpiY, 150u);
        EXPECT_EQ(image.hasTransparency, 0);
    }

    // Pure red is 77 from a true-colour pixel and from a palette entry alike.
    NImage red24, red8;
    ASSERT_TRUE(MakeImage(red24, 24, PixelGrid{1, 1, {0xFF0000}}));
    std::vector<BYTE> palette(768, 0);
    palette[0] = 255;
    ASSERT_TRUE(MakeImage(red8, 8, PixelGrid{1, 1, {0}}, palette.data()));
    ASSERT_TRUE(red24.ConvertToGray8() && red8.ConvertToGray8());
    EXPECT_EQ(ReadValue(red24, 0, 0), 77u);
    EXPECT_EQ(ReadValue(red8, 0, 0), 77u);

    // A grey 8-bit picture converts to itself.
    std::vector<BYTE> ramp(768);
    for (int i = 0; i < 768; ++i)
        ramp[i] = BYTE(i / 3);
    NImage greyImage;
    const PixelGrid greys = SampleGrid(8, 7, 2);
    ASSERT_TRUE(MakeImage(greyImage, 8, greys, ramp.data()));
    ASSERT_TRUE(greyImage.ConvertToGray8());
    EXPECT_EQ(ReadGrid(greyImage), greys);
}

TEST(NImageFlip, EmptyImagesAreRefused)
{
    NImage empty;
    for (const Operation& op : kOperations)
        EXPECT_FALSE((empty.*op.run)()) << op.name;
    EXPECT_FALSE(empty.Invert());
    EXPECT_FALSE(empty.SwapRedBlue());
    EXPECT_FALSE(empty.SwapRedGreen());
    EXPECT_FALSE(empty.SwapGreenBlue());
    EXPECT_FALSE(empty.ConvertToGray8());
    empty.ApplyExifOrientation(6);
    EXPECT_FALSE(empty.valid);
}
