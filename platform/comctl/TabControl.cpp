// "SysTabControl32": a row of tabs (or buttons) above a display area, one of them selected;
// the parent may refuse a change of selection in TCN_SELCHANGING.
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/CommonClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"

#include <algorithm>
#include <vector>

namespace tvq::comctl
{
namespace
{
constexpr int kEdge = 2;      // the tabs start this far in, and the display area's frame
constexpr int kButtonGap = 3; // between buttons of TCS_BUTTONS

// One tab as the parent set it, plus the place Layout gave it. An image of -1 means no icon, and
// data is the caller's own value, handed back by TCM_GETITEMW and in WM_DRAWITEM.
struct TabItem
{
    std::u16string text;
    int image = -1;
    LPARAM data = 0;
    DWORD state = 0;
    // Client coordinates, written by Layout. Painting, hit testing and tooltips all read this
    // copy, so a change to text, image, font or padding shows in the geometry only once Layout has
    // run again.
    RECT rect{};
};

// The state of one control, created in WM_NCCREATE and deleted in WM_NCDESTROY. The font and image
// list are plain handles that this struct does not free.
struct TabState
{
    std::vector<TabItem> items;
    // Index of the selected tab, or -1 for none. Inserting and deleting must shift it so that it
    // stays on the same tab.
    int selected = -1;
    // Index of the tab with the focus mark, or -1. It follows the selection except under
    // TCS_BUTTONS, where it can move alone.
    int focus = -1;
    HIMAGELIST images = nullptr;
    SIZE fixed{0, 0}; // TCM_SETITEMSIZE
    SIZE padding{6, 3};
    // A value of zero or less sets no minimum.
    int minWidth = -1;
    HFONT font = nullptr;
    HWND tooltips = nullptr;
    DWORD exStyle = 0;
    // Set by Layout and read by TabsBottom, which needs it when there are no tabs to measure.
    int rowHeight = 0;
};

// Returns the parent's answer, which UserSelect needs for TCN_SELCHANGING. The parent may do
// anything while it handles the notification, even destroy this window, so callers must fetch the
// state again before they use it afterwards.
LRESULT Notify(HWND window, UINT code)
{
    NMHDR nm{};
    return SendNotify(window, code, &nm);
}

int TextHeight(HWND window, const TabState& s)
{
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, DrawingFont(s.font));
    const int h = LineHeight(dc);
    // The old font goes back before the DC is released, so the DC does not keep a font that
    // belongs to the caller.
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return h;
}

int TextWidth(HWND window, const TabState& s, const std::u16string& text)
{
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, DrawingFont(s.font));
    // The rectangle starts at zero, so after DT_CALCRECT its right side is the width. DT_NOPREFIX
    // is absent here as it is in Paint, so that an ampersand is measured the way it is drawn.
    RECT r{};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return r.right;
}

// Declared early because Layout ends by calling it.
void SyncTools(HWND window, const TabState& s);

// Places the tabs from left to right in item order and starts a new row when TCS_MULTILINE is set
// and the next tab would not fit. It must run after any change to the items or to what they are
// measured with, and it does not repaint; that is left to the caller.
void Layout(HWND window, TabState& s)
{
    const bool buttons = StyleOf(window) & TCS_BUTTONS;
    int iconW = 0, iconH = 0;
    if (s.images)
        ImageList_GetIconSize(s.images, &iconW, &iconH);
    // A fixed height wins. Otherwise the taller of text and icon gets padding above and below:
    // text 13, icon 16 and padding 3 give 16 + 6 = 22.
    const int height = s.fixed.cy > 0 ? s.fixed.cy : std::max(TextHeight(window, s), iconH) + 2 * s.padding.cy;
    s.rowHeight = height;
    const RECT client = ClientRect(window);
    const bool multi = StyleOf(window) & TCS_MULTILINE;
    int x = buttons ? 0 : kEdge, y = buttons ? 0 : kEdge;
    for (TabItem& item : s.items)
    {
        int w = 0;
        // The fixed width counts only under TCS_FIXEDWIDTH, while the fixed height above applies
        // in either case.
        if ((StyleOf(window) & TCS_FIXEDWIDTH) && s.fixed.cx > 0)
            w = s.fixed.cx;
        else
        {
            // With the default padding of 6, text 40 wide gives 40 + 12 = 52. A 16 wide icon adds
            // 16 + 6, which makes 74.
            w = TextWidth(window, s, item.text) + 2 * s.padding.cx;
            if (s.images && item.image >= 0)
                w += iconW + s.padding.cx;
        }
        // Applied after both branches, so the minimum also widens tabs of fixed width.
        if (s.minWidth > 0)
            w = std::max(w, s.minWidth);
        // The test on x keeps the first tab of a row where it is. Without it a tab wider than the
        // window would wrap from an empty row and leave a blank one above it.
        if (multi && x > kEdge && x + w > client.right - kEdge)
        {
            x = buttons ? 0 : kEdge;
            y += height + (buttons ? kButtonGap : 0);
        }
        // Two tabs 52 wide cover 2..54 and 54..106. As buttons they cover 0..52 and 55..107,
        // because of the gap.
        item.rect = RECT{x, y, x + w, y + height};
        x += w + (buttons ? kButtonGap : 0);
    }
    // The tooltip window holds its own copies of the rectangles, so they have to be refreshed
    // whenever the tabs move.
    SyncTools(window, s);
}

// Counts the distinct top edges that Layout assigned, since no row number is stored. An empty
// control still reports one row.
int Rows(const TabState& s)
{
    std::vector<LONG> tops;
    for (const TabItem& i : s.items)
        if (std::find(tops.begin(), tops.end(), i.rect.top) == tops.end())
            tops.push_back(i.rect.top);
    return static_cast<int>(std::max<size_t>(tops.size(), 1));
}

// The y where the tabs end and the display area begins, used for both the frame and
// TCM_ADJUSTRECT. Without buttons it starts from one row's height, so an empty control keeps room
// for a row; with buttons and no items it is 0.
int TabsBottom(HWND window, const TabState& s)
{
    LONG bottom = (StyleOf(window) & TCS_BUTTONS) ? 0 : kEdge + s.rowHeight;
    for (const TabItem& i : s.items)
        bottom = std::max(bottom, i.rect.bottom);
    return static_cast<int>(bottom);
}

// Rebuilds the tool list from nothing instead of patching it. Tools are identified by tab index,
// and one insertion or deletion changes the index of the tabs after it.
void SyncTools(HWND window, const TabState& s)
{
    // The handle may come from TCM_SETTOOLTIPS, so the window can have been destroyed elsewhere.
    if (!s.tooltips || !IsWindow(s.tooltips))
        return;
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    // Index 0 is asked for each time because a deletion moves the next tool to the front. The
    // enumeration fills in the window and id by which TTM_DELTOOLW finds the tool.
    while (SendMessageW(s.tooltips, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&ti)))
        SendMessageW(s.tooltips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    for (size_t i = 0; i < s.items.size(); ++i)
    {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.hwnd = window;
        tool.uId = i;
        tool.rect = s.items[i].rect;
        // The text is asked for when the tip is about to show. The request comes to this window as
        // WM_NOTIFY, which passes it on to the parent.
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(s.tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// Fills the whole client area, then draws the frame, then the tabs, so that the selected tab can
// cover part of the frame's top edge. With TCS_OWNERDRAWFIXED each tab is handed to the parent
// instead.
void Paint(HWND window, HDC dc, UINT)
{
    TabState* s = StateOf<TabState>(window);
    const RECT client = ClientRect(window);
    HBRUSH back = ControlColor(window, dc, WM_CTLCOLORDLG);
    FillRect(dc, &client, back);
    const bool buttons = StyleOf(window) & TCS_BUTTONS;
    if (!buttons)
        FrameColor(dc, RECT{0, TabsBottom(window, *s), client.right, client.bottom}, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldFont = SelectObject(dc, DrawingFont(s->font));
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < s->items.size(); ++i)
    {
        const TabItem& item = s->items[i];
        const bool sel = static_cast<int>(i) == s->selected;
        RECT r = item.rect;
        // Only the drawn rectangle grows: a tab at 2..54 is painted at 0..56, which is the room
        // kEdge leaves at the border. Hit testing keeps using item.rect.
        if (sel && !buttons)
            InflateRect(&r, kEdge, kEdge); // the selected tab stands out
        if (StyleOf(window) & TCS_OWNERDRAWFIXED)
        {
            DRAWITEMSTRUCT di{};
            di.CtlType = ODT_TAB;
            di.CtlID = static_cast<UINT>(ControlId(window));
            di.itemID = static_cast<UINT>(i);
            di.itemAction = ODA_DRAWENTIRE;
            di.itemState = sel ? ODS_SELECTED : 0;
            di.hwndItem = window;
            di.hDC = dc;
            di.rcItem = r;
            di.itemData = static_cast<ULONG_PTR>(item.data);
            SendMessageW(NotifyTarget(window), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
            // The parent may have deleted tabs or destroyed the control during WM_DRAWITEM. From
            // here the item reference may dangle, so it must not be used again in this pass.
            s = StateOf<TabState>(window);
            if (!s || i >= s->items.size())
                break;
            continue;
        }
        FillColor(dc, r, GetSysColor(sel ? COLOR_WINDOW : COLOR_BTNFACE));
        FrameColor(dc, r, GetSysColor(COLOR_BTNSHADOW));
        RECT tr = r;
        if (s->images && item.image >= 0)
        {
            int iw = 0, ih = 0;
            ImageList_GetIconSize(s->images, &iw, &ih);
            // In a tab 22 high a 16 high icon starts (22 - 16) / 2 = 3 below the top.
            ImageList_Draw(s->images, item.image, dc, tr.left + s->padding.cx, tr.top + (tr.bottom - tr.top - ih) / 2,
                           ILD_TRANSPARENT);
            // The text is centred in what the icon leaves. With a left edge of 2, padding 6 and a
            // 16 wide icon, the icon covers 8..24 and the text area starts at 24.
            tr.left += iw + s->padding.cx;
        }
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &tr,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The mark depends on GetFocus as well as on the index, which is why WM_SETFOCUS and
        // WM_KILLFOCUS repaint the control.
        if (static_cast<int>(i) == s->focus && GetFocus() == window)
        {
            RECT f = r;
            InflateRect(&f, -2, -2);
            DrawFocusRect(dc, &f);
        }
    }
    if (s)
        SelectObject(dc, oldFont);
}

// A change of selection as the user makes it: asked, made, told.
void UserSelect(HWND window, int index)
{
    // Choosing the tab that is already selected ends here, so it sends no notifications.
    TabState* s = StateOf<TabState>(window);
    if (!s || index < 0 || index >= static_cast<int>(s->items.size()) || index == s->selected)
        return;
    // A nonzero answer refuses the change, and nothing has been altered yet.
    if (Notify(window, TCN_SELCHANGING))
        return;
    // The handler may have removed tabs or destroyed the window, so both the state and the index
    // are checked again.
    s = StateOf<TabState>(window);
    if (!s || index >= static_cast<int>(s->items.size()))
        return;
    s->selected = index;
    s->focus = index;
    InvalidateRect(window, nullptr, TRUE);
    // Sent last, when the new index is stored and TCM_GETCURSEL already returns it. No state is
    // touched afterwards, so the handler may destroy the control.
    Notify(window, TCN_SELCHANGE);
}

// Returns the index of the tab under the point, or -1; flags may be null. PtInRect leaves out the
// right and bottom edges, so with tabs at 2..54 and 54..106 the point x = 54 belongs to the
// second.
int HitTest(const TabState& s, POINT p, UINT* flags)
{
    for (size_t i = 0; i < s.items.size(); ++i)
        if (PtInRect(&s.items[i].rect, p))
        {
            if (flags)
                *flags = TCHT_ONITEMLABEL;
            return static_cast<int>(i);
        }
    if (flags)
        *flags = TCHT_NOWHERE;
    return -1;
}

// Copies only the fields named in the mask, so TCM_SETITEMW leaves the others as they were and
// TCM_INSERTITEMW leaves them at their defaults. Null and callback text are both stored as an
// empty string.
bool SetItem(TabItem& item, const TCITEMW* tci)
{
    if (!tci)
        return false;
    if (tci->mask & TCIF_TEXT)
        item.text = tci->pszText && tci->pszText != LPSTR_TEXTCALLBACKW ? tci->pszText : u"";
    if (tci->mask & TCIF_IMAGE)
        item.image = tci->iImage;
    if (tci->mask & TCIF_PARAM)
        item.data = tci->lParam;
    // Only bits in the state mask change: state 1 with mask 2 and new value 2 becomes 3.
    if (tci->mask & TCIF_STATE)
        item.state = (item.state & ~tci->dwStateMask) | (tci->dwState & tci->dwStateMask);
    return true;
}
} // namespace

// The window procedure. The state pointer is fetched once per message, so a branch that sends a
// notification must fetch it again before any further use.
LRESULT CALLBACK TabControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TabState* s = StateOf<TabState>(window);
    // Messages can arrive before WM_NCCREATE and after the state has been deleted. They get
    // default handling, which lets the branches below rely on s, except in WM_NCCREATE itself.
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_NCCREATE:
        AttachState(window, new TabState);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_CREATE:
        // The tooltip window is created before Layout, so that the layout's call to SyncTools
        // finds it.
        if (StyleOf(window) & TCS_TOOLTIPS)
            s->tooltips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, window,
                                          nullptr, nullptr, nullptr);
        Layout(window, *s);
        return 0;
    case WM_DESTROY:
        DestroyOwnedWindow(s->tooltips);
        return 0;
    case WM_NCDESTROY:
        DeleteState<TabState>(window);
        return DefWindowProcW(window, message, wParam, lParam);
    // Paint fills the whole client area, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(window, message, wParam, Paint);
    // The client width decides where rows wrap, so a new size needs a new layout.
    case WM_SIZE: Layout(window, *s); InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        Layout(window, *s);
        if (LOWORD(lParam))
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_MOUSEMOVE:
        // The tools are added without TTF_SUBCLASS, so the tooltip window sees the mouse only
        // through these relayed messages.
        if (s->tooltips)
        {
            MSG m{window, message, wParam, lParam, 0, {}};
            SendMessageW(s->tooltips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
        }
        return 0;
    case WM_LBUTTONDOWN:
    {
        if (s->tooltips)
        {
            MSG m{window, message, wParam, lParam, 0, {}};
            SendMessageW(s->tooltips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
        }
        const int i = HitTest(*s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, nullptr);
        if (i < 0)
            return 0;
        // Tabs take the keyboard focus on a click, buttons only with TCS_FOCUSONBUTTONDOWN, and
        // TCS_FOCUSNEVER overrides both.
        if (!(StyleOf(window) & TCS_FOCUSNEVER) && ((StyleOf(window) & TCS_FOCUSONBUTTONDOWN) || !(StyleOf(window) & TCS_BUTTONS)))
            SetFocus(window);
        UserSelect(window, i);
        // After an accepted change the focus index is already i and nothing more is sent. It
        // differs when the parent refused the change, or when the clicked button was selected but
        // the focus mark stood on another one.
        if (TabState* now = StateOf<TabState>(window); now && (StyleOf(window) & TCS_BUTTONS) && now->focus != i)
        {
            now->focus = i;
            Notify(window, TCN_FOCUSCHANGE);
        }
        return 0;
    }
    case WM_LBUTTONUP:
    {
        NMHDR nm{};
        SendNotify(window, NM_CLICK, &nm);
        return 0;
    }
    case WM_RBUTTONUP:
    {
        NMHDR nm{};
        SendNotify(window, NM_RCLICK, &nm);
        return 0;
    }
    case WM_KEYDOWN:
    {
        NMTCKEYDOWN kd{};
        kd.wVKey = static_cast<WORD>(wParam);
        kd.flags = static_cast<UINT>(HIWORD(lParam));
        SendNotify(window, TCN_KEYDOWN, &kd.hdr);
        // The parent hears of the key first and may have changed the tabs or destroyed the
        // control.
        s = StateOf<TabState>(window);
        if (!s || s->items.empty())
            return 0;
        const int last = static_cast<int>(s->items.size()) - 1;
        // With nothing selected, movement counts from tab 0: right goes to tab 1 if there is one,
        // left selects tab 0. At either end the clamped index equals the selection, so UserSelect
        // does nothing.
        const int from = s->selected < 0 ? 0 : s->selected;
        switch (wParam)
        {
        case VK_LEFT:
        case VK_UP: UserSelect(window, std::max(from - 1, 0)); break;
        case VK_RIGHT:
        case VK_DOWN: UserSelect(window, std::min(from + 1, last)); break;
        case VK_HOME: UserSelect(window, 0); break;
        case VK_END: UserSelect(window, last); break;
        default: break;
        }
        return 0;
    }
    case WM_NOTIFY:
    {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        // The tooltip window's notifications, text requests among them, go to the parent, and its
        // answer is returned.
        if (nm && s->tooltips && nm->hwndFrom == s->tooltips)
            return SendMessageW(NotifyTarget(window), WM_NOTIFY, wParam, lParam);
        return 0;
    }

    case TCM_INSERTITEMW:
    {
        const auto* tci = reinterpret_cast<const TCITEMW*>(lParam);
        TabItem item;
        // An index that is negative as an int is refused, while one past the end is cut to the
        // item count and appends.
        if (!tci || static_cast<int>(wParam) < 0 || !SetItem(item, tci))
            return -1;
        const size_t at = std::min<size_t>(wParam, s->items.size());
        s->items.insert(s->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
        // Keeps the selection on the same tab: with tab 2 selected, an insertion at 1 makes it 3.
        // If nothing was selected, tab 0 becomes selected wherever the new tab went, and no
        // notification is sent.
        if (s->selected >= static_cast<int>(at))
            ++s->selected;
        else if (s->selected < 0)
            s->selected = 0; // the first tab is selected
        if (s->focus >= static_cast<int>(at))
            ++s->focus;
        Layout(window, *s);
        InvalidateRect(window, nullptr, TRUE);
        return static_cast<LRESULT>(at);
    }
    case TCM_SETITEMW:
    {
        if (wParam >= s->items.size() || !SetItem(s->items[wParam], reinterpret_cast<const TCITEMW*>(lParam)))
            return FALSE;
        Layout(window, *s);
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    }
    case TCM_GETITEMW:
    {
        auto* tci = reinterpret_cast<TCITEMW*>(lParam);
        if (!tci || wParam >= s->items.size())
            return FALSE;
        const TabItem& item = s->items[wParam];
        // The text goes into the caller's buffer, so a null buffer or a zero size skips it while
        // the other fields are still filled in.
        if ((tci->mask & TCIF_TEXT) && tci->pszText && tci->cchTextMax > 0)
            CopyText(item.text, static_cast<WPARAM>(tci->cchTextMax), reinterpret_cast<LPARAM>(tci->pszText));
        if (tci->mask & TCIF_IMAGE)
            tci->iImage = item.image;
        if (tci->mask & TCIF_PARAM)
            tci->lParam = item.data;
        if (tci->mask & TCIF_STATE)
            tci->dwState = item.state & tci->dwStateMask;
        return TRUE;
    }
    case TCM_DELETEITEM:
    {
        if (wParam >= s->items.size())
            return FALSE;
        const int i = static_cast<int>(wParam);
        s->items.erase(s->items.begin() + i);
        // Deleting the selected tab leaves none selected and tells the parent nothing. Deleting an
        // earlier one shifts the index: with 3 selected, deleting 1 makes it 2.
        if (s->selected == i)
            s->selected = -1;
        else if (s->selected > i)
            --s->selected;
        if (s->focus == i)
            s->focus = -1;
        else if (s->focus > i)
            --s->focus;
        Layout(window, *s);
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    }
    case TCM_DELETEALLITEMS:
        s->items.clear();
        s->selected = s->focus = -1;
        Layout(window, *s);
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    case TCM_GETITEMCOUNT: return static_cast<LRESULT>(s->items.size());
    case TCM_GETITEMRECT:
    {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || wParam >= s->items.size())
            return FALSE;
        *r = s->items[wParam].rect;
        return TRUE;
    }
    case TCM_GETCURSEL: return s->selected;
    case TCM_SETCURSEL:
    {
        // No notifications: the caller changes the selection itself.
        if (wParam >= s->items.size())
            return -1;
        const int old = s->selected;
        s->selected = s->focus = static_cast<int>(wParam);
        InvalidateRect(window, nullptr, TRUE);
        return old;
    }
    case TCM_GETCURFOCUS: return s->focus;
    case TCM_SETCURFOCUS:
        if (wParam < s->items.size())
        {
            // Buttons can carry the focus mark without being selected. For tabs the two go
            // together, so this is a full change of selection that the parent may refuse.
            if (StyleOf(window) & TCS_BUTTONS)
            {
                s->focus = static_cast<int>(wParam);
                Notify(window, TCN_FOCUSCHANGE);
            }
            else
                UserSelect(window, static_cast<int>(wParam));
            InvalidateRect(window, nullptr, TRUE);
        }
        return 0;
    case TCM_HITTEST:
    {
        auto* hit = reinterpret_cast<TCHITTESTINFO*>(lParam);
        return hit ? HitTest(*s, hit->pt, &hit->flags) : -1;
    }
    case TCM_ADJUSTRECT:
    {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return 0;
        // With one row 19 high the tabs end at 21. A window rectangle of 0,0,200,100 then gives
        // the display area 4,23,196,96, and the other direction reverses it exactly.
        const int top = TabsBottom(window, *s);
        if (wParam)
        {
            // From a display rectangle to the window's.
            r->left -= kEdge + 2;
            r->right += kEdge + 2;
            r->top -= top + 2;
            r->bottom += kEdge + 2;
        }
        else
        {
            r->left += kEdge + 2;
            r->right -= kEdge + 2;
            r->top += top + 2;
            r->bottom -= kEdge + 2;
        }
        return 0;
    }
    case TCM_SETITEMSIZE:
    {
        // The old size has to be read before Layout replaces it: the first tab's width in the low
        // word, or the fixed width if there are no tabs, and the row height in the high word.
        const LRESULT old = MAKELONG(s->items.empty() ? s->fixed.cx : s->items[0].rect.right - s->items[0].rect.left,
                                     s->rowHeight);
        s->fixed = SIZE{LOWORD(lParam), HIWORD(lParam)};
        Layout(window, *s);
        InvalidateRect(window, nullptr, TRUE);
        return old;
    }
    case TCM_SETPADDING:
        s->padding = SIZE{LOWORD(lParam), HIWORD(lParam)};
        Layout(window, *s);
        return 0;
    case TCM_SETMINTABWIDTH: return std::exchange(s->minWidth, static_cast<int>(lParam));
    case TCM_GETROWCOUNT: return Rows(*s);
    case TCM_SETIMAGELIST:
    {
        // The previous list is returned and not destroyed, so it stays with the caller.
        HIMAGELIST old = std::exchange(s->images, reinterpret_cast<HIMAGELIST>(lParam));
        Layout(window, *s);
        InvalidateRect(window, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(s->images);
    case TCM_REMOVEIMAGE:
        // Removing an image moves the later ones down by one, so the tabs must follow: when image
        // 1 goes, a tab using 3 now uses 2, and a tab using 1 has no icon.
        for (TabItem& item : s->items)
            if (item.image == static_cast<int>(wParam))
                item.image = -1;
            else if (item.image > static_cast<int>(wParam))
                --item.image;
        if (s->images)
            ImageList_Remove(s->images, static_cast<int>(wParam));
        return 0;
    case TCM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(s->tooltips);
    case TCM_SETTOOLTIPS: s->tooltips = reinterpret_cast<HWND>(wParam); SyncTools(window, *s); return 0;
    case TCM_DESELECTALL:
        for (size_t i = 0; i < s->items.size(); ++i)
            if (!wParam || static_cast<int>(i) != s->selected)
                s->items[i].state &= ~static_cast<DWORD>(TCIS_BUTTONPRESSED);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case TCM_HIGHLIGHTITEM:
        if (wParam >= s->items.size())
            return FALSE;
        if (LOWORD(lParam))
            s->items[wParam].state |= TCIS_HIGHLIGHTED;
        else
            s->items[wParam].state &= ~static_cast<DWORD>(TCIS_HIGHLIGHTED);
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    case TCM_SETEXTENDEDSTYLE:
    {
        const DWORD old = s->exStyle;
        // wParam is a mask of the bits to change, and zero replaces the whole value. Old style 3
        // with mask 1 and new value 0 gives 2.
        s->exStyle = wParam ? (old & ~static_cast<DWORD>(wParam)) | (static_cast<DWORD>(lParam) & wParam)
                            : static_cast<DWORD>(lParam);
        return old;
    }
    case TCM_GETEXTENDEDSTYLE: return s->exStyle;
    case TCM_SETITEMEXTRA: return s->items.empty() ? TRUE : FALSE;
    case TCM_SETUNICODEFORMAT:
    case TCM_GETUNICODEFORMAT: return TRUE;
    // Text is handled only as UTF-16, so the ANSI messages return their failure values: -1 for an
    // insertion, FALSE for the others.
    case TCM_INSERTITEMA: return -1;
    case TCM_GETITEMA:
    case TCM_SETITEMA: return FALSE;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace tvq::comctl
