/*
 * Copies or moves one item at a time and keeps a record of what happened to it. Transfer checks
 * the paths, makes the destination folder and hands the item to TransferFile or TransferFolder; a
 * folder that cannot move in one step goes through MergeFolder, which sends its items back to
 * those two. Results collect in the placed list, the refusals and the skip count, while the set of
 * written targets and the remembered answer steer later conflicts, so one FileTransfer should
 * serve one whole operation. The free functions wrap a single overwrite operation or a trashing
 * and show what failed. The folder lister is a separate walk that shares the listing helper.
 */
#include "fileops/FileTransfer.h"

#include "base/FileNames.h"
#include "fileops/SaveAsChoices.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/Message.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"
#include "platform/shell/Trash.h"
#include "ui/NMessageBox.h"

#include <sys/stat.h>

namespace
{
namespace transfer
{
// The defaults describe a missing item, so a failed lookup can return the struct untouched.
struct Status
{
    bool exists = false;
    bool folder = false;
    ULONGLONG size = 0;
    FILETIME lastWrite = {};
};

// Follows links, so a link reports the size and time of what it points to, and a link whose target
// is gone counts as missing.
Status StatusOf(const std::u16string& path)
{
    Status status;
    struct stat st;
    if (::stat(Utf16ToUtf8(path).c_str(), &st) != 0)
        return status;
    status.exists = true;
    status.folder = S_ISDIR(st.st_mode);
    status.size = static_cast<ULONGLONG>(st.st_size);
    // Turns Unix time into FILETIME ticks of 100 ns counted from 1601. The first constant is the
    // seconds between 1601 and 1970, and the nanoseconds are cut to whole ticks: 1 s and 250 ns
    // after 1970 add 10000002 ticks to the 1970 value.
    const ULONGLONG ticks = (static_cast<ULONGLONG>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                            static_cast<ULONGLONG>(st.st_mtim.tv_nsec) / 100u;
    const FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // Falls back to the UTC value when the conversion fails, so an existing file still carries a
    // time.
    if (!FileTimeToLocalFileTime(&utc, &status.lastWrite))
        status.lastWrite = utc;
    return status;
}

// Looks at the name itself and does not follow a link. A link with a missing target therefore
// still occupies its name here, although StatusOf calls it missing; the conflict check needs this
// stricter view.
bool Exists(const std::u16string& path)
{
    struct stat st;
    return ::lstat(Utf16ToUtf8(path).c_str(), &st) == 0;
}

// The names in a folder, "." and ".." left out; false when the folder cannot be listed.
bool ListFolder(const std::u16string& folder, std::vector<WIN32_FIND_DATAW>& items)
{
    items.clear();
    WIN32_FIND_DATAW data;
    const std::u16string pattern = folder + u"/*";
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    // A search that matches nothing is a folder with no items, which is a success. After any other
    // failure the last error is still that of the search, and MergeFolder reports it.
    if (find == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    do
    {
        const std::u16string_view name(data.cFileName);
        if (name != u"." && name != u"..")
            items.push_back(data);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return true;
}

// Compares text, not the file system. The separator check keeps "/a/bc" from counting as inside
// "/a/b", and a folder is not inside itself because the path must be longer.
bool IsInside(const std::u16string& path, const std::u16string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == u'/';
}

// A path the program may hand on: not empty and shorter than 260 units.
bool Fits(const std::u16string& path)
{
    return !path.empty() && path.size() <= static_cast<size_t>(kLongestPath);
}
} // namespace transfer
} // namespace

// A path without a separator is returned whole; one that ends in a separator gives an empty name.
// The view points into the argument and must not outlive it.
std::u16string_view PathNamePart(std::u16string_view path)
{
    const size_t slash = path.find_last_of(u'/');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string JoinPath(std::u16string_view folder, std::u16string_view name)
{
    std::u16string path(folder);
    if (path.empty() || path.back() != u'/')
        path += u'/';
    path += name;
    // An empty result is the signal for too long, and callers must test for it. A folder of 250
    // units and a name of 8 give 250 + 1 + 8 = 259 and pass; a name of 9 gives 260 and is refused.
    if (path.size() > static_cast<size_t>(kLongestPath))
        return {};
    return path;
}

bool IsSameFile(const WCHAR* first, const WCHAR* second)
{
    if (!first || !second)
        return false;
    struct stat a, b;
    // Inode numbers are unique within one file system, so the device has to match too. Links are
    // followed, which makes a link and its target the same file.
    return ::stat(Utf16ToUtf8(first).c_str(), &a) == 0 && ::stat(Utf16ToUtf8(second).c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

NString FileTransferErrorText(DWORD error)
{
    // The program's own codes come first because the system has no text for them.
    if (error == kErrorNoFreeName)
        return NString(u"All 999 numbered names are taken.");
    if (error == kErrorIntoItself)
        return NString(u"A folder cannot go into itself.");
    if (error == ERROR_FILENAME_EXCED_RANGE)
        return NString(u"The path is too long.");
    WCHAR text[512] = {};
    // No insert arguments are passed, so inserts must be ignored and stay in the text as they are.
    // An error without a system text becomes its number, such as "Error 5.".
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                       512, nullptr) == 0)
        return NString(Utf8ToUtf16("Error " + std::to_string(error) + ".").c_str());
    NString out(text);
    // System messages end in a line break, which would tear apart the list RefusalText builds.
    out.TrimRight(u"\r\n");
    return out;
}

FileTransfer::FileTransfer(Kind kind, int action, bool multiple, ReplaceQuestion ask)
    : kind(kind), action(action), multiple(multiple), ask(std::move(ask))
{
}

// Returns false so that a caller can record the failure and leave in one statement. The error
// arrives by value, so a GetLastError() in the call is read before the list grows.
bool FileTransfer::Refuse(const std::u16string& source, DWORD error)
{
    refusals.push_back({source, error});
    return false;
}

void FileTransfer::NotePlaced(const std::u16string& source, const std::u16string& target, ULONGLONG size,
                              const FILETIME& lastWrite)
{
    // The set answers whether a target was written by this operation; the list keeps the order and
    // the details for the caller.
    written.insert(target);
    placed.push_back({source, target, size, lastWrite});
}

// Settles a conflict in a fixed order: a remembered answer, then a preset action, then the
// question. An answer of 5 returns Rename and stores it, so the next conflict is renamed without
// asking. Without a question function the file is skipped.
int FileTransfer::Resolve(const std::u16string& source, const std::u16string& target)
{
    if (remembered >= 0)
        return remembered;
    if (action != kFileExistAskUser)
        return action;
    const int answer = ask ? ask(source.c_str(), target.c_str(), multiple) : kReplaceSkip;
    switch (answer)
    {
    case kReplaceOverwrite:
        return kFileExistOverwrite;
    case kReplaceRename:
        return kFileExistRename;
    case kReplaceOverwriteAll:
        return remembered = kFileExistOverwrite;
    case kReplaceRenameAll:
        return remembered = kFileExistRename;
    case kReplaceSkipAll:
        return remembered = kFileExistSkip;
    default:
        // Skip, a closed question and one that could not be shown.
        return kFileExistSkip;
    }
}

bool FileTransfer::Transfer(const WCHAR* source, const WCHAR* folder)
{
    // Cleared before any check, so a refused or skipped item cannot leave the target of an earlier
    // one behind.
    lastTarget.clear();
    const std::u16string from = source ? source : u"";
    const std::u16string into = folder ? folder : u"";
    if (from.empty() || into.empty())
        return Refuse(from, ERROR_PATH_NOT_FOUND);
    if (!transfer::Fits(from) || !transfer::Fits(into))
        return Refuse(from, ERROR_FILENAME_EXCED_RANGE);
    // The source is looked up before the destination folder is made, so a missing source leaves no
    // new folder behind.
    const transfer::Status status = transfer::StatusOf(from);
    if (!status.exists)
        return Refuse(from, ERROR_FILE_NOT_FOUND);
    const std::u16string target = JoinPath(into, PathNamePart(from));
    if (target.empty())
        return Refuse(from, ERROR_FILENAME_EXCED_RANGE);
    // An existing folder is fine. One level is made, so a missing parent makes the call fail and
    // refuses the item.
    if (!CreateDirectoryW(into.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return Refuse(from, GetLastError());
    if (status.folder)
        return TransferFolder(from, target);
    const bool done = TransferFile(from, target);
    // TransferFile has just added its record at the end, so the last one belongs to this file. A
    // folder leaves lastTarget empty.
    if (done && !placed.empty())
        lastTarget = placed.back().target;
    return done;
}

// Places one file, settling a conflict at the wanted path first. Returns true when the file was
// placed; a false result has added either a skip or a refusal.
bool FileTransfer::TransferFile(const std::u16string& source, const std::u16string& wanted)
{
    // Size and time are read now because a moved source can no longer be asked afterwards.
    const transfer::Status status = transfer::StatusOf(source);
    if (!status.exists)
        return Refuse(source, ERROR_FILE_NOT_FOUND);
    std::u16string target = wanted;
    bool replace = false;
    if (transfer::Exists(target))
    {
        const bool itself = IsSameFile(source.c_str(), target.c_str());
        int chosen = Resolve(source, target);
        // What this operation put in place stays: a second source of the same name gets a
        // name of its own.
        if (chosen == kFileExistOverwrite && written.count(target))
            chosen = kFileExistRename;
        // A file moved onto itself, or overwritten by itself, is where it should be.
        if (itself && (kind == Kind::Move || chosen == kFileExistOverwrite))
        {
            ++skipped;
            return false;
        }
        if (chosen == kFileExistSkip)
        {
            ++skipped;
            return false;
        }
        if (chosen == kFileExistRename)
        {
            if (target.size() >= 260)
                return Refuse(source, ERROR_FILENAME_EXCED_RANGE);
            NString unique(target.c_str());
            MakeUniqueFileName(unique);
            const std::u16string renamed(static_cast<const WCHAR*>(unique));
            // A name that came back unchanged or is still occupied means that no free one was
            // found.
            if (renamed == target || transfer::Exists(renamed))
                return Refuse(source, kErrorNoFreeName);
            // The new name can be longer than the old one, so the limit is checked again.
            if (!transfer::Fits(renamed))
                return Refuse(source, ERROR_FILENAME_EXCED_RANGE);
            target = renamed;
        }
        else
            replace = true;
    }
    BOOL ok = FALSE;
    // Without a decision to replace, the copy is told to fail on an existing target. A file that
    // appears after the check above is then refused and not overwritten; the move gets the same
    // protection by leaving out its replace flag.
    if (kind == Kind::Copy)
        ok = CopyFileW(source.c_str(), target.c_str(), replace ? FALSE : TRUE);
    else
        ok = MoveFileExW(source.c_str(), target.c_str(),
                         MOVEFILE_COPY_ALLOWED | (replace ? MOVEFILE_REPLACE_EXISTING : 0u));
    if (!ok)
        return Refuse(source, GetLastError());
    NotePlaced(source, target, status.size, status.lastWrite);
    return true;
}

// Sorts out the cases a folder can meet: its own place, a target inside itself, a file in the way,
// a move in one step, or a merge. The file-exist action is not asked about the folder itself; it
// applies to the files when merging.
bool FileTransfer::TransferFolder(const std::u16string& source, const std::u16string& target)
{
    // Sending "/a/b" into "/a" gives the target "/a/b", its own place, and counts as skipped.
    // Sending it into "/a/b" gives "/a/b/b", which would keep feeding the copy its own output and
    // is refused.
    if (target == source || transfer::IsInside(target, source) || IsSameFile(source.c_str(), target.c_str()))
    {
        // A folder copied or moved into its own place stays as it is; into itself it cannot go.
        if (target == source || IsSameFile(source.c_str(), target.c_str()))
        {
            ++skipped;
            return false;
        }
        return Refuse(source, kErrorIntoItself);
    }
    const transfer::Status there = transfer::StatusOf(target);
    if (there.exists && !there.folder)
        return Refuse(source, ERROR_ALREADY_EXISTS);
    // An existing target folder has to be merged, so the single step is tried when nothing is
    // there.
    if (kind == Kind::Move && !there.exists)
    {
        // Within one file system the folder moves in one step; its files are noted first.
        FolderFileLister below;
        std::vector<Placed> inside;
        std::vector<std::pair<std::u16string, transfer::Status>> files;
        // A list of folders still to visit replaces recursion. Files are looked up before the
        // move, while their old paths still work.
        std::vector<std::u16string> pending{source};
        while (!pending.empty())
        {
            const std::u16string folder = pending.back();
            pending.pop_back();
            std::vector<WIN32_FIND_DATAW> items;
            transfer::ListFolder(folder, items);
            for (const WIN32_FIND_DATAW& item : items)
            {
                const std::u16string path = folder + u"/" + item.cFileName;
                if (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    pending.push_back(path);
                else
                    files.emplace_back(path, transfer::StatusOf(path));
            }
        }
        // Copying across file systems is not allowed here, so such a move fails with
        // ERROR_NOT_SAME_DEVICE and falls through to the merge, which handles conflicts and
        // failures file by file.
        if (MoveFileExW(source.c_str(), target.c_str(), 0))
        {
            // The part after the source folder is appended to the target: with "/p/trip" moved to
            // "/q/trip", the file "/p/trip/day/1.jpg" is noted as "/q/trip/day/1.jpg".
            for (const auto& [path, status] : files)
                NotePlaced(path, target + path.substr(source.size()), status.size, status.lastWrite);
            return true;
        }
        if (GetLastError() != ERROR_NOT_SAME_DEVICE)
            return Refuse(source, GetLastError());
    }
    return MergeFolder(source, target);
}

// Transfers the items of one folder into another and goes on after a failure. True means that
// everything was placed; a single skipped file deep inside makes the result false and so keeps the
// source folders above it.
bool FileTransfer::MergeFolder(const std::u16string& source, const std::u16string& target)
{
    if (!CreateDirectoryW(target.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return Refuse(source, GetLastError());
    std::vector<WIN32_FIND_DATAW> items;
    // The listing is complete before the first item is handled, so moving files away cannot
    // disturb it.
    if (!transfer::ListFolder(source, items))
        return Refuse(source, GetLastError());
    bool whole = true;
    for (const WIN32_FIND_DATAW& item : items)
    {
        const std::u16string from = source + u"/" + item.cFileName;
        const std::u16string to = JoinPath(target, item.cFileName);
        if (!transfer::Fits(from) || to.empty())
        {
            whole = Refuse(from, ERROR_FILENAME_EXCED_RANGE);
            continue;
        }
        // A sub-folder goes through all the checks again, so in a merge one that is missing at the
        // target can still move in one step.
        const bool done = (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? TransferFolder(from, to)
                                                                             : TransferFile(from, to);
        whole = done && whole;
    }
    // A moved folder goes away only when every item left it.
    if (kind == Kind::Move && whole && !RemoveDirectoryW(source.c_str()))
        return Refuse(source, GetLastError());
    return whole;
}

NString FileTransfer::RefusalText() const
{
    NString text;
    for (const Refusal& refusal : refusals)
    {
        // The line break goes between entries, so the text has none at its start or end.
        if (!text.IsEmpty())
            text.Append(u"\r\n");
        text.Append(refusal.source.c_str());
        text.Append(u": ");
        text.Append(FileTransferErrorText(refusal.error));
    }
    return text;
}

// The result tells about the argument, not the listing: a folder that cannot be read gives true
// and an empty list.
bool FolderFileLister::Collect(const WCHAR* folder, bool recursive)
{
    files.clear();
    if (!folder || !*folder)
        return false;
    CollectInto(folder, recursive, 0);
    return true;
}

void FolderFileLister::CollectInto(const std::u16string& folder, bool recursive, int depth)
{
    // Each level holds its own listing, so a sub-folder's files land in the list at the point
    // where the sub-folder was met.
    std::vector<WIN32_FIND_DATAW> items;
    // Bounded depth: a loop of links cannot recurse for ever.
    if (depth > 64 || !transfer::ListFolder(folder, items))
        return;
    for (const WIN32_FIND_DATAW& item : items)
    {
        const std::u16string_view name(item.cFileName);
        if (name.empty() || name.front() == u'.')
            continue;
        // An item whose path would be too long is passed over without a report.
        const std::u16string path = JoinPath(folder, name);
        if (path.empty())
            continue;
        if (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            if (recursive)
                CollectInto(path, true, depth + 1);
            continue;
        }
        if (name.find(u'.') == std::u16string_view::npos || (item.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) ||
            FileNameToFileType(path.c_str()) == kFileTypeUnknown)
            continue;
        FileEntry entry;
        std::copy(path.begin(), path.end(), entry.Path);
        // The high half must be widened before the shift, as a 32-bit value cannot be shifted by
        // 32. A high half of 1 and a low half of 0 give 4294967296 bytes.
        entry.Size = (static_cast<ULONGLONG>(item.nFileSizeHigh) << 32) | item.nFileSizeLow;
        if (!FileTimeToLocalFileTime(&item.ftLastWriteTime, &entry.LastWriteTime))
            entry.LastWriteTime = item.ftLastWriteTime;
        entry.Date = entry.LastWriteTime;
        files.push_back(entry);
    }
}

void ShowTransferRefusals(const FileTransfer& transfer, HWND owner)
{
    if (transfer.Refusals().empty())
        return;
    NString text = LanguageTextOr(u"Messages", u"FilesStayed", u"These files stayed where they were:");
    text.Append(u"\r\n");
    text.Append(transfer.RefusalText());
    ShowMessageDialog(u"Orvanta Vistrel Quelt 27", text, owner, u"DlgBackground");
}

// The preset Overwrite means Resolve returns before it reaches the question, so none is needed.
bool CopyPathToFolder(const WCHAR* folder, const WCHAR* path, HWND owner)
{
    FileTransfer transfer(FileTransfer::Kind::Copy, kFileExistOverwrite, false, nullptr);
    const bool done = transfer.Transfer(path, folder);
    ShowTransferRefusals(transfer, owner);
    // With Overwrite a skip arises just when an item already is at its own place, so skips without
    // any refusal count as done.
    return done || (transfer.Refusals().empty() && transfer.SkippedCount() > 0);
}

bool MovePathToFolder(const WCHAR* folder, const WCHAR* path, HWND owner)
{
    FileTransfer transfer(FileTransfer::Kind::Move, kFileExistOverwrite, false, nullptr);
    const bool done = transfer.Transfer(path, folder);
    ShowTransferRefusals(transfer, owner);
    return done || (transfer.Refusals().empty() && transfer.SkippedCount() > 0);
}

bool RecyclePath(const WCHAR* path, HWND owner)
{
    const std::u16string item = path ? path : u"";
    DWORD error = ERROR_SUCCESS;
    // The path is checked before the trash is called, and a null path is treated as empty. Its
    // error code then picks the message below.
    if (!transfer::Fits(item))
        error = item.empty() ? ERROR_PATH_NOT_FOUND : ERROR_FILENAME_EXCED_RANGE;
    else if (!MoveToTrashW(item.c_str()))
        error = GetLastError();
    if (error == ERROR_SUCCESS)
        return true;
    NString text = LanguageTextOr(u"Messages", u"TrashRefused",
                                  u"The trash did not take this file; it stayed where it was:");
    text.Append(u"\r\n");
    text.Append(item.c_str());
    text.Append(u": ");
    text.Append(FileTransferErrorText(error));
    ShowMessageDialog(u"Orvanta Vistrel Quelt 27", text, owner, u"DlgBackground");
    return false;
}
