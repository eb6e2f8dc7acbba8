#pragma once
// The file-information and file-date dialogs.
#include "fileinfo/FileDateDlg.h"
#include "fileinfo/FileInfoDlg.h"
