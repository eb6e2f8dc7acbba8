// The move-to and copy-to dialogs: one class, two templates and two sets of settings.
#include "fileops/TransferToDlg.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/BrowseForFolder.h"
#include "base/DialogTexts.h"
#include "base/LanguageTexts.h"
#include "fileops/FileOperations.h"
#include "fileops/MediaOpening.h"
#include "fileops/SaveAsChoices.h"
#include "platform/kernel/FileSystem.h"
#include "platform/shell/AutoComplete.h"
#include "platform/shell/KnownFolders.h"
#include "ui/CloudFolders.h"
#include "ui/NSkin.h"

#include <algorithm>

namespace
{
namespace transferdlg
{
// The list box shows the history and the edit holds the destination. OnOK reads the edit, so a
// selection in the list counts only through the text that OnCommand copies from it.
constexpr int kList = 1089;
constexpr int kEdit = 1038;

// Ties a cloud button to its service: has decides whether the button is enabled, get fills in the
// service's folder, and name, with its closing space, begins the label used when the service is
// not found.
struct CloudButton
{
    int id;
    const WCHAR* name;
    bool (*has)();
    bool (*get)(NString&);
};
constexpr CloudButton kClouds[] = {{1056, u"Dropbox ", HasDropboxFolder, GetDropboxFolder},
                                   {1058, u"Google Drive ", HasGoogleDriveFolder, GetGoogleDriveFolder},
                                   {1059, u"OneDrive ", HasOneDriveFolder, GetOneDriveFolder}};

// Gives an empty text for an index outside the list, where LB_GETTEXTLEN answers LB_ERR. The
// length leaves out the terminator, hence the extra element: an entry of 4 characters needs a
// buffer of 5.
NString ListText(HWND list, int index)
{
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR || length < 0)
        return NString();
    std::vector<WCHAR> text(static_cast<size_t>(length) + 1, 0);
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    return NString(text.data());
}

int Count(HWND list)
{
    return static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
}

// LB_GETSEL answers LB_ERR, which is negative, for a bad index, so the test for more than 0 counts
// such an index as not selected.
bool Selected(HWND list, int index)
{
    return SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

// An index of -1 appends the text. LB_SETSEL takes -1 as the whole list, so an append with select
// false clears the selection everywhere, and one with select true would select all entries.
void Insert(HWND list, int index, const NString& text, bool select)
{
    SendMessageW(
        list, LB_INSERTSTRING, static_cast<WPARAM>(index),
        reinterpret_cast<LPARAM>(static_cast<const WCHAR*>(text) ? static_cast<const WCHAR*>(text) : u""));
    SendMessageW(list, LB_SETSEL, select ? TRUE : FALSE, index);
}

// Moves entry from one place to another, keeping its selection.
void MoveEntry(HWND list, int from, int to)
{
    const NString text = ListText(list, from);
    const bool selected = Selected(list, from);
    // Text and selection are read before this line because the deletion loses both. The target
    // index counts in the shortened list: in a, b, c, moving 0 to 1 first leaves b, c and then
    // puts a at 1, giving b, a, c.
    SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(from), 0);
    Insert(list, to, text, selected);
}

bool SameIgnoringCase(const NString& a, const NString& b)
{
    return a.CompareNoCase(b) == 0;
}

HBRUSH ListBrush(bool move)
{
    // One brush of each dialog, made once per run.
    static HBRUSH brushes[2] = {};
    // The table keeps the brush, and DialogProc returns the same handle again and again, so no
    // caller may delete it. Its colour is the skin's at the first request, or white without a
    // skin.
    HBRUSH& brush = brushes[move ? 1 : 0];
    if (!brush)
    {
        NSkin* skin = CurrentSkin();
        brush = CreateSolidBrush(skin ? skin->GetSkinColor(u"AppWindowBackColor") : RGB(255, 255, 255));
    }
    return brush;
}
} // namespace transferdlg
} // namespace

TransferToDlg::TransferToDlg(int resource, HWND owner, bool move) : NDialog(resource, owner), move(move) {}

// Returns the setting itself, not a copy: OnOK and CloudTarget store the combo's index by
// assigning to the call. HistoryCount and History choose between the two sets in the same way.
int& TransferToDlg::ExistAction() const
{
    return move ? AppSettings.MoveToFileExistAction : AppSettings.CopyToFileExistAction;
}
int& TransferToDlg::HistoryCount() const
{
    return move ? AppSettings.MoveToDirCount : AppSettings.CopyToDirCount;
}
std::vector<NString>& TransferToDlg::History() const
{
    return move ? AppSettings.MoveToDir : AppSettings.CopyToDir;
}

void TransferToDlg::ApplyLanguageTexts()
{
    if (move)
        ApplyMoveToDlgTexts(hwnd);
    else
        ApplyCopyToDlgTexts(hwnd);
}

BOOL TransferToDlg::OnInitDialog()
{
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"DlgBackground", true, false);
    const int groupIds[3] = {1415, 1416, 1065};
    for (int i = 0; i < 3; ++i)
        groups[i].AttachDlgItem(groupIds[i], this);
    // Each pair is a control id and the number handed to AttachDlgButton. The order matters: the
    // tooltip loop below takes the first five by position, so the list's browse, up, down, remove
    // and clear buttons must stay in front.
    const std::pair<int, int> buttonIcons[10] = {{1047, 4}, {1053, 2}, {1054, 3}, {1052, 6}, {1055, 5},
                                                 {1056, 9}, {1058, 9}, {1059, 9}, {IDOK, 0}, {IDCANCEL, 1}};
    for (int i = 0; i < 10; ++i)
        buttons[i].AttachDlgButton(buttonIcons[i].first, this, buttonIcons[i].second);
    // The list's five buttons show only their icons: their texts become tooltips.
    for (int i = 0; i < 5; ++i)
        buttons[i].CreateToolTip(true);
    const NString notInstalled = LanguageTextOr(u"Messages", u"NotInstalled", u"(not installed)");
    for (const transferdlg::CloudButton& cloud : transferdlg::kClouds)
    {
        const bool found = cloud.has();
        ::EnableWindow(GetDlgItem(hwnd, cloud.id), found ? TRUE : FALSE);
        if (!found)
        {
            NString text(cloud.name);
            text.Append(notInstalled);
            SetItemText(cloud.id, text);
        }
    }
    HWND list = GetDlgItem(hwnd, transferdlg::kList);
    const std::vector<NString>& history = History();
    // The stored count and the stored entries may disagree, so the smaller one wins: 3 entries
    // with a count of 5 show 3. A negative count is raised to 0 before the cast, which would
    // otherwise turn it into a huge number.
    const size_t count = std::min(history.size(), static_cast<size_t>(std::max(HistoryCount(), 0)));
    for (size_t i = 0; i < count; ++i)
        transferdlg::Insert(list, -1, history[i], false);
    // The newest destination is entry 0, because OnOK puts it there; it is preselected and copied
    // to the edit, so a plain OK repeats the last target.
    if (transferdlg::Count(list) > 0)
    {
        SendMessageW(list, LB_SETSEL, TRUE, 0);
        SendMessageW(list, LB_SETCARETINDEX, 0, FALSE);
        SetItemText(transferdlg::kEdit, transferdlg::ListText(list, 0));
    }
    else
    {
        // Without a history the Pictures folder is offered, and the flag creates it if needed. If
        // that fails, the edit is left as it is.
        WCHAR pictures[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, 0, pictures)))
            SetItemText(transferdlg::kEdit, pictures);
    }
    HWND combo = GetDlgItem(hwnd, 1066);
    const WCHAR* section = move ? u"Dlg_MoveTo" : u"Dlg_CopyTo";
    if (!LanguageTextOr(section, u"FileExistActionCBX", u"").IsEmpty())
        FillComboFromLanguage(combo, section, u"FileExistActionCBX", ExistAction());
    // Fallback for a language without these texts. The stored action is used directly as the item
    // index, so here 1 shows Rename; another order of the items would change what a saved setting
    // means.
    if (SendMessageW(combo, CB_GETCOUNT, 0, 0) <= 0)
    {
        for (const WCHAR* item : {u"Overwrite", u"Rename", u"Skip", u"AskUser"})
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(ExistAction()), 0);
    }
    actionCombo.AttachDlgItem(1066, this);
    HWND edit = GetDlgItem(hwnd, transferdlg::kEdit);
    SHAutoComplete(edit, SHACF_AUTOSUGGEST_FORCE_ON | SHACF_FILESYS_DIRS);
    SendMessageW(hwnd, DM_SETDEFID, IDOK, 0);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    // FALSE says that the focus has been set here. With TRUE the dialog manager would set the
    // focus to its own choice and undo the SetFocus above.
    return FALSE;
}

// Leaves the list alone when the caret is already on entry 0 or the list is empty. The entry keeps
// its selection, and the caret follows it to the top.
void TransferToDlg::MoveCaretEntryToTop()
{
    HWND list = GetDlgItem(hwnd, transferdlg::kList);
    const int caret = static_cast<int>(SendMessageW(list, LB_GETCARETINDEX, 0, 0));
    if (caret > 0 && caret < transferdlg::Count(list))
    {
        transferdlg::MoveEntry(list, caret, 0);
        SendMessageW(list, LB_SETCARETINDEX, 0, FALSE);
    }
}

// Replaces the stored history with what the list shows, cut to the first kHistoryLimit entries: a
// list of 60 stores 50. It reads the controls, so it has to run while the dialog's window exists.
void TransferToDlg::SaveHistory()
{
    HWND list = GetDlgItem(hwnd, transferdlg::kList);
    const int count = std::min(transferdlg::Count(list), kHistoryLimit);
    std::vector<NString>& history = History();
    history.clear();
    for (int i = 0; i < count; ++i)
        history.push_back(transferdlg::ListText(list, i));
    HistoryCount() = count;
}

// Both routines answer false when something was not done, such as a file skipped at the replace
// question; then the notice is left out, as it is without a media host.
void TransferToDlg::RunTransfer(const NString& folder)
{
    const bool allDone = move ? MoveFilesToFolder(folder) : CopyFilesToFolder(folder);
    // The notice tells of success only when every file was done.
    if (allDone)
        if (MediaHost* host = CurrentMediaHost())
            host->ShowNotify("NotifyOK");
}

// Stores the chosen action but calls neither MoveCaretEntryToTop nor SaveHistory, so a cloud click
// changes nothing in the history, not even after entries were removed from the list. The dialog
// ends with 1 even if the service's folder cannot be found.
void TransferToDlg::CloudTarget(int button)
{
    ExistAction() = static_cast<int>(SendDlgItemMessageW(hwnd, 1066, CB_GETCURSEL, 0, 0));
    EndDialog(1);
    for (const transferdlg::CloudButton& cloud : transferdlg::kClouds)
    {
        if (cloud.id != button)
            continue;
        NString folder;
        if (!cloud.get(folder) || folder.IsEmpty())
            return;
        // The emptiness test above makes the last index valid. A folder /x/Dropbox becomes
        // /x/Dropbox/ before the subfolder's name is added.
        if (folder.GetAt(folder.GetLength() - 1) != u'/')
            folder.AppendChar(u'/');
        folder.Append(kCloudFolderName);
        // The result is not tested, because the call also fails when the folder exists from an
        // earlier use.
        CreateDirectoryW(folder, nullptr);
        RunTransfer(folder);
    }
}

LRESULT TransferToDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    HWND list = GetDlgItem(hwnd, transferdlg::kList);
    const int id = LOWORD(wParam);
    // Several entries can be selected at once, so the caret's entry, the one last clicked,
    // supplies the text. A double click then needs to post no more than an OK, as the edit is
    // already filled.
    if (id == transferdlg::kList && HIWORD(wParam) == LBN_SELCHANGE)
    {
        const int caret = static_cast<int>(SendMessageW(list, LB_GETCARETINDEX, 0, 0));
        if (caret >= 0 && caret < transferdlg::Count(list))
            SetItemText(transferdlg::kEdit, transferdlg::ListText(list, caret));
    }
    else if (id == transferdlg::kList && HIWORD(wParam) == LBN_DBLCLK)
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    else if (IsButtonPress(wParam, lParam))
    {
        switch (id)
        {
        case 1047:
        {
            NString start;
            GetItemText(transferdlg::kEdit, start);
            WCHAR chosen[MAX_PATH] = {};
            if (BrowseForFolder(hwnd, start, chosen, MAX_PATH) == 1)
            {
                // The old selection is cleared so that the browsed folder is the one selected
                // entry. OK is enabled again because the clear button may have disabled it.
                SendMessageW(list, LB_SETSEL, FALSE, -1);
                SetItemText(transferdlg::kEdit, chosen);
                transferdlg::Insert(list, 0, NString(chosen), true);
                SendMessageW(list, LB_SETCARETINDEX, 0, FALSE);
                ::EnableWindow(GetDlgItem(hwnd, IDOK), TRUE);
            }
            break;
        }
        case 1052:
            // Runs from the end, so a deletion shifts only entries that have already been looked
            // at.
            for (int i = transferdlg::Count(list) - 1; i >= 0; --i)
                if (transferdlg::Selected(list, i))
                    SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
            break;
        case 1053:
            // Going upwards through the indexes moves a selected block as a whole: with b and c
            // selected in a, b, c, first b passes a, then c does, giving b, c, a. A block already
            // at the top stays, as its entries have a selected one, or nothing, before them.
            for (int i = 1; i < transferdlg::Count(list); ++i)
                if (transferdlg::Selected(list, i) && !transferdlg::Selected(list, i - 1))
                    transferdlg::MoveEntry(list, i, i - 1);
            break;
        case 1054:
            // The mirror of the case above: it starts at the last entry but one and runs
            // backwards, so a block moves down together and stops at the end.
            for (int i = transferdlg::Count(list) - 2; i >= 0; --i)
                if (transferdlg::Selected(list, i) && !transferdlg::Selected(list, i + 1))
                    transferdlg::MoveEntry(list, i, i + 1);
            break;
        case 1055:
            SendMessageW(list, LB_RESETCONTENT, 0, 0);
            ::EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
            break;
        case 1056:
        case 1058:
        case 1059:
            CloudTarget(id);
            // Returns without the base class, since CloudTarget has already ended the dialog and
            // run the transfer.
            return 0;
        default:
            break;
        }
    }
    return NDialog::OnCommand(wParam, lParam);
}

BOOL TransferToDlg::OnOK()
{
    // The list's double click posts IDOK without looking at the button, so the disabled state is
    // checked here too.
    if (!IsWindowEnabled(GetDlgItem(hwnd, IDOK)))
        return TRUE;
    NString destination;
    GetItemText(transferdlg::kEdit, destination);
    destination.TrimLeft();
    destination.TrimRight();
    // An empty destination would mean the root of the file system: refused, the dialog stays.
    if (destination.IsEmpty())
    {
        MessageBeep(MB_ICONWARNING);
        SetFocus(GetDlgItem(hwnd, transferdlg::kEdit));
        return TRUE;
    }
    ExistAction() = static_cast<int>(SendDlgItemMessageW(hwnd, 1066, CB_GETCURSEL, 0, 0));
    HWND list = GetDlgItem(hwnd, transferdlg::kList);
    // An equal entry past the limit is not looked for. If it is entry 55, the destination is
    // inserted on top as new and the old one, now 56, is cut off by SaveHistory.
    const int looked = std::min(transferdlg::Count(list), kHistoryLimit);
    int found = -1;
    for (int i = 0; i < looked && found < 0; ++i)
        if (transferdlg::SameIgnoringCase(transferdlg::ListText(list, i), destination))
            found = i;
    if (found < 0)
    {
        SendMessageW(list, LB_SETSEL, FALSE, -1);
        transferdlg::Insert(list, 0, destination, true);
        found = 0;
    }
    // The destination goes to the top of the history.
    SendMessageW(list, LB_SETCARETINDEX, static_cast<WPARAM>(found), FALSE);
    MoveCaretEntryToTop();
    SaveHistory();
    // The history is saved first, while the list can still be read. EndDialog only marks the
    // dialog for closing; the transfer runs inside this call, so DoModal returns after the files
    // are done.
    EndDialog(1);
    RunTransfer(destination);
    return TRUE;
}

// Cancel still saves the list, so removals and moves in it last and the caret's entry goes on top.
// The file-exist action is not stored.
BOOL TransferToDlg::OnCancel()
{
    MoveCaretEntryToTop();
    SaveHistory();
    EndDialog(0);
    return TRUE;
}

INT_PTR TransferToDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWITEM && wParam == static_cast<WPARAM>(transferdlg::kList))
    {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // An empty list box asks for drawing with an item of -1; there is no text to fetch then,
        // and the message just counts as handled.
        if (item->itemID != static_cast<UINT>(-1))
        {
            NSkin* skin = CurrentSkin();
            const COLORREF text = skin ? skin->GetSkinColor(u"AppStaticTextColor") : RGB(0, 0, 0);
            const COLORREF back = skin ? skin->GetSkinColor(u"AppWindowBackColor") : RGB(255, 255, 255);
            const bool selected = (item->itemState & ODS_SELECTED) != 0;
            // A selected entry swaps the skin's text and background colours.
            HBRUSH fill = CreateSolidBrush(selected ? text : back);
            FillRect(item->hDC, &item->rcItem, fill);
            DeleteObject(fill);
            SetTextColor(item->hDC, selected ? back : text);
            SetBkMode(item->hDC, TRANSPARENT);
            const NString entry = transferdlg::ListText(item->hwndItem, static_cast<int>(item->itemID));
            RECT r = item->rcItem;
            r.left += 2;
            DrawTextW(item->hDC, entry, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            if (item->itemState & ODS_FOCUS)
                DrawFocusRect(item->hDC, &item->rcItem);
        }
        // For WM_DRAWITEM the answer goes through DWLP_MSGRESULT, and the TRUE returned means that
        // the message was handled. WM_CTLCOLORLISTBOX below is an exception among dialog messages:
        // its brush is the return value itself.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    if (message == WM_CTLCOLORLISTBOX &&
        reinterpret_cast<HWND>(lParam) == GetDlgItem(window, transferdlg::kList))
    {
        NSkin* skin = CurrentSkin();
        SetBkColor(reinterpret_cast<HDC>(wParam),
                   skin ? skin->GetSkinColor(u"AppWindowBackColor") : RGB(255, 255, 255));
        return reinterpret_cast<INT_PTR>(transferdlg::ListBrush(move));
    }
    return NDialog::DialogProc(window, message, wParam, lParam);
}

// Controls are detached before the base class finishes. The handle tests pass over those that were
// never attached, as when the dialog closes before OnInitDialog got to them.
void TransferToDlg::OnDestroy()
{
    for (NButton& button : buttons)
        if (button.GetHwnd())
            button.Detach();
    for (NGroupBox& group : groups)
        if (group.GetHwnd())
            group.Detach();
    if (actionCombo.GetHwnd())
        actionCombo.Detach();
    NDialog::OnDestroy();
}
