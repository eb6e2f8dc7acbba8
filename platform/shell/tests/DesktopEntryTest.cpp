// The program's desktop entry: its actions replaced in an entry of any shape, the least entry when
// none exists, the quoting of Exec, and a write only when something changed.
#include "platform/shell/DesktopEntry.h"

#include "platform/kernel/tests/FileTestSupport.h"
#include "platform/ole/Com.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
using tvq::shell::DesktopAction;
using tvq::shell::DesktopExecLine;
using tvq::shell::SetDesktopActions;
using tvq::shell::WithDesktopActions;

// The position of an action gives its task number: the first becomes [Desktop Action task-1] with
// Name=Scan and Exec=/opt/tvq/tvq -a. The tests also take single elements out of this list, and a
// lone action is then numbered task-1 again.
const std::vector<DesktopAction> kThree = {{u"Scan", u"/opt/tvq/tvq", u"-a"},
                                           {u"Import", u"/opt/tvq/tvq", u"-b"},
                                           {u"Create Blank", u"/opt/tvq/tvq", u"-n"}};

TEST(DesktopEntry, WithoutAnEntryTheLeastOneGetsTheActions)
{
    // The last argument is the program of the entry's own Exec, which ends in %F for the files to
    // open. An action's Exec is built from the action's own program and arguments and gets no %F.
    const std::string text = WithDesktopActions("", kThree, u"/opt/tvq/tvq");
    EXPECT_EQ(text, "[Desktop Entry]\nType=Application\nName=Orvanta Vistrel Quelt 27\nExec=/opt/tvq/tvq %F\n"
                    "Terminal=false\nCategories=Graphics;Viewer;\nActions=task-1;task-2;task-3;\n\n"
                    "[Desktop Action task-1]\nName=Scan\nExec=/opt/tvq/tvq -a\n\n"
                    "[Desktop Action task-2]\nName=Import\nExec=/opt/tvq/tvq -b\n\n"
                    "[Desktop Action task-3]\nName=Create Blank\nExec=/opt/tvq/tvq -n\n");
}

TEST(DesktopEntry, AnEntryOfItsOwnKeepsItsKeysAndLosesItsOldActions)
{
    // The old entry has CRLF line ends, an action of its own and a foreign group after it. The
    // result has LF ends throughout, Actions moves to the end of the main group, and the new
    // action group comes last in the file.
    const std::string owned = "# made by the association page\r\n[Desktop Entry]\r\nName=Mine\r\nActions=old;\r\n"
                              "MimeType=image/png;\r\n\r\n[Desktop Action old]\r\nName=Old\r\nExec=old\r\n"
                              "[Other Group]\r\nKey=Value\r\n";
    const std::string text = WithDesktopActions(owned, {kThree[0]}, u"/opt/tvq/tvq");
    EXPECT_EQ(text, "# made by the association page\n[Desktop Entry]\nName=Mine\nMimeType=image/png;\n"
                    "Actions=task-1;\n\n[Other Group]\nKey=Value\n\n"
                    "[Desktop Action task-1]\nName=Scan\nExec=/opt/tvq/tvq -a\n");
    // No task: no actions at all.
    const std::string none = WithDesktopActions(owned, {}, u"/opt/tvq/tvq");
    // One search covers both the Actions= key and the [Desktop Action ...] headers.
    EXPECT_EQ(none.find("Action"), std::string::npos) << none;
}

TEST(DesktopEntry, ExecQuotesWhatTheShellWouldReadAndDoublesPercentSigns)
{
    // Two layers of escaping add up here. Inside quotes, $ becomes \$, and the escaping of string
    // values then doubles the backslash, giving \\$. A single backslash becomes two and then four.
    // A percent sign is doubled because Exec reads a single one as the start of a field code.
    const struct
    {
        std::u16string program, arguments;
        std::string exec;
    } cases[] = {
        {u"/opt/tvq/tvq", u"-a", "/opt/tvq/tvq -a"},
        {u"/home/me/my programs/tvq", u"-t=\"My Folder\"", R"("/home/me/my programs/tvq" "-t=My Folder")"},
        {u"/opt/a$b/tvq", u"100%", R"("/opt/a\\$b/tvq" "100%%")"},
        {u"/opt/x\"y/tvq", u"", R"("/opt/x\\"y/tvq")"},
        {u"/opt/back\\slash/tvq", u"", R"("/opt/back\\\\slash/tvq")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecLine(c.program, c.arguments), c.exec);
    // A name with a line break stays on its line.
    const std::string text = WithDesktopActions("", {{u"Two\nLines", u"/opt/tvq/tvq", u""}}, u"/opt/tvq/tvq");
    EXPECT_NE(text.find("Name=Two\\nLines\n"), std::string::npos) << text;
}

TEST(DesktopEntry, TheFileIsWrittenOnlyWhenItChangesAndAnUnwritableFolderIsAnError)
{
    tvqtest::TestFolder dir;
    tvqtest::ScopedEnv data("XDG_DATA_HOME", dir.Native("data"));
    const std::string path = dir.Native("data") + "/applications/orvanta-vistrel-quelt-27.desktop";
    ASSERT_EQ(tvq::shell::DesktopEntryPath(), path);
    // Nothing in the test creates data/applications, so the first call must make the folders too.
    ASSERT_EQ(SetDesktopActions(kThree, u"/opt/tvq/tvq"), S_OK);
    struct stat first{};
    ASSERT_EQ(stat(path.c_str(), &first), 0);
    ASSERT_EQ(SetDesktopActions(kThree, u"/opt/tvq/tvq"), S_OK);
    struct stat second{};
    ASSERT_EQ(stat(path.c_str(), &second), 0);
    // An equal inode shows that the second call did not put a new file in place of the first.
    EXPECT_EQ(first.st_ino, second.st_ino);
    ASSERT_EQ(SetDesktopActions({kThree[1]}, u"/opt/tvq/tvq"), S_OK);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Name=Import"), std::string::npos);
    EXPECT_EQ(text.find("Name=Scan"), std::string::npos);

    // Root is not held back by permission bits, so the read-only folder would not make the write
    // fail.
    if (geteuid() != 0)
    {
        tvqtest::ScopedEnv locked("XDG_DATA_HOME", dir.Native("locked"));
        std::filesystem::create_directories(dir.Native("locked") + "/applications");
        chmod((dir.Native("locked") + "/applications").c_str(), 0500);
        EXPECT_TRUE(FAILED(SetDesktopActions(kThree, u"/opt/tvq/tvq")));
        chmod((dir.Native("locked") + "/applications").c_str(), 0700);
    }
    // A file where the folder should be.
    tvqtest::ScopedEnv blocked("XDG_DATA_HOME", dir.Native("blocked"));
    std::filesystem::create_directories(dir.Native("blocked"));
    // A plain file named applications stops the folder from being created, and this holds for root
    // as well, unlike the permission case above.
    std::ofstream(dir.Native("blocked") + "/applications") << "a file";
    EXPECT_TRUE(FAILED(SetDesktopActions(kThree, u"/opt/tvq/tvq")));
}
} // namespace
