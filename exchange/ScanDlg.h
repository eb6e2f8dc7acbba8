#pragma once
// The scan dialog (500): asks the scanning program tvqscan32 for the scanners, lets the user pick a
// scanner, an output format and an output folder, and starts tvqscan32 to scan. The chosen values
// are remembered in the settings.
#include "ui/NButton.h"
#include "ui/NDialog.h"

class ScanDlg : public NDialog
{
public:
    static constexpr int kResource = 500;
    static constexpr int kDeviceCombo = 1066;
    static constexpr int kFormatCombo = 1067;
    static constexpr int kFolderEdit = 1038;
    static constexpr int kBrowseButton = 1047;
    static constexpr int kRefreshButton = 1048;
    static constexpr int kHelpCommand = 9;
    // The listing waits at most this long for the scanning program.
    static constexpr DWORD kListingTimeout = 20000;

    explicit ScanDlg(HWND owner);

    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    BOOL OnCancel() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    void ApplyLanguageTexts() override;

    // Fills the scanner list by running the scanning program's listing and waiting for it.
    void RefreshDevices();

private:
    void FillFormats();

    NButton okButton, cancelButton, browseButton, refreshButton;
    // Clear while the dialog fills its controls.
    bool ready = false;
};

// The output formats' entries, in the order of their numbers.
extern const WCHAR* const kScanFormatEntries[4];

// Starts the scanning program in the program's folder with the parameters; with wait, waits for its
// end at most timeout milliseconds. False when it did not start.
bool RunScanProgram(HWND owner, const WCHAR* parameters, bool wait, DWORD timeout);
