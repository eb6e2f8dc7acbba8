// The lossless cleaner and transforms against jpegtran of libjpeg-turbo on JPEGs made here, with
// their marker segments written by exiftool; the in-place operations keep the file's times and
// leave the original whole on every failure.
#include "imagefile/JpegLossless.h"

#include "imagefile/tests/JpegTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
using namespace jpegtest;

// Pictures are files in the temporary folder, and the helpers take names relative to it.
// MakeFixture leaves its file on disk as well as returning the bytes, and several tests then work
// on that file in place. Jpegtran keeps to in-tran.jpg and out-tran.jpg, so asking for a reference
// does not disturb the file under test.
class JpegLosslessTest : public TempFolder
{
protected:
    struct Fixture
    {
        const char* name;
        int width;
        int height;
        bool fullChroma;
        bool progressive;
    };

    // A picture with a comment, an ICC segment of our own, and EXIF (with GPS and an orientation)
    // and XMP written by exiftool.
    std::string MakeFixture(const Fixture& f, bool metadata = true)
    {
        TestJpeg spec;
        spec.width = f.width;
        spec.height = f.height;
        spec.fullChroma = f.fullChroma;
        spec.progressive = f.progressive;
        spec.quality = 85;
        if (metadata)
        {
            spec.markers.push_back({JPEG_COM, "a comment of the test"});
            // Eleven characters, a NUL and the chunk numbers 1 of 1 make 14 bytes; the explicit
            // size carries the text past the NUL.
            std::string icc("ICC_PROFILE\0\1\1", 14);
            icc += std::string(200, '\x2A');
            spec.markers.push_back({JPEG_APP0 + 2, icc});
        }
        const std::string file = std::string(f.name) + ".jpg";
        // The picture has to be on disk before exiftool can add its tags. It is read back at the
        // end, so the returned bytes include what exiftool wrote.
        WriteBytes(Path(file), EncodeTestJpeg(spec));
        if (metadata)
            RunCommand("exiftool -q -overwrite_original -Make=Testmaker -Model=T1 -Orientation#=6 "
                       "-GPSLatitude=52.5 -GPSLatitudeRef=N -GPSLongitude=13.4 -GPSLongitudeRef=E "
                       "-XMP-dc:Title=Holiday " +
                       Q(file));
        return ReadBytes(Path(file));
    }

    std::string Jpegtran(const std::string& switches, const std::string& input)
    {
        WriteBytes(Path("in-tran.jpg"), input);
        RunCommand("jpegtran " + switches + " -outfile " + Q("out-tran.jpg") + " " + Q("in-tran.jpg"));
        return ReadBytes(Path("out-tran.jpg"));
    }

    std::string Exif(const std::string& file, const std::string& tags)
    {
        // Three -s leave bare values, one per line in the order asked, and -n keeps them as
        // numbers. An absent tag prints nothing, so an empty string means that none of them was
        // found.
        return RunCommand("exiftool -n -s -s -s " + tags + " " + Q(file));
    }

    void SetOldTimes(const std::string& file)
    {
        // Access and modification time differ, so a swap of the two would show as well.
        const timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Path(file).c_str(), times, 0), 0);
    }
    // Call this before anything reads the file, because a read may move the access time. Only
    // whole seconds are compared.
    void ExpectOldTimes(const std::string& file)
    {
        struct stat st{};
        ASSERT_EQ(::stat(Path(file).c_str(), &st), 0);
        EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
        EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
    }

    // With 4:2:0 chroma a block unit is 16 pixels wide and high, with full chroma 8. The first two
    // sizes are whole multiples of that; 37x29, 35x21 and 41x27 are not, which gives trimming
    // partial edge blocks to deal with.
    const std::vector<Fixture> fixtures = {
        {"yuv420", 64, 48, false, false},     {"yuv444", 48, 32, true, false},
        {"odd420", 37, 29, false, false},     {"odd444", 35, 21, true, false},
        {"progressive", 41, 27, false, true},
    };
};

std::string AsString(const std::vector<BYTE>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST_F(JpegLosslessTest, CleanerWritesTheBytesOfJpegtran)
{
    // The flags stand in the order optimize, progressive, trim, grayscale, then the markers to
    // copy, and switches must say the same in jpegtran's words. The first row sets flags one and
    // three, hence -optimize -trim.
    struct Case
    {
        JpegCleanOptions options;
        const char* switches;
    } cases[] = {
        {{true, false, true, false, kJpegCopyAll}, "-optimize -trim -copy all"},
        {{true, false, false, false, kJpegCopyNone}, "-optimize -copy none"},
        {{false, false, false, false, kJpegCopyComments}, "-copy comments"},
        {{false, false, false, false, kJpegCopyIcc}, "-copy icc"},
        {{false, true, false, false, kJpegCopyAll}, "-progressive -copy all"},
        {{false, false, false, true, kJpegCopyAll}, "-grayscale -copy all"},
        {{true, true, true, true, kJpegCopyNone}, "-optimize -progressive -trim -grayscale -copy none"},
        {{false, false, true, false, kJpegCopyComments}, "-trim -copy comments"},
    };
    for (const Fixture& f : fixtures)
    {
        // The bare picture checks that the copy modes also agree when there is no comment, ICC,
        // EXIF or XMP segment to keep or drop.
        for (bool metadata : {true, false})
        {
            const std::string input = MakeFixture(f, metadata);
            for (const Case& c : cases)
            {
                SCOPED_TRACE(std::string(f.name) + (metadata ? " with markers: " : ": ") + c.switches);
                std::vector<BYTE> out;
                NString error;
                ASSERT_TRUE(CleanJpegBytes(reinterpret_cast<const BYTE*>(input.data()), input.size(), c.options,
                                           out, error));
                // Whole files are compared, not decoded pixels, so marker order, Huffman tables
                // and scan layout have to agree too.
                EXPECT_EQ(AsString(out), Jpegtran(c.switches, input));
            }
        }
    }
}

TEST_F(JpegLosslessTest, TransformsWriteTheBytesOfJpegtran)
{
    // The index is the transform code, so the order matters: 5 is the rotation by 90 degrees, 7
    // the one by 270. Code 0 leaves the geometry alone, and its reference is just an optimized
    // copy.
    const char* switches[] = {"",
                              "-flip horizontal",
                              "-flip vertical",
                              "-transpose",
                              "-transverse",
                              "-rotate 90",
                              "-rotate 180",
                              "-rotate 270"};
    for (const Fixture& f : fixtures)
    {
        const std::string input = MakeFixture(f);
        for (int code = 0; code <= 7; ++code)
        {
            SCOPED_TRACE(std::string(f.name) + " " + switches[code]);
            std::vector<BYTE> out;
            NString error;
            ASSERT_TRUE(TransformJpegBytes(reinterpret_cast<const BYTE*>(input.data()), input.size(), code, out,
                                           error));
            // TransformJpegBytes has no parameters for optimizing, trimming or copying markers;
            // the reference switches show that it is expected to do all three by itself.
            EXPECT_EQ(AsString(out), Jpegtran(std::string("-copy all -optimize -trim ") + switches[code], input));
        }
    }
}

TEST_F(JpegLosslessTest, OrientationTableGivesTheTransformCodes)
{
    // Indexed by the EXIF orientation, which is defined for 1 to 8. Orientation 6 gives code 5,
    // the 90 degree turn, and 3 gives code 6, the half turn. 1 is already upright, and 0, 9 and 10
    // lie outside the range; all four give 0.
    const int expected[] = {0, 0, 1, 6, 2, 3, 5, 4, 7, 0, 0};
    for (int orientation = 0; orientation <= 10; ++orientation)
        EXPECT_EQ(TransformForExifOrientation(orientation), expected[orientation]) << orientation;
}

TEST_F(JpegLosslessTest, CleanFileInPlaceKeepsTimesAndChosenMarkers)
{
    const std::string input = MakeFixture({"a", 37, 29, false, false});
    // MakeFixture has already written a.jpg; this second copy lets both cleanings start from the
    // same bytes.
    WriteBytes(Path("b.jpg"), input);
    SetOldTimes("a.jpg");
    SetOldTimes("b.jpg");
    CJPGCleaner cleaner;
    ASSERT_TRUE(cleaner.CleanFile(U16("a.jpg").c_str(), true, false, true, false, kJpegCopyAll));
    ExpectOldTimes("a.jpg");
    EXPECT_EQ(ReadBytes(Path("a.jpg")), Jpegtran("-optimize -trim -copy all", input));
    EXPECT_EQ(Exif("a.jpg", "-Make -Title"), "Testmaker\nHoliday\n");

    ASSERT_TRUE(cleaner.CleanFile(U16("b.jpg").c_str(), true, false, false, false, kJpegCopyNone));
    ExpectOldTimes("b.jpg");
    const std::string stripped = ReadBytes(Path("b.jpg"));
    // APP1 holds EXIF and XMP, APP2 the ICC profile, so the three checks cover what MakeFixture
    // added.
    EXPECT_TRUE(MarkerPayloads(stripped, JPEG_APP0 + 1).empty());
    EXPECT_TRUE(MarkerPayloads(stripped, JPEG_APP0 + 2).empty());
    EXPECT_TRUE(MarkerPayloads(stripped, JPEG_COM).empty());
    EXPECT_EQ(Exif("b.jpg", "-Make"), "");
    // No temporary is left behind in the folder.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().rfind("orv", 0), 0u) << entry.path();
}

TEST_F(JpegLosslessTest, RemoveGpsDataStampsSoftwareAndKeepsXmp)
{
    MakeFixture({"gps", 32, 32, false, false});
    // Proves that the fixture carries a position; without this the empty result below would say
    // nothing.
    ASSERT_EQ(Exif("gps.jpg", "-GPSLatitude"), "52.5\n");
    ASSERT_TRUE(RemoveGpsData(U16("gps.jpg").c_str()));
    EXPECT_EQ(Exif("gps.jpg", "-GPSLatitude -GPSLongitude"), "");
    // MakeFixture sets no Software tag, so the value must come from RemoveGpsData. Title is the
    // XMP entry that has to survive.
    EXPECT_EQ(Exif("gps.jpg", "-Software -Make -Title"), "Orvanta Vistrel Quelt 27.0.3\nTestmaker\nHoliday\n");

    const std::string plain = MakeFixture({"plain", 32, 32, false, false}, false);
    // With no EXIF data there is nothing to remove: the call succeeds and the file stays the same
    // to the byte, with no Software tag added.
    ASSERT_TRUE(RemoveGpsData(U16("plain.jpg").c_str()));
    EXPECT_EQ(ReadBytes(Path("plain.jpg")), plain);

    // Through the cleaner's switch.
    const std::string input = MakeFixture({"c", 32, 32, false, false});
    CJPGCleaner cleaner;
    NString error;
    // The last flag before error asks for GPS removal. The result goes to a second file here, so
    // the source must keep its bytes.
    ASSERT_TRUE(CleanJpegFile(cleaner, U16("c.jpg").c_str(), U16("c2.jpg").c_str(), true, false, true, false,
                              kJpegCopyAll, true, error));
    EXPECT_EQ(Exif("c2.jpg", "-GPSLatitude -Software"), "Orvanta Vistrel Quelt 27.0.3\n");
    EXPECT_EQ(ReadBytes(Path("c.jpg")), input);
}

TEST_F(JpegLosslessTest, ExifOrientationTurnsUprightAndResetsTheTag)
{
    // Indexed by orientation; the first two entries are placeholders, as the loop starts at 2.
    const char* switches[] = {nullptr,      nullptr,      "-flip horizontal", "-rotate 180", "-flip vertical",
                              "-transpose", "-rotate 90", "-transverse",      "-rotate 270"};
    for (int orientation = 2; orientation <= 8; ++orientation)
    {
        SCOPED_TRACE(orientation);
        const std::string input = MakeFixture({"o", 40, 24, false, false});
        RunCommand("exiftool -q -overwrite_original -Orientation#=" + std::to_string(orientation) + " " + Q("o.jpg"));
        // Taken before the transform, since the reference must start from the same picture that is
        // about to be changed in place.
        const std::string tagged = ReadBytes(Path("o.jpg"));
        SetOldTimes("o.jpg");
        CJPGTransform transform;
        ASSERT_TRUE(transform.TransformFile(U16("o.jpg").c_str(), kJpegTransformByExif));
        ExpectOldTimes("o.jpg");
        EXPECT_EQ(Exif("o.jpg", "-Orientation"), "1\n");
        // Pixels are compared instead of bytes because our file also had its orientation reset to
        // 1, which jpegtran is not asked to do.
        const Decoded ours = DecodeTestJpeg(ReadBytes(Path("o.jpg")), JCS_RGB);
        const Decoded reference =
            DecodeTestJpeg(Jpegtran(std::string("-copy all -optimize -trim ") + switches[orientation], tagged),
                           JCS_RGB);
        EXPECT_EQ(ours.width, reference.width);
        EXPECT_EQ(ours.height, reference.height);
        EXPECT_EQ(ours.pixels, reference.pixels);
    }
    // Orientation 1 and a file without EXIF data are left as they are, with success.
    MakeFixture({"one", 16, 16, false, false});
    RunCommand("exiftool -q -overwrite_original -Orientation#=1 " + Q("one.jpg"));
    const std::string one = ReadBytes(Path("one.jpg"));
    const std::string none = MakeFixture({"none", 16, 16, false, false}, false);
    CJPGTransform transform;
    EXPECT_TRUE(transform.TransformFile(U16("one.jpg").c_str(), kJpegTransformByExif));
    EXPECT_TRUE(transform.TransformFile(U16("none.jpg").c_str(), kJpegTransformByExif));
    EXPECT_EQ(ReadBytes(Path("one.jpg")), one);
    EXPECT_EQ(ReadBytes(Path("none.jpg")), none);
}

TEST_F(JpegLosslessTest, TransformInPlaceResetsOrientationAndKeepsMarkers)
{
    MakeFixture({"t", 37, 29, false, false});
    SetOldTimes("t.jpg");
    CJPGTransform transform;
    // An explicit code resets the tag as well: the fixture has orientation 6 and must read 1
    // afterwards. The 37 columns become 37 rows in full, since that partial edge ends up at the
    // bottom, where JPEG allows it.
    ASSERT_TRUE(transform.TransformFile(U16("t.jpg").c_str(), kJpegTransformRotate90));
    ExpectOldTimes("t.jpg");
    // Trim drops the partial row of 16-pixel blocks that would become the left edge: 29 rows
    // give 16 columns.
    EXPECT_EQ(Exif("t.jpg", "-ImageWidth -ImageHeight -Orientation -Make -Title -Comment"),
              "16\n37\n1\nTestmaker\nHoliday\na comment of the test\n");
}

TEST_F(JpegLosslessTest, HostileFilesFailAndStayAsTheyWere)
{
    const std::string whole = MakeFixture({"w", 64, 48, false, false});
    // The inputs break in different ways: no bytes, a cut header, a file cut at two thirds, no
    // JPEG marker at all, and a picture that ends just before its first SOS marker.
    struct Case
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short", whole.substr(0, 10)},
        {"truncated", whole.substr(0, whole.size() * 2 / 3)},
        {"text", std::string(400, 'x')},
        {"headless", whole.substr(0, whole.find("\xFF\xDA"))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".jpg";
        WriteBytes(Path(file), c.bytes);
        CJPGCleaner cleaner;
        EXPECT_FALSE(cleaner.CleanFile(U16(file).c_str(), true, false, true, false, kJpegCopyAll));
        CJPGTransform transform;
        EXPECT_FALSE(transform.TransformFile(U16(file).c_str(), kJpegTransformRotate90));
        // Covers both in-place calls above: neither may have replaced the file on its way to
        // failing.
        EXPECT_EQ(ReadBytes(Path(file)), c.bytes);
        NString error;
        // All cases name the same out.jpg, so one check after the loop shows that no failure left
        // a file there.
        EXPECT_FALSE(CleanJpegFile(cleaner, U16(file).c_str(), U16("out.jpg").c_str(), false, false, false, false,
                                   kJpegCopyAll, false, error));
        EXPECT_FALSE(error.IsEmpty());
        std::vector<BYTE> out;
        EXPECT_FALSE(TransformJpegBytes(reinterpret_cast<const BYTE*>(c.bytes.data()), c.bytes.size(), 5, out,
                                        error));
    }
    EXPECT_FALSE(fs::exists(Path("out.jpg")));
    // Bytes spoilt anywhere give a result, never a fault.
    for (size_t at = 2; at < whole.size(); at += 37)
    {
        // XOR with a non-zero value is certain to change the byte, 0xFF to 0xA5 for example. The
        // return values are ignored, since some damage still leaves a readable JPEG; the calls
        // only have to come back.
        std::string damaged = whole;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        std::vector<BYTE> out;
        NString error;
        CleanJpegBytes(reinterpret_cast<const BYTE*>(damaged.data()), damaged.size(), JpegCleanOptions{}, out, error);
        TransformJpegBytes(reinterpret_cast<const BYTE*>(damaged.data()), damaged.size(), 7, out, error);
    }
    // A missing file and a code outside the table.
    CJPGTransform transform;
    EXPECT_FALSE(transform.TransformFile(U16("missing.jpg").c_str(), 5));
    // The table's codes run from 0 to 7. On disk w.jpg is still as MakeFixture wrote it, because
    // the damage above was done in memory.
    EXPECT_FALSE(transform.TransformFile(U16("w.jpg").c_str(), 9));
    EXPECT_EQ(ReadBytes(Path("w.jpg")), whole);
}

TEST_F(JpegLosslessTest, LoopingExifDirectoryDoesNotHang)
{
    // An EXIF block whose first directory's next pointer points back at itself.
    std::string tiff("MM\0\x2A\0\0\0\x08", 8);
    tiff += std::string("\0\x01", 2);                         // one entry
    // Tag 0x0112, type 3 for a 16-bit number, count 1, then the value in the first two of four
    // bytes, padded with zeros.
    tiff += std::string("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12); // orientation 6
    // Count and entry take 2 + 12 bytes from offset 8, so this pointer sits at 22 and leads back
    // to 8. A reader that follows it without a limit or a record of visited offsets would go round
    // for ever.
    tiff += std::string("\0\0\0\x08", 4);                     // next directory: itself
    TestJpeg spec;
    spec.width = 24;
    spec.height = 16;
    // Offsets in the TIFF data count from its MM, behind the six-byte Exif header added here.
    spec.markers.push_back({JPEG_APP0 + 1, std::string("Exif\0\0", 6) + tiff});
    WriteBytes(Path("loop.jpg"), EncodeTestJpeg(spec));
    CJPGTransform transform;
    // Both results are ignored: success and failure are equally acceptable, as long as the calls
    // return and the file is still there.
    transform.TransformFile(U16("loop.jpg").c_str(), kJpegTransformByExif);
    RemoveGpsData(U16("loop.jpg").c_str());
    EXPECT_TRUE(fs::exists(Path("loop.jpg")));
}

} // namespace
