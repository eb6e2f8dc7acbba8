#pragma once
// The file-information and file-date dialogs. Until it is built the file-date dialog is its least
// form, which answers Cancel.
#include "fileinfo/FileInfoDlg.h"
#include "ui/LeastDialog.h"

using FileDateDlg = LeastDialog<352>;
