// The thumbnail cache: the catalogue "TVQ.DBC" read whole and written whole, the store "TVQ.DBT"
// appended to and read one entry at a time, and the rewriting of the store without freed entries.
#include "browser/CBrowserCache.h"

#include "app/AppLog.h"
#include "app/ProductNames.h"
#include "base/AppSettings.h"
#include "base/NLogMessage.h"
#include "image/NImage.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/FileSystem.h"
#include "platform/shell/KnownFolders.h"
#include "platform/user/Message.h"
#include "ui/NDialog.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <new>


ThumbnailLockType& ThumbnailLock()
{
    // Never destroyed: workers of a window torn down at exit may still leave it.
    static ThumbnailLockType* const lock = new ThumbnailLockType;
    return *lock;
}

namespace
{
// An entry is read in one piece; none the cache writes comes near this.
constexpr uint64_t kLongestEntryRead = uint64_t{1} << 30;

constexpr int kDialogId = 444;
constexpr int kDialogText = 1362;
constexpr int kDialogProgress = 1185;

// A null path gives the empty key, so callers can look it up without a check of their own.
std::u16string Key(const WCHAR* path)
{
    return path ? std::u16string(path) : std::u16string();
}

// Turns a record into a free one in place. Erasing it from Records would shift the positions that
// PathIndex holds for later records. Its offset and length stay, and the entry's bytes remain in
// the store until Optimize rewrites it. The caller has to deal with the PathIndex entry itself.
void MakeFree(CacheRecord& r, ULONGLONG size, const FILETIME& time)
{
    r.Path = CBrowserCache::kFreeRecordPath;
    r.FileSize = size;
    r.LastWriteTime = time;
    r.Date = time;
}

// Whether a record read from the catalogue can stand beside a store of this length: its entry
// lies inside the store and holds at least an entry's head, and its picture is of a size the
// program can have.
bool RecordFits(const CacheRecord& r, ULONGLONG storeLength)
{
    // The offset is checked first so that the subtraction cannot wrap, as offset plus length
    // might. With a store of 1000 bytes and an offset of 900, a length of 100 passes the last test
    // and 101 fails it. The picture's area is computed in 64 bits for the same reason.
    return r.EntryLength >= CBrowserCache::kEntryHeadBytes && r.EntryOffset <= storeLength &&
           r.EntryLength <= storeLength - r.EntryOffset &&
           static_cast<uint64_t>(r.Width) * r.Height <= kMaxDecodedPixels;
}

// Falls back to the key itself when there is no application object or the language has no text, so
// the result is empty only for an empty key.
NString LanguageString(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString(key);
    return text.IsEmpty() ? NString(key) : text;
}

// Adds a slash only when the folder does not already end in one; an empty folder gives "/name".
NString Joined(const NString& folder, const WCHAR* name)
{
    NString path = folder;
    if (path.GetLength() == 0 || path.GetAt(path.GetLength() - 1) != u'/')
        path += u"/";
    path += name;
    return path;
}

// The base folder: the one given, else the setting's default, the roaming application data (never
// the root, which an empty base would give).
NString BaseFolder(const WCHAR* base)
{
    NString folder = base ? base : u"";
    if (folder.IsEmpty())
    {
        WCHAR appData[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)))
            folder = appData;
    }
    // Trailing slashes go, but a lone "/" is kept: "/a//" becomes "/a".
    while (folder.GetLength() > 1 && folder.GetAt(folder.GetLength() - 1) == u'/')
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

NString CacheFolderUnder(const WCHAR* base)
{
    return Joined(Joined(Joined(BaseFolder(base), kMakerFolder), kProductName), u"Cache");
}

bool FileExists(const WCHAR* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// ---- the dialog's progress ----

void DispatchOneMessage()
{
    // Takes at most one message and never waits for one. Its handler runs inside this call, so
    // whoever calls this must expect the cache to have changed on return.
    MSG message{};
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        if (message.message == WM_QUIT)
        {
            // The loop that owns the thread ends the program; it is told again.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
} // namespace

// Modeless progress box for Optimize, which shows it, calls Step while it copies and ends with
// Close. The range must fit in 16 bits, because MAKELPARAM packs it into half of the message
// parameter.
class CBrowserCache::OptimizeDatabaseDlg : public NDialog
{
public:
    OptimizeDatabaseDlg(HWND owner, unsigned range) : NDialog(kDialogId, owner), range(range) {}

    BOOL OnInitDialog() override
    {
        NDialog::OnInitDialog();
        SetItemText(kDialogText, LanguageString(u"Dlg_DBMaintenance", u"OptimizeDBMessage"));
        if (HWND bar = GetDlgItem(hwnd, kDialogProgress))
        {
            SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, range));
            SendMessageW(bar, PBM_SETSTEP, 1, 0);
        }
        return TRUE;
    }

    void Step()
    {
        if (!hwnd)
            return;
        // Brings the box back to the front without moving it, resizing it or taking the
        // activation.
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (HWND bar = GetDlgItem(hwnd, kDialogProgress))
            SendMessageW(bar, PBM_STEPIT, 0, 0);
    }

    void Close()
    {
        // Messages dispatched between steps may already have destroyed the window, hence the
        // IsWindow test. Clearing hwnd makes any later Step or Close do nothing.
        if (hwnd && IsWindow(hwnd))
            DestroyWindow(hwnd);
        hwnd = nullptr;
    }

private:
    unsigned range;
};

// Works on the folder from the settings, not on a cache object's own baseFolder. The results of
// the deletes are not looked at, so true does not tell whether the files existed.
bool DeleteCacheFiles()
{
    const NString folder = CBrowserCache::CacheFolder();
    DeleteFileW(Joined(folder, u"TVQ.DBT"));
    DeleteFileW(Joined(folder, u"TVQ.DBC"));
    return true;
}

// ---- CBrowserCache ----

CBrowserCache::CBrowserCache() = default;

CBrowserCache::~CBrowserCache() = default;

NString CBrowserCache::CacheFolder()
{
    return CacheFolderUnder(AppSettings.BrowserCacheBaseFolder);
}

// A base folder set on this object takes precedence over the one in the settings.
NString CBrowserCache::Folder() const
{
    return baseFolder.IsEmpty() ? CacheFolder() : CacheFolderUnder(baseFolder);
}

NString CBrowserCache::StorePath() const
{
    return Joined(Folder(), u"TVQ.DBT");
}

bool CBrowserCache::Open()
{
    return OpenFiles(0);
}

// Drops what was loaded, makes the missing folders and files, opens the store and then reads the
// catalogue. LoadCatalogFile calls back here with depth 1 after deleting a bad pair of files. It
// does so only from depth 0, which limits the recursion to one retry.
bool CBrowserCache::OpenFiles(int depth)
{
    // Optimize compares this number to notice that the cache was reopened or closed while it
    // dispatched messages.
    ++openGeneration;
    Records.clear();
    PathIndex.clear();
    if (open)
    {
        thumbnailFile.Close();
        open = false;
    }
    const NString folder = Folder();
    // The base too may be missing ($XDG_CONFIG_HOME on a new account): each missing folder of the
    // path is made in turn.
    for (int at = 1; at < folder.GetLength(); ++at)
        if (folder.GetAt(at) == u'/')
            CreateDirectoryW(folder.Left(at), nullptr);
    // The loop makes only folders followed by a slash: for "/a/b" it makes "/a", and "/a/b" is
    // made here. A folder that exists already just makes the call fail, which is ignored.
    CreateDirectoryW(folder, nullptr);
    const NString store = Joined(folder, u"TVQ.DBT");
    const NString catalog = Joined(folder, u"TVQ.DBC");
    if (!FileExists(store))
    {
        // A store made anew goes with an empty catalogue, so the two never disagree.
        NFile made;
        if (made.Open(store, NFile::kWrite | NFile::kCreate))
            made.Close();
        std::vector<BYTE> empty;
        AppendCacheCatalogHead(empty, 0);
        NFile::SaveFileSafely(catalog, empty.data(), empty.size());
    }
    if (!thumbnailFile.Open(store, NFile::kReadWrite | NFile::kShareReadWrite))
    {
        ShowInfoMessage(u"Unable to open DBT File: %s", static_cast<const WCHAR*>(store));
        return false;
    }
    catalogPath = catalog;
    open = true;
    LoadCatalogFile(depth);
    // Answers whether the store is open, not whether the catalogue was read. A catalogue that
    // could not be opened leaves the cache open with no records, while a bad header that could not
    // be replaced leaves it closed.
    return open;
}

bool CBrowserCache::Close()
{
    if (!open)
        return false;
    // Has to come first: SaveCatalog refuses a closed cache, and after the clearing below it would
    // write an empty catalogue.
    SaveCatalog();
    thumbnailFile.Close();
    Records.clear();
    PathIndex.clear();
    open = false;
    ++openGeneration;
    return true;
}

bool CBrowserCache::LoadCatalog()
{
    return LoadCatalogFile(0);
}

// Parses into a local list, so Records is replaced only when the whole catalogue was understood.
// Each record is then checked against the store's real length and indexed by path.
bool CBrowserCache::LoadCatalogFile(int depth)
{
    if (!open)
        return false;
    if (!catalogFile.Open(catalogPath, NFile::kRead | NFile::kShareReadWrite))
    {
        ShowInfoMessage(u"Unable to open DBC File for directory: %s", static_cast<const WCHAR*>(catalogPath));
        return false;
    }
    std::vector<BYTE> bytes;
    bool whole = true;
    try
    {
        const ULONGLONG length = catalogFile.GetLength();
        // Read takes its count as a DWORD, so the length is capped to that. The second resize cuts
        // the buffer to the bytes that were really read.
        bytes.resize(static_cast<size_t>(std::min<ULONGLONG>(length, std::numeric_limits<DWORD>::max())));
        bytes.resize(catalogFile.Read(bytes.data(), static_cast<DWORD>(bytes.size())));
    }
    catch (const std::bad_alloc&)
    {
        whole = false;
    }
    catalogFile.Close();
    if (!whole)
        return false;

    std::vector<CacheRecord> read;
    NString found;
    if (!ParseCacheCatalog(bytes.data(), bytes.size(), read, &found))
    {
        // The store's handle does not share deletion, so it must be closed before the file can be
        // deleted. With open cleared, OpenFiles will not close it a second time.
        thumbnailFile.Close();
        open = false;
        ShowInfoMessage(u"Invalid cache file found! Recreation follows. ID: Found: %s / Required: %s",
                        static_cast<const WCHAR*>(found), kCatalogHeader);
        DeleteFileW(StorePath());
        DeleteFileW(catalogPath);
        // The files made anew hold a good header; a second bad one means they cannot be made.
        return depth == 0 && OpenFiles(depth + 1);
    }
    Records = std::move(read);
    PathIndex.clear();
    const ULONGLONG storeLength = thumbnailFile.GetLength();
    for (size_t i = 0; i < Records.size(); ++i)
    {
        CacheRecord& record = Records[i];
        // A record that does not fit is freed where it stands, not removed, so the positions of
        // the others hold.
        if (!IsCacheFreePath(record.Path) && !RecordFits(record, storeLength))
            MakeFree(record, 0, FILETIME{});
        // emplace keeps the first record of a path; a later duplicate stays in Records but is not
        // found by its path. Records freed above share one key, so no more than one of them is
        // indexed.
        PathIndex.emplace(Key(record.Path), static_cast<int>(i));
    }
    return true;
}

bool CBrowserCache::SaveCatalog()
{
    if (!open)
        return false;
    if (!catalogFile.OpenForSafeSave(catalogPath))
    {
        ShowInfoMessage(u"Unable to open DBC File for directory: %s", static_cast<const WCHAR*>(catalogPath));
        return false;
    }
    std::vector<BYTE> head;
    AppendCacheCatalogHead(head, static_cast<DWORD>(Records.size()));
    bool ok = catalogFile.Write(head.data(), static_cast<DWORD>(head.size()));
    // Free records are written as well, since the head has already promised Records.size() of
    // them. The first failure ends the loop.
    for (size_t i = 0; ok && i < Records.size(); ++i)
        ok = WriteCatalogRecord(catalogFile, Records[i]);
    if (!ok)
    {
        // The old catalogue stays as it was.
        catalogFile.Abort();
        return false;
    }
    return catalogFile.Commit();
}

bool CBrowserCache::WriteCatalogRecord(NFile& file, const CacheRecord& record)
{
    std::vector<BYTE> bytes;
    // Two bytes for each character of the path; the other texts may still make the buffer grow.
    bytes.reserve(kCacheShortestRecord + 2 * static_cast<size_t>(record.Path.GetLength()));
    return SerializeCacheRecord(record, bytes) && file.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
}

// A hit needs path, size and both halves of the write time to match, and only then is the output
// position set. This is not a pure lookup: a record whose file has changed is freed and taken out
// of the index on the spot. If 500 bytes were recorded and the caller passes 501, the record is
// gone afterwards and the answer is false.
bool CBrowserCache::FindRecord(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size, int& record)
{
    if (!path)
        return false;
    const auto found = PathIndex.find(Key(path));
    if (found == PathIndex.end())
        return false;
    const int r = found->second;
    // A position outside Records cannot be used, so the index entry is dropped and the path counts
    // as unknown.
    if (r < 0 || r >= RecordCount())
    {
        PathIndex.erase(found);
        return false;
    }
    CacheRecord& current = Records[static_cast<size_t>(r)];
    if (current.FileSize == size && current.LastWriteTime.dwLowDateTime == lastWrite.dwLowDateTime &&
        current.LastWriteTime.dwHighDateTime == lastWrite.dwHighDateTime)
    {
        record = r;
        return true;
    }
    PathIndex.erase(found);
    MakeFree(current, 0, FILETIME{});
    return false;
}

// Builds the record, then its store entry, and adds the record to the list last, so no record
// points at bytes that were not written. Needs an open cache, a path that is not empty and a valid
// thumbnail.
bool CBrowserCache::AddRecord(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size,
                              const NImage& thumbnail, int width, int height, int bitsPerPixel,
                              int payloadKind, const WCHAR* formatName, int infoKind, const WCHAR* infoText,
                              const WCHAR* locationText, const FILETIME& date, int rating,
                              ULONGLONG averageHash, ULONGLONG differenceHash, ULONGLONG histogramImageHash,
                              ULONGLONG lumaHistogramHash, DWORD fileCrc32, int photoContentClass,
                              int oldRecord)
{
    if (!path || !*path || !open || !thumbnail.valid)
        return false;
    try
    {
        CacheRecord record;
        record.Path = path;
        record.LastWriteTime = lastWrite;
        record.FileSize = size;
        record.Width = static_cast<DWORD>(width);
        record.Height = static_cast<DWORD>(height);
        record.BitsPerPixel = static_cast<BYTE>(bitsPerPixel);
        record.FormatName = formatName ? formatName : u"";
        record.InfoKind = static_cast<BYTE>(infoKind);
        record.InfoText = infoText ? infoText : u"";
        record.Date = date;
        record.LocationText = locationText ? locationText : u"";
        record.AverageHash = averageHash;
        record.DifferenceHash = differenceHash;
        record.HistogramImageHash = histogramImageHash;
        record.LumaHistogramHash = lumaHistogramHash;
        record.FileCrc32 = fileCrc32;
        record.PhotoContentClass = static_cast<BYTE>(photoContentClass);
        const bool succeeds = oldRecord >= 0 && oldRecord < RecordCount();
        record.PlayCount = succeeds ? Records[static_cast<size_t>(oldRecord)].PlayCount : 0;
        // A valid oldRecord passes on its play count and rating, and the rating argument is then
        // ignored: with 4 in the old record and 0 passed in, the new one gets 4. This must be read
        // before AppendRecord, which may free that old record.
        record.Rating = succeeds ? Records[static_cast<size_t>(oldRecord)].Rating : static_cast<BYTE>(rating);
        // A record the catalogue could not hold is not made.
        std::vector<BYTE> probe;
        std::vector<BYTE> entry;
        // Evaluated left to right, so the store is touched only after the first two steps
        // succeeded. The probe's bytes are thrown away; AppendEntry fills in offset and length
        // afterwards, and SaveCatalog serializes the record anew.
        if (!SerializeCacheRecord(record, probe) || !MakeEntry(thumbnail, payloadKind, entry) ||
            !AppendEntry(entry, record))
            return false;
        AppendRecord(std::move(record));
        return true;
    }
    catch (const std::bad_alloc&)
    {
        // If memory runs out after the entry was appended, its bytes belong to no record. Optimize
        // copies only what records point to, so a later rewrite leaves them out.
        return false;
    }
}

// The whole entry is made before anything is appended, so a payload that cannot be made leaves the
// store as it was.
bool CBrowserCache::MakeEntry(const NImage& thumbnail, int payloadKind, std::vector<BYTE>& entry)
{
    // An entry is the head followed by the payload. Raw rows follow the head directly, while JPEG
    // and zlib payloads have a four-byte length in front. The vector must come in empty, because
    // the raw branch finds its rows by counting from the vector's start.
    uint64_t rowSize = 0, rowsSize = 0;
    if (thumbnail.width < 1 || thumbnail.height < 1 ||
        !CacheThumbnailRows(static_cast<uint64_t>(thumbnail.width), static_cast<uint64_t>(thumbnail.height),
                            rowSize, rowsSize))
        return false;
    const BYTE* rows = thumbnail.pixels;
    std::unique_ptr<BYTE[]> converted;
    // Rows that are already 24-bit with the expected stride are used where they are. Otherwise a
    // copy is made, and converted keeps it alive for as long as rows points into it.
    if (thumbnail.bitCount != 24 || thumbnail.stride != rowSize)
    {
        converted.reset(thumbnail.CopyPixelsAs(24));
        rows = converted.get();
    }
    if (!rows)
        return false;
    AppendCacheEntryHead(entry, CacheThumbnailEntry{static_cast<DWORD>(thumbnail.width),
                                                    static_cast<DWORD>(thumbnail.height),
                                                    static_cast<DWORD>(payloadKind)});
    if (payloadKind == kCachePayloadRaw)
    {
        entry.insert(entry.end(), rows, rows + rowsSize);
        // Permuting starts behind the head, which stays as it was written.
        PermuteCacheBytes(entry.data() + kEntryHeadBytes,
                          CacheRawPermutedBytes(static_cast<size_t>(rowsSize)));
        // The whole entry must fit a DWORD, the type in which the record keeps its length.
        return entry.size() <= std::numeric_limits<DWORD>::max();
    }
    std::vector<BYTE> payload;
    const bool made = payloadKind == kCachePayloadJpeg
                          ? CompressJpegPayload(rows, thumbnail.width, thumbnail.height, payload)
                          : payloadKind == kCachePayloadZlib &&
                                CompressZlibPayload(rows, static_cast<size_t>(rowsSize), payload);
    // Leaves room for the head and the four length bytes, so that the finished entry still fits a
    // DWORD. An unknown payload kind ends here too, since neither compressor ran.
    if (!made || payload.empty() || payload.size() > std::numeric_limits<DWORD>::max() - kEntryHeadBytes - 4)
        return false;
    // A payload shorter than kPermutedBytes is permuted over its full length only.
    PermuteCacheBytes(payload.data(), std::min<size_t>(payload.size(), kPermutedBytes));
    const DWORD length = static_cast<DWORD>(payload.size());
    // Low byte first, whatever the machine's order: a length of 0x01020304 is stored as 04 03 02
    // 01.
    for (int i = 0; i < 4; ++i)
        entry.push_back(static_cast<BYTE>(length >> (8 * i)));
    entry.insert(entry.end(), payload.begin(), payload.end());
    return true;
}

// Appends the entry at the store's end and gives the record its place.
bool CBrowserCache::AppendEntry(const std::vector<BYTE>& entry, CacheRecord& record)
{
    thumbnailFile.Flush();
    thumbnailFile.SeekToEnd();
    const ULONGLONG offset = thumbnailFile.GetPosition();
    if (!thumbnailFile.Write(entry.data(), static_cast<DWORD>(entry.size())))
    {
        // A part written is cut off again: the next entry starts where this one would have.
        thumbnailFile.SetLength(offset);
        return false;
    }
    // The record gets its place only after a complete write; on failure it keeps the values it
    // came with.
    record.EntryOffset = offset;
    record.EntryLength = static_cast<DWORD>(thumbnailFile.GetPosition() - offset);
    return true;
}

// The path's current record gives way: one record a path, always the indexed one.
void CBrowserCache::AppendRecord(CacheRecord&& record)
{
    // Taken before the record is moved into the list, after which its Path can no longer be relied
    // on.
    std::u16string key = Key(record.Path);
    if (const auto found = PathIndex.find(key); found != PathIndex.end())
    {
        const int previous = found->second;
        PathIndex.erase(found);
        if (previous >= 0 && previous < RecordCount())
            MakeFree(Records[static_cast<size_t>(previous)], 0, FILETIME{});
    }
    // Pushed before indexing, so that RecordCount() - 1 is the new record's position.
    Records.push_back(std::move(record));
    PathIndex.emplace(std::move(key), RecordCount() - 1);
}

// Empty output counts as failure and makes MakeEntry give up; CompressZlibPayload keeps the same
// rule.
bool CBrowserCache::CompressJpegPayload(const BYTE* rows, int width, int height, std::vector<BYTE>& out)
{
    out = CompressThumbnailJpeg(rows, width, height);
    return !out.empty();
}

bool CBrowserCache::CompressZlibPayload(const BYTE* rows, size_t size, std::vector<BYTE>& out)
{
    out = CompressThumbnailZlib(rows, size);
    return !out.empty();
}

bool CBrowserCache::ReadThumbnail(NImage& image, int record)
{
    CacheThumbnailEntry head;
    return ReadThumbnail(image, record, head);
}

// Checks the record's range against the store, reads the entry in one piece and decodes it. It
// uses the member entryBuffer and the file's single position, so two calls on one cache must not
// overlap. The head is reset first, so an early failure leaves no values from a previous call in
// it.
bool CBrowserCache::ReadThumbnail(NImage& image, int record, CacheThumbnailEntry& head)
{
    head = CacheThumbnailEntry{};
    if (!open || record < 0 || record >= RecordCount())
        return false;
    const CacheRecord& r = Records[static_cast<size_t>(record)];
    const ULONGLONG storeLength = thumbnailFile.GetLength();
    // An entry that does not lie whole inside the store is read as a failed seek.
    if (r.EntryLength < kEntryTagBytes || r.EntryOffset > storeLength ||
        r.EntryLength > storeLength - r.EntryOffset || r.EntryLength > kLongestEntryRead ||
        (thumbnailFile.Seek(static_cast<LONGLONG>(r.EntryOffset), 0) != r.EntryOffset))
    {
        WriteAppLog(u"seek to content failed!");
        return false;
    }
    try
    {
        // The buffer only grows, to be used again by later reads. After an entry of 50000 bytes,
        // one of 20000 leaves 30000 old bytes behind it, so the length passed on must be
        // EntryLength and not the buffer's size.
        if (entryBuffer.size() < r.EntryLength)
            entryBuffer.resize(r.EntryLength);
    }
    catch (const std::bad_alloc&)
    {
        WriteAppLog(u"dstbuffer == NULL File: %s", static_cast<const WCHAR*>(r.Path));
        return false;
    }
    if (thumbnailFile.Read(entryBuffer.data(), r.EntryLength) != r.EntryLength)
    {
        WriteAppLog(u"seek to content failed!");
        return false;
    }
    switch (DecodeCacheEntry(entryBuffer.data(), r.EntryLength, image, &head))
    {
    case kCacheEntryRead:
        return true;
    case kCacheEntryWrongTag:
        WriteAppLog(u"Wrong imageid!?! File: %s", static_cast<const WCHAR*>(r.Path));
        return false;
    default:
        WriteAppLog(u"dstbuffer == NULL File: %s", static_cast<const WCHAR*>(r.Path));
        return false;
    }
}

// Frees a record by position. The path given may differ from the one in the record, so both are
// tried in the index. The size and time given are kept in the freed record.
bool CBrowserCache::InvalidateRecord(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size, int record)
{
    if (record < 0 || record >= RecordCount())
        return false;
    CacheRecord& r = Records[static_cast<size_t>(record)];
    // Only an index entry that names this record goes: another record of the path stays found.
    for (const WCHAR* key : {path, static_cast<const WCHAR*>(r.Path)})
    {
        if (!key)
            continue;
        const auto found = PathIndex.find(Key(key));
        if (found != PathIndex.end() && found->second == record)
            PathIndex.erase(found);
    }
    MakeFree(r, size, lastWrite);
    return true;
}

// Changes only the path and the index; the entry in the store is found by offset and needs no
// rewriting.
bool CBrowserCache::RenameRecord(int record, const WCHAR* newPath)
{
    if (record < 0 || record >= RecordCount() || !newPath || !*newPath)
        return false;
    CacheRecord& r = Records[static_cast<size_t>(record)];
    const std::u16string old = Key(r.Path);
    // Both key and position must match, so an index entry that leads from the old path to a
    // different record survives.
    for (auto it = PathIndex.begin(); it != PathIndex.end();)
        it = (it->first == old && it->second == record) ? PathIndex.erase(it) : std::next(it);
    // A record the new path had before is no longer found by it.
    PathIndex[Key(newPath)] = record;
    r.Path = newPath;
    return true;
}

// A path that was indexed is not found afterwards in either case: FindRecord has already freed a
// record that does not match, and InvalidateRecord frees one that does. Only the second case
// returns true.
bool CBrowserCache::InvalidatePath(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size)
{
    int record = -1;
    if (!FindRecord(path, lastWrite, size, record))
        return false;
    return InvalidateRecord(path, FILETIME{}, 0, record);
}

// Asks for at least 5000 records of which at least 1001 are free; 5000 with exactly 1000 free is
// not enough. The count stops as soon as the answer is known.
bool CBrowserCache::NeedsOptimize() const
{
    if (Records.size() <= 4999)
        return false;
    int free = 0;
    for (const CacheRecord& record : Records)
        if (IsCacheFreePath(record.Path) && ++free > 1000)
            return true;
    return false;
}

bool CBrowserCache::Optimize(HWND owner)
{
    int removed = 0;
    return Optimize(removed, owner);
}

// Copies the live entries into a new store, swaps it for the old one, saves the matching catalogue
// and opens the cache again. Record positions held by callers are void after success. On any
// failure the result is false and removed stays 0.
bool CBrowserCache::Optimize(int& removed, HWND owner)
{
    removed = 0;
    if (!open)
        return false;
    // The workers read and write records and the store: none runs while the records are looked
    // at and replaced.
    if (workers)
        workers->StopWorkers();
    // The destructor restarts the workers on every return below. It is declared before the dialog
    // and the files, so it runs after they are gone and after the cache was reopened.
    struct Restart
    {
        CacheWorkerControl* workers;
        ~Restart()
        {
            if (workers)
                workers->RestartWorkers();
        }
    } restart{workers};
    if (Records.empty() || std::none_of(Records.begin(), Records.end(),
                                        [](const CacheRecord& r) { return IsCacheFreePath(r.Path); }))
        return false;

    const size_t count = Records.size();
    // Step is called for every second record, hence half the count: 10 records give 5 steps, at
    // positions 0, 2, 4, 6 and 8. The cap keeps the range within 16 bits.
    OptimizeDatabaseDlg dialog(owner, static_cast<unsigned>(std::min<size_t>(count / 2, 0xFFFF)));
    dialog.DoModeless(kDialogId, owner);
    if (owner)
        EnableWindow(owner, FALSE);
    // Every way out from here on has to run this, or the owner window stays disabled.
    const auto finish = [&]
    {
        dialog.Close();
        if (owner)
            EnableWindow(owner, TRUE);
    };

    // The rewritten store is made beside the old one and takes its place in one step, so a
    // failure at any point leaves the cache as it was.
    const NString folder = Folder();
    WCHAR temporary[MAX_PATH] = {};
    NFile rewritten;
    if (!GetTempFileNameW(folder, u"gor", 0, temporary) ||
        !rewritten.Open(temporary, NFile::kWrite | NFile::kCreate))
    {
        ShowInfoMessage(u"Failed create tmp file! %s", temporary);
        // Given 0 as its number, GetTempFileNameW has already created the file, so it is deleted
        // even when opening it failed.
        if (temporary[0])
            DeleteFileW(temporary);
        finish();
        return false;
    }

    // The messages taken meanwhile may close the cache or add to it: the rewrite then gives way.
    const unsigned generation = openGeneration;
    std::vector<CacheRecord> kept;
    bool written = CopyKeptEntries(rewritten, kept,
                                   [&](size_t j)
                                   {
                                       if (j % 2 == 0)
                                           dialog.Step();
                                       DispatchOneMessage();
                                       // The generation catches a close or reopen, the count
                                       // catches added records. Either one stops the copying
                                       // before Records is read again.
                                       return generation == openGeneration && Records.size() == count;
                                   });
    written = written && rewritten.Flush();
    // Close stands on the left so that it runs even after a failed write; the other way round it
    // would be skipped and the file could not be deleted.
    written = rewritten.Close() && written;
    finish();
    // Tested before the store is touched: after a close or reopen the handle no longer belongs to
    // the state this rewrite began with.
    if (generation != openGeneration || Records.size() != count)
    {
        DeleteFileW(temporary);
        return false;
    }
    // The store's own handle does not share deletion, so it is closed while the new store takes
    // its place, and the old one is opened again when that fails.
    const NString store = StorePath();
    thumbnailFile.Close();
    // A store that was not fully written never replaces the old one, since ReplaceStore is then
    // not called.
    if (!written || !ReplaceStore(temporary, store))
    {
        DeleteFileW(temporary);
        if (!thumbnailFile.Open(store, NFile::kReadWrite | NFile::kShareReadWrite))
        {
            ShowInfoMessage(u"Unable to open DBT File: %s", static_cast<const WCHAR*>(store));
            Records.clear();
            PathIndex.clear();
            open = false;
        }
        return false;
    }

    // Counts every record left out: the free ones, and also those whose entry could not be read.
    removed = static_cast<int>(count - kept.size());
    Records = std::move(kept);
    // Must run while open is still true and Records holds the new offsets. It writes only the
    // catalogue, so the closed store does not matter.
    SaveCatalog();
    Records.clear();
    PathIndex.clear();
    // Keeps OpenFiles from closing the store a second time; Open then reads both new files back.
    open = false;
    Open();
    return true;
}

bool CBrowserCache::CopyKeptEntries(NFile& rewritten, std::vector<CacheRecord>& kept,
                                    const std::function<bool(size_t)>& afterRecord)
{
    const ULONGLONG storeLength = thumbnailFile.GetLength();
    const size_t count = Records.size();
    std::vector<BYTE> buffer;
    // Entries are packed in record order. With live entries of 100 and 300 bytes and a free one
    // between them, the new offsets are 0 and 100.
    for (size_t j = 0; j < count; ++j)
    {
        const CacheRecord& r = Records[j];
        if (r.Path.GetLength() > 2 && r.EntryLength >= 1 && r.EntryLength <= kLargestEntry &&
            !IsCacheFreePath(r.Path) && r.EntryOffset <= storeLength &&
            r.EntryLength <= storeLength - r.EntryOffset)
        {
            try
            {
                buffer.resize(r.EntryLength);
                thumbnailFile.Flush();
                // An entry that cannot be read in full is left out and the copying goes on,
                // whereas a failed write below ends it.
                if (thumbnailFile.Seek(static_cast<LONGLONG>(r.EntryOffset), 0) == r.EntryOffset &&
                    thumbnailFile.Read(buffer.data(), r.EntryLength) == r.EntryLength)
                {
                    kept.push_back(r);
                    // Taken before the write, when the position is still where this entry will
                    // begin.
                    kept.back().EntryOffset = rewritten.GetPosition();
                    if (!rewritten.Write(buffer.data(), r.EntryLength))
                        return false;
                }
            }
            catch (const std::bad_alloc&)
            {
                WriteNLogMessage(u"Failed buffer: %d - %s", static_cast<int>(j),
                                 static_cast<const WCHAR*>(r.Path));
            }
        }
        // The callback may dispatch messages that change Records, so r must not be used after it.
        // When it returns false, the list is not touched again.
        if (!afterRecord(j))
            return false;
    }
    return true;
}

bool CBrowserCache::ReplaceStore(const WCHAR* rewritten, const WCHAR* store)
{
    // Copying across volumes is not allowed by these flags, which is why the temporary file is
    // made in the cache folder. Write-through holds the call back until the move has reached the
    // disk.
    return MoveFileExW(rewritten, store, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool CBrowserCache::LookupMemoryThumbnail(NImage&, int)
{
    return false;
}

bool CBrowserCache::StoreMemoryThumbnail(const NImage&, int)
{
    return false;
}

// Like the other getters below, gives a zero or empty value for a position out of range, so a -1
// for no record can be passed.
FILETIME CBrowserCache::GetRecordDate(int record) const
{
    return record >= 0 && record < RecordCount() ? Records[static_cast<size_t>(record)].Date : FILETIME{};
}

BYTE CBrowserCache::GetRecordRating(int record) const
{
    return record >= 0 && record < RecordCount() ? Records[static_cast<size_t>(record)].Rating : 0;
}

// The setters change the record in memory only; it reaches the disk with the next SaveCatalog. A
// position out of range is ignored.
void CBrowserCache::SetRecordRating(int record, BYTE rating)
{
    if (record >= 0 && record < RecordCount())
        Records[static_cast<size_t>(record)].Rating = rating;
}

WORD CBrowserCache::GetRecordPlayCount(int record) const
{
    return record >= 0 && record < RecordCount() ? Records[static_cast<size_t>(record)].PlayCount : 0;
}

void CBrowserCache::SetRecordPlayCount(int record, WORD count)
{
    if (record >= 0 && record < RecordCount())
        Records[static_cast<size_t>(record)].PlayCount = count;
}

NString CBrowserCache::GetRecordLocation(int record) const
{
    if (record >= 0 && record < RecordCount() && !Records[static_cast<size_t>(record)].LocationText.IsEmpty())
        return Records[static_cast<size_t>(record)].LocationText;
    return NString(u"");
}

void CBrowserCache::SetRecordLocation(int record, const WCHAR* text)
{
    // A null text clears the location.
    if (record >= 0 && record < RecordCount())
        Records[static_cast<size_t>(record)].LocationText = text ? text : u"";
}
