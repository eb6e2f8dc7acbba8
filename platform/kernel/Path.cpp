#include "platform/kernel/Path.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/Utf.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace tvq::file
{
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home == '/')
        return home;
    if (passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir == '/')
        return entry->pw_dir;
    return "/";
}

std::string XdgBaseFolder(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (value && *value == '/')
        return value;
    std::string home = HomeFolder();
    return (home == "/" ? "" : home) + "/" + fallback;
}
} // namespace tvq::file
