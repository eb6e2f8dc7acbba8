#pragma once
// The drawing-object editor of the viewer. Until it is built this is its least form: no tool is ever
// selected and it holds no object.
#include "editor/EditObject.h"
#include "platform/winapi.h"

class CEditObjectsHandler
{
public:
    // The program's instance, for the tools' dialogs and cursors.
    void SetInstance(HINSTANCE instance) { this->instance = instance; }
    // Closes the current tool's option window and switches to the tool (0 none); with clear set the
    // selection rectangle is emptied.
    bool SelectTool(int tool, int extra, bool clear);
    int CurrentTool() const { return tool; }
    // Closes the style window, deletes every object and forgets the modified flag.
    void Reset();
    // The editor's input while the Edit tab is current.
    void OnKeyUp(UINT key);
    void OnRButtonDown(HWND window, WPARAM keys, LPARAM point);
    LRESULT OnKeyDown(HWND window, UINT key, LPARAM flags);
    LRESULT OnMouseMove(HWND window, WPARAM keys, LPARAM point);
    LRESULT OnLButtonDown(HWND window, WPARAM keys, LPARAM point);
    LRESULT OnLButtonUp(HWND window);
    LRESULT OnLButtonDblClk(HWND window, WPARAM keys, LPARAM point);
    // Whether a context click at the screen point is the editor's (its tool's own menu).
    bool TakesContextMenu(POINT screen) const;
    // Takes the shown picture into the editor when the Edit tab becomes current.
    void BeginEditing();
    // Whether the editor holds objects not yet merged into the picture.
    bool IsPending() const { return pending; }
    // Whether the objects changed since the picture was opened or saved.
    bool IsModified() const { return modified; }
    // Sets or clears the modified flag without an undo step; the caption of the window (none: no
    // caption) ends in "*" exactly while it is set.
    void SetModified(bool value, HWND captionWindow);
    // Draws the objects at the viewer's picture origin with the zoom; false without objects.
    bool DrawObjects(HDC dc, bool forExport, int width, int height, float zoom);

    EditObjectList objects;

private:
    HINSTANCE instance = nullptr;
    int tool = 0;
    bool pending = false;
    bool modified = false;
};
