// The folder tree on a home of the test's own with XDG user folders: filling, checks, the path
// walk and the tree's commands.
#include "browser/BrowserDirectoryTreeView.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "browser/BrowserDragDrop.h"
#include "browser/BrowserFrame.h"
#include "browser/FolderHistory.h"
#include "browser/tests/BrowserTestSupport.h"
#include "fileops/MediaOpening.h"
#include "imagefile/NImageFile.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/Volumes.h"
#include "ui/NMessageBox.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A drag in progress: its source window and item, and whether it is over a window of the program.
void SetDrag(HWND source, DWORD active, HTREEITEM item)
{
    // Starts from an empty state, so no field of an earlier drag is left beside the three set
    // here.
    DragState = decltype(DragState){};
    DragState.SourceWindow = source;
    DragState.Active = active;
    DragState.SourceItem = reinterpret_cast<ULONGLONG>(item);
}
using tvqtest::ScopedEnv;
using tvqtest::TestFolder;

std::u16string U16(const std::string& text) { return Utf8ToUtf16(text); }
std::string Narrow(const NString& text)
{
    const WCHAR* units = text;
    return units ? Utf16ToUtf8(units) : std::string();
}

// The tree's parent: it hands the tree its notifications, as the main window does, and keeps what
// the tree posted and sent to it.
class TreeHost : public NWindow
{
public:
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND && lParam == 0)
            commands.push_back(LOWORD(wParam));
        // The program's own messages, 0x300 numbers from WM_APP on. They are noted before the base
        // class sees them.
        if (message >= WM_APP && message < WM_APP + 0x300)
        {
            messages.push_back(message);
            // Called inside the window procedure: for a sent message the test's answer is complete
            // before the sender goes on. The delete test relies on this.
            if (onMessage)
                onMessage(message);
        }
        // The message still goes to the base class, as the tree's notifications have to travel
        // back to it.
        return NWindow::WndProc(window, message, wParam, lParam);
    }
    int CountCommand(UINT id) const { return static_cast<int>(std::count(commands.begin(), commands.end(), id)); }
    int CountMessage(UINT id) const { return static_cast<int>(std::count(messages.begin(), messages.end(), id)); }
    std::vector<UINT> commands;
    std::vector<UINT> messages;
    std::function<void(UINT)> onMessage;
};

// Selections and refreshes are posted by the tree, so the counts of the host are right only after
// this has emptied the queue.
void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The boxes and dialogs that open, each answered by the script's next step.
std::vector<std::function<void(HWND)>> g_script;
// The texts of the message boxes in the order they opened. A dialog without the box's text control
// adds nothing here, though it uses up a step of the script.
std::vector<std::u16string> g_boxTexts;
HHOOK g_hook = nullptr;
LRESULT CALLBACK AnswerDialogs(int code, WPARAM wParam, LPARAM lParam)
{
    // The host is passed over: it becomes active again after each box closes and would take a step
    // meant for the next dialog.
    if (code == HCBT_ACTIVATE && reinterpret_cast<HWND>(wParam) != MainHwnd)
    {
        HWND window = reinterpret_cast<HWND>(wParam);
        WCHAR text[1024] = {};
        if (GetDlgItem(window, NMessageBox::kTextId))
        {
            GetDlgItemTextW(window, NMessageBox::kTextId, text, 1024);
            g_boxTexts.emplace_back(text);
        }
        if (!g_script.empty())
        {
            // Taken out of the script before it runs, because a step that opens another window
            // comes back into this function, and that window needs the following step.
            std::function<void(HWND)> step = std::move(g_script.front());
            g_script.erase(g_script.begin());
            step(window);
        }
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}
// The press waits in the queue until the dialog's own loop is running; at activation the dialog is
// not yet ready to end.
void Press(HWND window, int id) { PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Answers by the path's text alone, so a plain folder named "cdrom" in the test's home counts as a
// CD and no drive is needed.
UINT CdRomFor(LPCWSTR path)
{
    return std::u16string(path).find(u"cdrom") != std::u16string::npos ? DRIVE_CDROM : DRIVE_FIXED;
}

class FolderTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests rely on this layout: "work" has two visible sub-folders and a hidden one, "a"
        // holds "b" while "c" is empty, and "data" is where the trash is looked for.
        for (const char* sub : {"Pictures/2024/summer", "Pictures/2025", "Documents/letters", "Desktop",
                                "Music", ".config", "data", "work/a/b", "work/c", "work/.hidden", "cdrom"})
            fs::create_directories(fs::path(home) / sub);
        // Serves twice: a file must get no node in the tree, and its name is already taken when a
        // new folder is to be made.
        std::ofstream(home + "/work/file.txt") << "x";
        // Written before the tree is made, so that the user folders lie in the test's home from
        // the first filling on.
        std::ofstream(home + "/.config/user-dirs.dirs")
            << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
               "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n";
        // In a folder of its own, outside the home, so that a path to it lies below none of the
        // user folders.
        fs::create_directories(outside.Path() / "elsewhere/deep");
        browsertest::LoadListTexts(app->GetLanguage());
        InitCommonControls();
        ConstructSettingsRecord();
        LoadSettings(false);
        AppSettings.GeneralShowHiddenFolders = 0;
        AppSettings.GeneralOwnerdrawnMenu = 0;
        FolderHistory.clear();
        ASSERT_NE(host.CreateEx(0, nullptr, u"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 400, 600,
                                nullptr, nullptr, nullptr),
                  nullptr);
        MainHwnd = host.GetHwnd();
        previous = fs::current_path();
        fs::current_path(home);
        MakeTree();
        // Set after the windows are made, so that their creation cannot use up a step.
        g_hook = SetWindowsHookExW(WH_CBT, AnswerDialogs, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        UnhookWindowsHookEx(g_hook);
        g_script.clear();
        g_boxTexts.clear();
        // The source of drive types and the drag state are shared by the whole process and would
        // reach the next test.
        SetTreeDriveTypeSourceForTesting(nullptr);
        DragState = decltype(DragState){};
        // One test destroys the tree's window itself; the handle is then null and there is nothing
        // left to destroy.
        if (tree->GetHwnd())
            DestroyWindow(tree->GetHwnd());
        tree.reset();
        DestroyWindow(host.GetHwnd());
        MainHwnd = nullptr;
        // The current folder leaves the test's folder before that folder's object is destroyed.
        fs::current_path(previous);
        // Ends the application while the environment still names the test's home, and before the
        // host object goes.
        app.reset();
    }
    void MakeTree()
    {
        tree = std::make_unique<BrowserDirectoryTreeView>();
        ASSERT_NE(tree->Create(host.GetHwnd(), u"",
                               WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_EDITLABELS | TVS_SHOWSELALWAYS |
                                   TVS_FULLROWSELECT),
                  nullptr);
        // The click and drag tests turn row rectangles into points, so the tree needs a real size
        // that shows those rows.
        SetWindowPos(tree->GetHwnd(), nullptr, 0, 0, 400, 600, SWP_NOZORDER);
    }
    // The child of the node whose path is the given one, null when none.
    HTREEITEM ChildAt(HTREEITEM parent, const std::string& path)
    {
        // Looks at direct children only, and a node has none until it was opened. A test therefore
        // expands the parent first.
        for (HTREEITEM child = tree->GetChild(parent); child; child = tree->GetNextSibling(child))
            if (Narrow(tree->PathOf(child)) == path)
                return child;
        return nullptr;
    }
    HTREEITEM HomeNode() { return ChildAt(tree->RootNode(), home); }
    HTREEITEM ComputerNode() { return tree->FindRootChildByCsidl(CSIDL_DRIVES); }
    // Keeps the order of the tree, so a comparison also proves the sorting.
    std::vector<std::string> ChildPaths(HTREEITEM node)
    {
        std::vector<std::string> paths;
        for (HTREEITEM child = tree->GetChild(node); child; child = tree->GetNextSibling(child))
            paths.push_back(Narrow(tree->PathOf(child)));
        return paths;
    }
    // Runs the queue until the walk has ended.
    void FinishWalk()
    {
        MSG msg;
        // GetMessageW sleeps until something arrives, so the loop waits for the walk without
        // spinning. It also ends on a quit message. The last Pump handles what the walk's end left
        // in the queue.
        while (tree->WalkRunning() && GetMessageW(&msg, nullptr, 0, 0) > 0)
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Pump();
    }
    std::string Selected() { return Narrow(tree->PathOf(tree->GetSelection())); }
    // The middle of the label, not of the whole row, in screen coordinates, which is what the drag
    // methods take.
    POINT ScreenPointOf(HTREEITEM node)
    {
        RECT r{};
        tree->GetItemRect(node, &r, true);
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(tree->GetHwnd(), &p);
        return p;
    }

    TestFolder folder;
    TestFolder outside;
    // The three variables below are built from this string, so it has to be declared before them;
    // the application comes after all of them.
    std::string home = folder.Native("home");
    ScopedEnv homeVariable{"HOME", home};
    ScopedEnv config{"XDG_CONFIG_HOME", home + "/.config"};
    ScopedEnv data{"XDG_DATA_HOME", home + "/data"};
    std::unique_ptr<NWinApp> app = std::make_unique<NWinApp>(nullptr, 0, NString(u"Software\\Orvanta\\FolderTreeTest"));
    TreeHost host;
    std::unique_ptr<BrowserDirectoryTreeView> tree;
    fs::path previous;
};

TEST_F(FolderTreeTest, NodesAreFilledWhenTheyOpenAndDroppedWhenTheyClose)
{
    // The root opens at once: the home folder and This PC are there, nothing below them yet.
    HTREEITEM homeNode = HomeNode();
    ASSERT_NE(homeNode, nullptr);
    ASSERT_NE(ComputerNode(), nullptr);
    // No child yet: opening the node is what reads the folder.
    EXPECT_EQ(tree->GetChild(homeNode), nullptr);
    tree->Expand(homeNode, TVE_EXPAND);
    HTREEITEM work = ChildAt(homeNode, home + "/work");
    ASSERT_NE(work, nullptr);
    tree->Expand(work, TVE_EXPAND);
    // Folders only, sorted, the hidden one left out; a file is no node.
    EXPECT_EQ(ChildPaths(work), (std::vector<std::string>{home + "/work/a", home + "/work/c"}));
    EXPECT_EQ(Narrow(tree->DisplayTextOf(ChildAt(work, home + "/work/a"))), "a");
    // Closed as the user closes it: its children go.
    tree->SelectItem(work);
    SetFocus(tree->GetHwnd());
    // The key goes through the control's own closing of the selected node, the way a user does it,
    // and not through a call of the test.
    SendMessageW(tree->GetHwnd(), WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(tree->GetChild(work), nullptr);

    AppSettings.GeneralShowHiddenFolders = 1;
    tree->Expand(work, TVE_EXPAND);
    // Since closing dropped the children, opening reads the folder again and sees the changed
    // setting: a, c and .hidden.
    EXPECT_EQ(ChildPaths(work).size(), 3u);
    EXPECT_NE(ChildAt(work, home + "/work/.hidden"), nullptr);
}

TEST_F(FolderTreeTest, SelectingAFolderPostsItAndAVirtualFolderNothing)
{
    tree->SelectItem(ComputerNode());
    Pump();
    // This PC has no path to show, so it posts nothing and does not count as a selection made in
    // the tree.
    EXPECT_EQ(host.CountMessage(WM_APP_TREEFOLDERSELECTED), 0);
    EXPECT_FALSE(tree->SelectionFromTree);
    tree->SelectItem(HomeNode());
    Pump();
    // Exactly one message for one selection. The path is kept in the tree and the flag marks the
    // change as coming from it.
    EXPECT_EQ(host.CountMessage(WM_APP_TREEFOLDERSELECTED), 1);
    EXPECT_EQ(Narrow(tree->SelectedPath), home);
    EXPECT_TRUE(tree->SelectionFromTree);
}

TEST_F(FolderTreeTest, SelectPathTakesTheShortestWayToTheFolder)
{
    struct Case
    {
        const char* rule;
        std::string path;
        std::string selected;
        bool walks;
    };
    const std::string pictures = home + "/Pictures";
    const std::string far = outside.Native("elsewhere/deep");
    // The rows build on each other. The second starts from the "summer" node the first one
    // selected, so the wanted folder is just its parent and needs no walk. A changed order would
    // change which rows walk.
    const Case cases[] = {
        {"below Pictures, from the Pictures node", pictures + "/2024/summer", pictures + "/2024/summer", true},
        {"the parent of the current node, at once", pictures + "/2024", pictures + "/2024", false},
        {"a known folder itself", home + "/Music", home + "/Music", false},
        {"below no known folder, from This PC by its volume", far, far, true},
        {"a folder that is not there leaves nothing selected below", far + "/gone", far, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rule);
        // True here does not mean the folder was found: the row with the missing folder gets it
        // too.
        EXPECT_TRUE(tree->SelectPath(U16(c.path).c_str()));
        // Checked before the queue runs. A short way is finished when SelectPath returns; a walk
        // is still under way.
        EXPECT_EQ(tree->WalkRunning(), c.walks);
        FinishWalk();
        EXPECT_FALSE(tree->PathWorkerBusy);
        // For the missing folder the test asks only that the walk ends and the worker is free
        // again.
        if (std::string(c.rule).find("not there") == std::string::npos)
        {
            EXPECT_EQ(Selected(), c.selected);
        }
    }
    // No selection change was reported as the user's.
    EXPECT_EQ(host.CountMessage(WM_APP_TREEFOLDERSELECTED), 0);
    // The desktop folder is the root.
    tree->SelectPath(U16(home + "/Desktop").c_str());
    EXPECT_FALSE(tree->WalkRunning());
    // The path is that of the root itself, so the selection is there at once.
    EXPECT_EQ(tree->GetSelection(), tree->RootNode());
}

TEST_F(FolderTreeTest, AWalkStartedDuringAnotherLeavesTheOldOneOutOfTheTree)
{
    const std::string far = outside.Native("elsewhere/deep");
    tree->SelectPath(U16(home + "/Pictures/2024/summer").c_str());
    const std::uint64_t first = tree->WalkNumber();
    // Called before the queue has run, so the first walk is still on its way. The new number tells
    // the two apart.
    tree->SelectPath(U16(far).c_str());
    EXPECT_NE(tree->WalkNumber(), first);
    FinishWalk();
    EXPECT_EQ(Selected(), far);
    // The replaced walk never opened the Pictures node's children.
    HTREEITEM pictures = tree->FindRootChildByCsidl(CSIDL_MYPICTURES);
    ASSERT_NE(pictures, nullptr);
    HTREEITEM year = ChildAt(pictures, home + "/Pictures/2024");
    ASSERT_NE(year, nullptr);
    // The 2024 node is listed, but opening it would have been the old walk's next step towards
    // "summer". It is still closed, so that step never touched the tree.
    EXPECT_FALSE(tree->GetItemState(year, TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST_F(FolderTreeTest, TheTreeDestroyedDuringAWalkStopsIt)
{
    tree->SelectPath(U16(outside.Native("elsewhere/deep")).c_str());
    EXPECT_TRUE(tree->WalkRunning());
    DestroyWindow(tree->GetHwnd());
    // Destroying the window ends the walk at once. The Pump after it lets messages still queued
    // for the walk arrive with no window there.
    EXPECT_FALSE(tree->WalkRunning());
    Pump();
}

TEST_F(FolderTreeTest, CheckClicksAddAndRemoveSubTrees)
{
    HTREEITEM homeNode = HomeNode();
    tree->Expand(homeNode, TVE_EXPAND);
    HTREEITEM work = ChildAt(homeNode, home + "/work");
    tree->SelectItem(work);
    Pump();
    host.commands.clear();
    // The cell is 2 for the current folder while nothing is checked and 0 for another unchecked
    // folder. After the click below, the current folder shows 1.
    EXPECT_EQ(tree->CheckGlyphCell(work), 2);
    EXPECT_EQ(tree->CheckGlyphCell(homeNode), 0);

    // The current folder with sub-folders: its whole sub-tree, opened and checked.
    tree->CheckClick(work);
    Pump();
    EXPECT_EQ(host.CountCommand(40107), 1);
    std::vector<std::string> checked;
    for (const NString& path : tree->CheckedFolders)
        checked.push_back(Narrow(path));
    // Three folders, each parent before its children. The current folder itself is not in the
    // list; only what lies below it.
    EXPECT_EQ(checked, (std::vector<std::string>{home + "/work/a", home + "/work/a/b", home + "/work/c"}));
    EXPECT_EQ(tree->CheckGlyphCell(work), 1);
    // Again: every check goes.
    tree->CheckClick(work);
    Pump();
    // The commands were not cleared in between, so the number counts both clicks.
    EXPECT_EQ(host.CountCommand(40107), 2);
    EXPECT_TRUE(tree->CheckedFolders.empty());

    // Another folder: checked with its sub-tree; unchecked, its sub-folders keep theirs.
    HTREEITEM a = ChildAt(work, home + "/work/a");
    tree->CheckClick(a);
    // This folder is not the current one, so it is in the list itself, together with "a/b".
    EXPECT_EQ(tree->CheckedFolders.size(), 2u);
    EXPECT_TRUE(tree->SelectionFromTree);
    tree->CheckClick(a);
    Pump();
    ASSERT_EQ(tree->CheckedFolders.size(), 1u);
    // Unchecking takes out just the clicked folder; "a/b" stays checked without its parent.
    EXPECT_EQ(Narrow(tree->CheckedFolders[0]), home + "/work/a/b");
    EXPECT_EQ(tree->CheckGlyphCell(a), 0);
    // Two clicks on the current folder and two on "a" make four refreshes, one for each click.
    EXPECT_EQ(host.CountCommand(40107), 4);

    // The current folder without sub-folders: nothing, and its glyph shows it listed.
    HTREEITEM c = ChildAt(work, home + "/work/c");
    tree->SelectItem(c);
    Pump();
    host.commands.clear();
    tree->CheckClick(c);
    Pump();
    EXPECT_EQ(host.CountCommand(40107), 0);
    // The cell is 1 although the click did nothing: a current folder without sub-folders shows it
    // by itself.
    EXPECT_EQ(tree->CheckGlyphCell(c), 1);

    // A click in the check area of a row is a check click: one refresh, no selection change.
    RECT row{}, client{};
    // With false the rectangle covers the whole row. The click goes 4 pixels from the right edge
    // of the client area, where the checks are, at the height of the "work" row.
    tree->GetItemRect(work, &row, false);
    GetClientRect(tree->GetHwnd(), &client);
    SendMessageW(tree->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(client.right - 4, (row.top + row.bottom) / 2));
    Pump();
    EXPECT_EQ(host.CountCommand(40107), 1);
    // The clicked row was "work" and the selection is still "c", so the click never reached the
    // control's normal selecting.
    EXPECT_EQ(tree->GetSelection(), c);
    tree->ResetChecks();
    EXPECT_TRUE(tree->CheckedFolders.empty());
}

TEST_F(FolderTreeTest, ThePopUpGreysWhatCannotActOnTheNode)
{
    // Set before the nodes open, so that the "cdrom" folder is taken for a CD throughout the test.
    SetTreeDriveTypeSourceForTesting(CdRomFor);
    HMENU resource = LoadMenuW(InstanceHandle, u"FOLDERVIEWPOPUP");
    ASSERT_NE(resource, nullptr);
    HMENU popup = GetSubMenu(resource, 0);
    HTREEITEM computer = ComputerNode();
    tree->Expand(computer, TVE_EXPAND);
    HTREEITEM homeNode = HomeNode();
    tree->Expand(homeNode, TVE_EXPAND);
    struct Case
    {
        const char* name;
        HTREEITEM node;
        std::vector<UINT> greyed;
    };
    // Each row lists the commands that must be grey for its node. Those not named must stay
    // enabled, and for an ordinary folder that is all six.
    const Case cases[] = {
        {"the file system's root", ChildAt(computer, "/"), {40747, 40746}},
        {"This PC", computer, {40747, 40748, 40746, 40742}},
        {"a folder on a CD", ChildAt(homeNode, home + "/cdrom"), {40747, 40746, 40748}},
        {"a folder", ChildAt(homeNode, home + "/work"), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.node, nullptr);
        // One menu serves all the cases, so the grey items of the case before are enabled again
        // first.
        for (UINT id : {40747u, 40746u, 40748u, 40742u, 40743u, 40744u})
            EnableMenuItem(popup, id, MF_BYCOMMAND | MF_ENABLED);
        tree->GreyContextMenu(popup, c.node);
        for (UINT id : {40747u, 40746u, 40748u, 40742u, 40743u, 40744u})
        {
            const bool greyed = GetMenuState(popup, id, MF_BYCOMMAND) & MF_GRAYED;
            // Compared in both directions: a command greyed without being listed fails as well.
            EXPECT_EQ(greyed, std::find(c.greyed.begin(), c.greyed.end(), id) != c.greyed.end()) << id;
        }
    }
    DestroyMenu(resource);
}

TEST_F(FolderTreeTest, RenamingTheCurrentFolderMakesTheNewNameCurrentAndFirstInTheHistory)
{
    HTREEITEM homeNode = HomeNode();
    tree->Expand(homeNode, TVE_EXPAND);
    HTREEITEM work = ChildAt(homeNode, home + "/work");
    fs::current_path(home + "/work");
    // Starts the history with the home folder, so that the new name has something to be put in
    // front of.
    FolderHistory = {NString(U16(home).c_str())};
    ASSERT_TRUE(tree->RenameNode(work, u"job"));
    EXPECT_TRUE(fs::is_directory(home + "/job/a"));
    EXPECT_EQ(fs::current_path(), fs::path(home + "/job"));
    ASSERT_EQ(FolderHistory.size(), 2u);
    EXPECT_EQ(Narrow(FolderHistory[0]), home + "/job");
    // The node handle is the same as before: the rename changes its path and label in place, so
    // handles held elsewhere stay good.
    EXPECT_EQ(Narrow(tree->PathOf(work)), home + "/job");
    EXPECT_EQ(Narrow(tree->DisplayTextOf(work)), "job");
    // Its sub-folders are found under the new name.
    tree->Expand(work, TVE_EXPAND);
    // The sub-folders are read from the node's path at opening, which proves that the path was
    // renamed and not just the label.
    EXPECT_NE(ChildAt(work, home + "/job/a"), nullptr);
}

TEST_F(FolderTreeTest, ARefusedRenameShowsBothPathsAndKeepsTheName)
{
    HTREEITEM homeNode = HomeNode();
    tree->Expand(homeNode, TVE_EXPAND);
    HTREEITEM work = ChildAt(homeNode, home + "/work");
    // A plain file is enough to take the name.
    std::ofstream(home + "/taken") << "x";
    // Besides the taken name these are texts that are no single folder name: empty, the two dot
    // names and two with a separator. They must be refused before they act as a path.
    for (const char16_t* name : {u"taken", u"", u".", u"..", u"a/b", u"../escaped"})
    {
        SCOPED_TRACE(Utf16ToUtf8(name));
        g_boxTexts.clear();
        // Each refusal opens one box, so each name gets one step; a second box would stay open
        // with nothing to answer it.
        g_script = {[](HWND box) { Press(box, IDOK); }};
        EXPECT_FALSE(tree->RenameNode(work, name));
        ASSERT_EQ(g_boxTexts.size(), 1u);
        const std::string text = Utf16ToUtf8(g_boxTexts[0]);
        EXPECT_NE(text.find(home + "/work"), std::string::npos) << text;
        // The message joins the parent folder and the typed text as they stand. For the empty name
        // that is the home path with a slash at its end.
        EXPECT_NE(text.find(home + "/" + Utf16ToUtf8(name)), std::string::npos) << text;
        EXPECT_TRUE(fs::is_directory(home + "/work"));
        EXPECT_EQ(Narrow(tree->PathOf(work)), home + "/work");
    }
    EXPECT_FALSE(fs::exists(outside.Native("escaped")));
    // The label edit refuses the text the same way.
    g_script = {[](HWND box) { Press(box, IDOK); }};
    // The notification the control sends when a label edit ends, filled in by hand with the node
    // and the new text.
    NMTVDISPINFOW edit{};
    edit.hdr = NMHDR{tree->GetHwnd(), 0, static_cast<UINT>(TVN_ENDLABELEDITW)};
    edit.item.hItem = work;
    edit.item.pszText = const_cast<char16_t*>(u"..");
    // FALSE tells the control to drop the typed text and keep the old label.
    EXPECT_EQ(tree->OnNotifyReflect(0, reinterpret_cast<LPARAM>(&edit)), FALSE);
}

TEST_F(FolderTreeTest, RenamingTheCurrentFolderAsksForTheShownPicturesEditsFirst)
{
    HTREEITEM homeNode = HomeNode();
    tree->Expand(homeNode, TVE_EXPAND);
    HTREEITEM work = ChildAt(homeNode, home + "/work");
    fs::current_path(home + "/work");
    // A picture without a file that is not saved: the state in which leaving the folder has to ask
    // first.
    CurrentImage = new NImageFile();
    MediaLoadState = kMediaWithoutFile;
    ShownFileSaved = 0;
    g_script = {[](HWND box) { Press(box, IDCANCEL); }};
    // Cancel in the question stops the rename before anything changes on disk, and the picture
    // stays loaded.
    EXPECT_FALSE(tree->RenameNode(work, u"job"));
    EXPECT_EQ(g_boxTexts.size(), 1u);
    EXPECT_TRUE(fs::is_directory(home + "/work"));
    EXPECT_NE(CurrentImage, nullptr);
    // The picture and its state are globals that the fixture does not reset, so the test cleans
    // them up itself.
    delete CurrentImage;
    CurrentImage = nullptr;
    MediaLoadState = kMediaNothingLoaded;
}

TEST_F(FolderTreeTest, DeletingTheCurrentFolderLeavesItFirstAndARefusedTrashKeepsTheNode)
{
    HTREEITEM homeNode = HomeNode();
    tree->Expand(homeNode, TVE_EXPAND);
    HTREEITEM work = ChildAt(homeNode, home + "/work");
    fs::current_path(home + "/work");
    bool existedWhenLeft = false;
    // The host plays the main window's part: asked to go to the parent folder, it notes whether
    // the folder is still there and then leaves it. The noted value proves that the tree asks
    // before it deletes.
    host.onMessage = [&](UINT message)
    {
        if (message == WM_APP_GOPARENTFOLDER)
        {
            existedWhenLeft = fs::exists(home + "/work");
            fs::current_path(home);
        }
    };
    // The trash cannot be made: the folder and its node stay.
    std::ofstream(home + "/data/Trash") << "not a folder";
    tree->SetContextNode(work);
    // Two boxes: the question whether to delete, then the message that it failed.
    g_script = {[](HWND box) { Press(box, IDYES); }, [](HWND box) { Press(box, IDOK); }};
    tree->OnContextCommand(40746);
    EXPECT_TRUE(existedWhenLeft);
    EXPECT_TRUE(fs::is_directory(home + "/work"));
    // The same handle, so the node was kept and not taken out and made again.
    EXPECT_EQ(ChildAt(homeNode, home + "/work"), work);
    EXPECT_FALSE(tree->PathWorkerBusy);

    // With a trash the folder goes there and its node with it; a folder holding the current
    // one is no prefix of a longer name.
    fs::remove(home + "/data/Trash");
    fs::create_directories(home + "/work2");
    // The current folder is now "work2", whose name begins with "work". A plain comparison of text
    // would find it inside the deleted folder and ask the host to leave it.
    fs::current_path(home + "/work2");
    host.messages.clear();
    g_script = {[](HWND box) { Press(box, IDYES); }};
    tree->SetContextNode(work);
    tree->OnContextCommand(40746);
    EXPECT_EQ(host.CountMessage(WM_APP_GOPARENTFOLDER), 0);
    EXPECT_FALSE(fs::exists(home + "/work"));
    EXPECT_EQ(ChildAt(homeNode, home + "/work"), nullptr);
    EXPECT_EQ(fs::current_path(), fs::path(home + "/work2"));
    EXPECT_TRUE(PathIsInsideFolder(u"/a/Photos/x", u"/a/Photos"));
    // The same rule checked directly: after the folder's path a separator has to follow, so
    // "/a/Photos2024" is not inside "/a/Photos".
    EXPECT_FALSE(PathIsInsideFolder(u"/a/Photos2024", u"/a/Photos"));
}

TEST_F(FolderTreeTest, ADragOverTheTreeRefusesTheDraggedNodeItsSubTreeAndItsParent)
{
    HTREEITEM homeNode = HomeNode();
    tree->Expand(homeNode, TVE_EXPAND);
    HTREEITEM work = ChildAt(homeNode, home + "/work");
    tree->Expand(work, TVE_EXPAND);
    HTREEITEM a = ChildAt(work, home + "/work/a");
    tree->Expand(a, TVE_EXPAND);
    HTREEITEM b = ChildAt(a, home + "/work/a/b");
    HTREEITEM c = ChildAt(work, home + "/work/c");
    // The drag comes from the tree itself with "a" as its node. "work" is the parent, "b" the
    // child and "c" the sibling.
    SetDrag(tree->GetHwnd(), 1, a);
    struct Case
    {
        const char* name;
        HTREEITEM node;
        DWORD effect;
    };
    // The parent is refused because the folder is already in it, the child because a folder cannot
    // go into itself. The order matters: "c" is the one accepted target and comes just before This
    // PC.
    for (const Case& k : {Case{"itself", a, DROPEFFECT_NONE}, Case{"its child", b, DROPEFFECT_NONE},
                          Case{"its parent", work, DROPEFFECT_NONE}, Case{"a sibling", c, DROPEFFECT_MOVE},
                          Case{"a folder without a path", ComputerNode(), DROPEFFECT_NONE}})
    {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(tree->OnDragOver(tree->GetHwnd(), ScreenPointOf(k.node), DROPEFFECT_MOVE), k.effect);
    }
    // The highlight is on "c" although This PC was tried last, so a refused node does not take it.
    EXPECT_EQ(tree->GetDropHiLightItem(), c);
    // Without a drag in progress nothing is accepted.
    DragState.Active = 0;
    // The same point was accepted a moment ago; only the missing drag makes the difference.
    EXPECT_EQ(tree->OnDragOver(tree->GetHwnd(), ScreenPointOf(c), DROPEFFECT_MOVE), DROPEFFECT_NONE);
}

TEST_F(FolderTreeTest, HoveringADragOverANodeOpensItWhenItsTimerRings)
{
    HTREEITEM homeNode = HomeNode();
    tree->Expand(homeNode, TVE_EXPAND);
    HTREEITEM work = ChildAt(homeNode, home + "/work");
    // A drag without a source node, so no node of the tree is ruled out.
    SetDrag(nullptr, 1, nullptr);
    tree->OnDragOver(tree->GetHwnd(), ScreenPointOf(work), DROPEFFECT_COPY);
    EXPECT_TRUE(tree->HoverTimerArmed());
    // Hovering alone opens nothing yet; it only sets the timer.
    EXPECT_EQ(tree->GetChild(work), nullptr);
    // The timer's message is sent by hand, so the test does not wait for the real delay.
    SendMessageW(tree->GetHwnd(), WM_TIMER, BrowserDirectoryTreeView::kHoverTimer, 0);
    // The timer is off after it rang once, so the node is not opened again and again while the
    // drag rests on it.
    EXPECT_FALSE(tree->HoverTimerArmed());
    EXPECT_NE(tree->GetChild(work), nullptr);
}

TEST_F(FolderTreeTest, AFolderMovedWithinTheTreeLeavesItsOldParentRefreshed)
{
    HTREEITEM homeNode = HomeNode();
    tree->Expand(homeNode, TVE_EXPAND);
    HTREEITEM work = ChildAt(homeNode, home + "/work");
    tree->Expand(work, TVE_EXPAND);
    HTREEITEM a = ChildAt(work, home + "/work/a");
    tree->Expand(a, TVE_EXPAND);
    HTREEITEM b = ChildAt(a, home + "/work/a/b");
    HTREEITEM c = ChildAt(work, home + "/work/c");
    SetDrag(tree->GetHwnd(), 0, b);
    // Enters behind the menu of a drop, with the choice already made. Action 2 moves the folder,
    // as the next two lines show.
    tree->DropWithAction(ScreenPointOf(c), 2, {NString(U16(home + "/work/a/b").c_str())});
    EXPECT_TRUE(fs::is_directory(home + "/work/c/b"));
    EXPECT_FALSE(fs::exists(home + "/work/a/b"));
    // The old parent has no button any more; the target shows the folder.
    TVITEMW item{};
    item.mask = TVIF_CHILDREN | TVIF_HANDLE;
    item.hItem = a;
    tree->GetItem(&item);
    // "a" lost its one sub-folder, so its child count must fall to 0; otherwise it would keep a
    // button that opens nothing.
    EXPECT_EQ(item.cChildren, 0);
    EXPECT_EQ(tree->GetChild(a), nullptr);
    EXPECT_NE(ChildAt(c, home + "/work/c/b"), nullptr);
    // A drop whose menu is cancelled moves nothing.
    DragState.Active = 1;
    // The key is queued before the drop, because the drop opens a menu and does not return until
    // that menu is closed.
    PostMessageW(tree->GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    tree->OnDrop(ScreenPointOf(c), DROPEFFECT_MOVE, {NString(U16(home + "/work/c/b").c_str())});
    EXPECT_TRUE(fs::is_directory(home + "/work/c/b"));
    // A cancelled drop ends the drag as well.
    EXPECT_EQ(DragState.Active, 0u);
}

TEST_F(FolderTreeTest, TheTreesNewFolderDialogMakesTheFolderAndItsNode)
{
    HTREEITEM homeNode = HomeNode();
    tree->Expand(homeNode, TVE_EXPAND);
    // Despite its name this is the "work" node, the folder the new ones are made in.
    HTREEITEM c = ChildAt(homeNode, home + "/work");
    ASSERT_NE(c, nullptr);
    const std::u16string longName(300, u'n');
    struct Typed
    {
        std::u16string name;
        // The text of the box that refuses the name; null when the folder is made.
        const char16_t* refusal;
    };
    // "a" exists already, two names would lead out of the folder, and 300 characters are more than
    // usual file systems allow in one name. The last one is good and ends the dialog.
    const Typed typed[] = {{u"a", u"MsgAlreadyExist"}, {u"../up", u"MsgCreateFailed"}, {u"..", u"MsgCreateFailed"},
                           {longName, u"MsgCreateFailed"}, {u"fresh", nullptr}};
    std::vector<std::u16string> expected;
    // Builds the script in the order the windows become active. A refused name needs two steps,
    // one for the dialog and one for the box, and then the dialog is active again and takes the
    // next name. Four refusals and one success make nine steps.
    for (const Typed& t : typed)
    {
        g_script.push_back(
            [name = t.name](HWND dialog)
            {
                SetDlgItemTextW(dialog, 1038, name.c_str());
                Press(dialog, IDOK);
            });
        if (t.refusal)
        {
            expected.emplace_back(t.refusal);
            g_script.push_back([](HWND box) { Press(box, IDOK); });
        }
    }
    tree->SetContextNode(c);
    tree->OnContextCommand(40748);
    EXPECT_EQ(g_boxTexts, expected);
    EXPECT_TRUE(fs::is_directory(home + "/work/fresh"));
    // This is where "../up" would have ended up, seen from "work".
    EXPECT_FALSE(fs::exists(home + "/up"));
    EXPECT_NE(ChildAt(c, home + "/work/fresh"), nullptr);
}
TEST_F(FolderTreeTest, TheContentViewsNewFolderDialogRefusesWithTheNameSelectedAndMakesTheFolder)
{
    HTREEITEM homeNode = HomeNode();
    tree->Expand(homeNode, TVE_EXPAND);
    HTREEITEM work = ChildAt(homeNode, home + "/work");
    tree->SelectItem(work);
    tree->Expand(work, TVE_EXPAND);
    // Kept to compare the handle after the dialog has run.
    HTREEITEM a = ChildAt(work, home + "/work/a");
    Pump();
    // Selecting and opening the nodes may have asked for refreshes; only those of the dialog are
    // to be counted.
    host.commands.clear();
    fs::current_path(home + "/work");
    std::vector<DWORD> selections;
    // Makes a step that types a name and presses OK at once. It serves the first name, before
    // which there is no refusal to look at.
    auto type = [](std::u16string name)
    {
        return [name](HWND dialog)
        {
            SetDlgItemTextW(dialog, 1038, name.c_str());
            Press(dialog, IDOK);
        };
    };
    auto answer = [](HWND box) { Press(box, IDOK); };
    // After each refusal the dialog is back with the whole name selected.
    // The dialog is active again before it selects the name: the look waits for the queue.
    constexpr UINT kLater = WM_APP + 50;
    HWND refused = nullptr;
    std::u16string next;
    host.onMessage = [&](UINT message)
    {
        if (message != kLater)
            return;
        DWORD start = 0, end = 0;
        // The message gives the start and the end of the selection through the two pointers. Their
        // difference equals the name's length when the whole name is selected.
        SendDlgItemMessageW(refused, 1038, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        selections.push_back(end - start);
        SetDlgItemTextW(refused, 1038, next.c_str());
        Press(refused, IDOK);
    };
    // Only notes the dialog and the next name and posts the message. The look at the selection,
    // the typing and the press all happen when the host gets it.
    auto selectedThenType = [&](std::u16string name)
    {
        return [&, name](HWND dialog)
        {
            refused = dialog;
            next = name;
            PostMessageW(host.GetHwnd(), kLater, 0, 0);
        };
    };
    // Dialog and box take turns: seven steps for four names, three of them refused.
    g_script = {type(u"file.txt"), answer, selectedThenType(u".."), answer, selectedThenType(std::u16string(300, u'n')),
                answer, selectedThenType(u"made")};
    BrowserContentView::CreateFolderDlg dialog(host.GetHwnd(), tree.get());
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(g_boxTexts, (std::vector<std::u16string>{u"MsgAlreadyExist", u"MsgCreateFailed", u"MsgCreateFailed"}));
    // The lengths of the refused names: "file.txt" has 8 characters, ".." has 2 and the long one
    // 300.
    EXPECT_EQ(selections, (std::vector<DWORD>{8, 2, 300}));
    EXPECT_TRUE(fs::is_directory(home + "/work/made"));
    Pump();
    // One refresh for the folder that was made and none for the three refusals.
    EXPECT_EQ(host.CountCommand(40107), 1);
    // The selected node was opened again, not rebuilt.
    EXPECT_EQ(ChildAt(work, home + "/work/a"), a);

    // Cancel makes nothing and asks for no refresh.
    host.onMessage = nullptr;
    // The refresh counted above must not be taken for one of the cancelled dialog.
    host.commands.clear();
    g_script = {[](HWND dialog)
                {
                    SetDlgItemTextW(dialog, 1038, u"other");
                    Press(dialog, IDCANCEL);
                }};
    BrowserContentView::CreateFolderDlg cancelled(host.GetHwnd(), tree.get());
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    Pump();
    EXPECT_FALSE(fs::exists(home + "/work/other"));
    EXPECT_EQ(host.CountCommand(40107), 0);
}

TEST_F(FolderTreeTest, AFolderGoneBeforeItOpensAndAnOverlongPathAreNoHarm)
{
    HTREEITEM homeNode = HomeNode();
    tree->Expand(homeNode, TVE_EXPAND);
    HTREEITEM work = ChildAt(homeNode, home + "/work");
    // The node was made while the folder existed. Opening it now reads a folder that is gone and
    // must end without children.
    fs::remove_all(home + "/work");
    tree->Expand(work, TVE_EXPAND);
    EXPECT_EQ(tree->GetChild(work), nullptr);
    // One part of 300 characters, more than a usual file system takes, so the folder cannot be
    // found.
    const std::u16string overlong = U16(home) + u"/" + std::u16string(300, u'x');
    EXPECT_TRUE(tree->SelectPath(overlong.c_str()));
    FinishWalk();
    // A path that cannot be found must still leave the worker free, or later walks could not
    // start.
    EXPECT_FALSE(tree->PathWorkerBusy);
}
TEST_F(FolderTreeTest, ThePopUpOpensTheFolderInTheFileManagerAndStartsTheSlideShow)
{
    HTREEITEM homeNode = HomeNode();
    tree->Expand(homeNode, TVE_EXPAND);
    HTREEITEM work = ChildAt(homeNode, home + "/work");
    std::vector<std::pair<std::u16string, std::u16string>> opened;
    // Takes the place of the program that would open the folder: it notes the verb and the path
    // and starts nothing.
    ShellExecuteHandler previousHandler = SetShellExecuteHandler(
        [&](std::u16string_view verb, std::u16string_view file, int)
        {
            opened.emplace_back(verb, file);
            // ShellExecute reports success by a value above 32.
            return INT_PTR{42};
        });
    // Nothing without a node the pop-up was opened on.
    tree->OnContextCommand(40743);
    EXPECT_TRUE(opened.empty());
    tree->SetContextNode(work);
    tree->OnContextCommand(40743);
    // Put back right after use, because the handler writes to a list that lives only in this test.
    SetShellExecuteHandler(previousHandler);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, u"explore");
    EXPECT_EQ(opened[0].second, U16(home + "/work"));
    tree->OnContextCommand(40742);
    Pump();
    // The node set above still serves. The slide show is asked of the main window by a posted
    // command, so it is counted after the Pump.
    EXPECT_EQ(host.CountCommand(40132), 1);
}
} // namespace
