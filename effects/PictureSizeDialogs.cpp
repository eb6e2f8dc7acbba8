// The resize, new picture, canvas, shear, sharpen and blur dialogs.
#include "effects/PictureSizeDialogs.h"

#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/DialogTexts.h"
#include "base/DisplayHelpers.h"
#include "base/LanguageTexts.h"
#include "base/NLanguage.h"
#include "editor/NUndoHistory.h"
#include "effects/ShownPictureEdits.h"
#include "imagefile/NImageFile.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/gdi/PictureLimits.h"
#include "ui/ColourChoice.h"
#include "ui/DpiHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr int kHelpId = 1231;
constexpr int kPreviewId = 1104;

NImageFile* DialogFile()
{
    ShownPictureHost* host = CurrentShownPictureHost();
    NImageFile* file = host ? host->ShownFile() : nullptr;
    return file && file->image.valid ? file : nullptr;
}

// The wait cursor for the length of a change, the previous one put back.
class DialogWaitCursor
{
public:
    DialogWaitCursor() : previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~DialogWaitCursor() { SetCursor(previous); }
    DialogWaitCursor(const DialogWaitCursor&) = delete;
    DialogWaitCursor& operator=(const DialogWaitCursor&) = delete;

private:
    HCURSOR previous;
};

void ShowDialogInfo(const WCHAR* text)
{
    if (ShownPictureHost* host = CurrentShownPictureHost())
        host->ShowInfo(text);
}

void RefreshShown(bool repaint)
{
    ShownPictureHost* host = CurrentShownPictureHost();
    if (!host)
        return;
    host->RefreshAfterEdit(false);
    if (repaint && host->CommandWindow())
        RedrawWindow(host->CommandWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// The undo pair around a change of the shown picture.
void UndoFirstStep(const NImage& picture)
{
    if (ShownPictureHost* host = CurrentShownPictureHost())
        host->History().AddFirstStep(picture, host->Objects());
}
void UndoNextStep(const NImage& picture)
{
    if (ShownPictureHost* host = CurrentShownPictureHost())
        host->History().AddStep(picture, host->Objects());
}

// A list filled from the language, or from its own default items where the language has none.
void FillListFromLanguage(HWND dialog, int id, const WCHAR* section, const WCHAR* key, const WCHAR* fallback, int select)
{
    HWND list = GetDlgItem(dialog, id);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    int count = 0;
    const auto items = GetLanguageTextArray(section, key, count, fallback);
    for (int i = 0; i < count; ++i)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[static_cast<size_t>(i)].text));
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(static_cast<intptr_t>(select)), 0);
}

int ListPosition(HWND dialog, int id)
{
    return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

void SetTrackbar(HWND dialog, int id, int low, int high, int position)
{
    HWND bar = GetDlgItem(dialog, id);
    SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(low, high));
    SendMessageW(bar, TBM_SETTICFREQ, 1, 0);
    SendMessageW(bar, TBM_SETPOS, TRUE, position);
}

int TrackbarPosition(HWND dialog, int id)
{
    return static_cast<int>(SendDlgItemMessageW(dialog, id, TBM_GETPOS, 0, 0));
}

// The picture's palette as the red, green, blue triples that NImage::Create takes.
void PaletteTriples(const NImage& picture, BYTE (&rgb)[768])
{
    for (int i = 0; i < 256; ++i)
    {
        rgb[3 * i] = picture.palette[i].rgbtRed;
        rgb[3 * i + 1] = picture.palette[i].rgbtGreen;
        rgb[3 * i + 2] = picture.palette[i].rgbtBlue;
    }
}

int EditInt(HWND dialog, int id)
{
    return static_cast<int>(GetDlgItemInt(dialog, id, nullptr, TRUE));
}
} // namespace

double ClampResizeSide(double value)
{
    if (!(value >= 1))
        return 1;
    return std::min(value, static_cast<double>(kMaxResizeSide));
}

int ClampCanvasSide(UINT value)
{
    return std::clamp(static_cast<int>(value), 1, kMaxCanvasSide);
}

POINT CanvasOffset(int position, int canvasWidth, int canvasHeight, int width, int height)
{
    // Halves first, each rounded down, as the positions name the middles of both.
    const int centreX = canvasWidth / 2 - width / 2, centreY = canvasHeight / 2 - height / 2;
    const int right = canvasWidth - width, bottom = canvasHeight - height;
    switch (position)
    {
    case 1: return {centreX, 0};
    case 2: return {right, 0};
    case 3: return {0, centreY};
    case 4: return {centreX, centreY};
    case 5: return {right, centreY};
    case 6: return {0, bottom};
    case 7: return {centreX, bottom};
    case 8: return {right, bottom};
    default: return {0, 0};
    }
}

int NewPictureBits(int position)
{
    switch (position)
    {
    case 0: return 1;
    case 1: return 4;
    case 2: return 8;
    case 3: return 16;
    case 5:
    case 6: return 32;
    default: return 24;
    }
}

void NewPicturePalette(int bits, BYTE (&palette)[768])
{
    std::fill(std::begin(palette), std::end(palette), BYTE(0));
    for (int i = 0; i < 256; ++i)
        palette[i] = static_cast<BYTE>(std::rand() % 256);
    if (bits == 1)
    {
        std::fill(palette, palette + 3, BYTE(0));
        std::fill(palette + 3, palette + 6, BYTE(255));
    }
}

NString NewPicturePath(const WCHAR* folder)
{
    static constexpr WCHAR kName[] = u"NewImage.png";
    NString path(folder ? folder : u"");
    if (!path.IsEmpty() && path[path.GetLength() - 1] != u'\\' && path[path.GetLength() - 1] != u'/')
        path += u"\\";
    path += kName;
    // A cut path would name another file; a folder too long for the name gives the name alone.
    if (path.GetLength() >= 260)
        return NString(kName);
    return path;
}

SIZE FitIntoBox(int width, int height, int boxWidth, int boxHeight)
{
    if (width < 1 || height < 1)
        return {1, 1};
    const float f = std::min(static_cast<float>(boxWidth) / static_cast<float>(width),
                             static_cast<float>(boxHeight) / static_cast<float>(height));
    return {std::max(1, static_cast<int>(static_cast<float>(width) * f)),
            std::max(1, static_cast<int>(static_cast<float>(height) * f))};
}

SharpenValues ClampSharpenValues(int amount, int radius, int threshold)
{
    SharpenValues v;
    v.amount = amount <= 0 ? 1 : std::min(amount, 100);
    v.radius = radius <= 0 ? 1 : std::min(radius, 20);
    v.threshold = std::clamp(threshold, 0, 255);
    return v;
}

int ClampBlurRadius(int radius)
{
    return std::clamp(radius, 1, 50);
}

bool BlurPicture(NImage& picture, int radius, const RECT& selection)
{
    if (IsRectEmpty(&selection))
        return picture.Blur(radius);
    RECT area{};
    const RECT whole{0, 0, picture.width, picture.height};
    if (!IntersectRect(&area, &selection, &whole))
        return false;
    const int w = area.right - area.left, h = area.bottom - area.top;
    BYTE palette[768];
    PaletteTriples(picture, palette);
    NImage part;
    if (!part.Create(w, h, picture.bitCount, 0xFFFFFF, picture.bitCount <= 8 ? palette : nullptr))
        return false;
    BitBlt(part.dc, 0, 0, w, h, picture.dc, area.left, area.top, SRCCOPY);
    if (!part.Blur(radius))
        return false;
    return BitBlt(picture.dc, area.left, area.top, w, h, part.dc, 0, 0, SRCCOPY) != FALSE;
}

// ---------------------------------------------------------------------------------------------

PictureSizeDialog::PictureSizeDialog(int resource, HWND owner, const WCHAR* helpTopic)
    : NDialog(resource, owner), helpTopic(helpTopic)
{
}

PictureSizeDialog::~PictureSizeDialog() = default;

LRESULT PictureSizeDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kHelpId && IsButtonPress(wParam, lParam))
        if (ShownPictureHost* host = CurrentShownPictureHost())
            host->OpenHelpTopic(helpTopic);
    return NDialog::OnCommand(wParam, lParam);
}

BOOL PictureSizeDialog::OnInitDialog()
{
    LoadBackgroundImage(u"DlgBackground", true, true);
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    helpButton.AttachDlgButton(kHelpId, this, 7);
    ready = false;
    FillControls();
    ready = true;
    return TRUE;
}

void PictureSizeDialog::ChooseColourFor(int& setting, NButton& button)
{
    COLORREF colour = static_cast<COLORREF>(setting);
    if (ChooseColour(hwnd, colour))
        setting = static_cast<int>(colour);
    button.SetSwatchColour(static_cast<COLORREF>(setting));
    InvalidateRect(button.GetHwnd(), nullptr, TRUE);
}

// ---------------------------------------------------------------------------------------------

ResizeImageDlg::ResizeImageDlg(HWND owner) : PictureSizeDialog(360, owner, u"TOC_26") {}

void ResizeImageDlg::ApplyLanguageTexts() { ApplyResizeDlgTexts(hwnd); }

double ResizeImageDlg::Dpi() const
{
    const NImageFile* file = DialogFile();
    return file ? static_cast<double>(file->image.dpiX) : 96.0;
}

void ResizeImageDlg::FillControls()
{
    group.AttachDlgItem(1113, this);
    widthEdit.AttachDlgItem(1038, this);
    heightEdit.AttachDlgItem(1039, this);
    CheckDlgButton(hwnd, 1036, AppSettings.ResizeConstrainProportions ? BST_CHECKED : BST_UNCHECKED);
    const NImageFile* file = DialogFile();
    const int w = file ? file->image.width : 0, h = file ? file->image.height : 0;
    SetDlgItemInt(hwnd, 1038, static_cast<UINT>(w), FALSE);
    SetDlgItemInt(hwnd, 1039, static_cast<UINT>(h), FALSE);
    FillListFromLanguage(hwnd, 1070, u"Dlg_Resize", u"ScaleFilterCBX",
             u"No Smoothing|Bresenham|Bicubic|Gaussian|Bilinear|Lanczos3|BSpline", AppSettings.ResizeScaleType - 1);
    FillListFromLanguage(hwnd, 1066, u"Dlg_Resize", u"UnitCBX", u"Percent|Pixel|Centimeter|Inch", AppSettings.ResizeUnitType);
    unit = -1;
    double width = 0, height = 0;
    GetDlgItemDouble(hwnd, 1038, width);
    GetDlgItemDouble(hwnd, 1039, height);
    const int selected = ListPosition(hwnd, 1066);
    PixelsToUnits(selected, w, width, h, height, Dpi());
    SetDlgItemDouble(hwnd, 1038, width);
    SetDlgItemDouble(hwnd, 1039, height);
    unit = selected;
}

void ResizeImageDlg::Follow(int typed)
{
    const NImageFile* file = DialogFile();
    if (!file)
        return;
    double v = 0;
    GetDlgItemDouble(hwnd, typed, v);
    const int other = typed == 1038 ? 1039 : 1038;
    ready = false;
    if (unit == kUnitPercent)
    {
        // The integer part, held to what an int holds (a typed 1e20 is no crash).
        const double whole = std::isfinite(v) ? std::clamp(v, -2147483648.0, 2147483647.0) : 0.0;
        SetDlgItemInt(hwnd, other, static_cast<UINT>(static_cast<int>(whole)), TRUE);
    }
    else if (typed == 1038)
        SetDlgItemDouble(hwnd, other, file->image.height * v / file->image.width);
    else
        SetDlgItemDouble(hwnd, other, file->image.width * v / file->image.height);
    ready = true;
}

void ResizeImageDlg::ChangeUnit()
{
    const NImageFile* file = DialogFile();
    const int selected = ListPosition(hwnd, 1066);
    if (!file || selected == unit)
        return;
    double width = 0, height = 0;
    GetDlgItemDouble(hwnd, 1038, width);
    GetDlgItemDouble(hwnd, 1039, height);
    UnitsToPixels(unit, file->image.width, width, file->image.height, height, Dpi());
    PixelsToUnits(selected, file->image.width, width, file->image.height, height, Dpi());
    ready = false;
    SetDlgItemDouble(hwnd, 1038, width);
    SetDlgItemDouble(hwnd, 1039, height);
    ready = true;
    unit = selected;
}

LRESULT ResizeImageDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (ready && code == EN_CHANGE && (id == 1038 || id == 1039) && AppSettings.ResizeConstrainProportions)
        Follow(id);
    else if (ready && code == CBN_SELCHANGE && id == 1066)
        ChangeUnit();
    else if (id == 1036 && IsButtonPress(wParam, lParam))
        AppSettings.ResizeConstrainProportions = IsDlgButtonChecked(hwnd, 1036) == BST_CHECKED ? 1 : 0;
    return PictureSizeDialog::OnCommand(wParam, lParam);
}

BOOL ResizeImageDlg::OnOK()
{
    AppSettings.ResizeConstrainProportions = IsDlgButtonChecked(hwnd, 1036) == BST_CHECKED ? 1 : 0;
    AppSettings.ResizeScaleType = ListPosition(hwnd, 1070) + 1;
    double width = 0, height = 0;
    GetDlgItemDouble(hwnd, 1038, width);
    GetDlgItemDouble(hwnd, 1039, height);
    AppSettings.ResizeUnitType = ListPosition(hwnd, 1066);
    if (const NImageFile* file = DialogFile())
        UnitsToPixels(AppSettings.ResizeUnitType, file->image.width, width, file->image.height, height, Dpi());
    width = ClampResizeSide(width);
    height = ClampResizeSide(height);
    if (!ResizeCurrentImage(static_cast<int>(width), static_cast<int>(height), true))
    {
        NString message;
        message.Format(u"Failed resize %f x %f pixel", width, height);
        ShowDialogInfo(message);
    }
    EndDialog(1);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------

CreateNewImageDlg::CreateNewImageDlg(HWND owner) : PictureSizeDialog(361, owner, u"TOC_40") {}

void CreateNewImageDlg::ApplyLanguageTexts() { ApplyCreateNewImageDlgTexts(hwnd); }

void CreateNewImageDlg::FillControls()
{
    colourButton.AttachDlgButton(1047, this, 10);
    colourButton.SetSwatchColour(static_cast<COLORREF>(AppSettings.CreateNewImageColor));
    SetDlgItemInt(hwnd, 1038, static_cast<UINT>(AppSettings.CreateNewImageWidth), FALSE);
    SetDlgItemInt(hwnd, 1039, static_cast<UINT>(AppSettings.CreateNewImageHeight), FALSE);
    FillListFromLanguage(hwnd, 1070, u"Dlg_CreateNewImage", u"ColordepthCBX",
             u"1Bit (2 Colors)|4Bit (16 Colors)|8Bit (256 Colors)|16Bit (65K Colors)|24Bit (24.7M Colors)|"
             u"32Bit (RGBA+Alpha)|32 2",
             AppSettings.CreateNewImageBpp);
}

LRESULT CreateNewImageDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == 1047 && IsButtonPress(wParam, lParam))
        ChooseColourFor(AppSettings.CreateNewImageColor, colourButton);
    return PictureSizeDialog::OnCommand(wParam, lParam);
}

BOOL CreateNewImageDlg::OnOK()
{
    ShownPictureHost* host = CurrentShownPictureHost();
    // Unsaved work is asked about before anything is closed; Cancel keeps the dialog open.
    if (host && host->ConfirmSaveModified() == IDCANCEL)
        return TRUE;
    const UINT width = GetDlgItemInt(hwnd, 1038, nullptr, FALSE);
    const UINT height = GetDlgItemInt(hwnd, 1039, nullptr, FALSE);
    AppSettings.CreateNewImageWidth = static_cast<int>(width);
    AppSettings.CreateNewImageHeight = static_cast<int>(height);
    AppSettings.CreateNewImageBpp = ListPosition(hwnd, 1070);
    const int position = AppSettings.CreateNewImageBpp;
    const int bits = NewPictureBits(position);
    BYTE palette[768];
    NewPicturePalette(bits, palette);

    // The new picture is made before the old file closes, so that a size it cannot have leaves
    // the old picture shown and open.
    NImage picture;
    if (!FitsDecodeLimits(width, height, bits) ||
        !picture.Create(static_cast<int>(width), static_cast<int>(height), bits,
                        static_cast<COLORREF>(AppSettings.CreateNewImageColor), palette))
    {
        ShowDialogInfo(u"Failed to create image!");
        return TRUE;
    }
    if (position == 5)
        picture.FillChannel(4, 255);
    else if (position == 6)
        picture.FillChannel(4, 0);
    WCHAR folder[1024] = {};
    GetCurrentDirectoryW(1024, folder);
    const NString path = NewPicturePath(folder);
    if (!host || !host->ShowNewPicture(picture, path))
    {
        ShowDialogInfo(u"Failed to create image!");
        return TRUE;
    }
    EndDialog(1);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------

ResizeImageCanvasDlg::ResizeImageCanvasDlg(HWND owner) : PictureSizeDialog(362, owner, u"TOC_27") {}

void ResizeImageCanvasDlg::ApplyLanguageTexts() { ApplyResizeCanvasDlgTexts(hwnd); }

void ResizeImageCanvasDlg::FillControls()
{
    groups[0].AttachDlgItem(1196, this);
    groups[1].AttachDlgItem(1197, this);
    groups[2].AttachDlgItem(1198, this);
    colourButton.AttachDlgButton(1047, this, kButtonNoIcon);
    colourButton.SetSwatchColour(static_cast<COLORREF>(AppSettings.ResizeCanvasColor));
    const NImageFile* file = DialogFile();
    SetDlgItemInt(hwnd, 1038, static_cast<UINT>(file ? file->image.width : 0), FALSE);
    SetDlgItemInt(hwnd, 1039, static_cast<UINT>(file ? file->image.height : 0), FALSE);
    FillListFromLanguage(hwnd, 1066, u"Dlg_ResizeCanvas", u"PositionCBX",
             u"TopLeft|TopCenter|TopRight|LeftCenter|Center|RightCenter|BottomLeft|BottomCenter|BottomRight",
             AppSettings.ResizeCanvasPosition);
}

LRESULT ResizeImageCanvasDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == 1047 && IsButtonPress(wParam, lParam))
        ChooseColourFor(AppSettings.ResizeCanvasColor, colourButton);
    return PictureSizeDialog::OnCommand(wParam, lParam);
}

BOOL ResizeImageCanvasDlg::OnOK()
{
    const int w = ClampCanvasSide(GetDlgItemInt(hwnd, 1038, nullptr, FALSE));
    const int h = ClampCanvasSide(GetDlgItemInt(hwnd, 1039, nullptr, FALSE));
    AppSettings.ResizeCanvasPosition = ListPosition(hwnd, 1066);
    NImageFile* file = DialogFile();
    if (!file)
    {
        EndDialog(1);
        return TRUE;
    }
    NImage& picture = file->image;
    UndoFirstStep(picture);
    BYTE palette[768];
    PaletteTriples(picture, palette);
    NImage canvas;
    if (!FitsDecodeLimits(w, h, picture.bitCount) ||
        !canvas.Create(w, h, picture.bitCount, static_cast<COLORREF>(AppSettings.ResizeCanvasColor),
                       picture.bitCount <= 8 ? palette : nullptr))
    {
        ShowDialogInfo(u"Failed to create image copy!");
        return TRUE;
    }
    const POINT at = CanvasOffset(AppSettings.ResizeCanvasPosition, w, h, picture.width, picture.height);
    BitBlt(canvas.dc, at.x, at.y, picture.width, picture.height, picture.dc, 0, 0, SRCCOPY);
    picture.Swap(canvas);
    UndoNextStep(picture);
    RefreshShown(false);
    if (ShownPictureHost* host = CurrentShownPictureHost())
    {
        host->CloseAnimationBar();
        host->SizeWindowForPicture();
        host->UpdateStatusBar();
    }
    EndDialog(1);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------

RotateImageByShearDlg::RotateImageByShearDlg(HWND owner) : PictureSizeDialog(363, owner, u"TOC_28") {}

RotateImageByShearDlg::~RotateImageByShearDlg()
{
    if (shown)
        DeleteObject(shown);
}

void RotateImageByShearDlg::ApplyLanguageTexts() { ApplyRotateByShearDlgTexts(hwnd); }

void RotateImageByShearDlg::FillControls()
{
    const int ids[] = {1140, 1246, 1134, 1133};
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i].AttachDlgItem(ids[i], this);
    setButton.AttachDlgButton(1047, this, 14);
    colourButton.AttachDlgButton(1048, this, 10);
    colourButton.SetSwatchColour(static_cast<COLORREF>(AppSettings.RotateByShearColorBack));
    angleEdit.AttachDlgItem(1038, this);
    slider.AttachDlgItem(1069, this);
    SetTrackbar(hwnd, 1069, 0, 3600, std::clamp(AppSettings.RotateByShearAngle, 0, 3600));
    DrawPreview();
}

void RotateImageByShearDlg::DrawPreview()
{
    NImageFile* file = DialogFile();
    const int bw = ScaleByDpi(502), bh = ScaleByDpi(304);
    const int angle = TrackbarPosition(hwnd, 1069);
    AppSettings.RotateByShearAngle = angle;
    NImage copy;
    if (file)
    {
        const SIZE first = FitIntoBox(file->image.width, file->image.height, bw, bh);
        file->image.ResizeImageReturnNew(copy, first.cx, first.cy);
        if (!copy.valid)
            copy.CopyFrom(file->image);
        if (angle != 0)
            copy.RotateByShear(angle / 10.0, static_cast<COLORREF>(AppSettings.RotateByShearColorBack));
        const SIZE second = FitIntoBox(copy.width, copy.height, bw, bh);
        copy.Resize(second.cx, second.cy, 9, false);
    }
    preview.Create(bw, bh, 24, GetSysColor(COLOR_BTNFACE));
    if (copy.valid)
        BitBlt(preview.dc, (bw - copy.width) / 2, (bh - copy.height) / 2, copy.width, copy.height, copy.dc, 0, 0,
               SRCCOPY);
    HDC screen = GetDC(hwnd);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, bw, bh);
    HDC target = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(target, bitmap);
    BitBlt(target, 0, 0, bw, bh, preview.dc, 0, 0, SRCCOPY);
    SelectObject(target, old);
    DeleteDC(target);
    ReleaseDC(hwnd, screen);
    HBITMAP replaced = reinterpret_cast<HBITMAP>(
        SendDlgItemMessageW(hwnd, 1135, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    if (replaced && replaced != bitmap)
        DeleteObject(replaced);
    if (shown && shown != replaced)
        DeleteObject(shown);
    shown = bitmap;
    NString text;
    text.Format(u"%0.1f", angle / 10.0);
    const bool was = ready;
    ready = false;
    SetDlgItemTextW(hwnd, 1038, text);
    ready = was;
}

INT_PTR RotateImageByShearDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL && ready)
        DrawPreview();
    return PictureSizeDialog::DialogProc(window, message, wParam, lParam);
}

LRESULT RotateImageByShearDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const bool press = IsButtonPress(wParam, lParam);
    if (LOWORD(wParam) == 1047 && press)
    {
        double degrees = 0;
        GetDlgItemDouble(hwnd, 1038, degrees); // a text without a number ends the command here
        ready = false;
        SendDlgItemMessageW(hwnd, 1069, TBM_SETPOS, TRUE, static_cast<LPARAM>(static_cast<int>(std::clamp(degrees * 10, 0.0, 3600.0))));
        DrawPreview();
        ready = true;
    }
    else if (LOWORD(wParam) == 1048 && press)
    {
        ChooseColourFor(AppSettings.RotateByShearColorBack, colourButton);
        DrawPreview();
    }
    return PictureSizeDialog::OnCommand(wParam, lParam);
}

BOOL RotateImageByShearDlg::OnOK()
{
    DialogWaitCursor wait;
    NImageFile* file = DialogFile();
    AppSettings.RotateByShearAngle = TrackbarPosition(hwnd, 1069);
    if (file)
    {
        UndoFirstStep(file->image);
        if (AppSettings.RotateByShearAngle != 0)
            file->image.RotateByShear(AppSettings.RotateByShearAngle / 10.0,
                                      static_cast<COLORREF>(AppSettings.RotateByShearColorBack));
        UndoNextStep(file->image);
        RefreshShown(true);
    }
    EndDialog(1);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------

PicturePreviewDialog::PicturePreviewDialog(int resource, HWND owner) : PictureSizeDialog(resource, owner, u"TOC_18")
{
}

void PicturePreviewDialog::FillControls()
{
    previewButton.AttachDlgButton(kPreviewId, this, 9);
    if (const NImageFile* file = DialogFile())
        kept.CopyFrom(file->image);
}

void PicturePreviewDialog::PutBack()
{
    NImageFile* file = DialogFile();
    if (file && kept.valid)
        file->image.CopyFrom(kept);
}

void PicturePreviewDialog::Preview()
{
    PutBack();
    if (NImageFile* file = DialogFile())
        Change(file->image);
    RefreshShown(true);
}

INT_PTR PicturePreviewDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL && ready)
        ReadTrackbars();
    if (message == WM_MOUSEWHEEL)
    {
        // The viewer behind the dialog scrolls or zooms.
        if (ShownPictureHost* host = CurrentShownPictureHost())
            PostMessageW(host->CommandWindow(), message, wParam, lParam);
        return TRUE;
    }
    return PictureSizeDialog::DialogProc(window, message, wParam, lParam);
}

BOOL PicturePreviewDialog::OnOK()
{
    DialogWaitCursor wait;
    PutBack();
    if (NImageFile* file = DialogFile())
    {
        UndoFirstStep(file->image);
        ReadEdits();
        Change(file->image);
        UndoNextStep(file->image);
        RefreshShown(true);
    }
    EndDialog(1);
    return TRUE;
}

BOOL PicturePreviewDialog::OnCancel()
{
    PutBack();
    RefreshShown(true);
    EndDialog(0);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------

UnsharpMaskDlg::UnsharpMaskDlg(HWND owner) : PicturePreviewDialog(454, owner) {}

void UnsharpMaskDlg::ApplyLanguageTexts() { ApplyUnsharpMaskDlgTexts(hwnd); }

void UnsharpMaskDlg::FillControls()
{
    PicturePreviewDialog::FillControls();
    values = SharpenValues{};
    SetTrackbar(hwnd, 1069, 1, 100, values.amount);
    SetTrackbar(hwnd, 1070, 1, 20, values.radius);
    SetTrackbar(hwnd, 1071, 0, 255, values.threshold);
    ShowValues();
}

void UnsharpMaskDlg::ShowValues()
{
    const bool was = ready;
    ready = false;
    SetDlgItemInt(hwnd, 1038, static_cast<UINT>(values.amount), TRUE);
    SetDlgItemInt(hwnd, 1039, static_cast<UINT>(values.radius), TRUE);
    SetDlgItemInt(hwnd, 1044, static_cast<UINT>(values.threshold), TRUE);
    ready = was;
}

void UnsharpMaskDlg::ReadTrackbars()
{
    values.amount = TrackbarPosition(hwnd, 1069) & 0xFF;
    values.radius = TrackbarPosition(hwnd, 1070) & 0xFF;
    values.threshold = TrackbarPosition(hwnd, 1071) & 0xFF;
    ShowValues();
}

void UnsharpMaskDlg::ReadEdits()
{
    values = ClampSharpenValues(EditInt(hwnd, 1038), EditInt(hwnd, 1039), EditInt(hwnd, 1044));
    SendDlgItemMessageW(hwnd, 1069, TBM_SETPOS, TRUE, values.amount);
    SendDlgItemMessageW(hwnd, 1070, TBM_SETPOS, TRUE, values.radius);
    SendDlgItemMessageW(hwnd, 1071, TBM_SETPOS, TRUE, values.threshold);
}

void UnsharpMaskDlg::Change(NImage& picture)
{
    picture.UnsharpMask(values.radius, static_cast<float>(values.amount) / 100.0f,
                        static_cast<unsigned>(values.threshold));
}

LRESULT UnsharpMaskDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (ready && HIWORD(wParam) == EN_CHANGE && (id == 1038 || id == 1039 || id == 1044))
        ReadEdits();
    else if (id == kPreviewId && IsButtonPress(wParam, lParam))
        Preview();
    return PicturePreviewDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------------------------

BlurDlg::BlurDlg(HWND owner) : PicturePreviewDialog(455, owner) {}

void BlurDlg::ApplyLanguageTexts() { ApplyBlurDlgTexts(hwnd); }

void BlurDlg::FillControls()
{
    PicturePreviewDialog::FillControls();
    radius = 1;
    SetTrackbar(hwnd, 1070, 1, 50, radius);
    SetDlgItemInt(hwnd, 1039, static_cast<UINT>(radius), TRUE);
}

void BlurDlg::ReadTrackbars()
{
    radius = TrackbarPosition(hwnd, 1070) & 0xFF;
    const bool was = ready;
    ready = false;
    SetDlgItemInt(hwnd, 1039, static_cast<UINT>(radius), TRUE);
    ready = was;
}

void BlurDlg::ReadEdits()
{
    radius = ClampBlurRadius(EditInt(hwnd, 1039));
    SendDlgItemMessageW(hwnd, 1070, TBM_SETPOS, TRUE, radius);
}

void BlurDlg::Change(NImage& picture)
{
    ShownPictureHost* host = CurrentShownPictureHost();
    const RECT selection = host ? host->Selection() : RECT{};
    BlurPicture(picture, radius, selection);
}

LRESULT BlurDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (ready && HIWORD(wParam) == EN_CHANGE && id == 1039)
        ReadEdits();
    else if (id == kPreviewId && IsButtonPress(wParam, lParam))
        Preview();
    return PicturePreviewDialog::OnCommand(wParam, lParam);
}
