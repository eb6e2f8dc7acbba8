// The slideshow wizard: its options page with the fourteen settings, its run page, which builds the
// video (and burns it), and the launcher.
#include "tools/creative/CreativePages.h"

#include "base/DialogTexts.h"
#include "base/LanguageTexts.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/shell/KnownFolders.h"
#include "tools/creative/CreativeSupport.h"
#include "ui/NWinApp.h"
#include "ui/Overlays.h"

#include <algorithm>

namespace
{
// Moves the slideshow settings from storage into the options page's controls, back again on OK,
// and then into a job that builds the video and may burn it. One settings object, reached through
// CreateSlideShowSettings, links the two pages. The output target and a picked music file are
// written to it at once, the other choices on OK. The launcher owns the context that both pages
// reach through their user data, and the options page ignores button presses until its controls
// are filled.
constexpr WCHAR kSection[] = u"Dlg_CreateSlideShow";
constexpr int kBurnRadio = 1008, kFolderRadio = 1009, kDriveList = 1068;
constexpr int kResolutionList = 1069, kFitList = 1070, kEffectList = 1071, kTransitionList = 1067;
constexpr int kDisplayEdit = 1041, kTransitionEdit = 1042, kUserTextEdit = 1043, kMusicEdit = 1040;
constexpr int kMovingCheck = 1060, kTransitionsCheck = 1058, kMusicCheck = 1059, kMusicButton = 1047;
// The position in this array is the stored text type: button 1012 stands for type 2.
constexpr int kTextRadios[] = {1010, 1011, 1012, 1013};
constexpr int kGroupBoxes[] = {1113, 1201, 1065};
constexpr int kHelpCommand = 9;
constexpr int kSkinButtonImage = 4;
// With the terminator this makes 260 units, the size of the buffer in ItemText.
constexpr size_t kTextUnits = 259;

void EnableItem(HWND page, int id, bool on)
{
    // An id the page does not have is passed over.
    if (HWND item = GetDlgItem(page, id))
        ::EnableWindow(item, on);
}

int SelectedIndex(HWND page, int id)
{
    const LRESULT index = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL answers -1 when nothing is selected; the first entry then stands in, so the
    // result can be stored as an index.
    return index < 0 ? 0 : static_cast<int>(index);
}

NString ItemText(HWND page, int id, size_t units)
{
    WCHAR text[kTextUnits + 1] = {};
    // The count given to GetDlgItemTextW includes the terminator, hence the + 1. The minimum keeps
    // a larger request within the buffer, and longer text is cut.
    GetDlgItemTextW(page, id, text, static_cast<int>(std::min(units, kTextUnits) + 1));
    return NString(text);
}

int Clamped(long long value, int low, int high)
{
    // The value is clamped while still 64 bits wide. 3,000,000 seconds are 3,000,000,000
    // milliseconds, too many for an int, yet they come out as the upper limit and do not wrap.
    return static_cast<int>(std::clamp<long long>(value, low, high));
}

CCreateSlideShow* SlideShowOf(NDialog& page)
{
    return static_cast<CCreateSlideShow*>(page.GetUserData());
}

int OpenHelp()
{
    // The tutorial is not part of this program.
    return 0;
}
} // namespace

CreateSlideShowPage2Dlg::CreateSlideShowPage2Dlg() : NDialog(kSlideShowPageResource, nullptr) {}

void CreateSlideShowPage2Dlg::ApplyLanguageTexts()
{
    ApplyCreateSlideShowDlgTexts(hwnd);
}

void CreateSlideShowPage2Dlg::FillDriveList(SlideShowSettings& s)
{
    HWND list = GetDlgItem(hwnd, kDriveList);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    // The item data is the recorder's index, so recorder 10 stays recorder 10.
    for (const SlideShowRecorder& recorder : ListSlideShowRecorders())
    {
        // The returned position is used for the item data because a sorted combo box need not add
        // at the end.
        const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(
                                                                  static_cast<const WCHAR*>(recorder.label)));
        // CB_ERR and CB_ERRSPACE are both negative, so an entry that could not be added gets no
        // data.
        if (at >= 0)
            SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), recorder.index);
    }
    if (SendMessageW(list, CB_GETCOUNT, 0, 0) > 0)
        SendMessageW(list, CB_SETCURSEL, 0, 0);
    else
    {
        ::EnableWindow(list, FALSE);
        s.outputType = kSlideShowOutputFolder;
    }
}

BOOL CreateSlideShowPage2Dlg::OnInitDialog()
{
    // Filling the controls can send notifications; while this is false OnCommand does not treat
    // them as the user's choices.
    ready = false;
    LoadBackgroundImage(u"WizardBack", true, false);
    LoadCreateSlideShowSettings();
    SlideShowSettings& s = CreateSlideShowSettings();
    // The two arrays run in step, so groups must not hold more elements than kGroupBoxes has ids.
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i].AttachDlgItem(kGroupBoxes[i], this);
    driveList.AttachDlgItem(kDriveList, this);
    // This has to come before the output type is read: without a recorder it switches the settings
    // to folder output, and the radio buttons below must show that.
    FillDriveList(s);
    const bool burn = s.outputType == kSlideShowOutputBurn;
    SetChecked(hwnd, kBurnRadio, burn);
    SetChecked(hwnd, kFolderRadio, !burn);
    if (burn)
        EnableItem(hwnd, kDriveList, true);
    else
        EnableItem(hwnd, kDriveList, false);
    SetChecked(hwnd, kMovingCheck, s.movingPictures);
    // Stored milliseconds are shown as whole seconds, so 3500 appears as 3. A negative value is
    // raised to 0 first, since the unsigned cast would turn it into a huge number.
    SetDlgItemInt(hwnd, kDisplayEdit, static_cast<UINT>(std::max(0, s.displayMs / 1000)), FALSE);
    SetChecked(hwnd, kTransitionsCheck, s.useTransitions);
    FillComboFromLanguage(GetDlgItem(hwnd, kTransitionList), kSection, u"TransitionCBX", s.transitionType);
    SetDlgItemInt(hwnd, kTransitionEdit, static_cast<UINT>(std::max(0, s.transitionMs / 1000)), FALSE);
    EnableItem(hwnd, kTransitionEdit, s.useTransitions);
    EnableItem(hwnd, kTransitionList, s.useTransitions);
    FillComboFromLanguage(GetDlgItem(hwnd, kResolutionList), kSection, u"ResolutionCBX", s.resolution);
    FillComboFromLanguage(GetDlgItem(hwnd, kFitList), kSection, u"PhotoFitStyleCBX", s.fitStyle);
    FillComboFromLanguage(GetDlgItem(hwnd, kEffectList), kSection, u"PhotoEffectCBX", s.photoEffect);
    // A stored type outside 0 to 3 leaves all four buttons unchecked.
    for (int i = 0; i < 4; ++i)
        SetChecked(hwnd, kTextRadios[i], s.textType == i);
    SetDlgItemTextW(hwnd, kUserTextEdit, s.userText ? static_cast<const WCHAR*>(s.userText) : u"");
    SetChecked(hwnd, kMusicCheck, s.useMusic);
    musicButton.AttachDlgButton(kMusicButton, this, kSkinButtonImage);
    EnableItem(hwnd, kMusicButton, s.useMusic);
    EnableItem(hwnd, kMusicEdit, s.useMusic);
    SetDlgItemTextW(hwnd, kMusicEdit, s.musicPath ? static_cast<const WCHAR*>(s.musicPath) : u"");
    ready = true;
    return TRUE;
}

void CreateSlideShowPage2Dlg::ChooseMusic()
{
    // The file dialog can change the process's current directory, so it is noted here and put back
    // at the end, whether or not a file was chosen.
    WCHAR saved[260] = {};
    GetCurrentDirectoryW(260, saved);
    WCHAR folder[MAX_PATH] = {};
    SHGetFolderPathW(hwnd, CSIDL_MYMUSIC | CSIDL_FLAG_CREATE, nullptr, 0, folder);
    // The dialog takes this buffer's content as the initial file name, so it must start empty.
    WCHAR chosen[260] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd;
    // The filter is a pair of label and pattern, each ended by a null, with one more null to close
    // the list.
    dialog.lpstrFilter = u"MP3/WMA/FLAC/WAV/AAC\0*.mp3;*.wma;*.flac;*.wav;*.aac\0\0";
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = 260;
    dialog.lpstrInitialDir = folder;
    dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;
    if (GetOpenFileNameW(&dialog))
    {
        CreateSlideShowSettings().musicPath = chosen;
        // The edit box must show the path too, because OnOK reads the music path from there when
        // music is on.
        SetDlgItemTextW(hwnd, kMusicEdit, chosen);
    }
    if (saved[0])
        SetCurrentDirectoryW(saved);
}

LRESULT CreateSlideShowPage2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (ready && IsButtonPress(wParam, lParam))
    {
        const int id = LOWORD(wParam);
        SlideShowSettings& s = CreateSlideShowSettings();
        switch (id)
        {
        case kBurnRadio:
        case kFolderRadio:
            // Both buttons are set from the pressed id, so exactly one is checked afterwards. The
            // drive list is usable only for burning.
            SetChecked(hwnd, kBurnRadio, id == kBurnRadio);
            SetChecked(hwnd, kFolderRadio, id == kFolderRadio);
            EnableItem(hwnd, kDriveList, id == kBurnRadio);
            s.outputType = id == kBurnRadio ? kSlideShowOutputBurn : kSlideShowOutputFolder;
            break;
        // These labels repeat the ids in kTextRadios, so a changed id has to be changed in both
        // places. The choice itself is stored on OK.
        case 1010:
        case 1011:
        case 1012:
        case 1013:
            for (int radio : kTextRadios)
                SetChecked(hwnd, radio, radio == id);
            break;
        case kTransitionsCheck:
            // Only the dependent controls change here; the setting is taken from the check box on
            // OK.
            EnableItem(hwnd, kTransitionList, IsChecked(hwnd, kTransitionsCheck));
            EnableItem(hwnd, kTransitionEdit, IsChecked(hwnd, kTransitionsCheck));
            break;
        case kMusicCheck:
            EnableItem(hwnd, kMusicButton, IsChecked(hwnd, kMusicCheck));
            EnableItem(hwnd, kMusicEdit, IsChecked(hwnd, kMusicCheck));
            break;
        case kHelpCommand:
            OpenHelp();
            break;
        case kMusicButton:
            ChooseMusic();
            break;
        default:
            break;
        }
    }
    // Presses handled above go on to the base class as well.
    return NDialog::OnCommand(wParam, lParam);
}

BOOL CreateSlideShowPage2Dlg::OnOK()
{
    SlideShowSettings& s = CreateSlideShowSettings();
    if (IsChecked(hwnd, kBurnRadio))
        s.outputType = kSlideShowOutputBurn;
    else if (IsChecked(hwnd, kFolderRadio))
        s.outputType = kSlideShowOutputFolder;
    // An empty list keeps the stored number.
    HWND drives = GetDlgItem(hwnd, kDriveList);
    const LRESULT drive = SendMessageW(drives, CB_GETCURSEL, 0, 0);
    // The item data holds the recorder's index, which may differ from the row: recorder 10 in the
    // second row is stored as 10. With no row selected, the output falls back to a folder even if
    // the burn button is checked.
    if (drive >= 0)
        s.cdDrive = static_cast<int>(SendMessageW(drives, CB_GETITEMDATA, static_cast<WPARAM>(drive), 0));
    else
        s.outputType = kSlideShowOutputFolder;
    s.resolution = SelectedIndex(hwnd, kResolutionList);
    s.fitStyle = SelectedIndex(hwnd, kFitList);
    s.photoEffect = SelectedIndex(hwnd, kEffectList);
    // GetDlgItemInt gives 0 for an empty or unreadable box, and Clamped then brings that within
    // the limits. The multiplication is done in 64 bits so that a large entry cannot overflow.
    s.displayMs = Clamped(static_cast<long long>(GetDlgItemInt(hwnd, kDisplayEdit, nullptr, FALSE)) * 1000,
                          kSlideShowMinDisplayMs, kSlideShowMaxDisplayMs);
    s.transitionMs = Clamped(static_cast<long long>(GetDlgItemInt(hwnd, kTransitionEdit, nullptr, FALSE)) * 1000,
                             kSlideShowMinTransitionMs, kSlideShowMaxTransitionMs);
    s.movingPictures = IsChecked(hwnd, kMovingCheck);
    s.useTransitions = IsChecked(hwnd, kTransitionsCheck);
    // With transitions off the stored type is kept, so it is there again when they are turned back
    // on. The duration above is stored in either case.
    if (s.useTransitions)
        s.transitionType = SelectedIndex(hwnd, kTransitionList);
    // If no button is checked, the stored type remains.
    for (int i = 0; i < 4; ++i)
        if (IsChecked(hwnd, kTextRadios[i]))
            s.textType = i;
    // The user's own text is replaced only when that type is chosen; another choice leaves the
    // earlier text stored.
    if (s.textType == kSlideShowUserText)
        s.userText = ItemText(hwnd, kUserTextEdit, kTextUnits);
    s.useMusic = IsChecked(hwnd, kMusicCheck);
    // With music off the last path is kept in the same way.
    if (s.useMusic)
        s.musicPath = ItemText(hwnd, kMusicEdit, kTextUnits);
    SaveCreateSlideShowSettings();
    return 1;
}

BOOL CreateSlideShowPage3Dlg::OnInitDialog()
{
    SetOutput(u"SlideShow", u"wmv");
    return WizardRunPage::OnInitDialog();
}

LRESULT CreateSlideShowPage3Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kHelpCommand && IsButtonPress(wParam, lParam))
        OpenHelp();
    return WizardRunPage::OnCommand(wParam, lParam);
}

bool CreateSlideShowPage3Dlg::RunJob(HWND overlayWindow, NString& error)
{
    CCreateSlideShow* context = SlideShowOf(*this);
    // Without a context the job ends before anything is built, and the error text is left as it
    // came in.
    if (!context)
        return false;
    SlideShowJob job;
    job.settings = CreateSlideShowSettings();
    job.flags = context;
    // The burn state is a member of this page, so the page must live as long as the job uses it.
    job.burn = &burnState;
    job.pageWindow = overlayWindow;
    const std::vector<NString> files = WizardChosenFiles();
    const bool ok = CreateSlideShowVideo(job, outputName, files, error);
    // Recorded after a failed run as well as a successful one.
    context->lastOutput = outputName;
    return ok;
}

bool RunCreateSlideShowWizard()
{
    // The pages keep a plain pointer to the context. Declared before them, it is destroyed after
    // them.
    CCreateSlideShow context;
    CreateSlideShowPage2Dlg page2;
    CreateSlideShowPage3Dlg page3;
    page2.SetUserData(&context);
    page3.SetUserData(&context);
    NWinApp* app = NGetWinApp();
    // Without an application object the title is empty and the wizard still runs.
    const NString title = app ? app->GetLanguage().GetText(kSection, u"Title", true) : NString();
    RunToolWizard(title, false, false, false, false, false, false, &page2, kSlideShowPageResource, &page3,
                  kWizardRunPageResource);
    // The result does not tell how the wizard ended: it is true after a cancelled run too.
    return true;
}
