#include "app/FirstWindow.h"

#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"

HWND FirstWindow::Open()
{
    return CreateEx(0, nullptr, kProductName, WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                    ScaleByDpi(800), ScaleByDpi(560), nullptr, nullptr, nullptr);
}

void FirstWindow::OnCreate()
{
    if (NWinApp* app = NGetWinApp())
        app->GetSkin()->LoadSkinJpegImage(background, u"Background", true);
}

void FirstWindow::OnPaint(HDC dc)
{
    RECT client;
    GetClientRect(hwnd, &client);
    if (background.valid)
    {
        SetStretchBltMode(dc, COLORONCOLOR);
        background.StretchBlitRect(dc, 0, 0, client.right, client.bottom, 0, 0, background.width, background.height,
                                   SRCCOPY);
        return;
    }
    NWinApp* app = NGetWinApp();
    if (app && app->GetSkin()->backBrush)
        FillRect(dc, &client, app->GetSkin()->backBrush);
}

void FirstWindow::OnSize(WPARAM, LPARAM) { InvalidateRect(hwnd, nullptr, FALSE); }

void FirstWindow::OnDestroy(WPARAM, LPARAM) { PostQuitMessage(0); }
