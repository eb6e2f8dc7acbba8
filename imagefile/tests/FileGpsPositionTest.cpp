/*
 * Checks how a position is read from the EXIF GPS entries of an image object and from a coordinate
 * text inside a video file. The image cases build their entries in memory through GpsFile, while
 * the video cases write one temporary file per table row and pass its path. The output variables
 * start with nonzero values, so a call that finds nothing has to be seen setting them to 0.
 */
#include "imagefile/FileGpsPosition.h"
#include "imagefile/ExifIfds.h"
#include "imagefile/NImageFile.h"

#include <gtest/gtest.h>

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// A file object whose EXIF block has the GPS entries given (empty texts leave an entry out).
struct GpsFile
{
    NImageFile file;

    GpsFile(const std::vector<ExifRational>& latitude, const char* latitudeRef,
            const std::vector<ExifRational>& longitude, const char* longitudeRef)
    {
        // The block has to exist before the entries are set, because SetRationals asks exif.data
        // for its byte order.
        EXPECT_TRUE(file.metadata.exif.CreateEmpty());
        SetRationals(2, latitude);
        SetRationals(4, longitude);
        if (latitudeRef)
        {
            // The length 2 covers the letter and its terminating null, as EXIF texts include the
            // null in their count.
            EXPECT_TRUE(file.metadata.exif.SetTagBytes(reinterpret_cast<const BYTE*>(latitudeRef), 2,
                                                       EXIF_FORMAT_ASCII, kIfdGps, 1));
        }
        if (longitudeRef)
        {
            EXPECT_TRUE(file.metadata.exif.SetTagBytes(reinterpret_cast<const BYTE*>(longitudeRef), 2,
                                                       EXIF_FORMAT_ASCII, kIfdGps, 3));
        }
    }

    void SetRationals(int tag, const std::vector<ExifRational>& values)
    {
        if (values.empty())
            return;
        // An EXIF rational is two 32-bit numbers, so three values take 24 bytes. They are written
        // in the byte order of the block, since a reader decodes them with that order.
        std::vector<BYTE> bytes(values.size() * 8);
        const ExifByteOrder order = exif_data_get_byte_order(file.metadata.exif.data);
        for (size_t i = 0; i < values.size(); ++i)
            exif_set_rational(bytes.data() + i * 8, order, values[i]);
        EXPECT_TRUE(file.metadata.exif.SetTagBytes(bytes.data(), static_cast<unsigned>(bytes.size()),
                                                   EXIF_FORMAT_RATIONAL, kIfdGps, tag));
    }
};

TEST(FileGpsPosition, ExifCoordinatesWithTheirHemispheres)
{
    // Degrees, minutes and seconds: 1236/100 is 12.36 seconds, so the latitude is 52 + 31/60 +
    // 12.36/3600, about 52.5201.
    const std::vector<ExifRational> berlinLat = {{52, 1}, {31, 1}, {1236, 100}};
    const std::vector<ExifRational> berlinLon = {{13, 1}, {24, 1}, {1800, 100}};
    const double lat = 52 + 31 / 60.0 + 12.36 / 3600, lon = 13 + 24 / 60.0 + 18.0 / 3600;
    // A position needs both coordinates. One zero denominator, even in the minutes, rejects the
    // whole position, and a missing reference letter counts as north or east. Degrees may carry
    // the fraction themselves: 4550/100 is 45.5.
    const struct
    {
        const char* name;
        std::vector<ExifRational> latitude;
        const char* latitudeRef;
        std::vector<ExifRational> longitude;
        const char* longitudeRef;
        bool found;
        double wantLatitude, wantLongitude;
    } cases[] = {
        {"north east", berlinLat, "N", berlinLon, "E", true, lat, lon},
        {"south west", berlinLat, "S", berlinLon, "W", true, -lat, -lon},
        {"no references: north and east", berlinLat, nullptr, berlinLon, nullptr, true, lat, lon},
        {"degrees only", {{4550, 100}}, "N", {{12, 1}}, "W", true, 45.5, -12},
        {"no longitude", berlinLat, "N", {}, "E", false, 0, 0},
        {"no latitude", {}, "N", berlinLon, "E", false, 0, 0},
        {"a zero denominator", {{52, 1}, {31, 0}, {0, 1}}, "N", berlinLon, "E", false, 0, 0},
        {"zero over zero", berlinLat, "N", {{0, 0}, {0, 0}, {0, 0}}, "E", false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GpsFile gps(c.latitude, c.latitudeRef, c.longitude, c.longitudeRef);
        double latitude = 7, longitude = 7;
        EXPECT_EQ(GetFileGpsPosition(&gps.file, latitude, longitude), c.found);
        EXPECT_NEAR(latitude, c.wantLatitude, 1e-9);
        EXPECT_NEAR(longitude, c.wantLongitude, 1e-9);
    }
}

TEST(FileGpsPosition, FilesWithoutAPosition)
{
    double latitude = 1, longitude = 1;
    EXPECT_FALSE(GetFileGpsPosition(nullptr, latitude, longitude));
    EXPECT_EQ(latitude, 0);
    NImageFile noExif;
    EXPECT_FALSE(GetFileGpsPosition(&noExif, latitude, longitude));

    // A latitude entry of another format, and one whose value is shorter than its components say.
    NImageFile other;
    // The longitude is a valid 13/1 here, so the failure comes from the latitude entry, which
    // holds text instead of rationals. The literal bytes have the high byte first and rely on
    // CreateEmpty choosing that order.
    ASSERT_TRUE(other.metadata.exif.CreateEmpty());
    ASSERT_TRUE(other.metadata.exif.SetTagBytes(reinterpret_cast<const BYTE*>("52"), 3, EXIF_FORMAT_ASCII,
                                                kIfdGps, 2));
    ASSERT_TRUE(other.metadata.exif.SetTagBytes(reinterpret_cast<const BYTE*>("\0\0\0\x0d\0\0\0\x01"), 8,
                                                EXIF_FORMAT_RATIONAL, kIfdGps, 4));
    EXPECT_FALSE(GetFileGpsPosition(&other, latitude, longitude));
    ExifEntry* entry = exif_content_get_entry(other.metadata.exif.data->ifd[kIfdGps], static_cast<ExifTag>(4));
    ASSERT_NE(entry, nullptr);
    // Just the count changes; the data stays 8 bytes long. The result 13 shows that the degrees
    // are taken and no minutes are read from behind the value.
    entry->components = 1000; // lies about its size
    ASSERT_TRUE(other.metadata.exif.SetTagBytes(reinterpret_cast<const BYTE*>("\0\0\0\x0d\0\0\0\x01"), 8,
                                                EXIF_FORMAT_RATIONAL, kIfdGps, 2));
    entry->components = 1000;
    EXPECT_TRUE(GetFileGpsPosition(&other, latitude, longitude));
    EXPECT_EQ(latitude, 13);
    EXPECT_EQ(longitude, 13);
}

TEST(FileGpsPosition, VideoPositionFromItsIso6709Atom)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs that go on at the same time from sharing the file.
    const fs::path path = fs::temp_directory_path() / ("tvq-video-gps-" + std::to_string(getpid()) + ".mp4");
    // The explicit lengths matter: the second literal starts with a null byte and would otherwise
    // become an empty string.
    const std::string xyz = std::string("\xA9xyz", 4) + std::string("\0\x12\x15\xC7", 4);
    // The middle field is the number of filler bytes between head and tail, which moves an atom
    // away from the start of the file. A latitude of exactly 0 counts as no position, so the
    // equator row expects its longitude to be 0 as well.
    const struct
    {
        const char* name;
        std::string head, tail;
        size_t middle;
        bool found;
        double latitude, longitude;
    } cases[] = {
        {"xyz in the head", "ftyp" + xyz + "+48.8583+002.2945/", "", 0, true, 48.8583, 2.2945},
        {"xyz with altitude", xyz + "-33.8688+151.2093+010.000/", "", 0, true, -33.8688, 151.2093},
        {"xyz in the tail of a long file", "ftyp", "moov" + xyz + "+35.6762+139.6503/", 100000, true, 35.6762,
         139.6503},
        {"*data atom", std::string("*data\0\0\0\x01", 9) + "-22.9068-043.1729/", "", 0, true, -22.9068, -43.1729},
        {"on the equator", xyz + "+00.0000+010.0000/", "", 0, false, 0, 0},
        {"a sign with nothing behind it at the end", xyz + "+12.5", "", 0, false, 0, 0},
        {"no atom", "ftypisom+48.8583+002.2945/", "", 0, false, 0, 0},
        {"between the scanned ends", "ftyp", "", 100000, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            // The inner scope closes the stream, which writes out its buffer before the reader
            // opens the file.
            std::ofstream out(path, std::ios::binary);
            out << c.head;
            out << std::string(c.middle, 'x');
            // This row puts an intact atom at offset 100004 with 100000 more bytes behind its
            // text, out of reach of a scan that covers just the start and the end of the file.
            if (std::string(c.name) == "between the scanned ends")
                out << xyz << "+48.8583+002.2945/" << std::string(100000, 'y');
            out << c.tail;
        }
        double latitude = 1, longitude = 1;
        EXPECT_EQ(GetVideoGpsPosition(path.u16string().c_str(), latitude, longitude), c.found);
        EXPECT_NEAR(latitude, c.latitude, 1e-9);
        EXPECT_NEAR(longitude, c.longitude, 1e-9);
    }
    std::filesystem::remove(path);
    double latitude = 1, longitude = 1;
    EXPECT_FALSE(GetVideoGpsPosition(path.u16string().c_str(), latitude, longitude));
    EXPECT_FALSE(GetVideoGpsPosition(nullptr, latitude, longitude));
}
} // namespace
