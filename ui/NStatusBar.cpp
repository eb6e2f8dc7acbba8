/*
 * Runs a status bar in two halves: the native control holds the pane edges, while two parallel
 * vectors hold the texts and alignments that Paint draws. SetPane is the call that adds entries to
 * the vectors; SetPaneText then updates the control first and the matching entry second. Widths
 * live in the control alone, and Paint asks for each pane's rectangle by the same index it uses
 * for the vectors. Failures inside the pane calls are thrown, caught and reported locally, so
 * callers see no error.
 */
#include "ui/NStatusBar.h"

#include "base/NLogMessage.h"
#include "image/NImageAlpha.h"
#include "ui/DpiHelpers.h"
#include "ui/NToolBar.h"
#include "ui/NWinApp.h"
#include "ui/NWinException.h"

#include <algorithm>
#include <vector>

namespace
{
// The native control takes no more than 256 parts.
constexpr int kMostPanes = 256;
}

NStatusBar::NStatusBar() { SuperclassControl(STATUSCLASSNAMEW, u"NStatusBar"); }

NStatusBar::~NStatusBar()
{
    paneTexts.clear();
    paneAlignments.clear();
    if (font)
        DeleteObject(font);
    backBuffer.Destroy();
}

void NStatusBar::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    createParams.style =
        static_cast<LONG>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CCS_BOTTOM);
    createParams.lpszClass = u"NStatusBar";
    // The vectors start empty with each new window, as its control has none of the earlier panes.
    paneTexts.clear();
    paneAlignments.clear();
}

// Takes the system's status-bar font. WM_SETFONT does not hand over ownership, so the handle stays
// in the font field and is deleted by this class.
void NStatusBar::OnInitialUpdate()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    HFONT made = CreateFontIndirectW(&metrics.lfStatusFont);
    if (font)
        DeleteObject(font);
    font = made;
    SetFont(font);
}

void NStatusBar::OnDestroy(WPARAM wParam, LPARAM lParam)
{
    if (font)
        DeleteObject(font);
    // Cleared so that the destructor does not delete the same handle again.
    font = nullptr;
    NWindow::OnDestroy(wParam, lParam);
}

// Reads the control's copy, not paneTexts, so it also works for panes that SetPane never added.
// False means only that there is no window.
bool NStatusBar::GetPaneText(int index, NString& text)
{
    if (!GetHwnd())
        return false;
    // The low word of the result is the length; the high word carries the drawing style. A text of
    // 5 characters gets a buffer of 6, with room for the terminator.
    const int length = LOWORD(SendMessageW(hwnd, SB_GETTEXTLENGTHW, static_cast<WPARAM>(index), 0));
    std::vector<WCHAR> buffer(static_cast<size_t>(length) + 1, 0);
    SendMessageW(hwnd, SB_GETTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer[static_cast<size_t>(length)] = 0;
    text = NString(buffer.data());
    return true;
}

// Each entry is a right edge in client coordinates, not a width, and -1 reaches to the end of the
// bar. The vectors are not touched, so Paint draws no text in these panes until SetPane adds them.
void NStatusBar::CreatePanes(int count, const int* rightEdges)
{
    if (!GetHwnd())
        return;
    try
    {
        if (count > kMostPanes)
            throw NWinException(u"NStatusBar::CreatePanes ... Too many panes");
        if (!SendMessageW(hwnd, SB_SETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(rightEdges)))
            throw NWinException(u"NStatusBar::CreatePanes failed");
    }
    catch (const NWinException& e)
    {
        ReportNWinException(e);
    }
    catch (...)
    {
    }
}

// An index at or past the stored count appends one entry, so panes must be added in the order 0,
// 1, 2. An existing index only changes its pane.
void NStatusBar::SetPane(int index, int width, const WCHAR* text, UINT style, int alignment)
{
    if (index >= static_cast<int>(paneTexts.size()))
    {
        paneTexts.emplace_back(text ? text : u"");
        paneAlignments.push_back(alignment);
    }
    // The width -1 marks a pane that stretches to the end, so it must not be scaled like a size.
    if (width != -1)
        width = ScaleByDpi(width);
    // The width goes first because it creates the part when the index equals the part count; text
    // cannot be set on a part that does not exist.
    SetPaneWidth(index, width);
    SetPaneText(index, text, style, alignment);
}

void NStatusBar::SetPaneText(int index, const WCHAR* text, UINT style, int alignment)
{
    if (!GetHwnd())
        return;
    if (index > static_cast<int>(SendMessageW(hwnd, SB_GETPARTS, 0, 0)))
        return;
    try
    {
        // The part index and the style bits share wParam. A refusal throws before the stored copy
        // changes, so the vectors never run ahead of the control.
        if (!SendMessageW(hwnd, SB_SETTEXTW, static_cast<WPARAM>(index) | style, reinterpret_cast<LPARAM>(text)))
            throw NWinException(u"Failed to set status bar text");
        // A pane that SetPane never added keeps only the control's copy.
        if (index < 0 || index >= static_cast<int>(paneTexts.size()))
            return;
        paneTexts[static_cast<size_t>(index)] = NString(text ? text : u"");
        paneAlignments[static_cast<size_t>(index)] = alignment;
    }
    catch (const NWinException& e)
    {
        ReportNWinException(e);
    }
    catch (...)
    {
    }
}

// Turns a width into a right edge. With edges 100 and 250, width 80 for pane 1 gives 100 + 80 =
// 180; width 60 for a new pane 2 gives 250 + 60 = 310. Edges of later panes stay where they are.
void NStatusBar::SetPaneWidth(int index, int width)
{
    if (!GetHwnd())
        return;
    try
    {
        if (index > kMostPanes || width < -1)
            throw NWinException(u"NStatusBar::SetPaneWidth ... Invalid parameters");
        index = std::max(index, 0);
        const int parts = static_cast<int>(SendMessageW(hwnd, SB_GETPARTS, 0, 0));
        if (parts <= 0)
            return;
        // One new pane at a time: an index beyond the count would leave a pane without an edge.
        if (index > parts)
            return;
        std::vector<int> edges(static_cast<size_t>(std::max(parts, index + 1)), -1);
        SendMessageW(hwnd, SB_GETPARTS, static_cast<WPARAM>(parts), reinterpret_cast<LPARAM>(edges.data()));
        int edge = width;
        if (index > 0 && width != -1)
            edge = width + edges[static_cast<size_t>(index - 1)];
        edges[static_cast<size_t>(index)] = edge;
        if (!SendMessageW(hwnd, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data())))
            throw NWinException(u"NStatusBar::SetPaneWidth failed");
    }
    catch (const NWinException& e)
    {
        ReportNWinException(e);
    }
    catch (...)
    {
    }
}

// Goes back to one part across the whole bar. The vectors are emptied even without a window.
void NStatusBar::ResetPanes()
{
    int whole = -1;
    if (GetHwnd())
        SendMessageW(hwnd, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&whole));
    paneTexts.clear();
    paneAlignments.clear();
}

void NStatusBar::DrawItem(DRAWITEMSTRUCT*) {}

LRESULT NStatusBar::OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWITEM)
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    return NWindow::OnMessageReflect(message, wParam, lParam);
}

void NStatusBar::Paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!dc)
    {
        // Logged only: a message box here would run a modal loop inside the paint.
        WriteNLogMessage(u"%s", u"Statusbar: no hdc?!");
        EndPaint(window, &ps);
        return;
    }
    RECT client{};
    GetClientRect(window, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
    {
        EndPaint(window, &ps);
        return;
    }
    // The buffer is kept between paints and remade only when the size changes.
    if (!backBuffer.valid || backBuffer.width != width || backBuffer.height != height)
        backBuffer.Create(width, height, 32, 0);
    NSkin* skin = CurrentSkin();
    HDC buffer = backBuffer.dc;
    if (skin && skin->backgroundStatusBar.valid)
        AlphaBlendImageStretched(buffer, 0, 0, width, height, skin->backgroundStatusBar, 255, 0);
    else
        backBuffer.Fill(SkinColour(u"StatusBarBackColor"));
    // The buffer's DC outlives this paint, so the old font is selected back below; otherwise the
    // status font would stay selected when it is deleted.
    HGDIOBJ oldFont = SelectObject(buffer, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
    SetBkMode(buffer, TRANSPARENT);
    SetTextColor(buffer, SkinColour(u"StatusBarTextColor"));
    for (size_t i = 0; i < paneTexts.size(); ++i)
    {
        RECT r{};
        SendMessageW(window, SB_GETRECT, i, reinterpret_cast<LPARAM>(&r));
        r.left += 2;
        r.right -= 2;
        UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOCLIP;
        format |= paneAlignments[i] == 1 ? DT_CENTER : paneAlignments[i] == 2 ? DT_RIGHT : DT_LEFT;
        DrawTextW(buffer, paneTexts[i], -1, &r, format);
    }
    SelectObject(buffer, oldFont);
    // Drawn last so that it lies over the pane texts, one pixel in from the corner: a 12 by 12
    // grabber on a 400 by 24 bar starts at 387, 11.
    if (skin && skin->grabber.valid)
        AlphaBlendImageStretched(buffer, width - skin->grabber.width - 1, height - skin->grabber.height - 1,
                                 skin->grabber.width, skin->grabber.height, skin->grabber, 255, AC_SRC_ALPHA);
    backBuffer.Blit(dc, 0, 0, SRCCOPY);
    EndPaint(window, &ps);
}

LRESULT NStatusBar::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_SIZE:
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
        break;
    // Paint covers the whole client area, so erasing first would only flicker.
    case WM_ERASEBKGND: return 0;
    // Returns without the base call, so the control does not paint its own look over the skin.
    case WM_PAINT: Paint(window); return 0;
    default: break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}
