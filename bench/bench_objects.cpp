// Repainting drawing objects at an unchanged zoom: 100 shadowed Rectangles whose shadow planes are
// kept, against cairo painting the same 100 premultiplied planes with an alpha.
#include "editor/EditObject.h"
#include "image/NImage.h"
#include "platform/gdiplus/GdiPlus.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

namespace
{
// Sets the repaint of 100 drawing objects beside a cairo loop of the same shape. Both benchmarks
// take their positions from one grid function and count 100 items per iteration, so their items
// per second can be compared directly. The editor side paints its list once before timing starts,
// and the cairo side builds its 100 planes ahead in the same way, so the measured loops leave out
// that first work.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kObjects = 100;
constexpr int kBlur = 4;

struct GdiplusSession
{
    ULONG_PTR token = 0;
    GdiplusSession()
    {
        GdiplusStartupInput input;
        GdiplusStartup(&token, &input, nullptr);
    }
    ~GdiplusSession() { GdiplusShutdown(token); }
};

// Ten columns 180 apart and ten rows 100 apart, each cell 140 x 70. Object 23 is in column 3, row
// 2: left 560, top 220, right 700, bottom 290. Object 99 ends at 1780, 990, inside the target.
RECT Place(int i) { return RECT{(i % 10) * 180 + 20, (i / 10) * 100 + 20, (i % 10) * 180 + 160, (i / 10) * 100 + 90}; }

void BM_ObjectsRepaint(benchmark::State& state)
{
    // Declared first and so destroyed last: GDI+ stays up until the list and the target are gone.
    GdiplusSession session;
    NImage target(kWidth, kHeight, 24, RGB(200, 200, 200));
    EditObjectList list;
    for (int i = 0; i < kObjects; ++i)
    {
        EditObject header;
        header.Rect = Place(i);
        header.Shadow = 1;
        header.Alpha = 230;
        RectangleObjectData d;
        d.clrBorder = RGB(200, 30, 30);
        d.nBorderWeight = 3;
        list.AddRectangle(header, &d);
    }
    // The first paint makes the planes; the measured ones only blend them.
    list.Draw(target.dc, true, kWidth, kHeight, nullptr, 0, 0, 1.0f, false, 3, kBlur, false, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            list.Draw(target.dc, true, kWidth, kHeight, nullptr, 0, 0, 1.0f, false, 3, kBlur, false, false));
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ObjectsRepaint)->Unit(benchmark::kMillisecond);

void BM_CairoPaintPlanes(benchmark::State& state)
{
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
    cairo_paint(cr);
    // The planes of the same size as the Rectangles' shadows, premultiplied, half-transparent.
    const RECT r = Place(0);
    // With a blur of 4 this is 19 pixels on each side, so a plane is 178 x 108.
    const int grow = 3 + 4 * kBlur;
    const int w = r.right - r.left + 2 * grow, h = r.bottom - r.top + 2 * grow;
    std::vector<cairo_surface_t*> planes;
    for (int i = 0; i < kObjects; ++i)
    {
        cairo_surface_t* plane = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* p = cairo_create(plane);
        cairo_set_source_rgba(p, 0, 0, 0, 0.5);
        cairo_paint(p);
        // The surface holds its own reference, so ending its context leaves the plane alive for
        // the vector.
        cairo_destroy(p);
        planes.push_back(plane);
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kObjects; ++i)
        {
            const RECT at = Place(i);
            cairo_set_source_surface(cr, planes[i], at.left - grow, at.top - grow);
            // The same alpha of 230 that the objects carry, about 0.9.
            cairo_paint_with_alpha(cr, 230 / 255.0);
        }
        cairo_surface_flush(target);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    for (cairo_surface_t* plane : planes)
        cairo_surface_destroy(plane);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
}
BENCHMARK(BM_CairoPaintPlanes)->Unit(benchmark::kMillisecond);
} // namespace
