#include "ui/NDialog.h"

#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
#include "ui/NWinException.h"

namespace
{
HINSTANCE AppInstance()
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetInstanceHandle() : nullptr;
}

// Centres the window over its parent, or over the desktop without one, kept on the screen.
void CenterWindow(HWND window)
{
    RECT own, over;
    GetWindowRect(window, &own);
    HWND parent = GetParent(window);
    if (!parent || !IsWindowVisible(parent) || !GetWindowRect(parent, &over))
        GetWindowRect(GetDesktopWindow(), &over);
    const int width = own.right - own.left, height = own.bottom - own.top;
    int x = over.left + (over.right - over.left - width) / 2;
    int y = over.top + (over.bottom - over.top - height) / 2;
    RECT screen;
    GetWindowRect(GetDesktopWindow(), &screen);
    x = std::max<int>(screen.left, std::min<int>(x, screen.right - width));
    y = std::max<int>(screen.top, std::min<int>(y, screen.bottom - height));
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
} // namespace

NDialog::NDialog() = default;

NDialog::NDialog(int resourceId, HWND parent) : templateName(MAKEINTRESOURCEW(resourceId & 0xFFFF))
{
    parentHwnd = parent;
}

NDialog::NDialog(LPCWSTR resourceName, HWND parent) : templateName(resourceName) { parentHwnd = parent; }

NDialog::NDialog(const DLGTEMPLATE* source, HWND parent) : fromTemplate(1), dialogTemplate(source)
{
    parentHwnd = parent;
}

NDialog::~NDialog()
{
    if (hwnd && IsWindow(hwnd))
    {
        // A modal dialog's loop destroys the window once it sees the end.
        if (modal)
            ::EndDialog(hwnd, 0);
        else
            DestroyWindow(hwnd);
        hwnd = nullptr;
    }
    backgroundImage.Destroy();
}

bool NDialog::HasBackgroundImage() { return backgroundImage.valid && backgroundImage.bitmap; }

LRESULT NDialog::OnCommand(WPARAM, LPARAM) { return 0; }

INT_PTR NDialog::DoModal(bool systemDpiAware, bool modern)
{
    try
    {
        if (hwnd && IsWindow(hwnd))
            throw NWinException(u"NDialog::DoModal ... Window already exists");
        modal = 1;
        modernTitleBar = modern ? 1 : 0;
        SetHook();
        DPI_AWARENESS_CONTEXT previousContext = nullptr;
        int previousDpi = 0;
        if (systemDpiAware)
        {
            previousContext = SetThreadDpiContext(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
            previousDpi = SetDpi(GetDesktopDpi());
        }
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
        return hwnd;
    }
}

bool NDialog::SetBackgroundImage(const NImage& image) { return backgroundImage.CopyFrom(image); }

bool NDialog::LoadBackgroundImage(const WCHAR* name, bool fitToClient, bool fast)
{
    NWinApp* app = NGetWinApp();
    if (!app)
        return false;
    NImage loaded;
    if (!app->GetSkin()->LoadSkinJpegImage(loaded, name, false))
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
    if (width >= 16 && width <= 14999 && height >= 16 && height <= 5999)
    {
        RECT client{};
        GetClientRect(hwnd, &client);
        if (client.right > 0 && client.bottom > 0)
            backgroundImage.Resize(client.right, client.bottom, fast ? 0 : 9, false);
    }
    return true;
}

int NDialog::EndDialog(INT_PTR result)
{
    int answer = 0;
    if (hwnd && IsWindow(hwnd))
        answer = modal ? ::EndDialog(hwnd, result) : DestroyWindow(hwnd);
    hwnd = nullptr;
    return answer;
}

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

HBRUSH NDialog::OnEraseBkgnd(HDC dc)
{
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
    if (length == 0)
        return false;
    text = buffer;
    return true;
}

BOOL NDialog::SetItemInt(int id, UINT value, BOOL isSigned) { return SetDlgItemInt(hwnd, id, value, isSigned); }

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
        hwnd = window;
        CenterWindow(window);
        if (NWindow* parent = FromHandle(GetParent(window)))
            SetIconSmall(parent->GetIconSmall());
        ApplyLanguageTexts();
        return OnInitDialog();
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
            return OnOK();
        if (LOWORD(wParam) == IDCANCEL)
            return OnCancel();
        OnCommand(wParam, lParam);
        return FALSE;
    case WM_NOTIFY: return OnNotify(wParam, lParam) == 1 ? TRUE : FALSE;
    case WM_DESTROY: OnDestroy(); return TRUE;
    case WM_MOVE: OnMove(); return TRUE;
    case WM_SIZE: OnSize(); return TRUE;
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
        if (!FromHandle(child))
            if (NWinApp* app = NGetWinApp())
                if (HBRUSH brush = app->GetSkin()->HandleSkinCtlColor(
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
    return dialog->DialogProc(window, message, wParam, lParam);
}

bool DrawBackgroundUnderChild(HWND control, HDC target)
{
    HWND parent = GetParent(control);
    WCHAR cls[16] = {};
    GetClassNameW(parent, cls, 16);
    NWinApp* app = NGetWinApp();
    if (std::u16string_view(cls) != u"#32770" || !app)
        return false;
    auto* dialog = dynamic_cast<NDialog*>(app->LookupWindow(parent));
    if (!dialog || !dialog->HasBackgroundImage())
        return false;
    RECT client{};
    GetClientRect(control, &client);
    POINT origin{0, 0};
    MapWindowPoints(control, parent, &origin, 1);
    SetStretchBltMode(target, COLORONCOLOR);
    return dialog->GetBackgroundImage()->StretchBlitRect(target, 0, 0, client.right, client.bottom, origin.x,
                                                         origin.y, client.right, client.bottom, SRCCOPY);
}
