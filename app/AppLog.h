#pragma once
// The application's logs in the per-user folder and its information box. "_tvq.log" keeps the errors
// worth keeping and the text of every information box; "_FileLoad.log" traces the files the viewer
// opens and goes when the program ends. Each line is one open, append and close, so the writers need
// no lock and are called from the UI thread and the browser's workers; a line that cannot be written
// is lost silently. Messages are formatted into 2048 units and cut to 2047.
#include "platform/kernel/WinTypes.h"

// The per-user folder "Orvanta/Orvanta Vistrel Quelt 27" under the roaming application data, with the
// file name appended, into (path, count); its two folders are made when asked. False when the
// application-data folder cannot be had or the path does not fit 260 units: it is never cut.
bool PerUserFilePath(const WCHAR* fileName, bool createFolders, WCHAR* path, int count);

// Each answers true whatever happened.
bool WriteAppLog(const WCHAR* format, ...);
// The 8-bit texts are UTF-8.
bool WriteAppLogA(const char* format, ...);
bool WriteFileLoadLog(const WCHAR* format, ...);
// Deletes "_FileLoad.log" without making the folders; a missing file is no error.
void DeleteFileLoadLog();

// Logs the formatted text as it is, then shows it in a top-most information box owned by the main
// window (by none before it exists) and returns when the user closed it: the box's answer.
int ShowInfoMessage(const WCHAR* format, ...);
int ShowInfoMessageA(const char* format, ...);
