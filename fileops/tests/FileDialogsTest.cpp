// The copy, move, delete and rename commands on the viewer's file and their dialogs, driven as a
// user drives them: the replace question, the rename dialog, the move-to and copy-to dialogs, the
// delete question; the file list, the shown file, the cache and the backups checked after each.
#include "fileops/FileCommands.h"
#include "fileops/FileOperations.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "browser/FileEntry.h"
#include "fileops/PhotoBackUpHandler.h"
#include "fileops/tests/DialogScript.h"
#include "fileops/tests/FakeMediaHost.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "platform/shell/KnownFolders.h"
#include "platform/shell/Trash.h"
#include "ui/NWinApp.h"
#include "viewer/FileEntryArrays.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using mediatest::DialogScript;
using tvqtest::ReadBytes;
using tvqtest::WriteBytes;

namespace
{
// Paths are kept as UTF-8 here, while the commands under test take UTF-16.
std::u16string W(const std::string& text)
{
    return Utf8ToUtf16(text);
}

// A missing folder gives an empty list. Directory order is not fixed, so the names are sorted by
// their bytes: B.jpg comes before a.jpg, and "a (1).jpg" before a.jpg because a space is lower
// than a dot.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    if (!fs::exists(folder))
        return names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Adds to the fake host what the file commands ask of the browser and the thumbnail cache. The
// answers come from fields that a test sets, and the calls are recorded in order; the file times
// and sizes passed along are ignored.
class RecordingHost : public mediatest::FakeHost
{
public:
    void ShowNotify(const char* picture) override { notices.emplace_back(picture); }
    void FollowThumbnail(const WCHAR* oldPath, const FILETIME&, ULONGLONG, const WCHAR* newPath) override
    {
        followed.emplace_back(Utf16ToUtf8(oldPath), Utf16ToUtf8(newPath));
    }
    void ForgetThumbnail(const WCHAR* path, const FILETIME&, ULONGLONG) override
    {
        forgotten.push_back(Utf16ToUtf8(path));
    }
    bool BrowserPanesShown() override { return panes; }
    // Whatever the caller had in paths is replaced, so an empty selection gives an empty list.
    void BrowserSelection(std::vector<NString>& paths) override
    {
        paths.clear();
        for (const std::string& path : selection)
            paths.emplace_back(Utf8ToUtf16(path).c_str());
    }
    bool FolderTreeHasFocus() override { return treeFocus; }
    bool panes = false, treeFocus = false;
    std::vector<std::string> selection;
    std::vector<std::string> notices;
    std::vector<std::pair<std::string, std::string>> followed;
    std::vector<std::string> forgotten;
};

// A global, because a window procedure is a plain function without access to the fixture. SetUp
// empties it, and commands posted to the owner appear in it after Flush or a modal loop has
// dispatched them.
std::vector<UINT> ownerCommands;
LRESULT CALLBACK FileOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        ownerCommands.push_back(LOWORD(wParam));
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test a temporary home, a photo folder, a destination and a hidden owner window, and
// connects the recording host and the backups to the program's global state. Tests set up files
// with Photo or ShowFolder, run a command with a DialogScript for its dialogs, then compare the
// disk, Listed, Shown and the host's records.
class FileCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        ResetSettings();
        ResetViewerState();
        RegisterBuiltInFormats();
        SetMediaHost(&host);
        SetPhotoBackUps(&backups);
        AppSettings.PhotoBackupBaseFolder[0] = 0;
        for (const char* name : {"home/.config", "home/.local/share", "photos", "tmp", "dst"})
            fs::create_directories(folder.Native(name));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = FileOwnerProc;
        wc.lpszClassName = u"TvqFileCommandsOwner";
        // From the second test on in one run the class is already registered and this call fails;
        // the window below then uses the existing class, so the result is not tested.
        RegisterClassExW(&wc);
        ownerCommands.clear();
        MainHwnd = CreateWindowExW(0, u"TvqFileCommandsOwner", u"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                   nullptr, nullptr, nullptr, nullptr);
    }
    // The settings, list, image and window are globals that outlive the fixture. The media is
    // closed first, while the list, the host and the main window are still in place.
    void TearDown() override
    {
        SetReplaceQuestion(nullptr);
        Main_CloseMedia();
        delete[] FileList;
        FileList = nullptr;
        FileCount = 0;
        CurrentFileIndex = 0;
        SetPhotoBackUps(nullptr);
        SetMediaHost(nullptr);
        DestroyWindow(MainHwnd);
        MainHwnd = nullptr;
    }
    std::string Native(const std::string& name) const { return folder.Native(name); }
    // Writes a real picture, since the viewer must be able to open it, and returns its full path.
    // Different colours or sizes let a test tell two pictures apart.
    std::string Photo(const std::string& name, COLORREF colour = RGB(30, 120, 200), int w = 20, int h = 16)
    {
        NImage picture(w, h, 24, colour);
        const std::string path = Native("photos/" + name);
        EXPECT_EQ(SaveImageFile(&picture, W(path).c_str(), 0, nullptr), kImageFileNoError);
        return path;
    }
    // The folder's pictures in FileList, the one of the index shown.
    void ShowFolder(const std::vector<std::string>& names, int shown)
    {
        for (const std::string& name : names)
        {
            FileEntry entry;
            const std::u16string path = W(Photo(name));
            // The copy writes no terminator, so the path ends properly because the rest of the new
            // entry's Path is zero.
            std::copy(path.begin(), path.end(), entry.Path);
            entry.Size = fs::file_size(Native("photos/" + name));
            ASSERT_TRUE(AppendFileEntry(FileList, entry, FileCount));
        }
        CurrentFileIndex = shown;
        Main_OpenMedia(FileList[shown].Path);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_NE(CurrentImage, nullptr);
    }
    // Gives an empty text when nothing is loaded, so a test can compare it without checking
    // CurrentImage first.
    static std::string Shown()
    {
        return CurrentImage && CurrentImage->GetFileName() ? Utf16ToUtf8(CurrentImage->GetFileName()) : "";
    }
    static std::vector<std::string> Listed()
    {
        std::vector<std::string> paths;
        for (int i = 0; i < FileCount; ++i)
            paths.push_back(Utf16ToUtf8(FileList[i].Path));
        return paths;
    }
    // Sends rather than posts: the button's handler, with any box it opens, has finished when this
    // returns. DialogScript::Press posts and returns at once.
    static void Click(HWND dialog, int id)
    {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
    // Dispatches what the commands have posted to the owner window; without it FileOwnerProc would
    // not yet have seen those messages.
    static void Flush()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }

    // Must stay the first member: the environment entries below call folder.Native while they are
    // being constructed, and members are built in the order of declaration.
    tvqtest::TestFolder folder;
    tvqtest::ScopedEnv home{"HOME", folder.Native("home")};
    tvqtest::ScopedEnv config{"XDG_CONFIG_HOME", folder.Native("home/.config")};
    tvqtest::ScopedEnv data{"XDG_DATA_HOME", folder.Native("home/.local/share")};
    tvqtest::ScopedEnv tmp{"TMPDIR", folder.Native("tmp")};
    std::unique_ptr<NWinApp> app;
    RecordingHost host;
    PhotoBackUpHandler backups;
};

// ---- The replace question

TEST_F(FileCommandsTest, TheReplaceQuestionAnswersByButtonAndKey)
{
    // The target only has to exist for the question to be asked; its contents need not be a
    // picture.
    const std::string source = Photo("a.jpg", RGB(200, 0, 0), 40, 30);
    WriteBytes(Native("dst/a.jpg"), "not a picture");
    // A way to answer, whether several files are under way, and the result expected. Enter
    // overwrites, while Escape and closing the window both skip this one file.
    struct Case
    {
        DialogScript::Step step;
        bool multiple;
        int answer;
    } cases[] = {{DialogScript::Key(VK_RETURN), false, kReplaceOverwrite},
                 {DialogScript::Key(VK_ESCAPE), false, kReplaceSkip},
                 {DialogScript::Press(1047), false, kReplaceRename},
                 {DialogScript::Press(1051), true, kReplaceOverwriteAll},
                 {DialogScript::Press(1063), true, kReplaceRenameAll},
                 {DialogScript::Press(1048), true, kReplaceSkipAll},
                 {[](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); }, true, kReplaceSkip}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        // A new script for each case, as its destructor checks that the step has run.
        DialogScript script;
        script.Then(
            [&](HWND dialog)
            {
                // The three answers for all files are enabled exactly when more files may follow.
                for (int id : {1051, 1063, 1048})
                    EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE, c.multiple) << id;
                // DialogScript::Text returns one shared buffer, so the left text is copied to a
                // string before the right one is fetched.
                const std::string left = Utf16ToUtf8(DialogScript::Text(dialog, 1038));
                EXPECT_NE(left.find(Native("dst/a.jpg")), std::string::npos) << left;
                const std::string right = Utf16ToUtf8(DialogScript::Text(dialog, 1039));
                EXPECT_NE(right.find(source), std::string::npos) << right;
                // Comes last because it ends the dialog, after which the controls could no longer
                // be read.
                c.step(dialog);
            });
        EXPECT_EQ(AskReplaceFile(MainHwnd, W(source).c_str(), W(Native("dst/a.jpg")).c_str(), c.multiple),
                  c.answer);
    }
}

TEST_F(FileCommandsTest, TheReplaceQuestionShowsBothFilesSmallPictureAtItsSizeAndNoPictureBlack)
{
    // The incoming picture of 40 by 30 is smaller than the 50 by 50 square, so it must keep its
    // size. The target cannot be decoded and must get the full square in black.
    const std::string source = Photo("a.jpg", RGB(200, 0, 0), 40, 30);
    WriteBytes(Native("dst/a.jpg"), "not a picture");
    ReplaceFileDlg dialog(MainHwnd, W(source).c_str(), W(Native("dst/a.jpg")).c_str(), false);
    DialogScript script;
    script.Then(
        [&](HWND window)
        {
            dialog.PaintThumbnails();
            // Side 0 is the file already at the target, side 1 the one that would replace it.
            const ReplaceFileDlg::Side& target = dialog.SideOf(0);
            const ReplaceFileDlg::Side& incoming = dialog.SideOf(1);
            EXPECT_EQ(target.thumbnail.width, 50);
            EXPECT_EQ(target.thumbnail.height, 50);
            ASSERT_NE(target.thumbnail.Row(25), nullptr);
            // Bytes 75 to 77 of row 25 are the pixel in column 25 at three bytes a pixel, so this
            // looks at the middle of the square. Combining them with or gives 0 only if all three
            // are 0.
            EXPECT_EQ(
                target.thumbnail.Row(25)[75] | target.thumbnail.Row(25)[76] | target.thumbnail.Row(25)[77], 0)
                << "black square";
            // The length in bytes of "not a picture", which shows that the size comes from the
            // file even though no image could be read.
            EXPECT_EQ(target.size, 13u);
            EXPECT_EQ(incoming.thumbnail.width, 40);
            EXPECT_EQ(incoming.thumbnail.height, 30);
            EXPECT_NE(SendDlgItemMessageW(window, 1326, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
    EXPECT_EQ(dialog.DoModal(), kReplaceSkip);
}

// ---- Copy and move of the viewer's file

TEST_F(FileCommandsTest, MovingTheMiddleFileShowsTheNextAndTheLastClosesTheViewer)
{
    // The list shrinks from a, b, c with index 1 shown to a, c, where index 1 is now c. The later
    // moves take c, then a. No script is set up, as no dialog is expected on the way.
    ShowFolder({"a.jpg", "b.jpg", "c.jpg"}, 1);
    // The backup is made before the move, so that it can be looked up afterwards under the new
    // path.
    ASSERT_TRUE(backups.BackupFile(W(Native("photos/b.jpg")).c_str()));
    EXPECT_TRUE(MoveFilesToFolder(W(Native("dst")).c_str()));
    EXPECT_EQ(Names(Native("dst")), std::vector<std::string>{"b.jpg"});
    EXPECT_EQ(Listed(), (std::vector<std::string>{Native("photos/a.jpg"), Native("photos/c.jpg")}));
    EXPECT_EQ(Shown(), Native("photos/c.jpg"));
    EXPECT_TRUE(backups.HasBackups(W(Native("dst/b.jpg")).c_str())) << "the backups follow";
    // Checked after the first move, while the record holds just one pair of old and new path.
    EXPECT_EQ(host.followed, (std::vector<std::pair<std::string, std::string>>{
                                 {Native("photos/b.jpg"), Native("dst/b.jpg")}}));
    // The last of the list: the one before shows; then the only one left closes the viewer.
    EXPECT_TRUE(MoveFilesToFolder(W(Native("dst")).c_str()));
    EXPECT_EQ(Shown(), Native("photos/a.jpg"));
    EXPECT_TRUE(MoveFilesToFolder(W(Native("dst")).c_str()));
    EXPECT_EQ(CurrentImage, nullptr);
    EXPECT_EQ(FileCount, 0);
    EXPECT_EQ(Names(Native("dst")), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

TEST_F(FileCommandsTest, AMoveThatFailsKeepsTheFileTheListTheBackupsAndTellsWhy)
{
    ShowFolder({"a.jpg", "b.jpg"}, 0);
    ASSERT_TRUE(backups.BackupFile(W(Native("photos/a.jpg")).c_str()));
    // A plain file stands where a folder is needed, so the target blocked/inner cannot be created
    // and the move has to fail.
    WriteBytes(Native("blocked"), "a file where the folder should be");
    const std::string before = ReadBytes(Native("photos/a.jpg"));
    int told = 0;
    DialogScript script;
    // The failure opens a message box; this step counts it and closes it. Without the step the
    // script would report an unexpected window.
    script.Then(
        [&](HWND box)
        {
            ++told;
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
    EXPECT_FALSE(MoveFilesToFolder(W(Native("blocked/inner")).c_str()));
    EXPECT_EQ(ReadBytes(Native("photos/a.jpg")), before);
    EXPECT_EQ(Listed(), (std::vector<std::string>{Native("photos/a.jpg"), Native("photos/b.jpg")}));
    EXPECT_EQ(Shown(), Native("photos/a.jpg"));
    EXPECT_TRUE(backups.HasBackups(W(Native("photos/a.jpg")).c_str()));
    EXPECT_TRUE(host.followed.empty());
    EXPECT_EQ(told, 1) << "the failure is shown";
}

TEST_F(FileCommandsTest, CopyingOntoAnExistingNameAsksAndEscapeKeepsBoth)
{
    // The setting makes the copy ask instead of settling the clash itself, and Escape then skips
    // the file. The destination must keep its old bytes, and the source stays.
    ShowFolder({"a.jpg"}, 0);
    WriteBytes(Native("dst/a.jpg"), "existing");
    AppSettings.CopyToFileExistAction = kFileExistAskUser;
    DialogScript script;
    script.Then(DialogScript::Key(VK_ESCAPE));
    EXPECT_FALSE(CopyFilesToFolder(W(Native("dst")).c_str())) << "skipped is not all done";
    EXPECT_EQ(ReadBytes(Native("dst/a.jpg")), "existing");
    EXPECT_TRUE(fs::exists(Native("photos/a.jpg")));
    // Rename gives the copy a name of its own.
    DialogScript again;
    // The first script has used its step, and the newer one now receives the windows. Its one step
    // answers with a name for the copy, so nothing is skipped and the copy returns true.
    again.Then(DialogScript::Press(1047));
    EXPECT_TRUE(CopyFilesToFolder(W(Native("dst")).c_str()));
    EXPECT_EQ(Names(Native("dst")), (std::vector<std::string>{"a (1).jpg", "a.jpg"}));
    EXPECT_EQ(ReadBytes(Native("dst/a (1).jpg")), ReadBytes(Native("photos/a.jpg")));
    EXPECT_EQ(Listed(), std::vector<std::string>{Native("photos/a.jpg")}) << "a copy changes no list";
}

TEST_F(FileCommandsTest, AMoveOfTheChangedShownFileAsksFirstAndCancelLeavesIt)
{
    // Two steps in the undo history make the shown picture count as changed, which the assertion
    // confirms before the move is tried. The move must then ask, and Escape has to stop it before
    // any file is touched.
    ShowFolder({"a.jpg", "b.jpg"}, 0);
    host.UndoHistory().Init();
    host.UndoHistory().AddFirstStep(CurrentImage->image, nullptr);
    host.UndoHistory().AddStep(CurrentImage->image, nullptr);
    ASSERT_TRUE(host.UndoHistory().CanUndo());
    DialogScript script;
    script.Then(DialogScript::Key(VK_ESCAPE));
    EXPECT_FALSE(MoveFilesToFolder(W(Native("dst")).c_str()));
    EXPECT_TRUE(fs::exists(Native("photos/a.jpg")));
    EXPECT_EQ(Shown(), Native("photos/a.jpg"));
    EXPECT_TRUE(Names(Native("dst")).empty());
    // Clears the changes, so that TearDown closes a picture with nothing to undo.
    host.UndoHistory().Clear();
}

// ---- Delete

TEST_F(FileCommandsTest, DeleteAsksTrashesTheFileIntactAndShowsTheNext)
{
    // Three deletions in a row: one cancelled, one confirmed and one without a question. The bytes
    // are kept for comparison with the file in the trash.
    ShowFolder({"a.jpg", "b.jpg"}, 0);
    ASSERT_TRUE(backups.BackupFile(W(Native("photos/a.jpg")).c_str()));
    const std::string bytes = ReadBytes(Native("photos/a.jpg"));
    {
        // The block ends the script before the next one starts, so its hooks are gone and its
        // check that the step ran belongs to this deletion.
        DialogScript script;
        script.Then(DialogScript::Key(VK_ESCAPE));
        EXPECT_FALSE(DeleteFilesConfirmed(false));
        EXPECT_TRUE(fs::exists(Native("photos/a.jpg")));
        EXPECT_TRUE(backups.HasBackups(W(Native("photos/a.jpg")).c_str()));
    }
    {
        DialogScript script;
        script.Then(DialogScript::Key(VK_RETURN));
        EXPECT_TRUE(DeleteFilesConfirmed(false));
    }
    EXPECT_FALSE(fs::exists(Native("photos/a.jpg")));
    const std::string trash = Utf16ToUtf8(GetTrashFolderFor(W(Native("photos")).c_str()));
    // The trash keeps the file itself under files and a text record with its old path and deletion
    // date under info, both by the same name.
    EXPECT_EQ(ReadBytes(trash + "/files/a.jpg"), bytes);
    const std::string info = ReadBytes(trash + "/info/a.jpg.trashinfo");
    EXPECT_NE(info.find("Path="), std::string::npos);
    EXPECT_NE(info.find("DeletionDate="), std::string::npos);
    // Deleting drops the backups, unlike a move, which takes them along to the new path.
    EXPECT_FALSE(backups.HasBackups(W(Native("photos/a.jpg")).c_str()));
    EXPECT_EQ(Shown(), Native("photos/b.jpg"));
    EXPECT_EQ(host.forgotten, std::vector<std::string>{Native("photos/a.jpg")});
    EXPECT_EQ(host.notices, std::vector<std::string>{"NotifyDelete"});
    // Without the question (Shift): nothing asked, the last file gone, the viewer empty.
    EXPECT_TRUE(DeleteFilesConfirmed(true));
    EXPECT_EQ(CurrentImage, nullptr);
    EXPECT_EQ(FileCount, 0);
}

TEST_F(FileCommandsTest, DeletingASameNamedFileElsewhereLeavesTheShownOneAndNamesAreLiteral)
{
    // The star is part of a real file name. Read as a pattern, a*.jpg would match ab.jpg as well
    // and delete the picture being shown.
    ShowFolder({"a*.jpg", "ab.jpg"}, 1);
    fs::create_directories(Native("other"));
    WriteBytes(Native("other/ab.jpg"), "another");
    // The shown file has the same name in another folder, so the viewer must compare whole paths
    // before it closes anything.
    EXPECT_EQ(DeleteSingleFile(W(Native("other/ab.jpg")).c_str(), true), 1);
    EXPECT_EQ(Shown(), Native("photos/ab.jpg"));
    EXPECT_EQ(DeleteSingleFile(W(Native("photos/a*.jpg")).c_str(), true), 1);
    EXPECT_EQ(Names(Native("photos")), std::vector<std::string>{"ab.jpg"});
    EXPECT_EQ(Shown(), Native("photos/ab.jpg"));
}

// ---- Rename

TEST_F(FileCommandsTest, RenameRefusesWhatItMustAndRenamesTheRest)
{
    // The first three names are refused without a message. Names that are taken, b and B, and the
    // file's own unchanged name are refused with one box. A change from a to A is a real rename,
    // and a single percent sign is allowed where a double one is not.
    struct Case
    {
        const char* name;
        const char* extension;
        bool renamed;
        int boxes; // messages shown
        const char* result;
    } cases[] = {
        {"%%x", "jpg", false, 0, nullptr},
        {"a:b", "jpg", false, 0, nullptr},
        {"", "jpg", false, 0, nullptr},
        {"b", "jpg", false, 1, nullptr},
        {"B", "jpg", false, 1, nullptr},
        {"a", "jpg", false, 1, nullptr},
        {"%x", "jpg", true, 0, "%x.jpg"},
        {"A", "jpg", true, 0, "A.jpg"},
        {"new name", "png", true, 0, "new name.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each round starts from the same three files and an empty list, since a successful rename
        // changes both. The files b.jpg and B.jpg have to exist side by side, so the test needs a
        // file system that tells case apart.
        fs::remove_all(Native("photos"));
        fs::create_directories(Native("photos"));
        delete[] FileList;
        FileList = nullptr;
        FileCount = 0;
        host.followed.clear();
        ShowFolder({"a.jpg", "b.jpg", "B.jpg"}, 0);
        ASSERT_TRUE(backups.BackupFile(W(Native("photos/a.jpg")).c_str()));
        int boxes = 0;
        DialogScript script;
        script.Then(
            [&](HWND dialog)
            {
                // Fields 1038 and 1040 show the old name and extension; 712 and 1039 take the new
                // ones.
                EXPECT_EQ(Utf16ToUtf8(DialogScript::Text(dialog, 1038)), "a");
                EXPECT_EQ(Utf16ToUtf8(DialogScript::Text(dialog, 1040)), "jpg");
                SetDlgItemTextW(dialog, 712, W(c.name).c_str());
                SetDlgItemTextW(dialog, 1039, W(c.extension).c_str());
                // Click returns after any message box has been closed, so the steps added below
                // run inside this call, before the Cancel that follows.
                Click(dialog, IDOK);
                // A refused name leaves the dialog open, and the step must end it. After a
                // successful rename it has already ended.
                if (!c.renamed)
                    Click(dialog, IDCANCEL);
            });
        // These steps follow the dialog's own because the boxes open after it. In cases without a
        // box nothing is added, so an unexpected one would fail the test.
        for (int i = 0; i < c.boxes; ++i)
            script.Then(
                [&](HWND box)
                {
                    ++boxes;
                    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                });
        EXPECT_EQ(RenameDlg(MainHwnd).DoModal(), c.renamed ? 1 : 0);
        EXPECT_EQ(boxes, c.boxes);
        if (c.renamed)
        {
            const std::string target = Native("photos/") + c.result;
            EXPECT_TRUE(fs::exists(target));
            EXPECT_FALSE(fs::exists(Native("photos/a.jpg")));
            // The entry keeps its place in the list and takes the new path.
            EXPECT_EQ(Listed()[0], target);
            EXPECT_EQ(Shown(), target);
            EXPECT_TRUE(backups.HasBackups(W(target).c_str()));
            EXPECT_EQ(host.followed.size(), 1u);
        }
        else
        {
            // Capital letters sort first by byte value, which puts B.jpg in front.
            EXPECT_EQ(Names(Native("photos")), (std::vector<std::string>{"B.jpg", "a.jpg", "b.jpg"}));
            EXPECT_EQ(Listed()[0], Native("photos/a.jpg"));
        }
        // Closes the picture before the next round deletes its folder and list.
        Main_CloseMedia();
    }
}

// ---- Move-to and copy-to dialogs

TEST_F(FileCommandsTest, TheHistoryKeepsFiftyAndTheDestinationGoesOnTop)
{
    // Three ways out of the move dialog with an overfull history: OK with the offered first entry,
    // Cancel, and OK with a folder not in the list. All three must leave 50 entries.
    struct Case
    {
        const char* what;
        int button;
        bool typed;
    } cases[] = {
        {"ok on the first entry", IDOK, false}, {"cancel", IDCANCEL, false}, {"a typed folder", IDOK, true}};
    fs::create_directories(Native("h"));
    const std::string first = Native("h/1");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ShowFolder({"a.jpg"}, 0);
        AppSettings.MoveToDir.clear();
        // Sixty entries, ten over the limit. They are only texts: the folder h/1 does not exist
        // yet, and the move in the first case has to create it.
        for (int i = 1; i <= 60; ++i)
            AppSettings.MoveToDir.emplace_back(W(Native("h/" + std::to_string(i))).c_str());
        AppSettings.MoveToDirCount = 60;
        const std::string destination = c.typed ? Native("dst") : first;
        DialogScript script;
        script.Then(
            [&](HWND dialog)
            {
                EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1038));
                EXPECT_EQ(Utf16ToUtf8(DialogScript::Text(dialog, 1038)), first);
                // The limit applies when the history is saved, not when it is loaded, so the list
                // still shows all 60.
                EXPECT_EQ(SendDlgItemMessageW(dialog, 1089, LB_GETCOUNT, 0, 0), 60);
                if (c.typed)
                    SetDlgItemTextW(dialog, 1038, W(destination).c_str());
                Click(dialog, c.button);
            });
        MoveToDlg(MainHwnd).DoModal();
        EXPECT_EQ(AppSettings.MoveToDirCount, 50);
        ASSERT_EQ(AppSettings.MoveToDir.size(), 50u);
        EXPECT_EQ(Utf16ToUtf8(static_cast<const WCHAR*>(AppSettings.MoveToDir[0])),
                  c.typed ? destination : first);
        // With a typed folder the list grows to 61. The new one takes place 0, the former first
        // moves to 1, and the last eleven are cut.
        if (c.typed)
        {
            EXPECT_EQ(Utf16ToUtf8(static_cast<const WCHAR*>(AppSettings.MoveToDir[1])), first);
        }
        // The dialog runs the transfer before DoModal returns, so the file is already there. The
        // destination is then removed, so that it holds nothing from this case later on.
        if (c.button == IDOK)
        {
            EXPECT_EQ(Names(destination), std::vector<std::string>{"a.jpg"});
            EXPECT_EQ(host.notices.back(), "NotifyOK");
            fs::remove_all(destination);
        }
        else
        {
            EXPECT_TRUE(fs::exists(Native("photos/a.jpg")));
        }
        Main_CloseMedia();
        // Puts the list and the photo folder back to empty, because ShowFolder in the next round
        // appends to the list and writes a.jpg anew.
        delete[] FileList;
        FileList = nullptr;
        FileCount = 0;
        fs::remove_all(Native("photos"));
        fs::create_directories(Native("photos"));
    }
}

TEST_F(FileCommandsTest, CancelKeepsRemovalsAndAnEmptyDestinationIsRefused)
{
    // Starts with /one, /two, /three. Removing /two leaves /one, /three; moving /three up and down
    // again restores that order, and this is the history that Cancel must save.
    ShowFolder({"a.jpg"}, 0);
    AppSettings.CopyToDir = {NString(u"/one"), NString(u"/two"), NString(u"/three")};
    AppSettings.CopyToDirCount = 3;
    DialogScript script;
    script.Then(
        [&](HWND dialog)
        {
            HWND list = GetDlgItem(dialog, 1089);
            // The dialog opens with its first entry selected. That is cleared first, or the remove
            // button would delete /one together with /two.
            SendMessageW(list, LB_SETSEL, FALSE, -1);
            SendMessageW(list, LB_SETSEL, TRUE, 1);
            Click(dialog, 1052);
            EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
            // "/three" moves up, then down again; the selection goes with it.
            SendMessageW(list, LB_SETSEL, TRUE, 1);
            Click(dialog, 1053);
            WCHAR text[64] = {};
            SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
            EXPECT_EQ(std::u16string(text), u"/three");
            EXPECT_GT(SendMessageW(list, LB_GETSEL, 0, 0), 0);
            Click(dialog, 1054);
            SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
            EXPECT_EQ(std::u16string(text), u"/three");
            // Cancel puts the caret's entry on top: the first stays first.
            SendMessageW(list, LB_SETCARETINDEX, 0, FALSE);
            // The empty edit makes OnOK beep and return without ending the dialog, so the window
            // is still there for the Cancel.
            SetDlgItemTextW(dialog, 1038, u"");
            Click(dialog, IDOK);
            EXPECT_TRUE(IsWindow(dialog));
            Click(dialog, IDCANCEL);
        });
    EXPECT_EQ(CopyToDlg(MainHwnd).DoModal(), 0);
    ASSERT_EQ(AppSettings.CopyToDir.size(), 2u);
    EXPECT_EQ(Utf16ToUtf8(static_cast<const WCHAR*>(AppSettings.CopyToDir[0])), "/one");
    EXPECT_EQ(Utf16ToUtf8(static_cast<const WCHAR*>(AppSettings.CopyToDir[1])), "/three");
    // Neither the refused OK nor the Cancel may copy the file or show a notice.
    EXPECT_TRUE(host.notices.empty());
    EXPECT_TRUE(Names(Native("dst")).empty());
}

TEST_F(FileCommandsTest, WithoutHistoryThePicturesFolderAndOkCopiesThere)
{
    // With no history the dialog offers the Pictures folder. The test asks for the same folder
    // through the same call, so it does not depend on where that folder lies.
    ShowFolder({"a.jpg"}, 0);
    AppSettings.CopyToDir.clear();
    AppSettings.CopyToDirCount = 0;
    WCHAR pictures[MAX_PATH] = {};
    ASSERT_TRUE(
        SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, 0, pictures)));
    DialogScript script;
    script.Then(
        [&](HWND dialog)
        {
            EXPECT_EQ(std::u16string(DialogScript::Text(dialog, 1038)), std::u16string(pictures));
            // The temporary home has no cloud service set up, so the buttons are disabled and
            // their labels are built from the service's name and the fallback text.
            for (int id : {1056, 1058, 1059})
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, id)));
            EXPECT_EQ(std::u16string(DialogScript::Text(dialog, 1056)), u"Dropbox (not installed)");
            EXPECT_EQ(std::u16string(DialogScript::Text(dialog, 1058)), u"Google Drive (not installed)");
            EXPECT_EQ(std::u16string(DialogScript::Text(dialog, 1059)), u"OneDrive (not installed)");
            Click(dialog, IDOK);
        });
    CopyToDlg(MainHwnd).DoModal();
    const std::string copied = Utf16ToUtf8(pictures) + "/a.jpg";
    EXPECT_EQ(ReadBytes(copied), ReadBytes(Native("photos/a.jpg")));
    // The folder was not in the empty list, so OK inserts it and it becomes the whole history.
    ASSERT_EQ(AppSettings.CopyToDir.size(), 1u);
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(AppSettings.CopyToDir[0])), std::u16string(pictures));
    EXPECT_EQ(host.notices, std::vector<std::string>{"NotifyOK"});
}

TEST_F(FileCommandsTest, ACloudClickMovesIntoTheProductsFolderAndLeavesTheHistory)
{
    // Makes Dropbox look installed: its info.json in the home folder names the folder that the
    // dialog should find.
    fs::create_directories(Native("home/.dropbox"));
    fs::create_directories(Native("Dropbox"));
    WriteBytes(Native("home/.dropbox/info.json"),
               "{\"personal\": {\"path\": \"" + Native("Dropbox") + "\"}}");
    ShowFolder({"a.jpg", "b.jpg"}, 0);
    AppSettings.MoveToDir = {NString(u"/kept")};
    AppSettings.MoveToDirCount = 1;
    DialogScript script;
    script.Then(
        [&](HWND dialog)
        {
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1056)));
            Click(dialog, 1056);
        });
    // A cloud click ends the dialog with 1, like OK. The subfolder did not exist before, so the
    // click has created it as well.
    EXPECT_EQ(MoveToDlg(MainHwnd).DoModal(), 1);
    EXPECT_EQ(Names(Native("Dropbox/Orvanta Vistrel Quelt")), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(Shown(), Native("photos/b.jpg"));
    // CloudTarget does not save the list, so the history is still the one entry set above, without
    // the cloud folder.
    ASSERT_EQ(AppSettings.MoveToDir.size(), 1u);
    EXPECT_EQ(Utf16ToUtf8(static_cast<const WCHAR*>(AppSettings.MoveToDir[0])), "/kept");
}
// ---- With the browser in front: its selection

TEST_F(FileCommandsTest, TheBrowsersSelectionAsksOnceForAllAndRenamesTheSecondUnasked)
{
    // With the browser open and its panes shown, the commands work on its selection; nothing is
    // loaded into FileList or the viewer here.
    host.browserOpen = true;
    host.panes = true;
    host.selection = {Photo("a.jpg"), Photo("b.jpg")};
    WriteBytes(Native("dst/a.jpg"), "old a");
    WriteBytes(Native("dst/b.jpg"), "old b");
    AppSettings.CopyToFileExistAction = kFileExistAskUser;
    DialogScript script;
    // One step for two clashes: the answer to rename all must also settle b.jpg, and a second
    // question would fail as a window with no step left.
    script.Then(
        [](HWND dialog)
        {
            for (int id : {1051, 1063, 1048})
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1063, BN_CLICKED), 0);
        });
    EXPECT_TRUE(CopyFilesToFolder(W(Native("dst")).c_str()));
    EXPECT_EQ(Names(Native("dst")), (std::vector<std::string>{"a (1).jpg", "a.jpg", "b (1).jpg", "b.jpg"}));
    EXPECT_EQ(ReadBytes(Native("dst/a.jpg")), "old a");
}

TEST_F(FileCommandsTest, CacheRecordsFollowAFolderMovedThreeLevelsDeep)
{
    // One folder is selected, but the cache keeps records by file. The move therefore has to
    // report the files inside it, however deep, with their old and new paths.
    host.browserOpen = true;
    host.panes = true;
    fs::create_directories(Native("photos/F/one/two/three"));
    WriteBytes(Native("photos/F/top.jpg"), "top");
    WriteBytes(Native("photos/F/one/two/three/deep.jpg"), "deep");
    host.selection = {Native("photos/F")};
    EXPECT_TRUE(MoveFilesToFolder(W(Native("dst")).c_str()));
    // Sorted because the order in which the folder is walked does not matter; "one" then comes
    // before "top".
    std::sort(host.followed.begin(), host.followed.end());
    EXPECT_EQ(host.followed,
              (std::vector<std::pair<std::string, std::string>>{
                  {Native("photos/F/one/two/three/deep.jpg"), Native("dst/F/one/two/three/deep.jpg")},
                  {Native("photos/F/top.jpg"), Native("dst/F/top.jpg")}}));
    EXPECT_EQ(ReadBytes(Native("dst/F/one/two/three/deep.jpg")), "deep");
    // The command is posted to the owner, so it has to be dispatched before ownerCommands can show
    // it.
    Flush();
    EXPECT_NE(std::find(ownerCommands.begin(), ownerCommands.end(), 40107u), ownerCommands.end())
        << "the browser lists the folder again";
}

TEST_F(FileCommandsTest, DeleteWithTheTreeFocusedDeletesItsFolderInsteadAndASelectionGoesToTheTrash)
{
    // With the focus in the folder tree the selected files must stay: the command posts 40746 to
    // the owner and returns false. The comparison with a list of one also shows that nothing else
    // was posted.
    host.browserOpen = true;
    host.panes = true;
    host.selection = {Photo("a.jpg"), Photo("b.jpg")};
    host.treeFocus = true;
    EXPECT_FALSE(DeleteFilesConfirmed(true));
    Flush();
    EXPECT_EQ(ownerCommands, std::vector<UINT>{40746u});
    EXPECT_TRUE(fs::exists(Native("photos/a.jpg")));
    host.treeFocus = false;
    // The focus is away from the tree now, so the same call deletes the selection. A single step
    // answers for both files.
    DialogScript script;
    script.Then(DialogScript::Key(VK_RETURN));
    EXPECT_TRUE(DeleteFilesConfirmed(false));
    EXPECT_TRUE(Names(Native("photos")).empty());
    const std::string trash = Utf16ToUtf8(GetTrashFolderFor(W(Native("photos")).c_str()));
    EXPECT_EQ(Names(trash + "/files"), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST_F(FileCommandsTest, RenamingAFolderIgnoresTheExtensionField)
{
    // The folder's name contains a dot, but 2024 is not an extension: the whole name has to appear
    // in the name field.
    host.browserOpen = true;
    host.panes = true;
    fs::create_directories(Native("photos/Holiday.2024"));
    host.selection = {Native("photos/Holiday.2024")};
    DialogScript script;
    script.Then(
        [](HWND dialog)
        {
            EXPECT_EQ(Utf16ToUtf8(DialogScript::Text(dialog, 1038)), "Holiday.2024");
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1039)));
            SetDlgItemTextW(dialog, 712, u"Summer");
            // Setting the text works on a disabled field too. The result must be Summer, without
            // this text added to it.
            SetDlgItemTextW(dialog, 1039, u"ignored");
            Click(dialog, IDOK);
        });
    EXPECT_EQ(RenameDlg(MainHwnd).DoModal(), 1);
    EXPECT_EQ(Names(Native("photos")), std::vector<std::string>{"Summer"});
}
// ---- Pasted files and the single-path helpers

TEST_F(FileCommandsTest, TwoPastedSourcesOfOneNameEndAsTwoFilesAndTheirBackupsFollow)
{
    // The setting says overwrite, yet the second x.jpg may not replace the first, which arrived in
    // the same paste. It gets the name x (1).jpg, and its backup has to be found under that name.
    fs::create_directories(Native("one"));
    fs::create_directories(Native("two"));
    WriteBytes(Native("one/x.jpg"), "first");
    WriteBytes(Native("two/x.jpg"), "second");
    ASSERT_TRUE(backups.BackupFile(W(Native("two/x.jpg")).c_str()));
    AppSettings.CopyToFileExistAction = kFileExistOverwrite;
    EXPECT_TRUE(PasteFilesToFolder(
        W(Native("dst")).c_str(),
        {NString(W(Native("one/x.jpg")).c_str()), NString(W(Native("two/x.jpg")).c_str())}, true));
    EXPECT_EQ(ReadBytes(Native("dst/x.jpg")), "first");
    EXPECT_EQ(ReadBytes(Native("dst/x (1).jpg")), "second");
    EXPECT_TRUE(backups.HasBackups(W(Native("dst/x (1).jpg")).c_str()));
    // An empty list of sources counts as not done.
    EXPECT_FALSE(PasteFilesToFolder(W(Native("dst")).c_str(), {}, false));
}

TEST_F(FileCommandsTest, TheSinglePathHelpersCopyMoveAndTrashOrTellWhy)
{
    // The helpers take the destination folder first and the source second. The first pair shows
    // that a folder is copied with its contents.
    fs::create_directories(Native("photos/F"));
    WriteBytes(Native("photos/F/a.jpg"), "a");
    WriteBytes(Native("photos/b.jpg"), "b");
    EXPECT_TRUE(CopyPathToFolder(W(Native("dst")).c_str(), W(Native("photos/F")).c_str(), MainHwnd));
    EXPECT_EQ(ReadBytes(Native("dst/F/a.jpg")), "a");
    EXPECT_TRUE(MovePathToFolder(W(Native("dst")).c_str(), W(Native("photos/b.jpg")).c_str(), MainHwnd));
    EXPECT_EQ(ReadBytes(Native("dst/b.jpg")), "b");
    EXPECT_TRUE(RecyclePath(W(Native("dst/b.jpg")).c_str(), MainHwnd));
    EXPECT_FALSE(fs::exists(Native("dst/b.jpg")));
    int told = 0;
    // Created only now, so the three successful calls above ran without a script. The source
    // gone.jpg does not exist, and the failed move must open one box and return false.
    DialogScript script;
    script.Then(
        [&](HWND box)
        {
            ++told;
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
    EXPECT_FALSE(MovePathToFolder(W(Native("dst")).c_str(), W(Native("photos/gone.jpg")).c_str(), MainHwnd));
    EXPECT_EQ(told, 1);
}
// Claims to be a video, so the commands take their path for videos without a real film having to
// be decoded.
class ShownVideo : public NImageFile
{
public:
    NImageFileType GetFileType() const override { return kFileTypeVID; }
};

TEST_F(FileCommandsTest, RenamingTheShownVideoStopsItAndReloadsItUnderItsNewName)
{
    // The file cannot be played, so the state that opening it would leave is built by hand: a list
    // entry, the current image with its file name, and the loaded flag.
    const std::string clip = Native("photos/clip.mp4");
    WriteBytes(clip, "not really a video");
    FileEntry entry;
    const std::u16string path = W(clip);
    std::copy(path.begin(), path.end(), entry.Path);
    ASSERT_TRUE(AppendFileEntry(FileList, entry, FileCount));
    CurrentImage = new ShownVideo;
    CurrentImage->SetFileName(path.c_str());
    MediaLoadState = kMediaLoaded;
    DialogScript script;
    script.Then(
        [](HWND dialog)
        {
            // Just the name is typed. The extension field keeps what the dialog put there, so the
            // result is holiday.mp4.
            SetDlgItemTextW(dialog, 712, u"holiday");
            Click(dialog, IDOK);
        });
    EXPECT_EQ(RenameDlg(MainHwnd).DoModal(), 1);
    // Delivers the posted reload command to the owner, which records it and opens nothing. That is
    // why no image is loaded in the checks below.
    Flush();
    EXPECT_TRUE(fs::exists(Native("photos/holiday.mp4")));
    EXPECT_EQ(CurrentImage, nullptr) << "the video stopped";
    EXPECT_EQ(Listed(), std::vector<std::string>{Native("photos/holiday.mp4")});
    EXPECT_EQ(CurrentFileIndex, 0) << "the reload opens the renamed file";
    EXPECT_NE(std::find(ownerCommands.begin(), ownerCommands.end(), 40023u), ownerCommands.end())
        << "reloaded";
    // Does nothing if the video was stopped as expected. After a failed check it frees the object,
    // so TearDown does not meet the hand-made image.
    delete CurrentImage;
    CurrentImage = nullptr;
    MediaLoadState = kMediaNothingLoaded;
}
TEST_F(FileCommandsTest, ASingleFileMoveClosesTheShownFileOnlyWhenItIsThatFile)
{
    // Two files called a.jpg in different folders: moving the one that is not shown must leave the
    // viewer alone.
    ShowFolder({"a.jpg"}, 0);
    fs::create_directories(Native("other"));
    WriteBytes(Native("other/a.jpg"), "same name elsewhere");
    std::u16string target;
    EXPECT_EQ(MoveFileToFolder(W(Native("dst")).c_str(), W(Native("other/a.jpg")).c_str(), &target), 1);
    EXPECT_EQ(Utf16ToUtf8(target), Native("dst/a.jpg"));
    EXPECT_EQ(Shown(), Native("photos/a.jpg")) << "another file of the name leaves it open";
    // The first move has already put an a.jpg in the destination. Renaming avoids the question,
    // and the target text reports the name actually used.
    AppSettings.MoveToFileExistAction = kFileExistRename;
    EXPECT_EQ(MoveFileToFolder(W(Native("dst")).c_str(), W(Native("photos/a.jpg")).c_str(), &target), 1);
    EXPECT_EQ(Utf16ToUtf8(target), Native("dst/a (1).jpg"));
    EXPECT_EQ(CurrentImage, nullptr);
}
} // namespace
