/*
 * Sets one chosen time on files, as file times and as EXIF dates. ChangeFileDates runs the list
 * and passes each file to ChangeFileDate, which reads the present times, derives a local time from
 * the selected source, writes the EXIF dates if asked and sets the file times last. That order
 * matters, because writing the EXIF block replaces the picture's file. The EXIF part reads the
 * whole file, tells JPEG from PNG by the leading bytes and sends both formats through StampDates,
 * so they get the same tags.
 */
#include "tools/batch/ChangeFileDate.h"

#include "base/NFile.h"
#include "fileinfo/MediaDates.h"
#include "imagefile/ExifIfds.h"
#include "imagefile/JpegData.h"
#include "imagefile/NExifBlock.h"
#include "imagefile/PngExifChunk.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Time.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// DateTime, Make, Model and Software belong in the first directory (kIfd0), the original and
// digitized dates in the Exif directory (kIfdExif).
constexpr int kDateTagDateTime = 0x0132;
constexpr int kDateTagOriginal = 0x9003;
constexpr int kDateTagDigitized = 0x9004;
constexpr int kDateTagMake = 0x010F;
constexpr int kDateTagModel = 0x0110;
constexpr int kDateTagSoftware = 0x0131;

enum class DatedKind
{
    Other,
    Jpeg,
    Png,
};

bool ReadDatedFile(const WCHAR* path, std::vector<BYTE>& bytes)
{
    bytes.clear();
    NFile file;
    if (!file.Open(path, NFile::kRead | NFile::kShareRead))
        return false;
    const ULONGLONG length = file.GetLength();
    // Files over 2,147,483,647 bytes are refused before any memory is taken, which also keeps the
    // length within the DWORD that Read expects.
    if (length > 0x7FFFFFFF)
        return false;
    bytes.resize(static_cast<size_t>(length));
    // An empty file counts as read, with no bytes; KindOf then answers Other. A read that comes up
    // short is a failure.
    return length == 0 || file.Read(bytes.data(), static_cast<DWORD>(length)) == length;
}

// Goes by the content, so a wrong file extension does no harm. Each size test stands before the
// bytes it protects.
DatedKind KindOf(const std::vector<BYTE>& bytes)
{
    static const BYTE png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return DatedKind::Jpeg;
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), png, 8) == 0)
        return DatedKind::Png;
    return DatedKind::Other;
}

// The block with the three date tags set; a block that held nothing gets the program's names.
bool StampDates(NExifBlock& exif, bool existing, const SYSTEMTIME& local)
{
    // This is also the way for a block that was found but could not be loaded: it is replaced by a
    // new one.
    if (!existing)
    {
        if (!exif.CreateEmpty())
            return false;
        exif.SetTagText("Orvanta Vistrel Quelt 27", kIfd0, kDateTagMake);
        exif.SetTagText("27.0.3", kIfd0, kDateTagModel);
        exif.SetTagText("Orvanta Vistrel Quelt 27.0.3", kIfd0, kDateTagSoftware);
    }
    // The text holds just digits, colons and a space, so narrowing each character loses nothing.
    const std::u16string wide = static_cast<const WCHAR*>(ExifDateText(local));
    const std::string text(wide.begin(), wide.end());
    // The old values are taken out before the new text goes in. A tag that is not there is no
    // failure, so the results are not looked at.
    exif.RemoveTag(kIfd0, kDateTagDateTime);
    exif.RemoveTag(kIfdExif, kDateTagOriginal);
    exif.RemoveTag(kIfdExif, kDateTagDigitized);
    return exif.SetTagText(text.c_str(), kIfd0, kDateTagDateTime) &&
           exif.SetTagText(text.c_str(), kIfdExif, kDateTagOriginal) &&
           exif.SetTagText(text.c_str(), kIfdExif, kDateTagDigitized);
}

bool WriteJpegExifDate(const WCHAR* path, const std::vector<BYTE>& bytes, const SYSTEMTIME& local)
{
    JpegData jpeg;
    jpeg.ParseBytes(bytes.data(), bytes.size());
    if (jpeg.Sections().empty())
        return false;
    NExifBlock exif;
    bool existing = false;
    // XMP uses the marker 0xE1 too, so the Exif prefix decides. Four bytes of marker and length
    // come before the 6 prefix bytes, hence the minimum of 10, and the search ends at the first
    // match.
    for (const JpegData::Section& section : jpeg.Sections())
        if (section.marker == 0xE1 && section.bytes.size() >= 10 &&
            std::memcmp(section.bytes.data() + 4, kExifPrefix, 6) == 0)
        {
            existing = exif.LoadFromBytes(section.bytes.data() + 4, static_cast<unsigned>(section.bytes.size() - 4));
            break;
        }
    std::vector<BYTE> payload;
    // The section list keeps every other section (XMP among them) byte for byte, and the file is
    // replaced through a safe save.
    return StampDates(exif, existing, local) && exif.SaveToBytes(payload) && jpeg.SetExifData(payload) &&
           jpeg.SaveFile(path);
}

bool WritePngExifDate(const WCHAR* path, const std::vector<BYTE>& bytes, const SYSTEMTIME& local)
{
    std::vector<BYTE> tiff;
    NExifBlock exif;
    bool existing = false;
    if (ReadPngExifChunk(bytes.data(), bytes.size(), tiff))
    {
        // The PNG chunk holds the bare TIFF data, while LoadFromBytes is given the form used in
        // JPEG, with the 6-byte prefix in front.
        std::vector<BYTE> prefixed(kExifPrefix, kExifPrefix + 6);
        prefixed.insert(prefixed.end(), tiff.begin(), tiff.end());
        existing = exif.LoadFromBytes(prefixed.data(), static_cast<unsigned>(prefixed.size()));
    }
    std::vector<BYTE> payload;
    // A payload of 6 bytes or fewer would be nothing but the prefix. Past this test the prefix is
    // skipped again, as the chunk is stored without it.
    if (!StampDates(exif, existing, local) || !exif.SaveToBytes(payload) || payload.size() <= 6)
        return false;
    std::vector<BYTE> out;
    return ReplacePngExifChunk(bytes.data(), bytes.size(), payload.data() + 6, payload.size() - 6, out) &&
           NFile::SaveFileSafely(path, out.data(), out.size());
}

struct DatedTimes
{
    // These are UTC, as GetFileTime gives them.
    FILETIME creation{}, access{}, write{};
};

bool ReadDatedTimes(const WCHAR* path, DatedTimes& times)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool read = GetFileTime(file, &times.creation, &times.access, &times.write) != FALSE;
    CloseHandle(file);
    return read;
}

} // namespace

NString ExifDateText(const SYSTEMTIME& local)
{
    NString text;
    // 9 March 2024, 8:05:07 gives "2024:03:09 08:05:07"; the zeros keep every field at its place.
    text.Format(u"%.2d:%.2d:%.2d %2.2d:%2.2d:%2.2d", local.wYear, local.wMonth, local.wDay, local.wHour,
                local.wMinute, local.wSecond);
    return text;
}

bool WriteExifDate(const WCHAR* path, const SYSTEMTIME& local, NString& error)
{
    std::vector<BYTE> bytes;
    if (!path || !ReadDatedFile(path, bytes))
    {
        error.Format(u"%s: cannot be read", path ? path : u"");
        return false;
    }
    // Stays true for a file that is neither JPEG nor PNG: there is nothing to write, and that is
    // no error.
    bool written = true;
    switch (KindOf(bytes))
    {
    case DatedKind::Jpeg:
        written = WriteJpegExifDate(path, bytes, local);
        break;
    case DatedKind::Png:
        written = WritePngExifDate(path, bytes, local);
        break;
    case DatedKind::Other:
        break;
    }
    if (!written)
        error.Format(u"%s: the EXIF date was not written", path);
    return written;
}

bool ChangeFileDate(const WCHAR* path, const FileDateOptions& options, NString& error)
{
    // Read before anything is written, because the EXIF step would otherwise change the times that
    // are to be kept.
    DatedTimes times;
    if (!path || !ReadDatedTimes(path, times))
    {
        error.Format(u"%s: cannot be read", path ? path : u"");
        return false;
    }
    // The recording date is a wall-clock time already; without one the last write, made local.
    FILETIME recorded{};
    if (!ReadMediaDate(path, recorded, nullptr))
        FileTimeToLocalFileTime(&times.write, &recorded);

    // A local time whatever the source: the file's own times are converted from UTC, the custom
    // and the recorded time are local already.
    FILETIME chosen{};
    switch (options.source)
    {
    case kFileDateCustom:
        SystemTimeToFileTime(&options.custom, &chosen);
        break;
    case kFileDateAccess:
        FileTimeToLocalFileTime(&times.access, &chosen);
        break;
    case kFileDateModified:
        FileTimeToLocalFileTime(&times.write, &chosen);
        break;
    case kFileDateCreation:
        FileTimeToLocalFileTime(&times.creation, &chosen);
        break;
    case kFileDateExif:
        chosen = recorded;
        break;
    default:
        break;
    }

    bool changed = false;
    if (options.setExif)
    {
        SYSTEMTIME local{};
        if (!FileTimeToSystemTime(&chosen, &local) || !WriteExifDate(path, local, error))
        {
            // WriteExifDate gives its own reason; the error is still empty when the time could not
            // be converted and it was never called.
            if (error.IsEmpty())
                error.Format(u"%s: the EXIF date was not written", path);
            return false;
        }
        changed = true;
    }
    // The local time is read with the rules of that date (summer time or not), not of today.
    FILETIME utc{};
    if (!LocalFileTimeToFileTime(&chosen, &utc))
    {
        error.Format(u"%s: the time cannot be converted", path);
        return false;
    }
    // SetFileTime gets the old write time when no new one is wanted, so that a picture rewritten
    // for its EXIF dates does not look freshly modified.
    FILETIME write = times.write;
    if (options.setModified)
        write = utc;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        error.Format(u"%s: cannot be opened for writing", path);
        return false;
    }
    // The access time keeps its old value, also after the EXIF write read the file.
    const bool set = SetFileTime(file, options.setCreation ? &utc : &times.creation, &times.access, &write) != FALSE;
    CloseHandle(file);
    if (!set)
    {
        error.Format(u"%s: the times were not set", path);
        return false;
    }
    // A request for the creation time alone does not count as a change: SetFileTime may succeed,
    // yet the function ends in the error below.
    changed = changed || options.setModified;
    if (!changed)
    {
        // The creation time cannot be set on this system.
        error.Format(u"%s: not changed, the creation time cannot be set here", path);
        return false;
    }
    return true;
}

bool ChangeFileDates(CChangeFileDate& context, std::span<const FileEntry> files, const FileDateOptions& options,
                     const std::function<bool(size_t index, size_t count, const WCHAR* path)>& progress,
                     NString& error)
{
    context.CancelRequested = false;
    context.Idle = false;
    error.Empty();
    // An empty list is a failure from the start, so the function returns false together with the
    // message below.
    bool all = !files.empty();
    if (files.empty())
        error = u"No files to change.";
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (progress)
            progress(i, files.size(), files[i].Path);
        NString reason;
        // The reason goes into a string of its own, so a later failure cannot overwrite the first
        // one already in the error.
        if (!ChangeFileDate(files[i].Path, options, reason))
        {
            // A file that cannot be changed keeps its times; the job goes on and names the first.
            if (all)
                error = reason;
            all = false;
        }
        const bool goOn = !progress || progress(i + 1, files.size(), nullptr);
        // A cancel after the last file is ignored, as no work is left. Before that it ends the
        // loop, and "Cancelled." is reported only if no earlier file had failed.
        if ((!goOn || context.CancelRequested) && i + 1 < files.size())
        {
            if (all)
                error = u"Cancelled.";
            all = false;
            break;
        }
    }
    context.Idle = true;
    return all;
}
