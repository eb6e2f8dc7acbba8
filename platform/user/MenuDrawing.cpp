// Laying out and drawing menu items: pop-ups and menu bars in a flat light look of the system
// colours, owner-drawn items through their owner.
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiFills.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiPens.h"
#include "platform/gdi/GdiText.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/gdi/SysColors.h"
#include "platform/kernel/WStr.h"
#include "platform/user/MenuLayout.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemInfo.h"
#include "platform/user/UserValues.h"

#include <algorithm>

namespace tvq::user
{
namespace
{
constexpr int kTextPadding = 8;  // between the check column, the label, the shortcut and the arrow
constexpr int kArrowColumn = 20; // room for the submenu arrow at the right
constexpr int kSeparatorHeight = 7;
constexpr int kBarPadding = 7; // each side of a menu bar item's text

struct TextMetrics
{
    // This height stands when GetTextMetricsW fails, so the layout still gets usable rows.
    int height = 16;
};

TextMetrics MeasureFont(HDC dc)
{
    TEXTMETRICW tm{};
    TextMetrics m;
    if (GetTextMetricsW(dc, &tm))
        m.height = tm.tmHeight;
    return m;
}

int CheckColumn(bool noCheck)
{
    // Sizing and drawing both call this, which keeps labels in line with the measured width. A
    // check mark of 16 gives 24; a menu without checks keeps just the padding of 8.
    return noCheck ? kTextPadding : std::max(GetSystemMetrics(SM_CXMENUCHECK), 16) + kTextPadding;
}

int ItemHeight(const TextMetrics& m)
{
    // A font 16 high gives rows of 24; one 10 high is raised to the minimum of 20.
    return std::max(m.height + 8, 20);
}

// The label without its mnemonic marks, measured as DrawTextW draws it.
SIZE TextSize(HDC dc, const std::u16string& text)
{
    RECT r{0, 0, 0, 0};
    // Empty text is not measured and counts as 0 by 0. DT_CALCRECT only fills in the rectangle and
    // draws nothing.
    if (!text.empty())
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_CALCRECT);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void SplitAtTab(const std::u16string& text, std::u16string& label, std::u16string& shortcut)
{
    // Only the first tab splits: "Copy\tCtrl+C" gives "Copy" and "Ctrl+C". Without a tab,
    // substr(0, npos) takes the whole text and the shortcut is empty.
    const size_t tab = text.find(u'\t');
    label = text.substr(0, tab);
    shortcut = tab == std::u16string::npos ? std::u16string() : text.substr(tab + 1);
}

SIZE BitmapSize(HBITMAP bitmap)
{
    BITMAP bm{};
    // HBMMENU_CALLBACK is a marker value and no real bitmap, so it must not reach GetObjectW. It
    // counts as 0 by 0, which DrawBitmapAt takes as nothing to draw.
    if (!bitmap || bitmap == HBMMENU_CALLBACK || !GetObjectW(bitmap, sizeof(bm), &bm))
        return SIZE{0, 0};
    return SIZE{bm.bmWidth, bm.bmHeight};
}

// Asks the owner for the size of an owner-drawn item.
SIZE MeasureOwnerDrawn(HWND owner, const MenuItem& item, int defaultHeight)
{
    // The default height is filled in before asking, so an owner that does not answer, or a
    // missing owner, leaves a normal row of width 0.
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, item.id, 0, static_cast<UINT>(defaultHeight), item.data};
    if (owner)
        SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
    // The owner's numbers are unsigned. The cap keeps a value such as 0xFFFFFFFF from turning into
    // -1 as a LONG and spoiling the sums of the layout.
    return SIZE{static_cast<LONG>(std::min<UINT>(mis.itemWidth, 0x7FFF)),
                static_cast<LONG>(std::min<UINT>(mis.itemHeight, 0x7FFF))};
}

SIZE PopupItemSize(HDC dc, const MenuItem& item, const TextMetrics& m, bool noCheck, HWND owner)
{
    // Owner-drawn is tested first, so a separator that is also owner-drawn gets its size from the
    // owner.
    if (item.type & MFT_OWNERDRAW)
        return MeasureOwnerDrawn(owner, item, ItemHeight(m));
    // Width 0 keeps a separator from widening its column; LayoutPopup later stretches it to the
    // column's width.
    if (item.IsSeparator())
        return SIZE{0, kSeparatorHeight};
    if (item.type & MFT_BITMAP)
    {
        const SIZE bm = BitmapSize(item.bitmap);
        return SIZE{CheckColumn(noCheck) + bm.cx + kArrowColumn, std::max<LONG>(bm.cy + 4, ItemHeight(m))};
    }
    std::u16string label, shortcut;
    SplitAtTab(item.text, label, shortcut);
    int width = CheckColumn(noCheck) + TextSize(dc, label).cx + kArrowColumn;
    // A label 60 wide needs 24 + 60 + 20 = 104 with a check column of 24. A shortcut 40 wide adds
    // a gap of 24 and itself, 168 in all.
    if (!shortcut.empty())
        width += 3 * kTextPadding + TextSize(dc, shortcut).cx;
    return SIZE{width, ItemHeight(m)};
}

// A copy of the menu's items and looks, taken under the lock.
bool Snapshot(HMENU menu, MenuLayout& layout)
{
    // Measuring and drawing send messages to the owner, whose handler may call menu functions
    // itself. Working on a copy means the lock is not held during those calls.
    std::lock_guard guard(MenuLock());
    const MenuObject* m = FindMenuLocked(menu);
    if (!m)
        return false;
    layout.menu = menu;
    layout.noCheck = (m->style & MNS_NOCHECK) != 0;
    layout.background = m->background;
    layout.maxHeight = m->maxHeight;
    layout.items.clear();
    layout.items.reserve(m->items.size());
    // Rectangles start out empty; LayoutPopup or LayoutBar fills them in.
    for (const MenuItem& item : m->items)
        layout.items.push_back(ItemBox{item, {}});
    return true;
}

// A screen DC with the menu font selected, for measuring before there is anything to draw on. The
// destructor puts the old font back before it releases the DC.
class ScreenTextDc
{
public:
    ScreenTextDc() : dc_(GetDC(nullptr)), old_(SelectObject(dc_, MenuFont())) {}
    ~ScreenTextDc()
    {
        SelectObject(dc_, old_);
        ReleaseDC(nullptr, dc_);
    }
    HDC Get() const { return dc_; }

private:
    // Must stay declared before old_: members are initialised in this order, and old_ is set by
    // selecting into dc_.
    HDC dc_;
    HGDIOBJ old_;
};

COLORREF Colour(int index)
{
    return GetSysColor(index);
}

void DrawBitmapAt(HDC dc, HBITMAP bitmap, int x, int y)
{
    const SIZE size = BitmapSize(bitmap);
    // Stops here for a null handle or the callback marker, before any DC is made.
    if (size.cx <= 0 || size.cy <= 0)
        return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
    // The bitmap must leave the memory DC before that is deleted, as it belongs to the menu item
    // and is used again.
    SelectObject(memory, old);
    DeleteDC(memory);
}

void DrawCheck(HDC dc, const RECT& column, bool radio, COLORREF colour)
{
    const int cx = (column.left + column.right) / 2, cy = (column.top + column.bottom) / 2;
    HPEN pen = CreatePen(PS_SOLID, radio ? 1 : 2, colour);
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    // An ellipse leaves out its right and bottom edge, so -3 to +4 gives a dot of 7 pixels centred
    // on the middle. The tick is two strokes of the wider pen.
    if (radio)
        Ellipse(dc, cx - 3, cy - 3, cx + 4, cy + 4);
    else
    {
        MoveToEx(dc, cx - 4, cy, nullptr);
        LineTo(dc, cx - 1, cy + 3);
        LineTo(dc, cx + 5, cy - 4);
    }
    // Pen and brush are taken out of the DC before they are deleted; GDI objects must not be
    // deleted while selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

void DrawArrow(HDC dc, const RECT& r, COLORREF colour)
{
    // The triangle sits near the middle of the arrow column: with a right edge of 200, x is 200 -
    // 10 - 2 = 188 and the tip is at 192.
    const int x = r.right - kArrowColumn / 2 - 2, y = (r.top + r.bottom) / 2;
    const POINT points[3] = {{x, y - 4}, {x + 4, y}, {x, y + 4}};
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Polygon(dc, points, 3);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

UINT OwnerDrawState(const MenuItem& item, bool selected)
{
    UINT state = 0;
    if (selected)
        state |= ODS_SELECTED;
    // Grayed and disabled are separate bits and are passed on separately, so the owner can tell an
    // item that is only disabled from a grayed one.
    if (item.state & MF_GRAYED)
        state |= ODS_GRAYED;
    if (item.state & MF_DISABLED)
        state |= ODS_DISABLED;
    if (item.state & MFS_CHECKED)
        state |= ODS_CHECKED;
    if (item.state & MFS_DEFAULT)
        state |= ODS_DEFAULT;
    return state;
}

void SendDrawItem(HDC dc, HMENU menu, const ItemBox& box, const RECT& rect, ItemLook look, HWND owner)
{
    // The colours are set beforehand so that an owner that merely writes its text gets those of
    // the selection state. They stay set in the DC afterwards.
    SetTextColor(dc, Colour(look.selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    SetBkColor(dc, Colour(look.selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    // For a menu the structure carries the menu handle where a control's window would be. It lives
    // on the stack, which is enough because SendMessageW returns only after the owner has drawn.
    DRAWITEMSTRUCT dis{ODT_MENU,
                       0,
                       box.item.id,
                       look.action,
                       OwnerDrawState(box.item, look.selected),
                       reinterpret_cast<HWND>(menu),
                       dc,
                       rect,
                       box.item.data};
    if (owner)
        SendMessageW(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
}
} // namespace

HFONT MenuFont()
{
    // Made on first use and then shared by measuring and drawing for the rest of the process, so
    // callers must not delete it. Later changes of the system's menu font are not picked up.
    static HFONT font = []
    {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof(metrics);
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        return CreateFontIndirectW(&metrics.lfMenuFont);
    }();
    return font;
}

char16_t MnemonicOf(const std::u16string& text)
{
    // "Save && E&xit" gives 'x': the doubled mark is stepped over as a pair. A mark at the very
    // end has no character after it, and the loop's bound skips it. The result is lower case; 0
    // means there is none.
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&')
        {
            ++i; // "&&" is a literal ampersand
            continue;
        }
        if (text[i + 1] == u'\t')
            return 0;
        return u16tolower(text[i + 1]);
    }
    return 0;
}

// Places the items in columns from the origin at 0, 0. With widths 100, 120 and 80, heights of 24
// and a break on the third item, the first two span x 0 to 120 and the third x 120 to 200 at y 0;
// the size is 200 by 48. False if the menu does not exist.
bool LayoutPopup(HMENU menu, HWND owner, MenuLayout& layout)
{
    if (!Snapshot(menu, layout))
        return false;
    ScreenTextDc dc;
    const TextMetrics m = MeasureFont(dc.Get());
    // Sizes first, then columns: every item of a column takes the column's width.
    std::vector<SIZE> sizes;
    sizes.reserve(layout.items.size());
    for (const ItemBox& box : layout.items)
        sizes.push_back(PopupItemSize(dc.Get(), box.item, m, layout.noCheck, owner));
    int x = 0, y = 0, height = 0;
    size_t columnStart = 0;
    // Gives the items from columnStart up to end the width of the widest and moves x past them. A
    // column's width is known only at its end, so left and right are set here, top and bottom in
    // the main loop.
    auto closeColumn = [&](size_t end)
    {
        LONG width = 0;
        for (size_t i = columnStart; i < end; ++i)
            width = std::max(width, sizes[i].cx);
        for (size_t i = columnStart; i < end; ++i)
        {
            layout.items[i].rect.left = x;
            layout.items[i].rect.right = x + width;
        }
        x += width;
    };
    for (size_t i = 0; i < layout.items.size(); ++i)
    {
        // The test against columnStart keeps a break on a column's first item, such as the menu's
        // first, from closing an empty column.
        if (i > columnStart && (layout.items[i].item.type & (MFT_MENUBREAK | MFT_MENUBARBREAK)))
        {
            closeColumn(i);
            columnStart = i;
            y = 0;
        }
        layout.items[i].rect.top = y;
        layout.items[i].rect.bottom = y + sizes[i].cy;
        y += sizes[i].cy;
        height = std::max(height, y);
    }
    // No break follows the last column, so it is closed here.
    closeColumn(layout.items.size());
    // The minimum gives even an empty menu a size of 16 by 8. This is the full height: maxHeight
    // is only carried along in the layout, not applied here.
    layout.size = SIZE{std::max(x, 16), std::max(height, 8)};
    return true;
}

// Lays the items out in one row inside the given bar, whose height they all take. Nothing wraps:
// items that do not fit run past the bar's end or into the right-justified ones.
bool LayoutBar(HMENU menu, HWND owner, const RECT& bar, MenuLayout& layout)
{
    if (!Snapshot(menu, layout))
        return false;
    ScreenTextDc dc;
    const int height = bar.bottom - bar.top;
    std::vector<int> widths;
    for (const ItemBox& box : layout.items)
    {
        int width;
        if (box.item.type & MFT_OWNERDRAW)
            width = MeasureOwnerDrawn(owner, box.item, height).cx;
        else if (box.item.type & MFT_BITMAP)
            width = BitmapSize(box.item.bitmap).cx + 2 * kBarPadding;
        else if (box.item.IsSeparator())
            width = kBarPadding;
        else
            width = TextSize(dc.Get(), box.item.text).cx + 2 * kBarPadding;
        widths.push_back(width);
    }
    // Left to right up to the first right-justified item; from there on against the right end.
    size_t justified = layout.items.size();
    // Only the first flagged item matters; the ones after it go to the right end as well, flagged
    // or not.
    for (size_t i = 0; i < layout.items.size(); ++i)
        if (layout.items[i].item.type & MFT_RIGHTJUSTIFY)
        {
            justified = i;
            break;
        }
    int x = bar.left;
    for (size_t i = 0; i < justified; ++i)
    {
        layout.items[i].rect = RECT{x, bar.top, x + widths[i], bar.bottom};
        x += widths[i];
    }
    int right = bar.right;
    // The index is compared before it is decremented, so the loop runs from the last item down to
    // justified and ends correctly even at 0. In a bar from 0 to 400 with widths 50, 60 and 70 and
    // justified at 1, the last item gets 330 to 400 and the one before it 270 to 330, so their
    // order is kept.
    for (size_t i = layout.items.size(); i-- > justified;)
    {
        layout.items[i].rect = RECT{right - widths[i], bar.top, right, bar.bottom};
        right -= widths[i];
    }
    layout.size = SIZE{bar.right - bar.left, height};
    return true;
}

// Draws into rect rather than box.rect, so the caller decides where the item appears. The columns
// inside are cut with the same widths PopupItemSize added up; a change to one needs the other.
void DrawPopupItem(HDC dc, const MenuLayout& layout, const ItemBox& box, const RECT& rect, ItemLook look,
                   HWND owner)
{
    const MenuItem& item = box.item;
    if (item.type & MFT_OWNERDRAW)
    {
        SendDrawItem(dc, layout.menu, box, rect, look, owner);
        return;
    }
    // The menu's own background brush goes first. The fill comes before everything else because
    // the text is drawn without a background.
    HBRUSH back = layout.background ? layout.background : GetSysColorBrush(COLOR_MENU);
    FillRect(dc, &rect, back);
    if (item.IsSeparator())
    {
        const int y = (rect.top + rect.bottom) / 2;
        // The line is one pixel high at mid-height and begins after the check column: 20 from the
        // left when that column is 24 wide.
        RECT line{rect.left + CheckColumn(layout.noCheck) - kTextPadding / 2, y, rect.right - 4, y + 1};
        FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
        return;
    }
    const bool grayed = item.IsDisabled();
    // Flat look: a selected item is filled with the highlight, a selected grayed one only framed.
    if (look.selected && !grayed)
        FillRect(dc, &rect, GetSysColorBrush(COLOR_MENUHILIGHT));
    else if (look.selected)
        FrameRect(dc, &rect, GetSysColorBrush(COLOR_MENUHILIGHT));
    const COLORREF text = grayed          ? Colour(COLOR_GRAYTEXT)
                          : look.selected ? Colour(COLOR_HIGHLIGHTTEXT)
                                          : Colour(COLOR_MENUTEXT);
    RECT column{rect.left, rect.top, rect.left + CheckColumn(layout.noCheck) - kTextPadding / 2, rect.bottom};
    const bool checked = (item.state & MFS_CHECKED) != 0;
    // The item's own bitmap for its present state wins, even in a menu without a check column.
    // Next comes the built-in tick or dot, and last the item's picture, which thus appears only
    // while the item is unchecked.
    HBITMAP mark = checked ? item.checked : item.unchecked;
    if (mark)
    {
        const SIZE size = BitmapSize(mark);
        DrawBitmapAt(dc, mark, (column.left + column.right - size.cx) / 2,
                     (column.top + column.bottom - size.cy) / 2);
    }
    else if (checked && !layout.noCheck)
        DrawCheck(dc, column, (item.type & MFT_RADIOCHECK) != 0, text);
    else if (item.bitmap && !(item.type & MFT_BITMAP) && !layout.noCheck)
    {
        const SIZE size = BitmapSize(item.bitmap);
        DrawBitmapAt(dc, item.bitmap, (column.left + column.right - size.cx) / 2,
                     (column.top + column.bottom - size.cy) / 2);
    }
    // What is left between check column and arrow column. Label and shortcut share it, one from
    // each side; the gap added in PopupItemSize keeps them apart.
    RECT body{rect.left + CheckColumn(layout.noCheck), rect.top, rect.right - kArrowColumn, rect.bottom};
    if (item.type & MFT_BITMAP)
        DrawBitmapAt(dc, item.bitmap, body.left, (rect.top + rect.bottom - BitmapSize(item.bitmap).cy) / 2);
    else
    {
        std::u16string label, shortcut;
        SplitAtTab(item.text, label, shortcut);
        HGDIOBJ oldFont = SelectObject(dc, MenuFont());
        // An opaque background would paint boxes over the highlight.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, text);
        const UINT format = DT_SINGLELINE | DT_VCENTER;
        DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &body, format | DT_LEFT);
        if (!shortcut.empty())
            DrawTextW(dc, shortcut.c_str(), static_cast<int>(shortcut.size()), &body, format | DT_RIGHT);
        SelectObject(dc, oldFont);
    }
    if (item.subMenu)
        DrawArrow(dc, rect, text);
}

void DrawBarItem(HDC dc, const MenuLayout& layout, const ItemBox& box, ItemLook look, HWND owner)
{
    const MenuItem& item = box.item;
    if (item.type & MFT_OWNERDRAW)
    {
        SendDrawItem(dc, layout.menu, box, box.rect, look, owner);
        return;
    }
    // An item lights up through tracking or through its own MFS_HILITE state.
    const bool hot = look.selected || (item.state & MFS_HILITE);
    // A disabled item gets the highlight fill here too, unlike in a pop-up, where it is only
    // framed; its text stays gray.
    FillRect(dc, &box.rect, GetSysColorBrush(hot ? COLOR_MENUHILIGHT : COLOR_MENUBAR));
    if (item.type & MFT_BITMAP)
    {
        DrawBitmapAt(dc, item.bitmap, box.rect.left + kBarPadding,
                     (box.rect.top + box.rect.bottom - BitmapSize(item.bitmap).cy) / 2);
        return;
    }
    // Only the fill is drawn for a separator, which shows as a gap.
    if (item.IsSeparator())
        return;
    HGDIOBJ oldFont = SelectObject(dc, MenuFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Colour(item.IsDisabled() ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    RECT r = box.rect;
    // Centring splits the space LayoutBar added, which puts kBarPadding on each side of the text.
    DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &r,
              DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    SelectObject(dc, oldFont);
}
} // namespace tvq::user
