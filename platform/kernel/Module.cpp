#include "platform/kernel/Module.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/SystemLibraries.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The classic image base of a Windows program: any non-null value would do.
const HMODULE kProgramModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x00400000));

std::mutex g_overrideLock;
std::u16string g_overridePath;

std::u16string ProgramPath()
{
    {
        std::lock_guard guard(g_overrideLock);
        if (!g_overridePath.empty())
            return g_overridePath;
    }
    std::string link(256, '\0');
    for (;;)
    {
        ssize_t length = readlink("/proc/self/exe", link.data(), link.size());
        if (length < 0)
            return {};
        if (static_cast<size_t>(length) < link.size())
        {
            link.resize(static_cast<size_t>(length));
            return Utf8ToUtf16(link);
        }
        link.resize(link.size() * 2);
    }
}
} // namespace

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size)
{
    if (!IsProgramModule(module))
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!buffer && size > 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string path = ProgramPath();
    if (path.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (size == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= size)
    {
        path.copy(buffer, size - 1);
        buffer[size - 1] = u'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    path.copy(buffer, path.size());
    buffer[path.size()] = u'\0';
    return static_cast<DWORD>(path.size());
}

HMODULE GetModuleHandleW(LPCWSTR name)
{
    if (!name)
        return kProgramModule;
    // The built-in system libraries are always loaded.
    if (HMODULE system = FindSystemLibrary(name))
        return system;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

bool IsProgramModule(HMODULE module)
{
    return !module || module == kProgramModule;
}

void SetModuleFileNameForTesting(std::u16string path)
{
    std::lock_guard guard(g_overrideLock);
    g_overridePath = std::move(path);
}

namespace
{
bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

std::u16string GetInstallationDataFolder()
{
    WCHAR module[4096];
    DWORD length = GetModuleFileNameW(nullptr, module, 4096);
    if (length == 0 || length >= 4096)
        return {};
    std::string folder = tvq::file::NativePath(module);
    for (int level = 0; level < 8; ++level)
    {
        size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            break;
        folder.resize(slash);
        std::string candidate = folder + "/share/tvq";
        if (IsFolder(candidate))
            return tvq::file::FromNative(candidate);
    }
    return {};
}
