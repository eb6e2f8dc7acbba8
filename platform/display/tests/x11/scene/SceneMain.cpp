// A window with text and lines and a layered pop-up over it, shown on whichever display
// TVQ_DISPLAY names and saved as a screenshot: the x11 tests compare the two displays' pictures.
// Usage: tvq_display_scene SCREENSHOT.png; prints the client rectangles on the screen.
#include "platform/display/Display.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiPens.h"
#include "platform/kernel/Utf.h"
#include "platform/winapi.h"

#include <cstdio>
#include <cstring>

namespace
{
LRESULT CALLBACK MainProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT)
        return DefWindowProcW(w, message, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc, RGB(20, 20, 80));
    SetBkMode(dc, TRANSPARENT);
    RECT line{10, 10, client.right - 10, 40};
    DrawTextW(dc, u"Bildübersicht: 1.024 Bilder, 3 Ordner", -1, &line, DT_LEFT | DT_SINGLELINE);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(200, 30, 30));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, 10, 60, nullptr);
    LineTo(dc, client.right - 10, client.bottom - 10);
    MoveToEx(dc, 10, client.bottom - 10, nullptr);
    LineTo(dc, client.right - 10, 60);
    Rectangle(dc, 40, 80, 160, 160);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
    DeleteObject(pen);
    EndPaint(w, &ps);
    return 0;
}

LRESULT CALLBACK PictureProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The layered picture is all it shows.
    if (message == WM_ERASEBKGND)
        return 1;
    if (message == WM_PAINT)
    {
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProcW(w, message, wParam, lParam);
}

HWND Make(const char16_t* name, WNDPROC proc, DWORD exStyle, DWORD style, int x, int y, int w, int h, HWND owner)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
    return CreateWindowExW(exStyle, name, name, style, x, y, w, h, owner, nullptr, nullptr, nullptr);
}

void SetPicture(HWND popup, int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    // Opaque blue with a see-through window in it and a green band: only full and no alpha, so
    // that a shaped window shows what a blended one does.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const bool hole = x >= 30 && x < width - 30 && y >= 20 && y < height - 20;
            pixels[y * width + x] = hole ? 0 : (y < 10 ? 0xFF20B040u : 0xFF2040C0u);
        }
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, picture);
    POINT from{0, 0};
    SIZE size{width, height};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(popup, nullptr, nullptr, &size, source, &from, 0, &blend, ULW_ALPHA);
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(picture);
}

void Settle()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
    HDC screen = GetDC(nullptr);
    GetPixel(screen, 0, 0); // a round trip: what was presented has reached the screen
    ReleaseDC(nullptr, screen);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    HWND main = Make(u"SceneMain", MainProc, 0, WS_OVERLAPPEDWINDOW, 40, 40, 420, 300, nullptr);
    ShowWindow(main, SW_SHOW);
    UpdateWindow(main);
    HWND popup = Make(u"ScenePicture", PictureProc, WS_EX_LAYERED, WS_POPUP, 220, 160, 160, 100, main);
    ShowWindow(popup, SW_SHOWNOACTIVATE);
    Settle();
    SetPicture(popup, 160, 100);
    Settle();
    for (HWND w : {main, popup})
    {
        RECT r;
        GetClientRect(w, &r);
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        std::printf("%d %d %d %d\n", static_cast<int>(origin.x), static_cast<int>(origin.y),
                    static_cast<int>(origin.x + r.right), static_cast<int>(origin.y + r.bottom));
    }
    const bool saved = tvq::display::CurrentDisplay().SaveScreenshot(Utf8ToUtf16(argv[1]));
    DestroyWindow(popup);
    DestroyWindow(main);
    return saved ? 0 : 1;
}
