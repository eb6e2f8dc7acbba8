// What the browser frame asks of the main window, and the browser at the program's start.
#include "app/MainWindowBrowser.h"

#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "browser/FolderLoader.h"
#include "exchange/GeocodingClient.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/FileSystem.h"

#include <memory>

namespace
{
MyMainWindow* Window()
{
    return TheApplication ? TheApplication->GetMainWindow() : nullptr;
}

class MainWindowBrowserHost final : public BrowserHost
{
public:
    int MenuButtonHeight() override
    {
        MyMainWindow* w = Window();
        HWND menu = w ? w->menuBar.GetHwnd() : nullptr;
        return menu ? HIWORD(SendMessageW(menu, TB_GETBUTTONSIZE, 0, 0)) : 0;
    }
    HWND ReBarWindow() override
    {
        MyMainWindow* w = Window();
        return w ? w->reBar.GetHwnd() : nullptr;
    }
    HWND StatusBarWindow() override
    {
        MyMainWindow* w = Window();
        return w ? w->statusBar.GetHwnd() : nullptr;
    }
    void SetThumbnailBarVisible(bool visible) override
    {
        if (MyMainWindow* w = Window())
            w->thumbnailBar.SetVisible(visible);
    }
    std::vector<HMONITOR> RefreshMonitors() override
    {
        MyMainWindow* w = Window();
        if (!w)
            return {};
        w->RefreshMonitorList();
        return w->Monitors();
    }
    void ComputeWinSize(int width, int height) override
    {
        if (MyMainWindow* w = Window())
            w->ComputeWinSize(width, height);
    }
    void UpdatePanState() override
    {
        if (MyMainWindow* w = Window())
            w->UpdatePanState();
    }
    void PositionBorderLines() override
    {
        if (MyMainWindow* w = Window())
            w->PositionBorderLines();
    }
    void UpdateCommandStates() override
    {
        if (MyMainWindow* w = Window())
            w->UpdateCommandStates();
    }
    void ShowFadeOutOverlay() override
    {
        if (MyMainWindow* w = Window())
            w->ShowFadeOutOverlay();
    }
    void LayoutOtherParts() override
    {
        MyMainWindow* w = Window();
        if (!w)
            return;
        w->imageAdjust.Layout();
        w->frameCenter.Layout();
        if (TheApplication)
            TheApplication->animationBar.Layout();
        if (w->descriptionWindow.GetHwnd())
            w->descriptionWindow.Reposition();
        w->navigator.UpdatePosition();
        w->hoverTop.UpdatePosition();
        w->hoverLeft.UpdatePosition();
        w->hoverRight.UpdatePosition();
    }
    CBrowserCache* ThumbnailCache() override
    {
        MyMainWindow* w = Window();
        return w ? &w->thumbnailCache : nullptr;
    }
    void ShowFadingNotify(const char* picture) override
    {
        if (Window())
            ::ShowFadingNotify(picture);
    }
    bool ShowSlideShowMenu(HWND anchor) override
    {
        MyMainWindow* w = Window();
        return w && w->ShowSlideShowMenu(anchor, false);
    }
    bool AnimationBarActive() override { return TheApplication && TheApplication->animationBar.IsActive(); }
    bool AnimationBarPlaying() override { return TheApplication && TheApplication->animationBar.IsPlaying(); }
    void ShowPhotoBackupMenu(POINT at) override
    {
        if (TheApplication)
            TheApplication->photoBackUps.ShowBackupMenu(at);
    }
    void SelectMainTab(int tab) override
    {
        if (MyMainWindow* w = Window())
            w->tabCtrl.SelectTab(tab);
    }
};

MainWindowBrowserHost browserHost;
// Registered before the program's first window: this file is always linked, as it holds a
// member of the main window.
const bool browserHostRegistered = (SetBrowserHost(&browserHost), true);

// The folder loader's geocoding sessions, one web client each.
class LoaderGeocodingSession : public LoaderGeocoder
{
public:
    bool Ready() const override { return client.IsReady(); }
    void RenewHandle() override { client.RenewHandle(); }
    void ReleaseHandle() override { client.ReleaseHandle(); }
    bool ReverseGeocode(double latitude, double longitude, NString& country, NString& state, NString& city,
                        NString& street, NString& houseNumber, int service, unsigned& badAnswers) override
    {
        return client.ReverseGeocode(latitude, longitude, country, state, city, street, houseNumber, service,
                                     badAnswers);
    }

private:
    GeocodingClient client;
};
const bool loaderGeocoderRegistered =
    (SetLoaderGeocoderFactory([] { return std::make_unique<LoaderGeocodingSession>(); }), true);
} // namespace

bool IsFolderPath(const WCHAR* path)
{
    const DWORD attributes = path && *path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool OpenBrowserAtStartFolder(const WCHAR* folder)
{
    MyMainWindow* w = Window();
    if (!w || !MainHwnd)
        return false;
    PaintSuspended = 1;
    const bool opened = w->browser.OpenFolder(folder, 2, MainHwnd);
    PaintSuspended = 0;
    return opened;
}
