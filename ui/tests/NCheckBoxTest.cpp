/*
 * Checks skinned check boxes, radio items, switches and group boxes in a real dialog. SetUp
 * attaches a wrapper to each control during initialisation; tests then click, press keys or send
 * messages, and compare the wrapper's check state with the glyph on the screen. The wrappers keep
 * the check themselves, so clicks follow their rules and not those of the standard buttons. Where
 * double clicks or fades matter, a test stops the clock and advances it by hand.
 */
#include "ControlTestSupport.h"

#include "ui/NCheckBox.h"

using namespace uitest;

namespace
{
constexpr int kCheck = 200, kRadio = 201, kSwitch = 202, kGroup = 203;

class CheckBoxTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        check = std::make_unique<NCheckBox>();
        radio = std::make_unique<NRadioItem>();
        toggle = std::make_unique<NSwitchBox>();
        group = std::make_unique<NGroupBox>();
        dialog = std::make_unique<TestDialog>(
            Layout({Item(u"Button", u"Group", BS_GROUPBOX, 4, 4, 200, 120, kGroup),
                  Item(u"Button", u"Check", BS_AUTOCHECKBOX, 10, 20, 80, 12, kCheck),
                  Item(u"Button", u"Radio", BS_AUTORADIOBUTTON, 10, 40, 80, 12, kRadio),
                  Item(u"Button", u"Switch", BS_AUTOCHECKBOX, 10, 60, 80, 12, kSwitch)}));
        dialog->init = [&](HWND) {
            // The last argument is the first check state: 0 leaves the box and the switch
            // unchecked, 1 starts the radio item checked.
            check->AttachDlgCheckBox(kCheck, dialog.get(), 0);
            radio->AttachDlgCheckBox(kRadio, dialog.get(), 1);
            toggle->AttachDlgCheckBox(kSwitch, dialog.get(), 0);
            group->AttachDlgItem(kGroup, dialog.get());
        };
        ASSERT_NE(dialog->Open(), nullptr);
    }
    void TearDown() override
    {
        // The wrappers are detached while the dialog still lives. SetUp makes the four objects
        // before its ASSERT, so none of these pointers is null even if the dialog failed to open.
        for (NWindow* w : std::initializer_list<NWindow*>{check.get(), radio.get(), toggle.get(), group.get()})
            w->Detach();
        check.reset(), radio.reset(), toggle.reset(), group.reset();
        dialog.reset();
        ControlTest::TearDown();
    }
    void Click(HWND window)
    {
        RECT r{};
        GetClientRect(window, &r);
        ClickAt(window, 4, r.bottom / 2);
        Pump();
    }
    // Reads a pixel 8 from the left at half height, inside the glyph, after painting what is
    // pending.
    static COLORREF Glyph(HWND window)
    {
        UpdateWindow(window);
        RECT r{};
        GetClientRect(window, &r);
        return ClientPixel(window, 8, r.bottom / 2);
    }

    std::unique_ptr<TestDialog> dialog;
    std::unique_ptr<NCheckBox> check;
    std::unique_ptr<NRadioItem> radio;
    std::unique_ptr<NSwitchBox> toggle;
    std::unique_ptr<NGroupBox> group;
};

TEST_F(CheckBoxTest, ClicksFlipTheCheckAndTheGlyphFollows)
{
    PlatformTestClock clock;
    clock.Stop(); // clicks a second apart are two clicks, clicks at one moment a double click
    HWND box = check->GetHwnd();
    // The low four bits hold the button type. Attaching has replaced BS_AUTOCHECKBOX by
    // BS_OWNERDRAW, so Windows no longer flips or draws the check.
    EXPECT_EQ(GetWindowLongW(box, GWL_STYLE) & 0xF, static_cast<LONG>(BS_OWNERDRAW));
    EXPECT_FALSE(check->GetCheck());
    EXPECT_EQ(Glyph(box), PlainSkin::kUnchecked);
    Click(box);
    EXPECT_TRUE(check->GetCheck());
    EXPECT_EQ(Glyph(box), PlainSkin::kChecked);
    clock.Advance(1000);
    Click(box);
    EXPECT_FALSE(check->GetCheck());
    EXPECT_EQ(Glyph(box), PlainSkin::kUnchecked);
    // A double click: both releases and the double click itself flip it.
    clock.Advance(1000);
    // Starting unchecked, the first release checks it, the double click message unchecks it and
    // the second release checks it again: three flips, so it ends checked.
    Click(box);
    Click(box);
    EXPECT_TRUE(check->GetCheck());
    clock.Advance(1000);
    POINT p{4, 5};
    ClientToScreen(box, &p);
    // The keyboard: Space flips it too.
    SetFocus(box);
    Key(VK_SPACE);
    Pump();
    EXPECT_FALSE(check->GetCheck());
    // A press that began outside the control does not flip it when released on it.
    RECT dialogRect{};
    GetClientRect(dialog->GetHwnd(), &dialogRect);
    POINT outside{dialogRect.right - 5, dialogRect.bottom - 5};
    ClientToScreen(dialog->GetHwnd(), &outside);
    // The queue is emptied after each step, so the press is handled outside the control before the
    // mouse moves onto it.
    for (auto step : std::initializer_list<std::function<void()>>{
             [&] { MouseTo(outside.x, outside.y); }, [] { MouseButton(MOUSEEVENTF_LEFTDOWN); },
             [&] { MouseTo(p.x, p.y); }, [] { MouseButton(MOUSEEVENTF_LEFTUP); }})
    {
        step();
        Pump();
    }
    EXPECT_FALSE(check->GetCheck());
    // The owner sets it.
    check->SetCheck(true);
    EXPECT_TRUE(check->GetCheck());
    clock.Run();
}

TEST_F(CheckBoxTest, AClickOnACheckedRadioItemUnchecksIt)
{
    EXPECT_TRUE(radio->GetCheck());
    EXPECT_EQ(Glyph(radio->GetHwnd()), PlainSkin::kChecked);
    // A standard radio button would stay checked when clicked; this one flips like a check box.
    Click(radio->GetHwnd());
    EXPECT_FALSE(radio->GetCheck());
    EXPECT_EQ(Glyph(radio->GetHwnd()), PlainSkin::kUnchecked);
}

TEST_F(CheckBoxTest, DisabledControlsDrawTheGlyphFaded)
{
    EnableWindow(check->GetHwnd(), FALSE);
    InvalidateRect(check->GetHwnd(), nullptr, TRUE);
    const COLORREF glyph = Glyph(check->GetHwnd());
    EXPECT_NE(glyph, PlainSkin::kUnchecked);
    // The unchecked glyph is blended at alpha 100 over the background, which keeps 155 of 255. Red
    // is (144 * 100 + 32 * 155) / 255 = 75, green 35 and blue 45.
    EXPECT_TRUE(Near(glyph, RGB((0x90 * 100 + 0x20 * 155) / 255, (0x10 * 100 + 0x30 * 155) / 255,
                                (0x10 * 100 + 0x40 * 155) / 255)))
        << std::hex << glyph;
    // Clicks do not reach a disabled control.
    Click(check->GetHwnd());
    EXPECT_FALSE(check->GetCheck());
}

TEST_F(CheckBoxTest, SwitchesFadeOverAQuarterSecondOnlyWithFading)
{
    PlatformTestClock clock;
    clock.Stop();
    HWND window = toggle->GetHwnd();
    SendMessageW(window, WM_MOUSEHOVER, 0, 0);
    EXPECT_EQ(toggle->GetFadeAlpha(), 255); // fading off: nothing to fade
    toggle->SetFading(true);
    // Leaving first makes the next hover a new one, whose fade starts at the stopped clock.
    SendMessageW(window, WM_MOUSELEAVE, 0, 0);
    SendMessageW(window, WM_MOUSEHOVER, 0, 0);
    struct Step
    {
        int advance, alpha;
    };
    // The advances add up: 100 ms give 100 * 255 / 250 = 102, 200 ms give 204, 250 ms give 255.
    // After 750 ms the alpha is still held at 255.
    for (const Step& s : {Step{0, 0}, Step{100, 102}, Step{100, 204}, Step{50, 255}, Step{500, 255}})
    {
        clock.Advance(s.advance);
        SendMessageW(window, WM_TIMER, 1, 0);
        EXPECT_EQ(toggle->GetFadeAlpha(), s.alpha) << s.advance;
    }
    SendMessageW(window, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(toggle->GetFadeAlpha(), 255);
    clock.Run();
}

TEST_F(CheckBoxTest, FontsFollowTheStyleFlagsOnlyWhenThereIsAFont)
{
    check->SetBold(true);
    ASSERT_NE(check->GetOwnFont(), nullptr);
    LOGFONTW bold{}, normal{};
    GetObjectW(check->GetOwnFont(), sizeof(bold), &bold);
    check->SetBold(false);
    // The font is asked for again after each change, as a handle fetched earlier may no longer be
    // the one in use. Bold and normal differ in weight, not in height or face.
    GetObjectW(check->GetOwnFont(), sizeof(normal), &normal);
    EXPECT_EQ(bold.lfWeight, 700);
    EXPECT_EQ(normal.lfWeight, 400);
    EXPECT_EQ(bold.lfHeight, normal.lfHeight);
    EXPECT_EQ(std::u16string(bold.lfFaceName), std::u16string(normal.lfFaceName));
    check->SetItalic(true);
    check->SetUnderline(true);
    LOGFONTW styled{};
    GetObjectW(check->GetOwnFont(), sizeof(styled), &styled);
    EXPECT_TRUE(styled.lfItalic && styled.lfUnderline);
    // A control made in code has no font: none is made.
    NCheckBox made;
    // Windows gives a new control no font until WM_SETFONT is sent, so the wrapper has nothing to
    // derive a bold one from.
    ASSERT_NE(made.Create(dialog->GetHwnd(), u"Made"), nullptr);
    EXPECT_EQ(GetWindowLongW(made.GetHwnd(), GWL_STYLE) & 0xF, static_cast<LONG>(BS_OWNERDRAW));
    made.SetBold(true);
    EXPECT_EQ(made.GetOwnFont(), nullptr);
}

TEST_F(CheckBoxTest, TheGroupBoxIsDisabledBelowItsSiblingsAndDrawsItsFrame)
{
    HWND frame = group->GetHwnd();
    // Disabled, the frame takes no mouse input that is meant for the controls inside it.
    EXPECT_FALSE(IsWindowEnabled(frame));
    EXPECT_TRUE(GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    // The template lists the group box first, so its place behind its siblings comes from
    // attaching it.
    EXPECT_EQ(GetWindow(frame, GW_HWNDNEXT), nullptr); // the bottom of the z-order
    InvalidateRect(frame, nullptr, TRUE);
    UpdateWindow(frame);
    RECT r{};
    GetClientRect(frame, &r);
    EXPECT_EQ(ClientPixel(frame, 1, r.bottom - 2), PlainSkin::kGroup);
    EXPECT_EQ(ClientPixel(frame, r.right / 2, r.bottom - 2), PlainSkin::kGroup);
    // Commands without a notification code are answered 0.
    EXPECT_EQ(group->OnCommand(5, 0), 0);
}
} // namespace
