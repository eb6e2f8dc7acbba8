#pragma once
// The list of installed languages that the settings dialog's language page and the welcome
// wizard's language page show: one row per language file beside the program (name, author, code,
// comment) with its flag, the current language selected, painted in the skin's colours.
#include "base/NString.h"
#include "platform/winapi.h"

// Columns, colours and rows of the list; grid lines when asked (scripts whose characters the
// lines would cut are shown without).
void SetUpLanguageList(HWND list, bool gridLines);
// The list's custom drawing; true when the notification was the list's and is answered.
bool DrawLanguageListItem(HWND dialog, LPARAM notification);
// The code of the selected and focused row; false without one, or for a code longer than the
// setting holds (no language file the program could load again has such a name).
bool SelectedLanguageCode(HWND list, NString& code);
