#pragma once
// The program's one top-level window. It owns every permanent child window and service object of
// the interface: the bars and menus, the tab control with its tool bars, the viewer's auxiliary
// windows, the browser, the thumbnail cache, the editors, the frame centre, the adjustment panel,
// the transition renderer, the overlay and intro windows. Its children are built and torn down as a
// pair whenever the skin or the language changes.
#include "app/AppMessages.h"
#include "app/CDropTarget.h"
#include "app/MainWindowInput.h"
#include "app/MyMainTabCtrl.h"
#include "app/MyStatusBar.h"
#include "app/ThumbnailBar.h"
#include "app/VideoControls.h"
#include "base/NString.h"
#include "browser/BrowserCacheWorkers.h"
#include "browser/BrowserFrame.h"
#include "browser/CBrowserCache.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "editor/NUndoHistory.h"
#include "editor/quickfix/CEditQuickFixHandler.h"
#include "editor/quickfix/QuickFixHost.h"
#include "effects/CFrameCenter.h"
#include "effects/CImageAdjust.h"
#include "exchange/UploadHandler.h"
#include "fileops/MediaOpening.h"
#include "image/NImage.h"
#include "media/MediaWindows.h"
#include "tools/wizard/WizardFileList.h"
#include "fileinfo/DescriptionStrip.h"
#include "ui/NReBar.h"
#include "ui/NToolTip.h"
#include "ui/NWindow.h"
#include "ui/NWindowLayered.h"
#include "ui/NotifyPopups.h"
#include "viewer/FullScreenImageControls.h"
#include "viewer/HoverControl.h"
#include "viewer/MiniControl.h"
#include "viewer/ModernMenu.h"
#include "viewer/MyMainMenu.h"
#include "viewer/AnimationBar.h"
#include "viewer/TransitionRenderer.h"
#include "viewer/ViewerFolderList.h"
#include "viewer/ViewerPainter.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Overlapped with caption, system menu, thick frame, minimise and maximise boxes, clipping children
// and siblings; not visible until the start-up shows it.
inline constexpr DWORD kMainWindowStyle = 0x06CF0000;
// The smallest size the user can give the visible window, in pixels (not scaled by the DPI).
inline constexpr int kMainWindowMinWidth = 900;
inline constexpr int kMainWindowMinHeight = 500;

// The main window's timers.
enum MainWindowTimer : UINT_PTR
{
    kTimerSlideShow = 1,
    kTimerAnimation = 2,
    kTimerFullScreenIdle = 3,
    kTimerAudioPosition = 5,
    kTimerQuickFix = 7,
    kTimerAnimationMouse = 8,
    kTimerAudioMouse = 10,
    kTimerSlideShowPanZoom = 12,
    kTimerHoverFade = 13,
    kTimerHoverWatch = 14,
    kTimerMonitorCopyFade = 15
};

class MyMainWindow;

// What the viewer's folder list asks of the main window's browser and thumbnail cache.
class MainWindowFolderListHost final : public ViewerFolderListHost
{
public:
    explicit MainWindowFolderListHost(MyMainWindow& window) : window(window) {}
    bool IsBrowserOpen() override;
    bool FindCachedDateAndRating(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size, FILETIME& date,
                                 BYTE& rating) override;
    void StopListReaders() override;

private:
    MyMainWindow& window;
};

class MyMainWindow : public NWindow,
                     public ViewerPaintHost,
                     public MediaHost,
                     public ObjectEditorHost,
                     public QuickFixHost
{
public:
    MyMainWindow();
    ~MyMainWindow() override;

    void PreCreate(CREATESTRUCTW& cs) override;
    bool RegisterClassEx(WNDCLASSEXW& wc) override;
    void OnCreate() override;
    void OnPaint(HDC dc) override;
    void OnSize(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The drop-downs and tool tips of the tool bars and the content list's notifications
    // (app/MainWindowNotify.cpp).
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;

    // The skinned children, built and torn down as a pair (destroy, then create).
    void CreateChildWindows();
    void DestroyChildWindows();
    // Every display monitor in the system's order.
    void RefreshMonitorList();
    // The size of the monitor nearest to the window and of its work area.
    void ReadMonitorMetrics();
    // Stops the presentation thread, destroys the presentation windows and drops their picture;
    // unless asked to stay, a shown video is reloaded.
    void ClosePresentationWindow(bool stay);
    // Each overlay thread that runs is asked to stop and joined.
    void StopOverlayThreads();
    // The keys, the mouse in the image area, the wheel and the gestures; true (with the result)
    // when the message was taken, else it goes on to the default routing.
    bool OnInput(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Every menu choice, accelerator, button and posted command: offered in order to the handlers
    // that may take it, then run by its family.
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The mode switch between the browser and the viewer (40139).
    void SwitchMode();
    // Next, previous, first and last file, through the browser's list while it is open.
    void Navigate(UINT command);
    // The overlays over a frozen copy of the window while it changes what it shows
    // (app/MainWindowOverlays.cpp): the busy ring of a load, the fade of a mode switch or folder
    // load, the slideshow's drifting copy in full screen, and the monitor copy after full screen.
    void ShowBubblesOverlay();
    void ShowFadeOutOverlay() override;
    void ShowSlideShowOverlay();
    void ShowMonitorCopyFade();
    void StopBubblesOverlay();
    void StopFadeOverlay();
    void StopSlideShowOverlay();
    // Joins the overlay threads that ended on their own; the overlay goes once none runs.
    void OnOverlayDone();
    // The hover zones of the image area as the window is now.
    HoverZones CurrentHoverZones() const;

    // The view, zoom, compare and playback commands (app/MainWindowViewCommands.cpp) and the
    // editing commands (app/MainWindowEditCommands.cpp); true when the command was theirs.
    bool RunViewCommand(UINT id);
    bool RunEditCommand(UINT id);
    // The endings the commands share.
    void ZoomApply();
    void ViewRefresh();
    void CompareTail();
    void ViewerFirst();
    void PictureChanged();
    void SidePanelTail();
    // The branches of RunEditCommand.
    void UndoStep(UINT id);
    void RunClipboardCommand(UINT id);
    void RunOneClickEffect(UINT id);
    void SelectQuickFixTool(UINT id);
    void RunEffectBrowser();
    // The resize, canvas, blur, sharpen and shear dialogs, in the viewer.
    void RunPictureDialog(UINT id);
    void ToggleSidePanel(UINT id);
    void CheckPhotoContent();
    // Opens the presentation window on a monitor; the monitor it shows on, null while closed.
    void OpenPresentationWindow(HMONITOR monitor);
    bool IsPresentationWindowOpen() const { return presentationMonitor != nullptr; }
    // Whether the window is one of the main tab control's tool bars; a drop-down button's pop-up
    // (app/MainWindowNotify.cpp), true when the button has one.
    bool IsMainToolBar(HWND window);
    bool OnToolBarDropDown(HWND bar, UINT button);
    // The photo backups of the shown file under the tool bar's button 40880: restoring one, the
    // original, or removing them; the file is reloaded afterwards.
    void ShowBackupMenu(HWND bar);
    // After a choice of the backup menu: the shown file's thumbnail record and entry renewed, the
    // file shown again.
    void RefreshAfterBackupChoice(const NString& path);
    // The slideshow menu below the tool bar's button 40132, or below the anchor window; its choice,
    // 0 when dismissed, is sent to the window (app/PlayerMenus.cpp).
    bool ShowSlideShowMenu(HWND anchor, bool fromToolBar);
    HMONITOR PresentationMonitor() const { return presentationMonitor; }

    // The monitor metrics of ReadMonitorMetrics and the list of RefreshMonitorList.
    int MonitorWidth() const override { return monitorWidth; }
    int MonitorHeight() const override { return monitorHeight; }
    int WorkAreaWidth() const { return workAreaWidth; }
    int WorkAreaHeight() const { return workAreaHeight; }
    const std::vector<HMONITOR>& Monitors() const { return monitors; }

    // Members in the order of their construction.
    MyStatusBar statusBar;
    MyMainMenu menuBar;
    NImage menuBarImage;
    ModernMenu modernMenu;
    MyMainTabCtrl tabCtrl;
    HGDIOBJ gdiObjects[3] = {};
    NImage viewerImages[5];
    DWORD viewerValues[2] = {};
    RECT viewerRecord{};
    NReBar reBar;
    DescriptionStrip descriptionWindow;
    NImageWindow descriptionImage;
    MiniControl navigator;
    ThumbnailBar thumbnailBar;
    BrowserFrame browser;
    // The chosen files of a running tool wizard.
    WizardFileList wizardFiles;
    // The upload list and mode the e-mail tool fills for its share targets.
    UploadHandler uploads;
    CBrowserCache thumbnailCache;
    // What the cache stops while it rewrites its store.
    BrowserCacheWorkers cacheWorkers{browser};
    // Registered with the folder list from the window's creation to its destruction.
    MainWindowFolderListHost folderListHost{*this};
    CEditQuickFixHandler quickFixEditor;
    CEditObjectsHandler objectEditor;
    CFrameCenter frameCenter;
    CImageAdjust imageAdjust;
    // The presentation's pictures and text, and the lock the viewer's painting takes.
    NImage presentationImage;
    std::recursive_mutex mainLock;
    NString presentationText;
    NImage presentationPicture;
    TransitionRenderer transitionRenderer;
    RECT viewerDrawRecords[3] = {};
    int viewerDrawValue = 18;
    std::vector<RECT> viewerDrawRects;
    NImage viewerDrawImages[3];
    int monitorWidth = 0;
    int monitorHeight = 0;
    int workAreaWidth = 0;
    int workAreaHeight = 0;
    std::vector<HMONITOR> monitors;
    NImage videoImages[2];
    VideoControls videoControls;
    RECT fullScreenRect{};
    NString fullScreenText;
    FullScreenImageControls fullScreenControls;
    HoverControl hoverTop;
    HoverControl hoverLeft;
    HoverControl hoverRight;
    NImage hoverBorderTopImage;
    NImage fullScreenControlsImage;
    ULONGLONG hoverWatch[2] = {};
    DWORD hoverWatchState = 0;
    NImage previewImages[2];
    std::mutex previewLock;
    std::vector<RECT> previewItems;
    NImageWindow previewWindow;
    NImage previewWindowImage;
    int previewValue = 0;
    NImage previewImage;
    // The two overlay windows over a frozen copy of the screen, their alpha and threads (bubbles,
    // fade, slideshow). The threads read the alpha and the stop flag on every frame.
    NWindowLayered overlayWindows[2];
    NImage overlayImages[2];
    std::atomic<int> overlayAlpha{0};
    std::atomic<bool> overlayStopRequested{false};
    // Set by every paint of the window: the busy ring ends once the window has painted what it
    // now shows, also when no fit of the picture was pending.
    std::atomic<bool> overlayPaintSeen{false};
    // Set by a thread that ends on its own, just before its last message.
    std::atomic<bool> overlayFinished[3] = {};
    HANDLE overlayThreads[3] = {};
    HFONT descriptionFont = nullptr;
    NIntroWindow2 introWindow;
    NPointingArrow2 pointingArrows[4];
    // The window background of the skin.
    bool backgroundImage = false;
    COLORREF backgroundStart = RGB(255, 255, 255);
    COLORREF backgroundEnd = RGB(255, 255, 255);
    // The players' windows of a shown video or sound.
    VideoWindow videoWindow;
    AudioPlayerWindow audioPlayer;
    // The viewer's painting on the pictures above: viewerImages holds the shadow and background
    // skin pictures, the back buffer, the zoomed copy and the compare picture.
    ViewerPainter painter;

    // What the viewer's painting needs of the window.
    HWND PaintWindow() const override { return hwnd; }
    int MainTab() const override;
    HFONT TabFont() const override;
    HFONT DescriptionFont() const override { return descriptionFont; }
    COLORREF ViewBackColor() const override;
    void UpdateStatusText() override;
    void UpdatePanState() override;
    const AnimationBar* ShownAnimation() const override;
    bool LoadCachedThumbnail(const FileEntry& entry, NImage& thumbnail) override;
    int HoverStripAlpha(int side) const override { return side == 0 || side == 1 ? hoverAlpha[side] : 0; }
    bool GroupedNeighbours(const WCHAR* path, NString& previous, NString& next) override;
    bool HasVideoWindow() const override { return videoWindow.Window() != nullptr; }
    void PlaceVideoWindow(const RECT& target) override { videoWindow.PlaceOn(target); }

    // What opening and closing media needs of the window and the application.
    NUndoHistory& UndoHistory() override;
    // What the object editor needs of the window.
    bool EditTabSelected() override;
    void RefreshAfterObjectChange(bool repaint) override;
    void PanView(int dx, int dy) override;
    bool PastePictureObject() override;
    void RefreshAfterFlatten() override;
    // What the quick-fix editor needs of the window.
    EditObjectList* DrawingObjects() override;
    bool RefreshAfterPictureChange(bool refreshCommands) override;
    void DropCachedDisplayImage() override;
    bool BrowserShowing() override;
    void SetViewZoom(float zoom, bool resizeWindow) override;
    bool PanPicture(int dx, int dy) override;
    void UpdateViewPanState() override;
    void FitWindowToPicture(int width, int height) override;
    bool AddPictureObject(const NImage& picture, const RECT& rect) override;
    int ShownFileKind() override;
    void CloseAnimation() override;
    CEditObjectsHandler& ObjectEditor() override { return objectEditor; }
    CEditQuickFixHandler& QuickFixEditor() override { return quickFixEditor; }
    CImageAdjust& ImageAdjust() override { return imageAdjust; }
    CFrameCenter& FrameCenter() override { return frameCenter; }
    TransitionRenderer& Renderer() override { return transitionRenderer; }
    AnimationBar& Animation() override;
    MiniControl& Navigator() override { return navigator; }
    MyDescriptionWindow& Description() override { return descriptionWindow; }
    VideoWindow& Video() override { return videoWindow; }
    AudioPlayerWindow& Audio() override { return audioPlayer; }
    ViewerPainter& Painter() override { return painter; }
    void ShowBusyOverlay() override;
    void ComputeWinSize(int width, int height) override;
    void PositionBorderLines() override;
    int CurrentMainTab() override { return MainTab(); }
    void SelectMainTab(int tab) override;
    // Every part's command and button states for the current state.
    void UpdateCommandStates() override;
    void SetLargeIcon(HICON icon) override { NWindow::SetIconLarge(icon); }
    bool OpenFileOrList(const WCHAR* path, WCHAR* error, int capacity, bool preview, bool quiet) override;
    void StopBackgroundMusic() override;
    bool BrowserOpen() override { return browser.IsOpen(); }
    void ReopenBrowserHere() override;
    UINT TrackMenu(HMENU menu, int x, int y) override;
    void FocusBrowserFile(const WCHAR* path) override;
    void RefreshBrowser(bool fileInfo) override;
    void ShowNotify(const char* pictureName) override;
    void FollowThumbnail(const WCHAR* oldPath, const FILETIME& lastWrite, ULONGLONG size,
                         const WCHAR* newPath) override;
    void ForgetThumbnail(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size) override;
    void SetThumbnailLocation(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size,
                              const WCHAR* location) override;
    void RestartBrowserLoader() override;
    void ShownFileRenamed() override;
    bool BrowserPanesShown() override { return browser.IsOpen() && browser.IsShowing(); }
    void BrowserSelection(std::vector<NString>& paths) override;
    bool FolderTreeHasFocus() override;
    void OpenHelpTopic(const WCHAR* topic) override;

private:
    enum OverlayKind
    {
        kOverlayBubbles = 0,
        kOverlayFade = 1,
        kOverlayShake = 2
    };
    // The steps the overlays share: stop a kind, copy the screen into the overlay window, start a
    // kind's thread over it.
    void StopOverlay(OverlayKind kind);
    bool LayOverlayWindow(const RECT& source, const NImage& picture);
    void StartOverlay(OverlayKind kind, LPTHREAD_START_ROUTINE routine);
    bool OverlayRunning() const;
    bool SlideShowOverlayInstead();
    bool TransitionOverlaysWanted() const;
    void OverlayEnded(OverlayKind kind);
    static DWORD WINAPI OverlayFadeThread(LPVOID window);
    static DWORD WINAPI OverlayBubblesThread(LPVOID window);
    static DWORD WINAPI OverlayShakeThread(LPVOID window);

    void OnClose();
    LRESULT OnHandOver(const COPYDATASTRUCT* block);
    void BringToFront();
    LRESULT OnContextMenu(POINT screen);
    void TrackContextMenu(HMENU menu, POINT screen);
    void ReloadSkin();
    void OnTrayIcon(UINT mouseMessage);
    void ShowWelcomePointers();
    void OnIntroClosed(WPARAM showAgain, const WCHAR* name);
    void OnTimer(UINT_PTR id);
    // The hover controls' timers 13 and 14.
    void OnInputTimer(UINT_PTR id);
    // The steps of OnCommand before the switch; true when one took the command.
    bool OfferCommand(UINT id, UINT code, HWND control, LRESULT& result);
    bool RunFileCommand(UINT id);
    bool RunViewModeCommand(UINT id);
    // The commands that start a tool wizard.
    bool RunToolCommand(UINT id);
    // The e-mail and share tool, then the upload of what it prepared for a share target.
    void RunEmailFilesTool(UINT id);
    void ShowFileAt(int index);
    void SaveShownFile();
    // Shows or hides the rebar's tool bands, moving the top of the image area with them.
    void ShowToolBands(bool show);

    // Set while the mode switch rearranges the windows.
    bool switchingMode = false;

    // The branches of OnInput.
    bool OnKeyInput(UINT key, LPARAM flags);
    void OnMouseMoveInput(WPARAM keys, LPARAM point);
    // A click in one of the hover zones; true when a zone took it.
    bool OnZoneClick(LPARAM point, bool doubleClick);
    void OnWheelInput(WPARAM wParam, LPARAM lParam);
    bool OnGestureInput(LPARAM lParam);
    // Records the cursor entering or leaving a zone and starts the fade of its control.
    void SetHoverZone(int zone, bool inside);

    // The width of the top hover control's picture, the zones the cursor is in, the controls'
    // fade (left, right, top, bottom) and the alphas last given to the first three.
    int hoverTopWidth = 0;
    bool hoverZoneInside[kZoneCount] = {};
    bool hoverInside[4] = {};
    int hoverAlpha[4] = {};
    int hoverApplied[3] = {};
    WheelAccumulator wheel;
    POINT gesturePoint{};
    LONG gestureDistance = 0;

    CDropTarget* dropTarget = nullptr;

    HMONITOR presentationMonitor = nullptr;
    // The browser was showing when the adjustment panel, or the frame centre, was opened.
    bool adjustPanelFromBrowser = false;
    bool frameCenterFromBrowser = false;
};

// The viewer's background: the setting "ViewerClrBackground" when
// "ViewerUseBackgroundColorInsteadOfSkinColor" is set, else the skin's "AppViewerBackColor".
COLORREF GetViewerBackColor();
// The background colour of the current display mode: full screen black, the browser and the viewer
// their own setting when it is used, else their skin colour.
COLORREF GetViewBackColor();
// A zooming, fading notice with the skin picture of that name, confirming an action.
void ShowFadingNotify(const char* pictureName);
// Copies the screen rectangle into the picture (32 bits, filled first, alpha 255), with the main
// window in it even while it is left out of captures; false for a rectangle of 20 pixels or less.
bool CopyScreenForOverlay(NImage& picture, const RECT& source, COLORREF fill, HWND mainWindow);
