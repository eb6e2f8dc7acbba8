#pragma once
// The file-information dialog: the information list of the shown file, a copy of it for the
// clipboard, the buttons of the comment, date and resolution dialogs, and the file's hidden and
// read-only states.
#include "base/NString.h"
#include "ui/NButton.h"
#include "ui/NDialogResizable.h"

class FileInfoDlg : public NDialogResizable
{
public:
    static constexpr int kResource = 354;
    explicit FileInfoDlg(HWND owner);

    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
    void ApplyLanguageTexts() override;

    // The rows of the list as the clipboard gets them; false when the text cannot be put there.
    bool CopyRowsToClipboard();
    const NString& Path() const { return path; }

private:
    NString path;
    bool hidden = false;
    bool readOnly = false;
    NButton okButton, copyButton, commentButton, dateButton, dpiButton;
};
