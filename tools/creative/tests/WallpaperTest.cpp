// The wallpaper's pictures by their pixels: each style on one monitor with its background colour,
// the layout preview, the one tiled bitmap of two monitors (one left of the primary, one above it),
// the dialog's monitor list and the bitmap written for the desktop.
#include "tools/creative/Wallpaper.h"

#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
namespace fs = std::filesystem;

constexpr COLORREF kTop = RGB(220, 20, 20), kBottom = RGB(20, 20, 220), kBack = RGB(10, 200, 10);

COLORREF At(const NImage& image, int x, int y)
{
    const BYTE* p = image.Row(image.height - 1 - y) + x * (image.bitCount / 8);
    return RGB(p[2], p[1], p[0]);
}

class WallpaperTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterBuiltInFormats(); }
    // A picture red in its top half and blue in its bottom half.
    NString Picture(const std::string& name, int width, int height)
    {
        NImage picture(width, height, 24, kTop);
        picture.FillRect(0, height / 2, width, height - height / 2, kBottom);
        const std::u16string path = folder.Wide(name);
        EXPECT_EQ(SaveImageFile(&picture, path.c_str(), 0, nullptr), 0);
        return NString(path.c_str());
    }
    MonitorWallpaper Monitor(RECT area, const NString& file, int style, bool primary = true)
    {
        MonitorWallpaper m;
        m.area = area;
        m.file = file;
        m.style = style;
        m.background = kBack;
        m.primary = primary;
        return m;
    }

    tvqtest::TestFolder folder;
};

TEST_F(WallpaperTest, EachStylePlacesThePictureOnTheMonitorOverItsBackground)
{
    // A 4:3 picture on a 16:9 monitor of 160 x 90.
    const NString photo = Picture("photo.png", 40, 30);
    const RECT area{0, 0, 160, 90};
    struct Case
    {
        const char* name;
        int style;
        POINT point;
        COLORREF expected;
    } cases[] = {
        // Fill: scaled by 4 to 160 x 120, cut by 15 rows at the top and the bottom.
        {"fill top", kWallpaperFill, {5, 2}, kTop},
        {"fill bottom", kWallpaperFill, {155, 87}, kBottom},
        // Fit: scaled by 3 to 120 x 90 and centred: 20 columns of background each side.
        {"fit margin", kWallpaperFit, {10, 45}, kBack},
        {"fit picture", kWallpaperFit, {30, 10}, kTop},
        {"fit right margin", kWallpaperFit, {150, 80}, kBack},
        // Centre: at (60, 30).
        {"centre outside", kWallpaperCentre, {10, 10}, kBack},
        {"centre top", kWallpaperCentre, {65, 35}, kTop},
        {"centre bottom", kWallpaperCentre, {95, 55}, kBottom},
        // Stretch: the whole monitor.
        {"stretch top", kWallpaperStretch, {2, 2}, kTop},
        {"stretch bottom", kWallpaperStretch, {157, 88}, kBottom},
        // Tile: copies every 40 columns and 30 rows.
        {"tile second column", kWallpaperTile, {45, 5}, kTop},
        {"tile second row", kWallpaperTile, {125, 50}, kBottom},
        {"tile third row", kWallpaperTile, {5, 65}, kTop},
    };
    for (const Case& c : cases)
    {
        NImage image;
        ASSERT_TRUE(RenderMonitorWallpaper(Monitor(area, photo, c.style), false, image)) << c.name;
        ASSERT_EQ(image.width, 160);
        ASSERT_EQ(image.height, 90);
        EXPECT_EQ(At(image, c.point.x, c.point.y), c.expected) << c.name;
    }
}

TEST_F(WallpaperTest, ALargeTileIsCutAndAMissingPictureLeavesTheBackground)
{
    const NString large = Picture("large.png", 200, 150);
    NImage image;
    ASSERT_TRUE(RenderMonitorWallpaper(Monitor(RECT{0, 0, 160, 90}, large, kWallpaperTile), false, image));
    // One copy at the top left: the monitor shows its upper 90 of 150 rows.
    EXPECT_EQ(At(image, 159, 0), kTop);
    EXPECT_EQ(At(image, 0, 80), kBottom);
    for (const NString& file : {NString(folder.Wide("missing.png").c_str()), NString()})
    {
        ASSERT_TRUE(RenderMonitorWallpaper(Monitor(RECT{0, 0, 60, 40}, file, kWallpaperFill), false, image));
        EXPECT_EQ(At(image, 0, 0), kBack);
        EXPECT_EQ(At(image, 59, 39), kBack);
    }
}

TEST_F(WallpaperTest, TheTiledBitmapPutsTheOtherMonitorsAfterThePrimary)
{
    // The primary at x 100 with a smaller monitor left of it, as the screen numbers them.
    std::vector<MonitorWallpaper> left = {Monitor(RECT{100, 0, 260, 90}, NString(), kWallpaperFill, true),
                                          Monitor(RECT{0, 0, 100, 60}, NString(), kWallpaperFill, false)};
    left[0].background = RGB(200, 0, 0);
    left[1].background = RGB(0, 0, 200);
    std::vector<NImage> images(2);
    for (size_t i = 0; i < 2; ++i)
        ASSERT_TRUE(RenderMonitorWallpaper(left[i], false, images[i]));
    NImage tiled;
    ASSERT_TRUE(ComposeTiledWallpaper(left, images, tiled));
    ASSERT_EQ(tiled.width, 260);
    ASSERT_EQ(tiled.height, 90);
    EXPECT_EQ(At(tiled, 5, 5), RGB(200, 0, 0));
    EXPECT_EQ(At(tiled, 159, 89), RGB(200, 0, 0));
    EXPECT_EQ(At(tiled, 165, 5), RGB(0, 0, 200));
    EXPECT_EQ(At(tiled, 259, 59), RGB(0, 0, 200));
    EXPECT_EQ(At(tiled, 165, 70), RGB(255, 255, 255));
    // The layout preview keeps each at its place.
    NImage layout;
    ASSERT_TRUE(ComposeWallpaperLayout(left, images, layout));
    EXPECT_EQ(At(layout, 5, 5), RGB(0, 0, 200));
    EXPECT_EQ(At(layout, 105, 5), RGB(200, 0, 0));
    EXPECT_EQ(At(layout, 5, 70), RGB(255, 255, 255));

    // A monitor 30 rows above the primary's top wraps round: its first 30 rows go to the bottom.
    std::vector<MonitorWallpaper> above = {Monitor(RECT{0, 50, 160, 140}, NString(), kWallpaperFill, true),
                                           Monitor(RECT{160, 20, 260, 100}, NString(), kWallpaperFill, false)};
    const NString halves = Picture("halves.png", 100, 80);
    above[1].file = halves;
    above[1].style = kWallpaperStretch;
    std::vector<NImage> two(2);
    for (size_t i = 0; i < 2; ++i)
        ASSERT_TRUE(RenderMonitorWallpaper(above[i], false, two[i]));
    ASSERT_TRUE(ComposeTiledWallpaper(above, two, tiled));
    ASSERT_EQ(tiled.height, 120);
    EXPECT_EQ(At(tiled, 200, 0), kTop);      // its row 30
    EXPECT_EQ(At(tiled, 200, 49), kBottom);  // its row 79
    EXPECT_EQ(At(tiled, 200, 90), kTop);     // its row 0
    EXPECT_EQ(At(tiled, 200, 60), RGB(255, 255, 255));
}

TEST_F(WallpaperTest, TheDialogListsTheDisplaysMonitorsAndWritesTheDesktopsBitmap)
{
    tvqtest::ScopedEnv data("XDG_DATA_HOME", folder.Native("data"));
    tvqtest::ScopedEnv config("XDG_CONFIG_HOME", folder.Native("config"));
    EXPECT_FALSE(IsPerMonitorWallpaperSupported());
    WallpaperDlg dialog(nullptr);
    const NString photo = Picture("photo.png", 40, 30);
    dialog.ListMonitors(photo);
    ASSERT_FALSE(dialog.monitors.empty());
    for (const MonitorWallpaper& m : dialog.monitors)
    {
        EXPECT_EQ(m.style, kWallpaperFill);
        EXPECT_EQ(m.background, RGB(0, 0, 0));
        EXPECT_EQ(std::u16string(m.file), std::u16string(photo));
    }
    ASSERT_TRUE(RenderWallpapers(dialog, true));
    EXPECT_TRUE(dialog.preview.valid);
    EXPECT_EQ(dialog.preview.bitCount, 32);
    ASSERT_TRUE(RenderWallpapers(dialog, false));
    ASSERT_TRUE(SetDesktopWallpaper(dialog, dialog.wallpaper));
    const fs::path written = folder.Path() / "data/Orvanta/Orvanta Vistrel Quelt 27/TVQWallpaper.bmp";
    NImage bitmap;
    ASSERT_EQ(LoadImageFile(&bitmap, Utf8ToUtf16(written.string()).c_str(), false, true, nullptr, 0), 0);
    EXPECT_EQ(bitmap.width, dialog.wallpaper.width);
    EXPECT_EQ(bitmap.height, dialog.wallpaper.height);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, KEY_READ, &key), ERROR_SUCCESS);
    for (const auto& [name, value] : {std::pair{u"WallpaperStyle", u"0"}, std::pair{u"TileWallpaper", u"1"}})
    {
        WCHAR text[8] = {};
        DWORD size = sizeof text;
        DWORD type = 0;
        EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(std::u16string(text), value);
    }
    RegCloseKey(key);
}
} // namespace
