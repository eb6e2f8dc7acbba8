/*
 * Gives the control procedures their common ground: finding and telling the window that hears a
 * control, asking it for colours, moving text in and out of messages and the clipboard, and
 * painting borders and images. Messages to the parent start from NotifyTarget, and WM_NOTIFY goes
 * through NotifyTo, which fills in the record's head. The window and font state belongs to the
 * callers; what is held here is one shared clipboard object. Brushes and DCs made by the drawing
 * helpers are given back before they return.
 */
#include "platform/comctl/ControlSupport.h"

#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/user/Clipboard.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"

#include <algorithm>
#include <mutex>

namespace tvq::comctl
{
HWND NotifyTarget(HWND control)
{
    HWND parent = GetParent(control);
    // GetParent answers an owner just for WS_POPUP windows, so an owned window without that style
    // finds its owner here. Null when the control has neither.
    return parent ? parent : GetWindow(control, GW_OWNER);
}

int ControlId(HWND control)
{
    return static_cast<int>(GetWindowLongPtrW(control, GWLP_ID));
}

void NotifyParent(HWND control, UINT code)
{
    HWND parent = NotifyTarget(control);
    // The identifier goes in the low word and the code in the high word: identifier 5 with code 1
    // gives 0x00010005. Identifier bits above 16 are lost here, while NotifyTo passes the whole
    // number.
    if (parent)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(ControlId(control) & 0xFFFF, code),
                     reinterpret_cast<LPARAM>(control));
}

void DestroyOwnedWindow(HWND& window)
{
    // The window may already be gone, for instance destroyed along with its owner, so the handle
    // is tested before use.
    if (window && IsWindow(window))
        DestroyWindow(window);
    window = nullptr;
}

LRESULT NotifyTo(HWND target, HWND control, UINT code, NMHDR* record)
{
    // The record is written before it is sent, so it can't be null. It may be the head of a larger
    // structure, as in NMDATETIMECHANGE, and can live on the sender's stack because SendMessageW
    // returns after the target has answered.
    record->hwndFrom = control;
    record->idFrom = static_cast<UINT_PTR>(ControlId(control));
    record->code = code;
    return SendMessageW(target, WM_NOTIFY, record->idFrom, reinterpret_cast<LPARAM>(record));
}

HBRUSH ControlColor(HWND control, HDC dc, UINT message)
{
    return ControlColorFrom(control, NotifyTarget(control), dc, message);
}

HBRUSH ControlColorFrom(HWND control, HWND asked, HDC dc, UINT message)
{
    const bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    // The default colours are set before the question is sent, so that the asked window can
    // replace them in the dc while it handles the message.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
    HBRUSH brush = nullptr;
    if (asked)
        brush = reinterpret_cast<HBRUSH>(
            SendMessageW(asked, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    // No window to ask, or no brush in its answer: the default window procedure supplies one.
    if (!brush)
        brush = reinterpret_cast<HBRUSH>(DefWindowProcW(asked ? asked : control, message, reinterpret_cast<WPARAM>(dc),
                                                        reinterpret_cast<LPARAM>(control)));
    return brush;
}

HFONT DrawingFont(HFONT own)
{
    return own ? own : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int LineHeight(HDC dc)
{
    TEXTMETRICW tm{};
    // With no metrics, or a height of zero or less, 16 pixels are used, so callers get a positive
    // height.
    if (!GetTextMetricsW(dc, &tm) || tm.tmHeight <= 0)
        return 16;
    return tm.tmHeight;
}

std::u16string TextArgument(LPARAM lParam)
{
    const auto* text = reinterpret_cast<const char16_t*>(lParam);
    if (!text)
        return {};
    // Reads up to the terminator, so a non-null argument has to be a terminated string.
    return std::u16string(text);
}

LRESULT CopyText(std::u16string_view text, WPARAM size, LPARAM buffer)
{
    auto* out = reinterpret_cast<char16_t*>(buffer);
    if (!out || size == 0)
        return 0;
    // One unit is kept for the terminator: a size of 5 and a text of 8 units copies 4 and returns
    // 4. A size of 1 writes the terminator alone.
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(size) - 1);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

bool IsEnabled(HWND window)
{
    return !(GetWindowLongW(window, GWL_STYLE) & WS_DISABLED);
}

DWORD StyleOf(HWND window)
{
    return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
}

RECT ClientRect(HWND window)
{
    RECT r{};
    GetClientRect(window, &r);
    return r;
}

void FillColor(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void PaintControlBorder(HWND window, DWORD edgeStyles)
{
    const DWORD style = StyleOf(window);
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    if (!(style & WS_BORDER) && !(exStyle & edgeStyles))
        return;
    HDC dc = GetWindowDC(window);
    if (!dc)
        return;
    RECT outer;
    GetWindowRect(window, &outer);
    // The window DC has its origin at the window's corner, so the screen rectangle is moved there:
    // (100, 50, 300, 80) becomes (0, 0, 200, 30).
    OffsetRect(&outer, -outer.left, -outer.top);
    FrameColor(dc, outer, GetSysColor(COLOR_BTNSHADOW));
    if (exStyle & WS_EX_CLIENTEDGE)
    {
        InflateRect(&outer, -1, -1);
        FrameColor(dc, outer, GetSysColor(COLOR_WINDOW));
    }
    ReleaseDC(window, dc);
}

void FrameColor(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FrameRect(dc, &r, brush);
    DeleteObject(brush);
}

namespace
{
// Edits cut, copy and paste Unicode text through the system clipboard.
class SystemClipboard final : public TextClipboard
{
public:
    bool Put(std::u16string_view text) override
    {
        // SetClipboardData needs a movable block. One more unit holds the terminator, so 3 units
        // of text take 8 bytes.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
        if (!block)
            return false;
        auto* units = static_cast<char16_t*>(GlobalLock(block));
        std::copy(text.begin(), text.end(), units);
        units[text.size()] = 0;
        GlobalUnlock(block);
        // Fails while another window has the clipboard open; the block is still ours then and is
        // freed.
        if (!OpenClipboard(nullptr))
        {
            GlobalFree(block);
            return false;
        }
        EmptyClipboard();
        // Once this succeeds the system owns the block, and freeing it here would destroy the
        // clipboard's data. It is freed only when the clipboard refused it.
        const bool taken = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        if (!taken)
            GlobalFree(block);
        CloseClipboard();
        return taken;
    }
    bool Get(std::u16string& text) override
    {
        if (!OpenClipboard(nullptr))
            return false;
        bool found = false;
        if (HANDLE block = GetClipboardData(CF_UNICODETEXT))
            if (const auto* units = static_cast<const char16_t*>(GlobalLock(block)))
            {
                // The block may lack its terminator: read no further than its size.
                const size_t count = GlobalSize(block) / sizeof(char16_t);
                text.assign(units, std::find(units, units + count, u'\0'));
                // The block stays the clipboard's property: it is unlocked, not freed.
                GlobalUnlock(block);
                found = true;
            }
        CloseClipboard();
        return found;
    }
};
} // namespace

TextClipboard& Clipboard()
{
    // Built on the first call and shared from then on; callers hold a reference and can't delete
    // it through the interface, whose destructor is protected.
    static SystemClipboard clipboard;
    return clipboard;
}
} // namespace tvq::comctl

namespace tvq::comctl
{
SIZE ImageSize(HANDLE image, UINT type)
{
    if (!image)
        return {};
    if (type == IMAGE_BITMAP)
    {
        BITMAP bm{};
        if (GetObjectW(image, sizeof(bm), &bm))
            return SIZE{bm.bmWidth, std::abs(bm.bmHeight)};
        return {};
    }
    if (type == IMAGE_ICON || type == IMAGE_CURSOR)
    {
        ICONINFO info{};
        if (!GetIconInfo(static_cast<HICON>(image), &info))
            return {};
        BITMAP bm{};
        SIZE size{};
        // A colour bitmap has the icon's own size. A monochrome icon has just a mask with two
        // images stacked in it, so its height is halved: a 32 by 64 mask is a 32 by 32 icon.
        if (info.hbmColor && GetObjectW(info.hbmColor, sizeof(bm), &bm))
            size = SIZE{bm.bmWidth, std::abs(bm.bmHeight)};
        else if (info.hbmMask && GetObjectW(info.hbmMask, sizeof(bm), &bm))
            size = SIZE{bm.bmWidth, std::abs(bm.bmHeight) / 2};
        // GetIconInfo makes new bitmaps for the caller, which would leak if they were not deleted
        // on this path.
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
        return size;
    }
    return {};
}

// A bitmap is copied through a memory DC at its full size. An icon or cursor is drawn with zero
// width and height and without DI_DEFAULTSIZE, which means its actual size. Other types draw
// nothing.
void DrawImage(HDC dc, HANDLE image, UINT type, int x, int y)
{
    if (!image)
        return;
    if (type == IMAGE_BITMAP)
    {
        const SIZE size = ImageSize(image, type);
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, image);
        BitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
        // The bitmap is taken out of the memory DC before that is deleted, since a bitmap can be
        // selected into one DC at a time.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    else if (type == IMAGE_ICON || type == IMAGE_CURSOR)
        DrawIconEx(dc, x, y, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
}

void RedrawNow(HWND window, PaintFunction paint, UINT action)
{
    if (!IsWindowVisible(window))
    {
        InvalidateRect(window, nullptr, FALSE);
        return;
    }
    HDC dc = GetDC(window);
    if (!dc)
        return;
    // Draws outside WM_PAINT and validates nothing, so an update already pending is still painted
    // later.
    paint(window, dc, action);
    ReleaseDC(window, dc);
}

LRESULT FontMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, HFONT& font)
{
    if (message == WM_GETFONT)
        return reinterpret_cast<LRESULT>(font);
    // Reached for whatever message is not WM_GETFONT, so callers pass just the two font messages.
    // The handle is stored and the font remains the property of whoever sent it.
    font = reinterpret_cast<HFONT>(wParam);
    if (LOWORD(lParam))
        InvalidateRect(window, nullptr, TRUE);
    return 0;
}

LRESULT PaintMessage(HWND window, UINT message, WPARAM wParam, PaintFunction paint)
{
    // The sender brought its own DC. BeginPaint is left out, as it would supply a different DC,
    // clipped to the update region.
    if (message == WM_PRINTCLIENT || (message == WM_PAINT && wParam))
    {
        paint(window, reinterpret_cast<HDC>(wParam), ODA_DRAWENTIRE);
        return 0;
    }
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region; without it WM_PAINT would keep coming back.
    if (HDC dc = BeginPaint(window, &ps))
    {
        paint(window, dc, ODA_DRAWENTIRE);
        EndPaint(window, &ps);
    }
    return 0;
}
} // namespace tvq::comctl
