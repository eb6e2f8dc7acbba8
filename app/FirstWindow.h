#pragma once
// The framework's first window: titled with the product name, it shows the skin's background and
// ends the message loop when it is closed.
#include "image/NImage.h"
#include "ui/NWindow.h"

inline constexpr WCHAR kProductName[] = u"Orvanta Vistrel Quelt 27";

class FirstWindow : public NWindow
{
public:
    // The window at the default place, 800 by 560 at 96 DPI; null when it cannot be made.
    HWND Open();
    void OnCreate() override;
    void OnPaint(HDC dc) override;
    void OnSize(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;

private:
    NImage background;
};
