#pragma once
// The browser's centre view: the content list with, around it, the browser tool bar in its rebar,
// the status line with the selection summary and the loader's progress, the thumbnail-size slider
// and the back and forward history of the folders shown. The bars live from the frame's opening to
// its closing; the list is made again at every folder load.
#include "base/NString.h"
#include "browser/BrowserListView.h"
#include "browser/FolderFilter.h"
#include "image/NImage.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/winapi.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"
#include "ui/NReBar.h"
#include "ui/NScrollbar.h"
#include "ui/NToolBar.h"
#include "ui/NToolTip.h"

#include <memory>
#include <vector>

class BrowserFrame;
class BrowserDirectoryTreeView;

// The browser tool bar's commands, left to right (0 for a separator).
inline constexpr int kBrowserToolBarButtons[17] = {
    40182, 40183, 40200, 0, 40204, 0, 40208, 40203, 40215, 0, 40206, 0, 40202, 40205, 40217, 0, 40216};
// The thumbnail widths the slider allows.
inline constexpr int kThumbWidthMin = 80;
inline constexpr int kThumbWidthMax = 450;

// The width after a click on minus or plus: 2 % of the old width, cut toward 0, within the limits.
int ThumbWidthAfterStep(int width, bool plus);
// The width for the cursor over the track: 80 at its left end, 450 at its right end, within the limits.
int ThumbWidthOnTrack(int cursorX, int trackLeft, int barWidth, int step);
// The status line's text: " total: n (size) - selected: m (size)".
NString SelectionStatusText(const WCHAR* totalLabel, int fileCount, double totalBytes,
                            const WCHAR* selectedLabel, int selectedCount, double selectedBytes);

class BrowserContentView
{
public:
    // The new-folder dialog: a sub-folder of the folder the browser shows.
    class CreateFolderDlg;
    // The search filter bar above the list (browser/SearchFilterDlg.h).
    class SearchFilterDlg;

    // The line under the list: the selection summary at the left, the loader's text at the right
    // and a thin progress line along the top.
    class StatusWindow : public NColorWindow
    {
    public:
        ~StatusWindow() override;
        void OnCreate() override;
        void OnPaint(HDC dc) override;
        void OnDestroy(WPARAM wParam, LPARAM lParam) override;
        LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

        NString leftText, totalLabel, selectedLabel, rightText;
        HFONT font = nullptr;
        COLORREF backColor = 0, textColor = 0, progressColor = 0;
        int done = 0, total = 0;
        NImage buffer;
    };

    // The miniature-size slider: minus, a track with a grip, plus; it edits the thumbnail size
    // settings and redraws the list as it goes.
    class MyThumbSizeSlider : public NWindow
    {
    public:
        ~MyThumbSizeSlider() override;
        void PreCreate(CREATESTRUCTW& cs) override;
        void OnCreate() override;
        void OnPaint(HDC dc) override;
        void OnDestroy(WPARAM wParam, LPARAM lParam) override;
        LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
        // One step of a drag along the track: 1 start, 0 move, -1 end, at the cursor's client x.
        void Drag(int phase, int cursorX);
        void UpdateToolTip();
        // A click on minus (false) or plus (true), as a button release there applies it.
        void Step(bool plus);

        BrowserContentView* view = nullptr;
        BYTE tracking = 0, hovering = 0;
        NImage bar, grip;
        RECT minusRect{}, trackRect{}, plusRect{};
        NToolTip toolTip;
        double aspect = 1.0;

    private:
        // The new width into the settings with the height in the aspect, then the list laid out again.
        void ApplyWidth(int width, double heightPerWidth);
        int BarWidth() const { return bar.width; }
        int BarHeight() const { return bar.height; }
    };

    BrowserContentView();
    ~BrowserContentView();
    BrowserContentView(const BrowserContentView&) = delete;
    BrowserContentView& operator=(const BrowserContentView&) = delete;

    // The bars of an opening frame: the tool bar in its rebar, the slider and the status line as
    // children of the main window, and the three heights the layout reads. False for a null frame.
    bool Create(BrowserFrame* owner, int viewStyle);
    // Destroys the list and the bars.
    bool Destroy();
    bool CreateToolBar();
    void EnableToolButton(int command, bool enable);
    // The enabled states of the tool bar's buttons, as UpdateToolStates sets them.
    void UpdateToolButtons();
    // The tool tip of a tool-bar button; false for any other command.
    bool GetToolTipText(NMTTDISPINFOW* info);
    // The status line's selection summary, set and repainted; the text is returned.
    NString FormatSelectionStatus();
    // The loader's progress on the status line.
    void SetProgress(int done, int total, const WCHAR* text);

    // The folders shown, newest first; the index 0 is the newest.
    bool AddToBrowseHistory(const WCHAR* folder);
    bool BrowseBack(WCHAR* buffer, int size);
    bool BrowseForward(WCHAR* buffer, int size);
    const std::vector<NString>& BrowseHistory() const { return browseHistory; }
    int BrowseHistoryIndex() const { return browseIndex; }

    HWND ReBarWindow() { return reBar.GetHwnd(); }
    HWND ToolBarWindow() { return toolBar.GetHwnd(); }
    HWND StatusWindowHandle() { return statusWindow.GetHwnd(); }
    HWND SliderWindow() { return sizeSlider.GetHwnd(); }
    HWND SearchFilterWindow() { return searchFilter; }
    SearchFilterDlg* SearchBar() { return searchBar.get(); }
    // The search bar's buttons placed and enabled for the selection, and its texts renewed.
    void UpdateSearchBar(bool texts);

    BrowserListView list;
    BrowserFrame* frame = nullptr;
    NToolBar toolBar;
    NReBar reBar;
    int reBarHeight = 0;
    int searchFilterHeight = 0;
    int statusHeight = 0;
    StatusWindow statusWindow;
    MyThumbSizeSlider sizeSlider;
    HWND searchFilter = nullptr;
    // What the search filter bar holds; the folder load reads it.
    BrowserFilterState filter;

private:
    std::unique_ptr<SearchFilterDlg> searchBar;
    NImage coldImages, hotImages, disabledImages, bandBackground;
    std::vector<NString> browseHistory;
    int browseIndex = 0;
    WCHAR toolTipText[80] = {};
};

class BrowserContentView::CreateFolderDlg : public NDialog
{
public:
    static constexpr int kResource = 347;
    // The tree, when given, re-expands its selected node after a folder was made.
    explicit CreateFolderDlg(HWND parent, BrowserDirectoryTreeView* tree = nullptr);
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

private:
    void Refuse(const WCHAR* key);
    BrowserDirectoryTreeView* tree;
    NButton okButton, cancelButton;
};
