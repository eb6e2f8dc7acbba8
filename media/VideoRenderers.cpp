// The renderers draw the frames the engine keeps, through the window's device context into its
// surface.
#include "media/BaseVideoRenderer.h"

#include "platform/media/PlaybinPlayer.h"

#include <vector>

bool DrawLatestVideoFrame(const tvq::media::PlaybinPlayer& engine, HDC dc, const RECT& destination)
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    if (!engine.LatestFrame(pixels, width, height) || width <= 0 || height <= 0)
    {
        FillRect(dc, &destination, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return false;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // the engine's rows run from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, destination.left, destination.top, destination.right - destination.left,
                  destination.bottom - destination.top, 0, 0, width, height, pixels.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
    return true;
}

namespace
{
class FrameRenderer : public BaseVideoRenderer
{
public:
    bool HasVideo() override { return engine != nullptr; }

    HRESULT AddToGraph(IGraphBuilder* graph, HWND target) override
    {
        if (!graph)
            return E_POINTER;
        if (!target)
            return E_INVALIDARG;
        IPlaybinGraph* own = nullptr;
        const HRESULT hr = graph->QueryInterface(IID_PPV_ARGS(&own));
        if (FAILED(hr))
            return hr;
        own->SetVideoWindow(target);
        engine = own->Engine();
        own->Release();
        window = target;
        return S_OK;
    }

    HRESULT FinalizeGraph(IGraphBuilder* graph) override
    {
        if (!engine)
            return S_OK;
        IPlaybinGraph* own = nullptr;
        if (!graph || FAILED(graph->QueryInterface(IID_PPV_ARGS(&own))))
            return E_POINTER;
        HRESULT hr = S_OK;
        if (own->VideoConnected() == S_OK)
            engine->SetFrameWindow(window, kVideoFrameMessage);
        else
        {
            // Nothing feeds the renderer: it leaves the graph.
            hr = own->SetVideoWindow(nullptr);
            if (SUCCEEDED(hr))
                engine = nullptr;
        }
        own->Release();
        return hr;
    }

    HRESULT GetNativeVideoSize(LONG* width, LONG* height, LONG* aspectWidth, LONG* aspectHeight) override
    {
        if (!engine)
            return S_OK;
        int w = 0, h = 0;
        engine->VideoSize(w, h);
        if (w <= 0 || h <= 0)
            return E_FAIL;
        if (width)
            *width = w;
        if (height)
            *height = h;
        if (aspectWidth)
            *aspectWidth = w;
        if (aspectHeight)
            *aspectHeight = h;
        return S_OK;
    }

    HRESULT UpdateVideoWindow(HWND target, const RECT* destination) override
    {
        if (!engine)
            return S_OK;
        if (destination)
        {
            placed = *destination;
            hasPlace = true;
        }
        else
            hasPlace = false;
        if (target)
            window = target;
        return S_OK;
    }

    HRESULT Repaint(HWND target, HDC dc) override
    {
        if (!engine)
            return S_OK;
        RECT destination = placed;
        if (!hasPlace)
            GetClientRect(target ? target : window, &destination);
        DrawLatestVideoFrame(*engine, dc, destination);
        return S_OK;
    }

    HRESULT DisplayModeChanged() override { return S_OK; }

private:
    tvq::media::PlaybinPlayer* engine = nullptr;
    HWND window = nullptr;
    RECT placed{};
    bool hasPlace = false;
};

class EVR final : public FrameRenderer
{
};
class VMR9 final : public FrameRenderer
{
};
class VMR7 final : public FrameRenderer
{
};
} // namespace

std::unique_ptr<BaseVideoRenderer> CreateEvrRenderer()
{
    return std::make_unique<EVR>();
}
std::unique_ptr<BaseVideoRenderer> CreateVmr9Renderer()
{
    return std::make_unique<VMR9>();
}
std::unique_ptr<BaseVideoRenderer> CreateVmr7Renderer()
{
    return std::make_unique<VMR7>();
}
