// GDI objects and device contexts: handles, selection, object records, saved states,
// transforms and the screen.
#include "GdiTestSupport.h"
#include "platform/user/Paint.h"

#include "platform/kernel/KernelObject.h"
#include "platform/kernel/WinError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

// Checks through the GDI API how handles, selections, object records and device context state
// behave, including the calls that must fail. Many tests work on a TestDib, whose bitmap starts
// out selected in its own DC. A bitmap can be in one DC at a time, so the order of SelectObject
// calls matters: a test takes the bitmap out before offering it elsewhere, and has it selected in
// its own DC again by the end. Most checks compare a return value, while the drawing tests read
// pixels back.
TEST(GdiHandles, StaleAndForgedHandlesFailCleanly)
{
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    ASSERT_NE(brush, nullptr);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(uintptr_t(0x12345))));
    EXPECT_FALSE(DeleteObject(nullptr));
    RECT r = {0, 0, 1, 1};
    TestDib dib(1, 1, 24);
    EXPECT_FALSE(FillRect(dib.dc, &r, brush));
    EXPECT_EQ(SelectObject(dib.dc, brush), nullptr);

    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(DeleteObject(dc)); // DCs go with DeleteDC
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
    EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, nullptr, 0, 0, WHITENESS));
}

// CloseHandle must refuse both kinds of GDI handle, and the size query afterwards shows that the
// bitmap survived the attempt.
TEST(GdiHandles, AreNotKernelHandles)
{
    TestDib dib(1, 1, 8);
    EXPECT_FALSE(CloseHandle(dib.bitmap));
    EXPECT_FALSE(CloseHandle(dib.dc));
    // A null buffer asks only for the size of the record, which for a DIB section is the longer
    // DIBSECTION.
    EXPECT_EQ(GetObjectW(dib.bitmap, 0, nullptr), static_cast<int>(sizeof(DIBSECTION)));
}

TEST(Selection, ABitmapLivesInOneDcAtATimeAndIsNotDeletedWhileSelected)
{
    TestDib dib(2, 2, 24);
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, dib.bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(dib.bitmap));
    // Deselected, it can go to the other DC; the displaced stock bitmap comes back.
    HGDIOBJ inDib = SelectObject(dib.dc, dib.previous);
    EXPECT_EQ(inDib, dib.bitmap);
    HGDIOBJ stock = SelectObject(other, dib.bitmap);
    // The DCs share one stock bitmap, so the handle that other gives up equals the one dib.dc gave
    // up earlier.
    EXPECT_EQ(stock, dib.previous);
    // This has to come first: while other holds the bitmap, dib.dc could not take it back.
    SelectObject(other, stock);
    SelectObject(dib.dc, dib.bitmap);
    // Deleting the DC releases its selection.
    HDC third = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dib.dc, 2, 2);
    SelectObject(third, bitmap);
    DeleteDC(third);
    EXPECT_TRUE(DeleteObject(bitmap));
    DeleteDC(other);
}

TEST(Selection, DrawingOnADeselectedBitmapsDcChangesOnlyTheStockBitmap)
{
    TestDib dib(1, 1, 24);
    SelectObject(dib.dc, dib.previous);
    // WHITENESS reads no source, so the source DC may be null. The call succeeds because the DC
    // still has a bitmap to draw on.
    EXPECT_TRUE(BitBlt(dib.dc, 0, 0, 1, 1, nullptr, 0, 0, WHITENESS));
    EXPECT_EQ(dib.Value(0, 0), 0u);
    SelectObject(dib.dc, dib.bitmap);
    EXPECT_TRUE(BitBlt(dib.dc, 0, 0, 1, 1, nullptr, 0, 0, WHITENESS));
    EXPECT_EQ(dib.Value(0, 0), 0xFFFFFFu);
}

TEST(BitmapRecords, GetObjectDescribesBitmapsAndBrushes)
{
    TestDib dib(33, 5, 1, {}, true);
    BITMAP bm = {};
    ASSERT_EQ(GetObjectW(dib.bitmap, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmWidth, 33);
    EXPECT_EQ(bm.bmHeight, 5);
    // 33 pixels at 1 bit round up to two 32-bit words, so 8 bytes a row, and five rows give the 40
    // bytes of biSizeImage below.
    EXPECT_EQ(bm.bmWidthBytes, 8);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(bm.bmBits, dib.bits);
    DIBSECTION ds = {};
    ASSERT_EQ(GetObjectW(dib.bitmap, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
    // The negative height marks rows stored top-down, while bmHeight above stays positive.
    EXPECT_EQ(ds.dsBmih.biHeight, -5);
    EXPECT_EQ(ds.dsBmih.biSizeImage, 40u);

    HBITMAP ddb = CreateBitmap(33, 5, 1, 1, nullptr);
    // The buffer has room for a DIBSECTION, but a device-dependent bitmap fills only the leading
    // BITMAP and returns that size.
    ASSERT_EQ(GetObjectW(ddb, sizeof(ds), &ds), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 6); // device-dependent rows are padded to 2 bytes
    EXPECT_EQ(ds.dsBm.bmBits, nullptr);
    DeleteObject(ddb);

    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    LOGBRUSH lb = {};
    ASSERT_EQ(GetObjectW(brush, sizeof(lb), &lb), static_cast<int>(sizeof(LOGBRUSH)));
    EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_SOLID));
    EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
    DeleteObject(brush);
    // Four bytes cannot hold a BITMAP, so the call returns 0.
    EXPECT_EQ(GetObjectW(dib.bitmap, 4, &bm), 0);
}

// The new bitmap takes its depth from what the DC draws on. A fresh memory DC holds the 1-bit
// stock bitmap, so it yields a monochrome bitmap, not one of screen depth.
TEST(BitmapRecords, CompatibleBitmapsFollowTheDc)
{
    struct Case
    {
        int selectedBits; // 0: a fresh memory DC, -1: the screen
        int expectedBits;
    };
    for (Case c : {Case{0, 1}, Case{-1, 32}, Case{8, 8}, Case{16, 16}})
    {
        HDC dc = nullptr;
        // Declared outside the branch so that the DC borrowed from it lasts until the checks are
        // done.
        std::unique_ptr<TestDib> dib;
        if (c.selectedBits == 0)
            dc = CreateCompatibleDC(nullptr);
        else if (c.selectedBits < 0)
            dc = GetDC(nullptr);
        else
        {
            dib = std::make_unique<TestDib>(1, 1, c.selectedBits);
            dc = dib->dc;
        }
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 7, 3);
        BITMAP bm = {};
        ASSERT_EQ(GetObjectW(bitmap, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
        EXPECT_EQ(bm.bmBitsPixel, c.expectedBits);
        EXPECT_EQ(bm.bmWidth, 7);
        DeleteObject(bitmap);
        // Each DC goes back the way it came: DeleteDC for a created one, ReleaseDC for the screen.
        // The DIB cases need neither, as the DC belongs to the TestDib.
        if (c.selectedBits == 0)
            DeleteDC(dc);
        else if (c.selectedBits < 0)
            ReleaseDC(nullptr, dc);
    }
}

TEST(BitmapRecords, CreateBitmapTakesWordAlignedTopDownRows)
{
    const BYTE rows[] = {0x80, 0x00, 0x40, 0x00}; // 9 x 2 at 1 bit: 2 bytes a row
    HBITMAP bitmap = CreateBitmap(9, 2, 1, 1, rows);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The high bit is the leftmost pixel: 0x80 sets pixel 0 of the first row and 0x40 pixel 1 of
    // the second. Set bits read as white, clear ones as black.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    // A zero size gives the stock bitmap, which DeleteObject leaves in place.
    HBITMAP stock = CreateBitmap(0, 5, 1, 8, nullptr);
    EXPECT_NE(stock, nullptr);
    EXPECT_TRUE(DeleteObject(stock));
    BITMAP bm = {};
    EXPECT_EQ(GetObjectW(stock, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmWidth, 1);
}

TEST(DeviceContexts, ScreenAndCapabilities)
{
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // The memory DC answers like the screen although its own bitmap is 1 bit deep, because
    // capabilities describe the device and not the selection.
    for (HDC dc : {screen, memory})
    {
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
        EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1920);
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1080);
        EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT);
        EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHDIB);
    }
    // The screen is drawable and readable like any bitmap, and takes no bitmap.
    EXPECT_TRUE(SetPixel(screen, 1919, 1079, RGB(1, 2, 3)) == RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(screen, 1919, 1079), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(screen, 1920, 0), CLR_INVALID);
    TestDib dib(1, 1, 24);
    // The bitmap is taken out first, so the refusal below comes from the screen DC and not from
    // the bitmap being in use.
    SelectObject(dib.dc, dib.previous);
    EXPECT_EQ(SelectObject(screen, dib.bitmap), nullptr);
    SelectObject(dib.dc, dib.bitmap);
    // A DC from CreateCompatibleDC is not released but deleted, so ReleaseDC returns 0 and
    // DeleteDC still has to follow.
    EXPECT_EQ(ReleaseDC(nullptr, memory), 0);
    DeleteDC(memory);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(uintptr_t(8))), nullptr);

}

TEST(DeviceContexts, WorldTransformRules)
{
    HDC dc = CreateCompatibleDC(nullptr);
    XFORM shift = {1, 0, 0, 1, 5, 7};
    EXPECT_FALSE(SetWorldTransform(dc, &shift)); // GM_COMPATIBLE
    EXPECT_EQ(SetGraphicsMode(dc, GM_ADVANCED), GM_COMPATIBLE);
    EXPECT_TRUE(SetWorldTransform(dc, &shift));
    // The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse. The refused call leaves the
    // shift in force, as the products below show.
    XFORM singular = {1, 2, 2, 4, 0, 0};
    EXPECT_FALSE(SetWorldTransform(dc, &singular));
    EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), 0); // not with a non-identity transform

    XFORM scale = {2, 0, 0, 3, 0, 0};
    // x becomes (x + 5) * 2 = 2x + 10 and y becomes (y + 7) * 3 = 3y + 21.
    ASSERT_TRUE(ModifyWorldTransform(dc, &scale, MWT_RIGHTMULTIPLY)); // shift, then scale
    XFORM got = {};
    ASSERT_TRUE(GetWorldTransform(dc, &got));
    EXPECT_FLOAT_EQ(got.eM11, 2);
    EXPECT_FLOAT_EQ(got.eM22, 3);
    EXPECT_FLOAT_EQ(got.eDx, 10);
    EXPECT_FLOAT_EQ(got.eDy, 21);
    ASSERT_TRUE(SetWorldTransform(dc, &shift));
    // Now x becomes 2x + 5 and y becomes 3y + 7: the offsets are not scaled.
    ASSERT_TRUE(ModifyWorldTransform(dc, &scale, MWT_LEFTMULTIPLY)); // scale, then shift
    ASSERT_TRUE(GetWorldTransform(dc, &got));
    EXPECT_FLOAT_EQ(got.eDx, 5);
    EXPECT_FLOAT_EQ(got.eDy, 7);
    EXPECT_FLOAT_EQ(got.eM11, 2);
    // MWT_IDENTITY ignores the matrix, so null will do. Without this reset the switch back to
    // GM_COMPATIBLE would fail as it did above.
    ASSERT_TRUE(ModifyWorldTransform(dc, nullptr, MWT_IDENTITY));
    EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), GM_ADVANCED);

    POINT org = {9, 9};
    SIZE ext = {0, 0};
    EXPECT_TRUE(GetWindowOrgEx(dc, &org));
    EXPECT_EQ(org.x, 0);
    EXPECT_TRUE(GetViewportOrgEx(dc, &org));
    EXPECT_EQ(org.y, 0);
    EXPECT_TRUE(GetWindowExtEx(dc, &ext));
    EXPECT_EQ(ext.cx, 1);
    EXPECT_TRUE(GetViewportExtEx(dc, &ext));
    EXPECT_EQ(ext.cy, 1);
    // 7 is no stretch mode. The next call returns the default as the previous mode, so the refused
    // one changed nothing.
    EXPECT_EQ(SetStretchBltMode(dc, 7), 0);
    EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
    DeleteDC(dc);
}

TEST(DeviceContexts, RestoreDcBringsBackModesTransformAndSelection)
{
    TestDib dib(2, 2, 24);
    SetStretchBltMode(dib.dc, COLORONCOLOR);
    int level = SaveDC(dib.dc);
    EXPECT_EQ(level, 1);
    SetGraphicsMode(dib.dc, GM_ADVANCED);
    XFORM shift = {1, 0, 0, 1, 1, 0};
    SetWorldTransform(dib.dc, &shift);
    SetStretchBltMode(dib.dc, HALFTONE);
    EXPECT_EQ(SaveDC(dib.dc), 2);
    // Swapped out after both saves, so that the restore has a selection to undo.
    SelectObject(dib.dc, dib.previous);
    // A positive number names a level: going to 1 drops level 2 as well, whereas -1 would mean the
    // latest save.
    EXPECT_TRUE(RestoreDC(dib.dc, 1));
    EXPECT_EQ(GetGraphicsMode(dib.dc), GM_COMPATIBLE);
    EXPECT_EQ(GetStretchBltMode(dib.dc), COLORONCOLOR);
    EXPECT_FALSE(RestoreDC(dib.dc, -1)); // both levels are gone
    // The bitmap is selected again: drawing reaches it.
    SetPixel(dib.dc, 0, 0, RGB(0, 0, 255));
    // Blue is the low byte of a 24-bit DIB pixel but the high one of a COLORREF. Had the shift
    // survived, the pixel would have landed at (1, 0).
    EXPECT_EQ(dib.Value(0, 0), 0x0000FFu);
    EXPECT_FALSE(RestoreDC(dib.dc, 0));
}

// Threads share no objects of their own, only what GDI keeps behind the handles. The colour RGB(t,
// i, 0) differs for each thread and round, so drawing with another thread's brush would show in
// the pixel.
TEST(DeviceContexts, ThreadsCreateDrawAndDeleteAtOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
            {
                TestDib a(16, 16, 24), b(8, 8, 8);
                HBRUSH brush = CreateSolidBrush(RGB(t, i, 0));
                RECT r = {0, 0, 16, 16};
                FillRect(a.dc, &r, brush);
                DeleteObject(brush);
                if (!StretchBlt(b.dc, 0, 0, 8, 8, a.dc, 0, 0, 16, 16, SRCCOPY) ||
                    GetPixel(a.dc, 3, 3) != RGB(t, i, 0))
                    ++failures;
            }
        });
    // The threads use failures by reference, so all must be joined before it is read. Destroying a
    // joinable std::thread would also end the program.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
}
