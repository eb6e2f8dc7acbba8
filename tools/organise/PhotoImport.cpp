// The photo import's naming, register, sources and transfer.
#include "tools/organise/PhotoImport.h"

#include "app/AppLog.h"
#include "base/AppSettings.h"
#include "base/FileNames.h"
#include "base/TextConversions.h"
#include "fileinfo/MediaDates.h"
#include "imagefile/JpegLossless.h"
#include "imagefile/JpegSections.h"
#include "imagefile/NImageFileType.h"
#include "platform/devices/Cameras.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Ini.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"
#include "tools/organise/FindDoubleImages.h"

#include <cstdio>
#include <cstring>

namespace
{
// Caps the custom folder name and the file name prefix, so that neither can use up the 256 units
// of a whole name.
constexpr int kCustomUnits = 127;
constexpr int kNameUnits = 256;
// Passed as the default when the register is read, so getting it back means that the key is
// absent.
constexpr const char16_t kNotImported[] = u"NotImported";

// The text after the last slash, or the whole text when there is none: "a/b.jpg" gives "b.jpg".
NString NameOf(const WCHAR* path)
{
    NString text(path);
    const int slash = text.ReverseFind(u'/');
    return slash >= 0 ? text.Mid(slash + 1) : text;
}

NString Bounded(const NString& text, int units)
{
    return text.GetLength() > units ? text.Left(units) : text;
}

bool LastWriteTime(const WCHAR* path, FILETIME& time)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const BOOL read = GetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return read != FALSE;
}

// Opens the file just to ask its length, so it also fails for a file that cannot be opened for
// reading; the size is then left as it was.
bool SizeOf(const WCHAR* path, uint64_t& size)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER length{};
    const BOOL read = GetFileSizeEx(file, &length);
    CloseHandle(file);
    size = static_cast<uint64_t>(length.QuadPart);
    return read != FALSE;
}

// The EXIF date of a JPEG as "YYYY-MM-DD", or "0000-00-00".
NString ExifDateText(const WCHAR* path)
{
    JpegSections sections;
    if (path && sections.ReadFile(path, JpegSections::kReadMetadata) && sections.Info().dateTime[0])
    {
        // EXIF writes "2023:07:14 10:20:30". The length is bounded at 19 characters, the first ten
        // are kept and their colons replaced, which gives "2023-07-14".
        std::string date(sections.Info().dateTime, strnlen(sections.Info().dateTime, 19));
        date = date.substr(0, 10);
        for (char& c : date)
            if (c == ':')
                c = '-';
        NString text;
        Utf8ToNString(date, text);
        return text;
    }
    return NString(u"0000-00-00");
}

std::string Utf8Of(const NString& text)
{
    std::string bytes;
    NStringToUtf8(text, bytes);
    return bytes;
}

// Checksum and size in decimal: 12345 and 2048 give "12345_2048". Earlier imports are found by
// this exact text, so another format would make the register forget them.
NString RegisterKey(uint32_t checksum, uint64_t size)
{
    NString key;
    key.Format(u"%u_%I64u", checksum, static_cast<unsigned long long>(size));
    return key;
}

// Makes one level only, so a parent must be created before its child. The call also fails when the
// folder already exists, which is the usual case, so its result is not used.
void CreateFolder(const NString& folder)
{
    CreateDirectoryW(folder, nullptr);
}

// List fills the vector and the other methods serve it by index, so List must come first. Remove
// deletes the file but leaves its entry, which keeps the later indexes valid during a transfer.
class FolderSource final : public PhotoImportSource
{
public:
    explicit FolderSource(NString folder) : m_folder(std::move(folder)) {}
    bool List(const std::atomic<bool>& cancel) override
    {
        m_files.clear();
        // A missing folder is a failure, while an existing folder without importable files gives
        // an empty list and true.
        if (GetFileAttributesW(m_folder) == INVALID_FILE_ATTRIBUTES)
            return false;
        Scan(m_folder, cancel);
        return true;
    }
    size_t Count() const override { return m_files.size(); }
    NString Name(size_t index) const override { return NameOf(m_files[index]); }
    NString Describe(size_t index) const override { return m_files[index]; }
    bool CopyTo(size_t index, const WCHAR* target) override
    {
        uint64_t sourceSize = 0, copySize = 0;
        // A copy counts only when its size equals the source's size, so one that ended short is
        // reported as failed.
        if (!CopyFileW(m_files[index], target, TRUE) || !SizeOf(m_files[index], sourceSize) ||
            !SizeOf(target, copySize) || sourceSize != copySize)
        {
            DeleteFileW(target);
            return false;
        }
        return true;
    }
    bool Remove(size_t index) override { return DeleteFileW(m_files[index]) != FALSE; }

private:
    void Scan(const NString& folder, const std::atomic<bool>& cancel)
    {
        // Links are not followed, so a loop of folders ends.
        FinderScanRules rules;
        // The scan is left open to other types because IsImportableName below makes the choice,
        // and it admits videos as well as pictures.
        rules.picturesOnly = false;
        rules.includeSubfolders = true;
        std::vector<NString> all;
        ScanFinderFolder(folder, rules, all);
        for (const NString& path : all)
        {
            // Cancelling leaves the list partly filled and List still returns true; the transfer
            // loop then sees the same flag and copies nothing.
            if (cancel.load())
                return;
            if (IsImportableName(NameOf(path)))
                m_files.push_back(path);
        }
    }
    NString m_folder;
    std::vector<NString> m_files;
};

// The session opened by List stays open for the whole transfer, because reading and deleting a
// file both go through it. Before List, or after a failed opening, it is null and CopyTo and
// Remove return false.
class CameraSource final : public PhotoImportSource
{
public:
    explicit CameraSource(NString name) : m_name(std::move(name)) {}
    bool List(const std::atomic<bool>& cancel) override
    {
        m_files.clear();
        m_session = tvq::devices::CameraSession::Open(std::u16string(static_cast<const WCHAR*>(m_name)));
        if (!m_session)
            return false;
        std::vector<tvq::devices::CameraFile> all;
        if (!m_session->ListFiles(all, &cancel))
            return false;
        for (tvq::devices::CameraFile& file : all)
            if (IsImportableName(Utf8ToUtf16(file.name).c_str()))
                m_files.push_back(std::move(file));
        return true;
    }
    size_t Count() const override { return m_files.size(); }
    NString Name(size_t index) const override
    {
        // The name comes from the device and becomes part of a path on disk, so it is first
        // reduced to a single path component. Describe is for display and keeps the camera's
        // folder.
        return SafeFileName(NString(Utf8ToUtf16(m_files[index].name).c_str()));
    }
    NString Describe(size_t index) const override
    {
        return NString(Utf8ToUtf16(m_files[index].folder + "/" + m_files[index].name).c_str());
    }
    // The whole file is read into memory before the target is created, so a failed read leaves
    // nothing on disk.
    bool CopyTo(size_t index, const WCHAR* target) override
    {
        std::vector<uint8_t> bytes;
        if (!m_session || !m_session->ReadFile(m_files[index], bytes))
            return false;
        // CREATE_NEW refuses an existing target, and the return below comes before any delete, so
        // that existing file stays untouched.
        HANDLE file = CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        size_t done = 0;
        bool whole = true;
        while (done < bytes.size() && whole)
        {
            // At most 5242880 bytes go into one write: 12000000 bytes are written as 5242880,
            // 5242880 and 1514240. An empty file skips the loop and counts as whole.
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 5242880));
            DWORD written = 0;
            whole = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
            done += written;
        }
        // CloseHandle stands first in the condition so that it runs after a failed write too; the
        // other order would skip it and leave the file open during the delete.
        whole = CloseHandle(file) && whole;
        if (!whole)
            DeleteFileW(target);
        return whole;
    }
    bool Remove(size_t index) override { return m_session && m_session->DeleteFile(m_files[index]); }

private:
    NString m_name;
    std::unique_ptr<tvq::devices::CameraSession> m_session;
    std::vector<tvq::devices::CameraFile> m_files;
};

// One item through the transfer; false when it failed (its description goes into the result).
struct TransferStep
{
    // These are references, so everything they name must outlive the step. importFolder is the
    // result's own importFolder and must not change while items are still running.
    const PhotoImportPlan& plan;
    PhotoImportSource& source;
    const PhotoImportRegister& reg;
    const NString& importFolder;
    PhotoTransferResult& result;

    void Run(size_t j)
    {
        const NString own = source.Name(j);
        // Counts positions in the source list, so a skipped or failed item leaves a gap: with a
        // start of 1, the item at index 4 gets 5 whatever happened before it.
        const int number = plan.startNumber + static_cast<int>(j);
        const bool dated = plan.subFolderType >= 4 && plan.subFolderType <= 7;
        // The copy goes beside its final place first, under the final name with ".TMP".
        const NString stage = dated ? plan.basePath : importFolder;
        // Under the date schemes the day folder is not known until the copy can be read, so the
        // copy waits in the base folder.
        CreateFolder(stage);
        // A provisional name, built before there is a copy to take a date from; the target name
        // below is built again from the copy itself.
        NString temporary = stage + u"/" + GetTargetFileName(plan, own, nullptr, number) + u".TMP";
        MakeUniqueFileName(temporary);
        if (!source.CopyTo(j, temporary))
        {
            result.failed.push_back(source.Describe(j));
            return;
        }
        uint32_t checksum = 0;
        uint64_t size = 0;
        GetFileChecksum(temporary, checksum);
        SizeOf(temporary, size);
        // The register can be asked only now, because checksum and size are taken from the copy. A
        // known item returns here, ahead of the delete step, so it stays in the source.
        if (plan.remember && reg.Contains(plan.sourceText, checksum, size))
        {
            DeleteFileW(temporary);
            ++result.skipped;
            return;
        }
        NString folder = importFolder;
        if (dated)
        {
            NString day;
            // Types 4 to 7 become the date formats 0 to 3: type 6 uses format 2 and gives a folder
            // such as "2024-03-05". The own name is passed along because the ".TMP" ending hides
            // the file's type.
            GetFileDateText(temporary, plan.subFolderType - 4, day, own);
            folder = plan.basePath + u"/" + day;
            CreateFolder(folder);
        }
        // An existing file is never replaced: the new one takes the next free "name (n)".
        NString target = folder + u"/" + GetTargetFileName(plan, own, temporary, number);
        MakeUniqueFileName(target);
        if (!MoveFileExW(temporary, target, MOVEFILE_WRITE_THROUGH))
        {
            DeleteFileW(temporary);
            result.failed.push_back(source.Describe(j));
            return;
        }
        // Recorded only after the move has succeeded, so a failed item is tried again at the next
        // import. Removal from the source comes last, once the file stands at its final place.
        if (plan.remember)
            reg.Record(plan.sourceText, checksum, size, NameOf(target));
        result.imported.push_back(target);
        if (plan.deleteAfterCopy)
            source.Remove(j);
    }
};

void FinishJpegFiles(const PhotoImportPlan& plan, const std::vector<NString>& imported, const std::atomic<bool>& cancel,
                     const std::function<void(const PhotoTransferProgress&)>& report)
{
    // Works on the final paths, after the transfer loop. Optimising goes over all JPEGs before
    // rotating starts, and each pass counts its progress from 0. Cancelling takes effect between
    // two files, not within one.
    std::vector<NString> jpegs;
    for (const NString& path : imported)
        if (FileNameToFileType(path) == kFileTypeJPG)
            jpegs.push_back(path);
    if (plan.optimize)
    {
        for (size_t i = 0; i < jpegs.size() && !cancel.load(); ++i)
        {
            if (report)
                report({i, jpegs.size(), jpegs[i], false});
            CJPGCleaner cleaner;
            cleaner.CleanFile(jpegs[i], true, false, true, false, kJpegCopyAll);
        }
    }
    if (plan.autoRotate)
    {
        for (size_t i = 0; i < jpegs.size() && !cancel.load(); ++i)
        {
            if (report)
                report({i, jpegs.size(), jpegs[i], false});
            CJPGTransform transform;
            transform.TransformByExifOrientation(jpegs[i], true);
        }
    }
}
} // namespace

// The register section (sourceText) and startNumber are not read from the settings; they keep the
// plan's defaults unless the caller sets them.
PhotoImportPlan PhotoImportPlanFromSettings()
{
    PhotoImportPlan plan;
    plan.basePath = AppSettings.ImportPhotosDstPath;
    plan.subFolderType = AppSettings.ImportPhotosSubFolderType;
    plan.subFolderCustom = AppSettings.ImportPhotosSubFolderCustom;
    plan.fileNameType = AppSettings.ImportPhotosFileNameType;
    plan.fileNamePrefix = AppSettings.ImportPhotosFileNameCustom;
    plan.deleteAfterCopy = AppSettings.ImportPhotosDeleteAfterCopy != 0;
    plan.autoRotate = AppSettings.ImportPhotosAutoRotate != 0;
    plan.remember = AppSettings.ImportPhotosRememberImportedPhotos != 0;
    plan.optimize = AppSettings.ImportPhotosAutoOptimizeJPG != 0;
    return plan;
}

// For 5 March 2024, formats 1, 2 and 3 give "2024_03_05", "2024-03-05" and "05-03-2024"; 0 and
// other values give "2024 03 05". None contains a slash, so the text can serve as one folder name.
NString FormatImportDate(const SYSTEMTIME& day, int format)
{
    NString text;
    switch (format)
    {
    case 1: text.Format(u"%d_%2.2d_%2.2d", day.wYear, day.wMonth, day.wDay); break;
    case 2: text.Format(u"%d-%2.2d-%2.2d", day.wYear, day.wMonth, day.wDay); break;
    case 3: text.Format(u"%2.2d-%2.2d-%d", day.wDay, day.wMonth, day.wYear); break;
    default: text.Format(u"%d %2.2d %2.2d", day.wYear, day.wMonth, day.wDay); break;
    }
    return text;
}

// Tries the EXIF date, the media date, the last write time and finally today, and takes the first
// that works. There is thus a text in every case, and the return value is true throughout.
bool GetFileDateText(const WCHAR* path, int format, NString& text, const WCHAR* typeName)
{
    FILETIME time{};
    SYSTEMTIME day{};
    // The recording date is the camera's own wall clock: it is the local day already. A copy
    // under a temporary name is read as the type of its own name.
    const NString exifDate = FileNameToFileType(typeName ? typeName : path) == kFileTypeJPG ? ExifDateText(path)
                                                                                            : NString(u"0000-00-00");
    if (exifDate.Compare(u"0000-00-00") != 0)
    {
        std::string date = Utf8Of(exifDate);
        unsigned year = 0, month = 0, dayOfMonth = 0;
        // The ranges are checked because the digits come from the file; a month of 0 or 13 moves
        // on to the next source instead of naming a folder.
        if (std::sscanf(date.c_str(), "%4u-%2u-%2u", &year, &month, &dayOfMonth) == 3 && year > 0 && month >= 1 &&
            month <= 12 && dayOfMonth >= 1 && dayOfMonth <= 31)
        {
            day.wYear = static_cast<WORD>(year);
            day.wMonth = static_cast<WORD>(month);
            day.wDay = static_cast<WORD>(dayOfMonth);
            text = FormatImportDate(day, format);
            return true;
        }
    }
    // Left out when typeName is given, since the path then carries a temporary ending.
    if (!typeName && ReadMediaDate(path, time, nullptr) && FileTimeToSystemTime(&time, &day))
    {
        text = FormatImportDate(day, format);
        return true;
    }
    // File times are in UTC, so the time is made local before the day is taken: 23:30 UTC is
    // already the next day in a zone two hours ahead.
    FILETIME local{};
    if (LastWriteTime(path, time) && FileTimeToLocalFileTime(&time, &local) && FileTimeToSystemTime(&local, &day))
    {
        text = FormatImportDate(day, format);
        return true;
    }
    GetLocalTime(&day);
    text = FormatImportDate(day, format);
    return true;
}

// Type 3 with the custom text "Trip" on 5 March 2024 gives "Trip 2024 03 05" below the base path.
// Types 4 to 7 need a file to take the day from; with a null firstFile, as in RunPhotoTransfer,
// they give the base path alone.
NString GetTargetFolder(const PhotoImportPlan& plan, const SYSTEMTIME& today, const WCHAR* firstFile)
{
    const NString base = plan.basePath;
    // Slashes in the custom text become underscores, so it adds exactly one level, which a single
    // CreateFolder call can make. An empty text becomes "_".
    const NString custom = SafeFileName(Bounded(plan.subFolderCustom, kCustomUnits));
    const NString date = FormatImportDate(today, 0);
    NString folder = base;
    switch (plan.subFolderType)
    {
    case 1: folder = base + u"/" + date; break;
    case 2: folder = base + u"/" + custom; break;
    case 3: folder = base + u"/" + custom + u" " + date; break;
    case 4:
    case 5:
    case 6:
    case 7:
        if (firstFile)
        {
            NString day;
            GetFileDateText(firstFile, plan.subFolderType - 4, day);
            folder = base + u"/" + day;
        }
        break;
    default: break;
    }
    return Bounded(folder, MAX_PATH - 1);
}

// Types 1 and 2 build a numbered name, and other types keep the file's own. The optional dated
// path is where the EXIF date is read, since the copy on disk may have a different name from the
// one being formed.
NString GetTargetFileName(const PhotoImportPlan& plan, const WCHAR* name, const WCHAR* dated, int number)
{
    const NString own = SafeFileName(NameOf(name));
    const NString prefix = Bounded(plan.fileNamePrefix, kCustomUnits);
    const NImageFileType type = FileNameToFileType(own);
    NString result = own;
    if (plan.fileNameType == 1 || plan.fileNameType == 2)
    {
        // With the prefix "Trip" and number 7, a JPEG becomes "Trip_2024-03-05_0007.jpg" here and
        // "Trip_0007.jpg" under type 1. Without an EXIF date the middle part is "0000-00-00".
        // Numbers above 9999 simply grow longer.
        if (type == kFileTypeJPG && plan.fileNameType == 2)
            result.Format(u"%s_%s_%4.4d.jpg", static_cast<const WCHAR*>(prefix),
                          static_cast<const WCHAR*>(ExifDateText(dated ? dated : name)), number);
        else if (type == kFileTypeJPG)
            result.Format(u"%s_%4.4d.jpg", static_cast<const WCHAR*>(prefix), number);
        else if (type == kFileTypeVID)
            result.Format(u"%s_%4.4d.mp4", static_cast<const WCHAR*>(prefix), number);
        else
            result.Format(u"%s_%4.4d_%s", static_cast<const WCHAR*>(prefix), number, static_cast<const WCHAR*>(own));
    }
    // The whole name is cleaned again because the prefix is typed text and may contain a slash.
    return SafeFileName(Bounded(result, kNameUnits));
}

NString SafeFileName(const NString& name)
{
    std::u16string text(static_cast<const WCHAR*>(name));
    // Both kinds of slash and the control characters are replaced, so the result cannot reach into
    // another folder: "../a.jpg" becomes ".._a.jpg".
    for (char16_t& c : text)
        if (c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F)
            c = u'_';
    // These two names mean the current and the parent folder, and an empty one names no file at
    // all.
    if (text.empty() || text == u"." || text == u"..")
        text = u"_";
    return NString(text.c_str());
}

// Refuses null, names that begin with a dot and names without any dot before the file type is
// looked at.
bool IsImportableName(const WCHAR* name)
{
    if (!name || name[0] == u'.' || NString(name).Find(u'.') < 0)
        return false;
    const NImageFileType type = FileNameToFileType(name);
    return type == kFileTypeVID || (type != kFileTypeUnknown && type != kFileTypeSND && type != kFileTypeQSLLIST);
}

PhotoImportRegister::PhotoImportRegister()
{
    WCHAR path[MAX_PATH] = {};
    // If no path can be had, m_path stays empty: Contains then answers false and Record does
    // nothing, so the import goes on without a memory.
    if (PerUserFilePath(u"ImportedPhotos.ini", true, path, MAX_PATH))
        m_path = path;
}

PhotoImportRegister::PhotoImportRegister(NString iniPath) : m_path(std::move(iniPath)) {}

bool PhotoImportRegister::Contains(const NString& section, uint32_t checksum, uint64_t size) const
{
    if (m_path.IsEmpty())
        return false;
    WCHAR value[MAX_PATH] = {};
    // The section is the plan's source text, so a photo already imported from one source counts as
    // new when it comes from another. Only the presence of the key matters; the stored name is not
    // compared with the file's.
    GetPrivateProfileStringW(section, RegisterKey(checksum, size), kNotImported, value, MAX_PATH, m_path);
    return NString(value).Compare(kNotImported) != 0;
}

void PhotoImportRegister::Record(const NString& section, uint32_t checksum, uint64_t size, const NString& name) const
{
    if (!m_path.IsEmpty())
        WritePrivateProfileStringW(section, RegisterKey(checksum, size), name, m_path);
}

std::unique_ptr<PhotoImportSource> MakeFolderImportSource(const NString& folder)
{
    return std::make_unique<FolderSource>(folder);
}

std::unique_ptr<PhotoImportSource> MakeCameraImportSource(const NString& cameraName)
{
    return std::make_unique<CameraSource>(cameraName);
}

// False means that the source could not be listed. Single failures go into result.failed, and a
// cancelled run still returns true with what was done so far.
bool RunPhotoTransfer(const PhotoImportPlan& plan, PhotoImportSource& source, const PhotoImportRegister& reg,
                      const std::atomic<bool>& cancel, const std::function<void(const PhotoTransferProgress&)>& report,
                      PhotoTransferResult& result)
{
    // Starts from an empty result, so a caller may pass the same object again without old counts
    // or paths remaining.
    result = PhotoTransferResult();
    if (report)
        report({0, 0, NString(), true});
    if (!source.List(cancel))
        return false;
    SYSTEMTIME today{};
    GetLocalTime(&today);
    result.importFolder = GetTargetFolder(plan, today, nullptr);
    if (plan.subFolderType >= 4 && plan.subFolderType <= 7)
        result.importFolder = plan.basePath;
    // The base comes first, because the import folder may be one level below it.
    CreateFolder(plan.basePath);
    CreateFolder(result.importFolder);
    TransferStep step{plan, source, reg, result.importFolder, result};
    for (size_t j = 0; j < source.Count() && !cancel.load(); ++j)
    {
        if (report)
            report({j, source.Count(), source.Describe(j), false});
        step.Run(j);
    }
    // Under the date schemes the browser opens the first photo's day.
    if (plan.subFolderType >= 4 && plan.subFolderType <= 7 && !result.imported.empty())
    {
        const NString& first = result.imported.front();
        // The step's importFolder refers to this same string, so it is changed only now that the
        // loop has ended.
        result.importFolder = first.Left(first.ReverseFind(u'/'));
    }
    FinishJpegFiles(plan, result.imported, cancel, report);
    return true;
}
