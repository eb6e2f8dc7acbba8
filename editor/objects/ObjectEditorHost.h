#pragma once
// What the object editor needs of the main window, which lives above this library. The main window
// implements it and hands itself to its editor when it is made.
#include "platform/winapi.h"

class NUndoHistory;

class ObjectEditorHost
{
public:
    // The one undo history of the shown picture.
    virtual NUndoHistory& UndoHistory() = 0;
    virtual void UpdateCommandStates() = 0;
    // Whether the main tab control shows its Edit tab.
    virtual bool EditTabSelected() = 0;
    // The viewer follows a changed picture, repainting or not.
    virtual void RefreshAfterObjectChange(bool repaint) = 0;
    // Pans the view by the pixels, with repaint.
    virtual void PanView(int dx, int dy) = 0;

protected:
    ~ObjectEditorHost() = default;
};
