// What the settings pages ask of the main window: the rebuild of its children after a change that
// shows in them, and the help topics.
#include "app/MainWindowSettings.h"

#include "app/CubraNetHandler.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/TutorialTopic.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsHost.h"

namespace
{
class MainWindowSettingsHost final : public SettingsHost
{
public:
    void RebuildMainWindow() override
    {
        MyMainWindow* window = MainWindowOrNull();
        if (!window)
            return;
        window->DestroyChildWindows();
        window->CreateChildWindows();
        if (CubraNetHandler* online = CurrentCubraNetHandler())
            online->RebuildMenus();
        window->modernMenu.RebuildSubMenus();
    }
    void OpenHelpTopic(const WCHAR* topic) override { OpenTutorialTopic(topic); }
    CBrowserCache* ThumbnailCache() override
    {
        MyMainWindow* window = MainWindowOrNull();
        return window ? &window->thumbnailCache : nullptr;
    }
    void StopBrowserWorkers(bool thumbnails) override
    {
        MyMainWindow* window = MainWindowOrNull();
        if (!window)
            return;
        window->browser.StopLoaderThread();
        if (thumbnails)
            window->browser.StopThumbnailThread();
    }
    bool BrowserShown() override
    {
        MyMainWindow* window = MainWindowOrNull();
        return window && window->browser.IsShowing();
    }
};

MainWindowSettingsHost settingsHost;
} // namespace

void OpenSettingsDialog(int startPage)
{
    SetSettingsHost(&settingsHost);
    RunSettingsDialog(startPage);
}
