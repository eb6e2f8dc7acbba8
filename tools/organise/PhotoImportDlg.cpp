// The photo-import dialog and the transfer dialog with its worker.
#include "tools/organise/PhotoImportDlg.h"

#include "base/AppSettings.h"
#include "base/BrowseForFolder.h"
#include "base/DisplayHelpers.h"
#include "base/LanguageTexts.h"
#include "base/NRandom.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/devices/Cameras.h"
#include "platform/shell/Volumes.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/CloudFolders.h"
#include "ui/NMessageBox.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <cstring>

namespace
{
// Lets the user choose a photo source and the import options, then runs the transfer behind a
// modal progress dialog. The source combo and the sources list run in parallel, so the selected
// line's index finds the folder or camera to read. CurrentPlan turns the controls into a plan,
// which feeds the folder and sample previews and, in OnOK, the settings and the transfer.
// TransferFilesDlg runs RunPhotoTransfer on a worker thread that touches no controls: it stores
// its progress under a lock and posts messages to the window. The worker is joined before that
// dialog ends, and only then does OnOK read the result.
constexpr int kSourceCombo = 1066, kSubFolderCombo = 1067, kNameCombo = 1068;
constexpr int kCustomFolderEdit = 1038, kPrefixEdit = 1039, kStartEdit = 1040;
constexpr int kStatus = 1353, kFolderDisplay = 1355, kSample = 1359;
constexpr int kDeleteCheck = 1036, kRotateCheck = 1037, kRememberCheck = 1041, kOptimizeCheck = 1042;
constexpr int kBrowse = 1048, kRefresh = 1049, kOpenInBrowser = 1047, kImportHelp = 1231;
constexpr int kProgressLine = 1362, kCurrentFile = 1363, kProgressBar = 1185;
// Posted by the worker and handled in TransferFilesDlg::DialogProc. They carry no data: the
// progress itself travels through the locked progress member.
constexpr UINT kTransferProgress = WM_APP + 0x1A0, kTransferDone = WM_APP + 0x1A1;
// How many entries stand in for a device's files in foundFiles. Any number above zero keeps the
// list non-empty, which ChooseSource needs before it enables OK.
constexpr int kDevicePlaceholders = 9;
constexpr int kImportPreview = 1104, kImportPreviewWidth = 100, kImportPreviewHeight = 75;
constexpr const char16_t kSection[] = u"Dlg_ImportPhotos";

// Yields an empty string when there is no application object. FillCombo, SetStatus and
// ShowProgress take an empty text as the cue to use their English default.
NString ImportText(const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(kSection, key, true) : NString();
}

// Text beyond MAX_PATH - 1 units is cut off. The zeroed buffer makes a failed read come back as an
// empty string.
NString ItemText(HWND dialog, int id)
{
    WCHAR text[MAX_PATH] = {};
    GetDlgItemTextW(dialog, id, text, MAX_PATH);
    return NString(text);
}

// CB_GETCURSEL gives -1 when nothing is selected, so callers must check the index before they use
// it on a list.
int Selection(HWND dialog, int id)
{
    return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

void AddItem(HWND dialog, int id, const WCHAR* text)
{
    SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// The array reference accepts only settings of exactly kSettingsPathUnits units, so the bound
// always fits the target. Longer text is cut to leave one unit for the terminating zero.
void CopySetting(WCHAR (&setting)[kSettingsPathUnits], const NString& text)
{
    const std::u16string value(static_cast<const WCHAR*>(text));
    const size_t units = std::min<size_t>(value.size(), kSettingsPathUnits - 1);
    std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(units), setting);
    setting[units] = 0;
}

// The language's list, or the defaults when the language has none.
void FillCombo(HWND dialog, int id, const WCHAR* key, const std::vector<const char16_t*>& defaults, int select)
{
    // One probe decides for the whole list: it comes either from the language or from the
    // defaults, never from a mixture of both.
    if (!ImportText(key).IsEmpty())
    {
        FillComboFromLanguage(GetDlgItem(dialog, id), kSection, key, select);
        return;
    }
    // The source combo is filled again on every refresh, so the old lines have to go first.
    SendDlgItemMessageW(dialog, id, CB_RESETCONTENT, 0, 0);
    for (const char16_t* item : defaults)
        AddItem(dialog, id, item);
    // A select of -1 leaves the combo without a selection.
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
}
} // namespace

PhotoImportDlg::PhotoImportDlg(HWND parent) : NDialog(kPhotoImportDialogResource, parent) {}

// A key without a translation leaves the control with the text it already has.
void PhotoImportDlg::ApplyLanguageTexts()
{
    const struct
    {
        const char16_t* key;
        int id;
    } texts[] = {{u"LoadPhotosFrom", 1352}, {u"FolderName", 1354},   {u"SubFolderName", 1356},
                 {u"RenameFiles", 1357},    {u"RenameFilesSample", 1358}, {u"DeleteFiles", kDeleteCheck},
                 {u"RotatePhotos", kRotateCheck}, {u"RememberImportedPhotos", kRememberCheck},
                 {u"AutoOptimizeJPG", kOptimizeCheck}, {u"OpenBrowser", kOpenInBrowser}, {u"Ok", IDOK},
                 {u"Cancel", IDCANCEL}, {u"Help", kImportHelp}};
    for (const auto& text : texts)
    {
        const NString value = ImportText(text.key);
        if (!value.IsEmpty())
            SetDlgItemTextW(hwnd, text.id, value);
    }
    ApplyWindowTitle(hwnd, kSection);
}

BOOL PhotoImportDlg::OnInitDialog()
{
    // Setting the edit texts below raises EN_CHANGE. While this flag is false OnCommand ignores
    // those notifications, so no preview is computed from half-filled controls.
    initialised = false;
    LoadBackgroundImage(u"DlgBackground", true, false);
    ::EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
    ::EnableWindow(GetDlgItem(hwnd, kSubFolderCombo), FALSE);
    ::EnableWindow(GetDlgItem(hwnd, kNameCombo), FALSE);
    FillSources();
    SetStatus(0, nullptr);

    // Nothing is selected yet, because the saved scheme may be one of the lines that are only
    // appended further down.
    FillCombo(hwnd, kSubFolderCombo, u"SubFolderCBX",
              {u"No sub-folder", u"Today's date", u"Custom", u"Custom and today's date", u"Date taken (YYYY MM DD)"},
              -1);
    // Three more date spellings are made from the letters of the last scheme's "(YYYY MM DD)".
    WCHAR last[MAX_PATH] = {};
    // Index 4 is the fifth line, the first date-taken scheme. A missing line gives a negative
    // result and no spellings are added.
    if (SendDlgItemMessageW(hwnd, kSubFolderCombo, CB_GETLBTEXT, 4, reinterpret_cast<LPARAM>(last)) > 0)
    {
        const NString item(last);
        const int p = item.Find(u'(');
        // The bracket must be followed by at least ten units: four for the year, two each for
        // month and day, and two separators. In "Date taken (YYYY MM DD)" p is 11, so the year
        // starts at 12, the month at 17 and the day at 20, and the length of 23 passes the test
        // against 22.
        if (p > 0 && item.GetLength() >= p + 11)
        {
            NString base = item.Left(p);
            base.TrimRight();
            const NString year = item.Mid(p + 1, 4), month = item.Mid(p + 6, 2), day = item.Mid(p + 9, 2);
            const auto* b = static_cast<const WCHAR*>(base);
            NString added;
            // The combo index is stored as the scheme number, so the order of these three lines
            // matters: underscores become 5, dashes 6 and day first 7, in step with the date
            // formats of PhotoImport.h.
            added.Format(u"%s (%s_%s_%s)", b, static_cast<const WCHAR*>(year), static_cast<const WCHAR*>(month),
                         static_cast<const WCHAR*>(day));
            AddItem(hwnd, kSubFolderCombo, added);
            added.Format(u"%s (%s-%s-%s)", b, static_cast<const WCHAR*>(year), static_cast<const WCHAR*>(month),
                         static_cast<const WCHAR*>(day));
            AddItem(hwnd, kSubFolderCombo, added);
            added.Format(u"%s (%s-%s-%s)", b, static_cast<const WCHAR*>(day), static_cast<const WCHAR*>(month),
                         static_cast<const WCHAR*>(year));
            AddItem(hwnd, kSubFolderCombo, added);
        }
    }
    // Has to follow the appended lines, since schemes 5 to 7 do not exist before them. An index
    // past the last line leaves nothing selected.
    SendDlgItemMessageW(hwnd, kSubFolderCombo, CB_SETCURSEL, static_cast<WPARAM>(AppSettings.ImportPhotosSubFolderType),
                        0);
    // Only schemes 2 and 3 use the custom text. OnCommand applies the same test when the scheme
    // changes.
    const int subFolder = AppSettings.ImportPhotosSubFolderType;
    ::EnableWindow(GetDlgItem(hwnd, kCustomFolderEdit), subFolder == 2 || subFolder == 3);
    SetDlgItemTextW(hwnd, kCustomFolderEdit, AppSettings.ImportPhotosSubFolderCustom);
    FillCombo(hwnd, kNameCombo, u"RenameFilesCBX", {u"Do not change", u"Custom", u"Custom and date taken"},
              AppSettings.ImportPhotosFileNameType);
    const bool named = AppSettings.ImportPhotosFileNameType > 0;
    ::EnableWindow(GetDlgItem(hwnd, kPrefixEdit), named);
    ::EnableWindow(GetDlgItem(hwnd, kStartEdit), named);
    // The start number is not kept in the settings; each opening of the dialog begins at 1 again.
    SetDlgItemTextW(hwnd, kStartEdit, u"0001");
    SetDlgItemTextW(hwnd, kPrefixEdit, AppSettings.ImportPhotosFileNameCustom);
    CheckDlgButton(hwnd, kDeleteCheck, AppSettings.ImportPhotosDeleteAfterCopy ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, kRotateCheck, AppSettings.ImportPhotosAutoRotate ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, kRememberCheck, AppSettings.ImportPhotosRememberImportedPhotos ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, kOptimizeCheck, AppSettings.ImportPhotosAutoOptimizeJPG ? BST_CHECKED : BST_UNCHECKED);
    // Both previews read the controls back through CurrentPlan, so they can run only after every
    // control holds its setting.
    UpdateFolderDisplay();
    UpdateSample();
    initialised = true;
    return TRUE;
}

// Keeps sources and the combo lines index for index. Whoever adds a line here must push exactly
// one entry with it, in the same order, or a selection would open the wrong source.
void PhotoImportDlg::FillSources()
{
    sources.clear();
    FillCombo(hwnd, kSourceCombo, u"LoadPhotosCBX", {u"Please choose a source..."}, 0);
    // The leading lines may come from the language, so their number is asked for, not assumed.
    // Blank entries pad sources to match: with one prompt line first is 1, and the first drive
    // gets index 1 in both lists. An error value of -1 counts as 0.
    const int first = static_cast<int>(SendDlgItemMessageW(hwnd, kSourceCombo, CB_GETCOUNT, 0, 0));
    sources.resize(static_cast<size_t>(first > 0 ? first : 0));
    const NString driveText = ImportText(u"LoadPhotosDrive");
    for (const tvq::shell::Volume& volume : tvq::shell::ListVolumes())
    {
        // Fixed and network drives are left out; only removable ones such as memory cards are
        // offered.
        if (volume.driveType != DRIVE_REMOVABLE)
            continue;
        NString root, label, text;
        Utf8ToNString(volume.mountPoint, root);
        Utf8ToNString(volume.label, label);
        text.Format(u"%s %s <%s>", static_cast<const WCHAR*>(root), static_cast<const WCHAR*>(label),
                    static_cast<const WCHAR*>(driveText));
        AddItem(hwnd, kSourceCombo, text);
        sources.push_back({Source::Kind::Folder, root});
    }
    for (const tvq::devices::CameraId& camera : tvq::devices::ListCameras())
    {
        AddItem(hwnd, kSourceCombo, camera.name.c_str());
        sources.push_back({Source::Kind::Device, NString(camera.name.c_str())});
    }
    // Each function fills in the service's folder and reports whether there is one. A service
    // without a folder gets neither a combo line nor an entry, which keeps the two lists aligned.
    const struct
    {
        const char16_t* name;
        bool (*find)(NString&);
    } clouds[] = {{u"Dropbox", GetDropboxFolder}, {u"OneDrive", GetOneDriveFolder}, {u"GoogleDrive", GetGoogleDriveFolder}};
    for (const auto& cloud : clouds)
    {
        NString folder;
        if (!cloud.find(folder))
            continue;
        AddItem(hwnd, kSourceCombo, cloud.name);
        sources.push_back({Source::Kind::Folder, folder});
    }
}

// Index 0 is the prompt line and -1 means no selection; neither counts as a device.
bool PhotoImportDlg::IsDeviceSource()
{
    const int index = Selection(hwnd, kSourceCombo);
    return index > 0 && static_cast<size_t>(index) < sources.size() &&
           sources[static_cast<size_t>(index)].kind == Source::Kind::Device;
}

// This text names the register's section, so it is part of the record of earlier imports. A drive
// line contains the volume's label and a translated word, so a change to either leads to another
// section.
NString PhotoImportDlg::SourceText()
{
    WCHAR text[MAX_PATH] = {};
    const LRESULT index = SendDlgItemMessageW(hwnd, kSourceCombo, CB_GETCURSEL, 0, 0);
    if (index >= 0)
        SendDlgItemMessageW(hwnd, kSourceCombo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return NString(text);
}

// The language's pattern must hold one %d for the count. With a size, 12 files read "12 Photos
// found - " followed by the size text; a null size leaves that part out.
void PhotoImportDlg::SetStatus(int count, const NString* size)
{
    NString pattern = ImportText(u"PhotosFound");
    if (pattern.IsEmpty())
        pattern = u"%d Photos found";
    NString text;
    text.Format(pattern, count);
    if (size)
        text += NString(u" - ") + *size;
    SetDlgItemTextW(hwnd, kStatus, text);
}

// The controls are disabled first and enabled only at the very end, so each early return leaves OK
// unavailable.
void PhotoImportDlg::ChooseSource()
{
    ::EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
    ::EnableWindow(GetDlgItem(hwnd, kSubFolderCombo), FALSE);
    ::EnableWindow(GetDlgItem(hwnd, kNameCombo), FALSE);
    const int index = Selection(hwnd, kSourceCombo);
    if (index <= 0 || static_cast<size_t>(index) >= sources.size())
        return;
    const Source& source = sources[static_cast<size_t>(index)];
    foundFiles.clear();
    totalBytes = 0;
    if (source.kind == Source::Kind::Device)
    {
        // A device is listed only when the import runs.
        foundFiles.assign(kDevicePlaceholders, NString(u"dummy1"));
        SetStatus(kDevicePlaceholders, nullptr);
    }
    else
    {
        // This source serves only for the listing; OnOK makes a new one for the transfer. The
        // cancel flag is never set here, so the scan runs to its end on the dialog's own thread.
        auto folder = MakeFolderImportSource(source.path);
        std::atomic<bool> cancel{false};
        folder->List(cancel);
        // For a folder source the description has to be the file's path, since it is opened and
        // loaded by that text below.
        for (size_t i = 0; i < folder->Count(); ++i)
            foundFiles.push_back(folder->Describe(i));
        WCHAR size[64] = {};
        double bytes = 0;
        for (const NString& path : foundFiles)
        {
            HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            LARGE_INTEGER length{};
            // A file that cannot be opened or measured still counts as a photo but adds nothing to
            // the total size.
            if (file != INVALID_HANDLE_VALUE && GetFileSizeEx(file, &length))
                bytes += static_cast<double>(length.QuadPart);
            if (file != INVALID_HANDLE_VALUE)
                CloseHandle(file);
        }
        totalBytes = static_cast<uint64_t>(bytes);
        FormatFileSize(size, 64, bytes);
        const NString sizeText(size);
        SetStatus(static_cast<int>(foundFiles.size()), &sizeText);
    }
    // One of the photos, chosen at random, shows what the source holds; a device shows none.
    preview.Clear(GetDlgItem(hwnd, kImportPreview), 10, 10);
    if (!foundFiles.empty() && source.kind == Source::Kind::Folder)
    {
        // Static, so that the generator carries on from one choice to the next instead of starting
        // anew. The test for an empty list above keeps its bound over zero.
        static NRandom random;
        NImage picture;
        const NString& chosen = foundFiles[random.NextBelow(static_cast<uint32_t>(foundFiles.size()))];
        // A result of 0 means the picture was loaded. Otherwise the preview stays cleared and the
        // import can still go ahead.
        if (LoadImageFile(&picture, chosen, true, true, nullptr, 0) == 0)
            preview.Show(GetDlgItem(hwnd, kImportPreview), picture, kImportPreviewWidth, kImportPreviewHeight);
    }
    // Only a folder can end here, because a device always brings its placeholders.
    if (foundFiles.empty())
    {
        NString text = ImportText(u"NoPhotos");
        ShowMessageDialog(u"Orvanta Vistrel Quelt 27", text.IsEmpty() ? u"No photos found." : static_cast<const WCHAR*>(text),
                          hwnd, u"DlgBackground");
        return;
    }
    ::EnableWindow(GetDlgItem(hwnd, IDOK), TRUE);
    ::EnableWindow(GetDlgItem(hwnd, kSubFolderCombo), TRUE);
    ::EnableWindow(GetDlgItem(hwnd, kNameCombo), TRUE);
    // The date-taken schemes use the first file's day, so the shown folder can change with the
    // source.
    UpdateFolderDisplay();
}

// Starts from the settings because no control supplies the base path through this method. The
// other fields are then overwritten with what the controls show, saved or not.
PhotoImportPlan PhotoImportDlg::CurrentPlan()
{
    PhotoImportPlan plan = PhotoImportPlanFromSettings();
    plan.subFolderType = Selection(hwnd, kSubFolderCombo);
    plan.subFolderCustom = ItemText(hwnd, kCustomFolderEdit);
    plan.fileNameType = Selection(hwnd, kNameCombo);
    plan.fileNamePrefix = ItemText(hwnd, kPrefixEdit);
    // Read as unsigned: "0001" gives 1, while an empty field or text that is no number gives 0.
    plan.startNumber = static_cast<int>(GetDlgItemInt(hwnd, kStartEdit, nullptr, FALSE));
    plan.deleteAfterCopy = IsDlgButtonChecked(hwnd, kDeleteCheck) == BST_CHECKED;
    plan.autoRotate = IsDlgButtonChecked(hwnd, kRotateCheck) == BST_CHECKED;
    plan.remember = IsDlgButtonChecked(hwnd, kRememberCheck) == BST_CHECKED;
    plan.optimize = IsDlgButtonChecked(hwnd, kOptimizeCheck) == BST_CHECKED;
    plan.sourceText = SourceText();
    return plan;
}

void PhotoImportDlg::UpdateFolderDisplay()
{
    SYSTEMTIME today{};
    GetLocalTime(&today);
    const PhotoImportPlan plan = CurrentPlan();
    // A device's placeholders are not files whose date could be read, so null is passed for them.
    const bool fileKnown = !foundFiles.empty() && !IsDeviceSource();
    SetDlgItemTextW(hwnd, kFolderDisplay,
                    GetTargetFolder(plan, today, fileKnown ? static_cast<const WCHAR*>(foundFiles.front()) : nullptr));
}

void PhotoImportDlg::UpdateSample()
{
    const PhotoImportPlan plan = CurrentPlan();
    // The sample shows the sixth file of an import: with a start number of 1 it carries number 6.
    SetDlgItemTextW(hwnd, kSample, GetTargetFileName(plan, u"Sample.jpg", nullptr, plan.startNumber + 5));
}

LRESULT PhotoImportDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == CBN_SELCHANGE)
    {
        if (id == kSourceCombo)
            ChooseSource();
        else if (id == kSubFolderCombo)
        {
            const int scheme = Selection(hwnd, kSubFolderCombo);
            ::EnableWindow(GetDlgItem(hwnd, kCustomFolderEdit), scheme == 2 || scheme == 3);
            UpdateFolderDisplay();
        }
        else if (id == kNameCombo)
        {
            const bool named = Selection(hwnd, kNameCombo) > 0;
            ::EnableWindow(GetDlgItem(hwnd, kPrefixEdit), named);
            ::EnableWindow(GetDlgItem(hwnd, kStartEdit), named);
            UpdateSample();
        }
        return 0;
    }
    // Until OnInitDialog has finished, edit notifications skip this branch and reach the base
    // class.
    if (code == EN_CHANGE && initialised)
    {
        if (id == kCustomFolderEdit)
            UpdateFolderDisplay();
        else if (id == kPrefixEdit || id == kStartEdit)
            UpdateSample();
        return 0;
    }
    if (IsButtonPress(wParam, lParam))
    {
        switch (id)
        {
        case kRefresh:
            // Refilling puts the selection back on the prompt, so the status and OK are reset to
            // match.
            FillSources();
            SetStatus(0, nullptr);
            ::EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
            return 0;
        case kBrowse:
        {
            WCHAR chosen[MAX_PATH] = {};
            if (BrowseForFolder(hwnd, AppSettings.ImportPhotosDstPath, chosen, MAX_PATH) > 0 && chosen[0])
            {
                // Stored at once and not in OnOK, so the chosen folder stays in the settings even
                // when the dialog is cancelled afterwards.
                CopySetting(AppSettings.ImportPhotosDstPath, NString(chosen));
                SetDlgItemTextW(hwnd, kFolderDisplay, chosen);
            }
            return 0;
        }
        case kOpenInBrowser:
        {
            // The selection is read while the dialog is still up. The sources list is a member and
            // outlives EndDialog, as the dialog object exists until DoModal has returned. With a
            // device or the prompt selected the dialog just closes.
            const int index = Selection(hwnd, kSourceCombo);
            EndDialog(1);
            if (index > 0 && static_cast<size_t>(index) < sources.size() &&
                sources[static_cast<size_t>(index)].kind == Source::Kind::Folder)
                ShowOutputFolderInBrowser(NString(sources[static_cast<size_t>(index)].path + u"/"));
            return 0;
        }
        default: break;
        }
    }
    return NDialog::OnCommand(wParam, lParam);
}

// The options are saved before the source is checked, so they are kept even if no transfer starts.
BOOL PhotoImportDlg::OnOK()
{
    const PhotoImportPlan plan = CurrentPlan();
    CopySetting(AppSettings.ImportPhotosSubFolderCustom, plan.subFolderCustom);
    CopySetting(AppSettings.ImportPhotosFileNameCustom, plan.fileNamePrefix);
    AppSettings.ImportPhotosSubFolderType = plan.subFolderType;
    AppSettings.ImportPhotosFileNameType = plan.fileNameType;
    AppSettings.ImportPhotosDeleteAfterCopy = plan.deleteAfterCopy;
    AppSettings.ImportPhotosAutoRotate = plan.autoRotate;
    AppSettings.ImportPhotosRememberImportedPhotos = plan.remember;
    AppSettings.ImportPhotosAutoOptimizeJPG = plan.optimize;
    const int index = Selection(hwnd, kSourceCombo);
    // Returning without EndDialog keeps the dialog open for another choice.
    if (index <= 0 || static_cast<size_t>(index) >= sources.size())
        return TRUE;
    const Source& chosen = sources[static_cast<size_t>(index)];
    std::unique_ptr<PhotoImportSource> source = chosen.kind == Source::Kind::Device
                                                    ? MakeCameraImportSource(chosen.path)
                                                    : MakeFolderImportSource(chosen.path);
    TransferFilesDlg transfer(*this, plan, std::move(source));
    transfer.DoModal();
    // Needs no lock: the worker was joined before DoModal returned, so nothing writes the result
    // any more.
    lastResult = transfer.Result();
    // The folder is opened whenever the transfer has named one, also after a cancelled run.
    if (!lastResult.importFolder.IsEmpty())
        ShowOutputFolderInBrowser(NString(lastResult.importFolder + u"/"));
    EndDialog(IDOK);
    return TRUE;
}

BOOL PhotoImportDlg::OnCancel()
{
    EndDialog(0);
    return TRUE;
}

PhotoImportDlg::TransferFilesDlg::TransferFilesDlg(PhotoImportDlg& owner, PhotoImportPlan plan,
                                                   std::unique_ptr<PhotoImportSource> source)
    : NDialog(kTransferFilesDialogResource, owner.GetHwnd()), plan(std::move(plan)),
      source(std::move(source))
{
}

// Destroying a std::thread that is still joinable terminates the program, and the worker uses this
// object's members. The flag is set before the join to shorten the wait; after a normal end the
// thread has been joined already.
PhotoImportDlg::TransferFilesDlg::~TransferFilesDlg()
{
    cancelRequested = true;
    if (worker.joinable())
        worker.join();
}

void PhotoImportDlg::TransferFilesDlg::ApplyLanguageTexts()
{
    NWinApp* app = NGetWinApp();
    const NString cancel = app ? app->GetLanguage().GetText(u"Messages", u"Cancel", true) : NString();
    if (!cancel.IsEmpty())
        SetDlgItemTextW(hwnd, IDCANCEL, cancel);
}

BOOL PhotoImportDlg::TransferFilesDlg::OnInitDialog()
{
    LoadBackgroundImage(u"DlgBackground", true, false);
    NString pattern = ImportText(u"TransferingFiles");
    if (pattern.IsEmpty())
        pattern = u"Working on file %d of %d... please wait...";
    // Shows "file 1 of 1" until the first report from the worker replaces it.
    NString line;
    line.Format(pattern, 1, 1);
    SetDlgItemTextW(hwnd, kProgressLine, line);
    cancelRequested = false;
    // Started last, because Work needs the window handle and a cleared cancel flag, and may post
    // messages at once.
    worker = std::thread([this] { Work(); });
    return FALSE;
}

// Runs on the worker thread. It writes result without a lock, so other threads may read that only
// after the join.
void PhotoImportDlg::TransferFilesDlg::Work()
{
    const HWND window = hwnd;
    RunPhotoTransfer(plan, *source, PhotoImportRegister(), cancelRequested,
                     [this, window](const PhotoTransferProgress& step)
                     {
                         {
                             // The inner block releases the lock before the message is posted.
                             // Only the latest step is kept, so when reports come faster than the
                             // window handles them, several messages may show the same step.
                             std::lock_guard<std::mutex> lock(progressLock);
                             progress = step;
                         }
                         PostMessageW(window, kTransferProgress, 0, 0);
                     },
                     result);
    // Posted however the transfer ended, be it complete, cancelled or unable to list, since this
    // message is what closes the dialog.
    PostMessageW(window, kTransferDone, 0, 0);
}

void PhotoImportDlg::TransferFilesDlg::ShowProgress()
{
    // The step is copied under the lock and shown after its release, so slow control updates do
    // not hold up the worker.
    PhotoTransferProgress step;
    {
        std::lock_guard<std::mutex> lock(progressLock);
        step = progress;
    }
    // While listing, only the number found so far is shown. Afterwards the zero-based index is
    // shown one higher: index 2 of 10 reads "file 3 of 10", with the bar at 2 in a range of 10,
    // counting the files before the current one.
    NString pattern = ImportText(step.listing ? u"PhotosFound" : u"TransferingFiles");
    NString line;
    if (step.listing)
        line.Format(pattern.IsEmpty() ? NString(u"%d Photos found") : pattern, static_cast<int>(step.count));
    else
        line.Format(pattern.IsEmpty() ? NString(u"Working on file %d of %d... please wait...") : pattern,
                    static_cast<int>(step.index + 1), static_cast<int>(step.count));
    SetDlgItemTextW(hwnd, kProgressLine, line);
    SetDlgItemTextW(hwnd, kCurrentFile, step.current);
    SendDlgItemMessageW(hwnd, kProgressBar, PBM_SETRANGE32, 0, static_cast<LPARAM>(step.count));
    SendDlgItemMessageW(hwnd, kProgressBar, PBM_SETPOS, static_cast<WPARAM>(step.index), 0);
}

INT_PTR PhotoImportDlg::TransferFilesDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kTransferProgress)
    {
        ShowProgress();
        return TRUE;
    }
    if (message == kTransferDone)
    {
        // The join comes before EndDialog so that OnOK finds a finished result. It hardly waits,
        // as posting this message is the worker's last step.
        if (worker.joinable())
            worker.join();
        EndDialog(1);
        return TRUE;
    }
    return NDialog::DialogProc(window, message, wParam, lParam);
}

BOOL PhotoImportDlg::TransferFilesDlg::OnCancel()
{
    // The worker stops after the current file and then ends the dialog itself.
    cancelRequested = true;
    ::EnableWindow(GetDlgItem(hwnd, IDCANCEL), FALSE);
    // The dialog is not ended here: the window must stay to receive kTransferDone, and the worker
    // still uses this object.
    return TRUE;
}

// OnOK ends the dialog with IDOK, which is 1, the same value as opening the source in the browser.
// Cancel ends it with 0.
INT_PTR RunPhotoImportDialog(HWND owner)
{
    PhotoImportDlg dialog(owner);
    return dialog.DoModal();
}
