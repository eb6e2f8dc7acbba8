// The photo backups as the user meets them: the backup menu of the shown photo, and the search for
// the backups of photos that were moved outside the program.
#include "fileops/PhotoBackUpHandler.h"

#include "app/AppState.h"
#include "app/ProductNames.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/FileSystem.h"
#include "ui/NDialog.h"
#include "ui/NMessageBox.h"
#include "ui/NWinApp.h"

#include <thread>

namespace
{
constexpr UINT kReloadCommand = 40023;
constexpr int kSearchDialog = 444, kSearchText = 1362, kSearchProgress = 1185;
// Posted by the search thread to the dialog: wParam is the number of the file just handled,
// counted from 1, and lParam the count of found files.
constexpr UINT kSearchStep = WM_APP + 77;

// The fallback serves both when there is no application object and when the language lookup gives
// an empty text, so a menu item or title is not left blank.
NString BackupText(const WCHAR* key, const WCHAR* fallback)
{
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(u"Dlg_PhotoBackUp", key, true) : NString();
    return text.IsEmpty() ? NString(fallback) : text;
}

// A null or empty path and a directory count as missing. AttachLostBackups relies on this answer
// to tell an entry whose photo is gone from one that must stay as it is.
bool PhotoExists(const WCHAR* path)
{
    const DWORD attributes = path && *path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Judges by the name's type alone. The scan asks this before listing a file, so the later checksum
// pass spends no reading on names rejected here.
bool IsCandidateName(const WCHAR* name)
{
    const NImageFileType type = FileNameToFileType(name);
    return type != 0 && type != kFileTypeSND && type != kFileTypeVID && type != 46;
}

// The search's progress: a text and a bar, closed by the search when it has ended, never before.
class FindLostBackupsDlg : public NDialog
{
public:
    FindLostBackupsDlg(HWND owner, std::function<void(HWND)> start) : NDialog(kSearchDialog, owner), start(start) {}

    BOOL OnInitDialog() override
    {
        NDialog::OnInitDialog();
        LoadBackgroundImage(u"DlgBackground", true, false);
        title = BackupText(u"SearchForLostBackUps", u"Search for lost Backups");
        SetWindowTextW(hwnd, title);
        SetDlgItemTextW(hwnd, kSearchText, title);
        // A provisional range of 0 to 2, used until the first kSearchStep message brings the real
        // count.
        SendDlgItemMessageW(hwnd, kSearchProgress, PBM_SETRANGE, 0, MAKELPARAM(0, 2));
        SendDlgItemMessageW(hwnd, kSearchProgress, PBM_SETSTEP, 1, 0);
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        // Comes last because it starts the search thread, which posts to this window at once; the
        // title and both controls are set up by then.
        start(hwnd);
        return TRUE;
    }
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Runs on the dialog's own thread, so the worker touches no control itself. The range is
        // set before the position because the bar limits a position to its current range.
        if (message == kSearchStep)
        {
            const int j = static_cast<int>(wParam), count = static_cast<int>(lParam);
            SendDlgItemMessageW(window, kSearchProgress, PBM_SETRANGE32, 0, count);
            SendDlgItemMessageW(window, kSearchProgress, PBM_SETPOS, static_cast<WPARAM>(j), 0);
            NString text;
            text.Format(u"%s:\r%d / %d", static_cast<const WCHAR*>(title), j, count);
            SetDlgItemTextW(window, kSearchText, text);
            return TRUE;
        }
        return NDialog::DialogProc(window, message, wParam, lParam);
    }
    // Closing before the search has ended would leave it working on the list alone: only the
    // search's own request at its end closes the dialog.
    BOOL OnCancel() override
    {
        if (finished.load())
            EndDialog(0);
        return TRUE;
    }

    // Written by the search thread and read by OnCancel on the UI thread, hence atomic. It must be
    // true before the closing IDCANCEL is posted, or OnCancel would ignore that request and the
    // dialog would stay open.
    std::atomic<bool> finished{false};

private:
    std::function<void(HWND)> start;
    NString title;
};
} // namespace

// The returned numbers are the key to the menu: ApplyBackupChoice turns a command back into an
// index into them, so the same vector must be handed on unchanged.
std::vector<uint32_t> PhotoBackUpHandler::BuildBackupMenu(HMENU menu, const WCHAR* path) const
{
    std::vector<uint32_t> numbers;
    std::vector<NString> times;
    ListBackupNumbers(path, numbers);
    ListBackupTimes(path, times);
    // The loop below reads both lists with one index, so the numbers are cut to the shorter length
    // to keep times[i] in range.
    if (numbers.size() != times.size())
        numbers.resize(std::min(numbers.size(), times.size()));
    const UINT n = static_cast<UINT>(numbers.size());
    if (n == 0)
    {
        AppendMenuW(menu, MF_STRING, kBackupMenuFirst, BackupText(u"NoneAvailable", u"No Backups available"));
        return numbers;
    }
    for (UINT i = 0; i < n; ++i)
    {
        NString item;
        item.Format(u"%d: %s", static_cast<int>(i + 1), static_cast<const WCHAR*>(times[i]));
        AppendMenuW(menu, MF_STRING, kBackupMenuFirst + i, item);
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // Identifiers after the backups depend on n and skip n + 777. With three backups the items are
    // 777 to 779, reset is 781, delete all but the first 782 and delete all 783. ApplyBackupChoice
    // repeats this arithmetic, so change both together.
    AppendMenuW(menu, MF_STRING, n + kBackupMenuFirst + 1, BackupText(u"ResetOriginal", u"Reset to the Original"));
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, n + kBackupMenuFirst + 2,
                BackupText(u"DeleteAllExpectOriginal", u"Delete all Backups except the Original"));
    AppendMenuW(menu, MF_STRING, n + kBackupMenuFirst + 3, BackupText(u"DeleteAll", u"Delete all Backups"));
    return numbers;
}

bool PhotoBackUpHandler::ApplyBackupChoice(const WCHAR* path, UINT command, const std::vector<uint32_t>& numbers)
{
    const UINT n = static_cast<UINT>(numbers.size());
    // Covers the "none available" item, whose list is empty, and the 0 that a dismissed menu
    // returns.
    if (n == 0 || command < kBackupMenuFirst)
        return false;
    // For example, with three numbers command 778 restores numbers[1], the item shown as "2:".
    if (command < kBackupMenuFirst + n)
        return RestoreBackup(path, numbers[command - kBackupMenuFirst]);
    if (command == n + kBackupMenuFirst + 1)
        return PhotoExists(path) && FindOriginal(path) >= 0 && ResetToOriginal(path);
    // Refuses unknown commands before the question is asked, so just the two deletions can bring
    // up the box.
    if (command != n + kBackupMenuFirst + 2 && command != n + kBackupMenuFirst + 3)
        return false;
    const bool yes = confirmDelete ? confirmDelete()
                                   : NMessageBox(2, kProductCaption,
                                                 BackupText(u"AreUSureDeleteAll", u"Delete the Backups?"), MainHwnd,
                                                 u"DlgBackground")
                                             .Show() == IDYES;
    if (!yes)
        return false;
    return command == n + kBackupMenuFirst + 2 ? RemoveAllButOriginal(path) : RemoveBackupsOf(path);
}

void PhotoBackUpHandler::ShowBackupMenu(POINT screen)
{
    if (!CurrentImage || !CurrentImage->GetFileName())
        return;
    const NString path(CurrentImage->GetFileName());
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    const std::vector<uint32_t> numbers = BuildBackupMenu(menu, path);
    // TPM_RETURNCMD makes the call wait and return the chosen identifier instead of sending
    // WM_COMMAND; it returns 0 when the menu is dismissed.
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, screen.x, screen.y, 0, MainHwnd, nullptr));
    DestroyMenu(menu);
    if (numbers.empty())
        return;
    ApplyBackupChoice(path, command, numbers);
    // Whatever was chosen, the file is shown again as it now is on disk.
    if (afterChoice)
        afterChoice(path);
    else if (MainHwnd)
        PostMessageW(MainHwnd, WM_COMMAND, kReloadCommand, 0);
}

// Adds to the found list without clearing it, so calls for several folders accumulate; a fresh
// search must empty the list first.
void PhotoBackUpHandler::ScanFolderForImages(const WCHAR* folder, bool recursive)
{
    if (!folder || !*folder)
        return;
    const std::u16string base = folder;
    const std::u16string pattern = base + u"/*.*";
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do
    {
        const std::u16string name = data.cFileName;
        // Besides dot files this drops the "." and ".." entries, without which the recursion would
        // re-enter the same folder and its parent.
        if (name.empty() || name[0] == u'.')
            continue;
        const std::u16string path = base + u"/" + name;
        // Folders are handled before the hidden test, so a hidden sub-folder is still searched;
        // the test applies to files.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            if (recursive)
                ScanFolderForImages(path.c_str(), true);
            continue;
        }
        // The length test admits at most 259 units, the same limit as kMaxNameUnits for stored
        // paths.
        if (name.find(u'.') == std::u16string::npos || (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) ||
            !IsCandidateName(name.c_str()) || path.size() >= 260)
            continue;
        bool listed = false;
        for (const FileEntry& entry : found)
            listed = listed || path == entry.Path;
        if (listed)
            continue;
        FileEntry entry;
        std::copy(path.begin(), path.end(), entry.Path);
        // The high half is widened to 64 bits before the shift, since shifting a 32-bit value by
        // 32 is undefined. High 1 and low 5 give 4294967301.
        entry.Size = (ULONGLONG{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
        entry.LastWriteTime = data.ftLastWriteTime;
        found.push_back(entry);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// Matches by content number: a found file goes to the first entry whose photo is missing and which
// holds that number among any of its backups. A photo whose present content was never backed up
// therefore stays unmatched.
int PhotoBackUpHandler::AttachLostBackups(const std::function<void(int, int)>& progress)
{
    int matches = 0;
    const int count = static_cast<int>(found.size());
    for (int j = 0; j < count; ++j)
    {
        const WCHAR* path = found[static_cast<size_t>(j)].Path;
        uint32_t number = 0;
        // A file that is some entry's photo already (one re-attached in this search too) is not
        // taken again: a later restore of the other entry would overwrite it.
        bool taken = false;
        for (const Entry& entry : entries)
            taken = taken || entry.path.CompareNoCase(path) == 0;
        // A result of 0 is taken as success; a file that cannot be summed is passed over but still
        // reported to the progress.
        if (!taken && crc.OfFileFast(path, number) == 0)
            for (Entry& entry : entries)
            {
                if (PhotoExists(entry.path))
                    continue;
                bool same = false;
                for (uint32_t held : entry.numbers)
                    same = same || held == number;
                if (same)
                {
                    // Just the path changes; the id stays, because it names the folder holding the
                    // backups. The entry's photo now exists, so a second copy of the same content
                    // cannot claim it.
                    entry.path = path;
                    ++matches;
                    break;
                }
            }
        if (progress)
            progress(j + 1, count);
    }
    return matches;
}

bool PhotoBackUpHandler::SearchLostBackups(const WCHAR* folder, HWND owner)
{
    // Reset first, so that a refused folder does not leave the previous search's count behind.
    lastAttached = 0;
    const DWORD attributes = folder && *folder ? GetFileAttributesW(folder) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (MainHwnd)
        EnableWindow(MainHwnd, FALSE);
    const std::u16string base = folder;
    int matches = 0;
    std::thread search;
    FindLostBackupsDlg* shown = nullptr;
    FindLostBackupsDlg dialog(owner,
                              [&](HWND window)
                              {
                                  // Started from OnInitDialog, when the window exists. The folder
                                  // text is captured by value; matches and shown are references to
                                  // locals, valid because the thread is joined before this
                                  // function returns.
                                  search = std::thread(
                                      [this, window, base, &matches, &shown]
                                      {
                                          found.clear();
                                          ScanFolderForImages(base.c_str(), true);
                                          matches = AttachLostBackups(
                                              [window](int j, int count)
                                              { PostMessageW(window, kSearchStep, static_cast<WPARAM>(j), count); });
                                          shown->finished = true;
                                          PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
                                      });
                              });
    shown = &dialog;
    // Blocks in the dialog's message loop while the thread changes found and entries; the disabled
    // main window keeps the user from starting work on the same lists.
    dialog.DoModal();
    // The dialog ends only after the search's last step; the thread is joined before its lists go.
    if (search.joinable())
        search.join();
    found.clear();
    // Enabled again before the result box below, which has the main window as its owner.
    if (MainHwnd)
        EnableWindow(MainHwnd, TRUE);
    lastAttached = matches;
    // Written even when nothing matched, so the return value reports the writing and not whether
    // photos were found; LastAttachedCount gives that.
    const bool written = WriteBackupList();
    if (matches > 0)
    {
        NWinApp* app = NGetWinApp();
        // The translated text serves as the format string, so it must take a single integer, as
        // "%d Photos found." does.
        NString format = app ? app->GetLanguage().GetText(u"Dlg_ImportPhotos", u"PhotosFound", true) : NString();
        if (format.IsEmpty())
            format = u"%d Photos found.";
        NString text;
        text.Format(format, matches);
        ShowMessageDialog(kProductCaption, text, MainHwnd, u"DlgBackground");
    }
    return written;
}
