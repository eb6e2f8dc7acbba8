#pragma once
// The in-house library's diagnostic log "_NLogMsg.txt" beside the program.
#include "platform/kernel/WinTypes.h"

// Appends one time-stamped line and copies the text to the debugger output.
// False only when the program's own path cannot be had.
bool WriteNLogMessage(const WCHAR* format, ...);
// Appends the line, then shows the text in a message box captioned "Tolib"; true when closed with OK.
bool ShowNLogMessage(const WCHAR* format, ...);

// The line format every log of the program shares: "YYYY/MM/DD hh:mm:ss: " in UTC, the message, CR LF,
// stored as UTF-8 and appended with one write, so that lines of several threads stay whole. A file
// that cannot be opened loses the line silently.
void AppendLogLine(const WCHAR* logPath, const WCHAR* message);

// Who shows the boxes of ShowNLogMessage: the window framework installs its own skinned box while
// the application object lives; null restores the system's box. Returns the one installed before.
using NMessageBoxPresenter = int (*)(const WCHAR* caption, const WCHAR* text);
NMessageBoxPresenter SetNMessageBoxPresenter(NMessageBoxPresenter presenter);
