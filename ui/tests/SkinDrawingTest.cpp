/*
 * Draws buttons, check boxes, radio items and group frames into an off-screen picture and compares
 * single pixels with expected colours. The fixture opens a dialog with a push button and a group
 * box, because the drawing calls take a window, while size, state and icon come from the call
 * itself. Each drawing replaces the one shared target picture, so a check reads the latest drawing
 * and must come before the next. Expected colours come from PlainSkin, apart from the test that
 * loads a skin without pictures and those that set or compute a colour themselves.
 */
#include "ControlTestSupport.h"

#include "ui/DpiHelpers.h"
#include "ui/NButton.h"

using namespace uitest;

namespace
{
constexpr int kButton = 100;

class SkinDrawingTest : public ControlTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs before the dialog opens and the base tear-down after it is gone, so
        // the dialog lives wholly inside the base fixture.
        ControlTest::SetUp();
        dialog = std::make_unique<TestDialog>(Layout({Item(u"Button", u"", BS_PUSHBUTTON, 10, 10, 60, 14, kButton),
                                                    Item(u"Button", u"Group", BS_GROUPBOX, 10, 40, 100, 50, 101)}));
        // A fatal failure in SetUp keeps the test body from running, so the tests use the button
        // handle without checking it again.
        ASSERT_NE(dialog->Open(), nullptr);
        button = dialog->Item(kButton);
    }
    void TearDown() override
    {
        dialog.reset();
        ControlTest::TearDown();
    }
    // Draws the button into a fresh picture of the size, first filled with a marker colour.
    NImage& Button(UINT state, int icon, int width = 60, int height = 24)
    {
        target.Create(width, height, 24, kMarker);
        // The rectangle need not match the real button window: tests pass widths such as 20 or 120
        // for the same window to reach other layout branches.
        app->GetSkin()->DrawSkinButton(button, target.dc, state, RECT{0, 0, width, height}, icon, false);
        return target;
    }
    COLORREF At(int x, int y) { return GetPixel(target.dc, x, y); }

    // A pixel that still has this value was not drawn on.
    static constexpr COLORREF kMarker = RGB(1, 2, 3);
    std::unique_ptr<TestDialog> dialog;
    HWND button = nullptr;
    NImage target;
};

TEST_F(SkinDrawingTest, TheStateChoosesTheRowOfTheButtonPicture)
{
    struct Case
    {
        UINT state;
        int row;
    };
    // The combinations fix the precedence: 64 wins over 4 (64|4 gives row 1) and 4 wins over 32
    // (4|32 gives row 2). Bit 1 picks row 4 when 64 is set too and leaves row 0 when alone; bit 8
    // changes nothing.
    const Case cases[] = {{0, 0},  {64, 1},  {64 | 1, 4}, {4, 2},      {2, 2},     {32, 3},
                          {16, 3}, {4 | 32, 2}, {64 | 4, 1}, {1, 0}, {8, 0}};
    for (const Case& c : cases)
    {
        Button(c.state, -1);
        // Frame, edges and centre all come from that row.
        EXPECT_EQ(At(30, 12), PlainSkin::Row(c.row)) << c.state;
        EXPECT_EQ(At(0, 0), PlainSkin::Row(c.row)) << c.state;
        EXPECT_EQ(At(59, 23), PlainSkin::Row(c.row)) << c.state;
    }
}

TEST_F(SkinDrawingTest, IconsSitAtTheLeftOrCentredAndMoveWhenPressed)
{
    const int icon = 3;
    Button(0, icon);
    // At 96 DPI the 16-pixel icon covers x 5 to 20 and y 4 to 19, so x + 15 and y + 15 hit its
    // last pixel and x - 1 still shows the button.
    const int x = ScaleByDpi(5), y = (24 - 16) / 2;
    EXPECT_EQ(At(x, y), PlainSkin::Icon(icon));
    EXPECT_EQ(At(x + 15, y + 15), PlainSkin::Icon(icon));
    EXPECT_EQ(At(x - 1, y), PlainSkin::Row(0));
    // Pressed: one pixel right and down.
    Button(1, icon);
    // State 1 alone keeps row 0, so the uncovered corner shows that row's colour and the shift is
    // the visible change.
    EXPECT_EQ(At(x, y), PlainSkin::Row(0));
    EXPECT_EQ(At(x + 1, y + 1), PlainSkin::Icon(icon));
    // Narrower than the icon plus 6: centred.
    Button(0, icon, 20, 24);
    // 20 is less than 16 + 6, so the left edge is (20 - 16) / 2 = 2 instead of 5.
    EXPECT_EQ(At(2, y), PlainSkin::Icon(icon));
    EXPECT_EQ(At(1, y), PlainSkin::Row(0));
    // Disabled icons of a 32-bit strip are blended at 100 over the frame.
    Button(4, icon);
    const COLORREF mixed = At(x + 8, y + 8);
    const COLORREF face = PlainSkin::Row(2), cell = PlainSkin::Icon(icon);
    // Source-over blending with alpha 100 leaves 255 - 100 = 155 parts of the face. Near leaves
    // room for rounding in the blend.
    EXPECT_TRUE(Near(mixed, RGB((GetRValue(cell) * 100 + GetRValue(face) * 155) / 255,
                                (GetGValue(cell) * 100 + GetGValue(face) * 155) / 255,
                                (GetBValue(cell) * 100 + GetBValue(face) * 155) / 255)))
        << std::hex << mixed;
}

TEST_F(SkinDrawingTest, DistancesScaleWithTheDpi)
{
    SetDpi(144);
    Button(0, 4, 90, 36);
    const int x = ScaleByDpi(5), y = (36 - 16) / 2; // the icon cells were loaded at 96 DPI here
    // 5 * 144 / 96 is 7.5, so this pins the rounding down. The icon stays 16 pixels high, hence y
    // = 10 in a button of 36.
    EXPECT_EQ(x, 7);
    EXPECT_EQ(At(x, y), PlainSkin::Icon(4));
    EXPECT_EQ(At(x - 1, y), PlainSkin::Row(0));
    target.Create(200, 100, 24, kMarker);
    app->GetSkin()->DrawSkinGroupBox(dialog->Item(101), target.dc, RECT{0, 0, 200, 100});
    // The frame starts at 8 * 144 / 96 = 12, and row 11 above it must not have the frame's colour.
    EXPECT_EQ(At(0, ScaleByDpi(8)), PlainSkin::kGroup);
    EXPECT_NE(At(0, ScaleByDpi(8) - 1), PlainSkin::kGroup);
    SetDpi(96);
}

TEST_F(SkinDrawingTest, ASwatchIsFilledFromItsButtonAndOutlinedBlack)
{
    NButton owner;
    ASSERT_TRUE(owner.AttachDlgButton(kButton, dialog.get(), -1));
    owner.SetSwatchColour(RGB(10, 220, 30));
    // Setting a swatch colour turns the icon index from the attached -1 into -2, the value that
    // makes the skin draw a swatch.
    EXPECT_EQ(owner.GetIconIndex(), -2);
    // No colour is passed here, so the skin has to find it through the button's window; the owner
    // must still be attached at this point.
    Button(0, -2);
    const int x = ScaleByDpi(5), y = 4;
    EXPECT_EQ(At(x, y), RGB(0, 0, 0));
    EXPECT_EQ(At(x + 8, y + 7), RGB(10, 220, 30));
    EXPECT_EQ(At(x + 15, y + 7), RGB(0, 0, 0));
    // Detached while the dialog still exists, before the local owner goes out of scope.
    owner.Detach();
}

TEST_F(SkinDrawingTest, TextIsCentredWithoutAnIconAndUsesTheStateColour)
{
    SetWindowTextW(button, u"MMMM");
    // Counts exact matches, so blended pixels at the glyph edges are left out. The checks
    // therefore ask for more than zero, or for none at all, and not for a fixed number.
    auto textPixels = [&](COLORREF colour, int from, int to) {
        int n = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = from; x < to; ++x)
                n += At(x, y) == colour;
        return n;
    };
    Button(0, -1);
    const int middle = textPixels(RGB(255, 255, 255), 20, 40);
    EXPECT_GT(middle, 0);
    EXPECT_EQ(textPixels(RGB(255, 255, 255), 0, 8), 0);
    Button(64, -1);
    EXPECT_GT(textPixels(RGB(255, 255, 0), 0, 60), 0);
    Button(4, -1);
    EXPECT_GT(textPixels(RGB(128, 128, 128), 0, 60), 0);
    // With an icon the text starts after it.
    Button(0, 2, 120, 24);
    // At 96 DPI the text area begins at 9 + 16 = 25, to the right of the icon.
    EXPECT_EQ(textPixels(RGB(255, 255, 255), 0, ScaleByDpi(9) + 16), 0);
    EXPECT_GT(textPixels(RGB(255, 255, 255), ScaleByDpi(9) + 16, 120), 0);
    // A text area of 4 pixels or less shows no text.
    Button(0, 2, ScaleByDpi(9) + 16 + ScaleByDpi(2) + 4, 24);
    EXPECT_EQ(textPixels(RGB(255, 255, 255), 0, target.width), 0);
    // A long text in a narrow button stays inside its area.
    SetWindowTextW(button, u"C:\\Pictures\\Holidays\\2026\\Summer\\Beach\\IMG_0001.jpg");
    Button(0, -1, 80, 24);
    // The last 2 pixels at 96 DPI are the right margin, which an overlong text must not reach.
    EXPECT_EQ(textPixels(RGB(255, 255, 255), 80 - ScaleByDpi(2), 80), 0);
    EXPECT_GT(textPixels(RGB(255, 255, 255), 0, 80), 0);
}

TEST_F(SkinDrawingTest, WithoutPicturesOnlyTheTextShowsAndWithoutASkinNothing)
{
    app->GetSkin()->UnloadSkin();
    Button(0, -1);
    EXPECT_EQ(At(30, 12), kMarker); // no skin: nothing drawn
    // The ini colours are hexadecimal in red, green, blue order: 405060 is read back as RGB(0x40,
    // 0x50, 0x60).
    folder->WriteIni("Bare", "AppWindowBackColor=405060\nButtonTextColorDefault=FFFFFF\n");
    ASSERT_TRUE(app->GetSkin()->LoadSkin(u"Bare"));
    SetWindowTextW(button, u"OK");
    Button(0, 3);
    EXPECT_EQ(At(0, 0), RGB(0x40, 0x50, 0x60));
    EXPECT_EQ(At(59, 23), RGB(0x40, 0x50, 0x60));
    // A threshold also counts blended glyph pixels; the background, with red 64 and green 80,
    // stays far below 160.
    int text = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 60; ++x)
            text += GetRValue(At(x, y)) > 160 && GetGValue(At(x, y)) > 160;
    EXPECT_GT(text, 0);
    // Check boxes keep their text as well.
    target.Create(80, 20, 24, kMarker);
    app->GetSkin()->DrawSkinCheckBox(button, target.dc, 8, RECT{0, 0, 80, 20}, 0, RGB(255, 255, 255), 0);
    EXPECT_EQ(At(2, 2), RGB(0x40, 0x50, 0x60));
}

TEST_F(SkinDrawingTest, CheckBoxGlyphsByStateAndHeight)
{
    NSkin& skin = *app->GetSkin();
    auto draw = [&](UINT state, int height) {
        target.Create(80, height, 24, kMarker);
        skin.DrawSkinCheckBox(button, target.dc, state, RECT{0, 0, 80, height}, RGB(1, 1, 1), RGB(2, 2, 2),
                              RGB(3, 3, 3));
    };
    draw(0, 24);
    // A 16-pixel glyph in a height of 24 starts at (24 - 16) / 2 = 4, so row 3 is still
    // background. At height 10 the same sum is negative and the top becomes 0.
    EXPECT_EQ(At(8, 4), PlainSkin::kUnchecked);
    EXPECT_EQ(At(8, 3), PlainSkin::kBack);
    draw(8, 24);
    EXPECT_EQ(At(8, 12), PlainSkin::kChecked);
    // Lower than its glyph: drawn from the top.
    draw(0, 10);
    EXPECT_EQ(At(8, 0), PlainSkin::kUnchecked);
    // Disabled: the glyph at constant alpha 100.
    draw(4, 24);
    const COLORREF c = PlainSkin::kUnchecked, b = PlainSkin::kBack;
    EXPECT_TRUE(Near(At(8, 12), RGB((GetRValue(c) * 100 + GetRValue(b) * 155) / 255,
                                    (GetGValue(c) * 100 + GetGValue(b) * 155) / 255,
                                    (GetBValue(c) * 100 + GetBValue(b) * 155) / 255)));
    // Radio items have their own picture; a glyph of another depth is keyed on its top-left pixel.
    target.Create(80, 24, 24, kMarker);
    skin.DrawSkinRadioItem(button, target.dc, 8, RECT{0, 0, 80, 24}, 0, 0, 0);
    EXPECT_EQ(At(8, 12), PlainSkin::kChecked);
    // Two 16x16 cells side by side, the unchecked one first. The filled square lies inside that
    // first cell, so its corner keeps the key colour 9, 9, 9.
    NImage strip(32, 16, 24, RGB(9, 9, 9));
    strip.FillRect(4, 4, 8, 8, RGB(200, 100, 50));
    skin.radioItem.CopyFrom(strip);
    target.Create(80, 24, 24, kMarker);
    skin.DrawSkinRadioItem(button, target.dc, 0, RECT{0, 0, 80, 24}, 0, 0, 0);
    // Row 4 is the glyph's top row, so this is the keyed corner, where the background must show
    // through.
    EXPECT_EQ(At(0, 4), PlainSkin::kBack);
    EXPECT_EQ(At(8, 12), RGB(200, 100, 50));
}

TEST_F(SkinDrawingTest, TheGroupFrameLeavesRoomForItsText)
{
    NSkin& skin = *app->GetSkin();
    HWND group = dialog->Item(101);
    target.Create(200, 100, 24, kMarker);
    skin.DrawSkinGroupBox(group, target.dc, RECT{0, 0, 200, 100});
    // At 96 DPI the frame starts at y = 8 and the text at x = 12. Pixel 5 lies before the text and
    // pixel 14 in its gap.
    const int t = ScaleByDpi(8), x0 = ScaleByDpi(12);
    EXPECT_EQ(At(0, t), PlainSkin::kGroup);
    EXPECT_EQ(At(199, t), PlainSkin::kGroup);
    EXPECT_EQ(At(5, t + 1), PlainSkin::kGroup);      // the tile before the text
    EXPECT_NE(At(x0 + 2, t + 1), PlainSkin::kGroup); // the gap of the text
    EXPECT_EQ(At(0, 60), PlainSkin::kGroup);
    EXPECT_EQ(At(199, 60), PlainSkin::kGroup);
    EXPECT_EQ(At(100, 97), PlainSkin::kGroup);
    EXPECT_EQ(At(100, t - 2), kMarker); // nothing above the frame beside the text
    // Without text the top edge is whole.
    SetWindowTextW(group, u"");
    target.Create(200, 100, 24, kMarker);
    skin.DrawSkinGroupBox(group, target.dc, RECT{0, 0, 200, 100});
    // The same pixel that was gap before is now frame, so the gap depends on the text.
    EXPECT_EQ(At(x0 + 2, t + 1), PlainSkin::kGroup);
}

TEST(SkinColours, DisabledHeadTextHasHalfItsLightness)
{
    struct Case
    {
        COLORREF in, out;
    };
    // In these cases the result equals each channel halved and rounded down: 255 becomes 127 and
    // 128 becomes 64. Grey stays grey and pure hues keep their hue.
    const Case cases[] = {{RGB(255, 255, 255), RGB(127, 127, 127)},
                          {RGB(255, 0, 0), RGB(127, 0, 0)},
                          {RGB(0, 0, 0), RGB(0, 0, 0)},
                          {RGB(0, 255, 0), RGB(0, 127, 0)},
                          {RGB(0, 0, 255), RGB(0, 0, 127)},
                          {RGB(128, 128, 128), RGB(64, 64, 64)}};
    for (const Case& c : cases)
        EXPECT_EQ(HalveLightness(c.in), c.out) << std::hex << c.in;
}

TEST_F(SkinDrawingTest, GradientBitmapsBelongToTheCaller)
{
    HBITMAP bitmap = app->GetSkin()->CreateGradientBitmap(40, 10, RGB(255, 0, 0), RGB(0, 0, 255), 0);
    ASSERT_NE(bitmap, nullptr);
    NImage copy;
    ASSERT_TRUE(copy.CreateFromHBitmap(bitmap));
    EXPECT_EQ(copy.width, 40);
    // Red is at the left end and blue at the right, so the last argument 0 gives a horizontal run.
    // The limit of 200 does not ask for pure end colours.
    EXPECT_GT(GetRValue(GetPixel(copy.dc, 0, 5)), 200);
    EXPECT_GT(GetBValue(GetPixel(copy.dc, 39, 5)), 200);
    DeleteObject(bitmap);
    // An empty width yields null instead of a bitmap, so there is nothing to delete.
    EXPECT_EQ(app->GetSkin()->CreateGradientBitmap(0, 10, 0, 0, 0), nullptr);
}
} // namespace
