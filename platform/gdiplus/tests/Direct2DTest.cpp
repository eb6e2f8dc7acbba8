// Direct2D frames on DCs: a bitmap drawn at half opacity under a rotation, the bound rectangle,
// interpolation modes, sizes and the state errors.
#include "platform/gdiplus/Direct2D.h"
#include "../../gdi/tests/GdiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Draws bitmaps through a Direct2D target bound to a GDI device context and checks the pixels that
// arrive in the DIB behind it. A test builds a Target, which makes the factory and then the target
// from it, binds a DC rectangle, draws between BeginDraw and EndDraw, and reads the DIB once
// EndDraw has succeeded. The last test walks through the refusals instead: oversized bitmaps, bad
// copies, drawing out of order and a DC that has gone away.
struct Target
{
    ID2D1Factory* factory = nullptr;
    ID2D1DCRenderTarget* target = nullptr;
    Target()
    {
        EXPECT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, &factory), S_OK);
        D2D1_RENDER_TARGET_PROPERTIES props{D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                            {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED}, 96, 96, 0, 0};
        EXPECT_EQ(factory->CreateDCRenderTarget(&props, &target), S_OK);
    }
    ~Target()
    {
        target->Release();
        factory->Release();
    }
    // The caller owns the returned bitmap and must release it before the Target goes out of scope.
    // The colour must already be premultiplied, since the bitmap is declared that way.
    ID2D1Bitmap* Solid(UINT w, UINT h, uint32_t premultipliedArgb)
    {
        std::vector<uint32_t> pixels(size_t(w) * h, premultipliedArgb);
        D2D1_BITMAP_PROPERTIES props{{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED}, 96, 96};
        ID2D1Bitmap* b = nullptr;
        EXPECT_EQ(target->CreateBitmap(D2D1_SIZE_U{w, h}, pixels.data(), w * 4, &props, &b), S_OK);
        return b;
    }
};

TEST(Direct2D, HalfOpaqueRotatedBitmapLandsTurnedAndBlended)
{
    TestDib dib(64, 64, 24); // bottom-up 24-bit, as the viewer's pictures
    Target t;
    RECT all{0, 0, 64, 64};
    ASSERT_EQ(t.target->BindDC(dib.dc, &all), S_OK);
    ID2D1Bitmap* red = t.Solid(32, 16, 0xFFFF0000);
    t.target->BeginDraw();
    D2D1_COLOR_F blue{0, 0, 1, 1};
    t.target->Clear(&blue);
    // 90 degrees about (32, 32): x' = 64 - y, y' = x.
    D2D1_MATRIX_3X2_F turn{0, 1, -1, 0, 64, 0};
    t.target->SetTransform(&turn);
    // Under the turn x 16..48, y 24..40 becomes x 24..40, y 16..48, so (32, 20) is covered only
    // after turning and (20, 32) only before it.
    D2D1_RECT_F dest{16, 24, 48, 40};
    t.target->DrawBitmap(red, &dest, 0.5f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
    ASSERT_EQ(t.target->EndDraw(), S_OK);
    red->Release();
    auto rgb = [&](int x, int y) { return dib.Value(x, y) & 0xFFFFFF; };
    uint32_t mixed = rgb(32, 20);
    // Half of red over half of blue is 127.5 in each channel, so either rounding passes.
    EXPECT_NEAR(int(mixed >> 16), 128, 1);
    EXPECT_NEAR(int(mixed & 0xFF), 128, 1);
    EXPECT_EQ(rgb(20, 32), 0x0000FFu); // inside the unturned rectangle, outside the turned one
    EXPECT_EQ(rgb(32, 46), mixed);
    EXPECT_EQ(rgb(2, 2), 0x0000FFu);
}

TEST(Direct2D, BoundRectangleAndInterpolation)
{
    TestDib dib(40, 40, 32, {}, true);
    dib.FillValue(0x00FFFFFF);
    Target t;
    RECT part{10, 10, 30, 30};
    ASSERT_EQ(t.target->BindDC(dib.dc, &part), S_OK);
    t.target->BeginDraw();
    // Nothing cleared: the DC's pixels stay where nothing is drawn.
    std::vector<uint32_t> checker = {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000};
    D2D1_BITMAP_PROPERTIES props{{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED}, 96, 96};
    ID2D1Bitmap* b = nullptr;
    ASSERT_EQ(t.target->CreateBitmap(D2D1_SIZE_U{2, 2}, checker.data(), 8, &props, &b), S_OK);
    // Coordinates start at the bound rectangle's corner: these squares land at 10..20 and 20..30
    // of the DC.
    D2D1_RECT_F left{0, 0, 10, 10}, right{10, 10, 20, 20};
    t.target->DrawBitmap(b, &left, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
    t.target->DrawBitmap(b, &right, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
    ASSERT_EQ(t.target->EndDraw(), S_OK);
    b->Release();
    auto rgb = [&](int x, int y) { return dib.Value(x, y) & 0xFFFFFF; };
    EXPECT_EQ(rgb(5, 5), 0xFFFFFFu);   // outside the bound rectangle
    EXPECT_EQ(rgb(11, 11), 0u);        // nearest: sharp quarters, at the rectangle's corner
    EXPECT_EQ(rgb(18, 11), 0xFFFFFFu);
    // Plain bilinear weighting gives about 122 here; the wide bounds only rule out a sharp black
    // or white quarter.
    uint32_t centre = rgb(25, 25) & 0xFF; // linear: grey where the four quarters meet
    EXPECT_GT(centre, 60u);
    EXPECT_LT(centre, 200u);
}

TEST(Direct2D, SizesStatesAndBadInput)
{
    Target t;
    EXPECT_EQ(t.target->GetMaximumBitmapSize(), 16384u);
    D2D1_BITMAP_PROPERTIES props{{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED}, 96, 96};
    ID2D1Bitmap* b = nullptr;
    // One pixel past the limit is refused, while 16384 itself is accepted below. Null data with
    // pitch 0 creates a bitmap without initial contents.
    EXPECT_EQ(t.target->CreateBitmap(D2D1_SIZE_U{16385, 1}, nullptr, 0, &props, &b), D2DERR_MAX_TEXTURE_SIZE_EXCEEDED);
    EXPECT_EQ(b, nullptr);
    ASSERT_EQ(t.target->CreateBitmap(D2D1_SIZE_U{16384, 1}, nullptr, 0, &props, &b), S_OK);
    uint32_t px = 0;
    // The right edge is exclusive, so 16385 reaches one column too far. The source holds a single
    // pixel, so the refusal has to come before any read.
    D2D1_RECT_U outside{16383, 0, 16385, 1};
    EXPECT_EQ(b->CopyFromMemory(&outside, &px, 8), E_INVALIDARG);
    D2D1_RECT_U one{16383, 0, 16384, 1};
    EXPECT_EQ(b->CopyFromMemory(&one, &px, 4), S_OK);
    EXPECT_EQ(b->CopyFromMemory(&one, nullptr, 4), E_INVALIDARG);
    b->Release();
    D2D1_BITMAP_PROPERTIES straight{{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_STRAIGHT}, 96, 96};
    EXPECT_EQ(t.target->CreateBitmap(D2D1_SIZE_U{4, 4}, nullptr, 0, &straight, &b), D2DERR_UNSUPPORTED_PIXEL_FORMAT);

    EXPECT_EQ(t.target->EndDraw(), D2DERR_WRONG_STATE);
    // BeginDraw returns nothing, so the missing binding can only be reported by EndDraw.
    t.target->BeginDraw(); // not bound
    EXPECT_EQ(t.target->EndDraw(), D2DERR_WRONG_STATE);
    // Left equals right, so the rectangle has no width although it is 4 high.
    RECT empty{5, 5, 5, 9};
    TestDib dib(8, 8, 32);
    EXPECT_EQ(t.target->BindDC(dib.dc, &empty), E_INVALIDARG);
    EXPECT_EQ(t.target->BindDC(nullptr, &empty), E_INVALIDARG);

    // A DC deleted after binding asks for a new target.
    HDC gone = CreateCompatibleDC(nullptr);
    RECT r{0, 0, 4, 4};
    ASSERT_EQ(t.target->BindDC(gone, &r), S_OK);
    DeleteDC(gone);
    t.target->BeginDraw();
    EXPECT_EQ(t.target->EndDraw(), D2DERR_RECREATE_TARGET);
    EXPECT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, nullptr), E_POINTER);
}
} // namespace
