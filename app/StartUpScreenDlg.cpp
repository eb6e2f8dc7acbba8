// The start-up screen.
#include "app/StartUpScreenDlg.h"

#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/ProductNames.h"
#include "base/AppSettings.h"
#include "base/MenuTexts.h"
#include "platform/kernel/FileSystem.h"
#include "ui/DpiHelpers.h"
#include "ui/NMenuBar.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"

namespace
{
constexpr int kButtonIds[6] = {IDOK, 1051, 1063, 1048, 1052, 1053};
constexpr int kHeading = 1257, kShowNextTime = 1036;

// The buttons that post a command of the main window.
UINT CommandOfButton(int button)
{
    switch (button)
    {
    case 1051:
        return 200;
    case 1063:
        return 40105;
    case 1052:
        return 40868;
    default:
        return 0;
    }
}

NString ScreenText(const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(u"Dlg_StartUpScreen", key, true) : NString();
}

MyMainWindow* MainWindow() { return TheApplication ? TheApplication->GetMainWindow() : nullptr; }

void OpenBrowser(const WCHAR* path, int kind)
{
    if (MyMainWindow* window = MainWindow())
        window->browser.OpenFolder(path, kind, MainHwnd);
}

HFONT MakeFont(const LOGFONTW& base, int points, int weight, bool italic)
{
    LOGFONTW font = base;
    font.lfHeight = FontHeightFromPoints(points);
    font.lfWeight = weight;
    font.lfItalic = italic ? 1 : 0;
    font.lfUnderline = 0;
    font.lfQuality = CLEARTYPE_QUALITY;
    return CreateFontIndirectW(&font);
}
} // namespace

StartUpScreenDlg::StartUpScreenDlg(int resourceId, HWND parent) : NDialog(resourceId, parent) {}

StartUpScreenDlg::~StartUpScreenDlg() { DeleteFonts(); }

void StartUpScreenDlg::DeleteFonts()
{
    if (headingFont)
        DeleteObject(headingFont);
    if (buttonFont)
        DeleteObject(buttonFont);
    headingFont = buttonFont = nullptr;
}

void StartUpScreenDlg::ApplyLanguageTexts()
{
    const NString title = ScreenText(u"Title");
    NString caption;
    caption.Format(u"%s - %s", kProductName, static_cast<const WCHAR*>(title));
    SetWindowTextW(hwnd, caption);
    const struct
    {
        int id;
        const WCHAR* key;
    } texts[] = {{kHeading, u"Title"}, {IDOK, u"Btn1"}, {1051, u"Btn2"}, {1063, u"Btn3"}, {1048, u"Btn4"},
                 {1052, u"Btn5"},      {1053, u"Btn6"}, {kShowNextTime, u"NextTime"}};
    for (const auto& t : texts)
        SetItemText(t.id, ScreenText(t.key));
}

BOOL StartUpScreenDlg::OnInitDialog()
{
    LoadBackgroundImage(u"StartUpScreenBack", true, false);
    NImage face;
    if (NSkin* skin = CurrentSkin(); skin && skin->LoadSkinImage(face, u"StartUpScreenButton", true))
        face.PremultiplyAlpha();
    for (int i = 0; i < 6; ++i)
    {
        buttons[i].AttachDlgButton(kButtonIds[i], this, kButtonNoIcon);
        if (face.valid)
            buttons[i].SetBackgroundStrip(face);
    }
    showNextTime.AttachDlgCheckBox(kShowNextTime, this, AppSettings.GeneralShowStartUpScreen == 1 ? 1 : 0);

    DeleteFonts();
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    headingFont = MakeFont(metrics.lfCaptionFont, 15, FW_BOLD, false);
    buttonFont = MakeFont(metrics.lfMessageFont, 13, FW_NORMAL, true);
    SendDlgItemMessageW(hwnd, kHeading, WM_SETFONT, reinterpret_cast<WPARAM>(headingFont), FALSE);
    for (int id : kButtonIds)
        SendDlgItemMessageW(hwnd, id, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont), FALSE);
    return TRUE;
}

void StartUpScreenDlg::StoreShowNextTime() { AppSettings.GeneralShowStartUpScreen = showNextTime.GetCheck() ? 1 : 0; }

UINT StartUpScreenDlg::TrackToolsMenu(int button)
{
    const bool create = button == 1048;
    HMENU menu = LoadMenuW(InstanceHandle, create ? u"STARTUPSCREENCREATEPOPUP" : u"STARTUPSCREENORGANIZEPOPUP");
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (!popup)
    {
        if (menu)
            DestroyMenu(menu);
        return 0;
    }
    if (create)
        ApplyNewMediaMenuTexts(popup);
    else
        ApplyBatchToolsMenuTexts(popup);
    if (AppSettings.GeneralOwnerdrawnMenu)
        SetMenuOwnerDraw(popup, true);
    RECT r{};
    GetWindowRect(GetDlgItem(hwnd, button), &r);
    UINT choice = 0;
    if (MyMainWindow* window = MainWindow())
        choice = static_cast<UINT>(window->menuBar.TrackPopupMenu(popup, r.left, r.bottom, TPM_RETURNCMD));
    DestroyMenu(menu);
    return choice;
}

LRESULT StartUpScreenDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (IsButtonPress(wParam, lParam))
    {
        if (const UINT command = CommandOfButton(id))
        {
            StoreShowNextTime();
            EndDialog(1);
            AppSettings.ViewerMaximizeWindow = 1;
            PostMessageW(MainHwnd, WM_COMMAND, command, 0);
        }
        else if (id == 1048 || id == 1053)
        {
            StoreShowNextTime();
            if (const UINT choice = TrackToolsMenu(id))
            {
                EndDialog(1);
                OpenBrowser(nullptr, 1);
                PostMessageW(MainHwnd, WM_COMMAND, choice, 0);
            }
        }
    }
    return NDialog::OnCommand(wParam, lParam);
}

BOOL StartUpScreenDlg::OnOK()
{
    StoreShowNextTime();
    EndDialog(1);
    const WCHAR* folder = AppSettings.BrowserszStartUpFolder;
    const DWORD attributes = folder[0] ? GetFileAttributesW(folder) : INVALID_FILE_ATTRIBUTES;
    if (AppSettings.BrowserUseStartUpFolder && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
        OpenBrowser(folder, 2);
    else
        OpenBrowser(nullptr, 1);
    return TRUE;
}

BOOL StartUpScreenDlg::OnCancel()
{
    StoreShowNextTime();
    // At start the main window is not shown yet: closing the screen ends the program. The window is
    // asked to close, so that its teardown runs once, as at any other end.
    if (MainHwnd && !IsWindowVisible(MainHwnd))
        PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
    EndDialog(0);
    return TRUE;
}

void StartUpScreenDlg::OnDestroy()
{
    NDialog::OnDestroy();
    DeleteFonts();
}

INT_PTR RunStartUpScreen(HWND parent)
{
    StartUpScreenDlg screen(kStartUpScreenResource, parent);
    return screen.DoModal();
}
