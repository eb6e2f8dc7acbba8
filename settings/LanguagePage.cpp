// The language page of the settings dialog: the installed language files with their flags.
#include "settings/SettingsPages.h"

#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/DialogTexts.h"
#include "base/NLanguage.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/WStr.h"
#include "platform/user/Resources.h"
#include "platform/winapi.h"
#include "settings/CheckedFormat.h"
#include "settings/PageHelpers.h"
#include "settings/SettingsHost.h"
#include "ui/NSkin.h"

#include <vector>

namespace
{
using settingspages::PageText;

constexpr int kList = 1089;
constexpr int kTextUnits = 260;

NString ProgramFolder()
{
    NAppServices* app = NGetApp();
    return app ? app->GetProgramFolder() : NString(u"");
}

// A text cut to what the list's cells hold.
NString Bounded(const NString& text)
{
    return text.GetLength() < kTextUnits ? text : text.Left(kTextUnits - 1);
}

void SetCell(HWND list, int row, int column, const WCHAR* text)
{
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<WCHAR*>(text);
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}
} // namespace

Settings_LanguageDlg::Settings_LanguageDlg(HWND parent) : SettingsPage(380, parent, u"TOC_72") {}

void Settings_LanguageDlg::ApplyLanguageTexts() { ApplyLanguageDlgTexts(hwnd); }

void Settings_LanguageDlg::AddColumns()
{
    HWND list = GetDlgItem(hwnd, kList);
    std::vector<NString> headers;
    if (NAppServices* app = NGetApp())
        app->GetLanguage().GetTextList(u"Dlg_Language", u"ListHeaders", headers);
    // The list runs from the comment column back to the name; three items leave out the comment.
    if (headers.size() == 3)
        headers.insert(headers.begin(), NString(u"Comment"));
    headers.resize(4);
    for (size_t i = 0; i < headers.size(); ++i)
    {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = i == 0 ? 105 - GetSystemMetrics(SM_CXVSCROLL) : 100;
        column.pszText = const_cast<WCHAR*>(headers[i].operator const WCHAR*());
        SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    }
}

void Settings_LanguageDlg::FillRows()
{
    HWND list = GetDlgItem(hwnd, kList);
    NLanguage languages;
    NString folder = ProgramFolder();
    languages.Init(NString(folder + u"/lang"), u"TVQ", u"parovex");
    const std::vector<NString> codes = languages.availableCodes;
    HIMAGELIST flags = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, static_cast<int>(codes.size()), 0);
    for (size_t i = 0; i < codes.size(); ++i)
    {
        languages.Load(codes[i]);
        const NString name = languages.GetText(u"Header", u"LanguageName", false);
        const NString local = languages.GetText(u"Header", u"LanguageNameLocal", false);
        // The header texts are arguments, never the format: a file's texts are outside input.
        const NString title = Bounded(FormatChecked(u"%s (%s)", u"%s (%s)", {name.operator const WCHAR*(), local.operator const WCHAR*()}));
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<WCHAR*>(title.operator const WCHAR*());
        item.iImage = static_cast<int>(i);
        const int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (row < 0)
            continue;
        SetCell(list, row, 1, Bounded(languages.GetText(u"Header", u"Author", false)));
        SetCell(list, row, 2, Bounded(languages.code));
        SetCell(list, row, 3, Bounded(languages.GetText(u"Header", u"Comment", false)));
        if (languages.code.CompareNoCase(AppSettings.GeneralLanguageFile) == 0)
        {
            LVITEMW state{};
            state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
            SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        }
        // The flags lie beside the program, whatever folder the program is showing.
        NString flag = folder + u"/Flags/" + codes[i] + u".bmp";
        auto bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, flag, IMAGE_BITMAP, 16, 16, LR_LOADFROMFILE));
        if (!bitmap)
        {
            flag = folder + u"/Flags/unknown.bmp";
            bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, flag, IMAGE_BITMAP, 16, 16, LR_LOADFROMFILE));
        }
        if (bitmap && flags)
        {
            ImageList_Add(flags, bitmap, nullptr);
            DeleteObject(bitmap);
        }
    }
    languages.Reset();
    if (flags)
    {
        const auto before = reinterpret_cast<HIMAGELIST>(
            SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(flags)));
        if (before && before != flags)
            ImageList_Destroy(before);
    }
    for (int column = 0; column < 4; ++column)
        SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE);
}

BOOL Settings_LanguageDlg::OnInitDialog()
{
    SettingsPage::OnInitDialog();
    HWND list = GetDlgItem(hwnd, kList);
    AddColumns();
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const COLORREF back = SkinColour(u"AppWindowBackColor");
    SendMessageW(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(SkinColour(u"AppStaticTextColor")));
    FillRows();
    return TRUE;
}

LRESULT Settings_LanguageDlg::OnNotify(WPARAM wParam, LPARAM lParam)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == kList && header->code == NM_CUSTOMDRAW)
    {
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
            {
            SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, CDRF_NOTIFYITEMDRAW);
            return 1;
        }
        if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
        {
            const COLORREF text = SkinColour(u"AppStaticTextColor"), back = SkinColour(u"AppWindowBackColor");
            const bool selected = SendMessageW(header->hwndFrom, LVM_GETITEMSTATE, draw->nmcd.dwItemSpec, LVIS_SELECTED) != 0;
            draw->clrText = selected ? back : text;
            draw->clrTextBk = selected ? text : back;
            draw->nmcd.uItemState &= ~CDIS_SELECTED;
            SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, CDRF_NEWFONT);
            return 1;
        }
    }
    return SettingsPage::OnNotify(wParam, lParam);
}

BOOL Settings_LanguageDlg::OnOK()
{
    HWND list = GetDlgItem(hwnd, kList);
    const int row = static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED | LVNI_FOCUSED));
    if (row >= 0)
    {
        WCHAR code[kTextUnits] = {};
        LVITEMW item{};
        item.iSubItem = 2;
        item.pszText = code;
        item.cchTextMax = kTextUnits;
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        // A code longer than the setting holds names no file the program could load again.
        if (u16len(code) < kSettingsLanguageUnits && lstrcmpiW(code, AppSettings.GeneralLanguageFile) != 0)
        {
            u16ncpy(AppSettings.GeneralLanguageFile, kSettingsLanguageUnits, code);
            if (SettingsHost* host = GetSettingsHost())
                host->ApplyLanguage();
        }
    }
    EndDialog(1);
    return 1;
}
