#pragma once
// The viewer's painting: every paint of the main window composes the whole image area in a 32-bit
// back buffer of the monitor's size and copies it to the window in one blit, so nothing flickers.
// The painter works on the main window's pictures and parts, which the window hands it at its
// construction; what it needs of the window itself (above this library) comes through the host.
#include "base/NString.h"
#include "image/NImage.h"
#include "platform/winapi.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class AnimationBar;
struct FileEntry;
class CEditObjectsHandler;
class CEditQuickFixHandler;
class CFrameCenter;
class CImageAdjust;
class MiniControl;
class NImageWindow;
class NWindowLayered;
class MyDescriptionWindow;
class TransitionRenderer;
class ViewerTransitionHost;

class ViewerPaintHost
{
public:
    virtual ~ViewerPaintHost() = default;
    virtual HWND PaintWindow() const = 0;
    // The size of the monitor that holds the window.
    virtual int MonitorWidth() const = 0;
    virtual int MonitorHeight() const = 0;
    // The main tab (2 is the editing tab) and its font.
    virtual int MainTab() const = 0;
    virtual HFONT TabFont() const = 0;
    virtual HFONT DescriptionFont() const = 0;
    // The background colour of the current display mode.
    virtual COLORREF ViewBackColor() const = 0;
    // The status bar's text for the shown file.
    virtual void UpdateStatusText() = 0;
    // The can-pan flags and the pan offsets' limits for the new zoom.
    virtual void UpdatePanState() = 0;
    // The player bar of multi-frame pictures, null without one.
    virtual const AnimationBar* ShownAnimation() const = 0;
    // The file's thumbnail from the thumbnail cache; false when the cache has none.
    virtual bool LoadCachedThumbnail(const FileEntry&, NImage&) { return false; }
    // How far the left (0) or right (1) hover strip has faded in, 0-255.
    virtual int HoverStripAlpha(int) const { return 0; }
    // While the browser shows its grouped miniatures: the paths before and after the path in the
    // groups' order ("None" where there is none); false otherwise.
    virtual bool GroupedNeighbours(const WCHAR*, NString&, NString&) { return false; }
    // Whether the shown video has its window, and that window put on the target (screen
    // coordinates) and shown.
    virtual bool HasVideoWindow() const { return false; }
    virtual void PlaceVideoWindow(const RECT&) {}
};

// The main window's members the painting reads and draws with.
struct ViewerPaintParts
{
    NImage& shadowImage;     // the skin's "ImageShadow", loaded at first use
    NImage& backgroundImage; // the skin's "Background", loaded at first use
    NImage& backBuffer;
    NImage& viewCache; // the picture at the zoom it was made for
    NImage& compareImage;
    NImage& barBackdrop; // the skin's "HoverBorderTop", flipped and premultiplied
    const bool& useBackgroundImage;
    const COLORREF& gradientStart;
    const COLORREF& gradientEnd;
    TransitionRenderer& renderer;
    CEditQuickFixHandler& quickFix;
    CEditObjectsHandler& objects;
    CFrameCenter& frameCenter;
    CImageAdjust& imageAdjust;
    MiniControl& navigator;
    MyDescriptionWindow& description;
};

// The zoom of a view style for a picture of w x h in an available area of aw x ah: 1 100 %,
// 2 fit without ever enlarging, 3 fit (at most 3.0 but for video), 4 the width, 5 the height,
// others the previous zoom. Style 2 keeps a video's previous zoom where it would give 1.0.
float FitZoomForStyle(int style, int w, int h, int aw, int ah, bool video, float previous);

// What decides whether the accelerated renderer may draw the picture.
struct Direct2DConditions
{
    bool rendererReady = false;
    bool rendererHasBitmap = false;
    int quickFixTool = 0;
    bool objectsEmpty = true;
    bool frameCenterOpen = false;
    bool imageAdjustOpen = false;
    int mainTab = 0;
    int displayMode = 0;
    bool fitPending = false;
    int loadState = 0;
    bool videoOrSound = false;
    bool multiPageOrAnimated = false;
    bool slideShowInFullScreen = false;
    int width = 0;
    int height = 0;
    float zoom = 1.0f;
};
bool Direct2DAllowed(const Direct2DConditions& c);

// What the full-screen paint steps draw on and with: the window (the main window's, or the
// presentation window's), the back buffer's DC and the paint DC, the client rectangle, the available
// size (the monitor's), the accelerated drawing and transition flags, and the picture's origin, pan
// offsets, zoom and fit flag, which the steps update. relative: the presentation window's own
// picture, centred in the client rectangle.
struct FullScreenView
{
    HWND window = nullptr;
    HDC bufferDc = nullptr;
    HDC paintDc = nullptr;
    RECT client{};
    int width = 0;
    int height = 0;
    bool direct2D = false;
    bool direct2DTransition = false;
    bool relative = false;
    POINT* origin = nullptr;
    POINT* pan = nullptr;
    float* zoom = nullptr;
    BYTE* fit = nullptr;
};

// The change the full-screen paint plays to a new picture: one of the renderer's (its kind and
// direction), a slide fade, the cross fade or a screen transition of the kind.
enum class ViewerTransitionKind
{
    Renderer,
    SlideLeft,
    SlideRight,
    CrossFade,
    Screen
};
struct ViewerTransitionChoice
{
    ViewerTransitionKind play = ViewerTransitionKind::Screen;
    int kind = 0;
    bool direction = false;
};
// By "TransitionEffectsUsed" (used), whether the renderer may play transitions, and the step from
// the previous to the current file index; random kinds come from the host.
ViewerTransitionChoice ChooseViewerTransition(int used, bool rendererTransitions, int previousIndex, int currentIndex,
                                              ViewerTransitionHost& host);
// The zoom a slide starts at under pan and zoom, for a picture of w x h in an available area of
// aw x ah on a screen of screenWidth x screenHeight, as the file index alternates.
float PanAndZoomStartZoom(int w, int h, int aw, int ah, int screenWidth, int screenHeight, int fileIndex);

// Where a neighbour's preview goes beside the picture, whose left and right edges are x0 and x1 and
// zoomed height zh, in a client area of clientRight wide with the margins' top and bottom; next
// says which side. A preview of w x h is scaled into the room it has (at least 1 x 1).
RECT PlacePreview(bool next, int w, int h, int x0, int x1, int zh, int clientTop, int clientRight, int clientBottom,
                  int topMargin, int bottomMargin);

// The current picture fitted into the presentation window's client area of W x H: enlarged or
// reduced by the scale, centred; the drawn size at least 1 x 1.
struct PresentationFit
{
    float scale = 1.0f;
    RECT rect{};
};
PresentationFit FitPresentationPicture(int w, int h, int W, int H);
// The curtain's next alpha: 22 less a step outside slideshows; during a slideshow held while the
// new slide is not shown yet (fitPending), then 4 less a step.
int NextCurtainAlpha(int alpha, bool slideShow, bool fitPending);
// The curtain window's step of one pixel during a pan-and-zoom slideshow, by the file index.
POINT CurtainDrift(int fileIndex);

// The selection's label "(x: %d y: %d) (%d x %d px)", with the aspect ratio of the selection tool
// (tool 1) appended, at most 128 characters.
void FormatSelectionLabel(WCHAR* buffer, int capacity, const RECT& selection, int tool, int aspectRatio);

class ViewerPainter
{
public:
    ViewerPainter(ViewerPaintHost& host, const ViewerPaintParts& parts);
    ~ViewerPainter();
    ViewerPainter(const ViewerPainter&) = delete;
    ViewerPainter& operator=(const ViewerPainter&) = delete;

    // The main window's paint with the DC of BeginPaint.
    void OnPaint(HDC dc);
    // Draws the current picture into the rectangle.
    void DrawCurrentImage(HDC dc, int x, int y, int width, int height);
    // ImageOrigin (ImagePosition) for the current display mode.
    void ComputeImageOrigin(const RECT& client, POINT* origin, const POINT* pan, const float* zoom);
    void DrawViewBackground(HDC dc, const RECT& rect);
    void DrawImageShadow(HDC dc, int left, int top, int right, int bottom);
    void DrawFullScreenBarBackdrop(HDC dc);
    void DrawSlideDescription(HDC dc, int width, int height);
    bool CanDrawWithDirect2D();
    // Whether the renderer may play the transitions.
    bool CanPlayDirect2DTransitions();

    // Full-screen painting, outside and during a slideshow: the fit of a new picture, its transition
    // from what the screen shows, and the picture drawn into the back buffer.
    bool PaintFullScreenImage(const FullScreenView& view);
    bool PaintSlideShowImage(const FullScreenView& view);
    // The clocks, presentation and random source of the transitions (the renderer's too); the
    // viewer's own unless a test gives its own.
    void SetTransitionHost(ViewerTransitionHost* host);
    // The previews of the previous and next file beside the picture: chosen and filled from the
    // thumbnail cache at once, then replaced by the whole pictures from a loader thread. false
    // without files.
    bool BuildPreviewStrip();
    // Paints both previews into the DC; false when they are not shown now.
    bool PaintPreviewStrip(HDC dc);
    // The file's thumbnail from the cache into the picture.
    bool LoadCachedPreview(int fileIndex, NImage& preview);
    // Asks the loader thread to stop and waits for it; a result it still had is dropped.
    void StopPreviewLoader();
    // Where the previous (0) and next (1) preview were last painted, in client coordinates.
    RECT PreviewRect(int side) const;
    // Copies of the previous (0) and next (1) preview.
    bool CopyPreview(int side, NImage& copy);
    // Waits until the loader thread has ended by itself.
    void FinishPreviewLoader();
    // How many whole pictures the loader threads have put in place.
    int PreviewLoadsDone() const { return previewLoadsDone.load(); }
    // The presentation window: the picture fitted on black over a whole monitor, top-most, with a
    // curtain (a faded copy of what the monitor showed) over each change of picture.
    bool OpenPresentationWindow(HMONITOR monitor);
    // Without keepVideo a shown video is opened again in the main window.
    void ClosePresentationWindow(bool keepVideo);
    bool PresentationVisible() const;
    // Drops the scaled picture and, asked to, renders again.
    void RefreshPresentationWindow(bool rerender);
    void RenderPresentationWindow();
    void DrawPresentationImage(HDC dc, int x, int y, int width, int height, float scale);
    // The next slideshow paint in the presentation window fits and starts the slide.
    void MarkPresentationFitPending() { presentationFitPending = 1; }
    // The curtain: a copy of the monitor faded out by a thread, which posts its steps to the
    // curtain window and, unless stopped, WM_APP_OVERLAYDONE to the main window at the end.
    void StartPresentationCurtain();
    // Asks the thread to stop and joins it (it never waits for this thread); nothing is posted then.
    void StopPresentationCurtain();
    // Waits until the curtain thread has ended by itself.
    void FinishPresentationCurtain();
    // The curtain window goes (the shell's answer to WM_APP_OVERLAYDONE).
    void DestroyPresentationCurtain();
    HWND PresentationHwnd() const;
    HWND CurtainHwnd() const;
    int CurtainAlpha() const { return curtainAlpha.load(); }
    const NImage* PresentationPicture() const;

    // The back buffer goes; the next paint makes a new one.
    void ReleaseBackBuffer();
    // The zoomed copy goes; the next paint makes it anew.
    void DropViewCache();
    // The skin's shadow and background pictures go; the next paint loads them from the skin then.
    void ForgetSkinPictures();
    float ViewCacheZoom() const { return viewCacheZoom; }

    // The full-screen bar backdrop's fade, stepped by the window's fade timer.
    int barBackdropAlpha = 0;
    bool barBackdropFadingIn = false;

private:
    // The fit of the zoom when FitZoomPending is set; true when it fitted.
    bool FitZoom(const RECT& client, int style);
    void PaintTileView(HDC dc, const RECT& client);
    void PaintCompareView(HDC dc, const RECT& client);
    void DarkenAroundPicture(HDC dc, const RECT& client);
    void DrawSelectionLabel(HDC dc);
    void DrawDiagnosticScreen(HDC dc, const RECT& client);
    void DrawPictureStretched(HDC dc, const NImage& picture, int x, int y, int width, int height, int sourceX,
                              int sourceY, int sourceWidth, int sourceHeight, BYTE alpha);
    bool MakeViewCache(const NImage& picture, int width, int height);
    // The origin of the full-screen steps: the viewer's rule, or centred in the rectangle (relative).
    void ComputeViewOrigin(const FullScreenView& view);
    // The picture and its drawing objects at the origin in a new picture of the client's size.
    bool RenderNewPicture(const FullScreenView& view, NImage& picture, int bitCount, bool withPreviews);
    void PlayFullScreenTransition(const FullScreenView& view);
    // The enlarged copies of the picture in the bands beside it (pan and zoom, accelerated).
    void DrawPanAndZoomBands(const FullScreenView& view);
    // The loader thread's body: the next, then the previous file's whole picture for that build.
    void LoadPreviews(NString nextPath, NString previousPath, int build);

    ViewerPaintHost& host;
    ViewerPaintParts parts;
    ViewerTransitionHost* transitionHost;
    // The previews and the build they belong to, under the preview lock; the loader thread of the
    // last build, which is joined before the next starts and when the painter goes.
    NImage previews[2];
    RECT previewRects[2]{};
    int previewBuild = 0;
    mutable std::mutex previewLock;
    std::thread previewLoader;
    std::atomic<bool> previewStop{false};
    std::atomic<int> previewLoadsDone{0};
    COLORREF previewColor = 0;
    int previewFrameWidth = 16;
    // The presentation window, its curtain and the curtain's thread; the slideshow's own origin,
    // pan, zoom and fit flag there; the scaled picture and its scale.
    std::unique_ptr<NImageWindow> presentationWindow;
    std::unique_ptr<NWindowLayered> presentationCurtain;
    HMONITOR presentationMonitor = nullptr;
    NImage presentationCache;
    float presentationCacheScale = -10.0f;
    POINT presentationOrigin{};
    POINT presentationPan{};
    float presentationZoom = 1.0f;
    BYTE presentationFitPending = 0;
    std::atomic<int> curtainAlpha{0};
    std::atomic<bool> curtainStop{false};
    std::atomic<bool> curtainDone{false};
    std::thread curtainThread;
    float viewCacheZoom = -10.0f;
    bool shadowTried = false;
    bool backgroundTried = false;
    // What the previous paint showed: for the status bar and the after-mode-switch message.
    bool remembered = false;
    float lastZoom = 0.0f;
    int lastLoadTime = 0;
    RECT lastPictureRect{};
    NString lastFileName;
};
