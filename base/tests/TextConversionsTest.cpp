#include "base/TextConversions.h"

#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::u16string Text(const NString& s)
{
    return std::u16string(U16View(s));
}

std::string Bytes(std::initializer_list<unsigned> values)
{
    std::string out;
    for (unsigned v : values)
        out += static_cast<char>(v);
    return out;
}

struct Utf8Case
{
    const char* name;
    std::string bytes;
    bool valid;
};

TEST(IsValidUtf8, CasesOfTheRule)
{
    const Utf8Case cases[] = {
        {"empty", "", false},
        {"one ASCII byte", "A", false},
        {"two ASCII bytes", "AB", false},
        {"two-byte character alone", Bytes({0xC3, 0xA9}), false},
        {"three ASCII bytes", "ABC", true},
        {"overlong C0 80", Bytes({0xC0, 0x80, 0x41}), false},
        {"encoded surrogate ED A0 80", Bytes({0xED, 0xA0, 0x80}), false},
        {"cut off at the end", Bytes({0x41, 0x42, 0x43, 0xE2}), true},
        {"cut off four-byte form", Bytes({0x41, 0xF0, 0x9F, 0x98}), true},
        {"cut off then ASCII", Bytes({0x41, 0xE2, 0x82, 0x41}), false},
        {"euro sign", Bytes({0x41, 0xE2, 0x82, 0xAC}), true},
        {"U+10FFFF", Bytes({0x41, 0xF4, 0x8F, 0xBF, 0xBF}), true},
        {"above U+10FFFF", Bytes({0x41, 0xF4, 0x90, 0x80, 0x80}), false},
        {"F5 lead", Bytes({0x41, 0x41, 0xF5}), false},
        {"lone continuation", Bytes({0x41, 0x41, 0x80}), false},
        {"NUL bytes are characters", std::string("A\0B\0", 4), true},
        {"overlong E0 80 80", Bytes({0x41, 0xE0, 0x80, 0x80}), false},
        {"overlong F0 80 80 80", Bytes({0x41, 0xF0, 0x80, 0x80, 0x80}), false},
    };
    for (const Utf8Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes.data(), c.bytes.size()), c.valid) << c.name;
}

// Every complete sequence is judged as the strict converter judges it: this checks
// each entry of both automaton tables that a lead or a continuation byte can reach.
TEST(IsValidUtf8, AgreesWithTheStrictConverterOnCompleteSequences)
{
    const std::string tails[] = {"", Bytes({0x80}), Bytes({0xBF, 0x80})};
    int mismatches = 0;
    for (unsigned b1 = 0; b1 < 256; ++b1)
        for (unsigned b2 = 0; b2 < 256; ++b2)
            for (const std::string& tail : tails)
            {
                std::string s = "A" + Bytes({b1, b2}) + tail + "A";
                if (IsValidUtf8(s.data(), s.size()) != Utf8ToUtf16Strict(s).has_value() && ++mismatches < 10)
                    ADD_FAILURE() << std::hex << b1 << " " << b2 << " tail " << tail.size();
            }
    for (unsigned lead : {0xE0u, 0xEDu, 0xEFu, 0xF0u, 0xF1u, 0xF4u})
        for (unsigned b2 = 0; b2 < 256; ++b2)
            for (unsigned b3 = 0; b3 < 256; ++b3)
            {
                std::string s = "A" + Bytes({lead, b2, b3, 0x80}) + "A";
                if (IsValidUtf8(s.data(), s.size()) != Utf8ToUtf16Strict(s).has_value() && ++mismatches < 10)
                    ADD_FAILURE() << std::hex << lead << " " << b2 << " " << b3;
            }
    EXPECT_EQ(mismatches, 0);
}

TEST(Utf8ToNString, ConvertsBytesAndStopsAtTheFirstNul)
{
    NString s;
    Utf8ToNString(Bytes({0xEF, 0xBB, 0xBF, 0x41}), s);
    EXPECT_EQ(Text(s), (std::u16string{0xFEFF, 0x0041}));

    Utf8ToNString(Bytes({0xF0, 0x9F, 0x98, 0x80, 0x7A}), s);
    EXPECT_EQ(Text(s), (std::u16string{0xD83D, 0xDE00, u'z'}));

    Utf8ToNString(std::string("ab\0cd", 5), s);
    EXPECT_EQ(Text(s), u"ab");
}

TEST(Utf8ToNString, InvalidBytesGiveTheEmptyText)
{
    NString s(u"old");
    Utf8ToNString(Bytes({0x41, 0xC0, 0x80}), s);
    EXPECT_NE(static_cast<const WCHAR*>(s), nullptr);
    EXPECT_EQ(Text(s), u"");

    s = u"old";
    Utf8ToNString(Bytes({0x41, 0xE2, 0x82}), s); // cut off: not convertible
    EXPECT_EQ(Text(s), u"");
}

TEST(Utf8ToNString, NulTerminatedForm)
{
    NString s(u"old");
    Utf8ToNString("caf\xC3\xA9", s);
    EXPECT_EQ(Text(s), u"caf\u00E9");
    Utf8ToNString(static_cast<const char*>(nullptr), s);
    EXPECT_EQ(s.Compare(u""), 0);
}

TEST(NStringToUtf8, ConvertsWithoutTerminator)
{
    std::string bytes = "old";
    NStringToUtf8(NString(u"\u00E9\U0001F600"), bytes);
    EXPECT_EQ(bytes, Bytes({0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}));

    NStringToUtf8(NString(), bytes);
    EXPECT_EQ(bytes, "");
}

TEST(NStringToUtf8, UnpairedSurrogateLeavesTheBytesAsTheyWere)
{
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    std::string bytes = "kept";
    NStringToUtf8(NString(lone), bytes);
    EXPECT_EQ(bytes, "kept");
    std::string fresh;
    NStringToUtf8(NString(lone), fresh);
    EXPECT_EQ(fresh, "");
}

struct Base64Case
{
    std::string plain;
    std::string encoded;
};

TEST(Base64, EncodesGroupsAndPads)
{
    const Base64Case cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"abcd", "YWJjZA=="},
        {Bytes({0x00, 0xFF, 0xFE}), "AP/+"},
        {Bytes({0xFB, 0xEF, 0xBE, 0x00}), "++++AA=="},
    };
    for (const Base64Case& c : cases)
        EXPECT_EQ(Base64Encode(c.plain.data(), c.plain.size()), c.encoded) << c.encoded;
}

TEST(Base64, DecodesUpToTheFirstStop)
{
    const Base64Case cases[] = {
        {"abc", "YWJj"},    {"ab", "YWI="},
        {"a", "YW"},        {"", "Y"},
        {"a", "YW*Jj"},     {"ab", "YWI=YWJj"},
        {"", ""},           {"abc", "YWJj\r\nYQ=="},
        {"abcd", "YWJjZA"}, {Bytes({0x00, 0xFF, 0xFE}), "AP/+"},
        {"", "=YWJj"},
    };
    for (const Base64Case& c : cases)
        EXPECT_EQ(Base64Decode(c.encoded), c.plain) << c.encoded;
}

TEST(Base64, RoundTripsEveryByte)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    for (size_t n = 0; n <= all.size(); n += 37)
        EXPECT_EQ(Base64Decode(Base64Encode(all.data(), n)), all.substr(0, n)) << n;
}

TEST(Base64DecodeString, DecodesAnAnsiText)
{
    NString out(u"untouched");
    EXPECT_FALSE(Base64DecodeString(NString(), out));
    EXPECT_FALSE(Base64DecodeString(NString(u""), out));
    EXPECT_EQ(Text(out), u"untouched");

    std::string path = "/home/ana/Caf\xC3\xA9";
    NString encoded(Utf8ToUtf16(Base64Encode(path.data(), path.size())).c_str());
    EXPECT_TRUE(Base64DecodeString(encoded, out));
    EXPECT_EQ(Text(out), u"/home/ana/Caf\u00E9");

    std::string withNul("ab\0cd", 5);
    EXPECT_TRUE(Base64DecodeString(NString(Utf8ToUtf16(Base64Encode(withNul.data(), 5)).c_str()), out));
    EXPECT_EQ(Text(out), u"ab");

    EXPECT_FALSE(Base64DecodeString(NString(u"*"), out));
    EXPECT_EQ(Text(out), u"");
}
} // namespace
