// The least forms of the file operations not built yet.
#include "fileops/FileCommands.h"

bool RunOpenWithProgram(UINT) { return false; }
