// "ToolbarWindow32": a row (or rows) of buttons and separators from TBBUTTON records, with
// image lists, texts, check groups, drop-downs, hot tracking and custom draw.
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/CommonClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/kernel/CodePage.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <vector>

namespace tvq::comctl
{
namespace
{
// The width of a separator that names none, and also the extra space below a separator that ends a
// row.
constexpr int kSeparatorWidth = 8;
// ButtonWidth adds this strip at the right of a button, DrawButton paints the triangle in it and
// OnArrow tests clicks against it.
constexpr int kArrowWidth = 14;
constexpr int kTop = 2; // the divider line above the buttons

// One button or separator. Layout writes rect in client coordinates, and painting, hit testing and
// the tool tips all rely on it, so a change that affects sizes needs a new layout first.
struct Button
{
    // An index into the image list, but for a separator its width in pixels.
    int image = 0;
    int command = 0;
    BYTE state = TBSTATE_ENABLED;
    BYTE style = 0;
    DWORD_PTR data = 0;
    INT_PTR string = -1; // index into the strings, or -1
    std::u16string text; // own text (from a string pointer)
    // Taken as the whole width: ButtonWidth adds no arrow strip to it.
    int cx = 0;          // own width (TBIF_SIZE), 0: from the contents
    RECT rect{};
};

// State of one tool bar window. Messages change the buttons, strings or sizes here, and Relayout
// then computes the rectangles, rebuilds the tools of the tool tips and asks for a repaint. Mouse
// messages find a button by those rectangles and end in ClickButton or in a notification to the
// window that Target names.
struct ToolbarState
{
    std::vector<Button> buttons;
    std::vector<std::u16string> strings;
    // Set by TB_BUTTONSTRUCTSIZE. Until it equals the size of TBBUTTON, Insert refuses to take
    // buttons, so that message has to come first.
    size_t structSize = 0;
    HIMAGELIST images = nullptr, hot = nullptr, disabled = nullptr;
    // Destroyed in WM_NCDESTROY, unlike the lists handed in by the caller. While it is in use,
    // images holds the same handle.
    HIMAGELIST added = nullptr; // made for TB_ADDBITMAP, the tool bar's own
    SIZE bitmap{16, 15};
    SIZE buttonSize{0, 0}; // set by TB_SETBUTTONSIZE, 0: from the contents
    SIZE padding{8, 7};
    DWORD exStyle = 0;
    // An index into buttons, or -1. Inserting, deleting and moving buttons adjust or clear it,
    // because SetHot indexes the list with it.
    int hotItem = -1;
    // The button held down under mouse capture, or -1. A drop-down does not set it, so releasing
    // the mouse after one sends no command.
    int pressed = -1;
    bool pressedOnArrow = false;
    HFONT font = nullptr;
    HWND tooltips = nullptr;
    int indent = 0;
    // True from the request for WM_MOUSELEAVE until that message arrives.
    bool tracking = false;
    HWND notify = nullptr;
};

// The window set by TB_SETPARENT receives commands and notifications in place of the default one.
HWND Target(HWND window, const ToolbarState& s)
{
    return s.notify ? s.notify : NotifyTarget(window);
}

LRESULT Notify(HWND window, const ToolbarState& s, UINT code, NMHDR* nm)
{
    return NotifyTo(Target(window, s), window, code, nm);
}

// A button's own text goes before its string index. The index is checked at each use, so a button
// may name a string that is added only later; until then it has no text.
const std::u16string* TextOf(const ToolbarState& s, const Button& b)
{
    if (!b.text.empty())
        return &b.text;
    if (b.string >= 0 && b.string < static_cast<INT_PTR>(s.strings.size()))
        return &s.strings[static_cast<size_t>(b.string)];
    return nullptr;
}

bool ShowsText(HWND window, const ToolbarState& s, const Button& b)
{
    const std::u16string* t = TextOf(s, b);
    if (!t || t->empty())
        return false;
    // In a list tool bar with mixed buttons, a text appears only beside buttons that ask for it
    // with BTNS_SHOWTEXT; elsewhere any text that exists is shown.
    if ((s.exStyle & TBSTYLE_EX_MIXEDBUTTONS) && (StyleOf(window) & TBSTYLE_LIST))
        return (b.style & BTNS_SHOWTEXT) != 0;
    return true;
}

SIZE Extent(HWND window, const ToolbarState& s, const std::u16string& text)
{
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, DrawingFont(s.font));
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return SIZE{r.right, r.bottom};
}

bool AnyText(HWND window, const ToolbarState& s)
{
    return std::any_of(s.buttons.begin(), s.buttons.end(),
                       [&](const Button& b) { return !(b.style & BTNS_SEP) && ShowsText(window, s, b); });
}

// BTNS_WHOLEDROPDOWN brings its arrow by itself, while BTNS_DROPDOWN shows one only with the
// extended style for arrows.
bool HasArrow(const ToolbarState& s, const Button& b)
{
    return (b.style & BTNS_WHOLEDROPDOWN) || ((b.style & BTNS_DROPDOWN) && (s.exStyle & TBSTYLE_EX_DRAWDDARROWS));
}

// The size every button has unless it sizes itself: the image and the tallest text.
SIZE CommonSize(HWND window, const ToolbarState& s)
{
    // With a 16 by 15 image, padding 8 by 7 and a widest text of 40 by 13, a list tool bar gets 16
    // + 8 + 44 = 68 by 15 + 7 = 22. With the text below the image it gets 40 + 8 = 48 by 15 + 7 +
    // 14 = 36.
    const bool list = StyleOf(window) & TBSTYLE_LIST;
    int textW = 0, textH = 0;
    if (AnyText(window, s))
        for (const Button& b : s.buttons)
            if (!(b.style & BTNS_SEP) && ShowsText(window, s, b))
            {
                const SIZE e = Extent(window, s, *TextOf(s, b));
                textW = std::max<int>(textW, e.cx);
                textH = std::max<int>(textH, e.cy);
            }
    SIZE size{};
    if (list)
    {
        // The 4 is the gap between image and text, and the 1 further down the gap above a text
        // below its image. DrawButton places the text by the same numbers.
        size.cx = s.bitmap.cx + s.padding.cx + (textW ? textW + 4 : 0);
        size.cy = std::max<int>(s.bitmap.cy, textH) + s.padding.cy;
    }
    else
    {
        size.cx = std::max<int>(s.bitmap.cx, textW) + s.padding.cx;
        size.cy = s.bitmap.cy + s.padding.cy + (textH ? textH + 1 : 0);
    }
    // The size from TB_SETBUTTONSIZE is a minimum: larger contents still win.
    size.cx = std::max(size.cx, s.buttonSize.cx);
    size.cy = std::max(size.cy, s.buttonSize.cy);
    return size;
}

// The width Layout gives a button, with common being the result of CommonSize. Separators and
// buttons with a width of their own return early and get no arrow strip.
int ButtonWidth(HWND window, const ToolbarState& s, const Button& b, SIZE common)
{
    if (b.style & BTNS_SEP)
        return b.image > 0 ? b.image : kSeparatorWidth;
    if (b.cx > 0)
        return b.cx;
    int w = common.cx;
    // An autosize button is measured by its own text instead of the widest one, and the minimum
    // from TB_SETBUTTONSIZE does not apply to its width.
    if (b.style & BTNS_AUTOSIZE)
    {
        const bool list = StyleOf(window) & TBSTYLE_LIST;
        const int text = ShowsText(window, s, b) ? Extent(window, s, *TextOf(s, b)).cx : 0;
        w = list ? s.bitmap.cx + s.padding.cx + (text ? text + 4 : 0) : std::max<int>(s.bitmap.cx, text) + s.padding.cx;
    }
    return w + (HasArrow(s, b) ? kArrowWidth : 0);
}

// Places the buttons from left to right and starts new rows where needed. It changes only the
// rectangles; Relayout adds the tool tips and the repaint.
void Layout(HWND window, ToolbarState& s)
{
    const SIZE common = CommonSize(window, s);
    const RECT client = ClientRect(window);
    const bool wrap = StyleOf(window) & TBSTYLE_WRAPABLE;
    const int top = (StyleOf(window) & CCS_NODIVIDER) ? 0 : kTop;
    int x = s.indent, y = top;
    for (size_t i = 0; i < s.buttons.size(); ++i)
    {
        Button& b = s.buttons[i];
        if (b.state & TBSTATE_HIDDEN)
        {
            // A hidden button gets an empty rectangle at the current place and takes no room, but
            // keeps its index.
            b.rect = RECT{x, y, x, y};
            continue;
        }
        const int w = ButtonWidth(window, s, b, common);
        // A button that does not fit starts the next row; a separator there is left out.
        if (wrap && x > s.indent && x + w > client.right)
        {
            x = s.indent;
            y += common.cy;
        }
        b.rect = RECT{x, y, x + w, y + common.cy};
        x += w;
        // The caller's own row break, which works without TBSTYLE_WRAPABLE too. A separator that
        // carries it also leaves kSeparatorWidth of space between the rows.
        if (b.state & TBSTATE_WRAP)
        {
            x = s.indent;
            y += common.cy + ((b.style & BTNS_SEP) ? kSeparatorWidth : 0);
        }
    }
}

// The tool tips know one tool per button, its text asked of the parent by TTN_GETDISPINFOW.
void SyncTools(HWND window, const ToolbarState& s)
{
    // The handle may come from TB_SETTOOLTIPS and be destroyed elsewhere, so it is tested before
    // use.
    if (!s.tooltips || !IsWindow(s.tooltips))
        return;
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    // Empties the tip by taking tool 0 until none is left: TTM_ENUMTOOLSW fills in the window and
    // id by which TTM_DELTOOLW then finds the tool. Whatever tools the tip held are replaced by
    // those of the buttons.
    while (SendMessageW(s.tooltips, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&ti)))
        SendMessageW(s.tooltips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    for (const Button& b : s.buttons)
    {
        if ((b.style & BTNS_SEP) || (b.state & TBSTATE_HIDDEN))
            continue;
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.hwnd = window;
        // The command is the tool's id, so the notification that asks for the text carries it as
        // the parent's key.
        tool.uId = static_cast<UINT_PTR>(b.command);
        tool.rect = b.rect;
        // The text is not stored in the tip but asked for when it shows; the question comes to the
        // tool bar as WM_NOTIFY, which passes it on to its target.
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(s.tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// The height that holds all rows, and at least one row when there are no buttons. It reads the
// rectangles, so Layout has to run before it.
int Height(HWND window, const ToolbarState& s)
{
    int bottom = CommonSize(window, s).cy + ((StyleOf(window) & CCS_NODIVIDER) ? 0 : kTop);
    for (const Button& b : s.buttons)
        bottom = std::max<int>(bottom, b.rect.bottom);
    return bottom;
}

// Used after changes that can move buttons. The order matters: SyncTools copies the rectangles
// that Layout has just written.
void Relayout(HWND window, ToolbarState& s)
{
    Layout(window, s);
    SyncTools(window, s);
    InvalidateRect(window, nullptr, TRUE);
}

// Commands need not be unique; the first button with the command answers for it. Separators take
// part in the search as well.
int IndexOf(const ToolbarState& s, int command)
{
    for (size_t i = 0; i < s.buttons.size(); ++i)
        if (s.buttons[i].command == command)
            return static_cast<int>(i);
    return -1;
}

// Separators are found too, so callers that want a button have to test the style. Gaps and the
// divider strip give -1.
int HitTest(const ToolbarState& s, POINT p)
{
    for (size_t i = 0; i < s.buttons.size(); ++i)
        if (!(s.buttons[i].state & TBSTATE_HIDDEN) && PtInRect(&s.buttons[i].rect, p))
            return static_cast<int>(i);
    return -1;
}

bool OnArrow(const ToolbarState& s, const Button& b, POINT p)
{
    if (b.style & BTNS_WHOLEDROPDOWN)
        return true;
    if (!(b.style & BTNS_DROPDOWN))
        return false;
    if (!(s.exStyle & TBSTYLE_EX_DRAWDDARROWS))
        return true; // a drop-down without an arrow drops down as a whole
    // For a button from x 0 to 38 the arrow part starts at 24; a press left of it is an ordinary
    // click.
    return p.x >= b.rect.right - kArrowWidth;
}

// Translates the stored state bits into those of custom draw. Being hot is no state bit of the
// button but follows from its index.
UINT ItemState(const ToolbarState& s, const Button& b, int index)
{
    UINT st = 0;
    if (b.state & TBSTATE_PRESSED)
        st |= CDIS_SELECTED;
    if (!(b.state & TBSTATE_ENABLED))
        st |= CDIS_DISABLED;
    if (b.state & TBSTATE_CHECKED)
        st |= CDIS_CHECKED;
    if (b.state & TBSTATE_INDETERMINATE)
        st |= CDIS_INDETERMINATE;
    if (b.state & TBSTATE_MARKED)
        st |= CDIS_MARKED;
    if (index == s.hotItem)
        st |= CDIS_HOT;
    return st;
}

// Draws one button inside its rectangle. The colour of text and arrow comes from cd, where the
// owner's custom draw answer may have changed it, and itemFlags is that answer.
void DrawButton(HWND window, HDC dc, const ToolbarState& s, const Button& b, int index, const NMTBCUSTOMDRAW& cd,
                LRESULT itemFlags)
{
    RECT r = b.rect;
    if (b.style & BTNS_SEP)
    {
        const int mid = (r.left + r.right) / 2;
        FillColor(dc, RECT{mid, r.top + 2, mid + 1, r.bottom - 2}, GetSysColor(COLOR_BTNSHADOW));
        return;
    }
    const UINT st = ItemState(s, b, index);
    // TBCDRF_NOEDGES leaves out the pressed or checked background and the hot frame, for owners
    // that draw these themselves.
    if (!(itemFlags & TBCDRF_NOEDGES))
    {
        if (st & (CDIS_SELECTED | CDIS_CHECKED))
            FillColor(dc, r, GetSysColor(COLOR_BTNSHADOW));
        else if (st & CDIS_HOT)
            FrameColor(dc, r, GetSysColor(COLOR_HIGHLIGHT));
    }
    if (HasArrow(s, b))
    {
        // A small triangle in the arrow part.
        const int cx = r.right - kArrowWidth / 2, cy = (r.top + r.bottom) / 2;
        // Three rows of 7, 5 and 3 pixels form a triangle that points down.
        for (int row = 0; row < 3; ++row)
            FillColor(dc, RECT{cx - 3 + row, cy - 1 + row, cx + 4 - row, cy + row}, cd.clrText);
        // The arrow strip is cut off here, so that image and text are centred in what remains.
        r.right -= kArrowWidth;
    }
    const bool list = StyleOf(window) & TBSTYLE_LIST;
    // A disabled button prefers the list of disabled images, a hot one the hot list; without these
    // the normal list serves. With no disabled list, the normal image is drawn half blended
    // instead.
    HIMAGELIST list_ = s.images;
    if (!(b.state & TBSTATE_ENABLED) && s.disabled)
        list_ = s.disabled;
    else if ((st & CDIS_HOT) && s.hot)
        list_ = s.hot;
    int ix = list ? r.left + s.padding.cx / 2 : r.left + (r.right - r.left - s.bitmap.cx) / 2;
    int iy = list ? r.top + (r.bottom - r.top - s.bitmap.cy) / 2 : r.top + s.padding.cy / 2;
    if (list_ && b.image >= 0)
        ImageList_Draw(list_, b.image, dc, ix, iy,
                       ILD_TRANSPARENT | ((!(b.state & TBSTATE_ENABLED) && !s.disabled) ? ILD_BLEND50 : 0));
    if (ShowsText(window, s, b))
    {
        const std::u16string& text = *TextOf(s, b);
        // The text rectangle repeats the gaps that CommonSize reserved: 4 pixels beside the image,
        // or 1 below it.
        RECT tr = list ? RECT{ix + s.bitmap.cx + 4, r.top, r.right, r.bottom}
                       : RECT{r.left, iy + s.bitmap.cy + 1, r.right, r.bottom};
        SetTextColor(dc, (b.state & TBSTATE_ENABLED) ? cd.clrText : GetSysColor(COLOR_GRAYTEXT));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr,
                  (list ? DT_LEFT | DT_VCENTER : DT_CENTER | DT_TOP) | DT_SINGLELINE |
                      ((b.style & BTNS_NOPREFIX) ? DT_NOPREFIX : 0));
    }
}

// Paints the background and then each visible button, asking the owner by NM_CUSTOMDRAW before and
// after, as its answers request.
void Paint(HWND window, HDC dc, UINT)
{
    ToolbarState* s = StateOf<ToolbarState>(window);
    const RECT client = ClientRect(window);
    NMTBCUSTOMDRAW cd{};
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = client;
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    cd.clrText = GetSysColor(COLOR_BTNTEXT);
    cd.clrBtnFace = GetSysColor(COLOR_BTNFACE);
    cd.clrBtnHighlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    cd.clrHighlightHotTrack = GetSysColor(COLOR_HIGHLIGHT);
    cd.clrTextHighlight = GetSysColor(COLOR_HIGHLIGHTTEXT);
    cd.nStringBkMode = TRANSPARENT;
    cd.nHLStringBkMode = OPAQUE;
    // The answer to this first stage decides whether the owner is asked about single buttons and
    // whether the buttons are drawn at all. The background is filled either way.
    const LRESULT flags = Notify(window, *s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    if (!(StyleOf(window) & TBSTYLE_TRANSPARENT))
        FillColor(dc, client, GetSysColor(COLOR_BTNFACE));
    else
    {
        // The parent paints what lies behind in its own coordinates.
        POINT origin{0, 0};
        // For a tool bar at 10, 5 in its parent, the window origin is shifted by 10, 5, so that
        // what the parent draws at that point lands in the tool bar's corner. The old origin has
        // to return before the buttons are drawn.
        MapWindowPoints(window, GetParent(window), &origin, 1);
        POINT old{};
        OffsetWindowOrgEx(dc, origin.x, origin.y, &old);
        SendMessageW(GetParent(window), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        SetWindowOrgEx(dc, old.x, old.y, nullptr);
    }
    if (!(flags & CDRF_SKIPDEFAULT))
    {
        HGDIOBJ oldFont = SelectObject(dc, DrawingFont(s->font));
        SetBkMode(dc, TRANSPARENT);
        for (size_t i = 0; i < s->buttons.size(); ++i)
        {
            const Button& b = s->buttons[i];
            if (b.state & TBSTATE_HIDDEN)
                continue;
            // Each item starts from the colours as the first stage left them, so changes the owner
            // made there hold for all buttons, while changes for one item stay with that item.
            NMTBCUSTOMDRAW item = cd;
            LRESULT itemFlags = CDRF_DODEFAULT;
            if ((flags & CDRF_NOTIFYITEMDRAW) && !(b.style & BTNS_SEP))
            {
                item.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
                item.nmcd.rc = b.rect;
                item.nmcd.dwItemSpec = static_cast<DWORD_PTR>(b.command);
                item.nmcd.uItemState = ItemState(*s, b, static_cast<int>(i));
                item.nmcd.lItemlParam = static_cast<LPARAM>(b.data);
                item.rcText = b.rect;
                itemFlags = Notify(window, *s, NM_CUSTOMDRAW, &item.nmcd.hdr);
                // The answer may have changed the state: take what stays valid.
                s = StateOf<ToolbarState>(window);
                if (!s || i >= s->buttons.size())
                    break;
                // CDRF_NEWFONT: the font the answer selected into the DC stays for this item.
            }
            // The button is read again through s, because the answer may have changed the list and
            // left the reference b pointing at old storage.
            if (!(itemFlags & CDRF_SKIPDEFAULT))
                DrawButton(window, dc, *s, s->buttons[i], static_cast<int>(i),
                           (itemFlags & TBCDRF_USECDCOLORS) || (flags & CDRF_NOTIFYITEMDRAW) ? item : cd, itemFlags);
            if (itemFlags & CDRF_NOTIFYPOSTPAINT)
            {
                item.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
                Notify(window, *s, NM_CUSTOMDRAW, &item.nmcd.hdr);
                s = StateOf<ToolbarState>(window);
                if (!s)
                    break;
            }
        }
        SelectObject(dc, oldFont);
    }
    // The loop ends with a null s when the window was destroyed in a notification, and then
    // nothing more may be sent from it.
    if (s && (flags & CDRF_NOTIFYPOSTPAINT))
    {
        cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
        cd.nmcd.rc = client;
        Notify(window, *s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    }
}

// Changes the hot button after asking the owner with TBN_HOTITEMCHANGE. The index must be -1 or
// valid in buttons; reason is the HICF_ flag that goes into the notification.
void SetHot(HWND window, ToolbarState& s, int index, DWORD reason)
{
    if (index == s.hotItem)
        return;
    // A disabled button or a separator cannot be hot and counts as no button. The comparison below
    // is repeated because this may turn a new index into the old -1.
    if (index >= 0 && (!(s.buttons[static_cast<size_t>(index)].state & TBSTATE_ENABLED) ||
                       (s.buttons[static_cast<size_t>(index)].style & BTNS_SEP)))
        index = -1;
    if (index == s.hotItem)
        return;
    NMTBHOTITEM nm{};
    nm.idOld = s.hotItem >= 0 ? s.buttons[static_cast<size_t>(s.hotItem)].command : 0;
    nm.idNew = index >= 0 ? s.buttons[static_cast<size_t>(index)].command : 0;
    // Entering means that no button was hot before, leaving that none is hot now; the matching id
    // is then 0.
    nm.dwFlags = reason | (s.hotItem < 0 ? HICF_ENTERING : 0) | (index < 0 ? HICF_LEAVING : 0);
    // A nonzero answer keeps the old hot item.
    if (Notify(window, s, TBN_HOTITEMCHANGE, &nm.hdr))
        return;
    // The owner may have destroyed the window or removed buttons while answering, so the state is
    // fetched again and the index checked against the present list.
    ToolbarState* now = StateOf<ToolbarState>(window);
    if (!now || index >= static_cast<int>(now->buttons.size()))
        return;
    now->hotItem = index;
    InvalidateRect(window, nullptr, TRUE);
}

bool StructOk(const ToolbarState& s)
{
    return s.structSize == sizeof(TBBUTTON);
}

Button FromRecord(const TBBUTTON& r)
{
    Button b;
    b.image = r.iBitmap;
    b.command = r.idCommand;
    b.state = r.fsState;
    b.style = r.fsStyle;
    b.data = r.dwData;
    // iString: an index into the strings, or a pointer to the button's own text.
    if (r.iString >= 0 && r.iString < 0x10000)
        b.string = r.iString;
    else if (r.iString != -1)
        b.text = reinterpret_cast<const char16_t*>(r.iString);
    return b;
}

TBBUTTON ToRecord(const Button& b)
{
    TBBUTTON r{};
    r.iBitmap = b.image;
    r.idCommand = b.command;
    r.fsState = b.state;
    r.fsStyle = b.style;
    r.dwData = b.data;
    // The pointer leads into the button's own storage: it holds only until that text or the list
    // of buttons changes, so receivers have to copy the characters.
    r.iString = b.text.empty() ? b.string : reinterpret_cast<INT_PTR>(b.text.c_str());
    return r;
}

// Adds records at an index, or at the end when the index is too large. It fails until
// TB_BUTTONSTRUCTSIZE has given the right size.
LRESULT Insert(HWND window, ToolbarState& s, size_t at, const TBBUTTON* records, size_t count)
{
    if (!StructOk(s) || !records || count > 0x10000)
        return FALSE;
    at = std::min(at, s.buttons.size());
    std::vector<Button> added;
    for (size_t i = 0; i < count; ++i)
        added.push_back(FromRecord(records[i]));
    s.buttons.insert(s.buttons.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    // Keeps the hot index on the same button: with button 2 hot, inserting 3 buttons at index 1
    // makes it 5.
    if (s.hotItem >= static_cast<int>(at))
        s.hotItem += static_cast<int>(count);
    Relayout(window, s);
    return TRUE;
}

// Completes a click: first the check state changes, then the command is sent, so the owner already
// reads the new state in its WM_COMMAND handler.
void ClickButton(HWND window, ToolbarState& s, int index)
{
    Button& b = s.buttons[static_cast<size_t>(index)];
    if (b.style & BTNS_CHECK)
    {
        if ((b.style & BTNS_GROUP) == BTNS_GROUP)
        {
            // A check group: the buttons around this one of the same group are released.
            size_t first = static_cast<size_t>(index), last = static_cast<size_t>(index);
            // The group is the unbroken run of check-group buttons around this one. If buttons 3
            // to 5 are such buttons and 2 and 6 are not, a click on 4 releases 3 to 5 and then
            // checks 4. A separator therefore parts two groups.
            while (first > 0 && (s.buttons[first - 1].style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP)
                --first;
            while (last + 1 < s.buttons.size() && (s.buttons[last + 1].style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP)
                ++last;
            for (size_t i = first; i <= last; ++i)
                s.buttons[i].state &= static_cast<BYTE>(~TBSTATE_CHECKED);
            // A click on the checked button of a group leaves it checked, while a plain check
            // button toggles.
            b.state |= TBSTATE_CHECKED;
        }
        else
            b.state ^= TBSTATE_CHECKED;
    }
    // Taken out before sending, and nothing is read from the button or the state afterwards,
    // because the owner may change the buttons or destroy the window in its handler.
    const int command = b.command;
    InvalidateRect(window, nullptr, TRUE);
    SendMessageW(Target(window, s), WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), reinterpret_cast<LPARAM>(window));
}

// Shared by the messages that switch one state bit of the button with a given command; the other
// bits stay as they are. FALSE means that no button has the command.
LRESULT SetBit(HWND window, ToolbarState& s, WPARAM command, BYTE bit, bool on)
{
    const int i = IndexOf(s, static_cast<int>(command));
    if (i < 0)
        return FALSE;
    BYTE& st = s.buttons[static_cast<size_t>(i)].state;
    st = on ? static_cast<BYTE>(st | bit) : static_cast<BYTE>(st & ~bit);
    if (bit == TBSTATE_HIDDEN)
        Layout(window, s);
    // A disabled button cannot stay hot. It is cleared directly, without a TBN_HOTITEMCHANGE to
    // the owner.
    if (bit == TBSTATE_ENABLED && !on && i == s.hotItem)
        s.hotItem = -1;
    InvalidateRect(window, nullptr, TRUE);
    return TRUE;
}

// Gives -1 for an unknown command, so callers that test only for nonzero take it for a set bit.
LRESULT IsBit(const ToolbarState& s, WPARAM command, BYTE bit)
{
    const int i = IndexOf(s, static_cast<int>(command));
    if (i < 0)
        return -1;
    return (s.buttons[static_cast<size_t>(i)].state & bit) ? TRUE : FALSE;
}

// The button whose text has the character after its '&', as the menu keys work.
int FindAccelerator(HWND window, const ToolbarState& s, char16_t key)
{
    const char16_t k = static_cast<char16_t>(towupper(key));
    for (size_t i = 0; i < s.buttons.size(); ++i)
    {
        const Button& b = s.buttons[i];
        const std::u16string* t = TextOf(s, b);
        if (!t || (b.state & TBSTATE_HIDDEN) || (b.style & BTNS_SEP))
            continue;
        // The loop stops one short of the end, so an ampersand as the last character names no key.
        for (size_t c = 0; c + 1 < t->size(); ++c)
            if ((*t)[c] == u'&')
            {
                // Two ampersands stand for a written one and are skipped together: in "A && &B"
                // the key is B.
                if ((*t)[c + 1] == u'&')
                {
                    ++c;
                    continue;
                }
                if (static_cast<char16_t>(towupper((*t)[c + 1])) == k)
                    return static_cast<int>(i);
                // Only the first single ampersand of a text counts, so the search moves on to the
                // next button.
                break;
            }
    }
    (void)window;
    return -1;
}

// Converts text of the ANSI code page. A null, empty or unconvertible text gives an empty string.
std::u16string Widen(const char* text)
{
    std::u16string out;
    const int n = text ? MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0) : 0;
    if (n > 1)
    {
        out.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
        // The length -1 makes the conversion count and write the final null, which is cut off here
        // because the string keeps its own.
        out.resize(static_cast<size_t>(n - 1));
    }
    return out;
}

// The button a TBBUTTONINFOW names: by index with TBIF_BYINDEX, else by command.
int InfoIndex(const ToolbarState& s, WPARAM which, const TBBUTTONINFOW& info)
{
    // With TBIF_BYINDEX the number is checked against the list, so a result other than -1 can be
    // used as an index directly.
    if (info.dwMask & TBIF_BYINDEX)
        return which < s.buttons.size() ? static_cast<int>(which) : -1;
    return IndexOf(s, static_cast<int>(which));
}

// Changes the fields that dwMask names and leaves the others. The record must have exactly the
// expected size.
LRESULT SetButtonInfo(HWND window, ToolbarState& s, WPARAM which, LPARAM lParam, bool ansi)
{
    const auto* info = reinterpret_cast<const TBBUTTONINFOW*>(lParam);
    if (!info || info->cbSize != sizeof(TBBUTTONINFOW))
        return FALSE;
    // The button is found before any field changes, so a new command set with TBIF_COMMAND does
    // not disturb the search.
    const int i = InfoIndex(s, which, *info);
    if (i < 0)
        return FALSE;
    Button& b = s.buttons[static_cast<size_t>(i)];
    const DWORD mask = info->dwMask;
    if (mask & TBIF_COMMAND)
        b.command = info->idCommand;
    if (mask & TBIF_IMAGE)
        b.image = info->iImage;
    if (mask & TBIF_STATE)
        b.state = info->fsState;
    if (mask & TBIF_STYLE)
        b.style = info->fsStyle;
    if (mask & TBIF_LPARAM)
        b.data = info->lParam;
    if (mask & TBIF_SIZE)
        b.cx = info->cx;
    if (mask & TBIF_TEXT)
    {
        // The button's own text from now on, in place of a string of the pool.
        b.text = ansi ? Widen(reinterpret_cast<const char*>(info->pszText))
                      : (info->pszText ? std::u16string(info->pszText) : std::u16string());
        // Clearing the index keeps an empty new text empty: otherwise TextOf would fall back to
        // the string of the pool.
        b.string = -1;
    }
    if ((mask & TBIF_STATE) && !(b.state & TBSTATE_ENABLED) && i == s.hotItem)
        s.hotItem = -1;
    Relayout(window, s);
    return TRUE;
}

// The counterpart of SetButtonInfo: fills the fields that dwMask names and returns the button's
// index, or -1 if it is not found.
LRESULT GetButtonInfo(const ToolbarState& s, WPARAM which, LPARAM lParam, bool ansi)
{
    auto* info = reinterpret_cast<TBBUTTONINFOW*>(lParam);
    if (!info || info->cbSize != sizeof(TBBUTTONINFOW))
        return -1;
    const int i = InfoIndex(s, which, *info);
    if (i < 0)
        return -1;
    const Button& b = s.buttons[static_cast<size_t>(i)];
    const DWORD mask = info->dwMask;
    if (mask & TBIF_COMMAND)
        info->idCommand = b.command;
    if (mask & TBIF_IMAGE)
        info->iImage = b.image;
    if (mask & TBIF_STATE)
        info->fsState = b.state;
    if (mask & TBIF_STYLE)
        info->fsStyle = b.style;
    if (mask & TBIF_LPARAM)
        info->lParam = b.data;
    // The width reported is the one from the last layout, not the cx that was set, which is 0 for
    // buttons sized by their contents. The clamp fits it into the 16-bit field.
    if (mask & TBIF_SIZE)
        info->cx = static_cast<WORD>(std::clamp<LONG>(b.rect.right - b.rect.left, 0, 0xFFFF));
    if ((mask & TBIF_TEXT) && info->pszText && info->cchText > 0)
    {
        const std::u16string* t = TextOf(s, b);
        const std::u16string text = t ? *t : std::u16string();
        if (ansi)
        {
            auto* out = reinterpret_cast<char*>(info->pszText);
            const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out,
                                              info->cchText - 1, nullptr, nullptr);
            out[std::max(n, 0)] = 0;
        }
        else
            CopyText(text, static_cast<WPARAM>(info->cchText), reinterpret_cast<LPARAM>(info->pszText));
    }
    return i;
}

// Images of a bitmap (the caller's, or one of a module's resources) added to the tool bar's own
// image list; the index of the first.
LRESULT AddBitmap(HWND window, ToolbarState& s, LPARAM lParam)
{
    const auto* add = reinterpret_cast<const TBADDBITMAP*>(lParam);
    // The system's standard button sets are not part of this layer.
    if (!add || add->hInst == HINST_COMMCTRL)
        return -1;
    if (s.images && s.images != s.added)
        return -1; // the caller's own list is not changed behind its back
    // Without a module, nID is itself the handle of the caller's bitmap; with one, it is the
    // number of a bitmap resource.
    HBITMAP bitmap = add->hInst ? LoadBitmapW(add->hInst, MAKEINTRESOURCEW(add->nID))
                                : reinterpret_cast<HBITMAP>(add->nID);
    if (!bitmap)
        return -1;
    if (!s.added)
    {
        // Made on first use with the image size of that moment, so TB_SETBITMAPSIZE has to come
        // before the first TB_ADDBITMAP to have an effect on this list.
        s.added = ImageList_Create(s.bitmap.cx, s.bitmap.cy, ILC_COLOR32 | ILC_MASK, 4, 4);
        s.images = s.added;
    }
    const int first = ImageList_Add(s.added, bitmap, nullptr);
    // ImageList_Add copies the pixels. Only a bitmap loaded here is deleted; one passed in as a
    // handle remains the caller's.
    if (add->hInst)
        DeleteObject(bitmap);
    Relayout(window, s);
    return first;
}

// Appends texts to the string pool and returns the index of the first, which buttons then use as
// iString: with 3 strings in the pool the result is 3. If nothing was added, the result is -1.
LRESULT AddStrings(HWND window, ToolbarState& s, WPARAM module, LPARAM lParam, bool ansi)
{
    std::vector<std::u16string> added;
    if (module)
    {
        // A string resource whose first character parts the texts: "/New/Open/Save//".
        std::u16string text(4096, u'\0');
        const int n = LoadStringW(reinterpret_cast<HINSTANCE>(module), static_cast<UINT>(LOWORD(lParam)), text.data(),
                                  static_cast<int>(text.size()));
        if (n <= 0)
            return -1;
        text.resize(static_cast<size_t>(n));
        const char16_t separator = text[0];
        for (size_t at = 1; at < text.size();)
        {
            // In the example, "New" runs from 1 to 4 and the search goes on at 5; after "Save" it
            // starts on the second closing separator, finds it at once and stops. A last text
            // without a separator ends with the resource.
            const size_t end = std::min(text.find(separator, at), text.size());
            if (end == at)
                break; // two separators: the end
            added.push_back(text.substr(at, end - at));
            at = end + 1;
        }
    }
    else
    {
        // A list of texts each ended by a null, the whole ended by two; a list that starts with
        // the two nulls holds one empty text, which keeps string index 0 blank for buttons that
        // name it.
        if (!lParam)
            return -1;
        if (ansi ? *reinterpret_cast<const char*>(lParam) == 0 : *reinterpret_cast<const char16_t*>(lParam) == 0)
            added.emplace_back();
        else if (ansi)
            for (auto* p = reinterpret_cast<const char*>(lParam); *p; p += std::strlen(p) + 1)
                added.push_back(Widen(p));
        else
            for (auto* p = reinterpret_cast<const char16_t*>(lParam); *p;)
            {
                // The length of the text plus its null leads to the next text; an empty one there
                // ends the loop.
                std::u16string t(p);
                p += t.size() + 1;
                added.push_back(std::move(t));
            }
    }
    if (added.empty())
        return -1;
    const int first = static_cast<int>(s.strings.size());
    for (std::u16string& t : added)
        s.strings.push_back(std::move(t));
    Relayout(window, s);
    return first;
}
} // namespace

// The state lives from WM_NCCREATE to WM_NCDESTROY, and messages before or after get the default
// handling. Handlers that change the contents end in Relayout; those that call out to the owner
// fetch the state again before using it further or do not touch it afterwards.
LRESULT CALLBACK ToolbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ToolbarState* s = StateOf<ToolbarState>(window);
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_NCCREATE:
        AttachState(window, new ToolbarState);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_CREATE:
        if (StyleOf(window) & TBSTYLE_TOOLTIPS)
        {
            // The tip is a pop-up owned by the tool bar. It holds no tools yet; Relayout fills
            // them in once buttons exist.
            StateOf<ToolbarState>(window)->tooltips =
                CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, window, nullptr,
                                nullptr, nullptr);
        }
        return 0;
    case WM_DESTROY:
        DestroyOwnedWindow(s->tooltips);
        return 0;
    case WM_NCDESTROY:
        // Only the list made by AddBitmap is released here; lists set through TB_SETIMAGELIST and
        // its relatives are left to the caller.
        if (s->added)
            ImageList_Destroy(s->added);
        DeleteState<ToolbarState>(window);
        return DefWindowProcW(window, message, wParam, lParam);
    // Paint covers the whole client area itself, so erasing beforehand would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(window, message, wParam, Paint);
    case WM_SIZE: Relayout(window, *s); return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        Layout(window, *s);
        if (LOWORD(lParam))
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_MOUSEMOVE:
    {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (s->tooltips)
        {
            // The tools were added without TTF_SUBCLASS, so the tip learns of mouse moves only
            // through this relay.
            MSG m{window, message, wParam, lParam, 0, {}};
            SendMessageW(s->tooltips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
        }
        // A request for WM_MOUSELEAVE is used up when the message arrives, so it is made once for
        // each visit of the pointer.
        if (!s->tracking)
        {
            TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, window, 0};
            TrackMouseEvent(&t);
            s->tracking = true;
        }
        if (StyleOf(window) & (TBSTYLE_FLAT | TBSTYLE_LIST))
            SetHot(window, *s, HitTest(*s, p), HICF_MOUSE);
        return 0;
    }
    case WM_MOUSELEAVE:
        s->tracking = false;
        // While a button is held down it stays hot, even with the pointer outside.
        if (s->pressed < 0)
            SetHot(window, *s, -1, HICF_MOUSE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int i = HitTest(*s, p);
        if (i < 0)
            return 0;
        Button& b = s->buttons[static_cast<size_t>(i)];
        if ((b.style & BTNS_SEP) || !(b.state & TBSTATE_ENABLED))
            return 0;
        // The drop-down part acts on the press already and returns before capture is taken, so no
        // WM_COMMAND follows when the mouse is released.
        if (OnArrow(*s, b, p))
        {
            NMTOOLBARW nm{};
            nm.iItem = b.command;
            nm.tbButton = ToRecord(b);
            nm.rcButton = b.rect;
            b.state |= TBSTATE_PRESSED;
            InvalidateRect(window, nullptr, TRUE);
            // Paints the pressed look at once, because the owner may run a menu inside the
            // notification and not return until it closes.
            UpdateWindow(window);
            Notify(window, *s, TBN_DROPDOWN, &nm.hdr);
            // The owner may have destroyed the window or removed buttons meanwhile, so the state
            // and the index are checked again before the pressed look is taken back.
            if (ToolbarState* now = StateOf<ToolbarState>(window))
                if (i < static_cast<int>(now->buttons.size()))
                {
                    now->buttons[static_cast<size_t>(i)].state &= static_cast<BYTE>(~TBSTATE_PRESSED);
                    InvalidateRect(window, nullptr, TRUE);
                }
            return 0;
        }
        s->pressed = i;
        b.state |= TBSTATE_PRESSED;
        // Capture brings the release to this window even when the pointer has moved off it;
        // without it the button could stay pressed.
        SetCapture(window);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    }
    case WM_LBUTTONUP:
    {
        // The index is taken and the field cleared before ReleaseCapture, because that call sends
        // WM_CAPTURECHANGED, whose handler resets s->pressed; the click would otherwise be lost.
        const int i = s->pressed;
        s->pressed = -1;
        if (GetCapture() == window)
            ReleaseCapture();
        if (i < 0 || i >= static_cast<int>(s->buttons.size()))
            return 0;
        s->buttons[static_cast<size_t>(i)].state &= static_cast<BYTE>(~TBSTATE_PRESSED);
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Only a release over the button that was pressed counts as a click; elsewhere it just
        // restores the look.
        if (HitTest(*s, p) == i)
            ClickButton(window, *s, i);
        else
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    }
    // Reached also when another window takes the capture during a press: the button is let go and
    // no command is sent.
    case WM_CAPTURECHANGED:
        if (s->pressed >= 0 && s->pressed < static_cast<int>(s->buttons.size()))
            s->buttons[static_cast<size_t>(s->pressed)].state &= static_cast<BYTE>(~TBSTATE_PRESSED);
        s->pressed = -1;
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_NOTIFY:
    {
        // The tool tips ask their owner, the tool bar; the parent answers.
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        // Passed on unchanged, so the parent sees the tip as sender and the button's command as
        // id, and what it writes into the record reaches the tip.
        if (nm && s->tooltips && nm->hwndFrom == s->tooltips)
            return SendMessageW(Target(window, *s), WM_NOTIFY, wParam, lParam);
        return 0;
    }

    case TB_BUTTONSTRUCTSIZE: s->structSize = wParam; return 0;
    case TB_ADDBUTTONSW:
    case TB_ADDBUTTONSA:
        return Insert(window, *s, s->buttons.size(), reinterpret_cast<const TBBUTTON*>(lParam), wParam);
    case TB_INSERTBUTTONW:
    case TB_INSERTBUTTONA:
    {
        const int at = static_cast<int>(wParam);
        // A negative index means the end of the list; Insert brings an index beyond the end down
        // to it.
        return Insert(window, *s, at < 0 ? s->buttons.size() : static_cast<size_t>(at),
                      reinterpret_cast<const TBBUTTON*>(lParam), 1);
    }
    case TB_DELETEBUTTON:
    {
        if (wParam >= s->buttons.size())
            return FALSE;
        s->buttons.erase(s->buttons.begin() + static_cast<std::ptrdiff_t>(wParam));
        if (s->hotItem == static_cast<int>(wParam))
            s->hotItem = -1;
        else if (s->hotItem > static_cast<int>(wParam))
            --s->hotItem;
        // The indices have shifted, so a press in progress is given up rather than applied to
        // another button.
        s->pressed = -1;
        Relayout(window, *s);
        return TRUE;
    }
    case TB_GETBUTTON:
    {
        auto* out = reinterpret_cast<TBBUTTON*>(lParam);
        if (!out || wParam >= s->buttons.size())
            return FALSE;
        *out = ToRecord(s->buttons[wParam]);
        return TRUE;
    }
    case TB_BUTTONCOUNT: return static_cast<LRESULT>(s->buttons.size());
    case TB_COMMANDTOINDEX: return IndexOf(*s, static_cast<int>(wParam));
    case TB_GETITEMRECT:
    {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || wParam >= s->buttons.size())
            return FALSE;
        *r = s->buttons[wParam].rect;
        return TRUE;
    }
    case TB_GETRECT:
    {
        auto* r = reinterpret_cast<RECT*>(lParam);
        const int i = IndexOf(*s, static_cast<int>(wParam));
        if (!r || i < 0)
            return FALSE;
        *r = s->buttons[static_cast<size_t>(i)].rect;
        return TRUE;
    }
    case TB_HITTEST:
    {
        const auto* p = reinterpret_cast<const POINT*>(lParam);
        if (!p)
            return -1;
        // With 5 buttons, a hit on button 2 gives 2, or -3 if it is a separator, and a miss gives
        // -6. A miss thus never equals the answer for a separator.
        const int i = HitTest(*s, *p);
        if (i < 0)
            return -static_cast<LRESULT>(s->buttons.size()) - 1;
        // A separator answers negatively.
        return (s->buttons[static_cast<size_t>(i)].style & BTNS_SEP) ? -i - 1 : i;
    }
    case TB_SETBUTTONSIZE:
        s->buttonSize = SIZE{LOWORD(lParam), HIWORD(lParam)};
        Relayout(window, *s);
        return TRUE;
    case TB_GETBUTTONSIZE:
    {
        const SIZE c = CommonSize(window, *s);
        return MAKELONG(c.cx, c.cy);
    }
    case TB_SETBITMAPSIZE:
        // A width or height of 0 is raised to 1, so that image cells always have a size.
        s->bitmap = SIZE{std::max<int>(LOWORD(lParam), 1), std::max<int>(HIWORD(lParam), 1)};
        Relayout(window, *s);
        return TRUE;
    case TB_SETPADDING:
    {
        const LRESULT old = MAKELONG(s->padding.cx, s->padding.cy);
        s->padding = SIZE{LOWORD(lParam), HIWORD(lParam)};
        Relayout(window, *s);
        return old;
    }
    case TB_GETPADDING: return MAKELONG(s->padding.cx, s->padding.cy);
    case TB_SETINDENT:
        s->indent = static_cast<int>(wParam);
        Relayout(window, *s);
        return TRUE;
    case TB_AUTOSIZE:
    {
        // Height reads the rectangles, so they are brought up to date before the window is
        // resized.
        Layout(window, *s);
        const DWORD style = StyleOf(window);
        HWND parent = GetParent(window);
        // Takes the full width of the parent and the height of the rows. Unless CCS_NOPARENTALIGN
        // is set, the bar also moves to the parent's upper left corner.
        if (parent && !(style & CCS_NORESIZE))
        {
            RECT pc{};
            GetClientRect(parent, &pc);
            const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | ((style & CCS_NOPARENTALIGN) ? SWP_NOMOVE : 0);
            SetWindowPos(window, nullptr, 0, 0, pc.right, Height(window, *s), flags);
        }
        Relayout(window, *s);
        return 0;
    }
    case TB_GETMAXSIZE:
    {
        auto* size = reinterpret_cast<SIZE*>(lParam);
        if (!size)
            return FALSE;
        LONG right = 0;
        for (const Button& b : s->buttons)
            right = std::max(right, b.rect.right);
        *size = SIZE{right, Height(window, *s)};
        return TRUE;
    }
    case TB_GETIDEALSIZE:
    {
        auto* size = reinterpret_cast<SIZE*>(lParam);
        if (!size)
            return FALSE;
        const SIZE common = CommonSize(window, *s);
        LONG total = 0;
        for (const Button& b : s->buttons)
            if (!(b.state & TBSTATE_HIDDEN))
                total += ButtonWidth(window, *s, b, common);
        // Only one of the two fields is written, the height for a nonzero wParam and the width
        // otherwise; the other keeps the caller's value.
        if (wParam)
            size->cy = common.cy;
        else
            size->cx = total;
        return TRUE;
    }
    case TB_GETROWS:
    {
        // Visible buttons of one row share the same top, so the number of different tops is the
        // number of rows; an empty bar counts as one.
        std::vector<LONG> tops;
        for (const Button& b : s->buttons)
            if (!(b.state & TBSTATE_HIDDEN) && std::find(tops.begin(), tops.end(), b.rect.top) == tops.end())
                tops.push_back(b.rect.top);
        return static_cast<LRESULT>(std::max<size_t>(tops.size(), 1));
    }
    case TB_SETIMAGELIST:
    case TB_SETHOTIMAGELIST:
    case TB_SETDISABLEDIMAGELIST:
    {
        HIMAGELIST& slot = message == TB_SETIMAGELIST ? s->images : message == TB_SETHOTIMAGELIST ? s->hot : s->disabled;
        HIMAGELIST old = std::exchange(slot, reinterpret_cast<HIMAGELIST>(lParam));
        if (message == TB_SETIMAGELIST)
        {
            int cx = 0, cy = 0;
            // The size of the new images replaces the one set before, and since CommonSize builds
            // on it, the buttons have to be laid out again.
            if (ImageList_GetIconSize(s->images, &cx, &cy))
                s->bitmap = SIZE{cx, cy};
            Relayout(window, *s);
        }
        return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST: return reinterpret_cast<LRESULT>(s->images);
    case TB_GETHOTIMAGELIST: return reinterpret_cast<LRESULT>(s->hot);
    case TB_GETDISABLEDIMAGELIST: return reinterpret_cast<LRESULT>(s->disabled);
    case TB_GETIMAGELISTCOUNT: return s->images ? 1 : 0;
    case TB_SETEXTENDEDSTYLE:
    {
        const DWORD old = s->exStyle;
        s->exStyle = static_cast<DWORD>(lParam);
        Relayout(window, *s);
        return static_cast<LRESULT>(old);
    }
    case TB_GETEXTENDEDSTYLE: return static_cast<LRESULT>(s->exStyle);
    case TB_SETSTYLE:
        SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(lParam));
        Relayout(window, *s);
        return 0;
    case TB_GETSTYLE: return static_cast<LRESULT>(StyleOf(window));
    case TB_ADDSTRINGW: return AddStrings(window, *s, wParam, lParam, false);
    case TB_ADDSTRINGA: return AddStrings(window, *s, wParam, lParam, true);
    case TB_ADDBITMAP: return AddBitmap(window, *s, lParam);
    case TB_GETBUTTONINFOW: return GetButtonInfo(*s, wParam, lParam, false);
    case TB_GETBUTTONINFOA: return GetButtonInfo(*s, wParam, lParam, true);
    case TB_SETBUTTONINFOW: return SetButtonInfo(window, *s, wParam, lParam, false);
    case TB_SETBUTTONINFOA: return SetButtonInfo(window, *s, wParam, lParam, true);
    case TB_GETSTRINGW:
    {
        // The high word is the string's index, the low word the room in the buffer. The full
        // length is returned even if less was copied, so a caller can ask for it first with a null
        // buffer.
        const int index = HIWORD(wParam), size = LOWORD(wParam);
        if (index < 0 || index >= static_cast<int>(s->strings.size()))
            return -1;
        if (lParam && size > 0)
            CopyText(s->strings[static_cast<size_t>(index)], static_cast<WPARAM>(size), lParam);
        return static_cast<LRESULT>(s->strings[static_cast<size_t>(index)].size());
    }
    case TB_GETBUTTONTEXTW:
    {
        const int i = IndexOf(*s, static_cast<int>(wParam));
        if (i < 0)
            return -1;
        const std::u16string* t = TextOf(*s, s->buttons[static_cast<size_t>(i)]);
        const std::u16string text = t ? *t : std::u16string{};
        // The message carries no buffer size: the caller has to provide room for the length and a
        // null, and can get the length beforehand by passing 0.
        if (lParam)
        {
            auto* out = reinterpret_cast<char16_t*>(lParam);
            std::copy(text.begin(), text.end(), out);
            out[text.size()] = 0;
        }
        return static_cast<LRESULT>(text.size());
    }
    case TB_SETSTATE:
    {
        const int i = IndexOf(*s, static_cast<int>(wParam));
        if (i < 0)
            return FALSE;
        s->buttons[static_cast<size_t>(i)].state = static_cast<BYTE>(LOWORD(lParam));
        Relayout(window, *s);
        return TRUE;
    }
    case TB_GETSTATE:
    {
        const int i = IndexOf(*s, static_cast<int>(wParam));
        return i < 0 ? -1 : s->buttons[static_cast<size_t>(i)].state;
    }
    // These messages name the button by its command and go through SetBit and IsBit, which differ
    // from TB_SETSTATE in touching a single bit.
    case TB_ENABLEBUTTON: return SetBit(window, *s, wParam, TBSTATE_ENABLED, LOWORD(lParam) != 0);
    case TB_CHECKBUTTON: return SetBit(window, *s, wParam, TBSTATE_CHECKED, LOWORD(lParam) != 0);
    case TB_PRESSBUTTON: return SetBit(window, *s, wParam, TBSTATE_PRESSED, LOWORD(lParam) != 0);
    case TB_HIDEBUTTON: return SetBit(window, *s, wParam, TBSTATE_HIDDEN, LOWORD(lParam) != 0);
    case TB_INDETERMINATE: return SetBit(window, *s, wParam, TBSTATE_INDETERMINATE, LOWORD(lParam) != 0);
    case TB_MARKBUTTON: return SetBit(window, *s, wParam, TBSTATE_MARKED, LOWORD(lParam) != 0);
    case TB_ISBUTTONENABLED: return IsBit(*s, wParam, TBSTATE_ENABLED);
    case TB_ISBUTTONCHECKED: return IsBit(*s, wParam, TBSTATE_CHECKED);
    case TB_ISBUTTONPRESSED: return IsBit(*s, wParam, TBSTATE_PRESSED);
    case TB_ISBUTTONHIDDEN: return IsBit(*s, wParam, TBSTATE_HIDDEN);
    case TB_ISBUTTONINDETERMINATE: return IsBit(*s, wParam, TBSTATE_INDETERMINATE);
    case TB_ISBUTTONHIGHLIGHTED: return IsBit(*s, wParam, TBSTATE_MARKED);
    case TB_SETCMDID:
        // Here wParam is an index and not a command, since the command is what gets replaced.
        if (wParam >= s->buttons.size())
            return FALSE;
        s->buttons[wParam].command = static_cast<int>(lParam);
        return TRUE;
    case TB_CHANGEBITMAP:
    {
        const int i = IndexOf(*s, static_cast<int>(wParam));
        if (i < 0)
            return FALSE;
        s->buttons[static_cast<size_t>(i)].image = static_cast<int>(lParam);
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    }
    case TB_GETBITMAP:
    {
        const int i = IndexOf(*s, static_cast<int>(wParam));
        return i < 0 ? -1 : s->buttons[static_cast<size_t>(i)].image;
    }
    case TB_MOVEBUTTON:
    {
        if (wParam >= s->buttons.size() || static_cast<size_t>(lParam) >= s->buttons.size())
            return FALSE;
        Button b = s->buttons[wParam];
        s->buttons.erase(s->buttons.begin() + static_cast<std::ptrdiff_t>(wParam));
        // The target index counts after the removal, so it is the button's final place: in A B C
        // D, moving 1 to 3 gives A C D B.
        s->buttons.insert(s->buttons.begin() + lParam, std::move(b));
        // Any index may name another button after the move, so the hot one is dropped instead of
        // being recalculated.
        s->hotItem = -1;
        Relayout(window, *s);
        return TRUE;
    }
    case TB_GETHOTITEM: return s->hotItem;
    case TB_SETHOTITEM:
    case TB_SETHOTITEM2:
    {
        const int old = s->hotItem;
        const int i = static_cast<int>(wParam);
        // An index outside the list clears the hot button. The owner can refuse the change, and
        // the result is the previous index in either case.
        SetHot(window, *s, i >= 0 && i < static_cast<int>(s->buttons.size()) ? i : -1, HICF_OTHER);
        return old;
    }
    case TB_MAPACCELERATORW:
    {
        auto* id = reinterpret_cast<UINT*>(lParam);
        // The match is turned into the button's command, which is what the caller sends on, not
        // its index.
        const int i = FindAccelerator(window, *s, static_cast<char16_t>(wParam));
        if (i < 0 || !id)
            return FALSE;
        *id = static_cast<UINT>(s->buttons[static_cast<size_t>(i)].command);
        return TRUE;
    }
    case TB_GETTOOLTIPS: return reinterpret_cast<LRESULT>(s->tooltips);
    case TB_SETTOOLTIPS: s->tooltips = reinterpret_cast<HWND>(wParam); return 0;
    // Returns the window set here before, which is null while the default target is still in use.
    case TB_SETPARENT: return reinterpret_cast<LRESULT>(std::exchange(s->notify, reinterpret_cast<HWND>(wParam)));
    case TB_GETTEXTROWS: return AnyText(window, *s) ? 1 : 0;
    case TB_SETMAXTEXTROWS:
    case TB_SETDRAWTEXTFLAGS:
    case TB_SETLISTGAP:
    case TB_SETROWS:
    case TB_SETANCHORHIGHLIGHT:
    case TB_SETINSERTMARK:
    case TB_SETINSERTMARKCOLOR:
    case TB_SETBUTTONWIDTH:
    case TB_SETMETRICS:
    case TB_CUSTOMIZE:
    case TB_SAVERESTOREW:
    case TB_SAVERESTOREA:
    case TB_LOADIMAGES:
    case TB_SETPRESSEDIMAGELIST:
    case CCM_SETWINDOWTHEME:
    case CCM_SETVERSION: return 0;
    case CCM_SETUNICODEFORMAT:
    case CCM_GETUNICODEFORMAT: return TRUE;
    case TB_GETSTRINGA:
    case TB_GETBUTTONTEXTA:
    case TB_INSERTMARKHITTEST: return -1;
    case TB_MAPACCELERATORA:
    case TB_REPLACEBITMAP:
    case TB_GETBITMAPFLAGS:
    case TB_GETANCHORHIGHLIGHT:
    case TB_GETINSERTMARK:
    case TB_GETINSERTMARKCOLOR:
    case TB_GETOBJECT:
    case TB_GETMETRICS:
    case TB_GETPRESSEDIMAGELIST: return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace tvq::comctl
