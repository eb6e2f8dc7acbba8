// The viewer's paint of the 24-megapixel photograph fitted into a full-HD window: the repaint from
// the zoomed copy against a plain blit of the client area, the first paint, which makes the copy,
// and the accelerated renderer's linear drawing of the whole photograph into the client area.
//   bench_viewer --write-picture FILE.ppm   writes the picture (for the side-by-side script)
#include "BenchPictures.h"
#include "PpmFiles.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "editor/quickfix/CEditQuickFixHandler.h"
#include "effects/CFrameCenter.h"
#include "effects/CImageAdjust.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "ui/MyDescriptionWindow.h"
#include "viewer/AnimationBar.h"
#include "viewer/MiniControl.h"
#include "viewer/TransitionRenderer.h"
#include "viewer/ViewerPainter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
constexpr int kClientWidth = 1920;
constexpr int kClientHeight = 1080;

LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

class BenchHost : public ViewerPaintHost
{
public:
    HWND PaintWindow() const override { return window; }
    int MonitorWidth() const override { return kClientWidth; }
    int MonitorHeight() const override { return kClientHeight; }
    int MainTab() const override { return 0; }
    HFONT TabFont() const override { return nullptr; }
    HFONT DescriptionFont() const override { return nullptr; }
    COLORREF ViewBackColor() const override { return 0; }
    void UpdateStatusText() override {}
    void UpdatePanState() override {}
    const AnimationBar* ShownAnimation() const override { return nullptr; }
    HWND window = nullptr;
};

// The viewer with the photograph shown, fitted by the default view style, and the screen it paints.
struct Viewer
{
    Viewer()
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = u"TvqViewerBench";
        RegisterClassExW(&wc);
        host.window = CreateWindowExW(0, u"TvqViewerBench", u"", WS_POPUP, 0, 0, kClientWidth, kClientHeight,
                                      nullptr, nullptr, nullptr, nullptr);
        MainHwnd = host.window;
        AppSettings.ViewStyleViewer = 3;
        AppSettings.ViewerUseBackgroundColorInsteadOfSkinColor = 1;
        auto* file = new NImageFileGeneric();
        file->fileType = kFileTypeJPG;
        file->SetFileName(u"/pictures/photo.jpg");
        file->image.CopyFrom(PhotoPicture());
        CurrentImage = file;
        MediaLoadState = kMediaLoaded;
        ImageAreaChanged = 1;
        screen.Create(kClientWidth, kClientHeight, 24, 0);
    }
    ~Viewer()
    {
        delete CurrentImage;
        CurrentImage = nullptr;
        DestroyWindow(host.window);
        MainHwnd = nullptr;
    }

    BenchHost host;
    NImage images[6];
    bool useBackground = false;
    COLORREF gradient = 0;
    TransitionRenderer renderer;
    CEditQuickFixHandler quickFix;
    CEditObjectsHandler objects;
    CFrameCenter frame;
    CImageAdjust adjust;
    MiniControl navigator;
    MyDescriptionWindow description;
    ViewerPainter painter{host, ViewerPaintParts{images[0], images[1], images[2], images[3], images[4], images[5],
                                                 useBackground, gradient, gradient, renderer, quickFix, objects,
                                                 frame, adjust, navigator, description}};
    NImage screen;
};

void BM_RepaintFromViewCache(benchmark::State& state)
{
    Viewer viewer;
    viewer.painter.OnPaint(viewer.screen.dc);
    for (auto _ : state)
        viewer.painter.OnPaint(viewer.screen.dc);
    state.counters["zoom"] = ZoomLevel;
}
BENCHMARK(BM_RepaintFromViewCache)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a repaint cannot go below: one copy of the client area.
void BM_PlainClientBlit(benchmark::State& state)
{
    NImage source(kClientWidth, kClientHeight, 32, RGB(20, 40, 60));
    NImage target(kClientWidth, kClientHeight, 24, 0);
    for (auto _ : state)
        BitBlt(target.dc, 0, 0, kClientWidth, kClientHeight, source.dc, 0, 0, SRCCOPY);
}
BENCHMARK(BM_PlainClientBlit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first paint of a newly shown picture: the zoomed copy is made anew.
void BM_FirstPaint(benchmark::State& state)
{
    Viewer viewer;
    viewer.painter.OnPaint(viewer.screen.dc);
    const float zoom = ZoomLevel;
    for (auto _ : state)
    {
        viewer.painter.DropViewCache();
        viewer.painter.OnPaint(viewer.screen.dc);
    }
    state.counters["zoom"] = zoom;
    state.counters["width"] = static_cast<int>(kPhotoWidth * zoom);
    state.counters["height"] = static_cast<int>(kPhotoHeight * zoom);
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The accelerated renderer's drawing of the photograph's bitmap into the whole client area with
// linear sampling, as the viewer draws it when the renderer may.
void BM_RendererDrawImage(benchmark::State& state)
{
    Viewer viewer;
    AppSettings.Viewer3DHardwareAccelerationSmoothResample = 1;
    if (!viewer.renderer.Init() || !viewer.renderer.LoadImage(PhotoPicture()))
    {
        state.SkipWithError("the renderer took no bitmap");
        return;
    }
    NImage target(kClientWidth, kClientHeight, 32, 0);
    for (auto _ : state)
        viewer.renderer.DrawImage(viewer.host.window, target.dc, 0, 0, kClientWidth, kClientHeight, 1.0f);
}
BENCHMARK(BM_RendererDrawImage)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-picture") == 0)
    {
        return WritePpm(argv[2], PhotoPicture()) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
