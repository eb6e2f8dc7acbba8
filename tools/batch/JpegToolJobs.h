#pragma once
// The wizard jobs of the lossless JPEG tools: every file of the list cleaned or turned in place,
// one after the other, stopping at the first that fails.
#include "base/NString.h"
#include "browser/FileEntry.h"
#include "imagefile/JpegLossless.h"

#include <functional>
#include <span>

class CBrowserCache;

// Before each file progress(index, count, path) shows it; after it progress(index + 1, count,
// nullptr) pumps messages and answers false when cancelling was confirmed.
using JpegJobProgress = std::function<bool(size_t index, size_t count, const WCHAR* path)>;

// The byte totals of the files handled before and after cleaning.
struct JpegCleanTotals
{
    unsigned long long before = 0;
    unsigned long long after = 0;
};

// Cleans every entry in place with the options (and the GPS removal), keeping its times; stops at
// the first file that fails, naming it, and after a confirmed cancel. True only when every file was
// cleaned.
bool CleanJpegFiles(CJPGCleaner& cleaner, std::span<const FileEntry> files, const JpegCleanOptions& options,
                    bool removeGps, const JpegJobProgress& progress, JpegCleanTotals& totals, NString& error);

// Turns every entry in place by the code (0 to 8); stops at the first file that fails, naming it.
// True only when every file was turned. The thumbnail record of each file turned is freed (the
// entry's last-write time and size name it), since the turn keeps the file's times.
bool TransformJpegFiles(CJPGTransform& transform, std::span<const FileEntry> files, int code,
                        const JpegJobProgress& progress, NString& error, CBrowserCache* thumbnails = nullptr);

// The language text with each "%s" replaced by the next of the texts; other "%" sequences stay as
// they are, so that a text of any language file is safe.
NString FormatTexts(const WCHAR* pattern, std::span<const WCHAR* const> texts);
