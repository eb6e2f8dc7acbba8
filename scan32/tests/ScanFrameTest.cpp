// A scanner's frames checked against their description and turned into DIB rows.
#include "scan32/ScanFrame.h"

#include "platform/gdi/PictureLimits.h"

#include <gtest/gtest.h>

namespace
{
// Feeds hand-made layouts and bytes to the frame functions and compares the results with values
// worked out by hand; no scanner is involved. CheckScanFrame and ScanFrameToPage answer with a
// text, where empty means accepted, so the tables compare empty() with the expected verdict. The
// later tests build on the first: a sound layout, then data that fits it, then the rows made from
// that data, and last the resolution and line limits.
TEST(ScanFrames, TheDescriptionIsAcceptedOnlyWhenItAddsUp)
{
    // The shortest accepted line follows from 39 pixels: 5 bytes at one bit (39 / 8 rounded up),
    // 39 for 8-bit grey, 78 for 16-bit grey, 117 for 8-bit RGB. Longer lines pass as padding (240
    // where 16-bit RGB needs 234), while one byte less, 38 or 116, is refused. A line count of -1
    // means unknown; 0 and -2 are errors.
    struct Case
    {
        ScanFrameLayout layout;
        bool accepted;
    } cases[] = {
        {{kScanFrameGray, 5, 39, 39, 1}, true},
        {{kScanFrameGray, 39, 39, 39, 8}, true},
        {{kScanFrameGray, 78, 39, 39, 16}, true},
        {{kScanFrameRgb, 117, 39, 39, 8}, true},
        {{kScanFrameRgb, 240, 39, 39, 16}, true},     // padded lines
        {{kScanFrameGray, 39, 39, -1, 8}, true},      // a hand scanner
        {{2, 39, 39, 39, 8}, false},                  // one colour of a three-pass scan
        {{kScanFrameGray, 39, 39, 39, 4}, false},
        {{kScanFrameRgb, 5, 39, 39, 1}, false},
        {{kScanFrameGray, 39, 39, 0, 8}, false},      // no lines
        {{kScanFrameGray, 39, 39, -2, 8}, false},
        {{kScanFrameGray, 0, 0, 39, 8}, false},
        {{kScanFrameGray, 38, 39, 39, 8}, false},     // lines shorter than their pixels
        {{kScanFrameRgb, 116, 39, 39, 8}, false},
        {{kScanFrameGray, -1, 39, 39, 8}, false},
        {{kScanFrameGray, 100000, 100000, 100000, 8}, false}, // beyond the picture limit
        {{kScanFrameRgb, 0x7FFFFFFF, 20000, 20000, 8}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckScanFrame(c.layout).empty(), c.accepted)
            << c.layout.format << " " << c.layout.bytesPerLine << " " << c.layout.pixelsPerLine << " x "
            << c.layout.lines << " @ " << c.layout.depth << ": " << CheckScanFrame(c.layout);
}

TEST(ScanFrames, DataOfAnotherLengthThanDescribedIsRefused)
{
    const ScanFrameLayout layout{kScanFrameGray, 4, 3, 2, 8};
    // One byte more than the layout's 4 * 2 = 8, so that the case of size 9 still reads inside the
    // buffer.
    const std::vector<BYTE> data(9, 7);
    struct Case
    {
        size_t size;
        bool accepted;
    } cases[] = {{8, true}, {7, false}, {9, false}, {0, false}};
    for (const Case& c : cases)
    {
        ScanPage page;
        EXPECT_EQ(ScanFrameToPage(layout, data.data(), c.size, page).empty(), c.accepted) << c.size;
    }
    ScanPage page;
    // A null pointer is refused even when the size is right, with the same wording as a wrong
    // size.
    EXPECT_EQ(ScanFrameToPage(layout, nullptr, 8, page), "frame of 8 bytes where its parameters give 8");
    EXPECT_EQ(ScanFrameToPage(layout, data.data(), 0, page), "frame of 0 bytes where its parameters give 8");
    // Of unknown length: whole lines decide, a broken one is refused.
    const ScanFrameLayout hand{kScanFrameGray, 4, 3, -1, 8};
    // 8 bytes at 4 a line make 2 lines; 9 leave a broken third, and 0 is refused although it
    // divides evenly.
    EXPECT_TRUE(ScanFrameToPage(hand, data.data(), 8, page).empty());
    EXPECT_EQ(page.height, 2);
    EXPECT_FALSE(ScanFrameToPage(hand, data.data(), 9, page).empty());
    EXPECT_FALSE(ScanFrameToPage(hand, data.data(), 0, page).empty());
}

TEST(ScanFrames, RowsBecomeBottomUpDibRowsOfTheirDepth)
{
    // Rows are padded to 4 bytes and the last scanned line comes first. In the line art, 0xF0 0xC0
    // inverts to 0x0F 0x3F, and keeping just the 2 bits of pixels 9 and 10 turns the second byte
    // into 0x00.
    struct Case
    {
        ScanFrameLayout layout;
        std::vector<BYTE> data;
        int bitCount;
        std::vector<BYTE> rows;
    } cases[] = {
        // Line art: the scanner's 1 is black, the page's 0; the bits past the width stay 0.
        {{kScanFrameGray, 2, 10, 2, 1}, {0xF0, 0xC0, 0x0F, 0x40}, 1, {0xF0, 0x80, 0, 0, 0x0F, 0x00, 0, 0}},
        {{kScanFrameGray, 3, 3, 2, 8}, {1, 2, 3, 4, 5, 6}, 8, {4, 5, 6, 0, 1, 2, 3, 0}},
        // 16-bit samples in the machine's order keep their high byte.
        {{kScanFrameGray, 4, 2, 1, 16}, {0x34, 0x12, 0xFF, 0xAB}, 8, {0x12, 0xAB, 0, 0}},
        // Red, green, blue become blue, green, red; padding of the scanner's line is dropped.
        {{kScanFrameRgb, 4, 1, 2, 8}, {10, 20, 30, 99, 40, 50, 60, 99}, 24, {60, 50, 40, 0, 30, 20, 10, 0}},
        {{kScanFrameRgb, 6, 1, 1, 16}, {0, 1, 0, 2, 0, 3}, 24, {3, 2, 1, 0}},
    };
    for (const Case& c : cases)
    {
        ScanPage page;
        ASSERT_EQ(ScanFrameToPage(c.layout, c.data.data(), c.data.size(), page), "");
        EXPECT_EQ(page.bitCount, c.bitCount);
        EXPECT_EQ(page.width, c.layout.pixelsPerLine);
        EXPECT_EQ(page.height, c.layout.lines);
        EXPECT_EQ(page.rows, c.rows) << c.bitCount;
    }
}

TEST(ScanFrames, ResolutionsRoundTripThroughPixelsPerMetre)
{
    // 96 / 0.0254 is 3779.5 and rounds up to 3780. Zero, negative and too large resolutions (1e9
    // would overflow an int) give 0, meaning none.
    struct Case
    {
        double dpi;
        int pelsPerMeter;
    } cases[] = {{96, 3780}, {50, 1969}, {300, 11811}, {0, 0}, {-5, 0}, {1e9, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ScanPelsPerMeter(c.dpi), c.pelsPerMeter) << c.dpi;
    EXPECT_EQ(ScanDotsPerInch(3779), 96);
    EXPECT_EQ(ScanDotsPerInch(1969), 50);
    EXPECT_EQ(ScanDotsPerInch(11811), 300);
}

TEST(ScanFrames, UnknownLengthsAreBoundedByThePictureLimit)
{
    const ScanFrameLayout layout{kScanFrameGray, 1000, 1000, -1, 8};
    EXPECT_EQ(static_cast<uint64_t>(ScanFrameMaxLines(layout)), kMaxDecodedPixels / 1000);
    EXPECT_EQ(ScanFrameMaxLines(ScanFrameLayout{}), 0);
}
} // namespace
