/*
 * Wraps the system combo box so that the skin paints its head and the class draws its list
 * entries. WndProc takes over WM_PAINT for the head, while list entries arrive as reflected
 * WM_DRAWITEM messages and go to the virtual DrawItem, which the font and colour variants replace.
 * Most other methods are thin wrappers that send one CB_ message and return its result, so they
 * need an existing window. The shared itemHeight doubles as a marker: 0 means the entry height has
 * not been scaled yet, which either attaching or the first drop-down then does.
 */
#include "ui/NComboBox.h"

#include "image/DrawPrimitives.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"

#include <algorithm>
#include <new>

namespace
{
void FillWith(HDC dc, const RECT& rect, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

int CALLBACK AddFontFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM data)
{
    auto* box = reinterpret_cast<NComboBox*>(data);
    // The type is compared as a whole, so raster fonts are passed over. Returning 1 keeps the
    // enumeration going.
    if (type != DEVICE_FONTTYPE && type != TRUETYPE_FONTTYPE)
        return 1;
    // One element more than the longest face name, zeroed, so the copy is terminated even if all
    // LF_FACESIZE characters are used.
    WCHAR face[LF_FACESIZE + 1] = {};
    for (int i = 0; i < LF_FACESIZE && font->lfFaceName[i]; ++i)
        face[i] = font->lfFaceName[i];
    // The enumeration reports a family once for each character set it supports, so the same name
    // arrives repeatedly and has to be filtered. The search matches beginnings: with Arial Black
    // listed, Arial would be found and not added.
    if (box->FindString(-1, face) == CB_ERR)
        box->AddString(face);
    return 1;
}
} // namespace

// Fills the list by sending messages to the box, so its window must exist first.
void FillFontComboBox(NComboBox* box)
{
    if (!box)
        return;
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    LOGFONTW font{};
    font.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(dc, &font, AddFontFamily, reinterpret_cast<LPARAM>(box), 0);
    ReleaseDC(desktop, dc);
}

NComboBox::NComboBox() { SuperclassControl(u"COMBOBOX", u"NComboBox"); }

NComboBox::~NComboBox() { itemHeight = 0; }

void NComboBox::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    createParams.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBS_NOINTEGRALHEIGHT |
                         CBS_HASSTRINGS | CBS_AUTOHSCROLL;
    createParams.lpszClass = u"NComboBox";
    // Marks the height as unscaled, so that OnDropDown scales it on first opening.
    itemHeight = 0;
}

// Keeps the unscaled height in itemHeight and gives the control the scaled one: if ScaleByDpi
// turns 16 into 24, the entries become 24 high and itemHeight stays 16. A second call would read
// back 24 and scale it again, so it must run once per window. Index -1 addresses the selection
// field, the closed head.
void NComboBox::ApplyItemHeight(bool selectionField)
{
    itemHeight = static_cast<int>(GetItemHeight(0));
    SetItemHeight(0, ScaleByDpi(itemHeight));
    if (selectionField)
        SetItemHeight(-1, ScaleByDpi(itemHeight));
}

bool NComboBox::AttachDlgItem(int id, NWindow* parent)
{
    const bool attached = NWindow::AttachDlgItem(id, parent);
    if (!attached)
        return false;
    // CBS_OWNERDRAWFIXED brings the WM_DRAWITEM messages that DrawItem relies on, and
    // CBS_HASSTRINGS lets GetLBText fetch the text to draw.
    SetStyle(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBS_HASSTRINGS | CBS_OWNERDRAWFIXED |
             CBS_DROPDOWNLIST);
    ApplyItemHeight(true);
    return attached;
}

LRESULT NComboBox::OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWITEM && lParam)
    {
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return 1;
    }
    return NWindow::OnMessageReflect(message, wParam, lParam);
}

LRESULT NComboBox::OnCommandReflect(WPARAM wParam, LPARAM)
{
    // The cast to short is needed because CBN_ERRSPACE is -1: the code arrives as 0xFFFF and would
    // not match as an unsigned word.
    switch (static_cast<short>(HIWORD(wParam)))
    {
    case CBN_ERRSPACE: return OnErrSpace();
    case CBN_SELCHANGE: return OnSelChange();
    case CBN_DBLCLK: return OnDblClk();
    case CBN_SETFOCUS: return OnSetFocus();
    case CBN_KILLFOCUS: return OnKillFocus();
    case CBN_EDITCHANGE: return OnEditChange();
    case CBN_EDITUPDATE: return OnEditUpdate();
    case CBN_DROPDOWN: return OnDropDown();
    case CBN_CLOSEUP: return OnCloseUp();
    case CBN_SELENDOK: return OnSelEndOK();
    case CBN_SELENDCANCEL: return OnSelEndCancel();
    default: return 1;
    }
}

LRESULT NComboBox::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    // The system's own painting is bypassed entirely. BeginPaint and EndPaint run even without a
    // skin, because an unvalidated window would keep receiving WM_PAINT.
    case WM_PAINT:
    {
        PAINTSTRUCT ps;
        if (HDC dc = BeginPaint(window, &ps))
        {
            RECT client{};
            GetClientRect(window, &client);
            if (NSkin* skin = CurrentSkin())
                skin->DrawSkinComboBox(window, dc, client);
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 0;
    case WM_MOUSEMOVE: SetCursor(LoadCursorW(nullptr, IDC_HAND)); break;
    default: break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}

// Draws text for both the plain and the font list. The font remains the caller's; it is deselected
// before returning so that NComboBoxFont can delete it, which must not happen while a DC holds it.
// A null font leaves the DC's current one in use.
void NComboBox::DrawListItemText(DRAWITEMSTRUCT* item, const NString& text, HFONT font)
{
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, SkinColour(u"AppComboBoxTextColor"));
    HGDIOBJ previous = font ? SelectObject(item->hDC, font) : nullptr;
    RECT area = item->rcItem;
    area.left += 3;
    DrawTextW(item->hDC, text.IsEmpty() ? u"" : static_cast<const WCHAR*>(text), -1, &area,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (previous)
        SelectObject(item->hDC, previous);
    // Selection shows as a one-pixel outline instead of a filled bar, drawn last so that it stays
    // on top.
    if (item->itemState & ODS_SELECTED)
        DrawRectOutlineDC(item->hDC, item->rcItem.left, item->rcItem.top, item->rcItem.right, item->rcItem.bottom, 1,
                          SkinColour(u"AppComboBoxBorderColor"));
}

void NComboBox::DrawItem(DRAWITEMSTRUCT* item)
{
    if (!item)
        return;
    // Covers the head: either the list is closed or the item is the selection field. After the
    // skin has drawn, the forced repaint runs the WM_PAINT branch of WndProc for the whole client
    // area.
    if (!GetDroppedState() || (item->itemState & ODS_COMBOBOXEDIT))
    {
        if (NSkin* skin = CurrentSkin())
            skin->DrawSkinComboBox(hwnd, item->hDC, item->rcItem);
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateWindow(hwnd);
        return;
    }
    FillWith(item->hDC, item->rcItem, SkinColour(u"AppComboBoxBackColor"));
    NString text;
    // An itemID of -1, sent for an empty list, is rejected by GetLBText, so the text stays empty
    // and only the background shows.
    GetLBText(static_cast<int>(item->itemID), text);
    DrawListItemText(item, text, GetFont());
}

LRESULT NComboBox::AddString(const WCHAR* text)
{
    return SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}
LRESULT NComboBox::DeleteString(int index) { return SendMessageW(hwnd, CB_DELETESTRING, static_cast<WPARAM>(index), 0); }
LRESULT NComboBox::Dir(UINT attributes, const WCHAR* path)
{
    return SendMessageW(hwnd, CB_DIR, attributes, reinterpret_cast<LPARAM>(path));
}
// Matches entries that begin with the text, ignoring case, whereas FindStringExact needs the whole
// string. A start of -1 searches from the top.
LRESULT NComboBox::FindString(int start, const WCHAR* text)
{
    return SendMessageW(hwnd, CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text));
}
LRESULT NComboBox::FindStringExact(int start, const WCHAR* text)
{
    return SendMessageW(hwnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text));
}
LRESULT NComboBox::GetCount() { return SendMessageW(hwnd, CB_GETCOUNT, 0, 0); }
LRESULT NComboBox::GetCurSel() { return SendMessageW(hwnd, CB_GETCURSEL, 0, 0); }
LRESULT NComboBox::GetDroppedControlRect(RECT* rect)
{
    return SendMessageW(hwnd, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(rect));
}
LRESULT NComboBox::GetDroppedState() { return SendMessageW(hwnd, CB_GETDROPPEDSTATE, 0, 0); }
LRESULT NComboBox::GetDroppedWidth() { return SendMessageW(hwnd, CB_GETDROPPEDWIDTH, 0, 0); }
LRESULT NComboBox::GetEditSel(DWORD* start, DWORD* end)
{
    return SendMessageW(hwnd, CB_GETEDITSEL, reinterpret_cast<WPARAM>(start), reinterpret_cast<LPARAM>(end));
}
LRESULT NComboBox::GetExtendedUI() { return SendMessageW(hwnd, CB_GETEXTENDEDUI, 0, 0); }
LRESULT NComboBox::GetHorizontalExtent() { return SendMessageW(hwnd, CB_GETHORIZONTALEXTENT, 0, 0); }
LRESULT NComboBox::GetItemData(int index) { return SendMessageW(hwnd, CB_GETITEMDATA, static_cast<WPARAM>(index), 0); }
LRESULT NComboBox::GetItemHeight(int index)
{
    return SendMessageW(hwnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(index), 0);
}
// The buffer must have room for GetLBTextLen characters plus the terminator; the overload below
// takes care of that.
LRESULT NComboBox::GetLBText(int index, WCHAR* buffer)
{
    return SendMessageW(hwnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
}
LRESULT NComboBox::GetLBText(int index, NString& text)
{
    if (index < 0 || index >= GetCount())
        return -1;
    const LRESULT length = GetLBTextLen(index);
    if (length < 0)
        return -1;
    // Failed allocation gives null instead of an exception, so it is reported as -1 like a bad
    // index. The extra element holds the terminator.
    WCHAR* buffer = new (std::nothrow) WCHAR[static_cast<size_t>(length) + 1]();
    if (!buffer)
        return -1;
    const LRESULT result = GetLBText(index, buffer);
    buffer[length] = 0;
    text = buffer;
    delete[] buffer;
    return result;
}
LRESULT NComboBox::GetLBTextLen(int index)
{
    return SendMessageW(hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
}
LRESULT NComboBox::GetLocale() { return SendMessageW(hwnd, CB_GETLOCALE, 0, 0); }
LRESULT NComboBox::GetTopIndex() { return SendMessageW(hwnd, CB_GETTOPINDEX, 0, 0); }
LRESULT NComboBox::InsertString(int index, const WCHAR* text)
{
    return SendMessageW(hwnd, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
}
LRESULT NComboBox::LimitText(int count) { return SendMessageW(hwnd, CB_LIMITTEXT, static_cast<WPARAM>(count), 0); }
LRESULT NComboBox::ResetContent() { return SendMessageW(hwnd, CB_RESETCONTENT, 0, 0); }
LRESULT NComboBox::SelectString(int start, const WCHAR* text)
{
    return SendMessageW(hwnd, CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text));
}
LRESULT NComboBox::SetCurSel(int index) { return SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
LRESULT NComboBox::SetDroppedWidth(int width)
{
    return SendMessageW(hwnd, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}
// Both positions are packed into 16 bits each. A start of 0 and an end of -1 become 0xFFFF0000,
// which selects all the text.
LRESULT NComboBox::SetEditSel(int start, int end)
{
    return SendMessageW(hwnd, CB_SETEDITSEL, 0, MAKELPARAM(start, end));
}
LRESULT NComboBox::SetExtendedUI(BOOL flag) { return SendMessageW(hwnd, CB_SETEXTENDEDUI, static_cast<WPARAM>(flag), 0); }
LRESULT NComboBox::SetHorizontalExtent(int extent)
{
    return SendMessageW(hwnd, CB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent), 0);
}
// The value is widened without sign: in a 64-bit build 0xFFFFFFFF is stored as 4294967295, not -1.
// Pointers need the DWORD_PTR overload.
LRESULT NComboBox::SetItemData(int index, DWORD value)
{
    return SendMessageW(hwnd, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(value));
}
LRESULT NComboBox::SetItemData(int index, DWORD_PTR value)
{
    return SendMessageW(hwnd, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(value));
}
LRESULT NComboBox::SetItemHeight(int index, int height)
{
    return SendMessageW(hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(index), height);
}
// Keeps the language identifier and drops the sort order above it: 0x00010407 is sent as 0x0407.
LRESULT NComboBox::SetLocale(LCID locale) { return SendMessageW(hwnd, CB_SETLOCALE, locale & 0xFFFF, 0); }
LRESULT NComboBox::SetTopIndex(int index) { return SendMessageW(hwnd, CB_SETTOPINDEX, static_cast<WPARAM>(index), 0); }
LRESULT NComboBox::ShowDropDown(BOOL flag) { return SendMessageW(hwnd, CB_SHOWDROPDOWN, static_cast<WPARAM>(flag), 0); }

// Measures the entries in the control's font and widens the list to the longest one. With a
// largest extent of 180, an edge of 2 and a scroll bar of 17 the width is 180 + 4 + 17 = 201; an
// empty list would give 21 and gets the minimum of 100.
void NComboBox::FitDroppedWidth()
{
    HDC dc = GetDC(hwnd);
    if (!dc)
        return;
    HFONT font = GetFont();
    // A fresh DC holds the system font, so measuring without this would give the wrong widths.
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    int largest = 0;
    for (int i = 0; i < GetCount(); ++i)
    {
        NString text;
        if (GetLBText(i, text) < 0)
            continue;
        SIZE size{};
        const WCHAR* chars = text.IsEmpty() ? u"" : static_cast<const WCHAR*>(text);
        int length = 0;
        while (chars[length])
            ++length;
        GetTextExtentPoint32W(dc, chars, length, &size);
        // One average character width is added to each entry as slack.
        largest = std::max(largest, static_cast<int>(size.cx + metrics.tmAveCharWidth));
    }
    if (previous)
        SelectObject(dc, previous);
    ReleaseDC(hwnd, dc);
    const int width = largest + 2 * GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXVSCROLL);
    SetDroppedWidth(std::max(width, 100));
}

// These notification handlers are hooks that return 0 until a subclass overrides them; OnDropDown
// is the one that does work.
LRESULT NComboBox::OnCloseUp() { return 0; }
LRESULT NComboBox::OnDblClk() { return 0; }
LRESULT NComboBox::OnDropDown()
{
    // True only for a box that has not been through ApplyItemHeight, such as one made in code. The
    // selection field keeps its height here.
    if (itemHeight == 0)
    {
        itemHeight = static_cast<int>(GetItemHeight(0));
        SetItemHeight(0, ScaleByDpi(itemHeight));
    }
    // Repeated at each opening, since entries may have changed in between. An override of
    // OnDropDown has to call this version to keep the fitting.
    FitDroppedWidth();
    return 1;
}
LRESULT NComboBox::OnEditChange() { return 0; }
LRESULT NComboBox::OnEditUpdate() { return 0; }
LRESULT NComboBox::OnErrSpace() { return 0; }
LRESULT NComboBox::OnKillFocus() { return 0; }
LRESULT NComboBox::OnSelChange() { return 0; }
LRESULT NComboBox::OnSelEndCancel() { return 0; }
LRESULT NComboBox::OnSelEndOK() { return 0; }
LRESULT NComboBox::OnSetFocus() { return 0; }

NComboBoxFont::NComboBoxFont() = default;

void NComboBoxFont::PreCreate(CREATESTRUCTW& cs) { NComboBox::PreCreate(cs); }

bool NComboBoxFont::AttachDlgItem(int id, NWindow* parent)
{
    // Skips NComboBox::AttachDlgItem, so its SetStyle call does not happen. The dialog template
    // itself has to ask for owner drawing with strings, or DrawItem gets no messages.
    const bool attached = NWindow::AttachDlgItem(id, parent);
    if (!attached)
        return false;
    FillFontComboBox(this);
    ApplyItemHeight(true);
    return attached;
}

void NComboBoxFont::DrawItem(DRAWITEMSTRUCT* item)
{
    if (!item)
        return;
    FillWith(item->hDC, item->rcItem, SkinColour(u"AppComboBoxBackColor"));
    NString text(u" ");
    // The selection field shows the current selection, a list row its own entry. With nothing
    // selected the index is -1, GetLBText fails and the single space remains.
    const int index = (item->itemState & ODS_COMBOBOXEDIT) ? static_cast<int>(GetCurSel()) : static_cast<int>(item->itemID);
    GetLBText(index, text);
    LOGFONTW logFont{};
    const WCHAR* face = text.IsEmpty() ? u"" : static_cast<const WCHAR*>(text);
    // Stops at 31 characters, so the last element of lfFaceName stays 0 and terminates the name.
    for (int i = 0; i < 31 && face[i]; ++i)
        logFont.lfFaceName[i] = face[i];
    logFont.lfQuality = CLEARTYPE_QUALITY;
    logFont.lfHeight = FontHeightFromPoints(10);
    // Each row needs its own typeface, so a font is made for every draw and deleted once
    // DrawListItemText has deselected it.
    HFONT font = CreateFontIndirectW(&logFont);
    DrawListItemText(item, text, font);
    if (font)
        DeleteObject(font);
}

NComboBoxColor::NComboBoxColor() = default;

void NComboBoxColor::PreCreate(CREATESTRUCTW& cs)
{
    NComboBox::PreCreate(cs);
    // Creating and attaching both empty the list, so colours have to be filled in afterwards, one
    // for each entry in the same order. Adding or deleting entries does not adjust it.
    colours.clear();
}

bool NComboBoxColor::AttachDlgItem(int id, NWindow* parent)
{
    colours.clear();
    const bool attached = NWindow::AttachDlgItem(id, parent);
    if (attached)
        ApplyItemHeight(true);
    return attached;
}

void NComboBoxColor::DrawItem(DRAWITEMSTRUCT* item)
{
    if (!item || colours.empty())
        return;
    const LRESULT index = (item->itemState & ODS_COMBOBOXEDIT) ? GetCurSel() : static_cast<LRESULT>(item->itemID);
    // Covers a missing selection (-1) and entries without a colour, for which nothing is drawn. An
    // itemID of -1 becomes 4294967295 in a 64-bit build and is caught by the size test.
    if (index < 0 || static_cast<size_t>(index) >= colours.size())
        return;
    const RECT& r = item->rcItem;
    // The gradient takes a width and a height, while the outline below takes the right and bottom
    // edges.
    DrawGradientRect(item->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, RGB(0xE4, 0xE4, 0xE4),
                     colours[static_cast<size_t>(index)], kGradientRadial);
    if (item->itemState & ODS_SELECTED)
        DrawRectOutlineDC(item->hDC, r.left, r.top, r.right, r.bottom, 1, SkinColour(u"AppComboBoxBorderColor"));
}
