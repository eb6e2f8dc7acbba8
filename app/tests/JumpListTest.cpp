// The jump list as the desktop shows it (the actions of the program's launcher), and the
// notification-area icon.
#include "app/AppState.h"
#include "app/JumpList.h"
#include "app/SystemTray.h"
#include "app/tests/ProgramTestSupport.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// Builds jump lists and reads back the launcher file they end up in, then tries the tray icon on a
// session bus started for the test. Tasks go through AddJumpListTask into a list, BuildJumpList
// writes that list as desktop actions, and Entry returns the file's whole text for searching. The
// data folder must be redirected before a list is built, and the bus address set before the tray
// is used. Entry gives an empty string when the file cannot be opened.
std::string Entry(const std::string& dataHome)
{
    std::ifstream in(dataHome + "/applications/orvanta-vistrel-quelt-27.desktop");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// COM for the test's thread, as the program has it.
class ComScope
{
public:
    // CoUninitialize has to match CoInitialize on the same thread, so the tests declare this scope
    // first and it ends last.
    ComScope() { CoInitialize(nullptr); }
    ~ComScope() { CoUninitialize(); }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
};

TEST(JumpList, ALowerCaseSeperatorIsATaskAndAnEmptyListChangesNothing)
{
    ComScope com;
    tvqtest::TestFolder dir;
    tvqtest::ScopedEnv data("XDG_DATA_HOME", dir.Native("data"));
    // This runs while the data folder does not exist yet, so the next check shows that an empty
    // list does not even create it.
    EXPECT_FALSE(BuildJumpList({}, u"Orvanta Vistrel Quelt 27"));
    EXPECT_FALSE(std::filesystem::exists(dir.Native("data")));
    JumpListTasks tasks;
    EXPECT_TRUE(AddJumpListTask(tasks, u"seperator", u"", u"-x", 3));
    // Only this exact spelling acts as a separator: adding it succeeds, but it gets no action and
    // no number. Three adds therefore give two actions, and the third becomes task-2.
    EXPECT_TRUE(AddJumpListTask(tasks, u"Seperator", u"", u"", 0));
    EXPECT_TRUE(AddJumpListTask(tasks, u"SEPERATOR", nullptr, u"-y", 3));
    ASSERT_TRUE(BuildJumpList(tasks, u"Orvanta Vistrel Quelt 27"));
    const std::string entry = Entry(dir.Native("data"));
    EXPECT_NE(entry.find("Actions=task-1;task-2;\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Name=seperator\nExec="), std::string::npos) << entry;
    EXPECT_NE(entry.find("Name=SEPERATOR\nExec="), std::string::npos) << entry;
    EXPECT_EQ(entry.find("Name=Seperator"), std::string::npos) << entry;
}

TEST(JumpList, AnApplicationsFolderThatCannotBeWrittenFailsTheList)
{
    ComScope com;
    tvqtest::TestFolder dir;
    tvqtest::ScopedEnv data("XDG_DATA_HOME", dir.Native("data"));
    std::filesystem::create_directories(dir.Native("data"));
    // A plain file takes the name the folder needs. Unlike missing write permission, this also
    // stops a test run as root.
    std::ofstream(dir.Native("data") + "/applications") << "in the way";
    JumpListTasks tasks;
    AddJumpListTask(tasks, u"Scan", u"", u"-a", 3);
    EXPECT_FALSE(BuildJumpList(tasks, u"Orvanta Vistrel Quelt 27"));
}

TEST(JumpList, AfterAStartTheLauncherOffersScanImportAndABlankPicture)
{
    apptest::PrivateHome home;
    Program program{home};
    ConstructSettingsRecord();
    WriteSetting(u"GeneralShowWelcomeWizard", 0);
    WriteSetting(u"IntroWindowWelcomeShow", 0);
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run(), 0);
    const std::string entry = Entry(home.Home() + "/.local/share");
    const std::string tvq = program.Folder() + "/tvq";
    EXPECT_NE(entry.find("Actions=task-1;task-2;task-3;\n"), std::string::npos) << entry;
    // Each action is searched as one block, so its heading, name and command must follow each
    // other directly.
    for (const std::string& action : {"[Desktop Action task-1]\nName=Scan an Image\nExec=" + tvq + " -a\n",
                                      "[Desktop Action task-2]\nName=Import Photos\nExec=" + tvq + " -b\n",
                                      "[Desktop Action task-3]\nName=Create a Blank Image\nExec=" + tvq + " -n\n"})
        EXPECT_NE(entry.find(action), std::string::npos) << action << "\nin\n" << entry;
}

// A session bus of the test's own, so that the tray icon never meets the user's desktop.
class PrivateBus
{
public:
    PrivateBus()
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            // The daemon prints its address to descriptor 1, which now leads into the pipe.
            dup2(out[1], 1);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                   static_cast<char*>(nullptr));
            // Reached only when the daemon cannot be started. _exit skips the exit handlers and
            // buffered output that the child copied from the test.
            _exit(127);
        }
        // While the parent held this end open, read would never report the end of the pipe, and a
        // daemon that failed to start would hang the test.
        close(out[1]);
        char c;
        while (pid > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            address += c;
        close(out[0]);
    }
    ~PrivateBus()
    {
        // A failed fork leaves -1 here, and kill with -1 would signal every process the user may
        // signal.
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            // Collects the ended child, so that no zombie stays behind.
            waitpid(pid, nullptr, 0);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    std::string address;

private:
    pid_t pid = 0;
};

TEST(SystemTray, RemovingAnIconNeverAddedFailsAndChangesNothing)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty());
    tvqtest::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address);
    EXPECT_FALSE(SetTrayIcon(nullptr, NIM_DELETE));
    EXPECT_FALSE(SetTrayIcon(nullptr, NIM_DELETE, 77));
}
} // namespace
