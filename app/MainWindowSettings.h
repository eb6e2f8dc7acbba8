#pragma once
// The main window's way into the settings dialog and the welcome wizard.
#include "platform/kernel/WinTypes.h"

// Runs the settings dialog on the page, the main window serving its pages.
void OpenSettingsDialog(int startPage);
// Runs the welcome wizard, the main window serving its pages.
void OpenWelcomeWizard();
