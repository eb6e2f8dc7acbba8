// The layer's filter graph on playbin: one file at a time, the graph's own run state, its events
// queued by the engine and posted to the notify window.
#include "platform/media/DShow.h"

#include "platform/media/PlaybinPlayer.h"

#include <cmath>
#include <memory>

namespace
{
constexpr HRESULT kNoEvent = E_ABORT;

class FilterGraph final
    : public tvq::ole::ComObject<IGraphBuilder, IMediaControl, IMediaEventEx, IMediaSeeking, IMediaPosition,
                                 IBasicAudio, IVideoFrameStep, IPlaybinGraph>
{
public:
    // IDispatch of the automation interfaces: no type information.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, DWORD, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, DWORD, DISPID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, DWORD, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        return E_NOTIMPL;
    }

    // IFilterGraph: the layer has no filters of its own to connect by hand.
    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR, IBaseFilter**) override { return VFW_E_NOT_FOUND; }
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return S_OK; }

    // IGraphBuilder
    HRESULT STDMETHODCALLTYPE Connect(IPin*, IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Render(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR) override { return OpenFile(file); }
    HRESULT OpenFile(LPCWSTR file)
    {
        if (!file)
            return E_POINTER;
        if (engine.IsOpen())
            return VFW_E_NOT_FOUND; // one file per graph, as a graph holding a source cannot take another
        const HRESULT opened = engine.Open(file, videoWindow != nullptr);
        if (FAILED(opened))
            return VFW_E_UNSUPPORTED_STREAM;
        engine.SetNotifyWindow(notifyWindow, notifyMessage, notifyInstance);
        state = State_Stopped;
        // Without a renderer the pictures are left out, as a graph renders what it can.
        if (videoWindow && !engine.HasVideo())
            return HRESULT(0x40257); // VFW_S_VIDEO_NOT_RENDERED
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Abort() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ShouldOperationContinue() override { return S_OK; }

    // IMediaControl
    HRESULT STDMETHODCALLTYPE Run() override
    {
        if (!engine.IsOpen() || !engine.Play())
            return E_FAIL;
        state = State_Running;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Pause() override
    {
        if (!engine.IsOpen() || !engine.Pause())
            return E_FAIL;
        state = State_Paused;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        // A stopped graph keeps its position: the callers seek to the start themselves.
        if (engine.IsOpen() && state == State_Running && !engine.Pause())
            return E_FAIL;
        state = State_Stopped;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetState(LONG, OAFilterState* out) override
    {
        if (!out)
            return E_POINTER;
        *out = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RenderFile(WCHAR* file) override { return OpenFile(file); }
    HRESULT STDMETHODCALLTYPE AddSourceFilter(WCHAR*, IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FilterCollection(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RegFilterCollection(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE StopWhenReady() override { return Stop(); }

    // IMediaEvent(Ex)
    HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long) override
    {
        if (!code || !param1 || !param2)
            return E_POINTER;
        long c = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (!engine.GetEvent(c, p1, p2))
            return kNoEvent;
        *code = c;
        *param1 = p1;
        *param2 = p2;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE WaitForCompletion(long, long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CancelDefaultHandling(long) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(long) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND window, long message, LONG_PTR instance) override
    {
        notifyWindow = reinterpret_cast<HWND>(window);
        notifyMessage = UINT(message);
        notifyInstance = instance;
        engine.SetNotifyWindow(notifyWindow, notifyMessage, notifyInstance);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetNotifyFlags(long) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetNotifyFlags(long* flags) override
    {
        if (!flags)
            return E_POINTER;
        *flags = 0;
        return S_OK;
    }

    // IMediaSeeking: positions in 100-ns units, the media time format only.
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override
    {
        if (!capabilities)
            return E_POINTER;
        *capabilities = kCapabilities;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) override
    {
        if (!capabilities)
            return E_POINTER;
        const DWORD asked = *capabilities;
        *capabilities &= kCapabilities;
        return *capabilities == asked ? S_OK : *capabilities ? S_FALSE : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override
    {
        if (!format)
            return E_POINTER;
        return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override { return GetTimeFormat(format); }
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override
    {
        if (!format)
            return E_POINTER;
        *format = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override
    {
        return IsFormatSupported(format);
    }
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override
    {
        return IsFormatSupported(format) == S_OK ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override
    {
        if (!duration)
            return E_POINTER;
        if (!engine.IsOpen())
            return E_UNEXPECTED;
        *duration = engine.Duration100ns();
        return *duration > 0 ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override { return GetDuration(stop); }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override
    {
        if (!current)
            return E_POINTER;
        if (!engine.IsOpen())
            return E_UNEXPECTED;
        *current = engine.Position100ns();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                                const GUID* sourceFormat) override
    {
        if (!target)
            return E_POINTER;
        // A null format is the current one, and the media time is the only one.
        if ((targetFormat && *targetFormat != TIME_FORMAT_MEDIA_TIME) ||
            (sourceFormat && *sourceFormat != TIME_FORMAT_MEDIA_TIME))
            return E_INVALIDARG;
        *target = source;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) override
    {
        const DWORD how = currentFlags & AM_SEEKING_PositioningBitsMask;
        if (how == AM_SEEKING_NoPositioning)
            return S_OK;
        if (!current)
            return E_POINTER;
        if (!engine.IsOpen())
            return E_UNEXPECTED;
        LONGLONG target = *current;
        if (how == AM_SEEKING_RelativePositioning || how == AM_SEEKING_IncrementalPositioning)
            target += engine.Position100ns();
        const LONGLONG duration = engine.Duration100ns();
        if (target < 0)
            target = 0;
        if (duration > 0 && target > duration)
            target = duration;
        return engine.Seek(target) ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override
    {
        if (current && FAILED(GetCurrentPosition(current)))
            return E_UNEXPECTED;
        if (stop && FAILED(GetDuration(stop)))
            return E_UNEXPECTED;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override
    {
        if (earliest)
            *earliest = 0;
        return latest ? GetDuration(latest) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRate(double rate) override { return put_Rate(rate); }
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override { return get_Rate(rate); }
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override
    {
        if (!preroll)
            return E_POINTER;
        *preroll = 0;
        return S_OK;
    }

    // IMediaPosition: times in seconds.
    HRESULT STDMETHODCALLTYPE get_Duration(REFTIME* length) override
    {
        LONGLONG d = 0;
        if (!length)
            return E_POINTER;
        const HRESULT hr = GetDuration(&d);
        *length = double(d) / 1e7;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE put_CurrentPosition(REFTIME time) override
    {
        LONGLONG position = LONGLONG(std::llround(time * 1e7));
        return SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
    HRESULT STDMETHODCALLTYPE get_CurrentPosition(REFTIME* time) override
    {
        LONGLONG p = 0;
        if (!time)
            return E_POINTER;
        const HRESULT hr = GetCurrentPosition(&p);
        *time = double(p) / 1e7;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_StopTime(REFTIME* time) override { return get_Duration(time); }
    HRESULT STDMETHODCALLTYPE put_StopTime(REFTIME) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_PrerollTime(REFTIME* time) override
    {
        if (!time)
            return E_POINTER;
        *time = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_PrerollTime(REFTIME) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE put_Rate(double rate) override
    {
        // An empty graph has no rate to keep: each file starts at 1.0.
        if (!engine.IsOpen())
            return rate != 0 ? S_OK : E_INVALIDARG;
        return engine.SetRate(rate) ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_Rate(double* rate) override
    {
        if (!rate)
            return E_POINTER;
        *rate = engine.IsOpen() ? engine.Rate() : 1.0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CanSeekForward(LONG* can) override { return CanSeek(can); }
    HRESULT STDMETHODCALLTYPE CanSeekBackward(LONG* can) override { return CanSeek(can); }

    // IBasicAudio: hundredths of a decibel on the engine's linear volume.
    HRESULT STDMETHODCALLTYPE put_Volume(long volume) override
    {
        if (volume < -10000 || volume > 0)
            return E_INVALIDARG;
        if (!engine.IsOpen() || !engine.HasAudio())
            return E_NOTIMPL;
        const double linear = volume <= -10000 ? 0.0 : std::pow(10.0, double(volume) / 2000.0);
        return engine.SetVolume(linear) ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE get_Volume(long* volume) override
    {
        if (!volume)
            return E_POINTER;
        if (!engine.IsOpen() || !engine.HasAudio())
            return E_NOTIMPL;
        const double linear = engine.Volume();
        *volume = linear <= 0.0001 ? -10000 : long(std::lround(2000.0 * std::log10(std::min(linear, 1.0))));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Balance(long balance) override
    {
        return balance < -10000 || balance > 10000 ? E_INVALIDARG : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Balance(long* balance) override
    {
        if (!balance)
            return E_POINTER;
        *balance = 0;
        return S_OK;
    }

    // IVideoFrameStep
    HRESULT STDMETHODCALLTYPE Step(DWORD frames, IUnknown* stepObject) override
    {
        if (stepObject || frames != 1)
            return E_NOTIMPL;
        if (!engine.IsOpen() || !engine.HasVideo())
            return E_FAIL;
        return engine.StepFrame() ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE CanStep(long multiple, IUnknown* stepObject) override
    {
        if (stepObject || multiple != 0)
            return S_FALSE;
        return engine.IsOpen() && engine.HasVideo() ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE CancelStep() override { return S_OK; }

    // IPlaybinGraph
    HRESULT STDMETHODCALLTYPE SetVideoWindow(HWND window) override
    {
        videoWindow = window;
        if (!window)
            engine.SetFrameWindow(nullptr, 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE VideoConnected() override
    {
        return videoWindow && engine.IsOpen() && engine.HasVideo() ? S_OK : S_FALSE;
    }
    tvq::media::PlaybinPlayer* STDMETHODCALLTYPE Engine() override { return &engine; }

protected:
    ~FilterGraph() override
    {
        engine.SetNotifyWindow(nullptr, 0, 0);
        engine.SetFrameWindow(nullptr, 0);
    }
    void* Inherited(REFIID riid) override
    {
        if (riid == IID_IFilterGraph)
            return static_cast<IFilterGraph*>(static_cast<IGraphBuilder*>(this));
        if (riid == IID_IMediaEvent)
            return static_cast<IMediaEvent*>(this);
        if (riid == IID_IDispatch)
            return static_cast<IDispatch*>(static_cast<IMediaControl*>(this));
        return nullptr;
    }

private:
    static constexpr DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                           AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                           AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

    HRESULT CanSeek(LONG* can)
    {
        if (!can)
            return E_POINTER;
        *can = engine.IsOpen() && engine.Duration100ns() > 0 ? -1 : 0; // OATRUE
        return S_OK;
    }

    tvq::media::PlaybinPlayer engine;
    OAFilterState state = State_Stopped;
    HWND notifyWindow = nullptr;
    UINT notifyMessage = 0;
    LONG_PTR notifyInstance = 0;
    HWND videoWindow = nullptr;
};

HRESULT CreateFilterGraph(REFIID riid, void** object)
{
    return (new FilterGraph)->Hand(riid, object);
}

bool RegisterClasses()
{
    tvq::ole::RegisterLayerClass(CLSID_FilterGraph, CreateFilterGraph);
    return true;
}
} // namespace

// The linker keeps this object (and so the class's registration) for every program of the layer.
extern "C" const bool tvq_media_classes_registered = RegisterClasses();
