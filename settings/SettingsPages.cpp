// The general, viewer, view-style and quick-fix tools pages, and what every page shares.
#include "settings/SettingsPages.h"

#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/DialogTexts.h"
#include "base/LanguageTexts.h"
#include "base/NLanguage.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/winapi.h"
#include "settings/PageHelpers.h"
#include "settings/SettingsHost.h"
#include "ui/NMessageBox.h"

namespace
{
using settingspages::IsClick;
using settingspages::kCommandRefreshFolder;
using settingspages::PageText;

// Holds the behaviour the settings pages share (help, background, closing and the registered host)
// and four pages built on it. The pages load their controls from the global AppSettings record in
// OnInitDialog and write them back in OnOK, walking tables that pair control ids with record
// fields. The general page also remembers some values it loaded and compares them on OK to decide
// whether the main window is rebuilt or the folder reloaded. Some changes do not wait for OK: the
// background colour, the view-style choices and both resets take effect at once, and OnCancel does
// not take them back.
constexpr int kHelpCommand = 9;

// The general page's boxes in the order they are stored; the drag-and-drop box is inverted.
struct GeneralBox
{
    int id;
    int AppSettingsRecord::*setting;
    // Set when a tick means 0 in the record; loading and storing both have to honour it.
    bool inverted = false;
};
// Row i belongs to boxes[i]. The array size is fixed by kBoxCount, so a table with fewer rows
// still compiles but leaves null member pointers that the loops would use. Change the count and
// the rows together.
const GeneralBox kGeneralBoxes[Settings_GeneralDlg::kBoxCount] = {
    {1044, &AppSettingsRecord::GeneralAlwaysOnTop},
    {1047, &AppSettingsRecord::GeneralMinimizeToSysTray},
    {1075, &AppSettingsRecord::GeneralUseOnlyOneInstance},
    {1045, &AppSettingsRecord::GeneralModernAppMenu},
    {1038, &AppSettingsRecord::GeneralViewImages},
    {1039, &AppSettingsRecord::GeneralPlayVideos},
    {1040, &AppSettingsRecord::GeneralPlayMusic},
    {1046, &AppSettingsRecord::GeneralShowHiddenFolders},
    {1043, &AppSettingsRecord::GeneralShowHiddenFiles},
    {1041, &AppSettingsRecord::PrivacyNoRecentlyOpenedList},
    {1042, &AppSettingsRecord::PrivacyNoBrowsedDirsList},
    {1049, &AppSettingsRecord::PrivacyEmptyCacheOnExit},
    {1053, &AppSettingsRecord::PrivacyDisableScreenCapture},
    {1050, &AppSettingsRecord::GeneralCrashReportingEnabled},
    {1048, &AppSettingsRecord::GeneralShowDragDropDialog, true},
};
constexpr int kGeneralGroups[] = {1145, 1076, 1077, 1082, 1080, 1081};
// The settings whose change reloads the folder.
int AppSettingsRecord::*const kFilterSettings[] = {
    &AppSettingsRecord::GeneralViewImages, &AppSettingsRecord::GeneralPlayVideos,
    &AppSettingsRecord::GeneralPlayMusic, &AppSettingsRecord::GeneralShowHiddenFiles,
    &AppSettingsRecord::GeneralShowHiddenFolders};

struct ViewerBox
{
    int id;
    int AppSettingsRecord::*setting;
};
// As in the general page, the rows must fill kBoxCount. OnCommand reads boxes[7] as box 1085, so
// that row has to keep its place.
const ViewerBox kViewerBoxes[Settings_ViewerDlg::kBoxCount] = {
    {1083, &AppSettingsRecord::ViewerIntelligentWindowPosition},
    {1084, &AppSettingsRecord::ViewerIntelligentWindowResize},
    {1082, &AppSettingsRecord::ViewerWrapAround},
    {1086, &AppSettingsRecord::ViewerMouseWheelIsNextPrev},
    {1087, &AppSettingsRecord::ViewerUseTranstionEffect},
    {1088, &AppSettingsRecord::ViewerShowPrevNextPreviews},
    {1091, &AppSettingsRecord::ViewerShowMiniaturesBar},
    {1085, &AppSettingsRecord::ViewerUseBackgroundColorInsteadOfSkinColor},
    {1089, &AppSettingsRecord::Viewer3DHardwareAccelerationSmoothResample},
    {1090, &AppSettingsRecord::ViewerDualViewAfterAction},
};
constexpr int kViewerGroups[] = {1094, 1093, 1133, 1134, 1135};
constexpr int kUseColourBox = 1085;
constexpr int kColourButton = 1047;
constexpr int kAccelerationList = 1066;

// The view-style items column by column (viewer, browser, presentation), fit modes 1 to 5.
constexpr int kViewStyleItems[3][5] = {
    {1037, 1040, 1042, 1053, 1057}, {1064, 1075, 1046, 1048, 1081}, {1052, 1038, 1084, 1051, 1039}};
// The column index is shared with kViewStyleItems, so both tables must list viewer, browser and
// presentation in the same order.
int AppSettingsRecord::*const kViewStyleColumns[3] = {&AppSettingsRecord::ViewStyleViewer,
                                                       &AppSettingsRecord::ViewStyleBrowser,
                                                       &AppSettingsRecord::ViewStylePresentation};
} // namespace

// ---- every page ----

namespace
{
// A plain pointer that is not owned here. It is null until a host is registered, so callers test
// it before use.
SettingsHost* registeredHost = nullptr;
}

SettingsHost* GetSettingsHost() { return registeredHost; }

// Handing back the former host lets a caller restore it afterwards; passing null leaves no host
// registered.
SettingsHost* SetSettingsHost(SettingsHost* host)
{
    SettingsHost* before = registeredHost;
    registeredHost = host;
    return before;
}

SettingsPage::SettingsPage(int resourceId, HWND parent, const WCHAR* topic)
    : NDialog(resourceId, parent), helpTopic(topic)
{
}

// The fallback for the pages' own handlers: they pass on commands they do not know, which is how
// the help button works on pages that never mention it. Without a host the command is swallowed.
LRESULT SettingsPage::OnCommand(WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) == kHelpCommand)
    {
        if (SettingsHost* host = GetSettingsHost())
            host->OpenHelpTopic(helpTopic);
    }
    return 0;
}

// Pages call this first from their own OnInitDialog, then attach their controls.
BOOL SettingsPage::OnInitDialog()
{
    LoadBackgroundImage(u"SettingsBack", true, false);
    return TRUE;
}

BOOL SettingsPage::OnCancel()
{
    EndDialog(0);
    return 1;
}

// Closes with result 1 and stores nothing. Pages with values of their own override it and call
// EndDialog themselves.
BOOL SettingsPage::OnOK()
{
    EndDialog(1);
    return 1;
}

// ---- general ----

Settings_GeneralDlg::Settings_GeneralDlg(HWND parent) : SettingsPage(369, parent, u"TOC_67") {}

void Settings_GeneralDlg::ApplyLanguageTexts() { ApplyGeneralDlgTexts(hwnd); }

// Runs once when the page opens and again after a factory reset, so the attach calls are guarded
// by a handle check; a control already attached just has its state refreshed.
BOOL Settings_GeneralDlg::OnInitDialog()
{
    SettingsPage::OnInitDialog();
    for (size_t i = 0; i < groups.size(); ++i)
        if (!groups[i].GetHwnd())
            groups[i].AttachDlgItem(kGeneralGroups[i], this);
    for (int i = 0; i < kBoxCount; ++i)
    {
        const GeneralBox& box = kGeneralBoxes[i];
        const int value = AppSettings.*box.setting;
        // Anything but the expected value shows as unticked: a normal box needs 1, the inverted
        // one 0. A drag-and-drop setting of 0 therefore appears ticked.
        const bool checked = box.inverted ? value == 0 : value == 1;
        // A second run (after a factory reset) only shows the reloaded values.
        if (boxes[i].GetHwnd())
        {
            boxes[i].SetCheck(checked);
            // Asks for a repaint so the refreshed state becomes visible.
            InvalidateRect(boxes[i].GetHwnd(), nullptr, TRUE);
        }
        else
            boxes[i].AttachDlgCheckBox(box.id, this, checked ? 1 : 0);
    }
    if (!resetDefaults.GetHwnd())
        resetDefaults.AttachDlgButton(1051, this, 8);
    if (!resetIntroWindows.GetHwnd())
        resetIntroWindows.AttachDlgButton(1052, this, 8);
    // The value OnOK compares with to see whether the menu style has changed.
    shownModernMenu = AppSettings.GeneralModernAppMenu;
    // Same order as kFilterSettings, because OnOK compares the two index by index.
    for (size_t i = 0; i < shownFilter.size(); ++i)
        shownFilter[i] = AppSettings.*kFilterSettings[i];
    return TRUE;
}

// Returns true for Yes alone, so closing the question in another way counts as a refusal.
bool Settings_GeneralDlg::Confirm(const WCHAR* captionKey, const WCHAR* messageKey)
{
    // Both texts are held in locals so they outlive the message box that is built from them.
    const NString caption = PageText(u"Dlg_General", captionKey);
    const NString message = PageText(u"Dlg_General", messageKey);
    NMessageBox box(2, caption, message, MainHwnd, u"DlgBackground");
    return box.Show() == IDYES;
}

// Turns the introduction, start-up, tool-help and legal notices back on so they are shown again.
void Settings_GeneralDlg::ResetIntroWindows()
{
    AppSettings.IntroWindowWelcomeShow = 1;
    AppSettings.IntroWindowFullscreenWelcomeShow = 1;
    AppSettings.GeneralShowStartUpScreen = 1;
    AppSettings.EditQuickFixToolsShowHelpWindowSelect = 1;
    AppSettings.EditQuickFixToolsShowHelpWindowClone = 1;
    AppSettings.EditQuickFixToolsShowHelpWindowRedEye = 1;
    AppSettings.EditQuickFixToolsShowHelpWindowEraser = 1;
    AppSettings.UploadShowLegalInfo = 1;
    // The whole record, with every change made so far, is written now.
    SaveSettings(true);
}

// The two reset ids are matched before the click test, so their other notifications end here with
// 0 instead of reaching the base class.
LRESULT Settings_GeneralDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam))
    {
    case 1051:
        if (IsClick(wParam) && Confirm(u"FactoryDefaults", u"ResetDefaultsYesNo"))
        {
            ResetSettings();
            // Loads the controls again from the reset record. Without this the old ticks would
            // stay on screen and OnOK would write them back over the defaults.
            OnInitDialog();
        }
        return 0;
    case 1052:
        if (IsClick(wParam) && Confirm(u"ResetIntroWindows", u"ResetIntroWindowsYesNo"))
            ResetIntroWindows();
        return 0;
    default:
        return SettingsPage::OnCommand(wParam, lParam);
    }
}

BOOL Settings_GeneralDlg::OnOK()
{
    // The boxes are stored first because the steps below read the new values from the record.
    for (int i = 0; i < kBoxCount; ++i)
    {
        const bool checked = boxes[i].GetCheck();
        // The bool becomes 1 or 0. A ticked drag-and-drop box stores 0, which the loading code
        // reads as ticked again.
        AppSettings.*kGeneralBoxes[i].setting = kGeneralBoxes[i].inverted ? !checked : checked;
    }
    if (MainHwnd)
        SetWindowDisplayAffinity(MainHwnd, AppSettings.PrivacyDisableScreenCapture ? WDA_EXCLUDEFROMCAPTURE : WDA_NONE);
    // Rebuilding the main window is costly, so it happens when the menu style differs from the
    // remembered one and a host is there to do it.
    if (AppSettings.GeneralModernAppMenu != shownModernMenu)
    {
        if (SettingsHost* host = GetSettingsHost())
            host->RebuildMainWindow();
    }
    bool filterChanged = false;
    // The comparison binds tighter than |=, so one differing setting is enough and later equal
    // ones cannot clear the flag.
    for (size_t i = 0; i < shownFilter.size(); ++i)
        filterChanged |= AppSettings.*kFilterSettings[i] != shownFilter[i];
    // Several changed filters lead to one refresh. It is posted, not sent, so OnOK goes on to
    // close the page without waiting for the folder to load.
    if (filterChanged && MainHwnd)
        PostMessageW(MainHwnd, WM_COMMAND, kCommandRefreshFolder, 0);
    EndDialog(1);
    return 1;
}

// ---- viewer ----

Settings_ViewerDlg::Settings_ViewerDlg(HWND parent) : SettingsPage(370, parent, u"TOC_68") {}

void Settings_ViewerDlg::ApplyLanguageTexts() { ApplyViewerDlgTexts(hwnd); }

// Attaches the controls and sets them from the record. The colour button is usable from the start
// only if the background colour option is on, the same rule OnCommand applies on later clicks.
BOOL Settings_ViewerDlg::OnInitDialog()
{
    SettingsPage::OnInitDialog();
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i].AttachDlgItem(kViewerGroups[i], this);
    for (int i = 0; i < kBoxCount; ++i)
        boxes[i].AttachDlgCheckBox(kViewerBoxes[i].id, this, AppSettings.*kViewerBoxes[i].setting == 1 ? 1 : 0);
    colourButton.AttachDlgButton(kColourButton, this, kButtonNoIcon);
    // The swatch shows the stored colour even while the button is disabled.
    colourButton.SetSwatchColour(static_cast<COLORREF>(AppSettings.ViewerClrBackground));
    ::EnableWindow(colourButton.GetHwnd(), AppSettings.ViewerUseBackgroundColorInsteadOfSkinColor != 0);
    acceleration.AttachDlgItem(kAccelerationList, this);
    FillComboFromLanguage(acceleration.GetHwnd(), u"Dlg_Viewer", u"3DHardwareAccelerationCBX",
                          AppSettings.Viewer3DHardwareAcceleration);
    return TRUE;
}

void Settings_ViewerDlg::ChooseBackgroundColour()
{
    // Static so that the custom colours mixed in the picker are still there the next time it opens
    // during this run.
    static COLORREF customColours[16] = {};
    CHOOSECOLORW choose{};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = hwnd;
    choose.rgbResult = static_cast<COLORREF>(AppSettings.ViewerClrBackground);
    choose.lpCustColors = customColours;
    // CC_RGBINIT makes the picker start from rgbResult, here the current colour; without it that
    // value would be ignored.
    choose.Flags = CC_RGBINIT | CC_FULLOPEN;
    // The chosen colour is kept at once, even if the dialog is cancelled later.
    if (ChooseColorW(&choose))
        AppSettings.ViewerClrBackground = static_cast<int>(choose.rgbResult);
    // Runs after a cancelled picker as well, where it sets the same colour again.
    colourButton.SetSwatchColour(static_cast<COLORREF>(AppSettings.ViewerClrBackground));
    InvalidateRect(colourButton.GetHwnd(), nullptr, TRUE);
}

LRESULT Settings_ViewerDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam))
    {
    case kUseColourBox:
        if (IsClick(wParam))
            ::EnableWindow(colourButton.GetHwnd(), boxes[7].GetCheck());
        return 0;
    case kColourButton:
        if (IsClick(wParam))
            ChooseBackgroundColour();
        return 0;
    default:
        return SettingsPage::OnCommand(wParam, lParam);
    }
}

BOOL Settings_ViewerDlg::OnOK()
{
    // The background colour is missing here because ChooseBackgroundColour has already stored it.
    for (int i = 0; i < kBoxCount; ++i)
        AppSettings.*kViewerBoxes[i].setting = boxes[i].GetCheck() ? 1 : 0;
    const LRESULT selected = SendMessageW(acceleration.GetHwnd(), CB_GETCURSEL, 0, 0);
    // CB_ERR means nothing is selected; the old setting then stays instead of becoming -1.
    if (selected != CB_ERR)
        AppSettings.Viewer3DHardwareAcceleration = static_cast<int>(selected);
    EndDialog(1);
    return 1;
}

// ---- view style ----

Settings_ViewStyleDlg::Settings_ViewStyleDlg(HWND parent) : SettingsPage(375, parent, u"TOC_66") {}

void Settings_ViewStyleDlg::ApplyLanguageTexts() { ApplyViewStyleDlgTexts(hwnd); }

// Makes the radio items match the record. Modes count from 1 and positions from 0, so mode 4 in
// the browser column ticks items[1 * 5 + 3], which is items[8]. A mode outside 1 to 5 leaves its
// column with nothing ticked.
void Settings_ViewStyleDlg::CheckCurrentItems()
{
    for (int column = 0; column < 3; ++column)
    {
        const int mode = AppSettings.*kViewStyleColumns[column];
        for (int fit = 0; fit < 5; ++fit)
        {
            NRadioItem& item = items[column * 5 + fit];
            item.SetCheck(mode == fit + 1);
            InvalidateRect(item.GetHwnd(), nullptr, TRUE);
        }
    }
}

// The items are attached unticked and CheckCurrentItems then ticks the stored ones, so the rule
// for choosing them stays in one place.
BOOL Settings_ViewStyleDlg::OnInitDialog()
{
    SettingsPage::OnInitDialog();
    group.AttachDlgItem(1175, this);
    for (int column = 0; column < 3; ++column)
        for (int fit = 0; fit < 5; ++fit)
            items[column * 5 + fit].AttachDlgCheckBox(kViewStyleItems[column][fit], this, 0);
    CheckCurrentItems();
    return TRUE;
}

LRESULT Settings_ViewStyleDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A high word of 0 is BN_CLICKED for a button. Other notifications skip the search and go
    // straight to the base class.
    if (HIWORD(wParam) == 0)
    {
        // The id alone identifies column and fit: a click on 1048 is column 1, position 3, and
        // stores mode 4 for the browser. An id outside the table changes no setting, and the
        // redraw simply repeats the current state.
        const int id = LOWORD(wParam);
        for (int column = 0; column < 3; ++column)
            for (int fit = 0; fit < 5; ++fit)
                if (kViewStyleItems[column][fit] == id)
                    AppSettings.*kViewStyleColumns[column] = fit + 1;
        // The page makes each column's items exclusive itself.
        CheckCurrentItems();
    }
    // Clicks are passed on too, since the help button is handled in the base class.
    return SettingsPage::OnCommand(wParam, lParam);
}

BOOL Settings_ViewStyleDlg::OnOK()
{
    // The first ticked item of a column decides its mode. A column with none ticked keeps its
    // stored value, so a mode outside 1 to 5 survives OK.
    for (int column = 0; column < 3; ++column)
        for (int fit = 0; fit < 5; ++fit)
            if (items[column * 5 + fit].GetCheck())
            {
                AppSettings.*kViewStyleColumns[column] = fit + 1;
                break;
            }
    EndDialog(1);
    return 1;
}

// ---- quick-fix tools ----

Settings_EditQuickFixToolsDlg::Settings_EditQuickFixToolsDlg(HWND parent) : SettingsPage(377, parent, u"TOC_66") {}

void Settings_EditQuickFixToolsDlg::ApplyLanguageTexts() { ApplyEditQuickFixToolsDlgTexts(hwnd); }

BOOL Settings_EditQuickFixToolsDlg::OnInitDialog()
{
    SettingsPage::OnInitDialog();
    group.AttachDlgItem(310, this);
    // As with the other boxes, just a stored 1 counts as ticked.
    arrowScroll.AttachDlgCheckBox(1088, this, AppSettings.EditQuickFixToolsScrollUseArrowScroll == 1 ? 1 : 0);
    return TRUE;
}

BOOL Settings_EditQuickFixToolsDlg::OnOK()
{
    // The page's single value goes into the record before the page closes.
    AppSettings.EditQuickFixToolsScrollUseArrowScroll = arrowScroll.GetCheck() ? 1 : 0;
    EndDialog(1);
    return 1;
}
