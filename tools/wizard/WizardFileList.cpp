// Page 1 of the tool wizards and the list of the chosen files.
#include "tools/wizard/WizardFileList.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/BrowseForFolder.h"
#include "base/DisplayHelpers.h"
#include "base/LanguageTexts.h"
#include "base/ProgramFolder.h"
#include "browser/BrowserFrame.h"
#include "fileinfo/MediaDates.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"
#include "platform/ole/DropFiles.h"
#include "ui/NWinApp.h"
#include "viewer/FileEntryArrays.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

namespace fs = std::filesystem;

namespace
{
constexpr int kListId = 1089;
constexpr int kThumbnailsId = 1008;
constexpr int kReportId = 1009;
constexpr int kSortId = 1066;
constexpr int kTotalId = 1130;
// Above this many items the list is shown as a report.
constexpr size_t kLargestTileList = 4999;

constexpr NImageFileType kAudio = 39;
constexpr NImageFileType kVideo = 42;
constexpr NImageFileType kSlideshowList = 46;

bool SetPath(FileEntry& entry, const WCHAR* path)
{
    const std::u16string_view text = U16View(path);
    if (text.empty() || text.size() >= std::size(entry.Path))
        return false;
    std::copy(text.begin(), text.end(), entry.Path);
    entry.Path[text.size()] = 0;
    return true;
}

FileEntry Placeholderless(const FileEntry& entry) { return entry; }

std::unique_ptr<NImage> Placeholder() { return std::make_unique<NImage>(1, 1, 24, 0); }

bool IsHiddenName(const std::string& name) { return !name.empty() && name[0] == '.'; }
} // namespace

bool AcceptsFileKind(const FileKindFlags& kinds, const WCHAR* path)
{
    const NImageFileType type = FileNameToFileType(path);
    return (kinds.IncludeAudio || type != kAudio) && (!kinds.JpegOnly || type == 18) &&
           (!kinds.PngOrDocumentOnly || type == 31 || type == 50) &&
           (!kinds.JpegOrPngOnly || type == 18 || type == 31) && (!kinds.StereoOnly || type == 56 || type == 57) &&
           (!kinds.VideoOnly || type == kVideo);
}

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

void WizardFileList::Clear()
{
    entries.clear();
    thumbnails.clear();
    total = 0;
}

bool WizardFileList::Contains(const WCHAR* path) const
{
    int index = 0;
    return FindFileEntryInVector(&entries, path, index);
}

bool WizardFileList::Add(const FileEntry& entry)
{
    if (!entry.Path[0] || Contains(entry.Path))
        return false;
    entries.push_back(Placeholderless(entry));
    thumbnails.push_back(Placeholder());
    total += entry.Size;
    return true;
}

bool WizardFileList::MakeEntry(const WCHAR* path, FileEntry& entry)
{
    entry = FileEntry();
    if (!SetPath(entry, path))
        return false;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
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
    if (!FileTimeToLocalFileTime(&written, &local))
        local = written;
    entry.LastWriteTime = local;
    entry.Date = local;
    const NImageFileType type = FileNameToFileType(path);
    FILETIME recorded{};
    if ((type == 18 || type == 31) && ReadMediaDate(path, recorded, nullptr))
        entry.Date = recorded;
    return true;
}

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
        if (name == "." || name == ".." || (!showHidden && IsHiddenName(name)))
            continue;
        // A linked folder is not walked: a link back up would never end.
        if (item.is_directory(error) && !item.is_symlink(error))
            folders.push_back(item.path());
        else if (item.is_regular_file(error))
            files.push_back(item.path());
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    for (const fs::path& sub : folders)
        added += AddFolder(PathBytesToUtf16(sub.string()).c_str(), kinds, showHidden);
    for (const fs::path& path : files)
    {
        const std::u16string wide = PathBytesToUtf16(path.string());
        if (path.filename().string().find('.') == std::string::npos || FileNameToFileType(wide.c_str()) == 0 ||
            !AcceptsFileKind(kinds, wide.c_str()) || Contains(wide.c_str()))
            continue;
        FileEntry entry;
        if (!MakeEntry(wide.c_str(), entry) && !entry.Path[0])
            continue;
        added += Add(entry) ? 1 : 0;
    }
    return added;
}

void WizardFileList::Remove(std::vector<int> indices)
{
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
    {
        const int i = *it;
        if (i < 0 || i >= static_cast<int>(entries.size()))
            continue;
        total -= entries[static_cast<size_t>(i)].Size;
        entries.erase(entries.begin() + i);
        thumbnails.erase(thumbnails.begin() + i);
    }
    ReleaseThumbnails();
}

std::vector<int> WizardFileList::MoveUp(const std::vector<int>& selected)
{
    std::vector<char> marked(entries.size(), 0);
    for (int i : selected)
        if (i >= 0 && i < static_cast<int>(entries.size()))
            marked[static_cast<size_t>(i)] = 1;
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

std::vector<int> WizardFileList::MoveDown(const std::vector<int>& selected)
{
    std::vector<char> marked(entries.size(), 0);
    for (int i : selected)
        if (i >= 0 && i < static_cast<int>(entries.size()))
            marked[static_cast<size_t>(i)] = 1;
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

void WizardFileList::Sort(int item)
{
    if (item < 0 || item > 7 || entries.empty())
        return;
    constexpr int kModes[] = {kSortByName, kSortBySize, kSortByFileTime, kSortByRecordingDate};
    SortFileEntries(entries.data(), static_cast<uint32_t>(entries.size()), kModes[item % 4], item < 4 ? 1 : 0);
    ReleaseThumbnails();
}

void WizardFileList::ReleaseThumbnails()
{
    for (std::unique_ptr<NImage>& thumbnail : thumbnails)
        thumbnail = Placeholder();
}

Wizard_SelectFilesDlg::Wizard_SelectFilesDlg(HWND parent, const FileKindFlags& kinds, WizardFileList& files)
    : NDialog(kWizardFilesPageResource, parent), kinds(kinds), files(files)
{
}

void Wizard_SelectFilesDlg::ApplyLanguageTexts()
{
    const std::pair<const WCHAR*, int> texts[] = {{u"ModeThumbnails", 1008}, {u"ModeReport", 1009},
                                                  {u"SortBy", 1339},         {u"AddFiles", 1051},
                                                  {u"AddFolders", 1063},     {u"MoveItemsUp", 1053},
                                                  {u"MoveItemsDown", 1054},  {u"DeleteItems", 1052},
                                                  {u"DeleteAllItems", 1055}};
    for (const auto& [key, id] : texts)
        ApplyDlgItemText(hwnd, u"Dlg_WizardStep1", key, id);
}

BOOL Wizard_SelectFilesDlg::OnInitDialog()
{
    LoadBackgroundImage(u"WizardBack", true, false);
    NWinApp* app = NGetWinApp();
    if (HWND sort = GetDlgItem(hwnd, kSortId);
        sort && app && !app->GetLanguage().GetText(u"Dlg_WizardStep1", u"SortOrderCBX", true).IsEmpty())
        FillComboFromLanguage(sort, u"Dlg_WizardStep1", u"SortOrderCBX", 0);
    files.page = hwnd;
    files.list = GetDlgItem(hwnd, kListId);
    files.Clear();
    if (files.list)
    {
        SendMessageW(files.list, LVM_SETITEMCOUNT, 0, 0);
        RECT client{};
        GetClientRect(files.list, &client);
        files.tileWidth = std::max<int>(1, client.right - GetSystemMetrics(SM_CXVSCROLL) - 8);
        SendMessageW(files.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                     LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        LVCOLUMNW column{};
        column.mask = LVCF_WIDTH | LVCF_FMT;
        column.cx = 50;
        column.fmt = LVCFMT_LEFT;
        SendMessageW(files.list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
        column.fmt = LVCFMT_RIGHT;
        SendMessageW(files.list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
        DragAcceptFiles(hwnd, TRUE);
        // The report's icons lie in the program's folder, wherever the current directory is.
        files.smallImages = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 0);
        NString program;
        GetProgramFolder(program);
        for (const WCHAR* name : {u"/Icons/Video.ico", u"/Icons/Sound.ico", u"/Icons/Image.ico"})
        {
            const std::u16string path = std::u16string(U16View(program)) + name;
            if (HICON icon = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE)))
            {
                ImageList_AddIcon(files.smallImages, icon);
                DestroyIcon(icon);
            }
        }
        if (files.smallImages)
            SendMessageW(files.list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(files.smallImages));
    }
    CheckDlgButton(hwnd, kThumbnailsId, BST_CHECKED);
    CheckDlgButton(hwnd, kReportId, BST_UNCHECKED);
    SetReportView(false);
    FillFromSelection();
    Refresh();
    return TRUE;
}

void Wizard_SelectFilesDlg::OnDestroy()
{
    if (files.list)
        SendMessageW(files.list, LVM_SETITEMCOUNT, 0, 0);
    files.Clear();
    if (files.smallImages)
        ImageList_Destroy(files.smallImages);
    files.smallImages = nullptr;
    files.page = nullptr;
    files.list = nullptr;
}

void Wizard_SelectFilesDlg::FillFromSelection()
{
    const ToolWizardHost& host = GetToolWizardHost();
    const bool viewerFile = MediaLoadState == kMediaLoaded && FileList && CurrentFileIndex >= 0 &&
                            CurrentFileIndex < FileCount;
    if ((host.browser && host.browser->IsOpen()) || !viewerFile)
    {
        if (!host.browser || !host.browser->IsOpen() || host.browser->contentView.list.GetSelectedCount() <= 0)
            return;
        std::vector<NString> paths;
        host.browser->contentView.list.GetSelectedPaths(paths);
        std::unordered_map<std::u16string, int> index;
        for (int i = 0; FileList && i < FileCount; ++i)
            index.emplace(U16View(FileList[i].Path), i);
        for (const NString& path : paths)
        {
            const DWORD attributes = GetFileAttributesW(path);
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            {
                files.AddFolder(path, kinds, AppSettings.GeneralShowHiddenFiles != 0);
                continue;
            }
            const auto found = index.find(std::u16string(U16View(path)));
            if (found != index.end() && AcceptsFileKind(kinds, path))
                files.Add(FileList[found->second]);
        }
        return;
    }
    const FileEntry& shown = FileList[CurrentFileIndex];
    if (AcceptsFileKind(kinds, shown.Path))
        files.Add(shown);
}

int Wizard_SelectFilesDlg::AddDroppedFiles(const std::vector<std::u16string>& paths)
{
    int added = 0;
    for (const std::u16string& path : paths)
    {
        const NImageFileType type = FileNameToFileType(path.c_str());
        // Dropped media never come in; the tool's kinds hold for drops as for everything else.
        if (type == 0 || type == kAudio || type == kVideo || type == kSlideshowList ||
            !AcceptsFileKind(kinds, path.c_str()))
            continue;
        FileEntry entry;
        WizardFileList::MakeEntry(path.c_str(), entry);
        if (entry.Path[0] && files.Add(entry))
            ++added;
    }
    Refresh();
    return added;
}

void Wizard_SelectFilesDlg::SetReportView(bool report)
{
    if (!files.list)
        return;
    SendMessageW(files.list, LVM_SETVIEW, report ? LV_VIEW_DETAILS : LV_VIEW_ICON, 0);
    if (report)
        for (int column = 0; column < 2; ++column)
            SendMessageW(files.list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE);
}

void Wizard_SelectFilesDlg::SetWizardNext(bool enable)
{
    if (HWND wizard = GetParent(hwnd))
        if (HWND next = GetDlgItem(wizard, IDOK))
            ::EnableWindow(next, enable);
}

void Wizard_SelectFilesDlg::Refresh()
{
    if (files.list)
    {
        SendMessageW(files.list, LVM_SETITEMCOUNT, files.entries.size(), 0);
        InvalidateRect(files.list, nullptr, TRUE);
    }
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
    NString format = NGetWinApp() ? NGetWinApp()->GetLanguage().GetText(u"Dlg_WizardStep1", u"TotalFileSize", true)
                                  : NString();
    std::u16string text;
    const std::u16string_view pattern = U16View(format);
    const std::u16string count = Utf8ToUtf16(std::to_string(files.entries.size()));
    const std::u16string values[] = {std::u16string(U16View(size)), count};
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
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
    if (pattern.empty())
        text = values[0] + u" / " + count;
    SetDlgItemTextW(hwnd, kTotalId, text.c_str());
    SetWizardNext(!files.entries.empty());
}

void Wizard_SelectFilesDlg::AddChosenFiles()
{
    WCHAR current[260] = {};
    GetCurrentDirectoryW(260, current);
    std::u16string filter;
    auto entry = [&](const char16_t* label, const char16_t* pattern)
    {
        filter += label;
        filter += u'\0';
        filter += pattern;
        filter += u'\0';
    };
    std::vector<WCHAR> full;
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
        for (const WCHAR* p = names.data(); *p; p += U16View(p).size() + 1)
            parts.emplace_back(p);
        std::vector<std::u16string> paths;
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
    auto select = [&](const std::vector<int>& items)
    {
        if (!files.list)
            return;
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(files.list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        for (int i : items)
        {
            state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(files.list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&state));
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
        select(files.MoveUp(SelectedItems()));
        Refresh();
        return 0;
    case 1054:
        select(files.MoveDown(SelectedItems()));
        Refresh();
        return 0;
    case 1052:
        files.Remove(SelectedItems());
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

LRESULT Wizard_SelectFilesDlg::OnNotify(WPARAM wParam, LPARAM lParam)
{
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || header->idFrom != kListId || header->code != LVN_GETDISPINFOW)
        return NDialog::OnNotify(wParam, lParam);
    NMLVDISPINFOW* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
    const int item = info->item.iItem;
    if (item < 0 || item >= static_cast<int>(files.entries.size()))
        return 0;
    const FileEntry& entry = files.entries[static_cast<size_t>(item)];
    if ((info->item.mask & LVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0)
    {
        const std::u16string text = info->item.iSubItem == 1 ? WizardSizeText(entry.Size) : std::u16string(U16View(entry.Path));
        const size_t length = std::min<size_t>(text.size(), static_cast<size_t>(info->item.cchTextMax - 1));
        std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), info->item.pszText);
        info->item.pszText[length] = 0;
    }
    if (info->item.mask & LVIF_IMAGE)
    {
        const NImageFileType type = FileNameToFileType(entry.Path);
        info->item.iImage = type == kVideo ? 0 : type == kAudio ? 1 : 2;
    }
    return 0;
}

INT_PTR Wizard_SelectFilesDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DROPFILES)
    {
        HDROP drop = reinterpret_cast<HDROP>(wParam);
        std::vector<std::u16string> paths;
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i)
        {
            WCHAR path[260] = {};
            if (DragQueryFileW(drop, i, path, 260))
                paths.emplace_back(path);
        }
        DragFinish(drop);
        AddDroppedFiles(paths);
        return TRUE;
    }
    return NDialog::DialogProc(window, message, wParam, lParam);
}
