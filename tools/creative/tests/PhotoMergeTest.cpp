// The photo merge by its pixels: the pictures blended with one opacity over the page colour, every
// second one mirrored, the page sizes and opacities, and files that do not load.
#include "tools/creative/PhotoMerge.h"

#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace
{
COLORREF MergedPixel(const NImage& image, int x, int y)
{
    const BYTE* p = image.Row(image.height - 1 - y) + x * (image.bitCount / 8);
    return RGB(p[2], p[1], p[0]);
}

// What constant-alpha blending makes of a channel.
int Over(int below, int above, int alpha)
{
    return (above * alpha + below * (255 - alpha)) / 255;
}

class PhotoMergeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterBuiltInFormats();
        settings.colorEffect = false;
        settings.colorBackground = RGB(255, 185, 94);
    }
    NString Picture(const std::string& name, int width, int height, COLORREF left, COLORREF right)
    {
        NImage picture(width, height, 24, left);
        picture.FillRect(width / 2, 0, width - width / 2, height, right);
        const std::u16string path = folder.Wide(name);
        EXPECT_EQ(SaveImageFile(&picture, path.c_str(), 0, nullptr), 0);
        return NString(path.c_str());
    }

    tvqtest::TestFolder folder;
    PhotoMergeSettings settings;
    CPhotoMerge context;
};

TEST_F(PhotoMergeTest, TwoPicturesAreEachBlendedAtAlpha127OverTheBackground)
{
    const NString files[] = {Picture("a.png", 40, 30, RGB(200, 0, 0), RGB(200, 0, 0)),
                             Picture("b.png", 40, 30, RGB(0, 0, 240), RGB(0, 0, 240))};
    EXPECT_EQ(PhotoMergeAlpha(2), 127);
    for (int orientation : {0, 1})
    {
        settings.orientation = orientation;
        NImage page;
        ASSERT_TRUE(MergePhotos(context, page, files, true, settings));
        EXPECT_EQ(context.resolution, 72);
        const SIZE size = PhotoMergePageSize(72, orientation);
        ASSERT_EQ(page.width, size.cx);
        ASSERT_EQ(page.height, size.cy);
        const COLORREF got = MergedPixel(page, page.width / 2, page.height / 2);
        const int r = Over(Over(255, 200, 127), 0, 127), g = Over(Over(185, 0, 127), 0, 127),
                  b = Over(Over(94, 0, 127), 240, 127);
        EXPECT_NEAR(GetRValue(got), r, 2) << orientation;
        EXPECT_NEAR(GetGValue(got), g, 2) << orientation;
        EXPECT_NEAR(GetBValue(got), b, 2) << orientation;
    }
}

TEST_F(PhotoMergeTest, EverySecondPictureIsMirroredAndAWidePictureCentresAtNearlyTwoThirdsOfTheLyingPage)
{
    // 13:6 is the lying page's box of 1.3 times its width by its height: the picture fills it, so
    // its middle, where its colours change, lies at 0.65 of the page's width.
    const NString grey = Picture("grey.png", 130, 60, RGB(128, 128, 128), RGB(128, 128, 128));
    const NString halves = Picture("halves.png", 130, 60, RGB(250, 0, 0), RGB(0, 0, 250));
    settings.orientation = 1;
    for (bool mirror : {false, true})
    {
        settings.mirrorEffect = mirror;
        const NString files[] = {grey, halves};
        NImage page;
        ASSERT_TRUE(MergePhotos(context, page, files, true, settings));
        const int split = static_cast<int>(page.width * 0.65);
        const COLORREF before = MergedPixel(page, split - 6, page.height / 2);
        const COLORREF after = MergedPixel(page, split + 6, page.height / 2);
        // The second picture is the odd one: mirrored, its blue half comes first.
        EXPECT_EQ(GetRValue(before) > GetBValue(before), !mirror) << mirror;
        EXPECT_EQ(GetBValue(after) > GetRValue(after), !mirror) << mirror;
    }
    // The first picture is never mirrored.
    settings.mirrorEffect = true;
    const NString alone[] = {halves};
    NImage page;
    ASSERT_TRUE(MergePhotos(context, page, alone, true, settings));
    const COLORREF left = MergedPixel(page, page.width / 4, page.height / 2);
    EXPECT_EQ(left, RGB(250, 0, 0)); // one picture is drawn opaque
}

TEST_F(PhotoMergeTest, ThePageIsA4AtTheResolutionAndEveryPictureKeepsSomeOpacity)
{
    const SIZE lying = PhotoMergePageSize(kPhotoMergeOutputDpi, 1);
    EXPECT_EQ(lying.cx, 7015);
    EXPECT_EQ(lying.cy, 4960);
    const SIZE upright = PhotoMergePageSize(kPhotoMergeOutputDpi, 0);
    EXPECT_EQ(upright.cx, 4960);
    EXPECT_EQ(upright.cy, 7015);
    const SIZE preview = PhotoMergePageSize(kPhotoMergePreviewDpi, 0);
    EXPECT_EQ(preview.cx, 595);
    EXPECT_EQ(preview.cy, 841);
    struct
    {
        size_t n;
        int alpha;
    } cases[] = {{1, 255}, {2, 127}, {3, 85}, {255, 1}, {256, 1}, {1000, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(PhotoMergeAlpha(c.n), c.alpha) << c.n;
}

TEST_F(PhotoMergeTest, AFileThatDoesNotLoadFailsAndNothingIsSaved)
{
    const NString good = Picture("good.png", 40, 30, RGB(10, 20, 30), RGB(10, 20, 30));
    std::ofstream(folder.Native("broken.png")) << "not a picture";
    const std::u16string broken = folder.Wide("broken.png"), missing = folder.Wide("missing.png");
    for (const std::u16string& bad : {broken, missing})
    {
        const NString files[] = {good, NString(bad.c_str())};
        NImage page;
        EXPECT_FALSE(MergePhotos(context, page, files, true, settings));
        // The bad one first: the full page is not drawn before it fails.
        const NString reversed[] = {NString(bad.c_str()), good};
        const std::u16string output = folder.Wide("out.png");
        EXPECT_FALSE(CreatePhotoMerge(context, output.c_str(), reversed, settings));
        EXPECT_FALSE(std::filesystem::exists(folder.Native("out.png")));
    }
}
} // namespace
