#pragma once
// The settings dialog: a tree of fifteen pages over the main window, each page made when first
// chosen. Pages store their values into the settings record when the dialog is confirmed.
#include "platform/kernel/WinTypes.h"

// The start page is an index of the page list (0 general ... 14 photo backups); outside 0 to 14
// no page is shown until the user picks one.
void RunSettingsDialog(int startPage);

// The page a main-window command opens the dialog on, or -1 for a command that does not.
int SettingsStartPageForCommand(UINT command);
