// Pop-up menus and menu bars used as a person uses them: keys and the mouse through SendInput,
// each step taken when the menu loop goes idle (WM_ENTERIDLE), never after a delay.
#include "WindowTestSupport.h"

#include <deque>

namespace wmtest
{
namespace
{
using tvqtest::Click;
using tvqtest::KeyEvent;
using tvqtest::MouseTo;

// The key is only injected here. It acts when the menu loop or a pump retrieves it, so one step's
// key is handled before the next idle runs the next step.
void Press(WORD vk) { tvqtest::SendKey(vk); }

void PressWith(WORD modifier, WORD vk) { tvqtest::SendKey(vk, {modifier}); }

POINT Centre(const RECT& r)
{
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The visible pop-up menu windows of this thread.
std::vector<HWND> PopupWindows()
{
    // The callback captures nothing, since it must convert to a plain function pointer; the list
    // reaches it through the LPARAM.
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM list)
        {
            WCHAR name[16] = {};
            GetClassNameW(w, name, 16);
            // "#32768" is the system's window class for pop-up menus. Its hidden windows are left
            // out, so the size of the list is the number of levels open.
            if (std::u16string(name) == u"#32768" && IsWindowVisible(w))
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
            // Returning TRUE keeps the enumeration going to the last window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

RECT ItemRect(HWND owner, HMENU menu, UINT position)
{
    // The rectangle is in screen coordinates, so its centre can go straight to MouseTo. For a
    // pop-up it is asked for inside a step, while the menu is open.
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(owner, menu, position, &r));
    return r;
}

// The messages that OwnerMenuMessages keeps. WM_ENTERIDLE and the owner-draw messages are not
// among them, so the idles that drive the steps do not disturb the expected sequences.
constexpr UINT kMenuMessages[] = {WM_ENTERMENULOOP, WM_INITMENU,        WM_INITMENUPOPUP, WM_MENUSELECT,
                                  WM_MENUCHAR,      WM_UNINITMENUPOPUP, WM_EXITMENULOOP,  WM_COMMAND};

bool IsMenuMessage(UINT m)
{
    return std::find(std::begin(kMenuMessages), std::end(kMenuMessages), m) != std::end(kMenuMessages);
}

// Open(101), separator, Grayed(102), Save(103), Recent > [One(201), Two(202)], Exit(104).
struct TestMenu
{
    HMENU popup = CreatePopupMenu();
    HMENU recent = CreatePopupMenu();
    TestMenu()
    {
        AppendMenuW(recent, MF_STRING, 201, u"&One");
        AppendMenuW(recent, MF_STRING, 202, u"&Two");
        AppendMenuW(popup, MF_STRING, 101, u"&Open\tCtrl+O");
        AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(popup, MF_STRING | MF_GRAYED, 102, u"&Grayed");
        AppendMenuW(popup, MF_STRING, 103, u"&Save");
        AppendMenuW(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), u"&Recent");
        AppendMenuW(popup, MF_STRING, 104, u"E&xit");
    }
    // Recent hangs below the pop-up and is destroyed with it.
    ~TestMenu() { DestroyMenu(popup); }
};

// TrackPopupMenuEx does not return until the menu closes, so a test lists its actions beforehand
// with Steps and then opens the menu. OnMessage, installed as the answer of the windows, runs one
// step at each WM_ENTERIDLE that reaches the owner and hands other messages to extra_, where a
// test puts its own replies. If the menu goes idle with no step left it is ended, and TearDown
// reports the failure.
class MenuLoopTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        owner_ = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
        // Injected keys go to the focus window of the foreground thread, so both are set before
        // any test types.
        SetForegroundWindow(owner_);
        SetFocus(owner_);
        Pump();
        // Installed after the window has been created and its queue emptied. Clearing the log then
        // leaves the tests nothing from the set-up.
        CurrentAnswer() = [this](HWND w, UINT m, WPARAM wp, LPARAM lp, LRESULT& r)
        { return OnMessage(w, m, wp, lp, r); };
        SpyLog::Instance().Clear();
    }

    // Each idle of the menu loop takes the next step; with none left the menu is ended, so that
    // a test whose menu stays open fails instead of hanging.
    bool OnMessage(HWND w, UINT m, WPARAM wp, LPARAM lp, LRESULT& r)
    {
        // The window and the MSGF_MENU check keep idles of other windows and of dialogs from using
        // up a step.
        if (w == owner_ && m == WM_ENTERIDLE && wp == MSGF_MENU)
        {
            ++idles_;
            if (steps_.empty())
            {
                stalled_ = true;
                EndMenu();
            }
            else
            {
                // The step leaves the queue before it runs, because it may call Steps, which
                // replaces the queue, or open a nested menu loop that takes further steps from it.
                // Run in place, it could be destroyed while still executing.
                auto step = std::move(steps_.front());
                steps_.pop_front();
                step();
            }
            return true;
        }
        // An empty extra_ counts as "not answered", and the message takes its usual way. The
        // owner's menu idles never get this far.
        return extra_ && extra_(w, m, wp, lp, r);
    }

    void Steps(std::initializer_list<std::function<void()>> steps)
    {
        // Replaces what is left of an earlier list instead of adding to it.
        steps_.assign(steps.begin(), steps.end());
    }

    void TearDown() override
    {
        // Checked for each test of the fixture, so a menu that had to be ended by force fails even
        // where the return value looks right.
        EXPECT_FALSE(stalled_) << "the menu was still open after the last step";
        WindowTest::TearDown();
    }

    // The menu messages the owner received, in order.
    std::vector<Seen> OwnerMenuMessages()
    {
        std::vector<Seen> out;
        // Takes the whole log and not just the menu messages, so a test that needs other entries
        // must read them from the log itself.
        for (const Seen& s : SpyLog::Instance().Take())
            if (s.window == owner_ && IsMenuMessage(s.message))
                out.push_back(s);
        return out;
    }

    // The window whose idles drive the steps. The last test of the file points it at another
    // window for a while.
    HWND owner_ = nullptr;
    std::deque<std::function<void()>> steps_;
    wmtest::Answer extra_;
    int idles_ = 0;
    // Set when the loop went idle with nothing left to do, and turned into a failure by TearDown.
    bool stalled_ = false;
};

TEST_F(MenuLoopTest, ReturnsTheChosenCommandOrPostsIt)
{
    TestMenu menu;
    // Down twice passes over the separator and the grayed item.
    Steps({[] { Press(VK_DOWN); }, [] { Press(VK_DOWN); }, [] { Press(VK_RETURN); }});
    // The first Down selects Open, the second lands on Save, whose identifier 103 is the return
    // value.
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, 150, 150, owner_, nullptr), 103);
    // With TPM_RETURNCMD the choice is only returned. The pump would deliver a WM_COMMAND posted
    // by mistake, and the loop below would find it.
    Pump();
    for (const Seen& s : OwnerMenuMessages())
        EXPECT_NE(s.message, static_cast<UINT>(WM_COMMAND));

    // Up from nothing wraps to the last item; End and Home jump.
    Steps({[] { Press(VK_END); }, [] { Press(VK_HOME); }, [] { Press(VK_UP); }, [] { Press(VK_RETURN); }});
    // Without TPM_RETURNCMD the result is just TRUE, and the command waits in the queue until the
    // next pump. End selects Exit, Home goes to Open, and Up wraps round to Exit, 104.
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, 0, 150, 150, owner_, nullptr), TRUE);
    Pump();
    auto seen = OwnerMenuMessages();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().message, static_cast<UINT>(WM_COMMAND));
    // The high word of 0 marks a command from a menu; one from an accelerator carries 1.
    EXPECT_EQ(seen.back().wParam, MAKEWPARAM(104, 0));
    EXPECT_EQ(seen.back().lParam, 0);
}

TEST_F(MenuLoopTest, RightOpensASubmenuLeftAndEscapeCloseOneLevel)
{
    TestMenu menu;
    std::vector<size_t> open;
    // Called at the start of a step, so it counts the levels that the previous key left open.
    auto count = [&] { open.push_back(PopupWindows().size()); };
    Steps({[] { Press(VK_UP); }, // Exit
           [] { Press(VK_UP); }, // Recent
           [&]
           {
               count();
               Press(VK_RIGHT);
           }, // opens Recent, One selected
           [&]
           {
               count();
               Press(VK_DOWN);
           },                       // Two
           [&] { Press(VK_LEFT); }, // closes Recent
           [&]
           {
               count();
               Press(VK_RIGHT);
           },
           [&]
           {
               count();
               Press(VK_ESCAPE);
           }, // closes Recent only
           [&]
           {
               count();
               Press(VK_RIGHT);
           },
           [&] { Press(VK_RETURN); }}); // One
    // The last Right opens Recent with its first item already selected, so Return chooses One
    // without a Down.
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, 150, 150, owner_, nullptr), 201);
    // One window before Right, two with Recent open, one after Left, two again, and one after
    // Escape.
    EXPECT_EQ(open, (std::vector<size_t>{1, 2, 1, 2, 1}));
    EXPECT_TRUE(PopupWindows().empty());

    Steps({[] { Press(VK_ESCAPE); }});
    // With no submenu open, Escape ends the whole menu, and the return value 0 means nothing was
    // chosen.
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, 150, 150, owner_, nullptr), 0);
}

TEST_F(MenuLoopTest, MnemonicsChooseAndUnknownCharactersAskTheOwner)
{
    TestMenu menu;
    Steps({[] { Press('X'); }});
    // The letter marked in "E&xit" is the x, and the match ignores case. A single match is carried
    // out at once, without Return.
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, 150, 150, owner_, nullptr), 104);

    Steps({[] { Press('R'); }, [] { Press('T'); }});
    // R belongs to an item with a submenu, so it opens Recent. T is then looked up there and
    // chooses Two.
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, 150, 150, owner_, nullptr), 202);

    // 'G' names a grayed item: it is selected but not carried out.
    Steps({[] { Press('G'); }, [] { Press('Q'); }});
    extra_ = [&](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT& r)
    {
        if (m != WM_MENUCHAR)
            return false;
        // The key is sent without Shift, so the character asked about is a small q. The high word
        // says that a pop-up is asking and not the window menu.
        EXPECT_EQ(LOWORD(wp), u'q');
        EXPECT_EQ(HIWORD(wp), MF_POPUP);
        EXPECT_EQ(reinterpret_cast<HMENU>(lp), menu.popup);
        // The low word is the position of an item and the high word the action. Position 3 is
        // Save, counted with the separator and the grayed item, so the call returns 103.
        r = MAKELPARAM(3, MNC_EXECUTE); // the owner picks Save
        return true;
    };
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, 150, 150, owner_, nullptr), 103);
}

TEST_F(MenuLoopTest, TheMessagesOfOneMenuLoop)
{
    TestMenu menu;
    // One Down selects Open and Return chooses it, the shortest path that shows the complete
    // sequence.
    Steps({[] { Press(VK_DOWN); }, [] { Press(VK_RETURN); }});
    ASSERT_TRUE(TrackPopupMenuEx(menu.popup, TPM_LEFTALIGN, 150, 150, owner_, nullptr));
    // WM_COMMAND is posted and not sent, so it is in the log only after this pump and stands last
    // in the list.
    Pump();
    const auto seen = OwnerMenuMessages();
    const WPARAM menuHandle = reinterpret_cast<WPARAM>(menu.popup);
    // The TRUE of the entering and leaving messages marks a menu opened by TrackPopupMenuEx rather
    // than a menu bar. The WM_MENUSELECT with flags 0xFFFF and no menu handle is the notice that
    // the menu has closed.
    const std::vector<Seen> expected = {
        {owner_, WM_ENTERMENULOOP, TRUE, 0},
        {owner_, WM_INITMENU, menuHandle, 0},
        {owner_, WM_INITMENUPOPUP, menuHandle, MAKELPARAM(0, FALSE)},
        {owner_, WM_MENUSELECT, MAKEWPARAM(101, MF_HILITE), static_cast<LPARAM>(menuHandle)},
        {owner_, WM_UNINITMENUPOPUP, menuHandle, 0},
        {owner_, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0},
        {owner_, WM_EXITMENULOOP, TRUE, 0},
        {owner_, WM_COMMAND, MAKEWPARAM(101, 0), 0},
    };
    // Stops the test on a different length, so the loop below cannot read past the shorter list.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].message, expected[i].message);
        EXPECT_EQ(seen[i].wParam, expected[i].wParam);
        EXPECT_EQ(seen[i].lParam, expected[i].lParam);
    }

    // TPM_NONOTIFY: keys typed ahead choose, and the owner hears nothing.
    Press(VK_DOWN);
    Press(VK_RETURN);
    // The keys wait in the queue before the menu opens because the steps hang on WM_ENTERIDLE,
    // which is a message to the owner. The loop takes Down and Return first and returns 101.
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, TPM_NONOTIFY | TPM_RETURNCMD, 150, 150, owner_, nullptr), 101);
    Pump();
    EXPECT_TRUE(OwnerMenuMessages().empty());
}

TEST_F(MenuLoopTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner)
{
    HMENU menu = CreatePopupMenu();
    for (UINT id : {1u, 2u, 3u})
    {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_DATA | MIIM_STATE;
        info.fType = MFT_OWNERDRAW;
        info.wID = id;
        // Sets the data apart from the identifier, so that a mix-up of the two shows: item 2
        // carries 22.
        info.dwItemData = id * 11;
        info.fState = id == 3 ? MFS_GRAYED | MFS_CHECKED : 0;
        // The position given is past the end at each insertion, 1 in an empty menu, then 2 after
        // one item, so the items are appended and item id stands at position id - 1.
        InsertMenuItemW(menu, id, TRUE, &info);
    }
    // A copy of the members the test compares. The structure behind the message is lent for the
    // time of the call only.
    struct Drawn
    {
        UINT id, action, state;
        RECT rect;
        HWND item;
        ULONG_PTR data;
    };
    std::vector<MEASUREITEMSTRUCT> measured;
    std::vector<Drawn> drawn;
    extra_ = [&](HWND, UINT m, WPARAM, LPARAM lp, LRESULT& r)
    {
        if (m == WM_MEASUREITEM)
        {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
            // Copied before the answer is written, so the list holds what the menu asked with.
            measured.push_back(*mis);
            // The size the owner gives is what the rectangles are checked against further down.
            mis->itemWidth = 100;
            mis->itemHeight = 30;
            r = TRUE;
            return true;
        }
        if (m == WM_DRAWITEM)
        {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            EXPECT_EQ(dis->CtlType, static_cast<UINT>(ODT_MENU));
            EXPECT_NE(dis->hDC, nullptr);
            drawn.push_back(
                {dis->itemID, dis->itemAction, dis->itemState, dis->rcItem, dis->hwndItem, dis->itemData});
            r = TRUE;
            return true;
        }
        return false;
    };
    std::vector<Drawn> first, second;
    // Each step first takes what has been drawn since the last one. The opening of the menu
    // therefore ends up in the first list and the redraw caused by Down in the second.
    Steps({[&]
           {
               first = std::exchange(drawn, {});
               Press(VK_DOWN);
           },
           [&]
           {
               second = std::exchange(drawn, {});
               Press(VK_ESCAPE);
           }});
    // Escape closes the menu, so the result is 0; the test is about the drawing alone.
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 150, 150, owner_, nullptr), 0);

    // Each item is measured once, before the menu window gets its size.
    ASSERT_EQ(measured.size(), 3u);
    EXPECT_EQ(measured[0].CtlType, static_cast<UINT>(ODT_MENU));
    EXPECT_EQ(measured[1].itemID, 2u);
    EXPECT_EQ(measured[1].itemData, 22u);
    ASSERT_EQ(first.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(first[i].id, i + 1);
        EXPECT_EQ(first[i].action, static_cast<UINT>(ODA_DRAWENTIRE));
        // For menus the window member of DRAWITEMSTRUCT carries the menu handle.
        EXPECT_EQ(first[i].item, reinterpret_cast<HWND>(menu));
        EXPECT_EQ(first[i].data, (i + 1) * 11);
        EXPECT_EQ(first[i].rect.left, 0);
        EXPECT_EQ(first[i].rect.right, 100);
        // The items are stacked without gaps from the top of the menu: the third one runs from 60
        // to 90.
        EXPECT_EQ(first[i].rect.top, static_cast<LONG>(30 * i));
        EXPECT_EQ(first[i].rect.bottom, static_cast<LONG>(30 * i + 30));
    }
    EXPECT_EQ(first[0].state, 0u);
    // A grayed item is reported as disabled too, and its check mark as a state of its own.
    EXPECT_EQ(first[2].state, static_cast<UINT>(ODS_GRAYED | ODS_DISABLED | ODS_CHECKED));
    ASSERT_EQ(second.size(), 1u); // only the newly selected item is drawn again
    EXPECT_EQ(second[0].id, 1u);
    // The new selection arrives as ODA_SELECT and not as a full redraw. Nothing was selected
    // before, so there is no second item to draw without its highlight.
    EXPECT_EQ(second[0].action, static_cast<UINT>(ODA_SELECT));
    EXPECT_EQ(second[0].state, static_cast<UINT>(ODS_SELECTED));
    DestroyMenu(menu);
}

// The filter hook of the test: what it saw, and a key on which it ends the menu as a menu bar
// of tool-bar buttons does, by WM_CANCELMODE to the owner.
struct FilterLog
{
    std::vector<MSG> seen;
    std::vector<int> codes;
    // The window that gets WM_CANCELMODE when F2 is pressed.
    HWND owner = nullptr;
};
// A hook procedure has no parameter for context, so the log is reached through this pointer. While
// it is null the filter only passes messages on.
FilterLog* g_filter = nullptr;

// Called by the menu loop for messages it is about to handle. A result other than zero means the
// message is dealt with and the loop must leave it alone; zero lets it go on.
LRESULT CALLBACK Filter(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (g_filter && msg)
    {
        g_filter->codes.push_back(code);
        // Copied at once, since the pointer is good only for the duration of the call.
        g_filter->seen.push_back(*msg);
        if (code == MSGF_MENU && msg->message == WM_KEYDOWN && msg->wParam == VK_F2)
        {
            // Sent and not posted, so the owner has already cancelled the menu when the filter
            // returns. The 1 then keeps F2 from being handled as a key of the menu.
            SendMessageW(g_filter->owner, WM_CANCELMODE, 0, 0);
            return 1;
        }
        // Flags of 0xFFFF mark the notice that the menu has closed. It is let through, so the
        // owner hears that one and none of the selections.
        if (code == MSGF_MENU && msg->message == WM_MENUSELECT && HIWORD(msg->wParam) != 0xFFFF)
            return 1; // taken: the owner does not hear it
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(MenuLoopTest, TheMessageFilterSeesEveryMessageAndCanEndTheMenu)
{
    TestMenu menu;
    FilterLog log;
    log.owner = owner_;
    g_filter = &log;
    // Limited to this thread, so no module handle is needed and other threads are not touched.
    HHOOK hook = SetWindowsHookExW(WH_MSGFILTER, Filter, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    POINT over{};
    // The item rectangle can be asked for only while the menu is open, so the target is worked out
    // inside the first step.
    Steps({[&]
           {
               over = Centre(ItemRect(owner_, menu.popup, 3));
               MouseTo(over);
           },
           [] { Press(VK_DOWN); }, [] { Press(VK_F2); }});
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, 150, 150, owner_, nullptr), 0);
    // The hook goes before the pointer is cleared, and both before the log, a local variable,
    // leaves scope.
    UnhookWindowsHookEx(hook);
    g_filter = nullptr;
    Pump();

    for (int code : log.codes)
        EXPECT_EQ(code, MSGF_MENU);
    // Returns the first message of its kind, so the WM_MENUSELECT found below belongs to the hover
    // and not to the Down that followed.
    auto find = [&](UINT message) -> const MSG*
    {
        for (const MSG& m : log.seen)
            if (m.message == message)
                return &m;
        return nullptr;
    };
    const MSG* move = find(WM_MOUSEMOVE);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(GET_X_LPARAM(move->lParam), over.x); // in screen coordinates
    EXPECT_EQ(GET_Y_LPARAM(move->lParam), over.y);
    ASSERT_NE(find(WM_KEYDOWN), nullptr);
    ASSERT_NE(find(WM_KEYUP), nullptr);
    const MSG* select = find(WM_MENUSELECT);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(reinterpret_cast<HMENU>(select->lParam), menu.popup);
    EXPECT_EQ(LOWORD(select->wParam), 103); // the hovered item
    EXPECT_NE(HIWORD(select->wParam) & MF_MOUSESELECT, 0u);
    // The selections the filter took never reached the owner; the closing one did.
    std::vector<Seen> selects;
    for (const Seen& s : OwnerMenuMessages())
        if (s.message == WM_MENUSELECT)
            selects.push_back(s);
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(HIWORD(selects[0].wParam), 0xFFFF);
}

TEST_F(MenuLoopTest, TheMouseHoversOpensSubmenusChoosesAndClicksOutsideReachNobody)
{
    TestMenu menu;
    // Covers 600 to 700 across and 400 to 500 down, away from the menu that opens at 150, 150. The
    // outside click at 650, 450 lands in its middle.
    HWND victim = Make(WS_POPUP | WS_VISIBLE, 600, 400, 100, 100);
    std::vector<size_t> open;
    Steps({[&] { MouseTo(Centre(ItemRect(owner_, menu.popup, 4))); }, // Recent opens on hover
           [&]
           {
               open.push_back(PopupWindows().size());
               MouseTo(Centre(ItemRect(owner_, menu.recent, 1)));
           },
           [&]
           {
               open.push_back(PopupWindows().size());
               MouseTo(Centre(ItemRect(owner_, menu.popup, 0)));
           },
           [&]
           {
               open.push_back(PopupWindows().size());
               Click();
           }});
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, 150, 150, owner_, nullptr), 101);
    // Recent opened by hovering makes two windows, moving into it keeps both, and moving back to
    // Open closes it again. The click then chooses 101.
    EXPECT_EQ(open, (std::vector<size_t>{2, 2, 1}));

    // A grayed item and a right click (without TPM_RIGHTBUTTON) choose nothing; a click
    // elsewhere closes the menu and nobody hears it.
    Steps({[&]
           {
               MouseTo(Centre(ItemRect(owner_, menu.popup, 2)));
               Click();
           },
           [&] { Click(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP); },
           [&]
           {
               MouseTo(Centre(ItemRect(owner_, menu.popup, 3)));
               Click(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
           },
           [&]
           {
               MouseTo(POINT{650, 450});
               Click();
           }});
    // The first three clicks leave the menu open, since each later step needs another idle. Only
    // the click outside ends it, with 0.
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, 150, 150, owner_, nullptr), 0);
    Pump();
    // The log is read directly, because the menu filter would drop the button messages that the
    // check is looking for.
    for (const Seen& s : SpyLog::Instance().Take())
        if (s.window == victim)
        {
            EXPECT_NE(s.message, static_cast<UINT>(WM_LBUTTONDOWN));
            EXPECT_NE(s.message, static_cast<UINT>(WM_LBUTTONUP));
        }

    // With TPM_RIGHTBUTTON the right button chooses.
    Steps({[&]
           {
               MouseTo(Centre(ItemRect(owner_, menu.popup, 3)));
               Click(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
           }});
    // The same click on Save that chose nothing above now returns 103.
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, 150, 150, owner_, nullptr), 103);
}

TEST_F(MenuLoopTest, TheSelectedItemShowsTheHighlightOnTheScreen)
{
    TestMenu menu;
    // Filled in while the menu is open, because its pixels are gone from the screen once the call
    // returns.
    COLORREF selected = 0, plain = 0;
    Steps({[] { Press(VK_DOWN); },
           [&]
           {
               HDC screen = GetDC(nullptr);
               const RECT open = ItemRect(owner_, menu.popup, 0), save = ItemRect(owner_, menu.popup, 3);
               // Two pixels in from the corner, to read the background of the item and not its
               // text. Position 0 is selected after one Down, position 3 is not.
               selected = GetPixel(screen, open.left + 2, open.top + 2);
               plain = GetPixel(screen, save.left + 2, save.top + 2);
               ReleaseDC(nullptr, screen);
               Press(VK_ESCAPE);
           }});
    TrackPopupMenuEx(menu.popup, 0, 150, 150, owner_, nullptr);
    EXPECT_EQ(selected, GetSysColor(COLOR_MENUHILIGHT));
    EXPECT_EQ(plain, GetSysColor(COLOR_MENU));
}

TEST_F(MenuLoopTest, EndMenuAndCancelModeEndTheLoop)
{
    TestMenu menu;
    Steps({[] { Press(VK_DOWN); }, [] { EndMenu(); }});
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, 150, 150, owner_, nullptr), 0);
    Steps({[&] { SendMessageW(owner_, WM_CANCELMODE, 0, 0); }});
    // The step sends WM_CANCELMODE to the owner and leaves the ending of the menu to the handling
    // of that message.
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, 150, 150, owner_, nullptr), 0);
    EXPECT_TRUE(PopupWindows().empty());
    // The menu loop holds the mouse capture while it runs, so it must have given it back.
    EXPECT_EQ(GetCapture(), nullptr);

    // One loop per thread unless the nested one asks for TPM_RECURSE.
    BOOL nested = -1, recursed = -1;
    // All in one step of the outer menu. The plain nested call must return at once, since no step
    // is waiting for it. The two steps set next are used up by the recursive loop, which chooses
    // One, 201. When that returns, the Escape for the outer menu is put in the queue.
    Steps({[&]
           {
               nested = TrackPopupMenuEx(menu.recent, TPM_RETURNCMD, 200, 200, owner_, nullptr);
               Steps({[] { Press(VK_DOWN); }, [] { Press(VK_RETURN); }});
               recursed =
                   TrackPopupMenuEx(menu.recent, TPM_RETURNCMD | TPM_RECURSE, 200, 200, owner_, nullptr);
               Steps({[] { Press(VK_ESCAPE); }});
           }});
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, 150, 150, owner_, nullptr), 0);
    // Both variables started at -1, so FALSE here shows that the call was made and refused.
    EXPECT_EQ(nested, FALSE);
    EXPECT_EQ(recursed, 201);
}

TEST_F(MenuLoopTest, PopUpsNearTheScreenEdgesStayInsideTheWorkArea)
{
    TestMenu menu;
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    RECT placed{};
    // Used as the single step of each case: it notes where the menu window stands and closes it.
    // The assertion leaves only the lambda, so if it fails the menu stays open and the next idle
    // ends it.
    auto take = [&]
    {
        auto windows = PopupWindows();
        ASSERT_EQ(windows.size(), 1u);
        GetWindowRect(windows[0], &placed);
        Press(VK_ESCAPE);
    };
    // The right and bottom of a RECT are exclusive, so they may equal those of the work area.
    auto inside = [&](const RECT& r)
    { return r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom; };

    // In the bottom-right corner the menu opens to the left and upwards of the point.
    const POINT corner{work.right - 5, work.bottom - 5};
    Steps({take});
    TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, corner.x, corner.y, owner_, nullptr);
    EXPECT_TRUE(inside(placed));
    // The point keeps its place at a corner of the menu, now the bottom-right one, instead of the
    // menu being pushed along until it fits.
    EXPECT_EQ(placed.right, corner.x);
    EXPECT_EQ(placed.bottom, corner.y);

    // Past the right edge it is pushed back inside.
    Steps({take});
    TrackPopupMenuEx(menu.popup, TPM_RETURNCMD | TPM_CENTERALIGN, work.right + 50, 100, owner_, nullptr);
    EXPECT_TRUE(inside(placed));
    // Centred on a point 50 pixels past the edge the menu would stick out, so here it is moved,
    // and its right edge ends on the limit.
    EXPECT_EQ(placed.right, work.right);

    // TPM_VERTICAL below a button at the bottom edge: above the excluded rectangle instead.
    TPMPARAMS params{sizeof(TPMPARAMS), RECT{300, work.bottom - 20, 360, work.bottom}};
    Steps({take});
    TrackPopupMenuEx(menu.popup, TPM_RETURNCMD | TPM_VERTICAL, 300, work.bottom, owner_, &params);
    EXPECT_TRUE(inside(placed));
    // The excluded rectangle fills the last 20 pixels of the work area and leaves no room below.
    // The menu turns upwards and ends where the rectangle begins, at work.bottom - 20.
    EXPECT_EQ(placed.bottom, params.rcExclude.top);
    EXPECT_EQ(placed.left, 300);

    // Aligned by its right and bottom edges to the point.
    Steps({take});
    TrackPopupMenuEx(menu.popup, TPM_RETURNCMD | TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 500, 400, owner_, nullptr);
    EXPECT_EQ(placed.right, 500);
    EXPECT_EQ(placed.bottom, 400);
}

TEST_F(MenuLoopTest, AMenuOfTenThousandItemsScrollsToItsEnd)
{
    HMENU menu = CreatePopupMenu();
    // Identifiers start at 1, because a chosen 0 could not be told from nothing chosen. The last
    // item therefore has 10000.
    for (UINT i = 0; i < 10000; ++i)
        AppendMenuW(menu, MF_STRING, 1 + i, u"Item");
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT placed{};
    Steps({[] { Press(VK_END); },
           [&]
           {
               // Measured after End, when the menu has scrolled, so both opening and scrolling
               // must have kept the window within the work area.
               GetWindowRect(PopupWindows().at(0), &placed);
               Press(VK_RETURN);
           }});
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 150, 150, owner_, nullptr), 10000);
    EXPECT_GE(placed.top, work.top);
    EXPECT_LE(placed.bottom, work.bottom);
    DestroyMenu(menu);
}

TEST_F(MenuLoopTest, AnOpenPopUpFollowsChangesToItsMenu)
{
    TestMenu menu;
    LONG before = 0, after = 0;
    Steps({[&]
           {
               RECT r{};
               GetWindowRect(PopupWindows().at(0), &r);
               before = r.bottom - r.top;
               // The menu is changed while it is shown, and its window is measured again at once
               // with no pump between, so the new height has to be in place when AppendMenuW
               // returns.
               AppendMenuW(menu.popup, MF_STRING, 105, u"&Late arrival");
               GetWindowRect(PopupWindows().at(0), &r);
               after = r.bottom - r.top;
               Press(VK_END);
           },
           [] { Press(VK_RETURN); }});
    // End was pressed after the change and must find the new last item, 105, and not Exit.
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, 150, 150, owner_, nullptr), 105);
    EXPECT_GT(after, before);
}

TEST_F(MenuLoopTest, BadArgumentsAreRefused)
{
    TestMenu menu;
    HWND gone = Make(WS_POPUP, 0, 0, 10, 10);
    // Leaves a handle that was a real window, so the refusal is about a stale owner and not a
    // random value.
    DestroyWindow(gone);
    SetLastError(0);
    EXPECT_FALSE(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, 0, 0, gone, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // A size of 4 does not fit the structure. No steps are set in this test: the calls have to
    // fail before a menu opens.
    TPMPARAMS wrong{4, {}};
    EXPECT_FALSE(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, 0, 0, owner_, &wrong));
    EXPECT_FALSE(SetMenu(owner_, reinterpret_cast<HMENU>(static_cast<uintptr_t>(0x12345678))));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
    HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, owner_);
    // A child window uses that place for its identifier and can have no menu bar, so the pop-up
    // stays with the sample that made it.
    EXPECT_FALSE(SetMenu(child, menu.popup));
}

// File: Open(101), Exit(102); Help: About(201).
class MenuBarTest : public MenuLoopTest
{
protected:
    void SetUp() override
    {
        MenuLoopTest::SetUp();
        AppendMenuW(file_, MF_STRING, 101, u"&Open");
        AppendMenuW(file_, MF_STRING, 102, u"E&xit");
        AppendMenuW(help_, MF_STRING, 201, u"&About");
        AppendMenuW(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(file_), u"&File");
        AppendMenuW(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(help_), u"&Help");
        RECT before{};
        // The height before and after attaching the bar gives the space it takes, which must be
        // one menu row.
        GetClientRect(owner_, &before);
        ASSERT_TRUE(SetMenu(owner_, bar_));
        RECT after{};
        GetClientRect(owner_, &after);
        EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU)); // the bar takes its row
        Pump();
        // Drops what attaching the bar sent to the window, so the tests see their own messages
        // only.
        SpyLog::Instance().Clear();
    }
    void TearDown() override
    {
        // Detached first, because a window destroys the menu it still has when it goes. The bar
        // then destroys its two pop-ups itself.
        SetMenu(owner_, nullptr);
        DestroyMenu(bar_);
        MenuLoopTest::TearDown();
    }
    std::vector<WPARAM> Commands()
    {
        std::vector<WPARAM> out;
        // Reads through the helper that takes the log, so call it once after each action and
        // compare the whole result.
        for (const Seen& s : OwnerMenuMessages())
            if (s.message == WM_COMMAND)
                out.push_back(s.wParam);
        return out;
    }

    HMENU bar_ = CreateMenu();
    HMENU file_ = CreatePopupMenu();
    HMENU help_ = CreatePopupMenu();
};

TEST_F(MenuBarTest, AltThenAMnemonicOpensAPopUp)
{
    EXPECT_EQ(GetMenu(owner_), bar_);
    std::vector<size_t> open;
    Steps({[&]
           {
               open.push_back(PopupWindows().size());
               Press('F');
           }, // the bar is selected, nothing open
           [&]
           {
               open.push_back(PopupWindows().size());
               Press(VK_DOWN);
           },
           [] { Press(VK_RETURN); }});
    // Pressing and releasing Alt by itself starts the menu loop of the bar from within the pump,
    // so the steps had to be set before.
    Press(VK_MENU);
    Pump();
    // Alt alone only selects the bar, hence 0. F then opens File with Open selected, Down moves to
    // Exit, and Return chooses 102.
    EXPECT_EQ(open, (std::vector<size_t>{0, 1}));
    Pump();
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{MAKEWPARAM(102, 0)}));

    // Alt with the mnemonic opens the pop-up at once, its first item selected.
    Steps({[] { Press(VK_RETURN); }});
    // Alt is still held when H is pressed. The single step is Return, so the command 201 proves
    // that About was selected on opening.
    PressWith(VK_MENU, 'H');
    Pump();
    Pump();
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{MAKEWPARAM(201, 0)}));

    // F10 selects the bar too; Right moves to Help, Escape twice leaves.
    Steps({[] { Press(VK_RIGHT); }, [] { Press(VK_DOWN); }, [] { Press(VK_ESCAPE); },
           [] { Press(VK_ESCAPE); }});
    Press(VK_F10);
    Pump();
    // Down opens Help, the first Escape closes it and the second leaves the bar, so no command is
    // posted.
    EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuBarTest, ACommandOnTheBarItselfIsChosenByClickAndByMnemonic)
{
    AppendMenuW(bar_, MF_STRING | MF_RIGHTJUSTIFY, 301, u"&Now");
    // Changing the items of an attached bar does not lay it out again by itself; without this call
    // the rectangles below could not be relied on.
    DrawMenuBar(owner_);
    const RECT now = ItemRect(owner_, bar_, 2), help = ItemRect(owner_, bar_, 1);
    RECT window{};
    GetWindowRect(owner_, &window);
    // Right-justified, the item stands well apart from Help instead of next to it.
    EXPECT_GT(now.left, help.right + 100); // at the right end of the bar
    EXPECT_LE(now.right, window.right);
    MouseTo(Centre(now));
    // No steps are set, since an item without a pop-up is carried out by the click itself. A menu
    // that stayed open would go idle and be caught by TearDown.
    Click();
    Pump();
    Pump();
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{MAKEWPARAM(301, 0)}));
    PressWith(VK_MENU, 'N');
    Pump();
    Pump();
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{MAKEWPARAM(301, 0)}));
}

TEST_F(MenuBarTest, AnUnknownMnemonicBeepsAndLeavesNoMenuMode)
{
    // There is no step to close a menu here: the loop must find no match, ask the owner and end by
    // itself.
    PressWith(VK_MENU, 'Q');
    Pump();
    EXPECT_TRUE(PopupWindows().empty());
    EXPECT_EQ(GetCapture(), nullptr);
    bool askedOwner = false;
    for (const Seen& s : OwnerMenuMessages())
        askedOwner |= s.message == WM_MENUCHAR && LOWORD(s.wParam) == u'q';
    EXPECT_TRUE(askedOwner);
}

TEST_F(MenuBarTest, TheMenuGoesWithItsWindow)
{
    HWND window = Make(WS_OVERLAPPEDWINDOW, 10, 10, 200, 100);
    HMENU menu = CreateMenu();
    AppendMenuW(menu, MF_STRING, 1, u"&Go");
    ASSERT_TRUE(SetMenu(window, menu));
    EXPECT_EQ(GetMenu(window), menu);
    DestroyWindow(window);
    // The window owned the menu once SetMenu had taken it, so the test must not destroy it again.
    EXPECT_FALSE(IsMenu(menu));
}

TEST_F(MenuBarTest, TheMessagesOfTheMenuBar)
{
    // F opens File with its first item selected, so one Return is enough to choose Open.
    Steps({[] { Press(VK_RETURN); }});
    PressWith(VK_MENU, 'F');
    Pump();
    Pump();
    const auto seen = OwnerMenuMessages();
    std::vector<UINT> messages;
    for (const Seen& s : seen)
        messages.push_back(s.message);
    // The first selection is the title on the bar, the second the item in the pop-up and the third
    // the notice of closing. WM_INITMENU comes once for the bar, before anything is selected, and
    // the posted command comes last.
    EXPECT_EQ(messages, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_MENUSELECT, WM_INITMENUPOPUP,
                                           WM_MENUSELECT, WM_UNINITMENUPOPUP, WM_MENUSELECT, WM_EXITMENULOOP,
                                           WM_COMMAND}));
    // FALSE here, where a menu from TrackPopupMenuEx reports TRUE.
    EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>(FALSE));
    // Items that open a pop-up are named by position in this message, the others by identifier.
    // File is at position 0, while Open below appears as 101.
    EXPECT_EQ(seen[2].wParam, MAKEWPARAM(0, MF_POPUP | MF_HILITE)); // the pop-up item by position
    EXPECT_EQ(seen[3].lParam, MAKELPARAM(0, FALSE));
    EXPECT_EQ(seen[4].wParam, MAKEWPARAM(101, MF_HILITE));
}

TEST_F(MenuBarTest, TheMouseOpensSwitchesAndChooses)
{
    const RECT fileTitle = ItemRect(owner_, bar_, 0), helpTitle = ItemRect(owner_, bar_, 1);
    RECT window{};
    GetWindowRect(owner_, &window);
    EXPECT_GE(fileTitle.top, window.top);
    EXPECT_LT(fileTitle.bottom, window.bottom);
    // Hit tests take screen coordinates, which is also what the item rectangles of the bar are in.
    EXPECT_EQ(SendMessageW(owner_, WM_NCHITTEST, 0, MAKELPARAM(Centre(fileTitle).x, Centre(fileTitle).y)),
              HTMENU);
    std::vector<size_t> open;
    Steps({[&]
           {
               open.push_back(PopupWindows().size());
               MouseTo(Centre(helpTitle));
           }, // switches to Help
           [&]
           {
               open.push_back(PopupWindows().size());
               MouseTo(Centre(ItemRect(owner_, help_, 0)));
           },
           [] { Click(); }});
    // The click is injected before the pump, which starts the menu loop when it dispatches the
    // button. The steps take over from the first idle.
    MouseTo(Centre(fileTitle));
    Click();
    Pump();
    Pump();
    // One window both times: hovering over Help closes File as it opens the other.
    EXPECT_EQ(open, (std::vector<size_t>{1, 1}));
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{MAKEWPARAM(201, 0)}));

    // A click on the open pop-up's own title closes the menu.
    Steps({[&] { Click(); }});
    MouseTo(Centre(fileTitle));
    // The step clicks again without moving, so the second press falls on the title whose pop-up
    // the first one opened.
    Click();
    Pump();
    EXPECT_TRUE(PopupWindows().empty());
    EXPECT_TRUE(Commands().empty());
}

TEST(Accelerators, ZeroEntriesAndStaleTablesAreRefused)
{
    ACCEL entry{FVIRTKEY, VK_F5, 1};
    SetLastError(0);
    EXPECT_EQ(CreateAcceleratorTableW(&entry, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateAcceleratorTableW(nullptr, 1), nullptr);
    HACCEL table = CreateAcceleratorTableW(&entry, 1);
    ASSERT_NE(table, nullptr);
    ACCEL copy{};
    EXPECT_EQ(CopyAcceleratorTableW(table, &copy, 1), 1);
    EXPECT_EQ(copy.key, VK_F5);
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    // The second destruction of the same table has to fail, as the handle died with the first.
    EXPECT_FALSE(DestroyAcceleratorTable(table));
    EXPECT_EQ(CopyAcceleratorTableW(table, nullptr, 0), 0);
    HACCEL fresh = CreateAcceleratorTableW(&entry, 1);
    EXPECT_NE(fresh, table); // a destroyed table's handle is never reused
    MSG msg{nullptr, WM_KEYDOWN, VK_F5, 0, 0, {}};
    // The message matches the entry, but with no window to receive the command nothing is
    // translated.
    EXPECT_EQ(TranslateAcceleratorW(nullptr, fresh, &msg), 0);
    DestroyAcceleratorTable(fresh);
}

class AcceleratorTest : public MenuLoopTest
{
protected:
    // Runs the queue as the program's loop does, accelerators first.
    void RunWith(HACCEL table)
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!TranslateAcceleratorW(owner_, table, &msg))
            {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
    }
    std::vector<Seen> Commands(UINT message = WM_COMMAND)
    {
        std::vector<Seen> out;
        // Takes the whole log, like the menu filter, so it can be asked once for each round of
        // input.
        for (const Seen& s : SpyLog::Instance().Take())
            if (s.window == owner_ && s.message == message)
                out.push_back(s);
        return out;
    }
};

TEST_F(AcceleratorTest, ATableFromResourcesTranslatesControlAltFunctionAndCharacterKeys)
{
    HACCEL table = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(300));
    ASSERT_NE(table, nullptr);
    PressWith(VK_CONTROL, 'O');
    PressWith(VK_MENU, 'X');
    Press(VK_F5);
    // A character entry is matched against WM_CHAR. That exists only because RunWith translates
    // the key-down, which no entry takes, and meets the character on a later turn of its loop.
    Press('A');                  // the character 'a'
    Press('O');                  // no Ctrl: nothing
    KeyEvent(VK_CONTROL, false); // Ctrl+Shift+O: the modifiers must match exactly
    PressWith(VK_SHIFT, 'O');
    KeyEvent(VK_CONTROL, true);
    RunWith(table);
    std::vector<WPARAM> commands;
    for (const Seen& s : Commands())
        commands.push_back(s.wParam);
    // Four commands for the first four keys and none for the plain O or Ctrl+Shift+O. The high
    // word of 1 says that an accelerator sent them.
    EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(40001, 1), MAKEWPARAM(40010, 1), MAKEWPARAM(40002, 1),
                                             MAKEWPARAM(40012, 1)}));
    DestroyAcceleratorTable(table);
}

TEST_F(AcceleratorTest, MenuCommandsOfTheWindowAndTheWindowMenu)
{
    // A command on the window's menu bar: the menus hear WM_INITMENU and WM_INITMENUPOPUP first,
    // and a grayed item's command is not carried out.
    HMENU bar = CreateMenu(), file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 40001, u"&Open");
    AppendMenuW(file, MF_STRING | MF_GRAYED, 40002, u"&Refresh");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
    SetMenu(owner_, bar);
    ACCEL entries[] = {
        {FVIRTKEY | FCONTROL, 'O', 40001}, {FVIRTKEY, VK_F5, 40002}, {FVIRTKEY | FALT, VK_F4, SC_CLOSE}};
    // Two of the entries name commands of the bar, one of them grayed, and the third a command of
    // the window menu.
    HACCEL table = CreateAcceleratorTableW(entries, 3);
    extra_ = [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r)
    {
        r = 0;
        // Claims WM_SYSCOMMAND, so SC_CLOSE is recorded but not carried out, and leaves other
        // messages alone.
        return m == WM_SYSCOMMAND; // keeps the window open
    };
    Pump();
    // SetMenu and the pump have sent messages of their own, which would spoil the exact order
    // compared below.
    SpyLog::Instance().Clear();
    PressWith(VK_CONTROL, 'O');
    Press(VK_F5);
    PressWith(VK_MENU, VK_F4);
    RunWith(table);
    std::vector<UINT> order;
    std::vector<WPARAM> wParams;
    for (const Seen& s : SpyLog::Instance().Take())
        if (s.window == owner_ && (s.message == WM_INITMENU || s.message == WM_INITMENUPOPUP ||
                                   s.message == WM_COMMAND || s.message == WM_SYSCOMMAND))
        {
            order.push_back(s.message);
            wParams.push_back(s.wParam);
        }
    // One WM_COMMAND for three keys: F5 belongs to the grayed Refresh and leaves none.
    EXPECT_EQ(order, (std::vector<UINT>{WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND, WM_INITMENU,
                                        WM_INITMENUPOPUP, WM_SYSCOMMAND}));
    EXPECT_EQ(wParams[2], MAKEWPARAM(40001, 1));
    // A command of the window menu arrives as WM_SYSCOMMAND and not as WM_COMMAND. The two lists
    // run in parallel, so index 5 is the last message of the order above.
    EXPECT_EQ(wParams[5], MAKEWPARAM(SC_CLOSE, 1));
    // The bar was lent to the window only for this test; it is detached so that the next line is
    // the one that destroys it.
    SetMenu(owner_, nullptr);
    DestroyMenu(bar);
    DestroyAcceleratorTable(table);
}

TEST_F(AcceleratorTest, NothingIsTranslatedWhileAMenuLoopRuns)
{
    TestMenu menu;
    ACCEL entry{FVIRTKEY, VK_F5, 40002};
    HACCEL table = CreateAcceleratorTableW(&entry, 1);
    // Built by hand, so the same message can be offered both inside the menu loop and outside it.
    MSG f5{owner_, WM_KEYDOWN, VK_F5, 0, 0, {}};
    int inside = -1;
    Steps({[&]
           {
               inside = TranslateAcceleratorW(owner_, table, &f5);
               // The real key goes to the menu loop, which finds no use for it, and it must not
               // turn up as a command later.
               Press(VK_F5);
           },
           [] { Press(VK_ESCAPE); }});
    EXPECT_EQ(TrackPopupMenuEx(menu.popup, TPM_RETURNCMD, 150, 150, owner_, nullptr), 0);
    EXPECT_EQ(inside, 0);
    // Handles what is still queued, with accelerators on, so a leftover F5 would show as a command
    // in the next check.
    RunWith(table);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(TranslateAcceleratorW(owner_, table, &f5), 1); // outside the loop it does
    // Found without a pump, since the command is sent to the window and not posted.
    EXPECT_EQ(Commands().size(), 1u);
    DestroyAcceleratorTable(table);
}
} // namespace
} // namespace wmtest

namespace wmtest
{
namespace
{
// A menu bar made of buttons, as the program's own bar is: it opens each pop-up with
// TrackPopupMenuEx(TPM_VERTICAL) under its button inside its own loop, listens through a
// WH_MSGFILTER hook, and on Left and Right ends the pop-up by WM_CANCELMODE and posts itself the
// opening of the neighbour and a Down key, which selects that pop-up's first item.
constexpr UINT kOpenPopup = WM_APP + 2;

// What the handler that opens the pop-ups and the filter share. The handler resets the selection
// and opens the menu at hot; the filter follows the selection and moves hot to a neighbour.
struct ButtonBar
{
    HWND bar = nullptr;
    std::vector<HMENU> popups;
    // Index into popups of the button whose menu is open or about to open.
    int hot = 0;
    // The menu holding the latest selection. If it is neither null nor the pop-up at hot, a
    // submenu is open.
    HMENU selectedMenu = nullptr;
    // Whether the selected item opens a submenu, in which case Right belongs to the menu and not
    // to the bar.
    bool submenuItem = false;
    // The values of hot in the order in which the pop-ups were opened, for the check at the end.
    std::vector<int> opened;
    std::vector<HWND> selectReceivers;
    HHOOK hook = nullptr;
};
// Gives the hook procedure its bar, and is null outside the test.
ButtonBar* g_bar = nullptr;

LRESULT CALLBACK BarFilter(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    ButtonBar* b = g_bar;
    if (!b || !msg || code != MSGF_MENU)
        return CallNextHookEx(b ? b->hook : nullptr, code, wParam, lParam);
    if (msg->message == WM_MENUSELECT)
    {
        b->selectedMenu = reinterpret_cast<HMENU>(msg->lParam);
        b->submenuItem = (HIWORD(msg->wParam) & MF_POPUP) != 0;
        // Taking the message means the selection is known here alone and the bar's window never
        // hears of it.
        return 1;
    }
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_LEFT || msg->wParam == VK_RIGHT))
    {
        // Left inside a submenu just closes it and Right on a submenu item opens it. For both the
        // filter returns 0 and lets the menu loop act.
        const bool submenuOpen = b->selectedMenu && b->selectedMenu != b->popups[static_cast<size_t>(b->hot)];
        if (msg->wParam == VK_LEFT && submenuOpen)
            return 0;
        if (msg->wParam == VK_RIGHT && b->submenuItem)
            return 0;
        const int count = static_cast<int>(b->popups.size());
        // Going left adds count - 1 instead of subtracting 1, so the remainder cannot be negative:
        // from 0 of 2 buttons, (0 + 1) % 2 gives 1.
        b->hot = (b->hot + (msg->wParam == VK_RIGHT ? 1 : count - 1)) % count;
        // Cancelling is sent, so the open menu is on its way out before the other two messages are
        // queued. The opening must be posted ahead of the Down key, as the key is meant for the
        // next pop-up, and hot must be changed before both because the handler reads it.
        SendMessageW(b->bar, WM_CANCELMODE, 0, 0);
        PostMessageW(b->bar, kOpenPopup, 0, 0);
        PostMessageW(b->bar, WM_KEYDOWN, VK_DOWN, 0);
    }
    return 0;
}

TEST_F(MenuLoopTest, AMenuBarOfButtonsRunsItsPopUpsThroughTheFilter)
{
    HMENU file = CreatePopupMenu(), view = CreatePopupMenu(), zoom = CreatePopupMenu();
    AppendMenuW(zoom, MF_STRING, 301, u"&In");
    AppendMenuW(file, MF_STRING, 101, u"&Open");
    AppendMenuW(view, MF_POPUP, reinterpret_cast<UINT_PTR>(zoom), u"&Zoom");
    AppendMenuW(view, MF_STRING, 202, u"&Full screen");
    ButtonBar b;
    b.bar = Make(WS_CHILD | WS_VISIBLE, 0, 0, 200, 24, owner_);
    // The positions match the buttons, each 50 wide: 0 for File and 1 for View.
    b.popups = {file, view};
    g_bar = &b;
    extra_ = [&](HWND w, UINT m, WPARAM, LPARAM, LRESULT& r)
    {
        if (w != b.bar || m != kOpenPopup)
            return false;
        RECT button{b.hot * 50, 0, b.hot * 50 + 50, 24};
        // Treats the rectangle as two points and moves it from the bar to the screen, which is
        // where TrackPopupMenuEx expects both its point and the excluded rectangle.
        MapWindowPoints(b.bar, nullptr, reinterpret_cast<POINT*>(&button), 2);
        TPMPARAMS params{sizeof(TPMPARAMS), button};
        b.opened.push_back(b.hot);
        // Both are reset for each pop-up. The closing WM_MENUSELECT has all its flag bits set, and
        // would otherwise pass for a submenu item and keep Right from switching menus.
        b.selectedMenu = nullptr;
        b.submenuItem = false;
        b.hook = SetWindowsHookExW(WH_MSGFILTER, BarFilter, nullptr, GetCurrentThreadId());
        // Runs until this pop-up closes. A switch to the neighbour is not nested in it: the posted
        // message is handled after the return, when the hook has been removed and can be set anew.
        TrackPopupMenuEx(b.popups[static_cast<size_t>(b.hot)], TPM_VERTICAL, button.left, button.bottom,
                         b.bar, &params);
        UnhookWindowsHookEx(b.hook);
        r = 0;
        return true;
    };
    // File opens with Open selected; Right goes to View (Zoom selected); Right there opens Zoom,
    // Escape closes only Zoom; Down to Full screen, which Enter chooses.
    Steps({[] { Press(VK_RIGHT); }, [] { Press(VK_RIGHT); }, [] { Press(VK_ESCAPE); }, [] { Press(VK_DOWN); },
           [] { Press(VK_RETURN); }});
    PostMessageW(b.bar, kOpenPopup, 0, 0);
    // The Down key is queued behind the opening, so the menu loop itself retrieves it and selects
    // Open before the first step runs.
    PostMessageW(b.bar, WM_KEYDOWN, VK_DOWN, 0);
    // The idle notifications go to the owner of each pop-up: the bar.
    HWND owner = owner_;
    // OnMessage runs steps only for the idles of owner_, and these pop-ups belong to the bar. The
    // real owner is put back after the pump.
    owner_ = b.bar;
    Pump();
    owner_ = owner;
    g_bar = nullptr;
    // File was opened first, then View by the first Right. The second Right found Zoom selected
    // and opened the submenu, so it added no entry.
    EXPECT_EQ(b.opened, (std::vector<int>{0, 1}));
    std::vector<WPARAM> commands;
    for (const Seen& s : SpyLog::Instance().Take())
        if (s.window == b.bar && s.message == WM_COMMAND)
            commands.push_back(s.wParam);
    // The pop-ups are opened without TPM_RETURNCMD, so Full screen arrives as a posted WM_COMMAND
    // at the bar, which the same pump has delivered.
    EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(202, 0)}));
    DestroyMenu(file);
    // Zoom hangs below View and is destroyed with it.
    DestroyMenu(view);
}
} // namespace
} // namespace wmtest
