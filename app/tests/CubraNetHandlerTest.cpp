// The online-services binding over a recording library: the product's identity, the start-up
// checks, the online items in the classic menu, their commands and pictures, and the end.
#include "app/AppState.h"
#include "app/CubraNetHandler.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/TutorialTopic.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// The recording library: its answers are set by the test, every call is noted.
struct FakeLibrary
{
    // The answer of StartAllChecks. The default 0 lets the handler go on to the menus; the tests
    // also use 1, 3 and 7, which stop it.
    int checks = 0;
    // The answer to a menu command; the test uses 7 as the request to close the program.
    int processResult = 0;
    std::u16string language;
    std::vector<std::string> calls;
    // Group 1's items: 0 is a separator, 902 has no text.
    std::vector<int> internetItems = {901, 0, 902, 903};
    // Item texts handed out, against texts given back in freed. Equal counts show that the handler
    // released what it received.
    int texts = 0;
    int freed = 0;
} g_fake;

// Reads null as an empty string. Characters are cut to one byte, which is enough for the ASCII
// texts used here.
std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

// The caller owns the result and returns it through the table's release function, whose delete[]
// matches this new[]. The size counts the closing zero: 12 characters need 13 units.
char16_t* Copy(const std::u16string& text)
{
    auto* copy = new char16_t[text.size() + 1];
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return copy;
}

// The entries are matched to CubraInterface by position alone, so their order must follow that
// type. The functions capture nothing and share their state through g_fake.
const CubraInterface kFake{
    [](int version)
    {
        g_fake.calls.push_back("Init " + std::to_string(version));
        return 0;
    },
    [](const char16_t* folder) { g_fake.calls.push_back("BaseFolder " + Narrow(folder).substr(Narrow(folder).size() - 1)); },
    [](const char16_t* id) { g_fake.calls.push_back("ProductID " + Narrow(id)); },
    [](const char16_t* version) { g_fake.calls.push_back("ProductVersion " + Narrow(version)); },
    [](const char16_t* name) { g_fake.calls.push_back("ProductName " + Narrow(name)); },
    [](const char16_t* language)
    {
        // Kept because the item texts below contain it, so a menu shows which language the library
        // was last given.
        g_fake.language = language;
        g_fake.calls.push_back("ProductLang " + Narrow(language));
    },
    [](void* root, const char16_t* key)
    { g_fake.calls.push_back(std::string("RegistryKey ") + (root == HKEY_LOCAL_MACHINE ? "HKLM " : "? ") + Narrow(key)); },
    [](void* root, const char16_t*) { g_fake.calls.push_back(root == HKEY_CURRENT_USER ? "UserKey HKCU" : "UserKey ?"); },
    [](void* root, const char16_t*) { g_fake.calls.push_back(root == HKEY_CURRENT_USER ? "SystemKey HKCU" : "SystemKey ?"); },
    [](void*)
    {
        g_fake.calls.push_back("StartAllChecks");
        return g_fake.checks;
    },
    [](int option, int value) { g_fake.calls.push_back("Option " + std::to_string(option) + " " + std::to_string(value)); },
    [](int group) { return group == 1 ? static_cast<int>(g_fake.internetItems.size()) : 0; },
    [](int group, int index)
    {
        // An index out of range gives 0, the same answer as a separator.
        return group == 1 && index >= 0 && index < static_cast<int>(g_fake.internetItems.size())
                   ? g_fake.internetItems[static_cast<size_t>(index)]
                   : 0;
    },
    [](int id) -> char16_t*
    {
        // An item without a text, which the handler has to leave out of the menu.
        if (id == 902)
            return nullptr;
        ++g_fake.texts;
        // The last digit of the identifier and the current language make the text: 903 with en-us
        // gives Item 3 en-us.
        return Copy(u"Item " + std::u16string(1, static_cast<char16_t>(u'0' + id % 10)) + u" " + g_fake.language);
    },
    [](int) -> char16_t* { return nullptr; },
    [](int id) -> void* { return id == 903 ? reinterpret_cast<void*>(0x903) : nullptr; },
    [](void*, int id)
    {
        g_fake.calls.push_back("Process " + std::to_string(id));
        return g_fake.processResult;
    },
    [](const char16_t*) -> char16_t* { return Copy(u"27.0.3 Final"); },
    [](void*) { g_fake.calls.push_back("Shutdown"); },
    [](char16_t* text)
    {
        // Also counts the version text, which Copy makes without raising texts, so the two counts
        // are comparable only before that text is asked for.
        ++g_fake.freed;
        delete[] text;
    },
    [](const char16_t* target)
    {
        g_fake.calls.push_back("Open " + Narrow(target));
        return 1;
    },
    [](const char16_t* target, const char16_t* extra)
    {
        g_fake.calls.push_back("Open " + Narrow(target) + " " + Narrow(extra));
        return 1;
    },
};

// A window that counts the WM_CLOSE it is sent or posted.
int g_closes = 0;
LRESULT CALLBACK NotifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
    {
        // Counted and not passed on, because DefWindowProcW would destroy the window and the tests
        // go on using it.
        ++g_closes;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeNotifyWindow()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = NotifyProc;
    wc.lpszClassName = u"TVQTestOnlineNotify";
    // The result is not looked at: when a second test registers the same class in one process the
    // call fails, and the window is made from the class already there.
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"TVQTestOnlineNotify", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Turns a menu into comparable texts: a separator becomes a dash, and another item its identifier
// and text, such as 901:Item 1 en-us.
std::vector<std::string> MenuTexts(HMENU popup)
{
    std::vector<std::string> texts;
    for (int i = 0; i < GetMenuItemCount(popup); ++i)
    {
        MENUITEMINFOW item{};
        // Filled anew for each item, because GetMenuItemInfoW writes the text's length back into
        // cch.
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STRING;
        char16_t text[128] = {};
        item.dwTypeData = text;
        item.cch = 128;
        GetMenuItemInfoW(popup, static_cast<UINT>(i), TRUE, &item);
        if (item.fType & MFT_SEPARATOR)
            texts.push_back("-");
        else
            texts.push_back(std::to_string(item.wID) + ":" + Narrow(text));
    }
    return texts;
}

class OnlineBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fake library and the close count are globals that outlive a test, so each test of
        // this fixture starts them afresh.
        g_fake = FakeLibrary{};
        g_closes = 0;
        ConstructSettingsRecord();
        apptest::WriteSetting(u"GeneralShowWelcomeWizard", 0);
        apptest::WriteSetting(u"IntroWindowWelcomeShow", 0);
        apptest::WriteSetting(u"ViewerMaximizeWindow", 0);
        AcceleratorsEnabled = 1;
    }
    // A test sets this global to 0 for a while; putting it back here also covers a test that
    // returned early.
    void TearDown() override { AcceleratorsEnabled = 1; }

    // Asked anew each time, since SetMenuHandle exchanges the menu during a test.
    static HMENU Classic() { return TheApplication->GetMainWindow()->menuBar.GetMenu(); }

    apptest::PrivateHome home;
    apptest::Program program{home};
};
} // namespace

TEST_F(OnlineBinding, ChecksThatAskToCloseCloseTheWindowAndOthersLeaveTheMenus)
{
    HWND notify = MakeNotifyWindow();
    ASSERT_NE(notify, nullptr);
    // 7 and 1 ask the program to close, 3 does not. In all three cases Start returns false and no
    // items are taken.
    for (const int checks : {7, 1, 3})
    {
        SCOPED_TRACE(checks);
        g_fake.checks = checks;
        g_closes = 0;
        // A new handler for each value, so a close requested in one turn can't show in the next.
        CubraNetHandler online(kFake);
        EXPECT_TRUE(online.Init());
        EXPECT_FALSE(online.Start(notify, notify));
        EXPECT_EQ(online.IsCloseRequested(), checks != 3);
        // Nothing in this test runs a message loop, so the close is counted here only if it
        // reached the window directly.
        EXPECT_EQ(g_closes, checks != 3 ? 1 : 0);
        EXPECT_FALSE(online.IsMenuReady());
        EXPECT_TRUE(online.ItemIds().empty());
        // 901 and 903 are items the library would offer, but without a menu they are refused. The
        // list of calls below also shows that no command reached the library.
        for (UINT command : {901u, 903u, 40001u})
            EXPECT_FALSE(online.ProcessMenuItem(command));
        // Identity first, in order, then the checks.
        const std::vector<std::string> expected = {"Init 2",
                                                   "BaseFolder /",
                                                   "ProductID 2718",
                                                   "ProductVersion 27.0.3",
                                                   "ProductName Orvanta Vistrel Quelt 27",
                                                   "ProductLang " + Narrow(AppSettings.GeneralLanguageFile),
                                                   "RegistryKey HKLM Software\\Orvanta\\Orvanta Vistrel Quelt 27\\cubra_inet",
                                                   "UserKey HKCU",
                                                   "SystemKey HKCU",
                                                   "StartAllChecks"};
        // The whole list is compared, so an extra or misplaced call fails too. The fake notes just
        // the last character of the base folder, which keeps the private home's changing path out
        // of the comparison.
        EXPECT_EQ(g_fake.calls, expected);
        g_fake.calls.clear();
    }
    DestroyWindow(notify);
}

TEST_F(OnlineBinding, TheItemsGoIntoTheClassicMenuAndTheirCommandsToTheLibrary)
{
    HWND notify = MakeNotifyWindow();
    program.WhenIdle(
        [&]
        {
            // The classic menu as its resource has it (the program's own start already took the
            // items of its library, which has none).
            HMENU menu = LoadMenuW(InstanceHandle, u"THEMENU");
            ASSERT_NE(menu, nullptr);
            TheApplication->GetMainWindow()->menuBar.SetMenuHandle(menu);
            ASSERT_EQ(Classic(), menu);
            // Submenus are taken by position from 0: 6 is the one that receives the online items
            // and 7 is Help.
            const std::vector<std::string> internetBefore = MenuTexts(GetSubMenu(menu, 6));
            EXPECT_EQ(internetBefore, (std::vector<std::string>{"-"}));
            CubraNetHandler online(kFake);
            // Five characters and the closing zero make six units of two bytes, hence 12.
            std::memcpy(AppSettings.GeneralLanguageFile, u"en-us", 12);
            // The fake's checks answer 0 here, so the items are put in. Close requests go to
            // notify and not to the main window, so the program keeps running.
            ASSERT_TRUE(online.Start(MainHwnd, notify));
            EXPECT_TRUE(online.IsMenuReady());
            // The resource's separator went; the item without a text is left out.
            EXPECT_EQ(MenuTexts(GetSubMenu(menu, 6)),
                      (std::vector<std::string>{"901:Item 1 en-us", "-", "903:Item 3 en-us"}));
            // Neither the separator's 0 nor 902, which has no text, may be listed.
            EXPECT_EQ(online.ItemIds(), (std::vector<UINT>{901, 903}));
            // "Send Error Report..." is gone from the Help menu.
            for (const std::string& text : MenuTexts(GetSubMenu(menu, 7)))
                EXPECT_EQ(text.find("40998"), std::string::npos) << text;
            // Every text was released once.
            EXPECT_EQ(g_fake.freed, g_fake.texts);

            // The identifiers compare in their low 16 bits; the library's picture is kept.
            EXPECT_TRUE(online.IsMenuItem(901));
            // An accelerator sets the high word of WM_COMMAND's wParam to 1, so 903 can arrive as
            // 66439 and must still be recognised.
            EXPECT_TRUE(online.IsMenuItem(0x10000 | 903));
            EXPECT_FALSE(online.IsMenuItem(902));
            // The handle is a made-up value that the test only compares, which shows it is passed
            // on unchanged.
            EXPECT_EQ(online.GetMenuItemBitmap(903), reinterpret_cast<HANDLE>(0x903));
            EXPECT_EQ(online.GetMenuItemBitmap(901), nullptr);

            // A command: handed over; the library asking to close posts WM_CLOSE.
            g_fake.calls.clear();
            // True means the command belonged to the library. 40001 is refused without a call, so
            // the list holds Process 901 alone.
            EXPECT_TRUE(online.ProcessMenuItem(901));
            EXPECT_FALSE(online.ProcessMenuItem(40001));
            EXPECT_EQ(g_fake.calls, (std::vector<std::string>{"Process 901"}));
            g_fake.processResult = 7;
            EXPECT_TRUE(online.ProcessMenuItem(0x10000 | 903));
            EXPECT_TRUE(online.IsCloseRequested());
            MSG posted{};
            // Taking the message from the queue shows that it was posted, and PM_REMOVE keeps it
            // from reaching NotifyProc later.
            EXPECT_TRUE(PeekMessageW(&posted, notify, WM_CLOSE, WM_CLOSE, PM_REMOVE));
            // Nothing is handled while the keys belong to an edit.
            AcceleratorsEnabled = 0;
            g_fake.calls.clear();
            EXPECT_FALSE(online.ProcessMenuItem(901));
            EXPECT_TRUE(g_fake.calls.empty());
            AcceleratorsEnabled = 1;

            // The version in the library's display form.
            std::u16string version = u"27.0.3";
            // The string is both input and output: the library's form replaces the plain number.
            EXPECT_TRUE(online.GetProductDisplayVersion(version));
            EXPECT_EQ(version, u"27.0.3 Final");

            // A language change: the rebuilt menu takes the items again in the new language.
            HMENU fresh = LoadMenuW(InstanceHandle, u"THEMENU");
            EXPECT_NE(fresh, nullptr);
            if (fresh)
            {
                TheApplication->GetMainWindow()->menuBar.SetMenuHandle(fresh);
                // Has to change before RebuildMenus: the texts come out in de-de only if the
                // library was told the new language before it was asked for them.
                std::memcpy(AppSettings.GeneralLanguageFile, u"de-de", 12);
                EXPECT_TRUE(online.RebuildMenus());
                EXPECT_EQ(MenuTexts(GetSubMenu(Classic(), 6)),
                          (std::vector<std::string>{"901:Item 1 de-de", "-", "903:Item 3 de-de"}));
                // Still two entries, so the rebuild replaces the identifiers and does not add to
                // them.
                EXPECT_EQ(online.ItemIds(), (std::vector<UINT>{901, 903}));
                std::memcpy(AppSettings.GeneralLanguageFile, u"en-us", 12);
            }

            // After the end every question answers no.
            EXPECT_TRUE(online.Shutdown());
            EXPECT_FALSE(online.IsMenuItem(901));
            EXPECT_EQ(online.GetMenuItemBitmap(903), nullptr);
            EXPECT_FALSE(online.ProcessMenuItem(901));
            EXPECT_FALSE(online.GetProductDisplayVersion(version));
            EXPECT_TRUE(online.OnAppShutDown());
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run(), 0);
    DestroyWindow(notify);
}

TEST(TutorialTopics, AHelpTopicGoesToTheLibrarysTutorialsAtItsAnchor)
{
    // This test has no fixture, so it clears the calls left in the shared fake itself.
    g_fake = FakeLibrary{};
    // A handler makes itself the current one when constructed and withdraws when destroyed. The
    // inner block therefore bounds the time in which topics can be opened, and after it the answer
    // is 0.
    ASSERT_EQ(CurrentCubraNetHandler(), nullptr);
    {
        CubraNetHandler online(kFake);
        ASSERT_EQ(CurrentCubraNetHandler(), &online);
        // A topic goes out as the anchor in the call with two arguments, while null takes the one
        // without an anchor. The list below tells the two apart.
        EXPECT_EQ(OpenTutorialTopic(u"TOC_16"), 1);
        EXPECT_EQ(OpenTutorialTopic(nullptr), 1);
        EXPECT_EQ(g_fake.calls, (std::vector<std::string>{"Open tutorials TOC_16", "Open tutorials"}));
    }
    // Without the binding nothing opens.
    EXPECT_EQ(OpenTutorialTopic(u"TOC_0"), 0);
}
