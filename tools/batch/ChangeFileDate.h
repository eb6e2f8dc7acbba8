#pragma once
// Change file dates: every chosen file gets one time, a custom one or one taken from the file
// itself, as its last-modified time, its creation time (which this system cannot set) and, for JPEG
// and PNG pictures, as the EXIF dates.
#include "base/NString.h"
#include "base/ToolContext.h"
#include "browser/FileEntry.h"

#include <functional>
#include <span>

class CChangeFileDate : public ToolContext
{
};

// Where the time comes from: the order of the page's five radio items.
enum FileDateSource
{
    kFileDateCustom = 0,
    kFileDateAccess = 1,
    kFileDateModified = 2,
    kFileDateCreation = 3,
    kFileDateExif = 4,
};

struct FileDateOptions
{
    int source = kFileDateModified;
    SYSTEMTIME custom{}; // a local time
    bool setModified = false;
    bool setCreation = true;
    bool setExif = false;
};

// The text of the EXIF date tags for a local time: "YYYY:MM:DD HH:MM:SS".
NString ExifDateText(const SYSTEMTIME& local);

// Writes the local time into DateTime, DateTimeOriginal and DateTimeDigitized of the picture's EXIF
// block; a JPEG or PNG without one gets a new block with Make, Model and Software too. Every other
// segment or chunk of the file stays, and the file is replaced only once written whole. Other
// formats are left alone (true).
bool WriteExifDate(const WCHAR* path, const SYSTEMTIME& local, NString& error);

// One file: the chosen time (as a local time) and then the targets. False with the reason when
// the file could not be changed, or when only its creation time was asked for.
bool ChangeFileDate(const WCHAR* path, const FileDateOptions& options, NString& error);

// The job over the files: progress(index, count, path) before each file, and
// progress(index + 1, count, nullptr) after it, which answers false when cancelling was confirmed:
// the job then ends after that file. True only when every file was changed; the error names the
// first failure.
bool ChangeFileDates(CChangeFileDate& context, std::span<const FileEntry> files, const FileDateOptions& options,
                     const std::function<bool(size_t index, size_t count, const WCHAR* path)>& progress,
                     NString& error);
