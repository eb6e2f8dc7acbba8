// The browser's folder pane as a person uses it: the tree follows the folder, a click on another
// folder loads it, the pop-up makes a new folder, and the history keeps the folders of the starts.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "browser/FolderHistory.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "platform/user/tests/InputTestSupport.h"
#include "ui/NSkin.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
using apptest::Program;
using apptest::WriteSetting;
namespace fs = std::filesystem;

std::u16string U(const std::string& text) { return Utf8ToUtf16(text); }
std::string Narrow(const NString& text)
{
    // The conversion can yield a null pointer, which becomes an empty string here, so that a
    // missing path fails a comparison as a plain mismatch.
    const WCHAR* units = text;
    return units ? Utf16ToUtf8(units) : std::string();
}

// The pop-up's item chosen by its letter as it opens, and the new-folder dialog's name typed.
HHOOK g_hook = nullptr;
// Set by a test before the click that leads to the dialog. The hook types it into the first dialog
// that opens and then empties it, so an empty string afterwards shows that a dialog came up. While
// it is empty, dialogs are left alone.
std::u16string g_typedName;
// Lets one pop-up be answered and no more, until it is set back to false. A test that opens a
// second menu has to reset it before the click.
bool g_menuSeen = false;
// The pop-up holding this command is answered with these keys.
UINT g_menuMark = 40748;
// Virtual-key codes, so letters are given as capitals. They are sent in this order.
std::vector<WORD> g_menuKeys{'C'};
// Runs before the window procedure gets a sent message. A menu or a modal dialog keeps its own
// message loop, and the test's step cannot go on while that loop runs, so the answers are queued
// from here at the moment the menu or dialog opens.
LRESULT CALLBACK Answer(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_INITMENUPOPUP && !g_menuSeen &&
        GetMenuState(reinterpret_cast<HMENU>(sent->wParam), g_menuMark, MF_BYCOMMAND) != static_cast<UINT>(-1))
    {
        // Set before the keys go out, so that a submenu opened by one of them does not send the
        // whole sequence again.
        g_menuSeen = true;
        for (WORD key : g_menuKeys)
            tvqtest::SendKey(key);
    }
    // The name's keys go to the dialog's name field, then Enter.
    if (code == HC_ACTION && sent->message == WM_INITDIALOG && !g_typedName.empty())
    {
        // The dialog has not handled WM_INITDIALOG yet at this point. The characters are posted,
        // not sent, so they stay in the queue until its loop runs and the field has been set up.
        // Enter is posted last and therefore arrives after the whole name.
        HWND field = GetDlgItem(sent->hwnd, 1038);
        for (char16_t c : g_typedName)
            PostMessageW(field, WM_CHAR, c, 1);
        PostMessageW(field, WM_KEYDOWN, VK_RETURN, 1);
        g_typedName.clear();
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// A test queues its steps with Then and starts the program with Run. Drive takes the steps from
// the chain one at a time, and the last one closes the window, which ends Run.
class FolderPaneProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        RegisterBuiltInFormats();
        pictures = home.Home() + "/shots";
        // The empty entry makes the folder itself. The other two become its subfolders, which are
        // the nodes the tests look for in the tree.
        for (const char* sub : {"", "/first", "/second"})
            fs::create_directories(pictures + sub);
        NImage picture(40, 30, 24, RGB(30, 200, 30));
        ASSERT_EQ(SaveImageFile(&picture, U(pictures + "/a.bmp").c_str(), 0, nullptr), 0);
        g_hook = SetWindowsHookExW(WH_CALLWNDPROC, Answer, nullptr, GetCurrentThreadId());
        // These globals outlive a test, and some tests change the mark and the keys, so each test
        // starts again from the values for the new-folder command.
        g_menuSeen = false;
        g_menuMark = 40748;
        g_menuKeys = {'C'};
    }
    void TearDown() override
    {
        UnhookWindowsHookEx(g_hook);
        g_typedName.clear();
        // The picture is a global that the next test's program would find again. The pointer and
        // the load state are reset along with the delete, so that neither refers to the freed
        // picture.
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
    }
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
    static BrowserDirectoryTreeView& Tree() { return Window().browser.folderView.directoryTree; }
    // Posted, so the step that asks for the close returns before the window goes away.
    static void Close() { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); }
    // The test's steps, one after the other, each on an idle queue; a gated one waits until the
    // tree's walk to the folder has ended.
    void Then(std::function<void()> step, bool afterWalk = true) { chain.push_back({afterWalk, std::move(step)}); }
    // The first Drive is registered before the program starts, since program.Run returns only when
    // the program has ended. Steps therefore have to be queued before this call. The result is the
    // program's exit code.
    int Run(const std::string& folder)
    {
        program.WhenIdle([this] { Drive(); });
        return program.Run({U(folder)});
    }
    // Does at most one step per idle call and registers itself again while steps remain, so the
    // messages caused by one step are handled before the next begins.
    void Drive()
    {
        if (chain.empty())
            return;
        // The step stays at the front of the chain while the tree is still busy. Only the check is
        // repeated at the next idle, so the order of the steps is kept.
        if (chain.front().first && (Tree().WalkRunning() || Tree().PathWorkerBusy))
        {
            program.WhenIdle([this] { Drive(); });
            return;
        }
        // Taken out of the chain before it is called, so a step that runs a message loop of its
        // own cannot be started a second time from there.
        std::function<void()> step = std::move(chain.front().second);
        chain.pop_front();
        step();
        if (!chain.empty())
            program.WhenIdle([this] { Drive(); });
    }
    // The node's label centre on the screen.
    static POINT LabelOf(HTREEITEM node)
    {
        // The node is scrolled into view before its rectangle is read, because scrolling moves it.
        RECT r{};
        Tree().EnsureVisible(node);
        Tree().GetItemRect(node, &r, true);
        // The middle applies to the height only; across, the point lies 4 pixels inside the left
        // edge, so short names are hit as well. A label from 100 to 118 with its left edge at 40
        // gives (44, 109) before the change to screen coordinates.
        POINT p{r.left + 4, (r.top + r.bottom) / 2};
        ClientToScreen(Tree().GetHwnd(), &p);
        return p;
    }
    // Looks at direct children already in the tree, not at deeper levels. The full path must match
    // exactly; null means that no such node is there.
    static HTREEITEM ChildAt(HTREEITEM parent, const std::string& path)
    {
        for (HTREEITEM child = Tree().GetChild(parent); child; child = Tree().GetNextSibling(child))
            if (Narrow(Tree().PathOf(child)) == path)
                return child;
        return nullptr;
    }

    // Declared before the program, which is built from it, so it is also destroyed after the
    // program.
    apptest::PrivateHome home;
    Program program{home};
    std::string pictures;
    // The flag says whether the step waits for the tree; the function is the step itself.
    std::deque<std::pair<bool, std::function<void()>>> chain;
};

TEST_F(FolderPaneProgram, TheTreeShowsTheFolderAndAClickOnAnotherLoadsIt)
{
    Then(
        [this]
        {
            ASSERT_TRUE(Window().browser.IsShowing());
            HWND tree = Tree().GetHwnd();
            ASSERT_NE(tree, nullptr);
            EXPECT_TRUE(IsWindowVisible(tree));
            HTREEITEM current = Tree().GetSelection();
            EXPECT_EQ(Narrow(Tree().PathOf(current)), pictures);
            // The current folder's row stands in the skin's colour.
            UpdateWindow(tree);
            RECT label{};
            Tree().GetItemRect(current, &label, true);
            // One pixel inside the label's corner, where the row's background shows and not a
            // letter.
            EXPECT_EQ(apptest::ClientPixel(tree, label.left + 1, label.top + 1),
                      SkinColour(u"BrowserFolderViewCurrentBackColor"));
            HTREEITEM second = ChildAt(current, pictures + "/second");
            ASSERT_NE(second, nullptr);
            SetForegroundWindow(MainHwnd);
            tvqtest::ClickScreen(LabelOf(second));
        });
    Then(
        [this]
        {
            EXPECT_EQ(Utf16ToUtf8(CurrentFolderPath), pictures + "/second");
            EXPECT_EQ(Narrow(Tree().PathOf(Tree().GetSelection())), pictures + "/second");
            // The flag must be down again once the clicked folder has been loaded.
            EXPECT_FALSE(Tree().SelectionFromTree);
            Close();
        },
        false);
    EXPECT_EQ(Run(pictures), 0);
}

TEST_F(FolderPaneProgram, ARightClickAndCreateMakeTheFolderAndItsNode)
{
    Then(
        [this]
        {
            HTREEITEM current = Tree().GetSelection();
            ASSERT_EQ(Narrow(Tree().PathOf(current)), pictures);
            // Set before the click, because the menu and the dialog are both answered by the hook
            // while the click is being handled.
            g_typedName = u"made";
            SetForegroundWindow(MainHwnd);
            tvqtest::MouseTo(LabelOf(current));
            tvqtest::Click(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
        });
    Then(
        [this]
        {
            EXPECT_TRUE(g_menuSeen);
            EXPECT_TRUE(g_typedName.empty()) << "the dialog did not open";
            EXPECT_TRUE(fs::is_directory(pictures + "/made"));
            // The folder on the disk is not enough: its node must also have been added below the
            // selected one.
            EXPECT_NE(ChildAt(Tree().GetSelection(), pictures + "/made"), nullptr);
            Close();
        },
        false);
    EXPECT_EQ(Run(pictures), 0);
}

TEST_F(FolderPaneProgram, StartsOnFoldersLeaveTheHistoryNewestFirstWithoutRepeats)
{
    // The starts are first, second, first. The expected history is first, second: the third start
    // moves its folder to the front and adds no second entry.
    for (const std::string& folder : {pictures + "/first", pictures + "/second", pictures + "/first"})
    {
        Then([] { Close(); });
        EXPECT_EQ(Run(folder), 0);
    }
    ConstructSettingsRecord();
    // Emptied, so that the entries checked below come from what the runs stored and not from what
    // they left in memory.
    FolderHistory.clear();
    LoadFolderHistory();
    ASSERT_GE(FolderHistory.size(), 2u);
    EXPECT_EQ(Narrow(FolderHistory[0]), pictures + "/first");
    EXPECT_EQ(Narrow(FolderHistory[1]), pictures + "/second");
    for (size_t i = 0; i < FolderHistory.size(); ++i)
        for (size_t j = i + 1; j < FolderHistory.size(); ++j)
            EXPECT_NE(Narrow(FolderHistory[i]), Narrow(FolderHistory[j]));
}
TEST_F(FolderPaneProgram, RenamingTheShownFolderInTheTreeShowsItUnderItsNewName)
{
    Then(
        [this]
        {
            HTREEITEM current = Tree().GetSelection();
            ASSERT_EQ(Narrow(Tree().PathOf(current)), pictures);
            // Replaces the default key, so the same pop-up starts the label edit in place of the
            // new-folder dialog.
            g_menuKeys = {'E'};
            SetForegroundWindow(MainHwnd);
            tvqtest::MouseTo(LabelOf(current));
            tvqtest::Click(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
        });
    Then(
        []
        {
            EXPECT_TRUE(g_menuSeen);
            HWND edit = reinterpret_cast<HWND>(Tree().GetEditControl());
            ASSERT_NE(edit, nullptr) << "no label edit began";
            // The edit opens with the old name in it. It is emptied at once, while the new
            // characters are posted and arrive afterwards.
            SetWindowTextW(edit, u"");
            for (char16_t c : std::u16string(u"renamed"))
                PostMessageW(edit, WM_CHAR, c, 1);
            PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
        },
        false);
    Then(
        [this]
        {
            const std::string renamed = home.Home() + "/renamed";
            EXPECT_TRUE(fs::is_directory(renamed + "/first"));
            // The old path must be gone, which tells a rename from a copy.
            EXPECT_FALSE(fs::exists(pictures));
            EXPECT_EQ(Utf16ToUtf8(CurrentFolderPath), renamed);
            EXPECT_EQ(Narrow(Tree().PathOf(Tree().GetSelection())), renamed);
            ASSERT_FALSE(FolderHistory.empty());
            // The history must follow the rename too, with the new path at its front.
            EXPECT_EQ(Narrow(FolderHistory.front()), renamed);
            // a.bmp is the one file there; the two subfolders do not count.
            EXPECT_EQ(FileCount, 1);
            Close();
        });
    EXPECT_EQ(Run(pictures), 0);
}
TEST_F(FolderPaneProgram, TheFavouritesButtonAddsTheFolderAndOpensItAgain)
{
    // Plain menus: the keys step over the separator only there (an owner-drawn separator is a row).
    WriteSetting(u"GeneralOwnerdrawnMenu", 0);
    // Each click at another end of the button, so that two are no double click.
    int clicks = 0;
    auto clickFavourites = [&clicks]
    {
        // This helper opens a menu twice in one test, so the latch is cleared each time, and the
        // mark is changed to a command that the favourites menu holds.
        g_menuSeen = false;
        g_menuMark = 40393;
        SetForegroundWindow(MainHwnd);
        HWND button = Window().browser.folderView.commands.FavouritesButton().GetHwnd();
        RECT r{};
        GetWindowRect(button, &r);
        const int x = clicks++ % 2 == 0 ? r.left + 4 : r.right - 4;
        tvqtest::ClickScreen(POINT{x, (r.top + r.bottom) / 2});
    };
    // The steps use locals of this test by reference. That holds because they run inside Run,
    // before the test body returns.
    Then(
        [&]
        {
            // "Add current Folder", the first item.
            g_menuKeys = {VK_DOWN, VK_RETURN};
            clickFavourites();
        });
    Then(
        [&]
        {
            EXPECT_TRUE(g_menuSeen);
            ASSERT_EQ(Favourites.size(), 1u);
            EXPECT_EQ(Narrow(Favourites[0]), pictures);
            // Moves the program to another folder first, so that opening the favourite later makes
            // a visible change back.
            SetCurrentDirectoryW(U(pictures + "/first").c_str());
            PostMessageW(MainHwnd, WM_COMMAND, 40107, 0);
        },
        false);
    Then(
        [&]
        {
            ASSERT_EQ(Utf16ToUtf8(CurrentFolderPath), pictures + "/first");
            // The favourite, after the two items and the separator.
            g_menuKeys = {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN};
            clickFavourites();
        });
    Then(
        [&]
        {
            EXPECT_TRUE(g_menuSeen);
            // Still one entry: the second visit chose the favourite and did not add the folder
            // again.
            EXPECT_EQ(Favourites.size(), 1u);
            EXPECT_EQ(Utf16ToUtf8(CurrentFolderPath), pictures);
            Close();
        });
    EXPECT_EQ(Run(pictures), 0);
}
} // namespace
