// The screen transitions and the fades run frame by frame on a clock of the test: every copy onto the
// destination is recorded, so that the tests see each frame, count the copies and the waits, and check the
// pacing of the fades.
#include "image/ScreenTransition.h"

#include "image/NImage.h"
#include "image/NStopwatch.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
using Frame = std::vector<uint32_t>; // 0xRRGGBB of the destination area, top row first

// Reads the pixel memory of a 24 or 32-bit image and skips a fourth byte. Row counts from the
// bottom, so the top row of the frame is Row(height - 1).
Frame Snapshot(const NImage& image)
{
    Frame frame;
    for (int y = 0; y < image.height; ++y)
    {
        const BYTE* p = image.Row(image.height - 1 - y);
        for (int x = 0; x < image.width; ++x, p += image.bitCount / 8)
            frame.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
    return frame;
}

// A clock that moves only when it is read or paused, and a recorder of the destination after each copy.
class RecordingHost : public TransitionHost
{
public:
    // Keeps a reference only, so the image has to outlive the host.
    explicit RecordingHost(const NImage& destination) : destination_(destination) {}

    BOOL QueryFrequency(LARGE_INTEGER* frequency) override
    {
        frequency->QuadPart = kFrequency;
        return TRUE;
    }
    BOOL QueryCounter(LARGE_INTEGER* count) override
    {
        // The counter moves before it is reported, so a loop that polls for the next frame gets
        // there by reading. A test that sets advance to 0 moves the counter itself.
        counter += advance;
        count->QuadPart = counter;
        return TRUE;
    }
    // Reading does not move the tick count; Pause does.
    DWORD TickCount() override { return tick; }
    void Pause(DWORD milliseconds) override
    {
        // Nothing sleeps here. The requested time is added at once and the call counted, so waits
        // can be checked exactly.
        tick += milliseconds;
        ++pauses;
    }
    BOOL Blit(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) override
    {
        // The base class copies first, so that the snapshot already holds the result.
        const BOOL done = TransitionHost::Blit(dest, x, y, width, height, source, sourceX, sourceY, rop);
        Record();
        return done;
    }
    BOOL StretchBlit(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                     int sourceWidth, int sourceHeight, DWORD rop) override
    {
        const BOOL done = TransitionHost::StretchBlit(dest, x, y, width, height, source, sourceX, sourceY,
                                                      sourceWidth, sourceHeight, rop);
        Record();
        return done;
    }
    int StretchDib(HDC dest, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                   int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) override
    {
        const int lines = TransitionHost::StretchDib(dest, x, y, width, height, sourceX, sourceY, sourceWidth,
                                                     sourceHeight, bits, info, usage, rop);
        Record();
        return lines;
    }

    // NStopwatch runs at 30 frames a second: 3000 / 30 = 100.
    static constexpr int64_t kFrequency = 3000; // a frame period of 100 ticks
    int64_t counter = 0;
    int64_t advance = 100;
    DWORD tick = 1000;
    int pauses = 0;
    std::vector<Frame> frames;
    std::vector<int64_t> frameTimes;

private:
    // The time stored is that of the last counter read before the copy, since recording does not
    // read the clock.
    void Record()
    {
        frames.push_back(Snapshot(destination_));
        frameTimes.push_back(counter);
    }
    const NImage& destination_;
};

constexpr int kWidth = 40;
constexpr int kHeight = 24;

// Red rises from 10 to 205 along x and green from 0 to 69 along y, so no two pixels are alike and
// a displaced one is noticed.
uint32_t OldColour(int x, int y)
{
    return uint32_t(10 + 5 * x) << 16 | uint32_t(3 * y) << 8 | 7u;
}

// Blue runs from 250 down to 16 and so never equals the 7 of OldColour. Old and new differ at each
// place, which lets the tests tell which picture a pixel came from.
uint32_t NewColour(int x, int y)
{
    return uint32_t(200) << 16 | uint32_t(100 + 4 * y) << 8 | uint32_t(250 - 6 * x);
}

// ASSERT_TRUE returns from the function it stands in, so this one has to be void.
void Paint(NImage& image, uint32_t (*colour)(int, int))
{
    ASSERT_TRUE(image.Create(kWidth, kHeight, 32, 0));
    for (int y = 0; y < kHeight; ++y)
    {
        BYTE* p = image.Row(kHeight - 1 - y);
        for (int x = 0; x < kWidth; ++x, p += 4)
        {
            const uint32_t c = colour(x, y);
            p[0] = BYTE(c);
            p[1] = BYTE(c >> 8);
            p[2] = BYTE(c >> 16);
            p[3] = 255;
        }
    }
}

// Uses the order of Snapshot, top row first, so the two can be compared directly.
Frame Pattern(uint32_t (*colour)(int, int))
{
    Frame frame;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            frame.push_back(colour(x, y));
    return frame;
}

// Both pictures are painted straight into memory, not through the host, so a test starts with no
// recorded frames. The host refers to dest and therefore has to be declared after it.
class Transitions : public testing::Test
{
protected:
    void SetUp() override
    {
        Paint(source, NewColour);
        Paint(dest, OldColour);
    }
    bool Play(int kind, int step, unsigned pause = 5, int width = kWidth, int height = kHeight)
    {
        return PlayScreenTransition(source.dc, 0, 0, dest.dc, 0, 0, width, height, pause, step, kind, host);
    }
    NImage source;
    NImage dest;
    RecordingHost host{dest};
};

struct KindCase
{
    int kind;
    int step;
    // Most counts that end in + 1 include a last copy of the whole picture. Kind 0 at step 5 makes
    // 5 passes over 40 / 5 = 8 columns and then that copy, 41 in all.
    int copies;        // onto the destination; -1 where random
    int waits;         // -1 where random or not checked
    bool endsWithNew;  // the last frame is the new picture
    bool copiesInPlace; // every pixel of every frame is the old or the new one at its place
};

// GoogleTest requires unique names of letters, digits and underscores. The kind is enough here
// because each occurs once.
std::string Name(const testing::TestParamInfo<KindCase>& info)
{
    return "Kind" + std::to_string(info.param.kind);
}

class EveryKind : public Transitions, public testing::WithParamInterface<KindCase>
{
};

TEST_P(EveryKind, StartsFromTheOldPictureAndCountsItsCopies)
{
    const KindCase c = GetParam();
    // The untouched destination goes in as frame 0, which is why the copies are one fewer than the
    // frames.
    host.frames.push_back(Snapshot(dest));
    ASSERT_TRUE(Play(c.kind, c.step));
    ASSERT_GE(host.frames.size(), 2u);
    const Frame oldPicture = Pattern(OldColour), newPicture = Pattern(NewColour);
    EXPECT_EQ(host.frames.front(), oldPicture);
    if (c.copies >= 0)
    {
        EXPECT_EQ(int(host.frames.size()) - 1, c.copies);
    }
    if (c.waits >= 0)
    {
        // The wait ends when more than 5 ms have passed, which takes six pauses of 1 ms.
        EXPECT_EQ(host.pauses, 6 * c.waits) << "each wait of 5 ms pauses until 6 ms have passed";
    }
    if (c.endsWithNew)
        EXPECT_EQ(host.frames.back(), newPicture);
    else
        EXPECT_NE(host.frames.back(), newPicture) << "this kind ends without a final copy";
    if (!c.copiesInPlace)
        return;
    // A pixel shifted from elsewhere in either picture, or blended from both, matches neither
    // colour at its place and fails here.
    for (size_t f = 0; f < host.frames.size(); ++f)
        for (size_t i = 0; i < oldPicture.size(); ++i)
            ASSERT_TRUE(host.frames[f][i] == oldPicture[i] || host.frames[f][i] == newPicture[i])
                << "frame " << f << " pixel " << i;
}

// 40 x 24 pixels; step 5 for the copies, 30 frames for the fades.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EveryKind,
    testing::Values(KindCase{0, 5, 5 * 8 + 1, 10, true, true}, KindCase{1, 5, 5 * 4 + 1, 10, true, true},
                    KindCase{2, 5, 8 + 1, 8, true, true}, KindCase{3, 5, 9 + 1, 9, true, true},
                    KindCase{4, 5, -1, -1, true, true}, KindCase{5, 5, -1, -1, true, true},
                    KindCase{6, 5, -1, -1, true, true}, KindCase{7, 5, -1, -1, true, true},
                    KindCase{8, 5, 5 * 9 * 5 + 1, 0, true, true}, KindCase{9, 5, 4 * (1 + 2 + 3), 3, false, true},
                    KindCase{10, 5, (2 * 9 + 2 * 5) + (2 * 8 + 2 * 4) + 1, 2, true, true},
                    KindCase{11, 5, 3, 3, false, false}, KindCase{12, 5, 3, 3, false, false},
                    KindCase{13, 5, 1, 1, false, false}, KindCase{14, 5, 1, 1, false, false},
                    KindCase{15, 5, 8 + 1, 8, true, false}, KindCase{16, 5, 8 + 1, 8, true, false},
                    KindCase{17, 5, 4 + 1, 4, true, false}, KindCase{18, 5, 4 + 1, 4, true, false},
                    KindCase{19, 5, 7 + 1, 7, true, false}, KindCase{20, 5, 7 + 1, 7, true, false},
                    KindCase{21, 5, 8, 8, false, true}, KindCase{22, 30, 30, 0, true, false},
                    KindCase{23, 30, 24, 0, true, false}, KindCase{24, 30, 30, 0, true, false}),
    Name);

TEST_F(Transitions, KindsOutOfRangeRunTheColumnInterlace)
{
    for (int kind : {25, -1, std::numeric_limits<int>::max()})
    {
        // The destination is not repainted between the kinds, as only the number of copies is
        // compared: 41, the same as for kind 0.
        host.frames.clear();
        ASSERT_TRUE(Play(kind, 5)) << kind;
        EXPECT_EQ(host.frames.size(), 5u * 8 + 1) << kind;
    }
}

struct SmallStepCase
{
    int kind;
    int step;
    int copies;
};

class SmallSteps : public Transitions, public testing::WithParamInterface<SmallStepCase>
{
};

TEST_P(SmallSteps, AreRaisedToTheKindsLeast)
{
    const SmallStepCase c = GetParam();
    ASSERT_TRUE(Play(c.kind, c.step, 0));
    // No starting frame is added here, so the number of frames is the number of copies itself, and
    // 0 means that nothing was drawn.
    EXPECT_EQ(int(host.frames.size()), c.copies) << "kind " << c.kind << " step " << c.step;
    EXPECT_EQ(host.pauses, 0) << "a pause of 0 does not wait";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SmallSteps,
    testing::Values(SmallStepCase{0, 1, 2 * 20 + 1},       // two passes at least
                    SmallStepCase{0, -7, 2 * 20 + 1},      //
                    SmallStepCase{2, 0, 40 + 1},           // 1-pixel strips
                    SmallStepCase{3, 0, 41 + 1},           //
                    SmallStepCase{8, 1, 5 * 11 * 7 + 1},   // 4-pixel blocks
                    SmallStepCase{9, 0, 4 * (1 + 2 + 3 + 4)}, // E = (40 / 4 + 1) / 2 = 5
                    SmallStepCase{9, 21, 0},               // wider than half the area: nothing
                    SmallStepCase{11, 11, 0},              // W < 4 S: nothing
                    SmallStepCase{14, 7, 0},               //
                    SmallStepCase{15, 0, 40 + 1},          // a step below 1 counts as 1
                    SmallStepCase{21, -3, 40}),
    [](const testing::TestParamInfo<SmallStepCase>& info) {
        // A minus sign is not allowed in a test name, so -7 is written as Minus7. The step belongs
        // in the name because some kinds occur with more than one.
        const int step = info.param.step;
        return "Kind" + std::to_string(info.param.kind) + "Step" + (step < 0 ? "Minus" : "") +
               std::to_string(step < 0 ? -step : step);
    });

// With 1-pixel strips every piece of a drip would be r mod 1 = 0 tall; the drips still reach the end.
TEST_F(Transitions, DripsOfOnePixelEnd)
{
    for (int kind = 4; kind <= 7; ++kind)
    {
        // Without repainting, the new picture left by the kind before would already satisfy the
        // check on the last frame.
        Paint(dest, OldColour);
        host.frames.clear();
        ASSERT_TRUE(Play(kind, 1, 0));
        ASSERT_FALSE(host.frames.empty());
        EXPECT_EQ(host.frames.back(), Pattern(NewColour)) << "kind " << kind;
    }
}

TEST_F(Transitions, AreasWithoutPixelsDrawNothing)
{
    for (int kind = 0; kind < 25; ++kind)
        for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-5, 10}, std::pair{1 << 20, 1 << 20}})
        {
            // The fourth size is not empty but far too large, 2^40 pixels. It too must draw
            // nothing, and kind 22 is the one that reports failure.
            host.frames.clear();
            EXPECT_EQ(Play(kind, 5, 5, w, h), kind != 22) << "kind " << kind;
            EXPECT_TRUE(host.frames.empty()) << "kind " << kind;
        }
}

// The fades draw a frame only when it is due: with a clock read four times per period, each frame still
// comes one period after the one before.
TEST_F(Transitions, FadesArePacedByTheClock)
{
    // A frame is drawn at the first read past its time, here 25 ticks late. The next due time is
    // counted from the schedule and not from the drawing, so the delay stays at 25 and the gaps
    // stay at 100.
    host.advance = 25;
    ASSERT_TRUE(Play(22, 30));
    ASSERT_EQ(host.frames.size(), 30u);
    for (size_t f = 1; f < host.frameTimes.size(); ++f)
        EXPECT_EQ(host.frameTimes[f] - host.frameTimes[f - 1], 100) << "frame " << f;
    EXPECT_EQ(host.frames.back(), Pattern(NewColour));
}

TEST(NStopwatchTest, FramesAreDueEveryPeriodAndRestartWhenBehind)
{
    NImage unused;
    RecordingHost host(unused);
    // With the clock standing still, the values below depend on nothing but what the test sets.
    host.advance = 0;
    host.counter = 5000;
    NStopwatch watch(host);
    watch.Start();
    EXPECT_TRUE(watch.highResolution);
    EXPECT_EQ(watch.period, 100u);
    EXPECT_EQ(watch.nextFrame, 5000);
    watch.Update();
    EXPECT_FALSE(watch.IsFrameDue()) << "due only after its time";
    host.counter = 5001;
    watch.Update();
    EXPECT_TRUE(watch.IsFrameDue());
    watch.NextFrame();
    // One period after the planned 5000, not after the 5001 at which the frame was noticed.
    EXPECT_EQ(watch.nextFrame, 5100);
    // Far behind: the schedule restarts from now instead of catching up.
    host.counter = 9000;
    watch.Update();
    watch.NextFrame();
    EXPECT_EQ(watch.nextFrame, 9100);
    // The elapsed time comes from the tick count in milliseconds; the counter is still at 9000.
    host.tick += 40;
    watch.Update();
    EXPECT_EQ(watch.elapsed, 40);
}

// Without a performance counter the frames come every 30 ms of the tick count.
class TickOnlyHost : public RecordingHost
{
public:
    using RecordingHost::RecordingHost;
    // Refusing the frequency is enough to make the stopwatch use TickCount for its schedule.
    BOOL QueryFrequency(LARGE_INTEGER*) override { return FALSE; }
};

TEST(NStopwatchTest, FallsBackToTheTickCount)
{
    NImage unused;
    TickOnlyHost host(unused);
    NStopwatch watch(host);
    watch.Start();
    EXPECT_FALSE(watch.highResolution);
    EXPECT_EQ(watch.period, 30u);
    // The first frame is planned for the tick count at the start, 1000, which 1031 has passed.
    EXPECT_EQ(watch.nextFrame, 1000);
    host.tick = 1031;
    watch.Update();
    EXPECT_TRUE(watch.IsFrameDue());
}

TEST(WaitMillisecondsTest, WaitsUntilMoreThanThePauseHasPassed)
{
    NImage unused;
    RecordingHost host(unused);
    WaitMilliseconds(0, host);
    EXPECT_EQ(host.pauses, 0);
    WaitMilliseconds(5, host);
    EXPECT_EQ(host.pauses, 6);
    // A tick count that wraps ends the wait.
    host.pauses = 0;
    // Two pauses of 1 ms take the count from 0xFFFFFFFE over 0xFFFFFFFF to 0, and the wait ends
    // there instead of after 1001 pauses.
    host.tick = 0xFFFFFFFEu;
    WaitMilliseconds(1000, host);
    EXPECT_EQ(host.pauses, 2);
}

// The picture is painted at 32 bits, the depth that Paint writes, and then converted to 24. The
// 32-bit original stays available for the refusal test.
class ImageFades : public testing::Test
{
protected:
    void SetUp() override
    {
        Paint(screen, OldColour);
        Paint(picture32, NewColour);
        ASSERT_TRUE(picture.CopyFrom(picture32));
        ASSERT_TRUE(picture.ConvertBitDepth(24, 0));
    }
    NImage screen;
    NImage picture; // 24 bits, as the viewer's back buffer
    NImage picture32;
    RecordingHost host{screen};
};

TEST_F(ImageFades, CrossFadeReachesThePictureInItsFrames)
{
    // Frame counts of 0 and below are played as a single frame, which has to show the finished
    // picture.
    for (int frames : {1, 30, 0, -4})
    {
        Paint(screen, OldColour);
        host.frames.clear();
        ASSERT_TRUE(picture.PlayCrossFade(screen.dc, 5, frames, host));
        EXPECT_EQ(int(host.frames.size()), frames < 1 ? 1 : frames) << frames;
        EXPECT_EQ(host.frames.back(), Pattern(NewColour)) << frames;
    }
    // The count is not reset between the runs, so this covers all four of them.
    EXPECT_EQ(host.pauses, 0) << "the pause is not used";
}

TEST_F(ImageFades, CrossFadeRefusesPicturesItCannotBlend)
{
    NImage empty;
    EXPECT_FALSE(empty.PlayCrossFade(screen.dc, 5, 30, host));
    // The same pixels as in picture, so the depth of 32 bits is what is refused.
    EXPECT_FALSE(picture32.PlayCrossFade(screen.dc, 5, 30, host));
    EXPECT_TRUE(host.frames.empty());
}

TEST_F(ImageFades, SlideFadesEndOnThePicture)
{
    for (bool left : {true, false})
    {
        // Each direction starts from the old picture again; otherwise the second would begin on
        // the finished one.
        Paint(screen, OldColour);
        host.frames.clear();
        ASSERT_TRUE(left ? picture.PlaySlideFadeLeft(screen.dc, 5, 30, host)
                         : picture.PlaySlideFadeRight(screen.dc, 5, 30, host));
        EXPECT_EQ(host.frames.size(), 30u) << "the image fades clamp at 1 and draw every frame";
        EXPECT_EQ(host.frames.back(), Pattern(NewColour));
        EXPECT_NE(host.frames.front(), Pattern(OldColour)) << "the first frame already moves";
    }
}
} // namespace
