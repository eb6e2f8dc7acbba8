// The modern menu's least form.
#include "viewer/ModernMenu.h"

void ModernMenu::PreCreate(CREATESTRUCTW& cs)
{
    cs.lpszClass = u"TVQModernMenu";
    NWindow::PreCreate(cs);
}

void ModernMenu::RebuildSubMenus() {}
void ModernMenu::UpdateLayered(int) {}
void ModernMenu::UpdatePosition() {}

void ModernMenu::ShowWindows(int command)
{
    for (HWND window : {GetHwnd(), titleBar.GetHwnd()})
        if (window)
            ShowWindow(window, command);
}
