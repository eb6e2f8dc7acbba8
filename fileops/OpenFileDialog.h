#pragma once
// The open dialog's panel of our own (template "OPENDLGADD"): a preview of the selected file with
// its size, colours, file size, memory size and format, and the browser's folder history for quick
// jumps. Main_OpenFileDialog (fileops/MediaOpening.h) runs the dialog with it. UI thread.
#include "base/NString.h"
#include "platform/winapi.h"

#include <vector>

// The preview picture's size and where a picture of the size is drawn in it: scaled down to fit,
// never enlarged, centred.
constexpr int kOpenPreviewWidth = 184;
constexpr int kOpenPreviewHeight = 123;
struct OpenPreviewPlace
{
    int x, y, width, height;
};
OpenPreviewPlace PlaceOpenPreview(int width, int height);

// "2", "16", "256", "65K" or "16,7M" for the depth; empty for any other.
NString ColoursText(int bitsPerPixel);
// The memory a picture takes: "%2.2f KB" below 10 KB, else "%2.2f MB".
NString MemorySizeText(int bitsPerPixel, int width, int height);

// Fills the panel for the file: preview and numbers when it loads, empty ones when it does not; a
// file that cannot be read or holds fewer than 20 bytes leaves the panel as it is. False then.
bool ShowOpenPreview(HWND panel, const WCHAR* path);

// The hook procedure of the panel inside the open dialog.
UINT_PTR CALLBACK OpenDialogHook(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);

// The browser's folder history, newest first; with load set the browser first reads it from the
// settings. The application gives the source; without one the list is empty.
using FolderHistorySource = std::vector<NString> (*)(bool load);
void SetOpenDialogFolderHistory(FolderHistorySource source);
