#include "image/DrawPrimitives.h"

#include "image/NImage.h"
#include "image/ParallelRows.h"
#include "platform/gdi/GdiClip.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiIcon.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiPens.h"
#include "platform/gdi/GdiText.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/gdi/SysColors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
HPEN CreateStyledPen(int width, COLORREF colour, int style, DWORD caps)
{
    DWORD dash = PS_SOLID;
    switch (style)
    {
    case kLineDash:
        dash = PS_DASH;
        break;
    case kLineDot:
        dash = PS_DOT;
        break;
    case kLineDashDot:
        dash = PS_DASHDOT;
        break;
    case kLineDashDotDot:
        dash = PS_DASHDOTDOT;
        break;
    default:
        break;
    }
    LOGBRUSH brush = {};
    brush.lbStyle = BS_SOLID;
    brush.lbColor = colour;
    return ExtCreatePen(PS_GEOMETRIC | PS_JOIN_BEVEL | caps | dash, static_cast<DWORD>(std::max(width, 0)), &brush,
                        0, nullptr);
}

// A pen selected for one drawing and deleted afterwards; the brush is left as the caller chose.
class PenScope
{
public:
    PenScope(HDC dc, HPEN pen) : dc_(dc), pen_(pen), previous_(pen ? SelectObject(dc, pen) : nullptr) {}
    ~PenScope()
    {
        if (previous_)
            SelectObject(dc_, previous_);
        if (pen_)
            DeleteObject(pen_);
    }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

private:
    HDC dc_;
    HPEN pen_;
    HGDIOBJ previous_;
};

// A brush selected for one drawing; the previous one comes back, and a created brush is deleted.
class BrushScope
{
public:
    BrushScope(HDC dc, HBRUSH brush, bool owned)
        : dc_(dc), brush_(brush), owned_(owned), previous_(brush ? SelectObject(dc, brush) : nullptr)
    {
    }
    ~BrushScope()
    {
        if (previous_)
            SelectObject(dc_, previous_);
        if (owned_ && brush_)
            DeleteObject(brush_);
    }
    BrushScope(const BrushScope&) = delete;
    BrushScope& operator=(const BrushScope&) = delete;

private:
    HDC dc_;
    HBRUSH brush_;
    bool owned_;
    HGDIOBJ previous_;
};

void SelectNullBrush(HDC dc)
{
    SelectObject(dc, GetStockObject(NULL_BRUSH));
}

// A frame's top and left edges with one pen, its bottom and right edges with another.
void DrawTwoPenFrame(HDC dc, int left, int top, int right, int bottom, COLORREF topLeft, COLORREF bottomRight)
{
    SelectNullBrush(dc);
    {
        PenScope pen(dc, CreatePen(PS_SOLID, 1, topLeft));
        MoveToEx(dc, left, top, nullptr);
        LineTo(dc, right, top);
        MoveToEx(dc, left, top, nullptr);
        LineTo(dc, left, bottom);
    }
    PenScope pen(dc, CreatePen(PS_SOLID, 1, bottomRight));
    MoveToEx(dc, left, bottom, nullptr);
    LineTo(dc, right, bottom);
    MoveToEx(dc, right, top, nullptr);
    LineTo(dc, right, bottom + 1);
}

struct Channels
{
    int r, g, b;
};

Channels Split(COLORREF c)
{
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

// c1 + step x (c2 - c1) / steps per channel, truncated toward zero; 64 bits so that long gradients cannot
// overflow.
COLORREF Blend(const Channels& a, const Channels& b, int64_t step, int64_t steps)
{
    auto one = [&](int from, int to) { return static_cast<BYTE>(from + step * (to - from) / steps); };
    return RGB(one(a.r, b.r), one(a.g, b.g), one(a.b, b.b));
}

// The offsets first .. last - 1 along one side that the DC can show: the rest would be clipped anyway, and
// a side of two billion pixels would otherwise take hours of fills.
void VisibleSpan(int64_t origin, int64_t length, LONG clipLow, LONG clipHigh, int64_t& first, int64_t& last)
{
    first = std::clamp<int64_t>(clipLow - origin, 0, length);
    last = std::clamp<int64_t>(clipHigh - origin, first, length);
}

// The background colour that the fills of the whole rectangle would have left, also when the last ones
// were clipped away.
void LeaveBackground(HDC dc, COLORREF colour)
{
    if (dc)
        SetBkColor(dc, colour);
}

RECT ClipBoxOf(HDC dc)
{
    RECT box = {0, 0, 0, 0};
    if (GetClipBox(dc, &box) == ERROR)
        box = {0, 0, 0, 0};
    return box;
}

RECT MakeRect(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    auto fit = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {fit(left), fit(top), fit(right), fit(bottom)};
}

void DrawRadialGradient(HDC dc, int x, int y, int width, int height, const Channels& c1, const Channels& c2)
{
    const int m = std::max(height / 2, width / 2);
    const int side = 2 * m;
    NImage square;
    if (!square.Create(side, side, 24, 0))
        return;
    std::vector<double> t(side);
    for (int i = 0; i < side; ++i)
    {
        const double d = static_cast<double>(i - m) / m;
        t[i] = d * d;
    }
    ForEachStaticBlock(side, static_cast<size_t>(side) * 16, [&](size_t, size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r)
        {
            BYTE* p = square.Row(side - 1 - static_cast<int>(r));
            for (int c = 0; c < side; ++c, p += 3)
            {
                const double e = std::sqrt(t[c] + t[r]);
                if (e <= 1)
                {
                    p[0] = static_cast<BYTE>(c2.b * e + c1.b * (1 - e));
                    p[1] = static_cast<BYTE>(c2.g * e + c1.g * (1 - e));
                    p[2] = static_cast<BYTE>(c2.r * e + c1.r * (1 - e));
                }
                else
                {
                    p[0] = static_cast<BYTE>(c2.b);
                    p[1] = static_cast<BYTE>(c2.g);
                    p[2] = static_cast<BYTE>(c2.r);
                }
            }
        }
    });
    square.BltImageFiltered(dc, x, y, width, height, 0);
}

void DrawDiagonalGradient(HDC dc, int x, int y, int width, int height, const Channels& c1, const Channels& c2)
{
    const int64_t lines = int64_t(width) + height - 1;
    const RECT clip = ClipBoxOf(dc);
    // Anti-diagonal k holds the pixels whose offsets add up to k; only those that reach the clip box draw.
    int64_t first = 0, last = 0;
    VisibleSpan(int64_t(x) + y, lines, clip.left + clip.top, clip.right + clip.bottom, first, last);
    for (int64_t k = first; k < last; ++k)
    {
        const int64_t startX = k < height ? x : x + k - (height - 1);
        const int64_t startY = k < height ? y + k : int64_t(y) + height - 1;
        const int64_t endX = k < width ? x + k : int64_t(x) + width - 1;
        const int64_t endY = k < width ? y : y + k - (width - 1);
        PenScope pen(dc, CreatePen(PS_SOLID, 1, Blend(c1, c2, k, int64_t(width) + height)));
        MoveToEx(dc, static_cast<int>(startX), static_cast<int>(startY), nullptr);
        // One pixel beyond the end point, up and to the right, so that the line includes it.
        LineTo(dc, static_cast<int>(endX + 1), static_cast<int>(endY - 1));
    }
}
} // namespace

void DrawLineDC(HDC dc, int x1, int y1, int x2, int y2, int width, COLORREF colour)
{
    SelectNullBrush(dc);
    PenScope pen(dc, CreatePen(PS_SOLID, width, colour));
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

void DrawStyledLineDC(HDC dc, int x1, int y1, int x2, int y2, int width, COLORREF colour, int style)
{
    PenScope pen(dc, CreateStyledPen(width, colour, style, PS_ENDCAP_SQUARE));
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

void DrawRectOutlineDC(HDC dc, int left, int top, int right, int bottom, int width, COLORREF colour)
{
    SelectNullBrush(dc);
    PenScope pen(dc, CreatePen(PS_SOLID, width, colour));
    Rectangle(dc, left, top, right, bottom);
}

void FillRectDC(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
    BrushScope brush(dc, CreateSolidBrush(colour), true);
    PenScope pen(dc, CreatePen(PS_SOLID, 1, colour));
    Rectangle(dc, left, top, right, bottom);
}

void DrawRoundRectOutlineDC(HDC dc, int left, int top, int right, int bottom, int width, COLORREF colour,
                            int corner)
{
    SelectNullBrush(dc);
    PenScope pen(dc, CreatePen(PS_SOLID, width, colour));
    RoundRect(dc, left, top, right, bottom, corner, corner);
}

void DrawStyledRoundRectDC(HDC dc, int left, int top, int right, int bottom, int width, COLORREF colour, int style,
                           int corner)
{
    BrushScope brush(dc, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), false);
    PenScope pen(dc, CreateStyledPen(width, colour, style, PS_ENDCAP_SQUARE));
    RoundRect(dc, left, top, right, bottom, corner, corner);
}

void FillRoundRectDC(HDC dc, int left, int top, int right, int bottom, COLORREF colour, int corner)
{
    BrushScope brush(dc, CreateSolidBrush(colour), true);
    PenScope pen(dc, CreatePen(PS_SOLID, 1, colour));
    RoundRect(dc, left, top, right, bottom, corner, corner);
}

void DrawStyledEllipseDC(HDC dc, int left, int top, int right, int bottom, int width, COLORREF colour, int style)
{
    BrushScope brush(dc, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), false);
    PenScope pen(dc, CreateStyledPen(width, colour, style, PS_ENDCAP_SQUARE));
    Ellipse(dc, left, top, right, bottom);
}

void FillEllipseDC(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
    BrushScope brush(dc, CreateSolidBrush(colour), true);
    PenScope pen(dc, CreatePen(PS_SOLID, 1, colour));
    Ellipse(dc, left, top, right, bottom);
}

void DrawStyledPolylineDC(HDC dc, const POINT* points, int count, int width, COLORREF colour, int style,
                          bool roundEnds)
{
    BrushScope brush(dc, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), false);
    PenScope pen(dc, CreateStyledPen(width, colour, style, roundEnds ? PS_ENDCAP_ROUND : PS_ENDCAP_SQUARE));
    if (points && count > 0)
        Polyline(dc, points, count);
}

void DrawLightRectOutline(HDC dc, int left, int top, int right, int bottom)
{
    SelectNullBrush(dc);
    PenScope pen(dc, CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DLIGHT)));
    Rectangle(dc, left, top, right, bottom);
}

void DrawShadowFrame(HDC dc, int left, int top, int right, int bottom)
{
    DrawTwoPenFrame(dc, left, top, right, bottom, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
}

void DrawSunkenFrame(HDC dc, int left, int top, int right, int bottom)
{
    DrawTwoPenFrame(dc, left, top, right, bottom, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNSHADOW));
}

void FillRectOpaque(HDC dc, const RECT& rect, COLORREF colour)
{
    if (!dc)
        return;
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

void FillRectOpaqueXYWH(HDC dc, int x, int y, int width, int height, COLORREF colour)
{
    FillRectOpaque(dc, MakeRect(x, y, int64_t(x) + width, int64_t(y) + height), colour);
}

bool DrawGradientRect(HDC dc, int x, int y, int width, int height, COLORREF colour1, COLORREF colour2, int type)
{
    if (width < 1 || height < 1)
        return false;
    const Channels c1 = Split(colour1), c2 = Split(colour2);
    const RECT clip = ClipBoxOf(dc);
    int64_t first = 0, last = 0;
    switch (type)
    {
    case kGradientLeftToRight:
        VisibleSpan(x, width, clip.left, clip.right, first, last);
        for (int64_t i = first; i < last; ++i)
            FillRectOpaque(dc, MakeRect(x + i, y, x + i + 1, int64_t(y) + height), Blend(c1, c2, i, width));
        LeaveBackground(dc, Blend(c1, c2, width - 1, width));
        return true;
    case kGradientTopToBottom:
        VisibleSpan(y, height, clip.top, clip.bottom, first, last);
        for (int64_t i = first; i < last; ++i)
            FillRectOpaque(dc, MakeRect(x, y + i, int64_t(x) + width, y + i + 1), Blend(c1, c2, i, height));
        LeaveBackground(dc, Blend(c1, c2, height - 1, height));
        return true;
    case kGradientDiagonal:
        DrawDiagonalGradient(dc, x, y, width, height, c1, c2);
        return true;
    case kGradientRadial:
    {
        const int64_t side = 2 * int64_t(std::max(height / 2, width / 2));
        if (side == 0)
            return true; // a 1 x 1 rectangle: nothing to draw
        // The square is as large as the longer side: beyond the picture limit it cannot be made.
        if (!FitsDecodeLimits(side, side, 24))
            return false;
        DrawRadialGradient(dc, x, y, width, height, c1, c2);
        return true;
    }
    default:
        return true;
    }
}

bool DrawCheckerboardDC(HDC dc, int x, int y, int width, int height, COLORREF colourOdd, COLORREF colourEven,
                        int cellWidth, int cellHeight)
{
    if (width < 1 || height < 1 || cellWidth < 1 || cellHeight < 1)
        return false;
    if (!dc)
        return true;
    const int64_t rows = int64_t(height) / cellHeight + 1, columns = int64_t(width) / cellWidth + 1;
    const RECT clip = ClipBoxOf(dc);
    // Only the cells that reach the clip box: a tiny cell over a huge rectangle would otherwise take hours.
    int64_t firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    VisibleSpan(y, rows * cellHeight, clip.top, clip.bottom, firstRow, lastRow);
    VisibleSpan(x, columns * cellWidth, clip.left, clip.right, firstColumn, lastColumn);
    firstRow /= cellHeight;
    lastRow = (lastRow + cellHeight - 1) / cellHeight;
    firstColumn /= cellWidth;
    lastColumn = (lastColumn + cellWidth - 1) / cellWidth;
    for (int64_t i = firstRow; i < lastRow; ++i)
        for (int64_t j = firstColumn; j < lastColumn; ++j)
        {
            const int64_t left = x + cellWidth * j, top = y + cellHeight * i;
            FillRectOpaque(dc, MakeRect(left, top, left + cellWidth, top + cellHeight),
                           (i + j) % 2 ? colourOdd : colourEven);
        }
    LeaveBackground(dc, (rows + columns) % 2 ? colourOdd : colourEven);
    return true;
}

HICON NImage::CreateIcon()
{
    if (!valid || !bitmap)
        return nullptr;
    // The bitmap cannot be selected into the memory DC while the icon copies it.
    DeselectBitmap();
    ICONINFO info = {};
    info.fIcon = TRUE;
    info.xHotspot = 0;
    info.yHotspot = 0;
    info.hbmColor = bitmap;
    info.hbmMask = bitmap;
    return CreateIconIndirect(&info);
}
