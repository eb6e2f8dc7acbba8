// What the viewer's chrome asks of the main window.
#include "app/MainWindowChrome.h"
#include "app/PlayerMenus.h"

#include "app/AppLog.h"
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "app/CubraNetHandler.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/ViewerGeometry.h"
#include "base/AppSettings.h"
#include "browser/BrowserFolderView.h"
#include "effects/CColorPicker.h"
#include "fileops/MediaOpening.h"
#include "fileops/OpenWithPrograms.h"
#include "imagefile/NImageFile.h"
#include "ui/DpiHelpers.h"
#include "viewer/FullScreen.h"
#include "viewer/ModernMenu.h"
#include "viewer/MyMainMenu.h"

#include <algorithm>
#include <map>
#include <string>

namespace
{
MyMainWindow* g_window = nullptr;

// The small shell icons of the open-with programs' files at 16 x 16, made at their first drawing
// and kept while the chrome is connected.
class OpenWithIcons
{
public:
    ~OpenWithIcons() { Clear(); }
    HICON For(const WCHAR* program)
    {
        const std::u16string key = program ? program : u"";
        if (const auto found = icons.find(key); found != icons.end())
            return found->second;
        SHFILEINFOW info{};
        if (key.empty() || !SHGetFileInfoW(key.c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON) ||
            !info.hIcon)
            return nullptr;
        HICON icon = static_cast<HICON>(CopyImage(info.hIcon, IMAGE_ICON, 16, 16, LR_COPYDELETEORG));
        if (icon)
            icons.emplace(key, icon);
        return icon;
    }
    void Clear()
    {
        for (const auto& [path, icon] : icons)
            DestroyIcon(icon);
        icons.clear();
    }

private:
    std::map<std::u16string, HICON> icons;
};
OpenWithIcons g_openWithIcons;

// The icons of the items the program adds to its menus: an open-with program's file icon, the
// picture the online services hold for their item.
HICON AddedItemIcon(UINT command)
{
    const size_t programs = std::min<size_t>(static_cast<size_t>(std::max(AppSettings.OpenWithCount, 0)),
                                             AppSettings.OpenWithPath.size());
    HICON icon = nullptr;
    if (command >= kOpenWithFirstCommand && command - kOpenWithFirstCommand < programs)
        icon = g_openWithIcons.For(AppSettings.OpenWithPath[command - kOpenWithFirstCommand]);
    if (CubraNetHandler* online = CurrentCubraNetHandler(); online && online->IsMenuItem(command))
        if (HANDLE picture = online->GetMenuItemBitmap(command))
            icon = static_cast<HICON>(picture);
    return icon;
}

// The slideshow pop-up of the classic menu takes its states as it opens, in either menu.
void SetSlideShowPopupStates(HMENU popup)
{
    HMENU bar = g_window ? g_window->menuBar.GetMenu() : nullptr;
    if (bar && popup && popup == GetSubMenu(bar, 3))
        UpdateSlideShowMenuStates(*g_window, popup);
}

bool BrowserShowing() { return g_window && g_window->browser.IsShowing(); }

class ChromeHosts final : public NavigatorHost, public AnimationBarHost, public FullScreenHost
{
public:
    // The navigator.
    void FillCompareInputs(navigator::CompareInputs& in) override
    {
        MyMainWindow& w = *g_window;
        in.canUndo = w.UndoHistory().CanUndo();
        in.adjustPanelOpen = w.imageAdjust.IsOpen();
        in.editingTab = w.MainTab() == 2;
        in.retouchTool = w.quickFixEditor.CurrentTool();
    }
    void RecomputePanState(bool margin) override { ::UpdatePanState(margin); }
    void RepaintViewer() override { RedrawWindow(g_window->GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }
    SIZE VisibleArea() override
    {
        if (DisplayMode == kDisplayFullScreen)
            return SIZE{g_window->MonitorWidth(), g_window->MonitorHeight()};
        RECT client{};
        GetClientRect(g_window->GetHwnd(), &client);
        return SIZE{client.right - ImageAreaMargins.left - ImageAreaMargins.right,
                    client.bottom - ImageAreaMargins.top - ImageAreaMargins.bottom};
    }
    bool BrowserShown() override { return BrowserShowing(); }
    void RateBrowserSelection(int stars) override { SetRatingOfSelection(g_window->browser, stars); }
    void RatingChanged(const WCHAR*, int) override {}
    bool DescriptionShown() override
    {
        HWND d = g_window->descriptionWindow.GetHwnd();
        return d && IsWindowVisible(d);
    }

    // The animation bar.
    void FillLayoutInputs(AnimationLayoutInputs& in) override
    {
        HWND status = g_window->statusBar.GetHwnd();
        if (status && IsWindowVisible(status))
        {
            RECT r{};
            GetWindowRect(status, &r);
            in.statusHeight = r.bottom - r.top;
        }
        HWND thumbs = g_window->thumbnailBar.GetHwnd();
        in.thumbnailHeight = thumbs && IsWindowVisible(thumbs) ? ScaleByDpi(50) : 0;
        in.audioFolder = BrowserShowing() && AppSettings.BrowserStyle == 3;
    }
    void AfterFrame() override
    {
        g_window->painter.DropViewCache();
        ResetAlphaChannelView();
        ::UpdatePanState(true);
        g_window->statusBar.UpdateText();
    }
    void Repaint() override { RepaintViewer(); }
    void ShowMenu(POINT) override { ShowAnimationPopupMenu(); }

    // Full screen.
    HWND Window() override { return g_window->GetHwnd(); }
    FullScreenImageControls& Controls() override { return g_window->fullScreenControls; }
    ULONGLONG Ticks() override { return GetTickCount64(); }
    POINT CursorPosition() override
    {
        POINT p{};
        GetCursorPos(&p);
        return p;
    }
    RECT MonitorAtCursor() override
    {
        POINT p = CursorPosition();
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (GetMonitorInfoW(MonitorFromPoint(p, MONITOR_DEFAULTTOPRIMARY), &info))
            return info.rcMonitor;
        return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    void ShowInfo(const WCHAR* text) override { ShowInfoMessage(u"%s", text); }
    bool BrowserOpen() override { return g_window->browser.IsOpen(); }
    bool BrowserShowing() override { return ::BrowserShowing(); }
    void HideBrowserPanes() override { g_window->browser.HidePanes(); }
    void ShowBrowserPanes() override { g_window->browser.ShowPanes(); }
    void ShowModernMenu(int command) override { g_window->modernMenu.ShowWindows(command); }
    int StatusBarHeight(bool& visible) override
    {
        HWND status = g_window->statusBar.GetHwnd();
        visible = status && IsWindowVisible(status);
        RECT r{};
        if (status)
            GetWindowRect(status, &r);
        return r.bottom - r.top;
    }
    void ShowStatusBar(bool show) override { g_window->statusBar.SetVisible(show); }
    void ShowThumbnailBar(bool show) override
    {
        if (g_window->thumbnailBar.GetHwnd())
            g_window->thumbnailBar.SetVisible(show);
    }
    void ClosePanels() override
    {
        g_window->imageAdjust.Close();
        g_window->frameCenter.Close();
    }
    void SelectFirstTab() override { g_window->SelectMainTab(0); }
    int ToolBarHeight(bool& visible) override
    {
        HWND bar = g_window->reBar.GetHwnd();
        visible = bar && IsWindowVisible(bar);
        RECT r{};
        if (bar)
            GetWindowRect(bar, &r);
        return r.bottom - r.top;
    }
    void ShowToolBar(bool show) override
    {
        if (HWND bar = g_window->reBar.GetHwnd())
            ShowWindow(bar, show ? SW_SHOW : SW_HIDE);
    }
    void ReadMonitorMetrics() override { g_window->ReadMonitorMetrics(); }
    void PlaceDescription() override
    {
        MyDescriptionWindow& d = g_window->descriptionWindow;
        if (!d.GetHwnd())
            return;
        d.Reposition();
        ShowDescription(true);
    }
    void ShowVideoControls(bool) override {}
    bool OverVideoControls(POINT screen) override
    {
        HWND controls = g_window->videoControls.GetHwnd();
        RECT r{};
        return controls && IsWindowVisible(controls) && GetWindowRect(controls, &r) && PtInRect(&r, screen);
    }
    void ShowNavigator(bool show) override { g_window->navigator.SetShown(show); }
    void ShowMiniMap(bool show) override
    {
        if (show)
            g_window->navigator.UpdateState();
        else
            g_window->navigator.HideMiniMap();
    }
    void ShowDescription(bool show) override
    {
        MyDescriptionWindow& d = g_window->descriptionWindow;
        if (HWND window = d.GetHwnd())
        {
            const WCHAR* text = d.description;
            ShowWindow(window, show && text && *text ? SW_SHOWNA : SW_HIDE);
        }
    }
    void ReserveAnimationSpace(bool shown) override
    {
        AnimationBar& bar = g_window->Animation();
        if (bar.IsActive() && bar.HasControls())
        {
            bar.ReserveSpace(shown);
            bar.Layout();
        }
    }
    void AfterModeChange() override { PostMessageW(g_window->GetHwnd(), WM_APP_AFTERMODESWITCH, 0, 0); }
    int RetouchTool() override { return g_window->quickFixEditor.CurrentTool(); }
    int MainTab() override { return g_window->MainTab(); }
    void FinishLeaving() override
    {
        ::UpdatePanState(true);
        g_window->PositionBorderLines();
        g_window->UpdateCommandStates();
    }
    void ShowPointer(bool show) override { ShowCursor(show ? TRUE : FALSE); }
};

ChromeHosts g_hosts;
// The colour buttons of every dialog choose through the program's colour picker.
ColorPickerChooser g_colourChooser;
} // namespace

void ConnectViewerChrome(MyMainWindow& window)
{
    g_window = &window;
    window.navigator.SetHost(&g_hosts);
    window.Animation().SetHost(&g_hosts);
    SetFullScreenHost(&g_hosts);
    SetColourChooser(&g_colourChooser);
    window.menuBar.SetStateSource(
        [](CommandStateRecord& state, PasteStateRecord&)
        {
            MyMainWindow& w = *g_window;
            state.browserShown = w.browser.IsShowing();
            state.browserSelected = 0;
            state.canUndo = w.UndoHistory().CanUndo();
            state.canRedo = w.UndoHistory().CanRedo();
            const AnimationBar& bar = w.Animation();
            state.animationActive = bar.IsActive();
            state.animationPlaying = bar.IsPlaying();
            state.adjustPanelOpen = w.imageAdjust.IsOpen();
            state.mainTab = w.MainTab();
            state.retouchTool = w.quickFixEditor.CurrentTool();
            state.objectTool = w.objectEditor.CurrentTool();
        });
    window.menuBar.SetPopupFiller(
        [](HMENU popup)
        {
            FillOpenWithMenu(popup, MainHwnd);
            if (BrowserShowing())
                FillFavouritesMenu(popup, MainHwnd);
            SetSlideShowPopupStates(popup);
        });
    window.modernMenu.SetBeforeOpen(
        []
        {
            if (HMENU bar = g_window ? g_window->menuBar.GetMenu() : nullptr)
                SetSlideShowPopupStates(GetSubMenu(bar, 3));
        });
    SetMenuItemIconSource(AddedItemIcon);
    SetModernMenuOnline(ModernMenuOnline{
        [](UINT command)
        {
            const CubraNetHandler* online = CurrentCubraNetHandler();
            return online && online->IsMenuItem(command);
        },
        [](const WCHAR* target)
        {
            if (CubraNetHandler* online = CurrentCubraNetHandler())
                online->OpenWebTarget(target, nullptr);
        }});
}

void DisconnectViewerChrome()
{
    if (!g_window)
        return;
    g_window->navigator.SetHost(nullptr);
    g_window->Animation().SetHost(nullptr);
    g_window->menuBar.SetStateSource(nullptr);
    g_window->menuBar.SetPopupFiller(nullptr);
    g_window->modernMenu.SetBeforeOpen(nullptr);
    SetMenuItemIconSource(nullptr);
    SetModernMenuOnline(ModernMenuOnline{});
    g_openWithIcons.Clear();
    SetFullScreenHost(nullptr);
    SetColourChooser(nullptr);
    g_window = nullptr;
}
