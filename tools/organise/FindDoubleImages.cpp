// The searches of the similar-image finder and the duplicate finder.
#include "tools/organise/FindDoubleImages.h"

#include "base/NCrc32.h"
#include "image/NImage.h"
#include "image/NImageHash.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/WinNls.h"

#include <algorithm>
#include <memory>

namespace
{
// Search handles need FindClose and file handles CloseHandle, so each kind has its own deleter. A
// unique_ptr skips the deleter only for null, not for INVALID_HANDLE_VALUE, which must be sorted
// out where a handle is made.
struct FindCloser
{
    void operator()(HANDLE handle) const { FindClose(handle); }
};
struct HandleCloser
{
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;
using FileHandle = std::unique_ptr<void, HandleCloser>;

// Judges by the name alone; the file is not opened.
bool IsPictureName(const WCHAR* name)
{
    const NImageFileType type = FileNameToFileType(name);
    return type != kFileTypeUnknown && type != kFileTypeSND && type != kFileTypeVID && type != kFileTypeQSLLIST;
}

uint64_t SizeOf(const WIN32_FIND_DATAW& entry)
{
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 5
    // give 4294967301.
    return (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
}

bool TakesFile(const WIN32_FIND_DATAW& entry, const FinderScanRules& rules)
{
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !rules.showHidden)
        return false;
    if (NString(entry.cFileName).Find(u'.') < 0)
        return false;
    // The limit itself is already too large: a picture of 52428800 bytes is left out, one byte
    // less is taken.
    if (rules.picturesOnly && (!IsPictureName(entry.cFileName) || SizeOf(entry) >= kFinderMaxPictureBytes))
        return false;
    return true;
}

FileHandle OpenForReading(const WCHAR* path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    // A failed open becomes null, so callers can test the handle as a bool and the deleter does
    // not run on it.
    return FileHandle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

// Opens the file for reading instead of only asking for its attributes, so one that cannot be
// opened fails here. The size is left untouched on failure.
bool SizeOfFile(const WCHAR* path, uint64_t& size)
{
    FileHandle file = OpenForReading(path);
    LARGE_INTEGER length{};
    if (!file || !GetFileSizeEx(file.get(), &length))
        return false;
    size = static_cast<uint64_t>(length.QuadPart);
    return true;
}

// What method 0 knows of a file: whether it could be read, its size and checksum.
struct FileIdentity
{
    bool readable = false;
    uint64_t size = 0;
    uint32_t checksum = 0;
};
} // namespace

// Calls itself for subfolders and appends to the same list, so the limit covers the whole tree
// together with what the list held at the start.
bool ScanFinderFolder(const WCHAR* folder, const FinderScanRules& rules, std::vector<NString>& files)
{
    if (!folder)
        return false;
    if (files.size() >= rules.limit)
        return true;
    NString base(folder);
    // Drops one trailing slash, so "a/b/" and "a/b" give the same paths; the length test keeps "/"
    // from becoming empty.
    if (base.GetLength() > 1 && base[base.GetLength() - 1] == u'/')
        base = base.Left(base.GetLength() - 1);
    const NString pattern = base + u"/*.*";
    WIN32_FIND_DATAW entry{};
    FindHandle listing(FindFirstFileW(pattern, &entry));
    if (listing.get() == INVALID_HANDLE_VALUE)
    {
        // Released so that FindClose is not called on the invalid handle. A folder that cannot be
        // listed adds nothing and does not count as a failure.
        listing.release();
        return true;
    }
    do
    {
        // Also passes over the entries "." and "..", which would otherwise send the recursion
        // round in circles. A continue in this loop still runs FindNextFileW in the condition.
        if (entry.cFileName[0] == u'.')
            continue;
        // A link is never followed: its target is scanned where it really lies, and a loop ends.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        const NString path = base + u"/" + entry.cFileName;
        // MAX_PATH counts the terminator, so 259 characters are the longest path taken.
        if (path.GetLength() >= MAX_PATH)
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            if (rules.includeSubfolders && (rules.showHidden || !(entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)))
                ScanFinderFolder(path, rules, files);
            // The nested scan may have filled the list; without this test the outer level would go
            // on and exceed the limit.
            if (files.size() >= rules.limit)
                break;
            continue;
        }
        if (!TakesFile(entry, rules))
            continue;
        files.push_back(path);
        if (files.size() >= rules.limit)
            break;
    } while (FindNextFileW(listing.get(), &entry));
    return true;
}

bool FinderHashes::Load(const WCHAR* path)
{
    *this = FinderHashes();
    NImage image;
    if (LoadImageFile(&image, path, false, true, nullptr, 0) != 0 || !image.valid)
        return false;
    // All or nothing: if one hash fails, every field goes back to zero, so Valid never answers for
    // a half-filled set.
    if (!image.ComputeAverageHash(&average) || !image.ComputeDifferenceHash(&difference) ||
        !image.ComputeDctHash(&dct) || !image.ComputeHistogramHash(&histogram, &histogramBins))
    {
        *this = FinderHashes();
        return false;
    }
    return Valid();
}

int MeanSimilarity(const FinderHashes& a, const FinderHashes& b)
{
    int sa = 0, sd = 0, sp = 0, sq = 0;
    HashSimilarityPercent(a.average, b.average, &sa);
    HashSimilarityPercent(a.difference, b.difference, &sd);
    HashSimilarityPercent(a.histogram, b.histogram, &sp);
    HashSimilarityPercent(a.histogramBins, b.histogramBins, &sq);
    // Whole-number division drops the rest: 90, 85, 80 and 80 add up to 335 and give 83, which
    // misses a threshold of 84.
    return (sa + sd + sp + sq) / 4;
}

NString SimilarityText(int percent)
{
    NString text;
    // Padded to three digits so that sorting as text follows the numbers: "007%" comes before
    // "087%" and "100%".
    text.Format(u"%3.3d%%", percent);
    return text;
}

void SortResultRows(std::vector<ResultListRow>& rows, int column, bool descending)
{
    if (column < 0 || column > 2)
        return;
    std::stable_sort(rows.begin(), rows.end(),
              [column, descending](const ResultListRow& a, const ResultListRow& b)
              {
                  const int order = lstrcmpiW(a.columns[column], b.columns[column]);
                  // Both directions compare strictly, so rows with equal text count as equal and
                  // the stable sort keeps their order, descending too.
                  return descending ? order > 0 : order < 0;
              });
}

bool FindSimilarImages(const WCHAR* source, const std::vector<NString>& files, int threshold,
                       const FinderTick& tick, std::vector<ResultListRow>& rows)
{
    FinderHashes sourceHashes;
    NImage probe;
    // This load only decides the return value. A source that loads but cannot be hashed still
    // gives true, with every file ticked and no rows.
    if (!source || !*source || LoadImageFile(&probe, source, false, true, nullptr, 0) != 0)
        return false;
    sourceHashes.Load(source);
    for (size_t i = 0; i < files.size(); ++i)
    {
        const NString& path = files[i];
        if (lstrcmpiW(path, source) != 0)
        {
            FinderHashes hashes;
            if (hashes.Load(path) && sourceHashes.Valid())
            {
                const int mean = MeanSimilarity(sourceHashes, hashes);
                if (mean >= threshold)
                {
                    ResultListRow row;
                    row.columns[0] = SimilarityText(mean);
                    row.columns[1] = path;
                    rows.push_back(row);
                }
            }
        }
        // A cancel ends the loop but still returns true with the rows found so far, unlike the
        // duplicate searches, which return false.
        if (tick && tick(i + 1, files.size(), path))
            break;
    }
    return true;
}

bool GetFileChecksum(const WCHAR* path, uint32_t& checksum)
{
    NCrc32 crc;
    crc.Init();
    const DWORD result = crc.OfFileFast(path, checksum);
    crc.Free();
    if (result != 0)
        checksum = 0;
    return result == 0;
}

bool FilesHaveSameBytes(const WCHAR* first, const WCHAR* second)
{
    FileHandle a = OpenForReading(first), b = OpenForReading(second);
    if (!a || !b)
        return false;
    constexpr DWORD kChunk = 1 << 16;
    std::vector<BYTE> bufferA(kChunk), bufferB(kChunk);
    for (;;)
    {
        DWORD readA = 0, readB = 0;
        if (!ReadFile(a.get(), bufferA.data(), kChunk, &readA, nullptr) ||
            !ReadFile(b.get(), bufferB.data(), kChunk, &readB, nullptr) || readA != readB)
            return false;
        // Both reads gave the same count, so zero means both files ended together; two empty files
        // are therefore equal. Files of 100000 bytes take reads of 65536, 34464 and 0.
        if (readA == 0)
            return true;
        // Compares only the bytes just read, since the rest of the buffers may hold an earlier
        // chunk.
        if (!std::equal(bufferA.begin(), bufferA.begin() + readA, bufferB.begin()))
            return false;
    }
}

namespace
{
bool FindIdenticalFiles(std::vector<NString>& files, const FinderTick& tick, std::vector<ResultListRow>& rows)
{
    // Runs parallel to files: identities[i] describes files[i], so any removal has to be made in
    // both lists at the same index.
    std::vector<FileIdentity> identities;
    identities.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i)
    {
        FileIdentity identity;
        identity.readable = SizeOfFile(files[i], identity.size) && GetFileChecksum(files[i], identity.checksum);
        identities.push_back(identity);
        if (tick && tick(i + 1, files.size(), files[i]))
            return false;
    }
    // Each head takes its twins out of the list, so every file stands in at most one row; a twin
    // must agree in size and in every byte, not only in its checksum.
    size_t head = 0;
    // The size is read anew each round because twins are removed. With A, B, A, C, A by content,
    // the first head writes two rows and leaves A, B, C.
    while (head < files.size())
    {
        const FileIdentity headIdentity = identities[head];
        if (headIdentity.readable)
        {
            for (size_t i = head + 1; i < files.size();)
            {
                const FileIdentity& other = identities[i];
                // The cheap comparisons stand first, so the bytes are read from disk only when
                // size and checksum already agree.
                if (other.readable && other.size == headIdentity.size && other.checksum == headIdentity.checksum &&
                    FilesHaveSameBytes(files[head], files[i]))
                {
                    // Filled before the erase, after which files[i] is the next file and the
                    // reference other no longer holds.
                    ResultListRow row;
                    row.columns[0] = u"100%";
                    row.columns[1] = files[head];
                    row.columns[2] = files[i];
                    rows.push_back(row);
                    files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
                    identities.erase(identities.begin() + static_cast<std::ptrdiff_t>(i));
                    // The index stays, because the following file has moved into this place.
                    continue;
                }
                ++i;
            }
        }
        ++head;
        // Counts the heads done against the shrunken list, so the total given to the tick can fall
        // during this pass.
        if (tick && tick(head, files.size(), files[head - 1]))
            return false;
    }
    return true;
}

bool FindSimilarPairs(const std::vector<NString>& files, int threshold, const FinderTick& tick,
                      std::vector<ResultListRow>& rows)
{
    // Each picture is loaded once and its hashes kept, because every pair needs them: 4 files take
    // 4 loads and up to 6 comparisons. The tick therefore counts through the files twice, once for
    // hashing and once for comparing.
    std::vector<FinderHashes> hashes(files.size());
    for (size_t i = 0; i < files.size(); ++i)
    {
        hashes[i].Load(files[i]);
        if (tick && tick(i + 1, files.size(), files[i]))
            return false;
    }
    for (size_t head = 0; head < files.size(); ++head)
    {
        for (size_t i = head + 1; i < files.size(); ++i)
        {
            // Pictures without hashes are skipped, as two sets of zeros would otherwise be
            // compared with each other.
            if (!hashes[head].Valid() || !hashes[i].Valid())
                continue;
            const int s = MeanSimilarity(hashes[head], hashes[i]);
            if (s < threshold)
                continue;
            ResultListRow row;
            row.columns[0] = SimilarityText(s);
            row.columns[1] = files[head];
            row.columns[2] = files[i];
            // Nothing is removed from the list here, so a picture can stand in several rows.
            rows.push_back(row);
        }
        if (tick && tick(head + 1, files.size(), files[head]))
            return false;
    }
    return true;
}
} // namespace

// The list is taken by value because method 0 removes twins from it, and the caller's list stays
// whole. After a cancel the result is false, but rows found until then remain in rows.
bool FindDuplicateFiles(std::vector<NString> files, int method, int threshold, const FinderTick& tick,
                        std::vector<ResultListRow>& rows)
{
    // Applies to the picture comparison only; method 0 ignores the threshold, and any other method
    // number compares pictures.
    threshold = std::clamp(threshold, 0, 100);
    return method == 0 ? FindIdenticalFiles(files, tick, rows) : FindSimilarPairs(files, threshold, tick, rows);
}
