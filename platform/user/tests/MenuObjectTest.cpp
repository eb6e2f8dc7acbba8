// Menu objects and their items: the item calls, states, menu information, menus from resources,
// and what they do with stale handles, positions out of range, cycles and large menus.
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The failure value of the calls that return a UINT, such as GetMenuState and GetMenuItemID. Given
// to SetMenuDefaultItem it clears the default.
constexpr UINT kNone = static_cast<UINT>(-1);

std::u16string TextAt(HMENU menu, UINT item, UINT flags)
{
    // Zeroed first, so an item that is not found gives an empty string. Texts longer than 63 units
    // would be cut.
    WCHAR buffer[64] = {};
    GetMenuStringW(menu, item, buffer, 64, flags);
    return buffer;
}

// File: Open, separator, Recent >, Exit (grayed); Recent: One, Two.
struct SampleMenu
{
    // The three menus exist before the constructor body runs, which then links them as bar, file,
    // recent.
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    HMENU recent = CreatePopupMenu();
    SampleMenu()
    {
        AppendMenuW(recent, MF_STRING, 201, u"One");
        AppendMenuW(recent, MF_STRING, 202, u"Two");
        AppendMenuW(file, MF_STRING, 101, u"&Open\tCtrl+O");
        AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), u"&Recent");
        AppendMenuW(file, MF_STRING | MF_GRAYED, 103, u"E&xit");
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
    }
    // Destroying the bar also destroys the pop-ups still attached to it. A test that detaches one
    // must attach it again or destroy it itself.
    ~SampleMenu() { DestroyMenu(bar); }
};

TEST(MenuItems, ByPositionAndByCommandThroughThePopUps)
{
    SampleMenu m;
    EXPECT_EQ(GetMenuItemCount(m.file), 4);
    EXPECT_EQ(GetMenuItemID(m.file, 0), 101u);
    EXPECT_EQ(GetMenuItemID(m.file, 2), kNone); // opens a pop-up
    EXPECT_EQ(GetSubMenu(m.file, 2), m.recent);
    EXPECT_EQ(GetSubMenu(m.file, 0), nullptr);
    EXPECT_EQ(GetMenuState(m.file, 1, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(GetMenuState(m.bar, 103, MF_BYCOMMAND), MF_GRAYED);            // found two levels down
    EXPECT_EQ(GetMenuState(m.file, 2, MF_BYPOSITION), (2u << 8) | MF_POPUP); // item count in the high byte
    EXPECT_EQ(GetMenuState(m.bar, 999, MF_BYCOMMAND), kNone);
    EXPECT_EQ(TextAt(m.bar, 202, MF_BYCOMMAND), u"Two");
    // With no buffer the call returns the length: "&Open" is 5 units, the tab 1 and "Ctrl+O" 6,
    // together 12.
    EXPECT_EQ(GetMenuStringW(m.file, 0, nullptr, 0, MF_BYPOSITION), 12);
    WCHAR small[4];
    // Four units hold three characters and the terminator, so the text is cut and the count
    // returned leaves the terminator out.
    EXPECT_EQ(GetMenuStringW(m.file, 0, small, 4, MF_BYPOSITION), 3);
    EXPECT_EQ(std::u16string(small), u"&Op");

    // Insertion before an item named by command, in the pop-up that holds it.
    EXPECT_TRUE(InsertMenuW(m.bar, 202, MF_BYCOMMAND | MF_STRING, 299, u"Between"));
    // The order is now 201, 299, 202: the new item took the place of the one named, inside the
    // pop-up and not on the bar that was passed.
    EXPECT_EQ(GetMenuItemID(m.recent, 1), 299u);
    // The modification also changes the identifier from 299 to 298, so the state below has to be
    // asked for under the new one.
    EXPECT_TRUE(ModifyMenuW(m.recent, 299, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 298, u"Changed"));
    EXPECT_EQ(TextAt(m.recent, 1, MF_BYPOSITION), u"Changed");
    EXPECT_EQ(GetMenuState(m.recent, 298, MF_BYCOMMAND), MF_CHECKED);

    // RemoveMenu keeps the pop-up alive, DeleteMenu destroys it.
    HMENU recent = m.recent;
    EXPECT_TRUE(RemoveMenu(m.file, 2, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(recent));
    EXPECT_TRUE(
        InsertMenuW(m.file, 2, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(recent), u"&Recent"));
    EXPECT_TRUE(DeleteMenu(m.file, 2, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(recent));
    // Four items, less the one removed, plus the one put back, less the one deleted, leaves three.
    EXPECT_EQ(GetMenuItemCount(m.file), 3);
}

TEST(MenuItems, ItemInformationByEveryMember)
{
    SampleMenu m;
    WCHAR text[] = u"Save";
    MENUITEMINFOW in{};
    in.cbSize = sizeof(in);
    // The separate MIIM_STRING, MIIM_FTYPE and MIIM_BITMAP members are used here; the older
    // MIIM_TYPE, which overlaps them, is tried at the end of the test.
    in.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE | MIIM_STATE | MIIM_DATA | MIIM_CHECKMARKS | MIIM_BITMAP;
    in.fType = MFT_RADIOCHECK;
    in.fState = MFS_CHECKED | MFS_DEFAULT;
    in.wID = 150;
    in.dwItemData = 0xABCD;
    in.dwTypeData = text;
    // Made-up handle values: the test never shows the menu and only checks that they come back
    // unchanged.
    in.hbmpChecked = reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(0x10));
    in.hbmpItem = reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(0x20));
    ASSERT_TRUE(InsertMenuItemW(m.file, 1, TRUE, &in));

    WCHAR buffer[16] = {};
    MENUITEMINFOW out{};
    out.cbSize = sizeof(out);
    out.fMask = in.fMask | MIIM_SUBMENU;
    out.dwTypeData = buffer;
    out.cch = 16;
    // The item went in by position on the pop-up and is read by command from the bar, so this also
    // exercises the search through pop-ups.
    ASSERT_TRUE(GetMenuItemInfoW(m.bar, 150, FALSE, &out));
    EXPECT_EQ(out.wID, 150u);
    EXPECT_EQ(out.fType, MFT_RADIOCHECK);
    EXPECT_EQ(out.fState, MFS_CHECKED | MFS_DEFAULT);
    EXPECT_EQ(out.dwItemData, 0xABCDu);
    EXPECT_EQ(out.hbmpChecked, in.hbmpChecked);
    EXPECT_EQ(out.hbmpItem, in.hbmpItem);
    EXPECT_EQ(out.hSubMenu, nullptr);
    EXPECT_EQ(std::u16string(buffer), u"Save");
    // cch is the capacity of the buffer on the way in, 16, and the length of the text on the way
    // out, 4 for "Save".
    EXPECT_EQ(out.cch, 4u);

    // The type alone changes without losing the text: owner-drawn items keep their strings.
    MENUITEMINFOW type{};
    type.cbSize = sizeof(type);
    type.fMask = MIIM_FTYPE;
    type.fType = MFT_OWNERDRAW;
    // The mask holds MIIM_FTYPE alone, so text, identifier and state must stay as they were.
    ASSERT_TRUE(SetMenuItemInfoW(m.file, 1, TRUE, &type));
    MENUITEMINFOW length{};
    length.cbSize = sizeof(length);
    length.fMask = MIIM_STRING | MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoW(m.file, 150, FALSE, &length));
    EXPECT_EQ(length.cch, 4u); // no buffer: the length
    EXPECT_EQ(length.fType, MFT_OWNERDRAW);
    EXPECT_EQ(GetMenuState(m.file, 150, MF_BYCOMMAND) & MF_OWNERDRAW, MF_OWNERDRAW);

    // The old MIIM_TYPE member reads a string item's text; mixing it with its successors is refused.
    MENUITEMINFOW old{};
    old.cbSize = sizeof(old);
    old.fMask = MIIM_TYPE;
    old.dwTypeData = buffer;
    old.cch = 16;
    ASSERT_TRUE(GetMenuItemInfoW(m.file, 0, TRUE, &old));
    EXPECT_EQ(std::u16string(buffer), u"&Open\tCtrl+O");
    old.fMask = MIIM_TYPE | MIIM_STRING;
    EXPECT_FALSE(SetMenuItemInfoW(m.file, 0, TRUE, &old));
    // A size that matches no form of the structure must be refused before any member is read or
    // written.
    old.cbSize = 12;
    EXPECT_FALSE(GetMenuItemInfoW(m.file, 0, TRUE, &old));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(MenuItems, StatesChecksRadioGroupsAndTheDefault)
{
    SampleMenu m;
    // CheckMenuItem returns the state before the call, so the first call reports unchecked and the
    // second checked. An unknown command gives -1.
    EXPECT_EQ(CheckMenuItem(m.bar, 101, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(CheckMenuItem(m.bar, 101, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(m.bar, 999, MF_BYCOMMAND), static_cast<DWORD>(-1));
    // EnableMenuItem also answers with the previous state: Exit was appended grayed, and Open was
    // enabled.
    EXPECT_EQ(EnableMenuItem(m.bar, 103, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(m.file, 0, MF_BYPOSITION | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
    EXPECT_EQ(GetMenuState(m.file, 101, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(m.bar, 999, MF_BYCOMMAND), -1);

    // The call checks one item of a range and clears the others. First 202 of 201 to 202 is chosen
    // by command, then position 0, which is 201, so 202 must lose its check.
    ASSERT_TRUE(CheckMenuRadioItem(m.recent, 201, 202, 202, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuState(m.recent, 202, MF_BYCOMMAND), MF_CHECKED | MFT_RADIOCHECK);
    ASSERT_TRUE(CheckMenuRadioItem(m.recent, 0, 1, 0, MF_BYPOSITION));
    EXPECT_EQ(GetMenuState(m.recent, 201, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(GetMenuState(m.recent, 202, MF_BYCOMMAND) & MF_CHECKED, 0u);
    // Position 5 does not exist in a menu of two items, so there is nothing to check.
    EXPECT_FALSE(CheckMenuRadioItem(m.recent, 0, 1, 5, MF_BYPOSITION));

    // Position 3 is Exit, whose identifier is 103. The third argument says whether the item is
    // named by position or by command.
    ASSERT_TRUE(SetMenuDefaultItem(m.file, 3, TRUE));
    EXPECT_EQ(GetMenuDefaultItem(m.file, FALSE, 0), 103u);
    ASSERT_TRUE(SetMenuDefaultItem(m.file, 101, FALSE));
    EXPECT_EQ(GetMenuDefaultItem(m.file, TRUE, 0), 0u);
    // A menu has one default item at most: making 101 the default took the mark from 103.
    EXPECT_EQ(GetMenuState(m.file, 103, MF_BYCOMMAND) & MF_DEFAULT, 0u);
    ASSERT_TRUE(SetMenuDefaultItem(m.file, kNone, FALSE));
    EXPECT_EQ(GetMenuDefaultItem(m.file, TRUE, 0), kNone);
}

TEST(MenuItems, MenuInformationAppliesToSubMenusWhenAsked)
{
    SampleMenu m;
    MENUINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = MIM_STYLE | MIM_MENUDATA | MIM_APPLYTOSUBMENUS;
    info.dwStyle = MNS_NOCHECK;
    info.dwMenuData = 77;
    // Set on the file pop-up, the values must reach Recent below it, while the bar above keeps its
    // style, which is checked after the loop.
    ASSERT_TRUE(SetMenuInfo(m.file, &info));
    for (HMENU menu : {m.file, m.recent})
    {
        MENUINFO read{};
        read.cbSize = sizeof(read);
        read.fMask = MIM_STYLE | MIM_MENUDATA | MIM_MAXHEIGHT;
        ASSERT_TRUE(GetMenuInfo(menu, &read));
        EXPECT_EQ(read.dwStyle, MNS_NOCHECK);
        EXPECT_EQ(read.dwMenuData, 77u);
        // MIM_MAXHEIGHT was not in the mask of the call that set the values, so the maximum height
        // is still 0.
        EXPECT_EQ(read.cyMax, 0u);
    }
    MENUINFO bar{};
    bar.cbSize = sizeof(bar);
    bar.fMask = MIM_STYLE;
    ASSERT_TRUE(GetMenuInfo(m.bar, &bar));
    EXPECT_EQ(bar.dwStyle, 0u);
    bar.cbSize = 8;
    EXPECT_FALSE(GetMenuInfo(m.bar, &bar));
}

TEST(MenuItems, MenusFromResourcesOfBothForms)
{
    // A null module means the resources of the running program itself, so the test executable must
    // carry both menus by name.
    HMENU menu = LoadMenuW(nullptr, u"THEMENU");
    ASSERT_TRUE(IsMenu(menu));
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(TextAt(menu, 0, MF_BYPOSITION), u"&File");
    EXPECT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(TextAt(menu, 40001, MF_BYCOMMAND), u"&Open\tCtrl+O");
    EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(GetMenuDefaultItem(file, FALSE, 0), 40003u);
    // The second entry of this bar is a command and not a pop-up, so it has an identifier of its
    // own.
    EXPECT_EQ(GetMenuItemID(menu, 1), 40004u);
    EXPECT_TRUE(DestroyMenu(menu));
    // Destroying the loaded bar takes its pop-ups along, so the handle fetched earlier from
    // GetSubMenu is dead too.
    EXPECT_FALSE(IsMenu(file));

    HMENU classic = LoadMenuW(nullptr, u"CLASSIC");
    ASSERT_TRUE(IsMenu(classic));
    EXPECT_EQ(GetMenuState(classic, 200, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(GetMenuState(GetSubMenu(classic, 0), 1, MF_BYPOSITION), MF_SEPARATOR);
    DestroyMenu(classic);
}

TEST(MenuBadInput, StaleHandlesFailAndAreNeverReused)
{
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, u"a");
    ASSERT_TRUE(DestroyMenu(menu));
    // Created straight after the destruction, when a freed handle would be the likeliest to be
    // handed out again.
    HMENU fresh = CreatePopupMenu();
    EXPECT_NE(fresh, menu);
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID;
    WCHAR text[8];
    // The calls run in the order written while the array is being initialised, each noting whether
    // it failed in its own way: FALSE, -1, null, 0 or kNone. The loop afterwards reports a wrong
    // one by name.
    struct Case
    {
        const char* call;
        bool failed;
    } cases[] = {
        {"DestroyMenu", !DestroyMenu(menu)},
        {"IsMenu", !IsMenu(menu)},
        {"AppendMenuW", !AppendMenuW(menu, MF_STRING, 2, u"b")},
        {"InsertMenuItemW", !InsertMenuItemW(menu, 0, TRUE, &info)},
        {"GetMenuItemInfoW", !GetMenuItemInfoW(menu, 0, TRUE, &info)},
        {"SetMenuItemInfoW", !SetMenuItemInfoW(menu, 0, TRUE, &info)},
        {"GetMenuItemCount", GetMenuItemCount(menu) == -1},
        {"GetSubMenu", GetSubMenu(menu, 0) == nullptr},
        {"GetMenuState", GetMenuState(menu, 0, MF_BYPOSITION) == kNone},
        {"GetMenuStringW", GetMenuStringW(menu, 0, text, 8, MF_BYPOSITION) == 0},
        {"DeleteMenu", !DeleteMenu(menu, 0, MF_BYPOSITION)},
        {"TrackPopupMenuEx", !TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, nullptr, nullptr)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.failed) << c.call;
    // Cleared so that the error checked below can only come from ModifyMenuW.
    SetLastError(0);
    EXPECT_FALSE(ModifyMenuW(menu, 0, MF_BYPOSITION, 1, u"x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
    DestroyMenu(fresh);
}

TEST(MenuBadInput, PositionsOutOfRange)
{
    SampleMenu m;
    // The pop-up holds positions 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(GetSubMenu(m.file, 4), nullptr);
    EXPECT_EQ(GetSubMenu(m.file, -1), nullptr);
    EXPECT_EQ(GetMenuItemID(m.file, 100), kNone);
    EXPECT_EQ(GetMenuState(m.file, 4, MF_BYPOSITION), kNone);
    EXPECT_FALSE(RemoveMenu(m.file, 4, MF_BYPOSITION));
    EXPECT_FALSE(CheckMenuRadioItem(m.file, 0, 9, 0, MF_BYPOSITION));
    EXPECT_EQ(GetMenuStringW(m.file, 77, nullptr, 0, MF_BYPOSITION), 0);
    // Insertion past the end appends.
    EXPECT_TRUE(InsertMenuW(m.file, 1000, MF_BYPOSITION | MF_STRING, 104, u"Last"));
    // Position 1000 was taken as the end of a four-item menu, so the new item stands at position
    // 4.
    EXPECT_EQ(GetMenuItemID(m.file, 4), 104u);
    // By command there is no such fallback: an identifier that is not found makes the insertion
    // fail, and the count stays at 4 + 1.
    EXPECT_FALSE(InsertMenuW(m.file, 999, MF_BYCOMMAND | MF_STRING, 105, u"Nowhere"));
    EXPECT_EQ(GetMenuItemCount(m.file), 5);
}

TEST(MenuBadInput, AMenuNeverContainsItselfThroughItsPopUps)
{
    SampleMenu m;
    // With MF_POPUP the identifier argument carries the handle of the menu to open.
    const auto asId = [](HMENU h) { return reinterpret_cast<UINT_PTR>(h); };
    EXPECT_FALSE(AppendMenuW(m.file, MF_POPUP, asId(m.file), u"Self"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The bar already reaches Recent through File, so this would close a loop of three menus. The
    // lines around it try loops of one and two.
    EXPECT_FALSE(AppendMenuW(m.recent, MF_POPUP, asId(m.bar), u"Grandparent"));
    EXPECT_FALSE(InsertMenuW(m.recent, 0, MF_BYPOSITION | MF_POPUP, asId(m.file), u"Parent"));
    EXPECT_FALSE(ModifyMenuW(m.recent, 0, MF_BYPOSITION | MF_POPUP, asId(m.recent), u"Self"));
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_SUBMENU;
    info.hSubMenu = m.file;
    // The same loop through the structure calls, so the check has to cover these ways in as well
    // as AppendMenuW and its kin.
    EXPECT_FALSE(SetMenuItemInfoW(m.recent, 0, TRUE, &info));
    EXPECT_FALSE(InsertMenuItemW(m.recent, 0, TRUE, &info));
    EXPECT_EQ(GetMenuItemCount(m.recent), 2); // nothing went in
    // A pop-up shared by two menus is no cycle.
    HMENU other = CreateMenu();
    EXPECT_TRUE(AppendMenuW(other, MF_POPUP, asId(m.recent), u"Shared"));
    // Recent is taken out first because DestroyMenu would destroy it along with the second menu,
    // while the sample's File still opens it.
    RemoveMenu(other, 0, MF_BYPOSITION);
    DestroyMenu(other);
    // A command search of a healthy menu still ends.
    EXPECT_EQ(GetMenuState(m.bar, 12345, MF_BYCOMMAND), kNone);
}

TEST(MenuBadInput, ADeepTreeOfSharedPopUpsIsSearchedInLinearTime)
{
    // Each menu opens the next one twice: 2^60 paths, 60 menus.
    std::vector<HMENU> chain{CreatePopupMenu()};
    AppendMenuW(chain[0], MF_STRING, 7, u"Bottom");
    // chain[i] lies i levels above the bottom menu, which alone holds a command. The loop adds 59
    // menus to the first.
    for (int i = 1; i < 60; ++i)
    {
        HMENU menu = CreatePopupMenu();
        for (int k = 0; k < 2; ++k)
            ASSERT_TRUE(AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(chain.back()), u"Next"));
        chain.push_back(menu);
    }
    // A search that followed each path separately would not end in any useful time, so a shared
    // pop-up must not be searched again for each way that leads to it.
    EXPECT_EQ(GetMenuState(chain.back(), 12345, MF_BYCOMMAND), kNone);
    // Command 7 lies 50 levels below this menu. A state of 0 means found and plain, where a miss
    // would give kNone.
    EXPECT_EQ(GetMenuState(chain[50], 7, MF_BYCOMMAND), 0u); // within the depth searched
    // The bottom menu goes first, so that each handle in the list is still alive when its turn
    // comes. From the top, the first call would already destroy the menus below.
    for (HMENU menu : chain)
        DestroyMenu(menu);
}

TEST(MenuBadInput, TenThousandItems)
{
    HMENU menu = CreatePopupMenu();
    for (UINT i = 0; i < 10000; ++i)
        ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 1000 + i, u"Item"));
    EXPECT_EQ(GetMenuItemCount(menu), 10000);
    // Identifiers run from 1000 to 10999 in step with the positions, so position 9999 holds 10999.
    EXPECT_EQ(GetMenuItemID(menu, 9999), 10999u);
    EXPECT_EQ(GetMenuState(menu, 10999, MF_BYCOMMAND), 0u);
    EXPECT_TRUE(DeleteMenu(menu, 5000, MF_BYPOSITION));
    // Deleting position 5000 removed identifier 6000, and the items after it moved down by one.
    EXPECT_EQ(GetMenuItemID(menu, 5000), 6001u);
    EXPECT_TRUE(DestroyMenu(menu));
}
} // namespace
