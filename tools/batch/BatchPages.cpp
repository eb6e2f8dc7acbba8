#include "tools/batch/BatchPages.h"

#include "base/ProgressOverlay.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/NWinApp.h"
#include "ui/Overlays.h"

BatchProcessPage2Dlg::BatchProcessPage2Dlg() : NDialog(kWizardRunPageResource, nullptr) {}

BOOL BatchProcessPage2Dlg::OnInitDialog()
{
    LoadBackgroundImage(u"WizardBack", true, false);
    LoadBatchProcessSettings();
    return TRUE;
}

BOOL BatchProcessPage2Dlg::OnOK()
{
    SaveBatchProcessSettings();
    return 1;
}

bool BatchProcessPage3Dlg::RunJob(HWND, NString& error)
{
    BatchProcessHandler* handler = static_cast<BatchProcessHandler*>(GetUserData());
    const WizardFileList* files = GetToolWizardHost().files;
    if (!handler || !files)
    {
        error = u"No files";
        return false;
    }
    return RunBatchJob(*handler, BatchSettings, files->entries, this, outcomes, error);
}

void BatchProcessPage3Dlg::FileStarted(size_t index, size_t count, const WCHAR* path)
{
    ShowFileProgress(path, static_cast<int>(index), static_cast<int>(count));
}

void BatchProcessPage3Dlg::FileFinished(size_t index, size_t count, const BatchFileOutcome&)
{
    SetProgressOverlayValue(WizardProgressOverlay(), 0, static_cast<int>(count), static_cast<int>(index + 1));
}

void BatchProcessPage3Dlg::PumpMessages()
{
    ::PumpMessages();
}

bool RunBatchProcessWizard(BatchProcessHandler& handler, NDialog& page2, int page2Resource)
{
    NWinApp* app = NGetWinApp();
    const NString title = app ? app->GetLanguage().GetText(u"Dlg_BatchProcess", u"Title", true) : NString();
    BatchProcessPage3Dlg page3;
    page2.SetUserData(&handler);
    page3.SetUserData(&handler);
    page3.SetFlags(&handler.CancelRequested, &handler.Idle);
    return RunToolWizard(title, false, false, false, false, false, false, &page2, page2Resource, &page3,
                         kWizardRunPageResource);
}
