#pragma once
// The welcome wizard's import page: the data of an older installed version taken over, one kind
// per button: bookmarks, photo backups, drawing-object styles, albums, the list of photos already
// imported from cameras, and the settings. Nothing is imported until its button is pressed; a
// button is disabled after its import until another version is chosen.
#include "base/NString.h"
#include "settings/WelcomeWizard.h"
#include "ui/NButton.h"
#include "ui/NComboBox.h"
#include "ui/NStatic.h"

#include <array>
#include <vector>

// The older version an import reads: its name, its settings key under HKEY_CURRENT_USER, and
// whether it kept its path lists scrambled (version 19 did, 17 and 18 did not).
struct OlderVersionSource
{
    NString name;
    NString keyPath;
    bool scrambled = false;
};
OlderVersionSource OlderVersionSourceFor(const WCHAR* name);

// The names of the installed older versions that have settings, oldest first.
std::vector<NString> OfferedOlderVersions();

// Each import answers the number its status shows. Bookmarks: the older version's stored count;
// its bookmarks that the browser's list lacks are appended (a missing one is skipped) and the list
// is stored at once.
int ImportOlderBookmarks(const OlderVersionSource& source);
// The older version's photo backups merged into the current ones: how many originals were added.
int ImportOlderBackups(const OlderVersionSource& source);
// A file of the older per-user folder: copied when the current one has none, else its lines
// appended after a comment line that names the version. 1, or 0 when the older file is missing.
int ImportOlderFile(const OlderVersionSource& source, const WCHAR* fileName);
// The older version's albums added to the current ones and stored at once: its stored count.
int ImportOlderAlbums(const OlderVersionSource& source);
// Every setting of the record read from the older key (its defaults where it lacks a value), the
// geotagging values with them; a skin that is no longer beside the program becomes "Default". 1.
int ImportOlderSettings(const OlderVersionSource& source);

class WelcomeWizard_Page4Dlg : public WelcomeWizardPage
{
public:
    static constexpr int kResource = 462;
    // The buttons and their status texts: bookmarks, backups, styles, albums, the imported-photos
    // list and the settings.
    static constexpr std::array<int, 6> kButtons = {1047, 1048, 1049, 1050, 1051, 1052};
    static constexpr std::array<int, 6> kStatuses = {1423, 1429, 1430, 1431, 1432, 1435};

    explicit WelcomeWizard_Page4Dlg(HWND parent);
    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

private:
    void EnableButtons(bool on);
    int RunImport(size_t kind, const OlderVersionSource& source);
    void ShowFinished(size_t kind, int number);

    NComboBox versions;
    std::array<NButton, 6> buttons;
    std::array<NStatic, 6> statuses;
    bool initialised = false;
};
