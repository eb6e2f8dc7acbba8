// The modern menu: its tree from a classic menu, the layout, the open and group animations on a
// fake clock, clicks, drags, the wheel and the focus; the used-commands file; the title bar's drags.
#include "app/AppState.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/kernel/Ini.h"
#include "platform/kernel/Utf.h"
#include "platform/user/tests/InputTestSupport.h"
#include "ui/NWinApp.h"
#include "viewer/ModernMenu.h"
#include "viewer/MyMainMenu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
constexpr UINT kFirstCommand = 41200;

// Fixed sizes instead of a skin: top-level items 30 high with a gap of 4, items 20, 300 wide open,
// a gripper of 40 x 30 and a top band of 50 x 36.
class TestMenu : public ModernMenu
{
public:
    using ModernMenu::DrawItems;

protected:
    void ReadSkin() override
    {
        topLevelHeight = 30;
        topLevelGap = 4;
        itemHeight = 20;
        maxWidth = 300;
        backColor = RGB(10, 20, 30);
        backAlpha = 200;
        gripper.Create(40, 30, 32, RGB(0, 0, 0));
        gripperOpen.Create(50, 36, 32, RGB(0, 0, 0));
    }
};

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Eight pop-ups as the classic menu has them; the first holds files commands enough to scroll.
HMENU MakeClassicMenu(int fileCommands)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, kFirstCommand, u"&Open...\tCtrl+O");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    HMENU recent = CreatePopupMenu();
    AppendMenuW(recent, MF_STRING, kFirstCommand + 90, u"First");
    AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), u"&Recent");
    for (int i = 1; i < fileCommands; ++i)
    {
        const std::u16string text = u"Command " + Utf8ToUtf16(std::to_string(i));
        AppendMenuW(file, MF_STRING | (i == 1 ? MF_GRAYED : 0), kFirstCommand + i, text.c_str());
    }
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
    for (const char16_t* name : {u"&Edit", u"&View", u"&SlideShow", u"&Tools", u"&Configuration", u"&Internet", u"&Help"})
    {
        HMENU popup = CreatePopupMenu();
        AppendMenuW(popup, MF_STRING, kFirstCommand + 100, (std::u16string(name) + u" item\tF9").c_str());
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), name);
    }
    return bar;
}

class ModernMenuPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        config = std::filesystem::temp_directory_path() /
                 ("tvq_modernmenu_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::remove_all(config);
        std::filesystem::create_directories(config);
        const char* before = std::getenv("XDG_CONFIG_HOME");
        previousConfig = before ? before : "";
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // Window objects of the framework need the application object.
        app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        tvqtest::RegisterTestClass(u"TvqModernMenuOwner", OwnerProc);
        owner = CreateWindowExW(0, u"TvqModernMenuOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        GdiplusStartupInput input;
        GdiplusStartup(&gdiplus, &input, nullptr);
        menu = std::make_unique<TestMenu>();
        classic = MakeClassicMenu(30);
        menu->SetClassicMenu(classic);
        menu->SetClock([this] { return now; });
    }
    void TearDown() override
    {
        menu->Destroy();
        DestroyWindow(owner);
        DestroyMenu(classic);
        tvqtest::Pump();
        menu.reset();
        app.reset();
        GdiplusShutdown(gdiplus);
        if (previousConfig.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
        std::filesystem::remove_all(config);
    }
    void Create()
    {
        ASSERT_NE(menu->Create(owner, u"ModernMenu"), nullptr);
    }
    void Tick(DWORD at)
    {
        now = at;
        SendMessageW(menu->GetHwnd(), WM_TIMER, 1, 0);
    }
    // Opens the panel fully: a click on the closed gripper and the 200 ms of its animation.
    void Open()
    {
        Click(POINT{10, 10});
        Tick(now);
        Tick(now + 200);
        ASSERT_FALSE(menu->IsClosed());
        ASSERT_EQ(menu->PanelWidth(), 300);
    }
    void Click(POINT at, int dragY = 0)
    {
        const HWND panel = menu->GetHwnd();
        SendMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        if (dragY)
            SendMessageW(panel, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x, at.y + dragY));
        SendMessageW(panel, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y + dragY));
    }
    static POINT Centre(const ModernMenuItem& item)
    {
        return POINT{(item.rect.left + item.rect.right) / 2, (item.rect.top + item.rect.bottom) / 2};
    }
    // Clicks a group and runs its animations to the end.
    void ToggleGroup(size_t group)
    {
        Click(Centre(menu->Items()[group]));
        for (int step = 0; step < 4 && menu->GroupAnimating(); ++step)
            Tick(now + 200);
        ASSERT_FALSE(menu->GroupAnimating());
    }
    // The commands posted to the owner since the last call.
    std::vector<UINT> Posted()
    {
        std::vector<UINT> commands;
        MSG msg;
        while (PeekMessageW(&msg, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            commands.push_back(static_cast<UINT>(msg.wParam));
        return commands;
    }
    NString IniPath() const { return UsedCommandsPath(); }

    std::unique_ptr<NWinApp> app;
    ULONG_PTR gdiplus = 0;
    std::filesystem::path config;
    std::string previousConfig;
    HWND owner = nullptr;
    HMENU classic = nullptr;
    DWORD now = 1000;
    // Made after the application object, which window objects need at their construction.
    std::unique_ptr<TestMenu> menu;
};

TEST(ModernMenuText, AmpersandsEllipsesAndTheAccelerator)
{
    struct Case
    {
        const char16_t *text, *label, *accelerator;
    };
    for (const Case& c : {Case{u"&Open...\tCtrl+O", u"Open", u"Ctrl+O"}, Case{u"Save &As...", u"Save As", u""},
                          Case{u"A\tB\tC", u"A", u"B\tC"}, Case{u"", u"", u""}, Case{u"&&x", u"x", u""}})
    {
        NString label, accelerator;
        SplitMenuText(c.text, label, accelerator);
        EXPECT_EQ(std::u16string(label), std::u16string(c.label));
        EXPECT_EQ(std::u16string(accelerator), std::u16string(c.accelerator));
    }
    NString label, accelerator;
    SplitMenuText(nullptr, label, accelerator);
    EXPECT_EQ(label.GetLength(), 0);
}

TEST(ModernMenuCounting, OnlyCommandsAUserChoosesAreCounted)
{
    for (UINT command : {200u, 41200u, 40004u, 50000u, 209u})
        EXPECT_TRUE(IsCountableCommand(command)) << command;
    for (UINT command : {0u, 199u, 50001u, 203u, 207u, 40002u, 40050u, 40138u, 41104u, 41108u, 40853u})
        EXPECT_FALSE(IsCountableCommand(command)) << command;
    SetModernMenuOnline({[](UINT c) { return c == 41200; }, nullptr});
    EXPECT_FALSE(IsCountableCommand(41200));
    SetModernMenuOnline({});
    EXPECT_TRUE(IsCountableCommand(41200));
}

TEST_F(ModernMenuPanel, TheTreeComesFromTheClassicMenu)
{
    Create();
    const auto& items = menu->Items();
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(std::u16string(items[0].label), u"Most Used");
    EXPECT_EQ(std::u16string(items[8].label), u"Help");
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_TRUE(items[i].topLevel);
        EXPECT_EQ(items[i].index, static_cast<int64_t>(i));
    }
    const auto& file = items[1].children;
    ASSERT_EQ(file.size(), 32u);
    EXPECT_EQ(std::u16string(file[0].label), u"Open");
    EXPECT_EQ(std::u16string(file[0].accelerator), u"Ctrl+O");
    EXPECT_EQ(file[0].command, kFirstCommand);
    EXPECT_TRUE(file[1].separator);
    EXPECT_TRUE(file[2].hasChildren);
    ASSERT_EQ(file[2].children.size(), 1u);
    EXPECT_EQ(file[2].children[0].command, kFirstCommand + 90);
    // The Configuration, Internet and Help groups come from pop-ups 5 to 7.
    ASSERT_EQ(items[6].children.size(), 1u);
    EXPECT_EQ(std::u16string(items[6].children[0].label), u"Configuration item");
    EXPECT_EQ(std::u16string(items[8].children[0].accelerator), u"F9");
    EXPECT_TRUE(items[0].children.empty()) << "nothing used yet";
    EXPECT_FALSE(items[0].hasChildren);
}

TEST_F(ModernMenuPanel, TheLayoutStacksTheGroupsAndTheExpandedItems)
{
    Create();
    Open();
    const auto& items = menu->Items();
    // From twice the top band's height, 30 + 4 a collapsed group.
    EXPECT_EQ(items[0].rect.left, 50);
    EXPECT_EQ(items[0].rect.top, 72);
    EXPECT_EQ(items[1].rect.top, 106);
    EXPECT_EQ(items[8].rect.top, 72 + 8 * 34);
    EXPECT_EQ(menu->ContentHeight(), 9 * 34);
    ToggleGroup(1);
    EXPECT_TRUE(items[1].expanded);
    EXPECT_EQ(items[1].children[0].rect.top, 106 + 30);
    EXPECT_EQ(items[1].children[0].rect.left, 55);
    EXPECT_EQ(items[1].children[1].rect.top, 106 + 50);
    EXPECT_EQ(items[2].rect.top, 106 + 34 + 32 * 20);
    EXPECT_EQ(menu->ContentHeight(), 9 * 34 + 32 * 20);
    // A collapsed sub-menu's items take no room; expanded they follow it, further in.
    const ModernMenuItem& recent = items[1].children[2];
    EXPECT_EQ(recent.children[0].rect.top, recent.rect.bottom);
    EXPECT_EQ(items[1].children[3].rect.top, recent.rect.bottom);
}

TEST_F(ModernMenuPanel, TheOpenAnimationWidensThePanelAndShowsItemsOnlyWhenWide)
{
    Create();
    EXPECT_TRUE(menu->IsClosed());
    RECT closed{};
    GetWindowRect(menu->GetHwnd(), &closed);
    Click(POINT{10, 10});
    EXPECT_FALSE(menu->IsClosed());
    EXPECT_TRUE(menu->titleBar.MenuOpen());
    Tick(1000);
    EXPECT_EQ(menu->PanelWidth(), 0);
    Tick(1100);
    EXPECT_EQ(menu->PanelWidth(), 150);
    EXPECT_EQ(menu->TopLevelItemsDrawn(), 0) << "the items are 100 pixels wide";
    Tick(1200);
    EXPECT_EQ(menu->PanelWidth(), 300);
    EXPECT_EQ(menu->TopLevelItemsDrawn(), 9);
    RECT open{};
    GetWindowRect(menu->GetHwnd(), &open);
    EXPECT_EQ(open.right - open.left, 300);
    EXPECT_EQ(open.bottom - open.top, 600 - 7);
    // A click on the gripper in the top band closes it to the gripper's width.
    Click(POINT{10, 10});
    Tick(1300);
    EXPECT_EQ(menu->PanelWidth(), 150);
    Tick(1400);
    EXPECT_TRUE(menu->IsClosed());
    EXPECT_FALSE(menu->titleBar.MenuOpen());
    GetWindowRect(menu->GetHwnd(), &closed);
    EXPECT_EQ(closed.right - closed.left, 3 * 40);
    EXPECT_EQ(closed.bottom - closed.top, 30);
}

TEST_F(ModernMenuPanel, ASecondGroupCollapsesTheFirstThenExpands)
{
    Create();
    Open();
    ToggleGroup(6);
    EXPECT_TRUE(menu->Items()[6].expanded);
    Click(Centre(menu->Items()[7]));
    ASSERT_TRUE(menu->GroupAnimating());
    Tick(now + 100);
    EXPECT_TRUE(menu->Items()[6].expanded) << "still collapsing";
    Tick(now + 100);
    // The collapse ended: the second group starts expanding.
    EXPECT_FALSE(menu->Items()[6].expanded);
    EXPECT_TRUE(menu->GroupAnimating());
    EXPECT_TRUE(menu->Items()[7].expanded);
    Tick(now + 200);
    EXPECT_FALSE(menu->GroupAnimating());
    EXPECT_EQ(menu->Items()[7].children[0].rect.top, menu->Items()[7].rect.bottom);
    // The same group again collapses it.
    ToggleGroup(7);
    EXPECT_FALSE(menu->Items()[7].expanded);
}

TEST_F(ModernMenuPanel, ADragOfFortyPixelsIsStillAClickButFortyOneAreNot)
{
    Create();
    Open();
    ToggleGroup(1);
    Posted();
    const int before = menu->ScrollOrigin();
    // The list moves with the cursor, so the same item stays under it.
    const POINT item = Centre(menu->Items()[1].children[5]);
    Click(item, -40);
    EXPECT_EQ(menu->ScrollOrigin(), before - 40);
    EXPECT_EQ(Posted(), (std::vector<UINT>{kFirstCommand + 3}));
    const POINT again = Centre(menu->Items()[1].children[5]);
    Click(again, -41);
    EXPECT_EQ(menu->ScrollOrigin(), before - 81);
    EXPECT_TRUE(Posted().empty());
    // A grayed command is posted all the same.
    Click(Centre(menu->Items()[1].children[3]));
    EXPECT_EQ(Posted(), (std::vector<UINT>{kFirstCommand + 1}));
}

TEST_F(ModernMenuPanel, TheWheelAndDragsLeaveShortContentAlone)
{
    Create();
    Open();
    const int top = menu->ScrollOrigin();
    SendMessageW(menu->GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
    EXPECT_EQ(menu->ScrollOrigin(), top);
    SendMessageW(menu->GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(menu->ScrollOrigin(), top) << "never above its top";
    Click(POINT{200, 300}, -60);
    EXPECT_EQ(menu->ScrollOrigin(), top);
    // Long content scrolls 20 pixels a notch, down to its last item and no further.
    ToggleGroup(1);
    SendMessageW(menu->GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
    EXPECT_EQ(menu->ScrollOrigin(), top - 40);
    for (int i = 0; i < 30; ++i)
        SendMessageW(menu->GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    RECT client{};
    GetClientRect(menu->GetHwnd(), &client);
    EXPECT_EQ(menu->ScrollOrigin(), client.bottom - 72 - menu->ContentHeight());
}

TEST_F(ModernMenuPanel, LosingTheFocusClosesUnlessShiftIsHeld)
{
    Create();
    Open();
    tvqtest::KeyEvent(VK_SHIFT, false);
    tvqtest::Pump();
    SendMessageW(menu->GetHwnd(), WM_KILLFOCUS, 0, 0);
    Tick(now + 200);
    EXPECT_FALSE(menu->IsClosed());
    tvqtest::KeyEvent(VK_SHIFT, true);
    tvqtest::Pump();
    SendMessageW(menu->GetHwnd(), WM_KILLFOCUS, 0, 0);
    Tick(now);
    Tick(now + 200);
    EXPECT_TRUE(menu->IsClosed());
}

TEST_F(ModernMenuPanel, NoFileGivesAnEmptyGroupAndHandEditedEntriesAreFiltered)
{
    Create();
    EXPECT_FALSE(menu->LoadUsedCommands());
    EXPECT_TRUE(menu->UsedCommands().empty());
    const NString path = IniPath();
    ASSERT_GT(path.GetLength(), 0);
    EXPECT_NE(std::u16string(path).find(u"/Orvanta/Orvanta Vistrel Quelt 27/UsedCommands.ini"), std::u16string::npos);
    // A zoom command, a number below 200, a repeated entry, a count that is no number, and more
    // entries claimed than there are.
    const std::string text = "[UsedCommands]\nItemsCount=9\nIt000_1=41205\nIt000_2=5\nIt001_1=206\nIt001_2=9\n"
                             "It002_1=99\nIt002_2=4\nIt003_1=41203\nIt003_2=abc\nIt004_1=41205\nIt004_2=1\n";
    std::FILE* file = std::fopen(Utf16ToUtf8(std::u16string(path)).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    EXPECT_TRUE(menu->LoadUsedCommands());
    using Entry = std::pair<UINT, UINT>;
    EXPECT_EQ(menu->UsedCommands(), (std::vector<Entry>{{41205, 5}, {41203, 0}, {41205, 1}}));
    // Written back at the end without the entries that do not count.
    menu->Destroy();
    EXPECT_EQ(GetPrivateProfileIntW(u"UsedCommands", u"ItemsCount", 0, path), 3u);
    WCHAR value[32] = {};
    GetPrivateProfileStringW(u"UsedCommands", u"It001_1", u"", value, 32, path);
    EXPECT_EQ(std::u16string(value), u"41203");
}

TEST_F(ModernMenuPanel, TheFifteenMostUsedAreShownNumbered)
{
    Create();
    for (int i = 0; i < 20; ++i)
        for (int n = 0; n <= i; ++n)
            menu->RecordUse(kFirstCommand + 10 + i);
    const auto& group = menu->Items()[0];
    EXPECT_TRUE(group.hasChildren);
    ASSERT_EQ(group.children.size(), 15u);
    EXPECT_EQ(std::u16string(group.children[0].label), u"1: Command 29");
    EXPECT_EQ(group.children[0].command, kFirstCommand + 29);
    EXPECT_EQ(std::u16string(group.children[14].label), u"15: Command 15");
    EXPECT_TRUE(group.children[14].accelerator.GetLength() == 0);
    // A command the menu no longer holds keeps its count but is not shown.
    menu->RecordUse(45000);
    menu->RecordUse(45000);
    menu->RecordUse(45000);
    EXPECT_EQ(menu->UsedCommands().size(), 21u);
    EXPECT_EQ(group.children.size(), 15u);
}

TEST_F(ModernMenuPanel, AFirstUseAppendsOneAndSortsAndARebuildKeepsTheCounts)
{
    Create();
    using Entry = std::pair<UINT, UINT>;
    menu->RecordUse(kFirstCommand + 3);
    menu->RecordUse(kFirstCommand + 3);
    menu->RecordUse(kFirstCommand + 3);
    menu->RecordUse(kFirstCommand + 4);
    menu->RecordUse(kFirstCommand + 5);
    EXPECT_EQ(menu->UsedCommands(), (std::vector<Entry>{{kFirstCommand + 3, 3}, {kFirstCommand + 4, 1},
                                                       {kFirstCommand + 5, 1}}));
    menu->RecordUse(kFirstCommand + 5);
    EXPECT_EQ(menu->UsedCommands()[1], (Entry{kFirstCommand + 5, 2}));
    // Uncounted commands change nothing.
    menu->RecordUse(206);
    EXPECT_EQ(menu->UsedCommands().size(), 3u);
    menu->BuildItems();
    EXPECT_EQ(menu->UsedCommands().size(), 3u);
    EXPECT_EQ(std::u16string(menu->Items()[0].children[0].label), u"1: Command 3");
    // Choosing from the panel counts too.
    Open();
    ToggleGroup(1);
    Click(Centre(menu->Items()[1].children[7]));
    EXPECT_EQ(Posted(), (std::vector<UINT>{kFirstCommand + 5}));
    EXPECT_EQ(menu->UsedCommands()[0], (Entry{kFirstCommand + 3, 3}));
    EXPECT_EQ(menu->UsedCommands()[1], (Entry{kFirstCommand + 5, 3}));
}

class TitleBarDrag : public ModernMenuPanel
{
protected:
    void SetUp() override
    {
        ModernMenuPanel::SetUp();
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &info);
        monitor = info.rcMonitor;
        SetWindowPos(owner, nullptr, 200, 200, 640, 480, SWP_NOZORDER);
        Create();
        bar = menu->titleBar.GetHwnd();
        ASSERT_NE(bar, nullptr);
        menu->titleBar.SetMovedWindow(owner);
        ShowWindow(bar, SW_SHOWNOACTIVATE);
    }
    void Press() { SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 5)); }
    void MoveTo(int x, int y)
    {
        SetCursorPos(x, y);
        SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(1, 1));
    }
    RECT Frame() const
    {
        RECT r{};
        GetWindowRect(owner, &r);
        return r;
    }
    RECT monitor{};
    HWND bar = nullptr;
};

TEST_F(TitleBarDrag, AMaximisedWindowIsRestoredUnderTheCursorThenMoved)
{
    ShowWindow(owner, SW_MAXIMIZE);
    ASSERT_TRUE(IsZoomed(owner));
    SetCursorPos(monitor.left + 500, monitor.top + 8);
    Press();
    MoveTo(monitor.left + 520, monitor.top + 40);
    EXPECT_FALSE(IsZoomed(owner));
    RECT r = Frame();
    EXPECT_EQ(r.top, monitor.top + 5);
    EXPECT_EQ(r.right - r.left, 640);
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, (r.left + r.right) / 2);
    EXPECT_EQ(cursor.y, r.top + 30);
    MoveTo(cursor.x + 15, cursor.y + 25);
    const RECT moved = Frame();
    EXPECT_EQ(moved.left, r.left + 15);
    EXPECT_EQ(moved.top, r.top + 25);
    SendMessageW(bar, WM_LBUTTONUP, 0, 0);
}

TEST_F(TitleBarDrag, TheTopEdgeMaximisesOncePerDrag)
{
    SetCursorPos(400, 210);
    Press();
    MoveTo(420, 250);
    EXPECT_EQ(Frame().top, 240);
    MoveTo(420, monitor.top);
    EXPECT_TRUE(IsZoomed(owner));
    EXPECT_TRUE(menu->titleBar.TopEdgeMarked());
    // Moving on in the same drag neither restores nor moves it.
    MoveTo(480, monitor.top + 60);
    EXPECT_TRUE(IsZoomed(owner));
    SendMessageW(bar, WM_LBUTTONUP, 0, 0);
    EXPECT_FALSE(menu->titleBar.TopEdgeMarked());
    // While the menu is open the title does not drag.
    ShowWindow(owner, SW_RESTORE);
    menu->titleBar.SetMenuOpen(true);
    const RECT before = Frame();
    SetCursorPos(400, 210);
    Press();
    MoveTo(450, 260);
    EXPECT_EQ(Frame().left, before.left);
    SendMessageW(bar, WM_LBUTTONUP, 0, 0);
}
} // namespace

TEST_F(ModernMenuPanel, AddedItemsShowTheirOwnIconsInPlaceOfTheStripsCells)
{
    // A red icon for the Configuration group's item, as for an open-with program or an online item.
    NImage red(16, 16, 32, RGB(255, 0, 0));
    red.FillChannel(4, 255);
    HICON icon = red.CreateIcon();
    ASSERT_NE(icon, nullptr);
    Create();
    Open();
    ToggleGroup(6);
    const ModernMenuItem& item = menu->Items()[6].children[0];
    ASSERT_EQ(item.command, kFirstCommand + 100);
    auto iconPixel = [&]
    {
        NImage canvas(300, 600, 32, RGB(0, 0, 0));
        menu->DrawItems(canvas.dc);
        return GetPixel(canvas.dc, item.rect.left - 10 - 8, (item.rect.top + item.rect.bottom) / 2);
    };
    EXPECT_NE(iconPixel(), RGB(255, 0, 0)) << "no icon of its own: the strip's cell";
    SetMenuItemIconSource([icon](UINT command) { return command == kFirstCommand + 100 ? icon : nullptr; });
    EXPECT_EQ(iconPixel(), RGB(255, 0, 0));
    SetMenuItemIconSource(nullptr);
    DestroyIcon(icon);
}
