#include "imagefile/NExifBlock.h"

#include "image/NImage.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"

#include <libexif/exif-data.h>
#include <libexif/exif-mem.h>
#include <libexif/exif-utils.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A little TIFF writer for EXIF blocks made in the tests: one main-image directory whose values
// follow it; values of up to four bytes sit in the entry itself.
class TiffBuilder
{
public:
    explicit TiffBuilder(bool bigEndian) : m_big(bigEndian) {}

    void Add(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> value)
    {
        m_entries.push_back({tag, type, count, std::move(value)});
    }
    void AddAscii(uint16_t tag, const std::string& text)
    {
        std::vector<uint8_t> value(text.begin(), text.end());
        value.push_back(0);
        Add(tag, 2, static_cast<uint32_t>(value.size()), value);
    }
    void AddShort(uint16_t tag, uint16_t v) { Add(tag, 3, 1, U16(v)); }
    void AddRational(uint16_t tag, uint32_t n, uint32_t d)
    {
        std::vector<uint8_t> value = U32(n);
        const std::vector<uint8_t> den = U32(d);
        value.insert(value.end(), den.begin(), den.end());
        Add(tag, 5, 1, value);
    }

    // "Exif", two zero bytes, then the TIFF structure.
    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> tiff;
        const std::string order = m_big ? "MM" : "II";
        tiff.insert(tiff.end(), order.begin(), order.end());
        Append(tiff, U16(42));
        Append(tiff, U32(8));
        Append(tiff, U16(static_cast<uint16_t>(m_entries.size())));
        uint32_t valueOffset = static_cast<uint32_t>(8 + 2 + 12 * m_entries.size() + 4);
        std::vector<uint8_t> values;
        for (const Entry& e : m_entries)
        {
            Append(tiff, U16(e.tag));
            Append(tiff, U16(e.type));
            Append(tiff, U32(e.count));
            if (e.value.size() <= 4)
            {
                std::vector<uint8_t> inline4 = e.value;
                inline4.resize(4, 0);
                Append(tiff, inline4);
            }
            else
            {
                Append(tiff, U32(valueOffset + static_cast<uint32_t>(values.size())));
                Append(values, e.value);
                if (values.size() % 2)
                    values.push_back(0);
            }
        }
        Append(tiff, U32(0));
        Append(tiff, values);
        std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
        Append(block, tiff);
        return block;
    }

private:
    struct Entry
    {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> value;
    };
    std::vector<uint8_t> U16(uint16_t v) const
    {
        return m_big ? std::vector<uint8_t>{uint8_t(v >> 8), uint8_t(v)}
                     : std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)};
    }
    std::vector<uint8_t> U32(uint32_t v) const
    {
        if (m_big)
            return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
    static void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes)
    {
        to.insert(to.end(), bytes.begin(), bytes.end());
    }

    bool m_big;
    std::vector<Entry> m_entries;
};

std::vector<uint8_t> CameraBlock(bool bigEndian)
{
    TiffBuilder tiff(bigEndian);
    tiff.AddAscii(0x010F, "Canon");
    tiff.AddAscii(0x0110, "PowerShot G9");
    tiff.AddShort(0x0112, 6);
    tiff.AddRational(0x011A, 180, 1);
    tiff.AddRational(0x011B, 180, 1);
    tiff.AddShort(0x0128, 2);
    return tiff.Build();
}

ExifEntry* Entry(const NExifBlock& block, int ifd, int tag)
{
    return exif_content_get_entry(block.data->ifd[ifd], static_cast<ExifTag>(tag));
}

ExifRational RationalAt(const NExifBlock& block, const ExifEntry* entry, int index)
{
    return exif_get_rational(entry->data + 8 * index, exif_data_get_byte_order(block.data));
}

TEST(NExifBlockLoad, PresentOnlyWithEntriesOrAThumbnail)
{
    NExifBlock block;
    EXPECT_FALSE(block.LoadFromBytes(nullptr, 10));
    const std::vector<uint8_t> camera = CameraBlock(false);
    EXPECT_FALSE(block.LoadFromBytes(camera.data(), 0));
    EXPECT_FALSE(block.present);

    ASSERT_TRUE(block.LoadFromBytes(camera.data(), static_cast<unsigned>(camera.size())));
    EXPECT_TRUE(block.present);
    NString make;
    ASSERT_TRUE(block.GetTagText(0, 0x010F, make));
    EXPECT_EQ(std::u16string(make), u"Canon");

    // A valid header with an empty directory and no thumbnail.
    const std::vector<uint8_t> empty = TiffBuilder(false).Build();
    EXPECT_FALSE(block.LoadFromBytes(empty.data(), static_cast<unsigned>(empty.size())));
    EXPECT_FALSE(block.present);

    const std::string junk = "Exif\0\0 this is no TIFF structure at all";
    EXPECT_FALSE(
        block.LoadFromBytes(reinterpret_cast<const BYTE*>(junk.data()), static_cast<unsigned>(junk.size())));
    EXPECT_FALSE(block.present);
}

TEST(NExifBlockLoad, KeepsTheEntriesAsTheBytesHoldThem)
{
    TiffBuilder tiff(false);
    tiff.AddAscii(0x010F, "Maker");
    const std::vector<uint8_t> bytes = tiff.Build();
    NExifBlock block;
    ASSERT_TRUE(block.LoadFromBytes(bytes.data(), static_cast<unsigned>(bytes.size())));
    EXPECT_EQ(block.data->ifd[0]->count, 1u);
    EXPECT_EQ(block.data->ifd[2]->count, 0u);
}

TEST(NExifBlockLoad, ReplacesWhatTheBlockHeld)
{
    NExifBlock block;
    ASSERT_TRUE(block.CreateEmpty());
    ASSERT_TRUE(block.SetTagText("Someone", 0, 0x013B)); // Artist
    const std::vector<uint8_t> camera = CameraBlock(true);
    ASSERT_TRUE(block.LoadFromBytes(camera.data(), static_cast<unsigned>(camera.size())));
    NString artist;
    EXPECT_FALSE(block.GetTagText(0, 0x013B, artist));
}

TEST(NExifBlockLoad, SavedBytesLoadBack)
{
    NExifBlock block;
    ASSERT_TRUE(block.CreateEmpty());
    ASSERT_TRUE(block.SetTagText("2024:02:29 23:59:58", 0, 306));
    ASSERT_TRUE(block.SetTagDouble(300.0, 0, 282));
    std::vector<BYTE> bytes;
    ASSERT_TRUE(block.SaveToBytes(bytes));
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::memcmp(bytes.data(), "Exif\0\0", 6), 0);

    NExifBlock copy;
    ASSERT_TRUE(copy.LoadFromBytes(bytes.data(), static_cast<unsigned>(bytes.size())));
    NString date;
    ASSERT_TRUE(copy.GetTagText(0, 306, date));
    EXPECT_EQ(std::u16string(date), u"2024:02:29 23:59:58");
    double resolution = 0;
    ASSERT_TRUE(copy.GetTagRational(resolution, 0, 282));
    EXPECT_EQ(resolution, 300.0);

    NExifBlock none;
    EXPECT_FALSE(none.SaveToBytes(bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(NExifBlockSetTag, TextEntriesTakeTheTextWithItsNul)
{
    NExifBlock block;
    ASSERT_TRUE(block.CreateEmpty());
    ASSERT_TRUE(block.SetTagText("2023:07:14 09:30:00", 0, 306));
    const ExifEntry* entry = Entry(block, 0, 306);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->format, EXIF_FORMAT_ASCII);
    EXPECT_EQ(entry->size, 20u);
    EXPECT_EQ(entry->components, 20u);
    EXPECT_EQ(std::memcmp(entry->data, "2023:07:14 09:30:00", 20), 0);

    // An update replaces the value, shorter or longer.
    ASSERT_TRUE(block.SetTagText("x", 0, 306));
    EXPECT_EQ(Entry(block, 0, 306)->size, 2u);
}

TEST(NExifBlockSetTag, NumbersGoToTheirComponentsInTheDataByteOrder)
{
    for (bool bigEndian : {false, true})
    {
        NExifBlock block;
        const std::vector<uint8_t> camera = CameraBlock(bigEndian);
        ASSERT_TRUE(block.LoadFromBytes(camera.data(), static_cast<unsigned>(camera.size())));

        ASSERT_TRUE(block.SetTagDouble(72.0, 0, 282));
        ExifRational r = RationalAt(block, Entry(block, 0, 282), 0);
        EXPECT_EQ(r.numerator, 72u);
        EXPECT_EQ(r.denominator, 1u);
        // The fraction reaches the rational too.
        ASSERT_TRUE(block.SetTagDouble(95.99, 0, 283));
        r = RationalAt(block, Entry(block, 0, 283), 0);
        EXPECT_EQ(r.numerator, 9599u);
        EXPECT_EQ(r.denominator, 100u);

        ASSERT_TRUE(block.SetTagInt(8, 0, 274));
        int orientation = 0;
        ASSERT_TRUE(block.GetTagInt(0, 274, orientation));
        EXPECT_EQ(orientation, 8);
        const ExifEntry* entry = Entry(block, 0, 274);
        EXPECT_EQ(entry->data[bigEndian ? 1 : 0], 8) << bigEndian;
    }
}

TEST(NExifBlockSetTag, GpsPositionsTakeThreeRationals)
{
    NExifBlock block;
    ASSERT_TRUE(block.CreateEmpty());
    ASSERT_TRUE(block.SetTagText("48 7 30.6", 3, 2));
    const ExifEntry* latitude = Entry(block, 3, 2);
    ASSERT_NE(latitude, nullptr);
    EXPECT_EQ(latitude->format, EXIF_FORMAT_RATIONAL);
    EXPECT_EQ(latitude->components, 3u);
    EXPECT_EQ(latitude->size, 24u);
    EXPECT_EQ(RationalAt(block, latitude, 0).numerator, 48u);
    EXPECT_EQ(RationalAt(block, latitude, 1).numerator, 7u);
    EXPECT_EQ(RationalAt(block, latitude, 2).numerator, 153u);
    EXPECT_EQ(RationalAt(block, latitude, 2).denominator, 5u);

    // Two numbers only: the first two are set, the third keeps the value the reset gave it.
    EXPECT_FALSE(block.SetTagText("11 22", 3, 4));
    const ExifEntry* longitude = Entry(block, 3, 4);
    ASSERT_NE(longitude, nullptr);
    EXPECT_EQ(RationalAt(block, longitude, 0).numerator, 11u);
    EXPECT_EQ(RationalAt(block, longitude, 1).numerator, 22u);
    EXPECT_EQ(RationalAt(block, longitude, 2).numerator, 0u);
    EXPECT_EQ(RationalAt(block, longitude, 2).denominator, 0u);

    ASSERT_TRUE(block.SetTagText("N", 3, 1));
    const ExifEntry* reference = Entry(block, 3, 1);
    EXPECT_EQ(reference->format, EXIF_FORMAT_ASCII);
    EXPECT_EQ(reference->size, 2u);

    ASSERT_TRUE(block.SetTagText("2", 3, 0));
    const ExifEntry* version = Entry(block, 3, 0);
    EXPECT_EQ(version->format, EXIF_FORMAT_LONG);
    EXPECT_EQ(version->components, 1u);
    EXPECT_EQ(exif_get_long(version->data, exif_data_get_byte_order(block.data)), 2u);
}

TEST(NExifBlockSetTag, NewEntriesBesideAnEntryOfTagZero)
{
    // A directory that already holds tag 0 (the GPS version) takes new entries all the same.
    NExifBlock block;
    ASSERT_TRUE(block.CreateEmpty());
    ASSERT_TRUE(block.SetTagText("2", 3, 0));
    ASSERT_TRUE(block.SetTagText("48 7 30", 3, 2));
    ASSERT_TRUE(block.SetTagText("N", 3, 1));
    EXPECT_EQ(block.data->ifd[3]->count, 3u);
    EXPECT_EQ(RationalAt(block, Entry(block, 3, 2), 0).numerator, 48u);
}

TEST(NExifBlockSetTag, NumbersOutsideTheTypeAreHeldAtItsLimits)
{
    NExifBlock block;
    ASSERT_TRUE(block.CreateEmpty());
    ASSERT_TRUE(block.SetTagText("-5", 0, 282));
    EXPECT_EQ(RationalAt(block, Entry(block, 0, 282), 0).numerator, 0u);
    ASSERT_TRUE(block.SetTagText("1e30", 0, 282));
    EXPECT_EQ(RationalAt(block, Entry(block, 0, 282), 0).numerator, 4294967295u);
    ASSERT_TRUE(block.SetTagText("nan", 0, 282));
    EXPECT_EQ(RationalAt(block, Entry(block, 0, 282), 0).numerator, 0u);
    ASSERT_TRUE(block.SetTagText("not a number", 0, 282));
    EXPECT_EQ(RationalAt(block, Entry(block, 0, 282), 0).numerator, 0u);
}

// ExposureTime (33434) and FNumber (33437) are rationals, ExposureBiasValue (37380) a signed
// rational, XResolution (282) a rational of the main image. Rows marked raw go through
// SetTagFraction with the value itself, the others through SetTagDouble and its ten-digit text.
TEST(NExifBlockSetTag, RationalsTakeTheNearestFraction)
{
    const struct
    {
        double value;
        int ifd;
        int tag;
        bool raw;
        int64_t numerator;
        int64_t denominator;
    } cases[] = {
        {0.004, 2, 33434, false, 1, 250},
        {0.004, 2, 33434, true, 1, 250},
        {1.0 / 8000, 2, 33434, false, 1, 8000},
        {1.0 / 3, 2, 33434, false, 1, 3},
        {2.0 / 3, 2, 33434, false, 2, 3},
        {1.0 / 7, 2, 33434, false, 1, 7},
        {0.3, 2, 33434, false, 3, 10},
        {2.8, 2, 33437, false, 14, 5},
        {2.8f, 2, 33437, true, 14, 5}, // a float's 2.8 too
        {72, 0, 282, false, 72, 1},
        {0, 0, 282, false, 0, 1},
        {3.141592653589793, 2, 33437, false, 2400714, 764171}, // the ten-digit text 3.141592654
        {3.141592653589793, 2, 33437, true, 3126535, 995207},
        {123456.789, 0, 282, false, 123456789, 1000},
        {4294967295.0, 0, 282, false, 4294967295, 1},
        {1e30, 0, 282, false, 4294967295, 1},
        {INFINITY, 0, 282, false, 4294967295, 1},
        {INFINITY, 0, 282, true, 4294967295, 1},
        {NAN, 0, 282, true, 0, 1},
        {-2.5, 0, 282, false, 0, 1}, // an unsigned rational holds no negative
        {6e-7, 2, 33434, false, 1, 1000000},
        {4e-7, 2, 33434, false, 0, 1},
        {-0.7, 2, 37380, false, -7, 10},
        {-0.7, 2, 37380, true, -7, 10},
        {-1.0 / 3, 2, 37380, false, -1, 3},
        {-1e30, 2, 37380, false, -2147483647, 1},
        {-INFINITY, 2, 37380, true, -2147483647, 1},
        {2147483647.0, 2, 37380, false, 2147483647, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << (c.raw ? " raw" : " as text"));
        NExifBlock block;
        ASSERT_TRUE(block.CreateEmpty());
        const bool isSigned = c.tag == 37380;
        ASSERT_TRUE(c.raw ? block.SetTagFraction(c.value, isSigned, c.ifd, c.tag)
                          : block.SetTagDouble(c.value, c.ifd, c.tag));
        const ExifEntry* entry = Entry(block, c.ifd, c.tag);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->components, 1u);
        const ExifByteOrder order = exif_data_get_byte_order(block.data);
        if (isSigned)
        {
            ASSERT_EQ(entry->format, EXIF_FORMAT_SRATIONAL);
            const ExifSRational r = exif_get_srational(entry->data, order);
            EXPECT_EQ(r.numerator, c.numerator);
            EXPECT_EQ(r.denominator, c.denominator);
        }
        else
        {
            ASSERT_EQ(entry->format, EXIF_FORMAT_RATIONAL);
            const ExifRational r = exif_get_rational(entry->data, order);
            EXPECT_EQ(r.numerator, c.numerator);
            EXPECT_EQ(r.denominator, c.denominator);
        }
    }
}

TEST(NExifBlockSetTag, NotANumberIsRefusedAsADoubleAndZeroAsText)
{
    NExifBlock block;
    ASSERT_TRUE(block.CreateEmpty());
    ASSERT_TRUE(block.SetTagDouble(2.8, 2, 33437));
    EXPECT_FALSE(block.SetTagDouble(NAN, 2, 33437));
    const ExifRational kept = RationalAt(block, Entry(block, 2, 33437), 0);
    EXPECT_EQ(kept.numerator, 14u);
    EXPECT_EQ(kept.denominator, 5u);

    int64_t numerator = 5, denominator = 5;
    EXPECT_FALSE(NearestExifFraction(NAN, true, numerator, denominator));
    EXPECT_EQ(numerator, 0);
    EXPECT_EQ(denominator, 1);
}

TEST(NExifBlockSetTag, RefusesWithoutDataAndForTagsWithoutAFormat)
{
    NExifBlock none;
    EXPECT_FALSE(none.SetTagText("x", 0, 306));
    EXPECT_FALSE(none.SetTagInt(1, 0, 274));
    EXPECT_FALSE(none.SetTagBytes(reinterpret_cast<const BYTE*>("ab"), 2, EXIF_FORMAT_UNDEFINED, 2, 37510));
    EXPECT_FALSE(none.RemoveTag(0, 306));

    NExifBlock block;
    ASSERT_TRUE(block.CreateEmpty());
    EXPECT_FALSE(block.SetTagText("x", 5, 306));
    EXPECT_FALSE(block.SetTagText("x", -1, 306));
    EXPECT_FALSE(block.SetTagText(nullptr, 0, 306));
}

TEST(NExifBlockSetTag, TagsWithoutADefaultFormatTakeTheTextAsUndefinedBytes)
{
    NExifBlock block;
    ASSERT_TRUE(block.CreateEmpty());
    ASSERT_TRUE(block.SetTagText("beach,sea", 0, 0x9C9E)); // XPKeywords
    const ExifEntry* entry = Entry(block, 0, 0x9C9E);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->format, EXIF_FORMAT_UNDEFINED);
    EXPECT_EQ(entry->size, 10u);
    EXPECT_EQ(std::memcmp(entry->data, "beach,sea", 10), 0);
}

TEST(NExifBlockSetTag, BytesReplaceTheValueWithTheirFormat)
{
    NExifBlock block;
    ASSERT_TRUE(block.CreateEmpty());
    const BYTE comment[] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'i'};
    ASSERT_TRUE(block.SetTagBytes(comment, sizeof(comment), EXIF_FORMAT_UNDEFINED, 2, 37510));
    const ExifEntry* entry = Entry(block, 2, 37510);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, 10u);
    EXPECT_EQ(entry->components, 10u);
    EXPECT_EQ(std::memcmp(entry->data, comment, 10), 0);

    // A signed rational: -1/3 as exposure bias.
    BYTE bias[8];
    exif_set_srational(bias, exif_data_get_byte_order(block.data), ExifSRational{-1, 3});
    ASSERT_TRUE(block.SetTagBytes(bias, 8, EXIF_FORMAT_SRATIONAL, 2, 37380));
    EXPECT_EQ(Entry(block, 2, 37380)->components, 1u);
    double value = 0;
    ASSERT_TRUE(block.GetTagRational(value, 2, 37380));
    EXPECT_DOUBLE_EQ(value, -1.0 / 3.0);

    EXPECT_FALSE(block.SetTagBytes(comment, sizeof(comment), 0, 2, 37510));
    EXPECT_FALSE(block.SetTagBytes(comment, sizeof(comment), 99, 2, 37510));
}

// A moment of our choosing for the DateTime a new block gets.
class FixedClock : public PlatformClock
{
public:
    ULONGLONG SystemTimeAsFileTime() override { return 133500000000000000ull; } // January 2024
    ULONGLONG MonotonicNanoseconds() override { return 1; }
};

std::string TextOf(const NExifBlock& block, int ifd, int tag)
{
    NString text;
    if (!block.GetTagText(ifd, tag, text))
        return "(none)";
    return Utf16ToUtf8(U16View(text));
}

TEST(NExifBlockPrepareForSave, KeepsTheCamerasTagsOrMakesTheWritersOwn)
{
    FixedClock clock;
    SetPlatformClockForTesting(&clock);
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[64];
    std::snprintf(date, sizeof date, "%04d:%02d:%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);

    NImage picture(7, 5, 24, 0);
    picture.dpiX = 150;
    picture.dpiY = 72;
    const struct
    {
        const char* name;
        bool fromCamera;
        const char* make;
        const char* software;
        const char* dateTime;
    } cases[] = {{"the camera's block", true, "Canon", "(none)", "(none)"},
                 {"no block", false, "Writer www.example", "Writer 1.0", date}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NExifBlock block;
        if (c.fromCamera)
        {
            const std::vector<uint8_t> camera = CameraBlock(true);
            ASSERT_TRUE(block.LoadFromBytes(camera.data(), static_cast<unsigned>(camera.size())));
            ExifMem* mem = exif_mem_new_default();
            block.data->data = static_cast<unsigned char*>(exif_mem_alloc(mem, 16));
            block.data->size = 16;
            exif_mem_unref(mem);
        }
        ASSERT_TRUE(block.PrepareForSave(picture, "Writer www.example", "Writer 1.0"));
        EXPECT_TRUE(block.present);
        EXPECT_EQ(TextOf(block, 0, 271), c.make);
        EXPECT_EQ(TextOf(block, 0, 272), c.fromCamera ? "PowerShot G9" : "(none)");
        EXPECT_EQ(TextOf(block, 0, 305), c.software);
        EXPECT_EQ(TextOf(block, 0, 306), c.dateTime);
        // The thumbnail does not belong to the saved picture.
        EXPECT_EQ(block.data->data, nullptr);
        EXPECT_EQ(block.data->size, 0u);
        const ExifRational x = RationalAt(block, Entry(block, 0, 282), 0);
        const ExifRational y = RationalAt(block, Entry(block, 0, 283), 0);
        EXPECT_EQ(x.numerator, 150u);
        EXPECT_EQ(x.denominator, 1u);
        EXPECT_EQ(y.numerator, 72u);
        EXPECT_EQ(y.denominator, 1u);
        // ResolutionUnit inches, ImageWidth, ImageLength, Orientation upright.
        for (const auto& [tag, expected] : {std::pair{296, 2}, {256, 7}, {257, 5}, {274, 1}})
        {
            int number = 0;
            EXPECT_TRUE(block.GetTagInt(0, tag, number)) << tag;
            EXPECT_EQ(number, expected) << tag;
        }
    }
    SetPlatformClockForTesting(nullptr);
}

TEST(NExifBlockGetTag, RationalsIntegersAndTheirRefusals)
{
    NExifBlock block;
    const std::vector<uint8_t> camera = CameraBlock(true);
    ASSERT_TRUE(block.LoadFromBytes(camera.data(), static_cast<unsigned>(camera.size())));

    double value = -1;
    ASSERT_TRUE(block.GetTagRational(value, 0, 282));
    EXPECT_EQ(value, 180.0);
    value = -1;
    EXPECT_FALSE(block.GetTagRational(value, 2, 33434));
    // Another format: true, the value unchanged.
    EXPECT_TRUE(block.GetTagRational(value, 0, 274));
    EXPECT_EQ(value, -1);

    int number = -7;
    EXPECT_TRUE(block.GetTagInt(0, 282, number));
    EXPECT_EQ(number, -7);
    ASSERT_TRUE(block.GetTagInt(0, 296, number));
    EXPECT_EQ(number, 2);
    EXPECT_FALSE(block.GetTagInt(2, 34855, number));

    // A zero denominator reads as 0 rather than as an infinite or undefined number.
    BYTE zero[8];
    exif_set_rational(zero, exif_data_get_byte_order(block.data), ExifRational{5, 0});
    ASSERT_TRUE(block.SetTagBytes(zero, 8, EXIF_FORMAT_RATIONAL, 2, 33437));
    ASSERT_TRUE(block.GetTagRational(value, 2, 33437));
    EXPECT_EQ(value, 0.0);

    NExifBlock none;
    NString text;
    EXPECT_FALSE(none.GetTagRational(value, 0, 282));
    EXPECT_FALSE(none.GetTagInt(0, 274, number));
    EXPECT_FALSE(none.GetTagText(0, 271, text));
}

TEST(NExifBlockRemoveTag, TrueOnlyWhenTheEntryWasThere)
{
    NExifBlock block;
    const std::vector<uint8_t> camera = CameraBlock(false);
    ASSERT_TRUE(block.LoadFromBytes(camera.data(), static_cast<unsigned>(camera.size())));
    EXPECT_TRUE(block.RemoveTag(0, 0x0110));
    EXPECT_FALSE(block.RemoveTag(0, 0x0110));
    EXPECT_FALSE(block.RemoveTag(7, 0x010F));
    NString model;
    EXPECT_FALSE(block.GetTagText(0, 0x0110, model));
}

TEST(NExifBlockLifetime, ClearAndMoveRelease)
{
    NExifBlock block;
    ASSERT_TRUE(block.CreateEmpty());
    EXPECT_TRUE(block.present);
    NExifBlock moved(std::move(block));
    EXPECT_FALSE(block.present);
    EXPECT_EQ(block.data, nullptr);
    EXPECT_NE(moved.data, nullptr);
    NExifBlock other;
    other = std::move(moved);
    EXPECT_NE(other.data, nullptr);
    other.Clear();
    EXPECT_FALSE(other.present);
    EXPECT_EQ(other.data, nullptr);
}
} // namespace
