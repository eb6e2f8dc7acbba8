#pragma once
// The default open-with list, built when the stored list is empty: an installed older version of
// the product, the desktop's image editor and a few common viewers and editors, each found through
// its desktop entry. The older-version test also tells the welcome wizard's import page which
// versions it can take data from.
#include "base/AppSettingsStore.h"
#include "base/NString.h"

#include <vector>

// The versions an older installation may have, oldest first.
inline constexpr int kOlderVersions[] = {17, 18, 19};

// "Orvanta Vistrel <version>", the older version's name, and its settings key under
// HKEY_CURRENT_USER, "Software\Orvanta\<name>".
NString OlderVersionName(int version);
NString OlderVersionKeyPath(const WCHAR* name);

// The older version's program file when its installer recorded it (its "AppDir" under the
// installation's machine hive) and its user has settings (a "SkinName" value); false otherwise.
bool FindOlderVersionProgram(NString& path, int version);
// The desktop's image editor; false when none is installed.
bool FindPhotoshopPath(NString& path);
// Appends the path of every known program that is installed, in the table's order; true when the
// list holds at least one entry afterwards.
bool AddDefaultOpenWithPrograms(std::vector<NString>& paths);

// The store's host with the default open-with list of the finders above: version 18, the image
// editor, then the known programs, each named by its file name.
class OpenWithDefaultsHost : public AppSettingsHost
{
public:
    void AddDefaultOpenWithPrograms(std::vector<NString>& paths, std::vector<NString>& descriptions) override;
};
