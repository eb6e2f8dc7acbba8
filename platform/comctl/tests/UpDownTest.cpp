/*
 * Drives an up-down control and its buddy edit through real messages and checks the text,
 * position, notifications and error returns. The fixture builds the pair afresh for each test; the
 * tests then send messages or simulated input and read the outcome back from the edit, the
 * control, or the messages the parent logged.
 */
#include "ControlTestSupport.h"

namespace cctest
{
namespace
{
class UpDownTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        edit_ = Make(u"Edit", u"", ES_LEFT, 10, 10, 100, 24, 3);
        // The edit has to exist already: UDS_AUTOBUDDY takes the preceding window in z-order as
        // the buddy.
        updown_ = Make(UPDOWN_CLASSW, nullptr, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_AUTOBUDDY, 0, 0,
                       16, 24, 4);
    }
    // Returns the scroll codes, not step sizes, from the low words of the WM_VSCROLL messages this
    // control sent.
    std::vector<int> Deltas()
    {
        std::vector<int> out;
        for (const Heard& h : Take())
            if (h.message == WM_VSCROLL && reinterpret_cast<HWND>(h.lParam) == updown_)
                out.push_back(LOWORD(h.wParam));
        return out;
    }
    HWND edit_ = nullptr, updown_ = nullptr;
};

TEST_F(UpDownTest, TheBuddyShowsThePositionAndTheArrowsStepIt)
{
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(updown_, UDM_GETBUDDY, 0, 0)), edit_);
    // Placed at the buddy's right edge, the buddy narrowed by its width.
    RECT e{}, u{};
    GetWindowRect(edit_, &e);
    GetWindowRect(updown_, &u);
    EXPECT_EQ(u.right, e.right + (u.right - u.left));
    EXPECT_EQ(u.top, e.top);
    SendMessageW(updown_, UDM_SETRANGE32, 0, 5000);
    SendMessageW(updown_, UDM_SETPOS32, 0, 1234);
    EXPECT_EQ(TextOf(edit_), u"1,234");
    std::vector<NMUPDOWN> asked;
    bool refuse = false;
    ParentLog::Instance().answer = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT& result)
    {
        if (m != WM_NOTIFY || reinterpret_cast<NMHDR*>(l)->code != UDN_DELTAPOS)
            return false;
        // Copied because the structure behind lParam is only valid while the notification is being
        // handled.
        asked.push_back(*reinterpret_cast<NMUPDOWN*>(l));
        // A nonzero answer to UDN_DELTAPOS cancels the step.
        result = refuse;
        return true;
    };
    Settle();
    ClickAt(updown_, 8, 4); // the up arrow
    EXPECT_EQ(TextOf(edit_), u"1,235");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].iPos, 1234);
    EXPECT_EQ(asked[0].iDelta, 1);
    EXPECT_EQ(Deltas(), (std::vector<int>{SB_THUMBPOSITION, SB_ENDSCROLL}));
    // The text typed into the buddy is where the next step starts; the down arrow key steps.
    SetWindowTextW(edit_, u"42");
    // UDS_ARROWKEYS works through the buddy, so the key must arrive there.
    SetFocus(edit_);
    Press(VK_DOWN);
    EXPECT_EQ(TextOf(edit_), u"41");
    // A refused step changes nothing.
    refuse = true;
    ClickAt(updown_, 8, 20);
    EXPECT_EQ(TextOf(edit_), u"41");
    // A zero high word means the buddy's text was read without error.
    EXPECT_EQ(SendMessageW(updown_, UDM_GETPOS, 0, 0), MAKELONG(41, 0));
    // Hexadecimal.
    EXPECT_EQ(SendMessageW(updown_, UDM_SETBASE, 16, 0), 10);
    EXPECT_EQ(TextOf(edit_), u"0x0029");
}

TEST_F(UpDownTest, RangeEndsAndBadTexts)
{
    // The low word is the maximum and the high word the minimum, so this is 0 to 10.
    SendMessageW(updown_, UDM_SETRANGE, 0, MAKELPARAM(10, 0));
    SendMessageW(updown_, UDM_SETPOS, 0, MAKELPARAM(99, 0));
    EXPECT_EQ(SendMessageW(updown_, UDM_GETPOS, 0, 0), MAKELONG(10, 0)); // clamped
    Settle();
    ClickAt(updown_, 8, 4); // at the maximum already
    EXPECT_EQ(TextOf(edit_), u"10");
    SetWindowTextW(edit_, u"ten");
    BOOL error = FALSE;
    SendMessageW(updown_, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
    EXPECT_TRUE(error);
    EXPECT_NE(HIWORD(SendMessageW(updown_, UDM_GETPOS, 0, 0)), 0);
    // Only bases 10 and 16 are accepted; zero reports the refusal.
    EXPECT_EQ(SendMessageW(updown_, UDM_SETBASE, 7, 0), 0);
    EXPECT_FALSE(SendMessageW(updown_, UDM_SETACCEL, 0, 0));
    UDACCEL accel[3] = {};
    // The default acceleration table has survived the refused empty one.
    EXPECT_EQ(SendMessageW(updown_, UDM_GETACCEL, 3, reinterpret_cast<LPARAM>(accel)), 3);
    EXPECT_EQ(accel[2].nInc, 20u);
}
} // namespace
} // namespace cctest
