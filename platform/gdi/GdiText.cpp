/*
 * Draws and measures lines of wide-character text for a device context. Each call first resolves
 * the DC and its font and checks the count, then lays the text out into glyph positions and
 * advances. Measuring stops there and reads its sums from the layout. Drawing goes on to place the
 * cell by the DC's alignment, which may move the DC's current position, and then paints
 * background, glyphs and rules, in that order, through a painter limited to the clip. Text turned
 * by quarter turns takes a detour through an upright copy of the pixels.
 */
#include "platform/gdi/GdiText.h"

#include "platform/gdi/GdiFontObject.h"
#include "platform/gdi/GdiRecordHook.h"
#include "platform/gdi/GdiTextLayout.h"
#include "platform/gdi/GdiTextPainter.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int kMaxUnits = INT_MAX / 16; // keeps every extent sum inside an int

// The shared pointers keep the DC and font alive until the call ends, even if their handles are
// deleted meanwhile.
struct TextTarget
{
    std::shared_ptr<GdiDc> dc;
    std::shared_ptr<GdiFont> font;
};

// The count is 64 bits wide so that both a signed int and a UINT arrive unchanged: 4294967295 is
// refused as too large instead of turning into -1. Null text passes when the count is 0. After
// true, both members of out are set.
bool Prepare(HDC hdc, LPCWSTR text, int64_t count, TextTarget& out)
{
    out.dc = LookupGdiDc(hdc);
    if (!out.dc)
        return false;
    if (count < 0 || count > kMaxUnits || (count > 0 && !text))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    out.font = DcFont(*out.dc);
    return out.font != nullptr;
}

// Clamping to half the int range keeps the conversion defined for huge coordinates and leaves room
// to add a text width afterwards.
int Round(double v)
{
    return static_cast<int>(std::lround(std::clamp(v, double(INT_MIN / 2), double(INT_MAX / 2))));
}

// A transform may swap the corners, so they are sorted again: if x is negated, edges 10 and 30
// become -10 and -30, and the result spans -30 to -10.
RECT DeviceRect(const GdiTransform& t, const RECT& r)
{
    int x0 = Round(t.X(r.left, r.top)), y0 = Round(t.Y(r.left, r.top));
    int x1 = Round(t.X(r.right, r.bottom)), y1 = Round(t.Y(r.right, r.bottom));
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// The clip of the drawing: where the DC may draw (the bitmap, a window's visible region, the
// application's clip), cut to the rectangle under ETO_CLIPPED.
std::vector<RECT> DeviceClip(const GdiDc& dc, const GdiSurface& surface, const RECT* clipRect)
{
    // No value means no limit, so the whole surface stands in for it; an empty region is a value
    // and yields no rectangles.
    std::optional<PixmanRegion> clip = DcDeviceClip(dc, surface);
    PixmanRegion area = clip ? std::move(*clip) : PixmanRegion(RECT{0, 0, surface.width, surface.height});
    if (clipRect)
        area.Intersect(PixmanRegion(*clipRect));
    return area.Rects();
}

// The top left corner of the text's cell by the DC's alignment; TA_UPDATECP starts at the
// current position and moves it past the text.
POINT PlaceCell(GdiDcState& state, const GdiFontMetrics& m, int width, int x, int y)
{
    // The alignments share bits (TA_CENTER contains TA_RIGHT, TA_BASELINE contains TA_BOTTOM), so
    // each test masks the whole group and compares instead of testing one bit.
    UINT align = state.textAlign;
    if (align & TA_UPDATECP)
    {
        x = state.currentPosition.x;
        y = state.currentPosition.y;
        if ((align & TA_CENTER) == TA_LEFT)
            state.currentPosition.x = x + width;
        else if ((align & TA_CENTER) == TA_RIGHT)
            state.currentPosition.x = x - width;
    }
    // x still holds the position from before the update. With x 100 and width 50, right alignment
    // puts the cell at 50 and centring at 75; centring leaves the current position alone.
    POINT cell = {x, y};
    if ((align & TA_CENTER) == TA_RIGHT)
        cell.x = x - width;
    else if ((align & TA_CENTER) == TA_CENTER)
        cell.x = x - width / 2;
    if ((align & TA_BASELINE) == TA_BASELINE)
        cell.y = y - m.ascent;
    else if ((align & TA_BASELINE) == TA_BOTTOM)
        cell.y = y - m.Height();
    return cell;
}

void DrawLayout(GdiTextPainter& painter, GdiFont& font, const GdiTextLayout& layout, int left, int baseline,
                COLORREF color)
{
    GdiFontFace& face = *font.face;
    std::vector<uint32_t> ids(layout.glyphs.size());
    std::vector<const GdiGlyph*> glyphs(layout.glyphs.size());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = layout.glyphs[i].glyph;
    face.Glyphs(ids.data(), ids.size(), glyphs.data());
    for (size_t i = 0; i < ids.size(); ++i)
        painter.Glyph(*glyphs[i], left + layout.glyphs[i].x, baseline + layout.glyphs[i].y, color);
    const GdiFontMetrics& m = face.Metrics();
    if (font.logFont.lfUnderline)
    {
        // The underline's offset counts downwards from the baseline and the strikeout's upwards:
        // with baseline 20, a strikeout position of 5 starts at row 15.
        int top = baseline + m.underlinePosition;
        painter.Fill({left, top, left + layout.width, top + m.underlineThickness}, color);
    }
    if (font.logFont.lfStrikeOut)
    {
        int top = baseline - m.strikeoutPosition;
        painter.Fill({left, top, left + layout.width, top + m.strikeoutThickness}, color);
    }
}

// Text under a world transform of quarter turns at unit scale (pages turned for landscape): the
// text is drawn upright on a copy of the pixels it covers, which then go back turned. Other
// transforms move only the text's origin.
bool DrawTurnedText(const GdiDc& dc, GdiSurface& surface, const GdiTransform& t, GdiFont& font,
                    const GdiTextLayout& layout, int left, int top, const GdiDcState& state)
{
    // The tolerance accepts coefficients that carry rounding from computed sines and cosines.
    // Upright text matches neither case below, so it returns false with nothing drawn and the
    // caller paints it the ordinary way.
    auto unit = [](double v) { return std::abs(std::abs(v) - 1) < 1e-9; };
    auto zero = [](double v) { return std::abs(v) < 1e-9; };
    bool quarter = zero(t.m11) && zero(t.m22) && unit(t.m12) && unit(t.m21);
    bool half = zero(t.m12) && zero(t.m21) && t.m11 < 0 && t.m22 < 0 && unit(t.m11) && unit(t.m22);
    if ((!quarter && !half) || (surface.bitCount != 24 && surface.bitCount != 32))
        return false;
    const GdiFontMetrics& m = font.face->Metrics();
    // The margin gives glyphs room to reach outside their cell. A cell 100 wide and 20 high gets a
    // pad of 10, hence a copy of 120 by 40.
    int pad = std::max(4, m.Height() / 2);
    int w = layout.width + 2 * pad, h = m.Height() + 2 * pad;
    // Widening before the multiplication keeps the product from overflowing; the limit bounds the
    // memory of the copy.
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > (1ll << 26))
        return false;
    int bpp = surface.bitCount / 8;
    std::vector<BYTE> pixels(static_cast<size_t>(w) * h * bpp, 0xFF);
    GdiSurface upright;
    upright.width = w, upright.height = h, upright.bitCount = surface.bitCount;
    upright.stride = static_cast<ptrdiff_t>(w) * bpp;
    upright.bits = pixels.data();
    upright.topDown = true;
    std::vector<RECT> clip = DeviceClip(dc, surface, nullptr);
    // The device pixel under the centre of the upright pixel (u, v), or false outside the clip.
    auto device = [&](int u, int v, int& x, int& y)
    {
        // Mapping centres keeps floor on the right pixel when an axis is reversed: pixel 3 covers
        // 3 to 4, its centre 3.5 goes to -3.5 and floors to -4, while its corner would give -3.
        double lx = left - pad + u + 0.5, ly = top - pad + v + 0.5;
        x = static_cast<int>(std::floor(t.X(lx, ly)));
        y = static_cast<int>(std::floor(t.Y(lx, ly)));
        for (const RECT& r : clip)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                return true;
        return false;
    };
    // The existing pixels come first, so that whatever the text leaves uncovered goes back
    // unchanged. Pixels outside the clip stay at the fill value and are never copied back.
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u)
        {
            int x, y;
            if (device(u, v, x, y))
                std::memcpy(upright.Row(v) + u * bpp, surface.Row(y) + x * bpp, bpp);
        }
    // The painter may use the whole copy, since the device clip is applied on the way back.
    GdiTextPainter painter(upright, std::vector<RECT>{RECT{0, 0, w, h}});
    if (state.bkMode == OPAQUE && layout.width > 0)
        painter.Fill({pad, pad, pad + layout.width, pad + m.Height()}, state.bkColor);
    DrawLayout(painter, font, layout, pad, pad + m.ascent, state.textColor);
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u)
        {
            int x, y;
            if (device(u, v, x, y))
                std::memcpy(surface.Row(y) + x * bpp, upright.Row(v) + u * bpp, bpp);
        }
    return true;
}
} // namespace

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx)
{
    GDI_RECORD(hdc, RecordText, x, y, options, rect, text, count, dx);
    TextTarget t;
    if (!Prepare(hdc, text, count, t))
        return FALSE;
    GdiDcState& state = t.dc->state;
    GdiFontFace& face = *t.font->face;
    const GdiFontMetrics& m = face.Metrics();
    GdiTextLayout layout;
    GdiLayoutOptions layoutOptions;
    layoutOptions.rightToLeft = (options & ETO_RTLREADING) || (state.textAlign & TA_RTLREADING);
    layoutOptions.charExtra = state.charExtra;
    layoutOptions.dx = dx;
    LayOutText(face, text, static_cast<int>(count), layoutOptions, layout);

    // This comes before the check for a drawable bitmap, so TA_UPDATECP advances the position even
    // when nothing can be painted.
    POINT cell = PlaceCell(state, m, layout.width, x, y);
    int left = cell.x;
    int top = cell.y;

    auto bitmap = DcSurfaceBitmap(*t.dc);
    if (!bitmap || !bitmap->drawable)
        return TRUE;
    GdiTransform transform = SurfaceTransform(*t.dc);
    if (!rect && DrawTurnedText(*t.dc, bitmap->surface, transform, *t.font, layout, left, top, state))
        return TRUE;
    int deviceLeft = Round(transform.X(left, top));
    int deviceTop = Round(transform.Y(left, top));
    RECT deviceRect = rect ? DeviceRect(transform, *rect) : RECT{};
    GdiTextPainter painter(
        bitmap->surface,
        DeviceClip(*t.dc, bitmap->surface, rect && (options & ETO_CLIPPED) ? &deviceRect : nullptr));
    // An opaque rectangle is filled even for empty text and takes the place of the cell
    // background. Either fill must precede the glyphs, or it would cover them.
    if (rect && (options & ETO_OPAQUE))
        painter.Fill(deviceRect, state.bkColor);
    else if (state.bkMode == OPAQUE && count > 0)
        painter.Fill({deviceLeft, deviceTop, deviceLeft + layout.width, deviceTop + m.Height()},
                     state.bkColor);
    DrawLayout(painter, *t.font, layout, deviceLeft, deviceTop + m.ascent, state.textColor);
    return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count)
{
    // Checked ahead of the cast, which would turn -1 into 4294967295.
    if (count < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx, SIZE* size)
{
    TextTarget t;
    if (!Prepare(hdc, text, count, t) || !size)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    GdiTextLayout layout;
    GdiLayoutOptions options;
    options.charExtra = t.dc->state.charExtra;
    options.rightToLeft = t.dc->state.textAlign & TA_RTLREADING;
    LayOutText(*t.font->face, text, count, options, layout);
    int extent = 0;
    int fitting = 0;
    for (int i = 0; i < count; ++i)
    {
        extent += layout.advances[i];
        if (dx)
            dx[i] = extent;
        // Counting stops at the first unit that goes past the limit, and a later, smaller sum
        // can't resume it. Advances 5, 7, 4 with a limit of 12 give sums 5, 12, 16 and a fit of 2.
        // The loop still runs on, because dx receives all count sums.
        if (extent <= maxExtent && fitting == i)
            fitting = i + 1;
    }
    if (fit)
        *fit = fitting;
    size->cx = layout.width;
    size->cy = t.font->face->Metrics().Height();
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size)
{
    // The limit of 0 has no effect here: it bears on the fit alone, which isn't requested, and the
    // size covers the whole text.
    return GetTextExtentExPointW(dc, text, count, 0, nullptr, nullptr, size);
}
