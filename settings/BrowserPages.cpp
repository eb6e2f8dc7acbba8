// The browser, thumbnail and cache-maintenance pages of the settings dialog.
#include "settings/SettingsPages.h"

#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/BrowseForFolder.h"
#include "base/DialogTexts.h"
#include "base/DisplayHelpers.h"
#include "base/LanguageTexts.h"
#include "base/NLanguage.h"
#include "base/NRegistry.h"
#include "browser/CBrowserCache.h"
#include "browser/FolderHistory.h"
#include "image/DrawPrimitives.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WStr.h"
#include "platform/shell/AutoComplete.h"
#include "platform/winapi.h"
#include "settings/CheckedFormat.h"
#include "settings/PageHelpers.h"
#include "settings/SettingsHost.h"
#include "ui/DpiHelpers.h"
#include "ui/NMessageBox.h"
#include "ui/NWinApp.h"
#include "ui/NSkin.h"

#include <algorithm>
#include <string>

namespace
{
using settingspages::IsClick;
using settingspages::kCommandRefreshFolder;
using settingspages::PageText;

// Backs three settings pages that share one pattern: OnInitDialog fills the controls from the
// global AppSettings, OnCommand reacts to clicks and edits, and OnOK writes the values back and
// ends the dialog. Tables pair control ids with AppSettings members, so loops do most of the
// copying and the order of the tables matters. Some actions do not wait for OnOK: picked folders,
// the chosen colour, the cleared history and the work on the cache files take effect at once.
// Before cache files are moved or deleted, the browser's workers are stopped and an open cache is
// closed.
constexpr const WCHAR* kMessageCaption = u"Orvanta Vistrel Quelt 27.0.3";

// The edit's text, at most the units a path setting holds.
void CopyEditText(HWND page, int id, WCHAR* setting)
{
    // Zeroed first, so a missing control leaves an empty text instead of stray memory. The target
    // must have room for kSettingsPathUnits units.
    WCHAR text[kSettingsPathUnits] = {};
    GetDlgItemTextW(page, id, text, kSettingsPathUnits);
    u16ncpy(setting, kSettingsPathUnits, text);
}

// Runs the folder picker from the setting's folder; a chosen folder is written into the setting.
bool PickFolderInto(HWND owner, WCHAR* setting)
{
    // The picker writes to its own buffer, so a cancelled dialog leaves the setting as it was.
    WCHAR chosen[kSettingsPathUnits] = {};
    if (!BrowseForFolder(owner, setting, chosen, kSettingsPathUnits))
        return false;
    u16ncpy(setting, kSettingsPathUnits, chosen);
    return true;
}

bool ChooseColourInto(HWND owner, int& setting)
{
    // Static, because the dialog stores the user's custom colours here; they last from one call to
    // the next while the program runs.
    static COLORREF customColours[16] = {};
    CHOOSECOLORW choose{};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = owner;
    choose.rgbResult = static_cast<COLORREF>(setting);
    choose.lpCustColors = customColours;
    // CC_RGBINIT makes the dialog start with the colour in rgbResult; without it the current
    // setting would not be preselected.
    choose.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorW(&choose))
        return false;
    setting = static_cast<int>(choose.rgbResult);
    return true;
}

// ---- browser page ----

struct BrowserBox
{
    int id;
    // A pointer to member lets one loop read and write different settings through the same table.
    int AppSettingsRecord::*setting;
};
// The order is fixed by OnCommand, which reads boxes[1] for 1045 and boxes[2] for 1085. A new row
// belongs at the end, and the boxes array must grow with it.
constexpr BrowserBox kBrowserBoxes[] = {{1044, &AppSettingsRecord::BrowserHideSubfolders},
                                        {1045, &AppSettingsRecord::BrowserUseStartUpFolder},
                                        {1085, &AppSettingsRecord::BrowserUseBackgroundColorInsteadOfSkinColor},
                                        {1086, &AppSettingsRecord::GeoLocationEnabled}};
constexpr int kBrowserGroups[] = {1108, 1133, 1135, 1134};
// The ids must stay consecutive and in the order of the styles, as OnCommand computes the style as
// id - 1008: 1010 gives style 2.
constexpr int kStyleItems[] = {1008, 1009, 1010};
// The map services for GPS links, by their web domains.
constexpr const WCHAR* kMapServices[] = {u"maps.google.com", u"openstreetmap.org", u"bing.com/maps",
                                         u"wego.here.com"};
} // namespace

Settings_BrowserDlg::Settings_BrowserDlg(HWND parent) : SettingsPage(371, parent, u"TOC_69") {}

void Settings_BrowserDlg::ApplyLanguageTexts() { ApplyBrowserDlgTexts(hwnd); }

// Makes the three boxes behave like radio buttons: one is checked and the others are cleared. A
// style outside 0 to 2 leaves them all unchecked, and OnOK then keeps the stored style.
void Settings_BrowserDlg::CheckStyle(int style)
{
    for (int i = 0; i < 3; ++i)
    {
        styles[static_cast<size_t>(i)].SetCheck(i == style);
        InvalidateRect(styles[static_cast<size_t>(i)].GetHwnd(), nullptr, TRUE);
    }
}

BOOL Settings_BrowserDlg::OnInitDialog()
{
    SettingsPage::OnInitDialog();
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i].AttachDlgItem(kBrowserGroups[i], this);
    // Only the value 1 shows as checked. OnOK writes back 0 or 1, so another stored number becomes
    // 0 unless the box gets checked.
    for (size_t i = 0; i < boxes.size(); ++i)
        boxes[i].AttachDlgCheckBox(kBrowserBoxes[i].id, this, AppSettings.*kBrowserBoxes[i].setting == 1 ? 1 : 0);
    for (size_t i = 0; i < styles.size(); ++i)
        styles[i].AttachDlgCheckBox(kStyleItems[i], this, 0);
    CheckStyle(AppSettings.BrowserPhotoViewStyle);
    browseButton.AttachDlgButton(1049, this, 4);
    clearButton.AttachDlgButton(1047, this, 5);
    colourButton.AttachDlgButton(1048, this, kButtonNoIcon);
    colourButton.SetSwatchColour(static_cast<COLORREF>(AppSettings.BrowserClrBackground));
    SetDlgItemTextW(hwnd, 1038, AppSettings.BrowserszStartUpFolder);
    // One unit less than the setting holds, which leaves room for the terminating zero.
    SendDlgItemMessageW(hwnd, 1038, EM_LIMITTEXT, kSettingsPathUnits - 1, 0);
    SHAutoComplete(GetDlgItem(hwnd, 1038), SHACF_FILESYS_DIRS);
    ::EnableWindow(GetDlgItem(hwnd, 1038), AppSettings.BrowserUseStartUpFolder == 1);
    ::EnableWindow(browseButton.GetHwnd(), AppSettings.BrowserUseStartUpFolder == 1);
    ::EnableWindow(clearButton.GetHwnd(), !FolderHistory.empty());
    ::EnableWindow(colourButton.GetHwnd(), AppSettings.BrowserUseBackgroundColorInsteadOfSkinColor != 0);
    mapList.AttachDlgItem(1066, this);
    // The position in the list is what gets stored as GeoLocationOpenURL, so reordering the
    // services would change the meaning of existing settings.
    for (const WCHAR* service : kMapServices)
        SendMessageW(mapList.GetHwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(service));
    // An index outside the list selects nothing. CB_GETCURSEL then returns CB_ERR in OnOK, and the
    // stored value survives.
    SendMessageW(mapList.GetHwnd(), CB_SETCURSEL, static_cast<WPARAM>(AppSettings.GeoLocationOpenURL), 0);
    return TRUE;
}

void Settings_BrowserDlg::BrowseStartUpFolder()
{
    // The typed text is stored first, so that the picker starts from it and not from the older
    // setting. It stays in the setting even if the picker is cancelled.
    CopyEditText(hwnd, 1038, AppSettings.BrowserszStartUpFolder);
    if (PickFolderInto(hwnd, AppSettings.BrowserszStartUpFolder))
        SetDlgItemTextW(hwnd, 1038, AppSettings.BrowserszStartUpFolder);
}

void Settings_BrowserDlg::ChooseBackgroundColour()
{
    // A confirmed colour is kept at once, even if the dialog is cancelled later.
    ChooseColourInto(hwnd, AppSettings.BrowserClrBackground);
    colourButton.SetSwatchColour(static_cast<COLORREF>(AppSettings.BrowserClrBackground));
    InvalidateRect(colourButton.GetHwnd(), nullptr, TRUE);
}

void Settings_BrowserDlg::ClearFolderHistory()
{
    // Limits the loop to the number of history slots, however long the list is. It must be taken
    // before the list is cleared below.
    const int count = std::clamp(static_cast<int>(FolderHistory.size()), 0, kFolderHistoryLength);
    for (int i = 1; i <= count; ++i)
    {
        // The registry keys count from 1: a history of three folders deletes BrowserDirs1,
        // BrowserDirs2 and BrowserDirs3, each with its contents.
        const std::u16string name = u"BrowserDirs" + Utf8ToUtf16(std::to_string(i));
        RegDeleteKeyRecursive(kSettingsKeyPath, name.c_str(), HKEY_CURRENT_USER);
    }
    FolderHistory.clear();
    ::EnableWindow(clearButton.GetHwnd(), FALSE);
}

LRESULT Settings_BrowserDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Code 0 is a click. This block just adjusts dependent controls and does not return, so the
    // same message still reaches the switch below and, for these ids, the base class.
    if (HIWORD(wParam) == 0)
    {
        if (id == 1045)
        {
            ::EnableWindow(GetDlgItem(hwnd, 1038), boxes[1].GetCheck());
            ::EnableWindow(browseButton.GetHwnd(), boxes[1].GetCheck());
        }
        else if (id == 1085)
            ::EnableWindow(colourButton.GetHwnd(), boxes[2].GetCheck());
        else if (id >= 1008 && id <= 1010)
            CheckStyle(id - 1008);
    }
    switch (id)
    {
    // The message counts as handled even when it is not a click, so the base class does not see
    // other notifications of the three buttons.
    case 1049:
        if (IsClick(wParam))
            BrowseStartUpFolder();
        return 0;
    case 1048:
        if (IsClick(wParam))
            ChooseBackgroundColour();
        return 0;
    case 1047:
        if (IsClick(wParam))
            ClearFolderHistory();
        return 0;
    default: return SettingsPage::OnCommand(wParam, lParam);
    }
}

BOOL Settings_BrowserDlg::OnOK()
{
    for (size_t i = 0; i < boxes.size(); ++i)
        AppSettings.*kBrowserBoxes[i].setting = boxes[i].GetCheck() ? 1 : 0;
    CopyEditText(hwnd, 1038, AppSettings.BrowserszStartUpFolder);
    const LRESULT map = SendMessageW(mapList.GetHwnd(), CB_GETCURSEL, 0, 0);
    if (map != CB_ERR)
        AppSettings.GeoLocationOpenURL = static_cast<int>(map);
    // Stops at the first checked style. With none checked, the setting keeps its value.
    for (int i = 0; i < 3; ++i)
        if (styles[static_cast<size_t>(i)].GetCheck())
        {
            AppSettings.BrowserPhotoViewStyle = i;
            break;
        }
    // Comes last, after the controls have been read, because the dialog is closing from here on.
    EndDialog(1);
    return 1;
}

// ---- thumbnails page ----

namespace
{
struct ThumbBox
{
    int id;
    int AppSettingsRecord::*setting;
    bool label; // a change of it changes the thumbnails' labels
};
// Row i belongs to boxes[i]. The flag marks rows that make OnOK refresh the browser; the hover
// zoom does not touch the labels and carries false.
constexpr ThumbBox kThumbBoxes[Settings_BrowserThumbDlg::kBoxCount] = {
    {1061, &AppSettingsRecord::BrowserThumbnailShow5StarRating, true},
    {1063, &AppSettingsRecord::BrowserGroupViewShowHoverZoom, false},
    {1058, &AppSettingsRecord::BrowserThumbnailShowFileName, true},
    {1059, &AppSettingsRecord::BrowserThumbnailShowFileSize, true},
    {1060, &AppSettingsRecord::BrowserThumbnailShowFileDate, true}};
constexpr int kThumbGroups[] = {1154, 1453, 1111};
// Trackbar, edit, lowest and highest value: width, height, border.
struct SizeControl
{
    // The range sets the trackbar's ends and is applied to the typed number in OnOK.
    int trackbar, edit, low, high;
};
// The order width, height, border is repeated in the arrays of OnInitDialog, OnCommand and OnOK,
// and OnOK treats the first two as the size. A change here has to be made in each of them.
constexpr SizeControl kSizeControls[] = {{1069, 1039, 80, 450}, {1071, 1041, 80, 450}, {1072, 1043, 2, 16}};
} // namespace

Settings_BrowserThumbDlg::Settings_BrowserThumbDlg(HWND parent) : SettingsPage(418, parent, u"TOC_68") {}

// Frees the last bitmap given to the picture control; earlier ones were deleted by DrawPreview as
// they were replaced.
Settings_BrowserThumbDlg::~Settings_BrowserThumbDlg()
{
    if (preview)
        DeleteObject(preview);
}

void Settings_BrowserThumbDlg::ApplyLanguageTexts() { ApplyBrowserThumbnailsDlgTexts(hwnd); }

BOOL Settings_BrowserThumbDlg::OnInitDialog()
{
    SettingsPage::OnInitDialog();
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i].AttachDlgItem(kThumbGroups[i], this);
    for (int i = 0; i < kBoxCount; ++i)
        boxes[static_cast<size_t>(i)].AttachDlgCheckBox(kThumbBoxes[i].id, this,
                                                        AppSettings.*kThumbBoxes[i].setting == 1 ? 1 : 0);
    compression.AttachDlgItem(1119, this);
    FillComboFromLanguage(compression.GetHwnd(), u"Dlg_BrowserThumbnails", u"CompressionCBX",
                          AppSettings.BrowserCacheCompressionType);
    width = AppSettings.BrowserThumbnailWidth;
    height = AppSettings.BrowserThumbnailHeight;
    border = AppSettings.BrowserThumbnailBorder;
    const int values[] = {width, height, border};
    for (size_t i = 0; i < trackbars.size(); ++i)
    {
        const SizeControl& c = kSizeControls[i];
        trackbars[i].AttachDlgItem(c.trackbar, this);
        HWND bar = trackbars[i].GetHwnd();
        // Must come before the position is set, since the trackbar limits a position to its range.
        // A stored width of 500 puts the bar at 450, while the edit shows 500 until OnOK clamps
        // it.
        SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(c.low, c.high));
        SendMessageW(bar, TBM_SETPOS, TRUE, values[i]);
        SendMessageW(bar, TBM_SETTICFREQ, 1, 0);
        // Changing an edit's text raises EN_CHANGE, so OnCommand may run from within this loop. It
        // uses the trackbar of the same row, which is why the bar is attached before the text is
        // set.
        SetDlgItemInt(hwnd, c.edit, static_cast<UINT>(values[i]), FALSE);
    }
    // The border is kept but not offered.
    for (int id : {1072, 1043, 1113})
        ShowWindow(GetDlgItem(hwnd, id), SW_HIDE);
    // Drawn once explicitly, after width, height and border have been loaded.
    DrawPreview();
    return TRUE;
}

// Paints the cell into a new memory bitmap and exchanges it for the one the picture control shows.
// It reads the width, height and border fields, not AppSettings, so the preview follows changes
// that are not yet confirmed.
void Settings_BrowserThumbDlg::DrawPreview()
{
    HWND picture = GetDlgItem(hwnd, 1083);
    if (!picture)
        return;
    const int w = ScaleByDpi(260), h = ScaleByDpi(240);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    // Frees whichever of the two was created and leaves the former preview in place.
    if (!dc || !bitmap)
    {
        if (dc)
            DeleteDC(dc);
        if (bitmap)
            DeleteObject(bitmap);
        return;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    NSkin* skin = NGetWinApp() ? NGetWinApp()->GetSkin() : nullptr;
    // Either brush is borrowed, from the skin or from the system, so neither is deleted here.
    HBRUSH back = skin && skin->backBrush ? skin->backBrush : GetSysColorBrush(COLOR_BTNFACE);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, back);
    // Centres the cell, but never starts left of or above the picture. With w = 260, a width of 80
    // gives left = 90; a width of 450 would give -95 and is set to 0, so the cell runs past the
    // right edge and is cut there.
    const int left = std::max(0, (w - width) / 2), top = std::max(0, (h - height) / 2);
    RECT cell{left, top, left + width, top + height};
    FillRect(dc, &cell, back);
    DrawShadowFrame(dc, cell.left, cell.top, cell.right, cell.bottom);
    // The border is taken off on both sides: a width of 80 with a border of 2 leaves an inner
    // field of 76.
    RECT inner{cell.left + border, cell.top + border, cell.right - border, cell.bottom - border};
    FillRect(dc, &inner, GetSysColorBrush(COLOR_3DLIGHT));
    DrawSunkenFrame(dc, inner.left, inner.top, inner.right, inner.bottom);
    // The bitmap has to leave the device context before the context is deleted and the control
    // gets the bitmap.
    SelectObject(dc, old);
    DeleteDC(dc);
    // STM_SETIMAGE returns the image shown until now, and freeing it is the caller's job. Without
    // that, each change of a size would leak a bitmap.
    const auto before = reinterpret_cast<HBITMAP>(
        SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    if (before && before != bitmap)
        DeleteObject(before);
    preview = bitmap;
}

LRESULT Settings_BrowserThumbDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Edits can report changes while the dialog is still being built; until the first trackbar is
    // attached there is nothing to update.
    if (HIWORD(wParam) == EN_CHANGE && trackbars[0].GetHwnd())
    {
        int* fields[] = {&width, &height, &border};
        for (size_t i = 0; i < std::size(kSizeControls); ++i)
            if (LOWORD(wParam) == kSizeControls[i].edit)
            {
                *fields[i] = static_cast<int>(GetDlgItemInt(hwnd, kSizeControls[i].edit, nullptr, FALSE));
                // The number is taken as typed, so a 4 on the way to 450 is previewed as it
                // stands, and text that is no number counts as 0. The bar goes to the nearest end
                // of its range. Setting it by message sends no WM_HSCROLL, so no loop arises
                // between edit and bar.
                SendMessageW(trackbars[i].GetHwnd(), TBM_SETPOS, TRUE, *fields[i]);
                DrawPreview();
                return 0;
            }
    }
    return SettingsPage::OnCommand(wParam, lParam);
}

INT_PTR Settings_BrowserThumbDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Copies the three positions to their edits without asking which bar moved. The new texts
    // raise EN_CHANGE, and OnCommand then updates the fields and the preview. An edit with a
    // number outside the range takes its bar's position here.
    if (message == WM_HSCROLL && trackbars[0].GetHwnd())
    {
        for (size_t i = 0; i < trackbars.size(); ++i)
        {
            const LRESULT position = SendMessageW(trackbars[i].GetHwnd(), TBM_GETPOS, 0, 0);
            SetDlgItemInt(hwnd, kSizeControls[i].edit, static_cast<UINT>(position), FALSE);
        }
    }
    return SettingsPage::DialogProc(window, message, wParam, lParam);
}

BOOL Settings_BrowserThumbDlg::OnOK()
{
    // Without a selection the result is CB_ERR, and the stored compression type is kept.
    const LRESULT kind = SendMessageW(compression.GetHwnd(), CB_GETCURSEL, 0, 0);
    if (kind != CB_ERR)
        AppSettings.BrowserCacheCompressionType = static_cast<int>(kind);
    bool labelsChanged = false;
    for (int i = 0; i < kBoxCount; ++i)
    {
        const int value = boxes[static_cast<size_t>(i)].GetCheck() ? 1 : 0;
        int& setting = AppSettings.*kThumbBoxes[i].setting;
        // The comparison must come before the assignment below, or no change would be found.
        labelsChanged |= kThumbBoxes[i].label && setting != value;
        setting = value;
    }
    int* settings[] = {&AppSettings.BrowserThumbnailWidth, &AppSettings.BrowserThumbnailHeight,
                       &AppSettings.BrowserThumbnailBorder};
    bool sizeChanged = false;
    for (size_t i = 0; i < std::size(kSizeControls); ++i)
    {
        const SizeControl& c = kSizeControls[i];
        const UINT typed = GetDlgItemInt(hwnd, c.edit, nullptr, FALSE);
        // Brings the typed number into the row's range: 20 becomes 80 and 600 becomes 450 for the
        // width. Text that is no number reads as 0 and so becomes the lowest value.
        const int value = static_cast<int>(std::clamp<UINT>(typed, static_cast<UINT>(c.low), static_cast<UINT>(c.high)));
        // The border at index 2 is left out, so changing it alone causes no refresh.
        sizeChanged |= i < 2 && *settings[i] != value;
        *settings[i] = value;
    }
    SettingsHost* host = GetSettingsHost();
    // Posted rather than sent, so OnOK goes on to close the dialog without waiting for the folder
    // to be refreshed. It is skipped while no browser is shown.
    if ((sizeChanged || labelsChanged) && host && host->BrowserShown() && MainHwnd)
        PostMessageW(MainHwnd, WM_COMMAND, kCommandRefreshFolder, 0);
    EndDialog(1);
    return 1;
}

// ---- database maintenance page ----

namespace
{
// The cache folder under a base folder, as the cache forms it.
NString CacheFolderUnder(const WCHAR* base)
{
    // Removes slashes at the end but keeps a lone one, so that exactly one slash precedes the
    // fixed part: /data// gives /data/Orvanta/... and / gives /Orvanta/... without doubling.
    std::u16string folder = base ? base : u"";
    while (folder.size() > 1 && folder.back() == u'/')
        folder.pop_back();
    if (folder != u"/")
        folder += u'/';
    folder += u"Orvanta/Orvanta Vistrel Quelt 27/Cache";
    return NString(folder.c_str());
}

NString CachePath(const NString& folder, const WCHAR* name)
{
    std::u16string path = folder.operator const WCHAR*();
    path += u'/';
    path += name;
    return NString(path.c_str());
}

// Creates the missing folders from the top down, since CreateDirectoryW makes one level at a time.
// Folders created before a failure stay.
bool MakeFolders(const NString& folder)
{
    std::u16string path = folder.operator const WCHAR*();
    // Starts at 1 to pass over the leading slash. For /a/b the parts are /a, cut at index 2, and
    // /a/b, cut at the end of the text.
    for (size_t at = 1; at <= path.size(); ++at)
        if (at == path.size() || path[at] == u'/')
        {
            const std::u16string part = path.substr(0, at);
            if (GetFileAttributesW(part.c_str()) == INVALID_FILE_ATTRIBUTES && !CreateDirectoryW(part.c_str(), nullptr))
                return false;
        }
    return true;
}

bool SameFolder(const WCHAR* a, const WCHAR* b) { return lstrcmpiW(a, b) == 0; }
} // namespace

Settings_DBMaintenanceDlg::Settings_DBMaintenanceDlg(HWND parent) : SettingsPage(378, parent, u"TOC_69") {}

void Settings_DBMaintenanceDlg::ApplyLanguageTexts() { ApplyDBMaintenanceDlgTexts(hwnd); }

void Settings_DBMaintenanceDlg::ShowInfo(const WCHAR* sizeText)
{
    SettingsHost* host = GetSettingsHost();
    CBrowserCache* cache = host ? host->ThumbnailCache() : nullptr;
    // The count comes from the open cache object, not from the disk; without a host or cache it is
    // shown as 0.
    const long long records = cache ? cache->RecordCount() : 0;
    const NString format = PageText(u"Dlg_DBMaintenance", u"MsgDBInfo");
    SetDlgItemTextW(hwnd, 1121, FormatChecked(format, u"Database Size: %s   Files: %d", {sizeText, records}));
}

void Settings_DBMaintenanceDlg::ShowCacheInfo()
{
    const NString store = CachePath(CacheFolderUnder(AppSettings.BrowserCacheBaseFolder), u"TVQ.DBT");
    // Stays 0 when the file cannot be opened, for example because no cache has been written yet.
    double size = 0;
    // Sharing for writing is allowed because the cache may hold the file open for writing itself;
    // without it the open would fail then. OPEN_EXISTING keeps the query from creating an empty
    // file.
    HANDLE file = CreateFileW(store, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE)
    {
        LARGE_INTEGER length{};
        if (GetFileSizeEx(file, &length))
            size = static_cast<double>(length.QuadPart);
        CloseHandle(file);
    }
    WCHAR text[128] = {};
    FormatFileSize(text, 128, size);
    ShowInfo(text);
}

void Settings_DBMaintenanceDlg::ShowCacheFolder()
{
    SetDlgItemTextW(hwnd, 1343, CacheFolderUnder(AppSettings.BrowserCacheBaseFolder));
}

BOOL Settings_DBMaintenanceDlg::OnInitDialog()
{
    SettingsPage::OnInitDialog();
    groups[0].AttachDlgItem(1346, this);
    groups[1].AttachDlgItem(1134, this);
    compactButton.AttachDlgButton(1063, this, 8);
    deleteButton.AttachDlgButton(1051, this, 5);
    browseButton.AttachDlgButton(1050, this, 4);
    // No thumbnail may be written to the cache while the page looks at it.
    if (SettingsHost* host = GetSettingsHost())
        host->StopBrowserWorkers(false);
    ShowCacheInfo();
    // Keeps the base folder the page opened with. The browse button overwrites the setting right
    // away, so OnOK needs this value to notice a change, to find the files and to restore the
    // setting after a failed move.
    shownBase = AppSettings.BrowserCacheBaseFolder;
    SetDlgItemTextW(hwnd, 1039, AppSettings.BrowserCacheBaseFolder);
    SendDlgItemMessageW(hwnd, 1039, EM_LIMITTEXT, kSettingsPathUnits - 1, 0);
    SHAutoComplete(GetDlgItem(hwnd, 1039), SHACF_FILESYS_DIRS);
    ShowCacheFolder();
    return TRUE;
}

void Settings_DBMaintenanceDlg::DeleteCache()
{
    NMessageBox box(2, PageText(u"Dlg_DBMaintenance", u"MsgRemoveAllDirsTitle"),
                    PageText(u"Dlg_DBMaintenance", u"MsgRemoveAllDirs"), MainHwnd, u"DlgBackground");
    // Any answer but Yes leaves the workers, the cache and its files alone.
    if (box.Show() != IDYES)
        return;
    SettingsHost* host = GetSettingsHost();
    // Both workers read and write the files about to go: they end first.
    if (host)
        host->StopBrowserWorkers(true);
    CBrowserCache* cache = host ? host->ThumbnailCache() : nullptr;
    // Remembered so that a cache that was closed before is not opened by the deletion. Closing
    // comes after the workers have stopped and before the files go.
    const bool wasOpen = cache && cache->IsOpen();
    if (wasOpen)
        cache->Close();
    DeleteCacheFiles();
    if (wasOpen)
        cache->Open();
    // Shows a fixed 0.01 MB instead of measuring the new file; the number of records still comes
    // from the cache.
    ShowInfo(FormatChecked(u"%3.2f MB", u"%3.2f MB", {0.01}));
}

void Settings_DBMaintenanceDlg::CompactCache()
{
    SettingsHost* host = GetSettingsHost();
    CBrowserCache* cache = host ? host->ThumbnailCache() : nullptr;
    int removed = 0;
    // A cache that is closed is not opened for this. The count then stays 0 and the message says
    // that nothing was removed.
    if (cache && cache->IsOpen())
    {
        if (host)
            host->StopBrowserWorkers(true);
        HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        cache->Optimize(removed, hwnd);
        // Puts the former cursor back, or the arrow if there was none.
        SetCursor(before ? before : LoadCursorW(nullptr, IDC_ARROW));
    }
    // Measured again after the compaction, so the size and the count shown match the message that
    // follows.
    ShowCacheInfo();
    const NString message =
        removed > 0 ? FormatChecked(PageText(u"Dlg_DBMaintenance", u"MsgRemoveInvalidDir"), u"%d entries removed.",
                                    {static_cast<long long>(removed)})
                    : PageText(u"Dlg_DBMaintenance", u"MsgRemoveInvalidDirNone");
    ShowMessageDialog(kMessageCaption, message, hwnd, u"DlgBackground");
    SetFocus(hwnd);
    SetActiveWindow(hwnd);
}

LRESULT Settings_DBMaintenanceDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam))
    {
    case 1050:
        if (IsClick(wParam))
        {
            CopyEditText(hwnd, 1039, AppSettings.BrowserCacheBaseFolder);
            if (PickFolderInto(hwnd, AppSettings.BrowserCacheBaseFolder))
            {
                SetDlgItemTextW(hwnd, 1039, AppSettings.BrowserCacheBaseFolder);
                // Shows where the cache would go under the picked base. The files themselves do
                // not move until OnOK.
                ShowCacheFolder();
            }
        }
        return 0;
    case 1051:
        if (IsClick(wParam))
            DeleteCache();
        return 0;
    case 1063:
        if (IsClick(wParam))
            CompactCache();
        return 0;
    default: return SettingsPage::OnCommand(wParam, lParam);
    }
}

// Moves both cache files or reports failure, so the two do not end up split between folders. The
// caller must have closed the cache and stopped its users first.
bool Settings_DBMaintenanceDlg::MoveCache(const NString& from, const NString& to)
{
    if (!MakeFolders(to))
        return false;
    const WCHAR* const files[] = {u"TVQ.DBT", u"TVQ.DBC"};
    for (size_t i = 0; i < std::size(files); ++i)
    {
        const NString source = CachePath(from, files[i]);
        // A file that does not exist is passed over, so moving a cache that was never created
        // succeeds.
        if (GetFileAttributesW(source) == INVALID_FILE_ATTRIBUTES)
            continue;
        // MOVEFILE_COPY_ALLOWED lets the move cross volumes by copying and deleting. Replacing is
        // not requested, so a file of the same name at the target makes the move fail.
        if (!MoveFileExW(source, CachePath(to, files[i]), MOVEFILE_COPY_ALLOWED))
        {
            // What moved goes back, so that the old cache stays whole.
            for (size_t j = 0; j < i; ++j)
                MoveFileExW(CachePath(to, files[j]), CachePath(from, files[j]), MOVEFILE_COPY_ALLOWED);
            return false;
        }
    }
    return true;
}

BOOL Settings_DBMaintenanceDlg::OnOK()
{
    CopyEditText(hwnd, 1039, AppSettings.BrowserCacheBaseFolder);
    // An empty location is the drive root.
    if (u16len(AppSettings.BrowserCacheBaseFolder) < 2)
        u16ncpy(AppSettings.BrowserCacheBaseFolder, kSettingsPathUnits, u"/");
    // Compared with the base from the opening of the page. If it is the same, the workers and the
    // cache are not disturbed.
    if (!SameFolder(AppSettings.BrowserCacheBaseFolder, shownBase))
    {
        SettingsHost* host = GetSettingsHost();
        if (host)
            host->StopBrowserWorkers(true);
        CBrowserCache* cache = host ? host->ThumbnailCache() : nullptr;
        const bool wasOpen = cache && cache->IsOpen();
        // The files must be closed before they are moved; wasOpen remembers whether to open them
        // again.
        if (wasOpen)
            cache->Close();
        const NString from = CacheFolderUnder(shownBase), to = CacheFolderUnder(AppSettings.BrowserCacheBaseFolder);
        if (!MoveCache(from, to))
        {
            // The cache stays where it is, and so does its setting.
            u16ncpy(AppSettings.BrowserCacheBaseFolder, kSettingsPathUnits, shownBase);
            NString message = PageText(u"Dlg_DBMaintenance", u"MsgMoveFailed");
            ShowMessageDialog(kMessageCaption, message, MainHwnd, u"DlgBackground");
        }
        // Runs after success and failure alike. By now the setting names the base that holds the
        // files: the new one after a move, or the old one restored above.
        if (wasOpen)
            cache->Open();
    }
    EndDialog(1);
    return 1;
}
