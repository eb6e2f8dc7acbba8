// Older installed versions with a machine hive and a home of the test's own: which versions are
// offered, the default open-with list, and what each import takes over (bookmarks descrambled and
// never doubled, files appended line by line, albums, settings with a skin that has gone).
#include "app/tests/AppTestSupport.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/NRegistry.h"
#include "browser/BrowserAlbumTreeView.h"
#include "browser/FolderHistory.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "settings/OpenWithDefaults.h"
#include "settings/WelcomeImportPage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace
{
// Answers an empty string before the cast to const WCHAR*, so the result does not depend on the
// pointer that cast gives for an empty NString.
std::u16string Text(const NString& text)
{
    return text.IsEmpty() ? std::u16string() : std::u16string(static_cast<const WCHAR*>(text));
}

// Keeps order and duplicates, so comparing the result with an expected vector checks the sequence
// and the count as well as the words.
std::vector<std::u16string> Texts(const std::vector<NString>& list)
{
    std::vector<std::u16string> texts;
    for (const NString& item : list)
        texts.push_back(Text(item));
    return texts;
}

// Points the program path and the machine hive into a private home. Install, Started and
// WriteOlder then lay out what an older version would have left, and the tests call the import
// functions directly, with no window. The settings record and the favourites are globals, so both
// SetUp and TearDown reset them.
class OlderVersions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        Favourites.clear();
        SetModuleFileNameForTesting(Utf8ToUtf16(home.Folder().Native("program/tvq")));
        // The one skin folder that lies beside the program. The settings test relies on it: "Blue"
        // is found here and kept, while "Vanished" has no folder and gives way to "Default".
        std::filesystem::create_directories(home.Folder().Native("program/Skins/Blue"));
        tvqtest::WriteBytes(home.Folder().Native("program/Skins/Blue/Blue.ini"), "[Skin]\n");
        // Only the path is set here. The hive file itself comes from Install, so a test that needs
        // an installer record has to call that first.
        SetMachineHivePathForTesting(Utf8ToUtf16(home.Folder().Native("hklm.reg")).c_str());
    }
    void TearDown() override
    {
        // Flushed first, while the private home still exists: home is a member and is destroyed
        // only after TearDown has returned.
        RegFlushKey(HKEY_CURRENT_USER);
        SetMachineHivePathForTesting(u"");
        SetModuleFileNameForTesting(u"");
        // The open-with test registers a host that is a local of its own body, so the global
        // pointer must not outlive that test.
        SetAppSettingsHost(nullptr);
        ConstructSettingsRecord();
        Favourites.clear();
    }

    // The installer's records: each version's folder under the machine hive, its program file made
    // when asked.
    void Install(const std::vector<std::pair<int, std::string>>& folders, bool makePrograms = true)
    {
        // The whole hive is built as text and replaces the file, so a second call drops the
        // records of the first. For version 18 in /x/v18 the lines are
        // [SOFTWARE\Wow6432Node\Orvanta\Orvanta Vistrel 18] and "AppDir"=sz:"/x/v18".
        std::string hive = "TVQ registry hive 1\n";
        for (const auto& [version, folder] : folders)
        {
            hive += "[SOFTWARE\\Wow6432Node\\Orvanta\\Orvanta Vistrel " + std::to_string(version) + "]\n";
            // The folder goes in exactly as given, with no escaping and with a trailing slash
            // kept.
            hive += "\"AppDir\"=sz:\"" + folder + "\"\n";
            if (makePrograms)
            {
                std::filesystem::create_directories(folder);
                tvqtest::WriteBytes((std::filesystem::path(folder) / "tvq").string(), "#!/bin/sh\n");
            }
        }
        tvqtest::WriteBytes(home.Folder().Native("hklm.reg"), hive + "end\n");
    }
    // The older version's user settings.
    static void Started(int version, const WCHAR* skin = u"Blue")
    {
        // SkinName is the mark that the user has started this version: FindOlderVersionProgram
        // refuses a recorded version that lacks it.
        NRegistry registry(HKEY_CURRENT_USER);
        registry.WriteString(OlderVersionKeyPath(OlderVersionName(version)), u"SkinName", skin);
    }
    // The caller says whether the text is scrambled, and it has to fit what the import expects:
    // bookmarks and albums of version 19 are written scrambled, bookmarks of version 18 plain, and
    // SkinName plain for both.
    static void WriteOlder(int version, const WCHAR* name, const WCHAR* text, bool scrambled)
    {
        NRegistry registry(HKEY_CURRENT_USER);
        const NString key = OlderVersionKeyPath(OlderVersionName(version));
        if (scrambled)
            registry.WriteStringScrambled(key, name, text);
        else
            registry.WriteString(key, name, text);
    }
    // Numbers such as the bookmark count are written plain, also for version 19, where the texts
    // beside them are scrambled.
    static void WriteOlder(int version, const WCHAR* name, int number)
    {
        NRegistry(HKEY_CURRENT_USER).WriteInt(OlderVersionKeyPath(OlderVersionName(version)), name, number);
    }
    // An empty name gives the folder with a trailing slash, and parent_path of that is the folder
    // itself. The styles test uses this to create it.
    std::string OlderFile(int version, const std::string& name) const
    {
        return home.Home() + "/.config/Orvanta/Orvanta Vistrel " + std::to_string(version) + "/" + name;
    }
    std::string CurrentFile(const std::string& name) const { return home.PerUserFolder() + "/" + name; }

    apptest::PrivateHome home;
};

TEST_F(OlderVersions, AVersionIsOfferedWhenItsInstallerRecordedItAndItsUserStartedIt)
{
    // The record of version 19 ends in a slash on purpose: the program found must still be
    // v19/tvq, with a single slash.
    Install({{18, home.Folder().Native("v18")}, {19, home.Folder().Native("v19") + "/"}});
    Started(19);
    // 17 has no record, 18 was never started.
    NString program;
    EXPECT_TRUE(FindOlderVersionProgram(program, 19));
    EXPECT_EQ(Utf16ToUtf8(Text(program)), home.Folder().Native("v19") + "/tvq");
    EXPECT_FALSE(FindOlderVersionProgram(program, 18)) << "no SkinName: not installed for this user";
    EXPECT_FALSE(FindOlderVersionProgram(program, 17));
    // The offered list holds version names in ascending order. Below, 18 comes before 19 although
    // 19 was started first, and 17 stays out because it has settings but no installer record.
    EXPECT_EQ(Texts(OfferedOlderVersions()), (std::vector<std::u16string>{u"Orvanta Vistrel 19"}));

    Started(18);
    Started(17);
    EXPECT_EQ(Texts(OfferedOlderVersions()), (std::vector<std::u16string>{u"Orvanta Vistrel 18", u"Orvanta Vistrel 19"}));

    // A record whose folder has lost its program offers nothing.
    std::filesystem::remove(home.Folder().Native("v19/tvq"));
    // Only the program file was removed. The record and SkinName are still there, so the answer
    // shows that the file itself is looked up.
    EXPECT_FALSE(FindOlderVersionProgram(program, 19));
}

TEST_F(OlderVersions, TheDefaultOpenWithListTakesVersion18TheImageEditorAndTheKnownPrograms)
{
    Install({{18, home.Folder().Native("v18")}});
    Started(18);
    const std::string applications = home.Folder().Native("share/applications");
    std::filesystem::create_directories(applications);
    // Both search paths are narrowed to the test's own folders, so programs installed on the
    // machine that runs the test cannot enter the list.
    tvqtest::ScopedEnv dataDirs("XDG_DATA_DIRS", home.Folder().Native("share"));
    tvqtest::ScopedEnv path("PATH", home.Folder().Native("bin"));
    std::filesystem::create_directories(home.Folder().Native("bin"));
    // Each program gets an executable in bin and a desktop entry whose Exec line names it. The
    // entry's file name may differ from the program's, as with eog and org.gnome.eog.desktop.
    for (const char* name : {"gimp", "eog", "gnome-text-editor"})
    {
        const std::string file = home.Folder().Native(std::string("bin/") + name);
        tvqtest::WriteBytes(file, "#!/bin/sh\n");
        ::chmod(file.c_str(), 0755);
        tvqtest::WriteBytes(applications + "/" + (std::string(name) == "gimp" ? "gimp.desktop"
                                                  : std::string(name) == "eog" ? "org.gnome.eog.desktop"
                                                                              : "org.gnome.TextEditor.desktop"),
                            std::string("[Desktop Entry]\nType=Application\nExec=") + name + " %U\n");
    }
    OpenWithDefaultsHost host;
    // The host has to be in place before LoadSettings, because the list is checked straight after
    // that load.
    SetAppSettingsHost(&host);
    LoadSettings(true);
    const std::string bin = home.Folder().Native("bin/");
    // Four entries: the program of version 18 and the three made above. An assertion, since the
    // lists compared below make no sense with another count.
    ASSERT_EQ(AppSettings.OpenWithCount, 4);
    EXPECT_EQ(Texts(AppSettings.OpenWithPath),
              (std::vector<std::u16string>{Utf8ToUtf16(home.Folder().Native("v18/tvq")), Utf8ToUtf16(bin + "gimp"),
                                           Utf8ToUtf16(bin + "eog"), Utf8ToUtf16(bin + "gnome-text-editor")}));
    // Each description is the file name of its path, so v18/tvq is listed as "tvq".
    EXPECT_EQ(Texts(AppSettings.OpenWithDesc),
              (std::vector<std::u16string>{u"tvq", u"gimp", u"eog", u"gnome-text-editor"}));

    // Nothing installed: the list stays empty.
    std::filesystem::remove_all(applications);
    // The hive now has no version section. The programs in bin are still there, but without their
    // desktop entries they are not found.
    tvqtest::WriteBytes(home.Folder().Native("hklm.reg"), "TVQ registry hive 1\nend\n");
    std::vector<NString> paths;
    EXPECT_FALSE(AddDefaultOpenWithPrograms(paths));
    NString program;
    EXPECT_FALSE(FindPhotoshopPath(program));
}

TEST_F(OlderVersions, BookmarksAreDescrambledForVersion19NeverDoubledAndAMissingOneIsLeftOut)
{
    // One bookmark is saved and the list in memory emptied, so the import has to read the stored
    // list itself before it can notice that "/photos/kept" is already known.
    Favourites = {NString(u"/photos/kept")};
    SaveFavourites();
    Favourites.clear();
    WriteOlder(19, u"BrowserBookmarksCount", 4);
    WriteOlder(19, u"BrowserBookmarks1", u"/photos/kept", true);
    WriteOlder(19, u"BrowserBookmarks2", u"/photos/with blanks", true);
    // The third is missing.
    WriteOlder(19, u"BrowserBookmarks4", u"/photos/last", true);
    const OlderVersionSource source = OlderVersionSourceFor(u"Orvanta Vistrel 19");
    ASSERT_TRUE(source.scrambled);
    // The result is the older version's stored count, not the number added: of four entries one is
    // missing and one is known, so only two are new.
    EXPECT_EQ(ImportOlderBookmarks(source), 4);
    const std::vector<std::u16string> expected{u"/photos/kept", u"/photos/with blanks", u"/photos/last"};
    EXPECT_EQ(Texts(Favourites), expected) << "the stored list read first, then the new ones";
    EXPECT_EQ(ImportOlderBookmarks(source), 4);
    EXPECT_EQ(Texts(Favourites), expected) << "a second import adds nothing";
    // Emptied and loaded again, to show that the import saved the list and did not only change it
    // in memory.
    Favourites.clear();
    LoadFavourites();
    EXPECT_EQ(Texts(Favourites), expected) << "stored at once";

    // Version 18 stored its list plain.
    WriteOlder(18, u"BrowserBookmarksCount", 1);
    WriteOlder(18, u"BrowserBookmarks1", u"/photos/plain", false);
    EXPECT_FALSE(OlderVersionSourceFor(u"Orvanta Vistrel 18").scrambled);
    ImportOlderBookmarks(OlderVersionSourceFor(u"Orvanta Vistrel 18"));
    EXPECT_EQ(Text(Favourites.back()), u"/photos/plain");
}

TEST_F(OlderVersions, AStylesFileIsCopiedOrAppendedWithItsLinesWhole)
{
    const OlderVersionSource source = OlderVersionSourceFor(u"Orvanta Vistrel 18");
    // Without an older file the result is 0, and no empty file may be left behind in the current
    // folder.
    EXPECT_EQ(ImportOlderFile(source, u"EditObjectStyles.ini"), 0) << "no older file";
    EXPECT_FALSE(tvqtest::Exists(CurrentFile("EditObjectStyles.ini")));

    std::filesystem::create_directories(std::filesystem::path(OlderFile(18, "")).parent_path());
    // The value with blanks and the CR LF line ends are there to show that lines are carried over
    // unchanged.
    const std::string older = "[Text]\r\nhLogFont.lfFaceName=Liberation Sans Narrow\r\nColor=255\r\n";
    tvqtest::WriteBytes(OlderFile(18, "EditObjectStyles.ini"), older);
    EXPECT_EQ(ImportOlderFile(source, u"EditObjectStyles.ini"), 1);
    EXPECT_EQ(tvqtest::ReadBytes(CurrentFile("EditObjectStyles.ini")), older) << "no file of its own: a copy";

    // The current file now exists, so the same text is appended after a blank line and a comment
    // naming the version. Sections are not merged: [Text] then stands in the file twice.
    EXPECT_EQ(ImportOlderFile(source, u"EditObjectStyles.ini"), 1);
    EXPECT_EQ(tvqtest::ReadBytes(CurrentFile("EditObjectStyles.ini")),
              older + "\r\n; Imported from Orvanta Vistrel 18:\r\n[Text]\r\nhLogFont.lfFaceName=Liberation Sans Narrow\r\n"
                      "Color=255\r\n");
}

TEST_F(OlderVersions, AlbumsAreAddedToTheStoredOnesAndAnAlbumWithoutFilesIsSkipped)
{
    WriteStoredAlbums({Album{NString(u"Mine"), {NString(u"/photos/a.jpg")}}});
    WriteOlder(19, u"BrowserAlbumsCount", 2);
    WriteOlder(19, u"BrowserAlbums1", u"Holiday", true);
    // Three items are announced but the second is missing, so the album arrives with two files in
    // their stored order.
    WriteOlder(19, u"BrowserAlbums1ItemCount", 3);
    WriteOlder(19, u"BrowserAlbums1Item1", u"/photos/sea one.jpg", true);
    WriteOlder(19, u"BrowserAlbums1Item3", u"/photos/sea three.jpg", true);
    // This album has a name but no item count, so it is left out.
    WriteOlder(19, u"BrowserAlbums2", u"Empty", true);
    const OlderVersionSource source = OlderVersionSourceFor(u"Orvanta Vistrel 19");
    // Again the stored count: 2 is returned although only "Holiday" was added.
    EXPECT_EQ(ImportOlderAlbums(source), 2);
    std::vector<Album> albums = ReadStoredAlbums();
    ASSERT_EQ(albums.size(), 2u);
    EXPECT_EQ(Text(albums[0].Name), u"Mine");
    EXPECT_EQ(Text(albums[1].Name), u"Holiday");
    EXPECT_EQ(Texts(albums[1].Files), (std::vector<std::u16string>{u"/photos/sea one.jpg", u"/photos/sea three.jpg"}));
    // Album names are not compared: a second import adds the album again.
    ImportOlderAlbums(source);
    EXPECT_EQ(ReadStoredAlbums().size(), 3u);
}

TEST_F(OlderVersions, SettingsComeFromTheOlderKeyAndASkinThatHasGoneBecomesDefault)
{
    WriteOlder(18, u"SkinName", u"Vanished", false);
    WriteOlder(18, u"BrowserStyle", 5);
    WriteOlder(18, u"GeneralLanguageFile", u"de-de", false);
    // "Blue" exists, so the "Default" checked below can only come from the import replacing
    // "Vanished".
    AppSettings.SkinName = u"Blue";
    EXPECT_EQ(ImportOlderSettings(OlderVersionSourceFor(u"Orvanta Vistrel 18")), 1);
    EXPECT_EQ(Text(AppSettings.SkinName), u"Default");
    EXPECT_EQ(AppSettings.BrowserStyle, 5);
    EXPECT_EQ(std::u16string(AppSettings.GeneralLanguageFile), u"de-de");

    // A skin that is still beside the program stays.
    WriteOlder(19, u"SkinName", u"Blue", false);
    // Set to another skin first, so "Blue" has to come from the older key.
    AppSettings.SkinName = u"Default";
    ImportOlderSettings(OlderVersionSourceFor(u"Orvanta Vistrel 19"));
    EXPECT_EQ(Text(AppSettings.SkinName), u"Blue");
}
} // namespace
