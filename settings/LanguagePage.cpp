// The language page of the settings dialog: the installed language files with their flags.
#include "settings/SettingsPages.h"

#include "base/AppSettings.h"
#include "base/DialogTexts.h"
#include "platform/kernel/WStr.h"
#include "platform/winapi.h"
#include "settings/LanguageList.h"
#include "settings/SettingsHost.h"

namespace
{
constexpr int kLanguagePageList = 1089;
} // namespace

Settings_LanguageDlg::Settings_LanguageDlg(HWND parent) : SettingsPage(380, parent, u"TOC_72") {}

void Settings_LanguageDlg::ApplyLanguageTexts() { ApplyLanguageDlgTexts(hwnd); }

BOOL Settings_LanguageDlg::OnInitDialog()
{
    SettingsPage::OnInitDialog();
    SetUpLanguageList(GetDlgItem(hwnd, kLanguagePageList), false);
    return TRUE;
}

LRESULT Settings_LanguageDlg::OnNotify(WPARAM wParam, LPARAM lParam)
{
    // A notification the list has answered stops here with 1; the base page sees only the others.
    if (DrawLanguageListItem(hwnd, lParam))
        return 1;
    return SettingsPage::OnNotify(wParam, lParam);
}

BOOL Settings_LanguageDlg::OnOK()
{
    NString code;
    // Without a usable selection the setting stays as it was, and a code that differs only in
    // case, such as "EN" against "en", counts as the same language.
    if (SelectedLanguageCode(GetDlgItem(hwnd, kLanguagePageList), code) && code.CompareNoCase(AppSettings.GeneralLanguageFile) != 0)
    {
        // ApplyLanguage is handed no code, so the setting has to hold the new one before the call.
        u16ncpy(AppSettings.GeneralLanguageFile, kSettingsLanguageUnits, code);
        if (SettingsHost* host = GetSettingsHost())
            host->ApplyLanguage();
    }
    EndDialog(1);
    return 1;
}
