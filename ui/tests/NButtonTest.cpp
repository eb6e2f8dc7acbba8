/*
 * Checks the looks of skinned buttons and trackbars in a real dialog: default pulse, hover fade,
 * tool tip, toggle pictures, own strips and link look. Open builds the dialog and attaches the
 * wrappers while it initialises; a test then moves focus or mouse, or sends messages, and compares
 * pixels with the rows of the plain skin. Fades take their alpha from the clock, not from the
 * number of timer messages, so a test stops the clock, advances it and sends one WM_TIMER to have
 * the alpha worked out again. Timer 1 drives the hover fade, timer 2 the pulse.
 */
#include "ControlTestSupport.h"

#include "ui/NButton.h"
#include "ui/NTrackbar.h"

using namespace uitest;

namespace
{
// The expected colour of a blend, per channel and rounded down: alpha 0 gives under, 255 gives
// over. For 0 under 255 at alpha 127 it gives 127.
COLORREF Mix(COLORREF under, COLORREF over, int alpha)
{
    auto m = [&](int u, int o) { return (o * alpha + u * (255 - alpha)) / 255; };
    return RGB(m(GetRValue(under), GetRValue(over)), m(GetGValue(under), GetGValue(over)),
               m(GetBValue(under), GetBValue(over)));
}

class ButtonTest : public ControlTest
{
protected:
    // A small cancelWidth, in dialog units, makes the button too narrow for its caption, which the
    // tool tip test needs. The focus starts on OK, so its pulse is at rest until a test moves the
    // focus away.
    void Open(short cancelWidth = 60)
    {
        ok = std::make_unique<NButton>();
        cancel = std::make_unique<NButton>();
        dialog = std::make_unique<TestDialog>(
            Layout({Item(u"Button", u"OK", BS_PUSHBUTTON, 10, 10, 60, 14, IDOK),
                  Item(u"Button", u"Cancel and close", BS_PUSHBUTTON, 10, 40, cancelWidth, 14, IDCANCEL),
                  Item(u"msctls_trackbar32", u"", 0, 10, 70, 120, 20, 300)}));
        dialog->init = [&](HWND) {
            NImage black(600, 400, 24, RGB(0, 0, 0));
            dialog->SetBackgroundImage(black);
            ok->AttachDlgButton(IDOK, dialog.get(), -1);
            cancel->AttachDlgButton(IDCANCEL, dialog.get(), -1);
        };
        ASSERT_NE(dialog->Open(), nullptr);
        SetFocus(dialog->Item(IDOK));
        Pump();
    }
    // The wrappers let go of their controls before the dialog goes. The null checks are for tests
    // that do not call Open, such as the toggle test.
    void TearDown() override
    {
        if (ok)
            ok->Detach();
        if (cancel)
            cancel->Detach();
        ok.reset();
        cancel.reset();
        dialog.reset();
        ControlTest::TearDown();
    }
    // UpdateWindow paints what is still pending, so the pixel is current. It is read 2 pixels
    // below the top edge, away from the caption in the middle.
    static COLORREF Middle(HWND window)
    {
        UpdateWindow(window);
        RECT r{};
        GetClientRect(window, &r);
        return ClientPixel(window, r.right / 2, 2);
    }

    PlatformTestClock clock;
    std::unique_ptr<TestDialog> dialog;
    std::unique_ptr<NButton> ok, cancel;
};

TEST_F(ButtonTest, OkPulsesFromTheClockUntilItHasTheFocusCancelDoesNot)
{
    clock.Stop();
    Open();
    EXPECT_TRUE(ok->HasDefaultGlow());
    EXPECT_FALSE(cancel->HasDefaultGlow());
    EXPECT_EQ(cancel->GetFadeAlpha(), 255);
    // Focus stops the pulse; losing it starts it again, falling from the default look.
    SetFocus(dialog->Item(IDCANCEL));
    Pump();
    EXPECT_EQ(ok->GetFadeAlpha(), 0);
    struct Step
    {
        int advance, alpha;
    };
    // Falling from the default look: it starts at 255 and turns to rising, 800 ms each way.
    SendMessageW(ok->GetHwnd(), WM_TIMER, 2, 0);
    EXPECT_EQ(ok->GetFadeAlpha(), 255);
    // After the first tick the alpha rises from 0. 400 ms give 400 * 255 / 800 = 127, 800 ms give
    // 255 and turn it round. Falling for 200 ms takes off 63 and leaves 192, the full 800 ms reach
    // 0, and 100 ms of the next rise give 31.
    const Step steps[] = {{400, 127}, {400, 255}, {200, 255 - 200 * 255 / 800}, {600, 0}, {100, 100 * 255 / 800}};
    for (const Step& s : steps)
    {
        clock.Advance(s.advance);
        SendMessageW(ok->GetHwnd(), WM_TIMER, 2, 0);
        EXPECT_EQ(ok->GetFadeAlpha(), s.alpha) << s.advance;
    }
    // The screen shows the blend of the hot look over the default look.
    clock.Advance(300);
    SendMessageW(ok->GetHwnd(), WM_TIMER, 2, 0);
    const int alpha = ok->GetFadeAlpha();
    EXPECT_TRUE(Near(Middle(ok->GetHwnd()), Mix(PlainSkin::Row(1), PlainSkin::Row(3), alpha), 4))
        << std::hex << Middle(ok->GetHwnd()) << " alpha " << std::dec << alpha;
    SetFocus(ok->GetHwnd());
    Pump();
    EXPECT_EQ(ok->GetFadeAlpha(), 255);
}

TEST_F(ButtonTest, HoverFadesInAQuarterSecondAndLeavingFadesBack)
{
    Open();
    MouseOver(cancel->GetHwnd());
    WaitFor([&] { return cancel->IsHovering(); });
    // Stopped only after the real hover has come, as that fade began at an unknown moment of the
    // running clock.
    clock.Stop();
    // The fade starts again from the stopped clock.
    SendMessageW(cancel->GetHwnd(), WM_MOUSEHOVER, 0, 0);
    clock.Advance(125);
    SendMessageW(cancel->GetHwnd(), WM_TIMER, 1, 0);
    // The fade lasts 250 ms: 125 * 255 / 250 is 127 after rounding down. The next 200 ms make 325
    // in total, past the end, and the alpha stays at 255.
    EXPECT_EQ(cancel->GetFadeAlpha(), 127);
    EXPECT_TRUE(Near(Middle(cancel->GetHwnd()), Mix(PlainSkin::Row(0), PlainSkin::Row(1), 127), 4))
        << std::hex << Middle(cancel->GetHwnd());
    clock.Advance(200);
    SendMessageW(cancel->GetHwnd(), WM_TIMER, 1, 0);
    EXPECT_EQ(cancel->GetFadeAlpha(), 255);
    EXPECT_EQ(Middle(cancel->GetHwnd()), PlainSkin::Row(1));
    // Leaving: the hot look fades back to the normal one.
    SendMessageW(cancel->GetHwnd(), WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(cancel->IsHovering());
    // No time has passed since leaving, so the alpha is 0 and the old look, the hot one, still
    // shows in full. The normal look is complete 250 ms later.
    SendMessageW(cancel->GetHwnd(), WM_TIMER, 1, 0);
    EXPECT_EQ(cancel->GetFadeAlpha(), 0);
    EXPECT_EQ(Middle(cancel->GetHwnd()), PlainSkin::Row(1));
    clock.Advance(250);
    SendMessageW(cancel->GetHwnd(), WM_TIMER, 1, 0);
    EXPECT_EQ(Middle(cancel->GetHwnd()), PlainSkin::Row(0));
    clock.Run();
}

TEST_F(ButtonTest, WithoutFadingHoverShowsAtOnceAndDisabledNeverFades)
{
    Open();
    cancel->SetFading(false);
    MouseOver(cancel->GetHwnd());
    WaitFor([&] { return cancel->IsHovering(); });
    EXPECT_EQ(Middle(cancel->GetHwnd()), PlainSkin::Row(1));
    MouseTo(0, 0);
    WaitFor([&] { return !cancel->IsHovering(); });
    EXPECT_EQ(Middle(cancel->GetHwnd()), PlainSkin::Row(0));
    // Disabled, with fading on and the mouse over it: the disabled row.
    cancel->SetFading(true);
    EnableWindow(cancel->GetHwnd(), FALSE);
    InvalidateRect(cancel->GetHwnd(), nullptr, TRUE);
    EXPECT_EQ(Middle(cancel->GetHwnd()), PlainSkin::Row(2));
}

TEST_F(ButtonTest, ANarrowButtonShowsItsCaptionInAToolTipAtItsCorner)
{
    Open(24);
    ASSERT_TRUE(cancel->CreateToolTip(true));
    HWND tip = cancel->GetToolTip().GetHwnd();
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(IsWindowVisible(tip));
    MouseOver(cancel->GetHwnd());
    WaitFor([&] { return cancel->IsHovering(); });
    RECT b0{};
    GetWindowRect(cancel->GetHwnd(), &b0);
    ASSERT_TRUE(IsWindowVisible(tip)) << cancel->GetToolTip().TextWidth() << " " << b0.right - b0.left << " "
                                      << std::hex << GetWindowLongW(tip, GWL_STYLE);
    RECT button{}, shown{};
    GetWindowRect(cancel->GetHwnd(), &button);
    GetWindowRect(tip, &shown);
    EXPECT_EQ(shown.left, button.left);
    EXPECT_EQ(shown.top, button.bottom);
    EXPECT_GE(shown.right - shown.left, 100);
    EXPECT_GE(shown.bottom - shown.top, 30);
    EXPECT_TRUE(GetWindowLongW(tip, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // The tool tip's text keeps its size for the same words in other letters.
    const int width = cancel->GetToolTip().TextWidth();
    // Texts are compared without regard to case: the call succeeds, but the window keeps the old
    // words and the measured width. A null text is refused.
    EXPECT_TRUE(cancel->GetToolTip().SetText(u"CANCEL AND CLOSE"));
    WCHAR text[64] = {};
    GetWindowTextW(tip, text, 64);
    EXPECT_EQ(std::u16string(text), u"Cancel and close");
    EXPECT_EQ(cancel->GetToolTip().TextWidth(), width);
    EXPECT_FALSE(cancel->GetToolTip().SetText(nullptr));
    MouseTo(0, 0);
    WaitFor([&] { return !cancel->IsHovering(); });
    EXPECT_FALSE(IsWindowVisible(tip));
    // A button wide enough for its caption shows none.
    ASSERT_TRUE(ok->CreateToolTip(true));
    MouseOver(ok->GetHwnd());
    WaitFor([&] { return ok->IsHovering(); });
    EXPECT_FALSE(IsWindowVisible(ok->GetToolTip().GetHwnd()));
    // Passing false takes the tool tip away again, and its handle becomes null.
    EXPECT_TRUE(ok->CreateToolTip(false));
    EXPECT_EQ(ok->GetToolTip().GetHwnd(), nullptr);
}

TEST_F(ButtonTest, ToggleButtonsShowOneCellInFourOrientations)
{
    // Normal look on the left (red), hot look on the right (green).
    NImage picture(20, 10, 24, RGB(200, 0, 0));
    picture.FillRect(10, 0, 10, 10, RGB(0, 200, 0));
    NButtonToggle toggle;
    NImage target;
    // Modes 0 to 3 are the valid orientations; 4 and -1 lie just outside and give black. State 64
    // selects the right, hot cell, state 0 the left one.
    for (int mode : {0, 1, 2, 3, 4, -1})
    {
        toggle.SetToggleImage(picture, mode);
        for (UINT state : {0u, 64u})
        {
            // A fresh colour that no case expects, so the black of an invalid mode must have been
            // painted by DrawOwn. The centre and a corner are read to show that one cell fills the
            // whole rectangle.
            target.Create(30, 30, 24, RGB(1, 2, 3));
            toggle.DrawOwn(nullptr, target.dc, state, RECT{0, 0, 30, 30}, -1);
            const COLORREF expected = (mode < 0 || mode > 3) ? RGB(0, 0, 0) : state ? RGB(0, 200, 0) : RGB(200, 0, 0);
            EXPECT_EQ(GetPixel(target.dc, 15, 15), expected) << mode << " " << state;
            EXPECT_EQ(GetPixel(target.dc, 1, 28), expected) << mode << " " << state;
        }
    }
}

TEST_F(ButtonTest, OwnStripsAndLinkLook)
{
    Open();
    NImage strip(24, 120, 24, 0);
    // Row r is 24 pixels high and has its own colour; row 0, the normal look, is RGB(0, 100, 200).
    for (int r = 0; r < 5; ++r)
        strip.FillRect(0, r * 24, 24, 24, RGB(10 * r, 100, 200 - 10 * r));
    cancel->SetBackgroundStrip(strip);
    cancel->SetFading(false);
    InvalidateRect(cancel->GetHwnd(), nullptr, TRUE);
    EXPECT_EQ(Middle(cancel->GetHwnd()), RGB(0, 100, 200));
    // Link look: no frame, the dialog's background (none here: black), custom colours.
    cancel->SetLinkStyle(true);
    cancel->SetTextColours(RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9));
    InvalidateRect(cancel->GetHwnd(), nullptr, TRUE);
    EXPECT_EQ(Middle(cancel->GetHwnd()), RGB(0, 0, 0));
    // A swatch on a hidden button is only stored.
    ShowWindow(cancel->GetHwnd(), SW_HIDE);
    cancel->SetSwatchColour(RGB(9, 8, 7));
    EXPECT_EQ(cancel->GetSwatchColour(), RGB(9, 8, 7));
}

TEST_F(ButtonTest, TrackBarsGiveTheFocusAndKeysToTheirParentAndFadeWhenDisabled)
{
    Open();
    NTrackbar track;
    ASSERT_TRUE(track.AttachDlgItem(300, dialog.get()));
    HWND bar = track.GetHwnd();
    SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    RECT r{};
    GetClientRect(bar, &r);
    ClickAt(bar, r.right / 2, r.bottom / 2);
    Pump();
    EXPECT_NE(GetFocus(), bar);
    // Emptied before each message, so that Saw cannot find one from an earlier step.
    dialog->seen.clear();
    SendMessageW(bar, WM_KEYDOWN, VK_RIGHT, 0);
    Pump();
    EXPECT_TRUE(dialog->Saw(WM_KEYDOWN));
    dialog->seen.clear();
    // The wheel distance is the signed high word of wParam; the cast to WORD keeps the low 16 bits
    // of -120.
    SendMessageW(bar, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    Pump();
    EXPECT_TRUE(dialog->Saw(WM_MOUSEWHEEL));
    // The channel in the skin's picture, then at constant alpha 80 once disabled.
    InvalidateRect(bar, nullptr, FALSE);
    UpdateWindow(bar);
    const COLORREF enabled = ClientPixel(bar, 3, r.bottom / 2);
    EXPECT_EQ(enabled, PlainSkin::kChannel);
    EnableWindow(bar, FALSE);
    InvalidateRect(bar, nullptr, FALSE);
    UpdateWindow(bar);
    const COLORREF disabled = ClientPixel(bar, 3, r.bottom / 2);
    // Alpha 80 over the black background: green is 128 * 80 / 255 = 40, blue 240 * 80 / 255 = 75,
    // and red stays 0.
    EXPECT_TRUE(Near(disabled, RGB(0, 0x80 * 80 / 255, 0xF0 * 80 / 255))) << std::hex << disabled;
    // The local wrapper lets go of the bar while the dialog is still open; TearDown closes the
    // dialog later.
    track.Detach();
}
} // namespace
