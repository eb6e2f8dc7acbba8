// GDI blits of a 6000 x 4000 picture: copies with and without conversion, both stretch modes
// to a screen-sized target, and AlphaBlend. GDI calls run on the calling thread, as on Windows,
// so these are single-thread figures; two threads may blit into two bitmaps at once.
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiMetafile.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiRegion.h"
#include "platform/gdi/GdiText.h"
#include "platform/gdi/GdiTextState.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A DIB section in its own memory DC, released at the end of each benchmark so that no more
// than two large pictures exist at a time.
class Picture
{
public:
    Picture(int width, int height, int bitCount)
    {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, static_cast<WORD>(bitCount), BI_RGB, 0, 0, 0, 0,
                          0};
        void* pixels = nullptr;
        bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        dc_ = CreateCompatibleDC(nullptr);
        previous_ = SelectObject(dc_, bitmap_);
        size_t bytes = ((size_t(width) * bitCount + 31) / 32) * 4 * height;
        // Premultiplied-looking noise: colour bytes never above the alpha byte.
        std::mt19937 random(1);
        auto* p = static_cast<BYTE*>(pixels);
        for (size_t i = 0; i + 3 < bytes; i += 4)
        {
            uint32_t r = random();
            BYTE a = static_cast<BYTE>(r >> 24);
            p[i] = static_cast<BYTE>(r % (a + 1u));
            p[i + 1] = static_cast<BYTE>((r >> 8) % (a + 1u));
            p[i + 2] = static_cast<BYTE>((r >> 16) % (a + 1u));
            p[i + 3] = a;
        }
    }
    ~Picture()
    {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }

private:
    HBITMAP bitmap_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

void Count(benchmark::State& state, int64_t pixels)
{
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["Mpx/s"] =
        benchmark::Counter(static_cast<double>(pixels) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BitBlt(benchmark::State& state, int sourceBits, int targetBits)
{
    Picture source(kWidth, kHeight, sourceBits), target(kWidth, kHeight, targetBits);
    for (auto _ : state)
        benchmark::DoNotOptimize(BitBlt(target.dc(), 0, 0, kWidth, kHeight, source.dc(), 0, 0, SRCCOPY));
    Count(state, int64_t(kWidth) * kHeight);
}

void BM_StretchBlt(benchmark::State& state, int mode)
{
    Picture source(kWidth, kHeight, 32), target(1920, 1280, 32);
    SetStretchBltMode(target.dc(), mode);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            StretchBlt(target.dc(), 0, 0, 1920, 1280, source.dc(), 0, 0, kWidth, kHeight, SRCCOPY));
    Count(state, int64_t(kWidth) * kHeight);
}

void BM_AlphaBlend(benchmark::State& state, int targetBits, BYTE constant, BYTE format)
{
    Picture source(kWidth, kHeight, 32), target(kWidth, kHeight, targetBits);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, constant, format};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            AlphaBlend(target.dc(), 0, 0, kWidth, kHeight, source.dc(), 0, 0, kWidth, kHeight, blend));
    Count(state, int64_t(kWidth) * kHeight);
}

// A 40-character label drawn as a static control draws it: single line, vertically centred,
// transparent, in the dialog font, once its glyphs are in the cache.
void BM_TextLabel(benchmark::State& state, UINT format)
{
    Picture label(400, 24, 32);
    LOGFONTW lf = {};
    lf.lfHeight = -11;
    std::char_traits<char16_t>::copy(lf.lfFaceName, u"MS Shell Dlg", 12);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ previous = SelectObject(label.dc(), font);
    SetBkMode(label.dc(), TRANSPARENT);
    const char16_t* text = u"Label of forty characters: 0123456789 ab";
    RECT box = {0, 0, 400, 24};
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawTextW(label.dc(), text, 40, &box, format));
    state.SetItemsProcessed(state.iterations());
    SelectObject(label.dc(), previous);
    DeleteObject(font);
}

// A star of 200 points over a 1920 x 1080 screen-sized bitmap, filled by the winding rule and
// outlined by the default pen.
void BM_PolygonFill(benchmark::State& state)
{
    Picture screen(1920, 1080, 32);
    std::vector<POINT> star;
    for (int i = 0; i < 200; ++i)
    {
        double angle = i * 2 * 3.14159265358979 * 0.41;
        double radius = i % 2 ? 520 : 260;
        star.push_back(POINT{LONG(960 + radius * std::cos(angle)), LONG(540 + radius * std::sin(angle))});
    }
    SetPolyFillMode(screen.dc(), WINDING);
    HGDIOBJ previous = SelectObject(screen.dc(), GetStockObject(GRAY_BRUSH));
    for (auto _ : state)
        benchmark::DoNotOptimize(Polygon(screen.dc(), star.data(), int(star.size())));
    SelectObject(screen.dc(), previous);
}

// 2000 rectangles and ellipses in alternating brushes, drawn directly and played from the metafile
// recorded of the same calls into a 1920 x 1080 picture: the cost of the record interpreter.
void Shapes(HDC dc)
{
    HBRUSH brushes[2] = {CreateSolidBrush(RGB(200, 30, 30)), CreateSolidBrush(RGB(30, 30, 200))};
    HGDIOBJ previous = SelectObject(dc, brushes[0]);
    for (int i = 0; i < 2000; ++i)
    {
        SelectObject(dc, brushes[i % 2]);
        const int x = (i * 37) % 1800, y = (i * 53) % 1000;
        if (i % 3)
            Rectangle(dc, x, y, x + 100, y + 60);
        else
            Ellipse(dc, x, y, x + 100, y + 60);
    }
    SelectObject(dc, previous);
    DeleteObject(brushes[0]);
    DeleteObject(brushes[1]);
}

void BM_Shapes(benchmark::State& state, bool fromMetafile)
{
    Picture screen(1920, 1080, 32);
    HDC recording = CreateEnhMetaFileW(screen.dc(), nullptr, nullptr, nullptr);
    Shapes(recording);
    HENHMETAFILE emf = CloseEnhMetaFile(recording);
    ENHMETAHEADER header = {};
    GetEnhMetaFileHeader(emf, sizeof header, &header);
    const RECT rect = {0, 0, header.szlDevice.cx, header.szlDevice.cy};
    for (auto _ : state)
    {
        if (fromMetafile)
            benchmark::DoNotOptimize(PlayEnhMetaFile(screen.dc(), emf, &rect));
        else
            Shapes(screen.dc());
    }
    DeleteEnhMetaFile(emf);
}

// Two regions of 1000 rectangles each (a grid and the same grid moved by half a cell),
// combined by each mode.
void BM_CombineRgn(benchmark::State& state, int mode)
{
    auto grid = [](int offset) {
        HRGN all = CreateRectRgn(0, 0, 0, 0);
        for (int i = 0; i < 1000; ++i)
        {
            int x = (i % 40) * 20 + offset, y = (i / 40) * 20 + offset;
            HRGN cell = CreateRectRgn(x, y, x + 12, y + 12);
            CombineRgn(all, all, cell, RGN_OR);
            DeleteObject(cell);
        }
        return all;
    };
    HRGN a = grid(0), b = grid(6), out = CreateRectRgn(0, 0, 0, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(CombineRgn(out, a, b, mode));
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(out);
}

void Milliseconds(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); }
} // namespace

BENCHMARK_CAPTURE(BM_BitBlt, copy_32_to_32, 32, 32)->Apply(Milliseconds);
BENCHMARK_CAPTURE(BM_BitBlt, convert_32_to_24, 32, 24)->Apply(Milliseconds);
BENCHMARK_CAPTURE(BM_BitBlt, convert_24_to_16, 24, 16)->Apply(Milliseconds);
BENCHMARK_CAPTURE(BM_StretchBlt, coloroncolor_to_1920x1280, COLORONCOLOR)->Apply(Milliseconds);
BENCHMARK_CAPTURE(BM_StretchBlt, halftone_to_1920x1280, HALFTONE)->Apply(Milliseconds);
BENCHMARK_CAPTURE(BM_AlphaBlend, per_pixel_onto_32, 32, 255, AC_SRC_ALPHA)->Apply(Milliseconds);
BENCHMARK_CAPTURE(BM_AlphaBlend, per_pixel_and_constant_onto_24, 24, 128, AC_SRC_ALPHA)->Apply(Milliseconds);
BENCHMARK_CAPTURE(BM_AlphaBlend, constant_only_onto_32, 32, 128, 0)->Apply(Milliseconds);
BENCHMARK_CAPTURE(BM_TextLabel, label_40_chars, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX)
    ->Unit(benchmark::kMicrosecond)->Iterations(10000);
BENCHMARK_CAPTURE(BM_TextLabel, label_40_chars_end_ellipsis, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS)
    ->Unit(benchmark::kMicrosecond)->Iterations(10000);
BENCHMARK(BM_PolygonFill)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shapes, direct_2000_shapes, false)->Apply(Milliseconds);
BENCHMARK_CAPTURE(BM_Shapes, metafile_2000_shapes, true)->Apply(Milliseconds);
BENCHMARK_CAPTURE(BM_CombineRgn, and_1000_rects, RGN_AND)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CombineRgn, or_1000_rects, RGN_OR)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CombineRgn, xor_1000_rects, RGN_XOR)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CombineRgn, diff_1000_rects, RGN_DIFF)->Unit(benchmark::kMicrosecond);
