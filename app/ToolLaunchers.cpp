#include "app/ToolLaunchers.h"

#include "exchange/ScanFrontEnd.h"
#include "tools/batch/BatchPages.h"

INT_PTR RunScanDialog(HWND owner) { return RunScanPhotosDialog(owner); }
// The wizard runs over the main window, whatever the owner.
INT_PTR RunBatchWizard(HWND) { return RunBatchProcessWizard() ? IDOK : IDCANCEL; }
