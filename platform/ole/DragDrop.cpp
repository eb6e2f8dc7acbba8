// Drop target registration and DoDragDrop's modal loop. The loop takes the pointer with a
// hidden window of its own, reads the input messages itself (they are not dispatched while a
// drag runs) and passes the others on, so that the program keeps painting. A target registered
// by another thread is called through a hidden window of that thread.
#include "platform/ole/DragDrop.h"

#include "platform/ole/DragInternal.h"

#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/Threads.h"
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
// One registration: the table's own reference to the target, and the thread that called
// RegisterDragDrop with its proxy window. Calls to the target are made on that thread, whichever
// thread runs the drag.
struct Registered
{
    IDropTarget* target;
    HWND proxy;
    DWORD thread;
};

// The registrations of all threads, at most one for each window. The lock guards the map only;
// targets are called and released outside it, because their code may come back into these
// functions and the mutex cannot be taken twice by one thread.
struct Targets
{
    std::mutex lock;
    std::map<HWND, Registered> byWindow;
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
    // erase gives the next valid iterator, so only the other branch steps forward.
    for (auto it = t.byWindow.begin(); it != t.byWindow.end();)
        if (!IsWindow(it->first))
        {
            stale.push_back(it->second.target);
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

constexpr char16_t kProxyClass[] = u"TvqDropCallProxy";
constexpr UINT kRunCall = WM_USER + 0x100;

// Runs the function whose address is in lParam. The answer 1 tells OnTargetThread that it ran;
// other messages, and a kRunCall without a function, get the default handling.
LRESULT CALLBACK ProxyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRunCall && lParam)
    {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The hidden window through which other threads call this thread's targets.
HWND ProxyOfThisThread()
{
    // The class is registered once for the whole program, on first use; the windows are one for
    // each thread.
    static const bool registered = []
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ProxyProc;
        wc.lpszClassName = kProxyClass;
        return RegisterClassExW(&wc) != 0;
    }();
    thread_local HWND proxy = nullptr;
    // Made again if the earlier window has been destroyed. Null when the class or the window could
    // not be made, which RegisterDragDrop reports as a failure.
    if (registered && (!proxy || !IsWindow(proxy)))
        proxy = CreateWindowExW(0, kProxyClass, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    return proxy;
}
} // namespace

// Climbs from the innermost window at pt through its parents and stops at the first that is
// registered or accepts files, so a child without either passes the drag to its parent. All fields
// stay at their defaults when none is found.
TargetRef FindTargetUnder(POINT pt)
{
    TargetRef under;
    std::vector<IDropTarget*> stale;
    {
        Targets& t = TargetTable();
        std::lock_guard guard(t.lock);
        stale = TakeStale(t);
        for (HWND w = WindowFromPoint(pt); w; w = GetAncestor(w, GA_PARENT))
        {
            // Asked before the file style, so a window that has both is treated as a registered
            // target.
            if (auto it = t.byWindow.find(w); it != t.byWindow.end())
            {
                under.window = w;
                under.target = it->second.target;
                under.proxy = it->second.proxy;
                under.thread = it->second.thread;
                // Taken under the lock, so that a RevokeDragDrop on another thread cannot drop the
                // last reference before the caller uses the target. ReleaseTarget gives it back.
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
    // Only now that the lock is free, since Release may run the program's code.
    ReleaseAll(stale);
    return under;
}

void ReleaseTarget(TargetRef& ref)
{
    // The pointer is taken out of ref before Release, so code running inside Release cannot find
    // it there and release it twice.
    if (IDropTarget* target = std::exchange(ref.target, nullptr))
        target->Release();
    ref = TargetRef{};
}

// Runs call on the thread that registered the target and returns once it has finished; false means
// it did not run. The callers start with E_FAIL as their result, so a call that did not run counts
// as a refusal.
bool OnTargetThread(const TargetRef& ref, const std::function<void()>& call)
{
    if (ref.thread == GetCurrentThreadId())
    {
        call();
        return true;
    }
    // SendMessageW waits for the answer, so the other thread can safely use call and the caller's
    // local variables by reference. That thread has to be handling messages for this to return.
    return ref.proxy && SendMessageW(ref.proxy, kRunCall, 0, reinterpret_cast<LPARAM>(&call)) == 1;
}

DWORD KeyStateNow()
{
    DWORD state = 0;
    // The high bit of GetKeyState means the key is down; the low bit is only the toggle state.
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
    // The block is read and taken apart into file names, then built anew, so the window gets a
    // well-formed block whatever layout the data object used.
    std::vector<BYTE> bytes;
    if (!ReadHGlobal(data, CF_HDROP, bytes))
        return false;
    const auto files = tvq::user::FilesOfDropBlock(bytes.data(), bytes.size());
    if (!files || files->empty())
        return false;
    std::vector<BYTE> block = tvq::user::DropBlockOfFiles(*files);
    DROPFILES header;
    // The header is copied out, changed and copied back, because the byte vector holds no
    // DROPFILES object to write to directly.
    std::memcpy(&header, block.data(), sizeof header);
    RECT client{};
    GetClientRect(window, &client);
    ScreenToClient(window, &pt);
    header.pt = pt;
    // True when the point lies outside the client area. The right and bottom edges are outside: in
    // a client area 200 wide and 100 high, (199, 50) is inside and (200, 50) is not.
    header.fNC = !(pt.x >= client.left && pt.x < client.right && pt.y >= client.top && pt.y < client.bottom);
    std::memcpy(block.data(), &header, sizeof header);
    HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE, block.size());
    if (!drop)
        return false;
    std::memcpy(GlobalLock(drop), block.data(), block.size());
    GlobalUnlock(drop);
    // Once posted, the block belongs to the receiving window; it is freed here only if posting
    // failed.
    if (!PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0))
    {
        GlobalFree(drop);
        return false;
    }
    return true;
}

namespace
{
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

bool IsInput(UINT message)
{
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || (message >= WM_KEYFIRST && message <= WM_KEYLAST);
}
} // namespace

// Called for each change of pointer or keys. A new window means DragLeave for the old target and
// DragEnter for the new one; the same window means DragOver. The target's answer is then limited
// to what the source allows and shown through the source's feedback.
void DragSession::Track(POINT pt, DWORD keys)
{
    pt_ = pt;
    keys_ = keys;
    TargetRef under = FindTargetUnder(pt);
    const POINTL at{pt.x, pt.y};
    if (under.window != current_.window)
    {
        Leave();
        // The reference that FindTargetUnder took passes to current_ and is held until Leave or
        // Drop.
        current_ = under;
        // The effect goes in as what the source allows and comes back as what the target chose.
        effect_ = ok_;
        if (current_.target)
        {
            HRESULT hr = E_FAIL;
            OnTargetThread(current_, [&] { hr = current_.target->DragEnter(data_, keys, at, &effect_); });
            if (FAILED(hr))
                effect_ = DROPEFFECT_NONE;
        }
        else
            effect_ = current_.acceptsFiles && HasFiles(data_) ? (ok_ & DROPEFFECT_COPY) : DROPEFFECT_NONE;
    }
    else
    {
        // current_ already holds a reference to this target, so the second one is given back. A
        // window that only accepts files keeps the effect worked out when it was entered.
        ReleaseTarget(under);
        if (current_.target)
        {
            effect_ = ok_;
            HRESULT hr = E_FAIL;
            OnTargetThread(current_, [&] { hr = current_.target->DragOver(keys, at, &effect_); });
            if (FAILED(hr))
                effect_ = DROPEFFECT_NONE;
        }
    }
    // If the source allows only a copy and the target answers with a move, nothing is left and the
    // effect becomes DROPEFFECT_NONE. The scroll flag is let through for the feedback.
    effect_ &= ok_ | DROPEFFECT_SCROLL;
    // The scroll flag alone does not allow a drop, so it still shows the "no" cursor.
    if (source_->GiveFeedback(effect_) == DRAGDROP_S_USEDEFAULTCURSORS)
        SetCursor(LoadCursorW(nullptr, (effect_ & ~DROPEFFECT_SCROLL) ? IDC_ARROW : IDC_NO));
}

DWORD DragSession::Drop()
{
    DWORD effect = effect_ & ~DROPEFFECT_SCROLL;
    if (current_.target)
    {
        if (effect == DROPEFFECT_NONE)
            return DROPEFFECT_NONE; // the target hears DragLeave
        // current_ is emptied before the call, so a later Leave does not send DragLeave to a
        // target that has already had Drop.
        TargetRef target = std::exchange(current_, TargetRef{});
        HRESULT hr = E_FAIL;
        OnTargetThread(target, [&] { hr = target.target->Drop(data_, keys_, POINTL{pt_.x, pt_.y}, &effect); });
        if (FAILED(hr))
            effect = DROPEFFECT_NONE;
        ReleaseTarget(target);
        // Limited once more, as the target may have changed the effect during Drop.
        return effect & ok_;
    }
    if (current_.acceptsFiles && effect != DROPEFFECT_NONE && PostDropFiles(current_.window, data_, pt_))
        return DROPEFFECT_COPY;
    return DROPEFFECT_NONE;
}

// With no current target this only resets the state, so it may be called at any time, also twice
// in a row.
void DragSession::Leave()
{
    if (current_.target)
        OnTargetThread(current_, [&] { current_.target->DragLeave(); });
    ReleaseTarget(current_);
    effect_ = DROPEFFECT_NONE;
}

bool HasDropTarget(HWND window)
{
    Targets& t = TargetTable();
    std::lock_guard guard(t.lock);
    return t.byWindow.count(window) != 0;
}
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
        // A first look, to refuse a second registration before a proxy window is made for nothing.
        if (t.byWindow.count(window))
            hr = DRAGDROP_E_ALREADYREGISTERED;
    }
    if (hr != S_OK)
        return hr;
    // Made outside the lock, because creating a window runs window procedures.
    HWND proxy = ProxyOfThisThread();
    if (!proxy)
        return E_OUTOFMEMORY;
    {
        std::lock_guard guard(t.lock);
        // Looked up again: another thread may have registered the window while the lock was free.
        if (t.byWindow.count(window))
            return DRAGDROP_E_ALREADYREGISTERED;
        target->AddRef();
        // The thread recorded is the caller's, the same one that owns the proxy.
        t.byWindow[window] = Registered{target, proxy, GetCurrentThreadId()};
    }
    SyncExternalDrops(window);
    return S_OK;
}

HRESULT RevokeDragDrop(HWND window)
{
    using namespace tvq::ole;
    // Also runs for a window already destroyed: the call then gives DRAGDROP_E_INVALIDHWND, but
    // the table's reference to its target has been released here.
    ReleaseStale();
    if (!window || !IsWindow(window))
        return DRAGDROP_E_INVALIDHWND;
    Targets& t = TargetTable();
    IDropTarget* target = nullptr;
    {
        std::lock_guard guard(t.lock);
        if (auto it = t.byWindow.find(window); it != t.byWindow.end())
        {
            target = it->second.target;
            t.byWindow.erase(it);
        }
    }
    if (!target)
        return DRAGDROP_E_NOTREGISTERED;
    // Gives back the reference RegisterDragDrop took, after the lock is free.
    target->Release();
    SyncExternalDrops(window);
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
        // Lives in a scope of its own, so that the session ends before the capture is released and
        // the tracker window destroyed.
        DragSession session(data, source, okEffects);
        // Where the pointer was at the message that started the drag: input queued since then
        // is the drag's own.
        const DWORD at = GetMessagePos();
        // The position packs x in the low and y in the high 16 bits, both signed, since screens
        // left of or above the main one have negative coordinates. 0x0064FFF6 gives x = -10 and y
        // = 100.
        POINT pt{static_cast<SHORT>(at & 0xFFFF), static_cast<SHORT>(at >> 16)};
        DWORD keys = KeyStateNow();
        bool escape = false;
        // Set at the start so that the window under the pointer is entered before the first
        // message is waited for.
        bool changed = true;
        bool handedOut = false;
        bool outTried = false; // a data object with nothing for other programs stays within
        for (;;)
        {
            // The source is asked before the new position is tracked. When it answers with a drop,
            // the session still holds the window, point and keys of the last Track, and Drop uses
            // those.
            hr = source->QueryContinueDrag(escape, keys);
            if (hr != S_OK)
                break;
            if (changed)
            {
                session.Track(pt, keys);
                changed = false;
                // Off the program's windows with the button still down: other programs' windows
                // take it from here.
                if (!outTried && (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && !WindowFromPoint(pt) &&
                    CanDragOut())
                {
                    outTried = true;
                    // The target last entered must hear DragLeave before other programs take over
                    // the drag.
                    session.Leave();
                    const HRESULT out = DragOut(session, data, source, okEffects, tracker, effect);
                    // S_FALSE lets the drag go on inside the program, and outTried keeps it from
                    // being offered again. Any other result is final.
                    if (out != S_FALSE)
                    {
                        hr = out;
                        handedOut = true;
                        break;
                    }
                }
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
                // Key messages change only the key state; the drag point stays where the mouse
                // last was.
                if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
                    pt = msg.pt;
                keys = KeyStateNow();
                changed = true;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // After a hand-over DragOut has been given effect to fill in, so the session must not drop
        // a second time.
        if (hr == DRAGDROP_S_DROP && !handedOut)
            *effect = session.Drop();
    }
    // A window procedure run by the loop may have taken the capture meanwhile; it is then not ours
    // to release.
    if (GetCapture() == tracker)
        ReleaseCapture();
    DestroyWindow(tracker);
    return hr;
}
