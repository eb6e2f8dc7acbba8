#pragma once
// The geotagging wizard's pages: the options page, where a position or an address is typed and the
// other one looked up, and the run page that writes them into the chosen files.
#include "tools/organise/GeoTagging.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/NDialog.h"

inline constexpr int kGeoTaggingPageResource = 501;
inline constexpr UINT kGeoTaggingCommand = 41059;

class GeoTaggingPage2Dlg : public NDialog
{
public:
    GeoTaggingPage2Dlg();
    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    BOOL OnCancel() override;

private:
    GeoTaggingDlg& Context();
    void EnableNext(bool on);
    void FillHistory();
    void ChooseHistoryEntry();
    void ResolveByAddress();
    void ResolveByPosition();
    void SaveAddress();
    void ShowResult(double latitude, double longitude);
    // The typed coordinate: degrees with their marks, or a decimal number with a point or a comma.
    double ReadCoordinate(int id);
    NString ReadField(int id);

    bool initialised = false;
};

class GeoTaggingPage3Dlg : public WizardRunPage
{
protected:
    bool RunJob(HWND overlayWindow, NString& error) override;
};

// Command 41059: the wizard over the main window with the context; true when it ended with Finish.
bool RunGeoTaggingWizard();
