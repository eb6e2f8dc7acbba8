// The folder pane: the history and favourites in the settings, the favourites menu and editor,
// and the commands bar above the trees.
#include "browser/BrowserFolderView.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/NRegistry.h"
#include "browser/BrowserFrame.h"
#include "browser/FolderHistory.h"
#include "browser/tests/BrowserTestSupport.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "ui/DpiHelpers.h"
#include "ui/NMessageBox.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using tvqtest::ScopedEnv;
using tvqtest::TestFolder;

std::u16string U16(const std::string& text) { return Utf8ToUtf16(text); }
std::string Narrow(const NString& text)
{
    // The string can hand out a null pointer, which the UTF-8 conversion is not given here; null
    // and empty then compare alike in the tests.
    const WCHAR* units = text;
    return units ? Utf16ToUtf8(units) : std::string();
}
std::vector<std::string> Narrow(const std::vector<NString>& list)
{
    std::vector<std::string> out;
    for (const NString& entry : list)
        out.push_back(Narrow(entry));
    return out;
}

// The parent of the pane, and the window the fixture installs as MainHwnd. Commands the program
// posts to its main window end up here, so a test can count them.
class PaneHost : public NWindow
{
public:
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // A zero lParam marks a command that comes from no control; a control's notification
        // carries its window handle there and is left out of the list.
        if (message == WM_COMMAND && lParam == 0)
            commands.push_back(LOWORD(wParam));
        return NWindow::WndProc(window, message, wParam, lParam);
    }
    std::vector<UINT> commands;
};

// Runs what is already queued and returns when the queue is empty. Posted commands reach the host
// only through such a loop, so a test pumps before it counts them.
void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// One step for each window that becomes active, in order. The list is global because a hook
// procedure gets no pointer to the test.
std::vector<std::function<void(HWND)>> g_steps;
std::vector<std::u16string> g_boxes;
HHOOK g_hook = nullptr;
// Lets a test drive modal windows, whose loops do not return to it. Windows calls this on the
// test's thread as a window is about to become active; the window's text is kept if it is a
// message box, then the next step runs on it. The main window is passed over, or getting back the
// activation after a box closes would use up a step.
LRESULT CALLBACK RunSteps(int code, WPARAM wParam, LPARAM lParam)
{
    HWND window = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_ACTIVATE && window != MainHwnd)
    {
        // Only a message box has this text control. A dialog such as the favourites editor uses up
        // a step but leaves no text.
        if (GetDlgItem(window, NMessageBox::kTextId))
        {
            WCHAR text[1024] = {};
            GetDlgItemTextW(window, NMessageBox::kTextId, text, 1024);
            g_boxes.emplace_back(text);
        }
        if (!g_steps.empty())
        {
            // The step leaves the list before it runs: it may itself open a window and so enter
            // this hook again, and that window must get the step after it.
            auto step = std::move(g_steps.front());
            g_steps.erase(g_steps.begin());
            step(window);
        }
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}
// Posted, not sent: a step runs while the window is still being activated, and the press must wait
// until the dialog's own message loop takes it.
void Press(HWND window, int id) { PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

class FolderPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        browsertest::LoadListTexts(app->GetLanguage());
        InitCommonControls();
        ConstructSettingsRecord();
        LoadSettings(false);
        // The history tests need saving and loading to work at first; the one about privacy turns
        // this on itself.
        AppSettings.PrivacyNoBrowsedDirsList = 0;
        // Both lists are globals, so entries from the load or from an earlier test would shift the
        // counts checked below.
        FolderHistory.clear();
        Favourites.clear();
        ASSERT_NE(host.CreateEx(0, nullptr, u"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 500, 600,
                                nullptr, nullptr, nullptr),
                  nullptr);
        MainHwnd = host.GetHwnd();
        previous = fs::current_path();
        // The hook comes last. The host could become active while it is created, before MainHwnd
        // names it, and would then be taken for a dialog.
        g_hook = SetWindowsHookExW(WH_CBT, RunSteps, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        // The hook goes first, so that windows changing activation during the clean-up run no
        // leftover step.
        UnhookWindowsHookEx(g_hook);
        g_steps.clear();
        g_boxes.clear();
        // The pane goes before the host, which is its parent window.
        view.reset();
        DestroyWindow(host.GetHwnd());
        MainHwnd = nullptr;
        // The DPI is shared by the whole process; the layout test leaves it at 144.
        SetDpi(96);
        fs::current_path(previous);
        FolderHistory.clear();
        Favourites.clear();
    }
    NRegistry Store() { return NRegistry(HKEY_CURRENT_USER); }
    bool Stored(const std::u16string& name)
    {
        NString text;
        Store().ReadString(kSettingsKeyPath, name.c_str(), u"<none>", text);
        return Narrow(text) != "<none>";
    }
    void OpenPane()
    {
        frame.Parent = host.GetHwnd();
        view = std::make_unique<BrowserFolderView>();
        ASSERT_TRUE(view->Create(frame));
        // The bar gets a width of 300 that does not follow the DPI and a height that does. The
        // layout test computes its expected places from these two numbers, so they must change
        // together.
        SetWindowPos(view->CommandsBarWindow(), nullptr, 0, 0, 300, ScaleByDpi(100), SWP_NOZORDER);
        view->commands.Layout();
    }
    RECT ChildRect(HWND child)
    {
        RECT r{};
        GetWindowRect(child, &r);
        // A null source window means screen coordinates, and the count of 2 maps both corners of
        // the rectangle at once.
        MapWindowPoints(nullptr, view->CommandsBarWindow(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // The order of these members matters: the folder exists before the variables that name paths
    // in it, and both variables are set before the application is built. Destruction runs the
    // other way round.
    TestFolder folder;
    ScopedEnv home{"HOME", folder.Native("home")};
    ScopedEnv config{"XDG_CONFIG_HOME", folder.Native("home/.config")};
    std::unique_ptr<NWinApp> app = std::make_unique<NWinApp>(nullptr, 0, NString(u"Software\\Orvanta\\PaneTest"));
    PaneHost host;
    BrowserFrame frame;
    std::unique_ptr<BrowserFolderView> view;
    fs::path previous;
};

TEST_F(FolderPaneTest, TheHistoryPutsAFolderFirstOnceAndKeepsThirty)
{
    AddToFolderHistory(u"/a");
    AddToFolderHistory(u"/b");
    // The compare ignores case: "/A" takes the place of "/a", moves to the front and brings its
    // own spelling.
    AddToFolderHistory(u"/A");
    EXPECT_EQ(Narrow(FolderHistory), (std::vector<std::string>{"/A", "/b"}));
    for (int i = 0; i < 31; ++i)
        AddToFolderHistory(U16("/f" + std::to_string(i)).c_str());
    // The 31 new paths and the two old ones make 33, of which the newest 30 stay: "/f30" down to
    // "/f1". "/f0", "/A" and "/b" drop off the end.
    ASSERT_EQ(FolderHistory.size(), 30u);
    EXPECT_EQ(Narrow(FolderHistory.front()), "/f30");
    EXPECT_EQ(Narrow(FolderHistory.back()), "/f1");
}

TEST_F(FolderPaneTest, TheHistoryAndTheFavouritesGoThroughTheSettingsScrambled)
{
    FolderHistory = {NString(u"/x/one"), NString(u"/x/two")};
    SaveFolderHistory();
    Favourites = {NString(u"/fav")};
    SaveFavourites();
    // The paths do not stand in clear.
    NString raw;
    Store().ReadString(kSettingsKeyPath, u"BrowserDirs1", u"", raw);
    // The stored names count from 1, so this is the first history entry. The test asks only that
    // the stored text differs from the path, not how it is changed.
    EXPECT_NE(Narrow(raw), "/x/one");
    // Emptied in memory, so that what the loads bring back can come only from the settings.
    FolderHistory.clear();
    Favourites.clear();
    LoadFolderHistory();
    LoadFavourites();
    EXPECT_EQ(Narrow(FolderHistory), (std::vector<std::string>{"/x/one", "/x/two"}));
    EXPECT_EQ(Narrow(Favourites), (std::vector<std::string>{"/fav"}));

    // Counts out of range are clamped and missing entries read as the root.
    struct Count
    {
        int stored;
        size_t history;
        size_t favourites;
    };
    // The stored count rules the size of the list: 99 gives the limits of 30 and 50, a negative
    // number gives none, and 3 gives three although two history paths and one favourite were
    // saved.
    for (const Count& c : {Count{99, 30, 50}, Count{-1, 0, 0}, Count{INT32_MIN, 0, 0}, Count{3, 3, 3}})
    {
        SCOPED_TRACE(c.stored);
        Store().WriteDword(kSettingsKeyPath, u"BrowserDirCount", c.stored);
        Store().WriteDword(kSettingsKeyPath, u"BrowserBookmarksCount", c.stored);
        LoadFolderHistory();
        LoadFavourites();
        EXPECT_EQ(FolderHistory.size(), c.history);
        EXPECT_EQ(Favourites.size(), c.favourites);
        if (FolderHistory.size() > 2)
        {
            // Index 2 is the first entry with no saved path behind it, so it shows what a missing
            // value turns into.
            EXPECT_EQ(Narrow(FolderHistory[2]), "/");
        }
    }
    // Garbage in a value is only a strange path.
    Store().WriteString(kSettingsKeyPath, u"BrowserDirs1", u"\xD800\x0001\xFFFF%s%n\\\\");
    // With a count of 1 the load reads just the value written above. Its text is not compared; one
    // entry is enough.
    Store().WriteDword(kSettingsKeyPath, u"BrowserDirCount", 1);
    LoadFolderHistory();
    EXPECT_EQ(FolderHistory.size(), 1u);
}

TEST_F(FolderPaneTest, WithThePrivacySettingTheHistoryNeitherLoadsNorIsWritten)
{
    FolderHistory = {NString(u"/kept")};
    SaveFolderHistory();
    AppSettings.PrivacyNoBrowsedDirsList = 1;
    FolderHistory = {NString(u"/secret"), NString(u"/other")};
    // This save must do nothing. Had it run, the last load would show these two paths and the
    // second value would exist.
    SaveFolderHistory();
    // A third content, unlike both the stored and the refused one, shows that the load leaves the
    // list alone instead of emptying it.
    FolderHistory = {NString(u"/in memory")};
    LoadFolderHistory();
    EXPECT_EQ(Narrow(FolderHistory), (std::vector<std::string>{"/in memory"}));
    AppSettings.PrivacyNoBrowsedDirsList = 0;
    LoadFolderHistory();
    EXPECT_EQ(Narrow(FolderHistory), (std::vector<std::string>{"/kept"}));
    // The first save had one entry, so a second value could come only from the save made under the
    // privacy setting.
    EXPECT_FALSE(Stored(u"BrowserDirs2"));
}

TEST_F(FolderPaneTest, FavouritesAreAddedOnceOpenedAndAMissingOneIsToldAndKept)
{
    fs::create_directories(folder.Path() / "fav");
    fs::current_path(folder.Path() / "fav");
    EXPECT_TRUE(AddCurrentFolderToFavourites());
    EXPECT_FALSE(AddCurrentFolderToFavourites());
    ASSERT_EQ(Favourites.size(), 1u);
    // Put in by hand, since the function that adds favourites takes the current folder, and that
    // one exists.
    Favourites.emplace_back(U16(folder.Native("gone")).c_str());
    fs::current_path(folder.Path());

    // A command number is the first one plus the index in the list. With two favourites, one below
    // and two above are the nearest numbers outside; they are refused without a box.
    EXPECT_FALSE(OpenFavourite(kFirstFavouriteCommand - 1));
    EXPECT_FALSE(OpenFavourite(kFirstFavouriteCommand + 2));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_TRUE(OpenFavourite(kFirstFavouriteCommand));
    Pump();
    EXPECT_EQ(fs::current_path(), folder.Path() / "fav");
    // The opened favourite asks for command 40107 once. It is posted, so it is counted after the
    // queue has run.
    EXPECT_EQ(std::count(host.commands.begin(), host.commands.end(), 40107u), 1);

    g_steps = {[](HWND box) { Press(box, IDOK); }};
    EXPECT_FALSE(OpenFavourite(kFirstFavouriteCommand + 1));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(Utf16ToUtf8(g_boxes[0]), "Directory is missing: " + folder.Native("gone"));
    // The missing folder stays in the list; opening it does not clean it up.
    EXPECT_EQ(Favourites.size(), 2u);
}

TEST_F(FolderPaneTest, TheFavouritesMenuListsEachFavouriteAfterItsOwnItems)
{
    Favourites = {NString(u"/one"), NString(u"/two")};
    HMENU resource = LoadMenuW(InstanceHandle, u"FAVOURITESPOPUP");
    ASSERT_NE(resource, nullptr);
    // The sub-menu belongs to the loaded menu and goes with it, so only the outer handle is
    // destroyed at the end.
    HMENU popup = GetSubMenu(resource, 0);
    AppSettings.GeneralOwnerdrawnMenu = 0;
    // The second round fills a menu that is already filled. It must still have three items of its
    // own and two favourites, five in all and not seven.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(FillFavouritesMenu(popup, nullptr));
        ASSERT_EQ(GetMenuItemCount(popup), 5);
        EXPECT_EQ(GetMenuItemID(popup, 3), kFirstFavouriteCommand);
        EXPECT_EQ(GetMenuItemID(popup, 4), kFirstFavouriteCommand + 1);
        WCHAR text[64] = {};
        GetMenuStringW(popup, 4, text, 64, MF_BYPOSITION);
        EXPECT_EQ(std::u16string(text), u"/two");
    }
    HMENU other = CreatePopupMenu();
    AppendMenuW(other, MF_STRING, 1, u"x");
    // A menu that lacks the expected items of its own is refused and left as it was.
    EXPECT_FALSE(FillFavouritesMenu(other, nullptr));
    EXPECT_EQ(GetMenuItemCount(other), 1);
    DestroyMenu(other);
    DestroyMenu(resource);
}

TEST_F(FolderPaneTest, TheEditorMovesRemovesAndKeepsTheRowsOnOK)
{
    struct Move
    {
        const char* name;
        std::vector<bool> selected;
        int button;
        std::vector<std::string> rows;
    };
    const std::vector<std::string> start{"/A", "/B", "/C", "/D"};
    // Each case gives a flag for each row, the button pressed and the rows expected. A selected
    // block moves as one: with /B and /C selected, down lifts /D over both and gives /A, /D, /B,
    // /C. A block that touches the edge stays where it is.
    const Move moves[] = {
        {"the first row up", {true, false, false, false}, 1053, start},
        {"the last row down", {false, false, false, true}, 1054, start},
        {"a row up", {false, true, false, false}, 1053, {"/B", "/A", "/C", "/D"}},
        {"a block down", {false, true, true, false}, 1054, {"/A", "/D", "/B", "/C"}},
        {"a block at the top up", {true, true, false, false}, 1053, start},
        {"a block up", {false, false, true, true}, 1053, {"/A", "/C", "/D", "/B"}},
        {"rows removed", {true, false, true, false}, 1052, {"/B", "/D"}},
        {"all removed", {false, false, false, false}, 1055, {}},
    };
    for (const Move& m : moves)
    {
        SCOPED_TRACE(m.name);
        Favourites.clear();
        for (const std::string& row : start)
            Favourites.emplace_back(U16(row).c_str());
        BrowserFolderView::BookmarksEditListDlg dialog(host.GetHwnd());
        std::vector<std::string> rows;
        std::vector<bool> selectedAfter;
        // Runs when the editor becomes active. The button's command is sent, so its effect is
        // complete before the rows and the selection are copied; they are copied here because the
        // window is gone once DoModal returns.
        g_steps = {[&](HWND window)
                   {
                       dialog.Select(m.selected);
                       SendMessageW(window, WM_COMMAND, MAKEWPARAM(m.button, BN_CLICKED), 0);
                       rows = Narrow(dialog.Rows());
                       selectedAfter = dialog.Selection();
                       Press(window, IDOK);
                   }};
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(rows, m.rows);
        EXPECT_EQ(Narrow(Favourites), m.rows);
        // A moved row stays selected.
        if (m.button == 1053 || m.button == 1054)
        {
            // Only the number of selected rows is compared. The moves refused at an edge are held
            // to it as well.
            EXPECT_EQ(std::count(selectedAfter.begin(), selectedAfter.end(), true),
                      std::count(m.selected.begin(), m.selected.end(), true));
        }
    }
    // Cancel changes nothing.
    Favourites = {NString(u"/kept")};
    BrowserFolderView::BookmarksEditListDlg dialog(host.GetHwnd());
    g_steps = {[](HWND window)
               {
                   // The rows are emptied first, so that Cancel has a change to throw away: the
                   // editor works on its own rows until OK.
                   SendMessageW(window, WM_COMMAND, MAKEWPARAM(1055, BN_CLICKED), 0);
                   Press(window, IDCANCEL);
               }};
    dialog.DoModal();
    EXPECT_EQ(Narrow(Favourites), (std::vector<std::string>{"/kept"}));
}

TEST_F(FolderPaneTest, TheCommandsBarPlacesItsControlsByTheDpi)
{
    for (int dpi : {96, 144})
    {
        SCOPED_TRACE(dpi);
        // Set before the pane is made, so that creation and layout both use the new scale.
        SetDpi(dpi);
        OpenPane();
        BrowserFolderView::FolderCommandsDlg& bar = view->commands;
        const RECT favourites = ChildRect(bar.FavouritesButton().GetHwnd());
        const int w = favourites.right - favourites.left;
        const int h = favourites.bottom - favourites.top;
        EXPECT_EQ(favourites.left, 8);
        EXPECT_EQ(favourites.top, ScaleByDpi(7));
        const RECT path = ChildRect(bar.PathButton().GetHwnd());
        // The button's measured width w gives the rest: margin, button and gap put the path button
        // at 8 + w + 8, and three gaps of 8 leave it 300 - w - 24. For w = 100 that is 116 to 292,
        // 8 short of the bar's right edge.
        EXPECT_EQ(path.left, w + 16);
        EXPECT_EQ(path.right - path.left, 300 - w - 24);
        const RECT rescan = ChildRect(bar.RescanButton().GetHwnd());
        EXPECT_EQ(rescan.top, ScaleByDpi(38));
        // The second row is split at the middle of the bar, 150: the rescan button ends there
        // after the margin of 8, and the switch begins there.
        EXPECT_EQ(rescan.right - rescan.left, 150 - 8);
        const RECT hidden = ChildRect(bar.HiddenSwitch().GetHwnd());
        EXPECT_EQ(hidden.left, 150);
        const RECT tabs = ChildRect(bar.Tabs().GetHwnd());
        // The tabs stand on the bottom edge and are as high as the favourites button.
        EXPECT_EQ(tabs.top, ScaleByDpi(100) - h);
        EXPECT_EQ(tabs.right - tabs.left, 300);
        view.reset();
    }
}

TEST_F(FolderPaneTest, TheTabsChooseTheTreeAndOnlyTheFoldersTabRescans)
{
    OpenPane();
    BrowserFolderView::FolderCommandsDlg& bar = view->commands;
    ASSERT_EQ(bar.Tabs().GetItemCount(), 4);
    for (int tab : {1, 2, 3, 0})
    {
        SCOPED_TRACE(tab);
        bar.Tabs().SetCurSel(tab);
        // Setting the selection from code sends no change notification, so the step a click would
        // cause is called by hand.
        bar.ShowSelectedTree();
        EXPECT_EQ(AppSettings.BrowserFavouritesActiveTab, tab);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(IsWindowVisible(view->TreeWindow(i)) != 0, i == tab) << i;
        EXPECT_EQ(IsWindowEnabled(bar.RescanButton().GetHwnd()) != 0, tab == 0);
        EXPECT_EQ(IsWindowEnabled(bar.HiddenSwitch().GetHwnd()) != 0, tab == 0);
    }
    // The history fills the address bar, newest first, and names the path button.
    bar.AddToHistory(u"/first");
    bar.AddToHistory(u"/second");
    bar.AddToHistory(u"/first");
    // Adding "/first" again moves it to the front instead of listing it twice.
    EXPECT_EQ(bar.HistoryCombo().GetCount(), 2);
    NString entry;
    bar.HistoryCombo().GetLBText(0, entry);
    EXPECT_EQ(Narrow(entry), "/first");
    WCHAR text[64] = {};
    GetWindowTextW(bar.PathButton().GetHwnd(), text, 64);
    EXPECT_EQ(std::u16string(text), u"/first");
    // The switch shows hidden folders and rescans.
    const int hidden = AppSettings.GeneralShowHiddenFolders;
    // Sent as the control itself would send a click, with its handle in lParam.
    SendMessageW(view->CommandsBarWindow(), WM_COMMAND, MAKEWPARAM(1042, BN_CLICKED),
                 reinterpret_cast<LPARAM>(bar.HiddenSwitch().GetHwnd()));
    EXPECT_NE(AppSettings.GeneralShowHiddenFolders, hidden);
    // Runs what the rescan may have posted while the pane still exists.
    Pump();
}
} // namespace
