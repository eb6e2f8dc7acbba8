#pragma once
// Fonts of the browser's lists and panels at a size in points, and the text of the last system
// error.
#include "platform/winapi.h"

#include <string>

// Replaces the font the reference holds by one made from the base font at the size in points (on
// the desktop's DPI), ClearType-natural, bold (700) or normal (400), italic and underlined as asked.
// True when the new font was made; the reference is null otherwise.
bool RecreateFont(HFONT& font, const LOGFONTW& base, int points, bool bold, bool italic, bool underline);
// The LOGFONT height of a size in points on a screen of the DPI.
int FontHeightForPoints(int points, int dpi);
// The system's text of the calling thread's last error, with the line break the system ends it
// with; "No error message has been recorded" when there is none, empty for a code without text.
std::u16string GetLastErrorText();
