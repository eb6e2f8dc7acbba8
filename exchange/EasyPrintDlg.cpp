#include "exchange/EasyPrintDlg.h"
#include "exchange/PrintImage.h"
#include "exchange/PrintText.h"

#include "app/AppLog.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/DialogTexts.h"
#include "base/DisplayHelpers.h"
#include "effects/EffectDispatcher.h"
#include "fileinfo/MediaDates.h"
#include "fileops/SaveAsChoices.h"
#include "fileops/SaveMedia.h"
#include "image/NImageAlpha.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "ui/DpiHelpers.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

const EasyPrintSize kEasyPrintSizes[9] = {
    {0, 0, 1, 1, 1, 18, 0, 0, 1, 1, 9, 449},
    {2000, 2500, 1, 1, 1, 12, 1476, 1181, 1, 1, 24, 449},
    {1800, 1300, 2, 1, 2, 12, 767, 1062, 2, 1, 24, 448},
    {1500, 1000, 2, 1, 2, 12, 590, 885, 2, 1, 24, 447},
    {900, 1300, 4, 2, 2, 12, 767, 531, 2, 2, 22, 451},
    {700, 1000, 4, 2, 2, 12, 590, 413, 2, 2, 22, 451},
    {500, 800, 9, 3, 3, 10, 472, 295, 3, 3, 16, 450},
    {350, 450, 16, 4, 4, 10, 265, 206, 4, 4, 16, 450},
    {510, 510, 9, 3, 3, 10, 301, 301, 3, 3, 16, 450},
};

namespace easyprint
{
constexpr int kPreviewPageWidth = 1753, kPreviewPageHeight = 1240; // A4 at 150 pixels per inch, turned
constexpr int kLargestPreviewSide = 1500;
constexpr int kSizeList = 1089, kPrinterCombo = 1068, kProperties = 1053, kPreviewPicture = 1062, kPageText = 1363,
              kNextPage = 1047, kPreviousPage = 1048, kShrink = 1008, kCrop = 1009, kOptimize = 1036, kDate = 1037,
              kCopies = 1038, kCopiesSpin = 1282, kMore = 1051, kHelp = 1231;

int Clamp(int size)
{
    return std::clamp(size, 0, 8);
}

int CellPixels(int hundredthsOfCm, int dpi)
{
    return static_cast<int>(hundredthsOfCm / 100.0 / 2.54 * dpi);
}

// Reduces a preview picture whose both sides pass the limit.
void CapForPreview(NImage& picture)
{
    if (picture.width > kLargestPreviewSide && picture.height > kLargestPreviewSide)
    {
        double f = std::min(double(kLargestPreviewSide) / picture.width, double(kLargestPreviewSide) / picture.height);
        picture.Resize(std::max(1, int(picture.width * f)), std::max(1, int(picture.height * f)), 9, false);
    }
}

// Where a picture shrunk (min factor) or cropped (max factor) into a cell goes, centred on it; a
// cropped picture is cut to the cell (the picture is changed then), a shrunk one is only placed.
RECT FitInto(NImage& picture, const RECT& cell, bool shrink, bool cutToCell)
{
    int cw = cell.right - cell.left, ch = cell.bottom - cell.top;
    double fx = double(cw) / picture.width, fy = double(ch) / picture.height;
    double f = shrink ? std::min(fx, fy) : std::max(fx, fy);
    int w = std::max(1, static_cast<int>(picture.width * f)), h = std::max(1, static_cast<int>(picture.height * f));
    if (!shrink && cutToCell)
    {
        picture.Resize(w, h, 9, false);
        picture.ResizeCanvas(cw, ch, 4, RGB(255, 255, 255));
        return cell;
    }
    int cx = cell.left + cw / 2, cy = cell.top + ch / 2;
    return RECT{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
}

const WCHAR* NameOf(const WCHAR* path)
{
    const WCHAR* name = path;
    for (const WCHAR* p = path; *p; ++p)
        if (*p == u'/')
            name = p + 1;
    return name;
}

// The cell k of a grid in pixels of a page, cells given in pixels.
RECT GridCell(int k, int columns, int rows, int pageWidth, int pageHeight, int cellWidth, int cellHeight)
{
    int column = k % columns, row = k / columns;
    int x = pageWidth / columns * column + pageWidth / columns / 2 - cellWidth / 2;
    int y = pageHeight / rows * row + pageHeight / rows / 2 - cellHeight / 2;
    return RECT{x, y, x + cellWidth, y + cellHeight};
}
} // namespace easyprint

using namespace easyprint;

int EasyPrintPageCount(int size, int entries)
{
    int per = kEasyPrintSizes[Clamp(size)].perPage;
    return entries <= 0 ? 0 : (entries + per - 1) / per;
}

int EasyPrintCopies(const WCHAR* text)
{
    long value = 0;
    bool digits = false;
    for (const WCHAR* p = text ? text : u""; *p >= u'0' && *p <= u'9'; ++p)
    {
        digits = true;
        value = std::min<long>(value * 10 + (*p - u'0'), 100000);
    }
    if (!digits || value < 1)
        return 1;
    return static_cast<int>(std::min<long>(value, 100));
}

std::vector<NString> EasyPrintRepeat(const std::vector<NString>& base, int copies)
{
    std::vector<NString> out;
    for (const NString& entry : base)
        for (int i = 0; i < copies; ++i)
            out.push_back(entry);
    return out;
}

bool EasyPrintTurnsOnPaper(int size, int width, int height)
{
    switch (Clamp(size))
    {
    case 0: return width > height;
    case 2:
    case 3: return height > width;
    case 7: return false;
    default: return width > height;
    }
}

bool EasyPrintTurnsInPreview(int size, int width, int height)
{
    switch (Clamp(size))
    {
    case 0: return height > width;
    case 2:
    case 3: return width > height;
    case 7: return true;
    default: return height > width;
    }
}

RECT EasyPrintCell(int size, int k, int horzRes, int vertRes, int dpiX, int dpiY)
{
    const EasyPrintSize& s = kEasyPrintSizes[Clamp(size)];
    if (s.cellWidth == 0)
        return RECT{0, 0, horzRes, vertRes};
    return GridCell(k, s.columns, s.rows, horzRes, vertRes, CellPixels(s.cellWidth, dpiX),
                    CellPixels(s.cellHeight, dpiY));
}

NString EasyPrintSizeLabel(int size, bool inches)
{
    static const WCHAR* const kInches[] = {u"", u"8\"x10\"", u"5\"x7\"", u"4\"x6\"", u"3.5\"x5\"", u"2.7\"x3.9\"",
                                           u"2\"x3\""};
    static const WCHAR* const kCentimetres[] = {u"", u"20x25 cm", u"13x18 cm", u"10x15 cm", u"9x13 cm", u"7x10 cm",
                                                u"5x8 cm"};
    size = Clamp(size);
    if (size == 0)
        return LanguageTextOr(u"Dlg_PrintEasy", u"WholePage", u"Whole Page");
    if (size == 7)
        return LanguageTextOr(u"Dlg_PrintEasy", u"PassportPhoto", u"Passport Photo");
    if (size == 8)
        return LanguageTextOr(u"Dlg_PrintEasy", u"PassportPhotoUS", u"Passport Photo (US)");
    return NString(inches ? kInches[size] : kCentimetres[size]);
}

bool EasyPrintTakesPath(const WCHAR* path)
{
    if (!path || !*path)
        return false;
    DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    NImageFileType type = FileNameToFileType(path);
    return type != 0 && type != 39 && type != 42 && type != 46;
}

EasyPrintDlg::EasyPrintDlg(HWND owner) : NDialog(kResource, owner) {}

EasyPrintDlg::~EasyPrintDlg()
{
    if (shownBitmap)
        DeleteObject(shownBitmap);
}

void EasyPrintDlg::ApplyLanguageTexts()
{
    ApplyPrintEasyDlgTexts(hwnd);
}

std::vector<std::u16string> EasyPrintPrinterChoices(const WCHAR* saved, int& selected)
{
    std::vector<std::u16string> names;
    selected = -1;
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 || !EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, buffer.data(), needed,
                                      &needed, &count))
        return names;
    auto* printers = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    WCHAR defaultName[260] = {};
    DWORD size = 260;
    if (!GetDefaultPrinterW(defaultName, &size))
        defaultName[0] = 0;
    int fallback = -1;
    for (DWORD i = 0; i < count; ++i)
    {
        std::u16string_view name = printers[i].pPrinterName ? printers[i].pPrinterName : u"";
        if (name.empty() || name.find(u"XPS") != std::u16string_view::npos)
            continue;
        // The saved printer by its whole name; a name that only begins like it is another printer.
        if (saved && name == std::u16string_view(saved))
            selected = static_cast<int>(names.size());
        if (name == std::u16string_view(defaultName))
            fallback = static_cast<int>(names.size());
        names.emplace_back(name);
    }
    if (selected < 0)
        selected = fallback;
    return names;
}

void EasyPrintDlg::FillPrinters()
{
    HWND combo = GetDlgItem(hwnd, kPrinterCombo);
    int selected = -1;
    for (const std::u16string& name : EasyPrintPrinterChoices(AppSettings.PrinterName, selected))
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (selected >= 0)
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void EasyPrintDlg::DeleteTemporaryFiles()
{
    for (const NString& path : temporaryFiles)
        DeleteFileW(TextOf(path));
    temporaryFiles.clear();
}

NString EasyPrintDlg::RenderShownPicture()
{
    if (!CurrentImage || !CurrentImage->image.valid)
        return NString();
    WCHAR folder[260] = {}, path[260] = {};
    if (!GetTempPathW(260, folder) || !GetTempFileNameW(folder, u"orv", 0, path))
        return NString();
    NImage copy;
    {
        // The rendering carries the drawing objects; the shown picture stays without them.
        const BurnedInObjects objects(*CurrentImage, ShownPictureObjects());
        if (!copy.CopyFrom(CurrentImage->image))
            copy.Destroy();
    }
    if (!copy.valid || SaveImageFile(&copy, path, 2, nullptr) != 0)
    {
        DeleteFileW(path);
        return NString();
    }
    temporaryFiles.push_back(NString(path));
    return NString(path);
}

void EasyPrintDlg::BuildFileList()
{
    fileList.clear();
    bool fromFile = CurrentImage && CurrentImage->GetFileName() && *CurrentImage->GetFileName();
    if (browserOpen || !fromFile)
    {
        for (const NString& path : browserSelection)
            if (EasyPrintTakesPath(TextOf(path)))
                fileList.push_back(path);
    }
    else
        fileList.push_back(NString(CurrentImage->GetFileName()));
    if (shownModified && fromFile)
    {
        NString rendering;
        for (NString& entry : fileList)
            if (entry.CompareNoCase(CurrentImage->GetFileName()) == 0)
            {
                if (rendering.IsEmpty())
                    rendering = RenderShownPicture();
                if (!rendering.IsEmpty())
                    entry = rendering;
            }
    }
    if (fileList.empty())
    {
        NString rendering = RenderShownPicture();
        if (!rendering.IsEmpty())
            fileList.push_back(rendering);
    }
    baseList = fileList;
}

void EasyPrintDlg::MakeSizeIcons(HWND list)
{
    // The list shares the icons (LVS_SHAREIMAGELISTS): the dialog destroys them as it closes.
    const int width = ScaleByDpi(45), height = ScaleByDpi(36);
    if (sizeIcons)
        ImageList_Destroy(sizeIcons);
    sizeIcons = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 9, 0);
    if (!sizeIcons)
        return;
    for (const EasyPrintSize& size : kEasyPrintSizes)
    {
        NImage icon(width, height, 32, 0);
        NImage picture;
        if (LoadImageFromResource(&picture, GetModuleHandleW(nullptr), MAKEINTRESOURCEW(size.icon), u"PNG") ==
                kImageFileNoError &&
            picture.valid && picture.Resize(height, height, 9, true))
        {
            if (picture.bitCount != 32)
                picture.ConvertBitDepth(32, 0);
            picture.PremultiplyAlpha();
            AlphaBlendImage(icon.dc, (width - picture.width) / 2, (height - picture.height) / 2, picture, 255,
                            AC_SRC_ALPHA);
        }
        icon.DeselectBitmap();
        ImageList_Add(sizeIcons, icon.bitmap, nullptr);
    }
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(sizeIcons));
}

void EasyPrintDlg::ShowPageText()
{
    NString text;
    text.Format(u"%d / %d", currentPage + 1, pageCount);
    SetItemText(kPageText, TextOf(text));
    ::EnableWindow(GetDlgItem(hwnd, kNextPage), pageCount > 1);
    ::EnableWindow(GetDlgItem(hwnd, kPreviousPage), pageCount > 1);
}

BOOL EasyPrintDlg::OnInitDialog()
{
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"DlgBackground", true, false);
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    helpButton.AttachDlgButton(kHelp, this, 7);
    propertiesButton.AttachDlgButton(kProperties, this, 4);
    moreButton.AttachDlgButton(kMore, this, 3);
    previousButton.AttachDlgButton(kPreviousPage, this, 19);
    nextButton.AttachDlgButton(kNextPage, this, 20);
    CheckRadioButton(hwnd, kShrink, kCrop, kCrop);
    shrink = optimizeColors = printExifDate = 0;
    CheckDlgButton(hwnd, kOptimize, BST_UNCHECKED);
    CheckDlgButton(hwnd, kDate, BST_UNCHECKED);
    if (parentHwnd)
        SendMessageW(parentHwnd, WM_COMMAND, 273, 0); // stops a playing video, sound or animation
    FillPrinters();
    BuildFileList();
    sizeIndex = 0;
    currentPage = 0;
    pageCount = static_cast<int>(fileList.size());
    ShowPageText();

    HWND list = GetDlgItem(hwnd, kSizeList);
    MakeSizeIcons(list);
    bool inches = std::u16string_view(AppSettings.GeneralLanguageFile) == u"en-us";
    for (int i = 0; i < 9; ++i)
    {
        NString label = EasyPrintSizeLabel(i, inches);
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = i;
        item.pszText = const_cast<WCHAR*>(TextOf(label));
        item.iImage = i;
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageW(list, LVM_SETICONSPACING, 0, MAKELPARAM(ScaleByDpi(76), ScaleByDpi(76)));
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));

    HWND spin = GetDlgItem(hwnd, kCopiesSpin);
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, kCopies)), 0);
    SendMessageW(spin, UDM_SETBASE, 10, 0);
    SendMessageW(spin, UDM_SETRANGE32, 1, 100);
    SendMessageW(spin, UDM_SETPOS32, 0, 1);
    SetItemText(kCopies, u"1");
    RenderPreview();
    return TRUE;
}

void EasyPrintDlg::OnSizeSelected(int index)
{
    sizeIndex = Clamp(index);
    pageCount = EasyPrintPageCount(sizeIndex, static_cast<int>(fileList.size()));
    currentPage = 0;
    ShowPageText();
    RenderPreview();
}

void EasyPrintDlg::OnCopiesChanged()
{
    WCHAR text[32] = {};
    GetDlgItemTextW(hwnd, kCopies, text, 32);
    int copies = EasyPrintCopies(text);
    fileList = EasyPrintRepeat(baseList, copies);
    pageCount = EasyPrintPageCount(sizeIndex, static_cast<int>(fileList.size()));
    currentPage = std::min(currentPage, std::max(0, pageCount - 1));
    ShowPageText();
    RenderPreview();
}

void EasyPrintDlg::DrawDateCaption(HDC dc, int left, int top, int width, int height, const WCHAR* path, int points,
                                   bool rotated)
{
    if (!printExifDate || !path)
        return;
    // The recording date as the camera wrote it, else the file's last change in local time.
    FILETIME date{};
    bool recorded = ReadMediaDate(path, date, nullptr);
    if (!recorded)
    {
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return;
        bool known = GetFileTime(file, nullptr, nullptr, &date) != 0;
        CloseHandle(file);
        if (!known)
            return;
    }
    WCHAR text[64] = {};
    if (!FormatFileTimeShort(&date, text, 64, false, !recorded))
        return;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfCaptionFont;
    font.lfHeight = -static_cast<LONG>(std::lround(points * GetDeviceCaps(dc, LOGPIXELSY) / 72.0));
    font.lfWeight = 400;
    font.lfItalic = font.lfUnderline = 0;
    font.lfQuality = ANTIALIASED_QUALITY;
    HFONT handle = CreateFontIndirectW(&font);
    HGDIOBJ previous = SelectObject(dc, handle);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 0));
    const UINT flags = DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX;
    if (!rotated)
    {
        RECT r{left, top, left + width - 20, top + height - 10};
        DrawTextW(dc, text, -1, &r, flags);
    }
    else
    {
        int saved = SaveDC(dc);
        SetMapMode(dc, MM_ANISOTROPIC);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        SetGraphicsMode(dc, GM_ADVANCED);
        // A quarter turn about the cell's bottom-left corner.
        float ox = static_cast<float>(left), oy = static_cast<float>(top + height);
        XFORM turn{0, 1, -1, 0, ox + oy, oy - ox};
        SetWorldTransform(dc, &turn);
        RECT r{left - height, top, left - 10, top + height};
        DrawTextW(dc, text, -1, &r, flags);
        RestoreDC(dc, saved);
    }
    SelectObject(dc, previous);
    DeleteObject(handle);
}

void EasyPrintDlg::RenderPreview()
{
    HCURSOR previousCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    int pw = ScaleByDpi(400), ph = ScaleByDpi(280);
    if (!preview.valid && !preview.Create(pw, ph, 24, RGB(255, 255, 255)))
    {
        SetCursor(previousCursor);
        return;
    }
    preview.Fill(RGB(255, 255, 255));
    preview.SelectBitmap();
    const EasyPrintSize& size = kEasyPrintSizes[sizeIndex];
    RECT whole{0, 0, preview.width, preview.height};
    if (sizeIndex == 0)
    {
        if (currentPage < static_cast<int>(fileList.size()))
        {
            NImage picture;
            const WCHAR* path = TextOf(fileList[currentPage]);
            if (LoadImageFile(&picture, path, false, true, nullptr, 0) == 0 && picture.valid)
            {
                CapForPreview(picture);
                if (EasyPrintTurnsInPreview(0, picture.width, picture.height))
                    picture.RotateLeft90();
                if (optimizeColors)
                    ApplyImageEffect(picture, 15, path, 1, nullptr);
                RECT at = FitInto(picture, whole, shrink != 0, true);
                picture.SelectBitmap();
                picture.StretchBlit(preview.dc, at.left, at.top, at.right - at.left, at.bottom - at.top, SRCCOPY);
                RECT caption = shrink ? at : whole;
                DrawDateCaption(preview.dc, caption.left, caption.top, caption.right - caption.left,
                                caption.bottom - caption.top, path, size.previewCaptionPoints, false);
            }
        }
    }
    else
    {
        NImage page(kPreviewPageWidth, kPreviewPageHeight, 24, RGB(255, 255, 255));
        if (page.valid && page.SelectBitmap())
        {
            for (int i = 0; i < size.perPage; ++i)
            {
                size_t entry = static_cast<size_t>(i + size.perPage * currentPage);
                if (entry >= fileList.size())
                    break;
                const WCHAR* path = TextOf(fileList[entry]);
                NImage picture;
                if (LoadImageFile(&picture, path, true, true, nullptr, 0) != 0 || !picture.valid)
                    continue;
                CapForPreview(picture);
                if (EasyPrintTurnsInPreview(sizeIndex, picture.width, picture.height))
                    picture.RotateLeft90();
                if (optimizeColors)
                    ApplyImageEffect(picture, 15, path, 1, nullptr);
                RECT cell = GridCell(i, size.previewColumns, size.previewRows, kPreviewPageWidth, kPreviewPageHeight,
                                     size.previewWidth, size.previewHeight);
                RECT at = FitInto(picture, cell, shrink != 0, true);
                picture.SelectBitmap();
                picture.StretchBlit(page.dc, at.left, at.top, at.right - at.left, at.bottom - at.top, SRCCOPY);
                RECT caption = shrink ? at : cell;
                DrawDateCaption(page.dc, caption.left, caption.top, caption.right - caption.left,
                                caption.bottom - caption.top, path, size.previewCaptionPoints, false);
            }
            double f = std::min(double(preview.width) / kPreviewPageWidth, double(preview.height) / kPreviewPageHeight);
            int w = static_cast<int>(kPreviewPageWidth * f), h = static_cast<int>(kPreviewPageHeight * f);
            SetStretchBltMode(preview.dc, HALFTONE);
            page.StretchBlit(preview.dc, (preview.width - w) / 2, (preview.height - h) / 2, w, h, SRCCOPY);
        }
    }
    preview.UnsharpMask(1, 0.5f, 0);
    if (hwnd)
        InvalidateRect(GetDlgItem(hwnd, kPreviewPicture), nullptr, FALSE);
    SetCursor(previousCursor);
}

LRESULT EasyPrintDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    int id = LOWORD(wParam);
    switch (id)
    {
    case kShrink:
    case kCrop:
        CheckRadioButton(hwnd, kShrink, kCrop, id);
        shrink = id == kShrink;
        RenderPreview();
        return 0;
    case kOptimize:
        optimizeColors = IsDlgButtonChecked(hwnd, kOptimize) == BST_CHECKED;
        RenderPreview();
        return 0;
    case kDate:
        printExifDate = IsDlgButtonChecked(hwnd, kDate) == BST_CHECKED;
        RenderPreview();
        return 0;
    case kNextPage:
        if (currentPage + 1 < pageCount)
            ++currentPage;
        ShowPageText();
        RenderPreview();
        return 0;
    case kPreviousPage:
        if (currentPage > 0)
            --currentPage;
        ShowPageText();
        RenderPreview();
        return 0;
    case kCopies:
        if (HIWORD(wParam) == EN_CHANGE)
            OnCopiesChanged();
        return 0;
    case kProperties:
    {
        WCHAR name[260] = {};
        GetDlgItemTextW(hwnd, kPrinterCombo, name, 260);
        if (*name)
            printer.EditDeviceSettings(hwnd, name);
        return 0;
    }
    case kMore:
    {
        HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), u"PRINTDROPDOWNMENU");
        HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
        if (popup)
        {
            DeleteMenu(popup, 0, MF_BYPOSITION);
            RECT r{};
            GetWindowRect(GetDlgItem(hwnd, kMore), &r);
            UINT command = static_cast<UINT>(
                TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, r.left, r.bottom, 0, hwnd, nullptr));
            if (command == 40888 || command == 40368 || command == 40340)
            {
                PostMessageW(parentHwnd, WM_COMMAND, command, 0);
                DestroyMenu(menu);
                EndDialog(1);
                return 0;
            }
        }
        if (menu)
            DestroyMenu(menu);
        return 0;
    }
    case kHelp: OpenPrintHelp(); return 0;
    default: break;
    }
    return NDialog::OnCommand(wParam, lParam);
}

INT_PTR EasyPrintDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY)
    {
        auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == static_cast<UINT_PTR>(kSizeList) && header->code == LVN_ITEMCHANGED)
        {
            auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
            if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED))
                OnSizeSelected(change->iItem);
            return TRUE;
        }
    }
    if (message == WM_PAINT && preview.valid)
    {
        // The picture control shows a copy of the preview until the next one.
        HBITMAP copy = static_cast<HBITMAP>(CopyImage(preview.bitmap, IMAGE_BITMAP, 0, 0, 0));
        if (copy)
        {
            HBITMAP old = reinterpret_cast<HBITMAP>(
                SendDlgItemMessageW(window, kPreviewPicture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(copy)));
            if (old && old != copy)
                DeleteObject(old);
            if (shownBitmap && shownBitmap != old)
                DeleteObject(shownBitmap);
            shownBitmap = copy;
        }
    }
    return NDialog::DialogProc(window, message, wParam, lParam);
}

bool EasyPrintDlg::PrintOnePage(HDC dc, int page, int horzRes, int vertRes, int dpiX, int dpiY)
{
    const EasyPrintSize& size = kEasyPrintSizes[sizeIndex];
    if (StartPage(dc) <= 0)
        return false;
    SetStretchBltMode(dc, COLORONCOLOR);
    PatBlt(dc, 0, 0, horzRes, vertRes, WHITENESS);
    for (int k = 0; k < size.perPage; ++k)
    {
        size_t entry = static_cast<size_t>(k + size.perPage * page);
        if (entry >= fileList.size())
            break;
        const WCHAR* path = TextOf(fileList[entry]);
        NImage picture;
        if (LoadImageFile(&picture, path, false, true, nullptr, 0) != 0 || !picture.valid)
            continue;
        if (picture.bitCount == 32)
            picture.PremultiplyAlpha();
        bool turned = EasyPrintTurnsOnPaper(sizeIndex, picture.width, picture.height);
        if (turned)
            picture.RotateRight90();
        if (optimizeColors)
            ApplyImageEffect(picture, 15, path, 1, nullptr);
        RECT cell = EasyPrintCell(sizeIndex, k, horzRes, vertRes, dpiX, dpiY);
        RECT at = FitInto(picture, cell, shrink != 0, true);
        printer.DrawImage(picture, at.left, at.top, at.right - at.left, at.bottom - at.top);
        RECT caption = shrink ? at : cell;
        DrawDateCaption(dc, caption.left, caption.top, caption.right - caption.left, caption.bottom - caption.top,
                        path, size.captionPoints, turned);
    }
    return EndPage(dc) > 0;
}

bool EasyPrintDlg::PrintPages()
{
    HCURSOR previousCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    printed = false;
    if (!printer.CreatePrinterDC(hwnd, false, AppSettings.PrinterName))
    {
        ShowInfoMessage(u"Failed: %s", AppSettings.PrinterName);
        SetCursor(previousCursor);
        return false;
    }
    HDC dc = printer.GetPrinterDC();
    int horzRes = GetDeviceCaps(dc, HORZRES), vertRes = GetDeviceCaps(dc, VERTRES);
    int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    NString title;
    title.Format(u"Orvanta Vistrel prints %s", fileList.empty() ? u"" : TextOf(fileList[0]));
    WCHAR docName[512] = {};
    std::copy_n(TextOf(title), std::min<size_t>(title.GetLength(), 511), docName);
    DOCINFOW info{sizeof(DOCINFOW), docName, nullptr, nullptr, 0};
    bool ok = false;
    if (StartDocW(dc, &info) > 0)
    {
        int pagesPrinted = 0;
        if (sizeIndex == 0)
        {
            for (const NString& entry : fileList)
            {
                NImage picture;
                const WCHAR* path = TextOf(entry);
                if (LoadImageFile(&picture, path, false, true, nullptr, 0) != 0 || !picture.valid)
                    continue; // a picture that cannot be loaded gives no page
                bool turned = EasyPrintTurnsOnPaper(0, picture.width, picture.height);
                if (turned)
                    picture.RotateRight90();
                if (optimizeColors)
                    ApplyImageEffect(picture, 15, path, 1, nullptr);
                if (picture.bitCount == 32)
                    picture.PremultiplyAlpha();
                if (StartPage(dc) <= 0)
                    continue;
                SetStretchBltMode(dc, COLORONCOLOR);
                PatBlt(dc, 0, 0, horzRes, vertRes, WHITENESS);
                RECT page{0, 0, horzRes, vertRes};
                RECT at = FitInto(picture, page, shrink != 0, false);
                printer.DrawImage(picture, at.left, at.top, at.right - at.left, at.bottom - at.top);
                RECT caption = shrink ? at : page;
                DrawDateCaption(dc, caption.left, caption.top, caption.right - caption.left,
                                caption.bottom - caption.top, path, kEasyPrintSizes[0].captionPoints, turned);
                if (EndPage(dc) > 0)
                    ++pagesPrinted;
            }
        }
        else
        {
            int pages = EasyPrintPageCount(sizeIndex, static_cast<int>(fileList.size()));
            for (int p = 0; p < pages; ++p)
                if (PrintOnePage(dc, p, horzRes, vertRes, dpiX, dpiY))
                    ++pagesPrinted;
        }
        // A document without pages, or one the printer refused, is no print.
        if (pagesPrinted > 0)
            ok = EndDoc(dc) > 0;
        else
            AbortDoc(dc);
    }
    printer.ReleaseDC();
    SetCursor(previousCursor);
    if (!ok)
        ShowInfoMessage(u"Failed: %s", AppSettings.PrinterName);
    printed = ok;
    return ok;
}

BOOL EasyPrintDlg::OnOK()
{
    WCHAR name[260] = {};
    if (GetDlgItemTextW(hwnd, kPrinterCombo, name, 260) > 0)
        std::copy_n(name, 260, AppSettings.PrinterName);
    PrintPages();
    EndDialog(1);
    return TRUE;
}

void EasyPrintDlg::OnDestroy()
{
    // Every rendering made while the dialog was open goes, not only the last one.
    DeleteTemporaryFiles();
    if (sizeIcons)
        ImageList_Destroy(sizeIcons);
    sizeIcons = nullptr;
    fileList.clear();
    preview.Destroy();
    for (NButton* button :
         {&okButton, &cancelButton, &helpButton, &propertiesButton, &moreButton, &previousButton, &nextButton})
        if (button->GetHwnd())
            button->Detach();
    NDialog::OnDestroy();
}
