#pragma once
// Resources of the program: blocks of data found by module, type and name. The program's
// resources are compiled into it and entered into this table at start-up; a name or a type is
// either a text (compared ignoring case) or an integer identifier made with MAKEINTRESOURCEW.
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

// Null with ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND when there is no such
// resource; a null module is the program.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// The resource's bytes; they stay valid as long as the program runs.
LPVOID LockResource(HGLOBAL loaded);

// Enters a resource of the module; the bytes are not copied and must outlive the program's use
// of them. A second entry of the same module, type and name replaces the first.
void RegisterResource(HMODULE module, LPCWSTR name, LPCWSTR type, const void* data, DWORD size);
