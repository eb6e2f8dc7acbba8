// The player bar's and the slideshow's pop-up menus: which items each medium enables, the audio
// languages of a video, the monitors of the presentation window, and the help topics.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/PlayerMenus.h"
#include "app/TutorialTopic.h"
#include "app/tests/ProgramTestSupport.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "viewer/MyMainMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// The menu resource's first pop-up, destroyed with the object.
class LoadedMenu
{
public:
    // A name that is not in the program's resources leaves the handle null, and Popup then gives
    // null as well.
    explicit LoadedMenu(const WCHAR* name) : menu(LoadMenuW(GetModuleHandleW(nullptr), name)) {}
    ~LoadedMenu()
    {
        if (menu)
            DestroyMenu(menu);
    }
    // The destructor destroys the menu, so a copy would destroy the same handle a second time.
    LoadedMenu(const LoadedMenu&) = delete;
    LoadedMenu& operator=(const LoadedMenu&) = delete;
    // The pop-up belongs to the loaded menu and is valid as long as this object lives.
    HMENU Popup() const { return menu ? GetSubMenu(menu, 0) : nullptr; }

private:
    HMENU menu;
};

// The lookup by command also finds items in nested pop-ups. An id that is not in the menu gives a
// state with all bits set and so counts as not enabled.
bool Enabled(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0; }

// In the order of the menu; an entry that opens a pop-up has no id and appears as the largest
// UINT.
std::vector<UINT> ItemIds(HMENU menu)
{
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        ids.push_back(GetMenuItemID(menu, i));
    return ids;
}

// By position, since the language items get their ids while the list is built; at most 127
// characters.
std::u16string ItemText(HMENU menu, int position)
{
    WCHAR text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
    return text;
}

// The ids tested for every medium. An item missing here is not checked at all, so a new menu item
// has to be added to this list as well as to the cases that enable it.
constexpr UINT kAllItems[] = {272,   273,   274,   275,   40144, 40145, 40146, 40158, 40159, 40160, 40902,
                              40896, 40897, 40898, 40899, 40900, 40165, 40168, 40166, 40167, 277};

// Each case names the ids that must be on, and the remaining ones of kAllItems must be off, so an
// item enabled by mistake fails too. The first case has a GIF's format with an inactive bar: the
// format alone enables nothing.
TEST(PlayerMenus, EachMediumEnablesItsOwnItems)
{
    const struct
    {
        const char* medium;
        bool active;
        int format;
        std::vector<UINT> enabled;
    } cases[] = {
        {"nothing playing", false, kFileTypeGIF, {}},
        {"an animated GIF", true, kFileTypeGIF, {272, 273, 274, 275, 277}},
        {"a sound", true, kFileTypeSND, {272, 273, 40165, 40168, 40166, 40167}},
        {"a video",
         true,
         kFileTypeVID,
         {272, 273, 274, 277, 40144, 40145, 40146, 40158, 40159, 40160, 40165, 40168, 40166, 40167}},
    };
    for (const auto& c : cases)
    {
        // Loaded anew for each case, so that states set for one medium cannot carry over to the
        // next.
        LoadedMenu menu(u"ANIMATIONPOPUP");
        ASSERT_NE(menu.Popup(), nullptr);
        AnimationMenuFacts facts;
        facts.barActive = c.active;
        facts.barFormat = c.format;
        PrepareAnimationMenu(menu.Popup(), facts);
        for (UINT id : kAllItems)
        {
            const bool expected = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
            EXPECT_EQ(Enabled(menu.Popup(), id), expected) << c.medium << ": " << id;
        }
        // No file shown as a video: the audio languages stay as the resource has them.
        EXPECT_EQ(ItemIds(GetSubMenu(menu.Popup(), 16)), std::vector<UINT>{40450}) << c.medium;
    }
}

// The first table covers the monitor items, the second the items for starting and stopping.
TEST(PlayerMenus, WithOneMonitorNoPresentationItemIsOnAndWithThreeTheOthersThanTheWindowsAre)
{
    const struct
    {
        int monitors, main;
        // Item 41050 + n stands for monitor n. It is on if that monitor exists and does not hold
        // the main window: with 3 monitors and the window on number 1, items 0 and 2 are on, 1 is
        // the window's own and 3 does not exist. With -1 no monitor is left out, and of 6 monitors
        // just the first four have an item tested here.
        bool on[4];
    } cases[] = {{1, 0, {false, false, false, false}},
                 {3, 1, {true, false, true, false}},
                 {2, 0, {false, true, false, false}},
                 {6, -1, {true, true, true, true}}};
    for (const auto& c : cases)
    {
        LoadedMenu menu(u"SLIDESHOWPOPUP");
        SlideShowMenuFacts facts;
        facts.monitorCount = c.monitors;
        facts.mainMonitor = c.main;
        UpdateSlideShowMenuStates(menu.Popup(), facts);
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(Enabled(menu.Popup(), 41050 + static_cast<UINT>(n)), c.on[n]) << c.monitors << " monitors, " << n;
    }
    const struct
    {
        bool files, running, presentation;
        // In these rows stop follows the running slideshow and close the open presentation window.
        // The two start items need files and no running slideshow; the presentation window decides
        // which of them is on, so they are not on together.
        bool stop, fullScreen, onPresentation, close;
    } states[] = {{true, false, false, false, true, false, false},
                  {false, false, false, false, false, false, false},
                  {true, true, false, true, false, false, false},
                  {true, false, true, false, false, true, true},
                  {true, true, true, true, false, false, true}};
    for (const auto& s : states)
    {
        LoadedMenu menu(u"SLIDESHOWPOPUP");
        SlideShowMenuFacts facts;
        facts.hasFileList = s.files;
        facts.slideShowRunning = s.running;
        facts.presentationOpen = s.presentation;
        UpdateSlideShowMenuStates(menu.Popup(), facts);
        EXPECT_EQ(Enabled(menu.Popup(), 40319), s.stop);
        EXPECT_EQ(Enabled(menu.Popup(), 41062), s.fullScreen);
        EXPECT_EQ(Enabled(menu.Popup(), 41049), s.onPresentation);
        EXPECT_EQ(Enabled(menu.Popup(), 41054), s.close);
    }
}

// The sent commands of the main window, and a menu closed as soon as it opens.
std::vector<WPARAM> g_sentCommands;
// Counts the pop-ups opened, which shows that a menu really appeared and was not simply skipped.
int g_menusOpened = 0;
HHOOK g_hook = nullptr;

// A menu runs its own loop and would wait for a user who is not there, so each one is cancelled
// while it is opening. The commands are kept in the order in which they were sent.
LRESULT CALLBACK WatchSent(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // Catches commands sent directly; a posted one does not pass this kind of hook. Those for
    // other windows are left out.
    if (code == HC_ACTION && sent->message == WM_COMMAND && sent->hwnd == MainHwnd)
        g_sentCommands.push_back(sent->wParam);
    if (code == HC_ACTION && sent->message == WM_INITMENUPOPUP)
    {
        ++g_menusOpened;
        PostMessageW(sent->hwnd, WM_CANCELMODE, 0, 0);
        EndMenu();
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// Runs the program with the greeting windows switched off and WatchSent in place, so a step can
// open a menu and get control back.
class PlayerMenusProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        // The records are global, so what an earlier test left in them is dropped before the hook
        // starts to add to them.
        g_sentCommands.clear();
        g_menusOpened = 0;
        g_hook = SetWindowsHookExW(WH_CALLWNDPROC, WatchSent, nullptr, GetCurrentThreadId());
    }
    void TearDown() override { UnhookWindowsHookEx(g_hook); }
    static void Close() { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); }

    // Declared before the program, which is built from it, and therefore destroyed after it.
    apptest::PrivateHome home;
    Program program{home};
};

TEST_F(PlayerMenusProgram, AVideosAudioStreamsAreNumberedAndOneWithoutALanguageSaysUnknown)
{
    program.WhenIdle(
        []
        {
            LoadedMenu menu(u"ANIMATIONPOPUP");
            AnimationMenuFacts facts;
            facts.barActive = true;
            facts.barFormat = kFileTypeVID;
            facts.shownIsVideo = true;
            facts.mediaFoundation = true;
            // Streams count from 0, the labels from 1: stream 0 becomes item 40451 with "1:" and
            // stream 1 item 40452 with "2:". The code "en" is shown as the language's name.
            facts.streams = {{0, u"en", u"Main"}, {1, u"Unknown", u"Commentary"}};
            PrepareAnimationMenu(menu.Popup(), facts);
            // The languages are the pop-up at position 16; an item put in before it in the
            // resource would shift this number.
            HMENU languages = GetSubMenu(menu.Popup(), 16);
            EXPECT_EQ(ItemIds(languages), (std::vector<UINT>{40451, 40452}));
            EXPECT_EQ(ItemText(languages, 0), u"1: English (Main)");
            EXPECT_EQ(ItemText(languages, 1), u"2: Unknown (Commentary)");
            // Another player knows no streams; the Media Foundation player may have none.
            for (const bool foundation : {false, true})
            {
                // A fresh menu, since the first one already had its language list replaced.
                LoadedMenu other(u"ANIMATIONPOPUP");
                facts.mediaFoundation = foundation;
                facts.streams.clear();
                PrepareAnimationMenu(other.Popup(), facts);
                HMENU list = GetSubMenu(other.Popup(), 16);
                // Without streams the single item of the resource stays; its text tells the two
                // players apart.
                EXPECT_EQ(ItemIds(list), std::vector<UINT>{40450});
                EXPECT_EQ(ItemText(list, 0), foundation ? u"No Audio Track" : u"Unknown");
            }
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
}

TEST_F(PlayerMenusProgram, ADismissedSlideShowMenuSendsCommandZero)
{
    program.WhenIdle(
        []
        {
            MyMainWindow& window = *TheApplication->GetMainWindow();
            // Returns after the menu has closed, so the counters can be read in the next line. It
            // answers true although nothing was chosen.
            EXPECT_TRUE(window.ShowSlideShowMenu(MainHwnd, false));
            EXPECT_EQ(g_menusOpened, 1);
            // A dismissed menu gives the choice 0, and that is sent on to the main window like a
            // chosen command.
            EXPECT_EQ(g_sentCommands, std::vector<WPARAM>{0});
            // The player menu sends nothing of its own when dismissed.
            g_sentCommands.clear();
            EXPECT_TRUE(ShowAnimationPopupMenu());
            // The counter runs on from the first menu, so 2 means that this call opened one of its
            // own.
            EXPECT_EQ(g_menusOpened, 2);
            EXPECT_TRUE(g_sentCommands.empty());
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
}
TEST_F(PlayerMenusProgram, TheSlideShowPopUpTakesItsStatesAsEitherMenuOpens)
{
    program.WhenIdle(
        []
        {
            MyMainWindow& window = *TheApplication->GetMainWindow();
            // The slideshow pop-up is found by its position 3 in the menu bar.
            HMENU slides = GetSubMenu(window.menuBar.GetMenu(), 3);
            ASSERT_NE(slides, nullptr);
            // Neither a slideshow nor a presentation window: stopping either is grayed.
            auto offerEverything = [slides]
            {
                for (UINT id : {40319u, 41049u, 41054u})
                    EnableMenuItem(slides, id, MF_BYCOMMAND | MF_ENABLED);
            };
            // Switches the three items on by hand, so that finding them gray afterwards can come
            // from the opening alone.
            offerEverything();
            window.menuBar.OnInitMenuPopup(slides);
            for (UINT id : {40319u, 41049u, 41054u})
                EXPECT_FALSE(Enabled(slides, id)) << "the classic pop-up, " << id;
            // Needed a second time: the classic opening has just grayed the items, and the modern
            // menu would otherwise pass without doing anything.
            offerEverything();
            // The modern menu updates the states of the same menu handle when it opens; it is
            // closed again at once because the states are all that is read.
            window.modernMenu.SetOpen(true);
            window.modernMenu.SetOpen(false);
            for (UINT id : {40319u, 41049u, 41054u})
                EXPECT_FALSE(Enabled(slides, id)) << "the modern menu, " << id;
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
}

// Goes through the settings: one program is stored before the start, the menu is filled as it
// opens, and the icon is then asked for by the item's id.
TEST_F(PlayerMenusProgram, AnOpenWithProgramsItemShowsItsFilesIcon)
{
    const std::string program1 = home.Folder().Native("bin/viewer.sh");
    // The folder has to exist before the file can be written into it.
    std::filesystem::create_directories(home.Folder().Native("bin"));
    tvqtest::WriteBytes(program1, "#!/bin/sh\n");
    // The count says how many numbered pairs of path and description follow; they start at 1,
    // while the menu ids start at 40400.
    WriteSetting(u"OpenWithCount", 1);
    WriteSetting(u"OpenWithPath1", Utf8ToUtf16(program1));
    WriteSetting(u"OpenWithDesc1", u"Viewer");
    program.WhenIdle(
        []
        {
            HMENU file = GetSubMenu(TheApplication->GetMainWindow()->menuBar.GetMenu(), 0);
            HMENU openWith = file ? GetSubMenu(file, 4) : nullptr;
            ASSERT_NE(openWith, nullptr);
            // Called directly in place of opening the menu; this fills in the program items whose
            // ids are checked next.
            TheApplication->GetMainWindow()->menuBar.OnInitMenuPopup(openWith);
            EXPECT_EQ(GetMenuItemID(openWith, 0), 40400u);
            const HICON icon = MenuItemIcon(40400);
            EXPECT_NE(icon, nullptr);
            // The same handle twice shows that the icon is kept and not built again for each
            // drawing.
            EXPECT_EQ(MenuItemIcon(40400), icon) << "made once";
            EXPECT_EQ(MenuItemIcon(40401), nullptr) << "no second program";
            // The least online services hold no items.
            EXPECT_EQ(MenuItemIcon(11), nullptr);
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
    // After the run the lookup finds nothing, so the icons do not outlive the window they were
    // made for.
    EXPECT_EQ(MenuItemIcon(40400), nullptr) << "nothing kept after the window";
}
} // namespace
