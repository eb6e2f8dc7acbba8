#pragma once
// The second row of the main window's rebar: the skinned tabs Common, QuickFix, Edit, Create and
// Organize, each with its tool bar in the third row. Selecting a tab swaps the tool bar, ends the
// editors' tools and keeps the editing tabs out of reach while the shown file cannot be edited;
// the control keeps the tab and button states in step with the program, answers the tool bars'
// tool-tip requests and paints its strip from the skin.
#include "image/NImage.h"
#include "platform/comctl/CommCtrl.h"
#include "ui/NTabCtrl.h"
#include "ui/NToolBar.h"

#include <span>
#include <vector>

// One position of a tab's tool bar: its command (0 a separator), its index into the tab's tool-tip
// list and whether it is a whole drop-down button.
struct MainToolBarButton
{
    int command;
    int tip;
    bool dropDown;
};

// The positions of a tab's tool bar, empty outside 0 to 4.
std::span<const MainToolBarButton> MainToolBarButtons(int tab);

// The program's state as the tabs and the buttons follow it.
struct MainTabFacts
{
    bool browserShowing = false;
    bool hasImage = false;    // CurrentImage exists
    bool validPicture = false;
    int format = 0;
    bool animationActive = false;
    int displayMode = 0;
    bool frameCentreOpen = false;
    bool adjustPanelOpen = false;
    int mediaLoadState = 0;
    int fileCount = 0;
    bool scanRunning = false;
    bool slideShowRunning = false;
    bool canUndo = false;
    bool canRedo = false;
    int quickFixTool = 0;
    int objectTool = 0;
    bool objectsOnClipboard = false;
    // The format can be written and the shown file exists and is not read-only.
    bool writableFile = false;
};

bool IsEditablePicture(const MainTabFacts& facts);
// Several frames or pages of a format that is no animation, video or sound: QuickFix stays usable.
bool IsMultiFrameException(const MainTabFacts& facts);
// The tab a selection lands on.
int FallBackTab(int tab, const MainTabFacts& facts);
// Bit n set for an enabled tab n.
unsigned EnabledTabs(const MainTabFacts& facts);

// A button's state; -1 leaves that side untouched.
struct ToolBarButtonState
{
    int command;
    int enabled;
    int pressed;
};
std::vector<ToolBarButtonState> ToolBarButtonStates(int tab, const MainTabFacts& facts);

class MyMainTabCtrl : public NTabCtrl
{
public:
    enum Tab
    {
        kTabCommon = 0,
        kTabQuickFix = 1,
        kTabEdit = 2,
        kTabCreate = 3,
        kTabOrganize = 4,
        kTabCount = 5
    };

    ~MyMainTabCtrl() override;

    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSelChange(NMHDR* header) override;

    // Sets the control up once it exists as a child of the rebar; the current tab stays -1 until
    // the first selection.
    virtual bool Initialize();
    virtual bool SelectTab(int tab);
    // False while the control is not set up.
    virtual bool UpdateToolBarStates();
    // Lets go of the icons, fonts and pictures before a skin or language change and at the end.
    virtual void ReleaseResources();

    int TabHeight() const { return tabHeight; }
    int ToolBarHeight() const { return toolBarHeight; }
    int CurrentTab() const { return currentTab; }
    bool TabEnabled(int tab) const { return tab >= 0 && tab < static_cast<int>(tabBits.size()) && tabBits[tab]; }

    NToolBar toolBars[kTabCount];

private:
    void CreateFonts();
    void DeleteFonts();
    void BuildToolBar(int tab);
    void Paint(HWND window);
    void DrawTab(HDC dc, int tab, const RECT& item);
    void DrawTabBackground(HDC dc, const RECT& item, int state);
    void DrawActiveTabBackground(HDC dc, const RECT& item);

    int tabHeight = 0;
    int toolBarHeight = 0;
    bool tracking = false;
    bool hovering = false;
    HFONT normalFont = nullptr;
    HFONT selectedFont = nullptr;
    HFONT hoverFont = nullptr;
    HIMAGELIST icons = nullptr;
    NImage bandBackground;
    NImage logo;
    NImage fullScreenLogo;
    NImage tabStrip;
    NImage activeTab;
    int currentTab = -1;
    std::vector<bool> tabBits;
};

// The text of a tool bar's tool-tip request for the current tab, cut at 79 characters; false when
// the command is not on the current tab's tool bar or its entry is missing.
bool BuildToolBarToolTips(MyMainTabCtrl& tabs, NMTTDISPINFOW* info);
// The same over a given tab and tool-tip list.
bool ToolTipTextFor(int tab, int command, const std::vector<NString>& tips, WCHAR* buffer, int capacity);
