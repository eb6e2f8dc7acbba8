#pragma once
// Copying, moving and trashing the user's files one item at a time, each checked before the next.
// A copy writes a new file beside its target and puts it in place whole; a move renames within a
// file system and copies, then unlinks across file systems; a folder meeting a folder of its name
// is merged item by item under the same file-exist action. Nothing is ever replaced that this
// operation itself put in place, and a failure stops only its own item: the source stays whole
// and the failure is kept with its reason for one message at the end. Sources are literal names.
#include "base/NString.h"
#include "browser/FileEntry.h"
#include "platform/winapi.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

// What a copy or move does when its target exists (the choice list "Overwrite|Rename|Skip|AskUser").
enum FileExistAction : int
{
    kFileExistOverwrite = 0,
    kFileExistRename = 1,
    kFileExistSkip = 2,
    kFileExistAskUser = 3
};

// Answers of the replace question: this file, or (4, 5, 6) this one and every later conflict.
enum ReplaceAnswer : int
{
    kReplaceOverwrite = 0,
    kReplaceRename = 1,
    kReplaceSkip = 2,
    kReplaceOverwriteAll = 4,
    kReplaceRenameAll = 5,
    kReplaceSkipAll = 6
};

// Asks about one conflict: the source, the existing target and whether several items are under
// way. Any answer outside the table skips the file.
using ReplaceQuestion = std::function<int(const WCHAR* source, const WCHAR* target, bool multiple)>;

// The longest path the program hands on: paths of 260 units or more are refused, never cut.
inline constexpr int kLongestPath = 259;

class FileTransfer
{
public:
    enum class Kind
    {
        Copy,
        Move
    };
    // One file that reached its place (also each file inside a copied or moved folder), with the
    // size and last-write time (local time, as the file lists hold it) it had before.
    struct Placed
    {
        std::u16string source;
        std::u16string target;
        ULONGLONG size = 0;
        FILETIME lastWrite = {};
    };
    // One item that stayed where it was, and why.
    struct Refusal
    {
        std::u16string source;
        DWORD error = 0;
    };

    FileTransfer(Kind kind, int action, bool multiple, ReplaceQuestion ask);

    // Copies or moves the file or folder into the folder (made when missing, one level). True when
    // the item reached its place; false when it was skipped or refused (see Refusals()).
    bool Transfer(const WCHAR* source, const WCHAR* folder);
    // The final target of the last Transfer that placed a single file, else empty.
    const std::u16string& LastTarget() const { return lastTarget; }

    const std::vector<Placed>& PlacedFiles() const { return placed; }
    const std::vector<Refusal>& Refusals() const { return refusals; }
    int SkippedCount() const { return skipped; }
    // One text naming every file that stayed, each with its reason; empty when none.
    NString RefusalText() const;

private:
    bool TransferFile(const std::u16string& source, const std::u16string& target);
    bool TransferFolder(const std::u16string& source, const std::u16string& target);
    bool MergeFolder(const std::u16string& source, const std::u16string& target);
    // The action for a conflict at the target, asking when the action says so.
    int Resolve(const std::u16string& source, const std::u16string& target);
    bool Refuse(const std::u16string& source, DWORD error);
    void NotePlaced(const std::u16string& source, const std::u16string& target, ULONGLONG size,
                    const FILETIME& lastWrite);

    Kind kind;
    int action;
    bool multiple;
    ReplaceQuestion ask;
    // The answer given for all further conflicts, -1 while none.
    int remembered = -1;
    // Targets this operation put in place: never replaced by a later item of it.
    std::set<std::u16string> written;
    std::vector<Placed> placed;
    std::vector<Refusal> refusals;
    std::u16string lastTarget;
    int skipped = 0;
};

// The text of a failure of the file operations ("All 999 numbered names are taken." and the
// system's texts).
NString FileTransferErrorText(DWORD error);
// Our own error code: every numbered name of a Rename is taken.
inline constexpr DWORD kErrorNoFreeName = 0x20000001u;
// Our own error code: a folder cannot go into itself.
inline constexpr DWORD kErrorIntoItself = 0x20000002u;

// Whether both paths name one file (device and inode); false when either is missing.
bool IsSameFile(const WCHAR* first, const WCHAR* second);
// The folder with a separator and the name, or empty when it would need 260 units or more.
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name);
// The text after the last separator.
std::u16string_view PathNamePart(std::u16string_view path);

// Collects the media files below a folder.
class FolderFileLister
{
public:
    // Empties the list, then lists the folder: names beginning with "." are passed over, a
    // sub-folder is collected at its place when recursive is set, a file is taken when its name
    // has a dot, it is not hidden and its format is known. False only for a missing argument.
    bool Collect(const WCHAR* folder, bool recursive);
    std::vector<FileEntry> files;

private:
    void CollectInto(const std::u16string& folder, bool recursive, int depth);
};

// One file or folder, with no question: a copy overwrites files of the same name, a move
// too; the trash takes the item or it stays. True when done; a failure is shown over the owner.
bool CopyPathToFolder(const WCHAR* folder, const WCHAR* path, HWND owner);
bool MovePathToFolder(const WCHAR* folder, const WCHAR* path, HWND owner);
bool RecyclePath(const WCHAR* path, HWND owner);
// Shows the refusals of a finished operation in one message over the owner; nothing when none.
void ShowTransferRefusals(const FileTransfer& transfer, HWND owner);
