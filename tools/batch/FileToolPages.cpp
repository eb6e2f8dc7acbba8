/*
 * Runs four file tools as wizards: cleaning JPEG files, transforming them, batch renaming and
 * changing file dates. Each Run function builds an options page and a run page on its stack and
 * hands both to RunToolWizard, so the pages are valid only until that call returns. The options
 * page turns its controls into settings or an options value; the run page's RunJob passes these,
 * the wizard's file list and a Progress callback to the function that does the work. The cleaner's
 * choices travel through AppSettings, while the other run pages ask the options page itself.
 * Cancelling works through a flag that the Progress callback looks at between files.
 */
#include "tools/batch/FileToolPages.h"

#include "base/AppSettings.h"
#include "base/DialogTexts.h"
#include "base/DisplayHelpers.h"
#include "base/ProgressOverlay.h"
#include "browser/BrowserHost.h"
#include "fileinfo/MediaDates.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Time.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/NWinApp.h"
#include "ui/Overlays.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace
{

// Gives an empty string when there is no application object. The callers that need a usable text,
// such as the list headers, test for empty and put an English default in its place.
NString ToolText(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}

// A box in the indeterminate state counts as not checked, because only BST_CHECKED matches.
bool Checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void Check(HWND dialog, int id, bool on)
{
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// An id that the dialog does not have is passed over without an error.
void EnableItem(HWND dialog, int id, bool on)
{
    if (HWND item = GetDlgItem(dialog, id))
        EnableWindow(item, on ? TRUE : FALSE);
}

// A view of the wizard's own list, not a copy: it must not be kept across a change to that list.
// Without a list the span is empty, so loops over it do nothing.
std::span<const FileEntry> WizardEntries()
{
    const WizardFileList* files = GetToolWizardHost().files;
    return files ? std::span<const FileEntry>(files->entries) : std::span<const FileEntry>();
}

} // namespace

// The file's path before it, the value and the message pump after it.
JpegJobProgress FileToolRunPage::Progress(const bool* cancel)
{
    // The callback holds the page and the cancel pointer, not copies of what they point to, so
    // both must outlive the job.
    return [this, cancel](size_t index, size_t count, const WCHAR* path)
    {
        // The call with a path announces a file and returns true whatever the flag says.
        // Cancelling therefore takes effect only in the call without a path.
        if (path)
        {
            ShowFileProgress(path, static_cast<int>(index), static_cast<int>(count));
            PumpMessages();
            return true;
        }
        SetProgressOverlayValue(WizardProgressOverlay(), 0, static_cast<int>(count), static_cast<int>(index));
        PumpMessages();
        // The flag is read after the messages were pumped, so a cancel click handled by that pump
        // already counts here. A null pointer means the job cannot be cancelled this way.
        return !(cancel && *cancel);
    };
}

// ---------------------------------------------------------------------------------------------
// JPEG cleaner

JPGCleanerPage2Dlg::JPGCleanerPage2Dlg() : NDialog(kJpegCleanerPageResource, nullptr) {}

void JPGCleanerPage2Dlg::ApplyLanguageTexts()
{
    ApplyJPGCleanerDlgTexts(hwnd);
}

BOOL JPGCleanerPage2Dlg::OnInitDialog()
{
    LoadBackgroundImage(u"WizardBack", true, false);
    Check(hwnd, 1036, AppSettings.JPGCleanerOptimize != 0);
    // The box stands for dropping the markers, while the setting is a copy option. Any value other
    // than kJpegCopyNone shows as an unchecked box, and OnOK then stores it as kJpegCopyAll.
    Check(hwnd, 1037, AppSettings.JPGCleanerMarkersCopy == kJpegCopyNone);
    Check(hwnd, 1038, AppSettings.JPGCleanerTrimEdges != 0);
    Check(hwnd, 1039, AppSettings.JPGCleanerEncodeProgressive != 0);
    Check(hwnd, 1040, AppSettings.JPGCleanerConvertGrayscale != 0);
    Check(hwnd, 1041, AppSettings.JPGCleanerRemoveGPS != 0);
    return TRUE;
}

// The box has already changed its state when this runs, so Checked gives the new one. Switching
// 1039 on clears the other three, while switching it off leaves them alone. Setting a check box
// from code sends no click, so these calls do not lead back here.
LRESULT JPGCleanerPage2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (IsButtonPress(wParam, lParam))
    {
        // Progressive encoding excludes optimising, marker removal and trimming on this page.
        if (id == 1036 || id == 1037 || id == 1038)
            Check(hwnd, 1039, false);
        else if (id == 1039 && Checked(hwnd, 1039))
            for (int other : {1036, 1037, 1038})
                Check(hwnd, other, false);
        else if (id == 9)
            return 0;
    }
    return NDialog::OnCommand(wParam, lParam);
}

BOOL JPGCleanerPage2Dlg::OnOK()
{
    AppSettings.JPGCleanerOptimize = Checked(hwnd, 1036);
    AppSettings.JPGCleanerMarkersCopy = Checked(hwnd, 1037) ? kJpegCopyNone : kJpegCopyAll;
    AppSettings.JPGCleanerTrimEdges = Checked(hwnd, 1038);
    AppSettings.JPGCleanerEncodeProgressive = Checked(hwnd, 1039);
    AppSettings.JPGCleanerConvertGrayscale = Checked(hwnd, 1040);
    AppSettings.JPGCleanerRemoveGPS = Checked(hwnd, 1041);
    return 1;
}

// Takes its options from AppSettings, so the options page's OnOK must have stored them before the
// job starts. Without a cleaner object it fails and leaves the error text as it was.
bool JPGCleanerPage3Dlg::RunJob(HWND, NString& error)
{
    auto* cleaner = static_cast<CJPGCleaner*>(GetUserData());
    if (!cleaner)
        return false;
    JpegCleanOptions options;
    options.optimize = AppSettings.JPGCleanerOptimize != 0;
    options.progressive = AppSettings.JPGCleanerEncodeProgressive != 0;
    options.trim = AppSettings.JPGCleanerTrimEdges != 0;
    options.grayscale = AppSettings.JPGCleanerConvertGrayscale != 0;
    options.copyOption = AppSettings.JPGCleanerMarkersCopy;
    JpegCleanTotals totals;
    const bool ok = CleanJpegFiles(*cleaner, WizardEntries(), options, AppSettings.JPGCleanerRemoveGPS != 0,
                                   Progress(&cleaner->CancelRequested), totals,
                                   error);
    // The totals are formatted after a failed run too, because the summary is then appended to the
    // error text.
    WCHAR before[200] = {}, after[200] = {}, saved[200] = {};
    FormatFileSize(before, 200, static_cast<double>(totals.before));
    FormatFileSize(after, 200, static_cast<double>(totals.after));
    // Subtracting as doubles allows a negative saving when the files grew: 1000 bytes before and
    // 1200 after give -200, where an unsigned difference would wrap to a huge number.
    FormatFileSize(saved, 200, static_cast<double>(totals.before) - static_cast<double>(totals.after));
    NString pattern = ToolText(u"Dlg_JPGCleaner", u"PercentageAll");
    if (pattern.IsEmpty())
        pattern = u"Before: %s, after: %s, saved: %s";
    // The order matches the three %s of the pattern: before, after, saved. A translated pattern
    // has to keep that order.
    const std::array<const WCHAR*, 3> texts = {before, after, saved};
    summary = FormatTexts(pattern, texts);
    lastOk = ok;
    if (!ok)
    {
        // The old text is copied first because Format writes into the same string that it would
        // otherwise read as an argument.
        NString detail = error;
        error.Format(u"%s (%s)", static_cast<const WCHAR*>(detail), static_cast<const WCHAR*>(summary));
    }
    return ok;
}

INT_PTR JPGCleanerPage3Dlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Evaluated before the base class sees the message, since the started flag may be set while it
    // is handled and the test would then fail. The result, lastOk and the summary are looked at
    // only afterwards, once RunJob can have filled them.
    const bool starting = message == WM_APP_STARTWIZARDJOB && window == hwnd && !started;
    const INT_PTR result = WizardRunPage::DialogProc(window, message, wParam, lParam);
    // After a whole run the overlay shows what was saved in all.
    if (starting && lastOk && !summary.IsEmpty())
        SetProgressOverlayText(WizardProgressOverlay(), summary);
    return result;
}

bool RunJPGCleanerWizard(CJPGCleaner& cleaner)
{
    JPGCleanerPage2Dlg page2;
    JPGCleanerPage3Dlg page3;
    // A flag left set by a cancelled run would make Progress stop the new job at its first value
    // call.
    cleaner.CancelRequested = false;
    cleaner.Idle = true;
    page2.SetUserData(&cleaner);
    page3.SetUserData(&cleaner);
    return RunToolWizard(ToolText(u"Dlg_JPGCleaner", u"Title"), false, true, false, false, false, false, &page2,
                         kJpegCleanerPageResource, &page3, kWizardRunPageResource);
}

// ---------------------------------------------------------------------------------------------
// JPEG transform

namespace
{
// The boxes from 1036 to 1043 and their codes.
constexpr int kTransformCodes[] = {kJpegTransformFlipHorizontal, kJpegTransformFlipVertical,
                                   kJpegTransformRotate270,      kJpegTransformRotate180,
                                   kJpegTransformRotate90,       kJpegTransformTranspose,
                                   kJpegTransformTransverse,     kJpegTransformByExif};
} // namespace

JPGTransformPage2Dlg::JPGTransformPage2Dlg() : NDialog(kJpegTransformPageResource, nullptr) {}

void JPGTransformPage2Dlg::ApplyLanguageTexts()
{
    ApplyJPGTransformationDlgTexts(hwnd);
}

BOOL JPGTransformPage2Dlg::OnInitDialog()
{
    LoadBackgroundImage(u"WizardBack", true, false);
    for (int id = 1036; id <= 1043; ++id)
        Check(hwnd, id, id == 1043);
    // Setting the boxes from code does not go through OnCommand, so the stored code is set here to
    // agree with box 1043.
    code = kJpegTransformByExif;
    return TRUE;
}

// Clicking the box that is already chosen checks it again, so a click can never leave the page
// without a choice. These clicks end here and do not reach the base class.
LRESULT JPGTransformPage2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (IsButtonPress(wParam, lParam) && id >= 1036 && id <= 1043)
    {
        // The eight boxes act as one choice.
        for (int other = 1036; other <= 1043; ++other)
            Check(hwnd, other, other == id);
        code = ReadCode();
        return 0;
    }
    return NDialog::OnCommand(wParam, lParam);
}

// The box id less 1036 is the index into kTransformCodes, so the table must keep the order of the
// boxes: box 1038 gives index 2, kJpegTransformRotate270, and box 1043 gives index 7,
// kJpegTransformByExif. The scan runs downwards, so the highest checked box would win; with none
// checked the result is kJpegTransformNone.
int JPGTransformPage2Dlg::ReadCode()
{
    for (int id = 1043; id >= 1036; --id)
        if (Checked(hwnd, id))
            return kTransformCodes[id - 1036];
    return kJpegTransformNone;
}

BOOL JPGTransformPage2Dlg::OnOK()
{
    code = ReadCode();
    return 1;
}

bool JPGTransformPage3Dlg::RunJob(HWND, NString& error)
{
    auto* transform = static_cast<CJPGTransform*>(GetUserData());
    if (!transform)
        return false;
    BrowserHost* browser = GetBrowserHost();
    // Without a browser host the job gets a null thumbnail cache.
    const bool ok = TransformJpegFiles(*transform, WizardEntries(), options.ChosenCode(),
                                       Progress(&transform->CancelRequested), error,
                                       browser ? browser->ThumbnailCache() : nullptr);
    // Sent whether the job succeeded or not. Posting rather than sending means that the main
    // window handles the command later and does not hold up this return.
    if (HWND main = GetToolWizardHost().mainWindow)
        PostMessageW(main, WM_COMMAND, 40107, 0);
    return ok;
}

bool RunJPGTransformWizard(CJPGTransform& transform)
{
    JPGTransformPage2Dlg page2;
    JPGTransformPage3Dlg page3(page2);
    page2.SetUserData(&transform);
    page3.SetUserData(&transform);
    return RunToolWizard(ToolText(u"Dlg_JPGTransformation", u"Title"), false, true, false, false, false, false,
                         &page2, kJpegTransformPageResource, &page3, kWizardRunPageResource);
}

// ---------------------------------------------------------------------------------------------
// Batch rename

LRESULT BatchRenamePage2Dlg::NEditFilter::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Returning without calling the base class keeps a refused character out of the edit control.
    // The list holds characters that Windows does not allow in file names; the asterisk is not in
    // it and passes through.
    if (message == WM_CHAR)
    {
        static const char16_t kRefused[] = u"\"/:<>?\\|";
        for (const char16_t* c = kRefused; *c; ++c)
            if (static_cast<char16_t>(wParam) == *c)
            {
                MessageBeep(MB_ICONWARNING);
                return 0;
            }
    }
    return NEdit::WndProc(window, message, wParam, lParam);
}

BatchRenamePage2Dlg::BatchRenamePage2Dlg() : NDialog(kBatchRenamePageResource, nullptr) {}

void BatchRenamePage2Dlg::ApplyLanguageTexts()
{
    ApplyBatchRenameDlgTexts(hwnd);
}

BOOL BatchRenamePage2Dlg::OnInitDialog()
{
    LoadBackgroundImage(u"WizardBack", true, false);
    // Filling the edit controls sends EN_CHANGE, which reaches OnCommand. Without this flag the
    // first such notice would run UpdatePreview, whose StoreSwitches would write the still
    // unchecked boxes over the saved settings before they are loaded below.
    filling = true;
    patternEdit.AttachDlgItem(1038, this);
    SetDlgItemInt(hwnd, 1039, 1, FALSE);
    SetDlgItemTextW(hwnd, 1038, AppSettings.BatchRenameFilter);
    Check(hwnd, 1036, AppSettings.BatchRenameFilenameRemoveBrackets != 0);
    Check(hwnd, 1037, AppSettings.BatchRenameFilenameReplaceUnderscore != 0);
    Check(hwnd, 1040, AppSettings.BatchRenameFilenameMinusAddSpaces != 0);
    Check(hwnd, 1042, AppSettings.BatchRenameFilenameDeleteNumCharsFromEnd != 0);
    Check(hwnd, 1041, AppSettings.BatchRenameFilenameReplaceText != 0);
    Check(hwnd, 1043, AppSettings.BatchRenameFilenameReplaceExtension != 0);
    Check(hwnd, 1048, AppSettings.BatchRenameFilenameChangeCase != 0);
    // The lower bound comes before the cast: a stored -1 would otherwise appear as 4294967295.
    SetDlgItemInt(hwnd, 1044, static_cast<UINT>(std::max(0, AppSettings.BatchRenameFilenameDeleteNumberOfChars)),
                  FALSE);
    SetDlgItemTextW(hwnd, 1045, ToolText(u"Dlg_BatchRename", u"CleanFilenameOpt5_3"));
    SetDlgItemTextW(hwnd, 1046, ToolText(u"Dlg_BatchRename", u"CleanFilenameOpt5_4"));
    SetDlgItemTextW(hwnd, 1047, u"jpg");
    NString cases = ToolText(u"Dlg_BatchRename", u"ChangeCaseCBX");
    if (cases.IsEmpty())
        cases = u"lower case|UPPER CASE|name lower case|NAME UPPER CASE|extension lower case|EXTENSION UPPER CASE";
    std::vector<NString> items;
    // The position in this list becomes the case mode in Options: the second entry, UPPER CASE in
    // the default text, gives 1. A translation must keep the number and order of the entries.
    cases.Split(items, u'|');
    for (const NString& item : items)
        SendDlgItemMessageW(hwnd, 1066, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const WCHAR*>(item)));
    SendDlgItemMessageW(hwnd, 1066, CB_SETCURSEL, 0, 0);

    HWND list = GetDlgItem(hwnd, 1089);
    // The first argument is the mask of bits to change, so other extended styles of the list stay
    // as they are.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                 LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    NString headers = ToolText(u"Dlg_BatchRename", u"ListHeaders");
    if (headers.IsEmpty())
        headers = u"Old Name|New Name";
    std::vector<NString> columns;
    headers.Split(columns, u'|');
    for (int i = 0; i < 2; ++i)
    {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
        column.fmt = i == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT;
        column.cx = 200;
        // Two columns are created whatever the text holds, because the preview fills both. A
        // header text with one part only gives the second column an empty title. The local string
        // keeps the characters alive during the insert message.
        NString text = i < static_cast<int>(columns.size()) ? columns[static_cast<size_t>(i)] : NString();
        column.pszText = const_cast<WCHAR*>(static_cast<const WCHAR*>(text));
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    // From here on changes by the user refresh the preview. The flag must be cleared after the
    // last control is filled.
    filling = false;
    UpdateEnabled();
    UpdatePreview();
    return TRUE;
}

void BatchRenamePage2Dlg::UpdateEnabled()
{
    EnableItem(hwnd, 1044, Checked(hwnd, 1042));
    EnableItem(hwnd, 1045, Checked(hwnd, 1041));
    EnableItem(hwnd, 1046, Checked(hwnd, 1041));
    EnableItem(hwnd, 1047, Checked(hwnd, 1043));
    EnableItem(hwnd, 1066, Checked(hwnd, 1048));
}

// Runs on every preview update as well as in OnOK, so a changed switch is in AppSettings at once,
// before the user confirms the page. A character count that is empty or not a number is stored as
// 0.
void BatchRenamePage2Dlg::StoreSwitches()
{
    AppSettings.BatchRenameFilenameRemoveBrackets = Checked(hwnd, 1036);
    AppSettings.BatchRenameFilenameReplaceUnderscore = Checked(hwnd, 1037);
    AppSettings.BatchRenameFilenameMinusAddSpaces = Checked(hwnd, 1040);
    AppSettings.BatchRenameFilenameDeleteNumCharsFromEnd = Checked(hwnd, 1042);
    AppSettings.BatchRenameFilenameReplaceText = Checked(hwnd, 1041);
    AppSettings.BatchRenameFilenameReplaceExtension = Checked(hwnd, 1043);
    AppSettings.BatchRenameFilenameChangeCase = Checked(hwnd, 1048);
    AppSettings.BatchRenameFilenameDeleteNumberOfChars = static_cast<int>(GetDlgItemInt(hwnd, 1044, nullptr, FALSE));
}

// Reads the controls at the moment of the call, so the page's window must still exist. The
// switches are not part of the result; they are kept in AppSettings by StoreSwitches.
BatchRenameOptions BatchRenamePage2Dlg::Options()
{
    BatchRenameOptions options;
    // One buffer serves all four texts, so each is assigned before the next read overwrites it. It
    // holds 260 characters and the terminator; longer text is cut.
    WCHAR text[261] = {};
    GetDlgItemTextW(hwnd, 1038, text, 261);
    options.pattern = text;
    options.counterStart = static_cast<int>(GetDlgItemInt(hwnd, 1039, nullptr, FALSE));
    GetDlgItemTextW(hwnd, 1045, text, 261);
    options.searchText = text;
    GetDlgItemTextW(hwnd, 1046, text, 261);
    options.replacement = text;
    GetDlgItemTextW(hwnd, 1047, text, 261);
    options.newExtension = text;
    const LRESULT selected = SendDlgItemMessageW(hwnd, 1066, CB_GETCURSEL, 0, 0);
    // With nothing selected the combo box answers CB_ERR, which is -1; that becomes the first case
    // mode.
    options.caseMode = selected < 0 ? 0 : static_cast<int>(selected);
    return options;
}

// Rebuilds the whole list from the current files and controls; no file is renamed here.
void BatchRenamePage2Dlg::UpdatePreview()
{
    // Comes before the names are expanded, because ExpandRenamePattern is given none of the
    // switches as arguments.
    StoreSwitches();
    UpdateEnabled();
    HWND list = GetDlgItem(hwnd, 1089);
    if (!list)
        return;
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    const BatchRenameOptions options = Options();
    const std::span<const FileEntry> files = WizardEntries();
    for (size_t i = 0; i < files.size(); ++i)
    {
        std::u16string path = files[i].Path;
        const size_t slash = path.rfind(u'/');
        // Keeps what follows the last slash: "photos/trip/a.jpg" becomes "a.jpg", and a path
        // without a slash is used whole.
        std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
        NString newName;
        // The counter follows the position in the list: with a start value of 5, the third file
        // has index 2 and gets 7.
        ExpandRenamePattern(name.c_str(), options.pattern, newName, options.counterStart + static_cast<int>(i),
                            files[i].Date, options.searchText, options.replacement, options.newExtension,
                            options.caseMode);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = name.data();
        // The new name is set on the row the list reports back, which need not be the requested
        // index if the list sorts its items.
        const LRESULT row = SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        LVITEMW second{};
        second.iSubItem = 1;
        second.pszText = const_cast<WCHAR*>(static_cast<const WCHAR*>(newName));
        SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&second));
    }
    // The automatic width is measured from the items present, so it is set only after all rows are
    // in.
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE);
}

LRESULT BatchRenamePage2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // A selection change in a combo box counts whatever its id, whereas EN_CHANGE counts only for
    // the edit controls that Options reads. The message goes on to the base class in either case.
    if (hwnd && !filling && ((code == BN_CLICKED && id != 9) || code == CBN_SELCHANGE ||
                 (code == EN_CHANGE && (id == 1038 || id == 1039 || (id >= 1044 && id <= 1047)))))
        UpdatePreview();
    return NDialog::OnCommand(wParam, lParam);
}

INT_PTR BatchRenamePage2Dlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Whenever the page is shown, the list is that of page 1 as it is now.
    if (message == WM_SHOWWINDOW && wParam && window == hwnd && !filling)
        UpdatePreview();
    return NDialog::DialogProc(window, message, wParam, lParam);
}

BOOL BatchRenamePage2Dlg::OnOK()
{
    StoreSwitches();
    WCHAR pattern[kSettingsPathUnits] = {};
    GetDlgItemTextW(hwnd, 1038, pattern, kSettingsPathUnits);
    // Copies the full array, including the zeros after the text, so nothing of a longer earlier
    // pattern remains. The setting must hold at least kSettingsPathUnits units.
    std::copy(pattern, pattern + kSettingsPathUnits, AppSettings.BatchRenameFilter);
    return 1;
}

bool BatchRenamePage3Dlg::RunJob(HWND, NString& error)
{
    // The options are read from the controls of the other page, so they are those shown when the
    // job starts, and that page must not have been destroyed yet.
    const BatchRenameOptions chosen = options.Options();
    // The length plus one takes the terminator along: a pattern of 3 characters copies 4 units. A
    // pattern too long for the setting is cut to leave the last unit free.
    std::copy(static_cast<const WCHAR*>(chosen.pattern),
              static_cast<const WCHAR*>(chosen.pattern) + std::min(chosen.pattern.GetLength() + 1, kSettingsPathUnits - 1),
              AppSettings.BatchRenameFilter);
    // Ends the text when the pattern was cut and its own terminator was not copied.
    AppSettings.BatchRenameFilter[kSettingsPathUnits - 1] = 0;
    const bool ok = RenameFiles(WizardEntries(), chosen,
                                Progress(&BatchRenameCancelRequested), error);
    if (HWND main = GetToolWizardHost().mainWindow)
        PostMessageW(main, WM_COMMAND, 40107, 0);
    return ok;
}

bool RunBatchRenameWizard()
{
    BatchRenamePage2Dlg page2;
    BatchRenamePage3Dlg page3(page2);
    // The run page gets the same cancel flag that RunJob passes to Progress, so a cancel set
    // through the page reaches the running job. Here the flags are globals instead of members of a
    // context object.
    page3.SetFlags(&BatchRenameCancelRequested, &BatchRenameIdle);
    return RunToolWizard(ToolText(u"Dlg_BatchRename", u"Title"), true, false, false, false, false, false, &page2,
                         kBatchRenamePageResource, &page3, kWizardRunPageResource);
}

// ---------------------------------------------------------------------------------------------
// Change file dates

ChangeFileDatePage2Dlg::ChangeFileDatePage2Dlg() : NDialog(kChangeFileDatePageResource, nullptr) {}

void ChangeFileDatePage2Dlg::ApplyLanguageTexts()
{
    ApplyFileDateDlgTexts(hwnd);
}

// Keeps exactly one of the five source boxes checked. The date and time pickers can be used only
// with box 1008.
void ChangeFileDatePage2Dlg::SelectSource(int id)
{
    for (int other = 1008; other <= 1012; ++other)
        Check(hwnd, other, other == id);
    EnableItem(hwnd, 1233, id == 1008);
    EnableItem(hwnd, 1234, id == 1008);
}

// Shows the dates of the first file as a sample and decides from that file alone which choices are
// offered. With an empty list the date fields stay unfilled, and both the recorded-date source and
// the Exif box are disabled.
BOOL ChangeFileDatePage2Dlg::OnInitDialog()
{
    LoadBackgroundImage(u"WizardBack", true, false);
    const std::span<const FileEntry> files = WizardEntries();
    bool dated = false;
    bool picture = false;
    if (!files.empty())
    {
        HANDLE file = CreateFileW(files[0].Path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        FILETIME times[3] = {};
        if (file != INVALID_HANDLE_VALUE)
        {
            GetFileTime(file, &times[0], &times[1], &times[2]);
            CloseHandle(file);
        }
        // GetFileTime fills creation, last access and last write in that order, so the edit
        // controls must be listed the same way: 1044, 1038, 1039. If the file could not be opened,
        // the times are still zero.
        const int edits[3] = {1044, 1038, 1039};
        for (int i = 0; i < 3; ++i)
        {
            WCHAR text[128] = {};
            if (FormatFileTimeShort(&times[i], text, 128, false, true))
                SetDlgItemTextW(hwnd, edits[i], text);
        }
        const std::u16string path = files[0].Path;
        const size_t dot = path.rfind(u'.');
        // A path without a dot gives an empty extension, which matches none of the picture types.
        // The comparison ignores case, so "JPG" counts as "jpg".
        NString extension(dot == std::u16string::npos ? u"" : path.substr(dot + 1).c_str());
        picture = extension.CompareNoCase(u"jpg") == 0 || extension.CompareNoCase(u"jpeg") == 0 ||
                  extension.CompareNoCase(u"png") == 0;
        FILETIME recorded{};
        SYSTEMTIME clock{};
        // The order of the tests matters: the media date is read only for a picture, and the
        // conversion needs the date that was read. All three must succeed before source 1012 is
        // offered.
        if (picture && ReadMediaDate(files[0].Path, recorded, nullptr) && FileTimeToSystemTime(&recorded, &clock))
        {
            dated = true;
            SetDlgItemTextW(hwnd, 1041, ExifDateText(clock));
        }
    }
    EnableItem(hwnd, 1012, dated);
    // Needs only a picture extension, not a date already recorded in the file.
    EnableItem(hwnd, 1042, picture);
    SelectSource(1010);
    Check(hwnd, 1037, false);
    Check(hwnd, 1040, true);
    Check(hwnd, 1042, false);
    return TRUE;
}

LRESULT ChangeFileDatePage2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (IsButtonPress(wParam, lParam) && id >= 1008 && id <= 1012)
    {
        SelectSource(id);
        return 0;
    }
    return NDialog::OnCommand(wParam, lParam);
}

FileDateOptions ChangeFileDatePage2Dlg::Options()
{
    FileDateOptions options;
    options.source = kFileDateModified;
    // The source is the box id less 1008, so box 1010, the one chosen at the start, gives 2. The
    // value set above remains only if no box is checked.
    for (int id = 1008; id <= 1012; ++id)
        if (Checked(hwnd, id))
            options.source = id - 1008;
    SYSTEMTIME date{}, time{};
    SendDlgItemMessageW(hwnd, 1233, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
    SendDlgItemMessageW(hwnd, 1234, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    // Each picker returns a complete date and time. The day is taken from 1233 and the clock
    // fields are then replaced by those of 1234: 2 May in the first and 14:30 in the second give 2
    // May, 14:30.
    options.custom = date;
    options.custom.wHour = time.wHour;
    options.custom.wMinute = time.wMinute;
    options.custom.wSecond = time.wSecond;
    options.custom.wMilliseconds = time.wMilliseconds;
    options.setModified = Checked(hwnd, 1037);
    options.setCreation = Checked(hwnd, 1040);
    options.setExif = Checked(hwnd, 1042);
    return options;
}

// Reads the options page once, before the work starts, so the whole list is handled with the same
// choices. A missing context makes it fail without setting an error text.
bool ChangeFileDatePage3Dlg::RunJob(HWND, NString& error)
{
    auto* context = static_cast<CChangeFileDate*>(GetUserData());
    if (!context)
        return false;
    const bool ok = ChangeFileDates(*context, WizardEntries(), options.Options(),
                                    Progress(&context->CancelRequested), error);
    if (HWND main = GetToolWizardHost().mainWindow)
        PostMessageW(main, WM_COMMAND, 40107, 0);
    return ok;
}

bool RunChangeFileDateWizard(CChangeFileDate& context)
{
    ChangeFileDatePage2Dlg page2;
    ChangeFileDatePage3Dlg page3(page2);
    // Both pages get the same context; the run page needs it in RunJob, both for the work and for
    // its cancel flag.
    page2.SetUserData(&context);
    page3.SetUserData(&context);
    return RunToolWizard(ToolText(u"Dlg_FileDate", u"Title"), false, false, false, false, false, false, &page2,
                         kChangeFileDatePageResource, &page3, kWizardRunPageResource);
}
