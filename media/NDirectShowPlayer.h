#pragma once
// The viewer's player of sound and video files, held by the application object: one file at a
// time in a filter graph of the layer (platform/media/DShow.h) with one video renderer. The
// audio player window renders with the main window as its video window, the video window with its
// own; the end of a file and a failure reach the window set with SetNotifyWindow as posted
// messages, and GetEvent reads them. The callers also use the graph's interfaces themselves.
#include "media/BaseVideoRenderer.h"
#include "platform/kernel/WinTypes.h"
#include "platform/media/DShow.h"
#include "platform/media/PlaybinPlayer.h"

#include <memory>
#include <vector>

// The video renderers, in the order they are tried.
enum class VideoRendererKind
{
    kEVR,
    kVMR9,
    kVMR7,
};
// By the system's major version: the enhanced renderer from 6 (Vista) on.
std::vector<VideoRendererKind> VideoRendererOrder(DWORD majorVersion);
// RtlGetVersion's major version from "ntdll.dll", read once per process; 0 without the function.
DWORD SystemMajorVersion();

class NDirectShowPlayer
{
public:
    enum State
    {
        kStopped,
        kPaused,
        kRunning
    };

    NDirectShowPlayer();
    ~NDirectShowPlayer();
    NDirectShowPlayer(const NDirectShowPlayer&) = delete;
    NDirectShowPlayer& operator=(const NDirectShowPlayer&) = delete;

    // A new graph with a renderer bound to the video window (none without a window); an
    // initialised player is released first. Needs COM on the calling thread.
    HRESULT Initialize(HWND videoWindow);
    // Stops, detaches the event window and lets the graph go; S_OK when not initialised.
    HRESULT Release();
    // RenderFile on the graph; after an audio-only file the renderer has left it (HasVideo false).
    HRESULT RenderFile(const WCHAR* path);
    HRESULT SetNotifyWindow(HWND window, UINT message, LONG_PTR instance);
    // The oldest event (EC_COMPLETE, EC_ERRORABORT) with its parameters; E_ABORT when none is queued.
    HRESULT GetEvent(long& code, LONG_PTR& param1, LONG_PTR& param2);

    bool Run();
    // Only from running or paused; false (without touching the graph) when already stopped.
    bool Stop();
    // Only while running.
    bool Pause();
    bool HasAudio() const;
    bool HasVideo() const;
    bool CanFrameStep() const;
    // Adds the delta to the rate; 0 changes nothing and answers true.
    bool ChangeRate(double delta);
    bool SetRate(double rate);
    double GetRate() const;

    // Durations and positions in 100-ns units, through the seeking interface.
    int64_t GetDuration() const;
    int64_t GetCurrentPosition() const;
    bool SetPosition(int64_t position);

    bool IsInitialized() const { return m_initialized; }
    State GetState() const { return m_playState; }
    VideoRendererKind RendererKind() const { return m_renderer; }
    // The renderer drawing into the video window, null without one (or after an audio-only file).
    BaseVideoRenderer* Renderer() { return m_pRenderer.get(); }
    // The engine under the graph, for the second player's tests and the frame reader.
    tvq::media::PlaybinPlayer& Engine();

    bool m_initialized = false;
    IGraphBuilder* m_pGraphBuilder = nullptr;
    IMediaSeeking* m_pMediaSeeking = nullptr;
    IMediaControl* m_pMediaControl = nullptr;
    IMediaEventEx* m_pMediaEvent = nullptr;
    IMediaPosition* m_pMediaPosition = nullptr;

private:
    std::unique_ptr<BaseVideoRenderer> m_pRenderer;
    VideoRendererKind m_renderer = VideoRendererKind::kEVR;
    State m_playState = kStopped;
};
