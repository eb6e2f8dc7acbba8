#pragma once
// The video renderers of the viewer's player: each draws the file's frames into a window of the
// program (it opens none of its own). The player's engine posts kVideoFrameMessage to that window
// when a new frame is there; the window then repaints, and Repaint draws the latest frame
// stretched to the destination rectangle.
#include "platform/media/DShow.h"
#include "platform/winapi.h"

#include <memory>

// Posted to the video window for each new frame (at most one waits at a time).
inline constexpr UINT kVideoFrameMessage = WM_APP + 700;

class BaseVideoRenderer
{
public:
    virtual ~BaseVideoRenderer() = default;
    virtual bool HasVideo() = 0;
    virtual HRESULT AddToGraph(IGraphBuilder* graph, HWND window) = 0;
    // After the file is rendered: a renderer that no video stream feeds leaves the graph.
    virtual HRESULT FinalizeGraph(IGraphBuilder* graph) = 0;
    // Writes only the outputs that are not null.
    virtual HRESULT GetNativeVideoSize(LONG* width, LONG* height, LONG* aspectWidth, LONG* aspectHeight) = 0;
    // A null destination is the window's client rectangle.
    virtual HRESULT UpdateVideoWindow(HWND window, const RECT* destination) = 0;
    virtual HRESULT Repaint(HWND window, HDC dc) = 0;
    virtual HRESULT DisplayModeChanged() = 0;
};

// The three renderers, differing in the order they are tried only.
std::unique_ptr<BaseVideoRenderer> CreateEvrRenderer();
std::unique_ptr<BaseVideoRenderer> CreateVmr9Renderer();
std::unique_ptr<BaseVideoRenderer> CreateVmr7Renderer();

// Draws the engine's latest frame stretched into the rectangle of the DC; black before any frame.
// False without a frame.
bool DrawLatestVideoFrame(const tvq::media::PlaybinPlayer& engine, HDC dc, const RECT& destination);
