#pragma once
// What the save-as dialog offers and computes without a window: its format list with the preset
// buttons and quality settings, the destination path, the quality that meets a file size, the
// recent folders and the temporaries of its preview.
#include "base/NString.h"

#include <functional>
#include <vector>

struct SaveAsFormat
{
    NString text;
    NString extension;
};

// Entry numbers (counted from 1) of the list that the presets and the settings name.
constexpr int kSaveEntryDocument = 1;
constexpr int kSaveEntryGif = 3;
constexpr int kSaveEntryJng = 5;
constexpr int kSaveEntryJpeg = 6;
constexpr int kSaveEntryJp2 = 7;
constexpr int kSaveEntryJxl = 8;
constexpr int kSaveEntryJxr = 9;
constexpr int kSaveEntryPng = 14;
constexpr int kSaveEntryWebp = 21;
constexpr int kFixedSaveEntries = 21;

// The preset buttons and the custom one, by control identifier.
constexpr int kPresetJxl = 1012;
constexpr int kPresetWebp = 1013;
constexpr int kPresetJpeg = 1008;
constexpr int kPresetPng = 1009;
constexpr int kPresetDocument = 1011;
constexpr int kPresetCustom = 1010;

// The 21 fixed entries, then "PLUGIN - <name>" for every loaded plug-in that can write.
std::vector<SaveAsFormat> SaveAsFormats();
// The preset button of an entry; the custom button for every other entry.
int PresetButtonForEntry(int entry);
// The entry of a preset button; 0 for the custom button and any other control.
int EntryForPresetButton(int button);
// Whether the entry has a quality of its own; its quality (100 for those without), and setting it.
bool EntryHasQuality(int entry);
int EntryQuality(int entry);
void SetEntryQuality(int entry, int quality);

// The folder, a separator when it lacks one, and the base name with the extension replaced; the
// base name alone while the folder is empty. Empty when the result would not fit 259 units.
NString ComposeDestinationPath(const WCHAR* folder, const WCHAR* baseName, const WCHAR* extension);
// The path with the extension after its last dot (in the file name) replaced, or appended.
NString ReplaceExtension(const WCHAR* path, const WCHAR* extension);
// The file-name and folder parts of a path.
NString FileNamePart(const WCHAR* path);
NString FolderPart(const WCHAR* path);

// The quality whose file comes nearest the target size (KB) from below, from the size each
// quality gives (KB): measured at 50 and 85, then walked up or down one step at a time.
int FindQualityForSize(int targetKb, const std::function<int(int quality)>& sizeAtQuality);

// Puts the folder at the front of the recent list, once, keeping at most kMaxRecentFolders.
constexpr size_t kMaxRecentFolders = 20;
void PutRecentFolderFirst(std::vector<NString>& recent, const WCHAR* folder);

// A new empty file "orv<random>.<extension>" in the user's temporary folder, made so that no other
// file can be met under its name; empty when none can be made.
NString MakeTemporaryFile(const WCHAR* extension);

// The text of the language file's key, or the English fallback while the file has none.
NString LanguageTextOr(const WCHAR* section, const WCHAR* key, const WCHAR* fallback);
