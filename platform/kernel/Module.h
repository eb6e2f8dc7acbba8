#pragma once
// Module handles and file names. The program itself is the one module known here; the
// module loader adds the shared libraries it loads.
#include "platform/kernel/WinTypes.h"

#include <string>

// The full path of a module's file; a null module is the program. The path is cut to size - 1
// units and terminated when it does not fit, the result is then size and the last error
// ERROR_INSUFFICIENT_BUFFER; otherwise the result is the path's length without the terminator.
// 0 with ERROR_MOD_NOT_FOUND for a module that is not known.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// A null name gives the program's own handle (never null); a named module not loaded gives null
// with ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleW(LPCWSTR name);

// True for the program's handle and for null, which stands for the program.
bool IsProgramModule(HMODULE module);

// Lets a test pretend the program lives at another path; an empty path restores the real one.
void SetModuleFileNameForTesting(std::u16string path);

// The folder "share/tvq" of the installation: beside the program's "bin" folder, or in the
// first folder above the program that holds one (the build tree); empty when there is none.
std::u16string GetInstallationDataFolder();
