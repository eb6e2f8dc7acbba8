// The slideshow video builder over a recording writer (the time line of frames, fit styles,
// music chunks, refused frames, cancel, bad photos and music) and over the Windows Media writer
// read back by ffprobe; the caption rules; the disc's playlist, autorun file and private folder.
#include "tools/creative/CreateSlideShow.h"

#include "base/DisplayHelpers.h"
#include "base/NLogMessage.h"
#include "browser/FileEntry.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "media/NVideoFile.h"
#include "media/NWaveFile.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/kernel/Ini.h"
#include "platform/kernel/Utf.h"
#include "tools/batch/DiscBurn.h"
#include "tools/creative/MetadataCaption.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Runs the slideshow builder on small photos of flat colour and judges it by what it hands to a
// video writer. The fixture's job points at the run page's flags and at a RecordingWriter; Build
// passes the job to CreateSlideShowVideo, and the tests then read the recorded times, pixels and
// sound. The recorder and the job's settings last for a whole test, so a test with several builds
// has to clear the lists it indexes. Tests that set the writer to null get the real video file and
// inspect it with outside programs through Shell. The caption and disc tests call their functions
// directly, with files in a temporary folder.
std::string Text(const NString& text)
{
    return Utf16ToUtf8(U16View(text.IsEmpty() ? u"" : static_cast<const WCHAR*>(text)));
}

NString WideOf(const fs::path& path)
{
    return NString(Utf8ToUtf16(path.string()).c_str());
}

// Returns the command's standard output byte for byte, so it can carry raw pixels as well as text.
// A pipe that does not open gives an empty string, and the exit status is dropped, so callers
// judge a command by its output or by the file it leaves.
std::string Shell(const std::string& command)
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

// Single quotes keep spaces and shell characters in a path literal. The path must not hold a
// single quote itself, which is true of the mkdtemp folders and fixed names used here.
std::string Quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// Binary mode keeps the line ends as they are on disk. A file that cannot be opened reads as empty
// text, so a comparison with expected content fails instead of throwing.
std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One pixel of a written frame (bottom-up rows of 24 bits), from the top-left.
struct Frame
{
    int width = 0;
    int height = 0;
    std::vector<BYTE> pixels;
    COLORREF At(int x, int y) const
    {
        // Rows are padded to a multiple of four bytes: a width of 30 needs 90 bytes and takes 92,
        // while a width of 32 takes exactly 96.
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
        // The last stored row is the top of the picture: in a frame 18 high, y = 0 reads row 17.
        // Neither coordinate is checked, so both must lie inside the frame.
        const BYTE* p = pixels.data() + (static_cast<size_t>(height - 1 - y)) * stride + static_cast<size_t>(x) * 3;
        return RGB(p[2], p[1], p[0]);
    }
};

// Keeps what the build hands a writer: every frame's time and centre pixel, the frames asked for
// whole, and the sound.
class RecordingWriter : public NVideoFile
{
public:
    // The arguments are kept before the refusal is decided, so a test can look at them even when
    // the start fails. The status text is the reason the build is expected to report as its error.
    bool Initialize(const WCHAR* path, int width, int height, int fps, const VideoFileOptions& o) override
    {
        options = o;
        size = {width, height};
        framesPerSecond = fps;
        initializedPath = path ? path : u"";
        if (refuseStart)
        {
            m_status = u"Unable to Load System Profile";
            return false;
        }
        m_status = u"Initialize started";
        return true;
    }
    bool SetVideoFormat(int, int, int bits) override
    {
        bitsPerPixel = bits;
        return true;
    }
    // The pixel buffer must hold height rows of the padded width, because that many bytes are
    // copied. The copy is needed as the recorder reads frames long after the call, when the caller
    // may have drawn the next one into the same buffer.
    bool WriteFrame(int width, int height, const BYTE* pixels, int bits, DWORD timeMs) override
    {
        Frame frame{width, height, {}};
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
        frame.pixels.assign(pixels, pixels + stride * static_cast<size_t>(height));
        times.push_back(timeMs);
        // Read before the frame is moved into the list below, which would leave its pixels empty.
        centres.push_back(frame.At(width / 2, height / 2));
        if (keepFrames)
            frames.push_back(std::move(frame));
        // The refusal shows in the status text alone: the return value stays true for 24 bits. The
        // build therefore has to look at the status after a write to notice it.
        if (refuseFrame && times.size() == refuseFrame)
            m_status = u"Unable to Write Frame";
        // Called with the number of frames written so far, this one included, so a test can change
        // the build's state at an exact frame.
        if (afterFrame)
            afterFrame(times.size());
        return bits == 24;
    }
    bool WriteAudioSample(const BYTE* bytes, DWORD count, DWORD timeMs) override
    {
        sound.emplace_back(timeMs, std::vector<BYTE>(bytes, bytes + count));
        // Refused in the same way as a frame, by status text with a true return; the refused chunk
        // is already in the list.
        if (refuseSound && sound.size() == refuseSound)
            m_status = u"Unable to Write Audio Sample";
        return true;
    }
    bool End() override
    {
        ++ends;
        return true;
    }
    void Close() override { ++closes; }

    VideoFileOptions options{};
    std::pair<int, int> size{};
    int framesPerSecond = 0;
    int bitsPerPixel = 0;
    std::u16string initializedPath;
    std::vector<DWORD> times;
    std::vector<COLORREF> centres;
    // Off by default because whole frames add up: the ten-photo build writes 2075 of them, and the
    // times and centres are enough there.
    bool keepFrames = false;
    std::vector<Frame> frames;
    std::vector<std::pair<DWORD, std::vector<BYTE>>> sound;
    bool refuseStart = false;
    // Both refusal numbers count from 1, so 30 refuses the thirtieth frame; 0 refuses nothing.
    size_t refuseFrame = 0;
    size_t refuseSound = 0;
    std::function<void(size_t)> afterFrame;
    int ends = 0;
    int closes = 0;
};

// Width, height, bit-rate index, caption size and zoom step. At 32 x 18 a photo of 16 x 9 fills
// the frame at exactly twice its size, with nothing cut off and no bars.
constexpr SlideShowFrameSize kTinyFrame{32, 18, 8, 6, 0.003};

// The job holds plain pointers to the context and the writer, which are members too and so live
// through every build of a test. A test that puts a writer of its own into the job must keep that
// writer alive until its last build.
class SlideShowVideoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The captions are drawn with GDI+, which the program starts.
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&gdiplus, &input, nullptr), Ok);
        RegisterBuiltInFormats();
        char pattern[] = "/tmp/tvq-slideshow-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Lies inside the test's folder, so FilesIn(dir) counts it as one entry in the sums below.
        fs::create_directory(dir / "tmp");
        const char* old = std::getenv("TMPDIR");
        // Copied at once, because setenv may invalidate the pointer that getenv returned. An unset
        // variable is kept as an empty string, which TearDown turns back into an unset one.
        oldTmp = old ? old : "";
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        // The disc's private folder goes to a trash of the test's own.
        const char* data = std::getenv("XDG_DATA_HOME");
        oldData = data ? data : "";
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        job.flags = &context;
        job.frame = kTinyFrame;
        job.writer = &writer;
        // Keeps message boxes away from the tests; the one that expects a box turns this on and
        // installs its own presenter.
        job.showSetupErrors = false;
        // Without the zoom, and with the photo filling the frame, the centre pixel has the photo's
        // exact colour, so the tests can compare colours for equality.
        job.settings.movingPictures = false;
        job.settings.fitStyle = kSlideShowFill;
    }
    void TearDown() override
    {
        if (oldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", oldTmp.c_str(), 1);
        if (oldData.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", oldData.c_str(), 1);
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
        GdiplusShutdown(gdiplus);
    }

    // Uses EXPECT because a gtest ASSERT can return only from a void function. A failed save is
    // reported here, and the path is still returned.
    NString Photo(const std::string& name, int width, int height, COLORREF colour)
    {
        NImage picture(width, height, 24, colour);
        const NString path = WideOf(dir / name);
        EXPECT_EQ(SaveImageFile(&picture, path, 0, nullptr), 0);
        return path;
    }
    // The names run from p0.png upwards, so a second call in one test overwrites the same files
    // and does not add to the folder's count.
    std::vector<NString> Photos(int n)
    {
        std::vector<NString> files;
        for (int i = 0; i < n; ++i)
            files.push_back(Photo("p" + std::to_string(i) + ".png", 16, 9, ColourOf(i)));
        return files;
    }
    // Gives every index its own colour. The channels stay within a byte up to i = 12, where red is
    // 250 and green 20; at 13 red would be 270 and wrap. Photo 9, for example, is (190, 65, 118).
    static COLORREF ColourOf(int i) { return RGB(20 * i + 10, 200 - 15 * i, (i * 70) % 256); }

    // A WAV of the video's sound format (44.1 kHz stereo 16 bits) whose samples count up from 0:
    // 1764 of them a frame.
    NString Music(const std::string& name, int samples)
    {
        const NString path = WideOf(dir / name);
        NWaveFile wave;
        EXPECT_EQ(wave.OpenForWriting(path, 2, 16, 44100), S_OK);
        std::vector<BYTE> bytes(static_cast<size_t>(samples) * 4);
        for (int i = 0; i < samples; ++i)
            for (int c = 0; c < 2; ++c)
            {
                // Low byte first, the same value in both channels. The count wraps after 65536
                // samples, so a start position can be read back uniquely only below that.
                bytes[static_cast<size_t>(i) * 4 + c * 2] = static_cast<BYTE>(i & 0xFF);
                bytes[static_cast<size_t>(i) * 4 + c * 2 + 1] = static_cast<BYTE>((i >> 8) & 0xFF);
            }
        UINT written = 0;
        EXPECT_EQ(wave.Write(static_cast<UINT>(bytes.size()), bytes.data(), &written), S_OK);
        wave.Close();
        return path;
    }
    // Reads the left channel's first sample, which in a file made by Music is the position the
    // chunk was taken from: the bytes E4 06 give 228 + 6 x 256 = 1764. The chunk must hold at
    // least two bytes.
    static unsigned FirstSample(const std::vector<BYTE>& chunk) { return chunk[0] | chunk[1] << 8; }

    // Runs the job as the test has left it, so a setting changed for one build also holds for the
    // next one in the same test.
    bool Build(const std::vector<NString>& files, const fs::path& output, NString& error)
    {
        return CreateSlideShowVideo(job, WideOf(output), files, error);
    }

    // Counts the direct entries, a subfolder as one and its contents not at all. The tests use the
    // sum to show that no partly written video or private folder is left behind.
    size_t FilesIn(const fs::path& folder)
    {
        size_t n = 0;
        for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it)
            ++n;
        return n;
    }

    ULONG_PTR gdiplus = 0;
    fs::path dir;
    std::string oldTmp;
    std::string oldData;
    CCreateSlideShow context;
    RecordingWriter writer;
    SlideShowJob job;
};

TEST(SlideShowTimeline, FramesOfASlotComeFromWholeSecondsWithinThePageLimits)
{
    // Times are cut to whole seconds before they become frames at 25 a second: 2500 ms gives 2 s
    // and 50 frames, 1500 ms gives 1 s and 25, a slot of 3 s. A display time of 0 is raised to 1 s
    // and 500000 ms is held to 120 s; a transition of 20000 ms is held to 10 s, so that slot is 11
    // s. With transitions off, their time counts as nothing.
    struct
    {
        int displayMs;
        bool transitions;
        int transitionMs;
        int still, transition, slot;
    } cases[] = {
        {5000, true, 3000, 125, 75, 8},   {5000, false, 3000, 125, 0, 5}, {2500, true, 1500, 50, 25, 3},
        {0, true, 20000, 25, 250, 11},    {500000, false, 0, 3000, 0, 120},
    };
    for (const auto& c : cases)
    {
        SlideShowSettings s;
        s.displayMs = c.displayMs;
        s.useTransitions = c.transitions;
        s.transitionMs = c.transitionMs;
        const SlideShowTimeline t = SlideShowTimelineOf(s);
        EXPECT_EQ(t.stillFrames, c.still) << c.displayMs;
        EXPECT_EQ(t.transitionFrames, c.transition) << c.displayMs;
        EXPECT_EQ(t.slotSeconds, c.slot) << c.displayMs;
    }
}

TEST(SlideShowTimeline, TheResolutionTableAndItsOtherRow)
{
    // The indexes 6 and -1 lie outside the table and get the same row. Its size equals that of
    // index 1, so the rate (9, not 10) and the caption size (40, not 28) are what tell the two
    // apart.
    struct
    {
        int index, width, height, rate, caption;
    } rows[] = {{0, 800, 480, 8, 18},    {1, 1280, 720, 10, 28},  {2, 1920, 1080, 11, 40}, {3, 2560, 1440, 13, 50},
                {4, 3200, 1800, 14, 60}, {5, 3840, 2160, 15, 72}, {6, 1280, 720, 9, 40},   {-1, 1280, 720, 9, 40}};
    for (const auto& r : rows)
    {
        const SlideShowFrameSize f = SlideShowFrameSizeOf(r.index);
        EXPECT_EQ(f.width, r.width) << r.index;
        EXPECT_EQ(f.height, r.height) << r.index;
        EXPECT_EQ(f.bitRateIndex, r.rate) << r.index;
        EXPECT_EQ(f.captionSize, r.caption) << r.index;
    }
    EXPECT_DOUBLE_EQ(SlideShowFrameSizeOf(0).zoomStep, 0.003);
    EXPECT_DOUBLE_EQ(SlideShowFrameSizeOf(9).zoomStep, 0.0005);
}

TEST_F(SlideShowVideoTest, TenPhotosOfFiveSecondsWithThreeSecondTransitionsFillTheirSlotsAndFadeOut)
{
    const std::vector<NString> files = Photos(10);
    NString error;
    ASSERT_TRUE(Build(files, dir / "show.wmv", error)) << Text(error);
    // Ten slots of 75 transition and 125 still frames, then 75 frames of fade out: 2075.
    ASSERT_EQ(writer.times.size(), 10u * (75 + 125) + 75);
    // The writer's set-up: 25 fps at the frame size, 24 bits, no sound, Windows Media's fixed quality.
    EXPECT_EQ(writer.framesPerSecond, 25);
    EXPECT_EQ(writer.size, std::make_pair(32, 18));
    EXPECT_EQ(writer.bitsPerPixel, 24);
    EXPECT_EQ(writer.options.withSound, 0);
    EXPECT_EQ(writer.options.videoPreset, 2);
    EXPECT_EQ(writer.options.videoCodecIndex, 2);
    EXPECT_EQ(writer.options.audioFormat, 5);
    EXPECT_EQ(writer.options.audioRateChoice, 5);
    EXPECT_EQ(writer.options.videoBitRateIndex, 8);
    // At 25 frames a second a frame lasts 40 ms. ASSERT stops at the first wrong time, as one slip
    // would otherwise report every later frame.
    for (size_t f = 0; f < writer.times.size(); ++f)
        ASSERT_EQ(writer.times[f], f * 40) << f;
    for (int i = 0; i < 10; ++i)
    {
        // A slot is 200 frames or 8 s, so photo 3 starts at frame 600 and 24000 ms. Frame 75 + 62
        // of the slot is the middle of its 125 still frames, and frame 199 is its last.
        const size_t first = static_cast<size_t>(i) * 200;
        EXPECT_EQ(writer.times[first], static_cast<DWORD>(i) * 8000);
        // The transition starts from what the previous photo showed last; the slot's middle shows the photo.
        EXPECT_EQ(writer.centres[first], i == 0 ? RGB(0, 0, 0) : ColourOf(i - 1)) << i;
        EXPECT_EQ(writer.centres[first + 75 + 62], ColourOf(i)) << i;
        EXPECT_EQ(writer.centres[first + 199], ColourOf(i)) << i;
    }
    // The fade out starts from the last photo and darkens towards black.
    EXPECT_EQ(writer.centres[2000], ColourOf(9));
    // Frame 2074 at 40 ms each is 82960 ms, one frame before the end of ten slots and the fade.
    EXPECT_EQ(writer.times.back(), (10 * 8000 + 3000) - 40u);
    // Photo 9 has red 190 and green 65, 255 together, so a sum below 20 means that less than a
    // tenth of its light is left.
    EXPECT_LT(GetRValue(writer.centres.back()) + GetGValue(writer.centres.back()), 20);
    EXPECT_EQ(writer.ends, 1);
    EXPECT_TRUE(fs::exists(dir / "show.wmv"));
    // The writer wrote beside the name, and the name was taken once it closed whole.
    EXPECT_NE(Utf16ToUtf8(writer.initializedPath), (dir / "show.wmv").string());
    EXPECT_EQ(FilesIn(dir), 10u + 2u); // photos, tmp, video
    // The run page must find the context idle again after a build; the refused builds and the
    // failed start below check the same.
    EXPECT_TRUE(context.Idle);
}

TEST_F(SlideShowVideoTest, WithoutTransitionsEachPhotoHasItsSecondsOfFramesAndNoFades)
{
    job.settings.useTransitions = false;
    job.settings.displayMs = 2000;
    NString error;
    ASSERT_TRUE(Build(Photos(3), dir / "show.wmv", error)) << Text(error);
    // 2000 ms are 50 frames a photo. Exactly 150 in all also shows that no fade-out frames were
    // added.
    ASSERT_EQ(writer.times.size(), 3u * 50);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(writer.times[static_cast<size_t>(i) * 50], static_cast<DWORD>(i) * 2000);
        EXPECT_EQ(writer.centres[static_cast<size_t>(i) * 50], ColourOf(i)) << "no fade in";
    }
    EXPECT_EQ(writer.centres.back(), ColourOf(2)) << "no fade out";
}

TEST_F(SlideShowVideoTest, TheTransitionsBlendPushAndZoomTheNextPhotoIn)
{
    job.settings.displayMs = 1000;
    job.settings.transitionMs = 1000;
    writer.keepFrames = true;
    const std::vector<NString> files = {Photo("red.png", 16, 9, RGB(255, 0, 0)),
                                        Photo("blue.png", 16, 9, RGB(0, 0, 255))};
    // Where the red and the blue photo must still be, or already be, unmixed at p = 0.48; an x of
    // -1 skips the check. For type 2 blue has taken the right part of the 32 columns, about 15 of
    // them, and for type 3 the bottom part of the 18 rows, about 8. For type 1 the corner is still
    // red because the growing photo has not reached it. Type 0 has no unmixed point and is judged
    // by its centre.
    struct
    {
        int type;
        POINT redAt, blueAt;
    } cases[] = {{2, {5, 9}, {28, 9}}, {3, {16, 3}, {16, 15}}, {1, {1, 1}, {-1, -1}}, {0, {-1, -1}, {-1, -1}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        job.settings.transitionType = c.type;
        // The recorder appends, so without clearing the frame numbers below would point into the
        // previous type's build.
        writer.frames.clear();
        writer.times.clear();
        writer.centres.clear();
        NString error;
        ASSERT_TRUE(Build(files, dir / "show.wmv", error)) << Text(error);
        // Two slots of 25 transition and 25 still frames, then a fade out of 25. The blue photo's
        // slot starts at frame 50.
        ASSERT_EQ(writer.frames.size(), 2u * 50 + 25);
        // Frame 12 of the blue photo's 25 transition frames: p = 0.48.
        const Frame& half = writer.frames[50 + 12];
        if (c.redAt.x >= 0)
        {
            EXPECT_EQ(half.At(c.redAt.x, c.redAt.y), RGB(255, 0, 0));
        }
        if (c.blueAt.x >= 0)
        {
            EXPECT_EQ(half.At(c.blueAt.x, c.blueAt.y), RGB(0, 0, 255));
        }
        if (c.type <= 1)
        {
            // Blended at 0.48 x 255 over the red frame.
            const COLORREF centre = half.At(16, 9);
            // 0.48 x 255 is 122, so red falls to 133 while blue rises to 122; the margin of 3
            // takes up rounding.
            EXPECT_NEAR(GetRValue(centre), 255 - 122, 3);
            EXPECT_NEAR(GetBValue(centre), 122, 3);
        }
        EXPECT_EQ(writer.frames[50].At(16, 9), RGB(255, 0, 0)) << "the transition starts from the last frame";
    }
}

TEST_F(SlideShowVideoTest, FitStylesPlaceAPortraitPhotoWholeCutOrOverItsBlurredEnlargement)
{
    job.settings.useTransitions = false;
    job.settings.displayMs = 1000;
    writer.keepFrames = true;
    // At 64 x 36 the portrait leaves wide bars, so each style shows a different colour at the
    // side.
    job.frame = SlideShowFrameSize{64, 36, 8, 6, 0.003};
    // A portrait photo: white with a red band across its middle.
    NImage portrait(20, 40, 24, RGB(255, 255, 255));
    portrait.FillRect(0, 15, 20, 10, RGB(255, 0, 0));
    const NString path = WideOf(dir / "portrait.png");
    ASSERT_EQ(SaveImageFile(&portrait, path, 0, nullptr), 0);
    const std::vector<NString> files = {path};
    for (int style : {kSlideShowFit, kSlideShowFill, kSlideShowFitOnBlur})
    {
        SCOPED_TRACE(style);
        job.settings.fitStyle = style;
        writer.frames.clear();
        NString error;
        ASSERT_TRUE(Build(files, dir / "show.wmv", error)) << Text(error);
        ASSERT_EQ(writer.frames.size(), 25u);
        const Frame& f = writer.frames[12];
        // Three probes tell the styles apart: one near the left edge, one at the top of the middle
        // column and one at the centre, where the red band lies in each style.
        const COLORREF side = f.At(3, 18), top = f.At(32, 1), centre = f.At(32, 18);
        switch (style)
        {
        case kSlideShowFit:
            // 18 x 36 in the middle, black beside it; the band in the middle of the photo.
            EXPECT_EQ(side, RGB(0, 0, 0));
            EXPECT_EQ(centre, RGB(255, 0, 0));
            EXPECT_EQ(top, RGB(255, 255, 255));
            // The photo covers columns 23 to 40, since (64 - 18) / 2 = 23. Column 22 is the last
            // black one, so this catches a photo placed one pixel too far left.
            EXPECT_EQ(f.At(22, 18), RGB(0, 0, 0));
            break;
        case kSlideShowFill:
            // 64 x 128 cut to its rows 46 to 81: the band (rows 48 to 79) fills all but the edges.
            EXPECT_EQ(side, RGB(255, 0, 0));
            // Frame row 5 is row 51 of the enlargement and row 30 below is row 76, both inside the
            // band.
            EXPECT_EQ(f.At(32, 5), RGB(255, 0, 0));
            EXPECT_EQ(f.At(60, 30), RGB(255, 0, 0));
            break;
        default:
            // The photo whole in the middle, its blurred and darkened enlargement beside it: red,
            // not black and not the photo's pure red.
            EXPECT_EQ(centre, RGB(255, 0, 0));
            EXPECT_EQ(top, RGB(255, 255, 255));
            // The probe sits at the height of the band's middle, so the enlargement is red there.
            // The range leaves room for the blur and the darkening but rules out both black bars
            // and the untouched colour.
            EXPECT_GT(GetRValue(side), 150);
            EXPECT_LT(GetRValue(side), 240);
            EXPECT_LT(GetGValue(side), GetRValue(side));
            break;
        }
    }
}

TEST_F(SlideShowVideoTest, PhotoEffectsTintTheCanvas)
{
    job.settings.useTransitions = false;
    job.settings.displayMs = 1000;
    // Red is lower than blue in this photo, 40 against 60, so the sepia check for red above blue
    // cannot pass on an untouched picture; green at 200 does the same for the grey check.
    const std::vector<NString> files = {Photo("green.png", 16, 9, RGB(40, 200, 60))};
    for (int effect : {1, 2, 3})
    {
        SCOPED_TRACE(effect);
        job.settings.photoEffect = effect;
        writer.centres.clear();
        writer.times.clear();
        NString error;
        ASSERT_TRUE(Build(files, dir / "show.wmv", error));
        const COLORREF c = writer.centres[0];
        if (effect == 1)
        {
            EXPECT_EQ(GetRValue(c), GetGValue(c));
            EXPECT_EQ(GetGValue(c), GetBValue(c));
        }
        else
            EXPECT_GT(GetRValue(c), GetBValue(c)) << "sepia is warm";
    }
}

TEST_F(SlideShowVideoTest, MovingPicturesGrowThePhotoAroundItsCentre)
{
    job.settings.useTransitions = false;
    job.settings.displayMs = 1000;
    job.settings.movingPictures = true;
    job.settings.fitStyle = kSlideShowFit;
    // The zoom step is 0.02 here, not the usual 0.003, so that the growth within one second is
    // many columns wide.
    job.frame = SlideShowFrameSize{64, 36, 8, 6, 0.02};
    writer.keepFrames = true;
    // A square photo: black bars beside it, which the zoom pushes out of the frame.
    const std::vector<NString> files = {Photo("square.png", 30, 30, RGB(0, 255, 0))};
    NString error;
    ASSERT_TRUE(Build(files, dir / "show.wmv", error));
    ASSERT_EQ(writer.frames.size(), 25u);
    auto greenColumns = [](const Frame& f)
    {
        int n = 0;
        // Counts along the middle row. The threshold takes an edge pixel as green when more than
        // half of it is, so soft edges do not upset the count.
        for (int x = 0; x < f.width; ++x)
            n += GetGValue(f.At(x, 18)) > 128;
        return n;
    };
    // The 30 x 30 photo fits the height of 36 as 36 x 36, so the first frame has 36 green columns
    // and no zoom yet.
    EXPECT_EQ(greenColumns(writer.frames[0]), 36);
    EXPECT_GT(greenColumns(writer.frames[24]), 36 + 10);
}

TEST_F(SlideShowVideoTest, MusicShorterThanTheVideoLoopsAndLongerMusicIsCut)
{
    job.settings.useTransitions = false;
    job.settings.displayMs = 1000;
    job.settings.useMusic = true;
    // 4000 samples: two whole frames of 1764, then the music starts again.
    job.settings.musicPath = Music("short.wav", 4000);
    NString error;
    ASSERT_TRUE(Build(Photos(1), dir / "show.wmv", error)) << Text(error);
    EXPECT_EQ(writer.options.withSound, 1);
    ASSERT_EQ(writer.sound.size(), 25u);
    for (size_t f = 0; f < 25; ++f)
    {
        EXPECT_EQ(writer.sound[f].first, f * 40) << f;
        ASSERT_EQ(writer.sound[f].second.size(), 1764u * 4) << f;
        // After two chunks 3528 of the 4000 samples are used, and the 472 left are too few for a
        // frame. They are skipped, so the chunks start at 0 and 1764 in turn.
        EXPECT_EQ(FirstSample(writer.sound[f].second), (f % 2) * 1764) << f;
    }
    // Three seconds of music under one second of video: the first 25 chunks, in order.
    writer.sound.clear();
    writer.times.clear();
    job.settings.musicPath = Music("long.wav", 3 * 44100);
    ASSERT_TRUE(Build(Photos(1), dir / "show2.wmv", error));
    ASSERT_EQ(writer.sound.size(), 25u);
    // The last chunk starts at sample 42336, which is still below 65536, so the counting samples
    // have not wrapped.
    EXPECT_EQ(FirstSample(writer.sound.back().second), 24u * 1764);
    EXPECT_TRUE(fs::exists(dir / "long.wav")) << "a WAV file is used as it is and kept";
}

// Writes a WAV in whatever format a test asks for. The bytes must already be in that format, since
// nothing is converted here.
NString WaveOf(const fs::path& path, WORD channels, WORD bits, DWORD rate, const std::vector<BYTE>& bytes)
{
    const NString wide = WideOf(path);
    NWaveFile out;
    EXPECT_EQ(out.OpenForWriting(wide, channels, bits, rate), S_OK);
    UINT written = 0;
    EXPECT_EQ(out.Write(static_cast<UINT>(bytes.size()), bytes.data(), &written), S_OK);
    out.Close();
    return wide;
}

TEST(SlideShowMusic, AChunkIsOneFramesSamplesAndTheEndStartsAgain)
{
    char pattern[] = "/tmp/tvq-slideshow-music-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const NString path = WaveOf(dir / "m.wav", 2, 16, 44100, std::vector<BYTE>(4500 * 4, 7));
    NWaveFile wave;
    ASSERT_EQ(wave.OpenForReading(path), S_OK);
    // The fields are the open file, the bytes of one sample over its channels (2 x 2), the sample
    // rate and the starting position.
    SlideShowMusic music{&wave, 4, 44100, 0};
    RecordingWriter writer;
    std::vector<DWORD> positions;
    // Four frames, at 0, 40, 80 and 120 ms. WriteMusicChunk moves the position itself, so the loop
    // passes nothing but the video's time.
    for (DWORD t = 0; t < 4 * 40; t += 40)
    {
        ASSERT_TRUE(WriteMusicChunk(music, t, writer, 25));
        positions.push_back(music.position);
    }
    // 1764 samples a frame; 972 left after two chunks is short: the third starts again.
    EXPECT_EQ(positions, (std::vector<DWORD>{1764, 3528, 1764, 3528}));
    ASSERT_EQ(writer.sound.size(), 4u);
    for (const auto& chunk : writer.sound)
        EXPECT_EQ(chunk.second.size(), 1764u * 4);
    // The music has started again at this chunk, but its time goes on with the video.
    EXPECT_EQ(writer.sound[2].first, 80u);
    wave.Close();
    fs::remove_all(dir);
}

TEST(SlideShowMusic, MusicOfAnotherFormatIsBroughtToTheVideosSound)
{
    char pattern[] = "/tmp/tvq-slideshow-music-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    // Mono 8 bits at 22.05 kHz, every sample 200: 72 above the middle, 18432 in 16 bits.
    const NString path = WaveOf(dir / "mono.wav", 1, 8, 22050, std::vector<BYTE>(22050, 200));
    NWaveFile wave;
    ASSERT_EQ(wave.OpenForReading(path), S_OK);
    // One byte a sample, 22050 Hz, starting at 0, then one channel of 8 bits. The flat signal
    // matters: resampling between equal samples cannot change their value, so each output sample
    // can be compared exactly.
    SlideShowMusic music{&wave, 1, 22050, 0, 1, 8};
    RecordingWriter writer;
    ASSERT_TRUE(WriteMusicChunk(music, 0, writer, 25));
    // The position counts samples of the source: 22050 / 25 = 882 are used up, although 1764
    // stereo samples come out.
    EXPECT_EQ(music.position, 882u);
    ASSERT_EQ(writer.sound.size(), 1u);
    const std::vector<BYTE>& pcm = writer.sound[0].second;
    ASSERT_EQ(pcm.size(), 1764u * 4);
    // Steps by one 16-bit value, so the left and the right channel are both checked.
    for (size_t i = 0; i < pcm.size(); i += 2)
        ASSERT_EQ(static_cast<int16_t>(pcm[i] | pcm[i + 1] << 8), 18432) << i;
    wave.Close();
    fs::remove_all(dir);
}

TEST_F(SlideShowVideoTest, ARefusedFrameOrSoundEndsTheBuildWithItsTextAndLeavesNoFile)
{
    job.settings.useTransitions = false;
    job.settings.displayMs = 1000;
    // With 25 frames a photo, the thirtieth frame is refused inside the second photo, while the
    // tenth chunk of sound is refused inside the first. A zero switches that refusal off.
    struct
    {
        size_t frame, sound;
        const char* text;
    } cases[] = {{30, 0, "Unable to Write Frame"}, {0, 10, "Unable to Write Audio Sample"}};
    job.settings.musicPath = Music("m.wav", 5000);
    const std::vector<NString> photos = Photos(3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A recorder for each case starts its counts at zero, which the refusal numbers depend on.
        RecordingWriter failing;
        failing.refuseFrame = c.frame;
        failing.refuseSound = c.sound;
        job.writer = &failing;
        job.settings.useMusic = c.sound != 0;
        NString error;
        EXPECT_FALSE(Build(photos, dir / "show.wmv", error));
        EXPECT_EQ(Text(error), c.text);
        // No frame may follow the refusal: at most 30 were written in the first case. In the
        // second at most 10 stand beside ten chunks, so frames do not run ahead of their sound.
        EXPECT_LE(failing.times.size(), c.frame ? c.frame : c.sound);
        EXPECT_FALSE(fs::exists(dir / "show.wmv"));
        EXPECT_EQ(FilesIn(dir), 3u + 2u) << "photos, tmp and the music only";
        EXPECT_TRUE(context.Idle);
    }
}

TEST_F(SlideShowVideoTest, CancelClosesTheVideoOfThePhotosSoFar)
{
    job.settings.useTransitions = true;
    job.settings.displayMs = 1000;
    job.settings.transitionMs = 1000;
    // The user confirms the cancel while the second photo is written.
    writer.afterFrame = [this](size_t n)
    {
        // A slot is 25 + 25 frames, so frame 60 is the tenth of the second photo, in the middle of
        // its transition. The build finishes the slot, 100 frames, and counts as a success.
        if (n == 60)
            context.CancelRequested = true;
    };
    NString error;
    EXPECT_TRUE(Build(Photos(4), dir / "show.wmv", error)) << Text(error);
    EXPECT_EQ(writer.times.size(), 2u * 50) << "the second photo is finished, no fade out";
    EXPECT_EQ(writer.ends, 1);
    EXPECT_TRUE(fs::exists(dir / "show.wmv"));
}

TEST_F(SlideShowVideoTest, AnUnreadablePhotoLeavesAGapOfOneSlot)
{
    job.settings.useTransitions = false;
    job.settings.displayMs = 1000;
    std::vector<NString> files = Photos(3);
    std::ofstream(dir / "broken.png") << "not a picture";
    files[1] = WideOf(dir / "broken.png");
    NString error;
    ASSERT_TRUE(Build(files, dir / "show.wmv", error)) << Text(error);
    // The two readable photos give 25 frames each, and the broken one does not fail the build.
    ASSERT_EQ(writer.times.size(), 50u);
    EXPECT_EQ(writer.times[24], 960u);
    // The slot from 1000 to 1960 ms stays empty: photo 2 keeps its own time of 2 x 1000 ms instead
    // of moving up.
    EXPECT_EQ(writer.times[25], 2000u);
    EXPECT_EQ(writer.centres[25], ColourOf(2));
}

TEST_F(SlideShowVideoTest, UndecodableMusicLeavesTheVideoSilentAndNoTemporaryFile)
{
    job.settings.useTransitions = false;
    job.settings.displayMs = 1000;
    job.settings.useMusic = true;
    const std::vector<NString> photos = Photos(1);
    // The names cover a file to be converted, a WAV that is no WAV inside, and an extension in
    // capitals. The video must succeed for all three.
    for (const char* name : {"song.mp3", "song.wav", "song.MP3"})
    {
        SCOPED_TRACE(name);
        std::ofstream(dir / name) << std::string(4000, 'x');
        job.settings.musicPath = WideOf(dir / name);
        writer.sound.clear();
        NString error;
        ASSERT_TRUE(Build(photos, dir / "show.wmv", error)) << Text(error);
        // The options are recorded when the writer starts, so the music has to be tried before
        // that; otherwise the video would announce a sound stream and get no samples.
        EXPECT_EQ(writer.options.withSound, 0);
        EXPECT_TRUE(writer.sound.empty());
        EXPECT_EQ(FilesIn(dir / "tmp"), 0u) << "the private folder of the conversion is gone";
    }
}

TEST_F(SlideShowVideoTest, AFolderThatCannotTakeTheVideoFailsWithoutAFrame)
{
    const std::vector<NString> photos = Photos(1);
    NString error;
    EXPECT_FALSE(Build(photos, dir / "missing" / "show.wmv", error));
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_TRUE(writer.times.empty());
    // A read-only folder (which the superuser writes anyway).
    if (geteuid() != 0)
    {
        fs::create_directory(dir / "locked");
        // Without write permission nothing can be created in the folder, while read and execute
        // still let FilesIn list it.
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        // Emptied so that the message checked below cannot be the one from the missing folder.
        error.Empty();
        EXPECT_FALSE(Build(photos, dir / "locked" / "show.wmv", error));
        EXPECT_FALSE(error.IsEmpty());
        EXPECT_TRUE(writer.times.empty());
        EXPECT_EQ(FilesIn(dir / "locked"), 0u);
        // Given back so that TearDown could also delete anything left inside.
        fs::permissions(dir / "locked", fs::perms::owner_all);
    }
    // Without a run page nothing is built.
    job.flags = nullptr;
    EXPECT_FALSE(Build(photos, dir / "show.wmv", error));
    EXPECT_FALSE(fs::exists(dir / "show.wmv"));
}

// Counts exact white and exact black in the lower half, where the caption stands. On a grey photo
// neither colour occurs by itself, so the counts come from the text and its dark part; smoothed
// edge pixels fall into neither.
void CountCaptionPixels(const Frame& f, int& white, int& black)
{
    white = black = 0;
    for (int y = f.height / 2; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
        {
            const COLORREF c = f.At(x, y);
            white += c == RGB(255, 255, 255);
            black += c == RGB(0, 0, 0);
        }
}

TEST_F(SlideShowVideoTest, CaptionsAreDrawnOnTheFramesButNotCarriedIntoTheNextTransition)
{
    job.settings.displayMs = 1000;
    job.settings.transitionMs = 1000;
    job.settings.textType = kSlideShowUserText;
    job.settings.userText = u"HHHH";
    job.frame = SlideShowFrameSize{96, 54, 8, 14, 0.003};
    writer.keepFrames = true;
    const std::vector<NString> files = {Photo("g.png", 16, 9, RGB(128, 128, 128)),
                                        Photo("g2.png", 16, 9, RGB(128, 128, 128))};
    NString error;
    ASSERT_TRUE(Build(files, dir / "show.wmv", error));
    int white = 0, black = 0;
    // Frame 40 is the sixteenth still frame of the first photo: its slot starts with 25 transition
    // frames.
    CountCaptionPixels(writer.frames[40], white, black);
    EXPECT_GT(white, 10);
    EXPECT_GT(black, 10);
    EXPECT_EQ(writer.frames[40].At(48, 5), RGB(128, 128, 128)) << "the top stays the photo";
    // The last frame that the next transition and the fade out start from has no caption: the fade
    // out's first frame (opacity 0) is that frame as it is.
    ASSERT_EQ(writer.frames.size(), 2u * 50 + 25);
    // Frame 99 is the last of the second slot and still carries its caption; frame 100 is the
    // first of the fade out and must not.
    CountCaptionPixels(writer.frames[99], white, black);
    EXPECT_GT(white, 10);
    CountCaptionPixels(writer.frames[100], white, black);
    EXPECT_EQ(white, 0);
    // A point low in the middle, in the caption's half of the frame, shows the plain photo again.
    EXPECT_EQ(writer.frames[100].At(48, 45), RGB(128, 128, 128));
    LOGFONTW font{};
    // An empty text draws nothing.
    NImage grey(40, 20, 24, RGB(128, 128, 128));
    DrawSlideCaption(grey, u"", 14, font);
    NImage same(40, 20, 24, RGB(128, 128, 128));
    EXPECT_TRUE(grey.IsIdentical(same));
}

TEST_F(SlideShowVideoTest, ThePhotoDateIsItsRecordingDateElseItsLocalLastWriteTime)
{
    const NString png = Photo("plain.png", 8, 8, RGB(1, 2, 3));
    NString text;
    EXPECT_TRUE(GetPhotoDateText(png, text));
    HANDLE file =
        CreateFileW(png, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    FILETIME written{};
    GetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    WCHAR expected[128] = {};
    // The last argument is true for the write time, which Windows file times hold in UTC, and
    // false for the recording date further down, which EXIF stores without a zone and which must
    // not be shifted.
    FormatFileTimeLong(&written, expected, 128, false, true);
    EXPECT_EQ(Text(text), Utf16ToUtf8(expected));
    // Guards the comparison above, which two empty texts would pass as well.
    EXPECT_NE(Text(text).find(", "), std::string::npos);

    NImage picture(8, 8, 24, RGB(9, 9, 9));
    const NString jpeg = WideOf(dir / "dated.jpg");
    ASSERT_EQ(SaveImageFile(&picture, jpeg, 0, nullptr), 0);
    NExifBlock exif;
    ASSERT_TRUE(exif.CreateEmpty());
    // Tag 36867 is EXIF's original date and time. The file itself has just been written, so a text
    // showing 2021 can come only from this tag.
    ASSERT_TRUE(exif.SetTagText("2021:05:06 07:08:09", 2, 36867));
    ASSERT_TRUE(exif.WriteToJpeg(jpeg));
    // The third member is the day of the week; it stays 0 because SystemTimeToFileTime ignores it.
    SYSTEMTIME taken{2021, 5, 0, 6, 7, 8, 9, 0};
    FILETIME date{};
    ASSERT_TRUE(SystemTimeToFileTime(&taken, &date));
    FormatFileTimeLong(&date, expected, 128, false, false);
    EXPECT_TRUE(GetPhotoDateText(jpeg, text));
    EXPECT_EQ(Text(text), Utf16ToUtf8(expected));
}

TEST_F(SlideShowVideoTest, TheVideoIsAsfWithWmv2AtTheTablesSizeAndWmav2WithMusic)
{
    // With no writer given, the builder uses its own and makes a real file.
    job.writer = nullptr;
    // The frame must match resolution 0 set below; its 800 x 480 is what ffprobe has to report.
    job.frame = SlideShowFrameSizeOf(0);
    job.settings.resolution = 0;
    job.settings.useTransitions = false;
    job.settings.displayMs = 1000;
    job.settings.useMusic = true;
    // One second of stereo 16-bit sound at 44.1 kHz.
    const NString music = WideOf(dir / "tone.wav");
    {
        NWaveFile wave;
        ASSERT_EQ(wave.OpenForWriting(music, 2, 16, 44100), S_OK);
        std::vector<BYTE> bytes(44100 * 4);
        // A square wave: of every 100 samples 50 are high and 50 low, which makes 441 Hz. Dividing
        // by 4 gives all four bytes of a stereo sample the same value.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<BYTE>((i / 4) % 100 < 50 ? 0x10 : 0xF0);
        UINT written = 0;
        ASSERT_EQ(wave.Write(static_cast<UINT>(bytes.size()), bytes.data(), &written), S_OK);
        wave.Close();
    }
    job.settings.musicPath = music;
    const std::vector<NString> files = {Photo("red.png", 16, 9, RGB(255, 0, 0)),
                                        Photo("blue.png", 16, 9, RGB(0, 0, 255))};
    const fs::path video = dir / "show.wmv";
    NString error;
    ASSERT_TRUE(Build(files, video, error)) << Text(error);
    // Counting frames makes ffprobe decode the whole stream, so the 50 is the number of frames
    // that can be read and not a figure from the header.
    auto probe = [](const fs::path& path, const std::string& entries)
    { return Shell("ffprobe -v error -count_frames " + entries + " -of csv=p=0 " + Quoted(path)); };
    EXPECT_EQ(Shell("ffprobe -v error -show_entries format=format_name -of csv=p=0 " + Quoted(video)), "asf\n");
    EXPECT_EQ(probe(video, "-select_streams v -show_entries stream=codec_name,width,height,r_frame_rate,nb_read_frames"),
              "wmv2,800,480,25/1,50\n");
    EXPECT_EQ(probe(video, "-select_streams a -show_entries stream=codec_name"), "wmav2\n");
    // Mid-slot of the second photo (1.5 s) the frame is blue.
    const std::string pixel = Shell("ffmpeg -v error -ss 1.5 -i " + Quoted(video) +
                                    " -frames:v 1 -vf crop=2:2:399:239 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(pixel.size(), 12u);
    // The first byte is red and the third blue; wide limits allow for the loss of the codec.
    EXPECT_LT(static_cast<unsigned char>(pixel[0]), 60);
    EXPECT_GT(static_cast<unsigned char>(pixel[2]), 190);
    // Without music there is no sound stream.
    job.settings.useMusic = false;
    ASSERT_TRUE(Build(files, dir / "silent.wmv", error)) << Text(error);
    EXPECT_EQ(probe(dir / "silent.wmv", "-select_streams a -show_entries stream=codec_name"), "");
}

// ---------------------------------------------------------------------------------------------
// Captions from metadata

struct CaptionCase
{
    const char* name;
    NImageFileType type;
    // A null text here or in the fields below leaves that field out of the picture altogether, so
    // the next source in order gets its turn.
    const char16_t* comment;
    const char16_t* headline;
    const char16_t* iptcCaption;
    const char* description; // EXIF 270 in IFD 0, its bytes
    // UTF-8, and empty where no text may serve as a caption.
    const char* expected;
};

// Adds a text to record 2 of the IPTC block. The block is created with the first text, so a case
// without one has a file with no IPTC at all, not an empty block.
void AddIptc(NIptcBlock& iptc, int dataset, const char16_t* text)
{
    if (!text)
        return;
    if (!iptc.present)
        iptc.CreateEmpty();
    iptc.AddText(text, 2, dataset);
}

TEST(MetadataCaption, TheRulesOfJpegAndOtherPictures)
{
    // A JPEG takes its headline first, then the IPTC caption, the EXIF description and the
    // comment; the other formats here use the comment alone. Texts of one character or of blanks
    // are refused. Wording that cameras and picture libraries leave behind is refused for a JPEG,
    // even inside a longer sentence, but kept for a GIF. A description that is not valid UTF-8 is
    // read as Latin text: the byte E9 comes out as C3 A9.
    const CaptionCase cases[] = {
        {"png comment", kFileTypePNG, u"A holiday", nullptr, nullptr, nullptr, "A holiday"},
        {"png short comment", kFileTypePNG, u"x", nullptr, nullptr, nullptr, ""},
        {"gif comment unfiltered", kFileTypeGIF, u"OLYMPUS DIGITAL CAMERA", nullptr, nullptr, nullptr,
         "OLYMPUS DIGITAL CAMERA"},
        {"bmp without comment", kFileTypeBMP, nullptr, nullptr, nullptr, "ignored", ""},
        {"headline first", kFileTypeJPG, u"Comment", u"Head", u"Cap", "Beach", "Head"},
        {"iptc caption", kFileTypeJPG, u"Comment", nullptr, u"Cap", "Beach", "Cap"},
        {"exif description", kFileTypeJPG, u"Comment", nullptr, nullptr, "Beach", "Beach"},
        {"comment", kFileTypeJPG, u"Comment", nullptr, nullptr, nullptr, "Comment"},
        {"short comment", kFileTypeJPG, u"C", nullptr, nullptr, nullptr, ""},
        {"utf-8 description", kFileTypeJPG, nullptr, nullptr, nullptr, "Caf\xC3\xA9 au lait", "Caf\xC3\xA9 au lait"},
        {"latin description", kFileTypeJPG, nullptr, nullptr, nullptr, "Caf\xE9 au lait", "Caf\xC3\xA9 au lait"},
        {"camera text", kFileTypeJPG, nullptr, nullptr, nullptr, "OLYMPUS DIGITAL CAMERA", ""},
        {"camera comment", kFileTypeJPG, u"Created by ACD Systems", nullptr, nullptr, nullptr, ""},
        {"library headline", kFileTypeJPG, nullptr, u"CREATOR: gd-jpeg v1.0", nullptr, nullptr, ""},
        {"blank comment", kFileTypeJPG, u"                                ", nullptr, nullptr, nullptr, ""},
        {"minolta", kFileTypeJPG, nullptr, nullptr, nullptr, "MINOLTA DSC", ""},
        {"caption with camera word", kFileTypeJPG, nullptr, nullptr, u"My new digital camera", nullptr, ""},
    };
    for (const CaptionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        NImageFileGeneric file;
        file.fileType = c.type;
        if (c.comment)
            file.metadata.comment = c.comment;
        AddIptc(file.metadata.iptc, 105, c.headline);
        AddIptc(file.metadata.iptc, 120, c.iptcCaption);
        if (c.description)
        {
            ASSERT_TRUE(file.metadata.exif.CreateEmpty());
            ASSERT_TRUE(file.metadata.exif.SetTagText(c.description, 0, 270));
        }
        // Starts with an old value, so an expected empty caption also proves that the function
        // clears what the caller passed in.
        NString caption = u"old";
        GetMetadataCaption(&file, caption);
        EXPECT_EQ(Text(caption), c.expected);
    }
    NString caption = u"old";
    GetMetadataCaption(nullptr, caption);
    EXPECT_TRUE(caption.IsEmpty());
}

TEST(MetadataCaption, ExifTagsAreTriedInTheirOrderAcrossTheThreeDirectories)
{
    struct
    {
        const char* name;
        int tag, ifd;
        // The lengths are given because the values hold zero bytes, at which a plain literal would
        // end. The title is UTF-16 with its low byte first, 5 letters and a terminator in 12
        // bytes; the user comment has an 8-byte character code before its 6 letters.
        std::string bytes;
        int format;
        const char* expected;
    } cases[] = {
        {"description in the exif directory", 270, 2, std::string("Pier\0", 5), 2, "Pier"},
        {"windows title", 40091, 0, std::string("T\0i\0t\0l\0e\0\0\0", 12), 1, "Title"},
        {"user comment", 37510, 2, std::string("ASCII\0\0\0Sunset", 14), 7, "Sunset"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NImageFileGeneric file;
        file.fileType = kFileTypeJPG;
        ASSERT_TRUE(file.metadata.exif.CreateEmpty());
        ASSERT_TRUE(file.metadata.exif.SetTagBytes(reinterpret_cast<const BYTE*>(c.bytes.data()),
                                                   static_cast<unsigned>(c.bytes.size()), c.format, c.ifd, c.tag));
        NString caption;
        GetMetadataCaption(&file, caption);
        EXPECT_EQ(Text(caption), c.expected);
    }
    // The description wins over the title, even from a later directory.
    NImageFileGeneric file;
    file.fileType = kFileTypeJPG;
    ASSERT_TRUE(file.metadata.exif.CreateEmpty());
    const std::string title("T\0i\0\0\0", 6);
    // The title goes into directory 0 and the description into directory 2, so a search that went
    // directory by directory would find the title first.
    file.metadata.exif.SetTagBytes(reinterpret_cast<const BYTE*>(title.data()), 6, 1, 0, 40091);
    file.metadata.exif.SetTagText("Later", 2, 270);
    NString caption;
    GetMetadataCaption(&file, caption);
    EXPECT_EQ(Text(caption), "Later");
}

// ---------------------------------------------------------------------------------------------
// The disc

TEST(SlideShowDisc, ThePlaylistNamesTheBareVideoInOneLine)
{
    // The folder is dropped, since the video lies beside the playlist on the disc and the path on
    // this computer would mean nothing there.
    EXPECT_EQ(SlideShowPlaylistText(u"/home/u/Pictures/TVQ Wizard/TVQ_SlideShow - 2026.12.19 14.00 - 001.wmv"),
              "<ASX Version = \"3.0\"><Title>Name</Title><Entry><Title>File</Title><Ref href = \"TVQ_SlideShow - "
              "2026.12.19 14.00 - 001.wmv\"/></Entry></ASX>");
    // A name that would end the attribute stays inside it.
    EXPECT_NE(SlideShowPlaylistText(u"/x/a\"b<c&.wmv").find("a&quot;b&lt;c&amp;.wmv"), std::string::npos);
    // The name alone is longer than the limit, so the text has to be cut to stay within 260 bytes.
    EXPECT_LE(SlideShowPlaylistText((u"/x/" + std::u16string(400, u'\u00e9')).c_str()).size(), 260u);
}

TEST_F(SlideShowVideoTest, ThePreparationListsTheVideoPlaylistAndAutorunFromAPrivateFolder)
{
    std::ofstream(dir / "show.wmv") << std::string(5000, 'v');
    NString folder;
    // Four blank entries are passed in and three must come back: the list is replaced, not added
    // to.
    std::vector<FileEntry> entries(4);
    PrepareSlideShowDisc(WideOf(dir / "show.wmv"), folder, entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(Utf16ToUtf8(entries[0].Path), (dir / "show.wmv").string());
    EXPECT_EQ(entries[0].Size, 5000u);
    fs::path made = Utf16ToUtf8(U16View(folder));
    made = made.parent_path(); // without the separator at its end
    EXPECT_EQ(made.parent_path(), dir / "tmp");
    // Nobody but the owner may read, write or enter the folder.
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(Utf16ToUtf8(entries[1].Path), (made / "StartSlideshow.asx").string());
    EXPECT_EQ(Utf16ToUtf8(entries[2].Path), (made / "Autorun.inf").string());
    // The size listed for both small files is a fixed 1024, not their length: the playlist checked
    // below is far shorter.
    EXPECT_EQ(entries[1].Size, 1024u);
    EXPECT_EQ(entries[2].Size, 1024u);
    EXPECT_EQ(FileText(made / "StartSlideshow.asx"),
              "<ASX Version = \"3.0\"><Title>Name</Title><Entry><Title>File</Title><Ref href = "
              "\"show.wmv\"/></Entry></ASX>");
    // Both keys hold the playlist's name between quotation marks.
    const std::string autorun = FileText(made / "Autorun.inf");
    EXPECT_NE(autorun.find("[autorun]"), std::string::npos) << autorun;
    EXPECT_NE(autorun.find("ShellExecute=\"StartSlideshow.asx\""), std::string::npos) << autorun;
    EXPECT_NE(autorun.find("icon=\"StartSlideshow.asx\""), std::string::npos) << autorun;
    WCHAR value[64] = {};
    // Read through the INI functions, which take off the surrounding quotation marks, so the value
    // is the bare name.
    GetPrivateProfileStringW(u"autorun", u"icon", u"", value, 64, Utf8ToUtf16((made / "Autorun.inf").string()).c_str());
    EXPECT_EQ(Utf16ToUtf8(value), "StartSlideshow.asx");
    // Every run has a folder of its own.
    NString second;
    PrepareSlideShowDisc(WideOf(dir / "show.wmv"), second, entries);
    EXPECT_NE(Text(second), Text(folder));
}

TEST_F(SlideShowVideoTest, TheBurnNeedsItsStateAndLeavesNoTemporaryFolder)
{
    std::ofstream(dir / "show.wmv") << "v";
    const std::vector<NString> photos = Photos(2);
    NString error;
    // Without a state there is nothing to burn with, and the call must return false and not use
    // the pointer.
    EXPECT_FALSE(BurnSlideShowDisc(nullptr, WideOf(dir / "show.wmv"), error, nullptr, 0, photos));
    BurnThreadState state;
    EXPECT_FALSE(BurnSlideShowDisc(&state, WideOf(dir / "show.wmv"), error, nullptr, 0, photos));
    EXPECT_FALSE(error.IsEmpty());
    // The playlist and autorun file are made in a folder under tmp for a burn; after a failure
    // that folder has to be gone as well.
    EXPECT_EQ(FilesIn(dir / "tmp"), 0u);
    // A build for the disc burns the closed video; a failed burn is the build's failure.
    job.settings.outputType = kSlideShowOutputBurn;
    job.settings.useTransitions = false;
    job.settings.displayMs = 1000;
    // The same state serves the build, which passes its finished video on to the burn. The burn
    // fails here as it did above.
    job.burn = &state;
    EXPECT_FALSE(Build(photos, dir / "disc.wmv", error));
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_TRUE(fs::exists(dir / "disc.wmv")) << "the video stays in the output folder";
}
} // namespace

namespace
{
// The disc of a slideshow on the disc-burning wrapper's file drive, read back by xorriso.
TEST_F(SlideShowVideoTest, TheDiscRootHoldsTheVideoItsPlaylistAndTheAutorunFile)
{
    std::ofstream(dir / "show.wmv") << std::string(3000, 'v');
    const fs::path image = dir / "disc.iso";
    // Gives the burning code an image file as its drive, so no hardware is needed.
    setenv("TVQ_BURN_DRIVES", ("stdio:" + image.string()).c_str(), 1);
    BurnThreadState state;
    NString error;
    const bool ok = BurnSlideShowDisc(&state, WideOf(dir / "show.wmv"), error, nullptr, 0, Photos(1));
    // Removed straight after the burn, before a skip or a failed ASSERT can leave the test and
    // pass the drive on to later ones.
    unsetenv("TVQ_BURN_DRIVES");
    // Skips for this one message; a burn that fails for another reason fails the test.
    if (!ok && Text(error) == "Failed discmaster init")
        GTEST_SKIP() << "no disc-burning service is bound";
    ASSERT_TRUE(ok) << Text(error);
    const std::string listed = Shell("xorriso -indev " + Quoted(image) + " -find / -type f 2>/dev/null");
    // xorriso prints paths in single quotes. Searching with the quotes and the leading slash finds
    // a file in the root only, not one of the same name in a subfolder.
    for (const char* name : {"'/show.wmv'", "'/StartSlideshow.asx'", "'/Autorun.inf'"})
        EXPECT_NE(listed.find(name), std::string::npos) << listed;
    const fs::path extracted = dir / "read.asx";
    Shell("xorriso -osirrox on -indev " + Quoted(image) + " -extract /StartSlideshow.asx " + Quoted(extracted) +
          " 2>/dev/null");
    // The folder given here plays no part, because the playlist holds the bare name.
    EXPECT_EQ(FileText(extracted), SlideShowPlaylistText(u"/any/show.wmv"));
    EXPECT_EQ(FilesIn(dir / "tmp"), 0u) << "the private folder went to the trash";
}
} // namespace

namespace
{
TEST_F(SlideShowVideoTest, CompressedMusicIsDecodedIntoAPrivateWavThatIsDeletedAfterwards)
{
    const fs::path song = dir / "song.mp3";
    Shell("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 " + Quoted(song));
    // Shell drops the exit status, so a song that ffmpeg could not make is noticed here and not as
    // a silent video later.
    ASSERT_TRUE(fs::exists(song));
    job.settings.useTransitions = false;
    job.settings.displayMs = 1000;
    job.settings.useMusic = true;
    job.settings.musicPath = WideOf(song);
    NString error;
    ASSERT_TRUE(Build(Photos(1), dir / "show.wmv", error)) << Text(error);
    EXPECT_EQ(writer.options.withSound, 1);
    // The song lasts 2 s and the video 1 s, so the sound ends with the 25th frame.
    ASSERT_EQ(writer.sound.size(), 25u);
    // A frame's samples at 44.1 kHz in stereo 16 bits.
    EXPECT_EQ(writer.sound[0].second.size(), 44100u / 25 * 4);
    EXPECT_EQ(FilesIn(dir / "tmp"), 0u);
    EXPECT_TRUE(fs::exists(song));
}
} // namespace

namespace
{
// Kept outside the test because RecordBox has no state of its own; the test empties the list
// before its build.
std::vector<std::u16string> g_boxes;
int RecordBox(const WCHAR*, const WCHAR* text)
{
    g_boxes.push_back(text);
    // Answers the box as if OK had been pressed, so the build goes on without a display or a user.
    return IDOK;
}

TEST_F(SlideShowVideoTest, AWriterThatCannotStartIsShownAndLeavesNoFile)
{
    writer.refuseStart = true;
    job.showSetupErrors = true;
    const NMessageBoxPresenter previous = SetNMessageBoxPresenter(RecordBox);
    g_boxes.clear();
    NString error;
    EXPECT_FALSE(Build(Photos(1), dir / "show.wmv", error));
    // Put back before the checks, since a failed ASSERT would leave the test with the recording
    // presenter still in place.
    SetNMessageBoxPresenter(previous);
    EXPECT_EQ(Text(error), "Unable to Load System Profile");
    ASSERT_EQ(g_boxes.size(), 1u);
    // The box adds the prefix, while the error handed back to the caller is the writer's bare
    // status text.
    EXPECT_EQ(Utf16ToUtf8(g_boxes[0]), "Error: Unable to Load System Profile");
    EXPECT_TRUE(writer.times.empty());
    EXPECT_EQ(FilesIn(dir), 1u + 1u) << "the photo and tmp only";
    EXPECT_TRUE(context.Idle);
}
} // namespace
