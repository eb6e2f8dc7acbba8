// The main window's side of scanning.
#include "exchange/ScanFrontEnd.h"

#include "app/ScanExchange.h"
#include "base/AppSettings.h"
#include "browser/BrowserFrame.h"
#include "exchange/ScanDlg.h"
#include "platform/kernel/Ini.h"

// Opens the scan dialog, turning its result 1 into IDOK, and later shows the scanned file in the
// browser.
INT_PTR RunScanPhotosDialog(HWND owner) { return ScanDlg(owner).DoModal() == 1 ? IDOK : IDCANCEL; }

void OnScannedFileReady(BrowserFrame& browser, HWND mainWindow)
{
    WCHAR ini[MAX_PATH];
    WCHAR scanned[MAX_PATH] = {};
    if (!ScanExchangePath(ini, MAX_PATH))
        return;
    // The path comes from the ini file.
    GetPrivateProfileStringW(kScanConfigSection, kScannedFileKey, kScanNoPath, scanned, MAX_PATH, ini);
    if (browser.IsShowing())
        browser.LoadFolder(nullptr, 0, nullptr);
    else
        browser.OpenFolder(AppSettings.ScanOutputDirectory, 2, mainWindow);
    // Selecting comes last, since the folder must be loaded first.
    browser.SelectFile(scanned);
}
