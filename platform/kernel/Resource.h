#pragma once
// Resources of the program: blocks of data found by module, type, name and language. Each
// module's resources are compiled into it by the resource compiler and entered into this table
// at start-up; a name or a type is either a text (compared ignoring ASCII case; "#123" names the
// identifier 123) or an integer identifier made with MAKEINTRESOURCEW.
#include "platform/kernel/WinTypes.h"

#define MAKEINTRESOURCEW(id) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_HTML MAKEINTRESOURCEW(23)

#define MAKELANGID(primary, sub) (static_cast<WORD>((static_cast<WORD>(sub) << 10) | static_cast<WORD>(primary)))
#define PRIMARYLANGID(lang) (static_cast<WORD>(lang) & 0x3FF)
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01

// Null with ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND when there is no such
// resource; a null module is the program.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// The language chooses among the resource's languages: the exact one, then one of the same
// primary language, then the neutral one, then the first entered. FindResourceW asks for the
// neutral language (so English, 1033, is found as well).
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// The resource's bytes; they stay valid as long as the module is loaded.
LPVOID LockResource(HGLOBAL loaded);
// Resources are never unloaded one by one: FALSE, as on Windows.
BOOL FreeResource(HGLOBAL loaded);

// Enters a resource of the module; the bytes are not copied and must outlive the program's use
// of them. A second entry of the same module, type and name replaces the first.
void RegisterResource(HMODULE module, LPCWSTR name, LPCWSTR type, const void* data, DWORD size);
void RegisterResourceEx(HMODULE module, LPCWSTR name, LPCWSTR type, WORD language, const void* data, DWORD size);

// Enters a table written by the resource compiler into the module that holds the address
// `anchor` (the program, or the shared library it lies in). The table is checked whole first:
// a table that is truncated or malformed enters nothing and gives false. The bytes must stay
// as long as the module is loaded (they are the module's own constant data).
bool RegisterResourceTable(const void* anchor, const void* table, DWORD size);

// Calls the procedure for each name of the type in the module, in the order they were entered:
// identifiers as MAKEINTRESOURCEW values, texts as their upper-case spelling (valid during the
// call). The walk stops when the procedure answers FALSE. FALSE with
// ERROR_RESOURCE_TYPE_NOT_FOUND when the module has none of the type.
typedef BOOL (*ENUMRESNAMEPROCW)(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR parameter);
BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW procedure, LONG_PTR parameter);
