#pragma once
// The option panels of the quick-fix tools: one modeless child dialog per tool with settings, docked
// at the left edge of the image area; every change goes at once into the tool's settings and, where
// the tool previews, into the picture. The panels share one make; each one is its table of controls.
// Also the help dialog shown when a tool is first selected.
#include "base/NString.h"
#include "editor/objects/ObjectOptionPanels.h"
#include "ui/NButton.h"
#include "ui/NCheckBox.h"
#include "ui/NDialog.h"

#include <memory>
#include <vector>

class CEditQuickFixHandler;
struct QuickFixPanel;

// The width a docked panel takes from the image area, before DPI scaling.
constexpr int kQuickFixPanelWidth = 270;

// Docks the panel at the left of the image area and takes its width from the area.
void PlaceQuickFixOptionsDialog(NDialog* dialog);

class QuickFixOptionsDlg : public NDialog
{
public:
    explicit QuickFixOptionsDlg(const QuickFixPanel& panel);
    ~QuickFixOptionsDlg() override;

    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    // Reads the controls into the settings and starts what the tool does with them; false while the
    // panel is being set up.
    bool UpdateSettings();

    int Resource() const;
    int Tool() const;

private:
    CEditQuickFixHandler* Owner();
    void ShowValues();
    void UpdateEnabledStates();

    const QuickFixPanel& panel;
    OptionsTitle title;
    NGroupBox group;
    NButton closeTool;
    std::vector<std::unique_ptr<NWindow>> controls;
    bool initialised = false;
};

// The panel of the tool, null for a tool without one (its resource id through Resource()).
const QuickFixPanel* QuickFixPanelOf(int tool);

// The help dialog: the tool's title and message, and whether to show it again (its check box
// "DontAskAgain" clear), whichever button closed it.
class QuickFixHelpDlg : public NDialog
{
public:
    QuickFixHelpDlg(HWND parent, const NString& title, const NString& message);
    BOOL OnInitDialog() override;
    void ApplyLanguageTexts() override;
    BOOL OnOK() override;
    BOOL OnCancel() override;

private:
    NString title;
    NString message;
    NButton ok;
    NCheckBox dontAskAgain;
};
