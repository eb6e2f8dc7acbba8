#pragma once
// The skinned push button: an owner-drawn "Button" painted from the skin's "Button" and
// "ButtonIcons" pictures or from pictures of its own, with a hover cross-fade, a pulsing glow on
// the default button, a hand cursor, an optional colour swatch and link look, and a tool tip
// showing the whole caption of a button too narrow for it. NButtonToggle shows one of two
// cells of its own picture in one of four orientations.
#include "image/NImage.h"
#include "ui/NToolTip.h"
#include "ui/NWindow.h"

// The icon index of a push button: a cell of the skin's "ButtonIcons" picture from 0 up, or one of these.
enum ButtonIcon : int
{
    kButtonNoIcon = -1,
    kButtonSwatch = -2, // a rectangle of the swatch colour
};

class NButton : public NWindow
{
public:
    NButton();
    ~NButton() override;

    HWND Detach() override;
    LRESULT OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    bool SetFont(HFONT font) override;
    void OnCreate() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual bool AttachDlgButton(int id, NWindow* parent, int icon);
    virtual LRESULT Click();
    virtual LRESULT GetCheck();
    virtual LRESULT SetCheck(int state);
    virtual HICON GetImageIcon();
    virtual HICON SetImageIcon(HICON icon);
    virtual HBITMAP GetImageBitmap();
    virtual HBITMAP SetImageBitmap(HBITMAP bitmap);
    virtual LRESULT GetState();
    virtual LRESULT SetState(int state);
    virtual LRESULT SetButtonStyle(DWORD style);
    virtual void SetIconIndex(int index);
    virtual void SetFading(bool on);
    virtual void SetSwatchColour(COLORREF colour);
    virtual COLORREF GetSwatchColour();
    virtual void SetBackgroundStrip(const NImage& picture);
    virtual void SetArrowImage(const NImage& picture);
    virtual void SetDefaultGlow(bool on);
    virtual bool CreateToolTip(bool show);
    virtual void SetToolTipText(const WCHAR* text);
    virtual void SetLinkStyle(bool on);
    virtual void SetTextColours(COLORREF normal, COLORREF hot, COLORREF disabled);
    virtual void SetHoverBorder(bool on);
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    virtual void DrawOwn(HWND window, HDC dc, UINT state, const RECT& rect, int icon);
    virtual void RebuildFonts();
    virtual void FreeFonts();

    int GetIconIndex() const { return iconIndex; }
    int GetFadeAlpha() const { return fadeAlpha; }
    bool IsHovering() const { return hovering != 0; }
    bool HasDefaultGlow() const { return defaultGlow != 0; }
    NToolTip& GetToolTip() { return toolTip; }

protected:
    void ResetState();
    void StartPulse(bool rising);
    void ShowToolTip();

    BYTE tracking = 0;
    BYTE hovering = 0;
    int iconIndex = kButtonNoIcon;
    COLORREF swatchColour = 0;
    BYTE fading = 1;
    DWORD fadeStart = 0;
    int fadeAlpha = 255;
    BYTE defaultGlow = 0;
    BYTE glowRising = 0;
    NImage ownPicture;
    BYTE ownDrawing = 0;
    NToolTip toolTip;
    BYTE linkStyle = 0;
    HFONT hoverFont = nullptr;
    HFONT normalFont = nullptr;
    BYTE customColours = 0;
    COLORREF normalColour = 0, hotColour = 0, disabledColour = 0;
    BYTE hoverBorder = 0;
    NImage ownArrow;
};

class NButtonToggle : public NButton
{
public:
    NButtonToggle();
    ~NButtonToggle() override;

    void DrawOwn(HWND window, HDC dc, UINT state, const RECT& rect, int icon) override;
    // Mode 0: the picture turned 90 degrees to the left; 1 as it is; 2 turned left, then flipped
    // top to bottom; 3 mirrored left to right. The normal look is on its left, the hot look on its right.
    virtual void SetToggleImage(const NImage& picture, int mode);

private:
    int pictureMode = 0;
};

