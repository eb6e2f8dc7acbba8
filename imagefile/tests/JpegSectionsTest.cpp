#include "imagefile/JpegSections.h"

#include "imagefile/tests/JpegTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<BYTE>;
using jpegtest::TempFolder;

// A TIFF directory tree built in either byte order; offsets are counted from the TIFF header.
struct Tiff
{
    bool motorola;
    Bytes b;

    void U16(DWORD v, size_t at)
    {
        b[at + (motorola ? 0 : 1)] = BYTE(v >> 8);
        b[at + (motorola ? 1 : 0)] = BYTE(v);
    }
    void U32(DWORD v, size_t at)
    {
        for (int i = 0; i < 4; ++i)
            b[at + (motorola ? 3 - i : i)] = BYTE(v >> (8 * i));
    }
    explicit Tiff(bool mm) : motorola(mm), b(8)
    {
        b[0] = b[1] = mm ? 'M' : 'I';
        U16(42, 2);
        U32(8, 4);
    }
    struct Entry
    {
        DWORD tag, format, count;
        Bytes value; // already in the block's order; placed inline when it fits
    };
    // Appends a directory at the end and answers its offset; entry values that do not fit go after it.
    size_t Directory(const std::vector<Entry>& entries, DWORD next = 0)
    {
        const size_t start = b.size();
        b.resize(start + 2 + 12 * entries.size() + 4);
        U16(DWORD(entries.size()), start);
        U32(next, start + 2 + 12 * entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const size_t e = start + 2 + 12 * i;
            U16(entries[i].tag, e);
            U16(entries[i].format, e + 2);
            U32(entries[i].count, e + 4);
            if (entries[i].value.empty())
                continue;
            if (entries[i].value.size() <= 4)
                std::memcpy(b.data() + e + 8, entries[i].value.data(), entries[i].value.size());
            else
            {
                const size_t at = b.size();
                b.insert(b.end(), entries[i].value.begin(), entries[i].value.end());
                U32(DWORD(at), e + 8);
            }
        }
        return start;
    }
    Bytes Short(DWORD v) const
    {
        Bytes r(4, 0);
        r[motorola ? 0 : 1] = BYTE(v >> 8);
        r[motorola ? 1 : 0] = BYTE(v);
        return r;
    }
    Bytes Long(DWORD v) const
    {
        Bytes r(4);
        for (int i = 0; i < 4; ++i)
            r[motorola ? 3 - i : i] = BYTE(v >> (8 * i));
        return r;
    }
    Bytes Rationals(std::vector<std::pair<DWORD, DWORD>> values) const
    {
        Bytes r;
        for (auto [n, d] : values)
        {
            Bytes a = Long(n), c = Long(d);
            r.insert(r.end(), a.begin(), a.end());
            r.insert(r.end(), c.begin(), c.end());
        }
        return r;
    }
    static Bytes Text(const std::string& s)
    {
        Bytes r(s.begin(), s.end());
        r.push_back(0);
        return r;
    }
};

Bytes Segment(BYTE marker, const Bytes& payload)
{
    Bytes r{0xFF, marker, BYTE((payload.size() + 2) >> 8), BYTE(payload.size() + 2)};
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
}

Bytes ExifPayload(const Bytes& tiff)
{
    Bytes r{'E', 'x', 'i', 'f', 0, 0};
    r.insert(r.end(), tiff.begin(), tiff.end());
    return r;
}

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// SOI, the given sections, a frame header, SOS and a few scan bytes with EOI.
Bytes Jpeg(const std::vector<Bytes>& sections)
{
    Bytes r{0xFF, 0xD8};
    for (const Bytes& s : sections)
        r.insert(r.end(), s.begin(), s.end());
    const Bytes sof = Segment(0xC0, {8, 0, 16, 0, 32, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    const Bytes sos = Segment(0xDA, {3, 1, 0, 2, 0x11, 3, 0x11, 0, 0x3F, 0});
    r.insert(r.end(), sof.begin(), sof.end());
    r.insert(r.end(), sos.begin(), sos.end());
    const Bytes scan{0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD9, 0xAA};
    r.insert(r.end(), scan.begin(), scan.end());
    return r;
}

JpegSections Parse(const Bytes& file, int mode = JpegSections::kReadAll)
{
    JpegSections s;
    s.Reset();
    EXPECT_EQ(s.ParseStream(file.data(), file.size(), mode), 1);
    return s;
}

Bytes CameraTiff(bool mm)
{
    Tiff t(mm);
    // Main directory: Make, Model, Orientation 6, XResolution 72/1, unit 2, DateTime, EXIF pointer, GPS
    // pointer.
    const Bytes make = Tiff::Text("Canon"), model = Tiff::Text("PowerShot Test Model");
    const size_t mainDir = 8;
    t.Directory({{0x010F, 2, DWORD(make.size()), make},
                 {0x0110, 2, DWORD(model.size()), model},
                 {0x0112, 3, 1, t.Short(6)},
                 {0x011A, 5, 1, t.Rationals({{72, 1}})},
                 {0x0128, 3, 1, t.Short(2)},
                 {0x0132, 2, 20, Tiff::Text("2001:01:01 01:01:01")},
                 {0x8769, 4, 1, t.Long(0)},
                 {0x8825, 4, 1, t.Long(0)}},
                0);
    const size_t exifDir = t.Directory({{0x829A, 5, 1, t.Rationals({{1, 250}})},
                                        {0x829D, 5, 1, t.Rationals({{28, 10}})},
                                        {0x8827, 3, 1, t.Short(400)},
                                        {0x9003, 2, 20, Tiff::Text("2020:05:06 07:08:09")}});
    const size_t gpsDir = t.Directory({{1, 2, 2, {'N', 0}},
                                       {2, 5, 3, t.Rationals({{48, 1}, {51, 1}, {2995, 100}})},
                                       {3, 2, 2, {'E', 0}},
                                       {4, 5, 3, t.Rationals({{2, 1}, {21, 1}, {0, 1}})},
                                       {5, 1, 1, {1}},
                                       {6, 5, 1, t.Rationals({{355, 10}})}});
    // Thumbnail directory with orientation 6 too, linked from the main one.
    const size_t thumbDir = t.Directory({{0x0112, 3, 1, t.Short(6)}});
    t.U32(DWORD(exifDir), mainDir + 2 + 12 * 6 + 8);
    t.U32(DWORD(gpsDir), mainDir + 2 + 12 * 7 + 8);
    t.U32(DWORD(thumbDir), mainDir + 2 + 12 * 8);
    return t.b;
}

class JpegSectionsTest : public TempFolder
{
};

TEST(JpegSectionsExif, SummaryInBothByteOrders)
{
    for (bool mm : {false, true})
    {
        SCOPED_TRACE(mm ? "Motorola" : "Intel");
        JpegSections s =
            Parse(Jpeg({Segment(0xE1, ExifPayload(CameraTiff(mm)))}), JpegSections::kReadMetadata);
        const JpegImageInfo& i = s.Info();
        EXPECT_EQ(i.exifPresent, 1);
        EXPECT_STREQ(i.cameraMake, "Canon");
        EXPECT_STREQ(i.cameraModel, "PowerShot Test Model");
        EXPECT_STREQ(i.dateTime, "2020:05:06 07:08:09"); // the original date wins over DateTime
        EXPECT_EQ(i.orientation, 6);
        EXPECT_FLOAT_EQ(i.xResolution, 72);
        EXPECT_FLOAT_EQ(i.yResolution, 72);
        EXPECT_EQ(i.resolutionUnit, 2);
        EXPECT_FLOAT_EQ(i.exposureTime, 1.0f / 250);
        EXPECT_FLOAT_EQ(i.fNumber, 2.8f);
        EXPECT_EQ(i.iso, 400);
        EXPECT_EQ(i.gpsPresent, 1);
        EXPECT_STREQ(i.gpsLatitude, "N 48d 51m 29.95s");
        EXPECT_STREQ(i.gpsLongitude, "E  2d 21m  0s");
        EXPECT_STREQ(i.gpsAltitude, "-35.50m");
        EXPECT_EQ(i.width, 32u);
        EXPECT_EQ(i.height, 16u);
        EXPECT_EQ(i.isColor, 1);
        EXPECT_EQ(i.process, 0xC0);
    }
}

TEST(JpegSectionsExif, HostileBlocksEndQuietly)
{
    std::vector<std::pair<const char*, Bytes>> cases;
    {
        Tiff t(false);
        t.Directory({{0x010F, 2, 6, Tiff::Text("Maker")}}, 8); // the next directory is itself
        cases.push_back({"self loop", t.b});
    }
    {
        Tiff t(true);
        t.Directory({{0x8769, 4, 1, t.Long(8)}, {0xA005, 4, 1, t.Long(8)}}, 8); // sub-directories loop too
        cases.push_back({"sub loop", t.b});
    }
    {
        Tiff t(false);
        t.Directory({{0x010F, 2, 100, t.Long(0x7FFFFFF0)},
                     {0x0110, 2, 70000, t.Long(0)},
                     {0x8825, 4, 1, t.Long(0xFFFFFFF0)},
                     {0x829A, 5, 1, t.Long(0xFFFFFFFC)},
                     {0x0112, 10, 0, {}}});
        cases.push_back({"bad offsets", t.b});
    }
    {
        Tiff t(false);
        t.Directory({{0x010F, 2, 6, Tiff::Text("Maker")}});
        t.U16(5000, 8); // more entries than the block holds
        cases.push_back({"bad count", t.b});
    }
    {
        Tiff t(true);
        t.U32(0xFFFFFFFF, 4);
        cases.push_back({"bad first offset", t.b});
    }
    for (auto& [name, tiff] : cases)
    {
        SCOPED_TRACE(name);
        JpegSections s = Parse(Jpeg({Segment(0xE1, ExifPayload(tiff))}), JpegSections::kReadMetadata);
        EXPECT_EQ(s.Info().exifPresent, 1);
        EXPECT_EQ(s.Info().cameraModel[0], 0);
        // Every prefix of the file is read without a fault.
        const Bytes file = Jpeg({Segment(0xE1, ExifPayload(tiff))});
        for (size_t n = 0; n < file.size(); ++n)
        {
            JpegSections cut;
            cut.Reset();
            cut.ParseStream(file.data(), n, JpegSections::kReadAll);
        }
    }
}

// Directories whose many entries point back at directories already walked are walked once each:
// before, every entry walked its target again down to the depth limit (about N^4 entries here),
// and the repeated walks took the place of the thumbnail directory's orientation.
TEST(JpegSectionsExif, DirectoriesPointingBackAreWalkedOnce)
{
    for (bool mm : {false, true})
    {
        SCOPED_TRACE(mm ? "Motorola" : "Intel");
        Tiff t(mm);
        t.Directory({{0x010F, 2, 6, Tiff::Text("Maker")}, {0x8769, 4, 1, t.Long(0)}}, 0);
        const DWORD sub = DWORD(t.b.size());
        t.U32(sub, 8 + 2 + 12 + 8); // the root's EXIF pointer
        std::vector<Tiff::Entry> back = {{0x0112, 3, 1, t.Short(6)}};
        back.insert(back.end(), 40, {0x8769, 4, 1, t.Long(sub)});
        back.push_back({0xA005, 4, 1, t.Long(8)});
        back.push_back({0x8825, 4, 1, t.Long(sub)});
        back.push_back({0x8827, 3, 1, t.Short(400)});
        t.Directory(back, sub);
        const DWORD thumbnail = DWORD(t.b.size());
        t.U32(thumbnail, 8 + 2 + 12 * 2); // the root's next directory
        t.Directory({{0x0112, 3, 1, t.Short(6)}});

        JpegSections s = Parse(Jpeg({Segment(0xE1, ExifPayload(t.b))}));
        EXPECT_STREQ(s.Info().cameraMake, "Maker");
        EXPECT_EQ(s.Info().iso, 400) << "the sub-directory is still read";
        EXPECT_EQ(s.Info().gpsPresent, 1);
        ASSERT_STREQ(s.ResetOrientation(), "rotate 90");
        const JpegSection* exif = s.FindSectionOfType(0xE1);
        ASSERT_NE(exif, nullptr);
        // The thumbnail's orientation value, after the length bytes and the EXIF header.
        const BYTE* value = exif->data.data() + 8 + thumbnail + 2 + 8;
        EXPECT_EQ(value[0] | value[1], 1) << "both orientations were reset";
    }
}

// Numbers far outside what their fields hold saturate instead of overflowing the conversion.
TEST(JpegSectionsExif, NumbersOutOfRangeSaturate)
{
    for (bool mm : {false, true})
    {
        SCOPED_TRACE(mm ? "Motorola" : "Intel");
        Tiff t(mm);
        t.Directory({{0x0112, 4, 1, t.Long(0xFFFFFFFF)},
                     {0x0128, 4, 1, t.Long(0xFFFFFFFF)},
                     {0x0201, 9, 1, t.Long(0xFFFFFFFF)},
                     {0x0202, 10, 1, t.Rationals({{0x80000000, 1}})},
                     {0x8827, 9, 1, t.Long(0x80000000)}});
        JpegSections s = Parse(Jpeg({Segment(0xE1, ExifPayload(t.b))}), JpegSections::kReadMetadata);
        const JpegImageInfo& i = s.Info();
        EXPECT_EQ(i.exifPresent, 1);
        EXPECT_EQ(i.orientation, 0);
        EXPECT_EQ(i.resolutionUnit, 2147483647);
        EXPECT_EQ(i.iso, -2147483647 - 1);
    }
}

// Each camera tag alone in a block, in both byte orders: the value lands in its field, through
// the rule of the tags that derive one (APEX values, small ISO numbers, the CCD width).
TEST(JpegSectionsExif, EveryCameraTagFillsItsField)
{
    enum Form
    {
        kShort = 3,
        kRational = 5,
        kSignedRational = 10
    };
    auto one = [](DWORD tag, int form, DWORD a, DWORD b = 1)
    {
        return [=](const Tiff& t)
        {
            if (form == kShort)
                return std::vector<Tiff::Entry>{{tag, kShort, 1, t.Short(a)}};
            return std::vector<Tiff::Entry>{{tag, DWORD(form), 1, t.Rationals({{a, b}})}};
        };
    };
    struct Case
    {
        const char* name;
        std::function<std::vector<Tiff::Entry>(const Tiff&)> entries;
        std::function<double(const JpegImageInfo&)> field;
        double expected;
    };
    const Case cases[] = {
        {"ExposureTime", one(0x829A, kRational, 1, 125), [](auto& i) { return double(i.exposureTime); },
         0.008},
        {"FNumber", one(0x829D, kRational, 56, 10), [](auto& i) { return double(i.fNumber); }, 5.6},
        {"ExposureProgram", one(0x8822, kShort, 3), [](auto& i) { return double(i.exposureProgram); }, 3},
        {"ISOSpeedRatings", one(0x8827, kShort, 200), [](auto& i) { return double(i.iso); }, 200},
        {"ISOSpeedRatings below 50", one(0x8827, kShort, 25), [](auto& i) { return double(i.iso); }, 5000},
        {"ShutterSpeedValue", one(0x9201, kSignedRational, 7), [](auto& i) { return double(i.exposureTime); },
         1.0 / 128},
        {"ApertureValue", one(0x9202, kRational, 4), [](auto& i) { return double(i.fNumber); }, 4},
        {"MaxApertureValue", one(0x9205, kRational, 2), [](auto& i) { return double(i.fNumber); }, 2},
        {"ExposureBiasValue", one(0x9204, kSignedRational, DWORD(-2), 3),
         [](auto& i) { return double(i.exposureBias); }, -2.0 / 3},
        {"SubjectDistance", one(0x9206, kRational, 35, 10), [](auto& i) { return double(i.subjectDistance); },
         3.5},
        {"MeteringMode", one(0x9207, kShort, 5), [](auto& i) { return double(i.meteringMode); }, 5},
        {"LightSource", one(0x9208, kShort, 4), [](auto& i) { return double(i.lightSource); }, 4},
        {"Flash", one(0x9209, kShort, 25), [](auto& i) { return double(i.flash); }, 25},
        {"FocalLength", one(0x920A, kRational, 50), [](auto& i) { return double(i.focalLength); }, 50},
        {"ExposureIndex", one(0xA215, kRational, 160), [](auto& i) { return double(i.iso); }, 160},
        {"ExposureMode", one(0xA402, kShort, 1), [](auto& i) { return double(i.exposureMode); }, 1},
        {"WhiteBalance", one(0xA403, kShort, 1), [](auto& i) { return double(i.whiteBalance); }, 1},
        {"DigitalZoomRatio", one(0xA404, kRational, 3, 2), [](auto& i) { return double(i.digitalZoomRatio); },
         1.5},
        {"FocalLengthIn35mmFilm", one(0xA405, kShort, 75), [](auto& i) { return double(i.focalLength35mm); },
         75},
        {"SubjectDistanceRange", one(0xA40C, kShort, 2),
         [](auto& i) { return double(i.subjectDistanceRange); }, 2},
        // The CCD width: the wider pixel dimension in focal-plane units (2: inches, 25.4 mm each).
        {"FocalPlane",
         [](const Tiff& t)
         {
             return std::vector<Tiff::Entry>{{0xA002, kShort, 1, t.Short(3000)},
                                             {0xA003, kShort, 1, t.Short(2000)},
                                             {0xA20E, kRational, 1, t.Rationals({{1000, 1}})},
                                             {0xA210, kShort, 1, t.Short(2)}};
         },
         [](auto& i) { return double(i.ccdWidth); }, 76.2},
    };
    for (bool mm : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (mm ? " Motorola" : " Intel"));
            Tiff t(mm);
            t.Directory(c.entries(t));
            JpegSections s = Parse(Jpeg({Segment(0xE1, ExifPayload(t.b))}), JpegSections::kReadMetadata);
            EXPECT_NEAR(c.field(s.Info()), c.expected, 1e-4);
        }
}

TEST(JpegSectionsExif, CommentsAndOrientationValues)
{
    Tiff t(false);
    Bytes user = Text("ASCII");
    user.insert(user.end(), {0, 0, 0});
    const Bytes hello = Text("Hello   ");
    user.insert(user.end(), hello.begin(), hello.end());
    t.Directory({{0x9286, 7, DWORD(user.size()), user}, {0x0112, 3, 1, t.Short(9)}});
    JpegSections s = Parse(Jpeg({Segment(0xE1, ExifPayload(t.b))}), JpegSections::kReadMetadata);
    EXPECT_STREQ(s.Info().comment, "Hello");
    EXPECT_EQ(s.Info().orientation, 0);
    // A COM section replaces the EXIF comment even after it.
    JpegSections c = Parse(Jpeg({Segment(0xE1, ExifPayload(t.b)), Segment(0xFE, Text("A\r\nB\x01"))}),
                           JpegSections::kReadMetadata);
    EXPECT_STREQ(c.Info().comment, "A\nB?");
}

TEST(JpegSectionsList, GrowthAndWriteBackKeepsSections)
{
    std::vector<Bytes> many;
    for (int i = 0; i < 30; ++i)
        many.push_back(Segment(0xE2, Text("ICC_PROFILE" + std::to_string(i))));
    JpegSections s = Parse(Jpeg(many));
    EXPECT_EQ(s.Count(), 30u + 3u);
    EXPECT_TRUE(s.AllRead());
    EXPECT_EQ(s.Section(s.Count() - 1).type, JpegSections::kTypeImageData);
    EXPECT_EQ(s.Section(s.Count() - 2).type, 0xDA);
}

TEST_F(JpegSectionsTest, WriteBackHeaderRules)
{
    const Bytes jfif = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 96, 0, 120, 0, 0});
    const Bytes exif = Segment(0xE1, ExifPayload(CameraTiff(true)));
    struct Case
    {
        const char* name;
        Bytes file;
        Bytes header; // expected bytes after SOI
    };
    const Bytes exifFirst(exif.begin(), exif.begin() + 4);
    const std::vector<Case> cases = {
        {"EXIF first", Jpeg({jfif, exif}), exifFirst},
        {"own JFIF", Jpeg({jfif}), {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 96, 0, 120, 0, 0}},
        {"no JFIF", Jpeg({}), {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 1, 1, 44, 1, 44, 0, 0}},
        {"EXIF dpi",
         Jpeg({Segment(0xDB, {0}), exif}),
         {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 72, 0, 72, 0, 0}},
        {"ICC first", Jpeg({Segment(0xE2, Text("ICC_PROFILE")), exif}), {0xFF, 0xE2, 0, 13}},
        {"Adobe first", Jpeg({Segment(0xEE, Text("Adobe")), Segment(0xDB, {0})}), {0xFF, 0xEE, 0, 7}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        JpegSections s = Parse(c.file);
        ASSERT_EQ(s.WriteFile(U16("out.jpg").c_str()), 1);
        const std::string raw = jpegtest::ReadBytes(Path("out.jpg"));
        const Bytes out(raw.begin(), raw.end());
        ASSERT_GE(out.size(), 2 + c.header.size());
        EXPECT_EQ(Bytes(out.begin() + 2, out.begin() + 2 + long(c.header.size())), c.header);
        // The scan data and what follows EOI are kept.
        EXPECT_EQ(Bytes(out.end() - 8, out.end()), Bytes(c.file.end() - 8, c.file.end()));
    }
}

TEST_F(JpegSectionsTest, XmpAndCommentEdits)
{
    JpegSections s =
        Parse(Jpeg({Segment(0xDB, {0}), Segment(0xFE, Text("one")), Segment(0xFE, Text("two"))}));
    std::string xmp;
    EXPECT_FALSE(s.GetXmp(xmp));
    ASSERT_TRUE(s.SetXmp("<x:xmpmeta>12345678</x:xmpmeta>"));
    EXPECT_EQ(s.Section(2).type, JpegSections::kTypeXmp);
    ASSERT_TRUE(s.GetXmp(xmp));
    EXPECT_EQ(xmp, "<x:xmpmeta>12345678</x:xmpmeta>");
    EXPECT_FALSE(s.SetXmp(nullptr));

    // A section of 51 bytes (19 characters and the NUL) is read, one of 50 is not.
    s.SetXmp("0123456789012345678");
    EXPECT_EQ(s.FindSectionOfType(JpegSections::kTypeXmp)->size, 51u);
    EXPECT_TRUE(s.GetXmp(xmp));
    EXPECT_EQ(xmp, "0123456789012345678");
    s.SetXmp("012345678901234567");
    EXPECT_FALSE(s.GetXmp(xmp));

    EXPECT_STREQ(s.Info().comment, "one");
    s.SetCommentSection(u"new text");
    ASSERT_EQ(s.WriteFile(U16("a.jpg").c_str()), 1);
    JpegSections back;
    back.Reset();
    ASSERT_EQ(back.ReadFile(U16("a.jpg").c_str(), JpegSections::kReadAll), 1);
    EXPECT_STREQ(back.Info().comment, "new text"); // the second COM was dropped on reading
    EXPECT_TRUE(back.DeleteCommentSection());
    EXPECT_FALSE(back.DeleteCommentSection());
    EXPECT_TRUE(back.DeleteXmpSection());
    EXPECT_EQ(back.FindSectionOfType(JpegSections::kTypeXmp), nullptr);
    back.DiscardAll();
    EXPECT_EQ(back.Count(), 0u);
}

// A comment section holds at most 1999 bytes: a longer text is cut there, on a character boundary.
TEST(JpegSectionsList, LongCommentsAreCutOnACharacterBoundary)
{
    const struct
    {
        const char* name;
        std::u16string text;
        std::string expected;
    } cases[] = {
        {"1999 bytes", std::u16string(1999, u'a'), std::string(1999, 'a')},
        {"2000 bytes", std::u16string(2000, u'a'), std::string(1999, 'a')},
        {"a two-byte character across the limit", std::u16string(1998, u'a') + u"\u00E9",
         std::string(1998, 'a')},
        {"three-byte characters", std::u16string(700, u'\u20AC'), [] {
             std::string r;
             for (int i = 0; i < 666; ++i)
                 r += "\xE2\x82\xAC";
             return r;
         }()},
        {"empty", u"", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        JpegSections s = Parse(Jpeg({Segment(0xDB, {0})}));
        s.SetCommentSection(c.text.c_str());
        const JpegSection* com = s.FindSectionOfType(JpegSections::kTypeCom);
        ASSERT_NE(com, nullptr);
        ASSERT_EQ(com->size, c.expected.size() + 2);
        EXPECT_EQ((com->data[0] << 8) | com->data[1], int(c.expected.size() + 2));
        EXPECT_EQ(std::string(com->data.begin() + 2, com->data.end()), c.expected);
    }
}

TEST(JpegSectionsList, ExtendedXmpIsNotTheXmpSection)
{
    Bytes ext = Text("http://ns.adobe.com/xmp/extension/");
    ext.push_back(0);
    ext.resize(ext.size() + 60, 'x');
    JpegSections s = Parse(Jpeg({Segment(0xE1, ext)}));
    std::string xmp;
    EXPECT_FALSE(s.GetXmp(xmp));
    EXPECT_EQ(s.Section(0).type, 0xE1);
}

TEST(JpegSectionsList, ResetOrientationInBothDirectories)
{
    JpegSections s = Parse(Jpeg({Segment(0xE1, ExifPayload(CameraTiff(true)))}));
    ASSERT_STREQ(s.ResetOrientation(), "rotate 90");
    JpegSection* exif = s.FindSectionOfType(0xE1);
    ASSERT_NE(exif, nullptr);
    JpegSections again = Parse(Jpeg({Segment(0xE1, Bytes(exif->data.begin() + 2, exif->data.end()))}));
    EXPECT_EQ(again.Info().orientation, 1);
    EXPECT_STREQ(again.ResetOrientation(), "Normal");
    JpegSections none = Parse(Jpeg({}));
    EXPECT_EQ(none.ResetOrientation(), nullptr);
}

TEST(JpegSectionsList, FailuresAndCutFiles)
{
    JpegSections s;
    s.Reset();
    const Bytes notJpeg{0x89, 'P', 'N', 'G'};
    EXPECT_EQ(s.ParseStream(notJpeg.data(), notJpeg.size(), JpegSections::kReadAll), 0);
    const Bytes eoiFirst{0xFF, 0xD8, 0xFF, 0xD9};
    s.Reset();
    EXPECT_EQ(s.ParseStream(eoiFirst.data(), eoiFirst.size(), JpegSections::kReadAll), 0);
    // Cut right after a complete section: success without image data, so no write-back.
    Bytes cut{0xFF, 0xD8};
    const Bytes dqt = Segment(0xDB, {0, 1, 2});
    cut.insert(cut.end(), dqt.begin(), dqt.end());
    s.Reset();
    EXPECT_EQ(s.ParseStream(cut.data(), cut.size(), JpegSections::kReadAll), 1);
    EXPECT_FALSE(s.AllRead());
    EXPECT_EQ(s.WriteFile(u"/nonexistent/never.jpg"), 0);
    s.Reset();
    EXPECT_EQ(s.ReadFile(u"/nonexistent/never.jpg", JpegSections::kReadAll), 0);
}
} // namespace
