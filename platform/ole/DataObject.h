#pragma once
// Data transfer objects: the formats and media of IDataObject, its enumerator, and
// ReleaseStgMedium. The program writes its own data objects with these layouts.
#include "platform/ole/Com.h"
#include "platform/user/Clipboard.h"

#include <vector>

typedef WORD CLIPFORMAT;
struct DVTARGETDEVICE;
struct IStream;
struct IStorage;
struct IAdviseSink;
struct IEnumSTATDATA;
TVQ_DECLARE_HANDLE(HENHMETAFILE);
typedef HGLOBAL HMETAFILEPICT;

#define DVASPECT_CONTENT 1u
#define DVASPECT_THUMBNAIL 2u
#define DVASPECT_ICON 4u
#define DVASPECT_DOCPRINT 8u

#define TYMED_NULL 0u
#define TYMED_HGLOBAL 1u
#define TYMED_FILE 2u
#define TYMED_ISTREAM 4u
#define TYMED_ISTORAGE 8u
#define TYMED_GDI 16u
#define TYMED_MFPICT 32u
#define TYMED_ENHMF 64u

#define DATADIR_GET 1u
#define DATADIR_SET 2u

#define DV_E_FORMATETC ((HRESULT)0x80040064L)
#define DV_E_DVTARGETDEVICE ((HRESULT)0x80040065L)
#define DV_E_STGMEDIUM ((HRESULT)0x80040066L)
#define DV_E_STATDATA ((HRESULT)0x80040067L)
#define DV_E_LINDEX ((HRESULT)0x80040068L)
#define DV_E_TYMED ((HRESULT)0x80040069L)
#define DV_E_CLIPFORMAT ((HRESULT)0x8004006AL)
#define DV_E_DVASPECT ((HRESULT)0x8004006BL)
#define OLE_E_ADVISENOTSUPPORTED ((HRESULT)0x80040003L)
#define OLE_S_USEREG ((HRESULT)0x00040000L)
#define DATA_S_SAMEFORMATETC ((HRESULT)0x00040130L)

struct FORMATETC
{
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};
typedef FORMATETC* LPFORMATETC;

struct STGMEDIUM
{
    DWORD tymed;
    union
    {
        HBITMAP hBitmap;
        HMETAFILEPICT hMetaFilePict;
        HENHMETAFILE hEnhMetaFile;
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        IStream* pstm;
        IStorage* pstg;
    };
    IUnknown* pUnkForRelease;
};
typedef STGMEDIUM* LPSTGMEDIUM;

struct IEnumFORMATETC : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* formats, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** copy) = 0;
};
TVQ_INTERFACE_ID(IEnumFORMATETC, 0x00000103, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

struct IDataObject : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;
    virtual HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                                              DWORD* connection) = 0;
    virtual HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advises) = 0;
};
typedef IDataObject* LPDATAOBJECT;
TVQ_INTERFACE_ID(IDataObject, 0x0000010E, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

// Frees what the medium holds as its type says (or releases pUnkForRelease instead) and
// empties it.
void ReleaseStgMedium(STGMEDIUM* medium);

// Copies the medium into target (zeroed first): an HGLOBAL block into a new block, a file name into
// a new text (the file is shared), a stream with one more reference; pUnkForRelease is shared with one
// more reference. E_INVALIDARG for a null pointer, DV_E_TYMED for another medium, E_OUTOFMEMORY.
HRESULT CopyStgMedium(const STGMEDIUM* source, STGMEDIUM* target);

// A standard enumerator over a copy of these formats (their ptd must be null).
HRESULT SHCreateStdEnumFmtEtc(UINT count, const FORMATETC* formats, IEnumFORMATETC** enumerator);

namespace tvq::ole
{
// One format of a data object the layer makes itself: its bytes as an HGLOBAL block.
struct DataBlock
{
    CLIPFORMAT format;
    std::vector<BYTE> bytes;
};

// A data object answering GetData for these formats on TYMED_HGLOBAL, each call a fresh copy.
IDataObject* CreateBlockDataObject(std::vector<DataBlock> blocks);

// The bytes of an HGLOBAL medium of a data object's format; false when the object refuses it
// or answers with another medium.
bool ReadHGlobal(IDataObject* data, CLIPFORMAT format, std::vector<BYTE>& bytes);
} // namespace tvq::ole
