/*
 * Drives a strip of image buttons, drawn in a layered window over an owner window, through its
 * placement, fading, hover, clicks, tool-tips and destruction. The fixture builds a new owner and
 * bar for each test. Tests advance a clock and send WM_TIMER themselves instead of waiting for
 * real ticks. Results are read from the bar's own fields, from screen pixels and from the owner's
 * message log. The bar starts out fading in, so a test that needs its final colours calls EndFade
 * first.
 */
#include "LayeredTestSupport.h"

#include "ui/NButtonBar2.h"

using namespace uitest;

namespace
{
// One plain colour per button state, so a single pixel tells which state is drawn.
constexpr COLORREF kNormal = RGB(100, 0, 0), kHover = RGB(0, 160, 0), kPressed = RGB(0, 0, 220);
constexpr int kOwnerX = 400, kOwnerY = 200, kOwnerW = 400, kOwnerH = 300;

class ButtonBarTest : public LayeredTest
{
protected:
    // The owner must exist first, since Create takes its handle and the bar copies its title and
    // position.
    void SetUp() override
    {
        LayeredTest::SetUp();
        owner = std::make_unique<RecordingWindow>();
        ownerHandle = owner->CreateEx(0, nullptr, u"Owner title", WS_POPUP | WS_VISIBLE, kOwnerX, kOwnerY, kOwnerW,
                                      kOwnerH, nullptr, nullptr, nullptr);
        UpdateWindow(ownerHandle);
        strip.Create(48, 48, 32, 0);
        // Three rows of 16 pixels, one per state; with three buttons across 48 pixels each cell is
        // 16 by 16.
        FillRows(strip, {kNormal, kHover, kPressed}, 16);
        bar = std::make_unique<NButtonBar2>();
        // 64 and 32 are the hover steps up and down. Three ids but two texts leave the third
        // button without a tool-tip.
        ASSERT_TRUE(bar->Create(ownerHandle, nullptr, RGB(30, 30, 30), RGB(250, 250, 250), 3, {101, 102, 103},
                                u"Minimise|Maximise", strip, background, 64, 32, 4, RGB(0, 0, 0)));
        PumpQuiet();
    }
    void TearDown() override
    {
        // The bar goes before its owner, because Windows destroys owned windows together with
        // their owner.
        bar.reset();
        owner.reset();
        LayeredTest::TearDown();
    }
    RECT BarRect()
    {
        RECT r{};
        GetWindowRect(bar->GetBarWindow(), &r);
        return r;
    }
    POINT ButtonCentre(int i)
    {
        const RECT r = BarRect();
        // Centre of a 16-pixel cell in screen coordinates: button 2 lies 2 * 16 + 8 = 40 pixels
        // from the bar's left edge.
        return POINT{r.left + i * 16 + 8, r.top + 8};
    }
    void EndFade()
    {
        // 250 ms is the whole fade; timer 3 then makes the bar draw at full strength and end the
        // fade.
        clock.Advance(250);
        SendMessageW(bar->GetBarWindow(), WM_TIMER, 3, 0);
    }
    // The WM_COMMAND messages the owner received: command id and lParam.
    std::vector<std::pair<WPARAM, LPARAM>> Commands()
    {
        // Pending messages are delivered first, so that a posted command is counted too.
        PumpQuiet();
        std::vector<std::pair<WPARAM, LPARAM>> result;
        for (const Event& e : *owner->log)
            if (e.what == "w:msg" && e.message == WM_COMMAND)
                result.emplace_back(e.wParam, e.lParam);
        // Clearing the log makes the next call return only commands that arrive after this one.
        owner->log->clear();
        return result;
    }

    LayeredTestClock clock;
    NImage strip, background;
    std::unique_ptr<RecordingWindow> owner;
    HWND ownerHandle = nullptr;
    std::unique_ptr<NButtonBar2> bar;
};

TEST_F(ButtonBarTest, TheBarSitsAtTheTopRightOfItsOwnerBelowTheCaption)
{
    EXPECT_TRUE(std::u16string(bar->barClassName).starts_with(u"_NButtonBar2-{"));
    EXPECT_TRUE(std::u16string(bar->tooltipClassName).starts_with(u"_NButtonBar2Tooltip-{"));
    EXPECT_EQ(bar->cellWidth, 16u);
    EXPECT_EQ(bar->cellHeight, 16u);
    WCHAR title[64] = {};
    GetWindowTextW(bar->GetBarWindow(), title, 64);
    EXPECT_EQ(std::u16string(title), u"Owner title");
    EXPECT_TRUE(GetWindowLongW(bar->GetBarWindow(), GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(GetWindow(bar->GetBarWindow(), GW_OWNER), ownerHandle);
    EXPECT_TRUE(GetWindowLongW(bar->GetTooltipWindow(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(IsWindowVisible(bar->GetTooltipWindow()));

    const int m = 7, caption = GetSystemMetrics(SM_CYCAPTION);
    RECT r = BarRect();
    // Right edge 400 + 400 - 7 = 793.
    EXPECT_EQ(r.right, kOwnerX + kOwnerW - m);
    EXPECT_EQ(r.right - r.left, 48);
    EXPECT_EQ(r.bottom - r.top, 16);
    EXPECT_EQ(r.top, kOwnerY + caption + m);
    // With the flag off the caption height and margin are not used: the top is one pixel below the
    // owner's, at 201.
    bar->belowCaption = 0;
    bar->UpdatePosition();
    EXPECT_EQ(BarRect().top, kOwnerY + 1);
    bar->belowCaption = 1;
    ShowWindow(ownerHandle, SW_MAXIMIZE);
    bar->UpdatePosition();
    RECT maximised{};
    GetWindowRect(ownerHandle, &maximised);
    // Maximised, the bar sits 2 * 7 - 1 = 13 pixels below the caption instead of 7.
    EXPECT_EQ(BarRect().top, maximised.top + caption + m + m - 1);
    EXPECT_EQ(BarRect().right, maximised.right - m);
}

TEST_F(ButtonBarTest, TheBarFadesInOverAQuarterSecond)
{
    EXPECT_TRUE(bar->fading);
    const POINT c = ButtonCentre(0);
    // 255 * 100 / 250 = 102.
    clock.Advance(100); // level 102
    SendMessageW(bar->GetBarWindow(), WM_TIMER, 3, 0);
    const COLORREF faint = ScreenPixel(c.x, c.y);
    // Red is 100 * 102 / 255 + 255 * 153 / 255 = 40 + 153 = 193 over white; green and blue keep
    // only white's 153.
    EXPECT_TRUE(Near(faint, RGB(193, 153, 153), 4)) << std::hex << faint;
    EndFade();
    EXPECT_FALSE(bar->fading);
    // KillTimer fails when no such timer exists, which shows that the fade ended its own timer.
    EXPECT_FALSE(KillTimer(bar->GetBarWindow(), 3));
    EXPECT_EQ(ScreenPixel(c.x, c.y), kNormal);
}

TEST_F(ButtonBarTest, HoverLevelsRiseAndFallByTheirSteps)
{
    EndFade();
    const POINT c = ButtonCentre(1);
    MoveCursor(c.x, c.y);
    EXPECT_EQ(bar->hoverLevels[1], 64); // the move drew once
    HWND window = bar->GetBarWindow();
    std::vector<int> levels;
    for (int i = 0; i < 4; ++i)
    {
        SendMessageW(window, WM_TIMER, 4, 0);
        levels.push_back(bar->hoverLevels[1]);
    }
    // Full strength after ceil(255 / 64) = 4 draws, and there it stays.
    EXPECT_EQ(levels, (std::vector<int>{128, 192, 255, 255}));
    EXPECT_EQ(ScreenPixel(c.x, c.y), kHover);
    EXPECT_EQ(ScreenPixel(ButtonCentre(0).x, c.y), kNormal);

    MoveCursor(c.x, c.y + 200);
    levels.clear();
    for (int i = 0; i < 8; ++i)
    {
        SendMessageW(window, WM_TIMER, 4, 0);
        levels.push_back(bar->hoverLevels[1]);
    }
    // Leaving the bar draws nothing by itself, so the first tick gives 255 - 32 = 223; the eighth
    // would fall below zero from 31 and stops at 0.
    EXPECT_EQ(levels, (std::vector<int>{223, 191, 159, 127, 95, 63, 31, 0}));
    EXPECT_FALSE(bar->animating[1]);
    EXPECT_FALSE(KillTimer(window, 4)); // the last tick ended the timer
    EXPECT_EQ(ScreenPixel(c.x, c.y), kNormal);
}

TEST_F(ButtonBarTest, ReleasesCommandTheButtonUnderTheCursor)
{
    EndFade();
    const POINT first = ButtonCentre(0), last = ButtonCentre(2);
    MoveCursor(first.x, first.y);
    SendMouse(MOUSEEVENTF_RIGHTDOWN);
    // SendInput only queues the input, so the test pumps until the bar has received it.
    PumpUntil(bar->GetBarWindow(), WM_RBUTTONDOWN);
    EXPECT_TRUE(bar->pressed);
    EXPECT_EQ(ScreenPixel(first.x, first.y), kPressed);
    SendMouse(MOUSEEVENTF_RIGHTUP);
    PumpUntil(bar->GetBarWindow(), WM_RBUTTONUP);
    EXPECT_FALSE(bar->pressed);
    // wParam is the button's id; lParam is 1 for the right mouse button and 0 for the left.
    EXPECT_EQ(Commands(), (std::vector<std::pair<WPARAM, LPARAM>>{{101, 1}}));

    // Pressed on the owner, released over the last button.
    MoveCursor(kOwnerX + 50, kOwnerY + 150);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    MoveCursor(last.x, last.y);
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpUntil(bar->GetBarWindow(), WM_LBUTTONUP);
    // The release alone decides the command; the press need not have been on the bar.
    EXPECT_EQ(Commands(), (std::vector<std::pair<WPARAM, LPARAM>>{{103, 0}}));
}

TEST_F(ButtonBarTest, TooltipTextsSplitAtBarsAndButtonsWithoutOneShowNone)
{
    struct Case
    {
        const WCHAR* text;
        bool result;
        std::vector<std::u16string> texts;
    };
    // Empty parts keep their place, so that texts stay matched to buttons by index. An empty or
    // null string returns false and leaves no texts.
    for (const Case& c : {Case{u"a||b", true, {u"a", u"", u"b"}}, Case{u"|", true, {u"", u""}},
                          Case{u"one", true, {u"one"}}, Case{u"", false, {}}, Case{nullptr, false, {}}})
    {
        EXPECT_EQ(bar->SetTooltips(c.text), c.result);
        std::vector<std::u16string> got;
        for (const NString& t : bar->tooltipTexts)
            got.emplace_back(static_cast<const WCHAR*>(t));
        EXPECT_EQ(got, c.texts);
    }
    // The last case left the list empty, so the texts are set again for the checks on the window.
    bar->SetTooltips(u"Minimise|Maximise");

    EndFade();
    const POINT first = ButtonCentre(0);
    MoveCursor(first.x, first.y);
    // Timer 2 shows the tool-tip for the button under the cursor.
    SendMessageW(bar->GetBarWindow(), WM_TIMER, 2, 0);
    HWND tip = bar->GetTooltipWindow();
    EXPECT_TRUE(bar->tooltipShown);
    EXPECT_TRUE(IsWindowVisible(tip));
    WCHAR text[64] = {};
    GetWindowTextW(tip, text, 64);
    EXPECT_EQ(std::u16string(text), u"Minimise");
    RECT r{};
    GetWindowRect(tip, &r);
    EXPECT_EQ(r.top, BarRect().bottom);
    // One pixel is allowed for halving an odd width.
    EXPECT_LE(std::abs((r.left + r.right) / 2 - first.x), 1);
    clock.Advance(250);
    // The tool-tip fades on its own timer 5, which goes to its own window and not to the bar's.
    SendMessageW(tip, WM_TIMER, 5, 0);
    BYTE alpha = 0;
    COLORREF key = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(tip, &key, &alpha, &flags));
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(key, RGB(255, 0, 255));

    // The third button has no text: no tool-tip over it.
    const POINT last = ButtonCentre(2);
    MoveCursor(last.x, last.y);
    EXPECT_FALSE(IsWindowVisible(tip));
    // Off the bar the tool-tip goes at the next tick.
    MoveCursor(last.x, last.y + 100);
    SendMessageW(bar->GetBarWindow(), WM_TIMER, 2, 0);
    EXPECT_FALSE(bar->tooltipShown);
}

TEST_F(ButtonBarTest, DestroyClosesEverythingOnce)
{
    // Handles and class name are taken now, to be looked up once Destroy has run.
    HWND window = bar->GetBarWindow(), tip = bar->GetTooltipWindow();
    const std::u16string barClass = bar->barClassName;
    EXPECT_TRUE(bar->Destroy());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(tip));
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    EXPECT_FALSE(GetClassInfoExW(nullptr, barClass.c_str(), &info));
    EXPECT_FALSE(bar->UpdatePosition());
    // Drawing and destroying again must be harmless once the windows are gone.
    bar->Draw(255);
    EXPECT_TRUE(bar->Destroy());
    HGDIOBJ brush = CreateSolidBrush(RGB(1, 2, 3));
    DeleteGdiObject(brush);
    // DeleteGdiObject sets the caller's handle to null, so the second call gets null and must
    // accept it.
    EXPECT_EQ(brush, nullptr);
    DeleteGdiObject(brush);
}
} // namespace
