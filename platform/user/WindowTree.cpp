#include "platform/user/Window.h"

#include "platform/kernel/Threads.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/user/InputState.h"
#include "platform/user/Message.h"
#include "platform/user/RemoteWindows.h"
#include "platform/user/WindowClassTable.h"
#include "platform/user/WindowGeometry.h"
#include "platform/user/WindowSurface.h"
#include "platform/user/Paint.h"

#include <algorithm>

namespace tvq::user
{
namespace
{
bool SameText(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y)
                      { return (x < 128 ? std::tolower(x) : x) == (y < 128 ? std::tolower(y) : y); });
}

std::vector<HWND> ChildList(HWND parent)
{
    WindowPtr p = parent ? FindWindowObject(parent) : DesktopObject();
    if (!p)
        return {};
    TableGuard guard(TableLock());
    return p->children;
}

bool Enumerable(const WindowObject& w) { return !w.destroyed && !w.messageOnly; }

// Enumerates the children and their descendants in z-order, each before its own children.
bool EnumTree(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    for (HWND child : ChildList(parent))
    {
        if (!IsWindow(child))
            continue;
        if (!proc(child, lParam))
            return false;
        if (!EnumTree(child, proc, lParam))
            return false;
    }
    return true;
}

bool MatchesClassAndTitle(const WindowObject& w, const std::u16string* className, LPCWSTR title)
{
    if (className && !SameText(w.windowClass->name, *className))
        return false;
    return !title || w.text == U16View(title);
}

// A child at the point (client coordinates of the parent), or the parent itself.
HWND ChildAt(HWND parent, POINT point, UINT skip, bool real)
{
    WindowPtr p = LookupWindow(parent);
    if (!p)
        return nullptr;
    TableGuard guard(TableLock());
    const RECT client{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
    if (!real && (point.x < client.left || point.y < client.top || point.x >= client.right || point.y >= client.bottom))
        return nullptr;
    for (HWND h : p->children)
    {
        WindowPtr c = FindWindowObject(h);
        if (!c)
            continue;
        const RECT& r = c->window;
        if (point.x < r.left || point.y < r.top || point.x >= r.right || point.y >= r.bottom)
            continue;
        if (((skip & CWP_SKIPINVISIBLE) || real) && !(c->style & WS_VISIBLE))
            continue;
        if ((skip & CWP_SKIPDISABLED) && (c->style & WS_DISABLED))
            continue;
        if ((skip & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT))
            continue;
        if (real && c->windowClass->name == u"Static" && c->windowClass->system)
            continue; // group boxes and labels let the point through
        return h;
    }
    return parent;
}
} // namespace
} // namespace tvq::user

using namespace tvq::user;

HWND GetDesktopWindow()
{
    return DesktopWindow();
}

HWND GetParent(HWND window)
{
    WindowPtr w = LookupWindow(window);
    if (!w)
        return nullptr;
    TableGuard guard(TableLock());
    if (w->IsChild())
        return w->parent;
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND SetParent(HWND child, HWND newParent)
{
    WindowPtr w = LookupWindow(child);
    WindowPtr p = newParent ? LookupWindow(newParent) : DesktopObject();
    if (!w || !p || !w->threadId)
        return nullptr;
    HWND old;
    bool withdrawn = false;
    {
        TableGuard guard(TableLock());
        // A window cannot become its own descendant.
        for (WindowPtr a = p; a && a->threadId; a = FindWindowObject(a->parent))
            if (a == w)
            {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
        old = w->parent;
        UnlinkLocked(*w);
        w->parent = p->handle;
        LinkLocked(*p, *w, HWND_TOP);
        const bool becomesTopLevel = !p->threadId;
        if (becomesTopLevel && !w->surface)
            CreateSurfaceLocked(*w);
        if (!becomesTopLevel && w->surface)
        {
            w->surface.reset();
            withdrawn = true;
        }
    }
    if (withdrawn)
        WithdrawTopLevel(child);
    SyncSurfaces();
    RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return old;
}

HWND GetAncestor(HWND window, UINT flags)
{
    WindowPtr w = LookupWindow(window);
    if (!w || !w->threadId)
        return nullptr;
    TableGuard guard(TableLock());
    switch (flags)
    {
    case GA_PARENT: return w->parent;
    case GA_ROOT: return TopLevelOfLocked(w)->handle;
    case GA_ROOTOWNER:
    {
        WindowPtr root = TopLevelOfLocked(w);
        while (WindowPtr owner = FindWindowObject(root->owner))
            root = owner;
        return root->handle;
    }
    default: return nullptr;
    }
}

HWND GetWindow(HWND window, UINT command)
{
    WindowPtr w = LookupWindow(window);
    if (!w)
        return nullptr;
    TableGuard guard(TableLock());
    if (command == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    if (command == GW_OWNER)
        return w->owner;
    if (command == GW_ENABLEDPOPUP)
        return nullptr;
    WindowPtr parent = FindWindowObject(w->parent);
    if (!parent)
        return nullptr;
    const auto& list = parent->children;
    auto at = std::find(list.begin(), list.end(), window);
    switch (command)
    {
    case GW_HWNDFIRST: return list.empty() ? nullptr : list.front();
    case GW_HWNDLAST: return list.empty() ? nullptr : list.back();
    case GW_HWNDNEXT: return at == list.end() || at + 1 == list.end() ? nullptr : *(at + 1);
    case GW_HWNDPREV: return at == list.end() || at == list.begin() ? nullptr : *(at - 1);
    default: SetLastError(ERROR_INVALID_GW_COMMAND); return nullptr;
    }
}

HWND GetTopWindow(HWND window)
{
    return GetWindow(window ? window : DesktopWindow(), GW_CHILD);
}

BOOL IsChild(HWND parent, HWND window)
{
    TableGuard guard(TableLock());
    for (WindowPtr w = FindWindowObject(window); w && w->IsChild(); w = FindWindowObject(w->parent))
        if (w->parent == parent)
            return TRUE;
    return FALSE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    if (!proc)
        return FALSE;
    if (parent && !IsWindow(parent))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return EnumTree(parent, proc, lParam) ? TRUE : FALSE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam)
{
    if (!proc)
        return FALSE;
    for (HWND h : ChildList(nullptr))
    {
        WindowPtr w = FindWindowObject(h);
        if (!w || !Enumerable(*w))
            continue;
        if (!proc(h, lParam))
            return FALSE;
    }
    return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam)
{
    if (!proc)
        return FALSE;
    bool any = false;
    for (HWND h : ChildList(nullptr))
    {
        WindowPtr w = FindWindowObject(h);
        if (!w || w->threadId != threadId || !Enumerable(*w))
            continue;
        any = true;
        if (!proc(h, lParam))
            return FALSE;
    }
    return any ? TRUE : FALSE;
}

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName)
{
    std::u16string name;
    if (className)
    {
        name = ClassNameOf(className);
        if (name.empty())
            return nullptr;
    }
    const std::vector<HWND> list = ChildList(parent);
    auto from = list.begin();
    if (childAfter)
    {
        from = std::find(list.begin(), list.end(), childAfter);
        if (from == list.end())
            return nullptr;
        ++from;
    }
    for (auto it = from; it != list.end(); ++it)
    {
        WindowPtr w = FindWindowObject(*it);
        if (!w)
            continue;
        TableGuard guard(TableLock());
        if (Enumerable(*w) && MatchesClassAndTitle(*w, className ? &name : nullptr, windowName))
            return *it;
    }
    if (!parent && !childAfter)
    {
        std::u16string title = windowName ? std::u16string(U16View(windowName)) : std::u16string();
        auto remote = FindRemoteWindows(className ? &name : nullptr, windowName ? &title : nullptr);
        if (!remote.empty())
            return remote.front();
    }
    return nullptr;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
    return FindWindowExW(nullptr, nullptr, className, windowName);
}

HWND WindowFromPoint(POINT point)
{
    return WindowAtPoint(point, nullptr);
}

HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags)
{
    return ChildAt(parent, point, flags, false);
}

HWND ChildWindowFromPoint(HWND parent, POINT point)
{
    return ChildAt(parent, point, CWP_ALL, false);
}

HWND RealChildWindowFromPoint(HWND parent, POINT point)
{
    return ChildAt(parent, point, CWP_SKIPINVISIBLE, true);
}

int GetDlgCtrlID(HWND window)
{
    WindowPtr w = LookupWindow(window);
    if (!w)
        return 0;
    TableGuard guard(TableLock());
    return w->IsChild() ? static_cast<int>(w->id) : 0;
}

HWND GetDlgItem(HWND dialog, int id)
{
    WindowPtr d = LookupWindow(dialog);
    if (!d)
        return nullptr;
    TableGuard guard(TableLock());
    for (HWND h : d->children)
        if (WindowPtr c = FindWindowObject(h); c && static_cast<int>(c->id) == id)
            return h;
    SetLastError(1421); // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}
