#include "platform/gdi/GdiBlt.h"

#include "platform/gdi/GdiInternal.h"
#include "platform/kernel/WinError.h"

#include <pixman.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// ---------------------------------------------------------------------------------------------
// Geometry: which target pixels are drawn and which source pixels feed them.

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

int RoundToDevice(double v)
{
    double r = std::floor(v + 0.5);
    return static_cast<int>(std::clamp(r, double(INT_MIN / 2), double(INT_MAX / 2)));
}

// Extents above this use nearest sampling in HALFTONE, which keeps the area sums in 64 bits.
constexpr int64_t kMaxAreaExtent = int64_t(1) << 24;

// One axis of an axis-aligned stretch.
struct AxisMap
{
    int first = 0; // target device coordinate of the first drawn pixel
    int count = 0;
    bool consecutive = false;  // nearest[i] == nearest[0] + i: a 1:1 copy
    bool shrinks = false;      // fewer target than source pixels
    std::vector<int> nearest;  // source pixel under the centre of each drawn pixel
    std::vector<int> mergeStart, mergeEnd; // source pixels whose centres fall into it
    std::vector<int> areaOffset;           // contributions of drawn pixel i: [offset[i], offset[i + 1])
    std::vector<int> areaIndex;
    std::vector<int64_t> areaWeight;
    int64_t areaTotal = 1;
};

enum AxisExtras
{
    kMerge = 1,
    kArea = 2
};

bool BuildAxis(int64_t d0, int64_t dn, int dLimit, int64_t s0, int64_t sn, int sLimit, int extras, AxisMap& m)
{
    bool mirror = false;
    if (dn < 0)
    {
        d0 += dn;
        dn = -dn;
        mirror = !mirror;
    }
    if (sn < 0)
    {
        s0 += sn;
        sn = -sn;
        mirror = !mirror;
    }
    m.count = 0;
    if (dn == 0 || sn == 0)
        return false;
    int64_t lo = std::max<int64_t>(0, d0);
    int64_t hi = std::min<int64_t>(dLimit, d0 + dn);
    if (lo >= hi)
        return false;
    auto position = [&](int64_t d) { // normalised index along the (unmirrored) run
        int64_t i = d - d0;
        return mirror ? dn - 1 - i : i;
    };
    auto nearestOf = [&](int64_t t) {
        if (sn == dn)
            return s0 + t;
        return s0 + static_cast<int64_t>((static_cast<__int128>(2 * t + 1) * sn) / (2 * dn));
    };
    // The mapping is monotonic, so the drawn pixels form one run.
    int64_t firstValid = -1, lastValid = -1;
    for (int64_t d = lo; d < hi; ++d)
    {
        int64_t s = nearestOf(position(d));
        if (s >= 0 && s < sLimit)
        {
            if (firstValid < 0)
                firstValid = d;
            lastValid = d;
        }
        else if (firstValid >= 0)
            break;
    }
    if (firstValid < 0)
        return false;
    m.first = static_cast<int>(firstValid);
    m.count = static_cast<int>(lastValid - firstValid + 1);
    m.shrinks = sn > dn;
    m.nearest.resize(m.count);
    for (int i = 0; i < m.count; ++i)
        m.nearest[i] = static_cast<int>(nearestOf(position(firstValid + i)));
    m.consecutive = !mirror && sn == dn;
    if ((extras & kMerge) && m.shrinks)
    {
        m.mergeStart.resize(m.count);
        m.mergeEnd.resize(m.count);
        for (int i = 0; i < m.count; ++i)
        {
            int64_t t = position(firstValid + i);
            int64_t k0 = CeilDiv(2 * t * sn - dn, 2 * dn);
            int64_t k1 = CeilDiv(2 * (t + 1) * sn - dn, 2 * dn);
            m.mergeStart[i] = static_cast<int>(std::clamp<int64_t>(s0 + k0, 0, sLimit));
            m.mergeEnd[i] = static_cast<int>(std::clamp<int64_t>(s0 + k1, 0, sLimit));
            if (m.mergeEnd[i] <= m.mergeStart[i]) // cannot happen while shrinking; keep the centre pixel
            {
                m.mergeStart[i] = m.nearest[i];
                m.mergeEnd[i] = m.nearest[i] + 1;
            }
        }
    }
    if (extras & kArea)
    {
        m.areaTotal = sn;
        m.areaOffset.assign(1, 0);
        for (int i = 0; i < m.count; ++i)
        {
            int64_t t = position(firstValid + i);
            int64_t a0 = t * sn, a1 = (t + 1) * sn; // the target pixel, in units of 1 / dn source pixel
            for (int64_t k = a0 / dn; k * dn < a1; ++k)
            {
                int64_t w = std::min(a1, (k + 1) * dn) - std::max(a0, k * dn);
                if (w <= 0)
                    continue;
                // Source area beyond the bitmap repeats its edge pixel.
                m.areaIndex.push_back(static_cast<int>(std::clamp<int64_t>(s0 + k, 0, sLimit - 1)));
                m.areaWeight.push_back(w);
            }
            m.areaOffset.push_back(static_cast<int>(m.areaIndex.size()));
        }
    }
    return true;
}

// A run of drawn target pixels in one device row, with the source pixel of each.
struct Span
{
    int y = 0;
    int x = 0;
    int count = 0;
    const int* columns = nullptr;
    const int* rows = nullptr; // per pixel (rotated mappings), else null and row holds
    int row = 0;
    int xIndex = 0; // position in the axis maps (axis-aligned mappings)
    int yIndex = 0;
};

struct Geometry
{
    bool rotated = false;
    bool area = false; // the axis maps carry HALFTONE weights
    AxisMap xs, ys;
    // Rotated: target device pixel centre -> logical point -> source position.
    GdiTransform inverse;
    double lx = 0, ly = 0, lw = 0, lh = 0; // logical target rectangle
    double sx = 0, sy = 0, sw = 0, sh = 0; // source rectangle
    int sourceWidth = 0, sourceHeight = 0;
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0; // device bounds to scan
};

// Source bounds for operations without a source: everything is inside.
constexpr int kUnbounded = INT_MAX;

bool BuildGeometry(const GdiTransform& transform, const GdiSurface& target, int x, int y, int width, int height,
                   int sourceWidth, int sourceHeight, int sx, int sy, int sw, int sh, int extras, Geometry& g)
{
    if (transform.IsAxisAligned())
    {
        int x0 = RoundToDevice(transform.X(x, y));
        int x1 = RoundToDevice(transform.X(double(x) + width, y));
        int y0 = RoundToDevice(transform.Y(x, y));
        int y1 = RoundToDevice(transform.Y(x, double(y) + height));
        int64_t w = int64_t(x1) - x0, h = int64_t(y1) - y0;
        if (extras & kArea)
        {
            if (std::max(std::abs(w), int64_t(std::abs(int64_t(sw)))) > kMaxAreaExtent ||
                std::max(std::abs(h), int64_t(std::abs(int64_t(sh)))) > kMaxAreaExtent)
                extras &= ~kArea;
        }
        g.area = (extras & kArea) != 0;
        return BuildAxis(x0, w, target.width, sx, sw, sourceWidth, extras, g.xs) &&
               BuildAxis(y0, h, target.height, sy, sh, sourceHeight, extras, g.ys);
    }
    g.rotated = true;
    if (width == 0 || height == 0 || sw == 0 || sh == 0 || !transform.Invert(g.inverse))
        return false;
    g.lx = x;
    g.ly = y;
    g.lw = width;
    g.lh = height;
    g.sx = sx;
    g.sy = sy;
    g.sw = sw;
    g.sh = sh;
    g.sourceWidth = sourceWidth;
    g.sourceHeight = sourceHeight;
    double cx[4] = {transform.X(x, y), transform.X(double(x) + width, y), transform.X(x, double(y) + height),
                    transform.X(double(x) + width, double(y) + height)};
    double cy[4] = {transform.Y(x, y), transform.Y(double(x) + width, y), transform.Y(x, double(y) + height),
                    transform.Y(double(x) + width, double(y) + height)};
    double minX = *std::min_element(cx, cx + 4), maxX = *std::max_element(cx, cx + 4);
    double minY = *std::min_element(cy, cy + 4), maxY = *std::max_element(cy, cy + 4);
    g.bx0 = static_cast<int>(std::clamp(std::floor(minX), 0.0, double(target.width)));
    g.bx1 = static_cast<int>(std::clamp(std::ceil(maxX), 0.0, double(target.width)));
    g.by0 = static_cast<int>(std::clamp(std::floor(minY), 0.0, double(target.height)));
    g.by1 = static_cast<int>(std::clamp(std::ceil(maxY), 0.0, double(target.height)));
    return g.bx0 < g.bx1 && g.by0 < g.by1;
}

// Calls op(span) for every run of drawn pixels, top row first.
template <class Op>
void ForEachSpan(const Geometry& g, Op&& op)
{
    if (!g.rotated)
    {
        for (int j = 0; j < g.ys.count; ++j)
        {
            Span span;
            span.y = g.ys.first + j;
            span.x = g.xs.first;
            span.count = g.xs.count;
            span.columns = g.xs.nearest.data();
            span.row = g.ys.nearest[j];
            span.yIndex = j;
            op(span);
        }
        return;
    }
    // Nearest sampling through the inverse transform: a target pixel is drawn when its centre
    // lies inside the transformed target rectangle.
    std::vector<int> columns(g.bx1 - g.bx0), rows(g.bx1 - g.bx0);
    auto sourceIndex = [](double s, double extent) {
        return extent > 0 ? static_cast<int64_t>(std::floor(s)) : static_cast<int64_t>(std::ceil(s)) - 1;
    };
    for (int y = g.by0; y < g.by1; ++y)
    {
        int runStart = -1;
        int n = 0;
        for (int x = g.bx0; x <= g.bx1; ++x)
        {
            bool inside = false;
            if (x < g.bx1)
            {
                double px = x + 0.5, py = y + 0.5;
                double u = (g.inverse.X(px, py) - g.lx) / g.lw;
                double v = (g.inverse.Y(px, py) - g.ly) / g.lh;
                if (u >= 0 && u < 1 && v >= 0 && v < 1)
                {
                    int64_t c = sourceIndex(g.sx + u * g.sw, g.sw);
                    int64_t r = sourceIndex(g.sy + v * g.sh, g.sh);
                    if (c >= 0 && c < g.sourceWidth && r >= 0 && r < g.sourceHeight)
                    {
                        inside = true;
                        if (runStart < 0)
                            runStart = x;
                        columns[n] = static_cast<int>(c);
                        rows[n] = static_cast<int>(r);
                        ++n;
                    }
                }
            }
            if (!inside && runStart >= 0)
            {
                Span span;
                span.y = y;
                span.x = runStart;
                span.count = n;
                span.columns = columns.data();
                span.rows = rows.data();
                op(span);
                runStart = -1;
                n = 0;
            }
        }
    }
}

// ForEachSpan cut by the clip region: each span comes in the pieces that lie inside it, with
// xIndex telling where the piece starts in the axis maps.
template <class Op>
void ForEachClippedSpan(const Geometry& g, const std::optional<PixmanRegion>& clip, Op&& op)
{
    if (!clip)
    {
        ForEachSpan(g, op);
        return;
    }
    RegionRowCursor cursor(*clip);
    ForEachSpan(g, [&](const Span& span) {
        cursor.ForEachRun(span.y, span.x, span.x + span.count, [&](int x0, int x1) {
            int offset = x0 - span.x;
            Span piece = span;
            piece.x = x0;
            piece.count = x1 - x0;
            if (piece.columns)
                piece.columns += offset;
            if (piece.rows)
                piece.rows += offset;
            piece.xIndex = span.xIndex + offset;
            op(piece);
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Sampling.

void SampleNearest(const GdiSurface& source, const Span& span, uint32_t* out)
{
    if (!span.rows)
    {
        GatherPixelValues(source.Row(span.row), span.columns, span.count, source.bitCount, out);
        return;
    }
    for (int i = 0; i < span.count; ++i)
        out[i] = ReadPixelValue(source.Row(span.rows[i]), span.columns[i], source.bitCount);
}

// Area averages of HALFTONE; keeps the horizontal sums of the last two source rows, which is
// all that consecutive target rows share.
class AreaSampler
{
public:
    AreaSampler(const GdiSurface& source, PixelFormat& format, const Geometry& g)
        : source_(source), format_(format), g_(g)
    {
        const AxisMap& xs = g.xs;
        spanStart_ = *std::min_element(xs.areaIndex.begin(), xs.areaIndex.end());
        int spanEnd = *std::max_element(xs.areaIndex.begin(), xs.areaIndex.end()) + 1;
        values_.resize(spanEnd - spanStart_);
        colors_.resize(spanEnd - spanStart_);
        for (auto& slot : slots_)
            slot.sums.resize(size_t(xs.count) * 4);
        acc_.resize(size_t(xs.count) * 4);
    }

    void Sample(int yIndex, GdiBgra* out)
    {
        const AxisMap& xs = g_.xs;
        const AxisMap& ys = g_.ys;
        std::fill(acc_.begin(), acc_.end(), 0);
        for (int c = ys.areaOffset[yIndex]; c < ys.areaOffset[yIndex + 1]; ++c)
        {
            const uint64_t* sums = RowSums(ys.areaIndex[c]);
            uint64_t w = static_cast<uint64_t>(ys.areaWeight[c]);
            for (size_t i = 0; i < acc_.size(); ++i)
                acc_[i] += sums[i] * w;
        }
        uint64_t total = static_cast<uint64_t>(xs.areaTotal) * static_cast<uint64_t>(ys.areaTotal);
        for (int i = 0; i < xs.count; ++i)
        {
            const uint64_t* a = &acc_[size_t(i) * 4];
            out[i] = MakeBgra(static_cast<BYTE>((a[0] + total / 2) / total), static_cast<BYTE>((a[1] + total / 2) / total),
                              static_cast<BYTE>((a[2] + total / 2) / total), static_cast<BYTE>((a[3] + total / 2) / total));
        }
    }

private:
    struct Slot
    {
        int row = -1;
        uint64_t age = 0;
        std::vector<uint64_t> sums;
    };

    const uint64_t* RowSums(int row)
    {
        for (auto& slot : slots_)
            if (slot.row == row)
            {
                slot.age = ++clock_;
                return slot.sums.data();
            }
        Slot& slot = slots_[0].age <= slots_[1].age ? slots_[0] : slots_[1];
        slot.row = row;
        slot.age = ++clock_;
        ReadPixelValues(source_.Row(row), spanStart_, static_cast<int>(values_.size()), source_.bitCount,
                        values_.data());
        format_.ToBgra(values_.data(), static_cast<int>(values_.size()), colors_.data());
        const AxisMap& xs = g_.xs;
        for (int i = 0; i < xs.count; ++i)
        {
            // Two channels per 64-bit word, 32 bits apart: a channel's sum stays below
            // 255 x 2^24, so the lanes never carry into each other.
            uint64_t blueRed = 0, greenAlpha = 0;
            for (int c = xs.areaOffset[i]; c < xs.areaOffset[i + 1]; ++c)
            {
                GdiBgra color = colors_[xs.areaIndex[c] - spanStart_];
                uint64_t w = static_cast<uint64_t>(xs.areaWeight[c]);
                blueRed += ((color & 0xFFu) | (uint64_t(color & 0xFF0000u) << 16)) * w;
                greenAlpha += (((color >> 8) & 0xFFu) | (uint64_t(color >> 24) << 32)) * w;
            }
            uint64_t* s = &slot.sums[size_t(i) * 4];
            s[0] = blueRed & 0xFFFFFFFFu;
            s[1] = greenAlpha & 0xFFFFFFFFu;
            s[2] = blueRed >> 32;
            s[3] = greenAlpha >> 32;
        }
        return slot.sums.data();
    }

    const GdiSurface& source_;
    PixelFormat& format_;
    const Geometry& g_;
    int spanStart_ = 0;
    std::vector<uint32_t> values_;
    std::vector<GdiBgra> colors_;
    Slot slots_[2];
    uint64_t clock_ = 0;
    std::vector<uint64_t> acc_;
};

// ---------------------------------------------------------------------------------------------
// Raster operations.

uint32_t Rop3(BYTE code, uint32_t p, uint32_t s, uint32_t d)
{
    switch (code)
    {
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFFu;
    case 0xCC: return s;
    case 0x33: return ~s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x55: return ~d;
    case 0xAA: return d;
    case 0xF0: return p;
    case 0x5A: return p ^ d;
    default:
    {
        // Bit m of the code is the result for P = bit 2, S = bit 1 and D = bit 0 of m.
        uint32_t r = 0;
        for (int m = 0; m < 8; ++m)
            if (code & (1 << m))
                r |= ((m & 4) ? p : ~p) & ((m & 2) ? s : ~s) & ((m & 1) ? d : ~d);
        return r;
    }
    }
}

bool RopUsesSource(BYTE code) { return (((code >> 2) ^ code) & 0x33) != 0; }
bool RopUsesDest(BYTE code) { return (((code >> 1) ^ code) & 0x55) != 0; }
bool RopUsesPattern(BYTE code) { return (((code >> 4) ^ code) & 0x0F) != 0; }

struct Target
{
    std::shared_ptr<GdiDc> dc;
    std::shared_ptr<GdiBitmap> bitmap;
    GdiTransform transform; // logical to surface pixels
    std::optional<PixmanRegion> clip; // surface pixels that may change; none: all
};

bool GetTarget(HDC hdc, Target& t)
{
    t.dc = LookupGdiDc(hdc);
    if (!t.dc)
        return false;
    t.bitmap = DcSurfaceBitmap(*t.dc);
    if (!t.bitmap)
        return false;
    t.transform = SurfaceTransform(*t.dc);
    t.clip = DcDeviceClip(*t.dc, t.bitmap->surface);
    return true;
}

// Maps a logical rectangle of a source DC to device pixels; rotated sources are not supported.
bool MapSourceRect(const GdiDc& dc, int x, int y, int w, int h, int& dx, int& dy, int& dw, int& dh)
{
    GdiTransform t = SurfaceTransform(dc);
    if (!t.IsAxisAligned())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    dx = RoundToDevice(t.X(x, y));
    dy = RoundToDevice(t.Y(x, y));
    dw = RoundToDevice(t.X(double(x) + w, y)) - dx;
    dh = RoundToDevice(t.Y(x, double(y) + h)) - dy;
    return true;
}

// A source that is the target bitmap itself is read from a copy, so overlapping copies read
// the pixels as they were before the call.
struct SourceView
{
    GdiSurface surface;
    std::unique_ptr<BYTE, GdiBitmap::FreeDeleter> copy;
};

bool MakeSourceView(const GdiSurface& source, const GdiSurface& target, SourceView& view)
{
    view.surface = source;
    if (source.bits != target.bits)
        return true;
    size_t bytes = static_cast<size_t>(source.stride) * source.height;
    view.copy.reset(static_cast<BYTE*>(std::malloc(bytes)));
    if (!view.copy)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    std::memcpy(view.copy.get(), source.bits, bytes);
    view.surface.bits = view.copy.get();
    return true;
}

uint32_t PatternValue(const GdiDc& dc, PixelFormat& format)
{
    const auto& brush = dc.state.brush;
    return brush && !brush->hollow ? format.FromColorRef(brush->color) : 0;
}

// The stretch shared by BitBlt, StretchBlt and StretchDIBits.
BOOL RopBlit(Target& target, int x, int y, int width, int height, const GdiSurface* source, int sx, int sy,
             int sw, int sh, DWORD rop)
{
    BYTE code = static_cast<BYTE>(rop >> 16);
    if (RopUsesSource(code) && !source)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!RopUsesSource(code))
        source = nullptr;
    GdiSurface& dst = target.bitmap->surface;
    if (!target.bitmap->drawable)
        return TRUE;
    int mode = target.dc->state.stretchMode;
    int extras = 0;
    if (source && (mode == BLACKONWHITE || mode == WHITEONBLACK))
        extras = kMerge;
    else if (source && mode == HALFTONE)
        extras = kArea;
    Geometry g;
    if (source)
    {
        if (!BuildGeometry(target.transform, dst, x, y, width, height, source->width, source->height, sx, sy, sw,
                           sh, extras, g))
            return TRUE;
    }
    else if (!BuildGeometry(target.transform, dst, x, y, width, height, kUnbounded, kUnbounded, 0, 0, width,
                            height, 0, g))
        return TRUE;

    PixelFormat dstFormat(dst.bitCount, dst.colors, dst.colorCount);
    uint32_t pattern = RopUsesPattern(code) ? PatternValue(*target.dc, dstFormat) : 0;
    uint32_t mask = dstFormat.ValueMask();
    bool usesDest = RopUsesDest(code);

    SourceView view;
    std::unique_ptr<PixelFormat> srcFormat;
    if (source)
    {
        if (!MakeSourceView(*source, dst, view))
            return FALSE;
        source = &view.surface;
        srcFormat = std::make_unique<PixelFormat>(source->bitCount, source->colors, source->colorCount);
    }
    bool same = source && srcFormat->SameAs(dstFormat);
    bool area = g.area && !(g.xs.consecutive && g.ys.consecutive);
    bool mergeX = !g.rotated && (extras & kMerge) && g.xs.shrinks;
    bool mergeY = !g.rotated && (extras & kMerge) && g.ys.shrinks;
    std::unique_ptr<AreaSampler> areaSampler;
    if (area)
        areaSampler = std::make_unique<AreaSampler>(*source, *srcFormat, g);

    bool andMode = mode == BLACKONWHITE;
    int mergeColumns0 = 0, mergeColumns1 = 0; // source columns any merged pixel reads
    std::vector<uint32_t> sourceRow;
    if (mergeX || mergeY)
    {
        const auto& starts = mergeX ? g.xs.mergeStart : g.xs.nearest;
        const auto& ends = mergeX ? g.xs.mergeEnd : g.xs.nearest;
        mergeColumns0 = *std::min_element(starts.begin(), starts.end());
        mergeColumns1 = *std::max_element(ends.begin(), ends.end()) + (mergeX ? 0 : 1);
        sourceRow.resize(mergeColumns1 - mergeColumns0);
    }
    int maxCount = g.rotated ? g.bx1 - g.bx0 : g.xs.count;
    std::vector<uint32_t> s(maxCount), d(maxCount), merged(maxCount);
    std::vector<GdiBgra> colors(std::max<size_t>(maxCount, sourceRow.size()));

    auto toTarget = [&](uint32_t* values, int n) {
        if (!same)
        {
            srcFormat->ToBgra(values, n, colors.data());
            dstFormat.FromBgra(colors.data(), n, values);
        }
    };

    ForEachClippedSpan(g, target.clip, [&](const Span& span) {
        BYTE* row = dst.Row(span.y);
        int n = span.count;
        if (source)
        {
            if (code == 0xCC && span.columns && !span.rows && g.xs.consecutive && !mergeY && !area)
            {
                // A 1:1 run: straight row conversion.
                ConvertPixelRow(source->Row(span.row), span.columns[0], *srcFormat, row, span.x, dstFormat, n);
                return;
            }
            if (area)
            {
                areaSampler->Sample(span.yIndex, colors.data());
                dstFormat.FromBgra(colors.data() + span.xIndex, n, s.data());
            }
            else if (mergeX || mergeY)
            {
                // BLACKONWHITE / WHITEONBLACK: combine the target values of the merged pixels.
                int r0 = mergeY ? g.ys.mergeStart[span.yIndex] : span.row;
                int r1 = mergeY ? g.ys.mergeEnd[span.yIndex] : span.row + 1;
                int c0 = mergeColumns0, c1 = mergeColumns1;
                for (int r = r0; r < r1; ++r)
                {
                    ReadPixelValues(source->Row(r), c0, c1 - c0, source->bitCount, sourceRow.data());
                    toTarget(sourceRow.data(), c1 - c0);
                    for (int i = 0; i < n; ++i)
                    {
                        uint32_t v;
                        if (mergeX)
                        {
                            int column = span.xIndex + i;
                            v = sourceRow[g.xs.mergeStart[column] - c0];
                            for (int k = g.xs.mergeStart[column] + 1; k < g.xs.mergeEnd[column]; ++k)
                                v = andMode ? (v & sourceRow[k - c0]) : (v | sourceRow[k - c0]);
                        }
                        else
                            v = sourceRow[span.columns[i] - c0];
                        merged[i] = r == r0 ? v : (andMode ? (merged[i] & v) : (merged[i] | v));
                    }
                }
                std::copy(merged.begin(), merged.begin() + n, s.begin());
            }
            else
            {
                SampleNearest(*source, span, s.data());
                toTarget(s.data(), n);
            }
        }
        if (code == 0xCC)
        {
            WritePixelValues(row, span.x, n, dst.bitCount, s.data());
            return;
        }
        if (usesDest)
            ReadPixelValues(row, span.x, n, dst.bitCount, d.data());
        for (int i = 0; i < n; ++i)
            d[i] = Rop3(code, pattern, s[i], d[i]) & mask;
        WritePixelValues(row, span.x, n, dst.bitCount, d.data());
    });
    return TRUE;
}

inline uint32_t Div255(uint32_t v) // round(v / 255) for v <= 255 * 255
{
    v += 128;
    return (v + (v >> 8)) >> 8;
}

void BlendSpan(const GdiBgra* source, GdiBgra* target, int n, BYTE constant, bool perPixel)
{
    if (perPixel)
    {
        for (int i = 0; i < n; ++i)
        {
            GdiBgra s = source[i], d = target[i];
            uint32_t sb = BgraBlue(s), sg = BgraGreen(s), sr = BgraRed(s), sa = BgraAlpha(s);
            if (constant != 255)
            {
                sb = Div255(sb * constant);
                sg = Div255(sg * constant);
                sr = Div255(sr * constant);
                sa = Div255(sa * constant);
            }
            uint32_t inverse = 255 - sa;
            uint32_t b = std::min(255u, sb + Div255(BgraBlue(d) * inverse));
            uint32_t g = std::min(255u, sg + Div255(BgraGreen(d) * inverse));
            uint32_t r = std::min(255u, sr + Div255(BgraRed(d) * inverse));
            uint32_t a = std::min(255u, sa + Div255(BgraAlpha(d) * inverse));
            target[i] = b | (g << 8) | (r << 16) | (a << 24);
        }
        return;
    }
    // Every byte alike, so the loop runs over bytes (and vectorises).
    uint32_t k = constant, inverse = 255 - constant;
    const BYTE* s = reinterpret_cast<const BYTE*>(source);
    BYTE* d = reinterpret_cast<BYTE*>(target);
    for (int i = 0; i < 4 * n; ++i)
        d[i] = static_cast<BYTE>(Div255(s[i] * k + d[i] * inverse));
}

// pixman's OVER with a solid mask is this layer's per-pixel formula to the bit (both round
// x * y / 255 to nearest and saturate the sum), so 1:1 blends of 32-bit sources onto 32- or
// 24-bit bitmaps go through its vector code.
bool PixmanOver(const GdiSurface& source, int sx, int sy, GdiSurface& target, const std::optional<PixmanRegion>& clip,
                int x, int y, int width, int height, BYTE constant)
{
    auto wrap = [](const GdiSurface& s, pixman_format_code_t format) {
        ptrdiff_t stride = s.topDown ? s.stride : -s.stride; // a top-down view of bottom-up rows
        return pixman_image_create_bits(format, s.width, s.height, reinterpret_cast<uint32_t*>(s.Row(0)),
                                        static_cast<int>(stride));
    };
    pixman_image_t* src = wrap(source, PIXMAN_a8r8g8b8);
    pixman_image_t* dst = wrap(target, target.bitCount == 32 ? PIXMAN_a8r8g8b8 : PIXMAN_r8g8b8);
    pixman_image_t* mask = nullptr;
    if (constant != 255)
    {
        pixman_color_t color = {0, 0, 0, static_cast<uint16_t>(constant * 257)};
        mask = pixman_image_create_solid_fill(&color);
    }
    bool ok = src && dst && (constant == 255 || mask);
    if (ok && clip)
        ok = pixman_image_set_clip_region32(dst, const_cast<pixman_region32_t*>(clip->get()));
    if (ok)
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, sx, sy, 0, 0, x, y, width, height);
    for (pixman_image_t* image : {src, dst, mask})
        if (image)
            pixman_image_unref(image);
    return ok;
}

bool GetSourceRect(HDC hdc, int x, int y, int w, int h, std::shared_ptr<GdiBitmap>& bitmap, int& sx, int& sy,
                   int& sw, int& sh)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return false;
    bitmap = DcSurfaceBitmap(*dc);
    return bitmap && MapSourceRect(*dc, x, y, w, h, sx, sy, sw, sh);
}
} // namespace

BOOL GdiStretchFromSurface(HDC hdc, int x, int y, int width, int height, const GdiSurface& source, int sx, int sy,
                           int sw, int sh, DWORD rop)
{
    Target target;
    if (!GetTarget(hdc, target))
        return FALSE;
    return RopBlit(target, x, y, width, height, &source, sx, sy, sw, sh, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop)
{
    Target target;
    if (!GetTarget(dest, target))
        return FALSE;
    BYTE code = static_cast<BYTE>(rop >> 16);
    if (!RopUsesSource(code))
        return RopBlit(target, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
    std::shared_ptr<GdiBitmap> bitmap;
    int sx, sy, sw, sh;
    if (!GetSourceRect(source, sourceX, sourceY, sourceWidth, sourceHeight, bitmap, sx, sy, sw, sh))
        return FALSE;
    return RopBlit(target, x, y, width, height, &bitmap->surface, sx, sy, sw, sh, rop);
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    return StretchBlt(dest, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, BLENDFUNCTION blend)
{
    Target target;
    if (!GetTarget(dest, target))
        return FALSE;
    std::shared_ptr<GdiBitmap> bitmap;
    int sx, sy, sw, sh;
    if (!GetSourceRect(source, sourceX, sourceY, sourceWidth, sourceHeight, bitmap, sx, sy, sw, sh))
        return FALSE;
    const GdiSurface& src = bitmap->surface;
    if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || (blend.AlphaFormat & ~AC_SRC_ALPHA) != 0 ||
        width < 0 || height < 0 || sw < 0 || sh < 0 || sx < 0 || sy < 0 || int64_t(sx) + sw > src.width ||
        int64_t(sy) + sh > src.height)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    GdiSurface& dst = target.bitmap->surface;
    if (!target.bitmap->drawable)
        return TRUE;
    bool halftone = target.dc->state.stretchMode == HALFTONE;
    Geometry g;
    if (!BuildGeometry(target.transform, dst, x, y, width, height, src.width, src.height, sx, sy, sw, sh,
                       halftone ? kArea : 0, g))
        return TRUE;
    SourceView view;
    if (!MakeSourceView(src, dst, view))
        return FALSE;
    const GdiSurface& s = view.surface;
    PixelFormat srcFormat(s.bitCount, s.colors, s.colorCount);
    PixelFormat dstFormat(dst.bitCount, dst.colors, dst.colorCount);
    bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    bool opaqueSource = perPixel && s.bitCount != 32;
    bool area = g.area && !(g.xs.consecutive && g.ys.consecutive);
    if (!g.rotated && g.xs.consecutive && g.ys.consecutive && perPixel && s.bitCount == 32 &&
        (dst.bitCount == 32 || dst.bitCount == 24) &&
        PixmanOver(s, g.xs.nearest[0], g.ys.nearest[0], dst, target.clip, g.xs.first, g.ys.first, g.xs.count, g.ys.count,
                   blend.SourceConstantAlpha))
        return TRUE;
    std::unique_ptr<AreaSampler> areaSampler;
    if (area)
        areaSampler = std::make_unique<AreaSampler>(s, srcFormat, g);
    int maxCount = g.rotated ? g.bx1 - g.bx0 : g.xs.count;
    std::vector<uint32_t> values(maxCount);
    std::vector<GdiBgra> sc(maxCount), targetColors(maxCount);
    BYTE constant = blend.SourceConstantAlpha;
    ForEachClippedSpan(g, target.clip, [&](const Span& span) {
        int n = span.count;
        if (area)
        {
            areaSampler->Sample(span.yIndex, sc.data());
            std::copy(sc.begin() + span.xIndex, sc.begin() + span.xIndex + n, sc.begin());
        }
        else
        {
            SampleNearest(s, span, values.data());
            srcFormat.ToBgra(values.data(), n, sc.data());
        }
        if (opaqueSource)
            for (int i = 0; i < n; ++i)
                sc[i] |= 0xFF000000u;
        BYTE* row = dst.Row(span.y);
        if (dst.bitCount == 32)
        {
            GdiBgra* d = targetColors.data();
            std::memcpy(d, row + 4 * static_cast<ptrdiff_t>(span.x), sizeof(GdiBgra) * n);
            BlendSpan(sc.data(), d, n, constant, perPixel);
            std::memcpy(row + 4 * static_cast<ptrdiff_t>(span.x), d, sizeof(GdiBgra) * n);
            return;
        }
        ReadPixelValues(row, span.x, n, dst.bitCount, values.data());
        dstFormat.ToBgra(values.data(), n, targetColors.data());
        BlendSpan(sc.data(), targetColors.data(), n, constant, perPixel);
        dstFormat.FromBgra(targetColors.data(), n, values.data());
        WritePixelValues(row, span.x, n, dst.bitCount, values.data());
    });
    return TRUE;
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, UINT transparent)
{
    Target target;
    if (!GetTarget(dest, target))
        return FALSE;
    std::shared_ptr<GdiBitmap> bitmap;
    int sx, sy, sw, sh;
    if (!GetSourceRect(source, sourceX, sourceY, sourceWidth, sourceHeight, bitmap, sx, sy, sw, sh))
        return FALSE;
    if (width < 0 || height < 0 || sw < 0 || sh < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    GdiSurface& dst = target.bitmap->surface;
    if (!target.bitmap->drawable)
        return TRUE;
    Geometry g;
    if (!BuildGeometry(target.transform, dst, x, y, width, height, bitmap->surface.width, bitmap->surface.height,
                       sx, sy, sw, sh, 0, g))
        return TRUE;
    SourceView view;
    if (!MakeSourceView(bitmap->surface, dst, view))
        return FALSE;
    const GdiSurface& s = view.surface;
    PixelFormat srcFormat(s.bitCount, s.colors, s.colorCount);
    PixelFormat dstFormat(dst.bitCount, dst.colors, dst.colorCount);
    bool same = srcFormat.SameAs(dstFormat);
    uint32_t compareMask = srcFormat.ValueMask() & 0xFFFFFFu;
    uint32_t key = srcFormat.FromColorRef(transparent) & compareMask;
    int maxCount = g.rotated ? g.bx1 - g.bx0 : g.xs.count;
    std::vector<uint32_t> values(maxCount), converted(maxCount);
    std::vector<GdiBgra> colors(maxCount);
    ForEachClippedSpan(g, target.clip, [&](const Span& span) {
        int n = span.count;
        SampleNearest(s, span, values.data());
        std::copy(values.begin(), values.begin() + n, converted.begin());
        if (!same)
        {
            srcFormat.ToBgra(converted.data(), n, colors.data());
            dstFormat.FromBgra(colors.data(), n, converted.data());
        }
        BYTE* row = dst.Row(span.y);
        for (int i = 0; i < n; ++i)
            if ((values[i] & compareMask) != key)
                WritePixelValue(row, span.x + i, dst.bitCount, converted[i]);
    });
    return TRUE;
}

namespace
{
// A pixel outside the clip is as unreachable as one outside the bitmap, for reading too.
bool DevicePoint(const Target& target, int x, int y, int& px, int& py)
{
    px = RoundToDevice(target.transform.X(x, y));
    py = RoundToDevice(target.transform.Y(x, y));
    const GdiSurface& s = target.bitmap->surface;
    return px >= 0 && px < s.width && py >= 0 && py < s.height && (!target.clip || target.clip->Contains(px, py));
}
} // namespace

COLORREF GetPixel(HDC hdc, int x, int y)
{
    Target target;
    int px, py;
    if (!GetTarget(hdc, target) || !DevicePoint(target, x, y, px, py))
        return CLR_INVALID;
    const GdiSurface& s = target.bitmap->surface;
    PixelFormat format(s.bitCount, s.colors, s.colorCount);
    return ColorRefFromBgra(format.ToBgra(ReadPixelValue(s.Row(py), px, s.bitCount)));
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    Target target;
    int px, py;
    if (!GetTarget(hdc, target) || !target.bitmap->drawable || !DevicePoint(target, x, y, px, py))
        return CLR_INVALID;
    GdiSurface& s = target.bitmap->surface;
    PixelFormat format(s.bitCount, s.colors, s.colorCount);
    uint32_t value = s.bitCount <= 8 ? static_cast<uint32_t>(NearestColorIndex(s.colors, s.colorCount, GetRValue(color),
                                                                               GetGValue(color), GetBValue(color)))
                                     : format.FromColorRef(color);
    WritePixelValue(s.Row(py), px, s.bitCount, value);
    return ColorRefFromBgra(format.ToBgra(value));
}
