/*
 * Checks the image list functions by drawing into small memory bitmaps and reading single pixels
 * back, so no window is needed. Picture makes the source bitmaps, Strip a pair of test images, and
 * Canvas a target in a known colour; where that colour survives a draw, the image was transparent.
 * Source pixels are written as 0x00RRGGBB, while GetPixel and the expectations use COLORREF, so
 * the two forms are not interchangeable. The tests free their own bitmaps and lists.
 */
#include "platform/comctl/CommCtrl.h"
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A 32-bit DIB section of w x h filled by a function of (x, y) giving 0xAARRGGBB.
template <class F>
HBITMAP Picture(int w, int h, F pixel)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the rows run top down, so pixel (x, y) is at y * w + x. Rows of
    // 32-bit pixels need no padding.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // The pixel memory belongs to the bitmap and goes with it; the caller frees both with
    // DeleteObject.
    HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* p = static_cast<uint32_t*>(bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[y * w + x] = pixel(x, y);
    return b;
}

// A memory DC over a 32-bit surface filled with a colour.
struct Canvas
{
    HDC dc;
    HBITMAP bitmap;
    // The bitmap the DC was created with, kept so that it can be put back before the DC is
    // deleted.
    HGDIOBJ old;
    Canvas(int w, int h, uint32_t fill)
    {
        bitmap = Picture(w, h, [fill](int, int) { return fill; });
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
    }
    ~Canvas()
    {
        // The order matters: a bitmap cannot be deleted while it is selected into a DC, so the old
        // one goes back first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

// DIB pixel values, not COLORREFs: kRed reads back as RGB(255, 0, 0). The alpha byte is 0 in all
// four, and the 32-bit lists below are still expected to draw such images as opaque.
constexpr uint32_t kRed = 0x00FF0000, kBlue = 0x000000FF, kMagenta = 0x00FF00FF, kGrey = 0x00808080;

// Two 4x4 images side by side: a red one with a magenta top-left corner, a blue one.
HBITMAP Strip()
{
    return Picture(8, 4, [](int x, int y) { return x < 4 ? (x == 0 && y == 0 ? kMagenta : kRed) : kBlue; });
}

TEST(ImageList, AddMaskedDrawsTransparentAndOnTheBackgroundColour)
{
    HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 0, 1);
    ASSERT_NE(list, nullptr);
    HBITMAP strip = Strip();
    // Returns the index of the first image added. The strip is 8 wide and an image 4, so one call
    // adds two.
    EXPECT_EQ(ImageList_AddMasked(list, strip, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 4);
    EXPECT_EQ(cy, 4);

    struct Case
    {
        UINT style;
        COLORREF background;
        COLORREF corner;
    };
    const Case cases[] = {
        {ILD_TRANSPARENT, RGB(0, 255, 0), RGB(128, 128, 128)}, // the canvas shows through
        {ILD_NORMAL, CLR_NONE, RGB(128, 128, 128)},
        {ILD_NORMAL, RGB(0, 255, 0), RGB(0, 255, 0)}, // filled with the list's background
    };
    // The image is drawn at (2, 2) and covers 2 to 5 both ways: (2, 2) is its masked corner, (3,
    // 3) is plain red, and (6, 6) is the first pixel beyond it on the diagonal.
    for (const Case& c : cases)
    {
        Canvas canvas(10, 10, kGrey);
        ImageList_SetBkColor(list, c.background);
        ASSERT_TRUE(ImageList_Draw(list, 0, canvas.dc, 2, 2, c.style));
        EXPECT_EQ(canvas.At(2, 2), c.corner) << c.style;
        EXPECT_EQ(canvas.At(3, 3), RGB(255, 0, 0));
        EXPECT_EQ(canvas.At(6, 6), RGB(128, 128, 128)); // outside the image
    }
    // The call returns the previous colour, here the green of the last case, and also clears the
    // background for the draws below.
    EXPECT_EQ(ImageList_SetBkColor(list, CLR_NONE), RGB(0, 255, 0));

    // The second image, a part of it by DrawEx, and a blend with the given colour.
    Canvas canvas(10, 10, kGrey);
    // Draws only a 2 x 2 part, so (2, 2) keeps the canvas colour although the image itself is 4 x
    // 4.
    ASSERT_TRUE(ImageList_DrawEx(list, 1, canvas.dc, 0, 0, 2, 2, CLR_NONE, CLR_DEFAULT, ILD_NORMAL));
    EXPECT_EQ(canvas.At(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(2, 2), RGB(128, 128, 128));
    // A width and height of 0 mean the whole image. Blue is mixed half and half with the given
    // white, not with the grey canvas: 0 and 255 give 128 for red and green, and blue stays 255.
    ASSERT_TRUE(ImageList_DrawEx(list, 1, canvas.dc, 5, 5, 0, 0, CLR_NONE, RGB(255, 255, 255), ILD_BLEND50));
    EXPECT_EQ(canvas.At(6, 6), RGB(128, 128, 255));
    DeleteObject(strip);
    EXPECT_TRUE(ImageList_Destroy(list));
}

// Adding with a mask colour also changes the caller's bitmap, so a strip that has been through it
// no longer holds that colour.
TEST(ImageList, AddMaskedBlackensTheMaskColourInTheSource)
{
    HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 0, 1);
    HBITMAP strip = Strip();
    ASSERT_EQ(ImageList_AddMasked(list, strip, RGB(255, 0, 255)), 0);
    DIBSECTION ds{};
    // Asking for a full DIBSECTION works only for a DIB section, and its dsBm.bmBits gives direct
    // access to the pixels.
    ASSERT_EQ(GetObjectW(strip, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
    const auto* bits = static_cast<const uint32_t*>(ds.dsBm.bmBits);
    // The top byte is masked off so that only the colour is compared. Index 4 below is the first
    // pixel of the blue image.
    EXPECT_EQ(bits[0] & 0x00FFFFFFu, 0u);  // the magenta corner
    EXPECT_EQ(bits[1] & 0x00FFFFFFu, kRed); // the rest as it was
    EXPECT_EQ(bits[4] & 0x00FFFFFFu, kBlue);
    // The image still draws the corner as transparent.
    Canvas canvas(4, 4, kGrey);
    ImageList_Draw(list, 0, canvas.dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(canvas.At(0, 0), RGB(128, 128, 128));
    EXPECT_EQ(canvas.At(1, 0), RGB(255, 0, 0));
    ImageList_Destroy(list);
    DeleteObject(strip);
}

TEST(ImageList, AddWithAMaskBitmapReplaceAndRemove)
{
    // Room for two images and a growth of 0, yet four are added below: the list must still grow
    // when it is full.
    HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 0);
    HBITMAP strip = Strip();
    // Mask: white (outside) on the left column of both images.
    HBITMAP mask = Picture(8, 4, [](int x, int) { return x % 4 == 0 ? 0x00FFFFFFu : 0u; });
    EXPECT_EQ(ImageList_Add(list, strip, mask), 0);
    // The same strip again without a mask, so images 2 and 3 are opaque throughout, including the
    // left column that is masked in 0 and 1.
    EXPECT_EQ(ImageList_Add(list, strip, nullptr), 2);
    EXPECT_EQ(ImageList_GetImageCount(list), 4);
    {
        Canvas canvas(8, 8, kGrey);
        ImageList_Draw(list, 1, canvas.dc, 0, 0, ILD_TRANSPARENT);
        EXPECT_EQ(canvas.At(0, 1), RGB(128, 128, 128));
        EXPECT_EQ(canvas.At(1, 1), RGB(0, 0, 255));
        ImageList_Draw(list, 3, canvas.dc, 4, 4, ILD_TRANSPARENT); // no mask: all of it
        EXPECT_EQ(canvas.At(4, 5), RGB(0, 0, 255));
    }
    HBITMAP blue = Picture(4, 4, [](int, int) { return kBlue; });
    // Replacing without a mask must also drop the old one: the left column of image 0 was
    // transparent before, and (0, 0) is expected to be blue below.
    EXPECT_TRUE(ImageList_Replace(list, 0, blue, nullptr));
    // Later images move down by one, so image 0 keeps its index and can be checked afterwards.
    EXPECT_TRUE(ImageList_Remove(list, 1));
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    {
        Canvas canvas(4, 4, kGrey);
        ImageList_Draw(list, 0, canvas.dc, 0, 0, ILD_TRANSPARENT);
        EXPECT_EQ(canvas.At(0, 0), RGB(0, 0, 255));
    }
    EXPECT_TRUE(ImageList_RemoveAll(list));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    DeleteObject(blue);
    DeleteObject(mask);
    DeleteObject(strip);
    ImageList_Destroy(list);
}

TEST(ImageList, AlphaImagesBlendOverTheCanvas)
{
    HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR32, 1, 1);
    // Premultiplied half-transparent white.
    HBITMAP half = Picture(2, 2, [](int, int) { return 0x80808080u; });
    ASSERT_EQ(ImageList_Add(list, half, nullptr), 0);
    Canvas canvas(2, 2, 0x00000000);
    ImageList_Draw(list, 0, canvas.dc, 0, 0, ILD_NORMAL);
    const COLORREF c = canvas.At(0, 0);
    // One step either way is allowed for rounding in the blend.
    EXPECT_NEAR(GetRValue(c), 128, 1);
    DeleteObject(half);
    ImageList_Destroy(list);
}

TEST(ImageList, IconsInAndOut)
{
    HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 1, 1);
    HBITMAP strip = Strip();
    ASSERT_EQ(ImageList_AddMasked(list, strip, CLR_DEFAULT), 0); // the top-left pixel's colour
    HICON icon = ImageList_GetIcon(list, 0, ILD_NORMAL);
    ASSERT_NE(icon, nullptr);
    // Index 1 held the blue image and is overwritten, while AddIcon appends at 2. All three images
    // should now be the red one, with its transparent corner kept through the icon.
    EXPECT_EQ(ImageList_ReplaceIcon(list, 1, icon), 1);
    EXPECT_EQ(ImageList_AddIcon(list, icon), 2);
    Canvas canvas(12, 4, kGrey);
    // The images are placed side by side at x = 0, 4 and 8, which fills the 12 wide canvas.
    for (int i = 0; i < 3; ++i)
        ImageList_Draw(list, i, canvas.dc, i * 4, 0, ILD_TRANSPARENT);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(canvas.At(i * 4, 0), RGB(128, 128, 128)) << i;
        EXPECT_EQ(canvas.At(i * 4 + 1, 1), RGB(255, 0, 0)) << i;
    }
    // The icon is the caller's own copy, separate from the list, and has to be destroyed on its
    // own.
    DestroyIcon(icon);
    DeleteObject(strip);
    ImageList_Destroy(list);
}

TEST(ImageList, BadArgumentsGiveTheDocumentedResults)
{
    EXPECT_EQ(ImageList_Create(0, 16, ILC_COLOR24, 1, 1), nullptr);
    EXPECT_EQ(ImageList_Create(16, -1, ILC_COLOR24, 1, 1), nullptr);
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 1);
    HBITMAP strip = Strip(); // narrower than one image
    // The strip is 8 wide and an image 16, so it holds no whole image and nothing is added. The
    // list stays empty for the index checks that follow.
    EXPECT_EQ(ImageList_Add(list, strip, nullptr), -1);
    EXPECT_EQ(ImageList_AddMasked(list, nullptr, 0), -1);
    EXPECT_EQ(ImageList_ReplaceIcon(list, 5, nullptr), -1);
    EXPECT_FALSE(ImageList_Replace(list, 0, strip, nullptr));
    EXPECT_FALSE(ImageList_Remove(list, 0));
    // Uses -2 because -1 is a valid request here: it removes all images.
    EXPECT_FALSE(ImageList_Remove(list, -2));
    EXPECT_EQ(ImageList_GetIcon(list, 0, 0), nullptr);
    Canvas canvas(4, 4, kGrey);
    EXPECT_FALSE(ImageList_Draw(list, 0, canvas.dc, 0, 0, ILD_NORMAL));
    EXPECT_FALSE(ImageList_Draw(list, -1, canvas.dc, 0, 0, ILD_NORMAL));

    // A hundred thousand images: counted, drawn (blank until written) and bounded.
    ASSERT_TRUE(ImageList_SetImageCount(list, 100000));
    EXPECT_EQ(ImageList_GetImageCount(list), 100000);
    // The last valid index is the count less one. An image that was never written leaves the grey
    // canvas as it was.
    EXPECT_TRUE(ImageList_Draw(list, 99999, canvas.dc, 0, 0, ILD_TRANSPARENT));
    EXPECT_EQ(canvas.At(0, 0), RGB(128, 128, 128));
    EXPECT_FALSE(ImageList_Draw(list, 100000, canvas.dc, 0, 0, ILD_TRANSPARENT));
    EXPECT_TRUE(ImageList_Remove(list, 99999));
    EXPECT_EQ(ImageList_GetImageCount(list), 99999);
    // A count that cannot be met must fail without touching the images already there, so the old
    // count is read again.
    EXPECT_FALSE(ImageList_SetImageCount(list, 0xFFFFFFFFu));
    EXPECT_EQ(ImageList_GetImageCount(list), 99999);
    EXPECT_TRUE(ImageList_SetImageCount(list, 0));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);

    // A destroyed list is refused, not followed.
    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_FALSE(ImageList_Destroy(list));
    // Functions that return a count or an index report a dead list in their own way: 0 here, -1
    // from the add below.
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    EXPECT_EQ(ImageList_Add(list, strip, nullptr), -1);
    EXPECT_FALSE(ImageList_GetIconSize(list, nullptr, nullptr));
    DeleteObject(strip);
}
} // namespace
