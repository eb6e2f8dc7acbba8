// OLE initialisation and the OLE clipboard, on top of the classic clipboard calls.
#include "platform/ole/Ole.h"

#include "platform/display/Display.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/user/Clipboard.h"

#include <cstring>
#include <mutex>
#include <utility>

namespace tvq::ole
{
namespace
{
// Puts a data object's formats on the classic clipboard and answers OLE calls from what is there.
// OleSetClipboard renders the formats through PutFormat, then notes the object and the display's
// serial in one state shared by the threads. OleGetClipboard hands that object back while
// StillCurrent finds the serial unchanged, and otherwise copies the clipboard's blocks into a new
// object. The depth below counts a thread's successful OleInitialize calls; set, get and flush
// refuse a thread where it is zero.
thread_local int oleDepth = 0;

// current holds one reference of ours. The mutex is not recursive: StillCurrent and DropCurrent
// rely on the caller holding it and must not take it themselves.
struct OleClipboardState
{
    std::mutex lock;
    IDataObject* current = nullptr;
    std::uint64_t serial = 0; // the display's clipboard serial when it was put there
};

OleClipboardState& State()
{
    static auto* state = new OleClipboardState; // never destroyed: other threads may use it at exit
    return *state;
}

// The caller owns the new block. An empty source gives a block of size 0, with nothing locked.
HGLOBAL CopyBlock(HGLOBAL from)
{
    const SIZE_T size = GlobalSize(from);
    HGLOBAL to = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!to || size == 0)
        return to;
    const void* src = GlobalLock(from);
    void* dst = GlobalLock(to);
    if (!src || !dst)
    {
        if (src)
            GlobalUnlock(from);
        GlobalFree(to);
        return nullptr;
    }
    std::memcpy(dst, src, size);
    GlobalUnlock(from);
    GlobalUnlock(to);
    return to;
}

// One format of the object onto the open clipboard; formats the object does not answer (or
// answers with a medium the clipboard cannot hold) are left out.
void PutFormat(IDataObject* data, FORMATETC format)
{
    const bool bitmap = format.cfFormat == CF_BITMAP;
    // Keeps the one medium that can be passed on: TYMED_HGLOBAL | TYMED_ISTREAM (1 | 4) becomes 1,
    // and a stream alone becomes 0 and is left out.
    format.tymed &= bitmap ? TYMED_GDI : TYMED_HGLOBAL;
    if (!format.tymed || format.ptd)
        return;
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium)))
        return;
    // The clipboard will own the block, so it must be ours to give. Memory with a pUnkForRelease
    // belongs to someone else and is copied; otherwise the handle is taken out of the medium, and
    // the null left there keeps ReleaseStgMedium from freeing it.
    HANDLE block = nullptr;
    if (!bitmap && medium.tymed == TYMED_HGLOBAL && medium.hGlobal)
        block = medium.pUnkForRelease ? CopyBlock(medium.hGlobal) : std::exchange(medium.hGlobal, nullptr);
    else if (bitmap && medium.tymed == TYMED_GDI && medium.hBitmap && !medium.pUnkForRelease)
        block = std::exchange(medium.hBitmap, nullptr); // ours to give: the clipboard takes it
    // Must follow the copy, as this may free the memory CopyBlock reads.
    ReleaseStgMedium(&medium);
    // A refused block is still ours to free.
    if (block && !SetClipboardData(format.cfFormat, block))
    {
        if (bitmap)
            DeleteObject(block);
        else
            GlobalFree(block);
    }
}

bool StillCurrent(OleClipboardState& s)
{
    return s.current && tvq::display::CurrentDisplay().ClipboardSerial() == s.serial;
}

void DropCurrent(OleClipboardState& s)
{
    if (IDataObject* old = std::exchange(s.current, nullptr))
        old->Release();
}
} // namespace

bool OleInitializedHere() { return oleDepth > 0; }
} // namespace tvq::ole

using tvq::ole::oleDepth;

HRESULT OleInitialize(LPVOID reserved)
{
    const HRESULT hr = CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
    // S_FALSE counts too, so a repeated call needs its own OleUninitialize.
    if (SUCCEEDED(hr))
        ++oleDepth;
    return hr;
}

void OleUninitialize()
{
    // An unmatched call must not undo a CoInitializeEx made by other code on the thread.
    if (oleDepth == 0)
        return;
    if (--oleDepth == 0)
        OleFlushClipboard();
    CoUninitialize();
}

HRESULT OleSetClipboard(IDataObject* data)
{
    using namespace tvq::ole;
    if (!OleInitializedHere())
        return CO_E_NOTINITIALIZED;
    IEnumFORMATETC* formats = nullptr;
    if (data)
    {
        // Done before the clipboard is opened, so an object that fails here leaves the old
        // contents alone.
        const HRESULT hr = data->EnumFormatEtc(DATADIR_GET, &formats);
        if (FAILED(hr))
            return hr;
        if (!formats)
            return E_UNEXPECTED;
    }
    if (!OpenClipboard(nullptr))
    {
        if (formats)
            formats->Release();
        return CLIPBRD_E_CANT_OPEN;
    }
    EmptyClipboard();
    if (formats)
    {
        FORMATETC format;
        ULONG fetched = 0;
        // A bounded walk: an enumerator that never ends must not hang the program.
        for (int i = 0; i < 4096 && formats->Next(1, &format, &fetched) == S_OK && fetched == 1; ++i)
            PutFormat(data, format);
        formats->Release();
    }
    CloseClipboard();
    // Locked only after the rendering, so the object's GetData may itself call
    // OleIsCurrentClipboard without a deadlock.
    OleClipboardState& s = State();
    std::lock_guard guard(s.lock);
    DropCurrent(s);
    if (data)
    {
        data->AddRef();
        s.current = data;
        // Read after the changes above, so that it takes them in.
        s.serial = tvq::display::CurrentDisplay().ClipboardSerial();
    }
    return S_OK;
}

HRESULT OleGetClipboard(IDataObject** data)
{
    using namespace tvq::ole;
    if (!data)
        return E_INVALIDARG;
    *data = nullptr;
    if (!OleInitializedHere())
        return CO_E_NOTINITIALIZED;
    {
        OleClipboardState& s = State();
        std::lock_guard guard(s.lock);
        if (StillCurrent(s))
        {
            // The caller's reference is taken under the lock, before another thread can drop ours.
            s.current->AddRef();
            *data = s.current;
            return S_OK;
        }
    }
    if (!OpenClipboard(nullptr))
        return CLIPBRD_E_CANT_OPEN;
    // The bytes are copied because the handles stay the clipboard's and are not to be used once it
    // is closed.
    std::vector<DataBlock> blocks;
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format))
    {
        // A bitmap handle is not global memory, and CLIPFORMAT has 16 bits: 0x10001 would come out
        // as 1.
        if (format == CF_BITMAP || format > 0xFFFF)
            continue;
        HANDLE block = GetClipboardData(format);
        const SIZE_T size = block ? GlobalSize(block) : 0;
        const void* p = size ? GlobalLock(block) : nullptr;
        if (!p)
            continue;
        blocks.push_back({static_cast<CLIPFORMAT>(format),
                          std::vector<BYTE>(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + size)});
        GlobalUnlock(block);
    }
    CloseClipboard();
    *data = CreateBlockDataObject(std::move(blocks));
    return *data ? S_OK : E_OUTOFMEMORY;
}

HRESULT OleFlushClipboard()
{
    using namespace tvq::ole;
    if (!OleInitializedHere())
        return CO_E_NOTINITIALIZED;
    OleClipboardState& s = State();
    bool ours;
    {
        std::lock_guard guard(s.lock);
        // Asked before DropCurrent clears the pointer that StillCurrent tests.
        ours = StillCurrent(s);
        DropCurrent(s);
    }
    // Everything was rendered when it was set; what remains is to outlive the program.
    if (ours)
        tvq::display::CurrentDisplay().KeepClipboard();
    return S_OK;
}

HRESULT OleIsCurrentClipboard(IDataObject* data)
{
    using namespace tvq::ole;
    OleClipboardState& s = State();
    std::lock_guard guard(s.lock);
    // Compares plain pointers, so another interface pointer to the same object does not match.
    return data && s.current == data && StillCurrent(s) ? S_OK : S_FALSE;
}
