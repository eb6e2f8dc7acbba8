/*
 * Takes a snapshot of a folder's matching names and hands it out one record at a time.
 * FindFirstFileW splits the given name at its last slash, opens the folder, matches and sorts the
 * names, and has FillEntry turn them into records that a FindObject keeps behind a kernel handle.
 * FindNextFileW then walks that stored list by index, so changes made to the folder after the
 * first call do not show. FindClose releases the handle.
 */
#include "platform/kernel/Find.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tvq::file;

namespace
{
// The snapshot behind a search handle. It is registered with at least one record, because a search
// without matches gets no handle.
class FindObject : public KernelObject
{
public:
    std::vector<WIN32_FIND_DATAW> entries;
    // FindFirstFileW sets this to 1, having handed out record 0 itself.
    size_t next = 0;
};

// Describes one name relative to the open folder. False drops the entry: its name is too long for
// the record, or it can no longer be asked about, for example because it was deleted after the
// listing.
bool FillEntry(int folder, const std::string& name, const std::u16string& wide, WIN32_FIND_DATAW& data)
{
    // cFileName holds MAX_PATH units including the NUL, so this test keeps the copy at the end in
    // bounds.
    if (wide.size() >= MAX_PATH)
        return false;
    struct stat st;
    DWORD attributes = 0;
    if (::fstatat(folder, name.c_str(), &st, 0) != 0)
    {
        // The call above follows links and so fails for a link whose target is gone. Such a link
        // is still listed, described by its own status.
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    }
    else
    {
        // A symbolic link is marked as Windows marks its links, so that walks can refuse to follow it.
        struct stat link;
        if (::fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode))
            attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    }
    data = WIN32_FIND_DATAW{};
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!(st.st_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    // "." and ".." begin with a dot but are not hidden.
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    data.dwFileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    struct statx stx = {};
    // The change time stands in where the file system reports no birth time.
    timespec birth = st.st_ctim;
    if (::statx(folder, name.c_str(), 0, STATX_BTIME, &stx) == 0 && (stx.stx_mask & STATX_BTIME))
        birth = timespec{static_cast<time_t>(stx.stx_btime.tv_sec), static_cast<long>(stx.stx_btime.tv_nsec)};
    data.ftCreationTime = U64ToFileTime(FileTimeFromTimespec(birth));
    data.ftLastAccessTime = U64ToFileTime(FileTimeFromTimespec(st.st_atim));
    data.ftLastWriteTime = U64ToFileTime(FileTimeFromTimespec(st.st_mtim));
    if (!S_ISDIR(st.st_mode))
    {
        // The size is split into two halves: 5 GiB (0x140000000) gives high 1 and low 0x40000000.
        // Folders keep 0.
        auto size = static_cast<ULONGLONG>(st.st_size);
        data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    }
    wide.copy(data.cFileName, wide.size());
    data.cFileName[wide.size()] = 0;
    return true;
}

bool HasWildcard(std::u16string_view pattern)
{
    return pattern.find_first_of(u"*?") != std::u16string_view::npos;
}
} // namespace

bool MatchFileNamePattern(std::u16string_view pattern, std::u16string_view name)
{
    if (pattern == u"*.*")
        pattern = u"*";
    // Iterative match with one backtrack point: linear in practice, never exponential.
    size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n]))
        {
            ++p;
            ++n;
        }
        else if (p < pattern.size() && pattern[p] == u'*')
        {
            // Remembers the star and lets it match nothing at first; the branch below widens it
            // when the rest does not fit.
            starP = p++;
            starN = n;
        }
        else if (starP != std::u16string_view::npos)
        {
            // Lets the last star take one more unit and retries behind it. For "a*c" and "abcbc"
            // the star first covers "b", the "c" then matches too early, and the star grows to
            // "bcb" before the final "c" fits.
            p = starP + 1;
            n = ++starN;
        }
        else
            return false;
    }
    // The name is used up, so what is left of the pattern may only be stars, which match nothing.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData)
{
    std::u16string_view whole = U16View(fileName);
    size_t slash = whole.find_last_of(u'/');
    std::u16string folder16 =
        slash == std::u16string_view::npos ? u"." : std::u16string(whole.substr(0, slash));
    // For "/x" the part before the slash is empty, which has to mean the root and not an empty
    // path.
    if (slash == 0)
        folder16.assign(1, u'/');
    std::u16string_view pattern = slash == std::u16string_view::npos ? whole : whole.substr(slash + 1);
    if (!findData || pattern.empty())
    {
        SetLastError(pattern.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string folder = NativePath(folder16.c_str());
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto object = std::make_shared<FindObject>();
    // Without a wildcard the one name is asked for directly and the folder is not read.
    if (!HasWildcard(pattern))
    {
        std::string name = NativePath(std::u16string(pattern).c_str());
        WIN32_FIND_DATAW data;
        if (FillEntry(dirFd, name, std::u16string(pattern), data))
            object->entries.push_back(data);
    }
    else if (DIR* dir = ::fdopendir(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0)))
    {
        // The stream reads through a duplicate descriptor because closedir closes its own, while
        // FillEntry still needs dirFd afterwards. The root is listed without "." and "..".
        bool root = folder == "/";
        std::vector<std::pair<std::u16string, std::string>> names;
        while (dirent* entry = ::readdir(dir))
        {
            std::string name = entry->d_name;
            if (root && (name == "." || name == ".."))
                continue;
            std::u16string wide = FromNative(name);
            if (MatchFileNamePattern(pattern, wide))
                names.emplace_back(std::move(wide), std::move(name));
        }
        ::closedir(dir);
        auto rank = [](const std::u16string& n) { return n == u"." ? 0 : n == u".." ? 1 : 2; };
        std::sort(names.begin(), names.end(),
                  [&](const auto& a, const auto& b)
                  {
                      int ra = rank(a.first), rb = rank(b.first);
                      return ra != rb ? ra < rb : a.first < b.first;
                  });
        for (const auto& [wide, name] : names)
        {
            WIN32_FIND_DATAW data;
            if (FillEntry(dirFd, name, wide, data))
                object->entries.push_back(data);
        }
    }
    ::close(dirFd);
    if (object->entries.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *findData = object->entries[0];
    object->next = 1;
    SetLastError(ERROR_SUCCESS);
    return RegisterKernelObject(std::move(object));
}

BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData)
{
    auto object = LookupKernelObjectAs<FindObject>(findFile);
    if (!object)
        return FALSE;
    // The index stays at the end, so further calls keep answering ERROR_NO_MORE_FILES.
    if (object->next >= object->entries.size())
    {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    // Without a record to fill, the entry is skipped.
    if (findData)
        *findData = object->entries[object->next];
    ++object->next;
    return TRUE;
}

BOOL FindClose(HANDLE findFile)
{
    // Checks the kind of the handle first, so that a handle that is no search is not closed here.
    if (!LookupKernelObjectAs<FindObject>(findFile))
        return FALSE;
    return CloseHandle(findFile);
}
