#pragma once
// The wizards of the file tools: the lossless JPEG cleaner and transform, batch rename and change
// file dates, each with its options page, its run page and its launcher.
#include "imagefile/JpegLossless.h"
#include "tools/batch/BatchRename.h"
#include "tools/batch/ChangeFileDate.h"
#include "tools/batch/JpegToolJobs.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/NEdit.h"

inline constexpr int kJpegCleanerPageResource = 402;
inline constexpr int kJpegTransformPageResource = 404;
inline constexpr int kBatchRenamePageResource = 392;
inline constexpr int kChangeFileDatePageResource = 442;

// The run pages of these tools: the job's progress on the overlay, a confirmed cancel through the
// message pump.
class FileToolRunPage : public WizardRunPage
{
protected:
    JpegJobProgress Progress(const bool* cancel);
};

class JPGCleanerPage2Dlg : public NDialog
{
public:
    JPGCleanerPage2Dlg();
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override { return 1; }
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;
};

class JPGCleanerPage3Dlg : public FileToolRunPage
{
public:
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool RunJob(HWND overlayWindow, NString& error) override;

private:
    NString summary;
    bool lastOk = false;
};

class JPGTransformPage2Dlg : public NDialog
{
public:
    JPGTransformPage2Dlg();
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override { return 1; }
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;
    // The first box on in the order 1043 down to 1036 decides; none gives 0.
    int ChosenCode() const { return code; }

private:
    int ReadCode();
    int code = kJpegTransformByExif;
};

class JPGTransformPage3Dlg : public FileToolRunPage
{
public:
    explicit JPGTransformPage3Dlg(JPGTransformPage2Dlg& options) : options(options) {}

protected:
    bool RunJob(HWND overlayWindow, NString& error) override;

private:
    JPGTransformPage2Dlg& options;
};

class BatchRenamePage2Dlg : public NDialog
{
public:
    // The pattern edit: a typed character that cannot stand in a file name is refused with a beep;
    // the star stays allowed.
    class NEditFilter : public NEdit
    {
    public:
        LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    };

    BatchRenamePage2Dlg();
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override { return 1; }
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

    // The page's choices as the job takes them.
    BatchRenameOptions Options();
    // Stores the switches and refills the preview of the new names.
    void UpdatePreview();

private:
    void StoreSwitches();
    void UpdateEnabled();
    NEditFilter patternEdit;
    // The controls' own notices while the page fills them change no setting.
    bool filling = false;
};

class BatchRenamePage3Dlg : public FileToolRunPage
{
public:
    explicit BatchRenamePage3Dlg(BatchRenamePage2Dlg& options) : options(options) {}

protected:
    bool RunJob(HWND overlayWindow, NString& error) override;

private:
    BatchRenamePage2Dlg& options;
};

class ChangeFileDatePage2Dlg : public NDialog
{
public:
    ChangeFileDatePage2Dlg();
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override { return 1; }
    BOOL OnOK() override { return 1; }
    void ApplyLanguageTexts() override;

    FileDateOptions Options();

private:
    void SelectSource(int id);
};

class ChangeFileDatePage3Dlg : public FileToolRunPage
{
public:
    explicit ChangeFileDatePage3Dlg(ChangeFileDatePage2Dlg& options) : options(options) {}

protected:
    bool RunJob(HWND overlayWindow, NString& error) override;

private:
    ChangeFileDatePage2Dlg& options;
};

// The launchers the main window's commands 40332, 40330, 40338 and 40881 call; true when the
// wizard ended with Finish.
bool RunJPGCleanerWizard(CJPGCleaner& cleaner);
bool RunJPGTransformWizard(CJPGTransform& transform);
bool RunBatchRenameWizard();
bool RunChangeFileDateWizard(CChangeFileDate& context);
