// The welcome wizard and its language, welcome, associations and browser-style pages.
#include "settings/WelcomeWizard.h"

#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/DialogTexts.h"
#include "base/NLanguage.h"
#include "base/NRegistry.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/WStr.h"
#include "settings/FileAssociations.h"
#include "settings/LanguageList.h"
#include "settings/SettingsHost.h"
#include "settings/WelcomeImportPage.h"
#include "ui/DpiHelpers.h"
#include "ui/NDialogWizard.h"

#include <vector>

namespace
{
constexpr int kWelcomeWizardResource = 388;
constexpr int kWelcomePageArea = 1337, kWelcomeCaption = 1338;
constexpr int kWelcomeGroupBox = 1113;
constexpr int kWelcomeHelpButton = 9;
constexpr int kWelcomeText = 1257;
constexpr int kWelcomeLanguageList = 1089;
// The first radio button's id; the others follow without gaps, since the pages get the choice by
// subtraction: id 1009 is choice 1.
constexpr int kWelcomeFirstChoice = 1008;
constexpr int kClassicPicture = 1454, kModernPicture = 1455;
constexpr int kClassicPictureResource = 521, kModernPictureResource = 522;
constexpr UINT kCommandRefreshBrowser = 40107;
// Values stored in AppSettings.BrowserStyle. They are not the positions of the choices on the
// page, so OnOK translates between the two.
constexpr int kBrowserStyleModern = 5, kBrowserStyleClassic = 6;
constexpr int kWelcomeFontPoints = 11;

// Stands in for ApplyFileAssociations while it is set; null means the real function is used.
FileAssociationApplier g_applier = nullptr;

// The wizard's texts in the current language. The two lists are indexed by the page's position in
// the wizard, not by the number in its class name.
struct WizardCaptions
{
    NString title;
    std::vector<NString> titles, subtitles;

    // A page beyond the language's lists gets empty texts.
    const WCHAR* Title(size_t page) const { return Item(titles, page); }
    const WCHAR* Subtitle(size_t page) const { return Item(subtitles, page); }
    // Never answers null, so callers can pass the result straight on. The pointer leads into the
    // list's own string and is good only while the captions live unchanged.
    static const WCHAR* Item(const std::vector<NString>& list, size_t page)
    {
        const WCHAR* text = page < list.size() ? static_cast<const WCHAR*>(list[page]) : nullptr;
        return text ? text : u"";
    }
};

// Reads from the language loaded at the moment of the call, so RetitleWizard gets new texts by
// calling it again. Without the application object all texts stay empty.
WizardCaptions ReadCaptions()
{
    WizardCaptions captions;
    if (NAppServices* app = NGetApp())
    {
        const NLanguage& language = app->GetLanguage();
        language.GetTextList(u"WelcomeWizardCaptions", u"Titles", captions.titles);
        language.GetTextList(u"WelcomeWizardCaptions", u"SubTitles", captions.subtitles);
        captions.title = language.GetText(u"WelcomeWizardCaptions", u"Title", true);
    }
    return captions;
}

// Turns the chosen item on and the others off.
template <size_t N> void CheckOnly(std::array<NRadioItem, N>& items, size_t chosen)
{
    // Every item is set, not just the old and the new one, so exactly one stays checked whatever
    // the state before. An index beyond the array would clear them all.
    for (size_t i = 0; i < N; ++i)
    {
        items[i].SetCheck(i == chosen);
        if (items[i].GetHwnd())
            InvalidateRect(items[i].GetHwnd(), nullptr, TRUE);
    }
}

// The position of the first checked item, or -1 when there is none; callers must allow for that.
template <size_t N> int CheckedItem(const std::array<NRadioItem, N>& items)
{
    for (size_t i = 0; i < N; ++i)
        if (items[i].GetCheck())
            return static_cast<int>(i);
    return -1;
}
} // namespace

void SetFileAssociationApplierForTesting(FileAssociationApplier applier)
{
    g_applier = applier;
}

void StopShowingWelcomeWizard()
{
    // Changed both in memory and in the registry, so the running program and the stored settings
    // agree.
    AppSettings.GeneralShowWelcomeWizard = 0;
    NRegistry registry(HKEY_CURRENT_USER);
    registry.WriteInt(kSettingsKeyPath, u"GeneralShowWelcomeWizard", 0);
    // At once on disk: a program that ends abnormally afterwards must not greet the user again.
    RegFlushKey(HKEY_CURRENT_USER);
}

// Builds the pages, runs the wizard modally and answers true only when it ends with OK. The wizard
// is given pointers to the pages, which are locals here and so live until DoModal has returned.
bool RunWelcomeWizard()
{
    const WizardCaptions captions = ReadCaptions();
    NDialogWizard wizard(kWelcomeWizardResource, MainHwnd);
    wizard.SetTitle(captions.title);
    wizard.SetControlIds(kWelcomeCaption, kWelcomePageArea);
    WelcomeWizard_Page3Dlg language(MainHwnd);
    WelcomeWizard_Page1Dlg welcome(MainHwnd);
    WelcomeWizard_Page2Dlg associations(MainHwnd);
    WelcomeWizard_Page4Dlg import(MainHwnd);
    WelcomeWizard_Page5Dlg browserStyle(MainHwnd);
    // The order shown to the user. A page's position here also picks its title and subtitle, so
    // moving a page means moving its texts in the language's lists too: position 0 is the language
    // page, although its class is Page3.
    const std::pair<NDialog*, int> pages[] = {{&language, WelcomeWizard_Page3Dlg::kResource},
                                              {&welcome, WelcomeWizard_Page1Dlg::kResource},
                                              {&associations, WelcomeWizard_Page2Dlg::kResource},
                                              {&import, WelcomeWizard_Page4Dlg::kResource},
                                              {&browserStyle, WelcomeWizard_Page5Dlg::kResource}};
    for (size_t i = 0; i < std::size(pages); ++i)
        wizard.AddPage(pages[i].first, captions.Title(i), captions.Subtitle(i), pages[i].second);
    return wizard.DoModal() == IDOK;
}

// ---- shared by the pages ----

WelcomeWizardPage::WelcomeWizardPage(int resourceId, HWND parent) : NDialog(resourceId, parent) {}

// Derived pages call this first, then attach their own controls. The group box is attached only if
// it holds no window yet, which fits the detaching in OnDestroy.
BOOL WelcomeWizardPage::OnInitDialog()
{
    LoadBackgroundImage(u"WizardBack", true, false);
    if (!group.GetHwnd())
        group.AttachDlgItem(kWelcomeGroupBox, this);
    return TRUE;
}

// Leaving the wizard is taken as an answer as well: it is not shown again at the next start.
BOOL WelcomeWizardPage::OnCancel()
{
    StopShowingWelcomeWizard();
    return 1;
}

// Accepts without storing anything; pages with a choice to store override it.
BOOL WelcomeWizardPage::OnOK()
{
    return 1;
}

// Derived pages with resources of their own call this from their OnDestroy.
void WelcomeWizardPage::OnDestroy()
{
    if (group.GetHwnd())
        group.Detach();
    NDialog::OnDestroy();
}

// ---- welcome ----

WelcomeWizard_Page1Dlg::WelcomeWizard_Page1Dlg(HWND parent) : WelcomeWizardPage(kResource, parent) {}

void WelcomeWizard_Page1Dlg::ApplyLanguageTexts() { ApplyWelcomeWizardPage1DlgTexts(hwnd); }

BOOL WelcomeWizard_Page1Dlg::OnInitDialog()
{
    WelcomeWizardPage::OnInitDialog();
    // Help has nothing to show in the welcome wizard.
    if (HWND wizard = GetParent(hwnd))
        ::EnableWindow(GetDlgItem(wizard, kWelcomeHelpButton), FALSE);
    // The structure must carry its size before the call. Of the message font only the typeface and
    // its character set matter; height, slant, weight and quality are replaced below.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW face = metrics.lfMessageFont;
    face.lfHeight = FontHeightFromPoints(kWelcomeFontPoints);
    face.lfItalic = TRUE;
    face.lfWeight = FW_NORMAL;
    face.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    // Made once and kept in the member, since the text control uses the font without owning it.
    if (!font)
        font = CreateFontIndirectW(&face);
    if (font)
        SendDlgItemMessageW(hwnd, kWelcomeText, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return TRUE;
}

// The font is deleted here because WM_SETFONT does not pass ownership to the control. Setting it
// to null lets the next OnInitDialog make a new one and prevents a second deletion.
void WelcomeWizard_Page1Dlg::OnDestroy()
{
    WelcomeWizardPage::OnDestroy();
    if (font)
        DeleteObject(font);
    font = nullptr;
}

// ---- file associations ----

WelcomeWizard_Page2Dlg::WelcomeWizard_Page2Dlg(HWND parent) : WelcomeWizardPage(kResource, parent) {}

void WelcomeWizard_Page2Dlg::ApplyLanguageTexts() { ApplyWelcomeWizardPage2DlgTexts(hwnd); }

BOOL WelcomeWizard_Page2Dlg::OnInitDialog()
{
    WelcomeWizardPage::OnInitDialog();
    for (size_t i = 0; i < choices.size(); ++i)
        if (!choices[i].GetHwnd())
            choices[i].AttachDlgCheckBox(kWelcomeFirstChoice + static_cast<int>(i), this, 0);
    // The first choice is preselected, so a user who just goes on gets the associations of case 0
    // in OnOK.
    Choose(0);
    initialised = true;
    return TRUE;
}

void WelcomeWizard_Page2Dlg::Choose(int index)
{
    CheckOnly(choices, static_cast<size_t>(index));
}

LRESULT WelcomeWizard_Page2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // A high word of 0 is a button click. The upper bound is exclusive: with ids from 1008, a page
    // of two choices would accept 1008 and 1009. Before initialisation has finished, clicks are
    // ignored.
    if (initialised && HIWORD(wParam) == 0 && id >= kWelcomeFirstChoice && id < kWelcomeFirstChoice + static_cast<int>(choices.size()))
        Choose(id - kWelcomeFirstChoice);
    return WelcomeWizardPage::OnCommand(wParam, lParam);
}

BOOL WelcomeWizard_Page2Dlg::OnOK()
{
    // The associations are changed only here, when the page is accepted, not when a choice is
    // clicked.
    const FileAssociationApplier apply = g_applier ? g_applier : ApplyFileAssociations;
    // The first two choices differ only in the second and third flag. Any other choice, or none at
    // all, leaves the associations as they are.
    switch (CheckedItem(choices))
    {
    case 0: apply(nullptr, nullptr, nullptr, nullptr, 1, 1, 1, 0, 1); break;
    case 1: apply(nullptr, nullptr, nullptr, nullptr, 1, 0, 0, 0, 1); break;
    default: break;
    }
    return 1;
}

// ---- language ----

WelcomeWizard_Page3Dlg::WelcomeWizard_Page3Dlg(HWND parent) : WelcomeWizardPage(kResource, parent) {}

void WelcomeWizard_Page3Dlg::ApplyLanguageTexts() { ApplyWelcomeWizardPage3DlgTexts(hwnd); }

BOOL WelcomeWizard_Page3Dlg::OnInitDialog()
{
    WelcomeWizardPage::OnInitDialog();
    // A code too short to name a language file is the program's own language.
    if (u16len(AppSettings.GeneralLanguageFile) < 4)
        u16ncpy(AppSettings.GeneralLanguageFile, kSettingsLanguageUnits, u"en-us");
    // Compared without regard to case. Either of the two Chinese codes makes the last argument of
    // the list's set-up false.
    const bool chinese = lstrcmpiW(AppSettings.GeneralLanguageFile, u"zh-cn") == 0 ||
                         lstrcmpiW(AppSettings.GeneralLanguageFile, u"zh-tw") == 0;
    SetUpLanguageList(GetDlgItem(hwnd, kWelcomeLanguageList), !chinese);
    return TRUE;
}

LRESULT WelcomeWizard_Page3Dlg::OnNotify(WPARAM wParam, LPARAM lParam)
{
    // An answer of 1 tells the list that the drawing was dealt with here; other notifications go
    // on to the base class.
    if (DrawLanguageListItem(hwnd, lParam))
        return 1;
    return WelcomeWizardPage::OnNotify(wParam, lParam);
}

void WelcomeWizard_Page3Dlg::RetitleWizard()
{
    // The page's parent window should be the wizard. If it is not, the cast gives null and no text
    // is changed.
    auto* wizard = dynamic_cast<NDialogWizard*>(FromHandle(GetParent(hwnd)));
    if (!wizard)
        return;
    // Must run after the new language is loaded, since it reads the captions from the current one.
    const WizardCaptions captions = ReadCaptions();
    wizard->SetTitle(captions.title);
    // The window already exists, so its title bar is set directly as well as the stored title.
    SetWindowTextW(wizard->GetHwnd(), captions.title);
    wizard->ApplyLanguageTexts();
    for (int i = 0; i < wizard->PageCount(); ++i)
        wizard->SetPageTexts(i, captions.Title(static_cast<size_t>(i)), captions.Subtitle(static_cast<size_t>(i)));
    // A page may have no window yet; only existing ones need repainting to show the new language.
    for (int i = 0; i < wizard->PageCount(); ++i)
        if (HWND page = wizard->GetPageWindow(i))
            InvalidateRect(page, nullptr, TRUE);
}

BOOL WelcomeWizard_Page3Dlg::OnOK()
{
    SettingsHost* host = GetSettingsHost();
    NString code;
    // The language counts as changed only when a row is selected and its code differs by more than
    // case. Otherwise nothing is stored and the host just opens the browser again.
    if (SelectedLanguageCode(GetDlgItem(hwnd, kWelcomeLanguageList), code) &&
        code.CompareNoCase(AppSettings.GeneralLanguageFile) != 0)
    {
        // Stored before ApplyLanguage is called, because the host takes the language to load from
        // the settings.
        u16ncpy(AppSettings.GeneralLanguageFile, kSettingsLanguageUnits, code);
        // The host loads the language and rebuilds the main window, whose browser opens again.
        if (host)
            host->ApplyLanguage();
        // Last of the three steps: earlier, the wizard would be given its texts in the old
        // language again.
        RetitleWizard();
    }
    else if (host)
        host->ReopenBrowser();
    return 1;
}

// ---- browser style ----

WelcomeWizard_Page5Dlg::WelcomeWizard_Page5Dlg(HWND parent) : WelcomeWizardPage(kResource, parent) {}

void WelcomeWizard_Page5Dlg::ApplyLanguageTexts() { ApplyWelcomeWizardPage5DlgTexts(hwnd); }

// Puts a scaled copy of a PNG resource into a picture control. If the resource cannot be loaded,
// the control keeps what it shows.
void WelcomeWizard_Page5Dlg::ShowPicture(int control, int resource)
{
    NImage picture;
    if (LoadImageFromResource(&picture, GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource), u"PNG") != 0)
        return;
    // Scaled before the copy is made, so the control gets the bitmap in its final size.
    picture.ScaleToDpi(true);
    // The control keeps a copy: the picture's own bitmap stays selected into its DC.
    picture.DeselectBitmap();
    HBITMAP copy = static_cast<HBITMAP>(CopyImage(picture.bitmap, IMAGE_BITMAP, 0, 0, 0));
    // Selected again after copying, so the picture is back in its usual state when it is destroyed
    // at the end of the method.
    picture.SelectBitmap();
    // The message returns the bitmap the control showed before. It is no longer used by then and
    // has to be deleted here, unless it is the very one just set.
    const auto old = reinterpret_cast<HBITMAP>(
        SendDlgItemMessageW(hwnd, control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(copy)));
    if (old && old != copy)
        DeleteObject(old);
}

BOOL WelcomeWizard_Page5Dlg::OnInitDialog()
{
    WelcomeWizardPage::OnInitDialog();
    for (size_t i = 0; i < choices.size(); ++i)
        if (!choices[i].GetHwnd())
            choices[i].AttachDlgCheckBox(kWelcomeFirstChoice + static_cast<int>(i), this, 0);
    // The first choice is preselected; OnOK stores it as the classic style.
    Choose(0);
    ShowPicture(kClassicPicture, kClassicPictureResource);
    ShowPicture(kModernPicture, kModernPictureResource);
    initialised = true;
    return TRUE;
}

void WelcomeWizard_Page5Dlg::Choose(int index)
{
    CheckOnly(choices, static_cast<size_t>(index));
}

LRESULT WelcomeWizard_Page5Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Same rule as on the associations page: the id's distance from 1008 is the choice, and clicks
    // count only once the page is set up.
    if (initialised && HIWORD(wParam) == 0 && id >= kWelcomeFirstChoice && id < kWelcomeFirstChoice + static_cast<int>(choices.size()))
        Choose(id - kWelcomeFirstChoice);
    return WelcomeWizardPage::OnCommand(wParam, lParam);
}

BOOL WelcomeWizard_Page5Dlg::OnOK()
{
    // Choice 1 stores 5, the modern style. Choice 0 stores 6, and so does the -1 for no checked
    // item.
    AppSettings.BrowserStyle = CheckedItem(choices) == 1 ? kBrowserStyleModern : kBrowserStyleClassic;
    // Posted, not sent: the main window refreshes its browser when its message is fetched, after
    // this method has returned and with the new style already in the settings.
    PostMessageW(MainHwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
    return 1;
}

void WelcomeWizard_Page5Dlg::OnDestroy()
{
    // Setting a null image takes the bitmap out of the control and returns it for deletion. This
    // must come before the base class call, while the controls can still be reached.
    for (int control : {kClassicPicture, kModernPicture})
        if (auto old = reinterpret_cast<HBITMAP>(SendDlgItemMessageW(hwnd, control, STM_SETIMAGE, IMAGE_BITMAP, 0)))
            DeleteObject(old);
    WelcomeWizardPage::OnDestroy();
}
