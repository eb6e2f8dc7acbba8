#pragma once
// The registry functions on this platform's hives.
//
// HKEY_CURRENT_USER is kept in memory and stored in $XDG_CONFIG_HOME/Orvanta/registry/hkcu.reg
// (platform/RegistryHive.h gives the format). Changes are written within about a second, on
// RegFlushKey and when the process ends; each write replaces the file atomically (a temporary in
// the same folder, flushed, then renamed) while holding a lock on "hkcu.reg.lock", and replays
// this process's changes onto the file's newest contents, so that two processes of the program
// that change different values both keep their changes. A process also sees the file's newest
// contents whenever it opens a key after another process wrote them. A damaged file is set aside
// as "hkcu.reg.damaged-<date>-<time>", reported (SetRegistryReportHook) and the hive starts empty.
//
// HKEY_LOCAL_MACHINE is the hive "registry/hklm.reg" of the installation's data folder
// (GetInstallationDataFolder); it is read-only (ERROR_ACCESS_DENIED to every change or request
// for write access). HKEY_CLASSES_ROOT is the current user's "Software\Classes".
//
// Key and value names compare ignoring the case of the ASCII and Latin-1 letters. Key names
// hold at most 255 units and no backslash; sub-keys enumerate in the order of their upper-case
// names, values in the order they were first set.
#include "platform/kernel/File.h"
#include "platform/kernel/RegistryHive.h"
#include "platform/kernel/WinError.h"

typedef HKEY* PHKEY;
typedef DWORD REGSAM;
typedef LONG LSTATUS;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0x000F003Fu

#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_OPTION_VOLATILE 0x00000001u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u


// Every function answers ERROR_SUCCESS or a Windows error code (and leaves the last error alone).
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM access, const SECURITY_ATTRIBUTES* security, PHKEY result,
                        LPDWORD disposition);
LSTATUS RegCloseKey(HKEY key);
// Writes the key's hive now.
LSTATUS RegFlushKey(HKEY key);

// Data as stored: a text value carries the terminator only when the writer gave it. A null
// data pointer asks for the size; a buffer too small answers ERROR_MORE_DATA with the size.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED while it has some).
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes the sub-key with everything below it; with a null sub-key, everything below the key.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);

// Name buffer sizes are in units with the terminator on the way in, without it on the way out.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                      LPWSTR keyClass, LPDWORD classLength, LPFILETIME lastWriteTime);
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD reserved,
                      LPDWORD type, LPBYTE data, LPDWORD dataSize);
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD reserved, LPDWORD subKeys,
                         LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                         LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptor,
                         LPFILETIME lastWriteTime);

// Another computer's registry is not reachable here (ERROR_BAD_NETPATH); a null or empty machine
// name gives the local key.
LSTATUS RegConnectRegistryW(LPCWSTR machineName, HKEY key, PHKEY result);

// Receives the registry's reports (a damaged hive set aside, a hive that could not be written);
// without one they go to the debugger output.
typedef void (*RegistryReportProc)(LPCWSTR text);
void SetRegistryReportHook(RegistryReportProc report);

// Reads HKEY_LOCAL_MACHINE from this file instead of the installation's; empty restores it.
void SetMachineHivePathForTesting(LPCWSTR path);
