// The calendar wizard's options page, its run page and the personal-days dialog.
#include "tools/creative/CreativePages.h"

#include "base/AppSettings.h"
#include "base/DialogTexts.h"
#include "base/LanguageTexts.h"
#include "base/ProgressOverlay.h"
#include "effects/CColorPicker.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/shell/ShellExecute.h"
#include "tools/creative/CreativeSupport.h"
#include "tools/creative/PersonalDays.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/NWinApp.h"
#include "ui/Overlays.h"

#include <algorithm>

namespace
{
// The position in these three arrays is the style number that is stored in the settings, so the
// radio button, the picture control and the picture resource of a style must share one index.
constexpr int kStyleRadios[] = {1010, 1011, 1012, 1013};
constexpr int kStylePictures[] = {1312, 1313, 1107, 1108};
constexpr int kStylePictureResources[] = {333, 335, 334, 466};
constexpr int kTitleFontLabel = 1203, kTextFontLabel = 1204;
constexpr int kYearEdit = 1039, kDpiEdit = 1040, kMonthCombo = 1066;
constexpr int kShadowCheck = 1061, kSundayCheck = 1062;
// The same order is used by colourButtons, by the colours array in OnInitDialog and by the indexes
// in OnCommand.
constexpr int kColourButtons[] = {1052, 1048, 1050, 1053}; // title, days, lines, holidays
constexpr int kPersonalList = 1089, kPersonalText = 1038, kPersonalDate = 1233;

// Falls back to 96 when there is no screen context or it reports no usable value, so that callers
// can divide by the result.
int ScreenDpiY()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// cbSize must be set before the call, as the system checks it to learn which version of the
// structure it is given.
LOGFONTW MenuFont()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    return metrics.lfMenuFont;
}

// The cast is unchecked: the page's user data must be a CCreateCalendar or null, and RunJob tests
// for null.
CCreateCalendar* CalendarOf(NDialog& page)
{
    return static_cast<CCreateCalendar*>(page.GetUserData());
}

const WCHAR* LanguageCode()
{
    return AppSettings.GeneralLanguageFile;
}
} // namespace

// The order of the wizard's list is kept, and with it which picture lands on which month. Without
// a list the result is empty.
std::vector<NString> WizardChosenFiles()
{
    std::vector<NString> files;
    if (const WizardFileList* list = GetToolWizardHost().files)
        for (const FileEntry& entry : list->entries)
            files.emplace_back(entry.Path);
    return files;
}

void ShowCalendarFontNames(HWND page)
{
    CalendarSettings& s = CreateCalendarSettings();
    // References into the shared settings, so the loop below changes the stored font and point
    // size and not only the labels.
    struct
    {
        LOGFONTW& font;
        int& points;
        int label;
    } fonts[] = {{s.fontTitle, s.fontSizeTitle, kTitleFontLabel},
                 {s.fontText, s.fontSizeText, kTextFontLabel}};
    const int dpi = ScreenDpiY();
    for (auto& f : fonts)
    {
        if (f.font.lfFaceName[0] == 0)
        {
            f.font = MenuFont();
            f.font.lfHeight = f.points;
        }
        // Turns the pixel height into points: at 96 dpi a height of -32 gives -32 * 72 / 96 = -24,
        // shown as 24. The sign is dropped because Windows uses negative heights for character
        // height.
        f.points = std::abs(f.font.lfHeight * 72 / dpi);
        SetDlgItemTextW(page, f.label, FontLabel(f.font, f.points));
    }
}

void ShowCalendarStylePictures(HWND page)
{
    for (size_t i = 0; i < 4; ++i)
    {
        NImage picture;
        if (LoadImageFromResource(&picture, GetModuleHandleW(nullptr),
                                  MAKEINTRESOURCEW(kStylePictureResources[i]), u"PNG") == 0)
        {
            // Fitted into the picture control, which would otherwise grow to the picture.
            RECT box{};
            GetClientRect(GetDlgItem(page, kStylePictures[i]), &box);
            FlattenOnWhite(picture);
            // The smaller side of the control gives a square that fits inside it. At least 1 is
            // used, so a control without area does not ask for an empty picture.
            const int side = std::max(1, static_cast<int>(std::min(box.right, box.bottom)));
            picture.Resize(side, side, 9, false);
            picture.ConvertBitDepth(32, 0);
            ShowPictureInControl(page, kStylePictures[i], &picture);
        }
    }
}

CreateCalendarPage2Dlg::CreateCalendarPage2Dlg() : NDialog(kCalendarPageResource, nullptr) {}

void CreateCalendarPage2Dlg::ApplyLanguageTexts()
{
    ApplyCreateCalendarDlgTexts(hwnd);
}

BOOL CreateCalendarPage2Dlg::OnInitDialog()
{
    // Stays false until all controls are filled, so that OnCommand passes on whatever they send
    // meanwhile instead of acting on it.
    initialised = false;
    LoadBackgroundImage(u"WizardBack", true, false);
    // Reads the store each time the page is set up, so the controls show the saved state and not
    // leftovers in the shared object.
    LoadCreateCalendarSettings();
    const CalendarSettings& s = CreateCalendarSettings();
    for (int i = 0; i < 4; ++i)
        SetChecked(hwnd, kStyleRadios[i], s.style == i);
    SetChecked(hwnd, 1008, s.outputType == kCalendarOutputPdf);
    SetChecked(hwnd, 1009, s.outputType != kCalendarOutputPdf);
    SetChecked(hwnd, kShadowCheck, s.addDropShadow);
    SetChecked(hwnd, kSundayCheck, s.weekStartsOnSunday);
    SetDlgItemInt(hwnd, kYearEdit, static_cast<UINT>(s.year), FALSE);
    SetDlgItemInt(hwnd, kDpiEdit, static_cast<UINT>(s.dpi), FALSE);
    FillComboFromLanguage(GetDlgItem(hwnd, kMonthCombo), u"Dlg_CreateCalendar", u"Months",
                          s.startMonth >= 0 && s.startMonth < 12 ? s.startMonth : 0);
    const COLORREF colours[] = {s.colorTitle, s.colorDays, s.colorLines, s.colorHolidays};
    for (int i = 0; i < 4; ++i)
    {
        colourButtons[i].AttachDlgButton(kColourButtons[i], this, kButtonSwatch);
        colourButtons[i].SetSwatchColour(colours[i]);
    }
    ShowCalendarFontNames(hwnd);
    ShowCalendarStylePictures(hwnd);
    initialised = true;
    return TRUE;
}

void CreateCalendarPage2Dlg::ChooseFont(LOGFONTW& font)
{
    // The dialog works on a copy, so cancelling leaves the font as it was.
    LOGFONTW chosen = font;
    CHOOSEFONTW choice{};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = hwnd;
    choice.lpLogFont = &chosen;
    choice.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_FORCEFONTEXIST;
    if (ChooseFontW(&choice))
    {
        font = chosen;
        // Works out the point size from the new height and refreshes both labels.
        ShowCalendarFontNames(hwnd);
    }
}

// The colour is a reference into the shared settings. It changes only when the picker is
// confirmed, and reaches the store when the settings are next saved.
void CreateCalendarPage2Dlg::ChooseColour(NButton& button, COLORREF& colour)
{
    CColorPicker picker;
    ColorPickerInitRGB(picker, hwnd, colour);
    if (!RunColorPickerDlg(picker))
        return;
    colour = ColorPickerGetRGB(picker);
    button.SetSwatchColour(colour);
}

// Fonts and colours go into the shared settings as soon as they are picked, while the radio
// buttons, check boxes and number fields are read only in OnOK.
LRESULT CreateCalendarPage2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (!initialised || !IsButtonPress(wParam, lParam))
        return NDialog::OnCommand(wParam, lParam);
    CalendarSettings& s = CreateCalendarSettings();
    switch (LOWORD(wParam))
    {
    case 1047:
        ChooseFont(s.fontTitle);
        return 0;
    case 1051:
        ChooseFont(s.fontText);
        return 0;
    case 1052:
        ChooseColour(colourButtons[0], s.colorTitle);
        return 0;
    case 1048:
        ChooseColour(colourButtons[1], s.colorDays);
        return 0;
    case 1050:
        ChooseColour(colourButtons[2], s.colorLines);
        return 0;
    case 1053:
        ChooseColour(colourButtons[3], s.colorHolidays);
        return 0;
    case 1054:
        RunEditPersonalDaysDlg(hwnd);
        return 0;
    default:
        return NDialog::OnCommand(wParam, lParam);
    }
}

BOOL CreateCalendarPage2Dlg::OnOK()
{
    CalendarSettings& s = CreateCalendarSettings();
    // If no radio button is checked, the former style stays.
    for (int i = 0; i < 4; ++i)
        if (IsChecked(hwnd, kStyleRadios[i]))
            s.style = i;
    s.outputType = IsChecked(hwnd, 1008) ? kCalendarOutputPdf : kCalendarOutputPng;
    s.addDropShadow = IsChecked(hwnd, kShadowCheck);
    s.weekStartsOnSunday = IsChecked(hwnd, kSundayCheck);
    // Taken as typed and stored; a run keeps the resolution within its limits.
    s.year = static_cast<int>(GetDlgItemInt(hwnd, kYearEdit, nullptr, FALSE));
    // The cap is applied while the value is still unsigned: 3000000000 would turn negative as an
    // int, but becomes 1000000 here and is clamped again by the run. Text that is not a number
    // gives 0.
    s.dpi = static_cast<int>(std::min<UINT>(GetDlgItemInt(hwnd, kDpiEdit, nullptr, FALSE), 1000000));
    // Without a selection the message returns CB_ERR, which is -1 and falls back to 0. The index
    // counts from 0, as CreateCalendarPages expects.
    const LRESULT month = SendDlgItemMessageW(hwnd, kMonthCombo, CB_GETCURSEL, 0, 0);
    s.startMonth = month >= 0 && month < 12 ? static_cast<int>(month) : 0;
    SaveCreateCalendarSettings();
    return 1;
}

BOOL CreateCalendarPage3Dlg::OnInitDialog()
{
    // The extension follows the output type in the shared settings, which the options page's OnOK
    // has to have set before this page opens.
    SetOutput(u"Calendar", CreateCalendarSettings().outputType == kCalendarOutputPdf ? u"pdf" : u"png");
    return WizardRunPage::OnInitDialog();
}

bool CreateCalendarPage3Dlg::RunJob(HWND, NString& error)
{
    CCreateCalendar* context = CalendarOf(*this);
    if (!context)
        return false;
    // CreateCalendarPages takes its own copy of the settings, so messages handled during the run
    // cannot change the job halfway.
    const CalendarSettings& settings = CreateCalendarSettings();
    NWinApp* app = NGetWinApp();
    // The names must be filled before the job starts, since the job only hands the context on to
    // the drawing code. They depend on the first day of the week in the settings.
    FillCalendarNames(*context, settings, app ? &app->GetLanguage() : nullptr);
    const std::vector<NString> files = WizardChosenFiles();
    const CalendarProgress progress = [this, context](size_t index, size_t count, const WCHAR* path)
    {
        // A path means that a picture is about to be worked on; a null path means that one is
        // finished and only the bar moves.
        if (path)
            ShowFileProgress(path, static_cast<int>(index), static_cast<int>(count));
        else
            SetProgressOverlayValue(WizardProgressOverlay(), 0, static_cast<int>(count),
                                    static_cast<int>(index));
        // The job runs inside this call, so waiting messages are handled here. This gives a press
        // on a cancel button the chance to set the flag before the next line reads it.
        PumpMessages();
        return !context->CancelRequested;
    };
    // Starts empty because CreateCalendarPages keeps any text it is given and adds "Cancelled"
    // only to an empty one.
    NString detail;
    const bool ok = CreateCalendarPages(*context, settings, outputName, files, progress, detail);
    // The browser shows the PDF, or the first page written.
    if (settings.outputType != kCalendarOutputPdf && !context->outputFiles.empty())
        outputName = context->outputFiles.front();
    // A cancelled run may have written a PDF of its first pages, but only a complete one is
    // opened.
    if (ok && settings.outputType == kCalendarOutputPdf)
        ShellExecuteW(GetDesktopWindow(), u"open", outputName, nullptr, nullptr, SW_SHOWNORMAL);
    error = detail;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Personal days

EditPersonalDaysDlg::EditPersonalDaysDlg(HWND parent) : NDialog(kPersonalDaysResource, parent) {}

void EditPersonalDaysDlg::ApplyLanguageTexts()
{
    ApplyCreateCalendarPersonalDaysDlgTexts(hwnd);
}

// Adds the row for the entry at index, which must already be in the list of days. Row numbers and
// positions in that list have to stay equal, because the other methods use one as the other. The
// date goes into the first column and the text into the second.
void EditPersonalDaysDlg::InsertRow(size_t index)
{
    const PersonalDay& entry = CreateCalendarSettings().personalDays[index];
    NString label = PersonalDayLabel(entry.month, entry.day, LanguageCode());
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(index);
    // The message field is not const, but the control only reads it when inserting. The label
    // lives until the end of the method, so the pointer is valid while the message is handled.
    item.pszText = const_cast<WCHAR*>(static_cast<const WCHAR*>(label));
    SendDlgItemMessageW(hwnd, kPersonalList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    item.iSubItem = 1;
    item.pszText = const_cast<WCHAR*>(entry.text ? static_cast<const WCHAR*>(entry.text) : u"");
    SendDlgItemMessageW(hwnd, kPersonalList, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
}

void EditPersonalDaysDlg::FillList()
{
    SendDlgItemMessageW(hwnd, kPersonalList, LVM_DELETEALLITEMS, 0, 0);
    const size_t n = CreateCalendarSettings().personalDays.size();
    for (size_t i = 0; i < n; ++i)
        InsertRow(i);
    // Comes after the rows, as the automatic width is measured from their texts.
    SizeColumns();
}

void EditPersonalDaysDlg::SizeColumns()
{
    for (int column = 0; column < 2; ++column)
        SendDlgItemMessageW(hwnd, kPersonalList, LVM_SETCOLUMNWIDTH, column, LVSCW_AUTOSIZE);
}

// Searching from -1 starts at the top of the list. The result is the first selected row, or -1 if
// there is none.
int EditPersonalDaysDlg::SelectedRow() const
{
    return static_cast<int>(
        SendDlgItemMessageW(hwnd, kPersonalList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Takes only month and day from the date control, so an entry belongs to no particular year. The
// text is cut to the length that the settings can store.
PersonalDay EditPersonalDaysDlg::FromFields() const
{
    PersonalDay entry;
    SYSTEMTIME date{};
    SendDlgItemMessageW(hwnd, kPersonalDate, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
    entry.month = date.wMonth;
    entry.day = date.wDay;
    WCHAR text[kPersonalDayTextUnits + 1] = {};
    GetDlgItemTextW(hwnd, kPersonalText, text, kPersonalDayTextUnits + 1);
    entry.text = text;
    return entry;
}

BOOL EditPersonalDaysDlg::OnInitDialog()
{
    initialised = false;
    SendDlgItemMessageW(hwnd, kPersonalList, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT,
                        LVS_EX_FULLROWSELECT);
    for (int column = 0; column < 2; ++column)
    {
        LVCOLUMNW col{};
        col.mask = LVCF_WIDTH;
        col.cx = column == 0 ? 60 : 200;
        SendDlgItemMessageW(hwnd, kPersonalList, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&col));
    }
    // Stops typing at the length that FromFields reads and the loader accepts.
    SendDlgItemMessageW(hwnd, kPersonalText, EM_LIMITTEXT, kPersonalDayTextUnits, 0);
    FillList();
    ::EnableWindow(GetDlgItem(hwnd, 1051), FALSE);
    // Set last, so that notifications sent while the list is being filled go to the base class and
    // leave the update button disabled.
    initialised = true;
    return TRUE;
}

// Copies the selected entry into the edit fields and enables the update button only while a row is
// selected. Other messages go on to the base class.
INT_PTR EditPersonalDaysDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY && initialised && window == hwnd)
    {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == kPersonalList && header->code == LVN_ITEMCHANGED)
        {
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
            const auto& days = CreateCalendarSettings().personalDays;
            // An item number of -1 means that the change concerns all items, which is treated as
            // no selection.
            const int row = change->iItem >= 0 ? SelectedRow() : -1;
            // The bound is needed because the list control and the vector are changed one after
            // the other and may differ while a notification arrives.
            if (row >= 0 && static_cast<size_t>(row) < days.size())
            {
                SetDlgItemTextW(hwnd, kPersonalText, days[static_cast<size_t>(row)].text);
                SYSTEMTIME date{};
                // The date control needs a full date, so the calendar's year is lent to it, held
                // to 1601 at the least because Windows system times start there. A typed year of 0
                // becomes 1601. FromFields does not read the year back.
                date.wYear = static_cast<WORD>(std::clamp(CreateCalendarSettings().year, 1601, 9999));
                date.wMonth = static_cast<WORD>(std::clamp(days[static_cast<size_t>(row)].month, 1, 12));
                date.wDay = static_cast<WORD>(std::clamp(days[static_cast<size_t>(row)].day, 1, 31));
                SendDlgItemMessageW(hwnd, kPersonalDate, DTM_SETSYSTEMTIME, GDT_VALID,
                                    reinterpret_cast<LPARAM>(&date));
            }
            ::EnableWindow(GetDlgItem(hwnd, 1051), row >= 0 ? TRUE : FALSE);
            ::EnableWindow(GetDlgItem(hwnd, 1056), TRUE);
            return TRUE;
        }
    }
    return NDialog::DialogProc(window, message, wParam, lParam);
}

void EditPersonalDaysDlg::Import()
{
    WCHAR path[261] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd;
    // Pairs of a shown name and a pattern, each ended by a null, with one more null to close the
    // list.
    dialog.lpstrFilter = u"TXT (*.txt)\0*.txt\0\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = 260;
    dialog.Flags = OFN_ENABLESIZING | OFN_EXPLORER | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&dialog))
        return;
    // The rows are rebuilt only if the import reports success.
    if (ImportPersonalDays(path, CreateCalendarSettings().personalDays))
        FillList();
}

void EditPersonalDaysDlg::Export()
{
    // The buffer's content is the file name that the dialog suggests. Its size is one more than
    // nMaxFile.
    WCHAR path[261] = u"Calendar.txt";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd;
    dialog.lpstrFilter = u"TXT (*.txt)\0*.txt\0\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = 260;
    // Added by the dialog when the user types a name without an extension.
    dialog.lpstrDefExt = u"txt";
    dialog.Flags = OFN_ENABLESIZING | OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (GetSaveFileNameW(&dialog))
        ExportPersonalDays(path, CreateCalendarSettings().personalDays);
}

LRESULT EditPersonalDaysDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (!IsButtonPress(wParam, lParam))
        return NDialog::OnCommand(wParam, lParam);
    // The buttons change the shared list directly, not a copy. OK writes it to the store, but
    // leaving the dialog another way does not undo the changes in memory.
    auto& days = CreateCalendarSettings().personalDays;
    switch (LOWORD(wParam))
    {
    case 1056: // add
        // With the list full, the press does nothing, because saving would drop anything above the
        // limit.
        if (days.size() < kMaxPersonalDays)
        {
            // The vector comes first, as InsertRow reads the entry from it.
            days.push_back(FromFields());
            InsertRow(days.size() - 1);
            SizeColumns();
        }
        return 0;
    case 1051: // update
    {
        const int row = SelectedRow();
        if (row >= 0 && static_cast<size_t>(row) < days.size())
        {
            days[static_cast<size_t>(row)] = FromFields();
            // The row is taken out and built again at the same place, so InsertRow alone decides
            // how an entry is shown.
            SendDlgItemMessageW(hwnd, kPersonalList, LVM_DELETEITEM, row, 0);
            InsertRow(static_cast<size_t>(row));
            SizeColumns();
        }
        return 0;
    }
    case 1052: // remove the selected entry
    {
        const int row = SelectedRow();
        if (row >= 0 && static_cast<size_t>(row) < days.size())
        {
            SendDlgItemMessageW(hwnd, kPersonalList, LVM_DELETEITEM, row, 0);
            // Removing the same position from both keeps the row numbers in step with the vector.
            days.erase(days.begin() + row);
        }
        return 0;
    }
    case 1055:
        SendDlgItemMessageW(hwnd, kPersonalList, LVM_DELETEALLITEMS, 0, 0);
        days.clear();
        return 0;
    case 1053:
        Import();
        return 0;
    case 1054:
        Export();
        return 0;
    default:
        return NDialog::OnCommand(wParam, lParam);
    }
}

BOOL EditPersonalDaysDlg::OnOK()
{
    // Stores the whole settings object, so fonts and colours already picked on the options page
    // are saved with the personal days.
    SaveCreateCalendarSettings();
    return NDialog::OnOK();
}

bool RunEditPersonalDaysDlg(HWND parent)
{
    // The date control's window class has to be registered before the dialog is created, or
    // creating the dialog would fail.
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_DATE_CLASSES};
    InitCommonControlsEx(&classes);
    EditPersonalDaysDlg dialog(parent);
    return dialog.DoModal() == IDOK;
}
