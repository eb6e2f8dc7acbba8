#pragma once
// The classic menu bar of the main window, and the program's one store of command states: every
// command is enabled, grayed or checked in this menu, and the modern menu reads them back from it.
#include "image/NImage.h"
#include "ui/NMenuBar.h"

#include <functional>
#include <utility>

// Everything the command states are derived from, gathered in one place so that the rules can be
// applied to any menu.
struct CommandStateRecord
{
    int loadState = 0;          // MediaLoadState
    bool hasImage = false;      // CurrentImage is not null
    int format = 0;             // the shown file's format identifier
    int bitsPerPixel = 0;       // of the shown picture
    bool pictureValid = false;  // the shown picture holds pixels
    bool highDynamicRange = false; // a plug-in format that delivers high dynamic range
    int fileCount = 0;
    bool scanRunning = false;   // the viewer folder scan
    bool hasSelection = false;  // a rectangular selection
    bool tileView = false;
    int channelView = 0;
    int compareMode = 0;
    int sortOrder = 0;
    bool sortAscending = true;
    int groupOrder = 0;
    int browserStyle = 6;
    bool browserShown = false;  // open with its panes shown
    int browserSelected = 0;    // selected items of the browser's list
    bool canUndo = false;
    bool canRedo = false;
    bool animationActive = false;
    bool animationPlaying = false;
    bool adjustPanelOpen = false;
    int retouchTool = -1;       // -1 when none is chosen
    int objectTool = -1;        // -1 when none is chosen
    int mainTab = 0;
};

// The record of the program as it is now, from the shared state and the settings; the parts the
// shared state does not hold (browser, undo, animation, panels, tools) are left at their defaults.
CommandStateRecord CommandStatesFromSharedState();

// Sets the enabled and checked state of every command in the menu (and its pop-ups) for the record.
void ApplyCommandStates(HMENU menu, const CommandStateRecord& state);

// What the Edit pop-up's Paste and Copy need at the moment it opens.
struct PasteStateRecord
{
    int loadState = 0;
    int fileCount = 0;
    bool clipboardBitmap = false;
    bool clipboardFiles = false;
    int shownEntryFormat = 0;   // of the folder list's shown entry, by its name
    bool browserShown = false;
    int browserSelected = 0;
    bool hasImage = false;
};
void ApplyEditPopupStates(HMENU popup, const PasteStateRecord& state);

// The icon cell of a command in the menu icon strips, -1 for none.
int GetCommandIconIndex(UINT command);

// The icon of an item the program puts into its menus as it runs (an open-with program, an item of
// the online services), null for none; the source keeps the icons. The application sets the
// source, and the classic and the modern menu draw these icons in place of the strips' cells.
void SetMenuItemIconSource(std::function<HICON(UINT)> source);
HICON MenuItemIcon(UINT command);

class MyMainMenu : public NMenuBar
{
public:
    void OnCreate() override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    void OnInitMenuPopup(HMENU popup) override;
    void OnDrawItem(DRAWITEMSTRUCT* item, HMENU itemMenu) override;

    // Enables, disables and checks every command of the bar for the current state.
    virtual void UpdateCommandStates();
    // The "Menu" texts of the language on the bar's menu.
    void ApplyLanguageTexts();

    // The main window completes the record with what only it knows (browser, undo, tools).
    void SetStateSource(std::function<void(CommandStateRecord&, PasteStateRecord&)> source)
    {
        stateSource = std::move(source);
    }
    // The main window fills pop-ups whose items it keeps (the open-with programs) as they open.
    void SetPopupFiller(std::function<void(HMENU)> filler) { popupFiller = std::move(filler); }
    bool IsCreated() const { return created; }

    // The icon of a drawn item: its command's cell, the checked forms and the fixed icons of the
    // pop-up entries by their position.
    static int IconForItem(HMENU barMenu, HMENU itemMenu, UINT id, bool checked, int position);

private:
    void GatherStates(CommandStateRecord& state, PasteStateRecord& paste) const;

    NImage logo;
    bool created = false;
    std::function<void(CommandStateRecord&, PasteStateRecord&)> stateSource;
    std::function<void(HMENU)> popupFiller;
};
