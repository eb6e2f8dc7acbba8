// The whole program copying, moving, renaming and deleting the shown picture as a user does it,
// with the files checked on disk: Shift+C and Return copy into the Pictures folder, onto an
// existing name the question comes and Escape keeps both, Shift+M and Return move and show the
// next, F2 renames, Delete asks and trashes, and a copy that fails half way keeps every file.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "fileops/tests/DialogScript.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "platform/shell/KnownFolders.h"
#include "platform/user/tests/InputTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace
{
namespace fs = std::filesystem;
using apptest::Program;
using apptest::WriteSetting;
using mediatest::DialogScript;

// Plays a user's file commands in the running program and compares bytes on disk. Keys sent in one
// idle step open a dialog, the DialogScript answers it, and the next step checks files and the
// shown picture before sending the next key. The script's answers are used up in the order the
// dialogs appear, so adding or dropping a command means changing the script too. Steps and answers
// run inside Run, whose locals they share by reference.
class FileCommandsInTheProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        RegisterBuiltInFormats();
        fs::create_directories(home.Folder().Native("photos"));
        // The TMPDIR member below already names this folder; here it is made.
        fs::create_directories(home.Folder().Native("tmp"));
    }
    void TearDown() override
    {
        // The picture is a global that survives Run, so it is released and cleared before the next
        // test.
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
    }
    // Different colours give files with different bytes, so a moved or trashed file can be
    // recognised by its content.
    std::string Photo(const std::string& name, COLORREF colour, int width = 64, int height = 48) const
    {
        NImage picture(width, height, 24, colour);
        const std::string path = home.Folder().Native("photos/" + name);
        EXPECT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path).c_str(), 0, nullptr), kImageFileNoError);
        return path;
    }
    std::string Pictures() const
    {
        WCHAR pictures[MAX_PATH] = {};
        // The create flag makes the folder if it is missing, so the path can be used at once.
        EXPECT_TRUE(
            SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, 0, pictures)));
        return Utf16ToUtf8(std::u16string(pictures));
    }
    static std::string Shown()
    {
        // Gives an empty string when no picture or no name is there, so a comparison fails and
        // null is not read.
        return CurrentImage && CurrentImage->GetFileName() ? Utf16ToUtf8(CurrentImage->GetFileName()) : "";
    }
    static void Close() { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); }
    static void Keys(WORD key, std::initializer_list<WORD> modifiers = {})
    {
        SetForegroundWindow(MainHwnd);
        tvqtest::SendKey(key, modifiers);
    }

    apptest::PrivateHome home;
    // Stands between home, whose folder it uses, and program, so the variable is set before the
    // program is built and restored after it is destroyed.
    tvqtest::ScopedEnv tmp{"TMPDIR", home.Folder().Native("tmp")};
    Program program{home};
};

TEST_F(FileCommandsInTheProgram, ShiftCAndReturnCopyIntoPicturesAndOntoTheSameNameEscapeKeepsBoth)
{
    const std::string photo = Photo("a.jpg", RGB(200, 40, 40));
    std::string pictures;
    DialogScript script;
    // Three answers for two commands: the first copy meets one dialog, the second meets the dialog
    // and then the question.
    script
        .Then(DialogScript::Key(VK_RETURN))  // the copy-to dialog: its edit holds Pictures
        .Then(DialogScript::Key(VK_RETURN))  // again
        .Then(DialogScript::Key(VK_ESCAPE)); // the replace question: skip
    program.WhenIdle(
        [&]
        {
            pictures = Pictures();
            // With no remembered folders the dialog offers Pictures. The value 3 for an existing
            // file makes the question appear, which the third answer waits for.
            AppSettings.CopyToDir.clear();
            AppSettings.CopyToDirCount = 0;
            AppSettings.CopyToFileExistAction = 3;
            Keys('C', {VK_SHIFT});
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(tvqtest::ReadBytes(pictures + "/a.jpg"), tvqtest::ReadBytes(photo)) << "byte for byte";
            // The existing copy gets other content first; otherwise an overwrite would leave the
            // same bytes and go unnoticed.
            tvqtest::WriteBytes(pictures + "/a.jpg", "the user's other file");
            Keys('C', {VK_SHIFT});
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(tvqtest::ReadBytes(pictures + "/a.jpg"), "the user's other file");
            EXPECT_TRUE(fs::exists(photo));
            EXPECT_EQ(Shown(), photo);
            Close();
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(photo)}), 0);
}

TEST_F(FileCommandsInTheProgram, ShiftMMovesAndShowsTheNextF2RenamesDeleteAsksAndTrashes)
{
    const std::string a = Photo("a.jpg", RGB(200, 40, 40));
    const std::string b = Photo("b.jpg", RGB(40, 200, 40));
    const std::string c = Photo("c.jpg", RGB(40, 40, 200));
    // Not created here: the move itself has to make the folder.
    const std::string moved = home.Folder().Native("moved");
    // Read beforehand, because both originals are gone from their places when the copies are
    // compared.
    const std::string bBytes = tvqtest::ReadBytes(b);
    const std::string cBytes = tvqtest::ReadBytes(c);
    // The home trash of the private home.
    const std::string trash = home.Folder().Native("home/.local/share/Trash");
    DialogScript script;
    script
        .Then(
            [&](HWND dialog)
            {
                SetDlgItemTextW(dialog, 1038, Utf8ToUtf16(moved).c_str());
                DialogScript::Key(VK_RETURN)(dialog);
            })
        .Then(
            [&](HWND dialog)
            {
                // Typed without an extension; the file must still come out as renamed.jpg.
                SetDlgItemTextW(dialog, 712, u"renamed");
                DialogScript::Key(VK_RETURN)(dialog);
            })
        .Then(DialogScript::Key(VK_ESCAPE))  // the delete question: No
        .Then(DialogScript::Key(VK_RETURN)); // the delete question: Yes
    program.WhenIdle(
        [&]
        {
            ASSERT_EQ(Shown(), a);
            // Goes on to the middle picture, so that after the move there is a neighbour on both
            // sides and showing c, not a, proves the direction.
            Keys(VK_NEXT);
        });
    program.WhenIdle(
        [&]
        {
            ASSERT_EQ(Shown(), b);
            Keys('M', {VK_SHIFT});
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(tvqtest::ReadBytes(moved + "/b.jpg"), bBytes);
            EXPECT_FALSE(fs::exists(b));
            EXPECT_EQ(Shown(), c) << "the next one shows";
            Keys(VK_F2);
        });
    program.WhenIdle(
        [&]
        {
            const std::string renamed = home.Folder().Native("photos/renamed.jpg");
            EXPECT_TRUE(fs::exists(renamed));
            EXPECT_FALSE(fs::exists(c));
            EXPECT_EQ(Shown(), renamed);
            Keys(VK_DELETE);
        });
    program.WhenIdle(
        [&]
        {
            const std::string renamed = home.Folder().Native("photos/renamed.jpg");
            EXPECT_TRUE(fs::exists(renamed)) << "Escape keeps the file";
            // The same key again, this time met by the script's last answer, Return.
            Keys(VK_DELETE);
        });
    program.WhenIdle(
        [&]
        {
            const std::string renamed = home.Folder().Native("photos/renamed.jpg");
            EXPECT_FALSE(fs::exists(renamed));
            // The trash keeps the file under files and a record of the same name plus .trashinfo
            // under info; both must be there.
            EXPECT_EQ(tvqtest::ReadBytes(trash + "/files/renamed.jpg"), cBytes) << "intact";
            EXPECT_TRUE(fs::exists(trash + "/info/renamed.jpg.trashinfo"));
            // With b moved and the renamed c trashed, a is the one picture left in the folder.
            EXPECT_EQ(Shown(), a);
            Close();
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(a)}), 0);
}

TEST_F(FileCommandsInTheProgram, ACopyThatFailsHalfWayKeepsEveryFileAndTheProgramRuns)
{
    // The encoded file must be larger than the 256 bytes allowed further down, or the copy would
    // succeed.
    const std::string photo = Photo("big.png", RGB(10, 20, 30), 400, 300);
    const std::string target = home.Folder().Native("out");
    fs::create_directories(target);
    tvqtest::WriteBytes(target + "/big.png", "the old target");
    const std::string before = tvqtest::ReadBytes(photo);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error the program can handle.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    DialogScript script;
    script
        .Then(
            [&](HWND dialog)
            {
                SetDlgItemTextW(dialog, 1038, Utf8ToUtf16(target).c_str());
                // Only the soft limit is lowered; the hard one stays, so the old value can be set
                // again without special rights.
                rlimit limited = previous;
                limited.rlim_cur = 256;
                // The limit holds for the whole process, so it is set right before the Return that
                // starts the copy and lifted as soon as the message appears.
                setrlimit(RLIMIT_FSIZE, &limited);
                DialogScript::Key(VK_RETURN)(dialog);
            })
        .Then(DialogScript::Press(IDOK)) // the replace question: overwrite
        .Then(
            [&](HWND box)
            {
                // The message naming the file that stayed.
                setrlimit(RLIMIT_FSIZE, &previous);
                DialogScript::Key(VK_RETURN)(box);
            });
    program.WhenIdle(
        [&]
        {
            AppSettings.CopyToFileExistAction = 3;
            Keys('C', {VK_SHIFT});
        });
    program.WhenIdle(
        [&]
        {
            // Set again in case the message never came; repeating it does no harm.
            setrlimit(RLIMIT_FSIZE, &previous);
            EXPECT_EQ(tvqtest::ReadBytes(target + "/big.png"), "the old target");
            std::vector<std::string> names;
            // Lists the folder in full: a half-written file under another name would appear as a
            // second entry.
            for (const auto& item : fs::directory_iterator(target))
                names.push_back(item.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{"big.png"}) << "no partial file";
            EXPECT_EQ(tvqtest::ReadBytes(photo), before);
            EXPECT_EQ(Shown(), photo);
            Close();
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(photo)}), 0);
    // Covers a run that ended before the last step. The limit goes back before the signal handler,
    // so the default action is not in force while the limit is still low.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
}
} // namespace
