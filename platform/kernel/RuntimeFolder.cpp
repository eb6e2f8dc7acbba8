/*
 * Picks and prepares the folder for the user's sockets and locks. PerUserRuntimeFolder tries its
 * candidates in order and returns the first that is short enough and that MakePrivateFolder
 * accepts.
 */
#include "platform/kernel/RuntimeFolder.h"

#include "platform/kernel/FileInternal.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tvq::file
{
namespace
{
// Room left in a socket address for "/<pid>.sock".
constexpr size_t kSocketNameRoom = 1 + 10 + 5;
} // namespace

bool MakePrivateFolder(const std::string& folder)
{
    if (MakeFolders(folder, 0700) != 0)
        return false;
    struct stat info{};
    // lstat, so that a symbolic link is refused instead of followed.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    // Mode 0755 & 077 leaves 055, so it is narrowed to 0700.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

std::string PerUserRuntimeFolder()
{
    std::string candidates[3];
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        candidates[0] = std::string(runtime) + "/Orvanta";
    candidates[1] = XdgBaseFolder("XDG_CONFIG_HOME", ".config") + "/Orvanta/run";
    candidates[2] = "/tmp/tvq-" + std::to_string(::geteuid());
    // The length is tested first, so a folder too long for a socket path is not even created. The
    // strict comparison leaves a byte for the terminating null.
    for (const std::string& folder : candidates)
        if (!folder.empty() && folder.size() + kSocketNameRoom < sizeof(sockaddr_un{}.sun_path) &&
            MakePrivateFolder(folder))
            return folder;
    return {};
}
} // namespace tvq::file
