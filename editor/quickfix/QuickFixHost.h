#pragma once
// What the quick-fix editor needs of the main window, which lives above this library. The main
// window implements it and hands itself to its editor when it is made.
#include "platform/winapi.h"

class CEditQuickFixHandler;
class EditObjectList;
class NImage;
class NUndoHistory;

class QuickFixHost
{
public:
    // The one undo history of the shown picture and the drawing objects recorded with it.
    virtual NUndoHistory& UndoHistory() = 0;
    virtual EditObjectList* DrawingObjects() = 0;
    // The viewer follows a changed picture; with commands the command states and a repaint too.
    virtual bool RefreshAfterPictureChange(bool refreshCommands) = 0;
    virtual void UpdateCommandStates() = 0;
    // Drops the viewer's scaled copy of the shown picture, so that the next paint shows the picture.
    virtual void DropCachedDisplayImage() = 0;
    virtual bool BrowserShowing() = 0;
    virtual void SetViewZoom(float zoom, bool resizeWindow) = 0;
    // Pans the view by the pixels with repaint; true when the offset changed.
    virtual bool PanPicture(int dx, int dy) = 0;
    virtual void UpdateViewPanState() = 0;
    // Places the window for a picture of that size on the screen.
    virtual void FitWindowToPicture(int width, int height) = 0;
    // Shows the pop-up menu at the screen point; the chosen command, 0 when dismissed.
    virtual UINT TrackMenu(HMENU menu, int x, int y) = 0;
    // The picture as a new picture object at the rectangle (picture pixels) on the Edit tab.
    virtual bool AddPictureObject(const NImage& picture, const RECT& rect) = 0;
    // The shown file's type (imagefile/NImageFileType.h).
    virtual int ShownFileKind() = 0;
    // The main window's quick-fix editor, for the clipboard commands that end its tool.
    virtual CEditQuickFixHandler& QuickFixEditor() = 0;
    // The tutorial's topic of that name.
    virtual void OpenHelpTopic(const WCHAR* topic) = 0;
    // The main tab control's tab (2 the Edit tab of the drawing objects).
    virtual void SelectMainTab(int tab) = 0;
    // The shown animation's bar closes when a pasted picture replaces it.
    virtual void CloseAnimation() = 0;

protected:
    ~QuickFixHost() = default;
};

// The main window registers itself for the clipboard commands once it exists (null at its end).
QuickFixHost* GetQuickFixHost();
void SetQuickFixHost(QuickFixHost* host);
