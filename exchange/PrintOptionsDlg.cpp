// The options dialog of the classic print (resource 366) with its live preview of the page.
#include "exchange/PrintImage.h"
#include "exchange/PrintText.h"

#include "app/AppState.h"
#include "base/DialogTexts.h"
#include "base/LanguageTexts.h"
#include "fileops/SaveMedia.h"
#include "image/NImage.h"
#include "imagefile/NImageFile.h"
#include "ui/DpiHelpers.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace printoptions
{
// These numbers must match the control ids in dialog resource 366. kPortrait and kLandscape are
// neighbours, which CheckRadioButton relies on when it clears the whole range and checks one of
// the two.
constexpr int kOptionsPrinter = 1068, kOptionsProperties = 1053, kPortrait = 1008, kLandscape = 1009, kStyleCombo = 1066,
              kCenterH = 1036, kCenterV = 1040, kKeepAspect = 1044, kAllPages = 1042, kScaleX = 1038,
              kScaleY = 1039, kScaleXLabel = 1177, kScaleYLabel = 1178, kSpecWidth = 1041, kSpecHeight = 1043,
              kUnitCombo = 1067, kUnitLabel = 1105, kWidthLabel = 1100, kHeightLabel = 1101, kDpi = 1054,
              kDpiLabel = 1106, kWriteHeader = 1046, kHeaderText = 1045, kHeaderFont = 1047, kHeaderFontLabel = 1202,
              kWriteFooter = 1052, kWriteFilename = 1048, kWriteAttributes = 1049, kWriteDate = 1050,
              kFooterFont = 1051, kFooterFontLabel = 1213, kPreviewPortrait = 1061, kPreviewLandscape = 1062,
              kOptionsHelp = 1231;

void Show(HWND dialog, int id, bool visible)
{
    ShowWindow(GetDlgItem(dialog, id), visible ? SW_SHOW : SW_HIDE);
}

void Enable(HWND dialog, int id, bool enabled)
{
    EnableWindow(GetDlgItem(dialog, id), enabled);
}

// A third, undetermined state counts as not checked, so the int settings filled from this hold
// just 0 or 1.
bool Checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// A hundredths value as the C library's gcvt writes it with four significant digits.
NString FourDigits(int hundredths)
{
    // 1000 becomes "10" and 1234 becomes "12.34". Four significant digits are the limit, so 12346
    // shows as "123.5" and would be read back as 12350.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.4g", hundredths / 100.0);
    NString out;
    // The number is plain ASCII, so widening each char is a complete conversion.
    for (const char* p = buffer; *p; ++p)
        out.AppendChar(static_cast<WCHAR>(*p));
    return out;
}

// The inverse of FourDigits: the field's text is parsed as a decimal number, multiplied by 100 and
// cut to an int, so "12.5" gives 1250. Parsing stops at the first character that can't belong to
// the number, so "12 cm" gives 1200. An empty field or plain text gives 0, which the preview takes
// as no picture for style 3.
int ReadHundredths(HWND dialog, int id)
{
    WCHAR text[350] = {};
    GetDlgItemTextW(dialog, id, text, 350);
    char narrow[350] = {};
    // The loop stops at 349 characters, so the last zero of the buffer stays as the terminator. A
    // character outside ASCII becomes a question mark, which ends the number at that place.
    for (int i = 0; i < 349 && text[i]; ++i)
        narrow[i] = text[i] < 128 ? static_cast<char>(text[i]) : '?';
    return static_cast<int>(std::strtod(narrow, nullptr) * 100);
}

// The style's controls (`ShowStyleControls`).
void ShowStyleControls(HWND dialog, int style)
{
    // The five loops together decide what each style offers: 0 has only the centring boxes, 1 has
    // none of these controls, 2 has scale, aspect, centring and resolution, 3 has size, unit,
    // aspect and centring, and 4 and 5 have only the resolution.
    for (int id : {kScaleX, kScaleY, kScaleXLabel, kScaleYLabel})
        Show(dialog, id, style == 2);
    for (int id : {kSpecWidth, kSpecHeight, kUnitCombo, kUnitLabel})
        Show(dialog, id, style == 3);
    // The width and height labels serve the scale fields as well as the size fields, so both
    // styles keep them.
    for (int id : {kWidthLabel, kHeightLabel, kKeepAspect})
        Show(dialog, id, style == 2 || style == 3);
    // A stretched picture fills its area and a picture over several pages starts at the corner, so
    // centring has no meaning for them.
    for (int id : {kCenterH, kCenterV})
        Show(dialog, id, style != 1 && style != 4 && style != 5);
    // These are the styles whose printed size follows from pixels divided by resolution.
    for (int id : {kDpi, kDpiLabel})
        Show(dialog, id, style == 2 || style == 4 || style == 5);
}
} // namespace printoptions

using namespace printoptions;

// The dialog edits PrintSettings and the print object's working copies while it is open, so that
// RenderPreview can draw each change at once. OnInitDialog loads the saved options and fills the
// controls, OnCommand follows the user's edits, OnOK collects the controls and saves, and OnCancel
// reads the saved options again.
class CPrintImage::PrintDlgW : public NDialog
{
public:
    static constexpr int kResource = 366;
    PrintDlgW(CPrintImage* owner, HWND parent) : NDialog(kResource, parent), print(owner) {}

    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    BOOL OnCancel() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void ApplyLanguageTexts() override { ApplyPrintDlgTexts(hwnd); }
    void OnDestroy() override
    {
        // The buttons are let go before the base class handles the destruction. One that was never
        // attached has no window and is skipped.
        for (NButton* b : {&okButton, &cancelButton, &helpButton, &propertiesButton, &headerFontButton, &footerFontButton})
            if (b->GetHwnd())
                b->Detach();
        NDialog::OnDestroy();
    }

private:
    void SetResolution(int dpi);

    // Not owned. RunPrintDialog passes its own object, which outlives the modal dialog.
    CPrintImage* print;
    // False while code fills the controls. Setting an edit field's text sends EN_CHANGE straight
    // back to OnCommand, which would otherwise take it for typing and read half-filled fields.
    bool ready = false;
    // The shown picture's resolution when the dialog opened: Cancel gives it back.
    uint32_t openedDpiX = 96, openedDpiY = 96;
    NButton okButton, cancelButton, helpButton, propertiesButton, headerFontButton, footerFontButton;
};

// Fills only the fields of the current style, from the print object's working values. The writes
// raise EN_CHANGE, so a caller must hold ready at false, as OnInitDialog and the style change do.
void CPrintImage::ShowStyleValues(HWND dialog)
{
    int style = PrintSettings.Style;
    ShowStyleControls(dialog, style);
    if (style == 2)
    {
        SetDlgItemInt(dialog, kScaleX, static_cast<UINT>(scaleX), TRUE);
        SetDlgItemInt(dialog, kScaleY, static_cast<UINT>(scaleY), TRUE);
    }
    else if (style == 3)
    {
        SetDlgItemTextW(dialog, kSpecWidth, TextOf(FourDigits(specifiedWidth)));
        SetDlgItemTextW(dialog, kSpecHeight, TextOf(FourDigits(specifiedHeight)));
    }
}

// Reads only the fields of the style in PrintSettings. The fields of other styles are hidden and
// may never have been filled, so reading them would replace good values with 0.
void CPrintImage::ReadStyleValues(HWND dialog)
{
    if (PrintSettings.Style == 2)
    {
        // A field that is empty or holds no number gives 0. The preview then draws no picture
        // until a number is typed.
        scaleX = static_cast<int>(GetDlgItemInt(dialog, kScaleX, nullptr, TRUE));
        scaleY = static_cast<int>(GetDlgItemInt(dialog, kScaleY, nullptr, TRUE));
    }
    else if (PrintSettings.Style == 3)
    {
        specifiedWidth = ReadHundredths(dialog, kSpecWidth);
        specifiedHeight = ReadHundredths(dialog, kSpecHeight);
    }
}

// Writes each font's name and point size into its label and stores the size in PrintSettings as
// well, which is why OnOK doesn't collect the sizes. Points are the font height times 72 divided
// by the screen's resolution: a height of -16 at 96 dpi gives 12.
void CPrintImage::ShowFontLabels(HWND dialog)
{
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    // The resolution is a divisor below, so it must be positive.
    if (dpi <= 0)
        dpi = 96;
    struct
    {
        LOGFONTW* font;
        int* size;
        int label;
    } fonts[] = {{&headerLogFont, &PrintSettings.FontSizeHeader, kHeaderFontLabel},
                 {&footerLogFont, &PrintSettings.FontSizeFooter, kFooterFontLabel}};
    for (auto& f : fonts)
    {
        // An empty face name means that no font has been saved yet, and the system's menu font
        // takes its place.
        if (!f.font->lfFaceName[0])
        {
            NONCLIENTMETRICSW metrics{};
            metrics.cbSize = sizeof(metrics);
            SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
            *f.font = metrics.lfMenuFont;
            f.font->lfHeight = *f.size;
        }
        *f.size = std::abs(static_cast<int>(f.font->lfHeight) * 72 / dpi);
        NString text;
        text.Format(u"%s - Pt:%d", f.font->lfFaceName, *f.size);
        SetDlgItemTextW(dialog, f.label, TextOf(text));
    }
}

// Draws the page at a small scale into an off-screen image, in the order header, picture, footer,
// and hands a copy of the bitmap to the static control of the current orientation. It reads
// PrintSettings and the working values, not the controls, so these must be up to date before the
// call.
void CPrintImage::RenderPreview(HWND dialog)
{
    if (!Picture() || !Picture()->image.valid)
        return;
    // The preview shows the drawing objects on the picture, which has them taken off again after.
    const BurnedInObjects objects(*Picture(), PictureObjects());
    bool landscape = PrintSettings.Orientation == 1;
    // Both sizes are close to the proportions of an A4 sheet, upright or turned.
    int pw = ScaleByDpi(landscape ? 362 : 265), ph = ScaleByDpi(landscape ? 255 : 372);
    NImage view(pw, ph, 24, RGB(255, 255, 255));
    if (!view.valid || !view.SelectBitmap())
        return;
    // The page of the system's default printer, A4 at 300 dpi without one.
    int pageW = 2480, pageH = 3508, dpiX = 300, dpiY = 300;
    if (HDC printerDc = CreateDefaultPrinterDC())
    {
        // HORZRES and VERTRES are the printable area in printer pixels, not the whole sheet.
        pageW = GetDeviceCaps(printerDc, HORZRES), pageH = GetDeviceCaps(printerDc, VERTRES);
        dpiX = GetDeviceCaps(printerDc, LOGPIXELSX), dpiY = GetDeviceCaps(printerDc, LOGPIXELSY);
        DeleteDC(printerDc);
    }
    // The page is taken as upright here, so landscape exchanges its sides: 2480 x 3508 becomes
    // 3508 x 2480.
    if (landscape)
        std::swap(pageW, pageH);
    HDC dc = view.dc;
    // top is where the picture's area begins, usable is its height between the two bands, and
    // lower is the page height less one band. For a preview 372 high, a header makes them 15, 342
    // and 357.
    int top = 0, usable = ph, lower = ph;
    if (PrintSettings.WriteHeader)
    {
        SetTextColor(dc, PrintSettings.FontColorHeader);
        SetBkMode(dc, TRANSPARENT);
        RECT r{0, 0, pw, ph - 15};
        // DT_NOPREFIX keeps an ampersand in the header as a character instead of turning it into
        // an underline.
        DrawTextW(dc, PrintSettings.Header, -1, &r, DT_CENTER | DT_NOPREFIX);
        top = 15, usable = ph - 30, lower = ph - 15;
    }
    NImage& picture = Picture()->image;
    // The blits below read from the picture's DC, so its bitmap has to be selected there first.
    picture.SelectBitmap();
    SetStretchBltMode(dc, COLORONCOLOR);
    // The picture's kind chooses the blit: 32-bit pictures blend by their alpha channel, pictures
    // marked as transparent leave out pure magenta, and the others go through the filtered
    // scaling.
    auto draw = [&](int x, int y, int w, int h)
    {
        // A size of 0 comes from a cleared scale or size field and leaves the page without a
        // picture.
        if (w <= 0 || h <= 0)
            return;
        if (picture.bitCount == 32)
        {
            BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            AlphaBlend(dc, x, y, w, h, picture.dc, 0, 0, picture.width, picture.height, blend);
        }
        else if (picture.hasTransparency)
            TransparentBlt(dc, x, y, w, h, picture.dc, 0, 0, picture.width, picture.height, RGB(255, 0, 255));
        else
            picture.BltImageFiltered(dc, x, y, w, h, 0);
    };
    bool centerH = PrintSettings.CenterImageH != 0, centerV = PrintSettings.CenterImageV != 0;
    // Preview pixels for one printer pixel, taken from the tighter side so that the whole page
    // fits. For a 265 x 372 preview of a 2480 x 3508 page this is min(0.1069, 0.1060); times 300
    // dpi, cut to an int, an inch is 31 preview pixels.
    double perPrinterPixel = std::min(double(pw) / pageW, double(lower) / pageH);
    int style = PrintSettings.Style;
    if (style == 0)
    {
        // The smaller ratio fits both sides and may also enlarge. A 530 x 200 picture on a 265 x
        // 372 preview without header gets min(0.5, 1.86), so it is drawn 265 x 100 and, when
        // centred, starts at y = 136. The lower limit of 1 keeps a very thin picture visible.
        double f = std::min(double(pw) / picture.width, double(usable) / picture.height);
        int w = std::max(1, int(picture.width * f)), h = std::max(1, int(picture.height * f));
        draw(centerH ? (pw - w) / 2 : 0, top + (centerV ? (usable - h) / 2 : 0), w, h);
    }
    else if (style == 1)
        draw(0, top, pw, ph - top - (top ? 15 : 0));
    else if (style == 3)
    {
        // A side of 0 means that no size was specified, and this style then prints no picture.
        if (specifiedWidth != 0 && specifiedHeight != 0)
        {
            // The factor turns centimetres into inches. With 31 preview pixels to the inch, a
            // value of 1000 is 10 cm or 3.937 inches, which gives 122 pixels.
            double unit = PrintSettings.SpecifiedUnit == 0 ? 0.393700787402 : 1.0;
            int w = int(int(perPrinterPixel * dpiX) * (specifiedWidth / 100.0) * unit);
            int h = int(int(perPrinterPixel * dpiY) * (specifiedHeight / 100.0) * unit);
            draw(centerH ? (pw - w) / 2 : 0, top + (centerV ? (lower - h) / 2 : top), w, h);
        }
    }
    else
    {
        // Pixels divided by resolution are inches: 480 pixels at 96 dpi are 5 inches, or 155
        // preview pixels at 31 to the inch. A stored resolution of 0 counts as 1 to avoid dividing
        // by zero.
        int w = int(int(perPrinterPixel * dpiX) * double(picture.width) / std::max<uint32_t>(picture.dpiX, 1));
        int h = int(int(perPrinterPixel * dpiY) * double(picture.height) / std::max<uint32_t>(picture.dpiY, 1));
        // Multiplying before dividing keeps the percentage in whole numbers: 155 at 50 percent
        // becomes 77.
        w = w * scaleX / 100, h = h * scaleY / 100;
        if (style == 2)
            draw(centerH ? (pw - w) / 2 : 0, top + (centerV ? (lower - h) / 2 : top), w, h);
        else
            draw(0, 0, w, h);
    }
    if (PrintSettings.WriteFooter)
    {
        // The footer is only hinted at by a line in its colour, half the page wide and centred:
        // from 66 to 198 on a width of 265.
        HPEN pen = CreatePen(PS_SOLID, 1, PrintSettings.FontColorFooter);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, pw / 4, ph - 2, nullptr);
        LineTo(dc, pw / 4 + pw / 2, ph - 2);
        // The pen must leave the DC before it is deleted, as GDI doesn't free an object that is
        // still selected.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    view.ConvertBitDepth(32, 0);
    // Setting a null image returns the bitmap that the control held, and this code has to delete
    // it. Both controls are emptied because the previous preview may have been in the other
    // orientation.
    for (int id : {kPreviewPortrait, kPreviewLandscape})
        if (HBITMAP old = reinterpret_cast<HBITMAP>(SendDlgItemMessageW(dialog, id, STM_SETIMAGE, IMAGE_BITMAP, 0)))
            DeleteObject(old);
    int target = landscape ? kPreviewLandscape : kPreviewPortrait;
    Show(dialog, kPreviewPortrait, !landscape);
    Show(dialog, kPreviewLandscape, landscape);
    // The control needs a bitmap of its own, since view is local to this call. The next preview
    // takes the copy back and deletes it.
    if (HBITMAP copy = static_cast<HBITMAP>(CopyImage(view.bitmap, IMAGE_BITMAP, 0, 0, 0)))
        SendDlgItemMessageW(dialog, target, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(copy));
}

// The order matters: the settings are loaded first, then copied to the print object, then shown in
// the controls, and only then does ready let OnCommand react and the first preview is drawn.
BOOL CPrintImage::PrintDlgW::OnInitDialog()
{
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"DlgBackground", true, false);
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    helpButton.AttachDlgButton(kOptionsHelp, this, 7);
    propertiesButton.AttachDlgButton(kOptionsProperties, this, 14);
    headerFontButton.AttachDlgButton(kHeaderFont, this, 16);
    footerFontButton.AttachDlgButton(kFooterFont, this, 16);
    ready = false;
    CPrintImage::LoadPrintSettings();
    // The sizes and fonts are edited in the print object and go back to PrintSettings in OnOK.
    print->specifiedWidth = PrintSettings.SpecifiedWidth;
    print->specifiedHeight = PrintSettings.SpecifiedHeight;
    print->headerLogFont = PrintSettings.FontHeader;
    print->footerLogFont = PrintSettings.FontFooter;
    CheckRadioButton(hwnd, kPortrait, kLandscape, PrintSettings.Orientation ? kLandscape : kPortrait);
    if (parentHwnd)
        SendMessageW(parentHwnd, WM_COMMAND, 273, 0);

    HWND combo = GetDlgItem(hwnd, kOptionsPrinter);
    DWORD needed = 0, count = 0;
    // The first call has no buffer and only reports the size needed. With no printer that size is
    // 0, the second call is skipped and the list stays empty.
    EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count);
    // The printer names are pointers into this buffer, so it has to live until the list is filled.
    std::vector<BYTE> buffer(needed);
    if (needed && EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, buffer.data(), needed,
                                &needed, &count))
    {
        auto* printers = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
        WCHAR defaultName[260] = {};
        DWORD size = 260;
        if (!GetDefaultPrinterW(defaultName, &size))
            defaultName[0] = 0;
        // item counts the entries added, not the printers found, because a batch print skips some.
        // If the second of three is skipped, the third has i = 2 but list index 1.
        int chosen = -1, fallback = -1, item = 0;
        for (DWORD i = 0; i < count; ++i)
        {
            const std::u16string_view name(printers[i].pPrinterName);
            // A batch print goes to paper: a document writer would ask for a file name per picture.
            if (BatchPrinting && name.find(u"XPS") != std::u16string_view::npos)
                continue;
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(printers[i].pPrinterName));
            // The saved printer by its whole name, else the default one.
            if (name == std::u16string_view(PrintSettings.PrinterName))
                chosen = item;
            if (name == std::u16string_view(defaultName))
                fallback = item;
            ++item;
        }
        // When neither the saved nor the default printer is listed, the index is -1, which leaves
        // the list without a selection.
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen >= 0 ? chosen : fallback), 0);
    }
    FillComboFromLanguage(GetDlgItem(hwnd, kStyleCombo), u"Dlg_Print", u"StyleCBX", PrintSettings.Style);
    Enable(hwnd, kCenterH, PrintSettings.Style != 1);
    Enable(hwnd, kCenterV, PrintSettings.Style != 1);
    // Needs the style and the specified sizes that were set above.
    print->ShowStyleValues(hwnd);
    CheckDlgButton(hwnd, kCenterH, PrintSettings.CenterImageH ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, kCenterV, PrintSettings.CenterImageV ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, kKeepAspect, PrintSettings.MaintainAspectRatio ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, kAllPages, PrintSettings.MultiPagePrintAllPages ? BST_CHECKED : BST_UNCHECKED);
    FillComboFromLanguage(GetDlgItem(hwnd, kUnitCombo), u"Dlg_Print", u"UnitCBX", PrintSettings.SpecifiedUnit);
    Enable(hwnd, kUnitCombo, PrintSettings.Style == 3);
    CheckDlgButton(hwnd, kWriteHeader, PrintSettings.WriteHeader ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextW(hwnd, kHeaderText, PrintSettings.Header);
    Enable(hwnd, kHeaderText, PrintSettings.WriteHeader != 0);
    Enable(hwnd, kHeaderFont, PrintSettings.WriteHeader != 0);
    CheckDlgButton(hwnd, kWriteFooter, PrintSettings.WriteFooter ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, kWriteFilename, PrintSettings.WriteFilename ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, kWriteAttributes, PrintSettings.WriteFileImageAttributes ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, kWriteDate, PrintSettings.WriteFiledate ? BST_CHECKED : BST_UNCHECKED);
    for (int id : {kWriteFilename, kWriteAttributes, kWriteDate, kFooterFont})
        Enable(hwnd, id, PrintSettings.WriteFooter != 0);
    if (print->Picture() && print->Picture()->image.valid)
    {
        // Kept before any edit can reach SetResolution, which writes into the picture itself.
        openedDpiX = print->Picture()->image.dpiX, openedDpiY = print->Picture()->image.dpiY;
        SetDlgItemInt(hwnd, kDpi, openedDpiX, FALSE);
    }
    print->ShowFontLabels(hwnd);
    // From here on a change in a control counts as the user's.
    ready = true;
    print->RenderPreview(hwnd);
    return TRUE;
}

// Gives both axes of the picture the same resolution, so the preview sees it at once; the pixels
// stay as they are. A value of 0, as from an empty field, is ignored and the last one stays.
void CPrintImage::PrintDlgW::SetResolution(int dpi)
{
    if (print->Picture() && dpi > 0)
        print->Picture()->image.dpiX = print->Picture()->image.dpiY = static_cast<uint32_t>(dpi);
}

// Cases that return have drawn the preview themselves or don't need it. Those that break, and
// controls without a case such as the box for all pages, reach the common RenderPreview at the
// end.
LRESULT CPrintImage::PrintDlgW::OnCommand(WPARAM wParam, LPARAM lParam)
{
    int id = LOWORD(wParam), code = HIWORD(wParam);
    // OK and Cancel go to the base class even while ready is false.
    if (id == IDOK || id == IDCANCEL || !ready)
        return NDialog::OnCommand(wParam, lParam);
    // Null without a valid picture, in which case the specified sides can't be tied together.
    NImage* picture = print->Picture() && print->Picture()->image.valid ? &print->Picture()->image : nullptr;
    switch (id)
    {
    case kStyleCombo:
        if (code == CBN_SELCHANGE)
        {
            ready = false;
            // The old style's fields have to be read before Style changes, as ReadStyleValues goes
            // by Style; otherwise the values typed there would be lost.
            print->ReadStyleValues(hwnd);
            // With nothing selected the list reports -1, which the clamp turns into style 0.
            PrintSettings.Style =
                std::clamp(static_cast<int>(SendDlgItemMessageW(hwnd, kStyleCombo, CB_GETCURSEL, 0, 0)), 0, 5);
            Enable(hwnd, kCenterH, PrintSettings.Style != 1);
            Enable(hwnd, kCenterV, PrintSettings.Style != 1);
            Enable(hwnd, kUnitCombo, PrintSettings.Style == 3);
            print->ShowStyleValues(hwnd);
            print->RenderPreview(hwnd);
            ready = true;
        }
        return 0;
    case kUnitCombo:
        if (code == CBN_SELCHANGE)
        {
            PrintSettings.SpecifiedUnit = SendDlgItemMessageW(hwnd, kUnitCombo, CB_GETCURSEL, 0, 0) == 1 ? 1 : 0;
            print->RenderPreview(hwnd);
        }
        return 0;
    // The choice of printer is read in OnOK. The preview uses the default printer's page, so there
    // is nothing to redraw.
    case kOptionsPrinter: return 0;
    case kHeaderText:
        if (code == EN_CHANGE)
        {
            GetDlgItemTextW(hwnd, kHeaderText, PrintSettings.Header, 1024);
            print->RenderPreview(hwnd);
        }
        return 0;
    case kScaleX:
    case kScaleY:
    case kSpecWidth:
    case kSpecHeight:
    case kDpi:
        if (code != EN_CHANGE)
            return 0;
        print->ReadStyleValues(hwnd);
        // The field just typed in leads and its partner follows. The resolution has no partner
        // field.
        if (Checked(hwnd, kKeepAspect) && id != kDpi)
        {
            ready = false;
            if (id == kScaleX)
            {
                print->scaleY = print->scaleX;
                SetDlgItemInt(hwnd, kScaleY, static_cast<UINT>(print->scaleY), TRUE);
            }
            else if (id == kScaleY)
            {
                print->scaleX = print->scaleY;
                SetDlgItemInt(hwnd, kScaleX, static_cast<UINT>(print->scaleX), TRUE);
            }
            else if (id == kSpecWidth && picture)
            {
                // For an 800 x 600 picture a width of 1000 gives 1000 / 800 * 600 = 750, shown as
                // "7.5". The division is done in double, so the ratio isn't cut to a whole number.
                print->specifiedHeight =
                    static_cast<int>(double(print->specifiedWidth) / picture->width * picture->height);
                SetDlgItemTextW(hwnd, kSpecHeight, TextOf(FourDigits(print->specifiedHeight)));
            }
            else if (id == kSpecHeight && picture)
            {
                print->specifiedWidth =
                    static_cast<int>(double(print->specifiedHeight) / picture->height * picture->width);
                SetDlgItemTextW(hwnd, kSpecWidth, TextOf(FourDigits(print->specifiedWidth)));
            }
            ready = true;
        }
        // Each keystroke counts: typing 300 sets 3, then 30, then 300, and the preview follows.
        if (id == kDpi)
            SetResolution(static_cast<int>(GetDlgItemInt(hwnd, kDpi, nullptr, FALSE)));
        print->RenderPreview(hwnd);
        return 0;
    case kPortrait:
    case kLandscape:
        CheckRadioButton(hwnd, kPortrait, kLandscape, id);
        PrintSettings.Orientation = id == kLandscape ? 1 : 0;
        print->RenderPreview(hwnd);
        return 0;
    case kCenterH: PrintSettings.CenterImageH = Checked(hwnd, kCenterH); break;
    case kCenterV: PrintSettings.CenterImageV = Checked(hwnd, kCenterV); break;
    case kKeepAspect: PrintSettings.MaintainAspectRatio = Checked(hwnd, kKeepAspect); break;
    case kWriteHeader:
        PrintSettings.WriteHeader = Checked(hwnd, kWriteHeader);
        Enable(hwnd, kHeaderText, PrintSettings.WriteHeader != 0);
        Enable(hwnd, kHeaderFont, PrintSettings.WriteHeader != 0);
        break;
    case kWriteFooter:
        PrintSettings.WriteFooter = Checked(hwnd, kWriteFooter);
        for (int other : {kWriteFilename, kWriteAttributes, kWriteDate, kFooterFont})
            Enable(hwnd, other, PrintSettings.WriteFooter != 0);
        break;
    case kHeaderFont:
    case kFooterFont:
    {
        bool header = id == kHeaderFont;
        // The font dialog works on a copy, so leaving it with Cancel changes nothing.
        LOGFONTW font = header ? print->headerLogFont : print->footerLogFont;
        CHOOSEFONTW choose{};
        choose.lStructSize = sizeof(choose);
        choose.hwndOwner = hwnd;
        choose.lpLogFont = &font;
        // CF_EFFECTS is what lets the user pick a colour and makes rgbColors count both ways.
        choose.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_FORCEFONTEXIST;
        choose.rgbColors = header ? PrintSettings.FontColorHeader : PrintSettings.FontColorFooter;
        if (ChooseFontW(&choose))
        {
            (header ? print->headerLogFont : print->footerLogFont) = font;
            (header ? PrintSettings.FontColorHeader : PrintSettings.FontColorFooter) = choose.rgbColors;
            // Works out the new point size and stores it, besides renewing the label.
            print->ShowFontLabels(hwnd);
            print->RenderPreview(hwnd);
        }
        return 0;
    }
    case kOptionsProperties:
    {
        WCHAR name[260] = {};
        GetDlgItemTextW(hwnd, kOptionsPrinter, name, 260);
        // With no printer selected the name is empty and there is no device whose settings could
        // be opened.
        if (*name)
            print->EditDeviceSettings(hwnd, name);
        return 0;
    }
    case kOptionsHelp: OpenPrintHelp(); return 0;
    default: break;
    }
    print->RenderPreview(hwnd);
    return 0;
}

INT_PTR CPrintImage::PrintDlgW::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return NDialog::DialogProc(window, message, wParam, lParam);
}

// Reads all options from the controls again instead of relying on the live edits, because some
// boxes, such as those of the footer's parts, aren't followed in OnCommand. Saving comes last,
// when the record is complete.
BOOL CPrintImage::PrintDlgW::OnOK()
{
    PrintSettingsRecord& s = PrintSettings;
    WCHAR name[260] = {};
    // Without a selected printer the name saved earlier stays.
    if (GetDlgItemTextW(hwnd, kOptionsPrinter, name, 260) > 0)
        std::copy_n(name, 260, s.PrinterName);
    // Has to come before the specified sizes are copied into the record below.
    print->ReadStyleValues(hwnd);
    s.Style = std::clamp(static_cast<int>(SendDlgItemMessageW(hwnd, kStyleCombo, CB_GETCURSEL, 0, 0)), 0, 5);
    s.CenterImageH = Checked(hwnd, kCenterH);
    s.CenterImageV = Checked(hwnd, kCenterV);
    s.MultiPagePrintAllPages = Checked(hwnd, kAllPages);
    s.MaintainAspectRatio = Checked(hwnd, kKeepAspect);
    s.SpecifiedWidth = print->specifiedWidth;
    s.SpecifiedHeight = print->specifiedHeight;
    s.SpecifiedUnit = SendDlgItemMessageW(hwnd, kUnitCombo, CB_GETCURSEL, 0, 0) == 1 ? 1 : 0;
    s.Orientation = Checked(hwnd, kLandscape) ? 1 : 0;
    s.WriteHeader = Checked(hwnd, kWriteHeader);
    GetDlgItemTextW(hwnd, kHeaderText, s.Header, 1024);
    s.WriteFooter = Checked(hwnd, kWriteFooter);
    s.WriteFilename = Checked(hwnd, kWriteFilename);
    s.WriteFileImageAttributes = Checked(hwnd, kWriteAttributes);
    s.WriteFiledate = Checked(hwnd, kWriteDate);
    s.FontHeader = print->headerLogFont;
    s.FontFooter = print->footerLogFont;
    SetResolution(static_cast<int>(GetDlgItemInt(hwnd, kDpi, nullptr, FALSE)));
    CPrintImage::SavePrintSettings();
    // RunPrintDialog takes exactly this value as consent.
    EndDialog(1);
    return TRUE;
}

BOOL CPrintImage::PrintDlgW::OnCancel()
{
    // Nothing typed here outlives Cancel: the picture keeps the resolution it had.
    if (print->Picture())
        print->Picture()->image.dpiX = openedDpiX, print->Picture()->image.dpiY = openedDpiY;
    // The edits went straight into PrintSettings while the dialog was open, so the saved options
    // are read again to drop them.
    CPrintImage::LoadPrintSettings();
    EndDialog(IDCANCEL);
    return TRUE;
}

// Any result other than 1 counts as Cancel, also when the dialog could not be shown, so printing
// goes ahead only after OnOK.
INT_PTR CPrintImage::RunPrintDialog(HWND owner)
{
    PrintDlgW dialog(this, owner);
    return dialog.DoModal() == 1 ? IDOK : IDCANCEL;
}
