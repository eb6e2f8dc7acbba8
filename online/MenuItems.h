#pragma once
// The library's items in the program's menus: which ids go into which group, their texts in the
// product's language and what a click on one does.
#include "platform/kernel/WinTypes.h"

#include <string>
#include <vector>

namespace orvanta::app
{
// Group 1 (the Internet pop-up) holds 11, 1 and 17; no other group exists.
const std::vector<int>* MenuGroupItems(int group);
int MenuItemsCount(int group);
int MenuItemId(int group, int index);

std::string MenuItemLocalisationKey(int id);
// A new copy for the caller, released with cubra_FreeWideString.
char16_t* GetMenuItemTextById(int id);
// 1 asks the program to close; else 0 or the problem report's result.
int HandleMenuItem(HWND owner, int id);

// The bodies that belong to the app service's settings page and the update check.
void OpenServiceSettings();
int CheckForUpdateFromMenu(HWND owner);
} // namespace orvanta::app
