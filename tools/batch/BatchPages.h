#pragma once
// The batch wizard's pages 2 and 3 and its launcher. Page 2 builds the command list with a
// before/after preview and keeps the batch settings, with small dialogs for the parameters of the
// own-dialog commands and the output quality; page 3 runs the batch job over the wizard's files
// under the progress overlay and lists the files it could not write.
#include "tools/batch/BatchJob.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/NButton.h"

inline constexpr int kBatchOptionsPageResource = 391;
inline constexpr int kBatchResizeDialogResource = 503;
inline constexpr int kBatchWatermarkDialogResource = 504;
inline constexpr int kBatchCanvasDialogResource = 517;
inline constexpr int kBatchQualityDialogResource = 518;
// The list of files page 3 could not write, made when a run leaves some.
inline constexpr int kBatchFailedListId = 1091;

// The options page; its user data is the BatchProcessHandler.
class BatchProcessPage2Dlg : public NDialog
{
public:
    BatchProcessPage2Dlg();

    // Parameters of the resize command (1): the four numbers and the two size texts.
    class CommandResizeDlg : public NDialog
    {
    public:
        explicit CommandResizeDlg(HWND parent);
        BOOL OnInitDialog() override;
        BOOL OnOK() override;
        LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
        void ApplyLanguageTexts() override;

        int KeepAspect = 1;
        int FixedSide = 0;
        int Unit = 1;
        int SizeFilter = 0;
        NString Width;
        NString Height;

    private:
        void EnableSizes();
        void ShowUnit();
        bool Initialised = false;
        NButton okButton;
    };

    // Parameters of the canvas command (71): anchor, fill colour and the new size.
    class CommandResizeCanvasDlg : public NDialog
    {
    public:
        explicit CommandResizeCanvasDlg(HWND parent);
        BOOL OnInitDialog() override;
        BOOL OnOK() override;
        LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
        void ApplyLanguageTexts() override;

        int Anchor = 0;
        COLORREF FillColor = 0;
        int Width = 800;
        int Height = 600;

    private:
        bool Initialised = false;
        NButton okButton;
        NButton colourButton;
    };

    // Parameters of the watermark command (3): opacity, position and the picture.
    class WatermarkDlg : public NDialog
    {
    public:
        explicit WatermarkDlg(HWND parent);
        BOOL OnInitDialog() override;
        BOOL OnOK() override;
        LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
        void ApplyLanguageTexts() override;

        int Opacity = 100;
        int Position = 0;
        NString Path;

    private:
        void TakeOver();
        bool Initialised = false;
        NButton okButton;
        NButton browseButton;
    };

    // The quality of the output format; Escape keeps the slider's value as well.
    class FormatOptionsDlg : public NDialog
    {
    public:
        explicit FormatOptionsDlg(HWND parent);
        BOOL OnInitDialog() override;
        BOOL OnOK() override;
        BOOL OnCancel() override;
        INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
        void ApplyLanguageTexts() override;

        int Quality = 85;

    private:
        void ShowValue();
        bool Initialised = false;
    };

    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    BOOL OnCancel() override { return 1; }
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void ApplyLanguageTexts() override;

    void UpdatePreview();
    void ShowCommandOptions();
    void ReadControls();
    void OnChoiceChanged();

    // The reduction of the first file's preview picture.
    float PreviewScale = 1.0f;
    const NImage& Before() const { return BeforePreview; }
    const NImage& After() const { return AfterPreview; }

private:
    BatchProcessHandler* Handler() const
    {
        return static_cast<BatchProcessHandler*>(const_cast<BatchProcessPage2Dlg*>(this)->GetUserData());
    }
    int SelectedCommand() const;
    void FillCommandList(int select);
    void OnValueTyped();
    void EnableConfigure();
    void EditCommand();
    void EditQuality();
    void ExportList();
    void ImportList();
    bool OutputsReplaceSources() const;
    void ShowPreviews();

    void AttachButtons();

    bool Initialised = false;
    // The skinned buttons of the page, with their pictures of the skin's strip.
    NButton buttons[10];
    NImage SourcePreview;
    NImage BeforePreview;
    NImage AfterPreview;
    // 32-bit copies the picture controls show.
    NImage BeforeShown;
    NImage AfterShown;
    WCHAR SavedDirectory[260] = {};
};

// The run page: the job over the file list with the handler's commands and the batch settings.
class BatchProcessPage3Dlg : public WizardRunPage, private BatchJobObserver
{
public:
    BatchProcessPage3Dlg() = default;

    // The outcome of each file of the last run.
    const std::vector<BatchFileOutcome>& Outcomes() const { return outcomes; }

    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool RunJob(HWND overlayWindow, NString& error) override;

private:
    void FileStarted(size_t index, size_t count, const WCHAR* path) override;
    void FileFinished(size_t index, size_t count, const BatchFileOutcome& outcome) override;
    void PumpMessages() override;
    void ListFailures();

    std::vector<BatchFileOutcome> outcomes;
};

// The text page 3 shows after "Error: " when files were not written: how many and the first path;
// the language's "FilesFailed" format when it matches the arguments.
NString DescribeBatchFailures(const std::vector<BatchFileOutcome>& outcomes);

// Runs the batch wizard (pages 391 and 390) over the main window; true when it ended with Finish.
bool RunBatchProcessWizard();
