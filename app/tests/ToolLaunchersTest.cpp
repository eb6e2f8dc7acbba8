// The tool commands: the launcher table's wizards with their titles, file kinds and pages, the
// stop of a playing medium before a wizard opens, the settings pages and the help topics.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/ToolLaunchers.h"
#include "app/tests/ProgramTestSupport.h"
#include "settings/SettingsDialog.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// Writes the flags as six digits in the order of the list below, so a whole set can be compared
// and printed as one string: "010000" means that JpegOnly alone is set.
std::string Flags(const FileKindFlags& k)
{
    std::string out;
    for (bool f : {k.IncludeAudio, k.JpegOnly, k.StereoOnly, k.VideoOnly, k.PngOrDocumentOnly, k.JpegOrPngOnly})
        out += f ? '1' : '0';
    return out;
}

// One expected row of the launcher table. Several commands may share a section and page, but each
// command appears once.
struct Expected
{
    UINT command;
    std::u16string section;
    int page2;
    std::string flags;
};

// The tools' titles, options pages and file kinds.
const Expected kExpected[] = {
    {40062, u"Dlg_BatchProcess", 391, "000000"},      {40996, u"Dlg_3DPhotoExport", 482, "001000"},
    {40881, u"Dlg_FileDate", 442, "000000"},          {40803, u"Dlg_CreateCalendar", 395, "000000"},
    {40805, u"Dlg_CreateCollage", 397, "000000"},     {40372, u"Dlg_CreateHTMLAlbum", 398, "000000"},
    {40874, u"Dlg_CreatePanorama", 439, "000000"},    {40918, u"Dlg_EditIPTCData", 458, "010000"},
    {40332, u"Dlg_JPGCleaner", 402, "010000"},        {40330, u"Dlg_JPGTransformation", 404, "010000"},
    {40818, u"Dlg_PhotoMerge", 385, "000000"},        {40368, u"Dlg_PrintContactSheet", 401, "000000"},
    {40832, u"Dlg_EmailFiles", 399, "100000"},        {40972, u"Dlg_EmailFiles", 399, "100000"},
    {41059, u"Dlg_GeoTagging", 501, "000001"},        {41068, u"Dlg_PNGOptimizer", 513, "000010"},
    {40664, u"Dlg_CreateAnimation", 394, "000000"},   {40665, u"Dlg_CreateAnimation", 394, "000000"},
    {41066, u"Dlg_CreateAnimation", 394, "000000"},   {40666, u"Dlg_CreateAnimation", 394, "000000"},
    {40667, u"Dlg_CreateAnimation", 394, "000000"},   {40851, u"Dlg_CreateAnimation", 394, "000000"},
    {40340, u"Dlg_BatchPrint", 390, "100000"},
    {41064, u"Dlg_CreateSlideShow", 400, "000000"},   {40360, u"Dlg_CreateSlideShow", 400, "000000"},
    {40643, u"Dlg_BurnImages", 393, "100000"},
};

TEST(ToolLaunchers, EveryWizardCommandHasItsTitleSectionPageAndFileKinds)
{
    // With equal sizes and every expected command found below, the table can hold no row that is
    // missing from the expectations.
    ASSERT_EQ(ToolLaunchers().size(), std::size(kExpected));
    for (const Expected& e : kExpected)
    {
        const ToolLauncher* row = FindToolLauncher(e.command);
        // Stops the test here, because the checks below read through the pointer.
        ASSERT_NE(row, nullptr) << e.command;
        // Both sides are compared as strings, so the text counts and not the address.
        EXPECT_EQ(std::u16string(row->titleSection), e.section) << e.command;
        EXPECT_EQ(row->page2Resource, e.page2) << e.command;
        EXPECT_EQ(Flags(row->kinds), e.flags) << e.command;
    }
    // A command outside the table gives a null row, and running one reports false.
    EXPECT_EQ(FindToolLauncher(40338), nullptr);
    EXPECT_FALSE(RunToolLauncher(40001));
}

TEST(ToolLaunchers, TheSettingsCommandsOpenTheirPagesAndF1KnowsTheRedEyeTools)
{
    const std::map<UINT, int> pages{{40033, 0}, {40904, 5}, {40903, 6}, {40324, 7}, {40091, 11}, {40126, 12}};
    for (const auto& [command, page] : pages)
        EXPECT_EQ(SettingsStartPageForCommand(command), page) << command;
    // Tools 2 and 3 share a topic of their own. Every other value tried, including -1 for a number
    // outside the tools, falls back to TOC_0.
    const std::map<int, std::u16string> topics{{0, u"TOC_0"}, {1, u"TOC_0"}, {2, u"TOC_16"},
                                               {3, u"TOC_16"}, {4, u"TOC_0"}, {-1, u"TOC_0"}};
    for (const auto& [tool, topic] : topics)
        EXPECT_EQ(std::u16string(HelpTopicForQuickFixTool(tool)), topic) << tool;
}

// What one call of the wizard runner received, kept so that it can be checked after the command
// has returned.
struct WizardRun
{
    std::u16string title;
    std::string flags;
    int page2Resource = 0, page3Resource = 0;
    // True when both pages carry the same user data and it is not null; two pages without any data
    // do not count as sharing.
    bool pagesShareTheContext = false;
};
// Global because the runner is installed as a plain function, which has no object to store its
// calls in.
std::vector<WizardRun> g_runs;

// Takes the place of the real wizard: it notes its arguments and returns true without opening a
// window. The title is copied and the two pages are compared during the call, so the record keeps
// no pointer to the caller's string or dialogs.
bool RecordWizard(const NString& title, const FileKindFlags& kinds, NDialog* page2, int page2Resource,
                  NDialog* page3, int page3Resource)
{
    g_runs.push_back({std::u16string(static_cast<const WCHAR*>(title)), Flags(kinds), page2Resource, page3Resource,
                      page2 && page3 && page2->GetUserData() && page2->GetUserData() == page3->GetUserData()});
    return true;
}

// The commands the main window is sent, and the dialogs that open, in order; each dialog is
// cancelled as it opens.
std::vector<std::string> g_events;
// Kept at file level because the hook procedure and the test that removes the hook both need it.
HHOOK g_hook = nullptr;

// A WH_CALLWNDPROC hook sees sent messages before their window procedure does, and does not see
// posted ones. The log therefore shows the order in which handling begins: a command is noted
// before anything it triggers.
LRESULT CALLBACK WatchSent(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // The window is compared too, so that commands going to a dialog or another window stay out of
    // the log. The low word holds the command number.
    if (code == HC_ACTION && sent->message == WM_COMMAND && sent->hwnd == MainHwnd)
        g_events.push_back("command " + std::to_string(LOWORD(sent->wParam)));
    if (code == HC_ACTION && sent->message == WM_INITDIALOG)
    {
        g_events.push_back("dialog");
        // Posted, so the dialog finishes its initialisation before the cancel reaches it. Being
        // posted, the cancel does not appear in the log either.
        PostMessageW(sent->hwnd, WM_COMMAND, IDCANCEL, 0);
    }
    // Every message is passed on, including those the log ignores, so other hooks still see it.
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// Starts each test with empty logs, since both are globals that outlive the fixture, and takes the
// recording runner out again afterwards so that later tests do not inherit it.
class ToolCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        g_runs.clear();
        g_events.clear();
    }
    void TearDown() override { SetToolWizardRunnerForTesting(nullptr); }
    static void Close() { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); }

    apptest::PrivateHome home;
    Program program{home};
};

TEST_F(ToolCommands, EachBuiltToolsCommandRunsItsWizardWithItsTitleAndPages)
{
    program.WhenIdle(
        []
        {
            SetToolWizardRunnerForTesting(RecordWizard);
            std::vector<UINT> built;
            // Rows with a factory are the ones expected to open a wizard. Their commands are
            // gathered first, so the runs can be matched to them by position.
            for (const ToolLauncher& row : ToolLaunchers())
                if (row.factory)
                    built.push_back(row.command);
            // SendMessageW returns once the command has been handled, so after the loop the runs
            // are complete and in the order of the commands.
            for (UINT command : built)
                SendMessageW(MainHwnd, WM_COMMAND, command, 0);
            ASSERT_EQ(g_runs.size(), built.size());
            for (size_t i = 0; i < built.size(); ++i)
            {
                const ToolLauncher* row = FindToolLauncher(built[i]);
                // The expected title is looked up in the program's language texts, so the check
                // does not depend on the wording.
                const NString title = NGetWinApp()->GetLanguage().GetText(row->titleSection, u"Title", true);
                EXPECT_EQ(g_runs[i].title, std::u16string(static_cast<const WCHAR*>(title))) << built[i];
                EXPECT_FALSE(g_runs[i].title.empty()) << built[i];
                EXPECT_EQ(g_runs[i].flags, Flags(row->kinds)) << built[i];
                EXPECT_EQ(g_runs[i].page2Resource, row->page2Resource) << built[i];
                // The third page is the same resource for every tool, unlike the second.
                EXPECT_EQ(g_runs[i].page3Resource, 390) << built[i];
                EXPECT_TRUE(g_runs[i].pagesShareTheContext) << built[i];
            }
            // A tool not built yet opens nothing.
            g_runs.clear();
            for (const ToolLauncher& row : ToolLaunchers())
                if (!row.factory)
                    SendMessageW(MainHwnd, WM_COMMAND, row.command, 0);
            EXPECT_TRUE(g_runs.empty());
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
}

// No recorder is installed here, so the command opens its real dialog, which the hook cancels. The
// order is the point: the wizard's command, then command 273 to the main window, then the dialog.
TEST_F(ToolCommands, AWizardStopsThePlayingMediumBeforeItOpens)
{
    program.WhenIdle(
        []
        {
            // The hook covers this thread alone and is removed as soon as the command returns, so
            // the closing of the program is not logged.
            g_hook = SetWindowsHookExW(WH_CALLWNDPROC, WatchSent, nullptr, GetCurrentThreadId());
            SendMessageW(MainHwnd, WM_COMMAND, 40332, 0);
            UnhookWindowsHookEx(g_hook);
            // At least three, because further messages may follow the first dialog; the checks
            // below read the first three entries.
            ASSERT_GE(g_events.size(), 3u);
            EXPECT_EQ(g_events[0], "command 40332");
            EXPECT_EQ(g_events[1], "command 273");
            EXPECT_EQ(g_events[2], "dialog");
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
}

TEST_F(ToolCommands, F1AndContentOpenTheTutorialsStart)
{
    program.WhenIdle(
        []
        {
            SendMessageW(MainHwnd, WM_COMMAND, 40103, 0);
            SendMessageW(MainHwnd, WM_COMMAND, 40102, 0);
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
    std::vector<std::u16string> topics;
    // The lines are read after the program has ended. The prefix is 16 characters long, so
    // substr(16) leaves the bare topic name.
    for (const std::u16string& line : program.DebugLines())
        if (line.starts_with(u"Tutorial topic: "))
            topics.push_back(line.substr(16));
    // Two equal entries, one for each command; a single one would mean that a command had opened
    // nothing.
    EXPECT_EQ(topics, (std::vector<std::u16string>{u"TOC_0", u"TOC_0"}));
}
} // namespace
