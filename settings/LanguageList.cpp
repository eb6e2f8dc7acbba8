// The list of installed languages with their flags.
#include "settings/LanguageList.h"

#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/NLanguage.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/WStr.h"
#include "platform/user/Resources.h"
#include "settings/CheckedFormat.h"
#include "ui/NSkin.h"

#include <vector>

namespace
{
constexpr int kLanguageListControl = 1089;
// Counts the terminating null, so a cell holds at most 259 units and SelectedLanguageCode can read
// it back whole into a buffer of this size.
constexpr int kLanguageCellUnits = 260;

NString LanguageProgramFolder()
{
    NAppServices* app = NGetApp();
    return app ? app->GetProgramFolder() : NString(u"");
}

// A text cut to what the list's cells hold.
NString BoundedCell(const NString& text)
{
    // A text of 259 units passes unchanged; one of 260 is cut to 259.
    return text.GetLength() < kLanguageCellUnits ? text : text.Left(kLanguageCellUnits - 1);
}

void SetLanguageCell(HWND list, int row, int column, const WCHAR* text)
{
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<WCHAR*>(text);
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void AddLanguageColumns(HWND list)
{
    std::vector<NString> headers;
    if (NAppServices* app = NGetApp())
        app->GetLanguage().GetTextList(u"Dlg_Language", u"ListHeaders", headers);
    // The list runs from the comment column back to the name; three items leave out the comment.
    if (headers.size() == 3)
        headers.insert(headers.begin(), NString(u"Comment"));
    // Exactly four headers, whatever the language file gives: missing ones become empty, surplus
    // ones are dropped. The width loop in FillLanguageRows counts on four columns.
    headers.resize(4);
    for (size_t i = 0; i < headers.size(); ++i)
    {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = i == 0 ? 105 - GetSystemMetrics(SM_CXVSCROLL) : 100;
        column.pszText = const_cast<WCHAR*>(headers[i].operator const WCHAR*());
        // Each insert at position 0 pushes the earlier columns right, so headers[0], the comment,
        // ends as column 3 and headers[3] as column 0.
        SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    }
}

// The flag beside the program, whatever folder the program is showing; the unknown flag when the
// language has none.
HBITMAP LoadLanguageFlag(const NString& folder, const NString& code)
{
    NString flag = folder + u"/Flags/" + code + u".bmp";
    // Loaded at 16 by 16, the size of the image list's cells. The caller owns the bitmap and must
    // delete it; the result is null when the unknown flag cannot be loaded either.
    auto bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, flag, IMAGE_BITMAP, 16, 16, LR_LOADFROMFILE));
    if (!bitmap)
    {
        flag = folder + u"/Flags/unknown.bmp";
        bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, flag, IMAGE_BITMAP, 16, 16, LR_LOADFROMFILE));
    }
    return bitmap;
}

void FillLanguageRows(HWND list)
{
    // A language object of its own: loading every language in turn does not touch the one the
    // program displays.
    NLanguage languages;
    NString folder = LanguageProgramFolder();
    languages.Init(NString(folder + u"/lang"), u"TVQ", u"parovex");
    // A copy, so the loop does not depend on what Load does to the object's own list.
    const std::vector<NString> codes = languages.availableCodes;
    HIMAGELIST flags = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, static_cast<int>(codes.size()), 0);
    for (size_t i = 0; i < codes.size(); ++i)
    {
        languages.Load(codes[i]);
        const NString name = languages.GetText(u"Header", u"LanguageName", false);
        const NString local = languages.GetText(u"Header", u"LanguageNameLocal", false);
        // The header texts are arguments, never the format: a file's texts are outside input.
        const NString title = BoundedCell(FormatChecked(u"%s (%s)", u"%s (%s)", {name.operator const WCHAR*(), local.operator const WCHAR*()}));
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<WCHAR*>(title.operator const WCHAR*());
        item.iImage = static_cast<int>(i);
        // The control returns the place where the item landed, and the later cells use that number
        // instead of i. A negative result means that nothing was inserted, so the language is
        // skipped.
        const int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (row < 0)
            continue;
        // The temporary text lives until the call returns, and the control has copied it by then.
        SetLanguageCell(list, row, 1, BoundedCell(languages.GetText(u"Header", u"Author", false)));
        SetLanguageCell(list, row, 2, BoundedCell(languages.code));
        SetLanguageCell(list, row, 3, BoundedCell(languages.GetText(u"Header", u"Comment", false)));
        // The saved language is matched without regard to case, so a setting of "EN" finds "en".
        if (languages.code.CompareNoCase(AppSettings.GeneralLanguageFile) == 0)
        {
            LVITEMW state{};
            // Both bits are needed: SelectedLanguageCode looks for a row that is selected and
            // focused.
            state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
            SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        }
        HBITMAP bitmap = LoadLanguageFlag(folder, codes[i]);
        if (bitmap && flags)
            ImageList_Add(flags, bitmap, nullptr);
        // ImageList_Add copies the pixels, so the bitmap can be deleted in the same pass.
        if (bitmap)
            DeleteObject(bitmap);
    }
    languages.Reset();
    if (flags)
    {
        // The list view takes over the new image list and returns the one it held, which nobody
        // else would free; it is destroyed unless it is the same handle.
        const auto before = reinterpret_cast<HIMAGELIST>(
            SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(flags)));
        if (before && before != flags)
            ImageList_Destroy(before);
    }
    // Automatic width measures the cell texts, so it has to follow the inserting of all rows.
    for (int column = 0; column < 4; ++column)
        SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE);
}
} // namespace

void SetUpLanguageList(HWND list, bool gridLines)
{
    // Columns come before rows, because the cell texts of columns 1 to 3 need their columns.
    AddLanguageColumns(list);
    // The style value is also the mask, so passing false for gridLines leaves an existing grid
    // setting as it is.
    const DWORD style = LVS_EX_FULLROWSELECT | (gridLines ? LVS_EX_GRIDLINES : 0);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, style, style);
    const COLORREF back = SkinColour(u"AppWindowBackColor");
    SendMessageW(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(SkinColour(u"AppStaticTextColor")));
    FillLanguageRows(list);
}

// True means that the notification was handled and its result stored in DWLP_MSGRESULT; false
// leaves it to the caller.
bool DrawLanguageListItem(HWND dialog, LPARAM notification)
{
    const auto* header = reinterpret_cast<const NMHDR*>(notification);
    if (!header || header->idFrom != kLanguageListControl || header->code != NM_CUSTOMDRAW)
        return false;
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(notification);
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
    {
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, CDRF_NOTIFYITEMDRAW);
        return true;
    }
    if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT)
        return false;
    const COLORREF text = SkinColour(u"AppStaticTextColor"), back = SkinColour(u"AppWindowBackColor");
    // At the item stage dwItemSpec is the row index. The selection is asked from the control
    // itself, not taken from uItemState.
    const bool selected = SendMessageW(header->hwndFrom, LVM_GETITEMSTATE, draw->nmcd.dwItemSpec, LVIS_SELECTED) != 0;
    draw->clrText = selected ? back : text;
    draw->clrTextBk = selected ? text : back;
    draw->nmcd.uItemState &= ~CDIS_SELECTED;
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, CDRF_NEWFONT);
    return true;
}

bool SelectedLanguageCode(HWND list, NString& code)
{
    // Starting from -1 searches from the first row. With no selected and focused row the function
    // returns false and leaves code untouched.
    const int row = static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED | LVNI_FOCUSED));
    if (row < 0)
        return false;
    WCHAR text[kLanguageCellUnits] = {};
    LVITEMW item{};
    // Column 2 is where FillLanguageRows wrote the language code.
    item.iSubItem = 2;
    item.pszText = text;
    item.cchTextMax = kLanguageCellUnits;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    // The limit includes the terminating null, so a code of exactly kSettingsLanguageUnits units
    // is refused rather than cut to a different code.
    if (u16len(text) >= kSettingsLanguageUnits)
        return false;
    code = text;
    return true;
}
