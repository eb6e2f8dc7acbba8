// The resolution dialog: the print size as the user types, the resolution into the record and file.
#include "fileops/SetDPIDlg.h"

#include "app/AppState.h"
#include "base/DialogTexts.h"
#include "imagefile/KeepFileTimes.h"
#include "imagefile/NImageFileType.h"
#include "ui/NWinApp.h"

#include <string>
#include <vector>

namespace
{
// Shows the print size that the two typed resolutions give and, on OK, stores them in the current
// picture. Each change of a field runs through ShowPrintSize, which reads both fields again.
// ApplyResolution changes the record in memory first and then, for a JPEG with EXIF data, the file
// from that record. A field that is empty or not a number reads as 0, which means "no change" when
// storing and "no size" when showing.
constexpr int kGroupBox = 1113, kHorizontal = 1038, kVertical = 1039, kCentimetres = 1323, kInches = 1324,
              kHelp = 1231;
constexpr int kIfd0 = 0, kTagXResolution = 282, kTagYResolution = 283, kTagResolutionUnit = 296;

// The unsigned number a field holds; 0 for an empty field or one that is not a number.
unsigned FieldNumber(HWND dialog, int id)
{
    WCHAR text[32] = {};
    GetDlgItemTextW(dialog, id, text, 32);
    unsigned value = 0;
    for (const WCHAR* c = text; *c; ++c)
    {
        // The limit is tested before the next digit is added, so the largest result is 100000000 *
        // 10 + 9 = 1000000009, which fits an unsigned int.
        if (*c < u'0' || *c > u'9' || value > 100000000u)
            return 0;
        value = value * 10 + static_cast<unsigned>(*c - u'0');
    }
    return value;
}
} // namespace

SetDPIDlg::SetDPIDlg(HWND owner) : NDialog(kResource, owner) {}

void SetDPIDlg::ApplyLanguageTexts()
{
    ApplySetDPIDlgTexts(hwnd);
}

// Pixels divided by dots per inch give inches. 3000 x 2000 pixels at 300 dpi give "10.00 x 6.67"
// inches and "25.40 x 16.93" centimetres. With a zero resolution the two texts are left untouched.
bool SetDPIDlg::PrintSizeTexts(int width, int height, unsigned dpiX, unsigned dpiY, const WCHAR* centimetres,
                               const WCHAR* inches, NString& first, NString& second)
{
    if (dpiX == 0 || dpiY == 0)
        return false;
    const double w = static_cast<double>(width) / dpiX, h = static_cast<double>(height) / dpiY;
    first.Format(u"%2.2f x %2.2f %s", w * 2.54, h * 2.54, centimetres ? centimetres : u"");
    second.Format(u"%2.2f x %2.2f %s", w, h, inches ? inches : u"");
    return true;
}

bool SetDPIDlg::ApplyResolution(NImageFile& file, unsigned dpiX, unsigned dpiY)
{
    if (dpiX > 0)
        file.metadata.dpiX = dpiX;
    if (dpiY > 0)
        file.metadata.dpiY = dpiY;
    const WCHAR* path = file.GetFileName();
    // With no EXIF data to change in a file, the record alone is the result, and that counts as
    // success.
    if (!path || !*path || file.GetFileType() != kFileTypeJPG || !file.metadata.exif.present ||
        !file.metadata.exif.data)
        return true;
    // Must come before the write, which would change the times it keeps.
    const KeepFileTimes times(path);
    NExifBlock& exif = file.metadata.exif;
    // Taken from the record and not from the arguments, so a direction given as 0 is written with
    // the value it already had.
    const std::string x = std::to_string(file.metadata.dpiX), y = std::to_string(file.metadata.dpiY);
    // The chain stops at the first failure, so the file is written only when all three tags are
    // set. In EXIF, unit 2 means inches.
    const bool written = exif.SetTagText(x.c_str(), kIfd0, kTagXResolution) &&
                         exif.SetTagText(y.c_str(), kIfd0, kTagYResolution) &&
                         exif.SetTagText("2", kIfd0, kTagResolutionUnit) && exif.WriteToJpeg(path);
    // Runs after a failed write too, provided the times could be read.
    if (times.Taken())
        times.Restore();
    return written;
}

BOOL SetDPIDlg::OnInitDialog()
{
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"DlgBackground", true, false);
    groupBox.AttachDlgItem(kGroupBox, this);
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    helpButton.AttachDlgButton(kHelp, this, 7);
    if (CurrentImage)
    {
        SetDlgItemInt(hwnd, kHorizontal, CurrentImage->metadata.dpiX, FALSE);
        SetDlgItemInt(hwnd, kVertical, CurrentImage->metadata.dpiY, FALSE);
    }
    ShowPrintSize();
    // The horizontal field first, its number selected so that typing replaces it.
    HWND horizontal = GetDlgItem(hwnd, kHorizontal);
    SetFocus(horizontal);
    SendMessageW(horizontal, EM_SETSEL, 0, -1);
    // FALSE tells the system that the focus is already set; TRUE would let it choose the control
    // itself.
    return FALSE;
}

void SetDPIDlg::ShowPrintSize()
{
    if (!CurrentImage)
        return;
    std::vector<NString> units;
    NWinApp* app = NGetWinApp();
    // A language without the list would be reported in a box; the English units stand in.
    if (app && !app->GetLanguage().GetText(u"Dlg_SetDPI", u"Units", true).IsEmpty())
        app->GetLanguage().GetTextList(u"Dlg_SetDPI", u"Units", units);
    NString first, second;
    // While either field reads as 0, the texts shown last stay in place.
    if (PrintSizeTexts(CurrentImage->image.width, CurrentImage->image.height, FieldNumber(hwnd, kHorizontal),
                       FieldNumber(hwnd, kVertical), units.size() > 0 ? units[0] : NString(u"cm"),
                       units.size() > 1 ? units[1] : NString(u"inch"), first, second))
    {
        SetDlgItemTextW(hwnd, kCentimetres, first);
        SetDlgItemTextW(hwnd, kInches, second);
    }
}

LRESULT SetDPIDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Other controls send notifications here as well, so both the code and the field are checked.
    if (HIWORD(wParam) == EN_CHANGE && (id == kHorizontal || id == kVertical))
        ShowPrintSize();
    return NDialog::OnCommand(wParam, lParam);
}

BOOL SetDPIDlg::OnOK()
{
    if (CurrentImage && !ApplyResolution(*CurrentImage, FieldNumber(hwnd, kHorizontal), FieldNumber(hwnd, kVertical)))
        // The writer left the file as it was; the new resolution waits in memory for a save.
        MessageBeep(MB_ICONWARNING);
    // The dialog closes with 1 even when the file could not be written, since the record has
    // changed; Cancel gives 0.
    EndDialog(1);
    return TRUE;
}

BOOL SetDPIDlg::OnCancel()
{
    EndDialog(0);
    return TRUE;
}

void SetDPIDlg::OnDestroy()
{
    for (NButton* button : {&okButton, &cancelButton, &helpButton})
        if (button->GetHwnd())
            button->Detach();
    if (groupBox.GetHwnd())
        groupBox.Detach();
    NDialog::OnDestroy();
}
