// The browser's folder history and favourites, and where the settings keep them.
#include "browser/FolderHistory.h"

#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/NRegistry.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/WinNls.h"

#include <algorithm>
#include <string>

std::vector<NString> FolderHistory;
std::vector<NString> Favourites;

namespace
{
// A missing entry reads as the root of the file system.
constexpr WCHAR kMissingEntry[] = u"/";

std::u16string ValueName(const char16_t* prefix, int number)
{
    std::u16string name = prefix;
    for (char c : std::to_string(number))
        name.push_back(static_cast<char16_t>(c));
    return name;
}

void ReadList(const char16_t* countName, const char16_t* prefix, int limit, std::vector<NString>& list)
{
    NRegistry registry(HKEY_CURRENT_USER);
    const int count = std::clamp(registry.ReadInt(kSettingsKeyPath, countName, 0), 0, limit);
    list.clear();
    for (int i = 1; i <= count; ++i)
    {
        NString entry;
        registry.ReadStringScrambled(kSettingsKeyPath, ValueName(prefix, i).c_str(), kMissingEntry, entry);
        list.push_back(entry);
    }
}

void WriteList(const char16_t* countName, const char16_t* prefix, int limit, const std::vector<NString>& list)
{
    NRegistry registry(HKEY_CURRENT_USER);
    const int count = std::clamp(static_cast<int>(list.size()), 0, limit);
    registry.WriteInt(kSettingsKeyPath, countName, count);
    for (int i = 1; i <= count; ++i)
        registry.WriteStringScrambled(kSettingsKeyPath, ValueName(prefix, i).c_str(), list[static_cast<size_t>(i - 1)]);
}

bool Holds(const std::vector<NString>& list, const WCHAR* folder)
{
    return std::any_of(list.begin(), list.end(), [&](const NString& entry) { return lstrcmpiW(entry, folder) == 0; });
}
} // namespace

void LoadFolderHistory()
{
    if (AppSettings.PrivacyNoBrowsedDirsList)
        return;
    ReadList(u"BrowserDirCount", u"BrowserDirs", kFolderHistoryLength, FolderHistory);
}

void SaveFolderHistory()
{
    if (FolderHistory.size() > static_cast<size_t>(kFolderHistoryLength))
        FolderHistory.resize(kFolderHistoryLength);
    if (AppSettings.PrivacyNoBrowsedDirsList)
        return;
    WriteList(u"BrowserDirCount", u"BrowserDirs", kFolderHistoryLength, FolderHistory);
}

void AddToFolderHistory(const WCHAR* folder)
{
    if (!folder || !*folder)
        return;
    // The folder may be one of the entries that are about to move.
    const NString added(folder);
    std::erase_if(FolderHistory, [&](const NString& entry) { return lstrcmpiW(entry, added) == 0; });
    FolderHistory.insert(FolderHistory.begin(), added);
    if (FolderHistory.size() > static_cast<size_t>(kFolderHistoryLength))
        FolderHistory.resize(kFolderHistoryLength);
}

void LoadFavourites()
{
    ReadList(u"BrowserBookmarksCount", u"BrowserBookmarks", kFavouritesLength, Favourites);
}

void SaveFavourites()
{
    WriteList(u"BrowserBookmarksCount", u"BrowserBookmarks", kFavouritesLength, Favourites);
}

bool AddCurrentFolderToFavourites()
{
    WCHAR current[MAX_PATH] = {};
    if (!GetCurrentDirectoryW(MAX_PATH, current) || !*current || Holds(Favourites, current))
        return false;
    Favourites.emplace_back(current);
    return true;
}
