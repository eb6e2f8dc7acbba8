#pragma once
// The scanning front end's side in the main window: the scan command's dialog, and the file each
// scan announces (WM_APP_SCANDONE) shown in the browser.
#include "platform/winapi.h"

class BrowserFrame;

// Runs the scan dialog modally; IDOK when a scan was started.
INT_PTR RunScanPhotosDialog(HWND owner);

// Reads the file the scanning program saved last and selects it in the browser: the current folder
// reloaded when the browser is showing, else the browser opened on the scan's output folder.
void OnScannedFileReady(BrowserFrame& browser, HWND mainWindow);
