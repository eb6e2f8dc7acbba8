// Loading the FFmpeg module from the program's own folder only: a module is code, and a folder
// the user's environment names is no place to take it from.
#include "platform/media/FFmpegModule.h"

#include "platform/kernel/Module.h"
#include "platform/kernel/Utf.h"

#include <dlfcn.h>
#include <string>

// The folder of the build's programs, defined by the test executables, which lie elsewhere.
extern "C" __attribute__((weak)) const char TvqModuleFolder[];

namespace tvq::media
{
namespace
{
std::string ModuleFolder()
{
    if (TvqModuleFolder)
        return TvqModuleFolder;
    WCHAR program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    std::string path = Utf16ToUtf8(std::u16string_view(program, length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

const FFmpegEntries* Load()
{
    const std::string folder = ModuleFolder();
    if (folder.empty())
        return nullptr;
    // Never closed: decoders' threads and FFmpeg's registrations live as long as the process.
    void* module = dlopen((folder + "/FFmpegMedia.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    auto entriesOf = reinterpret_cast<decltype(&TvqFFmpegEntries)>(dlsym(module, TVQ_FFMPEG_ENTRIES_SYMBOL));
    const FFmpegEntries* entries = entriesOf ? entriesOf() : nullptr;
    return entries && entries->size == sizeof(FFmpegEntries) ? entries : nullptr;
}
} // namespace

const FFmpegEntries* FFmpegModule()
{
    static const FFmpegEntries* const entries = Load();
    return entries;
}
} // namespace tvq::media
