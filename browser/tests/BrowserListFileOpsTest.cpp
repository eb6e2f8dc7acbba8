// The content list's file operations on a folder of the test's own, on the headless display:
// rotating a mixed selection on disk, names and metadata as text, files cut or copied to the
// clipboard and pasted elsewhere, and renaming in place.
#include "browser/BrowserListView.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/NLanguage.h"
#include "browser/FileEntry.h"
#include "browser/tests/BrowserTestSupport.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/tests/ControlTestSupport.h"
#include "platform/display/Display.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/Utf.h"
#include "platform/ole/Ole.h"
#include "platform/user/Clipboard.h"
#include "platform/user/Dialog.h"
#include "platform/user/Message.h"
#include "ui/NMessageBox.h"
#include "ui/NWinApp.h"
#include "ui/tests/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The narrow bytes of the path are taken as UTF-8, and the result is the 16-bit form that the file
// calls and the list's entries work with.
std::u16string Wide(const fs::path& path)
{
    return Utf8ToUtf16(path.string().c_str());
}

// Binary mode keeps line ends untouched, so two results compare byte for byte. A file that cannot
// be opened gives an empty string, which is why callers compare against content that is not empty.
std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Answers every message box shown meanwhile with OK and keeps its text.
class AnsweredBoxes
{
public:
    // The hook covers the current thread only, so it answers boxes that the test's own thread
    // shows. The texts outlive each object and are cleared here, so a test finds just its own.
    AnsweredBoxes() : hook(SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId())) { Texts().clear(); }
    ~AnsweredBoxes() { UnhookWindowsHookEx(hook); }
    AnsweredBoxes(const AnsweredBoxes&) = delete;
    AnsweredBoxes& operator=(const AnsweredBoxes&) = delete;
    // The hook procedure receives no object pointer, so the texts are kept in a static list that
    // both it and the tests can reach.
    static std::vector<std::u16string>& Texts()
    {
        static std::vector<std::u16string> texts;
        return texts;
    }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        // At this code wParam holds the window that is about to become active. The other hook
        // codes go straight on to the next hook.
        if (code == HCBT_ACTIVATE)
        {
            HWND box = reinterpret_cast<HWND>(wParam);
            WCHAR text[1024] = {};
            GetDlgItemTextW(box, NMessageBox::kTextId, text, 1024);
            // A window with no text under this control id leaves the buffer empty and gets no
            // answer, so activating an ordinary window does not send it a stray OK.
            if (text[0])
            {
                Texts().push_back(text);
                // The command is posted, not sent, because the box is still being activated while
                // the hook runs. Its own message loop picks up the OK afterwards.
                PostMessageW(box, WM_COMMAND, IDOK, 0);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    HHOOK hook;
};

class BrowserListFileOpsTest : public cctest::ControlTest
{
protected:
    // Everything global that the tests touch is set here and put back by TearDown: the settings,
    // the working directory, the main window and the current file index. The settings are copied
    // before the first change to them.
    void SetUp() override
    {
        cctest::ControlTest::SetUp();
        saved = AppSettings;
        RegisterBuiltInFormats();
        OleInitialize(nullptr);
        program = std::make_unique<uitest::ProgramFolder>();
        app = std::make_unique<NWinApp>(nullptr, 0, NString(u"tvq-fileops-test"));
        // Only the texts these tests need are loaded, starting with a byte order mark. The two %s
        // in the rename message take the old and then the new path, and the rename conflict test
        // compares the finished sentence word for word.
        const std::u16string texts = u"\xFEFF[Dlg_Browser]\r\nListHeaders=Name|Size|Date\r\n"
                                     u"[Dlg_Rename]\r\nMsgRenameFailed=%s could not be renamed to %s.\r\n";
        app->GetLanguage().LoadFromUnits(texts.data(), texts.size());
        AppSettings.ImageRotateJPGBasedOnExif = 0;
        folder = program->root / "photos";
        fs::create_directories(folder);
        // The working directory is remembered because the tests depend on it: a paste goes to
        // whichever folder is current.
        WCHAR current[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, current);
        previousFolder = current;
        SetCurrentDirectoryW(Wide(folder).c_str());
        MainHwnd = parent_;
        CurrentFileIndex = -1;
    }
    void TearDown() override
    {
        // The list window goes first, while the entries it was filled from still exist. The
        // working directory then leaves the test's folder before the program folder is released.
        list.Destroy();
        SetCurrentDirectoryW(previousFolder.c_str());
        // The arrays come from new[] in List. A test that never calls List leaves them null, which
        // delete[] accepts, and clearing pointers and counts together keeps the next test from
        // seeing freed entries.
        delete[] FileList;
        delete[] SubfolderList;
        FileList = SubfolderList = nullptr;
        FileCount = SubfolderCount = 0;
        CurrentFileIndex = 0;
        MainHwnd = nullptr;
        AppSettings = saved;
        OleUninitialize();
        app.reset();
        program.reset();
        cctest::ControlTest::TearDown();
    }

    // The left half is white and the rest is one dark colour, so the picture is not uniform. A
    // failed assertion here leaves only this helper, and the test itself runs on.
    void Picture(const fs::path& path, int width, int height, NImageFileType type = kFileTypePNG)
    {
        NImage image(width, height, 24, 0x204060);
        image.FillRect(0, 0, width / 2, height, 0xFFFFFF);
        ASSERT_EQ(SaveImageFile(&image, Wide(path).c_str(), type, nullptr), 0);
    }
    // The writer needs its calls in order: the page count before BeginMultiPage, the page index
    // before each AddPage, and EndMultiPage last. At least one page is required, since the first
    // image is also handed to BeginMultiPage. Pages differ in their grey: 0x101010, then 0x202020,
    // then 0x303030.
    void Pages(const fs::path& path, NImageFileType type, int pages)
    {
        std::unique_ptr<NImageFile> writer = CreateImageFileWriter(type);
        ASSERT_TRUE(writer);
        std::vector<std::unique_ptr<NImage>> images;
        for (int p = 0; p < pages; ++p)
        {
            images.push_back(std::make_unique<NImage>(16, 12, 24, 0x101010 * (p + 1)));
            // The GIF writer takes palette pictures.
            if (type == kFileTypeGIF)
                images.back()->ConvertBitDepth(8, 0);
        }
        writer->writePageCount = pages;
        ASSERT_EQ(writer->BeginMultiPage(Wide(path).c_str(), images[0].get()), 0);
        for (int p = 0; p < pages; ++p)
        {
            writer->writePageIndex = p;
            ASSERT_EQ(writer->AddPage(images[static_cast<size_t>(p)].get()), 0);
        }
        ASSERT_EQ(writer->EndMultiPage(), 0);
    }
    // The stream is a temporary that closes at the end of the statement, so the content is on disk
    // before the next line of the test runs.
    void Text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    // The folder's listed items: sub-folders and files by name, in the order given.
    void List(const std::vector<std::string>& folders, const std::vector<std::string>& files)
    {
        // The array and its count are passed by reference, so one lambda fills both global pairs.
        // No names gives a null array with a count of zero.
        auto make = [this](const std::vector<std::string>& names, FileEntry*& entries, int& count)
        {
            count = static_cast<int>(names.size());
            entries = count ? new FileEntry[names.size()] : nullptr;
            for (size_t i = 0; i < names.size(); ++i)
            {
                const std::u16string path = Wide(folder / names[i]);
                std::copy(path.begin(), path.end(), entries[i].Path);
                // The size is read from disk at this moment, so files must be written before List
                // is called. A sub-folder is not a regular file and gets size 0.
                entries[i].Size = fs::is_regular_file(folder / names[i]) ? fs::file_size(folder / names[i]) : 0;
            }
        };
        // The globals are filled before PrepareItems runs. Sub-folders come first in the list, so
        // with one sub-folder item 0 is that folder and item 1 is FileList[0].
        make(folders, SubfolderList, SubfolderCount);
        make(files, FileList, FileCount);
        ASSERT_TRUE(list.Create(parent_, 1, 0));
        ASSERT_TRUE(list.PrepareItems());
        MoveWindow(list.GetHwnd(), 0, 0, 400, 300, FALSE);
        ShowWindow(list.GetHwnd(), SW_SHOW);
        Settle();
    }
    // Each call adds one item to the selection, as only the selected bit is masked. The messages
    // this causes are pumped and dropped at the end, so that a later Posted does not count them.
    void SelectItems(const std::vector<int>& items)
    {
        for (int item : items)
        {
            LVITEMW lv{};
            lv.state = lv.stateMask = LVIS_SELECTED;
            SendMessageW(list.GetHwnd(), LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
        }
        cctest::Pump();
        Take();
    }
    // The text is copied while the block is locked and the clipboard is open. The block belongs to
    // the clipboard and is therefore not freed. A busy clipboard, or one without Unicode text,
    // gives an empty string.
    std::u16string ClipboardText()
    {
        std::u16string text;
        if (!OpenClipboard(nullptr))
            return text;
        if (HANDLE block = GetClipboardData(CF_UNICODETEXT))
        {
            text = static_cast<const WCHAR*>(GlobalLock(block));
            GlobalUnlock(block);
        }
        CloseClipboard();
        return text;
    }
    FILETIME WriteTime(const fs::path& path)
    {
        HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        FILETIME written{};
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        GetFileTime(file, nullptr, nullptr, &written);
        CloseHandle(file);
        return written;
    }
    // The time is set 400 days back, so a file that was rewritten and stamped with the present
    // time cannot pass for one whose time was kept.
    void SetWriteTime(const fs::path& path)
    {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    }
    // The decoded picture's width and height.
    std::pair<int, int> Decoded(const fs::path& path)
    {
        NImage image;
        EXPECT_EQ(LoadImageFile(&image, Wide(path).c_str(), false, true, nullptr, kFileTypeUnknown), 0);
        return {image.width, image.height};
    }
    // Pumping first delivers posted messages to where they are recorded. Counting uses up the
    // record, so a second call sees only newer commands.
    int Posted(UINT command)
    {
        cctest::Pump();
        int count = 0;
        for (const cctest::Heard& h : Take())
            if (h.message == WM_COMMAND && LOWORD(h.wParam) == command)
                ++count;
        return count;
    }

    AppSettingsRecord saved;
    std::unique_ptr<uitest::ProgramFolder> program;
    std::unique_ptr<NWinApp> app;
    fs::path folder;
    std::u16string previousFolder;
    BrowserListView list;
};

// Item 0 is the sub-folder, so names[i] is list item i + 1 and FileList[i]. Only wide.png may
// change, from 20 by 10 to 10 by 20; the contents of all the others are captured beforehand and
// compared afterwards.
TEST_F(BrowserListFileOpsTest, RotatingAMixedSelectionTurnsOnlyWritableSinglePictures)
{
    fs::create_directories(folder / "trips");
    Picture(folder / "wide.png", 20, 10);
    Picture(folder / "locked.png", 20, 10);
    Pages(folder / "moving.gif", kFileTypeGIF, 2);
    Pages(folder / "three.tif", kFileTypeTIF, 3);
    Text(folder / "song.mp3", std::string(400, 'x'));
    // The PNG signature is followed by plain text, so the file looks right by name and by its
    // first bytes but holds no picture to decode.
    Text(folder / "broken.png", "\x89PNG\r\n\x1a\n and nothing after");
    SetFileAttributesW(Wide(folder / "locked.png").c_str(), FILE_ATTRIBUTE_READONLY);
    for (const char* name : {"wide.png", "locked.png", "moving.gif", "three.tif", "song.mp3", "broken.png"})
        SetWriteTime(folder / name);
    const std::vector<std::string> names = {"wide.png", "locked.png", "moving.gif", "three.tif", "song.mp3",
                                            "broken.png"};
    std::vector<std::string> before;
    for (const std::string& name : names)
        before.push_back(Bytes(folder / name));
    const FILETIME written = WriteTime(folder / "wide.png");
    List({"trips"}, names);
    SelectItems({0, 1, 2, 3, 4, 5, 6});

    list.RotateSelectedFiles(true);

    EXPECT_EQ(Decoded(folder / "wide.png"), std::make_pair(10, 20));
    const FILETIME after = WriteTime(folder / "wide.png");
    EXPECT_EQ(CompareFileTime(&written, &after), 0);
    // The list's entry follows the file, so that the cache renews its thumbnail.
    EXPECT_EQ(FileList[0].Size, fs::file_size(folder / "wide.png"));
    // The loop starts at 1 because wide.png, at index 0, is the one file expected to differ.
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_EQ(Bytes(folder / names[i]), before[i]) << names[i];
    EXPECT_TRUE(fs::is_directory(folder / "trips"));
    // No temporary is left beside the files.
    int entries = 0;
    // Searching backwards from position 0 matches only at the start of the name, and each match
    // adds 1 to the count.
    for (const auto& entry : fs::directory_iterator(folder))
        entries += entry.path().filename().string().rfind("orv", 0) == 0;
    EXPECT_EQ(entries, 0);
    SetFileAttributesW(Wide(folder / "locked.png").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(BrowserListFileOpsTest, ALeftTurnOfAJpegKeepsItsTimes)
{
    // Both sides are multiples of 16, so the picture fills whole JPEG blocks and has no partial
    // ones at its edges. After the turn it measures 16 by 32.
    Picture(folder / "photo.jpg", 32, 16, kFileTypeJPG);
    SetWriteTime(folder / "photo.jpg");
    const FILETIME written = WriteTime(folder / "photo.jpg");
    List({}, {"photo.jpg"});
    SelectItems({0});
    list.RotateSelectedFiles(false);
    EXPECT_EQ(Decoded(folder / "photo.jpg"), std::make_pair(16, 32));
    const FILETIME after = WriteTime(folder / "photo.jpg");
    EXPECT_EQ(CompareFileTime(&written, &after), 0);
}

TEST_F(BrowserListFileOpsTest, NamesAndPathsAsText)
{
    Text(folder / "a.jpg", "a");
    Text(folder / "b.png", "b");
    List({}, {"a.jpg", "b.png"});
    SelectItems({0, 1});
    // The flag chooses between bare names and full paths. In both forms every entry ends with a
    // line break, the last one included.
    list.CopyNamesToClipboard(false);
    EXPECT_EQ(ClipboardText(), u"a.jpg\r\nb.png\r\n");
    list.CopyNamesToClipboard(true);
    EXPECT_EQ(ClipboardText(), Wide(folder / "a.jpg") + u"\r\n" + Wide(folder / "b.png") + u"\r\n");
}

TEST(MetadataText, ValuesStandAtColumnForty)
{
    // For names of up to 32 characters the tab count is 5 minus the length divided by 8, rounded
    // down. "Caption" has 7 characters and takes 5 tabs, "Exposure" has 8 and takes 4, and the
    // last row has exactly 32 and takes 1.
    const struct
    {
        std::u16string name;
        int tabs;
    } rows[] = {{u"ISO", 5}, {u"Make", 5}, {u"Caption", 5}, {u"Exposure", 4}, {u"Focal length", 4},
                {u"Date and time digit", 3}, {u"Exposure bias value XY", 3}, {u"Subject distance range", 3},
                {u"Maximum lens aperture xyz", 2}, {u"A name of thirty-two characters!", 1}};
    for (const auto& row : rows)
    {
        const std::u16string text = FormatMetadataRow(row.name, u"v");
        EXPECT_EQ(text, row.name + std::u16string(static_cast<size_t>(row.tabs), u'\t') + u"v\r\n")
            << Utf16ToUtf8(row.name);
        // With tab stops of 8 the value begins at column 40 for names up to 32 characters.
        if (row.name.size() <= 32)
        {
            // A tab moves to the next multiple of 8, even from a column that is already one: "ISO"
            // goes 3, 8, 16, 24, 32, 40, and "Exposure" goes 8, 16, 24, 32, 40.
            size_t column = row.name.size();
            for (int t = 0; t < row.tabs; ++t)
                column = (column / 8 + 1) * 8;
            EXPECT_EQ(column, 40u) << Utf16ToUtf8(row.name);
        }
    }
}

TEST_F(BrowserListFileOpsTest, MetadataOfTwoFilesIsFramedBySeparators)
{
    Picture(folder / "a.png", 8, 8);
    Text(folder / "b.txt", "no picture");
    const std::vector<NString> paths = {NString(Wide(folder / "a.png").c_str()), NString(Wide(folder / "b.txt").c_str())};
    const std::u16string text = BrowserListView::MetadataText(paths);
    const std::u16string separator = std::u16string(76, u'-') + u"\r\n";
    const std::u16string first = separator + Wide(folder / "a.png") + u"\r\n";
    ASSERT_EQ(text.rfind(first, 0), 0u);
    // Two separators stand in a row here, one closing the first file's block and one opening the
    // second's. The text file gets its block and path although it is no picture.
    const size_t second = text.find(separator + separator + Wide(folder / "b.txt") + u"\r\n");
    EXPECT_NE(second, std::u16string::npos);
    EXPECT_EQ(text.substr(text.size() - separator.size()), separator);
}

TEST_F(BrowserListFileOpsTest, CopyThenPasteCopiesAndCutThenPasteMoves)
{
    fs::create_directories(folder / "album");
    Text(folder / "album" / "inside.jpg", "inside");
    Text(folder / "a.jpg", "picture a");
    Text(folder / "notes.xyz", "unknown format");
    List({"album"}, {"a.jpg", "notes.xyz"});
    SelectItems({0, 1, 2});
    const fs::path other = program->root / "other";
    fs::create_directories(other);

    ASSERT_TRUE(list.CopyFilesToClipboard(false));
    // PasteFiles takes no target, so changing the working directory is what chooses the
    // destination. The list still holds full paths into the first folder, which lets the same
    // selection be cut again further down.
    SetCurrentDirectoryW(Wide(other).c_str());
    Take();
    ASSERT_TRUE(list.PasteFiles());
    EXPECT_EQ(Posted(40107), 1);
    EXPECT_EQ(Bytes(other / "a.jpg"), "picture a");
    EXPECT_EQ(Bytes(other / "album" / "inside.jpg"), "inside");
    // The file of unknown format was selected too, but it is left out of the copy, while the
    // sub-folder travels with its contents.
    EXPECT_FALSE(fs::exists(other / "notes.xyz"));
    EXPECT_TRUE(fs::exists(folder / "a.jpg"));

    // A cut is the file managers' cut as well, and its paste moves.
    ASSERT_TRUE(list.CopyFilesToClipboard(true));
    // This form is read from the display itself, not through the list, to see what another program
    // would be offered: the word cut on the first line, then file addresses.
    const auto copied = tvq::display::CurrentDisplay().ReadClipboard("x-special/gnome-copied-files");
    ASSERT_TRUE(copied);
    const std::string form(copied->begin(), copied->end());
    EXPECT_EQ(form.rfind("cut\nfile://", 0), 0u) << form;
    const fs::path third = program->root / "third";
    fs::create_directories(third);
    SetCurrentDirectoryW(Wide(third).c_str());
    ASSERT_TRUE(list.PasteFiles());
    EXPECT_EQ(Bytes(third / "a.jpg"), "picture a");
    EXPECT_EQ(Bytes(third / "album" / "inside.jpg"), "inside");
    EXPECT_FALSE(fs::exists(folder / "a.jpg"));
    EXPECT_FALSE(fs::exists(folder / "album"));
    // What was never put on the clipboard is not moved either, so this file stays although it was
    // selected during the cut.
    EXPECT_TRUE(fs::exists(folder / "notes.xyz"));
}

TEST_F(BrowserListFileOpsTest, AClipboardWithoutFilesPastesNothing)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const std::u16string text = u"just text";
    // The size counts the terminating zero: 9 characters and the zero make 10 units, or 20 bytes.
    // Once SetClipboardData has taken the block it belongs to the clipboard, so the test does not
    // free it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
    std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * 2);
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
    List({}, {});
    EXPECT_FALSE(list.PasteFiles());
}

class RenameTest : public BrowserListFileOpsTest
{
protected:
    // The notification is built by hand and given straight to the handler, so no edit control is
    // needed. A null text stands for a cancelled edit. The result is 1 when the new name is
    // accepted and 0 when the old one stays.
    LRESULT EndEdit(int item, const WCHAR* text)
    {
        NMLVDISPINFOW info{};
        info.hdr.hwndFrom = list.GetHwnd();
        info.hdr.code = LVN_ENDLABELEDITW;
        info.item.iItem = item;
        info.item.pszText = const_cast<WCHAR*>(text);
        return list.OnEndLabelEdit(&info.hdr);
    }
};

TEST_F(RenameTest, ARenameChangesTheFileAndItsEntry)
{
    Text(folder / "old.jpg", "x");
    List({}, {"old.jpg"});
    // The flag starts at 1 so that both changes can be seen: beginning an edit switches the
    // accelerators off, and ending it switches them on again.
    AcceleratorsEnabled = 1;
    list.OnBeginLabelEdit(nullptr);
    EXPECT_EQ(AcceleratorsEnabled, 0);
    EXPECT_EQ(EndEdit(0, u"new.jpg"), 1);
    EXPECT_EQ(AcceleratorsEnabled, 1);
    EXPECT_TRUE(fs::exists(folder / "new.jpg"));
    EXPECT_FALSE(fs::exists(folder / "old.jpg"));
    EXPECT_EQ(std::u16string(FileList[0].Path), Wide(folder / "new.jpg"));
    // A cancelled edit changes nothing.
    EXPECT_EQ(EndEdit(0, nullptr), 0);
}

TEST_F(RenameTest, AConflictOrANameOutsideTheFolderKeepsTheName)
{
    fs::create_directories(folder / "sub");
    Text(folder / "a.jpg", "a");
    Text(folder / "b.jpg", "b");
    List({"sub"}, {"a.jpg", "b.jpg"});
    // This must exist before the first refused rename, since a message box would otherwise wait
    // for an answer that nobody gives.
    AnsweredBoxes boxes;
    // The names are, in turn, one already taken, an empty one, the two dot names, and paths
    // leading into a sub-folder and out of the folder. Item 1 is a.jpg, because the sub-folder
    // takes item 0.
    for (const char16_t* name : {u"b.jpg", u"", u".", u"..", u"sub/a.jpg", u"../a.jpg"})
    {
        EXPECT_EQ(EndEdit(1, name), 0) << Utf16ToUtf8(std::u16string(name));
        EXPECT_EQ(Bytes(folder / "a.jpg"), "a");
        EXPECT_EQ(Bytes(folder / "b.jpg"), "b");
        EXPECT_EQ(std::u16string(FileList[0].Path), Wide(folder / "a.jpg"));
    }
    EXPECT_FALSE(fs::exists(folder / "sub" / "a.jpg"));
    // Each of the six refused names shows exactly one box. The first text belongs to the name
    // already taken and gives both files with their full paths.
    ASSERT_EQ(AnsweredBoxes::Texts().size(), 6u);
    EXPECT_EQ(AnsweredBoxes::Texts()[0],
              Wide(folder / "a.jpg") + u" could not be renamed to " + Wide(folder / "b.jpg") + u".");
}
} // namespace
