// Where the parts of a tree view's row lie, and drawing the rows with custom draw.
#include "platform/comctl/TreeViewState.h"
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiText.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"

#include <algorithm>

namespace tvq::comctl::tree
{
// ---- Geometry ----
bool RootColumn(const TreeState& s)
{
    // Lines at the root count only together with lines or buttons. With TVS_LINESATROOT alone
    // there is nothing to draw left of a root item, so no extra column is reserved and roots start
    // at the left edge.
    const DWORD style = Style(s);
    return (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
}

// A state image list takes precedence over TVS_CHECKBOXES, whose built-in box is kGlyph wide. Zero
// means that rows have no state column at all.
int StateWidth(const TreeState& s)
{
    if (s.stateImages)
    {
        int w = 0, h = 0;
        ImageList_GetIconSize(s.stateImages, &w, &h);
        return w;
    }
    return (Style(s) & TVS_CHECKBOXES) ? kGlyph : 0;
}

// The gap is part of the width, so the text can start right where the image column ends. Without
// an image list both vanish and the text moves left.
int ImageWidth(const TreeState& s)
{
    if (!s.images)
        return 0;
    int w = 0, h = 0;
    ImageList_GetIconSize(s.images, &w, &h);
    return w + kGap;
}

// Works out the left edge of each part, already shifted by the horizontal scroll. With an indent
// of 20, no scroll and a root column, an item of level 1 counts as 2: its button column starts at
// 20 and its state column at 40.
Geometry GeometryOf(const TreeState& s, int slot)
{
    const int level = N(s, slot).level + (RootColumn(s) ? 1 : 0);
    Geometry p{};
    p.indentLeft = -s.xOffset;
    p.buttonLeft = level > 0 ? (level - 1) * s.indent - s.xOffset : kNone;
    p.stateLeft = level * s.indent - s.xOffset;
    // An item whose state image index is 0 takes no room for one, even when its neighbours do. Its
    // imageLeft then equals stateLeft, and HitAt and PaintItem read equal edges as an absent part.
    const bool hasState = StateWidth(s) > 0 && (N(s, slot).state & TVIS_STATEIMAGEMASK);
    p.imageLeft = p.stateLeft + (hasState ? StateWidth(s) : 0);
    p.textLeft = p.imageLeft + ImageWidth(s);
    return p;
}

// The bold font is made on first need from the drawing font and kept in s.boldFont. As long as
// that field is set it is reused, so a new s.font reaches bold items only once the field is
// cleared. If creation fails, the item is drawn in the normal font.
HFONT FontFor(TreeState& s, int slot)
{
    if (N(s, slot).state & TVIS_BOLD)
    {
        if (!s.boldFont)
        {
            LOGFONTW lf{};
            GetObjectW(DrawingFont(s.font), sizeof(lf), &lf);
            lf.lfWeight = FW_BOLD;
            s.boldFont = CreateFontIndirectW(&lf);
        }
        if (s.boldFont)
            return s.boldFont;
    }
    return DrawingFont(s.font);
}

// Measures with whatever font is selected in the DC, so the caller has to select the item's font
// first.
int MeasureText(HDC dc, const std::u16string& text)
{
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// The label's rectangle in client coordinates (its row must be visible); false when the item
// went away while its text was asked for.
bool LabelRect(TreeState& s, int slot, RECT& r)
{
    // Taken before TextOf, because the parent may be asked for the text and may delete the item
    // meanwhile. The slot number alone could not show that.
    const Ref ref = RefOf(s, slot);
    std::u16string text;
    if (!TextOf(s, slot, text) || !Still(s, ref))
        return false;
    const int row = RowOf(s, slot);
    const Geometry p = GeometryOf(s, slot);
    HDC dc = GetDC(s.window);
    HGDIOBJ old = SelectObject(dc, FontFor(s, slot));
    const int width = MeasureText(dc, text);
    SelectObject(dc, old);
    ReleaseDC(s.window, dc);
    // Rows are counted from the top visible one: row 5 with top 3 and a height of 18 starts at y
    // 36. The padding on both sides matches the label that PaintItem draws.
    const int y = (row - s.top) * s.itemHeight;
    r = RECT{p.textLeft, y, p.textLeft + width + 2 * kTextPad, y + s.itemHeight};
    return true;
}

void ComputeItemHeight(TreeState& s)
{
    // A fixed height is left as it is, whatever the font or the image lists would need.
    if (s.fixedHeight)
        return;
    HDC dc = GetDC(s.window);
    HGDIOBJ old = SelectObject(dc, DrawingFont(s.font));
    int h = LineHeight(dc) + 3;
    SelectObject(dc, old);
    ReleaseDC(s.window, dc);
    int iw = 0, ih = 0;
    if (s.images && ImageList_GetIconSize(s.images, &iw, &ih))
        h = std::max(h, ih + 1);
    if (s.stateImages && ImageList_GetIconSize(s.stateImages, &iw, &ih))
        h = std::max(h, ih + 1);
    // Rounds an odd height up to an even one, 19 to 20, unless the style allows odd heights.
    if (!(Style(s) & TVS_NONEVENHEIGHT))
        h += h & 1;
    s.itemHeight = std::max(h, 1);
}

// Outside the client area the result combines a horizontal and a vertical flag, and slot stays
// kNone. Inside, the parts are tested from right to left, so comparing with a left edge is enough
// for most of them.
UINT HitAt(TreeState& s, POINT pt, int& slot)
{
    slot = kNone;
    const RECT client = ClientRect(s.window);
    UINT flags = 0;
    if (pt.x < 0)
        flags |= TVHT_TOLEFT;
    else if (pt.x >= client.right)
        flags |= TVHT_TORIGHT;
    if (pt.y < 0)
        flags |= TVHT_ABOVE;
    else if (pt.y >= client.bottom)
        flags |= TVHT_BELOW;
    if (flags)
        return flags;
    EnsureRows(s);
    // With top 3 and a row height of 18, y 40 gives 3 + 2, row 5. The division is guarded against
    // a height of zero.
    const int row = s.top + pt.y / std::max(1, s.itemHeight);
    if (row >= static_cast<int>(s.rows.size()))
        return TVHT_NOWHERE;
    const int item = s.rows[static_cast<size_t>(row)];
    // LabelRect may ask the parent for the text, so the item is checked again before slot is
    // handed out.
    const Ref ref = RefOf(s, item);
    const Geometry p = GeometryOf(s, item);
    RECT label{};
    if (!LabelRect(s, item, label) || !Still(s, ref))
        return TVHT_NOWHERE;
    slot = item;
    if (pt.x >= label.right)
        return TVHT_ONITEMRIGHT;
    if (pt.x >= p.textLeft)
        return TVHT_ONITEMLABEL;
    // The second condition skips an image column of no width. Otherwise a point there would be
    // reported as an icon that the row doesn't have. The state column is tested the same way.
    if (pt.x >= p.imageLeft && p.textLeft > p.imageLeft)
        return TVHT_ONITEMICON;
    if (pt.x >= p.stateLeft && p.imageLeft > p.stateLeft)
        return TVHT_ONITEMSTATEICON;
    // The button owns a full indent, not just its drawn box. Columns further left belong to
    // ancestors and count as indent. The item is checked once more after HasChildren.
    if (p.buttonLeft != kNone && pt.x >= p.buttonLeft && pt.x < p.buttonLeft + s.indent &&
        (Style(s) & TVS_HASBUTTONS) && HasChildren(s, item))
        return Still(s, ref) ? TVHT_ONITEMBUTTON : TVHT_NOWHERE;
    return TVHT_ONITEMINDENT;
}

// ---- Drawing ----
COLORREF Colour(COLORREF chosen, COLORREF fallback)
{
    // Both special values mean that no colour was set, so the theme's colour steps in.
    return chosen == CLR_NONE || chosen == CLR_DEFAULT ? fallback : chosen;
}

// Right and bottom edges are exclusive, so the box is 9 by 9 pixels with cx, cy in its centre. The
// horizontal bar is always drawn; the vertical one turns the minus into a plus for a collapsed
// item.
void DrawButton(HDC dc, int cx, int cy, bool expanded, COLORREF colour, COLORREF back)
{
    RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
    FillColor(dc, box, back);
    FrameColor(dc, box, colour);
    FillColor(dc, RECT{cx - 2, cy, cx + 3, cy + 1}, colour);
    if (!expanded)
        FillColor(dc, RECT{cx, cy - 2, cx + 1, cy + 3}, colour);
}

// Index 1 is the empty box, and 2 or more is ticked. PaintItem doesn't call this for index 0.
void DrawCheck(HDC dc, int x, int y, int index, COLORREF colour, COLORREF back)
{
    RECT box{x + 1, y + 1, x + 14, y + 14};
    FillColor(dc, box, back);
    FrameColor(dc, box, colour);
    if (index >= 2)
    {
        // A tick of three short strokes.
        for (int i = 0; i < 3; ++i)
        {
            // The left stroke goes down from y + 7 to y + 9 while the right one climbs from y + 8
            // to y + 6. The last piece, after the loop, carries the climb on to y + 5.
            FillColor(dc, RECT{x + 4 + i, y + 7 + i, x + 5 + i, y + 9 + i}, colour);
            FillColor(dc, RECT{x + 7 + i, y + 8 - i, x + 8 + i, y + 10 - i}, colour);
        }
        FillColor(dc, RECT{x + 10, y + 5, x + 11, y + 7}, colour);
    }
}

// Draws only this row's share of the lines. They look continuous because each vertical piece
// reaches the row's edge wherever the line goes on in the next row.
void DrawLines(TreeState& s, HDC dc, int slot, int y, COLORREF colour)
{
    const int h = s.itemHeight;
    const int mid = y + h / 2;
    const bool rootColumn = RootColumn(s);
    const Node& n = N(s, slot);
    const int level = n.level + (rootColumn ? 1 : 0);
    if (level == 0)
        return;
    // The item's own connector.
    const int cx = (level - 1) * s.indent + s.indent / 2 - s.xOffset;
    // The very first root has nothing above it, so its line starts at the middle of the row.
    const bool firstAtTop = n.parent == kRoot && n.prev == kNone;
    // With a sibling below, the line runs to the bottom of the row; for the last child it ends at
    // the middle, forming a corner.
    FillColor(dc, RECT{cx, firstAtTop ? mid : y, cx + 1, n.next != kNone ? y + h : mid + 1}, colour);
    FillColor(dc, RECT{cx, mid, cx + s.indent / 2, mid + 1}, colour);
    // The lines of the ancestors that have siblings below.
    int column = level - 2;
    // Each step up the tree moves one column left. For an item of level 2 with a root column, its
    // own connector is in column 2, its parent's line in 1 and the root's in 0. Without a root
    // column the roots have no line, and the column test ends the walk before them.
    for (int p = n.parent; p != kRoot && p != kNone && column >= 0; p = N(s, p).parent, --column)
        if (N(s, p).next != kNone)
        {
            const int px = column * s.indent + s.indent / 2 - s.xOffset;
            FillColor(dc, RECT{px, y, px + 1, y + h}, colour);
        }
}

// Chosen from the item's state first; the parent's custom draw answer may then replace either
// colour.
struct ItemLook
{
    COLORREF text;
    COLORREF back; // CLR_NONE: the control's back shows
};

// Draws one row and lets the parent step in before and after. Each call to the parent may delete
// the item or the whole control, hence the repeated checks. An early return leaves the row's font
// in the DC; PaintTo selects the earlier one again after its loop.
void PaintItem(TreeState& s, HDC dc, int slot, int row, const ThemeColours& theme, COLORREF textColour,
               COLORREF backColour, bool notifyItems, bool notifyPost)
{
    const Ref ref = RefOf(s, slot);
    const RECT client = ClientRect(s.window);
    const int y = (row - s.top) * s.itemHeight;
    const RECT rowRect{0, y, client.right, y + s.itemHeight};
    const DWORD style = Style(s);
    const bool focused = GetFocus() == s.window;
    const UINT state = N(s, slot).state;
    // Without focus the selection shows only under TVS_SHOWSELALWAYS, and then in the inactive
    // colours.
    const bool selected = (state & TVIS_SELECTED) && (focused || (style & TVS_SHOWSELALWAYS));
    const bool dropping = state & TVIS_DROPHILITED;
    const bool hot = slot == s.hot && (style & TVS_TRACKSELECT);
    ItemLook look{textColour, CLR_NONE};
    // A drop target outranks the selection, and the selection outranks the hot item.
    if (dropping)
        look = ItemLook{theme.selectedText, theme.dropBack};
    else if (selected)
        look = focused ? ItemLook{theme.selectedText, theme.selectedBack}
                       : ItemLook{theme.inactiveText, theme.inactiveBack};
    else if (hot)
        look = ItemLook{textColour, theme.hotBack};
    HFONT font = FontFor(s, slot);
    HGDIOBJ oldFont = SelectObject(dc, font);
    LRESULT answer = CDRF_DODEFAULT;
    NMTVCUSTOMDRAW cd{};
    if (notifyItems)
    {
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        cd.nmcd.hdc = dc;
        cd.nmcd.rc = rowRect;
        cd.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(HandleOf(s, slot));
        cd.nmcd.uItemState = (selected ? CDIS_SELECTED : 0) | (slot == s.caret && focused ? CDIS_FOCUS : 0) |
                             (slot == s.hot ? CDIS_HOT : 0) | (IsEnabled(s.window) ? 0 : CDIS_DISABLED);
        cd.nmcd.lItemlParam = N(s, slot).data;
        cd.clrText = look.text;
        // The parent is given a real colour instead of CLR_NONE. Comparing with the same value
        // afterwards tells whether it changed the background; if not, CLR_NONE stays and no fill
        // is drawn.
        cd.clrTextBk = look.back == CLR_NONE ? backColour : look.back;
        cd.iLevel = N(s, slot).level;
        answer = Notify(s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
        if (!Still(s, ref))
            return;
        look.text = cd.clrText;
        if (cd.clrTextBk != (look.back == CLR_NONE ? backColour : look.back))
            look.back = cd.clrTextBk;
    }
    if (!(answer & CDRF_SKIPDEFAULT))
    {
        // With CDRF_NEWFONT the font the parent selected into the DC is the one drawn with.
        const bool parentFont = answer & CDRF_NEWFONT;
        const Geometry p = GeometryOf(s, slot);
        const COLORREF glyph = s.line == CLR_DEFAULT ? theme.glyph : s.line;
        // One request to the parent for every field of the row it keeps itself.
        const Node& asked = N(s, slot);
        // The selected image follows the caret, not TVIS_SELECTED, so it shows even when the
        // selection colours don't.
        const bool selectedLook = slot == s.caret;
        const bool showImage = s.images && !(answer & TVCDRF_NOIMAGES);
        const bool buttonColumn = (style & TVS_HASBUTTONS) && p.buttonLeft != kNone;
        int image = selectedLook ? asked.selectedImage
                    : (asked.state & TVIS_EXPANDED) && asked.expandedImage != I_IMAGENONE ? asked.expandedImage
                                                                                          : asked.image;
        UINT ask = asked.textCallback ? TVIF_TEXT : 0;
        if (showImage && image == I_IMAGECALLBACK)
            ask |= selectedLook ? TVIF_SELECTEDIMAGE : TVIF_IMAGE;
        const bool childrenAsked = asked.childrenSet && asked.children == I_CHILDRENCALLBACK;
        // An item that already has a child needs no question to the parent: its button is certain.
        if (buttonColumn && childrenAsked && asked.first == kNone)
            ask |= TVIF_CHILDREN;
        Shown shown;
        // Everything is asked for before the first line is drawn, so a failed request leaves no
        // half-drawn row.
        if (ask && !AskDisplay(s, slot, ask, shown))
            return;
        const std::u16string text = (ask & TVIF_TEXT) ? shown.text : N(s, slot).text;
        if (ask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE))
            image = selectedLook ? shown.selectedImage : shown.image;
        bool button = false;
        if (buttonColumn)
        {
            if (ask & TVIF_CHILDREN)
                button = shown.children != 0;
            else
                button = childrenAsked ? N(s, slot).first != kNone : HasChildren(s, slot);
        }
        if (style & TVS_HASLINES)
            DrawLines(s, dc, slot, y, glyph);
        if (button)
            DrawButton(dc, p.buttonLeft + s.indent / 2, y + s.itemHeight / 2, N(s, slot).state & TVIS_EXPANDED,
                       glyph, backColour);
        // Looked up again instead of using the earlier reference, since the parent may have
        // changed the tree while answering.
        const Node& n = N(s, slot);
        // The index sits in bits 12 to 15, so a state of 0x2000 gives 2, the ticked box.
        const int stateIndex = static_cast<int>((n.state & TVIS_STATEIMAGEMASK) >> 12);
        if (p.imageLeft > p.stateLeft && stateIndex > 0)
        {
            if (s.stateImages)
            {
                int w = 0, h = 0;
                ImageList_GetIconSize(s.stateImages, &w, &h);
                ImageList_Draw(s.stateImages, stateIndex, dc, p.stateLeft, y + (s.itemHeight - h) / 2,
                               ILD_TRANSPARENT);
            }
            else
                DrawCheck(dc, p.stateLeft, y + (s.itemHeight - kGlyph) / 2, stateIndex, glyph, backColour);
        }
        if (showImage && image >= 0)
        {
            int w = 0, h = 0;
            ImageList_GetIconSize(s.images, &w, &h);
            // The overlay index occupies the same bits in the item state as in the ImageList_Draw
            // flags, so it passes through without a shift.
            const UINT overlay = n.state & TVIS_OVERLAYMASK;
            ImageList_Draw(s.images, image, dc, p.imageLeft, y + (s.itemHeight - h) / 2,
                           ILD_TRANSPARENT | overlay | ((n.state & TVIS_CUT) ? ILD_BLEND50 : 0));
        }
        // Must come before measuring: the width has to belong to the font that draws the text, be
        // it the item's or the parent's.
        if (!parentFont)
            SelectObject(dc, font);
        const int width = MeasureText(dc, text);
        RECT label{p.textLeft, y, p.textLeft + width + 2 * kTextPad, y + s.itemHeight};
        // Kept in unscrolled coordinates: a right edge at 250 with an offset of 40 counts as 290.
        // Paint compares it with its earlier value to decide on the scroll bars.
        s.contentWidth = std::max(s.contentWidth, static_cast<int>(label.right) + s.xOffset);
        if (look.back != CLR_NONE)
        {
            RECT fill = (style & TVS_FULLROWSELECT) && !(style & TVS_HASLINES) ? rowRect : label;
            FillColor(dc, fill, look.back);
        }
        SetBkMode(dc, TRANSPARENT);
        // A disabled window overrides even a text colour set by the parent.
        SetTextColor(dc, IsEnabled(s.window) ? look.text : GetSysColor(COLOR_GRAYTEXT));
        RECT textRect = label;
        InflateRect(&textRect, -kTextPad, 0);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (slot == s.caret && focused && !dropping)
            DrawFocusRect(dc, &label);
        if (slot == s.mark)
        {
            const int my = s.markAfter ? label.bottom - 2 : label.top;
            FillColor(dc, RECT{label.left, my, label.right, my + 2}, s.markColor);
        }
    }
    // Without item notifications the answer is still CDRF_DODEFAULT, so this stage is skipped as
    // well.
    if (notifyPost && (answer & CDRF_NOTIFYPOSTPAINT) && Still(s, ref))
    {
        cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        Notify(s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    }
    if (!s.dead)
        SelectObject(dc, oldFont);
}

// Rows and top must be settled before any row is read. The parent's answer to the first
// notification decides whether anything is drawn here and whether items are announced one by one.
void PaintTo(TreeState& s, HDC dc)
{
    EnsureRows(s);
    ClampTop(s);
    const RECT client = ClientRect(s.window);
    const ThemeColours theme = ColoursOf(ThemeOf(s.window));
    const COLORREF back = Colour(s.back, theme.window);
    const COLORREF text = Colour(s.text, theme.text);
    NMTVCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = client;
    cd.clrText = text;
    cd.clrTextBk = back;
    const LRESULT answer = Notify(s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    if (s.dead)
        return;
    if (answer & CDRF_SKIPDEFAULT)
        return;
    FillColor(dc, client, back);
    HGDIOBJ oldFont = SelectObject(dc, DrawingFont(s.font));
    // One row more than a page, for the row that is cut off at the bottom edge.
    const int page = PageRows(s) + 1;
    // Take the rows to draw first: drawing asks the parent, which may change the tree.
    std::vector<Ref> shown;
    for (int row = s.top; row < static_cast<int>(s.rows.size()) && row < s.top + page; ++row)
        shown.push_back(RefOf(s, s.rows[static_cast<size_t>(row)]));
    const int top = s.top;
    for (size_t i = 0; i < shown.size() && !s.dead; ++i)
    {
        // Once the tree or the scroll position changes, the collected rows no longer match their
        // places, so drawing stops there.
        if (!Still(s, shown[i]) || s.rowsDirty || s.top != top)
            break;
        PaintItem(s, dc, shown[i].slot, top + static_cast<int>(i), theme, text, back,
                  (answer & CDRF_NOTIFYITEMDRAW) != 0, true);
    }
    if (s.dead)
        return;
    SelectObject(dc, oldFont);
    if (answer & CDRF_NOTIFYPOSTPAINT)
    {
        cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
        Notify(s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    }
}

void Paint(HWND window, HDC dc, UINT)
{
    TreeState* s = StateOf<TreeState>(window);
    if (!s)
        return;
    // Spans the whole function, because s->dead is still read after PaintTo has let the parent
    // run.
    Hold hold(s);
    // Cleared before drawing, so that a request set while the parent is called is not lost.
    s->invalidPending = false;
    const int widest = s->contentWidth;
    if (s->exStyle & TVS_EX_DOUBLEBUFFER)
    {
        const RECT client = ClientRect(window);
        HDC memory = CreateCompatibleDC(dc);
        // Made from the window's DC, because a fresh memory DC holds a monochrome bitmap and would
        // yield another. The size is at least 1 by 1 for an empty client area.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom));
        HGDIOBJ old = SelectObject(memory, bitmap);
        PaintTo(*s, memory);
        if (!s->dead)
            BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        // The bitmap has to leave the DC before it can be deleted. This cleanup runs even if the
        // control died while painting.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
    }
    else
        PaintTo(*s, dc);
    // A label wider than the window seen for the first time brings the horizontal bar.
    if (!s->dead && s->contentWidth != widest && s->contentWidth > ClientRect(window).right)
        UpdateScrollBars(*s);
}

// Draws the icon and the label, without lines, button or state image, into a new image list that
// the caller has to destroy. Returns null when the item went away or the list could not be
// created.
HIMAGELIST DragImage(TreeState& s, int slot)
{
    const Ref ref = RefOf(s, slot);
    std::u16string text;
    if (!TextOf(s, slot, text) || !Still(s, ref))
        return nullptr;
    HDC screen = GetDC(s.window);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ oldFont = SelectObject(dc, FontFor(s, slot));
    const int iw = ImageWidth(s);
    const int w = std::max(1, iw + MeasureText(dc, text) + 2 * kTextPad);
    const int h = std::max(1, s.itemHeight);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    FillColor(dc, RECT{0, 0, w, h}, GetSysColor(COLOR_WINDOW));
    // A callback image is negative and is not asked for here; its place stays empty, as the width
    // still includes it.
    if (s.images && N(s, slot).image >= 0)
    {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s.images, &cx, &cy);
        ImageList_Draw(s.images, N(s, slot).image, dc, 0, (h - cy) / 2, ILD_TRANSPARENT);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT r{iw + kTextPad, 0, w, h};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // ImageList_Add needs a bitmap that is not selected into any DC. It copies the pixels, so the
    // bitmap is deleted afterwards whether or not there is a list.
    SelectObject(dc, oldBitmap);
    SelectObject(dc, oldFont);
    DeleteDC(dc);
    ReleaseDC(s.window, screen);
    HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR32, 1, 0);
    if (list)
        ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
    return list;
}

} // namespace tvq::comctl::tree
