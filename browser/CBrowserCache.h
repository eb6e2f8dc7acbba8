#pragma once
// The browser's thumbnail cache: for every file the browser has shown, a small thumbnail and the
// file's facts, kept in two files of the per-user "Cache" folder. "TVQ.DBC", the catalogue, holds one
// record per file and is read whole at Open and written whole at every folder load and at Close;
// "TVQ.DBT", the store, holds the thumbnails one after the other and stays open while the cache is.
// A record stands only while its file's size and last-write time are the ones it was made for.
//
// The cache has no lock of its own: its callers hold the one thumbnail lock of the process
// (ThumbnailLock(), which is also the content list's ListLock) around every call and every read or
// write of a record.
#include "base/NFile.h"
#include "base/NString.h"
#include "browser/CacheFormat.h"
#include "platform/kernel/CriticalSection.h"
#include "platform/winapi.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The lock of the thumbnail cache and of the content list's cached values: one for the process, so
// that the list's workers, the viewer and the tools never guard the same records with two locks.
// A thread may take it again while it holds it.
class ThumbnailLockType
{
public:
    ThumbnailLockType() { InitializeCriticalSection(&section); }
    ThumbnailLockType(const ThumbnailLockType&) = delete;
    ThumbnailLockType& operator=(const ThumbnailLockType&) = delete;
    void lock() { EnterCriticalSection(&section); }
    void unlock() { LeaveCriticalSection(&section); }
    bool try_lock() { return TryEnterCriticalSection(&section) != FALSE; }
    CRITICAL_SECTION& Section() { return section; }

private:
    CRITICAL_SECTION section;
};
ThumbnailLockType& ThumbnailLock();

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
    // The layout's constants (browser/CacheFormat.h).
    static constexpr const WCHAR* kFreeRecordPath = kCacheFreeRecordPath;
    static constexpr const WCHAR* kCatalogHeader = kCacheCatalogHeader;
    static constexpr const WCHAR* kEntryTag = kCacheEntryTag;
    static constexpr DWORD kCatalogHeaderBytes = kCacheCatalogHeaderBytes;
    static constexpr DWORD kEntryTagBytes = kCacheEntryTagBytes;
    static constexpr DWORD kEntryHeadBytes = kCacheEntryHeadBytes;
    static constexpr DWORD kPermutedBytes = kCachePermutedBytes;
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
    // Gives the record a new path: the index forgets every entry of its old path and finds it by the
    // new one. False for a record outside the catalogue or an empty path.
    bool RenameRecord(int record, const WCHAR* newPath);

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

    // The thumbnail lock, for the callers outside the content list.
    ThumbnailLockType& Lock() { return ThumbnailLock(); }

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
    bool MakeEntry(const NImage& thumbnail, int payloadKind, std::vector<BYTE>& entry);
    bool AppendEntry(const std::vector<BYTE>& entry, CacheRecord& record);
    void AppendRecord(CacheRecord&& record);
    // Copies the entries Optimize keeps to the rewritten store; afterRecord(j) runs after record j
    // and stops the copy with false.
    bool CopyKeptEntries(NFile& rewritten, std::vector<CacheRecord>& kept,
                         const std::function<bool(size_t)>& afterRecord);
    bool LoadCatalogFile(int depth);

    bool open = false;
    // Counts every Open and Close, so that a rewrite sees the cache closed or opened under it.
    unsigned openGeneration = 0;
    NString baseFolder;
    std::vector<BYTE> entryBuffer;
    NFile catalogFile;
    NFile thumbnailFile;
    NString catalogPath;
    CacheWorkerControl* workers = nullptr;
};

// Deletes "TVQ.DBT" and "TVQ.DBC" from the cache folder; true.
bool DeleteCacheFiles();
