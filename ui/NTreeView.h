#pragma once
// The tree view: a superclass of "SysTreeView32" that turns the control's messages into virtual
// operations, adds two lookups by item text and the check-box state helpers, routes the
// control's notifications to one virtual handler each and paints reflected owner-draw
// rectangles in the skin's window colour.
#include "platform/comctl/CommCtrl.h"
#include "ui/NWindow.h"

class NTreeView : public NWindow
{
public:
    NTreeView();
    ~NTreeView() override;

    LRESULT OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotifyReflect(WPARAM wParam, LPARAM lParam) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual void OnDrawItem(DRAWITEMSTRUCT* item);
    virtual LRESULT CreateDragImage(HTREEITEM item);
    virtual LRESULT DeleteAllItems();
    virtual LRESULT DeleteItem(HTREEITEM item);
    virtual LRESULT EditLabel(HTREEITEM item);
    virtual LRESULT EndEditLabelNow(bool cancel);
    virtual LRESULT EnsureVisible(HTREEITEM item);
    virtual LRESULT Expand(HTREEITEM item, UINT code);
    virtual HTREEITEM FindSibling(HTREEITEM item, const WCHAR* text);
    virtual HTREEITEM FindChild(HTREEITEM parent, const WCHAR* text);
    virtual LRESULT GetBkColor();
    virtual LRESULT GetCount();
    virtual LRESULT GetEditControl();
    virtual LRESULT GetImageList(int type);
    virtual LRESULT GetIndent();
    virtual LRESULT GetInsertMarkColor();
    virtual LRESULT GetISearchString(WCHAR* buffer);
    virtual LRESULT GetItem(TVITEMW* item);
    virtual LRESULT GetItemState(HTREEITEM item, UINT mask);
    virtual LRESULT GetItemText(HTREEITEM item, WCHAR* buffer, int size);
    virtual LRESULT GetItemHeight();
    virtual LRESULT GetItemRect(HTREEITEM item, RECT* rect, bool textOnly);
    virtual HTREEITEM GetFirstVisible();
    virtual HTREEITEM GetDropHiLightItem();
    virtual HTREEITEM GetChild(HTREEITEM item);
    virtual HTREEITEM GetLastVisible();
    virtual HTREEITEM GetNextItem(HTREEITEM item, UINT code);
    virtual HTREEITEM GetNextSibling(HTREEITEM item);
    virtual HTREEITEM GetNextVisible(HTREEITEM item);
    virtual HTREEITEM GetParentItem(HTREEITEM item);
    virtual HTREEITEM GetPrevSibling(HTREEITEM item);
    virtual HTREEITEM GetPrevVisible(HTREEITEM item);
    virtual HTREEITEM GetRoot();
    virtual LRESULT GetScrollTime();
    virtual HTREEITEM GetSelection();
    virtual LRESULT GetTextColor();
    virtual LRESULT GetToolTips();
    virtual LRESULT GetUnicodeFormat();
    virtual LRESULT GetVisibleCount();
    virtual HTREEITEM HitTest(TVHITTESTINFO* info);
    virtual HTREEITEM InsertItem(const TVINSERTSTRUCTW* insert);
    virtual LRESULT Select(HTREEITEM item, UINT code);
    virtual LRESULT SelectDropTarget(HTREEITEM item);
    virtual LRESULT SelectItem(HTREEITEM item);
    virtual LRESULT SetBkColor(COLORREF colour);
    virtual LRESULT SelectSetFirstVisible(HTREEITEM item);
    virtual LRESULT SetImageList(HIMAGELIST list, int type);
    virtual LRESULT SetIndent(int indent);
    virtual LRESULT SetInsertMark(HTREEITEM item, bool after);
    virtual LRESULT SetInsertMarkColor(COLORREF colour);
    virtual LRESULT SetItem(const TVITEMW* item);
    virtual LRESULT SetItemHeight(int height);
    virtual LRESULT SetScrollTime(int milliseconds);
    virtual LRESULT SetTextColor(COLORREF colour);
    virtual LRESULT SetToolTips(HWND tips);
    virtual LRESULT SetUnicodeFormat(bool on);
    virtual LRESULT SortChildren(HTREEITEM item, bool recurse);
    virtual LRESULT SortChildrenCB(const TVSORTCB* sort, bool recurse);
    virtual LPARAM GetItemData(HTREEITEM item);
    virtual LRESULT SetCheckState(HTREEITEM item, int stateImage);
    virtual int GetCheckState(HTREEITEM item);

    // Each answers 0 but OnEndLabelEdit, which accepts a new label and refuses a cancelled edit.
    virtual LRESULT OnBeginDrag(NMHDR* header);
    virtual LRESULT OnBeginLabelEdit(NMHDR* header);
    virtual LRESULT OnBeginRightDrag(NMHDR* header);
    virtual LRESULT OnDeleteItem(NMHDR* header);
    virtual LRESULT OnEndLabelEdit(NMHDR* header);
    virtual LRESULT OnGetDispInfo(NMHDR* header);
    virtual LRESULT OnGetInfoTip(NMHDR* header);
    virtual LRESULT OnItemExpanded(NMHDR* header);
    virtual LRESULT OnItemExpanding(NMHDR* header);
    virtual LRESULT OnKeyDown(NMHDR* header);
    virtual LRESULT OnSelChanged(NMHDR* header);
    virtual LRESULT OnSelChanging(NMHDR* header);
    virtual LRESULT OnSetDispInfo(NMHDR* header);
    virtual LRESULT OnSingleExpand(NMHDR* header);

protected:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) { return SendMessageW(hwnd, message, wParam, lParam); }
    HTREEITEM Next(HTREEITEM item, UINT code)
    {
        return reinterpret_cast<HTREEITEM>(Send(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
};
