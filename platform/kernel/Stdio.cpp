/*
 * Opens files named by UTF-16 paths, turning the Windows runtime's mode strings and flag bits into
 * their POSIX counterparts and the path into UTF-8. Both openers reject a null or empty path with
 * EINVAL before calling the system, and both ask for close-on-exec.
 */
#include "platform/kernel/Stdio.h"

#include "platform/kernel/Utf.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

FILE* _wfopen(const WCHAR* path, const WCHAR* mode)
{
    if (!path || !*path || !mode || !*mode)
    {
        errno = EINVAL;
        return nullptr;
    }
    std::string native;
    for (const WCHAR* c = mode; *c; ++c)
    {
        // N asks for a stream that is not inherited, which the e appended below gives every
        // stream, so "rbN" becomes "re".
        if (*c == u't' || *c == u'b' || *c == u'N')
            continue;
        if (*c == u',') // the runtime's ", ccs=..." encodings are not offered
            break;
        if (*c > 0x7F)
        {
            errno = EINVAL;
            return nullptr;
        }
        native.push_back(static_cast<char>(*c));
    }
    native += "e"; // close-on-exec
    return std::fopen(Utf16ToUtf8(U16View(path)).c_str(), native.c_str());
}

int _wopen(const WCHAR* path, int flags, int permission)
{
    if (!path || !*path)
    {
        errno = EINVAL;
        return -1;
    }
    int native = O_CLOEXEC | O_NOCTTY;
    switch (flags & (_O_WRONLY | _O_RDWR))
    {
    case _O_WRONLY:
        native |= O_WRONLY;
        break;
    case _O_RDWR:
        native |= O_RDWR;
        break;
    default:
        native |= O_RDONLY;
        break;
    }
    if (flags & _O_APPEND)
        native |= O_APPEND;
    if (flags & _O_CREAT)
        native |= O_CREAT;
    if (flags & _O_TRUNC)
        native |= O_TRUNC;
    if (flags & _O_EXCL)
        native |= O_EXCL;
    // Read permission always; write permission as asked, both left to the process's mask for others.
    const mode_t mode = (permission & _S_IWRITE) ? 0666 : 0444;
    int descriptor;
    // A signal can interrupt the open before it finishes; it is then tried again, while other
    // errors reach the caller as -1 with errno set.
    do
        descriptor = ::open(Utf16ToUtf8(U16View(path)).c_str(), native, mode);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

int _close(int descriptor)
{
    return ::close(descriptor);
}
