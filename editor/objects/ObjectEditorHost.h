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
    // Shows the pop-up menu at the screen point through the main window's menu bar; the chosen
    // command, 0 when the menu was dismissed.
    virtual UINT TrackMenu(HMENU menu, int x, int y) = 0;
    // The fading notification of the skin picture of that name.
    virtual void ShowNotify(const char* pictureName) = 0;
    // The fade of the view with which a picture's load begins.
    virtual void ShowFadeOutOverlay() = 0;
    // The clipboard's picture as a picture object over the shown picture; false when none came.
    virtual bool PastePictureObject() = 0;
    // The shown picture changed under its objects (flattened): the view and the commands follow.
    virtual void RefreshAfterFlatten() = 0;

protected:
    ~ObjectEditorHost() = default;
};
