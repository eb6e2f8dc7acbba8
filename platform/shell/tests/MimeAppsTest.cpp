// The user's mimeapps.list edited line by line, the system's globs and the desktop entry's keys
// edited in place.
#include "platform/shell/DesktopEntry.h"
#include "platform/shell/MimeApps.h"

#include "platform/kernel/Utf.h"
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
using namespace tvq::shell;

// The identifier the tests add and remove; the other .desktop names stand for programs whose lines
// must survive.
constexpr char kOurs[] = "ours.desktop";

TEST(MimeApps, OurIdGoesFirstAndTheOthersStayAfterIt)
{
    // The list covers three starting points: a type with several programs, a type written with
    // spaces around the equals sign, and a group in which our identifier already stands but means
    // a removal.
    const std::string list = "# kept\n[Default Applications]\nimage/jpeg=gimp.desktop;eog.desktop;\n"
                             "image/png = eog.desktop\n\n[Removed Associations]\nimage/gif=ours.desktop;\n";
    std::string text = WithMimeAppsEntryFirst(list, kDefaultApplications, "image/jpeg", kOurs);
    text = WithMimeAppsEntryFirst(text, kDefaultApplications, "image/png", kOurs);
    text = WithMimeAppsEntryFirst(text, kDefaultApplications, "image/webp", kOurs);
    // image/webp had no line, so its new one goes directly under the group header. The image/png
    // line is rewritten without its spaces and with a closing semicolon, while image/gif in the
    // removed group is not touched.
    EXPECT_EQ(text, "# kept\n[Default Applications]\nimage/webp=ours.desktop;\n"
                    "image/jpeg=ours.desktop;gimp.desktop;eog.desktop;\n"
                    "image/png=ours.desktop;eog.desktop;\n\n[Removed Associations]\nimage/gif=ours.desktop;\n");
    EXPECT_EQ(MimeAppsEntries(text, kDefaultApplications, "image/png"),
              (std::vector<std::string>{"ours.desktop", "eog.desktop"}));
    // Putting it first again changes nothing.
    EXPECT_EQ(WithMimeAppsEntryFirst(text, kDefaultApplications, "image/jpeg", kOurs), text);

    // Removal takes out only our id; a line left empty goes, the removed group is not ours to edit.
    std::string removed = WithoutMimeAppsEntry(text, kDefaultApplications, "", kOurs);
    // The empty type in the call above stands for every type of the group. image/webp named only
    // our identifier and loses its whole line; the other two lines keep their programs in order.
    EXPECT_EQ(removed, "# kept\n[Default Applications]\nimage/jpeg=gimp.desktop;eog.desktop;\n"
                       "image/png=eog.desktop;\n\n[Removed Associations]\nimage/gif=ours.desktop;\n");
    EXPECT_TRUE(MimeAppsNames(text, kOurs));
    // The text still has ours.desktop under [Removed Associations], so the answer shows that this
    // group does not count as naming the program.
    EXPECT_FALSE(MimeAppsNames(removed, kOurs));
}

TEST(MimeApps, AListWithoutTheGroupGetsItAndGarbageStays)
{
    const std::string others = "[Default Applications]\ntext/plain=gedit.desktop;\n";
    const std::string added = WithMimeAppsEntryFirst(others, kAddedAssociations, "inode/directory", kOurs);
    // A missing group is appended after a blank line. Removal must take that blank line away
    // again, as the next check compares with the original text byte for byte.
    EXPECT_EQ(added, others + "\n[Added Associations]\ninode/directory=ours.desktop;\n");
    // The group the id brought goes with it; a group of others' lines stays.
    EXPECT_EQ(WithoutMimeAppsEntry(added, kAddedAssociations, "", kOurs), others);
    // Removal works on the named group alone: our identifier stands under the added associations,
    // so the defaults have nothing to lose.
    EXPECT_EQ(WithoutMimeAppsEntry(added, kDefaultApplications, "", kOurs), added);
    // The bytes include a zero, a group header without its closing bracket and lines without a
    // key.
    static constexpr char kGarbage[] = "\x01\x02 not a list\n=no key\n[Default Applications\n[]\n\0\xff=";
    // The length is passed explicitly because a plain C string would end at the zero byte inside;
    // the minus one drops the literal's own terminator. The text ends in a type without an equals
    // sign or a line break.
    const std::string garbage =
        std::string(kGarbage, sizeof kGarbage - 1) + "\n[Default Applications]\n==;;\nimage/jpeg";
    const std::string text = WithMimeAppsEntryFirst(garbage, kDefaultApplications, "image/jpeg", kOurs);
    // Everything before the last, properly closed header must come through unchanged. rfind skips
    // the broken header, which stands earlier in the text.
    EXPECT_EQ(text.substr(0, garbage.rfind("[Default Applications]")), garbage.substr(0, garbage.rfind("[Default")));
    // The bare image/jpeg at the end holds no programs, so ours is the only one found.
    EXPECT_EQ(MimeAppsEntries(text, kDefaultApplications, "image/jpeg"), std::vector<std::string>{kOurs});
    const std::string back = WithoutMimeAppsEntry(text, kDefaultApplications, "image/jpeg", kOurs);
    EXPECT_FALSE(MimeAppsNames(back, kOurs));
    EXPECT_NE(back.find("\x01\x02 not a list\n=no key\n"), std::string::npos);
}

TEST(MimeApps, TheListIsReplacedOnlyWhenItChangesAndAnUnreadableOneIsNotReplaced)
{
    tvqtest::TestFolder dir;
    tvqtest::ScopedEnv config("XDG_CONFIG_HOME", dir.Native("config"));
    std::string text;
    // A list that does not exist is told apart from one that cannot be read. The first can be
    // created, while the second must not be overwritten.
    EXPECT_EQ(ReadMimeAppsList(text), MimeAppsState::Missing);
    ASSERT_EQ(WriteMimeAppsList("[Default Applications]\n", ""), S_OK);
    EXPECT_EQ(ReadMimeAppsList(text), MimeAppsState::Read);
    EXPECT_EQ(text, "[Default Applications]\n");
    // A folder where the list should be.
    std::filesystem::remove(MimeAppsListPath());
    // A folder at the path of the list exists but cannot be read as a file, and this works for any
    // user, root included.
    std::filesystem::create_directories(MimeAppsListPath());
    EXPECT_EQ(ReadMimeAppsList(text), MimeAppsState::Unusable);
}

TEST(MimeApps, TheSystemGlobsGiveTheTypesAndTheUsersOwnDatabaseIsLeftOut)
{
    tvqtest::TestFolder dir;
    std::filesystem::create_directories(dir.Native("first/mime"));
    std::filesystem::create_directories(dir.Native("second/mime"));
    // The lines hold a comment, two weights for one extension that differ in case, a line without
    // fields and a pattern with a second wildcard.
    std::ofstream(dir.Native("first/mime/globs2")) << "# comment\n50:image/x-first:*.abc\n40:image/x-low:*.XYZ\n"
                                                      "60:image/x-high:*.xyz\nbroken line\n50:text/x-star:*.a*\n";
    std::ofstream(dir.Native("second/mime/globs2")) << "90:image/x-second:*.abc\n50:image/x-only:*.def:cs\n";
    tvqtest::ScopedEnv dirs("XDG_DATA_DIRS", dir.Native("first") + ":relative:" + dir.Native("second"));
    tvqtest::ScopedEnv data("XDG_DATA_HOME", dir.Native("first"));
    // The second folder gives .abc a weight of 90, yet the first folder wins with 50: the order of
    // the folders counts before the weight.
    EXPECT_EQ(SystemMimeTypeOfExtension("abc"), "image/x-first");
    EXPECT_EQ(SystemMimeTypeOfExtension("ABC"), "image/x-first");
    // Within one folder the heavier line wins, 60 over 40, although the lighter one comes first.
    EXPECT_EQ(SystemMimeTypeOfExtension("xyz"), "image/x-high");
    // This type comes from the last folder, past the relative one, and from a pattern with a flag
    // after it.
    EXPECT_EQ(SystemMimeTypeOfExtension("def"), "image/x-only");
    // The pattern *.a* would match such a name, but it is not a plain extension and must not
    // answer for one.
    EXPECT_EQ(SystemMimeTypeOfExtension("a"), "");
    EXPECT_EQ(SystemMimeTypeOfExtension("qsllist"), "");
}

TEST(MimeApps, TheSystemsOwnJpegTypeIsFound)
{
    // Without the variable the standard system folders are searched, so this test needs a MIME
    // database installed on the machine.
    tvqtest::ScopedEnv dirs("XDG_DATA_DIRS", std::nullopt);
    EXPECT_EQ(SystemMimeTypeOfExtension("jpg"), "image/jpeg");
    EXPECT_EQ(SystemMimeTypeOfExtension("tiff"), "image/tiff");
}

TEST(DesktopKeys, KeysAreSetWhereTheyStandAndTheRestStays)
{
    const std::string entry = "# note\n[Desktop Entry]\nName=Old\nX-Other=kept\nMimeType=a/b;\nName=Twice\n\n"
                              "[Desktop Action task-1]\nName=Scan\n";
    // Three cases in one call: Name is replaced where it first stands and its second line dropped,
    // an empty MimeType removes the key, and Icon, which was absent, goes to the end of the main
    // group. The Name in the action group must stay as it is.
    const std::string text = WithDesktopKeys(entry, {{"Name", "New"}, {"MimeType", ""}, {"Icon", "/i.ico"}});
    EXPECT_EQ(text, "# note\n[Desktop Entry]\nName=New\nX-Other=kept\nIcon=/i.ico\n\n"
                    "[Desktop Action task-1]\nName=Scan\n");
    EXPECT_EQ(DesktopKeyValue(text, "Name"), "New");
    // A key that is gone reads as an empty string, the same as the value that removed it.
    EXPECT_EQ(DesktopKeyValue(text, "MimeType"), "");
    EXPECT_EQ(WithDesktopKeys("", {{"Type", "Application"}}), "[Desktop Entry]\nType=Application\n");
}

TEST(DesktopKeys, ExecArgumentsUndoTheQuoting)
{
    // The paths need quoting for a space, a dollar sign, a double quote, and a backslash together
    // with a percent sign. Each must come back exactly as it went in.
    const std::u16string programs[] = {u"/opt/tvq/tvq", u"/home/me/my programs/tvq", u"/opt/a$b/tvq",
                                       u"/opt/x\"y/tvq", u"/opt/back\\slash/100%/tvq"};
    for (const std::u16string& program : programs)
    {
        // The appended %F is a field code and not quoted text, so it stays a separate third
        // argument after the program and its option.
        const std::vector<std::string> arguments = DesktopExecArguments(DesktopExecLine(program, u"-t=%f") + " %F");
        ASSERT_EQ(arguments.size(), 3u);
        EXPECT_EQ(arguments[0], Utf16ToUtf8(program));
        EXPECT_EQ(arguments[2], "%F");
    }
}

TEST(DesktopKeys, TheProgramsEntryKeepsItsActions)
{
    tvqtest::TestFolder dir;
    tvqtest::ScopedEnv data("XDG_DATA_HOME", dir.Native("data"));
    ASSERT_EQ(SetDesktopActions({{u"Scan", u"/opt/tvq/tvq", u"-a"}}, u"/opt/tvq/tvq"), S_OK);
    // The actions are written first and the entry's own keys after them. This call must change its
    // keys in the existing file and not start a new one, or the actions would be lost.
    ASSERT_EQ(SetProgramDesktopEntry(u"/opt/tvq/tvq", u"/opt/tvq/Icons/Image.ico", {"image/png", "image/gif"}), S_OK);
    std::string text;
    ASSERT_TRUE(ReadDesktopEntry(kDesktopEntryName, text));
    EXPECT_EQ(DesktopKeyValue(text, "MimeType"), "image/png;image/gif;");
    EXPECT_EQ(DesktopKeyValue(text, "Exec"), "/opt/tvq/tvq %F");
    EXPECT_EQ(DesktopKeyValue(text, "Icon"), "/opt/tvq/Icons/Image.ico");
    EXPECT_NE(text.find("[Desktop Action task-1]\nName=Scan\n"), std::string::npos) << text;
    // The same entry again leaves the file alone.
    struct stat first{}, second{};
    ASSERT_EQ(stat(DesktopEntryPath().c_str(), &first), 0);
    ASSERT_EQ(SetProgramDesktopEntry(u"/opt/tvq/tvq", u"/opt/tvq/Icons/Image.ico", {"image/png", "image/gif"}), S_OK);
    ASSERT_EQ(stat(DesktopEntryPath().c_str(), &second), 0);
    // An unchanged inode shows that the file was not replaced by a new one.
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(DeleteDesktopEntry(kDesktopEntryName), S_OK);
    // Deleting an entry that is already gone counts as success, so a caller need not check for it
    // first.
    EXPECT_EQ(DeleteDesktopEntry(kDesktopEntryName), S_OK);
    EXPECT_FALSE(std::filesystem::exists(DesktopEntryPath()));
}
} // namespace
