/*
 * Replaces a file's contents in one step by writing a temporary beside it and renaming that over
 * the target. Begin creates the temporary, the caller writes through the handle, and Commit
 * flushes, sets the permissions and renames; Discard or the destructor drops an unfinished save.
 * The target keeps its old contents until the rename. SaveFileContents runs the whole sequence for
 * a block of memory.
 */
#include "platform/kernel/SafeSave.h"

#include "platform/kernel/File.h"
#include "platform/kernel/FileInternal.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace tvq::file;

namespace
{
// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives the current folder.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A hidden name beside the target that says whose temporary it is; the target's name is cut at a
// character boundary so that the whole name stays within the file system's 255 bytes.
std::string TemporaryName(const std::string& target, std::mt19937& random)
{
    // The folder part is kept with its slash, because a rename works only within one file system.
    size_t slash = target.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // With the dot, ".tvq-" and 8 random characters, 200 bytes make a name of at most 214. The
    // loop then steps back over UTF-8 continuation bytes (10xxxxxx) so that no character is split.
    size_t cut = std::min<size_t>(name.size(), 200);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    name.resize(cut);
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i)
        suffix.push_back(kDigits[random() % 36]);
    return folder + "." + name + ".tvq-" + suffix;
}

// Makes the rename itself durable, since a new directory entry is not covered by syncing the file.
// Failures are ignored: the new contents are already in place by then.
void SyncFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

SafeSaveFile::~SafeSaveFile()
{
    Discard();
}

// Starts a save, dropping one still open. Members are set only once the temporary exists, so after
// a failure there is nothing to commit.
BOOL SafeSaveFile::Begin(LPCWSTR target)
{
    Discard();
    m_mode = -1;
    std::string native = NativePath(target);
    if (native.empty() || native.back() == '/')
    {
        SetLastError(native.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
        return FALSE;
    }
    struct stat st;
    // A rename onto a link would replace the link itself, so the file it leads to becomes the
    // target.
    if (::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    {
        char resolved[PATH_MAX];
        if (::realpath(native.c_str(), resolved))
            native = resolved;
    }
    if (::stat(native.c_str(), &st) == 0)
    {
        // A rename needs write permission only on the folder, so a read-only file has to be
        // refused explicitly here.
        if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR))
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (!OpenHandlesShare(native, FILE_SHARE_WRITE))
            return FALSE;
    }
    struct stat folder;
    if (::stat(FolderOf(native).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        std::u16string temporary = FromNative(TemporaryName(native, random));
        HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
        {
            m_handle = handle;
            m_target = U16View(target);
            m_temporary = std::move(temporary);
            m_replaced = native;
            return TRUE;
        }
        // Only a name collision is worth another random name; other errors would repeat.
        if (GetLastError() != ERROR_FILE_EXISTS)
            return FALSE;
    }
    return FALSE;
}

BOOL SafeSaveFile::Commit(bool replaceExisting)
{
    if (!IsActive())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Flushed before the rename, so that a crash cannot leave the target's name on contents that
    // were not yet written. The error is kept aside because Discard makes calls that may change
    // it.
    if (!FlushFileBuffers(m_handle))
    {
        DWORD error = GetLastError();
        Discard();
        SetLastError(error);
        return FALSE;
    }
    auto object = LookupKernelObjectAs<FileObject>(m_handle);
    struct stat old;
    // A mode of 0 or more is applied as it is; -1, set by Begin, means taking owner and mode from
    // the file being replaced. The owner comes first because changing it can clear the set-user
    // and set-group bits. The mask drops the file type: 0100640 becomes 0640.
    if (object && m_mode >= 0)
        ::fchmod(object->fd, static_cast<mode_t>(m_mode));
    else if (object && ::stat(m_replaced.c_str(), &old) == 0)
    {
        {
            // Keep who may read the file: a private settings file must not become world-readable.
            if (::fchown(object->fd, old.st_uid, old.st_gid) != 0)
            {
                // Another owner cannot be given by an ordinary user; the permissions still apply.
            }
            ::fchmod(object->fd, old.st_mode & 07777);
        }
    }
    object.reset();
    HANDLE handle = m_handle;
    // Cleared before closing, so that a later Discard does not close the handle a second time.
    m_handle = INVALID_HANDLE_VALUE;
    CloseHandle(handle);
    std::string temporary = NativePath(m_temporary.c_str());
    // rename replaces an existing target atomically; with RENAME_NOREPLACE the kernel refuses one
    // instead, leaving no gap between a check and the rename.
    int rc = replaceExisting
                 ? ::rename(temporary.c_str(), m_replaced.c_str())
                 : ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, m_replaced.c_str(), RENAME_NOREPLACE);
    if (rc != 0)
    {
        // errno is turned into an error code before unlink can overwrite it.
        DWORD error = ErrorForPath(errno, m_replaced);
        ::unlink(temporary.c_str());
        m_temporary.clear();
        SetLastError(error);
        return FALSE;
    }
    m_temporary.clear();
    SyncFolder(FolderOf(m_replaced));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// May be called repeatedly and after a successful Commit, since the members it acts on are cleared
// as they are dealt with.
void SafeSaveFile::Discard()
{
    if (m_handle != INVALID_HANDLE_VALUE)
    {
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    if (!m_temporary.empty())
    {
        ::unlink(NativePath(m_temporary.c_str()).c_str());
        m_temporary.clear();
    }
}

BOOL SaveFileContents(LPCWSTR target, const void* data, size_t size)
{
    SafeSaveFile save;
    if (!save.Begin(target))
        return FALSE;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    // A size of 0 skips the loop and commits an empty file, so data may be null then.
    while (size > 0)
    {
        // WriteFile counts in a DWORD, so larger blocks go in pieces of 1 GiB: 2.5 GiB is written
        // as 1, 1 and 0.5.
        DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(save.Handle(), bytes, chunk, &written, nullptr) || written != chunk)
        {
            DWORD error = GetLastError();
            save.Discard();
            // A short write may come without an error code, yet the caller must not see FALSE
            // together with success.
            SetLastError(error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error);
            return FALSE;
        }
        bytes += chunk;
        size -= chunk;
    }
    return save.Commit();
}
