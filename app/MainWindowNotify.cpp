// The main window's WM_NOTIFY from its children: the drop-down buttons of the main tool bars, the
// tool bars' tool tips and the browser's content list.
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "app/MainWindowCommands.h"
#include "app/MainWindowNotify.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/ProductNames.h"
#include "base/AppSettings.h"
#include "base/MenuTexts.h"
#include "effects/ShownPictureEdits.h"
#include "fileinfo/MediaDates.h"
#include "fileops/PhotoBackUpHandler.h"
#include "imagefile/NImageFileType.h"
#include "ui/NMessageBox.h"
#include "viewer/FileEntryArrays.h"
#include "platform/comctl/CommCtrl.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

namespace
{
struct DropDown
{
    UINT button;
    const char16_t* menu;
    void (*texts)(HMENU);
};

// The drop-down buttons of the main tool bars and their menus.
constexpr DropDown kDropDowns[] = {
    {208, u"ZOOM100POPUP", ApplyFitMenuTexts},
    {40039, u"RESIZEMENU", ApplyResizeMenuTexts},
    {40040, u"ROTATEMENU", ApplyRotateMenuTexts},
    {40180, u"FILEOPERATIONPOPUP", ApplyFileContextMenuTexts},
    {40202, u"SORTORDERCONFIGPOPUP", ApplySortMenuTexts},
    {40205, u"BROWSERCONFIGPOPUP", ApplyBrowserStyleMenuTexts},
    {40216, u"RATINGDROPDOWNMENU", ApplyRatingMenuTexts},
    {40217, u"GROUPSDROPDOWNMENU", ApplyGroupFilesMenuTexts},
    {40666, u"CREATEPOPUP", ApplyNewImageMenuTexts},
    {40802, u"OPTIMIZEPOPUP", ApplyOptimizeMenuTexts},
    {40817, u"QUICKFIXSELECTMENU", ApplySelectToolMenuTexts},
    {40877, u"PRINTDROPDOWNMENU", ApplyPrintMenuTexts},
    {40879, u"FINDDOUBLEIMAGESDROPDOWNMENU", ApplyFindDuplicatesMenuTexts},
    {40989, u"QUICKFIXREPAIRMENU", ApplyRepairToolMenuTexts},
};

const DropDown* FindDropDown(UINT button)
{
    for (const DropDown& d : kDropDowns)
        if (d.button == button)
            return &d;
    return nullptr;
}

// The drop-downs of the browser's own tool bar, placed at the top of its window.
bool IsBrowserBarButton(UINT button) { return button == 40202 || button == 40205 || button == 40216 || button == 40217; }

NString BackupText(const WCHAR* key)
{
    return TheApplication ? TheApplication->GetLanguage().GetText(u"Dlg_PhotoBackUp", key, true) : NString(key);
}

void CheckItem(HMENU menu, UINT id, bool on)
{
    CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}
} // namespace

UINT SortMenuCheck(int order, bool ascending)
{
    switch (order)
    {
    case 0: return ascending ? 233 : 235;
    case 1: return ascending ? 232 : 237;
    case 2: return ascending ? 234 : 236;
    case 3: return ascending ? 40847 : 40848;
    case 4: return ascending ? 40850 : 40849;
    case 5: return 40378;
    default: return 0;
    }
}

UINT StyleMenuCheck(int style)
{
    switch (style)
    {
    case 6: return 40042;
    case 5: return 40929;
    case 1: return 40045;
    case 3: return 40754;
    default: return 0;
    }
}

void CheckDropDownChoices(HMENU popup, UINT button)
{
    if (!popup)
        return;
    const int count = GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i)
    {
        const UINT id = GetMenuItemID(popup, i);
        if (id == static_cast<UINT>(-1) || id == 0)
            continue;
        switch (button)
        {
        case 40202:
            CheckItem(popup, id, id == SortMenuCheck(AppSettings.GeneralSortOrder, AppSettings.GeneralSortAscending != 0));
            break;
        case 40205:
            CheckItem(popup, id, id == StyleMenuCheck(AppSettings.BrowserStyle));
            break;
        case 40217:
            CheckItem(popup, id, GroupCommandOrder(id) >= 0 && GroupCommandOrder(id) == AppSettings.GeneralGroupOrder);
            break;
        default:
            return;
        }
    }
}

bool MyMainWindow::IsMainToolBar(HWND window)
{
    if (!window)
        return false;
    for (NToolBar& bar : tabCtrl.toolBars)
        if (bar.GetHwnd() == window)
            return true;
    return false;
}

bool MyMainWindow::OnToolBarDropDown(HWND bar, UINT button)
{
    if (button == 40032)
    {
        PostMessageW(hwnd, WM_COMMAND, 40951, 0);
        return true;
    }
    if (button == 40039)
    {
        ShowQuickResizeMenu(bar);
        return true;
    }
    if (button == 40132)
        return ShowSlideShowMenu(bar, true);
    if (button == 40880)
    {
        ShowBackupMenu(bar);
        return true;
    }
    const DropDown* drop = FindDropDown(button);
    if (!drop)
        return false;
    HMENU menu = LoadMenuW(InstanceHandle, drop->menu);
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (!popup)
    {
        if (menu)
            DestroyMenu(menu);
        return true;
    }
    drop->texts(popup);
    if (AppSettings.GeneralOwnerdrawnMenu)
        SetMenuOwnerDraw(popup, true);
    if (button == 208)
    {
        MENUINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = MIM_STYLE | MIM_BACKGROUND | MIM_APPLYTOSUBMENUS;
        info.dwStyle = MNS_NOCHECK;
        info.hbrBack = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        SetMenuInfo(popup, &info);
    }
    CheckDropDownChoices(popup, button);

    // At the button's lower-left corner on the screen.
    RECT item{};
    const int index = static_cast<int>(SendMessageW(bar, TB_COMMANDTOINDEX, button, 0));
    SendMessageW(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    RECT window{};
    GetWindowRect(bar, &window);
    const int x = window.left + item.left, y = IsBrowserBarButton(button) ? window.top : window.top + item.bottom;
    const bool returnsChoice = button == 40216;
    const UINT flags = TPM_LEFTALIGN | TPM_TOPALIGN | (returnsChoice ? TPM_RETURNCMD : 0);
    const UINT choice = static_cast<UINT>(menuBar.TrackPopupMenu(popup, x, y, flags));
    DestroyMenu(menu);
    switch (button)
    {
    case 40216:
        if (choice == 40857 || choice == 40865)
            SetRatingOfSelection(browser, choice == 40857 ? 5 : 0);
        break;
    case 40180:
    case 40877:
    case 40879:
        tabCtrl.UpdateToolBarStates();
        break;
    default:
        break;
    }
    return true;
}

LRESULT MyMainWindow::OnNotify(WPARAM wParam, LPARAM lParam)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return NWindow::OnNotify(wParam, lParam);
    switch (header->code)
    {
    case TBN_DROPDOWN:
    {
        const auto* toolBar = reinterpret_cast<const NMTOOLBARW*>(header);
        const auto button = static_cast<UINT>(toolBar->iItem);
        if ((IsMainToolBar(header->hwndFrom) || IsBrowserBarButton(button)) &&
            OnToolBarDropDown(header->hwndFrom, button))
            return 0;
        break;
    }
    case TTN_GETDISPINFOW:
    {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
        info->hinst = InstanceHandle;
        if (!browser.IsOpen() || !browser.contentView.GetToolTipText(info))
            BuildToolBarToolTips(tabCtrl, info);
        break;
    }
    default:
        break;
    }

    HWND list = browser.IsOpen() ? browser.ListWindow() : nullptr;
    if (list && header->hwndFrom == list)
    {
        BrowserListView& view = browser.contentView.list;
        switch (header->code)
        {
        case LVN_GETDISPINFOW:
            view.OnGetDispInfo(header);
            return 0;
        case LVN_ITEMCHANGED:
            view.OnItemChanged(header);
            view.UpdateToolStates();
            browser.photoView.LayoutButtons();
            return 0;
        case NM_CUSTOMDRAW:
            return view.OnCustomDraw(header);
        case LVN_COLUMNCLICK:
        {
            const int column = reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem;
            const ColumnClickResult click =
                ApplyColumnClick(browser.ViewStyle, column, AppSettings.GeneralSortOrder, AppSettings.GeneralSortAscending);
            if (click.audioColumn)
            {
                view.SortByAudioColumn(column);
                return 0;
            }
            AppSettings.GeneralSortOrder = click.order;
            AppSettings.GeneralSortAscending = click.ascending;
            PostMessageW(hwnd, WM_APP_BROWSEHISTORYFOLDER, 0, 0);
            return 0;
        }
        default:
            break;
        }
    }
    if (list && header->code == static_cast<UINT>(NM_RCLICK) &&
        header->hwndFrom == reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)))
        return browser.contentView.list.ShowAudioColumnMenu();
    LRESULT result = 0;
    if (browser.OnNotify(header, result))
        return result;
    return NWindow::OnNotify(wParam, lParam);
}

ColumnClickResult ApplyColumnClick(int style, int column, int order, int ascending)
{
    ColumnClickResult click;
    if (style == 3 && column > 2)
    {
        click.audioColumn = true;
        click.order = order;
        click.ascending = ascending;
        return click;
    }
    click.ascending = column == order ? (ascending ? 0 : 1) : ascending;
    click.order = column;
    return click;
}

void MyMainWindow::ShowBackupMenu(HWND bar)
{
    HMENU menu = LoadMenuW(InstanceHandle, u"CHEVRONMENU");
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (!popup)
    {
        if (menu)
            DestroyMenu(menu);
        return;
    }
    DeleteMenu(popup, 0, MF_BYPOSITION);
    const NString path(CurrentImage ? CurrentImage->GetFileName() : u"");
    PhotoBackUpHandler* backups = TheApplication ? &TheApplication->photoBackUps : nullptr;
    // The handler builds the items and carries out the choice, as for the photo commands' button.
    std::vector<uint32_t> numbers;
    if (backups && !path.IsEmpty())
        numbers = backups->BuildBackupMenu(popup, path);
    else
        AppendMenuW(popup, MF_STRING, PhotoBackUpHandler::kBackupMenuFirst, BackupText(u"NoneAvailable"));
    const UINT n = static_cast<UINT>(numbers.size());
    if (AppSettings.GeneralOwnerdrawnMenu)
        SetMenuOwnerDraw(popup, true);
    RECT item{};
    const auto index = static_cast<WPARAM>(SendMessageW(bar, TB_COMMANDTOINDEX, 40880, 0));
    SendMessageW(bar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item));
    RECT window{};
    GetWindowRect(bar, &window);
    const UINT choice = static_cast<UINT>(
        menuBar.TrackPopupMenu(popup, window.left + item.left, window.top + item.bottom, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD));
    DestroyMenu(menu);
    if (n == 0)
        return;
    backups->ApplyBackupChoice(path, choice, numbers);
    RefreshAfterBackupChoice(path);
}

void MyMainWindow::RefreshAfterBackupChoice(const NString& path)
{
    // The file may have changed under its entry, whatever was chosen: its thumbnail record goes,
    // and the entry takes the file's size, time, date and rating as they now are.
    const int entry = path.IsEmpty() ? -1 : FindFileEntryIndex(FileList, FileCount, path);
    if (entry >= 0)
    {
        FileEntry& e = FileList[entry];
        {
            std::lock_guard hold(thumbnailCache.Lock());
            int record = -1;
            if (thumbnailCache.FindRecord(e.Path, e.LastWriteTime, e.Size, record))
                thumbnailCache.InvalidateRecord(e.Path, e.LastWriteTime, e.Size, record);
        }
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        if (file != INVALID_HANDLE_VALUE)
        {
            // Local time, as the folder scan keeps it.
            FILETIME written{}, local{};
            LARGE_INTEGER size{};
            if (GetFileTime(file, nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local))
                e.LastWriteTime = e.Date = local;
            if (GetFileSizeEx(file, &size))
                e.Size = static_cast<ULONGLONG>(size.QuadPart);
            CloseHandle(file);
        }
        int rating = 0;
        ReadXmpRating(path, rating);
        e.Rating = static_cast<BYTE>(rating);
        const NImageFileType type = FileNameToFileType(path);
        FILETIME recorded{};
        if ((type == kFileTypeJPG || type == kFileTypePNG) && ReadMediaDate(path, recorded, nullptr))
            e.Date = recorded;
    }
    if (browser.IsOpen() && browser.ListWindow())
        InvalidateRect(browser.ListWindow(), nullptr, FALSE);
    PostMessageW(hwnd, WM_COMMAND, kCommandReload, 0);
}
