// The welcome wizard in the running program on the headless display: the first start opens it on
// the language page, Cancel on any page keeps it from coming back at once, the associations page
// reaches the registration with its choice's flags, and the browser-style page sets the style.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/NRegistry.h"
#include "browser/FolderHistory.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/Utf.h"
#include "platform/user/tests/InputTestSupport.h"
#include "settings/WelcomeWizard.h"
#include "ui/NDialogWizard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <deque>
#include <set>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// Steps wait here in the order they must run. RunNextStep takes them from the front, and TearDown
// fails the test when some are left.
std::deque<std::function<void(HWND)>> g_wizardSteps;
// Holds the wParam of commands taken from the queue for the main window, so a test can look for
// one by its id.
std::vector<WPARAM> g_postedCommands;
std::vector<std::array<int, 5>> g_applied;
// Wizard frames that already have their first marker. Windows may activate one frame several
// times, and a second marker would run two chains of steps side by side.
std::set<HWND> g_metWizards;
// Steps that type keys run when the wizard waits for input; the others run in turn after what the
// step before posted, which the wizard's pulsing Next button never lets wait long.
bool g_keyDriven = false;
// Set as the wParam of a WM_NULL, this tells a step marker from the plain WM_NULL messages that
// other code may post.
constexpr WPARAM kStepMarker = 0x5EB1;
HHOOK g_wizardIdleHook = nullptr;
HHOOK g_postedHook = nullptr;
HHOOK g_activationHook = nullptr;

// The frame is recognised by two child controls it must have together, since the activation hook
// sees every window of the thread that gets activated.
bool IsWizardFrame(HWND window) { return GetDlgItem(window, 1338) && GetDlgItem(window, 1337); }

// Runs one step and arranges for the next. The closing WM_NULL is queued behind whatever the step
// posted, so a button's command is handled before the following step looks at the wizard. With
// keys driving, its wParam is 0: it merely wakes the dialog's loop, which then reports idle again.
void RunNextStep(HWND dialog)
{
    // Without a step the modal wizard would wait for ever and hang the test run, so the failure is
    // recorded and the wizard cancelled.
    if (g_wizardSteps.empty())
    {
        ADD_FAILURE() << "the wizard waits and the test has no step left";
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    // The step leaves the queue before it is called. Should it pump messages itself, the next step
    // would run there, not the same one again.
    auto step = std::move(g_wizardSteps.front());
    g_wizardSteps.pop_front();
    step(dialog);
    if (IsWindow(dialog))
        PostMessageW(dialog, WM_NULL, g_keyDriven ? 0 : kStepMarker, 0);
}

LRESULT CALLBACK RunWizardStepWhenIdle(int code, WPARAM wParam, LPARAM lParam)
{
    // WM_ENTERIDLE is sent to the dialog's owner, not to the dialog, so the dialog's handle has to
    // come from lParam. MSGF_DIALOGBOX leaves out the idle messages of menus.
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && g_keyDriven && sent->message == WM_ENTERIDLE && sent->wParam == MSGF_DIALOGBOX)
        RunNextStep(reinterpret_cast<HWND>(sent->lParam));
    return CallNextHookEx(g_wizardIdleHook, code, wParam, lParam);
}

LRESULT CALLBACK MarkWizardActivation(int code, WPARAM wParam, LPARAM lParam)
{
    HWND window = reinterpret_cast<HWND>(wParam);
    // Starts the chain of steps for a wizard that just opened; after that RunNextStep posts the
    // markers. The insert stands last in the condition, so only wizard frames enter the set, and
    // its result is true just for the first activation.
    if (code == HCBT_ACTIVATE && !g_keyDriven && IsWizardFrame(window) && g_metWizards.insert(window).second)
        PostMessageW(window, WM_NULL, kStepMarker, 0);
    // Window handles are reused. Were the old one kept, a later wizard with the same handle would
    // get no first marker and its steps would never start.
    if (code == HCBT_DESTROYWND)
        g_metWizards.erase(window);
    return CallNextHookEx(g_activationHook, code, wParam, lParam);
}

// The commands posted to the main window, as the program's loops take them, and the step markers.
LRESULT CALLBACK RecordPostedCommands(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    // PM_REMOVE keeps a message that is first peeked at and then taken from being counted twice. A
    // zero lParam leaves out notifications from controls, which carry the control's handle.
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_COMMAND && msg->hwnd == MainHwnd &&
        msg->lParam == 0)
        g_postedCommands.push_back(msg->wParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_NULL && msg->wParam == kStepMarker)
    {
        // The message still goes on to the program's loop after this hook; with wParam cleared it
        // is an ordinary WM_NULL there.
        msg->wParam = 0;
        // A marker that outlived its wizard (ended by the last step) has nothing to run.
        if (IsWindow(msg->hwnd) && IsWindowVisible(msg->hwnd))
            RunNextStep(msg->hwnd);
    }
    return CallNextHookEx(g_postedHook, code, wParam, lParam);
}

// Stands in for the real registration, so a test changes no associations. Each call becomes one
// row in parameter order: {1, 0, 0, 0, 1} is all images and the extras, without videos, audio or
// removal. The four windows are expected to be null, because the wizard passes its choice as
// flags.
void RecordApplied(HWND page, HWND images, HWND videos, HWND audio, BYTE allImages, BYTE allVideos, BYTE allAudio,
                   BYTE removeUnchecked, BYTE registerExtras)
{
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(images, nullptr);
    EXPECT_EQ(videos, nullptr);
    EXPECT_EQ(audio, nullptr);
    g_applied.push_back({allImages, allVideos, allAudio, removeUnchecked, registerExtras});
}

NDialogWizard* WizardOf(HWND dialog)
{
    // The cast gives null when the handle belongs to no NDialogWizard, which ShownPage passes on
    // as a null window.
    return dynamic_cast<NDialogWizard*>(TheApplication->GetMainWindow()->FromHandle(dialog));
}

HWND ShownPage(HWND dialog)
{
    NDialogWizard* wizard = WizardOf(dialog);
    return wizard ? wizard->GetPageWindow(wizard->CurrentPage()) : nullptr;
}

void Press(WORD key)
{
    tvqtest::KeyEvent(key, false);
    tvqtest::KeyEvent(key, true);
}

// A button of the wizard or of its page pressed: the click's command, as the button sends it.
void PressButton(HWND dialog, int id)
{
    // Posted, not sent: the step returns before the wizard acts, and the marker from RunNextStep
    // lands behind this command. The control's handle in lParam also keeps the click out of
    // g_postedCommands.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// A 16 x 16 BMP of one colour, 24 bits, rows bottom up.
std::string FlagBmp(COLORREF colour)
{
    std::string bytes = "BM";
    // Appends the lowest `size` bytes of the value, least significant first, as BMP fields need:
    // put(54, 4) gives 36 00 00 00.
    auto put = [&](uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    // The file size: 14 bytes of file header, 40 of info header and 768 of pixels, 822 in all. The
    // 54 two fields on is the offset at which the pixels begin.
    put(54 + 16 * 16 * 3, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(16, 4);
    put(16, 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(16 * 16 * 3, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    // A row takes 16 * 3 = 48 bytes, already a multiple of four, so the padding BMP rows otherwise
    // need is left out. Another width could require it.
    for (int i = 0; i < 16 * 16; ++i)
    {
        // BMP stores blue first: RGB(200, 30, 30) becomes 1E 1E C8.
        bytes.push_back(static_cast<char>(GetBValue(colour)));
        bytes.push_back(static_cast<char>(GetGValue(colour)));
        bytes.push_back(static_cast<char>(GetRValue(colour)));
    }
    return bytes;
}

std::u16string CellText(HWND list, int row, int column)
{
    // The zeroed buffer makes a cell that cannot be read come back as an empty string. Longer
    // texts are cut at 63 characters.
    WCHAR text[64] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// A test first queues callbacks with WhenIdle and only then calls EndProgram, which runs the
// program and so plays them in order. Steps for the wizard go into the global queue, either up
// front or from such a callback just before the wizard opens. Expectations about the outcome
// belong in a callback queued after the wizard's, or after EndProgram.
class WelcomeWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        // These globals outlive a test, so leftovers of the one before would be run or counted in
        // this one.
        g_wizardSteps.clear();
        g_postedCommands.clear();
        g_applied.clear();
        g_metWizards.clear();
        g_keyDriven = false;
        SetFileAssociationApplierForTesting(RecordApplied);
        // All three hooks are bound to this thread alone, so the program and its wizard must run
        // on the thread of the test.
        g_wizardIdleHook = SetWindowsHookExW(WH_CALLWNDPROC, RunWizardStepWhenIdle, nullptr, GetCurrentThreadId());
        g_postedHook = SetWindowsHookExW(WH_GETMESSAGE, RecordPostedCommands, nullptr, GetCurrentThreadId());
        g_activationHook = SetWindowsHookExW(WH_CBT, MarkWizardActivation, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        UnhookWindowsHookEx(g_wizardIdleHook);
        UnhookWindowsHookEx(g_postedHook);
        UnhookWindowsHookEx(g_activationHook);
        SetFileAssociationApplierForTesting(nullptr);
        // Steps left over mean that the wizard never opened or ended sooner than the test planned.
        EXPECT_TRUE(g_wizardSteps.empty()) << g_wizardSteps.size() << " wizard steps did not run";
    }

    static void Step(std::function<void(HWND)> step) { g_wizardSteps.push_back(std::move(step)); }
    // Next pressed on as many pages, each once the page before has been left.
    static void Next(int pages)
    {
        // IDOK is the wizard's Next button, and Finish on its last page. Next(0) queues nothing
        // and leaves the wizard on its first page.
        for (int i = 0; i < pages; ++i)
            Step([](HWND dialog) { PressButton(dialog, IDOK); });
    }
    // Runs the wizard from the menu's command while the program runs.
    void RunWizardLater()
    {
        program.WhenIdle(
            []
            {
                // Set to 1 in memory first, so a 0 seen afterwards was put there by this run of
                // the wizard.
                AppSettings.GeneralShowWelcomeWizard = 1;
                // SendMessage returns only when the command has been handled, so this callback
                // does not end before that.
                SendMessageW(MainHwnd, WM_COMMAND, 40785, 0);
            });
    }
    // The program shows a picture: the browser, which each language choice would open again, stays shut.
    void EndProgram()
    {
        // Queued behind the callbacks the test has added so far, so the close comes after them.
        // EndProgram therefore has to follow the last WhenIdle of a test.
        program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
        const std::string picture = home.Folder().Native("shown.jpg");
        tvqtest::WriteBytes(picture, "not a picture");
        EXPECT_EQ(program.Run({Utf8ToUtf16(picture)}), 0);
    }

    static DWORD StoredValue(const WCHAR* name)
    {
        HKEY key = nullptr;
        // A missing key or value leaves 0xFFFFFFFF, so a setting that was never stored cannot pass
        // for a stored 0.
        DWORD value = 0xFFFFFFFF, size = sizeof value;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return value;
        RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        return value;
    }
    std::string HiveText() const
    {
        // Reads the registry's file on disk, which shows what has really been written out, while
        // StoredValue asks through the registry calls. A file that does not exist gives an empty
        // text.
        std::ifstream file(home.Home() + "/.config/Orvanta/registry/hkcu.reg");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Must stay above `program`, which is built from it: members are constructed in this order and
    // destroyed in reverse.
    apptest::PrivateHome home;
    Program program{home};
};

TEST_F(WelcomeWizard, TheFirstStartOpensOnTheLanguagePageAndCancelStoresAtOnceThatItIsDone)
{
    // The step presses Escape as a real key, which should arrive when the wizard waits for input,
    // so idle messages drive the steps here instead of markers.
    g_keyDriven = true;
    WriteSetting(u"GeneralShowWelcomeWizard", 1);
    WriteSetting(u"GeneralLanguageFile", u"en-us");
    // The flags lie beside the program; the folder the program starts in (the picture's) has none.
    std::filesystem::create_directories(program.Folder() + "/Flags");
    tvqtest::WriteBytes(program.Folder() + "/Flags/en-us.bmp", FlagBmp(RGB(200, 30, 30)));
    Step(
        [](HWND dialog)
        {
            NDialogWizard* wizard = WizardOf(dialog);
            // A failed ASSERT leaves just this lambda, before Escape is pressed. RunNextStep then
            // finds no further step at the next idle and cancels the wizard, so the program still
            // ends.
            ASSERT_NE(wizard, nullptr);
            EXPECT_EQ(wizard->CurrentPage(), 0);
            EXPECT_EQ(wizard->PageCount(), 5);
            WCHAR title[64] = {};
            GetWindowTextW(dialog, title, 64);
            EXPECT_EQ(std::u16string(title), u"Welcome Wizard");
            EXPECT_EQ(std::u16string(wizard->Caption().title), u"Language");
            HWND list = GetDlgItem(ShownPage(dialog), 1089);
            ASSERT_NE(list, nullptr);
            // Starting at -1 includes row 0 in the search. The row must be both selected and
            // focused; without one the answer is -1, which the next check stops before it is used
            // as a row.
            const int row = static_cast<int>(
                SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED | LVNI_FOCUSED));
            ASSERT_GE(row, 0);
            EXPECT_EQ(CellText(list, row, 2), u"en-us");
            const auto flags = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
            EXPECT_EQ(ImageList_GetImageCount(flags), static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)))
                << "every language has its flag";
            Press(VK_ESCAPE);
        });
    program.WhenIdle(
        [this]
        {
            // Before the settings are saved at the end, the store already holds it.
            EXPECT_EQ(AppSettings.GeneralShowWelcomeWizard, 0);
            EXPECT_EQ(StoredValue(u"GeneralShowWelcomeWizard"), 0u);
            EXPECT_NE(HiveText().find("\"GeneralShowWelcomeWizard\"=dword:00000000"), std::string::npos);
            EXPECT_TRUE(IsWindowVisible(MainHwnd));
        });
    EndProgram();
}

TEST_F(WelcomeWizard, CancelOnEveryPageThatHasItKeepsTheWizardFromComingBack)
{
    // The last page has no Cancel: Finish ends the wizard there.
    for (int page = 0; page < 4; ++page)
    {
        // The callbacks run inside EndProgram, long after the loop has finished, so `page` is
        // captured by value. Filling the steps here and not in the loop body gives each run of the
        // wizard its own set.
        program.WhenIdle(
            [page]
            {
                // Puts the stored value back to 1 before each round; otherwise the 0 of the
                // previous round would satisfy the check.
                WriteSetting(u"GeneralShowWelcomeWizard", 1);
                Next(page);
                Step(
                    [page](HWND dialog)
                    {
                        EXPECT_EQ(WizardOf(dialog)->CurrentPage(), page);
                        PressButton(dialog, IDCANCEL);
                    });
            });
        RunWizardLater();
        program.WhenIdle(
            [page]
            {
                EXPECT_EQ(StoredValue(u"GeneralShowWelcomeWizard"), 0u) << "cancelled on page " << page;
                EXPECT_EQ(AppSettings.GeneralShowWelcomeWizard, 0);
            });
    }
    EndProgram();
    // Only the run cancelled on the import page left the associations page, with its first choice.
    EXPECT_EQ(g_applied, (std::vector<std::array<int, 5>>{{1, 1, 1, 0, 1}}));
}

TEST_F(WelcomeWizard, TheAssociationChoiceReachesTheRegistrationWithItsFlagsAndNoneWithNothing)
{
    const struct
    {
        int radio;
        // The calls expected for the radio button: 1008 registers all three kinds, 1009 images
        // alone, and 1010 makes no call at all, which is the empty list.
        std::vector<std::array<int, 5>> applied;
    } cases[] = {{1008, {{1, 1, 1, 0, 1}}}, {1009, {{1, 0, 0, 0, 1}}}, {1010, {}}};
    for (const auto& c : cases)
    {
        // Capturing `c` by reference works because `cases` lives in this test's frame until
        // EndProgram has run the callbacks.
        program.WhenIdle(
            [&c]
            {
                g_applied.clear();
                Next(2);
                Step(
                    [&c](HWND dialog)
                    {
                        HWND page = ShownPage(dialog);
                        EXPECT_EQ(WizardOf(dialog)->CurrentPage(), 2);
                        PressButton(page, c.radio);
                    });
                // A step of its own, so the radio button's posted command has been handled before
                // Next is pressed.
                Step(
                    [](HWND dialog)
                    {
                        EXPECT_TRUE(g_applied.empty()) << "nothing before Next";
                        PressButton(dialog, IDOK);
                    });
                // Next has already applied the choice by now; cancelling on the following page
                // must not add or take back a call.
                Step([](HWND dialog) { PressButton(dialog, IDCANCEL); });
            });
        RunWizardLater();
        program.WhenIdle([&c] { EXPECT_EQ(g_applied, c.applied) << "radio " << c.radio; });
    }
    EndProgram();
}

TEST_F(WelcomeWizard, ModernGivesBrowserStyle5AndClassicStyle6AndFinishingEndsTheWizardForGood)
{
    for (const bool modern : {true, false})
    {
        program.WhenIdle(
            [modern]
            {
                // A value that is neither 5 nor 6, so the style checked below can only come from
                // this run.
                AppSettings.BrowserStyle = 1;
                g_postedCommands.clear();
                Next(4);
                Step(
                    [modern](HWND dialog)
                    {
                        EXPECT_EQ(WizardOf(dialog)->CurrentPage(), 4);
                        // The classic run presses no radio button and so tests the choice the page
                        // opens with.
                        if (modern)
                            PressButton(ShownPage(dialog), 1009);
                    });
                // IDOK on the last page is Finish, which ends the wizard.
                Step([](HWND dialog) { PressButton(dialog, IDOK); });
            });
        RunWizardLater();
        program.WhenIdle(
            [modern]
            {
                EXPECT_EQ(AppSettings.BrowserStyle, modern ? 5 : 6);
                EXPECT_NE(std::find(g_postedCommands.begin(), g_postedCommands.end(), 40107), g_postedCommands.end())
                    << "the browser is refreshed";
                EXPECT_EQ(StoredValue(u"GeneralShowWelcomeWizard"), 0u) << "left the import page with Next";
            });
    }
    EndProgram();
}

TEST_F(WelcomeWizard, TheImportPageOffersVersion19AndItsBookmarksButtonShowsWhatItTookOver)
{
    const std::string installed = home.Folder().Native("v19");
    std::filesystem::create_directories(installed);
    // The older version is made up of a folder with a program file in it and a machine hive whose
    // AppDir names that folder.
    tvqtest::WriteBytes(installed + "/tvq", "#!/bin/sh\n");
    tvqtest::WriteBytes(home.Folder().Native("hklm.reg"),
                        "TVQ registry hive 1\n[SOFTWARE\\Wow6432Node\\Orvanta\\Orvanta Vistrel 19]\n\"AppDir\"=sz:\"" +
                            installed + "\"\nend\n");
    SetMachineHivePathForTesting(Utf8ToUtf16(home.Folder().Native("hklm.reg")).c_str());
    NRegistry older(HKEY_CURRENT_USER);
    const WCHAR* key = u"Software\\Orvanta\\Orvanta Vistrel 19";
    older.WriteString(key, u"SkinName", u"Default");
    // The count says 2 while just one bookmark is written. This lets the test tell the count
    // reported on the page from the bookmarks really taken over.
    older.WriteInt(key, u"BrowserBookmarksCount", 2);
    older.WriteStringScrambled(key, u"BrowserBookmarks1", u"/photos/from nineteen");
    program.WhenIdle(
        []
        {
            // Passing the associations page on the way calls RecordApplied, not the real
            // registration.
            Next(3);
            Step(
                [](HWND dialog)
                {
                    HWND page = ShownPage(dialog);
                    EXPECT_EQ(WizardOf(dialog)->CurrentPage(), 3);
                    HWND versions = GetDlgItem(page, 1066);
                    ASSERT_EQ(SendMessageW(versions, CB_GETCOUNT, 0, 0), 1);
                    EXPECT_EQ(SendMessageW(versions, CB_GETCURSEL, 0, 0), 0);
                    WCHAR name[64] = {};
                    SendMessageW(versions, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(name));
                    EXPECT_EQ(std::u16string(name), u"Orvanta Vistrel 19");
                    PressButton(page, 1047);
                });
            // Runs after the import button's command has been handled, so the status text and the
            // buttons already show the result.
            Step(
                [](HWND dialog)
                {
                    HWND page = ShownPage(dialog);
                    WCHAR status[64] = {};
                    GetDlgItemTextW(page, 1423, status, 64);
                    EXPECT_EQ(std::u16string(status), u"Done: 2 imported") << "the older version's stored count";
                    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1047))) << "done until another version is chosen";
                    // The import of bookmarks disables its own button and leaves this one usable.
                    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1052)));
                    PressButton(dialog, IDCANCEL);
                });
        });
    RunWizardLater();
    program.WhenIdle(
        []
        {
            std::vector<std::u16string> bookmarks;
            // Copied into plain strings, so the whole list, its order and its length are compared
            // at once.
            for (const NString& bookmark : Favourites)
                bookmarks.emplace_back(static_cast<const WCHAR*>(bookmark));
            EXPECT_EQ(bookmarks, (std::vector<std::u16string>{u"/photos/from nineteen"})) << "the missing one left out";
        });
    EndProgram();
    SetMachineHivePathForTesting(u"");
}
} // namespace
