/*
 * Opens a single dialog with the skinned controls in the shipped default skin and compares what
 * the screen shows with the skin's own pictures and colour keys. SetUp loads the skin, makes the
 * control objects and then opens the dialog, whose initialisation callback attaches each object to
 * its template item. The tests put a control into a state, repaint it through Shown and compare
 * the pixel with PictureAt or GetSkinColor, so the expected colours follow the skin's files.
 * TearDown detaches the controls before the dialog, the objects and the skin go.
 */
#include "ControlTestSupport.h"

#include "ui/NButton.h"
#include "ui/NCheckBox.h"
#include "ui/NComboBox.h"
#include "ui/NEdit.h"
#include "ui/NStatic.h"
#include "ui/NTrackbar.h"

#include <filesystem>

using namespace uitest;

namespace
{
// Counts up from 500 to kTrack = 508, clear of IDOK (1) and IDCANCEL (2), which the two push
// buttons use in the same dialog.
enum : int
{
    kCheck = 500,
    kSwitch,
    kRadio,
    kGroup,
    kCombo,
    kEdit,
    kLabel,
    kLink,
    kTrack
};

// One dialog holding every skinned control, drawn in the shipped default skin.
class DefaultSkinControlsTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        InitCommonControls();
        RegisterBuiltInFormats();
        const std::string folder = TVQ_DEFAULT_SKIN_DIR;
        // Two levels above the skin's directory: /a/b/Default gives /a/tvq. The name has to be set
        // before LoadSkin, which is given a bare skin name and no directory.
        const std::string program = std::filesystem::path(folder).parent_path().parent_path().string() + "/tvq";
        SetModuleFileNameForTesting(std::u16string(program.begin(), program.end()));
        ASSERT_TRUE(app->GetSkin()->LoadSkin(u"Default"));
        skin = app->GetSkin();
        ok = std::make_unique<NButton>();
        cancel = std::make_unique<NButton>();
        check = std::make_unique<NCheckBox>();
        toggle = std::make_unique<NSwitchBox>();
        radio = std::make_unique<NRadioItem>();
        group = std::make_unique<NGroupBox>();
        combo = std::make_unique<NComboBox>();
        edit = std::make_unique<NEdit>();
        label = std::make_unique<NStatic>();
        link = std::make_unique<NHyperLink>();
        track = std::make_unique<NTrackbar>();
        // Positions and sizes here are dialog units, not pixels, which is why the tests ask the
        // windows for their client rectangles.
        dialog = std::make_unique<TestDialog>(
            Layout({Item(u"Button", u"Options", BS_GROUPBOX, 4, 4, 230, 150, kGroup),
                  Item(u"Button", u"OK", BS_PUSHBUTTON, 10, 130, 50, 14, IDOK),
                  Item(u"Button", u"Cancel", BS_PUSHBUTTON, 70, 130, 50, 14, IDCANCEL),
                  Item(u"Button", u"Check", BS_AUTOCHECKBOX, 10, 20, 70, 12, kCheck),
                  Item(u"Button", u"Switch", BS_AUTOCHECKBOX, 10, 36, 70, 12, kSwitch),
                  Item(u"Button", u"Radio", BS_AUTORADIOBUTTON, 10, 52, 70, 12, kRadio),
                  Item(u"ComboBox", u"", CBS_DROPDOWNLIST, 100, 20, 60, 60, kCombo),
                  Item(u"Edit", u"name", ES_AUTOHSCROLL, 100, 40, 60, 12, kEdit),
                  Item(u"Static", u"Label", 0, 100, 60, 60, 12, kLabel),
                  Item(u"Static", u"https://example.org", 0, 100, 76, 100, 12, kLink),
                  Item(u"msctls_trackbar32", u"", 0, 10, 100, 150, 20, kTrack)}));
        // Runs inside Open, from OnInitDialog, when the child windows exist; the control objects
        // must therefore be made before Open. The 1 passed for Cancel selects the icon cell that
        // the button test looks for.
        dialog->init = [&](HWND) {
            ok->AttachDlgButton(IDOK, dialog.get(), 0);
            cancel->AttachDlgButton(IDCANCEL, dialog.get(), 1);
            check->AttachDlgCheckBox(kCheck, dialog.get(), 0);
            toggle->AttachDlgCheckBox(kSwitch, dialog.get(), 0);
            radio->AttachDlgCheckBox(kRadio, dialog.get(), 0);
            group->AttachDlgItem(kGroup, dialog.get());
            combo->AttachDlgItem(kCombo, dialog.get());
            edit->AttachDlgItem(kEdit, dialog.get());
            label->AttachDlgItem(kLabel, dialog.get());
            link->AttachDlgItem(kLink, dialog.get());
            track->AttachDlgItem(kTrack, dialog.get());
        };
        ASSERT_NE(dialog->Open(), nullptr);
        combo->AddString(u"First");
        combo->SetCurSel(0);
        // The starting state the tests rely on: OK has the focus, and the pointer is in the
        // screen's corner, away from the controls. Pump handles the messages this causes before a
        // test reads pixels.
        SetFocus(ok->GetHwnd());
        MouseTo(0, 0);
        Pump();
    }
    void TearDown() override
    {
        // The objects let go of their windows while the dialog still exists; the dialog is
        // destroyed next and the objects after it.
        for (NWindow* w : std::initializer_list<NWindow*>{ok.get(), cancel.get(), check.get(), toggle.get(), radio.get(),
                                                          group.get(), combo.get(), edit.get(), label.get(), link.get(),
                                                          track.get()})
            if (w)
                w->Detach();
        dialog.reset();
        ok.reset(), cancel.reset(), check.reset(), toggle.reset(), radio.reset(), group.reset();
        combo.reset(), edit.reset(), label.reset(), link.reset(), track.reset();
        skin->UnloadSkin();
        SetModuleFileNameForTesting(u"");
        AppTest::TearDown();
    }
    static COLORREF Shown(HWND window, int x, int y)
    {
        // UpdateWindow paints the invalidated window before it returns, so the pixel shows the
        // control's present state without a turn of the message loop. The pixel comes from the
        // screen, so nothing may cover the window.
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
        return ClientPixel(window, x, y);
    }
    // Reads the expected colour from the loaded picture; a point outside it gives CLR_INVALID.
    static COLORREF PictureAt(const NImage& picture, int x, int y) { return GetPixel(picture.dc, x, y); }
    // The middle of the glyph cell index, as the control shows it.
    COLORREF GlyphShown(HWND window, int cellWidth, int cellHeight)
    {
        RECT r{};
        GetClientRect(window, &r);
        // The cell is centred vertically, or starts at 0 when the client area is too low for it. A
        // 16 pixel cell in a 20 pixel client area starts at 2 and is read at y = 10.
        const int top = r.bottom >= cellHeight ? (r.bottom - cellHeight) / 2 : 0;
        return Shown(window, cellWidth / 2, top + cellHeight / 2);
    }

    // Borrowed from the application object, so TearDown unloads it but does not delete it.
    NSkin* skin = nullptr;
    std::unique_ptr<TestDialog> dialog;
    std::unique_ptr<NButton> ok, cancel;
    std::unique_ptr<NCheckBox> check;
    std::unique_ptr<NSwitchBox> toggle;
    std::unique_ptr<NRadioItem> radio;
    std::unique_ptr<NGroupBox> group;
    std::unique_ptr<NComboBox> combo;
    std::unique_ptr<NEdit> edit;
    std::unique_ptr<NStatic> label;
    std::unique_ptr<NHyperLink> link;
    std::unique_ptr<NTrackbar> track;
};

TEST_F(DefaultSkinControlsTest, ButtonsShowTheRowOfEachState)
{
    HWND button = cancel->GetHwnd();
    RECT r{};
    GetClientRect(button, &r);
    // Rows are 24 pixels high: row(2) reads y = 24 * 2 + 3 = 51. The control is read at y = 3 too,
    // so both sides are the same distance below the top edge.
    auto row = [&](int n) { return PictureAt(skin->button, 12, 24 * n + 3); };
    EXPECT_EQ(Shown(button, r.right / 2, 3), row(0)); // normal
    // Cancel's width serves for OK as well, because the template gives both buttons the same size.
    EXPECT_EQ(Shown(ok->GetHwnd(), r.right / 2, 3), row(3)); // default with the focus, pulse at rest
    // With fading off, the hot row can be compared exactly as soon as the button counts as
    // hovered.
    cancel->SetFading(false);
    MouseOver(button);
    // The pointer's move arrives as messages, so the hover state has to be awaited before the
    // pixel is read.
    WaitFor([&] { return cancel->IsHovering(); });
    EXPECT_EQ(Shown(button, r.right / 2, 3), row(1)); // hot
    MouseTo(0, 0);
    WaitFor([&] { return !cancel->IsHovering(); });
    EnableWindow(button, FALSE);
    EXPECT_EQ(Shown(button, r.right / 2, 3), row(2)); // disabled
    // The icon cell left of the text.
    EnableWindow(button, TRUE);
    // The 16 pixel icon is centred vertically: a button 24 pixels high gives iconY = 4, and the
    // point read is (13, 12).
    const int iconX = 5, iconY = (r.bottom - 16) / 2;
    // The middle of icon cell 1, at x = 24, since cells are 16 pixels wide.
    const COLORREF cell = PictureAt(skin->buttonIcons, 16 + 8, 8);
    // GetPixel returns no alpha, so a black sample cannot be told from a transparent pixel; the
    // comparison is left out then.
    if (GetRValue(cell) + GetGValue(cell) + GetBValue(cell) > 0)
    {
        EXPECT_TRUE(Near(Shown(button, iconX + 8, iconY + 8), cell, 2));
    }
}

TEST_F(DefaultSkinControlsTest, TwoStateControlsShowTheCellOfTheirState)
{
    // The switch and the radio item are reached through NCheckBox pointers, so one loop covers the
    // three controls.
    struct Case
    {
        NCheckBox* control;
        const NImage* strip;
        int cellWidth, cellHeight;
    };
    const Case cases[] = {{check.get(), &skin->checkBox, skin->checkBoxCellWidth, skin->checkBoxCellHeight},
                          {toggle.get(), &skin->switchBox, skin->switchBoxCellWidth, skin->switchBoxCellHeight},
                          {radio.get(), &skin->radioItem, skin->radioItemCellWidth, skin->radioItemCellHeight}};
    for (const Case& c : cases)
    {
        ASSERT_GT(c.cellWidth, 0);
        HWND window = c.control->GetHwnd();
        for (int state : {0, 1})
        {
            c.control->SetCheck(state == 1);
            // The switch is read 6 pixels left of the middle when off and 6 right when on. With a
            // 32 pixel cell that is x = 10 or 22, and in the strip, where the checked cell comes
            // second, 10 or 32 + 22 = 54.
            const int x = c.cellWidth / 2 + (c.control == toggle.get() ? (state ? 6 : -6) : 0);
            const COLORREF expected = PictureAt(*c.strip, state * c.cellWidth + x, c.cellHeight / 2);
            RECT r{};
            GetClientRect(window, &r);
            const int top = r.bottom >= c.cellHeight ? (r.bottom - c.cellHeight) / 2 : 0;
            EXPECT_TRUE(Near(Shown(window, x, top + c.cellHeight / 2), expected, 2))
                << std::hex << Shown(window, x, top + c.cellHeight / 2) << " " << expected << " state " << state;
        }
    }
    // Clicking the check box shows its checked cell.
    check->SetCheck(false);
    // Real mouse input, starting from unchecked, so the state can only come from the click and not
    // from SetCheck.
    ClickAt(check->GetHwnd(), 3, 3);
    Pump();
    EXPECT_TRUE(check->GetCheck());
    // Width * 3 / 2 is the middle of the second cell: 24 for a cell 16 pixels wide.
    EXPECT_TRUE(Near(GlyphShown(check->GetHwnd(), skin->checkBoxCellWidth, skin->checkBoxCellHeight),
                     PictureAt(skin->checkBox, skin->checkBoxCellWidth * 3 / 2, skin->checkBoxCellHeight / 2), 2));
}

TEST_F(DefaultSkinControlsTest, FramesHeadsLabelsAndTheTrackBar)
{
    // The group frame's left edge.
    RECT g{};
    GetClientRect(group->GetHwnd(), &g);
    // Compared without tolerance, half way down the frame against y = 8 in the picture.
    EXPECT_EQ(Shown(group->GetHwnd(), 1, g.bottom / 2), PictureAt(skin->groupBox, 1, 8));
    // The combo box head: its frame in the head border colour.
    RECT c{};
    GetClientRect(combo->GetHwnd(), &c);
    EXPECT_EQ(Shown(combo->GetHwnd(), c.right / 2, 0), skin->GetSkinColor(u"AppComboBoxHeadBorderColor"));
    // The head keeps its border colour when the combo box is disabled.
    EnableWindow(combo->GetHwnd(), FALSE);
    EXPECT_EQ(Shown(combo->GetHwnd(), c.right / 2, 0), skin->GetSkinColor(u"AppComboBoxHeadBorderColor"));
    // A label on the skin's window background.
    RECT l{};
    GetClientRect(label->GetHwnd(), &l);
    // The bottom right corner lies away from the short left-aligned text, so it shows the
    // background.
    EXPECT_EQ(Shown(label->GetHwnd(), l.right - 1, l.bottom - 1), skin->GetSkinColor(u"AppWindowBackColor"));
    // The track bar's thumb from the skin.
    RECT thumb{};
    // The thumb's rectangle comes in client coordinates and gives the x to read; the y is the
    // middle of the track bar.
    SendMessageW(track->GetHwnd(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    RECT t{};
    GetClientRect(track->GetHwnd(), &t);
    EXPECT_EQ(Shown(track->GetHwnd(), (thumb.left + thumb.right) / 2, t.bottom / 2),
              PictureAt(skin->trackBarThumb, skin->trackBarThumb.width / 2, skin->trackBarThumb.height / 2));
}
} // namespace
