// The window-free rules of the quick-fix tools.
#include "editor/quickfix/QuickFixRules.h"

#include "base/DisplayHelpers.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// Computes the tools' coordinates, hit zones, crop sizes, scroll directions and colour limits from
// arguments and constant tables alone, keeping no state between calls. The hit zones are tested
// one by one and the first match wins. A crop choice finds fixed sizes in the table and ratios
// through QuickFixAspectHeight, then writes the selection and aspect setting through its
// references. Many results are truncated to whole pixels at intermediate steps, so reordering the
// arithmetic changes them.
int QuickFixImageToClient(int v, int origin, float zoom, bool plain)
{
    int c = origin + static_cast<int>(v * zoom);
    const int step = static_cast<int>(zoom);
    if (!plain && origin < 0 && step >= 1)
    {
        // The smallest multiple of the step not below c (c may be negative).
        const int rem = c % step;
        // The remainder takes the sign of c: at step 4, c = -10 leaves -2 and rises to -8, while c
        // = 10 leaves 2 and rises to 12.
        if (rem != 0)
            c += rem > 0 ? step - rem : -rem;
    }
    return c;
}

int QuickFixClientToImage(int c, int origin, float zoom)
{
    if (zoom <= 0)
        return 0;
    // Both terms are truncated separately: c = 5 and origin = -5 at zoom 2 give 2 + 2 = 4, not the
    // 5 of a single division.
    return static_cast<int>(c / static_cast<double>(zoom)) -
           static_cast<int>(origin / static_cast<double>(zoom));
}

bool QuickFixHitSelectionPart(const RECT& s, POINT p, int part)
{
    // The limits are strict, so an edge zone reaches 3 pixels to either side of its line and a
    // corner square covers 10 x 10 pixels inward. Zone 0 keeps clear of the corners and needs a
    // width of at least 22, zone 1 the same height.
    const int L = s.left, T = s.top, R = s.right, B = s.bottom, x = p.x, y = p.y;
    switch (part)
    {
    case 0:
        return L + 10 < x && x < R - 10 && ((T - 4 < y && y < T + 4) || (B - 4 < y && y < B + 4));
    case 1:
        return T + 10 < y && y < B - 10 && ((L - 4 < x && x < L + 4) || (R - 4 < x && x < R + 4));
    case 2:
        return L - 1 < x && x < L + 10 && T - 1 < y && y < T + 10;
    case 3:
        return R - 10 < x && x < R + 1 && B - 10 < y && y < B + 1;
    case 4:
        return R - 10 < x && x < R + 1 && T - 1 < y && y < T + 10;
    case 5:
        return L - 1 < x && x < L + 10 && B - 10 < y && y < B + 1;
    case 6:
        return L < x && x < R && T < y && y < B;
    default:
        return false;
    }
}

int QuickFixSelectionZone(const RECT& onClient, POINT p)
{
    // Zone 6 must come last, because the corner squares and the inner half of the edge strips lie
    // inside the selection too. With the top-left at (100,100) of a large selection, (105,105) is
    // zone 2, not 6.
    for (int part = 0; part <= 6; ++part)
        if (QuickFixHitSelectionPart(onClient, p, part))
            return part;
    return -1;
}

// Divides before multiplying, so the height moves in whole steps: a width of 100 at 16:9 gives 6 *
// 9 = 54, and one below 16 gives 0. On false, height is left untouched.
bool QuickFixAspectHeight(int ratio, int f, int& height)
{
    switch (ratio)
    {
    case 1:
        height = f;
        return true;
    case 2:
        height = (f / 3) * 2;
        return true;
    case 3:
        height = (f / 4) * 3;
        return true;
    case 4:
        height = (f / 5) * 4;
        return true;
    case 5:
        height = (f / 16) * 9;
        return true;
    case 6:
        height = (f / 16) * 10;
        return true;
    case 7:
        height = (f / 2) * 3;
        return true;
    case 8:
        height = (f / 3) * 4;
        return true;
    default:
        return false;
    }
}

namespace
{
struct CropSize
{
    int id;
    const WCHAR* text;
    double width;
    double height;
    int ratio; // the aspect setting a pixel size sets, -1 to keep it
};

// Ids 59 to 85 must each keep a row, as ApplyCropSizeChoice uses the lookup without a null test.
// It also tells the units by id: pixels up to 69, centimetres up to 77, inches beyond. The zeros
// in the ratio rows are not read as sizes.
constexpr CropSize kCropSizes[] = {
    {51, u"1:1", 0, 0, 1},
    {52, u"3:2", 0, 0, 2},
    {53, u"4:3", 0, 0, 3},
    {54, u"5:4", 0, 0, 4},
    {55, u"16:9", 0, 0, 5},
    {56, u"16:10", 0, 0, 6},
    {57, u"2:3", 0, 0, 7},
    {58, u"3:4", 0, 0, 8},
    {59, u"640 x 480 px\t(4:3)", 640, 480, 3},
    {60, u"800 x 600 px\t(4:3)", 800, 600, 3},
    {61, u"1024 x 768 px\t(4:3)", 1024, 768, 3},
    {62, u"1280 x 720 px\t(16:9)", 1280, 720, 5},
    {63, u"1280 x 800 px\t(16:10)", 1280, 800, 6},
    {64, u"1280 x 1024 px\t(5:4)", 1280, 1024, 4},
    {65, u"1440 x 900 px\t(16:10)", 1440, 900, 6},
    {66, u"1600 x 1200 px\t(4:3)", 1600, 1200, 3},
    {67, u"1680 x 1050 px\t(16:10)", 1680, 1050, 6},
    {68, u"1920 x 1080 px\t(16:9)", 1920, 1080, 5},
    {69, u"1920 x 1200 px\t(16:10)", 1920, 1200, 6},
    {70, u"13 x 9 cm", 13, 9, -1},
    {71, u"15 x 10 cm", 15, 10, -1},
    {72, u"18 x 13 cm", 18, 13, -1},
    {73, u"30 x 20 cm", 30, 20, -1},
    {74, u"9 x 13 cm", 9, 13, -1},
    {75, u"10 x 15 cm", 10, 15, -1},
    {76, u"13 x 18 cm", 13, 18, -1},
    {77, u"20 x 30 cm", 20, 30, -1},
    {78, u"6 x 4 inch", 6, 4, -1},
    {79, u"7 x 5 inch", 7, 5, -1},
    {80, u"10 x 8 inch", 10, 8, -1},
    {81, u"12 x 8 inch", 12, 8, -1},
    {82, u"4 x 6 inch", 4, 6, -1},
    {83, u"5 x 7 inch", 5, 7, -1},
    {84, u"8 x 10 inch", 8, 10, -1},
    {85, u"8 x 12 inch", 8, 12, -1},
};

const CropSize* FindCropSize(int id)
{
    for (const CropSize& size : kCropSizes)
        if (size.id == id)
            return &size;
    return nullptr;
}
} // namespace

const WCHAR* CropSizeItemText(int id)
{
    const CropSize* size = FindCropSize(id);
    return size ? size->text : nullptr;
}

bool ApplyCropSizeChoice(int id, RECT& s, int& aspectSetting, int pictureWidth, int pictureHeight)
{
    if (id < 50 || id > 85)
        return false;
    if (id <= 58)
    {
        aspectSetting = id - 50;
        int height = 0;
        // Ids 50 and 51 change only the setting here. For 55 a width of 200 gives 200 / 16 * 9 =
        // 108, measured down from the top.
        if (id >= 52 && QuickFixAspectHeight(aspectSetting, s.right - s.left, height))
            s.bottom = s.top + height;
    }
    else
    {
        const CropSize* size = FindCropSize(id);
        double w = size->width, h = size->height;
        if (id >= 70)
            UnitsToPixels(id <= 77 ? kUnitCentimetres : kUnitInches, 0, w, 0, h, 96);
        else
            aspectSetting = size->ratio;
        // A fixed size moves the selection to the picture's top-left corner. Centimetre and inch
        // sizes leave the aspect setting as it was.
        s = RECT{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    }
    // Clipping does not rescale the other side: 1280 x 720 on a 1000 x 800 picture becomes 1000 x
    // 720.
    s.right = std::min<LONG>(s.right, pictureWidth);
    s.bottom = std::min<LONG>(s.bottom, pictureHeight);
    return true;
}

int ArrowScrollSector(int dx, int dy, bool canPanHorizontally, bool canPanVertically)
{
    // With one free axis only the sign along it counts. When both or neither can pan, the bearing
    // below decides.
    if (canPanHorizontally && !canPanVertically)
        return dx > 0 ? 2 : dx < 0 ? 6 : -1;
    if (canPanVertically && !canPanHorizontally)
        return dy < 0 ? 4 : dy > 0 ? 0 : -1;
    if (dx == 0 && dy == 0)
        return -1;
    // The compass bearing of the cursor from the centre, clockwise from north.
    double f = std::atan2(static_cast<double>(dx), static_cast<double>(dy)) * 180.0 / 3.14159265358979323846;
    // atan2 gets dx first, which puts 0 at north and counts clockwise. West, dx = -10 and dy = 0,
    // comes out as -90 and becomes 270, sector 6.
    if (f < 0)
        f += 360;
    if (f >= 350 || f < 10)
        return 0;
    constexpr double kBounds[] = {80, 100, 170, 190, 260, 280, 350};
    int sector = 1;
    // Straight directions span 20 degrees and diagonals 70: a bearing of 45 is below 80, sector 1,
    // and 135 passes 80 and 100 to stop at 170, sector 3. The bounds must stay in ascending order.
    for (double bound : kBounds)
    {
        if (f < bound)
            return sector;
        ++sector;
    }
    return 0;
}

bool KeepColourSelectPoint(COLORREF start, COLORREF last, COLORREF next)
{
    if (next == last)
        return true;
    // Working in int keeps the limits from wrapping at the ends of a byte: a start value of 10
    // accepts 0 to 29, and 100 accepts 81 to 119.
    const auto within = [](int a, int b) { return b - 20 < a && a < b + 20; };
    return within(GetRValue(next), GetRValue(start)) && within(GetGValue(next), GetGValue(start)) &&
           within(GetBValue(next), GetBValue(start));
}

int StraightenGrownSize(int size, double degrees)
{
    // A size of 1050 at 2 degrees counts as 10 hundreds and grows by 70 to 1120. Sizes below 100
    // do not grow, and a negative angle shrinks the result.
    return size - static_cast<int>((size / 100) * degrees * -3.5);
}

float PerspectiveScaleOf(int width, int height)
{
    if (width <= 1200 && height <= 1200)
        return 1.0f;
    // The longer side decides: 2400 x 1600 gives the smaller of 0.5 and 0.75, so the reduced
    // picture is 1200 x 800.
    return std::min(1200.0f / static_cast<float>(width), 1200.0f / static_cast<float>(height));
}

int PerspectiveFullSize(int v, float scale)
{
    // At scale 0.5 a coordinate of 300 returns to 600; a scale of 0 or less hands v back instead
    // of dividing by it.
    return scale > 0 ? static_cast<int>(static_cast<float>(v) / scale) : v;
}

int PenEffectNumber(int index)
{
    // "Dilation" runs effect 34 and "Erosion" 33, as the list has always done.
    static constexpr int kEffects[32] = {17, 16, 18, 1,  2,  34, 33, 37, 3,  5,  6,  7,  9,  8,  23, 24,
                                         25, 26, 27, 28, 42, 51, 52, 53, 54, 55, 56, 44, 45, 40, 41, 30};
    // The table follows the list's order, so index 0 gives 17. No entry is 0, which keeps 0 free
    // to mean no effect.
    return index >= 0 && index < 32 ? kEffects[index] : 0;
}

void QuickFixHelpKeys(int tool, const WCHAR*& title, const WCHAR*& message)
{
    struct Keys
    {
        int tool;
        const WCHAR* title;
        const WCHAR* message;
    };
    static constexpr Keys kKeys[] = {
        {1, u"SelectTitle", u"SelectMsg"},
        {2, u"RedeyeTitle", u"RedeyeMsg"},
        {3, u"RedeyeTitle", u"RedeyeMsg"},
        {4, u"StraightLineTitle", u"StraightLineMsg"},
        {5, u"CloneTitle", u"CloneMsg"},
        {6, u"EraserTitle", u"EraserMsg"},
        {9, u"FloodFillTitle", u"FloodFillMsg"},
        {10, u"BlurPenTitle", u"BlurPenMsg"},
        {11, u"FocusTitle", u"FocusMsg"},
        {18, u"WhiteBalanceTitle", u"WhiteBalanceMsg"},
        {19, u"ColorAccentTitle", u"ColorAccentMsg"},
        {21, u"ReplaceColorTitle", u"ReplaceColorMsg"},
    };
    // Set before the search, so a tool without a row keeps these. The pointers refer to string
    // literals and must not be freed.
    title = message = u"None";
    for (const Keys& k : kKeys)
        if (k.tool == tool)
        {
            title = k.title;
            message = k.message;
        }
}
