#pragma once
// The skinned tool bar: a superclass of "ToolbarWindow32" that keeps its own pool of button
// texts and its own map from button positions to image indices, and paints every button itself
// through custom drawing: a rounded gradient or a skin picture behind hot and pressed buttons,
// the image from one of three image lists, the text with an optional one-pixel shadow and a
// drawn drop-down arrow.
#include "image/NImage.h"
#include "platform/comctl/CommCtrl.h"
#include "ui/NSkin.h"
#include "ui/NWindow.h"

#include <map>
#include <string>

class NToolBar : public NWindow
{
public:
    NToolBar();
    ~NToolBar() override;

    LRESULT OnNotifyReflect(WPARAM wParam, LPARAM lParam) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    void OnCreate() override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual int CommandToIndex(int id);
    virtual void DisableButton(int id);
    virtual void EnableButton(int id, bool enable);
    virtual void HideButton(int id, bool hide);
    virtual void PressButton(int id, bool press);
    virtual void SetCustomDraw(bool on);
    virtual void SetSkinBackgrounds(bool on);
    virtual void SetRounding(int radius);
    virtual bool LoadTextColors(const WCHAR* prefix);
    virtual int GetButtonCount();
    virtual int GetButtonState(int id);
    virtual int GetButtonStyle(int id);
    virtual int GetCommandID(int position);
    virtual bool GetItemRect(int position, RECT* rect);
    virtual int HitTestCursor();
    virtual bool SetButtons(const int* ids, int count);
    virtual void SetButtonSize(int cx, int cy);
    virtual void SetButtonState(int id, int state);
    virtual void SetButtonStyle(int id, int style);
    virtual void SetButtonText(int id, const WCHAR* text);
    virtual void SetCommandID(int position, int id);
    virtual void SetImageList(int count, COLORREF mask, NImage* normal, NImage* hot, NImage* disabled);
    virtual void SetListStyle(bool on);
    virtual LRESULT OnCustomDraw(NMTBCUSTOMDRAW* draw, LRESULT* result);

    // What the bar keeps of its own, for its owner and its tests.
    const std::map<std::u16string, int>& TextPool() const { return textPool; }
    const std::map<int, int>& ImageMap() const { return imageMap; }
    int Rounding() const { return cornerRadius; }
    bool CustomDrawOn() const { return customDraw; }

protected:
    // The two fonts from the system's menu font and the skin's flags; the selected one becomes
    // the window's font.
    void CreateFonts();
    void DestroyImageLists();

    HIMAGELIST normalImages = nullptr;
    HIMAGELIST hotImages = nullptr;
    HIMAGELIST disabledImages = nullptr;
    std::map<std::u16string, int> textPool;
    bool customDraw = false;
    bool skinBackgrounds = false;
    int cornerRadius = 0;
    int selectedShadowStyle = 0, hoverShadowStyle = 0, normalShadowStyle = 0;
    COLORREF selectedShadowColour = 0, selectedTextColour = 0, hoverShadowColour = 0, hoverTextColour = 0,
             normalShadowColour = 0, normalTextColour = 0;
    HFONT normalFont = nullptr;
    HFONT selectedFont = nullptr;
    std::map<int, int> imageMap;
};

// A font from a LOGFONT with weight 600 for a bold flag of 1, and italic and underline as the
// flags read (a missing flag reads 16, which counts as on).
HFONT MakeFlaggedFont(LOGFONTW font, const WCHAR* boldKey, const WCHAR* italicKey, const WCHAR* underlineKey);
// The current language reads right to left.
bool IsRightToLeftInterface();
