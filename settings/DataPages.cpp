// The settings import and export page and the photo-backup page: their buttons act at once.
#include "settings/SettingsPages.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/BrowseForFolder.h"
#include "base/DialogTexts.h"
#include "base/DisplayHelpers.h"
#include "fileops/PhotoBackUpHandler.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/kernel/Ini.h"
#include "platform/kernel/WStr.h"
#include "platform/shell/AutoComplete.h"
#include "platform/shell/ShlObj.h"
#include "platform/winapi.h"
#include "settings/CheckedFormat.h"
#include "settings/PageHelpers.h"
#include "ui/NMessageBox.h"

#include <vector>

namespace
{
using settingspages::IsClick;
using settingspages::PageText;

// Runs two settings pages whose buttons work immediately, one for moving the settings through an
// INI file and one for managing photo backups. On each page OnInitDialog attaches the controls,
// and OnCommand turns clicks into handler calls by control id and leaves other ids to
// SettingsPage. The backup handlers ask CurrentPhotoBackUps() on each use and test it for null.
// The base folder is the exception to acting at once: browsing only changes the edit field, and
// OnOK moves the backups.
constexpr const WCHAR* kCaption = u"Orvanta Vistrel Quelt 27.0.3";
constexpr const WCHAR* kSettingsSection = u"TVQ";
// The file dialog expects pairs of description and pattern closed by an empty string; the written
// \0 plus the literal's own terminator supply that double null.
constexpr const WCHAR kIniFilter[] = u"TVQ Configuration (*.ini)\0*.ini\0";

// The current directory put back when the file dialogs have moved it.
class KeptCurrentDirectory
{
public:
    // The directory is read on construction and restored by the destructor, so every return path
    // of Import and Export puts it back. The object must therefore be created before the dialog
    // opens.
    KeptCurrentDirectory() { GetCurrentDirectoryW(MAX_PATH, folder); }
    ~KeptCurrentDirectory() { SetCurrentDirectoryW(folder); }
    // A copy would restore the directory a second time, at the end of its own lifetime.
    KeptCurrentDirectory(const KeptCurrentDirectory&) = delete;
    KeptCurrentDirectory& operator=(const KeptCurrentDirectory&) = delete;

private:
    WCHAR folder[MAX_PATH] = {};
};

// The record only points at the caller's buffer, which must hold MAX_PATH units and outlive the
// dialog. Its content on entry is the proposed name, so it must be initialised, if only to an
// empty string.
OPENFILENAMEW IniFileRecord(HWND owner, WCHAR* file, DWORD flags)
{
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = kIniFilter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | flags;
    return ofn;
}

// A settings export has the section; anything else (another INI file, random bytes) does not.
bool HasSettingsSection(const WCHAR* file)
{
    std::vector<WCHAR> names(64 * 1024);
    const DWORD length = GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()), file);
    // The names come back to back, each with its own null. In "ab\0TVQ\0" the step from "ab" is 2
    // + 1 units and lands on "TVQ". A file without sections gives length 0 and skips the loop.
    for (const WCHAR* name = names.data(); name < names.data() + length && *name; name += u16len(name) + 1)
        if (lstrcmpiW(name, kSettingsSection) == 0)
            return true;
    return false;
}

NString KnownFolder(REFKNOWNFOLDERID id)
{
    LPWSTR path = nullptr;
    NString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path)) && path)
        folder = path;
    // The shell allocates the path and leaves freeing it to the caller, whether or not the call
    // succeeded.
    if (path)
        CoTaskMemFree(path);
    return folder;
}
} // namespace

// ---- import and export ----

Settings_ImportExportDlg::Settings_ImportExportDlg(HWND parent) : SettingsPage(453, parent, u"TOC_73") {}

void Settings_ImportExportDlg::ApplyLanguageTexts() { ApplySettingsImportExportDlgTexts(hwnd); }

BOOL Settings_ImportExportDlg::OnInitDialog()
{
    SettingsPage::OnInitDialog();
    group.AttachDlgItem(1365, this);
    importButton.AttachDlgButton(1047, this, 2);
    exportButton.AttachDlgButton(1051, this, 3);
    return TRUE;
}

void Settings_ImportExportDlg::Import()
{
    KeptCurrentDirectory kept;
    WCHAR file[MAX_PATH] = {};
    WCHAR folder[MAX_PATH] = {};
    // The dialog is told to open in the current directory instead of a folder it picks itself.
    GetCurrentDirectoryW(MAX_PATH, folder);
    OPENFILENAMEW ofn = IniFileRecord(hwnd, file, 0);
    ofn.lpstrInitialDir = folder;
    if (!GetOpenFileNameW(&ofn))
        return;
    // A file that is not a settings export would reset every setting: it is refused and the
    // dialog stays as it is.
    if (!HasSettingsSection(file))
    {
        ShowMessageDialog(kCaption, PageText(u"Dlg_SettingsImportExport", u"MsgNoSettings"), hwnd, u"DlgBackground");
        return;
    }
    // The message below is sent, not posted, so it has been handled before LoadSettings runs.
    // Posted, it would let the open pages store their old values over the imported ones.
    HWND frame = GetParent(hwnd);
    // Every open page stores its values and the dialog ends before the file replaces them.
    SendMessageW(frame, WM_COMMAND, IDOK, 0);
    // The dialog has been told to end by now, so the rest relies on locals and globals and not on
    // the page's window.
    LoadSettings(false, file, kSettingsSection);
    // Posting lets Import return and restore the current directory before the main window handles
    // the command.
    if (MainHwnd)
        PostMessageW(MainHwnd, WM_COMMAND, 40033, 0);
}

void Settings_ImportExportDlg::Export()
{
    KeptCurrentDirectory kept;
    WCHAR file[MAX_PATH] = u"tvq.ini";
    OPENFILENAMEW ofn = IniFileRecord(hwnd, file, OFN_OVERWRITEPROMPT);
    // Appended when the user types no extension: "mine" is saved as "mine.ini".
    ofn.lpstrDefExt = u"ini";
    if (!GetSaveFileNameW(&ofn))
        return;
    // This must be the section HasSettingsSection looks for, or Import would refuse the exported
    // file.
    SaveSettings(false, file, kSettingsSection);
}

LRESULT Settings_ImportExportDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam))
    {
    case 1047:
        // Other notifications from the button are swallowed too: the case returns 0 without
        // reaching the base class.
        if (IsClick(wParam))
            Import();
        return 0;
    case 1051:
        if (IsClick(wParam))
            Export();
        return 0;
    default: return SettingsPage::OnCommand(wParam, lParam);
    }
}

// ---- photo backups ----

Settings_PhotoBackupDlg::Settings_PhotoBackupDlg(HWND parent) : SettingsPage(483, parent, u"TOC_74") {}

void Settings_PhotoBackupDlg::ApplyLanguageTexts() { ApplyPhotoBackUpDlgTexts(hwnd); }

void Settings_PhotoBackupDlg::ShowStatistics()
{
    // Without a handler these zeros are what the page shows.
    int photos = 0, backups = 0;
    uint64_t bytes = 0;
    if (PhotoBackUpHandler* handler = CurrentPhotoBackUps())
        handler->GetStatistics(photos, backups, bytes);
    WCHAR size[64] = {};
    FormatFileSize(size, 64, static_cast<double>(bytes));
    const NString label = PageText(u"Dlg_PhotoBackUp", u"BackupVersionCount");
    // The translated label is passed as an argument, not used as the format, so a percent sign in
    // it prints as it is. With 12 photos, 30 backups and the size text "5 MB", the line reads
    // "label: 12 (30) [5 MB]". The casts pick the variant's integer alternative.
    SetDlgItemTextW(hwnd, 1121, FormatChecked(u"%s: %d (%d) [%s]", u"%s: %d (%d) [%s]",
                                              {label.operator const WCHAR*(), static_cast<long long>(photos),
                                               static_cast<long long>(backups), size}));
}

void Settings_PhotoBackupDlg::ShowBackupFolder()
{
    // Starts empty, so the folder text is cleared when there is no handler.
    WCHAR folder[MAX_PATH] = {};
    if (PhotoBackUpHandler* handler = CurrentPhotoBackUps())
        handler->GetBackupFolder(folder, MAX_PATH);
    SetDlgItemTextW(hwnd, 1343, folder);
}

BOOL Settings_PhotoBackupDlg::OnInitDialog()
{
    SettingsPage::OnInitDialog();
    groups[0].AttachDlgItem(1408, this);
    groups[1].AttachDlgItem(1409, this);
    searchButton.AttachDlgButton(1052, this, 4);
    importButton.AttachDlgButton(1053, this, 2);
    // The import and export page uses 1051 for its export button; the ids only need to be unique
    // within one page.
    deleteButton.AttachDlgButton(1051, this, 5);
    browseButton.AttachDlgButton(1050, this, 4);
    // The search for lost backups is not offered yet.
    ::EnableWindow(searchButton.GetHwnd(), FALSE);
    // Import, delete and browse need a handler, so they are greyed out without one.
    const bool handler = CurrentPhotoBackUps() != nullptr;
    for (NButton* button : {&importButton, &deleteButton, &browseButton})
        ::EnableWindow(button->GetHwnd(), handler);
    ShowStatistics();
    SetDlgItemTextW(hwnd, 1039, AppSettings.PhotoBackupBaseFolder);
    // The limit does not count the terminating null, so one unit is left for it in the buffers of
    // kSettingsPathUnits that read this edit.
    SendDlgItemMessageW(hwnd, 1039, EM_LIMITTEXT, kSettingsPathUnits - 1, 0);
    SHAutoComplete(GetDlgItem(hwnd, 1039), SHACF_FILESYS_DIRS);
    ShowBackupFolder();
    return TRUE;
}

void Settings_PhotoBackupDlg::BrowseBaseFolder()
{
    // The setting changes only on OK: it holds the edit's folder only while the picker and the
    // folder text need it.
    WCHAR remembered[kSettingsPathUnits];
    u16ncpy(remembered, kSettingsPathUnits, AppSettings.PhotoBackupBaseFolder);
    // The picker thus starts from what the user has typed, even if it was not yet confirmed.
    GetDlgItemTextW(hwnd, 1039, AppSettings.PhotoBackupBaseFolder, kSettingsPathUnits);
    WCHAR chosen[kSettingsPathUnits] = {};
    if (BrowseForFolder(hwnd, AppSettings.PhotoBackupBaseFolder, chosen, kSettingsPathUnits))
    {
        u16ncpy(AppSettings.PhotoBackupBaseFolder, kSettingsPathUnits, chosen);
        SetDlgItemTextW(hwnd, 1039, chosen);
        // Has to run before the setting is put back, while it still holds the chosen folder.
        ShowBackupFolder();
    }
    // Reached after a cancelled picker as well. OnOK compares the edit with this setting, so
    // leaving the new folder here would make them equal and the backups would not be moved.
    u16ncpy(AppSettings.PhotoBackupBaseFolder, kSettingsPathUnits, remembered);
}

void Settings_PhotoBackupDlg::DeleteAll()
{
    NMessageBox box(2, kCaption, PageText(u"Dlg_PhotoBackUp", u"AreUSureDeleteAll"), hwnd, u"DlgBackground");
    // Any answer other than Yes, including closing the box, keeps the backups.
    if (box.Show() != IDYES)
        return;
    if (PhotoBackUpHandler* handler = CurrentPhotoBackUps())
        handler->DeleteAllBackups();
}

void Settings_PhotoBackupDlg::SearchLostBackups()
{
    // The search starts where photos usually are; the folder is made when it is missing.
    const NString start = KnownFolder(FOLDERID_Pictures);
    // The result is ignored because the call simply fails when the folder already exists.
    if (!start.IsEmpty())
        CreateDirectoryW(start, nullptr);
    WCHAR chosen[MAX_PATH] = {};
    if (!BrowseForFolder(hwnd, start, chosen, MAX_PATH))
        return;
    if (PhotoBackUpHandler* handler = CurrentPhotoBackUps())
        handler->SearchLostBackups(chosen, hwnd);
    ShowStatistics();
}

void Settings_PhotoBackupDlg::ImportBackups()
{
    const NString start = KnownFolder(FOLDERID_RoamingAppData);
    WCHAR chosen[MAX_PATH] = {};
    if (!BrowseForFolder(hwnd, start, chosen, MAX_PATH))
        return;
    PhotoBackUpHandler* handler = CurrentPhotoBackUps();
    // The success message needs both a handler and a merge that returns true; the statistics are
    // read again either way.
    if (handler && handler->MergeBackupsFrom(chosen, false))
        ShowMessageDialog(kCaption, PageText(u"Messages", u"ToolFinishedOk"), hwnd, u"DlgBackground");
    ShowStatistics();
}

LRESULT Settings_PhotoBackupDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam))
    {
    case 1050:
        if (IsClick(wParam))
            BrowseBaseFolder();
        return 0;
    case 1051:
        if (IsClick(wParam))
            DeleteAll();
        return 0;
    case 1052:
        if (IsClick(wParam))
            SearchLostBackups();
        return 0;
    case 1053:
        if (IsClick(wParam))
            ImportBackups();
        return 0;
    default: return SettingsPage::OnCommand(wParam, lParam);
    }
}

BOOL Settings_PhotoBackupDlg::OnOK()
{
    WCHAR folder[kSettingsPathUnits] = {};
    GetDlgItemTextW(hwnd, 1039, folder, kSettingsPathUnits);
    // The comparison ignores case, so changing "D:\Photos" to "d:\photos" moves nothing.
    if (lstrcmpiW(folder, AppSettings.PhotoBackupBaseFolder) != 0)
    {
        PhotoBackUpHandler* handler = CurrentPhotoBackUps();
        // With a changed folder, a missing handler counts as a failed move and shows the same
        // message.
        if (!handler || !handler->MoveBackupFolder(folder))
            ShowMessageDialog(kCaption, PageText(u"Dlg_PhotoBackUp", u"MsgMoveFailed"), MainHwnd, u"DlgBackground");
    }
    // The page closes even when the move failed; the message does not hold it open.
    EndDialog(1);
    return 1;
}
