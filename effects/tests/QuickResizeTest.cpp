// The quick sizes of the resize drop-down, on pictures made here, and the menu that offers them.
#include "effects/QuickResize.h"
#include "effects/ShownPictureEdits.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The pixel x, y from the top-left as COLORREF.
COLORREF Pixel(const NImage& image, int x, int y)
{
    // Row counts from the bottom of the picture, so y is flipped: y = 0 reads Row(height - 1). A
    // pixel is 3 bytes at 24 bits and 4 at 32, stored blue, green, red, which is why the bytes go
    // into RGB in reverse.
    const BYTE* p = image.Row(image.height - 1 - y) + x * (image.bitCount / 8);
    return RGB(p[2], p[1], p[0]);
}

TEST(QuickResize, EachItemGivesItsSize)
{
    struct Case
    {
        unsigned item;
        // w and h are the size before the call, width and height the size expected after it.
        int w, h;
        int width, height;
    };
    // Item 150 gives 558 rows for a height of 1000 and of 400, so its result follows the width
    // alone. Items 155 and 156 drop fractions: 1001 x 501 halves to 500 x 250, and 101 x 51 times
    // 1.5 is 151 x 76.
    const Case cases[] = {
        {150, 1000, 1000, 1000, 558}, {150, 1000, 400, 1000, 558}, {151, 1000, 1000, 1000, 620},
        {152, 900, 900, 900, 600},    {153, 1000, 1000, 1000, 750}, {154, 1000, 1000, 1000, 800},
        {155, 1001, 501, 500, 250},   {156, 101, 51, 151, 76},      {157, 10, 7, 20, 14},
        {158, 320, 320, 640, 480},    {159, 50, 50, 768, 576},      {169, 5000, 100, 1920, 1080},
        {173, 10, 10, 491, 340},      {174, 10, 10, 566, 377},      {176, 10, 10, 1133, 755},
        {178, 10, 10, 377, 566},      {180, 10, 10, 755, 1133},     {181, 10, 10, 576, 384},
        {183, 10, 10, 960, 768},      {187, 10, 10, 768, 960},      {188, 10, 10, 768, 1152},
    };
    for (const Case& c : cases)
    {
        NImage picture;
        ASSERT_TRUE(picture.Create(c.w, c.h, 24, RGB(200, 50, 10)));
        ASSERT_TRUE(ApplyQuickResize(picture, c.item, 1)) << c.item;
        EXPECT_EQ(picture.width, c.width) << c.item;
        EXPECT_EQ(picture.height, c.height) << c.item;
    }
    NImage picture;
    ASSERT_TRUE(picture.Create(10, 10, 24, 0));
    // 149 and 189 lie just outside the ids 150 to 188 and must be refused.
    EXPECT_FALSE(ApplyQuickResize(picture, 149, 1));
    EXPECT_FALSE(ApplyQuickResize(picture, 189, 1));
    NImage empty;
    // The item is valid here; the call must fail because the picture was never created.
    EXPECT_FALSE(ApplyQuickResize(empty, 158, 1));
}

TEST(QuickResize, ATallPictureIsCroppedAndAWideOneGetsBars)
{
    // 16:9 on 1000 x 1000: the centre rows stay.
    NImage tall;
    ASSERT_TRUE(tall.Create(1000, 1000, 24, RGB(0, 0, 255)));
    // The crop drops (1000 - 558) / 2 = 221 rows at the top, so rows 221 to 778 are painted green.
    // A crop that is one row off would show blue at one of the two corners checked below.
    ASSERT_TRUE(tall.FillRect(0, 221, 1000, 558, RGB(0, 255, 0)));
    ASSERT_TRUE(ApplyQuickResize(tall, 150, 9));
    EXPECT_EQ(Pixel(tall, 0, 0), RGB(0, 255, 0));
    EXPECT_EQ(Pixel(tall, 999, 557), RGB(0, 255, 0));

    // 16:9 on 1000 x 400: black bars of 79 pixels above and below.
    NImage wide;
    ASSERT_TRUE(wide.Create(1000, 400, 24, RGB(255, 255, 255)));
    ASSERT_TRUE(ApplyQuickResize(wide, 150, 9));
    ASSERT_EQ(wide.height, 558);
    // (558 - 400) / 2 = 79, so the picture fills rows 79 to 478; both sides of each edge are
    // checked.
    EXPECT_EQ(Pixel(wide, 500, 78), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(wide, 500, 79), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(wide, 500, 478), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(wide, 500, 479), RGB(0, 0, 0));

    // 640 x 480 on 320 x 320: enlarged to 480 x 480 between 80-pixel bars.
    NImage square;
    ASSERT_TRUE(square.Create(320, 320, 24, RGB(255, 255, 255)));
    ASSERT_TRUE(ApplyQuickResize(square, 158, 1));
    // The height limits the scale, 480 / 320 = 1.5, which leaves (640 - 480) / 2 = 80 columns on
    // either side and the picture in columns 80 to 559.
    EXPECT_EQ(Pixel(square, 79, 240), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(square, 80, 240), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(square, 559, 0), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(square, 560, 479), RGB(0, 0, 0));

    // A picture with alpha ends on the 24-bit canvas.
    NImage alpha;
    ASSERT_TRUE(alpha.Create(30, 20, 32, RGB(255, 0, 0)));
    // 30 x 20 has the same 3:2 shape as the 576 x 384 of item 181, so the depth must change even
    // where no bars are needed.
    ASSERT_TRUE(ApplyQuickResize(alpha, 181, 6));
    EXPECT_EQ(alpha.bitCount, 24);
}

TEST(QuickResize, TheSettingChoosesTheResampling)
{
    // Indexed by the scale type; types 0, 2 and 8 share mode 1.
    const int modes[] = {1, 0, 1, 7, 3, 6, 9, 10, 1};
    for (int type = 0; type <= 8; ++type)
        EXPECT_EQ(ResizeModeOfScaleType(type), modes[type]) << type;
}

TEST(QuickResize, TheMenuOffersTheDialogsAndEveryQuickSize)
{
    HMENU menu = nullptr;
    HMENU popup = BuildQuickResizeMenu(menu);
    ASSERT_NE(popup, nullptr);
    // Resize, canvas, separator, 39 sizes and 6 separators between them.
    ASSERT_EQ(GetMenuItemCount(popup), 2 + 1 + 39 + 6);
    EXPECT_EQ(GetMenuItemID(popup, 0), 40049u);
    EXPECT_EQ(GetMenuItemID(popup, 1), 40344u);
    EXPECT_EQ(GetMenuItemID(popup, 3), 150u);
    WCHAR text[64] = {};
    // MF_BYCOMMAND looks the entry up by its id, so separators don't shift it as they do the
    // positions used around it.
    GetMenuStringW(popup, 158, text, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::u16string(text), u"640 x 480 px\t(4:3)");
    EXPECT_EQ(GetMenuItemID(popup, 7), 154u);
    EXPECT_EQ(GetMenuItemID(popup, 8), 0u); // the separator after "5:4"
    EXPECT_EQ(GetMenuItemID(popup, 9), 155u);
    EXPECT_EQ(GetMenuItemID(popup, GetMenuItemCount(popup) - 1), 188u);
    // DestroyMenu also destroys attached submenus, so popup gets no call of its own.
    DestroyMenu(menu);
}
} // namespace
