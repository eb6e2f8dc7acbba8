/*
 * Joins the tool wizard to the jobs that animate, optimise, print and export the chosen files. A
 * launcher puts one context on the stack or takes the caller's, hands its address to an options
 * page and a run page, and starts the wizard with both. The options page's OnOK stores the choices
 * in AppSettings or the registry, and the run page's RunJob reads them back from there, so OnOK
 * has to come first. RunJob works on a copy of the wizard's file list and ties the job's progress
 * to the context's CancelRequested.
 */
#include "tools/batch/MediaToolPages.h"

#include "base/AppSettings.h"
#include "base/DialogTexts.h"
#include "base/ProgressOverlay.h"
#include "browser/BrowserHost.h"
#include "platform/kernel/Utf.h"
#include "tools/batch/BatchPrint.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/NWinApp.h"
#include "ui/Overlays.h"

#include <algorithm>
#include <string>
#include <vector>

namespace mediapages
{

// The text comes from the language of the running application; without an application object it is
// empty.
NString PageText(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}

void SetBox(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

bool BoxOn(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// A control the dialog does not have is passed over.
void EnableControl(HWND dialog, int id, bool on)
{
    if (HWND item = GetDlgItem(dialog, id))
        EnableWindow(item, on ? TRUE : FALSE);
}

// The chosen files as the job takes them: a copy, so that nothing the pages do to their list
// while the job runs changes what it works on.
std::vector<FileEntry> ChosenFiles()
{
    // Without a list in the wizard host the job gets no entries, which the optimiser and the
    // stereo export report as an error of their own.
    const WizardFileList* files = GetToolWizardHost().files;
    return files ? files->entries : std::vector<FileEntry>();
}

// Decides whether the delay field is open for input. RunJob passes the stored delay on for every
// format.
bool UsesDelay(AnimationFormat format)
{
    return format == AnimationFormat::Gif || format == AnimationFormat::Mng || format == AnimationFormat::Png;
}

// The options page and the run page both derive the format here from the same command, so they
// cannot disagree. A page without a context works as for GIF.
AnimationFormat FormatOf(const CreateAnimationDlg* context)
{
    AnimationFormat format = AnimationFormat::Gif;
    if (context)
        AnimationFormatOfCommand(context->command, format);
    return format;
}

// The position in this table is the stored export style: box 1036 is style 0 and box 1042 is style
// 3. Reordering it would change the meaning of settings already saved.
constexpr int kStyleBoxes[] = {1036, 1037, 1040, 1042};

} // namespace mediapages

using namespace mediapages;

// ---------------------------------------------------------------------------------------------
// Animations and multi-page files

CreateAnimationPage2Dlg::CreateAnimationPage2Dlg() : NDialog(kCreateAnimationPageResource, nullptr) {}

void CreateAnimationPage2Dlg::ApplyLanguageTexts() { ApplyCreateAnimationDlgTexts(hwnd); }

// Fills the page from the settings: 1040 is the delay, 1066 the compression list and 1036 the
// resizing of all frames. Fields the format has no use for are disabled but still filled, so OnOK
// reads back a proper value from them.
BOOL CreateAnimationPage2Dlg::OnInitDialog()
{
    LoadBackgroundImage(u"WizardBack", true, false);
    const AnimationFormat format = FormatOf(static_cast<CreateAnimationDlg*>(GetUserData()));
    EnableControl(hwnd, 1040, UsesDelay(format));
    EnableControl(hwnd, 1066, format == AnimationFormat::Tif);
    // The field is unsigned: a stored -1 would show as 4294967295 without the lower bound of 0.
    SetDlgItemInt(hwnd, 1040, static_cast<UINT>(std::max(AppSettings.CreateAnimationGIFMNGDelay, 0)), FALSE);
    if (HWND compression = GetDlgItem(hwnd, 1066))
    {
        // Emptied first, so that the list holds the one entry and index 0 is sure to be it.
        SendMessageW(compression, CB_RESETCONTENT, 0, 0);
        SendMessageW(compression, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"ZIP"));
        SendMessageW(compression, CB_SETCURSEL, 0, 0);
    }
    SetBox(hwnd, 1036, AppSettings.CreateAnimationResizeAllFrames != 0);
    return TRUE;
}

BOOL CreateAnimationPage2Dlg::OnOK()
{
    // "ZIP" is the one compression offered.
    AppSettings.CreateAnimationTIFCompression = 3;
    // GetDlgItemInt clears this flag when the field is empty or not a number, and the stored delay
    // then stays as it was. A number above the limit is cut: 70000 is kept as 65535.
    BOOL read = FALSE;
    const UINT delay = GetDlgItemInt(hwnd, 1040, &read, FALSE);
    if (read)
        AppSettings.CreateAnimationGIFMNGDelay = static_cast<int>(std::min<UINT>(delay, 65535));
    AppSettings.CreateAnimationResizeAllFrames = BoxOn(hwnd, 1036) ? 1 : 0;
    return 1;
}

// The output name and its extension are set before the base class sets up the page, so that they
// are in place when it runs.
BOOL CreateAnimationPage3Dlg::OnInitDialog()
{
    SetOutput(u"Animation", AnimationExtension(FormatOf(static_cast<CreateAnimationDlg*>(GetUserData()))));
    return FileToolRunPage::OnInitDialog();
}

// Takes its options from AppSettings, where page 2 left them. A missing context is tolerated: the
// format falls back to GIF and the progress gets no cancel flag.
bool CreateAnimationPage3Dlg::RunJob(HWND, NString& error)
{
    auto* context = static_cast<CreateAnimationDlg*>(GetUserData());
    const std::vector<FileEntry> files = ChosenFiles();
    AnimationJob job;
    job.delayMs = static_cast<unsigned>(std::max(AppSettings.CreateAnimationGIFMNGDelay, 0));
    job.tiffCompression = AppSettings.CreateAnimationTIFCompression;
    job.resizeAll = AppSettings.CreateAnimationResizeAllFrames != 0;
    job.progress = Progress(context ? &context->CancelRequested : nullptr);
    job.overlay = WizardProgressOverlay();
    const bool ok = WriteAnimation(FormatOf(context), OutputName(), files, job, error);
    // Animated sources alone give files of their own names: the browser selects the last.
    if (!job.written.empty() && U16View(job.written.back()) != U16View(OutputName()))
        outputName = job.written.back();
    return ok;
}

// A command that stands for no animation format is refused before any window opens. The pages keep
// only a pointer to the context, so it is declared before them and destroyed after them.
bool RunCreateAnimationWizard(UINT command)
{
    AnimationFormat format;
    if (!AnimationFormatOfCommand(command, format))
        return false;
    CreateAnimationDlg context;
    context.command = command;
    CreateAnimationPage2Dlg page2;
    CreateAnimationPage3Dlg page3;
    page2.SetUserData(&context);
    page3.SetUserData(&context);
    return RunToolWizard(PageText(u"Dlg_CreateAnimation", u"Title"), false, false, false, false, false, false, &page2,
                         kCreateAnimationPageResource, &page3, kWizardRunPageResource);
}

// ---------------------------------------------------------------------------------------------
// PNG optimiser

PNGOptimizerDlg::PNGOptimizerPage2Dlg::PNGOptimizerPage2Dlg() : NDialog(kPNGOptimizerPageResource, nullptr) {}

void PNGOptimizerDlg::PNGOptimizerPage2Dlg::ApplyLanguageTexts() { ApplyPNGOptimizerDlgTexts(hwnd); }

BOOL PNGOptimizerDlg::PNGOptimizerPage2Dlg::OnInitDialog()
{
    LoadBackgroundImage(u"WizardBack", true, false);
    const PngOptimizeOptions options = PngOptimizeOptions::Load();
    SetBox(hwnd, 1036, options.useZopfli);
    SetBox(hwnd, 1037, options.optimizeFrames);
    SetBox(hwnd, 1040, options.removeExif);
    SetBox(hwnd, 1042, options.removeGps);
    return TRUE;
}

// All four fields are set from the boxes before storing, so the defaults of the structure never
// reach the registry from here.
BOOL PNGOptimizerDlg::PNGOptimizerPage2Dlg::OnOK()
{
    PngOptimizeOptions options;
    options.useZopfli = BoxOn(hwnd, 1036);
    options.optimizeFrames = BoxOn(hwnd, 1037);
    options.removeExif = BoxOn(hwnd, 1040);
    options.removeGps = BoxOn(hwnd, 1042);
    options.Store();
    return 1;
}

// Loads the options from the registry again instead of getting them from page 2. The summary and
// lastOk are left for DialogProc, which shows them once the job is over.
bool PNGOptimizerDlg::PNGOptimizerPage3Dlg::RunJob(HWND, NString& error)
{
    auto* context = static_cast<PNGOptimizerDlg*>(GetUserData());
    if (!context)
        return false;
    const std::vector<FileEntry> files = ChosenFiles();
    BrowserHost* browser = GetBrowserHost();
    PngOptimizeTotals totals;
    const bool ok = OptimizePngFiles(*context, files, PngOptimizeOptions::Load(), Progress(&context->CancelRequested),
                                     WizardProgressOverlay(), totals, error,
                                     browser ? browser->ThumbnailCache() : nullptr);
    summary = PngOptimizeSummary(totals);
    lastOk = ok;
    // Posted and not sent, so the job does not wait for the main window to handle it.
    if (HWND main = GetToolWizardHost().mainWindow)
        PostMessageW(main, WM_COMMAND, 40107, 0);
    if (!ok)
    {
        // Format writes into error, so its old text is copied first to serve as an argument. The
        // result reads like "Cancelled. (Size before: ...)", which tells the user what was gained
        // up to then.
        const NString detail = error;
        error.Format(u"%s (%s)", static_cast<const WCHAR*>(detail), static_cast<const WCHAR*>(summary));
    }
    return ok;
}

INT_PTR PNGOptimizerDlg::PNGOptimizerPage3Dlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Taken before the base class sees the message, since handling it may change started. Only the
    // message that starts the job may put the summary up; a repeated one must not.
    const bool starting = message == WM_APP_STARTWIZARDJOB && window == hwnd && !started;
    const INT_PTR result = FileToolRunPage::DialogProc(window, message, wParam, lParam);
    // The overlay ends on the sizes before and after.
    if (starting && lastOk && !summary.IsEmpty())
        SetProgressOverlayText(WizardProgressOverlay(), summary);
    return result;
}

// The caller owns the context and may use it for several runs, so a cancel request left from the
// last one is cleared before the pages see it.
bool RunPNGOptimizerWizard(PNGOptimizerDlg& context)
{
    PNGOptimizerDlg::PNGOptimizerPage2Dlg page2;
    PNGOptimizerDlg::PNGOptimizerPage3Dlg page3;
    context.CancelRequested = false;
    context.Idle = true;
    page2.SetUserData(&context);
    page3.SetUserData(&context);
    return RunToolWizard(PageText(u"Dlg_PNGOptimizer", u"Title"), false, false, false, false, true, false, &page2,
                         kPNGOptimizerPageResource, &page3, kWizardRunPageResource);
}

// ---------------------------------------------------------------------------------------------
// Batch print

BatchPrintPage2Dlg::BatchPrintPage2Dlg() : NDialog(kWizardRunPageResource, nullptr) {}

// Presses the wizard's OK in the user's place. The message is posted, so the wizard handles it
// only after this page has finished its own initialisation.
BOOL BatchPrintPage2Dlg::OnInitDialog()
{
    if (HWND wizard = GetParent(hwnd))
        PostMessageW(wizard, WM_COMMAND, IDOK, 0);
    return 0;
}

// The one run page here that uses the window it is given: it becomes the owner in the print job.
bool BatchPrintPage3Dlg::RunJob(HWND overlayWindow, NString& error)
{
    auto* context = static_cast<BatchPrintDlg*>(GetUserData());
    if (!context)
        return false;
    const std::vector<FileEntry> files = ChosenFiles();
    BatchPrintJob job;
    job.owner = overlayWindow;
    job.progress = Progress(&context->CancelRequested);
    return BatchPrintFiles(*context, files, job, error);
}

bool RunBatchPrintWizard()
{
    BatchPrintDlg context;
    BatchPrintPage2Dlg page2;
    BatchPrintPage3Dlg page3;
    page2.SetUserData(&context);
    page3.SetUserData(&context);
    return RunToolWizard(PageText(u"Dlg_BatchPrint", u"Title"), true, false, false, false, false, false, &page2,
                         kWizardRunPageResource, &page3, kWizardRunPageResource);
}

// ---------------------------------------------------------------------------------------------
// 3D photo export

C3DPhotoExport::C3DPhotoExportPage2Dlg::C3DPhotoExportPage2Dlg() : NDialog(k3DPhotoExportPageResource, nullptr) {}

void C3DPhotoExport::C3DPhotoExportPage2Dlg::ApplyLanguageTexts() { Apply3DPhotoExportDlgTexts(hwnd); }

// The clamp makes sure that exactly one box is ticked whatever was stored: 7 ticks the last and -1
// the first.
BOOL C3DPhotoExport::C3DPhotoExportPage2Dlg::OnInitDialog()
{
    LoadBackgroundImage(u"WizardBack", true, false);
    const int style = std::clamp(AppSettings.Photo3DExportStyle, 0, 3);
    for (int i = 0; i < 4; ++i)
        SetBox(hwnd, kStyleBoxes[i], i == style);
    return TRUE;
}

// A press ticks its own box and clears the other three, so pressing the ticked box again leaves it
// ticked and there is always a choice. Such a press is finished here; everything else goes to the
// base class.
LRESULT C3DPhotoExport::C3DPhotoExportPage2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // The four boxes are one choice.
    if (IsButtonPress(wParam, lParam) && std::find(std::begin(kStyleBoxes), std::end(kStyleBoxes), id) !=
                                             std::end(kStyleBoxes))
    {
        for (int box : kStyleBoxes)
            SetBox(hwnd, box, box == id);
        return 0;
    }
    return NDialog::OnCommand(wParam, lParam);
}

// The index of the ticked box becomes the style. If none were ticked, the stored style would stay.
BOOL C3DPhotoExport::C3DPhotoExportPage2Dlg::OnOK()
{
    for (int i = 0; i < 4; ++i)
        if (BoxOn(hwnd, kStyleBoxes[i]))
            AppSettings.Photo3DExportStyle = i;
    return 1;
}

// The style is passed on as stored; the export itself refuses one out of range. The output is
// taken from the written files even when the job failed, so pictures saved before the failure are
// still shown.
bool C3DPhotoExport::C3DPhotoExportPage3Dlg::RunJob(HWND, NString& error)
{
    auto* context = static_cast<C3DPhotoExport*>(GetUserData());
    if (!context)
        return false;
    const std::vector<FileEntry> files = ChosenFiles();
    StereoExportJob job;
    job.style = AppSettings.Photo3DExportStyle;
    job.progress = Progress(&context->CancelRequested);
    const bool ok = ExportStereoPhotos(*context, files, job, error);
    // The browser shows and selects what was written.
    if (!job.written.empty())
        outputName = job.written.back();
    return ok;
}

// Clears the flags of an earlier run, as the caller's context may be used again.
bool Run3DPhotoExportWizard(C3DPhotoExport& context)
{
    C3DPhotoExport::C3DPhotoExportPage2Dlg page2;
    C3DPhotoExport::C3DPhotoExportPage3Dlg page3;
    context.CancelRequested = false;
    context.Idle = true;
    page2.SetUserData(&context);
    page3.SetUserData(&context);
    return RunToolWizard(PageText(u"Dlg_3DPhotoExport", u"Title"), false, false, true, false, false, false, &page2,
                         k3DPhotoExportPageResource, &page3, kWizardRunPageResource);
}
