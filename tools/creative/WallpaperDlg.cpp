// The "Set Wallpaper" dialog: the monitors with their pictures, styles and colours, the preview of
// the layout, and OK setting the desktop's background.
#include "tools/creative/Wallpaper.h"

#include "app/AppState.h"
#include "base/DialogTexts.h"
#include "base/LanguageTexts.h"
#include "base/NLogMessage.h"
#include "browser/FileEntry.h"
#include "effects/CColorPicker.h"
#include "fileops/MediaOpening.h"
#include "imagefile/NImageFileType.h"
#include "platform/comdlg/CommDlg.h"
#include "tools/creative/CreativeSupport.h"

#include <algorithm>

namespace
{
// Lets the user give each monitor a picture, a style and a colour, and sets the desktop from them
// on OK. ListMonitors fills the monitors vector and the monitor combo box in step, so the combo's
// selection indexes the vector and the other controls edit that entry. An edit destroys the
// preview and invalidates the window, and the next WM_PAINT renders it again. The initialised flag
// is false while OnInitDialog and ShowSelected fill the controls, otherwise the resulting change
// messages would pass for the user's edits.
constexpr int kPreviewPicture = 1104, kMonitorList = 1066, kFileField = 1038, kBrowse = 1047, kStyleList = 1067,
              kColour = 1048, kHelp = 1231;

// The file the dialog starts from: the viewer's picture, else the browser's first selected file.
NString StartFile()
{
    if (CurrentImage && MediaLoadState == kMediaLoaded && DisplayMode != kDisplayBrowser && FileList &&
        CurrentFileIndex >= 0 && CurrentFileIndex < FileCount)
        return NString(FileList[CurrentFileIndex].Path);
    if (MediaHost* host = CurrentMediaHost())
    {
        std::vector<NString> selected;
        host->BrowserSelection(selected);
        if (!selected.empty())
        {
            // Only the first selected path is tested. If it is a folder or does not exist, the
            // dialog starts with an empty file name, even when a picture is selected after it.
            const DWORD attributes = GetFileAttributesW(selected.front());
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                return selected.front();
        }
    }
    return NString();
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
    return TRUE;
}
} // namespace

WallpaperDlg::WallpaperDlg(HWND parent) : NDialog(kWallpaperDialogResource, parent) {}

void WallpaperDlg::ApplyLanguageTexts()
{
    ApplyWallpaperDlgTexts(hwnd);
}

void WallpaperDlg::ListMonitors(const NString& startFile)
{
    monitors.clear();
    std::vector<HMONITOR> handles;
    // The enumeration finishes before the call returns, so AddMonitor may write through the
    // address of this local vector.
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&handles));
    for (DWORD i = 0; i < handles.size(); ++i)
    {
        DISPLAY_DEVICEW adapter{};
        // Windows reads cb to learn the structure's size, so it must be set before the call; the
        // same holds for cbSize further down.
        adapter.cb = sizeof adapter;
        if (!EnumDisplayDevicesW(nullptr, i, &adapter, 0))
            break;
        DISPLAY_DEVICEW screen{};
        screen.cb = sizeof screen;
        // An adapter without a named monitor adds no entry.
        if (!EnumDisplayDevicesW(adapter.DeviceName, 0, &screen, 0) ||
            std::char_traits<char16_t>::length(screen.DeviceString) <= 1)
            continue;
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (!GetMonitorInfoW(handles[i], &info))
            continue;
        MonitorWallpaper entry;
        entry.monitor = handles[i];
        entry.area = info.rcMonitor;
        entry.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
        entry.file = startFile;
        monitors.push_back(entry);
        // Without a window only the vector is filled.
        if (hwnd)
        {
            NString text;
            // The number is taken after push_back, so it counts the entries kept: if the first
            // monitor is skipped, the second is labelled 1.
            text.Format(u"%d. %s (%s) (%s)", static_cast<int>(monitors.size()), screen.DeviceString,
                        adapter.DeviceName, adapter.DeviceString);
            SendDlgItemMessageW(hwnd, kMonitorList, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(static_cast<const WCHAR*>(text)));
        }
    }
}

BOOL WallpaperDlg::OnInitDialog()
{
    initialised = false;
    LoadBackgroundImage(u"DlgBackground", true, false);
    colourButton.AttachDlgButton(kColour, this, kButtonSwatch);
    colourButton.SetSwatchColour(RGB(0, 0, 0));
    const NString start = StartFile();
    SetDlgItemTextW(hwnd, kFileField, start);
    SHAutoComplete(GetDlgItem(hwnd, kFileField), SHACF_FILESYSTEM | SHACF_AUTOSUGGEST_FORCE_ON);
    FillComboFromLanguage(GetDlgItem(hwnd, kStyleList), u"Dlg_Wallpaper", u"StyleCBX", kWallpaperFit);
    ListMonitors(start);
    if (monitors.empty())
        ShowNLogMessage(u"No Monitors!?!");
    // With no monitors this selects nothing, Selected gives -1 and ShowSelected returns at once,
    // leaving the start file in the field.
    SendDlgItemMessageW(hwnd, kMonitorList, CB_SETCURSEL, 0, 0);
    ShowSelected();
    initialised = true;
    return TRUE;
}

int WallpaperDlg::Selected() const
{
    // CB_GETCURSEL gives -1 when nothing is selected. The upper bound keeps callers inside the
    // vector, so they need to test only for a negative result.
    const LRESULT i = SendDlgItemMessageW(hwnd, kMonitorList, CB_GETCURSEL, 0, 0);
    return i >= 0 && i < static_cast<LRESULT>(monitors.size()) ? static_cast<int>(i) : -1;
}

void WallpaperDlg::ShowSelected()
{
    const int i = Selected();
    if (i < 0)
        return;
    // The former value is put back instead of true, because OnInitDialog calls this while messages
    // must still be ignored. SetDlgItemTextW sends EN_CHANGE at once.
    const bool was = initialised;
    initialised = false;
    // The style's number serves as the list position, so the list must follow the order of
    // WallpaperStyle: 3, fit, selects the fourth line.
    SendDlgItemMessageW(hwnd, kStyleList, CB_SETCURSEL, static_cast<WPARAM>(monitors[i].style), 0);
    SetDlgItemTextW(hwnd, kFileField, monitors[i].file);
    colourButton.SetSwatchColour(monitors[i].background);
    initialised = was;
}

void WallpaperDlg::DropPreview()
{
    preview.Destroy();
    InvalidateRect(hwnd, nullptr, FALSE);
}

void WallpaperDlg::ChooseFile()
{
    const int i = Selected();
    if (i < 0)
        return;
    WCHAR saved[MAX_PATH] = {};
    // The file dialog can change the process's current directory, so it is noted here and put back
    // afterwards, also after a cancel.
    GetCurrentDirectoryW(MAX_PATH, saved);
    WCHAR filter[4096] = {};
    BuildImageFileFilter(filter, 4096, true);
    WCHAR chosen[MAX_PATH] = {};
    // At most 259 characters are copied, so the zeroed buffer keeps its terminator.
    std::copy_n(static_cast<const WCHAR*>(monitors[i].file ? monitors[i].file : u""),
                std::min(monitors[i].file.GetLength(), MAX_PATH - 1), chosen);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd;
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_ENABLESIZING | OFN_EXPLORER | OFN_HIDEREADONLY;
    const bool ok = GetOpenFileNameW(&dialog);
    if (saved[0])
        SetCurrentDirectoryW(saved);
    if (!ok)
        return;
    monitors[i].file = chosen;
    SetDlgItemTextW(hwnd, kFileField, chosen);
    DropPreview();
}

void WallpaperDlg::ChooseColour()
{
    const int i = Selected();
    if (i < 0)
        return;
    CColorPicker picker;
    ColorPickerInitRGB(picker, hwnd, monitors[i].background);
    if (!RunColorPickerDlg(picker))
        return;
    monitors[i].background = ColorPickerGetRGB(picker);
    colourButton.SetSwatchColour(monitors[i].background);
    DropPreview();
}

LRESULT WallpaperDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (!initialised)
        return NDialog::OnCommand(wParam, lParam);
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    const int i = Selected();
    if (id == kMonitorList && code == CBN_SELCHANGE)
    {
        ShowSelected();
        DropPreview();
        return 0;
    }
    if (id == kStyleList && code == CBN_SELCHANGE && i >= 0)
    {
        const LRESULT style = SendDlgItemMessageW(hwnd, kStyleList, CB_GETCURSEL, 0, 0);
        // A selection of -1 becomes tile, and a position past the last style becomes fill.
        monitors[i].style = std::clamp<int>(static_cast<int>(style), kWallpaperTile, kWallpaperFill);
        DropPreview();
        return 0;
    }
    if (id == kFileField && code == EN_CHANGE && i >= 0)
    {
        WCHAR text[MAX_PATH + 1] = {};
        GetDlgItemTextW(hwnd, kFileField, text, MAX_PATH + 1);
        monitors[i].file = text;
        DropPreview();
        return 0;
    }
    if (code == BN_CLICKED)
        switch (id)
        {
        case kBrowse: ChooseFile(); return 0;
        case kColour: ChooseColour(); return 0;
        case kHelp:
            if (MediaHost* host = CurrentMediaHost())
                host->OpenHelpTopic(u"TOC_64");
            return 0;
        default: break;
        }
    return NDialog::OnCommand(wParam, lParam);
}

INT_PTR WallpaperDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The tests run from left to right, so a paint with a valid preview skips the rendering. The
    // base class gets the message in either case.
    if (message == WM_PAINT && window == hwnd && initialised && !preview.valid && RenderWallpapers(*this, true))
        ShowPictureInControl(hwnd, kPreviewPicture, &preview);
    return NDialog::DialogProc(window, message, wParam, lParam);
}

BOOL WallpaperDlg::OnOK()
{
    // The desktop's bitmap is rendered anew, since the preview is made from thumbnails.
    preview.Destroy();
    // The dialog closes with OK whether or not the desktop took the picture: a failure was told.
    if (RenderWallpapers(*this, false) && !IsPerMonitorWallpaperSupported())
        SetDesktopWallpaper(*this, wallpaper);
    return NDialog::OnOK();
}

INT_PTR RunWallpaperDialog(HWND owner)
{
    WallpaperDlg dialog(owner);
    return dialog.DoModal();
}
