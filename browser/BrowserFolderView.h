#pragma once
// The browser's folder pane: four trees in one place of which one shows (folders, calendar,
// places, albums), and above them the commands bar with the favourites, the address bar with the
// folder history, the rescan button, the hidden-folders switch and the tab strip.
#include "browser/BrowserAlbumTreeView.h"
#include "browser/BrowserCalendarTreeView.h"
#include "browser/BrowserGeolocationTreeView.h"
#include "browser/BrowserDirectoryTreeView.h"
#include "platform/comctl/CommCtrl.h"
#include "ui/NButton.h"
#include "ui/NCheckBox.h"
#include "ui/NComboBox.h"
#include "ui/NDialog.h"
#include "ui/NDialogResizable.h"
#include "ui/NTabCtrl.h"
#include "ui/NTreeView.h"

#include <vector>

class BrowserFrame;

class BrowserFolderView
{
public:
    class FolderCommandsDlg : public NDialog
    {
    public:
        static constexpr int kResource = 514;
        FolderCommandsDlg();
        ~FolderCommandsDlg() override;

        void SetOwner(BrowserFrame* frame, BrowserFolderView* view);
        BOOL OnInitDialog() override;
        LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
        LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
        void OnSize() override;
        void ApplyLanguageTexts() override;
        BOOL OnCancel() override { return TRUE; }
        BOOL OnOK() override { return TRUE; }

        // The folder first in the history and on the path button.
        void AddToHistory(const WCHAR* folder);
        // Shows the tree of the selected tab and lays the browser out again.
        void ShowSelectedTree();
        // Places the bar's controls in its client area.
        void Layout();
        // The favourites pop-up below the favourites button.
        void ShowFavouritesPopup();

        HWND ComboWindow() { return historyCombo.GetHwnd(); }
        NTabCtrlSkinned& Tabs() { return tabs; }
        NButton& FavouritesButton() { return favouritesButton; }
        NButton& PathButton() { return pathButton; }
        NButton& RescanButton() { return rescanButton; }
        NSwitchBox& HiddenSwitch() { return hiddenSwitch; }
        NComboBox& HistoryCombo() { return historyCombo; }

    private:
        void BindTabs();
        void Rescan();

        BrowserFrame* frame = nullptr;
        BrowserFolderView* view = nullptr;
        NButton favouritesButton, pathButton, rescanButton;
        NSwitchBox hiddenSwitch;
        NTabCtrlSkinned tabs;
        NComboBox historyCombo;
        HIMAGELIST tabImages = nullptr;
        int tabHeight = 0;
        RECT favouritesRect{};
        bool ready = false;
    };

    // The modal editor of the favourites list.
    class BookmarksEditListDlg : public NDialogResizable
    {
    public:
        static constexpr int kResource = 349;
        explicit BookmarksEditListDlg(HWND owner);

        BOOL OnInitDialog() override;
        LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
        LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
        BOOL OnOK() override;
        void ApplyLanguageTexts() override;

        // The list's rows in order, and which are selected.
        std::vector<NString> Rows();
        std::vector<bool> Selection();
        void Select(const std::vector<bool>& selected);
        // The buttons' steps.
        void MoveUp();
        void MoveDown();
        void RemoveSelected();
        void RemoveAll();

    private:
        HWND List() { return GetDlgItem(hwnd, 1089); }
        void SwapRows(int upper);
        NButton buttons[6];
    };

    BrowserFolderView() = default;
    ~BrowserFolderView();
    BrowserFolderView(const BrowserFolderView&) = delete;
    BrowserFolderView& operator=(const BrowserFolderView&) = delete;

    // Creates the trees and the commands bar as children of the frame's main window.
    bool Create(BrowserFrame& frame);
    void Destroy();
    // Collapses and rebuilds the folder tree, then selects the current folder.
    void RescanTree();
    // The tree of the tab (0 folders, 1 calendar, 2 places, 3 albums), null while closed.
    HWND TreeWindow(int tab);
    HWND CommandsBarWindow() { return commands.GetHwnd(); }
    void AddToHistory(const WCHAR* folder) { commands.AddToHistory(folder); }

    BrowserDirectoryTreeView directoryTree;
    BrowserCalendarTreeView calendarTree;
    BrowserGeolocationTreeView placesTree;
    BrowserAlbumTreeView albumTree;
    FolderCommandsDlg commands;
};

// The favourites pop-up over the window (the main window) at the screen point.
void ShowFavouritesMenu(HWND owner, POINT at);
// Fills the favourites pop-up with the favourites after its first three items; false for any
// other menu.
bool FillFavouritesMenu(HMENU menu, HWND window);
// Opens favourite id - 40500; false when the id is none or its folder is missing (told).
bool OpenFavourite(UINT id);
inline constexpr UINT kFirstFavouriteCommand = 40500;
