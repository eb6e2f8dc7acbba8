/*
 * Tests JPEG loading and saving through NImageFileJPG, along with the helpers for scale choice,
 * ICC assembly and embedded streams. The load tests encode a small picture in memory, write it to
 * a temporary folder, load it and compare the pixels with an independent decode by the library.
 * The save tests run the other way: they write a file, then inspect its markers and decode it
 * again. Numeric results such as 0, 103, 200, 206 and 404 are the codes callers receive, so a
 * change to one shows up here.
 */
#include "imagefile/NImageFileJPG.h"

#include "JpegTestSupport.h"

#include <lcms2.h>
#include <libexif/exif-data.h>
#include <libexif/exif-mem.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace jpegtest;

// EXIF and XMP share APP1 and are told apart by the identifier their payload begins with. ICC
// parts travel in APP2, where other formats may also appear.
constexpr int kApp1 = JPEG_APP0 + 1;
constexpr int kApp2 = JPEG_APP0 + 2;

// The longer side picks the denominator: above 3200 gives 8, above 1600 gives 4, above 800 gives
// 2, otherwise 1. The cases sit on both sides of each limit, so 3200 × 2400 still gets 4 while
// 3201 × 10 gets 8.
TEST(JpegScale, ThumbnailByTheLongerSide)
{
    const struct
    {
        unsigned width, height;
        int denominator;
    } cases[] = {
        {4000, 3000, 8}, {3201, 10, 8}, {3200, 2400, 4}, {10, 1601, 4},
        {1600, 1200, 2}, {801, 1, 2},   {800, 600, 1},   {1, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JpegThumbnailScale(c.width, c.height), c.denominator) << c.width << "x" << c.height;
}

// With the reduction the shorter side decides, and each step starts at 1001 times its denominator:
// 8008, 4004 and 2002. A reduced picture therefore keeps at least 1001 pixels on its shorter side,
// which is why 8007 × 8008 gets only 4. Without the reduction only the pixel count matters:
// 1048575 × 701 falls 701 pixels short of the limit and stays at full size.
TEST(JpegScale, FullLoadWithAndWithoutTheReduction)
{
    const struct
    {
        unsigned width, height;
        bool reduce;
        int denominator;
    } cases[] = {
        {8008, 8008, true, 8},
        {8007, 8008, true, 4},
        {4004, 4004, true, 4},
        {4003, 9000, true, 2},
        {2002, 2002, true, 2},
        {2001, 5000, true, 1},
        {60000, 60000, true, 8},
        // From 701 × 2^20 pixels on the unreduced load halves the picture.
        {1048576, 701, false, 2},
        {1048576, 700, false, 1},
        {1048575, 701, false, 1},
        {8008, 8008, false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JpegFullScale(c.width, c.height, c.reduce), c.denominator)
            << c.width << "x" << c.height << " reduce " << c.reduce;
}

// Streams use limits half as large as those for files: above 1600 gives 8, above 800 gives 4,
// above 400 gives 2. A width of 1601 gives 8 here but 4 in JpegThumbnailScale.
TEST(JpegScale, StreamThumbnail)
{
    const struct
    {
        unsigned width, height;
        int denominator;
    } cases[] = {{1601, 1, 8}, {1600, 1, 4}, {801, 1, 4}, {800, 1, 2}, {401, 1, 2}, {400, 400, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(JpegStreamThumbnailScale(c.width, c.height), c.denominator) << c.width;
}

// Builds one APP2 payload: a 12-byte identifier, then the sequence number and the part count in
// one byte each, 14 bytes before the profile data. Sequence numbers start at 1, and a single byte
// limits a profile to 255 parts.
std::string IccPart(int sequence, int count, const std::string& payload)
{
    // The explicit length of 12 keeps the terminating zero, which belongs to the identifier.
    // Building the string from the bare literal would stop before it.
    return std::string("ICC_PROFILE\0", 12) + char(sequence) + char(count) + payload;
}

// A profile is accepted only when the parts agree on the count and each number from 1 to that
// count occurs exactly once. Markers with another identifier are skipped, not treated as errors.
// The 13-byte case ends one byte before the 14-byte header is complete, so it checks that the
// count is not read past the end.
TEST(JpegIccProfile, AssemblyRules)
{
    const struct
    {
        const char* name;
        std::vector<std::string> markers;
        const char* profile; // null: none
    } cases[] = {
        {"one part", {IccPart(1, 1, "abc")}, "abc"},
        {"parts in sequence order",
         {IccPart(2, 3, "d"), IccPart(3, 3, "ef"), IccPart(1, 3, "abc")},
         "abcdef"},
        {"foreign APP2 ignored", {std::string("FPXR\0abcdefghijk", 16), IccPart(1, 1, "xy")}, "xy"},
        {"counts disagree", {IccPart(1, 2, "a"), IccPart(2, 3, "b")}, nullptr},
        {"sequence 0", {IccPart(0, 1, "a")}, nullptr},
        {"sequence above count", {IccPart(2, 1, "a")}, nullptr},
        {"sequence repeated", {IccPart(1, 2, "a"), IccPart(1, 2, "b")}, nullptr},
        {"part missing", {IccPart(1, 3, "a"), IccPart(3, 3, "c")}, nullptr},
        {"no part", {}, nullptr},
        {"empty payloads", {IccPart(1, 1, "")}, nullptr},
        {"header only, 13 bytes", {std::string("ICC_PROFILE\0\x01", 13)}, nullptr},
    };
    for (const auto& c : cases)
    {
        // These entries only point into the strings of the case table, so the strings must stay
        // alive and unchanged until the assembly has returned.
        std::vector<JpegMarkerBytes> markers;
        for (const std::string& m : c.markers)
            markers.push_back({reinterpret_cast<const BYTE*>(m.data()), static_cast<unsigned>(m.size())});
        std::vector<BYTE> profile;
        const bool found = AssembleJpegIccProfile(markers, profile);
        EXPECT_EQ(found, c.profile != nullptr) << c.name;
        if (c.profile)
        {
            EXPECT_EQ(std::string(profile.begin(), profile.end()), c.profile) << c.name;
        }
    }
}

// Fixture for the load tests. TempFolder supplies the folder and the path and byte helpers.
class JpegLoad : public TempFolder
{
protected:
    // Returns the bare name, not the full path, so a load resolves it against the working
    // directory. Writing the same name again replaces the earlier file, which the case loops rely
    // on.
    std::u16string Write(const std::string& name, const std::string& bytes)
    {
        WriteBytes(Path(name), bytes);
        return U16(name);
    }
};

// 37 × 21 is no multiple of a JPEG block in either direction, and a row of 37 × 3 = 111 bytes is
// no multiple of four. Errors in edge blocks or row padding therefore show up as wrong pixels.
TEST_F(JpegLoad, ColourPicturesDecodeAsTheLibraryDoes)
{
    TestJpeg spec;
    spec.width = 37;
    spec.height = 21;
    const std::string bytes = EncodeTestJpeg(spec);
    const std::u16string path = Write("colour.jpg", bytes);
    NImageFileJPG file;
    ASSERT_EQ(file.Load(path.c_str(), false, false, nullptr), 0);
    // The comparison is for equal bytes, without a tolerance, so the loader has to decode with
    // settings that give the same result as the helper. BGR is the order of the channels in the
    // image's memory.
    const Decoded expected = DecodeTestJpeg(bytes, JCS_EXT_BGR);
    ASSERT_EQ(file.image.width, 37);
    ASSERT_EQ(file.image.height, 21);
    ASSERT_EQ(file.image.bitCount, 24);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(std::memcmp(ImagePixel(file.image, x, y), expected.At(x, y), 3), 0) << x << "," << y;
    EXPECT_EQ(file.originalWidth, 37);
    EXPECT_EQ(file.originalHeight, 21);
    EXPECT_EQ(file.bytesRead, bytes.size());
    // The load was given a relative name, yet the stored file name is expected to be the full
    // path.
    EXPECT_EQ(Utf16ToUtf8(U16View(file.GetFileName())), Path("colour.jpg").string());
}

// When the caller passes an image, the picture goes there and the object's own image stays
// invalid. Code that reads file.image after such a load finds nothing.
TEST_F(JpegLoad, IntoTheCallersImage)
{
    const std::u16string path = Write("a.jpg", EncodeTestJpeg(TestJpeg{}));
    NImageFileJPG file;
    NImage target;
    ASSERT_EQ(file.Load(path.c_str(), false, false, &target), 0);
    EXPECT_EQ(target.width, 16);
    EXPECT_FALSE(file.image.valid);
}

// Checks that the chosen denominator reaches the decoder and that sizes are rounded up: 3201 / 8 =
// 400.1 becomes 401, and 9 / 8 becomes 2. The original size must remain that of the file, because
// callers cannot recover it from the rounded numbers. At 2001 × 2002 the reduction is requested
// but the shorter side is one pixel too small for it.
TEST_F(JpegLoad, ThumbnailsAndReducedLoadsUseTheDctScale)
{
    TestJpeg spec;
    spec.components = 1;
    spec.input = JCS_GRAYSCALE;
    spec.quality = 50;
    const struct
    {
        int width, height;
        bool thumbnail, reduce;
        int outWidth, outHeight;
    } cases[] = {
        {3201, 9, true, false, 401, 2},   // 1/8, sizes rounded up
        {1601, 40, true, false, 401, 10}, // 1/4
        {801, 40, true, false, 401, 20},  // 1/2
        {800, 40, true, false, 800, 40},  // full
        {2002, 2002, false, true, 1001, 1001}, {2001, 2002, false, true, 2001, 2002},
        {3201, 9, false, false, 3201, 9},
    };
    for (const auto& c : cases)
    {
        spec.width = c.width;
        spec.height = c.height;
        const std::u16string path = Write("scaled.jpg", EncodeTestJpeg(spec));
        NImageFileJPG file;
        NImageFileLoadOptions options;
        options.reduceLargeJpeg = c.reduce;
        file.SetLoadOptions(&options);
        ASSERT_EQ(file.Load(path.c_str(), c.thumbnail, false, nullptr), 0);
        EXPECT_EQ(file.image.width, c.outWidth) << c.width << "x" << c.height;
        EXPECT_EQ(file.image.height, c.outHeight) << c.width << "x" << c.height;
        EXPECT_EQ(file.originalWidth, c.width);
        EXPECT_EQ(file.originalHeight, c.height);
    }
}

// A one-component file stays at 8 bits, with a palette that maps each index to the same grey. The
// stored index is then the grey value itself, so the bytes can be compared directly with the
// library's greyscale output.
TEST_F(JpegLoad, GreyPicturesLoadWithAGreyPalette)
{
    TestJpeg spec;
    spec.components = 1;
    spec.input = JCS_GRAYSCALE;
    const std::string bytes = EncodeTestJpeg(spec);
    const std::u16string path = Write("grey.jpg", bytes);
    NImageFileJPG file;
    ASSERT_EQ(file.Load(path.c_str(), false, false, nullptr), 0);
    ASSERT_EQ(file.image.bitCount, 8);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(file.image.palette[i].rgbtRed, i);
        EXPECT_EQ(file.image.palette[i].rgbtGreen, i);
        EXPECT_EQ(file.image.palette[i].rgbtBlue, i);
    }
    const Decoded expected = DecodeTestJpeg(bytes, JCS_GRAYSCALE);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(*ImagePixel(file.image, x, y), *expected.At(x, y));
}

// Both storage forms have to give the same kind of result: when CMYK output is requested, the
// library converts YCCK back to CMYK, so one formula covers both.
TEST_F(JpegLoad, AdobeCmykWithoutProfileMultipliesByK)
{
    for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK})
    {
        TestJpeg spec;
        spec.components = 4;
        spec.input = JCS_CMYK;
        spec.stored = stored;
        const std::string bytes = EncodeTestJpeg(spec);
        const std::u16string path = Write("cmyk.jpg", bytes);
        NImageFileJPG file;
        ASSERT_EQ(file.Load(path.c_str(), false, false, nullptr), 0);
        ASSERT_EQ(file.image.bitCount, 24);
        const Decoded cmyk = DecodeTestJpeg(bytes, JCS_CMYK);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                // The samples are inverted, so 255 means no ink, and colour times K gives the
                // light that remains. The division truncates: a C sample of 200 with K at 128
                // gives red 25600 / 255 = 100. Red is at p[2] because the image is stored as BGR.
                const unsigned char* s = cmyk.At(x, y);
                const BYTE* p = ImagePixel(file.image, x, y);
                ASSERT_EQ(p[2], s[0] * s[3] / 255) << x << "," << y;
                ASSERT_EQ(p[1], s[1] * s[3] / 255);
                ASSERT_EQ(p[0], s[2] * s[3] / 255);
            }
    }
}

// Little CMS is called twice: with a null buffer it only reports the size needed, and the second
// call fills a buffer of that size.
std::string SerialisedProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

// The profile split over APP2 markers of at most 100 payload bytes, out of order.
std::vector<std::pair<int, std::string>> IccMarkers(const std::string& profile)
{
    std::vector<std::string> parts;
    // A profile of 250 bytes becomes parts of 100, 100 and 50 bytes. The part count must fit in
    // one byte, so this split works for profiles of up to 25500 bytes.
    for (size_t at = 0; at < profile.size(); at += 100)
        parts.push_back(profile.substr(at, 100));
    std::vector<std::pair<int, std::string>> markers;
    // Counts down so that the last part is written first and the loader has to sort. The test runs
    // before the decrement, so the body sees the indexes size - 1 to 0 and the unsigned counter
    // ends the loop correctly, also for an empty profile. The sequence number is i + 1 because
    // numbering starts at 1.
    for (size_t i = parts.size(); i-- > 0;)
        markers.emplace_back(kApp2,
                             IccPart(static_cast<int>(i + 1), static_cast<int>(parts.size()), parts[i]));
    return markers;
}

// Maps the device values to Lab as a crude press would: enough to tell a transform happened.
cmsInt32Number CmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    // The table's 16-bit inputs are scaled to 0..1, where 1 is full ink. No ink gives L = 100 with
    // neutral a and b. Full C, M and Y without K gives L = 100 × (1 - 0.9) = 10, and full K gives
    // 0.
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    cmsCIELab lab = {100.0 * (1 - k) * (1 - 0.3 * c - 0.5 * m - 0.1 * y), 60 * (m - c), 60 * (y - m)};
    if (lab.L < 0)
        lab.L = 0;
    // Packs the floating-point Lab into the 16-bit encoding the table nodes use.
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

// Builds an output profile whose only colour data is a device-to-Lab table with 5 grid points for
// each of the 4 inks, 625 nodes in all. That keeps it small enough for IccMarkers to split. The
// caller owns the returned handle and must close it.
cmsHPROFILE MakeCmykProfile()
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1); // a lut16 table: the version 4 form needs more stages
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 5, 4, 3, nullptr);
    cmsStageSampleCLut16bit(clut, CmykToLab, nullptr, 0);
    // Insertion hands the stage over to the pipeline, so the stage is not freed separately.
    // cmsWriteTag stores its own copy, which is why the pipeline can be freed before the profile
    // is used.
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, clut);
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    return profile;
}

// Repeats the expected conversion with Little CMS and requires the loader to match it byte for
// byte. A second comparison with the unconverted colours proves that the profile had an effect,
// since a loader and a test that both did nothing would otherwise agree.
TEST_F(JpegLoad, EmbeddedProfilesConvertToSrgb)
{
    // An RGB profile with linear tone curves: every mid-tone comes out lighter in sRGB.
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    // One curve serves all three channels, so it is freed once. The profile keeps its own copy and
    // does not need it afterwards.
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE rgb = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(linear);
    cmsHPROFILE cmyk = MakeCmykProfile();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();

    struct Case
    {
        cmsHPROFILE profile;
        int components;
        J_COLOR_SPACE input;
        J_COLOR_SPACE out;
        cmsUInt32Number format;
    } cases[] = {
        {rgb, 3, JCS_RGB, JCS_EXT_BGR, TYPE_BGR_8},
        {cmyk, 4, JCS_CMYK, JCS_CMYK, TYPE_CMYK_8_REV},
    };
    for (const Case& c : cases)
    {
        TestJpeg spec;
        spec.components = c.components;
        spec.input = c.input;
        // The profile goes through the whole path: serialised, cut into parts, stored in reverse
        // order and put together again by the loader.
        spec.markers = IccMarkers(SerialisedProfile(c.profile));
        const std::string bytes = EncodeTestJpeg(spec);
        const std::u16string path = Write("icc.jpg", bytes);
        NImageFileJPG file;
        ASSERT_EQ(file.Load(path.c_str(), false, false, nullptr), 0);

        const Decoded raw = DecodeTestJpeg(bytes, c.out);
        // Intent and flags must match the loader's, because the results are compared exactly. The
        // CMYK case uses the _REV format since its samples are inverted, with 255 for no ink.
        cmsHTRANSFORM transform =
            cmsCreateTransform(c.profile, c.format, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
        ASSERT_NE(transform, nullptr);
        int changed = 0;
        for (int y = 0; y < 16; ++y)
        {
            // Copies one row of 16 pixels, with 3 or 4 bytes each depending on the components, as
            // input for the transform.
            std::vector<unsigned char> row(raw.At(0, y), raw.At(0, y) + 16 * c.components);
            std::vector<unsigned char> bgr(16 * 3);
            cmsDoTransform(transform, row.data(), bgr.data(), 16);
            for (int x = 0; x < 16; ++x)
            {
                ASSERT_EQ(std::memcmp(ImagePixel(file.image, x, y), &bgr[x * 3], 3), 0)
                    << c.components << " components: " << x << "," << y;
                // Against the plain decode: the K product for CMYK, the unconverted values for RGB.
                BYTE plain[3];
                if (c.components == 4)
                {
                    const unsigned char* s = raw.At(x, y);
                    plain[0] = static_cast<BYTE>(s[2] * s[3] / 255);
                    plain[1] = static_cast<BYTE>(s[1] * s[3] / 255);
                    plain[2] = static_cast<BYTE>(s[0] * s[3] / 255);
                }
                else
                {
                    std::memcpy(plain, raw.At(x, y), 3);
                }
                // Counts the pixels on which the profile made a visible difference.
                if (std::memcmp(&bgr[x * 3], plain, 3) != 0)
                    ++changed;
            }
        }
        // More than 100 of the 256 pixels must differ. Some may come out the same by rounding or
        // because they lie at the ends of the range, so not all of them are required to.
        EXPECT_GT(changed, 100);
        cmsDeleteTransform(transform);
    }
    // A grey picture ignores every profile.
    TestJpeg grey;
    grey.components = 1;
    grey.input = JCS_GRAYSCALE;
    grey.markers = IccMarkers(SerialisedProfile(rgb));
    const std::string bytes = EncodeTestJpeg(grey);
    NImageFileJPG file;
    ASSERT_EQ(file.Load(Write("grey-icc.jpg", bytes).c_str(), false, false, nullptr), 0);
    // The decoded temporary lives until the end of the full expression, so the pointer from At is
    // still valid when it is read.
    EXPECT_EQ(*ImagePixel(file.image, 5, 5), *DecodeTestJpeg(bytes, JCS_GRAYSCALE).At(5, 5));
    cmsCloseProfile(rgb);
    cmsCloseProfile(cmyk);
    cmsCloseProfile(srgb);
}

// Builds the bytes of an APP1 EXIF payload: fill sets the tags on an empty block, and a thumbnail
// is attached if one is given. The checks are EXPECT and not ASSERT because ASSERT can only be
// used in functions that return void.
std::string ExifPayload(const std::function<void(NExifBlock&)>& fill, const std::string& thumbnail = "")
{
    NExifBlock exif;
    EXPECT_TRUE(exif.CreateEmpty());
    fill(exif);
    if (!thumbnail.empty())
    {
        // The thumbnail must come from libexif's allocator, because the EXIF data frees it later.
        // Releasing the ExifMem only drops this reference to the allocator; the allocated bytes
        // stay and belong to exif.data.
        ExifMem* mem = exif_mem_new_default();
        exif.data->data = static_cast<unsigned char*>(exif_mem_alloc(mem, thumbnail.size()));
        exif_mem_unref(mem);
        std::memcpy(exif.data->data, thumbnail.data(), thumbnail.size());
        exif.data->size = static_cast<unsigned>(thumbnail.size());
    }
    std::vector<BYTE> bytes;
    EXPECT_TRUE(exif.SaveToBytes(bytes));
    return std::string(bytes.begin(), bytes.end());
}

// The identifier is 28 characters plus its terminating zero, hence the explicit length of 29. The
// packet follows directly.
std::string XmpPayload(const std::string& packet)
{
    return std::string("http://ns.adobe.com/xap/1.0/\0", 29) + packet;
}

// Puts several markers of the same kind into one file to check how they combine: comments are
// joined in file order, while of the three XMP markers only one qualifies.
TEST_F(JpegLoad, CommentsExifXmpAndDensity)
{
    TestJpeg spec;
    // With the 29-byte identifier the first XMP marker has 29 + 20 = 49 bytes, just below the
    // lower limit, and the last has 64029, above the upper one. The middle one has 153 bytes. The
    // bytes E9 in the second comment are Windows-1252 and must arrive as é.
    spec.markers = {
        {JPEG_COM, "first "},
        {kApp1, ExifPayload([](NExifBlock& e) { e.SetTagInt(6, 0, 274); })},
        {kApp1, XmpPayload(std::string(20, 'a'))},
        {JPEG_COM, "second \xE9t\xE9"},
        {kApp1, XmpPayload("<x:xmpmeta>" + std::string(100, 'b') + "</x:xmpmeta>" + std::string(1, '\0'))},
        {kApp1, XmpPayload(std::string(64000, 'c'))},
    };
    std::string bytes = EncodeTestJpeg(spec);
    // JFIF densities of 300 × 150 (the library writes 1 × 1).
    ASSERT_EQ(bytes.substr(6, 5), std::string("JFIF\0", 5));
    // JFIF keeps the unit at offset 13 and the densities as big-endian pairs from 14 and 16. Unit
    // 1 means dots per inch. 300 is stored as the bytes 1 and 44, and 150 as 0 and 150.
    bytes[13] = 1;
    bytes[14] = 300 >> 8;
    bytes[15] = 300 & 0xFF;
    bytes[16] = 0;
    bytes[17] = static_cast<char>(150);
    const std::u16string path = Write("meta.jpg", bytes);
    NImageFileJPG file;
    ASSERT_EQ(file.Load(path.c_str(), false, false, nullptr), 0);
    EXPECT_EQ(Utf16ToUtf8(U16View(file.metadata.comment)), "first second \u00E9t\u00E9");
    EXPECT_TRUE(file.metadata.exif.present);
    // Only the marker of 50 to 63999 bytes counts, without the writer's terminator.
    EXPECT_EQ(file.metadata.xmp, "<x:xmpmeta>" + std::string(100, 'b') + "</x:xmpmeta>");
    EXPECT_EQ(file.image.dpiX, 300u);
    EXPECT_EQ(file.image.dpiY, 150u);
    EXPECT_FALSE(file.metadata.iptc.present);
}

// Uses one object for two files. The assertions after the first load matter: without them, empty
// metadata at the end would also pass if nothing had ever been read.
TEST_F(JpegLoad, ASecondLoadKeepsNothingOfTheFirstFile)
{
    TestJpeg spec;
    spec.markers = {{JPEG_COM, "first file"},
                    {kApp1, XmpPayload("<x:xmpmeta>" + std::string(60, 'p') + "</x:xmpmeta>")},
                    {kApp1, ExifPayload([](NExifBlock& e) { e.SetTagText("Maker", 0, 271); })}};
    NImageFileJPG file;
    ASSERT_EQ(file.Load(Write("first.jpg", EncodeTestJpeg(spec)).c_str(), false, false, nullptr), 0);
    ASSERT_FALSE(file.metadata.xmp.empty());
    ASSERT_TRUE(file.metadata.exif.present);
    ASSERT_EQ(file.Load(Write("second.jpg", EncodeTestJpeg(TestJpeg{})).c_str(), false, false, nullptr), 0);
    EXPECT_TRUE(file.metadata.xmp.empty());
    EXPECT_FALSE(file.metadata.exif.present);
    EXPECT_TRUE(file.metadata.comment.IsEmpty());
}

// Orientation 6 asks for a quarter turn, so 24 × 8 becomes 8 × 24 when rotation is on. The
// original width stays 24 either way, since it describes the file and not the turned image.
TEST_F(JpegLoad, AutoRotateTurnsByTheOrientation)
{
    TestJpeg spec;
    spec.width = 24;
    spec.height = 8;
    spec.markers = {{kApp1, ExifPayload([](NExifBlock& e) { e.SetTagInt(6, 0, 274); })}};
    const std::u16string path = Write("turned.jpg", EncodeTestJpeg(spec));
    for (bool rotate : {false, true})
    {
        NImageFileJPG file;
        NImageFileLoadOptions options;
        options.autoRotate = rotate;
        file.SetLoadOptions(&options);
        ASSERT_EQ(file.Load(path.c_str(), false, false, nullptr), 0);
        EXPECT_EQ(file.image.width, rotate ? 8 : 24);
        EXPECT_EQ(file.image.height, rotate ? 24 : 8);
        EXPECT_EQ(file.originalWidth, 24);
    }
}

// A thumbnail load also fills the short texts for make, model, date and resolution. The cases show
// the fallbacks: the software text stands in for a missing make, a date of zeros counts as none,
// and a resolution of 1 or none at all gives 96. The camera case holds two dates, and the one from
// directory 2 is expected to win over tag 306 of directory 0.
TEST_F(JpegLoad, ThumbnailSummaryTexts)
{
    const struct
    {
        const char* name;
        std::function<void(NExifBlock&)> fill;
        const char* make;
        const char* model;
        const char* date; // null: the file's time
        unsigned dpi;
    } cases[] = {
        {"camera",
         [](NExifBlock& e)
         {
             e.SetTagText("Maker", 0, 271);
             e.SetTagText("Model 7", 0, 272);
             e.SetTagText("2001:02:03 04:05:06", 0, 306);
             e.SetTagText("2011:12:13 14:15:16", 2, 36868);
             e.SetTagDouble(300, 0, 282);
             e.SetTagDouble(300, 0, 283);
         },
         "Maker", "Model 7", "2011:12:13 14:15:16", 300},
        {"software as make",
         [](NExifBlock& e)
         {
             e.SetTagText("Editor 2", 0, 305);
             e.SetTagText("2021:01:01 00:00:00", 2, 36867);
             e.SetTagDouble(1, 0, 282);
             e.SetTagDouble(1, 0, 283);
         },
         "Editor 2", "", "2021:01:01 00:00:00", 96},
        {"zero date", [](NExifBlock& e) { e.SetTagText("0000:00:00 00:00:00", 0, 306); }, "", "", nullptr,
         96},
    };
    for (const auto& c : cases)
    {
        TestJpeg spec;
        spec.markers = {{kApp1, ExifPayload(c.fill)}};
        const std::u16string path = Write("thumb.jpg", EncodeTestJpeg(spec));
        NImageFileJPG file;
        ASSERT_EQ(file.Load(path.c_str(), true, false, nullptr), 0) << c.name;
        EXPECT_EQ(Utf16ToUtf8(U16View(file.metadata.make)), c.make) << c.name;
        EXPECT_EQ(Utf16ToUtf8(U16View(file.metadata.model)), c.model) << c.name;
        const std::string date = Utf16ToUtf8(U16View(file.metadata.dateTime));
        if (c.date)
        {
            // Dates from EXIF are passed on as written, with colons in the date part.
            EXPECT_EQ(date, c.date) << c.name;
        }
        else // "%.2d/%.2d/%.2d %2.2d:%2.2d" of the last write
        {
            // The file's time differs on each run, so only the shape is checked: four digits of
            // year put the slashes at 4 and 7, the colon at 13 and the total at 16 characters.
            EXPECT_TRUE(date.size() == 16 && date[4] == '/' && date[7] == '/' && date[13] == ':') << date;
        }
        EXPECT_EQ(file.metadata.dpiX, c.dpi) << c.name;
        EXPECT_EQ(file.metadata.dpiY, c.dpi) << c.name;
    }
    // The full load leaves the summary texts as they were.
    TestJpeg spec;
    spec.markers = {{kApp1, ExifPayload([](NExifBlock& e) { e.SetTagText("Maker", 0, 271); })}};
    NImageFileJPG file;
    ASSERT_EQ(file.Load(Write("full.jpg", EncodeTestJpeg(spec)).c_str(), false, false, nullptr), 0);
    EXPECT_TRUE(file.metadata.make.IsEmpty());
}

// Separates damage that still gives a picture from damage that does not. A file cut in half loads
// with result 0 and its full size, because the header is intact and the decoder can go on without
// the missing data. Damage in or before the frame header gives an error code instead.
TEST_F(JpegLoad, DamagedFilesGiveResultCodes)
{
    TestJpeg spec;
    spec.width = 64;
    spec.height = 64;
    const std::string good = EncodeTestJpeg(spec);
    std::string corrupt = good;
    // Counted from the FF of the frame marker, the marker takes 2 bytes and the length 2, so the
    // precision is at offset 4. The search starts at 2 to skip the start of image.
    corrupt[corrupt.find("\xFF\xC0", 2) + 4] = 7; // a sample precision of 7 bits
    std::string hugeFrame = good;
    {
        // The frame header claims 60000 × 60000 pixels.
        const size_t sof = hugeFrame.find("\xFF\xC0", 2);
        ASSERT_NE(sof, std::string::npos);
        // Height comes before width in the frame header, both big-endian: 60000 is stored as EA
        // 60. The result is 3.6 billion pixels, announced by a file of ordinary size.
        hugeFrame[sof + 5] = static_cast<char>(60000 >> 8);
        hugeFrame[sof + 6] = static_cast<char>(60000 & 0xFF);
        hugeFrame[sof + 7] = static_cast<char>(60000 >> 8);
        hugeFrame[sof + 8] = static_cast<char>(60000 & 0xFF);
    }
    // The 8-byte PNG signature followed by the start of its header chunk. A file that does not
    // begin as a JPEG gives 200, while an empty one or a bare start marker gives 404.
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0", 29);
    const struct
    {
        const char* name;
        std::string bytes;
        NImageFileResult result;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), 0},
        {"cut in the header", good.substr(0, 30), 404},
        {"bad frame header", corrupt, 404},
        {"not a JPEG", png, 200},
        {"empty", "", 404},
        {"start marker only", std::string("\xFF\xD8\xFF", 3), 404},
        {"too many pixels", hugeFrame, 206},
    };
    for (const auto& c : cases)
    {
        const std::u16string path = Write("damaged.jpg", c.bytes);
        NImageFileJPG file;
        EXPECT_EQ(file.Load(path.c_str(), false, false, nullptr), c.result) << c.name;
        // These two codes must come with a text from the decoder that can be shown to the user.
        if (c.result == 200 || c.result == 404)
        {
            EXPECT_FALSE(file.decoderMessage.IsEmpty()) << c.name;
        }
        if (c.result == 0)
        {
            EXPECT_EQ(file.image.width, 64) << c.name;
            EXPECT_EQ(file.image.height, 64) << c.name;
        }
    }
    NImageFileJPG file;
    EXPECT_EQ(file.Load(U16("missing.jpg").c_str(), false, false, nullptr), 103);
}

// A progressive frame keeps every block's coefficients: a stream far too short for the blocks its
// frame announces is refused before they are allocated, also when only a thumbnail is asked for.
// A short stream of an ordinary picture still shows what it holds.
TEST_F(JpegLoad, ProgressiveFramesTooLargeForTheirStream)
{
    TestJpeg spec;
    spec.width = 64;
    spec.height = 64;
    spec.progressive = true;
    const std::string good = EncodeTestJpeg(spec);
    std::string huge = good;
    const size_t sof = huge.find("\xFF\xC2", 2);
    ASSERT_NE(sof, std::string::npos);
    // Writes a height of 11024 and then a width of 39440, about 435 million pixels. That is far
    // fewer than in the 60000 × 60000 case above, so here it is the comparison with the stream's
    // length that has to refuse the frame.
    huge[sof + 5] = static_cast<char>(11024 >> 8);
    huge[sof + 6] = static_cast<char>(11024 & 0xFF);
    huge[sof + 7] = static_cast<char>(39440 >> 8);
    huge[sof + 8] = static_cast<char>(39440 & 0xFF);
    // The same oversized frame is tried with and without the thumbnail flag, because scaling the
    // output down does not reduce the coefficients a progressive picture needs.
    const struct
    {
        const char* name;
        std::string bytes;
        bool thumbnail;
        NImageFileResult result;
    } cases[] = {
        {"announcing 39440 x 11024", huge, true, 206},
        {"announcing 39440 x 11024, full size", huge, false, 206},
        {"an ordinary picture cut short", good.substr(0, good.size() * 2 / 3), false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::u16string path = Write("progressive.jpg", c.bytes);
        NImageFileJPG file;
        EXPECT_EQ(file.Load(path.c_str(), c.thumbnail, false, nullptr), c.result);
        // The same bytes go through the stream entry point as well, so both ways into the decoder
        // must give the same result.
        FILE* stream = std::fopen(Path("progressive.jpg").c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        NImageFileJPG owner;
        NImage target;
        EXPECT_EQ(DecodeJpegFromStream(&owner, &target, stream, c.thumbnail), c.result);
        std::fclose(stream);
    }
}

// The start of an embedded JPEG is searched for only in the first 102400 bytes, and 10 bytes from
// that start must still lie inside them: offset 102390 is found, 102391 is not. The picture itself
// may run on past that window, as the case at 102390 shows.
TEST_F(JpegLoad, EmbeddedStreamsWithinTheFirst102400Bytes)
{
    TestJpeg spec;
    spec.width = 9;
    spec.height = 7;
    const std::string jpeg = EncodeTestJpeg(spec);
    const struct
    {
        size_t offset;
        NImageFileResult result;
    } cases[] = {{0, 0}, {5000, 0}, {102390, 0}, {102391, 200}, {200000, 200}};
    for (const auto& c : cases)
    {
        // The filler contains no FF byte, so the first start marker the scan can meet is that of
        // the real picture. The bytes added after the picture must not disturb the decoding.
        std::string bytes(c.offset, 'x');
        bytes += jpeg;
        bytes += std::string(100, 'y');
        const std::u16string path = Write("holder.bin", bytes);
        NImageFileJPG file;
        EXPECT_EQ(LoadEmbeddedJpeg(&file, path.c_str(), nullptr), c.result) << c.offset;
        if (c.result == 0)
        {
            EXPECT_EQ(file.image.width, 9);
            EXPECT_EQ(file.originalWidth, 9);
            EXPECT_EQ(file.originalHeight, 7);
            // The count includes the bytes before the picture and not just the JPEG data, so it
            // has to exceed the offset.
            EXPECT_GT(file.bytesRead, c.offset);
        }
    }
    // A short file: the scan stays inside the bytes it read.
    NImageFileJPG file;
    // The marker starts at offset 2 of a 5-byte file, which leaves 3 bytes. That is too few for a
    // match, so the result is 200 for nothing found and not 404 for a failed decode.
    EXPECT_EQ(LoadEmbeddedJpeg(&file, Write("short.bin", std::string("ab\xFF\xD8\xFF", 5)).c_str(), nullptr),
              200);
    EXPECT_EQ(LoadEmbeddedJpeg(&file, U16("missing.bin").c_str(), nullptr), 103);
    // A false start: FF D8 FF followed by no JPEG.
    EXPECT_EQ(
        LoadEmbeddedJpeg(
            &file, Write("false.bin", std::string("ab\xFF\xD8\xFF") + std::string(50, 'z')).c_str(), nullptr),
        404);
}

// Decoding starts wherever the stream stands and does no searching, unlike LoadEmbeddedJpeg. The
// caller positions the stream beforehand and closes it afterwards.
TEST_F(JpegLoad, StreamDecodingFromTheCurrentPosition)
{
    TestJpeg spec;
    spec.width = 1700;
    spec.height = 8;
    spec.quality = 40;
    const std::string jpeg = EncodeTestJpeg(spec);
    WriteBytes(Path("stream.bin"), std::string(123, 'q') + jpeg);
    for (bool thumbnail : {false, true})
    {
        FILE* stream = std::fopen(Path("stream.bin").c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        std::fseek(stream, 123, SEEK_SET);
        NImageFileJPG owner;
        NImage target;
        ASSERT_EQ(DecodeJpegFromStream(&owner, &target, stream, thumbnail), 0);
        // 1700 / 8 = 212.5, rounded up to 213.
        EXPECT_EQ(target.width, thumbnail ? 213 : 1700); // 1/8 above 1600 pixels
        EXPECT_EQ(owner.originalWidth, 1700);
        if (thumbnail)
        {
            // Thumbnails from a stream use the fast DCT, whose rounding differs from the accurate
            // one, so the reference must be decoded with the same method for the bytes to match.
            const Decoded fast = DecodeTestJpeg(jpeg, JCS_EXT_BGR, 8, JDCT_IFAST);
            EXPECT_EQ(std::memcmp(ImagePixel(target, 100, 0), fast.At(100, 0), 3), 0);
        }
        std::fclose(stream);
    }
    // Without the seek the stream begins with the filler, which shows that the decoder does not
    // skip ahead to the picture at 123.
    FILE* stream = std::fopen(Path("stream.bin").c_str(), "rb");
    NImageFileJPG owner;
    NImage target;
    EXPECT_EQ(DecodeJpegFromStream(&owner, &target, stream, false), 200); // "q" is no start of image
    std::fclose(stream);
}
} // namespace

namespace
{
// A 24-bit picture with a colour ramp, or an 8-bit one with the given palette and index ramp.
void FillPicture(NImage& image, int width, int height, int bitCount, const BYTE* palette = nullptr)
{
    // A failed ASSERT only leaves this helper and not the test that called it.
    ASSERT_TRUE(image.Create(width, height, bitCount, 0, palette));
    for (int y = 0; y < height; ++y)
    {
        // Rows are stored bottom-up, so the picture's line y is row height - 1 - y.
        BYTE* row = image.Row(height - 1 - y);
        for (int x = 0; x < width; ++x)
        {
            if (bitCount == 8)
            {
                // In the 32 × 8 pictures the largest index is 31 × 4 + 7 × 2 = 138, so the ramp
                // does not wrap there.
                row[x] = static_cast<BYTE>((x * 4 + y * 2) & 0xFF);
                continue;
            }
            BYTE* p = row + static_cast<size_t>(x) * (bitCount / 8);
            // Blue, green and red in memory order. Blue wraps after x = 36, since 37 × 7 = 259. At
            // a width of 33 it ends at 224, so the ramp has no sharp jump.
            p[0] = static_cast<BYTE>(x * 7);
            p[1] = static_cast<BYTE>(y * 5);
            p[2] = static_cast<BYTE>(200 - x);
            // The fourth byte starts as fully opaque; the test for flattening sets it to 0 itself.
            if (bitCount == 32)
                p[3] = 255;
        }
    }
}

// Fixture for the save tests, which use TempFolder's helpers as they are.
class JpegSave : public TempFolder
{
};

// The source has no EXIF block, so the writer has to supply one of its own, and its tags are
// checked by a separate program. The test therefore needs exiftool to be installed.
TEST_F(JpegSave, MarkersInOrderReadableByExiftool)
{
    NImageFileJPG file;
    FillPicture(file.image, 40, 30, 24);
    file.image.dpiX = 300;
    file.image.dpiY = 200;
    file.metadata.comment = u"A comment";
    file.metadata.xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt><rdf:li "
                        "xml:lang=\"x-default\">Round trip</rdf:li></rdf:Alt></dc:title></rdf:Description>"
                        "</rdf:RDF></x:xmpmeta>";
    ASSERT_TRUE(file.metadata.iptc.CreateEmpty());
    ASSERT_TRUE(file.metadata.iptc.AddText(u"Headline of ours", 2, 105));
    const std::u16string path = U16("out.jpg");
    ASSERT_EQ(file.Save(path.c_str(), nullptr, nullptr), 0);

    const std::string bytes = ReadBytes(Path("out.jpg"));
    const std::vector<int> markers = MarkerSequence(bytes);
    ASSERT_GE(markers.size(), 6u);
    // Start of image, JFIF, comment, EXIF, XMP and IPTC, in this order. EXIF and XMP are both E1,
    // so the two checks that follow tell them apart by their identifiers.
    EXPECT_EQ(std::vector<int>(markers.begin(), markers.begin() + 6),
              (std::vector<int>{0xD8, 0xE0, 0xFE, 0xE1, 0xE1, 0xED}));
    const std::vector<std::string> app1 = MarkerPayloads(bytes, 0xE1);
    ASSERT_EQ(app1.size(), 2u);
    EXPECT_EQ(app1[0].substr(0, 6), std::string("Exif\0\0", 6));
    EXPECT_EQ(app1[1], XmpPayload(file.metadata.xmp) + std::string(1, '\0'));
    EXPECT_EQ(MarkerPayloads(bytes, 0xFE)[0], "A comment");
    EXPECT_EQ(MarkerPayloads(bytes, 0xED)[0].substr(0, 14), std::string("Photoshop 3.0\0", 14));

    // With -s given twice exiftool prints plain "Name: value" lines without padding, which the
    // searches rely on. Error output is merged in so that the last check also catches warnings.
    const std::string tags = RunCommand("exiftool -s -s -Comment -Make -Software -Orientation -XResolution "
                                        "-YResolution -ResolutionUnit -ImageWidth -ImageHeight -XMP:Title "
                                        "-IPTC:Headline -JFIF:XResolution '" +
                                        Path("out.jpg").string() + "' 2>&1");
    EXPECT_NE(tags.find("Comment: A comment"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Make: Gorlib "), std::string::npos) << tags;
    EXPECT_NE(tags.find("Software: NImageFileJPG 1.0.2"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Orientation: Horizontal (normal)"), std::string::npos) << tags;
    EXPECT_NE(tags.find("XResolution: 300"), std::string::npos) << tags;
    EXPECT_NE(tags.find("YResolution: 200"), std::string::npos) << tags;
    EXPECT_NE(tags.find("ResolutionUnit: inches"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Title: Round trip"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Headline: Headline of ours"), std::string::npos) << tags;
    EXPECT_NE(tags.find("ImageWidth: 40"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("Warning"), std::string::npos) << tags;
}

// Checks that the options reach the encoder, first through the header fields and then through the
// pixels.
TEST_F(JpegSave, CompressionSettingsAndPixels)
{
    NImage image;
    FillPicture(image, 33, 17, 24);
    image.dpiX = 72;
    image.dpiY = 144;
    for (bool progressive : {false, true})
    {
        NImageFileJPG file;
        NImageFileSaveOptions options;
        options.jpegQuality = 100;
        options.jpegProgressive = progressive;
        file.SetSaveOptions(&options);
        ASSERT_EQ(file.Save(U16("p.jpg").c_str(), &image, nullptr), 0);
        const std::string bytes = ReadBytes(Path("p.jpg"));
        const std::vector<int> markers = MarkerSequence(bytes);
        const int frame = progressive ? 0xC2 : 0xC0;
        EXPECT_NE(std::find(markers.begin(), markers.end(), frame), markers.end());
        // The payload begins after the length field: precision at 0, height at 1, width at 3,
        // component count at 5, then three bytes per component with the sampling factors in the
        // middle. That puts them at 7, 10 and 13. Colour is stored at half the horizontal
        // resolution even at quality 100.
        const std::string sof = MarkerPayloads(bytes, frame).at(0);
        ASSERT_EQ(static_cast<unsigned char>(sof[5]), 3);    // components
        EXPECT_EQ(static_cast<unsigned char>(sof[7]), 0x21); // 2 × 1
        EXPECT_EQ(static_cast<unsigned char>(sof[10]), 0x11);
        EXPECT_EQ(static_cast<unsigned char>(sof[13]), 0x11);
        const std::string jfif = MarkerPayloads(bytes, 0xE0).at(0);
        EXPECT_EQ(jfif[7], 1); // dots per inch
        // The casts to unsigned char are needed because 144 would be negative where char is signed
        // and would spoil the combined value.
        EXPECT_EQ((static_cast<unsigned char>(jfif[8]) << 8) | static_cast<unsigned char>(jfif[9]), 72);
        EXPECT_EQ((static_cast<unsigned char>(jfif[10]) << 8) | static_cast<unsigned char>(jfif[11]), 144);
        const Decoded back = DecodeTestJpeg(bytes, JCS_EXT_BGR);
        ASSERT_EQ(back.width, 33);
        int worst = 0;
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 33; ++x)
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(back.At(x, y)[k] - ImagePixel(image, x, y)[k]));
        // The largest error of a single channel. JPEG and the halved colour resolution rule out
        // exact equality, but the smooth ramps keep the error small.
        EXPECT_LE(worst, 12);
    }
}

// An 8-bit picture is written with one component if its palette is all greys, whatever their
// order, and as colour otherwise. The inverted palette catches a writer that stores the indexes:
// these would give the picture in negative.
TEST_F(JpegSave, GreyPalettesWriteOneComponent)
{
    BYTE ramp[768], inverted[768], tinted[768];
    for (int i = 0; i < 256; ++i)
    {
        ramp[3 * i] = ramp[3 * i + 1] = ramp[3 * i + 2] = static_cast<BYTE>(i);
        inverted[3 * i] = inverted[3 * i + 1] = inverted[3 * i + 2] = static_cast<BYTE>(255 - i);
        tinted[3 * i] = static_cast<BYTE>(i);
        // Different channel values in one entry make the palette a colour palette: entry 26 has
        // the bytes 26, 13 and 13.
        tinted[3 * i + 1] = tinted[3 * i + 2] = static_cast<BYTE>(i / 2);
    }
    const struct
    {
        const char* name;
        const BYTE* palette;
        int components;
    } cases[] = {{"ramp", ramp, 1}, {"inverted", inverted, 1}, {"tinted", tinted, 3}};
    for (const auto& c : cases)
    {
        NImage image;
        FillPicture(image, 32, 8, 8, c.palette);
        NImageFileJPG file;
        NImageFileSaveOptions options;
        options.jpegQuality = 100;
        file.SetSaveOptions(&options);
        ASSERT_EQ(file.Save(U16("g.jpg").c_str(), &image, nullptr), 0) << c.name;
        const Decoded back = DecodeTestJpeg(ReadBytes(Path("g.jpg")), JCS_RGB);
        EXPECT_EQ(back.stored, c.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr) << c.name;
        // The picture's colours, not its palette indexes, reach the file.
        for (int x = 0; x < 32; x += 5)
        {
            // Reads the expected colour through the palette. At x = 5, y = 3 the index is 5 × 4 +
            // 3 × 2 = 26, which means 26 in the ramp but 229 in the inverted palette.
            const RGBTRIPLE& colour = image.palette[*ImagePixel(image, x, 3)];
            EXPECT_NEAR(back.At(x, 3)[0], colour.rgbtRed, 3) << c.name << " " << x;
            EXPECT_NEAR(back.At(x, 3)[1], colour.rgbtGreen, 3) << c.name << " " << x;
        }
    }
}

// JPEG has no alpha channel. Each pixel is made fully transparent here, so nothing but the white
// background may remain; the limit of 250 leaves room for compression loss.
TEST_F(JpegSave, ThirtyTwoBitsAreFlattenedOverWhite)
{
    NImage image;
    FillPicture(image, 16, 16, 32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            const_cast<BYTE*>(ImagePixel(image, x, y))[3] = 0;
    NImageFileJPG file;
    ASSERT_EQ(file.Save(U16("w.jpg").c_str(), &image, nullptr), 0);
    const Decoded back = DecodeTestJpeg(ReadBytes(Path("w.jpg")), JCS_RGB);
    EXPECT_GE(back.At(8, 8)[0], 250);
    EXPECT_GE(back.At(8, 8)[2], 250);
}

// The camera's tags survive the save, while those that describe the old pixels are replaced:
// orientation becomes 1, the width becomes 20 and the resolution of 72 becomes 96. The 300-byte
// thumbnail is dropped.
TEST_F(JpegSave, ExifOfTheSourceIsKeptWithoutThumbnailAndOrientation)
{
    NImageFileJPG file;
    FillPicture(file.image, 20, 10, 24);
    const std::string payload = ExifPayload(
        [](NExifBlock& e)
        {
            e.SetTagText("Camera Co", 0, 271);
            e.SetTagText("Model X", 0, 272);
            e.SetTagText("2020:05:06 07:08:09", 2, 36867);
            e.SetTagInt(6, 0, 274);
            e.SetTagDouble(72, 0, 282);
        },
        std::string(300, 't'));
    ASSERT_TRUE(file.metadata.exif.LoadFromBytes(reinterpret_cast<const BYTE*>(payload.data()),
                                                 static_cast<unsigned>(payload.size())));
    ASSERT_EQ(file.Save(U16("e.jpg").c_str(), nullptr, nullptr), 0);

    const std::string written = MarkerPayloads(ReadBytes(Path("e.jpg")), 0xE1).at(0);
    NExifBlock back;
    ASSERT_TRUE(back.LoadFromBytes(reinterpret_cast<const BYTE*>(written.data()),
                                   static_cast<unsigned>(written.size())));
    NString text;
    ASSERT_TRUE(back.GetTagText(0, 271, text));
    EXPECT_EQ(Utf16ToUtf8(U16View(text)), "Camera Co");
    ASSERT_TRUE(back.GetTagText(2, 36867, text));
    EXPECT_EQ(Utf16ToUtf8(U16View(text)), "2020:05:06 07:08:09");
    int value = 0;
    ASSERT_TRUE(back.GetTagInt(0, 274, value));
    // The pixels are written as they stand in the image, so a leftover 6 would make viewers turn
    // them.
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(back.GetTagInt(0, 256, value));
    EXPECT_EQ(value, 20);
    double resolution = 0;
    ASSERT_TRUE(back.GetTagRational(resolution, 0, 282));
    EXPECT_EQ(resolution, 96);
    EXPECT_EQ(back.data->size, 0u);
    EXPECT_FALSE(back.GetTagText(0, 305, text)); // no banner over a camera's block

    // The caller's block is not edited by the save.
    ASSERT_TRUE(file.metadata.exif.GetTagInt(0, 274, value));
    EXPECT_EQ(value, 6);
    EXPECT_EQ(file.metadata.exif.data->size, 300u);
}

// A comment needs at least two characters to count. The one in the metadata comes first, then the
// one in the options, and if both are too short no marker is written.
TEST_F(JpegSave, CommentChoice)
{
    const struct
    {
        const char16_t* metadata;
        const char16_t* option;
        const char* written; // null: no COM marker
    } cases[] = {
        {u"Ours", u"Option", "Ours"},
        {u"O", u"Option", "Option"},
        {u"", u"Op", "Op"},
        {u"O", u"x", nullptr},
        {u"caf\u00E9 \u20AC", u"", "caf\xE9 \x80"}, // Windows-1252 in the file
    };
    for (const auto& c : cases)
    {
        NImageFileJPG file;
        FillPicture(file.image, 8, 8, 24);
        file.metadata.comment = c.metadata;
        NImageFileSaveOptions options;
        options.jpegComment = c.option;
        file.SetSaveOptions(&options);
        ASSERT_EQ(file.Save(U16("c.jpg").c_str(), nullptr, nullptr), 0);
        const std::vector<std::string> com = MarkerPayloads(ReadBytes(Path("c.jpg")), 0xFE);
        if (!c.written)
        {
            EXPECT_TRUE(com.empty());
            continue;
        }
        ASSERT_EQ(com.size(), 1u);
        EXPECT_EQ(com[0], c.written);
    }
    // At most 254 bytes.
    NImageFileJPG file;
    FillPicture(file.image, 8, 8, 24);
    file.metadata.comment = NString(u'z', 600);
    ASSERT_EQ(file.Save(U16("long.jpg").c_str(), nullptr, nullptr), 0);
    // The comment of 600 characters is cut, not refused.
    EXPECT_EQ(MarkerPayloads(ReadBytes(Path("long.jpg")), 0xFE).at(0), std::string(254, 'z'));
}

TEST_F(JpegSave, OversizedMarkersNeverDamageTheOldFile)
{
    // An XMP packet past what one marker holds is cut to fit; the save succeeds.
    NImageFileJPG file;
    FillPicture(file.image, 8, 8, 24);
    file.metadata.xmp = std::string(70000, 'x');
    ASSERT_EQ(file.Save(U16("x.jpg").c_str(), nullptr, nullptr), 0);
    const std::vector<std::string> app1 = MarkerPayloads(ReadBytes(Path("x.jpg")), 0xE1);
    ASSERT_EQ(app1.size(), 2u);
    // A marker's length field holds at most 65535 and counts its own 2 bytes, which leaves 65533.
    // After the 29-byte identifier and the final zero, 65503 bytes of the packet remain.
    EXPECT_EQ(app1[1].size(), 65533u);
    EXPECT_EQ(app1[1].back(), '\0');
    NImageFileJPG reader;
    ASSERT_EQ(reader.Load(U16("x.jpg").c_str(), false, false, nullptr), 0);

    // An EXIF block too large for its marker fails the save and leaves the old file whole.
    const std::string old = ReadBytes(Path("x.jpg"));
    // 70000 bytes exceed the 65533 a marker can hold. Half an EXIF block would be useless, so
    // unlike XMP it is not cut.
    std::vector<BYTE> huge(70000, 'e');
    huge[0] = 'E';
    NImageFileJPG writer;
    FillPicture(writer.image, 8, 8, 24);
    // Calls the lower-level WriteJpeg directly so that raw EXIF bytes can be passed in without
    // going through an NExifBlock.
    EXPECT_EQ(writer.WriteJpeg(U16("x.jpg").c_str(), writer.image, 85, true, 0, false, u"", "", huge.data(),
                               static_cast<unsigned>(huge.size()), nullptr, 0),
              405);
    EXPECT_EQ(ReadBytes(Path("x.jpg")), old);
    EXPECT_FALSE(writer.decoderMessage.IsEmpty());
    // x.jpg must be the only entry in the folder after the failure.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1); // no temporary left
}

// Each kind of refusal has its own code: 400 without a picture, 104 when the folder does not
// exist, 204 when SaveFrom gets no source. A refused save must not leave an empty file behind.
TEST_F(JpegSave, RefusedSaves)
{
    NImageFileJPG file;
    EXPECT_EQ(file.Save(U16("none.jpg").c_str(), nullptr, nullptr), 400);
    FillPicture(file.image, 8, 8, 24);
    EXPECT_EQ(file.Save(U16("no/such/folder/a.jpg").c_str(), nullptr, nullptr), 104);
    EXPECT_FALSE(fs::exists(Path("none.jpg")));
    EXPECT_EQ(file.SaveFrom(U16("a.jpg").c_str(), nullptr), 204);

    // SaveFrom writes the other object's picture.
    NImageFileJPG source;
    FillPicture(source.image, 12, 6, 24);
    source.metadata.comment = u"from the source";
    // file still holds its own 8 × 8 picture, so reading back a width of 12 and the source's
    // comment shows that both the pixels and the metadata come from the other object.
    ASSERT_EQ(file.SaveFrom(U16("from.jpg").c_str(), &source), 0);
    NImageFileJPG reader;
    ASSERT_EQ(reader.Load(U16("from.jpg").c_str(), false, false, nullptr), 0);
    EXPECT_EQ(reader.image.width, 12);
    EXPECT_EQ(Utf16ToUtf8(U16View(reader.metadata.comment)), "from the source");
}
} // namespace
