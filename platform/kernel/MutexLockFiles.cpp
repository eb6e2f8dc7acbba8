#include "platform/kernel/MutexLockFiles.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/RuntimeFolder.h"
#include "platform/kernel/Utf.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tvq::file
{
namespace
{
// Lock file names stay well inside NAME_MAX.
constexpr size_t kMaxEncodedName = 180;

int OpenLockFile(const std::string& path)
{
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

int LockRetrying(int fd, int operation)
{
    int result;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

// The name's hold: on release, the last holder of the user removes the file, under the guard
// so that no claim can open it meanwhile.
struct MutexHold
{
    std::string folder;
    std::string path;
    int fd = -1;

    ~MutexHold()
    {
        UniqueFd guard(OpenLockFile(folder + "/mutex.guard"));
        const bool guarded = guard.Get() >= 0 && LockRetrying(guard.Get(), LOCK_EX) == 0;
        if (guarded && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
};

std::uint64_t Fnv1a(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}
} // namespace

std::string MutexLockFileName(std::u16string_view name)
{
    const std::string utf8 = Utf16ToUtf8(name);
    std::string encoded = "mutex-";
    for (unsigned char c : utf8)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        if (plain)
            encoded.push_back(static_cast<char>(c));
        else
        {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            encoded += escaped;
        }
    }
    if (encoded.size() > kMaxEncodedName)
    {
        char hash[20];
        std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a(utf8)));
        encoded = encoded.substr(0, kMaxEncodedName - 17) + hash;
    }
    return encoded + ".lock";
}

std::shared_ptr<void> ClaimMutexLockFile(std::u16string_view name, bool& heldElsewhere)
{
    heldElsewhere = false;
    const std::string folder = PerUserRuntimeFolder();
    if (folder.empty())
        return nullptr;
    UniqueFd guard(OpenLockFile(folder + "/mutex.guard"));
    if (guard.Get() < 0 || LockRetrying(guard.Get(), LOCK_EX) != 0)
        return nullptr;
    auto hold = std::make_shared<MutexHold>();
    hold->folder = folder;
    hold->path = folder + "/" + MutexLockFileName(name);
    UniqueFd file(OpenLockFile(hold->path));
    if (file.Get() < 0)
        return nullptr;
    heldElsewhere = ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0;
    // Turning the exclusive test into the shared hold is not atomic, but the guard keeps other
    // claims out until it is done.
    if (LockRetrying(file.Get(), LOCK_SH) != 0)
    {
        heldElsewhere = false;
        return nullptr;
    }
    hold->fd = file.Release();
    return hold;
}
} // namespace tvq::file
