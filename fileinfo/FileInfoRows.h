#pragma once
// The information list: label and value rows about a file, appended by the listing functions
// below into the list-view control (or the row list) that its owner chose. The owner (the
// file-information dialog, the detail panel, the metadata copy, a command-line listing) sets the
// target, which also resets the row counter, before it fills the list; the sound and video
// information texts add their rows to the same target.
#include "base/NString.h"
#include "platform/winapi.h"

#include <string>
#include <vector>

class NExifBlock;
class NImageFile;
typedef struct _Xmp* XmpPtr;

struct FileInfoRow
{
    NString label;
    NString value;
};

// The rows go into the report-style list view (column 0 the label, column 1 the value), from row
// 0 on; null for none.
void SetFileInfoList(HWND list);
// The rows go to the end of the vector instead; null for none.
void SetFileInfoRowList(std::vector<FileInfoRow>* rows);
HWND GetFileInfoList();

// The rows go to the vector while the scope lives; the target before it is given back after.
class FileInfoRowScope
{
public:
    explicit FileInfoRowScope(std::vector<FileInfoRow>& rows);
    ~FileInfoRowScope();
    FileInfoRowScope(const FileInfoRowScope&) = delete;
    FileInfoRowScope& operator=(const FileInfoRowScope&) = delete;

private:
    HWND list;
    std::vector<FileInfoRow>* rows;
    int counter;
};

// Appends a row; label and value are cut to 2047 characters.
void AddFileInfoRow(const WCHAR* label, const WCHAR* format, ...);
void AddFileInfoText(const WCHAR* label, const WCHAR* value);

// Rebuilds the dialog's list (control 1089) with the rows of the shown file, which is at the path.
void FillFileInfoRows(HWND dialog, const WCHAR* path);
// The rows of the shown file (CurrentImage, at the path) appended to the current target.
void ListFileInfoRows(const WCHAR* path);
// The EXIF, IPTC and comment rows of the file's metadata; false for a null file.
bool ListExifIptcRows(const NImageFile* file);
// The four groups of EXIF rows (common, camera, GPS, image), each under its title: with
// spacerBefore an empty row before every title but the first, else one after every group; the GPS
// group starts with the address row when the address has more than 2 characters.
void AddExifGroupRows(const NExifBlock& exif, bool spacerBefore, const NString& gpsAddress);
// The row of one EXIF entry of the directory; true when a row was added.
bool AddExifTagRow(const NExifBlock& exif, int tag, int ifd);
// The XMP rows of the file's packet; false without a file, for a packet of 10 bytes or fewer and
// when the XMP toolkit cannot be started.
bool ListXmpRows(const NImageFile* file);
// The property's row when it has a value; true when a row was added.
bool AddXmpPropertyRow(XmpPtr meta, const char* space, const char* name);

// The aspect-ratio row's value: width / height in single precision with eight decimals, tagged
// " (4:3)", " (16:9)", " (16:10)" or " (5:4)" where it is one of these.
std::u16string AspectRatioText(int width, int height);

// The rows as the clipboard gets them: the label, tabs up to column 40 (tab stops every 8
// columns), the value and CR LF per row.
std::u16string FileInfoRowsText(const std::vector<FileInfoRow>& rows);
// The rows of a list view, each text cut to 259 characters.
std::vector<FileInfoRow> ReadFileInfoRows(HWND list);
