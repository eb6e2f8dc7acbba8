// The collage wizard's options page with its live preview, and its run page.
#include "tools/creative/CreativePages.h"

#include "base/DialogTexts.h"
#include "base/NRandom.h"
#include "base/ProgramFolder.h"
#include "base/ProgressOverlay.h"
#include "effects/CColorPicker.h"
#include "fileops/MediaOpening.h"
#include "platform/comdlg/CommDlg.h"
#include "tools/creative/CreativeSupport.h"
#include "ui/DpiHelpers.h"
#include "ui/NMessageBox.h"
#include "ui/Overlays.h"

#include <algorithm>

namespace
{
// Lets the user set up the collage with a live preview and then runs the job. The options page
// loads the shared settings record, changes it with each click and composes a new preview from it;
// the registry is written only on OK. The run page reads the same record, picks the file type from
// it and opens a finished document in the main window. Both reach the collage context through the
// dialog's user data.
constexpr int kCollagePreview = 1316, kCollageDpiEdit = 1039, kCollageRefresh = 1048;

// May return null, so callers test the pointer before using it.
CCreateCollage* CollageOf(NDialog& page)
{
    return static_cast<CCreateCollage*>(page.GetUserData());
}

// Returns true only after a confirmed choice, which the caller uses as its signal to refresh. On
// cancel both the colour and the swatch stay as they were.
bool ChooseCollageColour(HWND owner, NButton& button, COLORREF& colour)
{
    CColorPicker picker;
    ColorPickerInitRGB(picker, owner, colour);
    if (!RunColorPickerDlg(picker))
        return false;
    colour = ColorPickerGetRGB(picker);
    button.SetSwatchColour(colour);
    return true;
}

bool ChooseFramePicture(HWND owner, NString& path)
{
    NString folder;
    GetProgramFolder(folder);
    folder += u"/Collage";
    WCHAR chosen[1024] = {};
    // At most 1023 characters are copied, so the last element of the zeroed buffer remains as the
    // terminator.
    const int n = std::min(path.GetLength(), 1023);
    std::copy_n(static_cast<const WCHAR*>(path ? path : u""), n, chosen);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // The filter is a list of text and pattern pairs, each ended by a null, with an empty entry
    // closing the list.
    dialog.lpstrFilter = u"PNG (*.png)\0*.png\0\0";
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = 1024;
    dialog.lpstrInitialDir = folder;
    dialog.Flags = OFN_ENABLESIZING | OFN_EXPLORER | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    if (!GetOpenFileNameW(&dialog))
        return false;
    path = chosen;
    return true;
}
} // namespace

// Composes a whole page at the preview resolution and scales it to the control. The draws continue
// from the shared generator, so each refresh gives a new arrangement, and the final collage is
// arranged anew as well.
void ShowCollagePreview(CCreateCollage& context, HWND page)
{
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const std::vector<NString> files = WizardChosenFiles();
    NString error;
    if (ComposeCollagePage(context, CreateCollageSettings(), context.page, files,
                           CollageRun{g_NRandom, true, nullptr}, error))
    {
        // Within the picture control, which keeps its size.
        RECT control{};
        GetClientRect(GetDlgItem(page, kCollagePreview), &control);
        // The box is the smaller of the control and 800 x 320 scaled by the display's dpi. The
        // lower limit of 1 covers a control without size, whose rectangle stays at 0.
        const int boxWidth = std::max(1, std::min<int>(ScaleByDpi(800), control.right));
        const int boxHeight = std::max(1, std::min<int>(ScaleByDpi(320), control.bottom));
        const double f = std::min(static_cast<double>(boxWidth) / context.page.width,
                                  static_cast<double>(boxHeight) / context.page.height);
        NImage shown;
        context.page.ResizeImageReturnNew(shown, AtLeastOne(context.page.width * f),
                                          AtLeastOne(context.page.height * f));
        // If scaling failed, the page is shown at its full size instead.
        if (!shown.valid)
            shown.CopyFrom(context.page);
        shown.ConvertBitDepth(32, 0);
        ShowPictureInControl(page, kCollagePreview, &shown);
    }
    else
    {
        NString text;
        text.Format(u"Error: %s", static_cast<const WCHAR*>(error));
        ShowMessageDialog(u"Orvanta Vistrel Quelt 27", text, page, u"DlgBackground");
    }
    SetCursor(previous);
}

CreateCollagePage2Dlg::CreateCollagePage2Dlg() : NDialog(kCollagePageResource, nullptr) {}

void CreateCollagePage2Dlg::ApplyLanguageTexts()
{
    ApplyCreateCollageDlgTexts(hwnd);
}

BOOL CreateCollagePage2Dlg::OnInitDialog()
{
    // Setting up the controls can raise commands. While this is false, OnCommand passes them on,
    // so that half-filled controls are not read back into the settings.
    initialised = false;
    LoadBackgroundImage(u"WizardBack", true, false);
    LoadCreateCollageSettings();
    CollageSettings& s = CreateCollageSettings();
    // The stored number may lie outside the range, and the edit box should show the value that
    // will be used.
    s.outputDpi = std::clamp(s.outputDpi, kCollageMinDpi, kCollageMaxDpi);
    // In each pair the second test is the negation of the first, so exactly one button is checked.
    // An unknown stored value shows as sorted, lying or PNG respectively.
    SetChecked(hwnd, 1008, s.style == kCollagePinboard);
    SetChecked(hwnd, 1009, s.style != kCollagePinboard);
    SetChecked(hwnd, 1010, s.orientation == 0);
    SetChecked(hwnd, 1011, s.orientation != 0);
    SetChecked(hwnd, 1012, s.outputType == kCollageOutputDocument);
    SetChecked(hwnd, 1013, s.outputType != kCollageOutputDocument);
    SetDlgItemInt(hwnd, kCollageDpiEdit, static_cast<UINT>(s.outputDpi), FALSE);
    backgroundButton.AttachDlgButton(1047, this, kButtonSwatch);
    backgroundButton.SetSwatchColour(s.colorBackground);
    shadowButton.AttachDlgButton(1050, this, kButtonSwatch);
    shadowButton.SetSwatchColour(s.colorShadow);
    // Must be set before the posted refresh arrives, which OnCommand would otherwise not handle
    // itself.
    initialised = true;
    // The first preview once the page is shown.
    PostMessageW(hwnd, WM_COMMAND, kCollageRefresh, 0);
    return TRUE;
}

// Reads one button of each pair, the other being implied. The resolution is not read here but in
// OnOK, as typing a number does not affect the preview.
void CreateCollagePage2Dlg::ReadChoices()
{
    CollageSettings& s = CreateCollageSettings();
    s.style = IsChecked(hwnd, 1009) ? kCollageSorted : kCollagePinboard;
    s.orientation = IsChecked(hwnd, 1010) ? 0 : 1;
    s.outputType = IsChecked(hwnd, 1013) ? kCollageOutputPng : kCollageOutputDocument;
}

LRESULT CreateCollagePage2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (!initialised || !IsButtonPress(wParam, lParam))
        return NDialog::OnCommand(wParam, lParam);
    CollageSettings& s = CreateCollageSettings();
    CCreateCollage* context = CollageOf(*this);
    bool refresh = false;
    switch (LOWORD(wParam))
    {
    case 1008:
    case 1009:
    case 1010:
    case 1011:
        ReadChoices();
        refresh = true;
        break;
    case 1012:
    case 1013:
        // The output type does not change how the page looks, so the settings are updated without
        // a new preview.
        ReadChoices();
        break;
    case 1047:
        // The picker writes straight into the shared record, so the preview below already uses the
        // new colour.
        refresh = ChooseCollageColour(hwnd, backgroundButton, s.colorBackground);
        break;
    case 1050:
        refresh = ChooseCollageColour(hwnd, shadowButton, s.colorShadow);
        break;
    case 1051:
        refresh = ChooseFramePicture(hwnd, s.borderPath);
        break;
    case kCollageRefresh:
        refresh = true;
        break;
    default:
        return NDialog::OnCommand(wParam, lParam);
    }
    if (refresh && context)
        ShowCollagePreview(*context, hwnd);
    return 0;
}

// This is the place where choices become permanent. Leaving the page another way keeps them in
// memory only, and the next OnInitDialog overwrites them with the stored values.
BOOL CreateCollagePage2Dlg::OnOK()
{
    ReadChoices();
    CollageSettings& s = CreateCollageSettings();
    // Empty or non-numeric text is read as 0 and so becomes the minimum. The clamp works on the
    // unsigned value, so a huge number becomes the maximum before the cast to int.
    const UINT dpi = GetDlgItemInt(hwnd, kCollageDpiEdit, nullptr, FALSE);
    s.outputDpi = static_cast<int>(std::clamp<UINT>(dpi, kCollageMinDpi, kCollageMaxDpi));
    SaveCreateCollageSettings();
    ShowPictureInControl(hwnd, kCollagePreview, nullptr);
    return 1;
}

BOOL CreateCollagePage3Dlg::OnInitDialog()
{
    // The extension follows the output type, which the options page has stored in the record by
    // now.
    SetOutput(u"Collage", CreateCollageSettings().outputType == kCollageOutputDocument ? u"tvqdoc" : u"png");
    return WizardRunPage::OnInitDialog();
}

bool CreateCollagePage3Dlg::RunJob(HWND, NString& error)
{
    CCreateCollage* context = CollageOf(*this);
    if (!context)
        return false;
    const CollageSettings& settings = CreateCollageSettings();
    const bool document = settings.outputType == kCollageOutputDocument;
    const bool withViewer = GetToolWizardHost().mainWindow != nullptr;
    // The new document replaces the shown picture: its unsaved changes are asked about first, and
    // Cancel leaves everything as it was.
    if (document && withViewer && Main_ConfirmSaveModified() == IDCANCEL)
    {
        error = u"Cancelled";
        outputName.Empty();
        return false;
    }
    NString text = CreativeText(u"Dlg_CreateCollage", u"RenderingMsg");
    SetProgressOverlayText(WizardProgressOverlay(),
                           text.IsEmpty() ? u"Rendering..." : static_cast<const WCHAR*>(text));
    // The job reports no steps in between, so the bar knows only 0 of 1 and 1 of 1. The pumped
    // messages let the overlay paint before the composing blocks this thread.
    SetProgressOverlayValue(WizardProgressOverlay(), 0, 1, 0);
    PumpMessages();
    const std::vector<NString> files = WizardChosenFiles();
    const bool ok = CreateCollage(*context, settings, outputName, files, g_NRandom, error);
    SetProgressOverlayValue(WizardProgressOverlay(), 0, 1, 1);
    // Only a document is opened, and only with a main window present, the same condition under
    // which the question about unsaved changes was asked.
    if (ok && document && withViewer)
        Main_OpenMedia(outputName);
    return ok;
}
