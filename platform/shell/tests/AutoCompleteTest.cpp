/*
 * Drives the path suggestions that SHAutoComplete attaches to an edit field, using real folders on
 * disk and simulated keys and clicks. The fixture builds a small folder tree and two fields; a
 * test attaches the suggestions, puts the tree's path in the first field and types the rest, since
 * it is typing that brings up the list. What the list box holds, where it lies, what the field
 * then says and who has the focus are compared with the tree. The list is looked up afresh after
 * typing, because one more character can close it.
 */
#include "platform/winapi.h"

#include "platform/comctl/tests/ControlTestSupport.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using cctest::Press;
using cctest::TextOf;
using cctest::Type;

// LB_GETTEXTLEN leaves out the closing zero that LB_GETTEXT writes, so the buffer gets one unit
// more and is then cut to the count copied: a text of 5 units is read into 6 and resized to 5.
std::vector<std::u16string> Entries(HWND list)
{
    std::vector<std::u16string> out;
    const int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
    {
        std::u16string text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, u'\0');
        text.resize(static_cast<size_t>(SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i),
                                                     reinterpret_cast<LPARAM>(text.data()))));
        out.push_back(text);
    }
    return out;
}

class AutoComplete : public cctest::ControlTest
{
protected:
    void SetUp() override
    {
        cctest::ControlTest::SetUp();
        // The names differ in case, kind and leading dot, so that one short prefix tells them
        // apart. "alpha" must come before "alpha/inner", because create_directory makes one level
        // only.
        for (const char* folder : {"alpha", "Alps", "beta", ".alhidden", "alpha/inner"})
            std::filesystem::create_directory(dir_.Native(folder));
        std::ofstream(dir_.Native("alpine.txt")) << "x";
        root_ = dir_.Wide();
        edit_ = Make(u"Edit", u"", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 300, 24, 1038);
        other_ = Make(u"Edit", u"", WS_BORDER, 10, 200, 100, 24, 1039);
        SetFocus(edit_);
        Settle();
    }
    // Types into the empty field the folder's path and then the rest, as the user would.
    void TypeInFolder(std::u16string_view rest)
    {
        SetWindowTextW(edit_, root_.c_str());
        // Setting the text leaves the caret at the start; without this move the typed characters
        // would land in front of the path.
        SendMessageW(edit_, EM_SETSEL, root_.size(), static_cast<LPARAM>(root_.size()));
        Type(rest);
    }
    // Null means that no list is showing, not that its window is gone: a closed list can live on
    // hidden and be shown again.
    HWND List() { return tvq::shell::AutoCompleteListOf(edit_); }
    std::u16string In(std::u16string_view name) { return root_ + u"/" + std::u16string(name); }

    tvqtest::TestFolder dir_;
    std::u16string root_;
    HWND edit_ = nullptr;
    HWND other_ = nullptr;
};

TEST_F(AutoComplete, TypingAPrefixShowsTheMatchingFoldersUnderTheField)
{
    ASSERT_EQ(SHAutoComplete(edit_, SHACF_FILESYS_DIRS | SHACF_AUTOSUGGEST_FORCE_ON), S_OK);
    TypeInFolder(u"/al");
    HWND list = List();
    ASSERT_NE(list, nullptr);
    // The order ignores case: by plain code units "Alps" would come first, as 'A' is below 'a'.
    // The entries are whole paths, ready to replace the field's text.
    EXPECT_EQ(Entries(list), (std::vector<std::u16string>{In(u"alpha"), In(u"Alps")}));
    EXPECT_EQ(TextOf(edit_), In(u"al"));
    // The list lies under the field on the screen and the screen shows it there.
    RECT field{}, shown{};
    GetWindowRect(edit_, &field);
    GetWindowRect(list, &shown);
    EXPECT_EQ(shown.top, field.bottom);
    EXPECT_EQ(shown.left, field.left);
    // The point is taken 3 pixels up from the bottom because a RECT's bottom edge lies just
    // outside the window.
    EXPECT_EQ(WindowFromPoint(POINT{(shown.left + shown.right) / 2, shown.bottom - 3}), list);
    EXPECT_EQ(GetFocus(), edit_);

    // The file alpine.txt is no folder; a hidden folder needs its dot typed.
    Type(u"p");
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(Entries(List()), (std::vector<std::u16string>{In(u"alpha"), In(u"Alps")}));
    // Three steps back remove "p", "l" and "a", leaving the path and its slash, so the dot begins
    // a new name.
    Press(VK_BACK);
    Press(VK_BACK);
    Press(VK_BACK);
    Type(u".");
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(Entries(List()), (std::vector<std::u16string>{In(u".alhidden")}));
    Type(u"x");
    // With nothing left to match, the list closes instead of staying open and empty.
    EXPECT_EQ(List(), nullptr);
}

TEST_F(AutoComplete, KeysWalkTheListEnterTakesAndEscapeRestores)
{
    ASSERT_EQ(SHAutoComplete(edit_, SHACF_FILESYS_DIRS | SHACF_AUTOSUGGEST_FORCE_ON), S_OK);
    TypeInFolder(u"/al");
    HWND list = List();
    ASSERT_NE(list, nullptr);
    Press(VK_DOWN);
    EXPECT_EQ(TextOf(edit_), In(u"alpha"));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    // Paints the pending selection now, so that the pixel read below finds the highlight.
    UpdateWindow(list);
    RECT item{};
    SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    POINT p{item.left + 1, (item.top + item.bottom) / 2}; // left of the text
    ClientToScreen(list, &p);
    EXPECT_EQ(cctest::ScreenPixel(p.x, p.y), GetSysColor(COLOR_HIGHLIGHT));
    Press(VK_DOWN);
    EXPECT_EQ(TextOf(edit_), In(u"Alps"));
    Press(VK_DOWN); // past the end: the typed text again
    EXPECT_EQ(TextOf(edit_), In(u"al"));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    // The walk is a ring of the entries and the typed text: Down from the last entry gives the
    // typed text, and Up from there gives the last entry again.
    Press(VK_UP);
    EXPECT_EQ(TextOf(edit_), In(u"Alps"));

    // While the list is open a dialog leaves Enter and Escape to the field.
    MSG enter{edit_, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    // The key message travels in lParam, as a dialog sends it, so the field can answer for this
    // one key.
    EXPECT_TRUE(SendMessageW(edit_, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTMESSAGE);
    Press(VK_RETURN);
    EXPECT_EQ(List(), nullptr);
    EXPECT_EQ(TextOf(edit_), In(u"Alps"));
    // The same question gets the other answer once the list is closed, so Enter goes back to the
    // dialog.
    EXPECT_FALSE(SendMessageW(edit_, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTMESSAGE);

    // Typing on from a taken entry lists its folder.
    Type(u"/");
    EXPECT_EQ(List(), nullptr); // Alps is empty
    SetWindowTextW(edit_, u"");
    TypeInFolder(u"/alpha/");
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(Entries(List()), (std::vector<std::u16string>{In(u"alpha/inner")}));
    Press(VK_DOWN);
    EXPECT_EQ(TextOf(edit_), In(u"alpha/inner"));
    // Escape brings back what was typed before the walk, not the entry the walk had put in the
    // field.
    Press(VK_ESCAPE);
    EXPECT_EQ(List(), nullptr);
    EXPECT_EQ(TextOf(edit_), In(u"alpha/"));
}

TEST_F(AutoComplete, FilesAreOfferedWithTheFileSystemFlagAndAClickTakesOne)
{
    ASSERT_EQ(SHAutoComplete(edit_, SHACF_FILESYSTEM | SHACF_AUTOSUGGEST_FORCE_ON), S_OK);
    TypeInFolder(u"/ALP");
    HWND list = List();
    ASSERT_NE(list, nullptr);
    // Typing "ALP" matches without regard to case, yet the entries keep the spelling on disk.
    // Sorted without case, "alpi" falls between "alph" and "alps", so the file has index 1, which
    // the click below uses.
    EXPECT_EQ(Entries(list), (std::vector<std::u16string>{In(u"alpha"), In(u"alpine.txt"), In(u"Alps")}));
    UpdateWindow(list);
    RECT item{};
    SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    cctest::ClickAt(list, item.left + 5, (item.top + item.bottom) / 2);
    EXPECT_EQ(List(), nullptr);
    EXPECT_EQ(TextOf(edit_), In(u"alpine.txt"));
    EXPECT_EQ(GetFocus(), edit_);
}

TEST_F(AutoComplete, TheListClosesWithTheFocusAndItsField)
{
    ASSERT_EQ(SHAutoComplete(edit_, SHACF_FILESYS_DIRS | SHACF_AUTOSUGGEST_FORCE_ON), S_OK);
    TypeInFolder(u"/b");
    HWND list = List();
    ASSERT_NE(list, nullptr);
    SetFocus(other_);
    cctest::Pump();
    EXPECT_EQ(List(), nullptr);
    // Losing the focus hides the list's window but does not destroy it; typing again below must
    // bring back the same handle.
    EXPECT_FALSE(IsWindowVisible(list));
    SetFocus(edit_);
    Type(u"e");
    ASSERT_EQ(List(), list);
    DestroyWindow(edit_);
    cctest::Pump();
    EXPECT_FALSE(IsWindow(list));
}

TEST_F(AutoComplete, NearTheWorkAreasBottomTheListOpensAboveTheField)
{
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(parent_, MONITOR_DEFAULTTONEAREST), &mi));
    // The window is put 40 pixels above the work area's bottom and the field ends 34 down inside
    // it, so at most 6 pixels remain for a list below. Across, the field starts 190 pixels before
    // the right edge and is 300 wide, so at least 110 lie outside.
    const RECT work = mi.rcWork;
    // The field's bottom a few pixels above the work area's, its right end past the work area.
    SetWindowPos(parent_, nullptr, work.right - 200, work.bottom - 40, 400, 300, SWP_NOZORDER);
    ASSERT_EQ(SHAutoComplete(edit_, SHACF_FILESYS_DIRS | SHACF_AUTOSUGGEST_FORCE_ON), S_OK);
    TypeInFolder(u"/al");
    HWND list = List();
    ASSERT_NE(list, nullptr);
    RECT field{}, shown{};
    GetWindowRect(edit_, &field);
    GetWindowRect(list, &shown);
    EXPECT_EQ(shown.bottom, field.top);
    EXPECT_GE(shown.top, work.top);
    EXPECT_LE(shown.right, work.right);
    EXPECT_GE(shown.left, work.left);
}

TEST_F(AutoComplete, SuggestionsForcedOffShowNothing)
{
    ASSERT_EQ(SHAutoComplete(edit_, SHACF_FILESYS_DIRS | SHACF_AUTOSUGGEST_FORCE_OFF), S_OK);
    TypeInFolder(u"/a");
    EXPECT_EQ(List(), nullptr);
    // A second call on the same field replaces the options of the first, with no need to detach
    // it.
    ASSERT_EQ(SHAutoComplete(edit_, SHACF_FILESYS_DIRS | SHACF_AUTOSUGGEST_FORCE_ON), S_OK);
    Type(u"l");
    EXPECT_NE(List(), nullptr);
}

TEST_F(AutoComplete, MissingFoldersLongNamesAndOtherWindowsAreHandled)
{
    HWND button = Make(u"Button", u"b", BS_PUSHBUTTON, 10, 100, 50, 20, 7);
    EXPECT_EQ(SHAutoComplete(button, SHACF_FILESYSTEM), E_INVALIDARG);
    EXPECT_EQ(SHAutoComplete(nullptr, SHACF_FILESYSTEM), E_INVALIDARG);
    ASSERT_EQ(SHAutoComplete(edit_, SHACF_FILESYSTEM | SHACF_AUTOSUGGEST_FORCE_ON), S_OK);
    TypeInFolder(u"/missing/a");
    EXPECT_EQ(List(), nullptr);
    // 300 units is longer than the 255 bytes that common Linux file systems allow for one name, so
    // looking the folder up fails with an error other than a plain absence.
    TypeInFolder(u"/" + std::u16string(300, u'n') + u"/x");
    EXPECT_EQ(List(), nullptr);
    // A name of 10,000 units, in a folder that exists and one that does not.
    const std::u16string longName(10000, u'a');
    // Zero raises the limit to the largest the control takes, so the typed "l" is not turned away
    // for length.
    SendMessageW(edit_, EM_LIMITTEXT, 0, 0);
    for (const std::u16string& text : {In(longName), u"/" + longName + u"/", longName})
    {
        SetWindowTextW(edit_, text.c_str());
        SendMessageW(edit_, EM_SETSEL, text.size(), static_cast<LPARAM>(text.size()));
        Type(u"l");
        EXPECT_EQ(List(), nullptr);
    }
    // A folder that disappears while its entries are listed.
    TypeInFolder(u"/alpha/");
    ASSERT_NE(List(), nullptr);
    // The "i" typed next would still match "inner" from the open list, so a null list shows that
    // entries read earlier are not offered once their folder is gone.
    std::filesystem::remove_all(dir_.Native("alpha"));
    Type(u"i");
    EXPECT_EQ(List(), nullptr);
}
} // namespace
