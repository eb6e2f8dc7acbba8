// The scan dialog and the start of the scanning program.
#include "exchange/ScanDlg.h"

#include "app/ScanExchange.h"
#include "base/AppSettings.h"
#include "base/BrowseForFolder.h"
#include "base/DialogTexts.h"
#include "base/ProgramFolder.h"
#include "platform/kernel/Ini.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/Sync.h"
#include "platform/shell/AutoComplete.h"
#include "platform/shell/KnownFolders.h"
#include "platform/shell/ShellExecute.h"

#include <string>

// Lets the user choose a scanner, an output format and a folder, then hands the choice to a
// separate scanning program. The two sides exchange data through an ini file: the program is first
// run with the listing switch and waited for, and the device names read from the file fill the
// combo box. OK stores the choice in AppSettings, writes format and folder to the ini file and
// only then starts the program again, this time without waiting. Saved selections are found again
// by the beginning of an entry's text.
const WCHAR* const kScanFormatEntries[4] = {
    u"PNG - Portable Network Graphics (*.png)",
    u"JPG - Joint Photographic Experts Group (*.jpg)",
    u"PDF - Portable Document Format (*.pdf)",
    u"Multipage-PDF (ADF Scan) (*.pdf)",
};

namespace
{
// The beginnings by which the saved format's entry is found.
constexpr const WCHAR* kFormatPrefixes[4] = {u"PNG", u"JPG", u"PDF", u"Multipage"};

// Asks for the length first and gives an empty string when the combo box reports an error, as it
// does for an index without an entry.
std::u16string ComboText(HWND combo, int index)
{
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0)
        return {};
    // CB_GETLBTEXTLEN leaves out the terminating null that CB_GETLBTEXT writes, so a text of 5
    // characters needs room for 6. The resize below drops the null again.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// The first entry that begins with the text, or -1.
int FindPrefix(HWND combo, const std::u16string& prefix)
{
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    // rfind at position 0 can match only at the very start, so "PDF" finds the plain PDF entry and
    // passes over "Multipage-PDF". An empty prefix matches the first entry.
    for (int i = 0; i < count; ++i)
        if (ComboText(combo, i).rfind(prefix, 0) == 0)
            return i;
    return -1;
}
} // namespace

bool RunScanProgram(HWND owner, const WCHAR* parameters, bool wait, DWORD timeout)
{
    NString folder;
    GetProgramFolder(folder);
    std::u16string program = folder.IsEmpty() ? std::u16string() : std::u16string(static_cast<const WCHAR*>(folder));
    if (!program.empty() && program.back() != u'/')
        program += u'/';
    program += kScanProgramName;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // SEE_MASK_NOCLOSEPROCESS is what makes the shell fill hProcess. Without wait the handle stays
    // null and the waiting block below is skipped. With SEE_MASK_FLAG_NO_UI a failed start shows
    // no message box, so the return value is the only sign of it.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC | (wait ? SEE_MASK_NOCLOSEPROCESS : 0);
    info.hwnd = owner;
    info.lpVerb = u"open";
    info.lpFile = program.c_str();
    info.lpParameters = parameters;
    info.nShow = SW_SHOW;
    if (!ShellExecuteExW(&info))
        return false;
    if (info.hProcess)
    {
        // The wait's result is not looked at: a program that ended and one that ran into the
        // timeout both count as started. Closing the handle does not stop the process.
        WaitForSingleObject(info.hProcess, timeout);
        CloseHandle(info.hProcess);
    }
    return true;
}

ScanDlg::ScanDlg(HWND owner) : NDialog(kResource, owner) {}

void ScanDlg::ApplyLanguageTexts() { ApplyScanDlgTexts(hwnd); }

BOOL ScanDlg::OnInitDialog()
{
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"DlgBackground", true, false);
    ready = false;
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    browseButton.AttachDlgButton(kBrowseButton, this, 4);
    refreshButton.AttachDlgButton(kRefreshButton, this, 8);
    browseButton.CreateToolTip(true);
    refreshButton.CreateToolTip(true);
    // This blocks the dialog's thread while the listing runs, at most kListingTimeout, which is 20
    // seconds.
    RefreshDevices();
    FillFormats();
    SetItemText(kFolderEdit, AppSettings.ScanOutputDirectory.IsEmpty() ? u"" : static_cast<const WCHAR*>(AppSettings.ScanOutputDirectory));
    SHAutoComplete(GetDlgItem(hwnd, kFolderEdit), SHACF_FILESYS_DIRS | SHACF_AUTOSUGGEST_FORCE_ON);
    ready = true;
    return TRUE;
}

void ScanDlg::FillFormats()
{
    HWND combo = GetDlgItem(hwnd, kFormatCombo);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const WCHAR* entry : kScanFormatEntries)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    const int format = AppSettings.ScanOutputFormat;
    // A saved number outside 0 to 3 leaves the combo box without a selection. OnOK then stores
    // format 0.
    if (format >= 0 && format < 4)
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(FindPrefix(combo, kFormatPrefixes[format])), 0);
}

void ScanDlg::RefreshDevices()
{
    HWND combo = GetDlgItem(hwnd, kDeviceCombo);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // A listing that does not start or end in time is not reported: the file is read as it is.
    RunScanProgram(parentHwnd, kScanListSwitch, true, kListingTimeout);
    WCHAR ini[MAX_PATH];
    int count = 0;
    // Without an ini path count stays 0, so the list is empty and the OK button is disabled at the
    // end.
    if (ScanExchangePath(ini, MAX_PATH))
    {
        count = static_cast<int>(GetPrivateProfileIntW(kScanDeviceSection, kScanDeviceCountKey, 0, ini));
        for (int i = 0; i < count; ++i)
        {
            // The buffer is cleared for each device. A longer name is cut to MAX_PATH - 1
            // characters, and a missing key yields the kScanNoScanner text.
            WCHAR name[MAX_PATH] = {};
            GetPrivateProfileStringW(kScanDeviceSection, ScanDeviceKey(i).c_str(), kScanNoScanner, name, MAX_PATH, ini);
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        }
    }
    const std::u16string saved = AppSettings.ScanDevice.IsEmpty() ? std::u16string()
                                                                    : std::u16string(static_cast<const WCHAR*>(AppSettings.ScanDevice));
    const int found = FindPrefix(combo, saved);
    // When no entry begins with the saved name, the first scanner is selected. On an empty list
    // the message fails and nothing is selected.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(found >= 0 ? found : 0), 0);
    ::EnableWindow(GetDlgItem(hwnd, IDOK), count > 0 ? TRUE : FALSE);
}

LRESULT ScanDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (!IsButtonPress(wParam, lParam))
        return 0;
    switch (LOWORD(wParam))
    {
    case kBrowseButton:
    {
        WCHAR start[MAX_PATH] = {};
        GetDlgItemTextW(hwnd, kFolderEdit, start, MAX_PATH);
        WCHAR chosen[MAX_PATH] = {};
        // The edit field changes only when BrowseForFolder reports success, so a cancelled choice
        // keeps the typed folder.
        if (BrowseForFolder(hwnd, start, chosen, MAX_PATH))
            SetItemText(kFolderEdit, chosen);
        return 0;
    }
    case kRefreshButton:
        RefreshDevices();
        return 0;
    }
    return 0;
}

BOOL ScanDlg::OnOK()
{
    HWND devices = GetDlgItem(hwnd, kDeviceCombo);
    const int device = static_cast<int>(SendMessageW(devices, CB_GETCURSEL, 0, 0));
    // Without a selected scanner the dialog stays open and no setting is touched.
    if (device < 0)
        return TRUE;
    AppSettings.ScanDevice = ComboText(devices, device).c_str();
    const int format = static_cast<int>(SendMessageW(GetDlgItem(hwnd, kFormatCombo), CB_GETCURSEL, 0, 0));
    AppSettings.ScanOutputFormat = format >= 0 ? format : 0;
    WCHAR folder[MAX_PATH] = {};
    GetDlgItemTextW(hwnd, kFolderEdit, folder, MAX_PATH);
    AppSettings.ScanOutputDirectory = folder;
    // An existing folder is no error; a failure shows in the scanning program's save.
    SHCreateDirectoryExW(hwnd, folder, nullptr);
    WCHAR ini[MAX_PATH];
    // The ini file is written before the program is started, so that format and folder are already
    // in place when it runs.
    if (ScanExchangePath(ini, MAX_PATH))
    {
        // A decimal number holds only ASCII characters, so each char can be widened to a char16_t
        // by itself.
        const std::string number = std::to_string(AppSettings.ScanOutputFormat);
        WritePrivateProfileStringW(kScanConfigSection, kScanOutputFormatKey,
                                   std::u16string(number.begin(), number.end()).c_str(), ini);
        WritePrivateProfileStringW(kScanConfigSection, kScanOutputDirectoryKey, folder, ini);
    }
    // The scanner is passed by its position in the list, not by its name: the third entry gives
    // "--ScanDevice 2".
    const std::string parameters = "--ScanDevice " + std::to_string(device);
    const std::u16string wide(parameters.begin(), parameters.end());
    RunScanProgram(parentHwnd, wide.c_str(), false, 0);
    EndDialog(1);
    return TRUE;
}

BOOL ScanDlg::OnCancel()
{
    EndDialog(0);
    return TRUE;
}
