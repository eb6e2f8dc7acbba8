/*
 * Lets the skin paint a system track bar while the control keeps handling the thumb. WndProc
 * answers focus, erasing, painting and keys itself, and passes mouse messages on to the control
 * after its own work.
 */
#include "ui/NTrackbar.h"

#include "ui/NSkin.h"

// PreCreate must name the same class.
NTrackbar::NTrackbar() { SuperclassControl(u"msctls_trackbar32", u"NTrackbar"); }

NTrackbar::~NTrackbar() = default;

LRESULT NTrackbar::OnMessageReflect(UINT, WPARAM, LPARAM) { return 0; }
LRESULT NTrackbar::OnNotifyReflect(WPARAM, LPARAM) { return 0; }

void NTrackbar::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    createParams.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TBS_AUTOTICKS;
    createParams.lpszClass = u"NTrackbar";
}

void NTrackbar::OnCreate() {}

LRESULT NTrackbar::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND parent = GetParent(window);
    switch (message)
    {
    case WM_SETFOCUS:
        // The track bar never keeps the focus.
        if (parent)
            SetFocus(parent);
        return 0;
    case WM_ERASEBKGND: return 0;
    case WM_PAINT:
    {
        // BeginPaint and EndPaint mark the area as drawn even when no skin is there to paint it;
        // without them Windows would keep sending WM_PAINT.
        PAINTSTRUCT ps;
        if (HDC dc = BeginPaint(window, &ps))
        {
            RECT client{};
            GetClientRect(window, &client);
            if (NSkin* skin = CurrentSkin())
                skin->DrawSkinTrackbar(window, dc, client);
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_KEYDOWN:
    case WM_CHAR:
        PostMessageW(parent, message, wParam, lParam); // keys never move the thumb
        return 0;
    case WM_MOUSEMOVE:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        if (wParam & MK_LBUTTON)
        {
            InvalidateRect(window, nullptr, FALSE);
            UpdateWindow(window);
        }
        break;
    case WM_LBUTTONUP:
        // Asks for an immediate repaint of the whole bar, without erasing.
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        break;
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    // Unlike the keys, these go to the parent and, through the break, to the control as well.
    case WM_MOUSEWHEEL: PostMessageW(parent, message, wParam, lParam); break;
    default: break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}
