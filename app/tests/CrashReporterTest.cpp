// The program's crash reporter: only when the user allowed it, a fault leaves a report beside the
// logs and a line in "_tvq.log", and a set-up that fails says so.
#include "app/AppLog.h"
#include "app/AppState.h"
#include "app/CrashReporter.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "platform/user/MessageBox.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using apptest::Program;
using apptest::WriteSetting;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CrashReporter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        // Boxes are answered with IDOK at once and their texts kept, so no run waits for a click.
        // The handler captures the fixture, which is why TearDown has to take it away again.
        SetMessageBoxHandler(
            [this](HWND, std::u16string_view text, std::u16string_view, UINT)
            {
                boxes.emplace_back(text);
                return IDOK;
            });
    }
    void TearDown() override { SetMessageBoxHandler(nullptr); }
    fs::path Reports() const { return fs::path(home.PerUserFolder()) / "CrashReporter"; }
    void RunAndClose()
    {
        // The close has to be queued before Run, which returns only when the program ends.
        program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
        EXPECT_EQ(program.Run(), 0);
    }

    // Declared before program, which is built from it, and therefore destroyed after it.
    apptest::PrivateHome home;
    Program program{home};
    std::vector<std::u16string> boxes;
};

TEST_F(CrashReporter, OnlyTheSettingMakesTheReportFolder)
{
    RunAndClose();
    EXPECT_FALSE(fs::exists(Reports()));
    // Both runs share one home, so the setting is what differs between them.
    WriteSetting(u"GeneralCrashReportingEnabled", 1);
    RunAndClose();
    EXPECT_TRUE(fs::is_directory(Reports()));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CrashReporter, AFileInThePlaceOfTheFolderGivesTheHandlersErrorAndTheProgramGoesOn)
{
    // An ofstream creates no folders, so the parent must exist before a plain file can take the
    // report folder's name.
    fs::create_directories(home.PerUserFolder());
    std::ofstream(Reports()) << "not a folder";
    WriteSetting(u"GeneralCrashReportingEnabled", 1);
    RunAndClose();
    EXPECT_EQ(boxes, std::vector<std::u16string>{u"Crash Handler Sentry Error: 1"});
    EXPECT_EQ(ReadAll(Reports()), "not a folder");
}

TEST_F(CrashReporter, AFaultingProcessLeavesItsReportAndTheLogLine)
{
    {
        // The inner block ends the reporter's state before the report is read.
        CrashReporterState state;
        ASSERT_TRUE(SetUpCrashReporter(state));
        EXPECT_EQ(state.value, 0);
        // The child inherits the signal handling set up above, so the fault ends the child while
        // the test process lives on to inspect the result.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            raise(SIGSEGV);
            // Reached only if the signal did not end the child; the exit then fails the
            // WIFSIGNALED check, and _exit keeps the child from running the rest of the tests.
            _exit(0);
        }
        int status = 0;
        // Waiting here means the child has finished writing before the folder is listed.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // The process must still die of the original signal after its report is written.
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    }
    std::vector<fs::path> reports;
    for (const auto& entry : fs::directory_iterator(Reports()))
        reports.push_back(entry.path());
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = ReadAll(reports[0]);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // 11 is the number of SIGSEGV.
    EXPECT_EQ(report.rfind("signal: 11\nrelease: Orvanta Vistrel Quelt 27.0.3\n", 0), 0u) << report;
    EXPECT_NE(report.find("attachment: " + home.PerUserFolder() + "/_tvq.log\n"), std::string::npos);
    EXPECT_NE(report.find("attachment: " + home.PerUserFolder() + "/_FileLoad.log\n"), std::string::npos);
    const std::string log = ReadAll(fs::path(home.PerUserFolder()) / "_tvq.log");
    // The search begins at the colon, so whatever the log puts before it is left open.
    EXPECT_NE(log.find(": The application has stopped working! A crash report has been saved"), std::string::npos)
        << log;
}
} // namespace
