/*
 * Pins down how the string class treats its text and its allocation, above all the difference
 * between no allocation (a null pointer) and an allocated empty text. Tables of cases drive most
 * tests: each case builds a fresh string, applies one operation and compares the text, and often
 * the pointer too, to show whether the buffer was kept. Many of the same operations are repeated
 * on an unallocated string. Arguments that point into the string's own buffer get cases of their
 * own, since they are lost if the old buffer is freed too early.
 */
#include "base/NString.h"

#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Copies the units, so the result stays valid after the string changes.
std::u16string Text(const NString& s)
{
    return std::u16string(U16View(s));
}
// Exposes the raw pointer through the implicit conversion: null means nothing is allocated, and
// equal pointers before and after mean the buffer was kept.
const WCHAR* Ptr(const NString& s)
{
    return s;
}

TEST(NStringConstruction, AllocationRules)
{
    NString none;
    EXPECT_EQ(Ptr(none), nullptr);
    EXPECT_EQ(none.GetLength(), 0);
    EXPECT_TRUE(none.IsEmpty());
    // An unallocated string is not equal even to an empty text; -1 is its fixed answer.
    EXPECT_EQ(none.Compare(u""), -1);

    // Copying allocates an empty text, so the copy does compare equal to u"" where its source does
    // not.
    NString copyOfNone(none);
    ASSERT_NE(Ptr(copyOfNone), nullptr);
    EXPECT_EQ(copyOfNone.Compare(u""), 0);

    NString fromNull(static_cast<const WCHAR*>(nullptr));
    ASSERT_NE(Ptr(fromNull), nullptr);
    EXPECT_EQ(Text(fromNull), u"");

    EXPECT_EQ(Text(NString(u'x', 3)), u"xxx");
    // A repeat count of zero or less allocates nothing, unlike construction from a null text
    // above.
    EXPECT_EQ(Ptr(NString(u'x', 0)), nullptr);
    EXPECT_EQ(Ptr(NString(u'x', -4)), nullptr);

    NString assigned;
    assigned = u"";
    EXPECT_EQ(assigned.Compare(u""), 0);
}

TEST(NStringAssignment, CopyAndText)
{
    NString a(u"alpha");
    NString none;
    a = none; // an other without allocation gives an allocated empty text
    ASSERT_NE(Ptr(a), nullptr);
    EXPECT_EQ(Text(a), u"");

    NString b;
    b = none; // both null: nothing happens
    EXPECT_EQ(Ptr(b), nullptr);

    NString c(u"gamma");
    const WCHAR* before = c;
    NString& same = c;
    c = same;
    // Assigning a string to itself keeps both buffer and text.
    EXPECT_EQ(Ptr(c), before);
    EXPECT_EQ(Text(c), u"gamma");

    // A null pointer leaves the old text in place, while an unallocated NString, as assigned
    // further up, empties it.
    c = static_cast<const WCHAR*>(nullptr);
    EXPECT_EQ(Text(c), u"gamma");
    c.SetText(nullptr);
    EXPECT_EQ(Text(c), u"gamma");
    c.SetText(u"delta");
    EXPECT_EQ(Text(c), u"delta");

    // A text inside the string's own allocation survives its replacement.
    c = Ptr(c) + 2;
    EXPECT_EQ(Text(c), u"lta");

    // The count limits the copy to "xy"; a negative count gives an empty text.
    c.AssignCopy(2, u"xyz");
    EXPECT_EQ(Text(c), u"xy");
    c.AssignCopy(-1, u"xyz");
    EXPECT_EQ(Text(c), u"");
}

TEST(NStringAssignment, MoveStealsThePointer)
{
    NString a(u"moved");
    const WCHAR* p = a;
    NString b(std::move(a));
    EXPECT_EQ(Ptr(b), p);
    // The source ends up unallocated. Were both to hold the pointer, the buffer would be freed
    // twice.
    EXPECT_EQ(Ptr(a), nullptr);
    NString c(u"old");
    c = std::move(b);
    EXPECT_EQ(Ptr(c), p);
    EXPECT_EQ(Ptr(b), nullptr);

    std::vector<NString> list;
    // The vector grows several times along the way, so its elements are relocated repeatedly.
    for (int i = 0; i < 100; ++i)
        list.emplace_back(u"item");
    EXPECT_EQ(Text(list[99]), u"item");
}

TEST(NStringAppend, TextsCharactersAndSelf)
{
    NString s;
    s.Append(u"ab");
    s += u'c';
    s += NString(u"de");
    s += u"f";
    s.AppendChar(u'g');
    EXPECT_EQ(Text(s), u"abcdefg");
    s.Append(nullptr);
    EXPECT_EQ(Text(s), u"abcdefg");

    NString twice(u"xyz");
    // The source is the destination itself, so its length and text must be secured before the
    // buffer grows or its terminator is overwritten.
    twice.Append(twice);
    EXPECT_EQ(Text(twice), u"xyzxyz");
    // Unit 4 of "xyzxyz" starts "yz", which is then added at the end.
    twice.Append(Ptr(twice) + 4);
    EXPECT_EQ(Text(twice), u"xyzxyzyz");

    NString grown;
    for (int i = 0; i < 1000; ++i)
        grown += u'a';
    EXPECT_EQ(grown.GetLength(), 1000);
}

TEST(NStringAppend, Concatenation)
{
    NString a(u"left"), b(u"right"), none;
    EXPECT_EQ(Text(a + b), u"leftright");
    EXPECT_EQ(Text(a + u"-"), u"left-");
    EXPECT_EQ(Text(u"-" + b), u"-right");
    EXPECT_EQ(Text(none + none), u"");
    // Joining two unallocated strings still gives an allocated empty text.
    EXPECT_NE(Ptr(none + none), nullptr);

    NString c(u"abc");
    // Both parts come from c itself: "abc" and the tail "bc" must be joined before c lets go of
    // its buffer.
    c.ConcatCopy(c, Ptr(c) + 1);
    EXPECT_EQ(Text(c), u"abcbc");
    c.ConcatCopy(nullptr, nullptr);
    EXPECT_EQ(Text(c), u"");
}

TEST(NStringAccess, LengthEmptinessAndUnits)
{
    NString none;
    none.Empty();
    EXPECT_EQ(Ptr(none), nullptr);

    NString s(u"hello");
    const WCHAR* p = s;
    s.Empty();
    // Emptying shortens the text in place; the buffer remains for later use.
    EXPECT_EQ(Ptr(s), p);
    EXPECT_TRUE(s.IsEmpty());

    struct
    {
        const char16_t* text;
        // Just the ordinary blank counts as blank: a tab or an ideographic space does not, though
        // an empty text does.
        bool blank;
    } blanks[] = {{u"  ", true}, {u" \t", false}, {u"", true}, {u" a ", false}, {u"\u3000", false}};
    for (const auto& c : blanks)
        EXPECT_EQ(NString(c.text).IsBlank(), c.blank) << Utf16ToUtf8(c.text);
    EXPECT_TRUE(NString().IsBlank());

    NString t(u"abc");
    EXPECT_EQ(t.GetAt(0), u'a');
    EXPECT_EQ(t[2], u'c');
    // Index 3 is the terminator's place. Reads there, or outside the text, give 0.
    EXPECT_EQ(t.GetAt(3), 0);
    EXPECT_EQ(t.GetAt(-1), 0);
    EXPECT_EQ(NString().GetAt(0), 0);
    // SetAt returns the length of the text, whether or not it wrote anything. Indexes 3 and -1 are
    // ignored, so the terminator can't be overwritten.
    EXPECT_EQ(t.SetAt(1, u'X'), 3);
    EXPECT_EQ(t.SetAt(3, u'Y'), 3);
    EXPECT_EQ(t.SetAt(-1, u'Y'), 3);
    EXPECT_EQ(Text(t), u"aXc");
}

TEST(NStringCase, OnlyAsciiLettersChange)
{
    // Accented letters and the dotless i lie outside ASCII and stay as they are in both
    // directions.
    NString s(u"Caf\u00E9 \u00C9t\u00E9 z\u0131Z 09");
    s.MakeUpper();
    EXPECT_EQ(Text(s), u"CAF\u00E9 \u00C9T\u00E9 Z\u0131Z 09");
    s.MakeLower();
    EXPECT_EQ(Text(s), u"caf\u00E9 \u00C9t\u00E9 z\u0131z 09");
    s = u"abc";
    s.MakeReverse();
    EXPECT_EQ(Text(s), u"cba");
    NString none;
    none.MakeUpper();
    none.MakeReverse();
    EXPECT_EQ(Ptr(none), nullptr);
}

// One in-place operation with its input and result. A lambda without captures converts to the
// plain function pointer.
struct TrimCase
{
    const char* name;
    const char16_t* text;
    void (*trim)(NString&);
    const char16_t* expected;
};

TEST(NStringTrim, InPlaceAndKeepsTheAllocation)
{
    const TrimCase cases[] = {
        {"left white", u" \t\r\n\v\f a b ", [](NString& s) { s.TrimLeft(); }, u"a b "},
        {"right white", u" a b \t\r\n", [](NString& s) { s.TrimRight(); }, u" a b"},
        {"left ideographic space", u"\u3000\u2000x", [](NString& s) { s.TrimLeft(); }, u"x"},
        {"no-break space stays", u"\u00A0x\u00A0", [](NString& s) { s.TrimRight(); }, u"\u00A0x\u00A0"},
        {"all white", u" \t ", [](NString& s) { s.TrimLeft(); }, u""},
        {"left char", u"   ", [](NString& s) { s.TrimLeft(u' '); }, u""},
        {"left char some", u"xxaxx", [](NString& s) { s.TrimLeft(u'x'); }, u"axx"},
        {"right char", u"xxaxx", [](NString& s) { s.TrimRight(u'x'); }, u"xxa"},
        {"right char all", u"xxx", [](NString& s) { s.TrimRight(u'x'); }, u""},
        {"left set", u"/\\/a/b", [](NString& s) { s.TrimLeft(u"\\/"); }, u"a/b"},
        {"right set", u"a/b/\\", [](NString& s) { s.TrimRight(u"\\/"); }, u"a/b"},
        {"right set all", u"//", [](NString& s) { s.TrimRight(u"/"); }, u""},
        {"null set", u" a ", [](NString& s) { s.TrimLeft(static_cast<const WCHAR*>(nullptr)); }, u" a "},
        {"delete through", u"key=value=x", [](NString& s) { s.DeleteThroughChar(u'='); }, u"value=x"},
        {"delete through absent", u"key", [](NString& s) { s.DeleteThroughChar(u'='); }, u"key"},
        {"truncate at", u"a.b.c", [](NString& s) { s.TruncateAtChar(u'.'); }, u"a"},
        {"truncate at absent", u"abc", [](NString& s) { s.TruncateAtChar(u'.'); }, u"abc"},
        {"remove", u"a-b--c-", [](NString& s) { s.Remove(u'-'); }, u"abc"},
    };
    for (const TrimCase& c : cases)
    {
        NString s(c.text);
        // Taken before the operation: the text must be shifted or cut inside the same buffer, even
        // when nothing is left of it.
        const WCHAR* p = s;
        c.trim(s);
        EXPECT_EQ(Text(s), c.expected) << c.name;
        EXPECT_EQ(Ptr(s), p) << c.name;
    }
    // The same operations on an unallocated string must neither crash nor allocate.
    for (const TrimCase& c : cases)
    {
        NString none;
        c.trim(none);
        EXPECT_EQ(Ptr(none), nullptr) << c.name;
    }
}

TEST(NStringTrim, Delete)
{
    struct
    {
        int index, count, length;
        const char16_t* expected;
    } cases[] = {
        {0, 1, 5, u"bcdef"},  {2, 2, 4, u"abef"},    {4, 10, 4, u"abcd"},
        {6, 1, 6, u"abcdef"}, {7, 1, 6, u"abcdef"},  {-1, 2, 6, u"abcdef"},
        {1, 0, 6, u"abcdef"}, {1, -3, 6, u"abcdef"}, {0, 6, 0, u""},
    };
    for (const auto& c : cases)
    {
        NString s(u"abcdef");
        EXPECT_EQ(s.Delete(c.index, c.count), c.length) << c.index << "," << c.count;
        EXPECT_EQ(Text(s), c.expected) << c.index << "," << c.count;
    }
    NString none;
    EXPECT_EQ(none.Delete(0, 1), 0);
}

TEST(NStringSearch, Characters)
{
    NString s(u"abcabc");
    EXPECT_EQ(s.Find(u'b'), 1);
    EXPECT_EQ(s.Find(u'z'), -1);
    // The result counts from the start of the text, not from the start index: the search begins at
    // 2 and finds the 'b' at 4.
    EXPECT_EQ(s.Find(u'b', 2), 4);
    EXPECT_EQ(s.Find(u'b', 5), -1);
    EXPECT_EQ(s.Find(u'a', 6), -1); // start at the length
    EXPECT_EQ(s.Find(u'a', -1), -1);
    EXPECT_EQ(s.ReverseFind(u'a'), 3);
    EXPECT_EQ(s.ReverseFind(u'z'), -1);
    EXPECT_EQ(s.FindOneOf(u"xc"), 2);
    EXPECT_EQ(s.FindOneOf(u"xyz"), -1);
    EXPECT_EQ(s.FindOneOf(nullptr), -1);
    // The terminator is not part of the text, so a search for NUL fails.
    EXPECT_EQ(s.Find(u'\0'), -1);
    NString none;
    EXPECT_EQ(none.Find(u'a'), -1);
    EXPECT_EQ(none.ReverseFind(u'a'), -1);
    EXPECT_EQ(none.FindOneOf(u"a"), -1);
}

TEST(NStringSearch, Substrings)
{
    NString s(u"one two one");
    EXPECT_EQ(s.Find(u"one"), 0);
    EXPECT_EQ(s.Find(u"two"), 4);
    EXPECT_EQ(s.Find(u"three"), -1);
    // An empty or null pattern matches at once, at the start index.
    EXPECT_EQ(s.Find(u""), 0);
    EXPECT_EQ(s.Find(static_cast<const WCHAR*>(nullptr)), 0);
    EXPECT_EQ(s.Find(u"one", 1), 8);
    // From index 9 just "ne" is left, too short to match.
    EXPECT_EQ(s.Find(u"one", 9), -1);
    EXPECT_EQ(s.Find(u"e", 11), -1);
    EXPECT_EQ(s.Find(u"e", -2), -1);
    // Here the start index 0 already equals the length, and that check comes before the empty
    // pattern is considered.
    EXPECT_EQ(NString(u"").Find(u""), -1);
    EXPECT_EQ(NString().Find(u""), -1);
}

struct ExtractCase
{
    const char* name;
    NString (*extract)(const NString&);
    const char16_t* expected;
};

TEST(NStringExtraction, ClampsToTheText)
{
    const ExtractCase cases[] = {
        {"mid", [](const NString& s) { return s.Mid(1, 3); }, u"bcd"},
        {"mid count 0", [](const NString& s) { return s.Mid(1, 0); }, u""},
        {"mid past the end", [](const NString& s) { return s.Mid(4, 10); }, u"ef"},
        {"mid index at the length", [](const NString& s) { return s.Mid(6, 1); }, u""},
        {"mid index beyond", [](const NString& s) { return s.Mid(7, 1); }, u""},
        {"mid negative index", [](const NString& s) { return s.Mid(-2, 3); }, u"abc"},
        {"mid negative count", [](const NString& s) { return s.Mid(2, -1); }, u""},
        {"mid from", [](const NString& s) { return s.Mid(2); }, u"cdef"},
        {"mid from negative", [](const NString& s) { return s.Mid(-5); }, u"abcdef"},
        {"mid from beyond", [](const NString& s) { return s.Mid(9); }, u""},
        {"left", [](const NString& s) { return s.Left(2); }, u"ab"},
        {"left 0", [](const NString& s) { return s.Left(0); }, u""},
        {"left negative", [](const NString& s) { return s.Left(-1); }, u""},
        {"left all", [](const NString& s) { return s.Left(60); }, u"abcdef"},
        {"right", [](const NString& s) { return s.Right(2); }, u"ef"},
        {"right 0", [](const NString& s) { return s.Right(0); }, u""},
        {"right all", [](const NString& s) { return s.Right(6); }, u"abcdef"},
        {"right more", [](const NString& s) { return s.Right(7); }, u"abcdef"},
        {"span including", [](const NString& s) { return s.SpanIncluding(u"bac"); }, u"abc"},
        {"span including none", [](const NString& s) { return s.SpanIncluding(u"x"); }, u""},
        {"span excluding", [](const NString& s) { return s.SpanExcluding(u"dx"); }, u"abc"},
        {"span excluding absent", [](const NString& s) { return s.SpanExcluding(u"x"); }, u"abcdef"},
    };
    const NString source(u"abcdef");
    for (const ExtractCase& c : cases)
    {
        NString result = c.extract(source);
        EXPECT_EQ(Text(result), c.expected) << c.name;
        // Extraction returns a new string and must leave its source as it was.
        EXPECT_EQ(Text(source), u"abcdef") << c.name;
    }
    const NString none;
    for (const ExtractCase& c : cases)
        EXPECT_EQ(Text(c.extract(none)), u"") << c.name;
}

// more is the expected return value: true when at least one separator was acted on.
struct SplitCase
{
    const char* name;
    std::u16string text;
    std::vector<std::u16string> pieces;
    bool more;
};

TEST(NStringSplit, PiecesAndThe511UnitLimit)
{
    const std::u16string a511(511, u'a');
    const SplitCase cases[] = {
        {"empty piece between", u"a||b", {u"a", u"", u"b"}, true},
        {"no separator", u"abc", {u"abc"}, false},
        {"empty text", u"", {u""}, false},
        {"ends with separator", u"a|", {u"a", u""}, true},
        {"only separator", u"|", {u"", u""}, true},
        {"600 units", std::u16string(600, u'a'), {a511}, false},
        {"511, separator, one more", a511 + u"|b", {a511}, false},
        {"510, separator, one more",
         std::u16string(510, u'a') + u"|b",
         {std::u16string(510, u'a'), u"b"},
         true},
        {"long piece after a short one",
         u"x|" + std::u16string(700, u'b'),
         {u"x", std::u16string(511, u'b')},
         true},
    };
    for (const SplitCase& c : cases)
    {
        // The old entry shows that the list is replaced, not added to.
        std::vector<NString> list{NString(u"stale")};
        EXPECT_EQ(NString(c.text.c_str()).Split(list, u'|'), c.more) << c.name;
        std::vector<std::u16string> got;
        for (const NString& piece : list)
            got.push_back(Text(piece));
        EXPECT_EQ(got, c.pieces) << c.name;
    }
    std::vector<NString> list{NString(u"stale")};
    // An unallocated string gives an empty list, whereas an allocated empty text gives one empty
    // piece.
    EXPECT_FALSE(NString().Split(list, u','));
    EXPECT_TRUE(list.empty());
}

TEST(NStringCompare, NullOwnTextAnswersMinusOne)
{
    NString none, empty(u""), b(u"b");
    EXPECT_EQ(none.Compare(u""), -1);
    // Unallocated strings are less than everything, themselves included. The order is not
    // symmetric, so sorting or searching should not rely on it for such strings.
    EXPECT_EQ(none.Compare(none), -1);
    EXPECT_EQ(none.Compare(u"a"), -1);
    EXPECT_EQ(none.CompareNoCase(u""), -1);
    EXPECT_EQ(none.Collate(empty), -1);
    EXPECT_EQ(empty.Compare(none), 0); // a null other counts as empty
    EXPECT_GT(b.Compare(none), 0);
    EXPECT_EQ(empty.CompareNoCase(static_cast<const WCHAR*>(nullptr)), 0);
}

TEST(NStringCompare, OrdinalAndAsciiFolding)
{
    struct
    {
        const char16_t* a;
        const char16_t* b;
        int ordinal, noCase;
    } cases[] = {
        {u"abc", u"abc", 0, 0},  {u"abc", u"abd", -1, -1},
        {u"abc", u"ab", 1, 1},   {u"ABC", u"abc", -1, 0},
        {u"a_", u"A_", 1, 0},    {u"[", u"A", 1, -1}, // folding goes to lower case
        {u"Z", u"a", -1, 1},     {u"\u00C9", u"\u00E9", -1, -1},
        {u"\uFFFF", u"a", 1, 1}, {u"\U0001F600", u"\uFFFF", -1, -1},
    };
    for (const auto& c : cases)
    {
        NString s(c.a);
        EXPECT_EQ(s.Compare(c.b), c.ordinal) << Utf16ToUtf8(c.a) << " " << Utf16ToUtf8(c.b);
        EXPECT_EQ(s.Compare(NString(c.b)), c.ordinal);
        EXPECT_EQ(s.Collate(c.b), c.ordinal);
        EXPECT_EQ(s.CompareNoCase(c.b), c.noCase) << Utf16ToUtf8(c.a) << " " << Utf16ToUtf8(c.b);
        EXPECT_EQ(s.CompareNoCase(NString(c.b)), c.noCase);
    }
}

TEST(NStringFormat, ResultsPastTheWorkBufferSteps)
{
    // The lengths sit just below, at and above 128 and 256, where a missing place for the
    // terminator would show.
    for (int length : {0, 1, 126, 127, 128, 129, 255, 256, 257, 300, 1000})
    {
        std::u16string expected(static_cast<size_t>(length), u'q');
        NString s(u"old");
        s.Format(u"%s", expected.c_str());
        EXPECT_EQ(Text(s), expected) << length;
    }
    NString s;
    s.Format(u"%d files, %.2d%%, %3.2f, %4.0f, %s", 12, 7, 2.5, 99.6, u"caf\u00E9");
    // %.2d pads 7 to 07, 2.50 is already wider than the 3 asked for, and 99.6 rounds to 100 and
    // gets one blank to fill four places.
    EXPECT_EQ(Text(s), u"12 files, 07%, 2.50,  100, caf\u00E9");
}

TEST(NStringFormat, ArgumentsMayBeTheOwnText)
{
    NString s(u"abc");
    // Both arguments point into the buffer being replaced, so the result must be complete before
    // that buffer is freed or written.
    s.Format(u"%s-%s", static_cast<const WCHAR*>(s), static_cast<const WCHAR*>(s));
    EXPECT_EQ(Text(s), u"abc-abc");
    std::u16string longer(200, u'z');
    s = longer.c_str();
    // The result of 202 units is longer than the 200-unit source it reads from.
    s.Format(u"[%s]", static_cast<const WCHAR*>(s));
    EXPECT_EQ(Text(s), u"[" + longer + u"]");
}

// count is the number of replacements expected as the return value.
struct ReplaceCase
{
    const char16_t* text;
    const char16_t* oldText;
    const char16_t* newText;
    int count;
    const char16_t* expected;
};

TEST(NStringReplace, Substrings)
{
    const ReplaceCase cases[] = {
        {u"aaaa", u"aa", u"a", 2, u"aa"},
        {u"aba", u"a", u"aa", 2, u"aabaa"},
        {u"aaa", u"aa", u"b", 1, u"ba"},
        {u"x.y.z", u".", u"", 2, u"xyz"},
        {u"x.y.z", u".", nullptr, 2, u"xyz"},
        {u"abc", u"", u"x", 0, u"abc"},
        {u"abc", nullptr, u"x", 0, u"abc"},
        {u"abc", u"d", u"x", 0, u"abc"},
        {u"abc", u"abc", u"abc", 1, u"abc"},
        {u"##A##B##", u"##", u"<tag>", 3, u"<tag>A<tag>B<tag>"},
        {u"ab", u"b", u"bb", 1, u"abb"}, // the new text is not searched again
        {u"", u"a", u"b", 0, u""},
    };
    for (const ReplaceCase& c : cases)
    {
        NString s(c.text);
        EXPECT_EQ(s.Replace(c.oldText, c.newText), c.count) << Utf16ToUtf8(c.text);
        EXPECT_EQ(Text(s), c.expected) << Utf16ToUtf8(c.text);
    }
    NString none;
    EXPECT_EQ(none.Replace(u"a", u"b"), 0);
    EXPECT_EQ(Ptr(none), nullptr);
}

TEST(NStringReplace, ShorterResultKeepsTheAllocation)
{
    NString s(u"a--b--c");
    const WCHAR* p = s;
    EXPECT_EQ(s.Replace(u"--", u"-"), 2);
    // Seven units shrink to five, which fits the old buffer.
    EXPECT_EQ(Ptr(s), p);
    EXPECT_EQ(Text(s), u"a-b-c");
}

TEST(NStringReplace, TextsInsideTheOwnText)
{
    NString s(u"ab-ab");
    // Both arguments lie in the text being changed, and writing the first result in place would
    // alter them before the second match.
    EXPECT_EQ(s.Replace(Ptr(s) + 3, Ptr(s)), 2); // "ab" by "ab-ab"
    EXPECT_EQ(Text(s), u"ab-ab-ab-ab");
}

TEST(NStringReplace, Characters)
{
    NString s(u"a/b/c");
    EXPECT_EQ(s.Replace(u'/', u'\\'), 2);
    EXPECT_EQ(Text(s), u"a\\b\\c");
    // Replacing a character by itself counts as no change, although one 'a' is present.
    EXPECT_EQ(s.Replace(u'a', u'a'), 0);
    EXPECT_EQ(s.Replace(u'z', u'y'), 0);
    NString none;
    EXPECT_EQ(none.Replace(u'a', u'b'), 0);
}

TEST(NStringBuffer, SizesAndTerminators)
{
    NString s(u"abc");
    // Three units of text plus two make indexes 0 to 4, so one character can be added with its
    // terminator.
    WCHAR* p = s.GetBuffer(-1); // length + 2 units
    EXPECT_EQ(Text(s), u"abc");
    // Written before p[3], which still holds the old terminator; the text then ends properly at
    // every moment.
    p[4] = 0; // the last unit of the buffer
    p[3] = u'd';
    EXPECT_EQ(Text(s), u"abcd");

    p = s.GetBufferSetLength(6);
    // Six units of room plus a terminator at index 6. The old text stays "abcd" until the caller
    // fills the rest.
    EXPECT_EQ(p[6], 0);
    EXPECT_EQ(Text(s), u"abcd");
    p[4] = u'e';
    p[5] = u'f';
    EXPECT_EQ(Text(s), u"abcdef");

    // Shrinking below the text length cuts the text and ends it anew.
    s.ReallocBuffer(2);
    EXPECT_EQ(Text(s), u"ab");

    // Unlike the calls above, this one drops the old text. The unit behind the three is zero, so
    // filling all of them gives a valid text.
    p = s.AllocBuffer(3);
    EXPECT_EQ(Text(s), u"");
    p[0] = u'x';
    p[1] = u'y';
    p[2] = u'z';
    EXPECT_EQ(Text(s), u"xyz");

    NString fresh;
    p = fresh.GetBuffer(4);
    EXPECT_EQ(Text(fresh), u""); // a valid text before the caller fills it
    std::char_traits<WCHAR>::copy(p, u"wxyz", 4);
    EXPECT_EQ(Text(fresh), u"wxyz");
    // The text is 4 units long, so the buffer has 6 and its last unit, index 5, is zero.
    EXPECT_EQ(fresh.GetBuffer(-1)[5], 0);
}
} // namespace
