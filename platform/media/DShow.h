/*
 * Declares the types, constants and abstract interfaces through which a program plays a media
 * file; nothing here has a body. A program gives the file to the builder, runs, pauses and stops
 * it through the control interface, reads or moves the position through the seeking or the
 * position interface, and learns of the end or of an error through events. These are faces of one
 * graph object, reached from each other by QueryInterface, so a change made through one shows in
 * the others. The order of the virtual methods is the calling layout: a method added, removed or
 * moved means rebuilding every implementer and caller.
 */
#pragma once
// The filter graph of the layer: CLSID_FilterGraph through CoCreateInstance, with its builder,
// control, seeking, event, position, audio and frame-step interfaces, playing on GStreamer's
// playbin (platform/media/PlaybinPlayer.h). A video renderer joins the graph through
// IPlaybinGraph (the layer's own interface): the file's pictures are decoded only then, and
// drawn by the renderer into the program's window.
#include "platform/ole/Dispatch.h"

// Only pointers to these four types appear below, so their names are enough; code that looks
// inside one needs its full definition.
struct IBaseFilter;
struct IEnumFilters;
struct IPin;
struct AM_MEDIA_TYPE;

// Seconds, where IMediaSeeking counts in 64-bit integers: 2.5 here is 25,000,000 there in
// TIME_FORMAT_MEDIA_TIME, whose unit is 100 nanoseconds.
typedef double REFTIME;
// As wide as a pointer, so that a handle can be cast to it and back without losing bits.
typedef LONG_PTR OAEVENT;
typedef LONG_PTR OAHWND;
typedef LONG OAFilterState;

// OAFilterState values.
enum
{
    State_Stopped = 0,
    State_Paused = 1,
    State_Running = 2
};
// Seeking flags.
#define AM_SEEKING_NoPositioning 0x0u
#define AM_SEEKING_AbsolutePositioning 0x1u
#define AM_SEEKING_RelativePositioning 0x2u
#define AM_SEEKING_IncrementalPositioning 0x3u
// The low two bits are one value, not two switches: incremental (3) contains the bits of absolute
// (1) and relative (2). Mask first and compare the result; testing flags & 1 alone would take an
// incremental move for an absolute one.
#define AM_SEEKING_PositioningBitsMask 0x3u
// Seeking capabilities.
#define AM_SEEKING_CanSeekAbsolute 0x1u
// Unlike the positioning values, these are separate bits and are combined with or: absolute
// seeking, current position and duration together are 0x1 | 0x8 | 0x20 = 0x29.
#define AM_SEEKING_CanSeekForwards 0x2u
#define AM_SEEKING_CanSeekBackwards 0x4u
#define AM_SEEKING_CanGetCurrentPos 0x8u
#define AM_SEEKING_CanGetStopPos 0x10u
#define AM_SEEKING_CanGetDuration 0x20u
// Event codes.
#define EC_COMPLETE 0x01
#define EC_ERRORABORT 0x03
// The top bit is set in these three, so FAILED is true for them.
#define VFW_E_NOT_CONNECTED ((HRESULT)0x80040209L)
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216L)
#define VFW_E_UNSUPPORTED_STREAM ((HRESULT)0x80040265L)

inline constexpr CLSID CLSID_FilterGraph{
    0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// The two time formats differ only in the last digit of the first field (4 and 0), so a comparison
// has to cover the whole GUID.
inline constexpr GUID TIME_FORMAT_MEDIA_TIME{
    0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
inline constexpr GUID TIME_FORMAT_FRAME{
    0x7B785570, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};

struct IFilterGraph : IUnknown
{
    // The filter and pin methods come first because IGraphBuilder derives from this interface: its
    // own methods follow these in the table, and a builder pointer serves wherever an IFilterGraph
    // is wanted.
    virtual HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reconnect(IPin* pin) = 0;
    virtual HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() = 0;
};
TVQ_INTERFACE_ID(IFilterGraph, 0x56A8689F, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70)

struct IGraphBuilder : IFilterGraph
{
    virtual HRESULT STDMETHODCALLTYPE Connect(IPin* out, IPin* in) = 0;
    virtual HRESULT STDMETHODCALLTYPE Render(IPin* out) = 0;
    // IMediaControl has a RenderFile too, with one parameter. A class that implements both
    // interfaces must override both signatures.
    virtual HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR file) = 0;
    virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
    virtual HRESULT STDMETHODCALLTYPE ShouldOperationContinue() = 0;
};
TVQ_INTERFACE_ID(IGraphBuilder, 0x56A868A9, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70)

struct IMediaControl : IDispatch
{
    virtual HRESULT STDMETHODCALLTYPE Run() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    // The timeout is in milliseconds: a change of state may still be under way when Run, Pause or
    // Stop returns, and this call can wait for it.
    virtual HRESULT STDMETHODCALLTYPE GetState(LONG timeout, OAFilterState* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE RenderFile(WCHAR* file) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(WCHAR* file, IDispatch** filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FilterCollection(IDispatch** collection) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RegFilterCollection(IDispatch** collection) = 0;
    virtual HRESULT STDMETHODCALLTYPE StopWhenReady() = 0;
};
TVQ_INTERFACE_ID(IMediaControl, 0x56A868B1, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70)

struct IMediaEvent : IDispatch
{
    virtual HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT* event) = 0;
    // The parameters are plain long here and LONG in other interfaces; an override must repeat
    // each as spelled, since the two need not be the same type.
    virtual HRESULT STDMETHODCALLTYPE GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2,
                                               long timeout) = 0;
    virtual HRESULT STDMETHODCALLTYPE WaitForCompletion(long timeout, long* code) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelDefaultHandling(long code) = 0;
    virtual HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(long code) = 0;
    // Belongs after each successful GetEvent, with the same three values, because an event's
    // parameters may hold something to be released.
    virtual HRESULT STDMETHODCALLTYPE FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) = 0;
};
TVQ_INTERFACE_ID(IMediaEvent, 0x56A868B6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70)

struct IMediaEventEx : IMediaEvent
{
    // The window message only says that events are waiting; the program then takes them with
    // GetEvent until none is left, as one message may stand for several events.
    virtual HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND window, long message, LONG_PTR instance) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetNotifyFlags(long flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNotifyFlags(long* flags) = 0;
};
TVQ_INTERFACE_ID(IMediaEventEx, 0x56A868C0, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70)

struct IMediaSeeking : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) = 0;
    // The DWORD goes both ways: it brings the capabilities asked for and returns with those that
    // are present.
    virtual HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                        LONGLONG source, const GUID* sourceFormat) = 0;
    // Each position has its own flags. To go to second 5 and leave the stop position alone, pass
    // 50,000,000 with AbsolutePositioning for the current one and NoPositioning for the stop, in
    // the media time format.
    virtual HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                                   DWORD stopFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRate(double rate) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRate(double* rate) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) = 0;
};
TVQ_INTERFACE_ID(IMediaSeeking, 0x36B73880, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60)

struct IMediaPosition : IDispatch
{
    // Times here are in seconds whatever format IMediaSeeking is set to.
    virtual HRESULT STDMETHODCALLTYPE get_Duration(REFTIME* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_CurrentPosition(REFTIME time) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentPosition(REFTIME* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StopTime(REFTIME* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_StopTime(REFTIME time) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PrerollTime(REFTIME* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_PrerollTime(REFTIME time) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Rate(double rate) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Rate(double* rate) = 0;
    virtual HRESULT STDMETHODCALLTYPE CanSeekForward(LONG* can) = 0;
    virtual HRESULT STDMETHODCALLTYPE CanSeekBackward(LONG* can) = 0;
};
TVQ_INTERFACE_ID(IMediaPosition, 0x56A868B2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70)

struct IBasicAudio : IDispatch
{
    // Volume in hundredths of a decibel, -10000 (silence) to 0 (full).
    virtual HRESULT STDMETHODCALLTYPE put_Volume(long volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Volume(long* volume) = 0;
    // Balance is in hundredths of a decibel too, from -10000 (right side silent) to 10000 (left
    // side silent), with 0 in the middle.
    virtual HRESULT STDMETHODCALLTYPE put_Balance(long balance) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Balance(long* balance) = 0;
};
TVQ_INTERFACE_ID(IBasicAudio, 0x56A868B3, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70)

struct IVideoFrameStep : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Step(DWORD frames, IUnknown* stepObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE CanStep(long multiple, IUnknown* stepObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelStep() = 0;
};
TVQ_INTERFACE_ID(IVideoFrameStep, 0xE46A9787, 0x2B71, 0x444D, 0xA4, 0xB5, 0x1F, 0xAB, 0x7B, 0x70, 0x8D, 0x6A)

namespace tvq::media
{
// The name alone is enough for the pointer below and keeps the player's header out of each file
// that includes this one.
class PlaybinPlayer;
}

// The layer's own side of its filter graph: a renderer's window joins and leaves it, and the
// renderer reads the engine's frames.
struct IPlaybinGraph : IUnknown
{
    // The file's pictures are decoded for a renderer drawing into the window; null: none.
    virtual HRESULT STDMETHODCALLTYPE SetVideoWindow(HWND window) = 0;
    // S_OK when the rendered file feeds the renderer, S_FALSE when it has no pictures.
    virtual HRESULT STDMETHODCALLTYPE VideoConnected() = 0;
    // Returns a plain pointer, not an HRESULT; a caller that uses the player's members includes
    // PlaybinPlayer.h.
    virtual tvq::media::PlaybinPlayer* STDMETHODCALLTYPE Engine() = 0;
};
TVQ_INTERFACE_ID(IPlaybinGraph, 0x3C7E5A21, 0x91D4, 0x4B0E, 0x8F, 0x62, 0x5D, 0x1A, 0x77, 0xC3, 0x0E, 0x49)
