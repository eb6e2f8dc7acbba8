// The main window's least form.
#include "app/MyMainWindow.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "ui/NWinApp.h"

COLORREF GetViewerBackColor()
{
    if (AppSettings.ViewerUseBackgroundColorInsteadOfSkinColor)
        return static_cast<COLORREF>(AppSettings.ViewerClrBackground);
    NWinApp* app = NGetWinApp();
    return app ? app->GetSkin()->GetSkinColor(u"AppViewerBackColor") : RGB(255, 255, 255);
}

MyMainWindow::~MyMainWindow()
{
    if (MainHwnd && MainHwnd == hwnd)
        MainHwnd = nullptr;
}

void MyMainWindow::PreCreate(CREATESTRUCTW& cs)
{
    cs.lpszClass = kMainWindowClass;
    NWindow::PreCreate(cs);
}

void MyMainWindow::OnCreate() { MainHwnd = hwnd; }

void MyMainWindow::OnPaint(HDC dc)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    HBRUSH brush = CreateSolidBrush(GetViewerBackColor());
    FillRect(dc, &client, brush);
    DeleteObject(brush);
}

void MyMainWindow::OnDestroy(WPARAM, LPARAM)
{
    MainHwnd = nullptr;
    PostQuitMessage(0);
}

LRESULT MyMainWindow::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The paint fills the whole client area; erasing first would only flicker.
    if (message == WM_ERASEBKGND)
        return 1;
    if (message == WM_SIZE)
        InvalidateRect(window, nullptr, FALSE);
    return NWindow::WndProc(window, message, wParam, lParam);
}
