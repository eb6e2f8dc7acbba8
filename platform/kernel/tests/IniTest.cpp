/*
 * Checks the private profile calls by reading and writing small INI files, comparing returned
 * text, counts and last errors, and after writes often the exact bytes of the file. The IniTest
 * fixture writes a sample file for each test and wraps the string call in two helpers, one for
 * single values and one for NUL-separated lists. The later tests cover encodings, threads writing
 * one file, and ProfileBatch, which holds back the writes of its thread to one file until Commit
 * and drops them if it ends without.
 */
#include "platform/kernel/Ini.h"
#include "platform/kernel/IniFile.h"
#include "platform/kernel/WinError.h"

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using namespace tvqtest;
using namespace std::string_literals;

namespace
{
// Holds the awkward cases on purpose: blanks around names and values, matching and mismatched
// quotes, a key without "=", and a key and a section that return in other case. Several tests
// compare whole lists or the whole file, so a change here has to be carried over to them.
const char kSample[] = "; settings of the scanner\r\n"
                       "[TVQ]\r\n"
                       "  Language = English.lng  \r\n"
                       "Quoted=\"  padded  \"\r\n"
                       "Single='x'\r\n"
                       "Mismatched=\"x'\r\n"
                       "Empty=\r\n"
                       "Bare\r\n"
                       "; a comment inside\r\n"
                       "Count=-5\r\n"
                       "language=second one is hidden\r\n"
                       "\r\n"
                       "[ Other ]\r\n"
                       "a=1\r\n"
                       "[tvq]\r\n"
                       "Hidden=in a second section of the same name\r\n";

class IniTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so a test that writes to s.ini starts from
    // the untouched sample and leaves nothing to the next.
    IniTest()
    {
        WriteBytes(m_dir.Native("s.ini"), kSample);
        m_file = m_dir.Wide("s.ini");
    }
    // Returns exactly as many characters as the call reported. The '#' filling exposes a count
    // larger than the text written, and the extra element keeps the buffer non-empty when size is
    // 0.
    std::u16string Get(const char16_t* section, const char16_t* key, const char16_t* fallback = u"<default>",
                       DWORD size = 256, DWORD* result = nullptr)
    {
        std::vector<WCHAR> buffer(size + 1, u'#');
        DWORD n = GetPrivateProfileStringW(section, key, fallback, buffer.data(), size, m_file.c_str());
        if (result)
            *result = n;
        return std::u16string(buffer.data(), n);
    }
    // Returns the whole buffer instead of the reported part, because the tests must see the
    // closing NULs, which the count leaves out.
    std::u16string List(const char16_t* section, const char16_t* key, DWORD size, DWORD* result)
    {
        std::vector<WCHAR> buffer(size + 1, u'#');
        *result = GetPrivateProfileStringW(section, key, u"", buffer.data(), size, m_file.c_str());
        return std::u16string(buffer.data(), size);
    }

    TestFolder m_dir;
    // The file Get and List read; a test may point it at another one.
    std::u16string m_file;
};
} // namespace

TEST_F(IniTest, ValuesAreTrimmedUnquotedAndFoundIgnoringCase)
{
    struct Case
    {
        const char16_t* section;
        const char16_t* key;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"TVQ", u"Language", u"English.lng"},
        {u"tvq", u"LANGUAGE", u"English.lng"}, // the first of equal keys counts
        {u"TVQ", u"Quoted", u"  padded  "},
        {u"TVQ", u"Single", u"x"},
        {u"TVQ", u"Mismatched", u"\"x'"},
        {u"TVQ", u"Empty", u""},
        {u"TVQ", u"Bare", u"<default>"}, // a key without "=" has no value
        {u"TVQ", u"; a comment inside", u"<default>"},
        {u"Other", u"a", u"1"},
        {u"TVQ", u"Hidden", u"<default>"}, // only the first section of a name counts
        {u"Missing", u"a", u"<default>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Get(c.section, c.key), c.expected) << Utf16ToUtf8(c.key);
}

TEST_F(IniTest, DefaultsLoseTrailingBlanksAndAMissingFileSaysSo)
{
    // Only trailing blanks and tabs of the default are cut; the third check shows that leading
    // ones stay.
    EXPECT_EQ(Get(u"TVQ", u"None", u"value  \t "), u"value");
    EXPECT_EQ(Get(u"TVQ", u"None", nullptr), u"");
    EXPECT_EQ(Get(u"TVQ", u"None", u"  lead"), u"  lead");
    m_file = m_dir.Wide("missing.ini");
    // Cleared first, so the error found afterwards can only come from this read, which still hands
    // out the default.
    SetLastError(0);
    EXPECT_EQ(Get(u"TVQ", u"Language", u"dflt"), u"dflt");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(IniTest, BuffersThatAreTooSmall)
{
    DWORD n = 0;
    // "English.lng" has 11 characters. A size of 8 leaves 7 and the NUL, while 12 below is the
    // exact fit.
    EXPECT_EQ(Get(u"TVQ", u"Language", u"", 8, &n), u"English");
    EXPECT_EQ(n, 7u); // size - 1
    EXPECT_EQ(Get(u"TVQ", u"Language", u"", 12, &n), u"English.lng");
    EXPECT_EQ(n, 11u);
    EXPECT_EQ(Get(u"TVQ", u"Language", u"", 0, &n), u"");
    EXPECT_EQ(n, 0u);

    // Lists: each name NUL-terminated and a second NUL at the end; a cut list ends in two NULs and
    // answers size - 2.
    std::u16string all = List(nullptr, nullptr, 64, &n);
    // The count is 3 + 5 + 3 characters and three NULs, 14 in all; n + 1 takes in the closing NUL.
    // The s suffix keeps the NULs inside the literal.
    EXPECT_EQ(all.substr(0, n + 1), u"TVQ\0Other\0tvq\0\0"s);
    EXPECT_EQ(n, 14u);
    std::u16string cut = List(nullptr, nullptr, 8, &n);
    EXPECT_EQ(n, 6u);
    // Of 8 places the last two go to the NULs, so 6 remain: "TVQ", its NUL and "Ot".
    EXPECT_EQ(cut, u"TVQ\0Ot\0\0"s);
    std::u16string keys = List(u"Other", nullptr, 64, &n);
    EXPECT_EQ(keys.substr(0, n + 1), u"a\0\0"s);
    std::u16string none = List(u"Missing", nullptr, 4, &n);
    EXPECT_EQ(n, 0u);
    // A missing section still yields two NULs, so a caller walking the list finds its end.
    EXPECT_EQ(none.substr(0, 2), u"\0\0"s);
}

TEST_F(IniTest, KeyNamesSectionsAndSectionNames)
{
    DWORD n = 0;
    std::u16string keys = List(u"TVQ", nullptr, 256, &n);
    // A key without "=" and a repeated key are listed, comments are not. The repeated one cannot
    // be reached by name, as the first match wins.
    EXPECT_EQ(keys.substr(0, n + 1),
              u"Language\0Quoted\0Single\0Mismatched\0Empty\0Bare\0Count\0language\0\0"s);
    WCHAR buffer[256];
    n = GetPrivateProfileSectionW(u"Other", buffer, 256, m_file.c_str());
    EXPECT_EQ(std::u16string(buffer, n + 1), u"a=1\0\0"s);
    n = GetPrivateProfileSectionW(u"TVQ", buffer, 20, m_file.c_str());
    EXPECT_EQ(n, 18u);
    // The line "Language=English.lng" is cut to 20 - 2 = 18 characters, "Language=English.l",
    // followed by two NULs. The blanks around "=" in the file are gone.
    EXPECT_EQ(std::u16string(buffer, 20), u"Language=English.ln\0"s.substr(0, 18) + u"\0\0"s);
    n = GetPrivateProfileSectionNamesW(buffer, 256, m_file.c_str());
    EXPECT_EQ(std::u16string(buffer, n + 1), u"TVQ\0Other\0tvq\0\0"s);
}

TEST_F(IniTest, IntegersAsTheSystemParsesThem)
{
    struct Case
    {
        const char* text;
        INT expected;
    };
    // Reading stops at the first character that is no digit, so "12abc" gives 12. "abc" gives 0
    // and not the default 99, because the key does have a value.
    const Case cases[] = {{"-5", -5},   {"42", 42},   {"  7", 7},   {"12abc", 12}, {"abc", 0},
                          {"0x1F", 31}, {"0b101", 5}, {"0o17", 15}, {"+3", 3},     {"\"9\"", 9}};
    for (const auto& c : cases)
    {
        std::string text = std::string("[S]\nk=") + c.text + "\n";
        WriteBytes(m_dir.Native("n.ini"), text);
        // The function returns an unsigned value, so it is cast back to compare negative numbers.
        EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntW(u"S", u"k", 99, m_dir.Wide("n.ini").c_str())),
                  c.expected)
            << c.text;
    }
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntW(u"TVQ", u"Count", 99, m_file.c_str())), -5);
    // An empty value counts as none and gives the default, unlike the text "abc" above.
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntW(u"TVQ", u"Empty", 99, m_file.c_str())), 99);
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntW(u"TVQ", u"None", -1, m_file.c_str())), -1);
}

TEST_F(IniTest, WritesChangeOnlyTheirLine)
{
    // Matches "Language" in the first section despite the case. The line keeps the file's spelling
    // of the key and loses its blanks, and the later "language" line stays as it is.
    ASSERT_TRUE(WritePrivateProfileStringW(u"tvq", u"LANGUAGE", u"Deutsch.lng", m_file.c_str()));
    // A new key goes after the last line of its section but before the blank line that separates
    // it from the next.
    ASSERT_TRUE(WritePrivateProfileStringW(u"TVQ", u"New", u"added", m_file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Fresh", u"k", u"v", m_file.c_str()));
    // A null value removes the key, a null key below removes the whole section, and removing a key
    // that is not there still succeeds.
    ASSERT_TRUE(WritePrivateProfileStringW(u"TVQ", u"Single", nullptr, m_file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Other", nullptr, nullptr, m_file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"TVQ", u"NotThere", nullptr, m_file.c_str()));
    EXPECT_EQ(ReadBytes(m_dir.Native("s.ini")), "; settings of the scanner\r\n"
                                                "[TVQ]\r\n"
                                                "Language=Deutsch.lng\r\n"
                                                "Quoted=\"  padded  \"\r\n"
                                                "Mismatched=\"x'\r\n"
                                                "Empty=\r\n"
                                                "Bare\r\n"
                                                "; a comment inside\r\n"
                                                "Count=-5\r\n"
                                                "language=second one is hidden\r\n"
                                                "New=added\r\n"
                                                "\r\n"
                                                "[tvq]\r\n"
                                                "Hidden=in a second section of the same name\r\n"
                                                "\r\n"
                                                "[Fresh]\r\n"
                                                "k=v\r\n");
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, m_file.c_str()));
}

TEST_F(IniTest, NewFileAndRefusedWrites)
{
    std::u16string path = m_dir.Wide("new.ini");
    ASSERT_TRUE(WritePrivateProfileStringW(u"TVQ", u"WindowState", u"2", path.c_str()));
    EXPECT_EQ(ReadBytes(m_dir.Native("new.ini")), "[TVQ]\r\nWindowState=2\r\n");
    // A text that would read back as other keys is refused, and the file stays.
    EXPECT_FALSE(WritePrivateProfileStringW(u"TVQ", u"Path", u"/tmp/a\n[Evil]\nk=1", path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // These names would not read back as written: "=" would end the key early, "]" would end the
    // section name, and a leading ";" would make the line a comment.
    EXPECT_FALSE(WritePrivateProfileStringW(u"TVQ", u"a=b", u"x", path.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringW(u"TV]Q", u"a", u"x", path.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringW(u"TVQ", u";a", u"x", path.c_str()));
    EXPECT_EQ(ReadBytes(m_dir.Native("new.ini")), "[TVQ]\r\nWindowState=2\r\n");
    // The file may be created, but a missing folder is not.
    EXPECT_FALSE(WritePrivateProfileStringW(u"TVQ", u"a", u"x", m_dir.Wide("no/such.ini").c_str()));
    ::chmod(m_dir.Native("new.ini").c_str(), 0444);
    EXPECT_FALSE(WritePrivateProfileStringW(u"TVQ", u"a", u"x", path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(IniTest, EncodingsAreReadAndKept)
{
    // UTF-16 with its mark stays UTF-16.
    std::string utf16 = "\xFF\xFE";
    // Appends the low byte first, as the mark FF FE announces: U+00FC becomes FC 00.
    for (char16_t c : std::u16string(u"[S]\r\nName=J\u00fcrgen\r\n"))
    {
        utf16.push_back(static_cast<char>(c & 0xFF));
        utf16.push_back(static_cast<char>(c >> 8));
    }
    WriteBytes(m_dir.Native("u16.ini"), utf16);
    std::u16string u16 = m_dir.Wide("u16.ini");
    WCHAR buffer[64];
    DWORD n = GetPrivateProfileStringW(u"S", u"Name", u"", buffer, 64, u16.c_str());
    EXPECT_EQ(std::u16string(buffer, n), u"J\u00fcrgen");
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"\u00e9", u16.c_str()));
    std::string written = ReadBytes(m_dir.Native("u16.ini"));
    EXPECT_EQ(written.substr(0, utf16.size()), utf16);
    // Five UTF-16 units make 10 bytes; the length is given because every second byte is NUL.
    EXPECT_EQ(written.substr(utf16.size()), std::string("k\0=\0\xE9\0\r\0\n\0", 10));

    // Windows-1252 is read as such and written back as UTF-8.
    WriteBytes(m_dir.Native("ansi.ini"), "[S]\nName=J\xFCrgen \x80\n");
    std::u16string ansi = m_dir.Wide("ansi.ini");
    n = GetPrivateProfileStringW(u"S", u"Name", u"", buffer, 64, ansi.c_str());
    EXPECT_EQ(std::u16string(buffer, n), u"J\u00fcrgen \u20ac");
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", ansi.c_str()));
    // Byte FC became C3 BC and byte 80, the euro sign, became E2 82 AC. The new line ends in a
    // bare LF like the others in this file.
    EXPECT_EQ(ReadBytes(m_dir.Native("ansi.ini")), "[S]\nName=J\xC3\xBCrgen \xE2\x82\xAC\nk=v\n");

    // UTF-8 with its mark keeps the mark.
    WriteBytes(m_dir.Native("bom.ini"), "\xEF\xBB\xBF[S]\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", m_dir.Wide("bom.ini").c_str()));
    EXPECT_EQ(ReadBytes(m_dir.Native("bom.ini")), "\xEF\xBB\xBF[S]\r\nk=v\r\n");
}

TEST_F(IniTest, ThreadsWritingOneFileKeepEveryChange)
{
    std::u16string path = m_dir.Wide("threads.ini");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                // A write of one key has to read the file and store it again. Were two threads to
                // do so at the same time, one would overwrite the key of the other.
                for (int k = 0; k < 10; ++k)
                {
                    std::u16string key = Utf8ToUtf16("k" + std::to_string(t) + "_" + std::to_string(k));
                    WritePrivateProfileStringW(u"S", key.c_str(), u"1", path.c_str());
                }
            });
    for (auto& thread : threads)
        thread.join();
    WCHAR buffer[4096];
    DWORD n = GetPrivateProfileStringW(u"S", nullptr, u"", buffer, 4096, path.c_str());
    size_t keys = 0;
    // Each name in the list ends in one NUL inside the count, so counting them counts the keys: 4
    // threads with 10 different keys each.
    for (DWORD i = 0; i < n; ++i)
        keys += buffer[i] == 0;
    EXPECT_EQ(keys, 40u);
}

TEST_F(IniTest, BatchWritesOnceAtCommitAndItsReadsSeePendingWrites)
{
    {
        ProfileBatch batch(m_file.c_str());
        EXPECT_TRUE(WritePrivateProfileStringW(u"TVQ", u"Language", u"German.lng", m_file.c_str()));
        EXPECT_TRUE(WritePrivateProfileStringW(u"New", u"k", u"v", m_file.c_str()));
        // The pending value is visible to reads of this thread, although the file on disk is still
        // the sample, as the byte comparison below shows.
        EXPECT_EQ(Get(u"TVQ", u"Language"), u"German.lng");
        EXPECT_EQ(GetPrivateProfileIntW(u"TVQ", u"Count", 0, m_file.c_str()), UINT(-5));
        EXPECT_EQ(ReadBytes(m_dir.Native("s.ini")), kSample) << "written before the commit";
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_EQ(Get(u"TVQ", u"Language"), u"German.lng");
    EXPECT_EQ(Get(u"New", u"k"), u"v");
    EXPECT_EQ(Get(u"TVQ", u"Single"), u"x") << "the other lines are kept";
}

TEST_F(IniTest, BatchWithoutCommitWritesNothingAndInnerBatchesDoNothing)
{
    {
        ProfileBatch batch(m_file.c_str());
        // The outer batch already covers this file, so the inner one takes nothing over: its
        // Commit answers false and the write stays with the outer batch, which ends uncommitted
        // and drops it.
        ProfileBatch inner(m_file.c_str());
        WritePrivateProfileStringW(u"TVQ", u"Language", u"German.lng", m_file.c_str());
        EXPECT_FALSE(inner.Commit());
    }
    EXPECT_EQ(ReadBytes(m_dir.Native("s.ini")), kSample);
    EXPECT_EQ(Get(u"TVQ", u"Language"), u"English.lng");
}

TEST_F(IniTest, BatchOfAnUnreadableFileRefusesItsWrites)
{
    // A folder in place of the file cannot be read as one. The batch must then refuse writes
    // instead of collecting changes on top of contents it never saw.
    ASSERT_EQ(mkdir(m_dir.Native("folder.ini").c_str(), 0700), 0);
    std::u16string folder = m_dir.Wide("folder.ini");
    ProfileBatch batch(folder.c_str());
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", folder.c_str()));
    EXPECT_FALSE(batch.Commit());
}

TEST_F(IniTest, OtherThreadsWriteAfterTheBatchWithoutLosingEitherChange)
{
    // Declared outside the block so that it is joined after the batch has ended. Joining inside
    // could wait forever for a write that itself waits for the batch.
    std::thread other;
    {
        ProfileBatch batch(m_file.c_str());
        WritePrivateProfileStringW(u"TVQ", u"Language", u"German.lng", m_file.c_str());
        // Started while the batch is open and uncommitted. Its change has to be applied to the
        // committed file, since one based on the older contents would bring "English.lng" back.
        other = std::thread([&] { WritePrivateProfileStringW(u"TVQ", u"Other", u"1", m_file.c_str()); });
        // A batch's own thread still writes other files directly.
        std::u16string second = m_dir.Wide("second.ini");
        EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", second.c_str()));
        EXPECT_EQ(ReadBytes(m_dir.Native("second.ini")), "[S]\r\nk=v\r\n");
        EXPECT_TRUE(batch.Commit());
    }
    other.join();
    EXPECT_EQ(Get(u"TVQ", u"Language"), u"German.lng");
    EXPECT_EQ(Get(u"TVQ", u"Other"), u"1");
}
