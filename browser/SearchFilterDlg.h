#pragma once
// The search filter bar above the content list: the media-type and time buttons, four extension
// switches, the favourites, duplicates and portraits switches, a file-name and a metadata search
// box, and nine buttons for the selected files in a grid that narrows with the window. Every change
// of the filter posts the browser's refresh; the folder load applies the state the bar holds.
#include "browser/BrowserContentView.h"
#include "ui/NButton.h"
#include "ui/NCheckBox.h"
#include "ui/NDialog.h"
#include "ui/NEdit.h"

#include <functional>

class BrowserContentView::SearchFilterDlg : public NDialog
{
public:
    static constexpr int kResource = 426;

    // A search box with a placeholder in italics, a clear button and a delayed refresh.
    class SearchEdit : public NEdit
    {
    public:
        ~SearchEdit() override;
        bool AttachDlgItem(int id, NWindow* parent) override;
        HWND Detach() override;
        LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
        LRESULT OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam) override;

        // The placeholder's key in section "Dlg_Browser", and its text.
        NString placeholderKey;
        NString Placeholder() const;
        // The box's text, at most 260 characters.
        NString Text();
        bool IsPlaceholder();
        NButton& ClearButton() { return clearButton; }
        // The refresh timer: started with its delay in milliseconds, or stopped (0). The tests put
        // their own in place of the window timer.
        static std::function<void(HWND, UINT)>& TimerHook();

    private:
        void StartTimer(UINT milliseconds);
        void StopTimer();
        void FreeResources();
        HFONT normalFont = nullptr;
        HFONT italicFont = nullptr;
        COLORREF backColor = 0, textColor = 0;
        HBRUSH brush = nullptr;
        NButton clearButton;
    };

    explicit SearchFilterDlg(BrowserFrame* frame);
    ~SearchFilterDlg() override;

    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    BOOL OnCancel() override { return TRUE; }
    BOOL OnOK() override { return TRUE; }

    // The switch texts and the two filter buttons' texts from the media tab, the style and the period.
    void UpdateFilterTexts();
    // Places the nine action buttons and enables them and the two grouping switches.
    bool Layout();
    // Copies the switches' states and the search texts into the content view's filter state.
    void StoreFilterState();

    BYTE ExtensionFilters[4] = {};
    BYTE DuplicatesFilter = 0;
    BYTE PortraitsFilter = 0;
    int DateChoice = 0;
    int FavouritesFilter = 0;
    bool Initialised = false;
    NSwitchBox switches[7];
    NButton buttons[11];
    SearchEdit nameSearch, metadataSearch;

    // The time menu's choice: the command's period (0 to 10), -1 for another command.
    static int DateChoiceOfCommand(UINT command);
    static UINT CommandOfDateChoice(int choice);
    // The menu a test can answer in place of the user: it gets the loaded pop-up and answers the
    // chosen command, 0 for a cancelled menu.
    static std::function<UINT(HMENU)>& MenuHook();

private:
    BrowserFrame* Frame();
    NSwitchBox* SwitchOf(int id);
    NButton* ButtonOf(int id);
    UINT TrackMenu(HMENU popup, HWND button, bool returnCommand);
    void ShowToolMenu(int id, HWND button);
    void ShowTimeMenu(HWND button);
    void ShowMediaMenu(HWND button);
    void PostToMain(UINT command);

    BrowserFrame* frame = nullptr;
    RECT columnRects[3] = {};
};

// The search filter bar's switch ids in member order, and its buttons' ids in member order.
inline constexpr int kSearchFilterSwitchIds[7] = {1036, 1037, 1039, 1040, 1042, 1041, 1043};
inline constexpr int kSearchFilterButtonIds[11] = {1057, 1056, 1049, 1050, 1051, 1048,
                                                   1055, 1047, 1053, 1054, 1052};
// The action grid at a client width and the current DPI: the x and width of each of the three
// columns (1049, 1048, 1053; 1050, 1055, 1054; 1052, 1047, 1051), given the full widths of the columns.

struct SearchFilterCell
{
    int x;
    int width;
};
void SearchFilterGrid(int clientWidth, const int fullWidths[3], SearchFilterCell cells[3]);
// Whether every path names a file with an image format (not unknown, sound, video or a list).
bool PathsAreImagesOnly(const std::vector<NString>& paths);
