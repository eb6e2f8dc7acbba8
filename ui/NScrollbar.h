#pragma once
// A slim self-painted vertical scroll bar in skin colours whose owner stores range, page and position
// in it and hears of the user's actions as WM_VSCROLL; and a flat progress window with a line along
// its top edge and a centred text.
#include "base/NString.h"
#include "image/NImage.h"
#include "ui/NWindow.h"

class NScrollbar : public NWindow
{
public:
    NScrollbar();
    ~NScrollbar() override;

    void PreCreate(CREATESTRUCTW& cs) override;
    void OnCreate() override;
    void OnPaint(HDC dc) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The arrows, the thumb, the disabled flag and the units per pixel from the client size and the
    // owner's values.
    void CalcLayout();

    NImage buffer;
    COLORREF backColor = 0, backHoverColor = 0, backDisabledColor = 0;
    COLORREF elementColor = 0, elementHoverColor = 0, elementPressedColor = 0, elementDisabledColor = 0;
    int rounding = 0;
    RECT upArrow{}, downArrow{}, thumb{};
    int minimum = 0, maximum = 0, page = 0, position = 0;
    float unitsPerPixel = 0;
    BYTE disabled = 0, tracking = 0, hovering = 0;
    int anchorY = 0;
    BYTE dragging = 0, fading = 1;
    DWORD fadeStart = 0;

private:
    void Reset();
    void HoverChanged();
    void Post(int action);
};

class NColorWindow : public NWindow
{
public:
    BYTE ownColorFlag = 0;
    COLORREF ownColor = 0;
};

class NProgressbar : public NColorWindow
{
public:
    NProgressbar() = default;
    ~NProgressbar() override;

    void OnCreate() override;
    void OnPaint(HDC dc) override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    NImage buffer;
    HFONT font = nullptr;
    NString text;
    COLORREF backColor = 0, textColor = 0, barColor = 0;
    unsigned position = 0;
    unsigned range = 0;
};
