// Drag and drop with other programs through the display: their drags reach the drop targets of
// the program's windows (the data read from the other program only when a target asks for it),
// and the program's drags leave for their windows once the pointer leaves the program's own.
#include "platform/ole/DragInternal.h"

#include "platform/display/Display.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/Threads.h"
#include "platform/ole/Com.h"
#include "platform/ole/Ole.h"
#include "platform/user/AcceptFiles.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Resources.h"
#include "platform/user/UserValues.h"
#include "platform/user/Window.h"
#include "platform/user/WindowObject.h"
#include "platform/user/WindowSurface.h"
#include "platform/user/WindowTable.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tvq::ole
{
namespace
{
using tvq::display::ClipboardItem;

// Far more than any program offers; a source naming more is cut short.
constexpr size_t kMaxFormats = 64;

// The data of another program's drag. Each format is read from the other program at the first
// GetData that asks for it, and kept for the drag's life.
class ExternalData final : public ComObject<IDataObject>
{
public:
    explicit ExternalData(std::vector<std::string> names) : names_(std::move(names))
    {
        for (const std::string& name : names_)
            for (UINT f : tvq::user::ClipboardFormatsOfName(name))
                if (f != CF_BITMAP && formats_.size() < kMaxFormats &&
                    std::find(formats_.begin(), formats_.end(), f) == formats_.end())
                    formats_.push_back(static_cast<CLIPFORMAT>(f));
    }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_INVALIDARG;
        const HRESULT offered = QueryGetData(format);
        if (offered != S_OK)
            return offered;
        std::vector<BYTE> bytes;
        {
            std::lock_guard guard(lock_);
            auto it = read_.find(format->cfFormat);
            if (it == read_.end())
            {
                // Only the names the source offered are asked for: a source that does not answer
                // costs one time-out per format, never one per guess.
                const std::vector<std::string> names = names_;
                HANDLE block = tvq::user::BlockOfDisplayData(
                    format->cfFormat,
                    [&names](const std::string& name) -> std::optional<std::vector<std::uint8_t>>
                    {
                        if (std::find(names.begin(), names.end(), name) == names.end())
                            return std::nullopt;
                        return tvq::display::CurrentDisplay().ReadDropData(name);
                    });
                std::vector<BYTE> got;
                if (block)
                {
                    const SIZE_T size = GlobalSize(block);
                    if (const BYTE* p = size ? static_cast<const BYTE*>(GlobalLock(block)) : nullptr)
                    {
                        got.assign(p, p + size);
                        GlobalUnlock(block);
                    }
                    GlobalFree(block);
                }
                it = read_.emplace(format->cfFormat, std::move(got)).first;
            }
            bytes = it->second;
        }
        if (bytes.empty())
            return E_FAIL; // the source had nothing usable, or did not answer
        HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        if (!copy)
            return E_OUTOFMEMORY;
        std::memcpy(GlobalLock(copy), bytes.data(), bytes.size());
        GlobalUnlock(copy);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = copy;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        if (!format)
            return E_INVALIDARG;
        if (format->dwAspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        if (std::find(formats_.begin(), formats_.end(), format->cfFormat) == formats_.end())
            return DV_E_FORMATETC;
        if (!(format->tymed & TYMED_HGLOBAL))
            return DV_E_TYMED;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out)
            out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override
    {
        if (!formats)
            return E_INVALIDARG;
        *formats = nullptr;
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        std::vector<FORMATETC> list;
        for (CLIPFORMAT f : formats_)
            list.push_back(FORMATETC{f, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
        return SHCreateStdEnumFmtEtc(static_cast<UINT>(list.size()), list.data(), formats);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    const std::vector<std::string>& Names() const { return names_; }

private:
    ~ExternalData() override = default;

    std::vector<std::string> names_;
    std::vector<CLIPFORMAT> formats_;
    std::mutex lock_;
    std::map<CLIPFORMAT, std::vector<BYTE>> read_; // empty: asked for and not had
};

// Another program's drag over the program's windows, told by the display one call after another
// on a thread of its own; each target is called on its own thread.
class ExternalDrops final : public tvq::display::DropHandler
{
public:
    DWORD DragOver(tvq::display::SurfaceId, POINT pt, const std::vector<std::string>& formats, DWORD allowed,
                   DWORD keys) override
    {
        std::lock_guard guard(lock_);
        if (!data_ || data_->Names() != formats)
        {
            LeaveLocked();
            data_ = new ExternalData(formats);
        }
        TargetRef under = FindTargetUnder(pt);
        const POINTL at{pt.x, pt.y};
        if (under.window != current_.window)
        {
            LeaveTargetLocked();
            current_ = under;
            effect_ = allowed;
            if (current_.target)
            {
                HRESULT hr = E_FAIL;
                if (!OnTargetThread(current_, [&] { hr = current_.target->DragEnter(data_, keys, at, &effect_); }) ||
                    FAILED(hr))
                    effect_ = DROPEFFECT_NONE;
            }
            else
                effect_ = current_.acceptsFiles && HasFiles(data_) ? (allowed & DROPEFFECT_COPY) : DROPEFFECT_NONE;
        }
        else
        {
            ReleaseTarget(under);
            if (current_.target)
            {
                effect_ = allowed;
                HRESULT hr = E_FAIL;
                if (!OnTargetThread(current_, [&] { hr = current_.target->DragOver(keys, at, &effect_); }) || FAILED(hr))
                    effect_ = DROPEFFECT_NONE;
            }
        }
        effect_ &= allowed;
        return effect_;
    }

    void DragLeave(tvq::display::SurfaceId) override
    {
        std::lock_guard guard(lock_);
        LeaveLocked();
    }

    DWORD Drop(tvq::display::SurfaceId, POINT pt, DWORD allowed, DWORD keys) override
    {
        std::lock_guard guard(lock_);
        DWORD effect = DROPEFFECT_NONE;
        if (data_ && current_.target)
        {
            TargetRef target = std::exchange(current_, TargetRef{});
            effect = allowed;
            HRESULT hr = E_FAIL;
            if (!OnTargetThread(target,
                                [&] { hr = target.target->Drop(data_, keys, POINTL{pt.x, pt.y}, &effect); }) ||
                FAILED(hr))
                effect = DROPEFFECT_NONE;
            ReleaseTarget(target);
        }
        else if (data_ && current_.acceptsFiles && PostDropFiles(current_.window, data_, pt))
            effect = DROPEFFECT_COPY;
        LeaveLocked();
        return effect & allowed;
    }

private:
    void LeaveTargetLocked()
    {
        if (current_.target)
            OnTargetThread(current_, [&] { current_.target->DragLeave(); });
        ReleaseTarget(current_);
    }
    void LeaveLocked()
    {
        LeaveTargetLocked();
        if (data_)
            std::exchange(data_, nullptr)->Release();
        effect_ = DROPEFFECT_NONE;
    }

    std::mutex lock_;
    ExternalData* data_ = nullptr;
    TargetRef current_;
    DWORD effect_ = DROPEFFECT_NONE;
};

void InstallHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { tvq::display::CurrentDisplay().SetDropHandler(std::make_shared<ExternalDrops>()); });
}

// The program's data as other programs read it, each name once, file lists first.
std::vector<ClipboardItem> RenderForOthers(IDataObject* data)
{
    std::vector<FORMATETC> formats;
    IEnumFORMATETC* list = nullptr;
    if (SUCCEEDED(data->EnumFormatEtc(DATADIR_GET, &list)) && list)
    {
        FORMATETC f;
        ULONG fetched = 0;
        while (formats.size() < kMaxFormats && list->Next(1, &f, &fetched) == S_OK && fetched == 1)
        {
            if (f.ptd)
                CoTaskMemFree(f.ptd);
            f.ptd = nullptr;
            formats.push_back(f);
        }
        list->Release();
    }
    else
        for (UINT f : {CF_HDROP, CF_UNICODETEXT, CF_DIB, CF_BITMAP})
            formats.push_back(FORMATETC{static_cast<CLIPFORMAT>(f), nullptr, DVASPECT_CONTENT, -1,
                                        f == CF_BITMAP ? TYMED_GDI : TYMED_HGLOBAL});
    std::stable_partition(formats.begin(), formats.end(), [](const FORMATETC& f) { return f.cfFormat == CF_HDROP; });
    std::vector<ClipboardItem> items;
    for (FORMATETC f : formats)
    {
        const bool gdi = f.cfFormat == CF_BITMAP && (f.tymed & TYMED_GDI);
        if (!gdi && !(f.tymed & TYMED_HGLOBAL))
            continue;
        f.tymed = gdi ? TYMED_GDI : TYMED_HGLOBAL;
        f.dwAspect = DVASPECT_CONTENT;
        STGMEDIUM medium{};
        if (data->GetData(&f, &medium) != S_OK)
            continue;
        if (medium.tymed == f.tymed && (gdi ? static_cast<HANDLE>(medium.hBitmap) : medium.hGlobal))
            for (ClipboardItem& item :
                 tvq::user::DisplayItemsOf(f.cfFormat, gdi ? static_cast<HANDLE>(medium.hBitmap) : medium.hGlobal))
                if (std::none_of(items.begin(), items.end(), [&](const ClipboardItem& i) { return i.format == item.format; }))
                    items.push_back(std::move(item));
        ReleaseStgMedium(&medium);
    }
    return items;
}

constexpr UINT kDragProgress = WM_USER + 0x101;
constexpr UINT kDragDone = WM_USER + 0x102;
constexpr WPARAM kEscapeBit = 0x10000;
constexpr WPARAM kFinalBit = 0x20000;
constexpr WPARAM kHereBit = 0x40000;

// A report of the display as the tracker's message: the keys and flags in the low half of
// wParam, the pointer in its high half, the effect in lParam.
WPARAM PackProgress(const tvq::display::DragProgress& p)
{
    const auto x = static_cast<std::uint16_t>(p.pt.x);
    const auto y = static_cast<std::uint16_t>(p.pt.y);
    return (p.keyState & 0xFFFF) | (p.escape ? kEscapeBit : 0) | (p.ended ? kFinalBit : 0) |
           (p.overOwnSurface ? kHereBit : 0) | (WPARAM{x} << 32) | (WPARAM{y} << 48);
}
POINT PointOfProgress(WPARAM wParam)
{
    return POINT{static_cast<std::int16_t>((wParam >> 32) & 0xFFFF), static_cast<std::int16_t>((wParam >> 48) & 0xFFFF)};
}

// A window that takes drops from other programs: it has a drop target or accepts files.
bool TakesDrops(HWND window)
{
    return HasDropTarget(window) || (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
}
} // namespace

void SyncExternalDrops(HWND window)
{
    HWND root = GetAncestor(window, GA_ROOT);
    if (!root)
        return;
    bool wanted = TakesDrops(root);
    if (!wanted)
        EnumChildWindows(
            root,
            [](HWND child, LPARAM found) -> BOOL
            {
                *reinterpret_cast<bool*>(found) = TakesDrops(child);
                return !*reinterpret_cast<bool*>(found);
            },
            reinterpret_cast<LPARAM>(&wanted));
    if (wanted)
        InstallHandler();
    tvq::display::SurfaceId surface = 0;
    {
        tvq::user::TableGuard guard(tvq::user::TableLock());
        if (auto w = tvq::user::FindWindowObject(root); w && w->surface)
            surface = w->surface->id;
    }
    if (surface)
        tvq::display::CurrentDisplay().AcceptDrops(surface, wanted);
}

bool CanDragOut() { return std::string_view(tvq::display::CurrentDisplay().Name()) == "x11"; }

HRESULT DragOut(DragSession& session, IDataObject* data, IDropSource* source, DWORD okEffects, HWND tracker,
                DWORD* effect)
{
    std::vector<ClipboardItem> items = RenderForOthers(data);
    if (items.empty())
        return S_FALSE; // nothing another program could take: the drag stays within the program
    auto& display = tvq::display::CurrentDisplay();
    DWORD result = DROPEFFECT_NONE;
    auto progress = [tracker](const tvq::display::DragProgress& p)
    {
        PostMessageW(tracker, kDragProgress, PackProgress(p), p.effect);
    };
    std::thread worker(
        [&, items = std::move(items)]() mutable
        {
            result = display.DoDrag(std::move(items), okEffects & 7, progress);
            PostMessageW(tracker, kDragDone, 0, 0);
        });
    HRESULT hr = S_OK;
    bool ended = false; // the source ended it (cancelled or failed)
    bool finalSeen = false;  // the display's last report came
    bool workerDone = false; // and DoDrag returned
    bool quit = false;
    int quitCode = 0;
    bool droppedHere = false; // the button went up over the program's own windows
    // A report of the display: the source is asked whether to go on and told the effect; the
    // last one (the button went up, or Escape) gives the result. Over the program's own windows
    // the session calls their targets with the data object itself, as within the program.
    const auto Tell = [&](const MSG& msg)
    {
        const bool escape = (msg.wParam & kEscapeBit) != 0;
        const bool final = (msg.wParam & kFinalBit) != 0;
        const bool here = (msg.wParam & kHereBit) != 0;
        DWORD keys = static_cast<DWORD>(msg.wParam & 0xFFFF);
        if (final)
            keys &= ~DWORD{MK_LBUTTON | MK_RBUTTON | MK_MBUTTON}; // the drag is over: the button went up
        const HRESULT answer = source->QueryContinueDrag(escape, keys);
        if (answer == DRAGDROP_S_CANCEL || FAILED(answer) || (final && escape))
        {
            hr = FAILED(answer) ? answer : DRAGDROP_S_CANCEL;
            ended = true;
            display.CancelDrag();
            return;
        }
        if (final)
        {
            hr = DRAGDROP_S_DROP;
            droppedHere = here;
            return;
        }
        if (here)
        {
            // As within the program, the target hears nothing more once the source drops.
            if (answer != DRAGDROP_S_DROP)
                session.Track(PointOfProgress(msg.wParam), keys);
            return;
        }
        session.Leave();
        if (source->GiveFeedback(static_cast<DWORD>(msg.lParam)) == DRAGDROP_S_USEDEFAULTCURSORS)
            SetCursor(LoadCursorW(nullptr, msg.lParam ? IDC_ARROW : IDC_NO));
    };
    for (;;)
    {
        MSG msg;
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0)
        {
            // The program is ending: the drag ends with it, the quit message stays for its loop.
            if (got == 0)
            {
                quit = true;
                quitCode = static_cast<int>(msg.wParam);
            }
            display.CancelDrag();
            if (!ended)
                hr = DRAGDROP_S_CANCEL;
            ended = true;
            if (got < 0)
                break;
            continue;
        }
        if (msg.hwnd == tracker && msg.message == kDragDone)
        {
            workerDone = true;
            if (finalSeen)
                break;
            continue;
        }
        if (msg.hwnd == tracker && msg.message == kDragProgress)
        {
            if (!finalSeen)
            {
                finalSeen = (msg.wParam & kFinalBit) != 0;
                if (!ended)
                    Tell(msg);
            }
            if (finalSeen && workerDone)
                break;
            continue;
        }
        if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
            (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST))
            continue; // the drag's own input, as within the program
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    worker.join();
    if (quit)
        PostQuitMessage(quitCode);
    if (ended || hr != DRAGDROP_S_DROP)
    {
        *effect = DROPEFFECT_NONE;
        return ended ? hr : DRAGDROP_S_CANCEL;
    }
    *effect = droppedHere ? session.Drop() : result & okEffects;
    return DRAGDROP_S_DROP;
}
} // namespace tvq::ole

// Windows that get or lose WS_EX_ACCEPTFILES are marked for drops of other programs, however the
// style came: watched from the program's start.
extern "C" const bool tvq_ole_accept_files_watched = []
{
    tvq::user::SetAcceptFilesWatcher(&tvq::ole::SyncExternalDrops);
    return true;
}();
