#pragma once
// The frame centre in a column at the right edge of the main window: it puts the shown picture into
// a template of the program's "Frames" folder (a frame, a greeting card, a shape mask, a collage or a
// 3-D transform). Above, the template groups with thumbnails that already show the user's picture;
// below, the options with the category, the background of shapes and Create, Cancel and Help. Every
// apply starts again from an untouched copy of the picture taken when the centre opened (the kept
// picture). Everything runs on the UI thread except the thumbnail loader.
#include "base/NString.h"
#include "browser/FileEntry.h"
#include "image/NImage.h"
#include "platform/winapi.h"
#include "ui/NCheckBox.h"
#include "ui/NDialog.h"
#include "ui/NScrollbar.h"
#include "ui/NWindow.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CFrameCenter
{
public:
    // The template categories, by their folder under "Frames".
    enum Category : int
    {
        kCategoryFrame = 0,
        kCategoryCard = 1,
        kCategoryShape = 2,
        kCategoryCollage = 3,
        kCategoryTransform3D = 4,
        kCategoryCount = 5
    };
    static const WCHAR* CategoryFolder(int category);
    static const WCHAR* CategoryPattern(int category);

    // The scrolling window of template groups, each template a thumbnail cell; a click applies it.
    class GroupDisplay : public NWindow
    {
    public:
        struct Item
        {
            NString path;
            RECT rect{};
            BYTE selected = 0;
        };
        struct Group
        {
            NString title;
            NString folder;
            RECT header{};
            int expanded = 1;
            std::vector<Item> items;
        };
        // Timers of the window: the hover clock and the gliding scroll.
        static constexpr UINT_PTR kHoverTimer = 2, kGlideTimer = 3;
        // Posted by the loader when a thumbnail is ready.
        static constexpr UINT kThumbnailReady = WM_USER + 73;

        GroupDisplay();
        ~GroupDisplay() override;

        void SetOwner(CFrameCenter* centre) { owner = centre; }
        void SetGrouping(int mode) { grouping = mode; }
        int Grouping() const { return grouping; }

        // Groups from the owner's lists; false without window or templates.
        bool BuildGroups();
        void GetSelectedPaths(std::vector<NString>& paths) const;
        int TemplateIndexOf(int group, int item) const;
        // The item or header under the cursor, -1 when none.
        bool HitTestItem(int& group, int& item) const;
        bool HitTestHeader(int& group) const;
        // The same at a client point.
        bool ItemAt(POINT p, int& group, int& item) const;
        bool HeaderAt(POINT p, int& group) const;
        void ClearSelection();
        // Every rectangle by the client size; with update the scroll bar follows.
        void Layout(bool update);

        const std::vector<Group>& Groups() const { return groups; }
        int ScrollOffset() const { return scrollOffset; }
        int ContentHeight() const { return contentHeight; }
        int ScrollSpeed() const { return scrollSpeed; }
        int HoverTime() const { return hoverTime; }
        int ZoomOpacity() const { return zoomOpacity; }
        bool HasZoomPicture() const { return zoomPicture.valid != 0; }

        void PreCreate(CREATESTRUCTW& cs) override;
        bool RegisterClassEx(WNDCLASSEXW& wc) override;
        void OnCreate() override;
        void OnPaint(HDC dc) override;
        void OnDestroy(WPARAM wParam, LPARAM lParam) override;
        LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    private:
        struct Look;
        void ReadLook();
        void ClampScroll();
        void Repaint();
        void DropZoom();
        void OnMouseMove(POINT p);
        void OnLeftDown(POINT p);
        void OnWheel(int delta, POINT screen);
        void OnVScroll(int code, int position);
        void OnHoverTick();
        void OnGlideTick();
        void PaintHeader(NImage& buffer, const Group& g) const;
        void PaintItem(NImage& buffer, int group, int item);
        void PaintZoom(NImage& buffer);
        bool MakeZoomPicture(int index);

        CFrameCenter* owner = nullptr;
        std::vector<Group> groups;
        int grouping = 0;
        int scrollOffset = 0, contentHeight = 0, scrollSpeed = 0;
        NScrollbar scrollBar;
        bool scrollBarMade = false;
        NImage backBuffer;
        NImage groupControls;
        std::unique_ptr<Look> look;
        HFONT itemFont = nullptr, headerFont = nullptr;
        int hoverTime = 0, zoomOpacity = 0;
        NImage zoomPicture;
        int lastGroup = -2, lastItem = -2;
    };

    // The category, the background of shapes and the buttons Create, Cancel and Help.
    class OptionsDlg : public NDialog
    {
    public:
        static constexpr int kResource = 495;
        enum Control : int
        {
            kFrames = 1008,
            kCards = 1009,
            kShapes = 1010,
            kCollages = 1011,
            kTransforms = 1012,
            kBackground = 1047,
            kCreate = 1048,
            kCancel = 1049,
            kHelp = 1051
        };

        OptionsDlg();
        ~OptionsDlg() override;
        void SetOwner(CFrameCenter* centre) { owner = centre; }
        bool Ready() const { return ready != 0; }
        // The radio item's control of a category and the reverse.
        static int ControlOfCategory(int category);
        static int CategoryOfControl(int control);
        // The marks of the radio items and the background button's state.
        bool IsMarked(int control) const;
        // What a click on the control does, as OnCommand runs it.
        void Act(int control);

        BOOL OnInitDialog() override;
        void ApplyLanguageTexts() override;
        void OnDestroy() override;
        LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
        INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    private:
        void MarkCategory(int category);
        CFrameCenter* owner = nullptr;
        NRadioItem radios[kCategoryCount];
        NButton create, cancel, background, help;
        BYTE ready = 0;
    };

    CFrameCenter();
    ~CFrameCenter();
    CFrameCenter(const CFrameCenter&) = delete;
    CFrameCenter& operator=(const CFrameCenter&) = delete;

    // True while the centre is shown.
    bool IsOpen() const { return open; }
    // Shows the centre at the right edge over the shown picture, which it keeps; open already, it
    // only lays out. True.
    bool Open(HWND owner, HINSTANCE instance);
    // Lists the current category's templates and starts the thumbnail loader.
    bool LoadTemplates();
    // Places the template display and the options in the right-hand column; false when closed.
    bool Layout();
    // Hides the centre, joins its loader and gives its margin back; false when it was closed.
    bool Close();
    // Puts the shown picture into the template of that index; false for -1 and when the user keeps
    // the edited previous result.
    bool ApplyTemplate(int index);
    // The shape template's mask over the shown picture (a fast one only on the viewer's zoomed copy),
    // or the kept picture put back before a zoom change (shapes only: a frame or card result stays).
    bool UpdateShapePreview(bool fast, bool redraw);
    bool ResetPreview();
    // Create: saves the result as a new JPEG in the tools' output folder and shows it.
    bool SaveResult();
    // The picture as it was before the centre opened, and the centre closed.
    bool Cancel();

    // With make clear the ready thumbnail or a placeholder, the index queued first; with make set
    // the thumbnail made now and stored (the loader).
    bool GetThumbnail(NImage& out, int index, bool make);
    // The template put onto a picture for a thumbnail; false when the picture stays as it was.
    static bool ApplyTemplateToImage(NImage& picture, const NImage& templatePicture, int category);
    // The photo's place in a rectangle (inclusive left, top, right, bottom): its width spans the
    // rectangle, its height by the picture's aspect, or the other way round when that falls short;
    // the result's right and bottom are exclusive.
    static RECT PlacePhoto(const RECT& inclusive, int pictureWidth, int pictureHeight);
    // The window of a frame template: the box of its fully transparent pixels (32 bits) or of its
    // magenta ones (others); empty when it has none.
    static RECT FrameWindow(const NImage& frame);

    int Category() const { return category; }
    void SetCategory(int value);
    int CellSize() const { return cellWidth; }
    const std::vector<FileEntry>& Templates() const { return templates; }
    const std::vector<NString>& GroupNames() const { return groupNames; }
    std::vector<int> QueuedRequests() const;
    bool LoaderRunning() const { return loader.joinable(); }
    bool StopRequested() const { return stopLoader.load(); }
    // Made at the first use: windows need the application object, which a centre may outlive or
    // predate (the viewer's and the loader's tests hold one without it).
    GroupDisplay& Display();
    OptionsDlg& Options();
    const NImage& KeptPicture() const { return kept; }
    HWND ParentWindow() const { return parent; }
    // Called by the loader before it makes a thumbnail, for the tests of the loader's lifetime.
    void SetLoaderObserverForTesting(std::function<void(int)> observer) { loaderObserver = std::move(observer); }

    void StartLoaderThread();
    void StopLoaderThread();

private:
    void LoaderLoop(HWND window);
    void ClearLists();
    NString CategoryFolderPath() const;
    void RestoreKept();
    void ApplyFrame(const WCHAR* path);
    void ApplyDocument(const WCHAR* path);
    void FitZoomToWorkArea();
    void MaskTarget(NImage& target, COLORREF background);

    bool open = false;
    HWND parent = nullptr;
    HINSTANCE instance = nullptr;
    NImage kept, keptZoomed, working;
    int category = kCategoryCard;
    int cellWidth = 112, cellHeight = 112;
    std::vector<FileEntry> templates;
    std::vector<std::unique_ptr<NImage>> thumbnails;
    std::vector<NString> groupNames;
    std::vector<int> requests;
    mutable std::mutex lock;
    std::thread loader;
    std::atomic<bool> stopLoader{false};
    std::mutex wakeLock;
    std::condition_variable wake;
    std::function<void(int)> loaderObserver;
    std::unique_ptr<GroupDisplay> display;
    std::unique_ptr<OptionsDlg> options;
};
