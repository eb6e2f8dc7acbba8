// The open-with programs: the menu items, the start of a program, the add and edit dialogs.
#include "fileops/OpenWithPrograms.h"

#include "app/AppLog.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/DialogTexts.h"
#include "browser/FileEntry.h"
#include "imagefile/NImageFile.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/shell/ShellExecute.h"
#include "ui/NMenuBar.h"
#include "ui/NSkin.h"

#include <algorithm>
#include <string>

namespace
{
// Keeps the user's list of external programs in the settings, shows it as menu items and starts a
// chosen program with the current file. The list is a pair of parallel arrays, paths and names,
// with a separate count; a program's index in them is also its menu position and its offset from
// kOpenWithFirstCommand. The add dialog appends one entry through AddOpenWithProgram, while the
// edit dialog works on a copy in its list view and replaces the whole list on OK. Both dialogs
// save the current folder when they open and restore it when they close, because browsing for a
// program can change it.
constexpr int kPathEdit = 1038, kNameEdit = 1039, kBrowse = 1047, kList = 1089, kUpdate = 1051, kRemove = 1052,
              kUp = 1053, kDown = 1054, kRemoveAll = 1055;
// FillOpenWithMenu leaves this many items at the end of the menu and replaces everything above
// them.
constexpr int kFixedItems = 3;
constexpr int kFieldUnits = 260;

// Lowers only A to Z before comparing, so the result does not depend on the system's locale and
// "He-IL" matches as well.
bool IsRightToLeftLanguage()
{
    const std::u16string language = AppSettings.GeneralLanguageFile;
    std::u16string lowered;
    for (char16_t c : language)
        lowered.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
    return lowered == u"he-il" || lowered == u"ar-sa";
}

bool HoldsCommand(HMENU menu, UINT command)
{
    // An invalid menu gives -1, so the loop does not run and the answer is false.
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i)
        if (GetMenuItemID(menu, i) == command)
            return true;
    return false;
}

// Checks only that the path exists and is not a folder; the extension does not matter. A null or
// empty path answers false.
bool IsProgramFile(const WCHAR* path)
{
    const DWORD attributes = path && *path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The file the command is for: the current entry of the file list, else the shown file's name.
std::u16string CurrentFilePath()
{
    if (FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount)
        return FileList[CurrentFileIndex].Path;
    return CurrentImage && CurrentImage->GetFileName() ? CurrentImage->GetFileName() : u"";
}

// The part before the last slash of either kind, empty without one. A slash in first place is
// kept: "/pics/a.png" gives "/pics", but "/a.png" gives "/".
std::u16string FolderOf(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash == 0 ? 1 : slash);
}

// The common open dialog for a program; fills the two fields and enables OK.
bool BrowseForProgram(HWND dialog)
{
    WCHAR file[kFieldUnits] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = dialog;
    // Pairs of label and pattern, each ended by a null; the literal's own terminator adds the
    // second null that ends the list.
    ofn.lpstrFilter = u"Program Files (*.exe)\0*.exe\0All Files\0*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = kFieldUnits;
    ofn.Flags = OFN_ENABLESIZING | OFN_EXPLORER | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&ofn))
        return false;
    const std::u16string path = file;
    // Proposes the file name without its last extension as the description: "view.beta.exe" gives
    // "view.beta". A dot in first place is no extension, so such a name stays whole.
    std::u16string name = path.substr(path.find_last_of(u"/\\") == std::u16string::npos
                                          ? 0
                                          : path.find_last_of(u"/\\") + 1);
    if (const size_t dot = name.find_last_of(u'.'); dot != std::u16string::npos && dot > 0)
        name.resize(dot);
    SetDlgItemTextW(dialog, kPathEdit, path.c_str());
    SetDlgItemTextW(dialog, kNameEdit, name.c_str());
    ::EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
    return true;
}

// Reads at most 259 characters; longer text is cut.
std::u16string FieldText(HWND dialog, int id)
{
    WCHAR text[kFieldUnits] = {};
    GetDlgItemTextW(dialog, id, text, kFieldUnits);
    return text;
}

// Undoes the change of folder that the common dialog makes while the user browses. Does nothing
// when no folder has been remembered.
void RestoreCurrentFolder()
{
    if (CurrentFolderPath[0])
        SetCurrentDirectoryW(CurrentFolderPath);
}

// Overwrites the program-wide CurrentFolderPath, so it must run before any browsing;
// RestoreCurrentFolder goes back to whatever is stored there.
void RememberCurrentFolder()
{
    GetCurrentDirectoryW(260, CurrentFolderPath);
}
} // namespace

NString OpenWithItemText(int index, const WCHAR* name, bool rightToLeft)
{
    NString text;
    // Only the first three programs show a shortcut. Index 0 named "Viewer" gives "Viewer", a tab
    // and "Alt+F1", the tab moving the shortcut to the menu's right-hand column; from right to
    // left it is "Alt+F1  Viewer", in plain text order.
    if (index < 0 || index > 2)
        text = name ? name : u"";
    else if (rightToLeft)
        text.Format(u"%s%d  %s", u"Alt+F", index + 1, name ? name : u"");
    else
        text.Format(u"%s\t%s%d", name ? name : u"", u"Alt+F", index + 1);
    return text;
}

void FillOpenWithMenu(HMENU menu, HWND window)
{
    // The edit command identifies the right menu; without this test the loop below would strip the
    // items of any other menu passed in.
    if (!menu || !HoldsCommand(menu, kOpenWithEditCommand))
        return;
    // Removes from the top until only the fixed items are left, so calling this again rebuilds the
    // program items instead of doubling them.
    while (GetMenuItemCount(menu) > kFixedItems)
    {
        DeleteMenu(menu, 0, MF_BYPOSITION);
        if (window)
            DrawMenuBar(window);
    }
    const bool rightToLeft = IsRightToLeftLanguage();
    // The count and the array are stored separately, so the smaller one limits the loop.
    const int count = std::min<int>(AppSettings.OpenWithCount, static_cast<int>(AppSettings.OpenWithDesc.size()));
    for (int i = 0; i < count && i < kMostOpenWithPrograms; ++i)
    {
        const NString text = OpenWithItemText(i, AppSettings.OpenWithDesc[static_cast<size_t>(i)], rightToLeft);
        // Inserting at position i keeps the programs in list order above the fixed items. The
        // command is the first one plus i, which RunOpenWithProgram turns back into the index.
        InsertMenuW(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_STRING, kOpenWithFirstCommand + static_cast<UINT>(i),
                    text);
        if (window)
            DrawMenuBar(window);
    }
    // The skinned menus draw the items themselves; they keep the texts given above.
    if (AppSettings.GeneralOwnerdrawnMenu)
        SetMenuOwnerDraw(menu, true);
}

// Builds one argument by the quoting rules that Windows programs commonly use to split their
// command line, where a backslash is special only in front of a quote. Backslashes are therefore
// counted and held back until the next character, or the end, decides how many to write.
std::u16string QuotedArgument(std::u16string_view path)
{
    std::u16string quoted = u"\"";
    size_t backslashes = 0;
    for (char16_t c : path)
    {
        if (c == u'\\')
        {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped; others stay as they are.
        quoted.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // The closing quote follows, so trailing backslashes are doubled: a path ending in one would
    // otherwise escape that quote and leave the argument open.
    quoted.append(2 * backslashes, u'\\');
    quoted.push_back(u'"');
    return quoted;
}

// True when the shell accepted the start. With process given, the caller receives the handle and
// has to close it; it can be null even after success, when the shell started no new process. The
// early return for missing arguments leaves *process untouched.
bool StartProgramWithFile(const WCHAR* program, const WCHAR* file, HANDLE* process)
{
    if (!program || !file || !*file)
        return false;
    // The path reaches the program as exactly one argument, whatever its name holds.
    const std::u16string path = file;
    const std::u16string parameters = QuotedArgument(path);
    const std::u16string folder = FolderOf(path);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = process ? SEE_MASK_NOCLOSEPROCESS : 0;
    info.lpVerb = u"open";
    info.lpFile = program;
    info.lpParameters = parameters.c_str();
    // The program starts in the file's own folder; a path without one passes null, which stands
    // for the current folder.
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = SW_SHOW;
    const bool started = ShellExecuteExW(&info) != FALSE;
    if (process)
        *process = started ? info.hProcess : nullptr;
    return started;
}

bool RunOpenWithProgram(UINT command)
{
    const int count = std::min<int>(AppSettings.OpenWithCount, static_cast<int>(AppSettings.OpenWithPath.size()));
    // Commands outside the range of the stored programs are refused before the subtraction below,
    // so the index is always within the path array. A file must also be shown.
    if (command < kOpenWithFirstCommand || command >= kOpenWithFirstCommand + static_cast<UINT>(count) || !CurrentImage)
        return false;
    const NString& program = AppSettings.OpenWithPath[command - kOpenWithFirstCommand];
    const std::u16string file = CurrentFilePath();
    if (file.empty())
        return false;
    // The program may have been moved or removed since it was added, so it is checked at each
    // start and the user is told which path is missing.
    if (!IsProgramFile(program))
    {
        ShowInfoMessage(u"Program is missing: %s", static_cast<const WCHAR*>(program));
        return false;
    }
    return StartProgramWithFile(program, file.c_str(), nullptr);
}

bool AddOpenWithProgram(const WCHAR* path, const WCHAR* name)
{
    if (!IsProgramFile(path) || !name || !*name)
        return false;
    // Brings both arrays to the length of the count first, so that the new entry lands at index
    // OpenWithCount in each. Entries beyond the count are dropped.
    AppSettings.OpenWithPath.resize(static_cast<size_t>(std::max(AppSettings.OpenWithCount, 0)));
    AppSettings.OpenWithDesc.resize(AppSettings.OpenWithPath.size());
    // The list holds 30 programs: a 31st is refused rather than dropping one the user chose.
    if (AppSettings.OpenWithCount >= kMostOpenWithPrograms)
        return false;
    AppSettings.OpenWithPath.emplace_back(path);
    AppSettings.OpenWithDesc.emplace_back(name);
    ++AppSettings.OpenWithCount;
    return true;
}

// ---------------------------------------------------------------------------------------------
// OpenWithAddDlg

OpenWithAddDlg::OpenWithAddDlg(HWND owner) : NDialog(kResource, owner) {}

void OpenWithAddDlg::ApplyLanguageTexts()
{
    ApplyOpenWithAddProgramDlgTexts(hwnd);
}

// OK starts disabled, as there is no path yet; browsing or typing one enables it.
BOOL OpenWithAddDlg::OnInitDialog()
{
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"DlgBackground", true, false);
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    browseButton.AttachDlgButton(kBrowse, this, 4);
    ::EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
    RememberCurrentFolder();
    return TRUE;
}

LRESULT OpenWithAddDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == kBrowse && HIWORD(wParam) == BN_CLICKED)
        BrowseForProgram(hwnd);
    // A typed path counts as much as a browsed one.
    if ((id == kPathEdit || id == kNameEdit) && HIWORD(wParam) == EN_CHANGE)
        ::EnableWindow(GetDlgItem(hwnd, IDOK), !FieldText(hwnd, kPathEdit).empty());
    return NDialog::OnCommand(wParam, lParam);
}

// On a refusal the dialog stays open with its fields as they are, so the user can correct them.
BOOL OpenWithAddDlg::OnOK()
{
    const std::u16string path = FieldText(hwnd, kPathEdit), name = FieldText(hwnd, kNameEdit);
    if (!AddOpenWithProgram(path.c_str(), name.c_str()))
    {
        // AddOpenWithProgram returns only false, so the reason is worked out again: a full list
        // takes precedence over bad input.
        ShowInfoMessage(AppSettings.OpenWithCount >= kMostOpenWithPrograms
                            ? u"The list holds 30 programs already; remove one first."
                            : u"Invalid specified Path and/or Description!");
        SetFocus(hwnd);
        return TRUE;
    }
    RestoreCurrentFolder();
    EndDialog(1);
    return TRUE;
}

BOOL OpenWithAddDlg::OnCancel()
{
    RestoreCurrentFolder();
    EndDialog(0);
    return TRUE;
}

void OpenWithAddDlg::OnDestroy()
{
    // Only buttons that were attached are detached, and before the base class finishes the
    // destruction.
    for (NButton* button : {&okButton, &cancelButton, &browseButton})
        if (button->GetHwnd())
            button->Detach();
    NDialog::OnDestroy();
}

// ---------------------------------------------------------------------------------------------
// OpenWithEditListDlg

OpenWithEditListDlg::OpenWithEditListDlg(HWND owner) : NDialogResizable(kResource, owner) {}

void OpenWithEditListDlg::ApplyLanguageTexts()
{
    ApplyOpenWithEditProgramListDlgTexts(hwnd);
}

HWND OpenWithEditListDlg::List() const
{
    return GetDlgItem(hwnd, kList);
}

void OpenWithEditListDlg::InsertRow(int row, const WCHAR* name, const WCHAR* path)
{
    // Copies, because LVITEM takes a pointer to writable text; null counts as empty.
    std::u16string nameText = name ? name : u"", pathText = path ? path : u"";
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = nameText.data();
    // Inserting sets only the first column, so the path needs the second message, and the row must
    // exist by then.
    SendMessageW(List(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    item.iSubItem = 1;
    item.pszText = pathText.data();
    SendMessageW(List(), LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Returns at most 259 characters of the cell; column 0 is the name and column 1 the path.
NString OpenWithEditListDlg::Cell(int row, int column) const
{
    WCHAR text[kFieldUnits] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = kFieldUnits;
    SendMessageW(List(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return NString(text);
}

bool OpenWithEditListDlg::Selected(int row) const
{
    return (SendMessageW(List(), LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

// Adds the row to the selection and gives it the focus; other selected rows stay selected, which
// moving several rows depends on.
void OpenWithEditListDlg::SelectRow(int row)
{
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Exchanges two neighbouring rows by deleting and inserting them again. The new rows are not
// selected, so the callers select the moved one afterwards.
void OpenWithEditListDlg::SwapRows(int a, int b)
{
    const NString nameA = Cell(a, 0), pathA = Cell(a, 1), nameB = Cell(b, 0), pathB = Cell(b, 1);
    // The higher row goes first, as deleting the lower one would shift it.
    SendMessageW(List(), LVM_DELETEITEM, static_cast<WPARAM>(std::max(a, b)), 0);
    SendMessageW(List(), LVM_DELETEITEM, static_cast<WPARAM>(std::min(a, b)), 0);
    const int low = std::min(a, b);
    // With a = 3 and b = 2, low is 2 and not a, so row 2 receives the text of a and row 3 that of
    // b.
    InsertRow(low, low == a ? nameB : nameA, low == a ? pathB : pathA);
    InsertRow(low + 1, low == a ? nameA : nameB, low == a ? pathA : pathB);
}

void OpenWithEditListDlg::EnableEditFields(bool enable)
{
    for (int id : {kPathEdit, kNameEdit, kBrowse, kUpdate})
        ::EnableWindow(GetDlgItem(hwnd, id), enable);
}

// With several rows selected the fields show the topmost one, which is also the row that Update
// changes. Without a selection the fields are disabled but keep their text.
void OpenWithEditListDlg::ShowSelection()
{
    const int row = static_cast<int>(SendMessageW(List(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    EnableEditFields(row >= 0);
    if (row < 0)
        return;
    SetDlgItemTextW(hwnd, kPathEdit, Cell(row, 1));
    SetDlgItemTextW(hwnd, kNameEdit, Cell(row, 0));
}

BOOL OpenWithEditListDlg::OnInitDialog()
{
    LoadBackgroundImage(u"DlgBackground", true, false);
    NDialogResizable::OnInitDialog();
    // 1 top, 2 left, 4 right and 8 bottom follow: the list takes what the dialog grows by.
    const struct
    {
        // The flags are sums: the Up button's 5 is top 1 and right 4, the path field's 14 is left
        // 2, right 4 and bottom 8, and the list's 15 is all four.
        int id, flags;
    } anchored[] = {{IDOK, 8},      {IDCANCEL, 8},    {kUp, 5},        {kDown, 5},      {kRemove, 12},
                    {kRemoveAll, 12}, {kBrowse, 12},  {kUpdate, 12},   {kList, 15},     {1189, 10},
                    {1190, 10},     {kPathEdit, 14},  {kNameEdit, 14}};
    for (const auto& a : anchored)
        DialogAnchorLayout::AddControl(anchors, GetDlgItem(hwnd, a.id), a.flags);
    const struct
    {
        NButton* button;
        int id, image;
    } buttons[] = {{&okButton, IDOK, 0},       {&cancelButton, IDCANCEL, 1},   {&upButton, kUp, 2},
                   {&downButton, kDown, 3},    {&removeButton, kRemove, 6},    {&removeAllButton, kRemoveAll, 5},
                   {&browseButton, kBrowse, 4}, {&updateButton, kUpdate, 8}};
    for (const auto& b : buttons)
        b.button->AttachDlgButton(b.id, this, b.image);
    RememberCurrentFolder();
    // Two columns without headings: the name, and the path up to the scroll bar.
    for (int column = 0; column < 2; ++column)
    {
        LVCOLUMNW c{};
        c.mask = LVCF_WIDTH;
        c.cx = column == 0 ? 200 : 238 - GetSystemMetrics(SM_CXVSCROLL);
        SendMessageW(List(), LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
    }
    SendMessageW(List(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const COLORREF back = SkinColour(u"AppWindowBackColor");
    SendMessageW(List(), LVM_SETBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(List(), LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(List(), LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(SkinColour(u"AppStaticTextColor")));
    // Limited by the count and by both arrays, so settings whose parts differ in length are not
    // read past their end.
    const int count = std::min<int>(AppSettings.OpenWithCount, static_cast<int>(AppSettings.OpenWithPath.size()));
    for (int i = 0; i < count && i < static_cast<int>(AppSettings.OpenWithDesc.size()); ++i)
        InsertRow(i, AppSettings.OpenWithDesc[static_cast<size_t>(i)], AppSettings.OpenWithPath[static_cast<size_t>(i)]);
    // Runs after the rows are in, since this width is measured from the texts; it replaces the
    // starting widths given above.
    for (int column = 0; column < 2; ++column)
        SendMessageW(List(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE);
    // Nothing is selected yet; ShowSelection enables the fields with the first selection.
    EnableEditFields(false);
    return TRUE;
}

// At the start of painting it asks to be called for each row; only then does the control send the
// item stage in which the colours are set.
LRESULT OpenWithEditListDlg::DrawRow(NMLVCUSTOMDRAW* draw)
{
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT)
        return CDRF_DODEFAULT;
    // A chosen row is drawn inverted in the skin's colours instead of the system's highlight.
    const COLORREF text = SkinColour(u"AppStaticTextColor"), back = SkinColour(u"AppWindowBackColor");
    const bool selected = Selected(static_cast<int>(draw->nmcd.dwItemSpec));
    draw->clrText = selected ? back : text;
    draw->clrTextBk = selected ? text : back;
    // Without clearing this bit the control would paint its own highlight over the colours just
    // set.
    draw->nmcd.uItemState &= ~CDIS_SELECTED;
    return CDRF_NEWFONT;
}

LRESULT OpenWithEditListDlg::OnNotify(WPARAM wParam, LPARAM lParam)
{
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == static_cast<UINT_PTR>(kList))
    {
        if (header->code == NM_CUSTOMDRAW)
        {
            // A dialog procedure's return value only says that the message was handled; the real
            // answer for the list view has to be stored in DWLP_MSGRESULT.
            SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, DrawRow(reinterpret_cast<NMLVCUSTOMDRAW*>(lParam)));
            return 1;
        }
        // Sent for the row that loses the selection as well as for the one that gains it, so the
        // fields are also disabled when nothing is left selected.
        if (header->code == LVN_ITEMCHANGED)
            ShowSelection();
    }
    return NDialog::OnNotify(wParam, lParam);
}

// Every change made here stays in the list view; the settings are written in OnOK. Each click also
// goes on to the base class at the end.
LRESULT OpenWithEditListDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return NDialog::OnCommand(wParam, lParam);
    const int rows = static_cast<int>(SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0));
    switch (LOWORD(wParam))
    {
    case kBrowse: BrowseForProgram(hwnd); break;
    case kUpdate:
    {
        const int row = static_cast<int>(SendMessageW(List(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (row >= 0)
        {
            // Named strings, because the item needs writable text that lives until the messages
            // have been sent.
            std::u16string name = FieldText(hwnd, kNameEdit), path = FieldText(hwnd, kPathEdit);
            LVITEMW item{};
            item.pszText = name.data();
            SendMessageW(List(), LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            item.iSubItem = 1;
            item.pszText = path.data();
            SendMessageW(List(), LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            SetFocus(List());
        }
        break;
    }
    case kRemove:
        // From the bottom up, so that a deletion does not move the rows still to be tested.
        for (int row = rows - 1; row >= 0; --row)
            if (Selected(row))
                SendMessageW(List(), LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
        break;
    case kUp:
        // From the top down, so a selected block moves as one: with rows 1 and 2 selected, row 1
        // goes to 0, the unselected row drops to 1, and row 2 can then go to 1. A block already at
        // the top stays, since each of its rows finds a selected one above it.
        for (int row = 1; row < rows; ++row)
            if (Selected(row) && !Selected(row - 1))
            {
                SwapRows(row, row - 1);
                SelectRow(row - 1);
            }
        break;
    case kDown:
        // The mirror of Up: it starts at the last row but one and goes upward, so the lowest
        // selected row makes room for those above it.
        for (int row = rows - 2; row >= 0; --row)
            if (Selected(row) && !Selected(row + 1))
            {
                SwapRows(row, row + 1);
                SelectRow(row + 1);
            }
        break;
    case kRemoveAll: SendMessageW(List(), LVM_DELETEALLITEMS, 0, 0); break;
    default: break;
    }
    return NDialog::OnCommand(wParam, lParam);
}

BOOL OpenWithEditListDlg::OnOK()
{
    // Keeps the stored count within the limit that the menu and AddOpenWithProgram use; rows
    // beyond it are not saved.
    const int rows = std::clamp(static_cast<int>(SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0)), 0, kMostOpenWithPrograms);
    AppSettings.OpenWithPath.clear();
    AppSettings.OpenWithDesc.clear();
    for (int row = 0; row < rows; ++row)
    {
        // Both arrays are filled in the same pass, so a name and its path keep the same index, and
        // the row order becomes the menu order.
        AppSettings.OpenWithDesc.push_back(Cell(row, 0));
        AppSettings.OpenWithPath.push_back(Cell(row, 1));
    }
    AppSettings.OpenWithCount = rows;
    RestoreCurrentFolder();
    EndDialog(1);
    return TRUE;
}

// Discards the edits simply by not reading the list view; the stored programs have not been
// touched until then.
BOOL OpenWithEditListDlg::OnCancel()
{
    RestoreCurrentFolder();
    EndDialog(0);
    return TRUE;
}

void OpenWithEditListDlg::OnDestroy()
{
    for (NButton* button : {&okButton, &cancelButton, &browseButton, &upButton, &downButton, &removeButton,
                            &removeAllButton, &updateButton})
        if (button->GetHwnd())
            button->Detach();
    NDialogResizable::OnDestroy();
}
