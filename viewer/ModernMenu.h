#pragma once
// The skinned menu panel that slides out from the main window's top-left corner: the commands of
// the classic menu as collapsible groups, the most used of them first, over a title strip that
// shows the product and the shown file and moves the main window when dragged. Closed, the panel
// is an invisible hit area over the title strip's gripper; a click there opens it. Choosing an
// item posts its command to the main window as the classic menu does. UI thread only.
#include "image/NImage.h"
#include "ui/NButtonBar2.h"
#include "ui/NWindow.h"
#include "viewer/ModernMenuItem.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// Whether choosing the command counts for the most-used group: not the online services' own
// items, nothing outside 200-50000, and none of navigation, zoom, view styles, sorting, tool
// choices, undo, help and settings.
bool IsCountableCommand(UINT command);
// What the menu needs of the online services, which live above it; the application sets both.
struct ModernMenuOnline
{
    std::function<bool(UINT)> isOnlineItem;
    std::function<void(const WCHAR*)> openWebTarget;
};
void SetModernMenuOnline(ModernMenuOnline online);
const ModernMenuOnline& CurrentModernMenuOnline();
// A classic menu text as the panel shows it: every "&" removed, cut at the first tab into the
// label (without "...") and the accelerator text.
void SplitMenuText(const WCHAR* text, NString& label, NString& accelerator);
// The used-commands file: "UsedCommands.ini" in the per-user folder of the program (made when
// missing); empty when there is none.
NString UsedCommandsPath();

class ModernMenu : public NWindow
{
public:
    // The strip across the main window's top: title, file name, the menu's caption beside the
    // gripper and the feedback link; it drags, maximises and restores the main window.
    class TitleBar : public NWindow
    {
    public:
        void PreCreate(CREATESTRUCTW& cs) override;
        bool RegisterClassEx(WNDCLASSEXW& wc) override;
        void OnCreate() override;
        void OnPaint(HDC dc) override;
        void OnDestroy(WPARAM wParam, LPARAM lParam) override;
        LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

        // Set by the panel when it starts opening, cleared when it has closed.
        void SetMenuOpen(bool open);
        bool MenuOpen() const { return menuOpen; }
        // The window it moves, the main window unless a test gives its own.
        void SetMovedWindow(HWND window) { moved = window; }
        bool TopEdgeMarked() const { return topEdgeMark; }

    private:
        void OnLeftDown(POINT client);
        void OnDrag();
        void ReleaseFonts();
        HWND Moved() const;

        NImage buffer;
        NImage gripper, gripperOpen;
        HFONT titleFont = nullptr, subTitleFont = nullptr, menuFont = nullptr, linkFont = nullptr;
        COLORREF backColor = 0, titleColor = 0, subTitleColor = 0, menuColor = 0;
        NString caption, linkText;
        int captionLeft = 0;
        RECT linkRect{};
        bool menuOpen = false;
        bool dragging = false;
        bool topEdgeMark = false;
        POINT dragReference{};
        HWND moved = nullptr;
    };

    ModernMenu();
    ~ModernMenu() override;

    void PreCreate(CREATESTRUCTW& cs) override;
    void OnCreate() override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The classic menu the items, their texts and states come from; the main window's unless set.
    void SetClassicMenu(HMENU menu) { classicMenu = menu; }
    // The tick count the animations run on; a test gives its own.
    void SetClock(std::function<DWORD()> clock);
    // Called as the panel starts opening: the main window sets the states its pop-ups get only as
    // they open (the slideshow pop-up's).
    void SetBeforeOpen(std::function<void()> hook) { beforeOpen = std::move(hook); }

    // The whole tree from the classic menu, then the most-used group from the file.
    void BuildItems();
    // The children of a classic pop-up appended to the parent, one level of sub-menus below them.
    void BuildItemsFromMenu(HMENU menu, ModernMenuItem& parent, int depth = 0);
    // Refills groups 6, 7 and 8 from the classic pop-ups 5, 6 and 7.
    virtual void RebuildSubMenus();
    void RebuildMostUsedGroup();

    // The used-commands list: loaded (countable entries only; false without a file), saved, and
    // counted when a command is chosen (the list then sorted by count, highest first).
    bool LoadUsedCommands();
    bool SaveUsedCommands();
    void RecordUse(UINT command);
    const std::vector<std::pair<UINT, UINT>>& UsedCommands() const { return usedCommands; }

    // Every item's rectangle from the scroll origin; the flags keep the tops as the starts or the
    // targets of a group animation.
    void Layout(bool storeStarts, bool storeTargets);
    ModernMenuItem* HitTest(POINT client);
    void StartGroupAnimation(ModernMenuItem* item, bool expand);
    void SetOpen(bool open);
    // Draws the panel into its layered window at that alpha.
    virtual void UpdateLayered(int alpha);
    // Places the panel and its title bar over the top of the main window (not in full screen).
    virtual void UpdatePosition();
    // Shows or hides (the ShowWindow command) the panel, its title bar and its window-button bar,
    // those of them that exist.
    void ShowWindows(int command);

    const std::vector<ModernMenuItem>& Items() const { return items; }
    std::vector<ModernMenuItem>& Items() { return items; }
    bool IsClosed() const { return closed; }
    int PanelWidth() const { return width; }
    int MaximumWidth() const { return maxWidth; }
    int ScrollOrigin() const { return scrollOrigin; }
    int ContentHeight() const { return contentHeight; }
    bool GroupAnimating() const { return animating; }
    // The top-level items the last drawing showed.
    int TopLevelItemsDrawn() const { return topLevelDrawn; }
    // The size of the top band ("ModernMenuGripperOpen") and of the closed panel's gripper.
    SIZE TopBand() const { return SIZE{gripperOpen.width, gripperOpen.height}; }
    SIZE Gripper() const { return SIZE{gripper.width, gripper.height}; }

    TitleBar titleBar;
    NButtonBar2 windowButtons;

protected:
    // The skin's sizes, colours and pictures, read once at creation.
    virtual void ReadSkin();
    // Skin values.
    int topLevelHeight = 16, topLevelGap = 16, itemHeight = 16;
    COLORREF backColor = 0, separatorColor = 0, topLevelColor = 0, topLevelHoverColor = 0, itemColor = 0,
             itemHoverColor = 0, itemDisabledColor = 0;
    int backAlpha = 255;
    int topLevelFontSize = 16, itemFontSize = 16;
    NImage gripper, gripperOpen, menuCold, menuHot, menuDisabled, topLevelCold, topLevelHot;
    int maxWidth = 0;
    LOGFONTW itemFont{};
    // The groups and their shown items, as the open panel draws them.
    void DrawItems(HDC dc);

private:
    enum class Animation
    {
        None,
        Opening,
        Closing,
        Expanding,
        Collapsing
    };
    DWORD Now() const;
    HWND MainWindow() const;
    int ClientWidth() const;
    int ClientHeight() const;
    HMENU Classic() const;
    void OnTimerTick();
    void TickGroupAnimation(DWORD elapsed);
    void OnLeftUp(POINT client);
    void OnDragMove(POINT screen);
    void OnWheel(int delta);
    void ChooseItem(ModernMenuItem& item);
    ModernMenuItem* ExpandedGroup();
    void CreateWindowButtons();

    std::vector<ModernMenuItem> items;
    std::vector<std::pair<UINT, UINT>> usedCommands;
    bool usedCommandsLoaded = false;
    HMENU classicMenu = nullptr;
    std::function<DWORD()> clock;
    std::function<void()> beforeOpen;
    bool closed = true;
    int width = 0;
    DWORD animationStart = 0;
    Animation animation = Animation::None;
    int scrollOrigin = 0;
    int contentHeight = 0;
    bool animating = false;
    ModernMenuItem* pending = nullptr;
    ModernMenuItem* animated = nullptr;
    // Dragging the list: the cursor at the last move and the distance moved since the button went down.
    bool captured = false;
    POINT dragLast{};
    int dragDistance = 0;
    int topLevelDrawn = 0;
};
