/*
 * Puts the texts of the current language on the program's dialogs from constant tables. A row
 * pairs a text key with a control id and may name a section other than that of its dialog; a table
 * joins the rows of one dialog to its section and says whether the window title is set too. Each
 * Apply function near the end passes its dialog and its table to ApplyDialogTextTable, which sets
 * the title first and then the controls in row order. DialogTextTables hands out the same tables
 * for code that wants to walk the whole set.
 */
#include "base/DialogTexts.h"

#include "base/LanguageTexts.h"

namespace
{
// These two names stand for the caption member of a table, so that the initialisers below show at
// a glance whether ApplyDialogTextTable also sets the window title.
constexpr bool kCaption = true;
constexpr bool kNoCaption = false;
// The section of texts that several dialogs share, such as those of the browse buttons. A row that
// names it is looked up there, while the rows without a section of their own stay with that of the
// table.
constexpr const WCHAR* kMessages = u"Messages";

// clang-format off
// CopyToDlg
constexpr DialogTextEntry kCopyToEntries[] = {
    {u"MoveItemsUp", 1053}, {u"MoveItemsDown", 1054}, {u"DeleteItems", 1052}, {u"DeleteAllItems", 1055},
    {u"Option1", 1415}, {u"Option2", 1416}, {u"CloudDesc", 1417}, {u"FileExist", 1065}, {u"Ok", 1},
    {u"Cancel", 2}, {u"BrowseForFolder", 1047, kMessages}
};

// MoveToDlg
constexpr DialogTextEntry kMoveToEntries[] = {
    {u"MoveItemsUp", 1053}, {u"MoveItemsDown", 1054}, {u"DeleteItems", 1052}, {u"DeleteAllItems", 1055},
    {u"Option1", 1415}, {u"Option2", 1416}, {u"CloudDesc", 1417}, {u"FileExist", 1065}, {u"Ok", 1},
    {u"Cancel", 2}, {u"BrowseForFolder", 1047, kMessages}
};

// RenameDlg
constexpr DialogTextEntry kRenameEntries[] = {
    {u"Cancel", 2}, {u"Ok", 1}
};

// BrowserContentView::CreateFolderDlg and BrowserDirectoryTreeView::CreateFolderDlg
constexpr DialogTextEntry kCreateFolderEntries[] = {
    {u"Ok", 1}, {u"Cancel", 2}
};

// SaveImageOverwriteDlg
constexpr DialogTextEntry kSaveImageOverwriteEntries[] = {
    {u"Msg", 1220}, {u"Ok", 1}, {u"SaveAs", 1047}, {u"Cancel", 2}
};

// ReplaceFileDlg
constexpr DialogTextEntry kReplaceFileEntries[] = {
    {u"Info", 302}, {u"DstFile", 1330}, {u"SrcFile", 1329}, {u"Overwrite", 1}, {u"Rename", 1047},
    {u"Skip", 2}, {u"OverwriteAll", 1051}, {u"RenameAll", 1063}, {u"SkipAll", 1048}
};

// SaveAsDlg
constexpr DialogTextEntry kSaveAsEntries[] = {
    {u"DestFormat", 1133}, {u"Opt1", 1008}, {u"Opt2", 1009}, {u"Opt3", 1011}, {u"Opt4", 1010},
    {u"Opt5", 1012}, {u"Opt6", 1013}, {u"Quality", 1082}, {u"DestFolder", 1439}, {u"Change", 1047},
    {u"UseDeskFolder", 1052}, {u"UseCurFolder", 1051}, {u"UsePhotoFolder", 1053}, {u"MRUList", 1049},
    {u"DstSize", 1440}, {u"DstQuality", 1048}, {u"OK", 1}, {u"Cancel", 2}
};

// The controls added to the system's open dialog (template "OPENDLGADD"), applied by its hook procedure.
constexpr DialogTextEntry kOpenAsAddEntries[] = {
    {u"Favorites", 1131}, {u"Width", 1100}, {u"Height", 1101}, {u"Colors", 1129}, {u"MemorySize", 1132},
    {u"FileSize", 1130}, {u"Format", 1133}
};

// FileInfoDlg
constexpr DialogTextEntry kFileInfoEntries[] = {
    {u"Hidden", 1036}, {u"Readonly", 1037}, {u"EditJPGComment", 1048}, {u"EditFileDate", 1049},
    {u"EditDPI", 1050}, {u"CopyToClipboard", 1047}, {u"Ok", 1}
};

// EditJPGCommentDlg
constexpr DialogTextEntry kEditJPGCommentEntries[] = {
    {u"Ok", 1}, {u"Cancel", 2}
};

// FileDateDlg and CChangeFileDate::ChangeFileDatePage2Dlg
constexpr DialogTextEntry kFileDateEntries[] = {
    {u"TakeDate", 1235}, {u"GetDateCustom", 1008}, {u"GetDateAccess", 1009}, {u"GetDateModified", 1010},
    {u"GetDateCreation", 1011}, {u"GetDateEXIF", 1012}, {u"WriteDate", 1236}, {u"SetDateAccess", 1036},
    {u"SetDateModified", 1037}, {u"SetDateCreation", 1040}, {u"GetDateEXIF", 1042}, {u"Ok", 1},
    {u"Cancel", 2}, {u"Help", 1231}
};

// SetDPIDlg
constexpr DialogTextEntry kSetDPIEntries[] = {
    {u"XDPI", 1321}, {u"YDPI", 1320}, {u"PrintSize", 1322}, {u"Ok", 1}, {u"Cancel", 2}, {u"Help", 1231}
};

// OpenWithAddDlg
constexpr DialogTextEntry kOpenWithAddProgramEntries[] = {
    {u"Path", 1189}, {u"Displayname", 1190}, {u"Ok", 1}, {u"Cancel", 2}, {u"Browse", 1047, kMessages}
};

// OpenWithEditListDlg
constexpr DialogTextEntry kOpenWithEditProgramListEntries[] = {
    {u"MoveItemsUp", 1053}, {u"MoveItemsDown", 1054}, {u"DeleteItems", 1052}, {u"DeleteAllItems", 1055},
    {u"UpdateItem", 1051}, {u"Path", 1189}, {u"Displayname", 1190}, {u"Ok", 1}, {u"Cancel", 2},
    {u"Browse", 1047, kMessages}
};

// BrowserFolderView::BookmarksEditListDlg
constexpr DialogTextEntry kFavouritesEditListEntries[] = {
    {u"MoveItemsUp", 1053}, {u"MoveItemsDown", 1054}, {u"DeleteItems", 1052}, {u"DeleteAllItems", 1055},
    {u"Ok", 1}, {u"Cancel", 2}
};

// SearchDlg
constexpr DialogTextEntry kSearchEntries[] = {
    {u"CaseSensitive", 1036}, {u"IncludeSubfolders", 1041}, {u"SearchFilenames", 1042},
    {u"SearchMetadata", 1043}, {u"SearchRating", 1044}, {u"SearchMethod", 1344},
    {u"AddAllFilesToFileBasket", 1049}, {u"AddSelectedToFileBasket", 1050}, {u"Ok", 1}, {u"Cancel", 2}
};

// ResizeImageDlg
constexpr DialogTextEntry kResizeEntries[] = {
    {u"NewWidth", 1105}, {u"NewHeight", 1106}, {u"Proportions", 1036}, {u"ScaleFilter", 1107}, {u"Ok", 1},
    {u"Cancel", 2}, {u"Help", 1231}
};

// CreateNewImageDlg
constexpr DialogTextEntry kCreateNewImageEntries[] = {
    {u"NewWidth", 1105}, {u"NewHeight", 1106}, {u"Colordepth", 1195}, {u"ChooseColor", 1133}, {u"Ok", 1},
    {u"Cancel", 2}, {u"Help", 1231}
};

// ResizeImageCanvasDlg
constexpr DialogTextEntry kResizeCanvasEntries[] = {
    {u"NewWidth", 1105}, {u"NewHeight", 1106}, {u"CanvasSize", 1196}, {u"ImagePosition", 1197},
    {u"FillColor", 1198}, {u"ChooseColor", 1047}, {u"Ok", 1}, {u"Cancel", 2}, {u"Help", 1231}
};

// RotateImageByShearDlg
constexpr DialogTextEntry kRotateByShearEntries[] = {
    {u"Preview", 1140}, {u"Degrees", 1246}, {u"CurDegree", 1134}, {u"SetDegree", 1047}, {u"BackColor", 1133},
    {u"Change", 1048}, {u"Ok", 1}, {u"Cancel", 2}, {u"Help", 1231}
};

// UnsharpMaskDlg
constexpr DialogTextEntry kUnsharpMaskEntries[] = {
    {u"Amount", 1369}, {u"Radius", 1368}, {u"Threshold", 1367}, {u"Preview", 1104}, {u"Ok", 1},
    {u"Cancel", 2}, {u"Help", 1231}
};

// BlurDlg
constexpr DialogTextEntry kBlurEntries[] = {
    {u"Radius", 1368}, {u"Preview", 1104}, {u"Ok", 1}, {u"Cancel", 2}, {u"Help", 1231}
};

// CColorPicker::ColorPickerDlg
constexpr DialogTextEntry kColorPickerEntries[] = {
    {u"OriginalColor", 1304}, {u"SelectedColor", 1305}, {u"Ok", 1}, {u"Cancel", 2}
};

// WallpaperDlg
constexpr DialogTextEntry kWallpaperEntries[] = {
    {u"Monitor", 1422}, {u"WallpaperFile", 1421}, {u"WallpaperStyle", 1099}, {u"BackColor", 1206},
    {u"BrowseForFile", 1047, kMessages}, {u"Ok", 1, kMessages}, {u"Cancel", 2, kMessages},
    {u"Help", 1231, kMessages}
};

// EasyPrintDlg
constexpr DialogTextEntry kPrintEasyEntries[] = {
    {u"Printer", 1094}, {u"PrinterProperties", 1053}, {u"ShrinkToFit", 1008}, {u"CropToFit", 1009},
    {u"Copies", 1364}, {u"Optimize", 1036}, {u"PrintDate", 1037}, {u"PrintMore", 1051}, {u"Ok", 1},
    {u"Cancel", 2}, {u"Help", 1231}
};

// CPrintImage::PrintDlgW
constexpr DialogTextEntry kPrintEntries[] = {
    {u"Printer", 1094}, {u"PrinterProperties", 1053}, {u"Style", 1099}, {u"CenterImageH", 1036},
    {u"CenterImageV", 1040}, {u"MaintainAspectRatio", 1044}, {u"Width", 1100}, {u"Height", 1101},
    {u"Preview", 1104}, {u"Orientation", 1102}, {u"Portrait", 1008}, {u"Landscape", 1009},
    {u"MultiPage", 1103}, {u"PrintAllPages", 1042}, {u"Unit", 1105}, {u"DPI", 1106}, {u"Text", 1107},
    {u"WriteHeader", 1046}, {u"WriteFooter", 1052}, {u"WriteFilename", 1048},
    {u"WriteImageAttributes", 1049}, {u"WriteFiledate", 1050}, {u"SelectFont", 1047}, {u"SelectFont", 1051},
    {u"Ok", 1}, {u"Cancel", 2}, {u"Help", 1231}
};

// CTwainHandler::ScanDlg
constexpr DialogTextEntry kScanEntries[] = {
    {u"Device", 1441}, {u"OutputFormat", 306}, {u"OutputDirectory", 305}, {u"Refresh", 1048},
    {u"Browser", 1047}, {u"OK", 1}, {u"Cancel", 2}
};

// ExtractFramesDlg
constexpr DialogTextEntry kExtractFramesEntries[] = {
    {u"TimeInfo", 302}, {u"Time", 1444}, {u"TimeStart", 1448}, {u"TimeEnd", 1449}, {u"OutputFormat", 1182},
    {u"OutputDirectory", 1183}, {u"FPS", 1445}, {u"Colors", 1129}, {u"Animationformat", 1450},
    {u"Resize", 1036}, {u"Presets", 1010}, {u"Custom", 1011}, {u"Multiply", 1446}, {u"Opt1", 1008},
    {u"Opt2", 1009}, {u"Ok", 1}, {u"Cancel", 2}, {u"Help", 1231}, {u"Browse", 1047, kMessages}
};

// PhotoImportDlg
constexpr DialogTextEntry kImportPhotosEntries[] = {
    {u"LoadPhotosFrom", 1352}, {u"FolderName", 1354}, {u"SubFolderName", 1356}, {u"RenameFiles", 1357},
    {u"RenameFilesSample", 1358}, {u"DeleteFiles", 1036}, {u"RotatePhotos", 1037},
    {u"RememberImportedPhotos", 1041}, {u"AutoOptimizeJPG", 1042}, {u"OpenBrowser", 1047}, {u"Ok", 1},
    {u"Cancel", 2}, {u"Help", 1231}
};

// CFindDoubleImages::FindDoubleImagesDlg
constexpr DialogTextEntry kFindDoubleImagesEntries[] = {
    {u"SourceImage", 1268}, {u"Percentage", 1078}, {u"OutputDir", 1205}, {u"Subfolders", 1040},
    {u"UseCurDir", 1052}, {u"Results", 1066}, {u"OriginalImage", 1261}, {u"FoundImage", 1262},
    {u"SelectedFiles", 1193}, {u"CopyFiles", 1053}, {u"MoveFiles", 1054}, {u"DeleteFiles", 1055},
    {u"AddFiles", 1056}, {u"Ok", 1}, {u"Cancel", 2}, {u"Help", 1231}, {u"Browse", 1047, kMessages},
    {u"Browse", 1051, kMessages}
};

// CFindDoubleImagesAuto::FindDoubleImagesAutoDlg
constexpr DialogTextEntry kFindDoubleImagesAutoEntries[] = {
    {u"SearchMethod", 1344}, {u"SearchMethod1", 1008}, {u"SearchMethod2", 1009}, {u"Percentage", 1078},
    {u"OutputDir", 1205}, {u"Subfolders", 1040}, {u"UseCurDir", 1052}, {u"Results", 1066},
    {u"OriginalImage", 1261}, {u"FoundImage", 1262}, {u"SelectedFiles", 1193}, {u"DeleteFilesRight", 1057},
    {u"DeleteFilesLeft", 1058}, {u"AddFiles", 1056}, {u"Ok", 1}, {u"Cancel", 2}, {u"Help", 1231},
    {u"Browse", 1051, kMessages}
};

// CCreateCalendar::EditPersonalDaysDlg
constexpr DialogTextEntry kCreateCalendarPersonalDaysEntries[] = {
    {u"ImportItems", 1053}, {u"ExportItems", 1054}, {u"DelItem", 1052}, {u"DelAll", 1055},
    {u"AddItem", 1056}, {u"UpdateItem", 1051}, {u"Text", 1107}, {u"Date", 1332}, {u"Ok", 1}
};

// BatchProcessHandler::BatchProcessPage2Dlg::FormatOptionsDlg
constexpr DialogTextEntry kFormatQualityEntries[] = {
    {u"CompressionQuality", 1082}, {u"Worst", 1080}, {u"Best", 1081}, {u"Quality", 1410}
};

// Wizard_SelectFilesDlg
constexpr DialogTextEntry kWizardStep1Entries[] = {
    {u"ModeThumbnails", 1008}, {u"ModeReport", 1009}, {u"SortBy", 1339}, {u"AddFiles", 1051},
    {u"AddFolders", 1063}, {u"MoveItemsUp", 1053}, {u"MoveItemsDown", 1054}, {u"DeleteItems", 1052},
    {u"DeleteAllItems", 1055}, {u"Help", 1231}
};

// BatchRenamePage2Dlg
constexpr DialogTextEntry kBatchRenameEntries[] = {
    {u"Usage", 1123}, {u"Filter", 1107}, {u"StartCount", 1122}, {u"CleanFilename", 1218},
    {u"CleanFilenameOpt1", 1036}, {u"CleanFilenameOpt2", 1037}, {u"CleanFilenameOpt3", 1040},
    {u"CleanFilenameOpt4", 1042}, {u"CleanFilenameOpt5", 1041}, {u"CleanFilenameOpt5_2", 1108},
    {u"CleanFilenameOpt6", 1043}, {u"CleanFilenameOpt7", 1048}
};

// BatchProcessHandler::BatchProcessPage2Dlg
constexpr DialogTextEntry kBatchProcessEntries[] = {
    {u"ProcessingOptions", 1194}, {u"AvailableCommands", 1388}, {u"ChosenCommands", 1389},
    {u"CommandOptions", 1390}, {u"CommandAdd", 1054}, {u"CommandUp", 1087}, {u"CommandDown", 1088},
    {u"CommandDel", 1055}, {u"CustomOptions", 1084}, {u"ImportCommands", 1086}, {u"ExportsCommands", 1085},
    {u"FileHandling", 1248}, {u"DeleteSrcFiles", 1036}, {u"MaintainFiletime", 1037},
    {u"KeepDirectories", 1046}, {u"OutputDirectory", 1183}, {u"OutputFormat", 1182},
    {u"OutputUseCurDir", 1052}, {u"ShowFormatOptions", 1051}, {u"Browse", 1047, kMessages}
};

// CreateAnimationPage2Dlg
constexpr DialogTextEntry kCreateAnimationEntries[] = {
    {u"GIFMNGDelay", 1186}, {u"TIFCompression", 1187}, {u"ResizeAllFrames", 1036}
};

// CJPGTransform::JPGTransformPage2Dlg
constexpr DialogTextEntry kJPGTransformationEntries[] = {
    {u"JPGOperations", 1192}, {u"Mirror", 1036}, {u"Flip", 1037}, {u"Rotate90L", 1038}, {u"Rotate180", 1039},
    {u"Rotate90R", 1040}, {u"Transpose", 1041}, {u"Transverse", 1042}, {u"ExifRotate", 1043}
};

// CJPGCleaner::JPGCleanerPage2Dlg
constexpr DialogTextEntry kJPGCleanerEntries[] = {
    {u"JPGOperations", 1192}, {u"Optimize", 1036}, {u"RemoveMarkers", 1037}, {u"DropEdges", 1038},
    {u"Progressive", 1039}, {u"Grayscale", 1040}, {u"RemoveGPS", 1041}
};

// CreateSlideShowPage2Dlg
constexpr DialogTextEntry kCreateSlideShowEntries[] = {
    {u"OutputType", 1201}, {u"BurnCDROM", 1008}, {u"CopyToDirectory", 1009}, {u"Options", 1065},
    {u"Resolution", 1090}, {u"PhotoFitStyle", 1091}, {u"PhotoEffect", 1092}, {u"PhotoDisplayDuration", 1434},
    {u"MovingPicturesEffect", 1060}, {u"UseTransitionEffects", 1058}, {u"Seconds", 1366}, {u"Seconds", 1367},
    {u"EffectDuration", 1089}, {u"TextOp1", 1010}, {u"TextOp2", 1011}, {u"TextOp3", 1012},
    {u"TextOp4", 1013}, {u"UseBackgroundMusic", 1059}, {u"BrowseForFile", 1047, kMessages}
};

// CPrintContactSheet::PrintContactSheetPage2Dlg
constexpr DialogTextEntry kPrintContactSheetEntries[] = {
    {u"Preview", 1104}, {u"NumImages", 1204}, {u"Columns", 1100}, {u"Rows", 1101}, {u"Space", 1103},
    {u"SpaceH", 1105}, {u"SpaceV", 1106}, {u"Text", 1107}, {u"WriteHeader", 1043}, {u"WriteFilename", 1036},
    {u"WriteImageAttributes", 1037}, {u"WriteFiledate", 1042}, {u"WritePageNumberOnBottom", 1046},
    {u"SelectFont", 1047}, {u"SelectFont", 1048}, {u"Orientation", 1102}, {u"Portrait", 1008},
    {u"Landscape", 1009}, {u"PrintTestPage", 1045}, {u"Ok", 1}, {u"Cancel", 2}, {u"Help", 1231}
};

// CCreateHTMLAlbum::CreateHTMLAlbumPage2Dlg
constexpr DialogTextEntry kCreateHTMLAlbumEntries[] = {
    {u"Output", 1205}, {u"Filename", 1180}, {u"Directory", 1093}, {u"Format", 1182}, {u"OutputType", 1201},
    {u"Options", 1065}, {u"HTMLTitle", 1206}, {u"Subtitle", 1207}, {u"WriteFilename", 1060},
    {u"WriteImgAttributes", 1063}, {u"WriteFilesize", 1058}, {u"WriteFiledate", 1059},
    {u"WriteMetadata", 1064}, {u"Design", 1066}, {u"Browse", 1047, kMessages},
    {u"ResizeImage", 1037, u"Dlg_EmailFiles"}, {u"ResizeImageWidth", 1217, u"Dlg_EmailFiles"}
};

// CUploadFiles::EmailFilesPage2Dlg
constexpr DialogTextEntry kEmailFilesEntries[] = {
    {u"Email", 1010}, {u"Webmail", 1016}, {u"SendAllPDF", 1008}, {u"SendAllSeperate", 1009},
    {u"ConvertToJPG", 1036}, {u"ResizeImage", 1037}, {u"ResizeImageWidth", 1217},
    {u"ResizeImageSharpen", 1041}, {u"GenerateMoviePosterFrame", 1040}, {u"Optimize", 1042},
    {u"RemoveMetadata", 1043}
};

// BurnImagesPage2Dlg
constexpr DialogTextEntry kBurnImagesEntries[] = {
    {u"DestinationDrive", 1281}, {u"DiscTitle", 1202}, {u"Options", 1065}, {u"FinalizeDisc", 1060},
    {u"VerifyDisc", 1063}
};

// CCreateCalendar::CreateCalendarPage2Dlg
constexpr DialogTextEntry kCreateCalendarEntries[] = {
    {u"Style", 1099}, {u"StyleClassic", 1010}, {u"StyleModern", 1011}, {u"StyleInformational", 1012},
    {u"StyleWholeYear", 1013}, {u"Output", 1201}, {u"OutputPDF", 1008}, {u"OutputFile", 1009},
    {u"OutputDirectory", 1206}, {u"ColorFont", 1314}, {u"TitleFont", 1047}, {u"TextFont", 1051},
    {u"ClrTitle", 1052}, {u"ClrDays", 1048}, {u"ClrHolidays", 1053}, {u"ClrLines", 1050}, {u"Options", 1065},
    {u"AddDropShadow", 1061}, {u"StartWeekOnSunday", 1062}, {u"CalendarYear", 1205}, {u"DPI", 1106},
    {u"PersonalDays", 1054}, {u"StartMonth", 1206}, {u"Browse", 1049, kMessages}
};

// CCreateCollage::CreateCollagePage2Dlg
constexpr DialogTextEntry kCreateCollageEntries[] = {
    {u"Style", 1099}, {u"StylePinboard", 1008}, {u"StyleTranslucent", 1009}, {u"Border", 1051},
    {u"Preview", 1104}, {u"Options", 1065}, {u"BackColor", 1206}, {u"ShadowColor", 1190},
    {u"Orientation", 1102}, {u"OrientationPortrait", 1010}, {u"OrientationLandscape", 1011},
    {u"Refresh", 1048}, {u"Output", 1205}, {u"OutputEditMode", 1012}, {u"OutputFile", 1013},
    {u"Browse", 1049, kMessages}
};

// CPhotoMerge::PhotoMergePage2Dlg
constexpr DialogTextEntry kPhotoMergeEntries[] = {
    {u"Options", 1065}, {u"BackColor", 1206}, {u"Orientation", 1102}, {u"OrientationPortrait", 1008},
    {u"OrientationLandscape", 1009}, {u"ExchangePhotos", 1050}, {u"MirrorEffect", 1036},
    {u"ColorEffect", 1037}, {u"Preview", 1104}, {u"ChooseColor", 1048, kMessages}
};

// CCreatePanorama::CreatePanoramaPage2Dlg
constexpr DialogTextEntry kCreatePanoramaEntries[] = {
    {u"Opt1", 1036}
};

// CEditIPTCData::EditIPTCDataPage2Dlg
constexpr DialogTextEntry kEditIPTCDataEntries[] = {
    {u"Opt1", 1036}, {u"Opt2", 1041}, {u"Opt3", 1042}, {u"Headline", 1370}, {u"Caption", 1338},
    {u"Keywords", 1371}, {u"ObjectName", 1372}, {u"Country", 1373}, {u"City", 1374}, {u"Credit", 1375},
    {u"Copyright", 303}, {u"Byline", 1376}
};

// C3DPhotoExport::C3DPhotoExportPage2Dlg
constexpr DialogTextEntry k3DPhotoExportEntries[] = {
    {u"Opt1", 1036}, {u"Opt2", 1037}, {u"Opt3", 1040}, {u"Opt4", 1042}
};

// GeoTaggingDlg::GeoTaggingPage2Dlg
constexpr DialogTextEntry kGeoTaggingEntries[] = {
    {u"ResolveTitle", 1065}, {u"ResolveMsg", 1220}, {u"ResolveReverse", 1056}, {u"ResolveForward", 1051},
    {u"ShowLocation", 1055}, {u"Latitude", 1379}, {u"Longitude", 1380}, {u"Country", 1373}, {u"City", 1374},
    {u"Street", 1375}, {u"Streenumber", 1376}, {u"SaveAddress", 1052}, {u"StoreTitle", 1067},
    {u"Store1", 1042}, {u"Store2", 1041}
};

// PNGOptimizerDlg::PNGOptimizerPage2Dlg
constexpr DialogTextEntry kPNGOptimizerEntries[] = {
    {u"Opt1", 1036}, {u"Opt2", 1037}, {u"Desc", 1451}, {u"RemoveMarkers", 1040, u"Dlg_JPGCleaner"},
    {u"RemoveGPS", 1042, u"Dlg_JPGCleaner"}
};

// WelcomeWizard_Page1Dlg
constexpr DialogTextEntry kWelcomeWizardPage1Entries[] = {
    {u"WelcomeMsg", 1257}
};

// WelcomeWizard_Page2Dlg
constexpr DialogTextEntry kWelcomeWizardPage2Entries[] = {
    {u"Select", 1258}, {u"Radio1", 1008}, {u"Radio2", 1009}, {u"Radio3", 1010}, {u"Note", 1227}
};

// WelcomeWizard_Page3Dlg
constexpr DialogTextEntry kWelcomeWizardPage3Entries[] = {
    {u"Msg", 1220}
};

// WelcomeWizard_Page4Dlg
constexpr DialogTextEntry kWelcomeWizardPage4Entries[] = {
    {u"ImportTVQ", 1433}, {u"ImportBtn", 1047}, {u"ImportBtn", 1048}, {u"ImportBtn", 1049},
    {u"ImportBtn", 1050}, {u"ImportBtn", 1051}, {u"ImportBtn", 1052}, {u"ImportMsg", 1423},
    {u"ImportMsg", 1429}, {u"ImportMsg", 1430}, {u"ImportMsg", 1431}, {u"ImportMsg", 1432},
    {u"ImportMsg", 1435}, {u"Import1", 1424}, {u"Import2", 1425}, {u"Import3", 1426}, {u"Import4", 1427},
    {u"Import5", 1428}, {u"Import6", 1434}
};

// WelcomeWizard_Page5Dlg
constexpr DialogTextEntry kWelcomeWizardPage5Entries[] = {
    {u"Classic", 1008}, {u"Modern", 1009}
};

// Settings_GeneralDlg
constexpr DialogTextEntry kGeneralEntries[] = {
    {u"Program", 1145}, {u"AlwaysOnTop", 1044}, {u"MinimizeToSysTray", 1047}, {u"OwnerdrawnMenu", 1045},
    {u"OnlyOneInstance", 1075}, {u"FileTypeFilter", 1076}, {u"ViewImages", 1038}, {u"PlayVideo", 1039},
    {u"PlayMusic", 1040}, {u"ShowHiddenFiles", 1043}, {u"ShowHiddenFolders", 1046}, {u"Privacy", 1077},
    {u"DisableRecentlyOpenedList", 1041}, {u"DisableBrowsedFoldersList", 1042}, {u"EmptyCacheOnExit", 1049},
    {u"DisableCaptureApp", 1053}, {u"DragDrop", 1080}, {u"ShowDragDropDialog", 1048},
    {u"CrashReporting", 1082}, {u"CrashReportingEnabled", 1050}, {u"FactoryDefaults", 1081},
    {u"ResetDefaults", 1051}, {u"ResetIntroWindows", 1052}
};

// Settings_ViewerDlg
constexpr DialogTextEntry kViewerEntries[] = {
    {u"View", 1144}, {u"WindowPositioning", 1094}, {u"IntelligentWindowPosition", 1083},
    {u"IntelligentWindowResize", 1084}, {u"Directory", 1093}, {u"DirectoryWrapAround", 1082},
    {u"DirectoryWheelIsNextPrev", 1086}, {u"DirectoryTransitionEffect", 1087},
    {u"DirectoryNextPrevPreview", 1088}, {u"DirectoryMiniaturesBar", 1091}, {u"ChooseColorTitle", 1133},
    {u"UseColor", 1085}, {u"3DHardwareAcceleration", 1134}, {u"3DHardwareAccelerationResample", 1089},
    {u"DualView", 1135}, {u"DualViewOpt1", 1090}
};

// Settings_FileAssociationsDlg
constexpr DialogTextEntry kFileAssocsEntries[] = {
    {u"SelectImages", 1141}, {u"SelectVideos", 1142}, {u"SelectAudio", 1143}, {u"AddBrowse", 1036},
    {u"AddBrowseDrive", 1037}, {u"AssociateQslList", 1038}, {u"RegisterAutoplay2", 1039}
};

// Settings_BrowserDlg
constexpr DialogTextEntry kBrowserEntries[] = {
    {u"General", 1108}, {u"ClearList", 1047}, {u"HideSubfolders", 1044}, {u"UseStartUpFolder", 1045},
    {u"UseColor", 1085}, {u"ChooseColor", 1048}, {u"ChooseColorTitle", 1133}, {u"GPS", 1134},
    {u"GPSEnable", 1086}, {u"GPSOpenURL", 1442}, {u"PhotoViewStyle", 1135}, {u"PhotoViewStyleAuto", 1008},
    {u"PhotoViewStyleLand", 1009}, {u"PhotoViewStylePort", 1010}, {u"Browse", 1049, kMessages}
};

// Settings_MediaFilesDlg
constexpr DialogTextEntry kMediaEntries[] = {
    {u"Video", 1153}, {u"Video_AutoPlay", 1050}, {u"Video_MuteAudio", 1052}, {u"Video_LoadNext", 1010},
    {u"Video_Loop", 1011}, {u"Video_Decoder", 1435}, {u"Image", 1154}, {u"ImageRAWDecodeJPG", 1057},
    {u"ImageRotateJPGBasedOnExif", 1056}, {u"ImageApplyGammaAtLoadTime", 1054}, {u"Audio", 1155},
    {u"Audio_AutoPlay", 1055}, {u"Audio_LoadNext", 1008}, {u"Audio_Loop", 1009}
};

// Settings_ViewStyleDlg
constexpr DialogTextEntry kViewStyleEntries[] = {
    {u"ViewStyle", 1175}, {u"Description", 1176}, {u"ViewerMode", 1174}, {u"BrowserMode", 1173},
    {u"PresentationMode", 1172}, {u"Fit100", 1037}, {u"Fit100", 1064}, {u"Fit100", 1052},
    {u"FitScreenBigImages", 1040}, {u"FitScreenBigImages", 1075}, {u"FitScreenBigImages", 1038},
    {u"FitScreen", 1042}, {u"FitScreen", 1046}, {u"FitScreen", 1084}, {u"FitWidth", 1053},
    {u"FitWidth", 1048}, {u"FitWidth", 1051}, {u"FitHeight", 1057}, {u"FitHeight", 1081},
    {u"FitHeight", 1039}
};

// Settings_SkinDlg
constexpr DialogTextEntry kSkinEntries[] = {
    {u"Skin", 1119}
};

// Settings_PresentationDlg
constexpr DialogTextEntry kPresentationEntries[] = {
    {u"Fullscreen", 1090}, {u"StartInFullscreen", 1051}, {u"EnableAppSwitching", 1053},
    {u"AlwaysShowDesc", 1055}, {u"TransitionEffects", 1052}, {u"SlideShow", 1087}, {u"Delay", 1088},
    {u"Seconds", 1366}, {u"WrapAround", 1040}, {u"PlayMediaTillEnd", 1041}, {u"Direction", 1089},
    {u"SlideShowTransitionEffect", 1092}, {u"SlideShowMusic", 1091}, {u"Add", 1049}, {u"Remove", 1050},
    {u"Play", 1058}, {u"Stop", 1057}
};

// Settings_EditQuickFixToolsDlg
constexpr DialogTextEntry kEditQuickFixToolsEntries[] = {
    {u"ScrollTool", 310}, {u"UseArrowScroll", 1088}
};

// Settings_BrowserThumbDlg
constexpr DialogTextEntry kBrowserThumbnailsEntries[] = {
    {u"Thumbnails", 1154}, {u"Compression", 1097}, {u"Show5StarRating", 1061}, {u"ShowHoverZoom", 1063},
    {u"MiniaturesClassic", 1453}, {u"ShowFileName", 1058}, {u"ShowFileSize", 1059}, {u"ShowFileDate", 1060},
    {u"Thumbnailsize", 1111}, {u"Width", 1100}, {u"Border", 1113}, {u"Height", 1101}
};

// Settings_PlugInsDlg
constexpr DialogTextEntry kSettingsPlugInEntries[] = {
    {u"Install", 1051}, {u"Uninstall", 1047}, {u"VisitURL", 1048}, {u"DownloadMore", 1049}
};

// Settings_ImportExportDlg
constexpr DialogTextEntry kSettingsImportExportEntries[] = {
    {u"Title", 1365}, {u"Import", 1047}, {u"Export", 1051}
};

// Settings_PhotoBackupDlg
constexpr DialogTextEntry kPhotoBackUpEntries[] = {
    {u"Backups", 1408}, {u"Optimize", 1047}, {u"SearchForLostBackUps", 1052}, {u"ImportFromOtherTVQ", 1053},
    {u"DeleteAllBackupsAndVersions", 1051}, {u"BackUpLocation", 1409}
};

// Settings_DBMaintenanceDlg
constexpr DialogTextEntry kDBMaintenanceEntries[] = {
    {u"Title", 1346}, {u"DeleteAll", 1051}, {u"RemoveInvalid", 1063}, {u"DataBaseLocation", 1134}
};


// No dialog uses it.
constexpr DialogTextEntry kAboutEntries[] = {
    {u"Ok", 1}
};
// clang-format on

constexpr DialogTextTable kCopyTo = {"ApplyCopyToDlgTexts", u"Dlg_CopyTo", kCaption, kCopyToEntries};
// Has the same keys and control ids as kCopyTo, row for row. Only the section differs, so the two
// dialogs can word the same control differently; a control added to both dialogs needs a row in
// both tables.
constexpr DialogTextTable kMoveTo = {"ApplyMoveToDlgTexts", u"Dlg_MoveTo", kCaption, kMoveToEntries};
// Ids 1 and 2 are the standard IDOK and IDCANCEL of Windows, here as in the tables below. The
// Cancel row comes first, which has no effect since each row names its own control.
constexpr DialogTextTable kRename = {"ApplyRenameDlgTexts", u"Dlg_Rename", kCaption, kRenameEntries};
// Two dialogs use this one table, so both must keep the ids 1 and 2 for their buttons, and a text
// changed in this section changes in both.
constexpr DialogTextTable kCreateFolder = {"ApplyCreateFolderDlgTexts", u"Dlg_CreateFolder", kCaption,
                                           kCreateFolderEntries};
// Control 1047 is the save-as button here but the folder button in kCopyTo. Control ids have a
// meaning only within their own dialog, so rows can't be moved between tables without checking the
// ids.
constexpr DialogTextTable kSaveImageOverwrite = {"ApplySaveImageOverwriteDlgTexts", u"Dlg_SaveImageOverwrite",
                                                 kCaption, kSaveImageOverwriteEntries};
// The standard ids carry other meanings here: Overwrite sits on 1 and Skip on 2. Since Windows
// sends id 2 when Esc is pressed, Esc arrives at this dialog as the Skip button.
constexpr DialogTextTable kReplaceFile = {"ApplyReplaceFileDlgTexts", u"Dlg_ReplaceFile", kCaption,
                                          kReplaceFileEntries};
// The option keys do not follow the order of the ids: Opt3 belongs to 1011 and Opt4 to 1010, while
// the other four rise from 1008 to 1013. The confirm key is spelt OK, as in kScan, where the other
// tables write Ok; the key is passed on as it stands.
constexpr DialogTextTable kSaveAs = {"ApplySaveAsDlgTexts", u"Dlg_SaveAs", kCaption, kSaveAsEntries};
// Goes without a caption because the controls sit in a dialog of the system, whose title is not
// this table's business. Setting kCaption would send the window passed in through ApplyWindowTitle
// as well.
constexpr DialogTextTable kOpenAsAdd = {"ApplyOpenAsAddDlgTexts", u"Dlg_OpenAsAdd", kNoCaption,
                                        kOpenAsAddEntries};
// The one standard button with a row is Ok; there is no Cancel row. The three edit rows and the
// copy row take the neighbouring ids 1047 to 1050, with the copy button on the lowest although its
// row comes after the others.
constexpr DialogTextTable kFileInfo = {"ApplyFileInfoDlgTexts", u"Dlg_FileInfo", kCaption, kFileInfoEntries};
// Besides the title only the two standard buttons get a text, so anything else the dialog shows
// has to be filled by the dialog itself.
constexpr DialogTextTable kEditJPGComment = {"ApplyEditJPGCommentDlgTexts", u"Dlg_EditJPGComment", kCaption,
                                             kEditJPGCommentEntries};
// The key GetDateEXIF is used for two controls, 1012 and 1042, which therefore show the same
// wording. Because the table serves a dialog and a wizard page alike, a control renumbered in one
// of them has to be renumbered in the other too.
constexpr DialogTextTable kFileDate = {"ApplyFileDateDlgTexts", u"Dlg_FileDate", kCaption, kFileDateEntries};
// The ids run against the row order here: the horizontal value is labelled by 1321 and the
// vertical one by 1320. Swapping them would exchange the two labels without any error.
constexpr DialogTextTable kSetDPI = {"ApplySetDPIDlgTexts", u"Dlg_SetDPI", kCaption, kSetDPIEntries};
// Path and Displayname use the same ids, 1189 and 1190, as in kOpenWithEditProgramList, but each
// table looks them up in its own section. Only the browse text is taken from the shared one.
constexpr DialogTextTable kOpenWithAddProgram = {"ApplyOpenWithAddProgramDlgTexts", u"Dlg_OpenWithAddProgram",
                                                 kCaption, kOpenWithAddProgramEntries};
// Combines the list buttons known from kCopyTo (1052 to 1055) with the two fields of
// kOpenWithAddProgram and adds UpdateItem on 1051. The wording is still separate from both, as the
// section is the dialog's own.
constexpr DialogTextTable kOpenWithEditProgramList = {"ApplyOpenWithEditProgramListDlgTexts",
                                                      u"Dlg_OpenWithEditProgramList", kCaption,
                                                      kOpenWithEditProgramListEntries};
// Uses the four list buttons with the same ids as kCopyTo, but has no row for a browse button and
// so needs nothing from the shared section.
constexpr DialogTextTable kFavouritesEditList = {"ApplyFavouritesEditListDlgTexts", u"Dlg_FavouritesEditList",
                                                 kCaption, kFavouritesEditListEntries};
// The key SearchMethod with control 1344 also occurs in kFindDoubleImagesAuto. The two are looked
// up in different sections and so are independent texts.
constexpr DialogTextTable kSearch = {"ApplySearchDlgTexts", u"Dlg_Search", kCaption, kSearchEntries};
// NewWidth on 1105 and NewHeight on 1106 return in kCreateNewImage and kResizeCanvas. The three
// tables still have a section each, so a translation has to supply these labels three times.
constexpr DialogTextTable kResize = {"ApplyResizeDlgTexts", u"Dlg_Resize", kCaption, kResizeEntries};
// ChooseColor belongs to control 1133 here, whereas kResizeCanvas has the same key on 1047.
// Copying the row from one table to the other would put the text on the wrong control.
constexpr DialogTextTable kCreateNewImage = {"ApplyCreateNewImageDlgTexts", u"Dlg_CreateNewImage", kCaption,
                                             kCreateNewImageEntries};
// Sets labels for the size, the position of the image and the fill colour. The ids 1196 to 1198
// follow the row order, and the button that picks the colour is the separate control 1047.
constexpr DialogTextTable kResizeCanvas = {"ApplyResizeCanvasDlgTexts", u"Dlg_ResizeCanvas", kCaption,
                                           kResizeCanvasEntries};
// Preview is control 1140 here, unlike the 1104 of kUnsharpMask, kBlur and the print tables. Two
// buttons need their own texts: SetDegree on 1047 and Change on 1048.
constexpr DialogTextTable kRotateByShear = {"ApplyRotateByShearDlgTexts", u"Dlg_RotateByShear", kCaption,
                                            kRotateByShearEntries};
// The three parameter labels have falling ids: Amount is 1369, Radius 1368 and Threshold 1367.
// Someone who adds a label by counting upwards from the first row would hit the wrong control.
constexpr DialogTextTable kUnsharpMask = {"ApplyUnsharpMaskDlgTexts", u"Dlg_UnsharpMask", kCaption,
                                          kUnsharpMaskEntries};
// The keys and ids are a subset of those in kUnsharpMask, without Amount and Threshold. Radius is
// 1368 in both, yet each dialog reads it from its own section.
constexpr DialogTextTable kBlur = {"ApplyBlurDlgTexts", u"Dlg_Blur", kCaption, kBlurEntries};
// Labels the old and the new colour with 1304 and 1305. Unlike the image dialogs above it has no
// Help row.
constexpr DialogTextTable kColorPicker = {"ApplyColorPickerDlgTexts", u"Dlg_ColorPicker", kCaption,
                                          kColorPickerEntries};
// The first four rows come from the dialog's own section and the last four from Messages. Here
// even Ok, Cancel and Help are shared texts, so changing them in Dlg_Wallpaper would have no
// effect.
constexpr DialogTextTable kWallpaper = {"ApplyWallpaperDlgTexts", u"Dlg_Wallpaper", kCaption,
                                        kWallpaperEntries};
// Printer and PrinterProperties have the same ids as in kPrint, 1094 and 1053. Other ids are used
// differently: 1051 is PrintMore here and a font button there.
constexpr DialogTextTable kPrintEasy = {"ApplyPrintEasyDlgTexts", u"Dlg_PrintEasy", kCaption,
                                        kPrintEasyEntries};
// Two font buttons, 1047 and 1051, share the key SelectFont and so show one text. Width and Height
// stand on 1100 and 1101, the ids that kPrintContactSheet uses for Columns and Rows.
constexpr DialogTextTable kPrint = {"ApplyPrintDlgTexts", u"Dlg_Print", kCaption, kPrintEntries};
// Spells its confirm key OK, as kSaveAs does. The labels for format and folder have the low ids
// 306 and 305, not the 1182 and 1183 of kBatchProcess and kExtractFrames.
constexpr DialogTextTable kScan = {"ApplyScanDlgTexts", u"Dlg_Scan", kCaption, kScanEntries};
// OutputFormat and OutputDirectory have the ids 1182 and 1183, as in kBatchProcess. Two pairs of
// options share the table, Presets and Custom on 1010 and 1011 and Opt1 and Opt2 on 1008 and 1009,
// and only Browse comes from Messages.
constexpr DialogTextTable kExtractFrames = {"ApplyExtractFramesDlgTexts", u"Dlg_ExtractFrames", kCaption,
                                            kExtractFramesEntries};
// RenameFiles and its sample are two separate controls, 1357 and 1358. No browse text is taken
// from Messages, so the whole page depends on its own section.
constexpr DialogTextTable kImportPhotos = {"ApplyImportPhotosDlgTexts", u"Dlg_ImportPhotos", kCaption,
                                           kImportPhotosEntries};
// The two browse buttons 1047 and 1051 take the same shared text. Each still needs its own row, as
// a row reaches one control only.
constexpr DialogTextTable kFindDoubleImages = {"ApplyFindDoubleImagesDlgTexts", u"Dlg_FindDoubleImages",
                                               kCaption, kFindDoubleImagesEntries};
// Shares most result and output rows with kFindDoubleImages, ids included, but has no source image
// and therefore only the one browse button, 1051. In place of one delete button it has
// DeleteFilesRight on 1057 and DeleteFilesLeft on 1058.
constexpr DialogTextTable kFindDoubleImagesAuto = {
    "ApplyFindDoubleImagesAutoDlgTexts", u"Dlg_FindDoubleImagesAuto", kCaption, kFindDoubleImagesAutoEntries};
// The ids 1053 and 1054, which move list items in kCopyTo, import and export items here. Deleting
// keeps the ids 1052 and 1055 but under the keys DelItem and DelAll, so the rows can't simply be
// copied across.
constexpr DialogTextTable kCreateCalendarPersonalDays = {"ApplyCreateCalendarPersonalDaysDlgTexts",
                                                         u"Dlg_CreateCalendarPersonalDays", kCaption,
                                                         kCreateCalendarPersonalDaysEntries};
// Has neither Ok nor Cancel among its rows, only a title and four labels. Quality is 1410 here,
// whereas the Quality of kSaveAs sits on 1082, the id that this table gives to CompressionQuality.
constexpr DialogTextTable kFormatQuality = {"ApplyFormatQualityDlgTexts", u"Dlg_FormatQuality", kCaption,
                                            kFormatQualityEntries};
// The list buttons have the keys and ids of kCopyTo. The table sets no window title and has no
// rows for Ok or Cancel, so neither is touched when it is applied.
constexpr DialogTextTable kWizardStep1 = {"ApplyWizardStep1DlgTexts", u"Dlg_WizardStep1", kNoCaption,
                                          kWizardStep1Entries};
// The numbering of the options is not that of the ids: CleanFilenameOpt4 is 1042 and
// CleanFilenameOpt5 is 1041. CleanFilenameOpt5_2 labels a further control, 1108, and takes its
// text from a key of its own.
constexpr DialogTextTable kBatchRename = {"ApplyBatchRenameDlgTexts", u"Dlg_BatchRename", kCaption,
                                          kBatchRenameEntries};
// Covers both halves of the page, the command list and the handling of the output files. The key
// ExportsCommands is written with an s in the middle, unlike ImportCommands, and has to be kept
// that way for as long as the language texts use it.
constexpr DialogTextTable kBatchProcess = {"ApplyBatchProcessDlgTexts", u"Dlg_BatchProcess", kCaption,
                                           kBatchProcessEntries};
// Has rows for the delay, the compression and the option to resize the frames. GIFMNGDelay and
// TIFCompression lie on the neighbouring ids 1186 and 1187.
constexpr DialogTextTable kCreateAnimation = {"ApplyCreateAnimationDlgTexts", u"Dlg_CreateAnimation",
                                              kCaption, kCreateAnimationEntries};
// The eight operations occupy the ids 1036 to 1043 without a gap, in row order from Mirror to
// ExifRotate. The label above them is 1192, as in kJPGCleaner.
constexpr DialogTextTable kJPGTransformation = {"ApplyJPGTransformationDlgTexts", u"Dlg_JPGTransformation",
                                                kCaption, kJPGTransformationEntries};
// The section of this table also serves kPNGOptimizer, which borrows RemoveMarkers and RemoveGPS
// from it. Renaming or removing either key would therefore leave that other dialog without its
// text.
constexpr DialogTextTable kJPGCleaner = {"ApplyJPGCleanerDlgTexts", u"Dlg_JPGCleaner", kCaption,
                                         kJPGCleanerEntries};
// Seconds labels two controls, 1366 and 1367, with one text. The four text options TextOp1 to
// TextOp4 follow on from the two output choices, with the ids 1010 to 1013 after 1008 and 1009.
constexpr DialogTextTable kCreateSlideShow = {"ApplyCreateSlideShowDlgTexts", u"Dlg_CreateSlideShow",
                                              kCaption, kCreateSlideShowEntries};
// As in kPrint, the key SelectFont serves two font buttons, but here they are 1047 and 1048. The
// Write options share their key names with kPrint too, although their ids differ, for instance
// WriteHeader on 1043 instead of 1046.
constexpr DialogTextTable kPrintContactSheet = {"ApplyPrintContactSheetDlgTexts", u"Dlg_PrintContactSheet",
                                                kCaption, kPrintContactSheetEntries};
// Takes texts from three sections: its own, Messages for Browse, and Dlg_EmailFiles for the two
// resize rows. Those two have the same ids, 1037 and 1217, as in kEmailFiles, and a change of
// wording there shows up here as well.
constexpr DialogTextTable kCreateHTMLAlbum = {"ApplyCreateHTMLAlbumDlgTexts", u"Dlg_CreateHTMLAlbum",
                                              kCaption, kCreateHTMLAlbumEntries};
// Its section is read by kCreateHTMLAlbum too, for ResizeImage and ResizeImageWidth. The key
// SendAllSeperate is used with exactly this spelling; correcting it here alone would break its
// link to the language texts.
constexpr DialogTextTable kEmailFiles = {"ApplyEmailFilesDlgTexts", u"Dlg_EmailFiles", kCaption,
                                         kEmailFilesEntries};
// Finalising and verifying the disc are the controls 1060 and 1063. Options on 1065 is a key and
// id that several of the neighbouring pages use as well, each with the text from its own section.
constexpr DialogTextTable kBurnImages = {"ApplyBurnImagesDlgTexts", u"Dlg_BurnImages", kCaption,
                                         kBurnImagesEntries};
// The four styles take 1010 to 1013 and the two kinds of output 1008 and 1009, so the ids do not
// follow the order of the rows. Browse is control 1049 and comes from Messages.
constexpr DialogTextTable kCreateCalendar = {"ApplyCreateCalendarDlgTexts", u"Dlg_CreateCalendar", kCaption,
                                             kCreateCalendarEntries};
// The two orientations are on 1010 and 1011 because 1008 and 1009 already belong to the styles. In
// kPhotoMerge, which has no styles, the same orientation keys are on 1008 and 1009.
constexpr DialogTextTable kCreateCollage = {"ApplyCreateCollageDlgTexts", u"Dlg_CreateCollage", kCaption,
                                            kCreateCollageEntries};
// ChooseColor is looked up in Messages, although kBrowser has the same key on the same id 1048
// from its own section. The section named in the row decides, not the key.
constexpr DialogTextTable kPhotoMerge = {"ApplyPhotoMergeDlgTexts", u"Dlg_PhotoMerge", kCaption,
                                         kPhotoMergeEntries};
// One option is all that the page needs besides its title. Its key Opt1 is unique only within the
// section, as kEditIPTCData, k3DPhotoExport and others use the same key.
constexpr DialogTextTable kCreatePanorama = {"ApplyCreatePanoramaDlgTexts", u"Dlg_CreatePanorama", kCaption,
                                             kCreatePanoramaEntries};
// Country and City have the ids 1373 and 1374, as in kGeoTagging, but the next two part ways: 1375
// and 1376 are Credit and Byline here and the street and its number there.
constexpr DialogTextTable kEditIPTCData = {"ApplyEditIPTCDataDlgTexts", u"Dlg_EditIPTCData", kCaption,
                                           kEditIPTCDataEntries};
// The ids of the four options have gaps: after 1036 and 1037 come 1040 and 1042. They can't be
// worked out by counting on from the first.
constexpr DialogTextTable k3DPhotoExport = {"Apply3DPhotoExportDlgTexts", u"Dlg_3DPhotoExport", kCaption,
                                            k3DPhotoExportEntries};
// Store1 belongs to 1042 and Store2 to 1041, against the order of the ids. The key for the house
// number is written Streenumber and must stay the same as in the language texts.
constexpr DialogTextTable kGeoTagging = {"ApplyGeoTaggingDlgTexts", u"Dlg_GeoTagging", kCaption,
                                         kGeoTaggingEntries};
// Borrows RemoveMarkers and RemoveGPS from the section of kJPGCleaner but puts them on its own
// controls 1040 and 1042; in that dialog they are 1037 and 1041. A borrowed text thus shares the
// wording and not the id.
constexpr DialogTextTable kPNGOptimizer = {"ApplyPNGOptimizerDlgTexts", u"Dlg_PNGOptimizer", kCaption,
                                           kPNGOptimizerEntries};
// The page has one text to set. Like the other four wizard pages it leaves the window title alone.
constexpr DialogTextTable kWelcomeWizardPage1 = {"ApplyWelcomeWizardPage1DlgTexts", u"Dlg_WelcomeWizardPage1",
                                                 kNoCaption, kWelcomeWizardPage1Entries};
// The three choices are numbered in step with their ids, Radio1 to Radio3 on 1008 to 1010. The
// heading above them and the note have the separate ids 1258 and 1227.
constexpr DialogTextTable kWelcomeWizardPage2 = {"ApplyWelcomeWizardPage2DlgTexts", u"Dlg_WelcomeWizardPage2",
                                                 kNoCaption, kWelcomeWizardPage2Entries};
// Msg on 1220 is also a row of kSaveImageOverwrite. The section keeps the two messages apart.
constexpr DialogTextTable kWelcomeWizardPage3 = {"ApplyWelcomeWizardPage3DlgTexts", u"Dlg_WelcomeWizardPage3",
                                                 kNoCaption, kWelcomeWizardPage3Entries};
// Repeats two keys on purpose: ImportBtn labels the six buttons 1047 to 1052 and ImportMsg six
// further controls. The names Import1 to Import6 are single rows, and the sixth has the id 1434
// instead of following on from 1428, so a seventh source needs its id checked in the dialog.
constexpr DialogTextTable kWelcomeWizardPage4 = {"ApplyWelcomeWizardPage4DlgTexts", u"Dlg_WelcomeWizardPage4",
                                                 kNoCaption, kWelcomeWizardPage4Entries};
// The choice between the two looks is the whole table, with the ids 1008 and 1009.
constexpr DialogTextTable kWelcomeWizardPage5 = {"ApplyWelcomeWizardPage5DlgTexts", u"Dlg_WelcomeWizardPage5",
                                                 kNoCaption, kWelcomeWizardPage5Entries};
// Sets no title, like the other settings pages below up to kDBMaintenance. The row order follows
// the groups and not the ids: FactoryDefaults is 1081 and comes after CrashReporting on 1082.
constexpr DialogTextTable kGeneral = {"ApplyGeneralDlgTexts", u"Dlg_General", kNoCaption, kGeneralEntries};
// Two keys begin with a digit, 3DHardwareAcceleration and 3DHardwareAccelerationResample, which is
// fine for a text key though not for a C++ name. UseColor and ChooseColorTitle have the ids 1085
// and 1133 in kBrowser too.
constexpr DialogTextTable kViewer = {"ApplyViewerDlgTexts", u"Dlg_Viewer", kNoCaption, kViewerEntries};
// The three selection buttons are 1141 to 1143 and the four options 1036 to 1039, each set in row
// order. The key RegisterAutoplay2 ends in a digit that belongs to the name and is not a counter.
constexpr DialogTextTable kFileAssocs = {"ApplyFileAssocsDlgTexts", u"Dlg_FileAssocs", kNoCaption,
                                         kFileAssocsEntries};
// The ids 1134 and 1135 label the GPS and photo view groups here but 3D acceleration and the dual
// view in kViewer. Only Browse on 1049 comes from the shared section; ChooseColor on 1048 is the
// page's own.
constexpr DialogTextTable kBrowser = {"ApplyBrowserDlgTexts", u"Dlg_Browser", kNoCaption, kBrowserEntries};
// Video and audio each have an option to load the next file and one to loop. The prefix in the key
// keeps them apart: Video_LoadNext is 1010 and Audio_LoadNext 1008.
constexpr DialogTextTable kMedia = {"ApplyMediaDlgTexts", u"Dlg_Media", kNoCaption, kMediaEntries};
// Each of the five fit keys appears three times, as each fitting mode has three controls and they
// are to read the same. A row reaches only one control, so the fifteen rows are needed to cover
// them; the mode headings have falling ids, from 1174 for the viewer to 1172 for the presentation.
constexpr DialogTextTable kViewStyle = {"ApplyViewStyleDlgTexts", u"Dlg_ViewStyle", kNoCaption,
                                        kViewStyleEntries};
// The label Skin is the only fixed text.
constexpr DialogTextTable kSkin = {"ApplySkinDlgTexts", u"Dlg_Skin", kNoCaption, kSkinEntries};
// Seconds labels a single control here, 1366, where kCreateSlideShow has two. Play and Stop have
// the ids 1058 and 1057, the reverse of the row order.
constexpr DialogTextTable kPresentation = {"ApplyPresentationDlgTexts", u"Dlg_Presentation", kNoCaption,
                                           kPresentationEntries};
// ScrollTool has the low id 310, far from the other ids of the settings pages, and UseArrowScroll
// has 1088.
constexpr DialogTextTable kEditQuickFixTools = {"ApplyEditQuickFixToolsDlgTexts", u"Dlg_EditQuickFixTools",
                                                kNoCaption, kEditQuickFixToolsEntries};
// Width on 1100 and Height on 1101 are separated by the Border row, so they are easily overlooked
// as a pair. Thumbnails shares the id 1154 with the Image row of kMedia, on another page.
constexpr DialogTextTable kBrowserThumbnails = {"ApplyBrowserThumbnailsDlgTexts", u"Dlg_BrowserThumbnails",
                                                kNoCaption, kBrowserThumbnailsEntries};
// Install is 1051 although the three rows after it run from 1047 to 1049, so the first button does
// not have the lowest id.
constexpr DialogTextTable kSettingsPlugIn = {"ApplySettingsPlugInDlgTexts", u"Dlg_SettingsPlugIn", kNoCaption,
                                             kSettingsPlugInEntries};
// Import and Export are 1047 and 1051, the ids that Uninstall and Install have in kSettingsPlugIn.
// A row pasted from there would address a control that exists but has another purpose.
constexpr DialogTextTable kSettingsImportExport = {"ApplySettingsImportExportDlgTexts",
                                                   u"Dlg_SettingsImportExport", kNoCaption,
                                                   kSettingsImportExportEntries};
// The key ImportFromOtherTVQ and the row for lost backups have the ids 1053 and 1052, in falling
// order. Deleting is 1051, so a mistaken id among these three would label a harmless button as the
// destructive one or the reverse.
constexpr DialogTextTable kPhotoBackUp = {"ApplyPhotoBackUpDlgTexts", u"Dlg_PhotoBackUp", kNoCaption,
                                          kPhotoBackUpEntries};
// DeleteAll is 1051 and RemoveInvalid 1063, while the location is shown under 1134.
constexpr DialogTextTable kDBMaintenance = {"ApplyDBMaintenanceDlgTexts", u"Dlg_DBMaintenance", kNoCaption,
                                            kDBMaintenanceEntries};
// The empty braces give a table without rows, so only the window title is set.
constexpr DialogTextTable kLanguage = {"ApplyLanguageDlgTexts", u"Dlg_Language", kCaption, {}};
// Kept in the list like the others, so code that walks DialogTextTables meets it as well.
constexpr DialogTextTable kAbout = {"ApplyAboutDlgTexts", u"Dlg_About", kNoCaption, kAboutEntries};

// Holds pointers, so the list and the Apply functions work on the same tables. Nothing checks that
// it is complete: a new table has to be entered here by hand, or code that walks the set will not
// see it.
constexpr const DialogTextTable* kDialogTables[] = {&kCopyTo,
                                                    &kMoveTo,
                                                    &kRename,
                                                    &kCreateFolder,
                                                    &kSaveImageOverwrite,
                                                    &kReplaceFile,
                                                    &kSaveAs,
                                                    &kOpenAsAdd,
                                                    &kFileInfo,
                                                    &kEditJPGComment,
                                                    &kFileDate,
                                                    &kSetDPI,
                                                    &kOpenWithAddProgram,
                                                    &kOpenWithEditProgramList,
                                                    &kFavouritesEditList,
                                                    &kSearch,
                                                    &kResize,
                                                    &kCreateNewImage,
                                                    &kResizeCanvas,
                                                    &kRotateByShear,
                                                    &kUnsharpMask,
                                                    &kBlur,
                                                    &kColorPicker,
                                                    &kWallpaper,
                                                    &kPrintEasy,
                                                    &kPrint,
                                                    &kScan,
                                                    &kExtractFrames,
                                                    &kImportPhotos,
                                                    &kFindDoubleImages,
                                                    &kFindDoubleImagesAuto,
                                                    &kCreateCalendarPersonalDays,
                                                    &kFormatQuality,
                                                    &kWizardStep1,
                                                    &kBatchRename,
                                                    &kBatchProcess,
                                                    &kCreateAnimation,
                                                    &kJPGTransformation,
                                                    &kJPGCleaner,
                                                    &kCreateSlideShow,
                                                    &kPrintContactSheet,
                                                    &kCreateHTMLAlbum,
                                                    &kEmailFiles,
                                                    &kBurnImages,
                                                    &kCreateCalendar,
                                                    &kCreateCollage,
                                                    &kPhotoMerge,
                                                    &kCreatePanorama,
                                                    &kEditIPTCData,
                                                    &k3DPhotoExport,
                                                    &kGeoTagging,
                                                    &kPNGOptimizer,
                                                    &kWelcomeWizardPage1,
                                                    &kWelcomeWizardPage2,
                                                    &kWelcomeWizardPage3,
                                                    &kWelcomeWizardPage4,
                                                    &kWelcomeWizardPage5,
                                                    &kGeneral,
                                                    &kViewer,
                                                    &kFileAssocs,
                                                    &kBrowser,
                                                    &kMedia,
                                                    &kViewStyle,
                                                    &kSkin,
                                                    &kPresentation,
                                                    &kEditQuickFixTools,
                                                    &kBrowserThumbnails,
                                                    &kSettingsPlugIn,
                                                    &kSettingsImportExport,
                                                    &kPhotoBackUp,
                                                    &kDBMaintenance,
                                                    &kLanguage,
                                                    &kAbout};

} // namespace

// Applies one table to an open dialog. The section of a row goes before that of the table: in
// kWallpaper the row for control 1047 is looked up as BrowseForFile in Messages, while the row for
// 1422 names no section and is looked up as Monitor in Dlg_Wallpaper. A table without rows is
// allowed.
void ApplyDialogTextTable(HWND dialog, const DialogTextTable& table)
{
    // The title has no row and no key here. Only the section is passed, and it is the table's own
    // even when some rows borrow from another.
    if (table.caption)
        ApplyWindowTitle(dialog, table.section);
    for (const DialogTextEntry& entry : table.entries)
        ApplyDlgItemText(dialog, entry.section != nullptr ? entry.section : table.section, entry.key,
                         entry.controlId);
}

// The span refers to a constant array that exists for the whole run, so the caller may keep it and
// frees nothing. The order is that of the definitions above.
std::span<const DialogTextTable* const> DialogTextTables()
{
    return kDialogTables;
}

// This function and those after it exist so that the tables can stay private to the unnamed
// namespace. Each passes on one table and does nothing else; its name is repeated as the first
// member of that table, so renaming a function means changing the string too.
void ApplyCopyToDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kCopyTo);
}
void ApplyMoveToDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kMoveTo);
}
void ApplyRenameDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kRename);
}
// Takes the dialog from either of the two places that create folders, as long as its buttons have
// the standard ids.
void ApplyCreateFolderDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kCreateFolder);
}
void ApplySaveImageOverwriteDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kSaveImageOverwrite);
}
void ApplyReplaceFileDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kReplaceFile);
}
void ApplySaveAsDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kSaveAs);
}
// Expects the window that directly holds the added controls, as the rows are applied to the handle
// passed in.
void ApplyOpenAsAddDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kOpenAsAdd);
}
void ApplyFileInfoDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kFileInfo);
}
void ApplyEditJPGCommentDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kEditJPGComment);
}
void ApplyFileDateDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kFileDate);
}
void ApplySetDPIDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kSetDPI);
}
void ApplyOpenWithAddProgramDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kOpenWithAddProgram);
}
void ApplyOpenWithEditProgramListDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kOpenWithEditProgramList);
}
void ApplyFavouritesEditListDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kFavouritesEditList);
}
void ApplySearchDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kSearch);
}
void ApplyResizeDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kResize);
}
void ApplyCreateNewImageDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kCreateNewImage);
}
void ApplyResizeCanvasDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kResizeCanvas);
}
void ApplyRotateByShearDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kRotateByShear);
}
void ApplyUnsharpMaskDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kUnsharpMask);
}
void ApplyBlurDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kBlur);
}
void ApplyColorPickerDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kColorPicker);
}
void ApplyWallpaperDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kWallpaper);
}
void ApplyPrintEasyDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kPrintEasy);
}
void ApplyPrintDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kPrint);
}
void ApplyScanDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kScan);
}
void ApplyExtractFramesDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kExtractFrames);
}
void ApplyImportPhotosDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kImportPhotos);
}
void ApplyFindDoubleImagesDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kFindDoubleImages);
}
void ApplyFindDoubleImagesAutoDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kFindDoubleImagesAuto);
}
void ApplyCreateCalendarPersonalDaysDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kCreateCalendarPersonalDays);
}
void ApplyFormatQualityDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kFormatQuality);
}
void ApplyWizardStep1DlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kWizardStep1);
}
void ApplyBatchRenameDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kBatchRename);
}
void ApplyBatchProcessDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kBatchProcess);
}
void ApplyCreateAnimationDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kCreateAnimation);
}
void ApplyJPGTransformationDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kJPGTransformation);
}
void ApplyJPGCleanerDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kJPGCleaner);
}
void ApplyCreateSlideShowDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kCreateSlideShow);
}
void ApplyPrintContactSheetDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kPrintContactSheet);
}
// Depends on the section of the e-mail page as well as its own, so both must be present in a
// language for the page to be complete.
void ApplyCreateHTMLAlbumDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kCreateHTMLAlbum);
}
void ApplyEmailFilesDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kEmailFiles);
}
void ApplyBurnImagesDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kBurnImages);
}
void ApplyCreateCalendarDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kCreateCalendar);
}
void ApplyCreateCollageDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kCreateCollage);
}
void ApplyPhotoMergeDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kPhotoMerge);
}
void ApplyCreatePanoramaDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kCreatePanorama);
}
void ApplyEditIPTCDataDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kEditIPTCData);
}
void Apply3DPhotoExportDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, k3DPhotoExport);
}
void ApplyGeoTaggingDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kGeoTagging);
}
// Applies rows from two sections in one pass; the caller does not need to know which texts are
// borrowed.
void ApplyPNGOptimizerDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kPNGOptimizer);
}
void ApplyWelcomeWizardPage1DlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kWelcomeWizardPage1);
}
void ApplyWelcomeWizardPage2DlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kWelcomeWizardPage2);
}
void ApplyWelcomeWizardPage3DlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kWelcomeWizardPage3);
}
void ApplyWelcomeWizardPage4DlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kWelcomeWizardPage4);
}
void ApplyWelcomeWizardPage5DlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kWelcomeWizardPage5);
}
void ApplyGeneralDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kGeneral);
}
void ApplyViewerDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kViewer);
}
void ApplyFileAssocsDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kFileAssocs);
}
void ApplyBrowserDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kBrowser);
}
void ApplyMediaDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kMedia);
}
void ApplyViewStyleDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kViewStyle);
}
void ApplySkinDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kSkin);
}
void ApplyPresentationDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kPresentation);
}
void ApplyEditQuickFixToolsDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kEditQuickFixTools);
}
void ApplyBrowserThumbnailsDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kBrowserThumbnails);
}
void ApplySettingsPlugInDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kSettingsPlugIn);
}
void ApplySettingsImportExportDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kSettingsImportExport);
}
void ApplyPhotoBackUpDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kPhotoBackUp);
}
void ApplyDBMaintenanceDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kDBMaintenance);
}
// Ends after the title, since the loop over the rows has nothing to do.
void ApplyLanguageDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kLanguage);
}
void ApplyAboutDlgTexts(HWND dialog)
{
    ApplyDialogTextTable(dialog, kAbout);
}
