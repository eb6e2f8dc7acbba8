#pragma once
// The pure parts of the main window's notifications, apart so that they can be checked without a
// window.
#include "platform/winapi.h"

// The item of the sort drop-down that the sort order and its direction check; 0 for none.
UINT SortMenuCheck(int order, bool ascending);
// The item of the browser-style drop-down that a style checks; 0 for none.
UINT StyleMenuCheck(int style);
// Checks the current choice in the pop-up of the sort (40202), style (40205) or group (40217)
// drop-down and clears the others; any other button's pop-up is left alone.
void CheckDropDownChoices(HMENU popup, UINT button);

// A click on a column of the content list: in the audio-folder style a tag column (after the
// third) sorts by its text and leaves the settings; otherwise the column becomes the sort order,
// the same column again turning the direction.
struct ColumnClickResult
{
    bool audioColumn = false;
    int order = 0;
    int ascending = 1;
};
ColumnClickResult ApplyColumnClick(int style, int column, int order, int ascending);
