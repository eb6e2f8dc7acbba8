#pragma once
// The skinned combo box: the system "COMBOBOX" superclassed as "NComboBox", its closed head painted
// by the skin, its list items drawn in the skin's colours, the item height scaled to the DPI once,
// and the drop-down list widened to its longest entry when it opens. NComboBoxFont lists the
// installed font families, each drawn in its own typeface; NComboBoxColor shows colours.
#include "base/NString.h"
#include "ui/NWindow.h"

#include <vector>

class NComboBox : public NWindow
{
public:
    NComboBox();
    ~NComboBox() override;

    bool AttachDlgItem(int id, NWindow* parent) override;
    LRESULT OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    LRESULT OnCommandReflect(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual void DrawItem(DRAWITEMSTRUCT* item);
    virtual LRESULT AddString(const WCHAR* text);
    virtual LRESULT DeleteString(int index);
    virtual LRESULT Dir(UINT attributes, const WCHAR* path);
    virtual LRESULT FindString(int start, const WCHAR* text);
    virtual LRESULT FindStringExact(int start, const WCHAR* text);
    virtual LRESULT GetCount();
    virtual LRESULT GetCurSel();
    virtual LRESULT GetDroppedControlRect(RECT* rect);
    virtual LRESULT GetDroppedState();
    virtual LRESULT GetDroppedWidth();
    virtual LRESULT GetEditSel(DWORD* start, DWORD* end);
    virtual LRESULT GetExtendedUI();
    virtual LRESULT GetHorizontalExtent();
    virtual LRESULT GetItemData(int index);
    virtual LRESULT GetItemHeight(int index);
    virtual LRESULT GetLBText(int index, WCHAR* buffer);
    // -1, the text untouched, for an index that names no entry.
    virtual LRESULT GetLBText(int index, NString& text);
    virtual LRESULT GetLBTextLen(int index);
    virtual LRESULT GetLocale();
    virtual LRESULT GetTopIndex();
    virtual LRESULT InsertString(int index, const WCHAR* text);
    virtual LRESULT LimitText(int count);
    virtual LRESULT ResetContent();
    virtual LRESULT SelectString(int start, const WCHAR* text);
    virtual LRESULT SetCurSel(int index);
    virtual LRESULT SetDroppedWidth(int width);
    virtual LRESULT SetEditSel(int start, int end);
    virtual LRESULT SetExtendedUI(BOOL flag);
    virtual LRESULT SetHorizontalExtent(int extent);
    virtual LRESULT SetItemData(int index, DWORD value);
    virtual LRESULT SetItemData(int index, DWORD_PTR value);
    virtual LRESULT SetItemHeight(int index, int height);
    virtual LRESULT SetLocale(LCID locale);
    virtual LRESULT SetTopIndex(int index);
    virtual LRESULT ShowDropDown(BOOL flag);
    virtual void FitDroppedWidth();
    virtual LRESULT OnCloseUp();
    virtual LRESULT OnDblClk();
    virtual LRESULT OnDropDown();
    virtual LRESULT OnEditChange();
    virtual LRESULT OnEditUpdate();
    virtual LRESULT OnErrSpace();
    virtual LRESULT OnKillFocus();
    virtual LRESULT OnSelChange();
    virtual LRESULT OnSelEndCancel();
    virtual LRESULT OnSelEndOK();
    virtual LRESULT OnSetFocus();

    int StoredItemHeight() const { return itemHeight; }

protected:
    void ApplyItemHeight(bool selectionField);
    void DrawListItemText(DRAWITEMSTRUCT* item, const NString& text, HFONT font);

    int itemHeight = 0;
};

class NComboBoxFont : public NComboBox
{
public:
    NComboBoxFont();
    bool AttachDlgItem(int id, NWindow* parent) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    void DrawItem(DRAWITEMSTRUCT* item) override;
};

class NComboBoxColor : public NComboBox
{
public:
    NComboBoxColor();
    bool AttachDlgItem(int id, NWindow* parent) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    void DrawItem(DRAWITEMSTRUCT* item) override;

    std::vector<COLORREF> colours;
};

// Adds every installed TrueType or device font family once, unless an entry beginning with its
// name is already listed.
void FillFontComboBox(NComboBox* box);
