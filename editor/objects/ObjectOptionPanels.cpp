// The option panels of the object editor's tools, their title strip and their docking.
#include "editor/objects/ObjectOptionPanels.h"

#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/LanguageTexts.h"
#include "base/NLanguage.h"
#include "base/ProgramFolder.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "image/ColorHSL.h"
#include "image/DrawPrimitives.h"
#include "ui/ColourChoice.h"
#include "ui/DpiHelpers.h"
#include "ui/NBrowseForPNG.h"
#include "ui/NButton.h"
#include "ui/NCheckBox.h"
#include "ui/NComboBox.h"
#include "ui/NSkin.h"
#include "ui/NTrackbar.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

// Builds the option panels of the drawing tools from tables. A panel's entry names its dialog
// resource, its tool and its control rows; a row's kind decides which control class is attached,
// how the setting is shown and how it is read back. OnInitDialog fills the controls from
// AppSettings and docks the panel; later user changes go through StoreToolSettings, which writes
// the panel's values back and lets the owning handler apply them. The initialised flag blocks
// storing while the panel is being filled. Docking widens the shared left image margin, and
// OnDestroy takes that width back.
enum class PanelKind : uint8_t
{
    Label,     // text only
    Info,      // the select panel's explanation
    Colour,    // a colour swatch button
    Check,     // a 0 or 1 setting
    Bold,      // the font weight: 700 checked, 400 clear
    Italic,    // the font's italic byte
    Underline, // the font's underline byte
    Opacity,   // a slider whose position is stored as a byte
    Slider,    // a slider whose position is stored as it is
    Numbers,   // a list of the numbers of the range
    List,      // a list from the language file, stored as the index
    Face,      // the installed font families, stored as the face name
    Request,   // a one-shot request of the picture panel
    Picture,   // the callout or node picture of the folder
};

// One row of a panel table. The kind decides which members count: setting for colours, checks,
// sliders and lists, font for the face and its three style boxes, listKey for language lists,
// request for one-shot buttons. A new row must fill the member its kind reads, because ShowControl
// and StoreToolSettings go by the kind alone.
struct PanelControl
{
    // Unique within one panel but reused between panels for different settings: 1068 is the font
    // size in the text panel and the direction in the callout panel.
    int id;
    PanelKind kind;
    const char16_t* key = nullptr; // its text in "Dlg_EditObjectsOptions" (or "Messages")
    // A pointer to a member, not an address: it names a field of the settings record, so the
    // tables can be constexpr and one piece of code serves all panels through s.*setting.
    int AppSettingsRecord::* setting = nullptr;
    // Several rows may share one font. In the text panel the face list and the three style boxes
    // each write their own part of the same LOGFONTW.
    LOGFONTW AppSettingsRecord::* font = nullptr;
    // The range is inclusive at both ends. For a Numbers row, low is also the distance between a
    // list index and its value.
    int low = 0;
    int high = 0;
    const char16_t* listKey = nullptr;
    int icon = kButtonNoIcon;
    // The address of a global flag. OnCommand sets it to 1 before it has the settings applied.
    int* request = nullptr;
    // A line colour's derived gradient and outline colours.
    int AppSettingsRecord::* gradient = nullptr;
    int AppSettingsRecord::* outline = nullptr;
    bool messagesSection = false;
};

// The span owns nothing; it views one of the constexpr tables below, which live as long as the
// program, so a description can be kept without care for lifetime.
struct PanelDescription
{
    int resource;
    uint32_t tool;
    const char16_t* titleKey;
    std::span<const PanelControl> controls;
};

namespace
{
using Kind = PanelKind;

// The panels: their controls in template order, each with its text key and the setting it shows.
constexpr PanelControl kSelectControls[] = {
    {1447, Kind::Info, u"SelectObjectInfo"},
};
// The ids 1042, 1048, 1049, 1050, 1070 and 1071 are also written out in UpdateEnabledStates, so a
// row renumbered here must be renumbered there too.
constexpr PanelControl kTextControls[] = {
    {1036, Kind::Check, u"Shadow", &AppSettingsRecord::EditObjectsTextShadow},
    {1047, Kind::Colour, u"ColorText", &AppSettingsRecord::EditObjectsTextColor, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1244, Kind::Label, u"Font"},
    {1066, Kind::Face, nullptr, nullptr, &AppSettingsRecord::EditObjectsTextHLogFont},
    {1340, Kind::Label, u"Size"},
    {1102, Kind::Label, u"Alignment"},
    {1067, Kind::List, nullptr, &AppSettingsRecord::EditObjectsTextAlignment, nullptr, 0, 0, u"AlignmentCBX", 0, nullptr, nullptr, nullptr, false},
    {1037, Kind::Bold, u"Bold", nullptr, &AppSettingsRecord::EditObjectsTextHLogFont},
    {1039, Kind::Italic, u"Italic", nullptr, &AppSettingsRecord::EditObjectsTextHLogFont},
    {1040, Kind::Underline, u"Underline", nullptr, &AppSettingsRecord::EditObjectsTextHLogFont},
    {1041, Kind::Check, u"ReflectionEffect", &AppSettingsRecord::EditObjectsTextReflectionEffect, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1068, Kind::Numbers, nullptr, &AppSettingsRecord::EditObjectsTextSize, nullptr, 5, 160, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1072, Kind::Opacity, nullptr, &AppSettingsRecord::EditObjectsTextAlpha, nullptr, 0, 255, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1048, Kind::Colour, nullptr, &AppSettingsRecord::EditObjectsTextColorGradient, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1042, Kind::Check, u"TextColorGradient", &AppSettingsRecord::EditObjectsTextGradientFill, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1103, Kind::Label, u"Texteffect"},
    {1069, Kind::List, nullptr, &AppSettingsRecord::EditObjectsTextEffect, nullptr, 0, 0, u"TextEffectCBX", 0, nullptr, nullptr, nullptr, false},
    {1049, Kind::Colour, u"ColorOutline1", &AppSettingsRecord::EditObjectsTextOutline1Color, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1050, Kind::Colour, u"ColorOutline2", &AppSettingsRecord::EditObjectsTextOutline2Color, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1341, Kind::Label, u"Weight"},
    {1070, Kind::Numbers, nullptr, &AppSettingsRecord::EditObjectsTextOutline1Weight, nullptr, 1, 60, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1342, Kind::Label, u"Weight"},
    {1071, Kind::Numbers, nullptr, &AppSettingsRecord::EditObjectsTextOutline2Weight, nullptr, 1, 60, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1344, Kind::Label, u"Opacity"},
};
// Here 1037 is an ordinary check, not the Bold box of the text panel, and it governs the fill
// colour 1048. The corner list starts at 0, so its index is its value; the weight list starts at
// 1, so index 4 means weight 5.
constexpr PanelControl kRectangleControls[] = {
    {1036, Kind::Check, u"Shadow", &AppSettingsRecord::EditObjectsRectangleShadow},
    {1047, Kind::Colour, u"ColorBorder", &AppSettingsRecord::EditObjectsRectangleBorderColor, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1341, Kind::Label, u"Weight"},
    {1342, Kind::Label, u"Style"},
    {1067, Kind::List, nullptr, &AppSettingsRecord::EditObjectsRectangleLineStyle, nullptr, 0, 0, u"LineStyleNewCBX", 0, nullptr, nullptr, nullptr, false},
    {1037, Kind::Check, u"Fill", &AppSettingsRecord::EditObjectsRectangleFill, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1048, Kind::Colour, u"ColorFill", &AppSettingsRecord::EditObjectsRectangleFillColor, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1343, Kind::Label, u"Corner"},
    {1068, Kind::Numbers, nullptr, &AppSettingsRecord::EditObjectsRectangleLineWeight, nullptr, 1, 50, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1069, Kind::Numbers, nullptr, &AppSettingsRecord::EditObjectsRectangleCorner, nullptr, 0, 200, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1071, Kind::Opacity, nullptr, &AppSettingsRecord::EditObjectsRectangleAlpha, nullptr, 0, 255, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1344, Kind::Label, u"Opacity"},
};
// Fill box and fill colour keep the rectangle panel's ids, 1037 and 1048, because one branch of
// UpdateEnabledStates serves both tools.
constexpr PanelControl kEllipseControls[] = {
    {1036, Kind::Check, u"Shadow", &AppSettingsRecord::EditObjectsEllipseShadow},
    {1047, Kind::Colour, u"ColorBorder", &AppSettingsRecord::EditObjectsEllipseBorderColor, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1341, Kind::Label, u"Weight"},
    {1342, Kind::Label, u"Style"},
    {1067, Kind::List, nullptr, &AppSettingsRecord::EditObjectsEllipseLineStyle, nullptr, 0, 0, u"LineStyleNewCBX", 0, nullptr, nullptr, nullptr, false},
    {1037, Kind::Check, u"Fill", &AppSettingsRecord::EditObjectsEllipseFill, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1048, Kind::Colour, u"ColorFill", &AppSettingsRecord::EditObjectsEllipseFillColor, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1068, Kind::Numbers, nullptr, &AppSettingsRecord::EditObjectsEllipseLineWeight, nullptr, 1, 50, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1071, Kind::Opacity, nullptr, &AppSettingsRecord::EditObjectsEllipseAlpha, nullptr, 0, 255, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1344, Kind::Label, u"Opacity"},
};
// The colour row also names a gradient and an outline setting, so one choice of colour writes
// three settings. The opacity slider starts at 10: a smaller stored value is shown as 10 and
// becomes 10 at the next store.
constexpr PanelControl kLineBezierControls[] = {
    {1036, Kind::Check, u"Shadow", &AppSettingsRecord::EditObjectsLineBezierShadow},
    {1047, Kind::Colour, u"ChooseColor", &AppSettingsRecord::EditObjectsLineBezierColorFill, nullptr, 0, 0, nullptr, 0, nullptr, &AppSettingsRecord::EditObjectsLineBezierColorGradient, &AppSettingsRecord::EditObjectsLineBezierColorOutline, true},
    {1341, Kind::Label, u"Weight"},
    {1342, Kind::Label, u"Style"},
    {1067, Kind::List, nullptr, &AppSettingsRecord::EditObjectsLineBezierLineStyle, nullptr, 0, 0, u"LineStyleNewCBX", 0, nullptr, nullptr, nullptr, false},
    {1068, Kind::Numbers, nullptr, &AppSettingsRecord::EditObjectsLineBezierLineWeight, nullptr, 1, 50, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1071, Kind::Opacity, nullptr, &AppSettingsRecord::EditObjectsLineBezierAlpha, nullptr, 10, 255, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1042, Kind::Check, u"TextColorGradient", &AppSettingsRecord::EditObjectsLineBezierColorStyle, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1344, Kind::Label, u"Opacity"},
};
constexpr PanelControl kPencilControls[] = {
    {1036, Kind::Check, u"Shadow", &AppSettingsRecord::EditObjectsPencilShadow},
    {1047, Kind::Colour, u"ColorLine", &AppSettingsRecord::EditObjectsPencilColor, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1341, Kind::Label, u"Weight"},
    {1342, Kind::Label, u"Style"},
    {1067, Kind::List, nullptr, &AppSettingsRecord::EditObjectsPencilStyle, nullptr, 0, 0, u"LineStyleNewCBX", 0, nullptr, nullptr, nullptr, false},
    {1068, Kind::Numbers, nullptr, &AppSettingsRecord::EditObjectsPencilWeight, nullptr, 1, 50, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1071, Kind::Opacity, nullptr, &AppSettingsRecord::EditObjectsPencilAlpha, nullptr, 0, 255, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1344, Kind::Label, u"Opacity"},
};
// The Request rows have no setting; they only raise a global flag. Saturation, brightness and
// contrast are Slider rows and not Opacity rows because their ranges reach below zero, which the
// byte mask of an Opacity row would destroy.
constexpr PanelControl kBitmapControls[] = {
    {1036, Kind::Check, u"Shadow", &AppSettingsRecord::EditObjectsBitmapShadow},
    {1047, Kind::Request, u"Mirror", nullptr, nullptr, 0, 0, nullptr, 21, &BitmapRequestMirror},
    {1048, Kind::Request, u"Flip", nullptr, nullptr, 0, 0, nullptr, 22, &BitmapRequestFlip},
    {1051, Kind::Request, u"100Size", nullptr, nullptr, 0, 0, nullptr, 25, &BitmapRequestOriginalSize},
    {1071, Kind::Opacity, nullptr, &AppSettingsRecord::EditObjectsBitmapAlpha, nullptr, 0, 255, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1069, Kind::Slider, nullptr, &AppSettingsRecord::EditObjectsBitmapSaturation, nullptr, -100, 100, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1293, Kind::Label, u"Saturation"},
    {1072, Kind::Slider, nullptr, &AppSettingsRecord::EditObjectsBitmapBrightness, nullptr, -255, 255, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1136, Kind::Label, u"Brightness"},
    {1073, Kind::Slider, nullptr, &AppSettingsRecord::EditObjectsBitmapContrast, nullptr, -100, 100, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1137, Kind::Label, u"Contrast"},
    {1063, Kind::Request, u"Transform", nullptr, nullptr, 0, 0, nullptr, 8, &BitmapRequestCornerMode},
    {1052, Kind::Request, u"1ClickOptimize", nullptr, nullptr, 0, 0, nullptr, 10, &BitmapRequestAutoContrast},
    {1344, Kind::Label, u"Opacity"},
};
// The ids are shifted against the line panel: 1068 is the arrow style list here, and the weight
// list is 1069.
constexpr PanelControl kArrowBezierControls[] = {
    {1036, Kind::Check, u"Shadow", &AppSettingsRecord::EditObjectsArrowBezierShadow},
    {1047, Kind::Colour, u"ChooseColor", &AppSettingsRecord::EditObjectsArrowBezierColorFill, nullptr, 0, 0, nullptr, 0, nullptr, &AppSettingsRecord::EditObjectsArrowBezierColorGradient, &AppSettingsRecord::EditObjectsArrowBezierColorOutline, true},
    {1341, Kind::Label, u"Weight"},
    {1342, Kind::Label, u"Style"},
    {1067, Kind::List, nullptr, &AppSettingsRecord::EditObjectsArrowBezierLineStyle, nullptr, 0, 0, u"LineStyleNewCBX", 0, nullptr, nullptr, nullptr, false},
    {1343, Kind::Label, u"ArrowStyle"},
    {1068, Kind::List, nullptr, &AppSettingsRecord::EditObjectsArrowBezierArrowStyle, nullptr, 0, 0, u"ArrowStyleCBX", 0, nullptr, nullptr, nullptr, false},
    {1069, Kind::Numbers, nullptr, &AppSettingsRecord::EditObjectsArrowBezierLineWeight, nullptr, 1, 50, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1071, Kind::Opacity, nullptr, &AppSettingsRecord::EditObjectsArrowBezierAlpha, nullptr, 10, 255, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1042, Kind::Check, u"TextColorGradient", &AppSettingsRecord::EditObjectsArrowBezierColorStyle, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1344, Kind::Label, u"Opacity"},
};
// The fill box is 1043, since 1037 is the Bold box in this panel. UpdateEnabledStates has no
// branch for this tool, so the box does not switch the fill colour on or off.
constexpr PanelControl kHintControls[] = {
    {1036, Kind::Check, u"Shadow", &AppSettingsRecord::EditObjectsHintShadow},
    {1047, Kind::Colour, u"ColorText", &AppSettingsRecord::EditObjectsHintColor, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1244, Kind::Label, u"Font"},
    {1066, Kind::Face, nullptr, nullptr, &AppSettingsRecord::EditObjectsHintHLogFont},
    {1340, Kind::Label, u"Size"},
    {1102, Kind::Label, u"Alignment"},
    {1067, Kind::List, nullptr, &AppSettingsRecord::EditObjectsHintAlignment, nullptr, 0, 0, u"AlignmentCBX", 0, nullptr, nullptr, nullptr, false},
    {1037, Kind::Bold, u"Bold", nullptr, &AppSettingsRecord::EditObjectsHintHLogFont},
    {1039, Kind::Italic, u"Italic", nullptr, &AppSettingsRecord::EditObjectsHintHLogFont},
    {1040, Kind::Underline, u"Underline", nullptr, &AppSettingsRecord::EditObjectsHintHLogFont},
    {1048, Kind::Colour, u"ColorBorder", &AppSettingsRecord::EditObjectsHintBorderColor, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1341, Kind::Label, u"Weight"},
    {1342, Kind::Label, u"Style"},
    {1068, Kind::List, nullptr, &AppSettingsRecord::EditObjectsHintLineStyle, nullptr, 0, 0, u"LineStyleNewCBX", 0, nullptr, nullptr, nullptr, false},
    {1043, Kind::Check, u"Fill", &AppSettingsRecord::EditObjectsHintFill, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1049, Kind::Colour, u"ColorFill", &AppSettingsRecord::EditObjectsHintFillColor, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1343, Kind::Label, u"Corner"},
    {1070, Kind::Numbers, nullptr, &AppSettingsRecord::EditObjectsHintSize, nullptr, 5, 160, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1071, Kind::Numbers, nullptr, &AppSettingsRecord::EditObjectsHintLineWeight, nullptr, 1, 50, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1069, Kind::Numbers, nullptr, &AppSettingsRecord::EditObjectsHintCorner, nullptr, 0, 200, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1072, Kind::Opacity, nullptr, &AppSettingsRecord::EditObjectsHintAlpha, nullptr, 0, 255, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1344, Kind::Label, u"Opacity"},
};
// The Picture row carries no setting: ChoosePicture keeps the chosen file name in the owner's
// calloutPicture.
constexpr PanelControl kCalloutControls[] = {
    {1036, Kind::Check, u"Shadow", &AppSettingsRecord::EditObjectsCalloutShadow},
    {1047, Kind::Colour, u"ColorText", &AppSettingsRecord::EditObjectsCalloutColor, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1244, Kind::Label, u"Font"},
    {1066, Kind::Face, nullptr, nullptr, &AppSettingsRecord::EditObjectsCalloutHLogFont},
    {1340, Kind::Label, u"Size"},
    {1102, Kind::Label, u"Alignment"},
    {1067, Kind::List, nullptr, &AppSettingsRecord::EditObjectsCalloutAlignment, nullptr, 0, 0, u"AlignmentCBX", 0, nullptr, nullptr, nullptr, false},
    {1037, Kind::Bold, u"Bold", nullptr, &AppSettingsRecord::EditObjectsCalloutHLogFont},
    {1039, Kind::Italic, u"Italic", nullptr, &AppSettingsRecord::EditObjectsCalloutHLogFont},
    {1040, Kind::Underline, u"Underline", nullptr, &AppSettingsRecord::EditObjectsCalloutHLogFont},
    {1089, Kind::Label, u"Direction"},
    {1068, Kind::List, nullptr, &AppSettingsRecord::EditObjectsCalloutDirection, nullptr, 0, 0, u"DirectionCBX", 0, nullptr, nullptr, nullptr, false},
    {1070, Kind::Numbers, nullptr, &AppSettingsRecord::EditObjectsCalloutSize, nullptr, 5, 160, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1072, Kind::Opacity, nullptr, &AppSettingsRecord::EditObjectsCalloutAlpha, nullptr, 0, 255, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1048, Kind::Picture, u"Graphic", nullptr, nullptr, 0, 0, nullptr, 27},
    {1344, Kind::Label, u"Opacity"},
};
// As in the line and arrow panels, the colour row derives two more colours, but DeriveLineColours
// uses another brightness test for this tool. The Picture row writes the owner's nodePicture.
constexpr PanelControl kPolyLineControls[] = {
    {1036, Kind::Check, u"Shadow", &AppSettingsRecord::EditObjectsPolyLineShadow},
    {1047, Kind::Colour, u"ChooseColor", &AppSettingsRecord::EditObjectsPolyLineColorFill, nullptr, 0, 0, nullptr, 0, nullptr, &AppSettingsRecord::EditObjectsPolyLineColorGradient, &AppSettingsRecord::EditObjectsPolyLineColorOutline, true},
    {1341, Kind::Label, u"Weight"},
    {1342, Kind::Label, u"Style"},
    {1067, Kind::List, nullptr, &AppSettingsRecord::EditObjectsPolyLineLineStyle, nullptr, 0, 0, u"LineStyleNewCBX", 0, nullptr, nullptr, nullptr, false},
    {1068, Kind::Numbers, nullptr, &AppSettingsRecord::EditObjectsPolyLineLineWeight, nullptr, 1, 50, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1071, Kind::Opacity, nullptr, &AppSettingsRecord::EditObjectsPolyLineAlpha, nullptr, 10, 255, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1042, Kind::Check, u"TextColorGradient", &AppSettingsRecord::EditObjectsPolyLineColorStyle, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false},
    {1051, Kind::Picture, u"Graphic", nullptr, nullptr, 0, 0, nullptr, 27},
    {1344, Kind::Label, u"Opacity"},
};

// The constructors at the end of the file find their entry by its resource number, so a number
// changed here must change there as well. The first entry is also the fallback of PanelOf and
// should stay the select panel.
constexpr PanelDescription kPanels[] = {
    {516, kToolSelect, u"TitleSelect", kSelectControls},
    {410, kToolText, u"TitleText", kTextControls},
    {411, kToolRectangle, u"TitleRectangle", kRectangleControls},
    {412, kToolEllipse, u"TitleEllipse", kEllipseControls},
    {413, kToolLineBezier, u"TitleLine", kLineBezierControls},
    {414, kToolPencil, u"TitlePen", kPencilControls},
    {415, kToolBitmap, u"TitleBitmap", kBitmapControls},
    {416, kToolArrowBezier, u"TitleArrow", kArrowBezierControls},
    {417, kToolHint, u"TitleHint", kHintControls},
    {431, kToolCallout, u"TitleCallout", kCalloutControls},
    {491, kToolPolyLine, u"TitlePolyLine", kPolyLineControls},
};

constexpr const char16_t* kSection = u"Dlg_EditObjectsOptions";
// The width before DPI scaling. DockOptionsDialog adds the scaled width to the left margin and
// OnDestroy subtracts it again, so both have to use this constant.
constexpr int kPanelWidth = 270;
// The title, the group box and the close button are handled alike for all panels, so they are
// attached directly and have no table rows. Find therefore returns null for them.
constexpr int kTitleId = 1206;
constexpr int kGroupId = 1452;
constexpr int kCloseId = 1053;

// Returns a reference into the static table, so it stays valid for the life of the program. An
// unknown resource gives the select panel.
const PanelDescription& PanelOf(int resource)
{
    for (const PanelDescription& p : kPanels)
        if (p.resource == resource)
            return p;
    return kPanels[0];
}

NString Text(const char16_t* section, const char16_t* key)
{
    NAppServices* app = NGetApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}

// The brightness of a colour from 0 to 255, with red in the lowest byte. The three weights add up
// to 65536, so the shift by 16 brings the sum back to a byte's range: white gives 255, and pure
// red gives 255 * 19595 >> 16 = 76.
int Luminance(uint32_t c)
{
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return (r * 19595 + g * 38470 + b * 7471) >> 16;
}

NString ProgramPictureFolder(const char16_t* name)
{
    NString folder;
    GetProgramFolder(folder);
    // This test has to come before the look at the last character, which an empty string does not
    // have. The caller receives the empty string as "no folder".
    if (folder.IsEmpty())
        return folder;
    if (folder[folder.GetLength() - 1] != u'\\' && folder[folder.GetLength() - 1] != u'/')
        folder += u"/";
    folder += name;
    return folder;
}

// Cuts after the last separator of either kind, because a path may mix them: "Nodes\set/dot.png"
// gives "dot.png". A path without a separator is returned whole.
std::u16string FileNamePart(const WCHAR* path)
{
    std::u16string p(reinterpret_cast<const char16_t*>(path));
    const size_t cut = p.find_last_of(u"\\/");
    return cut == std::u16string::npos ? p : p.substr(cut + 1);
}
} // namespace

// Derives the gradient colour by lowering the lightness of the chosen colour, and picks a white or
// black outline that contrasts with it. Colours have red in the lowest byte, as in a COLORREF,
// both on the way in and on the way out.
DerivedColours DeriveLineColours(uint32_t colour, bool polyLine)
{
    ColorHSL hsl;
    hsl.red = static_cast<uint8_t>(colour);
    hsl.green = static_cast<uint8_t>(colour >> 8);
    hsl.blue = static_cast<uint8_t>(colour >> 16);
    hsl.FromRGB();
    hsl.lightness = hsl.lightness / 100 * 40;
    hsl.ToRGB();
    const uint32_t gradient = hsl.red | (uint32_t(hsl.green) << 8) | (uint32_t(hsl.blue) << 16);
    // The polyline tool judges the darkened gradient colour against 50, the others the chosen
    // colour against 127. Pure red has luminance 76, so a line or arrow in that colour counts as
    // dark and gets the white outline.
    const bool dark = polyLine ? Luminance(gradient) < 50 : Luminance(colour) < 127;
    return {gradient, dark ? 0xFFFFFFu : 0u};
}

void DockOptionsDialog(CEditObjectsHandler*, NDialog* dialog)
{
    if (!dialog || !dialog->GetHwnd())
        return;
    const int w = ScaleByDpi(kPanelWidth);
    RECT c{};
    GetClientRect(MainHwnd, &c);
    // The panel is placed with the margins as they are before this call; only then does the left
    // margin grow. With a left margin of 0 and a scaled width of 270, the panel starts at x = 0
    // and the picture area at 270.
    const RECT m = ImageAreaMargins;
    // The height is what the top and bottom margins leave of the client area: 800 pixels with
    // margins of 40 and 20 give a panel 740 high.
    MoveWindow(dialog->GetHwnd(), c.left + m.left, c.top + m.top, w, c.bottom - m.bottom - m.top - c.top, TRUE);
    ImageAreaMargins.left += w;
}

// ---- OptionsTitle

OptionsTitle::OptionsTitle() { SuperclassControl(u"Static", u"OptionsTitle"); }

OptionsTitle::~OptionsTitle() { DeleteTitleFont(); }

// The static control already exists when the dialog attaches to it, so its creation message has
// passed and OnCreate is called by hand. SS_OWNERDRAW then makes Windows ask for the painting that
// DrawItem does.
bool OptionsTitle::AttachDlgItem(int id, NWindow* parent)
{
    if (!NWindow::AttachDlgItem(id, parent))
        return false;
    OnCreate();
    ModifyStyle(0, SS_OWNERDRAW | SS_NOTIFY);
    return true;
}

void OptionsTitle::OnCreate()
{
    // The count passed to GetWindowTextW includes the terminating zero, so at most 259 characters
    // are read. Without a window the title becomes empty.
    WCHAR text[261] = {};
    if (hwnd)
        GetWindowTextW(hwnd, text, 260);
    titleText = text;
    CreateTitleFont();
}

LRESULT OptionsTitle::RebuildFonts()
{
    CreateTitleFont();
    return 0;
}

void OptionsTitle::CreateTitleFont()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // The caption font supplies the face, while height, weight, slant and quality are replaced
    // below. At 96 dpi the height is (12 * 96 + 36) / 72 = 16; the negative sign asks Windows for
    // the character height instead of the cell height.
    LOGFONTW font = metrics.lfCaptionFont;
    HDC screen = GetDC(nullptr);
    // Twelve points at the screen's resolution, rounded as MulDiv rounds.
    font.lfHeight = -static_cast<LONG>((12LL * GetDeviceCaps(screen, LOGPIXELSY) + 36) / 72);
    ReleaseDC(nullptr, screen);
    font.lfWeight = FW_MEDIUM;
    font.lfItalic = 0;
    font.lfQuality = CLEARTYPE_QUALITY;
    // The previous font is released first, so repeated calls through RebuildFonts do not pile up
    // GDI handles.
    DeleteTitleFont();
    titleFont = CreateFontIndirectW(&font);
}

void OptionsTitle::DeleteTitleFont()
{
    if (titleFont)
        DeleteObject(titleFont);
    // Clearing the handle lets the method run again, from CreateTitleFont or the destructor,
    // without deleting a font twice.
    titleFont = nullptr;
}

void OptionsTitle::DrawItem(DRAWITEMSTRUCT* item)
{
    if (!item)
        return;
    const RECT r = item->rcItem;
    HDC dc = item->hDC;
    DrawGradientRect(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, SkinColour(u"QuickFixTitleStartColor"),
                     SkinColour(u"QuickFixTitleEndColor"), 3);
    DrawRectOutlineDC(dc, r.left, r.top, r.right, r.bottom, 1, SkinColour(u"QuickFixTitleBorderColor"));
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, SkinColour(u"QuickFixTitleTextColor"));
    HGDIOBJ old = titleFont ? SelectObject(dc, titleFont) : nullptr;
    RECT text = r;
    if (!titleText.IsEmpty())
        DrawTextW(dc, titleText, -1, &text, DT_CENTER | DT_VCENTER | DT_NOCLIP);
    // The device context belongs to the caller and must get its own font back; a font still
    // selected into a context cannot be deleted properly either.
    if (old)
        SelectObject(dc, old);
}

// ---- the panels

struct ObjectOptionsDlg::Bound
{
    // Points into a static table, so it outlives the dialog.
    const PanelControl* row;
    // The wrapper owned by the panel. Its real class follows from the row's kind, as
    // AttachControls pairs them, and the static_casts in this file depend on that pairing.
    std::unique_ptr<NWindow> window;
};

ObjectOptionsDlg::ObjectOptionsDlg(const PanelDescription& description) : NDialog(description.resource, nullptr), panel(description) {}

ObjectOptionsDlg::~ObjectOptionsDlg() = default;

int ObjectOptionsDlg::Resource() const { return panel.resource; }
uint32_t ObjectOptionsDlg::Tool() const { return panel.tool; }

// The handler travels as the dialog's untyped user data, so whoever sets it must store a
// CEditObjectsHandler pointer. It may be null; the callers that use it test for that.
CEditObjectsHandler* ObjectOptionsDlg::Owner() { return static_cast<CEditObjectsHandler*>(GetUserData()); }

// Looks only among the attached controls, so a label gives null just as an unknown id does. The
// pointer refers into the vector and is good until bound is filled or cleared again.
ObjectOptionsDlg::Bound* ObjectOptionsDlg::Find(int id)
{
    for (Bound& b : bound)
        if (b.row->id == id)
            return &b;
    return nullptr;
}

// The kind is tested before the cast, so the method can be asked about any id: a slider, a list or
// an unknown id simply counts as not checked. StoreToolSettings uses this when it asks for every
// row.
bool ObjectOptionsDlg::Checked(int id)
{
    const Bound* b = Find(id);
    const Kind k = b ? b->row->kind : Kind::Label;
    return (k == Kind::Check || k == Kind::Bold || k == Kind::Italic || k == Kind::Underline) &&
           static_cast<const NCheckBox*>(b->window.get())->GetCheck();
}

// Walks the table and not the attached controls, because labels have text but no wrapper. A row
// without a key, such as a slider or a list, keeps what the template gave it.
void ObjectOptionsDlg::ApplyLanguageTexts()
{
    for (const PanelControl& c : panel.controls)
        if (c.key)
            SetDlgItemTextW(hwnd, c.id, Text(c.messagesSection ? u"Messages" : kSection, c.key));
    SetDlgItemTextW(hwnd, kCloseId, Text(u"Dlg_EditQuickFixTools", u"CloseTool"));
    SetDlgItemTextW(hwnd, kGroupId, Text(u"Dlg_EditQuickFixTools", u"OptCommon"));
}

void ObjectOptionsDlg::AttachControls()
{
    // Starting from an empty list keeps a second call from binding a control twice.
    bound.clear();
    for (const PanelControl& c : panel.controls)
    {
        Bound b{&c, nullptr};
        switch (c.kind)
        {
        case Kind::Label:
            // Labels need no skin class or stored value, so they skip the push at the end of the
            // loop.
            continue;
        case Kind::Info:
            b.window = std::make_unique<NStatic>();
            b.window->AttachDlgItem(c.id, this);
            break;
        case Kind::Colour:
        case Kind::Request:
        case Kind::Picture:
        {
            // A typed pointer is needed because AttachDlgButton is called on the button class,
            // while Bound holds the base class. Moving the pointer leaves the button itself at its
            // address, so the attachment made before the move stays valid.
            auto button = std::make_unique<NButton>();
            button->AttachDlgButton(c.id, this, c.kind == Kind::Colour ? kButtonNoIcon : c.icon);
            b.window = std::move(button);
            break;
        }
        case Kind::Check:
        case Kind::Bold:
        case Kind::Italic:
        case Kind::Underline:
        {
            auto box = std::make_unique<NCheckBox>();
            box->AttachDlgCheckBox(c.id, this, 0);
            b.window = std::move(box);
            break;
        }
        case Kind::Opacity:
        case Kind::Slider:
            b.window = std::make_unique<NTrackbar>();
            b.window->AttachDlgItem(c.id, this);
            break;
        case Kind::Numbers:
        case Kind::List:
            b.window = std::make_unique<NComboBox>();
            b.window->AttachDlgItem(c.id, this);
            break;
        case Kind::Face:
            b.window = std::make_unique<NComboBoxFont>();
            b.window->AttachDlgItem(c.id, this);
            break;
        }
        // Growth of the vector moves only the owning pointers; the attached window objects stay
        // where they are.
        bound.push_back(std::move(b));
    }
}

// Carries a setting to its control, the reverse of StoreToolSettings; the two must treat each kind
// alike. Info, Request and Picture rows have no stored value to show and end in the default
// branch.
void ObjectOptionsDlg::ShowControl(const Bound& b)
{
    const PanelControl& c = *b.row;
    HWND control = GetDlgItem(hwnd, c.id);
    if (!control)
        return;
    AppSettingsRecord& s = AppSettings;
    switch (c.kind)
    {
    case Kind::Colour:
        static_cast<NButton*>(b.window.get())->SetSwatchColour(static_cast<COLORREF>(s.*c.setting));
        InvalidateRect(control, nullptr, TRUE);
        break;
    case Kind::Check:
        // Only the value 1 shows as checked. Any other value shows as clear and is written back as
        // 0 by the next store.
        static_cast<NCheckBox*>(b.window.get())->SetCheck(s.*c.setting == 1);
        InvalidateRect(control, nullptr, TRUE);
        break;
    case Kind::Bold:
        // Only 700 counts as bold. A weight of 600 shows as clear, and the next store turns it
        // into 400.
        static_cast<NCheckBox*>(b.window.get())->SetCheck((s.*c.font).lfWeight == 700);
        InvalidateRect(control, nullptr, TRUE);
        break;
    case Kind::Italic:
        static_cast<NCheckBox*>(b.window.get())->SetCheck((s.*c.font).lfItalic != 0);
        InvalidateRect(control, nullptr, TRUE);
        break;
    case Kind::Underline:
        static_cast<NCheckBox*>(b.window.get())->SetCheck((s.*c.font).lfUnderline != 0);
        InvalidateRect(control, nullptr, TRUE);
        break;
    case Kind::Opacity:
    case Kind::Slider:
        // The range has to be set before the position, since a trackbar limits the position to its
        // present range: with the default maximum of 100, an opacity of 200 would end at 100.
        // Redrawing waits for TBM_SETPOS.
        SendMessageW(control, TBM_SETRANGEMIN, FALSE, c.low);
        SendMessageW(control, TBM_SETRANGEMAX, FALSE, c.high);
        SendMessageW(control, TBM_SETTICFREQ, 1, 0);
        SendMessageW(control, TBM_SETPOS, TRUE, s.*c.setting);
        break;
    case Kind::Numbers:
    {
        SendMessageW(control, CB_RESETCONTENT, 0, 0);
        // The numbers are added in rising order without gaps, so index i stands for low + i.
        // StoreToolSettings calculates the value from the index and depends on this order.
        for (int v = c.low; v <= c.high; ++v)
        {
            const std::string digits = std::to_string(v);
            const std::u16string number(digits.begin(), digits.end());
            SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(number.c_str()));
        }
        const std::string value = std::to_string(s.*c.setting);
        const std::u16string wide(value.begin(), value.end());
        // The exact search is needed because a prefix search for "5" could also accept "50". A
        // value outside the range gives CB_ERR, and passing that on clears the selection, which a
        // later store takes as "keep the setting".
        SendMessageW(control, CB_SETCURSEL, SendMessageW(control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                          reinterpret_cast<LPARAM>(wide.c_str())),
                     0);
        break;
    }
    case Kind::List:
        FillComboFromLanguage(control, kSection, c.listKey, s.*c.setting);
        break;
    case Kind::Face:
    {
        const WCHAR* face = (s.*c.font).lfFaceName;
        // The first family that begins with the setting's face name.
        const LRESULT n = SendMessageW(control, CB_GETCOUNT, 0, 0);
        // An empty face name would match any item as a prefix; the loop condition therefore stops
        // at length 0 and leaves the list without a selection.
        const size_t length = std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(face));
        for (LRESULT i = 0; i < n && length; ++i)
        {
            WCHAR item[LF_FACESIZE + 64] = {};
            // CB_GETLBTEXT takes no buffer size, so the length is asked first and a name that
            // would not fit the 96 characters with its zero is passed over.
            if (SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= LRESULT(LF_FACESIZE + 64))
                continue;
            SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
            if (std::char_traits<char16_t>::compare(reinterpret_cast<const char16_t*>(item),
                                                    reinterpret_cast<const char16_t*>(face), length) == 0)
            {
                SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
                break;
            }
        }
        break;
    }
    default:
        break;
    }
}

// Switches off controls that have no effect under the present choices. It reads both the stored
// text effect and the live check boxes, so it must run after ShowControl has filled the boxes, or
// after a store has updated AppSettings.
void ObjectOptionsDlg::UpdateEnabledStates()
{
    auto enable = [&](int id, bool on)
    {
        if (HWND control = GetDlgItem(hwnd, id))
            ::EnableWindow(control, on ? TRUE : FALSE);
    };
    // In the text panel this id is the Bold box, so the value is used only in the rectangle and
    // ellipse branch.
    const bool checked1037 = Checked(1037);
    switch (panel.tool)
    {
    case kToolText:
    {
        const int e = AppSettings.EditObjectsTextEffect;
        // The effect index decides which outlines can be edited, each with its colour and weight.
        // Effect 1 enables the first outline only, effect 3 both, and effects 0, 6 and 7 neither.
        const bool first = e != 0 && e != 6 && e != 7;
        const bool second = e == 2 || e == 3;
        enable(1070, first);
        enable(1049, first);
        enable(1071, second);
        enable(1050, second);
        // The gradient colour can be chosen only while the gradient box is checked.
        enable(1048, Checked(1042));
        break;
    }
    case kToolRectangle:
    case kToolEllipse:
        enable(1048, checked1037);
        break;
    default:
        break;
    }
}

BOOL ObjectOptionsDlg::OnInitDialog()
{
    staticTextColourSet = 1;
    staticTextColour = SkinColour(u"AppOptionsDlgStaticTextColor");
    // Filling the controls can send change notifications. While this is false StoreToolSettings
    // returns at once, so a half-filled panel cannot overwrite the settings.
    initialised = false;
    title.AttachDlgItem(kTitleId, this);
    // This has to follow the attachment, because OptionsTitle::OnCreate sets titleText from the
    // template's caption and would replace the translated title.
    title.titleText = Text(kSection, panel.titleKey);
    AttachControls();
    group.AttachDlgItem(kGroupId, this);
    closeTool.AttachDlgButton(kCloseId, this, 1);
    closeTool.CreateToolTip(true);
    closeTool.SetToolTipText(Text(u"Dlg_EditQuickFixTools", u"CloseTool"));
    // With the button disabled, the close command cannot be posted from the select panel.
    if (panel.tool == kToolSelect)
        closeTool.EnableWindow(false);
    // The flags are globals and outlive the panel. One left over from an earlier panel is cleared
    // here, before the first store can have the settings applied.
    if (panel.tool == kToolBitmap)
        BitmapRequestMirror = BitmapRequestFlip = BitmapRequestOriginalSize = BitmapRequestAutoContrast =
            BitmapRequestCornerMode = 0;
    for (const Bound& b : bound)
        ShowControl(b);
    UpdateEnabledStates();
    for (const Bound& b : bound)
        if (b.row->kind == Kind::Check || b.row->kind == Kind::Bold || b.row->kind == Kind::Italic ||
            b.row->kind == Kind::Underline)
            static_cast<NCheckBox*>(b.window.get())
                ->SetTextColours(true, SkinColour(u"CheckBoxOptionsTextColorDisabled"),
                                 SkinColour(u"CheckBoxOptionsTextColorChecked"),
                                 SkinColour(u"CheckBoxOptionsTextColorDefault"));
    // The panel is docked before it is shown, so it appears at its final place and size.
    DockOptionsDialog(Owner(), this);
    LoadBackgroundImage(u"DlgBackgroundObjects", true, true);
    ShowWindow(hwnd, SW_SHOW);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    if (MainHwnd)
    {
        // Posted and not sent, so the main window handles it only after this set-up is done and
        // the margins have their new values. The size in lParam is 0 and says nothing about the
        // real client area.
        PostMessageW(MainHwnd, WM_SIZE, SIZE_RESTORED, 0);
        SetFocus(MainHwnd);
    }
    initialised = true;
    // FALSE tells Windows that the focus has been set by hand; otherwise it would move from the
    // main window to a control of the panel.
    return FALSE;
}

// Writes every control of the panel back, not only the one that changed, and then has the owner
// apply the result. It returns false only while the panel is not set up; the select panel has
// nothing to store and still returns true.
bool ObjectOptionsDlg::StoreToolSettings()
{
    if (!initialised)
        return false;
    if (panel.tool == kToolSelect)
        return true;
    AppSettingsRecord& s = AppSettings;
    for (const Bound& b : bound)
    {
        const PanelControl& c = *b.row;
        HWND control = GetDlgItem(hwnd, c.id);
        if (!control)
            continue;
        const bool checked = Checked(c.id);
        const auto selection = [&] { return static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0)); };
        switch (c.kind)
        {
        case Kind::Check:
            s.*c.setting = checked ? 1 : 0;
            break;
        case Kind::Bold:
            (s.*c.font).lfWeight = checked ? 700 : 400;
            break;
        case Kind::Italic:
            (s.*c.font).lfItalic = checked ? 1 : 0;
            break;
        case Kind::Underline:
            (s.*c.font).lfUnderline = checked ? 1 : 0;
            break;
        case Kind::Opacity:
            // The table rows of this kind stay within 0 to 255, so the mask leaves the position
            // unchanged and guarantees a byte's value.
            s.*c.setting = static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0)) & 0xFF;
            break;
        case Kind::Slider:
            // The position keeps its sign: a brightness of -40 is stored as -40, where the mask
            // used for opacity would make it 216.
            s.*c.setting = static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0));
            break;
        // A list without a selection (a value it has no item for) keeps the setting.
        case Kind::Numbers:
            // The index counts from the lowest number of the row. In the size list, which starts
            // at 5, index 7 means size 12.
            if (selection() >= 0)
                s.*c.setting = selection() + c.low;
            break;
        case Kind::List:
            if (selection() >= 0)
                s.*c.setting = selection();
            break;
        case Kind::Face:
            // The length is tested because CB_GETLBTEXT copies without a limit and the buffer
            // holds 255 characters and the zero.
            if (const int i = selection(); i >= 0 && SendMessageW(control, CB_GETLBTEXTLEN, i, 0) < 256)
            {
                WCHAR face[256] = {};
                SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(face));
                WCHAR (&target)[LF_FACESIZE] = (s.*c.font).lfFaceName;
                // The old name is wiped completely, so a shorter new one leaves no remains behind
                // it. At most LF_FACESIZE - 1 = 31 characters are then copied, and the last
                // element stays zero.
                std::fill(std::begin(target), std::end(target), WCHAR(0));
                for (int k = 0; k < LF_FACESIZE - 1 && face[k]; ++k)
                    target[k] = face[k];
            }
            break;
        default:
            break;
        }
    }
    // Called after the loop, because the text panel's states depend on the effect that was stored
    // just now.
    UpdateEnabledStates();
    if (CEditObjectsHandler* owner = Owner())
    {
        owner->ApplyToolSettings(true);
        if (panel.tool == kToolPencil)
            owner->MakePencilCursor(kToolPencil);
    }
    return true;
}

void ObjectOptionsDlg::ChooseColourOf(const Bound& b)
{
    const PanelControl& c = *b.row;
    // Keeps the red, green and blue bytes and drops the highest one, which is not part of the
    // colour.
    COLORREF colour = static_cast<COLORREF>(AppSettings.*c.setting) & 0xFFFFFF;
    if (ChooseColour(hwnd, colour))
    {
        AppSettings.*c.setting = static_cast<int>(colour);
        // Only the colour rows of the line, arrow and polyline panels name derived settings, and
        // they name both, so one test covers the outline too.
        if (c.gradient)
        {
            const DerivedColours derived = DeriveLineColours(colour, panel.tool == kToolPolyLine);
            AppSettings.*c.gradient = static_cast<int>(derived.gradient);
            AppSettings.*c.outline = static_cast<int>(derived.outline);
        }
    }
    ShowControl(b);
}

// Lets the user pick a picture from the program's folder for callouts or nodes. It changes only
// the name held by the owner; the caller's StoreToolSettings then applies it.
void ObjectOptionsDlg::ChoosePicture()
{
    CEditObjectsHandler* owner = Owner();
    if (!owner)
        return;
    const bool callout = panel.tool == kToolCallout;
    // A reference into the owner, so the assignment at the end changes the handler's own name. A
    // cancelled choice leaves it untouched.
    NString& name = callout ? owner->calloutPicture : owner->nodePicture;
    const NString folder = ProgramPictureFolder(callout ? u"Callouts" : u"Nodes");
    NString path;
    // The path goes in as the present choice and comes back as the new one. Without a name it ends
    // in the slash after the folder.
    path.Format(u"%s/%s", folder.IsEmpty() ? u"" : static_cast<const WCHAR*>(folder),
                name.IsEmpty() ? u"" : static_cast<const WCHAR*>(name));
    POINT cursor{};
    GetCursorPos(&cursor);
    const int side = callout ? 150 : 94;
    if (RunBrowseForPNG(GetDesktopWindow(), folder.IsEmpty() ? nullptr : static_cast<const WCHAR*>(folder), path,
                        cursor.x, cursor.y, 457, 1089, side, side))
    {
        // Only the file name is kept. The folder is put together again from the program folder at
        // each call, so the name does not depend on where the program is installed.
        const std::u16string file = FileNamePart(path);
        name = reinterpret_cast<const WCHAR*>(file.c_str());
    }
}

LRESULT ObjectOptionsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT code = HIWORD(wParam);
    const int id = LOWORD(wParam);
    // lParam is the control's window and is 0 for menu commands. The test matters because
    // BN_CLICKED is 0 too, the same code that a menu command carries.
    Bound* b = lParam ? Find(id) : nullptr;
    const bool action = b && (b->row->kind == Kind::Colour || b->row->kind == Kind::Request ||
                              b->row->kind == Kind::Picture);
    // Buttons with an action store once, after it: a cancelled choice still applies the panel once.
    if ((code == BN_CLICKED || code == CBN_SELCHANGE || code == EN_CHANGE) && lParam && !action)
        StoreToolSettings();
    if (code == BN_CLICKED && lParam)
    {
        // The close button has no table row, so it is no action button and the panel has already
        // been stored above. The command is posted, which lets this handler finish before the main
        // window acts on it.
        if (id == kCloseId)
            PostMessageW(MainHwnd, WM_COMMAND, 40823, 0);
        else if (action)
        {
            if (b->row->kind == Kind::Colour)
                ChooseColourOf(*b);
            else if (b->row->kind == Kind::Request)
                *b->row->request = 1;
            else
                ChoosePicture();
            // Runs after the action, so a new colour, a raised request flag or a new picture name
            // is in place when the owner applies the settings.
            StoreToolSettings();
        }
    }
    return NDialog::OnCommand(wParam, lParam);
}

// Trackbars report through WM_HSCROLL and not WM_COMMAND. Only the end of a scroll is taken, so
// dragging a slider across its range stores once, when it is released. lParam holds the trackbar's
// window, which is compared with the panel's own sliders.
INT_PTR ObjectOptionsDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL && LOWORD(wParam) == SB_ENDSCROLL && panel.tool != kToolSelect)
        for (const Bound& b : bound)
            if ((b.row->kind == Kind::Opacity || b.row->kind == Kind::Slider) &&
                b.window->GetHwnd() == reinterpret_cast<HWND>(lParam))
            {
                StoreToolSettings();
                break;
            }
    return NDialog::DialogProc(window, message, wParam, lParam);
}

void ObjectOptionsDlg::OnDestroy()
{
    // Takes back exactly what DockOptionsDialog added. The pair must stay balanced, or the picture
    // area would shift each time a panel is opened and closed.
    ImageAreaMargins.left -= ScaleByDpi(kPanelWidth);
    initialised = false;
    // The wrappers let go of their windows before they are destroyed, and the table's controls,
    // the title, the group and the close button are all released before the base class finishes
    // the dialog.
    for (Bound& b : bound)
        b.window->Detach();
    bound.clear();
    title.Detach();
    group.Detach();
    closeTool.Detach();
    // With the margin restored, the main window lays itself out again and can use the space of the
    // panel.
    if (MainHwnd)
        PostMessageW(MainHwnd, WM_SIZE, SIZE_RESTORED, 0);
    NDialog::OnDestroy();
}

// These classes differ only in the table entry they choose; everything else that varies follows
// from that entry's tool and rows. A new panel needs its rows, an entry in kPanels and a
// constructor with the same resource number.
Options_SelectDlg::Options_SelectDlg() : ObjectOptionsDlg(PanelOf(516)) {}
Options_TextDlg::Options_TextDlg() : ObjectOptionsDlg(PanelOf(410)) {}
Options_RectangleDlg::Options_RectangleDlg() : ObjectOptionsDlg(PanelOf(411)) {}
Options_EllipseDlg::Options_EllipseDlg() : ObjectOptionsDlg(PanelOf(412)) {}
Options_LineBezierDlg::Options_LineBezierDlg() : ObjectOptionsDlg(PanelOf(413)) {}
Options_PencilDlg::Options_PencilDlg() : ObjectOptionsDlg(PanelOf(414)) {}
Options_BitmapDlg::Options_BitmapDlg() : ObjectOptionsDlg(PanelOf(415)) {}
Options_ArrowBezierDlg::Options_ArrowBezierDlg() : ObjectOptionsDlg(PanelOf(416)) {}
Options_HintDlg::Options_HintDlg() : ObjectOptionsDlg(PanelOf(417)) {}
Options_CalloutDlg::Options_CalloutDlg() : ObjectOptionsDlg(PanelOf(431)) {}
Options_PolyLineDlg::Options_PolyLineDlg() : ObjectOptionsDlg(PanelOf(491)) {}
