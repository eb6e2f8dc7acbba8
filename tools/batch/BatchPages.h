#pragma once
// The batch wizard's pages 2 and 3 and its launcher. Page 2 keeps the batch settings; page 3 runs
// the batch job over the wizard's files under the progress overlay.
#include "tools/batch/BatchJob.h"
#include "tools/wizard/ToolWizard.h"

// The options page: reads the batch settings when it opens and stores them on Next. Its controls
// come with the options page itself; until then it holds none.
class BatchProcessPage2Dlg : public NDialog
{
public:
    BatchProcessPage2Dlg();
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
};

// The run page: the job over the file list with the handler's commands and the batch settings.
class BatchProcessPage3Dlg : public WizardRunPage, private BatchJobObserver
{
public:
    BatchProcessPage3Dlg() = default;

    // The outcome of each file of the last run.
    const std::vector<BatchFileOutcome>& Outcomes() const { return outcomes; }

protected:
    bool RunJob(HWND overlayWindow, NString& error) override;

private:
    void FileStarted(size_t index, size_t count, const WCHAR* path) override;
    void FileFinished(size_t index, size_t count, const BatchFileOutcome& outcome) override;
    void PumpMessages() override;

    std::vector<BatchFileOutcome> outcomes;
};

// Runs the batch wizard with the handler as the pages' context; true when it ended with Finish.
bool RunBatchProcessWizard(BatchProcessHandler& handler, NDialog& page2, int page2Resource);
