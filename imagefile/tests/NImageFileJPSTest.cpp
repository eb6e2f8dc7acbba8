#include "imagefile/NImageFileJPS.h"

#include "imagefile/ContentTests.h"
#include "imagefile/NImageFileMPO.h"
#include "imagefile/tests/AllocationWatch.h"

#include "StereoTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace jpegtest;
using namespace stereotest;

class JpsFile : public StereoFolder
{
};

struct SplitCase
{
    const char* name;
    int width;
    bool grey;
    int tail; // first column of a third colour, or -1
};

// The left half becomes frame 1 and the right half frame 0, each half the width and the whole
// height, at 24 bits; an odd last column belongs to neither.
TEST_F(JpsFile, AFullLoadSplitsTheHalvesIntoTwoFrames)
{
    const SplitCase cases[] = {
        {"even width", 64, false, -1},
        {"odd width drops the last column", 65, false, 64},
        {"grey picture", 64, true, -1},
    };
    for (const SplitCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int half = c.width / 2;
        const Rgb left = c.grey ? Rgb{60, 60, 60} : kRed;
        const Rgb right = c.grey ? Rgb{200, 200, 200} : kBlue;
        const std::string bytes = SideBySideJpeg(c.width, 16, half, left, right, c.grey, c.tail, kGreen);
        const std::u16string path = Write("pair.jps", bytes);
        NImageFileJPS file;
        ASSERT_EQ(file.Load(path.c_str(), false, false, nullptr), kImageFileNoError);
        EXPECT_EQ(file.image.width, half);
        EXPECT_EQ(file.image.height, 16);
        EXPECT_EQ(file.image.bitCount, 24);
        EXPECT_TRUE(file.IsMultiPage());
        EXPECT_TRUE(file.IsAnimation());
        EXPECT_EQ(file.GetPageCount(), 2u);
        EXPECT_EQ(file.page, 0u);
        EXPECT_EQ(file.frameDelays, (std::vector<uint16_t>{250, 250}));
        EXPECT_EQ(file.GetFrameDelay(1), 250);
        EXPECT_EQ(file.originalWidth, c.width);
        EXPECT_EQ(file.originalHeight, 16);
        EXPECT_EQ(file.GetBytesRead(), bytes.size());
        EXPECT_EQ(std::u16string(file.GetFileName()), path);
        EXPECT_EQ(RegionDiffers(file.image, 0, 0, 0, half, 16, right), "");
        EXPECT_EQ(RegionDiffers(file.image, 1, 0, 0, half, 16, left), "");
    }
}

// Thumbnails and first frames are the side-by-side picture as it is; the page state stays.
TEST_F(JpsFile, ThumbnailAndFirstFrameGiveTheWholePicture)
{
    const std::string bytes = SideBySideJpeg(64, 16, 32, kRed, kBlue);
    const std::u16string path = Write("pair.jps", bytes);
    ExpectTheFirstPictureAsItIs<NImageFileJPS>(path, 64, 16,
                                               [&](const NImage& picture, const NImageFileJPS& file)
                                               {
                                                   EXPECT_EQ(RegionDiffers(picture, 0, 0, 0, 32, 16, kRed), "");
                                                   EXPECT_EQ(RegionDiffers(picture, 0, 32, 0, 64, 16, kBlue), "");
                                                   EXPECT_EQ(file.GetBytesRead(), bytes.size());
                                               });
}

#if defined(TVQ_WATCHES_ALLOCATIONS)
// A tiny file whose frame header claims a huge picture: the thumbnails of both stereo classes are
// decoded scaled, as the JPEG class's are, not at full size and then copied.
TEST_F(JpsFile, ThumbnailsOfBothStereoClassesAreDecodedScaled)
{
    std::string bytes = SolidJpeg(16, 16, kRed);
    const size_t frame = bytes.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // Height and width of 16000 each, then the stream cut after a few bytes of its scan.
    for (size_t at : {frame + 5, frame + 7})
    {
        bytes[at] = static_cast<char>(16000 >> 8);
        bytes[at + 1] = static_cast<char>(16000 & 255);
    }
    const size_t scan = bytes.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    bytes.resize(scan + 20);
    for (const char* name : {"huge.jps", "huge.mpo"})
    {
        SCOPED_TRACE(name);
        const std::u16string path = Write(name, bytes);
        std::unique_ptr<NImageFile> file;
        if (std::string(name) == "huge.jps")
            file = std::make_unique<NImageFileJPS>();
        else
            file = std::make_unique<NImageFileMPO>();
        codectest::AllocationWatch watch;
        ASSERT_TRUE(watch.Installed());
        file->Load(path.c_str(), true, false, nullptr);
        EXPECT_LT(watch.LargestSoFar(), size_t(64) << 20);
        EXPECT_LE(file->image.width, 2000);
        EXPECT_EQ(file->originalWidth, 16000);
        EXPECT_EQ(file->originalHeight, 16000);
    }
}
#endif

TEST_F(JpsFile, ASecondLoadKeepsThePageCountAndAppendsTwoDelays)
{
    const std::u16string path = Write("pair.jps", SideBySideJpeg(32, 8, 16, kRed, kBlue));
    NImageFileJPS file;
    NImage target;
    ASSERT_EQ(file.Load(path.c_str(), false, false, nullptr), 0);
    ASSERT_EQ(file.Load(path.c_str(), false, false, &target), 0);
    EXPECT_EQ(file.GetPageCount(), 2u);
    EXPECT_EQ(file.frameDelays.size(), 4u);
    EXPECT_EQ(target.width, 16);
    EXPECT_EQ(target.height, 8);
    EXPECT_EQ(RegionDiffers(target, 0, 0, 0, 16, 8, kBlue), "");
    EXPECT_EQ(RegionDiffers(target, 1, 0, 0, 16, 8, kRed), "");
}

// A picture one column wide has no two views: the load fails and claims no frames.
TEST_F(JpsFile, APictureOneColumnWideIsRefused)
{
    const std::u16string path = Write("narrow.jps", SolidJpeg(1, 16, kRed));
    NImageFileJPS file;
    EXPECT_EQ(file.Load(path.c_str(), false, false, nullptr), kImageFileImageCreationFailed);
    EXPECT_EQ(file.GetPageCount(), 0u);
    EXPECT_FALSE(file.IsMultiPage());
    EXPECT_TRUE(file.frameDelays.empty());
    // As a thumbnail it is the picture as it is.
    EXPECT_EQ(file.Load(path.c_str(), true, false, nullptr), 0);
    EXPECT_EQ(file.image.width, 1);
}

TEST_F(JpsFile, ResultsOfFilesThatAreNoStereoJpeg)
{
    const struct
    {
        const char* name;
        bool exists;
        std::string bytes;
        NImageFileResult full;
        NImageFileResult thumbnail;
    } cases[] = {
        {"missing file", false, "", kImageFileFailedOpenRead, kImageFileFailedOpenRead},
        // The stream decoder's own answer for a stream without a byte.
        {"empty file", true, "", kImageFileImageDecodeFailed, kImageFileFormatWrongId},
        {"PNG signature", true, std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), kImageFileFormatWrongId,
         kImageFileFormatWrongId},
        {"text", true, "side by side, but only in words", kImageFileFormatWrongId, kImageFileFormatWrongId},
        {"a start of image and nothing more", true, "\xFF\xD8\xFF\xE0", kImageFileImageDecodeFailed,
         kImageFileFormatWrongId},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::u16string path = U16(std::string(c.name) + ".jps");
        if (c.exists)
            WriteBytes(Path(std::string(c.name) + ".jps"), c.bytes);
        NImageFileJPS file;
        EXPECT_EQ(file.Load(path.c_str(), false, false, nullptr), c.full);
        EXPECT_EQ(file.GetPageCount(), 0u);
        EXPECT_EQ(file.Load(path.c_str(), true, false, nullptr), c.thumbnail);
        EXPECT_EQ(file.GetFileType(), 57);
        EXPECT_EQ(file.Save(path.c_str(), nullptr, nullptr), kImageFileFormatNotSupported);
        EXPECT_EQ(file.SaveFrom(path.c_str(), &file), kImageFileFormatNotSupported);
    }
}

// Every prefix of a stereo file loads with a listed result; a load that succeeds holds two whole
// frames.
TEST_F(JpsFile, TruncatedFilesAtEveryLength)
{
    const std::string bytes = SideBySideJpeg(48, 16, 24, kRed, kBlue);
    const std::set<NImageFileResult> allowed = {0, 200, 206, 403, 404};
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        SCOPED_TRACE(length);
        const std::u16string path = Write("cut.jps", bytes.substr(0, length));
        for (const bool thumbnail : {false, true})
        {
            NImageFileJPS file;
            const NImageFileResult result = file.Load(path.c_str(), thumbnail, false, nullptr);
            ASSERT_TRUE(allowed.count(result)) << result;
            if (result != 0)
                continue;
            ASSERT_TRUE(file.image.valid);
            EXPECT_EQ(file.image.width, thumbnail ? 48 : 24);
            EXPECT_EQ(file.image.height, 16);
            EXPECT_EQ(file.GetPageCount(), thumbnail ? 0u : 2u);
        }
    }
}

// The JPS and MPO content tests are one rule: FF D8 FF, and "JFIF", "Exif" or "Adob" six bytes on,
// with twelve bytes from the position.
TEST(StereoContentTests, BothTestsAnswerTheSame)
{
    const std::string jfif("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01", 12);
    const struct
    {
        const char* name;
        std::string bytes;
        uint64_t position;
        bool expected;
    } cases[] = {
        {"JFIF", jfif, 0, true},
        {"Exif",
         std::string("\xFF\xD8\xFF\xE1\x12\x34"
                     "Exif\0\0",
                     12),
         0, true},
        {"Adobe",
         std::string("\xFF\xD8\xFF\xEE\0\x0E"
                     "Adobe\0",
                     12),
         0, true},
        {"JFXX", std::string("\xFF\xD8\xFF\xE0\0\x10JFXX\0\0", 12), 0, false},
        {"no third FF", std::string("\xFF\xD8\xFE\xE0\0\x10JFIF\0\x01", 12), 0, false},
        {"eleven bytes", jfif.substr(0, 11), 0, false},
        {"at size - 12", "abc" + jfif, 3, true},
        {"at size - 11", "abc" + jfif.substr(0, 11), 3, false},
        {"beyond the size", jfif, 20, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BYTE* p = reinterpret_cast<const BYTE*>(c.bytes.data());
        EXPECT_EQ(IsJpsData(p, c.position, c.bytes.size()), c.expected);
        EXPECT_EQ(IsMpoData(p, c.position, c.bytes.size()), c.expected);
    }
    const BYTE* p = reinterpret_cast<const BYTE*>(jfif.data());
    EXPECT_FALSE(IsJpsData(nullptr, 0, 12));
    EXPECT_FALSE(IsMpoData(nullptr, 0, 12));
    EXPECT_FALSE(IsJpsData(p, 0, 0));
    EXPECT_FALSE(IsMpoData(p, 0, 0));
}
} // namespace
