// The viewer's painting: zoom styles, the picture's place, the accelerated renderer's conditions,
// and what a paint leaves on the screen for backgrounds, shadows, tiles and the compare view.
#include "viewer/ViewerPainter.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "browser/FileEntry.h"
#include "imagefile/ImageFileFactory.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/tests/CodecTestSupport.h"
#include "platform/kernel/Utf.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "editor/quickfix/CEditQuickFixHandler.h"
#include "effects/CFrameCenter.h"
#include "effects/CImageAdjust.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/user/SystemInfo.h"
#include "ui/MyDescriptionWindow.h"
#include "ui/NWinApp.h"
#include "viewer/AnimationBar.h"
#include "viewer/MiniControl.h"
#include "viewer/TransitionRenderer.h"
#include "viewer/ViewerTransitionHost.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>
#include <memory>

namespace
{
// A table-driven check of FitZoomForStyle. Styles 2 and 3 take the smaller of the two ratios: 2000
// x 1000 into 1000 x 800 gives 0.5 for the width and 0.8 for the height, so 0.5. Styles 4 and 5
// take one ratio whatever the other is, and the numbers outside 1 to 5 tried here, 0 and 9, hand
// back the zoom passed in.
TEST(ViewerZoom, EachStyleFitsAsItSays)
{
    struct Case
    {
        // The picture's size, then the size of the area it has to fit.
        int style, w, h, aw, ah;
        bool video;
        // The previous zoom is 0.3 in each row, a value none of the fits comes to, so an expected
        // 0.3 can only mean that the old zoom was kept.
        float previous, expected;
    };
    const Case cases[] = {
        {1, 4000, 3000, 800, 600, false, 0.3f, 1.0f},
        {2, 100, 100, 1000, 800, false, 0.3f, 1.0f},   // never enlarged
        {2, 2000, 1000, 1000, 800, false, 0.3f, 0.5f},
        {2, 100, 100, 1000, 800, true, 0.3f, 0.3f},    // a video that would stay at 1.0 keeps its zoom
        {3, 100, 100, 1000, 800, false, 0.3f, 3.0f},   // at most 3.0
        {3, 100, 100, 1000, 800, true, 0.3f, 8.0f},    // but for video
        {3, 2000, 1000, 1000, 800, false, 0.3f, 0.5f},
        {4, 2000, 1000, 1000, 800, false, 0.3f, 0.5f}, // the width
        {5, 2000, 1000, 1000, 800, false, 0.3f, 0.8f}, // the height
        {0, 2000, 1000, 1000, 800, false, 0.3f, 0.3f},
        {9, 2000, 1000, 1000, 800, false, 0.3f, 0.3f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(FitZoomForStyle(c.style, c.w, c.h, c.aw, c.ah, c.video, c.previous), c.expected)
            << "style " << c.style << " " << c.w << "x" << c.h << (c.video ? " video" : "");
}

// Starts from conditions that allow the renderer and changes them a little at a time. The rows
// bracket the limits: 300 x 0.5 is 150 pixels, under 256, which is refused outside a slideshow but
// allowed in one, while a width of 127 is refused in both.
TEST(ViewerDirect2D, SmallAndSmallZoomedPicturesAreDrawnByTheViewer)
{
    Direct2DConditions base;
    base.rendererReady = base.rendererHasBitmap = true;
    base.width = 2000;
    base.height = 2000;
    // The starting point has to be allowed; otherwise the refusals further down would pass without
    // proving anything about the field they change.
    EXPECT_TRUE(Direct2DAllowed(base));

    struct Case
    {
        int width, height;
        float zoom;
        bool slideShow, expected;
    };
    const Case cases[] = {
        {127, 2000, 1.0f, false, false}, {127, 2000, 1.0f, true, false}, // too narrow, slideshow or not
        {300, 300, 0.5f, false, false},  {300, 300, 0.5f, true, true},   // under 256 zoomed
        {3000, 3000, 0.5f, false, false},                                // zoom below 0.6 and 9 MP
        {4000, 4000, 0.5f, false, true},                                 // 16 MP
        {256, 100, 1.0f, false, false},                                  // too low
        {256, 128, 1.0f, false, true},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each row, so that the four fields set here are the only difference from
        // the accepted conditions.
        Direct2DConditions d = base;
        d.width = c.width;
        d.height = c.height;
        d.zoom = c.zoom;
        d.slideShowInFullScreen = c.slideShow;
        EXPECT_EQ(Direct2DAllowed(d), c.expected) << c.width << "x" << c.height << " at " << c.zoom;
    }

    // Everything an editor, a failed load or a moving picture brings keeps the renderer out.
    const std::function<void(Direct2DConditions&)> refusals[] = {
        [](auto& d) { d.rendererReady = false; },      [](auto& d) { d.rendererHasBitmap = false; },
        [](auto& d) { d.quickFixTool = 3; },           [](auto& d) { d.objectsEmpty = false; },
        [](auto& d) { d.frameCenterOpen = true; },     [](auto& d) { d.imageAdjustOpen = true; },
        [](auto& d) { d.mainTab = 2; },                [](auto& d) { d.loadState = kMediaLoadFailed; },
        [](auto& d) { d.videoOrSound = true; },        [](auto& d) { d.multiPageOrAnimated = true; },
        [](auto& d) { d.displayMode = kDisplayBrowser, d.fitPending = true; },
    };
    for (const auto& refuse : refusals)
    {
        // Starting again from the accepted conditions keeps one refusal from hiding the next. The
        // last entry sets two fields at once, so it shows the refusal of browser mode together
        // with a pending fit, not of either alone.
        Direct2DConditions d = base;
        refuse(d);
        EXPECT_FALSE(Direct2DAllowed(d));
    }
}

// The label gives the top-left corner and the size, not the far corner: 110 - 10 = 100 wide and 70
// - 20 = 50 high. The last two arguments are the tool and the ratio's index; the ratio is added
// for tool 1 with a nonzero index, where 5 reads 16:9 and 6 reads 16:10.
TEST(ViewerSelection, TheLabelNamesTheRectangleAndTheSelectionToolsRatio)
{
    // Two characters longer than the length passed to the formatter.
    WCHAR text[130];
    const RECT selection{10, 20, 110, 70};
    FormatSelectionLabel(text, 128, selection, 1, 5);
    EXPECT_EQ(std::u16string(text), u"(x: 10 y: 20) (100 x 50 px) - (16:9)");
    FormatSelectionLabel(text, 128, selection, 2, 5);
    EXPECT_EQ(std::u16string(text), u"(x: 10 y: 20) (100 x 50 px)") << "only the selection tool has a ratio";
    FormatSelectionLabel(text, 128, selection, 1, 0);
    EXPECT_EQ(std::u16string(text), u"(x: 10 y: 20) (100 x 50 px)");
    FormatSelectionLabel(text, 128, selection, 1, 6);
    EXPECT_EQ(std::u16string(text), u"(x: 10 y: 20) (100 x 50 px) - (16:10)");
}

// Leaves each message to the default handling. The tests call the painter's OnPaint with their own
// device context, so the window itself needs no painting code.
LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// The main window as the painter sees it, with plain public fields for its answers. A test changes
// a field between two paints to play a resized monitor, a grouped browser or a running video, and
// reads back what the painter asked for.
class PaintHost : public ViewerPaintHost
{
public:
    HWND PaintWindow() const override { return window; }
    int MonitorWidth() const override { return monitorWidth; }
    int MonitorHeight() const override { return monitorHeight; }
    int MainTab() const override { return 0; }
    HFONT TabFont() const override { return nullptr; }
    HFONT DescriptionFont() const override { return nullptr; }
    COLORREF ViewBackColor() const override { return 0; }
    void UpdateStatusText() override { ++statusUpdates; }
    void UpdatePanState() override {}
    const AnimationBar* ShownAnimation() const override { return nullptr; }
    // The cache holds a 256 x 192 thumbnail of every file whose name has a "c" in it.
    bool LoadCachedThumbnail(const FileEntry& entry, NImage& thumbnail) override
    {
        // The search starts at the last slash, so a "c" in the folder's name does not count. This
        // is why the lists of pictures below go from b.bmp to d.bmp: a c.bmp would have a cached
        // thumbnail, which one test wants and the others avoid.
        const std::u16string name(entry.Path);
        return name.find(u'c', name.rfind(u'/')) != std::u16string::npos &&
               thumbnail.Create(256, 192, 24, RGB(9, 9, 9));
    }

    // The browser's grouped order, when set.
    bool GroupedNeighbours(const WCHAR*, NString& previous, NString& next) override
    {
        // With false the painter takes the neighbours from FileList's own order, and the two
        // output strings stay untouched.
        if (!grouped)
            return false;
        previous = NString(groupedPrevious.c_str());
        next = NString(groupedNext.c_str());
        return true;
    }

    // The shown video's window, placed as the main window places it; the thread's DPI context
    // when the painter placed it.
    bool HasVideoWindow() const override { return video != nullptr; }
    void PlaceVideoWindow(const RECT& target) override
    {
        // Read before the window is moved, because the context belongs to the calling thread and
        // the painter puts the old one back after this call returns.
        videoPlacedIn = GetThreadDpiAwarenessContext();
        // A null insert-after handle without SWP_NOZORDER means the top of the z-order, so the
        // video comes in front of a presentation window opened before it. SWP_NOACTIVATE leaves
        // the focus where it was.
        SetWindowPos(video, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                     SWP_SHOWWINDOW | SWP_NOACTIVATE);
    }

    HWND window = nullptr;
    HWND video = nullptr;
    DPI_AWARENESS_CONTEXT videoPlacedIn = nullptr;
    // The same size as the window's client area, so that the back buffer and the picture the test
    // reads have matching coordinates.
    int monitorWidth = 400, monitorHeight = 300, statusUpdates = 0;
    bool grouped = false;
    std::u16string groupedPrevious, groupedNext;
};

// A window of 400 x 300 client pixels whose paints go into a picture the test reads.
class ViewerPaint : public ::testing::Test
{
protected:
    // The viewer's state and settings are globals shared by the tests of one process, so those the
    // paints depend on are set here rather than taken as an earlier test left them. The picture is
    // not created here; a test without a call to Show paints with none.
    void SetUp() override
    {
        ResetViewerState();
        ZoomLevel = 1.0f;
        PanOffset = POINT{};
        TileMapView = 0;
        ChannelViewMode = 0;
        SelectionRect = RECT{};
        // Style 1 is a zoom of 1.0, so pixel positions in the tests follow directly from the
        // picture's size.
        AppSettings.ViewStyleViewer = 1;
        AppSettings.ViewerUseBackgroundColorInsteadOfSkinColor = 1;
        AppSettings.ViewerClrBackground = static_cast<int>(kBackground);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = u"TvqViewerPaintTest";
        // Each test registers the class again. Once the name is taken Windows refuses a further
        // registration, and the class from the first one goes on serving, so the result is not
        // looked at.
        RegisterClassExW(&wc);
        RECT frame{0, 0, 400, 300};
        // A plain popup has no border, so the rectangle stays 400 x 300. Going through this call
        // keeps the client area at that size if the style is ever given a frame.
        AdjustWindowRectEx(&frame, WS_POPUP, FALSE, 0);
        host.window = CreateWindowExW(0, u"TvqViewerPaintTest", u"", WS_POPUP, 0, 0, frame.right - frame.left,
                                      frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
        // A fatal failure in SetUp makes googletest skip the test's body, so no paint runs without
        // a window.
        ASSERT_NE(host.window, nullptr);
        MainHwnd = host.window;
        // Filled with a colour the painter is not given anywhere, so a pixel that was not painted
        // cannot be taken for background or picture.
        screen.Create(400, 300, 24, RGB(1, 2, 3));
    }
    // Undoes what the tests change in the shared globals. Derived fixtures call this last, after
    // stopping their own timers, loaders and windows, because MainHwnd, the window and the picture
    // are gone afterwards.
    void TearDown() override
    {
        // The fixture owns the current picture. Clearing the pointer keeps the next test's Show
        // from deleting it a second time, and gives a test without Show the empty viewer it
        // expects.
        delete CurrentImage;
        CurrentImage = nullptr;
        DestroyWindow(host.window);
        MainHwnd = nullptr;
        CompareMode = 0;
        TileMapView = 0;
        DisplayMode = kDisplayViewer;
        SlideShowRunning = 0;
        NoTransitionOnce = 0;
        ImageAreaChanged = 0;
    }
    // Replaces the current picture by one of a single colour and marks it as loaded. It neither
    // repaints nor sets ImageAreaChanged, so a test that wants the painter to treat it as a new
    // file has to set that flag itself.
    void Show(int width, int height, int bits, COLORREF colour)
    {
        delete CurrentImage;
        auto* file = new NImageFileGeneric();
        file->fileType = kFileTypePNG;
        file->SetFileName(u"/pictures/shown.png");
        file->image.Create(width, height, bits, colour);
        // A COLORREF carries no opacity, so a 32-bit picture gets its fourth channel filled with
        // 255 to be drawn in its full colour.
        if (bits == 32)
            file->image.FillChannel(4, 255);
        CurrentImage = file;
        MediaLoadState = kMediaLoaded;
        // The painter keeps a zoomed copy for as long as the zoom stays the same. Without this
        // call a second picture shown at the same zoom could be painted from the first one's copy.
        painter.DropViewCache();
    }
    COLORREF At(int x, int y) const { return GetPixel(screen.dc, x, y); }

    static constexpr COLORREF kBackground = RGB(0x12, 0x34, 0x56);
    PaintHost host;
    // The painter works on these very objects, so the tests can look at them after a paint. They
    // use 2 as the back buffer, 3 as the zoomed copy and 4 as the other picture of the compare
    // view.
    NImage images[6];
    bool useBackground = false;
    COLORREF gradientStart = RGB(255, 0, 0), gradientEnd = RGB(0, 0, 255);
    TransitionRenderer renderer;
    CEditQuickFixHandler quickFix;
    CEditObjectsHandler objects;
    CFrameCenter frame;
    CImageAdjust adjust;
    MiniControl navigator;
    MyDescriptionWindow description;
    // Declared after the host and the parts it refers to. Members are built in order of
    // declaration and destroyed in reverse, so the painter starts after them and ends before them;
    // moving it up would break both.
    ViewerPainter painter{host, ViewerPaintParts{images[0], images[1], images[2], images[3], images[4], images[5],
                                                 useBackground, gradientStart, gradientEnd, renderer, quickFix,
                                                 objects, frame, adjust, navigator, description}};
    NImage screen;
};

// Covers both kinds of background with no picture loaded. The corners are read because a
// background that stops short of the window's edge would show there first.
TEST_F(ViewerPaint, WithoutAPictureOnlyTheBackgroundIsDrawn)
{
    painter.OnPaint(screen.dc);
    EXPECT_EQ(At(0, 0), kBackground);
    EXPECT_EQ(At(399, 299), kBackground);
    EXPECT_FALSE(images[2].valid) << "no back buffer without a picture";
    EXPECT_EQ(host.statusUpdates, 1);

    // The skin's gradient runs from the top colour to the bottom one.
    AppSettings.ViewerUseBackgroundColorInsteadOfSkinColor = 0;
    painter.OnPaint(screen.dc);
    // Compared with a limit instead of an exact value, since the first and last rows need not hit
    // the pure end colours.
    EXPECT_GT(GetRValue(At(200, 0)), 240);
    EXPECT_GT(GetBValue(At(200, 299)), 240);
}

// The numbers come from a 47 x 200 picture in 400 x 300: x is 353 / 2 = 176 after integer division
// and y is 50. The picture covers columns 176 to 222, so its outline lies at 175 and 223.
TEST_F(ViewerPaint, APictureIsCentredWithItsShadowOrItsOutline)
{
    Show(47, 200, 24, RGB(250, 250, 0));
    painter.OnPaint(screen.dc);
    ASSERT_TRUE(images[2].valid);
    EXPECT_EQ(images[2].width, 400);
    const int x = (400 - 47) / 2, y = (300 - 200) / 2;
    EXPECT_EQ(ImagePosition.x, x);
    EXPECT_EQ(ImagePosition.y, y);
    EXPECT_EQ(At(x, y), RGB(250, 250, 0));
    EXPECT_EQ(At(x + 46, y + 199), RGB(250, 250, 0));
    // Too narrow for the shadow: a black line one pixel outside.
    EXPECT_EQ(At(x - 1, y + 50), RGB(0, 0, 0));
    EXPECT_EQ(At(x + 47, y + 50), RGB(0, 0, 0));
    // Two pixels out, the background is back, so the line is exactly one pixel thick and no shadow
    // lies under it.
    EXPECT_EQ(At(x - 2, y + 50), kBackground);

    // A 32-bit picture has no shadow at all.
    Show(47, 200, 32, RGB(250, 250, 0));
    // The same size as before, so the missing line at x - 1 comes from the bit depth alone.
    painter.OnPaint(screen.dc);
    EXPECT_EQ(At(x, y + 50), RGB(250, 250, 0));
    EXPECT_EQ(At(x - 1, y + 50), kBackground);
}

// A monitor width of 10 makes the painter give up on the picture and run a gradient from left to
// right, unlike the skin's, which runs from top to bottom. The picture is green, so the red and
// blue readings cannot come from it.
TEST_F(ViewerPaint, ATooSmallMonitorGivesTheRedToBlueScreen)
{
    Show(50, 50, 24, RGB(0, 255, 0));
    host.monitorWidth = 10;
    painter.OnPaint(screen.dc);
    EXPECT_GT(GetRValue(At(0, 150)), 200);
    EXPECT_LT(GetBValue(At(0, 150)), 50);
    EXPECT_GT(GetBValue(At(399, 150)), 200);
    EXPECT_FALSE(images[2].valid);

    // A buffer of the monitor's width but another height is kept.
    host.monitorWidth = 400;
    painter.OnPaint(screen.dc);
    ASSERT_TRUE(images[2].valid);
    // The bitmap's handle stands for the buffer: the same handle after the next paint means that
    // it was not made again.
    const HBITMAP first = images[2].bitmap;
    host.monitorHeight = 500;
    painter.OnPaint(screen.dc);
    EXPECT_EQ(images[2].bitmap, first);
}

// Works on ComputeImageOrigin directly, without painting. The limits for a 1000 pixel picture in a
// 400 pixel window are 40 for the left edge, and 400 - 40 - 1000 = -640 for an origin whose right
// edge stops at 360.
TEST_F(ViewerPaint, TheOriginClampsAPannedPictureFortyPixelsInside)
{
    Show(1000, 100, 24, RGB(0, 0, 200));
    const RECT client{0, 0, 400, 300};
    POINT origin{};
    POINT pan{0, 0};
    float zoom = 1.0f;
    painter.ComputeImageOrigin(client, &origin, &pan, &zoom);
    EXPECT_EQ(origin.x, (400 - 1000) / 2) << "without a pan the picture is centred even when larger";
    EXPECT_EQ(origin.y, 100);

    // The pan is set afresh before each call, as it is passed by address and the test should not
    // depend on what a call leaves in it.
    pan = POINT{500, 0};
    painter.ComputeImageOrigin(client, &origin, &pan, &zoom);
    EXPECT_EQ(origin.x, 40) << "its left edge stops 40 pixels inside";
    pan = POINT{-900, 0};
    painter.ComputeImageOrigin(client, &origin, &pan, &zoom);
    EXPECT_EQ(origin.x, 400 - 40 - 1000) << "its right edge too";

    ImageAreaMargins = RECT{10, 20, 30, 40};
    pan = POINT{0, 0};
    painter.ComputeImageOrigin(client, &origin, &pan, &zoom);
    // Left and top margins push the centre one way, right and bottom ones the other: (400 + 10 -
    // 30 - 1000) / 2 = -310, and (300 + 20 - 40 - 100) / 2 = 90.
    EXPECT_EQ(origin.x, (400 + 10 - 30 - 1000) / 2);
    EXPECT_EQ(origin.y, (300 + 20 - 40 - 100) / 2);
    // Set back here because TearDown does not touch the margins. The checks above are EXPECTs,
    // which carry on after a failure, so this line is still reached.
    ImageAreaMargins = RECT{};
}

// The copies start at the corner of the monitor, not at the centred place of a single picture. At
// 30 x 20 that makes 14 columns and 15 rows, and the last column, which begins at 390, is cut off
// after 10 pixels.
TEST_F(ViewerPaint, TilesRepeatThePictureAcrossTheMonitor)
{
    Show(30, 20, 24, RGB(0, 200, 0));
    // A marked top-left pixel shows where each copy begins.
    SetPixel(CurrentImage->image.dc, 0, 0, RGB(255, 0, 255));
    TileMapView = 1;
    painter.OnPaint(screen.dc);
    for (int x = 0; x < 400; x += 30)
        for (int y = 0; y < 300; y += 20)
            EXPECT_EQ(At(x, y), RGB(255, 0, 255)) << x << "," << y;
    // A point inside the first copy, away from its marked corner, shows that the picture's own
    // colour is drawn between the marks.
    EXPECT_EQ(At(15, 10), RGB(0, 200, 0));
}

// The window's middle is at 200. Centred in the right half, a 300 pixel picture would begin at 200
// + (200 - 300) / 2 = 150 and cover part of the other one; the test asks that it begins at the
// middle instead.
TEST_F(ViewerPaint, TheComparedPictureIsCutAtTheMiddle)
{
    Show(300, 100, 24, RGB(200, 0, 0));
    CompareMode = 1;
    images[4].Create(200, 100, 24, RGB(0, 0, 200));
    painter.OnPaint(screen.dc);
    // The current picture is wider than its half: it begins at the middle, not left of it.
    EXPECT_EQ(At(201, 150), RGB(200, 0, 0));
    EXPECT_EQ(At(399, 150), RGB(200, 0, 0));
    EXPECT_EQ(At(150, 150), RGB(0, 0, 200)) << "the left half keeps the other picture";
    // Columns 198 and 201 lie close to the cut on either side, leaving the two columns at the seam
    // itself unchecked.
    EXPECT_EQ(At(198, 150), RGB(0, 0, 200));
}

// Resampling is saved by keeping the zoomed copy together with its zoom. The handle shows whether
// the copy was kept, and a zoom of 0.5 must replace it by one of 200 x 0.5 = 100 pixels.
TEST_F(ViewerPaint, TheZoomedCopyIsMadeOncePerZoom)
{
    Show(200, 100, 24, RGB(10, 20, 30));
    painter.OnPaint(screen.dc);
    ASSERT_TRUE(images[3].valid);
    EXPECT_FLOAT_EQ(painter.ViewCacheZoom(), 1.0f);
    const HBITMAP cache = images[3].bitmap;
    painter.OnPaint(screen.dc);
    EXPECT_EQ(images[3].bitmap, cache) << "a repaint at the same zoom reuses it";
    ZoomLevel = 0.5f;
    painter.OnPaint(screen.dc);
    EXPECT_EQ(images[3].width, 100);
    EXPECT_FLOAT_EQ(painter.ViewCacheZoom(), 0.5f);
}
} // namespace

namespace
{
// Every frame due at once on a fake clock; frames shown are counted, random numbers are the test's.
class RecordingHost : public ViewerTransitionHost
{
public:
    BOOL QueryFrequency(LARGE_INTEGER* frequency) override
    {
        frequency->QuadPart = 30000;
        return TRUE;
    }
    BOOL QueryCounter(LARGE_INTEGER* count) override
    {
        // Each query moves the clock by 1001 of 30000 ticks a second, about 33.4 milliseconds or
        // one frame at 29.97 a second. A loop that waits for its next frame by this clock
        // therefore gets on without real time passing.
        count->QuadPart = counter += 1001;
        return TRUE;
    }
    // The coarse clock keeps roughly the same pace, 34 milliseconds a call.
    DWORD TickCount() override { return ticks += 34; }
    // Returns at once; the clocks above move on when they are read, not through waiting.
    void Pause(DWORD) override {}
    void Present() override { ++presented; }
    // Hands out the listed numbers in order and then zeros, so a test need only list the draws it
    // cares about.
    int Random() override
    {
        if (randoms.empty())
            return 0;
        const int r = randoms.front();
        randoms.pop_front();
        return r;
    }
    long long counter = 0;
    DWORD ticks = 0;
    int presented = 0;
    std::deque<int> randoms;
};

// Checks the choice alone, without playing anything. The first argument is the setting: 0 for any
// kind, 1 for screen transitions, 2 for the cross fade and 3 for slides. Draws are reduced to
// their range, so 47 of 25 becomes 22. Setting 1 lets its second draw decide: after a first draw
// of 22, 43 of 22 becomes 21.
TEST(ViewerTransitions, TheKindFollowsTheSettingTheRendererAndTheStep)
{
    using K = ViewerTransitionKind;
    struct Case
    {
        int used;
        bool renderer;
        // The indexes of the file left and the file reached. An unchanged index, as in the row
        // from 1 to 1, counts as a step back.
        int previous, current;
        std::deque<int> randoms;
        K play;
        int kind;
        bool direction;
    };
    const Case cases[] = {
        // Slides: left on a step forwards, right on a step back or the wrap to the first file.
        {3, false, 0, 1, {}, K::SlideLeft, 23, false},
        {3, false, 2, 1, {}, K::SlideRight, 23, false},
        {3, false, 4, 0, {}, K::SlideRight, 23, false},
        {2, false, 0, 1, {}, K::CrossFade, 22, false},
        // The renderer plays its scale fade or cross fade, backwards on a step back or a wrap.
        {3, true, 0, 1, {}, K::Renderer, 4, false},
        {3, true, 4, 0, {}, K::Renderer, 4, true},
        {2, true, 1, 1, {}, K::Renderer, 1, true},
        // Any kind of 25: 22 the cross fade, 23 and 24 slides, the others screen transitions.
        {0, true, 0, 1, {22}, K::CrossFade, 22, false},
        {0, false, 0, 1, {23}, K::SlideLeft, 23, false},
        {0, false, 1, 0, {24}, K::SlideRight, 24, false},
        {0, false, 0, 1, {5}, K::Screen, 5, false},
        {0, false, 0, 1, {47}, K::CrossFade, 22, false},
        // Screen transitions only: a second draw, of 22.
        {1, false, 0, 1, {22, 43}, K::Screen, 21, false},
        {1, true, 0, 1, {0, 22}, K::Screen, 0, false},
    };
    for (const Case& c : cases)
    {
        // A new host for each row, so that draws one row leaves unused cannot reach the next.
        RecordingHost host;
        host.randoms = c.randoms;
        const ViewerTransitionChoice choice = ChooseViewerTransition(c.used, c.renderer, c.previous, c.current, host);
        EXPECT_EQ(choice.play, c.play) << c.used << " " << c.previous << "->" << c.current;
        EXPECT_EQ(choice.kind, c.kind) << c.used << " " << c.previous << "->" << c.current;
        // The direction matters to the renderer's kinds alone; for slides it is already told by
        // SlideLeft and SlideRight, and the value in the other rows is not compared.
        if (c.play == K::Renderer)
        {
            EXPECT_EQ(choice.direction, c.direction) << c.previous << "->" << c.current;
        }
    }
}

// Each expectation is written as its factors: a base ratio, where needed a correction for the
// screen or the picture, and a last factor that can depend on the file's index so that
// neighbouring slides differ.
TEST(ViewerTransitions, PanAndZoomStartsWiderThanTheFit)
{
    // Landscape on 1920 x 1080: the screen's width, x 1.1 on an even file index.
    EXPECT_FLOAT_EQ(PanAndZoomStartZoom(4000, 3000, 1920, 1080, 1920, 1080, 2), 1920.0f / 4000 * 1.1f);
    // 1920 / 4000 is 0.48, so index 2 starts at 0.528 and index 3 at 0.624. The odd index does not
    // widen each landscape picture: 2000 x 1000 at index 1, on the next line, keeps 1.1.
    EXPECT_FLOAT_EQ(PanAndZoomStartZoom(4000, 3000, 1920, 1080, 1920, 1080, 3), 1920.0f / 4000 * 1.3f);
    EXPECT_FLOAT_EQ(PanAndZoomStartZoom(2000, 1000, 1920, 1080, 1920, 1080, 1), 1920.0f / 2000 * 1.1f);
    // 4:3 screens take the height, or the width where that is larger; small screens enlarge.
    EXPECT_FLOAT_EQ(PanAndZoomStartZoom(2000, 1000, 1024, 768, 1024, 768, 0), 768.0f / 1000 * 1.5f * 1.1f);
    // The height's ratio, 1.024, is larger than the width's 1280 / 2000 = 0.64, and this screen's
    // enlargement is 1.2 where 1024 x 768 has 1.5.
    EXPECT_FLOAT_EQ(PanAndZoomStartZoom(2000, 1000, 1280, 1024, 1280, 1024, 0), 1024.0f / 1000 * 1.2f * 1.1f);
    // Portrait: half the width (0.4 above 6,000,000 pixels), more on an odd index.
    EXPECT_FLOAT_EQ(PanAndZoomStartZoom(1000, 2000, 1920, 1080, 1920, 1080, 0), 1.92f * 0.5f * 1.1f);
    // 2000 x 4000 is 8,000,000 pixels, hence 0.4 instead of a half. The 1500 x 2500 picture below
    // has 3,750,000 and stays at 0.5, with 1.5 instead of 1.6 for its odd index.
    EXPECT_FLOAT_EQ(PanAndZoomStartZoom(2000, 4000, 1920, 1080, 1920, 1080, 1), 0.96f * 0.4f * 1.6f);
    EXPECT_FLOAT_EQ(PanAndZoomStartZoom(1500, 2500, 1920, 1080, 1920, 1080, 1), 1.28f * 0.5f * 1.5f);
    // A picture without a width has no ratio to divide by and gets a plain 1.0.
    EXPECT_FLOAT_EQ(PanAndZoomStartZoom(0, 10, 1920, 1080, 1920, 1080, 1), 1.0f);
}

// Full screen mode with the fake clock in place. ShowNew prepares a picture the painter has not
// shown yet, and the number of presented frames then tells whether a transition was played.
class FullScreenPaint : public ViewerPaint
{
protected:
    void SetUp() override
    {
        // The base goes first: it resets the viewer's state, which would undo the mode and the
        // indexes set below.
        ViewerPaint::SetUp();
        DisplayMode = kDisplayFullScreen;
        AppSettings.TransitionEffectsInPresentationMode = 1;
        AppSettings.TransitionEffectsUsed = 3;
        AppSettings.SlideShowTransitionEffect = 2;
        // Style 3 fits the picture but enlarges it to 3.0 at most, which is where the zoom checked
        // in the first test comes from.
        AppSettings.ViewStylePresentation = 3;
        AppSettings.SlideShowDelay = 7000;
        painter.SetTransitionHost(&recorder);
        // A step forwards from 0 to 1; without a ready renderer, setting 3 then gives a slide to
        // the left.
        PreviousFileIndex = 0;
        CurrentFileIndex = 1;
    }
    void TearDown() override
    {
        // The recorder belongs to this class and is destroyed before the painter in the base
        // class, so the painter must let go of the pointer first.
        painter.SetTransitionHost(nullptr);
        // Both timers hang on the main window, so they are killed while MainHwnd still names it.
        KillTimer(MainHwnd, 1);
        KillTimer(MainHwnd, 12);
        ViewerPaint::TearDown();
    }
    // A new picture: the next paint fits it.
    void ShowNew(int format)
    {
        Show(40, 30, 24, RGB(0, 200, 0));
        // Show has just created a NImageFileGeneric, which makes the cast valid. The type is
        // changed after Show because Show sets PNG.
        static_cast<NImageFileGeneric*>(CurrentImage)->fileType = format;
        // This flag is what makes the next paint fit the picture and consider a transition. That
        // paint clears it, so a further one repaints the same picture quietly.
        ImageAreaChanged = 1;
        recorder.presented = 0;
    }
    RecordingHost recorder;
};

// A 40 x 30 picture would need a zoom of 10 to fill 400 x 300 and is held at 3.0. That makes it
// 120 x 90, from 140 to 260 across and 105 to 195 down, so the middle of the screen lies well
// inside it.
TEST_F(FullScreenPaint, ANewPictureSlidesInOnceAndIsThenDrawnFitted)
{
    ShowNew(kFileTypePNG);
    painter.OnPaint(screen.dc);
    EXPECT_GE(recorder.presented, 30) << "every frame of the slide is shown";
    EXPECT_EQ(ImageAreaChanged, 0);
    EXPECT_FLOAT_EQ(ZoomLevel, 3.0f) << "fitted to the monitor, at most 3";
    EXPECT_EQ(At(200, 150), RGB(0, 200, 0));
    // Another paint of the same picture plays nothing.
    recorder.presented = 0;
    painter.OnPaint(screen.dc);
    EXPECT_EQ(recorder.presented, 0);
}

// Four reasons to play nothing, each with a freshly prepared picture so that a missing transition
// is not just the result of repainting an old one.
TEST_F(FullScreenPaint, NoTransitionForMediaAfterAModeSwitchOrWhenTurnedOff)
{
    for (int format : {kFileTypeVID, kFileTypeSND})
    {
        ShowNew(format);
        painter.OnPaint(screen.dc);
        EXPECT_EQ(recorder.presented, 0) << format;
    }
    ShowNew(kFileTypePNG);
    NoTransitionOnce = 1;
    painter.OnPaint(screen.dc);
    EXPECT_EQ(recorder.presented, 0);
    // The paint uses the flag up; left set, it would suppress the transition of the following
    // picture as well.
    EXPECT_EQ(NoTransitionOnce, 0) << "only the first picture after the switch";
    ShowNew(kFileTypePNG);
    AppSettings.TransitionEffectsInPresentationMode = 0;
    painter.OnPaint(screen.dc);
    EXPECT_EQ(recorder.presented, 0);
    // The new picture is taken over even though nothing was played.
    EXPECT_EQ(ImageAreaChanged, 0);
}

// Tells the timers apart through KillTimer, which returns nonzero only if the timer existed. Each
// such check also removes the timer, so the next part starts clean and a later success means that
// the painter started it again.
TEST_F(FullScreenPaint, TheSlideshowStepRestartsItsTimersOnlyWithTransitions)
{
    SlideShowRunning = 1;
    ShowNew(kFileTypePNG);
    AppSettings.TransitionEffectsInPresentationMode = 0;
    // A period of 100 seconds, so neither timer comes due during the test.
    SetTimer(MainHwnd, 1, 100000, nullptr);
    SetTimer(MainHwnd, 12, 100000, nullptr);
    painter.OnPaint(screen.dc);
    EXPECT_TRUE(KillTimer(MainHwnd, 1));
    EXPECT_TRUE(KillTimer(MainHwnd, 12)) << "untouched";

    // With transitions both are killed and the slide's timer started again; pan and zoom is off.
    ShowNew(kFileTypePNG);
    AppSettings.TransitionEffectsInPresentationMode = 1;
    SetTimer(MainHwnd, 12, 100000, nullptr);
    painter.OnPaint(screen.dc);
    // Timer 1 was removed by the check further up and not set again by the test, so finding it
    // here proves that the paint started it.
    EXPECT_TRUE(KillTimer(MainHwnd, 1));
    EXPECT_FALSE(KillTimer(MainHwnd, 12));
    EXPECT_EQ(recorder.presented, 0) << "no screen transition between slides unless asked for";

    // Pan and zoom: both timers run and the zoom is its start zoom; a random screen transition.
    ShowNew(kFileTypePNG);
    AppSettings.SlideShowTransitionEffect = 1;
    CurrentFileIndex = 2;
    painter.OnPaint(screen.dc);
    EXPECT_TRUE(KillTimer(MainHwnd, 1));
    EXPECT_TRUE(KillTimer(MainHwnd, 12));
    EXPECT_FLOAT_EQ(ZoomLevel, PanAndZoomStartZoom(40, 30, 400, 300, 400, 300, 2));
    ShowNew(kFileTypePNG);
    AppSettings.SlideShowTransitionEffect = 3;
    // One listed draw; should the painter ask for more, the host answers 0.
    recorder.randoms = {3};
    painter.OnPaint(screen.dc);
    EXPECT_GT(recorder.presented, 0);
    EXPECT_EQ(At(200, 150), RGB(0, 200, 0));
}
} // namespace

namespace
{
// PlacePreview takes the side, the preview's own size, the picture's left and right edge and
// height, and the window's size. It only shrinks here: the 1 x 1 preview keeps its size however
// much room there is.
TEST(PreviewPlacement, PreviewsFitBesideThePicture)
{
    // The picture's left edge at 100: at most 160 wide, at 20 or more.
    const RECT previous = PlacePreview(false, 400, 300, 100, 900, 600, 0, 1000, 700, 0, 0);
    EXPECT_LE(previous.right - previous.left, 160);
    EXPECT_GE(previous.left, 20);
    EXPECT_EQ(previous.top, (700 - (previous.bottom - previous.top)) / 2);
    // With more room, x0 - 60 wide at most, and never above the picture's height less 20.
    const RECT roomy = PlacePreview(false, 100, 1000, 400, 600, 300, 0, 1000, 700, 0, 0);
    // The height decides: 300 - 20 = 280 for a preview of 1000 is a scale of 0.28, which turns its
    // width of 100 into 28, far below the 400 - 60 = 340 allowed.
    EXPECT_EQ(roomy.bottom - roomy.top, 280);
    EXPECT_EQ(roomy.right - roomy.left, 28);
    // The next preview is centred in the space right of the picture, ten pixels on.
    const RECT next = PlacePreview(true, 200, 100, 100, 600, 500, 0, 1000, 700, 0, 0);
    // 400 pixels are free to the right of the picture, and the preview takes 40 less, 360.
    // Centring leaves 20 on each side and the extra ten move it to 600 + 20 + 10 = 630.
    EXPECT_EQ(next.right - next.left, 360);
    EXPECT_EQ(next.left, 600 + (400 - 360) / 2 + 10);
    const RECT narrow = PlacePreview(true, 200, 100, 100, 850, 500, 0, 1000, 700, 0, 0);
    // Just 150 pixels are free here; the width does not fall below the limit of 160, even though
    // the preview then needs more than the free space.
    EXPECT_EQ(narrow.right - narrow.left, 160);
    // Tiny or bad sizes never give an empty rectangle for a picture, nor a crash.
    const RECT dot = PlacePreview(true, 1, 1, 0, 0, 0, 0, 10, 10, 0, 0);
    EXPECT_EQ(dot.right - dot.left, 1);
    const RECT none = PlacePreview(true, 0, 10, 0, 0, 0, 0, 10, 10, 0, 0);
    EXPECT_TRUE(IsRectEmpty(&none));
}

// Runs the preview loader on real files in a folder of its own. A test fills the list with Files,
// builds the strip for an index and reads the finished previews back through CopyPreview.
class PreviewStrip : public ViewerPaint
{
protected:
    void SetUp() override
    {
        ViewerPaint::SetUp();
        // Needed before the helpers run: Files saves bitmaps, and the loader has to recognise and
        // read them.
        RegisterBuiltInFormats();
        AppSettings.ViewerShowPrevNextPreviews = 1;
        CursorShown = 1;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep test processes that run side by side out of each
        // other's folders.
        folder = (std::filesystem::temp_directory_path() /
                  ("tvq_previews_" + std::to_string(::getpid()) + "_" + info->name()))
                     .string();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // A loader may still be at work, so it is stopped before the file list and the folder it
        // was started for are removed.
        painter.StopPreviewLoader();
        delete[] FileList;
        FileList = nullptr;
        FileCount = 0;
        CurrentFileIndex = 0;
        std::filesystem::remove_all(folder);
        ViewerPaint::TearDown();
    }
    // The folder's files in this order; pictures are 60 x 40 in their colour, others a few bytes.
    void Files(const std::vector<std::pair<std::string, COLORREF>>& files)
    {
        // The list is a global array owned by whoever fills it, so an earlier one is freed before
        // its pointer is replaced.
        delete[] FileList;
        FileList = new FileEntry[files.size()];
        FileCount = static_cast<int>(files.size());
        for (size_t i = 0; i < files.size(); ++i)
        {
            const std::string path = folder + "/" + files[i].first;
            if (path.ends_with(".bmp"))
            {
                NImage picture(60, 40, 24, files[i].second);
                // An ASSERT inside a helper leaves just this helper; the test goes on with a
                // recorded failure and a list that is partly filled.
                ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path).c_str(), kFileTypeBMP, nullptr), 0);
            }
            else
                codectest::WriteBytes(path, "not a picture");
            const std::u16string wide = Utf8ToUtf16(path);
            // Copies the characters without a terminator, so the rest of the entry's path must
            // already be zero.
            std::copy(wide.begin(), wide.end(), FileList[i].Path);
        }
    }
    // Builds for the file and waits for its loader.
    void BuildAt(int index)
    {
        CurrentFileIndex = index;
        EXPECT_TRUE(painter.BuildPreviewStrip());
        painter.FinishPreviewLoader();
    }
    COLORREF PreviewColour(int side)
    {
        NImage copy;
        // CLR_INVALID is no possible colour, so "no preview on this side" cannot be confused with
        // a black one. Side 0 is the previous file and side 1 the next.
        if (!painter.CopyPreview(side, copy))
            return CLR_INVALID;
        return GetPixel(copy.dc, copy.width / 2, copy.height / 2);
    }
    int PreviewWidth(int side)
    {
        NImage copy;
        return painter.CopyPreview(side, copy) ? copy.width : 0;
    }
    std::string folder;
};

// Tries the first, last and middle file of three. The colours tell the files apart, so a preview
// on the wrong side is noticed as well as a missing one.
TEST_F(PreviewStrip, TheNeighboursWithoutWrapAround)
{
    Files({{"a.bmp", RGB(200, 0, 0)}, {"b.bmp", RGB(0, 200, 0)}, {"d.bmp", RGB(0, 0, 200)}});
    BuildAt(0);
    EXPECT_EQ(PreviewColour(0), CLR_INVALID) << "the first file has no previous";
    EXPECT_EQ(PreviewColour(1), RGB(0, 200, 0));
    BuildAt(2);
    EXPECT_EQ(PreviewColour(0), RGB(0, 200, 0));
    EXPECT_EQ(PreviewColour(1), CLR_INVALID) << "the last file has no next";
    BuildAt(1);
    EXPECT_EQ(PreviewColour(0), RGB(200, 0, 0));
    EXPECT_EQ(PreviewColour(1), RGB(0, 0, 200));
    EXPECT_EQ(PreviewWidth(1), 60);
    // Turned off, or without files, there are none.
    AppSettings.ViewerShowPrevNextPreviews = 0;
    // With the setting off the build still reports success and merely leaves both sides empty;
    // false is kept for the case without files below.
    BuildAt(1);
    EXPECT_EQ(PreviewColour(0), CLR_INVALID);
    delete[] FileList;
    FileList = nullptr;
    FileCount = 0;
    EXPECT_FALSE(painter.BuildPreviewStrip());
}

TEST_F(PreviewStrip, TheBrowsersGroupedOrderGivesTheNeighbours)
{
    Files({{"a.bmp", RGB(200, 0, 0)}, {"b.bmp", RGB(0, 200, 0)}, {"d.bmp", RGB(0, 0, 200)}});
    host.grouped = true;
    // Found in the list whatever the case of the path; "None" where the groups have nothing.
    std::u16string last(FileList[2].Path);
    for (char16_t& c : last)
        c = static_cast<char16_t>(std::towupper(c));
    host.groupedPrevious = last;
    host.groupedNext = u"None";
    BuildAt(1);
    EXPECT_EQ(PreviewColour(0), RGB(0, 0, 200));
    EXPECT_EQ(PreviewColour(1), CLR_INVALID);
    // A path the list does not contain gives no preview on that side, and the other side is still
    // found.
    host.groupedPrevious = u"/not/in/the/list.bmp";
    host.groupedNext = FileList[0].Path;
    BuildAt(1);
    EXPECT_EQ(PreviewColour(0), CLR_INVALID);
    EXPECT_EQ(PreviewColour(1), RGB(200, 0, 0));
    host.grouped = false;
}

TEST_F(PreviewStrip, CachedThumbnailsAreDoubledAndMediaGetsNoWholePicture)
{
    Files({{"a.bmp", RGB(200, 0, 0)}, {"clip.mp4", 0}, {"c.bmp", RGB(0, 0, 200)}});
    // The counter runs on across builds, so the test compares with its value at the start.
    const int loads = painter.PreviewLoadsDone();
    // The current file is a.bmp, which has no previous one, and the next is clip.mp4, whose name
    // has the "c" that gives it a thumbnail.
    CurrentFileIndex = 0;
    // A video: its cached 256 x 192 thumbnail, doubled, and no loader at all.
    ASSERT_TRUE(painter.BuildPreviewStrip());
    painter.FinishPreviewLoader();
    NImage next;
    ASSERT_TRUE(painter.CopyPreview(1, next));
    EXPECT_EQ(next.width, 512);
    EXPECT_EQ(next.height, 384);
    EXPECT_EQ(painter.PreviewLoadsDone(), loads);
    // A picture's cached thumbnail is replaced by the whole picture.
    BuildAt(1);
    EXPECT_EQ(PreviewWidth(1), 60);
    EXPECT_EQ(PreviewColour(1), RGB(0, 0, 200));
    // Two whole pictures were loaded for this build, a.bmp before the clip and c.bmp after it; the
    // width of 60 shows that the file replaced the thumbnail.
    EXPECT_EQ(painter.PreviewLoadsDone(), loads + 2);
}

// Two builds follow each other without waiting between them. At index 0 b.bmp is the next file and
// at index 2 the previous one, so a late result of the first build would appear on a side that has
// to be empty. Several rounds give the timing a chance to vary.
TEST_F(PreviewStrip, ANewBuildDropsWhatTheOlderOneStillLoads)
{
    Files({{"a.bmp", RGB(200, 0, 0)}, {"b.bmp", RGB(0, 200, 0)}, {"d.bmp", RGB(0, 0, 200)}});
    for (int round = 0; round < 5; ++round)
    {
        CurrentFileIndex = 0;
        ASSERT_TRUE(painter.BuildPreviewStrip());
        CurrentFileIndex = 2;
        ASSERT_TRUE(painter.BuildPreviewStrip());
        // The first build's loader would have put b.bmp into the next preview.
        painter.FinishPreviewLoader();
        EXPECT_EQ(PreviewColour(1), CLR_INVALID);
        EXPECT_EQ(PreviewColour(0), RGB(0, 200, 0));
    }
    // The painter's end stops a loader that still runs.
    CurrentFileIndex = 1;
    // Nothing waits for this one, so TearDown meets the loader wherever it happens to be.
    ASSERT_TRUE(painter.BuildPreviewStrip());
}

// A 100 x 100 picture stands from 150 to 250 in the window, which leaves 150 pixels on each side.
// The previews must stay clear of it, and their centres must show the neighbours' colours.
TEST_F(PreviewStrip, PreviewsArePaintedBesideThePictureAndNotInASlideshow)
{
    Files({{"a.bmp", RGB(200, 0, 0)}, {"b.bmp", RGB(0, 200, 0)}, {"d.bmp", RGB(0, 0, 200)}});
    Show(100, 100, 24, RGB(250, 250, 0));
    BuildAt(1);
    painter.OnPaint(screen.dc);
    const RECT previous = painter.PreviewRect(0), next = painter.PreviewRect(1);
    ASSERT_FALSE(IsRectEmpty(&previous));
    ASSERT_FALSE(IsRectEmpty(&next));
    EXPECT_LT(previous.right, ImagePosition.x);
    EXPECT_GT(next.left, ImagePosition.x + 100);
    EXPECT_EQ(At((previous.left + previous.right) / 2, (previous.top + previous.bottom) / 2), RGB(200, 0, 0));
    EXPECT_EQ(At((next.left + next.right) / 2, (next.top + next.bottom) / 2), RGB(0, 0, 200));
    // Hidden while the cursor is hidden.
    CursorShown = 0;
    // The rectangles read before are used again: the place where the next preview was must now
    // show plain background.
    painter.OnPaint(screen.dc);
    EXPECT_EQ(At((next.left + next.right) / 2, (next.top + next.bottom) / 2), kBackground);
}
} // namespace

namespace
{
// The smaller ratio decides, with no upper limit: 640 x 480 on 1920 x 1080 allows 3.0 across but
// 2.25 down, so it becomes 1440 x 1080 with (1920 - 1440) / 2 = 240 black pixels on each side. The
// single pixel grows to 1080 x 1080.
TEST(PresentationPlacement, PicturesAreFittedOnBlackEvenEnlarged)
{
    struct Case
    {
        int w, h, W, H;
        float scale;
        RECT rect;
    };
    const Case cases[] = {
        {640, 480, 1920, 1080, 2.25f, {240, 0, 1680, 1080}},
        {4000, 3000, 1920, 1080, 0.36f, {240, 0, 1680, 1080}},
        {1, 1, 1920, 1080, 1080.0f, {420, 0, 1500, 1080}},
        {1920, 1080, 1920, 1080, 1.0f, {0, 0, 1920, 1080}},
        // Too thin to be a line at this scale: still one pixel high.
        {100000, 10, 1920, 1080, 0.0192f, {0, 540, 1920, 541}},
    };
    for (const Case& c : cases)
    {
        const PresentationFit fit = FitPresentationPicture(c.w, c.h, c.W, c.H);
        EXPECT_NEAR(fit.scale, c.scale, 1e-4) << c.w << "x" << c.h;
        EXPECT_TRUE(EqualRect(&fit.rect, &c.rect)) << c.w << "x" << c.h << ": " << fit.rect.left << ","
                                                   << fit.rect.top << "," << fit.rect.right << "," << fit.rect.bottom;
    }
    // A picture without a width gives an empty rectangle instead of a division by zero.
    const PresentationFit none = FitPresentationPicture(0, 10, 1920, 1080);
    EXPECT_TRUE(IsRectEmpty(&none.rect));
}

TEST(PresentationCurtain, FadesBy22OrBy4AfterTheNewSlide)
{
    int alpha = 255, steps = 0;
    while (alpha > 0)
    {
        alpha = NextCurtainAlpha(alpha, false, false);
        ++steps;
    }
    // Eleven steps of 22 bring 255 down to 13, and the twelfth stops at 0 instead of going below
    // it.
    EXPECT_EQ(steps, 12);
    EXPECT_EQ(NextCurtainAlpha(255, false, false), 233);
    EXPECT_EQ(NextCurtainAlpha(255, false, true), 233) << "outside slideshows the fit does not hold it";
    EXPECT_EQ(NextCurtainAlpha(255, true, true), 255) << "held until the new slide is shown";
    EXPECT_EQ(NextCurtainAlpha(255, true, false), 251);
    EXPECT_EQ(NextCurtainAlpha(3, true, false), 0);
    // A start above the range is brought back to 255 even while the curtain is held.
    EXPECT_EQ(NextCurtainAlpha(300, true, true), 255);
    // Drifts are one pixel along each axis, with negative y upwards. Several indexes share a
    // direction: 3, 6 and 9 all go left and down.
    const std::pair<int, POINT> drifts[] = {{0, {1, -1}},  {8, {1, -1}}, {3, {-1, 1}}, {9, {-1, 1}},
                                            {6, {-1, 1}},  {5, {1, 1}},  {2, {-1, -1}}, {10, {-1, -1}}};
    for (const auto& [index, drift] : drifts)
    {
        const POINT got = CurtainDrift(index);
        EXPECT_EQ(got.x, drift.x) << index;
        EXPECT_EQ(got.y, drift.y) << index;
    }
}

// The list travels through the callback's LPARAM. Returning TRUE keeps the enumeration going;
// FALSE would end it after the first monitor.
BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list)
{
    reinterpret_cast<std::vector<HMONITOR>*>(list)->push_back(monitor);
    return TRUE;
}

// The presentation window on the last monitor of the display (the headless display's second one
// when the suite runs alone: it asks for two before the display is made).
class PresentationWindowTest : public ViewerPaint
{
protected:
    // The final 0 keeps a value that is already in the environment, so a screen layout chosen from
    // outside wins over this one.
    static void SetUpTestSuite() { setenv("TVQ_SCREEN", "1920x1080,1280x1024", 0); }
    void SetUp() override
    {
        // Created before any window of the fixture and, in TearDown, released after the last
        // message has been handled.
        app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        ViewerPaint::SetUp();
        // The presentation window is the main window's, which is shown.
        ShowWindow(host.window, SW_SHOWNOACTIVATE);
        AppSettings.ViewerUseTranstionEffect = 1;
        EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
        ASSERT_FALSE(monitors.empty());
        MONITORINFO info{};
        // Windows checks this size to know which structure it was given, so it has to be set
        // before the call.
        info.cbSize = sizeof(info);
        GetMonitorInfoW(monitors.back(), &info);
        area = info.rcMonitor;
        Show(640, 480, 24, RGB(200, 100, 0));
    }
    void TearDown() override
    {
        // The presentation window goes first, while the main window and the picture it shows still
        // exist.
        painter.ClosePresentationWindow(true);
        ViewerPaint::TearDown();
        MSG msg;
        // Empties the thread's queue, so that messages posted by this test's curtain do not turn
        // up in the next test.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        app.reset();
    }
    // Takes the message out of the queue without dispatching it, so each call answers for the
    // messages posted since the last one.
    bool OverlayDonePosted()
    {
        MSG msg;
        return PeekMessageW(&msg, host.window, WM_APP_OVERLAYDONE, WM_APP_OVERLAYDONE, PM_REMOVE) != 0;
    }
    std::unique_ptr<NWinApp> app;
    std::vector<HMONITOR> monitors;
    RECT area{};
};

// The fit depends on the monitor: at 1280 x 1024 the picture doubles to 1280 x 960 with 32 black
// rows above and below, at 1920 x 1080 the black is left and right. The tests for the bars are
// therefore conditional.
TEST_F(PresentationWindowTest, ItCoversTheMonitorWithThePictureFittedOnBlack)
{
    ASSERT_TRUE(painter.OpenPresentationWindow(monitors.back()));
    ASSERT_TRUE(painter.PresentationVisible());
    RECT window{};
    GetWindowRect(painter.PresentationHwnd(), &window);
    EXPECT_TRUE(EqualRect(&window, &area));
    EXPECT_TRUE(GetWindowLongW(painter.PresentationHwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    const NImage* shown = painter.PresentationPicture();
    ASSERT_NE(shown, nullptr);
    const int W = area.right - area.left, H = area.bottom - area.top;
    const PresentationFit fit = FitPresentationPicture(640, 480, W, H);
    EXPECT_EQ(GetPixel(shown->dc, W / 2, H / 2), RGB(200, 100, 0));
    EXPECT_EQ(GetPixel(shown->dc, fit.rect.left + 1, fit.rect.top + 1), RGB(200, 100, 0));
    if (fit.rect.left > 0)
    {
        EXPECT_EQ(GetPixel(shown->dc, fit.rect.left - 1, H / 2), RGB(0, 0, 0));
    }
    if (fit.rect.top > 0)
    {
        EXPECT_EQ(GetPixel(shown->dc, W / 2, fit.rect.top - 1), RGB(0, 0, 0));
    }
    // A new picture is rendered again.
    Show(640, 480, 24, RGB(0, 50, 250));
    painter.RefreshPresentationWindow(true);
    // The pointer fetched earlier is still used: a refresh draws into the same picture object.
    EXPECT_EQ(GetPixel(shown->dc, W / 2, H / 2), RGB(0, 50, 250));
    // Asking for no monitor also closes the window that was open, as the next line checks.
    EXPECT_FALSE(painter.OpenPresentationWindow(nullptr)) << "no monitor, no window";
    EXPECT_FALSE(painter.PresentationVisible());
}

TEST_F(PresentationWindowTest, AVideoPlaysOverItInPhysicalPixelsAndFollowsItAfterEachPaint)
{
    // The shown video's window as its player made it; the presentation window stays black behind it.
    const HWND video = CreateWindowExW(0, u"TvqViewerPaintTest", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       nullptr, nullptr);
    ASSERT_NE(video, nullptr);
    host.video = video;
    Show(640, 360, 24, RGB(200, 100, 0));
    // Gives the thread a context other than the one the painter needs, so that both its change for
    // the placing and its return afterwards can be seen.
    const DPI_AWARENESS_CONTEXT before = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
    ASSERT_TRUE(painter.OpenPresentationWindow(monitors.back()));
    EXPECT_EQ(host.videoPlacedIn, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    EXPECT_EQ(GetThreadDpiAwarenessContext(), DPI_AWARENESS_CONTEXT_SYSTEM_AWARE) << "the thread's own context back";

    const int W = area.right - area.left, H = area.bottom - area.top;
    RECT target = FitPresentationPicture(640, 360, W, H).rect;
    // The fit is relative to the presentation window, while a top-level window is placed in screen
    // coordinates, so the monitor's origin has to be added.
    OffsetRect(&target, area.left, area.top);
    RECT placed{};
    GetWindowRect(video, &placed);
    EXPECT_TRUE(EqualRect(&placed, &target));
    EXPECT_TRUE(IsWindowVisible(video));
    ASSERT_NE(painter.PresentationPicture(), nullptr);
    EXPECT_EQ(GetPixel(painter.PresentationPicture()->dc, W / 2, H / 2), RGB(0, 0, 0));

    // Moved away, it is put back by the main window's next paint.
    SetWindowPos(video, nullptr, 0, 0, 10, 10, SWP_NOZORDER | SWP_NOACTIVATE);
    // Cleared so that the value found after the paint must come from a new placing.
    host.videoPlacedIn = nullptr;
    painter.OnPaint(screen.dc);
    GetWindowRect(video, &placed);
    EXPECT_TRUE(EqualRect(&placed, &target));
    EXPECT_EQ(host.videoPlacedIn, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);

    // Without a video the main window's paints leave the presentation window as it was rendered.
    host.video = nullptr;
    Show(640, 360, 24, RGB(0, 50, 250));
    painter.OnPaint(screen.dc);
    EXPECT_EQ(GetPixel(painter.PresentationPicture()->dc, W / 2, H / 2), RGB(0, 0, 0));
    // A paint of the main window alone left the screen black; the picture appears once a refresh
    // is asked for.
    painter.RefreshPresentationWindow(true);
    EXPECT_EQ(GetPixel(painter.PresentationPicture()->dc, W / 2, H / 2), RGB(0, 50, 250));
    SetThreadDpiAwarenessContext(before);
    DestroyWindow(video);
}

// Checks that opening twice leaves neither the first window nor its curtain behind. The two
// monitors may be the same one, so the handles and not the positions tell the windows apart.
TEST_F(PresentationWindowTest, ReopeningClosesTheFirstWindow)
{
    ASSERT_TRUE(painter.OpenPresentationWindow(monitors.front()));
    const HWND first = painter.PresentationHwnd();
    const HWND firstCurtain = painter.CurtainHwnd();
    ASSERT_TRUE(painter.OpenPresentationWindow(monitors.back()));
    EXPECT_FALSE(IsWindow(first));
    ASSERT_NE(firstCurtain, nullptr);
    EXPECT_FALSE(IsWindow(firstCurtain));
    EXPECT_TRUE(painter.PresentationVisible());
    EXPECT_NE(painter.PresentationHwnd(), first);
    painter.ClosePresentationWindow(false);
    EXPECT_FALSE(painter.PresentationVisible());
    EXPECT_EQ(painter.CurtainHwnd(), nullptr);
}

TEST_F(PresentationWindowTest, ACurtainFadesOutUnlessTransitionsAreOff)
{
    AppSettings.ViewerUseTranstionEffect = 0;
    ASSERT_TRUE(painter.OpenPresentationWindow(monitors.back()));
    EXPECT_EQ(painter.CurtainHwnd(), nullptr) << "the picture changes at once";
    // The setting is looked at on each start, so even a direct call makes no curtain while it is
    // off.
    painter.StartPresentationCurtain();
    EXPECT_EQ(painter.CurtainHwnd(), nullptr);

    AppSettings.ViewerUseTranstionEffect = 1;
    painter.StartPresentationCurtain();
    ASSERT_NE(painter.CurtainHwnd(), nullptr);
    RECT curtain{};
    GetWindowRect(painter.CurtainHwnd(), &curtain);
    EXPECT_TRUE(EqualRect(&curtain, &area));
    // Left to itself it fades to 0 and tells the main window, which then lets it go.
    painter.FinishPresentationCurtain();
    EXPECT_EQ(painter.CurtainAlpha(), 0);
    // PlainProc does nothing with this message, so the test does the main window's part and
    // destroys the curtain itself.
    EXPECT_TRUE(OverlayDonePosted());
    painter.DestroyPresentationCurtain();
    EXPECT_EQ(painter.CurtainHwnd(), nullptr);
}

// Stopping differs from fading out in one point: the alpha also ends at 0, but the main window is
// not told, because whoever stops the curtain already knows.
TEST_F(PresentationWindowTest, AStoppedCurtainPostsNothing)
{
    ASSERT_TRUE(painter.OpenPresentationWindow(monitors.back()));
    ASSERT_NE(painter.CurtainHwnd(), nullptr);
    painter.StopPresentationCurtain();
    EXPECT_EQ(painter.CurtainAlpha(), 0);
    EXPECT_FALSE(OverlayDonePosted());
    // Stopped, it may go at once; closing takes the window with it.
    painter.DestroyPresentationCurtain();
    EXPECT_EQ(painter.CurtainHwnd(), nullptr);
    painter.StartPresentationCurtain();
    // Closing while the new curtain still runs must be as quiet as stopping it first.
    painter.ClosePresentationWindow(true);
    EXPECT_FALSE(OverlayDonePosted());
    EXPECT_EQ(painter.CurtainHwnd(), nullptr);
}

TEST_F(PresentationWindowTest, InASlideshowTheCurtainWaitsForTheNewSlideThenFadesAndDrifts)
{
    ASSERT_TRUE(painter.OpenPresentationWindow(monitors.back()));
    // Opening already started a curtain with the ordinary quick fade; it is stopped so that the
    // one below starts under the slideshow's conditions.
    painter.StopPresentationCurtain();
    SlideShowRunning = 1;
    // Stands for a slide that the main window has not painted yet, which is what holds the curtain
    // at 255.
    ImageAreaChanged = 1;
    AppSettings.SlideShowTransitionEffect = 1;
    // The index picks the drift; 0 means one pixel right and one up for each step.
    CurrentFileIndex = 0;
    painter.StartPresentationCurtain();
    const HWND curtain = painter.CurtainHwnd();
    ASSERT_NE(curtain, nullptr);
    RECT before{};
    GetWindowRect(curtain, &before);
    // The thread's steps arrive as messages of the curtain: a few of them while the slide is pending.
    MSG msg;
    for (int i = 0; i < 6 && GetMessageW(&msg, nullptr, 0, 0); ++i)
        DispatchMessageW(&msg);
    EXPECT_EQ(painter.CurtainAlpha(), 255) << "held until the main window shows the new slide";
    RECT held{};
    GetWindowRect(curtain, &held);
    EXPECT_TRUE(EqualRect(&held, &before)) << "the window stays while held";
    // Shown: 4 less a step, and the window moves right and up a pixel a step (index 0).
    ImageAreaChanged = 0;
    // 243 is 255 less three steps of 4. GetMessageW blocks until a message arrives, and the count
    // puts an end to the loop if the alpha does not move.
    for (int i = 0; i < 2000 && painter.CurtainAlpha() > 243 && GetMessageW(&msg, nullptr, 0, 0); ++i)
        DispatchMessageW(&msg);
    EXPECT_LE(painter.CurtainAlpha(), 243);
    EXPECT_EQ((255 - painter.CurtainAlpha()) % 4, 0) << "by 4 a step";
    // Handles the steps already waiting for the curtain, so that its moves are carried out before
    // the position is read.
    while (PeekMessageW(&msg, curtain, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    painter.StopPresentationCurtain();
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    RECT after{};
    GetWindowRect(curtain, &after);
    // The exact distance depends on how many steps have run, so only the direction is checked,
    // together with a width that must not change.
    EXPECT_GT(after.left, before.left);
    EXPECT_LT(after.top, before.top);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_FALSE(OverlayDonePosted());
}
} // namespace
