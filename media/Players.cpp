// The viewer's player and the background music on the layer's filter graph.
#include "media/NBackgroundMusicPlayer.h"
#include "media/NDirectShowPlayer.h"

#include "base/NLogMessage.h"
#include "platform/kernel/SystemLibraries.h"
#include "platform/kernel/WinError.h"
#include "platform/ole/Com.h"

#include <mutex>

std::vector<VideoRendererKind> VideoRendererOrder(DWORD majorVersion)
{
    if (majorVersion >= 6)
        return {VideoRendererKind::kEVR, VideoRendererKind::kVMR9, VideoRendererKind::kVMR7};
    return {VideoRendererKind::kVMR9, VideoRendererKind::kVMR7};
}

DWORD SystemMajorVersion()
{
    static const DWORD major = []
    {
        HMODULE ntdll = LoadLibraryW(u"ntdll.dll");
        using RtlGetVersionFunction = NTSTATUS (*)(OSVERSIONINFOEXW*);
        auto get =
            ntdll ? reinterpret_cast<RtlGetVersionFunction>(GetProcAddress(ntdll, "RtlGetVersion")) : nullptr;
        OSVERSIONINFOEXW info{};
        info.dwOSVersionInfoSize = sizeof info;
        if (get)
            get(&info);
        if (ntdll)
            FreeLibrary(ntdll);
        return get ? info.dwMajorVersion : 0;
    }();
    return major;
}

NDirectShowPlayer::NDirectShowPlayer() = default;
NDirectShowPlayer::~NDirectShowPlayer()
{
    Release();
}

namespace
{
template <class T> void ReleaseInterface(T*& pointer)
{
    if (pointer)
        pointer->Release();
    pointer = nullptr;
}

template <class T> T* Query(IUnknown* object)
{
    T* result = nullptr;
    if (object)
        object->QueryInterface(IID_PPV_ARGS(&result));
    return result;
}
} // namespace

HRESULT NDirectShowPlayer::Initialize(HWND videoWindow)
{
    if (m_initialized)
    {
        if (m_playState != kStopped)
            Stop();
        Release();
    }
    m_playState = kStopped;
    HRESULT hr =
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_pGraphBuilder));
    if (FAILED(hr))
        return hr;
    auto fail = [&](HRESULT result)
    {
        m_pRenderer.reset();
        ReleaseInterface(m_pMediaEvent);
        ReleaseInterface(m_pMediaPosition);
        ReleaseInterface(m_pMediaSeeking);
        ReleaseInterface(m_pMediaControl);
        ReleaseInterface(m_pGraphBuilder);
        return result;
    };
    // The frames draw into the program's own window: the first renderer of the order that takes it.
    if (videoWindow)
    {
        for (VideoRendererKind kind : VideoRendererOrder(SystemMajorVersion()))
        {
            std::unique_ptr<BaseVideoRenderer> renderer =
                kind == VideoRendererKind::kEVR    ? CreateEvrRenderer()
                : kind == VideoRendererKind::kVMR9 ? CreateVmr9Renderer()
                                                   : CreateVmr7Renderer();
            hr = renderer ? renderer->AddToGraph(m_pGraphBuilder, videoWindow) : E_OUTOFMEMORY;
            if (SUCCEEDED(hr))
            {
                m_renderer = kind;
                m_pRenderer = std::move(renderer);
                break;
            }
        }
        if (!m_pRenderer)
            return fail(hr);
    }
    struct Wanted
    {
        const IID& iid;
        void** slot;
        const WCHAR* line;
    };
    const Wanted wanted[] = {
        {IID_IMediaControl, reinterpret_cast<void**>(&m_pMediaControl),
         u"****** FAILED: QueryInterface(IID_IMediaControl), hr = 0x%x"},
        {IID_IMediaSeeking, reinterpret_cast<void**>(&m_pMediaSeeking),
         u"****** FAILED: QueryInterface(IID_IMediaSeeking), hr = 0x%x"},
        {IID_IMediaPosition, reinterpret_cast<void**>(&m_pMediaPosition),
         u"****** FAILED: QueryInterface(IID_IMediaPosition), hr = 0x%x"},
        {IID_IMediaEventEx, reinterpret_cast<void**>(&m_pMediaEvent),
         u"****** FAILED: QueryInterface(IID_IMediaEventEx), hr = 0x%x"},
    };
    for (const Wanted& w : wanted)
    {
        hr = m_pGraphBuilder->QueryInterface(w.iid, w.slot);
        if (FAILED(hr))
        {
            WriteNLogMessage(w.line, unsigned(hr));
            return fail(hr);
        }
    }
    m_initialized = true;
    return S_OK;
}

HRESULT NDirectShowPlayer::Release()
{
    if (!m_initialized)
        return S_OK;
    if (m_playState != kStopped && SUCCEEDED(m_pMediaControl->Stop()))
        m_playState = kStopped;
    m_initialized = false;
    const HRESULT detached = m_pMediaEvent->SetNotifyWindow(0, 0, 0);
    m_pRenderer.reset();
    ReleaseInterface(m_pMediaEvent);
    ReleaseInterface(m_pMediaPosition);
    ReleaseInterface(m_pMediaSeeking);
    ReleaseInterface(m_pMediaControl);
    ReleaseInterface(m_pGraphBuilder);
    return detached;
}

HRESULT NDirectShowPlayer::RenderFile(const WCHAR* path)
{
    if (!m_initialized)
        return E_FAIL;
    const HRESULT hr = m_pGraphBuilder->RenderFile(path, nullptr);
    if (FAILED(hr))
        return hr;
    // A renderer that nothing feeds leaves the graph: the file has no pictures.
    if (m_pRenderer)
    {
        m_pRenderer->FinalizeGraph(m_pGraphBuilder);
        if (!m_pRenderer->HasVideo())
            m_pRenderer.reset();
    }
    return hr;
}

HRESULT NDirectShowPlayer::SetNotifyWindow(HWND window, UINT message, LONG_PTR instance)
{
    if (!m_initialized)
        return E_FAIL;
    return m_pMediaEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(window), long(message), instance);
}

HRESULT NDirectShowPlayer::GetEvent(long& code, LONG_PTR& param1, LONG_PTR& param2)
{
    if (!m_initialized)
        return E_ABORT;
    const HRESULT hr = m_pMediaEvent->GetEvent(&code, &param1, &param2, 0);
    if (SUCCEEDED(hr))
        m_pMediaEvent->FreeEventParams(code, param1, param2);
    return hr;
}

bool NDirectShowPlayer::Run()
{
    if (!m_pMediaControl || FAILED(m_pMediaControl->Run()))
        return false;
    m_playState = kRunning;
    return true;
}

bool NDirectShowPlayer::Stop()
{
    if (!m_initialized || m_playState == kStopped || FAILED(m_pMediaControl->Stop()))
        return false;
    m_playState = kStopped;
    return true;
}

bool NDirectShowPlayer::Pause()
{
    if (!m_initialized || m_playState != kRunning || FAILED(m_pMediaControl->Pause()))
        return false;
    m_playState = kPaused;
    return true;
}

bool NDirectShowPlayer::HasAudio() const
{
    IBasicAudio* audio = Query<IBasicAudio>(m_pGraphBuilder);
    if (!audio)
        return false;
    long volume = 0;
    const HRESULT hr = audio->get_Volume(&volume);
    audio->Release();
    return SUCCEEDED(hr) && hr != E_NOTIMPL;
}

bool NDirectShowPlayer::HasVideo() const
{
    return m_initialized && m_pRenderer && m_pRenderer->HasVideo();
}

bool NDirectShowPlayer::CanFrameStep() const
{
    IVideoFrameStep* step = Query<IVideoFrameStep>(m_pGraphBuilder);
    if (!step)
        return false;
    const bool can = step->CanStep(0, nullptr) == S_OK;
    step->Release();
    return can;
}

bool NDirectShowPlayer::ChangeRate(double delta)
{
    if (delta == 0)
        return true;
    double rate = 0;
    if (!m_pMediaPosition || FAILED(m_pMediaPosition->get_Rate(&rate)))
        return false;
    return SUCCEEDED(m_pMediaPosition->put_Rate(rate + delta));
}

bool NDirectShowPlayer::SetRate(double rate)
{
    if (!m_pMediaPosition)
        return true;
    return SUCCEEDED(m_pMediaPosition->put_Rate(rate));
}

double NDirectShowPlayer::GetRate() const
{
    double rate = 1.0;
    if (m_pMediaPosition)
        m_pMediaPosition->get_Rate(&rate);
    return rate;
}

int64_t NDirectShowPlayer::GetDuration() const
{
    LONGLONG duration = 0;
    return m_pMediaSeeking && SUCCEEDED(m_pMediaSeeking->GetDuration(&duration)) ? duration : 0;
}

int64_t NDirectShowPlayer::GetCurrentPosition() const
{
    LONGLONG position = 0;
    return m_pMediaSeeking && SUCCEEDED(m_pMediaSeeking->GetCurrentPosition(&position)) ? position : 0;
}

bool NDirectShowPlayer::SetPosition(int64_t position)
{
    LONGLONG current = position;
    return m_pMediaSeeking &&
           SUCCEEDED(m_pMediaSeeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr,
                                                   AM_SEEKING_NoPositioning));
}

tvq::media::PlaybinPlayer& NDirectShowPlayer::Engine()
{
    static tvq::media::PlaybinPlayer none;
    IPlaybinGraph* own = Query<IPlaybinGraph>(m_pGraphBuilder);
    if (!own)
        return none;
    tvq::media::PlaybinPlayer* engine = own->Engine();
    own->Release();
    return *engine;
}

NBackgroundMusicPlayer::NBackgroundMusicPlayer() = default;

HRESULT NBackgroundMusicPlayer::Initialize()
{
    return m_player.Initialize(nullptr);
}
