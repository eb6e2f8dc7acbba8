/*
 * Keeps and hands out the data attached to each window: text, icons, the redraw flag, the numbered
 * slots with the extra bytes, and named properties. A handle is turned into a WindowPtr, whose
 * fields are then read or changed under TableLock. That lock is let go before a message or a
 * callback runs, since both may come back into these functions. SetWindowTextW and its companions
 * go through window messages, while StoreWindowText, CopyWindowText and WindowTextLength touch the
 * stored text directly.
 */
#include "platform/user/Window.h"

#include "platform/kernel/Threads.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/user/AcceptFiles.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/RemoteWindows.h"
#include "platform/user/WindowGeometry.h"
#include "platform/user/WindowPainting.h"
#include "platform/user/WindowSurface.h"
#include "platform/user/WindowText.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tvq::user
{
namespace
{
// Properties named by an atom are kept under "#<atom>".
std::u16string PropertyKey(LPCWSTR name)
{
    // An atom travels in the pointer's own value, so the pointer must not be read as text. Atom
    // 49152 becomes "#49152", the same key the string "#49152" gives.
    if (IS_INTRESOURCE(name))
        return u"#" + Utf8ToUtf16(std::to_string(reinterpret_cast<ULONG_PTR>(name)));
    return std::u16string(U16View(name));
}

// The caller holds TableLock across this check and the copy that follows. With 16 extra bytes, an
// 8-byte value fits at index 8 (8 + 8 = 16) but not at 9. A negative index is turned down before
// the cast to size_t would make it huge.
bool ExtraInRange(const WindowObject& w, int index, size_t size)
{
    if (index < 0 || static_cast<size_t>(index) + size > w.extra.size())
    {
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
    return true;
}

LONG_PTR ReadSlot(const WindowObject& w, int index, bool& ok)
{
    ok = true;
    switch (index)
    {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w.proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w.instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w.IsChild() ? w.parent : w.owner);
    // Going through a 32-bit LONG extends the sign: style 0x80000000 comes back as
    // 0xFFFFFFFF80000000 in a 64-bit LONG_PTR.
    case GWL_STYLE: return static_cast<LONG>(w.style);
    case GWL_EXSTYLE: return static_cast<LONG>(w.exStyle);
    case GWLP_USERDATA: return w.userData;
    case GWLP_ID: return w.id;
    default:
        if (!ExtraInRange(w, index, sizeof(LONG_PTR)))
        {
            ok = false;
            return 0;
        }
        LONG_PTR value;
        // The index may be any byte offset, so the value is copied out rather than read through a
        // pointer that might be misaligned.
        std::memcpy(&value, w.extra.data() + index, sizeof(value));
        return value;
    }
}

// A style change, told before and after as WM_STYLECHANGING and WM_STYLECHANGED.
LONG_PTR ChangeStyle(const WindowPtr& w, int index, LONG_PTR value)
{
    STYLESTRUCT change{};
    {
        TableGuard guard(TableLock());
        change.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
    }
    change.styleNew = static_cast<DWORD>(value);
    // Sent without the lock, as the window procedure may call back in. It gets a pointer to
    // change, so whatever it leaves in styleNew is what is stored below.
    SendMessageW(w->handle, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
    {
        TableGuard guard(TableLock());
        // The WM_STYLECHANGING handler may have destroyed the window meanwhile; then nothing is
        // written and WM_STYLECHANGED isn't sent.
        if (w->destroyed)
            return 0;
        DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
        field = change.styleNew;
    }
    SendMessageW(w->handle, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
    if (!w->IsChild())
        SyncSurfaces();
    if (index == GWL_EXSTYLE && ((change.styleOld ^ change.styleNew) & WS_EX_ACCEPTFILES))
        AcceptFilesChanged(w->handle);
    return static_cast<LONG>(change.styleOld);
}

LONG_PTR WriteSlot(const WindowPtr& w, int index, LONG_PTR value)
{
    // These two leave before the guard is taken, because ChangeStyle sends messages and takes the
    // lock itself.
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return ChangeStyle(w, index, value);
    TableGuard guard(TableLock());
    switch (index)
    {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(std::exchange(w->proc, reinterpret_cast<WNDPROC>(value)));
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(std::exchange(w->instance, reinterpret_cast<HINSTANCE>(value)));
    case GWLP_HWNDPARENT:
        if (w->IsChild())
            return reinterpret_cast<LONG_PTR>(w->parent);
        return reinterpret_cast<LONG_PTR>(std::exchange(w->owner, reinterpret_cast<HWND>(value)));
    case GWLP_USERDATA: return std::exchange(w->userData, value);
    case GWLP_ID: return std::exchange(w->id, value);
    default:
    {
        if (!ExtraInRange(*w, index, sizeof(LONG_PTR)))
            return 0;
        LONG_PTR old;
        std::memcpy(&old, w->extra.data() + index, sizeof(old));
        std::memcpy(w->extra.data() + index, &value, sizeof(value));
        return old;
    }
    }
}
} // namespace

bool StoreWindowText(HWND window, LPCWSTR text)
{
    WindowPtr w = FindWindowObject(window);
    if (!w)
        return false;
    bool topLevel;
    {
        TableGuard guard(TableLock());
        w->text = text ? std::u16string(U16View(text)) : std::u16string();
        topLevel = w->surface != nullptr;
    }
    if (topLevel)
        SyncSurfaces();
    return true;
}

// Cuts the text to the buffer and ends it with a zero. With "Settings" and size 5, n is min(8, 4)
// = 4, so the buffer gets "Sett" and the zero, and 4 is returned. Sizes below 1 are turned away
// first, as they leave no room for the zero.
LRESULT CopyWindowText(HWND window, LPWSTR buffer, int size)
{
    WindowPtr w = FindWindowObject(window);
    if (!w || !buffer || size <= 0)
        return 0;
    TableGuard guard(TableLock());
    const int n = std::min(static_cast<int>(w->text.size()), size - 1);
    std::copy_n(w->text.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

// The count leaves out the closing zero, so a buffer for CopyWindowText needs one more.
LRESULT WindowTextLength(HWND window)
{
    WindowPtr w = FindWindowObject(window);
    if (!w)
        return 0;
    TableGuard guard(TableLock());
    return static_cast<LRESULT>(w->text.size());
}

void SetWindowRedraw(HWND window, bool redraw)
{
    WindowPtr w = FindWindowObject(window);
    if (!w)
        return;
    TableGuard guard(TableLock());
    w->redrawOff = !redraw;
}

// The conditional names the field itself, so the exchange writes to the chosen icon. The old icon
// goes back to the caller and isn't destroyed here.
HICON ExchangeWindowIcon(HWND window, bool big, HICON icon)
{
    WindowPtr w = FindWindowObject(window);
    if (!w)
        return nullptr;
    TableGuard guard(TableLock());
    return std::exchange(big ? w->bigIcon : w->smallIcon, icon);
}

HICON WindowIcon(HWND window, bool big)
{
    WindowPtr w = FindWindowObject(window);
    if (!w)
        return nullptr;
    TableGuard guard(TableLock());
    return big ? w->bigIcon : w->smallIcon;
}
} // namespace tvq::user

using namespace tvq::user;

LONG_PTR GetWindowLongPtrW(HWND window, int index)
{
    WindowPtr w = LookupWindow(window);
    if (!w)
        return 0;
    TableGuard guard(TableLock());
    bool ok;
    return ReadSlot(*w, index, ok);
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value)
{
    WindowPtr w = LookupWindow(window);
    if (!w)
        return 0;
    // Zero is both a possible old value and the failure result. Clearing the error first lets the
    // caller tell an old zero from a bad index.
    SetLastError(ERROR_SUCCESS);
    return WriteSlot(w, index, value);
}

LONG GetWindowLongW(HWND window, int index)
{
    // Indexes from 0 up address the extra bytes and take only four of them here. With 4 extra
    // bytes, index 0 passes (0 + 4), where the LONG_PTR version would need 8.
    if (index >= 0)
    {
        WindowPtr w = LookupWindow(window);
        if (!w)
            return 0;
        TableGuard guard(TableLock());
        if (!ExtraInRange(*w, index, sizeof(LONG)))
            return 0;
        LONG value;
        std::memcpy(&value, w->extra.data() + index, sizeof(value));
        return value;
    }
    return static_cast<LONG>(GetWindowLongPtrW(window, index));
}

LONG SetWindowLongW(HWND window, int index, LONG value)
{
    if (index >= 0)
    {
        WindowPtr w = LookupWindow(window);
        if (!w)
            return 0;
        TableGuard guard(TableLock());
        if (!ExtraInRange(*w, index, sizeof(LONG)))
            return 0;
        LONG old;
        std::memcpy(&old, w->extra.data() + index, sizeof(old));
        std::memcpy(w->extra.data() + index, &value, sizeof(value));
        return old;
    }
    // A negative LONG widens with ones in the upper half; for the styles, ChangeStyle's cast to
    // DWORD drops them again.
    return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

WORD GetWindowWord(HWND window, int index)
{
    WindowPtr w = LookupWindow(window);
    if (!w)
        return 0;
    TableGuard guard(TableLock());
    if (!ExtraInRange(*w, index, sizeof(WORD)))
        return 0;
    WORD value;
    std::memcpy(&value, w->extra.data() + index, sizeof(value));
    return value;
}

BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data)
{
    WindowPtr w = LookupWindow(window);
    if (!w || !name)
    {
        if (w)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    TableGuard guard(TableLock());
    w->properties[PropertyKey(name)] = data;
    return TRUE;
}

HANDLE GetPropW(HWND window, LPCWSTR name)
{
    WindowPtr w = FindWindowObject(window);
    if (!w || !name)
        return nullptr;
    TableGuard guard(TableLock());
    auto it = w->properties.find(PropertyKey(name));
    return it == w->properties.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND window, LPCWSTR name)
{
    WindowPtr w = FindWindowObject(window);
    if (!w || !name)
        return nullptr;
    TableGuard guard(TableLock());
    auto it = w->properties.find(PropertyKey(name));
    if (it == w->properties.end())
        return nullptr;
    HANDLE data = it->second;
    w->properties.erase(it);
    return data;
}

int EnumPropsW(HWND window, PROPENUMPROCW proc)
{
    WindowPtr w = LookupWindow(window);
    if (!w || !proc)
        return -1;
    // The callback runs on a copy without the lock, so it may add or remove properties during the
    // walk. A property removed meanwhile is still reported. The walk stops at the first 0, and -1
    // is what remains when there are no properties.
    std::map<std::u16string, HANDLE> copy;
    {
        TableGuard guard(TableLock());
        copy = w->properties;
    }
    int last = -1;
    for (const auto& [name, data] : copy)
        if (!(last = proc(window, name.c_str(), data)))
            break;
    return last;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // Written first so that the failure returns below leave an empty string instead of old
    // contents.
    buffer[0] = 0;
    if (IsRemoteWindow(window))
    {
        std::u16string className, title;
        if (!RemoteWindowText(window, className, title))
            return 0;
        const int n = std::min(static_cast<int>(title.size()), size - 1);
        std::copy_n(title.data(), n, buffer);
        buffer[n] = 0;
        return n;
    }
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND window)
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}
