// The personal-days dialog on the headless display, driven from the keyboard: an entry typed and
// added, everything removed and one added again, and OK storing the list that page 2 reads back.
#include "tools/creative/CreativePages.h"

#include "platform/comctl/CommCtrl.h"
#include "ui/tests/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using namespace uitest;
using namespace tvqtest;

namespace
{
// Drives a modal dialog from inside its own message loop: RunEditPersonalDaysDlg blocks the test
// body, so the owner window's procedure answers WM_ENTERIDLE by calling DaysStep with the dialog's
// handle. The steps share a counter and the row counts with the test body by reference, so
// DaysStep has to be cleared before those locals are used again by a late idle message. The
// fixture points XDG_CONFIG_HOME at a temporary folder, which keeps what OK stores within the
// test.
std::function<void(HWND)> DaysStep;
LRESULT CALLBACK DaysOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENTERIDLE && DaysStep)
    {
        // A step may set DaysStep to nullptr while it runs. Calling a copy keeps the closure and
        // its captures alive until the call returns.
        const auto step = DaysStep;
        step(reinterpret_cast<HWND>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class PersonalDaysDialogTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        char pattern[] = "/tmp/tvq-personaldays-XXXXXX";
        dir = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        RegisterTestClass(u"TvqPersonalDaysOwner", DaysOwnerProc);
        owner = MakeTopWindow(u"TvqPersonalDaysOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900,
                              700);
    }
    void TearDown() override
    {
        DaysStep = nullptr;
        DestroyWindow(owner);
        ControlTest::TearDown();
        fs::remove_all(dir);
    }
    int Rows(HWND dialog) const
    {
        return static_cast<int>(SendDlgItemMessageW(dialog, 1089, LVM_GETITEMCOUNT, 0, 0));
    }
    fs::path dir;
    HWND owner = nullptr;
};

TEST_F(PersonalDaysDialogTest, RemoveAllThenAddLeavesTheNewEntryStored)
{
    CreateCalendarSettings().personalDays = {{5, 3, u"Anna"}, {7, 9, u"Ben"}};
    int step = 0;
    int rowsAtStart = -1, rowsAfterAdd = -1;
    DaysStep = [&](HWND dialog)
    {
        // The counter moves on before the action, so an idle message that arrives during a button
        // press gets the next case instead of repeating this one.
        switch (step++)
        {
        case 0:
            rowsAtStart = Rows(dialog);
            PressButton(dialog, 1055); // remove all
            break;
        case 1:
        {
            SYSTEMTIME date{};
            date.wYear = 2027;
            date.wMonth = 12;
            date.wDay = 24;
            SendDlgItemMessageW(dialog, 1233, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&date));
            SetFocus(GetDlgItem(dialog, 1038));
            TypeText(u"Eve");
            break;
        }
        case 2:
            PressButton(dialog, 1056); // add
            break;
        case 3:
            rowsAfterAdd = Rows(dialog);
            PressButton(dialog, IDOK);
            DaysStep = nullptr;
            break;
        default:
            break;
        }
    };
    EXPECT_TRUE(RunEditPersonalDaysDlg(owner));
    EXPECT_EQ(rowsAtStart, 2);
    // The list goes from 2 to 0 to 1; had the removal done nothing, this would be 3.
    EXPECT_EQ(rowsAfterAdd, 1);
    // Emptied in memory first, so the entry checked below can come only from the stored settings.
    CreateCalendarSettings().personalDays.clear();
    LoadCreateCalendarSettings();
    const auto& days = CreateCalendarSettings().personalDays;
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].month, 12);
    EXPECT_EQ(days[0].day, 24);
    EXPECT_EQ(std::u16string(days[0].text), u"Eve");
}
} // namespace
