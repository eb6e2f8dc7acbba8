// The command-list file: round trips, hand-edited and hostile files, the three encodings, and a
// failed export or refused import that keeps what the user had.
#include "tools/batch/BatchProcess.h"

#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Each test gets its own folder with one list file in it. The helpers write that file as raw bytes
// or through the engine and read it back either way, so a test can check the text on disk and the
// parsed commands separately.
class CommandListFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orv-batchlist-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder / "batchlist.tvqbatch";
    }
    void TearDown() override
    {
        // A test may end while the folder is still read-only, and then nothing in it could be
        // deleted. The error code keeps a failed removal from throwing out of the teardown.
        chmod(folder.c_str(), 0700);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::u16string Path() const { return Utf8ToUtf16(path.string()); }
    // The stream is a temporary that is closed at the end of the statement, so the bytes are on
    // disk before the next read. Binary mode writes them exactly as given.
    void WriteBytes(const std::string& bytes) const { std::ofstream(path, std::ios::binary) << bytes; }
    std::string Bytes() const
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Checks that the engine accepts or refuses the file as expected and prints its reason if not.
    // The list is returned in both cases, so callers still check its size before they index it.
    std::vector<BatchCommand> Read(bool expectRead = true) const
    {
        std::vector<BatchCommand> list;
        NString reason;
        EXPECT_EQ(engine.ReadCommandList(Path().c_str(), list, &reason), expectRead)
            << Utf16ToUtf8(U16View(reason));
        return list;
    }

    static BatchCommand Command(int32_t id, const char16_t* desc, int32_t option,
                                std::vector<int32_t> ints = {}, std::vector<NString> texts = {})
    {
        BatchCommand command;
        command.Set(id, desc, option);
        command.ComplexInt = std::move(ints);
        command.ComplexStr = std::move(texts);
        return command;
    }
    // The IDs run in a circle from 9 to 13 while Value is the position, so a lost or swapped
    // command is noticed: number 7 has ID 11 and Value 7.
    static std::vector<BatchCommand> Numbered(int count)
    {
        std::vector<BatchCommand> list;
        for (int i = 0; i < count; ++i)
        {
            BatchCommand command = Command(9 + i % 5, u"Brightness", kBatchOptionNumber);
            command.Value = i;
            list.push_back(command);
        }
        return list;
    }

    NBatchProcess engine;
    fs::path folder;
    fs::path path;
};

void ExpectSame(const BatchCommand& a, const BatchCommand& b)
{
    EXPECT_EQ(U16View(a.Desc), U16View(b.Desc));
    EXPECT_EQ(a.ID, b.ID);
    EXPECT_EQ(a.Option, b.Option);
    EXPECT_EQ(a.Value, b.Value);
    EXPECT_EQ(a.ValueMin, b.ValueMin);
    EXPECT_EQ(a.ValueMax, b.ValueMax);
    EXPECT_EQ(a.ComplexInt, b.ComplexInt);
    // The loop below indexes both lists by the length of the first, so a difference must stop
    // here. The assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.ComplexStr.size(), b.ComplexStr.size());
    for (size_t i = 0; i < a.ComplexStr.size(); ++i)
        EXPECT_EQ(U16View(a.ComplexStr[i]), U16View(b.ComplexStr[i]));
}
} // namespace

TEST_F(CommandListFile, ARoundTripKeepsEveryFieldNegativeValuesAndNonLatinTextsIncluded)
{
    BatchCommand brightness = Command(kBatchBrightness, u"Brightness", kBatchOptionNumber);
    brightness.Value = -17;
    brightness.ValueMin = -255;
    brightness.ValueMax = 255;
    // Between them the commands cover empty and filled number lists, texts with and without
    // non-Latin characters, negative numbers and the largest 32-bit value.
    const std::vector<BatchCommand> list = {
        Command(kBatchResize, u"Resize", kBatchOptionOwnDialog, {1, 0, 1, 0}, {u"800", u"400"}),
        brightness,
        Command(kBatchWatermark, u"Wasserzeichen \u00fc\u4e2d", kBatchOptionOwnDialog, {50, 8},
                {u"/home/u/Bilder/logo \u00e9.png"}),
        Command(kBatchCanvas, u"Canvas", kBatchOptionOwnDialog, {4, 0x00FF8040, -20, 2147483647}),
    };
    ASSERT_TRUE(engine.WriteCommandList(Path().c_str(), list));
    // The raw text is checked too, because a writer and a reader with the same mistake would still
    // agree with each other. Numbering starts at 00: brightness, the second command, is cmd01, and
    // the height 400, the second text of the first command, is cmd00ComplexStr01.
    const std::string bytes = Bytes();
    EXPECT_NE(bytes.find("[TVQBatchProcessCommands1]"), std::string::npos);
    EXPECT_NE(bytes.find("cmd01ValueMin=-255"), std::string::npos);
    EXPECT_NE(bytes.find("cmd00ComplexStr01=400"), std::string::npos);
    EXPECT_NE(bytes.find("\xc3\xbc"), std::string::npos) << "texts are written as UTF-8";
    const std::vector<BatchCommand> read = Read();
    ASSERT_EQ(read.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i)
        ExpectSame(read[i], list[i]);
}

TEST_F(CommandListFile, ThreeCommandsWrittenOverTenLeaveThreeAndAHundredAndTwentyComeBack)
{
    ASSERT_TRUE(engine.WriteCommandList(Path().c_str(), Numbered(10)));
    ASSERT_TRUE(engine.WriteCommandList(Path().c_str(), Numbered(3)));
    // Three commands use cmd00 to cmd02, so any cmd03 key would be left over from the ten written
    // before.
    EXPECT_EQ(Bytes().find("cmd03"), std::string::npos);
    EXPECT_EQ(Read().size(), 3u);

    const std::vector<BatchCommand> many = Numbered(120);
    ASSERT_TRUE(engine.WriteCommandList(Path().c_str(), many));
    // Numbers are padded to two digits but not cut to two: the tenth command is cmd09 and the
    // hundred-and-first is cmd100. The list of 120 crosses that border and must come back in
    // order.
    EXPECT_NE(Bytes().find("cmd100ID="), std::string::npos);
    EXPECT_NE(Bytes().find("cmd09ID="), std::string::npos);
    const std::vector<BatchCommand> read = Read();
    ASSERT_EQ(read.size(), 120u);
    for (size_t i = 0; i < read.size(); ++i)
        ExpectSame(read[i], many[i]);
}

TEST_F(CommandListFile, MissingKeysTakeTheirDefaults)
{
    // The file announces two commands but describes only the first, and that one incompletely. Its
    // second number becomes 0 and its announced text "Unknown"; the second command gets ID 0, the
    // description "Unknown" and empty lists.
    WriteBytes("[TVQBatchProcessCommands1]\r\nCommandsCount=2\r\ncmd00ID=3\r\ncmd00Option=4\r\n"
               "cmd00Desc=Watermark\r\ncmd00ComplexIntCount=2\r\ncmd00ComplexInt00=50\r\n"
               "cmd00ComplexStrCount=1\r\n");
    const std::vector<BatchCommand> read = Read();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].ID, 3);
    EXPECT_EQ(read[0].ComplexInt, (std::vector<int32_t>{50, 0}));
    ASSERT_EQ(read[0].ComplexStr.size(), 1u);
    EXPECT_EQ(U16View(read[0].ComplexStr[0]), u"Unknown");
    EXPECT_EQ(read[1].ID, 0);
    EXPECT_EQ(U16View(read[1].Desc), u"Unknown");
    EXPECT_TRUE(read[1].ComplexInt.empty());
    EXPECT_TRUE(read[1].ComplexStr.empty());
}

TEST_F(CommandListFile, UtfSixteenWithItsMarkAndWindows1252ReadAlike)
{
    const std::u16string text =
        u"[TVQBatchProcessCommands1]\r\nCommandsCount=1\r\ncmd00ID=9\r\ncmd00Desc=Helligkeit "
        u"\u00e4\r\ncmd00ValueMin=-255\r\n";
    std::string utf16 = "\xff\xfe";
    for (char16_t unit : text)
    {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    // Each character of the text is below 0x100 and has the same value in Windows-1252, so one
    // byte per unit is enough. The single E4 before a line end is not valid UTF-8, which makes
    // this a real test of the third encoding.
    std::string cp1252;
    for (char16_t unit : text)
        cp1252 += static_cast<char>(unit);
    for (const std::string& bytes : {utf16, cp1252})
    {
        WriteBytes(bytes);
        const std::vector<BatchCommand> read = Read();
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].ID, 9);
        EXPECT_EQ(read[0].ValueMin, -255);
        EXPECT_EQ(U16View(read[0].Desc), u"Helligkeit \u00e4");
    }
}

TEST_F(CommandListFile, AbsurdCountsAreRefusedAndTheUsersListKept)
{
    const std::vector<BatchCommand> mine = Numbered(2);
    // The counts are the largest 32-bit number, 1001 commands, and a fair command count with an
    // absurd text count inside the command. The last one is refused only if the inner counts are
    // checked as well.
    for (const char* file : {"[TVQBatchProcessCommands1]\nCommandsCount=2147483647\n",
                             "[TVQBatchProcessCommands1]\nCommandsCount=1001\n",
                             "[TVQBatchProcessCommands1]\nCommandsCount=1\ncmd00ComplexStrCount=99999999\n"})
    {
        WriteBytes(file);
        std::vector<BatchCommand> list = mine;
        NString reason;
        EXPECT_FALSE(engine.ReadCommandList(Path().c_str(), list, &reason)) << file;
        EXPECT_FALSE(reason.IsEmpty());
        ASSERT_EQ(list.size(), 2u);
        ExpectSame(list[1], mine[1]);
    }
    // A missing file is refused as well; a file without the section is an empty list.
    std::vector<BatchCommand> list = mine;
    EXPECT_FALSE(engine.ReadCommandList(Utf8ToUtf16((folder / "none.tvqbatch").string()).c_str(), list));
    EXPECT_EQ(list.size(), 2u);
    // The count stands in another section and must not be used. The read succeeds with no
    // commands, so it empties the caller's list, whereas a refusal leaves that list as it was. A
    // negative count, below, reads as empty too.
    WriteBytes("[Other]\nCommandsCount=4\n");
    EXPECT_TRUE(engine.ReadCommandList(Path().c_str(), list));
    EXPECT_TRUE(list.empty());
    WriteBytes("[TVQBatchProcessCommands1]\nCommandsCount=-5\n");
    EXPECT_TRUE(Read().empty());
}

TEST_F(CommandListFile, HostileFilesReadAsThePartsRulesSayAndApplyWithoutHarm)
{
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 random(83);
    std::string noise(4096, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    WriteBytes(noise);
    std::vector<BatchCommand> list;
    // The result is left open, since noise may be refused or read as a list without commands. Only
    // the bound of 1000 commands has to hold.
    engine.ReadCommandList(Path().c_str(), list);
    EXPECT_LE(list.size(), 1000u);

    const std::string longText(300, 'x');
    WriteBytes(
        "[TVQBatchProcessCommands1]\nCommandsCount=5\n"
        "cmd00ID=0\ncmd00Desc=" +
        longText + "\ncmd00ComplexStrCount=1\ncmd00ComplexStr00=" + longText +
        "\ncmd01ID=72\ncmd01Option=9\ncmd01Value=99999999999\n"
        "cmd02ID=-1\ncmd02Option=2\ncmd02ValueMin=-99999999999\n"
        "cmd03ID=1\ncmd03Option=4\ncmd03ComplexIntCount=1\ncmd03ComplexStrCount=0\n"
        "cmd04ID=71\ncmd04Option=4\ncmd04ComplexIntCount=2\ncmd04ComplexInt00=4\ncmd04ComplexInt01=-7\n");
    // Wrong values do not refuse the file; they are brought into range. Texts of 300 characters
    // are cut to 259, and 99999999999 and its negative become the largest and the smallest 32-bit
    // number. IDs and options outside the known ones are kept as they stand.
    list = Read();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].Desc.GetLength(), 259);
    EXPECT_EQ(list[0].ComplexStr[0].GetLength(), 259);
    EXPECT_EQ(list[1].ID, 72);
    EXPECT_EQ(list[1].Option, 9);
    EXPECT_EQ(list[1].Value, 2147483647);
    EXPECT_EQ(list[2].ID, -1);
    EXPECT_EQ(list[2].ValueMin, -2147483647 - 1);

    // Unknown commands and short lists change nothing and never crash.
    BatchProcessHandler handler;
    NImage picture(20, 10, 24, RGB(10, 20, 30));
    handler.ApplyCommandList(picture, u"/nowhere/a.png", {list[0], list[1], list[2]}, 1.0f);
    EXPECT_EQ(picture.width, 20);
    EXPECT_EQ(picture.height, 10);
    // These two commands carry fewer parameters than announced or needed, or a negative one. What
    // they do to the size is left open; the picture must only remain a picture.
    handler.ApplyCommandList(picture, u"/nowhere/a.png", {list[3], list[4]}, 1.0f);
    EXPECT_GT(picture.width, 0);
}

TEST_F(CommandListFile, AFailedExportLeavesTheOldFile)
{
    ASSERT_TRUE(engine.WriteCommandList(Path().c_str(), Numbered(4)));
    const std::string before = Bytes();
    if (geteuid() == 0)
        GTEST_SKIP() << "a folder without write permission does not stop the superuser";
    // Mode 0500 still lets the folder be read but allows no new file in it. The old list file
    // itself stays writable, so the refusal expected below depends on the export creating a file
    // in the folder instead of overwriting the old one in place.
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    EXPECT_FALSE(engine.WriteCommandList(Path().c_str(), Numbered(1)));
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(Read().size(), 4u);
}
