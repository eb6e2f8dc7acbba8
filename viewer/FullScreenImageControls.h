#pragma once
// The control bar of full screen: slideshow, leave, music, slideshow settings, previous, next and
// the two rotations, over a gradient keyed out with magenta, and the information tip above it.
#include "ui/NToolTip.h"
#include "ui/NWindow.h"

class FullScreenImageControls : public NWindow
{
public:
    void PreCreate(CREATESTRUCTW& cs) override;
    void OnCreate() override;
    void OnPaint(HDC dc) override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The button under the client point (0 to 7), -1 for none.
    int ButtonAt(POINT p) const;
    const RECT& ButtonRect(int i) const { return buttons[i]; }
    // The bar's width at 96 DPI, before scaling.
    static constexpr int kWidth = 282;

    NToolTip toolTip;

private:
    void Click(int button);
    void PlaceTip();

    bool tracking = false;
    bool hover = false;
    RECT buttons[8]{};
};
