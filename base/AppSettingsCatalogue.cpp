// The settings catalogue. Rows follow the order in which LoadSettings reads them; the row's name is spelt
// from the field's own name by the macros, so a value and its field can never be named differently.
#include "base/AppSettingsCatalogue.h"

#include <type_traits>
#include <utility>

namespace
{

using Record = AppSettingsRecord;
using FieldAccess = void* (*)(Record&);
using ListAccess = std::vector<NString>* (*)(Record&);

// NS and NR are short spellings for the rows below, and being single bits they are combined with
// the bitwise or. A row marked NS | NR, such as EditObjectsPencilAlpha, carries both, while a
// plain 0 or a left-out argument carries neither.
constexpr uint32_t NS = kSettingNotSaved;
// NR says nothing about saving. GeneralLanguageFile has NR alone and so is not also marked as
// unsaved, and a row that needs both exclusions has to name both flags.
constexpr uint32_t NR = kSettingNotReset;

// Builds a row for an int field. The accessor takes the record as a parameter and returns the
// field's address within it, so the row holds no pointer to a particular record and serves
// whichever one is passed in. The flags come before the default's source, so a row that needs only
// a source must still write 0 for the flags, as in NUMBER(BrowserWindowW, 0, 0, D::ScreenWidth).
constexpr AppSettingDefinition Number(const WCHAR* name, FieldAccess field, int defaultNumber,
                                      uint32_t flags = 0, SettingDefault from = SettingDefault::Constant)
{
    // The kind is not set here, so a number row relies on the default that AppSettingDefinition
    // gives that member. The other builders except Clamped name their kind. Designated
    // initialisers must follow the order in which the struct declares its members, so reordering
    // the struct means reordering these lists too.
    return {
        .name = name, .field = field, .defaultNumber = defaultNumber, .defaultFrom = from, .flags = flags};
}

// Builds an int row with bounds. It has no flags parameter, so a clamped row cannot also be marked
// NR or NS without extending this function. The source is a required argument here and stands
// before the bounds: BrowserThumbnailBorder passes 5, D::Constant, 2, 16, which gives a default of
// 5 and a range from 2 to 16.
constexpr AppSettingDefinition Clamped(const WCHAR* name, FieldAccess field, int defaultNumber,
                                       SettingDefault from, int minimum, int maximum)
{
    // The flag is what marks the row as clamped, not the presence of bounds. List fills in maximum
    // as well, as a limit on its count, and does so without this flag, so code that walks the rows
    // must not take a non-zero maximum to mean clamping.
    return {.name = name,
            .field = field,
            .defaultNumber = defaultNumber,
            .defaultFrom = from,
            .minimum = minimum,
            .maximum = maximum,
            .flags = kSettingClamped};
}

// Builds a row for a one-byte field; the font macros are its users. The default is passed as an
// int for uniformity with the other numbers, but it has to fit in a byte. The flags have no
// default value, so each caller states them.
constexpr AppSettingDefinition Byte(const WCHAR* name, FieldAccess field, int defaultNumber, uint32_t flags)
{
    // The accessor returns a void pointer, so the kind is the only record of the field's width.
    // The byte members of a font lie next to each other: if lfItalic were treated as a number,
    // storing a four-byte int there would also overwrite the members after it.
    return {.name = name,
            .kind = SettingKind::Byte,
            .field = field,
            .defaultNumber = defaultNumber,
            .flags = flags};
}

// Builds a row for text held in a WCHAR array inside the record. The units are the array's
// capacity counted in characters, not bytes, and include the place for the terminating zero. The
// capacity has to travel in the row because the array decays to a bare pointer in the accessor and
// its length is lost there.
constexpr AppSettingDefinition FixedText(const WCHAR* name, FieldAccess field, int units,
                                         const WCHAR* defaultText, uint32_t flags = 0,
                                         SettingDefault from = SettingDefault::Constant)
{
    // The units and the field must describe the same array, as nothing later can compare them.
    // FIXED_TEXT derives both from one field name, and the font face row, which is written out by
    // hand, has to repeat the member correctly in both places.
    return {.name = name,
            .kind = SettingKind::FixedText,
            .field = field,
            .units = units,
            .defaultText = defaultText,
            .defaultFrom = from,
            .flags = flags};
}

// Builds a row for an NString field. The accessor yields the address of the string object and not
// of its characters, so no capacity is recorded. It has to be used as an NString; treating it as a
// character buffer, as FixedText rows are, would overwrite the object's own members.
constexpr AppSettingDefinition Text(const WCHAR* name, FieldAccess field, const WCHAR* defaultText,
                                    uint32_t flags = 0, SettingDefault from = SettingDefault::Constant)
{
    // Text and FixedText both fill defaultText, so the kind alone tells which sort of destination
    // the field pointer leads to. Changing a field from an array to an NString therefore means
    // changing its row's macro too, and the macros' type checks stop the build until that is done.
    return {.name = name,
            .kind = SettingKind::Text,
            .field = field,
            .defaultText = defaultText,
            .defaultFrom = from,
            .flags = flags};
}

// Builds a row for an NString field whose kind is ScrambledText. It takes no default text and no
// flags, only the source of the default, so a scrambled row that needs a constant text of its own
// or an NR mark requires a wider signature here.
constexpr AppSettingDefinition Scrambled(const WCHAR* name, FieldAccess field, SettingDefault from)
{
    // The field has the same type as in a Text row, so the compile-time check accepts either macro
    // and cannot catch the wrong choice between them. The kind set here is the only difference
    // that reaches the code handling the row, so look at it when adding a field that holds a key
    // or a path.
    return {.name = name,
            .kind = SettingKind::ScrambledText,
            .field = field,
            .defaultText = u"",
            .defaultFrom = from};
}

// Builds one row that stands for a whole array of numbers. The name is a printf-style format and
// not a finished name, so it must keep exactly one integer placeholder, and every element shares
// the one default: each BrowserAudioFolderShowColumn element defaults to 1.
constexpr AppSettingDefinition NumberArray(const WCHAR* nameFormat, FieldAccess field, int units,
                                           int defaultNumber)
{
    // Here the units count array elements, where in a FixedText row they count characters. The
    // accessor gives the address of the first element. The row for this kind writes its accessor
    // by hand, without the type check of TVQ_NUMBER_FIELD, so the element type has to be kept in
    // agreement with this kind by whoever edits the record.
    return {.name = nameFormat,
            .kind = SettingKind::NumberArray,
            .field = field,
            .units = units,
            .defaultNumber = defaultNumber};
}

// The upper bounds are the lengths the editing dialogs keep (the music page 49, the copy-to and move-to
// dialogs 50, the open-with list 30); a larger stored count is damage and would otherwise make the load
// allocate and read without limit.
constexpr AppSettingDefinition List(const WCHAR* countName, FieldAccess count, int maximum, uint32_t flags,
                                    const WCHAR* itemFormat, ListAccess items, const WCHAR* itemDefault,
                                    SettingDefault itemFrom, const WCHAR* secondItemFormat = nullptr,
                                    ListAccess secondItems = nullptr)
{
    // The field is the count's accessor and may be null, as in the LastSaveDirMRUCount row, so it
    // must be tested before it is called. The default text and its source belong to the items, not
    // to the count. The second format and second vector are given together or left null together:
    // the OpenWithCount row uses them to keep OpenWithPath and OpenWithDesc as parallel lists
    // under one count of at most 30, with one item default between them.
    return {.name = countName,
            .kind = SettingKind::List,
            .field = count,
            .defaultText = itemDefault,
            .defaultFrom = itemFrom,
            .maximum = maximum,
            .flags = flags,
            .itemFormat = itemFormat,
            .items = items,
            .secondItemFormat = secondItemFormat,
            .secondItems = secondItems};
}

} // namespace

// Expands to a lambda that captures nothing, which lets it convert to a plain function pointer and
// stand in a constexpr table. The assertion demands exactly int, so a bool, a short or an unsigned
// field fails to build. Without it such a field would compile unnoticed, because any object
// pointer converts to void*, and would then be read and written with the wrong type.
#define TVQ_NUMBER_FIELD(f)                                                                                  \
    [](Record& r) -> void*                                                                                   \
    {                                                                                                        \
        static_assert(std::is_same_v<decltype(r.f), int>, #f " is not a number field");                      \
        return &r.f;                                                                                         \
    }
// Accepts only an NString member, and serves both TEXT and SCRAMBLED rows. A WCHAR array is
// refused here at compile time, which keeps a row from treating raw characters as a string object.
#define TVQ_TEXT_FIELD(f)                                                                                    \
    [](Record& r) -> void*                                                                                   \
    {                                                                                                        \
        static_assert(std::is_same_v<decltype(r.f), NString>, #f " is not a text field");                    \
        return &r.f;                                                                                         \
    }
// Removing the extent turns WCHAR[N] into WCHAR, so arrays of any length pass. A WCHAR pointer is
// left unchanged by that step and is refused, as it should be: it has no capacity that TVQ_UNITS
// could report. The array is returned without an address operator because it decays to its first
// character.
#define TVQ_FIXED_FIELD(f)                                                                                   \
    [](Record& r) -> void*                                                                                   \
    {                                                                                                        \
        static_assert(std::is_same_v<std::remove_extent_t<decltype(r.f)>, WCHAR>,                            \
                      #f " is not a fixed text");                                                            \
        return r.f;                                                                                          \
    }
// This one needs no assertion. The lambda's return type is already a pointer to a vector of
// NString, so a member of another type does not convert and the build fails on its own.
#define TVQ_LIST_FIELD(f)                                                                                    \
    [](Record& r) -> std::vector<NString>* { return &r.f; }
// Gives the element count of an array member, so a member declared as WCHAR[64] yields 64 and not
// its 128 bytes. The expression is unevaluated and no record is constructed. For a member that is
// not an array the extent is 0 with no error, which is why it belongs beside a check such as the
// one in TVQ_FIXED_FIELD.
#define TVQ_UNITS(f) static_cast<int>(std::extent_v<decltype(std::declval<Record&>().f)>)

// The field name is turned into a narrow literal and joined to the empty u"" before it, which
// makes the whole a UTF-16 literal. NUMBER(SlideShowDelay, 7000) becomes Number(u"SlideShowDelay",
// accessor, 7000). Renaming a field in the record therefore renames its stored value as well, and
// the row no longer matches what was saved under the old name.
#define NUMBER(f, ...) Number(u"" #f, TVQ_NUMBER_FIELD(f), __VA_ARGS__)
// The arguments after the field are the default, its source, the minimum and the maximum. This
// differs from NUMBER, where flags follow the default, so changing a row from one macro to the
// other means rearranging its arguments.
#define CLAMPED(f, ...) Clamped(u"" #f, TVQ_NUMBER_FIELD(f), __VA_ARGS__)
// The capacity is taken from the field's declaration, so enlarging an array in the record needs no
// change in its row. The remaining arguments are the default text, then optionally the flags and
// the source.
#define FIXED_TEXT(f, ...) FixedText(u"" #f, TVQ_FIXED_FIELD(f), TVQ_UNITS(f), __VA_ARGS__)
// Takes the same trailing arguments as FIXED_TEXT but passes no capacity. ScanOutputDirectory
// shows the full form, with 0 for the flags so that D::ScanFolder can follow as the source.
#define TEXT(f, ...) Text(u"" #f, TVQ_TEXT_FIELD(f), __VA_ARGS__)
// The source is a named parameter and not part of an open argument list, so it cannot be left out.
// LastOpenDir names D::PicturesFolder, while UploadApplicationKey has to say D::Constant
// explicitly.
#define SCRAMBLED(f, from) Scrambled(u"" #f, TVQ_TEXT_FIELD(f), from)

// The fourteen members of a drawing object's font, each a value "EditObjects<Object>HLogFont<Member>".
#define FONT_NUMBER(object, member, lf, def, flags)                                                          \
    Number(                                                                                                  \
        u"EditObjects" #object "HLogFont" #member,                                                           \
        [](Record& r) -> void* { return &r.EditObjects##object##HLogFont.lf; }, def, flags)
// The stored name and the field are spelt from two separate arguments: FONT_BYTE(Text, Italic,
// lfItalic, 0) gives the value EditObjectsTextHLogFontItalic and the field
// EditObjectsTextHLogFont.lfItalic. Unlike in NUMBER, nothing compares the two, so a new line must
// pair them correctly. The assertion confirms that the member is a BYTE, in keeping with the
// one-byte kind. The default is fixed at 0.
#define FONT_BYTE(object, member, lf, flags)                                                                 \
    Byte(                                                                                                    \
        u"EditObjects" #object "HLogFont" #member,                                                           \
        [](Record& r) -> void*                                                                               \
        {                                                                                                    \
            static_assert(std::is_same_v<decltype(r.EditObjects##object##HLogFont.lf), BYTE>);               \
            return &r.EditObjects##object##HLogFont.lf;                                                      \
        },                                                                                                   \
        0, flags)
// Expands to fourteen rows separated by commas: five numbers, eight bytes and the face name. It
// leaves out the last comma, which the table supplies after each use. Only the weight and the face
// can be chosen; the other twelve members default to 0. The flags go to all fourteen, so
// FONT_VALUES(Hint, 400, u"Verdana", NR) keeps the whole font out of a reset and not just part of
// it.
#define FONT_VALUES(object, weight, face, flags)                                                             \
    FONT_NUMBER(object, Height, lfHeight, 0, flags), FONT_NUMBER(object, Width, lfWidth, 0, flags),          \
        FONT_NUMBER(object, Escapement, lfEscapement, 0, flags),                                             \
        FONT_NUMBER(object, Orientation, lfOrientation, 0, flags),                                           \
        FONT_NUMBER(object, Weight, lfWeight, weight, flags), FONT_BYTE(object, Italic, lfItalic, flags),    \
        FONT_BYTE(object, Underline, lfUnderline, flags), FONT_BYTE(object, StrikeOut, lfStrikeOut, flags),  \
        FONT_BYTE(object, CharSet, lfCharSet, flags),                                                        \
        FONT_BYTE(object, OutPrecision, lfOutPrecision, flags),                                              \
        FONT_BYTE(object, ClipPrecision, lfClipPrecision, flags),                                            \
        FONT_BYTE(object, Quality, lfQuality, flags),                                                        \
        FONT_BYTE(object, PitchAndFamily, lfPitchAndFamily, flags),                                          \
        FixedText(                                                                                           \
            u"EditObjects" #object "HLogFontFaceName",                                                       \
            [](Record& r) -> void* { return r.EditObjects##object##HLogFont.lfFaceName; },                   \
            TVQ_UNITS(EditObjects##object##HLogFont.lfFaceName), face, flags)

namespace
{

using D = SettingDefault;

// The table is a compile-time constant, so it is ready before any constructor of a global object
// runs. Building it asks for no folder, screen size or DPI: a row such as BrowserFolderViewW only
// records 275 together with D::ScaledByDpi, and the code using the row has to resolve the source.
// To add a setting, declare the field in the record and insert a row at its place in the reading
// order; the array's length adjusts itself.
constexpr AppSettingDefinition kCatalogue[] = {
    // General
    NUMBER(GeneralAlwaysOnTop, 0),
    NUMBER(GeneralUseOnlyOneInstance, 0),
    NUMBER(GeneralAlwaysStartInPresentationMode, 0),
    FIXED_TEXT(GeneralLanguageFile, u"en-us", NR),
    NUMBER(GeneralDetectedLanguage, 0, NR),
    NUMBER(GeneralViewImages, 1),
    NUMBER(GeneralPlayVideos, 1),
    NUMBER(GeneralPlayMusic, 1),
    NUMBER(GeneralSortOrder, 0),
    NUMBER(GeneralSortAscending, 1),
    NUMBER(GeneralOwnerdrawnMenu, 1),
    NUMBER(GeneralShowHiddenFiles, 0),
    NUMBER(GeneralShowHiddenFolders, 0),
    NUMBER(GeneralMinimizeToSysTray, 0),
    NUMBER(GeneralShowDragDropDialog, 1),
    NUMBER(GeneralShowWelcomeWizard, 1, NR),
    NUMBER(GeneralShowStartUpScreen, 0),
    NUMBER(GeneralImageCompareDisplayStyle, 0, NS | NR),
    NUMBER(GeneralGroupOrder, 2),
    NUMBER(GeneralCrashReportingEnabled, 0),
    NUMBER(GeneralModernAppMenu, 1),
    TEXT(SkinName, u"Default", NR | kSettingSkinName),
    FIXED_TEXT(PrinterName, u"DefaultPrinter", NR | kSettingPrinterName),

    // Viewer
    NUMBER(ViewerWrapAround, 1),
    NUMBER(ViewerClrBackground, 0xAFD8D8),
    NUMBER(ViewerUseBackgroundColorInsteadOfSkinColor, 0),
    NUMBER(ViewerIntelligentWindowPosition, 1),
    NUMBER(ViewerIntelligentWindowResize, 1),
    NUMBER(ViewerMaximizeWindow, 1, kSettingSavedMaximized),
    NUMBER(ViewerMouseWheelIsNextPrev, 0),
    NUMBER(ViewerUseTranstionEffect, 1, NR),
    NUMBER(Viewer3DHardwareAcceleration, 1, NR),
    NUMBER(Viewer3DHardwareAccelerationSmoothResample, 1),
    NUMBER(ViewerDualViewAfterAction, 0),
    NUMBER(ViewerShowMiniaturesBar, 1),
    NUMBER(ViewerShowPrevNextPreviews, 1),

    // Presentation, transitions and privacy
    NUMBER(PresentationModeEnableAppSwitching, 0),
    NUMBER(PresentationModeShowDescriptionAlways, 1),
    NUMBER(TransitionEffectsInPresentationMode, 1),
    NUMBER(TransitionEffectsUsed, 3),
    NUMBER(PrivacyNoRecentlyOpenedList, 0),
    NUMBER(PrivacyNoBrowsedDirsList, 0),
    NUMBER(PrivacyEmptyCacheOnExit, 0),
    NUMBER(PrivacyDisableScreenCapture, 1),

    // Slideshow
    NUMBER(SlideShowDelay, 7000),
    NUMBER(SlideShowWrapAround, 1),
    NUMBER(SlideShowDirection, 0),
    NUMBER(SlideShowPlayMediaTillEnd, 1),
    List(u"SlideShowMusicCount", TVQ_NUMBER_FIELD(SlideShowMusicCount), 49, kSettingScrambledItems,
         u"SlideShowMusicPath%0.2d", TVQ_LIST_FIELD(SlideShowMusicPath), u"", D::Constant),
    NUMBER(SlideShowTransitionEffect, 2, NR),

    // Open and save dialogs, copy and move
    SCRAMBLED(LastOpenDir, D::PicturesFolder),
    NUMBER(LastOpenFilter, 1),
    SCRAMBLED(LastSaveDir, D::PicturesFolder),
    NUMBER(LastSaveFilter, 6),
    NUMBER(CopyToFileExistAction, 3),
    List(u"CopyToDirCount", TVQ_NUMBER_FIELD(CopyToDirCount), 50, NR | kSettingScrambledItems, u"CopyToDir%d",
         TVQ_LIST_FIELD(CopyToDir), u"", D::PicturesFolder),
    NUMBER(MoveToFileExistAction, 3),
    List(u"MoveToDirCount", TVQ_NUMBER_FIELD(MoveToDirCount), 50, NR | kSettingScrambledItems, u"MoveToDir%d",
         TVQ_LIST_FIELD(MoveToDir), u"", D::PicturesFolder),
    List(u"LastSaveDirMRUCount", nullptr, 20, NR | kSettingScrambledItems, u"LastSaveDirMRU%d",
         TVQ_LIST_FIELD(LastSaveDirMRU), u"", D::PicturesFolder),

    // Save quality, effects and resizing
    NUMBER(FormatJP2Quality, 30),
    NUMBER(FormatJPGQuality, 85),
    NUMBER(FormatJNGQuality, 85, NR),
    NUMBER(FormatJXLQuality, 85),
    NUMBER(FormatJXRQuality, 85),
    NUMBER(FormatWEBPQuality, 85),
    NUMBER(EffBlurRandomization, 100),
    NUMBER(EffBlurRepeatCount, 1),
    NUMBER(EffPixelizePixelWidth, 10),
    NUMBER(EffSharpenPercent, 70),
    NUMBER(AdjustImageCompareMode, 2),
    NUMBER(ResizeConstrainProportions, 1),
    NUMBER(ResizeScaleType, 6),
    NUMBER(ResizeUnitType, 1),

    // Browser
    NUMBER(BrowserStyle, 6),
    FIXED_TEXT(BrowserCacheBaseFolder, u"", 0, D::AppDataFolder),
    NUMBER(BrowserContentViewX, 0, 0, D::ContentViewX),
    NUMBER(BrowserWindowX, 0),
    NUMBER(BrowserWindowY, 0),
    NUMBER(BrowserWindowW, 0, 0, D::ScreenWidth),
    NUMBER(BrowserWindowH, 0, 0, D::ScreenHeightAndCaption),
    CLAMPED(BrowserThumbnailWidth, 144, D::ScaledByDpi, 80, 450),
    CLAMPED(BrowserThumbnailHeight, 144, D::ScaledByDpi, 80, 450),
    CLAMPED(BrowserThumbnailBorder, 5, D::Constant, 2, 16),
    NUMBER(BrowserThumbnailShowFileName, 1),
    NUMBER(BrowserThumbnailShowFileSize, 1),
    NUMBER(BrowserThumbnailShowFileDate, 0),
    NUMBER(BrowserThumbnailShow5StarRating, 1),
    NUMBER(BrowserFolderViewW, 275, 0, D::ScaledByDpi),
    NUMBER(BrowserFolderViewH, 400, 0, D::ScaledByDpi),
    NUMBER(BrowserFileInfoH, 350, 0, D::ScaledByDpi),
    NUMBER(BrowserFileInfoW, 400, 0, D::ScaledByDpi),
    NUMBER(BrowserCacheCompressionType, 1),
    NUMBER(BrowserFolderViewOnTheLeft, 1),
    NUMBER(BrowserClrBackground, 0, 0, D::ButtonFaceColor),
    NUMBER(BrowserUseBackgroundColorInsteadOfSkinColor, 0),
    NUMBER(BrowserHideSubfolders, 0),
    NUMBER(BrowserActiveTab, 0),
    NUMBER(BrowserUseStartUpFolder, 0),
    FIXED_TEXT(BrowserszStartUpFolder, u"", 0, D::PicturesFolder),
    NumberArray(
        u"BrowserAudioFolderShowColumn%d", [](Record& r) -> void* { return r.BrowserAudioFolderShowColumn; },
        TVQ_UNITS(BrowserAudioFolderShowColumn), 1),
    NUMBER(BrowserFavouritesActiveTab, 0, kSettingSavedAsZero),
    NUMBER(BrowserIsFileInfoViewHidden, 0),
    NUMBER(BrowserGroupViewShowHoverZoom, 1),
    SCRAMBLED(BrowserLastViewedFile, D::Constant),
    NUMBER(BrowserPhotoViewStyle, 0),
    NUMBER(BrowserIsSplitterHorizontalLeftHidden, 0, kSettingNotRead),
    NUMBER(BrowserIsSplitterHorizontalRightHidden, 0, kSettingNotRead),

    // Video, image loading, audio and fit modes
    NUMBER(VideoAutoPlay, 1),
    NUMBER(VideoMuteAudio, 0),
    NUMBER(VideoActionWhenFinished, 0),
    NUMBER(VideoPreferedDecoder, 0),
    NUMBER(ImageAdjustGammaAtLoadTime, 0),
    NUMBER(ImageAdjustGammaAtLoadTimeGamma, 10),
    NUMBER(ImageRotateJPGBasedOnExif, 1),
    NUMBER(ImageRAWDecodeJPG, 1),
    NUMBER(AudioAutoPlay, 1),
    NUMBER(AudioActionWhenFinished, 1),
    NUMBER(ViewStyleViewer, 3),
    NUMBER(ViewStyleBrowser, 3),
    NUMBER(ViewStylePresentation, 3),

    // Tool options kept in the record
    NUMBER(ExtractFramesOutputFormat, 0),
    FIXED_TEXT(ExtractFramesOutputDirectory, u"", 0, D::PicturesFolder),
    NUMBER(ExtractFramesCreateGIFFPS, 3),
    NUMBER(ExtractFramesCreateGIFAnimFormat, 0),
    NUMBER(ExtractFramesCreateGIFColors, 2),
    NUMBER(ExtractFramesResize, 0),
    NUMBER(ExtractFramesResizeType, 0),
    NUMBER(ExtractFramesResizePreset, 2),
    NUMBER(ExtractFramesResizeCustomW, 320),
    NUMBER(ExtractFramesResizeCustomH, 240),
    NUMBER(CreateAnimationTIFCompression, 3),
    NUMBER(CreateAnimationGIFMNGDelay, 100),
    NUMBER(CreateAnimationResizeAllFrames, 0),
    List(u"OpenWithCount", TVQ_NUMBER_FIELD(OpenWithCount), 30, NR | kSettingOpenWithList, u"OpenWithPath%d",
         TVQ_LIST_FIELD(OpenWithPath), u"ERROR", D::Constant, u"OpenWithDesc%d",
         TVQ_LIST_FIELD(OpenWithDesc)),
    NUMBER(JPGCleanerOptimize, 1),
    NUMBER(JPGCleanerTrimEdges, 1),
    NUMBER(JPGCleanerMarkersCopy, 2),
    NUMBER(JPGCleanerEncodeProgressive, 0),
    NUMBER(JPGCleanerConvertGrayscale, 0),
    NUMBER(JPGCleanerRemoveGPS, 0),
    NUMBER(CreateNewImageWidth, 1280),
    NUMBER(CreateNewImageHeight, 800),
    NUMBER(CreateNewImageBpp, 4),
    NUMBER(CreateNewImageColor, 0xFFFFFF),
    NUMBER(ResizeCanvasColor, 0xFFFFFF),
    NUMBER(ResizeCanvasPosition, 0),
    NUMBER(BatchRenameFilenameRemoveBrackets, 1),
    NUMBER(BatchRenameFilenameReplaceUnderscore, 1),
    NUMBER(BatchRenameFilenameMinusAddSpaces, 0),
    NUMBER(BatchRenameFilenameDeleteNumCharsFromEnd, 0),
    NUMBER(BatchRenameFilenameDeleteNumberOfChars, 3),
    FIXED_TEXT(BatchRenameFilter, u"Photo ### - *"),
    NUMBER(BatchRenameFilenameReplaceText, 0),
    NUMBER(BatchRenameFilenameReplaceExtension, 0),
    NUMBER(BatchRenameFilenameChangeCase, 0),
    NUMBER(RotateByShearAngle, 0),
    NUMBER(RotateByShearColorBack, 0xFFFFFF),
    NUMBER(FindDoubleImagesIncludeSubfolder, 1),
    NUMBER(FindDoubleImagesSimilarity, 80),
    FIXED_TEXT(FindDoubleImagesSearchDirectory, u"", 0, D::PicturesFolder),
    NUMBER(FindDoubleImagesAutoIncludeSubfolder, 0),
    NUMBER(FindDoubleImagesAutoSimilarity, 80),
    FIXED_TEXT(FindDoubleImagesAutoSearchDirectory, u"", 0, D::PicturesFolder),
    NUMBER(FindDoubleImagesAutoSearchMethod, 1),
    NUMBER(IntroWindowWelcomeShow, 1, NR),
    NUMBER(IntroWindowFullscreenWelcomeShow, 1, NR),
    NUMBER(FrameCenterBackColor, 0xFFFFFF),
    NUMBER(PhotoMergeOrientation, 1),
    NUMBER(PhotoMergeColorBackground, 0x5EB9FF),
    NUMBER(PhotoMergeColorEffect, 1),
    NUMBER(PhotoMergeMirrorEffect, 0),
    FIXED_TEXT(ImportPhotosDstPath, u"", 0, D::PicturesFolder),
    NUMBER(ImportPhotosSubFolderType, 1),
    FIXED_TEXT(ImportPhotosSubFolderCustom, u""),
    NUMBER(ImportPhotosFileNameType, 0),
    FIXED_TEXT(ImportPhotosFileNameCustom, u""),
    NUMBER(ImportPhotosDeleteAfterCopy, 0),
    NUMBER(ImportPhotosAutoRotate, 1),
    NUMBER(ImportPhotosRememberImportedPhotos, 1),
    NUMBER(ImportPhotosAutoOptimizeJPG, 1),
    NUMBER(Photo3DExportStyle, 0),
    FIXED_TEXT(PhotoBackupBaseFolder, u"", 0, D::AppDataFolder),
    NUMBER(UploadShowLegalInfo, 1),
    NUMBER(ScanOutputFormat, 0),
    TEXT(ScanDevice, u""),
    TEXT(ScanOutputDirectory, u"", 0, D::ScanFolder),
    NUMBER(GeoLocationEnabled, 1),
    NUMBER(GeoLocationOpenURL, 0),
    FIXED_TEXT(GeoLocationMapBase0, u"https://maps.google.com"),
    FIXED_TEXT(GeoLocationMapBase1, u"https://www.openstreetmap.org"),
    FIXED_TEXT(GeoLocationMapBase2, u"https://www.bing.com"),
    FIXED_TEXT(GeoLocationMapBase3, u"https://wego.here.com"),
    FIXED_TEXT(GeneralMakerWebAddress, u"https://www.orvanta.example"),

    // Online services
    TEXT(GeocodingNominatimHost, u"nominatim.openstreetmap.org"),
    TEXT(GeocodingOpenCageHost, u"api.opencagedata.com"),
    TEXT(GeocodingLocationIqHost, u"us1.locationiq.com"),
    SCRAMBLED(GeocodingOpenCageKey, D::Constant),
    SCRAMBLED(GeocodingLocationIqKey, D::Constant),
    TEXT(GeocodingContactEmail, u""),
    TEXT(GeocodingReferer, u"https://www.orvanta.com/"),
    TEXT(GeocodingCaFile, u""),
    TEXT(UploadEndpoint, u"http://upload.orvanta.com/post.php"),
    SCRAMBLED(UploadApplicationKey, D::Constant),

    // Quick-fix tools
    NUMBER(EditQuickFixToolsCloneSize, 20),
    NUMBER(EditQuickFixToolsEraserSize, 15),
    NUMBER(EditQuickFixToolsEraserColor, 0xFFFFFF),
    NUMBER(EditQuickFixToolsScrollUseArrowScroll, 0),
    NUMBER(EditQuickFixToolsSelectAspectRatio, 0),
    NUMBER(EditQuickFixToolsFloodFillColor1, 0xFFFFFF),
    NUMBER(EditQuickFixToolsFloodFillColor2, 0x7F7F7F),
    NUMBER(EditQuickFixToolsFloodFillStyle, 0),
    NUMBER(EditQuickFixToolsFloodFillGradientStyle, 1),
    NUMBER(EditQuickFixToolsFloodFillTolerance, 2),
    NUMBER(EditQuickFixToolsBlurPenSize, 24),
    NUMBER(EditQuickFixToolsBlurPenOpacity, 100),
    NUMBER(EditQuickFixToolsBlurPenEffectStrength, 4),
    NUMBER(EditQuickFixToolsBlurPenEffect, 0),
    NUMBER(EditQuickFixToolsFocusEffectBlurStrength, 7),
    NUMBER(EditQuickFixToolsRepairPenSize, 15),
    NUMBER(EditQuickFixToolsTiltShiftEffectBlurStrength, 15),
    NUMBER(EditQuickFixToolsTiltShiftEffectContrast, 20),
    NUMBER(EditQuickFixToolsTiltShiftEffectSaturation, 8),
    NUMBER(EditQuickFixToolsTiltShiftEffectAngle, 20),
    NUMBER(EditQuickFixToolsColorAccentTolerance, 10),
    NUMBER(EditQuickFixToolsPerspectiveBackgroundType, 0),
    NUMBER(EditQuickFixToolsPerspectiveBackgroundColor, 0xFFFFFF),
    NUMBER(EditQuickFixToolsPerspectiveMirrorEffect, 0),
    NUMBER(EditQuickFixToolsPerspectiveMirrorEffectDirection, 0),
    NUMBER(EditQuickFixToolsPerspectiveMirrorEffectFade, 0),
    NUMBER(EditQuickFixToolsReplaceColorTolerance, 10),
    NUMBER(EditQuickFixToolsReplaceColorNewColor, 0xFF8000),
    NUMBER(EditQuickFixToolsShowHelpWindowClone, 1, NR),
    NUMBER(EditQuickFixToolsShowHelpWindowSelect, 1, NR),
    NUMBER(EditQuickFixToolsShowHelpWindowRedEye, 1, NR),
    NUMBER(EditQuickFixToolsShowHelpWindowEraser, 1, NR),
    NUMBER(EditQuickFixToolsShowHelpWindowStraightLine, 1, NR),
    NUMBER(EditQuickFixToolsShowHelpWindowFocus, 1, NR),
    NUMBER(EditQuickFixToolsShowHelpWindowFloodFill, 1, NR),
    NUMBER(EditQuickFixToolsShowHelpWindowBlurPen, 1, NR),
    NUMBER(EditQuickFixToolsShowHelpWindowWhiteBalance, 1, NR),
    NUMBER(EditQuickFixToolsShowHelpWindowColorAccent, 1, NR),
    NUMBER(EditQuickFixToolsShowHelpWindowReplaceColor, 1, NR),

    // Drawing objects: the shared shadow is read at every load and changed only in the store itself
    NUMBER(EditObjectsShadowIntensity, 100, NS | NR),
    NUMBER(EditObjectsShadowDirection, 316, NS | NR),
    NUMBER(EditObjectsShadowOffset, 3, NS | NR),
    NUMBER(EditObjectsShadowDither, 4, NS | NR),

    // Drawing objects: line
    NUMBER(EditObjectsLineBezierAlpha, 255),
    NUMBER(EditObjectsLineBezierShadow, 1),
    NUMBER(EditObjectsLineBezierLineWeight, 4),
    NUMBER(EditObjectsLineBezierLineStyle, 5),
    NUMBER(EditObjectsLineBezierColorStyle, 1),
    NUMBER(EditObjectsLineBezierColorFill, 0x30AF2A),
    NUMBER(EditObjectsLineBezierColorGradient, 0x1C6414),
    NUMBER(EditObjectsLineBezierColorOutline, 0xFFFFFF),

    // Drawing objects: rectangle
    NUMBER(EditObjectsRectangleAlpha, 255, NS | NR),
    NUMBER(EditObjectsRectangleShadow, 1),
    NUMBER(EditObjectsRectangleBorderColor, 0x0000FF),
    NUMBER(EditObjectsRectangleFill, 0),
    NUMBER(EditObjectsRectangleFillColor, 0xF4B86B),
    NUMBER(EditObjectsRectangleLineWeight, 3),
    NUMBER(EditObjectsRectangleLineStyle, 5),
    NUMBER(EditObjectsRectangleCorner, 9),

    // Drawing objects: ellipse
    NUMBER(EditObjectsEllipseAlpha, 255, NS | NR),
    NUMBER(EditObjectsEllipseShadow, 1),
    NUMBER(EditObjectsEllipseBorderColor, 0x963332),
    NUMBER(EditObjectsEllipseFill, 1),
    NUMBER(EditObjectsEllipseFillColor, 0x00FFFF),
    NUMBER(EditObjectsEllipseLineWeight, 3),
    NUMBER(EditObjectsEllipseLineStyle, 5),

    // Drawing objects: picture
    NUMBER(EditObjectsBitmapAlpha, 255, NS | NR),
    NUMBER(EditObjectsBitmapShadow, 0),
    NUMBER(EditObjectsBitmapSaturation, 0, NS | NR),
    NUMBER(EditObjectsBitmapContrast, 0, NS | NR),
    NUMBER(EditObjectsBitmapBrightness, 0, NS | NR),

    // Drawing objects: text
    NUMBER(EditObjectsTextAlpha, 255, NS | NR),
    NUMBER(EditObjectsTextShadow, 1),
    NUMBER(EditObjectsTextSize, 20),
    NUMBER(EditObjectsTextAlignment, 1),
    NUMBER(EditObjectsTextAlignmentV, 0),
    NUMBER(EditObjectsTextColor, 0xFFFFFF),
    NUMBER(EditObjectsTextColorGradient, 0),
    NUMBER(EditObjectsTextGradientFill, 0),
    NUMBER(EditObjectsTextEffect, 1),
    NUMBER(EditObjectsTextOutline1Color, 0),
    NUMBER(EditObjectsTextOutline2Color, 0xFFFFFF),
    NUMBER(EditObjectsTextOutline1Weight, 4),
    NUMBER(EditObjectsTextOutline2Weight, 4),
    NUMBER(EditObjectsTextReflectionEffect, 0),

    // Drawing objects: pencil
    NUMBER(EditObjectsPencilAlpha, 220, NS | NR),
    NUMBER(EditObjectsPencilShadow, 1),
    NUMBER(EditObjectsPencilColor, 0x0000FF),
    NUMBER(EditObjectsPencilWeight, 5),
    NUMBER(EditObjectsPencilStyle, 5),

    // Drawing objects: arrow
    NUMBER(EditObjectsArrowBezierAlpha, 255),
    NUMBER(EditObjectsArrowBezierShadow, 1),
    NUMBER(EditObjectsArrowBezierLineWeight, 8),
    NUMBER(EditObjectsArrowBezierLineStyle, 5),
    NUMBER(EditObjectsArrowBezierColorStyle, 1),
    NUMBER(EditObjectsArrowBezierArrowStyle, 3, NR),
    NUMBER(EditObjectsArrowBezierColorFill, 0x30AF2A),
    NUMBER(EditObjectsArrowBezierColorGradient, 0x1C6414),
    NUMBER(EditObjectsArrowBezierColorOutline, 0xFFFFFF),

    // Drawing objects: hint
    NUMBER(EditObjectsHintAlpha, 255, NS | NR),
    NUMBER(EditObjectsHintShadow, 1, NR),
    NUMBER(EditObjectsHintColor, 0x9E6106, NR),
    NUMBER(EditObjectsHintSize, 14, NR),
    NUMBER(EditObjectsHintAlignment, 1, NR),
    NUMBER(EditObjectsHintBorderColor, 0x9E6106, NR),
    NUMBER(EditObjectsHintFill, 1, NR),
    NUMBER(EditObjectsHintFillColor, 0x02E89B, NR),
    NUMBER(EditObjectsHintLineWeight, 3, NR),
    NUMBER(EditObjectsHintLineStyle, 0, NR),
    NUMBER(EditObjectsHintCorner, 5, NR),

    // Drawing objects: callout
    NUMBER(EditObjectsCalloutAlpha, 255, NS | NR),
    NUMBER(EditObjectsCalloutShadow, 1, NR),
    NUMBER(EditObjectsCalloutColor, 0x00FFFF, NR),
    NUMBER(EditObjectsCalloutSize, 20, NR),
    NUMBER(EditObjectsCalloutAlignment, 1, NR),
    NUMBER(EditObjectsCalloutDirection, 0, NR),

    // Drawing objects: polyline
    NUMBER(EditObjectsPolyLineAlpha, 200),
    NUMBER(EditObjectsPolyLineShadow, 1),
    NUMBER(EditObjectsPolyLineLineWeight, 4),
    NUMBER(EditObjectsPolyLineLineStyle, 5),
    NUMBER(EditObjectsPolyLineColorStyle, 1),
    NUMBER(EditObjectsPolyLineColorFill, 0x30AFFF),
    NUMBER(EditObjectsPolyLineColorGradient, 0x1C64C8),
    NUMBER(EditObjectsPolyLineColorOutline, 0xFFFFFF),

    // Drawing objects: fonts
    FONT_VALUES(Text, 700, u"Verdana", 0),
    FONT_VALUES(Hint, 400, u"Verdana", NR),
    FONT_VALUES(Callout, 400, u"Arial", NR),

};

// ResetSettings deletes these tool-owned values along with the record's own.
constexpr const WCHAR* kResetToolValues[] = {
    u"CreateHTMLAlbumOutputFilename",
    u"CreateHTMLAlbumOutputDirectory",
    u"CreateHTMLAlbumOutputFormat",
    u"CreateHTMLAlbumOutputType",
    u"CreateHTMLAlbumTitle",
    u"CreateHTMLAlbumWriteFilename",
    u"CreateHTMLAlbumWriteImageAttributes",
    u"CreateHTMLAlbumWriteFiledate",
    u"CreateHTMLAlbumWriteFilesize",
    u"CreateHTMLAlbumThumbWidth",
    u"CreateHTMLAlbumThumbHeight",
    u"CreateHTMLAlbumShrinkImages",
    u"CreateHTMLAlbumShrinkImagesWidth",
    u"CreateHTMLAlbumShrinkImagesHeight",
    u"EmailFilesWebmailProvider",
};

} // namespace

// Hands out a view of the table without copying it. The table has static storage, so the span and
// the names and accessors in its rows stay valid for the whole run, and callers may keep them. The
// rows are const: a setting's value lives in the record that is passed to an accessor, never here.
std::span<const AppSettingDefinition> GetAppSettingsCatalogue()
{
    // The span takes its length from the array's type, so there is no separate row count to
    // maintain when rows are added or removed.
    return kCatalogue;
}

// Returns names only, because these values have no field in the record and no row in the
// catalogue. A pass over GetAppSettingsCatalogue alone would therefore miss them, and a reset
// needs both lists. The names are zero-terminated literals that live as long as the program.
std::span<const WCHAR* const> GetAppSettingsResetToolValues()
{
    // Both the pointers and the characters are const, so a caller can neither alter a name nor
    // replace it. A further tool value is covered by adding its name to the array, spelt exactly
    // as the tool stores it, since no macro ties these names to a field.
    return kResetToolValues;
}
