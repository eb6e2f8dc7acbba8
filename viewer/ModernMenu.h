#pragma once
// The skinned layered menu bar over the top of the main window with its title bar. Until it is built
// this is its least form: a child window that stays hidden and draws nothing.
#include "ui/NWindow.h"

class ModernMenu : public NWindow
{
public:
    class TitleBar : public NWindow
    {
    };

    void PreCreate(CREATESTRUCTW& cs) override;

    // Rebuilds the items of the top-level menus 5, 6 and 7 from the classic menu.
    virtual void RebuildSubMenus();
    // Draws the bar into its layered window at that alpha.
    virtual void UpdateLayered(int alpha);
    // Places the bar and its title bar over the top of the main window (not in full screen).
    virtual void UpdatePosition();
    // Shows or hides (the ShowWindow command) the bar, its title bar and its window-button bar,
    // those of them that exist.
    void ShowWindows(int command);

    TitleBar titleBar;
};
