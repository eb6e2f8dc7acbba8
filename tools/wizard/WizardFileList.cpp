// Page 1 of the tool wizards and the list of the chosen files.
#include "tools/wizard/WizardFileList.h"

#include "app/AppLog.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/BrowseForFolder.h"
#include "base/DisplayHelpers.h"
#include "base/LanguageTexts.h"
#include "base/ProgramFolder.h"
#include "browser/BrowserFrame.h"
#include "browser/ThumbnailProduction.h"
#include "fileinfo/MediaDates.h"
#include "fileops/MediaOpening.h"
#include "image/DrawPrimitives.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"
#include "platform/ole/DropFiles.h"
#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"
#include "viewer/FileEntryArrays.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

namespace fs = std::filesystem;

namespace
{
// These ids, and the plain numbers in ApplyLanguageTexts and OnCommand, must match the controls of
// the page's dialog resource.
constexpr int kListId = 1089;
constexpr int kThumbnailsId = 1008;
constexpr int kReportId = 1009;
constexpr int kSortId = 1066;
constexpr int kTotalId = 1130;
// Above this many items the list is shown as a report.
constexpr size_t kLargestTileList = 4999;

constexpr NImageFileType kAudio = kFileTypeSND;
constexpr NImageFileType kVideo = kFileTypeVID;
constexpr NImageFileType kSlideshowList = kFileTypeQSLLIST;

// Copies a path into the entry's fixed array. An empty path, or one that leaves no room for the
// closing zero, is refused whole rather than cut, and the entry stays as it was; a cut path would
// name another file.
bool SetPath(FileEntry& entry, const WCHAR* path)
{
    const std::u16string_view text = U16View(path);
    if (text.empty() || text.size() >= std::size(entry.Path))
        return false;
    std::copy(text.begin(), text.end(), entry.Path);
    entry.Path[text.size()] = 0;
    return true;
}

// Returns a plain copy; nothing in the entry is changed on the way into the list.
FileEntry Placeholderless(const FileEntry& entry)
{
    return entry;
}

// A picture of one by one pixel stands for a thumbnail not made yet. MakeTile knows it by its
// width and has the real one made when the item is first drawn.
std::unique_ptr<NImage> Placeholder()
{
    return std::make_unique<NImage>(1, 1, 24, 0);
}

// A leading dot marks a hidden file or folder; an empty name does not count as hidden.
bool IsHiddenName(const std::string& name)
{
    return !name.empty() && name[0] == '.';
}

// Tiles stop here, whatever the view.
constexpr int kLastTiledItem = 5000;
// The tile's placeholder picture before the item's own tile replaces it.
constexpr int kTileImage = 1;

// The row height of the tile view. MakeTile, the large image list and the icon spacing all take it
// from here, so the drawn tile and the room the list gives it stay in step.
int TileHeight()
{
    return ScaleByDpi(70);
}
// The box the thumbnail is fitted into.
int PictureBoxWidth()
{
    // Four pixels less than the picture column that MakeTile lays out, so that the largest
    // thumbnail keeps a margin.
    return ScaleByDpi(90) - 4;
}
int PictureBoxHeight()
{
    return ScaleByDpi(70) - 4;
}
} // namespace

// IncludeAudio lifts a ban, the other flags each narrow the choice, and all conditions must hold
// together. With no flag set a video passes and a sound does not; with JpegOnly and JpegOrPngOnly
// both set only JPG passes; with JpegOnly and VideoOnly both set nothing does.
bool AcceptsFileKind(const FileKindFlags& kinds, const WCHAR* path)
{
    const NImageFileType type = FileNameToFileType(path);
    return (kinds.IncludeAudio || type != kAudio) && (!kinds.JpegOnly || type == kFileTypeJPG) &&
           (!kinds.PngOrDocumentOnly || type == kFileTypePNG || type == kFileTypeTVQ) &&
           (!kinds.JpegOrPngOnly || type == kFileTypeJPG || type == kFileTypePNG) &&
           (!kinds.StereoOnly || type == kFileTypeMPO || type == kFileTypeJPS) &&
           (!kinds.VideoOnly || type == kVideo);
}

// Gives a size in KB, rounded up to at least 1, so 100 bytes reads "1 KB". From 1000 KB on the
// count is divided by 1000 and printed with three decimals: 2048000 bytes are 2000 KB and give
// "2.000 KB", the point setting off the thousands.
std::u16string WizardSizeText(uint64_t size)
{
    const double kb = static_cast<double>(size) / 1024;
    char text[64];
    if (kb < 1000)
        std::snprintf(text, sizeof(text), "%1.0f KB", std::max(1.0, kb));
    else
        std::snprintf(text, sizeof(text), "%1.3f KB", kb / 1000);
    return Utf8ToUtf16(text);
}

WizardFileList::~WizardFileList() = default;

// Empties the entries, their thumbnails and the size total together, since they describe the same
// items. The list control is not told; the page calls Refresh, or sets the item count itself.
void WizardFileList::Clear()
{
    entries.clear();
    thumbnails.clear();
    total = 0;
}

// Only the answer is wanted here; the position the search reports is dropped.
bool WizardFileList::Contains(const WCHAR* path) const
{
    int index = 0;
    return FindFileEntryInVector(&entries, path, index);
}

// The one place where items join the list. An entry without a path or with a path already listed
// is refused, and each entry gets its thumbnail slot at the same index. The other methods rely on
// both vectors having the same length and order.
bool WizardFileList::Add(const FileEntry& entry)
{
    if (!entry.Path[0] || Contains(entry.Path))
        return false;
    entries.push_back(Placeholderless(entry));
    thumbnails.push_back(Placeholder());
    total += entry.Size;
    return true;
}

// Fills an entry from the file on disk. The path is stored first, so false has two meanings: with
// an empty Path the path did not fit, with a filled one the file could not be opened or read. The
// callers look at Path and still list a file of the second kind, with size and dates left at zero.
bool WizardFileList::MakeEntry(const WCHAR* path, FileEntry& entry)
{
    entry = FileEntry();
    if (!SetPath(entry, path))
        return false;
    // Sharing for writing lets a file be read that another program holds open for writing.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    FILETIME written{};
    const bool read = GetFileSizeEx(file, &size) && GetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    if (!read)
        return false;
    entry.Size = static_cast<ULONGLONG>(size.QuadPart);
    // Every entry carries local times, however it was added, so that sorting and the tools' names
    // agree: the recording dates are the camera's local clock too.
    FILETIME local{};
    // If the conversion fails the unconverted time is kept, so the entry still has a date to sort
    // by.
    if (!FileTimeToLocalFileTime(&written, &local))
        local = written;
    entry.LastWriteTime = local;
    entry.Date = local;
    const NImageFileType type = FileNameToFileType(path);
    FILETIME recorded{};
    // A recording date replaces Date only. LastWriteTime keeps the file's own time, and MakeTile
    // shows one or the other depending on the sort order.
    if ((type == kFileTypeJPG || type == kFileTypePNG) && ReadMediaDate(path, recorded, nullptr))
        entry.Date = recorded;
    return true;
}

// Walks the folder depth first and returns how many files were added, those of subfolders
// included. A folder that cannot be opened adds 0. With b.jpg, a.jpg and a subfolder z inside, the
// files of z come first, then a.jpg, then b.jpg.
int WizardFileList::AddFolder(const WCHAR* folder, const FileKindFlags& kinds, bool showHidden)
{
    int added = 0;
    std::error_code error;
    fs::directory_iterator it(Utf16ToPathBytes(U16View(folder)), error);
    if (error)
        return 0;
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    for (const fs::directory_entry& item : it)
    {
        const std::string name = item.path().filename().string();
        // The test stands before folders and files are told apart, so a hidden folder is left out
        // with everything below it.
        if (name == "." || name == ".." || (!showHidden && IsHiddenName(name)))
            continue;
        // A linked folder is not walked: a link back up would never end. (The platform's folder
        // listing follows links and cannot tell them, hence the standard library here.)
        if (item.is_directory(error) && !item.is_symlink(error))
            folders.push_back(item.path());
        else if (item.is_regular_file(error))
            files.push_back(item.path());
    }
    // The directory iterator promises no order; sorting gives the same list for the same folder
    // each time.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    for (const fs::path& sub : folders)
        added += AddFolder(PathBytesToUtf16(sub.string()).c_str(), kinds, showHidden);
    for (const fs::path& path : files)
    {
        const std::u16string wide = PathBytesToUtf16(path.string());
        // The cheap tests run before MakeEntry, which opens the file. A name without a dot is left
        // out whatever its type would be, and a file already listed is not read again.
        if (path.filename().string().find('.') == std::string::npos ||
            FileNameToFileType(wide.c_str()) == kFileTypeUnknown || !AcceptsFileKind(kinds, wide.c_str()) ||
            Contains(wide.c_str()))
            continue;
        FileEntry entry;
        // Skips only a path too long to store. A file that could not be read has its path set and
        // is still added.
        if (!MakeEntry(wide.c_str(), entry) && !entry.Path[0])
            continue;
        added += Add(entry) ? 1 : 0;
    }
    return added;
}

// Takes its own copy of the indices because it sorts them. Positions outside the list are ignored.
void WizardFileList::Remove(std::vector<int> indices)
{
    std::sort(indices.begin(), indices.end());
    // An index given twice would otherwise erase a second, unselected item that had moved into its
    // place.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    // Erasing from the back keeps the remaining indices valid. For 1 and 3, item 3 goes first and
    // 1 is still right; from the front, erasing 1 would turn item 3 into item 2.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
    {
        const int i = *it;
        if (i < 0 || i >= static_cast<int>(entries.size()))
            continue;
        // The size must be taken off the total while the entry still exists.
        total -= entries[static_cast<size_t>(i)].Size;
        entries.erase(entries.begin() + i);
        thumbnails.erase(thumbnails.begin() + i);
    }
    // All remaining thumbnails go back to placeholders, so the tiles drawn next load their
    // pictures again.
    ReleaseThumbnails();
}

// Moves each selected item up one place and returns the new positions for the page to select
// again. Selected items already packed at the top stay. With four items and 0, 2 and 3 selected,
// item 2 trades with 1, then 3 with 2, and the result is 0, 1, 2.
std::vector<int> WizardFileList::MoveUp(const std::vector<int>& selected)
{
    std::vector<char> marked(entries.size(), 0);
    for (int i : selected)
        if (i >= 0 && i < static_cast<int>(entries.size()))
            marked[static_cast<size_t>(i)] = 1;
    // Going upwards through the indices lets a selected block move as one: when its first item has
    // moved, the place behind it is unmarked and the next item can follow. The marks must be
    // swapped along with the entries for this to work.
    for (size_t i = 1; i < entries.size(); ++i)
        if (marked[i] && !marked[i - 1])
        {
            std::swap(entries[i - 1], entries[i]);
            std::swap(thumbnails[i - 1], thumbnails[i]);
            std::swap(marked[i - 1], marked[i]);
        }
    std::vector<int> now;
    for (size_t i = 0; i < marked.size(); ++i)
        if (marked[i])
            now.push_back(static_cast<int>(i));
    return now;
}

// The mirror of MoveUp. With four items and 0, 1 and 3 selected, item 3 is at the end and stays, 1
// trades with 2, then 0 with 1, and the result is 1, 2, 3.
std::vector<int> WizardFileList::MoveDown(const std::vector<int>& selected)
{
    std::vector<char> marked(entries.size(), 0);
    for (int i : selected)
        if (i >= 0 && i < static_cast<int>(entries.size()))
            marked[static_cast<size_t>(i)] = 1;
    // Runs from the last index down to 1, so that i - 1 is always a valid neighbour. The test is
    // made before the decrement, so the body is not entered for a list of no or one item.
    for (size_t i = entries.size(); i-- > 1;)
        if (marked[i - 1] && !marked[i])
        {
            std::swap(entries[i - 1], entries[i]);
            std::swap(thumbnails[i - 1], thumbnails[i]);
            std::swap(marked[i - 1], marked[i]);
        }
    std::vector<int> now;
    for (size_t i = 0; i < marked.size(); ++i)
        if (marked[i])
            now.push_back(static_cast<int>(i));
    return now;
}

// Takes the position in the sort box. The remainder by 4 picks the key, and the first four
// positions pass 1 as the last argument, the other four 0: position 6 sorts by kSortByFileTime
// with 0. A box with no choice reports -1, which is refused here. The keys' order must match the
// box's texts and SortedByLastWrite.
void WizardFileList::Sort(int item)
{
    if (item < 0 || item > 7 || entries.empty())
        return;
    constexpr int kModes[] = {kSortByName, kSortBySize, kSortByFileTime, kSortByRecordingDate};
    SortFileEntries(entries.data(), static_cast<uint32_t>(entries.size()), kModes[item % 4],
                    item < 4 ? 1 : 0);
    // The sort moved the entries but not their thumbnails. Without this step pictures would stand
    // beside the wrong files.
    ReleaseThumbnails();
}

// Replaces the pictures but keeps the number of slots, so each entry still has its own.
void WizardFileList::ReleaseThumbnails()
{
    for (std::unique_ptr<NImage>& thumbnail : thumbnails)
        thumbnail = Placeholder();
}

void WizardFileList::MakeThumbnail(size_t index)
{
    const FileEntry& entry = entries[index];
    const NImageFileType type = FileNameToFileType(entry.Path);
    std::unique_ptr<NImageFile> file;
    NImage picture;
    if (type != kAudio && LoadMedia(file, entry.Path, true, true) && file && file->image.valid)
    {
        // The file's original size is preferred where it is known, as the loaded image may differ
        // from it. The clamp keeps sizes above 65535 from wrapping round in the 16-bit field.
        entries[index].Width = static_cast<WORD>(
            std::clamp(file->originalWidth ? file->originalWidth : file->image.width, 0, 65535));
        entries[index].Height = static_cast<WORD>(
            std::clamp(file->originalHeight ? file->originalHeight : file->image.height, 0, 65535));
        entries[index].BitsPerPixel = static_cast<BYTE>(file->image.bitCount);
        // The swap takes the pixels over without copying them. The sizes and the bit depth have to
        // be read before it, because afterwards file->image holds what was in the empty picture.
        picture.Swap(file->image);
        // Transparency shows over a checkerboard.
        if (picture.bitCount == 32 && (picture.width > 16 || picture.height > 16))
            PutOnCheckerboard(picture, 0xFFFFFF, 0xC4C4C4);
    }
    else
    {
        ThumbnailColours colours;
        colours.back = GetSysColor(COLOR_WINDOW);
        colours.focusedBorder = GetSysColor(COLOR_WINDOWTEXT);
        colours.text = GetSysColor(COLOR_HIGHLIGHT);
        const int bitmap = type == kAudio   ? kPlaceholderSoundBitmap
                           : type == kVideo ? kPlaceholderVideoBitmap
                                            : kPlaceholderFileBitmap;
        DrawPlaceholderThumbnail(picture, PictureBoxWidth(), PictureBoxHeight(), bitmap, entry.Path, font,
                                 colours);
    }
    if (!picture.valid || picture.width < 1 || picture.height < 1)
        return;
    // The smaller of the two ratios keeps the whole picture in the box, and 1.0 keeps small
    // pictures from being enlarged. With a box of 86 by 66, a picture of 344 by 132 has the ratios
    // 0.25 and 0.5, and becomes 86 by 33.
    const double fit = std::min({1.0, static_cast<double>(PictureBoxWidth()) / picture.width,
                                 static_cast<double>(PictureBoxHeight()) / picture.height});
    // A very long, narrow picture could round down to zero; at least one pixel is kept on each
    // side.
    const int width = std::max(1, static_cast<int>(picture.width * fit));
    const int height = std::max(1, static_cast<int>(picture.height * fit));
    auto thumbnail = std::make_unique<NImage>(width, height, 24, GetSysColor(COLOR_WINDOW));
    if (!thumbnail->valid)
        return;
    picture.BltImageFiltered(thumbnail->dc, 0, 0, width, height, 0);
    thumbnail->ApplyKernelFilter(4);
    // The slot is replaced only once the new thumbnail is finished, so the early returns above
    // leave the old one usable.
    thumbnails[index] = std::move(thumbnail);
}

// Draws one complete item into the given image: the thumbnail on the left, path and details in a
// framed box on the right. Returns false for an index outside the list or past kLastTiledItem, or
// when the image cannot be created. Both OnNotify and CustomDraw get their tiles here.
bool WizardFileList::MakeTile(int index, bool lastWriteDate, NImage& tile)
{
    if (index < 0 || index > kLastTiledItem || static_cast<size_t>(index) >= entries.size())
        return false;
    const size_t i = static_cast<size_t>(index);
    // Thumbnails are made on demand, so filling a long list does not load any picture. This must
    // come before the text is drawn, because it also sets the dimensions shown there.
    if (!thumbnails[i] || !thumbnails[i]->valid || thumbnails[i]->width <= 1)
        MakeThumbnail(i);
    const int width = std::max(tileWidth, ScaleByDpi(90) + 16);
    const int height = TileHeight();
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    if (!tile.Create(width, height, 24, window))
        return false;
    HDC dc = tile.dc;
    DrawLightRectOutline(dc, 0, 0, width, height);
    // Centres the thumbnail in the picture column, shifted by 4 pixels. With a column of 90, one
    // 86 wide starts at (90 - 86) / 2 + 4 = 6 and ends at 92, before the text box that begins at
    // 98.
    if (const NImage* thumbnail = thumbnails[i].get(); thumbnail && thumbnail->valid)
        thumbnail->Blit(dc, (ScaleByDpi(90) - thumbnail->width) / 2 + 4, (height - thumbnail->height) / 2,
                        SRCCOPY);
    RECT box{ScaleByDpi(90) + 8, 4, width - 4, height - 4};
    FillRectOpaque(dc, box, window);
    DrawShadowFrame(dc, box.left, box.top, box.right, box.bottom);

    const FileEntry& entry = entries[i];
    // The stock font steps in when the page's own could not be made. The previous object is put
    // back before returning, since a font must not be deleted while it is selected into a device
    // context.
    HGDIOBJ previous = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    const int line = ScaleByDpi(22);
    RECT text{box.left + 4, box.top, box.right - 8, box.top + line};
    DrawTextW(dc, entry.Path, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_PATH_ELLIPSIS | DT_NOPREFIX);
    WCHAR date[128] = {};
    const FILETIME& when = lastWriteDate ? entry.LastWriteTime : entry.Date;
    // The entries' times are local already.
    FormatFileTimeShort(&when, date, 128, false, false);
    char dimensions[48];
    // An item whose picture could not be loaded shows whatever dimensions its entry came with,
    // zeros for one from MakeEntry.
    std::snprintf(dimensions, sizeof(dimensions), "%dx%dx%d", entry.Width, entry.Height, entry.BitsPerPixel);
    const std::u16string details = std::u16string(U16View(date)) + u"\t\t" + WizardSizeText(entry.Size) +
                                   u"\t\t" + Utf8ToUtf16(dimensions);
    // Leaves up to two lines for the details, but ends 8 pixels above the box's lower edge. With a
    // tile 70 high and lines of 22, the box spans 4 to 66 and this rectangle 26 to 58.
    RECT second{box.left + 4, box.top + line, box.right - 8,
                std::min<LONG>(box.top + 3 * line, box.bottom - 8)};
    // With DT_TABSTOP the second byte of the flags is the tab width in characters, here 10.
    DrawTextW(dc, details.c_str(), static_cast<int>(details.size()), &second,
              DT_EXPANDTABS | DT_TABSTOP | (10 << 8) | DT_WORDBREAK);
    SelectObject(dc, previous);
    return true;
}

// The page keeps a reference to the list, not a copy, so the list must outlive the page.
Wizard_SelectFilesDlg::Wizard_SelectFilesDlg(HWND parent, const FileKindFlags& kinds, WizardFileList& files)
    : NDialog(kWizardFilesPageResource, parent), kinds(kinds), files(files)
{
}

void Wizard_SelectFilesDlg::ApplyLanguageTexts()
{
    const std::pair<const WCHAR*, int> texts[] = {
        {u"ModeThumbnails", 1008}, {u"ModeReport", 1009},  {u"SortBy", 1339},
        {u"AddFiles", 1051},       {u"AddFolders", 1063},  {u"MoveItemsUp", 1053},
        {u"MoveItemsDown", 1054},  {u"DeleteItems", 1052}, {u"DeleteAllItems", 1055}};
    for (const auto& [key, id] : texts)
        ApplyDlgItemText(hwnd, u"Dlg_WizardStep1", key, id);
}

// Prepares the shared list for this page: the control's columns, the images and font the tiles
// need, then the first files. The handles are stored in the list object because MakeTile draws
// with them; OnDestroy gives them back.
BOOL Wizard_SelectFilesDlg::OnInitDialog()
{
    LoadBackgroundImage(u"WizardBack", true, false);
    NWinApp* app = NGetWinApp();
    if (HWND sort = GetDlgItem(hwnd, kSortId);
        sort && app && !app->GetLanguage().GetText(u"Dlg_WizardStep1", u"SortOrderCBX", true).IsEmpty())
        FillComboFromLanguage(sort, u"Dlg_WizardStep1", u"SortOrderCBX", 0);
    files.page = hwnd;
    files.list = GetDlgItem(hwnd, kListId);
    // The list outlives the page, so anything left from an earlier run is dropped before the first
    // fill.
    files.Clear();
    if (files.list)
    {
        SendMessageW(files.list, LVM_SETITEMCOUNT, 0, 0);
        RECT client{};
        GetClientRect(files.list, &client);
        // Leaves out the scroll bar's width and a small margin, so that a tile takes up a whole
        // row without sideways scrolling. The floor of 1 keeps the image list's width valid in a
        // very narrow control.
        files.tileWidth = std::max<int>(1, client.right - GetSystemMetrics(SM_CXVSCROLL) - 8);
        SendMessageW(files.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                     LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        LVCOLUMNW column{};
        column.mask = LVCF_WIDTH | LVCF_FMT;
        column.cx = 50;
        column.fmt = LVCFMT_LEFT;
        // Column 0 holds the path; column 1, aligned right, holds the size. OnNotify fills them by
        // these numbers.
        SendMessageW(files.list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
        column.fmt = LVCFMT_RIGHT;
        SendMessageW(files.list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
        DragAcceptFiles(hwnd, TRUE);
        // The report's icons lie in the program's folder, wherever the current directory is.
        files.smallImages = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 0);
        NString program;
        GetProgramFolder(program);
        // The order sets the image numbers that OnNotify hands out: 0 for video, 1 for sound, 2
        // for everything else.
        for (const WCHAR* name : {u"/Icons/Video.ico", u"/Icons/Sound.ico", u"/Icons/Image.ico"})
        {
            const std::u16string path = std::u16string(U16View(program)) + name;
            if (HICON icon = static_cast<HICON>(
                    LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE)))
            {
                ImageList_AddIcon(files.smallImages, icon);
                // The image list keeps its own copy, so the icon can go at once; the same holds
                // for the placeholder bitmap below.
                DestroyIcon(icon);
            }
        }
        if (files.smallImages)
            SendMessageW(files.list, LVM_SETIMAGELIST, LVSIL_SMALL,
                         reinterpret_cast<LPARAM>(files.smallImages));
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof(metrics);
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        files.font = CreateFontIndirectW(&metrics.lfMessageFont);
        // Two copies of the placeholder: the second is replaced by each item's tile as it is asked for.
        files.largeImages = ImageList_Create(files.tileWidth, TileHeight(), ILC_COLOR32 | ILC_MASK, 2, 0);
        if (!files.largeImages)
            ShowInfoMessage(u"Failed to create ImageList!!");
        else
        {
            for (int copy = 0; copy < 2; ++copy)
                if (HBITMAP placeholder =
                        LoadBitmapCentered(GetModuleHandleW(nullptr), files.tileWidth, TileHeight(), 64, 64,
                                           kPlaceholderFileBitmap, 0xC0C0C0, GetSysColor(COLOR_WINDOW)))
                {
                    ImageList_Add(files.largeImages, placeholder, nullptr);
                    DeleteObject(placeholder);
                }
            SendMessageW(files.list, LVM_SETIMAGELIST, LVSIL_NORMAL,
                         reinterpret_cast<LPARAM>(files.largeImages));
        }
        SendMessageW(files.list, LVM_SETICONSPACING, 0, MAKELPARAM(files.tileWidth, TileHeight() + 2));
    }
    CheckDlgButton(hwnd, kThumbnailsId, BST_CHECKED);
    CheckDlgButton(hwnd, kReportId, BST_UNCHECKED);
    SetReportView(false);
    // Filling does not touch the control. The Refresh after it sets the item count, the total and
    // the Next button.
    FillFromSelection();
    Refresh();
    return TRUE;
}

// Ends the list's connection to the page. The chosen files are cleared too, so whoever needs them
// must read them before the page is destroyed.
void Wizard_SelectFilesDlg::OnDestroy()
{
    // The control is told that it has no items before the entries go, so it does not ask for items
    // that no longer exist.
    if (files.list)
        SendMessageW(files.list, LVM_SETITEMCOUNT, 0, 0);
    files.Clear();
    if (files.smallImages)
        ImageList_Destroy(files.smallImages);
    files.smallImages = nullptr;
    if (files.largeImages)
        ImageList_Destroy(files.largeImages);
    files.largeImages = nullptr;
    if (files.font)
        DeleteObject(files.font);
    files.font = nullptr;
    // With these null, the methods that test files.list do nothing instead of sending to a window
    // that is gone.
    files.page = nullptr;
    files.list = nullptr;
}

// Chooses the starting files. An open browser wins and gives its selection, even if that is empty;
// otherwise the file loaded in the viewer is taken. With neither, the list starts empty.
void Wizard_SelectFilesDlg::FillFromSelection()
{
    const ToolWizardHost& host = GetToolWizardHost();
    const bool viewerFile =
        MediaLoadState == kMediaLoaded && FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount;
    if ((host.browser && host.browser->IsOpen()) || !viewerFile)
    {
        if (!host.browser || !host.browser->IsOpen() ||
            host.browser->contentView.list.GetSelectedCount() <= 0)
            return;
        std::vector<NString> paths;
        host.browser->contentView.list.GetSelectedPaths(paths);
        // Maps paths to positions in FileList, so that a large selection does not search the whole
        // array for each path. If a path occurs twice, emplace keeps the first position.
        std::unordered_map<std::u16string, int> index;
        for (int i = 0; FileList && i < FileCount; ++i)
            index.emplace(U16View(FileList[i].Path), i);
        for (const NString& path : paths)
        {
            // A selected folder is added with its contents and needs no entry in FileList.
            const DWORD attributes = GetFileAttributesW(path);
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            {
                files.AddFolder(path, kinds, AppSettings.GeneralShowHiddenFiles != 0);
                continue;
            }
            // Files are taken over with the entry FileList already has, which saves opening them.
            // A selected file missing from FileList is passed over.
            const auto found = index.find(std::u16string(U16View(path)));
            if (found != index.end() && AcceptsFileKind(kinds, path))
                files.Add(FileList[found->second]);
        }
        return;
    }
    // The index is valid here: this point is reached only if viewerFile held.
    const FileEntry& shown = FileList[CurrentFileIndex];
    if (AcceptsFileKind(kinds, shown.Path))
        files.Add(shown);
}

// Returns the number of files really added; duplicates and refused types do not count. The page is
// refreshed even when that is zero.
int Wizard_SelectFilesDlg::AddDroppedFiles(const std::vector<std::u16string>& paths)
{
    int added = 0;
    for (const std::u16string& path : paths)
    {
        const NImageFileType type = FileNameToFileType(path.c_str());
        // Dropped media never come in; the tool's kinds hold for drops as for everything else.
        if (type == kFileTypeUnknown || type == kAudio || type == kVideo || type == kSlideshowList ||
            !AcceptsFileKind(kinds, path.c_str()))
            continue;
        FileEntry entry;
        // The result is not needed: a filled Path says that the entry can be listed, even when the
        // file could not be read.
        WizardFileList::MakeEntry(path.c_str(), entry);
        if (entry.Path[0] && files.Add(entry))
            ++added;
    }
    Refresh();
    return added;
}

// The view is switched before the widths are set, because a list view can fit columns to their
// content only in the report view.
void Wizard_SelectFilesDlg::SetReportView(bool report)
{
    if (!files.list)
        return;
    SendMessageW(files.list, LVM_SETVIEW, report ? LV_VIEW_DETAILS : LV_VIEW_ICON, 0);
    if (report)
        for (int column = 0; column < 2; ++column)
            SendMessageW(files.list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE);
}

// The page is a child of the wizard window, whose Next button has the id IDOK. Nothing happens if
// either is not found.
void Wizard_SelectFilesDlg::SetWizardNext(bool enable)
{
    if (HWND wizard = GetParent(hwnd))
        if (HWND next = GetDlgItem(wizard, IDOK))
            ::EnableWindow(next, enable);
}

// Brings the control and the page in line with the entries. Call it after every change to the
// list: it sets the item count the control works with, the text with size and number, and whether
// Next can be pressed.
void Wizard_SelectFilesDlg::Refresh()
{
    if (files.list)
    {
        SendMessageW(files.list, LVM_SETITEMCOUNT, files.entries.size(), 0);
        InvalidateRect(files.list, nullptr, TRUE);
    }
    // 5000 items and more are forced into the report, which needs no thumbnails, and the thumbnail
    // button is disabled.
    if (files.entries.size() > kLargestTileList)
    {
        CheckDlgButton(hwnd, kReportId, BST_CHECKED);
        CheckDlgButton(hwnd, kThumbnailsId, BST_UNCHECKED);
        if (HWND thumbnails = GetDlgItem(hwnd, kThumbnailsId))
            ::EnableWindow(thumbnails, FALSE);
        SetReportView(true);
    }
    WCHAR size[32];
    FormatFileSize(size, 32, static_cast<double>(files.TotalSize()));
    // The language's format is checked by its use: two texts, size then count.
    NString format = NGetWinApp()
                         ? NGetWinApp()->GetLanguage().GetText(u"Dlg_WizardStep1", u"TotalFileSize", true)
                         : NString();
    std::u16string text;
    const std::u16string_view pattern = U16View(format);
    const std::u16string count = Utf8ToUtf16(std::to_string(files.entries.size()));
    const std::u16string values[] = {std::u16string(U16View(size)), count};
    // Counts the values used so far. They go in by order, size first, whether the pattern says %s
    // or %d: "%s in %d files" with 12 entries gives the size, then " in 12 files".
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        // The pattern is copied by hand and never passed to a printf function, so a faulty
        // translation cannot ask for arguments that are not there. "%%" gives one percent sign; a
        // third placeholder or an unknown one such as "%x" is copied as it stands.
        if (pattern[i] == u'%' && i + 1 < pattern.size())
        {
            const char16_t kind = pattern[i + 1];
            if (kind == u'%')
            {
                text += u'%';
                ++i;
                continue;
            }
            if ((kind == u's' || kind == u'd') && next < 2)
            {
                text += values[next++];
                ++i;
                continue;
            }
        }
        text += pattern[i];
    }
    // Without a language text the label still shows size and number, separated by a slash.
    if (pattern.empty())
        text = values[0] + u" / " + count;
    SetDlgItemTextW(hwnd, kTotalId, text.c_str());
    SetWizardNext(!files.entries.empty());
}

void Wizard_SelectFilesDlg::AddChosenFiles()
{
    // The file dialog can change the process's current directory, so it is noted here and restored
    // at the end, also after a cancel.
    WCHAR current[260] = {};
    GetCurrentDirectoryW(260, current);
    std::u16string filter;
    // The dialog expects pairs of label and pattern, each closed by a zero. The extra zero
    // appended after the chain ends the whole filter.
    auto entry = [&](const char16_t* label, const char16_t* pattern)
    {
        filter += label;
        filter += u'\0';
        filter += pattern;
        filter += u'\0';
    };
    std::vector<WCHAR> full;
    // The first flag set decides the filter. Without a restriction a general filter is built, and
    // its last argument is true when sounds are not wanted.
    if (kinds.JpegOnly)
        entry(u"JPG (*.jpg;*.jpeg;*.jif;*.jfif;*.jpe)", u"*.jpg;*.jpeg;*.jif;*.jfif;*.jpe");
    else if (kinds.PngOrDocumentOnly)
        entry(u"PNG (*.png)", u"*.png;*.apng;*.tvqdoc");
    else if (kinds.JpegOrPngOnly)
        entry(u"JPG/PNG (*.jpg, *.png)", u"*.jpg;*.jpeg;*.png;*.apng");
    else if (kinds.StereoOnly)
        entry(u"MPO/JPS (*.mpo;*.jps)", u"*.mpo;*.jps");
    else if (kinds.VideoOnly)
        entry(u"Video (*.mp4;*.wmv;*.avi)", u"*.mp4;*.wmv;*.avi");
    else
    {
        full.assign(40000, 0);
        BuildImageFileFilter(full.data(), static_cast<int>(full.size()), !kinds.IncludeAudio);
    }
    filter += u'\0';
    // All chosen names share this one buffer, so it is made large enough for a long multiple
    // selection.
    std::vector<WCHAR> names(200000, 0);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = hwnd;
    dialog.lpstrFilter = full.empty() ? filter.c_str() : full.data();
    dialog.lpstrFile = names.data();
    dialog.nMaxFile = static_cast<DWORD>(names.size());
    dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;
    if (GetOpenFileNameW(&dialog))
    {
        // Several names come as the folder and then the names, one path as itself.
        std::vector<std::u16string> parts;
        // The names lie one after another, each closed by a zero, and an empty one ends them.
        // "/p", "a.jpg", "b.jpg" become three parts and then the paths "/p/a.jpg" and "/p/b.jpg".
        for (const WCHAR* p = names.data(); *p; p += U16View(p).size() + 1)
            parts.emplace_back(p);
        std::vector<std::u16string> paths;
        // A single part is already a full path. The loop below starts at 1 and so does not run for
        // it.
        if (parts.size() == 1)
            paths = parts;
        for (size_t i = 1; i < parts.size(); ++i)
            paths.push_back(parts[0] + u"/" + parts[i]);
        for (const std::u16string& path : paths)
        {
            // The tool's kinds hold for chosen files too, whatever the dialog's filter let through.
            if (!AcceptsFileKind(kinds, path.c_str()))
                continue;
            FileEntry chosen;
            WizardFileList::MakeEntry(path.c_str(), chosen);
            if (chosen.Path[0])
                files.Add(chosen);
        }
    }
    SetCurrentDirectoryW(current);
    Refresh();
}

// Each search starts behind the item found last, the first one at -1 for the beginning; a result
// of -1 ends it. The positions therefore come in ascending order.
std::vector<int> Wizard_SelectFilesDlg::SelectedItems() const
{
    std::vector<int> selected;
    if (!files.list)
        return selected;
    for (int i = -1; (i = static_cast<int>(SendMessageW(files.list, LVM_GETNEXTITEM, static_cast<WPARAM>(i),
                                                        LVNI_SELECTED))) >= 0;)
        selected.push_back(i);
    return selected;
}

// Each button changes the list object first and then calls Refresh. The sort box is handled before
// the button test, because its message is a selection change and not a press.
LRESULT Wizard_SelectFilesDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == kSortId && HIWORD(wParam) == CBN_SELCHANGE)
    {
        files.Sort(static_cast<int>(SendDlgItemMessageW(hwnd, kSortId, CB_GETCURSEL, 0, 0)));
        Refresh();
        return 0;
    }
    if (!IsButtonPress(wParam, lParam))
        return NDialog::OnCommand(wParam, lParam);
    // Makes exactly the given items the selection and moves the focus back to the list, so the
    // arrow keys work there after a button was pressed.
    auto select = [&](const std::vector<int>& items)
    {
        if (!files.list)
            return;
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        // Index -1 addresses all items; with state still zero this clears every selection and
        // focus mark before the new ones are set.
        SendMessageW(files.list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        for (int i : items)
        {
            state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(files.list, LVM_SETITEMSTATE, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&state));
        }
        SetFocus(files.list);
    };
    switch (id)
    {
    case 1051:
        AddChosenFiles();
        return 0;
    case 1063:
    {
        // Saved and restored around the folder dialog, as in AddChosenFiles; the directory also
        // serves as the dialog's starting folder.
        WCHAR current[260] = {};
        GetCurrentDirectoryW(260, current);
        WCHAR folder[260] = {};
        if (BrowseForFolder(hwnd, current, folder, 260))
            files.AddFolder(folder, kinds, AppSettings.GeneralShowHiddenFiles != 0);
        SetCurrentDirectoryW(current);
        Refresh();
        return 0;
    }
    case 1053:
        // The marks follow the moved files, so the button can be pressed repeatedly to carry the
        // same files further.
        select(files.MoveUp(SelectedItems()));
        Refresh();
        return 0;
    case 1054:
        select(files.MoveDown(SelectedItems()));
        Refresh();
        return 0;
    case 1052:
        files.Remove(SelectedItems());
        // The control keeps its selection by position. Uncleared, it would now mark the files that
        // moved into the removed places.
        select({});
        Refresh();
        return 0;
    case 1055:
        files.Clear();
        Refresh();
        return 0;
    case kThumbnailsId:
        SetReportView(false);
        return 0;
    case kReportId:
        SetReportView(true);
        return 0;
    default:
        return NDialog::OnCommand(wParam, lParam);
    }
}

// Supplies the list control with texts, images and tips on request, straight from the entries; the
// control stores none of them. Notifications from other controls and other codes go to the base
// class.
LRESULT Wizard_SelectFilesDlg::OnNotify(WPARAM wParam, LPARAM lParam)
{
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || header->idFrom != kListId)
        return NDialog::OnNotify(wParam, lParam);
    if (header->code == NM_CUSTOMDRAW)
    {
        // The answer of a notification reaches the list through the dialog's message result.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(lParam)));
        return 1;
    }
    if (header->code == LVN_GETINFOTIPW)
    {
        auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
        if (tip->iItem >= 0 && tip->iItem < static_cast<int>(files.entries.size()) && tip->pszText &&
            tip->cchTextMax > 0)
        {
            const std::u16string_view path = U16View(files.entries[static_cast<size_t>(tip->iItem)].Path);
            // One character of the control's buffer is reserved for the closing zero; a longer
            // path is cut. The item texts below are handled the same way.
            const size_t length = std::min<size_t>(path.size(), static_cast<size_t>(tip->cchTextMax - 1));
            std::copy_n(path.begin(), length, tip->pszText);
            tip->pszText[length] = 0;
        }
        return 0;
    }
    if (header->code != LVN_GETDISPINFOW)
        return NDialog::OnNotify(wParam, lParam);
    NMLVDISPINFOW* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
    const int item = info->item.iItem;
    // Guards the index before it reaches the vector; a request for an item not in the list is left
    // unanswered.
    if (item < 0 || item >= static_cast<int>(files.entries.size()))
        return 0;
    const FileEntry& entry = files.entries[static_cast<size_t>(item)];
    if ((info->item.mask & LVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0)
    {
        const std::u16string text =
            info->item.iSubItem == 1 ? WizardSizeText(entry.Size) : std::u16string(U16View(entry.Path));
        const size_t length = std::min<size_t>(text.size(), static_cast<size_t>(info->item.cchTextMax - 1));
        std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), info->item.pszText);
        info->item.pszText[length] = 0;
    }
    if (info->item.mask & LVIF_IMAGE)
    {
        if (ReportView())
        {
            const NImageFileType type = FileNameToFileType(entry.Path);
            // The numbers follow the order in which OnInitDialog loads the icons.
            info->item.iImage = type == kVideo ? 0 : type == kAudio ? 1 : 2;
        }
        else
        {
            NImage tile;
            // All tiles share one place in the image list, which is overwritten at each request.
            // The list thus holds no image per item, however many files there are.
            if (files.largeImages && files.MakeTile(item, SortedByLastWrite(), tile))
            {
                // A bitmap must not be selected into a device context while the image list reads
                // it, so it is released first.
                tile.DeselectBitmap();
                ImageList_Replace(files.largeImages, kTileImage, tile.bitmap, nullptr);
            }
            info->item.iImage = kTileImage;
        }
    }
    return 0;
}

// Asks the control itself and not the radio buttons, so the answer is also right after Refresh has
// forced the report. Without a list it is false.
bool Wizard_SelectFilesDlg::ReportView() const
{
    return files.list && SendMessageW(files.list, LVM_GETVIEW, 0, 0) == LV_VIEW_DETAILS;
}

bool Wizard_SelectFilesDlg::SortedByLastWrite() const
{
    const LRESULT item = SendDlgItemMessageW(hwnd, kSortId, CB_GETCURSEL, 0, 0);
    // Positions 2 and 6 are the two that Sort maps to kSortByFileTime, since both leave 2 when
    // divided by 4. For these the tiles show the last write time, for the others Date.
    return item == 2 || item == 6;
}

// The control asks in stages, and each answer decides what comes next. The first asks for a call
// per item; in the report each item then asks for a call per column, while in the icon view the
// tile is drawn here and the control's own drawing is skipped.
LRESULT Wizard_SelectFilesDlg::CustomDraw(NMLVCUSTOMDRAW* draw)
{
    if (!draw)
        return CDRF_DODEFAULT;
    const int item = static_cast<int>(draw->nmcd.dwItemSpec);
    switch (draw->nmcd.dwDrawStage)
    {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        if (ReportView())
        {
            // Colours are in the order blue, green, red: 0xFFFAF7 is a faint blue for the even
            // rows, and the odd ones are white.
            draw->clrTextBk = item % 2 == 0 ? 0xFFFAF7 : 0xFFFFFF;
            return CDRF_NOTIFYSUBITEMDRAW;
        }
        {
            // The icon view is the page's own drawing: the item's tile at its place.
            NImage tile;
            // If no tile can be made nothing is drawn, yet the default drawing is still skipped.
            if (files.MakeTile(item, SortedByLastWrite(), tile))
                tile.Blit(draw->nmcd.hdc, draw->nmcd.rc.left, draw->nmcd.rc.top, SRCCOPY);
        }
        return CDRF_SKIPDEFAULT;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        draw->clrTextBk = item % 2 == 0 ? 0xFFFAF7 : 0xFFFFFF;
        // Set for both columns, as a colour left from the path would otherwise carry over to the
        // size. 0x00643C has no blue, 0x64 green and 0x3C red, a dark green.
        draw->clrText = draw->iSubItem == 0 ? GetSysColor(COLOR_WINDOWTEXT) : 0x00643C;
        return CDRF_NEWFONT;
    default:
        return CDRF_DODEFAULT;
    }
}

// Handles dropped files itself and leaves every other message to the base class.
INT_PTR Wizard_SelectFilesDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DROPFILES)
    {
        HDROP drop = reinterpret_cast<HDROP>(wParam);
        std::vector<std::u16string> paths;
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i)
        {
            WCHAR path[260] = {};
            if (DragQueryFileW(drop, i, path, 260))
                paths.emplace_back(path);
        }
        // Frees the drop's memory, so all names must have been copied by now; the handle must not
        // be used afterwards.
        DragFinish(drop);
        AddDroppedFiles(paths);
        return TRUE;
    }
    return NDialog::DialogProc(window, message, wParam, lParam);
}
