/*
 * Turns byte vectors into movable global blocks and back, and gives the tests COM objects whose
 * lifetime and failures they control. A test fills a map of formats, wraps it in a heap data
 * object that frees itself at its last Release, and hands that to the code under test; a read
 * copies the stored bytes into a fresh block that the reader owns. Objects on the stack share a
 * counting base that does not delete, so the test must outlive the references others hold. The
 * reading helpers go the other way, from a data object or block back to bytes and file names that
 * a test can compare.
 */
#pragma once
// Data objects and drop targets written the way the program writes its own, with the faults a
// test needs: refusing every format, answering with another medium, failing to enumerate.
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace oletest
{
// The bytes come in the machine's memory order, so on a little-endian machine 5 becomes 05 00 00
// 00.
inline std::vector<BYTE> BytesOfDword(DWORD v)
{
    std::vector<BYTE> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

inline std::vector<BYTE> BytesOfBlock(HANDLE block)
{
    const SIZE_T size = GlobalSize(block);
    // A null or empty block reports size 0 and is not locked at all; the result is then an empty
    // vector.
    const BYTE* p = size ? static_cast<const BYTE*>(GlobalLock(block)) : nullptr;
    std::vector<BYTE> out;
    if (p)
    {
        out.assign(p, p + size);
        GlobalUnlock(block);
    }
    return out;
}

// The caller owns the block and has to free it or pass it on.
inline HGLOBAL BlockOf(const std::vector<BYTE>& bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    // A movable block of zero bytes has no memory to lock, so an empty vector skips the copy.
    if (!bytes.empty())
    {
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
    }
    return block;
}

// An object of one interface that lives on the test's stack: counted, so a test can see the
// references the layer holds, and never deleted.
template <class Interface> class StackObject : public Interface
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IUnknown || riid == tvq_iid_of<Interface>())
        {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }

    // Starts at 1 for the test itself, so a count back at 1 means the layer holds nothing more.
    std::atomic<ULONG> refs{1}; // the layer may let go of it on a thread of its own
};

enum class Fault
{
    None,
    GetDataFails,  // every GetData answers E_FAIL
    WrongMedium,   // GetData answers TYMED_ISTREAM whatever was asked
    EnumFails,     // EnumFormatEtc answers E_UNEXPECTED
};

class TestDataObject final : public IDataObject
{
public:
    // The object starts with one reference, which belongs to the creator. The flag behind gone, if
    // given, turns true at the last Release and must outlive the object.
    TestDataObject(std::map<CLIPFORMAT, std::vector<BYTE>> formats, Fault fault = Fault::None, bool* gone = nullptr)
        : formats_(std::move(formats)), fault_(fault), gone_(gone)
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IUnknown || riid == IID_IDataObject)
        {
            *object = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
        {
            if (gone_)
                *gone_ = true;
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        // Counted before the faults are looked at, so failed reads count too.
        ++getDataCalls;
        if (fault_ == Fault::GetDataFails)
            return E_FAIL;
        auto it = formats_.find(format->cfFormat);
        if (it == formats_.end())
            return DV_E_FORMATETC;
        // Checked after the lookup, so a format the object lacks still answers DV_E_FORMATETC
        // under this fault.
        if (fault_ == Fault::WrongMedium)
        {
            medium->tymed = TYMED_ISTREAM;
            medium->pstm = nullptr;
            medium->pUnkForRelease = nullptr;
            return S_OK;
        }
        if (!(format->tymed & TYMED_HGLOBAL))
            return DV_E_TYMED;
        medium->tymed = TYMED_HGLOBAL;
        // A new block for each read. With no pUnkForRelease, ReleaseStgMedium frees it, and the
        // object's own bytes stay untouched.
        medium->hGlobal = BlockOf(it->second);
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        // Looks at the format alone: a faulty object still says yes here and fails later in
        // GetData.
        return formats_.count(format->cfFormat) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override
    {
        if (fault_ == Fault::EnumFails)
            return E_UNEXPECTED;
        std::vector<FORMATETC> list;
        for (auto& [format, bytes] : formats_)
            list.push_back({format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
        return SHCreateStdEnumFmtEtc(static_cast<UINT>(list.size()), list.data(), out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    int getDataCalls = 0;

private:
    // Private, so the object cannot live on the stack and goes only through Release.
    ~TestDataObject() = default;
    ULONG refs_ = 1;
    std::map<CLIPFORMAT, std::vector<BYTE>> formats_;
    Fault fault_;
    bool* gone_;
};

inline UINT PreferredDropEffect() { return RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT); }

inline std::vector<std::u16string> FilesOf(const std::vector<BYTE>& block)
{
    auto files = tvq::user::FilesOfDropBlock(block.data(), block.size());
    // The marker keeps a malformed block apart from a well-formed one that lists no files.
    return files ? *files : std::vector<std::u16string>{u"<malformed>"};
}

// The bytes of one format through an object's GetData; empty with a failure otherwise.
inline std::vector<BYTE> ReadFormat(IDataObject* data, UINT format)
{
    FORMATETC f{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    const HRESULT hr = data->GetData(&f, &m);
    EXPECT_EQ(hr, S_OK) << "format " << format;
    if (FAILED(hr))
        return {};
    EXPECT_EQ(m.tymed, TYMED_HGLOBAL);
    std::vector<BYTE> out = BytesOfBlock(m.hGlobal);
    ReleaseStgMedium(&m);
    return out;
}
} // namespace oletest
