// Dialogs made from templates: fonts and dialog units, the window and its controls, the
// WM_INITDIALOG focus rule, and the modal loop.
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiText.h"
#include "platform/kernel/Resource.h"
#include "platform/kernel/WinError.h"
#include "platform/user/DialogState.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/SystemInfo.h"
#include "platform/user/Window.h"
#include "platform/user/WinUser.h"

#include <algorithm>
#include <cstring>

namespace tvq::user
{
namespace
{
// The point size that stands for the system's message font.
constexpr WORD kMessageFontPoints = 0x7FFF;

struct Placement
{
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT window{}; // in the coordinates CreateWindowExW takes
};

DWORD DialogStyle(const DialogTemplate& t, DWORD& exStyle)
{
    DWORD style = t.style;
    exStyle = t.exStyle;
    if (style & DS_CONTROL)
    {
        // A dialog inside another: a child whose controls join the parent's tab order.
        style &= ~(WS_CAPTION | WS_SYSMENU | WS_POPUP);
        style |= WS_CHILD;
        exStyle |= WS_EX_CONTROLPARENT;
    }
    if (style & DS_MODALFRAME)
        exStyle |= WS_EX_DLGMODALFRAME;
    if (style & DS_SYSMODAL)
        exStyle |= WS_EX_TOPMOST;
    return style;
}

RECT WorkAreaNear(HWND owner, POINT fallback)
{
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    HMONITOR monitor = owner ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                             : MonitorFromPoint(fallback, MONITOR_DEFAULTTOPRIMARY);
    GetMonitorInfoW(monitor, &mi);
    return mi.rcWork;
}

Placement PlaceDialog(const DialogTemplate& t, const DialogLayout& layout, HWND owner, bool hasMenu)
{
    Placement p;
    p.style = DialogStyle(t, p.exStyle);
    RECT r = layout.client;
    AdjustWindowRectEx(&r, p.style, hasMenu ? TRUE : FALSE, p.exStyle);
    if (p.style & WS_CHILD)
    {
        p.window = r; // in the parent's client area
        return p;
    }
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (owner && !(t.style & DS_ABSALIGN))
    {
        POINT origin{0, 0};
        ClientToScreen(owner, &origin);
        OffsetRect(&r, origin.x, origin.y);
    }
    const RECT work = WorkAreaNear(owner, POINT{r.left, r.top});
    if (t.style & DS_CENTER)
    {
        r.left = work.left + (work.right - work.left - width) / 2;
        r.top = work.top + (work.bottom - work.top - height) / 2;
    }
    else if (t.style & DS_CENTERMOUSE)
    {
        POINT cursor{};
        GetCursorPos(&cursor);
        r.left = cursor.x - width / 2;
        r.top = cursor.y - height / 2;
    }
    // A top-level dialog is kept inside the work area.
    r.left = std::max<int>(work.left, std::min<int>(r.left, work.right - width));
    r.top = std::max<int>(work.top, std::min<int>(r.top, work.bottom - height));
    p.window = RECT{r.left, r.top, r.left + width, r.top + height};
    return p;
}

// A class or menu name field as the window calls take it.
LPCWSTR NameArgument(const TemplateName& name)
{
    if (!name.present)
        return nullptr;
    return name.isOrdinal ? MAKEINTRESOURCEW(name.ordinal) : name.text.c_str();
}

// Destroys a half-made dialog and says so.
HWND Fail(HWND dialog, DWORD error)
{
    if (dialog && IsWindow(dialog))
        DestroyWindow(dialog);
    SetLastError(error);
    return nullptr;
}

bool CreateControls(HWND dialog, const DialogTemplate& t, const DialogLayout& layout, HINSTANCE instance,
                    HFONT font)
{
    auto info = DialogInfoOf(dialog);
    for (size_t i = 0; i < t.items.size(); ++i)
    {
        const DialogItemTemplate& item = t.items[i];
        const RECT& r = layout.items[i];
        // An ordinal title (an icon's resource) is handed on as the format writes it.
        const char16_t ordinalTitle[3] = {0xFFFF, item.title.ordinal, 0};
        LPCWSTR title = !item.title.present ? u""
                        : item.title.isOrdinal ? ordinalTitle
                                               : item.title.text.c_str();
        HWND control = CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className.c_str(), title,
                                       (item.style | WS_CHILD) & ~WS_POPUP, r.left, r.top, r.right - r.left,
                                       r.bottom - r.top, dialog,
                                       reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(item.id)), instance,
                                       item.creationData.empty() ? nullptr
                                                                 : const_cast<BYTE*>(item.creationData.data()));
        if (!IsWindow(dialog))
            return false;
        if (!control)
        {
            if (t.style & DS_NOFAILCREATE)
                continue;
            return false;
        }
        if (font)
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (!info->defId && (DialogCodeOf(control) & DLGC_DEFPUSHBUTTON))
            info->defId = static_cast<int>(item.id);
    }
    return true;
}

UINT DpiForOwner(HWND owner)
{
    return owner && IsWindow(owner) ? GetDpiForWindow(owner) : GetDpiForSystem();
}
} // namespace

int MulDivRounded(int value, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = std::abs(static_cast<long long>(denominator)) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const long long q = (std::abs(product) + half) / std::abs(static_cast<long long>(denominator));
    return static_cast<int>(negative ? -q : q);
}

HFONT CreateTemplateFont(const DialogTemplate& t, UINT dpi)
{
    if (!t.hasFont)
        return nullptr;
    LOGFONTW lf{};
    if (t.pointSize == kMessageFontPoints)
    {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof(metrics);
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        lf = metrics.lfMessageFont;
    }
    else
    {
        lf.lfHeight = -MulDivRounded(t.pointSize, static_cast<int>(dpi), 72);
        lf.lfWeight = t.weight;
        lf.lfItalic = t.italic;
        lf.lfCharSet = t.extended ? t.charset : DEFAULT_CHARSET;
        // "MS Shell Dlg" and "MS Shell Dlg 2" reach the font mapper by name, which maps both.
        const size_t n = std::min<size_t>(t.face.size(), LF_FACESIZE - 1);
        std::memcpy(lf.lfFaceName, t.face.data(), n * sizeof(WCHAR));
    }
    return CreateFontIndirectW(&lf);
}

SIZE BaseUnitsOfFont(HFONT font)
{
    static const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW tm{};
    SIZE extent{};
    GetTextMetricsW(dc, &tm);
    GetTextExtentPoint32W(dc, kLetters, 52, &extent);
    SelectObject(dc, old);
    DeleteDC(dc);
    SIZE units{(extent.cx / 26 + 1) / 2, tm.tmHeight};
    if (units.cx <= 0)
        units.cx = 1;
    if (units.cy <= 0)
        units.cy = 1;
    return units;
}

DialogLayout LayOutDialog(const DialogTemplate& t, SIZE baseUnits)
{
    auto px = [&](int du) { return MulDivRounded(du, baseUnits.cx, 4); };
    auto py = [&](int du) { return MulDivRounded(du, baseUnits.cy, 8); };
    DialogLayout layout;
    layout.baseUnits = baseUnits;
    layout.client = RECT{px(t.x), py(t.y), px(t.x) + px(t.cx), py(t.y) + py(t.cy)};
    for (const DialogItemTemplate& item : t.items)
        layout.items.push_back(RECT{px(item.x), py(item.y), px(item.x) + px(item.cx), py(item.y) + py(item.cy)});
    return layout;
}

// Makes the dialog of a template: the window, its font, its controls, WM_INITDIALOG and the
// first focus. Null with the error set when any of it fails. A modal dialog is told the owner its
// loop disabled, for EndDialog to enable again.
HWND CreateDialogFromTemplate(const void* data, size_t size, HINSTANCE instance, HWND owner, DLGPROC proc,
                              LPARAM param, bool modal, HWND disabledOwner = nullptr)
{
    std::optional<DialogTemplate> parsed = ReadDialogTemplate(data, size);
    if (!parsed)
        return Fail(nullptr, ERROR_INVALID_DATA);
    const DialogTemplate& t = *parsed;
    if (owner && !IsWindow(owner))
        return Fail(nullptr, ERROR_INVALID_WINDOW_HANDLE);
    if (owner && !(t.style & (WS_CHILD | DS_CONTROL)))
        owner = GetAncestor(owner, GA_ROOT);

    HFONT font = CreateTemplateFont(t, DpiForOwner(owner));
    const SIZE units = BaseUnitsOfFont(font);
    const DialogLayout layout = LayOutDialog(t, units);
    HMENU menu = t.menu.present ? LoadMenuW(instance, NameArgument(t.menu)) : nullptr;
    const Placement place = PlaceDialog(t, layout, owner, menu != nullptr);
    LPCWSTR className = t.className.present ? NameArgument(t.className) : u"#32770";

    HWND dialog = CreateWindowExW(place.exStyle, className, t.caption.c_str(), place.style & ~WS_VISIBLE,
                                  place.window.left, place.window.top, place.window.right - place.window.left,
                                  place.window.bottom - place.window.top, owner, menu, instance,
                                  reinterpret_cast<LPVOID>(param));
    if (!dialog)
    {
        if (font)
            DeleteObject(font);
        return nullptr;
    }
    auto info = DialogInfoOf(dialog);
    info->font = font;
    info->ownsFont = font != nullptr;
    info->baseUnits = units;
    info->modal = modal;
    info->disabledOwner = disabledOwner;
    if (proc)
        SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (font)
        SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (!IsWindow(dialog) || !CreateControls(dialog, t, layout, instance, font))
        return Fail(dialog, ERROR_CANNOT_FIND_WND_CLASS);

    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    const LRESULT setFocus = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!IsWindow(dialog))
        return Fail(nullptr, ERROR_INVALID_WINDOW_HANDLE);
    const bool shows = modal || (t.style & WS_VISIBLE);
    if (setFocus && !info->ended)
    {
        // The procedure may have changed the controls: the first tab stop is asked for again.
        first = GetNextDlgTabItem(dialog, nullptr, FALSE);
        if (first && shows)
            DialogSetFocus(dialog, first);
        info->savedFocus = first;
    }
    else if (HWND focus = GetFocus(); focus && IsChild(dialog, focus))
        info->savedFocus = focus;
    if ((t.style & WS_VISIBLE) && !info->ended)
        ShowWindow(dialog, SW_SHOWNORMAL);
    if ((t.style & DS_SETFOREGROUND) && !info->ended)
        SetForegroundWindow(dialog);
    return dialog;
}

// The bytes of a dialog resource and their size.
const void* FindDialogResource(HINSTANCE instance, LPCWSTR name, size_t& size)
{
    HRSRC found = FindResourceW(instance, name, RT_DIALOG);
    if (!found)
        return nullptr;
    HGLOBAL loaded = LoadResource(instance, found);
    size = SizeofResource(instance, found);
    return loaded ? LockResource(loaded) : nullptr;
}

INT_PTR RunModalDialog(HWND dialog, HWND owner, int filterCode)
{
    auto info = DialogInfoOf(dialog);
    const bool noIdle = (GetWindowLongW(dialog, GWL_STYLE) & DS_NOIDLEMSG) != 0;
    if (!info->ended && !IsWindowVisible(dialog))
        ShowWindow(dialog, SW_SHOWNORMAL);
    MSG msg;
    while (!info->ended && IsWindow(dialog))
    {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
        {
            // The owner hears that the dialog waits for input: its chance to do idle work.
            if (owner && !noIdle)
                SendMessageW(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
            if (info->ended || !IsWindow(dialog))
                break;
        }
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0)
        {
            // WM_QUIT ends the dialog and stays for the loop outside.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got == -1)
            break;
        if (CallMsgFilterW(&msg, filterCode))
            continue;
        if (!IsWindow(dialog) || !IsDialogMessageW(dialog, &msg))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (info->disabledOwner && IsWindow(info->disabledOwner))
        EnableWindow(info->disabledOwner, TRUE);
    info->disabledOwner = nullptr;
    const INT_PTR result = info->result;
    if (IsWindow(dialog))
        DestroyWindow(dialog);
    return result;
}

INT_PTR DialogBoxFromTemplate(const void* data, size_t size, HINSTANCE instance, HWND owner, DLGPROC proc,
                              LPARAM param, int filterCode)
{
    if (owner && !IsWindow(owner))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    // The owner is disabled before the dialog exists, so that WM_INITDIALOG already finds it so;
    // EndDialog, the end of the loop or a failed creation enables it again.
    HWND disabled = top && IsWindowEnabled(top) ? top : nullptr;
    if (disabled)
        EnableWindow(disabled, FALSE);
    HWND dialog = CreateDialogFromTemplate(data, size, instance, top, proc, param, true, disabled);
    if (!dialog)
    {
        if (disabled && IsWindow(disabled))
            EnableWindow(disabled, TRUE);
        return -1;
    }
    return RunModalDialog(dialog, top, filterCode);
}
} // namespace tvq::user

using namespace tvq::user;

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param)
{
    size_t size = 0;
    const void* data = FindDialogResource(instance, templateName, size);
    if (!data)
        return nullptr;
    return CreateDialogFromTemplate(data, size, instance, owner, proc, param, false);
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM param)
{
    return CreateDialogFromTemplate(dialogTemplate, kUnsizedTemplateLimit, instance, owner, proc, param, false);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param)
{
    size_t size = 0;
    const void* data = FindDialogResource(instance, templateName, size);
    if (!data)
        return -1;
    return DialogBoxFromTemplate(data, size, instance, owner, proc, param, MSGF_DIALOGBOX);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM param)
{
    return DialogBoxFromTemplate(dialogTemplate, kUnsizedTemplateLimit, instance, owner, proc, param,
                                 MSGF_DIALOGBOX);
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    if (!IsWindow(dialog))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    auto info = DialogInfoOf(dialog);
    info->ended = true;
    info->result = result;
    if (info->modal)
    {
        // The owner is enabled and active again before the dialog goes, so that activation
        // returns to it and not to another window.
        HWND owner = info->disabledOwner;
        if (owner && IsWindow(owner))
            EnableWindow(owner, TRUE);
        info->disabledOwner = nullptr;
        if (owner && GetActiveWindow() == dialog)
            SetActiveWindow(owner);
        // Wakes the loop when the call came from outside a message it dispatched.
        PostMessageW(dialog, WM_NULL, 0, 0);
    }
    ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

LONG GetDialogBaseUnits()
{
    static const SIZE units = BaseUnitsOfFont(nullptr);
    return MAKELONG(static_cast<WORD>(units.cx), static_cast<WORD>(units.cy));
}

BOOL MapDialogRect(HWND dialog, LPRECT rect)
{
    if (!IsWindow(dialog))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    auto info = FindDialogInfo(dialog);
    if (!info || !rect)
    {
        SetLastError(info ? ERROR_INVALID_PARAMETER : ERROR_WINDOW_NOT_DIALOG);
        return FALSE;
    }
    const SIZE units = info->baseUnits;
    rect->left = MulDivRounded(rect->left, units.cx, 4);
    rect->right = MulDivRounded(rect->right, units.cx, 4);
    rect->top = MulDivRounded(rect->top, units.cy, 8);
    rect->bottom = MulDivRounded(rect->bottom, units.cy, 8);
    return TRUE;
}
