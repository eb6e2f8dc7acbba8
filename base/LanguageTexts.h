#pragma once
// Texts of windows from the loaded language: menu items from the section "Menu", dialog controls
// and captions from the dialogs' own sections, combo boxes from "|"-separated lists. A text that
// is missing leaves the window's own (resource) text and writes one debugger line. All of them
// reach the language through the application object on every call; UI thread only.
#include "platform/kernel/WinTypes.h"

#include <memory>

// Item by command identifier, found in the menu's pop-ups too.
void ApplyMenuItemText(HMENU menu, const WCHAR* key, UINT commandId);
// Item at a position of exactly this menu: how pop-up entries, which have no identifier, get theirs.
void ApplyMenuItemTextByPosition(HMENU menu, const WCHAR* key, UINT position);
// A given text; the length is passed along to the menu as it is.
void SetMenuItemText(HMENU menu, const WCHAR* text, int length, UINT commandId);
void ApplyDlgItemText(HWND dialog, const WCHAR* section, const WCHAR* key, int controlId);
// The caption from the key "Title" of the section.
void ApplyWindowTitle(HWND window, const WCHAR* section);
// Empties the combo box, adds the items of the list text and selects the index (-1: none).
void FillComboFromLanguage(HWND comboBox, const WCHAR* section, const WCHAR* key, int selectIndex);

constexpr int kLanguageTextItemUnits = 260;
struct LanguageTextItem
{
    WCHAR text[kLanguageTextItemUnits];
};
// The items of a "|"-separated text (or of the fallback when the text is empty), each cut to 259
// units; count is one more than the number of "|" in the first 2047 units.
std::unique_ptr<LanguageTextItem[]> GetLanguageTextArray(const WCHAR* section, const WCHAR* key, int& count,
                                                         const WCHAR* fallback);
