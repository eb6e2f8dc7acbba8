#pragma once
// A top-most pop-up of the framework's own class showing one line of text in the skin's tool-tip
// colours, sized to its text.
#include "ui/NWindow.h"

class NToolTip : public NWindow
{
public:
    NToolTip();
    ~NToolTip() override;

    LRESULT OnNotifyReflect(WPARAM wParam, LPARAM lParam) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    void OnCreate() override;
    void OnPaint(HDC dc) override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // False for a null text; a text equal to the shown one but for letter case changes nothing.
    bool SetText(const WCHAR* text);

    int TextWidth() const { return textWidth; }
    int TextHeight() const { return textHeight; }

private:
    HFONT font = nullptr;
    COLORREF backColour = 0;
    COLORREF textColour = 0;
    int textWidth = 0;
    int textHeight = 0;
};

// Case-insensitive comparison of two texts, as the system's lstrcmpiW orders them (0 when equal).
int CompareTextNoCase(const WCHAR* a, const WCHAR* b);
