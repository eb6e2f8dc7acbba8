// The quick sizes of the resize drop-down.
#include "effects/QuickResize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace quickresize
{
// The kind picks both the size arithmetic in QuickResizeTarget and the route in ApplyQuickResize:
// Aspect derives the height from the picture's width, Percent scales both sides, and the other
// three give a fixed box whatever the picture's size.
enum class Kind
{
    Aspect,
    Percent,
    Pixels,
    Centimetres,
    Inches
};

struct Size
{
    Kind kind;
    double a, b; // ratio a:b, factor a, or width a by height b in the item's unit
};

struct Row
{
    QuickResizeItem item;
    Size size;
};

// Find indexes this table by item number, so the numbers must run on from 150 without gaps and in
// order. The sizes are not read from the texts; change both together. The flag is true on the last
// row of each group but the final one.
constexpr Row kRows[] = {
    {{150, u"16:9", false}, {Kind::Aspect, 16, 9}},
    {{151, u"16:10", false}, {Kind::Aspect, 16, 10}},
    {{152, u"3:2", false}, {Kind::Aspect, 3, 2}},
    {{153, u"4:3", false}, {Kind::Aspect, 4, 3}},
    {{154, u"5:4", true}, {Kind::Aspect, 5, 4}},
    {{155, u"50%", false}, {Kind::Percent, 0.5, 0}},
    {{156, u"150%", false}, {Kind::Percent, 1.5, 0}},
    {{157, u"200%", true}, {Kind::Percent, 2, 0}},
    {{158, u"640 x 480 px\t(4:3)", false}, {Kind::Pixels, 640, 480}},
    {{159, u"768 x 576 px\t(PAL)", false}, {Kind::Pixels, 768, 576}},
    {{160, u"800 x 600 px\t(4:3)", false}, {Kind::Pixels, 800, 600}},
    {{161, u"1024 x 768 px\t(4:3)", false}, {Kind::Pixels, 1024, 768}},
    {{162, u"1280 x 720 px\t(16:9)", false}, {Kind::Pixels, 1280, 720}},
    {{163, u"1280 x 800 px\t(16:10)", false}, {Kind::Pixels, 1280, 800}},
    {{164, u"1280 x 960 px\t(4:3)", false}, {Kind::Pixels, 1280, 960}},
    {{165, u"1280 x 1024 px\t(5:4)", false}, {Kind::Pixels, 1280, 1024}},
    {{166, u"1440 x 900 px\t(16:10)", false}, {Kind::Pixels, 1440, 900}},
    {{167, u"1600 x 1200 px\t(4:3)", false}, {Kind::Pixels, 1600, 1200}},
    {{168, u"1680 x 1050 px\t(16:10)", false}, {Kind::Pixels, 1680, 1050}},
    {{169, u"1920 x 1080 px\t(16:9)", false}, {Kind::Pixels, 1920, 1080}},
    {{170, u"1920 x 1200 px\t(16:10)", false}, {Kind::Pixels, 1920, 1200}},
    {{171, u"1920 x 1440 px\t(4:3)", false}, {Kind::Pixels, 1920, 1440}},
    {{172, u"2048 x 1536 px\t(4:3)", true}, {Kind::Pixels, 2048, 1536}},
    {{173, u"13 x 9 cm", false}, {Kind::Centimetres, 13, 9}},
    {{174, u"15 x 10 cm", false}, {Kind::Centimetres, 15, 10}},
    {{175, u"18 x 13 cm", false}, {Kind::Centimetres, 18, 13}},
    {{176, u"30 x 20 cm", true}, {Kind::Centimetres, 30, 20}},
    {{177, u"9 x 13 cm", false}, {Kind::Centimetres, 9, 13}},
    {{178, u"10 x 15 cm", false}, {Kind::Centimetres, 10, 15}},
    {{179, u"13 x 18 cm", false}, {Kind::Centimetres, 13, 18}},
    {{180, u"20 x 30 cm", true}, {Kind::Centimetres, 20, 30}},
    {{181, u"6 x 4 inch", false}, {Kind::Inches, 6, 4}},
    {{182, u"7 x 5 inch", false}, {Kind::Inches, 7, 5}},
    {{183, u"10 x 8 inch", false}, {Kind::Inches, 10, 8}},
    {{184, u"12 x 8 inch", true}, {Kind::Inches, 12, 8}},
    {{185, u"4 x 6 inch", false}, {Kind::Inches, 4, 6}},
    {{186, u"5 x 7 inch", false}, {Kind::Inches, 5, 7}},
    {{187, u"8 x 10 inch", false}, {Kind::Inches, 8, 10}},
    {{188, u"8 x 12 inch", false}, {Kind::Inches, 8, 12}},
};

// Guards only the count behind Find's bounds 150 to 188, not the order of the rows.
static_assert(std::size(kRows) == 39);

const Row* Find(unsigned item)
{
    return item >= 150 && item <= 188 ? &kRows[item - 150] : nullptr;
}

// Whole pixels at 96 pixels per inch.
int UnitsToPixels(double value, Kind kind)
{
    // Fractions are dropped: 13 cm is 13 * 96 * 0.3937 = 491.3, so 491 pixels.
    const double pixels = kind == Kind::Centimetres ? value * 96 * 0.393700787402 : kind == Kind::Inches ? value * 96 : value;
    return static_cast<int>(pixels);
}

// The upper bound is the largest float below 2^31; a greater one would overflow the cast to int.
int Truncated(float value) { return static_cast<int>(std::clamp(value, 0.0f, 2147483520.0f)); }

// The picture scaled by s into a black w x h canvas, centred.
bool FitOnCanvas(NImage& picture, int w, int h, int mode)
{
    // The smaller ratio wins, so the whole picture fits: 1280 x 640 into 640 x 480 gives min(0.5,
    // 0.75) = 0.5, hence 640 x 320.
    const float s = std::min(static_cast<float>(w) / static_cast<float>(picture.width),
                             static_cast<float>(h) / static_cast<float>(picture.height));
    // At least one pixel, because a very flat or narrow picture would otherwise truncate to a side
    // of 0.
    const int fitWidth = std::max(Truncated(static_cast<float>(picture.width) * s), 1);
    const int fitHeight = std::max(Truncated(static_cast<float>(picture.height) * s), 1);
    // The size is checked as well as the result, since the row copy below relies on exactly these
    // measures. The picture is changed in place, so a later false leaves it resized.
    if (!picture.Resize(fitWidth, fitHeight, mode, false) || picture.width != fitWidth || picture.height != fitHeight)
        return false;
    // The copy below moves three bytes per pixel, so both sides must be 24 bit.
    if (picture.bitCount != 24 && !picture.ConvertBitDepth(24, 1))
        return false;
    NImage canvas;
    if (!canvas.Create(w, h, 24, 0))
        return false;
    const int left = (w - fitWidth) / 2, top = (h - fitHeight) / 2;
    // y counts from the top while row indexes are mirrored on both sides, so the picture keeps its
    // orientation.
    for (int y = 0; y < fitHeight; ++y)
        std::memcpy(canvas.Row(h - 1 - (top + y)) + size_t(left) * 3, picture.Row(fitHeight - 1 - y), size_t(fitWidth) * 3);
    picture.Swap(canvas);
    return true;
}
} // namespace quickresize

std::span<const QuickResizeItem> QuickResizeItems()
{
    // Built once on the first call; being static, it keeps the returned span valid afterwards.
    static const auto items = []
    {
        std::array<QuickResizeItem, std::size(quickresize::kRows)> list{};
        for (size_t i = 0; i < list.size(); ++i)
            list[i] = quickresize::kRows[i].item;
        return list;
    }();
    return items;
}

int ResizeModeOfScaleType(int scaleType)
{
    static constexpr int kModes[] = {0, 1, 7, 3, 6, 9, 10};
    // Types outside 1 to 7 get mode 1, the same as type 2.
    return scaleType >= 1 && scaleType <= 7 ? kModes[scaleType - 1] : 1;
}

// For an unknown item it returns false and leaves both targets untouched.
bool QuickResizeTarget(unsigned item, int w, int h, int& targetWidth, int& targetHeight)
{
    using namespace quickresize;
    const Row* row = Find(item);
    if (!row)
        return false;
    const Size& size = row->size;
    switch (size.kind)
    {
    case Kind::Aspect:
        targetWidth = w;
        // The integer division comes first, so the height is a multiple of b: width 1000 at 16:9
        // gives 62 * 9 = 558.
        targetHeight = (w / static_cast<int>(size.a)) * static_cast<int>(size.b);
        break;
    case Kind::Percent:
        targetWidth = Truncated(static_cast<float>(w) * static_cast<float>(size.a));
        targetHeight = Truncated(static_cast<float>(h) * static_cast<float>(size.a));
        break;
    default:
        targetWidth = UnitsToPixels(size.a, size.kind);
        targetHeight = UnitsToPixels(size.b, size.kind);
        break;
    }
    return true;
}

bool ApplyQuickResize(NImage& picture, unsigned item, int mode)
{
    using namespace quickresize;
    int w = 0, h = 0;
    const Row* row = Find(item);
    // A side can come out as 0, for instance 16:9 on a picture 15 wide (15 / 16 = 0); such targets
    // are refused before the picture is touched.
    if (!row || !picture.valid || !QuickResizeTarget(item, picture.width, picture.height, w, h) || w < 1 || h < 1)
        return false;
    // Only a picture taller than the target is cut: 1920 x 1200 at 16:9 becomes 1920 x 1080. A
    // lower one goes to FitOnCanvas, where the equal widths make the factor 1, so it is padded
    // with black unscaled.
    if (row->size.kind == Kind::Aspect && picture.height > h)
        return picture.ResizeCanvas(w, h, 4, RGB(0, 0, 0));
    if (row->size.kind == Kind::Percent)
        return picture.Resize(w, h, mode, false);
    return FitOnCanvas(picture, w, h, mode);
}
