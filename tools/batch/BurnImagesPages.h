#pragma once
// The BurnImages wizard: the chosen files, flat in the disc's root, onto a blank disc under a
// title of the user's choice. Page 2 chooses the drive, the title and the two burning options;
// the run page burns at once and shows the estimated progress.
#include "base/NString.h"
#include "base/ToolContext.h"
#include "browser/FileEntry.h"
#include "tools/batch/DiscBurn.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/NCheckBox.h"

#include <span>

inline constexpr int kBurnImagesPageResource = 393;

// The tool's settings, kept while the program runs and stored under the program's key.
struct BurnImagesSettings
{
    int outputDrive = 0;  // BurnImagesOutputCDDrive: the recorder's index
    NString title{u"Photos"}; // BurnImagesTitle, at most 259 characters
    int finalize = 1;     // BurnImagesFinalizeDisc
    int verify = 0;       // BurnImagesVerifyDisc
};
BurnImagesSettings& BurnImagesOptions();
void LoadBurnImagesSettings();
void SaveBurnImagesSettings();

// The tool's context: its cancel-requested and idle flags.
struct BurnImagesDlg : ToolContext
{
};

class BurnImagesPage2Dlg : public NDialog
{
public:
    BurnImagesPage2Dlg();
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override { return 1; }
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

private:
    void FillDriveList();
    NCheckBox finalizeBox, verifyBox;
    NGroupBox frame, driveGroup, titleGroup, optionsGroup;
    WCHAR savedDirectory[260] = {};
    bool ready = false;
};

class BurnImagesPage3Dlg : public WizardRunPage
{
public:
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BurnThreadState& ThreadState() { return threadState; }

protected:
    bool RunJob(HWND overlayWindow, NString& error) override;

private:
    BurnThreadState threadState;
};

// The burn of the run page: the files as they are, their sizes the capacity and the estimate.
// False at once without a run page.
bool BurnFilesToDisc(BurnImagesPage3Dlg* runPage, HWND pageWindow, const WCHAR* volumeName,
                     std::span<const FileEntry> files, NString& errorText);

// The launcher: the wizard over every kind of media file.
bool RunBurnImagesWizard();
