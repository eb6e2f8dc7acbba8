#pragma once
// The optical-disc burning objects (IMAPI2) on libburn and libisofs: the list of recorders, one
// recorder, the data-disc writer with its verification, and the ISO 9660 + Joliet (+ Rock Ridge)
// file-system image whose stream is what the writer burns. Each interface holds the methods the
// program uses, in their published order. Drives are libburn's: the "stdio:PATH" pseudo drives
// named in the environment variable TVQ_BURN_DRIVES (";" between them) come first, then the
// drives libburn's scan finds; a drive's unique id is its libburn address.
#include "platform/ole/SafeArray.h"

typedef LONG IMAPI_MEDIA_PHYSICAL_TYPE;
enum : LONG
{
    IMAPI_MEDIA_TYPE_UNKNOWN = 0,
    IMAPI_MEDIA_TYPE_CDROM = 1,
    IMAPI_MEDIA_TYPE_CDR = 2,
    IMAPI_MEDIA_TYPE_CDRW = 3,
    IMAPI_MEDIA_TYPE_DVDROM = 4,
    IMAPI_MEDIA_TYPE_DVDRAM = 5,
    IMAPI_MEDIA_TYPE_DVDPLUSR = 6,
    IMAPI_MEDIA_TYPE_DVDPLUSRW = 7,
    IMAPI_MEDIA_TYPE_DVDPLUSR_DUALLAYER = 8,
    IMAPI_MEDIA_TYPE_DVDDASHR = 9,
    IMAPI_MEDIA_TYPE_DVDDASHRW = 10,
    IMAPI_MEDIA_TYPE_DVDDASHR_DUALLAYER = 11,
    IMAPI_MEDIA_TYPE_DISK = 12,
    IMAPI_MEDIA_TYPE_DVDPLUSRW_DUALLAYER = 13,
    IMAPI_MEDIA_TYPE_HDDVDROM = 14,
    IMAPI_MEDIA_TYPE_HDDVDR = 15,
    IMAPI_MEDIA_TYPE_HDDVDRAM = 16,
    IMAPI_MEDIA_TYPE_BDROM = 17,
    IMAPI_MEDIA_TYPE_BDR = 18,
    IMAPI_MEDIA_TYPE_BDRE = 19,
};

typedef LONG IMAPI_FORMAT2_DATA_MEDIA_STATE;
enum : LONG
{
    IMAPI_FORMAT2_DATA_MEDIA_STATE_UNKNOWN = 0,
    IMAPI_FORMAT2_DATA_MEDIA_STATE_RANDOMLY_WRITABLE = 0x1,
    IMAPI_FORMAT2_DATA_MEDIA_STATE_BLANK = 0x2,
    IMAPI_FORMAT2_DATA_MEDIA_STATE_APPENDABLE = 0x4,
    IMAPI_FORMAT2_DATA_MEDIA_STATE_FINAL_SESSION = 0x8,
    IMAPI_FORMAT2_DATA_MEDIA_STATE_DAMAGED = 0x400,
    IMAPI_FORMAT2_DATA_MEDIA_STATE_ERASE_REQUIRED = 0x800,
    IMAPI_FORMAT2_DATA_MEDIA_STATE_NON_EMPTY_SESSION = 0x1000,
    IMAPI_FORMAT2_DATA_MEDIA_STATE_WRITE_PROTECTED = 0x2000,
    IMAPI_FORMAT2_DATA_MEDIA_STATE_FINALIZED = 0x4000,
    IMAPI_FORMAT2_DATA_MEDIA_STATE_UNSUPPORTED_MEDIA = 0x8000,
};

typedef LONG IMAPI_BURN_VERIFICATION_LEVEL;
enum : LONG
{
    IMAPI_BURN_VERIFICATION_NONE = 0,
    IMAPI_BURN_VERIFICATION_QUICK = 1,
    IMAPI_BURN_VERIFICATION_FULL = 2,
};

typedef LONG FsiFileSystems;
enum : LONG
{
    FsiFileSystemNone = 0,
    FsiFileSystemISO9660 = 1,
    FsiFileSystemJoliet = 2,
    FsiFileSystemUDF = 4,
};

#define E_IMAPI_RECORDER_MEDIA_NO_MEDIA ((HRESULT)0xC0AA0202L)
#define E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE ((HRESULT)0xC0AA0203L)
#define E_IMAPI_RECORDER_INVALID_MODE_PARAMETERS ((HRESULT)0xC0AA0209L)
#define E_IMAPI_RECORDER_NO_SUCH_MODE_PAGE ((HRESULT)0xC0AA0201L)
#define E_IMAPI_RECORDER_LOCKED ((HRESULT)0x80AA0211L)
#define E_IMAPI_RECORDER_REQUIRED ((HRESULT)0xC0AA0401L)
#define E_IMAPI_REQUEST_CANCELLED ((HRESULT)0xC0AA0002L)
#define E_IMAPI_RECORDER_NOT_INITIALIZED ((HRESULT)0xC0AA0207L)
#define E_IMAPI_DF2DATA_WRITE_NOT_IN_PROGRESS ((HRESULT)0xC0AA0407L)
#define E_IMAPI_DF2DATA_MEDIA_NOT_BLANK ((HRESULT)0xC0AA0403L)
#define E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED ((HRESULT)0xC0AA0405L)
#define E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA ((HRESULT)0xC0AA0406L)
#define E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID ((HRESULT)0xC0AA0408L)
#define E_IMAPI_DF2DATA_WRITE_FAILED ((HRESULT)0xC0AA0409L)
#define E_IMAPI_DF2DATA_VERIFICATION_FAILED ((HRESULT)0xC0AA040AL)
#define IMAPI_E_IMAGE_SIZE_LIMIT ((HRESULT)0xC0AAB120L)
#define IMAPI_E_IMAGE_TOO_BIG ((HRESULT)0xC0AAB121L)
#define IMAPI_E_ITEM_EXISTS ((HRESULT)0xC0AAB112L)
#define IMAPI_E_INVALID_PARAM ((HRESULT)0xC0AAB101L)
#define IMAPI_E_FSI_INTERNAL_ERROR ((HRESULT)0xC0AAB100L)

struct IDiscMaster2 : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsSupportedEnvironment(VARIANT_BOOL* value) = 0;
};
TVQ_INTERFACE_ID(IDiscMaster2, 0x27354130, 0x7F64, 0x5B0F, 0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E)

struct IDiscRecorder2 : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE EjectMedia() = 0;
    virtual HRESULT STDMETHODCALLTYPE CloseTray() = 0;
    virtual HRESULT STDMETHODCALLTYPE AcquireExclusiveAccess(VARIANT_BOOL force, BSTR clientName) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseExclusiveAccess() = 0;
    virtual HRESULT STDMETHODCALLTYPE DisableMcn() = 0;
    virtual HRESULT STDMETHODCALLTYPE EnableMcn() = 0;
    virtual HRESULT STDMETHODCALLTYPE InitializeDiscRecorder(BSTR recorderUniqueId) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ActiveDiscRecorder(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VendorId(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ProductId(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ProductRevision(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VolumeName(BSTR* value) = 0;
    // The mount points of the drive's medium (for a "stdio:" drive its file), a vector of BSTR
    // VARIANTs the caller destroys.
    virtual HRESULT STDMETHODCALLTYPE get_VolumePathNames(SAFEARRAY** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LegacyDeviceNumber(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExclusiveAccessOwner(BSTR* value) = 0;
};
TVQ_INTERFACE_ID(IDiscRecorder2, 0x27354133, 0x7F64, 0x5B0F, 0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E)

struct IDiscFormat2 : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE IsRecorderSupported(IDiscRecorder2* recorder, VARIANT_BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsCurrentMediaSupported(IDiscRecorder2* recorder, VARIANT_BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MediaPhysicallyBlank(VARIANT_BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MediaHeuristicallyBlank(VARIANT_BOOL* value) = 0;
    // A vector of VT_I4 VARIANTs of the physical media types the recorder writes.
    virtual HRESULT STDMETHODCALLTYPE get_SupportedMediaTypes(SAFEARRAY** value) = 0;
};
TVQ_INTERFACE_ID(IDiscFormat2, 0x27354152, 0x8F64, 0x5B0F, 0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E)

struct IDiscFormat2Data : IDiscFormat2
{
    virtual HRESULT STDMETHODCALLTYPE put_Recorder(IDiscRecorder2* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Recorder(IDiscRecorder2** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentMediaStatus(IMAPI_FORMAT2_DATA_MEDIA_STATE* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ForceMediaToBeClosed(VARIANT_BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ForceMediaToBeClosed(VARIANT_BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ClientName(BSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ClientName(BSTR* value) = 0;
    // Burns the stream as one track; returns when the disc is written (and, at a verification
    // level above none, read back and compared).
    virtual HRESULT STDMETHODCALLTYPE Write(IStream* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelWrite() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetWriteSpeed(LONG requestedSectorsPerSecond, VARIANT_BOOL rotationTypeIsPureCAV) = 0;
};
TVQ_INTERFACE_ID(IDiscFormat2Data, 0x27354153, 0x9F64, 0x5B0F, 0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E)

struct IBurnVerification : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE put_BurnVerificationLevel(IMAPI_BURN_VERIFICATION_LEVEL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BurnVerificationLevel(IMAPI_BURN_VERIFICATION_LEVEL* value) = 0;
};
TVQ_INTERFACE_ID(IBurnVerification, 0xD2FFD834, 0x958B, 0x426D, 0x84, 0x70, 0x2A, 0x13, 0x87, 0x9C, 0x6A, 0x91)

struct IFsiDirectoryItem : IUnknown
{
    // Adds the stream's bytes as the file of that name (a bare name: the root's own files);
    // IMAPI_E_ITEM_EXISTS for a name already there, IMAPI_E_IMAGE_TOO_BIG past the free blocks.
    virtual HRESULT STDMETHODCALLTYPE AddFile(BSTR path, IStream* fileData) = 0;
};
TVQ_INTERFACE_ID(IFsiDirectoryItem, 0x2C941FDC, 0x975B, 0x59BE, 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5)

struct IFileSystemImageResult : IUnknown
{
    // The image's bytes, read once from the start.
    virtual HRESULT STDMETHODCALLTYPE get_ImageStream(IStream** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TotalBlocks(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BlockSize(LONG* value) = 0;
};
TVQ_INTERFACE_ID(IFileSystemImageResult, 0x2C941FD8, 0x975B, 0x59BE, 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5)

struct IFileSystemImage : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE get_Root(IFsiDirectoryItem** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FreeMediaBlocks(LONG* value) = 0;
    // 0: no limit.
    virtual HRESULT STDMETHODCALLTYPE put_FreeMediaBlocks(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VolumeName(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_VolumeName(BSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FileSystemsToCreate(FsiFileSystems* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FileSystemsToCreate(FsiFileSystems value) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateResultImage(IFileSystemImageResult** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ChooseImageDefaultsForMediaType(IMAPI_MEDIA_PHYSICAL_TYPE value) = 0;
};
TVQ_INTERFACE_ID(IFileSystemImage, 0x2C941FE1, 0x975B, 0x59BE, 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5)

inline constexpr CLSID CLSID_MsftDiscMaster2{0x2735412E, 0x7F64, 0x5B0F, {0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E}};
inline constexpr CLSID CLSID_MsftDiscRecorder2{0x2735412D, 0x7F64, 0x5B0F, {0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E}};
inline constexpr CLSID CLSID_MsftDiscFormat2Data{0x2735412A, 0x7F64, 0x5B0F, {0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E}};
inline constexpr CLSID CLSID_MsftFileSystemImage{0x2C941FC5, 0x975B, 0x59BE, {0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5}};

namespace tvq::imapi
{
// Registers the four classes again (a test that put stand-ins in their place restores them).
void RegisterDiscClasses();
// Called between the write and the read-back of every verified burn with the drive's file (a
// "stdio:" drive) or device: lets a test damage what was written. Null: none.
using ReadBackHook = void (*)(const char* address);
void SetReadBackHook(ReadBackHook hook);
} // namespace tvq::imapi
