/*
 * Shows a short text in a pop-up window that resizes itself whenever its text changes. OnCreate
 * fetches the colours and the system's status font, SetText stores the text as the window text and
 * measures it in that font, and OnPaint reads it back and draws it. SetText therefore needs an
 * existing window.
 */
#include "ui/NToolTip.h"

#include "image/DrawPrimitives.h"
#include "ui/NSkin.h"

#include <cwctype>

int CompareTextNoCase(const WCHAR* a, const WCHAR* b)
{
    // A null text sorts before any other, and two nulls are equal.
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    for (;; ++a, ++b)
    {
        const auto x = static_cast<wint_t>(std::towlower(static_cast<wint_t>(*a)));
        const auto y = static_cast<wint_t>(std::towlower(static_cast<wint_t>(*b)));
        // Comparing before the end test also settles different lengths: "ab" against "abc" meets 0
        // against "c" and gives -1.
        if (x != y)
            return x < y ? -1 : 1;
        if (!*a)
            return 0;
    }
}

NToolTip::NToolTip() = default;

NToolTip::~NToolTip()
{
    if (font)
        DeleteObject(font);
    font = nullptr;
}

LRESULT NToolTip::OnNotifyReflect(WPARAM, LPARAM) { return 0; }

void NToolTip::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    createParams.style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    createParams.dwExStyle = WS_EX_TOPMOST;
    createParams.lpszClass = nullptr;
}

void NToolTip::OnCreate()
{
    // Without a skin both colours keep the values they had.
    if (NSkin* skin = CurrentSkin())
    {
        backColour = skin->GetSkinColor(u"ToolTipBackColor");
        textColour = skin->GetSkinColor(u"ToolTipTextColor");
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    if (font)
        DeleteObject(font);
    font = CreateFontIndirectW(&metrics.lfStatusFont);
}

bool NToolTip::SetText(const WCHAR* text)
{
    if (!text)
        return false;
    // The buffer holds 511 characters, so a longer text does not match its shortened copy and is
    // set again.
    WCHAR current[512] = {};
    GetWindowTextW(hwnd, current, 512);
    if (CompareTextNoCase(current, text) == 0)
        return true;
    SetWindowTextW(hwnd, text);
    WCHAR copy[512] = {};
    int length = 0;
    // Measures at most 511 characters, so that the NUL counted below still lies inside the array.
    for (; text[length] && length < 511; ++length)
        copy[length] = text[length];
    HDC dc = GetDC(hwnd);
    if (!dc)
        return true;
    // OnPaint draws with the same font; measuring with another would give a window of the wrong
    // size.
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    // The terminating NUL is measured too, which leaves a small margin.
    GetTextExtentPoint32W(dc, copy, length + 1, &size);
    if (previous)
        SelectObject(dc, previous);
    ReleaseDC(hwnd, dc);
    textWidth = size.cx;
    textHeight = size.cy;
    SetWindowPos(hwnd, nullptr, 0, 0, textWidth, textHeight, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOZORDER);
    return true;
}

void NToolTip::OnPaint(HDC dc)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    // Has to cover the whole client area, because WndProc suppresses the erasing of the
    // background.
    FillRectOpaque(dc, client, backColour);
    DrawRectOutlineDC(dc, client.left, client.top, client.right, client.bottom, 1, textColour);
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, textColour);
    WCHAR text[261] = {};
    GetWindowTextW(hwnd, text, 261);
    DrawTextW(dc, text, -1, &client, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    if (previous)
        SelectObject(dc, previous);
}

void NToolTip::OnDestroy(WPARAM, LPARAM)
{
    if (font)
        DeleteObject(font);
    font = nullptr;
}

LRESULT NToolTip::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
        return 0; // the paint covers the window
    return NWindow::WndProc(window, message, wParam, lParam);
}
