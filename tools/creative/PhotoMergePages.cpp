// The photo merge wizard's options page with its preview, and its run page.
#include "tools/creative/PhotoMerge.h"

#include "base/DialogTexts.h"
#include "base/ProgressOverlay.h"
#include "effects/CColorPicker.h"
#include "tools/creative/CreativePages.h"
#include "tools/creative/CreativeSupport.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/DpiHelpers.h"
#include "ui/Overlays.h"

#include <algorithm>

namespace
{
// Offers the photo merge's choices beside a preview, then runs the same merge at output resolution
// as the wizard's job. A changed choice is stored in the application's settings first and the
// preview reads it back from there, as does the run page later, so the pages share no settings
// object. The file list belongs to the wizard host: cycling it changes the drawing order for the
// preview and for the final picture alike.
constexpr int kPreview = 1316, kColour = 1048, kPortrait = 1008, kLandscape = 1009, kMirror = 1036,
              kColourEffect = 1037, kCycle = 1050;

CPhotoMerge* MergeOf(NDialog& page)
{
    return static_cast<CPhotoMerge*>(page.GetUserData());
}

// The first chosen file goes to the end of the list, so that another picture is drawn last and
// the mirrored ones change.
void CycleChosenFiles()
{
    WizardFileList* list = GetToolWizardHost().files;
    if (!list || list->entries.size() < 2)
        return;
    // A, B, C becomes B, C, A.
    std::rotate(list->entries.begin(), list->entries.begin() + 1, list->entries.end());
    // Thumbnails match entries by position, so they turn by the same step. With unequal counts
    // there is no such pairing, and they stay as they are.
    if (list->thumbnails.size() == list->entries.size())
        std::rotate(list->thumbnails.begin(), list->thumbnails.begin() + 1, list->thumbnails.end());
}
} // namespace

void ShowPhotoMergePreview(CPhotoMerge& context, HWND page)
{
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const std::vector<NString> files = WizardChosenFiles();
    NImage merged;
    // When the merge fails the control is not touched and keeps the picture it had.
    if (MergePhotos(context, merged, files, true))
    {
        // The smaller ratio keeps the whole page inside the box without distortion. A lying page
        // at 72 DPI is 841 by 595; in an unscaled box of 900 by 370 the height decides, f is about
        // 0.622, and the preview becomes about 523 by 370.
        const double f = std::min(static_cast<double>(ScaleByDpi(900)) / merged.width,
                                  static_cast<double>(ScaleByDpi(370)) / merged.height);
        merged.ResizeImage(AtLeastOne(merged.width * f), AtLeastOne(merged.height * f));
        merged.ConvertBitDepth(32, 0);
        ShowPictureInControl(page, kPreview, &merged);
    }
    SetCursor(previous);
}

bool CreatePhotoMerge(CPhotoMerge& context, HWND runPage, const WCHAR* outputPath, std::span<const NString> files)
{
    NProgressOverlay* overlay = WizardProgressOverlay();
    ShowProgressOverlay(overlay, runPage);
    const NString text = CreativeText(u"Dlg_CreateCollage", u"RenderingMsg");
    SetProgressOverlayText(overlay, text.IsEmpty() ? u"Rendering..." : static_cast<const WCHAR*>(text));
    // The merge reports no progress of its own, so the bar knows just two states, 0 of 1 and 1 of
    // 1.
    SetProgressOverlayValue(overlay, 0, 1, 0);
    // The overlay must be painted before the merge starts, since no messages are pumped here until
    // it returns.
    PumpMessages();
    // This is the overload without a window; its preview argument defaults to false, so the page
    // is built at 600 DPI.
    const bool ok = CreatePhotoMerge(context, outputPath, files, PhotoMergeSettingsFromApp());
    SetProgressOverlayValue(overlay, 0, 1, 1);
    PumpMessages();
    return ok;
}

CPhotoMerge::PhotoMergePage2Dlg::PhotoMergePage2Dlg() : NDialog(kPhotoMergePageResource, nullptr) {}

void CPhotoMerge::PhotoMergePage2Dlg::ApplyLanguageTexts()
{
    ApplyPhotoMergeDlgTexts(hwnd);
}

BOOL CPhotoMerge::PhotoMergePage2Dlg::OnInitDialog()
{
    // OnCommand leaves notifications to the base class while this is false, so setting up the
    // controls neither stores half-filled choices nor starts a preview.
    initialised = false;
    LoadBackgroundImage(u"DlgBackground", true, false);
    const PhotoMergeSettings s = PhotoMergeSettingsFromApp();
    colourButton.AttachDlgButton(kColour, this, kButtonSwatch);
    colourButton.SetSwatchColour(s.colorBackground);
    SetChecked(hwnd, kPortrait, s.orientation == 0);
    SetChecked(hwnd, kLandscape, s.orientation != 0);
    SetChecked(hwnd, kMirror, s.mirrorEffect);
    SetChecked(hwnd, kColourEffect, s.colorEffect);
    initialised = true;
    // The preview is built once the page shows, and again only when a choice changes: a repaint
    // shows the picture the control holds.
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(kPreview, 0), 0);
    return TRUE;
}

void CPhotoMerge::PhotoMergePage2Dlg::ReadChoices()
{
    // Starting from the stored settings keeps the background colour, which is not read from a
    // control here.
    PhotoMergeSettings s = PhotoMergeSettingsFromApp();
    s.orientation = IsChecked(hwnd, kPortrait) ? 0 : 1;
    s.mirrorEffect = IsChecked(hwnd, kMirror);
    s.colorEffect = IsChecked(hwnd, kColourEffect);
    StorePhotoMergeSettings(s);
}

LRESULT CPhotoMerge::PhotoMergePage2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // BN_CLICKED is 0, so the command OnInitDialog posts with a zero high word passes this test
    // and reaches the kPreview case like a click.
    if (!initialised || HIWORD(wParam) != BN_CLICKED)
        return NDialog::OnCommand(wParam, lParam);
    CPhotoMerge* context = MergeOf(*this);
    bool refresh = false;
    switch (LOWORD(wParam))
    {
    case kPortrait:
    case kLandscape:
    case kMirror:
    case kColourEffect:
        ReadChoices();
        refresh = true;
        break;
    case kColour:
    {
        PhotoMergeSettings s = PhotoMergeSettingsFromApp();
        CColorPicker picker;
        ColorPickerInitRGB(picker, hwnd, s.colorBackground);
        // A cancelled picker changes nothing and causes no rebuild.
        if (RunColorPickerDlg(picker))
        {
            s.colorBackground = ColorPickerGetRGB(picker);
            colourButton.SetSwatchColour(s.colorBackground);
            StorePhotoMergeSettings(s);
            refresh = true;
        }
        break;
    }
    case kCycle:
        CycleChosenFiles();
        refresh = true;
        break;
    case kPreview:
        refresh = true;
        break;
    default:
        return NDialog::OnCommand(wParam, lParam);
    }
    // Without a context the choice is still stored, but no preview can be built.
    if (refresh && context)
        ShowPhotoMergePreview(*context, hwnd);
    return 0;
}

BOOL CPhotoMerge::PhotoMergePage2Dlg::OnOK()
{
    ReadChoices();
    ShowPictureInControl(hwnd, kPreview, nullptr);
    return 1;
}

BOOL CPhotoMerge::PhotoMergePage3Dlg::OnInitDialog()
{
    SetOutput(u"Photomerge", u"png");
    return WizardRunPage::OnInitDialog();
}

bool CPhotoMerge::PhotoMergePage3Dlg::RunJob(HWND overlayWindow, NString& error)
{
    CPhotoMerge* context = static_cast<CPhotoMerge*>(GetUserData());
    const std::vector<NString> files = WizardChosenFiles();
    if (context && CreatePhotoMerge(*context, overlayWindow, outputName, files))
        return true;
    // The merge returns only true or false, so the message is a fixed one. The output name is
    // emptied because no finished file stands behind it.
    error = u"Error creating photomerge";
    errorShownAlone = true;
    outputName.Empty();
    return false;
}
