// rescomp run as the build runs it: scripts written by the test, the table read back by the
// layer's own reader, and malformed scripts refused with file, line and reason.
#include "platform/kernel/ResourceTable.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;
using tvq::resources::TableEntry;

// Each test works in a directory of its own. Run writes the script and starts the program on it,
// and Table then parses what that run left behind, so Run has to come first.
class Rescomp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side apart, and the test name
        // separates the tests within one process.
        dir_ = fs::temp_directory_path() /
               ("rescomp-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run left if it ended before TearDown and its process id has come
        // round again.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const std::string& name, const std::string& text)
    {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before rescomp can be started on it.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name)
    {
        // A file that is missing gives an empty string rather than an error, so callers that care
        // about existence test for it separately.
        std::ifstream in(dir_ / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs rescomp on the script; its exit status, standard error in `errors`.
    int Run(const std::string& script, std::string& errors)
    {
        Write("script.rc", script);
        std::string command = std::string(TVQ_RESCOMP) + " -b " + (dir_ / "table.bin").string() + " -d " +
                              (dir_ / "table.d").string() + " " + (dir_ / "script.rc").string() + " 2> " +
                              (dir_ / "errors.txt").string();
        // std::system returns a wait status, not an exit code. WEXITSTATUS means something only
        // after a normal exit, so any other ending becomes -1, which matches neither the 0 nor the
        // 1 that the tests expect.
        int status = std::system(command.c_str());
        errors = Read("errors.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<TableEntry> Table()
    {
        // The bytes go into a member rather than a local, so entry data that points into the
        // buffer stays readable after the return. The next call to Table replaces them.
        table_ = Read("table.bin");
        std::vector<TableEntry> entries;
        // EXPECT rather than ASSERT, because the ASSERT macros need a function returning void.
        // After a failure the test goes on, and the caller's check of the entry count stops it.
        EXPECT_TRUE(tvq::resources::ReadResourceTable(table_.data(), table_.size(), entries));
        return entries;
    }
    static std::vector<std::uint8_t> Bytes(const TableEntry& e) { return {e.data, e.data + e.size}; }

    fs::path dir_;
    std::string table_;
};

TEST_F(Rescomp, StringTablesBecomeBlocksOfSixteen)
{
    std::string errors;
    // Id 1 falls in the block of ids 0 to 15 and id 17 in that of 16 to 31, so two entries named 1
    // and 2 are expected, each with its text in the second place. The comma after an id is
    // optional, and a doubled quote stands for one.
    ASSERT_EQ(Run("STRINGTABLE\n{\n  1, \"One\"\n  17 \"Seventeen \"\"q\"\"\"\n}\n", errors), 0) << errors;
    auto entries = Table();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type.id, 6);
    EXPECT_EQ(entries[0].name.id, 1);
    EXPECT_EQ(entries[0].language, 0x0409);
    auto block = Bytes(entries[0]);
    ASSERT_EQ(block.size(), 2u * 16 + 2 * 3); // sixteen lengths, "One"
    // Each string is a 16-bit length followed by its UTF-16 units. Id 0 is absent and takes only a
    // zero length at bytes 0 and 1, so the length of id 1 is at byte 2 and its text starts at byte
    // 4.
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[2], 3);
    EXPECT_EQ(block[4], 'O');
    EXPECT_EQ(entries[1].name.id, 2);
    EXPECT_EQ(Bytes(entries[1])[2], 13); // Seventeen "q"
}

TEST_F(Rescomp, DefinesHeadersAccelerators)
{
    Write("ids.h", "#pragma once\n#define ID_OPEN 40001 // open\n#define ID_BOTH (ID_OPEN + 1)\n");
    std::string errors;
    ASSERT_EQ(Run("#include \"ids.h\"\n192 ACCELERATORS\n{\n  \"O\", ID_OPEN, VIRTKEY, CONTROL\n"
                  "  VK_F5, ID_BOTH, VIRTKEY\n  \"^A\", 3\n}\n",
                  errors),
              0)
        << errors;
    auto entries = Table();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type.id, 9);
    EXPECT_EQ(entries[0].name.id, 192);
    // Each accelerator takes eight bytes: flags, key, command and padding, 16 bits each and low
    // byte first. 40001 is 0x9C41, hence 0x41, 0x9C. VIRTKEY (1) and CONTROL (8) combine to 0x09,
    // the last entry also carries 0x80, and "^A" becomes key 1.
    std::vector<std::uint8_t> expected = {0x09, 0, 'O', 0, 0x41, 0x9C, 0, 0, //
                                          0x01, 0, 0x74, 0, 0x42, 0x9C, 0, 0, //
                                          0x80, 0, 0x01, 0, 3,    0,    0, 0};
    EXPECT_EQ(Bytes(entries[0]), expected);
    EXPECT_NE(Read("table.d").find("ids.h"), std::string::npos);
}

TEST_F(Rescomp, NamedResourcesAndRawData)
{
    Write("blob.json", "{\"a\":1}");
    std::string errors;
    ASSERT_EQ(Run("thepng PNG \"blob.json\"\n501 RCDATA { 1, 2L, \"ab\", L\"c\" }\nLANGUAGE 7, 1\n"
                  "502 RCDATA \"blob.json\"\n",
                  errors),
              0)
        << errors;
    auto entries = Table();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries[0].type.isId);
    EXPECT_EQ(entries[0].type.text, u"PNG");
    EXPECT_EQ(entries[0].name.text, u"THEPNG");
    EXPECT_EQ(Bytes(entries[0]).size(), 7u);
    // A plain number takes two bytes and one with an L suffix four. Text takes one byte a
    // character, or two with an L prefix, and no terminator is added.
    std::vector<std::uint8_t> data = {1, 0, 2, 0, 0, 0, 'a', 'b', 'c', 0};
    EXPECT_EQ(Bytes(entries[1]), data);
    // LANGUAGE applies to the resources after it: the sublanguage 1 shifted left by 10 bits,
    // combined with the language 7, gives 0x0407.
    EXPECT_EQ(entries[2].language, 0x0407);
}

TEST_F(Rescomp, MalformedScriptsAreRefusedWithFileLineAndReason)
{
    struct Case
    {
        const char* script;
        int line;
        const char* reason;
    } cases[] = {
        {"1 RCDATA { 1,\n 2\n", 2, "without its closing '}'"},
        {"STRINGTABLE {\n 1 \"open\n}\n", 2, "unterminated text"},
        {"STRINGTABLE {\n 1 \"a\"\n 1 \"b\"\n}\n", 3, "defined twice"},
        {"\n\n1 DIALOGEX 0, 0, 10\n{\n}\n", 4, "expected ','"},
        {"1 DIALOGEX 0, 0, 10, 10\nSTYLE WS_CHILD | NO_SUCH_STYLE\n{\n}\n", 2, "unknown name NO_SUCH_STYLE"},
        {"1 DIALOGEX 0, 0, 10, 10\n{\n  BUTTONX \"a\", 1, 0, 0, 1, 1\n}\n", 3, "unknown control BUTTONX"},
        {"1 ICON \"missing.ico\"\n", 1, "file not found: missing.ico"},
        {"2 ICON \"short.ico\"\n", 1, "short.ico: truncated directory"},
        {"3 BITMAP \"short.ico\"\n", 1, "not a BMP file"},
        {"#include \"none.h\"\n", 1, "included file not found"},
        {"1 ACCELERATORS { \"ab\", 1 }\n", 1, "one character"},
        {"1 RCDATA { 70000 }\n", 1, "does not fit in 16 bits"},
        {"/* never closed\n\n", 1, "unterminated comment"},
        {"1 MENUEX {\n POPUP \"x\" {\n }\n}\n", 4, "an empty POPUP"},
        {"1 DIALOGEX 0, 0, 99999, 10 { }\n", 1, "coordinate out of range"},
        {"#define A A\n1 RCDATA { A }\n", 1, "refers to itself"},
    };
    // The lengths are given explicitly because the zero bytes would end a C string. The header
    // announces two images, whose directory entries need 32 bytes, but only 20 follow.
    Write("short.ico", std::string("\0\0\1\0\2\0", 6) + std::string(20, '\0'));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        // A table wrongly written for one case must not make the next ones fail as well.
        fs::remove(dir_ / "table.bin");
        std::string errors;
        EXPECT_EQ(Run(c.script, errors), 1);
        EXPECT_NE(errors.find("script.rc:" + std::to_string(c.line) + ": "), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(dir_ / "table.bin")); // no part of a table
        EXPECT_FALSE(fs::exists(dir_ / "table.bin.tmp"));
    }
}

TEST_F(Rescomp, AFailedRunKeepsThePreviousTable)
{
    std::string errors;
    ASSERT_EQ(Run("1 RCDATA { 1 }\n", errors), 0);
    std::string before = Read("table.bin");
    ASSERT_EQ(Run("1 RCDATA { 1 \n", errors), 1);
    EXPECT_EQ(Read("table.bin"), before);
}

TEST(ResourceTableReader, RefusesEveryTruncationAndLie)
{
    // A table of two entries, then every prefix and a few lies about counts and sizes.
    std::vector<std::uint8_t> table = {'T', 'V', 'Q', 'R', 'S', 'R', 'C', '1', 2, 0, 0, 0,
                                       0xFF, 0xFF, 10, 0, 0xFF, 0xFF, 1, 0, 9, 4, 3, 0, 0, 0, 0, 0, 'a', 'b', 'c', 0,
                                       2, 0, 'P', 0, 'N', 0, 1, 0, 'X', 0, 0, 0, 0, 0, 0, 0};
    std::vector<TableEntry> entries;
    ASSERT_TRUE(tvq::resources::ReadResourceTable(table.data(), table.size(), entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].size, 3u);
    EXPECT_EQ(entries[1].type.text, u"PN");
    EXPECT_EQ(entries[1].name.text, u"X");
    for (size_t n = 0; n < table.size(); ++n)
    {
        std::vector<std::uint8_t> cut(table.begin(), table.begin() + n); // exact-size copies for the sanitizers
        EXPECT_FALSE(tvq::resources::ReadResourceTable(cut.data(), cut.size(), entries)) << n;
        // The vector still held the two entries of the good read when the loop began, so this
        // shows that a refusal clears the output.
        EXPECT_TRUE(entries.empty());
    }
    auto lie = [&](size_t at, std::uint8_t value)
    {
        auto copy = table;
        copy[at] = value;
        return tvq::resources::ReadResourceTable(copy.data(), copy.size(), entries);
    };
    EXPECT_FALSE(lie(8, 3));     // one entry more than there is
    EXPECT_FALSE(lie(8, 0xFF));  // a count far beyond the size
    // Byte 24 is the third byte of the first entry's size, so the size goes from 3 to 0xF00003.
    EXPECT_FALSE(lie(24, 0xF0)); // a size past the end
    EXPECT_FALSE(lie(32, 0));    // an empty name
    EXPECT_FALSE(lie(33, 0x80)); // a name longer than the limit
    EXPECT_FALSE(lie(0, 'X'));   // not a table
}
} // namespace
