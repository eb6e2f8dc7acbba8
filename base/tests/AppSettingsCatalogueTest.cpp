/*
 * Checks the settings catalogue as a table and the values it gives when nothing is stored. The
 * first test needs no store: it walks the rows over a local record and looks for repeated names,
 * shared fields and a changed row count. The fixture tests load through the host in m_host, whose
 * folders and screen resolution feed the defaults, and read the results from the global
 * AppSettings. A default changed in the catalogue has to be changed in the expectations here too.
 */
#include "base/tests/AppSettingsTestSupport.h"

#include <set>

namespace
{

TEST(AppSettingsCatalogueTest, EveryRowHasItsOwnNameAndField)
{
    AppSettingsRecord record{};
    // The record's address range lets the test notice an accessor that returns a pointer outside
    // the record it was given.
    const char* begin = reinterpret_cast<const char*>(&record);
    const char* end = begin + sizeof(record);
    std::set<std::u16string_view> names;
    std::set<const void*> fields;
    int scalarValues = 0;
    for (const AppSettingDefinition& value : GetAppSettingsCatalogue())
    {
        // The insertion reports false for a name already present. Two rows with one name would
        // read and write the same stored value.
        EXPECT_TRUE(names.insert(U16View(value.name)).second) << Narrow(value.name);
        if (value.field)
        {
            const char* field = static_cast<const char*>(value.field(record));
            EXPECT_TRUE(field >= begin && field < end) << Narrow(value.name);
            // Fields and list vectors go into one set of addresses, so a row that was copied
            // without changing its accessor fails here.
            EXPECT_TRUE(fields.insert(field).second) << Narrow(value.name) << " shares a field";
        }
        if (value.kind == SettingKind::List)
        {
            EXPECT_TRUE(fields.insert(value.items(record)).second) << Narrow(value.name);
            // A second list needs its own format for the names of its items, so a row has both or
            // neither.
            EXPECT_EQ(value.secondItems != nullptr, value.secondItemFormat != nullptr) << Narrow(value.name);
        }
        if (value.kind == SettingKind::FixedText)
        {
            // Strictly less, because the terminator takes one of the field's units: a field of 6
            // units can hold a default of 5 at most.
            EXPECT_LT(value.defaultText ? U16View(value.defaultText).size() : 0, size_t(value.units))
                << Narrow(value.name);
        }
        // The number array is left out of this sum and makes up the extra 1 in the total below:
        // 368 scalar rows and 369 rows in all. Adding a row means raising the matching term.
        scalarValues += value.kind == SettingKind::NumberArray ? 0 : 1;
    }
    // 187 values of the application, viewer, browser and tools (the list counts among them), the four
    // web map bases, the ten of the online services, the maker's web address, 124 editor defaults and 42
    // font members; and the thirteen audio-folder columns.
    EXPECT_EQ(scalarValues, 187 + 4 + 10 + 1 + 124 + 42);
    EXPECT_EQ(GetAppSettingsCatalogue().size(), size_t(187 + 4 + 10 + 1 + 124 + 42 + 1));
}

// The name of a row and the number expected in its int field after a load from an empty key.
struct DefaultCase
{
    const char16_t* name;
    int number;
};

class AppSettingsDefaultsTest : public SettingsWorld
{
};

TEST_F(AppSettingsDefaultsTest, AFreshKeyGivesTheCataloguesDefaults)
{
    ASSERT_TRUE(LoadSettings(true));
    const DefaultCase numbers[] = {
        {u"BrowserStyle", 6},
        {u"SlideShowDelay", 7000},
        {u"FormatJP2Quality", 30},
        {u"FormatJPGQuality", 85},
        {u"FormatJNGQuality", 85},
        {u"FormatJXLQuality", 85},
        {u"FormatJXRQuality", 85},
        {u"FormatWEBPQuality", 85},
        {u"CreateNewImageWidth", 1280},
        {u"CreateNewImageHeight", 800},
        {u"FindDoubleImagesSimilarity", 80},
        {u"ExtractFramesResizeCustomW", 320},
        {u"ExtractFramesResizeCustomH", 240},
        {u"ViewerClrBackground", 0xAFD8D8},
        {u"PhotoMergeColorBackground", 0x5EB9FF},
        {u"GeneralGroupOrder", 2},
        {u"LastSaveFilter", 6},
        {u"EditObjectsTextSize", 20},
        {u"EditObjectsTextColor", 0xFFFFFF},
        {u"EditObjectsTextOutline1Weight", 4},
        {u"EditObjectsTextOutline2Weight", 4},
        {u"EditObjectsRectangleBorderColor", 0x0000FF},
        {u"EditObjectsRectangleLineWeight", 3},
        {u"EditObjectsRectangleCorner", 9},
        {u"EditObjectsShadowDirection", 316},
        {u"EditObjectsPencilAlpha", 220},
        {u"EditObjectsHintFillColor", 0x02E89B},
        {u"EditQuickFixToolsReplaceColorNewColor", 0xFF8000},
        {u"BrowserThumbnailWidth", 144},
        {u"BrowserThumbnailHeight", 144},
        {u"BrowserThumbnailBorder", 5},
        {u"BrowserFolderViewW", 275},
        {u"BrowserFileInfoH", 350},
        {u"BrowserContentViewX", 832},
        {u"BrowserWindowW", 1600},
        {u"BrowserWindowH", 900},
        {u"BrowserClrBackground", 0x00E0D0C0},
        {u"BrowserIsSplitterHorizontalLeftHidden", 0},
        {u"SlideShowMusicCount", 0},
        {u"CopyToDirCount", 0},
        {u"OpenWithCount", 0},
    };
    for (const DefaultCase& c : numbers)
    {
        // The cast is right only for rows whose field is an int: plain numbers and the counts of
        // lists. A text or byte row added to the table would be misread.
        EXPECT_EQ(*static_cast<int*>(FindSetting(c.name).field(AppSettings)), c.number) << Narrow(c.name);
    }
    for (int column : AppSettings.BrowserAudioFolderShowColumn)
    {
        EXPECT_EQ(column, 1);
    }

    // These defaults are not constants: they come from the folders of the test host, so the
    // expectations are built from the same source.
    const std::string pictures = Narrow(m_host.Environment.PicturesFolder);
    const std::string appData = Narrow(m_host.Environment.AppDataFolder);
    EXPECT_EQ(Narrow(AppSettings.GeneralLanguageFile), "en-us");
    EXPECT_EQ(Narrow(AppSettings.SkinName), "Default");
    EXPECT_EQ(Narrow(AppSettings.BatchRenameFilter), "Photo ### - *");
    EXPECT_EQ(Narrow(AppSettings.LastOpenDir), pictures);
    EXPECT_EQ(Narrow(AppSettings.LastSaveDir), pictures);
    EXPECT_EQ(Narrow(AppSettings.BrowserszStartUpFolder), pictures);
    EXPECT_EQ(Narrow(AppSettings.ImportPhotosDstPath), pictures);
    EXPECT_EQ(Narrow(AppSettings.ScanOutputDirectory), pictures + "/TVQ Scan");
    EXPECT_EQ(Narrow(AppSettings.BrowserCacheBaseFolder), appData);
    EXPECT_EQ(Narrow(AppSettings.PhotoBackupBaseFolder), appData);
    EXPECT_EQ(Narrow(AppSettings.BrowserLastViewedFile), "");
    EXPECT_EQ(Narrow(AppSettings.ImportPhotosSubFolderCustom), "");
    EXPECT_TRUE(AppSettings.LastSaveDirMRU.empty());

    EXPECT_EQ(Narrow(AppSettings.EditObjectsTextHLogFont.lfFaceName), "Verdana");
    EXPECT_EQ(AppSettings.EditObjectsTextHLogFont.lfWeight, 700);
    EXPECT_EQ(Narrow(AppSettings.EditObjectsHintHLogFont.lfFaceName), "Verdana");
    EXPECT_EQ(AppSettings.EditObjectsHintHLogFont.lfWeight, 400);
    EXPECT_EQ(Narrow(AppSettings.EditObjectsCalloutHLogFont.lfFaceName), "Arial");
    EXPECT_EQ(AppSettings.EditObjectsCalloutHLogFont.lfWeight, 400);
    EXPECT_EQ(AppSettings.EditObjectsCalloutHLogFont.lfItalic, 0);
}

TEST_F(AppSettingsDefaultsTest, LengthsGivenAt96DpiAreScaled)
{
    // 144 dpi is one and a half times 96. The thumbnail's 144 becomes 216, and the folder view's
    // 275 becomes 412.5, which is cut to 412.
    m_host.Environment.Dpi = 144;
    ASSERT_TRUE(LoadSettings(true));
    EXPECT_EQ(AppSettings.BrowserThumbnailWidth, 216);
    EXPECT_EQ(AppSettings.BrowserThumbnailHeight, 216);
    EXPECT_EQ(AppSettings.BrowserFolderViewW, 412);
    EXPECT_EQ(AppSettings.BrowserFolderViewH, 600);
    EXPECT_EQ(AppSettings.BrowserFileInfoH, 525);
    EXPECT_EQ(AppSettings.BrowserFileInfoW, 600);
    // The thumbnail clamp applies to a scaled default as well.
    m_host.Environment.Dpi = 480;
    ASSERT_TRUE(LoadSettings(true));
    // At 480 dpi the factor is 5, so 144 would become 720; the upper limit of 450 holds it back.
    EXPECT_EQ(AppSettings.BrowserThumbnailWidth, 450);
}

TEST_F(AppSettingsDefaultsTest, TheBuiltInHostTakesTheShellsFolders)
{
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", m_root.c_str(), 1);
    // Removed first, so that finding the folder afterwards proves the load created it.
    std::filesystem::remove(m_root / "Pictures");
    SetAppSettingsHost(nullptr);
    const bool loaded = LoadSettings(true);
    // Restored before the assertion, because a failing ASSERT_TRUE leaves the test at once and
    // later tests would run with the changed HOME.
    setenv("HOME", oldHome.c_str(), 1);
    ASSERT_TRUE(loaded);

    // Pictures comes from the user-dirs file and is created when missing; application data is the
    // configuration folder.
    EXPECT_EQ(Narrow(AppSettings.LastOpenDir), (m_root / "Pictures").string());
    EXPECT_TRUE(std::filesystem::is_directory(m_root / "Pictures"));
    EXPECT_EQ(Narrow(AppSettings.BrowserCacheBaseFolder), (m_root / "config").string());
    EXPECT_EQ(Narrow(AppSettings.PrinterName), "DefaultPrinter");
    EXPECT_EQ(AppSettings.BrowserThumbnailWidth, 144);
}

TEST_F(AppSettingsDefaultsTest, TheRecordStartsEmpty)
{
    // The load fills the record with defaults that are not zero, so the zeros below can come only
    // from ConstructSettingsRecord.
    ASSERT_TRUE(LoadSettings(true));
    ConstructSettingsRecord();
    EXPECT_EQ(AppSettings.SlideShowDelay, 0);
    EXPECT_TRUE(AppSettings.SkinName.IsEmpty());
    EXPECT_EQ(AppSettings.GeneralLanguageFile[0], 0);
    EXPECT_TRUE(AppSettings.OpenWithPath.empty());
}

} // namespace
