#pragma once
// The main window. Until the main window with its child windows lands this is its least form: the
// window of the program's class that other instances find, filled with the viewer's background, whose
// end ends the message loop.
#include "ui/NWindow.h"

// The class other instances look for ("-exit", the single-instance hand-over).
inline constexpr WCHAR kMainWindowClass[] = u"TVQ27Class";
// Overlapped with caption, system menu, thick frame, minimise and maximise boxes, clipping children
// and siblings; not visible until the start-up shows it.
inline constexpr DWORD kMainWindowStyle = 0x06CF0000;

class MyMainWindow : public NWindow
{
public:
    MyMainWindow() = default;
    ~MyMainWindow() override;

    void PreCreate(CREATESTRUCTW& cs) override;
    void OnCreate() override;
    void OnPaint(HDC dc) override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

// The viewer's background: the setting "ViewerClrBackground" when
// "ViewerUseBackgroundColorInsteadOfSkinColor" is set, else the skin's "AppViewerBackColor".
COLORREF GetViewerBackColor();
