#pragma once
// The texts of the program's menus, from the section "Menu" of the language. Each menu has one
// table: item entries find their item by command identifier anywhere in the menu given, pop-up
// entries (which have no identifier) address a position of the menu given or of one of its
// pop-ups. The owner of a menu applies its table after loading the menu and before showing it;
// for a pop-up menu it passes the pop-up about to be shown. A missing key leaves the item's own
// text; an identifier or position the menu lacks changes nothing.
#include "platform/kernel/WinTypes.h"

#include <span>

enum class MenuTextKind : unsigned char
{
    Item,     // by command identifier
    PopUp,    // by position in the menu given
    SubPopUp, // by position in the pop-up at `parent` of the menu given
};

struct MenuTextEntry
{
    MenuTextKind kind;
    int value; // command identifier or position
    const WCHAR* key;
    int parent = -1;
};

struct MenuTextTable
{
    const char* name;
    std::span<const MenuTextEntry> entries;
};

// Two menus take their item texts from a list text of the section "Dlg_Browser".
struct MenuListTextEntry
{
    int item; // index in the list
    UINT commandId;
};

struct MenuListTextTable
{
    const char* name;
    const WCHAR* section;
    const WCHAR* key;
    std::span<const MenuListTextEntry> entries;
};

void ApplyMenuTextTable(HMENU menu, const MenuTextTable& table);
void ApplyMenuListTextTable(HMENU menu, const MenuListTextTable& table);

// Every table, for the checks of the language files.
std::span<const MenuTextTable* const> MenuTextTables();
std::span<const MenuListTextTable* const> MenuListTextTables();

void ApplyMainMenuTexts(HMENU menu);
void ApplyBrowserContextMenuTexts(HMENU menu);
void ApplyViewerContextMenuTexts(HMENU menu);
void ApplyVideoContextMenuTexts(HMENU menu);
void ApplyAudioContextMenuTexts(HMENU menu);
void ApplyNavigationMenuTexts(HMENU menu);
void ApplyAnimationMenuTexts(HMENU menu);
void ApplyFitMenuTexts(HMENU menu);
void ApplySlideShowMenuTexts(HMENU menu);
void ApplyBrowserStyleMenuTexts(HMENU menu);
void ApplySortMenuTexts(HMENU menu);
void ApplyGroupFilesMenuTexts(HMENU menu);
void ApplyFileContextMenuTexts(HMENU menu);
void ApplyRatingMenuTexts(HMENU menu);
void ApplyRotateMenuTexts(HMENU menu);
void ApplyResizeMenuTexts(HMENU menu);
void ApplySelectToolMenuTexts(HMENU menu);
void ApplyPrintMenuTexts(HMENU menu);
void ApplyFindDuplicatesMenuTexts(HMENU menu);
void ApplyOptimizeMenuTexts(HMENU menu);
void ApplyNewImageMenuTexts(HMENU menu);
void ApplyRepairToolMenuTexts(HMENU menu);
void ApplySelectionMenuTexts(HMENU menu);
void ApplyFreeSelectMenuTexts(HMENU menu);
void ApplyObjectMenuTexts(HMENU menu);
void ApplyCreateMenuTexts(HMENU menu);
void ApplyToolsMenuTexts(HMENU menu);
void ApplyMediaFilterMenuTexts(HMENU menu);
void ApplyFavouritesMenuTexts(HMENU menu);
void ApplyFolderTreeMenuTexts(HMENU menu);
void ApplyAlbumMenuTexts(HMENU menu);
void ApplyNewMediaMenuTexts(HMENU menu);
void ApplyBatchToolsMenuTexts(HMENU menu);
void ApplyDropMenuTexts(HMENU menu);
void ApplyRedEyeMenuTexts(HMENU menu);
void ApplyAudioFolderHeaderTexts(HMENU menu);
void ApplySearchFilterDateTexts(HMENU menu);
