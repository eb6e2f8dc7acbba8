#pragma once
// The folders the browser showed last, newest first, as the address bar lists them, and the
// user's favourite folders. Both live in the settings under the product's key, their paths
// scrambled as the settings store keeps path lists.
#include "base/NString.h"

#include <vector>

inline constexpr int kFolderHistoryLength = 30;
inline constexpr int kFavouritesLength = 50;
extern std::vector<NString> FolderHistory;
extern std::vector<NString> Favourites;

// "BrowserDirCount" and "BrowserDirs1".. into FolderHistory, unless the privacy setting keeps no
// list; SaveFolderHistory writes them back under the same rule.
void LoadFolderHistory();
void SaveFolderHistory();
// Puts the folder first (an equal entry, case ignored, moves there), keeping at most
// kFolderHistoryLength entries.
void AddToFolderHistory(const WCHAR* folder);

// "BrowserBookmarksCount" and "BrowserBookmarks1".. into Favourites and back.
void LoadFavourites();
void SaveFavourites();
// Appends the current directory unless Favourites holds it (case ignored); true when appended.
bool AddCurrentFolderToFavourites();
