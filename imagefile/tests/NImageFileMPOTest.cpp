#include "imagefile/NImageFileMPO.h"

#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileJPS.h"

#include "StereoTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
using namespace jpegtest;
using namespace stereotest;

class MpoFile : public StereoFolder
{
};

// Frame i of an n-image file is the image n - 1 - i; every frame has the first image's size.
TEST_F(MpoFile, TheImagesBecomeFramesLastImageFirst)
{
    const std::vector<Rgb> colours = {kRed, kBlue, kGreen};
    for (size_t count = 1; count <= colours.size(); ++count)
    {
        SCOPED_TRACE(count);
        std::vector<std::string> views;
        for (size_t i = 0; i < count; ++i)
            views.push_back(SolidJpeg(24, 16, colours[i]));
        const MpoLayout mpo = BuildMpo(views);
        const std::u16string path = Write("set.mpo", mpo.bytes);
        NImageFileMPO file;
        ASSERT_EQ(file.Load(path.c_str(), false, false, nullptr), kImageFileNoError);
        EXPECT_EQ(file.image.width, 24);
        EXPECT_EQ(file.image.height, 16);
        EXPECT_EQ(file.image.bitCount, 24);
        EXPECT_EQ(file.GetPageCount(), count);
        EXPECT_EQ(file.IsMultiPage(), count > 1);
        EXPECT_EQ(file.IsAnimation(), count > 1);
        EXPECT_EQ(file.frameDelays, std::vector<uint16_t>(count, 250));
        EXPECT_EQ(file.originalWidth, 24);
        EXPECT_EQ(file.originalHeight, 16);
        EXPECT_GT(file.GetBytesRead(), mpo.imageOffsets.back());
        EXPECT_LE(file.GetBytesRead(), mpo.bytes.size());
        EXPECT_EQ(std::u16string(file.GetFileName()), path);
        for (size_t frame = 0; frame < count; ++frame)
            EXPECT_EQ(
                RegionDiffers(file.image, static_cast<int>(frame), 0, 0, 24, 16, colours[count - 1 - frame]),
                "");
    }
}

// The fixture's index is what cameras write: exiftool takes the second image out of it.
TEST_F(MpoFile, TheTestFilesIndexIsReadableByExiftool)
{
    if (RunCommand("command -v exiftool").empty())
        GTEST_SKIP() << "exiftool is not installed (scripts/install-deps.sh)";
    const std::string second = SolidJpeg(24, 16, kBlue);
    const MpoLayout mpo = BuildMpo({SolidJpeg(24, 16, kRed), second});
    WriteBytes(Path("set.mpo"), mpo.bytes);
    EXPECT_EQ(RunCommand("exiftool -s3 -NumberOfImages '" + Path("set.mpo").string() + "'"), "2\n");
    EXPECT_EQ(RunCommand("exiftool -b -MPImage2 '" + Path("set.mpo").string() + "'"), second);
}

TEST_F(MpoFile, ThumbnailAndFirstFrameGiveTheFirstImageAsItIs)
{
    const MpoLayout mpo = BuildMpo({SolidJpeg(24, 16, kRed), SolidJpeg(40, 8, kBlue)});
    const std::u16string path = Write("set.mpo", mpo.bytes);
    ExpectTheFirstPictureAsItIs<NImageFileMPO>(path, 24, 16,
                                               [](const NImage& picture, const NImageFileMPO& file)
                                               {
                                                   EXPECT_EQ(RegionDiffers(picture, 0, 0, 0, 24, 16, kRed), "");
                                                   EXPECT_GT(file.GetBytesRead(), 0u);
                                               });
}

// Each image fills its own band of the first image's size: a smaller one leaves white, a larger
// one is cut, and the frames after it stay in their places.
TEST_F(MpoFile, ImagesOfAnotherSizeKeepToTheirFrame)
{
    const struct
    {
        const char* name;
        int width;
        int height;
    } cases[] = {{"wider and lower", 40, 8}, {"narrower and higher", 16, 32}, {"one pixel", 1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const MpoLayout mpo = BuildMpo(
            {SolidJpeg(24, 16, kRed), SolidJpeg(c.width, c.height, kBlue), SolidJpeg(24, 16, kGreen)});
        NImageFileMPO file;
        ASSERT_EQ(file.Load(Write("set.mpo", mpo.bytes).c_str(), false, false, nullptr), 0);
        ASSERT_EQ(file.GetPageCount(), 3u);
        EXPECT_EQ(file.image.width, 24);
        EXPECT_EQ(file.image.height, 16);
        const int w = std::min(c.width, 24);
        const int h = std::min(c.height, 16);
        EXPECT_EQ(RegionDiffers(file.image, 0, 0, 0, 24, 16, kGreen), "");
        EXPECT_EQ(RegionDiffers(file.image, 1, 0, 0, w, h, kBlue), "");
        EXPECT_EQ(RegionDiffers(file.image, 1, w, 0, 24, 16, kWhite), "");
        EXPECT_EQ(RegionDiffers(file.image, 1, 0, h, 24, 16, kWhite), "");
        EXPECT_EQ(RegionDiffers(file.image, 2, 0, 0, 24, 16, kRed), "");
    }
}

// A grey image and a colour image share the 24-bit stack, each in its own colours.
TEST_F(MpoFile, GreyAndColourImagesShareTheStack)
{
    const Rgb grey = {90, 90, 90};
    const MpoLayout mpo = BuildMpo({SolidJpeg(24, 16, grey, true), SolidJpeg(24, 16, kBlue)});
    NImageFileMPO file;
    ASSERT_EQ(file.Load(Write("mixed.mpo", mpo.bytes).c_str(), false, false, nullptr), 0);
    ASSERT_EQ(file.GetPageCount(), 2u);
    EXPECT_EQ(file.image.bitCount, 24);
    EXPECT_EQ(RegionDiffers(file.image, 0, 0, 0, 24, 16, kBlue), "");
    EXPECT_EQ(RegionDiffers(file.image, 1, 0, 0, 24, 16, grey), "");
}

// A JPEG stream with its own application header inside another image (as an EXIF thumbnail
// may be) is found by the scan and becomes a frame of its own.
TEST_F(MpoFile, ANestedJpegWithAnApplicationHeaderIsAFrame)
{
    const std::string nested = SolidJpeg(8, 8, kYellow);
    const std::string first = InsertSegment(SolidJpeg(24, 16, kRed), 0xEF, nested);
    NImageFileMPO file;
    ASSERT_EQ(file.Load(Write("nested.mpo", first + SolidJpeg(24, 16, kBlue)).c_str(), false, false, nullptr),
              0);
    ASSERT_EQ(file.GetPageCount(), 3u);
    EXPECT_EQ(RegionDiffers(file.image, 0, 0, 0, 24, 16, kBlue), "");
    EXPECT_EQ(RegionDiffers(file.image, 1, 0, 0, 8, 8, kYellow), "");
    EXPECT_EQ(RegionDiffers(file.image, 1, 8, 0, 24, 16, kWhite), "");
    EXPECT_EQ(RegionDiffers(file.image, 2, 0, 0, 24, 16, kRed), "");
}

// The index is not trusted: the images are found where they are. A second image that the index
// places past the end is simply not there.
TEST_F(MpoFile, AnIndexThatPointsPastTheEnd)
{
    const MpoLayout pair = BuildMpo({SolidJpeg(24, 16, kRed), SolidJpeg(24, 16, kBlue)});
    std::string farOffset = pair.bytes;
    PutBe32(farOffset, pair.entries + 16 + 4, 0x7FFFFFF0u);
    PutBe32(farOffset, pair.entries + 16 + 8, 0xFFFFFFF0u);
    const struct
    {
        const char* name;
        std::string bytes;
        uint32_t frames;
    } cases[] = {
        {"second image cut off", pair.bytes.substr(0, pair.imageOffsets[1]), 1},
        {"offset and size beyond the file", farOffset, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NImageFileMPO file;
        ASSERT_EQ(file.Load(Write("index.mpo", c.bytes).c_str(), false, false, nullptr), 0);
        EXPECT_EQ(file.GetPageCount(), c.frames);
        EXPECT_EQ(file.IsMultiPage(), c.frames > 1);
        EXPECT_EQ(file.image.height, 16);
        EXPECT_EQ(RegionDiffers(file.image, 0, 0, 0, 24, 16, c.frames == 1 ? kRed : kBlue), "");
    }
}

// Headers of application segments that start no decodable image are passed over; an image among
// them is found; failed attempts do not change the size the file reports.
TEST_F(MpoFile, ChainsOfBogusImageHeaders)
{
    const std::string bogus("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20);
    std::string chain;
    for (int i = 0; i < 2000; ++i)
        chain += bogus;
    // Headers inside application segments of an image, each followed by a second start of image:
    // every decode from them fails.
    std::string hidden = SolidJpeg(24, 16, kRed);
    for (int i = 0; i < 200; ++i)
        hidden = InsertSegment(hidden, 0xEF, bogus + "\xFF\xD8");
    std::string huge;
    for (int i = 0; i < 300000; ++i)
        huge += bogus;
    const struct
    {
        const char* name;
        std::string bytes;
        NImageFileResult result;
        uint32_t frames;
        Rgb shown; // frame 0: the last image
    } cases[] = {
        {"headers only", chain, kImageFileFormatInitialization, 0, kWhite},
        {"headers before an image", chain + SolidJpeg(24, 16, kRed), 0, 1, kRed},
        {"headers after an image", SolidJpeg(24, 16, kRed) + chain, 0, 1, kRed},
        {"headers between two images", SolidJpeg(24, 16, kBlue) + chain + SolidJpeg(24, 16, kRed), 0, 2,
         kRed},
        {"headers inside the first image", hidden + SolidJpeg(24, 16, kBlue), 0, 2, kBlue},
        {"more headers than the scan tries", huge, kImageFileFormatInitialization, 0, kWhite},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NImageFileMPO file;
        ASSERT_EQ(file.Load(Write("bogus.mpo", c.bytes).c_str(), false, false, nullptr), c.result);
        EXPECT_EQ(file.GetPageCount(), c.frames);
        EXPECT_LE(file.GetBytesRead(), c.bytes.size());
        if (c.frames == 0)
            continue;
        EXPECT_EQ(file.originalWidth, 24);
        EXPECT_EQ(file.originalHeight, 16);
        EXPECT_EQ(RegionDiffers(file.image, 0, 0, 0, 24, 16, c.shown), "");
    }
}

// Every prefix loads with a listed result and never claims a frame it does not hold: before the
// second image's header only the first can be there.
TEST_F(MpoFile, TruncatedFilesAtEveryLength)
{
    const MpoLayout mpo = BuildMpo({SolidJpeg(24, 16, kRed), SolidJpeg(24, 16, kBlue)});
    const std::set<NImageFileResult> allowedFull = {0, 200, 205};
    const std::set<NImageFileResult> allowedThumbnail = {0, 200, 404};
    for (size_t length = 0; length < mpo.bytes.size(); ++length)
    {
        SCOPED_TRACE(length);
        const std::u16string path = Write("cut.mpo", mpo.bytes.substr(0, length));
        NImageFileMPO full;
        const NImageFileResult result = full.Load(path.c_str(), false, false, nullptr);
        ASSERT_TRUE(allowedFull.count(result)) << result;
        if (result == 0)
        {
            ASSERT_TRUE(full.image.valid);
            EXPECT_EQ(full.image.width, 24);
            EXPECT_EQ(full.image.height, 16);
            EXPECT_GE(full.GetPageCount(), 1u);
            EXPECT_LE(full.GetPageCount(), length >= mpo.imageOffsets[1] + 12 ? 2u : 1u);
            EXPECT_EQ(full.frameDelays.size(), full.GetPageCount());
        }
        NImageFileMPO thumbnail;
        ASSERT_TRUE(allowedThumbnail.count(thumbnail.Load(path.c_str(), true, false, nullptr)));
    }
}

// Each load announces the frames of its own file; the delays of every load are kept.
TEST_F(MpoFile, ALaterLoadOfAnotherFileTakesItsCount)
{
    const std::u16string three =
        Write("three.mpo",
              BuildMpo({SolidJpeg(24, 16, kRed), SolidJpeg(24, 16, kBlue), SolidJpeg(24, 16, kGreen)}).bytes);
    const std::u16string one = Write("one.mpo", BuildMpo({SolidJpeg(24, 16, kRed)}).bytes);
    NImageFileMPO file;
    ASSERT_EQ(file.Load(three.c_str(), false, false, nullptr), 0);
    EXPECT_EQ(file.GetPageCount(), 3u);
    ASSERT_EQ(file.Load(one.c_str(), false, false, nullptr), 0);
    EXPECT_EQ(file.GetPageCount(), 1u);
    EXPECT_FALSE(file.IsMultiPage());
    EXPECT_EQ(file.image.height, 16);
    EXPECT_EQ(file.frameDelays.size(), 4u);
    ASSERT_EQ(file.Load(three.c_str(), false, false, nullptr), 0);
    EXPECT_EQ(file.GetPageCount(), 3u);
    EXPECT_EQ(file.frameDelays.size(), 7u);
}

TEST_F(MpoFile, ManyImagesEndAtTheFrameLimit)
{
    const std::string tiny = SolidJpeg(8, 8, kRed);
    std::string many;
    for (int i = 0; i < 1100; ++i)
        many += tiny;
    NImageFileMPO file;
    ASSERT_EQ(file.Load(Write("many.mpo", many).c_str(), false, false, nullptr), 0);
    EXPECT_EQ(file.GetPageCount(), 1024u);
    EXPECT_EQ(file.frameDelays.size(), 1024u);
    EXPECT_EQ(RegionDiffers(file.image, 1023, 0, 0, 8, 8, kRed), "");
}

TEST_F(MpoFile, ResultsOfFilesThatAreNoMultiPictureFile)
{
    std::string plainJpeg = SolidJpeg(8, 8, kRed);
    // Without its JFIF header the stream starts FF D8 FF DB: a JPEG, but no image header for the scan.
    const size_t jfifLength =
        (static_cast<unsigned char>(plainJpeg[4]) << 8) | static_cast<unsigned char>(plainJpeg[5]);
    plainJpeg.erase(2, 2 + jfifLength);
    const struct
    {
        const char* name;
        bool exists;
        std::string bytes;
        NImageFileResult full;
        NImageFileResult thumbnail;
    } cases[] = {
        {"missing file", false, "", kImageFileFailedOpenRead, kImageFileFailedOpenRead},
        {"empty file", true, "", kImageFileFormatWrongId, kImageFileFormatWrongId},
        {"PNG signature", true, std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), kImageFileFormatWrongId,
         kImageFileFormatWrongId},
        {"JPEG without an application header", true, plainJpeg, kImageFileFormatWrongId, kImageFileNoError},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".mpo";
        if (c.exists)
            WriteBytes(Path(name), c.bytes);
        NImageFileMPO file;
        EXPECT_EQ(file.Load(U16(name).c_str(), false, false, nullptr), c.full);
        EXPECT_EQ(file.GetPageCount(), 0u);
        EXPECT_EQ(file.Load(U16(name).c_str(), true, false, nullptr), c.thumbnail);
        EXPECT_EQ(file.GetFileType(), 56);
        EXPECT_EQ(file.Save(U16(name).c_str(), nullptr, nullptr), kImageFileFormatNotSupported);
    }
}

NImageFile* MakeMpo()
{
    return new NImageFileMPO();
}
NImageFile* MakeJps()
{
    return new NImageFileJPS();
}

class StereoFactory : public MpoFile
{
protected:
    void SetUp() override
    {
        MpoFile::SetUp();
        RegisterImageFileClass(56, MakeMpo);
        RegisterImageFileClass(57, MakeJps);
    }
    void TearDown() override
    {
        RegisterImageFileClass(56, nullptr);
        RegisterImageFileClass(57, nullptr);
        MpoFile::TearDown();
    }
};

// The extension picks the class; under another extension the file is a JPEG of its first image.
TEST_F(StereoFactory, TheExtensionsChooseTheStereoClasses)
{
    const std::string mpo = BuildMpo({SolidJpeg(24, 16, kRed), SolidJpeg(24, 16, kBlue)}).bytes;
    const std::string jps = SideBySideJpeg(48, 16, 24, kRed, kBlue);
    const struct
    {
        const char* name;
        const std::string& bytes;
        NImageFileType type;
        uint32_t pages;
        int width;
        Rgb shown;
    } cases[] = {
        {"pair.mpo", mpo, 56, 2, 24, kBlue},
        {"pair.MPO", mpo, 56, 2, 24, kBlue},
        {"pair.jps", jps, 57, 2, 24, kBlue},
        {"pair.jpg", mpo, 18, 0, 24, kRed},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteBytes(Path(c.name), c.bytes);
        std::unique_ptr<NImageFile> file;
        ASSERT_EQ(OpenImageFile(file, U16(c.name).c_str(), false, false, nullptr, 0), 0);
        EXPECT_EQ(file->GetFileType(), c.type);
        EXPECT_EQ(file->GetPageCount(), c.pages);
        EXPECT_EQ(file->image.width, c.width);
        EXPECT_EQ(RegionDiffers(file->image, 0, 0, 0, c.width, 16, c.shown), "");
    }
    // A stereo file whose extension says nothing is a JPEG by its content.
    WriteBytes(Path("pair.bin"), mpo);
    std::unique_ptr<NImageFile> file;
    ASSERT_EQ(OpenImageFile(file, U16("pair.bin").c_str(), false, false, nullptr, 0), 0);
    EXPECT_EQ(file->GetFileType(), 18);
}
} // namespace
