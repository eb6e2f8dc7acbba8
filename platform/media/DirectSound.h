#pragma once
// DirectSound on PulseAudio: the server's sources and sinks are the capture and output devices
// (by their descriptions; a device's GUID is made from its name), a capture buffer is a ring that
// a thread fills from the simple API, and the output object's primary buffer has the default
// sink's format. The server is the one PULSE_SERVER names, or the session's; none is started.
// "dsound.dll" exports the enumerations (ordinal 3 for output, 8 for capture devices).
#include "platform/media/WaveFormat.h"
#include "platform/ole/Com.h"

struct HWND__;
typedef HWND__* HWND;

#define DS_OK S_OK
#define DSERR_GENERIC E_FAIL
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_NODRIVER ((HRESULT)0x88780078L)
#define DSERR_ALREADYINITIALIZED ((HRESULT)0x88780082L)
#define DSERR_UNINITIALIZED ((HRESULT)0x887800AAL)
#define DSERR_BADFORMAT ((HRESULT)0x88780064L)
#define DSERR_UNSUPPORTED E_NOTIMPL

#define DSSCL_NORMAL 1
#define DSSCL_PRIORITY 2
#define DSSCL_EXCLUSIVE 3
#define DSSCL_WRITEPRIMARY 4

#define DSBCAPS_PRIMARYBUFFER 0x00000001u
#define DSBCAPS_CTRL3D 0x00000010u
#define DSBCAPS_CTRLPAN 0x00000040u
#define DSBCAPS_CTRLVOLUME 0x00000080u

#define DSCBSTART_LOOPING 0x00000001u
#define DSCBSTATUS_CAPTURING 0x00000001u
#define DSCBSTATUS_LOOPING 0x00000002u
#define DSCBLOCK_ENTIREBUFFER 0x00000001u

inline constexpr CLSID CLSID_DirectSound8{0x3901CC3F, 0x84B5, 0x4FA4, {0xBA, 0x35, 0xAA, 0x81, 0x72, 0xB8, 0xA0, 0x9B}};
inline constexpr CLSID CLSID_DirectSoundCapture8{
    0xE4BCAC13, 0x7F99, 0x4908, {0x9A, 0x8E, 0x74, 0xE3, 0xBF, 0x24, 0xB6, 0xE1}};

struct DSCAPS
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwMaxHwMixingStaticBuffers;
    DWORD dwMaxHwMixingStreamingBuffers;
    DWORD dwFreeHwMixingAllBuffers;
    DWORD dwFreeHwMixingStaticBuffers;
    DWORD dwFreeHwMixingStreamingBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwMaxHw3DStaticBuffers;
    DWORD dwMaxHw3DStreamingBuffers;
    DWORD dwFreeHw3DAllBuffers;
    DWORD dwFreeHw3DStaticBuffers;
    DWORD dwFreeHw3DStreamingBuffers;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
    DWORD dwMaxContigFreeHwMemBytes;
    DWORD dwUnlockTransferRateHwBuffers;
    DWORD dwPlayCpuOverheadSwBuffers;
    DWORD dwReserved1;
    DWORD dwReserved2;
};

struct DSBUFFERDESC
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};
static_assert(sizeof(DSBUFFERDESC) == 40);

struct DSCCAPS
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFormats; // the WAVE_FORMAT_* bits of the device's own format
    DWORD dwChannels;
};
static_assert(sizeof(DSCCAPS) == 16);

struct DSCEFFECTDESC;
struct DSCBUFFERDESC
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    DWORD dwFXCount;
    DSCEFFECTDESC* lpDSCFXDesc;
};
static_assert(sizeof(DSCBUFFERDESC) == 40);

struct DSCBCAPS
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
};

struct IDirectSoundBuffer : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetCaps(void* caps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVolume(LONG* volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPan(LONG* pan) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStatus(DWORD* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE Initialize(void* sound, const DSBUFFERDESC* description) = 0;
    virtual HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                                           DWORD* bytes2, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVolume(LONG volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPan(LONG pan) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFrequency(DWORD frequency) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
    virtual HRESULT STDMETHODCALLTYPE Restore() = 0;
};
TVQ_INTERFACE_ID(IDirectSoundBuffer, 0x279AFA85, 0x4981, 0x11CE, 0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60)

// The 3D listener of a primary buffer made with DSBCAPS_CTRL3D: no positional sound here, so the
// buffers offer none (QueryInterface answers E_NOINTERFACE).
struct IDirectSound3DListener8 : IUnknown
{
};
TVQ_INTERFACE_ID(IDirectSound3DListener8, 0x279AFA84, 0x4981, 0x11CE, 0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60)

struct IDirectSound8 : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                                                        IUnknown* outer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCaps(DSCAPS* caps) = 0;
    virtual HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(IDirectSoundBuffer* original,
                                                           IDirectSoundBuffer** duplicate) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT STDMETHODCALLTYPE Compact() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSpeakerConfig(DWORD* config) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD config) = 0;
    // Null: the default output device.
    virtual HRESULT STDMETHODCALLTYPE Initialize(const GUID* device) = 0;
    virtual HRESULT STDMETHODCALLTYPE VerifyCertification(DWORD* certified) = 0;
};
TVQ_INTERFACE_ID(IDirectSound8, 0xC50A7E93, 0xF395, 0x4834, 0x9E, 0xF6, 0x7F, 0xA9, 0x9D, 0xE5, 0x09, 0x66)

struct IDirectSoundCaptureBuffer : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetCaps(DSCBCAPS* caps) = 0;
    // The capture position (where the device writes next) and the read position (the end of the
    // bytes that may be read); both the same here, since every byte before it is whole.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(DWORD* capture, DWORD* read) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStatus(DWORD* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE Initialize(void* capture, const DSCBUFFERDESC* description) = 0;
    // The ring's bytes from offset: one part, or two when they wrap around its end.
    virtual HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                                           DWORD* bytes2, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Start(DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
};
TVQ_INTERFACE_ID(IDirectSoundCaptureBuffer, 0xB0210782, 0x89CD, 0x11D0, 0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16)

struct IDirectSoundCaptureBuffer8 : IDirectSoundCaptureBuffer
{
    virtual HRESULT STDMETHODCALLTYPE GetObjectInPath(REFGUID object, DWORD index, REFGUID interface, void** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFXStatus(DWORD count, DWORD* results) = 0;
};
TVQ_INTERFACE_ID(IDirectSoundCaptureBuffer8, 0x00990DF4, 0x0DBB, 0x4872, 0x83, 0x3E, 0x6D, 0x30, 0x3E, 0x80, 0xAE, 0xB6)

struct IDirectSoundCapture : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE CreateCaptureBuffer(const DSCBUFFERDESC* description,
                                                          IDirectSoundCaptureBuffer** buffer, IUnknown* outer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCaps(DSCCAPS* caps) = 0;
    // Null: the default capture device; DSERR_NODRIVER for a GUID no device has.
    virtual HRESULT STDMETHODCALLTYPE Initialize(const GUID* device) = 0;
};
TVQ_INTERFACE_ID(IDirectSoundCapture, 0xB0210781, 0x89CD, 0x11D0, 0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16)

// The callback of the enumerations: the device's GUID (null for the primary device, listed first),
// its description and its module name; FALSE stops.
typedef BOOL (*LPDSENUMCALLBACKW)(GUID* device, LPCWSTR description, LPCWSTR module, LPVOID context);
HRESULT DirectSoundEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context);
HRESULT DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context);
