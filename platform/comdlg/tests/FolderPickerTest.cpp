/*
 * Drives the shell folder picker through a live dialog and checks what comes back. Script steps
 * are set up before the blocking SHBrowseForFolderW call and act on the picker while it is open,
 * clicking tree nodes and pressing keys. The picker meanwhile reports to a callback, which writes
 * to a shared record; the test puts the start folder there before the call and reads the messages
 * and selections after it. A second test covers cancelling and a null argument.
 */
#include "DialogTestSupport.h"

#include <cstring>
#include <unistd.h>

namespace cdtest
{
namespace
{
// Compares the text of from and its later siblings only; children are not visited. The match is
// exact, and a null from gives null.
HTREEITEM FindNode(HWND tree, HTREEITEM from, const std::u16string& text)
{
    for (HTREEITEM item = from; item;
         item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item))))
    {
        WCHAR buffer[MAX_PATH] = {};
        TVITEMW info{};
        info.mask = TVIF_TEXT | TVIF_HANDLE;
        info.hItem = item;
        info.pszText = buffer;
        info.cchTextMax = MAX_PATH;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
        if (text == buffer)
            return item;
    }
    return nullptr;
}

HWND TreeOf(HWND picker)
{
    for (HWND c = GetWindow(picker, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    {
        WCHAR name[64] = {};
        GetClassNameW(c, name, 64);
        if (std::u16string(name) == WC_TREEVIEWW)
            return c;
    }
    return nullptr;
}

struct Heard
{
    std::vector<UINT> messages;
    std::vector<std::u16string> selected; // paths, "<none>" for items without one
    std::u16string start;
};
// The callback is a plain function without captures, so it shares this record with the test, which
// resets it before use.
Heard heard;

// Preselects the start folder and refuses OK for items without a file-system path.
int CALLBACK Callback(HWND picker, UINT message, LPARAM parameter, LPARAM)
{
    // Recorded before any handling, since the messages sent below can lead back into this callback
    // before they return.
    heard.messages.push_back(message);
    if (message == BFFM_INITIALIZED)
        SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(heard.start.c_str()));
    if (message == BFFM_SELCHANGED)
    {
        WCHAR path[MAX_PATH];
        // path is filled, and so read, only if the selected item's PIDL converts to a file-system
        // path.
        bool has = parameter && SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(parameter), path);
        heard.selected.push_back(has ? std::u16string(path) : u"<none>");
        if (!has)
            SendMessageW(picker, BFFM_ENABLEOK, 0, FALSE);
    }
    return 0;
}

TEST_F(DialogTest, TheFolderPickersCallbackPreselectsAFolderAndRefusesOkOnAPlaceholder)
{
    std::filesystem::create_directories(root / "one" / "two");
    heard = {};
    heard.start = Path("one/two");
    WCHAR name[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pszDisplayName = name;
    info.lpszTitle = u"Choose a folder";
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    info.lpfn = Callback;
    // Each flag starts at the value its check rejects, so a step that never ran makes the test
    // fail.
    bool okAtStart = false, okOnPlaceholder = true, ownerDisabled = false;
    std::u16string title;
    Script script({[&](HWND picker)
                   {
                       ownerDisabled = !IsWindowEnabled(owner);
                       okAtStart = IsWindowEnabled(GetDlgItem(picker, IDOK));
                       HWND tree = TreeOf(picker);
                       ASSERT_NE(tree, nullptr);
                       HTREEITEM network = FindNode(
                           tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)),
                           u"Network");
                       ASSERT_NE(network, nullptr);
                       // TVM_GETITEMRECT gives no rectangle for an item that is not visible, so
                       // the node is brought into view first.
                       SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(network));
                       RECT r{};
                       // The message takes the item handle in the first bytes of the same
                       // rectangle that it then overwrites with the result.
                       std::memcpy(&r, &network, sizeof network);
                       SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
                       ClickAt(tree, {r.left + 3, (r.top + r.bottom) / 2});
                   },
                   [&](HWND picker)
                   {
                       okOnPlaceholder = IsWindowEnabled(GetDlgItem(picker, IDOK));
                       SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(heard.start.c_str()));
                   },
                   [&](HWND) { Press(VK_RETURN); }});
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    ASSERT_NE(chosen, nullptr);
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListW(chosen, path));
    ILFree(chosen);
    EXPECT_EQ(std::u16string(path), heard.start);
    EXPECT_EQ(std::u16string(name), u"two");
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(okAtStart);
    EXPECT_FALSE(okOnPlaceholder);
    ASSERT_FALSE(heard.messages.empty());
    EXPECT_EQ(heard.messages.front(), static_cast<UINT>(BFFM_INITIALIZED));
    // The start folder is preselected, the placeholder is clicked, and the second step selects the
    // start folder again before Return accepts it.
    ASSERT_GE(heard.selected.size(), 3u);
    EXPECT_EQ(heard.selected[0], heard.start);
    EXPECT_EQ(heard.selected[1], u"<none>");
    EXPECT_EQ(heard.selected.back(), heard.start);
}

TEST_F(DialogTest, TheFolderPickerCancelledGivesNothing)
{
    heard = {};
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    Script script({[&](HWND) { Press(VK_ESCAPE); }});
    EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
    EXPECT_EQ(SHBrowseForFolderW(nullptr), nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner));
}
} // namespace
} // namespace cdtest
