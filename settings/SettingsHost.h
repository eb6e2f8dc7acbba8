#pragma once
// What the settings pages ask of the running program above them. The main window's side
// (app/MainWindowSettings.cpp) implements it and registers it before the dialog first runs; without
// one the pages still store their values and do nothing else to the program.
#include "platform/kernel/WinTypes.h"

class BrowserAlbumTreeView;
class CBrowserCache;

class SettingsHost
{
public:
    // The main window's children destroyed and made again, then the online items and the modern
    // menu's sub-menus put back in.
    virtual void RebuildMainWindow() = 0;
    // The tutorial at the topic ("TOC_66").
    virtual void OpenHelpTopic(const WCHAR* topic) = 0;
    // The main window's thumbnail cache, null when there is none.
    virtual CBrowserCache* ThumbnailCache() = 0;
    // Stops the browser's folder loader, and with thumbnails its thumbnail worker too, and
    // returns once they have ended.
    virtual void StopBrowserWorkers(bool thumbnails) = 0;
    // The browser is open with its panes shown.
    virtual bool BrowserShown() = 0;
    // The skin loaded into the program while the main window has no children, which are then
    // made again in its colours; the browser is opened again, or the window sized for the picture.
    virtual void ApplySkin(const WCHAR* name) = 0;
    // The program's language loaded again (from the setting) and the main window rebuilt in it.
    virtual void ApplyLanguage() = 0;
    // The browser, when it is open, closed and opened again on the current folder.
    virtual void ReopenBrowser() = 0;
    // The album tree of the browser's folder pane while its window exists, else null.
    virtual BrowserAlbumTreeView* AlbumTree() = 0;
    // The geotagging tool's values of an older version's settings key (relative to
    // HKEY_CURRENT_USER) written under the product key.
    virtual void ImportGeoTaggingSettings(const WCHAR* keyPath) = 0;

protected:
    ~SettingsHost() = default;
};

// The registered host, null when none. Returns the host registered before.
SettingsHost* GetSettingsHost();
SettingsHost* SetSettingsHost(SettingsHost* host);
