#pragma once
// The texts of the program's dialogs. Each dialog has one table of section, key and control
// identifier; most take their caption from the key "Title" of their own section "Dlg_" + name,
// and a few controls borrow keys of other sections ("Messages" for shared texts). Each dialog
// class applies its table while the dialog initialises, right before its own initialisation, so it
// may still change single texts afterwards. A missing key leaves the control's own text; a
// control the dialog lacks is passed over.
#include "platform/kernel/WinTypes.h"

#include <span>

struct DialogTextEntry
{
    const WCHAR* key;
    int controlId;
    const WCHAR* section = nullptr; // null: the dialog's own section
};

struct DialogTextTable
{
    const char* name;
    const WCHAR* section;
    bool caption; // the window text from the key "Title"
    std::span<const DialogTextEntry> entries;
};

// The caption first where the table has one, then the controls in order.
void ApplyDialogTextTable(HWND dialog, const DialogTextTable& table);

// Every table, for the checks of the language files.
std::span<const DialogTextTable* const> DialogTextTables();

void ApplyCopyToDlgTexts(HWND dialog);
void ApplyMoveToDlgTexts(HWND dialog);
void ApplyRenameDlgTexts(HWND dialog);
void ApplyCreateFolderDlgTexts(HWND dialog);
void ApplySaveImageOverwriteDlgTexts(HWND dialog);
void ApplyReplaceFileDlgTexts(HWND dialog);
void ApplySaveAsDlgTexts(HWND dialog);
void ApplyOpenAsAddDlgTexts(HWND dialog);
void ApplyFileInfoDlgTexts(HWND dialog);
void ApplyEditJPGCommentDlgTexts(HWND dialog);
void ApplyFileDateDlgTexts(HWND dialog);
void ApplySetDPIDlgTexts(HWND dialog);
void ApplyOpenWithAddProgramDlgTexts(HWND dialog);
void ApplyOpenWithEditProgramListDlgTexts(HWND dialog);
void ApplyFavouritesEditListDlgTexts(HWND dialog);
void ApplySearchDlgTexts(HWND dialog);
void ApplyResizeDlgTexts(HWND dialog);
void ApplyCreateNewImageDlgTexts(HWND dialog);
void ApplyResizeCanvasDlgTexts(HWND dialog);
void ApplyRotateByShearDlgTexts(HWND dialog);
void ApplyUnsharpMaskDlgTexts(HWND dialog);
void ApplyBlurDlgTexts(HWND dialog);
void ApplyColorPickerDlgTexts(HWND dialog);
void ApplyWallpaperDlgTexts(HWND dialog);
void ApplyPrintEasyDlgTexts(HWND dialog);
void ApplyPrintDlgTexts(HWND dialog);
void ApplyScanDlgTexts(HWND dialog);
void ApplyExtractFramesDlgTexts(HWND dialog);
void ApplyImportPhotosDlgTexts(HWND dialog);
void ApplyFindDoubleImagesDlgTexts(HWND dialog);
void ApplyFindDoubleImagesAutoDlgTexts(HWND dialog);
void ApplyCreateCalendarPersonalDaysDlgTexts(HWND dialog);
void ApplyFormatQualityDlgTexts(HWND dialog);
void ApplyWizardStep1DlgTexts(HWND dialog);
void ApplyBatchRenameDlgTexts(HWND dialog);
void ApplyBatchProcessDlgTexts(HWND dialog);
void ApplyCreateAnimationDlgTexts(HWND dialog);
void ApplyJPGTransformationDlgTexts(HWND dialog);
void ApplyJPGCleanerDlgTexts(HWND dialog);
void ApplyCreateSlideShowDlgTexts(HWND dialog);
void ApplyPrintContactSheetDlgTexts(HWND dialog);
void ApplyCreateHTMLAlbumDlgTexts(HWND dialog);
void ApplyEmailFilesDlgTexts(HWND dialog);
void ApplyBurnImagesDlgTexts(HWND dialog);
void ApplyCreateCalendarDlgTexts(HWND dialog);
void ApplyCreateCollageDlgTexts(HWND dialog);
void ApplyPhotoMergeDlgTexts(HWND dialog);
void ApplyCreatePanoramaDlgTexts(HWND dialog);
void ApplyEditIPTCDataDlgTexts(HWND dialog);
void Apply3DPhotoExportDlgTexts(HWND dialog);
void ApplyGeoTaggingDlgTexts(HWND dialog);
void ApplyPNGOptimizerDlgTexts(HWND dialog);
void ApplyWelcomeWizardPage1DlgTexts(HWND dialog);
void ApplyWelcomeWizardPage2DlgTexts(HWND dialog);
void ApplyWelcomeWizardPage3DlgTexts(HWND dialog);
void ApplyWelcomeWizardPage4DlgTexts(HWND dialog);
void ApplyWelcomeWizardPage5DlgTexts(HWND dialog);
void ApplyGeneralDlgTexts(HWND dialog);
void ApplyViewerDlgTexts(HWND dialog);
void ApplyFileAssocsDlgTexts(HWND dialog);
void ApplyBrowserDlgTexts(HWND dialog);
void ApplyMediaDlgTexts(HWND dialog);
void ApplyViewStyleDlgTexts(HWND dialog);
void ApplySkinDlgTexts(HWND dialog);
void ApplyPresentationDlgTexts(HWND dialog);
void ApplyEditQuickFixToolsDlgTexts(HWND dialog);
void ApplyBrowserThumbnailsDlgTexts(HWND dialog);
void ApplySettingsPlugInDlgTexts(HWND dialog);
void ApplySettingsImportExportDlgTexts(HWND dialog);
void ApplyPhotoBackUpDlgTexts(HWND dialog);
void ApplyDBMaintenanceDlgTexts(HWND dialog);
void ApplyLanguageDlgTexts(HWND dialog);
void ApplyAboutDlgTexts(HWND dialog);
