// The start-up command line: its arguments read into one request, then carried out in a fixed order.
#include "app/StartupCommandLine.h"
#include "app/StartUpScreenDlg.h"

#include "app/AppCommands.h"
#include "app/AppLog.h"
#include "app/AppState.h"
#include "app/MainWindowBrowser.h"
#include "app/MainWindowSettings.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/ViewerGeometry.h"
#include "base/AppSettings.h"
#include "base/DisplayHelpers.h"
#include "base/ShellPaths.h"
#include "browser/FileEntry.h"
#include "exchange/PrintImage.h"
#include "fileops/MediaOpening.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/WStr.h"
#include "platform/shell/KnownFolders.h"
#include "settings/FileAssociations.h"
#include "viewer/FullScreen.h"
#include "viewer/ViewerFolderList.h"

#include <memory>

namespace startup_line
{
constexpr UINT kCommandImportPhotos = 40868;
constexpr UINT kCommandNewImage = 40668;
constexpr std::u16string_view kDeviceEventPrefix = u"/StiDevice:";

bool Exists(const std::u16string& path)
{
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsSwitch(const std::u16string& argument) { return argument.size() > 1 && argument[0] == u'-'; }

// The folder of "-t=" and "-s=": the rest of the argument, quotes around it dropped.
std::u16string Unquoted(std::u16string_view text)
{
    if (!text.empty() && text.front() == u'"')
        text.remove_prefix(1);
    if (!text.empty() && text.back() == u'"')
        text.remove_suffix(1);
    return std::u16string(text);
}

// A folder or path resolved against the start folder, or empty (noted as too long) when it does
// not fit the program's 260-unit buffers.
std::u16string Accepted(std::u16string text, std::u16string_view startFolder, StartupRequest& request,
                        bool throughShell)
{
    const std::u16string given = text;
    if (!ResolveArgumentPath(text, startFolder))
    {
        request.tooLong.push_back(given);
        return std::u16string();
    }
    if (throughShell && !text.empty())
    {
        WCHAR buffer[MAX_PATH] = {};
        u16ncpy(buffer, MAX_PATH, text.c_str());
        if (ResolvePathThroughShell(buffer, MAX_PATH))
            text = buffer;
    }
    return text;
}

// The folder part of a path: everything before its last separator ("/" for a file in the root).
std::u16string FolderOf(const std::u16string& path)
{
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos)
        return path;
    return slash == 0 ? std::u16string(u"/") : path.substr(0, slash);
}

std::u16string CurrentDirectory()
{
    WCHAR folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    return folder;
}

MyMainWindow* Window() { return TheApplication ? TheApplication->GetMainWindow() : nullptr; }

void OpenInViewer(const StartupRequest& request)
{
    const std::u16string folder = FolderOf(request.path);
    if (folder != request.path && folder.size() < MAX_PATH && SetCurrentDirectoryW(folder.c_str()))
        u16ncpy(CurrentFolderPath, MAX_PATH, folder.c_str());
    else
        GetCurrentDirectoryW(MAX_PATH, CurrentFolderPath);
    BuildViewerFileList(request.path.c_str(), CurrentFolderPath);
    MyMainWindow* w = Window();
    if (FileNameToFileType(request.path.c_str()) == kFileTypeQSLLIST)
    {
        WCHAR error[512] = {};
        if (w)
            w->OpenFileOrList(request.path.c_str(), error, 512, false, false);
        return;
    }
    if (AppSettings.GeneralAlwaysStartInPresentationMode)
    {
        Main_OpenMedia(request.path.c_str());
        ToggleFullScreen(false);
        InvalidateRect(MainHwnd, nullptr, TRUE);
        return;
    }
    // The viewer shows its status and thumbnail bars below the picture; the window is placed with them.
    if (w)
    {
        w->statusBar.Layout();
        w->thumbnailBar.Layout();
        w->thumbnailBar.SetVisible(true);
        w->statusBar.SetVisible(true);
    }
    NoTransitionOnce = 1;
    Main_OpenMedia(request.path.c_str());
    NoTransitionOnce = 0;
}

// "-p": the picture is loaded without being shown and printed the classic way on the printer of
// the stored print settings; the program ends either way.
void PrintSilently(const StartupRequest& request)
{
    PrintingInProgress = 1;
    std::unique_ptr<NImageFile> loaded;
    if (LoadMedia(loaded, request.path.c_str(), false, true) && loaded && loaded->image.valid)
    {
        NImageFile* const before = CurrentImage;
        CurrentImage = loaded.get();
        CPrintImage::LoadPrintSettings();
        CPrintImage print;
        HWND desktop = GetDesktopWindow();
        if (print.CreatePrinterDC(desktop, false, PrintSettings.PrinterName))
        {
            print.PrintCurrentImage(desktop, true);
            print.ReleaseDC();
        }
        CurrentImage = before;
    }
    loaded.reset();
    PrintingInProgress = 0;
    SendMessageW(MainHwnd, WM_CLOSE, 0, 0);
}

void RunSlideShow(const StartupRequest& request)
{
    if (!request.slideShowFolder.empty())
        SetCurrentDirectoryW(request.slideShowFolder.c_str());
    // A folder that is none (a file, a missing folder) gives an empty list.
    const std::u16string folder = request.slideShowFolder.empty() ? CurrentDirectory() : request.slideShowFolder;
    u16ncpy(CurrentFolderPath, MAX_PATH, CurrentDirectory().c_str());
    SyncFileListScan = 1;
    BuildViewerFileList(nullptr, folder.c_str());
    SyncFileListScan = 0;
    if (FileCount > 0 && FileList)
    {
        SlideShowRunning = 1;
        // Full screen takes the window the first slide placed.
        Main_OpenMedia(FileList[0].Path);
        if (request.fullScreen)
            ToggleFullScreen(false);
        SetTimer(MainHwnd, kTimerSlideShow, static_cast<UINT>(AppSettings.SlideShowDelay), nullptr);
        return;
    }
    Main_ComputeWinSize(800, 600, MainHwnd);
    if (MyMainWindow* w = Window())
        w->UpdateCommandStates();
    ShowInfoMessage(u"No supported media files found in the specified directory!");
}

// "-@": the shared pictures folder; false when the system has none.
bool OpenSharedPictures(const StartupRequest& request)
{
    WCHAR common[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_PICTURES | CSIDL_FLAG_CREATE, nullptr, 0, common)))
    {
        WriteAppLog(u"No shared pictures folder for -@");
        return false;
    }
    std::u16string folder = std::u16string(common) + u"/Orvanta Pictures";
    if (folder.size() >= MAX_PATH)
        return false;
    CreateDirectoryW(folder.c_str(), nullptr);
    OpenBrowserAtStartFolder(folder.c_str());
    SendMessageW(MainHwnd, WM_COMMAND, kCommandFirstFile, 0);
    if (request.settings)
        OpenSettingsDialog(6);
    return true;
}

// No path, folder or slideshow: the start-up folder, else the newest folder of the history with the
// last viewed file selected.
void OpenStartFolder()
{
    MyMainWindow* w = Window();
    if (!w)
        return;
    PaintSuspended = 1;
    const WCHAR* startFolder = AppSettings.BrowserszStartUpFolder;
    if (AppSettings.BrowserUseStartUpFolder && startFolder[0] && IsFolderPath(startFolder))
    {
        w->browser.OpenFolder(startFolder, 2, MainHwnd);
        PostMessageW(MainHwnd, WM_COMMAND, kCommandFirstFile, 0);
    }
    else
    {
        w->browser.OpenFolder(nullptr, 1, MainHwnd);
        const WCHAR* last = AppSettings.BrowserLastViewedFile;
        if (last && last[0] && GetFileAttributesW(last) != INVALID_FILE_ATTRIBUTES)
            w->browser.SelectFile(last);
        else
            PostMessageW(MainHwnd, WM_COMMAND, kCommandFirstFile, 0);
    }
    PaintSuspended = 0;
}

void Carry(const StartupRequest& request)
{
    if (request.deviceEvent)
    {
        Main_ComputeWinSize(1200, 700, MainHwnd);
        PostMessageW(MainHwnd, WM_COMMAND, kCommandImportPhotos, 0);
        return;
    }
    for (const std::u16string& text : request.tooLong)
        ShowInfoMessage(u"The path is too long to be opened:\n%s", text.c_str());
    for (const std::u16string& text : request.ignored)
        WriteAppLog(u"Only the first path of the command line is opened; ignored: %s", text.c_str());

    if (request.registerShell)
        ApplyFileAssociations(nullptr, nullptr, nullptr, nullptr, 1, 0, 0, 0, 1);
    if (request.import || request.acquire || request.newImage)
    {
        Main_ComputeWinSize(800, 600, MainHwnd);
        const UINT command = request.import    ? kCommandImportPhotos
                             : request.acquire ? kCommandAcquire
                                               : kCommandNewImage;
        PostMessageW(MainHwnd, WM_COMMAND, command, 0);
        return;
    }
    if (request.sharedPictures && OpenSharedPictures(request))
        return;

    const bool hasPath = !request.path.empty();
    if (hasPath && !request.print)
    {
        if (IsFolderPath(request.path.c_str()))
            OpenBrowserAtStartFolder(request.path.c_str());
        else
            OpenInViewer(request);
    }
    // Full screen with a path passes over the print.
    bool printStep = true;
    if (request.fullScreen && hasPath)
    {
        if (!request.print && !request.settings && !request.browser && !AppSettings.GeneralAlwaysStartInPresentationMode &&
            !IsFolderPath(request.path.c_str()))
            ToggleFullScreen(false);
        printStep = false;
    }
    else if (request.browser && !hasPath)
    {
        PaintSuspended = 1;
        if (MyMainWindow* w = Window())
        {
            if (!request.browserFolder.empty())
                w->browser.OpenFolder(request.browserFolder.c_str(), 2, MainHwnd);
            else
                w->browser.OpenFolder(nullptr, 0, MainHwnd);
        }
        PaintSuspended = 0;
    }
    if (printStep && request.print && hasPath)
    {
        PrintSilently(request);
        return;
    }
    if (request.slideShow && !hasPath && !request.print && !request.browser)
        RunSlideShow(request);
    if (request.settings)
        OpenSettingsDialog(6);
    if (hasPath || request.browser || request.slideShow)
        return;
    if (AppSettings.GeneralShowStartUpScreen)
    {
        RunStartUpScreen(GetDesktopWindow());
        return;
    }
    OpenStartFolder();
}
} // namespace startup_line

bool ResolveArgumentPath(std::u16string& path, std::u16string_view startFolder)
{
    if (path.empty() || path[0] == u'/')
        return path.size() < MAX_PATH;
    std::u16string folder(startFolder);
    while (folder.size() > 1 && folder.back() == u'/')
        folder.pop_back();
    std::u16string_view rest = path;
    while (!rest.empty())
    {
        const size_t end = rest.find(u'/');
        const std::u16string_view part = rest.substr(0, end);
        if (part == u"..")
        {
            const size_t slash = folder.rfind(u'/');
            folder.resize(slash == 0 || slash == std::u16string::npos ? 1 : slash);
        }
        else if (!part.empty() && part != u".")
            break;
        rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    }
    std::u16string resolved = folder;
    if (!rest.empty())
    {
        if (resolved.empty() || resolved.back() != u'/')
            resolved += u'/';
        resolved += rest;
    }
    if (resolved.size() >= MAX_PATH)
        return false;
    path = std::move(resolved);
    return true;
}

StartupRequest ReadStartupArguments(const std::vector<std::u16string>& arguments, std::u16string_view startFolder)
{
    using namespace startup_line;
    StartupRequest request;
    bool pathSeen = false;
    // A path that starts at the text and, while it names nothing, takes the next arguments that are
    // not switches; n is moved past what it took.
    auto takePath = [&](std::u16string first, size_t& n)
    {
        std::u16string candidate = first;
        std::u16string resolved = candidate;
        const bool fits = ResolveArgumentPath(resolved, startFolder);
        size_t end = n;
        if (!(fits && Exists(resolved)))
        {
            std::u16string joined = first;
            for (size_t k = n + 1; k < arguments.size() && !IsSwitch(arguments[k]); ++k)
            {
                joined += u' ';
                joined += arguments[k];
                end = k;
                // A text past the buffers' length names nothing the program could open.
                if (joined.size() >= MAX_PATH)
                    continue;
                std::u16string probe = joined;
                if (ResolveArgumentPath(probe, startFolder) && Exists(probe))
                    break;
            }
            candidate = joined;
        }
        n = end;
        if (pathSeen)
        {
            request.ignored.push_back(candidate);
            return;
        }
        pathSeen = true;
        request.path = Accepted(candidate, startFolder, request, true);
    };

    for (size_t n = 0; n < arguments.size(); ++n)
    {
        const std::u16string& argument = arguments[n];
        if (argument.starts_with(kDeviceEventPrefix))
        {
            request.deviceEvent = true;
            continue;
        }
        // An empty argument, or a minus sign without a letter, asks for nothing.
        if (argument.empty() || argument == u"-")
            continue;
        if (!IsSwitch(argument))
        {
            takePath(argument, n);
            continue;
        }
        const char16_t letter = argument[1];
        size_t next = 2;
        bool letterRead = true;
        if (letter == u't')
        {
            request.browser = true;
            if (argument.size() > 2 && argument[2] == u'=')
            {
                request.browserFolder =
                    Accepted(Unquoted(std::u16string_view(argument).substr(3)), startFolder, request, true);
                next = argument.size();
                letterRead = false;
            }
        }
        if (letterRead)
        {
            switch (letter)
            {
            case u'p': request.print = true; break;
            case u'o': request.settings = true; break;
            case u'f': request.fullScreen = true; break;
            case u's':
                request.slideShow = true;
                if (argument.size() > 2 && argument[2] == u'=')
                {
                    request.slideShowFolder =
                        Accepted(Unquoted(std::u16string_view(argument).substr(3)), startFolder, request, false);
                    next = argument.size();
                }
                break;
            case u'@': request.sharedPictures = true; break;
            case u'i': request.registerShell = true; break;
            case u'b': request.import = true; break;
            case u'a': request.acquire = true; break;
            case u'n': request.newImage = true; break;
            default: break;
            }
        }
        // Letters after the switch's own start a path, as a path typed right after it.
        if (next < argument.size())
            takePath(argument.substr(next), n);
    }
    return request;
}

void ProcessCommandLine(const WCHAR* commandLine)
{
    if (!MainHwnd)
        return;
    const std::u16string_view line = commandLine ? std::u16string_view(commandLine) : std::u16string_view();
    std::vector<std::u16string> arguments;
    // An unquoted program path gives no arguments: the start goes on as without any.
    if (!line.empty() && line[0] == u'"')
    {
        arguments = SplitCommandLine(line, true);
        if (!arguments.empty())
            arguments.erase(arguments.begin());
    }
    const StartupRequest request = ReadStartupArguments(arguments, startup_line::CurrentDirectory());
    startup_line::Carry(request);
    if (!IsWindow(MainHwnd))
        return;
    // Whatever was opened placed and showed the window; when nothing did, it comes centred at its
    // smallest size, or maximised while "ViewerMaximizeWindow" is set.
    if (!IsWindowVisible(MainHwnd))
    {
        if (AppSettings.ViewerMaximizeWindow)
        {
            ShowWindow(MainHwnd, SW_SHOWMAXIMIZED);
        }
        else
        {
            SetWindowPos(MainHwnd, nullptr, 0, 0, 900, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            CenterWindow(MainHwnd, GetDesktopWindow());
            ShowWindow(MainHwnd, SW_SHOW);
        }
    }
    UpdateWindow(MainHwnd);
}
