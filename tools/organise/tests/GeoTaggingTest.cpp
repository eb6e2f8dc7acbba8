/*
 * Checks the writing of a position and an address into JPEG and PNG files, with exiftool and
 * libexif as independent readers. A GeoTaggingDlg serves as plain data: the tests fill its fields
 * and hand it to WriteGeoTagsToFile for one file or to WriteGeoTags for a list. Around the new
 * tags they compare what must not change, which is the image data, the camera's entries, the file
 * times and the bytes of files that are refused. The rest covers the address history in the
 * settings, the notices to the media host and the map addresses. Settings, media host and shell
 * handler are global, so tests redirect them and clear the two handlers after use.
 */
#include "tools/organise/GeoTagging.h"

#include "base/NRegistry.h"
#include "base/AppSettingsStore.h"
#include "browser/FileEntry.h"
#include "fileinfo/tests/FileInfoTestSupport.h"
#include "imagefile/PngExifChunk.h"
#include "platform/shell/ShellExecute.h"

#include "fileops/tests/FakeMediaHost.h"

#include <gtest/gtest.h>

#include <libexif/exif-data.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

namespace
{
using codectest::ReadBytes;
using codectest::RunCommand;
using codectest::WriteBytes;
using fileinfotest::ExifText;
using fileinfotest::JpegWith;
using fileinfotest::JpegWithExif;
using fileinfotest::PngWithExif;

// Maker, model and time taken, as another program would have left them; they have to survive each
// write.
const std::vector<ExifText> kCameraEntries = {{EXIF_IFD_0, 0x010F, "Testcam"},
                                              {EXIF_IFD_0, 0x0110, "Model T"},
                                              {EXIF_IFD_EXIF, 0x9003, "2021:06:01 10:20:30"}};

// A private settings hive and a folder of copies per test.
class GeoTaggingTest : public codectest::TempFolder
{
protected:
    void SetUp() override
    {
        codectest::TempFolder::SetUp();
        // The settings are stored under this folder, so the history test neither reads nor changes
        // the user's own.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        context.latitude = u"-33.8688";
        context.longitude = u"151.2093";
        context.latitudeHemisphere = u"S";
        context.longitudeHemisphere = u"E";
        context.country = u"Australia";
        // "--" marks a part of the address that is not set; the IPTC test expects it to be left
        // out.
        context.state = u"--";
        context.city = u"Sydney";
    }

    // Three times -s prints bare values, one per line, and -n prints numbers unformatted. A tag
    // the file lacks gives no line at all, and error texts land in the compared output through
    // 2>&1.
    std::string Exiftool(const std::string& name, const std::string& tags)
    {
        return RunCommand("exiftool -s -s -s -n " + tags + " " + Q(name) + " 2>&1");
    }

    // The rationals of a GPS coordinate of the EXIF block.
    static std::vector<ExifRational> Rationals(ExifData* data, int tag)
    {
        std::vector<ExifRational> values;
        // A null block or a missing tag gives an empty list, which the callers catch by asserting
        // three values.
        ExifEntry* entry = data ? exif_content_get_entry(data->ifd[EXIF_IFD_GPS], static_cast<ExifTag>(tag)) : nullptr;
        if (!entry)
            return values;
        // A rational takes 8 bytes, two 32-bit numbers in the byte order of the block.
        for (unsigned long i = 0; i < entry->components; ++i)
            values.push_back(exif_get_rational(entry->data + i * 8, exif_data_get_byte_order(data)));
        return values;
    }

    // Pixels and every chunk but eXIf, or every JPEG byte from the first DQT on.
    static std::string ImagePart(const std::string& bytes, bool png)
    {
        // Metadata sections come before the first quantisation table (FF DB), so the cut leaves
        // the part that must stay the same. Without that marker substr throws and the test fails.
        if (!png)
            return bytes.substr(bytes.find("\xFF\xDB"));
        std::string kept;
        for (const auto& [type, data] : pngtest::ListChunks(bytes))
            if (type != "eXIf")
                kept += type + data;
        return kept;
    }

    void SetTimes(const std::string& name)
    {
        // utimensat takes the access time first and the modification time second. The two differ,
        // so mixing them up would show.
        const timespec times[2] = {{1500000000, 0}, {1600000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), times, 0), 0);
    }
    // Has to run before anything reads the file, since reading may move the access time.
    void ExpectTimes(const std::string& name)
    {
        struct stat info{};
        ASSERT_EQ(stat(Path(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_atim.tv_sec, 1500000000);
        EXPECT_EQ(info.st_mtim.tv_sec, 1600000000);
    }

    GeoTaggingDlg context;
};

TEST(GeoTagging, CoordinateRationals)
{
    // Degrees, minutes and seconds as numerator and denominator, the seconds in millionths. For
    // -33.8688 the degrees are 33, 0.8688 * 60 = 52.128 gives 52 minutes, and 0.128 * 60 = 7.68
    // seconds become 7680000 / 1000000. The sign is dropped, as the hemisphere letter carries it.
    const struct
    {
        double value;
        unsigned expected[6];
    } cases[] = {
        {-33.8688, {33, 1, 52, 1, 7680000, 1000000}},
        {151.2093, {151, 1, 12, 1, 33480000, 1000000}},
        {0, {0, 1, 0, 1, 0, 1000000}},
        {-0.5, {0, 1, 30, 1, 0, 1000000}},
    };
    for (const auto& c : cases)
    {
        unsigned rationals[6];
        GpsCoordinateRationals(c.value, rationals);
        EXPECT_EQ(std::vector<unsigned>(rationals, rationals + 6), std::vector<unsigned>(c.expected, c.expected + 6))
            << c.value;
    }
}

TEST_F(GeoTaggingTest, PositionJoinsTheFilesOwnExif)
{
    for (const bool png : {false, true})
    {
        SCOPED_TRACE(png ? "PNG" : "JPEG");
        const std::string name = png ? "picture.png" : "picture.jpg";
        const std::string original = png ? PngWithExif(kCameraEntries) : JpegWithExif(kCameraEntries);
        WriteBytes(Path(name), original);
        // Comes after the write, which would otherwise set the modification time to now.
        SetTimes(name);

        NString reason;
        ASSERT_TRUE(WriteGeoTagsToFile(context, U16(name).c_str(), true, false, &reason));
        ExpectTimes(name);

        // The hemispheres come from the context's letters; the other three values are the camera's
        // and show that its entries were kept.
        EXPECT_EQ(Exiftool(name, "-GPSLatitudeRef -GPSLongitudeRef -Make -Model -DateTimeOriginal"),
                  "S\nE\nTestcam\nModel T\n2021:06:01 10:20:30\n");
        const std::string written = ReadBytes(Path(name));
        EXPECT_EQ(ImagePart(written, png), ImagePart(original, png));

        ExifData* data = nullptr;
        if (png)
        {
            std::vector<BYTE> tiff;
            ASSERT_TRUE(ReadPngExifChunk(reinterpret_cast<const BYTE*>(written.data()), written.size(), tiff));
            // A PNG's eXIf chunk starts directly with the TIFF header, while libexif expects the
            // "Exif\0\0" that precedes it in a JPEG.
            std::vector<BYTE> prefixed = {'E', 'x', 'i', 'f', 0, 0};
            prefixed.insert(prefixed.end(), tiff.begin(), tiff.end());
            data = exif_data_new_from_data(prefixed.data(), static_cast<unsigned>(prefixed.size()));
        }
        else
        {
            data = exif_data_new_from_file(Path(name).c_str());
        }
        ASSERT_NE(data, nullptr);
        // Tags 2 and 4 of the GPS directory are the latitude and the longitude.
        const auto latitude = Rationals(data, 2), longitude = Rationals(data, 4);
        // The rationals are copies, so the block can go before the checks, whose early return
        // would leak it.
        exif_data_unref(data);
        ASSERT_EQ(latitude.size(), 3u);
        ASSERT_EQ(longitude.size(), 3u);
        EXPECT_EQ(latitude[0].numerator, 33u);
        EXPECT_EQ(latitude[1].numerator, 52u);
        EXPECT_EQ(latitude[2].numerator, 7680000u);
        EXPECT_EQ(latitude[2].denominator, 1000000u);
        EXPECT_EQ(longitude[0].numerator, 151u);
        EXPECT_EQ(longitude[2].numerator, 33480000u);
        // A second run replaces the position, it does not add one.
        context.latitude = u"48.8583";
        context.latitudeHemisphere = u"N";
        ASSERT_TRUE(WriteGeoTagsToFile(context, U16(name).c_str(), true, false));
        EXPECT_EQ(Exiftool(name, "-GPSLatitudeRef -Make"), "N\nTestcam\n");
        // Both rounds share the context, so the PNG round needs the southern position back.
        context.latitude = u"-33.8688";
        context.latitudeHemisphere = u"S";
    }
}

TEST_F(GeoTaggingTest, AFileWithoutExifGetsSoftwareAndPosition)
{
    WriteBytes(Path("plain.jpg"), JpegWith({}));
    ASSERT_TRUE(WriteGeoTagsToFile(context, U16("plain.jpg").c_str(), true, false));
    // The file had no EXIF block, so one is made, with a software entry beside the position.
    // exiftool gives the latitude its minus sign from the S reference.
    EXPECT_EQ(Exiftool("plain.jpg", "-Software -GPSLatitudeRef -GPSLatitude"),
              "Orvanta Vistrel Quelt 27.0.3\nS\n-33.8688\n");
}

TEST_F(GeoTaggingTest, BrokenFilesAreReportedAndKept)
{
    // An EXIF section whose TIFF structure is garbage, a file cut short, and one that is no JPEG.
    const std::string broken = JpegWith({{fileinfotest::kApp1, std::string("Exif\0\0", 6) + "MM\0*garbage"}});
    const std::string cut = JpegWithExif(kCameraEntries).substr(0, 40);
    // The extension picks the writer, so each format also gets a file that is plain text.
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"broken.jpg", broken},
                                      {"cut.jpg", cut}, {"text.jpg", "not a picture"}, {"text.png", "nor this"}})
    {
        SCOPED_TRACE(name);
        WriteBytes(Path(name), bytes);
        NString reason;
        EXPECT_FALSE(WriteGeoTagsToFile(context, U16(name).c_str(), true, false, &reason));
        // A refusal has to name a reason and leave the file byte for byte as it was.
        EXPECT_FALSE(reason.IsEmpty());
        EXPECT_EQ(ReadBytes(Path(name)), bytes);
    }
    // A position beyond the globe is not written.
    WriteBytes(Path("far.jpg"), JpegWith({}));
    // Latitudes end at 90 degrees, so both the huge number and -91, just past the edge, are
    // refused before the file is touched.
    context.latitude = u"1e30";
    EXPECT_FALSE(WriteGeoTagsToFile(context, U16("far.jpg").c_str(), true, false));
    context.latitude = u"-91";
    EXPECT_FALSE(WriteGeoTagsToFile(context, U16("far.jpg").c_str(), true, false));
    EXPECT_EQ(ReadBytes(Path("far.jpg")), JpegWith({}));
    context.latitude = u"-33.8688";

    // The run reports the file that failed and goes on with the next.
    WriteBytes(Path("good.jpg"), JpegWithExif(kCameraEntries));
    // broken.jpg is still there from the loop above and comes first, so a run that stopped at a
    // failure would leave good.jpg untagged.
    std::vector<FileEntry> files(2);
    std::u16string first = U16("broken.jpg"), second = U16("good.jpg");
    // Path is a fixed array of two-byte characters; the + 1 copies the terminator along.
    std::memcpy(files[0].Path, first.c_str(), (first.size() + 1) * 2);
    std::memcpy(files[1].Path, second.c_str(), (second.size() + 1) * 2);
    std::vector<NString> failed;
    // One failed file makes the whole run return false, even though the other was written; the
    // list tells which one it was.
    EXPECT_FALSE(WriteGeoTags(context, nullptr, files, &failed));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(failed[0])), first);
    EXPECT_EQ(Exiftool("good.jpg", "-GPSLatitudeRef"), "S\n");
}

// The main window's side of a run: the records whose position changed, and the folder thread's restart.
class LocationHost : public mediatest::FakeHost
{
public:
    // Joins path and location in one text, so a single comparison covers both, and keeps the size
    // from the file's record.
    void SetThumbnailLocation(const WCHAR* path, const FILETIME&, ULONGLONG size, const WCHAR* location) override
    {
        locations.push_back(std::u16string(path) + u" " + location);
        sizes.push_back(size);
    }
    void RestartBrowserLoader() override { ++restarts; }
    std::vector<std::u16string> locations;
    std::vector<ULONGLONG> sizes;
    int restarts = 0;
};

TEST_F(GeoTaggingTest, TheBrowserLooksUpTheAddressesOfTheWrittenFilesAgain)
{
    WriteBytes(Path("good.jpg"), JpegWithExif(kCameraEntries));
    WriteBytes(Path("broken.jpg"), "not a picture");
    std::vector<FileEntry> files(2);
    const std::u16string good = U16("good.jpg"), broken = U16("broken.jpg");
    std::memcpy(files[0].Path, good.c_str(), (good.size() + 1) * 2);
    std::memcpy(files[1].Path, broken.c_str(), (broken.size() + 1) * 2);
    // Deliberately not the size on disk, so the check below shows that the value comes from the
    // record.
    files[0].Size = 1234;
    LocationHost host;
    // The host is a local registered globally, so it has to be taken out again before the test
    // ends.
    SetMediaHost(&host);
    WriteGeoTags(context, nullptr, files, nullptr);
    SetMediaHost(nullptr);
    // Only the file that was written, by the size and time its record was made with.
    EXPECT_EQ(host.locations, std::vector<std::u16string>{good + u" -33.8688|151.2093|ResolveFirst"});
    EXPECT_EQ(host.sizes, std::vector<ULONGLONG>{1234});
    // One restart for the run; the refused file adds neither a location nor a restart.
    EXPECT_EQ(host.restarts, 1);
}

TEST_F(GeoTaggingTest, AddressGoesToIptcWithoutPlaceholders)
{
    WriteBytes(Path("address.jpg"), JpegWithExif(kCameraEntries));
    SetTimes("address.jpg");
    // The first flag writes the position to EXIF, the second the address to IPTC.
    ASSERT_TRUE(WriteGeoTagsToFile(context, U16("address.jpg").c_str(), true, true));
    ExpectTimes("address.jpg");
    // Three tags are asked for and two lines come back, as the state is "--" and gets no IPTC
    // entry.
    EXPECT_EQ(Exiftool("address.jpg", "-IPTC:Country-PrimaryLocationName -IPTC:City -IPTC:Province-State"),
              "Australia\nSydney\n");
    // A second address replaces the first, never beside it.
    context.city = u"Bondi";
    // With the address alone, the city must replace the old one; two entries would show as
    // "Sydney, Bondi" or similar instead of a single name.
    ASSERT_TRUE(WriteGeoTagsToFile(context, U16("address.jpg").c_str(), false, true));
    EXPECT_EQ(Exiftool("address.jpg", "-IPTC:City"), "Bondi\n");
}

TEST_F(GeoTaggingTest, HistoryKeepsEachAddressOnceNewestFirst)
{
    context.SaveAddress();
    context.city = u"Bondi";
    context.SaveAddress();
    context.city = u"Sydney";
    // Sydney is saved a second time: its old entry goes and it moves to the front, so the history
    // holds two addresses and not three.
    context.SaveAddress();
    ASSERT_EQ(context.addressHistory.size(), 2u);
    // The fields are joined with bars, unused ones stay empty and the position comes last, so the
    // same address at another position makes a different text.
    EXPECT_EQ(std::u16string(context.addressHistory[0]), u"Australia|--|Sydney|||-33.8688|151.2093");
    EXPECT_EQ(std::u16string(context.addressHistory[1]), u"Australia|--|Bondi|||-33.8688|151.2093");

    // A fresh object can know the history from the settings alone, which shows that SaveAddress
    // stored it.
    GeoTaggingDlg reread;
    reread.LoadSettings();
    ASSERT_EQ(reread.addressHistory.size(), 2u);
    EXPECT_EQ(std::u16string(reread.addressHistory[0]), std::u16string(context.addressHistory[0]));

    // An older version's key is taken over: its flags and entries.
    NRegistry registry(HKEY_CURRENT_USER);
    const WCHAR* older = u"Software\\Orvanta\\Orvanta Vistrel Quelt 26";
    registry.WriteInt(older, u"GeoLocationTagIPTC", 1);
    registry.WriteInt(older, u"GeoLocationAddressCount", 1);
    registry.WriteString(older, u"GeoLocationAddress1", u"Norge|--|Oslo|||59.9|10.7");
    // The import replaces the present history instead of adding to it: after two saved addresses
    // only the imported one is left.
    ImportGeoTaggingSettings(older);
    GeoTaggingDlg imported;
    imported.LoadSettings();
    ASSERT_EQ(imported.addressHistory.size(), 1u);
    EXPECT_EQ(std::u16string(imported.addressHistory[0]), u"Norge|--|Oslo|||59.9|10.7");
    EXPECT_EQ(GetGeoTaggingFlags().tagIptc, 1);

    // Only the first 30 stored entries are read back.
    registry.WriteInt(kSettingsKeyPath, u"GeoLocationAddressCount", 40);
    // Only the count was raised and no entries were written for it, so the list reaches 30 by the
    // count and its cap alone.
    GeoTaggingDlg many;
    many.LoadSettings();
    EXPECT_EQ(many.addressHistory.size(), 30u);
}

TEST_F(GeoTaggingTest, MapUrlsAreEncodedAndOpened)
{
    // The first argument picks the map service, and each has its own way of passing latitude,
    // longitude and zoom.
    EXPECT_EQ(std::u16string(BuildGeoMapUrl(0, u"-33.8688", u"151.2093")),
              u"https://www.google.com/maps?q=-33.8688,151.2093&z=18&t=k");
    EXPECT_EQ(std::u16string(BuildGeoMapUrl(1, u"1", u"2")), u"https://www.openstreetmap.org/#map=19/1/2&layers=H");
    EXPECT_EQ(std::u16string(BuildGeoMapUrl(2, u"1", u"2")),
              u"http://www.bing.com/maps/default.aspx?cp=1~2&lvl=19&style=o");
    EXPECT_EQ(std::u16string(BuildGeoMapUrl(3, u"1", u"2")), u"http://wego.here.com/?map=1,2,19,satellite");
    // Characters with a meaning in a URL are percent-encoded, & as %26 and = as %3D, so text typed
    // as a coordinate cannot add a parameter. The comma between the two values is part of the
    // pattern and stays.
    EXPECT_EQ(std::u16string(BuildGeoMapUrl(0, u"1&x=$(id)", u"2 3")),
              u"https://www.google.com/maps?q=1%26x%3D%24%28id%29,2%203&z=18&t=k");
    // An index without a service gives an empty text, which ShowGeoMap below answers with false
    // and without opening anything.
    EXPECT_TRUE(BuildGeoMapUrl(4, u"1", u"2").IsEmpty());

    std::vector<std::u16string> opened;
    // Stands in for the real shell call, so no browser starts. The 42 means success, as
    // ShellExecute reports errors with values up to 32.
    SetShellExecuteHandler([&opened](std::u16string_view verb, std::u16string_view item, int) -> INT_PTR {
        opened.push_back(std::u16string(verb) + u" " + std::u16string(item));
        return 42;
    });
    EXPECT_TRUE(ShowGeoMap(nullptr, 1, u"1", u"2"));
    EXPECT_FALSE(ShowGeoMap(nullptr, 9, u"1", u"2"));
    // The handler refers to the local list, so it is cleared before the list goes out of scope.
    SetShellExecuteHandler({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], u"open https://www.openstreetmap.org/#map=19/1/2&layers=H");
}
} // namespace
