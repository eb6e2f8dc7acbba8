/*
 * Implements Win32 file handles on top of Linux descriptors. CreateFileW opens a descriptor, wraps
 * it in a FileObject, has AdmitShare test it against the other open handles and registers it as a
 * kernel object; the later calls turn the handle back into that object, check its access and make
 * the matching system call. Sharing rules live in two places: a table guarded by one mutex for
 * this process, and byte locks at a very high file offset for other processes. The destructor of
 * FileObject undoes all of it, so failure paths in CreateFileW can simply return. Errors travel
 * through the thread's last error.
 */
#include "platform/kernel/File.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tvq::file
{
std::string NativePath(LPCWSTR path)
{
    return Utf16ToPathBytes(U16View(path));
}

std::u16string FromNative(std::string_view path)
{
    return PathBytesToUtf16(path);
}

// Windows tells a missing file from a missing folder, while ENOENT covers both, so the parent is
// examined. For "/a/b/c.txt" the result is ERROR_PATH_NOT_FOUND when "/a/b" is absent or not a
// directory, and ERROR_FILE_NOT_FOUND when it is there. The answer reflects the disk at the time
// of this call, slightly later than the failure itself.
DWORD ErrorForPath(int err, const std::string& path)
{
    if (err == ENOTDIR)
        return ERROR_PATH_NOT_FOUND;
    if (err == ENOENT)
    {
        size_t slash = path.find_last_of('/');
        // A name without a slash, or one directly under the root, has no parent worth testing and
        // counts as a missing file.
        if (slash != std::string::npos && slash > 0)
        {
            struct stat st;
            std::string parent = path.substr(0, slash);
            if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return ERROR_PATH_NOT_FOUND;
        }
        return ERROR_FILE_NOT_FOUND;
    }
    if (err == EFBIG)
        return ERROR_DISK_FULL;
    return Win32ErrorFromErrno(err);
}

void SetLastErrorForPath(int err, const std::string& path)
{
    SetLastError(ErrorForPath(err, path));
}

namespace
{
// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kEpochDelta = 116444736000000000ull;
} // namespace

// Converts to 100-ns ticks and moves the origin from 1970 to 1601. One second and 500 ns after the
// 1970 epoch become 10000000 + 5 ticks plus kEpochDelta; nanoseconds below 100 are dropped. Times
// before 1601 cannot be expressed and give 0.
ULONGLONG FileTimeFromTimespec(const timespec& ts)
{
    long long ticks = static_cast<long long>(ts.tv_sec) * 10000000ll + ts.tv_nsec / 100;
    if (ticks < -static_cast<long long>(kEpochDelta))
        return 0;
    return static_cast<ULONGLONG>(ticks + static_cast<long long>(kEpochDelta));
}

// The inverse of FileTimeFromTimespec. The top bit is masked off so that the value fits a signed
// number before the epoch is subtracted.
timespec TimespecFromFileTime(const FILETIME& ft)
{
    long long ticks = static_cast<long long>(FileTimeToU64(ft) & 0x7FFFFFFFFFFFFFFFull) -
                      static_cast<long long>(kEpochDelta);
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ticks / 10000000ll);
    long long rest = ticks % 10000000ll;
    // Division rounds toward zero, so a time before 1970 leaves a negative remainder, which
    // tv_nsec may not hold. One tick before the epoch gives second 0 and rest -1, corrected here
    // to second -1 and 999999900 ns.
    if (rest < 0)
    {
        rest += 10000000ll;
        ts.tv_sec -= 1;
    }
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
}

// Reads a regular file into bytes, which never grows beyond limit. Returns false with the last
// error set when the file cannot be opened, is not a regular file, is already larger than limit or
// fails while being read; bytes is then empty.
bool ReadWholeFile(const std::string& nativePath, std::string& bytes, size_t limit)
{
    bytes.clear();
    // O_NONBLOCK keeps the open from waiting for a writer if the path names a pipe; the fstat
    // check below then turns the pipe away.
    int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
    {
        SetLastErrorForPath(errno, nativePath);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > limit)
    {
        ::close(fd);
        SetLastError(ERROR_FILE_INVALID);
        return false;
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    for (;;)
    {
        // The buffer is full, which is not yet the end of the file: only a read that returns 0
        // proves that. A 100-byte file fills its 100 bytes, the buffer grows to 4196, and the next
        // read returns 0 and ends the loop.
        if (done == bytes.size())
        {
            if (bytes.size() >= limit)
                break;
            // The file may have grown since fstat; read on in steps until the end.
            bytes.resize(std::min(limit, bytes.size() + 4096));
        }
        ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            // Saved before close, which may overwrite errno.
            int err = errno;
            ::close(fd);
            bytes.clear();
            SetLastErrorFromErrno(err);
            return false;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    // Cuts off the unused part of the last growth step.
    bytes.resize(done);
    ::close(fd);
    return true;
}

namespace
{
// Access bits of the share check.
constexpr DWORD kRead = GENERIC_READ;
constexpr DWORD kWrite = GENERIC_WRITE;
constexpr DWORD kDelete = DELETE;

// Cross-process share markers: one byte each, far beyond any range the program locks.
constexpr off_t kMarkerBase = off_t(1) << 62;
// Offsets from kMarkerBase, one byte per fact about an open handle. The first two say what a
// handle does, the last two what it does not let others do, so a newcomer tests the opposite pair
// to the one it sets.
enum Marker
{
    kHasRead = 0,
    kHasWrite = 1,
    kDeniesRead = 2,
    kDeniesWrite = 3,
};

// Maps a file, identified by device and inode so that different paths to it meet, to its admitted
// handles. The pointers do not own: an object must leave through WithdrawShare before it is
// destroyed. The mutex guards both the map and the lists in it.
struct ShareTable
{
    std::mutex lock;
    std::map<std::pair<dev_t, ino_t>, std::vector<FileObject*>> open;
};

ShareTable& Shares()
{
    static ShareTable* table = new ShareTable; // never destroyed: handles may close during exit
    return *table;
}

// Tests one direction, whether what a wants is shared by b. Callers must ask both ways: a reader
// that shares nothing raises no conflict against a writer sharing everything until the roles are
// swapped.
bool Conflicts(DWORD aAccess, DWORD aShare, DWORD bAccess, DWORD bShare)
{
    if ((aAccess & kRead) && !(bShare & FILE_SHARE_READ))
        return true;
    if ((aAccess & kWrite) && !(bShare & FILE_SHARE_WRITE))
        return true;
    if ((aAccess & kDelete) && !(bShare & FILE_SHARE_DELETE))
        return true;
    return false;
}

// Asks the kernel whether a write lock could be placed on the marker byte, without placing it. The
// read locks set by HoldMarker block a write lock, so the kernel describes the blocker; a type of
// F_UNLCK means that nobody else holds the byte.
bool OtherProcessHolds(int fd, Marker marker)
{
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kMarkerBase + marker;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false; // a file system without such locks offers no cross-process check
    return fl.l_type != F_UNLCK;
}

// A read lock lets several handles hold the same marker at once. It belongs to the open file
// description, so it disappears when the last descriptor for that description is closed, even if
// the process crashes. The descriptor must be readable, and a failure is ignored because sharing
// then rests on the table alone.
void HoldMarker(int fd, Marker marker)
{
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kMarkerBase + marker;
    fl.l_len = 1;
    ::fcntl(fd, F_OFD_SETLK, &fl);
}

// Reduces the many Windows rights to the three bits the share check knows. Append counts as
// writing, GENERIC_ALL sets all three, and a request for attributes alone yields 0, which
// AdmitShare lets through without checks.
DWORD NormaliseAccess(DWORD desired)
{
    DWORD access = 0;
    if (desired & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA))
        access |= kRead;
    if (desired & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA))
        access |= kWrite;
    if (desired & (DELETE | GENERIC_ALL))
        access |= kDelete;
    return access;
}

// Enters the object into the share table when no open handle, here or in another process of
// the program, conflicts with it.
bool AdmitShare(FileObject& object)
{
    if (!(object.access & (kRead | kWrite | kDelete)) || object.isDirectory)
        return true; // handles without data access are never refused nor refuse others
    auto& table = Shares();
    std::lock_guard guard(table.lock);
    // Creates an empty list for a file not yet open here; a refusal further down has to remove it
    // again.
    auto& list = table.open[{object.id.dev, object.id.ino}];
    for (FileObject* other : list)
    {
        if (Conflicts(object.access, object.share, other->access, other->share) ||
            Conflicts(other->access, other->share, object.access, object.share))
        {
            if (list.empty())
                table.open.erase({object.id.dev, object.id.ino});
            SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
    }
    // Markers are read locks and need a readable descriptor. A handle without read access gets a
    // second one through /proc/self/fd, which reaches the same file even if its path has since
    // been renamed. If that open fails, probe is negative and the check against other processes is
    // left out.
    int probe = object.fd;
    if (!(object.access & kRead))
    {
        std::string self = "/proc/self/fd/" + std::to_string(object.fd);
        object.markerFd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        probe = object.markerFd;
    }
    if (probe >= 0)
    {
        // Each wish is tested against the opposite marker: reading against "denies read", refusing
        // to share reading against "has read", and likewise for writing. Delete has no marker, so
        // it is compared through the table only.
        bool conflict = ((object.access & kRead) && OtherProcessHolds(probe, kDeniesRead)) ||
                        ((object.access & kWrite) && OtherProcessHolds(probe, kDeniesWrite)) ||
                        (!(object.share & FILE_SHARE_READ) && OtherProcessHolds(probe, kHasRead)) ||
                        (!(object.share & FILE_SHARE_WRITE) && OtherProcessHolds(probe, kHasWrite));
        if (conflict)
        {
            if (list.empty())
                table.open.erase({object.id.dev, object.id.ino});
            SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
        // The markers are set after all the tests have passed, so a refused handle leaves none
        // behind to block others.
        if (object.access & kRead)
            HoldMarker(probe, kHasRead);
        if (object.access & kWrite)
            HoldMarker(probe, kHasWrite);
        if (!(object.share & FILE_SHARE_READ))
            HoldMarker(probe, kDeniesRead);
        if (!(object.share & FILE_SHARE_WRITE))
            HoldMarker(probe, kDeniesWrite);
    }
    list.push_back(&object);
    return true;
}

// Runs for every FileObject being destroyed, including those AdmitShare refused or never saw;
// those are simply not found. It takes the table's mutex, so no FileObject may be destroyed while
// that mutex is held.
void WithdrawShare(FileObject& object)
{
    auto& table = Shares();
    std::lock_guard guard(table.lock);
    auto it = table.open.find({object.id.dev, object.id.ino});
    if (it == table.open.end())
        return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), &object), list.end());
    if (list.empty())
        table.open.erase(it);
}

// The returned pointer shares ownership, so the object and its descriptors stay valid for the rest
// of the caller's work even if another thread closes the handle meanwhile. Null means failure.
std::shared_ptr<FileObject> LookupFile(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return LookupKernelObjectAs<FileObject>(handle);
}

// Repeats short reads until count bytes have arrived or the file ends. The end is a success with
// done below count, as ReadFile reports it. With an offset, pread leaves the file position alone;
// after an error, done still holds the bytes read before it.
bool ReadAll(int fd, BYTE* buffer, DWORD count, DWORD& done, off_t* offset)
{
    done = 0;
    while (done < count)
    {
        ssize_t got = offset ? ::pread(fd, buffer + done, count - done, *offset + done)
                             : ::read(fd, buffer + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            int err = errno;
            SetLastError(err == EISDIR ? ERROR_INVALID_FUNCTION : Win32ErrorFromErrno(err));
            return false;
        }
        if (got == 0)
            break;
        done += static_cast<DWORD>(got);
    }
    return true;
}

// The writing counterpart of ReadAll, with the same meaning of done and offset. A partial write is
// continued from where it stopped, so success means that all count bytes were accepted.
bool WriteAll(int fd, const BYTE* buffer, DWORD count, DWORD& done, off_t* offset)
{
    done = 0;
    while (done < count)
    {
        ssize_t put = offset ? ::pwrite(fd, buffer + done, count - done, *offset + done)
                             : ::write(fd, buffer + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
        {
            int err = errno;
            SetLastError(err == EFBIG ? ERROR_DISK_FULL : Win32ErrorFromErrno(err));
            return false;
        }
        done += static_cast<DWORD>(put);
    }
    return true;
}

// Joins the two halves: OffsetHigh 1 and Offset 16 give 4294967312.
off_t OverlappedOffset(const OVERLAPPED* overlapped)
{
    return static_cast<off_t>((static_cast<ULONGLONG>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
}
} // namespace

UniqueFd::~UniqueFd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Closing the descriptors also releases the share markers and byte-range locks taken through them.
// The unlink comes last and goes by the path given at opening, so clearing deleteOnClose is how
// CreateFileW abandons an open without removing the file.
FileObject::~FileObject()
{
    WithdrawShare(*this);
    if (markerFd >= 0)
        ::close(markerFd);
    if (lockFd >= 0)
        ::close(lockFd);
    if (fd >= 0)
        ::close(fd);
    if (deleteOnClose && !path.empty())
        ::unlink(path.c_str());
}

// Tells whether the handles open in this process permit an operation on the path; share names the
// FILE_SHARE bits the operation needs. With FILE_SHARE_DELETE, one handle opened with only
// FILE_SHARE_READ is enough to refuse. Handles without data access are not in the table and have
// no say.
bool OpenHandlesShare(const std::string& nativePath, DWORD share)
{
    // Deleting acts on a symbolic link itself, writing on the file it names.
    struct stat st;
    int rc = (share & FILE_SHARE_WRITE) ? ::stat(nativePath.c_str(), &st) : ::lstat(nativePath.c_str(), &st);
    if (rc != 0)
        return true; // the caller's own call reports the missing file
    auto& table = Shares();
    std::lock_guard guard(table.lock);
    auto it = table.open.find({st.st_dev, st.st_ino});
    if (it == table.open.end())
        return true;
    for (FileObject* other : it->second)
    {
        if ((other->share & share) != share)
        {
            SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
    }
    return true;
}

// Creates each missing folder from the top: "/a/b/c" is tried as "/a", "/a/b" and "/a/b/c", the
// search starting at 1 to skip the root. Returns 0 or an errno value, with failedPart naming the
// prefix that failed, and leaves the last error alone.
int MakeFolders(const std::string& path, mode_t mode, std::string* failedPart)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
        {
            const int err = errno;
            if (failedPart)
                *failedPart = part;
            return err;
        }
        if (slash == std::string::npos)
            break;
    }
    // EEXIST was accepted above for anything of that name, so the final check makes sure that the
    // whole path is a directory and not a file.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    if (failedPart)
        *failedPart = path;
    return ENOTDIR;
}
} // namespace tvq::file

using namespace tvq::file;

// Turns the request into open flags, opens or creates the file, inspects what was opened, then
// asks AdmitShare. Contents are emptied only after admission, so a sharing violation leaves an
// existing file as it was. Returns INVALID_HANDLE_VALUE, not null, on failure.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile)
{
    std::string path = NativePath(fileName);
    if (path.empty())
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DWORD access = NormaliseAccess(desiredAccess);
    // Access 0 or delete alone also opens read-only, since a descriptor needs some mode; the
    // handle's own access bits still make ReadFile refuse.
    int accessFlags = O_RDONLY;
    if ((access & kRead) && (access & kWrite))
        accessFlags = O_RDWR;
    else if (access & kWrite)
        accessFlags = O_WRONLY;

    bool create = false, exclusive = false, truncate = false;
    switch (creationDisposition)
    {
    case CREATE_NEW:
        create = exclusive = true;
        break;
    case CREATE_ALWAYS:
        create = truncate = true;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        create = true;
        break;
    case TRUNCATE_EXISTING:
        // Emptying a file needs a writable descriptor, so this is refused before anything is
        // opened.
        if (!(access & kWrite))
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        truncate = true;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }

    // O_NONBLOCK serves the open itself, which might otherwise wait on a pipe; it is taken off
    // again once the file's kind is known.
    int baseFlags = accessFlags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH)
        baseFlags |= O_DSYNC;
    // Applies to a newly created file, less the umask. The mode does not restrict the descriptor
    // that creates the file, so a new read-only file can still be filled through this handle.
    mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    // Open without creating first, so that an existing file is checked for sharing before
    // anything changes it, and so that ERROR_ALREADY_EXISTS can be reported.
    int fd = -1;
    // Tells a found file from one made here; the read-only check, the truncation and
    // ERROR_ALREADY_EXISTS depend on it.
    bool existed = false;
    // Another process may create the file between the two opens, or delete it again. EEXIST from
    // the second open therefore goes back to the first, and the attempts are bounded so that a
    // constant race ends in an error. CREATE_NEW skips the first open and fails on EEXIST at once.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        if (!exclusive)
        {
            fd = ::open(path.c_str(), baseFlags);
            if (fd >= 0)
            {
                existed = true;
                break;
            }
            if (errno == EISDIR && accessFlags != O_RDONLY)
            {
                SetLastError(ERROR_ACCESS_DENIED);
                return INVALID_HANDLE_VALUE;
            }
            if (errno != ENOENT || !create)
            {
                SetLastErrorForPath(errno, path);
                return INVALID_HANDLE_VALUE;
            }
        }
        fd = ::open(path.c_str(), baseFlags | O_CREAT | O_EXCL, mode);
        if (fd < 0 && (errno != EEXIST || exclusive))
        {
            SetLastErrorForPath(errno, path);
            return INVALID_HANDLE_VALUE;
        }
    }
    if (fd < 0)
    {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }

    // From here the object owns fd, and a return without registering it closes the descriptor
    // through the destructor.
    auto object = std::make_shared<FileObject>();
    object->fd = fd;
    object->access = access;
    object->share = shareMode;
    object->path = path;
    object->inheritable = security && security->bInheritHandle;
    object->deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;

    struct stat st;
    if (::fstat(fd, &st) != 0)
    {
        object->deleteOnClose = false;
        SetLastErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    object->id = FileId{st.st_dev, st.st_ino};
    object->isDirectory = S_ISDIR(st.st_mode);
    // A directory opens only with FILE_FLAG_BACKUP_SEMANTICS, as on Windows; pipes and sockets
    // have no file position and are refused.
    if ((object->isDirectory && !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) || S_ISFIFO(st.st_mode) ||
        S_ISSOCK(st.st_mode))
    {
        object->deleteOnClose = false;
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The read-only attribute is the missing owner write permission; Windows refuses to write
    // such a file whoever asks, so the check does not depend on the user being the owner.
    if (existed && (access & kWrite) && !(st.st_mode & S_IWUSR))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int statusFlags = ::fcntl(fd, F_GETFL);
    if (statusFlags >= 0)
        ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);

    if (!AdmitShare(*object))
    {
        // The file belongs to whoever caused the conflict, so the destructor must not unlink it.
        object->deleteOnClose = false;
        return INVALID_HANDLE_VALUE;
    }
    // Done with ftruncate instead of O_TRUNC at the open, which would have emptied the file before
    // the share check.
    if (truncate && existed && ::ftruncate(fd, 0) != 0)
    {
        SetLastErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    if (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    else if (flagsAndAttributes & FILE_FLAG_RANDOM_ACCESS)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);

    HANDLE handle = RegisterKernelObject(std::move(object));
    // Set last, so that nothing above overwrites it. The call succeeds either way; the last error
    // is how callers learn that CREATE_ALWAYS or OPEN_ALWAYS met an existing file.
    SetLastError(existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return handle;
}

namespace
{
// ReadFile and WriteFile: the handle's access, the buffer, then the whole transfer at the file
// position or at the overlapped offset, which leaves the position after the bytes moved.
template <typename Byte>
BOOL Transfer(HANDLE file, DWORD access, Byte* buffer, DWORD count, LPDWORD moved, LPOVERLAPPED overlapped,
              bool (*all)(int, Byte*, DWORD, DWORD&, off_t*))
{
    if (moved)
        *moved = 0;
    auto object = LookupFile(file);
    if (!object)
        return FALSE;
    if (!(object->access & access))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A null buffer is accepted when there is nothing to transfer.
    if (count && !buffer)
    {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    DWORD done = 0;
    off_t offset = overlapped ? OverlappedOffset(overlapped) : 0;
    bool ok = all(object->fd, buffer, count, done, overlapped ? &offset : nullptr);
    // The positioned calls did not move the file position, so it is set here: 20 bytes at offset
    // 100 leave it at 120. This also happens after an error, counting the bytes moved before it.
    if (overlapped)
    {
        ::lseek(object->fd, offset + done, SEEK_SET);
        overlapped->InternalHigh = done;
    }
    if (moved)
        *moved = done;
    return ok ? TRUE : FALSE;
}
} // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    return Transfer(file, kRead, static_cast<BYTE*>(buffer), bytesToRead, bytesRead, overlapped, &ReadAll);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped)
{
    return Transfer(file, kWrite, static_cast<const BYTE*>(buffer), bytesToWrite, bytesWritten, overlapped,
                    &WriteAll);
}

// Computes the absolute target first and moves with SEEK_SET, so a target that is negative or
// overflows is refused with the position unchanged. Seeking past the end is allowed and does not
// change the file's size.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD moveMethod)
{
    auto object = LookupFile(file);
    if (!object)
        return FALSE;
    int whence;
    switch (moveMethod)
    {
    case FILE_BEGIN:
        whence = SEEK_SET;
        break;
    case FILE_CURRENT:
        whence = SEEK_CUR;
        break;
    case FILE_END:
        whence = SEEK_END;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    off_t base = 0;
    if (whence == SEEK_CUR)
        base = ::lseek(object->fd, 0, SEEK_CUR);
    else if (whence == SEEK_END)
    {
        // The size comes from fstat because seeking to the end would move the position before the
        // target is checked.
        struct stat st;
        base = ::fstat(object->fd, &st) == 0 ? st.st_size : -1;
    }
    if (base < 0)
    {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    long long target;
    if (__builtin_add_overflow(static_cast<long long>(base), distance.QuadPart, &target) || target < 0)
    {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return FALSE;
    }
    off_t result = ::lseek(object->fd, static_cast<off_t>(target), SEEK_SET);
    if (result < 0)
    {
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : Win32ErrorFromErrno(errno));
        return FALSE;
    }
    if (newPosition)
        newPosition->QuadPart = result;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// With a high part, distance is the unsigned low half of a 64-bit number: high -1 and low -16 join
// to -16. Without one, distance is itself signed and is widened with its sign.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod)
{
    LARGE_INTEGER move;
    if (distanceHigh)
        move.QuadPart = static_cast<LONGLONG>(
            (static_cast<ULONGLONG>(static_cast<DWORD>(*distanceHigh)) << 32) | static_cast<DWORD>(distance));
    else
        move.QuadPart = distance;
    LARGE_INTEGER now;
    if (!SetFilePointerEx(file, move, &now, moveMethod))
        return INVALID_SET_FILE_POINTER;
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(now.QuadPart >> 32);
    else if (now.QuadPart > 0xFFFFFFFFll)
    {
        // A position a 32-bit result cannot carry; Windows refuses the move without a high part.
        SetFilePointerEx(file, LARGE_INTEGER{.QuadPart = -move.QuadPart}, nullptr, FILE_CURRENT);
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // The low half of a valid position may equal INVALID_SET_FILE_POINTER, so the caller needs a
    // cleared last error to tell it from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(now.QuadPart & 0xFFFFFFFFu);
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size)
{
    auto object = LookupFile(file);
    if (!object)
        return FALSE;
    struct stat st;
    if (::fstat(object->fd, &st) != 0)
    {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    if (size)
        size->QuadPart = object->isDirectory ? 0 : st.st_size;
    return TRUE;
}

// Splits the size: 5368709120 bytes give a high part of 1 and a result of 1073741824. Without
// sizeHigh the upper half is lost. The last error is cleared because a valid low half can equal
// INVALID_FILE_SIZE.
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return INVALID_FILE_SIZE;
    if (sizeHigh)
        *sizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(size.QuadPart) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size.QuadPart & 0xFFFFFFFFu);
}

// Makes the current position the file's length, cutting the file or extending it with zeros; the
// position itself stays.
BOOL SetEndOfFile(HANDLE file)
{
    auto object = LookupFile(file);
    if (!object)
        return FALSE;
    if (!(object->access & kWrite))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    off_t position = ::lseek(object->fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(object->fd, position) != 0)
    {
        SetLastError(errno == EFBIG ? ERROR_DISK_FULL : Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    auto object = LookupFile(file);
    if (!object)
        return FALSE;
    if (!(object->access & kWrite))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::fsync(object->fd) != 0)
    {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

namespace
{
// Program locks end below the share markers, so locking a range cannot be mistaken for a marker.
constexpr ULONGLONG kLockLimit = static_cast<ULONGLONG>(kMarkerBase);

// Ranges are half-open: one of 5 bytes at 10 and one starting at 15 do not touch. An end that
// overflows is taken as the largest value, and an empty range overlaps nothing.
bool Overlaps(const ByteRangeLock& a, ULONGLONG offset, ULONGLONG length)
{
    if (a.length == 0 || length == 0)
        return false;
    ULONGLONG aEnd = a.offset + a.length < a.offset ? ~0ull : a.offset + a.length;
    ULONGLONG bEnd = offset + length < offset ? ~0ull : offset + length;
    return a.offset < bEnd && offset < aEnd;
}

// The range as the operating system can hold it: clamped below the share markers.
bool OsRange(ULONGLONG offset, ULONGLONG length, off_t& start, off_t& len)
{
    // False means that the kernel has nothing to hold, and the lock is then kept in the handle's
    // list alone. A range starting 10 bytes below the limit with length 100 is shortened to 10.
    if (length == 0 || offset >= kLockLimit)
        return false;
    ULONGLONG end = offset + length < offset ? kLockLimit : std::min(offset + length, kLockLimit);
    start = static_cast<off_t>(offset);
    len = static_cast<off_t>(end - offset);
    return true;
}

// Checks the handle's own list, takes the kernel lock, then records it. The list is needed because
// the kernel sees no conflict between locks of one file description and would merge or convert
// them. An overlap within the handle fails at once, even for a waiting request.
BOOL Lock(HANDLE file, DWORD flags, ULONGLONG offset, ULONGLONG length)
{
    auto object = LookupFile(file);
    if (!object)
        return FALSE;
    if (!(object->access & (kRead | kWrite)))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    bool exclusive = (flags & LOCKFILE_EXCLUSIVE_LOCK) != 0;
    std::unique_lock guard(object->lockMutex);
    for (const auto& held : object->locks)
    {
        if (Overlaps(held, offset, length))
        {
            SetLastError(ERROR_LOCK_VIOLATION);
            return FALSE;
        }
    }
    off_t start, len;
    if (OsRange(offset, length, start, len))
    {
        // Exclusive locks need a writable description and shared ones a readable one; a handle
        // opened the other way takes its locks through a second description of the file.
        bool fits = exclusive ? (object->access & kWrite) : (object->access & kRead);
        int fd = object->fd;
        if (!fits)
        {
            // Opened at most once and kept until the object is destroyed, because closing it would
            // drop the locks taken through it.
            if (object->lockFd < 0)
            {
                std::string self = "/proc/self/fd/" + std::to_string(object->fd);
                object->lockFd = ::open(self.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            }
            if (object->lockFd < 0)
            {
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
            fd = object->lockFd;
        }
        struct flock fl = {};
        fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = len;
        int command = (flags & LOCKFILE_FAIL_IMMEDIATELY) ? F_OFD_SETLK : F_OFD_SETLKW;
        // A waiting lock must not hold the handle's own mutex, or an unlock on another thread
        // of the same handle could never run.
        guard.unlock();
        int rc;
        do
            rc = ::fcntl(fd, command, &fl);
        while (rc != 0 && errno == EINTR);
        guard.lock();
        if (rc != 0)
        {
            SetLastError(errno == EAGAIN || errno == EACCES ? ERROR_LOCK_VIOLATION
                                                            : Win32ErrorFromErrno(errno));
            return FALSE;
        }
        // Records the caller's unclamped range, which Unlock compares, and the descriptor used,
        // since the kernel releases the lock only through the same file description.
        object->locks.push_back(ByteRangeLock{offset, length, exclusive, fd});
        return TRUE;
    }
    // -1 tells Unlock that the kernel holds nothing for this range.
    object->locks.push_back(ByteRangeLock{offset, length, exclusive, -1});
    return TRUE;
}

// The range must equal one that was locked; part of a range, or two neighbours together, gives
// ERROR_NOT_LOCKED. The kernel range is worked out again by OsRange, which clamps the same input
// to the same result.
BOOL Unlock(HANDLE file, ULONGLONG offset, ULONGLONG length)
{
    auto object = LookupFile(file);
    if (!object)
        return FALSE;
    std::lock_guard guard(object->lockMutex);
    auto it = std::find_if(object->locks.begin(), object->locks.end(),
                           [&](const ByteRangeLock& l) { return l.offset == offset && l.length == length; });
    if (it == object->locks.end())
    {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    off_t start, len;
    if (it->fd >= 0 && OsRange(offset, length, start, len))
    {
        struct flock fl = {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = len;
        ::fcntl(it->fd, F_OFD_SETLK, &fl);
    }
    object->locks.erase(it);
    return TRUE;
}

ULONGLONG Join(DWORD low, DWORD high)
{
    return (static_cast<ULONGLONG>(high) << 32) | low;
}
} // namespace

// The start of the range comes from overlapped, which is therefore required; the call waits for
// the lock unless LOCKFILE_FAIL_IMMEDIATELY is given.
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD bytesLow, DWORD bytesHigh,
                LPOVERLAPPED overlapped)
{
    if (!overlapped || reserved != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Lock(file, flags, Join(overlapped->Offset, overlapped->OffsetHigh), Join(bytesLow, bytesHigh));
}

BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped)
{
    if (!overlapped || reserved != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Unlock(file, Join(overlapped->Offset, overlapped->OffsetHigh), Join(bytesLow, bytesHigh));
}

// The older call has no flags: it is exclusive and fails immediately on a conflict.
BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow, DWORD bytesHigh)
{
    return Lock(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, Join(offsetLow, offsetHigh),
                Join(bytesLow, bytesHigh));
}

BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow, DWORD bytesHigh)
{
    return Unlock(file, Join(offsetLow, offsetHigh), Join(bytesLow, bytesHigh));
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite)
{
    auto object = LookupFile(file);
    if (!object)
        return FALSE;
    struct statx stx = {};
    // The empty path with AT_EMPTY_PATH makes statx describe the descriptor itself. It is used
    // instead of fstat because it can report the creation time.
    if (::statx(object->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
    {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    auto toFileTime = [](const struct statx_timestamp& t)
    {
        return U64ToFileTime(
            FileTimeFromTimespec(timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)}));
    };
    // Not every file system records a creation time; the mask says whether this one did, and the
    // time of the last status change stands in otherwise.
    if (creation)
        *creation = toFileTime((stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_ctime);
    if (lastAccess)
        *lastAccess = toFileTime(stx.stx_atime);
    if (lastWrite)
        *lastWrite = toFileTime(stx.stx_mtime);
    return TRUE;
}

// Creation is not applied, as futimens carries only access and modification times.
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite)
{
    auto object = LookupFile(file);
    if (!object)
        return FALSE;
    // A null time or one of zero leaves that time unchanged.
    auto pick = [](const FILETIME* ft)
    {
        // UTIME_OMIT in the nanoseconds tells futimens to keep that time, so one of the two can be
        // set alone.
        timespec ts = {0, UTIME_OMIT};
        if (ft && FileTimeToU64(*ft) != 0)
            ts = TimespecFromFileTime(*ft);
        return ts;
    };
    timespec times[2] = {pick(lastAccess), pick(lastWrite)};
    if (times[0].tv_nsec == UTIME_OMIT && times[1].tv_nsec == UTIME_OMIT)
        return TRUE;
    if (::futimens(object->fd, times) != 0)
    {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}
