// The navigator's arithmetic and states, the animation bar, the hover controls and full screen.
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "browser/FileEntry.h"
#include "fileinfo/tests/FileInfoTestSupport.h"
#include "imagefile/tests/CodecTestSupport.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"
#include "viewer/AnimationBar.h"
#include "viewer/FullScreen.h"
#include "viewer/FullScreenImageControls.h"
#include "viewer/HoverControl.h"
#include "viewer/MiniControl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// --- The navigator -------------------------------------------------------------------------------

TEST(Navigator, RatingToggle)
{
    // Each pair is the rating before and after a toggle. The switch lies between 2 and 3: a rating
    // of 0 to 2 becomes 5, while 3 to 5 is cleared to 0, so toggling twice does not bring back a
    // 1, 2, 3 or 4.
    const int cases[][2] = {{0, 5}, {1, 5}, {2, 5}, {3, 0}, {4, 0}, {5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(navigator::NextRating(c[0]), c[1]) << c[0];
}

TEST(Navigator, SliderZoom)
{
    // A slider from 164 to 300: 136 wide, its middle at 232.
    const int left = 164, width = 136;
    // The middle is 100 %. The left half is linear, so 34 of its 68 pixels give 0.5. The right
    // half ends at 20, or at 4 when the last argument is true.
    EXPECT_FLOAT_EQ(navigator::ZoomFromSlider(left + 68, left, width, false), 1.0f);
    EXPECT_FLOAT_EQ(navigator::ZoomFromSlider(left + width, left, width, false), 20.0f);
    EXPECT_FLOAT_EQ(navigator::ZoomFromSlider(left + width, left, width, true), 4.0f);
    // The left end would come to a zoom of 0, so the least value 0.01 stands in for it. Positions
    // outside the slider give the same zoom as the nearer end.
    EXPECT_FLOAT_EQ(navigator::ZoomFromSlider(left, left, width, false), 0.01f);
    EXPECT_FLOAT_EQ(navigator::ZoomFromSlider(left - 100, left, width, false), 0.01f);
    EXPECT_FLOAT_EQ(navigator::ZoomFromSlider(left + 1000, left, width, false), 20.0f);
    EXPECT_FLOAT_EQ(navigator::ZoomFromSlider(left + 34, left, width, false), 0.5f);
    // Just right of the middle the zoom stays at its least, 100 %.
    EXPECT_FLOAT_EQ(navigator::ZoomFromSlider(left + 69, left, width, false), 1.0f);
    // A slider of no width never divides by zero.
    EXPECT_FLOAT_EQ(navigator::ZoomFromSlider(10, 10, 0, false), 0.01f);
}

TEST(Navigator, KnobFollowsTheZoom)
{
    // The first argument is half the slider's width. Below 100 % the offset is 68 * 0.5 = 34. From
    // 100 % on it is 68 plus the zoom's share of the right half: 68 + 68 * 1 / 20 = 71.4, cut to
    // 71. The knob therefore sits three pixels right of the middle at 100 %.
    EXPECT_EQ(navigator::KnobOffset(68, 0.5f, false), 34);
    EXPECT_EQ(navigator::KnobOffset(68, 1.0f, false), 71);
    EXPECT_EQ(navigator::KnobOffset(68, 20.0f, false), 136);
    EXPECT_EQ(navigator::KnobOffset(68, 4.0f, true), 136);
}

TEST(Navigator, MapSize)
{
    // The map keeps the picture's proportions inside a box of 145 x 150. 1000 x 100 is bound by
    // the width, 145 * 100 / 1000 = 14.5, cut to 14; 100 x 1000 is bound by the height and gives
    // 15. A side that would come to 0 is raised to 1, even for a picture of 0 x 0.
    struct
    {
        int w, h;
        SIZE map;
    } cases[] = {{1000, 100, {145, 14}}, {100, 1000, {15, 150}}, {145, 150, {145, 150}},
                 {1, 30000, {1, 150}},   {30000, 1, {145, 1}},   {0, 0, {1, 1}}};
    for (const auto& c : cases)
    {
        const SIZE s = navigator::MapSize(c.w, c.h, 145, 150);
        EXPECT_EQ(s.cx, c.map.cx) << c.w << "x" << c.h;
        EXPECT_EQ(s.cy, c.map.cy) << c.w << "x" << c.h;
    }
}

TEST(Navigator, ViewRectangleAndPanning)
{
    // A 2000 x 1000 picture at 100 % in an 800 x 400 area: the map is 145 x 72.
    const SIZE map{145, 72};
    // The outline takes the visible share of the map: 145 * 800 / 2000 = 58 wide and 72 * 400 /
    // 1000 = 28.8, cut to 28, high. With no pan it is centred, hence half its size is taken from
    // the map's middle.
    const SIZE zoomed{2000, 1000};
    const SIZE visible{800, 400};
    RECT r = navigator::ViewRect(map, zoomed, visible, POINT{0, 0});
    EXPECT_EQ(r.right - r.left, 58);
    EXPECT_EQ(r.bottom - r.top, 28);
    EXPECT_EQ(r.left, 72 - 29);
    EXPECT_EQ(r.top, 36 - 14);
    // Panned to the right edge of the picture (pan x negative moves the picture left).
    r = navigator::ViewRect(map, zoomed, visible, POINT{-600, 0});
    // 72.5 + 43.5 - 29 = 87, and 87 + 58 = 145, so the outline touches the map's right edge. A pan
    // of -600 is the farthest for this picture, half of 2000 - 800.
    EXPECT_EQ(r.left, static_cast<int>(72.5 + 600 * 145.0 / 2000 - 29));
    // A picture smaller than the area: the outline covers the map.
    r = navigator::ViewRect(map, SIZE{100, 50}, visible, POINT{0, 0});
    EXPECT_EQ(r.right - r.left, 145);
    EXPECT_EQ(r.bottom - r.top, 72);
    // Panning from the map: its centre gives no offset, its left edge the picture's left half.
    EXPECT_EQ(navigator::PanFromMap(72, 145, 2000), 6);
    // The sign is opposite to the position: the left edge of the map gives a positive pan, which
    // moves the picture right. Pixel 72 lies half a pixel left of the true middle 72.5, and that
    // half pixel is 0.5 * 2000 / 145 = 6.9 picture pixels, hence the 6 above.
    EXPECT_EQ(navigator::PanFromMap(0, 145, 2000), 1000);
    EXPECT_EQ(navigator::PanFromMap(145, 145, 2000), -1000);
    // A map of no width gives a pan of 0 and no division by zero.
    EXPECT_EQ(navigator::PanFromMap(10, 0, 2000), 0);
}

TEST(Navigator, CompareStates)
{
    using navigator::kDisabled, navigator::kNormal, navigator::kPressed;
    // The same inputs are changed step by step through the whole test, so each block below builds
    // on the values the earlier ones left. Moving a block changes what it checks.
    navigator::CompareInputs in;
    in.imageFile = true;
    in.fileTypeByName = kFileTypeJPG;
    // Without undo or adjustment panel: off pressed, the dual views disabled, other photo offered.
    navigator::CompareStates s = navigator::ComputeCompareStates(in);
    // Element 1 switches comparing off, 2 and 3 are the dual views and 4 is the other photo. The
    // pressed element is the compare mode plus one: mode 2 presses element 3 and mode 3 presses
    // element 4.
    EXPECT_EQ(s.element[1], kPressed);
    EXPECT_EQ(s.element[2], kDisabled);
    EXPECT_EQ(s.element[3], kDisabled);
    EXPECT_EQ(s.element[4], kNormal);
    in.compareMode = 3;
    EXPECT_EQ(navigator::ComputeCompareStates(in).element[4], kPressed);
    // With undo: the dual views are offered, the one in use pressed.
    in.canUndo = true;
    in.compareMode = 2;
    s = navigator::ComputeCompareStates(in);
    EXPECT_EQ(s.element[1], kNormal);
    EXPECT_EQ(s.element[2], kNormal);
    EXPECT_EQ(s.element[3], kPressed);
    // Once there is an undo state the other photo is no longer offered, the reverse of the state
    // without undo.
    EXPECT_EQ(s.element[4], kDisabled);
    // Editing tab, frame centre or a retouch tool other than scrolling: no comparing.
    for (auto change : {+[](navigator::CompareInputs& i) { i.editingTab = true; },
                        +[](navigator::CompareInputs& i) { i.frameCenterActive = true; },
                        +[](navigator::CompareInputs& i) { i.retouchTool = 2; }})
    {
        // Each change is made to a fresh copy, so that it has to disable the dual views by itself.
        // The unary plus on the lambdas above turns them into plain function pointers; without it
        // the braced list would hold three different types and not compile.
        navigator::CompareInputs changed = in;
        change(changed);
        EXPECT_EQ(navigator::ComputeCompareStates(changed).element[2], kDisabled);
    }
    // A picture that fits hides the map; one that can be panned shows it.
    EXPECT_FALSE(navigator::ComputeCompareStates(in).mapVisible);
    in.canPanWithoutMargin = true;
    EXPECT_TRUE(navigator::ComputeCompareStates(in).mapVisible);
    // Audio and video gray the four compare buttons and hide the map.
    for (int type : {kFileTypeSND, kFileTypeVID, kFileTypeQSLLIST, 0})
    {
        // The picture can still be panned here, so a hidden map can come only from the file type.
        // Type 0 is treated like audio, video and the list type.
        in.fileTypeByName = type;
        s = navigator::ComputeCompareStates(in);
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(s.element[static_cast<size_t>(i)], kDisabled) << type << " element " << i;
        EXPECT_FALSE(s.mapVisible);
    }
    // With the control bars hidden the map is left as it is.
    in.controlBarsShown = false;
    // mapDecided tells the caller whether mapVisible means anything; when it is false the caller
    // has to keep the map's present state.
    EXPECT_FALSE(navigator::ComputeCompareStates(in).mapDecided);
}

TEST(Navigator, TheStarWritesTheRatingIntoTheFile)
{
    // The process id in the folder name keeps test runs at the same time from overwriting each
    // other's file.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tvq-navigator-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "a.jpg").string();
    const int cases[][2] = {{3, 0}, {0, 5}, {1, 5}, {2, 5}, {5, 0}};
    for (const auto& c : cases)
    {
        {
            // The file is written anew for each case, so that a rating left by the case before
            // cannot make this one pass.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            const std::string bytes = fileinfotest::JpegWith({});
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        FileEntry entry;
        // Each byte of the path becomes one UTF-16 unit, which is right only while the temporary
        // folder's path is plain ASCII.
        const std::u16string wide(path.begin(), path.end());
        std::copy(wide.begin(), wide.end(), entry.Path);
        entry.Rating = static_cast<BYTE>(c[0]);
        // The global list points at an entry on the stack that lives for one pass of the loop. The
        // next pass points it at its own entry, and after the loop it has to be cleared.
        FileList = &entry;
        FileCount = 1;
        CurrentFileIndex = 0;
        MiniControl control;
        control.ToggleRating();
        EXPECT_EQ(entry.Rating, c[1]);
        // A separate program reads the tag back, so the file itself is checked and not just the
        // entry in memory. -s3 prints the bare value and -n keeps it a number. A cleared rating
        // has to be found as "0", so the tag must be written and not removed.
        EXPECT_EQ(codectest::RunChecked("exiftool -s3 -n -XMP-xmp:Rating '" + path + "'").out,
                  std::to_string(c[1]) + "\n")
            << "from " << c[0];
    }
    FileList = nullptr;
    FileCount = 0;
    std::filesystem::remove_all(folder);
}

// A file object whose frames have the given delays.
class FakeFrames : public NImageFile
{
public:
    FakeFrames(NImageFileType type, std::vector<uint16_t> delays) : type(type), delays(std::move(delays))
    {
        image.Create(4, 4, 24, RGB(0, 0, 0));
    }
    NImageFileType GetFileType() const override { return type; }
    // A frame past the end of the list has a delay of 0, so an empty list stands for a file
    // without delays.
    uint16_t GetFrameDelay(uint32_t frame) const override { return frame < delays.size() ? delays[frame] : 0; }
    // Records the order of the frames asked for and changes no picture, which lets a test compare
    // the whole sequence.
    void SetPage(uint32_t page) override { pages.push_back(page); }
    // Nothing is read from disk. The count shows whether the bar stepped by SetPage alone or went
    // through a reload.
    NImageFileResult Load(const WCHAR*, bool, bool, NImage*) override
    {
        ++loads;
        return kImageFileNoError;
    }
    const WCHAR* GetFileName() const override { return u"/tmp/pages.tif"; }

    NImageFileType type;
    std::vector<uint16_t> delays;
    std::vector<uint32_t> pages;
    int loads = 0;
};

// The shown file for the time of a test.
class ShownFile
{
public:
    // Keeps a bare pointer, so the file must outlive this object. The tests declare the file
    // first; locals are destroyed in reverse order, and CurrentImage is cleared before the file
    // goes.
    explicit ShownFile(NImageFile* file) { CurrentImage = file; }
    ~ShownFile() { CurrentImage = nullptr; }
};

// --- The animation bar ---------------------------------------------------------------------------

TEST(AnimationBar, FrameDelays)
{
    // GIF counts its delays in hundredths of a second, so 7 becomes 70 ms. A PNG delay is already
    // in milliseconds. With the third argument true the delay of the file is ignored and the last
    // argument is the period.
    EXPECT_EQ(AnimationFrameDelay(kFileTypeGIF, 7, false, 1000), 70);
    EXPECT_EQ(AnimationFrameDelay(kFileTypePNG, 40, false, 1000), 40);
    EXPECT_EQ(AnimationFrameDelay(kFileTypeTIF, 7, true, 1000), 1000);
    // A delay of 0 cannot flood the queue; a huge one still fires.
    EXPECT_EQ(AnimationFrameDelay(kFileTypeGIF, 0, false, 1000), 10);
    // The period stops at 655350 ms, ten times 65535. The GIF value after it would wrap round in
    // 32 bits when multiplied by ten, and must reach the same limit instead of a short period.
    EXPECT_EQ(AnimationFrameDelay(kFileTypePNG, 0x80000000u, false, 1000), 655350);
    EXPECT_EQ(AnimationFrameDelay(kFileTypeGIF, 0xFFFFFFFFu, false, 1000), 655350);
}

TEST(AnimationBar, GifTimerFollowsEachFrame)
{
    // Three different delays show that the period is set again for each frame: 7, 20 and 3 become
    // 70, 200 and 30 ms.
    FakeFrames file(kFileTypeGIF, {7, 20, 3});
    ShownFile shown(&file);
    AnimationBar bar;
    bar.Init(kFileTypeGIF, 3, nullptr, 2, true, false);
    bar.Play();
    EXPECT_TRUE(bar.IsPlaying());
    EXPECT_EQ(bar.TimerPeriod(), 70);
    bar.OnFrameTimer();
    EXPECT_EQ(bar.CurrentFrame(), 1);
    EXPECT_EQ(bar.TimerPeriod(), 200);
    bar.OnFrameTimer();
    EXPECT_EQ(bar.TimerPeriod(), 30);
    // With loop it goes on with frame 0.
    bar.OnFrameTimer();
    EXPECT_EQ(bar.CurrentFrame(), 0);
    EXPECT_TRUE(bar.IsPlaying());
    // Play starts the timer without asking for frame 0, so the first page recorded is 1, and 0
    // comes only from the wrap.
    EXPECT_EQ(file.pages, (std::vector<uint32_t>{1, 2, 0}));
    // A GIF frame is changed by SetPage alone; the file is not loaded again.
    EXPECT_EQ(file.loads, 0);
}

TEST(AnimationBar, WithoutLoopStopsOnTheLastFrame)
{
    FakeFrames file(kFileTypeGIF, {5, 5, 5});
    ShownFile shown(&file);
    AnimationBar bar;
    bar.Init(kFileTypeGIF, 3, nullptr, 2, false, false);
    bar.Play();
    bar.OnFrameTimer();
    bar.OnFrameTimer();
    EXPECT_EQ(bar.CurrentFrame(), 2);
    // The tick that finds the last frame already shown is the one that stops the bar. The last
    // frame therefore stays for its full delay before the timer period drops to 0.
    bar.OnFrameTimer();
    EXPECT_EQ(bar.CurrentFrame(), 2);
    EXPECT_FALSE(bar.IsPlaying());
    EXPECT_EQ(bar.TimerPeriod(), 0);
    // Further ticks of a timer already queued change nothing.
    bar.OnFrameTimer();
    EXPECT_EQ(bar.CurrentFrame(), 2);
}

TEST(AnimationBar, PagesEverySecondAndReloaded)
{
    // No delays are given, so the 1000 ms below cannot come from the file.
    FakeFrames file(kFileTypeTIF, {});
    ShownFile shown(&file);
    AnimationBar bar;
    bar.Init(kFileTypeTIF, 4, nullptr, 2, true, true);
    EXPECT_FALSE(bar.IsPlaying());
    bar.Play();
    EXPECT_EQ(bar.TimerPeriod(), 1000);
    bar.OnFrameTimer();
    EXPECT_EQ(bar.TimerPeriod(), 1000);
    // One tick gives one load, and the page asked for is 1: this type needs the file read again
    // for each step, unlike the GIF above.
    EXPECT_EQ(file.loads, 1);
    EXPECT_EQ(file.pages.back(), 1u);
}

TEST(AnimationBar, PreviousAndNext)
{
    FakeFrames file(kFileTypeGIF, {1, 1, 1});
    ShownFile shown(&file);
    AnimationBar bar;
    bar.Init(kFileTypeGIF, 3, nullptr, 2, true, false);
    // Previous on frame 0 of a looping file shows the last.
    EXPECT_TRUE(bar.PreviousFrame());
    EXPECT_EQ(bar.CurrentFrame(), 2);
    EXPECT_TRUE(bar.NextFrame());
    EXPECT_EQ(bar.CurrentFrame(), 0);
    bar.Init(kFileTypeGIF, 3, nullptr, 2, false, false);
    // Without looping there is nothing before frame 0: the call reports false and the frame stays,
    // where the looping bar went to the last one.
    EXPECT_FALSE(bar.PreviousFrame());
    EXPECT_EQ(bar.CurrentFrame(), 0);
    bar.Play();
    bar.Stop();
    EXPECT_FALSE(bar.IsPlaying());
    EXPECT_EQ(bar.CurrentFrame(), 0);
}

TEST(AnimationBar, OneFrameOrNone)
{
    FakeFrames file(kFileTypeGIF, {0});
    ShownFile shown(&file);
    // 0 and 1 frames have to act alike. With a count of 0 any step that relied on a last frame,
    // count - 1, would work with -1.
    for (int frames : {0, 1})
    {
        AnimationBar bar;
        bar.Init(kFileTypeGIF, frames, nullptr, 2, false, false);
        bar.Play();
        for (int i = 0; i < 3; ++i)
            bar.OnFrameTimer();
        EXPECT_EQ(bar.CurrentFrame(), 0);
        EXPECT_FALSE(bar.IsPlaying());
        EXPECT_EQ(bar.TimerPeriod(), 0);
        bar.Init(kFileTypeGIF, frames, nullptr, 2, true, false);
        bar.Play();
        bar.OnFrameTimer();
        EXPECT_EQ(bar.CurrentFrame(), 0);
        // Either return value is allowed for a looping file with one frame or none; what must not
        // happen is a success that leaves a frame other than 0. && evaluates the call first, so
        // the frame is read after the step.
        EXPECT_FALSE(bar.PreviousFrame() && bar.CurrentFrame() != 0);
    }
}

TEST(AnimationBar, SeekOnTrackbars)
{
    // The results fit a travel that leaves out five pixels at either end: on a width of 110, x =
    // 55 gives (55 - 5) * 10 / 100 = 5. At x = 105 the sum gives 10, which is held to the last
    // frame, 9. A width of 10 or less has no travel and gives frame 0, as does a count of 0.
    struct
    {
        int x, w, count, frame;
    } cases[] = {{50, 5, 10, 0},   {50, 10, 10, 0},   {5, 110, 10, 0},    {55, 110, 10, 5},  {104, 110, 10, 9},
                 {105, 110, 10, 9}, {500, 110, 10, 9}, {-50, 110, 10, 0},  {60, 110, 3, 1},   {55, 110, 0, 0},
                 {11, 11, 2, 1},    {6, 11, 2, 1},     {5, 11, 2, 0},      {2000, 2010, 1000000, 997500}, {2010, 2010, 1000000, 999999}};
    for (const auto& c : cases)
        EXPECT_EQ(SeekFrameFromTrackbar(c.x, c.w, c.count), c.frame) << c.x << " on " << c.w << " of " << c.count;
}

TEST(AnimationBar, Layout)
{
    // The two left buttons are placed from the left margin and the other three from the right one,
    // with the trackbar filling the room between them.
    AnimationLayoutInputs in;
    in.buttonWidth = 24;
    in.buttonHeight = 20;
    in.reserved = 26;
    in.clientWidth = 1000;
    in.clientHeight = 700;
    in.margins = RECT{10, 50, 20, 60};
    AnimationLayout l = ComputeAnimationLayout(in);
    EXPECT_EQ(l.panel.left, 10);
    // The panel starts where the bottom margin does, 700 - 60 = 640, and is as high as the
    // reserved 26.
    EXPECT_EQ(l.panel.top, 640);
    EXPECT_EQ(l.panel.right - l.panel.left, 980);
    EXPECT_EQ(l.panel.bottom - l.panel.top, 26);
    EXPECT_EQ(l.buttons[0].x, 14);
    // The button is centred in the panel: 640 + (26 - 20) / 2 = 643.
    EXPECT_EQ(l.buttons[0].y, 643);
    EXPECT_EQ(l.buttons[1].x, 10 + 24 + 6);
    EXPECT_EQ(l.trackbar.left, 10 + 48 + 8);
    // The trackbar starts two pixels above the buttons and ends two below them, 20 + 4 = 24 high.
    // That lift is what disappears further down when nothing is reserved.
    EXPECT_EQ(l.trackbar.top, 641);
    EXPECT_EQ(l.trackbar.right, 1000 - 72 - 20 - 8);
    EXPECT_EQ(l.trackbar.bottom - l.trackbar.top, 24);
    // Steps of 24 + 2 give x = 902, 928 and 954. The last button ends at 978, two pixels short of
    // the right margin at 980, and the trackbar's right end at 900 leaves the same gap.
    EXPECT_EQ(l.buttons[2].x, 1000 - 72 - 6 - 20);
    EXPECT_EQ(l.buttons[3].x, 1000 - 48 - 4 - 20);
    EXPECT_EQ(l.buttons[4].x, 1000 - 24 - 2 - 20);
    // Full screen: the panel spans the width at the bottom, the buttons one pixel higher.
    in.fullScreen = true;
    in.margins = RECT{};
    l = ComputeAnimationLayout(in);
    EXPECT_EQ(l.panel.left, 0);
    EXPECT_EQ(l.panel.top, 674);
    EXPECT_EQ(l.buttons[0].y, 700 - 26 + 3 - 1);
    // Nothing reserved: the trackbar is not lifted.
    in.reserved = 0;
    l = ComputeAnimationLayout(in);
    EXPECT_EQ(l.trackbar.top, l.buttons[0].y);
}

TEST(AnimationBar, ControlsTakeAndGiveBackTheirRoom)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TvqAnimationOwnerTest";
    RegisterClassExW(&wc);
    HWND owner = CreateWindowExW(0, u"TvqAnimationOwnerTest", u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(owner);
    FakeFrames file(kFileTypeGIF, {7, 7, 7});
    ShownFile shown(&file);
    // The bottom margin starts at the 22 pixels already taken by something else, so the checks
    // show that the bar adds its own height and later takes back just that.
    ImageAreaMargins = RECT{0, 40, 0, 22};
    CursorShown = 1;
    {
        // The inner block destroys the bar while its owner window still exists, and lets the
        // margin be checked after the destructor has run.
        AnimationBar bar;
        bar.Init(kFileTypeGIF, 3, owner, 2, true, false);
        bar.CreateControls();
        EXPECT_GT(ImageAreaMargins.bottom, 22);
        EXPECT_TRUE(bar.Trackbar());
        EXPECT_GT(bar.ReservedHeight(), 0);
        bar.Play();
        // The next file closes the bar and gives the image area its height back.
        bar.Init(kFileTypeJPG, 1, owner, 2, true, true);
        EXPECT_EQ(ImageAreaMargins.bottom, 22);
        EXPECT_FALSE(bar.HasControls());
        // The Init above has already closed the controls. This call and the destructor must not
        // take the height off a second time, or the margin would fall below 22.
        bar.Close();
    }
    EXPECT_EQ(ImageAreaMargins.bottom, 22);
    DestroyWindow(owner);
    ImageAreaMargins = RECT{};
}

// --- The hover controls --------------------------------------------------------------------------

TEST(HoverControls, Placement)
{
    // An area that does not start at 0, 0 shows that the rectangles are offset by its corner. It
    // is 1000 x 600, so the right strip of 150 starts at 100 + 850.
    const RECT area{100, 50, 1100, 650};
    RECT r = HoverControlRect(HoverControl::kRight, area);
    EXPECT_EQ(r.left, 100 + 850);
    EXPECT_EQ(r.right - r.left, 150);
    EXPECT_EQ(r.bottom - r.top, 600);
    r = HoverControlRect(HoverControl::kLeft, area);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 250);
    r = HoverControlRect(HoverControl::kTop, area);
    EXPECT_EQ(r.right - r.left, 1000);
    EXPECT_EQ(r.bottom - r.top, 80);
    const HoverPlacement p = PlaceHoverPictures(HoverControl::kRight, 150, 600, SIZE{20, 100}, SIZE{40, 60});
    // The positions are relative to the control. The border lies against the outer edge, 150 - 20
    // = 130, and is centred on the other axis, (600 - 100) / 2 = 250. The symbol keeps 30 pixels
    // from the outer edge.
    EXPECT_EQ(p.border.x, 130);
    EXPECT_EQ(p.border.y, 250);
    EXPECT_EQ(p.symbol.x, 150 - 30 - 40);
    const HoverPlacement top = PlaceHoverPictures(HoverControl::kTop, 1000, 80, SIZE{200, 10}, SIZE{100, 40});
    EXPECT_EQ(top.border.x, 400);
    EXPECT_EQ(top.symbol.x, 450);
    EXPECT_EQ(top.symbol.y, 16);
}

// The messages a window received, by kind.
std::vector<UINT> g_received;
// A window procedure gets no test object, hence the global list. Recorded messages still go on to
// the default handling, and others are not noted, so painting or activation cannot disturb the
// comparison.
LRESULT CALLBACK Recorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN || message == WM_CHAR || message == WM_MOUSEWHEEL)
        g_received.push_back(message);
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(HoverControls, AlphaClampedAndKeysReachTheMainWindow)
{
    // Window objects of the framework need the application object.
    NWinApp app(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Recorder;
    wc.lpszClassName = u"TvqHoverMainTest";
    RegisterClassExW(&wc);
    HWND main = CreateWindowExW(0, u"TvqHoverMainTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(main);
    // The control forwards input to MainHwnd, so it must be set before messages are sent, and
    // cleared once the window is gone.
    MainHwnd = main;
    HoverControl control;
    control.SetKind(HoverControl::kRight, u"HoverBorderRight", u"HoverArrowRight");
    ASSERT_TRUE(control.Create(main, nullptr, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    // The layered style lets the control be drawn with an alpha, and the transparent style lets
    // mouse clicks through to the window below.
    EXPECT_TRUE(GetWindowLongW(control.GetHwnd(), GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_TRUE(GetWindowLongW(control.GetHwnd(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    RECT r{};
    GetWindowRect(control.GetHwnd(), &r);
    EXPECT_EQ(r.left, 850);
    // Alpha is held to 0 to 255. Cut to a byte instead, 300 would turn into 44 and -20 into 236.
    for (auto [given, used] : {std::pair{300, 255}, std::pair{-20, 0}, std::pair{128, 128}})
    {
        control.Render(given);
        EXPECT_EQ(control.RenderedAlpha(), used);
    }
    g_received.clear();
    SendMessageW(control.GetHwnd(), WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageW(control.GetHwnd(), WM_CHAR, u'a', 0);
    SendMessageW(control.GetHwnd(), WM_MOUSEWHEEL, 0, 0);
    MSG msg;
    // Forwarded messages may be waiting in the queue, so it is emptied before the comparison,
    // which also checks their order.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    EXPECT_EQ(g_received, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_MOUSEWHEEL}));
    control.Destroy();
    DestroyWindow(main);
    MainHwnd = nullptr;
}

// --- Full screen ---------------------------------------------------------------------------------

TEST(FullScreen, InfoText)
{
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(FullScreenInfoText(u"a.jpg", u"No FileDate", 4000, 3000, 3, 12))),
              u"\"a.jpg\" - No FileDate - 4000x3000 - (3/12)");
    // A very long name is cut, never overrun.
    const std::u16string longName(2000, u'n');
    // The cut falls on the text as a whole at 511 characters, which leaves room for a terminator
    // in 512. With a name this long the date, size and count are lost.
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(FullScreenInfoText(longName.c_str(), u"x", 1, 1, 1, 1))).size(),
              511u);
}

// A main window with fake bars, clock and monitors.
class FakeFullScreenHost final : public FullScreenHost
{
public:
    FakeFullScreenHost()
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TvqFullScreenTest";
        RegisterClassExW(&wc);
        window = CreateWindowExW(0, u"TvqFullScreenTest", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 40, 640, 480,
                                 nullptr, nullptr, nullptr, nullptr);
    }
    ~FakeFullScreenHost() override
    {
        // The controls go first, while the window they belong to still exists.
        controls.Destroy();
        DestroyWindow(window);
    }
    HWND Window() override { return window; }
    FullScreenImageControls& Controls() override { return controls; }
    ULONGLONG Ticks() override { return now; }
    POINT CursorPosition() override { return cursor; }
    // Two monitors side by side, 1920 x 1080 and, from x = 1920 on, 1280 x 1024. The different
    // sizes show which of them was used.
    RECT MonitorAtCursor() override { return cursor.x >= 1920 ? RECT{1920, 0, 3200, 1024} : RECT{0, 0, 1920, 1080}; }
    void ShowInfo(const WCHAR* text) override { info = text; }
    bool BrowserOpen() override { return browserOpen; }
    bool BrowserShowing() override { return browserOpen && panesShown; }
    void HideBrowserPanes() override { panesShown = false; }
    void ShowBrowserPanes() override { panesShown = true; }
    void ShowModernMenu(int) override {}
    int StatusBarHeight(bool& visible) override
    {
        // The height is reported even while the bar is hidden; only the flag tells whether it
        // takes up room.
        visible = statusShown;
        return 22;
    }
    void ShowStatusBar(bool show) override { statusShown = show; }
    void ShowThumbnailBar(bool) override {}
    void ClosePanels() override {}
    void SelectFirstTab() override {}
    int ToolBarHeight(bool& visible) override
    {
        visible = toolShown;
        return 60;
    }
    void ShowToolBar(bool show) override { toolShown = show; }
    void ReadMonitorMetrics() override {}
    void PlaceDescription() override {}
    void ShowVideoControls(bool) override {}
    // The rectangle is empty by default and contains no point, so the pointer is over video
    // controls only when a test sets one.
    bool OverVideoControls(POINT p) override { return PtInRect(&video, p); }
    void ShowNavigator(bool show) override { navigatorShown = show; }
    void ShowMiniMap(bool) override {}
    void ShowDescription(bool) override {}
    void ReserveAnimationSpace(bool) override {}
    void AfterModeChange() override {}
    int RetouchTool() override { return tool; }
    int MainTab() override { return tab; }
    void FinishLeaving() override {}
    void ShowPointer(bool show) override { pointerShown = show; }

    HWND window = nullptr;
    FullScreenImageControls controls;
    // Time stands still until a test moves it, so the idle tests need no waiting.
    ULONGLONG now = 1000;
    POINT cursor{100, 100};
    NString info;
    bool browserOpen = false;
    bool panesShown = false;
    bool statusShown = true;
    bool toolShown = true;
    bool navigatorShown = true;
    bool pointerShown = true;
    RECT video{};
    int tool = 0;
    int tab = 0;
};

class FullScreenFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object comes before the host because the host's controls are framework
        // windows; TearDown lets them go in the opposite order.
        app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        // TearDown does not put back the settings a test changes, so the record has to be set up
        // again before each test.
        ConstructSettingsRecord();
        AppSettings.IntroWindowFullscreenWelcomeShow = 0;
        host = std::make_unique<FakeFullScreenHost>();
        SetFullScreenHost(host.get());
        file.image.Create(4000, 3000, 24, RGB(0, 0, 0));
        CurrentImage = &file;
        DisplayMode = kDisplayViewer;
        ImageAreaMargins = RECT{0, 60, 0, 22};
        CursorShown = 1;
    }
    void TearDown() override
    {
        // Full screen must be left while the host is still registered, because leaving works
        // through it. Only then is the host taken away and destroyed.
        if (DisplayMode == kDisplayFullScreen)
            ToggleFullScreen(false);
        SetFullScreenHost(nullptr);
        CurrentImage = nullptr;
        host.reset();
        app.reset();
        DisplayMode = kDisplayViewer;
        ImageAreaMargins = RECT{};
    }
    RECT WindowRect()
    {
        RECT r{};
        GetWindowRect(host->window, &r);
        return r;
    }
    bool TopMost() { return (GetWindowLongW(host->window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
    // Posted WM_CLOSE, taken from the queue.
    bool ClosePosted()
    {
        MSG msg;
        bool closed = false;
        // Only WM_CLOSE: a pending WM_PAINT stays in the queue until the window is painted.
        while (PeekMessageW(&msg, host->window, WM_CLOSE, WM_CLOSE, PM_REMOVE))
            closed = true;
        return closed;
    }

    std::unique_ptr<NWinApp> app;
    NImageFile file;
    std::unique_ptr<FakeFullScreenHost> host;
};

TEST_F(FullScreenFixture, EnterAndLeaveRestoreTheWindow)
{
    const RECT before = WindowRect();
    const LONG style = GetWindowLongW(host->window, GWL_STYLE);
    ToggleFullScreen(false);
    EXPECT_EQ(DisplayMode, kDisplayFullScreen);
    RECT r = WindowRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right - r.left, 1920);
    EXPECT_EQ(r.bottom - r.top, 1080);
    EXPECT_TRUE(GetWindowLongW(host->window, GWL_STYLE) & WS_POPUP);
    EXPECT_FALSE(GetWindowLongW(host->window, GWL_STYLE) & WS_CAPTION);
    EXPECT_TRUE(TopMost());
    EXPECT_FALSE(host->statusShown);
    EXPECT_FALSE(host->toolShown);
    EXPECT_TRUE(host->controls.GetHwnd());
    ToggleFullScreen(false);
    EXPECT_EQ(DisplayMode, kDisplayViewer);
    r = WindowRect();
    EXPECT_EQ(r.left, before.left);
    EXPECT_EQ(r.top, before.top);
    EXPECT_EQ(r.right, before.right);
    EXPECT_EQ(r.bottom, before.bottom);
    // Only the caption, sizing frame and popup bits are compared, as these make up the window's
    // frame and other style bits may change with its state.
    EXPECT_EQ(GetWindowLongW(host->window, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME | WS_POPUP),
              style & (WS_CAPTION | WS_THICKFRAME | WS_POPUP));
    EXPECT_FALSE(TopMost());
    EXPECT_TRUE(host->statusShown);
    EXPECT_TRUE(host->toolShown);
    EXPECT_FALSE(host->controls.GetHwnd());
    EXPECT_EQ(ImageAreaMargins.top, 60);
    EXPECT_EQ(ImageAreaMargins.bottom, 22);
}

TEST_F(FullScreenFixture, MonitorOfThePointer)
{
    // x = 2000 lies on the second monitor while the window itself is on the first, so the pointer
    // decides and not the window.
    host->cursor = POINT{2000, 10};
    ToggleFullScreen(false);
    const RECT r = WindowRect();
    EXPECT_EQ(r.left, 1920);
    EXPECT_EQ(r.right - r.left, 1280);
    EXPECT_EQ(r.bottom - r.top, 1024);
}

TEST_F(FullScreenFixture, MaximisedWindowComesBackMaximised)
{
    ShowWindow(host->window, SW_MAXIMIZE);
    ToggleFullScreen(false);
    ToggleFullScreen(false);
    EXPECT_TRUE(IsZoomed(host->window));
}

TEST_F(FullScreenFixture, FromTheBrowserBackToTheBrowser)
{
    host->browserOpen = true;
    host->panesShown = true;
    ToggleFullScreen(false);
    EXPECT_FALSE(host->panesShown);
    ToggleFullScreen(false);
    EXPECT_TRUE(host->panesShown);
}

TEST_F(FullScreenFixture, AppSwitchingIsNotTopMost)
{
    AppSettings.PresentationModeEnableAppSwitching = 1;
    ToggleFullScreen(false);
    EXPECT_FALSE(TopMost());
}

TEST_F(FullScreenFixture, EscapeOfAFullScreenStart)
{
    AppSettings.GeneralAlwaysStartInPresentationMode = 1;
    ToggleFullScreen(false);
    // Empties the queue of any earlier WM_CLOSE, so that the one found next must come from the
    // call with true.
    ClosePosted();
    // Never shown the browser: the program closes.
    ToggleFullScreen(true);
    EXPECT_TRUE(ClosePosted());
    // The close is only posted and this test takes it out of the queue, so the window is still in
    // full screen here.
    EXPECT_EQ(DisplayMode, kDisplayFullScreen);
    // After the browser was opened it returns instead.
    host->browserOpen = true;
    ToggleFullScreen(true);
    EXPECT_FALSE(ClosePosted());
    EXPECT_EQ(DisplayMode, kDisplayViewer);
}

TEST_F(FullScreenFixture, WithoutAPicture)
{
    CurrentImage = nullptr;
    ToggleFullScreen(false);
    EXPECT_EQ(DisplayMode, kDisplayViewer);
    // An NString without text may convert to a null pointer, from which a std::u16string must not
    // be built, hence the check.
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(host->info) ? static_cast<const WCHAR*>(host->info) : u""), u"");
    // A full-screen start says so in words.
    AppSettings.GeneralAlwaysStartInPresentationMode = 1;
    ToggleFullScreen(false);
    EXPECT_EQ(DisplayMode, kDisplayViewer);
    const std::u16string text = static_cast<const WCHAR*>(host->info);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find(u"???"), std::u16string::npos);
}

TEST_F(FullScreenFixture, IdleHidesPointerAndNavigator)
{
    ToggleFullScreen(false);
    // The first check notes the pointer's place and the time, from which idling is counted. After
    // 2900 ms the pointer is still shown and after 3100 ms it is hidden, so the limit lies between
    // the two.
    CheckFullScreenIdle();
    host->now += 2900;
    CheckFullScreenIdle();
    EXPECT_TRUE(CursorShown);
    host->now += 200;
    CheckFullScreenIdle();
    EXPECT_FALSE(CursorShown);
    EXPECT_FALSE(host->pointerShown);
    EXPECT_FALSE(host->navigatorShown);
    // A move brings them back.
    host->cursor.x += 5;
    CheckFullScreenIdle();
    EXPECT_TRUE(CursorShown);
    EXPECT_TRUE(host->pointerShown);
    EXPECT_TRUE(host->navigatorShown);
}

TEST_F(FullScreenFixture, IdleNotOverVideoControlsNorWithToolsOrOnTheEditingTab)
{
    ToggleFullScreen(false);
    struct Case
    {
        int tool;
        int tab;
        bool overVideo;
    } cases[] = {{2, 0, false}, {3, 0, false}, {0, 2, false}, {0, 0, true}};
    // The cases cover two retouch tools, an editing tab and the pointer over the video controls,
    // each of which alone must keep the pointer visible.
    for (const Case& c : cases)
    {
        host->tool = c.tool;
        host->tab = c.tab;
        host->video = c.overVideo ? RECT{0, 0, 500, 500} : RECT{};
        // A move of one pixel starts the idle time afresh, so one case cannot pass on what the one
        // before left. Two checks 5000 ms apart then go well past the limit. The pointer stays
        // inside the video rectangle of the last case.
        host->cursor.x += 1;
        CheckFullScreenIdle();
        host->now += 5000;
        CheckFullScreenIdle();
        host->now += 5000;
        CheckFullScreenIdle();
        EXPECT_TRUE(CursorShown) << c.tool << " " << c.tab;
    }
}

TEST_F(FullScreenFixture, InfoTextOfTheShownFile)
{
    std::vector<FileEntry> entries(12);
    FileList = entries.data();
    FileCount = 12;
    // The index counts from 0 and the text from 1, so index 2 of 12 is shown as 3/12.
    CurrentFileIndex = 2;
    file.SetFileName(u"/pictures/a.jpg");
    MediaLoadState = kMediaWithoutFile;
    ToggleFullScreen(false);
    std::u16string text;
    {
        WCHAR buffer[600] = {};
        GetWindowTextW(host->controls.toolTip.GetHwnd(), buffer, 600);
        text = buffer;
    }
    EXPECT_EQ(text, u"\"a.jpg\" - No FileDate - 4000x3000 - (3/12)");
    // A picture loaded from its file gives the recording date of its entry.
    MediaLoadState = kMediaLoaded;
    // The fields are year, month, day of the week, day, hour, minute, second and millisecond: 15
    // June 2021, 10:30. The day of the week is ignored in the conversion, so 0 does no harm.
    SYSTEMTIME when{2021, 6, 0, 15, 10, 30, 0, 0};
    SystemTimeToFileTime(&when, &entries[2].Date);
    // Rebuilds the text while full screen stays on, so the new date shows without leaving and
    // entering again.
    FormatFullScreenInfo();
    WCHAR buffer[600] = {};
    GetWindowTextW(host->controls.toolTip.GetHwnd(), buffer, 600);
    text = buffer;
    EXPECT_EQ(text.find(u"No FileDate"), std::u16string::npos);
    // Only the year is looked for, since the order and separators of a date may depend on the
    // locale.
    EXPECT_NE(text.find(u"2021"), std::u16string::npos);
    // The entries are local and are gone by the time TearDown leaves full screen, so the globals
    // must not point at them any longer.
    FileList = nullptr;
    FileCount = 0;
    CurrentFileIndex = 0;
    MediaLoadState = kMediaNothingLoaded;
}
} // namespace
