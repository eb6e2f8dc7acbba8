#pragma once
// The frame and template centre at the right edge of the main window. Until it is built this is its
// least form: it opens and closes without a window.
#include "platform/winapi.h"

class CFrameCenter
{
public:
    // True while the centre is shown.
    bool IsOpen() const { return open; }
    // Shows the centre at the right edge; its templates are then loaded by LoadTemplates.
    void Open(HWND owner, HINSTANCE instance);
    bool LoadTemplates();
    // Places the template display and the options in the right-hand column.
    void Layout();
    // Hides the centre, stops its template loader and gives its margin back.
    void Close();
    // The shape template's preview over the shown picture: made again, or reset before a zoom change.
    void UpdateShapePreview(bool fast, bool redraw);
    void ResetPreview();

private:
    bool open = false;
};
