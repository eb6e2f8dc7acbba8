// The photo backups: numbering by content, the scrambled backup files, the list file and the
// operations that restore, remove, rename, move and merge backups.
#include "fileops/PhotoBackUpHandler.h"

#include "base/AppSettings.h"
#include "base/DisplayHelpers.h"
#include "base/NFile.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/WStr.h"
#include "platform/shell/KnownFolders.h"

#include <array>
#include <cstring>
#include <new>
#include <string>

namespace
{
constexpr WCHAR kSeparator = u'/';
// The full name, extension included, is stored in the list and used from there, so changing this
// affects new backups while those already listed are still looked up under their old names.
constexpr WCHAR kBackupExtension[] = u".tvqbackup";
// A backup is a whole photo read into memory; larger files are not backed up.
constexpr ULONGLONG kMaxBackupBytes = ULONGLONG{4} << 30;

// A fixed permutation of the byte values that is its own inverse: neighbouring pairs of a
// shuffled order swap places. Backups written with it are read back only with the same table.
constexpr std::array<BYTE, 256> MakeScrambleTable()
{
    std::array<BYTE, 256> order{};
    for (int i = 0; i < 256; ++i)
        order[i] = static_cast<BYTE>((i * 167 + 91) & 0xFF); // 167 is odd: a permutation
    std::array<BYTE, 256> table{};
    // The first two values of the order are 91 and 2 (167 + 91 = 258, less 256), so table[91] is 2
    // and table[2] is 91; the next pair is 169 and 80. As the order holds every byte value once,
    // each value gets exactly one partner, and looking up twice returns the start value.
    for (int i = 0; i < 256; i += 2)
    {
        table[order[i]] = order[i + 1];
        table[order[i + 1]] = order[i];
    }
    return table;
}
constexpr std::array<BYTE, 256> kScramble = MakeScrambleTable();

bool FileExists(const WCHAR* path)
{
    if (!path || !*path)
        return false;
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const WCHAR* path)
{
    if (!path || !*path)
        return false;
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeFolder(const WCHAR* path)
{
    // The second look covers a folder that someone else created between the first look and the
    // failed creation. CreateDirectoryW makes just the last level, so the parent has to exist
    // already.
    return FolderExists(path) || CreateDirectoryW(path, nullptr) || FolderExists(path);
}

NString Joined(const WCHAR* folder, const WCHAR* part)
{
    // An empty folder yields the part alone, without a leading separator, and a folder that
    // already ends in one does not get a second.
    NString out(folder);
    if (out.GetLength() > 0 && out.GetAt(out.GetLength() - 1) != kSeparator)
        out.AppendChar(kSeparator);
    out.Append(part);
    return out;
}

NString Decimal(uint32_t value)
{
    const std::string digits = std::to_string(value);
    NString out;
    for (char c : digits)
        out.AppendChar(static_cast<WCHAR>(c));
    return out;
}

// The whole file, or false when it cannot be opened, is empty, too large or memory runs out.
bool ReadWholeFile(const WCHAR* path, std::vector<BYTE>& bytes)
{
    bytes.clear();
    if (!path)
        return false;
    NFile file;
    if (!file.Open(path, NFile::kRead | NFile::kShareRead | NFile::kSequentialScan))
        return false;
    const ULONGLONG length = file.GetLength();
    if (length == 0 || length > kMaxBackupBytes)
        return false;
    try
    {
        bytes.resize(static_cast<size_t>(length));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size())
    {
        // The minimum is taken in size_t before the cast, because a file of exactly 4 GiB has a
        // length that no DWORD can hold. Reading goes in steps of at most 16 MiB.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
        const DWORD got = file.Read(bytes.data() + done, chunk);
        if (got == 0)
            break;
        done += got;
    }
    // A file that shrank while being read is not a content to keep.
    return done == bytes.size();
}

// The photo's last change as one 64-bit FILETIME value, high half on top; 0 stands for a file that
// could not be opened or asked. Sharing for writing lets the open succeed while another program
// has the file open to write.
uint64_t LastWriteTime(const WCHAR* path)
{
    NFile file;
    if (!file.Open(path, NFile::kRead | NFile::kShareReadWrite))
        return 0;
    FILETIME written{};
    if (!GetFileTime(file.GetHandle(), nullptr, nullptr, &written))
        return 0;
    return (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
}

// A file that cannot be opened counts as 0 bytes, so GetStatistics can add up listed backups
// without first checking that they are still there.
ULONGLONG FileSize(const WCHAR* path)
{
    NFile file;
    if (!file.Open(path, NFile::kRead | NFile::kShareReadWrite))
        return 0;
    return file.GetLength();
}

// Copies a whole file, through the scramble or as it is, by a safe save.
bool CopyWhole(const WCHAR* source, const WCHAR* target, bool scramble)
{
    if (!source || !target)
        return false;
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(source, bytes))
        return false;
    // Since the table is its own inverse, the same pass hides a photo's bytes and brings them
    // back; running it once too often would leave the wrong form on disk.
    if (scramble)
        for (BYTE& b : bytes)
            b = PhotoBackUpHandler::Scramble(b);
    return NFile::SaveFileSafely(target, bytes.data(), bytes.size());
}

// Little-endian writers and a bounded reader of the list file.
void PutWord(std::vector<BYTE>& out, uint16_t v)
{
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}
void PutDword(std::vector<BYTE>& out, uint32_t v)
{
    PutWord(out, static_cast<uint16_t>(v));
    PutWord(out, static_cast<uint16_t>(v >> 16));
}
void PutQword(std::vector<BYTE>& out, uint64_t v)
{
    PutDword(out, static_cast<uint32_t>(v));
    PutDword(out, static_cast<uint32_t>(v >> 32));
}
// The length in UTF-16 units goes in front and no terminator follows; an empty text is just the
// two zero bytes of its length.
void PutText(std::vector<BYTE>& out, const NString& text)
{
    const int length = text.GetLength();
    PutWord(out, static_cast<uint16_t>(length));
    for (int i = 0; i < length; ++i)
        PutWord(out, static_cast<uint16_t>(text.GetAt(i)));
}

// Walks the bytes from front to back. Each read first asks Has, so the position never passes the
// count and the subtraction in Has and Left cannot wrap below zero.
class ListReader
{
public:
    ListReader(const BYTE* bytes, size_t count) : bytes(bytes), count(count) {}
    bool Word(uint16_t& v)
    {
        if (!Has(2))
            return false;
        v = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
        at += 2;
        return true;
    }
    bool Dword(uint32_t& v)
    {
        uint16_t low = 0, high = 0;
        // Asking for four bytes at once means a number cut off at the end consumes nothing,
        // instead of losing its lower half.
        if (!Has(4) || !Word(low) || !Word(high))
            return false;
        v = low | (static_cast<uint32_t>(high) << 16);
        return true;
    }
    bool Qword(uint64_t& v)
    {
        uint32_t low = 0, high = 0;
        if (!Has(8) || !Dword(low) || !Dword(high))
            return false;
        v = low | (static_cast<uint64_t>(high) << 32);
        return true;
    }
    // A text of at most the program's length that lies wholly inside the bytes.
    bool Text(NString& text)
    {
        uint16_t length = 0;
        // The length is checked against the limit and against the bytes left before memory is
        // taken for it, so a damaged length cannot cause a large allocation or a read past the
        // end. The word reads below then cannot fail.
        if (!Word(length) || length > PhotoBackUpHandler::kMaxNameUnits || !Has(size_t{length} * 2))
            return false;
        std::u16string units(length, u'\0');
        for (uint16_t i = 0; i < length; ++i)
            Word(reinterpret_cast<uint16_t&>(units[i]));
        text.AssignCopy(length, units.data());
        return true;
    }
    size_t Left() const { return count - at; }

private:
    bool Has(size_t n) const { return count - at >= n; }
    const BYTE* bytes;
    size_t count;
    size_t at = 0;
};
} // namespace

namespace
{
// A plain pointer that is null until SetPhotoBackUps is called. Setting another handler does not
// delete the previous one, so whoever made a handler has to keep it alive while it is set here,
// and set null before it goes.
PhotoBackUpHandler* applicationBackUps = nullptr;
} // namespace

void SetPhotoBackUps(PhotoBackUpHandler* handler)
{
    applicationBackUps = handler;
}

PhotoBackUpHandler* CurrentPhotoBackUps()
{
    return applicationBackUps;
}

PhotoBackUpHandler::PhotoBackUpHandler()
{
    crc.Init();
}

BYTE PhotoBackUpHandler::Scramble(BYTE value)
{
    return kScramble[value];
}

// Entries are emptied first because ReadBackupList appends. The result is true even when no list
// could be read, as before the first backup; entries are then simply empty.
bool PhotoBackUpHandler::Load()
{
    entries.clear();
    ReadBackupList();
    return true;
}

// Entries are dropped whether or not the writing succeeded, so Load has to come before the next
// use. An operation that writes the list without it would replace the stored list with a nearly
// empty one.
bool PhotoBackUpHandler::Save()
{
    const bool written = WriteBackupList();
    entries.clear();
    return written;
}

// Finding the folder also creates it, so even a query such as HasBackups can make folders on disk.
// On failure the buffer holds an empty text, provided it is there and has room for one unit.
bool PhotoBackUpHandler::GetBackupFolder(WCHAR* buffer, int size) const
{
    if (!buffer || size <= 0)
        return false;
    buffer[0] = 0;
    NString folder;
    // A chosen base that does not exist at the moment, such as an unplugged drive, is not created;
    // the user's application data folder is used instead.
    if (AppSettings.PhotoBackupBaseFolder[0] && FolderExists(AppSettings.PhotoBackupBaseFolder))
        folder = AppSettings.PhotoBackupBaseFolder;
    else
    {
        WCHAR roaming[MAX_PATH] = {};
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, roaming)) ||
            !MakeFolder(roaming))
            return false;
        folder = roaming;
    }
    // Each level is made before the next is appended, because MakeFolder cannot create a missing
    // parent.
    for (const WCHAR* level : {u"Orvanta", u"Orvanta Vistrel Quelt 27", u"PhotoBackUp"})
    {
        folder = Joined(folder, level);
        if (!MakeFolder(folder))
            return false;
    }
    // A folder that does not fit is not given cut: it would name another one.
    if (folder.GetLength() >= size)
        return false;
    std::memcpy(buffer, static_cast<const WCHAR*>(folder), (folder.GetLength() + 1) * sizeof(WCHAR));
    return true;
}

// One folder per entry, named by the id in decimal. An empty result means that the backup folder
// is unavailable, and must be checked before files are created in it.
NString PhotoBackUpHandler::EntryFolder(uint32_t id) const
{
    WCHAR folder[MAX_PATH];
    if (!GetBackupFolder(folder, MAX_PATH))
        return NString();
    return Joined(folder, Decimal(id));
}

// With a null folder this gives the bare name that is kept in the list: number 1234 becomes
// 1234.tvqbackup.
NString PhotoBackUpHandler::GetBackupFilePath(const WCHAR* folder, uint32_t number)
{
    NString name = Decimal(number);
    name.Append(kBackupExtension);
    return folder ? Joined(folder, name) : name;
}

int PhotoBackUpHandler::FindOriginal(const WCHAR* path) const
{
    if (!path)
        return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].path.Compare(path) == 0)
            return static_cast<int>(i);
    return -1;
}

bool PhotoBackUpHandler::CopyScrambled(const WCHAR* source, const WCHAR* target)
{
    return CopyWhole(source, target, true);
}

// Stores the photo's present content unless it is already kept. Just the entries in memory change:
// the list file is written by Save or by a later operation that writes it, so callers must see to
// that.
bool PhotoBackUpHandler::BackupFile(const WCHAR* path)
{
    if (!FileExists(path))
        return false;
    uint32_t number = 0;
    // An unreadable photo has no number; backing it up as 0 would file it under a wrong content.
    if (crc.OfFileFast(path, number) != 0)
        return false;
    const int index = FindOriginal(path);
    if (index < 0 && entries.size() >= kMaxCount)
        return false;
    // The first content's number becomes the id and stays so after edits. A photo first kept as
    // 500 and later as 700 has the files 500/500.tvqbackup and 500/700.tvqbackup.
    const uint32_t id = index < 0 ? number : entries[index].id;
    const NString folder = EntryFolder(id);
    if (folder.IsEmpty())
        return false;
    const NString backup = GetBackupFilePath(folder, number);
    if (index >= 0)
    {
        const Entry& entry = entries[index];
        // Content that is already listed gets no second record, even when the list is full; its
        // file is written again if it has disappeared.
        for (uint32_t held : entry.numbers)
            if (held == number)
                return FileExists(backup) || CopyScrambled(path, backup);
        if (entry.numbers.size() >= kMaxCount)
            return false;
    }
    // This is when the photo was last changed, not when the backup was made, and it is what
    // ListBackupTimes shows.
    const uint64_t written = LastWriteTime(path);
    if (!MakeFolder(folder) || !CopyScrambled(path, backup))
        return false;
    // Listed only now that its file is complete.
    if (index < 0)
    {
        Entry fresh;
        fresh.path = path;
        fresh.id = id;
        entries.push_back(std::move(fresh));
    }
    // Taken after the push_back, which may move the entries in memory and would leave an earlier
    // reference dangling.
    Entry& entry = entries[index < 0 ? entries.size() - 1 : static_cast<size_t>(index)];
    // Names, numbers and times are parallel: position i in each describes the same backup, so they
    // must grow and shrink together.
    entry.names.push_back(GetBackupFilePath(nullptr, number));
    entry.numbers.push_back(number);
    entry.times.push_back(written);
    return true;
}

// Being listed is not enough: at least one of the files must still exist, since they can be
// deleted from outside.
bool PhotoBackUpHandler::HasBackups(const WCHAR* path) const
{
    const int index = FindOriginal(path);
    if (index < 0)
        return false;
    const NString folder = EntryFolder(entries[index].id);
    for (const NString& name : entries[index].names)
        if (FileExists(Joined(folder, name)))
            return true;
    return false;
}

// Appends to the caller's vector without clearing it. Missing files are skipped just as in
// ListBackupNumbers, so row i here belongs to number i there as long as both start empty and the
// files do not change in between.
bool PhotoBackUpHandler::ListBackupTimes(const WCHAR* path, std::vector<NString>& texts) const
{
    const int index = FindOriginal(path);
    if (index < 0)
        return false;
    const Entry& entry = entries[index];
    const NString folder = EntryFolder(entry.id);
    for (size_t i = 0; i < entry.names.size(); ++i)
    {
        if (!FileExists(Joined(folder, entry.names[i])))
            continue;
        FILETIME time{static_cast<DWORD>(entry.times[i]), static_cast<DWORD>(entry.times[i] >> 32)};
        WCHAR text[128] = {};
        FormatFileTimeLong(&time, text, 128, false, true);
        texts.emplace_back(text);
    }
    return true;
}

bool PhotoBackUpHandler::ListBackupNumbers(const WCHAR* path, std::vector<uint32_t>& numbers) const
{
    const int index = FindOriginal(path);
    if (index < 0)
        return false;
    const Entry& entry = entries[index];
    const NString folder = EntryFolder(entry.id);
    for (size_t i = 0; i < entry.names.size(); ++i)
        if (FileExists(Joined(folder, entry.names[i])))
            numbers.push_back(entry.numbers[i]);
    return true;
}

// Replaces the photo with a chosen backup after keeping its present content. If that content is
// new and the entry is already full, BackupFile fails and the photo is left alone.
bool PhotoBackUpHandler::RestoreBackup(const WCHAR* path, uint32_t number)
{
    if (!FileExists(path))
        return false;
    // The state being replaced must stay available; without its backup nothing is replaced.
    if (!BackupFile(path))
        return false;
    // Looked up after BackupFile, which may have just added the entry.
    const int index = FindOriginal(path);
    if (index < 0)
        return false;
    const Entry& entry = entries[index];
    for (size_t i = 0; i < entry.numbers.size(); ++i)
        if (entry.numbers[i] == number)
            // One step: the photo keeps its content until the backup's is wholly in place.
            return CopyScrambled(Joined(EntryFolder(entry.id), entry.names[i]), path);
    return false;
}

// Relies on the id being the number of the first backup, which BackupFile sets up and
// RemoveAllButOriginal preserves.
bool PhotoBackUpHandler::ResetToOriginal(const WCHAR* path)
{
    const int index = FindOriginal(path);
    if (!FileExists(path) || index < 0)
        return false;
    return RestoreBackup(path, entries[index].id);
}

// True when another entry with the same id lists the same file. Two identical copies of a photo,
// both first kept as 500, share 500/500.tvqbackup, and deleting it for one would take it from the
// other.
bool PhotoBackUpHandler::ListedElsewhere(size_t entryIndex, uint32_t id, const NString& name) const
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (i == entryIndex || entries[i].id != id)
            continue;
        for (const NString& other : entries[i].names)
            if (other.Compare(name) == 0)
                return true;
    }
    return false;
}

bool PhotoBackUpHandler::RemoveBackupsOf(const WCHAR* path)
{
    if (!FileExists(path))
        return false;
    return RemoveBackupsOfGone(path);
}

// Works without the photo itself, for one that has been deleted. The files go before the list is
// written, so false can also mean that they are gone but the stored list still names them.
bool PhotoBackUpHandler::RemoveBackupsOfGone(const WCHAR* path)
{
    const int index = FindOriginal(path);
    if (index < 0)
        return false;
    const Entry& entry = entries[index];
    const NString folder = EntryFolder(entry.id);
    // Photos whose first contents were equal share one folder: their files stay.
    for (const NString& name : entry.names)
        if (!ListedElsewhere(index, entry.id, name))
            DeleteFileW(Joined(folder, name));
    RemoveDirectoryW(folder); // only an empty folder goes
    // The erase comes last because entry refers into this vector, and ListedElsewhere needs the
    // index to skip the entry itself.
    entries.erase(entries.begin() + index);
    return WriteBackupList();
}

bool PhotoBackUpHandler::RemoveAllButOriginal(const WCHAR* path)
{
    // An entry without backups is refused, as the resizing to 1 below would otherwise invent an
    // empty one.
    const int index = FindOriginal(path);
    if (!FileExists(path) || index < 0 || entries[index].names.empty())
        return false;
    Entry& entry = entries[index];
    const NString folder = EntryFolder(entry.id);
    // Position 0 is the first backup, whose number is the id, so the loop starts at 1.
    for (size_t i = 1; i < entry.names.size(); ++i)
        if (!ListedElsewhere(index, entry.id, entry.names[i]))
            DeleteFileW(Joined(folder, entry.names[i]));
    entry.names.resize(1);
    entry.numbers.resize(1);
    entry.times.resize(1);
    return WriteBackupList();
}

// Backup files are filed under the id and not under the path, so a rename or move of the photo
// changes the list alone.
bool PhotoBackUpHandler::RenameOriginal(const WCHAR* oldPath, const WCHAR* newPath)
{
    if (!oldPath || !newPath)
        return false;
    const int index = FindOriginal(oldPath);
    if (index < 0)
        return false;
    entries[index].path = newPath;
    return WriteBackupList();
}

// Counts what is listed, so a missing file adds to the number but not to the bytes, and a file
// shared by two entries is counted for both.
void PhotoBackUpHandler::GetStatistics(int& entryCount, int& backupCount, uint64_t& totalBytes) const
{
    entryCount = static_cast<int>(entries.size());
    backupCount = 0;
    totalBytes = 0;
    for (const Entry& entry : entries)
    {
        backupCount += static_cast<int>(entry.names.size());
        const NString folder = EntryFolder(entry.id);
        for (const NString& name : entry.names)
            totalBytes += FileSize(Joined(folder, name));
    }
}

// Takes in another backup folder of the same layout: a list file beside folders named by id. With
// scrambled set, the bytes pass through the table on the way; otherwise they are copied as they
// are. Failed entries are left out while the rest go on, and the result is then false.
bool PhotoBackUpHandler::MergeBackupsFrom(const WCHAR* folder, bool scrambled)
{
    if (!FolderExists(folder))
        return false;
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(Joined(folder, kListFileName), bytes))
        return false;
    bool allCopied = true;
    for (Entry& other : ParseList(bytes.data(), bytes.size()))
    {
        const NString own = EntryFolder(other.id);
        if (own.IsEmpty() || !MakeFolder(own))
        {
            allCopied = false;
            continue;
        }
        const NString theirs = Joined(folder, Decimal(other.id));
        bool copied = true;
        for (const NString& name : other.names)
        {
            const NString source = Joined(theirs, name);
            if (FileExists(source) && !CopyWhole(source, Joined(own, name), scrambled))
                copied = false;
        }
        allCopied = allCopied && copied;
        bool known = false;
        // For an id that is already listed the files are copied, but the present entry stays as it
        // is and no second one is added.
        for (const Entry& entry : entries)
            known = known || entry.id == other.id;
        if (copied && !known && entries.size() < kMaxCount)
            entries.push_back(std::move(other));
    }
    return WriteBackupList() && allCopied;
}

// Copies the backups to the new base and leaves the old files where they are. An empty newBase
// selects the application data folder.
bool PhotoBackUpHandler::MoveBackupFolder(const WCHAR* newBase)
{
    if (!newBase || u16len(newBase) >= kSettingsPathUnits)
        return false;
    WCHAR oldFolder[MAX_PATH];
    if (!GetBackupFolder(oldFolder, MAX_PATH))
        return false;
    // GetBackupFolder and WriteBackupList take the base from the settings, so the new one is put
    // there before the copying and the old one is put back if a step fails. The old folder
    // therefore has to be asked for before this point.
    WCHAR kept[kSettingsPathUnits];
    std::memcpy(kept, AppSettings.PhotoBackupBaseFolder, sizeof kept);
    std::memcpy(AppSettings.PhotoBackupBaseFolder, newBase, (u16len(newBase) + 1) * sizeof(WCHAR));
    WCHAR newFolder[MAX_PATH];
    bool ok = GetBackupFolder(newFolder, MAX_PATH);
    for (size_t i = 0; ok && i < entries.size(); ++i)
    {
        const NString from = Joined(oldFolder, Decimal(entries[i].id));
        const NString to = Joined(newFolder, Decimal(entries[i].id));
        ok = MakeFolder(to);
        for (size_t b = 0; ok && b < entries[i].names.size(); ++b)
        {
            // Copied without the table: these bytes are scrambled already, and a second pass would
            // turn them back into the plain photo.
            const NString source = Joined(from, entries[i].names[b]);
            // A backup already missing has nothing to move.
            ok = !FileExists(source) || CopyWhole(source, Joined(to, entries[i].names[b]), false);
        }
    }
    ok = ok && WriteBackupList();
    if (!ok)
        std::memcpy(AppSettings.PhotoBackupBaseFolder, kept, sizeof kept);
    return ok;
}

// Shared files need no check here because every entry goes; a second attempt to delete one simply
// fails and is ignored.
bool PhotoBackUpHandler::DeleteAllBackups()
{
    for (const Entry& entry : entries)
    {
        const NString folder = EntryFolder(entry.id);
        for (const NString& name : entry.names)
            DeleteFileW(Joined(folder, name));
        RemoveDirectoryW(folder);
    }
    entries.clear();
    return WriteBackupList();
}

// Layout: a word with the entry count, then per entry the path, the id and a word with the backup
// count, then per backup the name, number and time. One entry with a path of 10 units and the
// backup 1234.tvqbackup takes 2 + 28 + 42 = 72 bytes.
std::vector<BYTE> PhotoBackUpHandler::SerializeList(const std::vector<Entry>& list)
{
    std::vector<BYTE> out;
    const size_t count = std::min(list.size(), kMaxCount);
    PutWord(out, static_cast<uint16_t>(count));
    for (size_t e = 0; e < count; ++e)
    {
        const Entry& entry = list[e];
        PutText(out, entry.path);
        PutDword(out, entry.id);
        // The count written and the loop use the same capped value; a count that differed from the
        // records after it would make ParseList misread everything behind them.
        const size_t backups = std::min(entry.names.size(), kMaxCount);
        PutWord(out, static_cast<uint16_t>(backups));
        for (size_t b = 0; b < backups; ++b)
        {
            PutText(out, entry.names[b]);
            PutDword(out, entry.numbers[b]);
            PutQword(out, entry.times[b]);
        }
    }
    return out;
}

std::vector<PhotoBackUpHandler::Entry> PhotoBackUpHandler::ParseList(const BYTE* bytes, size_t count)
{
    std::vector<Entry> out;
    if (!bytes)
        return out;
    ListReader reader(bytes, count);
    uint16_t entryCount = 0;
    if (!reader.Word(entryCount))
        return out;
    // The smallest entry takes 8 bytes and the smallest backup 14: a count beyond the file's size
    // cannot be met, and the entries read until the bytes end are kept.
    for (uint16_t e = 0; e < entryCount; ++e)
    {
        Entry entry;
        uint16_t backups = 0;
        // A backup takes at least 2 bytes of name length, 4 of number and 8 of time. With 41 bytes
        // left at most 2 fit, so a count of 3 ends the reading here.
        if (!reader.Text(entry.path) || !reader.Dword(entry.id) || !reader.Word(backups) ||
            reader.Left() / 14 < backups)
            return out;
        for (uint16_t b = 0; b < backups; ++b)
        {
            NString name;
            uint32_t number = 0;
            uint64_t time = 0;
            if (!reader.Text(name) || !reader.Dword(number) || !reader.Qword(time))
                return out;
            entry.names.push_back(std::move(name));
            entry.numbers.push_back(number);
            entry.times.push_back(time);
        }
        // Added when complete, so an entry cut off in the middle is dropped whole and its three
        // vectors stay equally long.
        out.push_back(std::move(entry));
    }
    return out;
}

bool PhotoBackUpHandler::ReadBackupList()
{
    WCHAR folder[MAX_PATH];
    if (!GetBackupFolder(folder, MAX_PATH))
        return false;
    NFile file;
    const NString listPath = Joined(folder, kListFileName);
    if (!file.Open(listPath, NFile::kRead | NFile::kShareRead))
        return false;
    const ULONGLONG length = file.GetLength();
    // The largest sound list: every count and length at its limit.
    constexpr ULONGLONG kLargestList = 2 + kMaxCount * (2 + 2 * kMaxNameUnits + 4 + 2 +
                                                        ULONGLONG{kMaxCount} * (2 + 2 * kMaxNameUnits + 12));
    // Two bytes are the count of an empty list, the shortest there is. The upper bound keeps a
    // damaged or foreign file from being loaded into memory whole.
    if (length < 2 || length > kLargestList)
        return false;
    std::vector<BYTE> bytes;
    try
    {
        bytes.resize(static_cast<size_t>(length));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size())
    {
        const DWORD got = file.Read(bytes.data() + done, static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24)));
        if (got == 0)
            break;
        done += got;
    }
    // Parses the bytes that really arrived, so a read that ends early still yields the complete
    // entries before that point. They are appended, which is why Load clears the entries first.
    for (Entry& entry : ParseList(bytes.data(), done))
        entries.push_back(std::move(entry));
    return true;
}

// Replaces the whole list file with the entries in memory. Without entries it still writes the
// two-byte count of 0, which ReadBackupList accepts as an empty list.
bool PhotoBackUpHandler::WriteBackupList() const
{
    WCHAR folder[MAX_PATH];
    if (!GetBackupFolder(folder, MAX_PATH))
        return false;
    const std::vector<BYTE> bytes = SerializeList(entries);
    return NFile::SaveFileSafely(Joined(folder, kListFileName), bytes.data(), bytes.size());
}
