// The animation tool's writers over pictures of the test: every format read back by tools of
// their own (ImageMagick, Pillow, pdfinfo) with its frames, sizes and delays; the animated-PNG
// road over animated sources; the page limit of DCX; cancel and failure on disk.
#include "tools/batch/AnimationJobs.h"

#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Runs a shell command and returns what it prints to standard output, read in blocks of up to 4096
// bytes until the pipe ends. Neither the exit status nor standard error is returned, so a tool
// that cannot start yields an empty or short text and the caller's comparison fails there.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::string Text(const NString& text) { return Utf16ToUtf8(U16View(text)); }

// Single quotes keep the shell from splitting or expanding the path. This works as long as no name
// in a test holds a single quote itself.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Frames as Pillow reads them: "count: w x h delay, ..." (delays in milliseconds).
std::string PillowFrames(const fs::path& file)
{
    // The path follows the script as its first argument. A frame without a duration counts as 0,
    // and print ends the line, so full comparisons with the result need a closing "\n": three
    // frames of 40x30 at 120 ms read "3: 40x30 120, 40x30 120, 40x30 120\n".
    return Output("/usr/bin/python3 -c \"import sys; from PIL import Image, ImageSequence\n"
                  "im = Image.open(sys.argv[1]); fr = [(f.size, f.info.get('duration', 0)) for f in "
                  "ImageSequence.Iterator(im)]\n"
                  "print(str(len(fr)) + ': ' + ', '.join('%dx%d %d' % (s[0], s[1], d) for s, d in fr))\" " +
                  Quoted(file));
}

// Gives each test a fresh folder below /tmp that is deleted with everything in it afterwards, so
// tests can reuse names such as a.png. The formats are registered once for the whole suite, before
// the first picture is saved.
class AnimationJobsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterBuiltInFormats(); }
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/tvq-animation-XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Saves a picture in one colour with its top-left quarter white and returns its entry. The
    // white corner makes flipped rows visible: in a 40x30 picture it covers x 0 to 19 and y 0 to
    // 14. A failed save is reported, but the entry is returned all the same.
    FileEntry Picture(const std::string& name, int width, int height, COLORREF colour) const
    {
        NImage picture(width, height, 24, colour);
        picture.FillRect(0, 0, width / 2, height / 2, RGB(255, 255, 255));
        const std::u16string path = Utf8ToUtf16((dir / name).string());
        EXPECT_EQ(SaveImageFile(&picture, path.c_str(), 0, nullptr), 0) << name;
        return Entry(name);
    }
    // Only builds the path; the file need not exist. The failure tests use this to list a
    // missing.png.
    FileEntry Entry(const std::string& name) const
    {
        FileEntry entry;
        const std::u16string path = Utf8ToUtf16((dir / name).string());
        std::copy(path.begin(), path.end(), entry.Path);
        return entry;
    }
    // Three pictures of three sizes.
    std::vector<FileEntry> Three() const
    {
        // The sizes differ in width and in height, so a frame that was resized, or kept when it
        // should have been resized, shows in the numbers alone. The first file, 40x30, sets the
        // size that the resized outputs must have.
        return {Picture("a.png", 40, 30, RGB(255, 0, 0)), Picture("b.bmp", 20, 50, RGB(0, 255, 0)),
                Picture("c.png", 60, 20, RGB(0, 0, 255))};
    }
    // An animated GIF of the frames' colours, ImageMagick's own, 0.2 s a frame.
    FileEntry AnimatedGif(const std::string& name, int frames, int green = 80) const
    {
        // ImageMagick counts delays in hundredths of a second, so 20 here is read back by Pillow
        // as 200 ms. The red value grows by 60 a frame (0, 60, 120, 180 for four frames), which
        // keeps the frames different. The green value lets a test make two files whose frames
        // differ from each other.
        std::string command = "convert -delay 20";
        for (int i = 0; i < frames; ++i)
            command += " -size 16x12 xc:'rgb(" + std::to_string(60 * i) + "," + std::to_string(green) + ",200)'";
        EXPECT_EQ(std::system((command + " " + Quoted(dir / name)).c_str()), 0);
        return Entry(name);
    }
    std::u16string Out(const std::string& name) const { return Utf8ToUtf16((dir / name).string()); }
    // What the job names the animated sources' own files: the source's name in the folder.
    void NameBySource(AnimationJob& job) const
    {
        // The first argument arrives as the source's file name, so y.gif with the extension png
        // becomes y.gif.png in the test's folder. The function keeps a pointer to the fixture and
        // must not be called after the test has ended.
        job.outputName = [this](const WCHAR* tool, const WCHAR* extension)
        { return NString((Out(Utf16ToUtf8(tool)) + u"." + extension).c_str()); };
    }

    fs::path dir;
};

struct FormatCase
{
    AnimationFormat format;
    const char* name;
    // The identify format of one frame's line, when ImageMagick reads the format.
    const char* identify;
};

TEST_F(AnimationJobsTest, EveryFormatHoldsOneFrameAFileAtTheirOwnSizesOrTheFirstOnes)
{
    // For GIF, %T prints the delay in hundredths of a second, so the 250 ms set below are expected
    // as 25. For TIFF, %C prints the compression, expected as Zip. The other two are asked for
    // their sizes alone.
    const FormatCase cases[] = {{AnimationFormat::Gif, "out.gif", "%w %h %T|"},
                                {AnimationFormat::Mng, "out.mng", "%w %h|"},
                                {AnimationFormat::Tif, "out.tif", "%w %h %C|"},
                                {AnimationFormat::Dcx, "out.dcx", "%w %h|"}};
    const std::vector<FileEntry> files = Three();
    for (const FormatCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationJob job;
        job.delayMs = 250;
        NString error;
        ASSERT_TRUE(WriteAnimation(c.format, Out(c.name).c_str(), files, job, error)) << Text(error);
        const std::string frames = Output("identify -format '" + std::string(c.identify) + "' " + Quoted(dir / c.name));
        // GIF keeps each frame at its own size in one screen, MNG holds them in its first frame's.
        if (c.format == AnimationFormat::Gif)
            EXPECT_EQ(frames, "40 30 25|20 50 25|60 20 25|");
        else if (c.format == AnimationFormat::Mng)
        {
            // In its first frame's screen; the delays as libmng plays them.
            EXPECT_EQ(frames, "40 30|40 30|40 30|");
            // The identify format for MNG asks for no delay, so the file is opened again with the
            // program's own reader, which must report three pages of 250 ms each.
            std::unique_ptr<NImageFile> mng;
            ASSERT_EQ(OpenImageFile(mng, Out(c.name).c_str(), false, false, nullptr, 0), 0);
            ASSERT_EQ(mng->GetPageCount(), 3u);
            for (uint32_t i = 0; i < 3; ++i)
                EXPECT_EQ(mng->GetFrameDelay(i), 250) << i;
        }
        else if (c.format == AnimationFormat::Tif)
            EXPECT_EQ(frames, "40 30 Zip|20 50 Zip|60 20 Zip|");
        else
            EXPECT_EQ(frames, "40 30|20 50|60 20|");

        // Resized to the first file's picture.
        job.resizeAll = true;
        // The same job goes on with resizeAll set, for this file and for the single one below.
        // Separate names keep the three outputs of a format apart.
        const std::string resized = std::string("resized-") + c.name;
        ASSERT_TRUE(WriteAnimation(c.format, Out(resized).c_str(), files, job, error));
        const std::string same = Output("identify -format '%w %h|' " + Quoted(dir / resized));
        EXPECT_EQ(same, c.format == AnimationFormat::Mng ? "40 30|40 30|40 30|" : "40 30|40 30|40 30|") << same;

        // One file, one frame.
        const std::string single = std::string("one-") + c.name;
        // first(1) is a view of the first entry, not a copy, so files has to stay alive during the
        // call. A list of one must still give a readable file with exactly one frame.
        ASSERT_TRUE(WriteAnimation(c.format, Out(single).c_str(), std::span(files).first(1), job, error));
        EXPECT_EQ(Output("identify -format '%w %h|' " + Quoted(dir / single)), "40 30|");
    }
}

TEST_F(AnimationJobsTest, MngFramesKeepTheirColoursAndRowOrder)
{
    const std::vector<FileEntry> files = Three();
    AnimationJob job;
    NString error;
    ASSERT_TRUE(WriteAnimationMNG(Out("colours.mng").c_str(), files, job, error));
    // The top-left quarter of each picture is white, the rest its colour.
    const std::string first =
        Output("convert " + Quoted(dir / "colours.mng") + "[0] -format '%[pixel:p{2,2}] %[pixel:p{38,28}]' info:");
    // Point 2,2 lies in the white quarter and 38,28 in the opposite corner. With the rows upside
    // down the first point would read red instead of white, and with red and blue swapped the
    // second would read blue.
    EXPECT_EQ(first, "srgb(255,255,255) srgb(255,0,0)") << first;
}

TEST_F(AnimationJobsTest, AnimatedPngAndPdfReadBackWithTheirFramesAndPages)
{
    const std::vector<FileEntry> files = Three();
    AnimationJob job;
    job.delayMs = 120;
    NString error;
    ASSERT_TRUE(WriteAnimationPNG(Out("out.png").c_str(), files, job, error)) << Text(error);
    // The sources have three sizes, yet each frame reads 40x30, because the frames of an animated
    // PNG share one canvas and the first file sets it.
    EXPECT_EQ(PillowFrames(dir / "out.png"), "3: 40x30 120, 40x30 120, 40x30 120\n");
    ASSERT_TRUE(WriteAnimationPNG(Out("one.png").c_str(), std::span(files).first(1), job, error));
    EXPECT_EQ(PillowFrames(dir / "one.png").substr(0, 2), "1:");

    ASSERT_TRUE(WriteMultiPagePDF(Out("out.pdf").c_str(), files, job, error)) << Text(error);
    const std::string info = Output("pdfinfo " + Quoted(dir / "out.pdf"));
    // pdfinfo pads its labels into a column, so the spaces are part of the searched text.
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    const std::string own = Output("pdfinfo -f 1 -l 3 " + Quoted(dir / "out.pdf") + " | grep 'size:'");
    // With a page range pdfinfo prints the size of each page. One pixel becomes one point, so the
    // 20x50 picture needs a page of 20 x 50. With resizeAll below that size must be gone and 40 x
    // 30 must appear instead.
    EXPECT_NE(own.find("20 x 50"), std::string::npos) << own;
    job.resizeAll = true;
    ASSERT_TRUE(WriteMultiPagePDF(Out("same.pdf").c_str(), files, job, error));
    const std::string sizes = Output("pdfinfo -f 1 -l 3 " + Quoted(dir / "same.pdf") + " | grep 'size:'");
    EXPECT_EQ(sizes.find("20 x 50"), std::string::npos) << sizes;
    EXPECT_NE(sizes.find("40 x 30"), std::string::npos) << sizes;
}

TEST_F(AnimationJobsTest, ADelayOfZeroStaysZero)
{
    const std::vector<FileEntry> files = Three();
    AnimationJob job;
    // Zero is a valid delay and not a sign for "not set". A writer that replaced it by a default
    // would show another number for the frames here.
    job.delayMs = 0;
    NString error;
    ASSERT_TRUE(WriteAnimationGIF(Out("fast.gif").c_str(), files, job, error));
    EXPECT_EQ(Output("identify -format '%T|' " + Quoted(dir / "fast.gif")), "0|0|0|");
}

TEST_F(AnimationJobsTest, ThePngRoadConvertsAnimatedSourcesOnTheirOwn)
{
    AnimationJob job;
    NameBySource(job);
    // Deliberately unlike the 200 ms of the sources: the 200 expected below proves that a
    // converted animation keeps its own delays and ignores the job's.
    job.delayMs = 100;
    NString error;
    const std::vector<FileEntry> animated = {AnimatedGif("x.gif", 2), AnimatedGif("y.gif", 3), AnimatedGif("z.gif", 4)};
    ASSERT_TRUE(WriteAnimationPNG(Out("all.png").c_str(), animated, job, error)) << Text(error);
    // When all sources are animated, each is converted to its own file and no joint file is made.
    // The target name stays unused and written holds the three converted files.
    EXPECT_FALSE(fs::exists(dir / "all.png"));
    ASSERT_EQ(job.written.size(), 3u);
    EXPECT_EQ(PillowFrames(dir / "y.gif.png"), "3: 16x12 200, 16x12 200, 16x12 200\n");
    EXPECT_EQ(PillowFrames(dir / "z.gif.png").substr(0, 2), "4:");

    AnimationJob mixed;
    NameBySource(mixed);
    // With a still picture in the list both things happen: p and q are converted on their own, and
    // mixed.png takes one frame from each of the three files, which makes three written files. The
    // green of 160 matters because the first frames of p and q would otherwise be the same colour.
    // The 100 ms expected come from the untouched job.
    const std::vector<FileEntry> some = {AnimatedGif("p.gif", 2), AnimatedGif("q.gif", 2, 160),
                                         Picture("r.jpg", 16, 12, RGB(9, 9, 9))};
    ASSERT_TRUE(WriteAnimationPNG(Out("mixed.png").c_str(), some, mixed, error)) << Text(error);
    EXPECT_EQ(mixed.written.size(), 3u);
    EXPECT_TRUE(fs::exists(dir / "p.gif.png"));
    EXPECT_TRUE(fs::exists(dir / "q.gif.png"));
    EXPECT_EQ(PillowFrames(dir / "mixed.png"), "3: 16x12 100, 16x12 100, 16x12 100\n");
}

TEST_F(AnimationJobsTest, MoreFilesThanADcxTableHoldsAreRefusedBeforeAnything)
{
    // One small picture on disk is enough, since the list repeats the same entry until it is one
    // longer than the limit. The refusal must name the limit and come before the target is
    // created.
    const std::vector<FileEntry> files(kDcxMaxPages + 1, Picture("a.png", 4, 4, RGB(1, 2, 3)));
    AnimationJob job;
    NString error;
    EXPECT_FALSE(WriteMultiPageDCX(Out("big.dcx").c_str(), files, job, error));
    EXPECT_NE(std::u16string(U16View(error)).find(u"1024"), std::u16string::npos);
    EXPECT_FALSE(fs::exists(dir / "big.dcx"));
}

TEST_F(AnimationJobsTest, CancelKeepsTheFramesSoFarAndAFailureLeavesNoFile)
{
    std::vector<FileEntry> files;
    for (int i = 0; i < 100; ++i)
        files.push_back(Picture("f" + std::to_string(i) + ".bmp", 8, 8, RGB(i, 0, 0)));
    AnimationJob job;
    // A call with a path always continues; only a call without one, from index 3 on, returns
    // false. That lets the files 0, 1 and 2 through, so the cancelled GIF must hold three frames
    // although the writer returns false.
    job.progress = [](size_t index, size_t, const WCHAR* path) { return path || index < 3; };
    NString error;
    EXPECT_FALSE(WriteAnimationGIF(Out("cut.gif").c_str(), files, job, error));
    EXPECT_TRUE(job.cancelled);
    EXPECT_NE(std::u16string(U16View(error)).find(u"Cancelled"), std::u16string::npos);
    EXPECT_EQ(Output("identify -format '%w|' " + Quoted(dir / "cut.gif")), "8|8|8|");

    // A later file that does not load: nothing at the target, nothing left beside it.
    std::vector<FileEntry> broken = Three();
    // The missing file goes second, so the writers already have one good picture when they fail.
    // This is the case in which a half-written target could stay behind.
    broken.insert(broken.begin() + 1, Entry("missing.png"));
    for (AnimationFormat format : {AnimationFormat::Gif, AnimationFormat::Mng, AnimationFormat::Png,
                                   AnimationFormat::Tif, AnimationFormat::Dcx, AnimationFormat::Pdf})
    {
        AnimationJob again;
        const std::u16string target = Out(std::string("failed.") + Utf16ToUtf8(AnimationExtension(format)));
        EXPECT_FALSE(WriteAnimation(format, target.c_str(), broken, again, error));
        EXPECT_NE(std::u16string(U16View(error)).find(u"missing.png"), std::u16string::npos);
        EXPECT_FALSE(fs::exists(Utf16ToUtf8(target))) << Utf16ToUtf8(target);
    }
    // Counting all entries also catches a leftover temporary file, whatever its name is.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 100u + 3u + 1u); // the pictures and the cancelled GIF

    // The first file: the writers' own text.
    AnimationJob first;
    // With the missing file in first place the error is a fixed text without a file name, unlike
    // the failures above, which name the file.
    const std::vector<FileEntry> firstMissing = {Entry("missing.png"), files[0]};
    EXPECT_FALSE(WriteMultiPageTIF(Out("first.tif").c_str(), firstMissing, first, error));
    EXPECT_EQ(std::u16string(U16View(error)), u"Failed: Loading first media!");
    EXPECT_FALSE(fs::exists(dir / "first.tif"));
}
} // namespace
