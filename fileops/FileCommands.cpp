// The least forms of the file operations not built yet.
#include "fileops/FileCommands.h"

bool DeleteFilesConfirmed(bool) { return false; }
bool RunOpenWithProgram(UINT) { return false; }
