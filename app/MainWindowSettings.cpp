// What the settings pages ask of the main window: the rebuild of its children after a change that
// shows in them, and the help topics.
#include "app/MainWindowSettings.h"

#include "app/CubraNetHandler.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/TutorialTopic.h"
#include "app/ViewerGeometry.h"
#include "app/AppState.h"
#include "base/LanguageChoice.h"
#include "imagefile/NImageFile.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsHost.h"
#include "settings/WelcomeWizard.h"
#include "tools/organise/GeoTagging.h"

namespace
{
// Lets the settings pages act on the main window through one host object, which both entry points
// register before they run their dialog. The overrides that work on the window fetch it afresh
// through MainWindowOrNull and do nothing, or answer null or false, when there is none. A change
// of language or skin runs in a fixed order: the child windows go, or the texts are swapped,
// before the children are made again from the new state, and an open browser is then opened anew.
constexpr UINT kCommandSwitchViewerBrowser = 40139;

// The children made again, then the online items and the modern menu's sub-menus put back in.
void RecreateChildren(MyMainWindow& window)
{
    window.CreateChildWindows();
    if (CubraNetHandler* online = CurrentCubraNetHandler())
        online->RebuildMenus();
    window.modernMenu.RebuildSubMenus();
}

// Closes and opens on the current folder again. It does not ask whether the browser was open, so
// callers test IsOpen first; otherwise a closed browser would appear.
void ReopenBrowser(MyMainWindow& window)
{
    window.browser.Close();
    window.browser.OpenFolder(CurrentFolderPath, 2, MainHwnd);
}

// After a new skin the browser is built again in it and the window laid out (to the viewer and
// back); a shown picture gets its window size again.
void ShowAgain(MyMainWindow& window)
{
    if (window.browser.IsOpen())
    {
        ReopenBrowser(window);
        // Both messages are sent, not posted, so the first switch is complete before the second
        // one undoes it.
        SendMessageW(MainHwnd, WM_COMMAND, kCommandSwitchViewerBrowser, 0);
        SendMessageW(MainHwnd, WM_COMMAND, kCommandSwitchViewerBrowser, 0);
    }
    else if (CurrentImage)
        Main_ComputeWinSize(static_cast<int>(static_cast<float>(CurrentImage->image.width) * ZoomLevel),
                            static_cast<int>(static_cast<float>(CurrentImage->image.height) * ZoomLevel), MainHwnd);
}

class MainWindowSettingsHost final : public SettingsHost
{
public:
    void RebuildMainWindow() override
    {
        MyMainWindow* window = MainWindowOrNull();
        if (!window)
            return;
        window->DestroyChildWindows();
        RecreateChildren(*window);
    }
    void OpenHelpTopic(const WCHAR* topic) override { OpenTutorialTopic(topic); }
    CBrowserCache* ThumbnailCache() override
    {
        MyMainWindow* window = MainWindowOrNull();
        return window ? &window->thumbnailCache : nullptr;
    }
    // The loader thread stops in either case; the thumbnail thread stops only on request.
    void StopBrowserWorkers(bool thumbnails) override
    {
        MyMainWindow* window = MainWindowOrNull();
        if (!window)
            return;
        window->browser.StopLoaderThread();
        if (thumbnails)
            window->browser.StopThumbnailThread();
    }
    void ApplySkin(const WCHAR* name) override
    {
        MyMainWindow* window = MainWindowOrNull();
        if (!window)
        {
            // Without a main window there is nothing to rebuild, so the skin alone is loaded.
            if (NWinApp* app = NGetWinApp())
                app->GetSkin()->LoadSkin(name);
            return;
        }
        // The children and everything cached from the old skin go before LoadSkin, so that nothing
        // still holds the old skin's pictures while it is replaced.
        window->DestroyChildWindows();
        // The pictures taken from the old skin go with it.
        window->painter.ForgetSkinPictures();
        window->painter.ReleaseBackBuffer();
        window->transitionRenderer.Release();
        if (NWinApp* app = NGetWinApp())
            app->GetSkin()->LoadSkin(name);
        RecreateChildren(*window);
        ShowAgain(*window);
        InvalidateRect(MainHwnd, nullptr, TRUE);
    }
    void ApplyLanguage() override
    {
        // The texts are swapped before the window is looked up, so the language changes even
        // without a window, and the children made below take the new texts.
        UnloadProgramLanguage();
        LoadProgramLanguage();
        MyMainWindow* window = MainWindowOrNull();
        if (!window)
            return;
        window->DestroyChildWindows();
        RecreateChildren(*window);
        if (window->browser.IsOpen())
            ::ReopenBrowser(*window);
    }
    bool BrowserShown() override
    {
        MyMainWindow* window = MainWindowOrNull();
        return window && window->browser.IsShowing();
    }
    void ReopenBrowser() override
    {
        MyMainWindow* window = MainWindowOrNull();
        if (window && window->browser.IsOpen())
            ::ReopenBrowser(*window);
    }
    // Null also when the window exists but the album tree has no window handle yet.
    BrowserAlbumTreeView* AlbumTree() override
    {
        MyMainWindow* window = MainWindowOrNull();
        return window && window->browser.folderView.albumTree.GetHwnd() ? &window->browser.folderView.albumTree
                                                                         : nullptr;
    }
    void ImportGeoTaggingSettings(const WCHAR* keyPath) override { ::ImportGeoTaggingSettings(keyPath); }
};

// It lives as long as the program, so the pointer given to SetSettingsHost stays valid after the
// dialog returns.
MainWindowSettingsHost settingsHost;
} // namespace

void OpenSettingsDialog(int startPage)
{
    SetSettingsHost(&settingsHost);
    RunSettingsDialog(startPage);
}

void OpenWelcomeWizard()
{
    SetSettingsHost(&settingsHost);
    RunWelcomeWizard();
}
