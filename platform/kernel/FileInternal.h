#pragma once
// Shared by the file, mapping, find, registry and shell sources of the layer; not part of its interface.
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/WinTypes.h"

#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tvq::file
{
// The operating system's form of a path (UTF-8); empty for a null or empty path.
std::string NativePath(LPCWSTR path);
std::u16string FromNative(std::string_view path);

// The Windows code for a failed call on a path: a missing folder on the way is
// ERROR_PATH_NOT_FOUND, a missing last component ERROR_FILE_NOT_FOUND.
DWORD ErrorForPath(int err, const std::string& path);
void SetLastErrorForPath(int err, const std::string& path);

// Makes every missing folder of the native path, each with the mode. 0 when the path is a folder
// afterwards, else the errno of the step that failed (ENOTDIR when the path itself is no folder),
// with the path of that step in failedPart when one is given.
int MakeFolders(const std::string& path, mode_t mode, std::string* failedPart = nullptr);

ULONGLONG FileTimeFromTimespec(const timespec& ts);
timespec TimespecFromFileTime(const FILETIME& ft);

struct FileId
{
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

struct ByteRangeLock
{
    ULONGLONG offset;
    ULONGLONG length;
    bool exclusive;
    int fd; // the description that holds it; -1 for a range beyond what the system can lock
};

// The object behind a file handle. Duplicated handles share it, and with it the file pointer.
class FileObject : public KernelObject
{
public:
    FileObject() = default;
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;
    ~FileObject() override;

    int fd = -1;
    // A second description of the file that carries the cross-process share markers when the
    // handle itself cannot hold a read lock (a write-only handle); -1 when fd carries them.
    int markerFd = -1;
    // A read-write description for exclusive locks of a read-only handle (and shared locks of
    // a write-only one), opened when first needed.
    int lockFd = -1;
    FileId id;
    DWORD access = 0; // GENERIC_READ and GENERIC_WRITE as granted
    DWORD share = 0;
    bool isDirectory = false;
    bool inheritable = false;
    bool deleteOnClose = false;
    std::string path; // native path as opened

    std::mutex lockMutex;
    std::vector<ByteRangeLock> locks;
};

// Whether every handle of this process that holds the file open shares it in the given ways
// (FILE_SHARE_DELETE before deleting or renaming it, FILE_SHARE_WRITE before replacing its
// contents); false with ERROR_SHARING_VIOLATION otherwise.
bool OpenHandlesShare(const std::string& nativePath, DWORD share);

// Owns a descriptor of the system: closes it when it goes.
class UniqueFd
{
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    int Release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// $HOME, or the user's home folder from the password database when it is not set.
std::string HomeFolder();
// An XDG base folder: the variable when it holds an absolute path, else the fallback (relative
// to the home folder).
std::string XdgBaseFolder(const char* variable, const char* fallback);

// Whole-file helpers for the registry, INI and shell code.
bool ReadWholeFile(const std::string& nativePath, std::string& bytes, size_t limit);
} // namespace tvq::file
