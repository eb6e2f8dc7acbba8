// The whole program setting a photo's resolution and description as a user does it, the files
// checked with exiftool: Shift+I, 300, Tab, 300 and Return put the resolution into a JPEG's EXIF
// block with its times kept and leave a PNG on disk alone; clicks on the strip's TITLE tab and
// text, typing and Return write the description into the file.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "fileops/tests/DialogScript.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/tests/CodecTestSupport.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/user/tests/InputTestSupport.h"
#include "ui/DpiHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;
using apptest::Program;
using apptest::WriteSetting;
using codectest::RunChecked;
using codectest::RunCommand;
using mediatest::DialogScript;

// Drives the program from outside and reads the result back from disk. A test makes a picture with
// Photo, queues its steps with WhenIdle and, where a dialog will open, hands a DialogScript the
// answers; nothing happens until Run starts the program on a path. A step that sends a key or
// command is followed by another that checks its effect, and the last one calls Close, which lets
// Run return 0. Steps and script answers capture locals by reference, so those locals must live
// until Run is back. Picture and load state are globals, which TearDown resets.
class DescriptionInTheProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Prints the tool's path, or nothing when it is absent. The skip leaves SetUp at this
        // point, yet TearDown still runs, so TearDown must cope with a picture that was never
        // loaded.
        if (RunCommand("command -v exiftool").empty())
            GTEST_SKIP() << "exiftool is not installed (scripts/install-deps.sh)";
        ConstructSettingsRecord();
        // A welcome window at start would take the focus and the keys meant for the main window or
        // the scripted dialog.
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        RegisterBuiltInFormats();
        // Photo saves straight into this folder, so it has to exist before the first call.
        fs::create_directories(home.Folder().Native("photos"));
    }
    void TearDown() override
    {
        // The loaded picture outlives Run. It is deleted and the pointer cleared so that the next
        // test in this process starts with nothing shown; deleting null is harmless when no
        // picture was loaded.
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
    }
    // A picture of ours, with what exiftool writes into it, at a fixed modification time.
    std::string Photo(const std::string& name, const std::string& exiftool)
    {
        NImage picture(64, 48, 24, RGB(60, 120, 200));
        const std::string path = home.Folder().Native("photos/" + name);
        EXPECT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path).c_str(), 0, nullptr), kImageFileNoError);
        // With an empty argument string the file stays exactly as the encoder wrote it.
        if (!exiftool.empty())
        {
            // The arguments go to the shell unquoted so that it splits them into separate options,
            // while the path is quoted. Without -overwrite_original a backup copy would stay
            // beside the picture.
            EXPECT_TRUE(RunChecked("exiftool -q -overwrite_original " + exiftool + " '" + path + "'").ok);
        }
        // This comes last because saving and exiftool both set a new modification time. A date
        // well in the past makes a later write that fails to restore the time show up.
        EXPECT_TRUE(RunChecked("touch -d '2022-06-07 08:09:10' '" + path + "'").ok);
        return path;
    }
    static std::string Tag(const std::string& path, const std::string& tag)
    {
        // The -s3 option prints the bare value without the tag's name, so a tag the file lacks
        // comes back as an empty string.
        std::string value = RunCommand("exiftool -s3 -" + tag + " '" + path + "'");
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }
    static time_t ModifiedAt(const std::string& path)
    {
        // Zeroed first, so a failed stat yields time 0 and not a random value. Times are compared
        // in whole seconds.
        struct stat info{};
        stat(path.c_str(), &info);
        return info.st_mtime;
    }
    static void Keys(WORD key, std::initializer_list<WORD> modifiers = {})
    {
        // Simulated keys go to whichever window has the focus, so the main window is brought
        // forward first.
        SetForegroundWindow(MainHwnd);
        tvqtest::SendKey(key, modifiers);
    }
    // Shift+I, then 300, Tab, 300 and Return in the dialog.
    static void TypeResolution(HWND dialog)
    {
        // Control 1038 is the horizontal field and 1039, checked below, the vertical one.
        HWND horizontal = GetDlgItem(dialog, 1038);
        EXPECT_EQ(GetFocus(), horizontal) << "the horizontal field has the focus first";
        tvqtest::SendText(u"300");
        tvqtest::SendKey(VK_TAB);
        // Keys go to the window that has the focus when they are sent: the Tab is taken first.
        MSG msg;
        // Runs the dialog's messages by hand until the focus has moved or the queue is empty.
        // IsDialogMessageW turns the Tab into a focus change; what it does not take is dispatched
        // as usual. Without this loop the second 300 would also land in the horizontal field.
        while (GetFocus() == horizontal && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageW(dialog, &msg))
            {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1039));
        tvqtest::SendText(u"300");
        tvqtest::SendKey(VK_RETURN);
    }
    // Posted and not sent, so the calling step finishes before the window starts to close.
    static void Close() { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); }

    // Must stay above program, which is built from it; members are destroyed in reverse order, so
    // the program goes before its home does.
    apptest::PrivateHome home;
    Program program{home};
};

TEST_F(DescriptionInTheProgram, ShiftIWritesTheResolutionIntoTheJpegKeepingItsTimesAndEveryOtherTag)
{
    // The starting values differ from the expected ones, 72 against 300 and cm against inches, so
    // a dialog that wrote nothing cannot pass. The other three tags are there to be found
    // unchanged.
    const std::string photo = Photo("a.jpg", "-Make=Cam -Model=M1 -Artist=Ann -XResolution=72 -YResolution=72 "
                                             "-ResolutionUnit=cm");
    const time_t before = ModifiedAt(photo);
    DialogScript script;
    script.Then(TypeResolution);
    program.WhenIdle([&] { Keys('I', {VK_SHIFT}); });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(Tag(photo, "XResolution"), "300");
            EXPECT_EQ(Tag(photo, "YResolution"), "300");
            EXPECT_EQ(Tag(photo, "ResolutionUnit"), "inches");
            EXPECT_EQ(Tag(photo, "Make"), "Cam");
            EXPECT_EQ(Tag(photo, "Model"), "M1");
            EXPECT_EQ(Tag(photo, "Artist"), "Ann");
            EXPECT_EQ(ModifiedAt(photo), before);
            ASSERT_NE(CurrentImage, nullptr);
            // The loaded picture must carry the new value as well as the file.
            EXPECT_EQ(CurrentImage->metadata.dpiX, 300u);
            Close();
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(photo)}), 0);
}

TEST_F(DescriptionInTheProgram, ShiftIOnAPngChangesNothingOnDisk)
{
    const std::string photo = Photo("b.png", "");
    // The whole content is kept, so a change to a single byte anywhere in the file would be
    // noticed.
    const std::string bytes = codectest::ReadBytes(photo);
    DialogScript script;
    script.Then(TypeResolution);
    program.WhenIdle([&] { Keys('I', {VK_SHIFT}); });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(codectest::ReadBytes(photo), bytes);
            ASSERT_NE(CurrentImage, nullptr);
            // Shows that the dialog was really accepted: the value reached the picture in memory
            // although the file stayed as it was.
            EXPECT_EQ(CurrentImage->metadata.dpiY, 300u);
            Close();
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(photo)}), 0);
}

TEST_F(DescriptionInTheProgram, ClicksOnTheTitleTabAndTextThenTypingAndReturnWriteTheDescription)
{
    const std::string photo = Photo("c.jpg", "-Make=Cam");
    const time_t before = ModifiedAt(photo);
    // Filled by the first step, because the window exists only once the program is running, and
    // used by the later ones.
    HWND strip = nullptr;
    const auto clickStrip = [&](int x)
    {
        RECT r{};
        GetWindowRect(strip, &r);
        // Screen coordinates: x counts from the strip's left edge, y is its middle. A strip from
        // (100, 500) down to 520 clicked at x = 10 gives (110, 510).
        tvqtest::ClickScreen(POINT{r.left + x, (r.top + r.bottom) / 2});
    };
    program.WhenIdle(
        [&]
        {
            strip = MainWindowOrNull()->descriptionWindow.GetHwnd();
            ASSERT_TRUE(IsWindowVisible(strip));
            SetForegroundWindow(MainHwnd);
            clickStrip(ScaleByDpi(10)); // the TITLE tab opens the strip over the width
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_TRUE(MainWindowOrNull()->descriptionWindow.HasText());
            RECT r{};
            // Measured afresh, because the click of the previous step has changed the strip's
            // width.
            GetClientRect(strip, &r);
            clickStrip(r.right / 2); // the text: the editor opens
        });
    program.WhenIdle(
        [&]
        {
            // The editor is looked for one step after the click, when the click has been handled.
            // Return then ends the typing and stores the text.
            ASSERT_NE(MainWindowOrNull()->descriptionWindow.Editor(), nullptr);
            tvqtest::SendText(u"Harbour at dawn");
            tvqtest::SendKey(VK_RETURN);
        });
    program.WhenIdle(
        [&]
        {
            // One typed text ends up in two tags, and both must hold it.
            EXPECT_EQ(Tag(photo, "ImageDescription"), "Harbour at dawn");
            EXPECT_EQ(Tag(photo, "Headline"), "Harbour at dawn");
            EXPECT_EQ(Tag(photo, "Make"), "Cam");
            EXPECT_EQ(ModifiedAt(photo), before);
            Close();
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(photo)}), 0);
}

TEST_F(DescriptionInTheProgram, ShiftDTakesTheModificationTimeIntoTheExifDates)
{
    const std::string photo = Photo("d.jpg", "-Make=Cam");
    const time_t before = ModifiedAt(photo);
    DialogScript script;
    script.Then(
        [](HWND dialog)
        {
            // OK is disabled until something has been chosen.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
            // These three are posted, so they are handled in this order once the callback has
            // returned, and OK arrives after both choices. The first only notifies the dialog of a
            // click on 1010, while BM_CLICK makes button 1042 act as if pressed.
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1010, BN_CLICKED), 0);
            PostMessageW(GetDlgItem(dialog, 1042), BM_CLICK, 0, 0);
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
    program.WhenIdle([&] { Keys('D', {VK_SHIFT}); });
    program.WhenIdle(
        [&]
        {
            // This is the time Photo set with touch, in the EXIF notation with colons in the date.
            EXPECT_EQ(Tag(photo, "DateTimeOriginal"), "2022:06:07 08:09:10");
            EXPECT_EQ(Tag(photo, "ModifyDate"), "2022:06:07 08:09:10");
            EXPECT_EQ(Tag(photo, "Make"), "Cam");
            EXPECT_EQ(ModifiedAt(photo), before);
            Close();
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(photo)}), 0);
}

TEST_F(DescriptionInTheProgram, TheAboutBoxShowsTitleVersionAndBuild)
{
    const std::string photo = Photo("e.jpg", "");
    std::u16string line, link;
    DialogScript script;
    script.Then(
        [&](HWND dialog)
        {
            // The texts are copied while the dialog is open, since its controls are gone when the
            // later step compares them.
            line = DialogScript::Text(dialog, 1038);
            link = DialogScript::Text(dialog, 1333);
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
    program.WhenIdle([&] { PostMessageW(MainHwnd, WM_COMMAND, 203, 0); });
    program.WhenIdle(
        [&]
        {
            // A search limited to position 0 is a test for the beginning; what follows the comma
            // is left open apart from the closing bracket.
            EXPECT_EQ(line.rfind(u"Orvanta Vistrel Quelt 27.0.3 (64-Bit, ", 0), 0u) << Utf16ToUtf8(line);
            EXPECT_EQ(line.back(), u')');
            EXPECT_EQ(link, u"https://www.orvanta.example");
            Close();
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(photo)}), 0);
}

TEST_F(DescriptionInTheProgram, AltF2StartsTheSecondOpenWithProgramOrSaysItIsMissing)
{
    const std::string photo = Photo("f.jpg", "");
    std::u16string text;
    DialogScript script;
    script.Then(
        [&](HWND box)
        {
            // Whatever box shows it: the texts of all its controls.
            EnumChildWindows(
                box,
                [](HWND child, LPARAM into) -> BOOL
                {
                    // Holds up to 511 characters and the terminator; a longer text is cut. Zeroed,
                    // so a control without text adds nothing.
                    WCHAR part[512] = {};
                    GetWindowTextW(child, part, 512);
                    *reinterpret_cast<std::u16string*>(into) += part;
                    // TRUE carries the enumeration on to the next control.
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&text));
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        });
    program.WhenIdle(
        [&]
        {
            // The second entry alone names a file that does not exist, so the message proves that
            // Alt+F2 took index 1. The lists are set in the running program, right before the key,
            // so these are the values the command finds.
            AppSettings.OpenWithPath = {u"/bin/true", u"/no/such/editor", u"/bin/true", u"/bin/true"};
            AppSettings.OpenWithDesc = {u"One", u"Two", u"Three", u"Four"};
            AppSettings.OpenWithCount = 4;
            SetForegroundWindow(MainHwnd);
            tvqtest::SendKey(VK_F2, {VK_MENU});
        });
    program.WhenIdle(
        [&]
        {
            // The collected text joins several controls, so the message is searched for within it
            // and not compared as a whole.
            EXPECT_NE(text.find(u"Program is missing: /no/such/editor"), std::u16string::npos) << Utf16ToUtf8(text);
            Close();
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(photo)}), 0);
}

TEST_F(DescriptionInTheProgram, TheSearchCommandFindsAFileNameInTheFolder)
{
    const std::string photo = Photo("harbour.jpg", "");
    Photo("street.jpg", "");
    // Stays -1 if the result box never comes, which tells that case from a search with no hits.
    int rows = -1;
    DialogScript script;
    script
        .Then(
            [&](HWND dialog)
            {
                // CheckDlgButton changes the mark without telling the dialog, so the click
                // notification is sent by hand. It is sent, not posted, to be handled before the
                // fields are filled.
                CheckDlgButton(dialog, 1042, BST_CHECKED);
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1042, BN_CLICKED), 0);
                // Upper case against the file harbour.jpg: the one expected row shows that case is
                // ignored and that street.jpg does not match.
                SetDlgItemTextW(dialog, 1038, u"HARBOUR");
                SetDlgItemTextW(dialog, 1040, Utf8ToUtf16(home.Folder().Native("photos")).c_str());
                PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            })
        .Then(
            [&](HWND box)
            {
                // The result box is owned by the search dialog, and the list 1089 belongs to that
                // dialog, not to the box.
                HWND dialog = GetWindow(box, GW_OWNER);
                rows = static_cast<int>(SendDlgItemMessageW(dialog, 1089, LVM_GETITEMCOUNT, 0, 0));
                // The box is answered first and the search dialog cancelled after it, so both are
                // closed when the checking step runs.
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            });
    // The menu item "Search..." of the File menu, its state brought up to date as opening the menu does.
    program.WhenIdle(
        [&]
        {
            MainWindowOrNull()->menuBar.UpdateCommandStates();
            PostMessageW(MainHwnd, WM_COMMAND, 40357, 0);
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(rows, 1);
            Close();
        });
    // The command is on while the browser shows a folder.
    EXPECT_EQ(program.Run({Utf8ToUtf16(home.Folder().Native("photos"))}), 0);
}
} // namespace
