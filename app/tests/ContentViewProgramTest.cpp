// The browser's content view as a person uses it: the tool bar, the filter bar and the status line
// where they should be, a filter switch clicked reloads the folder with fewer files, and a year of
// the calendar tab narrows the list to its files.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "browser/SearchFilterDlg.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/user/tests/InputTestSupport.h"
#include "ui/NSkin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

namespace
{
using apptest::Program;
using apptest::WriteSetting;
namespace fs = std::filesystem;

// Paths are built here as UTF-8 strings, while the program's own calls take UTF-16.
std::u16string U(const std::string& text)
{
    return Utf8ToUtf16(text);
}

// The result is in screen coordinates, as GetWindowRect gives them, so it can go to ClickScreen
// without conversion.
POINT CentreOf(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Each test queues its steps with Then and starts the program with Run. Drive then runs one step
// per idle call, so what a step clicks or posts can be handled before the next step checks it.
class ContentViewProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        WriteSetting(u"BrowserStyle", 1);
        RegisterBuiltInFormats();
        pictures = home.Home() + "/shots";
        fs::create_directories(pictures);
        NImage picture(40, 30, 24, RGB(30, 200, 30));
        // The filter test needs exactly one PNG among the three files, and the calendar test needs
        // c.bmp to be the only old one. Another file here would change the counts the tests
        // expect.
        for (const char* name : {"a.bmp", "b.png", "c.bmp"})
            ASSERT_EQ(SaveImageFile(&picture, U(pictures + "/" + name).c_str(), 0, nullptr), 0);
        // One picture of an older year.
        fs::last_write_time(pictures + "/c.bmp",
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 8));
    }
    // The shown image and the load state are globals that outlive the program object, so they are
    // reset here for the next test. With no image open the delete does nothing.
    void TearDown() override
    {
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
    }
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
    static BrowserFrame& Browser() { return Window().browser; }
    static void Close() { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); }
    // Steps run in the order they were added. Locals they capture by reference must live until Run
    // returns.
    void Then(std::function<void()> step) { chain.push_back(std::move(step)); }
    // Only the first Drive call is queued here; Drive queues itself again while steps remain. The
    // folder goes in as the command line argument, and the result is the program's exit code.
    int Run(const std::string& folder)
    {
        program.WhenIdle([this] { Drive(); });
        return program.Run({U(folder)});
    }
    // Runs at most one step per call. For two steps with no background work, the first call runs
    // step one and queues a second call, which runs step two and queues nothing more.
    void Drive()
    {
        if (chain.empty())
            return;
        BrowserDirectoryTreeView& tree = Browser().folderView.directoryTree;
        // The folder tree works in the background after a folder is opened. While it is busy the
        // step stays at the front of the queue and the check is repeated at the next idle call.
        if (tree.WalkRunning() || tree.PathWorkerBusy)
        {
            program.WhenIdle([this] { Drive(); });
            return;
        }
        // The step is taken off the queue before it runs, so the check after it sees only the
        // steps still to come, including those the running step adds.
        std::function<void()> step = std::move(chain.front());
        chain.pop_front();
        step();
        // After the last step nothing more is queued, so that step has to close the program
        // itself.
        if (!chain.empty())
            program.WhenIdle([this] { Drive(); });
    }

    // Must stay declared before program, which is constructed from it and destroyed first.
    apptest::PrivateHome home;
    Program program{home};
    std::string pictures;
    std::deque<std::function<void()>> chain;
};

TEST_F(ContentViewProgram, TheBarsShowAndAFilterSwitchReloadsWithFewerFiles)
{
    Then(
        []
        {
            ASSERT_TRUE(Browser().IsShowing());
            EXPECT_EQ(FileCount, 3);
            BrowserContentView& view = Browser().contentView;
            HWND bar = view.ToolBarWindow();
            HWND status = view.StatusWindowHandle();
            HWND filter = view.SearchFilterWindow();
            ASSERT_NE(bar, nullptr);
            ASSERT_NE(status, nullptr);
            ASSERT_NE(filter, nullptr);
            for (HWND window : {view.ReBarWindow(), status, filter})
                EXPECT_TRUE(IsWindowVisible(window));
            // A tool bar counts its separators as buttons, so adding or removing one changes this
            // number too.
            EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 17);
            // The status line lies over the rebar, under the list, across the content pane.
            RECT list{}, line{}, rebar{}, top{};
            GetWindowRect(Browser().ListWindow(), &list);
            GetWindowRect(status, &line);
            GetWindowRect(view.ReBarWindow(), &rebar);
            GetWindowRect(filter, &top);
            // The bottom of a RECT is exclusive, so equal edges mean that the windows touch with
            // neither gap nor overlap.
            EXPECT_EQ(line.bottom, rebar.top);
            EXPECT_EQ(line.top, list.bottom);
            EXPECT_EQ(top.bottom, list.top);
            EXPECT_EQ(line.right - line.left, list.right - list.left);
            const std::u16string text = static_cast<const WCHAR*>(view.statusWindow.leftText);
            // Searching backwards from position 0 can match only at the start, so this tests the
            // prefix and leaves the text after the bracket open.
            EXPECT_EQ(text.rfind(u" Files: 3 (", 0), 0u) << Utf16ToUtf8(text);
            // Its right end shows the status line's own colour.
            UpdateWindow(status);
            RECT client{};
            GetClientRect(status, &client);
            // The right edge is exclusive too: right - 1 is the last column, and right - 2 lies
            // just inside it.
            EXPECT_EQ(apptest::ClientPixel(status, client.right - 2, client.bottom / 2),
                      SkinColour(u"BrowserStatusbarColorBack"));
            // The "PNG" switch of all media types.
            HWND png = GetDlgItem(filter, 1037);
            ASSERT_NE(png, nullptr);
            SetForegroundWindow(MainHwnd);
            tvqtest::ClickScreen(CentreOf(png));
        });
    Then(
        []
        {
            // The click must both set the PNG flag and reload the list, from three files down to
            // one.
            EXPECT_TRUE(Browser().contentView.filter.extensions[1]);
            ASSERT_EQ(FileCount, 1) << "only the PNG file is listed";
            EXPECT_EQ(fs::path(Utf16ToUtf8(FileList[0].Path)).filename(), "b.png");
            Close();
        });
    EXPECT_EQ(Run(pictures), 0);
}

TEST_F(ContentViewProgram, AYearOfTheCalendarNarrowsTheList)
{
    Then(
        []
        {
            ASSERT_TRUE(Browser().IsShowing());
            BrowserFolderView& pane = Browser().folderView;
            // Selecting the tab and showing its tree are separate calls; the visibility check
            // below relies on the second.
            pane.commands.Tabs().SetCurSel(1);
            pane.commands.ShowSelectedTree();
            BrowserCalendarTreeView& tree = pane.calendarTree;
            ASSERT_TRUE(IsWindowVisible(tree.GetHwnd()));
            // The newest decade first; the old picture's year under the second.
            HTREEITEM older = tree.GetNextSibling(tree.GetRoot());
            ASSERT_NE(older, nullptr);
            HTREEITEM year = tree.GetChild(older);
            ASSERT_NE(year, nullptr);
            EXPECT_EQ(tree.GetNodeCount(year), 1);
            RECT label{};
            // A tree view gives no rectangle for an item under a collapsed parent, so the year is
            // brought into view before its position is asked for.
            tree.EnsureVisible(year);
            // With true the rectangle covers only the label's text, so a point 4 pixels in from
            // its left hits the label and not the expand button.
            tree.GetItemRect(year, &label, true);
            POINT at{label.left + 4, (label.top + label.bottom) / 2};
            ClientToScreen(tree.GetHwnd(), &at);
            SetForegroundWindow(MainHwnd);
            tvqtest::ClickScreen(at);
        });
    Then(
        []
        {
            ASSERT_EQ(FileCount, 1) << "the year's one picture";
            EXPECT_EQ(fs::path(Utf16ToUtf8(FileList[0].Path)).filename(), "c.bmp");
            Close();
        });
    EXPECT_EQ(Run(pictures), 0);
}
} // namespace

namespace
{
TEST_F(ContentViewProgram, TheSliderStepsTheMiniaturesAndTheStatusLineShowsProgress)
{
    // Written in the first step and read in the second, so it lives outside both.
    int before = 0;
    Then(
        [&]
        {
            ASSERT_TRUE(Browser().IsShowing());
            BrowserContentView& view = Browser().contentView;
            HWND status = view.StatusWindowHandle();
            // A progress line along the top while the loader reports, none without a total.
            view.SetProgress(1, 2, u"");
            // Paints the pending change at once; otherwise the pixel read next could still show
            // the old state.
            UpdateWindow(status);
            EXPECT_EQ(apptest::ClientPixel(status, 1, 0), SkinColour(u"BrowserStatusbarColorProgessbar"));
            view.SetProgress(0, 0, u"");
            UpdateWindow(status);
            EXPECT_EQ(apptest::ClientPixel(status, 1, 0), SkinColour(u"BrowserStatusbarColorBack"));

            HWND slider = view.SliderWindow();
            ASSERT_NE(slider, nullptr);
            ASSERT_TRUE(IsWindowVisible(slider));
            const RECT plus = view.sizeSlider.plusRect;
            ASSERT_GT(plus.right, plus.left) << "the slider has its picture";
            before = AppSettings.BrowserThumbnailWidth;
            POINT at{(plus.left + plus.right) / 2, (plus.top + plus.bottom) / 2};
            ClientToScreen(slider, &at);
            SetForegroundWindow(MainHwnd);
            tvqtest::ClickScreen(at);
        });
    Then(
        [&]
        {
            // The expected width is worked out from the one before the click, so the test doesn't
            // depend on the starting size.
            EXPECT_EQ(AppSettings.BrowserThumbnailWidth, ThumbWidthAfterStep(before, true));
            Close();
        });
    EXPECT_EQ(Run(pictures), 0);
}
} // namespace

namespace
{
TEST_F(ContentViewProgram, BackAndForwardReturnToTheFoldersShown)
{
    fs::create_directories(pictures + "/sub");
    Then(
        [this]
        {
            ASSERT_TRUE(Browser().IsShowing());
            // Loading a second folder gives the history an entry to go back to, which the enabled
            // button then confirms.
            ASSERT_TRUE(Browser().LoadFolder(U(pictures + "/sub").c_str(), 2, nullptr));
            EXPECT_TRUE(SendMessageW(Browser().contentView.ToolBarWindow(), TB_ISBUTTONENABLED, 40182, 0));
            // The command is posted, so it is handled after this step has returned, and the next
            // step checks the folder it led to.
            PostMessageW(MainHwnd, WM_COMMAND, 40182, 0);
        });
    Then(
        [this]
        {
            EXPECT_EQ(Utf16ToUtf8(CurrentFolderPath), pictures);
            EXPECT_TRUE(SendMessageW(Browser().contentView.ToolBarWindow(), TB_ISBUTTONENABLED, 40183, 0));
            PostMessageW(MainHwnd, WM_COMMAND, 40183, 0);
        });
    Then(
        [this]
        {
            EXPECT_EQ(Utf16ToUtf8(CurrentFolderPath), pictures + "/sub");
            Close();
        });
    EXPECT_EQ(Run(pictures), 0);
}
} // namespace
