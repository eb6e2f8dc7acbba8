// The main window's commands that change the shown picture or its drawing objects, and the
// endings they share.
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/ViewerGeometry.h"
#include "imagefile/NImageFile.h"

void MyMainWindow::ViewerFirst()
{
    if (browser.IsShowing())
        SendMessageW(hwnd, WM_COMMAND, kCommandSwitchMode, 0);
}

void MyMainWindow::PictureChanged()
{
    if (CurrentImage)
        UndoHistory().AddStep(CurrentImage->image, &objectEditor.objects);
    RefreshAfterImageChange(*this, true);
    UpdateCommandStates();
}

void MyMainWindow::SidePanelTail()
{
    const bool panelOpen = imageAdjust.IsOpen() || frameCenter.IsOpen();
    if (descriptionWindow.GetHwnd())
        ShowWindow(descriptionWindow.GetHwnd(), panelOpen ? SW_HIDE : SW_SHOW);
    if (panelOpen)
        thumbnailBar.SetVisible(false);
    else if (!browser.IsShowing())
        thumbnailBar.SetVisible(true);
    UpdateCommandStates();
    SendMessageW(hwnd, WM_COMMAND, 40116, 0);
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, 0);
    InvalidateRect(hwnd, nullptr, FALSE);
}

bool MyMainWindow::RunEditCommand(UINT) { return false; }
