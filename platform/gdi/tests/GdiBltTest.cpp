// Blits: stretch modes, raster operations, clipping, AlphaBlend arithmetic, TransparentBlt
// and the world transform.
#include "GdiTestSupport.h"
#include "platform/kernel/Sanitizers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>

#if TVQ_ASAN
// The sanitizer runtime's allocator hooks (GCC installs no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace
{
// A one-row 24-bit picture with the given colours (0xRRGGBB values).
void FillRow(TestDib& dib, const std::vector<uint32_t>& values, int y = 0)
{
    // Values are stored raw, so the same helper serves 8-bit indexes, 5-5-5 words and BGRA words.
    // The length of the list, not the bitmap's width, decides how many pixels are written; the
    // rest of the row keeps its content.
    for (int x = 0; x < static_cast<int>(values.size()); ++x)
        dib.SetValue(x, y, values[x]);
}

// Reads the whole width, so one vector comparison also catches pixels that a blit should have left
// alone.
std::vector<uint32_t> RowOf(const TestDib& dib, int y = 0)
{
    std::vector<uint32_t> v;
    for (int x = 0; x < dib.width; ++x)
        v.push_back(dib.Value(x, y));
    return v;
}

// Constant 255 with AC_SRC_ALPHA leaves only the per-pixel alpha at work; format 0 makes the
// constant the only weight and ignores the source's alpha byte.
BLENDFUNCTION Blend(BYTE constant, BYTE format) { return BLENDFUNCTION{AC_SRC_OVER, 0, constant, format}; }

#if TVQ_ASAN
// The hook stays installed once set, so this flag limits the measurement to the span of one call.
// It is atomic, like g_largest, because allocations can come from more than one thread.
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

// Called from inside the allocator, so it touches only the two atomics and allocates nothing
// itself.
void NoteAllocation(const volatile void*, size_t size)
{
    if (!g_watching)
        return;
    size_t seen = g_largest;
    // A failed exchange reloads seen with the current maximum. With seen 100 and size 300, another
    // thread storing 400 first makes the exchange fail, seen becomes 400, and the loop ends with
    // the larger value kept.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size))
    {
    }
}
// Hooks are installed as a pair; a release cannot change the largest size seen, so there is
// nothing to record.
void NoteFree(const volatile void*) {}
#endif

// The largest single allocation made while the call runs (through the sanitizer's allocator
// hooks); nullopt in builds without them.
std::optional<size_t> LargestAllocationDuring(const std::function<void()>& call)
{
#if TVQ_ASAN
    // The static makes installation happen once per process, however many tests measure. If it
    // fails, the call below still runs, just unmeasured.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteFree) != 0;
    if (installed)
    {
        // Cleared before watching starts, so neither an earlier measurement nor the test's own
        // setup counts.
        g_largest = 0;
        g_watching = true;
        call();
        // A failed ASSERT inside the callable returns only from the callable, so control still
        // reaches this line and watching ends.
        g_watching = false;
        return g_largest.load();
    }
#endif
    // The call is made without measurement too, since the tests check its pixels in every build;
    // nullopt tells them to skip only the size limit.
    call();
    return std::nullopt;
}
} // namespace

// The expected columns are floor((i + 0.5) * source / target). For 3 -> 2 the centres are 0.75 and
// 2.25, giving columns 0 and 2; for 2 -> 3 they are 0.33, 1.0 and 1.67, giving 0, 1 and 1.
TEST(StretchBlt, ColorOnColorTakesTheSourcePixelUnderEachTargetCentre)
{
    struct Case
    {
        int sourceWidth;
        int targetWidth;
        std::vector<uint32_t> expected; // source column indexes
        const char* what;
    };
    const Case cases[] = {
        {4, 2, {1, 3}, "halving takes the second of each pair"},
        {3, 2, {0, 2}, "3 -> 2"},
        {2, 4, {0, 0, 1, 1}, "doubling repeats each pixel"},
        {2, 3, {0, 1, 1}, "2 -> 3: the middle centre falls on the boundary and takes the right pixel"},
        {5, 5, {0, 1, 2, 3, 4}, "1:1"},
        {5, -5, {4, 3, 2, 1, 0}, "a negative width mirrors"},
    };
    for (const Case& c : cases)
    {
        // Each source pixel holds its own column number, so the target row can be compared
        // directly with the list of expected columns.
        TestDib source(c.sourceWidth, 1, 24);
        for (int x = 0; x < c.sourceWidth; ++x)
            source.SetValue(x, 0, uint32_t(x));
        int w = std::abs(c.targetWidth);
        TestDib target(w, 1, 24);
        // A value that is no column number, so a target pixel the blit missed shows up in the
        // comparison.
        target.FillValue(0xABCDEF);
        SetStretchBltMode(target.dc, COLORONCOLOR);
        // A negative width runs left from its origin, so the origin must be the right edge: from x
        // = 5, width -5 covers columns 4 to 0 and source column 0 lands in column 4.
        int x = c.targetWidth < 0 ? w : 0;
        ASSERT_TRUE(StretchBlt(target.dc, x, 0, c.targetWidth, 1, source.dc, 0, 0, c.sourceWidth, 1, SRCCOPY));
        EXPECT_EQ(RowOf(target), c.expected) << c.what;
    }
}

TEST(StretchBlt, BlackOnWhiteAndsAndWhiteOnBlackOrsMergedPixels)
{
    TestDib source(4, 2, 24);
    FillRow(source, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, 0);
    FillRow(source, {0xFF00FF, 0xFFFF00, 0x0000FF, 0x00FFFF}, 1);
    TestDib target(2, 1, 24);
    // Has to come before any SetStretchBltMode on this DC; the first blit below depends on the
    // default as well.
    EXPECT_EQ(GetStretchBltMode(target.dc), BLACKONWHITE); // the default mode
    ASSERT_TRUE(StretchBlt(target.dc, 0, 0, 2, 1, source.dc, 0, 0, 4, 2, SRCCOPY));
    // Each target pixel merges a block of two columns by two rows. The left block has no bit
    // common to all four colours and gives 0x000000; the right one keeps 0x0000FF.
    EXPECT_EQ(RowOf(target), (std::vector<uint32_t>{0xFF0000 & 0x00FF00 & 0xFF00FF & 0xFFFF00,
                                                     0x0000FF & 0xFFFFFF & 0x0000FF & 0x00FFFF}));
    SetStretchBltMode(target.dc, WHITEONBLACK);
    ASSERT_TRUE(StretchBlt(target.dc, 0, 0, 2, 1, source.dc, 0, 0, 4, 2, SRCCOPY));
    // In the left block row 0 alone would give 0xFFFF00; the blue comes from row 1, so the result
    // shows that both rows are merged.
    EXPECT_EQ(RowOf(target), (std::vector<uint32_t>{0xFFFFFF, 0xFFFFFF}));
    // Enlarging merges nothing: every mode repeats pixels.
    TestDib wide(8, 1, 24);
    // This DC still has the default BLACKONWHITE. Each source pixel fills two columns, so the
    // change from red to green falls between columns 1 and 2 with no black from an AND of the two.
    ASSERT_TRUE(StretchBlt(wide.dc, 0, 0, 8, 1, source.dc, 0, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(wide.Value(1, 0), 0xFF0000u);
    EXPECT_EQ(wide.Value(2, 0), 0x00FF00u);
}

TEST(StretchBlt, HalftoneAveragesTheExactSourceArea)
{
    TestDib source(2, 1, 24);
    FillRow(source, {0x000000, 0xFFFFFF});
    TestDib one(1, 1, 24);
    SetStretchBltMode(one.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(one.dc, 0, 0, 1, 1, source.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(one.Value(0, 0), 0x808080u); // (0 + 255 + 1) / 2, rounded half up

    // Enlarging 2 -> 3: the middle pixel covers half of each source pixel.
    TestDib three(3, 1, 24);
    // In thirds of a source pixel, each target pixel is two units wide and the middle one spans
    // units 2 to 4: one unit of black and one of white, so (0 + 255 + 1) / 2 = 128.
    SetStretchBltMode(three.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(three.dc, 0, 0, 3, 1, source.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(RowOf(three), (std::vector<uint32_t>{0x000000, 0x808080, 0xFFFFFF}));

    // 3 -> 2 in both directions: target (0, 0) covers source weights 4, 2, 2, 1 of 9.
    TestDib grid(3, 3, 8);
    // Zero everywhere except the 2x2 corner under target (0, 0). The expected 0x363636, 54 in each
    // channel, also needs index n of this 8-bit picture to be grey n, because the average is taken
    // of colours.
    grid.FillValue(0);
    grid.SetValue(0, 0, 90);
    grid.SetValue(1, 0, 45);
    grid.SetValue(0, 1, 9);
    grid.SetValue(1, 1, 18);
    TestDib small(2, 2, 24);
    SetStretchBltMode(small.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(small.dc, 0, 0, 2, 2, grid.dc, 0, 0, 3, 3, SRCCOPY));
    // (90 * 4 + 45 * 2 + 9 * 2 + 18 * 1) / 9 = 54
    EXPECT_EQ(small.Value(0, 0), 0x363636u);

    // The alpha byte of 32-bit pictures is averaged too.
    TestDib alpha(2, 1, 32);
    // Both pixels are black, so only the top byte differs: (0 + 255 + 1) / 2 = 128, or 0x80, with
    // the colour bytes staying 0.
    FillRow(alpha, {0x00000000, 0xFF000000});
    TestDib alphaOut(1, 1, 32);
    SetStretchBltMode(alphaOut.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(alphaOut.dc, 0, 0, 1, 1, alpha.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(alphaOut.Value(0, 0), 0x80000000u);
}

// A source rectangle reaching far past a tiny bitmap: its edge pixels stand for the area outside,
// and the work follows the bitmap and the target, not the rectangle.
TEST(StretchBlt, HalftoneAreaOutsideTheBitmapCostsNoMoreThanTheBitmap)
{
    TestDib source(2, 1, 24);
    FillRow(source, {0x000000, 0xFFFFFF});
    TestDib one(1, 1, 24);
    SetStretchBltMode(one.dc, HALFTONE);
    // 8,000,001 units of black (the area left of the bitmap and its first pixel) and 7,999,999
    // of white: just under half.
    const auto largest = LargestAllocationDuring(
        [&] { ASSERT_TRUE(StretchBlt(one.dc, 0, 0, 1, 1, source.dc, -8000000, -8000000, 16000000, 16000000, SRCCOPY)); });
    // 255 * 7,999,999 / 16,000,000 is 127.49998 and rounds to 127; equal halves would round up to
    // 0x80. The rows above and below repeat the single row and do not shift the balance, though
    // the rectangle's area of 2.56e14 pixels is far beyond 32 bits.
    EXPECT_EQ(one.Value(0, 0), 0x7F7F7Fu);
    if (largest)
    {
        // A table with even one byte for each of the 16,000,000 source columns would break this 1
        // MiB limit.
        EXPECT_LT(*largest, size_t(1) << 20);
    }

    // Past the right edge: only target pixels whose centre falls on the bitmap are drawn; the
    // last one averages the white edge pixel with the area beyond, which repeats it.
    TestDib four(4, 1, 24);
    four.FillValue(0x123456);
    SetStretchBltMode(four.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(four.dc, 0, 0, 4, 1, source.dc, 0, 0, 8, 1, SRCCOPY));
    // Each target pixel spans two source columns, with centres at 1, 3, 5 and 7. Only the first
    // lies on the two-column bitmap; it averages black and white to 0x80, and the others keep the
    // fill.
    EXPECT_EQ(RowOf(four), (std::vector<uint32_t>{0x808080, 0x123456, 0x123456, 0x123456}));
}

// At equal sizes each target pixel covers exactly one source pixel, so merging and averaging have
// nothing to combine. Six different values would reveal a swapped row or column.
TEST(StretchBlt, BitBltCopiesOneToOneInEveryMode)
{
    for (int mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR, HALFTONE})
    {
        TestDib source(3, 2, 24);
        FillRow(source, {1, 2, 3}, 0);
        FillRow(source, {4, 5, 6}, 1);
        TestDib target(3, 2, 24);
        SetStretchBltMode(target.dc, mode);
        ASSERT_TRUE(BitBlt(target.dc, 0, 0, 3, 2, source.dc, 0, 0, SRCCOPY));
        EXPECT_EQ(RowOf(target, 0), (std::vector<uint32_t>{1, 2, 3})) << mode;
        EXPECT_EQ(RowOf(target, 1), (std::vector<uint32_t>{4, 5, 6})) << mode;
    }
}

TEST(Clipping, BlitsClipToTargetAndSourceBitmaps)
{
    // The value 10 * y + x + 1 names its own position and runs from 1 to 23, so it can be confused
    // neither with the 255 fill nor with an empty pixel.
    TestDib source(3, 3, 8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            source.SetValue(x, y, 10 * y + x + 1);
    struct Case
    {
        int x, y, sx, sy;
        const char* what;
    };
    const Case cases[] = {{-1, -1, 0, 0, "target left and top cut"}, {2, 2, 0, 0, "target right and bottom cut"},
                          {0, 0, -1, -2, "source left and top outside"}, {0, 0, 2, 1, "source right and bottom outside"},
                          {-5, 0, 0, 0, "nothing inside"}};
    for (const Case& c : cases)
    {
        TestDib target(4, 4, 8);
        target.FillValue(255);
        // The case with nothing inside must succeed too: a blit clipped away completely is not an
        // error.
        ASSERT_TRUE(BitBlt(target.dc, c.x, c.y, 3, 3, source.dc, c.sx, c.sy, SRCCOPY)) << c.what;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                // Maps the target pixel back to the source. With the target at (-1, -1), pixel (0,
                // 0) reads source (1, 1) and expects 12; with the source at (-1, -2), pixel (1, 2)
                // is the first to receive anything, value 1.
                int u = x - c.x + c.sx, v = y - c.y + c.sy;
                bool inside = x >= c.x && x < c.x + 3 && y >= c.y && y < c.y + 3 && u >= 0 && u < 3 && v >= 0 && v < 3;
                uint32_t expected = inside ? uint32_t(10 * v + u + 1) : 255u;
                EXPECT_EQ(target.Value(x, y), expected) << c.what << " at " << x << "," << y;
            }
    }
}

TEST(Clipping, FillsAndPixelsStayInsideTheBitmap)
{
    TestDib dib(3, 2, 1);
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RECT huge = {-100000, -100000, 100000, 100000};
    ASSERT_TRUE(FillRect(dib.dc, &huge, white));
    // The leftmost pixel is the top bit, so three white pixels are 11100000 in binary.
    EXPECT_EQ(dib.bits[0], 0xE0); // three pixels set, the rest of the row left alone
    RECT inverted = {2, 2, 0, 0};
    // An inverted rectangle is accepted and reported as success, not as an error.
    EXPECT_TRUE(FillRect(dib.dc, &inverted, white));
    // Column 3 still has a bit in the row's byte but lies outside the width, so the width decides
    // and not the storage.
    EXPECT_EQ(GetPixel(dib.dc, 3, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dib.dc, -1, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(dib.dc, 0, 2, RGB(0, 0, 0)), CLR_INVALID);
    // The last valid pixel in both directions is still white after the refused black SetPixel one
    // row further down.
    EXPECT_EQ(GetPixel(dib.dc, 2, 1), RGB(255, 255, 255));
}

// Copying in place from left to right would read pixels already overwritten and smear the 1 over
// the whole row. Column 0 is outside the target rectangle and keeps its value.
TEST(Clipping, ABlitOntoItselfReadsThePixelsAsTheyWere)
{
    TestDib dib(5, 1, 8);
    FillRow(dib, {1, 2, 3, 4, 5});
    ASSERT_TRUE(BitBlt(dib.dc, 1, 0, 4, 1, dib.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(RowOf(dib), (std::vector<uint32_t>{1, 1, 2, 3, 4}));
}

// A blit from a bitmap onto itself gives what the same blit from a copy of the bitmap gives, in
// every stretch mode and row order, and copies only the rows it reads however large the bitmap.
TEST(Clipping, ABlitOntoItselfMatchesABlitFromACopy)
{
    // A fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (bool topDown : {false, true})
        for (int mode : {COLORONCOLOR, BLACKONWHITE, HALFTONE})
        {
            SCOPED_TRACE(::testing::Message() << "top-down " << topDown << ", mode " << mode);
            // All three start with the same pixels: self is blitted onto itself, while expected
            // receives the same blits read from copy.
            TestDib self(40, 30, 24, {}, topDown), copy(40, 30, 24, {}, topDown), expected(40, 30, 24, {}, topDown);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x)
                {
                    const uint32_t v = random() & 0xFFFFFF;
                    self.SetValue(x, y, v);
                    copy.SetValue(x, y, v);
                    expected.SetValue(x, y, v);
                }
            // The stretch mode belongs to the target DC, so copy, which is only read, needs none.
            SetStretchBltMode(self.dc, mode);
            SetStretchBltMode(expected.dc, mode);
            // Shrinking rows 3..23 onto rows 5..19, overlapping the rows read.
            ASSERT_TRUE(StretchBlt(self.dc, 2, 5, 30, 14, self.dc, 0, 3, 37, 20, SRCCOPY));
            ASSERT_TRUE(StretchBlt(expected.dc, 2, 5, 30, 14, copy.dc, 0, 3, 37, 20, SRCCOPY));
            // Brings copy up to the state self now has. Without this the second blit would read
            // the original pixels on one side and the stretched ones on the other.
            std::memcpy(copy.bits, expected.bits, copy.stride * 30);
            // Moves rows 2 to 13 up onto rows 0 to 11, so source and target now overlap in the
            // other vertical direction from the stretch above.
            ASSERT_TRUE(BitBlt(self.dc, 1, 0, 30, 12, self.dc, 0, 2, SRCCOPY));
            ASSERT_TRUE(BitBlt(expected.dc, 1, 0, 30, 12, copy.dc, 0, 2, SRCCOPY));
            // The whole buffers can be compared because 40 pixels of 3 bytes make 120, a multiple
            // of 4, which leaves no padding in the rows.
            ASSERT_EQ(std::memcmp(self.bits, expected.bits, self.stride * 30), 0);
        }

    // Created and filled before the measurement starts, so its own 32 MB do not count.
    TestDib large(1024, 8192, 32);
    // Only the block to be copied is filled. The largest y + x is 109 + 9 = 118, which fits a
    // byte, so the multiplication puts the same value in each channel without a carry.
    for (int y = 100; y < 110; ++y)
        for (int x = 0; x < 10; ++x)
            large.SetValue(x, y, 0x010101u * static_cast<uint32_t>(y + x));
    const auto largest =
        LargestAllocationDuring([&] { ASSERT_TRUE(BitBlt(large.dc, 5, 4000, 10, 10, large.dc, 0, 100, SRCCOPY)); });
    // Target (5, 4000) comes from source (0, 100), value 100 or 0x64; the opposite corner (14,
    // 4009) comes from (9, 109), value 118 or 0x76.
    EXPECT_EQ(large.Value(5, 4000), 0x646464u);
    EXPECT_EQ(large.Value(14, 4009), 0x767676u);
    if (largest)
    {
        // Ten full rows take 10 * 1024 * 4 = 40,960 bytes, well under the limit, while a copy of
        // the whole bitmap would exceed it 32 times over.
        EXPECT_LT(*largest, size_t(1) << 20);
    } // the bitmap is 32 MB
}

TEST(RasterOperations, ActBitwiseOnTargetValues)
{
    struct Case
    {
        DWORD rop;
        uint32_t expected;
        const char* what;
    };
    // p is a COLORREF with red in the low byte, whereas a 24-bit pixel value is 0xRRGGBB; hence p
    // << 16 in the cases that use the brush.
    const uint32_t s = 0x00F0F0F0, d = 0x00CC33AA, p = 0x000000FF; // p: the brush, red
    // Complements are cut to 24 bits because the pixel value has no alpha byte. PSDPxax is P ^ (S
    // & (D ^ P)): the target where a source bit is set, the brush where it is clear, here
    // 0xCF30A0.
    const Case cases[] = {
        {SRCCOPY, s, "SRCCOPY"},
        {SRCAND, s & d, "SRCAND"},
        {BLACKNESS, 0, "BLACKNESS"},
        {WHITENESS, 0xFFFFFF, "WHITENESS"},
        {0x00660046, s ^ d, "SRCINVERT"},
        {0x00EE0086, s | d, "SRCPAINT"},
        {0x00330008, ~s & 0xFFFFFF, "NOTSRCCOPY"},
        {0x00550009, ~d & 0xFFFFFF, "DSTINVERT"},
        {0x00F00021, p << 16, "PATCOPY takes the selected brush"},
        {0x00B8074A, ((p << 16) & ~s) | (d & s), "PSDPxax (generic evaluation)"},
        {SRCCOPY | CAPTUREBLT, s, "CAPTUREBLT changes nothing"},
    };
    TestDib source(1, 1, 24);
    source.SetValue(0, 0, s);
    for (const Case& c : cases)
    {
        TestDib target(1, 1, 24);
        target.SetValue(0, 0, d);
        HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
        HGDIOBJ old = SelectObject(target.dc, brush);
        ASSERT_TRUE(BitBlt(target.dc, 0, 0, 1, 1, source.dc, 0, 0, c.rop)) << c.what;
        EXPECT_EQ(target.Value(0, 0), c.expected) << c.what;
        // The brush must leave the DC before it is deleted, since GDI does not delete an object
        // that is still selected.
        SelectObject(target.dc, old);
        DeleteObject(brush);
    }
}

// The operations act on the index, not on the colour behind it: inverting 0x0F gives 0xF0, and
// WHITENESS sets all bits, index 0xFF, without a colour-table search. A null source DC is accepted
// as long as the operation does not read a source.
TEST(RasterOperations, WorkOnIndexesOfIndexedTargetsAndNeedNoSourceForFills)
{
    TestDib target(2, 1, 8);
    FillRow(target, {0x0F, 0xF0});
    ASSERT_TRUE(BitBlt(target.dc, 0, 0, 2, 1, nullptr, 0, 0, 0x00550009)); // DSTINVERT
    EXPECT_EQ(RowOf(target), (std::vector<uint32_t>{0xF0, 0x0F}));
    ASSERT_TRUE(BitBlt(target.dc, 0, 0, 2, 1, nullptr, 0, 0, WHITENESS));
    EXPECT_EQ(RowOf(target), (std::vector<uint32_t>{0xFF, 0xFF}));
    EXPECT_FALSE(BitBlt(target.dc, 0, 0, 2, 1, nullptr, 0, 0, SRCCOPY)); // needs a source
}

TEST(AlphaBlend, Arithmetic)
{
    struct Case
    {
        uint32_t source; // BGRA words: 0xAARRGGBB
        uint32_t target;
        BYTE constant;
        BYTE format;
        uint32_t expected;
        const char* what;
    };
    // With AC_SRC_ALPHA the source is scaled by the constant, then the target is added, weighted
    // by 255 minus the scaled source alpha. With format 0 the constant weighs all four bytes:
    // alpha is r(255 * 127 / 255) = 127 or 0x7F, and each colour r(255 * 128 / 255) = 128 or 0x80.
    const Case cases[] = {
        {0x00000000, 0x80402010, 255, AC_SRC_ALPHA, 0x80402010, "transparent source leaves the target"},
        {0xFF0A141E, 0x80402010, 255, AC_SRC_ALPHA, 0xFF0A141E, "opaque source replaces it"},
        // 100 + r(255 * 127 / 255) = 227 and so on; alpha 128 + 127.
        {0x80193264, 0xFFFFFFFF, 255, AC_SRC_ALPHA, 0xFF98B1E3, "premultiplied half alpha over white"},
        // Constant alpha first: r(200 * 128 / 255) = 100, r(255 * 128 / 255) = 128.
        {0xFF3264C8, 0x00000000, 128, AC_SRC_ALPHA, 0x80193264, "constant alpha scales the premultiplied source"},
        {0x00FFFFFF, 0xFF000000, 128, 0, 0x7F808080, "constant alpha only: r((s * 128 + d * 127) / 255)"},
        {0x00FFFFFF, 0xFFFFFFFF, 255, AC_SRC_ALPHA, 0xFFFFFFFF, "colour above alpha saturates at 255"},
        {0x01020304, 0x05060708, 0, AC_SRC_ALPHA, 0x05060708, "constant alpha 0 changes nothing"},
        {0x01020304, 0x05060708, 0, 0, 0x05060708, "constant alpha 0 without per-pixel alpha"},
    };
    for (const Case& c : cases)
    {
        TestDib source(1, 1, 32);
        source.SetValue(0, 0, c.source);
        TestDib target(1, 1, 32);
        target.SetValue(0, 0, c.target);
        ASSERT_TRUE(AlphaBlend(target.dc, 0, 0, 1, 1, source.dc, 0, 0, 1, 1, Blend(c.constant, c.format))) << c.what;
        EXPECT_EQ(target.Value(0, 0), c.expected) << c.what << std::hex << " got " << target.Value(0, 0);
    }
}

TEST(AlphaBlend, MatchesTheFormulaForEveryAlphaAndConstant)
{
    // Source pixels with every alpha, premultiplied; the target a fixed colour.
    TestDib source(256, 1, 32);
    // Column a holds alpha a, and each colour is a fraction of it, so no colour exceeds its alpha,
    // as premultiplied pixels require.
    for (int a = 0; a < 256; ++a)
        source.SetValue(a, 0, uint32_t(a) << 24 | uint32_t(a * 200 / 255) << 16 | uint32_t(a * 90 / 255) << 8 |
                                  uint32_t(a * 17 / 255));
    // Since 255 is odd there are no exact halves: 127 gives 0 and 128 gives 1.
    auto r = [](int v) { return (v + 127) / 255; }; // round(v / 255) for v >= 0
    // Both ends, their neighbours and two middle values, because rounding slips show up most
    // easily close to 0 and 255.
    for (int k : {0, 1, 77, 128, 254, 255})
    {
        TestDib target(256, 1, 32);
        target.FillValue(0x40C08020);
        ASSERT_TRUE(AlphaBlend(target.dc, 0, 0, 256, 1, source.dc, 0, 0, 256, 1, Blend(BYTE(k), AC_SRC_ALPHA)));
        for (int x = 0; x < 256; ++x)
        {
            uint32_t s = source.Value(x, 0), d = 0x40C08020, got = target.Value(x, 0);
            // The source alpha is scaled and rounded before it weighs the target; rounding once at
            // the end could differ by one. For alpha 128 and constant 128 it is 64, and the
            // target's alpha 64 adds r(64 * 191) = 48, giving 112.
            int sa = r(int(s >> 24) * k);
            for (int shift = 0; shift < 32; shift += 8)
            {
                int sc = r(int(s >> shift & 255) * k);
                int expected = std::min(255, sc + r(int(d >> shift & 255) * (255 - sa)));
                ASSERT_EQ(int(got >> shift & 255), expected) << "alpha " << x << " constant " << k << " byte " << shift;
            }
        }
    }
}

TEST(AlphaBlend, OtherTargetsBlendTheirColours)
{
    TestDib source(1, 1, 32);
    source.SetValue(0, 0, 0x80193264); // premultiplied (200, 100, 50) at 128
    TestDib t24(1, 1, 24);
    t24.SetValue(0, 0, 0xFFFFFF);
    ASSERT_TRUE(AlphaBlend(t24.dc, 0, 0, 1, 1, source.dc, 0, 0, 1, 1, Blend(255, AC_SRC_ALPHA)));
    EXPECT_EQ(t24.Value(0, 0), 0x98B1E3u);
    TestDib t16(1, 1, 16);
    t16.SetValue(0, 0, 0x7FFF);
    ASSERT_TRUE(AlphaBlend(t16.dc, 0, 0, 1, 1, source.dc, 0, 0, 1, 1, Blend(255, AC_SRC_ALPHA)));
    // White in 5-5-5 expands to 255 per channel, so the blend gives the same 0x98B1E3 as on 24
    // bits, then loses three bits per channel: 19, 22 and 28.
    EXPECT_EQ(t16.Value(0, 0), uint32_t((0x98 >> 3) << 10 | (0xB1 >> 3) << 5 | (0xE3 >> 3)));
    TestDib t1(1, 1, 1);
    t1.SetValue(0, 0, 1);
    ASSERT_TRUE(AlphaBlend(t1.dc, 0, 0, 1, 1, source.dc, 0, 0, 1, 1, Blend(255, AC_SRC_ALPHA)));
    // The squared distance to white is 103² + 78² + 28² = 17,477, against 105,962 to black.
    EXPECT_EQ(t1.Value(0, 0), 1u); // (152, 177, 227) is nearer white

    // A source without alpha counts as opaque.
    TestDib opaque(1, 1, 24);
    opaque.SetValue(0, 0, 0x102030);
    // t24 still holds 0x98B1E3 from the first blend. Were the missing alpha taken as 0, the source
    // would be added to it, giving 0xA8D1FF instead of replacing it.
    ASSERT_TRUE(AlphaBlend(t24.dc, 0, 0, 1, 1, opaque.dc, 0, 0, 1, 1, Blend(255, AC_SRC_ALPHA)));
    EXPECT_EQ(t24.Value(0, 0), 0x102030u);
}

TEST(AlphaBlend, StretchesAndRefusesBadRectangles)
{
    TestDib source(2, 1, 32);
    FillRow(source, {0xFF000010, 0xFF000020});
    TestDib target(4, 1, 32);
    ASSERT_TRUE(AlphaBlend(target.dc, 0, 0, 4, 1, source.dc, 0, 0, 2, 1, Blend(255, AC_SRC_ALPHA)));
    EXPECT_EQ(RowOf(target), (std::vector<uint32_t>{0xFF000010, 0xFF000010, 0xFF000020, 0xFF000020}));

    // Unlike StretchBlt, which clips its source, AlphaBlend refuses a source rectangle that leaves
    // the bitmap on either side, a mirrored target, and a blend operation other than AC_SRC_OVER.
    EXPECT_FALSE(AlphaBlend(target.dc, 0, 0, 2, 1, source.dc, 1, 0, 2, 1, Blend(255, AC_SRC_ALPHA)));
    EXPECT_FALSE(AlphaBlend(target.dc, 0, 0, 2, 1, source.dc, -1, 0, 2, 1, Blend(255, AC_SRC_ALPHA)));
    EXPECT_FALSE(AlphaBlend(target.dc, 2, 0, -2, 1, source.dc, 0, 0, 2, 1, Blend(255, AC_SRC_ALPHA)));
    EXPECT_FALSE(AlphaBlend(target.dc, 0, 0, 2, 1, source.dc, 0, 0, 2, 1, BLENDFUNCTION{1, 0, 255, 0}));
    // Target clipping is fine.
    EXPECT_TRUE(AlphaBlend(target.dc, 3, 0, 2, 1, source.dc, 0, 0, 2, 1, Blend(255, AC_SRC_ALPHA)));
    // The pixel held 0xFF000020 before, so the new value proves that the visible half of the
    // overhanging blit was drawn.
    EXPECT_EQ(target.Value(3, 0), 0xFF000010u);
}

TEST(TransparentBlt, SkipsTheKeyColourInTheSourcesFormat)
{
    TestDib source(3, 1, 24);
    FillRow(source, {0xFF00FF, 0x123456, 0xFF00FE});
    TestDib target(3, 1, 24);
    target.FillValue(0x777777);
    ASSERT_TRUE(TransparentBlt(target.dc, 0, 0, 3, 1, source.dc, 0, 0, 3, 1, RGB(255, 0, 255)));
    // On 24 bits the match is exact: 0xFF00FE differs from the key by one step of blue and is
    // copied.
    EXPECT_EQ(RowOf(target), (std::vector<uint32_t>{0x777777, 0x123456, 0xFF00FE}));

    // A 16-bit source: the key is taken to 5-5-5 first, so near colours match too.
    TestDib source16(2, 1, 16);
    FillRow(source16, {0x7C1F, 0x001F}); // magenta, blue
    TestDib target16(2, 1, 24);
    target16.FillValue(0x777777);
    // 250, 1 and 254 reduce to 31, 0 and 31, which is 0x7C1F, so the first pixel counts as the key
    // although its colour is (255, 0, 255).
    ASSERT_TRUE(TransparentBlt(target16.dc, 0, 0, 2, 1, source16.dc, 0, 0, 2, 1, RGB(250, 1, 254)));
    EXPECT_EQ(RowOf(target16), (std::vector<uint32_t>{0x777777, 0x0000FF}));

    // Stretched, and alpha bytes of 32-bit sources do not take part.
    TestDib source32(1, 1, 32);
    source32.SetValue(0, 0, 0x80FF00FF);
    TestDib target32(2, 1, 32);
    ASSERT_TRUE(TransparentBlt(target32.dc, 0, 0, 2, 1, source32.dc, 0, 0, 1, 1, RGB(255, 0, 255)));
    // Nothing is copied despite the source's alpha 0x80; the zeros are what the new target held
    // before.
    EXPECT_EQ(RowOf(target32), (std::vector<uint32_t>{0, 0}));
    EXPECT_FALSE(TransparentBlt(target32.dc, 0, 0, -2, 1, source32.dc, 0, 0, 1, 1, 0));
}

TEST(WorldTransform, RotatesAndTranslatesBlits)
{
    TestDib source(3, 2, 8);
    FillRow(source, {1, 2, 3}, 0);
    FillRow(source, {4, 5, 6}, 1);
    TestDib target(4, 4, 8);
    // SetWorldTransform works only in GM_ADVANCED, so the mode has to be changed first; the call
    // returns the previous mode.
    ASSERT_EQ(SetGraphicsMode(target.dc, GM_ADVANCED), GM_COMPATIBLE);
    // A quarter turn clockwise on screen (y down), then 2 to the right: (x, y) -> (2 - y, x).
    XFORM turn = {0, 1, -1, 0, 2, 0};
    ASSERT_TRUE(SetWorldTransform(target.dc, &turn));
    ASSERT_TRUE(BitBlt(target.dc, 0, 0, 3, 2, source.dc, 0, 0, SRCCOPY));
    // Source row 0 becomes device column 1 read downwards, and row 1 becomes column 0. The pixel
    // square from (0, 0) to (1, 1) turns into x 1 to 2, so value 1 lands in device column 1, not
    // 2.
    std::vector<std::vector<uint32_t>> expected = {{4, 1, 0, 0}, {5, 2, 0, 0}, {6, 3, 0, 0}, {0, 0, 0, 0}};
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(RowOf(target, y), expected[y]) << "row " << y;

    // The same transform moves fills and pixels.
    COLORREF grey = GetPixel(target.dc, 1, 1); // logical (1, 1) is device (1, 1)
    EXPECT_EQ(grey, RGB(2, 2, 2));
    HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
    RECT r = {0, 0, 1, 1}; // device pixel (1, 0)
    FillRect(target.dc, &r, brush);
    DeleteObject(brush);
    // The fill maps the rectangle's area, which covers only device pixel (1, 0); its left
    // neighbour must keep the 4 from the blit.
    EXPECT_EQ(target.Value(1, 0), 9u);
    EXPECT_EQ(target.Value(0, 0), 4u);
}

TEST(WorldTransform, ScalesStretchAndTranslations)
{
    TestDib source(2, 1, 8);
    FillRow(source, {7, 8});
    TestDib target(6, 2, 8);
    SetGraphicsMode(target.dc, GM_ADVANCED);
    // x becomes 2x + 1 and y becomes 2y, so the 2x1 blit covers device columns 1 to 4 and rows 0
    // to 1, and each source pixel becomes a 2x2 block.
    XFORM scale = {2, 0, 0, 2, 1, 0};
    ASSERT_TRUE(SetWorldTransform(target.dc, &scale));
    ASSERT_TRUE(BitBlt(target.dc, 0, 0, 2, 1, source.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(RowOf(target, 0), (std::vector<uint32_t>{0, 7, 7, 8, 8, 0}));
    EXPECT_EQ(RowOf(target, 1), (std::vector<uint32_t>{0, 7, 7, 8, 8, 0}));
}

TEST(AlphaBlend, RandomPixelsOnEveryTargetLayoutFollowTheFormula)
{
    // Random sources are mostly not premultiplied, so the saturation matters too.
    std::mt19937 random(5);
    auto r = [](int v) { return (v + 127) / 255; };
    for (int targetBits : {32, 24, 16})
        for (bool topDown : {false, true})
            for (int k : {255, 128, 1})
            {
                // Source and target get opposite row orders, and the odd width of 41 gives 24-bit
                // and 16-bit target rows padding, so a mix-up of stride or direction changes the
                // result.
                TestDib source(37, 9, 32, {}, !topDown);
                TestDib target(41, 11, targetBits, {}, topDown);
                for (int y = 0; y < 9; ++y)
                    for (int x = 0; x < 37; ++x)
                        source.SetValue(x, y, random());
                // Bit 15 carries no colour in a 5-5-5 pixel, so it is kept clear in the random
                // values.
                for (int y = 0; y < 11; ++y)
                    for (int x = 0; x < 41; ++x)
                        target.SetValue(x, y, random() & (targetBits == 16 ? 0x7FFF : 0xFFFFFFFF));
                // Same size, depth and row order as the target, so the raw bytes can be copied.
                // The formula needs the old pixels after the blend has overwritten them.
                TestDib before(41, 11, targetBits, {}, topDown);
                std::memcpy(before.bits, target.bits, target.stride * 11);
                ASSERT_TRUE(AlphaBlend(target.dc, 3, 2, 30, 8, source.dc, 5, 1, 30, 8, Blend(BYTE(k), AC_SRC_ALPHA)));
                PixelFormat format(targetBits, nullptr, 0);
                for (int y = 0; y < 11; ++y)
                    for (int x = 0; x < 41; ++x)
                    {
                        uint32_t old = before.Value(x, y);
                        uint32_t expected = old;
                        if (x >= 3 && x < 33 && y >= 2 && y < 10)
                        {
                            // Target (3, 2) corresponds to source (5, 1), hence x + 2 and y - 1.
                            // ToBgra supplies alpha 0 for 24-bit and 16-bit targets.
                            uint32_t s = source.Value(x + 2, y - 1), d = format.ToBgra(old), out = 0;
                            int sa = r(int(s >> 24) * k);
                            for (int shift = 0; shift < 32; shift += 8)
                            {
                                int sc = r(int(s >> shift & 255) * k);
                                // A colour above its alpha can push the sum past 255; without the
                                // limit it would carry into the next channel of the word.
                                out |= uint32_t(std::min(255, sc + r(int(d >> shift & 255) * (255 - sa)))) << shift;
                            }
                            // Converts back to the target's depth: 32 bits keep the blended alpha,
                            // 24 bits drop it, and 16 bits also lose the low three bits of each
                            // channel.
                            expected = format.FromBgra(out);
                        }
                        // Outside the rectangle expected is still the old value, so this also
                        // checks that the blend writes nothing beyond its edges.
                        ASSERT_EQ(target.Value(x, y), expected)
                            << targetBits << " bits, top-down " << topDown << ", constant " << k << " at " << x << ","
                            << y;
                    }
            }
}
