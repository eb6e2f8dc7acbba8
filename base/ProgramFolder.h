#pragma once
// The running program's file and folder, and the process's current folder. A path longer than
// 259 units is not had: the target is left unchanged rather than given a cut path.
#include "base/NString.h"

// The folder of the program's file, without the file name, into (buffer, count).
void GetProgramFolder(WCHAR* buffer, int count);
void GetProgramFolder(NString& folder);
void GetProgramPath(NString& path);
void GetCurrentFolder(NString& folder);
