/*
 * Gives the batch job its wizard pages. The options page gathers the output settings and builds a
 * command list, small modal dialogs edit the parameters of one command, and the run page starts
 * the job and lists what failed. One handler, owned by RunBatchProcessWizard, is handed to both
 * pages, so the list edited on the first is the list the second runs. Output settings travel
 * through the program-wide BatchSettings, loaded when the options page opens and stored on its OK,
 * before the run page reads them. Changes to the command list lead to a new preview, made by
 * applying that list to a shrunken copy of the first chosen file.
 */
#include "tools/batch/BatchPages.h"

#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/BrowseForFolder.h"
#include "base/DialogTexts.h"
#include "base/LanguageTexts.h"
#include "base/ProgressOverlay.h"
#include "fileops/MessageDialog.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/ImagePlugInHost.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/kernel/Utf.h"
#include "platform/shell/AutoComplete.h"
#include "platform/shell/KnownFolders.h"
#include "settings/CheckedFormat.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/DpiHelpers.h"
#include "ui/NBrowseForPNG.h"
#include "ui/NWinApp.h"
#include "ui/Overlays.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Falls back to the built-in text both when there is no application object and when the language
// has an empty text for the key, so a caller gets an empty string only by passing an empty
// fallback.
NString PageText(const WCHAR* section, const WCHAR* key, const WCHAR* fallback)
{
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString();
    return text.IsEmpty() ? NString(fallback) : text;
}

// An id the dialog does not have is skipped, so callers can pass whole groups of ids without
// testing them first.
void PageShow(HWND dialog, int id, bool on)
{
    if (HWND item = GetDlgItem(dialog, id))
        ShowWindow(item, on ? SW_SHOW : SW_HIDE);
}

void PageEnable(HWND dialog, int id, bool on)
{
    if (HWND item = GetDlgItem(dialog, id))
        EnableWindow(item, on ? TRUE : FALSE);
}

// A box in the third, indeterminate state counts as unchecked.
bool PageChecked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void PageCheck(HWND dialog, int id, bool on)
{
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// Sends a getter that takes no parameters. The list and combo getters answer -1 when nothing is
// selected, and that value is passed through, so callers must test for a negative index before
// using it.
int PageSelection(HWND dialog, int id, UINT message)
{
    return static_cast<int>(SendDlgItemMessageW(dialog, id, message, 0, 0));
}

// Holds 259 characters and the terminator; a longer text comes back cut.
NString PageItemText(HWND dialog, int id)
{
    WCHAR text[260] = {};
    GetDlgItemTextW(dialog, id, text, 260);
    return text;
}

// A signed decimal number of an edit; anything that is none gives 0.
int64_t PageSignedNumber(const NString& text)
{
    // Only leading blanks are skipped, and reading stops at the first character that is no digit:
    // "  -12px" gives -12, while "px12" and an empty text give 0.
    const std::u16string_view view = U16View(text);
    size_t at = 0;
    while (at < view.size() && view[at] == u' ')
        ++at;
    bool negative = false;
    // The increment steps over the sign whichever it is; a plus merely leaves the number positive.
    if (at < view.size() && (view[at] == u'-' || view[at] == u'+'))
        negative = view[at++] == u'-';
    int64_t value = 0;
    // Once the value reaches 2^40 further digits are read but not added. The result therefore
    // stays below about 1.1e13, which cannot overflow 64 bits, yet lies far outside the int range,
    // so a later PageClamp still lands on the proper bound.
    for (; at < view.size() && view[at] >= u'0' && view[at] <= u'9'; ++at)
        if (value < (INT64_C(1) << 40))
            value = value * 10 + (view[at] - u'0');
    return negative ? -value : value;
}

// The bounds may come in either order, since std::clamp is undefined when low exceeds high: 150
// with bounds 100 and 0 gives 100. Both bounds must fit an int for the cast to hold.
int PageClamp(int64_t value, int64_t low, int64_t high)
{
    return static_cast<int>(std::clamp(value, std::min(low, high), std::max(low, high)));
}

// Draws the picture fitted (the smaller side ratio) and centred into the 24-bit tile; a picture
// with alpha is laid over white.
void DrawFittedInto(const NImage& picture, NImage& tile)
{
    // Empty sizes leave the tile as it is; they would otherwise divide by zero in the ratio below.
    if (picture.width <= 0 || picture.height <= 0 || tile.width <= 0 || tile.height <= 0)
        return;
    // The steps below change the picture, so they work on a copy and leave the caller's image
    // alone.
    NImage work;
    if (!work.CopyFrom(picture))
        return;
    // Flattening has to come before the 24-bit conversion, which leaves no channel to blend with.
    if (work.bitCount == 32)
        work.FlattenAlphaOnBackground(RGB(255, 255, 255));
    if (work.bitCount != 24 && !work.ConvertBitDepth(24, 1))
        return;
    // The smaller ratio makes both sides fit. A 380 by 200 picture in a 190 by 130 tile has the
    // ratios 0.5 and 0.65, so it becomes 190 by 100. Pictures smaller than the tile are enlarged
    // by the same rule.
    const float ratio = std::min(static_cast<float>(tile.width) / static_cast<float>(work.width),
                                 static_cast<float>(tile.height) / static_cast<float>(work.height));
    // Truncation can bring a very flat picture to 0 lines: 10000 by 10 in a 190 by 130 tile has
    // the ratio 0.019 and a height of 0.19. The lower bound keeps one line, the upper one keeps
    // rounding from leaving the tile.
    const int width = std::clamp(static_cast<int>(static_cast<float>(work.width) * ratio), 1, tile.width);
    const int height = std::clamp(static_cast<int>(static_cast<float>(work.height) * ratio), 1, tile.height);
    NImage scaled;
    // A picture that already fits exactly is taken over without resampling. The swap empties work,
    // which is not used after this point.
    if (width == work.width && height == work.height)
        scaled.Swap(work);
    else if (!work.ResizeImageReturnNew(scaled, width, height) || scaled.width != width ||
             scaled.height != height)
        return;
    if (scaled.bitCount != 24 && !scaled.ConvertBitDepth(24, 1))
        return;
    // The borders are not painted here, so the caller must have filled the tile with its
    // background. In the 190 by 100 example left is 0 and bottom is 15.
    const int left = (tile.width - width) / 2;
    const int bottom = (tile.height - height) / 2;
    for (int y = 0; y < height; ++y)
    {
        // Both images are 24-bit at this point, so a pixel is three bytes and just the picture's
        // own part of the line is copied, without the padding at its end.
        BYTE* target = tile.Row(bottom + y);
        const BYTE* source = scaled.Row(y);
        if (target && source)
            std::copy(source, source + static_cast<ptrdiff_t>(width) * 3,
                      target + static_cast<ptrdiff_t>(left) * 3);
    }
}

// The quality setting of a built-in output format, null for the formats without one.
int* QualitySetting(int format)
{
    // Formats are matched by extension, not by index, so the table of formats can be reordered
    // without touching this. The pointer leads into the program's own settings: writing through it
    // changes the quality of that format for the whole program, not for the batch alone.
    std::u16string extension;
    if (format < 0 || format >= kBatchFirstPlugInFormat || !BatchOutputExtension(format, extension))
        return nullptr;
    if (extension == u"jng")
        return &AppSettings.FormatJNGQuality;
    if (extension == u"jpg")
        return &AppSettings.FormatJPGQuality;
    if (extension == u"jp2")
        return &AppSettings.FormatJP2Quality;
    if (extension == u"jxl")
        return &AppSettings.FormatJXLQuality;
    if (extension == u"jxr")
        return &AppSettings.FormatJXRQuality;
    if (extension == u"webp")
        return &AppSettings.FormatWEBPQuality;
    return nullptr;
}

bool FormatHasQuality(int format)
{
    // No selection (-1) and the plug-in indices fall outside the built-in table and give false.
    const std::span<const BatchOutputFormat> formats = BatchOutputFormats();
    return format >= 0 && format < static_cast<int>(formats.size()) &&
           formats[static_cast<size_t>(format)].configurable;
}

std::span<const FileEntry> PageWizardEntries()
{
    // The span borrows the wizard's own list and is void once that list changes, so callers fetch
    // it anew instead of keeping it. Without a list the span is empty.
    const WizardFileList* files = GetToolWizardHost().files;
    return files ? std::span<const FileEntry>(files->entries) : std::span<const FileEntry>();
}

// Pairs of a label and a pattern, each closed by a null. The written null at the end and the
// literal's own one together form the double null that ends a filter.
constexpr WCHAR kListFilter[] = u"TVQ Batchprocess (*.tvqbatch)\0*.tvqbatch\0";
constexpr WCHAR kBatchSection[] = u"Dlg_BatchProcess";

// The command's lists grown to the items its dialog edits; a list file may bring shorter ones.
void EnsureItems(BatchCommand& command, size_t ints, size_t texts)
{
    // Lists are only ever grown: present values and surplus items stay, new numbers are 0 and new
    // texts empty. EditCommand calls this before it reads fixed positions, which would otherwise
    // lie past the end of a short list.
    if (command.ComplexInt.size() < ints)
        command.ComplexInt.resize(ints, 0);
    if (command.ComplexStr.size() < texts)
        command.ComplexStr.resize(texts);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The parameter dialogs

BatchProcessPage2Dlg::CommandResizeDlg::CommandResizeDlg(HWND parent)
    : NDialog(kBatchResizeDialogResource, parent)
{
}

void BatchProcessPage2Dlg::CommandResizeDlg::ApplyLanguageTexts()
{
    SetWindowTextW(hwnd, PageText(kBatchSection, u"Imagesize", u"Image Size"));
    ApplyDlgItemText(hwnd, kBatchSection, u"MaintainAspectRatio", 1044);
    ApplyDlgItemText(hwnd, kBatchSection, u"Width", 1100);
    ApplyDlgItemText(hwnd, kBatchSection, u"Height", 1101);
    ApplyDlgItemText(hwnd, kBatchSection, u"SizeFilter", 1106);
}

BOOL BatchProcessPage2Dlg::CommandResizeDlg::OnInitDialog()
{
    okButton.AttachDlgButton(IDOK, this, kButtonNoIcon);
    // While this is false OnCommand leaves notifications to the base class, so a half-filled
    // dialog does not react to its own setup.
    Initialised = false;
    LoadBackgroundImage(u"WizardBack", true, false);
    // Exactly 1 switches the box on; another number from a command list shows as off.
    PageCheck(hwnd, 1044, KeepAspect == 1);
    FillComboFromLanguage(GetDlgItem(hwnd, 1081), kBatchSection, u"AspectRatioCBX", FixedSide);
    FillComboFromLanguage(GetDlgItem(hwnd, 1068), kBatchSection, u"UnitCBX", Unit);
    FillComboFromLanguage(GetDlgItem(hwnd, 1069), kBatchSection, u"SizeFilterCBX", SizeFilter);
    SetDlgItemTextW(hwnd, 1039, Width);
    SetDlgItemTextW(hwnd, 1042, Height);
    // Reads the check box and the combo, so both must be filled before this call.
    EnableSizes();
    Initialised = true;
    ShowUnit();
    return TRUE;
}

void BatchProcessPage2Dlg::CommandResizeDlg::EnableSizes()
{
    // With the aspect ratio kept, one side is given and the other follows from it: side 0 leaves
    // the width open and locks the height, side 1 the reverse. Without it both fields are open and
    // the choice of side is locked.
    const bool aspect = PageChecked(hwnd, 1044);
    const int side = PageSelection(hwnd, 1081, CB_GETCURSEL);
    PageEnable(hwnd, 1039, !(aspect && side == 1));
    PageEnable(hwnd, 1042, !(aspect && side == 0));
    PageEnable(hwnd, 1081, aspect);
}

void BatchProcessPage2Dlg::CommandResizeDlg::ShowUnit()
{
    static const WCHAR* const kUnits[] = {u"%", u"px", u"cm", u"in"};
    // With nothing selected in the combo the stored unit decides, forced into the table's range: a
    // stored 7 gives the last entry, "in".
    int unit = PageSelection(hwnd, 1068, CB_GETCURSEL);
    if (unit < 0 || unit > 3)
        unit = std::clamp(Unit, 0, 3);
    SetDlgItemTextW(hwnd, 1177, kUnits[unit]);
    SetDlgItemTextW(hwnd, 1178, kUnits[unit]);
}

LRESULT BatchProcessPage2Dlg::CommandResizeDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Handled notifications still go on to the base class, which also serves the buttons that
    // close the dialog.
    if (Initialised)
    {
        const int id = LOWORD(wParam);
        if (id == 1068 && HIWORD(wParam) == CBN_SELCHANGE)
            ShowUnit();
        else if ((id == 1044 && IsButtonPress(wParam, lParam)) ||
                 (id == 1081 && HIWORD(wParam) == CBN_SELCHANGE))
            EnableSizes();
    }
    return NDialog::OnCommand(wParam, lParam);
}

BOOL BatchProcessPage2Dlg::CommandResizeDlg::OnOK()
{
    // The fields are written here and not while the user edits, so a cancelled dialog still holds
    // what EditCommand put in. Width and height stay texts as typed, without a check; a combo with
    // no selection gives -1.
    KeepAspect = PageChecked(hwnd, 1044) ? 1 : 0;
    FixedSide = PageSelection(hwnd, 1081, CB_GETCURSEL);
    Unit = PageSelection(hwnd, 1068, CB_GETCURSEL);
    SizeFilter = PageSelection(hwnd, 1069, CB_GETCURSEL);
    Width = PageItemText(hwnd, 1039);
    Height = PageItemText(hwnd, 1042);
    EndDialog(IDOK);
    return TRUE;
}

BatchProcessPage2Dlg::CommandResizeCanvasDlg::CommandResizeCanvasDlg(HWND parent)
    : NDialog(kBatchCanvasDialogResource, parent)
{
}

void BatchProcessPage2Dlg::CommandResizeCanvasDlg::ApplyLanguageTexts()
{
    SetWindowTextW(hwnd, PageText(kBatchSection, u"ResizeCanvas", u"Resize Canvas"));
    ApplyDlgItemText(hwnd, kBatchSection, u"CanvasSize", 1196);
    ApplyDlgItemText(hwnd, kBatchSection, u"Width", 1105);
    ApplyDlgItemText(hwnd, kBatchSection, u"Height", 1106);
    ApplyDlgItemText(hwnd, kBatchSection, u"ImgPosition", 1197);
    ApplyDlgItemText(hwnd, kBatchSection, u"FillColor", 1198);
    ApplyDlgItemText(hwnd, kBatchSection, u"ChooseColor", 1047);
}

BOOL BatchProcessPage2Dlg::CommandResizeCanvasDlg::OnInitDialog()
{
    okButton.AttachDlgButton(IDOK, this, kButtonNoIcon);
    colourButton.AttachDlgButton(1047, this, kButtonSwatch);
    // The swatch needs an attached button, and shows the stored colour before the first picking.
    colourButton.SetSwatchColour(FillColor);
    Initialised = false;
    LoadBackgroundImage(u"WizardBack", true, false);
    FillComboFromLanguage(GetDlgItem(hwnd, 1066), kBatchSection, u"ImgPositionCBX", Anchor);
    // The API takes an unsigned number; the TRUE makes it read the bits as signed, so a width of
    // -20 shows as "-20" and not as a number above four billion.
    SetDlgItemInt(hwnd, 1038, static_cast<UINT>(Width), TRUE);
    SetDlgItemInt(hwnd, 1039, static_cast<UINT>(Height), TRUE);
    Initialised = true;
    return TRUE;
}

LRESULT BatchProcessPage2Dlg::CommandResizeCanvasDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (Initialised && LOWORD(wParam) == 1047 && IsButtonPress(wParam, lParam))
    {
        // The program's colour picker takes this place once it stands; until then the common one.
        static COLORREF custom[16] = {};
        // The array of custom colours is static because the picker writes the user's own colours
        // back to it; they are there again the next time it opens while the program runs.
        CHOOSECOLORW choose{};
        choose.lStructSize = sizeof choose;
        choose.hwndOwner = hwnd;
        choose.rgbResult = FillColor;
        choose.lpCustColors = custom;
        choose.Flags = CC_RGBINIT | CC_FULLOPEN;
        if (ChooseColorW(&choose))
        {
            // The colour goes into the field at once, unlike the sizes, which are read in OnOK.
            FillColor = choose.rgbResult;
            colourButton.SetSwatchColour(FillColor);
            InvalidateRect(GetDlgItem(hwnd, 1047), nullptr, TRUE);
        }
        return 0;
    }
    return NDialog::OnCommand(wParam, lParam);
}

BOOL BatchProcessPage2Dlg::CommandResizeCanvasDlg::OnOK()
{
    Anchor = PageSelection(hwnd, 1066, CB_GETCURSEL);
    // Negative sizes are allowed. A number too large for an int stops at the limit: "99999999999"
    // gives 2147483647.
    Width = PageClamp(PageSignedNumber(PageItemText(hwnd, 1038)), INT32_MIN, INT32_MAX);
    Height = PageClamp(PageSignedNumber(PageItemText(hwnd, 1039)), INT32_MIN, INT32_MAX);
    EndDialog(IDOK);
    return TRUE;
}

BatchProcessPage2Dlg::WatermarkDlg::WatermarkDlg(HWND parent) : NDialog(kBatchWatermarkDialogResource, parent)
{
}

void BatchProcessPage2Dlg::WatermarkDlg::ApplyLanguageTexts()
{
    SetWindowTextW(hwnd, PageText(kBatchSection, u"ApplyWatermark", u"Apply Watermark"));
    ApplyDlgItemText(hwnd, kBatchSection, u"WatermarkTransparency", 1387);
}

BOOL BatchProcessPage2Dlg::WatermarkDlg::OnInitDialog()
{
    okButton.AttachDlgButton(IDOK, this, kButtonNoIcon);
    browseButton.AttachDlgButton(1078, this, 4);
    Initialised = false;
    LoadBackgroundImage(u"WizardBack", true, false);
    // The position names come from the canvas dialog's language section, not from the batch
    // section the other texts use.
    FillComboFromLanguage(GetDlgItem(hwnd, 1080), u"Dlg_ResizeCanvas", u"PositionCBX", Position);
    // The field is unsigned, so a negative stored opacity is shown as 0.
    SetDlgItemInt(hwnd, 1076, static_cast<UINT>(std::max(Opacity, 0)), FALSE);
    SetDlgItemTextW(hwnd, 1077, Path);
    Initialised = true;
    return TRUE;
}

void BatchProcessPage2Dlg::WatermarkDlg::TakeOver()
{
    // Shared by the combo's change and OnOK, so position and opacity are always taken over
    // together.
    Position = PageSelection(hwnd, 1080, CB_GETCURSEL);
    const NString typed = PageItemText(hwnd, 1076);
    const std::u16string_view digits = U16View(typed);
    // An unsigned number: anything else is 0.
    const bool number = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                       [](char16_t c) { return c >= u'0' && c <= u'9'; });
    // "150" gives 100 and "40" gives 40. A sign or a blank makes the text no number, so "-5" and "
    // 40" both give 0, although PageSignedNumber alone would accept them.
    Opacity = number ? PageClamp(PageSignedNumber(typed), 0, 100) : 0;
}

LRESULT BatchProcessPage2Dlg::WatermarkDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (Initialised)
    {
        const int id = LOWORD(wParam);
        if (id == 1080 && HIWORD(wParam) == CBN_SELCHANGE)
            TakeOver();
        else if (id == 1078 && IsButtonPress(wParam, lParam))
        {
            // The filter names the readable image formats and can grow long; 80,000 bytes are
            // better kept on the heap than on the stack. The parentheses zero the buffer.
            std::unique_ptr<WCHAR[]> filter(new WCHAR[40000]());
            BuildImageFileFilter(filter.get(), 40000, true);
            // The open dialog reads this buffer as the name to start with, so it has to begin
            // empty.
            WCHAR file[260] = {};
            OPENFILENAMEW open{};
            open.lStructSize = sizeof open;
            open.hwndOwner = hwnd;
            open.lpstrFilter = filter.get();
            open.lpstrFile = file;
            open.nMaxFile = 260;
            open.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
            if (GetOpenFileNameW(&open))
            {
                // OnOK reads the path field again, so a path typed or changed after browsing
                // replaces this one.
                Path = file;
                SetDlgItemTextW(hwnd, 1077, file);
            }
            return 0;
        }
    }
    return NDialog::OnCommand(wParam, lParam);
}

BOOL BatchProcessPage2Dlg::WatermarkDlg::OnOK()
{
    TakeOver();
    Path = PageItemText(hwnd, 1077);
    EndDialog(IDOK);
    return TRUE;
}

BatchProcessPage2Dlg::FormatOptionsDlg::FormatOptionsDlg(HWND parent)
    : NDialog(kBatchQualityDialogResource, parent)
{
}

void BatchProcessPage2Dlg::FormatOptionsDlg::ApplyLanguageTexts()
{
    ApplyFormatQualityDlgTexts(hwnd);
}

BOOL BatchProcessPage2Dlg::FormatOptionsDlg::OnInitDialog()
{
    Initialised = false;
    LoadBackgroundImage(u"WizardBack", true, false);
    // The range must be set before the position, because the slider limits a position to the range
    // it has at that moment.
    SendDlgItemMessageW(hwnd, 1069, TBM_SETRANGE, TRUE, MAKELPARAM(1, 100));
    SendDlgItemMessageW(hwnd, 1069, TBM_SETPOS, TRUE, std::clamp(Quality, 1, 100));
    ShowValue();
    Initialised = true;
    return TRUE;
}

void BatchProcessPage2Dlg::FormatOptionsDlg::ShowValue()
{
    // The number beside the slider is output only: it is written from the slider and never read
    // back.
    const int position = PageSelection(hwnd, 1069, TBM_GETPOS);
    SetDlgItemInt(hwnd, 1038, static_cast<UINT>(position), FALSE);
}

INT_PTR BatchProcessPage2Dlg::FormatOptionsDlg::DialogProc(HWND window, UINT message, WPARAM wParam,
                                                           LPARAM lParam)
{
    // The slider reports its moves to the dialog through this message. The two thumb codes cover
    // dragging, and the end code follows keyboard moves and clicks on the track, so the number
    // keeps up with each way of moving it. The base class gets the message afterwards.
    if (message == WM_HSCROLL && window == hwnd &&
        (LOWORD(wParam) == TB_THUMBTRACK || LOWORD(wParam) == TB_ENDTRACK ||
         LOWORD(wParam) == TB_THUMBPOSITION))
        ShowValue();
    return NDialog::DialogProc(window, message, wParam, lParam);
}

BOOL BatchProcessPage2Dlg::FormatOptionsDlg::OnOK()
{
    Quality = std::clamp(PageSelection(hwnd, 1069, TBM_GETPOS), 1, 100);
    EndDialog(IDOK);
    return TRUE;
}

BOOL BatchProcessPage2Dlg::FormatOptionsDlg::OnCancel()
{
    // Closing by cancel takes the slider's value as well. EditQuality stores Quality without
    // asking how the dialog ended, so the position shown last is kept either way.
    Quality = std::clamp(PageSelection(hwnd, 1069, TBM_GETPOS), 1, 100);
    EndDialog(IDCANCEL);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Page 2

BatchProcessPage2Dlg::BatchProcessPage2Dlg() : NDialog(kBatchOptionsPageResource, nullptr) {}

void BatchProcessPage2Dlg::ApplyLanguageTexts()
{
    ApplyBatchProcessDlgTexts(hwnd);
}

void BatchProcessPage2Dlg::AttachButtons()
{
    struct Skinned
    {
        int id;
        int icon;
        bool toolTip;
    };
    // Rows belong to the members of buttons by position: id, icon and whether the button's text
    // becomes a tool tip.
    static constexpr Skinned kButtons[] = {
        {1054, 20, true}, {1087, 2, true},  {1088, 3, true},  {1055, 6, true},   {1084, 36, true},
        {1086, 9, true},  {1085, 42, true}, {1047, 4, false}, {1052, 11, false}, {1051, 14, false}};
    // A row added without enlarging the member array would write past its end; this stops the
    // build instead.
    static_assert(std::size(kButtons) == sizeof(buttons) / sizeof(buttons[0]));
    for (size_t i = 0; i < std::size(kButtons); ++i)
    {
        NButton& button = buttons[i];
        // The attachment is made by the first half of the condition, so it happens for buttons
        // without a tip too. A button that could not be attached gets no tip.
        if (!button.AttachDlgButton(kButtons[i].id, this, kButtons[i].icon) || !kButtons[i].toolTip)
            continue;
        // The buttons show pictures; their texts are the tool tips.
        button.CreateToolTip(true);
        button.SetToolTipText(PageItemText(hwnd, kButtons[i].id));
    }
}

BOOL BatchProcessPage2Dlg::OnInitDialog()
{
    LoadBackgroundImage(u"WizardBack", true, false);
    Initialised = false;
    AttachButtons();
    BatchProcessHandler* handler = Handler();
    // A consent to overwrite belongs to one pass through this page, so opening the page withdraws
    // an earlier one.
    if (handler)
        handler->OverwriteConfirmed = false;
    // Kept for button 1052, which puts this folder into the output field. On failure the text is
    // empty.
    if (!GetCurrentDirectoryW(260, SavedDirectory))
        SavedDirectory[0] = 0;

    LoadBatchProcessSettings();
    SetDlgItemTextW(hwnd, 1038, BatchSettings.OutputDirectory);
    SHAutoComplete(GetDlgItem(hwnd, 1038), SHACF_FILESYS_DIRS | SHACF_AUTOSUGGEST_FORCE_ON);
    PageCheck(hwnd, 1036, BatchSettings.DeleteSourceAfterConversion != 0);
    PageCheck(hwnd, 1037, BatchSettings.MaintainFileTime != 0);
    PageCheck(hwnd, 1046, BatchSettings.MaintainSubfolders != 0);

    // An entry's position in this combo is stored as the output format, so the order must match
    // the format indices: the built-in ones first, 0 to 20, then the plug-ins that can encode,
    // from 21. Skipping or sorting entries here would make BatchOutputExtension answer for another
    // format.
    HWND formats = GetDlgItem(hwnd, 1066);
    for (const BatchOutputFormat& format : BatchOutputFormats())
        SendMessageW(formats, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(format.text));
    {
        const NString pattern = PageText(kBatchSection, u"PlugInFormat", u"PLUGIN - %s");
        ImagePlugInHost& host = GetImagePlugInHost();
        // The shared lock keeps the plug-in list from changing during the walk; the block around
        // it lets the lock go before the rest of the page is set up.
        std::shared_lock lock(host.lock);
        for (const ImagePlugIn& plugIn : host.plugIns)
            if (plugIn.info.canEncode)
            {
                const WCHAR* name = plugIn.info.displayName;
                const NString entry = FormatChecked(pattern, u"PLUGIN - %s", {name});
                SendMessageW(formats, CB_ADDSTRING, 0,
                             reinterpret_cast<LPARAM>(entry.operator const WCHAR*()));
            }
    }
    // A stored index past the end, such as that of a plug-in no longer installed, leaves the combo
    // without a selection. ReadControls then keeps the stored number.
    SendMessageW(formats, CB_SETCURSEL, static_cast<WPARAM>(BatchSettings.OutputFormat), 0);
    EnableConfigure();

    SendDlgItemMessageW(hwnd, 1282, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, 1083)), 0);
    SendDlgItemMessageW(hwnd, 1282, UDM_SETBASE, 10, 0);
    // These controls belong to a selected command, and none is selected yet.
    for (int id : {1083, 1450, 1282, 1082, 1084})
        PageShow(hwnd, id, false);

    if (handler)
    {
        // The page starts with an empty command list each time it is initialised; the catalogue is
        // rebuilt too, so its names are in the current language.
        handler->Commands.clear();
        if (NWinApp* app = NGetWinApp())
            handler->BuildCommandCatalogue(app->GetLanguage());
        else
            handler->BuildCommandCatalogue(NLanguage());
        // Separators are added like commands, so a line's position in the list box equals its
        // index in the catalogue.
        for (const BatchCommand& entry : handler->Catalogue)
            SendDlgItemMessageW(hwnd, 1089, LB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(entry.Desc.operator const WCHAR*()));
    }
    Initialised = true;
    UpdatePreview();
    return TRUE;
}

int BatchProcessPage2Dlg::SelectedCommand() const
{
    const BatchProcessHandler* handler = Handler();
    const int selected = PageSelection(hwnd, 1090, LB_GETCURSEL);
    // A result of 0 or more promises both a handler and a valid index, which is why callers go on
    // to use Handler() without testing it. An index beyond the command list counts as no
    // selection.
    return handler && selected >= 0 && selected < static_cast<int>(handler->Commands.size()) ? selected : -1;
}

void BatchProcessPage2Dlg::FillCommandList(int select)
{
    // The box is rebuilt from the handler's list, which holds the real order. Selecting by message
    // sends no change notification, so callers must run ShowCommandOptions themselves. A select of
    // -1 clears the selection.
    SendDlgItemMessageW(hwnd, 1090, LB_RESETCONTENT, 0, 0);
    if (BatchProcessHandler* handler = Handler())
        for (const BatchCommand& command : handler->Commands)
            SendDlgItemMessageW(hwnd, 1090, LB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(command.Desc.operator const WCHAR*()));
    SendDlgItemMessageW(hwnd, 1090, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

void BatchProcessPage2Dlg::ShowCommandOptions()
{
    // Hiding the whole group first means each branch below has to show just its own controls, and
    // nothing stays over from the command selected before.
    for (int id : {1083, 1450, 1282, 1082, 1084})
        PageShow(hwnd, id, false);
    const int selected = SelectedCommand();
    if (selected < 0)
        return;
    // Works on a copy because filling field 1083 below sends a change notification straight back
    // into OnCommand, where OnValueTyped writes the command's value while this method is still
    // running.
    const BatchCommand command = Handler()->Commands[static_cast<size_t>(selected)];
    if (command.Option == kBatchOptionNumber)
    {
        const NString pattern = PageText(kBatchSection, u"RangeFormat", u"(%d..%d)");
        SetDlgItemTextW(hwnd, 1450,
                        FormatChecked(pattern, u"(%d..%d)",
                                      {static_cast<long long>(command.ValueMin),
                                       static_cast<long long>(command.ValueMax)}));
        // Range before position: the spin control would force the new position into the range of
        // the previously shown command.
        SendDlgItemMessageW(hwnd, 1282, UDM_SETRANGE32, static_cast<WPARAM>(command.ValueMin),
                            command.ValueMax);
        SendDlgItemMessageW(hwnd, 1282, UDM_SETPOS32, 0, command.Value);
        SetDlgItemInt(hwnd, 1083, static_cast<UINT>(command.Value), TRUE);
        for (int id : {1083, 1450, 1282})
            PageShow(hwnd, id, true);
    }
    else if (command.Option == kBatchOptionChoice)
    {
        // The three commands with a list of names; a choice command of another kind gets an empty
        // combo rather than the names of the one shown before.
        const WCHAR* key = command.ID == kBatchAspectRatio  ? u"ResizeAspectRatioCBX"
                           : command.ID == kBatchColorDepth ? u"ColordepthCBX"
                           : command.ID == kBatchRgbOrder   ? u"RGBOrderCBX"
                                                            : nullptr;
        if (key)
            FillComboFromLanguage(GetDlgItem(hwnd, 1082), kBatchSection, key, command.Value);
        else
            SendDlgItemMessageW(hwnd, 1082, CB_RESETCONTENT, 0, 0);
        PageShow(hwnd, 1082, true);
    }
    else if (command.Option == kBatchOptionOwnDialog)
        PageShow(hwnd, 1084, true);
}

void BatchProcessPage2Dlg::OnValueTyped()
{
    const int selected = SelectedCommand();
    if (selected < 0)
        return;
    BatchCommand& command = Handler()->Commands[static_cast<size_t>(selected)];
    // The number field belongs to number commands; a change of its text while another kind is
    // selected must not touch that command's value.
    if (command.Option != kBatchOptionNumber)
        return;
    // The field keeps what was typed; the command takes the nearest value of its range.
    command.Value = PageClamp(PageSignedNumber(PageItemText(hwnd, 1083)), command.ValueMin, command.ValueMax);
}

void BatchProcessPage2Dlg::OnChoiceChanged()
{
    const int selected = SelectedCommand();
    if (selected < 0)
        return;
    BatchCommand& command = Handler()->Commands[static_cast<size_t>(selected)];
    // The entry's position is itself the stored value, so the language texts must keep their
    // order. No selection leaves the value as it was.
    const int choice = PageSelection(hwnd, 1082, CB_GETCURSEL);
    if (command.Option == kBatchOptionChoice && choice >= 0)
        command.Value = choice;
}

void BatchProcessPage2Dlg::EnableConfigure()
{
    // Has to follow each change of the selected format, or the button would offer a quality for a
    // format without one.
    PageEnable(hwnd, 1051, FormatHasQuality(PageSelection(hwnd, 1066, CB_GETCURSEL)));
}

void BatchProcessPage2Dlg::ReadControls()
{
    GetDlgItemTextW(hwnd, 1038, BatchSettings.OutputDirectory, 260);
    // With nothing selected the former format stays, so a -1 never reaches the settings from here.
    const int format = PageSelection(hwnd, 1066, CB_GETCURSEL);
    if (format >= 0)
        BatchSettings.OutputFormat = format;
    BatchSettings.DeleteSourceAfterConversion = PageChecked(hwnd, 1036) ? 1 : 0;
    BatchSettings.MaintainFileTime = PageChecked(hwnd, 1037) ? 1 : 0;
    BatchSettings.MaintainSubfolders = PageChecked(hwnd, 1046) ? 1 : 0;
}

void BatchProcessPage2Dlg::UpdatePreview()
{
    const std::span<const FileEntry> files = PageWizardEntries();
    BatchProcessHandler* handler = Handler();
    if (files.empty() || !handler)
        return;
    // The way of the pixels: the first file is shrunk into SourcePreview, that is fitted into the
    // "before" tile, a copy of it goes through the command list, and the result is fitted into the
    // "after" tile. If a step fails, its tile stays white or keeps the last thing drawn to it in
    // this call.
    const int tileWidth = ScaleByDpi(190);
    const int tileHeight = ScaleByDpi(130);
    // The tile is created once and afterwards only cleared, so it keeps the size of the first
    // call.
    if (AfterPreview.width > 0)
        AfterPreview.Fill(RGB(255, 255, 255));
    else
        AfterPreview.Create(tileWidth, tileHeight, 24, RGB(255, 255, 255));
    // The cleared tile doubles as the blank "before" tile, which gives both the same size and
    // depth.
    BeforePreview.CopyFrom(AfterPreview);
    // The file is decoded once and its small version reused, so typing a number does not load the
    // file at each key. A failed load leaves this empty and is tried again on the next call.
    if (SourcePreview.width <= 0)
    {
        NImage picture;
        if (LoadImageFile(&picture, files[0].Path, false, true, nullptr, 0) == 0 && picture.width > 0 &&
            picture.height > 0)
        {
            // A 3800 by 1300 picture and a 190 by 130 tile give the ratios 0.05 and 0.1; the
            // smaller one makes a source of 190 by 65.
            float factor =
                std::min(static_cast<float>(AfterPreview.width) / static_cast<float>(picture.width),
                         static_cast<float>(AfterPreview.height) / static_cast<float>(picture.height));
            // Small pictures keep their own size here, so the scale handed to the commands is at
            // most 1. DrawFittedInto enlarges them later, for display alone.
            if (factor > 1.0f)
                factor = 1.0f;
            PreviewScale = factor;
            const int width =
                std::clamp(static_cast<int>(static_cast<float>(picture.width) * factor), 1, picture.width);
            const int height =
                std::clamp(static_cast<int>(static_cast<float>(picture.height) * factor), 1, picture.height);
            if (SourcePreview.Create(width, height, 24, RGB(255, 255, 255)))
                DrawFittedInto(picture, SourcePreview);
        }
    }
    if (SourcePreview.width > 0)
    {
        DrawFittedInto(SourcePreview, BeforePreview);
        NImage work;
        if (work.CopyFrom(SourcePreview))
        {
            // Runs on a copy, so the cached source stays unchanged for the next edit. The scale
            // tells the commands how much smaller this picture is than the file.
            handler->ApplyCommandList(work, files[0].Path, handler->Commands, PreviewScale);
            DrawFittedInto(work, AfterPreview);
        }
    }
    ShowPreviews();
}

void BatchProcessPage2Dlg::ShowPreviews()
{
    // The tiles stay 24-bit, since DrawFittedInto copies three bytes a pixel. The controls get
    // 32-bit copies, held in members so that the bitmaps outlive this call while they are on show.
    BeforeShown.CopyFrom(BeforePreview);
    AfterShown.CopyFrom(AfterPreview);
    if (BeforeShown.width > 0)
        BeforeShown.ConvertBitDepth(32, 0);
    if (AfterShown.width > 0)
        AfterShown.ConvertBitDepth(32, 0);
    SendDlgItemMessageW(hwnd, 1105, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(BeforeShown.bitmap));
    SendDlgItemMessageW(hwnd, 1104, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(AfterShown.bitmap));
}

INT_PTR BatchProcessPage2Dlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Focus messages that come before the page is set up go straight to the base class; the
    // preview would work on controls and lists not yet filled.
    if (window == hwnd && Initialised)
    {
        if (message == WM_SETFOCUS)
        {
            // Page 1 may have changed the first file.
            SourcePreview.Destroy();
            UpdatePreview();
        }
    }
    return NDialog::DialogProc(window, message, wParam, lParam);
}

LRESULT BatchProcessPage2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Notifications of the edits, lists and combos are dealt with first and return at once; what
    // remains is button presses. Without a handler there is no list to edit, so the base class
    // gets the message.
    BatchProcessHandler* handler = Handler();
    if (!Initialised || !handler)
        return NDialog::OnCommand(wParam, lParam);
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // A nonzero lParam means that a control sent the message, not a menu or a shortcut key. The
    // value must be stored before the preview is drawn, since the preview reads the command list.
    if (lParam && code == EN_CHANGE)
    {
        if (id == 1083)
            OnValueTyped();
        UpdatePreview();
        return 0;
    }
    if (lParam && id == 1089 && code == LBN_SELCHANGE)
    {
        const int entry = PageSelection(hwnd, 1089, LB_GETCURSEL);
        // The button that adds a command is shown for real commands and hidden for separators and
        // for no selection.
        const bool command = entry >= 0 && entry < static_cast<int>(handler->Catalogue.size()) &&
                             handler->Catalogue[static_cast<size_t>(entry)].ID != kBatchSeparator;
        PageShow(hwnd, 1054, command);
        return 0;
    }
    if (lParam && id == 1090 && code == LBN_SELCHANGE)
    {
        ShowCommandOptions();
        return 0;
    }
    if (lParam && id == 1082 && code == CBN_SELCHANGE)
    {
        OnChoiceChanged();
        UpdatePreview();
        return 0;
    }
    if (lParam && id == 1066 && code == CBN_SELCHANGE)
    {
        const int format = PageSelection(hwnd, 1066, CB_GETCURSEL);
        if (format >= 0)
            BatchSettings.OutputFormat = format;
        EnableConfigure();
        return 0;
    }
    // The closing buttons are left to the base class, which leads to OnOK and OnCancel.
    if (!IsButtonPress(wParam, lParam) || id == IDOK || id == IDCANCEL)
        return NDialog::OnCommand(wParam, lParam);
    UpdatePreview();
    std::vector<BatchCommand>& commands = handler->Commands;
    // The index is taken before the list changes; the cases below count from this old position.
    const int selected = SelectedCommand();
    switch (id)
    {
    case 9: // Help: the tutorial is not part of this program
        return 0;
    case 1047:
    {
        // The typed folder is fetched first, so browsing starts where the field points and not at
        // the folder loaded earlier.
        GetDlgItemTextW(hwnd, 1038, BatchSettings.OutputDirectory, 260);
        WCHAR folder[260] = {};
        if (BrowseForFolder(hwnd, BatchSettings.OutputDirectory, folder, 260) && folder[0])
            SetDlgItemTextW(hwnd, 1038, folder);
        return 0;
    }
    case 1052:
        SetDlgItemTextW(hwnd, 1038, SavedDirectory);
        return 0;
    case 1054:
    {
        const int entry = PageSelection(hwnd, 1089, LB_GETCURSEL);
        if (entry < 0 || entry >= static_cast<int>(handler->Catalogue.size()) ||
            handler->Catalogue[static_cast<size_t>(entry)].ID == kBatchSeparator)
            return 0;
        // Adds a copy, so the same catalogue entry can stand in the list several times, each with
        // values of its own.
        commands.push_back(handler->Catalogue[static_cast<size_t>(entry)]);
        FillCommandList(static_cast<int>(commands.size()) - 1);
        break;
    }
    case 1055:
        if (selected < 0)
            return 0;
        commands.erase(commands.begin() + selected);
        // The next command moves into the freed place and becomes selected. With three commands,
        // removing index 1 selects index 1 again; removing index 2 leaves no successor, so nothing
        // is selected.
        FillCommandList(selected < static_cast<int>(commands.size()) ? selected : -1);
        break;
    case 1087:
        // Covers both no selection and the first command, which cannot move further up.
        if (selected <= 0)
            return 0;
        std::swap(commands[static_cast<size_t>(selected)], commands[static_cast<size_t>(selected - 1)]);
        FillCommandList(selected - 1);
        break;
    case 1088:
        if (selected < 0 || selected + 1 >= static_cast<int>(commands.size()))
            return 0;
        std::swap(commands[static_cast<size_t>(selected)], commands[static_cast<size_t>(selected + 1)]);
        FillCommandList(selected + 1);
        break;
    // The options shown stay the same after editing, so this case redraws the preview and returns
    // by itself.
    case 1084:
        if (selected < 0)
            return 0;
        EditCommand();
        UpdatePreview();
        return 0;
    case 1051:
        EditQuality();
        return 0;
    case 1085:
        ExportList();
        return 0;
    case 1086:
        ImportList();
        return 0;
    default:
        return NDialog::OnCommand(wParam, lParam);
    }
    // Reached by the cases that changed the list: add, remove, up and down. FillCommandList sends
    // no notification, so the options are brought up to date here.
    ShowCommandOptions();
    UpdatePreview();
    return 0;
}

void BatchProcessPage2Dlg::EditCommand()
{
    const int selected = SelectedCommand();
    if (selected < 0)
        return;
    BatchCommand& command = Handler()->Commands[static_cast<size_t>(selected)];
    switch (command.ID)
    {
    case kBatchResize:
    {
        // Positions are fixed: numbers hold keep aspect, fixed side, unit and filter, texts hold
        // width and height. Stored command lists use the same places, so the order must not
        // change.
        EnsureItems(command, 4, 2);
        CommandResizeDlg dialog(hwnd);
        dialog.SetUserData(this);
        dialog.KeepAspect = command.ComplexInt[0];
        dialog.FixedSide = command.ComplexInt[1];
        dialog.Unit = command.ComplexInt[2];
        dialog.SizeFilter = command.ComplexInt[3];
        dialog.Width = command.ComplexStr[0];
        dialog.Height = command.ComplexStr[1];
        // The dialog's result is not needed: after a cancel its fields still hold the values set
        // above, and copying them back changes nothing.
        dialog.DoModal();
        command.ComplexInt[0] = dialog.KeepAspect;
        command.ComplexInt[1] = dialog.FixedSide;
        command.ComplexInt[2] = dialog.Unit;
        command.ComplexInt[3] = dialog.SizeFilter;
        command.ComplexStr[0] = dialog.Width;
        command.ComplexStr[1] = dialog.Height;
        break;
    }
    case kBatchCanvas:
    {
        // Numbers hold anchor, fill colour, width and height. The colour uses 24 bits, so it
        // passes through the signed number and back without change.
        EnsureItems(command, 4, 0);
        CommandResizeCanvasDlg dialog(hwnd);
        dialog.SetUserData(this);
        dialog.Anchor = command.ComplexInt[0];
        dialog.FillColor = static_cast<COLORREF>(command.ComplexInt[1]);
        dialog.Width = command.ComplexInt[2];
        dialog.Height = command.ComplexInt[3];
        dialog.DoModal();
        command.ComplexInt[0] = dialog.Anchor;
        command.ComplexInt[1] = static_cast<int32_t>(dialog.FillColor);
        command.ComplexInt[2] = dialog.Width;
        command.ComplexInt[3] = dialog.Height;
        break;
    }
    case kBatchWatermark:
    {
        // Opacity comes first and position second, the other way round from the order of the
        // controls.
        EnsureItems(command, 2, 1);
        WatermarkDlg dialog(hwnd);
        dialog.SetUserData(this);
        dialog.Opacity = command.ComplexInt[0];
        dialog.Position = command.ComplexInt[1];
        dialog.Path = command.ComplexStr[0];
        dialog.DoModal();
        command.ComplexInt[0] = dialog.Opacity;
        command.ComplexInt[1] = dialog.Position;
        command.ComplexStr[0] = dialog.Path;
        break;
    }
    case kBatchFrame:
    {
        EnsureItems(command, 0, 1);
        NString folder;
        if (NAppServices* app = NGetApp())
            folder = app->GetProgramFolder();
        folder += u"/Collage";
        // The picker gets a copy of the current path, and the command takes it back only when the
        // picker reports success.
        NString path = command.ComplexStr[0];
        POINT cursor{};
        GetCursorPos(&cursor);
        if (RunBrowseForPNG(GetDesktopWindow(), folder, path, cursor.x, cursor.y, 457, 1089, ScaleByDpi(144),
                            ScaleByDpi(96)))
            command.ComplexStr[0] = path;
        break;
    }
    default:
        break;
    }
}

void BatchProcessPage2Dlg::EditQuality()
{
    const int format = PageSelection(hwnd, 1066, CB_GETCURSEL);
    if (!FormatHasQuality(format))
        return;
    int* setting = QualitySetting(format);
    FormatOptionsDlg dialog(hwnd);
    dialog.SetUserData(this);
    // A format marked configurable but without a setting of its own starts at 85, and the value
    // chosen for it is dropped.
    dialog.Quality = setting ? std::clamp(*setting, 1, 100) : 85;
    dialog.DoModal();
    if (setting)
        *setting = dialog.Quality;
}

void BatchProcessPage2Dlg::ExportList()
{
    WCHAR current[260] = {};
    // A file dialog can change the current directory of the whole process. It is noted here and
    // restored at the end, after a cancel too, so relative paths elsewhere keep their meaning.
    GetCurrentDirectoryW(260, current);
    WCHAR file[260] = u"batchlist";
    OPENFILENAMEW save{};
    save.lStructSize = sizeof save;
    save.hwndOwner = hwnd;
    save.lpstrFilter = kListFilter;
    save.lpstrFile = file;
    save.nMaxFile = 260;
    // Added when the user types no extension: "batchlist" is saved as "batchlist.tvqbatch".
    save.lpstrDefExt = u"tvqbatch";
    save.lpstrInitialDir = current;
    save.Flags = OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;
    // The second half runs only after a file was chosen, so a cancelled dialog writes nothing and
    // shows no message.
    if (GetSaveFileNameW(&save) && !Handler()->WriteCommandList(file, Handler()->Commands))
        RunMessageDialog(u"Orvanta Vistrel Quelt 27",
                         PageText(kBatchSection, u"ExportFailed", u"The command list could not be written."),
                         hwnd, u"DlgBackground");
    SetCurrentDirectoryW(current);
}

void BatchProcessPage2Dlg::ImportList()
{
    WCHAR current[260] = {};
    GetCurrentDirectoryW(260, current);
    WCHAR file[260] = {};
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = hwnd;
    open.lpstrFilter = kListFilter;
    open.lpstrFile = file;
    open.nMaxFile = 260;
    open.lpstrInitialDir = current;
    open.Flags = OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;
    if (GetOpenFileNameW(&open))
    {
        NString reason;
        if (Handler()->ReadCommandList(file, Handler()->Commands, &reason))
        {
            // Selects the first command. For an empty list the selection fails, SelectedCommand
            // gives -1 and the options stay hidden.
            FillCommandList(0);
            ShowCommandOptions();
            UpdatePreview();
        }
        else
        {
            // The user's list stays; say why the file was not taken.
            const NString text =
                PageText(kBatchSection, u"ImportRefused", u"The command list was not imported:");
            RunMessageDialog(u"Orvanta Vistrel Quelt 27", text + u" " + reason, hwnd, u"DlgBackground");
        }
    }
    SetCurrentDirectoryW(current);
}

bool BatchProcessPage2Dlg::OutputsReplaceSources() const
{
    std::u16string extension;
    // An index that names no format yields no output names to compare, so no question follows.
    if (!BatchOutputExtension(BatchSettings.OutputFormat, extension))
        return false;
    std::u16string folder = BatchSettings.OutputDirectory;
    // Trailing slashes go because one is added below; a doubled slash would make equal paths
    // differ.
    while (folder.size() > 1 && folder.back() == u'/')
        folder.pop_back();
    for (const FileEntry& entry : PageWizardEntries())
    {
        // Folder "/pics/" and source "/pics/cat.png": with the extension png the output is
        // "/pics/cat.png", a match; with jpg it is "/pics/cat.jpg", none. The comparison ignores
        // case, so "/pics/CAT.PNG" matches as well.
        const std::u16string output = folder + u"/" + MakeBatchOutputName(entry.Path, extension);
        if (NString(output.c_str()).CompareNoCase(entry.Path) == 0)
            return true;
    }
    return false;
}

BOOL BatchProcessPage2Dlg::OnOK()
{
    // The controls must be read first: both the saving and the check below work on BatchSettings.
    // The settings are saved even when the question is then answered with no.
    if (Initialised)
        ReadControls();
    SaveBatchProcessSettings();
    if (!OutputsReplaceSources())
        return 1;
    const NString question =
        PageText(kBatchSection, u"SameDstSrc", u"The output files would replace their sources. Continue?");
    if (RunMessageDialog(u"Orvanta Vistrel Quelt 27.0.3", question, hwnd, u"DlgBackground") == IDNO)
        return 0;
    // The consent is kept in the handler because the run page shares it with this page.
    if (BatchProcessHandler* handler = Handler())
        handler->OverwriteConfirmed = true;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Page 3

NString DescribeBatchFailures(const std::vector<BatchFileOutcome>& outcomes)
{
    // With five outcomes of which the second and fourth were not written, the text says 2 of 5 and
    // names the second one's source. When all were written it is empty, and the caller keeps the
    // error it has.
    int failed = 0;
    const BatchFileOutcome* first = nullptr;
    for (const BatchFileOutcome& outcome : outcomes)
        if (!outcome.written)
        {
            ++failed;
            if (!first)
                first = &outcome;
        }
    if (!first)
        return NString();
    constexpr WCHAR kOwn[] = u"%d of %d files were not written; the first: %s";
    const NString pattern = PageText(kBatchSection, u"FilesFailed", kOwn);
    const WCHAR* path = first->source.c_str();
    return FormatChecked(pattern, kOwn,
                         {static_cast<long long>(failed), static_cast<long long>(outcomes.size()), path});
}

bool BatchProcessPage3Dlg::RunJob(HWND, NString& error)
{
    BatchProcessHandler* handler = static_cast<BatchProcessHandler*>(GetUserData());
    const WizardFileList* files = GetToolWizardHost().files;
    if (!handler || !files)
    {
        error = u"No files";
        return false;
    }
    // A folder that cannot be made shows as the files that cannot be written.
    SHCreateDirectoryExW(hwnd, BatchSettings.OutputDirectory, nullptr);
    // The page passes itself as the observer, so the job's reports arrive in FileStarted,
    // FileFinished and PumpMessages below while this call runs. The outcomes go into a member,
    // which ListFailures reads afterwards.
    const bool ok = RunBatchJob(*handler, BatchSettings, files->entries, this, outcomes, error);
    // Without outcomes there is nothing to describe, so the job's own error text stands.
    if (!ok && !outcomes.empty())
    {
        const NString described = DescribeBatchFailures(outcomes);
        if (!described.IsEmpty())
            error = described;
        ListFailures();
    }
    if (ok)
        ShowOutputFolderInBrowser(BatchSettings.OutputDirectory);
    return ok;
}

INT_PTR BatchProcessPage3Dlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Must be worked out before the base class gets the message, because started is part of the
    // test and handling the message is what starts the job.
    const bool starting = message == WM_APP_STARTWIZARDJOB && window == hwnd && !started;
    const INT_PTR result = WizardRunPage::DialogProc(window, message, wParam, lParam);
    // The overlay took the focus while the job ran; Enter finishes the wizard now.
    if (starting)
        if (HWND finish = GetDlgItem(GetParent(hwnd), IDOK))
            SetFocus(finish);
    return result;
}

void BatchProcessPage3Dlg::ListFailures()
{
    RECT client{};
    GetClientRect(hwnd, &client);
    const int margin = ScaleByDpi(10);
    // A third of the page, but at least 60 scaled units. On a page 300 high at normal scaling the
    // list is 100 high and starts at 190, which leaves the margin of 10 below it.
    const int height = std::max<int>((client.bottom - client.top) / 3, ScaleByDpi(60));
    // The list is created on first need and found again by its id later, so a second call refills
    // it instead of laying another over it. As a child window it goes away with the page.
    HWND list = GetDlgItem(hwnd, kBatchFailedListId);
    if (!list)
        list = CreateWindowExW(
            0, u"ListBox", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT, margin,
            client.bottom - height - margin, client.right - 2 * margin, height, hwnd,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBatchFailedListId)), nullptr, nullptr);
    if (!list)
        return;
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const BatchFileOutcome& outcome : outcomes)
        if (!outcome.written)
        {
            // The list box keeps its own copy of the text, so a string local to the loop is
            // enough.
            const std::u16string line = outcome.source + u": " + outcome.reason;
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        }
}

void BatchProcessPage3Dlg::FileStarted(size_t index, size_t count, const WCHAR* path)
{
    ShowFileProgress(path, static_cast<int>(index), static_cast<int>(count));
}

void BatchProcessPage3Dlg::FileFinished(size_t index, size_t count, const BatchFileOutcome&)
{
    // The index counts from 0, so one is added to give the number of files done: the last of five
    // sets 5 of 5.
    SetProgressOverlayValue(WizardProgressOverlay(), 0, static_cast<int>(count), static_cast<int>(index + 1));
}

// The call inside needs its leading colons: without them this method would call itself without end
// instead of the program's message loop.
void BatchProcessPage3Dlg::PumpMessages()
{
    ::PumpMessages();
}

bool RunBatchProcessWizard()
{
    // Declared before the pages, and so destroyed after them: both hold a pointer to it.
    BatchProcessHandler handler;
    BatchProcessPage2Dlg page2;
    BatchProcessPage3Dlg page3;
    page2.SetUserData(&handler);
    page3.SetUserData(&handler);
    // The run page gets the addresses of the handler's own flags, so a cancel set on the page is
    // seen by the job without further passing on.
    page3.SetFlags(&handler.CancelRequested, &handler.Idle);
    // Handler and pages live on this stack, so the wizard must be finished with them when this
    // call returns.
    return RunToolWizard(PageText(kBatchSection, u"Title", u"Batch Convert Images"), false, false, false,
                         false, false, false, &page2, kBatchOptionsPageResource, &page3,
                         kWizardRunPageResource);
}
