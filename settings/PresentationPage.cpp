// The presentation page of the settings dialog: full-screen and slideshow options and the
// slideshow's music list, which the page edits in place.
#include "settings/SettingsPages.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/DialogTexts.h"
#include "base/LanguageTexts.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/kernel/WStr.h"
#include "platform/shell/ShlObj.h"
#include "platform/winapi.h"
#include "settings/PageHelpers.h"
#include "ui/NMessageBox.h"
#include "ui/NSkin.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
using settingspages::IsClick;
using settingspages::PageText;

// Shows the presentation and slideshow options as controls and writes them back to the global
// AppSettings record. OnInitDialog attaches and fills the controls, OnCommand, OnNotify and
// DialogProc keep dependent controls in step while the page is open, and OnOK stores the boxes,
// combo choices and delay. The music list works differently: adding, removing and moving change
// AppSettings and the list view together, so OnOK has nothing left to store for it and OnCancel
// does not undo it. Row n of the list view stands for SlideShowMusicPath[n], and a change to one
// must be matched in the other.
constexpr int kMusicList = 1081;
constexpr int kDelayEdit = 1039;
// Counted in UTF-16 units, terminators included. A multiple selection puts the folder and the
// picked names into this one buffer, so it is far larger than a single path.
constexpr int kMusicResultUnits = 64000;
// Includes the terminator, so paths are cut to 259 units.
constexpr int kPathUnits = 260;

// The pointer to member lets one loop load the boxes and another store them from the same table.
struct PresentationBox
{
    int id;
    int AppSettingsRecord::*setting;
};
// The order counts: boxes[i] belongs to row i, and OnCommand reads boxes[3] as box 1052. A row
// inserted before that one needs the index changed too.
constexpr PresentationBox kPresentationBoxes[] = {
    {1051, &AppSettingsRecord::GeneralAlwaysStartInPresentationMode},
    {1053, &AppSettingsRecord::PresentationModeEnableAppSwitching},
    {1055, &AppSettingsRecord::PresentationModeShowDescriptionAlways},
    {1052, &AppSettingsRecord::TransitionEffectsInPresentationMode},
    {1040, &AppSettingsRecord::SlideShowWrapAround},
    {1041, &AppSettingsRecord::SlideShowPlayMediaTillEnd}};
constexpr int kPresentationGroups[] = {1090, 1087, 1091};
// The key finds the choices in the language texts; the setting holds the index of the selected
// choice.
struct PresentationList
{
    int id;
    const WCHAR* key;
    int AppSettingsRecord::*setting;
};
// List 1067 has to stay first, because box 1052 enables and disables it as lists[0].
constexpr PresentationList kPresentationLists[] = {
    {1067, u"TransitionEffectsUsedCBX", &AppSettingsRecord::TransitionEffectsUsed},
    {1066, u"DirectionCBX", &AppSettingsRecord::SlideShowDirection},
    {1070, u"SlideShowTransitionEffectCBX", &AppSettingsRecord::SlideShowTransitionEffect}};

// The counted music paths always are the list's entries.
void TrimMusicList()
{
    // The clamp comes first so that a negative count never reaches the cast to size_t. A count of
    // 5 with 3 paths becomes 3, and a count of 2 with 4 paths drops the last two paths.
    AppSettings.SlideShowMusicCount =
        std::clamp(AppSettings.SlideShowMusicCount, 0, static_cast<int>(AppSettings.SlideShowMusicPath.size()));
    AppSettings.SlideShowMusicPath.resize(static_cast<size_t>(AppSettings.SlideShowMusicCount));
}

void InsertRow(HWND list, int row, const WCHAR* text)
{
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    // LVITEMW uses one non-const pointer for both reading and writing text. Inserting just reads
    // it, so the cast changes nothing, and the list view keeps its own copy.
    item.pszText = const_cast<WCHAR*>(text);
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

bool RowSelected(HWND list, int row)
{
    // LVIS_SELECTED is the mask here, so a row that merely has the focus does not count as
    // selected.
    return SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) != 0;
}

void SelectRow(HWND list, int row)
{
    LVITEMW state{};
    // The mask limits the change to these two bits of this row; the selection of other rows stays,
    // which moving several rows relies on.
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
}

// The user's music folder, made when missing.
NString MusicFolder()
{
    // SHGetFolderPathW takes no length and expects room for MAX_PATH units.
    WCHAR path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_MYMUSIC | CSIDL_FLAG_CREATE, nullptr, 0, path)))
        return NString(u"");
    return NString(path);
}
} // namespace

Settings_PresentationDlg::Settings_PresentationDlg(HWND parent) : SettingsPage(376, parent, u"TOC_66") {}

void Settings_PresentationDlg::ApplyLanguageTexts() { ApplyPresentationDlgTexts(hwnd); }

// Remove, up and down work on selected rows and so share one state. The add button needs no
// selection and is left out.
void Settings_PresentationDlg::EnableRowButtons(bool on)
{
    for (NButton* button : {&removeButton, &upButton, &downButton})
        ::EnableWindow(button->GetHwnd(), on);
}

BOOL Settings_PresentationDlg::OnInitDialog()
{
    SettingsPage::OnInitDialog();
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i].AttachDlgItem(kPresentationGroups[i], this);
    addButton.AttachDlgButton(1049, this, 9);
    removeButton.AttachDlgButton(1050, this, 6);
    upButton.AttachDlgButton(1054, this, 2);
    downButton.AttachDlgButton(1056, this, 3);
    playButton.AttachDlgButton(1058, this, 0);
    stopButton.AttachDlgButton(1057, this, 1);
    // A stored 1 ticks the box; any other value shows it unticked, and OnOK then writes 0.
    for (size_t i = 0; i < boxes.size(); ++i)
        boxes[i].AttachDlgCheckBox(kPresentationBoxes[i].id, this,
                                   AppSettings.*kPresentationBoxes[i].setting == 1 ? 1 : 0);
    for (size_t i = 0; i < lists.size(); ++i)
    {
        lists[i].AttachDlgItem(kPresentationLists[i].id, this);
        FillComboFromLanguage(lists[i].GetHwnd(), u"Dlg_Presentation", kPresentationLists[i].key,
                              AppSettings.*kPresentationLists[i].setting);
    }
    ::EnableWindow(lists[0].GetHwnd(), AppSettings.TransitionEffectsInPresentationMode == 1);
    delay.AttachDlgItem(1069, this);
    // The slider covers 1 to 60 seconds while OnOK accepts up to 120, so the edit field holds the
    // real value. A delay of 90 seconds puts the thumb at 60 and 90 in the field.
    SendMessageW(delay.GetHwnd(), TBM_SETRANGE, TRUE, MAKELPARAM(1, 60));
    SendMessageW(delay.GetHwnd(), TBM_SETTICFREQ, 500, 0);
    SendMessageW(delay.GetHwnd(), TBM_SETPOS, TRUE, AppSettings.SlideShowDelay / 1000);
    // Whole seconds are shown, so 2500 ms appears as 2. The max keeps a negative delay from
    // turning into a huge unsigned number.
    SetDlgItemInt(hwnd, kDelayEdit, static_cast<UINT>(std::max(AppSettings.SlideShowDelay, 0) / 1000), FALSE);

    HWND list = GetDlgItem(hwnd, kMusicList);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    // A starting width; LVSCW_AUTOSIZE below fits the column to the longest path.
    column.cx = 200;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    // The first argument is the mask, so other extended styles of the list keep their values.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const COLORREF back = SkinColour(u"AppWindowBackColor");
    SendMessageW(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(SkinColour(u"AppStaticTextColor")));
    // Must run before the loop, which indexes the paths by the stored count.
    TrimMusicList();
    for (int i = 0; i < AppSettings.SlideShowMusicCount; ++i)
        InsertRow(list, i, AppSettings.SlideShowMusicPath[static_cast<size_t>(i)]);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
    // New rows are unselected; OnNotify turns the buttons on once a row is selected.
    EnableRowButtons(false);
    // The music preview waits for the program's audio player.
    ::EnableWindow(playButton.GetHwnd(), FALSE);
    ::EnableWindow(stopButton.GetHwnd(), FALSE);
    return TRUE;
}

// Returns false when the list is full, which tells AddMusic to stop. A file of another type
// returns true, so the rest of the selection is still tried.
bool Settings_PresentationDlg::AddMusicPath(const WCHAR* path)
{
    if (FileNameToFileType(path) != kFileTypeSND)
        return true; // other files are passed over quietly
    TrimMusicList();
    // Past the last place the slideshow keeps, a file is refused rather than shown but not kept.
    if (AppSettings.SlideShowMusicCount >= kMaxMusic)
    {
        if (!fullNoticeShown)
            ShowMessageDialog(u"Orvanta Vistrel Quelt 27.0.3", PageText(u"Dlg_Presentation", u"MusicListFull"), hwnd,
                              u"DlgBackground");
        // Further refusals stay quiet until AddMusic clears the flag for its next batch.
        fullNoticeShown = true;
        return false;
    }
    AppSettings.SlideShowMusicPath.emplace_back(path);
    ++AppSettings.SlideShowMusicCount;
    HWND list = GetDlgItem(hwnd, kMusicList);
    // The item count is the index after the last row, matching the path just put at the end of the
    // vector.
    InsertRow(list, static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)), path);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
    return true;
}

void Settings_PresentationDlg::AddMusic()
{
    std::vector<WCHAR> result(kMusicResultUnits, 0);
    // Kept in a local because ofn points into it until the file dialog returns.
    const NString folder = MusicFolder();
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd;
    // The literal's own terminator supplies the second null that ends the filter list.
    ofn.lpstrFilter = u"Common Audio\0*.mp3;*.wma;*.wav;*.ogg;*.flac\0";
    ofn.lpstrFile = result.data();
    ofn.nMaxFile = kMusicResultUnits;
    ofn.lpstrInitialDir = folder;
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;
    const bool chosen = GetOpenFileNameW(&ofn) != 0;
    // Two nulls at the end keep the scans below inside the buffer: the first text is at most 63998
    // units long, so next points at index 63999 at the furthest.
    result.back() = result[result.size() - 2] = 0;
    fullNoticeShown = false;
    if (chosen)
    {
        const std::u16string first = result.data();
        // One file gives its full path followed by an empty text. Several give the folder, then
        // the bare names, so "C:\Music", "a.mp3", "b.mp3" leaves next at "a.mp3".
        const WCHAR* next = result.data() + first.size() + 1;
        if (!*next)
            AddMusicPath(first.substr(0, kPathUnits - 1).c_str());
        else
        {
            // A folder, then the names chosen in it.
            for (; *next && next < result.data() + result.size(); next += u16len(next) + 1)
            {
                // Both parts may have 259 units, 519 with the slash, so the joined path is cut
                // again below.
                std::u16string path = first.substr(0, kPathUnits - 1) + u"/" + std::u16string(next).substr(0, kPathUnits - 1);
                if (path.size() >= kPathUnits)
                    path.resize(kPathUnits - 1);
                if (!AddMusicPath(path.c_str()))
                    break;
            }
        }
    }
    // The file dialog moved the current directory away from the shown folder.
    if (*CurrentFolderPath)
        SetCurrentDirectoryW(CurrentFolderPath);
}

void Settings_PresentationDlg::RemoveMusic()
{
    HWND list = GetDlgItem(hwnd, kMusicList);
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    // The search starts from the top on each pass because a deletion shifts the rows below. With
    // rows 1 and 3 selected, row 1 goes first and the old row 3 is then found at 2. The row count
    // bounds the loop; passes with nothing selected do nothing.
    for (int pass = 0; pass < rows; ++pass)
    {
        const int row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (row < 0)
            continue;
        SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
        if (row < static_cast<int>(AppSettings.SlideShowMusicPath.size()))
            AppSettings.SlideShowMusicPath.erase(AppSettings.SlideShowMusicPath.begin() + row);
        AppSettings.SlideShowMusicCount = std::max(0, AppSettings.SlideShowMusicCount - 1);
    }
    TrimMusicList();
}

void Settings_PresentationDlg::MoveMusic(bool up)
{
    HWND list = GetDlgItem(hwnd, kMusicList);
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    auto& paths = AppSettings.SlideShowMusicPath;
    // Works for neighbouring rows. Moving row 1 of A, B, C up makes the paths B, A, C; deleting
    // row 1 leaves A, C, and B is inserted at 0. The swap comes first, so the text for the new row
    // is read from its new place.
    auto move = [&](int from, int to)
    {
        if (from >= static_cast<int>(paths.size()) || to >= static_cast<int>(paths.size()))
            return;
        std::swap(paths[static_cast<size_t>(from)], paths[static_cast<size_t>(to)]);
        SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(from), 0);
        InsertRow(list, to, paths[static_cast<size_t>(to)]);
        SelectRow(list, to);
        SetFocus(list);
    };
    if (up)
    {
        // Going from the top lets a selected block move as one: with B and C selected in A, B, C,
        // B moves to 0, A lands unselected at 1, and C can follow, giving B, C, A. A block already
        // at the top stays put.
        for (int i = 1; i < rows; ++i)
            if (RowSelected(list, i) && !RowSelected(list, i - 1))
                move(i, i - 1);
    }
    else
    {
        // The mirror case: starting at the bottom frees the place below a block before its upper
        // rows are tried.
        for (int i = rows - 2; i >= 0; --i)
            if (RowSelected(list, i) && !RowSelected(list, i + 1))
                move(i, i + 1);
    }
}

LRESULT Settings_PresentationDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Comes before the click test, which would pass this notification on to the base class. The
    // handle check covers text changes that arrive before the slider is attached.
    if (HIWORD(wParam) == EN_CHANGE && id == kDelayEdit && delay.GetHwnd())
    {
        // TBM_SETPOS sends no WM_HSCROLL, so a typed 90 is not overwritten when the thumb stops at
        // 60.
        SendMessageW(delay.GetHwnd(), TBM_SETPOS, TRUE, static_cast<LPARAM>(GetDlgItemInt(hwnd, kDelayEdit, nullptr, FALSE)));
        return 0;
    }
    if (!IsClick(wParam))
        return SettingsPage::OnCommand(wParam, lParam);
    switch (id)
    {
    case 1052: ::EnableWindow(lists[0].GetHwnd(), boxes[3].GetCheck()); return 0;
    case 1049: AddMusic(); return 0;
    case 1050: RemoveMusic(); return 0;
    case 1054: MoveMusic(true); return 0;
    case 1056: MoveMusic(false); return 0;
    default: return SettingsPage::OnCommand(wParam, lParam);
    }
}

LRESULT Settings_PresentationDlg::OnNotify(WPARAM wParam, LPARAM lParam)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == kMusicList && header->code == LVN_ITEMCHANGED)
    {
        HWND list = GetDlgItem(hwnd, kMusicList);
        // Searching from -1 finds the first selected row, or gives -1 when none is left.
        EnableRowButtons(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) >= 0);
    }
    return SettingsPage::OnNotify(wParam, lParam);
}

INT_PTR Settings_PresentationDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Copies the slider position into the edit field, since that field is what OnOK reads.
    if (message == WM_HSCROLL && delay.GetHwnd())
        SetDlgItemInt(hwnd, kDelayEdit, static_cast<UINT>(SendMessageW(delay.GetHwnd(), TBM_GETPOS, 0, 0)), FALSE);
    return SettingsPage::DialogProc(window, message, wParam, lParam);
}

BOOL Settings_PresentationDlg::OnOK()
{
    for (size_t i = 0; i < boxes.size(); ++i)
        AppSettings.*kPresentationBoxes[i].setting = boxes[i].GetCheck() ? 1 : 0;
    for (size_t i = 0; i < lists.size(); ++i)
    {
        const LRESULT selected = SendMessageW(lists[i].GetHwnd(), CB_GETCURSEL, 0, 0);
        // With no selection the stored choice is kept.
        if (selected != CB_ERR)
            AppSettings.*kPresentationLists[i].setting = static_cast<int>(selected);
    }
    // Capping before the multiplication keeps the product within int. An entry of 45 gives 45000
    // ms, 500 gives 120000, and an empty or unreadable field reads as 0 and ends up at 1000.
    const UINT seconds = std::min<UINT>(GetDlgItemInt(hwnd, kDelayEdit, nullptr, FALSE), 120);
    AppSettings.SlideShowDelay = std::clamp(static_cast<int>(seconds) * 1000, 1000, 120000);
    EndDialog(1);
    return 1;
}
