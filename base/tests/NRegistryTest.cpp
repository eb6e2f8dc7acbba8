/*
 * Exercises settings access in both of its stores, the per-user registry kept in files and an INI
 * file, along with the value class that carries types and bytes between them. Each fixture test
 * gets its own configuration folder through XDG_CONFIG_HOME, so nothing stored leaks into another
 * test. Values are written through one call and read back through another, often with a different
 * type, size or scramble setting, to pin down when the default is returned. Scrambling is tested
 * first on bare bytes and texts, then through both stores.
 */
#include "base/NRegistry.h"

#include "platform/kernel/Debug.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

using namespace tvqtest;
using namespace std::string_literals;

namespace
{
const WCHAR kSettings[] = u"Software\\Orvanta\\Orvanta Vistrel Quelt 27";

std::u16string Text(const NString& s)
{
    return std::u16string(U16View(s));
}

// Each test has its own settings folder, written out before the folder goes.
class NRegistryTest : public ::testing::Test
{
protected:
    NRegistryTest() : m_config("XDG_CONFIG_HOME", m_dir.Native("config")) {}
    ~NRegistryTest() override { RegFlushKey(HKEY_CURRENT_USER); }

    // Gives an accessor that writes to export.ini under [TVQ] with scrambling off, so the tests
    // can compare the file's bytes directly. Callers turn scrambling on where they need it.
    NRegistry Ini()
    {
        NRegistry ini(HKEY_CURRENT_USER);
        ini.iniMode = 1;
        ini.scramble = 0;
        ini.iniFilePath = m_dir.Wide("export.ini").c_str();
        ini.iniSection = u"TVQ";
        return ini;
    }

    TestFolder m_dir;
    ScopedEnv m_config;
};
} // namespace

TEST(NRegistryScramble, IsAFixedInvolutionThatKeepsTheCharactersTheStoresTreatSpecially)
{
    // The counter is an int because a BYTE would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(NRegistry::ScrambleByte(NRegistry::ScrambleByte(static_cast<BYTE>(b))), b);
    // NUL, tab, line feed, carriage return, blank and both quotation marks map to themselves. As
    // the mapping is its own inverse, no other byte can turn into one of them.
    for (BYTE kept : {0x00, 0x09, 0x0A, 0x0D, 0x20, 0x22, 0x27})
        EXPECT_EQ(NRegistry::ScrambleByte(kept), kept);
    // High bytes D8 to DB mark the first half of a surrogate pair and DC to DF the second. Keeping
    // the upper six bits keeps each half in its group, so a scrambled pair is still valid UTF-16.
    for (int b = 0xD8; b <= 0xDF; ++b)
        EXPECT_EQ(NRegistry::ScrambleByte(static_cast<BYTE>(b)) & 0xFC, b & 0xFC) << b;
    // Stored data: these bytes are what every version writes for this path.
    NString path(u"/home/user/Pictures");
    NRegistry::ScrambleText(path);
    // The two bytes of a unit are mapped separately, and a zero high byte stays zero. So '/' (2F)
    // gives 006E at all three places and 'e' gives 007D each time.
    const std::u16string expected = {0x006E, 0x00BA, 0x00EA, 0x000F, 0x007D, 0x006E, 0x0010,
                                     0x00EF, 0x007D, 0x00B5, 0x006E, 0x007A, 0x001E, 0x0081,
                                     0x003B, 0x0010, 0x00B5, 0x007D, 0x00EF};
    EXPECT_EQ(Text(path), expected);
    NRegistry::ScrambleText(path);
    EXPECT_EQ(Text(path), u"/home/user/Pictures");
    NString wide(u"Bilder \u00fc\u4e2d \U0001F600");
    NRegistry::ScrambleText(wide);
    // A zero unit would end the text early and lose the rest when it is stored.
    for (int i = 0; i < wide.GetLength(); ++i)
        EXPECT_NE(wide.GetAt(i), 0);
    NRegistry::ScrambleText(wide);
    EXPECT_EQ(Text(wide), u"Bilder \u00fc\u4e2d \U0001F600");
}

TEST_F(NRegistryTest, MissingValuesAndWrongTypesGiveTheDefault)
{
    NRegistry reg(HKEY_CURRENT_USER);
    NString text;
    reg.ReadString(u"Software\\Nowhere", u"X", u"dflt", text);
    EXPECT_EQ(Text(text), u"dflt");
    EXPECT_EQ(reg.ReadInt(u"Software\\Nowhere", u"X", 17), 17);
    ASSERT_TRUE(reg.WriteString(kSettings, u"Name", u"value"));
    ASSERT_TRUE(reg.WriteInt(kSettings, u"Number", 42));
    EXPECT_EQ(reg.ReadInt(kSettings, u"Name", -3), -3);  // a text read as an integer
    reg.ReadString(kSettings, u"Number", u"dflt", text); // an integer read as a text
    EXPECT_EQ(Text(text), u"dflt");
    reg.ReadString(kSettings, u"Name", u"dflt", text);
    EXPECT_EQ(Text(text), u"value");
    EXPECT_EQ(reg.ReadInt(kSettings, u"Number", 0), 42);
    // A null text is stored as an empty value here, so the read gives an empty text and not the
    // default. In INI mode the same call removes the key.
    ASSERT_TRUE(reg.WriteString(kSettings, u"Null", nullptr));
    reg.ReadString(kSettings, u"Null", u"dflt", text);
    EXPECT_EQ(Text(text), u"");

    NRegistry ini = Ini();
    // No INI file has been written yet; a missing file counts as a missing value.
    ini.ReadString(nullptr, u"Name", u"dflt", text);
    EXPECT_EQ(Text(text), u"dflt");
    EXPECT_EQ(ini.ReadInt(nullptr, u"Number", 5), 5);
}

TEST_F(NRegistryTest, TextValuesAreReadUpToTheirFirstNul)
{
    NRegistry reg(HKEY_CURRENT_USER);
    NRegistryValue multi;
    // A multi-string is stored as its texts one after the other, each with its own NUL, so a plain
    // read stops after "first".
    const WCHAR* texts[] = {u"first", u"second"};
    multi.SetMultiString(texts, 2);
    ASSERT_EQ(reg.SetValue(kSettings, u"Multi", multi), 1);
    NRegistryValue expand;
    expand.SetString(u"%HOME%/x", true);
    ASSERT_EQ(reg.SetValue(kSettings, u"Expand", expand), 1);
    // Five bytes make two whole units, 'a' and 'b', and one byte over. There is no terminator, so
    // the read must stop at the stored size.
    const BYTE unterminated[] = {'a', 0, 'b', 0, 'c'};
    NRegistryValue raw(unterminated, 5);
    raw.SetType(REG_SZ);
    ASSERT_EQ(reg.SetValue(kSettings, u"Raw", raw), 1);
    NString text;
    reg.ReadString(kSettings, u"Multi", u"", text);
    EXPECT_EQ(Text(text), u"first");
    reg.ReadString(kSettings, u"Expand", u"", text);
    EXPECT_EQ(Text(text), u"%HOME%/x"); // not expanded
    reg.ReadString(kSettings, u"Raw", u"", text);
    EXPECT_EQ(Text(text), u"ab"); // the odd last byte is no unit
}

TEST_F(NRegistryTest, ReadStringToBufferNeverWritesPastTheBuffer)
{
    NRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.WriteString(kSettings, u"GeneralLanguageFile", u"01234567890123456789"));
    WCHAR buffer[10];
    // The '#' filling shows which units a read has touched.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    reg.ReadStringToBuffer(kSettings, u"GeneralLanguageFile", u"", buffer, 8);
    // A size of 8 leaves room for seven characters and the terminator. The s suffix keeps the
    // embedded NUL in the expected text, making it eight units long.
    EXPECT_EQ(std::u16string(buffer, 8), u"0123456\0"s);
    EXPECT_EQ(buffer[8], u'#');
    reg.ReadStringToBuffer(kSettings, u"GeneralLanguageFile", u"", buffer, 1);
    // With room for one unit just the terminator fits.
    EXPECT_EQ(buffer[0], 0);
    buffer[0] = u'#';
    reg.ReadStringToBuffer(kSettings, u"GeneralLanguageFile", u"", buffer, 0);
    // A size of zero writes nothing at all, not even a terminator.
    EXPECT_EQ(buffer[0], u'#');

    // INI mode cuts in its 4096-unit work buffer first.
    NRegistry ini = Ini();
    std::u16string longValue(5000, u'v');
    ASSERT_TRUE(ini.WriteString(nullptr, u"Long", longValue.c_str()));
    NString text;
    ini.ReadString(nullptr, u"Long", u"", text);
    // 4096 units less one for the terminator: the other 904 of the 5000 are cut off on reading.
    EXPECT_EQ(text.GetLength(), 4095);
}

TEST_F(NRegistryTest, ScrambledPathsRoundTripAndDefaultsStayAsTheyAre)
{
    NRegistry reg(HKEY_CURRENT_USER);
    const WCHAR path[] = u"/home/user/Pictures/Holiday 2024";
    ASSERT_TRUE(reg.WriteStringScrambled(kSettings, u"LastOpenFolder", path));
    NString text;
    reg.ReadStringScrambled(kSettings, u"LastOpenFolder", u"", text);
    EXPECT_EQ(Text(text), path);
    NRegistry plain(HKEY_CURRENT_USER);
    plain.scramble = 0;
    // With scrambling off the read returns what is really stored, which must equal the scrambled
    // path.
    plain.ReadStringScrambled(kSettings, u"LastOpenFolder", u"", text);
    NString scrambled(path);
    NRegistry::ScrambleText(scrambled);
    EXPECT_EQ(Text(text), Text(scrambled));
    // A missing value gives the default, and a value equal to the default is not unscrambled.
    reg.ReadStringScrambled(kSettings, u"Missing", u"/default", text);
    EXPECT_EQ(Text(text), u"/default");
    // Stored unscrambled on purpose. Unscrambling it would give garbage, so the result shows that
    // the comparison with the default comes first.
    ASSERT_TRUE(plain.WriteString(kSettings, u"Equal", u"/default"));
    reg.ReadStringScrambled(kSettings, u"Equal", u"/default", text);
    EXPECT_EQ(Text(text), u"/default");
    // With scrambling off both operations are plain.
    ASSERT_TRUE(plain.WriteStringScrambled(kSettings, u"Plain", path));
    plain.ReadString(kSettings, u"Plain", u"", text);
    EXPECT_EQ(Text(text), path);
}

TEST_F(NRegistryTest, IniModeWritesPlainTextInTheSection)
{
    NRegistry ini = Ini();
    // The key path plays no part in INI mode: the value goes into the object's own section, which
    // is why later calls can pass null.
    ASSERT_TRUE(ini.WriteInt(u"ignored\\sub-key", u"Offset", -5));
    ASSERT_TRUE(ini.WriteString(nullptr, u"Folder", u"/home/user"));
    ASSERT_TRUE(ini.WriteStringScrambled(nullptr, u"Plain", u"/tmp")); // scrambling is off
    // Keys stand in the order they were written, with CRLF line ends and no byte order mark.
    EXPECT_EQ(ReadBytes(m_dir.Native("export.ini")),
              "[TVQ]\r\nOffset=-5\r\nFolder=/home/user\r\nPlain=/tmp\r\n");
    EXPECT_EQ(ini.ReadInt(nullptr, u"Offset", 0), -5);
    ASSERT_TRUE(ini.WriteString(nullptr, u"Folder", nullptr)); // removes the key
    EXPECT_EQ(ReadBytes(m_dir.Native("export.ini")), "[TVQ]\r\nOffset=-5\r\nPlain=/tmp\r\n");
    // Registry-only writes ignore the INI flag.
    EXPECT_EQ(ini.WriteDword(kSettings, u"Direct", 3), 1);
    int value = 0;
    EXPECT_TRUE(ini.ReadDword(kSettings, u"Direct", value));
    EXPECT_EQ(value, 3);
    // A scrambled path survives the INI file as well: the scramble makes no line break, blank or
    // quotation mark that the file would treat specially.
    NRegistry scrambledIni = Ini();
    scrambledIni.scramble = 1;
    const WCHAR path[] = u"/home/user/My Pictures/it's \u00e9t\u00e9 \U0001F600.jpg";
    ASSERT_TRUE(scrambledIni.WriteStringScrambled(nullptr, u"S", path));
    NString text;
    scrambledIni.ReadStringScrambled(nullptr, u"S", u"", text);
    EXPECT_EQ(Text(text), path);
}

TEST_F(NRegistryTest, BinaryDwordAndValueBuffers)
{
    NRegistry reg(HKEY_CURRENT_USER);
    // Four 32-bit little-endian numbers, 1 to 4, as a rectangle is stored.
    const BYTE rect[16] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
    ASSERT_EQ(
        reg.WriteBinary(u"Software\\Orvanta\\Orvanta Vistrel Quelt 27\\DlgPos\\SaveAsDlg", u"Rect", rect, 16),
        1);
    BYTE back[16] = {};
    EXPECT_TRUE(
        reg.ReadBinary(u"Software\\Orvanta\\Orvanta Vistrel Quelt 27\\DlgPos\\SaveAsDlg", u"Rect", back, 16));
    EXPECT_EQ(std::memcmp(back, rect, 16), 0);
    // The size asked for must equal the stored one: 8 of 16 bytes is a failure, not a partial
    // read.
    EXPECT_FALSE(
        reg.ReadBinary(u"Software\\Orvanta\\Orvanta Vistrel Quelt 27\\DlgPos\\SaveAsDlg", u"Rect", back, 8));
    int number = 0;
    // Binary data is refused as a number because its type is wrong.
    EXPECT_FALSE(
        reg.ReadDword(u"Software\\Orvanta\\Orvanta Vistrel Quelt 27\\DlgPos\\SaveAsDlg", u"Rect", number));

    NRegistryValue value(u"start");
    EXPECT_EQ(reg.QueryValue(kSettings, u"Missing", value), 0);
    NString text;
    EXPECT_TRUE(value.GetString(text)); // unchanged by the failed query
    EXPECT_EQ(Text(text), u"start");
    // Read as little-endian these bytes are 0x00010000; honouring the big-endian type would give
    // 0x00000100.
    const BYTE big[4] = {0, 0, 1, 0};
    NRegistryValue bigEndian(big, 4);
    bigEndian.SetType(REG_DWORD_BIG_ENDIAN);
    ASSERT_EQ(reg.SetValue(kSettings, u"BigEndian", bigEndian), 1);
    EXPECT_EQ(reg.ReadInt(kSettings, u"BigEndian", 0), 0x00010000); // its bytes as stored, little-endian
    const BYTE shortBytes[2] = {7, 0};
    NRegistryValue shortDword(shortBytes, 2);
    shortDword.SetType(REG_DWORD);
    ASSERT_EQ(reg.SetValue(kSettings, u"Short", shortDword), 1);
    EXPECT_EQ(reg.ReadInt(kSettings, u"Short", -1), -1); // fewer than four bytes: nothing to read
}

TEST(NRegistryValue, ConstructorsSettersAndTheirSizes)
{
    NRegistryValue empty;
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(empty.GetType(), 0u);
    NRegistryValue number(-2);
    int v = 0;
    EXPECT_EQ(number.GetType(), REG_DWORD);
    EXPECT_TRUE(number.GetDword(v));
    EXPECT_EQ(v, -2);
    NRegistryValue nullText(static_cast<const WCHAR*>(nullptr));
    // A null text is held as an empty one, so its size is the two bytes of the terminator.
    EXPECT_EQ(nullText.GetSize(), 2u);
    NString text;
    EXPECT_FALSE(number.GetString(text));
    NRegistryValue multi;
    const WCHAR* texts[] = {u"a", u"bc"};
    multi.SetMultiString(texts, 2);
    // "a" takes 2 units with its NUL, "bc" takes 3, and the closing NUL of the list 1: six units,
    // twelve bytes.
    EXPECT_EQ(multi.GetSize(), 12u);
    EXPECT_EQ(std::memcmp(multi.GetData(), "a\0\0\0b\0c\0\0\0\0\0", 12), 0);
    multi.SetMultiString(nullptr, 0);
    // An empty list still holds two NUL units, hence four bytes.
    EXPECT_EQ(multi.GetSize(), 4u);
    EXPECT_EQ(multi.GetType(), REG_MULTI_SZ);
    NRegistryValue bin("xyz", 3);
    BYTE out[3];
    EXPECT_TRUE(bin.GetBinary(out, 3));
    // Three bytes are held, so a request for two fails: the sizes must match exactly.
    EXPECT_FALSE(bin.GetBinary(out, 2));
    EXPECT_FALSE(bin.GetDword(v));
    // Allocating replaces the old content with zeroed bytes and sets the type to binary.
    bin.Allocate(5);
    EXPECT_EQ(bin.GetType(), REG_BINARY);
    EXPECT_EQ(std::memcmp(bin.GetData(), "\0\0\0\0\0", 5), 0);
    bin.Clear();
    EXPECT_EQ(bin.GetSize(), 0u);
}

TEST_F(NRegistryTest, DeleteKeyRemovesTwoLevelsBelowAndSingleValues)
{
    NRegistry reg(HKEY_CURRENT_USER);
    // Builds Doomed with the sub-keys A and B, two more keys below A, and one value of its own.
    ASSERT_EQ(reg.WriteDword(u"Software\\Doomed\\A\\A1", u"x", 1), 1);
    ASSERT_EQ(reg.WriteDword(u"Software\\Doomed\\A\\A2", u"x", 1), 1);
    ASSERT_EQ(reg.WriteDword(u"Software\\Doomed\\B", u"x", 1), 1);
    ASSERT_EQ(reg.WriteDword(u"Software\\Doomed", u"keep", 1), 1);
    DWORD subKeys = 0, values = 0;
    EXPECT_TRUE(reg.CountSubKeysAndValues(u"Software\\Doomed", subKeys, values));
    // Just the direct sub-keys A and B are counted; A1 and A2 are not.
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(values, 1u);
    EXPECT_EQ(reg.DeleteKey(u"Software\\Doomed", u"keep"), 1);
    // A second removal finds nothing and answers 0.
    EXPECT_EQ(reg.DeleteKey(u"Software\\Doomed", u"keep"), 0);
    // With no value name the key itself goes, together with everything below it.
    EXPECT_EQ(reg.DeleteKey(u"Software\\Doomed", nullptr), 1);
    EXPECT_FALSE(reg.CountSubKeysAndValues(u"Software\\Doomed", subKeys, values));
    // A failed count sets the output to zero, so the earlier 2 does not linger.
    EXPECT_EQ(subKeys, 0u);
    HKEY key;
    // Asks the registry API directly, so the deletion is confirmed without the class under test.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Doomed", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg.DeleteKey(u"Software\\Doomed", nullptr), 0);
    EXPECT_EQ(reg.ConnectRemote(u"\\\\other", HKEY_CURRENT_USER), 0);
    EXPECT_EQ(reg.GetRootKey(), HKEY_CURRENT_USER); // the old root stays
    NRegistry copy(reg);
    EXPECT_EQ(copy.GetRootKey(), HKEY_CURRENT_USER);
    // SetRootKey hands back the root it replaces. The copy has its own root, so reg is not
    // affected.
    EXPECT_EQ(copy.SetRootKey(HKEY_LOCAL_MACHINE), HKEY_CURRENT_USER);
}

TEST_F(NRegistryTest, ADamagedSettingsFileIsReportedInTheLibraryLog)
{
    std::mutex m;
    // The sink adds to this list under the mutex, so log lines from several threads can't damage
    // it.
    std::vector<std::u16string> lines;
    SetDebugOutputSinkForTesting(
        [&](std::u16string_view text)
        {
            std::lock_guard guard(m);
            lines.emplace_back(text);
        });
    SetModuleFileNameForTesting(m_dir.Wide("bin/tvq"));
    NRegistry reg(HKEY_CURRENT_USER);
    std::filesystem::create_directories(m_dir.Path() / "config/Orvanta/registry");
    // The bad file must be in place before the first read of a setting, because that read is what
    // meets it.
    WriteBytes(m_dir.Native("config/Orvanta/registry/hkcu.reg"), "garbage");
    // A damaged store reads as if the value were missing, giving the default.
    EXPECT_EQ(reg.ReadInt(kSettings, u"X", 8), 8);
    SetModuleFileNameForTesting(u"");
    // The sink holds references to m and lines, so it has to be removed before this function
    // returns.
    SetDebugOutputSinkForTesting(nullptr);
    bool reported = false;
    for (const auto& line : lines)
        reported = reported || Utf16ToUtf8(line).find("was damaged") != std::string::npos;
    EXPECT_TRUE(reported);
}
