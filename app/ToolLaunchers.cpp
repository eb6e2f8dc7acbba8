// The tool wizards' launcher table and the dialogs of the tool commands.
#include "app/ToolLaunchers.h"

#include "app/AppState.h"
#include "app/MyApplication.h"
#include "exchange/ScanFrontEnd.h"
#include "imagefile/NImageFile.h"
#include "tools/batch/BatchPages.h"
#include "tools/batch/BurnImagesPages.h"
#include "tools/organise/EditIPTCDataPages.h"
#include "tools/organise/ExtractFramesDlg.h"
#include "tools/organise/FindDoubleImagesDlg.h"
#include "tools/organise/GeoTaggingPages.h"
#include "tools/organise/PhotoImportDlg.h"
#include "tools/batch/FileToolPages.h"
#include "tools/batch/MediaToolPages.h"
#include "tools/creative/CreatePanorama.h"
#include "tools/creative/CreativePages.h"
#include "tools/creative/HTMLAlbumPages.h"
#include "tools/creative/UploadFiles.h"
#include "tools/creative/PhotoMerge.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <iterator>

namespace
{
// Maps a tool command number to a wizard and runs it, next to thin entry points for the dialogs
// that are not wizards. A table row names the title section, the options page resource, the file
// kinds and a factory; the factory builds a context and two pages that point to it.
// RunToolLauncher looks the row up, builds the pages, fetches the title and hands raw page
// pointers to the runner, while its local ToolWizardPages keeps them alive until the runner
// returns. The runner is RunWizardForReal unless g_runner holds a replacement.
bool RunWizardForReal(const NString& title, const FileKindFlags& k, NDialog* page2, int page2Resource, NDialog* page3,
                      int page3Resource)
{
    return RunToolWizard(title, k.IncludeAudio, k.JpegOnly, k.StereoOnly, k.VideoOnly, k.PngOrDocumentOnly,
                         k.JpegOrPngOnly, page2, page2Resource, page3, page3Resource);
}

// Null means RunWizardForReal; RunToolLauncher reads this on each run, so a change takes effect
// with the next wizard.
ToolWizardRunner g_runner = nullptr;

// Pages of one tool over a fresh context of its own type, which both pages hold as user data.
template <typename Context, typename Page2, typename Page3>
ToolWizardPages PagesOver()
{
    // The pointer is stored as shared_ptr<void> below, yet make_shared recorded how to destroy a
    // Context, so the right destructor still runs when the last owner lets go.
    auto context = std::make_shared<Context>();
    ToolWizardPages pages;
    auto page2 = std::make_unique<Page2>();
    std::unique_ptr<Page3> page3;
    // A third page whose constructor accepts the second page gets a reference to it. Moving the
    // unique_ptr later does not move the page itself, so the reference stays good, and page3 is
    // destroyed before page2 because members die in reverse order of declaration.
    if constexpr (std::is_constructible_v<Page3, Page2&>)
        page3 = std::make_unique<Page3>(*page2);
    else
        page3 = std::make_unique<Page3>();
    // The raw pointer has to be taken before context is moved into pages, since the move leaves
    // the local pointer null. The pages do not own the context; ToolWizardPages does.
    page2->SetUserData(context.get());
    page3->SetUserData(context.get());
    pages.context = std::move(context);
    pages.page2 = std::move(page2);
    pages.page3 = std::move(page3);
    return pages;
}

// The geotagging pages over their address, history and map context.
ToolWizardPages GeoTaggingPages()
{
    // The casts below go through void* and NDialog*, so their types must repeat the template
    // arguments given here; the compiler would not notice a mismatch.
    ToolWizardPages pages = PagesOver<GeoTaggingDlg, GeoTaggingPage2Dlg, GeoTaggingPage3Dlg>();
    auto* context = static_cast<GeoTaggingDlg*>(pages.context.get());
    // Page 3 receives the addresses of two flags inside the context, which stay valid for the
    // page's life because the context is released after both pages.
    static_cast<GeoTaggingPage3Dlg*>(pages.page3.get())->SetFlags(&context->cancel, &context->idle);
    return pages;
}

ToolWizardPages BatchProcessPages()
{
    // Same pattern as the geotagging pages: the handler owns the two flags and page 3 works with
    // their addresses, so the handler type named here and in the cast must agree.
    ToolWizardPages pages = PagesOver<BatchProcessHandler, BatchProcessPage2Dlg, BatchProcessPage3Dlg>();
    auto* handler = static_cast<BatchProcessHandler*>(pages.context.get());
    static_cast<BatchProcessPage3Dlg*>(pages.page3.get())->SetFlags(&handler->CancelRequested, &handler->Idle);
    return pages;
}

ToolWizardPages JPGCleanerPages()
{
    // The cleaner's flags are set directly on the context instead of being passed to page 3: a new
    // run starts as not cancelled and idle.
    ToolWizardPages pages = PagesOver<CJPGCleaner, JPGCleanerPage2Dlg, JPGCleanerPage3Dlg>();
    auto* cleaner = static_cast<CJPGCleaner*>(pages.context.get());
    cleaner->CancelRequested = false;
    cleaner->Idle = true;
    return pages;
}

// The animation pages over a context that carries the command, which fixes the format.
template <UINT Command>
ToolWizardPages AnimationPages()
{
    // A ToolPagesFactory takes no arguments, so the command is baked in as a template argument:
    // AnimationPages<40664> is a different function from AnimationPages<40665>, and each stores
    // its own number in the context before the wizard sees it.
    ToolWizardPages pages = PagesOver<CreateAnimationDlg, CreateAnimationPage2Dlg, CreateAnimationPage3Dlg>();
    static_cast<CreateAnimationDlg*>(pages.context.get())->command = Command;
    return pages;
}

// The flag values below are given by position, so their order has to match FileKindFlags. Each of
// the five sets after this one turns exactly one flag on.
constexpr FileKindFlags kAnyPicture{};
constexpr FileKindFlags kJpegOnly{false, true, false, false, false, false};
constexpr FileKindFlags kStereoOnly{false, false, true, false, false, false};
constexpr FileKindFlags kAllMedia{true, false, false, false, false, false};
constexpr FileKindFlags kPngOrDocument{false, false, false, false, true, false};
constexpr FileKindFlags kJpegOrPng{false, false, false, false, false, true};

// The batch wizard's options page is the effect pipeline's; until it is built the page stands on the
// run page's empty resource.
constexpr ToolLauncher kLaunchers[] = {
    {40062, u"Dlg_BatchProcess", kBatchOptionsPageResource, kAnyPicture, BatchProcessPages},
    {40996, u"Dlg_3DPhotoExport", k3DPhotoExportPageResource, kStereoOnly,
     PagesOver<C3DPhotoExport, C3DPhotoExport::C3DPhotoExportPage2Dlg, C3DPhotoExport::C3DPhotoExportPage3Dlg>},
    {40881, u"Dlg_FileDate", kChangeFileDatePageResource, kAnyPicture,
     PagesOver<CChangeFileDate, ChangeFileDatePage2Dlg, ChangeFileDatePage3Dlg>},
    {40643, u"Dlg_BurnImages", kBurnImagesPageResource, kAllMedia,
     PagesOver<BurnImagesDlg, BurnImagesPage2Dlg, BurnImagesPage3Dlg>},
    {40803, u"Dlg_CreateCalendar", kCalendarPageResource, kAnyPicture,
     PagesOver<CCreateCalendar, CreateCalendarPage2Dlg, CreateCalendarPage3Dlg>},
    {40805, u"Dlg_CreateCollage", kCollagePageResource, kAnyPicture,
     PagesOver<CCreateCollage, CreateCollagePage2Dlg, CreateCollagePage3Dlg>},
    {41064, u"Dlg_CreateSlideShow", kSlideShowPageResource, kAnyPicture,
     PagesOver<CCreateSlideShow, CreateSlideShowPage2Dlg, CreateSlideShowPage3Dlg>},
    {40360, u"Dlg_CreateSlideShow", kSlideShowPageResource, kAnyPicture,
     PagesOver<CCreateSlideShow, CreateSlideShowPage2Dlg, CreateSlideShowPage3Dlg>},
    {40372, u"Dlg_CreateHTMLAlbum", kHTMLAlbumPageResource, kAnyPicture,
     PagesOver<CCreateHTMLAlbum, CreateHTMLAlbumPage2Dlg, CreateHTMLAlbumPage3Dlg>},
    {40874, u"Dlg_CreatePanorama", kPanoramaPageResource, kAnyPicture,
     PagesOver<CCreatePanorama, CCreatePanorama::CreatePanoramaPage2Dlg, CCreatePanorama::CreatePanoramaPage3Dlg>},
    {40918, u"Dlg_EditIPTCData", kEditIPTCDataPageResource, kJpegOnly,
     PagesOver<CEditIPTCData, EditIPTCDataPage2Dlg, EditIPTCDataPage3Dlg>},
    {40332, u"Dlg_JPGCleaner", kJpegCleanerPageResource, kJpegOnly, JPGCleanerPages},
    {40330, u"Dlg_JPGTransformation", kJpegTransformPageResource, kJpegOnly,
     PagesOver<CJPGTransform, JPGTransformPage2Dlg, JPGTransformPage3Dlg>},
    {40818, u"Dlg_PhotoMerge", kPhotoMergePageResource, kAnyPicture,
     PagesOver<CPhotoMerge, CPhotoMerge::PhotoMergePage2Dlg, CPhotoMerge::PhotoMergePage3Dlg>},
    {40368, u"Dlg_PrintContactSheet", kContactSheetPageResource, kAnyPicture,
     PagesOver<CPrintContactSheet, PrintContactSheetPage2Dlg, PrintContactSheetPage3Dlg>},
    {40832, u"Dlg_EmailFiles", kEmailFilesPageResource, kAllMedia,
     PagesOver<CUploadFiles, CUploadFiles::EmailFilesPage2Dlg, CUploadFiles::EmailFilesPage3Dlg>},
    {40972, u"Dlg_EmailFiles", kEmailFilesPageResource, kAllMedia,
     PagesOver<CUploadFiles, CUploadFiles::EmailFilesPage2Dlg, CUploadFiles::EmailFilesPage3Dlg>},
    {41059, u"Dlg_GeoTagging", 501, kJpegOrPng, GeoTaggingPages},
    {41068, u"Dlg_PNGOptimizer", kPNGOptimizerPageResource, kPngOrDocument,
     PagesOver<PNGOptimizerDlg, PNGOptimizerDlg::PNGOptimizerPage2Dlg, PNGOptimizerDlg::PNGOptimizerPage3Dlg>},
    {40664, u"Dlg_CreateAnimation", kCreateAnimationPageResource, kAnyPicture, AnimationPages<40664>},
    {40665, u"Dlg_CreateAnimation", kCreateAnimationPageResource, kAnyPicture, AnimationPages<40665>},
    {41066, u"Dlg_CreateAnimation", kCreateAnimationPageResource, kAnyPicture, AnimationPages<41066>},
    {40666, u"Dlg_CreateAnimation", kCreateAnimationPageResource, kAnyPicture, AnimationPages<40666>},
    {40667, u"Dlg_CreateAnimation", kCreateAnimationPageResource, kAnyPicture, AnimationPages<40667>},
    {40851, u"Dlg_CreateAnimation", kCreateAnimationPageResource, kAnyPicture, AnimationPages<40851>},
    // No options page: the empty page sends the wizard on to the run page.
    {40340, u"Dlg_BatchPrint", kWizardRunPageResource, kAllMedia, PagesOver<BatchPrintDlg, BatchPrintPage2Dlg, BatchPrintPage3Dlg>},
};

// Gives an empty title when there is no application object, so a wizard can still be run without
// one, for instance with a replaced runner.
NString TitleOf(const WCHAR* section)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(section, u"Title", true) : NString();
}
} // namespace

// The span views a constant table with static lifetime, so callers may keep it or pointers into
// it.
std::span<const ToolLauncher> ToolLaunchers() { return kLaunchers; }

// Searches from the top and takes the first match, so command numbers must stay unique: a second
// row with the same number would never be reached. Two commands can share one tool, as 41064 and
// 40360 do, by having a row each.
const ToolLauncher* FindToolLauncher(UINT command)
{
    const auto found = std::find_if(std::begin(kLaunchers), std::end(kLaunchers),
                                    [command](const ToolLauncher& row) { return row.command == command; });
    // The result points into the static table; the caller must not free it. Null stands for an
    // unknown command.
    return found == std::end(kLaunchers) ? nullptr : &*found;
}

bool RunToolLauncher(UINT command)
{
    const ToolLauncher* row = FindToolLauncher(command);
    // Both checks come before anything is built, so an unknown command or a row with a null
    // factory has no side effects.
    if (!row || !row->factory)
        return false;
    // Built anew on each run, so settings kept in a context do not carry over from one run to the
    // next through it.
    ToolWizardPages pages = row->factory();
    const NString title = TitleOf(row->titleSection);
    const ToolWizardRunner run = g_runner ? g_runner : RunWizardForReal;
    // Page 2's resource comes from the row, while page 3 uses the same run page resource for all
    // tools. The runner borrows the pages; they are destroyed when this function returns.
    return run(title, row->kinds, pages.page2.get(), row->page2Resource, pages.page3.get(), kWizardRunPageResource);
}

void SetToolWizardRunnerForTesting(ToolWizardRunner runner) { g_runner = runner; }

// Tools 2 and 3 give TOC_16; any other number, negative ones included, falls through to TOC_0.
const WCHAR* HelpTopicForQuickFixTool(int tool) { return tool == 2 || tool == 3 ? u"TOC_16" : u"TOC_0"; }

INT_PTR RunScanDialog(HWND owner) { return RunScanPhotosDialog(owner); }

INT_PTR RunImportPhotosDialog(HWND owner) { return RunPhotoImportDialog(owner); }

INT_PTR RunVideoFramesDialog(HWND owner, const WCHAR* video, int openMode)
{
    return RunExtractFramesDialog(owner, video, openMode);
}

INT_PTR RunPictureFramesDialog(HWND owner, int openMode)
{
    // Also guards the dereferences below: without a shown image, an application or an active
    // player bar there are no frames to offer.
    if (!CurrentImage || !TheApplication || !TheApplication->animationBar.IsActive())
        return 0;
    const AnimationBar& bar = TheApplication->animationBar;
    // Stop: playback ends and an animation goes back to its first frame.
    SendMessageW(owner, WM_COMMAND, 273, 0);
    // SendMessageW returns after the stop command has been handled, so the format and frame count
    // are read from a bar that has already processed it. Posting the command instead would let
    // this line run first.
    FramePictureSource frames = PictureFrames(*CurrentImage, bar.Format(), bar.FrameCount());
    if (frames.frameCount <= 0)
        return 0;
    // The frame source is moved into the dialog call, so frames must not be used after this line.
    return RunExtractFramesDialog(owner, CurrentImage->GetFileName(), openMode, std::move(frames));
}

// Just 40878 selects the automatic finder; any other command opens the similar-image one.
INT_PTR RunFinderDialog(UINT command, HWND owner)
{
    return command == 40878 ? RunFindDoubleImagesAutoDialog(owner) : RunFindDoubleImagesDialog(owner);
}
// The wizard runs over the main window, whatever the owner.
