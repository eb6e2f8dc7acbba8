/*
 * Drives a wizard of three recording pages through its real modal loop and checks navigation, page
 * texts, layout and the answer to Cancel. Each test sets wizard.step and calls DoModal; the step
 * runs inside the loop once the dialog is open, presses buttons by keyboard and waits for the page
 * or the wizard to change. The pages count the calls they get and give the answers the test has
 * set. The last button press in a step ends the loop, and the test then checks DoModal's result.
 */
#include "ControlTestSupport.h"

#include "ui/NDialogWizard.h"

#include <fstream>

using namespace uitest;

namespace
{
constexpr int IDD_WIZARD_FRAME = 388;
constexpr int IDD_PAGE_A = 210;
constexpr UINT WM_STEP = WM_APP + 7;
// A strong colour, different from the page background, so the two areas can be told apart on the
// screen.
constexpr COLORREF kHeaderBack = RGB(0x30, 0xA0, 0x60);


// Posts WM_STEP to itself at initialisation and runs the test's step when it arrives.
class StepWizard : public Stepped<NDialogWizard, WM_STEP>
{
public:
    StepWizard() : Stepped(IDD_WIZARD_FRAME, nullptr) {}
};


class FramesTest : public PageFrameTest
{
protected:
    void SetUp() override
    {
        PageFrameTest::SetUp();
        const auto skin = folder->Skin("Plain");
        // The temporary stream is closed at the end of the statement, so the line is in the file
        // before the skin is read again.
        std::ofstream(skin / "Plain.ini", std::ios::app) << "WizardCaptionTextColor=FFFFFF\n";
        // An ASSERT inside WriteSolid leaves just that function; this wrapper makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(WriteSolid(skin / "PlainWizardHeaderBack.jpg", 1200, 120, kHeaderBack, kFileTypeJPG));
        // The base SetUp has loaded the skin without the header picture and caption colour, so it
        // is loaded a second time.
        ASSERT_TRUE(app->GetSkin()->LoadSkin(u"Plain"));
        MakePages();
    }

    // Three pages A, B, C added to the wizard from the same page template.
    void AddPages(StepWizard& wizard)
    {
        // The template ids run on from IDD_PAGE_A: 210, 211 and 212. Pages have to be added before
        // DoModal, as an open wizard refuses more.
        ASSERT_TRUE(wizard.AddPage(&pages[0], u"First", u"The first step", IDD_PAGE_A));
        ASSERT_TRUE(wizard.AddPage(&pages[1], u"Second", u"The second step", IDD_PAGE_A + 1));
        ASSERT_TRUE(wizard.AddPage(&pages[2], u"Third", u"The last step", IDD_PAGE_A + 2));
    }
};

TEST_F(FramesTest, WizardGoesOnOnlyWhenThePageAcceptsAndFinishesOnTheLastPage)
{
    StepWizard wizard;
    wizard.SetTitle(u"Three steps");
    AddPages(wizard);
    // Set at the end of the step, so a step that never ran or returned early fails the test.
    bool checked = false;
    wizard.step = [&](HWND dialog) {
        EXPECT_FALSE(wizard.AddPage(&pages[0], u"Late", u"", IDD_PAGE_A));
        EXPECT_EQ(TextOf(dialog), u"Three steps");
        EXPECT_TRUE(pages[0].Visible());
        EXPECT_EQ(pages[1].GetHwnd(), nullptr); // made on first display only
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 7)));
        EXPECT_EQ(TextOf(GetDlgItem(dialog, IDOK)), u"Next");

        // A page that refuses keeps the wizard where it is.
        pages[0].okAnswer = 0;
        PressButton(dialog, IDOK);
        WaitFor([&] { return pages[0].okCalls == 1; });
        EXPECT_EQ(wizard.CurrentPage(), 0);
        EXPECT_TRUE(pages[0].Visible());

        // Back on the first page only tells the page.
        SendMessageW(dialog, WM_COMMAND, 7, 0);
        WaitFor([&] { return pages[0].commands.size() == 1; });
        EXPECT_EQ(pages[0].commands[0], 7);
        EXPECT_EQ(wizard.CurrentPage(), 0);

        pages[0].okAnswer = 1;
        PressButton(dialog, IDOK);
        WaitFor([&] { return wizard.CurrentPage() == 1; });
        EXPECT_FALSE(pages[0].Visible());
        EXPECT_TRUE(pages[1].Visible());
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 7)));
        EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(wizard.Caption().title)), u"Second");

        // Help reaches the visible page only; Back tells the page and goes back.
        PressButton(dialog, 9);
        WaitFor([&] { return !pages[1].commands.empty(); });
        EXPECT_EQ(pages[1].commands, std::vector<int>{9});
        PressButton(dialog, 7);
        WaitFor([&] { return wizard.CurrentPage() == 0; });
        Pump();
        // The page being left is told of the 7, while page 0, which is shown again, gets no second
        // one.
        EXPECT_EQ(pages[1].commands, (std::vector<int>{9, 7}));
        EXPECT_EQ(pages[0].commands, std::vector<int>{7});

        PressButton(dialog, IDOK);
        WaitFor([&] { return wizard.CurrentPage() == 1; });
        PressButton(dialog, IDOK);
        WaitFor([&] { return wizard.CurrentPage() == 2; });
        EXPECT_EQ(TextOf(GetDlgItem(dialog, IDOK)), u"Finish");
        // On the last page Back, Cancel and Help are off, which leaves Finish as the one enabled
        // of the four.
        for (int id : {7, IDCANCEL, 9})
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;

        // The page fills the page area, which starts one pixel above the caption's bottom.
        const RECT page = ChildRect(dialog, pages[2].GetHwnd());
        const RECT area = ChildRect(dialog, GetDlgItem(dialog, 1337));
        // If the area starts at y = 60, the page starts at 59; the other three edges match.
        EXPECT_EQ(page.top, area.top - 1);
        EXPECT_EQ(page.left, area.left);
        EXPECT_EQ(page.right, area.right);
        EXPECT_EQ(page.bottom, area.bottom);

        // Rendered: the header background in the caption strip, the page's skin colour below it.
        UpdateWindow(dialog);
        HWND caption = GetDlgItem(dialog, 1338);
        RECT strip{};
        GetClientRect(caption, &strip);
        // The header is a JPEG, which is lossy, so a difference of 8 is allowed; the page colour
        // below comes from the ini file and must match exactly.
        EXPECT_TRUE(Near(ClientPixel(caption, strip.right / 2, 2), kHeaderBack, 8));
        UpdateWindow(pages[2].GetHwnd());
        EXPECT_EQ(ClientPixel(pages[2].GetHwnd(), 150, 60), PlainSkin::kBack);
        checked = true;

        // The key press is handled by the modal loop after the step returns, and it closes the
        // wizard.
        PressButton(dialog, IDOK);
    };
    EXPECT_EQ(wizard.DoModal(), 1);
    EXPECT_TRUE(checked);
    EXPECT_EQ(pages[2].okCalls, 1);
    EXPECT_EQ(pages[0].cancelCalls + pages[1].cancelCalls + pages[2].cancelCalls, 0);
    // The page windows end with the frame.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(pages[i].GetHwnd() && IsWindow(pages[i].GetHwnd()));
}

TEST_F(FramesTest, NewPageTextsShowAtOnceOnTheCurrentPageAndWhenTheOthersAreShown)
{
    StepWizard wizard;
    AddPages(wizard);
    bool checked = false;
    auto caption = [&] {
        // Joins title and subtitle with a bar, so a page without a subtitle reads "Zweite|".
        return std::u16string(static_cast<const WCHAR*>(wizard.Caption().title)) + u"|" +
               (wizard.Caption().subtitle.IsEmpty() ? u"" : std::u16string(static_cast<const WCHAR*>(wizard.Caption().subtitle)));
    };
    wizard.step = [&](HWND dialog) {
        EXPECT_EQ(wizard.PageCount(), 3);
        // Page 0 is the current one and its caption changes at once; the texts for page 1 are kept
        // until it is shown, and its null subtitle replaces the old one with nothing.
        wizard.SetPageTexts(0, u"Erste", u"Der erste Schritt");
        wizard.SetPageTexts(1, u"Zweite", nullptr);
        wizard.SetPageTexts(3, u"Beyond", u"the list"); // no such page: nothing changes
        wizard.SetPageTexts(-1, u"Before", u"the list");
        EXPECT_EQ(caption(), u"Erste|Der erste Schritt");
        PressButton(dialog, IDOK);
        WaitFor([&] { return wizard.CurrentPage() == 1; });
        EXPECT_EQ(caption(), u"Zweite|");
        PressButton(dialog, IDOK);
        WaitFor([&] { return wizard.CurrentPage() == 2; });
        // Page 2 keeps its first texts, since index 3 was out of range and did not fall back to
        // the last page.
        EXPECT_EQ(caption(), u"Third|The last step");
        checked = true;
        PressButton(dialog, IDOK);
    };
    EXPECT_EQ(wizard.DoModal(), 1);
    EXPECT_TRUE(checked);
}

TEST_F(FramesTest, WizardCancelAsksEveryCreatedPageAndTheLastAnswerDecides)
{
    StepWizard wizard;
    AddPages(wizard);
    wizard.step = [&](HWND dialog) {
        PressButton(dialog, IDOK);
        WaitFor([&] { return wizard.CurrentPage() == 1; });
        // The two created pages disagree in both rounds: 1 then 0 keeps the wizard open, 0 then 1
        // closes it. The result therefore follows page 1, not a vote of both.
        pages[0].cancelAnswer = 1;
        pages[1].cancelAnswer = 0;
        PressButton(dialog, IDCANCEL);
        // Page 1 is asked last, so page 0 has had its call by the time this count changes.
        WaitFor([&] { return pages[1].cancelCalls == 1; });
        EXPECT_EQ(pages[0].cancelCalls, 1);
        EXPECT_TRUE(IsWindowVisible(dialog)); // the last page asked said stay
        pages[0].cancelAnswer = 0;
        pages[1].cancelAnswer = 1;
        PressButton(dialog, IDCANCEL);
    };
    // Cancelling returns 2, where finishing returns 1.
    EXPECT_EQ(wizard.DoModal(), 2);
    EXPECT_EQ(pages[0].cancelCalls, 2);
    EXPECT_EQ(pages[1].cancelCalls, 2);
    EXPECT_EQ(pages[2].cancelCalls, 0); // never created, never asked
}
} // namespace
