#pragma once
// The photo import without its dialogs: where each photo goes and under which name, the register
// of photos imported before, the sources (a folder or a camera) and the transfer that copies or
// moves them. The transfer runs on a worker; it reports through the caller's callback and stops
// when the caller's flag is set.
#include "base/NString.h"
#include "platform/kernel/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The choices of the import dialog ("ImportPhotos..." settings and the start number).
struct PhotoImportPlan
{
    NString basePath;
    int subFolderType = 1; // 0 none, 1 today, 2 custom, 3 custom and today, 4 to 7 date taken
    NString subFolderCustom;
    int fileNameType = 0;  // 0 unchanged, 1 prefix and number, 2 prefix, date taken and number
    NString fileNamePrefix;
    int startNumber = 1;
    bool deleteAfterCopy = false;
    bool autoRotate = false;
    bool remember = true;
    bool optimize = false;
    NString sourceText;    // the source as the dialog lists it: the register's section
};
// The plan of the program's settings (the start number 1).
PhotoImportPlan PhotoImportPlanFromSettings();

// A day as the four date formats write it: 0 "2024 03 05", 1 "2024_03_05", 2 "2024-03-05",
// 3 "05-03-2024".
NString FormatImportDate(const SYSTEMTIME& day, int format);
// The day a file was taken: its recording date as the camera's clock wrote it, else its last
// write in local time. A file under a temporary name is read as the type of typeName.
bool GetFileDateText(const WCHAR* path, int format, NString& text, const WCHAR* typeName = nullptr);
// The import folder: the base, today's local date and the custom text by the scheme; the date
// schemes use the first file's day (the base without a file).
NString GetTargetFolder(const PhotoImportPlan& plan, const SYSTEMTIME& today, const WCHAR* firstFile);
// The new name of a file: name is the file's own name (its type by extension), dated the file
// whose EXIF date scheme 2 reads.
NString GetTargetFileName(const PhotoImportPlan& plan, const WCHAR* name, const WCHAR* dated, int number);
// A name from a camera reduced to one safe component: separators and control characters become
// "_", and "", "." and ".." become "_".
NString SafeFileName(const NString& name);

// The register of imported photos: one INI section per source, one key per photo, its checksum
// and size, so that only a photo with the same bytes counts as imported before.
class PhotoImportRegister
{
public:
    // The register in the per-user folder ("ImportedPhotos.ini").
    PhotoImportRegister();
    explicit PhotoImportRegister(NString iniPath);
    bool Contains(const NString& section, uint32_t checksum, uint64_t size) const;
    void Record(const NString& section, uint32_t checksum, uint64_t size, const NString& name) const;
    const NString& Path() const { return m_path; }

private:
    NString m_path;
};

// What a source offers: its items, each copied to a new file and deleted on request.
class PhotoImportSource
{
public:
    virtual ~PhotoImportSource() = default;
    // Lists the items; false when the source cannot be read. Stops early when cancel is set.
    virtual bool List(const std::atomic<bool>& cancel) = 0;
    virtual size_t Count() const = 0;
    // The item's own name (its type by the extension) and a text for the progress line.
    virtual NString Name(size_t index) const = 0;
    virtual NString Describe(size_t index) const = 0;
    // Writes the whole item into the new file; false (the file removed) when it could not be
    // copied whole.
    virtual bool CopyTo(size_t index, const WCHAR* target) = 0;
    // Removes the item from the source.
    virtual bool Remove(size_t index) = 0;
};

// The pictures and videos under a folder (names with a ".", depth first; dot names skipped, links
// never followed).
std::unique_ptr<PhotoImportSource> MakeFolderImportSource(const NString& folder);
// The files of a camera of platform/devices by its name.
std::unique_ptr<PhotoImportSource> MakeCameraImportSource(const NString& cameraName);
// Whether a folder scan takes the file (by name): pictures and videos.
bool IsImportableName(const WCHAR* name);

struct PhotoTransferProgress
{
    size_t index = 0, count = 0;
    NString current;
    bool listing = false;
};

struct PhotoTransferResult
{
    NString importFolder;
    std::vector<NString> imported;  // the new files, in import order
    size_t skipped = 0;             // imported before
    std::vector<NString> failed;    // items that could not be copied, described
};

// The transfer: each item copied to "<target>.TMP", checked against the register, moved onto a
// target name that does not exist yet, recorded; the original is removed (when asked) only after
// its copy is complete. Then the imported JPEG files are optimised and turned upright as asked.
// False when the source could not be listed.
bool RunPhotoTransfer(const PhotoImportPlan& plan, PhotoImportSource& source, const PhotoImportRegister& reg,
                      const std::atomic<bool>& cancel, const std::function<void(const PhotoTransferProgress&)>& report,
                      PhotoTransferResult& result);
