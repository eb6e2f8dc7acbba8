// The tool wizard on the headless display: the furthest page decides a cancel, the run page asks
// before it cancels its job, message pumping in bounded steps, output names, the file page's kinds,
// folder walks, sizes and its report view for long lists.
#include "tools/wizard/ToolWizard.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/DpiHelpers.h"
#include "ui/NDialogWizard.h"

#include "app/AppState.h"
#include "platform/kernel/Utf.h"
#include "ui/tests/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace uitest;
using namespace tvqtest;

namespace
{
std::u16string W(const fs::path& path)
{
    return Utf8ToUtf16(path.string());
}
std::string N(std::u16string_view text)
{
    return Utf16ToUtf8(text);
}

// Writes a run of 'x' bytes, creating the folders above it first. Such a file has a name and a
// size but no picture inside, so it suits checks that go by the name and fails to load as an
// image.
void Touch(const fs::path& path, size_t bytes = 10)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// Owns a fresh folder for one test. The destructor removes the whole tree, so whatever a test puts
// below it needs no cleaning up of its own.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/tvq-wizard-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

// A global because the window procedure has no object to count in; the test sets it to 0 before it
// posts.
int CountedMessages = 0;
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP + 1)
        ++CountedMessages;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The owner of the wizards: its idle notices run the test's next step inside the modal loops.
std::function<void(HWND)> IdleStep;
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENTERIDLE && IdleStep)
    {
        // The step runs from a copy because a step may set IdleStep to nullptr, which would
        // otherwise destroy the closure, and its captures, in the middle of its own call.
        const auto step = IdleStep;
        // For a dialog's idle notice lParam is the handle of the dialog that waits, so one step
        // function can tell the wizard from a question box above it.
        step(reinterpret_cast<HWND>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The middle of the control in screen coordinates, as ClickScreen takes them.
POINT CentreOf(HWND control)
{
    RECT r{};
    GetWindowRect(control, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void ClickItem(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    // A fatal assertion ends only this helper: the test is marked as failed but its step goes on
    // without the click.
    ASSERT_NE(item, nullptr) << id;
    ClickScreen(CentreOf(item));
}

// A page on the empty page resource that answers Next and Cancel as the test says.
class AnsweringPage : public NDialog
{
public:
    AnsweringPage() : NDialog(kWizardRunPageResource, nullptr) {}
    BOOL OnOK() override { return 1; }
    BOOL OnCancel() override
    {
        ++cancelCalls;
        // 0 keeps the wizard open, anything else lets it close; the call is counted either way, so
        // a test can tell a page that refused from one that was not asked.
        return cancelAnswer;
    }
    BOOL cancelAnswer = 1;
    int cancelCalls = 0;
};

// A run page whose job has five files; the test acts at a file through the hook.
class FiveFileRunPage : public WizardRunPage
{
public:
    // Plays a job of five files. Messages are pumped before and after the hook, and the cancel
    // flag is read only at the end of a file, so a file that was begun is always counted in done.
    bool RunJob(HWND, NString&) override
    {
        for (int i = 0; i < 5; ++i)
        {
            ShowFileProgress(u"/nowhere/file.png", i, 5);
            PumpMessages();
            if (atFile)
                atFile(i);
            done = i + 1;
            // Input still waiting after the hook is handled here, before the flag is read, so a
            // cancel confirmed during file index 3 stops the loop with done at 4 and not one file
            // later.
            PumpMessages();
            if (context.CancelRequested)
                break;
        }
        // A cancelled job reports true as well; what tells the two endings apart is
        // context.CancelRequested.
        return true;
    }
    // The state shared by job, page and test. It reaches the page only when the test passes its
    // address to SetUserData before the wizard runs.
    ToolContext context;
    std::function<void(int)> atFile;
    int done = 0;
};

// Gives each test an owner window that drives the modal loops through IdleStep, a file list handed
// to the wizard host, and a viewer state with one loaded picture.
class ToolWizardTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        RegisterTestClass(u"TvqWizardOwner", OwnerProc);
        owner = MakeTopWindow(u"TvqWizardOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 800);
        ToolWizardHost host;
        // The wizard's owner has to be this window, since OwnerProc is where the idle notices turn
        // into test steps.
        host.mainWindow = owner;
        host.files = &files;
        SetToolWizardHost(host);
        // The viewer shows one picture, which page 1 lists.
        picture = folder.path / "shown.png";
        // A real picture, unlike the files of Touch, so that it can be loaded; SaveImageFile
        // returns 0 on success.
        NImage image(8, 8, 24, 0x808080);
        ASSERT_EQ(SaveImageFile(&image, W(picture).c_str(), 0, nullptr), 0);
        shown = FileEntry();
        const std::u16string path = W(picture);
        // The copy brings no terminator along; it relies on the rest of Path being zero in the
        // entry that was just reset.
        std::copy(path.begin(), path.end(), shown.Path);
        // The global list points into this fixture, so TearDown has to take the pointer away
        // before the fixture goes.
        FileList = &shown;
        FileCount = 1;
        CurrentFileIndex = 0;
        MediaLoadState = kMediaLoaded;
    }
    void TearDown() override
    {
        // Cleared first: the step usually captures locals of the test body by reference, and these
        // are gone by now, while destroying the owner still sends messages through OwnerProc.
        IdleStep = nullptr;
        FileList = nullptr;
        FileCount = 0;
        MediaLoadState = 0;
        // The host holds the owner's handle and the address of files, so it is reset while both
        // still exist.
        SetToolWizardHost(ToolWizardHost());
        DestroyWindow(owner);
        ControlTest::TearDown();
    }

    TempFolder folder;
    HWND owner = nullptr;
    WizardFileList files;
    fs::path picture;
    FileEntry shown;
};
} // namespace

// Page 1 would allow the cancel and page 2 refuses it once, so the wizard staying open shows that
// the answer comes from the furthest page reached.
TEST_F(ToolWizardTest, TheFurthestPageDecidesWhetherTheWizardMayClose)
{
    AnsweringPage page2;
    AnsweringPage page3;
    page2.cancelAnswer = 0;
    int step = 0;
    size_t listed = 0;
    IdleStep = [&](HWND wizard)
    {
        // Each idle notice advances one step, so every case but the last sends the input that the
        // next case expects to find handled.
        switch (step++)
        {
        case 0:
            // Read while the page is open, because the list is empty again by the time
            // RunToolWizard returns. The one entry is the picture that SetUp gave the viewer.
            listed = files.entries.size();
            ClickItem(wizard, IDOK); // to page 2
            break;
        case 1:
            SendKey(VK_ESCAPE); // page 2 refuses, though page 1 allows
            break;
        case 2:
            EXPECT_TRUE(IsWindow(wizard));
            EXPECT_EQ(page2.cancelCalls, 1);
            page2.cancelAnswer = 1;
            // The second Escape gets the answer 1 and closes the wizard, which makes two calls to
            // page 2 in all and a false result.
            SendKey(VK_ESCAPE);
            break;
        default:
            break;
        }
    };
    EXPECT_FALSE(RunToolWizard(NString(u"Tool"), false, false, false, false, false, false, &page2,
                               kWizardRunPageResource, &page3, kWizardRunPageResource));
    EXPECT_EQ(listed, 1u);
    EXPECT_EQ(page2.cancelCalls, 2);
    EXPECT_EQ(page3.cancelCalls, 0);    // never made, never asked
    EXPECT_TRUE(files.entries.empty()); // emptied with its page
}

// Page 2 is set to refuse, so the wizard could not close here if a page that was not reached had a
// say; its count of 0 confirms that it was not asked.
TEST_F(ToolWizardTest, PageOneClosesAtOnceWhenItIsTheFurthest)
{
    AnsweringPage page2;
    AnsweringPage page3;
    page2.cancelAnswer = 0;
    IdleStep = [&](HWND)
    {
        SendKey(VK_ESCAPE);
        IdleStep = nullptr;
    };
    EXPECT_FALSE(RunToolWizard(NString(u"Tool"), false, false, false, false, false, false, &page2,
                               kWizardRunPageResource, &page3, kWizardRunPageResource));
    EXPECT_EQ(page2.cancelCalls, 0);
}

// Escape is sent at file indices 1 and 3, answered first with No and then with Yes. Two questions
// are therefore expected, and the loop breaks at i = 3 with done = 4 of 5.
TEST_F(ToolWizardTest, EscapeWhileTheJobRunsAsksNoGoesOnYesEndsAfterTheFile)
{
    AnsweringPage page2;
    FiveFileRunPage page3;
    page3.SetUserData(&page3.context);
    std::vector<int> questions;
    bool answerYes = false;
    int wizardStep = 0;
    bool finishEnabledAtEnd = false;
    IdleStep = [&](HWND dialog)
    {
        // The question box sends its idle notices to the same handler; its Yes and No buttons
        // identify it. Returning here keeps the question from using up one of the wizard's steps.
        if (GetDlgItem(dialog, IDYES) && GetDlgItem(dialog, IDNO))
        {
            // The question of the run page.
            questions.push_back(page3.done);
            ClickItem(dialog, answerYes ? IDYES : IDNO);
            return;
        }
        switch (wizardStep++)
        {
        case 0:
            ClickItem(dialog, IDOK); // to page 2
            break;
        case 1:
            SendKey(VK_RETURN); // to the run page: Enter, lest two clicks make a double click
            break;
        default:
            // Idle notices can come before the job is over, so Finish is pressed only once a file
            // is done and the button is enabled.
            if (page3.done > 0 && IsWindowEnabled(GetDlgItem(dialog, IDOK)))
            {
                // At the end the two buttons have changed places: OK is enabled as Finish and
                // Cancel is disabled.
                finishEnabledAtEnd = !IsWindowEnabled(GetDlgItem(dialog, IDCANCEL));
                SendKey(VK_RETURN); // Finish
                IdleStep = nullptr;
            }
            break;
        }
    };
    page3.atFile = [&](int file)
    {
        EXPECT_TRUE(ToolJobRunning());
        EXPECT_FALSE(page3.context.Idle);
        if (file == 1)
        {
            // The answer is chosen before the key is sent, because the handler reads it as soon as
            // the question is up.
            answerYes = false;
            SendKey(VK_ESCAPE);
        }
        else if (file == 3)
        {
            // The No given at index 1 must have left the flag alone, or the job would have ended
            // after its second file.
            EXPECT_FALSE(page3.context.CancelRequested);
            answerYes = true;
            SendKey(VK_ESCAPE);
        }
    };
    // The result is true in spite of the cancelled job, since the wizard itself was left through
    // Finish.
    EXPECT_TRUE(RunToolWizard(NString(u"Tool"), false, false, false, false, false, false, &page2,
                              kWizardRunPageResource, &page3, kWizardRunPageResource));
    EXPECT_EQ(questions.size(), 2u);
    // No let the job go on; Yes ended it after the fourth file.
    EXPECT_EQ(page3.done, 4);
    EXPECT_TRUE(page3.context.CancelRequested);
    EXPECT_TRUE(page3.context.Idle);
    EXPECT_TRUE(finishEnabledAtEnd);
    EXPECT_FALSE(ToolJobRunning());
}

// One call handles a bounded number of messages and returns how many: 150 posted messages take a
// call of 100, a call of 50 and then a call of 0.
TEST(ToolWizardServices, PumpMessagesDispatchesAtMostAHundred)
{
    RegisterTestClass(u"TvqCounting", CountingProc);
    HWND window = MakeTopWindow(u"TvqCounting", u"count", WS_POPUP, 0, 0, 10, 10);
    // Drains what creating the window left in the queue; those messages would otherwise take
    // places among the first hundred.
    Pump();
    CountedMessages = 0;
    for (int i = 0; i < 150; ++i)
        PostMessageW(window, WM_APP + 1, 0, 0);
    EXPECT_EQ(PumpMessages(), 100);
    EXPECT_EQ(CountedMessages, 100);
    EXPECT_EQ(PumpMessages(), 50);
    EXPECT_EQ(CountedMessages, 150);
    EXPECT_EQ(PumpMessages(), 0);
    DestroyWindow(window);
    // Drains what destroying the window may have queued, so that the next test starts with an
    // empty queue.
    Pump();
}

TEST(ToolWizardServices, OutputNamesCountWithinAMinute)
{
    TempFolder home;
    // Both variables point into the temporary folder, so the output folder that the calls create
    // is made there and removed with it.
    setenv("HOME", home.path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path / ".config").c_str(), 1);
    // The third field of SYSTEMTIME is the day of the week, so this reads Monday 4 May 2026,
    // 09:07:30. The seconds do not appear in the name, which is why names within a minute need a
    // counter.
    const SYSTEMTIME when{2026, 5, 1, 4, 9, 7, 30, 0};
    NString first, second, other;
    ASSERT_TRUE(MakeWizardOutputNameAt(first, u"3DPhotoExport", u"jpg", when));
    ASSERT_TRUE(MakeWizardOutputNameAt(second, u"3DPhotoExport", u"jpg", when));
    // Group 1 is the folder above "TVQ Wizard", group 2 the counter. The counter has three digits
    // or more, so going past 999 still matches.
    const std::regex form(R"((.*)/TVQ Wizard/TVQ_3DPhotoExport - 2026\.05\.04 09\.07 - (\d{3,})\.jpg)");
    std::smatch a, b;
    const std::string firstText = N(U16View(first)), secondText = N(U16View(second));
    ASSERT_TRUE(std::regex_match(firstText, a, form)) << firstText;
    ASSERT_TRUE(std::regex_match(secondText, b, form)) << secondText;
    // Only the distance is checked, not the value: the same tool, extension and minute give the
    // next number.
    EXPECT_EQ(std::stoi(b[2]), std::stoi(a[2]) + 1);
    // Making a name also makes its folder, so a job can write to the path at once.
    EXPECT_TRUE(fs::is_directory(fs::path(std::string(a[1])) / "TVQ Wizard"));
    // A null extension gives ".png".
    ASSERT_TRUE(MakeWizardOutputNameAt(other, u"Collage", nullptr, when));
    EXPECT_NE(N(U16View(other)).find("TVQ_Collage - 2026.05.04 09.07 - "), std::string::npos);
    EXPECT_EQ(N(U16View(other)).substr(N(U16View(other)).size() - 4), ".png");
    NString unchanged(u"kept");
    // Without a tool name the call fails and leaves the caller's string as it was.
    EXPECT_FALSE(MakeWizardOutputName(unchanged, nullptr, u"jpg"));
    EXPECT_EQ(N(U16View(unchanged)), "kept");
}

// A file path gives the folder that holds it, whether or not the file exists, and the path of an
// existing folder gives that folder itself.
TEST(ToolWizardServices, TheOutputOfAFileNotMadeYetShowsItsFolder)
{
    TempFolder work;
    fs::create_directories(work.path / "out");
    Touch(work.path / "out/made.png");
    EXPECT_EQ(N(U16View(WizardOutputFolderOf(W(work.path / "out/later.png").c_str()))),
              (work.path / "out").string());
    EXPECT_EQ(N(U16View(WizardOutputFolderOf(W(work.path / "out/made.png").c_str()))),
              (work.path / "out").string());
    EXPECT_EQ(N(U16View(WizardOutputFolderOf(W(work.path / "out").c_str()))), (work.path / "out").string());
    const fs::path before = fs::current_path();
    ShowOutputFolderInBrowser(W(work.path / "out/later.png").c_str());
    EXPECT_EQ(fs::current_path(), work.path / "out");
    // The current directory belongs to the whole process, so it is put back before the temporary
    // folder is removed under it.
    fs::current_path(before);
}

// The decision rests on the name alone; none of these files exists. With no flag set pictures pass
// and sound does not, IncludeAudio lets sound in, and the "only" flags narrow the choice to their
// own formats.
TEST(WizardFiles, KindsDecideWhatIsListed)
{
    struct Case
    {
        const char16_t* path;
        FileKindFlags kinds;
        bool accepted;
    };
    FileKindFlags none, audio, jpeg, stereo, video, pngDoc, jpegPng;
    audio.IncludeAudio = jpeg.JpegOnly = stereo.StereoOnly = video.VideoOnly = true;
    pngDoc.PngOrDocumentOnly = jpegPng.JpegOrPngOnly = true;
    const Case cases[] = {
        {u"a.jpg", none, true},     {u"a.mp3", none, false},   {u"a.mp3", audio, true},
        {u"a.jpg", jpeg, true},     {u"a.png", jpeg, false},   {u"a.mpo", stereo, true},
        {u"a.jps", stereo, true},   {u"a.jpg", stereo, false}, {u"a.mp4", video, true},
        {u"a.png", video, false},   {u"a.png", pngDoc, true},  {u"a.tvqdoc", pngDoc, true},
        {u"a.jpg", pngDoc, false},  {u"a.png", jpegPng, true}, {u"a.jpg", jpegPng, true},
        {u"a.tif", jpegPng, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AcceptsFileKind(c.kinds, c.path), c.accepted) << N(c.path);
}

TEST(WizardFiles, SizesReadInKilobytes)
{
    // 512000 / 1024 is 500, below 1000, so it has no decimals. 2048000 / 1024 is 2000, so it is
    // divided by 1000 again and shows three decimals. An empty file shows the minimum of 1.
    EXPECT_EQ(N(WizardSizeText(512000)), "500 KB");
    EXPECT_EQ(N(WizardSizeText(2048000)), "2.000 KB");
    EXPECT_EQ(N(WizardSizeText(0)), "1 KB");
}

TEST(WizardFiles, FolderWalkListsSubFoldersHiddenOnlyWhenShownAndNoDuplicates)
{
    TempFolder tree;
    Touch(tree.path / "a.jpg", 100);
    Touch(tree.path / "b.png", 100);
    Touch(tree.path / "c.tif", 100);
    Touch(tree.path / "sub/d.jpg", 50);
    Touch(tree.path / "sub/.e.jpg", 50);
    Touch(tree.path / ".hidden/f.jpg", 50);
    Touch(tree.path / "noext", 50);
    // A link back to the top of the tree. A walk that followed it would go round in circles and
    // list a.jpg again as "sub/up/a.jpg", a different path that the duplicate check would not
    // catch.
    fs::create_directory_symlink("..", tree.path / "sub/up");
    FileKindFlags jpeg;
    jpeg.JpegOnly = true;
    struct Case
    {
        bool showHidden;
        std::vector<std::string> names;
    };
    // Both cases name every JPEG in the tree; the loop below drops the hidden ones when showHidden
    // is false, which leaves sub/d.jpg and a.jpg.
    const Case cases[] = {{false, {".hidden/f.jpg", "sub/.e.jpg", "sub/d.jpg", "a.jpg"}},
                          {true, {".hidden/f.jpg", "sub/.e.jpg", "sub/d.jpg", "a.jpg"}}};
    for (const Case& c : cases)
    {
        WizardFileList list;
        list.AddFolder(W(tree.path).c_str(), jpeg, c.showHidden);
        std::vector<std::string> names;
        for (const FileEntry& entry : list.entries)
            names.push_back(fs::relative(N(U16View(entry.Path)), tree.path).string());
        std::vector<std::string> expected;
        for (const std::string& name : c.names)
            if (c.showHidden || (name.find("/.") == std::string::npos && name[0] != '.'))
                expected.push_back(name);
        // The order in which a folder is walked is not fixed, so both lists are sorted before they
        // are compared.
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << c.showHidden;
        const uint64_t total = list.TotalSize();
        // A second walk over the same folder finds each path listed already, so it adds nothing
        // and the total does not grow.
        EXPECT_EQ(list.AddFolder(W(tree.path).c_str(), jpeg, c.showHidden), 0);
        EXPECT_EQ(list.TotalSize(), total);
        // Entries and thumbnails share their indices, so the two vectors must keep the same
        // length.
        EXPECT_EQ(list.entries.size(), list.thumbnails.size());
    }
    WizardFileList all;
    all.AddFolder(W(tree.path).c_str(), FileKindFlags(), false);
    // Without kinds the PNG and TIFF join in, while "noext" stays out for want of a dot. The sizes
    // are 100 + 100 + 100 + 50 = 350.
    EXPECT_EQ(all.entries.size(), 4u); // a.jpg, b.png, c.tif, sub/d.jpg
    EXPECT_EQ(all.TotalSize(), 350u);
}

// Five entries of 10, 20, 30, 40 and 50 bytes, 150 in all. Their paths lead nowhere, which does
// not matter here because the sizes come from the entries.
TEST(WizardFiles, MovingAndRemovingKeepEntriesAndTotalsTogether)
{
    WizardFileList list;
    for (int i = 0; i < 5; ++i)
    {
        FileEntry entry;
        const std::u16string path = u"/p/" + Utf8ToUtf16(std::to_string(i)) + u".jpg";
        std::copy(path.begin(), path.end(), entry.Path);
        entry.Size = static_cast<ULONGLONG>(10 * (i + 1));
        ASSERT_TRUE(list.Add(entry));
        EXPECT_FALSE(list.Add(entry));
    }
    // Index 0 is at the top already and stays, index 2 moves to 1. The order is now 0, 2, 1, 3, 4
    // and the returned selection follows the moved entries.
    EXPECT_EQ(list.MoveUp({0, 2}), (std::vector<int>{0, 1}));
    EXPECT_EQ(N(U16View(list.entries[1].Path)), "/p/2.jpg");
    EXPECT_EQ(list.MoveDown({4}), (std::vector<int>{4}));
    // After the move these two are 0.jpg with 10 bytes and 2.jpg with 30, so 150 - 40 = 110
    // remain.
    list.Remove({0, 1});
    EXPECT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.TotalSize(), 150u - 10u - 30u);
    // Items 4 to 7 repeat the keys of 0 to 3 in descending order, so 5 is size, largest first, and
    // the entry of 50 leads.
    list.Sort(5); // size, descending
    EXPECT_EQ(list.entries.front().Size, 50u);
    list.Clear();
    EXPECT_EQ(list.TotalSize(), 0u);
}

TEST_F(ToolWizardTest, DropsPassTheKindsAndLongListsShowAsAReport)
{
    FileKindFlags jpeg;
    jpeg.JpegOnly = true;
    Touch(folder.path / "a.png");
    Touch(folder.path / "b.mp3");
    Touch(folder.path / "c.jpg");
    Touch(folder.path / "d.mp4");
    {
        Wizard_SelectFilesDlg page(owner, jpeg, files);
        ASSERT_NE(page.DoModeless(kWizardFilesPageResource, owner), nullptr);
        // The page opens with the viewer's picture in the list; it is cleared so that only the
        // drops count.
        files.Clear();
        // JpegOnly turns away the PNG and the MP3, and the second c.jpg is a duplicate, so one of
        // four is added.
        EXPECT_EQ(page.AddDroppedFiles({W(folder.path / "a.png"), W(folder.path / "b.mp3"),
                                        W(folder.path / "c.jpg"), W(folder.path / "c.jpg")}),
                  1);
        ASSERT_EQ(files.entries.size(), 1u);
        EXPECT_EQ(N(U16View(files.entries[0].Path)), (folder.path / "c.jpg").string());
        DestroyWindow(page.GetHwnd());
    }
    FileKindFlags audio;
    audio.IncludeAudio = true;
    Wizard_SelectFilesDlg page(owner, audio, files);
    HWND window = page.DoModeless(kWizardFilesPageResource, owner);
    ASSERT_NE(window, nullptr);
    files.Clear();
    // Even a page whose kinds include audio takes no dropped sound, and no video either.
    EXPECT_EQ(page.AddDroppedFiles({W(folder.path / "b.mp3"), W(folder.path / "d.mp4")}), 0);
    EXPECT_EQ(IsDlgButtonChecked(window, 1008), BST_CHECKED);
    std::vector<std::u16string> many;
    // These files are never created; a dropped path passes by its name, so the long list costs no
    // disk work here.
    for (int i = 0; i < 5000; ++i)
        many.push_back(W(folder.path / ("many/" + std::to_string(i) + ".jpg")));
    EXPECT_EQ(page.AddDroppedFiles(many), 5000);
    // With 5000 entries the page has changed from icons (1008) to the report (1009) by itself and
    // has disabled the way back.
    EXPECT_EQ(IsDlgButtonChecked(window, 1009), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window, 1008), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, 1008)));
    EXPECT_EQ(SendDlgItemMessageW(window, 1089, LVM_GETVIEW, 0, 0), LV_VIEW_DETAILS);
    DestroyWindow(window);
}

// A page's window is created when the page is first shown, so GetPageWindow gives null for pages
// not reached yet and for index 3, which is past the last of the three.
TEST_F(ToolWizardTest, PageWindowsExistOnceThePagesWereShown)
{
    AnsweringPage pages[3];
    NDialogWizard wizard(kWizardBaseResource, owner);
    for (AnsweringPage& page : pages)
        ASSERT_TRUE(wizard.AddPage(&page, u"Title", u"Subtitle", kWizardRunPageResource));
    EXPECT_EQ(wizard.GetPageWindow(0), nullptr);
    int step = 0;
    IdleStep = [&](HWND)
    {
        switch (step++)
        {
        case 0:
            EXPECT_EQ(wizard.GetPageWindow(0), pages[0].GetHwnd());
            EXPECT_NE(wizard.GetPageWindow(0), nullptr);
            EXPECT_EQ(wizard.GetPageWindow(1), nullptr);
            EXPECT_EQ(wizard.GetPageWindow(3), nullptr);
            SendKey(VK_RETURN);
            break;
        case 1:
            EXPECT_EQ(wizard.GetPageWindow(1), pages[1].GetHwnd());
            EXPECT_NE(wizard.GetPageWindow(1), nullptr);
            EXPECT_EQ(wizard.GetPageWindow(2), nullptr);
            SendKey(VK_ESCAPE);
            break;
        default:
            break;
        }
    };
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    // Exactly two idle notices: one for each page shown, and none after the Escape that closed the
    // wizard.
    EXPECT_EQ(step, 2);
}

namespace
{
// A run page with an output file, as the tools that make one file have.
class OutputRunPage : public WizardRunPage
{
public:
    bool RunJob(HWND, NString&) override
    {
        nameDuringJob = OutputName();
        return true;
    }
    NString nameDuringJob;
};
} // namespace

TEST_F(ToolWizardTest, ARunPageNamesItsOutputBeforeItsJobAndShowsItsFolderAfter)
{
    const fs::path home = folder.path / "home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    const fs::path before = fs::current_path();
    AnsweringPage page2;
    OutputRunPage page3;
    page3.SetOutput(u"Collage", u"jpg");
    int step = 0;
    IdleStep = [&](HWND dialog)
    {
        switch (step++)
        {
        case 0:
            ClickItem(dialog, IDOK);
            break;
        case 1:
            SendKey(VK_RETURN);
            break;
        default:
            // A recorded name shows that RunJob ran, and the enabled button that the page is ready
            // to finish; either may still be missing at an earlier idle notice.
            if (!page3.nameDuringJob.IsEmpty() && IsWindowEnabled(GetDlgItem(dialog, IDOK)))
            {
                SendKey(VK_RETURN);
                IdleStep = nullptr;
            }
            break;
        }
    };
    EXPECT_TRUE(RunToolWizard(NString(u"Tool"), false, false, false, false, false, false, &page2,
                              kWizardRunPageResource, &page3, kWizardRunPageResource));
    const std::string name = N(U16View(page3.nameDuringJob));
    EXPECT_TRUE(std::regex_match(
        name, std::regex(R"(.*/TVQ Wizard/TVQ_Collage - \d{4}\.\d\d\.\d\d \d\d\.\d\d - \d{3,}\.jpg)")))
        << name;
    // The name is made once for a run. A second one would carry the next counter and differ from
    // the name the job used.
    EXPECT_EQ(N(U16View(page3.OutputName())), name);
    // The output's folder became the current directory; without a browser nothing switches to it.
    EXPECT_EQ(fs::current_path(), fs::path(name).parent_path());
    MSG message{};
    EXPECT_FALSE(PeekMessageW(&message, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    // Leaves the output folder before the fixture removes the tree that contains it.
    fs::current_path(before);
}

TEST_F(ToolWizardTest, TilesShowThePictureOrAPlaceholderAndFillTheEntrysDimensions)
{
    // A half-transparent picture, a file that does not load and a sound.
    NImage picture(300, 150, 32, 0);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 300; ++x)
        {
            BYTE* pixel = picture.pixels + static_cast<size_t>(y) * 300 * 4 + static_cast<size_t>(x) * 4;
            // Pixels are stored blue first, alpha last. The whole picture is blue with green and
            // red at 0, opaque for x below 150 and fully transparent from there on.
            pixel[0] = 255;
            pixel[3] = x < 150 ? 255 : 0;
        }
    ASSERT_EQ(SaveImageFile(&picture, W(folder.path / "half.png").c_str(), 0, nullptr), 0);
    Touch(folder.path / "broken.jpg", 100);
    Touch(folder.path / "song.mp3", 100);
    files.Clear();
    // Normally the page supplies the width; without a page it has to be set before the first tile
    // is made.
    files.tileWidth = 400;
    for (const char* name : {"half.png", "broken.jpg", "song.mp3"})
    {
        FileEntry entry;
        WizardFileList::MakeEntry(W(folder.path / name).c_str(), entry);
        ASSERT_TRUE(files.Add(entry)) << name;
    }
    for (int i = 0; i < 3; ++i)
    {
        NImage tile;
        ASSERT_TRUE(files.MakeTile(i, false, tile)) << i;
        EXPECT_EQ(tile.width, 400);
        EXPECT_EQ(tile.height, ScaleByDpi(70));
        EXPECT_EQ(tile.bitCount, 24);
        ASSERT_TRUE(files.thumbnails[static_cast<size_t>(i)]);
        EXPECT_GT(files.thumbnails[static_cast<size_t>(i)]->width, 1) << i;
    }
    // The picture is fitted into its box, never past it, keeping its proportions.
    const NImage& fitted = *files.thumbnails[0];
    // The box is 90 x 70 scaled units less 4 each way. At 96 DPI that is 86 x 66; the width limits
    // a 300 x 150 picture, which becomes 86 x 43.
    EXPECT_EQ(fitted.width, ScaleByDpi(90) - 4);
    EXPECT_NEAR(fitted.height, fitted.width / 2, 1);
    // Drawing the tile stores the size and depth of the source picture in the entry, not those of
    // the thumbnail.
    EXPECT_EQ(files.entries[0].Width, 300);
    EXPECT_EQ(files.entries[0].Height, 150);
    EXPECT_EQ(files.entries[0].BitsPerPixel, 32);
    // Its transparent half lies over the checkerboard: white and grey cells, not black.
    bool white = false, grey = false;
    // Starts two pixels past the middle, to stay clear of the edge where scaling mixes the opaque
    // half with the transparent one.
    for (int x = fitted.width / 2 + 2; x < fitted.width; ++x)
    {
        // Rows of a 24-bit image are padded to a multiple of 4 bytes: 86 pixels take 258 bytes and
        // the row 260.
        const BYTE* pixel = fitted.pixels +
                            static_cast<size_t>(fitted.height / 2) * ((fitted.width * 3 + 3) & ~3) +
                            static_cast<size_t>(x) * 3;
        white = white || (pixel[0] > 0xF0 && pixel[1] > 0xF0);
        grey = grey || (pixel[1] > 0xA0 && pixel[1] < 0xE0);
        // Green is the telling channel: it is 0 in the picture's own blue and in black, and high
        // in both colours of the checkerboard.
        EXPECT_GT(pixel[1], 0x60) << x;
    }
    EXPECT_TRUE(white && grey);
    // The placeholders have the box's size; nothing above the last tiled index.
    EXPECT_EQ(files.thumbnails[1]->width, ScaleByDpi(90) - 4);
    EXPECT_EQ(files.thumbnails[2]->height, ScaleByDpi(70) - 4);
    NImage none;
    EXPECT_FALSE(files.MakeTile(3, false, none));
    EXPECT_FALSE(files.MakeTile(-1, false, none));
    files.Clear();
}

TEST_F(ToolWizardTest, TheIconViewPaintsEachItemsTile)
{
    NImage red(120, 80, 24, RGB(230, 0, 0));
    ASSERT_EQ(SaveImageFile(&red, W(folder.path / "red.png").c_str(), 0, nullptr), 0);
    NImage green(80, 120, 24, RGB(0, 200, 0));
    ASSERT_EQ(SaveImageFile(&green, W(folder.path / "green.jpg").c_str(), 0, nullptr), 0);
    Wizard_SelectFilesDlg page(owner, FileKindFlags{}, files);
    HWND window = page.DoModeless(kWizardFilesPageResource, owner);
    ASSERT_NE(window, nullptr);
    // The list must be visible, or there would be nothing painted to copy.
    ShowWindow(window, SW_SHOW);
    files.Clear();
    ASSERT_EQ(page.AddDroppedFiles({W(folder.path / "red.png"), W(folder.path / "green.jpg")}), 2);
    HWND list = GetDlgItem(window, 1089);
    ASSERT_EQ(SendMessageW(list, LVM_GETVIEW, 0, 0), LV_VIEW_ICON);
    // RDW_UPDATENOW paints before the call returns, so the copy below already holds the tiles.
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    RECT client{};
    GetClientRect(list, &client);
    NImage shot(client.right, client.bottom, 24, 0);
    HDC dc = GetDC(list);
    BitBlt(shot.dc, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(list, dc);
    for (int item = 0; item < 2; ++item)
    {
        RECT bounds{};
        // LVM_GETITEMRECT takes the wanted part of the item in the left field and then overwrites
        // the whole rectangle.
        bounds.left = LVIR_BOUNDS;
        ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item),
                                 reinterpret_cast<LPARAM>(&bounds)));
        // The middle of the item's picture box shows its picture.
        const int x = bounds.left + ScaleByDpi(90) / 2 + 4;
        const int y = bounds.top + ScaleByDpi(70) / 2;
        // The colours are compared with wide limits, since scaling, sharpening and the JPEG format
        // can shift them a little.
        const COLORREF seen = GetPixel(shot.dc, x, y);
        if (item == 0)
            EXPECT_TRUE(GetRValue(seen) > 180 && GetGValue(seen) < 60) << std::hex << seen;
        else
            EXPECT_TRUE(GetGValue(seen) > 150 && GetRValue(seen) < 60) << std::hex << seen;
    }
    DestroyWindow(window);
}
