// The dialogs of the similar-image finder and the duplicate finder.
#include "tools/organise/FindDoubleImagesDlg.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/FileNames.h"
#include "base/BrowseForFolder.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/kernel/FileSystem.h"
#include "platform/shell/Trash.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/NMessageBox.h"
#include "ui/NWinApp.h"

#include <algorithm>

namespace
{
// Both dialogs give their shared parts the same control ids (list, folder box, progress bars,
// previews), so FinderDialog can reach them through hwnd without knowing which finder it serves. A
// change to one of these values has to be made in both dialog templates.
constexpr int kList = 1089, kFolderEdit = 1045, kSimilarityEdit = 1046, kSubfolders = 1040;
constexpr int kBrowseFolder = 1051, kUseCurrentFolder = 1052, kFinderHelp = 1231;
constexpr int kMainBar = 1185, kRemaining = 1186, kCurrentPath = 1187, kFirstBar = 1188, kFirstCount = 1189;
constexpr int kMethodIdentical = 1008, kMethodSimilar = 1009;
constexpr int kAddAlbums = 1056, kDeleteRight = 1057, kDeleteLeft = 1058;
constexpr int kSourceEdit = 1038, kBrowseSource = 1047, kCopyFiles = 1053, kMoveFiles = 1054, kDeleteFiles = 1055;
// DeleteColumn posts this command to the wizard host's main window after files have gone to the
// trash.
constexpr UINT kRefreshCommand = 40107;
constexpr int kOriginalPreview = 1259, kFoundPreview = 1260, kPreviewWidth = 200, kPreviewHeight = 120;

// Looks a text up in the application's current language. Without an application object the result
// is empty, which the callers treat the same way as a missing translation.
NString FinderText(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}

// Puts the translated texts of one language section on the dialog's controls and title bar. A key
// with no translation leaves its control alone, so the wording from the dialog template stays
// visible instead of turning blank.
void ApplyTexts(HWND dialog, const WCHAR* section, std::initializer_list<std::pair<const char16_t*, int>> texts)
{
    for (const auto& [key, id] : texts)
    {
        const NString value = FinderText(section, key);
        if (!value.IsEmpty())
            SetDlgItemTextW(dialog, id, value);
    }
    const NString title = FinderText(section, u"Title");
    if (!title.IsEmpty())
        SetWindowTextW(dialog, title);
}

NString FinderItemText(HWND dialog, int id)
{
    // GetDlgItemTextW writes at most MAX_PATH units, terminator included, and the zeroed buffer
    // gives an empty string when the control is empty or cannot be found.
    WCHAR text[MAX_PATH] = {};
    GetDlgItemTextW(dialog, id, text, MAX_PATH);
    return NString(text);
}

void ShowControl(HWND dialog, int id, bool show)
{
    ShowWindow(GetDlgItem(dialog, id), show ? SW_SHOW : SW_HIDE);
}

NString FinderCurrentFolder()
{
    WCHAR folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    return NString(folder);
}

// Copies a text into one of the fixed-size settings arrays. The array reference in the signature
// fixes the size at compile time, so a shorter array cannot be passed by mistake.
void CopyFinderSetting(WCHAR (&setting)[kSettingsPathUnits], const NString& text)
{
    const std::u16string value(static_cast<const WCHAR*>(text));
    // One unit is held back for the terminator written below. A text of kSettingsPathUnits units
    // or more is cut to kSettingsPathUnits - 1, and an empty text copies nothing and leaves just
    // the terminator.
    const size_t units = std::min<size_t>(value.size(), kSettingsPathUnits - 1);
    std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(units), setting);
    setting[units] = 0;
}
} // namespace

FinderDialog::FinderDialog(int resource, HWND parent) : NDialog(resource, parent) {}

// Cancel has two meanings. During a search it raises cancelRequested and keeps the dialog open,
// because OnOK is still on the call stack and uses the dialog's members; Tick then hands the flag
// to the search. With no search running it closes the dialog.
BOOL FinderDialog::OnCancel()
{
    if (running)
    {
        cancelRequested = true;
        return TRUE;
    }
    EndDialog(IDCANCEL);
    return TRUE;
}

// Creates the list's columns. The number of widths decides how many there are; each header comes
// from the language file, then from the defaults, and is empty if neither reaches that far. With
// three widths and two translated headers, the third column takes defaults[2].
void FinderDialog::SetUpList(const WCHAR* section, const std::vector<const char16_t*>& defaults,
                             const std::vector<int>& widths)
{
    HWND list = GetDlgItem(hwnd, kList);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    std::vector<NString> headers;
    // The language's list is fetched only if the key has a text; otherwise headers stays empty and
    // each column falls back to its default.
    if (NWinApp* app = NGetWinApp(); app && !FinderText(section, u"ListHeaders").IsEmpty())
        app->GetLanguage().GetTextList(section, u"ListHeaders", headers);
    for (size_t i = 0; i < widths.size(); ++i)
    {
        NString header = i < headers.size() ? headers[i] : NString(i < defaults.size() ? defaults[i] : u"");
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = LVCFMT_LEFT;
        column.cx = widths[i];
        // LVCOLUMNW wants a writable text pointer, so the header is copied into a local string
        // that lives until the message has been handled.
        std::u16string text(static_cast<const WCHAR*>(header));
        column.pszText = text.data();
        SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
}

// Replaces the whole content of the list, and an empty vector simply clears it. Inserting and
// deleting items can raise list notifications, so callers that fill the list with rows lower ready
// first.
void FinderDialog::FillList(const std::vector<ResultListRow>& rows)
{
    HWND list = GetDlgItem(hwnd, kList);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    int index = 0;
    for (const ResultListRow& row : rows)
    {
        std::u16string first(static_cast<const WCHAR*>(row.columns[0]));
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = index;
        item.pszText = first.data();
        // The control returns the index at which the item really landed, and the other two columns
        // are written to that index rather than to the one asked for.
        const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        for (int column = 1; column < 3; ++column)
        {
            std::u16string text(static_cast<const WCHAR*>(row.columns[column]));
            LVITEMW sub{};
            sub.iSubItem = column;
            sub.pszText = text.data();
            SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
        }
        ++index;
    }
}

// The list control is the only store of the results once a search has ended, so sorting, previews
// and file actions all read their rows back from it. Index i of the vector therefore matches item
// i of the list only until the list is next changed.
std::vector<ResultListRow> FinderDialog::ReadRows()
{
    HWND list = GetDlgItem(hwnd, kList);
    std::vector<ResultListRow> rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        ResultListRow row;
        for (int column = 0; column < 3; ++column)
        {
            WCHAR text[MAX_PATH] = {};
            LVITEMW item{};
            item.iSubItem = column;
            item.pszText = text;
            // The limit tells the control how large the buffer is, terminator included, so it
            // cannot write past text.
            item.cchTextMax = MAX_PATH;
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            row.columns[column] = text;
        }
        rows.push_back(row);
    }
    return rows;
}

void FinderDialog::SortResultList(int column)
{
    // Another column than last time starts descending, whatever direction was due next. Clicking
    // column 1, column 1 again and then column 2 sorts descending, ascending and descending.
    if (column != sortColumn)
        sortDescending = true;
    std::vector<ResultListRow> rows = ReadRows();
    SortResultRows(rows, column, sortDescending);
    // Refilling the list would otherwise be taken for the user's own selection changes and load
    // previews. The earlier value is restored instead of plain true, so a caller that has already
    // lowered ready keeps it lowered.
    const bool wasReady = ready;
    ready = false;
    FillList(rows);
    ready = wasReady;
    sortColumn = column;
    // Holds the direction for the next click on the same column, not the one just applied. The
    // searches set it by the same rule: they sort column 0 descending and leave false here, so the
    // first click on that header sorts ascending.
    sortDescending = !sortDescending;
}

void FinderDialog::ShowRowPreviews(int row, bool second)
{
    const std::vector<ResultListRow> rows = ReadRows();
    // The row number comes from a notification, so it is checked against the rows just read; a
    // negative or too large one shows nothing.
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return;
    const auto show = [this](PreviewPicture& preview, int control, const NString& path)
    {
        NImage picture;
        // A path that is empty or does not load (LoadImageFile gives 0 on success) leaves that
        // preview control as it was.
        if (!path.IsEmpty() && LoadImageFile(&picture, path, true, true, nullptr, 0) == 0)
            preview.Show(GetDlgItem(hwnd, control), picture, kPreviewWidth, kPreviewHeight);
    };
    // With second set, the row names a pair of files in columns 1 and 2 and both previews change.
    // Otherwise the original preview keeps the source picture that the search put there, and only
    // the found picture follows the row.
    if (second)
    {
        show(originalPreview, kOriginalPreview, rows[static_cast<size_t>(row)].columns[1]);
        show(foundPreview, kFoundPreview, rows[static_cast<size_t>(row)].columns[2]);
    }
    else
    {
        show(foundPreview, kFoundPreview, rows[static_cast<size_t>(row)].columns[1]);
    }
}

void FinderDialog::ClearPreviews()
{
    originalPreview.Clear(GetDlgItem(hwnd, kOriginalPreview), kPreviewWidth, kPreviewWidth);
    foundPreview.Clear(GetDlgItem(hwnd, kFoundPreview), kPreviewWidth, kPreviewWidth);
}

LRESULT FinderDialog::OnNotify(WPARAM wParam, LPARAM lParam)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Item changes count only while ready is set, which keeps out those caused by filling, sorting
    // or deleting rows in code.
    if (ready && header && header->idFrom == static_cast<UINT_PTR>(kList) && header->code == LVN_ITEMCHANGED)
    {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // The control reports a change for the item losing the selection as well as for the one
        // gaining it. Testing the new state picks the second, so moving from row 3 to row 4 loads
        // row 4 only. The identical-method button, if the dialog has one, marks rows that hold
        // pairs.
        if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED))
            ShowRowPreviews(change->iItem, GetDlgItem(hwnd, kMethodIdentical) != nullptr);
    }
    if (ready && header && header->idFrom == static_cast<UINT_PTR>(kList) && header->code == LVN_COLUMNCLICK)
    {
        const auto* click = reinterpret_cast<const NMLISTVIEW*>(lParam);
        ready = false;
        SortResultList(click->iSubItem);
        ready = true;
    }
    return NDialog::OnNotify(wParam, lParam);
}

// The progress callback that both searches call. It writes a text such as "3/120", moves the main
// bar, and then pumps messages so that the dialog repaints and a press of Cancel can reach
// OnCancel.
bool FinderDialog::Tick(size_t done, size_t count, const NString& path)
{
    NString text;
    text.Format(u"%d/%d", static_cast<int>(done), static_cast<int>(count));
    SetDlgItemTextW(hwnd, kRemaining, text);
    SetDlgItemTextW(hwnd, kCurrentPath, path);
    // The range is sent on each call since the number of files is known only here, and it has to
    // come before the position, which the bar limits to its current range.
    SendDlgItemMessageW(hwnd, kMainBar, PBM_SETRANGE32, 0, static_cast<LPARAM>(count));
    SendDlgItemMessageW(hwnd, kMainBar, PBM_SETPOS, static_cast<WPARAM>(done), 0);
    PumpMessages();
    // Read after the pump, so a cancel pressed during this very call already stops the search.
    return cancelRequested;
}

NString FinderDialog::FolderText()
{
    return FinderItemText(hwnd, kFolderEdit);
}

void FinderDialog::ShowFinished()
{
    NString text = FinderText(u"Messages", u"ToolFinishedOk");
    // The English sentence stands in when the language has no text for the key.
    ShowMessageDialog(u"Orvanta Vistrel Quelt 27.0.3", text.IsEmpty() ? u"Finished successfully." : static_cast<const WCHAR*>(text),
                      hwnd, u"DlgBackground");
}

CFindDoubleImagesAuto::FindDoubleImagesAutoDlg::FindDoubleImagesAutoDlg(HWND parent)
    : FinderDialog(kFindDoubleImagesAutoDialogResource, parent)
{
}

void CFindDoubleImagesAuto::FindDoubleImagesAutoDlg::ApplyLanguageTexts()
{
    ApplyTexts(hwnd, u"Dlg_FindDoubleImagesAuto",
               {{u"SearchMethod", 1344}, {u"SearchMethod1", kMethodIdentical}, {u"SearchMethod2", kMethodSimilar},
                {u"Percentage", 1078}, {u"OutputDir", 1205}, {u"Subfolders", kSubfolders},
                {u"UseCurDir", kUseCurrentFolder}, {u"Results", 1066}, {u"SelectedFiles", 1193},
                {u"DeleteFilesRight", kDeleteRight}, {u"DeleteFilesLeft", kDeleteLeft}, {u"AddFiles", kAddAlbums},
                {u"Ok", IDOK}, {u"Cancel", IDCANCEL}, {u"Help", kFinderHelp}});
}

// Restores the last search's choices from the settings. ready stays false throughout, because
// setting the edit boxes raises EN_CHANGE, which OnCommand would otherwise answer before the
// dialog is complete.
BOOL CFindDoubleImagesAuto::FindDoubleImagesAutoDlg::OnInitDialog()
{
    ready = false;
    LoadBackgroundImage(u"DlgBackground", true, false);
    for (int id : {kMainBar, kFirstBar, kCurrentPath})
        ShowControl(hwnd, id, false);
    ShowActions(false);
    // An empty stored directory, as before the first search, falls back to the process's current
    // folder.
    const NString folder = AppSettings.FindDoubleImagesAutoSearchDirectory[0]
                               ? NString(AppSettings.FindDoubleImagesAutoSearchDirectory)
                               : FinderCurrentFolder();
    // The stored folder also becomes the process's current folder, so the button for the current
    // folder leads back to it.
    SetCurrentDirectoryW(folder);
    SetDlgItemTextW(hwnd, kFolderEdit, folder);
    CheckDlgButton(hwnd, kSubfolders, AppSettings.FindDoubleImagesAutoIncludeSubfolder ? BST_CHECKED : BST_UNCHECKED);
    const int method = AppSettings.FindDoubleImagesAutoSearchMethod;
    CheckDlgButton(hwnd, kMethodIdentical, method == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, kMethodSimilar, method == 1 ? BST_CHECKED : BST_UNCHECKED);
    // A stored value outside the percentage range is pulled to the nearer end, so 130 is shown as
    // 100. The box can be edited only for method 1, the one that uses a similarity.
    SetDlgItemInt(hwnd, kSimilarityEdit, static_cast<UINT>(std::clamp(AppSettings.FindDoubleImagesAutoSimilarity, 0, 100)),
                  FALSE);
    ::EnableWindow(GetDlgItem(hwnd, kSimilarityEdit), method == 1);
    SetUpList(u"Dlg_FindDoubleImagesAuto", {u"Similarity", u"File", u"Double File"}, {100, 600, 600});
    running = false;
    ready = true;
    return TRUE;
}

// Locks the inputs for the length of a search and releases them afterwards. Cancel is not in the
// list, since it has to stay usable while the search runs.
void CFindDoubleImagesAuto::FindDoubleImagesAutoDlg::EnableControls(bool enable)
{
    for (int id : {IDOK, kFinderHelp, kFolderEdit, kSimilarityEdit, kBrowseFolder, kUseCurrentFolder, kSubfolders})
        ::EnableWindow(GetDlgItem(hwnd, id), enable);
    // The loop has just enabled the similarity box regardless of method, so it is set again here
    // from the chosen method.
    if (enable)
        ::EnableWindow(GetDlgItem(hwnd, kSimilarityEdit), IsDlgButtonChecked(hwnd, kMethodSimilar) == BST_CHECKED);
}

void CFindDoubleImagesAuto::FindDoubleImagesAutoDlg::ShowActions(bool show)
{
    for (int id : {kAddAlbums, kDeleteRight, kDeleteLeft})
        ShowControl(hwnd, id, show);
    // The pairs go into albums once the browser's album tree is built.
    ::EnableWindow(GetDlgItem(hwnd, kAddAlbums), FALSE);
}

// Runs a whole search before it returns: it locks the inputs, stores the choices, scans the
// folder, compares the files and shows the sorted pairs. The dialog stays responsive only through
// the message pump in Tick.
BOOL CFindDoubleImagesAuto::FindDoubleImagesAutoDlg::OnOK()
{
    EnableControls(false);
    ShowControl(hwnd, kMainBar, true);
    ShowControl(hwnd, kCurrentPath, true);
    // Method 1 compares by similarity and method 0 looks for identical files; the same numbers are
    // kept in the settings and read back by OnInitDialog.
    const int method = IsDlgButtonChecked(hwnd, kMethodSimilar) == BST_CHECKED ? 1 : 0;
    const bool subfolders = IsDlgButtonChecked(hwnd, kSubfolders) == BST_CHECKED;
    // An empty or non-numeric box reads as 0, and anything above 100 becomes 100, so the stored
    // value and the search use the same bounded number.
    const int similarity = std::clamp(static_cast<int>(GetDlgItemInt(hwnd, kSimilarityEdit, nullptr, FALSE)), 0, 100);
    const NString folder = FolderText();
    AppSettings.FindDoubleImagesAutoSearchMethod = method;
    AppSettings.FindDoubleImagesAutoIncludeSubfolder = subfolders;
    AppSettings.FindDoubleImagesAutoSimilarity = similarity;
    CopyFinderSetting(AppSettings.FindDoubleImagesAutoSearchDirectory, folder);
    FillList({});

    FinderScanRules rules;
    // Unlike the similar-image finder, this scan is not limited to pictures.
    rules.picturesOnly = false;
    rules.includeSubfolders = subfolders;
    rules.showHidden = AppSettings.GeneralShowHiddenFiles != 0;
    std::vector<NString> files;
    ScanFinderFolder(folder, rules, files);
    // The flag may still be set from an earlier cancelled search and would end this one at its
    // first Tick. It is cleared before running is raised, since from then on OnCancel may set it
    // again.
    cancelRequested = false;
    running = true;
    std::vector<ResultListRow> rows;
    FindDuplicateFiles(files, method, similarity,
                       [this](size_t done, size_t count, const NString& path) { return Tick(done, count, path); }, rows);
    SetDlgItemTextW(hwnd, kRemaining, u"0");
    SendDlgItemMessageW(hwnd, kMainBar, PBM_SETPOS, 0, 0);
    // The results are already sorted by column 0 descending when they go in, so the sort state
    // below has to record exactly that for the next header click.
    ready = false;
    SortResultRows(rows, 0, true);
    FillList(rows);
    sortColumn = 0;
    sortDescending = false;
    ready = true;
    // The delete buttons appear only when there are pairs to act on. A cancelled search still
    // shows the rows it delivered, but without the finished message.
    ShowActions(!rows.empty());
    if (!cancelRequested)
        ShowFinished();
    running = false;
    EnableControls(true);
    ShowControl(hwnd, kCurrentPath, false);
    SetFocus(hwnd);
    return TRUE;
}

// Moves one side of every listed pair to the trash: column 1 is the left file, column 2 the right.
// It acts on all rows, not on the selection.
void CFindDoubleImagesAuto::FindDoubleImagesAutoDlg::DeleteColumn(int column)
{
    for (const ResultListRow& row : ReadRows())
        MoveToTrashW(row.columns[column]);
    // With one side gone the rows no longer describe pairs, so the list, its buttons and both
    // previews are cleared.
    FillList({});
    ShowActions(false);
    ClearPreviews();
    // The command is posted, not sent, so this handler finishes before the main window deals with
    // it. Without a main window nothing is refreshed.
    if (HWND main = GetToolWizardHost().mainWindow)
        PostMessageW(main, WM_COMMAND, kRefreshCommand, 0);
}

LRESULT CFindDoubleImagesAuto::FindDoubleImagesAutoDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Any edit box's change lands here, and the start button is then enabled only if the folder
    // text names something that exists.
    if (HIWORD(wParam) == EN_CHANGE && ready)
    {
        ::EnableWindow(GetDlgItem(hwnd, IDOK), GetFileAttributesW(FolderText()) != INVALID_FILE_ATTRIBUTES);
        return 0;
    }
    // While a search runs, the pump in Tick can still deliver button presses. Passing them to the
    // base class keeps the actions below from changing the list or the files in the middle of it.
    if (!IsButtonPress(wParam, lParam) || running)
        return NDialog::OnCommand(wParam, lParam);
    switch (id)
    {
    case kMethodIdentical:
    case kMethodSimilar:
        // The two method buttons are set by hand as a pair, so exactly one of them is checked
        // after a click, and the similarity box follows.
        CheckDlgButton(hwnd, kMethodIdentical, id == kMethodIdentical ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(hwnd, kMethodSimilar, id == kMethodSimilar ? BST_CHECKED : BST_UNCHECKED);
        ::EnableWindow(GetDlgItem(hwnd, kSimilarityEdit), id == kMethodSimilar);
        return 0;
    case kBrowseFolder:
    {
        WCHAR chosen[MAX_PATH] = {};
        if (BrowseForFolder(hwnd, FolderText(), chosen, MAX_PATH) > 0)
            SetDlgItemTextW(hwnd, kFolderEdit, chosen);
        return 0;
    }
    case kUseCurrentFolder: SetDlgItemTextW(hwnd, kFolderEdit, FinderCurrentFolder()); return 0;
    case kDeleteRight: DeleteColumn(2); return 0;
    case kDeleteLeft: DeleteColumn(1); return 0;
    default: return NDialog::OnCommand(wParam, lParam);
    }
}

CFindDoubleImages::FindDoubleImagesDlg::FindDoubleImagesDlg(HWND parent)
    : FinderDialog(kFindDoubleImagesDialogResource, parent)
{
}

void CFindDoubleImages::FindDoubleImagesDlg::ApplyLanguageTexts()
{
    ApplyTexts(hwnd, u"Dlg_FindDoubleImages",
               {{u"SourceImage", 1268}, {u"Percentage", 1078}, {u"OutputDir", 1205}, {u"Subfolders", kSubfolders},
                {u"UseCurDir", kUseCurrentFolder}, {u"Results", 1066}, {u"SelectedFiles", 1193},
                {u"CopyFiles", kCopyFiles}, {u"MoveFiles", kMoveFiles}, {u"DeleteFiles", kDeleteFiles},
                {u"AddFiles", kAddAlbums}, {u"Ok", IDOK}, {u"Cancel", IDCANCEL}, {u"Help", kFinderHelp}});
}

// Prepares the dialog with the start and file action buttons greyed. UpdateStart may enable the
// start button at the end, once both the source and the folder are filled in.
BOOL CFindDoubleImages::FindDoubleImagesDlg::OnInitDialog()
{
    ready = false;
    LoadBackgroundImage(u"DlgBackground", true, false);
    for (int id : {IDOK, kCopyFiles, kMoveFiles, kDeleteFiles, kAddAlbums})
        ::EnableWindow(GetDlgItem(hwnd, id), FALSE);
    ShowControl(hwnd, kMainBar, false);
    ShowControl(hwnd, kCurrentPath, false);
    SetDlgItemInt(hwnd, kSimilarityEdit, static_cast<UINT>(AppSettings.FindDoubleImagesSimilarity), FALSE);
    SetDlgItemTextW(hwnd, kFolderEdit, FinderCurrentFolder());
    CheckDlgButton(hwnd, kSubfolders, AppSettings.FindDoubleImagesIncludeSubfolder ? BST_CHECKED : BST_UNCHECKED);
    SetUpList(u"Dlg_FindDoubleImages", {u"Similarity", u"File"}, {100, 1200});
    // The shown picture is the source to begin with.
    if (FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount)
        SetDlgItemTextW(hwnd, kSourceEdit, FileList[CurrentFileIndex].Path);
    running = false;
    ready = true;
    UpdateStart();
    return TRUE;
}

// A search needs an existing source picture and an existing folder. The test runs after each edit,
// so typing half a path greys the start button until the path is complete.
void CFindDoubleImages::FindDoubleImagesDlg::UpdateStart()
{
    const bool both = GetFileAttributesW(FolderText()) != INVALID_FILE_ATTRIBUTES &&
                      GetFileAttributesW(FinderItemText(hwnd, kSourceEdit)) != INVALID_FILE_ATTRIBUTES;
    ::EnableWindow(GetDlgItem(hwnd, IDOK), both);
}

void CFindDoubleImages::FindDoubleImagesDlg::EnableControls(bool enable)
{
    for (int id : {IDOK, kFinderHelp, kSourceEdit, kFolderEdit, kSimilarityEdit, kBrowseSource, kBrowseFolder,
                   kUseCurrentFolder, kCopyFiles, kMoveFiles, kDeleteFiles, kSubfolders})
        ::EnableWindow(GetDlgItem(hwnd, id), enable);
    ::EnableWindow(GetDlgItem(hwnd, kAddAlbums), FALSE);
}

// Runs the search for pictures like the source and returns when it is done or cancelled. Each
// result row carries the similarity in column 0 and the found file in column 1.
BOOL CFindDoubleImages::FindDoubleImagesDlg::OnOK()
{
    EnableControls(false);
    ShowControl(hwnd, kMainBar, true);
    ShowControl(hwnd, kCurrentPath, true);
    FillList({});
    const bool subfolders = IsDlgButtonChecked(hwnd, kSubfolders) == BST_CHECKED;
    // An empty similarity box is a threshold of 0.
    const int threshold = static_cast<int>(GetDlgItemInt(hwnd, kSimilarityEdit, nullptr, FALSE));
    AppSettings.FindDoubleImagesIncludeSubfolder = subfolders;
    AppSettings.FindDoubleImagesSimilarity = threshold;
    const NString source = FinderItemText(hwnd, kSourceEdit);
    FinderScanRules rules;
    rules.includeSubfolders = subfolders;
    rules.showHidden = AppSettings.GeneralShowHiddenFiles != 0;
    std::vector<NString> files;
    ScanFinderFolder(FolderText(), rules, files);
    cancelRequested = false;
    running = true;
    std::vector<ResultListRow> rows;
    const bool loaded = FindSimilarImages(
        source, files, threshold, [this](size_t done, size_t count, const NString& path) { return Tick(done, count, path); },
        rows);
    // The comparison is over, so a cancel from here on closes the dialog instead of asking for a
    // stop.
    running = false;
    NImage sourcePicture;
    // The source goes into the original preview once per search; selecting a row later changes
    // only the other preview.
    if (loaded && LoadImageFile(&sourcePicture, source, false, true, nullptr, 0) == 0)
        originalPreview.Show(GetDlgItem(hwnd, kOriginalPreview), sourcePicture, kPreviewWidth, kPreviewHeight);
    if (!loaded)
    {
        ShowMessageDialog(u"Orvanta Vistrel Quelt 27.0.3", u"Failed to load SourceImage!", hwnd, u"DlgBackground");
        // Without a readable source there is nothing to compare with, so the dialog closes after
        // the message and the results code below is skipped.
        EndDialog(0);
        return TRUE;
    }
    ready = false;
    SortResultRows(rows, 0, true);
    FillList(rows);
    sortColumn = 0;
    sortDescending = false;
    ready = true;
    if (!cancelRequested)
        ShowFinished();
    EnableControls(true);
    ShowControl(hwnd, kCurrentPath, false);
    SetFocus(hwnd);
    return TRUE;
}

// Moves the selected files to the trash and takes their rows out of the list.
void CFindDoubleImages::FindDoubleImagesDlg::DeleteSelected()
{
    HWND list = GetDlgItem(hwnd, kList);
    const std::vector<ResultListRow> rows = ReadRows();
    ready = false;
    // Going from the last row to the first keeps the indexes of rows and list in step: removing
    // item 5 shifts only the items after it, which have been dealt with already. Going upwards,
    // the next item would slip into the freed place.
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i)
    {
        if (!(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) & LVIS_SELECTED))
            continue;
        MoveToTrashW(rows[static_cast<size_t>(i)].columns[1]);
        SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(i), 0);
    }
    ready = true;
}

void CFindDoubleImages::FindDoubleImagesDlg::CopySelected(bool move)
{
    WCHAR destination[MAX_PATH] = {};
    // A cancelled folder choice ends the action before any file is touched.
    if (BrowseForFolder(hwnd, FinderCurrentFolder(), destination, MAX_PATH) <= 0)
        return;
    HWND list = GetDlgItem(hwnd, kList);
    const std::vector<ResultListRow> rows = ReadRows();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (!(SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED))
            continue;
        const NString& path = rows[i].columns[1];
        // The name is what follows the last slash. ReverseFind gives -1 when there is none, and
        // Mid(0) then takes the whole text.
        NString target = NString(destination) + u"/" + path.Mid(path.ReverseFind(u'/') + 1);
        // The target name is made unique first, so two selected files of the same name from
        // different folders do not collide. CopyFileW is also told to fail rather than overwrite.
        MakeUniqueFileName(target);
        // A moved file leaves its place only once its copy stands.
        if (CopyFileW(path, target, TRUE) && move)
            DeleteFileW(path);
    }
}

LRESULT CFindDoubleImages::FindDoubleImagesDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == EN_CHANGE && ready)
    {
        UpdateStart();
        return 0;
    }
    if (!IsButtonPress(wParam, lParam) || running)
        return NDialog::OnCommand(wParam, lParam);
    switch (id)
    {
    case kBrowseFolder:
    {
        WCHAR chosen[MAX_PATH] = {};
        if (BrowseForFolder(hwnd, FolderText(), chosen, MAX_PATH) > 0)
            SetDlgItemTextW(hwnd, kFolderEdit, chosen);
        return 0;
    }
    case kUseCurrentFolder: SetDlgItemTextW(hwnd, kFolderEdit, FinderCurrentFolder()); return 0;
    case kBrowseSource:
    {
        // The picker may change the current folder; the search's folder stays where it was.
        const NString kept = FinderCurrentFolder();
        // The filter is a sequence of zero-terminated strings closed by an extra zero, and the
        // zeroed buffer leaves room for the long list of picture formats.
        std::vector<WCHAR> filter(40000, 0);
        BuildImageFileFilter(filter.data(), static_cast<int>(filter.size()), true);
        // The picker reads this buffer as the initial file name, so it has to start out empty.
        WCHAR path[MAX_PATH] = {};
        OPENFILENAMEW open{};
        open.lStructSize = sizeof open;
        open.hwndOwner = hwnd;
        open.lpstrFilter = filter.data();
        open.lpstrFile = path;
        open.nMaxFile = MAX_PATH;
        open.Flags = OFN_ENABLESIZING | OFN_EXPLORER | OFN_HIDEREADONLY;
        const bool chosen = GetOpenFileNameW(&open) != FALSE;
        SetCurrentDirectoryW(kept);
        if (chosen)
            SetDlgItemTextW(hwnd, kSourceEdit, path);
        return 0;
    }
    case kDeleteFiles: DeleteSelected(); return 0;
    case kCopyFiles: CopySelected(false); return 0;
    case kMoveFiles: CopySelected(true); return 0;
    default: return NDialog::OnCommand(wParam, lParam);
    }
}

// The dialog object lives on the stack, which works because DoModal returns only after the dialog
// has closed.
INT_PTR RunFindDoubleImagesDialog(HWND owner)
{
    CFindDoubleImages::FindDoubleImagesDlg dialog(owner);
    return dialog.DoModal();
}

INT_PTR RunFindDoubleImagesAutoDialog(HWND owner)
{
    CFindDoubleImagesAuto::FindDoubleImagesAutoDlg dialog(owner);
    return dialog.DoModal();
}
