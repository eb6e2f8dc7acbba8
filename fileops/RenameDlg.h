#pragma once
// The rename dialog.
#include "base/NString.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"
#include "ui/NEdit.h"

// Renames the shown file, or the browser's first selected item: the name and the extension are
// edited apart; a rename never replaces another file.
class RenameDlg : public NDialog
{
public:
    static constexpr int kResource = 358;
    explicit RenameDlg(HWND owner);

    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    BOOL OnCancel() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

private:
    void Tell(const NString& text);

    NString source;
    NButton okButton, cancelButton;
    NEditFilename nameEdit;
};
