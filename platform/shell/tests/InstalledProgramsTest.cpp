// Installed programs found through desktop entries: the user's entry before the system's, the
// Exec line's quoting, $PATH for a bare name, and the entries that name no program to run.
#include "platform/shell/InstalledPrograms.h"

#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace
{
using tvq::shell::ExecProgram;
using tvq::shell::FindDesktopEntryProgram;

// Gives each test its own data folders and its own $PATH, so that programs and entries installed
// on the machine cannot answer a lookup.
class InstalledPrograms : public ::testing::Test
{
protected:
    // The search list has a relative folder between two absolute ones, so the lookup must step
    // over it and still reach the last folder.
    InstalledPrograms()
        : dataHome("XDG_DATA_HOME", folder.Native("home")),
          dataDirs("XDG_DATA_DIRS", folder.Native("system") + ":relative:" + folder.Native("other")),
          path("PATH", folder.Native("bin"))
    {
        for (const char* sub : {"home/applications", "system/applications", "other/applications", "bin"})
            std::filesystem::create_directories(folder.Native(sub));
    }

    // Creates a runnable script in the only folder of $PATH and returns its full path, which is
    // what a lookup of the bare name should give.
    std::string Program(const std::string& name)
    {
        const std::string file = folder.Native("bin/" + name);
        tvqtest::WriteBytes(file, "#!/bin/sh\n");
        ::chmod(file.c_str(), 0755);
        return file;
    }
    // Writes over an entry of the same name, which lets a test reuse one identifier for many
    // bodies.
    void Entry(const std::string& where, const std::string& id, const std::string& body)
    {
        tvqtest::WriteBytes(folder.Native(where + "/applications/" + id), body);
    }
    // Turns a failed lookup into "none", which no absolute path can equal, so that one comparison
    // covers both success and failure.
    std::string Found(const std::string& id)
    {
        std::u16string program;
        return FindDesktopEntryProgram(id, program) ? Utf16ToUtf8(program) : "none";
    }

    // This member must stay declared before the environment ones: members are initialised in
    // declaration order, and their initialisers call folder.Native.
    tvqtest::TestFolder folder;
    tvqtest::ScopedEnv dataHome, dataDirs, path;
};

TEST(DesktopExecLine, TheFirstWordIsTheProgramWithItsQuotingUndone)
{
    // Within quotes a backslash escapes the next character, so "/opt/a\"b\\c" gives /opt/a"b\c.
    // Without quotes the word ends at the first space after any leading ones. A quote that is
    // never closed gives an empty program and not the part read so far.
    const struct
    {
        const char* exec;
        const char* program;
    } cases[] = {{"gimp-2.10 %U", "gimp-2.10"},
                 {"  /usr/bin/eog --new-instance %F", "/usr/bin/eog"},
                 {"\"/opt/My Viewer/view\" %f", "/opt/My Viewer/view"},
                 {"\"/opt/a\\\"b\\\\c\" %f", "/opt/a\"b\\c"},
                 {"\"/opt/unterminated %f", ""},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ExecProgram(c.exec), c.program) << c.exec;
}

TEST_F(InstalledPrograms, AnEntryNamesItsProgramAlongThePathAndTheUsersEntryComesFirst)
{
    const std::string viewer = Program("viewer"), other = Program("other-viewer");
    Entry("system", "viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %F\n");
    EXPECT_EQ(Found("viewer.desktop"), viewer);
    // The user's own entry hides the system's.
    Entry("home", "viewer.desktop", "[Desktop Entry]\r\nType=Application\r\nExec=" + other + " %F\r\n");
    // The two entries start different programs, so the result shows which one was read. The user's
    // entry also has CRLF line ends, which must not stick to the program name.
    EXPECT_EQ(Found("viewer.desktop"), other);
    // A later folder of the list is searched too; a relative one is not a folder of the list.
    Entry("other", "late.desktop", "[Desktop Entry]\nType=Application\nExec=viewer\n");
    EXPECT_EQ(Found("late.desktop"), viewer);
}

TEST_F(InstalledPrograms, EntriesThatStartNothingRunnableAreNotPrograms)
{
    // The program exists and can run, so the cases that name it can only fail because of their
    // entry.
    Program("viewer");
    const std::string notRunnable = folder.Native("bin/plain");
    // The file is on $PATH but is never made executable, so a check for existence alone would
    // accept it.
    tvqtest::WriteBytes(notRunnable, "text");
    const struct
    {
        const char* body;
        const char* why;
    } cases[] = {{"[Desktop Entry]\nType=Application\nExec=viewer\nHidden=true\n", "hidden"},
                 {"[Desktop Entry]\nType=Link\nExec=viewer\n", "not an application"},
                 {"[Desktop Entry]\nType=Application\nExec=missing %F\n", "missing program"},
                 {"[Desktop Entry]\nType=Application\nExec=plain\n", "not executable"},
                 {"[Desktop Entry]\nType=Application\nTryExec=missing\nExec=viewer\n", "TryExec missing"},
                 {"[Desktop Action x]\nExec=viewer\n[Desktop Entry]\nType=Application\n", "Exec of an action only"},
                 {"\x01\x02garbage\n=\n[[\n", "garbage"},
                 {"[Desktop Entry]\nType=Application\nExec=relative/viewer\n", "relative path"}};
    // Each body replaces the one before under the same identifier, so a result remembered from an
    // earlier case would show up here.
    for (const auto& c : cases)
    {
        Entry("system", "case.desktop", c.body);
        EXPECT_EQ(Found("case.desktop"), "none") << c.why;
    }
    EXPECT_EQ(Found("absent.desktop"), "none");
    EXPECT_EQ(Found("../system/applications/case.desktop"), "none") << "an identifier is a file name";
    EXPECT_EQ(Found(""), "none");
}
} // namespace
