#pragma once
// The program's Yes/No question in its skinned message box (defined with the save dialogs).
#include "fileops/FileCommands.h"
