#pragma once
// The quick-fix retouch tools of the viewer. Until they are built this is their least form: no tool
// is ever selected and no selection exists.
#include "platform/winapi.h"

class CEditQuickFixHandler
{
public:
    ~CEditQuickFixHandler();

    // The program's instance, for the tools' dialogs and cursors.
    void SetInstance(HINSTANCE instance) { this->instance = instance; }
    // Closes the previous tool's dialog and state and switches to the tool (0 to 21; 0 none), with its
    // option dialog when asked.
    bool SelectTool(int tool, bool showOptions);
    int CurrentTool() const { return tool; }
    // The tool's help window; the answer whether to show it again next time (as it was given
    // while the help window is not built).
    bool ShowToolHelp(int tool, bool showAgain);
    // The selection rectangle in picture pixels; empty when there is none.
    RECT Selection() const { return selection; }
    // The tools' timer step (timer 7 of the main window).
    void OnTimer();
    // Draws the current tool's frame and marks over the viewer's picture.
    void DrawOverlay(HDC dc);
    // The tools' input on the main window; each answers 0.
    LRESULT OnKeyDown(UINT key);
    LRESULT OnMouseMove(HWND window, WPARAM keys, LPARAM point);
    LRESULT OnLButtonDown(HWND window, WPARAM keys, LPARAM point);
    LRESULT OnLButtonUp(HWND window);
    // A button click of the active tool's controls; true when the control is one of them.
    bool OnChildCommand(HWND control);
    // Whether the tool pans the picture while the cursor nears the edge (timer 7), and its end:
    // the capture released, timer 7 of the window killed and both speeds 0.
    bool IsAutoPanning() const { return autoPanning; }
    void StopAutoPan(HWND window);

private:
    HINSTANCE instance = nullptr;
    int tool = 0;
    RECT selection{};
    bool autoPanning = false;
    int panSpeedX = 0;
    int panSpeedY = 0;
    HCURSOR toolCursor = nullptr;
    HGDIOBJ gdiObject = nullptr;
};
