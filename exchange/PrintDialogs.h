#pragma once
// The print dialogs of the main window: the easy print and the classic print.
#include "exchange/EasyPrintDlg.h"
#include "exchange/PrintImage.h"
