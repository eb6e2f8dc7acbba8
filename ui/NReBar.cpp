/*
 * Wraps the messages of a system rebar control in methods and paints a narrow strip at its left
 * edge. PreCreate picks the window class; the band methods send their messages straight to hwnd,
 * so the window must exist first. Bands are addressed by position, which GetBandIndex finds from a
 * child window. Painting comes in through OnNotifyReflect, which passes custom-draw notices to
 * OnCustomDraw.
 */
#include "ui/NReBar.h"

#include "image/DrawPrimitives.h"
#include "ui/NToolBar.h"

namespace
{
// Goes into cbSize, by which the control tells which fields a record holds.
constexpr UINT kBandRecordSize = 128;
constexpr UINT kBarRecordSize = 16;
} // namespace

void NReBar::PreCreate(CREATESTRUCTW& cs)
{
    // Called first so that the style and class assigned below are the ones that remain.
    NWindow::PreCreate(cs);
    createParams.style = static_cast<LONG>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | RBS_AUTOSIZE |
                                           RBS_BANDBORDERS | RBS_VARHEIGHT | CCS_NODIVIDER);
    createParams.lpszClass = REBARCLASSNAMEW;
}

LRESULT NReBar::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return NWindow::WndProc(window, message, wParam, lParam);
}

LRESULT NReBar::DeleteBand(int position)
{
    return SendMessageW(hwnd, RB_DELETEBAND, static_cast<WPARAM>(position), 0);
}

int NReBar::GetBandIndex(HWND child)
{
    // A band without a child reports a null hwndChild and would match a null argument.
    if (!child)
        return -1;
    const int count = static_cast<int>(GetBandCount());
    int found = -1;
    for (int i = 0; i < count; ++i)
    {
        REBARBANDINFOW band{};
        band.fMask = RBBIM_CHILD;
        if (GetBandInfo(i, &band) && band.hwndChild == child)
            found = i;
    }
    return found;
}

LRESULT NReBar::GetBandCount() { return SendMessageW(hwnd, RB_GETBANDCOUNT, 0, 0); }

LRESULT NReBar::GetBandInfo(int position, REBARBANDINFOW* band)
{
    if (!band)
        return 0;
    band->cbSize = kBandRecordSize;
    return SendMessageW(hwnd, RB_GETBANDINFOW, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(band));
}

LRESULT NReBar::GetBarInfo(REBARINFO* bar)
{
    if (!bar)
        return 0;
    bar->cbSize = kBarRecordSize;
    return SendMessageW(hwnd, RB_GETBARINFO, 0, reinterpret_cast<LPARAM>(bar));
}

// Unlike SetBandInfo this leaves cbSize to the caller. Position -1 appends the band.
LRESULT NReBar::InsertBand(int position, REBARBANDINFOW* band)
{
    return SendMessageW(hwnd, RB_INSERTBANDW, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(band));
}

void NReBar::SetBandHeight(int position, int height)
{
    REBARBANDINFOW band{};
    // RBBIM_CHILDSIZE covers the minimum width along with the heights, so the present values are
    // read first; writing a fresh record would reset that width to 0.
    band.fMask = RBBIM_CHILDSIZE;
    GetBandInfo(position, &band);
    band.cyMinChild = static_cast<UINT>(height);
    band.cyMaxChild = static_cast<UINT>(height);
    SetBandInfo(position, &band);
    SendMessageW(hwnd, RB_MAXIMIZEBAND, static_cast<WPARAM>(position), FALSE);
}

LRESULT NReBar::SetBandColors(int position, COLORREF foreground, COLORREF background)
{
    REBARBANDINFOW band{};
    band.cbSize = kBandRecordSize;
    band.fMask = RBBIM_COLORS;
    band.clrFore = foreground;
    band.clrBack = background;
    return SendMessageW(hwnd, RB_SETBANDINFOW, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&band));
}

LRESULT NReBar::SetBandBitmap(int position, HBITMAP bitmap)
{
    REBARBANDINFOW band{};
    band.fMask = RBBIM_STYLE;
    // Reads the style so that the write below, which names both style and background, hands it
    // back unchanged.
    GetBandInfo(position, &band);
    band.fMask |= RBBIM_BACKGROUND;
    band.hbmBack = bitmap;
    band.cbSize = kBandRecordSize;
    return SendMessageW(hwnd, RB_SETBANDINFOW, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&band));
}

LRESULT NReBar::SetBandInfo(int position, REBARBANDINFOW* band)
{
    if (!band)
        return 0;
    band->cbSize = kBandRecordSize;
    return SendMessageW(hwnd, RB_SETBANDINFOW, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(band));
}

LRESULT NReBar::SetBarInfo(REBARINFO* bar)
{
    if (!bar)
        return 0;
    bar->cbSize = kBarRecordSize;
    return SendMessageW(hwnd, RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(bar));
}

bool NReBar::ShowBand(int position, bool show)
{
    return SendMessageW(hwnd, RB_SHOWBAND, static_cast<WPARAM>(position), show ? TRUE : FALSE) != 0;
}

LRESULT NReBar::OnNotifyReflect(WPARAM, LPARAM lParam)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == static_cast<UINT>(NM_CUSTOMDRAW))
    {
        LRESULT result = 0;
        // The custom-draw record begins with the NMHDR, so one pointer serves for both. The
        // returned value tells the rebar which further stages to report.
        return OnCustomDraw(reinterpret_cast<NMCUSTOMDRAW*>(lParam), &result);
    }
    return 0;
}

LRESULT NReBar::OnCustomDraw(NMCUSTOMDRAW* draw, LRESULT* result)
{
    LRESULT answer = 0;
    // Without CDRF_NOTIFYPOSTPAINT the post-paint stage would not be reported. The strip is drawn
    // there, after the bands, so that they do not cover it.
    if (draw->dwDrawStage == CDDS_PREPAINT)
        answer = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    else if (draw->dwDrawStage == CDDS_POSTPAINT)
    {
        if (LoadedSkin())
        {
            RECT client{};
            GetClientRect(hwnd, &client);
            FillRectDC(draw->hdc, 0, 0, 2, client.bottom, SkinColour(u"ToolBarGradientLeftColor"));
        }
    }
    if (result)
        *result = answer;
    return answer;
}
