#include "ui/NTreeView.h"

#include "base/NString.h"
#include "ui/NToolBar.h"
#include "ui/NWinApp.h"

namespace
{
template <typename T> LPARAM L(T value) { return reinterpret_cast<LPARAM>(value); }
template <typename T> WPARAM W(T value) { return reinterpret_cast<WPARAM>(value); }
} // namespace

NTreeView::NTreeView() { SuperclassControl(WC_TREEVIEWW, u"NTreeView"); }
NTreeView::~NTreeView() = default;

void NTreeView::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    createParams.style = static_cast<LONG>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    createParams.lpszClass = u"NTreeView";
}

LRESULT NTreeView::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return NWindow::WndProc(window, message, wParam, lParam);
}

LRESULT NTreeView::OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWITEM)
        OnDrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    return NWindow::OnMessageReflect(message, wParam, lParam);
}

void NTreeView::OnDrawItem(DRAWITEMSTRUCT* item)
{
    if (!item)
        return;
    HBRUSH brush = CreateSolidBrush(SkinColour(u"AppWindowBackColor"));
    FillRect(item->hDC, &item->rcItem, brush);
    DeleteObject(brush);
}

HTREEITEM NTreeView::FindSibling(HTREEITEM item, const WCHAR* text)
{
    for (; item; item = GetNextSibling(item))
    {
        WCHAR buffer[512] = {};
        GetItemText(item, buffer, 512);
        buffer[511] = 0;
        if (text && NString(buffer).CompareNoCase(text) == 0)
            return item;
    }
    return nullptr;
}

LRESULT NTreeView::GetItemText(HTREEITEM item, WCHAR* buffer, int size)
{
    if (!buffer)
        return 0;
    TVITEMW record{};
    record.mask = TVIF_TEXT;
    record.hItem = item;
    record.pszText = buffer;
    record.cchTextMax = size;
    return GetItem(&record);
}

LRESULT NTreeView::GetItemRect(HTREEITEM item, RECT* rect, bool textOnly)
{
    if (!rect)
        return 0;
    *reinterpret_cast<HTREEITEM*>(rect) = item;
    return Send(TVM_GETITEMRECT, textOnly ? TRUE : FALSE, L(rect));
}

LPARAM NTreeView::GetItemData(HTREEITEM item)
{
    TVITEMW record{};
    record.mask = TVIF_PARAM;
    record.hItem = item;
    return GetItem(&record) ? record.lParam : 0;
}

LRESULT NTreeView::SetCheckState(HTREEITEM item, int stateImage)
{
    TVITEMW record{};
    record.mask = TVIF_HANDLE | TVIF_STATE;
    record.hItem = item;
    record.stateMask = TVIS_STATEIMAGEMASK;
    record.state = static_cast<UINT>(stateImage) << 12;
    return Send(TVM_SETITEMW, 0, L(&record));
}

int NTreeView::GetCheckState(HTREEITEM item)
{
    TVITEMW record{};
    record.mask = TVIF_HANDLE | TVIF_STATE;
    record.hItem = item;
    record.stateMask = TVIS_STATEIMAGEMASK;
    GetItem(&record);
    return static_cast<int>(record.state >> 12);
}

LRESULT NTreeView::CreateDragImage(HTREEITEM item) { return Send(TVM_CREATEDRAGIMAGE, 0, L(item)); }
LRESULT NTreeView::DeleteAllItems() { return Send(TVM_DELETEITEM, 0, L(TVI_ROOT)); }
LRESULT NTreeView::DeleteItem(HTREEITEM item) { return Send(TVM_DELETEITEM, 0, L(item)); }
LRESULT NTreeView::EditLabel(HTREEITEM item) { return Send(TVM_EDITLABELW, 0, L(item)); }
LRESULT NTreeView::EndEditLabelNow(bool cancel) { return Send(TVM_ENDEDITLABELNOW, cancel ? TRUE : FALSE, 0); }
LRESULT NTreeView::EnsureVisible(HTREEITEM item) { return Send(TVM_ENSUREVISIBLE, 0, L(item)); }
LRESULT NTreeView::Expand(HTREEITEM item, UINT code) { return Send(TVM_EXPAND, code, L(item)); }
HTREEITEM NTreeView::FindChild(HTREEITEM parent, const WCHAR* text) { return FindSibling(GetChild(parent), text); }
LRESULT NTreeView::GetBkColor() { return Send(TVM_GETBKCOLOR, 0, 0); }
LRESULT NTreeView::GetCount() { return Send(TVM_GETCOUNT, 0, 0); }
LRESULT NTreeView::GetEditControl() { return Send(TVM_GETEDITCONTROL, 0, 0); }
LRESULT NTreeView::GetImageList(int type) { return Send(TVM_GETIMAGELIST, static_cast<WPARAM>(type), 0); }
LRESULT NTreeView::GetIndent() { return Send(TVM_GETINDENT, 0, 0); }
LRESULT NTreeView::GetInsertMarkColor() { return Send(TVM_GETINSERTMARKCOLOR, 0, 0); }
LRESULT NTreeView::GetISearchString(WCHAR* buffer) { return Send(TVM_GETISEARCHSTRINGW, 0, L(buffer)); }
LRESULT NTreeView::GetItem(TVITEMW* item) { return Send(TVM_GETITEMW, 0, L(item)); }
LRESULT NTreeView::GetItemState(HTREEITEM item, UINT mask) { return Send(TVM_GETITEMSTATE, W(item), mask); }
LRESULT NTreeView::GetItemHeight() { return Send(TVM_GETITEMHEIGHT, 0, 0); }
HTREEITEM NTreeView::GetFirstVisible() { return Next(nullptr, TVGN_FIRSTVISIBLE); }
HTREEITEM NTreeView::GetDropHiLightItem() { return Next(nullptr, TVGN_DROPHILITE); }
HTREEITEM NTreeView::GetChild(HTREEITEM item) { return Next(item, TVGN_CHILD); }
HTREEITEM NTreeView::GetLastVisible() { return Next(nullptr, TVGN_LASTVISIBLE); }
HTREEITEM NTreeView::GetNextItem(HTREEITEM item, UINT code) { return Next(item, code); }
HTREEITEM NTreeView::GetNextSibling(HTREEITEM item) { return Next(item, TVGN_NEXT); }
HTREEITEM NTreeView::GetNextVisible(HTREEITEM item) { return Next(item, TVGN_NEXTVISIBLE); }
HTREEITEM NTreeView::GetParentItem(HTREEITEM item) { return Next(item, TVGN_PARENT); }
HTREEITEM NTreeView::GetPrevSibling(HTREEITEM item) { return Next(item, TVGN_PREVIOUS); }
HTREEITEM NTreeView::GetPrevVisible(HTREEITEM item) { return Next(item, TVGN_PREVIOUSVISIBLE); }
HTREEITEM NTreeView::GetRoot() { return Next(nullptr, TVGN_ROOT); }
LRESULT NTreeView::GetScrollTime() { return Send(TVM_GETSCROLLTIME, 0, 0); }
HTREEITEM NTreeView::GetSelection() { return Next(nullptr, TVGN_CARET); }
LRESULT NTreeView::GetTextColor() { return Send(TVM_GETTEXTCOLOR, 0, 0); }
LRESULT NTreeView::GetToolTips() { return Send(TVM_GETTOOLTIPS, 0, 0); }
LRESULT NTreeView::GetUnicodeFormat() { return Send(CCM_GETUNICODEFORMAT, 0, 0); }
LRESULT NTreeView::GetVisibleCount() { return Send(TVM_GETVISIBLECOUNT, 0, 0); }
HTREEITEM NTreeView::HitTest(TVHITTESTINFO* info) { return reinterpret_cast<HTREEITEM>(Send(TVM_HITTEST, 0, L(info))); }
HTREEITEM NTreeView::InsertItem(const TVINSERTSTRUCTW* insert) { return reinterpret_cast<HTREEITEM>(Send(TVM_INSERTITEMW, 0, L(insert))); }
LRESULT NTreeView::Select(HTREEITEM item, UINT code) { return Send(TVM_SELECTITEM, code, L(item)); }
LRESULT NTreeView::SelectDropTarget(HTREEITEM item) { return Send(TVM_SELECTITEM, TVGN_DROPHILITE, L(item)); }
LRESULT NTreeView::SelectItem(HTREEITEM item) { return Send(TVM_SELECTITEM, TVGN_CARET, L(item)); }
LRESULT NTreeView::SetBkColor(COLORREF colour) { return Send(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(colour)); }
LRESULT NTreeView::SelectSetFirstVisible(HTREEITEM item) { return Send(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, L(item)); }
LRESULT NTreeView::SetImageList(HIMAGELIST list, int type) { return Send(TVM_SETIMAGELIST, static_cast<WPARAM>(type), L(list)); }
LRESULT NTreeView::SetIndent(int indent) { return Send(TVM_SETINDENT, static_cast<WPARAM>(indent), 0); }
LRESULT NTreeView::SetInsertMark(HTREEITEM item, bool after) { return Send(TVM_SETINSERTMARK, after ? TRUE : FALSE, L(item)); }
LRESULT NTreeView::SetInsertMarkColor(COLORREF colour) { return Send(TVM_SETINSERTMARKCOLOR, 0, static_cast<LPARAM>(colour)); }
LRESULT NTreeView::SetItem(const TVITEMW* item) { return Send(TVM_SETITEMW, 0, L(item)); }
LRESULT NTreeView::SetItemHeight(int height) { return Send(TVM_SETITEMHEIGHT, static_cast<WPARAM>(height), 0); }
LRESULT NTreeView::SetScrollTime(int milliseconds) { return Send(TVM_SETSCROLLTIME, static_cast<WPARAM>(milliseconds), 0); }
LRESULT NTreeView::SetTextColor(COLORREF colour) { return Send(TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(colour)); }
LRESULT NTreeView::SetToolTips(HWND tips) { return Send(TVM_SETTOOLTIPS, W(tips), 0); }
LRESULT NTreeView::SetUnicodeFormat(bool on) { return Send(CCM_SETUNICODEFORMAT, on ? TRUE : FALSE, 0); }
LRESULT NTreeView::SortChildren(HTREEITEM item, bool recurse) { return Send(TVM_SORTCHILDREN, recurse ? TRUE : FALSE, L(item)); }
LRESULT NTreeView::SortChildrenCB(const TVSORTCB* sort, bool recurse) { return Send(TVM_SORTCHILDRENCB, recurse ? TRUE : FALSE, L(sort)); }

LRESULT NTreeView::OnNotifyReflect(WPARAM, LPARAM lParam)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return 0;
    switch (header->code)
    {
    case TVN_BEGINDRAGW: return OnBeginDrag(header);
    case TVN_BEGINLABELEDITW: return OnBeginLabelEdit(header);
    case TVN_BEGINRDRAGW: return OnBeginRightDrag(header);
    case TVN_DELETEITEMW: return OnDeleteItem(header);
    case TVN_ENDLABELEDITW: return OnEndLabelEdit(header);
    case TVN_GETDISPINFOW: return OnGetDispInfo(header);
    case TVN_GETINFOTIPW: return OnGetInfoTip(header);
    case TVN_ITEMEXPANDEDW: return OnItemExpanded(header);
    case TVN_ITEMEXPANDINGW: return OnItemExpanding(header);
    case TVN_KEYDOWN: return OnKeyDown(header);
    case TVN_SELCHANGEDW: return OnSelChanged(header);
    case TVN_SELCHANGINGW: return OnSelChanging(header);
    case TVN_SETDISPINFOW: return OnSetDispInfo(header);
    case TVN_SINGLEEXPAND: return OnSingleExpand(header);
    default: return 0;
    }
}

LRESULT NTreeView::OnBeginDrag(NMHDR*) { return 0; }
LRESULT NTreeView::OnBeginLabelEdit(NMHDR*) { return 0; }
LRESULT NTreeView::OnBeginRightDrag(NMHDR*) { return 0; }
LRESULT NTreeView::OnDeleteItem(NMHDR*) { return 0; }
LRESULT NTreeView::OnEndLabelEdit(NMHDR* header)
{
    const auto* info = reinterpret_cast<const NMTVDISPINFOW*>(header);
    return info && info->item.pszText ? TRUE : FALSE;
}
LRESULT NTreeView::OnGetDispInfo(NMHDR*) { return 0; }
LRESULT NTreeView::OnGetInfoTip(NMHDR*) { return 0; }
LRESULT NTreeView::OnItemExpanded(NMHDR*) { return 0; }
LRESULT NTreeView::OnItemExpanding(NMHDR*) { return 0; }
LRESULT NTreeView::OnKeyDown(NMHDR*) { return 0; }
LRESULT NTreeView::OnSelChanged(NMHDR*) { return 0; }
LRESULT NTreeView::OnSelChanging(NMHDR*) { return 0; }
LRESULT NTreeView::OnSetDispInfo(NMHDR*) { return 0; }
LRESULT NTreeView::OnSingleExpand(NMHDR*) { return 0; }
