/*
 * Gives the program's menus their texts in the loaded language, driven by constant tables. A
 * MenuTextEntry names a language key and a target: a command identifier, a position in the menu,
 * or a position inside one of its pop-ups. ApplyMenuTextTable walks such a table, while
 * ApplyMenuListTextTable takes texts by index from one list text. The Apply...Texts functions at
 * the end bind one table each, and two registries list the tables for other code. Identifiers and
 * positions must agree with the menu resources, since nothing here checks them.
 */
#include "base/MenuTexts.h"

#include "base/AppServices.h"
#include "base/LanguageTexts.h"
#include "base/NLanguage.h"
#include "platform/user/WinUser.h"

#include <vector>

namespace
{
using enum MenuTextKind;

// The menu bar names its pop-ups first, then the items under each pop-up of the bar in turn.
// clang-format off
// "THEMENU"
constexpr MenuTextEntry kMainMenuEntries[] = {
    {PopUp, 0, u"File"}, {PopUp, 1, u"Edit"}, {PopUp, 2, u"View"}, {PopUp, 3, u"SlideShow"},
    {PopUp, 4, u"Tools"}, {PopUp, 5, u"Configuration"}, {PopUp, 6, u"Internet"}, {PopUp, 7, u"Help"},
    {SubPopUp, 0, u"File_New", 0}, {SubPopUp, 1, u"File_Acquire", 0}, {SubPopUp, 4, u"File_OpenWith", 0},
    {SubPopUp, 12, u"Edit_QuickFix", 1}, {SubPopUp, 13, u"Edit_Object", 1},
    {SubPopUp, 14, u"Image_Modify", 1}, {SubPopUp, 15, u"Image_ColorDepth", 1},
    {SubPopUp, 16, u"Image_Effects", 1}, {SubPopUp, 17, u"Image_Colors", 1},
    {SubPopUp, 18, u"Image_Exposure", 1}, {SubPopUp, 3, u"View_BrowserStyle", 2},
    {SubPopUp, 4, u"View_SortMediafiles", 2}, {SubPopUp, 5, u"View_GroupFiles", 2},
    {SubPopUp, 8, u"View_GoTo", 2}, {SubPopUp, 15, u"View_FitDisplayArea", 2},
    {Item, 40668, u"File_New_Image"}, {Item, 40669, u"File_New_SlideShow"},
    {Item, 41066, u"File_New_Animation_PNG"}, {Item, 40664, u"File_New_Animation_GIF"},
    {Item, 40665, u"File_New_Animation_MNG"}, {Item, 40666, u"File_New_Multipage_TIF"},
    {Item, 40667, u"File_New_Multipage_DCX"}, {Item, 40851, u"File_New_Multipage_PDF"},
    {Item, 40868, u"File_Acquire_ImportPhotos"}, {Item, 40105, u"File_Acquire_Image"},
    {Item, 200, u"File_Open"}, {Item, 40313, u"File_OpenWith_AddProgram"},
    {Item, 40317, u"File_OpenWith_EditProgramList"}, {Item, 40670, u"File_Save"},
    {Item, 40671, u"File_SaveAs"}, {Item, 40023, u"File_Reload"}, {Item, 293, u"File_Close"},
    {Item, 214, u"File_CopyTo"}, {Item, 215, u"File_MoveTo"}, {Item, 217, u"File_Rename"},
    {Item, 216, u"File_Delete"}, {Item, 40832, u"File_SendByEmail"}, {Item, 40972, u"File_Upload"},
    {Item, 205, u"File_Print"}, {Item, 40888, u"File_PrintClassic"}, {Item, 40120, u"File_ViewFileInfo"},
    {Item, 40705, u"File_FileDate"}, {Item, 40815, u"File_SetDPI"}, {Item, 40357, u"File_Search"},
    {Item, 40905, u"File_WelcomeScreen"}, {Item, 40138, u"File_Exit"}, {Item, 41005, u"Edit_UndoAll"},
    {Item, 40079, u"Edit_Undo"}, {Item, 40303, u"Edit_Redo"}, {Item, 40053, u"Edit_Copy"},
    {Item, 40054, u"Edit_Paste"}, {Item, 40052, u"Edit_Cut"}, {Item, 40819, u"Edit_Delete"},
    {Item, 40057, u"Edit_Crop"}, {Item, 40813, u"Edit_ShowFrameStyleCenter"},
    {Item, 40948, u"Edit_QuickFix_1ClickOptimize"}, {Item, 40751, u"Edit_QuickFix_ShowAdjustImage"},
    {Item, 41036, u"Edit_QuickFix_WhiteBalanceTool"}, {Item, 40990, u"Edit_QuickFix_Denoise1"},
    {Item, 40991, u"Edit_QuickFix_Denoise2"}, {Item, 40992, u"Edit_QuickFix_Denoise3"},
    {Item, 41071, u"Edit_QuickFix_Dehaze1"}, {Item, 41072, u"Edit_QuickFix_Dehaze2"},
    {Item, 40347, u"Edit_QuickFix_ScrollTool"}, {Item, 40351, u"Edit_QuickFix_SelectTool"},
    {Item, 40872, u"Edit_QuickFix_FreeStyleSelectTool"},
    {Item, 40960, u"Edit_QuickFix_FreeStyleColorSelectTool"},
    {Item, 40804, u"Edit_QuickFix_StraightLineTool"}, {Item, 40352, u"Edit_QuickFix_RedEyeTool"},
    {Item, 40910, u"Edit_QuickFix_ManualRedEyeTool"}, {Item, 40808, u"Edit_QuickFix_CloneTool"},
    {Item, 40833, u"Edit_QuickFix_EraserTool"}, {Item, 40961, u"Edit_QuickFix_FloodFillTool"},
    {Item, 40963, u"Edit_QuickFix_BlurPenTool"}, {Item, 40967, u"Edit_QuickFix_FocusTool"},
    {Item, 40993, u"Edit_QuickFix_TiltShiftTool"}, {Item, 41037, u"Edit_QuickFix_ColorAccentTool"},
    {Item, 41003, u"Edit_QuickFix_CutOutTool"}, {Item, 41045, u"Edit_QuickFix_PerspectiveTool"},
    {Item, 40987, u"Edit_QuickFix_RepairTool_Op1"}, {Item, 40986, u"Edit_QuickFix_RepairTool_Op2"},
    {Item, 40985, u"Edit_QuickFix_RepairTool_Op3"}, {Item, 40988, u"Edit_QuickFix_RepairTool_Op4"},
    {Item, 40820, u"Edit_Object_OneLevelUp"}, {Item, 40821, u"Edit_Object_OneLevelDown"},
    {Item, 40840, u"Edit_Object_SelectNextObject"}, {Item, 40841, u"Edit_Object_SelectPreviousObject"},
    {Item, 40968, u"Edit_Object_FlattenLayers"}, {Item, 41044, u"Edit_Object_ExchangePhoto"},
    {Item, 40823, u"Edit_Object_Select"}, {Item, 40824, u"Edit_Object_Text"},
    {Item, 40825, u"Edit_Object_Rectangle"}, {Item, 40826, u"Edit_Object_Ellipse"},
    {Item, 40827, u"Edit_Object_Line"}, {Item, 40828, u"Edit_Object_Pen"},
    {Item, 40830, u"Edit_Object_Hint"}, {Item, 40831, u"Edit_Object_Arrow"},
    {Item, 40829, u"Edit_Object_Bitmap"}, {Item, 40870, u"Edit_Object_Callout"},
    {Item, 40858, u"Edit_Object_Stamp"}, {Item, 41034, u"Edit_Object_Polyline"},
    {Item, 40005, u"Image_Flip"}, {Item, 40006, u"Image_Mirror"}, {Item, 40011, u"Image_RotateLeft"},
    {Item, 40012, u"Image_RotateRight"}, {Item, 254, u"Image_Rotate180"},
    {Item, 40714, u"Image_RotateShear"}, {Item, 40022, u"Image_GrayScale"}, {Item, 40801, u"Image_Invert"},
    {Item, 40049, u"Image_Resize"}, {Item, 40344, u"Image_ResizeCanvas"},
    {Item, 40024, u"Image_ColorDepth_Convert1bit"}, {Item, 40025, u"Image_ColorDepth_Convert4bit"},
    {Item, 40026, u"Image_ColorDepth_Convert8bit"}, {Item, 40027, u"Image_ColorDepth_Convert16bit"},
    {Item, 40068, u"Image_ColorDepth_Convert24bit"}, {Item, 40121, u"Image_ColorDepth_Convert32bit"},
    {Item, 40951, u"Image_Effects_Browser"}, {Item, 40063, u"Image_Effects_Blur"},
    {Item, 40684, u"Image_Effects_BlurStrong"}, {Item, 40081, u"Image_Effects_UnsharpMask"},
    {Item, 40686, u"Image_Effects_UnsharpMaskCustom"}, {Item, 40017, u"Image_Colors_AllChannels"},
    {Item, 41001, u"Image_Colors_AlphaChannel"}, {Item, 40384, u"Image_ExposureIncrease"},
    {Item, 40390, u"Image_ExposureDecrease"}, {Item, 40083, u"Edit_SelectAll"},
    {Item, 277, u"Animation_ExtractFrames"}, {Item, 40710, u"Animation_ExtractCurrentFrame"},
    {Item, 40139, u"View_SwitchMode"}, {Item, 40050, u"View_Fullscreen"},
    {Item, 40042, u"View_BrowserStyle_Thumbnail"}, {Item, 40929, u"View_BrowserStyle_ThumbnailGroups"},
    {Item, 40045, u"View_BrowserStyle_Report"}, {Item, 40754, u"View_BrowserStyle_AudioFolder"},
    {Item, 40128, u"View_BrowserStyle_SaveCurrentThumb"},
    {Item, 40930, u"View_BrowserStyle_SaveCurrentThumbGroups"},
    {Item, 40129, u"View_BrowserStyle_SaveCurrentReport"},
    {Item, 40756, u"View_BrowserStyle_SaveCurrentAudioFolder"},
    {Item, 40130, u"View_BrowserStyle_SaveCurrentDelete"}, {Item, 233, u"View_SortMediafiles_NameAscending"},
    {Item, 234, u"View_SortMediafiles_DateAscending"},
    {Item, 40847, u"View_SortMediafiles_ExifDateAscending"},
    {Item, 40850, u"View_SortMediafiles_5StarRatingAscending"},
    {Item, 232, u"View_SortMediafiles_SizeAscending"}, {Item, 235, u"View_SortMediafiles_NameDescending"},
    {Item, 236, u"View_SortMediafiles_DateDescending"},
    {Item, 40848, u"View_SortMediafiles_ExifDateDescending"},
    {Item, 40849, u"View_SortMediafiles_5StarRatingDescending"},
    {Item, 237, u"View_SortMediafiles_SizeDescending"}, {Item, 40107, u"View_Refresh"},
    {Item, 40977, u"View_GroupFiles_AZ_Desc"}, {Item, 40978, u"View_GroupFiles_AZ_Asc"},
    {Item, 40979, u"View_GroupFiles_DateMonthly_Desc"}, {Item, 40980, u"View_GroupFiles_DateMonthly_Asc"},
    {Item, 40981, u"View_GroupFiles_DateDaily_Desc"}, {Item, 40982, u"View_GroupFiles_DateDaily_Asc"},
    {Item, 40935, u"View_GroupFiles_Stars"}, {Item, 40939, u"View_GroupFiles_Filetypes"},
    {Item, 40936, u"View_GroupFiles_Camera"}, {Item, 40937, u"View_GroupFiles_Author"},
    {Item, 40938, u"View_GroupFiles_Tags"}, {Item, 41041, u"View_GroupFiles_Size_Desc"},
    {Item, 41042, u"View_GroupFiles_Size_Asc"}, {Item, 41057, u"View_GroupFiles_Country"},
    {Item, 41058, u"View_GroupFiles_City"}, {Item, 41082, u"Browser_ExpandAllGroups"},
    {Item, 41083, u"Browser_CallapseAllGroups"}, {Item, 40107, u"View_Refresh"},
    {Item, 40002, u"View_Image_Next"}, {Item, 40003, u"View_Image_Prev"}, {Item, 40028, u"View_Image_First"},
    {Item, 40029, u"View_Image_Last"}, {Item, 206, u"View_ZoomIn"}, {Item, 207, u"View_ZoomOut"},
    {Item, 208, u"View_Zoom100"}, {Item, 40358, u"View_ZoomToSelection"}, {Item, 40116, u"View_FitScreen"},
    {Item, 40117, u"View_FitWidth"}, {Item, 40118, u"View_FitHeight"}, {Item, 40051, u"View_ImageAsTilemap"},
    {Item, 40914, u"View_CompareImageOriginal"}, {Item, 40915, u"View_CompareImageDual1"},
    {Item, 40916, u"View_CompareImageDual2"}, {Item, 41046, u"View_CompareImageDual3"},
    {Item, 40319, u"SlideShow_StartStop"}, {Item, 41062, u"SlideShow_StartFullscreen"},
    {Item, 41049, u"SlideShow_StartPresentation"}, {Item, 41050, u"SlideShow_StartPresentation1"},
    {Item, 41051, u"SlideShow_StartPresentation2"}, {Item, 41052, u"SlideShow_StartPresentation3"},
    {Item, 41053, u"SlideShow_StartPresentation4"}, {Item, 41054, u"SlideShow_ClosePresentaion"},
    {Item, 40324, u"SlideShow_Configure"}, {Item, 40360, u"Tools_CreateSlideShow"},
    {Item, 40062, u"Tools_BatchProcess"}, {Item, 40338, u"Tools_BatchRename"},
    {Item, 40881, u"Tools_BatchDate"}, {Item, 41059, u"Tools_GeoTagging"},
    {Item, 40918, u"Tools_EditIPTCData"}, {Item, 40330, u"Tools_JPGTranformation"},
    {Item, 40332, u"Tools_JPGCleaner"}, {Item, 40340, u"Tools_Print_PrintImagesInBatch"},
    {Item, 40368, u"Tools_Print_PrintThumbnailSheet"}, {Item, 40876, u"Tools_PrintMultiple"},
    {Item, 40372, u"Tools_CreateHTMLAlbum"}, {Item, 41064, u"Tools_CreateSlideShow"},
    {Item, 40643, u"Tools_CreateBurnCD"}, {Item, 40787, u"Tools_FindDoubleImages"},
    {Item, 40878, u"Title_FindDoubleImagesAuto"}, {Item, 40803, u"Tools_CreateCalendar"},
    {Item, 40805, u"Tools_CreateCollage"}, {Item, 40818, u"Tools_PhotoMerge"},
    {Item, 40874, u"Tools_CreatePanorama"}, {Item, 41038, u"Tools_Wallpaper"},
    {Item, 40996, u"Tools_3DPhotoExport"}, {Item, 41060, u"Tools_VideoToGIF"},
    {Item, 41068, u"Tools_PNGOptimizer"}, {Item, 40091, u"Configuration_Language"},
    {Item, 40903, u"Configuration_Skin"}, {Item, 40904, u"Configuration_FileAssocs"},
    {Item, 40785, u"Configuration_WelcomeWizard"}, {Item, 40033, u"Configuration_Options"},
    {Item, 40102, u"Help_Readme"}, {Item, 40998, u"Help_ErrorReport"}, {Item, 203, u"Help_About"}
};
// Entries of kind SubPopUp carry their parent as the fourth value, the pop-up's index in the bar:
// {12, Edit_QuickFix, 1} is position 12 inside "Edit". Separators count as positions, so inserting
// one in the resource moves the entries below it. Command 40107 stands in the list twice with the
// same key, which merely sets the same text again. Commands 40360 and 41064 share the key
// Tools_CreateSlideShow.
constexpr MenuTextTable kMainMenu = {"ApplyMainMenuTexts", kMainMenuEntries};

// "THUMBPOPUPMENU": the context menu of the browser's file list
constexpr MenuTextEntry kBrowserContextMenuEntries[] = {
    {PopUp, 14, u"Browser_OpenWith"}, {PopUp, 15, u"Browser_Clipboard"}, {Item, 214, u"File_CopyTo"},
    {Item, 215, u"File_MoveTo"}, {Item, 217, u"File_Rename"}, {Item, 216, u"File_Delete"},
    {Item, 40083, u"Edit_SelectAll"}, {Item, 40107, u"View_Refresh"},
    {Item, 41082, u"Browser_ExpandAllGroups"}, {Item, 41083, u"Browser_CallapseAllGroups"},
    {Item, 40357, u"File_Search"}, {Item, 40313, u"File_OpenWith_AddProgram"},
    {Item, 40317, u"File_OpenWith_EditProgramList"}, {Item, 40084, u"Browser_Clipboard_CopyFilename"},
    {Item, 40085, u"Browser_Clipboard_CopyFilenamePath"}, {Item, 41073, u"Browser_Clipboard_CopyMetadata"},
    {Item, 40127, u"Browser_CachedDir"}, {Item, 40651, u"Browser_CreateNewFolder"},
    {Item, 40126, u"Browser_Customize"}
};
// Two pop-ups are titled by position, 14 and 15. The entries inside them are reached by identifier
// and need no position, for example 40084 for the copied file name. "Open with" uses the key
// Browser_OpenWith here, while the viewer's table uses File_OpenWith.
constexpr MenuTextTable kBrowserContextMenu = {"ApplyBrowserContextMenuTexts", kBrowserContextMenuEntries};

// "IMAGE": the viewer's context menu for a picture
constexpr MenuTextEntry kViewerContextMenuEntries[] = {
    {PopUp, 18, u"File_OpenWith"}, {Item, 215, u"File_MoveTo"}, {Item, 214, u"File_CopyTo"},
    {Item, 217, u"File_Rename"}, {Item, 216, u"File_Delete"}, {Item, 206, u"View_ZoomIn"},
    {Item, 207, u"View_ZoomOut"}, {Item, 208, u"View_Zoom100"}, {Item, 40914, u"View_CompareImageOriginal"},
    {Item, 40915, u"View_CompareImageDual1"}, {Item, 40916, u"View_CompareImageDual2"},
    {Item, 40116, u"View_FitScreen"}, {Item, 40117, u"View_FitWidth"}, {Item, 40118, u"View_FitHeight"},
    {Item, 41038, u"Tools_Wallpaper"}, {Item, 40313, u"File_OpenWith_AddProgram"},
    {Item, 40317, u"File_OpenWith_EditProgramList"}, {Item, 40050, u"View_Fullscreen"},
    {Item, 40671, u"File_SaveAs"}, {Item, 40120, u"File_ViewFileInfo"}, {Item, 40705, u"File_FileDate"},
    {Item, 205, u"File_Print"}
};
// The pop-up at 18 is the one entry addressed by position. The commands have the same identifiers
// and keys as in the menu bar's table, so a text changed in the language file changes in both
// menus.
constexpr MenuTextTable kViewerContextMenu = {"ApplyViewerContextMenuTexts", kViewerContextMenuEntries};

// "VIDEO": the viewer's context menu for a video
constexpr MenuTextEntry kVideoContextMenuEntries[] = {
    {PopUp, 18, u"Animation_Transform"}, {PopUp, 19, u"Animation_Volume"}, {PopUp, 20, u"Animation_Rate"},
    {PopUp, 21, u"Animation_AudioLanguages"}, {Item, 215, u"File_MoveTo"}, {Item, 214, u"File_CopyTo"},
    {Item, 217, u"File_Rename"}, {Item, 216, u"File_Delete"}, {Item, 272, u"Animation_Play"},
    {Item, 273, u"Animation_Stop"}, {Item, 274, u"Animation_NextFrame"}, {Item, 40116, u"View_FitScreen"},
    {Item, 40158, u"Animation_AspectOriginal"}, {Item, 40159, u"Animation_Aspect43"},
    {Item, 40160, u"Animation_Aspect169"}, {Item, 40902, u"Animation_TransformNone"},
    {Item, 40896, u"Animation_TransformRotateL"}, {Item, 40897, u"Animation_TransformRotateR"},
    {Item, 40898, u"Animation_TransformRotate180"}, {Item, 40899, u"Animation_TransformFlip"},
    {Item, 40900, u"Animation_TransformMirror"}, {Item, 40163, u"Animation_VolumeIncrease"},
    {Item, 40164, u"Animation_VolumeDecrease"}, {Item, 40165, u"Animation_VolumeMute"},
    {Item, 40168, u"Animation_DefaultRate"}, {Item, 40166, u"Animation_RateIncrease"},
    {Item, 40167, u"Animation_RateDecrease"}, {Item, 277, u"Animation_ExtractFrames"},
    {Item, 40710, u"Animation_ExtractCurrentFrame"}, {Item, 40050, u"View_Fullscreen"},
    {Item, 40120, u"File_ViewFileInfo"}, {Item, 40705, u"File_FileDate"}
};
// Positions 18 to 21 are four neighbouring pop-ups, so one item inserted above them shifts all
// four. Their commands follow by identifier, in whatever pop-up they stand.
constexpr MenuTextTable kVideoContextMenu = {"ApplyVideoContextMenuTexts", kVideoContextMenuEntries};

// "SOUND": the viewer's context menu for an audio file
constexpr MenuTextEntry kAudioContextMenuEntries[] = {
    {PopUp, 8, u"Animation_Volume"}, {PopUp, 9, u"Animation_Rate"}, {Item, 215, u"File_MoveTo"},
    {Item, 214, u"File_CopyTo"}, {Item, 217, u"File_Rename"}, {Item, 216, u"File_Delete"},
    {Item, 272, u"Animation_Play"}, {Item, 273, u"Animation_Stop"},
    {Item, 40163, u"Animation_VolumeIncrease"}, {Item, 40164, u"Animation_VolumeDecrease"},
    {Item, 40165, u"Animation_VolumeMute"}, {Item, 40168, u"Animation_DefaultRate"},
    {Item, 40166, u"Animation_RateIncrease"}, {Item, 40167, u"Animation_RateDecrease"},
    {Item, 40120, u"File_ViewFileInfo"}, {Item, 40705, u"File_FileDate"}
};
// A subset of the video table's commands with the same keys, but its volume and rate pop-ups stand
// at 8 and 9 instead of 19 and 20.
constexpr MenuTextTable kAudioContextMenu = {"ApplyAudioContextMenuTexts", kAudioContextMenuEntries};

// "TRAYICON": the menu of the notification-area icon
constexpr MenuTextEntry kNavigationMenuEntries[] = {
    {Item, 40002, u"View_Image_Next"}, {Item, 40003, u"View_Image_Prev"}, {Item, 40028, u"View_Image_First"},
    {Item, 40029, u"View_Image_Last"}, {Item, 272, u"Animation_Play"}, {Item, 273, u"Animation_Stop"},
    {Item, 40138, u"File_Exit"}
};
// Has no positional entries. Play and stop reuse the keys of the animation menus, the other five
// those of the menu bar.
constexpr MenuTextTable kNavigationMenu = {"ApplyNavigationMenuTexts", kNavigationMenuEntries};

// "ANIMATIONPOPUP": the viewer's context menu for animations and videos; the caller adds the audio-language
// entries
constexpr MenuTextEntry kAnimationMenuEntries[] = {
    {PopUp, 13, u"Animation_Transform"}, {PopUp, 14, u"Animation_Volume"}, {PopUp, 15, u"Animation_Rate"},
    {PopUp, 16, u"Animation_AudioLanguages"}, {Item, 272, u"Animation_Play"}, {Item, 273, u"Animation_Stop"},
    {Item, 275, u"Animation_PrevFrame"}, {Item, 274, u"Animation_NextFrame"},
    {Item, 40158, u"Animation_AspectOriginal"}, {Item, 40159, u"Animation_Aspect43"},
    {Item, 40160, u"Animation_Aspect169"}, {Item, 40902, u"Animation_TransformNone"},
    {Item, 40896, u"Animation_TransformRotateL"}, {Item, 40897, u"Animation_TransformRotateR"},
    {Item, 40898, u"Animation_TransformRotate180"}, {Item, 40899, u"Animation_TransformFlip"},
    {Item, 40900, u"Animation_TransformMirror"}, {Item, 40165, u"Animation_VolumeMute"},
    {Item, 40168, u"Animation_DefaultRate"}, {Item, 40166, u"Animation_RateIncrease"},
    {Item, 40167, u"Animation_RateDecrease"}, {Item, 277, u"Animation_ExtractFrames"},
    {Item, 40710, u"Animation_ExtractCurrentFrame"}
};
// Shares its pop-up keys with the video table but places them at 13 to 16. It also lists command
// 275 for the previous frame, which the video table does not have, and of the three volume
// commands there it has only 40165.
constexpr MenuTextTable kAnimationMenu = {"ApplyAnimationMenuTexts", kAnimationMenuEntries};

// "ZOOM100POPUP": a drop-down of the main window's tool bar
constexpr MenuTextEntry kFitMenuEntries[] = {
    {Item, 40116, u"View_FitScreen"}, {Item, 40117, u"View_FitWidth"}, {Item, 40118, u"View_FitHeight"}
};
// The same three commands and keys appear in the menu bar's and the viewer's tables.
constexpr MenuTextTable kFitMenu = {"ApplyFitMenuTexts", kFitMenuEntries};

// "SLIDESHOWPOPUP": the slide-show drop-down of the main window's tool bar
constexpr MenuTextEntry kSlideShowMenuEntries[] = {
    {Item, 40319, u"SlideShow_StartStop"}, {Item, 41062, u"SlideShow_StartFullscreen"},
    {Item, 41049, u"SlideShow_StartPresentation"}, {Item, 41050, u"SlideShow_StartPresentation1"},
    {Item, 41051, u"SlideShow_StartPresentation2"}, {Item, 41052, u"SlideShow_StartPresentation3"},
    {Item, 41053, u"SlideShow_StartPresentation4"}, {Item, 41054, u"SlideShow_ClosePresentaion"},
    {Item, 40324, u"SlideShow_Configure"}, {Item, 40360, u"Tools_CreateSlideShow"}
};
// Repeats the slide-show commands of the menu bar with the same keys. Keys are looked up as
// spelled, so a key changed in one table has to change in the other and in the language files too.
constexpr MenuTextTable kSlideShowMenu = {"ApplySlideShowMenuTexts", kSlideShowMenuEntries};

// "BROWSERCONFIGPOPUP": a drop-down of the main window's tool bar
constexpr MenuTextEntry kBrowserStyleMenuEntries[] = {
    {Item, 40042, u"View_BrowserStyle_Thumbnail"}, {Item, 40929, u"View_BrowserStyle_ThumbnailGroups"},
    {Item, 40045, u"View_BrowserStyle_Report"}, {Item, 40754, u"View_BrowserStyle_AudioFolder"},
    {Item, 40128, u"View_BrowserStyle_SaveCurrentThumb"},
    {Item, 40930, u"View_BrowserStyle_SaveCurrentThumbGroups"},
    {Item, 40129, u"View_BrowserStyle_SaveCurrentReport"},
    {Item, 40756, u"View_BrowserStyle_SaveCurrentAudioFolder"},
    {Item, 40130, u"View_BrowserStyle_SaveCurrentDelete"}
};
// Nine commands that also appear, with the same keys, in the menu bar's and the media-filter
// tables. A new browser style needs an entry in all three to be translated everywhere.
constexpr MenuTextTable kBrowserStyleMenu = {"ApplyBrowserStyleMenuTexts", kBrowserStyleMenuEntries};

// "SORTORDERCONFIGPOPUP": a drop-down of the main window's tool bar
constexpr MenuTextEntry kSortMenuEntries[] = {
    {Item, 233, u"View_SortMediafiles_NameAscending"}, {Item, 234, u"View_SortMediafiles_DateAscending"},
    {Item, 40847, u"View_SortMediafiles_ExifDateAscending"},
    {Item, 40850, u"View_SortMediafiles_5StarRatingAscending"},
    {Item, 232, u"View_SortMediafiles_SizeAscending"}, {Item, 235, u"View_SortMediafiles_NameDescending"},
    {Item, 236, u"View_SortMediafiles_DateDescending"},
    {Item, 40848, u"View_SortMediafiles_ExifDateDescending"},
    {Item, 40849, u"View_SortMediafiles_5StarRatingDescending"},
    {Item, 237, u"View_SortMediafiles_SizeDescending"}, {Item, 40378, u"View_SortMediafiles_None"}
};
// Ten sort orders shared with the menu bar's table, plus 40378 for no sorting, which the bar's
// table does not list but the media-filter table does.
constexpr MenuTextTable kSortMenu = {"ApplySortMenuTexts", kSortMenuEntries};

// "GROUPSDROPDOWNMENU": a drop-down of the main window's tool bar
constexpr MenuTextEntry kGroupFilesMenuEntries[] = {
    {Item, 40977, u"View_GroupFiles_AZ_Desc"}, {Item, 40978, u"View_GroupFiles_AZ_Asc"},
    {Item, 40979, u"View_GroupFiles_DateMonthly_Desc"}, {Item, 40980, u"View_GroupFiles_DateMonthly_Asc"},
    {Item, 40981, u"View_GroupFiles_DateDaily_Desc"}, {Item, 40982, u"View_GroupFiles_DateDaily_Asc"},
    {Item, 41041, u"View_GroupFiles_Size_Desc"}, {Item, 41042, u"View_GroupFiles_Size_Asc"},
    {Item, 40935, u"View_GroupFiles_Stars"}, {Item, 40939, u"View_GroupFiles_Filetypes"},
    {Item, 40936, u"View_GroupFiles_Camera"}, {Item, 40937, u"View_GroupFiles_Author"},
    {Item, 40938, u"View_GroupFiles_Tags"}, {Item, 41057, u"View_GroupFiles_Country"},
    {Item, 41058, u"View_GroupFiles_City"}, {Item, 41082, u"Browser_ExpandAllGroups"},
    {Item, 41083, u"Browser_CallapseAllGroups"}
};
// The same commands as in the menu bar, in another order. The order has no effect, because each
// one is found by its identifier.
constexpr MenuTextTable kGroupFilesMenu = {"ApplyGroupFilesMenuTexts", kGroupFilesMenuEntries};

// "FILEOPERATIONPOPUP": the file-operations drop-down of the main tool bar and of the browser's filter bar
constexpr MenuTextEntry kFileContextMenuEntries[] = {
    {PopUp, 10, u"Browser_OpenWith"}, {Item, 215, u"File_MoveTo"}, {Item, 214, u"File_CopyTo"},
    {Item, 216, u"File_Delete"}, {Item, 217, u"File_Rename"}, {Item, 40120, u"File_ViewFileInfo"},
    {Item, 40705, u"File_FileDate"}, {Item, 40815, u"File_SetDPI"}, {Item, 41038, u"Tools_Wallpaper"},
    {Item, 40313, u"File_OpenWith_AddProgram"}, {Item, 40317, u"File_OpenWith_EditProgramList"}
};
// The pop-up at 10 gets the browser's "Open with" text, and its two fixed commands, 40313 and
// 40317, follow by identifier.
constexpr MenuTextTable kFileContextMenu = {"ApplyFileContextMenuTexts", kFileContextMenuEntries};

// "RATINGDROPDOWNMENU": a drop-down of the main window's tool bar
constexpr MenuTextEntry kRatingMenuEntries[] = {
    {Item, 40857, u"Browser_Rating5"}, {Item, 40865, u"Browser_Unrated"}
};
// Sets the texts of 40857 and 40865 and touches no other entry of the menu.
constexpr MenuTextTable kRatingMenu = {"ApplyRatingMenuTexts", kRatingMenuEntries};

// "ROTATEMENU": a drop-down of the main window's tool bar
constexpr MenuTextEntry kRotateMenuEntries[] = {
    {Item, 40005, u"Image_Flip"}, {Item, 40006, u"Image_Mirror"}, {Item, 40011, u"Image_RotateLeft"},
    {Item, 40012, u"Image_RotateRight"}, {Item, 254, u"Image_Rotate180"}, {Item, 40714, u"Image_RotateShear"}
};
// The identifiers are scattered, 254 among numbers above 40000, so they have to be listed one by
// one and cannot be counted up from the first.
constexpr MenuTextTable kRotateMenu = {"ApplyRotateMenuTexts", kRotateMenuEntries};

// "RESIZEMENU": the resize drop-down of the image tools
constexpr MenuTextEntry kResizeMenuEntries[] = {
    {Item, 40049, u"Image_Resize"}, {Item, 40344, u"Image_ResizeCanvas"}
};
// Both entries keep the keys that the menu bar uses for the same commands.
constexpr MenuTextTable kResizeMenu = {"ApplyResizeMenuTexts", kResizeMenuEntries};

// "QUICKFIXSELECTMENU": a drop-down of the main window's tool bar
constexpr MenuTextEntry kSelectToolMenuEntries[] = {
    {Item, 40351, u"Edit_QuickFix_SelectTool"}, {Item, 40872, u"Edit_QuickFix_FreeStyleSelectTool"},
    {Item, 40960, u"Edit_QuickFix_FreeStyleColorSelectTool"}, {Item, 41003, u"Edit_QuickFix_CutOutTool"}
};
// Four of the menu bar's quick-fix tools, under the same keys.
constexpr MenuTextTable kSelectToolMenu = {"ApplySelectToolMenuTexts", kSelectToolMenuEntries};

// "PRINTDROPDOWNMENU": the print drop-down of the main tool bar, of the browser's filter bar and of the
// easy-print dialog
constexpr MenuTextEntry kPrintMenuEntries[] = {
    {Item, 205, u"File_Print"}, {Item, 40888, u"File_PrintClassic"},
    {Item, 40340, u"Tools_Print_PrintImagesInBatch"}, {Item, 40368, u"Tools_Print_PrintThumbnailSheet"}
};
// Mixes keys from two groups of the menu bar: the first two commands have File keys, the last two
// Tools keys.
constexpr MenuTextTable kPrintMenu = {"ApplyPrintMenuTexts", kPrintMenuEntries};

// "FINDDOUBLEIMAGESDROPDOWNMENU": a drop-down of the main window's tool bar
constexpr MenuTextEntry kFindDuplicatesMenuEntries[] = {
    {Item, 40787, u"Tools_FindDoubleImages"}, {Item, 40878, u"Title_FindDoubleImagesAuto"}
};
// The second key starts with "Title_" although it labels a menu item; the menu bar's and the
// manage tables use it for 40878 as well.
constexpr MenuTextTable kFindDuplicatesMenu = {"ApplyFindDuplicatesMenuTexts", kFindDuplicatesMenuEntries};

// "OPTIMIZEPOPUP": a drop-down of the main window's tool bar
constexpr MenuTextEntry kOptimizeMenuEntries[] = {
    {Item, 40949, u"ImageOptimize_Full"}, {Item, 40948, u"ImageOptimize_ContrastColors"},
    {Item, 40947, u"ImageOptimize_ColorsOnly"}, {Item, 40946, u"ImageOptimize_ContrastOnly"},
    {Item, 40945, u"ImageOptimize_ReduceArtefacts"}, {Item, 40966, u"ImageOptimize_StrengthenColors"},
    {Item, 41071, u"Edit_QuickFix_Dehaze1"}, {Item, 41072, u"Edit_QuickFix_Dehaze2"},
    {Item, 40990, u"Edit_QuickFix_Denoise1"}, {Item, 40991, u"Edit_QuickFix_Denoise2"},
    {Item, 40992, u"Edit_QuickFix_Denoise3"}
};
// Command 40948 gets another text here than in the menu bar, ImageOptimize_ContrastColors instead
// of Edit_QuickFix_1ClickOptimize. The dehaze and denoise entries share the bar's keys.
constexpr MenuTextTable kOptimizeMenu = {"ApplyOptimizeMenuTexts", kOptimizeMenuEntries};

// "CREATEPOPUP": a drop-down of the main window's tool bar
constexpr MenuTextEntry kNewImageMenuEntries[] = {
    {Item, 40668, u"File_New_Image"}, {Item, 41066, u"File_New_Animation_PNG"},
    {Item, 40664, u"File_New_Animation_GIF"}, {Item, 40665, u"File_New_Animation_MNG"},
    {Item, 40666, u"File_New_Multipage_TIF"}, {Item, 40667, u"File_New_Multipage_DCX"},
    {Item, 40851, u"File_New_Multipage_PDF"}
};
// The menu bar's "New" commands without 40669, the slide show. The create and start-up tables
// repeat six of them, leaving out 40668.
constexpr MenuTextTable kNewImageMenu = {"ApplyNewImageMenuTexts", kNewImageMenuEntries};

// "QUICKFIXREPAIRMENU": a drop-down of the main window's tool bar
constexpr MenuTextEntry kRepairToolMenuEntries[] = {
    {Item, 40987, u"Edit_QuickFix_RepairTool_Op1"}, {Item, 40986, u"Edit_QuickFix_RepairTool_Op2"},
    {Item, 40985, u"Edit_QuickFix_RepairTool_Op3"}, {Item, 40988, u"Edit_QuickFix_RepairTool_Op4"}
};
// The identifiers do not follow the option numbers: option 1 is 40987, 2 is 40986, 3 is 40985 and
// 4 is 40988. Computing them from a base would swap the texts.
constexpr MenuTextTable kRepairToolMenu = {"ApplyRepairToolMenuTexts", kRepairToolMenuEntries};

// "SELECTTOOLMENU": the context menu of a rectangular selection in the viewer and in the quick-fix tools
constexpr MenuTextEntry kSelectionMenuEntries[] = {
    {Item, 40053, u"Edit_Copy"}, {Item, 40054, u"Edit_Paste"}, {Item, 40052, u"Edit_Cut"},
    {Item, 40057, u"Edit_Crop"}, {Item, 40358, u"View_ZoomToSelection"},
    {Item, 40063, u"Image_Effects_Blur"}, {Item, 40684, u"Image_Effects_BlurStrong"},
    {Item, 40081, u"Image_Effects_UnsharpMask"}, {Item, 40037, u"Image_Effects_Buttonize"},
    {Item, 40064, u"Image_Effects_Pixelize"}
};
// The clipboard and crop entries use the menu bar's Edit keys. Commands 40037 and 40064 do not
// occur in the bar's table, so their texts are set here alone.
constexpr MenuTextTable kSelectionMenu = {"ApplySelectionMenuTexts", kSelectionMenuEntries};

// "FREESELECTTOOLMENU": the context menu of a free-style selection
constexpr MenuTextEntry kFreeSelectMenuEntries[] = {
    {Item, 40907, u"FreeSelect_CopyPasteNewImage"}, {Item, 40908, u"FreeSelect_CopyPasteNewObject"},
    {Item, 40053, u"FreeSelect_Copy"}, {Item, 40052, u"FreeSelect_Cut"},
    {Item, 40940, u"FreeSelect_ColorAccent"}, {Item, 40956, u"FreeSelect_ColorAccentI"},
    {Item, 40953, u"FreeSelect_Blur"}, {Item, 40957, u"FreeSelect_BlurI"},
    {Item, 40954, u"FreeSelect_Sharpen"}, {Item, 40958, u"FreeSelect_SharpenI"},
    {Item, 40955, u"FreeSelect_Pixelize"}, {Item, 40959, u"FreeSelect_PixelizeI"}
};
// Commands 40052 and 40053 are cut and copy as in the menu bar, but with FreeSelect keys of their
// own, so their wording here can differ. The keys ending in "I" belong to separate commands: 40956
// goes with 40940, and 40957 to 40959 go with 40953 to 40955.
constexpr MenuTextTable kFreeSelectMenu = {"ApplyFreeSelectMenuTexts", kFreeSelectMenuEntries};

// "EDITOBJECTMENU": the context menu of the object editor
constexpr MenuTextEntry kObjectMenuEntries[] = {
    {PopUp, 0, u"ObjectHover"}, {PopUp, 1, u"ObjectSelected"}, {Item, 41015, u"ObjectCopy"},
    {Item, 41023, u"ObjectCopy"}, {Item, 41016, u"ObjectPaste"}, {Item, 41024, u"ObjectPaste"},
    {Item, 41017, u"ObjectCut"}, {Item, 41025, u"ObjectCut"}, {Item, 41018, u"ObjectDelete"},
    {Item, 41026, u"ObjectDelete"}, {Item, 41019, u"ObjectLevelUp"}, {Item, 41027, u"ObjectLevelUp"},
    {Item, 41020, u"ObjectLevelDown"}, {Item, 41028, u"ObjectLevelDown"}, {Item, 41021, u"ObjectToFront"},
    {Item, 41029, u"ObjectToFront"}, {Item, 41032, u"ObjectToBack"}, {Item, 41031, u"ObjectToBack"},
    {Item, 41106, u"ObjectExport"}, {Item, 41108, u"ObjectExport"}, {Item, 41105, u"ObjectExportClp"},
    {Item, 41107, u"ObjectExportClp"}, {Item, 40840, u"ObjectNext"}, {Item, 40841, u"ObjectPrev"}
};
// The menu holds two pop-ups, and ten texts are needed in both, so ten keys appear twice with
// different identifiers: ObjectCopy is 41015 and 41023. Most pairs lie 8 apart, but ObjectToBack
// is 41032 and 41031, so the second cannot be derived from the first. Commands 40840 and 40841 are
// listed once and have other keys in the menu bar.
constexpr MenuTextTable kObjectMenu = {"ApplyObjectMenuTexts", kObjectMenuEntries};

// "BROWSERCREATETOOLSMENU": the create drop-down of the browser's filter bar
constexpr MenuTextEntry kCreateMenuEntries[] = {
    {Item, 40360, u"Tools_CreateSlideShow"}, {Item, 40372, u"Tools_CreateHTMLAlbum"},
    {Item, 40368, u"Tools_Print_PrintThumbnailSheet"}, {Item, 40643, u"Tools_CreateBurnCD"},
    {Item, 40803, u"Tools_CreateCalendar"}, {Item, 40805, u"Tools_CreateCollage"},
    {Item, 40818, u"Tools_PhotoMerge"}, {Item, 40874, u"Tools_CreatePanorama"},
    {Item, 41066, u"File_New_Animation_PNG"}, {Item, 40664, u"File_New_Animation_GIF"},
    {Item, 40665, u"File_New_Animation_MNG"}, {Item, 40666, u"File_New_Multipage_TIF"},
    {Item, 40667, u"File_New_Multipage_DCX"}, {Item, 40851, u"File_New_Multipage_PDF"},
    {Item, 41038, u"Tools_Wallpaper"}
};
// Gathers commands that the menu bar spreads over "File" and "Tools", with the same keys, so both
// places show the same wording.
constexpr MenuTextTable kCreateMenu = {"ApplyCreateMenuTexts", kCreateMenuEntries};

// "BROWSERMANAGETOOLSMENU": the manage drop-down of the browser's filter bar
constexpr MenuTextEntry kToolsMenuEntries[] = {
    {PopUp, 21, u"Browser_Clipboard"}, {Item, 40062, u"Tools_BatchProcess"},
    {Item, 40338, u"Tools_BatchRename"}, {Item, 40881, u"Tools_BatchDate"},
    {Item, 41059, u"Tools_GeoTagging"}, {Item, 40918, u"Tools_EditIPTCData"},
    {Item, 40340, u"Tools_Print_PrintImagesInBatch"}, {Item, 40368, u"Tools_Print_PrintThumbnailSheet"},
    {Item, 40330, u"Tools_JPGTranformation"}, {Item, 40332, u"Tools_JPGCleaner"},
    {Item, 40655, u"Tools_JPGComment"}, {Item, 40832, u"File_SendByEmail"},
    {Item, 40787, u"Tools_FindDoubleImages"}, {Item, 40878, u"Title_FindDoubleImagesAuto"},
    {Item, 40996, u"Tools_3DPhotoExport"}, {Item, 41060, u"Tools_VideoToGIF"},
    {Item, 41068, u"Tools_PNGOptimizer"}, {Item, 40084, u"Browser_Clipboard_CopyFilename"},
    {Item, 40085, u"Browser_Clipboard_CopyFilenamePath"}, {Item, 41073, u"Browser_Clipboard_CopyMetadata"}
};
// The clipboard pop-up stands at 21 here and at 15 in the browser's context menu, under one key
// and with the same three commands inside. Command 40655 is not in the menu bar's table; the
// start-up screen's organise table has it too.
constexpr MenuTextTable kToolsMenu = {"ApplyToolsMenuTexts", kToolsMenuEntries};

// "BROWSERMEDIAFILTERPOPUP": the media-filter and view drop-down of the browser's filter bar
constexpr MenuTextEntry kMediaFilterMenuEntries[] = {
    {PopUp, 5, u"View_BrowserStyle"}, {PopUp, 6, u"View_SortMediafiles"}, {PopUp, 7, u"View_GroupFiles"},
    {Item, 41086, u"View_Browser_MediaFilter1"}, {Item, 41087, u"View_Browser_MediaFilter2"},
    {Item, 41088, u"View_Browser_MediaFilter3"}, {Item, 41089, u"View_Browser_MediaFilter4"},
    {Item, 40042, u"View_BrowserStyle_Thumbnail"}, {Item, 40929, u"View_BrowserStyle_ThumbnailGroups"},
    {Item, 40045, u"View_BrowserStyle_Report"}, {Item, 40754, u"View_BrowserStyle_AudioFolder"},
    {Item, 40128, u"View_BrowserStyle_SaveCurrentThumb"},
    {Item, 40930, u"View_BrowserStyle_SaveCurrentThumbGroups"},
    {Item, 40129, u"View_BrowserStyle_SaveCurrentReport"},
    {Item, 40756, u"View_BrowserStyle_SaveCurrentAudioFolder"},
    {Item, 40130, u"View_BrowserStyle_SaveCurrentDelete"}, {Item, 233, u"View_SortMediafiles_NameAscending"},
    {Item, 234, u"View_SortMediafiles_DateAscending"},
    {Item, 40847, u"View_SortMediafiles_ExifDateAscending"},
    {Item, 40850, u"View_SortMediafiles_5StarRatingAscending"},
    {Item, 232, u"View_SortMediafiles_SizeAscending"}, {Item, 235, u"View_SortMediafiles_NameDescending"},
    {Item, 236, u"View_SortMediafiles_DateDescending"},
    {Item, 40848, u"View_SortMediafiles_ExifDateDescending"},
    {Item, 40849, u"View_SortMediafiles_5StarRatingDescending"},
    {Item, 237, u"View_SortMediafiles_SizeDescending"}, {Item, 40378, u"View_SortMediafiles_None"},
    {Item, 40977, u"View_GroupFiles_AZ_Desc"}, {Item, 40978, u"View_GroupFiles_AZ_Asc"},
    {Item, 40979, u"View_GroupFiles_DateMonthly_Desc"}, {Item, 40980, u"View_GroupFiles_DateMonthly_Asc"},
    {Item, 40981, u"View_GroupFiles_DateDaily_Desc"}, {Item, 40982, u"View_GroupFiles_DateDaily_Asc"},
    {Item, 41041, u"View_GroupFiles_Size_Desc"}, {Item, 41042, u"View_GroupFiles_Size_Asc"},
    {Item, 40935, u"View_GroupFiles_Stars"}, {Item, 40939, u"View_GroupFiles_Filetypes"},
    {Item, 40936, u"View_GroupFiles_Camera"}, {Item, 40937, u"View_GroupFiles_Author"},
    {Item, 40938, u"View_GroupFiles_Tags"}, {Item, 41057, u"View_GroupFiles_Country"},
    {Item, 41058, u"View_GroupFiles_City"}, {Item, 41082, u"Browser_ExpandAllGroups"},
    {Item, 41083, u"Browser_CallapseAllGroups"}
};
// Joins the style, sort and group tables above into one menu. Its three pop-ups, at 5, 6 and 7,
// have the keys that the menu bar gives to positions 3, 4 and 5 under "View". A command added to
// one of the single tables has to be added here as well to be translated in this menu.
constexpr MenuTextTable kMediaFilterMenu = {"ApplyMediaFilterMenuTexts", kMediaFilterMenuEntries};

// "FAVOURITESPOPUP": the favourites drop-down of the folder tree and of its command bar
constexpr MenuTextEntry kFavouritesMenuEntries[] = {
    {Item, 40394, u"Favourites_AddFolder"}, {Item, 40393, u"Favourites_EditList"}
};
// Neither command occurs in another table, so a missing entry here would leave the resource text
// standing.
constexpr MenuTextTable kFavouritesMenu = {"ApplyFavouritesMenuTexts", kFavouritesMenuEntries};

// "FOLDERVIEWPOPUP": the context menu of the folder tree
constexpr MenuTextEntry kFolderTreeMenuEntries[] = {
    {Item, 40747, u"FolderView_Rename"}, {Item, 40746, u"FolderView_Delete"},
    {Item, 40748, u"FolderView_Create"}, {Item, 40742, u"FolderView_StartSlideShow"},
    {Item, 40743, u"FolderView_Browse"}, {Item, 40744, u"FolderView_Properties"}
};
// Rename, delete and create have FolderView keys and identifiers of their own, separate from the
// file commands 217 and 216.
constexpr MenuTextTable kFolderTreeMenu = {"ApplyFolderTreeMenuTexts", kFolderTreeMenuEntries};

// "ALBUMKONTEXTMENU": the context menu of the album tree
constexpr MenuTextEntry kAlbumMenuEntries[] = {
    {Item, 40924, u"Album_DeleteAlbum"}, {Item, 40927, u"Album_ExportAlbum"},
    {Item, 40928, u"Album_ImportAlbum"}, {Item, 40925, u"Album_DeleteAllAlbums"}
};
// Deleting one album and deleting all of them are separate commands, 40924 and 40925, so their
// keys must not be exchanged.
constexpr MenuTextTable kAlbumMenu = {"ApplyAlbumMenuTexts", kAlbumMenuEntries};

// "STARTUPSCREENCREATEPOPUP": the create drop-down of the start-up screen
constexpr MenuTextEntry kNewMediaMenuEntries[] = {
    {Item, 41066, u"File_New_Animation_PNG"}, {Item, 40664, u"File_New_Animation_GIF"},
    {Item, 40665, u"File_New_Animation_MNG"}, {Item, 40666, u"File_New_Multipage_TIF"},
    {Item, 40667, u"File_New_Multipage_DCX"}, {Item, 40851, u"File_New_Multipage_PDF"},
    {Item, 40360, u"Tools_CreateSlideShow"}, {Item, 40372, u"Tools_CreateHTMLAlbum"},
    {Item, 40803, u"Tools_CreateCalendar"}, {Item, 40805, u"Tools_CreateCollage"}
};
// Each command here is also in the browser's create table with the same key; this menu is the
// shorter of the two.
constexpr MenuTextTable kNewMediaMenu = {"ApplyNewMediaMenuTexts", kNewMediaMenuEntries};

// "STARTUPSCREENORGANIZEPOPUP": the organise drop-down of the start-up screen
constexpr MenuTextEntry kBatchToolsMenuEntries[] = {
    {Item, 40062, u"Tools_BatchProcess"}, {Item, 40338, u"Tools_BatchRename"},
    {Item, 40340, u"Tools_Print_PrintImagesInBatch"}, {Item, 40368, u"Tools_Print_PrintThumbnailSheet"},
    {Item, 40330, u"Tools_JPGTranformation"}, {Item, 40332, u"Tools_JPGCleaner"},
    {Item, 40655, u"Tools_JPGComment"}, {Item, 40643, u"Tools_CreateBurnCD"},
    {Item, 40787, u"Tools_FindDoubleImages"}, {Item, 41059, u"Tools_GeoTagging"},
    {Item, 41068, u"Tools_PNGOptimizer"}
};
// Apart from 40643, which is in the create table, the commands are also in the browser's manage
// table under the same keys.
constexpr MenuTextTable kBatchToolsMenu = {"ApplyBatchToolsMenuTexts", kBatchToolsMenuEntries};

// "DROPMENU": the question what a drag-and-drop of files does
constexpr MenuTextEntry kDropMenuEntries[] = {
    {Item, 248, u"Drop_CopyHere"}, {Item, 249, u"Drop_MoveHere"}, {Item, 250, u"Drop_Cancel"}
};
// These identifiers and keys appear in no other table here.
constexpr MenuTextTable kDropMenu = {"ApplyDropMenuTexts", kDropMenuEntries};

// "QUICKFIXREDEYEMENU": the red-eye drop-down; the program applies this table nowhere, and the menu bar's
// table sets the same keys
constexpr MenuTextEntry kRedEyeMenuEntries[] = {
    {Item, 40352, u"Edit_QuickFix_RedEyeTool"}, {Item, 40910, u"Edit_QuickFix_ManualRedEyeTool"}
};
// Stays in the registry below, so code that walks all tables sees it too.
constexpr MenuTextTable kRedEyeMenu = {"ApplyRedEyeMenuTexts", kRedEyeMenuEntries};

// The order here is the order in which MenuTextTables hands the tables out. A new table has to be
// added by hand: its Apply function would work without that, but code walking the registry would
// miss it.
constexpr const MenuTextTable* kMenuTables[] = {
    &kMainMenu, &kBrowserContextMenu, &kViewerContextMenu, &kVideoContextMenu, &kAudioContextMenu,
    &kNavigationMenu, &kAnimationMenu, &kFitMenu, &kSlideShowMenu, &kBrowserStyleMenu, &kSortMenu,
    &kGroupFilesMenu, &kFileContextMenu, &kRatingMenu, &kRotateMenu, &kResizeMenu, &kSelectToolMenu,
    &kPrintMenu, &kFindDuplicatesMenu, &kOptimizeMenu, &kNewImageMenu, &kRepairToolMenu, &kSelectionMenu,
    &kFreeSelectMenu, &kObjectMenu, &kCreateMenu, &kToolsMenu, &kMediaFilterMenu, &kFavouritesMenu,
    &kFolderTreeMenu, &kAlbumMenu, &kNewMediaMenu, &kBatchToolsMenu, &kDropMenu, &kRedEyeMenu
};
// clang-format on

// "AUDIOFOLDERCOLUMNPOPUP": the column chooser of the browser's audio-folder list (40772 is not used).
constexpr MenuListTextEntry kAudioFolderHeaderEntries[] = {
    {0, 40783}, {1, 40769}, {2, 40770}, {3, 40771},  {4, 40773},  {5, 40774},  {6, 40775},
    {7, 40776}, {8, 40777}, {9, 40778}, {10, 40779}, {11, 40780}, {12, 40781},
};
// Items count from 0 and the identifiers have two breaks: item 0 is 40783, items 1 to 3 are 40769
// to 40771, and items 4 to 12 are 40773 to 40781. That is why each pair is written out.
constexpr MenuListTextTable kAudioFolderHeader = {"ApplyAudioFolderHeaderTexts", u"Dlg_Browser",
                                                  u"AudioFolderHeaders", kAudioFolderHeaderEntries};

// "BROWSERTIMEFILTERPOPUP": the age filter of the browser's filter bar; item 0 is the filter
// button's own text and is not used here.
constexpr MenuListTextEntry kSearchFilterDateEntries[] = {
    {11, 41092}, {1, 41095}, {2, 41094}, {3, 41096}, {4, 41097},  {5, 41098},
    {6, 41099},  {7, 41100}, {8, 41101}, {9, 41102}, {10, 41103},
};
// Item 11 belongs to the first command, 41092, and items 1 and 2 are crossed: 1 is 41095 and 2 is
// 41094. From item 3 on the identifier is 41093 plus the item, up to 41103 for item 10. The list
// text needs twelve items for 41092 to get its text.
constexpr MenuListTextTable kSearchFilterDate = {"ApplySearchFilterDateTexts", u"Dlg_Browser",
                                                 u"SearchFilterDateCBX", kSearchFilterDateEntries};

// Kept apart from the tables above because these entries are resolved by index in one list text
// and not by a key of their own.
constexpr const MenuListTextTable* kMenuListTables[] = {&kAudioFolderHeader, &kSearchFilterDate};
} // namespace

// Walks the entries in table order, and each looks its text up on its own, so one missing text
// does not stop the rest. Calling it again after another language was loaded relabels the menu,
// but an item whose text is missing there keeps the text it had before. Changing texts moves no
// item, so positions stay valid during the walk.
void ApplyMenuTextTable(HMENU menu, const MenuTextTable& table)
{
    for (const MenuTextEntry& entry : table.entries)
    {
        switch (entry.kind)
        {
        // The value is a command identifier. It is found at any depth, so the table need not say
        // in which pop-up the command stands.
        case MenuTextKind::Item:
            ApplyMenuItemText(menu, entry.key, static_cast<UINT>(entry.value));
            break;
        // The value is a zero-based position in exactly the menu passed in. A wrapper menu around
        // the pop-up would have the wrong items at these positions.
        case MenuTextKind::PopUp:
            ApplyMenuItemTextByPosition(menu, entry.key, static_cast<UINT>(entry.value));
            break;
        // Two steps: the parent index picks a pop-up of the menu, then the value picks the
        // position inside it.
        case MenuTextKind::SubPopUp:
            // GetSubMenu answers null when the parent position holds no pop-up; the entry is then
            // skipped.
            if (HMENU popUp = GetSubMenu(menu, entry.parent))
                ApplyMenuItemTextByPosition(popUp, entry.key, static_cast<UINT>(entry.value));
            break;
        }
    }
}

// Reads the list once and then serves the entries from it by index, so one language text labels
// the whole menu. It works by command identifier only, and the entries may name the items in
// whatever order they like.
void ApplyMenuListTextTable(HMENU menu, const MenuListTextTable& table)
{
    NAppServices* app = NGetApp();
    // Without an application object there is no language, and the menu keeps its texts.
    if (app == nullptr)
        return;
    std::vector<NString> items;
    app->GetLanguage().GetTextList(table.section, table.key, items);
    // A shorter list leaves the remaining items as they are.
    for (const MenuListTextEntry& entry : table.entries)
    {
        // With ten items in the list, an entry for item 9 is applied and those for 10 and 11 are
        // skipped. The conversion to int keeps the comparison signed.
        if (entry.item >= static_cast<int>(items.size()))
            continue;
        const NString& text = items[static_cast<size_t>(entry.item)];
        // An item without a text buffer is passed as an empty text. Unlike a missing key in
        // ApplyMenuTextTable, an empty item is not skipped here.
        SetMenuItemText(menu, static_cast<const WCHAR*>(text) ? static_cast<const WCHAR*>(text) : u"",
                        text.GetLength(), entry.commandId);
    }
}

// The span looks at constant data that lives as long as the program, so callers may keep it and
// must not free anything.
std::span<const MenuTextTable* const> MenuTextTables()
{
    return kMenuTables;
}

// The same for the list tables, in a separate span because their entries have another type.
std::span<const MenuListTextTable* const> MenuListTextTables()
{
    return kMenuListTables;
}

// Needs the menu bar itself: the pop-up positions 0 to 7 and the parents 0 to 2 are counted from
// it.
void ApplyMainMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kMainMenu);
}
// Expects the context menu itself, with its pop-ups still at 14 and 15. Items inserted above them
// have to wait until after this call.
void ApplyBrowserContextMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kBrowserContextMenu);
}
// Position 18 must still be the "Open with" pop-up at the time of the call.
void ApplyViewerContextMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kViewerContextMenu);
}
// Meant for the video menu alone: on the animation menu the positions 18 to 21 would name other
// items.
void ApplyVideoContextMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kVideoContextMenu);
}
// Positions 8 and 9 are counted in the audio menu, so the video menu needs its own function
// although the commands overlap.
void ApplyAudioContextMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kAudioContextMenu);
}
// Works by identifier only, so it does not depend on the layout of the menu.
void ApplyNavigationMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kNavigationMenu);
}
// The pop-up at 16 gets its title here, but the audio-language entries the caller puts into it are
// not in the table and keep the caller's texts. Adding them inside the pop-up does not move
// positions 13 to 16.
void ApplyAnimationMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kAnimationMenu);
}
void ApplyFitMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kFitMenu);
}
void ApplySlideShowMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kSlideShowMenu);
}
void ApplyBrowserStyleMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kBrowserStyleMenu);
}
// Also labels 40378, which ApplyMainMenuTexts would leave alone.
void ApplySortMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kSortMenu);
}
void ApplyGroupFilesMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kGroupFilesMenu);
}
// The "Open with" pop-up has to be at position 10 of the menu passed in.
void ApplyFileContextMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kFileContextMenu);
}
void ApplyRatingMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kRatingMenu);
}
void ApplyRotateMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kRotateMenu);
}
void ApplyResizeMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kResizeMenu);
}
void ApplySelectToolMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kSelectToolMenu);
}
void ApplyPrintMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kPrintMenu);
}
void ApplyFindDuplicatesMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kFindDuplicatesMenu);
}
// Applied to the menu bar by mistake, this would change the label of 40948 there, because the key
// differs.
void ApplyOptimizeMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kOptimizeMenu);
}
void ApplyNewImageMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kNewImageMenu);
}
void ApplyRepairToolMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kRepairToolMenu);
}
void ApplySelectionMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kSelectionMenu);
}
// Meant for the selection menu alone: on a menu with the ordinary edit commands it would replace
// the texts of copy and cut.
void ApplyFreeSelectMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kFreeSelectMenu);
}
// Needs the menu that holds both pop-ups, not one of them, because they are titled at positions 0
// and 1.
void ApplyObjectMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kObjectMenu);
}
void ApplyCreateMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kCreateMenu);
}
// The clipboard pop-up must be at position 21 when this is called.
void ApplyToolsMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kToolsMenu);
}
// Positions 5 to 7 must hold the style, sort and group pop-ups; their commands are then labelled
// in the same pass.
void ApplyMediaFilterMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kMediaFilterMenu);
}
void ApplyFavouritesMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kFavouritesMenu);
}
void ApplyFolderTreeMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kFolderTreeMenu);
}
void ApplyAlbumMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kAlbumMenu);
}
void ApplyNewMediaMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kNewMediaMenu);
}
void ApplyBatchToolsMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kBatchToolsMenu);
}
// The texts are set before the user is asked, so the menu has to be passed here before it is
// shown.
void ApplyDropMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kDropMenu);
}
void ApplyRedEyeMenuTexts(HMENU menu)
{
    ApplyMenuTextTable(menu, kRedEyeMenu);
}
// Takes its texts from the list AudioFolderHeaders, so a translation lists the columns in item
// order and not in the order of the identifiers.
void ApplyAudioFolderHeaderTexts(HMENU menu)
{
    ApplyMenuListTextTable(menu, kAudioFolderHeader);
}
// Leaves item 0 of the list unused, so a translation must still contain it, or the age texts would
// move up by one command.
void ApplySearchFilterDateTexts(HMENU menu)
{
    ApplyMenuListTextTable(menu, kSearchFilterDate);
}
