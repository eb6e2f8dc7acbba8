/*
 * Checks MultiByteToWideChar, WideCharToMultiByte and the 1252 string helpers: round trips, size
 * queries, malformed input, refused parameters and replacement characters. ToWide and ToNarrow run
 * one conversion into a guarded buffer and return the result, last error and output together, so
 * tests compare plain values. The tables name their rows and pass the names to SCOPED_TRACE, which
 * puts them into a failure's message.
 */
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Wide
{
    int result;
    DWORD error;
    std::u16string text;
};

Wide ToWide(UINT codePage, DWORD flags, const std::string& bytes, int outCount = 64)
{
    // One unit more than the callee is told about; the filler in it must survive, or the
    // conversion wrote beyond outCount.
    std::vector<WCHAR> out(static_cast<size_t>(outCount) + 1, 0xAAAA);
    // Cleared first so that the error returned below can't be left over from an earlier call.
    SetLastError(0);
    int n = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                outCount);
    EXPECT_EQ(out[static_cast<size_t>(outCount)], 0xAAAA) << "written past the count";
    // A failed conversion yields empty text, whatever the buffer holds.
    return {n, GetLastError(), std::u16string(out.data(), n > 0 ? static_cast<size_t>(n) : 0)};
}

struct Narrow
{
    int result;
    DWORD error;
    std::string bytes;
    BOOL usedDefault;
};

// With askUsed left true the call passes a used-default pointer, which CP_UTF8 is expected to
// refuse; UTF-8 tests that want a conversion therefore pass false.
Narrow ToNarrow(UINT codePage, DWORD flags, const std::u16string& text, const char* defaultChar = nullptr,
                bool askUsed = true, int outCount = 64)
{
    std::vector<char> out(static_cast<size_t>(outCount) + 1, '\x55');
    // Neither TRUE nor FALSE, so a flag that was never written shows up in a comparison.
    BOOL used = 2;
    SetLastError(0);
    int n = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), out.data(),
                                outCount, defaultChar, askUsed ? &used : nullptr);
    EXPECT_EQ(out[static_cast<size_t>(outCount)], '\x55') << "written past the count";
    return {n, GetLastError(), std::string(out.data(), n > 0 ? static_cast<size_t>(n) : 0), used};
}
} // namespace

TEST(CodePageUtf8, RoundTripsAndSizes)
{
    // Covers each UTF-8 length from one to four bytes: 14 bytes in all against 9 UTF-16 units, the
    // last character being a surrogate pair.
    const std::string utf8 = "h\xC3\xA9llo \xE2\x82\xAC\xF0\x9D\x84\x9E";
    const std::u16string utf16 = u"h\u00e9llo \u20ac\U0001D11E";
    // CP_ACP is expected to behave as UTF-8 here.
    for (UINT cp : {CP_UTF8, CP_ACP})
    {
        SCOPED_TRACE(cp);
        Wide w = ToWide(cp, 0, utf8);
        EXPECT_EQ(w.result, static_cast<int>(utf16.size()));
        EXPECT_EQ(w.text, utf16);
        Narrow n = ToNarrow(cp, 0, utf16, nullptr, false);
        EXPECT_EQ(n.result, static_cast<int>(utf8.size()));
        EXPECT_EQ(n.bytes, utf8);
        // An output count of 0 asks for the size only, so the null buffer is allowed.
        EXPECT_EQ(MultiByteToWideChar(cp, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0),
                  static_cast<int>(utf16.size()));
        EXPECT_EQ(WideCharToMultiByte(cp, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                      nullptr, nullptr),
                  static_cast<int>(utf8.size()));
    }
}

TEST(CodePageUtf8, MinusOneCountsTheTerminator)
{
    // Three letters and the terminator make 4.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    WCHAR wide[8] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 4), 4);
    EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"abc\0", 4));
    // Two bytes for the letter and one for the terminator make 3; the call after next gets a
    // buffer of exactly that size.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00e9", -1, nullptr, 0, nullptr, nullptr), 3);
    char narrow[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00e9", -1, narrow, 3, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(narrow, 3), std::string("\xC3\xA9\0", 3));
    // An explicit count converts an embedded NUL like any other character.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\0b", 3, wide, 8), 3);
    EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"a\0b", 3));
}

TEST(CodePageUtf8, InsufficientBufferWritesNothing)
{
    Wide w = ToWide(CP_UTF8, 0, "abc", 2);
    EXPECT_EQ(w.result, 0);
    EXPECT_EQ(w.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    Narrow n = ToNarrow(CP_UTF8, 0, u"\u00e9", nullptr, false, 1); // two bytes needed
    EXPECT_EQ(n.result, 0);
    EXPECT_EQ(n.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // An explicit input count adds no terminator, so three units are room enough.
    Wide exact = ToWide(CP_UTF8, 0, "abc", 3);
    EXPECT_EQ(exact.result, 3);
    EXPECT_EQ(exact.text, u"abc");
}

TEST(CodePageUtf8, InvalidBytesAreReplacedOrRefused)
{
    // Each offending byte gets its own U+FFFD: the two bytes of the overlong NUL give two, the
    // four beyond U+10FFFF give four. The literal with the stray byte is split because "b" is a
    // hex digit and would otherwise join the escape before it.
    struct
    {
        const char* name;
        std::string bytes;
        std::u16string lenient;
    } cases[] = {
        {"stray byte",
         "a\xFF"
         "b",
         u"a\uFFFDb"},
        {"lone continuation", "\x80", u"\uFFFD"},
        {"overlong NUL", "\xC0\x80", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut sequence", "ab\xE2\x82", u"ab\uFFFD\uFFFD"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Wide lenient = ToWide(CP_UTF8, 0, c.bytes);
        EXPECT_EQ(lenient.text, c.lenient);
        Wide strict = ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes);
        EXPECT_EQ(strict.result, 0);
        EXPECT_EQ(strict.error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
        // The strict flag must also fail a size query, not just a real conversion.
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(),
                                      static_cast<int>(c.bytes.size()), nullptr, 0),
                  0);
    }
    // Well-formed input passes under the strict flag, so the refusals above come from the bad
    // bytes.
    EXPECT_EQ(ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, "ok \xC3\xA9").text, u"ok \u00e9");
}

TEST(CodePageUtf8, UnpairedSurrogatesAreReplacedOrRefused)
{
    // EF BF BD is U+FFFD in UTF-8. A low half followed by a high one forms no pair, so the
    // reversed row expects two replacements.
    struct
    {
        const char* name;
        std::u16string text;
        std::string lenient;
    } cases[] = {
        {"high alone",
         u"a\xD800"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"low alone", u"\xDC00", "\xEF\xBF\xBD"},
        {"high at the end", u"a\xD834", "a\xEF\xBF\xBD"},
        {"reversed pair", u"\xDD1E\xD834", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Narrow lenient = ToNarrow(CP_UTF8, 0, c.text, nullptr, false);
        EXPECT_EQ(lenient.bytes, c.lenient);
        Narrow strict = ToNarrow(CP_UTF8, WC_ERR_INVALID_CHARS, c.text, nullptr, false);
        EXPECT_EQ(strict.result, 0);
        EXPECT_EQ(strict.error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
        // The ANSI code page takes the used-default flag and reports the replacement through it.
        Narrow acp = ToNarrow(CP_ACP, 0, c.text);
        EXPECT_EQ(acp.bytes, c.lenient);
        EXPECT_EQ(acp.usedDefault, TRUE);
    }
    // A proper pair is converted rather than replaced, so the flag must be written as FALSE.
    EXPECT_EQ(ToNarrow(CP_ACP, 0, u"\U0001D11E").usedDefault, FALSE);
}

TEST(CodePageUtf8, RefusesDefaultCharactersAndBadParameters)
{
    // Refused because of the used-default pointer that the helper passes by default.
    Narrow n = ToNarrow(CP_UTF8, 0, u"a");
    EXPECT_EQ(n.result, 0);
    EXPECT_EQ(n.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Here the pointer is absent and the default character alone causes the refusal.
    EXPECT_EQ(ToNarrow(CP_UTF8, 0, u"a", "?", false).error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    WCHAR wide[8];
    char narrow[8];
    // All calls run while the table is built, so the loop can check only their results; the last
    // error would be that of the final row. It is tested separately below for one call in each
    // direction.
    struct
    {
        const char* name;
        int result;
    } calls[] = {
        {"null input", MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 8)},
        {"zero input count", MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 8)},
        {"input count -2", MultiByteToWideChar(CP_UTF8, 0, "abc", -2, wide, 8)},
        {"negative output count", MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, -1)},
        {"null output", MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 8)},
        {"unknown code page", MultiByteToWideChar(437, 0, "abc", 3, wide, 8)},
        {"wide null input", WideCharToMultiByte(CP_UTF8, 0, nullptr, 3, narrow, 8, nullptr, nullptr)},
        {"wide zero count", WideCharToMultiByte(CP_UTF8, 0, u"abc", 0, narrow, 8, nullptr, nullptr)},
        {"wide null output", WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, nullptr, 8, nullptr, nullptr)},
        {"wide unknown code page", WideCharToMultiByte(850, 0, u"abc", 3, narrow, 8, nullptr, nullptr)},
    };
    for (const auto& c : calls)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, 0);
    }
    SetLastError(0);
    MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 8);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    WideCharToMultiByte(1250, 0, u"abc", 3, narrow, 8, nullptr, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePage1252, EveryByteMapsAndRoundTrips)
{
    // Picks the places where 1252 departs from Latin-1, such as 0x80 for the euro sign, and the
    // bytes 81, 8D, 8F, 90 and 9D, which must map to the control of the same value even under the
    // strict flag. The last four rows are bytes whose value equals the character's.
    struct
    {
        unsigned char byte;
        char16_t unit;
    } specials[] = {
        {0x80, 0x20AC}, {0x8A, 0x0160}, {0x8C, 0x0152}, {0x91, 0x2018}, {0x96, 0x2013}, {0x99, 0x2122},
        {0x9F, 0x0178}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},
        {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}, {0x41, 0x0041},
    };
    for (const auto& s : specials)
    {
        SCOPED_TRACE(testing::Message() << std::hex << unsigned(s.byte));
        Wide w = ToWide(1252, MB_ERR_INVALID_CHARS, std::string(1, static_cast<char>(s.byte)));
        // Asserted rather than expected, because the next line reads the first unit.
        ASSERT_EQ(w.result, 1);
        EXPECT_EQ(w.text[0], s.unit);
    }
    std::string all;
    // Starts at 1, leaving NUL out, which gives 255 bytes.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::u16string wide = Cp1252ToUtf16(all);
    ASSERT_EQ(wide.size(), all.size());
    EXPECT_EQ(Utf16ToCp1252(wide), all);
    std::vector<char> back(all.size());
    // Starts as TRUE so that the FALSE expected below must come from the call.
    BOOL used = TRUE;
    EXPECT_EQ(WideCharToMultiByte(1252, 0, wide.data(), static_cast<int>(wide.size()), back.data(),
                                  static_cast<int>(back.size()), nullptr, &used),
              static_cast<int>(all.size()));
    EXPECT_EQ(std::string(back.begin(), back.end()), all);
    EXPECT_EQ(used, FALSE);
}

TEST(CodePage1252, MissingCharactersBecomeTheDefault)
{
    // A null defaultChar means "?" is expected. U+0080 has no byte because 0x80 already stands for
    // the euro sign, and U+0100 must not be turned into a plain "A". A surrogate pair counts as
    // one character and so gives a single "?".
    struct
    {
        const char* name;
        std::u16string text;
        const char* defaultChar;
        std::string bytes;
        BOOL used;
    } cases[] = {
        {"special letters", u"\u0160\u20ac\u017e", nullptr, "\x8A\x80\x9E", FALSE},
        {"CJK", u"a\u4E00b", nullptr, "a?b", TRUE},
        {"C1 control without a 1252 byte", u"\u0080", nullptr, "?", TRUE},
        {"surrogate pair is one character", u"\U0001D11E!", nullptr, "?!", TRUE},
        {"unpaired surrogate",
         u"\xD800"
         "x",
         nullptr, "?x", TRUE},
        {"caller's default", u"\u4E00", "*", "*", TRUE},
        {"no best fit", u"\u0100", nullptr, "?", TRUE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Narrow n = ToNarrow(1252, 0, c.text, c.defaultChar);
        EXPECT_EQ(n.bytes, c.bytes);
        EXPECT_EQ(n.usedDefault, c.used);
        // The size query must count replacements as the conversion does: the pair followed by "!"
        // is three units but two bytes.
        EXPECT_EQ(WideCharToMultiByte(1252, 0, c.text.data(), static_cast<int>(c.text.size()), nullptr, 0,
                                      nullptr, nullptr),
                  static_cast<int>(c.bytes.size()));
    }
    // The string helper is expected to replace a missing character with "?" too, and to carry on
    // with the rest.
    EXPECT_EQ(Utf16ToCp1252(u"\u4E00\u00e9"), "?\xE9");
    EXPECT_EQ(Cp1252ToUtf16("\x80\x8A"), u"\u20ac\u0160");
}
