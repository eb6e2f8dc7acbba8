// The layer's own enumerator and data object, and freeing media.
#include "platform/ole/DataObject.h"

#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/ole/Stream.h"

#include <cstring>
#include <new>

namespace tvq::ole
{
namespace
{
// Walks its own copy of a format list, so later changes to the caller's list do not reach it. at_
// is the index of the next format to hand out and stays between 0 and formats_.size(), which Next
// and Skip both rely on.
class FormatEnumerator final : public ComObject<IEnumFORMATETC>
{
public:
    explicit FormatEnumerator(std::vector<FORMATETC> formats, size_t at = 0) : formats_(std::move(formats)), at_(at) {}

    HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* out, ULONG* fetched) override
    {
        // Without fetched the caller can tell from the result alone whether it got its one format;
        // for a larger count it could not know how many entries of out were filled.
        if (!out || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        // With three formats, Next(2) fills two and gives S_OK; a second Next(2) fills one, sets
        // fetched to 1 and gives S_FALSE.
        while (n < count && at_ < formats_.size())
            out[n++] = formats_[at_++];
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        // Comparing count with what is left, rather than adding it to at_ first, keeps a huge
        // count from overflowing. With five formats and at_ at 3, Skip(4) moves to 5 and gives
        // S_FALSE.
        const size_t left = formats_.size() - at_;
        at_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        at_ = 0;
        return S_OK;
    }
    // The copy starts at the same position and then moves on its own. Its count starts at 1, and
    // that reference is the caller's.
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** copy) override
    {
        if (!copy)
            return E_POINTER;
        *copy = new (std::nothrow) FormatEnumerator(formats_, at_);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    // Private, so that the object can only live on the heap and go through Release.
    ~FormatEnumerator() = default;
    std::vector<FORMATETC> formats_;
    size_t at_;
};

// Serves a fixed set of byte blocks. blocks_ is filled by the constructor and not changed
// afterwards, and Find decides for both GetData and QueryGetData, so the two agree on which
// requests are accepted.
class BlockDataObject final : public ComObject<IDataObject>
{
public:
    explicit BlockDataObject(std::vector<DataBlock> blocks) : blocks_(std::move(blocks)) {}

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_INVALIDARG;
        const DataBlock* block = nullptr;
        const HRESULT hr = Find(*format, block);
        if (FAILED(hr))
            return hr;
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block->bytes.size());
        if (!memory)
            return E_OUTOFMEMORY;
        // An empty vector may give a null data(), which memcpy must not be passed even for zero
        // bytes.
        if (!block->bytes.empty())
        {
            std::memcpy(GlobalLock(memory), block->bytes.data(), block->bytes.size());
            GlobalUnlock(memory);
        }
        // The medium is written only once the block is complete; on the failures above it is left
        // as the caller had it.
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // Null means no other object owns the block: the receiver does, and ReleaseStgMedium will
        // free it with GlobalFree.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        if (!format)
            return E_INVALIDARG;
        const DataBlock* block = nullptr;
        return Find(*format, block);
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (!out)
            return E_INVALIDARG;
        // Only ptd is filled in. The result code tells the caller that its own format is already
        // the canonical one, so the rest of out is not to be read.
        out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        // One entry for each block, in the order of blocks_, with the aspect and medium that Find
        // accepts.
        std::vector<FORMATETC> formats;
        for (const DataBlock& b : blocks_)
            formats.push_back({b.format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
        *out = new (std::nothrow) FormatEnumerator(std::move(formats));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    ~BlockDataObject() = default;

    // Checks the aspect, then the format, then the medium, so the error names the first thing that
    // did not fit. ptd and lindex are not looked at. If two blocks share a format, the first one
    // answers.
    HRESULT Find(const FORMATETC& format, const DataBlock*& found) const
    {
        if (format.dwAspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        for (const DataBlock& b : blocks_)
            if (b.format == format.cfFormat)
            {
                // tymed is a set of bits: a request for TYMED_HGLOBAL | TYMED_ISTREAM (5) passes,
                // one for TYMED_ISTREAM (4) alone does not.
                if (!(format.tymed & TYMED_HGLOBAL))
                    return DV_E_TYMED;
                // Points into blocks_, so it holds only as long as this object does.
                found = &b;
                return S_OK;
            }
        return DV_E_FORMATETC;
    }

    std::vector<DataBlock> blocks_;
};
} // namespace

// The caller owns the one reference of the new object; null when memory runs out.
IDataObject* CreateBlockDataObject(std::vector<DataBlock> blocks)
{
    return new (std::nothrow) BlockDataObject(std::move(blocks));
}

// bytes is replaced once GetData has succeeded, and is empty if the medium then turns out to be
// unusable. If GetData fails, bytes keeps its old contents.
bool ReadHGlobal(IDataObject* data, CLIPFORMAT format, std::vector<BYTE>& bytes)
{
    if (!data)
        return false;
    FORMATETC want{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&want, &medium)))
        return false;
    // An object may answer with a medium other than the one asked for: it is freed, not read.
    bool ok = medium.tymed == TYMED_HGLOBAL && medium.hGlobal;
    if (ok)
    {
        const SIZE_T size = GlobalSize(medium.hGlobal);
        const void* p = size ? GlobalLock(medium.hGlobal) : nullptr;
        // A block of size 0 counts as read and gives empty bytes; a block with a size that cannot
        // be locked is a failure.
        ok = size == 0 || p;
        if (p)
        {
            bytes.assign(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + size);
            GlobalUnlock(medium.hGlobal);
        }
        else
            bytes.clear();
    }
    ReleaseStgMedium(&medium);
    return ok;
}
} // namespace tvq::ole

HRESULT CopyStgMedium(const STGMEDIUM* source, STGMEDIUM* target)
{
    if (!source || !target)
        return E_INVALIDARG;
    *target = STGMEDIUM{};
    // Built up here and stored in target only at the end, so a failure leaves target empty. Source
    // and target must be different media, because target is cleared before source is read.
    STGMEDIUM copy{};
    copy.tymed = source->tymed;
    switch (source->tymed)
    {
    case TYMED_NULL:
        break;
    case TYMED_HGLOBAL:
    {
        const SIZE_T size = source->hGlobal ? GlobalSize(source->hGlobal) : 0;
        // GlobalSize gives 0 for a handle it cannot measure, so there is nothing that could be
        // copied.
        if (source->hGlobal && size == 0)
            return E_INVALIDARG;
        if (!source->hGlobal)
            break;
        copy.hGlobal = GlobalAlloc(GMEM_MOVEABLE, size);
        if (!copy.hGlobal)
            return E_OUTOFMEMORY;
        const void* from = GlobalLock(source->hGlobal);
        void* to = GlobalLock(copy.hGlobal);
        if (from && to)
            std::memcpy(to, from, size);
        if (from)
            GlobalUnlock(source->hGlobal);
        if (to)
            GlobalUnlock(copy.hGlobal);
        if (!from || !to)
        {
            GlobalFree(copy.hGlobal);
            return E_OUTOFMEMORY;
        }
        break;
    }
    case TYMED_FILE:
    {
        if (!source->lpszFileName)
            break;
        // Counts up to the terminating zero, which is copied too: "a.txt" has length 5 and takes 6
        // characters.
        size_t length = 0;
        while (source->lpszFileName[length])
            ++length;
        auto* name = static_cast<LPOLESTR>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
        if (!name)
            return E_OUTOFMEMORY;
        std::memcpy(name, source->lpszFileName, (length + 1) * sizeof(WCHAR));
        copy.lpszFileName = name;
        break;
    }
    case TYMED_ISTREAM:
        copy.pstm = source->pstm;
        if (copy.pstm)
            copy.pstm->AddRef();
        break;
    default:
        return DV_E_TYMED;
    }
    copy.pUnkForRelease = source->pUnkForRelease;
    if (copy.pUnkForRelease)
        copy.pUnkForRelease->AddRef();
    *target = copy;
    return S_OK;
}

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium)
        return;
    if (medium->pUnkForRelease)
        medium->pUnkForRelease->Release();
    else
    {
        switch (medium->tymed)
        {
        case TYMED_HGLOBAL:
            if (medium->hGlobal)
                GlobalFree(medium->hGlobal);
            break;
        case TYMED_GDI:
            if (medium->hBitmap)
                DeleteObject(medium->hBitmap);
            break;
        case TYMED_FILE:
            if (medium->lpszFileName)
            {
                // The name is still needed to delete the file, so its memory goes second. It must
                // come from the task allocator.
                DeleteFileW(medium->lpszFileName);
                CoTaskMemFree(medium->lpszFileName);
            }
            break;
        case TYMED_ISTREAM:
            if (medium->pstm)
                medium->pstm->Release();
            break;
        case TYMED_ISTORAGE:
            // No storage objects are made here; one from elsewhere is still a COM object.
            if (medium->pstg)
                reinterpret_cast<IUnknown*>(medium->pstg)->Release();
            break;
        default:
            break;
        }
    }
    // An emptied medium may be released again without effect: the type is TYMED_NULL and no owner
    // is set. Clearing hGlobal clears the other handles and pointers as well, since they share the
    // union.
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}

HRESULT SHCreateStdEnumFmtEtc(UINT count, const FORMATETC* formats, IEnumFORMATETC** enumerator)
{
    // A null formats is fine with a count of 0; the enumerator is then empty and its first Next(1)
    // gives S_FALSE.
    if (!enumerator || (count && !formats))
        return E_INVALIDARG;
    *enumerator = new (std::nothrow) tvq::ole::FormatEnumerator(std::vector<FORMATETC>(formats, formats + count));
    return *enumerator ? S_OK : E_OUTOFMEMORY;
}
