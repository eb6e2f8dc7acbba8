/*
 * Declares a thin layer over the native control and a painting layer on top of it. The base keeps
 * no tab data: calls go through Send to the window and come back as raw results. The derived class
 * adds pictures and fonts, and reads tabs through the same virtual calls, so an override of
 * GetItemText or GetItemRect also changes what is painted.
 */
#pragma once
// Tab controls: NTabCtrl superclasses "SysTabControl32", offers every tab-control message as a
// virtual operation and hands the control's notifications to virtual handlers; NTabCtrlSkinned
// paints the whole strip itself, double-buffered, from four skin pictures or, when the skin
// has none, from skin colours with rounded outlines, with a hover state and three skin fonts.
#include "base/NString.h"
#include "image/NImage.h"
#include "platform/comctl/CommCtrl.h"
#include "ui/NWindow.h"

// Results are the control's own, with its conventions for failure, except that GetItemText returns
// 1 in every case.
class NTabCtrl : public NWindow
{
public:
    NTabCtrl();
    ~NTabCtrl() override;

    LRESULT OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Returns the chosen handler's result, so an override can answer the control.
    LRESULT OnNotifyReflect(WPARAM wParam, LPARAM lParam) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual void DrawItem(DRAWITEMSTRUCT* item);
    virtual LRESULT AdjustRect(bool larger, RECT* rect);
    virtual LRESULT DeleteAllItems();
    virtual LRESULT DeleteItem(int index);
    virtual LRESULT DeselectAll(bool excludeFocus);
    virtual LRESULT GetCurFocus();
    virtual LRESULT GetCurSel();
    virtual LRESULT GetExtendedStyle();
    virtual LRESULT GetImageList();
    virtual LRESULT GetItem(int index, TCITEMW* item);
    virtual LRESULT GetItemText(int index, NString& text);
    virtual LRESULT GetItemCount();
    virtual LRESULT GetItemRect(int index, RECT* rect);
    virtual LRESULT GetRowCount();
    virtual LRESULT GetToolTips();
    virtual LRESULT GetUnicodeFormat();
    virtual LRESULT HighlightItem(int index, bool on);
    virtual LRESULT HitTest(TCHITTESTINFO* info);
    virtual LRESULT InsertItem(int index, const TCITEMW* item);
    virtual LRESULT RemoveImage(int image);
    virtual LRESULT SetCurFocus(int index);
    virtual LRESULT SetCurSel(int index);
    virtual LRESULT SetExtendedStyle(DWORD styles);
    virtual LRESULT SetImageList(HIMAGELIST list);
    virtual LRESULT SetItem(int index, const TCITEMW* item);
    virtual LRESULT SetItemExtra(int bytes);
    virtual LRESULT SetItemSize(int width, int height);
    virtual LRESULT SetMinTabWidth(int width);
    virtual LRESULT SetPadding(int horizontal, int vertical);
    virtual LRESULT SetToolTips(HWND tips);
    virtual LRESULT SetUnicodeFormat(bool on);
    virtual LRESULT OnGetObject(NMHDR* header);
    virtual LRESULT OnKeyDown(NMHDR* header);
    virtual LRESULT OnSelChange(NMHDR* header);
    virtual LRESULT OnSelChanging(NMHDR* header);
    virtual LRESULT OnFocusChange(NMHDR* header);
    virtual LRESULT OnClick(NMHDR* header);

protected:
    // Waits for the control's answer; hwnd must already be the created control.
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam)
    {
        return SendMessageW(hwnd, message, wParam, lParam);
    }
};

// Owns its fonts and pictures. The fonts are released on window destruction and again, harmlessly,
// in the destructor.
class NTabCtrlSkinned : public NTabCtrl
{
public:
    NTabCtrlSkinned();
    ~NTabCtrlSkinned() override;

    // The font is copied into three variants; the caller keeps the original and must delete it.
    bool SetFont(HFONT font) override;
    void OnCreate() override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The skin pictures prefix + "Default", "Hover", "Selected" and "Back".
    virtual void LoadTabImages(const WCHAR* prefix);
    // Starts by calling FreeFonts, so handles obtained earlier from NormalFont, HoverFont or
    // SelectedFont are no longer valid afterwards.
    virtual void RebuildFonts();
    virtual void FreeFonts();

    // True once the default picture has loaded, whatever became of the other three.
    bool PictureMode() const { return normalPicture.valid != 0; }
    HFONT NormalFont() const { return normalFont; }
    HFONT HoverFont() const { return hoverFont; }
    HFONT SelectedFont() const { return selectedFont; }

protected:
    void Paint(HWND window);

    // Set while a leave message is awaited, so that moves do not request tracking again.
    BYTE tracking = 0;
    // Set on WM_MOUSEHOVER and cleared on leave; Paint goes by the cursor position instead.
    BYTE hovered = 0;
    NImage normalPicture, hoverPicture, selectedPicture, backPicture;
    // The control itself also holds selectedFont, so it must let go of that one before it is
    // deleted.
    HFONT normalFont = nullptr, hoverFont = nullptr, selectedFont = nullptr;
};
