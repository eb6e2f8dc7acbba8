/*
 * Checks how a language code is derived from the locale variables and how a stored code leads to a
 * loaded language file. A test writes tiny files into the "lang" folder of its temporary program
 * folder, sets the environment and two fields of the global AppSettings, then calls the choosing
 * or loading function. It compares the code left in the setting with the code and text of the
 * language loaded, since these may differ. The environment and AppSettings belong to the whole
 * process, so the fixture saves them before the test and puts them back afterwards.
 */
#include "base/LanguageChoice.h"
#include "base/AppSettings.h"

#include "LanguageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace langtest;

namespace
{
// Sets the locale variables and the two language settings for one test and restores them.
class LanguageChoice : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
        {
            const char* value = std::getenv(kNames[i]);
            // An unset variable is kept apart from an empty one so that TearDown can unset it
            // again. The text is copied because a later setenv may invalidate the pointer from
            // getenv.
            saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        std::copy(std::begin(AppSettings.GeneralLanguageFile), std::end(AppSettings.GeneralLanguageFile),
                  savedFile_);
        savedDetected_ = AppSettings.GeneralDetectedLanguage;
        app_.programFolder = folder_.U16Path();
        SetModuleFileNameForTesting(folder_.U16Path() + u"/tvq"); // the library log goes there
    }
    void TearDown() override
    {
        // Members are destroyed after TearDown, so the log path is dropped while its folder still
        // exists.
        SetModuleFileNameForTesting(u"");
        for (int i = 0; i < 3; ++i)
            Put(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
        std::copy(std::begin(savedFile_), std::end(savedFile_), AppSettings.GeneralLanguageFile);
        AppSettings.GeneralDetectedLanguage = savedDetected_;
    }
    // A null value removes the variable; an existing value is overwritten.
    static void Put(const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    static void Locale(const char* all, const char* messages, const char* lang)
    {
        Put("LC_ALL", all);
        Put("LC_MESSAGES", messages);
        Put("LANG", lang);
    }
    // The code "de-de" gives lang/TVQ-de-de.parovex with a single key. Giving each file its own
    // name lets LoadedName tell which one was loaded.
    void LanguageFile(const char* code, const char16_t* name)
    {
        WriteBytes(folder_.Path() / "lang" / (std::string("TVQ-") + code + ".parovex"),
                   LittleEndian(std::u16string(u"[Header]\r\nLanguageName=") + name + u"\r\n"));
    }
    // The array is zeroed first, so a short code is terminated and leaves no rest of a longer one.
    // The code must be shorter than the array. With detected 0 the loader behaves as on a first
    // start, with 1 as on a later one.
    void Settings(const char16_t* code, int detected)
    {
        std::u16string text(code);
        std::fill(std::begin(AppSettings.GeneralLanguageFile), std::end(AppSettings.GeneralLanguageFile),
                  u'\0');
        std::copy(text.begin(), text.end(), AppSettings.GeneralLanguageFile);
        AppSettings.GeneralDetectedLanguage = detected;
    }
    std::u16string LoadedName() { return U16(app_.language.GetText(u"Header", u"LanguageName", true)); }

    // Destruction runs in reverse: output_ gives back the message box handler, app_ the previous
    // application object, and the folder goes last.
    TempFolder folder_;
    TestApp app_;
    Output output_;

private:
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved_[3];
    WCHAR savedFile_[kSettingsLanguageUnits];
    int savedDetected_ = 0;
};

TEST_F(LanguageChoice, CodeOfTheSystemLocale)
{
    struct Case
    {
        const char* all;
        const char* messages;
        const char* lang;
        std::u16string code;
    };
    // LC_ALL wins over LC_MESSAGES, which wins over LANG: the second row sets all three and
    // expects the code of fr_CA. Encoding and modifier are dropped, "C" and "POSIX" count as
    // en-us, and a name that is no locale gives an empty code.
    const Case cases[] = {
        {nullptr, nullptr, "de_AT.UTF-8", u"de-at"},
        {"fr_CA.UTF-8", "it_IT", "de_AT.UTF-8", u"fr-ca"},
        {nullptr, "it_IT@euro", "de_AT.UTF-8", u"it-it"},
        {nullptr, nullptr, "de", u"de"}, // no territory: no "-"
        {nullptr, nullptr, "C", u"en-us"},
        {"POSIX", nullptr, nullptr, u"en-us"},
        {nullptr, nullptr, "/not/a/locale", u""},
    };
    for (const Case& c : cases)
    {
        Locale(c.all, c.messages, c.lang);
        EXPECT_EQ(U16(LcidToLanguageCode(GetSystemDefaultLCID())), c.code) << (c.lang ? c.lang : "-");
    }
}

TEST(LanguageCodes, ScriptAndDirection)
{
    // Codes are matched whole and in lower case: "he" and "HE-IL" are not right-to-left, and
    // "RU-RU" counts as Latin.
    for (const char16_t* code : {u"he-il", u"ar-sa", u"fa-ir"})
        EXPECT_TRUE(IsRightToLeftLanguage(code)) << Utf8(code);
    // The cast gives the null entry the same type as the literals, without which the list has no
    // common element type.
    for (const char16_t* code : {u"HE-IL", u"he", u"de-de", u"", static_cast<const char16_t*>(nullptr)})
        EXPECT_FALSE(IsRightToLeftLanguage(code));
    for (const char16_t* code : {u"zh-cn", u"zh-tw", u"uk-ua", u"ru-ru", u"ko-kr", u"hy-am", u"he-il",
                                 u"el-gr", u"bg-bg", u"ar-sa", u"fa-ir"})
        EXPECT_FALSE(IsLatinScriptLanguage(code)) << Utf8(code);
    for (const char16_t* code : {u"de-de", u"en-us", u"RU-RU", u"ja-jp", u""})
        EXPECT_TRUE(IsLatinScriptLanguage(code)) << Utf8(code);
}

TEST_F(LanguageChoice, FirstStartTakesTheLocaleAndKeepsItWithoutAFile)
{
    LanguageFile("en-us", u"English");
    Locale(nullptr, nullptr, "de_DE.UTF-8");
    // Detected is 0, so the stored en-us gives way to the locale's de-de. That code stays in the
    // setting although only the English file exists and is loaded.
    Settings(u"en-us", 0);
    LoadProgramLanguage();
    EXPECT_EQ(std::u16string(AppSettings.GeneralLanguageFile), u"de-de");
    EXPECT_EQ(AppSettings.GeneralDetectedLanguage, 1);
    EXPECT_EQ(U16(app_.language.code), u"en-us");
    EXPECT_EQ(LoadedName(), u"English");
    EXPECT_TRUE(output_.boxes.empty());
}

TEST_F(LanguageChoice, FirstStartFindsAnotherCountryButNoDialect)
{
    LanguageFile("en-us", u"English");
    // Shares the prefix "de-" with the wanted de-at but names no country, so de-de must be taken
    // instead.
    LanguageFile("de-platt", u"Platt");
    LanguageFile("de-de", u"Deutsch");
    Locale(nullptr, nullptr, "de_AT.UTF-8");
    Settings(u"en-us", 0);
    LoadProgramLanguage();
    EXPECT_EQ(std::u16string(AppSettings.GeneralLanguageFile), u"de-at");
    EXPECT_EQ(U16(app_.language.code), u"de-de");
    EXPECT_EQ(LoadedName(), u"Deutsch");
}

TEST_F(LanguageChoice, LaterStartsKeepTheStoredCode)
{
    LanguageFile("en-us", u"English");
    LanguageFile("fr-ca", u"Français");
    LanguageFile("de-de", u"Deutsch");
    // This locale has a matching file, yet it must not be used: with detected 1 only the stored
    // code counts.
    Locale(nullptr, nullptr, "de_DE.UTF-8");
    Settings(u"fr-fr", 1); // its file was deleted: another country of the language
    LoadProgramLanguage();
    EXPECT_EQ(std::u16string(AppSettings.GeneralLanguageFile), u"fr-fr");
    EXPECT_EQ(U16(app_.language.code), u"fr-ca");

    UnloadProgramLanguage();
    EXPECT_FALSE(app_.language.initialised);
    // No Italian file exists, so the result is the English fall-back and not the locale's de-de.
    Settings(u"it-it", 1);
    LoadProgramLanguage();
    EXPECT_EQ(U16(app_.language.code), u"en-us");
}

TEST_F(LanguageChoice, DetectedCodeIsCutToTheSetting)
{
    LanguageFile("en-us", u"English");
    // The language part alone has eight letters; the setting takes the first seven, and the cut
    // code matches no file.
    Locale(nullptr, nullptr, "abcdefgh_XY");
    Settings(u"en-us", 0);
    LoadProgramLanguage();
    EXPECT_EQ(std::u16string(AppSettings.GeneralLanguageFile), u"abcdefg");
    EXPECT_EQ(U16(app_.language.code), u"en-us");
}

TEST_F(LanguageChoice, NoLanguageFolderTellsTheUserOnce)
{
    Locale(nullptr, nullptr, "en_US.UTF-8");
    Settings(u"en-us", 1);
    LoadProgramLanguage();
    // Comparing the whole list also proves that there was just one box.
    EXPECT_EQ(output_.boxes, (std::vector<std::u16string>{u"Failed load en-us fall-back language?!?"}));
    EXPECT_FALSE(app_.language.initialised);
    EXPECT_EQ(U16(app_.language.GetText(u"Menu", u"File", true)), u"");
}

TEST_F(LanguageChoice, OtherWaysOfChoosing)
{
    LanguageFile("en-us", u"English");
    LanguageFile("de-ch", u"Schweiz");
    std::u16string lang = folder_.U16Path() + u"/lang";
    Locale(nullptr, nullptr, "de_AT.UTF-8");
    EXPECT_EQ(U16(ChooseStoredLanguageCode(lang.c_str(), u"TVQ", u"parovex", u"en-us")), u"en-us");
    // it-it has no file, so the locale decides: de-at is missing too, and de-ch is another country
    // of German.
    EXPECT_EQ(U16(ChooseStoredLanguageCode(lang.c_str(), u"TVQ", u"parovex", u"it-it")), u"de-ch");
    Locale(nullptr, nullptr, "de_CH.UTF-8");
    EXPECT_EQ(U16(ChooseStoredLanguageCode(lang.c_str(), u"TVQ", u"parovex", u"it-it")), u"de-ch");
    Locale(nullptr, nullptr, "pt_BR.UTF-8");
    // Neither a stored code nor a file for Portuguese leaves en-us.
    EXPECT_EQ(U16(ChooseStoredLanguageCode(lang.c_str(), u"TVQ", u"parovex", nullptr)), u"en-us");

    // ChooseLanguageCode takes no folder or file name, so the application's language must be given
    // them first. No file has to be loaded for the choice.
    app_.language.Init(lang.c_str(), u"TVQ", u"parovex");
    Locale(nullptr, nullptr, "de_AT.UTF-8");
    EXPECT_EQ(U16(ChooseLanguageCode()), u"de-ch");
    Locale(nullptr, nullptr, "en_US.UTF-8");
    EXPECT_EQ(U16(ChooseLanguageCode()), u"en-us");
    Locale(nullptr, nullptr, "ja_JP.UTF-8");
    EXPECT_EQ(U16(ChooseLanguageCode()), u"en-us");
}
} // namespace
