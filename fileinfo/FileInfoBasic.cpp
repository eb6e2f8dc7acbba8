/*
 * Paints the basic panel into an off-screen buffer and turns clicks on it into commands or a map
 * address. Refresh computes the histograms, their scale and the location line and keeps them in
 * members; OnPaint reads these, but takes EXIF values and file facts anew from CurrentImage and
 * the owner's entry. OnPaint also records locationRect, which the mouse handling tests, so a click
 * on the location depends on an earlier paint. Without an owner HasCurrentFile is false and just
 * an empty frame is drawn. The free functions hold the rules for texts, icon cells and map
 * addresses.
 */
#include "fileinfo/FileInfoBasic.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsCatalogue.h"
#include "base/DisplayHelpers.h"
#include "browser/FileEntry.h"
#include "fileinfo/FileInfoOwner.h"
#include "imagefile/ExifIfds.h"
#include "imagefile/FileGpsPosition.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/kernel/WFormat.h"
#include "platform/shell/ShellExecute.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/SkinDrawingSupport.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The strip's width divided by this gives one cell's width, so it must match the skin image; the
// cell functions return at most 16.
constexpr int kIconCells = 17;
// EXIF tag numbers in decimal, all looked up in the Exif sub-directory by ExposureEntry.
constexpr int kTagExposureTime = 33434, kTagFNumber = 33437, kTagIso = 34855, kTagFocalLength = 37386,
              kTagWhiteBalance = 41987, kTagFlash = 37385, kTagLightSource = 37384, kTagMetering = 37383;
// Command numbers posted to the main window; they must agree with what its command handling
// expects.
constexpr UINT kFileViewFileInfo = 40120, kViewSwitchMode = 40139, kShowAdjustImage = 40751;

// The returned entry still belongs to the EXIF data, so callers must not free it. Null means no
// data, no Exif directory or no such tag.
ExifEntry* ExposureEntry(const NExifBlock& exif, int tag)
{
    if (!exif.data || !exif.data->ifd[kIfdExif])
        return nullptr;
    return exif_content_get_entry(exif.data->ifd[kIfdExif], static_cast<ExifTag>(tag));
}

// Whether the file's name is of a picture format: not unknown, sound, video or a slide-show list.
bool IsPictureByName(const WCHAR* name)
{
    // A null name counts as type 0, unknown, and so as no picture.
    const NImageFileType type = name ? FileNameToFileType(name) : 0;
    return type != 0 && type != kFileTypeSND && type != kFileTypeVID && type != 46;
}

// The system's status-bar font in another size and style. The caller owns the handle;
// ReleaseResources deletes the four made in OnCreate.
HFONT StatusFont(int points, bool bold, bool underline)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfStatusFont;
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    // Adding 36 before dividing by 72 rounds to the nearest pixel: 8 points at 96 dpi give (768 +
    // 36) / 72 = 11. The minus sign asks for a character height instead of a cell height.
    font.lfHeight = -(points * dpi + 36) / 72;
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfUnderline = underline ? 1 : 0;
    font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    return CreateFontIndirectW(&font);
}

// A text drawn in colour 2, then one pixel up and to the left in colour 1.
void DrawShadowed(HDC dc, const std::u16string& text, RECT rect, UINT format, COLORREF second, COLORREF first,
                  bool extended)
{
    DRAWTEXTPARAMS params{};
    params.cbSize = sizeof(params);
    // Tab stops are 16 average character widths apart; this counts just together with DT_TABSTOP
    // in the format.
    params.iTabLength = 16;
    // DrawTextExW takes a writable buffer, so it gets a copy and not the caller's text.
    std::u16string copy = text;
    // The shadow must come first, or it would cover the text itself.
    for (int pass = 0; pass < 2; ++pass)
    {
        SetTextColor(dc, pass == 0 ? second : first);
        // The plain call takes no tab length, so texts with tabs need the extended one.
        if (extended)
            DrawTextExW(dc, copy.data(), -1, &rect, format, &params);
        else
            DrawTextW(dc, copy.c_str(), -1, &rect, format);
        OffsetRect(&rect, -1, -1);
    }
}

// Draws a part of the image with its alpha, stretched when the target size differs from the source
// size.
void BlendAt(HDC dc, const NImage& image, int x, int y, int sourceX, int sourceY, int width, int height,
             int targetWidth, int targetHeight)
{
    // Callers rely on this check: in a narrow window the stretched middle piece gets a width of
    // zero or less and is simply left out.
    if (!skindraw::Usable(image) || width <= 0 || height <= 0 || targetWidth <= 0 || targetHeight <= 0)
        return;
    AlphaBlend(dc, x, y, targetWidth, targetHeight, image.dc, sourceX, sourceY, width, height,
               skindraw::Blend(255, true));
}
} // namespace

// Zero is kept out of the reciprocal and reads "0 sec". For example 0.004 gives "1/250 sec", while
// 2.6 is rounded to "3 sec".
std::u16string ExposureTimeText(double seconds)
{
    if (seconds != 0 && seconds < 1)
        return U16Format(u"1/%0.0f sec", 1.0 / seconds);
    return U16Format(u"%0.0f sec", seconds);
}

// EXIF uses 1 for manual white balance; a missing entry shows the same cell as automatic.
int WhiteBalanceCell(bool present, int value)
{
    return present && value == 1 ? 1 : 0;
}

// Bit 0 of the EXIF flash value tells whether it fired; the higher bits hold mode and return
// light. So 25 gives cell 7, while 16 or a missing entry gives cell 8.
int FlashCell(bool present, int value)
{
    return present && (value & 1) ? 7 : 8;
}

// An entry of 0 means unknown in EXIF and is treated like a missing one. Values without a case of
// their own, daylight (1) among them, share cell 4.
int LightSourceCell(bool present, int value)
{
    if (!present || value == 0)
        return -1;
    switch (value)
    {
    case 2: return 5;
    case 3: return 3;
    case 4: return 6;
    case 10: return 10;
    case 11: return 9;
    default: return 4;
    }
}

// Values 1 to 6 map to cells 11 to 16, so spot metering (3) gives 13. Other values, such as 255,
// fall back to cell 11, the one for average.
int MeteringModeCell(bool present, int value)
{
    if (!present || value == 0)
        return -1;
    return value >= 1 && value <= 6 ? 10 + value : 11;
}

NString LocationLineFromCache(const NString& cached)
{
    if (cached.GetLength() <= 10)
        return NString();
    // Starting with one empty part makes n separators give n + 1 parts, and adjacent separators
    // keep an empty part in its place.
    std::vector<std::u16string> parts(1);
    for (int i = 0; i < cached.GetLength(); ++i)
    {
        const WCHAR c = cached.GetAt(i);
        if (c == u'|')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    // Index 6 is read below, so fewer than seven parts cannot be used. Further parts would be
    // ignored.
    if (parts.size() < 7)
        return NString();
    // Parts 0, 1 and 3 are not printed, so their "--" needs no clearing.
    for (size_t i : {2u, 4u, 5u, 6u})
    {
        if (parts[i] == u"--")
            parts[i].clear();
    }
    // The punctuation stays when a part is empty: Italy and Rome without street and number give
    // "Italy, Rome, " and one more blank.
    const std::u16string line =
        U16Format(u"%s, %s, %s %s", parts[2].c_str(), parts[4].c_str(), parts[5].c_str(), parts[6].c_str());
    return NString(line.c_str());
}

namespace
{
// A base from the settings is outside input that becomes the argument of the browser's start: only
// a web address of a scheme and a host with nothing blank or unprintable in it is taken.
bool IsWebBase(std::u16string_view base)
{
    // The lower-case copy serves the checks alone; MapServiceBase returns the setting in its own
    // spelling.
    std::u16string lower(base);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    // rfind at position 0 tests the prefix, and the result is the length of the scheme, where the
    // host must start.
    const size_t scheme = lower.rfind(u"https://", 0) == 0 ? 8 : (lower.rfind(u"http://", 0) == 0 ? 7 : 0);
    // Refuses a bare scheme and one followed directly by a third slash, as neither names a host.
    if (scheme == 0 || lower.size() <= scheme || lower[scheme] == u'/')
        return false;
    // Control characters and the blank are all at or below 0x20; quotes and backslashes could
    // change how a command line is split.
    for (const char16_t c : lower)
        if (c <= u' ' || c == 0x7F || c == u'"' || c == u'\\')
            return false;
    return true;
}

// Looks the default up by the setting's name; an unknown name or one without default text gives an
// empty string.
std::u16string CatalogueDefault(const WCHAR* name)
{
    for (const AppSettingDefinition& setting : GetAppSettingsCatalogue())
        if (setting.name && std::u16string_view(setting.name) == name)
            return setting.defaultText ? setting.defaultText : u"";
    return u"";
}
} // namespace

std::u16string MapServiceBase(int service)
{
    // The four services' bases are settings; the rest of each address is the service's own form below.
    static const WCHAR* const kNames[] = {u"GeoLocationMapBase0", u"GeoLocationMapBase1", u"GeoLocationMapBase2",
                                          u"GeoLocationMapBase3"};
    // Read again at each call, so a changed setting counts at the next click. The order must match
    // kNames, as one index serves both arrays.
    const WCHAR* const values[] = {AppSettings.GeoLocationMapBase0, AppSettings.GeoLocationMapBase1,
                                   AppSettings.GeoLocationMapBase2, AppSettings.GeoLocationMapBase3};
    // The service number is itself a setting, so it is checked before it is used as an index.
    if (service < 0 || service >= 4)
        return u"";
    const std::u16string base = values[service];
    return IsWebBase(base) ? base : CatalogueDefault(kNames[service]);
}

// The coordinates are printed with six decimals: for service 1, latitude 48.8584 and longitude
// 2.2945 append "/#map=19/48.858400/2.294500&layers=H". The result depends on the service number
// alone, so an unsupported one gives no address whatever the base.
std::optional<std::u16string> MapAddress(int service, const std::u16string& base, double latitude, double longitude)
{
    switch (service)
    {
    case 0: return base + U16Format(u"?q=%f,%f&z=18&t=k", latitude, longitude);
    case 1: return base + U16Format(u"/#map=19/%f/%f&layers=H", latitude, longitude);
    case 2: return base + U16Format(u"/maps/default.aspx?cp=%f~%f&lvl=19&style=o", latitude, longitude);
    case 3: return base + U16Format(u"/?map=%f,%f,19,satellite", latitude, longitude);
    default: return std::nullopt;
    }
}

// Presence of either entry is enough, whatever its value. This one answer decides whether the
// exposure box is drawn, how far the other text moves right, and whether the box takes clicks.
bool HasExifExposureData()
{
    if (!CurrentImage || !CurrentImage->metadata.exif.present)
        return false;
    const NExifBlock& exif = CurrentImage->metadata.exif;
    return ExposureEntry(exif, kTagExposureTime) || ExposureEntry(exif, kTagIso);
}

double ExifRationalValue(const NExifBlock& exif, int tag)
{
    const ExifEntry* entry = ExposureEntry(exif, tag);
    // A rational is two 4-byte numbers, so fewer than 8 bytes must not be read.
    if (!entry || !entry->data || entry->size < 8)
        return 0;
    // The byte order belongs to the whole EXIF block; reading with the wrong one would swap the
    // bytes of both numbers.
    const ExifByteOrder order = exif_data_get_byte_order(exif.data);
    if (entry->format == EXIF_FORMAT_RATIONAL)
    {
        const ExifRational r = exif_get_rational(entry->data, order);
        // Converting before the division keeps the fraction: 1 / 250 gives 0.004 and not an
        // integer 0.
        return static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
    }
    if (entry->format == EXIF_FORMAT_SRATIONAL)
    {
        const ExifSRational r = exif_get_srational(entry->data, order);
        return static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
    }
    return 0;
}

// The result tells whether the entry exists, not whether its value could be read: a short or oddly
// typed entry returns true with value 0.
bool ExifIntegerValue(const NExifBlock& exif, int tag, int& value)
{
    value = 0;
    const ExifEntry* entry = ExposureEntry(exif, tag);
    if (!entry)
        return false;
    const ExifByteOrder order = exif_data_get_byte_order(exif.data);
    // An entry without data counts as size 0, so the size check in each case also covers the null
    // pointer.
    const unsigned size = entry->data ? entry->size : 0;
    switch (entry->format)
    {
    case EXIF_FORMAT_BYTE:
    case EXIF_FORMAT_UNDEFINED:
        // For these byte formats just the first byte counts, even when the entry holds more.
        value = size >= 1 ? entry->data[0] : 0;
        break;
    case EXIF_FORMAT_SHORT:
        value = size >= 2 ? exif_get_short(entry->data, order) : 0;
        break;
    case EXIF_FORMAT_SSHORT:
        value = size >= 2 ? exif_get_sshort(entry->data, order) : 0;
        break;
    case EXIF_FORMAT_LONG:
        value = size >= 4 ? static_cast<int>(exif_get_long(entry->data, order)) : 0;
        break;
    case EXIF_FORMAT_SLONG:
        value = size >= 4 ? exif_get_slong(entry->data, order) : 0;
        break;
    default:
        break;
    }
    return true;
}

FileInfoBasic::~FileInfoBasic()
{
    ReleaseResources();
}

void FileInfoBasic::SetOwner(FileInfoOwner* owner)
{
    SetUserData(owner);
}

FileInfoOwner* FileInfoBasic::Owner()
{
    return static_cast<FileInfoOwner*>(GetUserData());
}

// A missing owner and any layout number other than 2 are treated as layout 1.
int FileInfoBasic::Layout()
{
    FileInfoOwner* owner = Owner();
    return owner && owner->PhotoViewLayout() == 2 ? 2 : 1;
}

// The three hit tests and the main part of OnPaint use CurrentImage without a check of their own,
// so this must have returned true before they run.
bool FileInfoBasic::HasCurrentFile()
{
    FileInfoOwner* owner = Owner();
    return CurrentImage && owner && owner->CurrentFileEntry();
}

void FileInfoBasic::OnCreate()
{
    if (NSkin* skin = CurrentSkin())
    {
        skin->LoadSkinImage(exifBack, u"FileInfoBackExif", true);
        skin->LoadSkinImage(infoBack, u"FileInfoBackInfo", true);
        skin->LoadSkinImage(icons, u"FileInfoExifIcons", true);
    }
    for (NImage* image : {&exifBack, &infoBack, &icons})
        skindraw::MakeBlendable(*image);
    titleFont = StatusFont(9, true, false);
    textFont = StatusFont(9, false, false);
    exifFont = StatusFont(8, true, false);
    locationFont = StatusFont(9, false, true);
    // PtInRect finds nothing in an empty rectangle, so no point counts as the location until a
    // paint has set it.
    SetRectEmpty(&locationRect);
}

void FileInfoBasic::OnDestroy(WPARAM wParam, LPARAM lParam)
{
    ReleaseResources();
    NWindow::OnDestroy(wParam, lParam);
}

// Runs from OnDestroy and again from the destructor; setting each handle to null keeps the second
// run from deleting a font twice.
void FileInfoBasic::ReleaseResources()
{
    for (HFONT* font : {&titleFont, &textFont, &exifFont, &locationFont})
    {
        if (*font)
            DeleteObject(*font);
        *font = nullptr;
    }
    exifBack.Destroy();
    infoBack.Destroy();
    icons.Destroy();
}

void FileInfoBasic::Refresh()
{
    // Cleared even when no histogram follows, so the counts of the previous picture cannot remain.
    std::fill(std::begin(red), std::end(red), 0);
    std::fill(std::begin(green), std::end(green), 0);
    std::fill(std::begin(blue), std::end(blue), 0);
    std::fill(std::begin(luma), std::end(luma), 0);
    // A cap of 0 tells OnPaint to draw no histogram and keeps it from dividing by zero.
    cap = 0;
    if (HasCurrentFile())
    {
        // Emptied before the lookup, so a file without cached text does not keep the line of the
        // file before it.
        location = NString();
        // HasCurrentFile has already established that the owner and its entry exist.
        FileInfoOwner* owner = Owner();
        NString cached;
        if (owner->CachedLocationText(*owner->CurrentFileEntry(), cached))
            location = LocationLineFromCache(cached);
        if (IsPictureByName(CurrentImage->GetFileName()))
            cap = static_cast<int>(CurrentImage->image.ComputeHistograms(red, green, blue, luma));
    }
    // Refresh may run before the window exists; then just the members are updated.
    if (hwnd)
    {
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
    }
}

void FileInfoBasic::DrawExifIcon(HDC dc, int x, int y, int cell)
{
    if (!skindraw::Usable(icons) || cell < 0 || cell >= kIconCells)
        return;
    // A strip 272 pixels wide has cells of 16, so cell 7 starts at x = 112.
    const int width = icons.width / kIconCells;
    BlendAt(dc, icons, x, y, cell * width, 0, width, icons.height, width, icons.height);
}

std::u16string FileInfoBasic::InformationText(int layout) const
{
    // The const_cast is there to read the user data from a const method; nothing is changed
    // through it.
    FileInfoOwner* owner = static_cast<FileInfoOwner*>(const_cast<FileInfoBasic*>(this)->GetUserData());
    const FileEntry* entry = owner ? owner->CurrentFileEntry() : nullptr;
    if (!CurrentImage || !entry)
        return std::u16string();
    const NImage& image = CurrentImage->image;
    WCHAR size[64] = {}, date[128] = {}, format[128] = {};
    FormatFileSize(size, 64, static_cast<float>(entry->Size));
    FormatFileTimeLong(&entry->Date, date, 128, false, false);
    GetFileTypeDisplayName(format, 128, CurrentImage->GetFileType());
    // The cast comes before the multiplication, which therefore cannot overflow an int: 6000 x
    // 4000 gives 24.0.
    const double megapixels = static_cast<double>(image.width) * image.height / 1000000.0;
    // An image without a stated resolution is shown as 96 DPI.
    const int dpiX = image.dpiX ? static_cast<int>(image.dpiX) : 96, dpiY = image.dpiY ? static_cast<int>(image.dpiY) : 96;
    // Layout 2 is narrow and gets four lines with the date last; layout 1 gets two lines with the
    // date after the size. The arguments follow each format's own order and must be changed
    // together with it.
    std::u16string text =
        layout == 2 ? U16Format(u"%dx%d px\t%s\n%d Bpp (%0.1f MP)\t%dx%d DPI\n%s\n%s", image.width, image.height, size,
                                static_cast<int>(image.bitCount), megapixels, dpiX, dpiY, format, date)
                    : U16Format(u"%dx%d px\t%s\t%s\n%d Bpp (%0.1f MP)\t%dx%d DPI\t%s", image.width, image.height, size,
                                date, static_cast<int>(image.bitCount), megapixels, dpiX, dpiY, format);
    if (text.size() > 511)
        text.resize(511);
    return text;
}

// Painting goes from back to front: exposure box, information background, histograms, texts,
// icons. The finished buffer is copied to the window in one step, which avoids flicker.
void FileInfoBasic::OnPaint(HDC target)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    const int W = client.right, H = client.bottom;
    if (W <= 0 || H <= 0)
        return;
    const int L = ScaleByDpi(18);
    const int layout = Layout();
    NImage buffer(W, H, 24, SkinColour(u"AppWindowBackColor"));
    if (!skindraw::Usable(buffer))
        return;
    HDC dc = buffer.dc;
    if (!HasCurrentFile())
    {
        HPEN pen = CreatePen(PS_SOLID, 1, SkinColour(u"FileInfoDetailBorderColor"));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        RoundRect(dc, 3, 3, W - 3, H - 3, 9, 9);
        // The old objects go back in first, because a pen still selected into a device context
        // cannot be deleted.
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        BitBlt(target, 0, 0, W, H, dc, 0, 0, SRCCOPY);
        return;
    }

    const bool exposure = HasExifExposureData();
    const int ew = exifBack.width, eh = exifBack.height;
    if (exposure)
        BlendAt(dc, exifBack, 0, layout == 2 ? 6 * L : 0, 0, 0, ew, eh, ew, eh);
    // In layout 1 the exposure box stands at the left and pushes the rest over: a box 180 wide
    // makes the text area start at 186. In layout 2 it lies below the text, six lines down, and
    // nothing moves.
    const int c = exposure && layout == 1 ? ew + 6 : 0;
    const int a = layout == 1 ? infoBack.height : ScaleByDpi(180);
    const int d = W - c;
    // The background is drawn in three pieces: 10 pixels at each end keep their width and the
    // middle is stretched, so the ends are not distorted.
    if (infoBack.width > 20)
    {
        BlendAt(dc, infoBack, c, 0, 0, 0, 10, infoBack.height, 10, a);
        BlendAt(dc, infoBack, W - 10, 0, infoBack.width - 10, 0, 10, infoBack.height, 10, a);
        BlendAt(dc, infoBack, c + 10, 0, 10, 0, infoBack.width - 20, infoBack.height, d - 20, a);
    }

    if (cap > 0 && IsPictureByName(CurrentImage->GetFileName()))
    {
        const int y0 = a - 2;
        // In layout 2 the curves must stay below six lines of text: at 96 dpi that leaves 180 - 6
        // * 18 = 72 pixels.
        const int full = layout == 1 ? a - 2 : ScaleByDpi(180) - 6 * L;
        // A count equal to cap reaches the full height: with cap 5000 and 72 pixels, 2500 rises 36
        // pixels above the baseline.
        const float scale = static_cast<float>(full) / static_cast<float>(cap);
        GpGraphics* graphics = nullptr;
        if (GdipCreateFromHDC(dc, &graphics) == Ok && graphics)
        {
            GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
            // The alpha fills the top byte of the colour, so a setting outside 0 to 255 is brought
            // into range first.
            const int alpha = std::clamp(SkinInt(u"FileInfoHistoTrans"), 0, 255);
            const int* counts[4] = {red, green, blue, luma};
            const WCHAR* keys[4] = {u"FileInfoHistoRed", u"FileInfoHistoGrn", u"FileInfoHistoBlu", u"FileInfoHistoLight"};
            for (int k = 0; k < 4; ++k)
            {
                std::vector<GpPointF> points;
                // 256 values, two corners on the baseline and the first point again to close the
                // outline.
                points.reserve(259);
                for (int i = 0; i < 256; ++i)
                    points.push_back({static_cast<float>(W - 266 + i),
                                      static_cast<float>(y0 - static_cast<int>(counts[k][i] * scale))});
                points.push_back({static_cast<float>(W - 10), static_cast<float>(y0)});
                points.push_back({static_cast<float>(W - 265), static_cast<float>(y0)});
                points.push_back(points.front());
                const COLORREF colour = SkinColour(keys[k]);
                // COLORREF keeps red in the lowest byte, ARGB keeps blue there, so the channels
                // are put together one by one. Pure red with alpha 128 becomes 0x80FF0000.
                const ARGB argb = (static_cast<ARGB>(alpha) << 24) | (static_cast<ARGB>(GetRValue(colour)) << 16) |
                                  (static_cast<ARGB>(GetGValue(colour)) << 8) | GetBValue(colour);
                GpSolidFill* brush = nullptr;
                if (GdipCreateSolidFill(argb, &brush) == Ok && brush)
                {
                    GdipFillPolygon(graphics, reinterpret_cast<GpBrush*>(brush), points.data(),
                                    static_cast<INT>(points.size()), FillModeAlternate);
                    GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
                }
            }
            // GDI+ is finished with the device context before the GDI text calls below use it
            // again.
            GdipDeleteGraphics(graphics);
        }
    }

    SetBkMode(dc, TRANSPARENT);
    // Without DT_NOPREFIX an "&" in a file name would vanish and underline the next letter.
    const UINT textFormat = DT_END_ELLIPSIS | DT_NOPREFIX | DT_EXPANDTABS | DT_TABSTOP;
    const WCHAR* path = CurrentImage->GetFileName();
    std::u16string name = path ? path : u"";
    const size_t slash = name.find_last_of(u"/\\");
    if (slash != std::u16string::npos)
        name = name.substr(slash + 1);
    if (name.size() > 259)
        name.resize(259);
    HGDIOBJ oldFont = SelectObject(dc, titleFont);
    DrawShadowed(dc, name, RECT{c + 9, 3, W - 3, L}, textFormat, SkinColour(u"FileInfoBasicTitleColor2"),
                 SkinColour(u"FileInfoBasicTitleColor1"), true);
    if (location.GetLength() >= 2)
    {
        SelectObject(dc, locationFont);
        // Kept in client coordinates for OverLocation, between the title line and the information
        // text.
        locationRect = RECT{c + 7, L + 1, W - 4, 2 * L - 2};
        DRAWTEXTPARAMS params{};
        params.cbSize = sizeof(params);
        params.iTabLength = 16;
        std::u16string text(static_cast<const WCHAR*>(location));
        RECT rect = locationRect;
        SetTextColor(dc, SkinColour(u"FileInfoBasicGeoColor2"));
        DrawTextExW(dc, text.data(), -1, &rect, textFormat, &params);
    }
    // The text starts at the third line even when there is no location, so it does not jump
    // between files.
    SelectObject(dc, textFont);
    DrawShadowed(dc, InformationText(layout), RECT{c + 8, 2 * L + 3, W - 4, H}, textFormat,
                 SkinColour(u"FileInfoBasicTextColor2"), SkinColour(u"FileInfoBasicTextColor1"), true);

    if (exposure)
    {
        const NExifBlock& exif = CurrentImage->metadata.exif;
        const int o = layout == 2 ? 6 * L : 0;
        SelectObject(dc, exifFont);
        const COLORREF second = SkinColour(u"FileInfoBasicExifColor2"), first = SkinColour(u"FileInfoBasicExifColor1");
        const RECT top{6, o + 6, ew - 6, o + 6 + ScaleByDpi(24)};
        const RECT bottom{6, o + ScaleByDpi(26), ew - 6, o + ScaleByDpi(26) + eh - 6};
        DrawShadowed(dc, ExposureTimeText(ExifRationalValue(exif, kTagExposureTime)), top, DT_RIGHT, second, first,
                     false);
        DrawShadowed(dc, U16Format(u"f/%0.1f", ExifRationalValue(exif, kTagFNumber)), top, DT_LEFT, second, first,
                     false);
        // Stays 0 when the ISO entry is missing, which then reads "ISO 0".
        int iso = 0;
        ExifIntegerValue(exif, kTagIso, iso);
        DrawShadowed(dc, U16Format(u"ISO %d", iso), bottom, DT_LEFT | DT_SINGLELINE, second, first, false);
        DrawShadowed(dc, U16Format(u"%0.0f mm", ExifRationalValue(exif, kTagFocalLength)), bottom,
                     DT_RIGHT | DT_SINGLELINE, second, first, false);

        const int cellWidth = icons.width / kIconCells;
        const int y = (layout == 1 ? eh : ScaleByDpi(180)) - icons.height - 3;
        int value = 0;
        bool present = ExifIntegerValue(exif, kTagWhiteBalance, value);
        // Elements of a braced list are evaluated from left to right, which is what lets all four
        // share present and value. White balance is read before the list; the other three read
        // their tag and then use it within one comma expression.
        const int cells[4] = {WhiteBalanceCell(present, value),
                              (present = ExifIntegerValue(exif, kTagFlash, value), FlashCell(present, value)),
                              (present = ExifIntegerValue(exif, kTagLightSource, value), LightSourceCell(present, value)),
                              (present = ExifIntegerValue(exif, kTagMetering, value), MeteringModeCell(present, value))};
        // A setting without an icon leaves its place empty, so the others keep their positions.
        for (int k = 0; k < 4; ++k)
            DrawExifIcon(dc, 6 + k * cellWidth, y, cells[k]);
    }
    // Our font must leave the device context here, or ReleaseResources could not delete it later
    // while it was still selected.
    SelectObject(dc, oldFont);
    BitBlt(target, 0, 0, W, H, dc, 0, 0, SRCCOPY);
}

// In layout 1 the whole height beside the box counts; in layout 2 the box is measured up from the
// window's bottom edge.
bool FileInfoBasic::OverExposureBox(POINT p)
{
    if (!IsPictureByName(CurrentImage->GetFileName()) || !HasExifExposureData() || p.x < 0 || p.x > exifBack.width)
        return false;
    if (Layout() == 1)
        return true;
    RECT client{};
    GetClientRect(hwnd, &client);
    return p.y >= client.bottom - exifBack.height;
}

bool FileInfoBasic::OverLocation(POINT p)
{
    return location.GetLength() > 0 && PtInRect(&locationRect, p);
}

// The right 30 percent of the panel counts, whatever the width of the drawn curves: in a panel
// 1000 wide, x from 700 on.
bool FileInfoBasic::OverHistogram(POINT p)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    return IsPictureByName(CurrentImage->GetFileName()) && p.x >= static_cast<int>(0.7 * client.right);
}

void FileInfoBasic::OpenMap()
{
    double latitude = 0, longitude = 0;
    // Without a position in the file the click does nothing.
    if (!GetFileGpsPosition(CurrentImage, latitude, longitude))
        return;
    const int service = AppSettings.GeoLocationOpenURL;
    const std::optional<std::u16string> address = MapAddress(service, MapServiceBase(service), latitude, longitude);
    // The address goes to the browser as one argument, never through a shell.
    if (address)
        ShellExecuteW(MainHwnd, u"open", address->c_str(), nullptr, u"", SW_SHOWNORMAL);
}

LRESULT FileInfoBasic::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_ERASEBKGND:
        // OnPaint covers the whole client area, so erasing first would just cause flicker.
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    {
        if (!HasCurrentFile())
            break;
        // The casts to short keep negative coordinates negative.
        const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        const bool box = OverExposureBox(p), map = OverLocation(p), histogram = OverHistogram(p);
        if (message == WM_MOUSEMOVE)
        {
            if (box || map || histogram)
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
            break;
        }
        if (box && MainHwnd)
            PostMessageW(MainHwnd, WM_COMMAND, kFileViewFileInfo, 0);
        if (map)
            OpenMap();
        if (histogram && MainHwnd)
        {
            // Posted messages keep their order, so the view has switched before the adjustment
            // panel is asked for.
            PostMessageW(MainHwnd, WM_COMMAND, kViewSwitchMode, 0);
            PostMessageW(MainHwnd, WM_COMMAND, kShowAdjustImage, 0);
        }
        return 0;
    }
    default:
        break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}
