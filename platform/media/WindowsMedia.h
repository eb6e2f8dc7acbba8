#pragma once
// The Windows Media writer of the layer: a profile manager that loads XML profiles, and a writer
// that writes ASF files with their video (wmv1, wmv2) and sound (wmav2) streams through the FFmpeg
// module (platform/media/VideoFileWriter.h). The interfaces declare the published members in
// their order; the ones the program does not call answer E_NOTIMPL.
#include "platform/gdi/GdiTypes.h"
#include "platform/ole/Com.h"

typedef uint64_t QWORD;
typedef LONGLONG REFERENCE_TIME;

enum WMT_VERSION : DWORD
{
    WMT_VER_4_0 = 0x00040000,
    WMT_VER_7_0 = 0x00070000,
    WMT_VER_8_0 = 0x00080000,
    WMT_VER_9_0 = 0x00090000,
};

// A profile or media type the writer cannot take.
#define NS_E_INVALID_INPUT_FORMAT ((HRESULT)0xC00D0BBDL)
#define NS_E_INVALID_OUTPUT_FORMAT ((HRESULT)0xC00D0BC3L)
#define NS_E_INVALID_REQUEST ((HRESULT)0xC00D002BL)
#define NS_E_FILE_WRITE ((HRESULT)0xC00D001EL)

inline constexpr GUID WMMEDIATYPE_Video{0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID WMMEDIATYPE_Audio{0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID WMMEDIASUBTYPE_PCM{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID WMMEDIASUBTYPE_RGB8{0xE436EB7A, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID WMMEDIASUBTYPE_RGB555{0xE436EB7C, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID WMMEDIASUBTYPE_RGB24{0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID WMMEDIASUBTYPE_RGB32{0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID WMFORMAT_VideoInfo{0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID WMFORMAT_WaveFormatEx{0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

struct WM_MEDIA_TYPE
{
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};

struct VIDEOINFOHEADER
{
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame; // 100-ns units
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);

struct INSSBuffer : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetLength(DWORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLength(DWORD length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE** buffer, DWORD* length) = 0;
};
TVQ_INTERFACE_ID(INSSBuffer, 0xE1CD3524, 0x03D7, 0x11D2, 0x9E, 0xED, 0x00, 0x60, 0x97, 0xD2, 0xD7, 0xCF)

struct IWMMediaProps : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetType(GUID* type) = 0;
    // The type into a block of *size bytes; with a null type only the size it needs.
    virtual HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMediaType(WM_MEDIA_TYPE* type) = 0;
};
TVQ_INTERFACE_ID(IWMMediaProps, 0x96406BCE, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF)

struct IWMInputMediaProps : IWMMediaProps
{
    virtual HRESULT STDMETHODCALLTYPE GetConnectionName(WCHAR* name, WORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGroupName(WCHAR* name, WORD* length) = 0;
};
TVQ_INTERFACE_ID(IWMInputMediaProps, 0x96406BD5, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF)

struct IWMProfile : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetVersion(WMT_VERSION* version) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetName(WCHAR* name, DWORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetName(const WCHAR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDescription(WCHAR* description, DWORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDescription(const WCHAR* description) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* count) = 0;
};
TVQ_INTERFACE_ID(IWMProfile, 0x96406BDB, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF)

struct IWMProfileManager : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadProfileByID(REFGUID id, IWMProfile** profile) = 0;
    // An XML profile: its streams with their bit rates and formats. A placeholder ("$...") left
    // in it, or a number or element it lacks, fails the load.
    virtual HRESULT STDMETHODCALLTYPE LoadProfileByData(const WCHAR* profileText, IWMProfile** profile) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveProfile(IWMProfile* profile, WCHAR* text, DWORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSystemProfileCount(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadSystemProfile(DWORD index, IWMProfile** profile) = 0;
};
TVQ_INTERFACE_ID(IWMProfileManager, 0xD16679F2, 0x6CA0, 0x472D, 0x8D, 0x31, 0x2F, 0x5D, 0x55, 0xAE, 0xE1, 0x55)

struct IWMProfileManager2 : IWMProfileManager
{
    virtual HRESULT STDMETHODCALLTYPE GetSystemProfileVersion(WMT_VERSION* version) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSystemProfileVersion(WMT_VERSION version) = 0;
};
TVQ_INTERFACE_ID(IWMProfileManager2, 0x7A924E51, 0x73C1, 0x494D, 0x80, 0x19, 0x23, 0xD3, 0x7E, 0xD9, 0xB8, 0x9A)

struct IWMWriter : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetProfileByID(REFGUID id) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProfile(IWMProfile* profile) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOutputFilename(const WCHAR* path) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputCount(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputProps(DWORD input, IWMInputMediaProps** props) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetInputProps(DWORD input, IWMInputMediaProps* props) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputFormatCount(DWORD input, DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputFormat(DWORD input, DWORD format, IWMInputMediaProps** props) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginWriting() = 0;
    // Completes the file; a file that cannot be completed is removed.
    virtual HRESULT STDMETHODCALLTYPE EndWriting() = 0;
    virtual HRESULT STDMETHODCALLTYPE AllocateSample(DWORD size, INSSBuffer** sample) = 0;
    // Video samples are pictures of the input's format, rows from the bottom; sound samples PCM.
    virtual HRESULT STDMETHODCALLTYPE WriteSample(DWORD input, QWORD time100ns, DWORD flags, INSSBuffer* sample) = 0;
    virtual HRESULT STDMETHODCALLTYPE Flush() = 0;
};
TVQ_INTERFACE_ID(IWMWriter, 0x96406BD4, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF)

HRESULT WMCreateProfileManager(IWMProfileManager** manager);
HRESULT WMCreateWriter(IUnknown* reserved, IWMWriter** writer);
