#pragma once
// The adjustment panel beside the shown picture. Until it is built this is its least form: it never
// opens with no window.
#include "platform/winapi.h"

class CImageAdjust
{
public:
    // True while the panel is shown.
    bool IsOpen() const { return open; }
    // Shows the panel beside the shown picture.
    void Open(HWND owner, HINSTANCE instance);
    // Places the panel's controls by the room there is.
    void Layout();
    // Hides the panel and destroys its controls.
    void Close();
    // The live preview over the shown picture: made again, or reset before a zoom change.
    void UpdatePreview(bool fast, bool redraw);
    void ResetPreview();
    // The panel's control notifications while it is open; true when taken.
    bool OnControlNotify(HWND control);
    bool OnEditChange(HWND control);
    bool OnButton(HWND control);
    // The panel's sliders (WM_HSCROLL of the main window).
    void OnHScroll(void* slider, int code);

private:
    bool open = false;
};
