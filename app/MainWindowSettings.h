#pragma once
// The main window's way into the settings dialog.
#include "platform/kernel/WinTypes.h"

// Runs the settings dialog on the page, the main window serving its pages.
void OpenSettingsDialog(int startPage);
