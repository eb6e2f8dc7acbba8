#pragma once
// The system libraries that programs bind by name ("ntdll.dll", "User32.dll", "shcore.dll"): they
// have no file here, so the layer answers LoadLibraryW, GetModuleHandleW and GetProcAddress for
// them from export tables of its own. Each family registers the exports it implements; a name
// without a registered export is not found, as on a system that lacks it.
#include "platform/kernel/Library.h"

struct SystemExport
{
    const char* name;
    FARPROC address;
};

// Adds exports to the named library (compared without regard to case, ".dll" optional).
void RegisterSystemExports(const char16_t* library, const SystemExport* exports, size_t count);
// The built-in library of that name, or null (no error set).
HMODULE FindSystemLibrary(LPCWSTR name);
bool IsSystemLibrary(HMODULE module);
// The export or null (no error set).
FARPROC FindSystemExport(HMODULE module, LPCSTR name);
// Removes one export again, so that tests can play a system that lacks it; RegisterSystemExports
// puts it back.
void RemoveSystemExportForTesting(const char16_t* library, const char* name);

// The version record of RtlGetVersion.
struct OSVERSIONINFOEXW
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284);
typedef LONG NTSTATUS;
#define STATUS_SUCCESS 0
#define STATUS_INVALID_PARAMETER static_cast<NTSTATUS>(0xC000000DL)

// The system reports Windows 10 (build 19045): the Windows 11 paths (DWM frames from build 22001)
// rest on a compositor this platform does not have.
NTSTATUS RtlGetVersion(OSVERSIONINFOEXW* info);
