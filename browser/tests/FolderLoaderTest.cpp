// The folder loader over a folder of its own: records, places from a stand-in geocoder, group
// subtitles, content classes and hashes from a stand-in vision library, checksums, its waits, its
// stop and what a later run takes up again.
#include "browser/FolderLoader.h"
#include "browser/GroupDisplay.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/NCrc32.h"
#include "browser/CBrowserCache.h"
#include "browser/tests/BrowserTestSupport.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/tests/ControlTestSupport.h"
#include "platform/kernel/Utf.h"
#include "platform/user/KeyboardState.h"
#include "platform/user/Message.h"
#include "ui/NWinApp.h"
#include "ui/tests/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::u16string Wide(const fs::path& path)
{
    return Utf8ToUtf16(path.string().c_str());
}

// Answers by latitude what a test recorded; counts every request.
struct RecordedPlaces
{
    struct Answer
    {
        std::vector<std::u16string> fields; // country, state, city, street, house number
        bool ok = true;
        int badBefore = 0; // malformed answers before a good one
    };
    std::map<int, Answer> answers; // by whole degrees of latitude
    std::atomic<int> requests{0};
    std::atomic<int> sessions{0};
    std::map<int, int> seen;
    std::mutex lock;
};

class RecordedGeocoder : public LoaderGeocoder
{
public:
    explicit RecordedGeocoder(RecordedPlaces& places) : places(places) { ++places.sessions; }
    bool Ready() const override { return true; }
    void RenewHandle() override { handle = true; }
    void ReleaseHandle() override { handle = false; }
    bool ReverseGeocode(double latitude, double, NString& country, NString& state, NString& city, NString& street,
                        NString& houseNumber, int service, unsigned& badAnswers) override
    {
        ++places.requests;
        NString* outs[] = {&country, &state, &city, &street, &houseNumber};
        for (NString* out : outs)
            *out = u"--";
        EXPECT_TRUE(handle);
        EXPECT_EQ(service, 1);
        std::lock_guard<std::mutex> guard(places.lock);
        const int key = static_cast<int>(latitude);
        const auto found = places.answers.find(key);
        if (found == places.answers.end() || !found->second.ok)
            return false;
        if (places.seen[key]++ < found->second.badBefore)
        {
            ++badAnswers;
            return false;
        }
        for (size_t i = 0; i < found->second.fields.size() && i < 5; ++i)
            *outs[i] = found->second.fields[i].c_str();
        return true;
    }

private:
    RecordedPlaces& places;
    bool handle = false;
};

class FolderLoaderTest : public cctest::ControlTest
{
protected:
    void SetUp() override
    {
        cctest::ControlTest::SetUp();
        saved = AppSettings;
        RegisterBuiltInFormats();
        program = std::make_unique<uitest::ProgramFolder>();
        app = std::make_unique<NWinApp>(nullptr, 0, NString(u"tvq-loader-test"));
        browsertest::LoadListTexts(app->GetLanguage());
        AppSettings.BrowserThumbnailWidth = 100;
        AppSettings.BrowserThumbnailHeight = 100;
        AppSettings.BrowserThumbnailBorder = 5;
        AppSettings.BrowserCacheCompressionType = kCachePayloadRaw;
        AppSettings.GeoLocationEnabled = 0;
        AppSettings.GeneralSortOrder = 0;
        AppSettings.GeneralSortAscending = 1;
        folder = program->root / "photos";
        fs::create_directories(folder);
        cache.SetBaseFolder(Wide(program->root / "cache").c_str());
        ASSERT_TRUE(cache.Open());
        list.SetThumbnailCache(&cache);
        list.PrepareProduction(6);
        MainHwnd = parent_;
        LoaderStopRequested = false;

        services.pause = [this](DWORD milliseconds)
        {
            std::lock_guard<std::mutex> guard(lock);
            pauses.push_back(milliseconds);
        };
        services.geocoder = [this] { return std::make_unique<RecordedGeocoder>(places); };
        services.loadVision = [](HMODULE* module)
        {
            static int stand_in;
            *module = reinterpret_cast<HMODULE>(&stand_in);
            return true;
        };
        services.freeVision = [](HMODULE) {};
        services.classify = [this](HMODULE, NImage&, BYTE& photoClass)
        {
            ++classified;
            photoClass = 8;
            return true;
        };
        const FolderLoaderServices program = DefaultFolderLoaderServices();
        services.decode = [this, decode = program.decode](const WCHAR* path, NImage& picture)
        {
            {
                std::lock_guard<std::mutex> guard(lock);
                decoded.push_back(path);
            }
            return decode(path, picture);
        };
    }
    void TearDown() override
    {
        list.Destroy();
        cache.Close();
        delete[] FileList;
        delete[] SubfolderList;
        FileList = SubfolderList = nullptr;
        FileCount = SubfolderCount = 0;
        MainHwnd = nullptr;
        LoaderStopRequested = false;
        tvq::user::SetAsyncKey(VK_LBUTTON, false);
        AppSettings = saved;
        app.reset();
        program.reset();
        cctest::ControlTest::TearDown();
    }

    void Picture(const std::string& name, COLORREF colour, int width = 40, int height = 30)
    {
        NImage image(width, height, 24, colour);
        image.FillRect(0, 0, width / 2, height, 0xFFFFFF - colour);
        ASSERT_EQ(SaveImageFile(&image, Wide(folder / name).c_str(), kFileTypePNG, nullptr), 0);
    }
    void Bytes(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    // FileList of the folder's files in the order given.
    void List(const std::vector<std::string>& names)
    {
        FileCount = static_cast<int>(names.size());
        FileList = new FileEntry[names.size()];
        for (size_t i = 0; i < names.size(); ++i)
        {
            const std::u16string path = Wide(folder / names[i]);
            std::copy(path.begin(), path.end(), FileList[i].Path);
            FileList[i].Size = fs::is_regular_file(folder / names[i]) ? fs::file_size(folder / names[i]) : 1;
            FileList[i].LastWriteTime = {static_cast<DWORD>(1000 + i), 0x01DB0000};
        }
    }
    void Run() { RunFolderLoader(list, std::stop_token(), services); }
    // Whether the run asked the main window for the cache's upkeep (taken off the queue).
    bool AskedForUpkeep()
    {
        MSG msg;
        bool asked = false;
        while (PeekMessageW(&msg, parent_, WM_APP_CACHEMAINTENANCE, WM_APP_CACHEMAINTENANCE, PM_REMOVE))
            asked = true;
        return asked;
    }
    CacheRecord Record(int d)
    {
        SectionLock guard(list.ListLock);
        int record = -1;
        EXPECT_TRUE(cache.FindRecord(FileList[d].Path, FileList[d].LastWriteTime, FileList[d].Size, record));
        return record >= 0 ? cache.Records[static_cast<size_t>(record)] : CacheRecord{};
    }
    void SetLocation(int d, const std::u16string& text)
    {
        SectionLock guard(list.ListLock);
        int record = -1;
        ASSERT_TRUE(cache.FindRecord(FileList[d].Path, FileList[d].LastWriteTime, FileList[d].Size, record));
        cache.Records[static_cast<size_t>(record)].LocationText = text.c_str();
    }
    static std::u16string Location(const CacheRecord& r)
    {
        return r.LocationText.IsEmpty() ? u"" : static_cast<const WCHAR*>(r.LocationText);
    }
    DWORD FastChecksum(const std::string& name)
    {
        NCrc32 crc;
        crc.Init();
        uint32_t value = 0;
        EXPECT_EQ(crc.OfFileFast(Wide(folder / name).c_str(), value), 0u);
        return value;
    }

    AppSettingsRecord saved;
    std::unique_ptr<uitest::ProgramFolder> program;
    std::unique_ptr<NWinApp> app;
    fs::path folder;
    CBrowserCache cache;
    BrowserListView list;
    FolderLoaderServices services;
    RecordedPlaces places;
    std::mutex lock;
    std::vector<DWORD> pauses;
    std::vector<std::u16string> decoded;
    std::atomic<int> classified{0};
};

TEST_F(FolderLoaderTest, ASecondRunDecodesNothingAndAsksForTheCacheUpkeep)
{
    Picture("a.png", RGB(200, 30, 30));
    Picture("b.png", RGB(30, 200, 30));
    Bytes("c.mp3", std::string(5000, '\x55'));
    Bytes("d.jpg", "not a picture at all");
    List({"a.png", "b.png", "c.mp3", "d.jpg"});

    Run();
    EXPECT_TRUE(AskedForUpkeep());
    EXPECT_EQ(list.ThumbnailsMade.load(), 4);
    // The sound is classed without being decoded; the broken file is decoded once and fails.
    const std::vector<std::u16string> expected = {FileList[0].Path, FileList[1].Path, FileList[3].Path};
    EXPECT_EQ(decoded, expected);
    EXPECT_EQ(classified.load(), 2);
    const std::string names[] = {"a.png", "b.png", "c.mp3", "d.jpg"};
    for (int d = 0; d < 4; ++d)
    {
        const CacheRecord r = Record(d);
        EXPECT_EQ(r.PhotoContentClass, d < 2 ? 8 : 1) << d;
        EXPECT_EQ(r.AverageHash != 0 || r.DifferenceHash != 0, d < 2) << d;
        EXPECT_EQ(r.FileCrc32, FastChecksum(names[d])) << d;
        EXPECT_NE(r.FileCrc32, 0u) << d;
    }

    decoded.clear();
    classified = 0;
    Run();
    EXPECT_TRUE(AskedForUpkeep());
    EXPECT_EQ(list.ThumbnailsMade.load(), 4);
    EXPECT_EQ(list.ThumbnailsRead.load(), 4);
    EXPECT_TRUE(decoded.empty());
    EXPECT_EQ(classified.load(), 0);
}

TEST_F(FolderLoaderTest, TheChecksumIsTheFastVariantAndAnEmptyFileKeepsNone)
{
    // The fast variant of "123456789" (register from 0, not inverted).
    Bytes("v.bin", "123456789");
    Bytes("e.jpg", "");
    Bytes("big.bin", std::string(3 * 4096 + 17, '\x7F'));
    // A name that cannot be read as a file.
    fs::create_directories(folder / "x.jpg");
    List({"v.bin", "e.jpg", "big.bin", "x.jpg"});
    Run();
    EXPECT_EQ(Record(3).FileCrc32, 0u);
    EXPECT_EQ(Record(3).PhotoContentClass, 1);
    EXPECT_EQ(Record(0).FileCrc32, 0x2DFD2D88u);
    EXPECT_EQ(Record(1).FileCrc32, 0u);
    EXPECT_EQ(Record(1).PhotoContentClass, 1);
    EXPECT_EQ(Record(2).FileCrc32, FastChecksum("big.bin"));
}

TEST_F(FolderLoaderTest, PlacesBecomeSevenFieldsAndAServiceBarShiftsNothing)
{
    AppSettings.GeoLocationEnabled = 1;
    for (const char* name : {"p1.png", "p2.png", "p3.png", "p4.png", "p5.png"})
        Picture(name, RGB(90, 90, 90));
    List({"p1.png", "p2.png", "p3.png", "p4.png", "p5.png"});
    Run();
    places.answers[10] = {{u"Deutschland", u"Berlin", u"Berlin", u"Unter den Linden", u"5"}};
    places.answers[20] = {{u"France", u"Ile-de-France", u"Paris"}};              // no street
    places.answers[30] = {{u"Italia", u"Lazio", u"Ro|ma", u"Via|Appia", u"1|2"}}; // bars in the names
    places.answers[40] = {{}, false};                                            // the service fails
    places.answers[50] = {{u"Norge", u"Oslo", u"Oslo", u"Karl Johans gate", u"1"}, true, 1};
    SetLocation(0, FormatUnresolvedLocation(10.5, 13.25));
    SetLocation(1, FormatUnresolvedLocation(20.125, -2.5));
    SetLocation(2, FormatUnresolvedLocation(30.0, 12.0));
    SetLocation(3, FormatUnresolvedLocation(40.0, 1.0));
    SetLocation(4, FormatUnresolvedLocation(50.0, 10.75));
    Run();
    EXPECT_EQ(Location(Record(0)), u"10.500000|13.250000|Deutschland|Berlin|Berlin|Unter den Linden|5");
    EXPECT_EQ(Location(Record(1)), u"20.125000|-2.500000|France|Ile-de-France|Paris|--|--");
    EXPECT_EQ(Location(Record(2)), u"30.000000|12.000000|Italia|Lazio|Ro ma|Via Appia|1 2");
    EXPECT_EQ(Location(Record(3)), u"40.000000|1.000000|ResolveFirst");
    // A malformed answer is asked once more after a short wait.
    EXPECT_EQ(Location(Record(4)), u"50.000000|10.750000|Norge|Oslo|Oslo|Karl Johans gate|1");
    EXPECT_EQ(places.requests.load(), 6);
    EXPECT_NE(std::find(pauses.begin(), pauses.end(), 30u), pauses.end());

    // Resolved places are not asked again; the one that failed is.
    places.requests = 0;
    Run();
    EXPECT_EQ(places.requests.load(), 1);
}

TEST_F(FolderLoaderTest, WithGeolocationOffNoRequestIsMade)
{
    Picture("p.png", RGB(90, 90, 90));
    List({"p.png"});
    Run();
    SetLocation(0, FormatUnresolvedLocation(10.0, 10.0));
    places.answers[10] = {{u"A", u"B", u"C", u"D", u"E"}};
    Run();
    EXPECT_EQ(places.sessions.load(), 0);
    EXPECT_EQ(places.requests.load(), 0);
    EXPECT_EQ(Location(Record(0)), u"10.000000|10.000000|ResolveFirst");
}

TEST_F(FolderLoaderTest, AHeldButtonHoldsTheLoaderAtItsItem)
{
    Picture("a.png", RGB(10, 10, 200));
    List({"a.png"});
    tvq::user::SetAsyncKey(VK_LBUTTON, true);
    std::atomic<int> held{0};
    std::atomic<bool> madeWhileHeld{false};
    services.pause = [&](DWORD milliseconds)
    {
        if (milliseconds != 40)
            return;
        if (list.ThumbnailsMade.load() != 0)
            madeWhileHeld = true;
        if (++held == 3)
            tvq::user::SetAsyncKey(VK_LBUTTON, false);
    };
    std::jthread loader([&](std::stop_token stop) { RunFolderLoader(list, stop, services); });
    loader.join();
    EXPECT_EQ(held.load(), 3);
    EXPECT_FALSE(madeWhileHeld.load());
    EXPECT_EQ(list.ThumbnailsMade.load(), 1);
    EXPECT_TRUE(AskedForUpkeep());
}

TEST_F(FolderLoaderTest, QueuedThumbnailsGoFirst)
{
    Picture("a.png", RGB(10, 10, 200));
    List({"a.png"});
    list.RequestThumbnail(0);
    int waits = 0;
    services.pause = [&](DWORD milliseconds)
    {
        if (milliseconds == 40 && ++waits == 2)
        {
            SectionLock guard(list.QueueLock);
            list.ThumbnailQueue.clear();
        }
    };
    Run();
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(list.ThumbnailsMade.load(), 1);
}

TEST_F(FolderLoaderTest, StoppedInTheHashesItPostsNothingAndTheNextRunGoesOn)
{
    Picture("a.png", RGB(200, 30, 30));
    Picture("b.png", RGB(30, 200, 30));
    List({"a.png", "b.png"});
    services.classify = [this](HMODULE, NImage&, BYTE& photoClass)
    {
        // The frame's stop request arrives while the first picture is analysed.
        if (++classified == 1)
            LoaderStopRequested = true;
        photoClass = 6;
        return true;
    };
    Run();
    EXPECT_FALSE(AskedForUpkeep());
    EXPECT_EQ(Record(0).PhotoContentClass, 6);
    EXPECT_EQ(Record(1).PhotoContentClass, 0);
    EXPECT_EQ(Record(0).FileCrc32, 0u);

    // The next run clears the request, finishes the second picture and the checksums.
    decoded.clear();
    Run();
    EXPECT_TRUE(AskedForUpkeep());
    EXPECT_EQ(decoded, std::vector<std::u16string>{FileList[1].Path});
    EXPECT_EQ(Record(1).PhotoContentClass, 6);
    EXPECT_NE(Record(0).FileCrc32, 0u);
    EXPECT_NE(Record(1).FileCrc32, 0u);
}

TEST_F(FolderLoaderTest, WithoutTheVisionLibraryTheHashesWaitAndNothingFails)
{
    Picture("a.png", RGB(200, 30, 30));
    List({"a.png"});
    services.loadVision = [](HMODULE* module)
    {
        *module = nullptr;
        return false;
    };
    Run();
    EXPECT_TRUE(AskedForUpkeep());
    EXPECT_TRUE(decoded.empty());
    EXPECT_EQ(Record(0).PhotoContentClass, 0);
    EXPECT_NE(Record(0).FileCrc32, 0u);
}

TEST_F(FolderLoaderTest, GroupSubtitlesNameEachCityOnce)
{
    AppSettings.GeoLocationEnabled = 1;
    for (const char* name : {"a1.png", "a2.png", "a3.png", "b1.png"})
        Picture(name, RGB(90, 90, 90));
    List({"a1.png", "a2.png", "a3.png", "b1.png"});
    ASSERT_TRUE(list.Create(parent_, 6, kGroupByNameAToZ));
    BrowserListView::GroupDisplay* display = list.GetGroupDisplay();
    ASSERT_NE(display, nullptr);
    Run();
    SetLocation(0, u"1.000000|2.000000|Deutschland|Berlin|Berlin|--|--");
    SetLocation(1, u"1.000000|2.000000|France|Ile-de-France|Paris|Rue|1");
    SetLocation(2, u"1.000000|2.000000|Deutschland|Berlin|Berlin|Strasse|2");
    SetLocation(3, u"1.000000|2.000000|Deutschland|Berlin|--|Strasse|2");
    Run();
    Run();
    std::map<std::u16string, std::u16string> seconds;
    for (const ItemGroup& group : display->Groups().groups)
        seconds[group.name.IsEmpty() ? u"" : static_cast<const WCHAR*>(group.name)] =
            group.secondText.IsEmpty() ? u"" : static_cast<const WCHAR*>(group.secondText);
    ASSERT_EQ(seconds.count(u"A"), 1u);
    EXPECT_EQ(seconds[u"A"], u"Berlin, Paris");
    EXPECT_EQ(seconds[u"B"], u"");
}

TEST(LocationText, FormsAndReadsInAnyLocale)
{
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    const std::string kept = before ? before : "C";
    // A locale with a decimal comma, where one is installed.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_EQ(FormatUnresolvedLocation(52.52, -13.405), u"52.520000|-13.405000|ResolveFirst");
    double latitude = 0, longitude = 0;
    EXPECT_TRUE(ParseUnresolvedLocation(u"52.520000|-13.405000|ResolveFirst", latitude, longitude));
    EXPECT_DOUBLE_EQ(latitude, 52.52);
    EXPECT_DOUBLE_EQ(longitude, -13.405);
    std::setlocale(LC_NUMERIC, kept.c_str());
    (void)comma;

    const struct
    {
        const char16_t* text;
        bool unresolved;
    } cases[] = {
        {u"", false},
        {u"1|2", false},
        {u"1|2|ResolveFirst|x", false},
        {u"1|2|resolvefirst", false},
        {u"a|2|ResolveFirst", false},
        {u"52,5|13|ResolveFirst", false},
        {u"|2|ResolveFirst", false},
        {u"1|2|ResolveFirst", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseUnresolvedLocation(c.text, latitude, longitude), c.unresolved)
            << Utf16ToUtf8(std::u16string(c.text));

    EXPECT_EQ(LocationCity(u"1.000000|2.000000|Deutschland|Berlin|Berlin|--|--"), u"Berlin");
    EXPECT_EQ(LocationCity(u"1.000000|2.000000|Deutschland|Berlin|--|x|y"), u"");
    EXPECT_EQ(LocationCity(u"1|2|a|b|Rome|c|d"), u""); // 30 characters or fewer
    EXPECT_EQ(LocationCity(u"1.000000|2.000000|ResolveFirst"), u"");
}
} // namespace
