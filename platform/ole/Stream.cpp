// Memory and file streams, BSTR and PROPVARIANT.
#include "platform/ole/Stream.h"

#include "platform/kernel/File.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/KernelObject.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace tvq::ole
{
namespace
{
// The IUnknown part shared by both streams.
template <class Self> class StreamBase : public IStream
{
public:
    // Answers the three ids with the same pointer and takes a reference for the caller; for
    // another id *object is set to null.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream)
        {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.Add(); }
    // The count is kept in a local because refs_ goes with the object. The cast to Self is needed
    // as the destructor here is not virtual; each stream's own destructor is private, so a new
    // stream class must name StreamBase as a friend.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = refs_.Drop();
        if (left == 0)
            delete static_cast<Self*>(this);
        return left;
    }
    // Copies from this stream's position to the target's, moving both. 20000 bytes go as 16384 and
    // then 3616. Reaching the end of this stream is no error, so a huge count copies whatever is
    // left.
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER bytes, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override
    {
        if (!to)
            return STG_E_INVALIDPOINTER;
        ULONGLONG left = bytes.QuadPart, in = 0, out = 0;
        BYTE buffer[16384];
        HRESULT hr = S_OK;
        while (left > 0)
        {
            ULONG got = 0, put = 0;
            hr = Read(buffer, static_cast<ULONG>(std::min<ULONGLONG>(left, sizeof buffer)), &got);
            // A short read answers S_FALSE but has brought data, so it goes on; only a failure or
            // a read of nothing stops here.
            if (FAILED(hr) || got == 0)
                break;
            in += got;
            hr = to->Write(buffer, got, &put);
            out += put;
            // A target that takes less than it was given ends the copy too. If it reported success
            // the result is S_OK, and the caller sees the shortfall by comparing read with
            // written.
            if (FAILED(hr) || put < got)
                break;
            left -= got;
        }
        if (read)
            read->QuadPart = in;
        if (written)
            written->QuadPart = out;
        return FAILED(hr) ? hr : S_OK;
    }
    // Enough for the memory streams, where a write is in place at once; FileStream overrides it to
    // flush.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }

protected:
    ~StreamBase() = default;

private:
    RefCount refs_;
};

// Owns its bytes in a vector. The position is apart from the size and may lie past the end: a read
// there gives nothing, and a write there fills the gap with zeros.
class MemoryStream final : public StreamBase<MemoryStream>
{
public:
    explicit MemoryStream(std::vector<BYTE> bytes, size_t at = 0) : bytes_(std::move(bytes)), at_(at) {}

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG bytes, ULONG* read) override
    {
        if (!buffer && bytes)
            return STG_E_INVALIDPOINTER;
        // The comparison guards the unsigned subtraction, which would wrap with at_ past the end.
        // With 10 bytes and at_ at 8, asking for 5 gives 2 and S_FALSE.
        const size_t n = at_ < bytes_.size() ? std::min<size_t>(bytes, bytes_.size() - at_) : 0;
        if (n)
            std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        if (read)
            *read = static_cast<ULONG>(n);
        return n == bytes ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG bytes, ULONG* written) override
    {
        if (!buffer && bytes)
            return STG_E_INVALIDPOINTER;
        if (written)
            *written = 0;
        // Ends here so that an empty write past the end does not grow the stream.
        if (bytes == 0)
            return S_OK;
        if (at_ + bytes > kMaxSize)
            return STG_E_MEDIUMFULL;
        // Growing may throw, and the exception must not leave a COM method. Neither the bytes nor
        // the position have changed at this point, so a failed write leaves the stream as it was.
        try
        {
            if (bytes_.size() < at_ + bytes)
                bytes_.resize(at_ + bytes);
        }
        catch (const std::bad_alloc&)
        {
            return STG_E_MEDIUMFULL;
        }
        std::memcpy(bytes_.data() + at_, buffer, bytes);
        at_ += bytes;
        if (written)
            *written = bytes;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        long long base;
        switch (origin)
        {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<long long>(at_); break;
        case STREAM_SEEK_END: base = static_cast<long long>(bytes_.size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        // The limits are compared with base moved to the other side, so a huge move cannot
        // overflow a sum. From position 10, a move of -10 lands on 0 and -11 is refused, with the
        // position unchanged.
        if (move.QuadPart < -base || move.QuadPart > static_cast<long long>(kMaxSize) - base)
            return STG_E_INVALIDFUNCTION;
        at_ = static_cast<size_t>(base + move.QuadPart);
        if (position)
            position->QuadPart = at_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override
    {
        if (size.QuadPart > kMaxSize)
            return STG_E_MEDIUMFULL;
        try
        {
            // Growth adds zeros. The position stays put, even when a cut leaves it past the end.
            bytes_.resize(static_cast<size_t>(size.QuadPart));
        }
        catch (const std::bad_alloc&)
        {
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = bytes_.size();
        stat->grfMode = STGM_READWRITE;
        return S_OK;
    }
    // The copy has its own bytes and starts at the same position; later writes to one do not show
    // in the other.
    HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override
    {
        if (!copy)
            return STG_E_INVALIDPOINTER;
        *copy = new (std::nothrow) MemoryStream(bytes_, at_);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    friend class StreamBase<MemoryStream>;
    ~MemoryStream() = default;
    // 4 GiB, the highest size and position allowed, itself included.
    static constexpr size_t kMaxSize = size_t(1) << 32;
    std::vector<BYTE> bytes_;
    size_t at_;
};

// A stream whose bytes live in a global block. A block of its own is kept larger than the stream
// while it is written, and cut to the stream's size when the block is asked for.
class HGlobalStream final : public StreamBase<HGlobalStream>
{
public:
    // own marks a block made by CreateStreamOnHGlobal, which may be replaced to grow or to fit.
    // deleteOnRelease is separate and decides only whether the destructor frees the block. size is
    // the stream's length, which can be less than the block's.
    HGlobalStream(HGLOBAL block, bool own, bool deleteOnRelease, size_t size)
        : block_(block), own_(own), deleteOnRelease_(deleteOnRelease), size_(size)
    {
    }

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG bytes, ULONG* read) override
    {
        if (!buffer && bytes)
            return STG_E_INVALIDPOINTER;
        const size_t n = at_ < size_ ? std::min<size_t>(bytes, size_ - at_) : 0;
        if (n)
        {
            // A movable block's address holds only while it is locked, so the pointer is fetched
            // anew for each read and write and not kept.
            const BYTE* p = static_cast<const BYTE*>(GlobalLock(block_));
            if (!p)
                return STG_E_READFAULT;
            std::memcpy(buffer, p + at_, n);
            GlobalUnlock(block_);
        }
        at_ += n;
        if (read)
            *read = static_cast<ULONG>(n);
        return n == bytes ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG bytes, ULONG* written) override
    {
        if (!buffer && bytes)
            return STG_E_INVALIDPOINTER;
        if (written)
            *written = 0;
        if (bytes == 0)
            return S_OK;
        // SetSize may put another block in block_, so the block is locked only after this.
        if (at_ + bytes > size_)
        {
            ULARGE_INTEGER size;
            size.QuadPart = at_ + bytes;
            if (const HRESULT hr = SetSize(size); FAILED(hr))
                return hr;
        }
        BYTE* p = static_cast<BYTE*>(GlobalLock(block_));
        if (!p)
            return STG_E_WRITEFAULT;
        std::memcpy(p + at_, buffer, bytes);
        GlobalUnlock(block_);
        at_ += bytes;
        if (written)
            *written = bytes;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        long long base;
        switch (origin)
        {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<long long>(at_); break;
        case STREAM_SEEK_END: base = static_cast<long long>(size_); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        if (move.QuadPart < -base || move.QuadPart > static_cast<long long>(kMaxSize) - base)
            return STG_E_INVALIDFUNCTION;
        at_ = static_cast<size_t>(base + move.QuadPart);
        if (position)
            position->QuadPart = at_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override
    {
        // Clamped before the cast, so a size too large for size_t cannot be cut to a small one;
        // one over the limit is enough to be refused below.
        const size_t want = static_cast<size_t>(std::min<ULONGLONG>(size.QuadPart, kMaxSize + 1));
        if (want > kMaxSize)
            return STG_E_MEDIUMFULL;
        if (want > GlobalSize(block_))
        {
            if (!own_)
                return STG_E_MEDIUMFULL; // the caller's block stays the caller's
            // Room at least doubles, up to the limit, so that a run of small writes does not copy
            // the whole stream each time. From a block of 100 bytes, a size of 101 asks for 200
            // and a size of 500 asks for 500.
            if (!Replace(std::max(want, std::min(kMaxSize, GlobalSize(block_) * 2))))
                return E_OUTOFMEMORY;
        }
        else if (want > size_)
        {
            // Bytes that come into the stream again read as zeros.
            if (BYTE* p = static_cast<BYTE*>(GlobalLock(block_)))
            {
                std::memset(p + size_, 0, want - size_);
                GlobalUnlock(block_);
            }
        }
        // A cut moves only this mark; the block keeps its room.
        size_ = want;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = size_;
        stat->grfMode = STGM_READWRITE;
        return S_OK;
    }
    // Not supported; *copy is still cleared, so that a caller who overlooks the result finds null.
    HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override
    {
        if (copy)
            *copy = nullptr;
        return E_NOTIMPL;
    }

    // Trims a block of the stream's own, so that its GlobalSize tells the stream's length; if
    // there is no memory for that, the larger block is returned. Trimming and growing both free
    // the old block, so a handle got earlier may be dead once the stream has been written to
    // again.
    HGLOBAL Block()
    {
        if (own_ && GlobalSize(block_) != size_)
            Replace(size_);
        return block_;
    }

private:
    friend class StreamBase<HGlobalStream>;
    ~HGlobalStream()
    {
        // Without the flag the block outlives the stream, and whoever has the handle must free it.
        if (deleteOnRelease_)
            GlobalFree(block_);
    }

    // A block of this many bytes in place of the stream's own, with the stream's bytes.
    bool Replace(size_t capacity)
    {
        // Allocated before the old block is given up, so that without memory the stream keeps its
        // block and its bytes.
        HGLOBAL larger = GlobalAlloc(GMEM_MOVEABLE, capacity);
        if (!larger)
            return false;
        const size_t keep = std::min(size_, capacity);
        if (keep)
        {
            const void* from = GlobalLock(block_);
            void* to = GlobalLock(larger);
            if (from && to)
                std::memcpy(to, from, keep);
            if (from)
                GlobalUnlock(block_);
            if (to)
                GlobalUnlock(larger);
        }
        GlobalFree(block_);
        block_ = larger;
        return true;
    }

    static constexpr size_t kMaxSize = size_t(1) << 32;
    HGLOBAL block_;
    bool own_;
    bool deleteOnRelease_;
    size_t size_;
    size_t at_ = 0;
};

// Keeps no position of its own: the file handle's pointer is the stream's position. It owns the
// handle and closes it when the last reference goes.
class FileStream final : public StreamBase<FileStream>
{
public:
    FileStream(HANDLE file, std::u16string name, DWORD mode) : file_(file), name_(std::move(name)), mode_(mode) {}

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG bytes, ULONG* read) override
    {
        if (!buffer && bytes)
            return STG_E_INVALIDPOINTER;
        DWORD got = 0;
        const BOOL ok = ReadFile(file_, buffer, bytes, &got, nullptr);
        // Set before the result is tested, so that the caller gets the count on failure too.
        if (read)
            *read = got;
        if (!ok)
            return STG_E_READFAULT;
        return got == bytes ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG bytes, ULONG* written) override
    {
        if (!buffer && bytes)
            return STG_E_INVALIDPOINTER;
        // The low two bits hold the access mode. Testing them here gives a clear access error
        // instead of the general write fault.
        if ((mode_ & 3) == STGM_READ)
            return STG_E_ACCESSDENIED;
        DWORD put = 0;
        const BOOL ok = WriteFile(file_, buffer, bytes, &put, nullptr);
        if (written)
            *written = put;
        return ok ? S_OK : STG_E_WRITEFAULT;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        // The origins 0, 1 and 2 have the same values as FILE_BEGIN, FILE_CURRENT and FILE_END, so
        // a checked origin can be passed straight on.
        if (origin > STREAM_SEEK_END)
            return STG_E_INVALIDFUNCTION;
        LARGE_INTEGER now{};
        if (!SetFilePointerEx(file_, move, &now, origin))
            return STG_E_INVALIDFUNCTION;
        if (position)
            position->QuadPart = static_cast<ULONGLONG>(now.QuadPart);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override
    {
        LARGE_INTEGER here{}, zero{}, to{};
        to.QuadPart = static_cast<LONGLONG>(size.QuadPart);
        // SetEndOfFile ends the file at the current pointer, so the pointer has to travel: a move
        // of zero reads it into here, the next goes to the new size, and once the end is set the
        // old position is restored.
        if (!SetFilePointerEx(file_, zero, &here, FILE_CURRENT) || !SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) ||
            !SetEndOfFile(file_))
            return STG_E_MEDIUMFULL;
        SetFilePointerEx(file_, here, nullptr, FILE_BEGIN);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return FlushFileBuffers(file_) ? S_OK : STG_E_WRITEFAULT; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        LARGE_INTEGER size{};
        GetFileSizeEx(file_, &size);
        stat->cbSize.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
        stat->grfMode = mode_;
        if (!(flags & STATFLAG_NONAME))
        {
            // The caller gets this copy and frees it with CoTaskMemFree; the extra character is
            // the terminating null. STATFLAG_NONAME spares both sides the work.
            stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc((name_.size() + 1) * sizeof(WCHAR)));
            if (!stat->pwcsName)
                return E_OUTOFMEMORY;
            std::memcpy(stat->pwcsName, name_.c_str(), (name_.size() + 1) * sizeof(WCHAR));
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override
    {
        if (copy)
            *copy = nullptr;
        return E_NOTIMPL;
    }

private:
    friend class StreamBase<FileStream>;
    ~FileStream() { CloseHandle(file_); }
    HANDLE file_;
    std::u16string name_;
    DWORD mode_;
};

// A BSTR's length in bytes sits just before its characters.
constexpr size_t kPrefix = sizeof(DWORD);
} // namespace
} // namespace tvq::ole

// The bytes are copied, so the caller's buffer may go at once. A null pointer or a size of 0 gives
// an empty stream.
IStream* SHCreateMemStream(const BYTE* bytes, UINT size)
{
    std::vector<BYTE> copy;
    if (bytes && size)
        copy.assign(bytes, bytes + size);
    return new (std::nothrow) tvq::ole::MemoryStream(std::move(copy));
}

HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream** stream)
{
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    // Without a block the stream makes an empty one that can grow. A block passed in is used in
    // place: its whole size counts as content, and the stream cannot grow past it.
    const bool own = memory == nullptr;
    if (own)
    {
        memory = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!memory)
            return E_OUTOFMEMORY;
    }
    else
    {
        // GlobalSize answers 0 for an empty block and for a bad handle alike, and the error code
        // tells them apart. It is cleared first, or an old ERROR_INVALID_HANDLE would turn away a
        // good empty block.
        SetLastError(NO_ERROR);
        if (GlobalSize(memory) == 0 && GetLastError() == ERROR_INVALID_HANDLE)
            return E_INVALIDARG;
    }
    const size_t size = own ? 0 : GlobalSize(memory);
    *stream = new (std::nothrow) tvq::ole::HGlobalStream(memory, own, deleteOnRelease != FALSE, size);
    if (!*stream)
    {
        // A block that was passed in stays the caller's on failure, whatever deleteOnRelease says.
        if (own)
            GlobalFree(memory);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* memory)
{
    if (!memory)
        return E_INVALIDARG;
    *memory = nullptr;
    // The cast gives null for a null stream and for the other stream classes, which have no global
    // block.
    auto* s = dynamic_cast<tvq::ole::HGlobalStream*>(stream);
    if (!s)
        return E_INVALIDARG;
    *memory = s->Block();
    return S_OK;
}

HRESULT SHCreateStreamOnFileEx(LPCWSTR file, DWORD mode, DWORD attributes, BOOL create, IStream* reserved,
                               IStream** stream)
{
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    if (!file || reserved)
        return E_INVALIDARG;
    DWORD access;
    // The two access bits allow four values; 3 names no mode and is refused.
    switch (mode & 3)
    {
    case STGM_READ: access = GENERIC_READ; break;
    case STGM_WRITE: access = GENERIC_WRITE; break;
    case STGM_READWRITE: access = GENERIC_READ | GENERIC_WRITE; break;
    default: return STG_E_INVALIDFLAG;
    }
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // STGM names what others are denied and CreateFileW what they are allowed, so denying writes
    // becomes FILE_SHARE_READ. A mode without one of these three shares both.
    switch (mode & 0x70)
    {
    case STGM_SHARE_EXCLUSIVE: share = 0; break;
    case STGM_SHARE_DENY_WRITE: share = FILE_SHARE_READ; break;
    case STGM_SHARE_DENY_READ: share = FILE_SHARE_WRITE; break;
    default: break;
    }
    // STGM_CREATE wins over create and empties a file that exists. With create alone an existing
    // file keeps its contents and a missing one is made; with neither the file must exist.
    const DWORD disposition = (mode & STGM_CREATE) ? CREATE_ALWAYS : create ? OPEN_ALWAYS : OPEN_EXISTING;
    HANDLE handle = CreateFileW(file, access, share, nullptr, disposition,
                                attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    *stream = new (std::nothrow) tvq::ole::FileStream(handle, file, mode);
    if (!*stream)
    {
        // No stream took over the handle, so nothing else would close it.
        CloseHandle(handle);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

BSTR SysAllocString(LPCOLESTR text)
{
    if (!text)
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<char16_t>::length(text)));
}

BSTR SysAllocStringLen(const WCHAR* text, UINT length)
{
    // Widened before the multiplication so that it cannot wrap in 32 bits; the limit then keeps
    // the byte count within the DWORD prefix.
    const size_t bytes = size_t{length} * sizeof(WCHAR);
    if (bytes > 0xFFFFFFF0u)
        return nullptr;
    // Prefix, characters and a terminating null in one block: length 3 takes 4 + 6 + 2 = 12 bytes,
    // with 6 in the prefix. The caller gets the address after the prefix, so the string must be
    // freed with SysFreeString and not with free.
    auto* block = static_cast<BYTE*>(std::malloc(tvq::ole::kPrefix + bytes + sizeof(WCHAR)));
    if (!block)
        return nullptr;
    const DWORD prefix = static_cast<DWORD>(bytes);
    std::memcpy(block, &prefix, sizeof prefix);
    auto* chars = reinterpret_cast<WCHAR*>(block + tvq::ole::kPrefix);
    // length decides what is copied, so nulls inside the text are kept; without text the
    // characters are zeros for the caller to fill.
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[length] = 0;
    return chars;
}

void SysFreeString(BSTR text)
{
    // Steps back over the prefix to the address malloc gave.
    if (text)
        std::free(reinterpret_cast<BYTE*>(text) - tvq::ole::kPrefix);
}

// Reads the stored prefix and does not look for a null, so the terminator is not counted and nulls
// inside the string do not end it.
UINT SysStringByteLen(BSTR text)
{
    if (!text)
        return 0;
    DWORD bytes;
    std::memcpy(&bytes, reinterpret_cast<const BYTE*>(text) - tvq::ole::kPrefix, sizeof bytes);
    return bytes;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(WCHAR); }

// Frees by type what the value owns, then resets it. Null is accepted with S_OK, unlike in
// VariantClear.
HRESULT PropVariantClear(PROPVARIANT* value)
{
    if (!value)
        return S_OK;
    switch (value->vt)
    {
    // These types hold their value in place and own nothing, but must be listed to reach the reset
    // below.
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_FILETIME:
        break;
    case VT_BSTR: SysFreeString(value->bstrVal); break;
    case VT_LPSTR: CoTaskMemFree(value->pszVal); break;
    case VT_LPWSTR: CoTaskMemFree(value->pwszVal); break;
    case VT_CLSID: CoTaskMemFree(value->puuid); break;
    case VT_UNKNOWN:
        if (value->punkVal)
            value->punkVal->Release();
        break;
    // The strings go before the array that holds their pointers.
    case VT_VECTOR | VT_LPWSTR:
        if (value->calpwstr.pElems)
            for (ULONG i = 0; i < value->calpwstr.cElems; ++i)
                CoTaskMemFree(value->calpwstr.pElems[i]);
        CoTaskMemFree(value->calpwstr.pElems);
        break;
    // What an unlisted type owns is not known here, so the value is left untouched for the caller
    // instead of being reset and its pointers lost.
    default: return DISP_E_BADVARTYPE;
    }
    // Back to VT_EMPTY, so that clearing twice does not free twice.
    PropVariantInit(value);
    return S_OK;
}
