// The raster image: creation and depth rounding, layout and header, copies, destruction,
// palettes, fills, selection and the blits.
#include "image/NImage.h"
#include "image/tests/ImageTestSupport.h"

#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using imagetest::GreyPalette;

// Pixel bytes of a 24-bit image at (x, row from the top).
const BYTE* PixelAt(const NImage& image, int x, int top)
{
    // Row counts from the bottom: in an image two rows high, top 0 is Row(1). Below 8 bits per
    // pixel bitCount / 8 is 0 and x would be lost, so this needs whole-byte pixels.
    return image.Row(image.height - 1 - top) + x * (image.bitCount / 8);
}

// GetObjectW fills the whole structure only for a bitmap made as a DIB section. It starts zeroed,
// so fields that were not filled read as 0 and fail the checks that use them.
DIBSECTION SectionOf(const NImage& image)
{
    DIBSECTION ds = {};
    GetObjectW(image.bitmap, sizeof(ds), &ds);
    return ds;
}
} // namespace

// Depths go up to the next of 1, 4, 8, 16, 24 and 32, with anything lower taken as 1 and anything
// higher as 32. Create without a palette turns every depth of 8 or less into 24: a request for 5
// gives 8 with a palette and 24 without.
TEST(NImageCreate, RoundsTheRequestedDepth)
{
    struct Case
    {
        int requested;
        int withPalette;
        int withoutPalette;
        int fromBits;
    };
    const Case cases[] = {{-3, 1, 24, 1}, {0, 1, 24, 1},    {1, 1, 24, 1},    {2, 4, 24, 4},   {4, 4, 24, 4},
                          {5, 8, 24, 8},  {8, 8, 24, 8},    {9, 16, 16, 16},  {16, 16, 16, 16}, {17, 24, 24, 24},
                          {20, 24, 24, 24}, {24, 24, 24, 24}, {25, 32, 32, 32}, {30, 32, 32, 32}, {40, 32, 32, 32}};
    auto palette = GreyPalette();
    // 64 zero bytes are enough for the largest case, two rows of three 32-bit pixels, which takes
    // 24.
    std::vector<BYTE> rows(16 * 4, 0);
    for (const Case& c : cases)
    {
        NImage a, b, d;
        ASSERT_TRUE(a.Create(3, 2, c.requested, 0, palette.data()));
        ASSERT_TRUE(b.Create(3, 2, c.requested, 0));
        ASSERT_TRUE(d.CreateFromBits(3, 2, c.requested, rows.data(), palette.data()));
        EXPECT_EQ(a.bitCount, c.withPalette) << c.requested;
        EXPECT_EQ(b.bitCount, c.withoutPalette) << c.requested;
        EXPECT_EQ(d.bitCount, c.fromBits) << c.requested;
        EXPECT_EQ(SectionOf(a).dsBm.bmBitsPixel, c.withPalette);
    }
    // The constructor takes the same arguments as Create and rounds alike, 5 to 8; since it
    // returns nothing, valid tells whether it worked.
    NImage temporary(2, 2, 5, 0, palette.data());
    EXPECT_TRUE(temporary.valid);
    EXPECT_EQ(temporary.bitCount, 8);
}

TEST(NImageCreate, StrideIsTheRowRoundedUpToFourBytes)
{
    struct Case
    {
        int width;
        int bits;
        uint32_t stride;
    };
    // The stride is (width * bits + 31) / 32 * 4 in whole numbers. Five pixels at 24 bits are 120
    // bits, 151 / 32 = 4 and 4 * 4 = 16; 0x7FF single bits give 2078 / 32 = 64 and 256 bytes.
    const Case cases[] = {{1, 1, 4}, {33, 1, 8}, {3, 24, 12}, {5, 24, 16}, {7, 4, 4}, {9, 4, 8},
                          {5, 8, 8}, {3, 16, 8}, {2, 32, 8}, {0x7FF, 1, 256}};
    // The palette is needed for the small depths: without it they would become 24 bits and have
    // other strides.
    auto palette = GreyPalette();
    for (const Case& c : cases)
    {
        NImage image;
        ASSERT_TRUE(image.Create(c.width, 1, c.bits, 0, palette.data()));
        EXPECT_EQ(image.stride, c.stride) << c.width << " x " << c.bits;
        EXPECT_EQ(SectionOf(image).dsBm.bmWidthBytes, static_cast<LONG>(c.stride));
    }
}

TEST(NImageCreate, BuildsTheSystemsDibHeader)
{
    auto palette = GreyPalette();
    // The palette passed in is three bytes per entry in the order red, green, blue, so 3 * 7 is
    // the red of entry 7. Changing one channel only makes a swap of red and blue visible.
    palette[3 * 7] = 200; // entry 7: red 200, green 7, blue 7
    NImage image;
    ASSERT_TRUE(image.Create(5, 3, 8, 0, palette.data()));
    DIBSECTION ds = SectionOf(image);
    EXPECT_EQ(ds.dsBmih.biSize, 40u);
    EXPECT_EQ(ds.dsBmih.biWidth, 5);
    EXPECT_EQ(ds.dsBmih.biHeight, 3); // positive: bottom-up
    EXPECT_EQ(ds.dsBmih.biPlanes, 1);
    EXPECT_EQ(ds.dsBmih.biCompression, static_cast<DWORD>(BI_RGB));
    // 96 dots per inch are 96 / 0.0254 = 3779.5 per metre, cut to 3779.
    EXPECT_EQ(ds.dsBmih.biXPelsPerMeter, 3779);
    EXPECT_EQ(ds.dsBmih.biYPelsPerMeter, 3779);
    // Zero stands for the full table of the depth, here 256 colours.
    EXPECT_EQ(ds.dsBmih.biClrUsed, 0u);
    EXPECT_EQ(ds.dsBm.bmBits, image.pixels);
    RGBQUAD table[256];
    // GetDIBColorTable reads the bitmap selected into the DC, so this also shows that Create
    // leaves the new bitmap selected.
    ASSERT_EQ(GetDIBColorTable(image.dc, 0, 256, table), 256u);
    EXPECT_EQ(table[7].rgbRed, 200);
    EXPECT_EQ(table[7].rgbBlue, 7);
    EXPECT_EQ(table[7].rgbReserved, 0);
    // palette holds blue, green, red.
    EXPECT_EQ(image.palette[7].rgbtRed, 200);
    EXPECT_EQ(image.palette[7].rgbtBlue, 7);
    EXPECT_EQ(image.dpiX, 96u);
    EXPECT_EQ(image.dpiY, 96u);
    EXPECT_EQ(image.transparentIndex, 0);
    // Create does not build the distance tables; BuildColorDistanceTables does so on request.
    EXPECT_EQ(image.redWeights, nullptr);
}

TEST(NImageCreate, FillsWithTheColourInBlueGreenRedOrder)
{
    NImage image;
    ASSERT_TRUE(image.Create(5, 3, 24, RGB(10, 20, 30)));
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 5; ++x)
        {
            const BYTE* p = image.Row(r) + 3 * x;
            EXPECT_EQ(p[0], 30);
            EXPECT_EQ(p[1], 20);
            EXPECT_EQ(p[2], 10);
        }
    NImage alpha;
    ASSERT_TRUE(alpha.Create(2, 1, 32, RGB(10, 20, 30)));
    EXPECT_EQ(alpha.pixels[3], 0); // GDI fills carry no alpha
    NImage words;
    // 16 bits without masks means five bits per channel: red 255 becomes 31, and 31 << 10 is
    // 0x7C00. The two bytes are put together low byte first.
    ASSERT_TRUE(words.Create(1, 1, 16, RGB(255, 0, 0)));
    EXPECT_EQ(words.pixels[0] | words.pixels[1] << 8, 0x7C00); // red in bits 10 to 14
}

TEST(NImageCreate, FillOfAPaletteImageTakesTheNearestEntry)
{
    auto palette = GreyPalette();
    NImage image;
    // The grey nearest to three unequal channels is their mean, (100 + 110 + 120) / 3 = 110.
    ASSERT_TRUE(image.Create(3, 1, 8, RGB(100, 110, 120), palette.data()));
    EXPECT_EQ(image.pixels[0], 110);
    // In squared distances, RGB(0, 0, 3) is 9 from grey 0, 1 + 1 + 4 = 6 from grey 1 and 4 + 4 + 1
    // = 9 from grey 2. Reading the third pixel shows that the fill covers the whole row.
    EXPECT_TRUE(image.Fill(RGB(0, 0, 3)));
    EXPECT_EQ(image.pixels[2], 1); // grey 1 is nearer than grey 0 or 2
}

TEST(NImageCreate, RefusesWithoutTouchingTheImage)
{
    NImage image;
    ASSERT_TRUE(image.Create(4, 4, 24, RGB(1, 2, 3)));
    // Kept to show that refused calls leave the very same bitmap and memory in place, not an equal
    // copy of them.
    BYTE* pixels = image.pixels;
    HBITMAP bitmap = image.bitmap;
    EXPECT_FALSE(image.Create(0, 4, 24, 0));
    EXPECT_FALSE(image.Create(4, -1, 24, 0));
    std::vector<BYTE> rows(64);
    EXPECT_FALSE(image.CreateFromBits(4, 4, 24, nullptr, nullptr));
    EXPECT_FALSE(image.CreateFromBits(0, 4, 24, rows.data(), nullptr));
    EXPECT_FALSE(image.CreateFromBits(4, 4, 8, rows.data(), nullptr)); // a palette image needs its palette
    EXPECT_TRUE(image.valid);
    EXPECT_EQ(image.pixels, pixels);
    EXPECT_EQ(image.bitmap, bitmap);
    // The blue of RGB(1, 2, 3), which is stored first: the old picture is still there.
    EXPECT_EQ(image.Row(0)[0], 3);
    // Far too large: refused, the image is then empty.
    EXPECT_FALSE(image.Create(100000, 100000, 32, 0));
    // Positive sizes pass the argument check, so this fails only when 100000 * 4 * 100000 bytes,
    // 40 billion, are asked for. Unlike the refusals above, such a failure costs the caller the
    // old picture.
    EXPECT_FALSE(image.valid);
}

TEST(NImageLayout, BitsAndNibblesStartAtTheLeft)
{
    std::vector<BYTE> palette(768, 0);
    palette[3] = palette[4] = palette[5] = 255; // entry 1 white
    NImage mono, nibbles;
    ASSERT_TRUE(mono.Create(9, 2, 1, 0, palette.data()));
    // FillRect counts y from the top while Row counts from the bottom, so y 0 of two rows shows up
    // in Row(1). The leftmost pixel is the highest bit, 0x80.
    ASSERT_TRUE(mono.FillRect(0, 0, 1, 1, RGB(255, 255, 255))); // top-left pixel
    EXPECT_EQ(mono.Row(1)[0], 0x80); // the top row is the last in memory
    EXPECT_EQ(mono.Row(0)[0], 0x00);
    ASSERT_TRUE(nibbles.Create(3, 1, 4, 0, palette.data()));
    ASSERT_TRUE(nibbles.FillRect(0, 0, 1, 1, RGB(255, 255, 255)));
    // Entry 1 in the left pixel fills the high half of the byte.
    EXPECT_EQ(nibbles.pixels[0], 0x10);
    // Writing through pixels and drawing in dc reach the same memory.
    nibbles.pixels[0] = 0x01;
    // 0x01 leaves entry 0 in the left pixel and puts entry 1, white, in the second.
    EXPECT_EQ(GetPixel(nibbles.dc, 1, 0), RGB(255, 255, 255));
}

TEST(NImageCreateFromBits, CopiesTheRowsAsTheyAre)
{
    const BYTE rows[] = {1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 0}; // 2 x 2 at 24 bits
    NImage image;
    ASSERT_TRUE(image.CreateFromBits(2, 2, 24, rows, nullptr));
    // The rows must come in with their padding: two pixels are 6 bytes, and 2 more fill the row to
    // 8. The comparison covers the padding as well.
    EXPECT_EQ(std::memcmp(image.pixels, rows, sizeof rows), 0);
    EXPECT_EQ(PixelAt(image, 0, 0)[0], 9); // the second row in memory is the top
    auto palette = GreyPalette();
    NImage indexed;
    ASSERT_TRUE(indexed.CreateFromBits(2, 2, 8, rows, palette.data()));
    // At 8 bits the rows are 4 bytes long, so the lower one starts 1, 2. GetPixel counts y from
    // the top, which makes (1, 1) the second pixel of that row, index 2.
    EXPECT_EQ(GetPixel(indexed.dc, 1, 1), RGB(2, 2, 2));
}

TEST(NImageCopyFrom, KeepsResolutionTransparencyAndPixels)
{
    auto palette = GreyPalette();
    NImage source;
    ASSERT_TRUE(source.Create(3, 2, 8, RGB(9, 9, 9), palette.data()));
    source.dpiX = 300;
    source.dpiY = 150;
    source.hasTransparency = 1;
    source.transparentIndex = 5;
    source.transparentColor = RGB(1, 2, 3);
    // Built only so that the check on redWeights below has something that could have been copied.
    source.BuildColorDistanceTables();
    NImage copy;
    ASSERT_TRUE(copy.CopyFrom(source));
    EXPECT_EQ(copy.dpiX, 300u);
    EXPECT_EQ(copy.dpiY, 150u);
    EXPECT_EQ(copy.hasTransparency, 1);
    EXPECT_EQ(copy.transparentIndex, 5);
    EXPECT_EQ(copy.transparentColor, RGB(1, 2, 3));
    EXPECT_EQ(copy.redWeights, nullptr); // distance tables are never copied
    EXPECT_NE(copy.pixels, source.pixels);
    EXPECT_EQ(std::memcmp(copy.pixels, source.pixels, copy.stride * copy.height), 0);
    DIBSECTION ds = SectionOf(copy);
    EXPECT_EQ(ds.dsBmih.biXPelsPerMeter, 11811); // 300 x 39.37..., truncated
    EXPECT_EQ(ds.dsBmih.biYPelsPerMeter, 5905);
    EXPECT_EQ(GetPixel(copy.dc, 0, 0), RGB(9, 9, 9));

    NImage plain;
    ASSERT_TRUE(plain.Create(2, 2, 24, 0));
    // Set by hand so that copying a plain image has a flag to clear: CopyFrom replaces these
    // fields and does not merge them.
    copy.hasTransparency = 1;
    ASSERT_TRUE(copy.CopyFrom(plain));
    EXPECT_EQ(copy.hasTransparency, 0);
    EXPECT_EQ(copy.transparentIndex, 0);
    EXPECT_EQ(copy.dpiX, 96u);

    NImage empty;
    // An empty source is refused before the target is touched, so the earlier picture survives.
    EXPECT_FALSE(copy.CopyFrom(empty));
    EXPECT_TRUE(copy.valid);
    // Emptying the target first would destroy the source in this case.
    EXPECT_TRUE(copy.CopyFrom(copy)); // copying onto itself keeps it
    EXPECT_TRUE(copy.valid);
}

TEST(NImageCreateFromHBitmap, ReadsTopDownSourcesBottomUp)
{
    BITMAPINFO info = {};
    // The negative height makes this a top-down DIB, the opposite of the row order in NImage.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -3, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    auto* words = static_cast<uint32_t*>(bits);
    // The number in the low bits tells the pixels apart, and the 0x80 in the top byte shows
    // whether alpha gets through.
    for (int i = 0; i < 6; ++i)
        words[i] = 0x80000000u + i; // memory row 0 is the top of a top-down DIB
    NImage image;
    ASSERT_TRUE(image.CreateFromHBitmap(dib));
    EXPECT_EQ(image.bitCount, 32);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 3);
    uint32_t lowest;
    std::memcpy(&lowest, image.Row(0), 4);
    // Rows are two pixels wide, so the last of the three starts at word 2 * 2 = 4.
    EXPECT_EQ(lowest, 0x80000004u); // the source's last row, alpha kept
    EXPECT_EQ(SectionOf(image).dsBmih.biHeight, 3);
    DeleteObject(dib);
}

TEST(NImageCreateFromHBitmap, KeepsTheColourTableOfPaletteBitmaps)
{
    // BITMAPINFO itself has room for a single colour, so the header and all 256 entries get a
    // buffer of 40 + 256 * 4 = 1064 bytes.
    std::vector<BYTE> storage(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* info = reinterpret_cast<BITMAPINFO*>(storage.data());
    info->bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    // The three channels run differently so that a mix-up shows: entry 77 is blue 77, green 255 -
    // 77 = 178 and red 77 / 2 = 38.
    for (int i = 0; i < 256; ++i)
        info->bmiColors[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    static_cast<BYTE*>(bits)[1] = 77;
    NImage image;
    ASSERT_TRUE(image.CreateFromHBitmap(dib));
    EXPECT_EQ(image.bitCount, 8);
    EXPECT_EQ(image.palette[77].rgbtBlue, 77);
    EXPECT_EQ(image.palette[77].rgbtGreen, 178);
    EXPECT_EQ(image.palette[77].rgbtRed, 38);
    EXPECT_EQ(image.Row(0)[1], 77);
    DeleteObject(dib);

    // A device-dependent monochrome bitmap.
    const BYTE mono[] = {0x40, 0x00};
    // CreateBitmap wants rows of whole 16-bit words, hence two bytes for three pixels. 0x40 sets
    // only the middle pixel. The image still holds the 8-bit picture and has to replace depth,
    // pixels and palette together.
    HBITMAP ddb = CreateBitmap(3, 1, 1, 1, mono);
    ASSERT_TRUE(image.CreateFromHBitmap(ddb));
    EXPECT_EQ(image.bitCount, 1);
    EXPECT_EQ(image.pixels[0], 0x40);
    EXPECT_EQ(image.palette[1].rgbtRed, 255);
    EXPECT_EQ(image.dpiX, 96u);
    DeleteObject(ddb);
}

TEST(NImageCreateFromHBitmap, LogsAndEndsEmptyWhenTheBitmapCannotBeRead)
{
    NImage image;
    ASSERT_TRUE(image.Create(2, 2, 24, 0));
    EXPECT_FALSE(image.CreateFromHBitmap(nullptr));
    EXPECT_TRUE(image.valid); // a null handle is refused before anything is touched
    // A brush is a valid GDI handle but not a bitmap. It passes the null check and fails at the
    // reading, when the old picture has already been given up.
    HBRUSH brush = CreateSolidBrush(0);
    EXPECT_FALSE(image.CreateFromHBitmap(reinterpret_cast<HBITMAP>(brush)));
    DeleteObject(brush);
    EXPECT_FALSE(image.valid);
    // The line goes to the library log beside the program.
    WCHAR module[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::string path = Utf16ToUtf8(std::u16string(module, n));
    // Cuts the program's name off its path, so /a/b/test leads to /a/b/_NLogMsg.txt.
    path = path.substr(0, path.rfind('/')) + "/_NLogMsg.txt";
    std::ifstream log(path, std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    // Other suites of this executable log at the same time: the line is looked for anywhere.
    EXPECT_NE(text.str().find("CreateFromHBitmap: No GetImageInfo"), std::string::npos);
}

TEST(NImageDestroy, EmptiesTheImageAndIsHarmlessTwice)
{
    NImage image;
    ASSERT_TRUE(image.Create(3, 3, 24, 0));
    // Remembered because the handle is needed after Destroy, to ask GDI whether the bitmap is
    // really gone.
    HBITMAP bitmap = image.bitmap;
    image.BuildColorDistanceTables();
    image.Destroy();
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.dpiX, 0u);
    EXPECT_EQ(image.dpiY, 0u);
    EXPECT_EQ(image.stride, 0u);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_FALSE(image.valid);
    EXPECT_NE(image.redWeights, nullptr); // left to the dithering that built them
    EXPECT_FALSE(DeleteObject(bitmap));   // already deleted
    image.Destroy();
    EXPECT_EQ(image.width, 0);
    // Drawing into an empty image reports failure.
    EXPECT_FALSE(image.Fill(0));
    EXPECT_FALSE(image.FillRect(0, 0, 1, 1, 0));
}

TEST(NImageSelection, DeselectedBitmapsCanBeHandedOnAndAreNotDrawnInto)
{
    NImage image;
    ASSERT_TRUE(image.Create(2, 2, 24, RGB(0, 0, 0)));
    // GDI lets a bitmap be selected into one memory DC at a time, so without this step the
    // SelectObject on the other DC would return null.
    ASSERT_TRUE(image.DeselectBitmap());
    HDC other = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(other, image.bitmap); // as an image list would take it
    EXPECT_NE(old, nullptr);
    // Takes the bitmap out of the other DC again; the image could not select it back while it was
    // held there.
    SelectObject(other, old);
    DeleteDC(other);
    // The call still succeeds, since the image's DC has its stock bitmap to draw into, but the
    // picture stays black. The return value therefore does not tell whether the image changed.
    EXPECT_TRUE(image.FillRect(0, 0, 2, 2, RGB(255, 255, 255)));
    EXPECT_EQ(image.pixels[0], 0);
    ASSERT_TRUE(image.SelectBitmap());
    // If the second call took the image's own bitmap for the previous one, a later deselect would
    // put that same bitmap back and it could not be deleted.
    ASSERT_TRUE(image.SelectBitmap()); // twice still remembers the stock bitmap
    EXPECT_TRUE(image.FillRect(0, 0, 2, 2, RGB(255, 255, 255)));
    EXPECT_EQ(image.pixels[0], 255);
    HBITMAP bitmap = image.bitmap;
    image.Destroy();
    EXPECT_FALSE(DeleteObject(bitmap)); // Destroy selected it back and deleted it

    NImage empty;
    EXPECT_FALSE(empty.SelectBitmap());
    EXPECT_FALSE(empty.DeselectBitmap());
}

TEST(NImageBlit, CopiesIntoOtherDcs)
{
    NImage source, target;
    ASSERT_TRUE(source.Create(2, 2, 24, RGB(50, 60, 70)));
    ASSERT_TRUE(target.Create(4, 4, 24, 0));
    // The 2 x 2 source lands on columns and rows 1 and 2, so (2, 2) is its last pixel and (0, 0)
    // keeps the background.
    EXPECT_TRUE(source.Blit(target.dc, 1, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(target.dc, 2, 2), RGB(50, 60, 70));
    EXPECT_EQ(GetPixel(target.dc, 0, 0), RGB(0, 0, 0));
    EXPECT_FALSE(source.Blit(nullptr, 0, 0, SRCCOPY));
    // This mode drops or repeats pixels and does not blend them, so the colours compared below
    // stay exact.
    SetStretchBltMode(target.dc, COLORONCOLOR);
    EXPECT_TRUE(source.StretchBlit(target.dc, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(GetPixel(target.dc, 3, 0), RGB(50, 60, 70));
    source.FillRect(1, 0, 1, 1, RGB(1, 1, 1)); // device (1, 0): top right
    // The destination rectangle comes first, then the source rectangle, whose y also counts from
    // the top. The single pixel picked is the one just painted.
    EXPECT_TRUE(source.StretchBlitRect(target.dc, 0, 0, 1, 1, 1, 0, 1, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(target.dc, 0, 0), RGB(1, 1, 1));
    NImage empty;
    EXPECT_FALSE(empty.Blit(target.dc, 0, 0, SRCCOPY));
}

TEST(NImageBlitRotated, TurnsClockwiseWithTheBoundingBoxAtThePoint)
{
    // 4 x 2 picture, pixel value 10 * top row + column (8-bit grey).
    auto palette = GreyPalette();
    NImage source;
    ASSERT_TRUE(source.Create(4, 2, 8, 0, palette.data()));
    // The top row holds 1 to 4 and the lower one 11 to 14. The added 1 keeps every pixel different
    // from the target's background, 0.
    for (int top = 0; top < 2; ++top)
        for (int x = 0; x < 4; ++x)
            source.Row(1 - top)[x] = static_cast<BYTE>(10 * top + x + 1);
    struct Case
    {
        double angle;
        int width, height;                      // of the turned picture
        int (*column)(int x, int y), (*top)(int x, int y); // target (x, y) -> source pixel
    };
    // At 90 degrees, target (0, 0) reads column 0 of top row 1, value 11, and (1, 0) reads column
    // 0 of row 0, value 1: the lower left corner moves to the upper left, as in a clockwise turn.
    const Case cases[] = {
        {0, 4, 2, [](int x, int) { return x; }, [](int, int y) { return y; }},
        {90, 2, 4, [](int, int y) { return y; }, [](int x, int) { return 1 - x; }},
        {180, 4, 2, [](int x, int) { return 3 - x; }, [](int, int y) { return 1 - y; }},
        {270, 2, 4, [](int, int y) { return 3 - y; }, [](int x, int) { return x; }},
    };
    for (const Case& c : cases)
    {
        NImage target;
        ASSERT_TRUE(target.Create(8, 8, 8, 0, palette.data()));
        EXPECT_TRUE(source.BlitRotated(target.dc, 2, 3, c.angle));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                // The upper left corner of the turned picture is expected at (2, 3) for every
                // angle. At 90 degrees it covers x 2 to 3 and y 3 to 6, and everything around it
                // must still be 0.
                int u = x - 2, v = y - 3;
                bool inside = u >= 0 && u < c.width && v >= 0 && v < c.height;
                int expected = inside ? 10 * c.top(u, v) + c.column(u, v) + 1 : 0;
                EXPECT_EQ(GetPixel(target.dc, x, y), RGB(expected, expected, expected))
                    << c.angle << " degrees at " << x << "," << y;
            }
        // The destination's state comes back.
        EXPECT_EQ(GetGraphicsMode(target.dc), GM_COMPATIBLE);
    }
}

TEST(NImageRows, SetPixelsAsAndSetRowAsConvertThroughGdi)
{
    auto palette = GreyPalette();
    NImage image;
    ASSERT_TRUE(image.Create(2, 2, 8, 0, palette.data()));
    // Two rows of two 24-bit pixels, each padded from 6 to 8 bytes, lowest row first. The greys
    // exist in the palette, so the conversion to 8 bits keeps their values as indices.
    const BYTE rows24[] = {10, 10, 10, 20, 20, 20, 0, 0, 30, 30, 30, 40, 40, 40, 0, 0};
    ASSERT_TRUE(image.SetPixelsAs(24, rows24));
    EXPECT_EQ(image.Row(0)[0], 10);
    EXPECT_EQ(image.Row(1)[1], 40);
    // Read low byte first, the words are 0x7FFF, all fifteen colour bits set, and 0x0000.
    const BYTE row16[] = {0xFF, 0x7F, 0x00, 0x00}; // white, black
    // Row 1 is counted from the bottom as in Row(1); the other row must keep its 10.
    ASSERT_TRUE(image.SetRowAs(16, 1, row16));
    EXPECT_EQ(image.Row(1)[0], 255);
    EXPECT_EQ(image.Row(1)[1], 0);
    EXPECT_EQ(image.Row(0)[0], 10);
    // The image has rows 0 and 1 only. An 8-bit source is refused by both calls, neither of which
    // has a parameter for its colours.
    EXPECT_FALSE(image.SetRowAs(16, 2, row16));
    EXPECT_FALSE(image.SetRowAs(8, 0, row16));
    EXPECT_FALSE(image.SetPixelsAs(8, rows24));
    NImage empty;
    EXPECT_FALSE(empty.SetPixelsAs(24, rows24));
}

TEST(NImagePalette, SetColorTableAndSetPaletteChangeBothTables)
{
    auto palette = GreyPalette();
    NImage image;
    // At 4 bits only the first 16 greys are in the table, so white goes to the brightest, entry
    // 15, which fills both halves of the byte.
    ASSERT_TRUE(image.Create(2, 1, 4, RGB(255, 255, 255), palette.data()));
    EXPECT_EQ(image.pixels[0], 0xFF);
    RGBQUAD quads[256] = {};
    // RGBQUAD starts with blue, so this is RGB(1, 2, 3). The pixels keep index 15 and take the new
    // colour through the table. A count of 256 is accepted although the image has 16 entries.
    quads[15] = RGBQUAD{3, 2, 1, 0};
    ASSERT_TRUE(image.SetColorTable(quads, 256));
    EXPECT_EQ(image.palette[15].rgbtRed, 1);
    EXPECT_EQ(GetPixel(image.dc, 0, 0), RGB(1, 2, 3));
    std::vector<BYTE> rgb(48, 0);
    // 45 is 3 * 15, the red of the last entry. Unlike the quads above, SetPalette reads red,
    // green, blue.
    rgb[45] = 7;
    rgb[46] = 8;
    rgb[47] = 9;
    ASSERT_TRUE(image.SetPalette(rgb.data(), 16));
    EXPECT_EQ(GetPixel(image.dc, 1, 0), RGB(7, 8, 9));
    EXPECT_EQ(image.palette[15].rgbtBlue, 9);

    NImage trueColor;
    ASSERT_TRUE(trueColor.Create(1, 1, 24, 0));
    // At 24 bits the pixels hold their colours themselves, so there is no table to set and both
    // calls refuse.
    EXPECT_FALSE(trueColor.SetColorTable(quads, 256));
    EXPECT_FALSE(trueColor.SetPalette(rgb.data(), 16));
}

TEST(NImageDistanceTables, WeightsSumToAThousand)
{
    NImage image;
    // The tables do not depend on a picture: this image was never created.
    image.BuildColorDistanceTables();
    ASSERT_NE(image.redWeights, nullptr);
    // Each entry is the squared difference times the channel's weight: 10 * 10 * 297 = 29700. With
    // 590 for green and 113 for blue the weights make 1000, and the largest total, 255 * 255 *
    // 1000 = 65025000, still fits in 32 bits.
    EXPECT_EQ(image.redWeights[10], 29700);
    EXPECT_EQ(image.greenWeights[10], 59000);
    EXPECT_EQ(image.blueWeights[10], 11300);
    EXPECT_EQ(image.redWeights[255] + image.greenWeights[255] + image.blueWeights[255], 255 * 255 * 1000);
    image.FreeColorDistanceTables();
    EXPECT_EQ(image.redWeights, nullptr);
    EXPECT_EQ(image.blueWeights, nullptr);
}
