// The whole program saving and opening as a user does it: Ctrl+S and Return replace the shown photo
// with its old content in the photo backups, Shift+S and Return write into the Pictures folder,
// Ctrl+O with a typed path shows that file, and a save that fails half way leaves the photo whole.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "base/NCrc32.h"
#include "fileops/PhotoBackUpHandler.h"
#include "fileops/tests/DialogScript.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/shell/KnownFolders.h"
#include "platform/user/tests/InputTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <optional>
#include <random>

namespace
{
namespace fs = std::filesystem;
using apptest::Program;
using apptest::WriteSetting;
using mediatest::DialogScript;

// Runs the whole program in a private home and works its save and open commands with key presses.
// A test writes its photos, sets up a DialogScript that answers the modal dialogs, queues steps
// with WhenIdle and then calls Run, which returns the exit code after a step has posted WM_CLOSE.
// The steps share the test's locals by reference, so those must live until Run returns. What the
// program did is read from its globals, such as CurrentImage and ShownFileSaved, and from the
// files on disk.
class SavingInTheProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        RegisterBuiltInFormats();
        // TMPDIR was pointed at this path when the fixture was constructed, but the folder itself
        // is made here. Temporaries needs it to exist, because a directory_iterator over a missing
        // folder throws.
        fs::create_directories(home.Folder().Native("tmp"));
    }
    void TearDown() override
    {
        // The image hangs on a global that outlives the fixture. Without the reset to null the
        // next test would start with a dangling pointer; deleting null is harmless when a test
        // showed nothing.
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
    }

    // Saves a picture of one colour under the private home and returns its path. The name may
    // contain a subfolder, as in "media/a.png", which the caller creates first. A failed save is
    // recorded as a test failure, but the path is still returned.
    std::string Photo(const std::string& name, int width, int height) const
    {
        NImage picture(width, height, 24, RGB(40, 160, 90));
        const std::string path = home.Folder().Native(name);
        EXPECT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path).c_str(), 0, nullptr), kImageFileNoError);
        return path;
    }
    // The checksum of the file's content, under which the photo backups file it. It has to be
    // taken before a save, since the new content gives another number.
    static uint32_t Number(const std::string& path)
    {
        NCrc32 crc;
        crc.Init();
        uint32_t number = 0;
        EXPECT_EQ(crc.OfFileFast(Utf8ToUtf16(path).c_str(), number), 0u);
        return number;
    }
    std::string BackupStore() const { return home.PerUserFolder() + "/PhotoBackUp"; }
    // Restores the bytes of a backup by running Scramble over them again, so it relies on Scramble
    // being its own inverse. The argument is a copy, which is changed in place.
    static std::string Unscrambled(std::string bytes)
    {
        for (char& c : bytes)
            c = static_cast<char>(PhotoBackUpHandler::Scramble(static_cast<BYTE>(c)));
        return bytes;
    }
    size_t Temporaries() const
    {
        size_t count = 0;
        // A search backwards from position 0 can only match at the very start, so this is a prefix
        // test: "orv12" adds one, "xorv" adds nothing.
        for (const auto& item : fs::directory_iterator(home.Folder().Native("tmp")))
            count += item.path().filename().string().rfind("orv", 0) == 0;
        return count;
    }
    // Posted, not sent, so that the calling step finishes before the window begins to close.
    static void Close() { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); }
    static void Change()
    {
        // A failed ASSERT leaves only this function; the step that called it goes on and still
        // sends its key.
        ASSERT_NE(CurrentImage, nullptr);
        CurrentImage->image.FillRect(0, 0, 16, 16, RGB(250, 10, 10));
    }

    // The order of these members matters: tmp and program are both built from home, so home must
    // be constructed first and destroyed last.
    apptest::PrivateHome home;
    tvqtest::ScopedEnv tmp{"TMPDIR", home.Folder().Native("tmp")};
    Program program{home};
};

TEST_F(SavingInTheProgram, CtrlSAndReturnReplaceThePhotoAndKeepItsOldContent)
{
    const std::string photo = Photo("photo.jpg", 64, 48);
    const std::string before = tvqtest::ReadBytes(photo);
    // Taken now, because the save replaces the content that this number belongs to.
    const uint32_t number = Number(photo);
    DialogScript script;
    script.Then(DialogScript::Key(VK_RETURN));
    program.WhenIdle(
        []
        {
            SetForegroundWindow(MainHwnd);
            Change();
            tvqtest::SendKey('S', {VK_CONTROL});
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_NE(tvqtest::ReadBytes(photo), before);
            EXPECT_EQ(ShownFileSaved, 1);
            // The number names both the folder and the file: for 123 the path ends in
            // "123/123.tvqbackup".
            const std::string backup =
                BackupStore() + "/" + std::to_string(number) + "/" + std::to_string(number) + ".tvqbackup";
            EXPECT_EQ(Unscrambled(tvqtest::ReadBytes(backup)), before);
            std::vector<std::string> beside;
            for (const auto& item : fs::directory_iterator(home.Folder().Native()))
                beside.push_back(item.path().filename().string());
            // A directory is listed in no fixed order, so the names are sorted before the
            // comparison with the exact list.
            std::sort(beside.begin(), beside.end());
            EXPECT_EQ(beside, (std::vector<std::string>{"home", "photo.jpg", "program", "tmp"}))
                << "no temporary beside the photo";
            Close();
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(photo)}), 0);
    // The list is written at the end.
    const std::string list = tvqtest::ReadBytes(BackupStore() + "/_PhotoBackUp.tvqlist");
    const auto entries = PhotoBackUpHandler::ParseList(reinterpret_cast<const BYTE*>(list.data()), list.size());
    // Stops here on a wrong size, since the lines below index the first entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Utf16ToUtf8(std::u16string(entries[0].path)), photo);
    EXPECT_EQ(entries[0].id, number);
    EXPECT_EQ(entries[0].numbers.size(), 2u) << "the old content and the new";
}

TEST_F(SavingInTheProgram, ShiftSAndReturnWriteIntoThePicturesFolder)
{
    const std::string photo = Photo("photo.jpg", 64, 48);
    // Filled by the first step and read by the second, hence a local of the test and not of a
    // step.
    WCHAR pictures[MAX_PATH] = {};
    DialogScript script;
    script.Then(DialogScript::Key(VK_RETURN));
    program.WhenIdle(
        [&]
        {
            ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_MYPICTURES, nullptr, 0, pictures)));
            SetForegroundWindow(MainHwnd);
            tvqtest::SendKey('S', {VK_SHIFT});
        });
    program.WhenIdle(
        [&]
        {
            const std::string written = Utf16ToUtf8(std::u16string(pictures)) + "/photo.jpg";
            EXPECT_TRUE(tvqtest::Exists(written)) << written;
            std::unique_ptr<NImageFile> back;
            // Opening the file again shows that it holds a whole image and not merely that the
            // name exists.
            EXPECT_EQ(OpenImageFile(back, Utf8ToUtf16(written).c_str(), false, false, nullptr, 0), kImageFileNoError);
            EXPECT_EQ(Temporaries(), 0u);
            Close();
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(photo)}), 0);
}

// Keys for the menus the program tracks, one at each idle of the menu loop; the items seen owner-drawn.
std::deque<WORD> menuKeys;
HHOOK menuHook = nullptr;
bool menuOwnerDrawn = false;
// This hook sees messages sent to the thread's windows before their procedures do. A menu loop
// that runs out of input sends WM_ENTERIDLE with MSGF_MENU, and each of these hands over one key
// from menuKeys, so a key goes in only when the menu is waiting for it. WM_MEASUREITEM for a menu
// is sent only for owner-drawn items, which is how menuOwnerDrawn learns of them.
LRESULT CALLBACK StepMenus(int code, WPARAM wParam, LPARAM lParam)
{
    // The cast alone reads nothing; the message is looked at only after the code has been found to
    // be HC_ACTION.
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_MEASUREITEM &&
        reinterpret_cast<const MEASUREITEMSTRUCT*>(message->lParam)->CtlType == ODT_MENU)
        menuOwnerDrawn = true;
    if (code == HC_ACTION && message->message == WM_ENTERIDLE && message->wParam == MSGF_MENU)
    {
        // With the keys down and Return, the first two idles use them up. A third would mean the
        // menu is still open, and it is closed so that the test cannot hang in it.
        if (menuKeys.empty())
            EndMenu();
        else
        {
            tvqtest::SendKey(menuKeys.front());
            menuKeys.pop_front();
        }
    }
    return CallNextHookEx(menuHook, code, wParam, lParam);
}

TEST_F(SavingInTheProgram, TheRecentFoldersOfSaveAsAreAMenuOfTheProgram)
{
    const std::string photo = Photo("photo.jpg", 64, 48);
    // Both the list and its count are emptied, so that the menu has no remembered folder to offer.
    AppSettings.LastSaveDirMRU.clear();
    WriteSetting(u"LastSaveDirMRUCount", 0);
    std::u16string path;
    DialogScript script;
    script.Then(
        [&](HWND dialog)
        {
            // The keys must be queued before the click: SendMessageW returns only when the click
            // has been handled, with the menu already tracked and closed. The text read afterwards
            // is therefore the path after the choice.
            menuKeys = {VK_DOWN, VK_RETURN};
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1049, BN_CLICKED), 0);
            path = DialogScript::Text(dialog, 1038);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
    program.WhenIdle(
        [&]
        {
            // The hook is limited to the current thread, the one that runs the steps and the
            // menus.
            menuHook = SetWindowsHookExW(WH_CALLWNDPROC, StepMenus, nullptr, GetCurrentThreadId());
            SetForegroundWindow(MainHwnd);
            tvqtest::SendKey('S', {VK_SHIFT});
        });
    program.WhenIdle(
        [&]
        {
            UnhookWindowsHookEx(menuHook);
            EXPECT_TRUE(menuKeys.empty()) << "the menu took the keys";
            EXPECT_TRUE(menuOwnerDrawn) << "drawn as the program's menus";
            WCHAR current[MAX_PATH] = {};
            GetCurrentDirectoryW(MAX_PATH, current);
            // With no recent folder yet, the folder current at opening is the one offered.
            EXPECT_EQ(path, std::u16string(current) + u"/photo.jpg");
            Close();
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(photo)}), 0);
}

TEST_F(SavingInTheProgram, CtrlOAndATypedPathShowThatFile)
{
    const std::string first = Photo("first.png", 64, 48);
    const std::string second = Photo("second.bmp", 50, 40);
    DialogScript script;
    script.Then(
        [&](HWND)
        {
            // No control is addressed here; the text and the key go to whatever has the focus once
            // the dialog is up.
            tvqtest::SendText(Utf8ToUtf16(second));
            tvqtest::SendKey(VK_RETURN);
        });
    program.WhenIdle(
        []
        {
            SetForegroundWindow(MainHwnd);
            tvqtest::SendKey('O', {VK_CONTROL});
        });
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            EXPECT_EQ(Utf16ToUtf8(std::u16string(CurrentImage->GetFileName())), second);
            // The width tells the two files apart: 50 for the second, 64 for the first.
            EXPECT_EQ(CurrentImage->image.width, 50);
            Close();
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(first)}), 0);
}

TEST_F(SavingInTheProgram, CtrlOInTheBrowserShowsTheChosenFileInItsFolder)
{
    WriteSetting(u"BrowserStyle", 1);
    const std::string media = home.Folder().Native("media");
    const std::string other = home.Folder().Native("other");
    fs::create_directories(media);
    fs::create_directories(other);
    Photo("media/a.png", 40, 30);
    Photo("other/b.png", 50, 40);
    const std::string chosen = Photo("other/c.png", 60, 50);
    DialogScript script;
    script.Then(
        [&](HWND)
        {
            tvqtest::SendText(Utf8ToUtf16(chosen));
            tvqtest::SendKey(VK_RETURN);
        });
    program.WhenIdle(
        []
        {
            EXPECT_TRUE(TheApplication->GetMainWindow()->browser.IsShowing());
            SetForegroundWindow(MainHwnd);
            tvqtest::SendKey('O', {VK_CONTROL});
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_TRUE(TheApplication->GetMainWindow()->browser.IsShowing());
            EXPECT_EQ(std::u16string(CurrentFolderPath), Utf8ToUtf16(other)) << "the browser shows the chosen folder";
            // Two files are in "other" and one in "media", so the count also shows that the list
            // was rebuilt.
            EXPECT_EQ(FileCount, 2);
        });
    // The shown image is checked at a later idle than the folder, which gives the selected file
    // time to load.
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr) << "the selected file shows beside the list";
            EXPECT_EQ(Utf16ToUtf8(std::u16string(CurrentImage->GetFileName())), chosen);
            Close();
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(media)}), 0);
}

TEST_F(SavingInTheProgram, ASaveThatFailsHalfWayLeavesThePhotoAndTheProgram)
{
    const std::string photo = Photo("photo.jpg", 8, 8);
    const std::string before = tvqtest::ReadBytes(photo);
    // Optional, so that the limit holds only from the first step to the second, while both can
    // reach it.
    std::optional<tvqtest::FileSizeLimit> fullDisk;
    DialogScript script;
    script.Then(DialogScript::Key(VK_RETURN)) // overwrite
        .Then(DialogScript::Key(VK_RETURN));  // the error's OK
    program.WhenIdle(
        [&]
        {
            SetForegroundWindow(MainHwnd);
            ASSERT_NE(CurrentImage, nullptr);
            CurrentImage->image.Create(300, 300, 24, 0);
            // Noise hardly compresses: 300 x 300 pixels are 270000 bytes raw, far above the limit
            // of 16384, so the write breaks off part way. The fixed seed repeats the same noise on
            // each run.
            std::mt19937 random(5);
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 300; ++x)
                    SetPixel(CurrentImage->image.dc, x, y, RGB(random() & 255, random() & 255, random() & 255));
            fullDisk.emplace(16384);
            tvqtest::SendKey('S', {VK_CONTROL});
        });
    program.WhenIdle(
        [&]
        {
            // Lifted before the checks and the closing, so that only the save ran into the limit.
            fullDisk.reset();
            EXPECT_EQ(tvqtest::ReadBytes(photo), before);
            EXPECT_TRUE(IsWindow(MainHwnd));
            EXPECT_EQ(ShownFileSaved, 0);
            Close();
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(photo)}), 0);
}
} // namespace
