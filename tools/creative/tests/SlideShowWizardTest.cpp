// The slideshow wizard's options page on the headless display: the durations typed are stored
// within their limits, the output is the folder without a recorder, and a transition type stays
// while transitions are off.
#include "tools/creative/CreativePages.h"

#include "app/AppState.h"
#include "base/AppSettingsStore.h"
#include "base/NLogMessage.h"
#include "base/NRegistry.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Utf.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/tests/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using namespace uitest;
using namespace tvqtest;

namespace
{
// The step that SlideShowOwnerProc runs whenever the wizard goes idle. OnOptionsPage sets it for
// one run and empties it afterwards, since the lambda refers to that call's locals.
std::function<void(HWND)> SlideShowStep;
LRESULT CALLBACK SlideShowOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A modal dialog sends its owner WM_ENTERIDLE when its message queue is empty, with the
    // dialog's handle in lParam. That lets the test act from inside the modal loop, which
    // otherwise blocks it.
    if (message == WM_ENTERIDLE && SlideShowStep)
    {
        // The copy keeps the callable alive while it runs, even if SlideShowStep is replaced or
        // emptied meanwhile. The step counter is captured by reference, so the copy still advances
        // the same one.
        const auto step = SlideShowStep;
        step(reinterpret_cast<HWND>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND FindShownControl(HWND root, int id)
{
    // Searches depth first, because the options are children of a page inside the wizard and not
    // of the wizard itself.
    for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        // Tests the control's own visible style, not that of its parents. A hidden match does not
        // end the search: its children and later siblings are still looked at.
        if (GetDlgCtrlID(child) == id && GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE)
            return child;
        if (HWND inner = FindShownControl(child, id))
            return inner;
    }
    return nullptr;
}

// The test has no language file: the lists' "No text?" notes are answered without a box.
int AnswerOk(const WCHAR*, const WCHAR*)
{
    return IDOK;
}

int Stored(const WCHAR* name)
{
    NRegistry registry(HKEY_CURRENT_USER);
    // The fallback of -1 is none of the values the tests expect, so a setting that was not written
    // cannot pass for a stored one.
    return registry.ReadInt(kSettingsKeyPath, name, -1);
}

class SlideShowWizardTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        previousPresenter = SetNMessageBoxPresenter(AnswerOk);
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tvq-slideshowwizard-XXXXXX";
        dir = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        RegisterTestClass(u"TvqSlideShowOwner", SlideShowOwnerProc);
        owner = MakeTopWindow(u"TvqSlideShowOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 800);
        ToolWizardHost host;
        host.mainWindow = owner;
        host.files = &files;
        SetToolWizardHost(host);
        NImage picture(40, 30, 24, RGB(0, 0, 200));
        const fs::path path = dir / "a.png";
        // A failure here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path.string()).c_str(), 0, nullptr), 0);
        const std::u16string wide = Utf8ToUtf16(path.string());
        std::copy(wide.begin(), wide.end(), chosen.Path);
        // The global list points into the fixture, so TearDown has to clear it before the fixture
        // goes away.
        FileList = &chosen;
        FileCount = 1;
        CurrentFileIndex = 0;
        MediaLoadState = kMediaLoaded;
    }
    void TearDown() override
    {
        SlideShowStep = nullptr;
        FileList = nullptr;
        FileCount = 0;
        MediaLoadState = 0;
        // An empty host replaces the one that points to this fixture's window and file list,
        // before the window is destroyed.
        SetToolWizardHost(ToolWizardHost());
        DestroyWindow(owner);
        SetNMessageBoxPresenter(previousPresenter);
        ControlTest::TearDown();
        fs::remove_all(dir);
    }

    // Opens the wizard up to its options page, lets the test act on it, accepts it as Next does and
    // leaves the wizard.
    void OnOptionsPage(const std::function<void(HWND page)>& act)
    {
        CCreateSlideShow context;
        CreateSlideShowPage2Dlg page2;
        CreateSlideShowPage3Dlg page3;
        // Both pages share one context, which outlives the modal run below.
        page2.SetUserData(&context);
        page3.SetUserData(&context);
        int step = 0;
        SlideShowStep = [&](HWND wizard)
        {
            // Step 0 is the wizard's first page, 1 waits for the options page to show and 2 means
            // the options were handled. Idle messages at step 2 do nothing.
            if (step == 0)
            {
                ++step;
                SendKey(VK_RETURN); // to the options
            }
            else if (step == 1)
                if (HWND field = FindShownControl(wizard, 1041))
                {
                    // Advanced before act runs, so that an idle message arriving meanwhile cannot
                    // start it a second time.
                    ++step;
                    act(GetParent(field));
                    EXPECT_EQ(page2.OnOK(), 1);
                    SendKey(VK_ESCAPE);
                }
        };
        // Returns only once the wizard has closed. The Escape sent by the step makes the result
        // false.
        EXPECT_FALSE(RunToolWizard(u"SlideShow", false, false, false, false, false, false, &page2,
                                   kSlideShowPageResource, &page3, kWizardRunPageResource));
        SlideShowStep = nullptr;
        // If the options page never showed, act and its checks would not have run; the count makes
        // that a failure.
        EXPECT_EQ(step, 2);
    }

    NMessageBoxPresenter previousPresenter = nullptr;
    fs::path dir;
    HWND owner = nullptr;
    WizardFileList files;
    FileEntry chosen;
};

TEST_F(SlideShowWizardTest, TypedDurationsAreStoredWithinTheirLimits)
{
    // Typed in seconds, stored in milliseconds. A display of 0 is raised to 1 second and 500 is
    // cut to 120; a transition of 20 is cut to 10 and 0 is raised to 1. The last case lies within
    // both ranges and is stored unchanged.
    struct
    {
        const char16_t* display;
        const char16_t* transition;
        int displayMs, transitionMs;
    } cases[] = {{u"0", u"20", 1000, 10000}, {u"500", u"0", 120000, 1000}, {u"7", u"3", 7000, 3000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Utf16ToUtf8(c.display));
        OnOptionsPage(
            [&](HWND page)
            {
                SetDlgItemTextW(page, 1041, c.display);
                SetDlgItemTextW(page, 1042, c.transition);
            });
        EXPECT_EQ(Stored(u"CreateSlideShowPhotoDisplayDuration"), c.displayMs);
        EXPECT_EQ(Stored(u"CreateSlideShowTransitionDuration"), c.transitionMs);
        EXPECT_EQ(CreateSlideShowSettings().displayMs, c.displayMs);
    }
}

TEST_F(SlideShowWizardTest, WithoutARecorderThePageOffersTheFolderAndStoresIt)
{
    NRegistry registry(HKEY_CURRENT_USER);
    // Starts from the other output type, so the 1 expected below must have been written by the
    // page.
    registry.WriteInt(kSettingsKeyPath, u"CreateSlideShowOutputType", 0);
    registry.WriteInt(kSettingsKeyPath, u"CreateSlideShowTransitionTypes", 2);
    // Each starts as the opposite of what is expected, so a value that is not read fails the test.
    bool burnChecked = true, folderChecked = false, drivesEnabled = true;
    NString userText;
    OnOptionsPage(
        [&](HWND page)
        {
            burnChecked = IsDlgButtonChecked(page, 1008) == BST_CHECKED;
            folderChecked = IsDlgButtonChecked(page, 1009) == BST_CHECKED;
            drivesEnabled = IsWindowEnabled(GetDlgItem(page, 1068));
            WCHAR text[64] = {};
            GetDlgItemTextW(page, 1043, text, 64);
            userText = text;
            // Transitions off: the list's choice is not taken.
            CheckDlgButton(page, 1058, BST_UNCHECKED);
            // Selects entry 0, which differs from the stored 2; the check on the transition types
            // below can therefore tell whether the choice was taken.
            SendDlgItemMessageW(page, 1067, CB_SETCURSEL, 0, 0);
        });
    EXPECT_FALSE(burnChecked);
    EXPECT_TRUE(folderChecked);
    EXPECT_FALSE(drivesEnabled);
    EXPECT_EQ(Stored(u"CreateSlideShowOutputType"), 1);
    EXPECT_EQ(Stored(u"CreateSlideShowUseTransitions"), 0);
    EXPECT_EQ(Stored(u"CreateSlideShowTransitionTypes"), 2);
    EXPECT_EQ(Utf16ToUtf8(U16View(userText)), Utf16ToUtf8(U16View(DefaultSlideShowUserText())));
    // With a start position of 0, rfind matches only at the beginning, so this tests the prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(Utf16ToUtf8(U16View(userText)).rfind("Photos 20", 0), 0u);
}

TEST_F(SlideShowWizardTest, TheTextChoiceAndTheMusicAreStored)
{
    OnOptionsPage(
        [&](HWND page)
        {
            // A click on a text radio unchecks the others.
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(1013, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(page, 1013)));
            SetDlgItemTextW(page, 1043, u"Summer");
            CheckDlgButton(page, 1059, BST_CHECKED);
            // CheckDlgButton changes the mark without notifying the page, so the click is sent by
            // hand for the page to enable the music field.
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(1059, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(page, 1059)));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1040)));
            EXPECT_EQ(IsDlgButtonChecked(page, 1010), BST_UNCHECKED);
            SetDlgItemTextW(page, 1040, u"/music/song.mp3");
        });
    EXPECT_EQ(Stored(u"CreateSlideShowShowTextType"), 3);
    EXPECT_EQ(Stored(u"CreateSlideShowUseBackgroundMusic"), 1);
    NRegistry registry(HKEY_CURRENT_USER);
    NString text, music;
    registry.ReadString(kSettingsKeyPath, u"CreateSlideShowUserText", u"", text);
    registry.ReadString(kSettingsKeyPath, u"CreateSlideShowUseBackgroundMusicFile", u"", music);
    EXPECT_EQ(Utf16ToUtf8(U16View(text)), "Summer");
    EXPECT_EQ(Utf16ToUtf8(U16View(music)), "/music/song.mp3");
}
} // namespace
