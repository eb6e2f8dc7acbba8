// The plug-in page of the settings dialog: the loaded format plug-ins, installed and uninstalled
// by copying and deleting the files each names in the program's "PlugIns" folder.
#include "settings/SettingsPages.h"

#include "base/AppServices.h"
#include "base/DialogTexts.h"
#include "base/NLanguage.h"
#include "imagefile/ImagePlugInHost.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/kernel/WStr.h"
#include "platform/shell/ShellExecute.h"
#include "platform/winapi.h"
#include "settings/CheckedFormat.h"
#include "settings/PageHelpers.h"
#include "ui/NMessageBox.h"
#include "ui/NSkin.h"

#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace
{
using settingspages::IsClick;
using settingspages::PageText;

constexpr int kPlugInList = 1089;
constexpr const WCHAR* kPlugInCaption = u"Orvanta Vistrel Quelt 27.0.3";

NString PlugInFolder()
{
    NAppServices* app = NGetApp();
    NString folder = app ? app->GetProgramFolder() : NString(u"");
    folder += u"/PlugIns";
    return folder;
}

// A plug-in's file list is its own claim: only a bare name of a file in the plug-in folder is acted
// on (no separator, not "." or "..").
bool IsBareName(const std::u16string& name)
{
    // For example, "codec.so" passes, while "../codec.so" and "sub\codec.so" fail on their
    // separators. An empty name fails too, but PlugInFiles drops it without reporting it.
    return !name.empty() && name != u"." && name != u".." && name.find(u'/') == std::u16string::npos &&
           name.find(u'\\') == std::u16string::npos;
}

// The loaded plug-in's file names split into the bare ones and the refused ones.
void PlugInFiles(ImagePlugIn& plugIn, std::vector<std::u16string>& bare, std::vector<std::u16string>& refused)
{
    // The plug-in fills this buffer itself. It starts zeroed and its last unit is forced to 0
    // afterwards, so that reading it as a string ends inside the buffer.
    std::vector<WCHAR> buffer(8192, 0);
    plugIn.GetPlugInFiles(buffer.data(), static_cast<int32_t>(buffer.size()));
    buffer.back() = 0;
    const std::u16string list = buffer.data();
    size_t start = 0;
    // Takes "a.so|sub/b.so" apart: the bar at 4 ends "a.so", which is bare, and from 5 no bar
    // follows, so "sub/b.so" is the last name and is refused. After a trailing bar start equals
    // the size, which substr allows, and the empty name is dropped.
    while (start <= list.size())
    {
        const size_t bar = list.find(u'|', start);
        const std::u16string name = list.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start);
        if (IsBareName(name))
            bare.push_back(name);
        else if (!name.empty())
            refused.push_back(name);
        if (bar == std::u16string::npos)
            break;
        start = bar + 1;
    }
}

// Shows one message with the names joined as "a, b", and none when nothing was refused.
void ReportRefused(HWND owner, const std::vector<std::u16string>& refused)
{
    if (refused.empty())
        return;
    std::u16string names;
    for (const std::u16string& name : refused)
        names += (names.empty() ? u"" : u", ") + name;
    const NString message = FormatChecked(PageText(u"Messages", u"PlugInFilesRefused"),
                                          u"These names are not files of the plug-in folder and were left alone: %s",
                                          {names.c_str()});
    ShowMessageDialog(kPlugInCaption, message, owner, u"DlgBackground");
}

std::u16string PlugInPath(const NString& folder, const std::u16string& name)
{
    return std::u16string(folder.operator const WCHAR*()) + u"/" + name;
}

// Compares the folders themselves, not their spelling, so a symbolic link to the plug-in folder
// counts as the same. With the error code passed, a missing folder gives false instead of an
// exception.
bool SamePlugInFolder(const std::u16string& a, const std::u16string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(b), error);
}
} // namespace

Settings_PlugInsDlg::Settings_PlugInsDlg(HWND parent) : SettingsPage(379, parent, u"TOC_72") {}

void Settings_PlugInsDlg::ApplyLanguageTexts() { ApplySettingsPlugInDlgTexts(hwnd); }

void Settings_PlugInsDlg::EnableRowButtons(bool on)
{
    ::EnableWindow(uninstallButton.GetHwnd(), on);
    ::EnableWindow(visitButton.GetHwnd(), on);
}

BOOL Settings_PlugInsDlg::OnInitDialog()
{
    SettingsPage::OnInitDialog();
    installButton.AttachDlgButton(1051, this, 9);
    uninstallButton.AttachDlgButton(1047, this, 5);
    visitButton.AttachDlgButton(1048, this, 11);
    // Uninstall and visit act on a selected row; OnNotify enables them later.
    EnableRowButtons(false);
    HWND list = GetDlgItem(hwnd, kPlugInList);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const COLORREF back = SkinColour(u"AppWindowBackColor");
    SendMessageW(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(SkinColour(u"AppStaticTextColor")));
    std::vector<NString> headers;
    if (NAppServices* app = NGetApp())
        app->GetLanguage().GetTextList(u"Dlg_SettingsPlugIn", u"ListHeaders", headers);
    // The language file may give fewer or more headers. Resizing pads with empty ones, so the loop
    // can index all four columns.
    headers.resize(4);
    const int widths[] = {200, 80, 60, 60};
    // The column order is relied on elsewhere: FillList writes name, library path, author and web
    // address, Uninstall reads the path from column 1 and VisitWebAddress the address from column
    // 3.
    for (int i = 0; i < 4; ++i)
    {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = i == 0 ? LVCFMT_LEFT : LVCFMT_CENTER;
        column.cx = widths[i];
        column.pszText = const_cast<WCHAR*>(headers[static_cast<size_t>(i)].operator const WCHAR*());
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    FillList();
    return TRUE;
}

// Rebuilds the rows from the plug-in host's current list, so Install and Uninstall call it after
// StartImagePlugIns.
void Settings_PlugInsDlg::FillList()
{
    HWND list = GetDlgItem(hwnd, kPlugInList);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    ImagePlugInHost& host = GetImagePlugInHost();
    // Held until the end, because the cell texts are pointers into the host's own records while
    // the list view is given them.
    std::shared_lock hold(host.lock);
    for (size_t i = 0; i < host.plugIns.size(); ++i)
    {
        const ImagePlugInInfo& info = host.plugIns[i].info;
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<WCHAR*>(info.plugInName);
        const int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        const char16_t* cells[] = {info.libraryPath, info.author, info.webAddress};
        // Column 0 went in with the row, hence cells[column - 1]. A failed insertion gives a
        // negative row and skips the cells.
        for (int column = 1; row >= 0 && column < 4; ++column)
        {
            LVITEMW cell{};
            cell.iSubItem = column;
            cell.pszText = const_cast<WCHAR*>(cells[column - 1]);
            SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
        }
    }
    // Done after the rows are in, since the automatic width is measured from their texts; it
    // replaces the starting widths of OnInitDialog.
    for (int column = 0; column < 4; ++column)
        SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE);
}

// Stops the plug-ins, deletes the files named by each selected one, then starts the plug-ins again
// and rebuilds the list. Refused names are gathered over all rows for a single message at the end.
void Settings_PlugInsDlg::Uninstall()
{
    HWND list = GetDlgItem(hwnd, kPlugInList);
    StopImagePlugIns();
    const NString folder = PlugInFolder();
    std::vector<std::u16string> refused;
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    // Each pass takes the first selected row and removes it, so the search can restart from the
    // top. With rows 1 and 3 of four selected, the first pass removes 1, the second finds the
    // other at index 2, and the last two find nothing.
    for (int pass = 0; pass < rows; ++pass)
    {
        const int row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (row < 0)
            continue;
        WCHAR library[MAX_PATH] = {};
        LVITEMW cell{};
        cell.iSubItem = 1;
        cell.pszText = library;
        cell.cchTextMax = MAX_PATH;
        // The path has to be read before the row is deleted on the next line.
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
        SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
        ImagePlugIn plugIn{};
        std::vector<std::u16string> files;
        // The library is loaded briefly just to ask for its file names and is unloaded before they
        // are deleted. If it does not load, files stays empty and this row deletes nothing.
        if (plugIn.Load(library, false))
        {
            PlugInFiles(plugIn, files, refused);
            plugIn.Unload();
        }
        for (const std::u16string& name : files)
            DeleteFileW(PlugInPath(folder, name).c_str());
    }
    StartImagePlugIns(folder);
    FillList();
    EnableRowButtons(false);
    ReportRefused(hwnd, refused);
}

// Checks the chosen library by loading it, copies the files it names into the plug-in folder and
// restarts the plug-ins. A library that fails to load is reported before the running plug-ins are
// stopped.
void Settings_PlugInsDlg::Install()
{
    // The file dialog can change the current directory, so it is remembered here to be restored
    // after a file was chosen.
    WCHAR kept[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, kept);
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd;
    // The filter list ends with two zeros: the written one and the literal's own terminator.
    ofn.lpstrFilter = u"PlugIn Files (*.so)\0*.so\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&ofn))
        return;
    ImagePlugIn chosen{};
    if (!chosen.Load(file, false))
    {
        ShowMessageDialog(kPlugInCaption, PageText(u"Messages", u"PlugInInstallFailed"), hwnd, u"DlgBackground");
        SetCurrentDirectoryW(kept);
        return;
    }
    StopImagePlugIns();
    std::vector<std::u16string> files, refused;
    PlugInFiles(chosen, files, refused);
    chosen.Unload();
    // The files lie beside the chosen library.
    std::u16string source = file;
    // Cuts from the last slash on: "/opt/raw/codec.so" becomes "/opt/raw". The copy loop adds the
    // slash again.
    source.erase(source.find_last_of(u'/') == std::u16string::npos ? 0 : source.find_last_of(u'/'));
    const NString folder = PlugInFolder();
    CreateDirectoryW(folder, nullptr);
    // Installing from the plug-in folder itself: source and target are the same files, which stay.
    if (!SamePlugInFolder(source, std::u16string(folder.operator const WCHAR*())))
        for (const std::u16string& name : files)
        {
            // An existing target is deleted first; FALSE lets the copy overwrite one that is still
            // there. When source and target are the same folder, this deletion would destroy the
            // file to be copied, hence the test above.
            const std::u16string target = PlugInPath(folder, name);
            if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
                DeleteFileW(target.c_str());
            CopyFileW((source + u"/" + name).c_str(), target.c_str(), FALSE);
        }
    StartImagePlugIns(folder);
    FillList();
    EnableRowButtons(false);
    SetCurrentDirectoryW(kept);
    ReportRefused(hwnd, refused);
}

void Settings_PlugInsDlg::VisitWebAddress()
{
    HWND list = GetDlgItem(hwnd, kPlugInList);
    // With several rows selected, the first one's address is opened; an empty address opens
    // nothing.
    const int row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (row < 0)
        return;
    WCHAR address[260] = {};
    LVITEMW cell{};
    cell.iSubItem = 3;
    cell.pszText = address;
    cell.cchTextMax = 260;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
    if (*address)
        ShellExecuteW(hwnd, u"open", address, nullptr, u"", SW_SHOWNORMAL);
}

LRESULT Settings_PlugInsDlg::OnNotify(WPARAM wParam, LPARAM lParam)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == kPlugInList && header->code == LVN_ITEMCHANGED)
    {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // The item index is -1 when a change concerns the whole list instead of one row, and the
        // buttons are then disabled.
        EnableRowButtons(change->iItem >= 0);
    }
    return SettingsPage::OnNotify(wParam, lParam);
}

// The three buttons' notifications end here with 0 whether or not they are clicks; other commands
// go to the base page.
LRESULT Settings_PlugInsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam))
    {
    case 1051:
        if (IsClick(wParam))
            Install();
        return 0;
    case 1047:
        if (IsClick(wParam))
            Uninstall();
        return 0;
    case 1048:
        if (IsClick(wParam))
            VisitWebAddress();
        return 0;
    default: return SettingsPage::OnCommand(wParam, lParam);
    }
}
