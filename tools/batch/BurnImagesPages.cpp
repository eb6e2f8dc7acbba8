/*
 * Lets the user choose how to burn the selected files and then burns them. Page 2 fills its
 * controls from one shared settings object, and its OnOK writes the user's choices back to that
 * object and to the registry. The run page takes drive, title and options from the same object, so
 * OnOK has to run before the burn for the choices to count. BurnFilesToDisc joins the wizard to
 * RunDiscBurn: it shows the overlay, adds up the file sizes and keeps the context's flags up to
 * date.
 */
#include "tools/batch/BurnImagesPages.h"

#include "base/AppSettingsStore.h"
#include "base/DialogTexts.h"
#include "base/NRegistry.h"
#include "fileops/MediaOpening.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/NWinApp.h"
#include "ui/Overlays.h"

#include <vector>

namespace
{
constexpr int kDriveList = 1068;
constexpr int kTitleEdit = 1038;

// The tutorial's chapter on burning, for the Help button of both pages.
void OpenBurnHelp(WPARAM wParam)
{
    // The low word of a command's wParam is the control's id. Without a media host the button does
    // nothing, and both pages still hand the command on to their base class.
    if (LOWORD(wParam) == 9)
        if (MediaHost* host = CurrentMediaHost())
            host->OpenHelpTopic(u"TOC_44");
}

// Gives an empty text when there is no application object.
NString ToolText(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}

} // namespace

BurnImagesSettings& BurnImagesOptions()
{
    // Built on the first call and the same object from then on, so a reference to it stays valid
    // and each change is seen by both pages.
    static BurnImagesSettings settings;
    return settings;
}

void LoadBurnImagesSettings()
{
    NRegistry registry(HKEY_CURRENT_USER);
    BurnImagesSettings& s = BurnImagesOptions();
    s.outputDrive = registry.ReadInt(kSettingsKeyPath, u"BurnImagesOutputCDDrive", 0);
    registry.ReadString(kSettingsKeyPath, u"BurnImagesTitle", u"Photos", s.title);
    // OnOK reads the title into a buffer of 260 characters including the terminator, so a longer
    // stored title is cut to the same 259.
    if (s.title.GetLength() > 259)
        s.title = s.title.Left(259);
    s.finalize = registry.ReadInt(kSettingsKeyPath, u"BurnImagesFinalizeDisc", 1);
    s.verify = registry.ReadInt(kSettingsKeyPath, u"BurnImagesVerifyDisc", 0);
}

void SaveBurnImagesSettings()
{
    NRegistry registry(HKEY_CURRENT_USER);
    const BurnImagesSettings& s = BurnImagesOptions();
    registry.WriteInt(kSettingsKeyPath, u"BurnImagesOutputCDDrive", s.outputDrive);
    registry.WriteString(kSettingsKeyPath, u"BurnImagesTitle", s.title);
    registry.WriteInt(kSettingsKeyPath, u"BurnImagesFinalizeDisc", s.finalize);
    registry.WriteInt(kSettingsKeyPath, u"BurnImagesVerifyDisc", s.verify);
}

// ---------------------------------------------------------------------------------------------
// Page 2

BurnImagesPage2Dlg::BurnImagesPage2Dlg() : NDialog(kBurnImagesPageResource, nullptr) {}

void BurnImagesPage2Dlg::ApplyLanguageTexts()
{
    ApplyBurnImagesDlgTexts(hwnd);
}

// One entry per recorder that can be opened, its recorder index as the entry's data: a recorder
// that fails leaves a gap, and the entries after it keep their own index.
void BurnImagesPage2Dlg::FillDriveList()
{
    HWND list = GetDlgItem(hwnd, kDriveList);
    for (const DiscRecorderEntry& entry : ListDiscRecorders())
    {
        // The position in the list and the recorder's index can differ: if recorder 1 of 0, 1 and
        // 2 fails, positions 0 and 1 carry the data 0 and 2.
        const LRESULT at =
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const WCHAR*>(entry.label)));
        // CB_ADDSTRING answers with a negative value on failure, and then there is no entry to
        // attach an index to.
        if (at >= 0)
            SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(entry.index));
    }
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    if (SendMessageW(list, CB_GETCOUNT, 0, 0) <= 0)
        ::EnableWindow(list, FALSE);
}

BOOL BurnImagesPage2Dlg::OnInitDialog()
{
    ready = false;
    LoadBackgroundImage(u"WizardBack", true, false);
    frame.AttachDlgItem(1113, this);
    driveGroup.AttachDlgItem(1281, this);
    titleGroup.AttachDlgItem(1202, this);
    optionsGroup.AttachDlgItem(1065, this);
    // The settings must be loaded before the controls below are filled from them.
    LoadBurnImagesSettings();
    if (!GetCurrentDirectoryW(260, savedDirectory))
        savedDirectory[0] = 0;
    FillDriveList();
    const BurnImagesSettings& s = BurnImagesOptions();
    SetDlgItemTextW(hwnd, kTitleEdit, s.title);
    // Only the value 1 means finalize, while any value but 0 means verify; BurnFilesToDisc reads
    // the two numbers by the same rules.
    finalizeBox.AttachDlgCheckBox(1060, this, s.finalize == 1 ? 1 : 0);
    verifyBox.AttachDlgCheckBox(1063, this, s.verify != 0 ? 1 : 0);
    ready = true;
    return TRUE;
}

BOOL BurnImagesPage2Dlg::OnOK()
{
    BurnImagesSettings& s = BurnImagesOptions();
    WCHAR title[260] = {};
    GetDlgItemTextW(hwnd, kTitleEdit, title, 260);
    s.title = title;
    // The entry's data is its recorder's index; with no entry the first recorder stays chosen.
    HWND list = GetDlgItem(hwnd, kDriveList);
    const LRESULT selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
    const LRESULT index = selected >= 0 ? SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0) : 0;
    // CB_GETITEMDATA reports an error as -1, which must not reach the burn as a recorder index.
    s.outputDrive = index >= 0 ? static_cast<int>(index) : 0;
    s.finalize = finalizeBox.GetCheck() ? 1 : 0;
    s.verify = verifyBox.GetCheck() ? 1 : 0;
    SaveBurnImagesSettings();
    return 1;
}

LRESULT BurnImagesPage2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    OpenBurnHelp(wParam);
    return NDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Page 3

LRESULT BurnImagesPage3Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    OpenBurnHelp(wParam);
    return WizardRunPage::OnCommand(wParam, lParam);
}

bool BurnImagesPage3Dlg::RunJob(HWND overlayWindow, NString& error)
{
    const WizardFileList* files = GetToolWizardHost().files;
    // A wizard without a file list gives an empty span, so the burn is called with no entries.
    const std::span<const FileEntry> entries =
        files ? std::span<const FileEntry>(files->entries) : std::span<const FileEntry>();
    return BurnFilesToDisc(this, overlayWindow, BurnImagesOptions().title, entries, error);
}

bool BurnFilesToDisc(BurnImagesPage3Dlg* runPage, HWND pageWindow, const WCHAR* volumeName,
                     std::span<const FileEntry> files, NString& errorText)
{
    if (!runPage)
        return false;
    ShowProgressOverlay(WizardProgressOverlay(), pageWindow);
    auto* context = static_cast<ToolContext*>(runPage->GetUserData());
    if (context)
    {
        context->CancelRequested = false;
        context->Idle = false;
    }
    // RunDiscBurn takes a vector it may change, so it gets a copy and the wizard's own list stays
    // as it is.
    std::vector<FileEntry> entries(files.begin(), files.end());
    ULONGLONG bytes = 0;
    for (const FileEntry& entry : entries)
        bytes += entry.Size;
    const BurnImagesSettings& s = BurnImagesOptions();
    // The sum of the sizes serves twice, for the capacity check and for the time estimate: three
    // files of 200,000,000 bytes count as 600,000,000 in both. No preparation step and no folder
    // to recycle are passed.
    const bool ok = RunDiscBurn(runPage->ThreadState(), pageWindow, s.outputDrive, volumeName, entries, nullptr,
                                bytes, bytes, s.finalize == 1, s.verify != 0, nullptr, errorText);
    // Reached after success and failure alike, so the context does not stay marked as busy.
    if (context)
        context->Idle = true;
    return ok;
}

bool RunBurnImagesWizard()
{
    // Context and pages are locals of this function, and both pages point to the one context.
    // Nothing may hold on to them once the call has returned.
    BurnImagesDlg context;
    BurnImagesPage2Dlg page2;
    BurnImagesPage3Dlg page3;
    page2.SetUserData(&context);
    page3.SetUserData(&context);
    RunToolWizard(ToolText(u"Dlg_BurnImages", u"Title"), true, false, false, false, false, false, &page2,
                  kBurnImagesPageResource, &page3, kWizardRunPageResource);
    return true;
}
