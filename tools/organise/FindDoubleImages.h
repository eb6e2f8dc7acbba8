#pragma once
// The similar-image finder and the duplicate finder without their dialogs: the folder scans, the
// hashes of one picture, the two searches and the result rows. Both searches run on the caller's
// thread and call the caller's tick after every file, which pumps messages and answers whether a
// cancel was asked.
#include "base/NString.h"

#include <cstdint>
#include <functional>
#include <vector>

inline constexpr size_t kFinderMaxFiles = 300000;
// The similar-image finder leaves out files of this size and above.
inline constexpr uint64_t kFinderMaxPictureBytes = 52428800;

// Which entries a scan takes. Names beginning with "." are hidden; symbolic links, to files or
// folders, are never followed, so a folder loop ends.
struct FinderScanRules
{
    bool includeSubfolders = true;
    bool showHidden = false;
    // Only names whose type is a picture (not unknown, audio, video or a slide-show list) below
    // kFinderMaxPictureBytes; otherwise any file whose name holds a ".".
    bool picturesOnly = true;
    size_t limit = kFinderMaxFiles;
};

// Appends the folder's files (depth first, in listing order) until the list holds rules.limit
// paths; false only for a null folder.
bool ScanFinderFolder(const WCHAR* folder, const FinderScanRules& rules, std::vector<NString>& files);

// The perceptual hashes of one picture (first frame); all zero when it does not load.
struct FinderHashes
{
    uint64_t average = 0, difference = 0, dct = 0, histogram = 0, histogramBins = 0;
    bool Load(const WCHAR* path);
    bool Valid() const { return average != 0; }
};
// The mean of the average, difference and the two histogram similarities, in whole percent.
int MeanSimilarity(const FinderHashes& a, const FinderHashes& b);

// A row of a result list: column 0 the similarity, columns 1 and 2 paths.
struct ResultListRow
{
    NString columns[3];
};
// The similarity as the lists show it: "087%".
NString SimilarityText(int percent);
// Sorts by a column's text, compared without regard to case, descending or ascending; a column
// outside 0 to 2 leaves the order.
void SortResultRows(std::vector<ResultListRow>& rows, int column, bool descending);

// Called after every file with the number done and the count; true asks the search to stop.
using FinderTick = std::function<bool(size_t done, size_t count, const NString& path)>;

// The similar-image finder's search: each file whose mean similarity to the source reaches the
// threshold, unless it is the source itself (by path, in any case) or either average hash was not
// computed. Rows hold (similarity, path), in file order. False when the source does not load.
bool FindSimilarImages(const WCHAR* source, const std::vector<NString>& files, int threshold,
                       const FinderTick& tick, std::vector<ResultListRow>& rows);

// The duplicate finder's search. Method 0: files of equal size and checksum whose bytes agree
// are grouped around the first of each group, each file in one row ("100%", first, twin); a
// file that cannot be read never takes part. Method 1: every pair of loadable pictures whose
// similarity reaches the threshold, the earlier file first.
bool FindDuplicateFiles(std::vector<NString> files, int method, int threshold, const FinderTick& tick,
                        std::vector<ResultListRow>& rows);

// The checksum of the photo-backup list and the import register; false (checksum 0) for a file
// that cannot be read.
bool GetFileChecksum(const WCHAR* path, uint32_t& checksum);
// Whether the two files can be read and hold the same bytes.
bool FilesHaveSameBytes(const WCHAR* first, const WCHAR* second);
