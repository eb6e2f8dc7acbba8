// The main window's message procedure: the system messages that shape the window, the private
// messages of the browser, the players, the overlays, the intro, the tray icon and the scanning
// program, the timers, and the input that becomes commands.
#include "app/AppCommands.h"
#include "app/AppLog.h"
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "app/CubraNetHandler.h"
#include "app/IntroWindow.h"
#include "app/MainWindowMessages.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/SlideShow.h"
#include "app/SystemTray.h"
#include "app/ViewerGeometry.h"
#include "base/AppSettings.h"
#include "base/MenuTexts.h"
#include "base/ShellPaths.h"
#include "browser/FileEntry.h"
#include "browser/FolderHistory.h"
#include "exchange/ScanFrontEnd.h"
#include "fileops/MediaOpening.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/FileSystem.h"
#include "platform/shell/KnownFolders.h"
#include "platform/shell/NotifyIcon.h"
#include "ui/NMenuBar.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
#include "viewer/FullScreen.h"
#include "viewer/ViewerFolderList.h"

#include <algorithm>
#include <string_view>

namespace
{
// These two values are compared with the command number that the WM_APPCOMMAND case of WndProc
// takes out of lParam, so they must stay equal to the system's own numbers.
constexpr UINT kAppCommandBrowserBackward = 1;
constexpr UINT kAppCommandBrowserForward = 2;
constexpr WPARAM kDeviceArrival = 0x8000;
constexpr WPARAM kDeviceRemoveComplete = 0x8004;
// The audio-track items of the video menu.
constexpr UINT kCommandAudioTrackNone = 40450;
constexpr UINT kCommandAudioTrackFirst = 40451;
// A zero-based position, not a command id: OnContextMenu passes it to GetSubMenu on the video
// menu. Adding or removing an item above the audio-track submenu in the menu resource means
// changing this number too.
constexpr int kAudioTracksPosition = 21;

// Returns null both when there is no current image and when its picture is not valid, so callers
// need just this one test before they use the pixels or sizes.
NImage* ShownPicture()
{
    return CurrentImage && CurrentImage->image.valid ? &CurrentImage->image : nullptr;
}

// The type is worked out again from the file name at each call. With no image or no name the
// result is kFileTypeUnknown, so callers can compare it without a null test of their own.
int ShownFileType()
{
    return CurrentImage && CurrentImage->GetFileName() ? FileNameToFileType(CurrentImage->GetFileName())
                                                       : kFileTypeUnknown;
}

// Without an application object the key itself becomes the text, so a menu item still gets a
// label.
NString MenuText(const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(u"Menu", key, true) : NString(key);
}

void Enable(HMENU menu, UINT id, bool enable) { EnableMenuItem(menu, id, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED)); }
void Check(HMENU menu, UINT id, bool check) { CheckMenuItem(menu, id, MF_BYCOMMAND | (check ? MF_CHECKED : MF_UNCHECKED)); }

// The mute check and its two volume items, as the video and sound menus show them.
void ShowMute(HMENU menu)
{
    // Any nonzero VideoMuted counts as muted: 40165 is then checked, and 40163 and 40164 are
    // grayed until the sound is back.
    Check(menu, 40165, VideoMuted != 0);
    Enable(menu, 40163, !VideoMuted);
    Enable(menu, 40164, !VideoMuted);
}

// The context click's point in the window, or the window's own point for a keyboard context key.
POINT ContextPoint(HWND window, LPARAM lParam)
{
    // The casts to short keep the sign. On a monitor left of or above the primary one, coordinates
    // are negative: the word 0xFFF6 must become -10, not 65526.
    POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    // An lParam of -1 marks a context menu asked for by keyboard and holds no point; the mouse
    // cursor's screen position is used in its place.
    if (lParam == static_cast<LPARAM>(-1))
        GetCursorPos(&pt);
    return pt;
}

// The client rectangle starts at 0,0, so the screen point has to be converted before the test.
// PtInRect leaves out the right and bottom edges.
bool ContainsPoint(HWND window, POINT screen)
{
    RECT client{};
    GetClientRect(window, &client);
    POINT local = screen;
    ScreenToClient(window, &local);
    return PtInRect(&client, local) != FALSE;
}

// True when the screen point lies in the pane's window rectangle, borders included. Neither
// visibility nor overlapping windows are looked at. A null pane is never hit, so callers can pass
// a pane that does not exist.
bool IsBelowWindow(HWND pane, POINT screen)
{
    if (!pane)
        return false;
    RECT r{};
    GetWindowRect(pane, &r);
    return PtInRect(&r, screen) != FALSE;
}

// The view borrows the characters of the NString and must not outlive it. Code that changes or
// keeps the text copies it into a std::u16string first.
std::u16string_view View(const NString& text) { return std::u16string_view(text, static_cast<size_t>(text.GetLength())); }
} // namespace

// Checks a block sent by another program before its path is used: the id, the data pointer, the
// size and a terminator inside the block must all hold. An empty result means the hand-over is
// refused, and OnHandOver then changes nothing.
std::optional<NString> ReadHandOverPath(const COPYDATASTRUCT* block)
{
    if (!block || block->dwData != kHandOverCopyDataId || !block->lpData)
        return std::nullopt;
    // OnHandOver copies the path into a MAX_PATH buffer without measuring it again, so this limit
    // is what bounds that copy. kHandOverPathUnits must therefore not be raised above MAX_PATH.
    if (block->cbData > kHandOverPathUnits * sizeof(WCHAR))
        return std::nullopt;
    const auto* units = static_cast<const WCHAR*>(block->lpData);
    // The division drops an odd last byte: a block of 7 bytes counts as 3 units, so the search
    // below cannot read past the data.
    const size_t available = block->cbData / sizeof(WCHAR);
    const size_t length = std::find(units, units + available, u'\0') - units;
    if (length == available)
        return std::nullopt; // no terminator within the record: not a path we can trust to end
    std::u16string_view text(units, length);
    // One surrounding pair of quotes is removed, as a command line may carry them. The size test
    // keeps a lone quote from being taken for both ends; a path of just two quotes becomes empty
    // and is refused below.
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
        text = text.substr(1, text.size() - 2);
    if (text.empty())
        return std::nullopt;
    return NString(std::u16string(text).c_str());
}

// Works on the text alone, without asking the file system. "/home/a/" gives "/home", "/home" gives
// "/", "/" gives the desktop, and the desktop gives nothing, which makes it the top of the climb.
std::optional<NString> ParentFolderOf(const NString& folder, const NString& desktop)
{
    std::u16string path(View(folder));
    // Trailing slashes go first, or the last slash found below would only cut off an empty name.
    // The size test keeps the root "/" from being emptied.
    while (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    // The desktop is compared as it was passed in, so it must come without a trailing slash to
    // match the trimmed path.
    if (path.empty() || path == View(desktop))
        return std::nullopt;
    if (path == u"/")
        return desktop.GetLength() ? std::optional<NString>(desktop) : std::nullopt;
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos)
        return std::nullopt;
    // For a folder directly under the root the slash is at 0, and one character is kept so that
    // the result is "/" and not an empty path.
    path.resize(slash == 0 ? 1 : slash);
    return NString(path.c_str());
}

// The result is the name of a menu resource that OnContextMenu loads. Any type other than video or
// sound, the unknown type included, gets the image menu.
const WCHAR* ViewerContextMenuName(int fileType)
{
    if (fileType == kFileTypeVID)
        return u"VIDEO";
    if (fileType == kFileTypeSND)
        return u"SOUND";
    return u"IMAGE";
}

namespace
{
// The welcome pointers' pictures and places.
struct ArrowPlace
{
    // The kind is handed on to the arrow's Create with the picture; x and y are screen
    // coordinates.
    int kind;
    int x;
    int y;
};
} // namespace

// A case that returns has fully handled its message; one that breaks lets NWindow::WndProc handle
// it as well. Keep that difference when adding a case, since for some messages the base call has
// effects of its own.
LRESULT MyMainWindow::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_APP_GOPARENTFOLDER:
    {
        if (!browser.IsShowing() || Main_ConfirmSaveModified() == IDCANCEL)
            return 0;
        HWND address = browser.AddressComboBox();
        if (!address)
            return 0;
        // The list is rebuilt from the address box, whose current selection is then used as an
        // index into it. WM_APP_OPENRECENTFOLDER later takes its folder from this same list by
        // index.
        FolderHistory.clear();
        const int count = std::clamp(static_cast<int>(SendMessageW(address, CB_GETCOUNT, 0, 0)), 0,
                                     kFolderHistoryLength);
        WCHAR entry[MAX_PATH] = {};
        for (int i = 0; i < count; ++i)
        {
            const LRESULT length = SendMessageW(address, CB_GETLBTEXTLEN, i, 0);
            // The length comes without the terminator and is negative on an error, so 259
            // characters is the longest entry that fits the buffer.
            if (length < 0 || length >= MAX_PATH)
                continue;
            SendMessageW(address, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry));
            FolderHistory.emplace_back(entry);
        }
        const int selected = static_cast<int>(SendMessageW(address, CB_GETCURSEL, 0, 0));
        // With nothing selected the combo box answers -1, which is caught here before the value is
        // used as an index.
        if (selected < 0 || selected >= static_cast<int>(FolderHistory.size()))
            return 0;
        WCHAR desktop[MAX_PATH] = {};
        const bool haveDesktop = SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOP, nullptr, 0, desktop));
        const NString& current = FolderHistory[static_cast<size_t>(selected)];
        // The root's parent is the desktop, so without a desktop path there is nowhere to go and
        // the user is told.
        if (View(current) == u"/" && !haveDesktop)
        {
            ShowInfoMessage(u"Failed to retrieve Path for Desktopfolder!!");
            return 0;
        }
        if (std::optional<NString> parent = ParentFolderOf(current, NString(desktop)))
        {
            // The directory is changed before the refresh is posted, so it is already in place
            // when the command runs after this message has returned.
            SetCurrentDirectoryW(*parent);
            PostMessageW(window, WM_COMMAND, kCommandRefreshBrowser, 0);
        }
        return 0;
    }
    // The count is raised to at least 0 before the cast, because a negative count would become a
    // huge unsigned number and let any index through. The index is tested before the user is asked
    // about unsaved edits.
    case WM_APP_OPENSUBFOLDER:
        // An index the sender took from a list that has changed since is refused.
        if (browser.IsShowing() && SubfolderList && wParam < static_cast<WPARAM>(std::max(SubfolderCount, 0)) &&
            Main_ConfirmSaveModified() != IDCANCEL)
        {
            SetCurrentDirectoryW(SubfolderList[wParam].Path);
            PostMessageW(window, WM_COMMAND, kCommandRefreshBrowser, 0);
        }
        return 0;
    case WM_APP_TREEFOLDERSELECTED:
        // The folder tree exists only while the browser is open.
        if (browser.IsOpen() && Main_ConfirmSaveModified() != IDCANCEL)
        {
            BrowserDirectoryTreeView& tree = browser.folderView.directoryTree;
            SetCurrentDirectoryW(tree.SelectedPath);
            PostMessageW(window, WM_COMMAND, kCommandRefreshBrowser, 0);
            tree.ResetChecks();
        }
        return 0;
    case WM_APP_OPENRECENTFOLDER:
        if (wParam < FolderHistory.size())
        {
            AppSettings.LastOpenDir = FolderHistory[wParam];
            Main_OpenFileDialog(window);
        }
        return 0;
    case WM_APP_BRINGTOFRONT:
        BringToFront();
        return 0;
    case WM_APP_BROWSEHISTORYFOLDER:
        if (browser.IsOpen() && Main_ConfirmSaveModified() != IDCANCEL)
            if (HWND address = browser.AddressComboBox())
            {
                WCHAR entry[MAX_PATH] = {};
                // No selection gives -1 and ends the test. A length query that fails also gives -1
                // and passes the second test, but fetching the text then fails too and is stopped
                // by the last one.
                const LRESULT selected = SendMessageW(address, CB_GETCURSEL, 0, 0);
                if (selected >= 0 && SendMessageW(address, CB_GETLBTEXTLEN, selected, 0) < MAX_PATH &&
                    SendMessageW(address, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(entry)) > 0)
                    browser.LoadFolder(entry, 2, nullptr);
            }
        return 0;
    case WM_APP_SHOWFILE:
        // As with the subfolders, a negative count must not turn into a large unsigned limit. The
        // index is stored before the file is opened, so it already names the new file while
        // opening runs.
        if (FileList && wParam < static_cast<WPARAM>(std::max(FileCount, 0)))
        {
            CurrentFileIndex = static_cast<int>(wParam);
            Main_OpenMedia(FileList[wParam].Path);
        }
        if (browser.IsShowing() && browser.ListWindow())
            SetFocus(browser.ListWindow());
        return 0;
    case WM_APP_AUDIOEVENT:
        audioPlayer.OnGraphEvent();
        return 0;
    case WM_APP_TRAYICON:
        OnTrayIcon(static_cast<UINT>(lParam));
        return 0;
    case WM_APP_SHOWWELCOMEPOINTERS:
        ShowWelcomePointers();
        return 0;
    case WM_APP_INTROCLOSED:
        OnIntroClosed(wParam, reinterpret_cast<const WCHAR*>(lParam));
        return 0;
    case WM_APP_MUSICEVENT:
        SlideShowMusicNext();
        return 0;
    case WM_APP_AFTERMODESWITCH:
        if (ShownFileType() == kFileTypeVID)
            videoWindow.UpdateLayout();
        else if (ShownFileType() == kFileTypeSND)
            audioPlayer.UpdateLayout();
        return 0;
    case WM_APP_CACHEMAINTENANCE:
        if (browser.IsShowing() && thumbnailCache.NeedsOptimize())
        {
            // The cache stops the workers while it rewrites its records and starts them again.
            HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            // Drawing in the window is held back while the cache is rewritten. The system allows
            // one locked window at a time, so the matching call with nullptr must follow on every
            // path.
            LockWindowUpdate(window);
            thumbnailCache.Optimize(window);
            SetCursor(previous ? previous : LoadCursorW(nullptr, IDC_ARROW));
            LockWindowUpdate(nullptr);
        }
        return 0;
    case WM_APP_OVERLAYDONE:
        OnOverlayDone();
        painter.DestroyPresentationCurtain();
        return 0;
    case WM_APP_SCANDONE:
        OnScannedFileReady(browser, hwnd);
        return 0;
    case WM_APP_VIEWERSCAN:
        if (OnViewerScanMessage(wParam, lParam))
            browser.RestartLoaderThread();
        UpdateCommandStates();
        return 0;

    case WM_MOVE:
        ReadMonitorMetrics();
        videoWindow.UpdateLayout();
        hoverTop.UpdatePosition();
        hoverLeft.UpdatePosition();
        hoverRight.UpdatePosition();
        modernMenu.UpdatePosition();
        return 0;
    case WM_ACTIVATE:
        // Activation by a mouse click arrives as WA_CLICKACTIVE and is left alone, so the click
        // itself decides which child gets the focus.
        if (LOWORD(wParam) == WA_ACTIVE && browser.IsShowing() && browser.ListWindow())
            SetFocus(browser.ListWindow());
        return 0;
    case WM_CLOSE:
        // The default handling of WM_CLOSE would destroy the window at once. Returning 0 leaves
        // that to OnClose, which may put it off, cancel it or go back to the browser.
        OnClose();
        return 0;
    case WM_SYSCOLORCHANGE:
        return 0;
    case WM_GETMINMAXINFO:
        // The minimum size applies just while the window is visible; a hidden window can be made
        // smaller.
        if (IsWindowVisible(window))
        {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = kMainWindowMinWidth;
            info->ptMinTrackSize.y = kMainWindowMinHeight;
        }
        return 0;
    case WM_DRAWITEM:
    {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // A button counts as one of the media buttons when its whole title is "-". The buffer has
        // room for three characters, so a longer title such as "-1" reports a length other than 1
        // and is not mistaken for it.
        WCHAR text[4] = {};
        if (item && item->CtlType == ODT_BUTTON && CurrentImage && GetWindowTextW(item->hwndItem, text, 4) == 1 &&
            text[0] == u'-')
        {
            if (ShownFileType() == kFileTypeSND)
                audioPlayer.DrawButton(item);
            else if (TheApplication)
                TheApplication->animationBar.DrawItem(item);
            return 1;
        }
        break;
    }
    case WM_COPYDATA:
        return OnHandOver(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_CONTEXTMENU:
        return OnContextMenu(ContextPoint(window, lParam));
    case WM_DISPLAYCHANGE:
        videoWindow.DisplayModeChanged();
        break;
    case WM_KEYUP:
        if (tabCtrl.CurrentTab() == MyMainTabCtrl::kTabEdit)
            objectEditor.OnKeyUp(window, static_cast<UINT>(wParam), lParam);
        return 0;
    case WM_SYSKEYDOWN:
        // The keys and the commands both run in sequence: Alt+F3 gives an offset of 2 and so the
        // third command after kCommandOpenWithFirst, counting that one.
        if (wParam >= VK_F1 && wParam <= VK_F3)
            PostMessageW(window, WM_COMMAND, kCommandOpenWithFirst + static_cast<UINT>(wParam - VK_F1), 0);
        else if (wParam == VK_F5)
            ReloadSkin();
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wParam itself, so they are masked off before
        // comparing. Returning 0 stops the screen saver and the monitor's power saving while a
        // video fills the screen.
        if (DisplayMode == kDisplayFullScreen && ShownFileType() == kFileTypeVID &&
            ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER))
            return 0;
        break;
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_ERASEBKGND:
    // Returning 0 without the default handling leaves the background unerased, so painting has to
    // cover the whole area itself.
    case WM_VSCROLL:
        return 0;
    case WM_HSCROLL:
        imageAdjust.OnHScroll(reinterpret_cast<void*>(lParam), LOWORD(wParam));
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    {
        HWND child = reinterpret_cast<HWND>(lParam);
        // Children that FromHandle finds go to the base class; for the others the skin supplies
        // the brush, which is what these messages return.
        if (FromHandle(child))
            break;
        NSkin* skin = CurrentSkin();
        return skin ? reinterpret_cast<LRESULT>(skin->HandleSkinCtlColor(window, message,
                                                                         reinterpret_cast<HDC>(wParam), child,
                                                                         nullptr, RGB(255, 0, 255)))
                    : 0;
    }
    case WM_RBUTTONDOWN:
        if (tabCtrl.CurrentTab() == MyMainTabCtrl::kTabEdit)
        {
            objectEditor.OnRButtonDown(window, wParam, lParam);
            return 0;
        }
        break;
    case WM_MBUTTONDOWN:
        if (ShownPicture())
        {
            PostMessageW(window, WM_COMMAND, kCommandFullScreen, 0);
            return 0;
        }
        break;
    case WM_SIZING:
        // WM_SIZING and WM_MOVING arrive while the user drags the window, not when code resizes or
        // moves it, so these flags tell the user's changes from the program's.
        UserSizedWindow = 1;
        return 1;
    case WM_MOVING:
        UserMovedWindow = 1;
        return 1;
    case WM_DEVICECHANGE:
        if ((wParam == kDeviceArrival || wParam == kDeviceRemoveComplete) && browser.IsShowing())
        {
            browser.folderView.RescanTree();
            return 1;
        }
        break;
    case WM_APPCOMMAND:
    {
        // The top four bits of the high word tell which device sent the command. Without the mask,
        // 0x8001 from a mouse button would not match the backward command 1.
        const UINT command = HIWORD(lParam) & 0x0FFF;
        if (command == kAppCommandBrowserBackward || command == kAppCommandBrowserForward)
        {
            PostMessageW(window, WM_COMMAND,
                         command == kAppCommandBrowserBackward ? kCommandPreviousFile : kCommandNextFile, 0);
            return 1;
        }
        break;
    }
    case WM_KEYDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_GESTURE:
    {
        // OnInput sets the result and returns true when it has used the input; otherwise the
        // message goes on to the base class.
        LRESULT result = 0;
        if (OnInput(message, wParam, lParam, result))
            return result;
        break;
    }
    default:
        break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}

// The steps run from the least to the most final: wait for a folder load, ask about edits, go back
// to the browser if the viewer came from it, and at last shut down the online part and destroy the
// window. Each earlier step can end the close.
void MyMainWindow::OnClose()
{
    // A close during a folder load is carried out when the load has ended.
    if (browser.DeferCloseDuringLoad())
        return;
    if (Main_ConfirmSaveModified() == IDCANCEL)
        return;
    CubraNetHandler* online = CurrentCubraNetHandler();
    // Closing the viewer that was entered from the browser goes back to the browser.
    if (DisplayMode == kDisplayViewer && browser.IsOpen() && !(online && online->IsCloseRequested()))
    {
        PostMessageW(hwnd, WM_COMMAND, kCommandSwitchMode, 0);
        return;
    }
    if (online)
        online->Shutdown();
    OutputDebugStringW(u"WM_CLOSE: before DestroyWindow()\n");
    Destroy();
    OutputDebugStringW(u"WM_CLOSE: after DestroyWindow()\n");
}

// Returns 1 once the file has been taken over, and 0 when single-instance use is off, the block is
// refused or the user cancels at unsaved edits.
LRESULT MyMainWindow::OnHandOver(const COPYDATASTRUCT* block)
{
    if (!AppSettings.GeneralUseOnlyOneInstance)
        return 0;
    std::optional<NString> path = ReadHandOverPath(block);
    if (!path)
        return 0;
    const std::u16string full(View(*path));
    const size_t slash = full.rfind(u'/');
    const std::u16string name = slash == std::u16string::npos ? full : full.substr(slash + 1);
    // "/p/a.jpg" gives the folder "/p", and "/a.jpg" gives "/" rather than an empty text. A bare
    // "a.jpg" gives an empty folder, and the current directory then stays as it is.
    const std::u16string folder = slash == std::u16string::npos ? std::u16string() :
                                  slash == 0                    ? std::u16string(u"/")
                                                                : full.substr(0, slash);
    // The edits of the shown picture are asked for before anything of them is dropped.
    if (browser.IsOpen() && Main_ConfirmSaveModified() == IDCANCEL)
        return 0;
    if (!folder.empty())
    {
        std::copy_n(folder.c_str(), folder.size() + 1, CurrentFolderPath);
        SetCurrentDirectoryW(CurrentFolderPath);
    }
    WCHAR resolved[MAX_PATH] = {};
    std::copy_n(full.c_str(), full.size() + 1, resolved);
    // An open browser is closed and opened again on the new folder, and the file is selected
    // there. Otherwise the viewer's file list is built first and the file is opened directly.
    if (browser.IsOpen())
    {
        Main_CloseMedia();
        browser.Close();
        browser.OpenFolder(folder.c_str(), 2, hwnd);
        ResolvePathThroughShell(resolved, MAX_PATH);
        browser.SelectFile(resolved);
    }
    else
    {
        BuildViewerFileList(name.c_str(), folder.c_str());
        ResolvePathThroughShell(resolved, MAX_PATH);
        Main_OpenMedia(resolved);
    }
    UpdateCommandStates();
    // The sender of WM_COPYDATA waits until this procedure returns. Posting the raise lets it go
    // on first, and the window comes forward afterwards.
    PostMessageW(hwnd, WM_APP_BRINGTOFRONT, 0, 0);
    return 1;
}

void MyMainWindow::BringToFront()
{
    const DWORD self = GetCurrentThreadId();
    const DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    // Windows limits which thread may change the foreground window. Sharing input with the thread
    // that has it makes the call below more likely to succeed. With no foreground window, or when
    // it is this thread's own, nothing is attached.
    const bool attached = foreground && foreground != self && AttachThreadInput(self, foreground, TRUE);
    if (IsIconic(hwnd))
        ShowWindow(hwnd, SW_RESTORE);
    // Going topmost lifts the window above the others; it is put back into the normal order below
    // unless the user wants it always on top.
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    SetActiveWindow(hwnd);
    if (!AppSettings.GeneralAlwaysOnTop)
        SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    if (attached)
        AttachThreadInput(self, foreground, FALSE);
}

// Offers the click in turn to the browser's trees, the active object tool, and then the picture or
// its selection. The result is 1 when a menu was shown here and 0 otherwise.
LRESULT MyMainWindow::OnContextMenu(POINT pt)
{
    if (browser.IsShowing())
    {
        if (IsBelowWindow(browser.FolderTreeWindow(), pt))
        {
            browser.folderView.directoryTree.ShowContextMenu(pt);
            return 1;
        }
        if (IsBelowWindow(browser.AlbumTreeWindow(), pt))
        {
            browser.folderView.albumTree.ShowContextMenu();
            return 1;
        }
    }
    NImage* picture = ShownPicture();
    // With an object tool active, the object editor sees the click first; a nonzero answer from it
    // means that no further menu follows.
    if (!picture || (objectEditor.CurrentTool() != 0 && objectEditor.OnContextMenu(hwnd, 0, MAKELPARAM(pt.x, pt.y)) != 0))
        return 0;
    const RECT selection = quickFixEditor.Selection();
    // The selection is kept in picture pixels, while the click is in window pixels. A left edge of
    // 100 at zoom 0.5 with the picture at x 20 lands at 70.
    RECT onWindow{static_cast<LONG>(selection.left * ZoomLevel) + ImagePosition.x,
                  static_cast<LONG>(selection.top * ZoomLevel) + ImagePosition.y,
                  static_cast<LONG>(selection.right * ZoomLevel) + ImagePosition.x,
                  static_cast<LONG>(selection.bottom * ZoomLevel) + ImagePosition.y};
    POINT local = pt;
    ScreenToClient(hwnd, &local);
    const bool inSelection = !IsRectEmpty(&selection) && PtInRect(&onWindow, local);

    HMENU resource = nullptr;
    if (!inSelection && ContainsPoint(hwnd, pt))
    {
        const int type = ShownFileType();
        // The loaded resource is a menu bar whose first popup is the one shown. Destroying the bar
        // destroys the popup too, so it is the resource that must be freed, on the failure path as
        // well.
        resource = LoadMenuW(InstanceHandle, ViewerContextMenuName(type));
        HMENU menu = resource ? GetSubMenu(resource, 0) : nullptr;
        if (!menu)
        {
            if (resource)
                DestroyMenu(resource);
            return 0;
        }
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        if (type == kFileTypeVID)
        {
            ApplyVideoContextMenuTexts(menu);
            Check(menu, kCommandFullScreen, DisplayMode == kDisplayFullScreen);
            ShowMute(menu);
            if (HMENU tracks = GetSubMenu(menu, kAudioTracksPosition))
            {
                DeleteMenu(tracks, 0, MF_BYPOSITION);
                // No player lists its audio streams: one item for a language not known.
                const NString unknown = MenuText(u"Animation_AudioLanguages_Unknown");
                AppendMenuW(tracks, MF_STRING | (AppSettings.GeneralOwnerdrawnMenu ? MF_OWNERDRAW : 0),
                            kCommandAudioTrackNone, unknown);
            }
            for (UINT id : {40896u, 40897u, 40898u, 40899u, 40900u, 40902u})
                Enable(menu, id, false);
        }
        else if (type == kFileTypeSND)
        {
            ApplyAudioContextMenuTexts(menu);
            ShowMute(menu);
        }
        else
        {
            ApplyViewerContextMenuTexts(menu);
            if (MediaLoadState == kMediaWithoutFile)
                for (UINT id : {215u, 217u, 216u, 40120u, 40705u})
                    Enable(menu, id, false);
            // The three styles exclude one another: style 1 checks 40915 and clears the other two.
            // 40915 is enabled when there is something to undo, 40916 also while the adjustment
            // panel is open.
            const int style = AppSettings.GeneralImageCompareDisplayStyle;
            Check(menu, 40914, style == 0);
            Check(menu, 40915, style == 1);
            Check(menu, 40916, style == 2);
            const bool canUndo = TheApplication && TheApplication->undoHistory.CanUndo();
            Enable(menu, 40915, canUndo);
            Enable(menu, 40916, canUndo || imageAdjust.IsOpen());
            Check(menu, kCommandFullScreen, DisplayMode == kDisplayFullScreen);
        }
        TrackContextMenu(menu, pt);
    }
    else if (inSelection && quickFixEditor.CurrentTool() == 1)
    {
        resource = LoadMenuW(InstanceHandle, u"SELECTTOOLMENU");
        HMENU menu = resource ? GetSubMenu(resource, 0) : nullptr;
        if (!menu)
        {
            if (resource)
                DestroyMenu(resource);
            return 0;
        }
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        ApplySelectionMenuTexts(menu);
        // Pictures with fewer than 24 bits per pixel, such as 8-bit palette ones, have these items
        // grayed.
        if (picture->bitCount < 24)
            for (UINT id : {40037u, 40063u, 40684u, 40081u, 40686u, 40791u, 40064u, 40695u, 40690u, 40696u, 40697u,
                            40693u, 40701u, 40702u, 40703u})
                Enable(menu, id, false);
        Enable(menu, 40054, IsClipboardFormatAvailable(CF_BITMAP) != FALSE);
        TrackContextMenu(menu, pt);
    }
    else
        return 0;
    DestroyMenu(resource);
    return 1;
}

// Owner drawing is set last, after texts, checks and extra items are in place. The menu opens 10
// pixels left of and 40 above the click.
void MyMainWindow::TrackContextMenu(HMENU menu, POINT pt)
{
    if (AppSettings.GeneralOwnerdrawnMenu)
        SetMenuOwnerDraw(menu, true);
    menuBar.TrackPopupMenu(menu, pt.x - 10, pt.y - 40, TPM_LEFTALIGN | TPM_TOPALIGN);
}

// The skin is loaded before the child windows are made again, so that they are created with the
// new one in place. Old children, viewer images and the transition renderer go first.
void MyMainWindow::ReloadSkin()
{
    if (NSkin* skin = CurrentSkin())
        skin->LoadSkin(AppSettings.SkinName);
    DestroyChildWindows();
    viewerImages[0].Destroy();
    viewerImages[1].Destroy();
    transitionRenderer.Release();
    CreateChildWindows();
    if (browser.IsOpen())
    {
        browser.Close();
        browser.OpenFolder(nullptr, 0, hwnd);
        // Both mode switches are sent, so they are finished before the refresh is posted.
        SendMessageW(hwnd, WM_COMMAND, kCommandSwitchMode, 0);
        SendMessageW(hwnd, WM_COMMAND, kCommandSwitchMode, 0);
        PostMessageW(hwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
    }
    else if (NImage* picture = ShownPicture())
        Main_ComputeWinSize(static_cast<int>(picture->width * ZoomLevel), static_cast<int>(picture->height * ZoomLevel),
                            hwnd);
    if (CubraNetHandler* online = CurrentCubraNetHandler())
        online->RebuildMenus();
}

void MyMainWindow::OnTrayIcon(UINT mouseMessage)
{
    if (mouseMessage == WM_LBUTTONDOWN)
    {
        ShowWindow(hwnd, SW_RESTORE);
        SetForegroundWindow(hwnd);
        // The icon is removed and the flag cleared together, so that TrayIconShown keeps matching
        // what the tray shows.
        SetTrayIcon(hwnd, NIM_DELETE);
        TrayIconShown = 0;
        return;
    }
    if (mouseMessage != WM_RBUTTONDOWN)
        return;
    HMENU resource = LoadMenuW(InstanceHandle, u"TRAYICON");
    HMENU menu = resource ? GetSubMenu(resource, 0) : nullptr;
    if (!menu)
    {
        if (resource)
            DestroyMenu(resource);
        return;
    }
    ApplyNavigationMenuTexts(menu);
    const int type = ShownFileType();
    if (type != kFileTypeSND && type != kFileTypeVID)
    {
        Enable(menu, 272, false);
        Enable(menu, 273, false);
    }
    // The text after the last slash heads the menu: "/p/a.jpg" shows as "a.jpg". With no file it
    // is empty. It is inserted grayed with id 0, so it cannot be chosen as a command.
    const WCHAR* shown = CurrentImage && CurrentImage->GetFileName() ? CurrentImage->GetFileName() : u"";
    const WCHAR* slash = shown;
    for (const WCHAR* c = shown; *c; ++c)
        if (*c == u'/')
            slash = c + 1;
    InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING | MF_GRAYED, 0, slash);
    // A tray menu closes on a click elsewhere only if its owner is the foreground window. The
    // WM_NULL posted after tracking belongs to the same known routine and lets the menu end
    // properly.
    SetForegroundWindow(hwnd);
    if (AppSettings.GeneralOwnerdrawnMenu)
        SetMenuOwnerDraw(menu, true);
    POINT pt{};
    GetCursorPos(&pt);
    menuBar.TrackPopupMenu(menu, pt.x, pt.y, TPM_LEFTALIGN | TPM_TOPALIGN);
    PostMessageW(hwnd, WM_NULL, 0, 0);
    DestroyMenu(resource);
}

// Pointers exist for full screen and for the browser; in any other mode nothing is shown. If the
// skin lacks the picture, the intro still appears, but without pointers.
void MyMainWindow::ShowWelcomePointers()
{
    NSkin* skin = CurrentSkin();
    if (!skin)
        return;
    const bool fullScreen = DisplayMode == kDisplayFullScreen;
    if (!fullScreen && !browser.IsShowing())
        return;
    // One intro per mode, with nothing after it: the button closes.
    ShowIntroWindow(*this, fullScreen ? u"FullscreenWelcome" : u"Welcome",
                    (fullScreen ? AppSettings.IntroWindowFullscreenWelcomeShow : AppSettings.IntroWindowWelcomeShow) != 0,
                    false);
    NImage picture;
    if (!skin->LoadSkinImage(picture, fullScreen ? u"PointingArrow" : u"PointingNumber", false))
        return;
    picture.PremultiplyAlpha();
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // On screens up to 1024 pixels wide the picture is halved. If the resize fails, the full-size
    // one is kept.
    if (screenWidth <= 1024)
    {
        NImage half;
        if (picture.ResizeInto(half, picture.width / 2, picture.height / 2, 9, false))
            picture.Swap(half);
    }
    std::vector<ArrowPlace> places;
    // The full-screen pointers sit near the middle of each screen edge, 30 pixels in. At 1920 by
    // 1080 they are at 930,30, then 960,1050, then 1890,540 and 30,540.
    if (fullScreen)
        places = {{2, screenWidth / 2 - 30, 30},
                  {3, screenWidth / 2, screenHeight - 30},
                  {1, screenWidth - 30, screenHeight / 2},
                  {0, 30, screenHeight / 2}};
    else
    {
        // Taken after the possible halving, so the offset fits the size shown: a width of 400
        // gives 50.
        const int eighth = picture.width / 8;
        // A missing pane leaves the rectangle at zero, so its middle is 0 and the pointer lands
        // near the left edge of the primary screen.
        auto middle = [](HWND pane)
        {
            RECT r{};
            if (pane)
                GetWindowRect(pane, &r);
            return (r.left + r.right) / 2;
        };
        RECT main{};
        GetWindowRect(hwnd, &main);
        places = {{0, middle(browser.FolderTreeWindow()) - eighth, 200},
                  {1, middle(browser.ListWindow()) + eighth, 200},
                  {2, main.left + (main.right - main.left) * 3 / 4, 150}};
    }
    // The number of places must agree with the arrow counts in OnIntroClosed: four for full
    // screen, three for the browser.
    for (size_t i = 0; i < places.size() && i < 4; ++i)
        pointingArrows[i].Create(hwnd, InstanceHandle, places[i].kind, places[i].x, places[i].y, picture);
}

void MyMainWindow::OnIntroClosed(WPARAM showAgain, const WCHAR* name)
{
    if (!name)
        return;
    WCHAR taken[128] = {};
    // At most 127 characters are copied, which leaves the last unit as terminator. A longer name
    // is cut and then matches neither intro.
    for (int i = 0; i < 127 && name[i]; ++i)
        taken[i] = name[i];
    const std::u16string_view which(taken);
    int arrows = 0;
    if (which == u"Welcome")
    {
        AppSettings.IntroWindowWelcomeShow = static_cast<int>(showAgain);
        arrows = 3;
    }
    else if (which == u"FullscreenWelcome")
    {
        AppSettings.IntroWindowFullscreenWelcomeShow = static_cast<int>(showAgain);
        arrows = 4;
    }
    // Any other intro name leaves the count at 0, so neither the settings nor the arrows are
    // touched.
    for (int i = 0; i < arrows; ++i)
        pointingArrows[i].Show(hwnd, false);
}

void MyMainWindow::OnTimer(UINT_PTR id)
{
    switch (id)
    {
    case kTimerSlideShow:
        SlideShowTimerStep();
        break;
    case kTimerAnimation:
        if (TheApplication)
            TheApplication->animationBar.OnFrameTimer();
        // RDW_UPDATENOW paints the new frame before the call returns, so it is on screen before
        // the status text is updated.
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        statusBar.UpdateText();
        break;
    case kTimerFullScreenIdle:
        CheckFullScreenIdle();
        break;
    case kTimerAudioPosition:
        audioPlayer.UpdatePosition();
        statusBar.UpdateText();
        break;
    case kTimerAnimationMouse:
        if (TheApplication)
            TheApplication->animationBar.TrackMouse();
        break;
    case kTimerAudioMouse:
        audioPlayer.OnMouseMove();
        break;
    case kTimerSlideShowPanZoom:
        SlideShowPanZoomStep();
        break;
    case kTimerMonitorCopyFade:
        // Each tick takes 22 off the opacity, and the clamp stops it at 0. Starting from 255,
        // eleven ticks leave 13 and the twelfth ends the fade.
        overlayAlpha = std::clamp(overlayAlpha - 22, 0, 255);
        overlayWindows[0].UpdateLayered(overlayAlpha);
        // The timer is stopped along with the window, or later ticks would go on updating an
        // overlay that has been destroyed.
        if (overlayAlpha == 0)
        {
            KillTimer(hwnd, kTimerMonitorCopyFade);
            overlayWindows[0].Destroy();
        }
        break;
    default:
        // Ids not listed above belong to the input handling, so a new timer needs its own case
        // here or handling there.
        OnInputTimer(id);
        break;
    }
}
