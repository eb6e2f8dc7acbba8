#pragma once
// The in-house library's diagnostic log "_NLogMsg.txt" beside the program.
#include "platform/kernel/WinTypes.h"

// Appends one time-stamped line and copies the text to the debugger output.
// False only when the program's own path cannot be had.
bool WriteNLogMessage(const WCHAR* format, ...);
// Appends the line, then shows the text in a message box captioned "Tolib"; true when closed with OK.
bool ShowNLogMessage(const WCHAR* format, ...);
