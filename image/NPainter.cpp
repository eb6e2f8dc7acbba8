/*
 * Draws lines, curves, shapes, arrows and text on a GDI+ graphics object, building the pens,
 * brushes, paths and fonts a call needs and freeing them when it returns. Line and shape outlines
 * go through Stroke, which also handles the two-pass outlined style; rounded fills and styled text
 * make their own pens. Arrows work out their head geometry first and then reuse the line, polyline
 * and polygon methods. Later steps paint over earlier ones, so the order of drawing inside a
 * method decides what stays visible. RotateAboutRectCenter differs in that it draws nothing and
 * changes the world transform that later calls draw through.
 */
#include "image/NPainter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The deleters tie GDI+ handles to unique_ptr, which does not call them for null, so a failed
// creation needs no cleanup of its own.
struct PenDeleter
{
    void operator()(GpPen* p) const { GdipDeletePen(p); }
};
struct BrushDeleter
{
    void operator()(GpBrush* b) const { GdipDeleteBrush(b); }
};
struct PathDeleter
{
    void operator()(GpPath* p) const { GdipDeletePath(p); }
};
struct FormatDeleter
{
    void operator()(GpStringFormat* f) const { GdipDeleteStringFormat(f); }
};
struct FamilyDeleter
{
    void operator()(GpFontFamily* f) const { GdipDeleteFontFamily(f); }
};
struct FontDeleter
{
    void operator()(GpFont* f) const { GdipDeleteFont(f); }
};
using Pen = std::unique_ptr<GpPen, PenDeleter>;
using Brush = std::unique_ptr<GpBrush, BrushDeleter>;
using Path = std::unique_ptr<GpPath, PathDeleter>;
using Format = std::unique_ptr<GpStringFormat, FormatDeleter>;
using Family = std::unique_ptr<GpFontFamily, FamilyDeleter>;
using Font = std::unique_ptr<GpFont, FontDeleter>;

// Both line ends get the same cap and dashes get flat ends. The result is empty if GDI+ cannot
// create the pen, so callers that set more properties test it first.
Pen MakePen(ARGB color, REAL width, int dashStyle, int lineCap)
{
    GpPen* p = nullptr;
    GdipCreatePen1(color, width, UnitWorld, &p);
    if (p)
    {
        GpLineCap cap = static_cast<GpLineCap>(lineCap);
        GdipSetPenLineCap197819(p, cap, cap, DashCapFlat);
        // Dash style 5 means a solid line with an outline in this class, so it must become 0
        // before the cast. Other values are passed on as GDI+ dash styles.
        GdipSetPenDashStyle(p, static_cast<GpDashStyle>(dashStyle == 5 ? 0 : dashStyle));
    }
    return Pen(p);
}

Brush MakeSolid(ARGB color)
{
    GpSolidFill* b = nullptr;
    GdipCreateSolidFill(color, &b);
    // Solid and gradient brushes are handed out as the base brush type, so one deleter and one
    // fill path serve both.
    return Brush(reinterpret_cast<GpBrush*>(b));
}

// The colours run across rect and repeat outside it because of the tile mode, so rect has to cover
// whatever is painted if no repeat is to show. An empty Brush comes back when GDI+ refuses the
// rectangle.
Brush MakeGradient(const GpRectF& rect, ARGB first, ARGB second, LinearGradientMode mode)
{
    GpLineGradient* b = nullptr;
    GdipCreateLineBrushFromRect(&rect, first, second, mode, WrapModeTile, &b);
    return Brush(reinterpret_cast<GpBrush*>(b));
}

Path MakePath()
{
    GpPath* p = nullptr;
    GdipCreatePath(FillModeAlternate, &p);
    return Path(p);
}

// Cuts toward zero, so 6.7 gives 6 and -6.7 gives -6. Offsets of opposite sign therefore keep the
// same size, which keeps arrow heads symmetric.
int Trunc(double v)
{
    return static_cast<int>(v);
}

// The length of an arrow head of the style along a shaft of the length; style 2 scales the
// head's width with the shaft, styles past 4 draw none.
double HeadLength(int headStyle, double length, int& width)
{
    switch (headStyle)
    {
    case 0: return 5.0 * width;
    case 1:
    case 3:
    case 4: return 3.0 * width;
    // The caller's width is overwritten here. A shaft of 240 gives width 10 and a head 48 long;
    // below 24 the integer division gives width 0.
    case 2: width = Trunc(length) / 24; return length / 5;
    default: width = 0; return 0;
    }
}

// The gradient of curves: over both spans of the curve's points, widened by twice the pen.
Brush CurveGradient(POINT p0, POINT p1, POINT p2, POINT p3, COLORREF color, COLORREF second, BYTE alpha, int width)
{
    LONG left = std::min({p0.x, p3.x, p1.x, p2.x + 1}), right = std::max({p0.x, p3.x, p1.x, p2.x + 1});
    LONG top = std::min({p0.y, p3.y, p1.y, p2.y + 1}), bottom = std::max({p0.y, p3.y, p1.y, p2.y + 1});
    double grow = 2.0 * width;
    // The margin goes on both sides, hence once in the origin and twice in the size. With left 10,
    // right 50 and pen width 3, grow is 6 and the rectangle starts at 4 and is 52 wide.
    GpRectF rect{REAL(left - grow), REAL(top - grow), REAL(right - left + 2 * grow), REAL(bottom - top + 2 * grow)};
    ARGB a = PainterArgb(alpha, color), b = PainterArgb(alpha, second);
    // The ramp runs from top to bottom, so the colours are swapped when p3 lies above p0. That
    // keeps color at the p0 end and second at the p3 end whichever way the curve runs.
    return p3.y < p0.y ? MakeGradient(rect, b, a, LinearGradientModeVertical)
                       : MakeGradient(rect, a, b, LinearGradientModeVertical);
}

// Lightness of a colour moved by delta, clamped to 0..1, hue and saturation kept.
COLORREF ShiftLightness(COLORREF color, double delta)
{
    // A COLORREF holds red in its lowest byte, unlike ARGB, which holds blue there.
    double r = (color & 0xFF) / 255.0, g = ((color >> 8) & 0xFF) / 255.0, b = ((color >> 16) & 0xFF) / 255.0;
    double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    double l = (hi + lo) / 2, h = 0, s = 0;
    // Greys skip this block and keep h and s at 0, which also avoids a division by zero. The hue
    // is first counted in sixths of the circle; adding 6 when g is below b keeps it from going
    // negative.
    if (hi != lo)
    {
        double d = hi - lo;
        s = l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
        if (hi == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (hi == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
    }
    // Pure red has l 0.5 and s 1. With delta -0.2, l becomes 0.3, q 0.6 and p 0, so the result is
    // red 153 with green and blue 0.
    l = std::clamp(l + delta, 0.0, 1.0);
    // Turns a hue position into one channel between p and q. The callers pass h shifted by at most
    // a third, so a single wrap in either direction brings t back into 0..1.
    auto channel = [](double p, double q, double t) {
        if (t < 0)
            t += 1;
        if (t > 1)
            t -= 1;
        if (t < 1.0 / 6)
            return p + (q - p) * 6 * t;
        if (t < 0.5)
            return q;
        if (t < 2.0 / 3)
            return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    if (s == 0)
        r = g = b = l;
    else
    {
        r = channel(p, q, h + 1.0 / 3);
        g = channel(p, q, h);
        b = channel(p, q, h - 1.0 / 3);
    }
    auto byte = [](double v) { return COLORREF(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return byte(r) | byte(g) << 8 | byte(b) << 16;
}

// Falls back to the given face when the requested one is not found. The result is empty if both
// lookups fail.
Family FamilyFor(const LOGFONTW& font, const WCHAR* fallback)
{
    // The zeroed 33rd element guarantees a terminator even when lfFaceName fills its 32
    // characters.
    WCHAR face[33] = {};
    std::copy(font.lfFaceName, font.lfFaceName + 32, face);
    GpFontFamily* f = nullptr;
    if (GdipCreateFontFamilyFromName(face, nullptr, &f) != Ok)
        GdipCreateFontFamilyFromName(fallback, nullptr, &f);
    return Family(f);
}

// The comparisons are exact: weight 700 is bold and 600 or 800 is not, and the three flag bytes
// count when they equal 1, not for other nonzero values.
INT StyleBits(const LOGFONTW& font)
{
    return (font.lfWeight == 700 ? FontStyleBold : 0) | (font.lfItalic == 1 ? FontStyleItalic : 0) |
           (font.lfUnderline == 1 ? FontStyleUnderline : 0) | (font.lfStrikeOut == 1 ? FontStyleStrikeout : 0);
}

Format TextFormat(int alignment, int lineAlignment)
{
    GpStringFormat* f = nullptr;
    GdipCreateStringFormat(0, 0, &f);
    if (f)
    {
        // Bit 2 is tested before bit 1, so an alignment of 3 is right-aligned in left-to-right
        // text. lineAlignment is not bits but a StringAlignment value: 0 near, 1 centre, 2 far.
        StringAlignment align = (alignment & 2)   ? StringAlignmentFar
                                : (alignment & 1) ? StringAlignmentCenter
                                                  : StringAlignmentNear;
        GdipSetStringFormatAlign(f, align);
        GdipSetStringFormatLineAlign(f, static_cast<StringAlignment>(lineAlignment));
        GdipSetStringFormatTrimming(f, StringTrimmingEllipsisWord);
    }
    return Format(f);
}
} // namespace

// Replaces the contents of path with one closed figure, so earlier figures in it are lost. The
// arcs are added clockwise from the top left, and GDI+ joins them with the straight sides.
void AddRoundRectFigure(GpPath* path, int x, int y, int width, int height, int diameter)
{
    int d = diameter;
    if (width < d)
        d = width - 2;
    // One arc size serves both axes, so the corners stay circular. With width 30, height 16 and
    // diameter 20, the width leaves d at 20 and the height then cuts a to 14.
    int a = height < d ? height - 2 : d;
    GdipResetPath(path);
    GdipAddPathArcI(path, x, y, a, a, 180, 90);
    int b = a, s = 0;
    // An arc size of 20 gets 21 for the other three corners, moved back by one so the far edges
    // stay put. With x 0 and width 100, right is 78 and the arc ends at 99; a size of 10 gives 89
    // and also ends at 99.
    if (a == 20)
    {
        b = 21;
        s = -1;
    }
    int right = x + width + s - a - 1;
    int bottom = y + height + s - a - 1;
    GdipAddPathArcI(path, right, y, b, b, 270, 90);
    GdipAddPathArcI(path, right, bottom, b, b, 0, 90);
    GdipAddPathArcI(path, x, bottom, b, b, 90, 90);
    GdipClosePathFigure(path);
}

// The angle is in degrees, clockwise on a y-down surface. The new transform replaces the current
// one instead of adding to it, and the current one stays if no matrix can be created.
void NPainter::RotateAboutRectCenter(int left, int top, int right, int bottom, float angle)
{
    int cx = left + (right - left) / 2, cy = top + (bottom - top) / 2;
    GpMatrix* m = nullptr;
    if (GdipCreateMatrix(&m) != Ok)
        return;
    // With prepending, the step added last acts first on a point: the centre moves to the origin,
    // the rotation follows, and then the centre moves back. Appending in this order would turn
    // about a different point.
    GdipTranslateMatrix(m, REAL(cx), REAL(cy), MatrixOrderPrepend);
    GdipRotateMatrix(m, angle, MatrixOrderPrepend);
    GdipTranslateMatrix(m, REAL(-cx), REAL(-cy), MatrixOrderPrepend);
    Note(GdipSetWorldTransform(graphics, m));
    GdipDeleteMatrix(m);
}

// Calls draw with a ready pen, once normally and twice for dash style 5, so draw must give the
// same figure each time. The body is visible to this file alone, which is why the callers with
// their lambdas live here too.
template <typename Draw>
void NPainter::Stroke(int width, COLORREF color, BYTE alpha, int dashStyle, int lineCap, COLORREF outlineColor,
                      const GpBrush* fill, Draw draw)
{
    if (dashStyle == 5)
    {
        // The outline goes down first and is 3 wider, so 1.5 shows on each side after the second
        // pass covers its middle. It is solid and takes no gradient.
        Pen outline = MakePen(PainterArgb(alpha, outlineColor), REAL(width + 3), 0, lineCap);
        Note(draw(outline.get()));
    }
    Pen pen = MakePen(PainterArgb(alpha, color), REAL(width), dashStyle, lineCap);
    // A fill brush takes the place of the pen's colour. The brush stays the caller's and must live
    // until Stroke returns.
    if (fill && pen)
        GdipSetPenBrushFill(pen.get(), const_cast<GpBrush*>(fill));
    Note(draw(pen.get()));
}

void NPainter::DrawLine(int x1, int y1, int x2, int y2, int width, COLORREF color, BYTE alpha, int dashStyle,
                        int lineCap, COLORREF outlineColor)
{
    Stroke(width, color, alpha, dashStyle, lineCap, outlineColor, nullptr,
           [&](GpPen* pen) { return GdipDrawLineI(graphics, pen, x1, y1, x2, y2); });
}

void NPainter::DrawPolylinePoints(const POINT* points, int count, int width, COLORREF color, BYTE alpha,
                                  int dashStyle, int lineCap, COLORREF outlineColor)
{
    if (!points || count == 0)
        return;
    Path path = MakePath();
    if (!path)
        return;
    // A negative count gives an empty vector here; cast directly to size_t it would ask for a huge
    // one.
    std::vector<GpPoint> at(size_t(std::max(count, 0)));
    for (size_t i = 0; i < at.size(); ++i)
        at[i] = GpPoint{points[i].x, points[i].y};
    // The points go into one open figure, so corners are joined and the caps appear at the two
    // ends only.
    GdipAddPathLine2I(path.get(), at.data(), count);
    Stroke(width, color, alpha, dashStyle, lineCap, outlineColor, nullptr,
           [&](GpPen* pen) { return GdipDrawPath(graphics, pen, path.get()); });
}

void NPainter::DrawPolyline(const POINT* points, int count, int width, COLORREF color, BYTE alpha, int dashStyle,
                            int lineCap, COLORREF outlineColor)
{
    // Negative counts must be turned away before the copy, because points + count would otherwise
    // lie before points.
    if (!points || count <= 0)
        return;
    std::vector<POINT> copy(points, points + count);
    DrawPolylinePoints(copy.data(), count, width, color, alpha, dashStyle, lineCap, outlineColor);
}

void NPainter::FillPolygon(const POINT* points, int count, COLORREF color, BYTE alpha)
{
    if (!points || count <= 0)
        return;
    std::vector<GpPoint> at(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        at[size_t(i)] = GpPoint{points[i].x, points[i].y};
    Brush brush = MakeSolid(PainterArgb(alpha, color));
    // The polygon is closed implicitly. Alternate filling leaves areas unfilled that its edges
    // enclose an even number of times.
    Note(GdipFillPolygonI(graphics, brush.get(), at.data(), count, FillModeAlternate));
}

void NPainter::DrawBezier(POINT p0, POINT p1, POINT p2, POINT p3, COLORREF color, COLORREF secondColor,
                          COLORREF outlineColor, int gradient, int width, int dashStyle, BYTE alpha, int lineCap)
{
    Brush fill;
    // Only the value 1 selects the gradient. Otherwise, or if the brush cannot be made, fill stays
    // empty and Stroke uses the plain colour.
    if (gradient == 1)
        fill = CurveGradient(p0, p1, p2, p3, color, secondColor, alpha, width);
    Stroke(width, color, alpha, dashStyle, lineCap, outlineColor, fill.get(), [&](GpPen* pen) {
        return GdipDrawBezierI(graphics, pen, p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
    });
}

void NPainter::DrawEllipse(int left, int top, int right, int bottom, int width, COLORREF color, BYTE alpha,
                           int dashStyle, int lineCap, COLORREF outlineColor)
{
    Stroke(width, color, alpha, dashStyle, lineCap, outlineColor, nullptr, [&](GpPen* pen) {
        // GDI+ wants a width and height instead of the far corner. The pen is centred on the
        // ellipse, so half its width falls outside the given bounds.
        return GdipDrawEllipseI(graphics, pen, left, top, right - left, bottom - top);
    });
}

void NPainter::FillEllipse(int left, int top, int right, int bottom, COLORREF color, BYTE alpha)
{
    Brush brush = MakeSolid(PainterArgb(alpha, color));
    Note(GdipFillEllipseI(graphics, brush.get(), left, top, right - left, bottom - top));
}

void NPainter::DrawRectangle(int left, int top, int right, int bottom, int width, COLORREF color, BYTE alpha,
                             int dashStyle, int lineCap, COLORREF outlineColor)
{
    Stroke(width, color, alpha, dashStyle, lineCap, outlineColor, nullptr, [&](GpPen* pen) {
        return GdipDrawRectangleI(graphics, pen, left, top, right - left, bottom - top);
    });
}

void NPainter::FillRectangle(int left, int top, int right, int bottom, COLORREF color, BYTE alpha)
{
    Brush brush = MakeSolid(PainterArgb(alpha, color));
    Note(GdipFillRectangleI(graphics, brush.get(), left, top, right - left, bottom - top));
}

void NPainter::DrawRoundRect(int left, int top, int right, int bottom, int width, COLORREF color, BYTE alpha,
                             int dashStyle, int radius, int lineCap, COLORREF outlineColor)
{
    // A radius of 0 or less has no corner arcs to build, so the plain rectangle takes over with
    // the same pen settings.
    if (radius <= 0)
    {
        DrawRectangle(left, top, right, bottom, width, color, alpha, dashStyle, lineCap, outlineColor);
        return;
    }
    Path path = MakePath();
    if (!path)
        return;
    AddRoundRectFigure(path.get(), left, top, right - left, bottom - top, 2 * radius);
    Stroke(width, color, alpha, dashStyle, lineCap, outlineColor, nullptr,
           [&](GpPen* pen) { return GdipDrawPath(graphics, pen, path.get()); });
}

void NPainter::DrawRoundRectSolid(int left, int top, int right, int bottom, int width, COLORREF color, BYTE alpha,
                                  int radius)
{
    // Dash style 0 is a plain solid line, so the white outline colour passed here has no effect.
    DrawRoundRect(left, top, right, bottom, width, color, alpha, 0, radius, 2, 0xFFFFFF);
}

void NPainter::FillRoundRect(int left, int top, int right, int bottom, COLORREF color, BYTE alpha, int radius)
{
    // Unlike DrawRoundRect, a radius of 0 or less does not switch to a plain rectangle but gets
    // the smallest corner, a diameter of 2.
    radius = std::max(radius, 1);
    Path path = MakePath();
    if (!path)
        return;
    AddRoundRectFigure(path.get(), left, top, right - left, bottom - top, 2 * radius);
    Brush brush = MakeSolid(PainterArgb(alpha, color));
    Note(GdipFillPath(graphics, brush.get(), path.get()));
    // A 1-wide stroke in the same colour follows the fill and extends the shape by half a unit all
    // round.
    Pen pen = MakePen(PainterArgb(alpha, color), 1, 0, 0);
    Note(GdipDrawPath(graphics, pen.get(), path.get()));
}

// The angle runs from tail to tip, and head points are offsets from the tip along and across that
// direction. For tail (0,0), tip (100,0), width 4 and style 0, L is 20, the shaft ends at (80,0)
// and the head is (80,10), (80,-10), (100,0).
void NPainter::DrawArrow(POINT tip, POINT tail, COLORREF color, BYTE alpha, int headStyle, int dashStyle, int width,
                         COLORREF outlineColor)
{
    const POINT T = tip, S = tail;
    double m = std::atan2(double(T.y - S.y), double(T.x - S.x));
    double length = std::hypot(double(T.x - S.x), double(T.y - S.y));
    // With whole coordinates this means tip and tail coincide, which leaves no direction to draw
    // in.
    if (length < 1)
        return;
    // Must come before the shaft is drawn, since it may change width, and here that applies to the
    // shaft as well as the head.
    const double L = HeadLength(headStyle, length, width);
    double c = std::cos(m), s = std::sin(m);
    int dx = Trunc(L / 400 * s - L * c), dy = Trunc(L / 400 * c + L * s);
    // The shaft stops one head length before the tip, except for styles 3 and 4, where it runs to
    // the tip itself. Style 1 has a second head, so its tail end is pulled in too.
    POINT shaftTip = headStyle == 3 || headStyle == 4 ? T : POINT{T.x + dx, T.y - dy};
    POINT shaftTail = headStyle == 1 ? POINT{S.x - dx, S.y + dy} : S;
    DrawLine(shaftTail.x, shaftTail.y, shaftTip.x, shaftTip.y, width, color, alpha, dashStyle, 2, outlineColor);

    if (headStyle == 0)
    {
        // Style 0 is a filled triangle as wide as it is long. It is painted in plain colour,
        // without dashes or outline.
        double G = L * 0.5;
        POINT head[3] = {{T.x + Trunc(-L * c - G * s), T.y + Trunc(G * c - L * s)},
                         {T.x + Trunc(G * s - L * c), T.y - Trunc(G * c + L * s)},
                         T};
        FillPolygon(head, 3, color, alpha);
        return;
    }
    // The open head spreads L / 1.8 to each side, a little wider than the filled one. At width 4
    // in style 1, L is 12 and the arms end 12 back and 6 to the side.
    double K = L / 1.8;
    POINT head[3] = {{T.x + Trunc(-L * c - K * s), T.y + Trunc(K * c - L * s)},
                     T,
                     {T.x + Trunc(K * s - L * c), T.y - Trunc(K * c + L * s)}};
    DrawPolylinePoints(head, 3, width, color, alpha, dashStyle, 2, outlineColor);
    if (headStyle == 1)
    {
        // The same offsets with their signs reversed, so the second head points away from the
        // shaft at the tail.
        POINT back[3] = {{S.x - Trunc(-L * c - K * s), S.y - Trunc(K * c - L * s)},
                         S,
                         {S.x - Trunc(K * s - L * c), S.y + Trunc(K * c + L * s)}};
        DrawPolylinePoints(back, 3, width, color, alpha, dashStyle, 2, outlineColor);
    }
}

// The main head sits at p0, not p3, and style 1 adds one at p3. Style 0 gets an open head here,
// not the filled triangle of DrawArrow.
void NPainter::DrawCurvedArrow(POINT p0, POINT p1, POINT p2, POINT p3, COLORREF color, COLORREF secondColor,
                               COLORREF outlineColor, int gradient, int width, int dashStyle, int headStyle,
                               BYTE alpha, int lineCap)
{
    Brush fill;
    if (gradient == 1)
        fill = CurveGradient(p0, p1, p2, p3, color, secondColor, alpha, width);
    auto curve = [&](GpPen* pen) {
        // Style 4 ignores the control points and draws a straight line from p3 to p0.
        if (headStyle == 4)
            return GdipDrawLineI(graphics, pen, p0.x, p0.y, p3.x, p3.y);
        return GdipDrawBezierI(graphics, pen, p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
    };
    Stroke(width, color, alpha, dashStyle, lineCap, outlineColor, fill.get(), curve);

    // A Bezier curve leaves p0 toward p1, so that pair gives the head's direction; for the
    // straight style 4 it is p3 to p0.
    double D = headStyle == 4 ? std::atan2(double(p0.y - p3.y), double(p0.x - p3.x))
                              : std::atan2(double(p0.y - p1.y), double(p0.x - p1.x));
    // The distance from p0 to p2 stands in for the shaft length when style 2 sizes its head. If
    // the two points coincide, the curve is already drawn but gets no heads.
    double distance = std::hypot(double(p0.x - p2.x), double(p0.y - p2.y));
    if (distance < 1)
        return;
    // HeadLength works on a copy, so the curve keeps its own width and just the heads take the
    // changed one.
    int headWidth = width;
    const double L = HeadLength(headStyle, distance, headWidth);
    double K = L / 1.8, c = std::cos(D), s = std::sin(D);
    POINT head[3] = {{p0.x + Trunc(-L * c - K * s), p0.y + Trunc(K * c - L * s)},
                     p0,
                     {p0.x + Trunc(K * s - L * c), p0.y - Trunc(K * c + L * s)}};
    DrawPolylinePoints(head, 3, headWidth, color, alpha, dashStyle, 2, outlineColor);
    if (headStyle == 1)
    {
        // At p3 the curve's tangent runs along p2 to p3. E points back from p3 toward p2, so the
        // subtracted offsets place the arms on the curve's side.
        double E = std::atan2(double(p2.y - p3.y), double(p2.x - p3.x));
        double P = L * 0.5, ce = std::cos(E), se = std::sin(E);
        POINT back[3] = {{p3.x - Trunc(-L * ce - P * se), p3.y - Trunc(P * ce - L * se)},
                         p3,
                         {p3.x - Trunc(P * se - L * ce), p3.y + Trunc(P * ce + L * se)}};
        // With a gradient the p3 end of the curve has the second colour, so this head takes it as
        // well.
        DrawPolylinePoints(back, 3, headWidth, gradient == 1 ? secondColor : color, alpha, dashStyle, 2,
                           outlineColor);
    }
}

void NPainter::DrawText(int left, int top, int right, int bottom, const WCHAR* text, float size,
                        const LOGFONTW& font, int alignment, int lineAlignment, COLORREF color, BYTE alpha)
{
    if (!text)
        return;
    Family family = FamilyFor(font, u"Verdana");
    GpFont* f = nullptr;
    // The size is in points here. Text is passed with length -1, so it must end in a null
    // character.
    GdipCreateFont(family.get(), size, StyleBits(font), UnitPoint, &f);
    Font owned(f);
    Format format = TextFormat(alignment, lineAlignment);
    GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAliasGridFit);
    Brush brush = MakeSolid(PainterArgb(alpha, color));
    GpRectF rect{REAL(left), REAL(top), REAL(right - left), REAL(bottom - top)};
    Note(GdipDrawString(graphics, text, -1, f, &rect, format.get(), brush.get()));
}

// Turns the text into a path so that it can be stroked as well as filled. The effect is painted
// first and the normal fill goes on top, so an opaque fill hides the inner half of the strokes;
// effect 5 also paints after the fill.
void NPainter::DrawStyledText(int left, int top, int right, int bottom, const WCHAR* text, float size,
                              const LOGFONTW& font, int alignment, int lineAlignment, COLORREF color, BYTE alpha,
                              int gradient, COLORREF secondColor, int effect, COLORREF outlineColor,
                              COLORREF secondOutlineColor, int effectWidth, int extraWidth)
{
    if (!text || !text[0])
        return;
    Family family = FamilyFor(font, u"Arial");
    Format format = TextFormat(alignment, lineAlignment);
    GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAliasGridFit);
    INT style = StyleBits(font);
    // GdipAddPathString takes the em size in world units, not points; a size of 20 becomes 26.
    REAL em = size * 1.3f;
    int width = right - left, height = bottom - top;
    GpRectF rect{REAL(left), REAL(top), REAL(width), REAL(height)};
    auto textPath = [&](GpPath* path, GpRectF at) {
        GdipAddPathString(path, text, -1, family.get(), style, em, &at, format.get());
    };
    Path path = MakePath();
    if (!path)
        return;
    textPath(path.get(), rect);

    ARGB base = PainterArgb(alpha, color), outline = PainterArgb(alpha, outlineColor);
    ARGB outline2 = PainterArgb(alpha, secondOutlineColor);
    // At alpha 255 this is an alpha of 10, and at 245 or below it is 0, so the glow of effects 4
    // and 5 disappears.
    ARGB faint = PainterArgb(BYTE(std::max(0, int(alpha) - 245)), outlineColor);
    auto strokeWith = [&](ARGB c, REAL w, GpPath* p) {
        Pen pen = MakePen(c, w, 0, 0);
        // Round joins keep sharp glyph corners from growing long spikes under wide pens.
        if (pen)
            GdipSetPenLineJoin(pen.get(), LineJoinRound);
        Note(GdipDrawPath(graphics, pen.get(), p));
    };
    auto fillWith = [&](GpBrush* brush, GpPath* p) { Note(GdipFillPath(graphics, brush, p)); };

    switch (effect)
    {
    case 1:
        strokeWith(outline, REAL(effectWidth), path.get());
        break;
    case 2:
        // The wider stroke must go first or it would hide the narrower one. With effectWidth 4 and
        // extraWidth 6 the pens are 10 and 4 wide, which leaves an outer ring of 3 and an inner
        // one of 2.
        strokeWith(outline2, REAL(extraWidth + effectWidth), path.get());
        strokeWith(outline, REAL(effectWidth), path.get());
        break;
    case 3:
    {
        Brush ramp = MakeGradient(rect, outline, outline2, LinearGradientModeForwardDiagonal);
        // Colour 0 is fully transparent and is meant to be replaced by the ramp; without a ramp
        // the stroke is invisible.
        Pen pen = MakePen(0, REAL(effectWidth), 0, 0);
        if (pen)
        {
            GdipSetPenLineJoin(pen.get(), LineJoinRound);
            if (ramp)
                GdipSetPenBrushFill(pen.get(), ramp.get());
        }
        Note(GdipDrawPath(graphics, pen.get(), path.get()));
        break;
    }
    case 4:
        // The faint strokes pile up, so the glow is strongest at the glyph and fades outward. With
        // effectWidth 10, a point 2 away is covered by widths 4 to 9 and a point 4 away by 8 and
        // 9.
        for (int w = 0; w < effectWidth; ++w)
            strokeWith(faint, REAL(w), path.get());
        break;
    case 5:
        strokeWith(base, REAL(effectWidth), path.get());
        break;
    case 6:
    {
        ARGB light = PainterArgb(alpha, ShiftLightness(color, 0.2));
        ARGB dark = PainterArgb(alpha, ShiftLightness(color, -0.2));
        struct Layer
        {
            GpRectF at;
            ARGB color;
        };
        // The light copy moves up and left and the dark one down and right; the final fill then
        // covers the middle and leaves thin rims. The rectangles change size by 1 too, so
        // left-aligned text moves by 1 and right-aligned text by 2.
        for (const Layer& layer : {Layer{rect, base},
                                   Layer{{REAL(left - 1), REAL(top - 1), REAL(width - 1), REAL(height - 1)}, light},
                                   Layer{{REAL(left + 1), REAL(top + 1), REAL(width + 1), REAL(height + 1)}, dark}})
        {
            Path p = MakePath();
            if (!p)
                continue;
            textPath(p.get(), layer.at);
            Brush brush = MakeSolid(layer.color);
            fillWith(brush.get(), p.get());
        }
        break;
    }
    case 7:
    {
        ARGB dark = PainterArgb(alpha, ShiftLightness(color, -0.3));
        Path deep = MakePath();
        // This break leaves the switch, so the plain text is still filled below.
        if (!deep)
            break;
        // Eight copies, each one step further up and left, form the depth of the letters in a
        // single path. The fill after the switch puts the front face over the unshifted copy.
        for (int k = 0; k < 8; ++k)
            textPath(deep.get(), GpRectF{REAL(left - k), REAL(top - k), REAL(width - k), REAL(height - k)});
        Brush ramp = MakeGradient(rect, base, dark, LinearGradientModeVertical);
        fillWith(ramp.get(), deep.get());
        strokeWith(dark, 8, deep.get());
        break;
    }
    default:
        break;
    }

    // Any nonzero gradient counts here, unlike the curves, which want 1. The ramp spans the whole
    // text rectangle, so one short line in a tall rectangle shows just part of it.
    Brush fill = gradient ? MakeGradient(rect, base, PainterArgb(alpha, secondColor), LinearGradientModeVertical)
                          : MakeSolid(base);
    fillWith(fill.get(), path.get());
    if (effect == 5)
        for (int w = effectWidth; w >= 1; --w)
            strokeWith(faint, REAL(w), path.get());
}

// Uses the same font setup as DrawText, so the result does not fit DrawStyledText, which has
// another fallback face and em size. Null text leaves both outputs untouched, and either output
// pointer may be null.
void NPainter::MeasureText(const WCHAR* text, float size, const LOGFONTW& font, int* width, int* height)
{
    if (!text)
        return;
    Family family = FamilyFor(font, u"Verdana");
    GpFont* f = nullptr;
    GdipCreateFont(family.get(), size, StyleBits(font), UnitPoint, &f);
    Font owned(f);
    // A zero layout size means no limit, so lines break only where the text itself has line
    // breaks.
    GpRectF layout{0, 0, 0, 0};
    GpRectF box{0, 0, 0, 0};
    Note(GdipMeasureString(graphics, text, -1, f, &layout, nullptr, &box, nullptr, nullptr));
    if (width)
        *width = int(box.Width);
    if (height)
        *height = int(box.Height);
}
