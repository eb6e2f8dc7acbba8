#pragma once
// The photo backups, held by the application object: before the program replaces a photo it keeps
// the file's previous content, once per distinct content, so that every earlier state and the
// first one can be brought back. One entry per photo path lists its backups; the list lives in
// "_PhotoBackUp.tvqlist" and each backup in "<number>.tvqbackup" in a folder per photo. Runs on
// the UI thread.
#include "base/NCrc32.h"
#include "base/NString.h"
#include "browser/FileEntry.h"
#include "platform/kernel/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class PhotoBackUpHandler
{
public:
    // One photo file and its backups, oldest first; the three lists have one element per backup.
    struct Entry
    {
        NString path;
        // The number of the first content backed up for this path; names the entry's folder.
        uint32_t id = 0;
        std::vector<NString> names;
        std::vector<uint32_t> numbers;
        // The photo's last write (FILETIME, UTC) when the backup was made; 0 when unknown.
        std::vector<uint64_t> times;
    };

    // The list file's counts are 16 bits wide: a list or an entry holds no more than this.
    static constexpr size_t kMaxCount = 65535;
    // Stored path and name lengths above this are not the program's.
    static constexpr int kMaxNameUnits = 259;
    static constexpr WCHAR kListFileName[] = u"_PhotoBackUp.tvqlist";

    PhotoBackUpHandler();
    PhotoBackUpHandler(const PhotoBackUpHandler&) = delete;
    PhotoBackUpHandler& operator=(const PhotoBackUpHandler&) = delete;

    int Count() const { return static_cast<int>(entries.size()); }
    const std::vector<Entry>& Entries() const { return entries; }

    // Reads the list at start-up (a missing list is an empty one) and writes it back at the end.
    bool Load();
    bool Save();

    // Keeps a backup of the file's current content unless one with its number is held already.
    // False for a null or missing path, an unreadable file, a full list, or a backup that could
    // not be written whole (nothing is listed then, and a later call tries again).
    bool BackupFile(const WCHAR* path);
    bool HasBackups(const WCHAR* path) const;
    // The times (long local date and time) and numbers of the backups whose files exist, in order;
    // false when the path has no entry.
    bool ListBackupTimes(const WCHAR* path, std::vector<NString>& texts) const;
    bool ListBackupNumbers(const WCHAR* path, std::vector<uint32_t>& numbers) const;
    // Puts that backup's content over the file in one step, after backing up the content it
    // replaces; false, the file as it was, when either cannot be done.
    bool RestoreBackup(const WCHAR* path, uint32_t number);
    bool ResetToOriginal(const WCHAR* path);
    // Deletes the path's backups that no other entry lists, its folder when that is then empty,
    // and its entry; writes the list.
    bool RemoveBackupsOf(const WCHAR* path);
    // The same for a photo that has already gone (into the trash): its entry and backups go.
    bool RemoveBackupsOfGone(const WCHAR* path);
    bool RemoveAllButOriginal(const WCHAR* path);
    bool RenameOriginal(const WCHAR* oldPath, const WCHAR* newPath);
    void GetStatistics(int& entryCount, int& backupCount, uint64_t& totalBytes) const;
    // Takes over the backups of another backup folder; false when it holds no readable list or a
    // backup could not be copied (the entries copied whole are taken over).
    bool MergeBackupsFrom(const WCHAR* folder, bool scrambled);
    // Copies every backup below a new base folder and makes it the setting; false, the setting
    // as it was, when a copy fails.
    bool MoveBackupFolder(const WCHAR* newBase);
    bool DeleteAllBackups();

    // The backup folder with every level made; false when it cannot be made.
    bool GetBackupFolder(WCHAR* buffer, int size) const;
    int FindOriginal(const WCHAR* path) const;
    // "<folder>/<number>.tvqbackup", or the name alone without a folder.
    static NString GetBackupFilePath(const WCHAR* folder, uint32_t number);
    // Copies a whole file through the scramble by a safe save; false when the source cannot be
    // read or is empty, or the target cannot be made or written (it then keeps its content).
    static bool CopyScrambled(const WCHAR* source, const WCHAR* target);
    static BYTE Scramble(BYTE value);

    // The backup menu of a photo: one item per backup (777 + i, "position: time"), then reset to
    // the first state (n + 778), delete all but the first (n + 779) and delete all (n + 780); the
    // single item 777 "NoneAvailable" without backups. Its backups' numbers in menu order.
    static constexpr UINT kBackupMenuFirst = 777;
    std::vector<uint32_t> BuildBackupMenu(HMENU menu, const WCHAR* path) const;
    // Carries out the menu's choice for the photo; the deletions ask first. True when it acted.
    bool ApplyBackupChoice(const WCHAR* path, UINT command, const std::vector<uint32_t>& numbers);
    // Shows the menu of the shown file at the screen point and carries out the choice, then has
    // the main window renew the file's entry and show it again.
    void ShowBackupMenu(POINT screen);
    // What the main window does after a choice (whatever was chosen); without it the Reload command
    // is posted.
    std::function<void(const NString& path)> afterChoice;
    // The question before backups are deleted; the skinned Yes/No box unless a test answers.
    std::function<bool()> confirmDelete;

    // Adds the folder's candidate files (pictures only, no hidden files, no names beginning with
    // "."; sub-folders when recursive) to the found list.
    void ScanFolderForImages(const WCHAR* folder, bool recursive);
    // Re-attaches entries whose photo has gone to a found file of the same content; a found file
    // that is already some entry's photo is not taken again. The number of entries attached; the
    // progress is called after each found file (its number from 1 and the count).
    int AttachLostBackups(const std::function<void(int, int)>& progress);
    // The whole search below the folder with its progress dialog, the search on a thread of its
    // own that the dialog waits for; the main window is disabled meanwhile and the list written
    // afterwards. False when the folder does not exist, else whether the list was written.
    bool SearchLostBackups(const WCHAR* folder, HWND owner);
    // The number of entries the last search attached.
    int LastAttachedCount() const { return lastAttached; }
    const std::vector<FileEntry>& FoundFiles() const { return found; }

    bool ReadBackupList();
    bool WriteBackupList() const;
    // The list file's bytes, and the entries of such bytes as far as they are sound.
    static std::vector<BYTE> SerializeList(const std::vector<Entry>& entries);
    static std::vector<Entry> ParseList(const BYTE* bytes, size_t count);

private:
    NString EntryFolder(uint32_t id) const;
    bool ListedElsewhere(size_t entryIndex, uint32_t id, const NString& name) const;

    std::vector<Entry> entries;
    NCrc32 crc;
    std::vector<FileEntry> found;
    int lastAttached = 0;
};

// The application's handler, which the save and the file operations use; null while there is no
// application object.
void SetPhotoBackUps(PhotoBackUpHandler* handler);
PhotoBackUpHandler* CurrentPhotoBackUps();
