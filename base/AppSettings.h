#pragma once
// The process-wide settings record. Every field mirrors one stored value of the program's settings key and
// carries that value's name, so the rest of the program reads and changes AppSettings.<ValueName> directly.
// The record is filled by LoadSettings and written back by SaveSettings (base/AppSettingsStore.h); the names,
// kinds, defaults and handling of the values are in the one catalogue table (base/AppSettingsCatalogue.h).
// No lock: the record is loaded before any worker starts and saved after the workers are joined.
#include "base/NString.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/kernel/WinTypes.h"

#include <vector>

// Units of the fixed-text fields, terminator included.
constexpr int kSettingsLanguageUnits = 8;
constexpr int kSettingsFaceNameUnits = 32;
constexpr int kSettingsPathUnits = 260;
constexpr int kSettingsAudioColumns = 13;

struct AppSettingsRecord
{
    // General
    int GeneralAlwaysOnTop;
    int GeneralUseOnlyOneInstance;
    int GeneralAlwaysStartInPresentationMode;
    WCHAR GeneralLanguageFile[kSettingsLanguageUnits];
    int GeneralDetectedLanguage;
    int GeneralViewImages;
    int GeneralPlayVideos;
    int GeneralPlayMusic;
    int GeneralSortOrder;
    int GeneralSortAscending;
    int GeneralOwnerdrawnMenu;
    int GeneralShowHiddenFiles;
    int GeneralShowHiddenFolders;
    int GeneralMinimizeToSysTray;
    int GeneralShowDragDropDialog;
    int GeneralShowWelcomeWizard;
    int GeneralShowStartUpScreen;
    int GeneralImageCompareDisplayStyle;
    int GeneralGroupOrder;
    int GeneralCrashReportingEnabled;
    int GeneralModernAppMenu;
    NString SkinName;
    WCHAR PrinterName[kSettingsPathUnits];

    // Viewer
    int ViewerWrapAround;
    int ViewerClrBackground;
    int ViewerUseBackgroundColorInsteadOfSkinColor;
    int ViewerIntelligentWindowPosition;
    int ViewerIntelligentWindowResize;
    int ViewerMaximizeWindow;
    int ViewerMouseWheelIsNextPrev;
    int ViewerUseTranstionEffect;
    int Viewer3DHardwareAcceleration;
    int Viewer3DHardwareAccelerationSmoothResample;
    int ViewerDualViewAfterAction;
    int ViewerShowMiniaturesBar;
    int ViewerShowPrevNextPreviews;

    // Presentation, transitions and privacy
    int PresentationModeEnableAppSwitching;
    int PresentationModeShowDescriptionAlways;
    int TransitionEffectsInPresentationMode;
    int TransitionEffectsUsed;
    int PrivacyNoRecentlyOpenedList;
    int PrivacyNoBrowsedDirsList;
    int PrivacyEmptyCacheOnExit;
    int PrivacyDisableScreenCapture;

    // Slideshow
    int SlideShowDelay;
    int SlideShowWrapAround;
    int SlideShowDirection;
    int SlideShowPlayMediaTillEnd;
    int SlideShowMusicCount;
    std::vector<NString> SlideShowMusicPath;
    int SlideShowTransitionEffect;

    // Open and save dialogs, copy and move
    NString LastOpenDir;
    int LastOpenFilter;
    NString LastSaveDir;
    int LastSaveFilter;
    int CopyToFileExistAction;
    int CopyToDirCount;
    std::vector<NString> CopyToDir;
    int MoveToFileExistAction;
    int MoveToDirCount;
    std::vector<NString> MoveToDir;
    // Stored with the count "LastSaveDirMRUCount", which has no field: it is the list's length at save time.
    std::vector<NString> LastSaveDirMRU;

    // Save quality, effects and resizing
    int FormatJP2Quality;
    int FormatJPGQuality;
    int FormatJNGQuality;
    int FormatJXLQuality;
    int FormatJXRQuality;
    int FormatWEBPQuality;
    int EffBlurRandomization;
    int EffBlurRepeatCount;
    int EffPixelizePixelWidth;
    int EffSharpenPercent;
    int AdjustImageCompareMode;
    int ResizeConstrainProportions;
    int ResizeScaleType;
    int ResizeUnitType;

    // Browser
    int BrowserStyle;
    WCHAR BrowserCacheBaseFolder[kSettingsPathUnits];
    int BrowserContentViewX;
    int BrowserWindowX;
    int BrowserWindowY;
    int BrowserWindowW;
    int BrowserWindowH;
    int BrowserThumbnailWidth;
    int BrowserThumbnailHeight;
    int BrowserThumbnailBorder;
    int BrowserThumbnailShowFileName;
    int BrowserThumbnailShowFileSize;
    int BrowserThumbnailShowFileDate;
    int BrowserThumbnailShow5StarRating;
    int BrowserFolderViewW;
    int BrowserFolderViewH;
    int BrowserFileInfoH;
    int BrowserFileInfoW;
    int BrowserCacheCompressionType;
    int BrowserFolderViewOnTheLeft;
    int BrowserClrBackground;
    int BrowserUseBackgroundColorInsteadOfSkinColor;
    int BrowserHideSubfolders;
    int BrowserActiveTab;
    int BrowserUseStartUpFolder;
    WCHAR BrowserszStartUpFolder[kSettingsPathUnits];
    // "BrowserAudioFolderShowColumn1" to "BrowserAudioFolderShowColumn13".
    int BrowserAudioFolderShowColumn[kSettingsAudioColumns];
    int BrowserFavouritesActiveTab;
    int BrowserIsFileInfoViewHidden;
    int BrowserGroupViewShowHoverZoom;
    NString BrowserLastViewedFile;
    int BrowserPhotoViewStyle;
    int BrowserIsSplitterHorizontalLeftHidden;
    int BrowserIsSplitterHorizontalRightHidden;

    // Video, image loading, audio and fit modes
    int VideoAutoPlay;
    int VideoMuteAudio;
    int VideoActionWhenFinished;
    int VideoPreferedDecoder;
    int ImageAdjustGammaAtLoadTime;
    int ImageAdjustGammaAtLoadTimeGamma;
    int ImageRotateJPGBasedOnExif;
    int ImageRAWDecodeJPG;
    int AudioAutoPlay;
    int AudioActionWhenFinished;
    int ViewStyleViewer;
    int ViewStyleBrowser;
    int ViewStylePresentation;

    // Tool options kept in the record
    int ExtractFramesOutputFormat;
    WCHAR ExtractFramesOutputDirectory[kSettingsPathUnits];
    int ExtractFramesCreateGIFFPS;
    int ExtractFramesCreateGIFAnimFormat;
    int ExtractFramesCreateGIFColors;
    int ExtractFramesResize;
    int ExtractFramesResizeType;
    int ExtractFramesResizePreset;
    int ExtractFramesResizeCustomW;
    int ExtractFramesResizeCustomH;
    int CreateAnimationTIFCompression;
    int CreateAnimationGIFMNGDelay;
    int CreateAnimationResizeAllFrames;
    int OpenWithCount;
    std::vector<NString> OpenWithPath;
    std::vector<NString> OpenWithDesc;
    int JPGCleanerOptimize;
    int JPGCleanerTrimEdges;
    int JPGCleanerMarkersCopy;
    int JPGCleanerEncodeProgressive;
    int JPGCleanerConvertGrayscale;
    int JPGCleanerRemoveGPS;
    int CreateNewImageWidth;
    int CreateNewImageHeight;
    int CreateNewImageBpp;
    int CreateNewImageColor;
    int ResizeCanvasColor;
    int ResizeCanvasPosition;
    int BatchRenameFilenameRemoveBrackets;
    int BatchRenameFilenameReplaceUnderscore;
    int BatchRenameFilenameMinusAddSpaces;
    int BatchRenameFilenameDeleteNumCharsFromEnd;
    int BatchRenameFilenameDeleteNumberOfChars;
    WCHAR BatchRenameFilter[kSettingsPathUnits];
    int BatchRenameFilenameReplaceText;
    int BatchRenameFilenameReplaceExtension;
    int BatchRenameFilenameChangeCase;
    int RotateByShearAngle;
    int RotateByShearColorBack;
    int FindDoubleImagesIncludeSubfolder;
    int FindDoubleImagesSimilarity;
    WCHAR FindDoubleImagesSearchDirectory[kSettingsPathUnits];
    int FindDoubleImagesAutoIncludeSubfolder;
    int FindDoubleImagesAutoSimilarity;
    WCHAR FindDoubleImagesAutoSearchDirectory[kSettingsPathUnits];
    int FindDoubleImagesAutoSearchMethod;
    int IntroWindowWelcomeShow;
    int IntroWindowFullscreenWelcomeShow;
    int FrameCenterBackColor;
    int PhotoMergeOrientation;
    int PhotoMergeColorBackground;
    int PhotoMergeColorEffect;
    int PhotoMergeMirrorEffect;
    WCHAR ImportPhotosDstPath[kSettingsPathUnits];
    int ImportPhotosSubFolderType;
    WCHAR ImportPhotosSubFolderCustom[kSettingsPathUnits];
    int ImportPhotosFileNameType;
    WCHAR ImportPhotosFileNameCustom[kSettingsPathUnits];
    int ImportPhotosDeleteAfterCopy;
    int ImportPhotosAutoRotate;
    int ImportPhotosRememberImportedPhotos;
    int ImportPhotosAutoOptimizeJPG;
    int Photo3DExportStyle;
    WCHAR PhotoBackupBaseFolder[kSettingsPathUnits];
    int UploadShowLegalInfo;
    int ScanOutputFormat;
    NString ScanDevice;
    NString ScanOutputDirectory;
    int GeoLocationEnabled;
    int GeoLocationOpenURL;
    // The scheme and host of the four web map services that GeoLocationOpenURL chooses among.
    WCHAR GeoLocationMapBase0[kSettingsPathUnits];
    WCHAR GeoLocationMapBase1[kSettingsPathUnits];
    WCHAR GeoLocationMapBase2[kSettingsPathUnits];
    WCHAR GeoLocationMapBase3[kSettingsPathUnits];
    WCHAR GeneralMakerWebAddress[kSettingsPathUnits]; // the about box's link

    // Online services: the geocoders' hosts, keys and contact, the upload server. The keys are kept
    // scrambled in the store; the CA file is for tests, which answer from a server of their own.
    NString GeocodingNominatimHost;
    NString GeocodingOpenCageHost;
    NString GeocodingLocationIqHost;
    NString GeocodingOpenCageKey;
    NString GeocodingLocationIqKey;
    NString GeocodingContactEmail;
    NString GeocodingReferer;
    NString GeocodingCaFile;
    NString UploadEndpoint;
    NString UploadApplicationKey;

    // Quick-fix tools
    int EditQuickFixToolsCloneSize;
    int EditQuickFixToolsEraserSize;
    int EditQuickFixToolsEraserColor;
    int EditQuickFixToolsScrollUseArrowScroll;
    int EditQuickFixToolsSelectAspectRatio;
    int EditQuickFixToolsFloodFillColor1;
    int EditQuickFixToolsFloodFillColor2;
    int EditQuickFixToolsFloodFillStyle;
    int EditQuickFixToolsFloodFillGradientStyle;
    int EditQuickFixToolsFloodFillTolerance;
    int EditQuickFixToolsBlurPenSize;
    int EditQuickFixToolsBlurPenOpacity;
    int EditQuickFixToolsBlurPenEffectStrength;
    int EditQuickFixToolsBlurPenEffect;
    int EditQuickFixToolsFocusEffectBlurStrength;
    int EditQuickFixToolsRepairPenSize;
    int EditQuickFixToolsTiltShiftEffectBlurStrength;
    int EditQuickFixToolsTiltShiftEffectContrast;
    int EditQuickFixToolsTiltShiftEffectSaturation;
    int EditQuickFixToolsTiltShiftEffectAngle;
    int EditQuickFixToolsColorAccentTolerance;
    int EditQuickFixToolsPerspectiveBackgroundType;
    int EditQuickFixToolsPerspectiveBackgroundColor;
    int EditQuickFixToolsPerspectiveMirrorEffect;
    int EditQuickFixToolsPerspectiveMirrorEffectDirection;
    int EditQuickFixToolsPerspectiveMirrorEffectFade;
    int EditQuickFixToolsReplaceColorTolerance;
    int EditQuickFixToolsReplaceColorNewColor;
    int EditQuickFixToolsShowHelpWindowClone;
    int EditQuickFixToolsShowHelpWindowSelect;
    int EditQuickFixToolsShowHelpWindowRedEye;
    int EditQuickFixToolsShowHelpWindowEraser;
    int EditQuickFixToolsShowHelpWindowStraightLine;
    int EditQuickFixToolsShowHelpWindowFocus;
    int EditQuickFixToolsShowHelpWindowFloodFill;
    int EditQuickFixToolsShowHelpWindowBlurPen;
    int EditQuickFixToolsShowHelpWindowWhiteBalance;
    int EditQuickFixToolsShowHelpWindowColorAccent;
    int EditQuickFixToolsShowHelpWindowReplaceColor;

    // Drawing objects: shared shadow (read only, never written)
    int EditObjectsShadowIntensity;
    int EditObjectsShadowDirection;
    int EditObjectsShadowOffset;
    int EditObjectsShadowDither;

    // Drawing objects: line
    int EditObjectsLineBezierAlpha;
    int EditObjectsLineBezierShadow;
    int EditObjectsLineBezierLineWeight;
    int EditObjectsLineBezierLineStyle;
    int EditObjectsLineBezierColorStyle;
    int EditObjectsLineBezierColorFill;
    int EditObjectsLineBezierColorGradient;
    int EditObjectsLineBezierColorOutline;

    // Drawing objects: rectangle
    int EditObjectsRectangleAlpha;
    int EditObjectsRectangleShadow;
    int EditObjectsRectangleBorderColor;
    int EditObjectsRectangleFill;
    int EditObjectsRectangleFillColor;
    int EditObjectsRectangleLineWeight;
    int EditObjectsRectangleLineStyle;
    int EditObjectsRectangleCorner;

    // Drawing objects: ellipse
    int EditObjectsEllipseAlpha;
    int EditObjectsEllipseShadow;
    int EditObjectsEllipseBorderColor;
    int EditObjectsEllipseFill;
    int EditObjectsEllipseFillColor;
    int EditObjectsEllipseLineWeight;
    int EditObjectsEllipseLineStyle;

    // Drawing objects: picture
    int EditObjectsBitmapAlpha;
    int EditObjectsBitmapShadow;
    int EditObjectsBitmapSaturation;
    int EditObjectsBitmapContrast;
    int EditObjectsBitmapBrightness;

    // Drawing objects: text
    int EditObjectsTextAlpha;
    int EditObjectsTextShadow;
    int EditObjectsTextSize;
    int EditObjectsTextAlignment;
    int EditObjectsTextAlignmentV;
    int EditObjectsTextColor;
    int EditObjectsTextColorGradient;
    int EditObjectsTextGradientFill;
    int EditObjectsTextEffect;
    int EditObjectsTextOutline1Color;
    int EditObjectsTextOutline2Color;
    int EditObjectsTextOutline1Weight;
    int EditObjectsTextOutline2Weight;
    int EditObjectsTextReflectionEffect;

    // Drawing objects: pencil
    int EditObjectsPencilAlpha;
    int EditObjectsPencilShadow;
    int EditObjectsPencilColor;
    int EditObjectsPencilWeight;
    int EditObjectsPencilStyle;

    // Drawing objects: arrow
    int EditObjectsArrowBezierAlpha;
    int EditObjectsArrowBezierShadow;
    int EditObjectsArrowBezierLineWeight;
    int EditObjectsArrowBezierLineStyle;
    int EditObjectsArrowBezierColorStyle;
    int EditObjectsArrowBezierArrowStyle;
    int EditObjectsArrowBezierColorFill;
    int EditObjectsArrowBezierColorGradient;
    int EditObjectsArrowBezierColorOutline;

    // Drawing objects: hint
    int EditObjectsHintAlpha;
    int EditObjectsHintShadow;
    int EditObjectsHintColor;
    int EditObjectsHintSize;
    int EditObjectsHintAlignment;
    int EditObjectsHintBorderColor;
    int EditObjectsHintFill;
    int EditObjectsHintFillColor;
    int EditObjectsHintLineWeight;
    int EditObjectsHintLineStyle;
    int EditObjectsHintCorner;

    // Drawing objects: callout
    int EditObjectsCalloutAlpha;
    int EditObjectsCalloutShadow;
    int EditObjectsCalloutColor;
    int EditObjectsCalloutSize;
    int EditObjectsCalloutAlignment;
    int EditObjectsCalloutDirection;

    // Drawing objects: polyline
    int EditObjectsPolyLineAlpha;
    int EditObjectsPolyLineShadow;
    int EditObjectsPolyLineLineWeight;
    int EditObjectsPolyLineLineStyle;
    int EditObjectsPolyLineColorStyle;
    int EditObjectsPolyLineColorFill;
    int EditObjectsPolyLineColorGradient;
    int EditObjectsPolyLineColorOutline;

    // Fonts of the text, hint and callout objects; each member is a value of its own,
    // "EditObjectsTextHLogFontWeight", "EditObjectsHintHLogFontFaceName" and so on.
    LOGFONTW EditObjectsTextHLogFont;
    LOGFONTW EditObjectsHintHLogFont;
    LOGFONTW EditObjectsCalloutHLogFont;
};

// The one record of the process. Texts and lists start empty, numbers zero, until the first LoadSettings.
extern AppSettingsRecord AppSettings;
