/*
 * Carries out shell copy, move, rename and delete requests on native paths. SHFileOperationW
 * checks the request and hands it to CopyOrMove, Rename or Delete. Copy, move and delete first
 * turn the source list into existing paths through ExpandSources, so a missing source is reported
 * before any item is touched. CopyOrMove then settles each item's target name and any clash, and
 * only after that do the recursive CopyTree and MoveTree run, since they merge into folders and
 * overwrite files without asking. Errors travel up as Windows codes, and the first one ends the
 * whole operation.
 */
#include "platform/shell/ShellFileOp.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/shell/Trash.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tvq::file;

namespace
{
// Splits a double-NUL-terminated list: "a", NUL, "b", NUL, NUL gives two items. A null pointer, or
// a list that starts with NUL, gives none.
std::vector<std::u16string> ParseList(LPCWSTR list)
{
    std::vector<std::u16string> items;
    if (!list)
        return items;
    while (*list)
    {
        std::u16string item(U16View(list));
        // Steps over the item and its NUL. This has to come before the move below, which leaves
        // the item's size unspecified.
        list += item.size() + 1;
        items.push_back(std::move(item));
    }
    return items;
}

// Expects a path without a trailing slash: "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives
// ".".
std::string Parent(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops trailing slashes so that Parent and BaseName see the real last component; "/a//" becomes
// "/a", while a lone "/" stays.
std::string Trimmed(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Looks at the name itself without following a symbolic link, so a dangling link still counts as
// existing.
bool LStat(const std::string& path, struct stat& st)
{
    return ::lstat(path.c_str(), &st) == 0;
}

// Follows links, unlike LStat: a symbolic link to a folder is a folder here.
bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads all the names before returning, so callers can delete or move the entries without
// disturbing a directory scan in progress. Sorting by bytes makes the order of work, and thus
// which failure comes first, repeatable.
std::vector<std::string> Children(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (dirent* entry = ::readdir(dir))
        {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(std::move(name));
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool HasWildcard(const std::string& name)
{
    return name.find_first_of("*?") != std::string::npos;
}

// The sources with their wildcards expanded; FOF_FILESONLY keeps only the files a wildcard finds.
DWORD ExpandSources(const std::vector<std::u16string>& list, bool filesOnly, std::vector<std::string>& out)
{
    for (const auto& entry : list)
    {
        std::string path = Trimmed(NativePath(entry.c_str()));
        std::string name = BaseName(path);
        if (!HasWildcard(name))
        {
            // A literal name must exist, but a wildcard that matches nothing adds nothing and is
            // no error, so the operation can succeed without doing any work.
            struct stat st;
            if (!LStat(path, st))
                return ErrorForPath(errno, path);
            out.push_back(path);
            continue;
        }
        std::string folder = path.find('/') == std::string::npos ? "." : Parent(path);
        if (!IsFolder(folder))
            return ERROR_PATH_NOT_FOUND;
        std::u16string pattern = FromNative(name);
        for (const auto& child : Children(folder))
        {
            if (!MatchFileNamePattern(pattern, FromNative(child)))
                continue;
            // The root needs its own case, otherwise a child of "/" would come out as "//child".
            std::string full = folder == "/" ? "/" + child : folder + "/" + child;
            if (filesOnly && IsFolder(full))
                continue;
            out.push_back(full);
        }
    }
    return ERROR_SUCCESS;
}

// "stem - Copy.ext", then "stem - Copy (2).ext" and so on, the first name that is free.
std::string CollisionName(const std::string& target)
{
    std::string folder = Parent(target);
    std::string name = BaseName(target);
    size_t dot = name.find_last_of('.');
    // Only the last dot starts the extension, and a leading dot does not: "a.tar.gz" becomes
    // "a.tar - Copy.gz" and ".profile" becomes ".profile - Copy".
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    for (int n = 1; n < 10000; ++n)
    {
        std::string candidate =
            folder + "/" + stem + " - Copy" + (n > 1 ? " (" + std::to_string(n) + ")" : "") + ext;
        struct stat st;
        if (!LStat(candidate, st))
            return candidate;
    }
    return {};
}

// A comparison of text alone. The slash added to the outer path keeps "/a/bc" from counting as
// inside "/a/b"; equal paths do count as inside, so the caller has to exclude them itself.
bool IsInside(const std::string& inner, const std::string& outer)
{
    return inner == outer || inner.rfind(outer == "/" ? outer : outer + "/", 0) == 0;
}

// Copies by the type LStat reports: folders recurse, links are recreated as links rather than
// followed, and the rest goes through CopyFileW. A failure part way leaves what was already copied
// in place.
DWORD CopyTree(const std::string& from, const std::string& to)
{
    struct stat st;
    if (!LStat(from, st))
        return ErrorForPath(errno, from);
    if (S_ISDIR(st.st_mode))
    {
        // An existing target folder is merged into; an existing file of that name is an error.
        if (::mkdir(to.c_str(), 0777) != 0 && !(errno == EEXIST && IsFolder(to)))
            return errno == EEXIST ? static_cast<DWORD>(ERROR_ALREADY_EXISTS) : ErrorForPath(errno, to);
        for (const auto& child : Children(from))
        {
            DWORD error = CopyTree(from + "/" + child, to + "/" + child);
            if (error != ERROR_SUCCESS)
                return error;
        }
        return ERROR_SUCCESS;
    }
    if (S_ISLNK(st.st_mode))
    {
        char target[4096];
        // readlink writes no NUL, so one byte of the buffer is held back for the terminator set
        // below.
        ssize_t n = ::readlink(from.c_str(), target, sizeof target - 1);
        if (n < 0)
            return Win32ErrorFromErrno(errno);
        target[n] = 0;
        ::unlink(to.c_str());
        // symlink refuses a name that exists, which is why the target was unlinked first. That
        // unlink may fail simply because there was nothing to remove, so its result is not looked
        // at.
        return ::symlink(target, to.c_str()) == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(errno);
    }
    if (IsFolder(to))
        return ERROR_ALREADY_EXISTS;
    std::u16string wideFrom = FromNative(from), wideTo = FromNative(to);
    // FALSE lets the copy replace an existing file; CopyOrMove has already decided that this is
    // wanted.
    return CopyFileW(wideFrom.c_str(), wideTo.c_str(), FALSE) ? ERROR_SUCCESS : GetLastError();
}

// Empties a folder depth first, because rmdir takes only empty ones. As the type comes from LStat,
// a link to a folder is removed as a link and the contents behind it are left alone. A read-only
// file first gains the owner's write bit, for example 0444 becomes 0644.
DWORD DeleteTree(const std::string& path)
{
    struct stat st;
    if (!LStat(path, st))
        return ErrorForPath(errno, path);
    if (S_ISDIR(st.st_mode))
    {
        for (const auto& child : Children(path))
        {
            DWORD error = DeleteTree(path + "/" + child);
            if (error != ERROR_SUCCESS)
                return error;
        }
        return ::rmdir(path.c_str()) == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(errno);
    }
    // The shell deletes read-only files too, once confirmed.
    if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
    std::u16string wide = FromNative(path);
    return DeleteFileW(wide.c_str()) ? ERROR_SUCCESS : GetLastError();
}

// Moves by a plain rename where it can and falls back to moving the children one by one. A failure
// in the fallback leaves the tree split between both places, with the source folder still there.
DWORD MoveTree(const std::string& from, const std::string& to, bool replace)
{
    struct stat st, target;
    if (!LStat(from, st))
        return ErrorForPath(errno, from);
    // Device and inode together identify a file, so two spellings of one file are recognized even
    // when the paths differ as text.
    bool exists = LStat(to, target);
    if (exists && target.st_dev == st.st_dev && target.st_ino == st.st_ino)
        return ERROR_SUCCESS; // already there
    if (S_ISDIR(st.st_mode))
    {
        if (exists && !S_ISDIR(target.st_mode))
            return ERROR_ALREADY_EXISTS;
        if (!exists && ::rename(from.c_str(), to.c_str()) == 0)
            return ERROR_SUCCESS;
        // When the target did not exist, the rename above was tried and errno is its result. Only
        // EXDEV, a different file system, leads on to the item-by-item move.
        if (!exists && errno != EXDEV)
            return Win32ErrorFromErrno(errno);
        // Into an existing folder, or onto another file system: item by item, then the folder.
        if (!exists && ::mkdir(to.c_str(), 0777) != 0)
            return ErrorForPath(errno, to);
        for (const auto& child : Children(from))
        {
            DWORD error = MoveTree(from + "/" + child, to + "/" + child, replace);
            if (error != ERROR_SUCCESS)
                return error;
        }
        // Succeeds only once every child has left the source folder.
        return ::rmdir(from.c_str()) == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(errno);
    }
    std::u16string wideFrom = FromNative(from), wideTo = FromNative(to);
    // MOVEFILE_COPY_ALLOWED lets a single file cross to another file system, where a rename
    // cannot.
    DWORD flags = MOVEFILE_COPY_ALLOWED | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), flags) ? ERROR_SUCCESS : GetLastError();
}

int CopyOrMove(LPSHFILEOPSTRUCTW op, bool move)
{
    std::vector<std::string> sources;
    bool filesOnly = (op->fFlags & FOF_FILESONLY) != 0;
    DWORD error = ExpandSources(ParseList(op->pFrom), filesOnly, sources);
    if (error != ERROR_SUCCESS)
        return static_cast<int>(error);
    std::vector<std::u16string> targets = ParseList(op->pTo);
    bool multi = (op->fFlags & FOF_MULTIDESTFILES) != 0;
    // The count is taken after wildcards are expanded: with FOF_MULTIDESTFILES, three sources
    // accept three targets or one, but not two. Without the flag only the first target is used.
    if (targets.empty() || (multi && targets.size() != sources.size() && targets.size() != 1))
        return ERROR_INVALID_PARAMETER;
    bool confirmless = (op->fFlags & FOF_NOCONFIRMATION) != 0;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        const std::string& source = sources[i];
        std::string to = Trimmed(NativePath(targets[multi && targets.size() > 1 ? i : 0].c_str()));
        // Per-item targets name the copies themselves (a file aimed at a folder goes into it);
        // one target is a folder to put the items into, or the new name of a single item.
        bool perItem = multi && targets.size() > 1;
        std::string target;
        // With sources "/x/a" and "/x/b" and the single target "/d", the items become "/d/a" and
        // "/d/b" even if "/d" does not exist yet; a lone source "/x/a" would become "/d" itself.
        if (perItem)
            target = IsFolder(to) && !IsFolder(source) ? to + "/" + BaseName(source) : to;
        else if (IsFolder(to) || sources.size() > 1)
            target = to + "/" + BaseName(source);
        else
            target = to;
        if (MakeFolders(Parent(target), 0777) != 0)
            return static_cast<int>(ERROR_PATH_NOT_FOUND);
        // CopyTree makes the target folder before it lists the source, so a copy into itself would
        // find its own new folder and keep descending.
        if (IsFolder(source) && IsInside(target, source) && target != source)
            return ERROR_INVALID_PARAMETER; // a folder cannot go into itself
        struct stat st;
        if (LStat(target, st))
        {
            // Moving an item onto itself is already done, while copying it onto itself always
            // makes a "- Copy" name, whatever the flags say.
            bool same = target == source;
            if (move && same)
                continue;
            if (same || (op->fFlags & FOF_RENAMEONCOLLISION))
                target = CollisionName(target);
            else if (!confirmless)
            {
                op->fAnyOperationsAborted = TRUE;
                return ERROR_CANCELLED;
            }
        }
        error = move ? MoveTree(source, target, true) : CopyTree(source, target);
        if (error != ERROR_SUCCESS)
            return static_cast<int>(error);
    }
    return ERROR_SUCCESS;
}

// Takes exactly one source and one target and expands no wildcards.
int Rename(LPSHFILEOPSTRUCTW op)
{
    std::vector<std::u16string> from = ParseList(op->pFrom), to = ParseList(op->pTo);
    if (from.size() != 1 || to.size() != 1)
        return ERROR_INVALID_PARAMETER;
    std::string source = Trimmed(NativePath(from[0].c_str()));
    std::string target = Trimmed(NativePath(to[0].c_str()));
    // A target without a slash stays in the source's folder: "/a/x" renamed to "y" gives "/a/y".
    if (target.find('/') == std::string::npos)
        target = Parent(source) + "/" + target;
    struct stat st, existing;
    if (!LStat(source, st))
        return static_cast<int>(ErrorForPath(errno, source));
    // A target that is the same file is let through, so a change of letter case works on a file
    // system that ignores case.
    if (LStat(target, existing) && !(existing.st_dev == st.st_dev && existing.st_ino == st.st_ino))
        return ERROR_ALREADY_EXISTS;
    std::u16string wideFrom = FromNative(source), wideTo = FromNative(target);
    return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), 0) ? ERROR_SUCCESS
                                                            : static_cast<int>(GetLastError());
}

int Delete(LPSHFILEOPSTRUCTW op)
{
    std::vector<std::string> items;
    DWORD error = ExpandSources(ParseList(op->pFrom), (op->fFlags & FOF_FILESONLY) != 0, items);
    if (error != ERROR_SUCCESS)
        return static_cast<int>(error);
    for (const auto& item : items)
    {
        if (op->fFlags & FOF_ALLOWUNDO)
        {
            std::u16string wide = FromNative(item);
            if (!MoveToTrashW(wide.c_str()))
                return static_cast<int>(GetLastError());
        }
        else if ((error = DeleteTree(item)) != ERROR_SUCCESS)
            return static_cast<int>(error);
    }
    return ERROR_SUCCESS;
}
} // namespace

int SHFileOperationW(LPSHFILEOPSTRUCTW operation)
{
    // Also refuses an empty source list, whose first character is already the final NUL.
    if (!operation || !operation->pFrom || !*operation->pFrom)
        return ERROR_INVALID_PARAMETER;
    // Cleared on each call, because only a stopped copy or move sets it.
    operation->fAnyOperationsAborted = FALSE;
    switch (operation->wFunc)
    {
    case FO_COPY:
        return CopyOrMove(operation, false);
    case FO_MOVE:
        return CopyOrMove(operation, true);
    case FO_RENAME:
        return Rename(operation);
    case FO_DELETE:
        return Delete(operation);
    default:
        return ERROR_INVALID_PARAMETER;
    }
}
