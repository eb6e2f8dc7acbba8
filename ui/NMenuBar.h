#pragma once
// A window menu shown as a tool bar: one drop-down button per top-level item. A click, a
// mnemonic or the arrow keys open the item's pop-up under its button; while a pop-up is open a
// message-filter hook of the thread hands the menu's input to the bar, so that Left and Right
// move to the neighbouring menu and the mouse over another button switches pop-ups. Its own
// pop-ups and the program's context menus are owner-drawn from the skin.
#include "image/NImage.h"
#include "ui/NToolBar.h"

// Posted to the bar's own window: opens the pop-up of the hot item.
constexpr UINT WM_APP_MENUBARPOPUP = WM_APP + 2;

class NMenuBar : public NToolBar
{
public:
    NMenuBar();
    ~NMenuBar() override;

    LRESULT OnNotifyReflect(WPARAM wParam, LPARAM lParam) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    void OnCreate() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCustomDraw(NMTBCUSTOMDRAW* draw, LRESULT* result) override;

    virtual HMENU GetMenu();
    virtual void SetMenuHandle(HMENU menu);
    virtual LRESULT OnMenuChar(WPARAM ch);
    virtual void OnSysCommand(WPARAM wParam, LPARAM lParam);
    virtual void SetMenu();
    virtual void EnableMenuItem(UINT id, bool enable);
    virtual void CheckMenuItem(UINT id, bool check);
    virtual bool IsMenuItemGrayed(UINT id);
    virtual bool HasMenuItem(UINT id);
    virtual BOOL TrackPopupMenu(HMENU menu, int x, int y, UINT flags);
    virtual bool LoadImages();
    virtual bool UnloadImages();
    virtual void SetBackgroundImage(const NImage& image);
    virtual void DrawBackground(HDC dc);
    virtual LRESULT SelectByMnemonic(WPARAM ch);
    virtual void DoPopupMenu();
    virtual bool DrawMenuItem(DRAWITEMSTRUCT* item, HMENU menu, UINT id, int iconIndex);
    virtual void ExitMenu();
    virtual void GrabFocus();
    virtual void OnKeyDown(WPARAM key);
    virtual void OnLButtonDown();
    virtual void OnLButtonUp();
    virtual void OnMouseMove();
    virtual bool OnMenuInput(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnMeasureItem(HWND window, MEASUREITEMSTRUCT* item, HMENU menu);
    virtual void OnDrawItem(DRAWITEMSTRUCT* item, HMENU menu);
    virtual void OnWindowPosChanged();
    virtual void OnInitMenuPopup(HMENU menu);
    virtual void ReleaseFocus();
    virtual void SetHotItem(int position);
    virtual bool CreateFonts();
    virtual bool DeleteFonts();

    // The hook procedure of the open pop-up's loop.
    static LRESULT CALLBACK MenuFilterProc(int code, WPARAM wParam, LPARAM lParam);

    int HotIndex() const { return hotIndex; }
    bool IsTracking() const { return tracking != 0; }
    bool IsKeyboardMode() const { return keyboardMode != 0; }
    int ItemCount() const { return itemCount; }

protected:
    void InstallFilter();
    void RemoveFilter();
    void ReleaseHotButton();

    int exitPending = 0;
    int keyboardMode = 0;
    int tracking = 0;
    int submenuItem = 0;
    HMENU trackedPopup = nullptr;
    HMENU selectedMenu = nullptr;
    HMENU menu = nullptr;
    HWND previousFocus = nullptr;
    int hotIndex = -1;
    int itemCount = 0;
    POINT lastCursor{};
    int contextPopup = 0;
    HFONT itemFont = nullptr, selectedItemFont = nullptr, titleFont = nullptr, selectedTitleFont = nullptr;
    NImage cornerPicture;
    HICON itemIcon = nullptr;
    NImage hotStrip, coldStrip;
};

// Every item of the menu and of its submenus owner-drawn (on) or plain strings (off).
void SetMenuOwnerDraw(HMENU menu, bool on);
bool InsertMenuItemText(HMENU menu, UINT position, const WCHAR* text, UINT length, bool ownerDrawn, UINT id);
