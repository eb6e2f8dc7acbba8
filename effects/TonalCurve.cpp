// The adjustment panel's tonal curve: its points, the natural cubic spline through them, the level
// table it gives and the mouse that edits it.
#include "effects/CImageAdjust.h"

#include "platform/gdi/GdiDraw.h"
#include "platform/user/Input.h"

#include <algorithm>
#include <cmath>

namespace tonalcurve
{
using Point = CImageAdjust::TonalCurve::Point;
using Sample = CImageAdjust::TonalCurve::Sample;

int ClampToPlot(int v) { return std::clamp(v, CImageAdjust::TonalCurve::kPlotLow, CImageAdjust::TonalCurve::kPlotHigh); }

// Samples from a to b (b left out) at n = |xb - xa| steps, at least one.
template <typename At> void SampleSpan(double xa, double xb, std::vector<Sample>& out, At at)
{
    const int n = std::max(1, static_cast<int>(std::fabs(xb - xa)));
    for (int i = 0; i < n; ++i)
        out.push_back(at(static_cast<double>(i) / n));
}

// A level from a sample coordinate: truncated and held to 0 to 255.
int Level(double v) { return static_cast<int>(std::clamp(std::trunc(v - CImageAdjust::TonalCurve::kPlotLow), 0.0, 255.0)); }
} // namespace tonalcurve

using namespace tonalcurve;

CImageAdjust::TonalCurve::TonalCurve() { Reset(); }
CImageAdjust::TonalCurve::~TonalCurve() = default;

void CImageAdjust::TonalCurve::Reset()
{
    points = {{kPlotLow, kPlotHigh}, {kPlotHigh, kPlotLow}};
    selected = -1;
    hovering = enlarged = dragging = false;
}

void CImageAdjust::TonalCurve::SetPoints(std::vector<Point> loaded)
{
    if (loaded.empty())
        return;
    if (loaded.size() > kMaxPoints)
        loaded.resize(kMaxPoints);
    for (Point& p : loaded)
        p = {ClampToPlot(p.x), ClampToPlot(p.y)};
    std::stable_sort(loaded.begin(), loaded.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    points = std::move(loaded);
    selected = -1;
}

std::vector<CImageAdjust::TonalCurve::Sample> CImageAdjust::TonalCurve::SolveControlPoints(const std::vector<Sample>& p)
{
    const size_t n = p.size();
    std::vector<Sample> d(p);
    if (n < 3)
        return d;
    if (n == 3)
    {
        d[1] = {(6 * p[1].x - p[0].x - p[2].x) / 4, (6 * p[1].y - p[0].y - p[2].y) / 4};
        return d;
    }
    // D(i-1) + 4 D(i) + D(i+1) = 6 P(i) for the inner points, the ends known: forward elimination
    // and back substitution on the tridiagonal system, x and y alike.
    const size_t m = n - 2;
    std::vector<double> c(m), rx(m), ry(m);
    for (size_t k = 0; k < m; ++k)
    {
        double bx = 6 * p[k + 1].x, by = 6 * p[k + 1].y;
        if (k == 0)
        {
            bx -= p[0].x;
            by -= p[0].y;
        }
        if (k == m - 1)
        {
            bx -= p[n - 1].x;
            by -= p[n - 1].y;
        }
        const double pivot = 4 - (k ? c[k - 1] : 0);
        c[k] = 1 / pivot;
        rx[k] = (bx - (k ? rx[k - 1] : 0)) / pivot;
        ry[k] = (by - (k ? ry[k - 1] : 0)) / pivot;
    }
    for (size_t k = m; k-- > 0;)
    {
        if (k + 1 < m)
        {
            rx[k] -= c[k] * rx[k + 1];
            ry[k] -= c[k] * ry[k + 1];
        }
        d[k + 1] = {rx[k], ry[k]};
    }
    return d;
}

std::vector<CImageAdjust::TonalCurve::Sample> CImageAdjust::TonalCurve::SampleCurve() const
{
    std::vector<Sample> p;
    p.reserve(points.size());
    for (const Point& q : points)
        p.push_back({double(q.x), double(q.y)});
    std::vector<Sample> out;
    if (p.empty())
        return out;
    if (p.size() == 2)
    {
        // t x1 + (1 - t) x0 for t = i / n, written so that whole-pixel steps stay exact.
        const int n = std::max(1, static_cast<int>(std::fabs(p[1].x - p[0].x)));
        for (int i = 0; i < n; ++i)
            out.push_back({p[0].x + (p[1].x - p[0].x) * i / n, p[0].y + (p[1].y - p[0].y) * i / n});
    }
    else if (p.size() >= 3)
    {
        const std::vector<Sample> d = SolveControlPoints(p);
        for (size_t b = 0; b + 1 < p.size(); ++b)
        {
            const Sample p0 = p[b], p3 = p[b + 1];
            const Sample p1{(2 * d[b].x + d[b + 1].x) / 3, (2 * d[b].y + d[b + 1].y) / 3};
            const Sample p2{(d[b].x + 2 * d[b + 1].x) / 3, (d[b].y + 2 * d[b + 1].y) / 3};
            SampleSpan(p0.x, p3.x, out,
                       [&](double u)
                       {
                           const double v = 1 - u;
                           const double a = v * v * v, e = 3 * v * v * u, f = 3 * v * u * u, g = u * u * u;
                           return Sample{a * p0.x + e * p1.x + f * p2.x + g * p3.x, a * p0.y + e * p1.y + f * p2.y + g * p3.y};
                       });
        }
    }
    out.push_back(p.back());
    return out;
}

std::array<unsigned, 256> CImageAdjust::TonalCurve::BuildTable() const
{
    std::array<unsigned, 256> table{};
    for (unsigned k = 0; k < 256; ++k)
        table[k] = k;
    const std::vector<Sample> samples = SampleCurve();
    if (samples.empty())
        return table;
    const int x0 = Level(samples.front().x), y0 = Level(samples.front().y);
    const int xl = Level(samples.back().x), yl = Level(samples.back().y);
    int k = 0;
    for (; k < x0; ++k)
        table[k] = unsigned(255 - y0);
    for (; k < xl && size_t(k - x0) < samples.size(); ++k)
        table[k] = unsigned(255 - Level(samples[size_t(k - x0)].y));
    for (; k < 256; ++k)
        table[k] = unsigned(255 - yl);
    return table;
}

bool CImageAdjust::TonalCurve::ApplyTable(NImage& image, const std::array<unsigned, 256>& table, int channel)
{
    const unsigned* t = table.data();
    switch (channel)
    {
    case 0: return image.ApplyToneCurves(nullptr, nullptr, nullptr, t);
    case 1: return image.ApplyToneCurves(t, t, t, nullptr);
    case 2: return image.ApplyToneCurves(t, nullptr, nullptr, nullptr);
    case 3: return image.ApplyToneCurves(nullptr, t, nullptr, nullptr);
    case 4: return image.ApplyToneCurves(nullptr, nullptr, t, nullptr);
    default: return false;
    }
}

void CImageAdjust::TonalCurve::ApplyToImage(NImage& image) const
{
    if (owner)
        ApplyTable(image, BuildTable(), owner->CurveChannel());
}

// A point is hit from 5 pixels before it up to 4 after it on each axis.
int CImageAdjust::TonalCurve::HitPoint(int x, int y, bool innerOnly) const
{
    const size_t first = innerOnly ? 1 : 0;
    const size_t end = innerOnly ? (points.size() > 0 ? points.size() - 1 : 0) : points.size();
    for (size_t i = first; i < end; ++i)
        if (x >= points[i].x - 5 && x <= points[i].x + 4 && y >= points[i].y - 5 && y <= points[i].y + 4)
            return static_cast<int>(i);
    return -1;
}

bool CImageAdjust::TonalCurve::LeftDown(int x, int y)
{
    selected = HitPoint(x, y, false);
    if (selected < 0)
        for (size_t i = 0; i + 1 < points.size(); ++i)
            if (points[i].x < x && x < points[i + 1].x)
            {
                points.insert(points.begin() + static_cast<ptrdiff_t>(i) + 1, Point{x, y});
                selected = static_cast<int>(i) + 1;
                break;
            }
    dragging = selected >= 0;
    return dragging;
}

bool CImageAdjust::TonalCurve::MoveWithLeft(int x, int y)
{
    if (!dragging || selected < 0 || size_t(selected) >= points.size())
        return false;
    const size_t i = static_cast<size_t>(selected);
    x = ClampToPlot(x);
    y = ClampToPlot(y);
    if (i == 0)
        x = kPlotLow;
    else if (i + 1 == points.size())
        x = kPlotHigh;
    else
        x = std::clamp(x, points[i - 1].x, std::max(points[i - 1].x, points[i + 1].x));
    points[i] = {x, y};
    return true;
}

void CImageAdjust::TonalCurve::LeftUp() { dragging = false; }

bool CImageAdjust::TonalCurve::RightDown(int x, int y)
{
    dragging = true;
    const int hit = HitPoint(x, y, true);
    if (hit < 0)
        return false;
    points.erase(points.begin() + hit);
    // The selection index stays, unless it no longer names a point.
    if (selected >= static_cast<int>(points.size()))
        selected = -1;
    return true;
}

void CImageAdjust::TonalCurve::RightUp() { dragging = false; }

void CImageAdjust::TonalCurve::Changed(bool layout)
{
    if (GetHwnd())
        InvalidateRect(GetHwnd(), nullptr, FALSE);
    if (owner && owner->IsOpen())
    {
        if (layout)
            owner->Layout();
        else
            owner->UpdatePreview(true, true);
    }
}

LRESULT CImageAdjust::TonalCurve::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    switch (message)
    {
    case WM_MOUSEMOVE:
        if ((wParam & MK_LBUTTON) && dragging && selected >= 0)
        {
            SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
            if (MoveWithLeft(x, y))
                Changed(false);
            return 0;
        }
        if (HitPoint(x, y, false) >= 0)
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
        if (!hovering)
        {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, window, 10};
            TrackMouseEvent(&track);
            hovering = true;
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (LeftDown(x, y))
            SetCapture(window);
        Changed(false);
        return 0;
    case WM_LBUTTONUP:
        ReleaseCapture();
        LeftUp();
        Changed(false);
        return 0;
    case WM_RBUTTONDOWN:
        SetCapture(window);
        RightDown(x, y);
        if (GetHwnd())
            InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_RBUTTONUP:
        ReleaseCapture();
        RightUp();
        Changed(false);
        return 0;
    case WM_MOUSEHOVER:
        enlarged = true;
        Changed(true);
        return 0;
    case WM_MOUSELEAVE:
        hovering = enlarged = false;
        Changed(true);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return NWindow::WndProc(window, message, wParam, lParam);
    }
}

void CImageAdjust::TonalCurve::OnPaint(HDC dc)
{
    NImage buffer;
    if (!buffer.Create(kViewSize, kViewSize, 32, RGB(40, 40, 40)))
        return;
    HDC b = buffer.dc;
    if (owner && owner->look.curveBack.valid)
        owner->look.curveBack.StretchBlit(b, 0, 0, kViewSize, kViewSize, SRCCOPY);
    // The plot area's frame and the histogram behind the curve.
    HPEN frame = CreatePen(PS_SOLID, 1, RGB(90, 90, 90));
    HGDIOBJ oldPen = SelectObject(b, frame);
    HGDIOBJ oldBrush = SelectObject(b, GetStockObject(NULL_BRUSH));
    Rectangle(b, kPlotLow, kPlotLow, kPlotHigh + 1, kPlotHigh + 1);
    if (owner)
        owner->DrawCurveHistogram(b);
    // The curve, held to the plot area.
    std::vector<POINT> line;
    for (const Sample& s : SampleCurve())
        line.push_back({static_cast<LONG>(std::clamp(s.x, double(kPlotLow), double(kPlotHigh))),
                        static_cast<LONG>(std::clamp(s.y, double(kPlotLow), double(kPlotHigh)))});
    const COLORREF lineColour = owner ? owner->look.line : RGB(230, 230, 230);
    HPEN curvePen = CreatePen(PS_SOLID, 2, lineColour);
    SelectObject(b, curvePen);
    if (!line.empty())
        Polyline(b, line.data(), static_cast<int>(line.size()));
    // The points: the ends as squares, the others as circles.
    HBRUSH normal = CreateSolidBrush(owner ? owner->look.point : RGB(60, 60, 60));
    HBRUSH chosen = CreateSolidBrush(owner ? owner->look.selectedPoint : RGB(255, 160, 0));
    for (size_t i = 0; i < points.size(); ++i)
    {
        const Point& p = points[i];
        SelectObject(b, static_cast<int>(i) == selected ? chosen : normal);
        if (i == 0 || i + 1 == points.size())
            Rectangle(b, p.x - 5, p.y - 5, p.x + 5, p.y + 5);
        else
            Ellipse(b, p.x - 5, p.y - 5, p.x + 5, p.y + 5);
    }
    SelectObject(b, oldBrush);
    SelectObject(b, oldPen);
    DeleteObject(frame);
    DeleteObject(curvePen);
    DeleteObject(normal);
    DeleteObject(chosen);
    RECT client{};
    GetClientRect(GetHwnd(), &client);
    if (enlarged)
        BitBlt(dc, 0, 0, kViewSize, kViewSize, b, 0, 0, SRCCOPY);
    else
    {
        SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, 0, 0, client.right, client.bottom, b, 0, 0, kViewSize, kViewSize, SRCCOPY);
    }
}
