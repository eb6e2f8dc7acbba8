// The media files and skin pages of the settings dialog.
#include "settings/SettingsPages.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/DialogTexts.h"
#include "base/LanguageTexts.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Ini.h"
#include "platform/kernel/WStr.h"
#include "platform/winapi.h"
#include "settings/CheckedFormat.h"
#include "settings/PageHelpers.h"
#include "settings/SettingsHost.h"
#include "ui/DpiHelpers.h"
#include "ui/NButton.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
#include "image/NImage.h"

#include <algorithm>

namespace
{
using settingspages::PageText;

// Ties a check box to the setting it edits through a pointer to member, so that OnInitDialog and
// OnOK can walk the same table, one reading the settings and the other writing them.
struct MediaBox
{
    int id;
    int AppSettingsRecord::*setting;
};
// The order matters: boxes[i] belongs to row i, and OnCommand reaches the gamma box, 1054, as
// boxes[4]. Moving that row means changing the index there too.
constexpr MediaBox kMediaBoxes[Settings_MediaFilesDlg::kBoxCount] = {
    {1050, &AppSettingsRecord::VideoAutoPlay},
    {1052, &AppSettingsRecord::VideoMuteAudio},
    {1057, &AppSettingsRecord::ImageRAWDecodeJPG},
    {1056, &AppSettingsRecord::ImageRotateJPGBasedOnExif},
    {1054, &AppSettingsRecord::ImageAdjustGammaAtLoadTime},
    {1055, &AppSettingsRecord::AudioAutoPlay},
};
} // namespace

// ---- media files ----

Settings_MediaFilesDlg::Settings_MediaFilesDlg(HWND parent) : SettingsPage(373, parent, u"TOC_70") {}

void Settings_MediaFilesDlg::ApplyLanguageTexts() { ApplyMediaDlgTexts(hwnd); }

namespace
{
// Items 0 and 1 are the video pair, items 2 and 3 the audio pair. In each pair the first stands
// for the value 1 and the second for 0, as CheckPair and OnOK expect.
constexpr int kMediaItems[] = {1010, 1011, 1008, 1009};
constexpr int kMediaGroups[] = {1153, 1154, 1155};

// The pair's items checked for the values 1 and 0; another value checks neither.
void CheckPair(NRadioItem& next, NRadioItem& loop, int value)
{
    next.SetCheck(value == 1);
    loop.SetCheck(value == 0);
    InvalidateRect(next.GetHwnd(), nullptr, TRUE);
    InvalidateRect(loop.GetHwnd(), nullptr, TRUE);
}
} // namespace

void Settings_MediaFilesDlg::ShowGamma()
{
    // A slider step is a tenth: position 22 is shown as "2.20", and the range 0 to 50 set in
    // OnInitDialog gives "0.00" to "5.00".
    const LRESULT position = SendMessageW(gamma.GetHwnd(), TBM_GETPOS, 0, 0);
    SetDlgItemTextW(hwnd, 1168, FormatChecked(u"%0.2f", u"%0.2f", {static_cast<double>(position) / 10.0}));
}

BOOL Settings_MediaFilesDlg::OnInitDialog()
{
    SettingsPage::OnInitDialog();
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i].AttachDlgItem(kMediaGroups[i], this);
    // Just the value 1 shows as checked. Another value shows as unchecked, and OnOK then stores 0
    // for it unless the user checks the box.
    for (size_t i = 0; i < boxes.size(); ++i)
        boxes[i].AttachDlgCheckBox(kMediaBoxes[i].id, this, AppSettings.*kMediaBoxes[i].setting == 1 ? 1 : 0);
    for (size_t i = 0; i < items.size(); ++i)
        items[i].AttachDlgCheckBox(kMediaItems[i], this, 0);
    CheckPair(items[0], items[1], AppSettings.VideoActionWhenFinished);
    CheckPair(items[2], items[3], AppSettings.AudioActionWhenFinished);
    decoder.AttachDlgItem(1066, this);
    // OnOK stores the selected row's index as the setting, so the order of the texts in the
    // language file is part of what the number means.
    FillComboFromLanguage(decoder.GetHwnd(), u"Dlg_Media", u"Video_DecoderCBX", AppSettings.VideoPreferedDecoder);
    gamma.AttachDlgItem(1074, this);
    // The range comes before the position because a slider limits a new position to the range it
    // has at that moment.
    SendMessageW(gamma.GetHwnd(), TBM_SETRANGE, TRUE, MAKELPARAM(0, 50));
    SendMessageW(gamma.GetHwnd(), TBM_SETPOS, TRUE, AppSettings.ImageAdjustGammaAtLoadTimeGamma);
    SendMessageW(gamma.GetHwnd(), TBM_SETTICFREQ, 1, 0);
    ::EnableWindow(gamma.GetHwnd(), AppSettings.ImageAdjustGammaAtLoadTime == 1);
    // TBM_SETPOS sends no WM_HSCROLL, so the text for the starting position has to be written
    // here.
    ShowGamma();
    return TRUE;
}

LRESULT Settings_MediaFilesDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A high word of 0 is BN_CLICKED for a button. The clicks handled here still go on to the base
    // page afterwards.
    if (HIWORD(wParam) == 0)
    {
        switch (LOWORD(wParam))
        {
        case 1010: CheckPair(items[0], items[1], 1); break;
        case 1011: CheckPair(items[0], items[1], 0); break;
        case 1008: CheckPair(items[2], items[3], 1); break;
        case 1009: CheckPair(items[2], items[3], 0); break;
        // boxes[4] is the row of 1054 in kMediaBoxes. A disabled slider keeps its position.
        case 1054: ::EnableWindow(gamma.GetHwnd(), boxes[4].GetCheck()); break;
        default: break;
        }
    }
    return SettingsPage::OnCommand(wParam, lParam);
}

INT_PTR Settings_MediaFilesDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages can arrive before OnInitDialog has attached the slider, hence the test of its
    // handle. The position is read from the slider itself, not from wParam.
    if (message == WM_HSCROLL && gamma.GetHwnd())
        ShowGamma();
    return SettingsPage::DialogProc(window, message, wParam, lParam);
}

BOOL Settings_MediaFilesDlg::OnOK()
{
    for (size_t i = 0; i < boxes.size(); ++i)
        AppSettings.*kMediaBoxes[i].setting = boxes[i].GetCheck() ? 1 : 0;
    // With neither item checked the setting is left alone: a stored 2 checks neither in
    // OnInitDialog and is still 2 after OK if the user touched nothing.
    if (items[0].GetCheck())
        AppSettings.VideoActionWhenFinished = 1;
    else if (items[1].GetCheck())
        AppSettings.VideoActionWhenFinished = 0;
    if (items[2].GetCheck())
        AppSettings.AudioActionWhenFinished = 1;
    else if (items[3].GetCheck())
        AppSettings.AudioActionWhenFinished = 0;
    const LRESULT selected = SendMessageW(decoder.GetHwnd(), CB_GETCURSEL, 0, 0);
    // CB_ERR means that no row is selected; the test keeps that -1 out of the setting.
    if (selected != CB_ERR)
        AppSettings.VideoPreferedDecoder = static_cast<int>(selected);
    // Stored in slider steps, so 22 stands for 2.2, and also while the slider is disabled, which
    // keeps the value for when the box is checked again.
    AppSettings.ImageAdjustGammaAtLoadTimeGamma = static_cast<int>(SendMessageW(gamma.GetHwnd(), TBM_GETPOS, 0, 0));
    EndDialog(1);
    return 1;
}

// ---- skin ----

namespace
{
// Counts the terminator, so a skin name on this page has at most 127 characters.
constexpr int kSkinNameUnits = 128;

// Gives an empty string when there is no application object; FindSkins then returns an empty list
// instead of searching from the root.
NString SkinFolder()
{
    WCHAR folder[MAX_PATH] = {};
    if (NWinApp* app = NGetWinApp())
        app->GetSkin()->GetSkinFolder(folder, MAX_PATH);
    return NString(folder);
}

// The skins are the folders below the skin folder, but for the online-services library's.
std::vector<NString> FindSkins()
{
    std::vector<NString> names;
    NString pattern = SkinFolder();
    if (pattern.IsEmpty())
        return names;
    pattern += u"/*.*";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
    {
        // The leading dot covers "." and ".." as well as hidden folders.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || found.cFileName[0] == u'.' ||
            lstrcmpiW(found.cFileName, u"cubra_inet") == 0)
            continue;
        WCHAR name[kSkinNameUnits] = {};
        u16ncpy(name, kSkinNameUnits, found.cFileName);
        names.emplace_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}
} // namespace

Settings_SkinDlg::Settings_SkinDlg(HWND parent) : SettingsPage(374, parent, u"TOC_66") {}

Settings_SkinDlg::~Settings_SkinDlg()
{
    // The page owns the bitmap that DrawPreview last gave to the picture control.
    if (preview)
        DeleteObject(preview);
}

void Settings_SkinDlg::ApplyLanguageTexts() { ApplySkinDlgTexts(hwnd); }

// Returns one entry for each combo box row, in row order. A name too long for the buffer becomes
// an empty string, so the indexes still match the rows.
std::vector<NString> Settings_SkinDlg::ListedSkins()
{
    std::vector<NString> names;
    const LRESULT count = SendMessageW(list.GetHwnd(), CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
    {
        WCHAR name[kSkinNameUnits] = {};
        // CB_GETLBTEXT takes no buffer size, so the length is asked first. It excludes the
        // terminator: 127 fits, 128 does not.
        if (SendMessageW(list.GetHwnd(), CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) < kSkinNameUnits)
            SendMessageW(list.GetHwnd(), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
        names.emplace_back(name);
    }
    return names;
}

// An empty result means no selection or a name too long for the buffer; DrawPreview and OnOK both
// take it as nothing chosen.
NString Settings_SkinDlg::SelectedName()
{
    const LRESULT selected = SendMessageW(list.GetHwnd(), CB_GETCURSEL, 0, 0);
    WCHAR name[kSkinNameUnits] = {};
    if (selected != CB_ERR && SendMessageW(list.GetHwnd(), CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0) < kSkinNameUnits)
        SendMessageW(list.GetHwnd(), CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(name));
    return NString(name);
}

BOOL Settings_SkinDlg::OnInitDialog()
{
    SettingsPage::OnInitDialog();
    // OnOK overwrites the setting before it decides whether the skin changed, so the name at
    // opening is kept for that comparison.
    shownSkin = AppSettings.SkinName;
    group.AttachDlgItem(1119, this);
    list.AttachDlgItem(1066, this);
    for (const NString& name : FindSkins())
    {
        const LRESULT at = SendMessageW(list.GetHwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.operator const WCHAR*()));
        // The row comes from CB_ADDSTRING because a sorted combo box may insert anywhere; a
        // negative value is a failed insertion.
        if (at >= 0 && name.CompareNoCase(AppSettings.SkinName) == 0)
            SendMessageW(list.GetHwnd(), CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    // The preview is drawn once the page is up.
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(1066, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list.GetHwnd()));
    return TRUE;
}

// Loads the selected skin into a local NSkin, paints a sample into a memory bitmap, hands that to
// the picture control and then fills in the name and author. If nothing is selected or the skin
// does not load, the earlier picture and text stay.
void Settings_SkinDlg::DrawPreview()
{
    const NString name = SelectedName();
    HWND picture = GetDlgItem(hwnd, 1128);
    if (!picture || name.IsEmpty())
        return;
    NSkin skin;
    if (!skin.LoadSkin(name))
        return;
    const int w = ScaleByDpi(660), h = ScaleByDpi(350);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC, since a bitmap compatible with a fresh memory DC would be
    // monochrome.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    if (!dc || !bitmap)
    {
        if (dc)
            DeleteDC(dc);
        if (bitmap)
            DeleteObject(bitmap);
        return;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HBRUSH back = CreateSolidBrush(skin.GetSkinColor(u"AppWindowBackColor"));
    RECT all{0, 0, w, h};
    FillRect(dc, &all, back);
    DeleteObject(back);
    NImage picturePreview;
    // Left edge of the samples. At a scale of 1 it is 100 without a preview picture and 300 beside
    // one 200 pixels wide.
    int x = ScaleByDpi(100);
    if (skin.LoadSkinJpegImage(picturePreview, u"Preview", false) && picturePreview.width > 0)
    {
        picturePreview.Blit(dc, 15, 15, SRCCOPY);
        x += picturePreview.width;
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    // If the font could not be created, the DC's default font is used and there is nothing to
    // restore later.
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    SetTextColor(dc, skin.GetSkinColor(u"AppEditTextColor"));
    RECT edit{x, ScaleByDpi(20), ScaleByDpi(500), ScaleByDpi(20) + 50};
    const NString editText = PageText(u"Dlg_Skin", u"EditTextColor");
    DrawTextW(dc, editText, -1, &edit, flags);
    SetTextColor(dc, skin.GetSkinColor(u"AppStaticTextColor"));
    RECT label{x, 100, ScaleByDpi(500), 190};
    const NString staticText = PageText(u"Dlg_Skin", u"StaticTextColor");
    DrawTextW(dc, staticText, -1, &label, flags);
    const NString buttonText = PageText(u"Dlg_Skin", u"ButtonText");
    // DrawSkinButton takes a button window, so a real one is created for the drawing and destroyed
    // straight after.
    HWND button = CreateWindowExW(0, u"Button", buttonText, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, 200,
                                  ScaleByDpi(150), 50, hwnd, nullptr, nullptr, nullptr);
    if (button)
    {
        RECT face{0, 0, ScaleByDpi(150), 50};
        // Moves the origin so that the face rectangle, which starts at 0,0, lands at x,200 in the
        // bitmap; it is reset before further use.
        SetViewportOrgEx(dc, x, 200, nullptr);
        skin.DrawSkinButton(button, dc, 0, face, kButtonNoIcon, false);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        DestroyWindow(button);
    }
    if (oldFont)
        SelectObject(dc, oldFont);
    if (font)
        DeleteObject(font);
    // The bitmap must leave the DC before the DC is deleted and the control receives it.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    // STM_SETIMAGE returns the image shown before, which the control does not free. Without the
    // deletion below, each change of selection would leak a bitmap.
    const auto before = reinterpret_cast<HBITMAP>(
        SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    if (before && before != bitmap)
        DeleteObject(before);
    preview = bitmap;

    WCHAR ini[MAX_PATH] = {};
    skin.GetSkinIniPath(ini, MAX_PATH);
    WCHAR skinName[kSkinNameUnits] = {}, author[kSkinNameUnits] = {};
    GetPrivateProfileStringW(u"Skin", u"Name", u"", skinName, kSkinNameUnits, ini);
    GetPrivateProfileStringW(u"Skin", u"Author", u"", author, kSkinNameUnits, ini);
    const NString nameLabel = PageText(u"Dlg_Skin", u"SkinName");
    const NString authorLabel = PageText(u"Dlg_Skin", u"SkinAuthor");
    NString info = FormatChecked(u"%s %s\r\n%s %s", u"%s %s\r\n%s %s",
                                 {nameLabel.operator const WCHAR*(), skinName, authorLabel.operator const WCHAR*(), author});
    // Limits the label to 259 characters, long names and translated captions included.
    if (info.GetLength() > 259)
        info = info.Left(259);
    SetDlgItemTextW(hwnd, 1160, info);
    skin.UnloadSkin();
}

LRESULT Settings_SkinDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == 1066)
    {
        // Reached both by the user's choice and by the message OnInitDialog posts.
        DrawPreview();
        return 0;
    }
    return SettingsPage::OnCommand(wParam, lParam);
}

INT_PTR Settings_SkinDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SettingsPage::DialogProc(window, message, wParam, lParam);
}

BOOL Settings_SkinDlg::OnOK()
{
    const NString chosen = SelectedName();
    if (!chosen.IsEmpty())
    {
        AppSettings.SkinName = chosen;
        // A name that differs only in case is stored but does not make the host load the skin
        // again.
        if (chosen.CompareNoCase(shownSkin) != 0)
        {
            if (SettingsHost* host = GetSettingsHost())
                host->ApplySkin(chosen);
        }
    }
    EndDialog(1);
    return 1;
}
