#pragma once
// The navigator: a small bar at the bottom right of the image area with the rating star, the four
// compare buttons, full screen, mode switch and a zoom slider, and above it the map of the whole
// picture with the visible part outlined.
#include "base/NString.h"
#include "image/NImage.h"
#include "ui/NToolTip.h"
#include "ui/NWindow.h"

#include <array>

// The arithmetic of the bar and the map, apart from any window.
namespace navigator
{
// The rating a click on the star gives: 5 for an unrated or poorly rated file, else 0.
int NextRating(int rating);
// The zoom (1 = 100 %) at the cursor's x over a slider from left, width wide: the left half runs
// from 1 % to 100 %, the right half from 100 % to 2000 % (400 % for a video).
float ZoomFromSlider(int x, int left, int width, bool video);
// The knob's offset from the slider's left for a zoom, h being half the slider's width.
int KnobOffset(int half, float zoom, bool video);
// The map of a picture fitted into maxWidth x maxHeight, each side at least 1.
SIZE MapSize(int pictureWidth, int pictureHeight, int maxWidth, int maxHeight);
// The outline of the visible part on the map: visible is the image area, zoomed the picture's size
// at the zoom, pan the viewer's pan offset.
RECT ViewRect(SIZE map, SIZE zoomed, SIZE visible, POINT pan);
// The pan offset that brings the map point to the centre of the image area.
int PanFromMap(int cursor, int mapLength, int zoomedLength);

// Element states.
enum : int
{
    kNormal = 0,
    kHot = 1,
    kDisabled = 2,
    kPressed = 3
};

// What the compare buttons depend on.
struct CompareInputs
{
    bool canUndo = false;
    bool adjustPanelOpen = false;
    bool editingTab = false;
    bool frameCenterActive = false;
    int retouchTool = 0;          // 0 the scroll tool
    bool imageFile = false;       // the shown file is an image
    int compareMode = 0;
    bool controlBarsShown = true;
    int fileTypeByName = 0;       // of the shown file's name
    bool canPanWithoutMargin = false;
};
struct CompareStates
{
    // Elements 1 to 4 (index 0 unused).
    std::array<int, 5> element{};
    // Whether the map is decided at all, and its visibility.
    bool mapDecided = false;
    bool mapVisible = false;
};
CompareStates ComputeCompareStates(const CompareInputs& in);
} // namespace navigator

// What the navigator asks of the main window.
class NavigatorHost
{
public:
    virtual ~NavigatorHost() = default;
    virtual void FillCompareInputs(navigator::CompareInputs& inputs) = 0;
    // Recomputes the pan state with or without the 40-pixel margin.
    virtual void RecomputePanState(bool margin) = 0;
    // Repaints the main window at once.
    virtual void RepaintViewer() = 0;
    // The visible image area's size (the monitor in full screen).
    virtual SIZE VisibleArea() = 0;
    // The browser shows its panes; the rating then goes to its selection.
    virtual bool BrowserShown() = 0;
    virtual void RateBrowserSelection(int stars) = 0;
    // The shown file's rating in the cache record and the browser's list window.
    virtual void RatingChanged(const WCHAR* path, int stars) = 0;
    // The description window is shown (the bar then sits one height higher).
    virtual bool DescriptionShown() = 0;
};

class MiniControl : public NWindow
{
public:
    class MiniMap : public NWindow
    {
    public:
        void PreCreate(CREATESTRUCTW& cs) override;
        void OnPaint(HDC dc) override;
        LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

        NImage map;
        NImage buffer;
        MiniControl* owner = nullptr;
    };

    void PreCreate(CREATESTRUCTW& cs) override;
    void OnCreate() override;
    void OnPaint(HDC dc) override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Makes the small picture of the shown picture (not for sound, video or lists); false, with the
    // map hidden, when there is none.
    virtual bool UpdateMiniMap(bool repaint);
    // Places the navigator at the bottom right of the image area.
    virtual void UpdatePosition();
    // The compare buttons' states and the map's visibility, then the position.
    virtual void UpdateState();
    virtual bool IsMiniMapVisible() const;
    virtual void HideMiniMap();
    // Shows or hides the navigator.
    virtual void SetShown(bool shown);
    bool IsWanted() const { return wanted; }

    void SetHost(NavigatorHost* h) { host = h; }
    // Sets the zoom from the cursor's x over the slider.
    void SetZoomFromSlider(int x);
    // The star: the shown file's new rating (as NextRating), written to the file.
    void ToggleRating();

    struct Element
    {
        RECT rect{};
        int state = navigator::kNormal;
        NString tip;
    };
    const Element& ElementAt(int i) const { return elements[static_cast<size_t>(i)]; }
    static constexpr int kElements = 8;

private:
    int ElementAtPoint(POINT p) const;
    void BuildElements();
    void ShowMap(bool show);

    std::array<Element, kElements> elements{};
    NImage buttons, bar, gripper, rating;
    COLORREF backColor = RGB(240, 240, 240);
    COLORREF frontColor = RGB(200, 200, 200);
    NToolTip toolTip;
    bool tracking = false;
    bool hover = false;
    bool wanted = false;
    MiniMap mapWindow;
    NavigatorHost* host = nullptr;
};
