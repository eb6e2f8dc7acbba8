// The content list's operations on files: rotating the selection on disk, names, metadata and files
// to the clipboard, pasting files, renaming in place, and the list's part in drag and drop.
#include "browser/BrowserListView.h"
#include "browser/GroupDisplay.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/NLanguage.h"
#include "base/NLogMessage.h"
#include "browser/BrowserDragDrop.h"
#include "browser/BrowserHost.h"
#include "fileinfo/FileInfoRows.h"
#include "fileops/FileOperations.h"
#include "fileops/FileTransfer.h"
#include "fileops/MediaOpening.h"
#include "fileops/SaveMedia.h"
#include "formats/NImageFilePDF.h"
#include "imagefile/DetectFileType.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/JpegLossless.h"
#include "imagefile/KeepFileTimes.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/Message.h"
#include "platform/kernel/WinError.h"
#include "platform/ole/Ole.h"
#include "platform/shell/ShellFileOp.h"
#include "platform/user/Clipboard.h"
#include "platform/user/Window.h"
#include "ui/NMessageBox.h"
#include "ui/NWinApp.h"
#include "viewer/FileEntryArrays.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const WCHAR* kProductCaption = u"Orvanta Vistrel Quelt 27.0.3";

// A null or empty path, and one whose attributes can't be read, count as not being a folder. The
// sentinel has to be tested first, because INVALID_FILE_ATTRIBUTES has all its bits set and would
// pass the directory test.
bool IsFolderOnDisk(const WCHAR* path)
{
    const DWORD attributes = path && *path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file whose attributes can't be read counts as read-only, so RotateFileOnDisk turns down a
// missing file by the same test.
bool IsReadOnlyPath(const WCHAR* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY);
}

bool NeverRotated(NImageFileType type)
{
    return type == kFileTypeUnknown || type == kFileTypeSND || type == kFileTypeVID || type == kFileTypeQSLLIST;
}

// Accepts both separators, so "C:/pics/a.png" gives "C:/pics". A bare name such as "a.png" gives
// ".", which stands for the current directory.
std::u16string FolderOf(const WCHAR* path)
{
    const std::u16string text(path);
    const size_t slash = text.find_last_of(u"/\\");
    return slash == std::u16string::npos ? std::u16string(u".") : text.substr(0, slash);
}

// Gives an empty string on failure. GetCurrentDirectoryW returns 0 on an error and the needed size
// when the buffer is too short, so only a length from 1 to MAX_PATH - 1 means that the buffer was
// filled.
std::u16string CurrentFolder()
{
    WCHAR buffer[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
    return length && length < MAX_PATH ? std::u16string(buffer) : std::u16string();
}

// A temporary beside the file, so that the rename over it stays on one file system.
std::u16string TemporaryBeside(const WCHAR* path)
{
    WCHAR name[MAX_PATH] = {};
    const std::u16string folder = FolderOf(path);
    // With 0 as the unique number, GetTempFileNameW also creates the empty file, which reserves
    // the name. The caller therefore owns a real file and must rename or delete it.
    if (!GetTempFileNameW(folder.c_str(), u"orv", 0, name))
        return {};
    return name;
}

// Writes the picture to a temporary and puts it in the file's place whole; the file stays as it
// was when anything fails.
bool ReplaceWithPicture(NImageFile& file, const WCHAR* path, NImageFileType type)
{
    const std::u16string temporary = TemporaryBeside(path);
    if (temporary.empty())
        return false;
    // The type is passed on explicitly because the temporary's name doesn't carry the picture's
    // own extension.
    const bool written = SaveImageWithDefaultsAs(&file, temporary.c_str(), type, false) == kImageFileNoError;
    if (!written || !MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING))
    {
        // Reached when either the save or the rename failed. The temporary has existed since its
        // name was made, so it has to go in both cases.
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

// The entry's last-write time (local, as the folder scan keeps it) and size from the file.
void ReadEntryFacts(const WCHAR* path, FileEntry& entry)
{
    // Sharing for write lets the open succeed while another program holds the file open for
    // writing. If the open fails, the entry keeps its old time and size.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    // The time and the size are read independently, so a failure of one leaves only that field at
    // its old value.
    FILETIME written{}, local{};
    LARGE_INTEGER size{};
    if (GetFileTime(file, nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local))
        entry.LastWriteTime = local;
    if (GetFileSizeEx(file, &size))
        entry.Size = static_cast<ULONGLONG>(size.QuadPart);
    CloseHandle(file);
}

bool RotatePicture(NImage& picture, bool right)
{
    return right ? picture.RotateRight90() : picture.RotateLeft90();
}

bool RotateJpeg(const WCHAR* path, bool right)
{
    CJPGTransform transform;
    // With the Exif setting on, transform 8 has to succeed before the quarter turn is tried. With
    // it off, the short circuit skips that call and only the turn below runs.
    if (AppSettings.ImageRotateJPGBasedOnExif && !transform.TransformFile(path, 8))
        return false;
    return transform.TransformFile(path, right ? 5 : 7);
}

// Loads and turns all the pages in memory before the writer is started, so a page that can't be
// read or turned ends the work before anything is written. The cost is that the whole document is
// held as pictures at once.
bool RotatePdf(const WCHAR* path, bool right)
{
    std::unique_ptr<NImageFile> file;
    if (OpenImageFile(file, path, false, false, nullptr, kFileTypePDF) != kImageFileNoError || !file)
        return false;
    // A reader may report no pages and still hold a valid picture, which then counts as one page.
    // A count of 0 with no valid image gives 0 and is refused below.
    const uint32_t pages = std::max<uint32_t>(file->GetPageCount(), file->image.valid ? 1 : 0);
    if (pages == 0)
        return false;
    std::vector<NImage> rotated(pages);
    for (uint32_t page = 0; page < pages; ++page)
    {
        file->SetPage(page);
        if (file->Load(path, false, false, &rotated[page]) != kImageFileNoError || !rotated[page].valid ||
            !RotatePicture(rotated[page], right))
            return false;
    }
    // The writer makes the whole document before it takes the file's place.
    NImageFilePDF writer;
    // The first page is handed over here to begin the document, yet the loop below still adds all
    // the pages, starting with that same one.
    if (writer.BeginMultiPage(path, &rotated[0]) != kImageFileNoError)
        return false;
    for (NImage& page : rotated)
        if (writer.AddPage(&page) != kImageFileNoError)
        {
            // The writer is closed on the failure path too, but its result is ignored because the
            // rotation has already failed.
            writer.EndMultiPage();
            return false;
        }
    return writer.EndMultiPage() == kImageFileNoError;
}

bool RotateOther(const WCHAR* path, bool right, NImageFileType type)
{
    std::unique_ptr<NImageFile> file;
    if (OpenImageFile(file, path, false, false, nullptr, kFileTypeUnknown) != kImageFileNoError || !file ||
        !file->image.valid)
        return false;
    // Only the first page or frame would be written back: the others would be lost.
    if (file->IsMultiPage() || file->GetPageCount() > 1)
        return false;
    if (!RotatePicture(file->image, right))
        return false;
    // The detected type is handed down so that the picture is written back in the format it was
    // read from.
    return ReplaceWithPicture(*file, path, type);
}

// Replaces the clipboard's contents with the text as CF_UNICODETEXT.
bool PutTextOnClipboard(HWND owner, const std::u16string& text)
{
    if (!OpenClipboard(owner))
        return false;
    EmptyClipboard();
    // The size is in bytes and includes the terminating null that CF_UNICODETEXT requires: 5
    // characters take (5 + 1) * 2 = 12 bytes.
    const size_t bytes = (text.size() + 1) * sizeof(WCHAR);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
    void* at = block ? GlobalLock(block) : nullptr;
    bool put = false;
    if (at)
    {
        std::memcpy(at, text.c_str(), bytes);
        GlobalUnlock(block);
        // On success the system owns the block, and it must not be freed or written to from here
        // on. That is why GlobalFree below runs only while put is false.
        put = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    }
    if (!put && block)
        GlobalFree(block);
    CloseClipboard();
    return put;
}

// Has to run straight after the failed call, since a later API call may overwrite the thread's
// error code. A code of 0, or one the system has no text for, gives the fixed sentence.
NString LastErrorText()
{
    const DWORD error = GetLastError();
    WCHAR buffer[512] = {};
    if (error &&
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, buffer, 512,
                       nullptr))
        return NString(buffer);
    return NString(u"No error message has been recorded");
}

UINT DropEffectFormat()
{
    // Registering the same name again returns the same number, in other programs too, so the
    // copying and pasting sides agree without the value being stored.
    return RegisterClipboardFormatW(u"Preferred DropEffect");
}

void ShowNotice(const char* picture)
{
    if (BrowserHost* host = GetBrowserHost())
        host->ShowFadingNotify(picture);
}

// Falls back to the key itself when there is no application object or the text comes back empty,
// so the caller has something to format.
NString RenameText(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString();
    return text.IsEmpty() ? NString(key) : text;
}
} // namespace

// Builds one line of a two-column table. The value starts at column 40 for names shorter than 40
// characters; longer names push it further right but still get one tab between.
std::u16string FormatMetadataRow(const std::u16string& name, const std::u16string& value)
{
    std::u16string row = name;
    const size_t length = name.size();
    // Tab stops of 8 put every value at column 40.
    row += length > 7 ? u"\t" : u"\t\t";
    // Adds a tab for each stop the name hasn't reached. A name of 8 characters gets one tab above,
    // to column 16, and three here, to 24, 32 and 40. A name of 20 gets one to 24 and, from limits
    // 24 and 32, two more.
    for (size_t limit : {16u, 24u, 32u})
        if (length < limit)
            row += u'\t';
    return row + value + u"\r\n";
}

// Each path becomes one line, ended by CR LF, the last one included. Without paths,
// "C:/pics/a.png" gives "a.png"; a path that has no separator is taken whole, and a null one is
// skipped.
std::u16string NamesAsText(const std::vector<NString>& paths, bool withPaths)
{
    std::u16string text;
    for (const NString& path : paths)
    {
        const WCHAR* full = path;
        if (!full)
            continue;
        const std::u16string whole(full);
        const size_t slash = whole.find_last_of(u"/\\");
        text += withPaths || slash == std::u16string::npos ? whole : whole.substr(slash + 1);
        text += u"\r\n";
    }
    return text;
}

// Tells whether the text can serve as a name within the same folder: "b.png" passes, while an
// empty text, ".", ".." and "sub/b.png" don't.
bool IsPlainNewName(const WCHAR* name)
{
    if (!name || !*name)
        return false;
    const std::u16string text(name);
    if (text == u"." || text == u"..")
        return false;
    return text.find_first_of(u"/\\") == std::u16string::npos;
}

// Rotation ---------------------------------------------------------------------------------------

bool RotateFileOnDisk(const WCHAR* path, bool right)
{
    // The type taken from the name serves only to turn files away before their contents are
    // examined. The route below depends on DetectFileType, whose answer may differ from the
    // extension.
    if (!path || IsFolderOnDisk(path) || NeverRotated(FileNameToFileType(path)) || IsReadOnlyPath(path))
        return false;
    const NImageFileType type = DetectFileType(path);
    if (type == kFileTypeJPG)
        return RotateJpeg(path, right);
    // Must be created before the file is rewritten, as the rewrite gives it new times. Restore is
    // called only after a successful rotation. JPEG files have already left through RotateJpeg and
    // don't come this way.
    KeepFileTimes times(path);
    const bool rotated = type == kFileTypePDF ? RotatePdf(path, right) : RotateOther(path, right, type);
    if (rotated)
        times.Restore();
    return rotated;
}

void BrowserListView::RotateSelectedFiles(bool right)
{
    std::vector<NString> paths;
    GetSelectedPaths(paths);
    for (const NString& selected : paths)
    {
        const WCHAR* path = selected;
        // Selected paths that aren't in FileList give -1 and are skipped without touching the
        // disk. The index is looked up by path because a selection position is not an index into
        // FileList.
        const int index = path && FileList ? FindFileEntryIndex(FileList, FileCount, path) : -1;
        if (index < 0 || !RotateFileOnDisk(path, right))
            continue;
        // The new size makes the cache renew the thumbnail.
        ReadEntryFacts(path, FileList[index]);
        // The viewer still holds the picture as it was before the rotation, so the current file is
        // opened again from disk. One file's failure doesn't stop the rest of the selection.
        if (index == CurrentFileIndex)
            Main_OpenMedia(path);
    }
    if (HWND shown = GetHwnd())
        InvalidateRect(shown, nullptr, FALSE);
}

// Text to the clipboard --------------------------------------------------------------------------

void BrowserListView::CopyNamesToClipboard(bool withPaths)
{
    // The grouped view keeps its own selection, so it has to do the copying itself while it is
    // shown.
    if (groupDisplay)
    {
        groupDisplay->CopySelectedNamesToClipboard(withPaths);
        return;
    }
    std::vector<NString> paths;
    GetSelectedPaths(paths);
    PutTextOnClipboard(parent, NamesAsText(paths, withPaths));
}

// Each path gives a block framed by two separator lines. A file that can't be opened, or has no
// metadata, still gets its frame and path, just without rows.
std::u16string BrowserListView::MetadataText(const std::vector<NString>& paths)
{
    const std::u16string separator = std::u16string(76, u'-') + u"\r\n";
    std::u16string text;
    for (const NString& selected : paths)
    {
        const WCHAR* path = selected;
        if (!path)
            continue;
        text += separator;
        text += path;
        text += u"\r\n";
        std::vector<FileInfoRow> rows;
        {
            // ListExifIptcRows takes no output argument: the scope directs its rows into this
            // vector. The inner block ends the scope before the rows are read below.
            FileInfoRowScope scope(rows);
            std::unique_ptr<NImageFile> file;
            if (OpenImageFile(file, path, true, true, nullptr, kFileTypeUnknown) == kImageFileNoError && file)
                ListExifIptcRows(file.get());
        }
        for (const FileInfoRow& row : rows)
            text += FormatMetadataRow(row.label.IsEmpty() ? u"" : static_cast<const WCHAR*>(row.label),
                                      row.value.IsEmpty() ? u"" : static_cast<const WCHAR*>(row.value));
        text += separator;
    }
    return text;
}

void BrowserListView::CopyMetadataToClipboard()
{
    std::vector<NString> paths;
    GetSelectedPaths(paths);
    if (paths.empty())
        return;
    PutTextOnClipboard(MainHwnd, MetadataText(paths));
}

// Files to and from the clipboard ----------------------------------------------------------------

bool BrowserListView::CopyFilesToClipboard(bool move)
{
    std::vector<NString> selected;
    GetSelectedPaths(selected);
    if (selected.empty())
        return false;
    std::vector<std::u16string> paths;
    for (const NString& path : selected)
        if (!path.IsEmpty())
            paths.emplace_back(static_cast<const WCHAR*>(path));
    // The block is the CF_HDROP layout: a DROPFILES header followed by the path list. The point
    // and the FALSE flag matter only to a mouse drop, so they stay at zero here.
    const std::u16string list = JoinDragPaths(paths);
    const std::vector<BYTE> block = MakeDropFilesBlock(list.data(), list.size(), POINT{0, 0}, FALSE);
    auto* data = new CDataObject();
    bool done = false;
    HGLOBAL files = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, block.size());
    void* at = files ? GlobalLock(files) : nullptr;
    if (!at)
        ShowNLogMessage(u"GlobalLock: %s", static_cast<const WCHAR*>(LastErrorText()));
    else
    {
        std::memcpy(at, block.data(), block.size());
        GlobalUnlock(files);
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = files;
        // TRUE hands the memory to the data object on success, which then frees it. After a
        // failure it still belongs to this function and is freed here.
        if (FAILED(data->SetData(&format, &medium, TRUE)))
        {
            GlobalFree(files);
            ShowNLogMessage(u"SetData: %s", static_cast<const WCHAR*>(LastErrorText()));
        }
        else
            done = true;
    }
    if (done)
    {
        // The files alone don't say whether they were cut or copied. This second format carries
        // that choice, and PasteFiles and the shell read it when pasting.
        const DWORD value = move ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
        HGLOBAL effect = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof value);
        void* effectAt = effect ? GlobalLock(effect) : nullptr;
        FORMATETC format{static_cast<CLIPFORMAT>(DropEffectFormat()), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = effect;
        if (effectAt)
        {
            std::memcpy(effectAt, &value, sizeof value);
            GlobalUnlock(effect);
        }
        // Ownership follows the same rule as for the file block. Failing to attach the effect
        // abandons the whole copy, since a cut without it would be pasted as a copy.
        if (!effectAt || FAILED(data->SetData(&format, &medium, TRUE)))
        {
            if (effect)
                GlobalFree(effect);
            ShowNLogMessage(u"SetData2: %s", static_cast<const WCHAR*>(LastErrorText()));
            done = false;
        }
    }
    if (done && FAILED(OleSetClipboard(data)))
    {
        ShowNLogMessage(u"OleSetClipboard: %s", static_cast<const WCHAR*>(LastErrorText()));
        done = false;
    }
    // The clipboard keeps the files after the program ends.
    if (done && FAILED(OleFlushClipboard()))
        ShowNLogMessage(u"OleFlushClipboard: %s", static_cast<const WCHAR*>(LastErrorText()));
    // Gives up this function's own reference. The clipboard took its own in OleSetClipboard, so
    // the object is released here on success and on failure alike.
    data->Release();
    ShowNotice("NotifyCopy");
    return done;
}

bool BrowserListView::PasteFiles()
{
    if (!IsClipboardFormatAvailable(CF_HDROP))
        return false;
    std::vector<std::u16string> dropped;
    bool move = false;
    if (!OpenClipboard(MainHwnd))
        return false;
    // The handles from GetClipboardData belong to the clipboard, so paths and effect are copied
    // out before it is closed and are never freed here. Closing it before the file work keeps
    // other programs from being locked out meanwhile.
    if (HANDLE block = GetClipboardData(CF_HDROP))
        dropped = DroppedPaths(reinterpret_cast<HDROP>(block));
    if (HANDLE effect = GetClipboardData(DropEffectFormat()); effect && GlobalSize(effect) >= sizeof(DWORD))
    {
        DWORD value = 0;
        if (const void* at = GlobalLock(effect))
        {
            std::memcpy(&value, at, sizeof value);
            GlobalUnlock(effect);
        }
        // The effect is a set of bits, so only the move bit is tested: 5 (copy and link) means
        // copy, 2 means move. When the format is absent, move stays false and the files are
        // copied.
        move = (value & DROPEFFECT_MOVE) != 0;
    }
    CloseClipboard();
    if (dropped.empty())
    {
        ShowNLogMessage(u"%s", u"No drop files?");
        return false;
    }
    std::vector<std::u16string> folders;
    std::vector<NString> files;
    for (const std::u16string& path : dropped)
    {
        // Sorts the dropped paths into folders and files of a type known by name. Paths that
        // wouldn't fit in MAX_PATH with their terminator, and files of unknown type, are left out
        // without a message.
        if (path.size() >= MAX_PATH)
            continue;
        if (IsFolderOnDisk(path.c_str()))
            folders.push_back(path);
        else if (FileNameToFileType(path.c_str()) != kFileTypeUnknown)
            files.emplace_back(path.c_str());
    }
    if (folders.empty() && files.empty())
        return false;
    const std::u16string target = CurrentFolder();
    for (const std::u16string& folder : folders)
        move ? MovePathToFolder(target.c_str(), folder.c_str(), MainHwnd)
             : CopyPathToFolder(target.c_str(), folder.c_str(), MainHwnd);
    if (!files.empty())
        PasteFilesToFolder(target.c_str(), files, move);
    // Posted, not sent, so that the command is handled after this method has returned.
    PostMessageW(MainHwnd, WM_COMMAND, 40107, 0);
    ShowNotice("NotifyOK");
    return true;
}

// Renaming in place ------------------------------------------------------------------------------

LRESULT BrowserListView::OnBeginLabelEdit(NMHDR*)
{
    // The keys go to the edit field, not to the main window's accelerators.
    AcceleratorsEnabled = 0;
    return 0;
}

LRESULT BrowserListView::OnEndLabelEdit(NMHDR* header)
{
    const auto* edit = reinterpret_cast<const NMLVDISPINFOW*>(header);
    // A cancelled edit arrives with a null pszText and, like an item out of range, leaves the
    // label as it was. Each way out of this method turns the accelerators back on, which any new
    // early return must do as well.
    const int item = edit ? edit->item.iItem : -1;
    const int folders = SubfolderList ? std::max(SubfolderCount, 0) : 0;
    if (!edit || item < 0 || item >= ItemCount() || !edit->item.pszText)
    {
        AcceleratorsEnabled = 1;
        return 0;
    }
    const std::u16string oldPath = ItemPath(item);
    const std::u16string newPath = CurrentFolder() + u"/" + edit->item.pszText;
    // The list shows subfolders first and files after them. With 3 subfolders, item 2 is a folder
    // and item 7 is FileList[4].
    const bool isFile = item >= folders;
    const NImageFileType shownType = CurrentImage ? CurrentImage->GetFileType() : kFileTypeUnknown;
    const bool stopped = isFile && (shownType == kFileTypeVID || shownType == kFileTypeSND);
    // Playback has to end before the rename, because a media file that is being played may be held
    // open, and the shell couldn't rename it then.
    if (stopped)
        Main_StopMediaPlayback();
    bool renamed = false;
    // A name with a separator or a dot path would move the item into another folder; an existing
    // name would be replaced.
    if (IsPlainNewName(edit->item.pszText) && newPath.size() < MAX_PATH &&
        GetFileAttributesW(newPath.c_str()) == INVALID_FILE_ATTRIBUTES)
    {
        // SHFileOperationW reads lists of paths ended by two nulls. The null appended here is the
        // first, and the terminator that c_str() supplies is the second.
        std::u16string from = oldPath + u'\0', to = newPath + u'\0';
        SHFILEOPSTRUCTW operation{};
        operation.hwnd = MainHwnd;
        operation.wFunc = FO_RENAME;
        operation.pFrom = from.c_str();
        operation.pTo = to.c_str();
        operation.fFlags = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
        // A zero result isn't enough: the shell reports an operation that was cut short through
        // fAnyOperationsAborted.
        renamed = SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
    }
    if (!renamed)
    {
        NString message;
        message.Format(RenameText(u"Dlg_Rename", u"MsgRenameFailed"), oldPath.c_str(), newPath.c_str());
        ShowMessageDialog(kProductCaption, message, MainHwnd, u"DlgBackground");
        // The message dialog took the focus away, so it is given back to the list.
        if (window)
            SetFocus(window);
        AcceleratorsEnabled = 1;
        // Returning 0 makes the list view drop the typed text and show the old label again; the 1
        // at the end of the method accepts it.
        return 0;
    }
    // The stored paths are changed in place, so the item keeps its position and the other indexes
    // stay valid. The length check before the rename ensures that the new path fits here
    // untruncated.
    if (!isFile)
        u16ncpy(SubfolderList[item].Path, MAX_PATH, newPath.c_str());
    else
    {
        const int file = item - folders;
        u16ncpy(FileList[file].Path, MAX_PATH, newPath.c_str());
        if (file == CurrentFileIndex && CurrentImage)
        {
            if (shownType != kFileTypeVID && shownType != kFileTypeSND)
                CurrentImage->SetFileName(newPath.c_str());
            if (MainHwnd)
                SetWindowTextW(MainHwnd, newPath.c_str());
        }
    }
    // Posted only when playback was stopped above, and after the paths are updated, so its handler
    // already finds the new name.
    if (stopped)
        PostMessageW(MainHwnd, WM_COMMAND, 40023, 0);
    if (window)
        SetFocus(window);
    AcceleratorsEnabled = 1;
    return 1;
}

// Drag and drop ----------------------------------------------------------------------------------

void BrowserListView::BeginDrag(NMHDR*)
{
    std::vector<NString> selected;
    GetSelectedPaths(selected);
    if (selected.empty() || !window)
        return;
    std::vector<std::u16string> paths;
    for (const NString& path : selected)
        if (!path.IsEmpty())
            paths.emplace_back(static_cast<const WCHAR*>(path));
    const std::u16string list = JoinDragPaths(paths);
    // The state must be complete before StartFileDrag, because OnDragOver and OnDrop read it while
    // the drag is running. Resetting the record first clears what an earlier drag left.
    DragState = DragStateRecord{};
    DragState.SourceWindow = window;
    // Searching from -1 gives the selected item with the lowest index. OnDragOver uses it to
    // refuse a drop of that item onto itself.
    DragState.SourceItem = static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    DragState.Active = 1;
    InDrag = 1;
    StartFileDrag(window, list.c_str(), list.size() - 1, DROPEFFECT_COPY | DROPEFFECT_MOVE, nullptr);
    InDrag = 0;
    DragState.SourceWindow = nullptr;
    InvalidateRect(window, nullptr, FALSE);
}

// Gives the index of the subfolder under a screen point, or -1 over a file, over empty space or
// without a window. With 3 subfolders only items 0 to 2 can be the answer, so it can index
// SubfolderList directly.
int BrowserListView::FolderItemAt(POINT screen) const
{
    if (!window)
        return -1;
    POINT client = screen;
    ScreenToClient(window, &client);
    LVHITTESTINFO hit{};
    hit.pt = client;
    const int item = static_cast<int>(SendMessageW(window, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    const int folders = SubfolderList ? std::max(SubfolderCount, 0) : 0;
    return item >= 0 && item < folders && (hit.flags & LVHT_ONITEM) ? item : -1;
}

// The returned effect tells the drag source what a drop here would do. Only a subfolder item can
// accept one, in the grouped view as in the plain list.
DWORD BrowserListView::OnDragOver(POINT screen, DWORD effect)
{
    if (!DragState.Active)
        return DROPEFFECT_NONE;
    if (groupDisplay)
    {
        POINT client = screen;
        ScreenToClient(groupWindow, &client);
        int group = -1, item = -1;
        groupDisplay->HitTestItem(client, group, item);
        ItemGroupList& groups = groupDisplay->Groups();
        // The negative indexes have to be ruled out first, as both are cast to size_t for indexing
        // below.
        if (group < 0 || item < 0 || groups.FindSubfolderIndex(group, item) < 0)
            return DROPEFFECT_NONE;
        const bool selected = groups.groups[static_cast<size_t>(group)].items[static_cast<size_t>(item)].selected;
        // In a drag that began in the grouped view, a selected folder is itself among the things
        // being dragged, so it can't be the target.
        return DragState.SourceWindow == groupWindow && selected ? DROPEFFECT_NONE : effect;
    }
    const int item = FolderItemAt(screen);
    if (item < 0)
        return DROPEFFECT_NONE;
    if (DragState.SourceWindow == window && item == DragState.SourceItem)
        return DROPEFFECT_NONE;
    return effect;
}

void BrowserListView::OnDrop(POINT screen, DWORD effect, HDROP drop)
{
    if (groupDisplay || !DragState.Active)
        return;
    // Cleared before the choice of action, so the drag counts as finished even when the choice or
    // the target below ends the drop early.
    DragState.Active = 0;
    // The answer never moves what the drag offered only for copying.
    const int action = NarrowDropAction(ChooseDropAction(window, screen), effect);
    if (action == 0)
        return;
    // The target is looked up afresh from the drop point, not remembered from the last OnDragOver.
    const int item = FolderItemAt(screen);
    if (item < 0)
        return;
    const std::u16string target = SubfolderList[item].Path;
    // A drag from this list works on the current selection and needs no paths from the drop
    // handle. BeginDrag clears SourceWindow only after StartFileDrag returns, so it is still set
    // during the drop.
    if (DragState.SourceWindow == window)
    {
        action == 2 ? MoveFilesToFolder(target.c_str()) : CopyFilesToFolder(target.c_str());
        return;
    }
    for (const std::u16string& path : DroppedPaths(drop))
    {
        if (path.size() >= MAX_PATH)
            continue;
        // Folders and files have separate transfer functions. The casts to bool only give both
        // branches of the conditional one type; the results aren't used, so a failed item doesn't
        // stop the others.
        const bool folder = IsFolderOnDisk(path.c_str());
        if (action == 2)
            folder ? MovePathToFolder(target.c_str(), path.c_str(), MainHwnd)
                   : static_cast<bool>(MoveFileToFolder(target.c_str(), path.c_str()));
        else
            folder ? CopyPathToFolder(target.c_str(), path.c_str(), MainHwnd)
                   : static_cast<bool>(CopyFileToFolder(target.c_str(), path.c_str()));
    }
    PostMessageW(MainHwnd, WM_COMMAND, 40107, 0);
}
