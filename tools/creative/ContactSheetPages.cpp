// The contact sheet wizard's options page with its miniature preview, and its run page that prints.
#include "tools/creative/CreativePages.h"

#include "base/DialogTexts.h"
#include "base/NPrinter.h"
#include "base/ProgressOverlay.h"
#include "image/NImage.h"
#include "platform/comdlg/CommDlg.h"
#include "tools/creative/CreativeSupport.h"
#include "ui/DpiHelpers.h"
#include "ui/Overlays.h"

#include <algorithm>

namespace
{
constexpr int kSheetPreview = 1061, kColumnsEdit = 1038, kRowsEdit = 1039, kSpaceHEdit = 1040,
              kSpaceVEdit = 1041;
constexpr int kHeaderCheck = 1043, kHeaderEdit = 1044, kHeaderFont = 1047, kTextFont = 1048;
constexpr int kSheetHeaderFontLabel = 1202, kSheetTextFontLabel = 1203;
constexpr UINT kEditChange = 768;

// Falls back to 96 when there is no screen DC or it reports nothing usable, so callers can divide
// by the result.
int SheetScreenDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// The sign matters: a negative lfHeight asks GDI for the character height, a positive one for the
// cell height including internal leading.
int HeightAt96(int points)
{
    return -PointsToPixels(points, 96);
}

void EnableHeader(HWND page, bool on)
{
    ::EnableWindow(GetDlgItem(page, kHeaderEdit), on ? TRUE : FALSE);
    ::EnableWindow(GetDlgItem(page, kHeaderFont), on ? TRUE : FALSE);
}

// Reads at most 511 characters plus the terminator; longer text is cut. The zeroed buffer gives an
// empty string when the control cannot be read.
NString ItemText(HWND page, int id)
{
    WCHAR text[512] = {};
    GetDlgItemTextW(page, id, text, 512);
    return NString(text);
}
} // namespace

// An empty face name marks a font that was never chosen, and only then does a system font stand
// in, at the stored point size. Afterwards both point sizes are derived again from the font
// heights, so they follow whatever ChooseFont stored.
void ShowContactSheetFonts(HWND page)
{
    ContactSheetSettings& s = ContactSheetSettingsRecord();
    NONCLIENTMETRICSW metrics{};
    // The size must be set before the call, which fails without it; the metrics would then stay
    // zeroed and the face names empty.
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    if (s.fontHeader.lfFaceName[0] == 0)
    {
        s.fontHeader = metrics.lfMenuFont;
        s.fontHeader.lfHeight = HeightAt96(s.fontSizeHeader);
    }
    if (s.fontText.lfFaceName[0] == 0)
    {
        s.fontText = metrics.lfStatusFont;
        s.fontText.lfHeight = HeightAt96(s.fontSizeText);
    }
    const int dpi = SheetScreenDpi();
    // abs drops the sign of a character height: -32 at 96 DPI gives 32 * 72 / 96 = 24 points.
    s.fontSizeHeader = std::abs(s.fontHeader.lfHeight * 72 / dpi);
    s.fontSizeText = std::abs(s.fontText.lfHeight * 72 / dpi);
    SetDlgItemTextW(page, kSheetHeaderFontLabel, FontLabel(s.fontHeader, s.fontSizeHeader));
    SetDlgItemTextW(page, kSheetTextFontLabel, FontLabel(s.fontText, s.fontSizeText));
}

// Draws one page in miniature from the live settings record, so callers run ReadFields first when
// controls have changed. Each cell is a rectangle with an ellipse as its picture, and thin lines
// stand for the text.
void DrawContactSheetPreview(HWND page)
{
    const ContactSheetSettings& s = ContactSheetSettingsRecord();
    int width = ScaleByDpi(180), height = ScaleByDpi(280);
    if (s.orientation == 1)
        std::swap(width, height);
    NImage mini(width, height, 24, kCreativeWhite);
    if (!mini.valid)
        return;
    HDC dc = mini.dc;
    // Gaps are stored in printer pixels and shown at a tenth: the defaults 80 and 20 become 8 and
    // 2.
    const int sh = std::max(0, s.spaceH) / 10, sv = std::max(0, s.spaceV) / 10;
    int top = sv;
    if (s.writeHeader)
    {
        top = sv + 15;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, s.colorHeader);
        // The rectangle takes the full height less 15, before the height itself shrinks by the
        // same 15 for the cell computation below.
        RECT r{0, 0, width, height - 15};
        DrawTextW(dc, s.header ? static_cast<const WCHAR*>(s.header) : u"", -1, &r, DT_CENTER | DT_NOPREFIX);
        height -= 15;
    }
    // Each enabled text line widens the row gap by 2 pixels: with a gap of 2 and filename and date
    // on, g is 2 + 2 * 2 = 6.
    const int g = sv + 2 * ((s.writeFilename ? 1 : 0) + (s.writeAttributes ? 1 : 0) + (s.writeDate ? 1 : 0));
    // Clamped here too, because both counts are divisors below.
    const int columns = ClampContactSheetCells(s.columns), rows = ClampContactSheetCells(s.rows);
    // There is one gap more than there are columns, for both edges: 180 wide with 4 columns and
    // gaps of 8 gives (180 - 40) / 4 = 35. With many columns the gaps alone can exceed the width,
    // and the minimum of 1 keeps the cell drawable.
    const int cw = std::max(1, (width - (columns + 1) * sh) / columns);
    const int ch = std::max(1, (height - (rows + 1) * g) / rows);
    HPEN textPen = CreatePen(PS_SOLID, 1, s.colorText);
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < columns; ++k)
        {
            // With cells 35 wide and gaps of 8, the second column starts at 8 + 1 * 43 = 51.
            const int x = sh + k * (sh + cw), y = top + j * (ch + g);
            Rectangle(dc, x, y, x + cw, y + ch);
            Ellipse(dc, x, y, x + cw, y + ch);
            HGDIOBJ old = SelectObject(dc, textPen);
            const bool lines[3] = {s.writeFilename, s.writeAttributes, s.writeDate};
            for (int i = 0; i < 3; ++i)
                if (lines[i])
                {
                    MoveToEx(dc, x, y + ch + 2 * (i + 1), nullptr);
                    LineTo(dc, x + cw, y + ch + 2 * (i + 1));
                }
            // The previous pen goes back so that the next cell's outline does not take the text
            // colour, and so that the text pen is no longer selected when it is deleted.
            SelectObject(dc, old);
        }
    DeleteObject(textPen);
    mini.ConvertBitDepth(32, 0);
    ShowPictureInControl(page, kSheetPreview, &mini);
}

PrintContactSheetPage2Dlg::PrintContactSheetPage2Dlg() : NDialog(kContactSheetPageResource, nullptr) {}

void PrintContactSheetPage2Dlg::ApplyLanguageTexts()
{
    ApplyPrintContactSheetDlgTexts(hwnd);
}

BOOL PrintContactSheetPage2Dlg::OnInitDialog()
{
    // Filling an edit control sends a change notification. Without this flag OnCommand would call
    // ReadFields on a half-filled page: setting the columns would read the still empty rows field
    // as 0 and store 1 row in the record.
    initialised = false;
    LoadBackgroundImage(u"WizardBack", true, false);
    LoadContactSheetSettings();
    const ContactSheetSettings& s = ContactSheetSettingsRecord();
    SetChecked(hwnd, 1045, s.testPageOnly);
    SetChecked(hwnd, 1008, s.orientation == 0);
    SetChecked(hwnd, 1009, s.orientation == 1);
    SetDlgItemInt(hwnd, kColumnsEdit, static_cast<UINT>(s.columns), FALSE);
    SetDlgItemInt(hwnd, kRowsEdit, static_cast<UINT>(s.rows), FALSE);
    // The field is written as unsigned, so a negative value would show as a huge number.
    SetDlgItemInt(hwnd, kSpaceHEdit, static_cast<UINT>(std::max(0, s.spaceH)), FALSE);
    SetDlgItemInt(hwnd, kSpaceVEdit, static_cast<UINT>(std::max(0, s.spaceV)), FALSE);
    SetChecked(hwnd, 1036, s.writeFilename);
    SetChecked(hwnd, 1037, s.writeAttributes);
    SetChecked(hwnd, 1042, s.writeDate);
    SetChecked(hwnd, 1046, s.writePageNumber);
    SetChecked(hwnd, kHeaderCheck, s.writeHeader);
    SetDlgItemTextW(hwnd, kHeaderEdit, s.header ? static_cast<const WCHAR*>(s.header) : u"");
    EnableHeader(hwnd, s.writeHeader);
    ShowContactSheetFonts(hwnd);
    initialised = true;
    DrawContactSheetPreview(hwnd);
    return TRUE;
}

// Copies what the preview depends on from the controls into the shared record. The test page and
// page number boxes are not among it; OnOK reads those. The edits are not rewritten, so a typed
// 500 stays visible while the record holds 100.
void PrintContactSheetPage2Dlg::ReadFields()
{
    ContactSheetSettings& s = ContactSheetSettingsRecord();
    // An empty or unreadable field yields 0, which the clamp raises to 1. The limit of 1000 is
    // applied while the value is still unsigned, so a huge entry cannot turn negative in the cast.
    s.columns = ClampContactSheetCells(
        static_cast<int>(std::min<UINT>(GetDlgItemInt(hwnd, kColumnsEdit, nullptr, FALSE), 1000)));
    s.rows = ClampContactSheetCells(
        static_cast<int>(std::min<UINT>(GetDlgItemInt(hwnd, kRowsEdit, nullptr, FALSE), 1000)));
    s.spaceH = static_cast<int>(std::min<UINT>(GetDlgItemInt(hwnd, kSpaceHEdit, nullptr, FALSE), 100000));
    s.spaceV = static_cast<int>(std::min<UINT>(GetDlgItemInt(hwnd, kSpaceVEdit, nullptr, FALSE), 100000));
    s.header = ItemText(hwnd, kHeaderEdit);
    s.orientation = IsChecked(hwnd, 1009) ? 1 : 0;
    s.writeFilename = IsChecked(hwnd, 1036);
    s.writeAttributes = IsChecked(hwnd, 1037);
    s.writeDate = IsChecked(hwnd, 1042);
    s.writeHeader = IsChecked(hwnd, kHeaderCheck);
}

void PrintContactSheetPage2Dlg::ChooseFont(bool header)
{
    ContactSheetSettings& s = ContactSheetSettingsRecord();
    // The dialog edits a copy, so cancelling leaves the record's font and colour untouched.
    LOGFONTW chosen = header ? s.fontHeader : s.fontText;
    CHOOSEFONTW choice{};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = hwnd;
    choice.lpLogFont = &chosen;
    // With CF_EFFECTS this colour goes in as the initial choice and comes back as the user's.
    choice.rgbColors = header ? s.colorHeader : s.colorText;
    choice.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_FORCEFONTEXIST;
    if (!ChooseFontW(&choice))
        return;
    (header ? s.fontHeader : s.fontText) = chosen;
    (header ? s.colorHeader : s.colorText) = choice.rgbColors;
    ShowContactSheetFonts(hwnd);
    DrawContactSheetPreview(hwnd);
}

// Edits and option buttons take effect in the shared record at once and redraw the preview; only
// OnOK saves them. Whatever is not handled here goes to the base class.
LRESULT PrintContactSheetPage2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (initialised && HIWORD(wParam) == kEditChange &&
        (id == kColumnsEdit || id == kRowsEdit || id == kSpaceHEdit || id == kSpaceVEdit ||
         id == kHeaderEdit))
    {
        ReadFields();
        DrawContactSheetPreview(hwnd);
        return 0;
    }
    if (initialised && IsButtonPress(wParam, lParam))
    {
        switch (id)
        {
        case 1008:
        case 1009:
        case 1036:
        case 1037:
        case 1042:
            ReadFields();
            DrawContactSheetPreview(hwnd);
            return 0;
        case kHeaderCheck:
            ReadFields();
            // ReadFields has to come first, since the enabled state is taken from the record.
            EnableHeader(hwnd, ContactSheetSettingsRecord().writeHeader);
            DrawContactSheetPreview(hwnd);
            return 0;
        case kHeaderFont:
            ChooseFont(true);
            return 0;
        case kTextFont:
            ChooseFont(false);
            return 0;
        default:
            break;
        }
    }
    return NDialog::OnCommand(wParam, lParam);
}

BOOL PrintContactSheetPage2Dlg::OnOK()
{
    ReadFields();
    ContactSheetSettings& s = ContactSheetSettingsRecord();
    s.testPageOnly = IsChecked(hwnd, 1045);
    s.writePageNumber = IsChecked(hwnd, 1046);
    SaveContactSheetSettings();
    ShowPictureInControl(hwnd, kSheetPreview, nullptr);
    return 1;
}

// The wizard's user data must be a CPrintContactSheet, as the cast does not check it. Without a
// context the run fails with no error text set.
bool PrintContactSheetPage3Dlg::RunJob(HWND overlayWindow, NString& error)
{
    auto* context = static_cast<CPrintContactSheet*>(GetUserData());
    if (!context)
        return false;
    NPrinter printer;
    // PrintContactSheetJob expects a printer whose DC already exists, so a failure here ends the
    // run before any page is drawn.
    if (!printer.CreatePrinterDC(overlayWindow, false, nullptr))
    {
        error = u"Failed to create Printer DC!";
        return false;
    }
    // RDW_UPDATENOW paints the wizard before this call returns, ahead of the long print job.
    RedrawWindow(GetParent(hwnd), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The job receives only a span over these paths, so the vector has to outlive the call.
    const std::vector<NString> files = WizardChosenFiles();
    // The bar advances by page while the text changes with each cell. Messages are pumped before
    // the flag is read, so a cancel handled during the pump already counts for this cell.
    const ContactSheetProgress progress = [context](int page, int pages, const WCHAR* path)
    {
        SetProgressOverlayText(WizardProgressOverlay(), path);
        SetProgressOverlayValue(WizardProgressOverlay(), 0, pages, page);
        PumpMessages();
        return !context->CancelRequested;
    };
    return PrintContactSheetJob(*context, ContactSheetSettingsRecord(), printer, files, progress, error);
}
