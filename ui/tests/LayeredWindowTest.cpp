/*
 * Checks on the screen that layered windows and buttons show their picture at the alpha asked for,
 * refuse what they cannot show, and pass clicks on. An Owner lies beneath: its white surface
 * shines through and its log tells where input landed. A test puts the layered window over it with
 * Place, draws it with UpdateLayered, then reads pixels or the log. Messages must be pumped
 * between an action and its check. The button tests send timer messages by hand, so hover polls
 * and fade steps come at chosen moments.
 */
#include "LayeredTestSupport.h"

#include "ui/NWindowLayered.h"

#include <string>

using namespace uitest;

namespace
{
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(200, 0, 0);

// An owner window, white, that records what it receives.
struct Owner
{
    Owner(int x, int y, int w, int h)
    {
        handle = window.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr);
        UpdateWindow(handle);
        PumpQuiet();
    }
    bool Got(UINT message) const
    {
        for (const Event& e : *window.log)
            if (e.what == "w:msg" && e.message == message)
                return true;
        return false;
    }
    // Compares the full wParam, not its low word. WM_COMMAND carries the notification code in the
    // high word, so a match also means that this code is 0.
    bool GotCommand(WPARAM id) const
    {
        for (const Event& e : *window.log)
            if (e.what == "w:OnCommand" && e.wParam == id)
                return true;
        return false;
    }
    RecordingWindow window;
    HWND handle = nullptr;
};

// HWND_TOP puts the window above its owner, so a pixel read inside its rectangle belongs to it or
// shines through it.
void Place(HWND window, int x, int y, int w, int h)
{
    SetWindowPos(window, HWND_TOP, x, y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    PumpQuiet();
}

class DebugText
{
public:
    DebugText()
    {
        // The sink refers to this object, so the destructor has to replace it before the string is
        // gone.
        SetDebugOutputSinkForTesting([this](std::u16string_view text) { all += text; });
    }
    ~DebugText() { SetDebugOutputSinkForTesting({}); }
    std::u16string all;
};

// Walks one window through its life: UpdateLayered answers false without a picture, with an empty
// client area, without the layered style and after Destroy, and true once picture and size are
// there.
TEST_F(LayeredTest, UpdateLayeredClampsTheAlphaAndRefusesWhatItCannotShow)
{
    Owner owner(100, 100, 200, 150);
    NWindowLayered layered;
    ASSERT_NE(layered.Create(owner.handle), nullptr);
    HWND handle = layered.GetHwnd();
    EXPECT_TRUE(GetWindowLongW(handle, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(handle, GWL_STYLE)) & (WS_POPUP | WS_CHILD), WS_POPUP);
    EXPECT_EQ(layered.targetWindow, nullptr);
    Place(handle, 120, 120, 40, 30);
    // No picture yet.
    EXPECT_FALSE(layered.UpdateLayered(255));

    ASSERT_TRUE(layered.picture.Create(40, 30, 32, kRed));
    // Channel 4 is the alpha channel. With 255 in it the picture is opaque, so the colour on the
    // screen depends on the alpha given to UpdateLayered.
    layered.picture.FillChannel(4, 255);
    struct Case
    {
        int alpha;
        COLORREF expected;
    };
    // The alpha is clamped to 0..255: 300 draws like 255, and -5 like 0, where the owner's white
    // shows. At 128 red becomes (200 * 128 + 255 * 127) / 255 = 227, green and blue 255 * 127 /
    // 255 = 127.
    for (const Case& c : {Case{300, kRed}, Case{-5, kWhite}, Case{128, RGB(227, 127, 127)}, Case{255, kRed}})
    {
        EXPECT_TRUE(layered.UpdateLayered(c.alpha)) << c.alpha;
        PumpQuiet();
        EXPECT_TRUE(Near(ScreenPixel(130, 130), c.expected, 3)) << c.alpha << " " << std::hex << ScreenPixel(130, 130);
        EXPECT_TRUE(IsWindow(handle));
    }

    // An empty client area, and one of 2^20 pixels: refused or shown, never a crash.
    SetWindowPos(handle, nullptr, 0, 0, 0, 30, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(layered.UpdateLayered(255));
    SetWindowPos(handle, nullptr, 0, 0, 1 << 20, 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    layered.UpdateLayered(255);
    EXPECT_TRUE(IsWindow(handle));

    // The system refuses a window that is no longer layered: false, and the error in the log.
    SetWindowPos(handle, nullptr, 0, 0, 40, 30, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowLongW(handle, GWL_EXSTYLE, GetWindowLongW(handle, GWL_EXSTYLE) & ~static_cast<LONG>(WS_EX_LAYERED));
    // Made just before the call under test, so the log holds nothing from the refusals above.
    DebugText log;
    EXPECT_FALSE(layered.UpdateLayered(255));
    EXPECT_NE(log.all.find(u"NWindowLayered UpdateLayered failed: 87, The parameter is incorrect."),
              std::u16string::npos);

    layered.Destroy();
    EXPECT_FALSE(layered.UpdateLayered(255));
}

TEST_F(LayeredTest, ClicksGoToTheParentOrToTheTarget)
{
    Owner owner(100, 100, 200, 150);
    // Lies away from the cursor at (130, 130), so a click gets here by being passed on, not by
    // falling on it.
    Owner target(400, 100, 50, 50);
    NWindowLayered layered;
    ASSERT_NE(layered.Create(owner.handle), nullptr);
    Place(layered.GetHwnd(), 120, 120, 40, 30);
    layered.picture.Create(40, 30, 32, kRed);
    // Opaque pixels make the layered window itself take the clicks. Transparent ones would let
    // them fall through to the owner, which would show nothing about passToParent.
    layered.picture.FillChannel(4, 255);
    layered.UpdateLayered(255);
    PumpQuiet();

    layered.passToParent = 1;
    MoveCursor(130, 130);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpUntil(owner.handle, WM_LBUTTONUP);
    EXPECT_TRUE(owner.Got(WM_LBUTTONDOWN));

    layered.passToParent = 0;
    layered.targetWindow = target.handle;
    SendMouse(MOUSEEVENTF_RIGHTDOWN);
    SendMouse(MOUSEEVENTF_RIGHTUP);
    PumpUntil(target.handle, WM_RBUTTONUP);
    EXPECT_TRUE(target.Got(WM_RBUTTONDOWN));
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpUntil(target.handle, WM_LBUTTONUP);
    EXPECT_TRUE(target.Got(WM_LBUTTONDOWN));
}

TEST_F(LayeredTest, AnImageWindowPaintsItsPictureOrTheWindowColour)
{
    Owner target(400, 100, 50, 50);
    NImageWindow window;
    HWND handle = window.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, 300, 300, 50, 40, nullptr, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    UpdateWindow(handle);
    PumpQuiet();
    EXPECT_EQ(ScreenPixel(310, 310), GetSysColor(COLOR_WINDOW));
    window.picture.Create(50, 40, 24, RGB(0, 0, 180));
    // Filling the picture does not repaint the window, so the repaint has to be asked for before
    // the pixel is read again.
    InvalidateRect(handle, nullptr, TRUE);
    UpdateWindow(handle);
    PumpQuiet();
    EXPECT_EQ(ScreenPixel(310, 310), RGB(0, 0, 180));

    window.targetWindow = target.handle;
    MoveCursor(320, 320);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpUntil(target.handle, WM_LBUTTONUP);
    EXPECT_TRUE(target.Got(WM_LBUTTONDOWN));
}

// A button over its owner with the strip rows red, green, blue and grey.
class LayeredButtonTest : public LayeredTest
{
protected:
    // The strip must be written and the skin loaded before Make, whose SetContent asks for
    // ObjectStyle by name. The rows are 16 pixels high: the first shows for normal, the second for
    // hover, the fourth for disabled.
    void SetUp() override
    {
        LayeredTest::SetUp();
        NImage strip(16, 64, 32, 0);
        FillRows(strip, {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(90, 90, 90)}, 16);
        ASSERT_TRUE(WritePng(Picture("ObjectStyle"), strip));
        LoadSkin("");
        owner = std::make_unique<Owner>(150, 150, 300, 300);
    }
    // The button goes first: Windows destroys owned windows together with their owner, which would
    // take the window from under the button object.
    void TearDown() override
    {
        button.reset();
        owner.reset();
        LayeredTest::TearDown();
    }
    // Place comes before UpdateLayered, which refuses a window that is too small. The button then
    // covers (200, 200) to (260, 260), with its middle at (230, 230). A failed ASSERT leaves this
    // function but not the calling test.
    void Make(const WCHAR* text)
    {
        button = std::make_unique<NButtonLayered>();
        button->SetContent(owner->handle, 40069, u"ObjectStyle", text, 0, 11, RGB(0, 0, 0), kWhite, false, false, 3);
        ASSERT_NE(button->Create(owner->handle), nullptr);
        handle = button->GetHwnd();
        Place(handle, 200, 200, 60, 60);
        ASSERT_TRUE(button->UpdateLayered(255));
        PumpQuiet();
    }
    std::unique_ptr<Owner> owner;
    std::unique_ptr<NButtonLayered> button;
    HWND handle = nullptr;
};

TEST_F(LayeredButtonTest, TheHoverCrossFadeRunsInElevenStepsOfTwentyFive)
{
    Make(u"");
    EXPECT_TRUE(button->strip.valid);
    EXPECT_EQ(button->state, NButtonLayered::kNormal);
    // Layout 3 without a text: the 16 x 16 row centred.
    EXPECT_TRUE(Near(ScreenPixel(230, 230), RGB(200, 0, 0), 8));
    EXPECT_EQ(ScreenPixel(205, 205), kWhite); // transparent: the owner shows

    // Timer 1 polls the cursor, timer 2 takes a fade step. Entering sets crossFade to 255, the
    // full weight of the old face, and keeps the old state in fadeFrom.
    MoveCursor(230, 230);
    SendMessageW(handle, WM_TIMER, 1, 0);
    EXPECT_EQ(button->hovering, 1);
    EXPECT_EQ(button->crossFade, 255);
    EXPECT_EQ(button->fadeFrom, NButtonLayered::kNormal);
    std::vector<int> steps;
    // The limit of 20 makes a fade that does not end fail the comparison below instead of hanging
    // the test.
    while (button->crossFade > 0 && steps.size() < 20)
    {
        SendMessageW(handle, WM_TIMER, 2, 0);
        steps.push_back(button->crossFade);
        if (steps.size() == 1)
        {
            PumpQuiet();
            // After one step the old face still weighs 230 of 255: red is about 200 * 230 / 255 =
            // 180, green about 200 * 25 / 255 = 19.
            const COLORREF first = ScreenPixel(230, 230);
            EXPECT_GT(GetRValue(first), GetGValue(first)) << std::hex << first; // still mostly the old face
        }
    }
    // Ten steps of 25 bring 255 down to 5; the eleventh would give -20 and is held at 0.
    EXPECT_EQ(steps, (std::vector<int>{230, 205, 180, 155, 130, 105, 80, 55, 30, 5, 0}));
    EXPECT_EQ(button->state, NButtonLayered::kHover);
    PumpQuiet();
    EXPECT_TRUE(Near(ScreenPixel(230, 230), RGB(0, 200, 0), 8)) << std::hex << ScreenPixel(230, 230);

    // Leaving fades back from the hover face.
    MoveCursor(400, 400);
    SendMessageW(handle, WM_TIMER, 1, 0);
    EXPECT_EQ(button->hovering, 0);
    EXPECT_EQ(button->fadeFrom, NButtonLayered::kHover);
    EXPECT_EQ(button->crossFade, 255);
}

TEST_F(LayeredButtonTest, SizesOutsideTheLimitsAreRefused)
{
    Make(u"");
    struct Case
    {
        int width, height;
        bool drawn;
    };
    // The cases sit at the edges: 5 pixels is enough for either side and 4 is not, a width of
    // 10000 is drawn and 10001 refused. The other side is valid in each refused case, so the
    // refusal has one cause.
    for (const Case& c : {Case{4, 60, false}, Case{5, 5, true}, Case{60, 4, false}, Case{10001, 5, false},
                          Case{10000, 5, true}, Case{5, 5001, false}})
    {
        SetWindowPos(handle, nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(button->UpdateLayered(255), c.drawn) << c.width << " x " << c.height;
    }
}

TEST_F(LayeredButtonTest, WithoutTextTransparentPixelsLetClicksThrough)
{
    Make(u"");
    // This point is in the button's rectangle but outside the centred picture, which covers (222,
    // 222) to (238, 238). Windows lets the mouse through a layered window where the pixel's alpha
    // is 0.
    MoveCursor(205, 205);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpUntil(owner->handle, WM_LBUTTONUP);
    EXPECT_TRUE(owner->Got(WM_LBUTTONDOWN));
    EXPECT_FALSE(owner->GotCommand(40069));
}

TEST_F(LayeredButtonTest, WithTextTheWholeRectangleTakesClicksAndAReleaseOverItCommands)
{
    Make(u"Style");
    EXPECT_GT(button->textWidth, 20);
    // A press in the corner, away from picture and text, reaches the button.
    MoveCursor(202, 202);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    PumpUntil(handle, WM_LBUTTONDOWN);
    EXPECT_EQ(button->state, NButtonLayered::kPressed);
    EXPECT_FALSE(owner->Got(WM_LBUTTONDOWN));
    SendMessageW(handle, WM_TIMER, 1, 0); // the poll sees the cursor inside
    EXPECT_EQ(button->state, NButtonLayered::kPressed);
    // Leaving while pressed: the next poll returns to normal.
    MoveCursor(400, 400);
    SendMessageW(handle, WM_TIMER, 1, 0);
    EXPECT_EQ(button->state, NButtonLayered::kNormal);
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpQuiet();
    EXPECT_FALSE(owner->GotCommand(40069));

    // A press that began on the owner and ends over the button still commands.
    MoveCursor(170, 170);
    // (170, 170) is outside the button, so the button sees no press: the release alone makes the
    // command.
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    MoveCursor(230, 230);
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpUntil(handle, WM_LBUTTONUP);
    PumpQuiet();
    EXPECT_TRUE(owner->GotCommand(40069));
}

TEST_F(LayeredButtonTest, ADisabledButtonDimsItsTextAndIgnoresPresses)
{
    Make(u"Style");
    // This state belongs to the button object. The window stays enabled for Windows, so mouse
    // messages still arrive and the button has to ignore them itself.
    button->state = NButtonLayered::kDisabled;
    EXPECT_TRUE(button->UpdateLayered(255));
    PumpQuiet();
    // With a text, the 16 pixel picture stands above it and both are centred as one block; + 8
    // reaches the picture's middle. For a text 14 high the block is 30, its top at 215 and the
    // pixel at 223.
    EXPECT_TRUE(Near(ScreenPixel(230, 200 + (60 - (button->textHeight + 16)) / 2 + 8), RGB(90, 90, 90), 8));
    MoveCursor(230, 230);
    SendMessageW(handle, WM_TIMER, 1, 0);
    EXPECT_EQ(button->crossFade, 0); // no fade while disabled
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpUntil(handle, WM_LBUTTONUP);
    PumpQuiet();
    EXPECT_EQ(button->state, NButtonLayered::kDisabled);
    EXPECT_FALSE(owner->GotCommand(40069));
}

TEST_F(LayeredTest, ALayeredButtonRefusesAnInvalidClassName)
{
    DebugText log;
    NButtonLayered button;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpszClassName = u"";
    EXPECT_FALSE(button.RegisterClassEx(wc));
    std::u16string tooLong(261, u'x');
    wc.lpszClassName = tooLong.c_str();
    EXPECT_FALSE(button.RegisterClassEx(wc));
    EXPECT_NE(log.all.find(u"MyMainWindow::RegisterClassEx   Invalid class name"), std::u16string::npos);
    wc.lpszClassName = u"TvqLayeredButtonClass";
    EXPECT_TRUE(button.RegisterClassEx(wc));
    // Windows fails a second registration of the same name; the button counts it as success, so a
    // class can serve more than one button.
    EXPECT_TRUE(button.RegisterClassEx(wc)); // already there
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetClassInfoExW(nullptr, u"TvqLayeredButtonClass", &info));
    EXPECT_EQ(info.hbrBackground, nullptr);
    EXPECT_EQ(info.style, 0u);
}
} // namespace
