/*
 * Answers questions about UTF-16 paths whose separator and root are the slash. Only the existence
 * test asks the file system; the other functions work on the characters alone, some of them in
 * place.
 */
#include "platform/Path.h"

#include "platform/FileInternal.h"
#include "platform/Utf.h"

#include <sys/stat.h>

using namespace tvq::file;

BOOL PathFileExistsW(LPCWSTR path)
{
    std::string native = NativePath(path);
    struct stat st;
    return !native.empty() && ::stat(native.c_str(), &st) == 0;
}

LPWSTR PathAddBackslashW(LPWSTR path)
{
    if (!path)
        return nullptr;
    size_t length = U16View(path).size();
    if (length == 0 || path[length - 1] == u'/')
        return path + length;
    // Slash and terminator must both fit: with MAX_PATH at 260, a length of 258 passes and 259
    // returns null with the path untouched.
    if (length + 1 >= MAX_PATH)
        return nullptr;
    path[length] = u'/';
    path[length + 1] = 0;
    return path + length + 1;
}

LPWSTR PathFindFileNameW(LPCWSTR path)
{
    if (!path)
        return nullptr;
    LPCWSTR name = path;
    for (LPCWSTR p = path; *p; ++p)
    {
        // A separator that ends the path belongs to the last component.
        if (*p == u'/' && p[1] != 0)
            name = p + 1;
    }
    return const_cast<LPWSTR>(name);
}

BOOL PathStripToRootW(LPWSTR path)
{
    if (!path)
        return FALSE;
    // Any absolute path keeps just its slash; a relative one is emptied.
    if (path[0] == u'/')
    {
        path[1] = 0;
        return TRUE;
    }
    path[0] = 0;
    return FALSE;
}

LPCWSTR PathSkipRootW(LPCWSTR path)
{
    if (!path || path[0] != u'/')
        return nullptr;
    while (*path == u'/')
        ++path;
    return path;
}
