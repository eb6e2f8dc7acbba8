// The whole program started with command lines as a user types them: what it shows first.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "browser/FileEntry.h"
#include "browser/ListFile.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "platform/user/MessageBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using apptest::Program;
using apptest::WriteSetting;
namespace fs = std::filesystem;

std::u16string U(const std::string& text) { return Utf8ToUtf16(text); }

// Gives each test a private home with four small pictures, "my pictures" with its blank in the
// name, a subfolder and an empty folder. Message boxes are caught and answered, so that a start
// never waits for a user.
class StartupProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        RegisterBuiltInFormats();
        pictures = home.Folder().Native("my pictures");
        // The subfolder serves twice: as the start folder for paths with two dots, and as the one
        // subfolder the browser counts.
        fs::create_directories(pictures + "/sub");
        fs::create_directories(home.Folder().Native("empty"));
        // The tests count on four files, and on "a b.bmp" being the first when the browser shows
        // one by itself.
        for (const char* name : {"a b.bmp", "b.bmp", "c.bmp", "StiDevice photo.bmp"})
        {
            NImage picture(40, 30, 24, RGB(200, 30, 30));
            ASSERT_EQ(SaveImageFile(&picture, U(pictures + "/" + name).c_str(), 0, nullptr), 0);
        }
        // The handler keeps the text and answers OK at once. It holds a pointer to this fixture,
        // so TearDown has to take it out before the fixture goes.
        SetMessageBoxHandler(
            [this](HWND, std::u16string_view text, std::u16string_view, UINT)
            {
                boxes.emplace_back(text);
                return IDOK;
            });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        // The shown picture and the states below are globals that outlive a test; without the
        // reset, the next one would begin with a picture or a running slide show.
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
        SlideShowRunning = 0;
    }

    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
    // Without a picture this is an empty string, so a comparison fails with a readable message
    // instead of reading through null.
    static std::string Shown() { return CurrentImage ? Utf16ToUtf8(CurrentImage->GetFileName()) : std::string(); }
    static void Close() { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); }

    // Runs the program with the arguments in the folder; the step sees its first state.
    void RunIn(const std::string& folder, const std::vector<std::u16string>& arguments, std::function<void()> step)
    {
        // The current folder is shared by the process. It is set before Run, because relative
        // arguments and a start without arguments depend on it, and put back afterwards.
        const fs::path before = fs::current_path();
        fs::current_path(folder);
        program.WhenIdle(
            [step]
            {
                step();
                // Without this the program would keep running and Run would not return. A failed
                // ASSERT inside the step leaves only the step, so the window is still closed.
                Close();
            });
        EXPECT_EQ(program.Run(arguments), 0);
        fs::current_path(before);
    }

    // Must stay above the program, which takes it in its constructor.
    apptest::PrivateHome home;
    Program program{home};
    std::string pictures;
    // Grows over several runs within one test; a test that expects one box per run clears it
    // first.
    std::vector<std::u16string> boxes;
};
} // namespace

TEST_F(StartupProgram, APicturePathOpensInTheViewerWithItsFolderCurrent)
{
    struct Case
    {
        const char* name;
        std::vector<std::u16string> arguments;
        std::string shown;
    };
    // Starting one level below the pictures makes "../c.bmp" lead to their folder, and lets the
    // check of CurrentFolderPath tell the picture's folder from the start folder.
    const std::string sub = pictures + "/sub";
    const std::vector<Case> cases = {
        {"one argument with a blank", {U(pictures + "/a b.bmp")}, pictures + "/a b.bmp"},
        {"split by the shell at the blank", {U(pictures + "/a"), u"b.bmp"}, pictures + "/a b.bmp"},
        {"a second path", {U(pictures + "/b.bmp"), U(pictures + "/c.bmp")}, pictures + "/b.bmp"},
        {"StiDevice in a file name", {U(pictures + "/StiDevice photo.bmp")}, pictures + "/StiDevice photo.bmp"},
        {"two dots from the start folder", {u"../c.bmp"}, pictures + "/c.bmp"},
        {"one dot from the start folder", {u"./../b.bmp"}, pictures + "/b.bmp"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunIn(sub, c.arguments,
              [&]
              {
                  EXPECT_EQ(Shown(), c.shown);
                  EXPECT_EQ(DisplayMode, kDisplayViewer);
                  EXPECT_EQ(Utf16ToUtf8(CurrentFolderPath), pictures);
                  EXPECT_TRUE(IsWindowVisible(MainHwnd));
                  // Guards the indexing below: without a filled list, CurrentFileIndex would have
                  // nothing to point at.
                  ASSERT_GE(FileCount, 4);
                  EXPECT_EQ(Utf16ToUtf8(FileList[CurrentFileIndex].Path), c.shown);
              });
    }
    // This covers the row with two paths as well: the second one is dropped without a message.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StartupProgram, FullScreenWithAPicture)
{
    RunIn(pictures, {U(pictures + "/b.bmp"), u"-f"},
          []
          {
              EXPECT_EQ(DisplayMode, kDisplayFullScreen);
              EXPECT_NE(CurrentImage, nullptr);
          });
}

TEST_F(StartupProgram, TheBrowserOpensAtTheFolderOfTOrAtTheCurrentOne)
{
    // The start folder is the empty one, so that the pictures can come from the switch alone. The
    // second run turns this round: a bare "-t" has to take the current folder.
    RunIn(home.Folder().Native("empty"), {U("-t=" + pictures)},
          [&]
          {
              EXPECT_TRUE(Window().browser.IsShowing());
              EXPECT_EQ(Utf16ToUtf8(CurrentFolderPath), pictures);
              // The four pictures; the subfolder is not among the files but counted apart, as the
              // second run checks.
              EXPECT_EQ(FileCount, 4);
          });
    RunIn(pictures, {u"-t"},
          [&]
          {
              EXPECT_TRUE(Window().browser.IsShowing());
              EXPECT_EQ(Utf16ToUtf8(CurrentFolderPath), pictures);
              EXPECT_EQ(SubfolderCount, 1);
          });
}

TEST_F(StartupProgram, ASlideShowOfAFolderStartsOnItsFirstPicture)
{
    // A long delay, so that the show is still on its first picture when the step looks.
    WriteSetting(u"SlideShowDelay", 60000);
    RunIn(home.Folder().Native("empty"), {U("-s=" + pictures)},
          [&]
          {
              EXPECT_EQ(SlideShowRunning, 1);
              EXPECT_EQ(FileCount, 4);
              EXPECT_EQ(Shown(), Utf16ToUtf8(FileList[0].Path));
              EXPECT_EQ(DisplayMode, kDisplayViewer);
          });
    // Set back by hand between the runs; a 1 left from the first show would let the check in the
    // second pass without a show having started.
    SlideShowRunning = 0;
    RunIn(home.Folder().Native("empty"), {U("-s=" + pictures), u"-f"},
          [&]
          {
              EXPECT_EQ(SlideShowRunning, 1);
              EXPECT_EQ(DisplayMode, kDisplayFullScreen);
          });
    SlideShowRunning = 0;
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StartupProgram, ASlideShowOfNothingShowsTheMessage)
{
    // Three ways to have nothing to show: a folder without pictures, a path that is a file, and a
    // path that does not exist.
    for (const std::string& folder : {home.Folder().Native("empty"), pictures + "/b.bmp", pictures + "/missing"})
    {
        SCOPED_TRACE(folder);
        // Each round expects exactly one box, so the one from the round before must go.
        boxes.clear();
        RunIn(pictures, {U("-s=" + folder)},
              [&]
              {
                  EXPECT_EQ(SlideShowRunning, 0);
                  // The start folder is full of pictures, so a null here also shows that the
                  // program does not fall back to the current folder.
                  EXPECT_EQ(CurrentImage, nullptr);
                  EXPECT_TRUE(IsWindowVisible(MainHwnd));
              });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], u"No supported media files found in the specified directory!");
    }
}

TEST_F(StartupProgram, ASlideShowListOpensAsAnAlbumOfTheBrowser)
{
    const std::string lists = home.Folder().Native("lists");
    fs::create_directories(lists);
    const std::u16string list = U(lists + "/trip.qsllist");
    // The list names c before b and has a missing file between them. An order by name, or a
    // missing file that was kept, would therefore show in the checks of FileList.
    ASSERT_TRUE(WriteSlideShowList(list, {U(pictures + "/c.bmp"), U(pictures + "/gone.bmp"), U(pictures + "/b.bmp")},
                                   u"tests"));
    // The second run opens the same list again, with the album of the first already there; it must
    // be found and not added a second time.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        RunIn(home.Folder().Native("empty"), {list},
              [&]
              {
                  BrowserFrame& browser = Window().browser;
                  ASSERT_TRUE(browser.IsShowing());
                  EXPECT_EQ(AppSettings.BrowserFavouritesActiveTab, 3);
                  EXPECT_TRUE(IsWindowVisible(browser.AlbumTreeWindow()));
                  EXPECT_FALSE(IsWindowVisible(browser.FolderTreeWindow()));
                  // The album is the list's, named by its path, once however often it is opened.
                  EXPECT_EQ(Utf16ToUtf8(static_cast<const WCHAR*>(browser.folderView.albumTree.CurrentAlbum.Name)),
                            Utf16ToUtf8(list));
                  size_t named = 0;
                  BrowserAlbumTreeView& albums = browser.folderView.albumTree;
                  // Compares without regard to case and adds 1 for each match, so a copy that
                  // differs only in case would count too.
                  for (HTREEITEM node : albums.AlbumNodes())
                      named += albums.NodeText(node).CompareNoCase(list.c_str()) == 0;
                  EXPECT_EQ(named, 1u);
                  // The browser lists the pictures that exist, in the list's order.
                  ASSERT_EQ(FileCount, 2);
                  EXPECT_EQ(Utf16ToUtf8(FileList[0].Path), pictures + "/c.bmp");
                  EXPECT_EQ(Utf16ToUtf8(FileList[1].Path), pictures + "/b.bmp");
              });
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StartupProgram, APathOf260UnitsIsRefusedWithAMessageAndTheStartGoesOn)
{
    // The name alone has 304 characters, so the limit is passed however short the path of the test
    // folder is.
    const std::string longPath = pictures + "/" + std::string(300, 'n') + ".bmp";
    RunIn(pictures, {U(longPath)},
          [&]
          {
              // The start goes on as without arguments: the browser at the current folder.
              EXPECT_TRUE(Window().browser.IsShowing());
              EXPECT_EQ(Utf16ToUtf8(CurrentFolderPath), pictures);
              EXPECT_NE(Shown().find("/nnn"), 0u);
              EXPECT_TRUE(IsWindowVisible(MainHwnd));
          });
    ASSERT_EQ(boxes.size(), 1u);
    // The message has to contain the refused path whole, not a shortened one.
    EXPECT_NE(boxes[0].find(U(longPath)), std::u16string::npos);
}

TEST_F(StartupProgram, PrintingWithoutAPrinterClosesTheProgram)
{
    // The program ends by itself: no step is needed.
    const fs::path before = fs::current_path();
    EXPECT_EQ(program.Run({u"-p", U(pictures + "/b.bmp")}), 0);
    fs::current_path(before);
    // The window is gone and its global cleared by the time Run returns, although the test posted
    // no WM_CLOSE.
    EXPECT_EQ(MainHwnd, nullptr);
    EXPECT_EQ(PrintingInProgress, 0);
}

// The dialogs that open, each closed as it opens.
int g_dialogsClosed = 0;
HHOOK g_closeHook = nullptr;
// The cancel is posted, so it arrives once the dialog has finished opening and runs its loop.
// Without it the dialog would wait for input and the idle step might not be reached.
LRESULT CALLBACK CloseEachDialog(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_INITDIALOG)
    {
        ++g_dialogsClosed;
        PostMessageW(sent->hwnd, WM_COMMAND, IDCANCEL, 0);
    }
    return CallNextHookEx(g_closeHook, code, wParam, lParam);
}

TEST_F(StartupProgram, ImportBeforeScanningAndTheDeviceEventPlaceTheWindowForTheImport)
{
    // "-b" with "-a", and the device event, place the window for the import and open its dialog
    // and nothing else.
    g_dialogsClosed = 0;
    g_closeHook = SetWindowsHookExW(WH_CALLWNDPROC, CloseEachDialog, nullptr, GetCurrentThreadId());
    for (const std::vector<std::u16string>& arguments :
         {std::vector<std::u16string>{u"-b", u"-a"}, std::vector<std::u16string>{u"/StiDevice:{1}"}})
    {
        RunIn(pictures, arguments,
              []
              {
                  EXPECT_EQ(CurrentImage, nullptr);
                  EXPECT_FALSE(TheApplication->GetMainWindow()->browser.IsOpen());
                  EXPECT_TRUE(IsWindowVisible(MainHwnd));
              });
    }
    UnhookWindowsHookEx(g_closeHook);
    // One dialog for each of the two runs, as the counter runs through both. A third would mean
    // that a start opened something besides the import.
    EXPECT_EQ(g_dialogsClosed, 2);
}

TEST_F(StartupProgram, WithoutArgumentsTheStartUpFolderOrTheLastFolderWithTheLastFileSelected)
{
    // The start-up folder while it exists.
    WriteSetting(u"BrowserUseStartUpFolder", 1);
    WriteSetting(u"BrowserszStartUpFolder", U(pictures));
    // The start folder is the empty one, so the browser can know the pictures' folder only from
    // the setting.
    RunIn(home.Folder().Native("empty"), {},
          [&]
          {
              EXPECT_TRUE(Window().browser.IsShowing());
              EXPECT_EQ(Utf16ToUtf8(CurrentFolderPath), pictures);
          });
    // A start-up folder that is gone: the last folder, here the one of the start.
    WriteSetting(u"BrowserszStartUpFolder", U(pictures + "/gone"));
    RunIn(pictures, {},
          [&]
          {
              EXPECT_TRUE(Window().browser.IsShowing());
              EXPECT_EQ(Utf16ToUtf8(CurrentFolderPath), pictures);
          });
    // The last viewed file is selected in the last folder.
    WriteSetting(u"BrowserUseStartUpFolder", 0);
    // This run is there for what it leaves behind: c.bmp as the last viewed file and its folder as
    // the last folder. RunIn closes the program after the empty step.
    RunIn(pictures, {U(pictures + "/c.bmp")}, [] {});
    // Neither the arguments nor the start folder points to the pictures here, so folder and
    // selection must come from the run before.
    RunIn(home.Folder().Native("empty"), {},
          [&]
          {
              EXPECT_TRUE(Window().browser.IsShowing());
              EXPECT_EQ(Utf16ToUtf8(CurrentFolderPath), pictures);
              std::vector<NString> selected;
              Window().browser.contentView.list.GetSelectedPaths(selected);
              // Exactly one file may be selected; the check also guards the access to the first
              // element.
              ASSERT_EQ(selected.size(), 1u);
              EXPECT_EQ(Utf16ToUtf8(selected[0].operator const WCHAR*()), pictures + "/c.bmp");
          });
}

TEST_F(StartupProgram, AnUnquotedProgramPathReadsNoArgument)
{
    const fs::path before = fs::current_path();
    fs::current_path(pictures);
    program.WhenIdle(
        [this]
        {
            // As without arguments: the browser at the current folder, its first file shown.
            EXPECT_TRUE(Window().browser.IsShowing());
            EXPECT_EQ(Utf16ToUtf8(CurrentFolderPath), pictures);
            EXPECT_EQ(Shown(), pictures + "/a b.bmp");
            Close();
        });
    // RunLine gets the raw line, with neither path in quotes. The picture's path also has a blank,
    // in "my pictures". If it were read as an argument, b.bmp would be shown; the step expects a
    // b.bmp, the first file of the folder.
    EXPECT_EQ(program.RunLine(program.Path() + u" " + U(pictures + "/b.bmp")), 0);
    fs::current_path(before);
}
