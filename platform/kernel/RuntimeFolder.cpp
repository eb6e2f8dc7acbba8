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

bool MakeFolders(const std::string& folder)
{
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1))
    {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}
} // namespace

bool MakePrivateFolder(const std::string& folder)
{
    if (!MakeFolders(folder))
        return false;
    struct stat info{};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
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
    for (const std::string& folder : candidates)
        if (!folder.empty() && folder.size() + kSocketNameRoom < sizeof(sockaddr_un{}.sun_path) &&
            MakePrivateFolder(folder))
            return folder;
    return {};
}
} // namespace tvq::file
