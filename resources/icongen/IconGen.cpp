// icongen: draws the program's emblem, a landscape in a golden picture frame, and writes it as an
// icon file with one 32-bit image (straight alpha and its mask) per asked size; or the mark of a
// file that could not be loaded, the emblem faded under a red "not available" sign, as a PNG file.
//
//   icongen <out.ico> <size>...
//   icongen --load-error <out.png> <size>
//   icongen --placeholder <file|video|sound> <out.bmp> <size>
//   icongen --print-size <447|448|449|450|451> <out.png> <size>
//   icongen --collage-frame <out.png> <size>
//   icongen --calendar-style <0|1|2|3> <out.png> <size>
//   icongen --share-targets <out.png> <size>
//   icongen --browser-style <classic|modern> <out.png> <size>
//
// The placeholders are the faint type marks of the browser's thumbnails for files without a
// picture: a page with a folded corner, a strip of film, a musical note, dark on white, 24 bits.
//
// The emblem is described in coordinates of the unit square, so every size is drawn from the same
// shapes; each pixel averages 4 x 4 samples, which keeps the small sizes smooth.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct Colour
{
    double r, g, b, a;
};

constexpr Colour kClear{0, 0, 0, 0};
constexpr Colour kFrameDark{0.45, 0.27, 0.08, 1};
constexpr Colour kFrameLight{0.86, 0.66, 0.27, 1};
constexpr Colour kSkyTop{0.16, 0.42, 0.82, 1};
constexpr Colour kSkyLow{0.62, 0.83, 0.98, 1};
constexpr Colour kSun{1.0, 0.82, 0.22, 1};
constexpr Colour kMountain{0.40, 0.46, 0.56, 1};
constexpr Colour kSnow{0.96, 0.97, 1.0, 1};
constexpr Colour kHillFar{0.30, 0.62, 0.28, 1};
constexpr Colour kHillNear{0.16, 0.46, 0.18, 1};

// The frame's outer edge, its corner radius and the opening it leaves for the picture.
constexpr double kOuter = 0.03, kRadius = 0.10, kInner = 0.15;
constexpr double kHorizon = 0.64;

Colour Mix(const Colour& from, const Colour& to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

bool InsideRoundedSquare(double x, double y, double edge, double radius)
{
    const double low = edge + radius, high = 1 - edge - radius;
    const double dx = x < low ? low - x : (x > high ? x - high : 0);
    const double dy = y < low ? low - y : (y > high ? y - high : 0);
    if (x < edge || x > 1 - edge || y < edge || y > 1 - edge)
        return false;
    return dx * dx + dy * dy <= radius * radius;
}

// The picture inside the frame: sky, sun, a snow-capped mountain and two hills.
Colour Landscape(double x, double y)
{
    const double farHill = kHorizon - 0.05 * std::sin(x * 5.0 + 0.6);
    const double nearHill = 0.76 + 0.06 * std::sin(x * 4.0 + 2.4);
    if (y >= nearHill)
        return kHillNear;
    if (y >= farHill)
        return kHillFar;
    // The mountain: a peak at (0.40, 0.36) falling to the horizon on both sides.
    const double slope = 0.28 / 0.27;
    const double mountainTop = 0.36 + std::abs(x - 0.40) * slope;
    if (y >= mountainTop)
        return y < 0.36 + 0.08 && y >= mountainTop ? kSnow : kMountain;
    const double sx = x - 0.69, sy = y - 0.33;
    if (sx * sx + sy * sy <= 0.085 * 0.085)
        return kSun;
    return Mix(kSkyTop, kSkyLow, (y - kInner) / (kHorizon - kInner));
}

Colour Emblem(double x, double y)
{
    if (!InsideRoundedSquare(x, y, kOuter, kRadius))
        return kClear;
    if (x < kInner || x > 1 - kInner || y < kInner || y > 1 - kInner)
    {
        // Light falls from the top left: the frame's top and left bands are lighter.
        const double nearEdge = std::min({x - kOuter, y - kOuter, 1 - kOuter - x, 1 - kOuter - y});
        const double lit = (x + y < 1) ? 0.65 : 0.25;
        return Mix(kFrameDark, kFrameLight, lit + 0.35 * (1 - nearEdge / (kInner - kOuter)));
    }
    return Landscape(x, y);
}

// The emblem faded toward grey under a red ring crossed from top left to bottom right.
Colour LoadErrorMark(double x, double y)
{
    const Colour base = Emblem(x, y);
    const double grey = 0.30 * base.r + 0.59 * base.g + 0.11 * base.b;
    const Colour faded = Mix(base, Colour{grey, grey, grey, base.a}, 0.7);
    constexpr Colour kSign{0.85, 0.12, 0.10, 1};
    const double dx = x - 0.5, dy = y - 0.5, distance = std::sqrt(dx * dx + dy * dy);
    const bool ring = distance >= 0.34 && distance <= 0.43;
    const bool bar = distance < 0.36 && std::abs(dx - dy) / std::sqrt(2.0) <= 0.045;
    return ring || bar ? kSign : faded;
}

constexpr Colour kMarkInk{0.25, 0.27, 0.30, 1};
constexpr Colour kWhite{1, 1, 1, 1};

// A page with its top right corner folded over.
Colour FileMark(double x, double y)
{
    const double left = 0.22, right = 0.78, top = 0.10, bottom = 0.90, fold = 0.18;
    if (x < left || x > right || y < top || y > bottom)
        return kWhite;
    const double cornerX = right - fold, cornerY = top + fold;
    if (x > cornerX && y < cornerY)
    {
        if (x - cornerX > y - top)
            return kWhite;
        return kMarkInk;
    }
    const double edge = 0.035;
    const bool border = x < left + edge || x > right - edge || y < top + edge || y > bottom - edge ||
                        (x > cornerX - edge && x < cornerX && y < cornerY) ||
                        (y > cornerY && y < cornerY + edge && x > cornerX);
    const bool lines = x > left + 0.12 && x < right - 0.12 && y > 0.42 && y < 0.80 &&
                       std::fmod(y - 0.42, 0.09) < 0.035;
    return border || lines ? kMarkInk : kWhite;
}

// A strip of film: a band with sprocket holes along both edges and two frames.
Colour VideoMark(double x, double y)
{
    const double left = 0.10, right = 0.90, top = 0.20, bottom = 0.80;
    if (x < left || x > right || y < top || y > bottom)
        return kWhite;
    const bool edgeRow = y < top + 0.10 || y > bottom - 0.10;
    if (edgeRow)
    {
        const double cycle = std::fmod(x - left, 0.10);
        const bool hole = cycle > 0.03 && cycle < 0.07 && (std::fmod(y - top, 0.50) > 0.03) &&
                          (y < top + 0.07 || y > bottom - 0.07);
        return hole ? kWhite : kMarkInk;
    }
    const bool gap = std::abs(x - 0.5) < 0.02 || x < left + 0.03 || x > right - 0.03 || y < top + 0.13 ||
                     y > bottom - 0.13;
    return gap ? kMarkInk : kWhite;
}

// A musical note: a stem with a flag over a filled head.
Colour SoundMark(double x, double y)
{
    const double hx = x - 0.42, hy = y - 0.72;
    if ((hx * hx) / (0.15 * 0.15) + (hy * hy) / (0.11 * 0.11) <= 1)
        return kMarkInk;
    if (x >= 0.53 && x <= 0.59 && y >= 0.15 && y <= 0.72)
        return kMarkInk;
    const double flagTop = 0.15 + (x - 0.59) * 0.55;
    if (x > 0.59 && x < 0.80 && y >= flagTop && y <= flagTop + 0.10)
        return kMarkInk;
    return kWhite;
}

using Shape = Colour (*)(double x, double y);

// The easy print's photo sizes: an upright sheet holding a grid of photos, each a sky over a
// hill, the cells smaller as more of them share the page.
constexpr Colour kSheet{0.98, 0.98, 0.97, 1};
constexpr Colour kPhotoSky{0.36, 0.62, 0.92, 1};
constexpr Colour kPhotoHill{0.24, 0.58, 0.26, 1};

Colour SheetWithPhotos(double x, double y, int columns, int rows, double margin)
{
    const double left = 0.18, right = 0.82, top = 0.04, bottom = 0.96, edge = 0.03;
    if (x < left || x > right || y < top || y > bottom)
        return kClear;
    if (x < left + edge || x > right - edge || y < top + edge || y > bottom - edge)
        return kMarkInk;
    const double cellW = (right - left - 2 * edge) / columns, cellH = (bottom - top - 2 * edge) / rows;
    const double cx = std::fmod(x - left - edge, cellW) / cellW, cy = std::fmod(y - top - edge, cellH) / cellH;
    if (cx < margin || cx > 1 - margin || cy < margin || cy > 1 - margin)
        return kSheet;
    const double py = (cy - margin) / (1 - 2 * margin), px = (cx - margin) / (1 - 2 * margin);
    return py > 0.62 - 0.18 * std::sin(px * 3.14159) ? kPhotoHill : kPhotoSky;
}

Colour PrintSizeTwoSmall(double x, double y) { return SheetWithPhotos(x, y, 1, 2, 0.18); }
Colour PrintSizeTwoLarge(double x, double y) { return SheetWithPhotos(x, y, 1, 2, 0.07); }
Colour PrintSizeWholePage(double x, double y) { return SheetWithPhotos(x, y, 1, 1, 0.06); }
Colour PrintSizeNine(double x, double y) { return SheetWithPhotos(x, y, 3, 3, 0.10); }
Colour PrintSizeFour(double x, double y) { return SheetWithPhotos(x, y, 2, 2, 0.08); }

// The collage's default frame: an instant-photo border of warm white with a faint edge around a
// fully transparent window, the same margin on every side so that it stretches evenly.
constexpr Colour kFramePaper{0.97, 0.96, 0.93, 1};
constexpr Colour kFrameEdge{0.80, 0.79, 0.76, 1};

Colour CollageFrame(double x, double y)
{
    const double margin = 0.09, edge = 0.006;
    if (x > margin && x < 1 - margin && y > margin && y < 1 - margin)
        return kClear;
    if (x < edge || x > 1 - edge || y < edge || y > 1 - edge)
        return kFrameEdge;
    return kFramePaper;
}

// The calendar's four styles in miniature: a sheet with its picture and day grid (Classic upright,
// picture above; Modern lying, picture left; Informational lying over a faded picture; the whole
// year's twelve small grids).
constexpr Colour kGridLine{0.55, 0.55, 0.58, 1};
constexpr Colour kFadedSky{0.80, 0.88, 0.97, 1};

bool OnGrid(double x, double y, double left, double top, double right, double bottom, int columns, int rows)
{
    if (x < left || x > right || y < top || y > bottom)
        return false;
    const double cx = (x - left) / (right - left) * columns, cy = (y - top) / (bottom - top) * rows;
    const double line = 0.012 * columns / (right - left);
    return std::fabs(cx - std::round(cx)) < line || std::fabs(cy - std::round(cy)) < line * rows / columns;
}

Colour Photo(double x, double y, double left, double top, double right, double bottom)
{
    const double px = (x - left) / (right - left), py = (y - top) / (bottom - top);
    return py > 0.62 - 0.18 * std::sin(px * 3.14159) ? kPhotoHill : kPhotoSky;
}

template <int Style> Colour CalendarStyle(double x, double y)
{
    const bool upright = Style == 0;
    const double left = upright ? 0.18 : 0.04, right = upright ? 0.82 : 0.96;
    const double top = upright ? 0.04 : 0.18, bottom = upright ? 0.96 : 0.82;
    if (x < left || x > right || y < top || y > bottom)
        return kClear;
    const double w = right - left, h = bottom - top;
    if (Style == 0)
    {
        if (y < top + h * 0.46 && x > left + 0.06 && x < right - 0.06 && y > top + 0.04)
            return Photo(x, y, left + 0.06, top + 0.04, right - 0.06, top + h * 0.46);
        return OnGrid(x, y, left + 0.06, top + h * 0.58, right - 0.06, bottom - 0.04, 7, 6) ? kGridLine : kSheet;
    }
    if (Style == 1)
    {
        if (x < left + w * 0.48 && x > left + 0.04 && y > top + 0.06 && y < bottom - 0.06)
            return Photo(x, y, left + 0.04, top + 0.06, left + w * 0.48, bottom - 0.06);
        return OnGrid(x, y, left + w * 0.55, top + 0.08, right - 0.04, bottom - 0.14, 7, 6) ? kGridLine : kSheet;
    }
    if (Style == 2)
        return OnGrid(x, y, left + 0.06, top + h * 0.22, right - 0.06, bottom - 0.05, 7, 6) ? kGridLine : kFadedSky;
    const double bw = w / 4, bh = h / 3;
    const int column = std::min(3, static_cast<int>((x - left) / bw)), row = std::min(2, static_cast<int>((y - top) / bh));
    const double bx = left + column * bw, by = top + row * bh;
    return OnGrid(x, y, bx + 0.015, by + 0.03, bx + bw - 0.015, by + bh - 0.015, 7, 6) ? kGridLine : kFadedSky;
}

// The welcome wizard's two browser looks in miniature: a window with a title strip; the classic
// look with its folder tree on the left beside a grid of thumbnails, the modern look with its
// thumbnails in groups under header bars.
constexpr Colour kWindowBack{0.94, 0.94, 0.95, 1};
constexpr Colour kWindowTitle{0.22, 0.32, 0.50, 1};
constexpr Colour kTreeLine{0.60, 0.62, 0.66, 1};

Colour Thumbnails(double x, double y, double left, double top, double right, double bottom, int columns, int rows)
{
    if (x < left || x > right || y < top || y > bottom)
        return kWindowBack;
    const double cellW = (right - left) / columns, cellH = (bottom - top) / rows;
    const double cx = std::fmod(x - left, cellW) / cellW, cy = std::fmod(y - top, cellH) / cellH;
    if (cx < 0.12 || cx > 0.88 || cy < 0.12 || cy > 0.88)
        return kWindowBack;
    return Photo(cx, cy, 0.12, 0.12, 0.88, 0.88);
}

template <bool Modern> Colour BrowserStyle(double x, double y)
{
    if (x < 0.02 || x > 0.98 || y < 0.10 || y > 0.90)
        return kClear;
    if (y < 0.18)
        return kWindowTitle;
    if (!Modern)
    {
        if (x < 0.30)
        {
            const double row = std::fmod(y - 0.20, 0.07) / 0.07;
            const double indent = 0.05 + 0.04 * (static_cast<int>((y - 0.20) / 0.07) % 3);
            return y > 0.20 && row > 0.35 && row < 0.60 && x > indent && x < 0.27 ? kTreeLine : kWindowBack;
        }
        return x < 0.31 ? kTreeLine : Thumbnails(x, y, 0.33, 0.21, 0.96, 0.88, 4, 4);
    }
    if ((y > 0.21 && y < 0.26) || (y > 0.56 && y < 0.61))
        return x > 0.05 && x < 0.95 ? kGridLine : kWindowBack;
    if (y < 0.56)
        return Thumbnails(x, y, 0.05, 0.27, 0.95, 0.55, 5, 2);
    return Thumbnails(x, y, 0.05, 0.62, 0.95, 0.88, 5, 2);
}

// One image, top row first, as 0xAARRGGBB with straight alpha.
std::vector<std::uint32_t> Draw(int side, Shape shape = Emblem)
{
    constexpr int kSamples = 4;
    std::vector<std::uint32_t> pixels(static_cast<size_t>(side) * side);
    for (int py = 0; py < side; ++py)
        for (int px = 0; px < side; ++px)
        {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                {
                    const double x = (px + (sx + 0.5) / kSamples) / side;
                    const double y = (py + (sy + 0.5) / kSamples) / side;
                    const Colour c = shape(x, y);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            std::uint32_t value = 0;
            if (a > 0)
            {
                auto channel = [&](double premultiplied) {
                    return static_cast<std::uint32_t>(
                        std::lround(std::clamp(premultiplied / a, 0.0, 1.0) * 255));
                };
                const auto alpha = static_cast<std::uint32_t>(std::lround(a / (kSamples * kSamples) * 255));
                value = alpha << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
            }
            pixels[static_cast<size_t>(py) * side + px] = value;
        }
    return pixels;
}

// The share targets: a white mark on a rounded tile of the target's colour.
constexpr Colour kTargetMark{1, 1, 1, 1};

Colour TargetTile(double x, double y, const Colour& tile, bool mark)
{
    if (!InsideRoundedSquare(x, y, 0.04, 0.16))
        return kClear;
    return mark ? kTargetMark : tile;
}

// An envelope: its outline and the flap's two strokes.
bool Envelope(double x, double y, double left, double top, double right, double bottom)
{
    if (x < left || x > right || y < top || y > bottom)
        return false;
    const double line = 0.035;
    if (x < left + line || x > right - line || y < top + line || y > bottom - line)
        return true;
    const double mid = (left + right) / 2, low = top + (bottom - top) * 0.55;
    const double ax = std::fabs(x - mid) / (mid - left), fy = top + (low - top) * (1 - ax);
    return std::fabs(y - fy) < line;
}

Colour MailTarget(double x, double y)
{
    return TargetTile(x, y, {0.20, 0.45, 0.78, 1}, Envelope(x, y, 0.20, 0.30, 0.80, 0.70));
}

Colour WebmailTarget(double x, double y)
{
    const bool ring = std::fabs(std::hypot(x - 0.5, y - 0.5) - 0.34) < 0.03;
    return TargetTile(x, y, {0.85, 0.30, 0.22, 1}, ring || Envelope(x, y, 0.30, 0.38, 0.70, 0.62));
}

Colour WebTarget(double x, double y)
{
    const double r = std::hypot(x - 0.5, y - 0.5);
    const bool globe = std::fabs(r - 0.30) < 0.03 || (r < 0.30 && (std::fabs(x - 0.5) < 0.025 ||
                                                                    std::fabs(y - 0.5) < 0.025 ||
                                                                    std::fabs(std::hypot((x - 0.5) * 2.2, y - 0.5) - 0.30) < 0.03));
    return TargetTile(x, y, {0.95, 0.62, 0.12, 1}, globe);
}

Colour SocialTarget(double x, double y)
{
    const bool heads = std::hypot(x - 0.38, y - 0.36) < 0.10 || std::hypot(x - 0.64, y - 0.40) < 0.08;
    const bool bodies = (y > 0.50 && y < 0.74 && std::hypot((x - 0.38) / 1.3, y - 0.74) < 0.18) ||
                        (y > 0.52 && y < 0.72 && std::hypot((x - 0.64) / 1.3, y - 0.72) < 0.15);
    return TargetTile(x, y, {0.24, 0.35, 0.60, 1}, heads || bodies);
}

Colour MessageTarget(double x, double y)
{
    const bool bubble = std::hypot((x - 0.5) / 1.3, y - 0.46) < 0.24;
    const bool tail = y > 0.58 && y < 0.78 && x > 0.30 && x < 0.42 && x - 0.30 < (0.78 - y) * 0.6;
    return TargetTile(x, y, {0.20, 0.65, 0.90, 1}, bubble || tail);
}

// The object editor's cursors: black strokes with a white rim, on clear.
constexpr Colour kCursorInk{0, 0, 0, 1};
constexpr Colour kCursorRim{1, 1, 1, 1};

// Black within the stroke, white within the rim around it.
Colour Stroke(double distance, double half)
{
    if (distance <= half)
        return kCursorInk;
    if (distance <= half + 0.06)
        return kCursorRim;
    return kClear;
}

double SegmentDistance(double x, double y, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// An I-beam for typing.
Colour TextCursor(double x, double y)
{
    const double d = std::min({SegmentDistance(x, y, 0.5, 0.18, 0.5, 0.82), SegmentDistance(x, y, 0.36, 0.16, 0.64, 0.16),
                               SegmentDistance(x, y, 0.36, 0.84, 0.64, 0.84)});
    return Stroke(d, 0.035);
}

// A line through three nodes.
Colour PolyLineCursor(double x, double y)
{
    double d = std::min(SegmentDistance(x, y, 0.12, 0.82, 0.42, 0.3), SegmentDistance(x, y, 0.42, 0.3, 0.88, 0.62));
    for (const auto& [nx, ny] : {std::pair{0.12, 0.82}, std::pair{0.42, 0.3}, std::pair{0.88, 0.62}})
        d = std::min(d, std::max(std::hypot(x - nx, y - ny) - 0.07, 0.0));
    return Stroke(d, 0.035);
}

// A ring open towards one corner (0 none: the knob's, open at the top), with a head at one end.
Colour RotateRing(double x, double y, int corner)
{
    const double cx = 0.5, cy = 0.5, r = 0.3;
    double angle = std::atan2(x - cx, cy - y) * 180 / 3.14159265358979; // 0 up, clockwise
    if (angle < 0)
        angle += 360;
    const double gapAt = corner == 0 ? 0 : corner == 1 ? 315 : corner == 2 ? 45 : corner == 3 ? 225 : 135;
    double off = std::fabs(angle - gapAt);
    off = std::min(off, 360 - off);
    const double ring = std::fabs(std::hypot(x - cx, y - cy) - r);
    if (off > 35)
        return Stroke(ring, 0.04);
    // The head: a short tick across the ring's end.
    const double end = (gapAt + 35) * 3.14159265358979 / 180;
    const double ex = cx + r * std::sin(end), ey = cy - r * std::cos(end);
    return Stroke(std::hypot(x - ex, y - ey) - 0.06, 0.02);
}

Colour RotateKnob(double x, double y) { return RotateRing(x, y, 0); }
Colour RotateTopLeft(double x, double y) { return RotateRing(x, y, 1); }
Colour RotateTopRight(double x, double y) { return RotateRing(x, y, 2); }
Colour RotateBottomLeft(double x, double y) { return RotateRing(x, y, 3); }
Colour RotateBottomRight(double x, double y) { return RotateRing(x, y, 4); }

// The quick-fix editor's cursors, in the same ink and rim.
// An arrow from the middle towards the bearing (degrees clockwise from north) with a head.
Colour ArrowTowards(double x, double y, double bearing)
{
    const double a = bearing * 3.14159265358979 / 180, ux = std::sin(a), uy = -std::cos(a);
    const double tx = 0.5 + 0.38 * ux, ty = 0.5 + 0.38 * uy, bx = 0.5 - 0.1 * ux, by = 0.5 - 0.1 * uy;
    const double px = -uy, py = ux; // across the arrow
    const double hx = tx - 0.2 * ux, hy = ty - 0.2 * uy;
    const double d = std::min({SegmentDistance(x, y, bx, by, tx, ty), SegmentDistance(x, y, tx, ty, hx + 0.14 * px, hy + 0.14 * py),
                               SegmentDistance(x, y, tx, ty, hx - 0.14 * px, hy - 0.14 * py)});
    return Stroke(d, 0.04);
}
Colour ArrowN(double x, double y) { return ArrowTowards(x, y, 0); }
Colour ArrowNE(double x, double y) { return ArrowTowards(x, y, 45); }
Colour ArrowE(double x, double y) { return ArrowTowards(x, y, 90); }
Colour ArrowSE(double x, double y) { return ArrowTowards(x, y, 135); }
Colour ArrowS(double x, double y) { return ArrowTowards(x, y, 180); }
Colour ArrowSW(double x, double y) { return ArrowTowards(x, y, 225); }
Colour ArrowW(double x, double y) { return ArrowTowards(x, y, 270); }
Colour ArrowNW(double x, double y) { return ArrowTowards(x, y, 315); }

// An open hand: a palm with four fingers and a thumb; closed, the fingers are short.
Colour HandShape(double x, double y, double fingers)
{
    double d = std::fabs(std::hypot(x - 0.5, y - 0.66) - 0.18);
    for (int i = 0; i < 4; ++i)
    {
        const double fx = 0.35 + i * 0.1;
        d = std::min(d, SegmentDistance(x, y, fx, 0.5, fx, 0.5 - fingers));
    }
    d = std::min(d, SegmentDistance(x, y, 0.33, 0.7, 0.17, 0.52));
    return Stroke(d, 0.025);
}
Colour HandOpen(double x, double y) { return HandShape(x, y, 0.34); }
Colour HandClosed(double x, double y) { return HandShape(x, y, 0.12); }

// A cross with a small frame at its lower right: drawing a selection.
Colour SelectCursor(double x, double y)
{
    double d = std::min(SegmentDistance(x, y, 0.5, 0.1, 0.5, 0.9), SegmentDistance(x, y, 0.1, 0.5, 0.9, 0.5));
    d = std::min({d, SegmentDistance(x, y, 0.62, 0.62, 0.9, 0.62), SegmentDistance(x, y, 0.9, 0.62, 0.9, 0.9),
                  SegmentDistance(x, y, 0.9, 0.9, 0.62, 0.9), SegmentDistance(x, y, 0.62, 0.9, 0.62, 0.62)});
    return Stroke(d, 0.025);
}

// A loop of rope with its end hanging down: the lasso.
Colour LassoCursor(double x, double y)
{
    const double ring = std::fabs(std::hypot((x - 0.5) / 1.3, y - 0.4) - 0.22);
    return Stroke(std::min(ring, SegmentDistance(x, y, 0.42, 0.6, 0.5, 0.9)), 0.03);
}

// A tilted bucket with a drop falling from its lip: the fill.
Colour FillCursor(double x, double y)
{
    double d = std::min({SegmentDistance(x, y, 0.2, 0.45, 0.45, 0.2), SegmentDistance(x, y, 0.45, 0.2, 0.75, 0.5),
                         SegmentDistance(x, y, 0.75, 0.5, 0.5, 0.75), SegmentDistance(x, y, 0.5, 0.75, 0.2, 0.45)});
    d = std::min(d, std::max(std::hypot(x - 0.82, y - 0.78) - 0.06, 0.0));
    return Stroke(d, 0.035);
}

void Put16(std::string& out, unsigned value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A BMP icon image: the header with the doubled height, the colour rows bottom up, then the mask
// (set where the picture is fully transparent), each mask row padded to four bytes.
std::string IconImage(int side, Shape shape = Emblem)
{
    const std::vector<std::uint32_t> pixels = Draw(side, shape);
    const size_t maskStride = ((static_cast<size_t>(side) + 31) / 32) * 4;
    std::string out;
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(side));
    Put32(out, static_cast<std::uint32_t>(side * 2));
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(side * side * 4 + maskStride * side));
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    for (int y = side - 1; y >= 0; --y)
        for (int x = 0; x < side; ++x)
            Put32(out, pixels[static_cast<size_t>(y) * side + x]);
    for (int y = side - 1; y >= 0; --y)
    {
        std::string row(maskStride, '\0');
        for (int x = 0; x < side; ++x)
            if ((pixels[static_cast<size_t>(y) * side + x] >> 24) == 0)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        out += row;
    }
    return out;
}
std::uint32_t Crc32(const std::string& bytes, size_t from)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i)
    {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void PutBig32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void Chunk(std::string& file, const char* type, const std::string& data)
{
    PutBig32(file, static_cast<std::uint32_t>(data.size()));
    const size_t start = file.size();
    file += type;
    file += data;
    PutBig32(file, Crc32(file, start));
}

// An RGBA PNG whose zlib stream holds stored blocks: no compressor is needed at build time, and a
// picture this small costs a few kilobytes.
std::string Png(int width, int height, const std::vector<std::uint32_t>& pixels)
{
    std::string raw;
    for (int y = 0; y < height; ++y)
    {
        raw.push_back(0); // no filter
        for (int x = 0; x < width; ++x)
        {
            const std::uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<char>((p >> 16) & 0xFF));
            raw.push_back(static_cast<char>((p >> 8) & 0xFF));
            raw.push_back(static_cast<char>(p & 0xFF));
            raw.push_back(static_cast<char>(p >> 24));
        }
    }
    std::string z = "\x78\x01";
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535)
    {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        Put16(z, static_cast<unsigned>(n));
        Put16(z, static_cast<unsigned>(~n & 0xFFFF));
        z.append(raw, at, n);
        if (raw.empty())
            break;
    }
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw)
    {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(z, b << 16 | a);
    std::string header;
    PutBig32(header, static_cast<std::uint32_t>(width));
    PutBig32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x06\x00\x00\x00", 5);
    std::string file = "\x89PNG\r\n\x1a\n";
    Chunk(file, "IHDR", header);
    Chunk(file, "IDAT", z);
    Chunk(file, "IEND", "");
    return file;
}

std::string Png(int side, const std::vector<std::uint32_t>& pixels)
{
    return Png(side, side, pixels);
}

// The e-mail tool's five targets side by side, each a square of the side: e-mail, webmail, the
// maker's web service, the social network and the short-message service.
std::string ShareTargetStrip(int side)
{
    const Shape shapes[] = {MailTarget, WebmailTarget, WebTarget, SocialTarget, MessageTarget};
    std::vector<std::uint32_t> strip(static_cast<size_t>(side) * side * 5);
    for (int i = 0; i < 5; ++i)
    {
        const std::vector<std::uint32_t> icon = Draw(side, shapes[i]);
        for (int y = 0; y < side; ++y)
            std::copy_n(icon.begin() + static_cast<std::ptrdiff_t>(y) * side, side,
                        strip.begin() + static_cast<std::ptrdiff_t>(y) * side * 5 + i * side);
    }
    return Png(side * 5, side, strip);
}

// A 24-bit BMP file of the picture over white, rows bottom up, each padded to four bytes.
std::string Bmp(int side, const std::vector<std::uint32_t>& pixels)
{
    const std::uint32_t stride = (static_cast<std::uint32_t>(side) * 3 + 3) & ~3u;
    const std::uint32_t bits = stride * static_cast<std::uint32_t>(side);
    std::string out = "BM";
    Put32(out, 14 + 40 + bits);
    Put32(out, 0);
    Put32(out, 14 + 40);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(side));
    Put32(out, static_cast<std::uint32_t>(side));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, bits);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = side - 1; y >= 0; --y)
    {
        std::string row;
        for (int x = 0; x < side; ++x)
        {
            const std::uint32_t p = pixels[static_cast<size_t>(y) * side + x];
            const std::uint32_t a = p >> 24;
            auto over = [a](std::uint32_t c) { return static_cast<char>((c * a + 255 * (255 - a) + 127) / 255); };
            row.push_back(over(p & 0xFF));
            row.push_back(over((p >> 8) & 0xFF));
            row.push_back(over((p >> 16) & 0xFF));
        }
        row.resize(stride, '\0');
        out += row;
    }
    return out;
}

// Written beside the target and renamed over it, so that a failed run leaves no half file.
int WriteFile(const std::string& path, const std::string& file)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        out.close();
        if (!out)
        {
            std::remove(temporary.c_str());
            std::cerr << "icongen: cannot write " << path << "\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        std::cerr << "icongen: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}
} // namespace

// A cursor file of one image with its hot spot in the middle.
std::string CursorFile(int side, Shape shape)
{
    const std::string image = IconImage(side, shape);
    std::string file;
    Put16(file, 0);
    Put16(file, 2); // a cursor
    Put16(file, 1);
    file.push_back(static_cast<char>(side & 0xFF));
    file.push_back(static_cast<char>(side & 0xFF));
    file.push_back(0);
    file.push_back(0);
    Put16(file, static_cast<unsigned>(side / 2)); // hot spot x
    Put16(file, static_cast<unsigned>(side / 2)); // hot spot y
    Put32(file, static_cast<std::uint32_t>(image.size()));
    Put32(file, 22);
    return file + image;
}

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--cursor")
    {
        const std::string kind = argv[2];
        const std::pair<const char*, Shape> kinds[] = {
            {"text", TextCursor},           {"polyline", PolyLineCursor},         {"rotate", RotateKnob},
            {"rotate-tl", RotateTopLeft},   {"rotate-tr", RotateTopRight},        {"rotate-bl", RotateBottomLeft},
            {"rotate-br", RotateBottomRight}, {"hand", HandOpen},                  {"grab", HandClosed},
            {"arrow-n", ArrowN},            {"arrow-ne", ArrowNE},                {"arrow-e", ArrowE},
            {"arrow-se", ArrowSE},          {"arrow-s", ArrowS},                  {"arrow-sw", ArrowSW},
            {"arrow-w", ArrowW},            {"arrow-nw", ArrowNW},                {"select", SelectCursor},
            {"lasso", LassoCursor},         {"fill", FillCursor}};
        Shape shape = nullptr;
        for (const auto& [name, drawn] : kinds)
            if (kind == name)
                shape = drawn;
        char* end = nullptr;
        const long side = std::strtol(argv[4], &end, 10);
        if (*end != 0 || side < 8 || side > 256 || !shape)
        {
            std::cerr << "icongen: --cursor text|polyline|rotate|rotate-tl|rotate-tr|rotate-bl|rotate-br|hand|grab|"
                         "arrow-n|arrow-ne|arrow-e|arrow-se|arrow-s|arrow-sw|arrow-w|arrow-nw|select|lasso|fill <out.cur> "
                         "<size from 8 to 256>\n";
            return 2;
        }
        return WriteFile(argv[3], CursorFile(static_cast<int>(side), shape));
    }
    if (argc == 5 && std::string(argv[1]) == "--placeholder")
    {
        const std::string kind = argv[2];
        const Shape shape = kind == "video" ? VideoMark : (kind == "sound" ? SoundMark : FileMark);
        char* end = nullptr;
        const long side = std::strtol(argv[4], &end, 10);
        if (*end != 0 || side < 1 || side > 1024 || (kind != "file" && kind != "video" && kind != "sound"))
        {
            std::cerr << "icongen: --placeholder file|video|sound <out.bmp> <size from 1 to 1024>\n";
            return 2;
        }
        return WriteFile(argv[3], Bmp(static_cast<int>(side), Draw(static_cast<int>(side), shape)));
    }
    if (argc == 5 && std::string(argv[1]) == "--print-size")
    {
        const std::string id = argv[2];
        const std::pair<const char*, Shape> sizes[] = {{"447", PrintSizeTwoSmall},
                                                       {"448", PrintSizeTwoLarge},
                                                       {"449", PrintSizeWholePage},
                                                       {"450", PrintSizeNine},
                                                       {"451", PrintSizeFour}};
        Shape shape = nullptr;
        for (const auto& [name, drawn] : sizes)
            if (id == name)
                shape = drawn;
        char* end = nullptr;
        const long side = std::strtol(argv[4], &end, 10);
        if (*end != 0 || side < 8 || side > 256 || !shape)
        {
            std::cerr << "icongen: --print-size 447|448|449|450|451 <out.png> <size from 8 to 256>\n";
            return 2;
        }
        return WriteFile(argv[3], Png(static_cast<int>(side), Draw(static_cast<int>(side), shape)));
    }
    if (argc == 5 && std::string(argv[1]) == "--calendar-style")
    {
        const std::string style = argv[2];
        const Shape shapes[] = {CalendarStyle<0>, CalendarStyle<1>, CalendarStyle<2>, CalendarStyle<3>};
        char* end = nullptr;
        const long side = std::strtol(argv[4], &end, 10);
        if (*end != '\0' || side < 16 || side > 512 || style.size() != 1 || style[0] < '0' || style[0] > '3')
        {
            std::cerr << "icongen: --calendar-style 0|1|2|3 <out.png> <size from 16 to 512>\n";
            return 2;
        }
        return WriteFile(argv[3], Png(static_cast<int>(side), Draw(static_cast<int>(side), shapes[style[0] - '0'])));
    }
    if (argc == 5 && std::string(argv[1]) == "--browser-style")
    {
        const std::string look = argv[2];
        char* end = nullptr;
        const long side = std::strtol(argv[4], &end, 10);
        if (*end != '\0' || side < 16 || side > 512 || (look != "classic" && look != "modern"))
        {
            std::cerr << "icongen: --browser-style classic|modern <out.png> <size from 16 to 512>\n";
            return 2;
        }
        const Shape shape = look == "modern" ? BrowserStyle<true> : BrowserStyle<false>;
        return WriteFile(argv[3], Png(static_cast<int>(side), Draw(static_cast<int>(side), shape)));
    }
    if (argc == 4 && std::string(argv[1]) == "--collage-frame")
    {
        char* end = nullptr;
        const long side = std::strtol(argv[3], &end, 10);
        if (*end != '\0' || side < 16 || side > 1024)
        {
            std::cerr << "icongen: --collage-frame <out.png> <size from 16 to 1024>\n";
            return 2;
        }
        return WriteFile(argv[2], Png(static_cast<int>(side), Draw(static_cast<int>(side), CollageFrame)));
    }
    if (argc == 4 && std::string(argv[1]) == "--share-targets")
    {
        char* end = nullptr;
        const long side = std::strtol(argv[3], &end, 10);
        if (*end != '\0' || side < 8 || side > 256)
        {
            std::cerr << "icongen: --share-targets <out.png> <size from 8 to 256>\n";
            return 2;
        }
        return WriteFile(argv[2], ShareTargetStrip(static_cast<int>(side)));
    }
    if (argc == 4 && std::string(argv[1]) == "--load-error")
    {
        char* end = nullptr;
        const long side = std::strtol(argv[3], &end, 10);
        if (*end != '\0' || side < 1 || side > 1024)
        {
            std::cerr << "icongen: not a size from 1 to 1024: " << argv[3] << "\n";
            return 2;
        }
        return WriteFile(argv[2], Png(static_cast<int>(side), Draw(static_cast<int>(side), LoadErrorMark)));
    }
    if (argc < 3)
    {
        std::cerr << "usage: icongen <out.ico> <size>... | icongen --load-error <out.png> <size>\n";
        return 2;
    }
    std::vector<int> sides;
    for (int i = 2; i < argc; ++i)
    {
        char* end = nullptr;
        const long side = std::strtol(argv[i], &end, 10);
        if (*end != '\0' || side < 1 || side > 256)
        {
            std::cerr << "icongen: not a size from 1 to 256: " << argv[i] << "\n";
            return 2;
        }
        sides.push_back(static_cast<int>(side));
    }

    std::vector<std::string> images;
    for (int side : sides)
        images.push_back(IconImage(side));
    std::string file;
    Put16(file, 0);
    Put16(file, 1); // an icon, not a cursor
    Put16(file, static_cast<unsigned>(images.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i)
    {
        file.push_back(static_cast<char>(sides[i] & 0xFF)); // 256 is written as 0
        file.push_back(static_cast<char>(sides[i] & 0xFF));
        file.push_back(0); // no palette
        file.push_back(0);
        Put16(file, 1);
        Put16(file, 32);
        Put32(file, static_cast<std::uint32_t>(images[i].size()));
        Put32(file, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const std::string& image : images)
        file += image;

    return WriteFile(argv[1], file);
}
