// The intro window: its lines from the language, its styling from the skin, and its end through
// its own button, which tells the main window whether it comes again.
#include "app/AppState.h"
#include "app/IntroWindow.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "base/NLanguage.h"
#include "platform/user/tests/InputTestSupport.h"
#include "ui/NAnimationClock.h"
#include "ui/NSkin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{
using apptest::Program;
using apptest::WriteSetting;
using tvqtest::ClickScreen;
using tvqtest::Pump;

// Checks the intro window from two sides. The first tests call GatherIntroContent directly with a
// language or skin built in memory, and compare the texts, numbers and colours it returns. The
// last test runs the whole program and opens the window inside it, then unticks the box and
// presses the button with clicks at screen positions. Its steps are handed to the program before
// Run starts, and the second step checks what the first one left in the settings.
void LoadText(NLanguage& language, const std::u16string& text) { language.LoadFromUnits(text.c_str(), text.size()); }

std::u16string Line(const IntroContent& c, size_t i) { return static_cast<const WCHAR*>(c.lines[i]); }

TEST(IntroContent, TwoKeysGiveTwoLinesAndSeventeenEmptyOnesWithTheProductsName)
{
    NLanguage language;
    // The keys are the name plus a two-digit number from 01, so Test01 fills index 0 and Test02
    // index 1. Other01 sits in the same section under another name and must not appear.
    LoadText(language, u"[IntroWindow]\r\nTest01=Hello from %s\r\nTest02=Second\r\nOther01=Not this one\r\n"
                       u"[Messages]\r\nIntroWindowNext=Onwards\r\nIntroWindowClose=Done\r\n"
                       u"IntroWindowShowNextTime=Again?\r\n");
    // The last argument chooses the button's text: true takes IntroWindowNext, here "Onwards", and
    // false takes IntroWindowClose, here "Done".
    const IntroContent c = GatherIntroContent(&language, nullptr, u"Test", true);
    ASSERT_EQ(c.lines.size(), 19u);
    EXPECT_EQ(Line(c, 0), u"Hello from Orvanta Vistrel Quelt 27");
    EXPECT_EQ(Line(c, 1), u"Second");
    for (size_t i = 2; i < 19; ++i)
        EXPECT_EQ(Line(c, i), u"") << i;
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(c.buttonText)), u"Onwards");
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(c.checkBoxText)), u"Again?");
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(GatherIntroContent(&language, nullptr, u"Test", false).buttonText)),
              u"Done");
}

TEST(IntroContent, ALineIsAFormatOnlyForTheProductsName)
{
    NLanguage language;
    // Only %s is replaced, each of the eight by the product's name. %n, %d and %x stay as text,
    // "100%%" keeps both its signs, and the lone sign at the end survives. A real format call
    // would look for arguments that nobody passed.
    LoadText(language, u"[IntroWindow]\r\nBad01=%n%n%s%s%s%s%s%s%s%s%d%x\r\nBad02=100%% sure %\r\n");
    const IntroContent c = GatherIntroContent(&language, nullptr, u"Bad", false);
    std::u16string expected = u"%n%n";
    for (int i = 0; i < 8; ++i)
        expected += u"Orvanta Vistrel Quelt 27";
    expected += u"%d%x";
    EXPECT_EQ(Line(c, 0), expected);
    EXPECT_EQ(Line(c, 1), u"100%% sure %");
    // Without a language every line is empty; a name too long for a key gives empty lines too.
    const IntroContent none = GatherIntroContent(nullptr, nullptr, u"Bad", false);
    EXPECT_EQ(none.lines.size(), 19u);
    const std::u16string longName(400, u'x');
    EXPECT_EQ(GatherIntroContent(&language, nullptr, longName.c_str(), false).lines.size(), 19u);
}

TEST(IntroContent, ASkinWithoutTheIntroKeysGivesSixteenAndNoItalicOrUnderline)
{
    NSkin bare;
    // No skin at all and a skin with nothing loaded must end in the same fallback values.
    for (NSkin* skin : {static_cast<NSkin*>(nullptr), &bare})
    {
        const IntroContent c = GatherIntroContent(nullptr, skin, u"Welcome", false);
        EXPECT_EQ(c.border, 16);
        EXPECT_EQ(c.lineHeight, 16);
        EXPECT_EQ(c.textX, 16);
        EXPECT_EQ(c.textY, 16);
        for (int i = 0; i < 3; ++i)
        {
            // The fallback of 16 holds for font weights as well as for sizes and offsets.
            EXPECT_EQ(c.headingWeight[i], 16);
            EXPECT_FALSE(c.headingItalic[i]);
            EXPECT_FALSE(c.headingUnderline[i]);
            EXPECT_EQ(c.headingColor[i], RGB(255, 255, 255));
        }
        EXPECT_EQ(c.textColor, RGB(255, 255, 255));
    }
}

// Time that leaps a second at every look, so that a fade ends at its next step.
class LeapingClock : public NAnimationClock
{
public:
    // The clock is in force from construction to destruction, so it must outlive each fade that
    // asks it for the time.
    LeapingClock() { SetAnimationClockForTesting(this); }
    ~LeapingClock() override { SetAnimationClockForTesting(nullptr); }
    // The step comes before the return: the first look gives 2000, the second 3000.
    DWORD Ticks() override { return now += 1000; }

private:
    std::atomic<DWORD> now{1000};
};

// The program takes the home by reference, so home must be declared before it; the clock, declared
// last, is the first to go.
class IntroProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
    }
    apptest::PrivateHome home;
    Program program{home};
    LeapingClock clock;
};

TEST_F(IntroProgram, ClosingTheIntroWithItsBoxUntickedTellsTheWindowNotToShowItAgain)
{
    program.WhenIdle(
        []
        {
            MyMainWindow& window = *TheApplication->GetMainWindow();
            // SetUp stored 0 here. Without this 1, the check for 0 in the second step would pass
            // even if closing the window changed nothing.
            AppSettings.IntroWindowWelcomeShow = 1;
            ShowIntroWindow(window, u"Welcome", true, false);
            NIntroWindow2& intro = window.introWindow;
            // A failed ASSERT leaves only this lambda. The closing message is therefore posted by
            // the second step, which has a step of its own.
            ASSERT_NE(intro.window, nullptr);
            EXPECT_EQ(intro.lines.size(), 19u);
            EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(intro.lines[0])), u":H1:Welcome to Orvanta Vistrel Quelt 27");
            EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(intro.buttonText)), u"Close");
            EXPECT_EQ(intro.closedMessage, WM_APP_INTROCLOSED);
            // The window keeps its rectangles in client coordinates, while ClickScreen needs a
            // point on the screen.
            auto centre = [&](const RECT& r)
            {
                POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                ClientToScreen(intro.window, &p);
                return p;
            };
            // A click flips the box, so its state before the click has to be known: 1 becomes 0.
            ASSERT_EQ(intro.checkState, 1);
            ClickScreen(centre(intro.checkRect));
            Pump();
            EXPECT_EQ(intro.checkState, 0);
            ClickScreen(centre(intro.buttonRect));
            // The fade ends at the timer's next step; the message follows.
            while (intro.window && AppSettings.IntroWindowWelcomeShow == 1)
            {
                MSG msg;
                // GetMessageW waits for the next message and gives 0 for WM_QUIT or -1 for an
                // error; both end the loop.
                if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
                    break;
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        });
    program.WhenIdle(
        []
        {
            EXPECT_EQ(AppSettings.IntroWindowWelcomeShow, 0);
            EXPECT_EQ(TheApplication->GetMainWindow()->introWindow.window, nullptr);
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run(), 0);
}
} // namespace
