#include "app/ToolLaunchers.h"

#include "exchange/ScanFrontEnd.h"

INT_PTR RunScanDialog(HWND owner) { return RunScanPhotosDialog(owner); }
