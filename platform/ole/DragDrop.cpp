// Drop target registration and DoDragDrop's modal loop. The loop takes the pointer with a
// hidden window of its own, reads the input messages itself (they are not dispatched while a
// drag runs) and passes the others on, so that the program keeps painting.
#include "platform/ole/DragDrop.h"

#include "platform/kernel/GlobalMemory.h"
#include "platform/ole/DropFiles.h"
#include "platform/ole/Ole.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Resources.h"
#include "platform/user/UserValues.h"
#include "platform/user/Window.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace tvq::ole
{
namespace
{
struct Targets
{
    std::mutex lock;
    std::map<HWND, IDropTarget*> byWindow;
};

Targets& TargetTable()
{
    static auto* targets = new Targets; // never destroyed: other threads may use it at exit
    return *targets;
}

// Lets go of the targets of windows destroyed without RevokeDragDrop (called with the lock held;
// gives the targets back to release outside it).
std::vector<IDropTarget*> TakeStale(Targets& t)
{
    std::vector<IDropTarget*> stale;
    for (auto it = t.byWindow.begin(); it != t.byWindow.end();)
        if (!IsWindow(it->first))
        {
            stale.push_back(it->second);
            it = t.byWindow.erase(it);
        }
        else
            ++it;
    return stale;
}

void ReleaseAll(const std::vector<IDropTarget*>& targets)
{
    for (IDropTarget* t : targets)
        t->Release();
}

void ReleaseStale()
{
    Targets& t = TargetTable();
    std::vector<IDropTarget*> stale;
    {
        std::lock_guard guard(t.lock);
        stale = TakeStale(t);
    }
    ReleaseAll(stale);
}

// What lies under the pointer: the nearest window up from the deepest one that has a target,
// or failing that accepts files.
struct Under
{
    HWND window = nullptr;
    IDropTarget* target = nullptr; // held
    bool acceptsFiles = false;
};

Under FindUnder(POINT pt)
{
    Under under;
    std::vector<IDropTarget*> stale;
    {
        Targets& t = TargetTable();
        std::lock_guard guard(t.lock);
        stale = TakeStale(t);
        for (HWND w = WindowFromPoint(pt); w; w = GetAncestor(w, GA_PARENT))
        {
            if (auto it = t.byWindow.find(w); it != t.byWindow.end())
            {
                under.window = w;
                under.target = it->second;
                under.target->AddRef();
                break;
            }
            if (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)
            {
                under.window = w;
                under.acceptsFiles = true;
                break;
            }
        }
    }
    ReleaseAll(stale);
    return under;
}

DWORD KeyStateNow()
{
    DWORD state = 0;
    const auto down = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
    if (down(VK_LBUTTON))
        state |= MK_LBUTTON;
    if (down(VK_RBUTTON))
        state |= MK_RBUTTON;
    if (down(VK_MBUTTON))
        state |= MK_MBUTTON;
    if (down(VK_SHIFT))
        state |= MK_SHIFT;
    if (down(VK_CONTROL))
        state |= MK_CONTROL;
    if (down(VK_MENU))
        state |= MK_ALT;
    return state;
}

bool HasFiles(IDataObject* data)
{
    FORMATETC f{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return data->QueryGetData(&f) == S_OK;
}

// WM_DROPFILES for a window that accepts files: a block of its own, with the drop point in its
// client area; a malformed CF_HDROP block posts nothing.
bool PostDropFiles(HWND window, IDataObject* data, POINT pt)
{
    std::vector<BYTE> bytes;
    if (!ReadHGlobal(data, CF_HDROP, bytes))
        return false;
    const auto files = tvq::user::FilesOfDropBlock(bytes.data(), bytes.size());
    if (!files || files->empty())
        return false;
    std::vector<BYTE> block = tvq::user::DropBlockOfFiles(*files);
    DROPFILES header;
    std::memcpy(&header, block.data(), sizeof header);
    RECT client{};
    GetClientRect(window, &client);
    ScreenToClient(window, &pt);
    header.pt = pt;
    header.fNC = !(pt.x >= client.left && pt.x < client.right && pt.y >= client.top && pt.y < client.bottom);
    std::memcpy(block.data(), &header, sizeof header);
    HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE, block.size());
    if (!drop)
        return false;
    std::memcpy(GlobalLock(drop), block.data(), block.size());
    GlobalUnlock(drop);
    if (!PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0))
    {
        GlobalFree(drop);
        return false;
    }
    return true;
}

constexpr char16_t kTrackerClass[] = u"TvqDragTracker";

LRESULT CALLBACK TrackerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateTracker()
{
    static const bool registered = []
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = TrackerProc;
        wc.lpszClassName = kTrackerClass;
        return RegisterClassExW(&wc) != 0;
    }();
    if (!registered)
        return nullptr;
    return CreateWindowExW(0, kTrackerClass, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// One drag: the target under the pointer and what it last answered.
class DragSession
{
public:
    DragSession(IDataObject* data, IDropSource* source, DWORD ok) : data_(data), source_(source), ok_(ok) {}
    ~DragSession() { Leave(); }

    // The pointer or the keys changed: the target under pt hears of it, the source is told the effect.
    void Track(POINT pt, DWORD keys)
    {
        pt_ = pt;
        keys_ = keys;
        Under under = FindUnder(pt);
        const POINTL at{pt.x, pt.y};
        if (under.window != current_.window)
        {
            Leave();
            current_ = under;
            effect_ = ok_;
            if (current_.target)
            {
                if (FAILED(current_.target->DragEnter(data_, keys, at, &effect_)))
                    effect_ = DROPEFFECT_NONE;
            }
            else
                effect_ = current_.acceptsFiles && HasFiles(data_) ? (ok_ & DROPEFFECT_COPY) : DROPEFFECT_NONE;
        }
        else
        {
            if (under.target)
                under.target->Release();
            if (current_.target)
            {
                effect_ = ok_;
                if (FAILED(current_.target->DragOver(keys, at, &effect_)))
                    effect_ = DROPEFFECT_NONE;
            }
        }
        effect_ &= ok_ | DROPEFFECT_SCROLL;
        if (source_->GiveFeedback(effect_) == DRAGDROP_S_USEDEFAULTCURSORS)
            SetCursor(LoadCursorW(nullptr, (effect_ & ~DROPEFFECT_SCROLL) ? IDC_ARROW : IDC_NO));
    }

    // The source asked for the drop: the effect it had.
    DWORD Drop()
    {
        DWORD effect = effect_ & ~DROPEFFECT_SCROLL;
        if (current_.target)
        {
            if (effect == DROPEFFECT_NONE)
                return DROPEFFECT_NONE; // the target hears DragLeave
            IDropTarget* target = std::exchange(current_.target, nullptr);
            current_.window = nullptr;
            if (FAILED(target->Drop(data_, keys_, POINTL{pt_.x, pt_.y}, &effect)))
                effect = DROPEFFECT_NONE;
            target->Release();
            return effect & ok_;
        }
        if (current_.acceptsFiles && effect != DROPEFFECT_NONE && PostDropFiles(current_.window, data_, pt_))
            return DROPEFFECT_COPY;
        return DROPEFFECT_NONE;
    }

private:
    void Leave()
    {
        if (IDropTarget* target = std::exchange(current_.target, nullptr))
        {
            target->DragLeave();
            target->Release();
        }
        current_ = Under{};
    }

    IDataObject* data_;
    IDropSource* source_;
    DWORD ok_;
    Under current_;
    DWORD effect_ = DROPEFFECT_NONE;
    POINT pt_{};
    DWORD keys_ = 0;
};

bool IsInput(UINT message)
{
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || (message >= WM_KEYFIRST && message <= WM_KEYLAST);
}
} // namespace
} // namespace tvq::ole

HRESULT RegisterDragDrop(HWND window, IDropTarget* target)
{
    using namespace tvq::ole;
    if (!OleInitializedHere())
        return E_OUTOFMEMORY;
    if (!target)
        return E_INVALIDARG;
    ReleaseStale();
    if (!window || !IsWindow(window))
        return DRAGDROP_E_INVALIDHWND;
    Targets& t = TargetTable();
    HRESULT hr = S_OK;
    {
        std::lock_guard guard(t.lock);
        if (t.byWindow.count(window))
            hr = DRAGDROP_E_ALREADYREGISTERED;
        else
        {
            target->AddRef();
            t.byWindow[window] = target;
        }
    }
    return hr;
}

HRESULT RevokeDragDrop(HWND window)
{
    using namespace tvq::ole;
    ReleaseStale();
    if (!window || !IsWindow(window))
        return DRAGDROP_E_INVALIDHWND;
    Targets& t = TargetTable();
    IDropTarget* target = nullptr;
    {
        std::lock_guard guard(t.lock);
        if (auto it = t.byWindow.find(window); it != t.byWindow.end())
        {
            target = it->second;
            t.byWindow.erase(it);
        }
    }
    if (!target)
        return DRAGDROP_E_NOTREGISTERED;
    target->Release();
    return S_OK;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect)
{
    using namespace tvq::ole;
    if (!data || !source || !effect)
        return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    HWND tracker = CreateTracker();
    if (!tracker)
        return E_OUTOFMEMORY;
    // The window that had the pointer hears WM_CAPTURECHANGED and does not get it back.
    SetCapture(tracker);
    HRESULT hr;
    {
        DragSession session(data, source, okEffects);
        // Where the pointer was at the message that started the drag: input queued since then
        // is the drag's own.
        const DWORD at = GetMessagePos();
        POINT pt{static_cast<SHORT>(at & 0xFFFF), static_cast<SHORT>(at >> 16)};
        DWORD keys = KeyStateNow();
        bool escape = false;
        bool changed = true;
        for (;;)
        {
            hr = source->QueryContinueDrag(escape, keys);
            if (hr != S_OK)
                break;
            if (changed)
            {
                session.Track(pt, keys);
                changed = false;
            }
            MSG msg;
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got <= 0)
            {
                // The program is ending: the quit message stays for its own loop.
                if (got == 0)
                    PostQuitMessage(static_cast<int>(msg.wParam));
                hr = DRAGDROP_S_CANCEL;
                break;
            }
            if (IsInput(msg.message))
            {
                if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
                    escape = true;
                if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
                    pt = msg.pt;
                keys = KeyStateNow();
                changed = true;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (hr == DRAGDROP_S_DROP)
            *effect = session.Drop();
    }
    if (GetCapture() == tracker)
        ReleaseCapture();
    DestroyWindow(tracker);
    return hr;
}
