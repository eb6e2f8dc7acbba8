/*
 * Checks icons and cursors from creation to destruction: how mask and colour bitmaps combine with
 * the target, how alpha replaces that rule, and how stretching, copying and refused input behave.
 * MakeMask and MakeColor build the bitmaps, MakeIcon or CreateIconIndirect joins them, and
 * DrawIconEx draws into a TestDib whose pixels are then read back. The main drawing test compares
 * them with Model, a separate statement of the AND and XOR rule. The icon keeps its own copies, so
 * the tests remain responsible for deleting their bitmaps, including those GetIconInfo hands out.
 */
#include "platform/gdi/GdiIcon.h"

#include "GdiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Width of the test bitmaps and height of the colour ones. MakeMask passes it as the width
// whatever the strings hold, so a row has to be 4 characters long.
constexpr int kSize = 4;

// A 1-bit mask from rows of '1' and '0', top row first.
HBITMAP MakeMask(const std::vector<const char*>& rows)
{
    int height = static_cast<int>(rows.size());
    std::vector<BYTE> bits(size_t(2) * height, 0); // rows of 2 bytes
    // The leftmost pixel is the highest bit: "0011" sets 0x20 and 0x10, giving 0x30. Four pixels
    // fit in the first byte, and the second one only pads the row to the 16-bit boundary
    // CreateBitmap expects.
    for (int y = 0; y < height; ++y)
        for (int x = 0; rows[y][x]; ++x)
            if (rows[y][x] == '1')
                bits[size_t(y) * 2] |= BYTE(0x80 >> x);
    return CreateBitmap(kSize, height, 1, 1, bits.data());
}

// A colour bitmap of the given depth holding one colour per pixel, as DIB colours (BGRA).
HBITMAP MakeColor(int bpp, const std::vector<GdiBgra>& pixels)
{
    BITMAPINFO info = {};
    // The negative height makes the DIB top-down, so the first row in memory is the top row and
    // pixel i lies in row i / kSize.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSize, -kSize, 1, WORD(bpp), BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    PixelFormat format(bpp, nullptr, 0);
    // DIB rows are padded to 4 bytes. At 24 bits, (4 * 24 + 31) / 32 is 3, so a row takes 12
    // bytes; at 32 bits it takes 16.
    ptrdiff_t stride = ((kSize * bpp + 31) / 32) * 4;
    for (int i = 0; i < kSize * kSize; ++i)
    {
        // At 32 bits the value is stored whole so that its alpha byte survives. Other depths
        // convert the colour to their own pixel format first.
        uint32_t value = bpp == 32 ? pixels[i] : format.FromBgra(pixels[i]);
        WritePixelValue(static_cast<BYTE*>(bits) + (i / kSize) * stride, i % kSize, bpp, value);
    }
    return bitmap;
}

constexpr GdiBgra kBlack = MakeBgra(0, 0, 0);
constexpr GdiBgra kWhite = MakeBgra(255, 255, 255);
constexpr GdiBgra kRed = MakeBgra(0, 0, 255);
constexpr GdiBgra kBlue = MakeBgra(255, 0, 0);

// Rows: opaque red, transparent (mask 1, colour black), inverting (mask 1, colour white), opaque blue.
const std::vector<const char*> kMaskRows = {"0000", "1111", "1111", "0000"};
// Indexed by row * kSize + column, in step with kMaskRows: four equal entries for each mask row.
const std::vector<GdiBgra> kColors = {kRed,   kRed,   kRed,   kRed,   kBlack, kBlack, kBlack, kBlack,
                                      kWhite, kWhite, kWhite, kWhite, kBlue,  kBlue,  kBlue,  kBlue};

// Makes an icon, not a cursor, with its hotspot at 0,0. A null colour bitmap makes it monochrome,
// and mask then has to hold the AND rows followed by the XOR rows.
HICON MakeIcon(HBITMAP mask, HBITMAP color)
{
    ICONINFO info = {TRUE, 0, 0, mask, color};
    return CreateIconIndirect(&info);
}

// The two-bitmap rule on pixel values, written apart from the layer: (target AND mask) XOR colour.
uint32_t Model(uint32_t target, bool maskBit, uint32_t colour, uint32_t valueMask)
{
    // A mask bit of 1 keeps the target and 0 clears it before the colour is XORed in. With 8-bit
    // values, target 0x0F under mask 1 and colour 0xFF becomes 0xF0, its inverse; under mask 0 it
    // becomes 0xFF.
    return ((target & (maskBit ? valueMask : 0)) ^ colour) & valueMask;
}

TEST(GdiIcon, MaskAndColourFollowTheTwoBitmapRuleOnEveryDepth)
{
    HBITMAP mask = MakeMask(kMaskRows);
    HBITMAP color = MakeColor(24, kColors);
    HICON icon = MakeIcon(mask, color);
    ASSERT_NE(icon, nullptr);
    // Deleted before any drawing, so the loop below also shows that the icon does not depend on
    // the caller's bitmaps.
    DeleteObject(mask); // the icon keeps copies
    DeleteObject(color);
    for (int bpp : {1, 4, 8, 16, 24, 32})
    {
        SCOPED_TRACE(bpp);
        std::vector<RGBQUAD> table;
        if (bpp <= 8)
        {
            // Puts pure red and blue into the grey table so that the icon's colours have exact
            // entries. A 1-bit table has just the indexes 0 and 1, so blue is left out there.
            table = TestDib::GreyTable(bpp);
            table[1] = Quad(255, 0, 0);
            if (bpp > 1)
                table[2] = Quad(0, 0, 255);
        }
        TestDib dib(8, 8, bpp, table);
        PixelFormat format(bpp, dib.bitCount <= 8 ? table.data() : nullptr, bpp <= 8 ? 1 << bpp : 0);
        uint32_t valueMask = format.ValueMask();
        // Gives neighbouring pixels different values, so a kept or inverted pixel can be told from
        // one that was merely painted with a constant.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                dib.SetValue(x, y, uint32_t(x * 7 + y * 3) & valueMask);
        std::vector<uint32_t> before;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                before.push_back(dib.Value(x, y));
        // Zero width and height draw the icon at its own size, so it covers x 2 to 5 and y 3 to 6.
        ASSERT_TRUE(DrawIconEx(dib.dc, 2, 3, icon, 0, 0, 0, nullptr, DI_NORMAL));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                uint32_t was = before[size_t(y) * 8 + x];
                // Pixels outside the icon keep this value, so the comparison also catches drawing
                // beyond its edges. Inside, target pixel (2, 4) maps to icon pixel (0, 1), which
                // is transparent and stays as it was.
                uint32_t expected = was;
                int ix = x - 2, iy = y - 3;
                if (ix >= 0 && ix < kSize && iy >= 0 && iy < kSize)
                    expected = Model(was, kMaskRows[iy][ix] == '1',
                                     format.FromBgra(kColors[size_t(iy) * kSize + ix]), valueMask);
                EXPECT_EQ(dib.Value(x, y) & valueMask, expected) << x << "," << y;
            }
    }
    EXPECT_TRUE(DestroyIcon(icon));
}

TEST(GdiIcon, MaskOnlyImageOnlyAndMonochromeIcons)
{
    HBITMAP mask = MakeMask(kMaskRows);
    HBITMAP color = MakeColor(32, kColors);
    HICON icon = MakeIcon(mask, color);
    TestDib dib(4, 4, 32);
    dib.FillValue(MakeBgra(10, 20, 30));
    // DI_MASK alone copies the mask as black for 0 and white for 1, and DI_IMAGE alone copies the
    // colours. Neither combines with the target, so the transparent row 1 shows up white here and
    // black below.
    ASSERT_TRUE(DrawIconEx(dib.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_MASK));
    EXPECT_EQ(GetPixel(dib.dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dib.dc, 0, 1), RGB(255, 255, 255));
    ASSERT_TRUE(DrawIconEx(dib.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_IMAGE));
    EXPECT_EQ(GetPixel(dib.dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dib.dc, 0, 1), RGB(0, 0, 0));
    EXPECT_FALSE(DrawIconEx(dib.dc, 0, 0, icon, 0, 0, 0, nullptr, 0));
    DestroyIcon(icon);

    // No colour bitmap: the lower half of the mask is the XOR bitmap.
    HBITMAP mono = MakeMask({"0011", "0011", "0011", "0011", "0101", "0101", "0101", "0101"});
    // Eight rows make an icon 4 high: the first four are the AND part and the last four the XOR
    // part.
    HICON monoIcon = MakeIcon(mono, nullptr);
    ASSERT_NE(monoIcon, nullptr);
    dib.FillValue(MakeBgra(10, 20, 30));
    ASSERT_TRUE(DrawIconEx(dib.dc, 0, 0, monoIcon, 0, 0, 0, nullptr, DI_NORMAL));
    // The four columns run through the combinations of the two bits. The fill is blue 10, green
    // 20, red 30, so keeping it reads RGB(30, 20, 10) and inverting it gives 255 - 30, 255 - 20
    // and 255 - 10.
    EXPECT_EQ(GetPixel(dib.dc, 0, 0), RGB(0, 0, 0));       // AND 0, XOR 0
    EXPECT_EQ(GetPixel(dib.dc, 1, 0), RGB(255, 255, 255)); // AND 0, XOR 1
    EXPECT_EQ(GetPixel(dib.dc, 2, 0), RGB(30, 20, 10));    // AND 1, XOR 0: kept
    EXPECT_EQ(GetPixel(dib.dc, 3, 0), RGB(225, 235, 245)); // AND 1, XOR 1: inverted
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(monoIcon, &info));
    EXPECT_EQ(info.hbmColor, nullptr);
    BITMAP bm = {};
    GetObjectW(info.hbmMask, sizeof(bm), &bm);
    // The mask comes back with both halves, 8 rows for an icon 4 high, and belongs to the caller.
    EXPECT_EQ(bm.bmHeight, 8);
    DeleteObject(info.hbmMask);
    DestroyIcon(monoIcon);
    DeleteObject(mono);
    DeleteObject(mask);
    DeleteObject(color);
}

TEST(GdiIcon, AlphaColourBlendsOverTheTarget)
{
    std::vector<GdiBgra> pixels(kSize * kSize, MakeBgra(0, 0, 255, 255)); // opaque red
    pixels[1] = MakeBgra(0, 0, 255, 0);                                   // transparent
    pixels[2] = MakeBgra(0, 0, 255, 128);                                 // half red
    // All ones would mean XOR under the mask rule, turning red over white into cyan. Plain red in
    // the result proves that the alpha channel decides and the mask is passed over.
    HBITMAP mask = MakeMask({"1111", "1111", "1111", "1111"});
    HBITMAP color = MakeColor(32, pixels);
    HICON icon = MakeIcon(mask, color);
    for (int bpp : {24, 32})
    {
        TestDib dib(4, 4, bpp);
        dib.FillValue(bpp == 32 ? MakeBgra(255, 255, 255) : 0xFFFFFF);
        ASSERT_TRUE(DrawIconEx(dib.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
        EXPECT_EQ(GetPixel(dib.dc, 0, 0), RGB(255, 0, 0)) << bpp;
        EXPECT_EQ(GetPixel(dib.dc, 1, 0), RGB(255, 255, 255)) << bpp;
        // Alpha 128 over white leaves 255 * 127 / 255 = 127 of green and blue, while red is 255 in
        // both source and target. The tolerance of 1 allows for rounding.
        COLORREF half = GetPixel(dib.dc, 2, 0);
        EXPECT_EQ(GetRValue(half), 255);
        EXPECT_NEAR(GetGValue(half), 127, 1);
        EXPECT_NEAR(GetBValue(half), 127, 1);
    }
    // Low depths check just the fully opaque and fully transparent pixels, because half red has no
    // exact entry in a table of white and red.
    for (int bpp : {1, 4, 8, 16})
    {
        TestDib dib(4, 4, bpp,
                    bpp <= 8 ? std::vector<RGBQUAD>{Quad(255, 255, 255), Quad(255, 0, 0)}
                             : std::vector<RGBQUAD>{});
        // SetPixel takes a colour and finds the pixel value itself. White is index 0 in these
        // tables but a bit pattern at 16 bits, so one raw fill value would not suit all depths.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                SetPixel(dib.dc, x, y, RGB(255, 255, 255));
        ASSERT_TRUE(DrawIconEx(dib.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
        EXPECT_EQ(GetPixel(dib.dc, 0, 0), RGB(255, 0, 0)) << bpp;
        EXPECT_EQ(GetPixel(dib.dc, 1, 0), RGB(255, 255, 255)) << bpp;
    }
    DestroyIcon(icon);
    DeleteObject(mask);
    DeleteObject(color);
}

TEST(GdiIcon, StretchingFlickerBrushCopiesAndInfo)
{
    HBITMAP mask = MakeMask(kMaskRows);
    HBITMAP color = MakeColor(24, kColors);
    // FALSE makes this a cursor, and 1 and 2 are its hotspot, which GetIconInfo has to return
    // unchanged.
    ICONINFO cursorInfo = {FALSE, 1, 2, mask, color};
    HICON cursor = CreateIconIndirect(&cursorInfo);
    ASSERT_NE(cursor, nullptr);
    TestDib dib(8, 8, 24);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    // The brush fills the area before the icon is combined with it. At double size, target rows 2
    // and 3 show icon row 1, which keeps the green, and rows 4 and 5 show row 2, which inverts it
    // to RGB(255, 0, 255).
    ASSERT_TRUE(DrawIconEx(dib.dc, 0, 0, cursor, 8, 8, 0, green, DI_NORMAL));
    EXPECT_EQ(GetPixel(dib.dc, 7, 1), RGB(255, 0, 0));   // row 0 of the icon, doubled
    EXPECT_EQ(GetPixel(dib.dc, 7, 3), RGB(0, 255, 0));   // transparent over the brush
    EXPECT_EQ(GetPixel(dib.dc, 0, 5), RGB(255, 0, 255)); // inverted brush
    EXPECT_EQ(GetPixel(dib.dc, 0, 7), RGB(0, 0, 255));

    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 1u);
    EXPECT_EQ(info.yHotspot, 2u);
    EXPECT_NE(info.hbmMask, mask) << "copies for the caller";
    EXPECT_NE(info.hbmColor, nullptr);
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);

    HICON copy = CopyIcon(cursor);
    ASSERT_NE(copy, nullptr);
    // Destroyed before the copy is drawn, so the copy has to own its bitmaps.
    EXPECT_TRUE(DestroyIcon(cursor));
    TestDib again(8, 8, 24);
    // Paints the green background beforehand and passes no brush below. The result has to match
    // the drawing made with the brush at every pixel.
    FillRect(again.dc, std::data({RECT{0, 0, 8, 8}}), green);
    ASSERT_TRUE(DrawIconEx(again.dc, 0, 0, copy, 8, 8, 0, nullptr, DI_NORMAL));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(GetPixel(again.dc, x, y), GetPixel(dib.dc, x, y));
    EXPECT_FALSE(DeleteObject(copy)) << "icons are destroyed with DestroyIcon";
    EXPECT_TRUE(DestroyIcon(copy));
    DeleteObject(green);
    DeleteObject(mask);
    DeleteObject(color);
}

TEST(GdiIcon, BadHandlesAndBitmapsAreRefused)
{
    HBITMAP mask = MakeMask(kMaskRows);
    HICON icon = MakeIcon(mask, nullptr); // a 4-row mask makes a 2-row monochrome icon
    ASSERT_NE(icon, nullptr);
    DestroyIcon(icon);
    TestDib dib(4, 4, 32);
    // No new icon is made between the destroy and these calls, so the old handle cannot have come
    // back to life.
    EXPECT_FALSE(DrawIconEx(dib.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL)) << "stale";
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_EQ(CopyIcon(icon), nullptr);
    ICONINFO info = {};
    EXPECT_FALSE(GetIconInfo(icon, &info));
    EXPECT_FALSE(DrawIconEx(dib.dc, 0, 0, nullptr, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(CreateIconIndirect(nullptr), nullptr);
    ICONINFO noMask = {TRUE, 0, 0, nullptr, nullptr};
    EXPECT_EQ(CreateIconIndirect(&noMask), nullptr);
    // One row cannot be split into an AND half and an XOR half.
    HBITMAP oneRow = CreateBitmap(4, 1, 1, 1, nullptr);
    ICONINFO tooSmall = {TRUE, 0, 0, oneRow, nullptr};
    EXPECT_EQ(CreateIconIndirect(&tooSmall), nullptr);
    HBITMAP wide = MakeColor(24, kColors);
    HBITMAP narrowMask = CreateBitmap(2, 4, 1, 1, nullptr);
    ICONINFO mismatched = {TRUE, 0, 0, narrowMask, wide};
    EXPECT_EQ(CreateIconIndirect(&mismatched), nullptr);
    // A live icon, so that the null DC and the negative width are the sole reasons for the two
    // refusals.
    HICON good = MakeIcon(mask, nullptr);
    EXPECT_FALSE(DrawIconEx(nullptr, 0, 0, good, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_FALSE(DrawIconEx(dib.dc, 0, 0, good, -1, 0, 0, nullptr, DI_NORMAL));
    DestroyIcon(good);
    for (HBITMAP b : {mask, oneRow, wide, narrowMask})
        DeleteObject(b);
}
} // namespace
