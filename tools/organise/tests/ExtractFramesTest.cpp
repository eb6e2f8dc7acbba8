// Frame extraction on clips made by ffmpeg in the test: the taking rule, a 10-second 25-fps MP4
// at 10 frames per second as a GIF and an animated PNG read back with ImageMagick, every frame
// at a rate at or above the video's, numbered single files that never overwrite, a range, the
// upper-case name, a cancel and a truncated clip.
#include "tools/organise/ExtractFrames.h"

#include "base/TextConversions.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "imagefile/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

namespace
{
namespace fs = std::filesystem;
using codectest::RunCommand;

// The quotient q is the video's rate over the wanted one, 25 / 10 = 2.5. A frame is taken when it
// is the first at or past a multiple of q: 0, 2.5, 5 and 7.5 give frames 0, 3, 5 and 8, so 25
// frames yield ten.
TEST(FrameTaker, TakesTenOfEveryTwentyFiveAtTwoAndAHalf)
{
    const struct
    {
        double q;
        std::string expected; // taken frames of the first 25
    } cases[] = {{2.5, "X..X.X..X.X..X.X..X.X..X."}, {1.0, std::string(25, 'X')}, {5.0, "X....X....X....X....X...."}};
    for (const auto& c : cases)
    {
        // Next() keeps its place between calls and is asked once per frame in order, so every case
        // needs a fresh taker.
        FrameTaker taker(c.q);
        std::string taken;
        for (int i = 0; i < 25; ++i)
            taken += taker.Next() ? 'X' : '.';
        EXPECT_EQ(taken, c.expected) << c.q;
    }
}

class ExtractFramesTest : public codectest::TempFolder
{
protected:
    void SetUp() override
    {
        codectest::TempFolder::SetUp();
        RegisterBuiltInFormats();
    }
    // The clip holds seconds * fps frames, the number the tests count with. Both sides of the
    // picture are even because yuv420p halves the colour planes.
    void Clip(const std::string& name, int seconds, int fps)
    {
        RunCommand("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=" + std::to_string(fps) + ":duration=" +
                   std::to_string(seconds) + " -pix_fmt yuv420p -y " + Q(name));
    }
    // The rate stays at the job's default; the tests that expect ten frames a second rest on it.
    FrameExtractionJob Job(bool animation)
    {
        FrameExtractionJob job;
        job.animation = animation;
        job.outputFolder = U16("out").c_str();
        return job;
    }
    // The return value is dropped, so a failure shows in the result alone. With cancelAtOnce the
    // flag is up before the extraction starts.
    FrameExtractionResult Run(const std::string& clip, const FrameExtractionJob& job, bool cancelAtOnce = false)
    {
        std::atomic<bool> cancel{cancelAtOnce};
        FrameExtractionResult result;
        ExtractFramesFromVideo(U16(clip).c_str(), job, cancel, nullptr, result);
        return result;
    }
    std::string Name(const NString& path) const
    {
        std::string text;
        NStringToUtf8(path, text);
        return fs::path(text).filename().string();
    }
};

TEST_F(ExtractFramesTest, ATenSecondClipAtTenFramesASecondGivesAHundredFramesOfAHundredMilliseconds)
{
    Clip("clip.mp4", 10, 25);
    FrameExtractionResult gif = Run("clip.mp4", Job(true));
    ASSERT_EQ(gif.files.size(), 1u);
    EXPECT_EQ(gif.framesTaken, 100);
    // identify prints one delay per frame in hundredths of a second, so 100 milliseconds read as
    // 10. uniq -c puts the count in front and tr squeezes its padding: " 100 10" is a hundred
    // frames of equal delay.
    EXPECT_EQ(RunCommand("identify -format '%T\\n' " + Q("out/clip.gif") + " | sort | uniq -c | tr -s ' '"), " 100 10\n");

    FrameExtractionJob apng = Job(true);
    apng.animatedPng = true;
    apng.colorBits = 24;
    const FrameExtractionResult png = Run("clip.mp4", apng);
    ASSERT_EQ(png.files.size(), 1u);
    EXPECT_EQ(Name(png.files[0]), "clip.png");
    EXPECT_EQ(png.framesTaken, 100);
    EXPECT_EQ(png.frameDelay, 100);

    // At the video's rate and above every frame is taken, at 1000 / rate milliseconds.
    FrameExtractionJob fast = Job(true);
    // 30 is above the clip's 25, so all 10 * 25 = 250 frames are taken. The delay follows the
    // asked rate, 1000 / 30 = 33 without the fraction, and not the 40 of the video's own rate.
    fast.rate = 30;
    const FrameExtractionResult all = Run("clip.mp4", fast);
    EXPECT_EQ(all.framesTaken, 250);
    EXPECT_EQ(all.frameDelay, 33);
    EXPECT_EQ(Name(all.files[0]), "clip (1).gif");
}

TEST_F(ExtractFramesTest, SingleFilesAreNumberedFromOneAndNeverOverwrite)
{
    Clip("clip.mp4", 1, 5);
    FrameExtractionJob job = Job(false);
    // The five frames lie at 0, 0.2, 0.4, 0.6 and 0.8 seconds, so the range leaves the fifth. Its
    // file is numbered 5 by its place in the clip, not 1 as the first one written.
    job.startSeconds = 0.8;
    const FrameExtractionResult first = Run("clip.mp4", job);
    std::vector<std::string> names;
    for (const NString& file : first.files)
        names.push_back(Name(file));
    EXPECT_EQ(names, (std::vector<std::string>{"clip000005.png"}));
    const FrameExtractionResult again = Run("clip.mp4", job);
    ASSERT_EQ(again.files.size(), 1u);
    EXPECT_EQ(Name(again.files[0]), "clip000005 (1).png");
}

TEST_F(ExtractFramesTest, UpperCaseNamesCancelsAndTruncatedClips)
{
    Clip("CLIP.MP4", 2, 25);
    const FrameExtractionResult upper = Run("CLIP.MP4", Job(true));
    EXPECT_EQ(upper.framesTaken, 20); // frames taken at their times, 2 s at 10 frames a second

    Clip("c.mp4", 2, 25);
    // The flag is set before the start, yet one frame is written and the animation is closed, so a
    // cancel leaves a readable file.
    const FrameExtractionResult cancelled = Run("c.mp4", Job(true), true);
    EXPECT_TRUE(cancelled.cancelled);
    ASSERT_EQ(cancelled.files.size(), 1u);
    // %n is printed once for each frame of the file, so head keeps one line whatever the count.
    EXPECT_EQ(RunCommand("identify -format '%n\\n' " + Q("out/c.gif") + " | head -1"), "1\n");

    // ffmpeg puts an MP4's index at the end unless told otherwise, so the first 3000 bytes come
    // without it and no output file may appear.
    RunCommand("head -c 3000 " + Q("c.mp4") + " > " + Q("cut.mp4"));
    const FrameExtractionResult cut = Run("cut.mp4", Job(true));
    EXPECT_TRUE(cut.files.empty());
    codectest::WriteBytes(Path("none.mp4"), "not a video at all");
    const FrameExtractionResult none = Run("none.mp4", Job(false));
    EXPECT_TRUE(none.files.empty());
    EXPECT_FALSE(none.error.IsEmpty());
}

// The frames of pictures: an animated GIF whose frames lie stacked in the shown image and a TIFF
// of three pages read page by page, each frame by its colour.
class PictureFramesTest : public ExtractFramesTest
{
protected:
    // The extension decides whether ImageMagick stores the three colours as GIF frames or TIFF
    // pages. The open is checked with EXPECT because ASSERT does not compile in a function that
    // returns a value; callers test the pointer themselves.
    std::unique_ptr<NImageFile> Shown(const std::string& name)
    {
        RunCommand("convert -size 8x6 xc:red xc:lime xc:blue " + Q(name));
        std::unique_ptr<NImageFile> file;
        EXPECT_EQ(OpenImageFile(file, U16(name).c_str(), false, false, nullptr, 0), 0);
        return file;
    }
    // A file that fails to load gives CLR_INVALID, which equals none of the expected colours, so
    // the comparison fails.
    COLORREF Middle(const std::string& path) const
    {
        NImage picture;
        if (LoadImageFile(&picture, U16(path).c_str(), false, false, nullptr, 0) != 0)
            return CLR_INVALID;
        picture.ConvertBitDepth(24, 0);
        return GetPixel(picture.dc, 4, 3);
    }
};

TEST_F(PictureFramesTest, EachFrameOfAStackedAnimationAndEachPageComesOutInOrder)
{
    for (const auto& [name, format] : {std::pair{"anim.gif", kFileTypeGIF}, std::pair{"pages.tif", 41}})
    {
        std::unique_ptr<NImageFile> shown = Shown(name);
        ASSERT_TRUE(shown) << name;
        const FramePictureSource source = PictureFrames(*shown, format, 3);
        ASSERT_EQ(source.frameCount, 3) << name;
        EXPECT_EQ(source.width, 8);
        FrameExtractionJob job = Job(false);
        job.outputFolder = U16(std::string("out-") + name).c_str();
        std::atomic<bool> cancel{false};
        FrameExtractionResult result;
        ASSERT_TRUE(ExtractFramesFromPicture(source, job, cancel, nullptr, result)) << name;
        ASSERT_EQ(result.files.size(), 3u) << name;
        // lime is the pure RGB(0, 255, 0); ImageMagick's "green" is darker and would not match.
        const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
        for (int i = 0; i < 3; ++i)
        {
            std::string path;
            NStringToUtf8(result.files[static_cast<size_t>(i)], path);
            EXPECT_EQ(Middle(path), colours[i]) << name << " frame " << i;
        }
        EXPECT_EQ(Name(result.files[0]), fs::path(name).stem().string() + "000001.png");
    }
}

TEST_F(PictureFramesTest, ARangeOfPagesBecomesAnAnimationOfOneSecondFrames)
{
    std::unique_ptr<NImageFile> shown = Shown("pages.tif");
    ASSERT_TRUE(shown);
    FrameExtractionJob job = Job(true);
    // For a picture the range counts pages from one with both ends included: 2 to 3 takes the
    // second and third. A page stands for one second, hence the delay of 1000, which identify
    // prints as 100 hundredths.
    job.startSeconds = 2;
    job.endSeconds = 3;
    std::atomic<bool> cancel{false};
    FrameExtractionResult result;
    ASSERT_TRUE(ExtractFramesFromPicture(PictureFrames(*shown, 41, 3), job, cancel, nullptr, result));
    EXPECT_EQ(result.framesTaken, 2);
    EXPECT_EQ(result.frameDelay, 1000);
    ASSERT_EQ(result.files.size(), 1u);
    std::string path;
    NStringToUtf8(result.files[0], path);
    EXPECT_EQ(RunCommand("identify -format '%T %wx%h\\n' " + Q(path)), "100 8x6\n100 8x6\n");
}

TEST_F(PictureFramesTest, AStackShorterThanItsFramesAndOtherKindsGiveNoFrames)
{
    std::unique_ptr<NImageFile> shown = Shown("anim.gif");
    ASSERT_TRUE(shown);
    NImage frame;
    // The frame index runs from zero, so 3 is past the end of a three-frame stack whether the
    // caller claims four frames or three, and -1 lies before it.
    EXPECT_FALSE(CopyStackedFrame(*shown, 4, 3, frame)) << "a fourth frame the stack does not hold";
    EXPECT_FALSE(CopyStackedFrame(*shown, 3, 3, frame));
    EXPECT_FALSE(CopyStackedFrame(*shown, 3, -1, frame));
    // The format passed in decides, not the image: the same open GIF under the JPEG type yields
    // zero frames, and extracting from such a source returns false with an error text.
    EXPECT_EQ(PictureFrames(*shown, kFileTypeJPG, 3).frameCount, 0);
    std::atomic<bool> cancel{false};
    FrameExtractionResult result;
    EXPECT_FALSE(ExtractFramesFromPicture(PictureFrames(*shown, kFileTypeJPG, 3), Job(false), cancel, nullptr, result));
    EXPECT_FALSE(result.error.IsEmpty());
}
} // namespace
