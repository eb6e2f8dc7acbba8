/*
 * Puts input, checked state, font and fade timing into NCheckBox, so that its two subclasses
 * replace only the drawing and the choice of colours. NGroupBox derives from NWindow directly and
 * holds no state of its own. Setters that change fonts or colours act on the window at once, while
 * the plain flag setters wait for the next paint.
 */
#pragma once
// The skinned two-state controls: NCheckBox, NSwitchBox (cross-fades on hover) and NRadioItem,
// owner-drawn "Button" controls that keep their own checked state, and NGroupBox, the
// owner-drawn group frame that lies disabled below its siblings.
#include "ui/NWindow.h"

class NCheckBox : public NWindow
{
public:
    NCheckBox();
    ~NCheckBox() override;

    LRESULT OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    bool SetFont(HFONT font) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The control is checked only if the last argument is exactly 1.
    virtual bool AttachDlgCheckBox(int id, NWindow* parent, int checked);
    virtual LRESULT Click();
    virtual LRESULT SetButtonStyle(DWORD style);
    virtual void SetTextColours(bool custom, COLORREF disabled = 0, COLORREF checked = 0, COLORREF normal = 0,
                                COLORREF hover = 0);
    virtual void SetBold(bool on);
    virtual void SetItalic(bool on);
    virtual void SetUnderline(bool on);
    virtual void SetFading(bool on);
    virtual void SetHoverBorder(bool on);
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    virtual LRESULT RebuildFont();
    virtual void FreeFont();

    bool GetCheck() const { return checked != 0; }
    // Sets the flag without a repaint; the caller invalidates the window if the change has to show
    // at once.
    void SetCheck(bool on) { checked = on ? 1 : 0; }
    int GetFadeAlpha() const { return fadeAlpha; }
    // Null until a font has been rebuilt. The control owns the handle and deletes it at the next
    // rebuild, so it must not be kept.
    HFONT GetOwnFont() const { return font; }

protected:
    void ResetState();
    void StartFade();
    // The skin's colours of the class: disabled, checked, default, hover.
    virtual void SkinColours(COLORREF colours[4]);

    BYTE checked = 0;
    HFONT font = nullptr;
    BYTE bold = 0, italic = 0, underline = 0;
    COLORREF disabledColour = 0, checkedColour = 0, defaultColour = 0, hoverColour = 0;
    // tracking means hover messages have been requested; hovering follows later, once
    // WM_MOUSEHOVER arrives.
    BYTE tracking = 0, hovering = 0;
    BYTE fading = 0;
    DWORD fadeStart = 0;
    // Runs from 0, the look being left, to 255, the look being entered; 255 is also the resting
    // value.
    int fadeAlpha = 255;
    BYTE hoverBorder = 0;
    BYTE pressed = 0; // a press began on the control
};

class NSwitchBox : public NCheckBox
{
public:
    NSwitchBox();
    void DrawItem(DRAWITEMSTRUCT* item) override;

protected:
    void SkinColours(COLORREF colours[4]) override;
};

class NRadioItem : public NCheckBox
{
public:
    NRadioItem();
    void DrawItem(DRAWITEMSTRUCT* item) override;

protected:
    void SkinColours(COLORREF colours[4]) override;
};

class NGroupBox : public NWindow
{
public:
    NGroupBox();
    ~NGroupBox() override;

    bool AttachDlgItem(int id, NWindow* parent) override;
    LRESULT OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual void DrawItem(DRAWITEMSTRUCT* item);
};
