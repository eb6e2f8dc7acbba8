/*
 * Drives a real menu bar in a host window with synthetic keys and mouse moves and checks which
 * pop-ups open, where the focus ends up and what gets drawn. An open menu runs its own modal loop,
 * so a test can't act between steps from outside; it fills the bar's script first and then opens a
 * menu. The idle messages of that loop take the script forward one step at a time, while each
 * pop-up that opens is recorded. Control returns to the test once the menu has closed, and the
 * expectations then compare the record with the path intended.
 */
#include "BarsTestSupport.h"

#include "ui/NMenuBar.h"

#include <deque>
#include <functional>

using namespace uitest;

namespace
{
// A menu bar that records the pop-ups it is told of and, each time an open menu waits for
// input, runs the next step of the test's script; with the script done it ends the menu.
class ScriptedMenuBar : public NMenuBar
{
public:
    // Keeps the handles in opening order with repeats, submenus included, so one comparison checks
    // a whole route through the menus.
    void OnInitMenuPopup(HMENU popup) override { opened.push_back(popup); }
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Windows sends WM_ENTERIDLE to a menu's owner when the modal loop has run out of
        // messages. Input sent by one step has therefore been consumed before the next step
        // starts. MSGF_MENU excludes the same message sent for a dialog box.
        if (message == WM_ENTERIDLE && wParam == MSGF_MENU)
        {
            if (script.empty())
            {
                // Set when the script ran out with a menu still open. Tests expecting their own
                // keys to close the menu check that it stayed false; without EndMenu such a test
                // would hang in the modal loop.
                endedByTest = true;
                EndMenu();
            }
            else
            {
                // The step leaves the queue before it runs, so an idle message arriving during the
                // step would find the next step and not this one again.
                auto step = std::move(script.front());
                script.pop_front();
                step();
            }
            return 0;
        }
        return NMenuBar::WndProc(window, message, wParam, lParam);
    }
    std::vector<HMENU> opened;
    std::deque<std::function<void()>> script;
    bool endedByTest = false;
};

class MenuBarTest : public BarTest
{
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        LoadDefaultSkin();
        // The mouse away from the bar, whose hot item follows it.
        cctest::MouseTo(0, 0);
        // Delivers the move before the bar exists, so it can't change the hot item in the middle
        // of a test.
        cctest::Pump();
        menu = CreateMenu();
        const char16_t* titles[] = {u"&File", u"&Edit", u"&View", u"&Tools", u"&Help"};
        // The pop-ups' first items get the ids 100, 110, 120, 130 and 140; 150 below is the entry
        // inside "Recent".
        for (int i = 0; i < 5; ++i)
        {
            popups[i] = CreatePopupMenu();
            AppendMenuW(popups[i], MF_STRING, static_cast<UINT_PTR>(100 + i * 10), u"First");
            // With MF_POPUP the id argument carries the submenu's handle, and the submenu then
            // belongs to the parent menu. Destroying the top menu destroys the whole tree, which
            // is why TearDown names no other handle.
            AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popups[i]), titles[i]);
        }
        recent = CreatePopupMenu();
        AppendMenuW(recent, MF_STRING, 150, u"One");
        AppendMenuW(popups[0], MF_POPUP, reinterpret_cast<UINT_PTR>(recent), u"Recent");
        MakeHost();
        ASSERT_NE(bar.Create(host.Handle()), nullptr);
        SetWindowPos(bar.GetHwnd(), nullptr, 0, 0, 400, 24, SWP_NOZORDER);
        // The handle has to be set first, because SetMenu builds the buttons from it.
        bar.SetMenuHandle(menu);
        bar.SetMenu();
    }
    void TearDown() override
    {
        BarTest::TearDown();
        if (IsMenu(menu))
            DestroyMenu(menu);
    }
    RECT Button(int i)
    {
        RECT r{};
        bar.GetItemRect(i, &r);
        return r;
    }
    POINT OnScreen(int i)
    {
        // The centre of the button in the bar's client coordinates, turned into the screen
        // coordinates that mouse input needs.
        const RECT r = Button(i);
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(bar.GetHwnd(), &p);
        return p;
    }
    // Enters the bar from the keyboard on its first item and opens that item's pop-up.
    void OpenFromKeyboard()
    {
        // SC_KEYMENU with 0 is what a bare Alt produces: the bar takes the focus without a
        // mnemonic. The Down key then opens the pop-up, and the script must already be filled,
        // since its steps run before this method returns.
        bar.OnSysCommand(SC_KEYMENU, 0);
        tvqtest::SendKey(VK_DOWN);
        cctest::Pump();
    }
    HMENU menu = nullptr;
    HMENU popups[5]{};
    HMENU recent = nullptr;
    // Number of pop-ups recorded when the step after the submenu's Escape ran; it stays 0 if that
    // step is never reached.
    size_t escapedSubmenuOpened = 0;
    ScriptedMenuBar bar;
};

TEST_F(MenuBarTest, OneDropDownButtonPerTopLevelItem)
{
    ASSERT_EQ(bar.GetButtonCount(), 5);
    EXPECT_EQ(bar.ItemCount(), 5);
    const char16_t* titles[] = {u"&File", u"&Edit", u"&View", u"&Tools", u"&Help"};
    for (int i = 0; i < 5; ++i)
    {
        TBBUTTON b{};
        SendMessageW(bar.GetHwnd(), TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
        // A button's command id equals its index in the menu, not the id of an item below it.
        EXPECT_EQ(b.idCommand, i);
        EXPECT_EQ(b.fsStyle & (BTNS_DROPDOWN | BTNS_AUTOSIZE), BTNS_DROPDOWN | BTNS_AUTOSIZE);
        WCHAR text[40] = {};
        SendMessageW(bar.GetHwnd(), TB_GETBUTTONTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(std::u16string(text), titles[i]);
    }
    EXPECT_TRUE(bar.HasMenuItem(100));
    EXPECT_FALSE(bar.HasMenuItem(999));
    // Id 110 is the first item of "Edit" (100 + 1 * 10), one level below the top, so the lookup
    // has to go down into the pop-ups.
    bar.EnableMenuItem(110, false);
    EXPECT_TRUE(bar.IsMenuItemGrayed(110));
    EXPECT_TRUE(bar.IsMenuItemGrayed(999)); // a missing item reads as grayed
    bar.CheckMenuItem(100, true);
    // Asks Windows and not the bar, which proves that the check mark reached the menu itself.
    // MF_BYCOMMAND searches submenus too.
    EXPECT_TRUE(GetMenuState(menu, 100, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(MenuBarTest, EmptyAndDestroyedMenusGiveAnEmptyBar)
{
    HMENU empty = CreateMenu();
    bar.SetMenuHandle(empty);
    bar.SetMenu();
    EXPECT_EQ(bar.GetButtonCount(), 0);
    // The bar still holds this handle. Building from a destroyed menu must end with no buttons,
    // just like building from an empty one.
    DestroyMenu(empty);
    bar.SetMenu();
    EXPECT_EQ(bar.GetButtonCount(), 0);
    // Entering the bar and asking for a pop-up over nothing opens nothing.
    bar.OnSysCommand(SC_KEYMENU, 0);
    tvqtest::SendKey(VK_DOWN);
    cctest::Pump();
    EXPECT_TRUE(bar.opened.empty());
    EXPECT_FALSE(bar.IsTracking());
    MEASUREITEMSTRUCT measure{};
    // A marker value: measuring for a destroyed menu has to leave the structure untouched and
    // write a log line.
    measure.itemWidth = 3;
    bar.OnMeasureItem(bar.GetHwnd(), &measure, empty);
    EXPECT_EQ(measure.itemWidth, 3u);
    EXPECT_NE(Log().find("No Menu in OnMeasureItem"), std::string::npos);
}

TEST_F(MenuBarTest, LeftAndRightWrapAroundTheTopLevelMenus)
{
    bar.script = {[] { tvqtest::SendKey(VK_LEFT); },   // File -> Help
                  [] { tvqtest::SendKey(VK_RIGHT); },  // Help -> File
                  [] { tvqtest::SendKey(VK_ESCAPE); }, // the pop-up closes, the bar keeps the focus
                  };
    OpenFromKeyboard();
    // Index 0 goes left to 4, then right to 0 again, so "File" is recorded twice.
    EXPECT_EQ(bar.opened, (std::vector<HMENU>{popups[0], popups[4], popups[0]}));
    EXPECT_FALSE(bar.endedByTest);
    // Escape ended the tracking of the pop-up, but keyboard mode, the hot item and the focus
    // remain with the bar. It takes a second Escape to give those up.
    EXPECT_FALSE(bar.IsTracking());
    EXPECT_TRUE(bar.IsKeyboardMode());
    EXPECT_EQ(bar.HotIndex(), 0);
    EXPECT_EQ(GetFocus(), bar.GetHwnd());
    // Escape on the focused bar leaves menu mode.
    tvqtest::SendKey(VK_ESCAPE);
    cctest::Pump();
    EXPECT_EQ(bar.HotIndex(), -1);
    EXPECT_NE(GetFocus(), bar.GetHwnd());
}

TEST_F(MenuBarTest, RightOpensASubmenuAndEscapeClosesOneLevel)
{
    bar.script = {[] { tvqtest::SendKey(VK_DOWN); },   // "First" -> "Recent"
                  [] { tvqtest::SendKey(VK_RIGHT); },  // opens "Recent" instead of the next menu
                  [] { tvqtest::SendKey(VK_ESCAPE); }, // closes only "Recent"
                  [this] { escapedSubmenuOpened = bar.opened.size(); tvqtest::SendKey(VK_ESCAPE); }};
    OpenFromKeyboard();
    // Two entries only: Right did not move on to "Edit", and closing "Recent" did not open "File"
    // anew.
    EXPECT_EQ(bar.opened, (std::vector<HMENU>{popups[0], recent}));
    // The last step can run only while a menu is still open. Had the first Escape closed both
    // levels, this would still be 0.
    EXPECT_EQ(escapedSubmenuOpened, 2u);
    EXPECT_FALSE(bar.endedByTest);
    EXPECT_TRUE(bar.IsKeyboardMode());
    EXPECT_EQ(bar.HotIndex(), 0);
    tvqtest::SendKey(VK_ESCAPE);
    cctest::Pump();
}

TEST_F(MenuBarTest, TheMouseOverAnotherButtonSwitchesPopUpsButNotForContextMenus)
{
    // Taken before any menu opens and captured by value, so the steps need no access to the bar
    // while its menu loop runs.
    const POINT edit = OnScreen(1), view = OnScreen(2);
    bar.script = {[edit] { cctest::MouseTo(edit.x, edit.y); },
                  [] { tvqtest::SendKey(VK_ESCAPE); }};
    const POINT file = OnScreen(0);
    cctest::MouseTo(file.x, file.y);
    cctest::MouseButton(MOUSEEVENTF_LEFTDOWN);
    cctest::MouseButton(MOUSEEVENTF_LEFTUP);
    cctest::Pump();
    // Fatal, because the two lines below index the vector. Only the first two openings are fixed;
    // further ones are allowed.
    ASSERT_GE(bar.opened.size(), 2u);
    EXPECT_EQ(bar.opened[0], popups[0]);
    EXPECT_EQ(bar.opened[1], popups[1]);
    tvqtest::SendKey(VK_ESCAPE);
    cctest::Pump();

    bar.opened.clear();
    HMENU context = CreatePopupMenu();
    AppendMenuW(context, MF_STRING, 900, u"Context");
    bar.script = {[view] { cctest::MouseTo(view.x, view.y); }, [] { tvqtest::SendKey(VK_ESCAPE); }};
    // Returns only after the script's Escape. The pointer passes over "View" in between, yet a
    // context menu must not be swapped for the bar's pop-up.
    bar.TrackPopupMenu(context, 150, 150, 0);
    EXPECT_EQ(bar.opened, std::vector<HMENU>{context});
    EXPECT_EQ(bar.GetMenu(), menu);
    // This menu was never attached to the bar's menu, so the fixture's clean-up would miss it.
    DestroyMenu(context);
}

TEST_F(MenuBarTest, MeasuresOfSeparatorsAndItems)
{
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(popup, MF_STRING, 200, u"Item");
    SetMenuOwnerDraw(popup, true);
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE;
    // Read by position (TRUE), as the separator has the id 0.
    GetMenuItemInfoW(popup, 0, TRUE, &info);
    EXPECT_EQ(info.fType & MFT_OWNERDRAW, MFT_OWNERDRAW);
    MEASUREITEMSTRUCT separator{};
    separator.CtlType = ODT_MENU;
    separator.itemID = 0;
    bar.OnMeasureItem(bar.GetHwnd(), &separator, popup);
    EXPECT_EQ(separator.itemWidth, 10u);
    EXPECT_EQ(separator.itemHeight, 9u);
    MEASUREITEMSTRUCT item{};
    item.CtlType = ODT_MENU;
    item.itemID = 200;
    bar.OnMeasureItem(bar.GetHwnd(), &item, popup);
    // Only lower bounds here, since the label's width and height depend on the font.
    EXPECT_GT(item.itemWidth, 31u);
    EXPECT_GE(item.itemHeight, 21u);
    EXPECT_TRUE(InsertMenuItemText(popup, 2, u"Added\tCtrl+A", 12, true, 201));
    EXPECT_EQ(GetMenuItemCount(popup), 3);
    WCHAR text[40] = {};
    GetMenuStringW(popup, 201, text, 40, MF_BYCOMMAND);
    // The tab that parts the label from the shortcut stays in the menu's text.
    EXPECT_EQ(std::u16string(text), u"Added\tCtrl+A");
    DestroyMenu(popup);
}

// The label starts 32 pixels in and the shortcut ends 4 pixels inside the right edge; under a
// right-to-left language the two change sides.
TEST_F(MenuBarTest, DrawnItemsLeftToRightAndRightToLeft)
{
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, 300, u"WWW\tWW");
    const COLORREF ink = SkinColour(u"MenuTextColor");
    auto draw = [&](NImage& canvas, int iconIndex, UINT state)
    {
        canvas.Create(200, 24, 24, 0);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_MENU;
        item.itemID = 300;
        item.itemState = state;
        item.hDC = canvas.dc;
        item.rcItem = RECT{0, 0, 200, 24};
        EXPECT_TRUE(bar.DrawMenuItem(&item, popup, 300, iconIndex));
    };
    // Looks for the label's colour column by column from the left; -1 means no such pixel.
    // Together with the mirror search below it gives the horizontal extent of the text.
    auto firstInk = [&](const NImage& canvas)
    {
        for (int x = 0; x < 200; ++x)
            if (CountColour(canvas, RECT{x, 0, x + 1, 24}, ink))
                return x;
        return -1;
    };
    auto lastInk = [&](const NImage& canvas)
    {
        for (int x = 199; x >= 0; --x)
            if (CountColour(canvas, RECT{x, 0, x + 1, 24}, ink))
                return x;
        return -1;
    };
    NImage ltr, rtl;
    draw(ltr, -1, 0);
    EXPECT_GE(firstInk(ltr), 32);
    EXPECT_LE(firstInk(ltr), 36);
    // The last column inside the margin is 200 - 4 - 1 = 195, and 193 is still accepted, which
    // leaves room for the blank edge of a glyph.
    EXPECT_LE(lastInk(ltr), 200 - 4 - 1);
    EXPECT_GE(lastInk(ltr), 200 - 4 - 3);
    app->GetLanguage().code = NString(u"he-il");
    draw(rtl, -1, 0);
    // The shortcut now starts at the label's place and the label ends 14 - 10 = 4 pixels
    // further in than the shortcut did.
    EXPECT_GE(firstInk(rtl), 32);
    EXPECT_LE(firstInk(rtl), 36);
    // Four pixels further in than before: 189 to 191 where it was 193 to 195.
    EXPECT_LE(lastInk(rtl), 200 - 8 - 1);
    EXPECT_GE(lastInk(rtl), 200 - 8 - 3);
    app->GetLanguage().code = NString(u"en-us");

    // The separator line and the icon column's divider.
    DRAWITEMSTRUCT sep{};
    sep.CtlType = ODT_MENU;
    NImage canvas(200, 9, 24, 0);
    sep.hDC = canvas.dc;
    sep.rcItem = RECT{0, 0, 200, 9};
    EXPECT_TRUE(bar.DrawMenuItem(&sep, popup, 0, -1));
    // Column 25 belongs to the vertical divider; row 4, the middle of the 9 rows, holds the
    // horizontal line.
    EXPECT_EQ(GetPixel(canvas.dc, 25, 2), SkinColour(u"MenuBorderColor"));
    EXPECT_EQ(GetPixel(canvas.dc, 100, 4), SkinColour(u"MenuBorderColor"));
    sep.CtlType = ODT_BUTTON;
    EXPECT_FALSE(bar.DrawMenuItem(&sep, popup, 0, -1));

    // A grayed item's icon is drawn at half opacity.
    NImage plain, grayed;
    draw(plain, 0, 0);
    draw(grayed, 0, ODS_GRAYED);
    // Both samples are taken at (12, 13), that is 4 + 8 across and 12 - 7 + 8 down. Only the state
    // differs between the two drawings.
    const COLORREF a = GetPixel(plain.dc, 4 + 8, 12 - 7 + 8), b = GetPixel(grayed.dc, 4 + 8, 12 - 7 + 8);
    EXPECT_NE(a, b);
    DestroyMenu(popup);
}
// A mnemonic opens its menu with the first item highlighted; one without a match opens nothing.
TEST_F(MenuBarTest, MnemonicsOpenTheirMenu)
{
    EXPECT_EQ(bar.SelectByMnemonic(u'q'), 0);
    EXPECT_TRUE(bar.opened.empty());
    bar.script = {[] { tvqtest::SendKey(VK_ESCAPE); }};
    // 1 reports a match, and the small v finds "&View", so case doesn't matter.
    EXPECT_EQ(bar.OnMenuChar(u'v'), 1);
    cctest::Pump();
    EXPECT_EQ(bar.opened, std::vector<HMENU>{popups[2]});
    EXPECT_EQ(bar.HotIndex(), 2);
    EXPECT_FALSE(bar.endedByTest);
    tvqtest::SendKey(VK_ESCAPE);
    cctest::Pump();
    EXPECT_EQ(bar.HotIndex(), -1);
}
} // namespace

