/*
 * Sends messages through the mail sender and checks what reaches a desktop mailto handler that the
 * fixture installs for the test. SetUp builds a private folder, points the XDG variables at it and
 * swaps in a message box recorder; a send then runs the script, which appends the mailto address
 * to record.txt and copies attachments. The tests read those files back together with g_boxes. The
 * environment and the presenter belong to the whole process, so TearDown puts them back before the
 * next test runs.
 */
#include "base/NMailSender.h"

#include "base/NLogMessage.h"
#include "base/NRegistry.h"
#include "base/TextConversions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Shared by the tests because the presenter is a plain function pointer and can carry no state;
// SetUp empties it.
std::vector<std::u16string> g_boxes;
// Stands in for the message box, so a failed send leaves its text in g_boxes instead of waiting
// for a user.
int RecordBox(const WCHAR*, const WCHAR* text)
{
    g_boxes.emplace_back(text);
    return 1; // OK
}

// A file that can't be opened gives an empty text, so a handler that did not run shows up as a
// failed comparison.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The desktop's mail handler is a recording script of the test's own, made the mailto handler by a
// private XDG configuration: it keeps the mailto address it was given and a copy of each attachment.
class MailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name together keep parallel runs and neighbouring tests out of each
        // other's folders.
        folder = fs::temp_directory_path() / ("tvq-mail-" + std::to_string(getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same name may have left; an old record.txt would be
        // appended to and upset the counts.
        fs::remove_all(folder);
        fs::create_directories(folder / "config");
        fs::create_directories(folder / "data/applications");
        fs::create_directories(folder / "copies");
        std::ofstream(folder / "config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/mailto=recorder.desktop\n";
        const fs::path script = folder / "record.py";
        // The folder path is pasted into the script as a quoted Python literal, so it must hold no
        // single quote or backslash.
        std::ofstream(script) << "#!/usr/bin/python3\n"
                                 "import sys, shutil, os, urllib.parse\n"
                                 "folder = " << "'" << folder.string() << "'\n"
                                 "open(folder + '/record.txt', 'a').write(sys.argv[1] + '\\n')\n"
                                 "query = urllib.parse.urlsplit(sys.argv[1]).query\n"
                                 "for key, value in urllib.parse.parse_qsl(query):\n"
                                 "    if key == 'attach':\n"
                                 "        shutil.copy(value, folder + '/copies/' + os.path.basename(value))\n";
        // The desktop entry names the script itself as the program, so it needs the execute bit.
        fs::permissions(script, fs::perms::owner_all);
        std::ofstream(folder / "data/applications/recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/mailto;\n";
        Keep("XDG_CONFIG_HOME", (folder / "config").string());
        Keep("XDG_DATA_HOME", (folder / "data").string());
        // Replacing the system data directories as well keeps installed applications from
        // competing for the mailto scheme.
        Keep("XDG_DATA_DIRS", (folder / "data").string());
        Keep("XDG_CURRENT_DESKTOP", "");
        Keep("DISPLAY", ":97");
        previousPresenter = SetNMessageBoxPresenter(&RecordBox);
        g_boxes.clear();
    }
    void TearDown() override
    {
        SetNMessageBoxPresenter(previousPresenter);
        for (const auto& [name, value] : saved)
        {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        fs::remove_all(folder);
    }
    // Saves the old value before changing it. Call it once per name and test: a second call would
    // save the test's own value as the one to restore. An empty value removes the variable instead
    // of setting it to an empty text.
    void Keep(const std::string& name, const std::string& value)
    {
        const char* old = getenv(name.c_str());
        // The flag tells a variable that was unset from one that was set to an empty text, since
        // getenv gives null just for the first.
        saved[name] = {old != nullptr, old ? old : ""};
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    // Creates a small file whose content repeats its name, so a copy can be matched to its source,
    // and returns the full path as the sender takes it.
    NString Picture(const std::string& name)
    {
        std::ofstream(folder / name) << "picture " << name;
        NString path;
        Utf8ToNString((folder / name).string(), path);
        return path;
    }
    std::string Record() { return ReadText(folder / "record.txt"); }

    fs::path folder;
    std::map<std::string, std::pair<bool, std::string>> saved;
    NMessageBoxPresenter previousPresenter = nullptr;
};

// Counts matches by moving on one character after each hit, so overlapping ones count too. "cc="
// is also found inside "bcc=".
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(MailTest, OneRecipientAndOneAttachment)
{
    NMailSender sender;
    ASSERT_NE(sender.library, nullptr);
    NMailMessage message;
    message.to = u"anna@example.org";
    message.subject = u"Holiday";
    message.noteText = u"See the picture";
    message.attachments = {Picture("beach.jpg")};
    EXPECT_TRUE(sender.SendMail(message, nullptr));
    // Read straight after the send with no waiting, so the test depends on the handler having
    // finished when SendMail returns.
    const std::string record = Record();
    EXPECT_EQ(record.rfind("mailto:anna@example.org?", 0), 0u) << record;
    EXPECT_EQ(Count(record, "attach="), 1u);
    // Zero here rules out a blind copy field as well, because "bcc=" contains "cc=".
    EXPECT_EQ(Count(record, "cc="), 0u);
    EXPECT_NE(record.find("subject=Holiday"), std::string::npos);
    EXPECT_NE(record.find("body=See%20the%20picture"), std::string::npos);
    EXPECT_EQ(ReadText(folder / "copies/beach.jpg"), "picture beach.jpg");
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(MailTest, CopiesBlindCopiesAndOddPaths)
{
    NMailSender sender;
    NMailMessage message;
    message.to = u"anna@example.org";
    message.cc = u"ben@example.org";
    message.bcc = u"cleo@example.org";
    message.subject = u"It's \"$(id)\"";
    // Quotes, a command substitution, backticks, a semicolon and an ampersand all sit in one file
    // name. It has to arrive as a single argument and survive URL encoding for the copy to carry
    // the same name.
    message.attachments = {Picture("a 'b' \"$(touch pwned)\"; `c` & d.jpg")};
    EXPECT_TRUE(sender.SendMail(message, nullptr));
    const std::string record = Record();
    EXPECT_NE(record.find("cc=ben@example.org"), std::string::npos) << record;
    EXPECT_NE(record.find("bcc=cleo@example.org"), std::string::npos) << record;
    EXPECT_TRUE(fs::exists(folder / "copies/a 'b' \"$(touch pwned)\"; `c` & d.jpg"));
    // A shell that expanded the name would have run touch, leaving this file in the working
    // directory or in the test folder.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(folder / "pwned"));
}

TEST_F(MailTest, MissingAttachmentGivesFalseAndTheMessage)
{
    NMailSender sender;
    NMailMessage message;
    message.to = u"anna@example.org";
    NString gone;
    Utf8ToNString((folder / "gone.jpg").string(), gone);
    message.attachments = {gone};
    EXPECT_FALSE(sender.SendMail(message, nullptr));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], u"Failed to send mail message, Error: 11");
    // No record means the handler was not started: the missing attachment stops the whole send,
    // not just that one file.
    EXPECT_FALSE(fs::exists(folder / "record.txt"));
}

TEST_F(MailTest, HtmlBodyLinksTheFirstPictureAndIsTheOnlyAttachment)
{
    NMailSender sender;
    sender.htmlBody = 1;
    sender.greeting = u"Pictures <for> you & me";
    sender.links = {u"https://share.example.org/p?a=1&b=\"2\""};
    NMailMessage message;
    message.to = u"anna@example.org";
    message.subject = u"Two </title><script>";
    // An HTML body replaces the note, which is why the record must hold no "body=" further down.
    message.noteText = u"dropped";
    const NString first = Picture("one.jpg"), second = Picture("two words.jpg");
    message.attachments = {first, second};
    const std::string body = sender.BuildHtmlBody(message);
    const std::string folderUrl = FileUrlOfPath(folder.string());
    EXPECT_NE(body.find("<title>Two &lt;/title&gt;&lt;script&gt;</title>"), std::string::npos) << body;
    EXPECT_NE(body.find("<p>Pictures &lt;for&gt; you &amp; me</p>"), std::string::npos);
    // The link as it must appear in HTML: & becomes &amp; and each quotation mark &quot;, in the
    // attribute and in the visible text alike.
    const std::string link = "https://share.example.org/p?a=1&amp;b=&quot;2&quot;";
    EXPECT_NE(body.find("<p><a href=\"" + link + "\" target=\"_blank\">" + link + "</a></p><p><a href=\"" + link +
                        "\" target=\"_blank\"><img alt=\"PHOTO\" src=\"" + folderUrl + "/one.jpg\" /></a></p><br>"),
              std::string::npos)
        << body;
    // There is one link for two pictures, so the second stands without an anchor. Its blank is %20
    // because src holds a URL, not a path.
    EXPECT_NE(body.find("<p><img alt=\"PHOTO\" src=\"" + folderUrl + "/two%20words.jpg\" /></p><br></body></html>"),
              std::string::npos)
        << body;

    EXPECT_TRUE(sender.SendMail(message, nullptr));
    const std::string record = Record();
    EXPECT_EQ(Count(record, "attach="), 1u) << record;
    EXPECT_EQ(record.find("body="), std::string::npos);
    // The body went as a file of its own name, removed after the hand-over.
    size_t copies = 0;
    for (const auto& entry : fs::directory_iterator(folder / "copies"))
    {
        ++copies;
        EXPECT_EQ(entry.path().extension(), ".html");
        EXPECT_EQ(ReadText(entry.path()), body);
        // The script's copy outlives the temporary file, so the content can still be compared
        // after the original has gone.
        EXPECT_FALSE(fs::exists(fs::temp_directory_path() / entry.path().filename()));
    }
    EXPECT_EQ(copies, 1u);
}

TEST_F(MailTest, OutlookAsTheUsersOrTheMachinesMailProgram)
{
    NRegistry user(HKEY_CURRENT_USER);
    EXPECT_FALSE(IsDefaultMailClientOutlook());
    // The empty value name addresses the key's default value, where the mail program's name is
    // looked up.
    user.WriteString(u"Software\\Clients\\Mail", u"", u"Microsoft Outlook");
    EXPECT_TRUE(IsDefaultMailClientOutlook());
    user.WriteString(u"Software\\Clients\\Mail", u"", u"Thunderbird");
    EXPECT_FALSE(IsDefaultMailClientOutlook());
}
} // namespace
