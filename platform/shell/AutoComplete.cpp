/*
 * Adds path completion to an edit field by putting its own window procedures in front of those of
 * the field and of a pop-up list box. Messages that may change the text go to the original
 * procedure first; if the text then differs from the remembered one, the folder is read again and
 * the list refilled, placed and shown. One heap object per field holds the state, found through a
 * window property. Its central rule is that the remembered typed text stays apart from the field's
 * text while the user walks the list, so it can be restored.
 */
#include "platform/shell/AutoComplete.h"

#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/kernel/WStr.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemInfo.h"
#include "platform/user/UserValues.h"
#include "platform/user/Window.h"

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// On the edit field this property holds the Completion pointer; on the list it holds the field's
// handle, from which the state is reached.
constexpr const WCHAR* kProp = u"TvqAutoComplete";
// Enough entries to choose from; a folder of more is cut, its first names in order kept.
constexpr size_t kMostEntries = 1000;
constexpr int kMostRows = 10;

// State of one field, created by SHAutoComplete and freed by Detach when the field is destroyed.
struct Completion
{
    WNDPROC original = nullptr;
    WNDPROC listOriginal = nullptr;
    DWORD flags = 0;
    // Becomes null if the list is destroyed before the field, so test it before use.
    HWND list = nullptr;
    std::u16string typed;   // the text as the user typed it
    bool changing = false;  // our own change of the field's text
    bool eatChar = false;   // the character of a key the list took
};

Completion* Of(HWND window)
{
    return static_cast<Completion*>(GetPropW(window, kProp));
}

std::u16string TextOf(HWND window)
{
    const int n = GetWindowTextLengthW(window);
    std::u16string text(static_cast<size_t>(std::max(n, 0)) + 1, u'\0');
    text.resize(static_cast<size_t>(std::max(GetWindowTextW(window, text.data(), n + 1), 0)));
    return text;
}

// Puts text into the field with the caret at its end. Without the changing flag, EditProc would
// take this for a change from outside, hide the list and overwrite the typed text that Step and
// Escape restore.
void SetText(HWND edit, Completion& c, const std::u16string& text)
{
    c.changing = true;
    SetWindowTextW(edit, text.c_str());
    const LPARAM end = static_cast<LPARAM>(text.size());
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(end), end);
    c.changing = false;
}

bool Visible(const Completion& c)
{
    return c.list && IsWindowVisible(c.list);
}

void Hide(Completion& c)
{
    if (Visible(c))
        ShowWindow(c.list, SW_HIDE);
}

bool IsFolder(const std::string& folder, const dirent& entry)
{
    if (entry.d_type == DT_DIR)
        return true;
    // Only links and entries of unknown type cost a stat call. It follows links, so a link to a
    // folder counts as a folder and a broken one does not.
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat info{};
    return stat((folder + "/" + entry.d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entries offered for the text: the typed folder's entries whose names begin with the rest.
std::vector<std::u16string> Matches(const std::u16string& text, DWORD flags)
{
    // "/home/us" splits into head "/home/", prefix "us" and folder "/home"; "/us" has its slash at
    // 0, so the folder is "/" itself. Text without a slash names no folder and gets no entries.
    const size_t slash = text.rfind(u'/');
    if (slash == std::u16string::npos)
        return {};
    const std::u16string head = text.substr(0, slash + 1);
    const std::u16string prefix = text.substr(slash + 1);
    const std::string folder = Utf16ToPathBytes(slash == 0 ? std::u16string(u"/") : text.substr(0, slash));
    // PATH_MAX counts the terminator, hence >=. An embedded null would make opendir read a shorter
    // path than the one typed.
    if (folder.size() >= PATH_MAX || folder.find('\0') != std::string::npos)
        return {};
    const bool foldersOnly = (flags & SHACF_FILESYS_DIRS) != 0;
    std::vector<std::u16string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return {};
    while (const dirent* entry = readdir(dir))
    {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Hidden entries only for a name typed with its leading dot.
        if (name[0] == '.' && (prefix.empty() || prefix[0] != u'.'))
            continue;
        const std::u16string wide = PathBytesToUtf16(name);
        if (wide.size() < prefix.size() || u16nicmp(wide.c_str(), prefix.c_str(), prefix.size()) != 0)
            continue;
        // Tested last, since it may need a stat call for the entry.
        if (foldersOnly && !IsFolder(folder, *entry))
            continue;
        names.push_back(wide);
    }
    closedir(dir);
    // Names differing only in case are ordered by their exact characters, so the order doesn't
    // depend on readdir. Sorting must come before the cut, which keeps the first names.
    std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        const int folded = u16icmp(a.c_str(), b.c_str());
        return folded != 0 ? folded < 0 : a < b;
    });
    if (names.size() > kMostEntries)
        names.resize(kMostEntries);
    // Each entry becomes the whole text for the field, with the folder part just as the user typed
    // it.
    for (std::u16string& name : names)
        name = head + name;
    return names;
}

// Under the field, or above it where the work area has no room below, and never outside it.
void Place(HWND edit, Completion& c, int rows)
{
    RECT field{};
    GetWindowRect(edit, &field);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoW(MonitorFromWindow(edit, MONITOR_DEFAULTTONEAREST), &mi))
        work = mi.rcWork;
    // At least 1, so that an error or zero from the list can't give a zero or negative row height.
    const int itemHeight = std::max<int>(1, static_cast<int>(SendMessageW(c.list, LB_GETITEMHEIGHT, 0, 0)));
    const int border = 2 * GetSystemMetrics(SM_CYBORDER);
    int height = std::min(rows, kMostRows) * itemHeight + border;
    const int width = std::min<int>(std::max<int>(field.right - field.left, 100), work.right - work.left);
    int top = field.bottom;
    // With a work area ending at 1040, a field from 1000 to 1020 and a list 162 high, 1020 + 162
    // passes the end. Above are 1000 pixels, below 20, so the list goes above with its top at 838.
    // Where below has as much room or more, the height is cut instead.
    if (top + height > work.bottom)
    {
        if (field.top - work.top > work.bottom - field.bottom)
        {
            height = std::min<int>(height, field.top - work.top);
            top = field.top - height;
        }
        else
            height = std::max<int>(0, work.bottom - top);
    }
    // The inner max keeps the upper bound from falling under the lower one, which std::clamp
    // requires.
    const int left = std::clamp<int>(field.left, work.left, std::max<int>(work.left, work.right - width));
    // Shown without activation, so typing goes on in the field.
    SetWindowPos(c.list, HWND_TOPMOST, left, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// Rebuilds the list from the typed text, not from the field. With suggestions forced off it
// returns at once; SHAutoComplete has already hidden the list when it set that flag.
void Refresh(HWND edit, Completion& c)
{
    if (c.flags & SHACF_AUTOSUGGEST_FORCE_OFF)
        return;
    const std::vector<std::u16string> names = c.typed.empty() ? std::vector<std::u16string>{} : Matches(c.typed, c.flags);
    if (names.empty() || !c.list)
    {
        Hide(c);
        return;
    }
    // Drawing is off while the list fills, so up to 1000 insertions don't each repaint it.
    SendMessageW(c.list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(c.list, LB_RESETCONTENT, 0, 0);
    for (const std::u16string& name : names)
        SendMessageW(c.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    SendMessageW(c.list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendMessageW(c.list, WM_SETREDRAW, TRUE, 0);
    Place(edit, c, static_cast<int>(names.size()));
    InvalidateRect(c.list, nullptr, TRUE);
}

std::u16string ItemText(HWND list, int index)
{
    const LRESULT n = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // A negative length is the list box's error answer, as for an index out of range.
    if (n < 0)
        return {};
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    const LRESULT got = SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(got, 0)));
    return text;
}

// Moves the choice by a step; past either end the typed text comes back.
void Step(HWND edit, Completion& c, int step)
{
    const int count = static_cast<int>(SendMessageW(c.list, LB_GETCOUNT, 0, 0));
    int at = static_cast<int>(SendMessageW(c.list, LB_GETCURSEL, 0, 0));
    // With three entries and none chosen, Down starts at 0 and Up at 2. Down from 2 gives 3, which
    // is past the end: the choice is cleared, and the next Down starts at 0 again.
    if (at < 0)
        at = step > 0 ? 0 : count - 1;
    else
        at += step;
    if (at < 0 || at >= count)
    {
        SendMessageW(c.list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        SetText(edit, c, c.typed);
        return;
    }
    SendMessageW(c.list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SetText(edit, c, ItemText(c.list, at));
}

// Undoes the subclassing and frees the state. The list gets its own procedure back before it is
// destroyed, so ListProc doesn't run on state being torn down. The pointer is invalid afterwards.
void Detach(HWND edit, Completion* c)
{
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->original));
    RemovePropW(edit, kProp);
    if (c->list)
    {
        SetWindowLongPtrW(c->list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->listOriginal));
        RemovePropW(c->list, kProp);
        DestroyWindow(c->list);
    }
    delete c;
}

LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND edit = static_cast<HWND>(GetPropW(list, kProp));
    Completion* c = edit ? Of(edit) : nullptr;
    if (!c)
        return DefWindowProcW(list, message, wParam, lParam);
    // A click on the list must not take activation from the field's window.
    if (message == WM_MOUSEACTIVATE)
        return MA_NOACTIVATE;
    if (message == WM_NCDESTROY)
    {
        // Reached when the list is destroyed other than through Detach. Clearing the handle keeps
        // the field's code from using a dead window; the state itself stays with the field.
        const WNDPROC original = c->listOriginal;
        RemovePropW(list, kProp);
        c->list = nullptr;
        return CallWindowProcW(original, list, message, wParam, lParam);
    }
    // The list box handles the button first, so the choice read below is the settled one.
    const LRESULT result = CallWindowProcW(c->listOriginal, list, message, wParam, lParam);
    if (message == WM_LBUTTONUP)
    {
        const int at = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
        if (at >= 0)
        {
            // The entry becomes the typed text as well, so a later Escape or walk past the end
            // returns to it.
            c->typed = ItemText(list, at);
            SetText(edit, *c, c->typed);
            Hide(*c);
            SetFocus(edit);
        }
    }
    return result;
}

// Tells which messages may alter the text; EditProc then compares to see whether they did.
// Backspace arrives as WM_CHAR, but Delete produces no character and must be caught as a key.
bool TextChanging(UINT message, WPARAM wParam)
{
    switch (message)
    {
    case WM_CHAR:
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_UNDO: return true;
    case WM_KEYDOWN: return wParam == VK_DELETE;
    default: return false;
    }
}

LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    Completion* c = Of(edit);
    if (!c)
        return DefWindowProcW(edit, message, wParam, lParam);
    // Copied because Detach frees the state before WM_NCDESTROY is passed on.
    const WNDPROC original = c->original;
    switch (message)
    {
    case WM_GETDLGCODE:
    {
        LRESULT code = CallWindowProcW(original, edit, message, wParam, lParam);
        // While the list is open, Enter and Escape are the list's, not the dialog's buttons'.
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (Visible(*c) && msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        if (Visible(*c))
            switch (wParam)
            {
            case VK_DOWN: Step(edit, *c, 1); return 0;
            case VK_UP: Step(edit, *c, -1); return 0;
            case VK_RETURN:
                // The field may show an entry chosen with the arrows; it now counts as typed.
                c->typed = TextOf(edit);
                Hide(*c);
                // The key's WM_CHAR follows separately and would otherwise reach the original
                // procedure.
                c->eatChar = true;
                return 0;
            case VK_ESCAPE:
                Hide(*c);
                SetText(edit, *c, c->typed);
                c->eatChar = true;
                return 0;
            default: break;
            }
        break;
    case WM_CHAR:
        if (c->eatChar && (wParam == u'\r' || wParam == 0x1B))
        {
            c->eatChar = false;
            return 0;
        }
        // Another character drops the mark, so it can't linger and swallow a later Enter or
        // Escape.
        c->eatChar = false;
        break;
    case WM_KILLFOCUS:
        // Focus moving to the list itself must not close it, or a click would lose its target
        // before the button is released.
        if (reinterpret_cast<HWND>(wParam) != c->list)
            Hide(*c);
        break;
    case WM_SETTEXT:
        // Text set by the program closes the list and becomes the typed text, read only after the
        // original procedure has stored it. No suggestions open for it.
        if (!c->changing)
        {
            Hide(*c);
            const LRESULT result = CallWindowProcW(original, edit, message, wParam, lParam);
            c->typed = TextOf(edit);
            return result;
        }
        break;
    case WM_WINDOWPOSCHANGED:
        // The list was placed for the field's old position, so it is closed, not moved along.
        Hide(*c);
        break;
    case WM_NCDESTROY:
        Detach(edit, c);
        return CallWindowProcW(original, edit, message, wParam, lParam);
    default: break;
    }
    if (!TextChanging(message, wParam))
        return CallWindowProcW(original, edit, message, wParam, lParam);
    const LRESULT result = CallWindowProcW(original, edit, message, wParam, lParam);
    // Looked up again because handling the message can destroy the field and with it the state.
    if ((c = Of(edit)) != nullptr)
    {
        std::u16string now = TextOf(edit);
        // After typing "/ho" and choosing "/home" with Down, a typed "/" makes the field "/home/".
        // That differs from "/ho", so it becomes the typed text and that folder is listed.
        if (now != c->typed)
        {
            c->typed = std::move(now);
            Refresh(edit, *c);
        }
    }
    return result;
}

bool IsEdit(HWND window)
{
    WCHAR name[16]{};
    return GetClassNameW(window, name, 16) > 0 && u16icmp(name, u"Edit") == 0;
}
} // namespace

HRESULT SHAutoComplete(HWND edit, DWORD flags)
{
    if (!edit || !IsWindow(edit) || !IsEdit(edit))
        return E_INVALIDARG;
    // A second call changes only the flags. Subclassing again would store EditProc as its own
    // original, and it would call itself without end.
    if (Completion* c = Of(edit))
    {
        c->flags = flags;
        if (flags & SHACF_AUTOSUGGEST_FORCE_OFF)
            Hide(*c);
        return S_OK;
    }
    auto* c = new Completion;
    c->flags = flags;
    c->typed = TextOf(edit);
    // Created hidden and owned by the field's top-level window. LBS_NOINTEGRALHEIGHT keeps the
    // list box from rounding the height that Place sets.
    c->list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, u"ListBox", nullptr,
                              WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0, 0, 100, 100,
                              GetAncestor(edit, GA_ROOT), nullptr, nullptr, nullptr);
    if (!c->list)
    {
        delete c;
        return E_OUTOFMEMORY;
    }
    SendMessageW(c->list, WM_SETFONT, static_cast<WPARAM>(SendMessageW(edit, WM_GETFONT, 0, 0)), FALSE);
    SetPropW(c->list, kProp, edit);
    c->listOriginal = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(c->list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProc)));
    // Set before the procedure is exchanged, because EditProc without its state falls back to
    // DefWindowProcW instead of the edit control's own procedure.
    SetPropW(edit, kProp, c);
    c->original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
    return S_OK;
}

namespace tvq::shell
{
// The list window is reused between showings and destroyed with the field, so the handle must not
// be kept beyond that.
HWND AutoCompleteListOf(HWND edit)
{
    const Completion* c = edit ? Of(edit) : nullptr;
    return c && Visible(*c) ? c->list : nullptr;
}
} // namespace tvq::shell
