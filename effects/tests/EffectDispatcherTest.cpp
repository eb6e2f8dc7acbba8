// The effect catalogue's calls and the dispatcher's handling of depth, alpha, selection and
// strength, on pictures made here.
#include "effects/EffectDispatcher.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::vector<BYTE> Bytes(const NImage& image)
{
    std::vector<BYTE> bytes;
    const size_t row = size_t(image.width) * (image.bitCount / 8);
    for (int r = 0; r < image.height; ++r)
        bytes.insert(bytes.end(), image.Row(r), image.Row(r) + row);
    return bytes;
}

void Noise(NImage& image, int width, int height, int bits, uint32_t seed)
{
    BYTE grey[256 * 3];
    for (int i = 0; i < 256 * 3; ++i)
        grey[i] = static_cast<BYTE>(i / 3);
    ASSERT_TRUE(image.Create(width, height, bits, 0, bits <= 8 ? grey : nullptr));
    ASSERT_EQ(image.bitCount, bits);
    uint32_t state = seed * 2654435761u + 1;
    for (int r = 0; r < height; ++r)
        for (int b = 0; b < width * bits / 8; ++b)
        {
            state = state * 1664525u + 1013904223u;
            image.Row(r)[b] = static_cast<BYTE>(state >> 24);
        }
}

// The pixel x, y from the top-left as blue, green, red (and alpha).
const BYTE* At(const NImage& image, int x, int y) { return image.Row(image.height - 1 - y) + x * (image.bitCount / 8); }

TEST(EffectCatalogue, EveryRowRunsItsCallsWithTheParametersOfItsStrength)
{
    struct Case
    {
        int id, n;
        std::vector<EffectStep> steps;
    };
    using Op = EffectOp;
    const std::u16string look1 = u"ColorVorni01.png";
    const Case cases[] = {
        {1, 3, {{Op::Blur, {6}}}},
        {2, 4, {{Op::UnsharpMask, {4, double(4 * 0.1f), 3}}}},
        {3, 1, {{Op::AdjustSaturation, {-100}}}},
        {3, 10, {{Op::AdjustSaturation, {-10}}}},
        {11, 1, {{Op::Solarize, {255}}}},
        {11, 10, {{Op::Solarize, {120}}}},
        {12, 2, {{Op::AddNoise, {20, 0}}}},
        {14, 1, {{Op::OptimizeFull, {}}, {Op::OptimizeContrastColors, {}}}},
        {18, 1, {{Op::DeNoise, {2}}}},
        {22, 1, {{Op::DeNoise, {17}}}},
        {27, 1, {{Op::ConvertBitDepth, {4}}, {Op::ConvertBitDepth, {24}}}},
        {31, 1, {{Op::KernelFilter, {8}}, {Op::AdjustSaturation, {-100}}}},
        {33, 3, {{Op::KernelFilter, {10}, nullptr, 3}}},
        {34, 3, {{Op::KernelFilter, {11}, nullptr, 3}}},
        {37, 2, {{Op::Pixelize, {10}}}},
        {43, 2, {{Op::TiltShift, {2, 10, 0, 0, 20, 8, 0}}}},
        {46, 2, {{Op::GlassTile, {40, 5, 45}}}},
        {48, 1, {{Op::DropShadow, {0, 0xFFFFFF, 315, 10, 100, 4, 1, 0xFF00FF}}}},
        {58, 3, {{Op::MotionBlur, {30, 10}}}},
        {60, 1, {{Op::Bulge, {-170, 0, 0}}}},
        {60, 10, {{Op::Bulge, {100, 0, 0}}}},
        {61, 2, {{Op::Twist, {-6, 200, 0, 0}}}},
        {62, 2, {{Op::Wave, {10, 5, 0}}}},
        {63, 1, {{Op::Binarize, {88}}}},
        {63, 10, {{Op::Binarize, {178}}}},
        {70, 1, {{Op::Dehaze, {1, 30}}}},
        {72, 5, {{Op::ColorLookMask, {127}, look1.c_str()}}},
        {73, 5, {{Op::SoftBlend, {5, 0, 10}}, {Op::ColorLookMask, {127}, look1.c_str()}}},
        {95, 1, {{Op::SoftBlend, {1, 0, 2}}, {Op::ColorLookMask, {96}, u"ColorVorni12.png"}}},
        {97, 2, {{Op::PopArt, {2, 9}}}},
        {101, 1, {{Op::ImageOverlay, {0}, u"EffScanlines.jpg"}}},
    };
    for (const Case& c : cases)
    {
        const std::vector<EffectStep> steps = EffectSteps(c.id, c.n);
        ASSERT_EQ(steps.size(), c.steps.size()) << c.id;
        for (size_t k = 0; k < steps.size(); ++k)
        {
            EXPECT_EQ(steps[k].op, c.steps[k].op) << c.id << " step " << k;
            EXPECT_EQ(steps[k].args, c.steps[k].args) << c.id << " step " << k;
            EXPECT_EQ(steps[k].repeat, c.steps[k].repeat) << c.id;
            EXPECT_EQ(std::u16string(steps[k].file ? steps[k].file : u""), std::u16string(c.steps[k].file ? c.steps[k].file : u""))
                << c.id;
        }
    }
    const int opacities[] = {96, 104, 112, 119, 127, 135, 142, 150, 158, 165};
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(ColorLookOpacity(n), opacities[n - 1]) << n;

    // Every identifier has its row and runs something; 0 and those outside run nothing.
    for (int id = 0; id <= 101; ++id)
    {
        ASSERT_NE(FindEffectRow(id), nullptr);
        EXPECT_EQ(FindEffectRow(id)->id, id);
        EXPECT_EQ(EffectSteps(id, 1).empty(), id == 0) << id;
    }
    EXPECT_EQ(FindEffectRow(102), nullptr);
    EXPECT_TRUE(EffectSteps(-1, 5).empty());
    EXPECT_TRUE(EffectSteps(102, 5).empty());
    EXPECT_TRUE(FindEffectRow(63)->usesStrength);
    EXPECT_FALSE(FindEffectRow(6)->usesStrength);
    EXPECT_TRUE(FindEffectRow(20)->commandOnly);
    EXPECT_TRUE(FindEffectRow(23)->label);

    // Strengths far outside 1 to 10 are taken as they come, without overflow.
    EXPECT_EQ(EffectSteps(1, INT_MAX)[0].args[0], 2.0 * INT_MAX);
    EXPECT_EQ(EffectSteps(33, INT_MAX)[0].repeat, INT_MAX);
}

TEST(EffectCatalogue, TheDateStampGrowsWithThePicture)
{
    EXPECT_EQ(DateStampPoints(640, 480), 20);
    EXPECT_EQ(DateStampPoints(1920, 1080), 36);
    EXPECT_EQ(DateStampPoints(4000, 3000), 96);
    EXPECT_EQ(DateStampPoints(100, 100), 6);
    EXPECT_EQ(DateStampPoints(0, 0), 6);
}

TEST(EffectDispatcher, EachEffectChangesThePixelsAsItShould)
{
    using Check = std::function<bool(const NImage& before, const NImage& after)>;
    auto everyPixel = [](std::function<bool(const BYTE*, const BYTE*)> pixel)
    {
        return [pixel](const NImage& before, const NImage& after)
        {
            if (after.width != before.width || after.height != before.height || after.bitCount != 24)
                return false;
            for (int y = 0; y < before.height; ++y)
                for (int x = 0; x < before.width; ++x)
                    if (!pixel(At(before, x, y), At(after, x, y)))
                        return false;
            return true;
        };
    };
    auto colours = [](const NImage& image)
    {
        std::set<uint32_t> set;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const BYTE* p = At(image, x, y);
                set.insert(p[0] | p[1] << 8 | p[2] << 16);
            }
        return set;
    };
    auto changed = [](const NImage& before, const NImage& after) { return Bytes(before) != Bytes(after); };
    struct Case
    {
        int id, n;
        Check check;
    };
    const Case cases[] = {
        {6, 1, everyPixel([](const BYTE* b, const BYTE* a) { return a[0] == 255 - b[0] && a[1] == 255 - b[1] && a[2] == 255 - b[2]; })},
        {23, 1, everyPixel([](const BYTE* b, const BYTE* a) { return a[0] == b[2] && a[1] == b[1] && a[2] == b[0]; })},
        {24, 1, everyPixel([](const BYTE* b, const BYTE* a) { return a[0] == b[0] && a[1] == b[2] && a[2] == b[1]; })},
        {25, 1, everyPixel([](const BYTE* b, const BYTE* a) { return a[0] == b[1] && a[1] == b[0] && a[2] == b[2]; })},
        {3, 1, everyPixel([](const BYTE*, const BYTE* a) { return std::abs(a[0] - a[1]) <= 1 && std::abs(a[1] - a[2]) <= 1; })},
        {63, 5, [&](const NImage&, const NImage& after) { return colours(after).size() <= 2; }},
        {26, 1, [&](const NImage&, const NImage& after) { return after.bitCount == 24 && colours(after).size() <= 2; }},
        {27, 1, [&](const NImage&, const NImage& after) { return after.bitCount == 24 && colours(after).size() <= 16; }},
        {1, 2, changed},
        {2, 5, changed},
        {33, 3, everyPixel([](const BYTE*, const BYTE*) { return true; })},
        {37, 1, changed},
        {4, 1, changed},
        {60, 5, changed},
    };
    for (const Case& c : cases)
    {
        NImage before, after;
        Noise(before, 37, 23, 24, 7);
        after.CopyFrom(before);
        ApplyImageEffect(after, c.id, nullptr, c.n, nullptr);
        EXPECT_TRUE(c.check(before, after)) << "effect " << c.id << " at " << c.n;
    }
}

TEST(EffectDispatcher, NoEffectOrNoStrengthLeavesThePictureAsItWas)
{
    for (int bits : {8, 24, 32})
        for (auto [id, n] : {std::pair{0, 5}, {0, 0}, {6, 0}, {63, 0}})
        {
            NImage image;
            Noise(image, 19, 11, bits, 3);
            const std::vector<BYTE> before = Bytes(image);
            ApplyImageEffect(image, id, nullptr, n, nullptr);
            EXPECT_EQ(image.bitCount, bits);
            EXPECT_EQ(Bytes(image), before) << bits << " bits, effect " << id;
        }
}

TEST(EffectDispatcher, AnUnknownIdentifierOnlyBringsAPaletteImageTo24Bits)
{
    for (int id : {102, -1})
    {
        NImage image;
        Noise(image, 21, 9, 8, 5);
        BYTE* expected = image.CopyPixelsAs(24);
        ApplyImageEffect(image, id, nullptr, 3, nullptr);
        ASSERT_EQ(image.bitCount, 24);
        BYTE* got = image.CopyPixelsAs(24);
        const size_t size = size_t(image.stride) * image.height;
        EXPECT_EQ(std::vector<BYTE>(got, got + size), std::vector<BYTE>(expected, expected + size)) << id;
        delete[] got;
        delete[] expected;
    }
}

TEST(EffectDispatcher, PartialAlphaSurvivesEffectsThatKeepTheSize)
{
    for (int id : {6, 27})
    {
        NImage image, alpha, after;
        Noise(image, 24, 16, 32, 11);
        ASSERT_TRUE(image.ExtractChannel(4, alpha));
        ApplyImageEffect(image, id, nullptr, 1, nullptr);
        ASSERT_EQ(image.bitCount, 32) << id;
        ASSERT_TRUE(image.ExtractChannel(4, after));
        EXPECT_EQ(Bytes(after), Bytes(alpha)) << id;
    }
}

TEST(EffectDispatcher, ShadowAndFrameEnlargeThePicture)
{
    NImage shadowed;
    Noise(shadowed, 40, 30, 32, 2);
    ApplyImageEffect(shadowed, 48, nullptr, 1, nullptr);
    EXPECT_GT(shadowed.width, 40);
    EXPECT_GT(shadowed.height, 30);
    EXPECT_EQ(shadowed.bitCount, 24);
    const BYTE* corner = At(shadowed, shadowed.width - 1, 0); // the top-right corner, away from the shadow
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 3 * 255);

    NImage framed;
    Noise(framed, 300, 200, 32, 2);
    ASSERT_TRUE(framed.FillChannel(4, 128));
    ApplyImageEffect(framed, 49, nullptr, 1, nullptr);
    EXPECT_GT(framed.width, 300);
    EXPECT_GT(framed.height, 200);
    // The former alpha is not put back: the frame's own alpha stands.
    bool allHalf = framed.bitCount == 32;
    for (int y = 0; allHalf && y < framed.height; ++y)
        for (int x = 0; allHalf && x < framed.width; ++x)
            allHalf = At(framed, x, y)[3] == 128;
    EXPECT_FALSE(allHalf);
}

TEST(EffectDispatcher, ASelectionLimitsTheEffectAndIsClippedToThePicture)
{
    struct Case
    {
        const char* what;
        RECT selection;
        RECT changed; // the pixels that must be inverted
    };
    const Case cases[] = {
        {"inside", {5, 3, 12, 9}, {5, 3, 12, 9}},
        {"partly outside", {-10, 15, 50, 90}, {0, 15, 30, 20}},
        {"wholly outside", {40, 30, 60, 50}, {0, 0, 0, 0}},
        {"empty is none", {0, 0, 0, 0}, {0, 0, 30, 20}},
    };
    for (const Case& c : cases)
    {
        NImage before, image;
        Noise(before, 30, 20, 24, 9);
        image.CopyFrom(before);
        ApplyImageEffect(image, 6, nullptr, 1, nullptr, &c.selection);
        ASSERT_EQ(image.width, 30);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
            {
                const bool inside = x >= c.changed.left && x < c.changed.right && y >= c.changed.top && y < c.changed.bottom;
                const BYTE* b = At(before, x, y);
                const BYTE* a = At(image, x, y);
                ASSERT_EQ(a[1], inside ? 255 - b[1] : b[1]) << c.what << " at " << x << "," << y;
            }
    }

    // An enlarging effect pastes its result at the selection's corner; what falls beyond is dropped.
    NImage image;
    Noise(image, 400, 300, 24, 4);
    const RECT corner{300, 250, 400, 300};
    ApplyImageEffect(image, 49, nullptr, 1, nullptr, &corner);
    EXPECT_EQ(image.width, 400);
    EXPECT_EQ(image.height, 300);
}

TEST(EffectDispatcher, BadInputGivesTheResultsWithoutFaults)
{
    const int strengths[] = {1, 10, -7, INT_MAX, INT_MIN};
    for (int id = 1; id <= 101; ++id)
    {
        if (id == 18 || (id >= 20 && id <= 22))
            continue; // the vision library's own tests cover de-noising
        for (int n : strengths)
        {
            NImage tiny;
            Noise(tiny, 1, 1, 24, unsigned(id));
            ApplyImageEffect(tiny, id, nullptr, n, nullptr);
            EXPECT_TRUE(tiny.valid) << id << " at " << n;
        }
        NImage empty;
        ApplyImageEffect(empty, id, nullptr, 1, nullptr);
        EXPECT_FALSE(empty.valid);
    }
    NImage small;
    Noise(small, 9, 7, 8, 1);
    ApplyImageEffect(small, 34, nullptr, INT_MAX, nullptr);
    EXPECT_EQ(small.bitCount, 24);
}

TEST(EffectDispatcher, TheDateStampEndsNearTheBottomRight)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("tvq-date-" + std::to_string(getpid()) + ".bin");
    std::ofstream(file) << "no picture, no recording date";
    NImage image;
    ASSERT_TRUE(image.Create(640, 480, 24, RGB(0, 0, 0)));
    ApplyImageEffect(image, 50, file.u16string().c_str(), 1, nullptr);
    std::filesystem::remove(file);
    int right = -1, bottom = -1, left = 640, top = 480;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
        {
            const BYTE* p = At(image, x, y);
            if (p[2] > 128 && p[1] > 128 && p[0] < 64)
            {
                right = std::max(right, x);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                top = std::min(top, y);
            }
        }
    ASSERT_GE(right, 0) << "no yellow text";
    EXPECT_LT(right, 620);
    EXPECT_GE(right, 600);
    EXPECT_LT(bottom, 470);
    EXPECT_GE(bottom, 455);
    EXPECT_GE(bottom - top, 8); // about 20 points high
    EXPECT_LE(bottom - top, 30);

    // Without a path nothing is drawn.
    NImage plain;
    ASSERT_TRUE(plain.Create(64, 48, 24, RGB(0, 0, 0)));
    const std::vector<BYTE> before = Bytes(plain);
    ApplyImageEffect(plain, 50, nullptr, 1, nullptr);
    EXPECT_EQ(Bytes(plain), before);
}

TEST(EffectDispatcher, FlatteningComposesOverTheBackground)
{
    NImage image;
    ASSERT_TRUE(image.Create(4, 2, 32, RGB(200, 100, 0)));
    ASSERT_TRUE(image.FillChannel(4, 0));
    BYTE* p = image.Row(1);
    p[3] = 255; // the first pixel of the top row is opaque
    image.FlattenAlphaOnBackground(RGB(10, 20, 30));
    EXPECT_EQ(image.bitCount, 32);
    EXPECT_EQ(At(image, 0, 0)[2], 200);
    EXPECT_EQ(At(image, 0, 0)[1], 100);
    EXPECT_EQ(At(image, 1, 0)[2], 10);
    EXPECT_EQ(At(image, 1, 0)[1], 20);
    EXPECT_EQ(At(image, 1, 0)[0], 30);

    NImage other;
    Noise(other, 5, 5, 24, 1);
    const std::vector<BYTE> before = Bytes(other);
    other.FlattenAlphaOnBackground(RGB(10, 20, 30));
    EXPECT_EQ(Bytes(other), before);
}
} // namespace
