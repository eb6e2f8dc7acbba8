#pragma once
// The dialogs and wizards that the main window's tool commands run. Until the launchers are built
// each is its least form: it shows nothing and answers Cancel.
#include "platform/winapi.h"

// The scan dialog (exchange/ScanFrontEnd.h); IDOK when it started a scan.
INT_PTR RunScanDialog(HWND owner);
// The batch wizard (tools/batch/BatchPages.h); IDOK when it ended with Finish.
INT_PTR RunBatchWizard(HWND owner);
