#pragma once
// The wizards of the media tools: animations and multi-page files, the PNG optimiser, the batch
// print and the 3D photo export, each with its options page, its run page and its launcher.
#include "tools/batch/AnimationJobs.h"
#include "tools/batch/FileToolPages.h"
#include "tools/batch/PngOptimizer.h"
#include "tools/batch/StereoExport.h"
#include "tools/wizard/ToolWizard.h"

inline constexpr int kCreateAnimationPageResource = 394;
inline constexpr int kPNGOptimizerPageResource = 513;
inline constexpr int k3DPhotoExportPageResource = 482;

// The animation tool's context: the command fixes the format of the whole run.
struct CreateAnimationDlg : ToolContext
{
    UINT command = 40664;
};

class CreateAnimationPage2Dlg : public NDialog
{
public:
    CreateAnimationPage2Dlg();
    BOOL OnInitDialog() override;
    BOOL OnCancel() override { return 1; }
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;
};

class CreateAnimationPage3Dlg : public FileToolRunPage
{
public:
    BOOL OnInitDialog() override;

protected:
    bool RunJob(HWND overlayWindow, NString& error) override;
};

class PNGOptimizerDlg::PNGOptimizerPage2Dlg : public NDialog
{
public:
    PNGOptimizerPage2Dlg();
    BOOL OnInitDialog() override;
    BOOL OnCancel() override { return 1; }
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;
};

class PNGOptimizerDlg::PNGOptimizerPage3Dlg : public FileToolRunPage
{
public:
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool RunJob(HWND overlayWindow, NString& error) override;

private:
    NString summary;
    bool lastOk = false;
};

// The batch print's context.
struct BatchPrintDlg : ToolContext
{
};

// No options of its own: the wizard goes on to the run page at once.
class BatchPrintPage2Dlg : public NDialog
{
public:
    BatchPrintPage2Dlg();
    BOOL OnInitDialog() override;
};

class BatchPrintPage3Dlg : public FileToolRunPage
{
protected:
    bool RunJob(HWND overlayWindow, NString& error) override;
};

class C3DPhotoExport::C3DPhotoExportPage2Dlg : public NDialog
{
public:
    C3DPhotoExportPage2Dlg();
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override { return 1; }
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;
};

// Its output is the last file the job wrote, which the browser shows and selects.
class C3DPhotoExport::C3DPhotoExportPage3Dlg : public FileToolRunPage
{
protected:
    bool RunJob(HWND overlayWindow, NString& error) override;
};

// The launchers of the main window's commands: the six animation commands, 40340, 41068 and
// 40996; true when the wizard ended with Finish.
bool RunCreateAnimationWizard(UINT command);
bool RunBatchPrintWizard();
bool RunPNGOptimizerWizard(PNGOptimizerDlg& context);
bool Run3DPhotoExportWizard(C3DPhotoExport& context);
