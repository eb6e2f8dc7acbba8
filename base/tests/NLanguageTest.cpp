/*
 * Checks how sectioned key=value texts in 16-bit units are parsed, looked up, edited, merged and
 * saved. The parsing, list and editing tests feed a string straight into an NLanguage through
 * Parsed, with no folder or Init. The LanguageFolder tests put real files into a temporary folder,
 * call Init to list them and go on to Load, a merge or SaveFile, so the files to be loaded are in
 * place before Init. Many checks look into the sections' parallel vectors (keys, values,
 * defaultTexts) as well as at GetText, because the stored form keeps escapes and CRs that a lookup
 * resolves or trims.
 */
#include "base/NLanguage.h"

#include "base/NFile.h"

#include "LanguageTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

using namespace langtest;

namespace
{
// The length is passed along, so text with zero units inside is handed over whole. Callers pass
// temporaries and use the object afterwards, so these tests rely on the parsed texts not pointing
// into the input.
std::unique_ptr<NLanguage> Parsed(std::u16string_view text)
{
    auto language = std::make_unique<NLanguage>();
    language->LoadFromUnits(text.data(), text.size());
    return language;
}

// Returns an owned string, which compares by content in EXPECT_EQ and stays valid when the
// language was a temporary, as in EntriesAndLookups.
std::u16string Text(const NLanguage& language, const WCHAR* section, const WCHAR* key, bool useDefault = true)
{
    return U16(language.GetText(section, key, useDefault));
}

// Parses a new object for each row, so no row can depend on an earlier one.
TEST(LanguageParsing, EntriesAndLookups)
{
    struct Case
    {
        const char* rule;
        std::u16string file;
        // Section and key are pointers rather than strings so that rows can pass null, which must
        // match nothing and give an empty text.
        const char16_t* section;
        const char16_t* key;
        // When false, an empty value is returned as it is, even if a default text is stored beside
        // it.
        bool useDefault;
        std::u16string expected;
    };
    // A lookup chooses between value and default on the stored text, resolves escapes, then trims.
    // So "Title=   " counts as filled, takes no default and ends up empty, and a final \n escape
    // becomes a line feed that trimming removes. In c:\\temp the first backslash stays and the
    // second joins the t to make a tab. A line holding __D belongs to the entry before it,
    // whatever its key says: B__D=zzz after an empty A gives A the text zzz.
    const Case cases[] = {
        {"entry ended by CR LF", u"\xFEFF[Dlg]\r\nTitle=Copy\r\n", u"Dlg", u"Title", true, u"Copy"},
        {"empty value takes the default", u"[Dlg]\r\nTitle=\r\nTitle__D=Copy\r\n", u"Dlg", u"Title", true,
         u"Copy"},
        {"empty value without useDefault", u"[Dlg]\r\nTitle=\r\nTitle__D=Copy\r\n", u"Dlg", u"Title", false,
         u""},
        {"spaces are not empty as stored", u"[Dlg]\r\nTitle=   \r\nTitle__D=Copy\r\n", u"Dlg", u"Title", true,
         u""},
        {"translation wins over the default", u"[Dlg]\r\nTitle=Kopie\r\nTitle__D=Copy\r\n", u"Dlg", u"Title",
         true, u"Kopie"},
        {"one unit before a bare LF is kept", u"[Dlg]\nX=Y\nZ=1\n", u"Dlg", u"X", true, u"Y"},
        {"value at the end of the data", u"[Dlg]\r\nA=B", u"Dlg", u"A", true, u"B"},
        {"escapes resolve inside", u"[Dlg]\r\nA=a\\nb\\tc\\rd\r\n", u"Dlg", u"A", true, u"a\nb\tc\rd"},
        {"trailing escape is trimmed", u"[Dlg]\r\nA=ab\\n\r\n", u"Dlg", u"A", true, u"ab"},
        {"no escape for the backslash", u"[Dlg]\r\nA=c:\\\\temp\r\n", u"Dlg", u"A", true, u"c:\\\temp"},
        {"escapes in the default", u"[Dlg]\r\nA=\r\nA__D=x\\ty\r\n", u"Dlg", u"A", true, u"x\ty"},
        {"further = belong to the value", u"[Dlg]\r\nA=b=c\r\n", u"Dlg", u"A", true, u"b=c"},
        {"keys are case-sensitive", u"[Dlg]\r\nTitle=Copy\r\n", u"Dlg", u"title", true, u""},
        {"sections are case-sensitive", u"[Dlg]\r\nTitle=Copy\r\n", u"dlg", u"Title", true, u""},
        {"missing key is empty", u"[Dlg]\r\nTitle=Copy\r\n", u"Dlg", u"Other", true, u""},
        {"first of two equal keys wins", u"[Dlg]\r\nA=1\r\nA=2\r\n", u"Dlg", u"A", true, u"1"},
        {"later section of the same name", u"[Menu]\r\nA=1\r\n[Menu]\r\nB=2\r\n", u"Menu", u"B", true, u"2"},
        {"__D anywhere is no entry", u"[Dlg]\r\nA=x__Dy\r\n", u"Dlg", u"A", true, u""},
        {"stray default line is ignored", u"[Dlg]\r\nA__D=x\r\nA=y\r\n", u"Dlg", u"A", true, u"y"},
        {"default key is not compared", u"[Dlg]\r\nA=\r\nB__D=zzz\r\n", u"Dlg", u"A", true, u"zzz"},
        {"text after ] is a line", u"[Menu] x=1\r\n", u"Menu", u" x", true, u"1"},
        {"lines without = are ignored", u"[Dlg]\r\n; comment\r\n\r\nnothing\r\nA=1\r\n", u"Dlg", u"A", true,
         u"1"},
        {"byte-order mark is not needed", u"[Dlg]\r\nA=1\r\n", u"Dlg", u"A", true, u"1"},
        {"preamble is ignored", u"\xFEFF; UTF-16\r\n; x=y\r\n\r\n[Dlg]\r\nA=1\r\n", u"Dlg", u"A", true, u"1"},
        {"[ in the preamble starts a section", u"; see [b\r\nA=1\r\n", u"b\r", u"A", true, u"1"},
        {"section name ended by LF", u"[Dlg\nA=1\n", u"Dlg", u"A", true, u"1"},
        {"section line ends the section", u"[A]\r\nK=1\r\n[B]\r\nK=2\r\n", u"B", u"K", true, u"2"},
        {"null section never matches", u"[Dlg]\r\nA=1\r\n", nullptr, u"A", true, u""},
        {"null key never matches", u"[Dlg]\r\nA=1\r\n", u"Dlg", nullptr, true, u""},
    };
    for (const Case& c : cases)
    {
        // Adds the rule to a failure message, since the line number is the same for the whole
        // table.
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(Text(*Parsed(c.file), c.section, c.key, c.useDefault), c.expected);
    }
}

// Looks at the raw vectors to separate what parsing stores from what GetText makes of it.
TEST(LanguageParsing, StoresTextsAsTheyStand)
{
    auto languageHolder = Parsed(u"[Dlg]\r\nA=x\\ty\r\nA__D=d\r\nB=\r\nC=1\r\nC__D=\r\n");
    NLanguage& language = *languageHolder;
    ASSERT_EQ(language.sections.size(), 1u);
    const NLanguageSection& s = language.sections[0];
    // Five lines give three keys, because the two __D lines fill the defaultTexts slot of the
    // entry before them. The sizes are asserted first, as the indexing below would otherwise run
    // past the end.
    ASSERT_EQ(s.keys.size(), 3u);
    ASSERT_EQ(s.values.size(), 3u);
    ASSERT_EQ(s.defaultTexts.size(), 3u);
    EXPECT_EQ(U16(s.values[0]), u"x\\ty\r");   // escapes and the line's CR are kept
    EXPECT_EQ(U16(s.defaultTexts[0]), u"d\r"); // the default line is kept whole
    EXPECT_EQ(U16(s.values[1]), u"");          // "=" and CR alone give an empty value
    // Unlike a value, a default made of the CR alone is stored as a non-empty text. Code that asks
    // whether there is a default to write has to trim first, which
    // SaveFileWritesTheFormatByteForByte checks with its row B.
    EXPECT_EQ(U16(s.defaultTexts[2]), u"\r");
}

// Entries need an open section: without a "[" nothing is stored, and the A=1 after the preamble is
// dropped.
TEST(LanguageParsing, DataWithoutSectionsOrCutShort)
{
    EXPECT_TRUE(Parsed(u"")->sections.empty());
    EXPECT_TRUE(Parsed(u"\xFEFF; only a preamble\r\nA=1\r\n")->sections.empty());

    // The data stops inside a section name. The part read so far, "Dl", still becomes a section,
    // without keys, and the entries before it are unharmed.
    auto cutHolder = Parsed(u"[Menu]\r\nA=1\r\n[Dl");
    NLanguage& cut = *cutHolder;
    ASSERT_EQ(cut.sections.size(), 2u);
    EXPECT_EQ(U16(cut.sections[1].name), u"Dl");
    EXPECT_TRUE(cut.sections[1].keys.empty());
    EXPECT_EQ(Text(cut, u"Menu", u"A"), u"1");

    // A section line may directly follow another on the same line.
    auto twiceHolder = Parsed(u"[A][B]\r\nK=1\r\n");
    NLanguage& twice = *twiceHolder;
    // Both names open a section, and the entry on the next line belongs to B, the one opened last.
    ASSERT_EQ(twice.sections.size(), 2u);
    EXPECT_EQ(Text(twice, u"B", u"K"), u"1");
}

// Uses a key of 5000 units and a value of 200000 to make sure that neither is cut at some line
// length. The CR after the value is trimmed by the lookup.
TEST(LanguageParsing, OverLongLinesAreRead)
{
    std::u16string value(200000, u'v');
    std::u16string key(5000, u'k');
    auto languageHolder = Parsed(u"[Dlg]\r\n" + key + u"=" + value + u"\r\n");
    NLanguage& language = *languageHolder;
    EXPECT_EQ(Text(language, u"Dlg", key.c_str()), value);
}

TEST(LanguageParsing, RandomUnitsNeverBreakTheModel)
{
    // The fixed seed makes the sequence the same on each run, so a failing round can be repeated.
    std::mt19937 random(12345);
    // Holds the format's own marks, so that sections, entries, default lines, escapes and list
    // bars come up often, plus a zero unit, an unpaired surrogate and 0xFFFF.
    const char16_t alphabet[] = {u'[',  u']', u'=', u'_', u'D', u'\r',  u'\n',
                                 u'\\', u't', u'|', u'a', 0,    0xD800, 0xFFFF};
    for (int round = 0; round < 300; ++round)
    {
        // The length runs from 0 to 399, so empty input can occur. About a quarter of the units
        // are then replaced by arbitrary 16-bit values and the rest by picks from the alphabet.
        std::u16string data(random() % 400, u' ');
        for (char16_t& c : data)
            c = (random() % 4 == 0) ? static_cast<char16_t>(random())
                                    : alphabet[random() % std::size(alphabet)];
        auto languageHolder = Parsed(data);
        NLanguage& language = *languageHolder;
        for (const NLanguageSection& s : language.sections)
        {
            // This is the invariant the rest of the class builds on: one index addresses the key,
            // its value and its default text, so the three vectors must grow and shrink together.
            ASSERT_EQ(s.keys.size(), s.values.size());
            ASSERT_EQ(s.keys.size(), s.defaultTexts.size());
            for (const NString& key : s.keys)
            {
                (void)language.GetText(s.name, key, true);
                std::vector<NString> items;
                // The results are not compared, since random data can hold repeated names or keys.
                // The calls only have to return for whatever was stored.
                NLanguage::SplitList(language.GetText(s.name, key, true), items);
            }
        }
    }
}

TEST(LanguageLists, SplitAtBars)
{
    struct Case
    {
        std::u16string text;
        std::vector<std::u16string> items;
    };
    // A bar ends an item, so a bar at either end gives an empty item there, and an empty text
    // gives one empty item. In a||b the bar at index 1 ends "a"; the unit at index 2 starts the
    // next item unexamined, so that item is "|b" and no empty item arises between them.
    const Case cases[] = {
        {u"A|B|C", {u"A", u"B", u"C"}},
        {u"A|", {u"A", u""}},
        {u"|A", {u"", u"A"}},
        {u"a||b", {u"a", u"|b"}}, // the unit after a bar is not examined
        {u"A", {u"A"}},
        {u"", {u""}},
    };
    for (const Case& c : cases)
    {
        std::vector<NString> items;
        NLanguage::SplitList(c.text.c_str(), items);
        std::vector<std::u16string> got;
        for (const NString& item : items)
            got.push_back(U16(item));
        EXPECT_EQ(got, c.items) << Utf8(c.text);
    }
}

// Defaults fill in by position: A|B with default A|B|C takes only the third item, C, from the
// default. Extra items of the value are kept, and an empty value takes the whole default list. In
// X| the second item is present but empty, and with no default it stays so.
TEST(LanguageLists, DefaultTextFillsMissingItems)
{
    Output output;
    struct Case
    {
        std::u16string file;
        std::vector<std::u16string> items;
    };
    const Case cases[] = {
        {u"[S]\r\nL=A|B\r\nL__D=A|B|C\r\n", {u"A", u"B", u"C"}},
        {u"[S]\r\nL=X|Y|Z\r\nL__D=A|B\r\n", {u"X", u"Y", u"Z"}},
        {u"[S]\r\nL=X|Y\r\nL__D=A|B\r\n", {u"X", u"Y"}},
        {u"[S]\r\nL=\r\nL__D=A|B\r\n", {u"A", u"B"}},
        {u"[S]\r\nL=X|\r\n", {u"X", u""}},
    };
    for (const Case& c : cases)
    {
        auto languageHolder = Parsed(c.file);
        NLanguage& language = *languageHolder;
        std::vector<NString> list;
        language.GetTextList(u"S", u"L", list);
        std::vector<std::u16string> got;
        for (const NString& item : list)
            got.push_back(U16(item));
        EXPECT_EQ(got, c.items) << Utf8(c.file);
    }
    // None of the rows may report a missing text, including the one whose value is empty but has a
    // default.
    EXPECT_TRUE(output.boxes.empty());
}

TEST(LanguageLists, MissingListIsReported)
{
    TempFolder folder;
    SetModuleFileNameForTesting(folder.U16Path() + u"/tvq"); // the log goes there
    Output output;
    auto languageHolder = Parsed(u"[S]\r\nL=\r\n");
    NLanguage& language = *languageHolder;
    // Starts with three items, so the check for an empty list shows that the call clears what the
    // caller passed in.
    std::vector<NString> list(3);
    language.GetTextList(u"S", u"L", list);
    EXPECT_TRUE(list.empty());
    language.GetTextList(u"S", u"Other", list);
    // The module name outlives this test, so it is put back before the folder goes away. The
    // checks above use EXPECT, which does not return early, so this line is reached after a
    // failure too.
    SetModuleFileNameForTesting(u"");
    // An empty list without a default and a key that does not exist are reported alike, one box
    // for each call, naming section and key.
    EXPECT_EQ(output.boxes, (std::vector<std::u16string>{u"No text? S L", u"No text? S Other"}));
}

TEST(LanguageEditing, SetTextsAndKeys)
{
    // Gives sections[0] "Menu" with A, sections[1] "Dlg" with B and sections[2] a second "Menu"
    // with C. The repeated name shows which calls go on past the first match.
    auto languageHolder = Parsed(u"[Menu]\r\nA=1\r\n[Dlg]\r\nB=2\r\n[Menu]\r\nC=3\r\n");
    NLanguage& language = *languageHolder;
    // C is in the second "Menu" only, so SetText has to search beyond the first section of that
    // name.
    EXPECT_TRUE(language.SetText(u"Menu", u"C", u"line\none\ttab\r"));
    // SetText turns line feed, tab and CR into their two-unit escapes, because a raw line feed
    // would end the entry in a saved file. On reading back, the final CR is resolved and then
    // trimmed.
    EXPECT_EQ(U16(language.sections[2].values[0]), u"line\\none\\ttab\\r");
    EXPECT_EQ(Text(language, u"Menu", u"C"), u"line\none\ttab");
    EXPECT_TRUE(language.SetDefaultText(u"Dlg", u"B", u"x\ty"));
    EXPECT_EQ(U16(language.sections[1].defaultTexts[0]), u"x\\ty");
    EXPECT_FALSE(language.SetText(u"Menu", u"Missing", u"x"));
    EXPECT_FALSE(language.SetDefaultText(u"Nowhere", u"A", u"x"));

    EXPECT_TRUE(language.HasSection(u"Dlg"));
    EXPECT_FALSE(language.HasSection(u"dlg"));
    EXPECT_TRUE(language.HasKey(u"Menu", u"A"));
    EXPECT_FALSE(language.HasKey(u"Menu", u"C")); // only the first "Menu" counts

    // The default text comes before the value in the arguments. The key goes into both "Menu"
    // sections, while an unknown section name adds nothing and creates no section.
    language.AddKey(u"Menu", u"N", u"default", u"value");
    language.AddKey(u"Missing", u"N", u"default", u"value");
    EXPECT_EQ(language.sections.size(), 3u);
    EXPECT_EQ(U16(language.sections[0].keys.back()), u"N");
    EXPECT_EQ(U16(language.sections[2].keys.back()), u"N");
    EXPECT_EQ(language.sections[1].keys.size(), 1u);

    // Empties the values but leaves keys and defaults, so the same lookup now gives "" without
    // useDefault and "default" with it.
    language.ClearValues();
    EXPECT_EQ(Text(language, u"Menu", u"N", false), u"");
    EXPECT_EQ(Text(language, u"Menu", u"N", true), u"default");
    language.ClearDefaultTexts();
    EXPECT_EQ(Text(language, u"Menu", u"N", true), u"");
    language.ClearSections();
    EXPECT_TRUE(language.sections.empty());
}

// A folder of language files "TVQ-<code>.parovex".
class LanguageFolder : public testing::Test
{
protected:
    // The prefix and extension must agree with those given to Init and used in File, or the files
    // would not be found.
    void Write(const std::u16string& languageCode, std::u16string_view text)
    {
        WriteBytes(folder_.Path() / ("TVQ-" + Utf8(languageCode) + ".parovex"), LittleEndian(text));
    }
    void Init(NLanguage& language) { language.Init(folder_.U16Path().c_str(), u"TVQ", u"parovex"); }
    std::filesystem::path File(const char* languageCode) const
    {
        return folder_.Path() / (std::string("TVQ-") + languageCode + ".parovex");
    }
    // GoogleTest constructs a new fixture for each test, so files written by one test are not seen
    // by another.
    TempFolder folder_;
};

TEST_F(LanguageFolder, InitListsTheCodes)
{
    Write(u"en-us", u"[Header]\r\n");
    Write(u"de-de", u"[Header]\r\n");
    // This file has the wrong extension and the next one the wrong prefix; neither may show up as
    // a code.
    WriteBytes(folder_.Path() / "TVQ-fr-fr.txt", "x");
    WriteBytes(folder_.Path() / "Other-it-it.parovex", "x");
    NLanguage language;
    Init(language);
    EXPECT_TRUE(language.initialised);
    std::vector<std::u16string> codes;
    for (const NString& c : language.availableCodes)
        codes.push_back(U16(c));
    // A directory listing has no fixed order, so the codes are sorted before they are compared.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::u16string>{u"de-de", u"en-us"}));
    // The path is put together from the folder, prefix, current code and extension, so setting the
    // code is enough and no Load is needed.
    language.code = u"en-us";
    EXPECT_EQ(U16(language.GetFilePath()), folder_.U16Path() + u"/TVQ-en-us.parovex");
}

// A failed Init changes nothing: a new object stays uninitialised, and one already loaded keeps
// its sections and its initialised state.
TEST_F(LanguageFolder, MissingFolderLeavesTheObjectAsItWas)
{
    NLanguage language;
    language.Init((folder_.U16Path() + u"/none").c_str(), u"TVQ", u"parovex");
    EXPECT_FALSE(language.initialised);
    EXPECT_FALSE(language.Load(u"en-us"));

    Write(u"en-us", u"[A]\r\nK=1\r\n");
    Init(language);
    ASSERT_TRUE(language.Load(u"en-us"));
    language.Init((folder_.U16Path() + u"/none").c_str(), u"TVQ", u"parovex");
    EXPECT_TRUE(language.initialised);
    EXPECT_EQ(Text(language, u"A", u"K"), u"1");
}

// With no file for de-at, Load looks among the listed codes for the same language. It takes de-de
// and passes over de-platt, even when that is the only candidate left.
TEST_F(LanguageFolder, LoadFallsBackToTheSameLanguageButNotADialect)
{
    Write(u"de-platt", u"[A]\r\nK=platt\r\n");
    Write(u"de-de", u"[A]\r\nK=de\r\n");
    NLanguage language;
    Init(language);
    EXPECT_TRUE(language.Load(u"de-at"));
    // After a fallback the code names the file that was loaded, not the one asked for, so a later
    // SaveFile goes to de-de.
    EXPECT_EQ(U16(language.code), u"de-de");
    EXPECT_EQ(Text(language, u"A", u"K"), u"de");

    std::filesystem::remove(File("de-de"));
    NLanguage onlyDialect;
    // Init runs after the removal, so de-de is not in this object's list.
    Init(onlyDialect);
    EXPECT_FALSE(onlyDialect.Load(u"de-at"));
    EXPECT_EQ(U16(onlyDialect.code), u"de-at");
    EXPECT_TRUE(onlyDialect.sections.empty());
}

TEST_F(LanguageFolder, LoadFailures)
{
    Write(u"en-us", u"[A]\r\nK=1\r\n");
    NLanguage notInitialised;
    EXPECT_FALSE(notInitialised.Load(u"en-us"));

    NLanguage language;
    Init(language);
    EXPECT_FALSE(language.Load(nullptr));
    EXPECT_FALSE(language.Load(u""));
    // Fills the sections first; otherwise the check below that a failing Load drops them would
    // show nothing.
    ASSERT_TRUE(language.Load(u"en-us"));
    // Each load first drops the sections, also when it then fails.
    EXPECT_FALSE(language.Load(u"fr-fr"));
    EXPECT_TRUE(language.sections.empty());
    EXPECT_EQ(U16(language.code), u"fr-fr");

    // A name listed at Init whose file is gone by the time of loading.
    Write(u"fr-ca", u"[A]\r\n");
    NLanguage stale;
    Init(stale);
    std::filesystem::remove(File("fr-ca"));
    // fr-fr has no file and falls back to the listed fr-ca, which can no longer be opened, so the
    // load fails.
    EXPECT_FALSE(stale.Load(u"fr-fr"));
}

TEST_F(LanguageFolder, FileContentsThatAreNotTheFormat)
{
    NLanguage language;
    // UTF-8 text read as 16-bit units holds no "[" unit.
    WriteBytes(File("en-us"), "[Menu]\r\nFile=File\r\n");
    Init(language);
    // The bytes 5B 4D of "[M" make the unit 0x4D5B instead of 0x005B, so no section starts. The
    // file could be read, and that alone makes Load return true; callers that need content must
    // look at the sections.
    EXPECT_TRUE(language.Load(u"en-us"));
    EXPECT_TRUE(language.sections.empty());

    WriteBytes(File("en-us"), "");
    EXPECT_TRUE(language.Load(u"en-us"));
    EXPECT_TRUE(language.sections.empty());

    // An odd last byte is ignored.
    WriteBytes(File("en-us"), LittleEndian(u"[A]\r\nK=1") + "x");
    // Without the odd byte the data ends right after the 1, which is a complete value at the end
    // of the data.
    EXPECT_TRUE(language.Load(u"en-us"));
    EXPECT_EQ(Text(language, u"A", u"K"), u"1");
}

TEST_F(LanguageFolder, ResetEmptiesEverything)
{
    Write(u"en-us", u"[A]\r\nK=1\r\n");
    NLanguage language;
    Init(language);
    ASSERT_TRUE(language.Load(u"en-us"));
    language.Reset();
    EXPECT_FALSE(language.initialised);
    EXPECT_TRUE(language.sections.empty());
    EXPECT_TRUE(language.availableCodes.empty());
    EXPECT_EQ(U16(language.code), u"");
    EXPECT_EQ(U16(language.GetFilePath()), u"");
    // The file is still in the folder, but the object needs another Init before it can load.
    EXPECT_FALSE(language.Load(u"en-us"));
}

TEST_F(LanguageFolder, SaveFileWritesTheFormatByteForByte)
{
    NLanguage language;
    Init(language);
    // Sets the code, which decides the file SaveFile writes, and puts the header at sections[0].
    ASSERT_TRUE(language.AddHeaderSection(u"xx-yy", u"Test", u"Tést"));
    language.sections.emplace_back();
    // The reference is good only while the container does not grow, so no section may be added
    // before the rows are filled in.
    NLanguageSection& dlg = language.sections.back();
    dlg.name = u"Dlg\r"; // as a section line "[Dlg" read up to its LF stores it
    // Each row is key, stored value and stored default, with escapes and CRs as parsing would
    // leave them.
    const char16_t* rows[][3] = {
        {u"A", u"a\\tb\r", u"d\r"}, // stored CRs are not written
        {u"B", u"", u"\r\r"},       // a default empty after trimming writes no line
        {u"C", u"c", u""},
    };
    for (auto& row : rows)
    {
        dlg.keys.emplace_back(row[0]);
        dlg.values.emplace_back(row[1]);
        dlg.defaultTexts.emplace_back(row[2]);
    }
    ASSERT_TRUE(language.SaveFile());

    // An entry with an empty value still writes its "key=" line, so the key is not lost, while an
    // empty default writes no line. Stored escapes go out unchanged, and two blank lines close
    // each section.
    std::u16string expected =
        u"\xFEFF; UTF-16 little endian encoded!\r\n; Created with ParovexEditor.\r\n\r\n"
        u"[Header]\r\n"
        u"LanguageName=Test\r\nLanguageName__D=Test\r\n"
        u"LanguageNameLocal=Tést\r\nLanguageNameLocal__D=Tést\r\n"
        u"Application=\r\nApplication__D=Application Name\r\n"
        u"Author=\r\nAuthor__D=Your Name\r\n"
        u"Email=\r\nEmail__D=Your Email\r\n"
        u"Comment=\r\nComment__D=Your Comment\r\n"
        u"\r\n\r\n"
        u"[Dlg]\r\n"
        u"A=a\\tb\r\nA__D=d\r\n"
        u"B=\r\n"
        u"C=c\r\n"
        u"\r\n\r\n";
    EXPECT_EQ(ReadBytes(File("xx-yy")), LittleEndian(expected, false));

    // Reads the file with a second object, so nothing held in memory by the first can hide a loss.
    NLanguage back;
    Init(back);
    ASSERT_TRUE(back.Load(u"xx-yy"));
    ASSERT_EQ(back.sections.size(), 2u);
    EXPECT_EQ(U16(back.sections[1].name), u"Dlg");
    for (size_t s = 0; s < 2; ++s)
    {
        ASSERT_EQ(back.sections[s].keys.size(), language.sections[s].keys.size());
        for (size_t i = 0; i < back.sections[s].keys.size(); ++i)
        {
            const WCHAR* name = back.sections[s].name;
            // Each object is asked by its own section name: the first still holds "Dlg" with a CR,
            // the reloaded one plain "Dlg", and names must match exactly.
            const WCHAR* ownName = language.sections[s].name;
            const WCHAR* key = back.sections[s].keys[i];
            EXPECT_EQ(U16(back.sections[s].keys[i]), U16(language.sections[s].keys[i]));
            EXPECT_EQ(U16(back.GetText(name, key, false)), U16(language.GetText(ownName, key, false)));
            EXPECT_EQ(U16(back.GetDefaultText(name, key)), U16(language.GetDefaultText(ownName, key)));
        }
    }
}

TEST_F(LanguageFolder, SaveFileFailsWithoutAPlaceToWrite)
{
    NLanguage notInitialised;
    EXPECT_FALSE(notInitialised.SaveFile());

    NLanguage language;
    Init(language);
    language.code = u"xx-yy";
    std::filesystem::create_directory(File("xx-yy")); // a folder where the file should be
    EXPECT_FALSE(language.SaveFile());
}

TEST_F(LanguageFolder, SaveFileKeepsTheOldFileWhenItCannotBeReplaced)
{
    Write(u"xx-yy", u"[A]\r\nK=old\r\n");
    // Taken before the failed save, to show that the attempt leaves the file byte for byte as it
    // was.
    std::string before = ReadBytes(File("xx-yy"));
    NLanguage language;
    Init(language);
    ASSERT_TRUE(language.Load(u"xx-yy"));
    ASSERT_TRUE(language.SetText(u"A", u"K", u"new"));
    // Another open of the file that denies writers.
    NFile holder;
    // Shares reading only, so while this handle is open SaveFile cannot replace the file.
    ASSERT_TRUE(holder.Open(language.GetFilePath(), NFile::kRead | NFile::kShareRead));
    EXPECT_FALSE(language.SaveFile());
    holder.Close();
    EXPECT_EQ(ReadBytes(File("xx-yy")), before);
    // The edit survives the failed save in memory, so the same call works once the other handle is
    // closed.
    EXPECT_TRUE(language.SaveFile());
    EXPECT_NE(ReadBytes(File("xx-yy")), before);
}

TEST_F(LanguageFolder, AddHeaderSectionNeedsInitAndCode)
{
    NLanguage notInitialised;
    EXPECT_FALSE(notInitialised.AddHeaderSection(u"xx-yy", u"X", u"X"));
    NLanguage language;
    Init(language);
    // One section is there beforehand, to show that a refused call leaves it alone and a
    // successful one replaces it with the header.
    language.sections.emplace_back();
    EXPECT_FALSE(language.AddHeaderSection(nullptr, u"X", u"X"));
    EXPECT_EQ(language.sections.size(), 1u);
    EXPECT_TRUE(language.AddHeaderSection(u"xx-yy", u"Name", u"Local"));
    ASSERT_EQ(language.sections.size(), 1u);
    EXPECT_EQ(U16(language.code), u"xx-yy");
    EXPECT_EQ(Text(language, u"Header", u"LanguageNameLocal"), u"Local");
    EXPECT_EQ(Text(language, u"Header", u"Author", false), u"");
    EXPECT_EQ(U16(language.GetDefaultText(u"Header", u"Author")), u"Your Name");
}

// Without prune, merging takes over the reference's structure and loses nothing of the
// translation.
TEST_F(LanguageFolder, MergeReferenceWithoutPrune)
{
    Write(u"en-us", u"[Header]\r\nLanguageName=English\r\n"
                    u"[Menu]\r\nA=Open\r\nB=Save\r\nC=Close\r\n"
                    u"[Dlg_New]\r\nTitle=New\r\n");
    Write(u"de-de", u"[Header]\r\nLanguageName=Deutsch\r\n"
                    u"[Menu]\r\nA=Öffnen\r\nC=Schließen\r\nC__D=Close\r\nOld=Alt\r\n");
    NLanguage language;
    Init(language);
    ASSERT_TRUE(language.Load(u"de-de"));
    ASSERT_TRUE(language.MergeReference(u"en-us", false));
    const NLanguageSection& menu = language.sections[1];
    std::vector<std::u16string> keys;
    for (const NString& k : menu.keys)
        keys.push_back(U16(k));
    // The keys follow the reference's order, so B lands between A and C, and Old, which the
    // reference lacks, goes to the end.
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"A", u"B", u"C", u"Old"}));
    EXPECT_EQ(Text(language, u"Menu", u"A"), u"Öffnen");
    EXPECT_EQ(U16(language.GetDefaultText(u"Menu", u"A")), u"Open"); // filled where it was empty
    // A key new to the translation gets an empty value and the reference's text as default, so it
    // shows "Save" until it is translated. The new section Dlg_New is treated the same way.
    EXPECT_EQ(Text(language, u"Menu", u"B", false), u"");
    EXPECT_EQ(Text(language, u"Menu", u"B"), u"Save");
    EXPECT_EQ(Text(language, u"Menu", u"C"), u"Schließen");
    ASSERT_EQ(language.sections.size(), 3u);
    EXPECT_EQ(U16(language.sections[2].name), u"Dlg_New");
    EXPECT_EQ(Text(language, u"Dlg_New", u"Title", false), u"");
    EXPECT_EQ(U16(language.GetDefaultText(u"Dlg_New", u"Title")), u"New");
    EXPECT_EQ(Text(language, u"Header", u"LanguageName"), u"Deutsch");

    EXPECT_FALSE(language.MergeReference(u"xx-xx", false));
}

// With prune, the key Old and the section Gone are dropped, as the reference lacks both. The
// stored default tells whether a source text changed: A was translated from "Open", which is now
// "Open file", so its value is emptied; B's "Save" still matches.
TEST_F(LanguageFolder, MergeReferenceWithPrune)
{
    Write(u"en-us", u"[Menu]\r\nA=Open file\r\nB=Save\r\n");
    Write(u"de-de", u"[Menu]\r\nA=Öffnen\r\nA__D=Open\r\nB=Sichern\r\nB__D=Save\r\nOld=Alt\r\n"
                    u"[Gone]\r\nX=1\r\n");
    NLanguage language;
    Init(language);
    ASSERT_TRUE(language.Load(u"de-de"));
    ASSERT_TRUE(language.MergeReference(u"en-us", true));
    ASSERT_EQ(language.sections.size(), 1u);
    EXPECT_FALSE(language.HasKey(u"Menu", u"Old"));
    // A changed source text empties the translation; an unchanged one keeps it.
    EXPECT_EQ(Text(language, u"Menu", u"A", false), u"");
    EXPECT_EQ(U16(language.GetDefaultText(u"Menu", u"A")), u"Open file");
    EXPECT_EQ(Text(language, u"Menu", u"B", false), u"Sichern");
}

TEST_F(LanguageFolder, UpdateDefaultTexts)
{
    Write(u"en-us", u"[Header]\r\nLanguageName=English\r\n[Menu]\r\nA=Open\r\nA__D=Open it\r\nB=Save\r\n");
    Write(u"de-de", u"[Header]\r\nLanguageName=Deutsch\r\n[Menu]\r\nA=Öffnen\r\nB=Sichern\r\nB__D=old\r\n");
    NLanguage language;
    Init(language);
    ASSERT_TRUE(language.Load(u"de-de"));
    // With false, the reference's own default comes first and its value is used where it has none:
    // A gets "Open it", B gets "Save" in place of "old". With true, the value is taken, so A
    // becomes "Open".
    ASSERT_TRUE(language.UpdateDefaultTexts(u"en-us", false));
    EXPECT_EQ(U16(language.GetDefaultText(u"Menu", u"A")), u"Open it");
    EXPECT_EQ(U16(language.GetDefaultText(u"Menu", u"B")), u"Save");
    // The header is left out, although the reference has a LanguageName; otherwise "English" would
    // be stored here.
    EXPECT_EQ(U16(language.GetDefaultText(u"Header", u"LanguageName")), u"");
    ASSERT_TRUE(language.UpdateDefaultTexts(u"en-us", true));
    EXPECT_EQ(U16(language.GetDefaultText(u"Menu", u"A")), u"Open");
    EXPECT_EQ(Text(language, u"Menu", u"A"), u"Öffnen");
}

// Fills gaps in the loaded language from another one. Whether a text counts as a gap is judged
// with its default included, so B, with an empty value but the default "Save", is not one.
TEST_F(LanguageFolder, MergeTranslation)
{
    Write(u"de-de", u"[Menu]\r\nA=Öffnen\r\nB=\r\nB__D=Save\r\nN=Neu\r\n[Dlg]\r\nT=\r\nT__D=Title\r\n");
    Write(u"xx-yy", u"[Menu]\r\nA=Open\r\nB=\r\nB__D=Save\r\n");
    NLanguage language;
    Init(language);
    ASSERT_TRUE(language.Load(u"xx-yy"));
    ASSERT_TRUE(language.MergeTranslation(u"de-de", false));
    EXPECT_EQ(Text(language, u"Menu", u"A"), u"Open"); // kept without overwrite
    EXPECT_EQ(Text(language, u"Menu", u"B"), u"Save"); // its own text (default) was not empty
    // N is missing from the loaded file, so it is added even without overwrite.
    EXPECT_EQ(Text(language, u"Menu", u"N"), u"Neu");
    EXPECT_EQ(Text(language, u"Dlg", u"T", false), u"Title"); // copied section: empty values take the default
    ASSERT_TRUE(language.MergeTranslation(u"de-de", true));
    EXPECT_EQ(Text(language, u"Menu", u"A"), u"Öffnen");
    EXPECT_FALSE(language.MergeTranslation(u"zz-zz", true));
}
} // namespace
