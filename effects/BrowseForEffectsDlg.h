#pragma once
// The effect browser: a dialog of effect previews of the shown picture from which the user picks
// an effect and its strength. Until it is built this is its least form: it shows nothing and
// answers Cancel, leaving the effect and the strength as they were given.
#include "platform/winapi.h"

class BrowseForEffectsDlg
{
public:
    BrowseForEffectsDlg(int dialog, HWND parent, int x, int y, int listControl, int cellWidth, int cellHeight)
        : dialog(dialog), parent(parent), x(x), y(y), listControl(listControl), cellWidth(cellWidth),
          cellHeight(cellHeight)
    {
    }

    INT_PTR DoModal() { return IDCANCEL; }

    int effect = 0;
    int strength = 1;

private:
    int dialog;
    HWND parent;
    int x;
    int y;
    int listControl;
    int cellWidth;
    int cellHeight;
};
