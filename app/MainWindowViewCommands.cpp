// The main window's commands that change how the shown file is displayed and played: zoom steps and
// fixed zooms, fitting, zoom to the selection, the tile map, the compare displays, the channel and
// exposure views, the video aspect ratios, playback, the slideshow with its presentation window,
// and minimising or maximising the window; and the endings the commands share.
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/SlideShow.h"
#include "app/ViewCommandRules.h"
#include "app/ViewerGeometry.h"
#include "app/ZoomSteps.h"
#include "base/AppSettings.h"
#include "browser/FileEntry.h"
#include "fileops/MediaOpening.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/WStr.h"
#include "viewer/FullScreen.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
// Carries out the view commands in one switch, RunViewCommand, on state the whole viewer shares:
// the current picture, its zoom and pan, the compare mode and the slideshow flags. Frame sizes,
// the selection's zoom and the slideshow interval come from free functions that work on their
// arguments alone. A case usually changes the state first, then sizes the window, updates the pan
// and repaints, since the later steps work from the earlier ones. Some cases send further commands
// to the same window and go on from the state these leave behind.
constexpr UINT kCommandFitToDisplay = 40116;
constexpr UINT kCommandFitToWidth = 40117;
constexpr UINT kCommandFitToHeight = 40118;

int ShownFormat() { return CurrentImage ? static_cast<int>(CurrentImage->GetFileType()) : 0; }
bool ValidPictureShown() { return CurrentImage && CurrentImage->image.valid; }

// A picture's file: known and neither a sound, a video nor a slideshow list.
bool IsComparablePicture(const WCHAR* path)
{
    const NImageFileType type = FileNameToFileType(path);
    return type != 0 && type != kFileTypeSND && type != kFileTypeVID && type != kFileTypeQSLLIST;
}

// The rectangle starts at 0,0, so right and bottom are the width and height left after the
// margins. A window smaller than its margins gives negative values, which ZoomToSelection turns
// down.
RECT ClientRoom(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    const RECT& m = ImageAreaMargins;
    return RECT{0, 0, client.right - m.left - m.right, client.bottom - m.top - m.bottom};
}
} // namespace

// The division comes first and drops the remainder: a width of 1000 gives 750 for 40159, but 62 *
// 9 = 558 for 40160. Other commands keep the size. A width below the divisor gives a height of 0,
// which the caller has to turn down.
SIZE VideoFrameSize(UINT command, int width, int height)
{
    if (command == 40159)
        height = width / 4 * 3;
    else if (command == 40160)
        height = width / 16 * 9;
    return SIZE{width, height};
}

// The smaller of the two ratios is taken so that the whole selection fits. Each pan is half the
// zoomed picture, less the selection's zoomed start, less half the room. With a 1000 x 800
// picture, a selection from 200,100 to 600,300 and a room of 800 x 600, the zoom is min(2, 3) = 2
// and the pan is 1000 - 400 - 400 = 200 by 800 - 200 - 300 = 300. An empty selection or room gives
// no view and avoids a division by zero.
std::optional<SelectionView> ZoomToSelection(const RECT& selection, int pictureWidth, int pictureHeight, int roomWidth,
                                             int roomHeight)
{
    const int width = selection.right - selection.left, height = selection.bottom - selection.top;
    if (width <= 0 || height <= 0 || roomWidth <= 0 || roomHeight <= 0)
        return std::nullopt;
    SelectionView view;
    view.zoom = std::min(static_cast<float>(roomWidth) / static_cast<float>(width),
                         static_cast<float>(roomHeight) / static_cast<float>(height));
    view.pan.x = static_cast<int>(static_cast<float>(pictureWidth) * view.zoom) / 2 -
                 static_cast<int>(static_cast<float>(selection.left) * view.zoom) - roomWidth / 2;
    view.pan.y = static_cast<int>(static_cast<float>(pictureHeight) * view.zoom) / 2 -
                 static_cast<int>(static_cast<float>(selection.top) * view.zoom) - roomHeight / 2;
    return view;
}

UINT SlideShowInterval(int delay, bool tillEnd, bool media, int durationMs)
{
    // A medium whose length is unknown steps after the delay.
    if (tillEnd && media && durationMs > 0)
        delay = durationMs;
    // The floor of 10 ms holds for both sources: a delay of 0 gives 10, while a medium of 12500 ms
    // played to its end gives 12500 whatever the delay.
    return static_cast<UINT>(std::max(10, delay));
}

void MyMainWindow::ZoomApply()
{
    // The window follows the zoomed picture unless the user's own geometry is to be kept. The pan
    // is updated after that, because it depends on the window's final size.
    if (CurrentImage && !KeepsUserWindowGeometry())
        Main_ComputeWinSize(static_cast<int>(static_cast<float>(CurrentImage->image.width) * ZoomLevel),
                            static_cast<int>(static_cast<float>(CurrentImage->image.height) * ZoomLevel), hwnd);
    ::UpdatePanState(true);
    ::PositionBorderLines();
}

void MyMainWindow::ViewRefresh()
{
    statusBar.UpdateText();
    navigator.UpdateState();
    // Open previews are reset before the window is painted and built again after it. RDW_UPDATENOW
    // paints within the call, so the order of these three steps decides what that paint shows.
    if (imageAdjust.IsOpen())
        imageAdjust.ResetPreview();
    if (frameCenter.IsOpen())
        frameCenter.ResetPreview();
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    if (imageAdjust.IsOpen())
        imageAdjust.UpdatePreview(true, true);
    if (frameCenter.IsOpen())
        frameCenter.UpdateShapePreview(true, true);
}

// The shared ending of the compare commands, to be called once CompareMode has its new value. The
// pan by 0,0 changes no distance but passes the new mode through the panning code.
void MyMainWindow::CompareTail()
{
    UpdateCommandStates();
    ::UpdatePanState(true);
    PanImage(0, 0, true);
}

// An earlier presentation window is closed first, so there is one at most. The monitor is recorded
// only when the painter did open a window on it.
void MyMainWindow::OpenPresentationWindow(HMONITOR monitor)
{
    ClosePresentationWindow(true);
    if (painter.OpenPresentationWindow(monitor))
        presentationMonitor = monitor;
}

// True means that the id belongs here, even when the command found nothing to do; false leaves the
// id to the caller.
bool MyMainWindow::RunViewCommand(UINT id)
{
    NImage& compare = viewerImages[4];
    // Also the way back when a comparison cannot be set up: it takes back the style that was
    // stored beforehand and frees the compare picture.
    auto compareOff = [&]
    {
        AppSettings.GeneralImageCompareDisplayStyle = 0;
        CompareMode = 0;
        compare.Destroy();
        CompareTail();
    };
    // The undo history's step into the compare picture, the step's objects drawn on it.
    auto compareWithStep = [&](int style, bool first)
    {
        AppSettings.GeneralImageCompareDisplayStyle = style;
        if (!ValidPictureShown())
        {
            compareOff();
            return;
        }
        if (imageAdjust.IsOpen())
        {
            // The copy is taken between the reset and the renewed preview, so the compare side
            // holds the picture without the adjustment and the shown side has it.
            imageAdjust.ResetPreview();
            compare.CopyFrom(CurrentImage->image);
            imageAdjust.UpdatePreview(true, true);
        }
        else
        {
            EditObjectList objects;
            NUndoHistory& history = UndoHistory();
            const bool loaded = first ? history.LoadFirstStep(compare, &objects) : history.LoadPreviousStep(compare, &objects);
            // Without a step there is nothing to set beside the picture.
            if (!loaded || !compare.valid)
            {
                compareOff();
                return;
            }
            // The step's objects come separately from its pixels, so they have to be drawn into
            // the compare picture here.
            if (objects.Count() > 0)
                objectEditor.DrawObjects(compare.dc, false, compare.width, compare.height, ZoomLevel);
        }
        // Set only now that the compare picture is valid, so the mode is not switched on without a
        // picture behind it.
        CompareMode = style;
        CompareTail();
    };

    switch (id)
    {
    case 206:
    case 207:
    case 208:
        if (id == 206)
            ZoomInStep();
        else if (id == 207)
            ZoomOutStep();
        else
            ZoomLevel = 1;
        // The window gets its new size before the refresh paints it.
        ZoomApply();
        ViewRefresh();
        return true;
    case 40144:
    case 40145:
    case 40146:
        if (!CurrentImage)
            return true;
        ZoomLevel = id == 40144 ? 0.5f : id == 40145 ? 1.0f : 2.0f;
        // Unlike ZoomApply, this sizes the window without asking KeepsUserWindowGeometry. A 1200 x
        // 800 picture asks for 600 x 400 at zoom 0.5.
        Main_ComputeWinSize(static_cast<int>(static_cast<float>(CurrentImage->image.width) * ZoomLevel),
                            static_cast<int>(static_cast<float>(CurrentImage->image.height) * ZoomLevel), hwnd);
        ::UpdatePanState(true);
        InvalidateRect(hwnd, nullptr, FALSE);
        statusBar.UpdateText();
        return true;
    case kCommandFitToDisplay:
    case kCommandFitToWidth:
    case kCommandFitToHeight:
    {
        if (!ValidPictureShown())
            return true;
        int roomWidth = 0, roomHeight = 0;
        const RECT& m = ImageAreaMargins;
        // The room depends on the display mode: the browser offers the present client area, the
        // viewer the largest window the screen allows less its bars and margins, and the remaining
        // modes the whole monitor.
        if (DisplayMode == kDisplayBrowser)
        {
            const RECT room = ClientRoom(hwnd);
            roomWidth = room.right - 1;
            roomHeight = room.bottom - 1;
        }
        else if (DisplayMode == kDisplayViewer)
        {
            roomWidth = GetSystemMetrics(SM_CXFULLSCREEN) - m.left - m.right - 10;
            roomHeight = GetSystemMetrics(SM_CYFULLSCREEN) - thumbnailBar.GetShownHeight() -
                         GetSystemMetrics(SM_CYMENU) - m.top - m.bottom - 10;
        }
        else
        {
            // Refreshes monitorWidth and monitorHeight, so it must come before they are read.
            ReadMonitorMetrics();
            roomWidth = monitorWidth;
            roomHeight = monitorHeight;
        }
        // ComputeFitZoom takes the kind as 0 for the whole display, 1 for the width and 2 for the
        // height.
        const int kind = id == kCommandFitToDisplay ? 0 : id == kCommandFitToWidth ? 1 : 2;
        ZoomLevel = ComputeFitZoom(kind, false, roomWidth, roomHeight, CurrentImage->image.width,
                                   CurrentImage->image.height);
        Main_ComputeWinSize(static_cast<int>(static_cast<float>(CurrentImage->image.width) * ZoomLevel),
                            static_cast<int>(static_cast<float>(CurrentImage->image.height) * ZoomLevel), hwnd);
        ViewRefresh();
        ::UpdatePanState(true);
        statusBar.UpdateText();
        return true;
    }
    case 40358:
    {
        const RECT room = ClientRoom(hwnd);
        const std::optional<SelectionView> view =
            ValidPictureShown() ? ZoomToSelection(SelectionRect, CurrentImage->image.width, CurrentImage->image.height,
                                             room.right, room.bottom)
                           : std::nullopt;
        // Without a valid picture or a selection with an area, the zoom, the pan and the selection
        // stay as they were.
        if (!view)
            return true;
        // The view is worked out already, so the selection can be cleared; the repaint below then
        // no longer finds it.
        SelectionRect = RECT{};
        ZoomLevel = view->zoom;
        PanOffset = view->pan;
        quickFixEditor.SelectTool(0, false);
        tabCtrl.UpdateToolBarStates();
        menuBar.UpdateCommandStates();
        ::UpdatePanState(true);
        ViewRefresh();
        return true;
    }
    case 40051:
        TileMapView = TileMapView ? 0 : 1;
        if (HMENU menu = menuBar.GetMenu())
            CheckMenuItem(menu, 40051, MF_BYCOMMAND | (TileMapView ? MF_CHECKED : MF_UNCHECKED));
        InvalidateRect(hwnd, nullptr, FALSE);
        return true;
    case 40914:
        compareOff();
        return true;
    case 40915:
        compareWithStep(1, false);
        return true;
    case 40916:
        compareWithStep(2, true);
        return true;
    case 41046:
    {
        // Stored before a picture is chosen; each failure below goes through compareOff, which
        // sets it back to 0.
        AppSettings.GeneralImageCompareDisplayStyle = 3;
        const WCHAR* shown = CurrentImage ? CurrentImage->GetFileName() : u"";
        bool loaded = false;
        // With two or more files selected, the first one that is a picture and not the shown file
        // is taken. If none qualifies, loaded stays false and the comparison is switched off; the
        // file dialog does not step in.
        if (browser.IsShowing() && browser.contentView.list.GetSelectedCount() >= 2)
        {
            std::vector<NString> paths;
            browser.contentView.list.GetSelectedPaths(paths);
            for (const NString& path : paths)
                if (u16cmp(path, shown) != 0 && IsComparablePicture(path))
                {
                    loaded = LoadImageFile(&compare, path, false, true, nullptr, 0) == kImageFileNoError;
                    break;
                }
        }
        else
        {
            std::vector<WCHAR> filter(40000, 0);
            BuildImageFileFilter(filter.data(), static_cast<int>(filter.size()), true);
            WCHAR chosen[MAX_PATH] = {};
            WCHAR folder[MAX_PATH] = {};
            // The file dialog can change the process's current directory, so it is noted here and
            // put back whether or not a file was picked.
            GetCurrentDirectoryW(MAX_PATH, folder);
            OPENFILENAMEW dialog{};
            dialog.lStructSize = sizeof(dialog);
            dialog.hwndOwner = hwnd;
            dialog.lpstrFilter = filter.data();
            dialog.lpstrFile = chosen;
            dialog.nMaxFile = MAX_PATH;
            dialog.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLESIZING;
            const bool picked = GetOpenFileNameW(&dialog) != FALSE;
            SetCurrentDirectoryW(folder);
            if (picked && chosen[0])
                loaded = LoadImageFile(&compare, chosen, false, true, nullptr, 0) == kImageFileNoError;
        }
        if (!loaded || !compare.valid)
        {
            compareOff();
            return true;
        }
        // Posted, not sent, so the switch of mode is handled after this command has returned and
        // CompareMode is already 3.
        if (browser.IsShowing())
            PostMessageW(hwnd, WM_COMMAND, kCommandSwitchMode, 0);
        CompareMode = 3;
        CompareTail();
        return true;
    }
    case 40017:
    case 41001:
        ChannelViewMode = id == 40017 ? 0 : 4;
        // The mode is set before the reload, which is sent and so has finished before the command
        // states are updated.
        SendMessageW(hwnd, WM_COMMAND, kCommandReload, 0);
        UpdateCommandStates();
        return true;
    case 40384:
    case 40390:
    {
        // The picture is about to be deleted and loaded again from the list, so the index must
        // point at an entry before anything is changed.
        if (!CurrentImage || !FileList || CurrentFileIndex < 0 || CurrentFileIndex >= FileCount)
            return true;
        ExposureStep += id == 40384 ? 1 : -1;
        delete CurrentImage;
        // Cleared at once, so that code reached during the load does not meet a pointer to the
        // deleted picture.
        CurrentImage = nullptr;
        std::unique_ptr<NImageFile> slot;
        LoadMedia(slot, FileList[CurrentFileIndex].Path, false, false);
        // CurrentImage owns its picture as a plain pointer, so the slot gives up ownership here.
        // If the load left the slot empty, CurrentImage stays null.
        CurrentImage = slot.release();
        RefreshAfterImageChange(*this, true);
        return true;
    }
    case 40158:
    case 40159:
    case 40160:
    {
        if (!CurrentImage || ShownFormat() != kFileTypeVID)
            return true;
        int width = videoControls.MediaWidth(), height = videoControls.MediaHeight();
        // When the player reports no size, the picture standing in for the video supplies it.
        if (width <= 0 || height <= 0)
        {
            width = CurrentImage->image.width;
            height = CurrentImage->image.height;
        }
        const SIZE frame = VideoFrameSize(id, width, height);
        width = frame.cx;
        height = frame.cy;
        // A very narrow video can come out with a height of 0: for 40160 a width of 10 gives 10 /
        // 16 * 9 = 0.
        if (width <= 0 || height <= 0)
            return true;
        // The picture takes the frame's size, so later zooming and fitting, which read its width
        // and height, keep the chosen aspect ratio.
        CurrentImage->image.Create(width, height, 24, 0);
        Main_ComputeWinSize(static_cast<int>(static_cast<float>(width) * ZoomLevel),
                            static_cast<int>(static_cast<float>(height) * ZoomLevel), hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        statusBar.UpdateText();
        return true;
    }
    case 272:
    case 273:
    {
        if (!CurrentImage)
            return true;
        AnimationBar& animation = Animation();
        if (ShownFormat() == kFileTypeVID)
        {
            if (id == 272)
                videoControls.TogglePlay();
            else
                videoControls.Stop();
            videoControls.Render(255);
        }
        else if (ShownFormat() == kFileTypeSND)
        {
            if (id == 272)
                audioPlayer.TogglePlayPause(audioPlayer.Button(kButtonPlayPause));
            else
                audioPlayer.Stop(audioPlayer.Button(kButtonStop));
        }
        else
        {
            // For a file that is neither video nor sound, 272 switches between play and pause and
            // 273 stops. The button is drawn again afterwards to match.
            if (id == 273)
                animation.Stop();
            else if (animation.IsPlaying())
                animation.Pause();
            else
                animation.Play();
            animation.DrawPlayButton();
        }
        return true;
    }
    case 274:
    case 275:
    {
        if (!CurrentImage)
            return true;
        AnimationBar& animation = Animation();
        const bool media = ShownFormat() == kFileTypeVID || ShownFormat() == kFileTypeSND ||
                           animation.Format() == kFileTypeVID || animation.Format() == kFileTypeSND;
        // A video can be stepped forward only; 275 on a video falls to the media test below and
        // does nothing.
        if (id == 274 && ShownFormat() == kFileTypeVID)
        {
            videoWindow.StepFrame();
            return true;
        }
        if (media)
            return true;
        // Paused before the step, so that running playback does not move on from the frame chosen
        // here.
        animation.Pause();
        if (id == 274)
            animation.NextFrame();
        else
            animation.PreviousFrame();
        animation.ShowFrame();
        animation.DrawPlayButton();
        InvalidateRect(hwnd, nullptr, id == 275);
        statusBar.UpdateText();
        return true;
    }
    case 40165:
        if (ShownFormat() == kFileTypeVID)
        {
            // The flag is kept outside the player and handed to it, so the two change together;
            // the controls are drawn again from the new state.
            VideoMuted = VideoMuted ? 0 : 1;
            videoWindow.SetMute(VideoMuted != 0);
            videoControls.Render(255);
        }
        else if (ShownFormat() == kFileTypeSND)
        {
            audioPlayer.ToggleMute(audioPlayer.Button(kButtonMute));
        }
        return true;
    case 40166:
    case 40167:
        if (ShownFormat() == kFileTypeVID)
            videoWindow.ChangeRate(id == 40166 ? 0.25 : -0.25);
        return true;
    case 40168:
        if (ShownFormat() == kFileTypeVID)
            videoWindow.SetRate(1);
        return true;
    case kCommandStopSlideShow:
    {
        if (FileCount <= 0 || !FileList)
            return true;
        // The command is a toggle: a running show is ended here and the call returns before any of
        // the starting steps.
        if (SlideShowRunning)
        {
            SlideShowRunning = 0;
            KillTimer(hwnd, kTimerSlideShow);
            // The pan and zoom timer is started by 41062 and 41049, but it is stopped here with
            // the other because every ending passes through this branch.
            KillTimer(hwnd, kTimerSlideShowPanZoom);
            tabCtrl.UpdateToolBarStates();
            menuBar.UpdateCommandStates();
            SlideShowMusicStop();
            return true;
        }
        SlideShowRunning = 1;
        SlideShowPaused = 0;
        if (!CurrentImage)
        {
            std::vector<NString> selected;
            if (browser.IsOpen())
                browser.contentView.list.GetSelectedPaths(selected);
            // The transition effect is switched off while the first file opens and put back
            // afterwards, so the show begins without one and the user's setting survives.
            const int transition = AppSettings.ViewerUseTranstionEffect;
            AppSettings.ViewerUseTranstionEffect = 0;
            Main_OpenMedia(selected.empty() ? FileList[0].Path : static_cast<const WCHAR*>(selected.front()));
            AppSettings.ViewerUseTranstionEffect = transition;
        }
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        // Asked after the first file may have been opened, so the first interval fits the file now
        // shown. A sound or video can then hold the show for its full length.
        const bool media = ShownFormat() == kFileTypeVID || ShownFormat() == kFileTypeSND;
        SetTimer(hwnd, kTimerSlideShow,
                 SlideShowInterval(AppSettings.SlideShowDelay, AppSettings.SlideShowPlayMediaTillEnd != 0, media,
                                   MediaDurationMs),
                 nullptr);
        tabCtrl.UpdateToolBarStates();
        menuBar.UpdateCommandStates();
        return true;
    }
    case 41062:
    case 41049:
    {
        if (FileCount <= 0 || !FileList)
            return true;
        if (HMENU menu = menuBar.GetMenu())
            EnableMenuItem(menu, kCommandStopSlideShow, MF_BYCOMMAND | MF_ENABLED);
        // Sent, so the toggle has run when this returns, and SlideShowRunning tells below whether
        // the show has just begun or just ended.
        SendMessageW(hwnd, WM_COMMAND, kCommandStopSlideShow, 0);
        if (id == 41062)
            SendMessageW(hwnd, WM_COMMAND, kCommandFullScreen, 0);
        if (SlideShowRunning)
        {
            if (id == 41049)
            {
                // The list is read again first, so that the choice below uses the monitors
                // connected now.
                RefreshMonitorList();
                // The second monitor when there is one, else the only one.
                OpenPresentationWindow(monitors.size() > 1 ? monitors[1] : monitors.empty() ? nullptr : monitors[0]);
            }
            if (AppSettings.SlideShowTransitionEffect == 1)
                SetTimer(hwnd, kTimerSlideShowPanZoom, 35, nullptr);
            SlideShowMusicStart();
        }
        else if (id == 41049)
        {
            // The toggle ended the show, so its presentation window goes too.
            ClosePresentationWindow(false);
        }
        return true;
    }
    case 41050:
    case 41051:
    case 41052:
    case 41053:
    {
        if (IsPresentationWindowOpen())
            ClosePresentationWindow(false);
        RefreshMonitorList();
        // The id gives the position in the list: 41052 is index 2, the third monitor. If there is
        // no such monitor, the old window stays closed and none is opened.
        const size_t index = id - 41050;
        if (index < monitors.size())
            OpenPresentationWindow(monitors[index]);
        return true;
    }
    case 41054:
        // The command sent below is a toggle and would start a show if none were running.
        if (SlideShowRunning)
        {
            if (HMENU menu = menuBar.GetMenu())
                EnableMenuItem(menu, kCommandStopSlideShow, MF_BYCOMMAND | MF_ENABLED);
            SendMessageW(hwnd, WM_COMMAND, kCommandStopSlideShow, 0);
        }
        if (IsPresentationWindowOpen())
            ClosePresentationWindow(false);
        return true;
    case 40133:
    case 40134:
    case 40135:
        // The three ids store 0, 1 and 2; 40135, for example, gives 2.
        AppSettings.SlideShowDirection = static_cast<int>(id - 40133);
        menuBar.UpdateCommandStates();
        return true;
    case 41074:
        ShowWindow(hwnd, SW_MINIMIZE);
        return true;
    case 41075:
        ShowWindow(hwnd, IsZoomed(hwnd) ? SW_RESTORE : SW_SHOWMAXIMIZED);
        return true;
    default:
        return false;
    }
}
