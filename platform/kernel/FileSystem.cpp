/*
 * Implements the Windows calls that work on paths rather than handles: attributes, copy, move,
 * delete, folders, temporary names and full paths. Typically a call converts its path with
 * NativePath, makes the system call and turns errno into a Windows code left as the last error.
 * CopyFileW and the cross-device branch of MoveFileExW share CopyInto, which writes through a
 * SafeSaveFile and commits only after the last byte. Moving and deleting ask OpenHandlesShare
 * first, because rename and unlink pay no heed to open handles. Texts returned under the Windows
 * length rule go through CopyOut.
 */
#include "platform/kernel/FileSystem.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/SafeSave.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tvq::file;

namespace
{
// Copies a text out by the Windows rule: the length without the terminator when it fits, else
// the size the buffer needs with the terminator (and the buffer untouched).
DWORD CopyOut(std::u16string_view text, DWORD bufferLength, LPWSTR buffer)
{
    // "/tmp/" has 5 units: a buffer of 6 receives it and the result is 5, while a buffer of 5
    // stays untouched and the result is 6. A result below the buffer length therefore means
    // success.
    if (!buffer || text.size() + 1 > bufferLength)
        return static_cast<DWORD>(text.size() + 1);
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

std::string_view LastComponent(std::string_view path)
{
    // Trailing slashes are dropped first, so "/a/b//" gives "b". The root keeps its slash and
    // gives an empty name.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsHiddenName(std::string_view name)
{
    // The length test rules out ".", the comparison "..": neither is a hidden file.
    return name.size() > 1 && name[0] == '.' && name != "..";
}

// A rename changes the folder's data, so the folder has to be synced for the new name to survive a
// crash. Failures are ignored because the move has already taken place.
void SyncFolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    // "a" lies in ".", "/a" in "/", and "/a/b" in "/a".
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copies an open regular file into a safe save of the target with the source's permissions and
// times.
BOOL CopyInto(int source, const struct stat& st, LPCWSTR target, bool replaceExisting)
{
    SafeSaveFile save;
    if (!save.Begin(target))
        return FALSE;
    auto object = LookupKernelObjectAs<FileObject>(save.Handle());
    if (!object)
        return FALSE;
    std::vector<char> buffer(256 * 1024);
    for (;;)
    {
        ssize_t got = ::read(source, buffer.data(), buffer.size());
        // A signal arrived before any data was read; the read is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            SetLastErrorFromErrno(errno);
            return FALSE;
        }
        if (got == 0)
            break;
        DWORD written = 0;
        if (!WriteFile(save.Handle(), buffer.data(), static_cast<DWORD>(got), &written, nullptr))
            return FALSE;
    }
    // Set after the last write, since each write renews the modification time.
    timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(object->fd, times);
    // Gives up this reference so that it does not keep the file object alive through the commit.
    object.reset();
    save.SetPermissions(st.st_mode);
    return save.Commit(replaceExisting);
}
} // namespace

DWORD GetFileAttributesW(LPCWSTR fileName)
{
    std::string path = NativePath(fileName);
    if (path.empty())
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st;
    DWORD attributes = 0;
    if (::stat(path.c_str(), &st) != 0)
    {
        // Kept because the lstat below overwrites errno. stat follows links, so only lstat can
        // tell a dangling link from a missing file.
        int err = errno;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        {
            SetLastErrorForPath(err, path);
            return INVALID_FILE_ATTRIBUTES;
        }
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT; // a link that leads nowhere
    }
    // Read-only is reported from the owner's write bit, and for non-folders only.
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!(st.st_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (IsHiddenName(LastComponent(path)))
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it stands in when no other flag applies.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Only the read-only flag has an effect; the other flags are accepted and dropped.
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes)
{
    std::string path = NativePath(fileName);
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
    {
        SetLastErrorForPath(errno, path);
        return FALSE;
    }
    if (S_ISDIR(st.st_mode))
        return TRUE; // a folder's read-only flag means nothing to the file system
    mode_t mode = st.st_mode & 07777;
    // Read-only takes the write bit from everyone, but clearing it returns it to the owner alone:
    // 0664 becomes 0444 and then 0644.
    mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
    // An unchanged mode skips chmod, which would fail for a user who does not own the file.
    if (wanted != mode && ::chmod(path.c_str(), wanted) != 0)
    {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

DWORD GetFilePermissionBits(LPCWSTR fileName)
{
    std::string path = NativePath(fileName);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
    {
        // For an empty path stat never ran, so errno would be stale and ENOENT is given instead.
        SetLastErrorForPath(path.empty() ? ENOENT : errno, path);
        return INVALID_FILE_ATTRIBUTES;
    }
    // At most 07777, so a mode can never be mistaken for INVALID_FILE_ATTRIBUTES.
    return static_cast<DWORD>(st.st_mode & 07777);
}

BOOL SetFilePermissionBits(LPCWSTR fileName, DWORD mode)
{
    std::string path = NativePath(fileName);
    if (path.empty() || (mode & ~07777u) != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0)
    {
        SetLastErrorForPath(errno, path);
        return FALSE;
    }
    return TRUE;
}

BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists)
{
    std::string target = NativePath(newFileName);
    // Sharing everything lets the copy go ahead beside handles that write or delete the source, as
    // far as their own share modes permit reading.
    HANDLE source =
        CreateFileW(existingFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (source == INVALID_HANDLE_VALUE)
        return FALSE;
    auto object = LookupKernelObjectAs<FileObject>(source);
    struct stat st;
    // Looks at the opened file rather than its name, so the check and the permissions and times
    // taken from st belong to the file being read.
    if (!object || ::fstat(object->fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        object.reset();
        CloseHandle(source);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    struct stat existing;
    if (::stat(target.c_str(), &existing) == 0)
    {
        DWORD error = ERROR_SUCCESS;
        // Device and inode numbers identify the file, so a hard link or a symbolic link to the
        // source is caught too.
        if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
            error = ERROR_SHARING_VIOLATION; // a file cannot be copied onto itself
        else if (failIfExists)
            error = ERROR_FILE_EXISTS;
        if (error != ERROR_SUCCESS)
        {
            object.reset();
            CloseHandle(source);
            SetLastError(error);
            return FALSE;
        }
    }
    // Passes the overwrite rule on to the commit, as a target may have appeared since the check
    // above.
    BOOL ok = CopyInto(object->fd, st, newFileName, !failIfExists);
    // Read before CloseHandle, which may replace the last error.
    DWORD error = GetLastError();
    object.reset();
    CloseHandle(source);
    SetLastError(ok ? ERROR_SUCCESS : error);
    return ok;
}

BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags)
{
    std::string from = NativePath(existingFileName);
    std::string to = NativePath(newFileName);
    if (from.empty() || to.empty())
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    struct stat source;
    // lstat, so that a link is moved as itself and not its target.
    if (::lstat(from.c_str(), &source) != 0)
    {
        SetLastErrorForPath(errno, from);
        return FALSE;
    }
    if (!OpenHandlesShare(from, FILE_SHARE_DELETE))
        return FALSE;
    bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    struct stat existing;
    // Two names of the same file skip these checks and leave the outcome to the rename: a plain
    // rename does nothing and succeeds, while RENAME_NOREPLACE fails with EEXIST.
    if (::lstat(to.c_str(), &existing) == 0 &&
        !(existing.st_dev == source.st_dev && existing.st_ino == source.st_ino))
    {
        if (!replace)
        {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        // rename needs write permission on the folder only and would replace a read-only file, so
        // the Windows refusal is made here. An existing folder is never replaced, even an empty
        // one.
        if (S_ISDIR(existing.st_mode) || (S_ISREG(existing.st_mode) && !(existing.st_mode & S_IWUSR)))
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (!OpenHandlesShare(to, FILE_SHARE_DELETE))
            return FALSE;
    }
    // Without the replace flag the system itself checks for the target in the same step, so a file
    // created since the lstat above is not overwritten.
    int rc = replace ? ::rename(from.c_str(), to.c_str())
                     : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc == 0)
    {
        if (flags & MOVEFILE_WRITE_THROUGH)
            SyncFolderOf(to);
        return TRUE;
    }
    int err = errno;
    if (err == EEXIST)
    {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (err != EXDEV)
    {
        // The source was found above, so ENOENT is put down to the target, most likely a missing
        // folder on its way.
        SetLastError(err == ENOTEMPTY ? ERROR_ACCESS_DENIED : ErrorForPath(err, err == ENOENT ? to : from));
        return FALSE;
    }
    // EXDEV means the target is on another file system. Only a regular file is copied across;
    // folders and links fail here.
    if (!(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(source.st_mode))
    {
        SetLastError(ERROR_NOT_SAME_DEVICE);
        return FALSE;
    }
    int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    BOOL copied = CopyInto(fd, source, newFileName, replace);
    ::close(fd);
    if (!copied)
        return FALSE;
    // The source goes only after the copy is committed, so the contents have a name throughout the
    // move.
    if (::unlink(from.c_str()) != 0)
    {
        // The source must stay the one copy: a move that cannot remove it is undone.
        int unlinkError = errno;
        ::unlink(to.c_str());
        SetLastErrorFromErrno(unlinkError);
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName)
{
    // Without the replace flag an existing target makes the move fail.
    return MoveFileExW(existingFileName, newFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL DeleteFileW(LPCWSTR fileName)
{
    std::string path = NativePath(fileName);
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
    {
        SetLastErrorForPath(path.empty() ? ENOENT : errno, path);
        return FALSE;
    }
    // unlink would remove a read-only file, as it needs rights on the folder only; Windows
    // refuses. A link passes this test and is itself removed, not its target.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!OpenHandlesShare(path, FILE_SHARE_DELETE))
        return FALSE;
    if (::unlink(path.c_str()) != 0)
    {
        SetLastErrorForPath(errno, path);
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES security)
{
    std::string path = NativePath(pathName);
    if (path.empty())
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (::mkdir(path.c_str(), 0777) != 0)
    {
        int err = errno;
        // The missing part is the parent, since mkdir makes one level only.
        SetLastError(err == EEXIST   ? ERROR_ALREADY_EXISTS
                     : err == ENOENT ? ERROR_PATH_NOT_FOUND
                                     : ErrorForPath(err, path));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR pathName)
{
    std::string path = NativePath(pathName);
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
    {
        SetLastErrorForPath(path.empty() ? ENOENT : errno, path);
        return FALSE;
    }
    if (S_ISLNK(st.st_mode))
    {
        // A link to a folder is removed as the folder entry it stands for.
        struct stat target;
        // A dangling link or a link to a file is no folder, so it is refused rather than unlinked.
        if (::stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
        {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        if (::unlink(path.c_str()) != 0)
        {
            SetLastErrorFromErrno(errno);
            return FALSE;
        }
        return TRUE;
    }
    if (::rmdir(path.c_str()) != 0)
    {
        int err = errno;
        // Systems may report a folder that is not empty with either code.
        SetLastError(err == ENOTDIR                        ? ERROR_DIRECTORY
                     : (err == ENOTEMPTY || err == EEXIST) ? ERROR_DIR_NOT_EMPTY
                                                           : ErrorForPath(err, path));
        return FALSE;
    }
    return TRUE;
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer)
{
    const char* env = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored, as it would change meaning with the current folder.
    std::string folder = env && *env == '/' ? env : "/tmp";
    // Callers append a file name directly, so the result ends in a slash: "/var/tmp" becomes
    // "/var/tmp/".
    if (folder.back() != '/')
        folder.push_back('/');
    return CopyOut(FromNative(folder), bufferLength, buffer);
}

DWORD CreatePrivateTempFolderW(LPCWSTR prefix, DWORD bufferLength, LPWSTR buffer)
{
    const char* env = std::getenv("TMPDIR");
    std::string folder = env && *env == '/' ? env : "/tmp";
    if (folder.back() != '/')
        folder.push_back('/');
    std::string pattern = folder + NativePath(prefix ? prefix : u"") + "XXXXXX";
    // A slash in the prefix would place the folder somewhere else. The search starts past the
    // temporary folder's own slashes, so it finds only one that the prefix brought in.
    if (pattern.find('/', folder.size()) != std::string::npos)
    {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    // mkdtemp replaces the six X in place and creates the folder with mode 0700, so pattern holds
    // the real name afterwards.
    if (!::mkdtemp(pattern.data()))
    {
        SetLastError(ErrorForPath(errno, pattern));
        return 0;
    }
    pattern.push_back('/');
    return CopyOut(FromNative(pattern), bufferLength, buffer);
}

UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName)
{
    std::u16string folder(U16View(pathName));
    struct stat st;
    if (folder.empty() || ::stat(NativePath(folder.c_str()).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    if (folder.back() != u'/')
        folder.push_back(u'/');
    // Only the first three units of the prefix count, as on Windows.
    folder += U16View(prefixString).substr(0, 3);
    auto make = [&](UINT value)
    {
        char hex[8];
        // Masking to 16 bits leaves at most four digits, so the array is large enough: 0x1A2B3
        // gives "A2B3".
        std::snprintf(hex, sizeof hex, "%X", value & 0xFFFFu);
        std::u16string name = folder + FromNative(hex) + u".tmp";
        return name;
    };
    auto put = [&](const std::u16string& name)
    {
        // MAX_PATH includes the terminator, so a name of exactly that length is already too long.
        if (name.size() >= MAX_PATH)
        {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return false;
        }
        if (tempFileName)
        {
            name.copy(tempFileName, name.size());
            tempFileName[name.size()] = 0;
        }
        return true;
    };
    // A number given by the caller only forms a name: no file is created and none is looked for.
    if (unique != 0)
    {
        if (!put(make(unique)))
            return 0;
        return unique & 0xFFFFu;
    }
    std::random_device seed;
    // Between 1 and 65535; the random start makes it unlikely that callers run through the same
    // taken names.
    UINT start = (seed() % 0xFFFFu) + 1;
    for (UINT step = 0; step < 0xFFFFu; ++step)
    {
        // From a start of 65535, step 0 gives 65535 and step 1 wraps to 1, so the loop tries each
        // value once.
        UINT value = (start + step - 1) % 0xFFFFu + 1; // 1..0xFFFF, never 0
        std::u16string name = make(value);
        if (name.size() >= MAX_PATH)
        {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        // CREATE_NEW tests and creates in one step, which reserves the name against other callers.
        HANDLE file =
            CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
        {
            // The empty file stays behind to hold the name; removing it is up to the caller.
            CloseHandle(file);
            put(name);
            SetLastError(ERROR_SUCCESS);
            return value;
        }
        // Only a taken name is worth another try. A failure such as a missing permission would
        // repeat for all 65535 values.
        if (GetLastError() != ERROR_FILE_EXISTS)
            return 0;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer)
{
    std::vector<char> native(PATH_MAX);
    while (!::getcwd(native.data(), native.size()))
    {
        // ERANGE means the buffer is too small, so it is doubled and the call repeated; any other
        // error ends the call.
        if (errno != ERANGE)
        {
            SetLastErrorFromErrno(errno);
            return 0;
        }
        native.resize(native.size() * 2);
    }
    return CopyOut(FromNative(native.data()), bufferLength, buffer);
}

BOOL SetCurrentDirectoryW(LPCWSTR pathName)
{
    std::string path = NativePath(pathName);
    if (path.empty() || ::chdir(path.c_str()) != 0)
    {
        int err = path.empty() ? ENOENT : errno;
        SetLastError(err == ENOENT || err == ENOTDIR
                         ? (err == ENOTDIR ? ERROR_DIRECTORY : ERROR_FILE_NOT_FOUND)
                         : Win32ErrorFromErrno(err));
        return FALSE;
    }
    return TRUE;
}

// Works on the text alone, apart from reading the current folder for a relative name: the path
// need not exist, and links are not resolved before ".." is applied.
DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart)
{
    std::u16string_view name = U16View(fileName);
    if (name.empty())
    {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::u16string full;
    if (name[0] != u'/')
    {
        // With no buffer the call returns the size including the terminator: 6 for "/home". The
        // text is then cut back to 5 units before the slash is added.
        DWORD need = GetCurrentDirectoryW(0, nullptr);
        if (need == 0)
            return 0;
        full.resize(need);
        GetCurrentDirectoryW(need, full.data());
        full.resize(need - 1);
        full.push_back(u'/');
    }
    full += name;
    // Noted now because splitting loses a final slash, which the result has to keep.
    bool trailing = full.size() > 1 && full.back() == u'/';
    std::vector<std::u16string> parts;
    size_t i = 0;
    while (i < full.size())
    {
        size_t next = full.find(u'/', i);
        if (next == std::u16string::npos)
            next = full.size();
        std::u16string part = full.substr(i, next - i);
        // At the root there is nothing left to remove and ".." is dropped: "/a/../../b" becomes
        // "/b". Empty parts from doubled slashes vanish below.
        if (part == u"..")
        {
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != u".")
            parts.push_back(std::move(part));
        i = next + 1;
    }
    std::u16string result;
    for (const auto& part : parts)
        result += u"/" + part;
    if (result.empty())
        result = u"/";
    else if (trailing)
        result.push_back(u'/');
    DWORD copied = CopyOut(result, bufferLength, buffer);
    // Equal only when the text was really copied, as a short buffer yields the size plus 1. For
    // "/a/b.txt" the last slash is at 2 and the file part starts at buffer + 3; a path ending in a
    // slash has none.
    if (filePart && buffer && copied == result.size())
    {
        size_t slash = result.find_last_of(u'/');
        *filePart = (trailing || slash + 1 >= result.size()) ? nullptr : buffer + slash + 1;
    }
    return copied;
}
