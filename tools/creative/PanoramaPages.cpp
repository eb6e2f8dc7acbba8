// The panorama wizard's options page and its run page.
#include "tools/creative/CreatePanorama.h"

#include "base/DialogTexts.h"
#include "base/ProgressOverlay.h"
#include "browser/FileEntry.h"
#include "fileops/MediaOpening.h"
#include "platform/kernel/Threads.h"
#include "tools/creative/CreativeSupport.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/Overlays.h"

#include <vector>

namespace
{
// Lets the user choose the auto-cut option, then stitches the wizard's chosen files into one
// picture behind a progress overlay. The options page writes the choice into the shared panorama
// settings on OK, and the stitch reads it from there, so the two pages never hand it over
// directly. The run page goes through RunPanoramaJob, which clears the viewer and keeps the
// context's flags, and on to StitchPanorama, whose progress callback keeps the overlay alive.
constexpr int kAutoCut = 1036;
}

bool StitchPanorama(CCreatePanorama&, HWND page, const WCHAR* outputPath, std::span<const FileEntry> files,
                    NString& error)
{
    NProgressOverlay* overlay = WizardProgressOverlay();
    ShowProgressOverlay(overlay, page);
    if (files.size() < 2)
    {
        // Long enough for the overlay to be read.
        Sleep(1000);
    }
    std::vector<NString> paths;
    for (const FileEntry& entry : files)
        paths.emplace_back(entry.Path);
    PanoramaRun run;
    run.autoCut = CreatePanoramaSettings().autoCut;
    // A path names the file being worked on. A null path with index 0 switches the text to the
    // rendering message, and later null-path calls move only the bar.
    run.progress = [overlay](const WCHAR* path, size_t index, size_t count)
    {
        if (path)
            SetProgressOverlayText(overlay, path);
        else if (index == 0)
        {
            const NString text = CreativeText(u"Dlg_CreatePanorama", u"RenderingMsg");
            SetProgressOverlayText(overlay, text.IsEmpty() ? u"Rendering..." : static_cast<const WCHAR*>(text));
        }
        SetProgressOverlayValue(overlay, 0, static_cast<int>(count), static_cast<int>(index));
        // Messages are dispatched here so that the overlay can repaint while the job holds the
        // thread.
        PumpMessages();
    };
    return StitchPanoramaFiles(paths, outputPath, run, error);
}

bool RunPanoramaJob(CCreatePanorama& context, HWND page, const WCHAR* outputPath, std::span<const FileEntry> files,
                    NString& error)
{
    context.CancelRequested = false;
    context.Idle = false;
    const HWND mainWindow = GetToolWizardHost().mainWindow;
    if (mainWindow)
    {
        // The panorama takes the viewer's place: its unsaved changes are asked about first.
        if (Main_ConfirmSaveModified() == IDCANCEL)
        {
            error = u"Cancelled";
            // Idle was cleared above, so this early return has to set it again, just as the normal
            // end does.
            context.Idle = true;
            return false;
        }
        Main_CloseMedia();
        SetWindowTextW(mainWindow, outputPath);
    }
    const bool ok = StitchPanorama(context, page, outputPath, files, error);
    context.Idle = true;
    if (!ok && mainWindow)
        Main_CloseMedia();
    return ok;
}

CCreatePanorama::CreatePanoramaPage2Dlg::CreatePanoramaPage2Dlg() : NDialog(kPanoramaPageResource, nullptr) {}

void CCreatePanorama::CreatePanoramaPage2Dlg::ApplyLanguageTexts()
{
    ApplyCreatePanoramaDlgTexts(hwnd);
}

BOOL CCreatePanorama::CreatePanoramaPage2Dlg::OnInitDialog()
{
    LoadBackgroundImage(u"WizardBack", true, false);
    LoadPanoramaSettings();
    SetChecked(hwnd, kAutoCut, CreatePanoramaSettings().autoCut);
    return TRUE;
}

BOOL CCreatePanorama::CreatePanoramaPage2Dlg::OnOK()
{
    CreatePanoramaSettings().autoCut = IsChecked(hwnd, kAutoCut);
    SavePanoramaSettings();
    return 1;
}

BOOL CCreatePanorama::CreatePanoramaPage3Dlg::OnInitDialog()
{
    SetOutput(u"Panorama", u"png");
    return WizardRunPage::OnInitDialog();
}

bool CCreatePanorama::CreatePanoramaPage3Dlg::RunJob(HWND overlayWindow, NString& error)
{
    auto* context = static_cast<CCreatePanorama*>(GetUserData());
    const WizardFileList* list = GetToolWizardHost().files;
    // An empty list to bind to when the host has no files: the reference below then needs no null
    // check and copies no entries.
    const std::vector<FileEntry> none;
    const std::vector<FileEntry>& files = list ? list->entries : none;
    if (context && RunPanoramaJob(*context, overlayWindow, outputName, files, error))
        return true;
    // Nothing was written: the browser is not sent to look for it.
    outputName.Empty();
    return false;
}
