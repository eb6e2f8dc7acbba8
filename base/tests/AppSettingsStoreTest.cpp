/*
 * Checks how settings travel between the AppSettings record, the registry and an exported ini
 * file. The round-trip tests are driven by the catalogue: they give each row a value unlike its
 * default, save, clear the record, load and compare, with the row's flags deciding what should
 * return. The other tests plant single values through the Store helpers, load, and look at the
 * record, or save and look at the store. AppSettings is global, so each test begins by loading it
 * or by planting values and then loading. Clearing the record between save and load keeps old
 * memory from passing as loaded data.
 */
#include "base/tests/AppSettingsTestSupport.h"

#include "base/NRegistry.h"

#include <gmock/gmock.h>

#include <sstream>

namespace
{

int& NumberOf(const AppSettingDefinition& value, AppSettingsRecord& record)
{
    // The row's field must be an int, as it is for a Number row and for the count of a List row;
    // other kinds would be misread.
    return *static_cast<int*>(value.field(record));
}

// A value unlike the default for every row, so that a row the store forgets to write or read shows up.
void SetDistinctValue(const AppSettingDefinition& value, AppSettingsRecord& record, int seed)
{
    NString tag;
    tag.Format(u"%d", seed);
    switch (value.kind)
    {
    case SettingKind::Number:
        if (value.Has(kSettingClamped))
        {
            // Stays just below the maximum, so the clamp at load does not alter it: with a maximum
            // of 450 the values are 447 to 449.
            NumberOf(value, record) = value.maximum - 1 - seed % 3;
        }
        else if (value.Has(kSettingSavedMaximized))
        {
            // Saving turns a nonzero value into 1, so zero is a value that comes back as it was
            // set while the host's window is not maximized.
            NumberOf(value, record) = 0;
        }
        else
        {
            // Negative numbers too: window positions left of the main screen and font heights are negative.
            NumberOf(value, record) = (seed % 2 ? -1 : 1) * (100000 + seed);
        }
        break;
    // The remainder keeps the value between 1 and 250, so it fits a byte and is never zero.
    case SettingKind::Byte:
        *static_cast<BYTE*>(value.field(record)) = static_cast<BYTE>(1 + seed % 250);
        break;
    case SettingKind::FixedText:
    {
        // The printer's name must not be the placeholder that a load replaces by the system's
        // printer.
        NString text = value.Has(kSettingPrinterName) ? NString(u"Plotter \u00e4") : u"\u00dc-" + tag;
        WCHAR* field = static_cast<WCHAR*>(value.field(record));
        // Cut to leave one unit for the terminator, since short fields cannot hold the whole tag.
        const int length = std::min(text.GetLength(), value.units - 1);
        std::copy(static_cast<const WCHAR*>(text), static_cast<const WCHAR*>(text) + length, field);
        field[length] = 0;
        break;
    }
    // A skin name has to be one whose file exists, or the load would replace it by "Default";
    // other texts carry the seed and letters outside ASCII.
    case SettingKind::Text:
        *static_cast<NString*>(value.field(record)) =
            value.Has(kSettingSkinName) ? NString(u"Blue") : u"Text \u00e4/\u00df " + tag;
        break;
    case SettingKind::ScrambledText:
        *static_cast<NString*>(value.field(record)) = u"/home/\u00fc/Bilder \u65e5 " + tag;
        break;
    case SettingKind::NumberArray:
    {
        int* numbers = static_cast<int*>(value.field(record));
        for (int i = 0; i < value.units; i++)
        {
            // Gives 5, 0, 7, 0, 9 and so on, so neighbouring columns differ and an index shifted
            // by one shows up.
            numbers[i] = i % 2 ? 0 : 5 + i;
        }
        break;
    }
    case SettingKind::List:
    {
        // A row may fill two parallel lists under one count; the second entry is null for a row
        // with a single list.
        std::vector<NString>* lists[] = {value.items(record),
                                         value.secondItems ? value.secondItems(record) : nullptr};
        for (std::vector<NString>* items : lists)
        {
            if (items)
            {
                *items = {u"/media/\u00e4 1 " + tag, u"/srv/two " + tag, u"three \u20ac " + tag};
            }
        }
        // The count is kept apart from the vector and has to agree with the three items above. A
        // row without this field has no count to set.
        if (value.field)
        {
            NumberOf(value, record) = 3;
        }
        break;
    }
    }
}

std::string Describe(const AppSettingDefinition& value, AppSettingsRecord& record)
{
    // Writes the row's value as text, so that rows of different kinds can be compared in one way
    // and a failure prints both values.
    std::ostringstream out;
    switch (value.kind)
    {
    case SettingKind::Number:
        out << NumberOf(value, record);
        break;
    case SettingKind::Byte:
        // Without the cast the stream would print the byte as a character.
        out << int(*static_cast<BYTE*>(value.field(record)));
        break;
    case SettingKind::FixedText:
        out << '"' << Narrow(static_cast<WCHAR*>(value.field(record))) << '"';
        break;
    case SettingKind::Text:
    case SettingKind::ScrambledText:
        out << '"' << Narrow(*static_cast<NString*>(value.field(record))) << '"';
        break;
    case SettingKind::NumberArray:
        for (int i = 0; i < value.units; i++)
        {
            out << static_cast<int*>(value.field(record))[i] << ' ';
        }
        break;
    case SettingKind::List:
        if (value.field)
        {
            // The count is printed beside the items, so a count that disagrees with its vector
            // makes the comparison fail.
            out << NumberOf(value, record) << ':';
        }
        for (const NString& item : *value.items(record))
        {
            out << " \"" << Narrow(item) << '"';
        }
        if (value.secondItems)
        {
            for (const NString& item : *value.secondItems(record))
            {
                out << " \"" << Narrow(item) << '"';
            }
        }
        break;
    }
    return out.str();
}

class AppSettingsStoreTest : public SettingsWorld
{
protected:
    NString IniFile() const { return Path("export.ini"); }

    // Every row set to a distinct value, written by `save`, read back by `load` into a fresh record.
    void ExpectRoundTrip(bool (*save)(const NString&), bool (*load)(const NString&))
    {
        // Loaded from a store that the test has not written to, so this copy holds the defaults
        // that rows excluded from saving must return to.
        ASSERT_TRUE(LoadSettings(true));
        AppSettingsRecord defaults = AppSettings;
        int seed = 1;
        for (const AppSettingDefinition& value : GetAppSettingsCatalogue())
        {
            SetDistinctValue(value, AppSettings, seed++);
        }
        AppSettingsRecord changed = AppSettings;
        for (const AppSettingDefinition& value : GetAppSettingsCatalogue())
        {
            // Guards the test itself: a row whose new value equalled its default would pass even
            // if it were never stored.
            ASSERT_NE(Describe(value, changed), Describe(value, defaults)) << Narrow(value.name);
        }
        ASSERT_TRUE(save(IniFile()));
        // Clears what SetDistinctValue left in memory; otherwise a value that the load skips would
        // still look right.
        ConstructSettingsRecord();
        ASSERT_TRUE(load(IniFile()));

        for (const AppSettingDefinition& value : GetAppSettingsCatalogue())
        {
            // A row that is not saved comes back as its default. One that is saved but not read,
            // or saved as zero, comes back as 0 whatever was set.
            std::string expected = Describe(value, value.Has(kSettingNotSaved) ? defaults : changed);
            if (value.Has(kSettingNotRead) || value.Has(kSettingSavedAsZero))
            {
                expected = "0";
            }
            EXPECT_EQ(Describe(value, AppSettings), expected) << Narrow(value.name);
        }
    }

    // The unusual fallback marks a value that is absent from the store, so a test can tell it from
    // a stored 0 or -1.
    static int StoredInt(const WCHAR* name, int fallback = -12345)
    {
        NRegistry store(HKEY_CURRENT_USER);
        return store.ReadInt(kSettingsKeyPath, name, fallback);
    }

    static NString StoredText(const WCHAR* name)
    {
        NRegistry store(HKEY_CURRENT_USER);
        // Descrambling is switched off, so the caller sees the text exactly as it is stored;
        // "<missing>" stands for an absent value.
        store.scramble = 0;
        NString text;
        store.ReadString(kSettingsKeyPath, name, u"<missing>", text);
        return text;
    }

    static void StoreInt(const WCHAR* name, int number)
    {
        NRegistry store(HKEY_CURRENT_USER);
        // A failed assertion ends only this helper; the calling test is marked as failed but goes
        // on.
        ASSERT_TRUE(store.WriteInt(kSettingsKeyPath, name, number));
    }

    static void StoreText(const WCHAR* name, const WCHAR* text)
    {
        NRegistry store(HKEY_CURRENT_USER);
        ASSERT_TRUE(store.WriteString(kSettingsKeyPath, name, text));
    }

    static void StoreScrambled(const WCHAR* name, const WCHAR* text)
    {
        NRegistry store(HKEY_CURRENT_USER);
        ASSERT_TRUE(store.WriteStringScrambled(kSettingsKeyPath, name, text));
    }

    std::string IniText() const
    {
        // Binary mode keeps the bytes and line ends of the file unchanged.
        std::ifstream file(m_root / "export.ini", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
};

TEST_F(AppSettingsStoreTest, EveryValueRoundTripsThroughTheRegistry)
{
    // The file name is ignored here; the lambdas only give both stores the same signature. They
    // capture nothing, which is what lets them convert to plain function pointers.
    ExpectRoundTrip([](const NString&) { return SaveSettings(true); },
                    [](const NString&) { return LoadSettings(true); });
}

TEST_F(AppSettingsStoreTest, EveryValueRoundTripsThroughAnExportAndImport)
{
    // The switch is false for an export and its import, so scrambled rows travel as plain text and
    // have to be read the same way.
    ExpectRoundTrip([](const NString& file) { return SaveSettings(false, file, kSettingsExportSection); },
                    [](const NString& file) { return LoadSettings(false, file, kSettingsExportSection); });
}

TEST_F(AppSettingsStoreTest, ExportHoldsPathsInPlainTextAndNoToolValues)
{
    // Planted in the registry under a name that the export must not pick up, so its absence from
    // the file below means something.
    StoreInt(u"BatchProcessOutputFormat", 4);
    ASSERT_TRUE(LoadSettings(true));
    AppSettings.LastOpenDir = u"/home/anna/Bilder";
    AppSettings.CopyToDir = {u"/mnt/archive"};
    AppSettings.CopyToDirCount = 1;
    ASSERT_TRUE(SaveSettings(false, IniFile(), kSettingsExportSection));

    const std::string ini = IniText();
    EXPECT_THAT(ini, ::testing::HasSubstr("[TVQ]"));
    EXPECT_THAT(ini, ::testing::HasSubstr("LastOpenDir=/home/anna/Bilder"));
    EXPECT_THAT(ini, ::testing::HasSubstr("CopyToDir1=/mnt/archive"));
    EXPECT_THAT(ini, ::testing::HasSubstr("BrowserThumbnailBorder=5"));
    EXPECT_THAT(ini, ::testing::Not(::testing::HasSubstr("BatchProcessOutputFormat")));
    EXPECT_THAT(ini, ::testing::Not(::testing::HasSubstr("GeneralImageCompareDisplayStyle")));
}

// A failed import must be all or nothing: neither a file with the wrong section nor a missing file
// may touch the record, not even to set defaults.
TEST_F(AppSettingsStoreTest, ImportWithoutTheSectionChangesNothingAndFails)
{
    ASSERT_TRUE(LoadSettings(true));
    AppSettings.SlideShowDelay = 1234;
    AppSettings.LastOpenDir = u"/kept";
    AppSettings.CopyToDir = {u"/a", u"/b"};
    AppSettings.CopyToDirCount = 2;
    const AppSettingsRecord before = AppSettings;

    std::ofstream(m_root / "other.ini") << "[Other]\nSlideShowDelay=99\nLastOpenDir=/elsewhere\n";
    EXPECT_FALSE(LoadSettings(false, Path("other.ini"), kSettingsExportSection));
    EXPECT_FALSE(LoadSettings(false, Path("missing.ini"), kSettingsExportSection));

    // Describe takes a record it could change, so the constant snapshot is copied once more.
    AppSettingsRecord unchanged = before;
    for (const AppSettingDefinition& value : GetAppSettingsCatalogue())
    {
        EXPECT_EQ(Describe(value, AppSettings), Describe(value, unchanged)) << Narrow(value.name);
    }
}

TEST_F(AppSettingsStoreTest, ImportedFileLackingAKeyGivesItsDefault)
{
    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file before the load reads it.
    std::ofstream(m_root / "partial.ini") << "[TVQ]\nSlideShowDelay=3000\n";
    ASSERT_TRUE(LoadSettings(true));
    // Both differ from their defaults, which shows that an import resets the keys its file lacks
    // instead of keeping what is in memory.
    AppSettings.FormatJPGQuality = 40;
    AppSettings.LastSaveDir = u"/somewhere";

    ASSERT_TRUE(LoadSettings(false, Path("partial.ini"), kSettingsExportSection));
    EXPECT_EQ(AppSettings.SlideShowDelay, 3000);
    EXPECT_EQ(AppSettings.FormatJPGQuality, 85);
    EXPECT_EQ(Narrow(AppSettings.LastSaveDir), Narrow(m_host.Environment.PicturesFolder));
}

struct ClampCase
{
    const char16_t* name;
    int stored;
    int loaded;
};

TEST_F(AppSettingsStoreTest, ThumbnailValuesAreClampedAtLoad)
{
    // Widths and heights are held to 80 to 450 and the border to 2 to 16. The cases lie below,
    // above, inside and on the limits: 79 becomes 80, 451 becomes 450, and 16 stays.
    const ClampCase cases[] = {
        {u"BrowserThumbnailWidth", 50, 80},    {u"BrowserThumbnailWidth", 1000, 450},
        {u"BrowserThumbnailWidth", 300, 300},  {u"BrowserThumbnailHeight", 79, 80},
        {u"BrowserThumbnailHeight", 451, 450}, {u"BrowserThumbnailBorder", 0, 2},
        {u"BrowserThumbnailBorder", 40, 16},   {u"BrowserThumbnailBorder", -7, 2},
        {u"BrowserThumbnailBorder", 16, 16},
    };
    for (const ClampCase& c : cases)
    {
        StoreInt(c.name, c.stored);
        ASSERT_TRUE(LoadSettings(true));
        EXPECT_EQ(NumberOf(FindSetting(c.name), AppSettings), c.loaded) << Narrow(c.name) << " " << c.stored;
    }
}

TEST_F(AppSettingsStoreTest, ListCountsAreBoundedAtLoad)
{
    struct ListCase
    {
        const char16_t* countName;
        int stored;
        size_t items;
    };
    // The limits differ by list: 20 recent save folders, 50 copy targets and 49 music files. A
    // negative count gives an empty list, and an oversized one must be cut before items are read,
    // or 2000000000 of them would be asked for.
    const ListCase cases[] = {
        {u"LastSaveDirMRUCount", 35, 20}, {u"LastSaveDirMRUCount", -3, 0},
        {u"LastSaveDirMRUCount", 4, 4},   {u"CopyToDirCount", 2000000000, 50},
        {u"MoveToDirCount", 7, 7},        {u"SlideShowMusicCount", 100000, 49},
    };
    for (const ListCase& c : cases)
    {
        StoreInt(c.countName, c.stored);
        ASSERT_TRUE(LoadSettings(true));
        const AppSettingDefinition& value = FindSetting(c.countName);
        EXPECT_EQ(value.items(AppSettings)->size(), c.items) << Narrow(c.countName) << " " << c.stored;
        // The recent save folders have a stored count but no field for it; there the vector's size
        // is the whole answer.
        if (value.field)
        {
            EXPECT_EQ(NumberOf(value, AppSettings), int(c.items)) << Narrow(c.countName);
        }
    }
    // Items that were never stored take the list's default.
    EXPECT_EQ(Narrow(AppSettings.MoveToDir[6]), Narrow(m_host.Environment.PicturesFolder));
    // The stored counts add up over the loop, so the last load still has 7 move targets and 49
    // music files, and both indexes exist.
    EXPECT_EQ(Narrow(AppSettings.SlideShowMusicPath[0]), "");
}

TEST_F(AppSettingsStoreTest, EmptyOpenWithListIsRebuiltButANegativeCountIsKept)
{
    // The host offers two programs. An absent count and a stored 0 both lead to a list built from
    // them, while -1 means the list is to stay empty.
    m_host.Programs = {{u"/usr/bin/gimp", u"gimp"}, {u"/usr/bin/inkscape", u"inkscape"}};
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(AppSettings.OpenWithCount, 2);
    ASSERT_EQ(AppSettings.OpenWithPath.size(), 2u);
    EXPECT_EQ(Narrow(AppSettings.OpenWithPath[1]), "/usr/bin/inkscape");
    EXPECT_EQ(Narrow(AppSettings.OpenWithDesc[0]), "gimp");

    StoreInt(u"OpenWithCount", 0);
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(AppSettings.OpenWithCount, 2);

    StoreInt(u"OpenWithCount", -1);
    // Reset after the loads that did build the list, so that the zero checked below belongs to the
    // next load alone.
    m_host.OpenWithBuilds = 0;
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(AppSettings.OpenWithCount, -1);
    EXPECT_TRUE(AppSettings.OpenWithPath.empty());
    EXPECT_EQ(m_host.OpenWithBuilds, 0);
    ASSERT_TRUE(SaveSettings(true));
    // The negative count has to survive saving too, or the following start would build the list
    // again.
    EXPECT_EQ(StoredInt(u"OpenWithCount"), -1);

    // A stored item that is missing reads as "ERROR".
    StoreInt(u"OpenWithCount", 1);
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(Narrow(AppSettings.OpenWithPath[0]), "ERROR");
    EXPECT_EQ(Narrow(AppSettings.OpenWithDesc[0]), "ERROR");
}

// Saving a shorter list does not delete the surplus items. The stored count alone decides how many
// are read, so the old fifth item remains in the store but does not return.
TEST_F(AppSettingsStoreTest, AShrunkListLeavesItsOldItemsUnread)
{
    ASSERT_TRUE(LoadSettings(true));
    AppSettings.CopyToDir = {u"/1", u"/2", u"/3", u"/4", u"/5"};
    AppSettings.CopyToDirCount = 5;
    ASSERT_TRUE(SaveSettings(true));
    AppSettings.CopyToDir.resize(2);
    AppSettings.CopyToDirCount = 2;
    ASSERT_TRUE(SaveSettings(true));

    ConstructSettingsRecord();
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(AppSettings.CopyToDirCount, 2);
    EXPECT_EQ(AppSettings.CopyToDir.size(), 2u);
    EXPECT_NE(Narrow(StoredText(u"CopyToDir5")), "<missing>");
}

TEST_F(AppSettingsStoreTest, TheRecentSaveFoldersAreStoredWithTheirLength)
{
    ASSERT_TRUE(LoadSettings(true));
    AppSettings.LastSaveDirMRU = {u"/x", u"/y", u"/z"};
    ASSERT_TRUE(SaveSettings(true));
    // Three folders in the vector give a stored count of 3, though the record has no count that
    // the test could have set.
    EXPECT_EQ(StoredInt(u"LastSaveDirMRUCount"), 3);
}

TEST_F(AppSettingsStoreTest, ValuesThatAreNotSavedKeepWhatTheStoreHolds)
{
    // Planted directly, because a save leaves these rows alone. They are still read at load, so
    // both numbers must reach the record.
    StoreInt(u"GeneralImageCompareDisplayStyle", 2);
    StoreInt(u"EditObjectsShadowOffset", 9);
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(AppSettings.GeneralImageCompareDisplayStyle, 2);
    EXPECT_EQ(AppSettings.EditObjectsShadowOffset, 9);

    AppSettings.GeneralImageCompareDisplayStyle = 1;
    AppSettings.EditObjectsShadowOffset = 1;
    AppSettings.EditObjectsRectangleAlpha = 17;
    AppSettings.EditObjectsLineBezierAlpha = 18;
    AppSettings.EditObjectsArrowBezierAlpha = 19;
    AppSettings.EditObjectsPolyLineAlpha = 20;
    ASSERT_TRUE(SaveSettings(true));

    // The store still has 2 and 9, not the 1 set in memory, so the save did not write these rows.
    EXPECT_EQ(StoredInt(u"GeneralImageCompareDisplayStyle"), 2);
    EXPECT_EQ(StoredInt(u"EditObjectsShadowOffset"), 9);
    EXPECT_EQ(StoredInt(u"EditObjectsRectangleAlpha"), -12345);
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(AppSettings.GeneralImageCompareDisplayStyle, 2);
    // The rectangle's alpha was never stored, so the 17 is lost and the default 255 returns; the
    // three similar alphas below it are saved and keep their values.
    EXPECT_EQ(AppSettings.EditObjectsRectangleAlpha, 255);
    EXPECT_EQ(AppSettings.EditObjectsLineBezierAlpha, 18);
    EXPECT_EQ(AppSettings.EditObjectsArrowBezierAlpha, 19);
    EXPECT_EQ(AppSettings.EditObjectsPolyLineAlpha, 20);
}

TEST_F(AppSettingsStoreTest, SpecialFieldsAreForcedAtLoadOrSave)
{
    // The two splitter flags are written but not read: a stored 1 loads as 0. The active tab is
    // the reverse, read as stored but saved as 0.
    StoreInt(u"BrowserIsSplitterHorizontalLeftHidden", 1);
    StoreInt(u"BrowserIsSplitterHorizontalRightHidden", 1);
    StoreInt(u"BrowserFavouritesActiveTab", 3);
    StoreInt(u"ViewerMaximizeWindow", 0);
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(AppSettings.BrowserIsSplitterHorizontalLeftHidden, 0);
    EXPECT_EQ(AppSettings.BrowserIsSplitterHorizontalRightHidden, 0);
    EXPECT_EQ(AppSettings.BrowserFavouritesActiveTab, 3);
    EXPECT_EQ(AppSettings.ViewerMaximizeWindow, 0);

    AppSettings.BrowserIsSplitterHorizontalLeftHidden = 1;
    ASSERT_TRUE(SaveSettings(true));
    EXPECT_EQ(StoredInt(u"BrowserIsSplitterHorizontalLeftHidden"), 1);
    // This flag became 0 at load and was not changed since, so the save replaces the planted 1.
    EXPECT_EQ(StoredInt(u"BrowserIsSplitterHorizontalRightHidden"), 0);
    EXPECT_EQ(StoredInt(u"BrowserFavouritesActiveTab"), 0);
    EXPECT_EQ(StoredInt(u"ViewerMaximizeWindow"), 0);

    // The record still holds 0 here, so the stored 1 comes from the host's window state.
    m_host.Maximized = true;
    ASSERT_TRUE(SaveSettings(true));
    EXPECT_EQ(StoredInt(u"ViewerMaximizeWindow"), 1);
    m_host.Maximized = false;
    // With the window not maximized the record decides, and any nonzero value is stored as 1, not
    // as the 7 itself.
    AppSettings.ViewerMaximizeWindow = 7;
    ASSERT_TRUE(SaveSettings(true));
    EXPECT_EQ(StoredInt(u"ViewerMaximizeWindow"), 1);
}

TEST_F(AppSettingsStoreTest, ScrambledTextsAreStoredScrambledAndReadBackPlain)
{
    const char16_t* path = u"/home/\u00e9mile/Photos \u65e5\u672c";
    ASSERT_TRUE(LoadSettings(true));
    AppSettings.LastOpenDir = path;
    AppSettings.BrowserLastViewedFile = u"/home/a.jpg";
    AppSettings.SlideShowMusicPath = {u"/music/a.ogg"};
    AppSettings.SlideShowMusicCount = 1;
    // A text of the plain kind, for contrast: it must be stored exactly as set.
    AppSettings.ScanDevice = u"/dev/plain";
    // The online services' keys are secrets: never in the store as they are.
    AppSettings.GeocodingOpenCageKey = u"/home0123456789abcdef0123456789ab";
    AppSettings.UploadApplicationKey = u"/music-k29-0123456789";
    ASSERT_TRUE(SaveSettings(true));

    // The values set above for these names begin with "/home" or "/music", so finding either piece
    // in the raw text would mean it was stored unscrambled. The first check rules out passing
    // merely because nothing was stored.
    for (const char16_t* name : {u"LastOpenDir", u"BrowserLastViewedFile", u"SlideShowMusicPath01",
                                 u"GeocodingOpenCageKey", u"UploadApplicationKey"})
    {
        const std::string raw = Narrow(StoredText(name));
        EXPECT_NE(raw, "<missing>") << Narrow(name);
        EXPECT_EQ(raw.find("/home"), std::string::npos) << Narrow(name) << " is stored as " << raw;
        EXPECT_EQ(raw.find("/music"), std::string::npos) << Narrow(name) << " is stored as " << raw;
    }
    EXPECT_EQ(Narrow(StoredText(u"ScanDevice")), "/dev/plain");

    ConstructSettingsRecord();
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(Narrow(AppSettings.LastOpenDir), Narrow(path));
    EXPECT_EQ(Narrow(AppSettings.BrowserLastViewedFile), "/home/a.jpg");
    ASSERT_EQ(AppSettings.SlideShowMusicPath.size(), 1u);
    EXPECT_EQ(Narrow(AppSettings.SlideShowMusicPath[0]), "/music/a.ogg");
    EXPECT_EQ(Narrow(AppSettings.GeocodingOpenCageKey), "/home0123456789abcdef0123456789ab");

    // Read without the scramble switch, the stored form comes back as it is.
    ASSERT_TRUE(LoadSettings(false));
    EXPECT_NE(Narrow(AppSettings.LastOpenDir), Narrow(path));
}

// Planted unscrambled. Were it descrambled like other stored paths, the folder would come back
// garbled, so a text that matches the default is taken as it is.
TEST_F(AppSettingsStoreTest, AStoredTextEqualToTheDefaultIsNotDescrambled)
{
    StoreText(u"LastSaveDir", m_host.Environment.PicturesFolder);
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(Narrow(AppSettings.LastSaveDir), Narrow(m_host.Environment.PicturesFolder));
}

TEST_F(AppSettingsStoreTest, SkinWithoutItsFileFallsBackToDefault)
{
    struct SkinCase
    {
        const char16_t* stored;
        const char* loaded;
    };
    // "default" is accepted with its case kept and needs no match with "Default". A name with path
    // parts falls back although it leads to the Blue skin, and so does an empty one.
    const SkinCase cases[] = {
        {u"Blue", "Blue"}, {u"Green", "Default"}, {u"default", "default"}, {u"../Skins/Blue", "Default"},
        {u"", "Default"},
    };
    for (const SkinCase& c : cases)
    {
        StoreText(u"SkinName", c.stored);
        ASSERT_TRUE(LoadSettings(true));
        EXPECT_EQ(Narrow(AppSettings.SkinName), c.loaded) << Narrow(c.stored);
    }
}

TEST_F(AppSettingsStoreTest, DefaultPrinterStandsForTheSystemsPrinter)
{
    // Nothing is stored yet, so the name comes from the default, which the load replaces by the
    // host's printer.
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(Narrow(AppSettings.PrinterName), "Office Laser");

    // Written in lower case, because the placeholder is recognised whatever its case.
    StoreText(u"PrinterName", u"defaultprinter");
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(Narrow(AppSettings.PrinterName), "Office Laser");

    StoreText(u"PrinterName", u"Plotter");
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(Narrow(AppSettings.PrinterName), "Plotter");

    // Without a system printer the name stays, to be resolved at a later start.
    m_host.Environment.DefaultPrinter.Empty();
    StoreText(u"PrinterName", u"DefaultPrinter");
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(Narrow(AppSettings.PrinterName), "DefaultPrinter");
}

TEST_F(AppSettingsStoreTest, FontByteMembersKeepTheLowByte)
{
    // 257 is 101 in hexadecimal, so its low byte is 1, and the low byte of -1 is 255. The height
    // is a full int and keeps its sign.
    StoreInt(u"EditObjectsTextHLogFontItalic", 257);
    StoreInt(u"EditObjectsHintHLogFontCharSet", -1);
    StoreInt(u"EditObjectsCalloutHLogFontHeight", -27);
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(AppSettings.EditObjectsTextHLogFont.lfItalic, 1);
    EXPECT_EQ(AppSettings.EditObjectsHintHLogFont.lfCharSet, 255);
    EXPECT_EQ(AppSettings.EditObjectsCalloutHLogFont.lfHeight, -27);
    ASSERT_TRUE(SaveSettings(true));
    // The save writes the narrowed byte back, so the planted 257 is replaced for good.
    EXPECT_EQ(StoredInt(u"EditObjectsTextHLogFontItalic"), 1);
    EXPECT_EQ(StoredInt(u"EditObjectsHintHLogFontCharSet"), 255);
}

TEST_F(AppSettingsStoreTest, FixedTextThatDoesNotFitTakesTheDefault)
{
    // A text too long for its field is refused whole, not cut: the first two take their defaults.
    // The other two, of 31 and 259 units, just fit beside their terminator and come back complete.
    StoreText(u"GeneralLanguageFile", u"de-de-extra");
    StoreText(u"ImportPhotosDstPath", NString(u'x', 300));
    StoreText(u"EditObjectsTextHLogFontFaceName", NString(u'F', 31));
    StoreText(u"BatchRenameFilter", NString(u'y', 259));
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(Narrow(AppSettings.GeneralLanguageFile), "en-us");
    EXPECT_EQ(Narrow(AppSettings.ImportPhotosDstPath), Narrow(m_host.Environment.PicturesFolder));
    EXPECT_EQ(Narrow(AppSettings.EditObjectsTextHLogFont.lfFaceName), std::string(31, 'F'));
    EXPECT_EQ(Narrow(AppSettings.BatchRenameFilter), std::string(259, 'y'));
}

TEST_F(AppSettingsStoreTest, AValueOfTheWrongTypeGivesItsDefault)
{
    // The text "500" is not converted to a number, nor the number 5 to a text; each row behaves as
    // if nothing were stored.
    StoreText(u"SlideShowDelay", u"500");
    StoreInt(u"BatchRenameFilter", 5);
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(AppSettings.SlideShowDelay, 7000);
    EXPECT_EQ(Narrow(AppSettings.BatchRenameFilter), "Photo ### - *");
}

TEST_F(AppSettingsStoreTest, AnOlderVersionsKeyIsReadWhenNamed)
{
    {
        NRegistry store(HKEY_CURRENT_USER);
        ASSERT_TRUE(store.WriteInt(u"Software\\Orvanta\\Orvanta Vistrel 19", u"SlideShowDelay", 4000));
        ASSERT_TRUE(
            store.WriteStringScrambled(u"Software\\Orvanta\\Orvanta Vistrel 19", u"LastOpenDir", u"/old"));
    }
    // The product's own key holds another number, so reading 4000 shows that the named key was
    // used in its place.
    StoreInt(u"SlideShowDelay", 9000);
    ASSERT_TRUE(LoadSettings(true, nullptr, nullptr, u"Software\\Orvanta\\Orvanta Vistrel 19"));
    EXPECT_EQ(AppSettings.SlideShowDelay, 4000);
    EXPECT_EQ(Narrow(AppSettings.LastOpenDir), "/old");
    // Saving always goes to the product's own key.
    ASSERT_TRUE(SaveSettings(true));
    // The 9000 planted in the own key has been overwritten by the value taken from the other key.
    EXPECT_EQ(StoredInt(u"SlideShowDelay"), 4000);
}

TEST_F(AppSettingsStoreTest, ResetRestoresTheDefaultsOfResetValuesOnly)
{
    // Sets values in pairs of similar rows, one covered by the reset and one not, and saves them,
    // since the reset works on the store and then fills the record from it.
    ASSERT_TRUE(LoadSettings(true));
    AppSettings.EditQuickFixToolsEraserColor = 0x123456;
    AppSettings.EditQuickFixToolsFloodFillGradientStyle = 4;
    AppSettings.EditQuickFixToolsShowHelpWindowClone = 0;
    AppSettings.FormatJPGQuality = 50;
    AppSettings.FormatJNGQuality = 51;
    AppSettings.SlideShowTransitionEffect = 3;
    AppSettings.SlideShowMusicPath = {u"/m.ogg"};
    AppSettings.SlideShowMusicCount = 1;
    AppSettings.CopyToDir = {u"/copy"};
    AppSettings.CopyToDirCount = 1;
    AppSettings.EditObjectsArrowBezierLineWeight = 2;
    AppSettings.EditObjectsArrowBezierArrowStyle = 1;
    AppSettings.EditObjectsHintSize = 30;
    AppSettings.EditObjectsTextHLogFont.lfWeight = 100;
    AppSettings.EditObjectsCalloutHLogFont.lfWeight = 900;
    AppSettings.BrowserAudioFolderShowColumn[4] = 0;
    AppSettings.BrowserIsSplitterHorizontalLeftHidden = 1;
    // Six units: the five letters and signs of the code and its terminator.
    std::copy_n(u"de-de", 6, AppSettings.GeneralLanguageFile);
    AppSettings.SkinName = u"Blue";
    ASSERT_TRUE(SaveSettings(true));
    // Planted after the save and straight into the store, so the checks at the end show what the
    // reset itself does with values of the tools.
    StoreText(u"CreateHTMLAlbumTitle", u"Holiday");
    StoreInt(u"EmailFilesWebmailProvider", 2);
    StoreInt(u"BatchProcessOutputFormat", 4);
    // Changed in memory since the last save: discarded by the reset.
    AppSettings.GeneralDetectedLanguage = 1;

    ResetSettings();
    EXPECT_EQ(AppSettings.EditQuickFixToolsEraserColor, 0xFFFFFF);
    EXPECT_EQ(AppSettings.EditQuickFixToolsFloodFillGradientStyle, 1);
    EXPECT_EQ(AppSettings.EditQuickFixToolsShowHelpWindowClone, 0);
    // The JPG quality returns to 85, while the JNG quality, set to 51, is left alone; a row takes
    // part only when it is marked for it.
    EXPECT_EQ(AppSettings.FormatJPGQuality, 85);
    EXPECT_EQ(AppSettings.FormatJNGQuality, 51);
    EXPECT_EQ(AppSettings.SlideShowTransitionEffect, 3);
    EXPECT_EQ(AppSettings.SlideShowMusicCount, 0);
    // The items of a reset list are deleted along with its count, unlike those of a list that was
    // merely saved shorter.
    EXPECT_EQ(Narrow(StoredText(u"SlideShowMusicPath01")), "<missing>");
    EXPECT_EQ(AppSettings.CopyToDirCount, 1);
    EXPECT_EQ(AppSettings.EditObjectsArrowBezierLineWeight, 8);
    EXPECT_EQ(AppSettings.EditObjectsArrowBezierArrowStyle, 1);
    EXPECT_EQ(AppSettings.EditObjectsHintSize, 30);
    EXPECT_EQ(AppSettings.EditObjectsTextHLogFont.lfWeight, 700);
    EXPECT_EQ(AppSettings.EditObjectsCalloutHLogFont.lfWeight, 900);
    EXPECT_EQ(AppSettings.BrowserAudioFolderShowColumn[4], 1);
    // The fallback shows that the value was removed from the store, not overwritten with its
    // default.
    EXPECT_EQ(StoredInt(u"BrowserIsSplitterHorizontalLeftHidden"), -12345);
    EXPECT_EQ(Narrow(AppSettings.GeneralLanguageFile), "de-de");
    EXPECT_EQ(Narrow(AppSettings.SkinName), "Blue");
    EXPECT_EQ(AppSettings.GeneralDetectedLanguage, 0);
    EXPECT_EQ(Narrow(StoredText(u"CreateHTMLAlbumTitle")), "<missing>");
    EXPECT_EQ(StoredInt(u"EmailFilesWebmailProvider"), -12345);
    // Of the three planted tool values, the album title and the webmail provider are gone while
    // this one stays.
    EXPECT_EQ(StoredInt(u"BatchProcessOutputFormat"), 4);
}

TEST_F(AppSettingsStoreTest, AFailedExportIsReported)
{
    // A folder with the name of the export file makes it impossible to write that file, so the
    // save has to return false.
    std::filesystem::create_directories(m_root / "folder.ini");
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_FALSE(SaveSettings(false, Path("folder.ini"), kSettingsExportSection));
}

} // namespace
