#include "imagefile/ReadShellMetadata.h"

#include "JpegTestSupport.h"
#include "imagefile/ShellPropertyStore.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace jpegtest;

std::string Rationals(ExifByteOrder order, std::vector<std::pair<uint32_t, uint32_t>> values)
{
    std::string bytes(values.size() * 8, '\0');
    for (size_t i = 0; i < values.size(); ++i)
        exif_set_rational(reinterpret_cast<unsigned char*>(&bytes[i * 8]), order,
                          {values[i].first, values[i].second});
    return bytes;
}

// A camera's EXIF block: date taken, maker, model, orientation, a few camera values, a position.
std::string CameraExif(const char* dateTaken, bool withCamera = true)
{
    NExifBlock exif;
    EXPECT_TRUE(exif.CreateEmpty());
    const ExifByteOrder order = exif_data_get_byte_order(exif.data);
    if (dateTaken)
        exif.SetTagText(dateTaken, 2, 36867);
    if (withCamera)
    {
        exif.SetTagText("Camera Co", 0, 271);
        exif.SetTagText("Model 9", 0, 272);
    }
    exif.SetTagInt(8, 0, 274);
    exif.SetTagInt(400, 2, 34855);
    exif.SetTagInt(16, 2, 37385);
    const std::string exposure = Rationals(order, {{1, 250}});
    exif.SetTagBytes(reinterpret_cast<const BYTE*>(exposure.data()), 8, EXIF_FORMAT_RATIONAL, 2, 33434);
    const std::string fNumber = Rationals(order, {{28, 10}});
    exif.SetTagBytes(reinterpret_cast<const BYTE*>(fNumber.data()), 8, EXIF_FORMAT_RATIONAL, 2, 33437);
    const std::string latitude = Rationals(order, {{48, 1}, {8, 1}, {375, 10}});
    exif.SetTagBytes(reinterpret_cast<const BYTE*>(latitude.data()), 24, EXIF_FORMAT_RATIONAL, 3, 2);
    exif.SetTagText("N", 3, 1);
    const std::string longitude = Rationals(order, {{11, 1}, {34, 1}, {12345678, 1000000}});
    exif.SetTagBytes(reinterpret_cast<const BYTE*>(longitude.data()), 24, EXIF_FORMAT_RATIONAL, 3, 4);
    exif.SetTagText("E", 3, 3);
    std::vector<BYTE> bytes;
    EXPECT_TRUE(exif.SaveToBytes(bytes));
    return std::string(bytes.begin(), bytes.end());
}

class ShellMetadata : public TempFolder
{
protected:
    std::u16string Camera(const std::string& name, const char* dateTaken, bool withCamera = true)
    {
        TestJpeg spec;
        spec.markers = {{JPEG_APP0 + 1, CameraExif(dateTaken, withCamera)}};
        WriteBytes(Path(name), EncodeTestJpeg(spec));
        return U16(name);
    }
    static std::string Text(const NExifBlock& exif, int ifd, int tag)
    {
        NString text;
        return exif.GetTagText(ifd, tag, text) ? Utf16ToUtf8(U16View(text)) : "<none>";
    }
    static std::vector<std::pair<uint32_t, uint32_t>> RationalsOf(const NExifBlock& exif, int ifd, int tag)
    {
        std::vector<std::pair<uint32_t, uint32_t>> values;
        ExifEntry* entry = exif_content_get_entry(exif.data->ifd[ifd], static_cast<ExifTag>(tag));
        if (!entry || entry->format != EXIF_FORMAT_RATIONAL)
            return values;
        for (unsigned i = 0; i < entry->components; ++i)
        {
            const ExifRational r =
                exif_get_rational(entry->data + 8 * i, exif_data_get_byte_order(exif.data));
            values.emplace_back(r.numerator, r.denominator);
        }
        return values;
    }
    NImage picture;
    void SetUp() override
    {
        TempFolder::SetUp();
        ASSERT_TRUE(picture.Create(30, 20, 24, 0));
        picture.dpiX = 240;
        picture.dpiY = 120;
    }
};

TEST_F(ShellMetadata, ACameraFileFillsANewBlock)
{
    NImageMetadata metadata;
    ASSERT_TRUE(
        ReadShellMetadata(Camera("cam.jpg", "2019:07:14 10:11:12").c_str(), &picture, &metadata, true, true));
    const NExifBlock& exif = metadata.exif;
    ASSERT_TRUE(exif.present);
    EXPECT_EQ(Text(exif, 0, 306), "2019:07:14 10:11:12");
    EXPECT_EQ(Text(exif, 2, 36867), "2019:07:14 10:11:12");
    EXPECT_EQ(Text(exif, 2, 36868), "2019:07:14 10:11:12");
    EXPECT_EQ(Text(exif, 0, 271), "Camera Co");
    EXPECT_EQ(Text(exif, 0, 272), "Model 9");
    int value = 0;
    ASSERT_TRUE(exif.GetTagInt(0, 274, value));
    EXPECT_EQ(value, 8);
    ASSERT_TRUE(exif.GetTagInt(0, 256, value));
    EXPECT_EQ(value, 30);
    ASSERT_TRUE(exif.GetTagInt(0, 296, value));
    EXPECT_EQ(value, 2);
    double number = 0;
    ASSERT_TRUE(exif.GetTagRational(number, 0, 282));
    EXPECT_EQ(number, 240);
    ASSERT_TRUE(exif.GetTagInt(2, 34855, value));
    EXPECT_EQ(value, 400);
    // Fractional values keep their fraction.
    EXPECT_EQ(RationalsOf(exif, 2, 33437), (std::vector<std::pair<uint32_t, uint32_t>>{{14, 5}}));
    EXPECT_EQ(RationalsOf(exif, 2, 33434), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 250}}));
    // 48° 8' 37.5" as whole degrees and minutes, seconds in millionths.
    EXPECT_EQ(RationalsOf(exif, 3, 2),
              (std::vector<std::pair<uint32_t, uint32_t>>{{48, 1}, {8, 1}, {37500000, 1000000}}));
    EXPECT_EQ(RationalsOf(exif, 3, 4),
              (std::vector<std::pair<uint32_t, uint32_t>>{{11, 1}, {34, 1}, {12345678, 1000000}}));
    EXPECT_EQ(Text(exif, 3, 1), "N");
    EXPECT_EQ(Text(exif, 3, 3), "E");
}

TEST_F(ShellMetadata, WhatIsAskedForAndWhatIsNot)
{
    const std::u16string path = Camera("cam.jpg", "2019:07:14 10:11:12");
    NImageMetadata metadata;
    ASSERT_TRUE(ReadShellMetadata(path.c_str(), &picture, &metadata, false, true));
    int value = 0;
    EXPECT_FALSE(metadata.exif.GetTagInt(2, 34855, value));
    EXPECT_FALSE(RationalsOf(metadata.exif, 3, 2).empty());
    NImageMetadata positionOff;
    ASSERT_TRUE(ReadShellMetadata(path.c_str(), &picture, &positionOff, true, false));
    EXPECT_TRUE(positionOff.exif.GetTagInt(2, 34855, value));
    EXPECT_TRUE(RationalsOf(positionOff.exif, 3, 2).empty());
}

TEST_F(ShellMetadata, WithoutARealDateNoCameraValuesOrPosition)
{
    struct Case
    {
        const char* name;
        const char* date;
        bool camera;
        const char* dateTime; // IFD 0 DateTime: null none, "" the file's time
    } cases[] = {
        {"no date", nullptr, true, nullptr},
        {"1970", "1970:01:01 00:00:00", true, ""},
        {"no camera", "2019:07:14 10:11:12", false, "2019:07:14 10:11:12"},
    };
    for (const Case& c : cases)
    {
        NImageMetadata metadata;
        ASSERT_TRUE(
            ReadShellMetadata(Camera("c.jpg", c.date, c.camera).c_str(), &picture, &metadata, true, true));
        const NExifBlock& exif = metadata.exif;
        ASSERT_TRUE(exif.present) << c.name;
        int value = 0;
        EXPECT_FALSE(exif.GetTagInt(2, 34855, value)) << c.name;
        EXPECT_TRUE(RationalsOf(exif, 3, 2).empty()) << c.name;
        EXPECT_TRUE(exif.GetTagInt(0, 274, value)) << c.name;
        const std::string dateTime = Text(exif, 0, 306);
        if (!c.dateTime)
        {
            EXPECT_EQ(dateTime, "<none>") << c.name;
        }
        else if (*c.dateTime)
        {
            EXPECT_EQ(dateTime, c.dateTime) << c.name;
        }
        else
        {
            EXPECT_TRUE(dateTime.size() == 19 && dateTime.compare(0, 4, "1970") != 0) << dateTime;
        }
        // Only a real date becomes the recording date.
        if (!c.dateTime || !*c.dateTime)
        {
            EXPECT_EQ(Text(exif, 2, 36867), "<none>") << c.name;
        }
    }
}

TEST_F(ShellMetadata, UnknownFilesLeaveTheMetadataAlone)
{
    NImageMetadata metadata;
    WriteBytes(Path("plain.txt"), "no picture here, just text");
    EXPECT_TRUE(ReadShellMetadata(U16("plain.txt").c_str(), &picture, &metadata, true, true));
    EXPECT_FALSE(metadata.exif.present);
    TestJpeg spec; // a JPEG without EXIF
    WriteBytes(Path("bare.jpg"), EncodeTestJpeg(spec));
    EXPECT_TRUE(ReadShellMetadata(U16("bare.jpg").c_str(), &picture, &metadata, true, true));
    EXPECT_FALSE(metadata.exif.present);
    EXPECT_TRUE(ReadShellMetadata(U16("missing.jpg").c_str(), &picture, &metadata, true, true));
    EXPECT_FALSE(ReadShellMetadata(U16("bare.jpg").c_str(), &picture, nullptr, true, true));
}

TEST_F(ShellMetadata, AnExistingBlockIsExtended)
{
    NImageMetadata metadata;
    ASSERT_TRUE(metadata.exif.CreateEmpty());
    metadata.exif.SetTagText("Ours", 0, 305);
    metadata.exif.SetTagDouble(72, 0, 282);
    ASSERT_TRUE(
        ReadShellMetadata(Camera("cam.jpg", "2019:07:14 10:11:12").c_str(), &picture, &metadata, true, true));
    EXPECT_EQ(Text(metadata.exif, 0, 305), "Ours");
    double number = 0;
    ASSERT_TRUE(metadata.exif.GetTagRational(number, 0, 282));
    EXPECT_EQ(number, 72);
    EXPECT_EQ(Text(metadata.exif, 0, 271), "Camera Co");
}

// Readers of other formats enter themselves; the store of a file is its format's.
bool FixedReader(const WCHAR*, ShellPropertyStore& store)
{
    store.cameraMaker = NString(u"Entered reader");
    return true;
}

TEST_F(ShellMetadata, ReadersOfOtherFormats)
{
    WriteBytes(Path("scan.tif"), "II*\0 not really a TIFF");
    NImageMetadata metadata;
    ASSERT_TRUE(ReadShellMetadata(U16("scan.tif").c_str(), &picture, &metadata, false, true));
    EXPECT_FALSE(metadata.exif.present);
    RegisterShellPropertyReader(41, FixedReader);
    ASSERT_TRUE(ReadShellMetadata(U16("scan.tif").c_str(), &picture, &metadata, false, true));
    RegisterShellPropertyReader(41, nullptr);
    EXPECT_EQ(Text(metadata.exif, 0, 271), "Entered reader");
}
// The format class hands over the format it has read: the name is not asked again.
TEST_F(ShellMetadata, TheKnownFormatChoosesTheReader)
{
    WriteBytes(Path("scan.jpg"), "II*\0 a TIFF named as a JPEG");
    RegisterShellPropertyReader(41, FixedReader);
    NImageMetadata byName;
    ASSERT_TRUE(ReadShellMetadata(U16("scan.jpg").c_str(), &picture, &byName, false, true));
    NImageMetadata known;
    ASSERT_TRUE(ReadShellMetadata(U16("scan.jpg").c_str(), &picture, &known, false, true, 41));
    NImageMetadata unknownFormat;
    ASSERT_TRUE(ReadShellMetadata(U16("scan.jpg").c_str(), &picture, &unknownFormat, false, true, 48));
    RegisterShellPropertyReader(41, nullptr);
    EXPECT_FALSE(byName.exif.present) << "the name gives the JPEG reader, which finds nothing";
    EXPECT_EQ(Text(known.exif, 0, 271), "Entered reader");
    EXPECT_FALSE(unknownFormat.exif.present) << "a format without a reader is not detected again";
}
} // namespace
