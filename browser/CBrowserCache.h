#pragma once
// The browser's thumbnail cache: for every file the browser has shown, a small thumbnail and the
// file's facts, kept in two files of the per-user "Cache" folder. "TVQ.DBC", the catalogue, holds one
// record per file and is read whole at Open and written whole at every folder load and at Close;
// "TVQ.DBT", the store, holds the thumbnails one after the other and stays open while the cache is.
// A record stands only while its file's size and last-write time are the ones it was made for.
//
// The cache has no lock of its own: its callers hold one lock around every call and every read or
// write of a record (the content list's, and Lock() for the callers outside the list).
#include "base/NFile.h"
#include "base/NString.h"
#include "platform/winapi.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class NImage;

// One file's record: the catalogue's fields in their stored order. A free record has the path
// kFreeRecordPath and zero size, time and date.
struct CacheRecord
{
    NString Path;
    FILETIME LastWriteTime{};
    ULONGLONG FileSize = 0;
    // The thumbnail's entry in "TVQ.DBT": its offset and its whole length from the tag on.
    ULONGLONG EntryOffset = 0;
    DWORD EntryLength = 0;
    // The full-size picture's.
    DWORD Width = 0;
    DWORD Height = 0;
    BYTE BitsPerPixel = 0;
    NString FormatName;
    // 0 no info text, 1 picture facts, 2 audio or video facts, 3 picture facts with EXIF.
    BYTE InfoKind = 0;
    NString InfoText;
    WORD PlayCount = 0;
    FILETIME Date{};
    BYTE Rating = 0;
    // "|"-separated GPS position and place.
    NString LocationText;
    ULONGLONG AverageHash = 0;
    ULONGLONG DifferenceHash = 0;
    ULONGLONG HistogramImageHash = 0;
    ULONGLONG LumaHistogramHash = 0;
    DWORD FileCrc32 = 0;
    BYTE PhotoContentClass = 0;
};

// The head of a thumbnail entry in "TVQ.DBT", after its 16-byte tag.
struct CacheThumbnailEntry
{
    DWORD Width = 0;
    DWORD Height = 0;
    // One of the payload kinds below.
    DWORD Kind = 0;
};

// How a thumbnail's rows are stored.
enum CachePayloadKind : int
{
    kCachePayloadRaw = 0,
    kCachePayloadJpeg = 1,
    kCachePayloadZlib = 2,
};

// The browser's two workers as the cache sees them while it rewrites its store: they read and
// write records, so none may run then.
class CacheWorkerControl
{
public:
    virtual ~CacheWorkerControl() = default;
    // Returns once both workers have ended.
    virtual void StopWorkers() = 0;
    // Starts again the workers that StopWorkers ended.
    virtual void RestartWorkers() = 0;
};

class CBrowserCache
{
public:
    // The path of a free record.
    static constexpr const WCHAR* kFreeRecordPath = u"?!*";
    // The catalogue's header and a thumbnail entry's tag, UTF-16 without terminator.
    static constexpr const WCHAR* kCatalogHeader = u"TVQDB7";
    static constexpr const WCHAR* kEntryTag = u"TVQDBIMG";
    static constexpr DWORD kCatalogHeaderBytes = 12;
    static constexpr DWORD kEntryTagBytes = 16;
    static constexpr DWORD kEntryHeadBytes = 28;
    // How many bytes at the start of a compressed payload (and at the end of a raw one, left
    // plain) the permutation covers.
    static constexpr DWORD kPermutedBytes = 512;
    // Optimize copies only entries of 1 byte up to this length.
    static constexpr DWORD kLargestEntry = 1048576;

    // Not open, no streams, empty catalogue and index.
    CBrowserCache();
    virtual ~CBrowserCache();
    CBrowserCache(const CBrowserCache&) = delete;
    CBrowserCache& operator=(const CBrowserCache&) = delete;

    // Makes the folders and the missing files, opens "TVQ.DBT" and loads the catalogue.
    bool Open();
    // False when not open; else writes the catalogue, closes "TVQ.DBT" and empties the catalogue.
    bool Close();
    bool IsOpen() const { return open; }
    // Reads "TVQ.DBC" into Records and PathIndex; false when not open.
    bool LoadCatalog();
    // Writes every record to "TVQ.DBC", replacing it in one step; false when not open.
    bool SaveCatalog();

    // The current record of a file: the path's record when it holds exactly this last-write time
    // (local time, as FileEntry keeps it) and size. A record of the path that differs is freed.
    bool FindRecord(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size, int& record);
    // Appends a thumbnail entry of the 24-bit thumbnail in the payload kind, and a record of the
    // file; a current record of the path is freed first. With an old record number inside the
    // catalogue, the new record takes the old one's play count and rating (the rating given is
    // then not used).
    bool AddRecord(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size, const NImage& thumbnail,
                   int width, int height, int bitsPerPixel, int payloadKind, const WCHAR* formatName,
                   int infoKind, const WCHAR* infoText, const WCHAR* locationText, const FILETIME& date,
                   int rating, ULONGLONG averageHash, ULONGLONG differenceHash, ULONGLONG histogramImageHash,
                   ULONGLONG lumaHistogramHash, DWORD fileCrc32, int photoContentClass, int oldRecord);
    // Decodes the record's thumbnail into the image (24 bits, upright); false for anything that
    // does not read back whole, leaving the record as it is.
    bool ReadThumbnail(NImage& image, int record);
    // The same, with the entry's head as stored (also when the payload does not read).
    bool ReadThumbnail(NImage& image, int record, CacheThumbnailEntry& head);
    // Frees the record: its path becomes the free one, its size the given size, its last-write
    // time and date the given time.
    bool InvalidateRecord(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size, int record);
    // Frees the file's current record; false when it has none.
    bool InvalidatePath(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size);

    // More than 4999 records of which more than 1000 are free.
    bool NeedsOptimize() const;
    // Rewrites "TVQ.DBT" without the free records' entries, the workers stopped meanwhile; record
    // numbers change. False, with nothing changed, when no record is free.
    bool Optimize(int& removed, HWND owner);
    bool Optimize(HWND owner);
    // The workers that Optimize stops and starts again (none when null).
    void SetWorkerControl(CacheWorkerControl* control) { workers = control; }

    // The in-memory layer: it holds nothing, so a lookup always misses.
    bool LookupMemoryThumbnail(NImage& image, int record);
    bool StoreMemoryThumbnail(const NImage& image, int record);

    // Single fields of a current record, for the callers outside the content list.
    FILETIME GetRecordDate(int record) const;
    BYTE GetRecordRating(int record) const;
    void SetRecordRating(int record, BYTE rating);
    WORD GetRecordPlayCount(int record) const;
    void SetRecordPlayCount(int record, WORD count);
    // The record's location text ("" when it has none).
    NString GetRecordLocation(int record) const;
    void SetRecordLocation(int record, const WCHAR* text);
    int RecordCount() const { return static_cast<int>(Records.size()); }

    // The lock of the callers outside the content list.
    std::mutex& Lock() { return lock; }

    // The cache folder ("<base>/Orvanta/Orvanta Vistrel Quelt 27/Cache") and its two files. The
    // base is the setting BrowserCacheBaseFolder unless SetBaseFolder gave another (tools, tests).
    static NString CacheFolder();
    NString Folder() const;
    NString StorePath() const;
    const NString& CatalogPath() const { return catalogPath; }
    // Takes effect at the next Open; null or empty returns to the setting.
    void SetBaseFolder(const WCHAR* base) { baseFolder = base ? base : u""; }

    // The dialog shown while the store is rewritten.
    class OptimizeDatabaseDlg;

    // The records, a record's position its number; read and written in place by the callers.
    std::vector<CacheRecord> Records;
    // Exact path text to record number; each path at most once.
    std::unordered_map<std::u16string, int> PathIndex;

protected:
    // What the file system and the codecs do, apart so that a test may fail them.
    virtual bool CompressJpegPayload(const BYTE* rows, int width, int height, std::vector<BYTE>& out);
    virtual bool CompressZlibPayload(const BYTE* rows, size_t size, std::vector<BYTE>& out);
    // Writes one record at the catalogue's current end.
    virtual bool WriteCatalogRecord(NFile& file, const CacheRecord& record);
    // Puts the rewritten store in place of "TVQ.DBT" in one step.
    virtual bool ReplaceStore(const WCHAR* rewritten, const WCHAR* store);

private:
    bool OpenFiles(int depth);
    bool LoadCatalogFile(int depth);

    bool open = false;
    NString baseFolder;
    std::vector<BYTE> entryBuffer;
    NFile catalogFile;
    NFile thumbnailFile;
    NString catalogPath;
    CacheWorkerControl* workers = nullptr;
    std::mutex lock;
};

// Deletes "TVQ.DBT" and "TVQ.DBC" from the cache folder; true.
bool DeleteCacheFiles();

// The catalogue's bytes: false when they do not begin with the header (found then holds the text
// they begin with); else true with the records in order. A catalogue that ends early keeps the
// records read whole; a record is never read past the end.
bool ParseCacheCatalog(const BYTE* data, size_t size, std::vector<CacheRecord>& records, NString* found);
// The bytes of one record as the catalogue stores it, appended to out; false for a text the
// length field cannot hold.
bool SerializeCacheRecord(const CacheRecord& record, std::vector<BYTE>& out);

// What decoding one thumbnail entry gave.
enum CacheEntryResult : int
{
    kCacheEntryRead = 0,
    kCacheEntryWrongTag = 1,
    // Sizes, kind or payload that do not make a whole thumbnail, or no memory for it.
    kCacheEntryBad = 2,
};
// One entry of "TVQ.DBT" (tag to the end of its payload, size bytes) into a 24-bit image; the
// permutation is undone in place in data. The head, when given, gets the entry's width, height and
// kind as stored once the tag is read.
CacheEntryResult DecodeCacheEntry(BYTE* data, size_t size, NImage& image, CacheThumbnailEntry* head = nullptr);

// The thumbnail's JPEG payload: 24-bit rows of the width and height, blue, green, red, each padded
// to 4 bytes, in memory order, at quality 80 with optimised Huffman tables. Empty on failure.
std::vector<BYTE> CompressThumbnailJpeg(const BYTE* rows, int width, int height);
// Decodes a JPEG payload into rows of that layout; false (rows empty) unless it is a picture of
// exactly the width and height.
bool DecompressThumbnailJpeg(const BYTE* data, size_t size, int width, int height, std::vector<BYTE>& rows);
