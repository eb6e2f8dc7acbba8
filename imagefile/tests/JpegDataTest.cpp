/*
 * Checks that a JPEG's EXIF block can be inserted, replaced or edited while its other bytes stay
 * put. The tests build a picture in memory, write it as a.jpg in a temporary folder, let
 * NExifBlock write into that file, then compare bytes and ask exiftool, as an independent reader,
 * for the tags. One helper cuts the EXIF section out before a comparison, another reads a rational
 * as its raw numerator and denominator. The last test feeds short malformed inputs straight to
 * JpegData, which must give them back byte for byte.
 */
#include "imagefile/JpegData.h"
#include "imagefile/NExifBlock.h"
#include "imagefile/NImageFileJPG.h"

#include "imagefile/tests/JpegTestSupport.h"

#include <gtest/gtest.h>

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <string>

namespace
{
using jpegtest::ReadBytes;
using jpegtest::RunCommand;
using jpegtest::WriteBytes;

std::string Xmp(const std::string& ns, const std::string& body)
{
    // The namespace is closed by a NUL byte. It is built as a one-character string because adding
    // the literal "\0" would append nothing.
    return ns + std::string(1, '\0') + body;
}

// Drops the first EXIF APP1 section of a file, leaving every other byte.
std::string WithoutExif(const std::string& file)
{
    // Starts behind the two bytes of the SOI marker. The walk needs 0xFF at the start of a
    // section, so it ends at a stray byte, and an EXIF section behind one would stay in.
    size_t at = 2;
    while (at + 4 <= file.size() && static_cast<unsigned char>(file[at]) == 0xFF)
    {
        // The big-endian length counts its own two bytes but not the marker's, so a section spans
        // 2 + length bytes: 00 05 means 7 bytes in the file.
        const size_t length = (size_t(static_cast<unsigned char>(file[at + 2])) << 8) |
                              static_cast<unsigned char>(file[at + 3]);
        // APP1 carries XMP as well as EXIF, so the six-byte header decides; the explicit size
        // keeps both NULs in the string.
        if (static_cast<unsigned char>(file[at + 1]) == 0xE1 &&
            file.compare(at + 4, 6, std::string("Exif\0\0", 6)) == 0)
            return file.substr(0, at) + file.substr(at + 2 + length);
        if (static_cast<unsigned char>(file[at + 1]) == 0xDA)
            break;
        at += 2 + length;
    }
    return file;
}

class JpegDataTest : public jpegtest::TempFolder
{
};

TEST_F(JpegDataTest, WriteBackChangesOnlyTheExifSection)
{
    jpegtest::TestJpeg spec;
    spec.markers = {{0xE1, Xmp("http://ns.adobe.com/xap/1.0/", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>")},
                    {0xE1, Xmp("http://ns.adobe.com/xmp/extension/", std::string(40, 'e'))},
                    {0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + std::string(20, 'i')},
                    {0xFE, "a comment"}};
    spec.pixel = [](int x, int y, unsigned char* c)
    {
        c[0] = BYTE(x * 16);
        c[1] = BYTE(y * 16);
        c[2] = 77;
    };
    const std::string base = jpegtest::EncodeTestJpeg(spec);
    // A stray byte between sections and bytes after EOI must survive too.
    std::string original = base.substr(0, 2) + base.substr(2) + "TRAILER";
    const size_t sof = original.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // The overload with a count is needed: as a plain C string "\x00" is empty and would insert
    // nothing.
    original.insert(sof, "\x00", 1);

    for (bool withExif : {false, true})
    {
        SCOPED_TRACE(withExif ? "replaces" : "inserts");
        std::string file = original;
        if (withExif)
        {
            NExifBlock old;
            ASSERT_TRUE(old.CreateEmpty());
            ASSERT_TRUE(old.SetTagText("OldMake", 0, 0x010F));
            std::vector<BYTE> payload;
            ASSERT_TRUE(old.SaveToBytes(payload));
            // The length field is the payload plus its own two bytes, high byte first: 300 bytes
            // give 302, stored as 01 2E. Only marker and length are added, so the payload has to
            // bring the Exif header itself.
            const std::string section = std::string("\xFF\xE1", 2) + char((payload.size() + 2) >> 8) +
                                        char(payload.size() + 2) +
                                        std::string(payload.begin(), payload.end());
            file = file.substr(0, 2) + section + file.substr(2);
        }
        WriteBytes(Path("a.jpg"), file);

        NExifBlock block;
        ASSERT_TRUE(block.CreateEmpty());
        ASSERT_TRUE(block.SetTagText("NewMake", 0, 0x010F));
        ASSERT_TRUE(block.SetTagText("NewModel", 0, 0x0110));
        ASSERT_TRUE(block.WriteToJpeg(U16("a.jpg").c_str()));

        const std::string written = ReadBytes(Path("a.jpg"));
        // With the EXIF section cut from both sides, one comparison serves insert and replace
        // alike; on the first pass the original side has nothing to cut.
        EXPECT_EQ(WithoutExif(written), WithoutExif(file));
        const std::string tags =
            RunCommand("exiftool -s -s -s -Make -Model -XMPToolkit '" + Path("a.jpg").string() + "'");
        EXPECT_NE(tags.find("NewMake"), std::string::npos) << tags;
        EXPECT_NE(tags.find("NewModel"), std::string::npos) << tags;
        // Searched in the raw bytes, since exiftool could show the new value while an old section
        // still lay in the file.
        EXPECT_EQ(written.find("OldMake"), std::string::npos);
    }
}

// The fraction a rational entry holds, as stored.
std::string StoredFraction(const NExifBlock& block, int ifd, int tag)
{
    const ExifEntry* entry = exif_content_get_entry(block.data->ifd[ifd], static_cast<ExifTag>(tag));
    // A rational is two 32-bit numbers, hence the 8 bytes. A missing entry, another format or
    // short data yields "none", which equals no expected fraction.
    if (!entry || entry->format != EXIF_FORMAT_RATIONAL || entry->size < 8)
        return "none";
    const ExifRational r = exif_get_rational(entry->data, exif_data_get_byte_order(block.data));
    return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}

// A camera's exposure time and f-number survive a load, a change of another tag and the write
// back as the very fractions the camera wrote, whoever wrote them.
TEST_F(JpegDataTest, WriteBackKeepsTheRationalsAsStored)
{
    constexpr int kIfdExif = 2, kExposureTime = 0x829A, kFNumber = 0x829D, kArtist = 0x013B;
    // The unreduced 28/10 tells keeping from recomputing: reduced on the way, it would read 14/5
    // and the first case would fail.
    const struct
    {
        const char* name;
        bool byExiftool;
        const char* fNumber; // the fraction as stored
    } cases[] = {{"our own block", false, "28/10"}, {"exiftool", true, "14/5"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteBytes(Path("a.jpg"), jpegtest::EncodeTestJpeg(jpegtest::TestJpeg{}));
        if (c.byExiftool)
        {
            RunCommand("exiftool -q -overwrite_original -ExposureTime=1/250 -FNumber=2.8 '" +
                       Path("a.jpg").string() + "'");
        }
        else
        {
            NExifBlock camera;
            ASSERT_TRUE(camera.CreateEmpty());
            ASSERT_TRUE(camera.SetTagText("Camera", 0, 0x010F));
            BYTE rational[8];
            // SetTagBytes receives raw bytes, so they must be laid out in the byte order of the
            // block that will hold them.
            const ExifByteOrder order = exif_data_get_byte_order(camera.data);
            exif_set_rational(rational, order, {1, 250});
            ASSERT_TRUE(camera.SetTagBytes(rational, 8, EXIF_FORMAT_RATIONAL, kIfdExif, kExposureTime));
            exif_set_rational(rational, order, {28, 10});
            ASSERT_TRUE(camera.SetTagBytes(rational, 8, EXIF_FORMAT_RATIONAL, kIfdExif, kFNumber));
            ASSERT_TRUE(camera.WriteToJpeg(U16("a.jpg").c_str()));
        }

        NImageFileJPG file;
        ASSERT_EQ(file.Load(U16("a.jpg").c_str(), false, false, nullptr), 0);
        NExifBlock& exif = file.metadata.exif;
        ASSERT_TRUE(exif.present);
        EXPECT_EQ(StoredFraction(exif, kIfdExif, kExposureTime), "1/250");
        EXPECT_EQ(StoredFraction(exif, kIfdExif, kFNumber), c.fNumber);
        ASSERT_TRUE(exif.SetTagText("Someone", 0, kArtist));
        ASSERT_TRUE(exif.WriteToJpeg(U16("a.jpg").c_str()));

        const std::string path = "'" + Path("a.jpg").string() + "'";
        EXPECT_EQ(RunCommand("exiftool -n -s -s -s -ExposureTime -FNumber -Artist " + path),
                  "0.004\n2.8\nSomeone\n");
        // The decimal value is the same for 28/10 and 14/5; the verbose dump also shows the stored
        // fraction.
        const std::string verbose = RunCommand("exiftool -v2 " + path);
        EXPECT_NE(verbose.find("ExposureTime = 0.004 (1/250)"), std::string::npos) << verbose;
        EXPECT_NE(verbose.find("FNumber = 2.8 (" + std::string(c.fNumber) + ")"), std::string::npos)
            << verbose;
    }

    // A new exposure time and f-number given as numbers are written as their fractions too.
    NImageFileJPG file;
    ASSERT_EQ(file.Load(U16("a.jpg").c_str(), false, false, nullptr), 0);
    // 1.0 / 3 has no exact binary form, so the conversion has to settle on a simple fraction close
    // to the number to arrive at 1/3.
    ASSERT_TRUE(file.metadata.exif.SetTagDouble(1.0 / 3, kIfdExif, kExposureTime));
    ASSERT_TRUE(file.metadata.exif.SetTagDouble(5.6, kIfdExif, kFNumber));
    ASSERT_TRUE(file.metadata.exif.WriteToJpeg(U16("a.jpg").c_str()));
    const std::string verbose = RunCommand("exiftool -v2 '" + Path("a.jpg").string() + "'");
    EXPECT_NE(verbose.find("(1/3)"), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("FNumber = 5.6 (28/5)"), std::string::npos) << verbose;
}

TEST_F(JpegDataTest, CutAndHostileFilesKeepTheirBytes)
{
    const std::string cases[] = {
        std::string("\xFF\xD8\xFF\xDB\x00\x05\x01\x02\x03", 9),      // no scan, no EOI
        std::string("\xFF\xD8\xFF\xDB\xFF\xFF", 6),                  // a length past the end
        std::string("\xFF\xD8\xFF\xFF\xFF\xDA\x00\x02\x11\x22", 10), // fill bytes, scan without EOI
        std::string("\xFF\xD8\x00\x01\x02", 5),                      // stray bytes only
    };
    for (const std::string& file : cases)
    {
        JpegData jpeg;
        jpeg.ParseBytes(reinterpret_cast<const BYTE*>(file.data()), file.size());
        std::vector<BYTE> out;
        ASSERT_TRUE(jpeg.ToBytes(out));
        EXPECT_EQ(std::string(out.begin(), out.end()), file);
        // Prefixes from zero bytes up to one short of the whole are only parsed; nothing is
        // asserted beyond the parse returning.
        for (size_t n = 0; n < file.size(); ++n)
        {
            JpegData cut;
            cut.ParseBytes(reinterpret_cast<const BYTE*>(file.data()), n);
        }
    }
    JpegData notJpeg;
    EXPECT_FALSE(notJpeg.LoadFile(u"/nonexistent/x.jpg"));
    // A section's 16-bit length tops out at 65535 including its own two bytes, which leaves 65533
    // for data; 70000 cannot be stored.
    EXPECT_FALSE(notJpeg.SetExifData(std::vector<BYTE>(70000, 0)));
}
} // namespace
