// The main window: its class, its creation and destruction, its skinned children and its size.
#include "app/MyMainWindow.h"

#include "app/AppState.h"
#include "app/CubraNetHandler.h"
#include "app/MainWindowChrome.h"
#include "app/MainWindowFrameCenter.h"
#include "app/MainWindowMedia.h"
#include "app/MyApplication.h"
#include "app/ProgramSteps.h"
#include "app/SlideShow.h"
#include "app/SystemTray.h"
#include "app/ViewerGeometry.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/MenuTexts.h"
#include "browser/FolderHistory.h"
#include "fileops/MediaOpening.h"
#include "fileops/OpenFileDialog.h"
#include "imagefile/NImageFile.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Path.h"
#include "platform/shell/NotifyIcon.h"
#include "platform/user/SystemInfo.h"
#include "ui/DpiHelpers.h"
#include "ui/NMenuBar.h"
#include "ui/NSkin.h"
#include "tools/creative/UploadFiles.h"
#include "ui/NWinApp.h"
#include "ui/NWinException.h"
#include "viewer/FullScreen.h"
#include "viewer/ViewerFolderList.h"

#include <chrono>

namespace
{
// The skin pictures of the three hover controls: kind, border, symbol.
struct HoverPictures
{
    int kind;
    const WCHAR* border;
    const WCHAR* symbol;
};
// The rows run in step with the hovers array in CreateChildWindows: row 0 goes to hoverTop, row 1
// to hoverLeft, row 2 to hoverRight. Reordering one without the other gives a control the wrong
// kind and pictures.
constexpr HoverPictures kHoverPictures[] = {
    {HoverControl::kTop, u"HoverBorderTop", u"HoverZoomTop"},
    {HoverControl::kLeft, u"HoverBorderLeft", u"HoverArrowLeft"},
    {HoverControl::kRight, u"HoverBorderRight", u"HoverArrowRight"},
};

constexpr DWORD kBorderLineStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | SS_BLACKFRAME;
// RBBS_BREAK starts each band on a new row, so the menu sits above the tab control and their
// heights add up in ImageAreaMargins.top.
constexpr DWORD kBandStyle = RBBS_BREAK | RBBS_VARIABLEHEIGHT | RBBS_NOGRIPPER;

// Handed to RegisterWindowClass as the callback that fills in the class. CS_DBLCLKS is what makes
// Windows send double-click messages at all. With a null brush the system erases nothing, so
// painting must cover the whole client area, and with a null class cursor the window has to set
// the cursor itself.
void CompleteMainWindowClass(WNDCLASSEXW& wc)
{
    wc.style = CS_DBLCLKS;
    wc.hbrBackground = nullptr;
    wc.hCursor = nullptr;
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hIconSm = LoadIconW(nullptr, IDI_APPLICATION);
}

// The LPARAM carries the address of the caller's vector, which therefore has to live until
// EnumDisplayMonitors returns. Returning FALSE would end the enumeration after the first monitor.
BOOL CALLBACK AppendMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
    return TRUE;
}

// The height of a band's child: the high word of the tool bar's button size.
int ButtonHeight(HWND toolBar) { return HIWORD(SendMessageW(toolBar, TB_GETBUTTONSIZE, 0, 0)); }

// Takes the handle by reference so that it is null afterwards, which makes a second call do
// nothing.
void DestroyBorderLine(HWND& line)
{
    if (line)
        DestroyWindow(line);
    line = nullptr;
}
} // namespace

COLORREF GetViewerBackColor()
{
    if (AppSettings.ViewerUseBackgroundColorInsteadOfSkinColor)
        return static_cast<COLORREF>(AppSettings.ViewerClrBackground);
    return SkinColour(u"AppViewerBackColor");
}

bool MainWindowFolderListHost::IsBrowserOpen()
{
    return window.browser.IsOpen();
}

void MainWindowFolderListHost::StopListReaders()
{
    // The workers read FileList and SubfolderList without a lock: they must not outlive them.
    window.browser.StopThumbnailThread();
    window.browser.StopLoaderThread();
}

// The result goes out through date and rating, which are left untouched when no record matches the
// path, write time and size.
bool MainWindowFolderListHost::FindCachedDateAndRating(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size,
                                                       FILETIME& date, BYTE& rating)
{
    CBrowserCache& cache = window.thumbnailCache;
    // Held across the search and both reads: the record number is only an index into the cache,
    // and another thread could change what it points at once the lock is released.
    std::lock_guard hold(cache.Lock());
    int record = 0;
    if (!cache.FindRecord(path, lastWrite, size, record))
        return false;
    date = cache.GetRecordDate(record);
    rating = cache.GetRecordRating(record);
    return true;
}

// Members are constructed in the order of their declaration, and painter is declared after all the
// members named here. Moving it up in the class would hand it parts that are not yet constructed.
MyMainWindow::MyMainWindow()
    : painter(*this, ViewerPaintParts{viewerImages[0], viewerImages[1], viewerImages[2], viewerImages[3],
                                      viewerImages[4], hoverBorderTopImage, backgroundImage, backgroundStart,
                                      backgroundEnd, transitionRenderer, quickFixEditor, objectEditor, frameCenter,
                                      imageAdjust, navigator, descriptionWindow})
{
}

// Repeats the essential parts of OnDestroy for a window whose teardown did not run. After a normal
// teardown dropTarget and MainHwnd are already null, so those branches are skipped.
MyMainWindow::~MyMainWindow()
{
    // Comes first because the overlay threads read this object's members, such as the alpha and
    // the stop flag, on every frame.
    StopOverlayThreads();
    // A window that outlives the message loop goes with its object after this destructor, where
    // its own teardown no longer runs: the drop target's registration and reference go here.
    if (dropTarget)
    {
        // The handle may be stale by now, so the registration is revoked only while the window
        // still exists; the reference is released either way.
        if (hwnd && IsWindow(hwnd))
            RevokeDragDrop(hwnd);
        dropTarget->Release();
        dropTarget = nullptr;
    }
    // The file lists of a window whose teardown did not run (the loop ended with the window still
    // there) go with it, once the browser's workers no longer read them.
    browser.StopLoaderThread();
    browser.StopThumbnailThread();
    // Must stay behind the two stops above, since the loader and thumbnail workers read these
    // lists without a lock.
    FreeFileLists();
    if (MainHwnd && MainHwnd == hwnd)
        MainHwnd = nullptr;
    // Cleared only if this window is still the registered host, so a host set by someone else in
    // the meantime is kept.
    if (CurrentMediaHost() == this)
        SetMediaHost(nullptr);
    RegisterMediaWindowHost(nullptr);
}

// Both fields are overwritten whatever the caller put there, before the base class sees the
// structure. The style has no WS_VISIBLE bit, so the window starts hidden, a state OnSize relies
// on.
void MyMainWindow::PreCreate(CREATESTRUCTW& cs)
{
    cs.style = static_cast<LONG>(kMainWindowStyle);
    cs.lpszClass = kMainWindowClass;
    NWindow::PreCreate(cs);
}

bool MyMainWindow::RegisterClassEx(WNDCLASSEXW& wc)
{
    return RegisterWindowClass(wc, u"Failed to register Window Class", CompleteMainWindowClass);
}

// Publishes the handle and the hosts first, so that the parts created later can already reach the
// window, then starts the services and builds the children. OnDestroy undoes this, and each
// program step is noted once the work it names is done.
void MyMainWindow::OnCreate()
{
    MainHwnd = hwnd;
    SetMediaHost(this);
    RegisterMediaWindowHost(this);
    // The history is read from its store only when the dialog asks with load set; otherwise the
    // list already in memory is returned.
    SetOpenDialogFolderHistory(
        [](bool load)
        {
            if (load)
                LoadFolderHistory();
            return FolderHistory;
        });
    // The host keeps the addresses of members of this window, so OnDestroy has to withdraw it
    // before the object goes.
    SetToolWizardHost(ToolWizardHost{hwnd, &browser, &wizardFiles, nullptr});
    SetMainUploadList(&uploads);
    RegisterFrameCenterHost(true);
    NoteProgramStep(ProgramStep::MainWindowHandleSet);

    GdiplusStartupInput startup;
    // The output argument may be null because the default startup input leaves GDI+'s own
    // background thread enabled. The token is kept for the matching GdiplusShutdown in OnDestroy.
    GdiplusStartup(&GdiplusToken, &startup, nullptr);
    NoteProgramStep(ProgramStep::GdiplusStarted);

    // The setters keep copies of the icons.
    if (HICON small = static_cast<HICON>(LoadImageW(InstanceHandle, MAKEINTRESOURCEW(400), IMAGE_ICON, 16, 16, 0)))
    {
        SetIconSmall(small);
        DestroyIcon(small);
    }
    if (HICON large = static_cast<HICON>(LoadImageW(InstanceHandle, MAKEINTRESOURCEW(400), IMAGE_ICON, 48, 48, 0)))
    {
        SetIconLarge(large);
        DestroyIcon(large);
    }
    NoteProgramStep(ProgramStep::WindowIconsSet);

    // The new object starts with one reference that belongs to this window; RegisterDragDrop takes
    // its own. If registration fails, the creator's reference is dropped at once and the null
    // pointer tells the later teardown that there is nothing to release.
    dropTarget = new CDropTarget(hwnd);
    if (FAILED(RegisterDragDrop(hwnd, dropTarget)))
    {
        dropTarget->Release();
        dropTarget = nullptr;
    }
    NoteProgramStep(ProgramStep::DropTargetRegistered);

    // Set before Open so that the cache can already stop the browser's workers whenever it
    // rewrites its store.
    thumbnailCache.SetWorkerControl(&cacheWorkers);
    thumbnailCache.Open();
    SetViewerFolderListHost(&folderListHost);
    NoteProgramStep(ProgramStep::ThumbnailCacheOpened);
    if (TheApplication)
    {
        TheApplication->photoBackUps.Load();
        // The callback captures this window while the list belongs to the application object, so
        // OnDestroy resets it to null.
        TheApplication->photoBackUps.afterChoice = [this](const NString& path) { RefreshAfterBackupChoice(path); };
    }
    NoteProgramStep(ProgramStep::PhotoBackUpsLoaded);
    ReadMonitorMetrics();
    NoteProgramStep(ProgramStep::MonitorMetricsRead);
    CreateChildWindows();
    NoteProgramStep(ProgramStep::ChildWindowsCreated);

    quickFixEditor.SetHost(this);
    SetQuickFixHost(this);
    quickFixEditor.SetInstance(InstanceHandle);
    quickFixEditor.LoadCursors(InstanceHandle);
    quickFixEditor.SelectTool(0, false);
    objectEditor.SetHost(this);
    objectEditor.LoadCursors(InstanceHandle);
    objectEditor.SelectTool(0, false, true);
    NoteProgramStep(ProgramStep::EditorsSetUp);
    ChannelViewMode = 0;
    NoteProgramStep(ProgramStep::ChannelViewReset);

    // The four lines are created with no size; OnSize calls PositionBorderLines whenever the
    // window's size changes.
    for (HWND* line : {&BorderLineLeft, &BorderLineRight, &BorderLineTop, &BorderLineBottom})
        *line = CreateWindowExW(0, u"STATIC", u"", kBorderLineStyle, 0, 0, 0, 0, hwnd, nullptr, InstanceHandle,
                                nullptr);
    NoteProgramStep(ProgramStep::BorderLinesCreated);
}

// Runs at creation and again after DestroyChildWindows when the children are rebuilt. It adds the
// bar heights to ImageAreaMargins.top, so calling it twice without the destroy step in between
// would push the image area down a second time.
void MyMainWindow::CreateChildWindows()
{
    // Read again on every build because a new skin can change the picture flag and both gradient
    // colours.
    backgroundImage = SkinInt(u"AppBackUseImage") == 1;
    backgroundStart = SkinColour(u"AppBackGradientColorStart");
    backgroundEnd = SkinColour(u"AppBackGradientColorEnd");

    statusBar.Create(hwnd);
    if (AppSettings.ViewerShowMiniaturesBar)
        thumbnailBar.Create(hwnd, u"ThumbnailBar", WS_CHILD | WS_BORDER);
    reBar.Create(hwnd);
    reBar.ModifyStyle(RBS_BANDBORDERS | RBS_VERTICALGRIPPER, 0);

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    // The screen DC is needed only for the DPI and is released right after. At 96 DPI the sum is
    // (24 * 96 + 36) / 72 = 2340 / 72, which integer division makes 32, so lfHeight becomes -32.
    // The minus sign asks for a character height rather than a cell height.
    HDC screen = GetDC(nullptr);
    // 24 points at the desktop's vertical DPI, rounded as MulDiv rounds.
    font.lfHeight = -((24 * GetDeviceCaps(screen, LOGPIXELSY) + 36) / 72);
    ReleaseDC(nullptr, screen);
    font.lfWeight = FW_NORMAL;
    font.lfItalic = FALSE;
    font.lfUnderline = FALSE;
    font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    // DestroyChildWindows leaves this font alone, so a rebuild finds the previous one here and
    // must free it before the handle is overwritten.
    if (descriptionFont)
        DeleteObject(descriptionFont);
    descriptionFont = CreateFontIndirectW(&font);

    // The classic menu: one button per top-level item, its texts from the language.
    menuBar.Create(reBar.GetHwnd());
    HMENU menu = LoadMenuW(InstanceHandle, u"THEMENU");
    menuBar.SetMenuHandle(menu);
    if (menu && AppSettings.GeneralOwnerdrawnMenu)
        SetMenuOwnerDraw(menu, true);
    if (menu)
        ApplyMainMenuTexts(menu);
    // Follows the owner-draw and text steps so that the buttons are built from the finished menu.
    // The button height below is measured only after this.
    menuBar.SetMenu();
    const int menuHeight = ButtonHeight(menuBar.GetHwnd());
    ImageAreaMargins.top += menuHeight;

    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    REBARBANDINFOW band{};
    band.cbSize = sizeof(band);
    band.fMask = RBBIM_STYLE | RBBIM_COLORS | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_HEADERSIZE | RBBIM_BACKGROUND;
    band.fStyle = kBandStyle;
    band.clrFore = GetSysColor(COLOR_BTNFACE);
    band.clrBack = GetSysColor(COLOR_BTNFACE);
    band.hwndChild = menuBar.GetHwnd();
    // Equal minimum and maximum fix the band at one menu button's height.
    band.cyMinChild = static_cast<UINT>(menuHeight);
    band.cyMaxChild = static_cast<UINT>(menuHeight);
    band.cxHeader = 5;
    NSkin* skin = CurrentSkin();
    // As wide as the primary screen, so the gradient spans a window maximised there. The height is
    // at least 1 because a bitmap cannot be zero pixels high, and without a skin the band gets no
    // picture.
    band.hbmBack = skin ? skin->CreateGradientBitmap(screenWidth, std::max(1, menuHeight),
                                                     SkinColour(u"MenuBackgroundGradientLeftColor"),
                                                     SkinColour(u"MenuBackgroundGradientRightColor"), 0)
                        : nullptr;
    // Index -1 appends, so the order of the two InsertBand calls decides that the menu row comes
    // above the tabs.
    reBar.InsertBand(-1, &band);

    tabCtrl.Create(reBar.GetHwnd(), u"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    // Comes before TabHeight is asked for, since the band's size and the image area's margin are
    // both taken from it.
    tabCtrl.Initialize();
    REBARBANDINFOW tabBand{};
    tabBand.cbSize = sizeof(tabBand);
    tabBand.fMask = RBBIM_STYLE | RBBIM_COLORS | RBBIM_CHILD | RBBIM_CHILDSIZE;
    tabBand.fStyle = kBandStyle;
    tabBand.clrFore = GetSysColor(COLOR_BTNTEXT);
    tabBand.clrBack = GetSysColor(COLOR_BTNFACE);
    tabBand.hwndChild = tabCtrl.GetHwnd();
    tabBand.cyMinChild = static_cast<UINT>(tabCtrl.TabHeight());
    tabBand.cyMaxChild = static_cast<UINT>(tabCtrl.TabHeight());
    reBar.InsertBand(-1, &tabBand);
    // With a menu height of 24 and a tab height of 90, for example, the top margin has grown by 24
    // + 90 = 114 pixels at this point.
    ImageAreaMargins.top += tabCtrl.TabHeight();
    tabCtrl.SelectTab(MyMainTabCtrl::kTabCommon);

    descriptionWindow.Create(hwnd, nullptr, WS_CHILD | WS_BORDER);
    descriptionWindow.onFileChanged = [this] { browser.RefreshFileInfo(); };
    navigator.Create(hwnd, nullptr, WS_CHILD);

    hoverWatch[0] = hoverWatch[1] = 0;
    hoverWatchState = 0;
    if (skin && skin->LoadSkinImage(hoverBorderTopImage, u"HoverBorderTop", false))
    {
        // Both calls change the pixels in place, so they run only on a freshly loaded picture. A
        // second flip would cancel the first, and a second premultiplication would darken the
        // translucent pixels.
        hoverBorderTopImage.FlipVertical();
        hoverBorderTopImage.PremultiplyAlpha();
    }
    if (skin && skin->LoadSkinImage(fullScreenControlsImage, u"FullScreenImageControls", true))
        fullScreenControlsImage.PremultiplyAlpha();

    // The top bar's zone is as wide as its picture.
    NImage zoomTop;
    // The && binds tighter than the conditional, so a missing skin and a picture that fails to
    // load both give a width of 0.
    hoverTopWidth = skin && skin->LoadSkinImage(zoomTop, u"HoverZoomTop", false) ? zoomTop.width : 0;
    HoverControl* hovers[] = {&hoverTop, &hoverLeft, &hoverRight};
    for (int i = 0; i < 3; ++i)
    {
        hovers[i]->SetKind(kHoverPictures[i].kind, kHoverPictures[i].border, kHoverPictures[i].symbol);
        // As WS_POPUP windows these are owned by the main window rather than clipped inside it.
        // They do not move along with it, which is why OnSize and UpdateCommandStates call
        // UpdatePosition on each.
        hovers[i]->Create(hwnd, nullptr, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    }
    // Fires every 300 ms until DestroyChildWindows kills it; setting the same id again on a
    // rebuild replaces the timer instead of adding one.
    SetTimer(hwnd, kTimerHoverWatch, 300, nullptr);

    if (AppSettings.GeneralModernAppMenu)
    {
        SetModernMenuOnline({[](UINT command)
                             {
                                 // Looked up at every call rather than captured, so the menu copes
                                 // with a handler that comes or goes later; with none, no command
                                 // counts as an online item.
                                 const CubraNetHandler* online = CurrentCubraNetHandler();
                                 return online && online->IsMenuItem(command);
                             },
                             nullptr});
        modernMenu.SetClassicMenu(menuBar.GetMenu());
        modernMenu.Create(hwnd, u"ModernMenu");
    }
    ConnectViewerChrome(*this);
    // Runs last because it updates the bars, menus and hover controls created above.
    UpdateCommandStates();
}

// The counterpart of CreateChildWindows. The menu bar and the tab control have no Destroy call
// here because they are children of the rebar, and Windows destroys child windows together with
// their parent.
void MyMainWindow::DestroyChildWindows()
{
    // Has to precede reBar.Destroy, which takes the tab control's window away.
    tabCtrl.ReleaseResources();
    if (reBar.GetHwnd())
    {
        RECT bar{};
        GetWindowRect(reBar.GetHwnd(), &bar);
        // Takes the rebar's height off the top margin before the next build adds its own. The
        // height can only be measured while the bar still exists.
        ImageAreaMargins.top -= bar.bottom - bar.top;
    }
    reBar.Destroy();
    modernMenu.Destroy();
    statusBar.Destroy();
    thumbnailBar.Destroy();
    descriptionWindow.Destroy();
    navigator.Destroy();
    KillTimer(hwnd, kTimerHoverWatch);
    hoverTop.Destroy();
    hoverLeft.Destroy();
    hoverRight.Destroy();
}

void MyMainWindow::RefreshMonitorList()
{
    // The callback only appends, so without this a second call would list every monitor twice.
    monitors.clear();
    EnumDisplayMonitors(nullptr, nullptr, AppendMonitor, reinterpret_cast<LPARAM>(&monitors));
}

// Leaves the previous numbers in place when the query fails. A window that touches no monitor is
// measured against the primary one. On a 1920 by 1080 monitor with a 40 pixel taskbar at the
// bottom, monitorHeight becomes 1080 and workAreaHeight 1040.
void MyMainWindow::ReadMonitorMetrics()
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info))
        return;
    monitorWidth = info.rcMonitor.right - info.rcMonitor.left;
    monitorHeight = info.rcMonitor.bottom - info.rcMonitor.top;
    workAreaWidth = info.rcWork.right - info.rcWork.left;
    workAreaHeight = info.rcWork.bottom - info.rcWork.top;
}

// Also called while some parts have no window, from CreateChildWindows and OnSize among others,
// hence the handle tests on the first four.
void MyMainWindow::UpdateCommandStates()
{
    if (statusBar.GetHwnd())
        statusBar.UpdateText();
    if (menuBar.GetHwnd())
        menuBar.UpdateCommandStates();
    if (tabCtrl.GetHwnd())
        tabCtrl.UpdateToolBarStates();
    if (descriptionWindow.GetHwnd())
        descriptionWindow.Reposition();
    navigator.UpdateState();
    modernMenu.UpdatePosition();
    modernMenu.UpdateLayered(255);
    thumbnailBar.Layout();
    hoverTop.UpdatePosition();
    hoverLeft.UpdatePosition();
    hoverRight.UpdatePosition();
}

void MyMainWindow::ClosePresentationWindow(bool stay)
{
    painter.ClosePresentationWindow(stay);
    // The null monitor is what IsPresentationWindowOpen reads as closed, so it is set only after
    // the painter has closed the window.
    presentationMonitor = nullptr;
}

void MyMainWindow::OnPaint(HDC dc)
{
    painter.OnPaint(dc);
    // Set after the painting, not before: the busy ring waits for this flag and would otherwise
    // end while the old content is still on screen.
    overlayPaintSeen = true;
}

// Stores the maximised state, deals with minimising, then lays out every part for the new size and
// repaints. The parts are placed before the repaint so that the window is painted in its final
// arrangement.
void MyMainWindow::OnSize(WPARAM wParam, LPARAM)
{
    // Only a visible window's size is the user's choice: the sizes a hidden window is given at its
    // creation and placement would otherwise undo the setting before the start-up reads it.
    if (DisplayMode == kDisplayViewer && IsWindowVisible(hwnd))
        AppSettings.ViewerMaximizeWindow = wParam == SIZE_MAXIMIZED ? 1 : 0;
    if (wParam == SIZE_MAXIMIZED)
        UserSizedWindow = 1;
    if (wParam == SIZE_MINIMIZED)
    {
        if (AppSettings.GeneralMinimizeToSysTray)
        {
            // The icon is added before the window is hidden, so the user keeps a way back to it.
            // TrayIconShown makes OnDestroy remove the icon again.
            SetTrayIcon(hwnd, NIM_ADD);
            TrayIconShown = 1;
            ShowWindow(hwnd, SW_HIDE);
        }
        // A minimised window has no usable client area, so no part is laid out for it; the size
        // message sent on restoring does that.
        return;
    }
    ::UpdatePanState(true);
    PositionBorderLines();
    imageAdjust.Layout();
    frameCenter.Layout();
    if (TheApplication)
        TheApplication->animationBar.Layout();
    // The rebar fits itself to its parent when it receives WM_SIZE, so the message carries no
    // dimensions. The status bar further down is treated the same way.
    if (reBar.GetHwnd())
        SendMessageW(reBar.GetHwnd(), WM_SIZE, SIZE_RESTORED, 0);
    if (descriptionWindow.GetHwnd())
        descriptionWindow.Reposition();
    navigator.UpdatePosition();
    hoverTop.UpdatePosition();
    hoverLeft.UpdatePosition();
    hoverRight.UpdatePosition();
    if (statusBar.GetHwnd())
        SendMessageW(statusBar.GetHwnd(), WM_SIZE, SIZE_RESTORED, 0);
    statusBar.Layout();
    thumbnailBar.Layout();
    if (browser.IsShowing())
    {
        browser.Layout();
        // Either pane may be missing. Those present are erased and redrawn at once instead of
        // waiting for the next paint message.
        for (HWND pane : {browser.ListWindow(), browser.FolderTreeWindow()})
            if (pane)
                RedrawWindow(pane, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
    }
    UpdateCommandStates();
    // A one-shot flag: it suppresses the repaint of this size change only and is cleared here, so
    // the next one paints again.
    if (SkipNextRepaint)
        SkipNextRepaint = 0;
    else
    {
        // FALSE skips the erase step, and UpdateWindow then has the window painted before this
        // method returns.
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
    }
}

// The order matters: timers, threads and workers stop first, then the windows close, then the data
// they read is freed, then GDI+ shuts down and the settings are saved. Moving a release ahead of
// the matching stop would let a thread read freed memory.
void MyMainWindow::OnDestroy(WPARAM, LPARAM)
{
    OutputDebugStringW(u"OnDestroy(): (WM_DESTROY)\n");
    NoteProgramStep(ProgramStep::DestroyStarted);

    // Emptied first so that no path from an earlier run survives when nothing is shown or the
    // shown file is no longer on disk.
    AppSettings.BrowserLastViewedFile = u"";
    if (CurrentImage && CurrentImage->GetFileName() && PathFileExistsW(CurrentImage->GetFileName()))
        AppSettings.BrowserLastViewedFile = CurrentImage->GetFileName();
    NoteProgramStep(ProgramStep::LastViewedFileStored);

    SlideShowRunning = 0;
    for (UINT_PTR timer : {kTimerSlideShow, kTimerSlideShowPanZoom, kTimerMonitorCopyFade})
        KillTimer(hwnd, timer);
    NoteProgramStep(ProgramStep::SlideShowStopped);
    SlideShowMusicStop();
    NoteProgramStep(ProgramStep::SlideShowMusicStopped);
    StopOverlayThreads();
    NoteProgramStep(ProgramStep::OverlayThreadsStopped);
    // True keeps a shown video from being reloaded, which would be wasted work just before
    // playback is stopped.
    ClosePresentationWindow(true);
    NoteProgramStep(ProgramStep::PresentationWindowClosed);
    if (ViewerScanRunning)
        StopViewerScan();
    SetViewerFolderListHost(nullptr);
    painter.StopPreviewLoader();
    NoteProgramStep(ProgramStep::ViewerScanStopped);
    // Stopped well ahead of thumbnailCache.Close and FreeFileLists, because these workers use the
    // lists and the thumbnails.
    browser.StopThumbnailThread();
    browser.StopLoaderThread();
    NoteProgramStep(ProgramStep::BrowserWorkersStopped);
    if (TrayIconShown)
    {
        SetTrayIcon(hwnd, NIM_DELETE);
        TrayIconShown = 0;
    }
    NoteProgramStep(ProgramStep::TrayIconRemoved);
    // Done while the child windows still exist, as leaving full screen rearranges them.
    if (DisplayMode == kDisplayFullScreen)
        ToggleFullScreen(false);
    NoteProgramStep(ProgramStep::FullScreenLeft);
    DisconnectViewerChrome();

    OutputDebugStringW(u"OnDestroy(): Uninitializing AppStuff\n");
    KillTimer(hwnd, kTimerHoverFade);
    NoteProgramStep(ProgramStep::UninitializingAppStuff);
    Main_StopMediaPlayback();
    NoteProgramStep(ProgramStep::MediaPlaybackStopped);
    MediaLoadState = kMediaNothingLoaded;
    if (TheApplication)
        TheApplication->animationBar.Close();
    NoteProgramStep(ProgramStep::AnimationBarClosed);
    objectEditor.SelectTool(0, 0, true);
    objectEditor.Reset();
    quickFixEditor.SelectTool(0, false);
    SetQuickFixHost(nullptr);
    NoteProgramStep(ProgramStep::EditorsReset);
    if (descriptionFont)
        DeleteObject(descriptionFont);
    // Nulled because the painter fetches this handle through DescriptionFont and must not be given
    // a deleted font.
    descriptionFont = nullptr;
    NoteProgramStep(ProgramStep::DescriptionFontDeleted);
    imageAdjust.Close();
    frameCenter.Close();
    browser.Close();
    NoteProgramStep(ProgramStep::PanelsClosed);
    for (HWND* line : {&BorderLineLeft, &BorderLineRight, &BorderLineTop, &BorderLineBottom})
        DestroyBorderLine(*line);
    NoteProgramStep(ProgramStep::BorderLinesDestroyed);
    DestroyChildWindows();
    NoteProgramStep(ProgramStep::ChildWindowsDestroyed);
    thumbnailCache.Close();
    NoteProgramStep(ProgramStep::ThumbnailCacheClosed);
    if (TheApplication)
    {
        TheApplication->photoBackUps.Save();
        // Cleared because the application object can outlive this window, which the callback
        // captured.
        TheApplication->photoBackUps.afterChoice = nullptr;
    }
    NoteProgramStep(ProgramStep::PhotoBackUpsSaved);
    if (TheApplication)
        TheApplication->undoHistory.Release();
    NoteProgramStep(ProgramStep::UndoHistoryReleased);
    FreeFileLists();
    NoteProgramStep(ProgramStep::FileListsFreed);
    delete CurrentImage;
    CurrentImage = nullptr;
    NoteProgramStep(ProgramStep::CurrentImageDeleted);
    transitionRenderer.Release();
    NoteProgramStep(ProgramStep::TransitionRendererReleased);
    // Kept behind the release of the children, the shown image and the transition renderer, since
    // GDI+ objects may not be used once the library has shut down.
    GdiplusShutdown(GdiplusToken);
    GdiplusToken = 0;
    NoteProgramStep(ProgramStep::GdiplusShutDown);
    // Late on purpose, so that values changed during the teardown, such as BrowserLastViewedFile,
    // are written too.
    SaveSettings(true);
    NoteProgramStep(ProgramStep::SettingsSaved);
    if (AppSettings.PrivacyEmptyCacheOnExit)
    {
        // Comes after thumbnailCache.Close, so the cache is no longer working with its files when
        // they are deleted.
        DeleteCacheFiles();
        NoteProgramStep(ProgramStep::CacheFilesDeleted);
    }
    OutputDebugStringW(u"OnDestroy(): Uninitializing AppStuff done\n");
    NoteProgramStep(ProgramStep::AppStuffUninitialized);

    // Needs a live window handle, which is still valid while WM_DESTROY is being handled.
    RevokeDragDrop(hwnd);
    // The window held the target while it was registered; this reference is the creator's.
    if (dropTarget)
        dropTarget->Release();
    // Also tells the destructor that the reference is gone; without it the target would be
    // released twice.
    dropTarget = nullptr;
    ::SetMenu(hwnd, nullptr);
    NoteProgramStep(ProgramStep::DragDropRevoked);
    OutputDebugStringW(u"OnDestroy(): Now calling PostQuitMessage(0)\n");
    MainHwnd = nullptr;
    if (CurrentMediaHost() == this)
        SetMediaHost(nullptr);
    RegisterMediaWindowHost(nullptr);
    // Compared by address, as for the upload list below, so that a host registered by someone else
    // stays in place.
    if (GetToolWizardHost().files == &wizardFiles)
        SetToolWizardHost(ToolWizardHost());
    if (MainUploadList() == &uploads)
        SetMainUploadList(nullptr);
    // The mail program has had its time with the prepared attachments.
    RemovePreparedUploadFolders();
    RegisterFrameCenterHost(false);
    // Ends the message loop once the queue reaches the quit message. It is posted after all
    // cleanup, so the loop cannot end in the middle of the teardown.
    PostQuitMessage(0);
    NoteProgramStep(ProgramStep::QuitPosted);
}
