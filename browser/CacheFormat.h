#pragma once
// The byte layout of the thumbnail cache's two files and the codecs of its payloads. "TVQ.DBC": the
// header "TVQDB7" (UTF-16, no terminator), a record count and the records, little-endian and
// packed, texts as a 16-bit length and UTF-16 units. "TVQ.DBT": entries of the tag "TVQDBIMG", the
// thumbnail's width, height and payload kind, and the payload. Paths and the heads of payloads
// pass through the settings store's byte permutation (NRegistry::ScrambleByte).
#include "base/NString.h"
#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The path of a free record.
constexpr const WCHAR* kCacheFreeRecordPath = u"?!*";
constexpr const WCHAR* kCacheCatalogHeader = u"TVQDB7";
constexpr const WCHAR* kCacheEntryTag = u"TVQDBIMG";
constexpr DWORD kCacheCatalogHeaderBytes = 12;
constexpr DWORD kCacheEntryTagBytes = 16;
// The tag, width, height and kind.
constexpr DWORD kCacheEntryHeadBytes = 28;
// How many bytes at the start of a compressed payload (and at the end of a raw one, left plain)
// the permutation covers.
constexpr DWORD kCachePermutedBytes = 512;
// The shortest record the catalogue can hold: every text empty.
constexpr size_t kCacheShortestRecord = 94;

class NImage;

// One file's record: the catalogue's fields in their stored order. A free record has the path
// kCacheFreeRecordPath and zero size, time and date.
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

// Whether the path is the free records' own (compared without case, as the catalogue's readers do).
bool IsCacheFreePath(const WCHAR* path);
// Passes the bytes through the permutation; a second pass undoes the first.
void PermuteCacheBytes(BYTE* data, size_t count);
// The bytes of a raw payload of this size that pass through the permutation: all but the last 512.
size_t CacheRawPermutedBytes(size_t size);
// The row size and the whole size of a 24-bit thumbnail of this size; false beyond the picture
// limits.
bool CacheThumbnailRows(uint64_t width, uint64_t height, uint64_t& rowSize, uint64_t& size);

// The catalogue's header and record count, and an entry's tag and head, appended to out.
void AppendCacheCatalogHead(std::vector<BYTE>& out, DWORD count);
void AppendCacheEntryHead(std::vector<BYTE>& out, const CacheThumbnailEntry& head);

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
CacheEntryResult DecodeCacheEntry(BYTE* data, size_t size, NImage& image,
                                  CacheThumbnailEntry* head = nullptr);

// The thumbnail's JPEG payload: 24-bit rows of the width and height, blue, green, red, each padded
// to 4 bytes, in memory order, at quality 80 with optimised Huffman tables. Empty on failure.
std::vector<BYTE> CompressThumbnailJpeg(const BYTE* rows, int width, int height);
// Decodes a JPEG payload into rows of that layout; false (rows empty) unless it is a picture of
// exactly the width and height.
bool DecompressThumbnailJpeg(const BYTE* data, size_t size, int width, int height, std::vector<BYTE>& rows);
// The zlib stream (level 6) of the rows, in a buffer of the compressor's own bound, so that rows
// that do not compress are stored too. Empty on failure.
std::vector<BYTE> CompressThumbnailZlib(const BYTE* rows, size_t size);
