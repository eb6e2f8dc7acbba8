// The tools' option panels as a user works in them: what opening writes (nothing), when a slider
// stores, which controls a choice enables, the colours a line derives, the picture panel's one-shot
// requests and the panel's room at the image area's left edge.
#include "editor/objects/ObjectOptionPanels.h"
#include "editor/objects/tests/ObjectEditorSupport.h"
#include "ui/ColourChoice.h"
#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"

#include <memory>

namespace
{
using objecttest::Pump;

// Takes the place of the colour dialog. When answer is false it acts as a cancel: the caller's
// colour is left alone, but the question is still counted.
class ScriptedChooser final : public ColourChooser
{
public:
    bool ChooseColour(HWND, COLORREF& colour) override
    {
        ++asked;
        if (!answer)
            return false;
        colour = chosen;
        return true;
    }
    bool answer = false;
    COLORREF chosen = 0;
    int asked = 0;
};

// WithApplication comes first in the list of bases, so it is constructed before EditorTest and
// destroyed after it.
class ObjectOptions : private objecttest::WithApplication, public objecttest::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The margins are global and the panels change them, so they are cleared before and after
        // each test.
        SetRectEmpty(&ImageAreaMargins);
        previousChooser = SetColourChooser(&chooser);
        // An entry's place in its list is the value of the setting, counted from 0: choosing entry
        // 2, Double, stores 2.
        const std::u16string lists = u"[Dlg_EditObjectsOptions]\r\nTextEffectCBX=None|Single|Double|Gradient|Glow|Bevel|3D\r\n"
                                     u"LineStyleNewCBX=Solid|Dash|Dot|Dash Dot|Dash Dot Dot|Outlined\r\n";
        app->GetLanguage().LoadFromUnits(lists.data(), lists.size());
    }
    void TearDown() override
    {
        // The chooser is a member of the fixture, so the program must not keep a pointer to it
        // once the test object is gone.
        SetColourChooser(previousChooser);
        EditorTest::TearDown();
        SetRectEmpty(&ImageAreaMargins);
    }
    // Selecting a tool is what opens its panel. The handle is good until the next change of tool,
    // so take a new one after that.
    HWND Open(uint32_t tool)
    {
        editor.SelectTool(tool, false, true);
        HWND panel = editor.OptionsPanel();
        EXPECT_NE(panel, nullptr) << tool;
        return panel;
    }
    static HWND Item(HWND panel, int id) { return GetDlgItem(panel, id); }
    // A button pressed and released by the mouse: a check box flips, the panel hears the click.
    static void Click(HWND panel, int id)
    {
        HWND button = Item(panel, id);
        SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        objecttest::Pump();
    }
    // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE a user's choice would cause is
    // sent by hand.
    static void Choose(HWND panel, int id, int index)
    {
        SendMessageW(Item(panel, id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(panel, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(panel, id)));
    }
    // TBM_SETPOS does not notify the parent either. The position in the scroll message is left at
    // 0, so the panel has to ask the slider for it; the code tells dragging from letting go.
    static void Slide(HWND panel, int id, int position, WORD code)
    {
        SendMessageW(Item(panel, id), TBM_SETPOS, TRUE, position);
        SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(Item(panel, id)));
    }
    static std::u16string SelectedText(HWND panel, int id)
    {
        // CB_GETLBTEXT is given no buffer size, so use this only for lists whose entries are
        // shorter than 64 characters. With nothing selected the index is negative and the text
        // stays empty.
        WCHAR text[64] = {};
        const LRESULT i = SendMessageW(Item(panel, id), CB_GETCURSEL, 0, 0);
        if (i >= 0)
            SendMessageW(Item(panel, id), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        return reinterpret_cast<const char16_t*>(text);
    }
    ScriptedChooser chooser;
    ColourChooser* previousChooser = nullptr;
};

TEST_F(ObjectOptions, OpeningAnyPanelWritesNoSettingAndAppliesNothing)
{
    AppSettings.EditObjectsRectangleLineWeight = 1;
    AppSettings.EditObjectsTextSize = 5;
    AppSettings.EditObjectsTextEffect = 4;
    AppSettings.EditObjectsLineBezierAlpha = 3; // below what its slider can show
    // Copied after the unusual values are set and before a panel opens, so it holds just what the
    // panels must leave alone.
    const AppSettingsRecord before = AppSettings;
    // Each panel takes the place of the one before, so leaving a panel is covered as well as
    // opening it.
    for (uint32_t tool : {kToolSelect, kToolText, kToolRectangle, kToolEllipse, kToolBitmap, kToolPencil, kToolHint,
                          kToolCallout, kToolArrowBezier, kToolLineBezier, kToolPolyLine})
        Open(tool);
    EXPECT_EQ(host.history.GetStepCount(), 0u);
    EXPECT_EQ(AppSettings.EditObjectsRectangleLineWeight, before.EditObjectsRectangleLineWeight);
    EXPECT_EQ(AppSettings.EditObjectsTextSize, 5);
    EXPECT_EQ(AppSettings.EditObjectsTextEffect, 4);
    // A panel that read its controls back on opening would raise this to the slider's lowest
    // value, 10.
    EXPECT_EQ(AppSettings.EditObjectsLineBezierAlpha, 3);
    EXPECT_EQ(AppSettings.EditObjectsPencilAlpha, before.EditObjectsPencilAlpha);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(AppSettings.EditObjectsTextHLogFont.lfFaceName)),
              std::u16string(reinterpret_cast<const char16_t*>(before.EditObjectsTextHLogFont.lfFaceName)));
}

TEST_F(ObjectOptions, NumberListsShowTheSettingAndKeepItWhenAnotherControlChanges)
{
    AppSettings.EditObjectsRectangleLineWeight = 1;
    AppSettings.EditObjectsRectangleFill = 0;
    HWND panel = Open(kToolRectangle);
    EXPECT_EQ(SelectedText(panel, 1068), u"1");
    // Any change makes the panel store, and a list that could not show the 1 would now overwrite
    // it with something else.
    Click(panel, 1037);
    EXPECT_EQ(AppSettings.EditObjectsRectangleFill, 1);
    EXPECT_EQ(AppSettings.EditObjectsRectangleLineWeight, 1);
    // The list starts at 0 and goes up by one, so the entry's index is also the corner value.
    Choose(panel, 1069, 12); // corner 0 to 200
    EXPECT_EQ(AppSettings.EditObjectsRectangleCorner, 12);
    AppSettings.EditObjectsTextSize = 5;
    panel = Open(kToolText);
    EXPECT_EQ(SelectedText(panel, 1068), u"5");
    Click(panel, 1041);
    EXPECT_EQ(AppSettings.EditObjectsTextSize, 5);
    EXPECT_EQ(AppSettings.EditObjectsTextReflectionEffect, 1);
}

TEST_F(ObjectOptions, TheOpacityIsStoredWhenTheSliderIsReleasedAndLinesKeepTen)
{
    HWND panel = Open(kToolRectangle);
    AppSettings.EditObjectsRectangleAlpha = 255;
    // While the thumb is being dragged neither the setting nor the history may change; otherwise
    // one drag would fill the undo list with steps.
    Slide(panel, 1071, 100, SB_THUMBTRACK);
    EXPECT_EQ(AppSettings.EditObjectsRectangleAlpha, 255);
    EXPECT_EQ(host.history.GetStepCount(), 0u);
    Slide(panel, 1071, 100, SB_ENDSCROLL);
    EXPECT_EQ(AppSettings.EditObjectsRectangleAlpha, 100);
    EXPECT_EQ(host.history.GetStepCount(), 1u);
    struct Case
    {
        uint32_t tool;
        // The pointer to member lets one loop check a different setting for each line tool.
        int AppSettingsRecord::* alpha;
    } const lines[] = {{kToolLineBezier, &AppSettingsRecord::EditObjectsLineBezierAlpha},
                       {kToolArrowBezier, &AppSettingsRecord::EditObjectsArrowBezierAlpha},
                       {kToolPolyLine, &AppSettingsRecord::EditObjectsPolyLineAlpha}};
    for (const Case& c : lines)
    {
        panel = Open(c.tool);
        // The slider is asked for 0, but 10 is what gets stored: lines cannot be made fully
        // transparent here.
        Slide(panel, 1071, 0, SB_ENDSCROLL);
        EXPECT_EQ(AppSettings.*c.alpha, 10) << c.tool;
    }
}

TEST_F(ObjectOptions, TheTextEffectEnablesItsOutlines)
{
    struct Case
    {
        int effect;
        // first is the pair of controls 1070 and 1049, second the pair 1071 and 1050. Single needs
        // one outline, Double and Gradient need both, None and 3D need neither.
        bool first, second;
    } const cases[] = {{0, false, false}, {1, true, false}, {2, true, true}, {3, true, true}, {6, false, false}};
    for (const Case& c : cases)
    {
        AppSettings.EditObjectsTextEffect = c.effect;
        HWND panel = Open(kToolText);
        EXPECT_EQ(IsWindowEnabled(Item(panel, 1070)) != 0, c.first) << c.effect;
        EXPECT_EQ(IsWindowEnabled(Item(panel, 1049)) != 0, c.first) << c.effect;
        EXPECT_EQ(IsWindowEnabled(Item(panel, 1071)) != 0, c.second) << c.effect;
        EXPECT_EQ(IsWindowEnabled(Item(panel, 1050)) != 0, c.second) << c.effect;
        // Going to another tool in between makes the next Open a real change of tool, so the panel
        // starts from the new effect.
        editor.SelectTool(kToolSelect, false, true);
    }
    // Chosen in the list, the same rule follows at once.
    AppSettings.EditObjectsTextEffect = 0;
    HWND panel = Open(kToolText);
    Choose(panel, 1069, 2);
    EXPECT_EQ(AppSettings.EditObjectsTextEffect, 2);
    EXPECT_TRUE(IsWindowEnabled(Item(panel, 1071)));
}

// A plain TEST, as the function works on its arguments alone and needs no editor or window.
TEST(ObjectOptionColours, LinesDeriveTheirGradientAndOutline)
{
    struct Case
    {
        uint32_t colour;
        bool polyLine;
        uint32_t gradient, outline;
    } const cases[] = {
        {0x0000FF, false, 0x000066, 0xFFFFFF},
        {0xFFFFFF, false, 0x666666, 0x000000},
        {0x30AFFF, true, 0x004A79, 0x000000}, // the gradient's luminance 79 is not below 50
        {0x30AFFF, false, 0x004A79, 0x000000}, // luminance 184
        {0x000000, true, 0x000000, 0xFFFFFF},
    };
    for (const Case& c : cases)
    {
        const DerivedColours d = DeriveLineColours(c.colour, c.polyLine);
        EXPECT_EQ(d.gradient, c.gradient) << std::hex << c.colour;
        EXPECT_EQ(d.outline, c.outline) << std::hex << c.colour;
    }
}

TEST_F(ObjectOptions, AChosenLineColourSetsItsDerivedColoursAndACancelledOneStillAppliesOnce)
{
    HWND panel = Open(kToolLineBezier);
    chooser.answer = true;
    chooser.chosen = 0x0000FF;
    Click(panel, 1047);
    EXPECT_EQ(AppSettings.EditObjectsLineBezierColorFill, 0x0000FF);
    EXPECT_EQ(AppSettings.EditObjectsLineBezierColorGradient, 0x000066);
    EXPECT_EQ(AppSettings.EditObjectsLineBezierColorOutline, 0xFFFFFF);
    // Three settings change but the panel applies them together, as one undo step.
    EXPECT_EQ(host.history.GetStepCount(), 1u);
    chooser.answer = false;
    Click(panel, 1047);
    // Shows that the second click did reach the chooser, so the unchanged colour comes from the
    // cancel.
    EXPECT_EQ(chooser.asked, 2);
    EXPECT_EQ(AppSettings.EditObjectsLineBezierColorFill, 0x0000FF);
    EXPECT_EQ(host.history.GetStepCount(), 2u);
}

TEST_F(ObjectOptions, BoldStoresSevenHundredOrFourHundred)
{
    // Neither of the two stored weights. The first click switches bold on, so 550 counts as not
    // bold, and the second stores 400 and does not bring 550 back.
    AppSettings.EditObjectsHintHLogFont.lfWeight = 550;
    HWND panel = Open(kToolHint);
    Click(panel, 1037);
    EXPECT_EQ(AppSettings.EditObjectsHintHLogFont.lfWeight, 700);
    Click(panel, 1037);
    EXPECT_EQ(AppSettings.EditObjectsHintHLogFont.lfWeight, 400);
}

TEST_F(ObjectOptions, MirrorMirrorsTheCurrentPictureOnce)
{
    EditObject header;
    header.Rect = RECT{0, 0, 2, 1};
    BitmapObjectData d;
    d.Picture.Create(2, 1, 24, 0);
    // Red on the left and blue on the right. With two pixels a second mirroring would restore the
    // picture, so swapped colours also prove that it was not mirrored twice.
    SetPixel(d.Picture.dc, 0, 0, RGB(255, 0, 0));
    SetPixel(d.Picture.dc, 1, 0, RGB(0, 0, 255));
    ASSERT_TRUE(editor.objects.AddBitmap(header, &d));
    BitmapRequestMirror = 1;
    HWND panel = Open(kToolBitmap);
    EXPECT_EQ(BitmapRequestMirror, 0); // cleared when the panel opens
    Click(panel, 1047);
    const NImage& picture = editor.objects.At(0)->PayloadAs<BitmapObjectData>()->Picture;
    EXPECT_EQ(GetPixel(picture.dc, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(picture.dc, 1, 0), RGB(255, 0, 0));
    // The request is used up by the click; if it stayed at 1, the next change in the panel would
    // mirror the picture again.
    EXPECT_EQ(BitmapRequestMirror, 0);
}

TEST_F(ObjectOptions, ThePanelTakesItsWidthFromTheImageAreaAndGivesItBack)
{
    // 144 dpi is one and a half times 96, so the expected 405 pixels are a panel width of 270
    // scaled up. The old value is kept because the setting outlives the test.
    const int previous = SetDpi(144);
    HWND panel = Open(kToolEllipse);
    EXPECT_EQ(ImageAreaMargins.left, 405);
    RECT r{};
    GetWindowRect(panel, &r);
    EXPECT_EQ(r.right - r.left, 405);
    editor.SelectTool(kToolSelect, false, true);
    // The select panel is open now in its place.
    EXPECT_EQ(ImageAreaMargins.left, 405);
    // The close button leads to the select tool, so on that tool's own panel it is disabled.
    EXPECT_FALSE(IsWindowEnabled(Item(editor.OptionsPanel(), 1053)));
    editor.Activate();
    // With the edit tab off, selecting a tool reserves no room and the image area gets its left
    // edge back.
    host.editTab = false;
    editor.SelectTool(kToolSelect, false, true);
    EXPECT_EQ(ImageAreaMargins.left, 0);
    SetDpi(previous);
}

TEST_F(ObjectOptions, TheCloseButtonAsksForTheSelectTool)
{
    HWND panel = Open(kToolPencil);
    // Handles what opening the panel has queued, so that only messages from the close button are
    // counted below.
    Pump();
    SendMessageW(panel, WM_COMMAND, MAKEWPARAM(1053, BN_CLICKED), reinterpret_cast<LPARAM>(Item(panel, 1053)));
    MSG msg;
    bool asked = false;
    // PeekMessageW takes posted messages out of the queue, so this finds the command only if the
    // panel posts it to the main window. The command's number is in the low word.
    while (PeekMessageW(&msg, MainHwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        asked = asked || LOWORD(msg.wParam) == 40823;
    EXPECT_TRUE(asked);
}
} // namespace
