/*
 * Runs modal and modeless dialogs whose messages reach virtual handlers on a C++ object. DoModal
 * and DoModeless set the mode and title bar flags, then create the window; StaticDialogProc looks
 * the handle up in the application's window map and passes the message to DialogProc, which calls
 * handlers such as OnInitDialog, OnCommand and OnOK. With the modern flag the system caption is
 * removed, and the dialog draws its own band, places its own close button and moves itself by
 * mouse. EndDialog closes either kind, so the mode flag must match how the window was created.
 */
#include "ui/NDialog.h"

#include "base/DisplayHelpers.h"
#include "base/NLogMessage.h"
#include "image/DrawPrimitives.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
#include "ui/NWinException.h"
#include "ui/SkinDrawingSupport.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace
{
// Gives null when there is no application object; the dialog functions then look for the template
// in the executable itself.
HINSTANCE AppInstance()
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetInstanceHandle() : nullptr;
}

// A dialog opens over its parent while the parent shows, else over the monitor under the pointer.
HWND CentringReference(HWND window)
{
    HWND parent = GetParent(window);
    return parent && IsWindowVisible(parent) ? parent : GetDesktopWindow();
}
// The drag state of the modern title bar, shared by all dialogs: one drag at a time.
POINT g_dragLast{};
bool g_dragging = false;
// True only during a drag that began in the grip; it is set after g_dragging and cleared together
// with it.
bool g_resizing = false;

// Takes screen coordinates and tests the bottom right corner, with the right and bottom edges
// excluded. With a scaled grip of 24 and a frame ending at (800, 600), x from 776 to 799 and y
// from 576 to 599 are inside.
bool InGrip(HWND window, POINT cursor)
{
    RECT frame{};
    GetWindowRect(window, &frame);
    const int grip = ScaleByDpi(24);
    return cursor.x >= frame.right - grip && cursor.x < frame.right && cursor.y >= frame.bottom - grip &&
           cursor.y < frame.bottom;
}

// Only gathers handles, so the caller moves windows after the enumeration has ended. TRUE keeps
// the enumeration going.
BOOL CALLBACK CollectChild(HWND child, LPARAM data)
{
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
    return TRUE;
}
} // namespace

bool IsWindowsBuild22001OrLater()
{
    OSVERSIONINFOEXW info{};
    if (!GetOsVersion(&info))
        return false;
    // Build 22000 itself does not pass, and neither does a system whose version could not be read.
    return info.dwMajorVersion >= 10 && info.dwBuildNumber > 22000;
}

NDialog::NDialog() = default;

// The identifier travels inside the pointer value, as the resource functions expect. The mask
// keeps it to 16 bits, because a larger value would be read as the address of a name.
NDialog::NDialog(int resourceId, HWND parent) : templateName(MAKEINTRESOURCEW(resourceId & 0xFFFF))
{
    parentHwnd = parent;
}

// Only the pointer is kept, so the name must stay valid until the dialog has been created.
NDialog::NDialog(LPCWSTR resourceName, HWND parent) : templateName(resourceName) { parentHwnd = parent; }

// The template is not copied either and must outlive the creation call. The flag set here makes
// DoModal and DoModeless use the indirect functions and ignore templateName.
NDialog::NDialog(const DLGTEMPLATE* source, HWND parent) : fromTemplate(1), dialogTemplate(source)
{
    parentHwnd = parent;
}

NDialog::~NDialog()
{
    // The handle can outlast its window, so both are tested. The calls below are the system's
    // functions, not the virtual member EndDialog.
    if (hwnd && IsWindow(hwnd))
    {
        // A modal dialog's loop destroys the window once it sees the end.
        if (modal)
            ::EndDialog(hwnd, 0);
        else
            DestroyWindow(hwnd);
        hwnd = nullptr;
    }
    ReleaseModernTitleBar();
    backgroundImage.Destroy();
}

// Runs from EndDialog and again from the destructor; clearing titleFont keeps the second call from
// deleting the same font twice.
void NDialog::ReleaseModernTitleBar()
{
    closeButton.Destroy();
    logo.Destroy();
    if (titleFont)
        DeleteObject(titleFont);
    titleFont = nullptr;
}

void NDialog::PlaceCloseButton()
{
    // WM_SIZE also leads here and can arrive before the button has been created.
    if (!closeButton.GetHwnd())
        return;
    RECT client{};
    GetClientRect(hwnd, &client);
    const int c = GetSystemMetrics(SM_CYCAPTION);
    // A square as high as a caption, flush with the top right corner: with a client width of 400
    // and a caption of 23 it starts at x = 377.
    SetWindowPos(closeButton.GetHwnd(), nullptr, client.right - c, 0, c, c, SWP_NOZORDER | SWP_SHOWWINDOW);
}

void NDialog::SetUpModernTitleBar()
{
    resizable = (GetStyle() & WS_THICKFRAME) ? 1 : 0;
    // There is no compositor to extend a frame into here, so every system takes the caption off.
    SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(GetStyle() & ~WS_CAPTION));
    // Changing the style bits alone leaves the old frame in place. SWP_FRAMECHANGED makes the
    // system send WM_NCCALCSIZE, which DialogProc answers so that the client area fills the
    // window.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    // The template laid its controls out for a client area below a caption, so they shift to clear
    // the band. With a frame of 4, a border of 1 and a caption of 23, the offsets are 10 across
    // and 31 down.
    childOffsetX = 2 * (GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXBORDER));
    childOffsetY = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    std::vector<HWND> children;
    EnumChildWindows(hwnd, CollectChild, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children)
    {
        // Only the dialog's own children move: grandchildren keep their place in their parents.
        if (GetParent(child) != hwnd)
            continue;
        RECT r{};
        GetWindowRect(child, &r);
        // The rectangle is converted as two points, from screen to client coordinates, since
        // SetWindowPos places a child relative to its parent's client area.
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        SetWindowPos(child, nullptr, r.left + childOffsetX, r.top + childOffsetY, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOSENDCHANGING);
    }
    NSkin* skin = CurrentSkin();
    // Created after the loop above, so the button is not shifted along with the template's
    // controls.
    closeButton.Create(hwnd, u"Close", WS_VISIBLE);
    closeButton.SetButtonStyle(BS_OWNERDRAW);
    closeButton.SetIconIndex(1);
    NImage strip;
    if (skin)
        skin->LoadSkinImage(strip, u"ModernTitleBarXButton", false);
    closeButton.SetBackgroundStrip(strip);
    const int c = GetSystemMetrics(SM_CYCAPTION);
    if (skin && skin->LoadSkinImage(logo, u"ModernTitleBarLogo", false) && logo.width > 0 && logo.height > 0)
    {
        // AlphaBlend in PaintTitleBand needs premultiplied colours. Doing it before the resize
        // also keeps the colour of transparent pixels from bleeding into the edges.
        logo.PremultiplyAlpha();
        // The smaller ratio keeps the proportions within a caption-high square, and the limits
        // below prevent enlarging or a zero size. With a caption of 23, a 46 x 92 logo gets scale
        // 0.25 and becomes 11 x 23, while a 16 x 16 logo stays as it is.
        const float scale = std::min(static_cast<float>(c) / static_cast<float>(logo.width),
                                     static_cast<float>(c) / static_cast<float>(logo.height));
        const int width = std::max(1, std::min<int>(logo.width, static_cast<int>(static_cast<float>(logo.width) * scale)));
        const int height =
            std::max(1, std::min<int>(logo.height, static_cast<int>(static_cast<float>(logo.height) * scale)));
        logo.ResizeImage(width, height);
    }
    PlaceCloseButton();
    if (skin)
    {
        titleBackColour1 = skin->GetSkinColor(u"TitleBarBackColor1");
        titleBackColour2 = skin->GetSkinColor(u"TitleBarBackColor2");
        titleColour = skin->GetSkinColor(u"TitleBarTitleColor");
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMenuFont;
    font.lfHeight = FontHeightFromPoints(GetSkinInt(skin, u"TitleBarTitleFontSize"));
    font.lfUnderline = 0;
    font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    // A font left from an earlier set-up is freed before its handle is overwritten.
    if (titleFont)
        DeleteObject(titleFont);
    titleFont = CreateFontIndirectW(&font);
}

void NDialog::PaintTitleBand(HDC dc)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    const int c = GetSystemMetrics(SM_CYCAPTION);
    if (titleBackColour1 == titleBackColour2)
        FillRectOpaqueXYWH(dc, 0, 0, client.right, c, titleBackColour1);
    else
        DrawGradientRect(dc, 0, 0, client.right, c, titleBackColour1, titleBackColour2, kGradientTopToBottom);
    WCHAR title[257] = {};
    GetWindowTextW(hwnd, title, 257);
    const int align = SkinInt(u"TitleBarTextAlign");
    RECT band{0, 0, client.right, c};
    UINT flags = DT_SINGLELINE | DT_VCENTER;
    // The logo is drawn at x = 0, so left-aligned text starts after it: a logo 20 wide in a 400
    // wide client leaves the text 20 to 400. Without a usable logo the width is 0.
    const int logoWidth = skindraw::Usable(logo) ? logo.width : 0;
    if (align == 0)
        band.left += logoWidth;
    else if (align == 1)
        flags |= DT_CENTER;
    else if (align == 2)
    {
        band.right -= logoWidth;
        flags |= DT_RIGHT;
    }
    HGDIOBJ previous = titleFont ? SelectObject(dc, titleFont) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, titleColour);
    DrawTextW(dc, title, -1, &band, flags);
    // The font must not stay selected in the context, because ReleaseModernTitleBar deletes it
    // later.
    if (previous)
        SelectObject(dc, previous);
    if (skindraw::Usable(logo))
        AlphaBlend(dc, 0, 0, logo.width, logo.height, logo.dc, 0, 0, logo.width, logo.height,
                   skindraw::Blend(255, logo.bitCount == 32));
}

bool NDialog::ModernMouse(HWND window, UINT message)
{
    // Where the cursor was when the message arose, so that queued input moves by what it moved.
    const DWORD position = GetMessagePos();
    // The halves are signed: on a monitor left of the primary one x is negative, and 0xFFF6 has to
    // be read as -10, not 65526.
    const POINT cursor{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    switch (message)
    {
    case WM_LBUTTONDOWN:
        g_dragLast = cursor;
        // Capture keeps the moves and the final button release coming here when the pointer leaves
        // the window.
        SetCapture(window);
        g_dragging = true;
        if (resizable && InGrip(window, cursor))
        {
            g_resizing = true;
            SetCursor(LoadCursorW(nullptr, IDC_SIZENWSE));
        }
        return true;
    case WM_MOUSEMOVE:
    {
        // A dialog of fixed size has nothing to do without a drag, so the message goes on to
        // default handling. A resizable one continues, to show the grip cursor.
        if (!g_dragging && !resizable)
            return false;
        RECT frame{};
        GetWindowRect(window, &frame);
        if (resizable && InGrip(window, cursor))
            SetCursor(LoadCursorW(nullptr, IDC_SIZENWSE));
        if (!g_dragging)
            return true;
        // Each step is measured from the previous one, so the frame is read afresh and g_dragLast
        // advances every time.
        const int dx = cursor.x - g_dragLast.x, dy = cursor.y - g_dragLast.y;
        g_dragLast = cursor;
        if (g_resizing)
        {
            SetCursor(LoadCursorW(nullptr, IDC_SIZENWSE));
            // The top left corner stays put and only the size changes: a 400 x 300 frame with a
            // step of (5, -3) becomes 405 x 297.
            SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + dx, frame.bottom - frame.top + dy,
                         SWP_NOMOVE | SWP_NOZORDER);
            // The band, the background and the grip depend on the size, so the whole window is
            // repainted at once instead of waiting for the queue to empty.
            InvalidateRect(window, nullptr, TRUE);
            UpdateWindow(window);
        }
        else
        {
            SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
            SetWindowPos(window, nullptr, frame.left + dx, frame.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
        return true;
    }
    case WM_LBUTTONUP:
        ReleaseCapture();
        g_dragging = g_resizing = false;
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return true;
    default: return false;
    }
}

bool NDialog::HasBackgroundImage() { return backgroundImage.valid && backgroundImage.bitmap; }

LRESULT NDialog::OnCommand(WPARAM, LPARAM) { return 0; }

INT_PTR NDialog::DoModal(bool systemDpiAware, bool modern)
{
    try
    {
        if (hwnd && IsWindow(hwnd))
            throw NWinException(u"NDialog::DoModal ... Window already exists");
        // Set on every run, since an earlier DoModeless leaves it 0 and EndDialog would then
        // destroy the window directly.
        modal = 1;
        // Must be set before the call below, which handles WM_INITDIALOG and returns only after
        // the dialog has ended.
        modernTitleBar = modern ? 1 : 0;
        SetHook();
        DPI_AWARENESS_CONTEXT previousContext = nullptr;
        int previousDpi = 0;
        // Both the thread's awareness context and the DPI used for scaling are switched, and both
        // are put back after the dialog ends, so the caller's windows keep their own scale.
        if (systemDpiAware)
        {
            previousContext = SetThreadDpiContext(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
            previousDpi = SetDpi(GetDesktopDpi());
        }
        // The creation parameter is 0, so the object does not travel with it; StaticDialogProc
        // finds it through the window map instead.
        const INT_PTR result =
            fromTemplate ? DialogBoxIndirectParamW(AppInstance(), dialogTemplate, parentHwnd, StaticDialogProc, 0)
                         : DialogBoxParamW(AppInstance(), templateName, parentHwnd, StaticDialogProc, 0);
        if (systemDpiAware)
        {
            SetThreadDpiContext(previousContext);
            SetDpi(previousDpi);
        }
        RemoveHook();
        hwnd = nullptr;
        return result;
    }
    catch (const NWinException& e)
    {
        ReportNWinException(e);
        return 0;
    }
}

HWND NDialog::DoModeless(int resourceId, HWND parent)
{
    try
    {
        if (hwnd && IsWindow(hwnd))
            throw NWinException(u"NDialog::DoModeless ... Window already exists");
        parentHwnd = parent;
        templateName = MAKEINTRESOURCEW(resourceId & 0xFFFF);
        // Makes EndDialog and the destructor use DestroyWindow, as no modal loop is there to do
        // it.
        modal = 0;
        SetHook();
        DPI_AWARENESS_CONTEXT previous = SetThreadDpiContext(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
        HWND made = fromTemplate
                        ? CreateDialogIndirectParamW(AppInstance(), dialogTemplate, parent, StaticDialogProc, 0)
                        : CreateDialogParamW(AppInstance(), templateName, parent, StaticDialogProc, 0);
        SetThreadDpiContext(previous);
        hwnd = made;
        RemoveHook();
        if (!made)
            throw NWinException(u"NDialog::DoModeless ... Failed to create dialog");
        return hwnd;
    }
    catch (const NWinException& e)
    {
        RemoveHook();
        ReportNWinException(e);
        // After a failed creation this is null; when the dialog was already open it is the handle
        // of the existing window.
        return hwnd;
    }
}

bool NDialog::SetBackgroundImage(const NImage& image) { return backgroundImage.CopyFrom(image); }

bool NDialog::LoadBackgroundImage(const WCHAR* name, bool fitToClient, bool fast)
{
    NSkin* skin = CurrentSkin();
    if (!skin)
        return false;
    NImage loaded;
    if (!skin->LoadSkinJpegImage(loaded, name, false))
        return false; // the previous background stays
    backgroundImage.CopyFrom(loaded);
    FitBackgroundImage(fitToClient, fast);
    return true;
}

NImage* NDialog::GetBackgroundImage() { return &backgroundImage; }

bool NDialog::FitBackgroundImage(bool fitToClient, bool fast)
{
    if (!HasBackgroundImage())
        return false;
    if (!fitToClient)
    {
        backgroundImage.ScaleToDpi(!fast);
        return true;
    }
    const int width = backgroundImage.width, height = backgroundImage.height;
    // A picture outside these limits keeps its size and the result is still true: one 15 pixels
    // wide is not fitted.
    if (width >= 16 && width <= 14999 && height >= 16 && height <= 5999)
    {
        RECT client{};
        GetClientRect(hwnd, &client);
        // A minimised window has an empty client area, to which no picture can be scaled.
        if (client.right > 0 && client.bottom > 0)
            backgroundImage.Resize(client.right, client.bottom, fast ? 0 : 9, false);
    }
    return true;
}

int NDialog::EndDialog(INT_PTR result)
{
    if (modernTitleBar)
        ReleaseModernTitleBar();
    int answer = 0;
    // For a modal dialog the call only marks the end and hands over the result that DoModal
    // returns; its loop destroys the window afterwards. For a modeless one, DestroyWindow delivers
    // WM_DESTROY before it returns.
    if (hwnd && IsWindow(hwnd))
        answer = modal ? ::EndDialog(hwnd, result) : DestroyWindow(hwnd);
    // Cleared at once, so a modal dialog's OnDestroy runs after this and cannot rely on hwnd.
    hwnd = nullptr;
    return answer;
}

// TRUE lets the system give the focus to the default control; an override that sets the focus
// itself returns FALSE.
BOOL NDialog::OnInitDialog() { return TRUE; }

BOOL NDialog::OnCancel()
{
    EndDialog(IDCANCEL);
    return TRUE;
}

BOOL NDialog::OnOK()
{
    EndDialog(IDOK);
    return TRUE;
}

void NDialog::OnMove() {}
void NDialog::OnSize() {}
void NDialog::OnDestroy() {}

// The brush serves as the answer to WM_ERASEBKGND: any non-null value stops the default erasing,
// which would paint over what was drawn here.
HBRUSH NDialog::OnEraseBkgnd(HDC dc)
{
    if (modernTitleBar)
    {
        if (HasBackgroundImage())
            backgroundImage.StretchBlit(dc, 0, 0, backgroundImage.width, backgroundImage.height, SRCCOPY);
        else
        {
            RECT client{};
            GetClientRect(hwnd, &client);
            FillRectOpaque(dc, client, titleBackColour2);
        }
        // Drawn last, because the background before it also covers the band's area.
        PaintTitleBand(dc);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    if (!HasBackgroundImage())
        return nullptr; // default erasing
    backgroundImage.StretchBlit(dc, 0, 0, backgroundImage.width, backgroundImage.height, SRCCOPY);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

BOOL NDialog::SetItemText(int id, const WCHAR* text) { return SetDlgItemTextW(hwnd, id, text); }

bool NDialog::GetItemText(int id, NString& text)
{
    WCHAR buffer[1024] = {};
    const UINT length = GetDlgItemTextW(hwnd, id, buffer, 1024);
    // An empty control and a failed read both give 0, and text is then left unchanged. Text beyond
    // 1023 characters is cut off by the buffer.
    if (length == 0)
        return false;
    text = buffer;
    return true;
}

BOOL NDialog::SetItemInt(int id, UINT value, BOOL isSigned) { return SetDlgItemInt(hwnd, id, value, isSigned); }

// No success flag is requested, so a field that is not a number gives 0 just as a real 0 does.
UINT NDialog::GetItemInt(int id, void*, BOOL isSigned) { return GetDlgItemInt(hwnd, id, nullptr, isSigned); }

BOOL NDialog::SetControlText(int id, const WCHAR* text) { return SetItemText(id, text); }

BOOL NDialog::SetControlInt(int id, UINT value, BOOL isSigned) { return SetItemInt(id, value, isSigned); }

void NDialog::ApplyLanguageTexts() {}

INT_PTR NDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_INITDIALOG:
    {
        // Comes first, because the set-up steps and the virtual handlers below work on hwnd.
        hwnd = window;
        CenterWindow(window, CentringReference(window));
        if (NWindow* parent = FromHandle(GetParent(window)))
            SetIconSmall(parent->GetIconSmall());
        // Precedes OnInitDialog, so overrides find the controls already in their shifted places.
        if (modernTitleBar)
            SetUpModernTitleBar();
        ApplyLanguageTexts();
        return OnInitDialog();
    }
    case WM_COMMAND:
    {
        const bool press = IsButtonPress(wParam, lParam);
        // The close button is recognised by its handle rather than its identifier, and a press
        // takes the same path as Cancel.
        if (modernTitleBar && lParam && reinterpret_cast<HWND>(lParam) == closeButton.GetHwnd())
            return press ? OnCancel() : FALSE;
        // Other notifications from the OK button, such as a focus change, stop here with FALSE and
        // do not reach OnCommand.
        if (LOWORD(wParam) == IDOK)
            return press ? OnOK() : FALSE;
        if (LOWORD(wParam) == IDCANCEL)
            return press ? OnCancel() : FALSE;
        OnCommand(wParam, lParam);
        return FALSE;
    }
    case WM_NOTIFY: return OnNotify(wParam, lParam) == 1 ? TRUE : FALSE;
    case WM_DESTROY: OnDestroy(); return TRUE;
    case WM_MOVE: OnMove(); return TRUE;
    case WM_SIZE:
        if (modernTitleBar)
            PlaceCloseButton();
        OnSize();
        return TRUE;
    case WM_NCCALCSIZE:
        if (modernTitleBar && wParam)
        {
            // The client area covers the whole window.
            SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        return FALSE;
    case WM_NCACTIVATE:
        // The band lies in the client area, so a change of activation has to ask for its repaint
        // here.
        if (modernTitleBar && !IsWindowsBuild22001OrLater())
            InvalidateRect(window, nullptr, TRUE);
        return FALSE;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: return modernTitleBar && ModernMouse(window, message) ? TRUE : FALSE;
    case WM_ERASEBKGND: return reinterpret_cast<INT_PTR>(OnEraseBkgnd(reinterpret_cast<HDC>(wParam)));
    case WM_GETMINMAXINFO: OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); return TRUE;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    {
        HWND child = reinterpret_cast<HWND>(lParam);
        // Plain controls without an object of their own get the skin's brush. Controls with an
        // object, and those for which the skin gives no brush, have the message reflected. These
        // messages return the brush directly, not through DWLP_MSGRESULT.
        if (!FromHandle(child))
            if (NSkin* skin = CurrentSkin())
                if (HBRUSH brush = skin->HandleSkinCtlColor(
                        window, message, reinterpret_cast<HDC>(wParam), child,
                        HasBackgroundImage() ? &backgroundImage : nullptr,
                        staticTextColourSet ? staticTextColour : 0xFF00FF))
                    return reinterpret_cast<INT_PTR>(brush);
        return ReflectMessage(window, message, wParam, lParam);
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_PARENTNOTIFY: return ReflectMessage(window, message, wParam, lParam);
    default: return FALSE;
    }
}

INT_PTR CALLBACK NDialog::StaticDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    NWinApp* app = NGetWinApp();
    NWindow* object = nullptr;
    if (app)
    {
        // The lock covers only the search. Handlers run after its release, since one may open
        // another dialog and stay in its loop for a long time.
        EnterCriticalSection(&app->lock);
        auto& map = app->GetWindowMap();
        auto it = map.find(window);
        object = it == map.end() ? nullptr : it->second;
        LeaveCriticalSection(&app->lock);
    }
    auto* dialog = dynamic_cast<NDialog*>(object);
    if (!dialog)
    {
        ReportNWinError(u"NDialog::StaticDialogProc ... Failed to route message\n");
        return FALSE;
    }
    // A handler that throws abandons its message; the dialog goes on.
    try
    {
        return dialog->DialogProc(window, message, wParam, lParam);
    }
    catch (const NWinException& e)
    {
        ReportNWinException(e);
    }
    catch (const std::exception& e)
    {
        WriteNLogMessage(u"NDialog::StaticDialogProc ... Exception: %S", e.what());
    }
    catch (...)
    {
        WriteNLogMessage(u"NDialog::StaticDialogProc ... Unknown exception");
    }
    return FALSE;
}

bool DrawBackgroundUnderChild(HWND control, HDC target)
{
    HWND parent = GetParent(control);
    WCHAR cls[16] = {};
    GetClassNameW(parent, cls, 16);
    NWinApp* app = NGetWinApp();
    // The class name of system dialogs is tested before the object lookup; other parents draw no
    // picture.
    if (std::u16string_view(cls) != u"#32770" || !app)
        return false;
    auto* dialog = dynamic_cast<NDialog*>(app->LookupWindow(parent));
    if (!dialog || !dialog->HasBackgroundImage())
        return false;
    RECT client{};
    GetClientRect(control, &client);
    POINT origin{0, 0};
    // Turns the control's corner into the dialog's client coordinates, which are also picture
    // coordinates because OnEraseBkgnd draws the picture unscaled from (0, 0). A 100 x 20 control
    // at (40, 60) copies the 100 x 20 piece found at (40, 60).
    MapWindowPoints(control, parent, &origin, 1);
    SetStretchBltMode(target, COLORONCOLOR);
    return dialog->GetBackgroundImage()->StretchBlitRect(target, 0, 0, client.right, client.bottom, origin.x,
                                                         origin.y, client.right, client.bottom, SRCCOPY);
}
