// The calendar command of the program: its wizard over two chosen pictures, gone through with
// Enter to the end, writes one PNG page per picture at the set resolution.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/IdleWatch.h"
#include "app/tests/ProgramTestSupport.h"
#include "editor/EditObject.h"
#include "effects/ShownPictureEdits.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/spool/tests/PrivateCups.h"
#include "platform/user/tests/InputTestSupport.h"
#include "tools/creative/CreativePages.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/NWinApp.h"
#include "imagefile/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

#include <cstdio>
#include <filesystem>
#include <functional>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// The steps a test wants carried out while a dialog is idle. The fixture passes this to its
// IdleWatch in SetUp, and the tests assign their own function afterwards. It can be called many
// times for one dialog, so the functions keep a step count outside themselves.
std::function<void(HWND)> g_creativeIdle;


// Finds an open page by the dynamic type of the objects in the application's window map. The
// result is nullptr while no such page exists, which lets a caller wait for a page by asking
// again.
template <typename Page> Page* OpenPage()
{
    for (const auto& [window, object] : NGetWinApp()->GetWindowMap())
        if (auto* page = dynamic_cast<Page*>(object))
            return page;
    return nullptr;
}

// Returns the picture's size as text, such as 595x841. The path is quoted for the shell because
// the output folder's name contains a blank, and error output is dropped so that it can't mix with
// the size.
std::string Identify(const std::string& path)
{
    return codectest::RunCommand("identify -format '%wx%h' '" + path + "' 2>/dev/null");
}

class CreativeWizardsProgram : public ::testing::Test
{
protected:
    // Optional so that the watch can start at the end of SetUp and be ended in TearDown. As the
    // first member it would otherwise be destroyed last, after program and home.
    std::optional<apptest::IdleWatch> idleWatch;
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        WriteSetting(u"CreateCalendarStyle", 0);
        WriteSetting(u"CreateCalendarOutputType", 1);
        WriteSetting(u"CreateCalendarDPI", 72);
        WriteSetting(u"CreateCalendarYear", 2027);
        // Months count from 0 here: with 2027 above, the first page written is 2027 01.
        WriteSetting(u"CreateCalendarStartMonth", 0);
        RegisterBuiltInFormats();
        for (const char* name : {"first.png", "second.png"})
        {
            NImage picture(64, 40, 24, RGB(200, 30, 30));
            const std::string path = home.Folder().Native(name);
            // A result of 0 means the picture was saved; without both files the wizard tests would
            // have nothing to work on.
            ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path).c_str(), 0, nullptr), 0);
        }
        idleWatch.emplace(g_creativeIdle);
    }
    void TearDown() override
    {
        // Cleared first because the function holds references to local variables of the test body,
        // which has already ended by now.
        g_creativeIdle = nullptr;
        idleWatch.reset();
    }

    // Has to stand before program, which takes it in its constructor.
    apptest::PrivateHome home;
    Program program{home};
};
} // namespace

TEST_F(CreativeWizardsProgram, TheCalendarWizardWritesAPagePerChosenPicture)
{
    // Counts finished actions: 0 is the file page, 1 the options, 2 the run page and 3 the end.
    // Raising it together with the key or click keeps a repeated idle call from doing the same
    // thing twice.
    int step = 0;
    bool sawOptions = false;
    g_creativeIdle = [&](HWND dialog)
    {
        if (!GetDlgItem(dialog, 1338))
            return; // not the wizard
        switch (step)
        {
        case 0:
        {
            // The first picture comes from the command line. This one goes straight into the
            // window's wizard list, and must be there before Enter leaves the first page.
            FileEntry second;
            const std::u16string path = Utf8ToUtf16(home.Folder().Native("second.png"));
            std::copy(path.begin(), path.end(), second.Path);
            TheApplication->GetMainWindow()->wizardFiles.Add(second);
            ++step;
            tvqtest::SendKey(VK_RETURN); // to the options
            break;
        }
        case 1:
            // The idle call may come before the options page is open, so the step waits for the
            // page itself; Enter sent too early would reach the page before it.
            if (OpenPage<CreateCalendarPage2Dlg>())
            {
                sawOptions = true;
                ++step;
                tvqtest::SendKey(VK_RETURN); // to the run page, which makes the pages
            }
            break;
        case 2:
            // An enabled OK alone doesn't show that the run is over. OK enabled together with
            // Cancel disabled is taken as the finished state.
            if (IsWindowEnabled(GetDlgItem(dialog, IDOK)) && !IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)))
            {
                ++step;
                RECT finish{};
                GetWindowRect(GetDlgItem(dialog, IDOK), &finish);
                // Clicks the middle of the button in screen coordinates: edges at 100 and 180 give
                // 140.
                tvqtest::ClickScreen(
                    POINT{(finish.left + finish.right) / 2, (finish.top + finish.bottom) / 2});
            }
            break;
        default:
            break;
        }
    };
    // Posted rather than sent, so this idle job returns at once and the wizard runs from the
    // message loop. The job has to be queued before the closes.
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 40803, 0); });
    // The wizard leaves the browser showing the pages; the first close returns from it.
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    // Run returns after the last close, so the checks below see finished files.
    EXPECT_EQ(program.Run({Utf8ToUtf16(home.Folder().Native("first.png"))}), 0);
    EXPECT_TRUE(sawOptions);
    EXPECT_EQ(step, 3);
    std::vector<std::string> pages;
    const std::filesystem::path folder = home.Home() + "/Pictures/TVQ Wizard";
    // A directory_iterator throws for a missing folder; with this test a missing folder counts as
    // no pages and fails the size check instead.
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            pages.push_back(entry.path().string());
    // A folder is listed in no fixed order; sorting puts 2027 01 before 2027 02 for the checks by
    // index.
    std::sort(pages.begin(), pages.end());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0].find(" - 2027 01.png"), std::string::npos) << pages[0];
    EXPECT_NE(pages[1].find(" - 2027 02.png"), std::string::npos) << pages[1];
    // An A4 page of 210 x 297 mm has 595.3 x 841.9 pixels at 72 dpi. The fractions are cut off,
    // which gives 595x841.
    for (const std::string& page : pages)
        EXPECT_EQ(Identify(page), "595x841") << page;
}

// Through Enter on every page, as a person goes through a wizard with its defaults; true once
// the last page was finished.
std::function<void(HWND)> ThroughTheWizard(int& step)
{
    // The returned function keeps a reference to step, so the caller's variable must outlive it.
    // Steps 0 and 1 press Enter, step 2 waits for the finished run and clicks its button, and from
    // 3 on nothing happens.
    return [&step](HWND dialog)
    {
        if (!GetDlgItem(dialog, 1338))
            return;
        if (step < 2)
        {
            ++step;
            tvqtest::SendKey(VK_RETURN);
        }
        else if (step == 2 && IsWindowEnabled(GetDlgItem(dialog, IDOK)) &&
                 !IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)))
        {
            // Raised before the click, so another idle call while the dialog closes can't click
            // again.
            ++step;
            RECT finish{};
            GetWindowRect(GetDlgItem(dialog, IDOK), &finish);
            tvqtest::ClickScreen(POINT{(finish.left + finish.right) / 2, (finish.top + finish.bottom) / 2});
        }
    };
}

// Collects the files in the wizard's output folder that have exactly this extension, dot included.
// The order is that of the folder listing, and a missing folder gives an empty list.
std::vector<std::string> WizardOutputs(const std::string& home, const std::string& extension)
{
    std::vector<std::string> found;
    const std::filesystem::path folder = home + "/Pictures/TVQ Wizard";
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == extension)
                found.push_back(entry.path().string());
    return found;
}

TEST_F(CreativeWizardsProgram, TheCollageWizardWritesItsPageAsAPicture)
{
    // 1 makes the wizard write a picture, while 0, used in the tests below, makes a document that
    // opens in the viewer.
    WriteSetting(u"CreateCollageOutputType", 1);
    WriteSetting(u"CreateCollageOutputDPI", 40);
    WriteSetting(u"CreateCollageStyle", 1);
    WriteSetting(u"CreateCollageBorderPath",
                 Utf8ToUtf16(std::string(TVQ_BIN_DIR) + "/Collage/Border_Polaroid.png"));
    int step = 0;
    g_creativeIdle = ThroughTheWizard(step);
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 40805, 0); });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run({Utf8ToUtf16(home.Folder().Native("first.png"))}), 0);
    EXPECT_EQ(step, 3);
    const std::vector<std::string> pages = WizardOutputs(home.Home(), ".png");
    ASSERT_EQ(pages.size(), 1u);
    // A4 lying on its side at 40 dpi: 297 mm is 467.7 pixels and 210 mm is 330.7, both cut to
    // whole pixels.
    EXPECT_EQ(Identify(pages[0]), "467x330");
}

TEST_F(CreativeWizardsProgram, TheCollageDocumentOpensInTheViewerWithAnObjectPerPicture)
{
    WriteSetting(u"CreateCollageOutputType", 0);
    WriteSetting(u"CreateCollageOutputDPI", 40);
    int step = 0;
    g_creativeIdle = [&](HWND dialog)
    {
        // The second picture is added in the same call that raises step from 0 to 1 below, so it
        // enters the list once.
        if (step == 0 && GetDlgItem(dialog, 1338))
        {
            FileEntry second;
            const std::u16string path = Utf8ToUtf16(home.Folder().Native("second.png"));
            std::copy(path.begin(), path.end(), second.Path);
            TheApplication->GetMainWindow()->wizardFiles.Add(second);
        }
        // A new function is built for each call, but nothing is lost because its whole state is
        // step, held by reference.
        ThroughTheWizard(step)(dialog);
    };
    std::string shown;
    size_t objects = 0;
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 40805, 0); });
    program.WhenIdle(
        [&]
        {
            // Name and object count are copied while the program is still running, since they are
            // compared only after Run has ended it. If no picture or host is shown, they stay
            // empty and 0 and the checks fail.
            if (CurrentImage && CurrentImage->GetFileName())
                shown = Utf16ToUtf8(std::u16string(CurrentImage->GetFileName()));
            if (ShownPictureHost* host = CurrentShownPictureHost(); host && host->Objects())
                objects = host->Objects()->Count();
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run({Utf8ToUtf16(home.Folder().Native("first.png"))}), 0);
    EXPECT_EQ(step, 3);
    const std::vector<std::string> documents = WizardOutputs(home.Home(), ".tvqdoc");
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(shown, documents[0]);
    // One object for the command-line picture and one for the picture added in the wizard.
    EXPECT_EQ(objects, 2u);
}

TEST_F(CreativeWizardsProgram, TheContactSheetWizardPrintsItsPagesThroughThePrintDialog)
{
    // The print server's socket path must stay short.
    char pattern[] = "/tmp/tvq-sheetcups-XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern must be a writable array;
    // afterwards it holds the folder's real name.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path cupsRoot = pattern;
    // Declared before cups and so destroyed after it: the folder goes once the server object is
    // gone. As a destructor it also runs when the test is skipped or an assertion returns early.
    struct Removal
    {
        std::filesystem::path root;
        ~Removal() { std::filesystem::remove_all(root); }
    } removal{cupsRoot};
    tvqtest::PrivateCups cups(cupsRoot / "cups");
    cups.AddQueue({"Sheets", {{"printer-resolution", "50dpi"}}, true, true});
    if (!cups.Start())
        GTEST_SKIP() << "no cupsd on this machine";
    // One column and one row put a single picture on a sheet, so two pictures have to give two
    // pages.
    WriteSetting(u"PrintContactSheetColumns", 1);
    WriteSetting(u"PrintContactSheetRows", 1);
    int step = 0;
    bool printDialog = false;
    g_creativeIdle = [&](HWND dialog)
    {
        // The print dialog lacks control 1338, which tells it from the wizard. It comes up while
        // step is 2, after the second Enter opened the run page, and printDialog lets one Enter
        // through. Step stays at 2, so the wizard's finish is still clicked afterwards.
        if (!GetDlgItem(dialog, 1338))
        {
            // The print dialog of the run page: its default printer, as it stands.
            if (step == 2 && !printDialog)
            {
                printDialog = true;
                tvqtest::SendKey(VK_RETURN);
            }
            return;
        }
        if (step == 0)
        {
            FileEntry second;
            const std::u16string path = Utf8ToUtf16(home.Folder().Native("second.png"));
            std::copy(path.begin(), path.end(), second.Path);
            TheApplication->GetMainWindow()->wizardFiles.Add(second);
        }
        ThroughTheWizard(step)(dialog);
    };
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 40368, 0); });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run({Utf8ToUtf16(home.Folder().Native("first.png"))}), 0);
    EXPECT_TRUE(printDialog);
    EXPECT_EQ(step, 3);
    // The job is looked for after Run has returned, and WaitForJobs gives the server time to take
    // it in.
    const auto jobs = cups.WaitForJobs("Sheets", 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(tvqtest::PrivateCups::TitleOf(jobs[0]), "Orvanta Vistrel Contact Sheet");
    std::string pages;
    // pdfinfo prints the count on a line beginning with Pages:, and sed removes that label,
    // leaving the number and its line end. If a tool is missing, the text stays empty and the
    // comparison fails.
    if (FILE* pipe = ::popen(("pdfinfo '" + jobs[0].string() + "' | sed -n 's/^Pages: *//p'").c_str(), "r"))
    {
        // Reading one byte less than the buffer holds leaves its final zero in place.
        char buffer[64] = {};
        pages.assign(buffer, std::fread(buffer, 1, sizeof buffer - 1, pipe));
        ::pclose(pipe);
    }
    EXPECT_EQ(pages, "2\n"); // one picture a page
}

TEST_F(CreativeWizardsProgram, CancellingTheSaveQuestionLeavesTheChangedPictureShown)
{
    // A document has to replace the picture in the viewer, and that is what brings up the save
    // question.
    WriteSetting(u"CreateCollageOutputType", 0);
    WriteSetting(u"CreateCollageOutputDPI", 40);
    int step = 0;
    bool asked = false;
    g_creativeIdle = [&](HWND dialog)
    {
        if (!GetDlgItem(dialog, 1338))
        {
            // The viewer's save question before the new document: Cancel.
            if (step == 2 && !asked)
            {
                // Set before the key is sent, so later idle calls of the same question don't press
                // Escape again.
                asked = true;
                tvqtest::SendKey(VK_ESCAPE);
            }
            return;
        }
        // Cancelling the question doesn't end the wizard, which still has to be finished for step
        // to reach 3.
        ThroughTheWizard(step)(dialog);
    };
    std::string shown;
    // Changes the picture before the wizard starts; an unchanged one would give nothing to ask
    // about.
    program.WhenIdle([] { FlipCurrentImage(); });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 40805, 0); });
    program.WhenIdle(
        [&]
        {
            if (CurrentImage && CurrentImage->GetFileName())
                shown = Utf16ToUtf8(std::u16string(CurrentImage->GetFileName()));
            // Closing asks again; this time the change goes.
            g_creativeIdle = [](HWND question)
            {
                // A new function replaces the wizard's steps, since the wizard is over by now. It
                // acts only on a dialog that has a No button.
                if (HWND no = GetDlgItem(question, IDNO))
                {
                    // With the focus on No, Space presses that button whatever the default is, and
                    // the changed picture is dropped.
                    SetFocus(no);
                    tvqtest::SendKey(VK_SPACE);
                }
            };
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(home.Folder().Native("first.png"))}), 0);
    EXPECT_TRUE(asked);
    EXPECT_EQ(step, 3);
    // After Cancel no document may be left in the output folder, and the viewer must still show
    // the picture it had.
    EXPECT_TRUE(WizardOutputs(home.Home(), ".tvqdoc").empty());
    EXPECT_EQ(shown, home.Folder().Native("first.png"));
}
