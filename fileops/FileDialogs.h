#pragma once
// The dialogs of copying, moving and renaming: the replace question, the rename dialog and the
// twin move-to and copy-to dialogs.
#include "fileops/RenameDlg.h"
#include "fileops/ReplaceFileDlg.h"
#include "fileops/TransferToDlg.h"
