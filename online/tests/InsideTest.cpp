// The inside of the online library: helpers, the export frame, the product context and its
// edition, the language tables.
#include "online/ExportFrame.h"
#include "online/Helpers.h"
#include "online/LocalisedTexts.h"
#include "online/MenuItems.h"
#include "online/ProductContext.h"
#include "online/tests/OnlineTestSupport.h"
#include "platform/kernel/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace orvanta::app;

namespace
{
TEST(OnlineHelpers, ConversionsAndCopies)
{
    EXPECT_EQ(Utf8ToWide(""), u"");
    EXPECT_EQ(WideToUtf8(u""), "");
    EXPECT_EQ(WideToUtf8(u"\u00E4"), "\xC3\xA4");
    // Lone surrogates and broken UTF-8 become U+FFFD, as the system conversion without flags.
    EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800)) + u"a"), "\xEF\xBF\xBD" "a");
    // A lead byte whose second byte is missing gives one replacement character, not an empty
    // string or an error.
    EXPECT_EQ(Utf8ToWide("\xC3"), u"\uFFFD");
    // An empty text still gives an allocated string holding just the terminator, never null here,
    // and the caller frees it with delete[].
    char16_t* empty = DuplicateWideString(u"");
    EXPECT_EQ(empty[0], u'\0');
    delete[] empty;
    // The length 3 is passed because the constructor would otherwise stop at the NUL. The copy
    // must keep that NUL and add its own terminator, which makes the four bytes compared below.
    char* copy = DuplicateNarrowString(std::string("a\0b", 3));
    EXPECT_EQ(std::string(copy, 4), std::string("a\0b\0", 4));
    delete[] copy;
}

TEST(OnlineHelpers, PercentEncodeAndQuery)
{
    // Encoding works on bytes, so the one letter \xC3\xBC becomes %C3%BC. Letters, digits and - .
    // _ ~ stay; the slash is encoded too, so a whole path cannot be passed through this in one go.
    EXPECT_EQ(PercentEncode(" /\xC3\xBC~-._aZ09?&=%+"), "%20%2F%C3%BC~-._aZ09%3F%26%3D%25%2B");
    EXPECT_EQ(PercentEncode("\"\r\n"), "%22%0D%0A");
    // A parameter with an empty value is left out, and when none remains the question mark goes as
    // well.
    EXPECT_EQ(BuildQuery({{"a", ""}}), "");
    EXPECT_EQ(BuildQuery({{"b", "2"}, {"a", "1"}}), "?a=1&b=2");
    // Parameters come out sorted by name in byte order, whatever order they were given in; upper
    // case sorts first, so E precedes l.
    EXPECT_EQ(BuildQuery({{"lang", "x"}, {"EditionId", "y"}}), "?EditionId=y&lang=x");
}

TEST(OnlineHelpers, ShellOpensOnlyWebAddresses)
{
    CapturedCalls calls;
    OpenInShell(std::string_view("https://example.org/a b"));
    OpenInShell(std::u16string_view(u"HTTP://example.org/"));
    for (const char* refused : {"file:///etc/passwd", "/usr/bin/xterm", "-x", "javascript:1", "https://", ""})
        OpenInShell(std::string_view(refused));
    ASSERT_EQ(calls.opened.size(), 2u);
    EXPECT_EQ(calls.opened[0], u"https://example.org/a b");
    EXPECT_EQ(calls.verbs[0], u"open");
    EXPECT_EQ(calls.shows[0], 1);
}

TEST(OnlineHelpers, ShowMessageIcons)
{
    CapturedCalls calls;
    ShowMessage(1, "T\xC3\xA4", "x");
    ShowMessage(0, "T", "y");
    ASSERT_EQ(calls.boxes.size(), 2u);
    EXPECT_EQ(calls.boxes[0].caption, u"T\u00E4");
    EXPECT_EQ(calls.boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(calls.boxes[1].type, MB_OK | MB_ICONINFORMATION);
}

TEST(OnlineExportFrame, CatchesEveryThrowWithOneBox)
{
    struct not_standard
    {
    };
    CapturedCalls calls;
    // The first argument is what the caller gets when the function throws; the exception itself
    // ends in a message box.
    EXPECT_EQ(GuardedCall(7, []() -> int { throw std::runtime_error("Pipe read failed: 5"); }), 7);
    // A type not derived from std::exception has no what(), so the box can only say "Unknown
    // error"; the int thrown below ends the same way.
    EXPECT_EQ(GuardedCall<char16_t*>(nullptr, []() -> char16_t* { throw not_standard{}; }), nullptr);
    GuardedCall([] { throw 42; });
    // A call that returns normally passes its own value through and shows no box, which is why
    // four calls leave three boxes.
    EXPECT_EQ(GuardedCall(7, [] { return 3; }), 3);
    ASSERT_EQ(calls.boxes.size(), 3u);
    EXPECT_EQ(calls.boxes[0].caption, u"Exception");
    EXPECT_EQ(calls.boxes[0].text, u"Pipe read failed: 5");
    EXPECT_EQ(calls.boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(calls.boxes[1].text, u"Unknown error");
    EXPECT_EQ(calls.boxes[2].text, u"Unknown error");
}

// Each case writes the machine hive it needs into a folder of its own.
class ProductEditionTest : public ::testing::Test
{
protected:
    ProductEditionTest()
    {
        // An array rather than a pointer to a literal, because mkdtemp writes the name it chose
        // over the X characters.
        char pattern[] = "/tmp/tvq-online-XXXXXX";
        m_dir = mkdtemp(pattern);
        // The product context is shared by the whole process, so it is emptied before and after
        // each test; otherwise an edition found by one test would show up in the next.
        ProductContext() = {};
    }
    ~ProductEditionTest() override
    {
        // Reset before the folder is deleted, so that the registry is not left pointing at a file
        // that is gone.
        SetMachineHivePathForTesting(nullptr);
        ProductContext() = {};
        std::filesystem::remove_all(m_dir);
    }
    // Each call makes a new file and switches to it, so a later hive replaces the earlier one
    // instead of adding to it; WriteHive("") thus leaves a hive without keys.
    void WriteHive(const std::string& body)
    {
        static int serial = 0;
        std::string path = m_dir + "/hklm" + std::to_string(++serial) + ".reg";
        // The stream is a temporary, closed and flushed at the end of this statement, so the file
        // is complete before its path is handed over.
        std::ofstream(path) << "TVQ registry hive 1\n" << body << "end\n";
        // Widens the path byte by byte, which is right only because the path is plain ASCII.
        SetMachineHivePathForTesting(std::u16string(path.begin(), path.end()).c_str());
    }
    static std::string Key(const std::string& name)
    {
        return "[SOFTWARE\\Orvanta\\" + name + "\\cubra_inet]\n";
    }
    std::string m_dir;
};

TEST_F(ProductEditionTest, KeyOfTheProduct)
{
    EXPECT_EQ(ProductEditionKey("2718", u"Orvanta Vistrel Quelt 27"),
              u"SOFTWARE\\Orvanta\\Orvanta Vistrel Quelt 27\\cubra_inet");
    // This product's key carries the maker's name even when the product name lacks it; the next
    // line shows that it is not put in twice.
    EXPECT_EQ(ProductEditionKey("12112", u"Quelt"), u"SOFTWARE\\Orvanta\\Orvanta Quelt\\cubra_inet");
    EXPECT_EQ(ProductEditionKey("12112", u"Orvanta Quelt"), u"SOFTWARE\\Orvanta\\Orvanta Quelt\\cubra_inet");
    // The id is compared as a whole: 121120 merely begins with 12112 and gets no prefix.
    EXPECT_EQ(ProductEditionKey("121120", u"Quelt"), u"SOFTWARE\\Orvanta\\Quelt\\cubra_inet");
    EXPECT_EQ(ProductEditionKey("2718", u"Quelt"), u"SOFTWARE\\Orvanta\\Quelt\\cubra_inet");
}

TEST_F(ProductEditionTest, ValuesOfEdition)
{
    struct row
    {
        std::string value;
        std::optional<std::string> edition;
    };
    // The edition is what follows the first equals sign, or the whole text if there is none:
    // "a=b=c" gives "b=c". Nothing left after the sign, an empty text and a number all count as no
    // edition. The 300 characters of the last row are refused too, although ReadRegistryString
    // below returns 519, so the edition has a tighter limit.
    const row rows[] = {
        {"sz:\"Pro\"", "Pro"},
        {"sz:\"key=Pro\"", "Pro"},
        {"sz:\"a=b=c\"", "b=c"},
        {"sz:\"key=\"", std::nullopt},
        {"sz:\"\"", std::nullopt},
        {"dword:00000001", std::nullopt},
        {"sz:\"Pro\\\"\\r\\n'x\"", "Pro\"\r\n'x"},
        {"sz:\"" + std::string(300, 'x') + "\"", std::nullopt},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.value);
        WriteHive(Key("Orvanta Vistrel Quelt 27") + "\"Edition\"=" + r.value + "\n");
        EXPECT_EQ(ReadProductEdition("2718", u"Orvanta Vistrel Quelt 27"), r.edition);
    }
}

TEST_F(ProductEditionTest, RefreshAfterIdAndName)
{
    WriteHive(Key("Orvanta Vistrel Quelt 27") + "\"Edition\"=sz:\"Home\"\n");
    SetProductEdition(u"Given");
    // A null id is accepted and leaves the id empty.
    SetProductId(nullptr);
    SetProductName(u"Orvanta Vistrel Quelt 27");
    EXPECT_EQ(ProductContext().edition, u"Given"); // the id is still empty
    // Now both id and name are known, so the registry is read and its edition replaces the one
    // given by hand.
    SetProductId(u"2718");
    EXPECT_EQ(ProductContext().edition, u"Home");
    EXPECT_EQ(ProductContext().id, "2718");
    // A missing key keeps the edition found earlier.
    SetProductEdition(u"Given");
    WriteHive("");
    // Setting the same name again is enough to start another read, this time against a hive
    // without keys.
    SetProductName(u"Orvanta Vistrel Quelt 27");
    EXPECT_EQ(ProductContext().edition, u"Given");
    SetProductLanguage(u"de-de");
    EXPECT_EQ(ProductContext().language, u"de-de");
    SetProductId(u"");
    EXPECT_EQ(ProductContext().id, "");
}

TEST_F(ProductEditionTest, MakerPrefixForProduct12112)
{
    WriteHive(Key("Orvanta Quelt") + "\"Edition\"=sz:\"Lite\"\n");
    // The hive holds only the key with the maker's prefix, so the short name finds it through the
    // prefix added for 12112, while the other product below finds nothing.
    EXPECT_EQ(ReadProductEdition("12112", u"Quelt"), "Lite");
    EXPECT_EQ(ReadProductEdition("12112", u"Orvanta Quelt"), "Lite");
    EXPECT_EQ(ReadProductEdition("2718", u"Quelt"), std::nullopt);
}

TEST_F(ProductEditionTest, RegistryStrings)
{
    WriteHive("[SOFTWARE\\Orvanta\\T]\n@=sz:\"default\"\n\"Text\"=sz:\"a\\u0000b\"\n\"Number\"=dword:0000002a\n"
              "\"Empty\"=sz:\"\"\n\"Long\"=sz:\"" + std::string(520, 'x') + "\"\n\"Fits\"=sz:\"" +
              std::string(519, 'x') + "\"\n");
    // A null value name reads the key's default value, the one written as @ in the hive.
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvanta\\T", nullptr, 0), "default");
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvanta\\T", u"Text", 0), "a");
    // The type is not examined: a number gives its bytes up to the first NUL.
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvanta\\T", u"Number", 0), "*");
    // An empty string is reported like a missing value, so callers cannot tell the two apart.
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvanta\\T", u"Empty", 0), std::nullopt);
    // The limit lies between the two lengths: 519 characters and their terminator fill 520 places,
    // one more does not fit. A longer value is refused, not cut.
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvanta\\T", u"Long", 0), std::nullopt);
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvanta\\T", u"Fits", 0), std::string(519, 'x'));
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvanta\\T", u"Missing", 0), std::nullopt);
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvanta\\None", nullptr, 0), std::nullopt);
}

class LanguageTableTest : public ::testing::Test
{
protected:
    LanguageTableTest() { ClearLanguageTableCacheForTesting(); }
    ~LanguageTableTest() override
    {
        // The test data goes first and the cache last, so no table parsed from that data outlives
        // the test.
        SetLanguageTableDataForTesting(1002, {});
        SetLanguageTableDataForTesting(1001, {});
        ClearLanguageTableCacheForTesting();
    }
};

TEST_F(LanguageTableTest, FallBacks)
{
    struct row
    {
        const char* code;
        const char16_t* updates;
    };
    // An exact code is tried first, and otherwise the first two letters decide, so "de-at" and
    // even "dexyz" give German. Case counts: "DE-DE" is unknown, and so is "pt-br", since
    // Portuguese has only its two full codes. Whatever stays unknown gets English.
    const row rows[] = {
        {"de-de", u"Nach Updates suchen"},  {"de", u"Nach Updates suchen"},   {"de-at", u"Nach Updates suchen"},
        {"dexyz", u"Nach Updates suchen"},  {"pt-BR", u"Verificar atualizações"},
        {"pt-PT", u"Procurar atualizações"}, {"pt-br", u"Check for Updates"}, {"en-us", u"Check for Updates"},
        {"", u"Check for Updates"},         {"DE-DE", u"Check for Updates"},  {"xx-yy", u"Check for Updates"},
        {"d", u"Check for Updates"},        {"fr-fr", u"Rechercher des mises à jour"},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(LookupLocalisedText(r.code, "CUBRA_MID_ORVANTA_ONLINE_UPDATES"), r.updates);
    }
    // The fallback also works key by key: a French table without this text yields the English one.
    // Only a key that English lacks as well gives the "[Missing: ...]" text.
    EXPECT_EQ(LookupLocalisedText("fr-fr", "app.update.now"), u"Update Now");
    EXPECT_EQ(LookupLocalisedText("de", "app.update.now"), u"Jetzt aktualisieren");
    EXPECT_EQ(LookupLocalisedText("de", "nope"), u"[Missing: nope]");
    EXPECT_EQ(LocalisedText(u"pt-BR", "app.update.remind_later"), u"Remind Me Later");
}

TEST_F(LanguageTableTest, EveryTableIsValidAndComplete)
{
    const char* keys[] = {"CUBRA_MID_ORVANTA_ONLINE_UPDATES", "CUBRA_MID_ORVANTA_SUPPORT", "CUBRA_MID_INET_MARKETPLACE",
                          "CUBRA_MID_INET_MORE_DOWNLOADS", "CUBRA_MID_SETTINGS_SERVICE_CHANNEL",
                          "app.update.available.title", "app.update.available.message",
                          "app.update.current.message"};
    for (int id = 1001; id <= 1014; ++id)
    {
        SCOPED_TRACE(id);
        // Parsed directly instead of through LookupLocalisedText, whose fallback to English would
        // hide a key missing from a translation.
        nlohmann::json table = nlohmann::json::parse(LanguageTableData(id));
        for (const char* key : keys)
            EXPECT_TRUE(table.contains(key) && table[key].is_string()) << key;
        // A translation has to keep this placeholder exactly as spelled, braces included.
        EXPECT_NE(table["app.update.available.message"].get<std::string>().find("{Version}"), std::string::npos);
    }
    EXPECT_TRUE(LanguageTableData(1015).empty());
}

TEST_F(LanguageTableTest, BadTablesThrowToTheFrame)
{
    SetLanguageTableDataForTesting(1002, "{\"CUBRA_MID_ORVANTA_SUPPORT\": 5}");
    // The fallback is for absent keys only: a key that is present with a number for its value
    // throws.
    EXPECT_THROW(LookupLocalisedText("de", "CUBRA_MID_ORVANTA_SUPPORT"), nlohmann::json::type_error);
    ClearLanguageTableCacheForTesting();
    // Cut off in the middle, a comment, which the JSON parser rejects by default, and a string
    // with a broken UTF-8 sequence.
    for (const char* bad : {"{\"a\": ", "{\"a\": \"b\" /* c */}", "{\"a\":\"\xC3\"}"})
    {
        SCOPED_TRACE(bad);
        SetLanguageTableDataForTesting(1002, bad);
        // Without this the lookup could answer from the table of the round before and never parse
        // the new data.
        ClearLanguageTableCacheForTesting();
        // Made anew in each round, so the count of one box below belongs to this round alone.
        CapturedCalls calls;
        char16_t* text = GuardedCall<char16_t*>(nullptr, [] {
            return DuplicateWideString(LookupLocalisedText("de", "CUBRA_MID_ORVANTA_SUPPORT"));
        });
        EXPECT_EQ(text, nullptr);
        ASSERT_EQ(calls.boxes.size(), 1u);
        EXPECT_EQ(calls.boxes[0].caption, u"Exception");
    }
    // An empty German table falls back to English.
    SetLanguageTableDataForTesting(1002, "[]");
    ClearLanguageTableCacheForTesting();
    EXPECT_EQ(LookupLocalisedText("de", "CUBRA_MID_ORVANTA_SUPPORT"), u"Contact Support");
}

TEST(OnlineMenuItems, TableAndKeys)
{
    EXPECT_EQ(MenuItemsCount(1), 3);
    EXPECT_EQ(MenuItemsCount(0), 0);
    EXPECT_EQ(MenuItemsCount(2), 0);
    EXPECT_EQ(MenuItemId(1, 0), 11);
    EXPECT_EQ(MenuItemId(1, 1), 1);
    EXPECT_EQ(MenuItemId(1, 2), 17);
    // An index past the end or below zero gives 0 instead of an error, so 0 cannot serve as the id
    // of a real item.
    EXPECT_EQ(MenuItemId(1, 3), 0);
    EXPECT_EQ(MenuItemId(1, -1), 0);
    EXPECT_EQ(MenuItemLocalisationKey(-3), "UNKNOWN_LOCALIZATION_ID_-3");
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest int cannot
    // be written as one negated literal.
    EXPECT_EQ(MenuItemLocalisationKey(-2147483647 - 1), "UNKNOWN_LOCALIZATION_ID_-2147483648");
}
} // namespace
