// The English language file as it is delivered in "lang" beside the program.
#include "base/AppSettings.h"
#include "base/DialogTexts.h"
#include "base/LanguageChoice.h"
#include "base/MenuTexts.h"

#include "LanguageTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace langtest;

#ifndef TVQ_LANG_DIR
#error "TVQ_LANG_DIR names the folder the build copies the language files to"
#endif

namespace
{
// LoadsBesideTheProgram cuts this at its last slash to find the program folder, so the path must
// not end in a slash.
const std::u16string kLangDir = FromUtf8Path(TVQ_LANG_DIR);

// The application object as the program has it: the program folder comes from the program's path.
class ProgramApp : public NAppServices
{
public:
    // SetNGetApp hands back the object it replaces. The destructor reinstates it, so nested
    // application objects must end in the reverse order of their creation.
    ProgramApp() { previous_ = SetNGetApp(this); }
    ~ProgramApp() { SetNGetApp(previous_); }
    NLanguage& GetLanguage() override { return language; }
    NLanguage language;

private:
    NAppServices* previous_ = nullptr;
};

// Loads the delivered file anew for each test, so a test may change language_, as
// IsWhatSaveFileWrites does with its folder.
class EnglishFile : public testing::Test
{
protected:
    void SetUp() override
    {
        language_.Init(kLangDir.c_str(), u"TVQ", u"parovex");
        ASSERT_TRUE(language_.Load(u"en-us"));
        ASSERT_EQ(U16(language_.code), u"en-us");
    }
    NLanguage language_;
};

TEST_F(EnglishFile, LoadsBesideTheProgram)
{
    // A language folder "/x/lang" gives the program path "/x/tvq".
    std::u16string program = kLangDir.substr(0, kLangDir.rfind(u'/')) + u"/tvq";
    SetModuleFileNameForTesting(program);
    WCHAR savedFile[kSettingsLanguageUnits];
    std::copy(std::begin(AppSettings.GeneralLanguageFile), std::end(AppSettings.GeneralLanguageFile),
              savedFile);
    int savedDetected = AppSettings.GeneralDetectedLanguage;
    std::u16string stored = u"xx-xx";
    // The extra unit copies the terminator, so what the array held behind it does not matter.
    std::copy(stored.c_str(), stored.c_str() + stored.size() + 1, AppSettings.GeneralLanguageFile);
    // Marks the code as already detected; otherwise the locale of the machine would replace xx-xx.
    AppSettings.GeneralDetectedLanguage = 1;
    {
        // The inner block ends both objects before the module name and the settings are put back.
        Output output;
        ProgramApp app;
        LoadProgramLanguage(); // no such language: the English fall-back
        EXPECT_TRUE(app.language.initialised);
        EXPECT_EQ(U16(app.language.code), u"en-us");
        EXPECT_EQ(U16(app.language.GetText(u"Header", u"LanguageName", true)), u"English");
        EXPECT_TRUE(output.boxes.empty());
    }
    SetModuleFileNameForTesting(u"");
    std::copy(std::begin(savedFile), std::end(savedFile), AppSettings.GeneralLanguageFile);
    AppSettings.GeneralDetectedLanguage = savedDetected;
}

TEST_F(EnglishFile, HoldsEveryKeyTheProgramAsksFor)
{
    // A set, because several tables may ask for the same pair, which then counts once.
    std::set<std::pair<std::u16string, std::u16string>> asked;
    for (const MenuTextTable* table : MenuTextTables())
        for (const MenuTextEntry& entry : table->entries)
            asked.insert({u"Menu", entry.key});
    for (const MenuListTextTable* table : MenuListTextTables())
        asked.insert({table->section, table->key});
    for (const DialogTextTable* table : DialogTextTables())
    {
        if (table->caption)
            asked.insert({table->section, u"Title"});
        // An entry with its own section overrides the section of its table.
        for (const DialogTextEntry& entry : table->entries)
            asked.insert({entry.section ? entry.section : table->section, entry.key});
    }
    for (const char16_t* key :
         {u"LanguageName", u"LanguageNameLocal", u"Application", u"Author", u"Email", u"Comment"})
        asked.insert({u"Header", key});
    // Guards against empty tables, with which the loop below would pass without checking much.
    EXPECT_GT(asked.size(), 1000u);

    for (const auto& [section, key] : asked)
    {
        // The first section of the name holds it, and its text is not empty.
        EXPECT_TRUE(language_.HasKey(section.c_str(), key.c_str())) << Utf8(section) << " " << Utf8(key);
        EXPECT_FALSE(language_.GetText(section.c_str(), key.c_str(), true).IsEmpty())
            << Utf8(section) << " " << Utf8(key);
    }
}

TEST_F(EnglishFile, ListsHaveTheirItems)
{
    std::vector<NString> items;
    language_.GetTextList(u"Dlg_Browser", u"AudioFolderHeaders", items);
    EXPECT_EQ(items.size(), 13u);
    // The vector still holds the 13 items of the first list; 12 afterwards shows that the call
    // replaces the contents and does not append.
    language_.GetTextList(u"Dlg_Browser", u"SearchFilterDateCBX", items);
    EXPECT_EQ(items.size(), 12u);
}

TEST_F(EnglishFile, EachSectionOnceAndEachKeyOnce)
{
    std::set<std::u16string> names;
    for (const NLanguageSection& s : language_.sections)
    {
        // insert reports false in second for a name already present, which makes a duplicate fail.
        // The key set is new for each section, so the same key may occur in different sections.
        EXPECT_TRUE(names.insert(U16(s.name)).second) << Utf8(U16(s.name));
        std::set<std::u16string> keys;
        for (const NString& key : s.keys)
            EXPECT_TRUE(keys.insert(U16(key)).second) << Utf8(U16(s.name)) << " " << Utf8(U16(key));
    }
}

TEST_F(EnglishFile, IsWhatSaveFileWrites)
{
    TempFolder folder;
    std::string original = ReadBytes(std::filesystem::path(TVQ_LANG_DIR) / "TVQ-en-us.parovex");
    // ReadBytes gives an empty string for a file it cannot open, so a missing file stops the test
    // here.
    ASSERT_GE(original.size(), 2u);
    EXPECT_EQ(original.substr(0, 2), "\xFF\xFE");
    // Redirects the save to the temporary folder, so that the delivered file is not overwritten.
    // The file name stays the same.
    language_.folder = folder.U16Path().c_str();
    ASSERT_TRUE(language_.SaveFile());
    // Comparing to a bool keeps a failure from printing both whole files.
    EXPECT_EQ(ReadBytes(folder.Path() / "TVQ-en-us.parovex") == original, true);
}
} // namespace
