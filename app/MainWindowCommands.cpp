// The main window's WM_COMMAND: the order in which a command is offered to the handlers that may
// take it, the grayed-item guard, and the file, navigation, browser and view-mode commands.
#include "app/AppCommands.h"
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "app/CubraNetHandler.h"
#include "app/ProductNames.h"
#include "fileops/AboutDlg.h"
#include "app/MainWindowCommands.h"
#include "app/MainWindowMedia.h"
#include "app/MainWindowSettings.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/StartUpScreenDlg.h"
#include "app/ToolLaunchers.h"
#include "tools/organise/ExtractFramesDlg.h"
#include "app/TutorialTopic.h"
#include "app/ViewerGeometry.h"
#include "app/ZoomSteps.h"
#include "browser/FileEntry.h"
#include "browser/FolderHistory.h"
#include "browser/GroupDisplay.h"
#include "effects/PictureSizeDialogs.h"
#include "base/AppSettings.h"
#include "exchange/PrintDialogs.h"
#include "fileinfo/FileInfoDialogs.h"
#include "fileops/FileCommands.h"
#include "fileops/FileOperations.h"
#include "fileops/MediaOpening.h"
#include "imagefile/ImagePlugInHost.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/Controls.h"
#include "platform/kernel/FileSystem.h"
#include "settings/SettingsDialog.h"
#include "tools/batch/BatchPages.h"
#include "tools/batch/FileToolPages.h"
#include "tools/creative/Wallpaper.h"
#include "tools/organise/GeoTaggingPages.h"
#include "viewer/FullScreen.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <shared_mutex>

namespace
{
// The zoom a video had when the browser came in front of it.
float ZoomBeforeBrowser = 1;

// False when there is no picture or an invalid one, so callers can ask without testing
// CurrentImage first. SwitchMode picks the zoom, the audio layout and the tab with it.
bool ShownFileIs(NImageFileType type)
{
    return CurrentImage && CurrentImage->image.valid && CurrentImage->GetFileType() == type;
}

// The plug-in pointer is read under the host's shared lock, which must last until canEncode has
// been fetched, not just until the pointer is known. Having no current plug-in counts as being
// unable to write.
bool CurrentPlugInCanWrite()
{
    std::shared_lock lock(GetImagePlugInHost().lock);
    const ImagePlugIn* plugIn = GetCurrentImagePlugIn();
    return plugIn && plugIn->info.canEncode;
}

// The formats written in place by Save; the animated ones only while they show one frame.
bool SavesInPlace(const WCHAR* path, const AnimationBar* animation)
{
    // The type is taken from the file name. Whatever is not listed ends in the default, and
    // SaveShownFile then turns Save into Save As.
    switch (FileNameToFileType(path))
    {
    case kFileTypeBMP:
    case kFileTypeJNG:
    case kFileTypeJPG:
    case kFileTypePCX:
    case kFileTypePIX:
    case kFileTypePPP:
    case kFileTypePSD:
    case kFileTypeRAS:
    case kFileTypeSGI:
    case kFileTypeTGA:
    case kFileTypeTVQ:
    case kFileTypeJXR:
    case kFileTypeWEBP:
        return true;
    case kFileTypeGIF:
    case kFileTypePNG:
    case kFileTypeTIF:
        return !(animation && animation->IsActive());
    case kFileTypePlugIn:
        // The name only says that the file belongs to a plug-in; the answer comes from the current
        // one, so the path passed in has to be that of the shown file.
        return CurrentPlugInCanWrite();
    default:
        return false;
    }
}

// The index navigation moves to; -1 when there is nothing to move over.
int StepIndex(int current, int count, int step, bool wrap)
{
    if (count <= 0)
        return -1;
    // A stale index is pulled back into the list before the step. With 5 files, index 9 becomes 4;
    // one step forward gives 5, which turns into 0 with wrap and into 4 without. An index of -1
    // counts as 0.
    current = std::clamp(current, 0, count - 1);
    const int next = current + step;
    if (next >= count)
        return wrap ? 0 : count - 1;
    if (next < 0)
        return wrap ? count - 1 : 0;
    return next;
}
}

// Works on its arguments alone and changes no state. With 5 files, Last gives 4, and Previous from
// 0 gives 4 with wrap or 0 without. An empty list or a command that does not navigate gives -1,
// which Navigate takes as nothing to do.
int NavigationTarget(UINT command, int current, int count, bool wrap)
{
    switch (command)
    {
    case kCommandNextFile:
        return StepIndex(current, count, 1, wrap);
    case kCommandPreviousFile:
        return StepIndex(current, count, -1, wrap);
    case kCommandFirstFile:
        return count > 0 ? 0 : -1;
    case kCommandLastFile:
        return count > 0 ? count - 1 : -1;
    default:
        return -1;
    }
}

// An index outside the list is ignored, so callers may pass one they have not checked, as Navigate
// does with the slide show's previous index.
void MyMainWindow::ShowFileAt(int index)
{
    if (!FileList || index < 0 || index >= FileCount)
        return;
    CurrentFileIndex = index;
    // With the browser open its list follows; its selection change then opens the file.
    if (browser.IsOpen())
        browser.SelectFile(FileList[index].Path);
    else
        Main_OpenMedia(FileList[index].Path);
}

// Splits into two ways: a running slide show handles Next and Previous by its own order and
// ignores First and Last, while otherwise NavigationTarget computes the index and ShowFileAt opens
// it.
void MyMainWindow::Navigate(UINT command)
{
    if (command == kCommandNextFile && SlideShowRunning)
    {
        // Next acts as if the slide show's timer had fired early, so the timer's handler chooses
        // the following picture and the order of the show is not decided in two places.
        PostMessageW(hwnd, WM_TIMER, kTimerSlideShow, 0);
        return;
    }
    if (FileCount <= 0 || !FileList)
        return;
    if (command == kCommandPreviousFile && SlideShowRunning)
    {
        ShowFileAt(SlideShowPreviousIndex);
        return;
    }
    if ((command == kCommandFirstFile || command == kCommandLastFile) && SlideShowRunning)
        return;
    const int target = NavigationTarget(command, CurrentFileIndex, FileCount, AppSettings.ViewerWrapAround != 0);
    if (target < 0)
        return;
    // Must be noted before ShowFileAt, which overwrites CurrentFileIndex. Jumps to the first or
    // last file leave PreviousFileIndex as it was.
    if (command == kCommandNextFile || command == kCommandPreviousFile)
        PreviousFileIndex = CurrentFileIndex;
    ShowFileAt(target);
}

// Writes over the shown file after a question, or passes on to Save As when the format, or an
// active animation, rules out writing in place.
void MyMainWindow::SaveShownFile()
{
    if (!CurrentImage)
        return;
    if (!SavesInPlace(CurrentImage->GetFileName(), ShownAnimation()))
    {
        // Sent as a command rather than opened directly, so Save As goes through OnCommand with
        // its grayed-item guard like any other request.
        SendMessageW(hwnd, WM_COMMAND, kCommandSaveAs, 0);
        return;
    }
    SaveImageOverwriteDlg question(hwnd);
    // Messages are still dispatched while the question is open, so the picture can be gone by the
    // time it is answered; hence the second test of CurrentImage.
    if (question.DoModal() != IDOK || !CurrentImage)
        return;
    if (Main_SaveMedia(CurrentImage->GetFileName(), nullptr))
        ShowFadingNotify("NotifyOK");
}

// Toggles between viewer and browser. In full screen it only leaves full screen and the browser
// stays away. Otherwise it depends on two states: a browser that is open but not showing has
// hidden panes that are brought back, while one that is not open loads its folder anew. From a
// showing browser the panes are hidden, not closed, which is what makes the quick way back
// possible.
void MyMainWindow::SwitchMode()
{
    if (!browser.IsShowing())
    {
        if (DisplayMode == 2)
        {
            ToggleFullScreen(false);
        }
        else
        {
            // The adjustments of an open panel are given up, not left in the picture.
            if (imageAdjust.IsOpen())
                imageAdjust.Cancel();
            if (frameCenter.IsOpen())
                frameCenter.Cancel();
            ShowFadeOutOverlay();
            // Kept for the return to the viewer, which resets ZoomLevel to 1 and then gives only a
            // video this value back.
            ZoomBeforeBrowser = ZoomLevel;
            tabCtrl.SelectTab(MyMainTabCtrl::kTabCommon);
            if (browser.IsOpen())
            {
                // The flag and the window lock enclose the showing and hiding of the bars and
                // panes, so the steps in between are not drawn one by one. Windows can lock one
                // window at a time, so an early return added between here and the unlock would
                // leave the window frozen.
                switchingMode = true;
                LockWindowUpdate(hwnd);
                ShowToolBands(false);
                statusBar.SetVisible(false);
                thumbnailBar.SetVisible(false);
                browser.ShowPanes();
                LockWindowUpdate(nullptr);
                switchingMode = false;
            }
            else
            {
                // This clears the style bit alone; the window is not resized by it. It is done
                // only when the browser is opened anew, not when hidden panes come back.
                SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_MAXIMIZE));
                browser.OpenFolder(nullptr, 0, hwnd);
            }
            Animation().Layout();
            ::PositionBorderLines();
            ::UpdatePanState(true);
            UpdateCommandStates();
        }
        // Posted, so both are handled after this method has returned and the new layout is in
        // place, the size before the after-switch message. Leaving full screen takes this path
        // too.
        PostMessageW(hwnd, WM_SIZE, SIZE_RESTORED, 0);
        PostMessageW(hwnd, WM_APP_AFTERMODESWITCH, 0, 0);
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        return;
    }

    ShowFadeOutOverlay();
    switchingMode = true;
    LockWindowUpdate(hwnd);
    browser.HidePanes();
    painter.BuildPreviewStrip();
    ShowToolBands(true);
    statusBar.SetVisible(true);
    thumbnailBar.SetVisible(true);
    // Sets a plain zoom for everything but a video. This has to come before Main_ComputeWinSize
    // below, so that the saved video zoom is already in force when the window size is worked out.
    ZoomLevel = 1;
    if (ShownFileIs(kFileTypeVID))
        ZoomLevel = ZoomBeforeBrowser;
    else if (ShownFileIs(kFileTypeSND))
        audioPlayer.UpdateLayout();
    UpdateCommandStates();
    tabCtrl.SelectTab(MyMainTabCtrl::kTabCommon);
    LockWindowUpdate(nullptr);
    switchingMode = false;
    if (CurrentImage && CurrentImage->image.valid)
        Main_ComputeWinSize(CurrentImage->image.width, CurrentImage->image.height, hwnd);
    else
        Main_ComputeWinSize(800, 600, hwnd);
    // The tab follows the type of the shown file: a TVQ file opens on the Edit tab, anything else,
    // including no picture at all, on Quick Fix.
    tabCtrl.SelectTab(ShownFileIs(kFileTypeTVQ) ? MyMainTabCtrl::kTabEdit : MyMainTabCtrl::kTabQuickFix);
    Animation().Layout();
    ::PositionBorderLines();
    ::UpdatePanState(true);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Shows or hides the bands and keeps ImageAreaMargins.top in step with them. The two directions
// differ: showing measures the whole rebar afresh and can be repeated, while hiding subtracts from
// the present margin, so a second hide without a show in between would subtract the heights again.
void MyMainWindow::ShowToolBands(bool show)
{
    // Bands 1 and 2 are the tab control and its tool bars; the image area starts below them.
    int heights = 0;
    // Starts at 1 to leave band 0 alone, and stops early when the rebar has fewer bands.
    for (int band = 1; band <= 2 && band < static_cast<int>(reBar.GetBandCount()); ++band)
    {
        REBARBANDINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = RBBIM_CHILDSIZE;
        if (reBar.GetBandInfo(band, &info))
            heights += static_cast<int>(info.cyMinChild);
        reBar.ShowBand(band, show);
    }
    if (show)
    {
        ShowWindow(reBar.GetHwnd(), SW_SHOW);
        RECT bar{};
        if (reBar.GetHwnd() && GetWindowRect(reBar.GetHwnd(), &bar))
            ImageAreaMargins.top = bar.bottom - bar.top;
    }
    else
    {
        // With a margin of 120 and child heights of 30 and 60, hiding leaves 30. The lower bound
        // keeps the margin from going negative when the heights add up to more than it holds.
        ImageAreaMargins.top = std::max<LONG>(0, ImageAreaMargins.top - heights);
    }
}

// True means the command is finished and OnCommand returns result as it stands; false lets it go
// on to the command handlers. The order of the stages matters: what is taken in the first three
// never reaches the grayed-item test in the fourth.
bool MyMainWindow::OfferCommand(UINT id, UINT code, HWND control, LRESULT& result)
{
    // 1. The folder tree's pop-up and the favourites.
    if (browser.IsOpen())
    {
        // What this call returns is not looked at, so the command is still offered to the album
        // tree and to the later stages.
        browser.folderView.directoryTree.OnContextCommand(id);
        if (browser.folderView.albumTree.OnContextCommand(id, hwnd))
        {
            result = 1;
            return true;
        }
        if (OpenFavourite(id))
        {
            result = 1;
            return true;
        }
    }
    // Outside the browser test above, so both favourites commands also work while the browser is
    // closed.
    if (id == 40394 || id == 40393)
    {
        if (id == 40394)
            AddCurrentFolderToFavourites();
        else
            BrowserFolderView::BookmarksEditListDlg(hwnd).DoModal();
        result = 0;
        return true;
    }
    // 2. Always: the video's audio tracks, the open-with programs, the online items.
    if (videoWindow.SelectAudioTrack(id) || RunOpenWithProgram(id) ||
        (CurrentCubraNetHandler() && CurrentCubraNetHandler()->ProcessMenuItem(id)))
    {
        result = 1;
        return true;
    }
    // 3. Control notifications.
    if (control)
    {
        // The test for a control is needed because accelerators arrive with code 1 and menu items
        // with code 0, the value of BN_CLICKED, both with a null control. Without it they would be
        // mistaken for notifications.
        if (code == 1 && (quickFixEditor.OnChildCommand(control) || imageAdjust.OnControlNotify(control)))
        {
            result = 0;
            return true;
        }
        if (code == EN_CHANGE && imageAdjust.OnEditChange(control))
        {
            result = 0;
            return true;
        }
        if (code == BN_CLICKED)
        {
            // The splitters' toggles act on their own click, reflected to them by the framework;
            // here it only ends.
            if (browser.IsShowing())
                for (int toggle = 0; toggle < BrowserFrame::kToggleCount; ++toggle)
                    if (browser.ToggleWindow(toggle) == control)
                    {
                        result = 0;
                        return true;
                    }
            // Clicks on the editing panels count only with a valid picture to work on; without one
            // the click moves on to the animation bar's buttons.
            if (CurrentImage && CurrentImage->image.valid &&
                (quickFixEditor.OnChildCommand(control) || imageAdjust.OnButton(control)))
            {
                result = 0;
                return true;
            }
            if (Animation().OnButton(control))
            {
                RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                statusBar.UpdateText();
                result = 1;
                return true;
            }
        }
    }
    // 4. A grayed item of the classic menu is not run, whatever sent it.
    if (menuBar.GetHwnd())
    {
        if (HMENU menu = menuBar.GetMenu())
        {
            const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
            // GetMenuState answers -1 for an id the menu does not hold. That value has every bit
            // set, so testing MF_GRAYED alone would block every command missing from the classic
            // menu.
            if (state != static_cast<UINT>(-1) && (state & MF_GRAYED))
            {
                result = NWindow::OnCommand(MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
                return true;
            }
        }
    }
    return false;
}

// A command passes through OfferCommand, the preparation for saving or printing, the guard against
// nested tool jobs, the Run methods and the settings pages, and ends in the base class if nobody
// took it. The Run methods are tried from left to right and the first to return true stops the
// search, so an id handled by two of them goes to the earlier one.
LRESULT MyMainWindow::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    LRESULT result = 0;
    if (OfferCommand(id, code, reinterpret_cast<HWND>(lParam), result))
        return result;
    // A tool that shows a reduced preview in place of the picture ends before the picture is saved,
    // copied or printed, so that the full picture is what they take.
    if (id == kCommandSave || id == kCommandSaveAs || id == kCommandPrint || id == 40053 || id == 40052)
        quickFixEditor.EndPreviewTool();
    // A message dispatched from inside a running tool job must not start a second one.
    if (IsToolCommand(id) && ToolJobRunning())
        return 0;
    if (RunFileCommand(id) || RunViewModeCommand(id) || RunMediaCommand(*this, id, reinterpret_cast<HWND>(lParam)) ||
        RunViewCommand(id) || RunEditCommand(id) || RunToolCommand(id))
        return 0;
    // A negative page means that the id does not belong to a settings page; page 0 is a valid one.
    if (const int page = SettingsStartPageForCommand(id); page >= 0)
    {
        OpenSettingsDialog(page);
        return 0;
    }
    return NWindow::OnCommand(wParam, lParam);
}

// The question about unsaved changes comes first, so Cancel leaves full screen and uploads
// untouched. The launcher has to finish before the upload dialog is run on the uploads member.
void MyMainWindow::RunEmailFilesTool(UINT id)
{
    if (Main_ConfirmSaveModified() == IDCANCEL)
        return;
    if (DisplayMode == 2)
        ToggleFullScreen(false);
    RunToolLauncher(id);
    RunUploadFilesDialog(uploads);
}

bool MyMainWindow::RunToolCommand(UINT id)
{
    // Caught ahead of the general launcher lookup, which would run the tool without the save
    // question and without the upload dialog.
    if (id == 40832 || id == 40972)
    {
        RunEmailFilesTool(id);
        return true;
    }
    // An entry without a factory is not launched here; its id goes on to the switch below.
    if (const ToolLauncher* launcher = FindToolLauncher(id); launcher && launcher->factory)
    {
        RunToolLauncher(id);
        return true;
    }
    switch (id)
    {
    case 40338:
        RunBatchRenameWizard();
        return true;
    case 40905:
        RunStartUpScreen(hwnd);
        return true;
    case 40785:
        OpenWelcomeWizard();
        return true;
    case 40868:
        RunImportPhotosDialog(hwnd);
        return true;
    case 41038:
        RunWallpaperDialog(hwnd);
        return true;
    case 40787:
    case 40878:
        RunFinderDialog(id, hwnd);
        return true;
    case 277:
    case 41060:
        // The name of the shown file decides between the video and the picture dialog. Both ids
        // share the dialogs and differ in the last argument, 1 for 41060 and 0 for 277. Without a
        // picture nothing opens, yet the command counts as handled.
        if (CurrentImage && FileNameToFileType(CurrentImage->GetFileName()) == kFileTypeVID)
            RunVideoFramesDialog(hwnd, CurrentImage->GetFileName(), id == 41060 ? 1 : 0);
        else if (CurrentImage)
            RunPictureFramesDialog(hwnd, id == 41060 ? 1 : 0);
        return true;
    case 40710:
        if (TheApplication)
            SaveVideoFrameAsPng(hwnd, TheApplication->animationBar, [] { ShowFadingNotify("NotifyOK"); });
        return true;
    case 40102:
        OpenTutorialTopic(u"TOC_0");
        return true;
    case 40103:
        OpenTutorialTopic(HelpTopicForQuickFixTool(quickFixEditor.CurrentTool()));
        return true;
    case 40998:
        if (CubraNetHandler* online = CurrentCubraNetHandler())
            online->OpenWebTarget(u"feedback", nullptr);
        return true;
    default:
        return false;
    }
}

// True says that the id belongs here, not that something was done: a cancelled question or a
// missing picture also returns true, which keeps the command from being offered further.
bool MyMainWindow::RunFileCommand(UINT id)
{
    const bool shown = CurrentImage != nullptr;
    switch (id)
    {
    case kCommandOpen:
        Main_OpenFileDialog(hwnd);
        return true;
    case kCommandReload:
        if (FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount)
            Main_OpenMedia(FileList[CurrentFileIndex].Path);
        return true;
    case kCommandClose:
        if (Main_ConfirmSaveModified() == IDCANCEL)
            return true;
        Main_CloseMedia();
        if (DisplayMode == 0)
            tabCtrl.SelectTab(MyMainTabCtrl::kTabCommon);
        return true;
    case kCommandSave:
        SaveShownFile();
        return true;
    case kCommandSaveAs:
        if (shown && SaveAsDlg(hwnd).DoModal() == IDOK)
            ShowFadingNotify("NotifyOK");
        return true;
    case kCommandPrint:
    {
        EasyPrintDlg print(hwnd);
        print.browserOpen = browser.IsOpen();
        // The selection is collected before the dialog runs, since the dialog works from these
        // fields.
        if (print.browserOpen)
            browser.contentView.list.GetSelectedPaths(print.browserSelection);
        // Drawing objects or an undo step: the shown picture prints as it looks, not as its file.
        print.shownModified = objectEditor.objects.Count() > 0 ||
                              (CurrentImage && CurrentImage->image.valid && UndoHistory().CanUndo());
        // The notification follows only a print that went out.
        if (print.DoModal() == 1 && print.printed)
            ShowFadingNotify("NotifyOK");
        return true;
    }
    case kCommandClassicPrint:
        if (RunClassicPrint(hwnd, &Animation()))
            ShowFadingNotify("NotifyOK");
        return true;
    case 40676:
        // This id and others below are second names for a command. Posting the real id sends it
        // through OnCommand from the start, so here the preview tool is ended before printing,
        // although 40676 itself is not in that list.
        PostMessageW(hwnd, WM_COMMAND, kCommandPrint, 0);
        return true;
    case 40677:
        PostMessageW(hwnd, WM_COMMAND, 40340, 0);
        return true;
    case 40678:
        PostMessageW(hwnd, WM_COMMAND, 40368, 0);
        return true;
    // The file commands act on the selection or the shown file: without one there is nothing to ask.
    case kCommandCopyTo:
        if (!FileCommandItems().empty())
            CopyToDlg(hwnd).DoModal();
        return true;
    case kCommandMoveTo:
        if (!FileCommandItems().empty())
            MoveToDlg(hwnd).DoModal();
        return true;
    case kCommandRename:
        if (!FileCommandItems().empty())
            RenameDlg(hwnd).DoModal();
        return true;
    case kCommandDelete:
        // On the Edit tab Delete removes the selected drawing object, not a file.
        if (tabCtrl.CurrentTab() == MyMainTabCtrl::kTabEdit)
            PostMessageW(hwnd, WM_COMMAND, kCommandDeleteObject, 0);
        else
            DeleteFilesConfirmed((GetKeyState(VK_SHIFT) & 0x8000) != 0);
        return true;
    case 40120:
        FileInfoDlg(hwnd).DoModal();
        return true;
    case 40705:
    {
        // The date and up-down window classes must be registered before the dialog is created,
        // because a dialog containing a control of an unregistered class fails to open.
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_DATE_CLASSES | ICC_UPDOWN_CLASS};
        InitCommonControlsEx(&controls);
        FileDateDlg(hwnd).DoModal();
        return true;
    }
    case 40815:
        if (CurrentImage)
            SetDPIDlg(hwnd).DoModal();
        return true;
    case 203:
    {
        // The online-services binding may name the product's version as it is sold.
        std::u16string title = kProductCaption;
        CubraNetHandler* online = CurrentCubraNetHandler();
        // The title is set again on failure, so nothing the call may have left in it reaches the
        // dialog.
        if (!online || !online->GetProductDisplayVersion(title))
            title = kProductCaption;
        AboutDlg(hwnd, title.c_str()).DoModal();
        return true;
    }
    case kCommandSearch:
        SearchDlg(hwnd).DoModal();
        return true;
    case 40215:
        PostMessageW(hwnd, WM_COMMAND, kCommandSearch, 0);
        return true;
    case kCommandNewFolder:
        BrowserContentView::CreateFolderDlg(hwnd, &browser.folderView.directoryTree).DoModal();
        return true;
    case 40651:
        PostMessageW(hwnd, WM_COMMAND, kCommandNewFolder, 0);
        return true;
    case 40313:
        OpenWithAddDlg(hwnd).DoModal();
        return true;
    case 40317:
        OpenWithEditListDlg(hwnd).DoModal();
        return true;
    case 40668:
        CreateNewImageDlg(hwnd).DoModal();
        return true;
    case 40669:
        PostMessageW(hwnd, WM_COMMAND, 40360, 0);
        return true;
    case kCommandAcquire:
        // Sent, not posted: the switch back to the viewer must be complete before the browser is
        // closed and the picture dropped for the scan.
        if (browser.IsShowing())
            SendMessageW(hwnd, WM_COMMAND, kCommandSwitchMode, 0);
        browser.Close();
        Main_CloseMedia();
        RunScanDialog(hwnd);
        return true;
    case kCommandNextFile:
    case kCommandPreviousFile:
    case kCommandFirstFile:
    case kCommandLastFile:
        Navigate(id);
        return true;
    case kCommandExit:
        // Also sent, so the slide show has been told to stop before DisplayMode is read. In full
        // screen no WM_CLOSE is posted here; ToggleFullScreen gets true instead of the false
        // passed elsewhere.
        if (SlideShowRunning)
            SendMessageW(hwnd, WM_COMMAND, kCommandStopSlideShow, 0);
        if (DisplayMode == 2)
            ToggleFullScreen(true);
        else
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return true;
    default:
        return false;
    }
}

namespace
{
struct SortCommand
{
    UINT id;
    int order;
    int ascending;
};

// Orders 0 to 4 have an ascending and a descending command, order 5 a descending one only. For
// example, 234 gives order 2 ascending and 236 order 2 descending.
constexpr SortCommand kSortCommands[] = {
    {233, 0, 1}, {234, 2, 1}, {232, 1, 1}, {40847, 3, 1}, {40850, 4, 1}, {235, 0, 0},
    {236, 2, 0}, {237, 1, 0}, {40848, 3, 0}, {40849, 4, 0}, {40378, 5, 0},
};

struct StyleCommand
{
    UINT id;
    int style;
};

constexpr StyleCommand kStyleCommands[] = {{40929, 5}, {40042, 6}, {40045, 1}, {40754, 3}};
constexpr StyleCommand kSaveStyleCommands[] = {{40930, 5}, {40128, 6}, {40129, 1}, {40756, 3}};
// The position in this array is the value stored as the group order: 40977 is 0, 40979 is 4 and
// 41084 is 15. The ids are not in numeric order, so sorting them or inserting one in the middle
// would change what a stored value means; add new ones at the end.
constexpr UINT kGroupCommands[] = {40977, 40978, 40981, 40982, 40979, 40980, 40935, 40939,
                                   40936, 40937, 40938, 41041, 41042, 41057, 41058, 41084};

// Refreshes the shared CurrentFolderPath. When the call fails the path is emptied, so the style
// commands do not act on a folder left from before.
void ReadCurrentDirectory()
{
    if (!GetCurrentDirectoryW(260, CurrentFolderPath))
        CurrentFolderPath[0] = 0;
}
}

// Writes ascending only when the id is found; for any other id it returns -1 and leaves the
// caller's value alone.
int SortCommandOrder(UINT id, int& ascending)
{
    for (const SortCommand& sort : kSortCommands)
        if (sort.id == id)
        {
            ascending = sort.ascending;
            return sort.order;
        }
    return -1;
}

int GroupCommandOrder(UINT id)
{
    for (int i = 0; i < static_cast<int>(std::size(kGroupCommands)); ++i)
        if (kGroupCommands[i] == id)
            return i;
    return -1;
}

// Looks the id up in the sort, group and style tables before the switch. These branches store the
// choice first and post the refresh afterwards, so the reload already finds the new settings.
bool MyMainWindow::RunViewModeCommand(UINT id)
{
    int ascending = 0;
    if (const int order = SortCommandOrder(id, ascending); order >= 0)
    {
        AppSettings.GeneralSortOrder = order;
        AppSettings.GeneralSortAscending = ascending;
        menuBar.UpdateCommandStates();
        if (browser.IsShowing())
            PostMessageW(hwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
        return true;
    }
    if (const int group = GroupCommandOrder(id); group >= 0)
    {
        AppSettings.GeneralGroupOrder = group;
        PostMessageW(hwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
        return true;
    }
    for (const StyleCommand& style : kStyleCommands)
        if (style.id == id)
        {
            AppSettings.BrowserStyle = style.style;
            // Choosing a style changes the general setting and drops the one stored for this
            // folder. The save commands below do the reverse: they store a style for the folder
            // and leave BrowserStyle alone.
            DeleteFolderViewStyle(CurrentFolderPath, false);
            if (browser.IsShowing())
                PostMessageW(hwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
            return true;
        }
    for (const StyleCommand& style : kSaveStyleCommands)
        if (style.id == id)
        {
            ReadCurrentDirectory();
            SaveFolderViewStyle(browser, style.style, CurrentFolderPath);
            PostMessageW(hwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
            return true;
        }

    switch (id)
    {
    case kCommandSwitchMode:
        SwitchMode();
        return true;
    case kCommandFullScreen:
        ToggleFullScreen(false);
        return true;
    case kCommandRefreshBrowser:
        // Reloading the folder drops the shown picture's edits: ask first.
        if (Main_ConfirmSaveModified() == IDCANCEL)
            return true;
        browser.LoadFolder(nullptr, 0, nullptr);
        browser.folderView.directoryTree.ExpandSelectedNode(false);
        return true;
    case 40203:
        PostMessageW(hwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
        return true;
    case 40182:
    case 40183:
    {
        WCHAR folder[260] = {};
        // The folder buffer is filled by the history call, so it is loaded only when that call
        // succeeds. With no browser showing, the history is not touched at all.
        if (browser.IsShowing() && (id == 40182 ? browser.contentView.BrowseBack(folder, 260)
                                                : browser.contentView.BrowseForward(folder, 260)))
            browser.LoadFolder(folder, 2, nullptr);
        return true;
    }
    case 40200:
        PostMessageW(hwnd, WM_APP_GOPARENTFOLDER, 0, 0);
        return true;
    case 40209:
        PostMessageW(hwnd, WM_COMMAND, 40182, 0);
        return true;
    case 40208:
        PostMessageW(hwnd, WM_COMMAND, 40083, 0);
        return true;
    case 40204:
        if (Main_ConfirmSaveModified() == IDCANCEL)
            return true;
        // The browser is closed before the setting flips and opened again after it, so its panes
        // are built with the folder view on the new side.
        browser.Close();
        AppSettings.BrowserFolderViewOnTheLeft = !AppSettings.BrowserFolderViewOnTheLeft;
        browser.OpenFolder(nullptr, 0, hwnd);
        return true;
    case 40130:
        ReadCurrentDirectory();
        DeleteFolderViewStyle(CurrentFolderPath, true);
        PostMessageW(hwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
        return true;
    case 41082:
    case 41083:
        // Groups are expanded by 41082 and collapsed by 41083, in styles 5 and 6 only. The list
        // may have no group display, hence the test before it is used.
        if (AppSettings.BrowserStyle == 5 || AppSettings.BrowserStyle == 6)
        {
            ShowFadeOutOverlay();
            if (BrowserListView::GroupDisplay* display = browser.contentView.list.GetGroupDisplay())
                display->Groups().SetAllExpanded(id == 41082);
            if (browser.ListWindow())
                RedrawWindow(browser.ListWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
        }
        return true;
    default:
        return false;
    }
}
