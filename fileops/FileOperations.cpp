// Copy, move, paste and delete of the shown file, the browser's selection and file lists.
#include "fileops/FileOperations.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "fileops/FileCommands.h"
#include "fileops/MediaOpening.h"
#include "fileops/MessageDialog.h"
#include "fileops/PhotoBackUpHandler.h"
#include "fileops/SaveAsChoices.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/FileSystem.h"
#include "viewer/FileEntryArrays.h"
#include "viewer/FullScreen.h"

namespace
{
namespace operations
{
// Runs copy, move, paste and delete on the browser's selection, the shown file or a given list,
// then brings the file list, thumbnails and backups into line with the outcome. Transfers go
// through a FileTransfer object, which gets Ask for name conflicts and is read afterwards for
// placed, skipped and refused files. Deletions capture what they need about an item first, because
// it can no longer be looked up once gone. FileList, FileCount and CurrentFileIndex are shared
// with the viewer and must stay consistent before the next picture opens. The replaceQuestion
// variable is empty unless SetReplaceQuestion filled it.
ReplaceQuestion replaceQuestion;

// Looks at replaceQuestion at the moment of the conflict, so a question set after a FileTransfer
// was built still takes effect.
int Ask(const WCHAR* source, const WCHAR* target, bool multiple)
{
    if (replaceQuestion)
        return replaceQuestion(source, target, multiple);
    return AskReplaceFile(MainHwnd, source, target, multiple);
}

// Puts the path in by hand instead of using the translated text as a format string. Other percent
// signs are copied as they are, and a "%s" inside the path is not expanded, since only the format
// is scanned. For example "Move %s?" with "/a/b.jpg" gives "Move /a/b.jpg?". A null path inserts
// nothing.
NString WithPath(const NString& format, const WCHAR* path)
{
    NString out;
    for (int i = 0; i < format.GetLength(); ++i)
    {
        if (format.GetAt(i) == u'%' && i + 1 < format.GetLength() && format.GetAt(i + 1) == u's')
        {
            out.Append(path ? path : u"");
            // Skips the "s"; the loop's own step has only passed the percent sign.
            ++i;
        }
        else
            out.AppendChar(format.GetAt(i));
    }
    return out;
}

// Lists, cache and backups follow the files that reached their place.
void FollowPlaced(const FileTransfer& transfer, bool backups)
{
    // Walks only the placed files, so skipped and refused ones keep their records. The host and
    // the backup handler may each be null, and then their part is left out. The thumbnail is
    // followed with the write time and size that the transfer recorded.
    MediaHost* host = CurrentMediaHost();
    PhotoBackUpHandler* handler = CurrentPhotoBackUps();
    for (const FileTransfer::Placed& file : transfer.PlacedFiles())
    {
        if (backups && handler)
            handler->RenameOriginal(file.source.c_str(), file.target.c_str());
        if (host)
            host->FollowThumbnail(file.source.c_str(), file.lastWrite, file.size, file.target.c_str());
    }
}

void Notify(const char* picture)
{
    if (MediaHost* host = CurrentMediaHost())
        host->ShowNotify(picture);
}

// After the viewer's file left the list: the next one shows, or nothing when none is left.
void ShowAfterRemoval(bool shownLeft)
{
    if (FileCount <= 0)
    {
        // An emptied list resets both globals before the media closes, so no index points into a
        // list without entries. Full screen is left as well, as there is nothing more to show.
        FileCount = 0;
        CurrentFileIndex = 0;
        Main_CloseMedia();
        if (DisplayMode == kDisplayFullScreen)
            ToggleFullScreen(true);
        return;
    }
    // Handles removal at the end of the list. With five files and the last one shown, the index is
    // 4 and the count drops to 4, so the index becomes 3. If entry 2 was removed instead, index 2
    // already names the following file.
    if (CurrentFileIndex >= FileCount)
        CurrentFileIndex = FileCount - 1;
    if (CurrentFileIndex < 0)
        CurrentFileIndex = 0;
    if (shownLeft)
        Main_OpenMedia(FileList[CurrentFileIndex].Path);
}

// Removes the entry of the path from FileList; the shown entry's place then holds the next one.
bool RemoveListEntry(const WCHAR* path)
{
    // Returns false for an unlisted path or a null list, and the callers use that to tell whether
    // there is a next file to show.
    const int index = FileList ? FindFileEntryIndex(FileList, FileCount, path) : -1;
    if (index < 0)
        return false;
    RemoveFileEntry(FileList, index, FileCount);
    // An entry removed before the shown one shifts it down by one: with index 5 shown and entry 2
    // removed, the same file is now at 4. Removing the shown entry itself leaves the index alone.
    if (index < CurrentFileIndex)
        --CurrentFileIndex;
    return true;
}

bool IsShownFile(const WCHAR* path)
{
    // Equal strings settle the matter at once; IsSameFile is consulted only when the two paths are
    // spelled differently. The callers ask before the file is moved or deleted.
    const WCHAR* shown = ViewerFilePath();
    return shown && path && (NString(shown).Compare(path) == 0 || IsSameFile(shown, path));
}

// The shown file is the item or lies inside the folder item.
bool ShownWithin(const NString& item)
{
    const WCHAR* shown = ViewerFilePath();
    if (!shown)
        return false;
    if (IsShownFile(item))
        return true;
    // The character after the prefix must be a slash, so that a sibling with a longer name does
    // not match. For the folder "/pics/a" the file "/pics/a/x.jpg" is inside, but "/pics/ab/x.jpg"
    // has a "b" at position 7 and is not. The folder path is expected without a slash at its end.
    const std::u16string path(shown), folder(static_cast<const WCHAR*>(item));
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == u'/';
}

// The browser's selected items when it shows its panes; false when the viewer acts alone.
bool BrowserItems(std::vector<NString>& items)
{
    // The result says who is in charge, not whether something is selected: true with an empty list
    // means the browser is in front with no selection. The callers then do not fall back to the
    // shown file.
    items.clear();
    MediaHost* host = CurrentMediaHost();
    if (!host || !host->BrowserOpen() || !host->BrowserPanesShown())
        return false;
    host->BrowserSelection(items);
    return true;
}

// The browser lists the folder again, so that its lists show what is on disk now.
void RefreshBrowserLists()
{
    // Posted rather than sent, so the refresh runs from the message loop and not in the middle of
    // the operation.
    PostMessageW(MainHwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
}

// A batch over the browser's selection; true when every item was done.
bool TransferSelection(FileTransfer::Kind kind, const std::vector<NString>& items, const WCHAR* folder)
{
    if (items.empty())
        return false;
    // Worked out before the transfer, while the items are still at their old paths. A selected
    // folder counts too when the shown file lies inside it.
    bool shownAmong = false;
    for (const NString& item : items)
        shownAmong = shownAmong || ShownWithin(item);
    if (kind == FileTransfer::Kind::Move)
    {
        // Cancel ends the whole batch before anything has moved. The question comes up only if the
        // shown file is among the items.
        if (shownAmong && Main_ConfirmSaveModified() == IDCANCEL)
            return false;
        Main_StopMediaPlayback();
    }
    const int action = kind == FileTransfer::Kind::Move ? AppSettings.MoveToFileExistAction
                                                        : AppSettings.CopyToFileExistAction;
    // The third argument tells the question whether more than one item is under way.
    FileTransfer transfer(kind, action, items.size() > 1, Ask);
    for (const NString& item : items)
        transfer.Transfer(item, folder);
    if (kind == FileTransfer::Kind::Move)
    {
        FollowPlaced(transfer, true);
        // The shown file is closed only when it has itself left its place.
        if (shownAmong && ViewerFilePath() && GetFileAttributesW(ViewerFilePath()) == INVALID_FILE_ATTRIBUTES)
            Main_CloseMedia();
        RefreshBrowserLists();
    }
    // Refusals are shown together after the loop, so one failed item does not stop the others. A
    // skipped item gives no message but still makes the result false.
    ShowTransferRefusals(transfer, MainHwnd);
    return transfer.Refusals().empty() && transfer.SkippedCount() == 0;
}
} // namespace operations
} // namespace

ReplaceQuestion SetReplaceQuestion(ReplaceQuestion question)
{
    // The previous question is handed back so that a caller can restore it later. The variable
    // gets its new value right after the move, so its moved-from state is never used.
    ReplaceQuestion before = std::move(operations::replaceQuestion);
    operations::replaceQuestion = std::move(question);
    return before;
}

const WCHAR* ViewerFilePath()
{
    // Null covers no picture, a picture without a file and an empty name alike. The pointer comes
    // from CurrentImage, so code that may close the media takes the path into an NString first.
    if (!CurrentImage || MediaLoadState == kMediaWithoutFile)
        return nullptr;
    const WCHAR* path = CurrentImage->GetFileName();
    return path && *path ? path : nullptr;
}

std::vector<NString> FileCommandItems()
{
    std::vector<NString> items;
    if (operations::BrowserItems(items))
        return items;
    if (const WCHAR* shown = ViewerFilePath())
        items.emplace_back(shown);
    return items;
}

// The result is 0 only when the transfer was refused; a skip also gives 1. A caller that must know
// whether the file arrived checks the target, which is cleared at the start and filled only on
// success.
int CopyFileToFolder(const WCHAR* folder, const WCHAR* path, std::u16string* target)
{
    if (target)
        target->clear();
    FileTransfer transfer(FileTransfer::Kind::Copy, AppSettings.CopyToFileExistAction, false,
                          operations::Ask);
    const bool done = transfer.Transfer(path, folder);
    if (done && target)
        *target = transfer.LastTarget();
    ShowTransferRefusals(transfer, MainHwnd);
    return transfer.Refusals().empty() ? 1 : 0;
}

int MoveFileToFolder(const WCHAR* folder, const WCHAR* path, std::u16string* target)
{
    if (target)
        target->clear();
    // Only the shown file itself is closed, after its changes were asked about.
    const bool shown = operations::IsShownFile(path);
    if (shown)
    {
        // Cancel counts like a skip: the result is 1, the target stays empty and the file has not
        // been touched.
        if (Main_ConfirmSaveModified() == IDCANCEL)
            return 1;
        Main_StopMediaPlayback();
    }
    FileTransfer transfer(FileTransfer::Kind::Move, AppSettings.MoveToFileExistAction, false,
                          operations::Ask);
    const bool done = transfer.Transfer(path, folder);
    if (done)
    {
        // Closing waits for the transfer's success, so a skipped or refused file stays on screen.
        if (shown)
            Main_CloseMedia();
        if (PhotoBackUpHandler* handler = CurrentPhotoBackUps())
            handler->RenameOriginal(path, transfer.LastTarget().c_str());
        if (target)
            *target = transfer.LastTarget();
    }
    ShowTransferRefusals(transfer, MainHwnd);
    return transfer.Refusals().empty() ? 1 : 0;
}

bool CopyFilesToFolder(const WCHAR* folder)
{
    std::vector<NString> items;
    if (operations::BrowserItems(items))
        return operations::TransferSelection(FileTransfer::Kind::Copy, items, folder);
    const WCHAR* shown = ViewerFilePath();
    if (!shown)
        return false;
    const NString source(shown);
    std::u16string target;
    // Both tests are needed, because a skipped file returns 1 with an empty target and must not
    // count as copied.
    return CopyFileToFolder(folder, source, &target) == 1 && !target.empty();
}

// The browser's selection goes through the batch path, which refreshes the browser. The viewer's
// single file is handled here, as its entry must leave FileList and the next picture has to open.
bool MoveFilesToFolder(const WCHAR* folder)
{
    std::vector<NString> items;
    if (operations::BrowserItems(items))
        return operations::TransferSelection(FileTransfer::Kind::Move, items, folder);
    const WCHAR* shown = ViewerFilePath();
    if (!shown)
        return false;
    const NString source(shown);
    // Unsaved changes of the file are asked about first; Cancel leaves everything as it is.
    if (Main_ConfirmSaveModified() == IDCANCEL)
        return false;
    Main_StopMediaPlayback();
    FileTransfer transfer(FileTransfer::Kind::Move, AppSettings.MoveToFileExistAction, false,
                          operations::Ask);
    const bool done = transfer.Transfer(source, folder);
    ShowTransferRefusals(transfer, MainHwnd);
    if (!done)
        return false;
    operations::FollowPlaced(transfer, true);
    // Follows the backups and thumbnail first, then drops the entry, and only then picks the next
    // picture from the corrected index and count.
    const bool listed = operations::RemoveListEntry(source);
    if (!listed && FileCount > 0)
    {
        // The shown file was not in the list: nothing of the list changed, the file is gone.
        Main_CloseMedia();
        return true;
    }
    operations::ShowAfterRemoval(true);
    return true;
}

bool PasteFilesToFolder(const WCHAR* folder, const std::vector<NString>& files, bool move)
{
    if (files.empty())
        return false;
    // Remembered before the transfer, because the message posted at the end depends on what was
    // shown at the start.
    const bool video = CurrentImage && CurrentImage->GetFileType() == kFileTypeVID;
    if (video)
        Main_StopMediaPlayback();
    FileTransfer transfer(move ? FileTransfer::Kind::Move : FileTransfer::Kind::Copy,
                          AppSettings.CopyToFileExistAction, files.size() > 1, operations::Ask);
    for (const NString& file : files)
        transfer.Transfer(file, folder);
    if (move)
        operations::FollowPlaced(transfer, true);
    ShowTransferRefusals(transfer, MainHwnd);
    if (video)
        PostMessageW(MainHwnd, WM_COMMAND, 40023, 0);
    return transfer.Refusals().empty() && transfer.SkippedCount() == 0;
}

int DeleteSingleFile(const WCHAR* path, bool toRecycleBin)
{
    if (!path || !*path)
        return 0;
    const NString item(path);
    // Determined while the file still exists; afterwards the two paths could no longer be compared
    // on disk.
    const bool shown = operations::IsShownFile(item);
    if (shown)
        Main_StopMediaPlayback();
    bool gone = false;
    if (toRecycleBin)
        gone = RecyclePath(item, MainHwnd);
    else
        gone = DeleteFileW(item) != FALSE;
    if (!gone)
        return 0;
    if (shown)
        Main_CloseMedia();
    // The backups go only once the file itself went.
    if (PhotoBackUpHandler* handler = CurrentPhotoBackUps())
        handler->RemoveBackupsOfGone(item);
    return 1;
}

namespace
{
namespace operations
{
bool DeleteSelection(const std::vector<NString>& items, bool withoutQuestion)
{
    if (items.empty())
        return false;
    if (!withoutQuestion)
    {
        const NString caption = LanguageTextOr(u"Messages", u"DeleteTitle", u"Delete");
        NString text;
        // Several items get a text without a name, while a single one is named as folder or file.
        // A missing path yields INVALID_FILE_ATTRIBUTES, which has all bits set, so it is ruled
        // out before the directory bit is tested.
        if (items.size() > 1)
            text = LanguageTextOr(u"Messages", u"DeleteRecycleBinMultiple",
                                  u"Do you want to move the selected items to the trash?");
        else if (GetFileAttributesW(items[0]) != INVALID_FILE_ATTRIBUTES &&
                 (GetFileAttributesW(items[0]) & FILE_ATTRIBUTE_DIRECTORY))
            text = WithPath(LanguageTextOr(u"Messages", u"DeleteRecycleBinFolder",
                                           u"Do you want to move the folder %s to the trash?"),
                            items[0]);
        else
            text = WithPath(
                LanguageTextOr(u"Messages", u"DeleteRecycleBinFile", u"Do you want to move %s to the trash?"),
                items[0]);
        if (RunMessageDialog(caption, text, MainHwnd, u"DlgBackground") != IDYES)
            return false;
    }
    Main_StopMediaPlayback();
    MediaHost* host = CurrentMediaHost();
    bool all = true;
    for (const NString& item : items)
    {
        const bool folder = (GetFileAttributesW(item) & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                            GetFileAttributesW(item) != INVALID_FILE_ATTRIBUTES;
        // The files below a folder are listed now, since the folder cannot be read at its old path
        // after it went to the trash. Their paths, times and sizes are what the cache needs later.
        FolderFileLister below;
        if (folder)
            below.Collect(item, true);
        const int index = FileList ? FindFileEntryIndex(FileList, FileCount, item) : -1;
        FileEntry entry;
        // A copy of the entry keeps the write time and size for ForgetThumbnail after the file is
        // gone.
        if (index >= 0)
            entry = FileList[index];
        const bool shown = ShownWithin(item);
        if (!RecyclePath(item, MainHwnd))
        {
            // One item that stays makes the result false, but the rest are still tried. Its
            // thumbnails and backups are left alone.
            all = false;
            continue;
        }
        if (shown)
            Main_CloseMedia();
        if (host)
        {
            for (const FileEntry& file : below.files)
                host->ForgetThumbnail(file.Path, file.LastWriteTime, file.Size);
            if (index >= 0)
                host->ForgetThumbnail(item, entry.LastWriteTime, entry.Size);
        }
        if (!folder)
            if (PhotoBackUpHandler* handler = CurrentPhotoBackUps())
                handler->RemoveBackupsOfGone(item);
    }
    Notify("NotifyDelete");
    RefreshBrowserLists();
    return all;
}
} // namespace operations
} // namespace

bool DeleteFilesConfirmed(bool withoutQuestion)
{
    MediaHost* host = CurrentMediaHost();
    // With the folder tree in front, Delete means its folder.
    if (host && host->FolderTreeHasFocus())
    {
        // The command is only queued, so nothing has been deleted yet and the result is false.
        PostMessageW(MainHwnd, WM_COMMAND, kCommandDeleteTreeFolder, 0);
        return false;
    }
    std::vector<NString> items;
    if (operations::BrowserItems(items))
        return operations::DeleteSelection(items, withoutQuestion);
    const WCHAR* shown = ViewerFilePath();
    if (!shown)
        return false;
    const NString path(shown);
    if (!withoutQuestion)
    {
        const NString caption = LanguageTextOr(u"Messages", u"DeleteTitle", u"Delete");
        const NString text = operations::WithPath(
            LanguageTextOr(u"Messages", u"DeleteRecycleBinFile", u"Do you want to move %s to the trash?"),
            path);
        if (RunMessageDialog(caption, text, MainHwnd, u"DlgBackground") != IDYES)
            return false;
    }
    Main_StopMediaPlayback();
    const int index = FileList ? FindFileEntryIndex(FileList, FileCount, path) : -1;
    FileEntry entry;
    // Copied before the entry is removed from the list below, because ForgetThumbnail still needs
    // its time and size.
    if (index >= 0)
        entry = FileList[index];
    if (!RecyclePath(path, MainHwnd))
        return false;
    if (PhotoBackUpHandler* handler = CurrentPhotoBackUps())
        handler->RemoveBackupsOfGone(path);
    if (MediaHost* host = CurrentMediaHost(); host && index >= 0)
        host->ForgetThumbnail(path, entry.LastWriteTime, entry.Size);
    // The flag covers just the change of the list and is cleared before the notice appears and the
    // next picture opens.
    PaintSuspended = 1;
    const bool listed = operations::RemoveListEntry(path);
    PaintSuspended = 0;
    operations::Notify("NotifyDelete");
    if (!listed && FileCount > 0)
    {
        Main_CloseMedia();
        return true;
    }
    operations::ShowAfterRemoval(true);
    return true;
}
