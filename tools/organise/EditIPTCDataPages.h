#pragma once
// The IPTC wizard's pages: the options page with the nine field texts, and the run page that
// writes them into the chosen JPEG files.
#include "tools/organise/EditIPTCData.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/NDialog.h"

inline constexpr int kEditIPTCDataPageResource = 458;
inline constexpr UINT kEditIPTCDataCommand = 40918;

class EditIPTCDataPage2Dlg : public NDialog
{
public:
    EditIPTCDataPage2Dlg();
    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    BOOL OnCancel() override;

private:
    CEditIPTCData& Context();
};

class EditIPTCDataPage3Dlg : public WizardRunPage
{
protected:
    bool RunJob(HWND overlayWindow, NString& error) override;
};
