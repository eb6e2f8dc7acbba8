// The file commands' shared declarations; their operations live in their own files.
#include "fileops/FileCommands.h"
