// The crash handler: a process that faults leaves its report and its log line before the crash
// function runs, and then ends by the signal; the set-up's refusals; the debugger's presence.
#include "platform/kernel/CrashHandler.h"
#include "platform/kernel/Debug.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// Turns each byte into one UTF-16 unit without decoding UTF-8, so the paths passed here have to be
// plain ASCII.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison in the calling test.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CrashHandler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side apart. Ids get reused, so a
        // folder left behind under the same name is cleared first.
        folder = fs::temp_directory_path() / ("tvq-crash-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "db");
        marker = (folder / "seen").string();
    }
    void TearDown() override
    {
        // Closing comes before the folder goes, and it also covers a test that stopped at an
        // ASSERT with the handler still set up. The first test shows that closing twice is
        // harmless.
        sentry_close();
        fs::remove_all(folder);
    }
    fs::path folder;
    static inline std::string marker;
};

// In the faulting child: notes whether the report and the log line were there already.
sentry_value_t NoteWhatWasWritten(const sentry_ucontext_t* context, sentry_value_t event, void* closure)
{
    // The closure is the address of the fixture's folder. It still holds in the child because fork
    // copies the whole address space.
    const auto* folder = static_cast<const fs::path*>(closure);
    bool report = false;
    for (const auto& entry : fs::directory_iterator(*folder / "db"))
        report = report || entry.path().filename().string().rfind(kCrashReportPrefix, 0) == 0;
    const bool logged = fs::exists(*folder / "_tvq.log");
    // The child's memory is lost to the parent, so what was seen travels through a file.
    const int fd = open((*folder / "seen").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // With both files present and SIGSEGV raised, the note reads "report log 11 11": first the
    // signal from the context, then the event value.
    const std::string note = std::string(report ? "report " : "") + (logged ? "log " : "") +
                             std::to_string(context->signum) + " " + std::to_string(event);
    // Leaving by an exit code instead of a signal makes the parent's WIFSIGNALED check fail.
    if (write(fd, note.data(), note.size()) < 0)
        _exit(3);
    close(fd);
    return event;
}

TEST_F(CrashHandler, AFaultLeavesAReportAndALogLineBeforeTheCrashFunctionThenTheSignalEndsTheProcess)
{
    sentry_options_t* options = sentry_options_new();
    sentry_options_set_dsn(options, "https://0123456789abcdef0123456789abcdef@crash.example/27");
    sentry_options_set_release(options, "Orvanta Vistrel Quelt 27.0.3");
    sentry_options_set_on_crash(options, NoteWhatWasWritten, &folder);
    sentry_options_add_attachmentw(options, Wide((folder / "_tvq.log").string()).c_str());
    // The test does not create _FileLoad.log, yet the report is expected to list its path below.
    sentry_options_add_attachmentw(options, Wide((folder / "_FileLoad.log").string()).c_str());
    sentry_options_set_database_pathw(options, Wide((folder / "db").string()).c_str());
    sentry_options_set_crash_log_linew(options, Wide((folder / "_tvq.log").string()).c_str(), u"It broke.");
    ASSERT_EQ(sentry_init(options), 0);

    // The fork comes after the set-up, so the child inherits the signal handlers while the parent
    // survives to inspect the files.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        raise(SIGSEGV);
        // Reached only if the process outlives the signal; the parent then sees a normal exit and
        // fails.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    EXPECT_EQ(ReadAll(folder / "seen"), "report log 11 11");
    int reports = 0;
    for (const auto& entry : fs::directory_iterator(folder / "db"))
    {
        ++reports;
        // The last part of the name is copied from the name itself, so only the prefix, the
        // child's process id and the extension are really compared. For a stem ending in "-456",
        // the text after the last dash is "456".
        EXPECT_EQ(entry.path().filename().string(),
                  std::string(kCrashReportPrefix) + std::to_string(child) + "-" +
                      entry.path().stem().string().substr(entry.path().stem().string().rfind('-') + 1) + ".txt");
        const std::string report = ReadAll(entry.path());
        EXPECT_EQ(report.rfind("signal: 11\nrelease: Orvanta Vistrel Quelt 27.0.3\n", 0), 0u) << report;
        EXPECT_NE(report.find("attachment: " + (folder / "_tvq.log").string() + "\n"), std::string::npos);
        EXPECT_NE(report.find("attachment: " + (folder / "_FileLoad.log").string() + "\n"), std::string::npos);
        EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
    }
    // The count also catches an empty folder, for which the loop above would check nothing.
    EXPECT_EQ(reports, 1);
    const std::string log = ReadAll(folder / "_tvq.log");
    // regex_match has to cover the whole text, so a second line or a missing carriage return
    // fails.
    EXPECT_TRUE(std::regex_match(log, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d: It broke\.\r\n)"))) << log;
    // The process that set the handler up goes on; closing gives the signals back.
    EXPECT_EQ(sentry_close(), 0);
    EXPECT_EQ(sentry_close(), 0);
}

TEST_F(CrashHandler, TheSetUpRefusesAFolderThatIsNoneAndASecondHandler)
{
    EXPECT_EQ(sentry_init(nullptr), 3);
    std::ofstream(folder / "CrashReporter") << "a file";
    // A plain file, a missing folder and no folder at all are refused with 1. The valid folder has
    // to stay last, because its handler remains set up for the check after the loop.
    const struct
    {
        fs::path database;
        int result;
    } cases[] = {{folder / "CrashReporter", 1}, {folder / "missing", 1}, {fs::path(), 1}, {folder / "db", 0}};
    for (const auto& c : cases)
    {
        sentry_options_t* options = sentry_options_new();
        // The empty path stands for options whose database folder was not set.
        if (!c.database.empty())
            sentry_options_set_database_pathw(options, Wide(c.database.string()).c_str());
        EXPECT_EQ(sentry_init(options), c.result) << c.database;
    }
    sentry_options_t* again = sentry_options_new();
    sentry_options_set_database_pathw(again, Wide((folder / "db").string()).c_str());
    // The folder is a good one, so the 2 comes from the handler that is still active.
    EXPECT_EQ(sentry_init(again), 2);
    EXPECT_EQ(sentry_close(), 0);
}

TEST(DebuggerPresence, ATracedProcessHasADebugger)
{
    EXPECT_FALSE(IsDebuggerPresent());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child makes its own parent the tracer. Its exit code tells the outcomes apart: 2 if
        // tracing was refused, 1 if a debugger was seen, 0 if not.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(2);
        _exit(IsDebuggerPresent() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}
} // namespace
