// The search filter bar: its switches, buttons and menus, the action grid's layout and the two
// search boxes with their delayed refresh.
#include "browser/SearchFilterDlg.h"
#include "browser/BrowserFrame.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/MenuTexts.h"
#include "base/NLanguage.h"
#include "imagefile/NImageFileType.h"
#include "ui/DpiHelpers.h"
#include "ui/NMenuBar.h"
#include "ui/NSkin.h"
#include "ui/NToolTip.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace searchfilter
{
// Gives an empty text when no application object exists, so callers can set it on a control
// without a check.
NString BarText(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}

std::vector<NString> BarTextList(const WCHAR* section, const WCHAR* key)
{
    // A missing list gives none; the language's own lookup would stop at a message.
    std::vector<NString> list;
    // The key is first read as a single text. Only when that is not empty is the list looked up,
    // so an absent key never reaches GetTextList.
    NWinApp* app = NGetWinApp();
    if (app && !app->GetLanguage().GetText(section, key, true).IsEmpty())
        app->GetLanguage().GetTextList(section, key, list);
    return list;
}

// The index is the date choice and the value its menu command. The numbers do not run in step with
// the index (choice 1 is 41095, choice 2 is 41094), so conversions go through this table and not
// through arithmetic.
constexpr UINT kDateCommands[11] = {41092, 41095, 41094, 41096, 41097, 41098,
                                    41099, 41100, 41101, 41102, 41103};

// One button of the action grid. OnCommand, Layout, IconOf and ApplyLanguageTexts read these rows,
// so a new button also needs a place in Layout's columns and a case in OnCommand.
struct ActionButton
{
    int id;
    // The text key in the language section "Dlg_Browser".
    const WCHAR* key;
    int icon;
    UINT command; // 0: a menu
    // When set, Layout enables the button only for a selection made up of pictures alone;
    // otherwise one selected item of any kind is enough.
    bool imagesOnly;
};
// The row order carries no meaning, as rows are found by id. The place on screen comes from
// kColumns in Layout.
constexpr ActionButton kActions[9] = {
    {1049, u"Btn1", 31, 40812, true}, {1050, u"Btn4", 34, 40811, true}, {1048, u"Btn2", 32, 40832, false},
    {1052, u"Btn9", 39, 40810, true}, {1047, u"Btn8", 38, 0, true},     {1053, u"Btn3", 33, 0, false},
    {1054, u"Btn6", 36, 0, true},     {1055, u"Btn5", 35, 0, false},    {1051, u"Btn7", 37, 0, false},
};

// Null for an id outside the grid, which includes the two filter buttons 1056 and 1057.
const ActionButton* ActionOf(int id)
{
    for (const ActionButton& action : kActions)
        if (action.id == id)
            return &action;
    return nullptr;
}

// The media and date filter buttons have no row in kActions, so their icons are given here. Any
// other unknown id gives -1.
int IconOf(int id)
{
    if (id == 1057)
        return 14;
    if (id == 1056)
        return 51;
    const ActionButton* action = ActionOf(id);
    return action ? action->icon : -1;
}

// These are the ids that OnCommand answers with a menu: the kActions rows with command 0 and the
// two filter buttons. Keep the three places in step, or a button shows an arrow without a menu.
bool HasDropDown(int id)
{
    return id == 1057 || id == 1056 || id == 1051 || id == 1055 || id == 1047 || id == 1053 || id == 1054;
}

void GreyItem(HMENU menu, UINT id, bool grey)
{
    EnableMenuItem(menu, id, MF_BYCOMMAND | (grey ? MF_GRAYED : MF_ENABLED));
}

void CheckItem(HMENU menu, UINT id)
{
    CheckMenuItem(menu, id, MF_BYCOMMAND | MF_CHECKED);
}

// Climbs two levels, from a search box to the bar and from the bar to the main window. Null as
// soon as one of them has no parent.
HWND MainWindowOf(HWND window)
{
    HWND dialog = window ? GetParent(window) : nullptr;
    return dialog ? GetParent(dialog) : nullptr;
}
} // namespace searchfilter

using namespace searchfilter;

// Pure rules -------------------------------------------------------------------------------------

void SearchFilterGrid(int clientWidth, const int fullWidths[3], SearchFilterCell cells[3])
{
    // The columns start further right at 144 and 192 DPI (408 instead of 390 before scaling),
    // while the three width limits stay the same at every DPI.
    const int dpi = GetDpi();
    const int x0 = dpi == 144 || dpi == 192 ? 408 : 390;
    const int c0 = ScaleByDpi(x0), c1 = ScaleByDpi(x0 + 115), c2 = ScaleByDpi(x0 + 230);
    const int L1 = ScaleByDpi(570), L2 = ScaleByDpi(650), L3 = ScaleByDpi(740);
    const int W = clientWidth;
    // As the window narrows the columns shrink to 28 from right to left: the third below L3, the
    // second below L2, the first below L1. Where scaling changes nothing, a width of 600 gives the
    // first column its full width at 390, the second 28 at 505 and the third 28 at 541.
    cells[0] = {c0, W < L1 ? 28 : fullWidths[0]};
    if (W < L1)
        cells[1] = {c0 + 36, 28};
    else
        cells[1] = {c1, W < L2 ? 28 : fullWidths[1]};
    // The third column moves up beside the second once that one has shrunk; only with a full
    // second column does it stand at its own place c2.
    if (W < L1)
        cells[2] = {c0 + 72, 28};
    else if (W < L2)
        cells[2] = {c1 + 36, 28};
    else
        cells[2] = {c2, W < L3 ? 28 : fullWidths[2]};
}

// An empty list answers false, and a single path of type 0 or of a sound, video or slideshow list
// type is enough to make the whole answer false.
bool PathsAreImagesOnly(const std::vector<NString>& paths)
{
    if (paths.empty())
        return false;
    for (const NString& path : paths)
    {
        const NImageFileType type = FileNameToFileType(path);
        if (type == 0 || type == kFileTypeSND || type == kFileTypeVID || type == kFileTypeQSLLIST)
            return false;
    }
    return true;
}

// Gives -1 for a command outside the table. ShowTimeMenu relies on this, because a menu closed
// without a choice returns 0.
int BrowserContentView::SearchFilterDlg::DateChoiceOfCommand(UINT command)
{
    for (int i = 0; i < 11; ++i)
        if (kDateCommands[i] == command)
            return i;
    return -1;
}

// A choice outside 0 to 10 gives the command of choice 0, so the time menu always has an entry to
// check.
UINT BrowserContentView::SearchFilterDlg::CommandOfDateChoice(int choice)
{
    return choice >= 0 && choice <= 10 ? kDateCommands[choice] : kDateCommands[0];
}

// When set, the hook is called in place of showing a popup and its result counts as the chosen
// command. It is one static object shared by every bar.
std::function<UINT(HMENU)>& BrowserContentView::SearchFilterDlg::MenuHook()
{
    static std::function<UINT(HMENU)> hook;
    return hook;
}

// The bar ----------------------------------------------------------------------------------------

BrowserContentView::SearchFilterDlg::SearchFilterDlg(BrowserFrame* owner) : frame(owner)
{
    modal = 0;
}

BrowserContentView::SearchFilterDlg::~SearchFilterDlg() = default;

BrowserFrame* BrowserContentView::SearchFilterDlg::Frame()
{
    return frame;
}

// switches and kSearchFilterSwitchIds run in parallel, so a position in one is valid in the other.
// OnCommand also uses the null result as its test that an id is not a switch.
NSwitchBox* BrowserContentView::SearchFilterDlg::SwitchOf(int id)
{
    for (int i = 0; i < 7; ++i)
        if (kSearchFilterSwitchIds[i] == id)
            return &switches[i];
    return nullptr;
}

// Pairs buttons with kSearchFilterButtonIds by position, as SwitchOf does for the switches; null
// for an unknown id.
NButton* BrowserContentView::SearchFilterDlg::ButtonOf(int id)
{
    for (int i = 0; i < 11; ++i)
        if (kSearchFilterButtonIds[i] == id)
            return &buttons[i];
    return nullptr;
}

// Sets only the captions that depend on nothing but the language. The four extension switches and
// the media and date buttons change with the tab and the date choice, so UpdateFilterTexts writes
// those.
void BrowserContentView::SearchFilterDlg::ApplyLanguageTexts()
{
    for (const ActionButton& action : kActions)
        SetItemText(action.id, BarText(u"Dlg_Browser", action.key));
    SetItemText(1042, BarText(u"Dlg_Browser", u"Favorites"));
    SetItemText(1041, BarText(u"Dlg_Browser", u"Duplicates"));
    SetItemText(1043, BarText(u"Dlg_Browser", u"Portraits"));
}

BOOL BrowserContentView::SearchFilterDlg::OnInitDialog()
{
    // While this is false OnCommand does not copy switch states or post a refresh, so commands
    // arriving during the set-up have no effect on the filter.
    Initialised = false;
    NDialog::OnInitDialog();
    const COLORREF disabledText = SkinColour(u"CheckBoxBrowserTextColorDisabled");
    const COLORREF checkedText = SkinColour(u"CheckBoxBrowserTextColorChecked");
    const COLORREF defaultText = SkinColour(u"CheckBoxBrowserTextColorDefault");
    const COLORREF hoverText = SkinColour(u"CheckBoxBrowserTextColorHover");
    for (int i = 0; i < 7; ++i)
    {
        switches[i].AttachDlgCheckBox(kSearchFilterSwitchIds[i], this, 0);
        switches[i].SetHoverBorder(true);
        switches[i].SetTextColours(true, disabledText, checkedText, defaultText, hoverText);
    }
    // Every creation of the dialog starts with all filters off; StoreFilterState at the end
    // carries that over to the content view.
    std::fill(std::begin(ExtensionFilters), std::end(ExtensionFilters), BYTE{0});
    DuplicatesFilter = PortraitsFilter = 0;
    DateChoice = FavouritesFilter = 0;

    // Both images stay invalid without a skin or when loading fails, and the buttons then go
    // without the face or the arrow.
    NImage face, arrow;
    if (NSkin* skin = CurrentSkin())
    {
        if (skin->LoadSkinImage(face, u"BrowserSearchFilterButton", false))
            face.PremultiplyAlpha();
        if (skin->LoadSkinImage(arrow, u"ComboBoxDropDown", false))
            arrow.PremultiplyAlpha();
    }
    const COLORREF normal = SkinColour(u"BrowserContentViewTextColorDefault");
    const COLORREF hot = SkinColour(u"BrowserContentViewTextColorHilight");
    const COLORREF disabled = SkinColour(u"BrowserContentViewTextColorDisabled");
    for (int i = 0; i < 11; ++i)
    {
        const int id = kSearchFilterButtonIds[i];
        NButton& button = buttons[i];
        button.AttachDlgButton(id, this, IconOf(id));
        button.CreateToolTip(true);
        if (face.valid)
            button.SetBackgroundStrip(face);
        button.SetHoverBorder(true);
        if (HasDropDown(id) && arrow.valid)
            button.SetArrowImage(arrow);
        button.SetTextColours(normal, hot, disabled);
    }
    // Remembers the size of one button per column as the dialog was created. This must come before
    // the first Layout: measured afterwards, a column shrunk to 28 would take 28 as its full
    // width. The third column is measured on 1051, its bottom button.
    static constexpr int kColumnHeads[3] = {1049, 1050, 1051};
    for (int column = 0; column < 3; ++column)
        if (HWND button = GetDlgItem(hwnd, kColumnHeads[column]))
            GetWindowRect(button, &columnRects[column]);
    LoadBackgroundImage(u"SearchFilterDlgBack", false, false);
    UpdateFilterTexts();
    if (frame && frame->PaneFont)
        SetFont(frame->PaneFont);
    // The key must be set before the attach, because AttachDlgItem writes the placeholder into the
    // box.
    nameSearch.placeholderKey = u"Search";
    nameSearch.AttachDlgItem(1038, this);
    metadataSearch.placeholderKey = u"SearchEXIF";
    metadataSearch.AttachDlgItem(1045, this);
    Initialised = true;
    face.Destroy();
    arrow.Destroy();
    // Runs after both boxes are attached, as it reads their texts; an untouched box stores its
    // placeholder text.
    StoreFilterState();
    return FALSE;
}

// The control objects let go of their windows before the base class handles the destruction. For
// the search boxes, Detach also destroys the clear button and frees the fonts and the brush.
void BrowserContentView::SearchFilterDlg::OnDestroy()
{
    for (NSwitchBox& box : switches)
        box.Detach();
    nameSearch.Detach();
    metadataSearch.Detach();
    for (NButton& button : buttons)
        button.Detach();
    Initialised = false;
    NDialog::OnDestroy();
}

// Brings the captions in line with the active tab and DateChoice. It runs at set-up and after each
// of the two filter menus, whether or not something was chosen.
void BrowserContentView::SearchFilterDlg::UpdateFilterTexts()
{
    if (!frame || !hwnd)
        return;
    // Captions of the first four switches for tabs 0 to 3. A switch stands for a position and not
    // for a fixed extension: the first one means JPG on tab 0 and MP3 on tab 3.
    static constexpr std::array<const WCHAR*, 4> kRows[4] = {
        {u"JPG", u"PNG", u"MP4", u"MKV"},
        {u"GIF", u"JPG", u"PNG", u"TIF"},
        {u"AVI", u"MP4", u"MKV", u"WMV"},
        {u"MP3", u"WMA", u"OGG", u"FLAC"},
    };
    static constexpr const WCHAR* kMediaKeys[4] = {u"View_Browser_MediaFilter1", u"View_Browser_MediaFilter2",
                                                   u"View_Browser_MediaFilter3",
                                                   u"View_Browser_MediaFilter4"};
    // Kept when no row matches, that is for a tab outside 0 to 3 in any view but the audio folder.
    NString media = u"Default";
    const int tab = AppSettings.BrowserActiveTab;
    for (int row = 0; row < 4; ++row)
    {
        // The audio folder view matches row 3 whatever the tab is. The loop goes on after a match,
        // so row 3 wins: on tab 1 the switches first get GIF to TIF and then MP3 to FLAC.
        const bool matches = row < 3 ? tab == row : (tab == 3 || frame->ViewStyle == kViewStyleAudioFolder);
        if (!matches)
            continue;
        for (int i = 0; i < 4; ++i)
            SetItemText(kSearchFilterSwitchIds[i], kRows[row][static_cast<size_t>(i)]);
        media = BarText(u"Menu", kMediaKeys[row]);
    }
    SetItemText(1057, media);
    const std::vector<NString> dates = BarTextList(u"Dlg_Browser", u"SearchFilterDateCBX");
    const int entry = DateChoice >= 0 && DateChoice <= 10 ? DateChoice : 0;
    // A translation with fewer entries shows the first.
    SetItemText(1056, entry < static_cast<int>(dates.size()) ? dates[static_cast<size_t>(entry)]
                      : dates.empty()                        ? NString()
                                                             : dates.front());
    for (int id : {1057, 1056})
        if (HWND button = GetDlgItem(hwnd, id))
            InvalidateRect(button, nullptr, TRUE);
}

// Places the grid for the current width and then enables the controls that depend on the selection
// and the view style. It has to run again when any of these change. The result is true in every
// case, even without a window.
bool BrowserContentView::SearchFilterDlg::Layout()
{
    if (!hwnd)
        return true;
    RECT client{};
    GetClientRect(hwnd, &client);
    int fullWidths[3];
    int heights[3];
    // Only the sizes of the remembered rectangles are used; the positions come from
    // SearchFilterGrid and the row offsets below.
    for (int c = 0; c < 3; ++c)
    {
        fullWidths[c] = columnRects[c].right - columnRects[c].left;
        heights[c] = columnRects[c].bottom - columnRects[c].top;
    }
    SearchFilterCell cells[3];
    SearchFilterGrid(client.right - client.left, fullWidths, cells);
    // Button ids by column, each from top to bottom.
    static constexpr int kColumns[3][3] = {{1049, 1048, 1053}, {1050, 1055, 1054}, {1052, 1047, 1051}};
    const int rows[3] = {ScaleByDpi(7), ScaleByDpi(36), ScaleByDpi(66)};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (HWND button = GetDlgItem(hwnd, kColumns[c][r]))
                SetWindowPos(button, nullptr, cells[c].x, rows[r], cells[c].width, heights[c],
                             SWP_NOACTIVATE | SWP_NOZORDER);
    if (!frame)
        return true;
    BrowserListView& list = frame->contentView.list;
    const int selected = list.GetSelectedCount();
    std::vector<NString> paths;
    list.GetSelectedPaths(paths);
    // The count is tested as well, so that an empty selection leaves all nine buttons disabled.
    const bool imagesOnly = selected > 0 && PathsAreImagesOnly(paths);
    for (const ActionButton& action : kActions)
        if (HWND button = GetDlgItem(hwnd, action.id))
            ::EnableWindow(button, action.imagesOnly ? imagesOnly : selected > 0);
    // Duplicates and portraits can be switched only in the two thumbnail styles. Disabling the
    // boxes leaves their check marks and filter fields as they are.
    const bool grouped =
        frame->ViewStyle == kViewStyleModernMiniatures || frame->ViewStyle == kViewStyleClassicMiniatures;
    for (int id : {1041, 1043})
        if (HWND box = GetDlgItem(hwnd, id))
            ::EnableWindow(box, grouped);
    return true;
}

// Copies the bar's fields and box texts into the content view's filter state. Call it before
// posting the refresh command, so that the new values are in place when the command is handled.
void BrowserContentView::SearchFilterDlg::StoreFilterState()
{
    if (!frame)
        return;
    BrowserFilterState& state = frame->contentView.filter;
    for (int i = 0; i < 4; ++i)
        state.extensions[i] = ExtensionFilters[i] != 0;
    state.duplicates = DuplicatesFilter != 0;
    state.portraits = PortraitsFilter != 0;
    state.dateChoice = DateChoice;
    // The rating is 0 or 1 here, taken from the favourites switch.
    state.rating = FavouritesFilter;
    // A box without a window leaves the text stored earlier untouched.
    if (nameSearch.GetHwnd())
        state.searchText = nameSearch.Text();
    if (metadataSearch.GetHwnd())
        state.metadataText = metadataSearch.Text();
}

// Posting lets the current handler finish before the main window acts. The zero high word and
// lParam give the message the form of a menu command.
void BrowserContentView::SearchFilterDlg::PostToMain(UINT command)
{
    if (HWND main = GetParent(hwnd))
        PostMessageW(main, WM_COMMAND, command, 0);
}

// With returnCommand set the result is the chosen command, or 0 when the menu was closed without a
// choice. Without it the result says nothing about the choice, and callers should ignore it.
UINT BrowserContentView::SearchFilterDlg::TrackMenu(HMENU popup, HWND button, bool returnCommand)
{
    if (AppSettings.GeneralOwnerdrawnMenu)
        SetMenuOwnerDraw(popup, true);
    // Comes after the owner-draw step, so a hook receives the popup in the state in which it would
    // be shown.
    if (MenuHook())
        return MenuHook()(popup);
    RECT r{};
    GetWindowRect(button, &r);
    const UINT flags = returnCommand ? TPM_RETURNCMD : 0;
    NWinApp* app = NGetWinApp();
    NWinThreadData* thread = app ? app->GetThreadData() : nullptr;
    if (thread && thread->menuBar)
        return static_cast<UINT>(thread->menuBar->TrackPopupMenu(popup, r.left, r.bottom, flags));
    // Without a menu bar object the main window owns the popup, so with no TPM_RETURNCMD Windows
    // sends the command there.
    return static_cast<UINT>(TrackPopupMenuEx(popup, flags, r.left, r.bottom, GetParent(hwnd), nullptr));
}

// Shows the menu of buttons 1047, 1053, 1054 and 1055, opened afresh for each click so that texts
// and greyed items match the current state.
void BrowserContentView::SearchFilterDlg::ShowToolMenu(int id, HWND button)
{
    const WCHAR* name = id == 1047   ? u"PRINTDROPDOWNMENU"
                        : id == 1053 ? u"BROWSERMANAGETOOLSMENU"
                        : id == 1054 ? u"BROWSERCREATETOOLSMENU"
                                     : u"FILEOPERATIONPOPUP";
    HMENU menu = LoadMenuW(InstanceHandle, name);
    // A popup is tracked through the first submenu of the loaded menu. The submenu belongs to its
    // parent, so destroying the parent frees both.
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (!popup)
    {
        if (menu)
            DestroyMenu(menu);
        return;
    }
    const bool noPicture = CurrentImage == nullptr;
    switch (id)
    {
    case 1047:
        ApplyPrintMenuTexts(popup);
        GreyItem(popup, 205, noPicture);
        GreyItem(popup, 40888, noPicture);
        break;
    case 1053:
    {
        ApplyToolsMenuTexts(popup);
        BrowserHost* host = GetBrowserHost();
        GreyItem(popup, 41060, !(host && host->AnimationBarActive()));
        break;
    }
    case 1054:
        ApplyCreateMenuTexts(popup);
        break;
    default:
        ApplyFileContextMenuTexts(popup);
        if (noPicture)
        {
            for (UINT item : {40120u, 40705u, 40815u, 41038u})
                GreyItem(popup, item, true);
            // This entry is addressed by its position counted from 0, the eleventh in the popup.
            // Adding or moving entries above it in the resource requires a new number here.
            EnableMenuItem(popup, 10, MF_BYPOSITION | MF_GRAYED);
        }
        break;
    }
    TrackMenu(popup, button, false);
    DestroyMenu(menu);
}

// Picks the date filter. The choice is stored first, then the refresh is posted and the focus goes
// to the main window; closing the menu without a choice changes nothing.
void BrowserContentView::SearchFilterDlg::ShowTimeMenu(HWND button)
{
    HMENU menu = LoadMenuW(InstanceHandle, u"BROWSERTIMEFILTERPOPUP");
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (popup)
    {
        ApplySearchFilterDateTexts(popup);
        CheckItem(popup, CommandOfDateChoice(DateChoice));
        // The returned command becomes a table index: 41094, for example, gives choice 2.
        const int choice = DateChoiceOfCommand(TrackMenu(popup, button, true));
        if (choice >= 0)
        {
            DateChoice = choice;
            StoreFilterState();
            PostToMain(kCommandRefreshBrowser);
            if (HWND main = GetParent(hwnd))
                SetFocus(main);
        }
    }
    if (menu)
        DestroyMenu(menu);
    UpdateFilterTexts();
}

// Combines tab, view style, grouping and sort order in one menu. The tab is handled here; any
// other chosen command is passed on to the main window.
void BrowserContentView::SearchFilterDlg::ShowMediaMenu(HWND button)
{
    HMENU menu = LoadMenuW(InstanceHandle, u"BROWSERMEDIAFILTERPOPUP");
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (popup)
    {
        ApplyMediaFilterMenuTexts(popup);
        // The tab is clamped to 0 to 3 so that the checked command stays within 41086 to 41089.
        CheckItem(popup, 41086 + static_cast<UINT>(std::clamp(AppSettings.BrowserActiveTab, 0, 3)));
        static constexpr std::pair<int, UINT> kStyles[] = {{5, 40929}, {6, 40042}, {1, 40045}, {3, 40754}};
        for (const auto& [style, item] : kStyles)
            if (AppSettings.BrowserStyle == style)
                CheckItem(popup, item);
        // Indexed by the grouping mode, so rating (6) checks 40935. The table ends at mode 14;
        // modes 15 and 16, similar pictures and photo content, leave no grouping entry checked.
        static constexpr UINT kGroups[15] = {40977, 40978, 40981, 40982, 40979, 40980, 40935, 40939,
                                             40936, 40937, 40938, 41041, 41042, 41057, 41058};
        if (AppSettings.GeneralGroupOrder >= 0 && AppSettings.GeneralGroupOrder < 15)
            CheckItem(popup, kGroups[AppSettings.GeneralGroupOrder]);
        // The row is the sort order, the column the direction with ascending second: order 0
        // checks 233 when ascending and 235 when descending.
        static constexpr UINT kSorts[5][2] = {
            {235, 233}, {237, 232}, {236, 234}, {40848, 40847}, {40849, 40850}};
        if (AppSettings.GeneralSortOrder >= 0 && AppSettings.GeneralSortOrder < 5)
            CheckItem(popup, kSorts[AppSettings.GeneralSortOrder][AppSettings.GeneralSortAscending ? 1 : 0]);
        const UINT chosen = TrackMenu(popup, button, true);
        // The four tab commands are consecutive, so the offset is the tab: 41088 gives tab 2. A
        // result of 0 means that nothing was chosen.
        if (chosen >= 41086 && chosen <= 41089)
        {
            AppSettings.BrowserActiveTab = static_cast<int>(chosen - 41086);
            PostToMain(kCommandRefreshBrowser);
            if (HWND main = GetParent(hwnd))
                SetFocus(main);
        }
        else if (chosen != 0)
            PostToMain(chosen);
    }
    if (menu)
        DestroyMenu(menu);
    UpdateFilterTexts();
}

LRESULT BrowserContentView::SearchFilterDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    HWND sender = reinterpret_cast<HWND>(lParam);
    // A zero high word is BN_CLICKED; other notifications of a switch are left to the base class.
    if (HIWORD(wParam) == 0 && SwitchOf(id))
    {
        // Duplicates and portraits are never on together.
        const int other = id == 1041 ? 1043 : id == 1043 ? 1041 : 0;
        // The switch just clicked wins. Turning on 1041 while 1043 is on clears 1043, and this
        // happens before the states are read below so that the filter never holds both.
        if (other && SwitchOf(id)->GetCheck() && SwitchOf(other)->GetCheck())
        {
            SwitchOf(other)->SetCheck(false);
            if (HWND box = SwitchOf(other)->GetHwnd())
            {
                InvalidateRect(box, nullptr, TRUE);
                UpdateWindow(box);
            }
        }
        if (Initialised)
        {
            // All switches are read again and not just the clicked one, since the exclusion above
            // may have changed a second one.
            for (int i = 0; i < 4; ++i)
                ExtensionFilters[i] = switches[i].GetCheck() ? 1 : 0;
            FavouritesFilter = SwitchOf(1042)->GetCheck() ? 1 : 0;
            DuplicatesFilter = SwitchOf(1041)->GetCheck() ? 1 : 0;
            PortraitsFilter = SwitchOf(1043)->GetCheck() ? 1 : 0;
            StoreFilterState();
            PostToMain(kCommandRefreshBrowser);
        }
    }
    // A command that did not come from a control has no sender; the button is then looked up by
    // id, as the menus are placed by its rectangle.
    HWND button = sender ? sender : GetDlgItem(hwnd, id);
    switch (id)
    {
    case 1048:
    case 1049:
    case 1050:
    case 1052:
        if (const ActionButton* action = ActionOf(id))
            PostToMain(action->command);
        break;
    case 1051:
        if (BrowserHost* host = GetBrowserHost())
            host->ShowSlideShowMenu(button);
        break;
    case 1047:
    case 1053:
    case 1054:
    case 1055:
        ShowToolMenu(id, button);
        break;
    case 1056:
        ShowTimeMenu(button);
        break;
    case 1057:
        ShowMediaMenu(button);
        break;
    default:
        break;
    }
    return NDialog::OnCommand(wParam, lParam);
}

// The search boxes -------------------------------------------------------------------------------

BrowserContentView::SearchFilterDlg::SearchEdit::~SearchEdit()
{
    FreeResources();
}

// When set, the hook takes the place of the window timer: it gets the box and the delay in
// milliseconds, with 0 meaning stop.
std::function<void(HWND, UINT)>& BrowserContentView::SearchFilterDlg::SearchEdit::TimerHook()
{
    static std::function<void(HWND, UINT)> hook;
    return hook;
}

// Each handle is cleared after its deletion, so repeated calls are harmless. AttachDlgItem, Detach
// and the destructor all rely on that.
void BrowserContentView::SearchFilterDlg::SearchEdit::FreeResources()
{
    for (HFONT* font : {&normalFont, &italicFont})
        if (*font)
        {
            DeleteObject(*font);
            *font = nullptr;
        }
    if (brush)
        DeleteObject(brush);
    brush = nullptr;
}

NString BrowserContentView::SearchFilterDlg::SearchEdit::Placeholder() const
{
    return BarText(u"Dlg_Browser", placeholderKey);
}

// At most 260 characters, with longer text cut; empty without a window. The placeholder is
// returned like typed text, so use IsPlaceholder to tell them apart.
NString BrowserContentView::SearchFilterDlg::SearchEdit::Text()
{
    WCHAR text[261] = {};
    if (hwnd)
        GetWindowTextW(hwnd, text, 261);
    return text;
}

// Decided by the text alone, ignoring case: typing the placeholder's own words counts as an
// untouched box.
bool BrowserContentView::SearchFilterDlg::SearchEdit::IsPlaceholder()
{
    return CompareTextNoCase(Text(), Placeholder()) == 0;
}

// The box uses a single timer with id 1, so starting it again replaces a delay still running.
void BrowserContentView::SearchFilterDlg::SearchEdit::StartTimer(UINT milliseconds)
{
    if (TimerHook())
        TimerHook()(hwnd, milliseconds);
    else
        SetTimer(hwnd, 1, milliseconds, nullptr);
}

void BrowserContentView::SearchFilterDlg::SearchEdit::StopTimer()
{
    if (TimerHook())
        TimerHook()(hwnd, 0);
    else
        KillTimer(hwnd, 1);
}

bool BrowserContentView::SearchFilterDlg::SearchEdit::AttachDlgItem(int id, NWindow* parent)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW logFont = metrics.lfMenuFont;
    logFont.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    // Frees what an earlier attach created, before the new fonts and brush overwrite the handles.
    FreeResources();
    logFont.lfItalic = 0;
    normalFont = CreateFontIndirectW(&logFont);
    logFont.lfItalic = 1;
    italicFont = CreateFontIndirectW(&logFont);
    backColor = SkinColour(u"BrowserEditBackColor");
    textColor = SkinColour(u"BrowserEditTextColor");
    brush = CreateSolidBrush(backColor);
    // Fonts, colours and brush are made before this, because messages reaching the attached box
    // use them. If the attach fails they stay until Detach, the next attach or the destructor
    // frees them.
    const bool attached = NEdit::AttachDlgItem(id, parent);
    if (!attached)
        return false;
    // The clear button is a child of the edit box, so its click arrives as WM_COMMAND in this
    // class's WndProc. Without WS_VISIBLE it starts hidden.
    clearButton.Create(hwnd, u"x", WS_CHILD | BS_OWNERDRAW);
    if (HWND button = clearButton.GetHwnd())
        SetWindowPos(button, nullptr, ScaleByDpi(99), ScaleByDpi(2), ScaleByDpi(18), ScaleByDpi(17),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextW(hwnd, Placeholder());
    return true;
}

HWND BrowserContentView::SearchFilterDlg::SearchEdit::Detach()
{
    clearButton.Destroy();
    FreeResources();
    return NEdit::Detach();
}

LRESULT BrowserContentView::SearchFilterDlg::SearchEdit::OnMessageReflect(UINT message, WPARAM wParam,
                                                                          LPARAM lParam)
{
    if (message == WM_CTLCOLOREDIT)
    {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, textColor);
        SetBkColor(dc, backColor);
        // Windows paints the background with this brush but does not take ownership, so it must
        // live as long as the box is attached.
        return reinterpret_cast<LRESULT>(brush);
    }
    return NEdit::OnMessageReflect(message, wParam, lParam);
}

LRESULT BrowserContentView::SearchFilterDlg::SearchEdit::WndProc(HWND window, UINT message, WPARAM wParam,
                                                                 LPARAM lParam)
{
    HWND clear = clearButton.GetHwnd();
    switch (message)
    {
    case WM_COMMAND:
        // The click puts the placeholder back, and the short timer then takes the same store and
        // refresh path as a finished search.
        if (clear && reinterpret_cast<HWND>(lParam) == clear && IsWindowVisible(clear))
        {
            SetWindowTextW(window, Placeholder());
            StartTimer(15);
        }
        break;
    case WM_SETFOCUS:
        AcceleratorsEnabled = 0;
        // Emptying the box replaces the placeholder, which makes WM_SETTEXT below switch to the
        // plain font for typing.
        if (IsPlaceholder())
            SetWindowTextW(window, u"");
        break;
    case WM_KILLFOCUS:
        if (Text().IsEmpty())
        {
            SetWindowTextW(window, Placeholder());
            StopTimer();
        }
        AcceleratorsEnabled = 1;
        break;
    case WM_SETTEXT:
        // The text being replaced decides the font: the placeholder in italics, typed text plain.
        if (!IsPlaceholder())
        {
            if (italicFont)
                SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(italicFont), FALSE);
            if (clear)
                ShowWindow(clear, SW_HIDE);
        }
        else if (normalFont)
            SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(normalFont), FALSE);
        break;
    case WM_KEYDOWN:
        // A pending search is dropped as soon as another key goes down, so no refresh starts while
        // the user is still typing.
        StopTimer();
        break;
    case WM_KEYUP:
        StopTimer();
        // The search runs 1.5 seconds after the last key is released, or almost at once after
        // Enter.
        StartTimer(wParam == VK_RETURN ? 15 : 1500);
        return 0;
    case WM_TIMER:
        if (!IsPlaceholder() && clear)
            ShowWindow(clear, SW_SHOW);
        // Windows timers repeat, so it is stopped here to give one refresh per pause in typing.
        StopTimer();
        AcceleratorsEnabled = 1;
        // The box holds no pointer to its bar and finds it through the parent window. The state is
        // stored before the refresh is posted; a parent of another class skips the storing.
        if (HWND dialog = GetParent(window))
            if (NWindow* owner = FromHandle(dialog))
                if (auto* bar = dynamic_cast<SearchFilterDlg*>(owner))
                    bar->StoreFilterState();
        if (HWND main = MainWindowOf(window))
            PostMessageW(main, WM_COMMAND, kCommandRefreshBrowser, 0);
        return 0;
    default:
        break;
    }
    return NEdit::WndProc(window, message, wParam, lParam);
}
