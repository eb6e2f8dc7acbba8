// Drag and drop of file lists: the data object, its enumerator, the drag source, the drag's
// start and the copy-or-move question.
#include "browser/BrowserDragDrop.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/MenuTexts.h"
#include "image/NImage.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/ole/Com.h"
#include "platform/user/Clipboard.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/Resources.h"
#include "ui/NMenuBar.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <cstring>
#include <new>

// Carries a list of file paths from a window to a drop target through OLE. StartFileDrag packs the
// paths with MakeDropFilesBlock, stores the block in a CDataObject under CF_HDROP and runs
// DoDragDrop with a CDragSource, which decides when the drag ends. Targets read formats through
// GetData or a CEnumFormatEtc, a snapshot of the format list. On the receiving side DroppedPaths
// unpacks such a block, while ChooseDropAction and NarrowDropAction settle on a number: 0 nothing,
// 1 copy, 2 move. DragState is shared with the rest of the program and is cleared when DoDragDrop
// has returned.
DragStateRecord DragState;

namespace
{
// The QueryInterface body shared by the three COM classes here. Each answers only to IUnknown and
// its one interface; a granted pointer carries a reference the caller must release, and a refused
// request leaves null in the out pointer.
template <class Interface> HRESULT AnswerInterface(Interface* self, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == tvq_iid_of<Interface>())
    {
        *object = self;
        self->AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Null stands for an empty list and also for a failed allocation. The CEnumFormatEtc constructor
// turns either into a count of 0, so the enumerator never indexes a null array. Its count is
// computed from formats, so formats has to stay declared ahead of count in the class.
FORMATETC* CopyFormats(const FORMATETC* formats, ULONG count)
{
    if (!formats || count == 0)
        return nullptr;
    auto* copy = new (std::nothrow) FORMATETC[count];
    if (copy)
        std::copy_n(formats, count, copy);
    return copy;
}

constexpr UINT kDropCopy = 248;
constexpr UINT kDropMove = 249;
} // namespace

// CDataObject ------------------------------------------------------------------------------------

CDataObject::~CDataObject()
{
    delete[] formats;
    // The object owns every medium it stores, so the handles are freed here, before the array that
    // holds them.
    for (ULONG i = 0; i < count; ++i)
        ReleaseStgMedium(&media[i]);
    delete[] media;
}

HRESULT CDataObject::QueryInterface(REFIID riid, void** object)
{
    return AnswerInterface<IDataObject>(this, riid, object);
}
ULONG CDataObject::AddRef()
{
    return ++refs;
}
ULONG CDataObject::Release()
{
    // The new count is kept in a local because refs is gone once the object has deleted itself.
    const ULONG left = --refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CDataObject::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    if (!format || !medium)
        return E_INVALIDARG;
    *medium = STGMEDIUM{};
    for (ULONG i = 0; i < count; ++i)
    {
        const FORMATETC& f = formats[i];
        // The tymed fields are bit masks, so one shared bit is enough, while aspect, format and
        // index must be equal. The caller receives a duplicate that it releases itself; the stored
        // medium stays for further requests.
        if ((f.tymed & format->tymed) && f.dwAspect == format->dwAspect && f.cfFormat == format->cfFormat &&
            f.lindex == format->lindex)
            return CopyStgMedium(&media[i], medium);
    }
    return DV_E_FORMATETC;
}

HRESULT CDataObject::GetDataHere(FORMATETC*, STGMEDIUM*)
{
    return E_NOTIMPL;
}

HRESULT CDataObject::QueryGetData(FORMATETC* format)
{
    if (!format)
        return DV_E_FORMATETC;
    if (!(format->dwAspect & DVASPECT_CONTENT))
        return DV_E_DVASPECT;
    if (count == 0)
        return DV_E_TYMED;
    HRESULT verdict = DV_E_TYMED;
    for (ULONG i = 0; i < count; ++i)
    {
        const bool tymed = (formats[i].tymed & format->tymed) != 0;
        if (tymed && formats[i].cfFormat == format->cfFormat)
            return S_OK;
        // The last entry examined decides the error: DV_E_CLIPFORMAT if its medium type suited but
        // its format did not, DV_E_TYMED if the medium type already failed.
        verdict = tymed ? DV_E_CLIPFORMAT : DV_E_TYMED;
    }
    return verdict;
}

HRESULT CDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out)
{
    // A null target device tells the caller that the data does not vary by device, which goes with
    // the DATA_S_SAMEFORMATETC answer.
    if (out)
        out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT CDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release)
{
    if (!format || !medium)
        return E_INVALIDARG;
    // Both arrays are built one entry larger before the object changes, so each failure below
    // leaves the stored formats, media and count as they were.
    auto* newFormats = new (std::nothrow) FORMATETC[count + 1]();
    auto* newMedia = new (std::nothrow) STGMEDIUM[count + 1]();
    if (!newFormats || !newMedia)
    {
        delete[] newFormats;
        delete[] newMedia;
        return E_OUTOFMEMORY;
    }
    std::copy_n(formats, count, newFormats);
    std::copy_n(media, count, newMedia);
    newFormats[count] = *format;
    // With release set the medium is taken over as it is, and only on success: after a failure it
    // still belongs to the caller. Otherwise a duplicate is stored and the caller keeps its own.
    if (release)
        newMedia[count] = *medium;
    else if (const HRESULT copied = CopyStgMedium(medium, &newMedia[count]); FAILED(copied))
    {
        delete[] newFormats;
        delete[] newMedia;
        return copied;
    }
    // Only the old arrays go. Their media were copied bit by bit into the new array and live on
    // there, so ReleaseStgMedium here would free handles still in use.
    delete[] formats;
    delete[] media;
    formats = newFormats;
    media = newMedia;
    ++count;
    return S_OK;
}

HRESULT CDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    // Only the formats that can be read are listed; for the set direction OLE is told to look in
    // the registry. The enumerator copies the array, so a later SetData that replaces it does not
    // disturb a running enumeration.
    if (direction != DATADIR_GET)
        return OLE_S_USEREG;
    *out = new (std::nothrow) CEnumFormatEtc(formats, count);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*)
{
    return E_NOTIMPL;
}
HRESULT CDataObject::DUnadvise(DWORD)
{
    return E_NOTIMPL;
}
HRESULT CDataObject::EnumDAdvise(IEnumSTATDATA**)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

// CEnumFormatEtc ---------------------------------------------------------------------------------

CEnumFormatEtc::CEnumFormatEtc(const FORMATETC* source, ULONG entries, ULONG start)
    : formats(CopyFormats(source, entries)), position(start), count(formats ? entries : 0)
{
}

CEnumFormatEtc::~CEnumFormatEtc()
{
    delete[] formats;
}

HRESULT CEnumFormatEtc::QueryInterface(REFIID riid, void** object)
{
    return AnswerInterface<IEnumFORMATETC>(this, riid, object);
}
ULONG CEnumFormatEtc::AddRef()
{
    return ++refs;
}
ULONG CEnumFormatEtc::Release()
{
    const ULONG left = --refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CEnumFormatEtc::Next(ULONG wanted, FORMATETC* out, ULONG* fetched)
{
    if (wanted == 0 || !out || position >= count)
        return S_FALSE;
    // Without a fetched counter the caller could not learn how many entries arrived, so null is
    // accepted only for a request of one.
    if (!fetched && wanted != 1)
        return S_FALSE;
    if (fetched)
        *fetched = 0;
    ULONG copied = 0;
    // Stops at the end of the list or of the request, whichever comes first: with 3 entries,
    // position 2 and 5 wanted, one is copied and position becomes 3.
    while (position < count && copied < wanted)
        out[copied++] = formats[position++];
    if (fetched)
        *fetched = copied;
    return S_OK;
}

HRESULT CEnumFormatEtc::Skip(ULONG skipped)
{
    // The sum is made in 64 bits: position 1 plus a skip of 0xFFFFFFFF would wrap to 0 in a ULONG
    // and pass the test.
    if (static_cast<ULONGLONG>(position) + skipped >= count)
        return S_FALSE;
    position += skipped;
    return S_OK;
}

HRESULT CEnumFormatEtc::Reset()
{
    position = 0;
    return S_OK;
}

HRESULT CEnumFormatEtc::Clone(IEnumFORMATETC** copy)
{
    // The clone gets its own copy of the formats and starts at the current position, not at the
    // beginning.
    if (!copy)
        return S_FALSE;
    *copy = new (std::nothrow) CEnumFormatEtc(formats, count, position);
    return *copy ? S_OK : E_OUTOFMEMORY;
}

// CDragSource ------------------------------------------------------------------------------------

HRESULT CDragSource::QueryInterface(REFIID riid, void** object)
{
    return AnswerInterface<IDropSource>(this, riid, object);
}
ULONG CDragSource::AddRef()
{
    return ++refs;
}
ULONG CDragSource::Release()
{
    const ULONG left = --refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CDragSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState)
{
    // Escape is tested first, so it cancels even if the button is released at the same moment. The
    // drag lives as long as the left button is down, so its release is the drop.
    if (escapePressed)
        return DRAGDROP_S_CANCEL;
    if (!(keyState & MK_LBUTTON))
        return DRAGDROP_S_DROP;
    return S_OK;
}

HRESULT CDragSource::GiveFeedback(DWORD)
{
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

// File lists -------------------------------------------------------------------------------------

std::vector<BYTE> MakeDropFilesBlock(const WCHAR* paths, size_t length, POINT point, BOOL nonClient)
{
    const size_t units = paths ? length : 0;
    // Room for the list and its closing NUL, rounded up to whole 32-byte blocks.
    const size_t size = (22 + 2 * units) / 32 * 32 + 32;
    // Ten units need 20 header bytes, 20 for text and 2 for the NUL: 42 / 32 * 32 + 32 gives 64.
    // An exact fit still gains a block, as five units need 32 and get 64. The zero fill supplies
    // the closing NUL, so the text is copied without one.
    std::vector<BYTE> block(size, 0);
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    header.pt = point;
    header.fNC = nonClient;
    header.fWide = TRUE;
    std::memcpy(block.data(), &header, sizeof header);
    if (units)
        std::memcpy(block.data() + sizeof header, paths, units * sizeof(WCHAR));
    return block;
}

std::vector<std::u16string> DroppedPaths(HDROP drop)
{
    HGLOBAL block = reinterpret_cast<HGLOBAL>(drop);
    const SIZE_T size = block ? GlobalSize(block) : 0;
    const auto* bytes = size ? static_cast<const BYTE*>(GlobalLock(block)) : nullptr;
    if (!bytes)
        return {};
    // The paths are parsed into strings of their own while the block is locked; the block itself
    // is not freed here and stays with the caller.
    auto files = tvq::user::FilesOfDropBlock(bytes, size);
    GlobalUnlock(block);
    return files ? *files : std::vector<std::u16string>();
}

std::u16string JoinDragPaths(const std::vector<std::u16string>& paths)
{
    std::u16string joined;
    // Each path ends with a NUL and one more ends the list, so "a" and "b" become a, NUL, b, NUL,
    // NUL. An empty path would look like that end and hide the paths after it, so it is skipped.
    for (const std::u16string& path : paths)
        if (!path.empty())
            (joined += path) += u'\0';
    joined += u'\0';
    return joined;
}

namespace
{
// The drag picture from the picture, or from the window when there is none.
void InitializeDragImage(IDragSourceHelper* helper, IDataObject* data, HWND window, POINT cursor,
                         const NImage* picture)
{
    if (!picture || !picture->valid)
    {
        helper->InitializeFromWindow(window, &cursor, data);
        return;
    }
    NImage copy;
    if (!copy.CopyFrom(*picture))
        return;
    copy.DeselectBitmap();
    SHDRAGIMAGE image{};
    image.sizeDragImage = SIZE{copy.width, copy.height};
    // The cursor holds the picture at its centre: 96 by 64 pixels gives the offset 48, 32.
    image.ptOffset = POINT{copy.width / 2, copy.height / 2};
    image.hbmpDragImage = static_cast<HBITMAP>(CopyImage(copy.bitmap, IMAGE_BITMAP, 0, 0, LR_COPYRETURNORG));
    image.crColorKey = 0xFFFF;
    if (image.hbmpDragImage && FAILED(helper->InitializeFromBitmap(&image, data)))
        DeleteObject(image.hbmpDragImage);
}
} // namespace

void StartFileDrag(HWND window, const WCHAR* paths, size_t length, DWORD allowedEffects, const NImage* picture)
{
    auto* source = new (std::nothrow) CDragSource();
    auto* data = new (std::nothrow) CDataObject();
    if (!source || !data)
    {
        if (source)
            source->Release();
        if (data)
            data->Release();
        return;
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    // The point is in screen coordinates, which is what the TRUE for the non-client flag tells the
    // reader of the block.
    const std::vector<BYTE> block = MakeDropFilesBlock(paths, length, cursor, TRUE);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, block.size());
    void* at = memory ? GlobalLock(memory) : nullptr;
    if (!at)
    {
        if (memory)
            GlobalFree(memory);
        source->Release();
        data->Release();
        return;
    }
    std::memcpy(at, block.data(), block.size());
    GlobalUnlock(memory);
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = memory;
    // TRUE hands the memory to the data object, whose destructor then frees it. Only when SetData
    // fails is it still ours to free.
    if (FAILED(data->SetData(&format, &medium, TRUE)))
    {
        GlobalFree(memory);
        source->Release();
        data->Release();
        return;
    }
    IDragSourceHelper* helper = nullptr;
    // The helper only adds the drag picture; if it cannot be created the drag runs without one.
    if (SUCCEEDED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDragSourceHelper,
                                   reinterpret_cast<void**>(&helper))) &&
        helper)
        InitializeDragImage(helper, data, window, cursor, picture);
    DWORD effect = DROPEFFECT_NONE;
    // Blocks until the drop or the cancel, calling the source and the target meanwhile. Our
    // references and DragState must therefore last until it returns.
    DoDragDrop(data, source, allowedEffects, &effect);
    if (helper)
        helper->Release();
    data->Release();
    source->Release();
    DragState.SourceWindow = nullptr;
    DragState.SourceItem = 0;
}

int ChooseDropAction(HWND, POINT point)
{
    // With the question switched off the answer is move; NarrowDropAction can turn it into a copy
    // when the source does not allow moving.
    if (AppSettings.GeneralShowDragDropDialog == 0)
        return 2;
    HMENU resource = LoadMenuW(InstanceHandle, u"DROPMENU");
    HMENU popup = resource ? GetSubMenu(resource, 0) : nullptr;
    UINT chosen = 0;
    if (popup)
    {
        ApplyDropMenuTexts(popup);
        if (AppSettings.GeneralOwnerdrawnMenu)
            SetMenuOwnerDraw(popup, true);
        const UINT flags = TPM_RETURNCMD | TPM_VERTICAL;
        NWinApp* app = NGetWinApp();
        NWinThreadData* thread = app ? app->GetThreadData() : nullptr;
        // Both branches return the chosen command rather than post it, and 0 when the menu is
        // dismissed. The menu opens ten pixels up and left of the drop point, so a drop at 300,
        // 200 puts its corner at 290, 190.
        if (thread && thread->menuBar)
            chosen = static_cast<UINT>(thread->menuBar->TrackPopupMenu(popup, point.x - 10, point.y - 10, flags));
        else
            chosen = static_cast<UINT>(
                TrackPopupMenu(popup, flags, point.x - 10, point.y - 10, 0, GetForegroundWindow(), nullptr));
    }
    // Destroying the loaded menu destroys its submenu too, so popup needs no call of its own.
    if (resource)
        DestroyMenu(resource);
    return chosen == kDropCopy ? 1 : chosen == kDropMove ? 2 : 0;
}

int NarrowDropAction(int action, DWORD allowed)
{
    // The wanted action wins if the source allows it, otherwise the other one is taken: a move
    // with only DROPEFFECT_COPY allowed becomes 1. With neither allowed, or with action 0, nothing
    // is done.
    const bool copy = allowed & DROPEFFECT_COPY, move = allowed & DROPEFFECT_MOVE;
    if (action == 2)
        return move ? 2 : copy ? 1 : 0;
    if (action == 1)
        return copy ? 1 : move ? 2 : 0;
    return 0;
}
