// The quick-fix tools' option panels and their help dialog.
#include "editor/quickfix/QuickFixOptionPanels.h"

#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/LanguageTexts.h"
#include "base/NLanguage.h"
#include "editor/quickfix/CEditQuickFixHandler.h"
#include "ui/ColourChoice.h"
#include "ui/DpiHelpers.h"
#include "ui/NComboBox.h"
#include "ui/NSkin.h"
#include "ui/NTrackbar.h"

namespace quickfixpanel
{
// Language section that titles, labels and drop-down lists are looked up in, unless a Label names
// a section of its own, as the Help label does with Messages.
constexpr const WCHAR* kSection = u"Dlg_EditQuickFixTools";
// The title, group and close ids are attached for each panel alike, so a dialog resource used in
// the panel table has to carry all three.
constexpr int kTitleId = 1206;
constexpr int kGroupId = 1452;
constexpr int kCloseId = 1053;
// Both command ids are posted to the main window instead of being handled in the dialog.
constexpr UINT kCommandLeaveTool = 40347;
constexpr UINT kCommandBlurPen = 40963;

// The kind decides three things: which wrapper OnInitDialog creates, how ShowValues loads the
// control, and whether UpdateSettings reads it back. A new kind needs a look at all three, and at
// OnCommand if it reacts to clicks in its own way.
enum class Kind
{
    Trackbar, // a trackbar with its number text
    Colour,   // a colour button
    Combo,    // a drop-down list from the language
    Check,    // a check box of a 0 or 1 setting
    Choice,   // one of the radio-like items: the setting takes the item's value
    Finalize, // the perspective tool's final warp
    Action    // a button of the cut-out's commands: a swatch (value) or a button image (low)
};

using Setting = int AppSettingsRecord::*;

// The table fills this struct by position, so the order of the fields matters and a new one
// belongs at the end. An entry that needs only value still has to spell out the fields before it.
struct Control
{
    int id;
    Kind kind;
    Setting setting;
    // A negative low also tells UpdateSettings to read the number text as signed. For Action
    // entries low is not a range but the button image passed to AttachDlgButton.
    int low = 0, high = 0; // the trackbar's range
    int number = 0;        // the static showing a trackbar's value
    const WCHAR* listKey = nullptr;
    const WCHAR* listDefault = nullptr;
    // For an Action entry this is the swatch colour, with -1 for no swatch. Colours are COLORREF
    // values, with red in the lowest byte: 0x0000FF is red and 0x00C800 is green.
    int value = 0; // the setting's value of a Choice item
};

// The id may be that of a static text or of a button or check box from the same panel, since the
// text is set through the dialog item either way.
struct Label
{
    int id;
    const WCHAR* key;
    const WCHAR* section = kSection;
};

// What a change of the panel starts.
enum class After
{
    Nothing,
    BrushCursor,
    CloneMask,
    Focus,
    TiltShift,
    BlurPen,
    Perspective
};

// Returns the key itself if there is no application object or the language has no text for it, so
// a missing entry appears as, say, "CloseTool" and not as an empty control.
NString Text(const WCHAR* section, const WCHAR* key)
{
    NAppServices* app = NGetApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString();
    return text.IsEmpty() ? NString(key) : text;
}
} // namespace quickfixpanel

using namespace quickfixpanel;

// One row describes a whole panel: dialog resource, tool, texts, controls and follow-up work.
// QuickFixOptionsDlg is driven by this data and names single tools only where controls depend on
// each other or a click needs its own handling.
struct QuickFixPanel
{
    int resource;
    int tool;
    const WCHAR* titleKey;
    std::vector<Control> controls;
    std::vector<Label> labels;
    After after;
};

namespace
{
using S = AppSettingsRecord;
// The setting stores the selected position, not the name: in this list Optimize Contrast is 0 and
// Blur is 3. Inserting or reordering entries would give stored settings another meaning. Adjacent
// literals are joined, which is why some pieces end in a space or a bar.
constexpr const WCHAR* kPenEffects =
    u"Optimize Contrast|Optimize Colors|Clean "
    u"Skin|Blur|Sharpen|Dilation|Erosion|Pixelate|Grayscale|Sepia|Invert|"
    u"X-Ray|Soft Glow|Vivid Colors|RGBBGR|RGBGBR|RGBRBG|16 Colors|256 Colors|65k "
    u"Colors|Oilpaint|Retro1|Retro2|"
    u"Retro3|Retro4|Retro5|Retro6|Ink|Wood|Pencil Drawing|Psychodelic|Relief";

// Built on the first call and kept until the program ends. Control ids are unique only within a
// panel: 1069 is a size in the eraser and a tolerance in the flood fill, and 1051 is a colour
// button there but the final warp in perspective. Code that tests an id must therefore check the
// tool or kind too. For example, {1069, Trackbar, EraserSize, 4, 100, 1381} runs from 4 to 100 and
// shows its number in item 1381.
const std::vector<QuickFixPanel>& Panels()
{
    static const std::vector<QuickFixPanel> panels = {
        {469,
         kQuickFixEraser,
         u"TitleEraser",
         {{1069, Kind::Trackbar, &S::EditQuickFixToolsEraserSize, 4, 100, 1381},
          {1047, Kind::Colour, &S::EditQuickFixToolsEraserColor}},
         {{1047, u"ChooseColor", u"Messages"}, {1341, u"CloneSize"}},
         After::BrushCursor},
        {470,
         kQuickFixClone,
         u"TitleClone",
         {{1069, Kind::Trackbar, &S::EditQuickFixToolsCloneSize, 4, 100, 1381}},
         {{1341, u"CloneSize"}},
         After::CloneMask},
        {471,
         kQuickFixFloodFill,
         u"TitleFloodFill",
         {{1068, Kind::Combo, &S::EditQuickFixToolsFloodFillStyle, 0, 0, 0, u"FloodFillStyleCBX",
           u"Trans|Solid|Gradient"},
          {1047, Kind::Colour, &S::EditQuickFixToolsFloodFillColor1},
          {1051, Kind::Colour, &S::EditQuickFixToolsFloodFillColor2},
          {1066, Kind::Combo, &S::EditQuickFixToolsFloodFillGradientStyle, 0, 0, 0,
           u"FloodFillGradientStyleCBX", u"Left-Right|Top-Down|Diagonal|Radial"},
          {1069, Kind::Trackbar, &S::EditQuickFixToolsFloodFillTolerance, 0, 30, 1419}},
         {{1420, u"FloodFillStyle"},
          {1047, u"FloodFillColor1"},
          {1051, u"FloodFillColor2"},
          {1099, u"FloodFillGradientStyle"},
          {1418, u"FloodFillTolerance"}},
         After::Nothing},
        {473,
         kQuickFixBlurPen,
         u"TitleEffectPen",
         {{1066, Kind::Combo, &S::EditQuickFixToolsBlurPenEffect, 0, 0, 0, u"PenEffectCBX", kPenEffects},
          {1069, Kind::Trackbar, &S::EditQuickFixToolsBlurPenSize, 4, 100, 1384},
          {1071, Kind::Trackbar, &S::EditQuickFixToolsBlurPenOpacity, 10, 100, 1386},
          {1072, Kind::Trackbar, &S::EditQuickFixToolsBlurPenEffectStrength, 1, 10, 1406}},
         {{1382, u"CloneSize"}, {1383, u"PenEffect"}, {1344, u"Opacity"}, {1405, u"Strength"}},
         After::BlurPen},
        {474,
         kQuickFixFocus,
         u"TitleFocus",
         {{1069, Kind::Trackbar, &S::EditQuickFixToolsFocusEffectBlurStrength, 1, 60, 1386}},
         {{1385, u"FocusBlur"}},
         After::Focus},
        {479,
         kQuickFixRepairMarker,
         u"TitleRepairPen",
         {{1069, Kind::Trackbar, &S::EditQuickFixToolsRepairPenSize, 4, 100, 1381}},
         {{1341, u"CloneSize"}},
         After::BrushCursor},
        {481,
         kQuickFixTiltShift,
         u"TitleTiltShift",
         {{1069, Kind::Trackbar, &S::EditQuickFixToolsTiltShiftEffectBlurStrength, 5, 100, 1386},
          {1071, Kind::Trackbar, &S::EditQuickFixToolsTiltShiftEffectContrast, 0, 50, 1388},
          {1072, Kind::Trackbar, &S::EditQuickFixToolsTiltShiftEffectSaturation, 0, 25, 1390},
          {1073, Kind::Trackbar, &S::EditQuickFixToolsTiltShiftEffectAngle, -20, 20, 1391}},
         {{1385, u"FocusBlur"}, {1137, u"Contrast"}, {1293, u"Saturation"}, {1294, u"Angle"}},
         After::TiltShift},
        {494,
         kQuickFixColorAccent,
         u"TitleColorAccent",
         {{1069, Kind::Trackbar, &S::EditQuickFixToolsColorAccentTolerance, 0, 40, 1419}},
         {{1418, u"FloodFillTolerance"}},
         After::Nothing},
        {499,
         kQuickFixPerspective,
         u"TitlePerspective",
         {{1008, Kind::Choice, &S::EditQuickFixToolsPerspectiveBackgroundType, 0, 0, 0, nullptr, nullptr, 0},
          {1009, Kind::Choice, &S::EditQuickFixToolsPerspectiveBackgroundType, 0, 0, 0, nullptr, nullptr, 1},
          {1047, Kind::Colour, &S::EditQuickFixToolsPerspectiveBackgroundColor},
          {1036, Kind::Check, &S::EditQuickFixToolsPerspectiveMirrorEffect},
          {1066, Kind::Combo, &S::EditQuickFixToolsPerspectiveMirrorEffectDirection, 0, 0, 0,
           u"MirrorFadeCBX", u"opt1|opt2|opt3|opt4"},
          {1037, Kind::Check, &S::EditQuickFixToolsPerspectiveMirrorEffectFade},
          {1051, Kind::Finalize, nullptr}},
         {{1440, u"Background"},
          {1008, u"Transparent"},
          {1009, u"Color"},
          {1036, u"MirrorEffect"},
          {1037, u"MirrorFade"},
          {1051, u"Finalize"}},
         After::Perspective},
        {488,
         kQuickFixCutOut,
         u"TitleCutOut",
         {{1065, Kind::Action, nullptr, -1, 0, 0, nullptr, nullptr, 0xE60000},
          {1050, Kind::Action, nullptr, 5, 0, 0, nullptr, nullptr, -1},
          {1064, Kind::Action, nullptr, -1, 0, 0, nullptr, nullptr, 0x0000FF},
          {1049, Kind::Action, nullptr, 5, 0, 0, nullptr, nullptr, -1},
          {1047, Kind::Action, nullptr, -1, 0, 0, nullptr, nullptr, 0xFF00FF},
          {1051, Kind::Action, nullptr, 5, 0, 0, nullptr, nullptr, -1},
          {1063, Kind::Action, nullptr, -1, 0, 0, nullptr, nullptr, 0x00C800},
          {1048, Kind::Action, nullptr, 5, 0, 0, nullptr, nullptr, -1},
          {1057, Kind::Action, nullptr, 44, 0, 0, nullptr, nullptr, -1},
          {1055, Kind::Action, nullptr, 8, 0, 0, nullptr, nullptr, -1},
          {1054, Kind::Action, nullptr, 0, 0, 0, nullptr, nullptr, -1},
          {1052, Kind::Action, nullptr, 0, 0, 0, nullptr, nullptr, -1},
          {9, Kind::Action, nullptr, 7, 0, 0, nullptr, nullptr, -1}},
         {{1065, u"CutOutInnerMarker"},
          {1064, u"CutOutMarker"},
          {1047, u"EraseMarker"},
          {1063, u"ProtectMarker"},
          {1057, u"Preview"},
          {1055, u"ShowPhoto"},
          {1054, u"Finish1"},
          {1052, u"Finish2"},
          {9, u"Help", u"Messages"}},
         After::Nothing},
        {515,
         kQuickFixReplaceColor,
         u"TitleReplaceColor",
         {{1069, Kind::Trackbar, &S::EditQuickFixToolsReplaceColorTolerance, 0, 40, 1419},
          {1047, Kind::Colour, &S::EditQuickFixToolsReplaceColorNewColor}},
         {{1418, u"FloodFillTolerance"}, {1047, u"ReplaceColorNewColor"}},
         After::Nothing},
    };
    return panels;
}
} // namespace

// Returns null for a tool without a panel, so callers have to test the result. Otherwise the
// pointer leads into the static table and stays valid; it must not be deleted.
const QuickFixPanel* QuickFixPanelOf(int tool)
{
    for (const QuickFixPanel& panel : Panels())
        if (panel.tool == tool)
            return &panel;
    return nullptr;
}

// Puts the panel at the left edge of the current image area and then takes its width away from
// that area. Each call widens the left margin again, so it must be matched by one subtraction,
// which OnDestroy does for the options panel.
void PlaceQuickFixOptionsDialog(NDialog* dialog)
{
    if (!dialog || !dialog->GetHwnd())
        return;
    RECT c{};
    GetClientRect(MainHwnd, &c);
    // Copied before the margin grows, because the panel itself belongs at the old left edge.
    const RECT m = ImageAreaMargins;
    const int w = ScaleByDpi(kQuickFixPanelWidth);
    // The height is what remains between the top and bottom margins: a client height of 1000 with
    // margins of 40 and 60 gives 1000 - 60 - 40 = 900.
    MoveWindow(dialog->GetHwnd(), m.left + c.left, m.top + c.top, w, c.bottom - m.bottom - (m.top + c.top),
               TRUE);
    ImageAreaMargins.left += w;
}

QuickFixOptionsDlg::QuickFixOptionsDlg(const QuickFixPanel& panel) : panel(panel) {}

QuickFixOptionsDlg::~QuickFixOptionsDlg() = default;

int QuickFixOptionsDlg::Resource() const
{
    return panel.resource;
}
int QuickFixOptionsDlg::Tool() const
{
    return panel.tool;
}

// The cast is unchecked: whoever creates the dialog must store a CEditQuickFixHandler, or nothing,
// as user data. Callers here test for null, so without a handler the settings are still stored but
// no tool is updated.
CEditQuickFixHandler* QuickFixOptionsDlg::Owner()
{
    return static_cast<CEditQuickFixHandler*>(GetUserData());
}

void QuickFixOptionsDlg::ApplyLanguageTexts()
{
    SetDlgItemTextW(hwnd, kCloseId, Text(kSection, u"CloseTool"));
    SetDlgItemTextW(hwnd, kGroupId, Text(kSection, u"OptCommon"));
    for (const Label& label : panel.labels)
        SetDlgItemTextW(hwnd, label.id, Text(label.section, label.key));
}

// Copies the settings into the controls, the reverse of UpdateSettings. It runs at start and again
// after a colour choice, so it must be repeatable; that is why a combo is emptied before it is
// filled.
void QuickFixOptionsDlg::ShowValues()
{
    const AppSettingsRecord& s = AppSettings;
    for (const Control& c : panel.controls)
    {
        HWND control = GetDlgItem(hwnd, c.id);
        // A table entry whose id is absent from the dialog resource is skipped, here and in
        // UpdateSettings, and its setting stays as it is.
        if (!control)
            continue;
        switch (c.kind)
        {
        case Kind::Trackbar:
            // The range goes first because a trackbar clamps its position to the range in force.
            // With the default range of 0 to 100, an angle of -15 would otherwise end up at 0.
            SendMessageW(control, TBM_SETRANGEMIN, FALSE, c.low);
            SendMessageW(control, TBM_SETRANGEMAX, FALSE, c.high);
            SendMessageW(control, TBM_SETTICFREQ, 1, 0);
            SendMessageW(control, TBM_SETPOS, TRUE, s.*c.setting);
            SetItemInt(c.number, static_cast<UINT>(s.*c.setting), TRUE);
            break;
        case Kind::Colour:
            // Searched by window handle because the two lists do not run in step: check boxes and
            // choice items get no wrapper. The cast holds since OnInitDialog creates an NButton
            // for every Colour entry.
            for (auto& window : controls)
                if (window->GetHwnd() == control)
                    static_cast<NButton*>(window.get())->SetSwatchColour(static_cast<COLORREF>(s.*c.setting));
            break;
        case Kind::Check:
            CheckDlgButton(hwnd, c.id, s.*c.setting ? BST_CHECKED : BST_UNCHECKED);
            break;
        case Kind::Choice:
            CheckDlgButton(hwnd, c.id, s.*c.setting == c.value ? BST_CHECKED : BST_UNCHECKED);
            break;
        case Kind::Finalize:
        case Kind::Action:
            break;
        case Kind::Combo:
        {
            // The program's own list stands in for a language file without the key.
            SendMessageW(control, CB_RESETCONTENT, 0, 0);
            int count = 0;
            auto items = GetLanguageTextArray(kSection, c.listKey, count, c.listDefault);
            for (int i = 0; i < count; ++i)
                SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i].text));
            // An index beyond the list leaves the combo without a selection. UpdateSettings then
            // keeps the stored value.
            SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(s.*c.setting), 0);
            break;
        }
        }
    }
}

// Reads the controls rather than the settings, so it must run after ShowValues has filled them.
// Only two tools have controls that depend on others; for the rest it does nothing.
void QuickFixOptionsDlg::UpdateEnabledStates()
{
    if (panel.tool == kQuickFixPerspective)
    {
        // The colour only for a coloured background; direction and fade only with the mirror.
        const bool mirror = IsDlgButtonChecked(hwnd, 1036) == BST_CHECKED;
        ::EnableWindow(GetDlgItem(hwnd, 1047), IsDlgButtonChecked(hwnd, 1009) == BST_CHECKED);
        ::EnableWindow(GetDlgItem(hwnd, 1066), mirror);
        ::EnableWindow(GetDlgItem(hwnd, 1037), mirror);
        return;
    }
    if (panel.tool != kQuickFixFloodFill)
        return;
    // Transparent needs no colour; only the gradient has a second colour and a style.
    const int style = static_cast<int>(SendDlgItemMessageW(hwnd, 1068, CB_GETCURSEL, 0, 0));
    ::EnableWindow(GetDlgItem(hwnd, 1047), style != 0);
    ::EnableWindow(GetDlgItem(hwnd, 1051), style == 2);
    ::EnableWindow(GetDlgItem(hwnd, 1066), style == 2);
}

// The order counts: wrappers must exist before ShowValues can set the swatches, and the values
// must be in place before UpdateEnabledStates reads them.
BOOL QuickFixOptionsDlg::OnInitDialog()
{
    staticTextColourSet = 1;
    staticTextColour = SkinColour(u"AppOptionsDlgStaticTextColor");
    // Keeps UpdateSettings from storing half-filled controls if notifications arrive while the
    // panel is being set up. It is set to true only as the last step.
    initialised = false;
    title.AttachDlgItem(kTitleId, this);
    title.titleText = Text(kSection, panel.titleKey);
    group.AttachDlgItem(kGroupId, this);
    closeTool.AttachDlgButton(kCloseId, this, 1);
    closeTool.CreateToolTip(true);
    closeTool.SetToolTipText(Text(kSection, u"CloseTool"));
    for (const Control& c : panel.controls)
    {
        std::unique_ptr<NWindow> window;
        if (c.kind == Kind::Trackbar)
        {
            window = std::make_unique<NTrackbar>();
            window->AttachDlgItem(c.id, this);
        }
        else if (c.kind == Kind::Colour)
        {
            auto button = std::make_unique<NButton>();
            button->AttachDlgButton(c.id, this, kButtonNoIcon);
            window = std::move(button);
        }
        else if (c.kind == Kind::Combo)
        {
            window = std::make_unique<NComboBox>();
            window->AttachDlgItem(c.id, this);
        }
        else if (c.kind == Kind::Action)
        {
            auto button = std::make_unique<NButton>();
            button->AttachDlgButton(c.id, this, c.low);
            // Zero would be a valid colour, black, so only a negative value means that the button
            // keeps its image.
            if (c.value >= 0)
                button->SetSwatchColour(static_cast<COLORREF>(c.value));
            window = std::move(button);
        }
        else if (c.kind == Kind::Finalize)
        {
            auto button = std::make_unique<NButton>();
            button->AttachDlgButton(c.id, this, 0);
            window = std::move(button);
        }
        else
            continue;
        controls.push_back(std::move(window));
    }
    ShowValues();
    UpdateEnabledStates();
    PlaceQuickFixOptionsDialog(this);
    LoadBackgroundImage(u"DlgBackgroundQuickFix", true, true);
    ShowWindow(hwnd, SW_SHOW);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    if (MainHwnd)
    {
        // The left margin has just changed, so the main window is told to lay itself out again.
        // The message is posted and thus handled later, from the message loop.
        PostMessageW(MainHwnd, WM_SIZE, SIZE_RESTORED, 0);
        SetFocus(MainHwnd);
    }
    initialised = true;
    // FALSE tells the dialog manager to leave the focus alone; TRUE would move it from the main
    // window to a control of the panel.
    return FALSE;
}

// Reads the controls into the settings, refreshes the dependent states and then starts the tool's
// follow-up work. Returns false only before the panel is ready. Colours are not read here:
// OnCommand writes them straight to the settings.
bool QuickFixOptionsDlg::UpdateSettings()
{
    if (!initialised)
        return false;
    AppSettingsRecord& s = AppSettings;
    for (const Control& c : panel.controls)
    {
        HWND control = GetDlgItem(hwnd, c.id);
        if (!control)
            continue;
        if (c.kind == Kind::Check)
            s.*c.setting = IsDlgButtonChecked(hwnd, c.id) == BST_CHECKED ? 1 : 0;
        else if (c.kind == Kind::Choice && IsDlgButtonChecked(hwnd, c.id) == BST_CHECKED)
            s.*c.setting = c.value;
        else if (c.kind == Kind::Trackbar)
        {
            // Only the tilt-shift angle is signed.
            const int position = static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0));
            SetItemInt(c.number, static_cast<UINT>(position), TRUE);
            // The value takes a detour through the number text. An angle of -15 is written as
            // "-15" and read back as signed because its low is -20; ranges starting at 0 or above
            // are read as unsigned.
            s.*c.setting = static_cast<int>(GetItemInt(c.number, nullptr, c.low < 0));
        }
        else if (c.kind == Kind::Combo)
        {
            const int selection = static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
            // CB_GETCURSEL gives -1 when nothing is selected, which must not be stored as an
            // index.
            if (selection >= 0)
                s.*c.setting = selection;
        }
    }
    UpdateEnabledStates();
    CEditQuickFixHandler* owner = Owner();
    switch (panel.after)
    {
    case After::BrushCursor:
        if (owner)
            owner->MakeBrushCursor(panel.tool);
        break;
    case After::CloneMask:
        if (owner)
            owner->ReloadCloneMask();
        break;
    case After::Focus:
    case After::TiltShift:
        if (owner)
            owner->PreviewRegionTool();
        break;
    // The same call as for BrushCursor, but a separate value because OnCommand and DialogProc use
    // it to decide whether to post kCommandBlurPen as well.
    case After::BlurPen:
        if (owner)
            owner->MakeBrushCursor(panel.tool);
        break;
    case After::Perspective:
        if (owner)
            owner->ApplyPerspective(true);
        break;
    case After::Nothing:
        // Leaves before the redraw below: these settings start no work here.
        return true;
    }
    if (MainHwnd)
    {
        InvalidateRect(MainHwnd, nullptr, TRUE);
        // Paints at once instead of waiting for the queue to empty, so the image keeps up while a
        // trackbar is dragged.
        UpdateWindow(MainHwnd);
    }
    return true;
}

// Sorts out clicks that need their own handling; any other change goes to UpdateSettings. The
// order of the tests matters: the cut-out takes all its clicks before the colour test. The base
// class gets the message in every case.
LRESULT QuickFixOptionsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT code = HIWORD(wParam);
    const int id = LOWORD(wParam);
    // A menu command has the same code as BN_CLICKED, zero, but no control handle in lParam, so
    // the handle is what tells them apart.
    if (lParam && (code == BN_CLICKED || code == CBN_SELCHANGE || code == EN_CHANGE))
    {
        const Control* colour = nullptr;
        for (const Control& c : panel.controls)
            if (c.id == id && c.kind == Kind::Colour)
                colour = &c;
        const bool finalize = panel.tool == kQuickFixPerspective && id == 1051;
        if (id == kCloseId && code == BN_CLICKED)
            PostMessageW(MainHwnd, WM_COMMAND, kCommandLeaveTool, 0);
        else if (panel.tool == kQuickFixCutOut && code == BN_CLICKED)
        {
            if (CEditQuickFixHandler* owner = Owner())
                owner->CutOutCommand(id);
        }
        else if (finalize && code == BN_CLICKED)
        {
            if (CEditQuickFixHandler* owner = Owner())
                owner->FinalizePerspective();
        }
        else if (panel.tool == kQuickFixPerspective && (id == 1008 || id == 1009) && code == BN_CLICKED)
        {
            // The two items act as one choice.
            CheckDlgButton(hwnd, 1008, id == 1008 ? BST_CHECKED : BST_UNCHECKED);
            // Both states are set before UpdateSettings runs; if both items were checked, the
            // later one in the table would win.
            CheckDlgButton(hwnd, 1009, id == 1009 ? BST_CHECKED : BST_UNCHECKED);
            UpdateSettings();
        }
        else if (colour && code == BN_CLICKED)
        {
            // Keeps the three colour bytes and drops the top one.
            COLORREF value = static_cast<COLORREF>(AppSettings.*colour->setting) & 0xFFFFFF;
            if (ChooseColour(hwnd, value))
                AppSettings.*colour->setting = static_cast<int>(value);
            // First the swatch takes the new colour from the settings, then the tool is updated.
            // After a cancelled choice both calls run with the old colour.
            ShowValues();
            UpdateSettings();
        }
        else
        {
            UpdateSettings();
            // A new effect makes the pen's effect picture anew.
            if (panel.after == After::BlurPen && id == 1066 && code == CBN_SELCHANGE)
                PostMessageW(MainHwnd, WM_COMMAND, kCommandBlurPen, 0);
        }
    }
    return NDialog::OnCommand(wParam, lParam);
}

INT_PTR QuickFixOptionsDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Trackbars report through WM_HSCROLL with their handle in lParam; a window's own scroll bar
    // sends zero there and goes to the base class.
    if (message == WM_HSCROLL && lParam)
    {
        UpdateSettings();
        // Values follow each movement, but the command for a new strength, trackbar 1072, waits
        // until the scrolling ends, so a drag posts it once. The size and opacity trackbars do not
        // post it.
        if (panel.after == After::BlurPen && LOWORD(wParam) == SB_ENDSCROLL &&
            GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == 1072)
            PostMessageW(MainHwnd, WM_COMMAND, kCommandBlurPen, 0);
        return 1;
    }
    return NDialog::DialogProc(window, message, wParam, lParam);
}

// Undoes OnInitDialog: gives the panel's width back to the image area and has the main window lay
// itself out again.
void QuickFixOptionsDlg::OnDestroy()
{
    ImageAreaMargins.left -= ScaleByDpi(kQuickFixPanelWidth);
    initialised = false;
    // The wrappers are detached from their windows before clear() deletes them.
    for (auto& window : controls)
        window->Detach();
    controls.clear();
    title.Detach();
    group.Detach();
    closeTool.Detach();
    if (MainHwnd)
        PostMessageW(MainHwnd, WM_SIZE, SIZE_RESTORED, 0);
    NDialog::OnDestroy();
}

// Asks for two answers at once: the message is confirmed, and the result of the dialog tells the
// caller whether to show it next time.
QuickFixHelpDlg::QuickFixHelpDlg(HWND parent, const NString& title, const NString& message)
    : NDialog(408, parent), title(title), message(message)
{
}

BOOL QuickFixHelpDlg::OnInitDialog()
{
    LoadBackgroundImage(u"DlgBackground", true, false);
    ok.AttachDlgButton(IDOK, this, 0);
    dontAskAgain.AttachDlgItem(1036, this);
    SetWindowTextW(hwnd, title);
    SetDlgItemTextW(hwnd, 1220, message);
    // Unlike the options panel, this dialog lets the dialog manager set the initial focus.
    return TRUE;
}

void QuickFixHelpDlg::ApplyLanguageTexts()
{
    SetDlgItemTextW(hwnd, 1036, Text(u"Dlg_EditQuickFixHelpWindow", u"DontAskAgain"));
    SetDlgItemTextW(hwnd, IDOK, Text(u"Messages", u"Ok"));
}

// Either button: shown again unless the box is ticked.
BOOL QuickFixHelpDlg::OnOK()
{
    // The result is 0 with the box ticked and IDOK, which is 1, without it. It does not tell which
    // button was pressed.
    EndDialog(IsDlgButtonChecked(hwnd, 1036) == BST_CHECKED ? 0 : IDOK);
    return TRUE;
}

// Goes through OnOK so that a ticked box also counts when the dialog is cancelled.
BOOL QuickFixHelpDlg::OnCancel()
{
    return OnOK();
}
