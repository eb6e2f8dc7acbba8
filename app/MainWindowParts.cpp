// The main window's drop target and its own drop handlers.
#include "app/CDropTarget.h"

#include "app/AppCommands.h"
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "app/MainWindowMedia.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "base/NLogMessage.h"
#include "base/ShellPaths.h"
#include "browser/BrowserDragDrop.h"
#include "browser/BrowserFrame.h"
#include "fileops/MediaOpening.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Time.h"
#include "platform/ole/Com.h"
#include "platform/user/Input.h"
#include "platform/user/Window.h"
#include "viewer/FileEntryArrays.h"

#include <algorithm>
#include <string>

namespace
{
// Null only when the application or its main window is missing. A result does not mean that the
// browser is open, so callers ask IsOpen as well.
BrowserFrame* OpenBrowser()
{
    MyMainWindow* w = TheApplication ? TheApplication->GetMainWindow() : nullptr;
    return w ? &w->browser : nullptr;
}

POINT ScreenPoint(POINTL pt)
{
    return POINT{pt.x, pt.y};
}

// Asks for the list of dropped files in global memory, the form in which Explorer offers it.
FORMATETC FileListFormat()
{
    return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

bool IsFolderOnDisk(const WCHAR* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    // The failure value has every bit set, the directory bit too. Without the first test a path
    // that does not exist would pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The entry of a file from outside the current folder, as the folder scan would make it.
FileEntry EntryOfFile(const WCHAR* path)
{
    FileEntry entry;
    u16ncpy(entry.Path, MAX_PATH, path);
    ResolvePathThroughShell(entry.Path, MAX_PATH);
    // When the file cannot be opened, the entry is still returned with its path; size and times
    // keep their initial values.
    HANDLE file = CreateFileW(entry.Path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE)
    {
        LARGE_INTEGER size{};
        if (GetFileSizeEx(file, &size))
            entry.Size = static_cast<ULONGLONG>(size.QuadPart);
        FILETIME written{}, local{};
        // The file system gives UTC, and the entry holds local time. Date and LastWriteTime start
        // out the same.
        if (GetFileTime(file, nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local))
            entry.LastWriteTime = entry.Date = local;
        CloseHandle(file);
    }
    return entry;
}
} // namespace

CDropTarget::CDropTarget(HWND window) : window(window)
{
    // The shell's helper draws the picture that follows the cursor during a drag. Drops work
    // without it, so a failure only leaves it null, and each use tests for that.
    if (FAILED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                                reinterpret_cast<void**>(&helper))))
        helper = nullptr;
}

CDropTarget::~CDropTarget()
{
    if (helper)
        helper->Release();
}

HRESULT CDropTarget::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDropTarget)
    {
        *object = static_cast<IDropTarget*>(this);
        // The caller receives a reference of its own and has to release it.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CDropTarget::AddRef()
{
    return ++refs;
}

ULONG CDropTarget::Release()
{
    // Kept in a local, since the object and its counter are gone after the delete.
    const ULONG left = --refs;
    if (left == 0)
        delete this;
    return left;
}

// On entry the effect holds what the source allows, on return the one chosen. With copy and move
// allowed, Ctrl gives a copy, and Shift or no key a move. With only copy allowed, no key still
// copies, but Shift is refused.
bool CDropTarget::EffectFromKeys(bool accept, DWORD keyState, DWORD& effect)
{
    const DWORD allowed = effect;
    // Set first, so that each refusal below already leaves "none" behind.
    effect = DROPEFFECT_NONE;
    if (!accept)
        return false;
    const bool control = keyState & MK_CONTROL, shift = keyState & MK_SHIFT;
    if (!control && !shift)
    {
        // A drag offered for copying only is never turned into a move, which would delete its files.
        if (allowed & DROPEFFECT_MOVE)
            effect = DROPEFFECT_MOVE;
        else if (allowed & DROPEFFECT_COPY)
            effect = DROPEFFECT_COPY;
        else if (allowed & DROPEFFECT_LINK)
            effect = DROPEFFECT_LINK;
        return effect != DROPEFFECT_NONE;
    }
    const DWORD wanted = control && shift ? DROPEFFECT_LINK : control ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    // Ctrl and Shift together ask for a link, which is refused. A link is chosen only without
    // keys, when the source offers nothing else.
    if (wanted == DROPEFFECT_LINK || !(allowed & wanted))
        return false;
    effect = wanted;
    return true;
}

// Names the part that gets the drop and sets the child under the cursor. List and AlbumTree are
// returned only with a browser at hand, so DragOver and Drop use the frame for them without
// testing it.
CDropTarget::Handler CDropTarget::HandlerUnderCursor(HWND& child) const
{
    POINT cursor{};
    GetCursorPos(&cursor);
    POINT client = cursor;
    ScreenToClient(window, &client);
    // Gives the window itself when the cursor is over none of its children, which the last test
    // below takes as the main window.
    child = RealChildWindowFromPoint(window, client);
    // The browser's windows lie inside its panes: the deepest window under the cursor decides.
    HWND under = WindowFromPoint(cursor);
    BrowserFrame* frame = OpenBrowser();
    if (frame && frame->IsOpen() && !frame->IsInactive())
    {
        // A hit on something inside the target, such as a header within a list, counts as the
        // target.
        auto is = [under](HWND target) { return target && under && (under == target || IsChild(target, under)); };
        if (is(frame->ListWindow()))
            return Handler::List;
        if (is(frame->AlbumTreeWindow()))
            return Handler::AlbumTree;
        if (is(frame->FolderTreeWindow()))
            return Handler::FolderTree;
    }
    if (child == window || under == window)
    {
        child = window;
        return Handler::Main;
    }
    return Handler::None;
}

HRESULT CDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect)
{
    POINT point = ScreenPoint(pt);
    if (helper)
        helper->DragEnter(window, data, &point, effect ? *effect : DROPEFFECT_NONE);
    FORMATETC format = FileListFormat();
    // Asked once here and remembered, because DragOver is not given the data object.
    Accept = data && data->QueryGetData(&format) == S_OK;
    DWORD unused = DROPEFFECT_NONE;
    EffectFromKeys(Accept, keyState, effect ? *effect : unused);
    // Main_DragOver and Main_Drop refuse everything while this is 0.
    DragState.Active = 1;
    return S_OK;
}

HRESULT CDropTarget::DragOver(DWORD keyState, POINTL pt, DWORD* effect)
{
    DWORD unused = DROPEFFECT_NONE;
    DWORD& shown = effect ? *effect : unused;
    DragState.Active = 1;
    // The result can be ignored: a refusal has already set the effect to none, and the handlers
    // below start from that value.
    EffectFromKeys(Accept, keyState, shown);
    const POINT point = ScreenPoint(pt);
    HWND child = nullptr;
    BrowserFrame* frame = OpenBrowser();
    switch (HandlerUnderCursor(child))
    {
    case Handler::List:
        shown = frame->contentView.list.OnDragOver(point, shown);
        break;
    case Handler::Main:
        shown = Main_DragOver(child, point, shown);
        break;
    case Handler::AlbumTree:
        shown = frame->folderView.albumTree.OnDragOver(point, shown);
        break;
    case Handler::FolderTree:
    case Handler::None:
        // The folder tree takes drops once it is built.
        shown = DROPEFFECT_NONE;
        break;
    }
    POINT at = point;
    // Told last, so that the drag picture shows the effect the handler settled on.
    if (helper)
        helper->DragOver(&at, shown);
    return S_OK;
}

HRESULT CDropTarget::DragLeave()
{
    if (helper)
        helper->DragLeave();
    // OLE calls either this or Drop at the end of a drag, so Drop clears the same two values on
    // each of its ways out.
    Accept = 0;
    DragState.Active = 0;
    return S_OK;
}

HRESULT CDropTarget::Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect)
{
    POINT point = ScreenPoint(pt);
    // Comes before any refusal below, so that the drag picture goes away even when the drop is not
    // taken.
    if (helper)
        helper->Drop(data, &point, effect ? *effect : DROPEFFECT_NONE);
    DWORD unused = DROPEFFECT_NONE;
    DWORD& chosen = effect ? *effect : unused;
    // The keys are judged again, as they may have changed since the last DragOver. A refused drop
    // never fetches the data.
    if (!EffectFromKeys(Accept, keyState, chosen))
    {
        Accept = 0;
        DragState.Active = 0;
        return E_FAIL;
    }
    FORMATETC format = FileListFormat();
    STGMEDIUM medium{};
    // From here on the medium belongs to this function, and the later ReleaseStgMedium frees it.
    // The drop handle points into it and is good only until then.
    const HRESULT got = data ? data->GetData(&format, &medium) : E_INVALIDARG;
    if (FAILED(got))
    {
        Accept = 0;
        DragState.Active = 0;
        return got;
    }
    HDROP drop = reinterpret_cast<HDROP>(medium.hGlobal);
    HWND child = nullptr;
    BrowserFrame* frame = OpenBrowser();
    switch (HandlerUnderCursor(child))
    {
    case Handler::List:
        frame->contentView.list.OnDrop(point, chosen, drop);
        break;
    case Handler::Main:
        Main_Drop(window, point, chosen, drop);
        break;
    case Handler::AlbumTree:
    {
        std::vector<std::u16string> paths = DroppedPaths(drop);
        frame->folderView.albumTree.OnDrop(point, chosen, paths);
        break;
    }
    case Handler::FolderTree:
    case Handler::None:
        SetForegroundWindow(window);
        ShowNLogMessage(u"%s", u"Files Dropped (but dont process it)");
        break;
    }
    ReleaseStgMedium(&medium);
    Accept = 0;
    DragState.Active = 0;
    return got;
}

DWORD Main_DragOver(HWND child, POINT, DWORD effect)
{
    // Refuses a drag that started in the very window under the cursor. With no source window
    // recorded, the effect passes through unchanged.
    if (!DragState.Active || (DragState.SourceWindow && DragState.SourceWindow == child))
        return DROPEFFECT_NONE;
    return effect;
}

void Main_Drop(HWND mainWindow, POINT, DWORD, HDROP drop)
{
    if (!DragState.Active)
        return;
    // Cleared before any message is sent below, so that a call arriving during this one returns at
    // once.
    DragState.Active = 0;
    const std::vector<std::u16string> paths = DroppedPaths(drop);
    // Only the first item is opened; a path too long for the lists is refused.
    if (paths.empty() || paths[0].size() >= MAX_PATH)
        return;
    // At most 259 characters here, so with its terminating zero the path fits the MAX_PATH buffer
    // that EntryOfFile fills.
    const std::u16string& path = paths[0];
    SendMessageW(mainWindow, WM_APP_BRINGTOFRONT, 0, 0);
    BrowserFrame* frame = OpenBrowser();
    if (IsFolderOnDisk(path.c_str()))
    {
        if (!frame)
            return;
        // A load into the open browser closes the shown picture, and asks for its edits first;
        // opening the browser keeps the shown picture. A browser hidden behind the viewer shows
        // again before it loads.
        if (frame->IsOpen() && !frame->IsShowing())
            SendMessageW(mainWindow, WM_COMMAND, kCommandSwitchMode, 0);
        if (frame->IsOpen())
            frame->LoadFolder(path.c_str(), 2, nullptr);
        else
            frame->OpenFolder(path.c_str(), 2, mainWindow);
        return;
    }
    int index = -1;
    // A file already in the list is only made current. Appending it would list it twice.
    if (FileList && FindFileEntry(FileList, FileCount, path.c_str(), index) && index >= 0)
        CurrentFileIndex = index;
    else
    {
        const size_t slash = path.find_last_of(u"/\\");
        if (slash != std::u16string::npos && slash > 0)
            SetCurrentDirectoryW(path.substr(0, slash).c_str());
        // The append may move FileList: the browser's workers, which read it, end first.
        if (frame)
        {
            frame->StopThumbnailThread();
            frame->StopLoaderThread();
        }
        if (!AppendFileEntry(FileList, EntryOfFile(path.c_str()), FileCount))
            return;
        // The append has raised the count: from 5 files to 6, the new entry has index 5.
        CurrentFileIndex = FileCount - 1;
    }
    // The path is read from the list and not from the drop, since EntryOfFile may have resolved it
    // to another one.
    Main_OpenMedia(FileList[CurrentFileIndex].Path);
}
