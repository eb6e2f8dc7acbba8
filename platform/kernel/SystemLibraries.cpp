/*
 * Answers lookups of built-in libraries and their exports from tables held in memory. A library's
 * handle is computed from its position in the vector, so entries are appended and never removed or
 * reordered; even an entry that lost its exports keeps its place. Names are brought to one form
 * before they are compared, and the table is read and changed under g_lock.
 */
#include "platform/kernel/SystemLibraries.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{
struct Library
{
    std::u16string name;
    std::vector<std::pair<std::string, FARPROC>> exports;
};

// Handles of built-in libraries lie in a range no dlopen handle or program handle takes.
constexpr uintptr_t kFirstHandle = 0x7FFE0000;
constexpr uintptr_t kHandleStep = 0x10;

std::mutex g_lock;

std::vector<Library>& Libraries()
{
    // A function-local static is built on first use, so registrations that run during static
    // initialization, such as the one for ntdll.dll below, find it ready.
    static std::vector<Library> libraries;
    return libraries;
}

std::u16string Canonical(const char16_t* name)
{
    // Only A to Z are folded, so "User32" and "USER32.DLL" both become "user32.dll". The length
    // test keeps size() - 4 from wrapping on shorter names.
    std::u16string result;
    for (; name && *name; ++name)
        result += (*name >= u'A' && *name <= u'Z') ? static_cast<char16_t>(*name + 32) : *name;
    if (result.size() < 4 || result.compare(result.size() - 4, 4, u".dll") != 0)
        result += u".dll";
    return result;
}

// Adds the library when it is missing. The caller holds g_lock, and the reference is good only
// until another library is added, since the vector may then move its elements.
Library& Find(const std::u16string& name)
{
    auto& libraries = Libraries();
    for (auto& library : libraries)
        if (library.name == name)
            return library;
    libraries.push_back({name, {}});
    return libraries.back();
}

NTSTATUS RtlGetVersionExport(OSVERSIONINFOEXW* info) { return RtlGetVersion(info); }

// The kernel's own exports are there before anyone asks.
const bool g_ntdll = [] {
    const SystemExport exports[] = {{"RtlGetVersion", reinterpret_cast<FARPROC>(&RtlGetVersionExport)}};
    RegisterSystemExports(u"ntdll.dll", exports, 1);
    return true;
}();
} // namespace

void RegisterSystemExports(const char16_t* library, const SystemExport* exports, size_t count)
{
    std::lock_guard guard(g_lock);
    Library& entry = Find(Canonical(library));
    for (size_t i = 0; i < count; ++i)
    {
        auto it = std::find_if(entry.exports.begin(), entry.exports.end(),
                               [&](const auto& e) { return e.first == exports[i].name; });
        if (it != entry.exports.end())
            it->second = exports[i].address;
        else
            entry.exports.emplace_back(exports[i].name, exports[i].address);
    }
}

void RemoveSystemExportForTesting(const char16_t* library, const char* name)
{
    std::lock_guard guard(g_lock);
    Library& entry = Find(Canonical(library));
    std::erase_if(entry.exports, [&](const auto& e) { return e.first == name; });
}

HMODULE FindSystemLibrary(LPCWSTR name)
{
    if (!name)
        return nullptr;
    // A path names a file, never a built-in library.
    for (const char16_t* c = reinterpret_cast<const char16_t*>(name); *c; ++c)
        if (*c == u'/' || *c == u'\\')
            return nullptr;
    const std::u16string wanted = Canonical(reinterpret_cast<const char16_t*>(name));
    std::lock_guard guard(g_lock);
    const auto& libraries = Libraries();
    // The third library, index 2, gets 0x7FFE0000 + 2 * 0x10 = 0x7FFE0020.
    for (size_t i = 0; i < libraries.size(); ++i)
        if (libraries[i].name == wanted)
            return reinterpret_cast<HMODULE>(kFirstHandle + i * kHandleStep);
    return nullptr;
}

bool IsSystemLibrary(HMODULE module)
{
    const auto value = reinterpret_cast<uintptr_t>(module);
    std::lock_guard guard(g_lock);
    // The lower bound is tested first because the unsigned subtraction would wrap below it.
    return value >= kFirstHandle && (value - kFirstHandle) % kHandleStep == 0 &&
           (value - kFirstHandle) / kHandleStep < Libraries().size();
}

FARPROC FindSystemExport(HMODULE module, LPCSTR name)
{
    // IsSystemLibrary takes g_lock itself and must have returned before the guard below, as
    // std::mutex is not recursive.
    if (!IsSystemLibrary(module) || !name)
        return nullptr;
    // An ordinal (a pointer value below 65536) is looked up as the export "#N".
    const uintptr_t ordinal = reinterpret_cast<uintptr_t>(name);
    const std::string ordinalName = ordinal >> 16 == 0 ? "#" + std::to_string(ordinal) : std::string();
    if (!ordinalName.empty())
        name = ordinalName.c_str();
    std::lock_guard guard(g_lock);
    const Library& library = Libraries()[(reinterpret_cast<uintptr_t>(module) - kFirstHandle) / kHandleStep];
    for (const auto& e : library.exports)
        if (e.first == name)
            return e.second;
    return nullptr;
}

NTSTATUS RtlGetVersion(OSVERSIONINFOEXW* info)
{
    // 276 bytes is the record up to the end of szCSDVersion: 5 * 4 + 128 * 2. A caller with that
    // shorter form gets no write beyond it, so the fields after it are touched only for the full
    // 284.
    if (!info || info->dwOSVersionInfoSize < 276)
        return STATUS_INVALID_PARAMETER;
    const DWORD size = info->dwOSVersionInfoSize;
    std::memset(info, 0, size >= sizeof(OSVERSIONINFOEXW) ? sizeof(OSVERSIONINFOEXW) : 276);
    info->dwOSVersionInfoSize = size;
    info->dwMajorVersion = 10;
    info->dwMinorVersion = 0;
    info->dwBuildNumber = 19045;
    info->dwPlatformId = 2; // VER_PLATFORM_WIN32_NT
    if (size >= sizeof(OSVERSIONINFOEXW))
        info->wProductType = 1; // VER_NT_WORKSTATION
    return STATUS_SUCCESS;
}
