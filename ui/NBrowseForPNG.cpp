#include "ui/NBrowseForPNG.h"

#include "base/DisplayHelpers.h"
#include "image/DrawPrimitives.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/Path.h"
#include "ui/DpiHelpers.h"
#include "ui/NButton.h"
#include "ui/NSkin.h"

#include <algorithm>

namespace
{
// The path of a name inside a folder, or empty when it would not fit a MAX_PATH record: a cut
// path would name another file.
NString JoinPath(const WCHAR* folder, const WCHAR* name)
{
    NString path(folder);
    if (!path.IsEmpty() && path[path.GetLength() - 1] != u'/')
        path += u'/';
    path += name;
    if (path.GetLength() >= MAX_PATH)
        path.Empty();
    return path;
}

bool IsListedType(const WCHAR* name)
{
    const NImageFileType type = FileNameToFileType(name);
    return type == kFileTypeBMP || type == kFileTypeJPG || type == kFileTypePNG || type == kFileTypeTVQ;
}

bool HasDot(const WCHAR* name)
{
    for (const WCHAR* c = name; *c; ++c)
        if (*c == u'.')
            return true;
    return false;
}
} // namespace

NBrowseForPNG::NBrowseForPNG(int resourceId, HWND parent, const Request& request)
    : NDialog(resourceId, parent), currentFile(request.currentFile), folder(request.folder), positionX(request.x),
      positionY(request.y), listId(request.listId), cellWidth(request.cellWidth), cellHeight(request.cellHeight)
{
}

NBrowseForPNG::~NBrowseForPNG() { DestroyImageList(); }

void NBrowseForPNG::DestroyImageList()
{
    if (!imageList)
        return;
    // The list view would destroy its image list again when it goes; it must forget ours first.
    if (list && IsWindow(list) &&
        reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_NORMAL, 0)) == imageList)
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
    ImageList_Destroy(imageList);
    imageList = nullptr;
}

BOOL NBrowseForPNG::OnInitDialog()
{
    MoveWindowIntoWorkArea(hwnd, positionX, positionY);
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(hwnd);
    files.clear();
    thumbnails.clear();
    list = GetDlgItem(hwnd, listId);
    const COLORREF back = SkinColour(u"AppWindowBackColor");
    SendMessageW(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(list, LVM_SETITEMCOUNT, 0, 0);
    SendMessageW(list, LVM_SETICONSPACING, 0, MAKELPARAM(cellWidth, cellHeight));
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_INFOTIP);
    listTip = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETTOOLTIPS, 0, 0));
    if (listTip)
        SetWindowPos(listTip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Fill();
    return TRUE;
}

bool NBrowseForPNG::Fill()
{
    files.clear();
    thumbnails.clear();
    DestroyImageList();
    SendMessageW(list, LVM_ENSUREVISIBLE, 0, FALSE);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    SendMessageW(list, LVM_SETITEMCOUNT, 0, 0);
    foldersEntered = 0;
    ScanFolder(folder, true);
    SendMessageW(list, LVM_SETITEMCOUNT, files.size(), 0);

    imageList = ImageList_Create(cellWidth, cellHeight, ILC_COLOR24, 2, 0);
    if (!imageList)
        return false;
    NImage blank(cellWidth, cellHeight, 24, GetSysColor(COLOR_WINDOW));
    blank.DeselectBitmap();
    ImageList_Add(imageList, blank.bitmap, nullptr);
    ImageList_Add(imageList, blank.bitmap, nullptr);
    HIMAGELIST previous =
        reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(imageList)));
    if (previous && previous != imageList)
        ImageList_Destroy(previous);
    SendMessageW(list, LVM_SETICONSPACING, 0, MAKELPARAM(cellWidth, cellHeight));
    return true;
}

bool NBrowseForPNG::ScanFolder(const WCHAR* scanned, bool recurse)
{
    if (!scanned || !*scanned || files.size() >= kMaxFiles || foldersEntered >= kMaxFolders)
        return false;
    ++foldersEntered;
    return ScanFolderEntries(scanned, recurse);
}

bool NBrowseForPNG::ScanFolderEntries(const WCHAR* scanned, bool recurse)
{
    const NString pattern = JoinPath(scanned, u"*.*");
    if (pattern.IsEmpty())
        return false;
    WIN32_FIND_DATAW entry{};
    HANDLE find = FindFirstFileW(pattern, &entry);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    do
    {
        const WCHAR* name = entry.cFileName;
        if (name[0] == u'.')
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            if (recurse)
            {
                const NString sub = JoinPath(scanned, name);
                if (!sub.IsEmpty())
                    ScanFolder(sub, true);
            }
        }
        else if (HasDot(name) && IsListedType(name))
        {
            NString path = JoinPath(scanned, name);
            if (path.IsEmpty())
                continue;
            thumbnails.emplace_back();
            files.push_back(std::move(path));
        }
        if (files.size() >= kMaxFiles)
            break;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return true;
}

bool NBrowseForPNG::MakeThumbnail(size_t index)
{
    NImage& cached = thumbnails[index];
    if (cached.valid && cached.width > 1)
        return true;
    NImage picture;
    if (LoadImageFile(&picture, files[index], true, true, nullptr, 0) != 0 || !picture.valid || picture.width < 1 ||
        picture.height < 1)
        return false;
    if (picture.bitCount == 32 && (picture.width > 16 || picture.height > 16))
    {
        NImage flat(picture.width, picture.height, 24, GetSysColor(COLOR_WINDOW));
        if (!flat.valid)
            return false;
        flat.DrawImageAlpha(picture, 0, 0, 255);
        picture.Swap(flat);
    }
    const float f = std::min(static_cast<float>(cellWidth - 8) / static_cast<float>(picture.width),
                             static_cast<float>(cellHeight - 8) / static_cast<float>(picture.height));
    const int width = std::max(1, std::min(picture.width, static_cast<int>(static_cast<float>(picture.width) * f)));
    const int height = std::max(1, std::min(picture.height, static_cast<int>(static_cast<float>(picture.height) * f)));
    NImage thumbnail(width, height, 24, 0);
    if (!thumbnail.valid)
        return false;
    picture.BltImageFiltered(thumbnail.dc, 0, 0, width, height, 0);
    thumbnail.ApplyKernelFilter(4);
    cached.Swap(thumbnail);
    return true;
}

bool NBrowseForPNG::PaintCell(size_t index, NImage& cell)
{
    const bool current = !currentFile.IsEmpty() && files[index].CompareNoCase(currentFile) == 0;
    if (!cell.Create(cellWidth, cellHeight, 24, GetSysColor(COLOR_WINDOW)))
        return false;
    if (current)
        DrawGradientRect(cell.dc, 0, 0, cellWidth, cellHeight, GetSysColor(COLOR_ACTIVECAPTION),
                         GetSysColor(COLOR_INACTIVECAPTION), 3);
    if (MakeThumbnail(index))
    {
        const NImage& thumbnail = thumbnails[index];
        thumbnail.Blit(cell.dc, (cellWidth - thumbnail.width) / 2, (cellHeight - thumbnail.height) / 2, SRCCOPY);
    }
    if (current)
        DrawRectOutlineDC(cell.dc, 1, 1, cellWidth - 1, cellHeight - 1, 3, RGB(255, 0, 0));
    else
        DrawRectOutlineDC(cell.dc, 1, 1, cellWidth - 1, cellHeight - 1, 1, GetSysColor(COLOR_3DLIGHT));
    return true;
}

LRESULT NBrowseForPNG::DrawThumbnail(LPARAM itemOrRecord, bool customDraw)
{
    const auto* record = customDraw ? reinterpret_cast<const NMLVCUSTOMDRAW*>(itemOrRecord) : nullptr;
    if (customDraw && !record)
        return 0;
    const LONG_PTR item = customDraw ? static_cast<LONG_PTR>(record->nmcd.dwItemSpec) : itemOrRecord;
    if (item < 0 || static_cast<size_t>(item) >= files.size())
        return 0;
    NImage cell;
    if (!PaintCell(static_cast<size_t>(item), cell))
        return CDRF_SKIPDEFAULT;
    if (customDraw)
    {
        POINT at{record->nmcd.rc.left, record->nmcd.rc.top};
        OSVERSIONINFOEXW version{};
        version.dwOSVersionInfoSize = sizeof(version);
        if (GetOsVersion(&version) && version.dwMajorVersion <= 5)
            SendMessageW(list, LVM_GETITEMPOSITION, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&at));
        cell.Blit(record->nmcd.hdc, at.x, at.y, SRCCOPY);
    }
    else if (imageList)
    {
        cell.DeselectBitmap();
        ImageList_Replace(imageList, 1, cell.bitmap, nullptr);
    }
    return CDRF_SKIPDEFAULT;
}

LRESULT NBrowseForPNG::OnNotify(WPARAM wParam, LPARAM lParam)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header || !list || header->hwndFrom != list)
        return NDialog::OnNotify(wParam, lParam);
    switch (header->code)
    {
    case LVN_GETDISPINFOW:
    {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
        if (info->item.iSubItem == 0 && (info->item.mask & LVIF_IMAGE))
        {
            DrawThumbnail(info->item.iItem, false);
            info->item.iImage = 1;
        }
        return 0;
    }
    case LVN_GETINFOTIPW:
    {
        auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
        if (tip->iItem >= 0 && static_cast<size_t>(tip->iItem) < files.size() && tip->pszText && tip->cchTextMax > 0)
        {
            const NString& path = files[static_cast<size_t>(tip->iItem)];
            const int count = std::min(path.GetLength(), tip->cchTextMax - 1);
            std::copy_n(static_cast<const WCHAR*>(path), count, tip->pszText);
            tip->pszText[count] = 0;
        }
        return 0;
    }
    case LVN_ITEMCHANGED:
    {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if ((change->uNewState & LVIS_SELECTED) && change->iItem >= 0 &&
            static_cast<size_t>(change->iItem) < files.size())
        {
            result = files[static_cast<size_t>(change->iItem)];
            EndDialog(1);
        }
        return 0;
    }
    case NM_CUSTOMDRAW:
    {
        const auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        LRESULT answer = 0;
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
            answer = CDRF_NOTIFYITEMDRAW;
        else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
            answer = DrawThumbnail(lParam, true);
        // The answer of a notification reaches the list through the dialog's message result.
        SetWindowLongPtrW(GetParent(list), DWLP_MSGRESULT, answer);
        return 1;
    }
    default: return NDialog::OnNotify(wParam, lParam);
    }
}

INT_PTR NBrowseForPNG::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE && IsWindowVisible(window) &&
        (!listTip || reinterpret_cast<HWND>(lParam) != listTip))
    {
        EndDialog(1);
        return 0;
    }
    // Escape ends the picker like every other way out, with 1 and an empty result.
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL)
        return OnCommand(wParam, lParam);
    return NDialog::DialogProc(window, message, wParam, lParam);
}

LRESULT NBrowseForPNG::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDCANCEL)
    {
        EndDialog(1);
        return 1;
    }
    return NDialog::OnCommand(wParam, lParam);
}

void NBrowseForPNG::OnDestroy()
{
    files.clear();
    thumbnails.clear();
    DestroyImageList();
}

bool RunBrowseForPNG(HWND parent, const WCHAR* folder, NString& path, int x, int y, UINT resourceId, int listId,
                     int cellWidth, int cellHeight)
{
    if (!folder || !PathFileExistsW(folder))
        return false;
    NBrowseForPNG::Request request;
    request.folder = folder;
    request.currentFile = path;
    request.x = x;
    request.y = y;
    request.listId = listId;
    request.cellWidth = cellWidth;
    request.cellHeight = cellHeight;
    NBrowseForPNG picker(static_cast<int>(resourceId), parent, request);
    picker.DoModal(true, false);
    if (picker.GetResult().IsEmpty() || PathFileExistsW(picker.GetResult()) != 1)
        return false;
    path = picker.GetResult();
    return true;
}
