#pragma once
// Loading, saving and resetting the settings record (base/AppSettings.h) in the current user's registry
// branch, and its export to and import from one section of an INI file.
#include "base/AppSettings.h"

#include <vector>

// The product's settings key under HKEY_CURRENT_USER.
inline constexpr const WCHAR* kSettingsKeyPath = u"Software\\Orvanta\\Orvanta Vistrel Quelt 27";
// The section of a settings export.
inline constexpr const WCHAR* kSettingsExportSection = u"TVQ";

// What the defaults depend on, asked of the host once per load.
struct AppSettingsEnvironment
{
    NString PicturesFolder;
    NString AppDataFolder;       // roaming application data
    NString ProgramFolder;       // the skins lie in "Skins" beneath it
    NString DefaultPrinter;      // empty when the system has none
    int FullScreenWidth = 1920;  // SM_CXFULLSCREEN
    int FullScreenHeight = 1050; // SM_CYFULLSCREEN
    int CaptionHeight = 23;      // SM_CYCAPTION
    int Dpi = 96;
    int ButtonFaceColor = 0xF0F0F0; // COLOR_BTNFACE
};

// The store's view of the desktop and the running program. Subsystems above the foundation (the shell's known
// folders, the screen, the printers, the main window, the open-with finders) install a host of their own with
// SetAppSettingsHost before the first LoadSettings; the built-in host answers from the environment variables
// and fixed screen metrics, finds no programs and knows no main window.
class AppSettingsHost
{
public:
    virtual ~AppSettingsHost() = default;

    // The folders are created when missing.
    virtual void GetEnvironment(AppSettingsEnvironment& environment);
    virtual bool IsMainWindowMaximized();
    // Appends the programs of the default open-with list, path and display name in step.
    virtual void AddDefaultOpenWithPrograms(std::vector<NString>& paths, std::vector<NString>& descriptions);
};

// Null restores the built-in host. The host must outlive every later load and save.
void SetAppSettingsHost(AppSettingsHost* host);

// Fills AppSettings from the product key (or keyPath, relative to HKEY_CURRENT_USER) or, when both iniFile
// and iniSection are given, from that section of the INI file. Every value that is missing takes its default.
// A file without the section is not a settings export: nothing changes and the result is false.
bool LoadSettings(bool scramble, const WCHAR* iniFile = nullptr, const WCHAR* iniSection = nullptr,
                  const WCHAR* keyPath = nullptr);

// Writes every saved value of AppSettings to the product key, or to the INI file's section. False when a
// write failed (the values that could be written are written).
bool SaveSettings(bool scramble, const WCHAR* iniFile = nullptr, const WCHAR* iniSection = nullptr);

// Deletes the stored values that go back to their defaults, then loads the record again from the product key,
// discarding changes made in memory since the last save.
void ResetSettings();

// Returns AppSettings to its state before the first load: texts and lists empty, numbers zero.
void ConstructSettingsRecord();
