/*
 * Turns a picture into pages on a printer DC that was created beforehand. Settings are read from
 * the registry into one shared record, the picture is flattened on white, and its position on the
 * page is calculated apart from the drawing, in plain functions that work only on numbers. Styles
 * 0 to 3 draw each page with header, footer and picture, while styles 4 and 5 cut the picture into
 * strips, one to a page. The shown picture is changed in place during the print (flattened, drawn
 * on, turned), so each of these steps has a matching step that undoes it. A batch opens the
 * document once, prints any number of pictures into it and then closes it.
 */
#include "exchange/PrintImage.h"
#include "exchange/PrintText.h"

#include "app/AppLog.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/DisplayHelpers.h"
#include "base/NRegistry.h"
#include "browser/FileEntry.h"
#include "editor/NUndoHistory.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "fileops/MediaOpening.h"
#include "fileops/SaveMedia.h"
#include "image/NImage.h"
#include "imagefile/NImageFile.h"
#include "viewer/AnimationBar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

// Shared by the whole process. PrintCurrentImage loads it from the registry again for every
// picture, so a change made only in memory is lost unless SavePrintSettings runs before the print.
PrintSettingsRecord PrintSettings;

namespace printimage
{
// value * numerator / denominator rounded to the nearest, as the font heights are given.
int ScaleRounded(int value, int numerator, int denominator)
{
    // The result -1 marks the impossible division, as MulDiv does.
    if (denominator == 0)
        return -1;
    // The product is formed in 64 bits, as two large ints would overflow before the division
    // brings the value down.
    long long p = static_cast<long long>(value) * numerator;
    long long half = (denominator > 0 ? denominator : -denominator) / 2;
    // Half the denominator is added away from zero, because integer division cuts towards zero. 10
    // * 96 / 72 is 960 / 72, and (960 + 36) / 72 gives 13; -5 / 2 becomes (-5 - 1) / 2 = -3.
    return static_cast<int>((p >= 0) == (denominator > 0) ? (p + (denominator > 0 ? half : -half)) / denominator
                                                           : (p - (denominator > 0 ? half : -half)) / denominator);
}

// Used for sizes given in centimetres (unit 0), since printer resolutions count dots per inch.
constexpr double kInchPerCentimetre = 0.393700787402;
constexpr const WCHAR* kKey = kSettingsKeyPath;

// One LOGFONTW member and the end of its registry value name. Exactly one of the two member
// pointers is set, because the members are either LONG or BYTE; reading and writing test wide to
// choose.
struct FontField
{
    const WCHAR* name;
    LONG LOGFONTW::*wide;
    BYTE LOGFONTW::*narrow;
};
// Both directions walk this table, so a member added here is loaded and saved alike. The face name
// is a string and is handled apart.
const FontField kFontFields[] = {
    {u"Height", &LOGFONTW::lfHeight, nullptr},
    {u"Width", &LOGFONTW::lfWidth, nullptr},
    {u"Escapement", &LOGFONTW::lfEscapement, nullptr},
    {u"Orientation", &LOGFONTW::lfOrientation, nullptr},
    {u"Weight", &LOGFONTW::lfWeight, nullptr},
    {u"Italic", nullptr, &LOGFONTW::lfItalic},
    {u"Underline", nullptr, &LOGFONTW::lfUnderline},
    {u"StrikeOut", nullptr, &LOGFONTW::lfStrikeOut},
    {u"CharSet", nullptr, &LOGFONTW::lfCharSet},
    {u"OutPrecision", nullptr, &LOGFONTW::lfOutPrecision},
    {u"ClipPrecision", nullptr, &LOGFONTW::lfClipPrecision},
    {u"Quality", nullptr, &LOGFONTW::lfQuality},
    {u"PitchAndFamily", nullptr, &LOGFONTW::lfPitchAndFamily},
};

// Value names are the prefix plus the table's name, for example "PrinterFontHeaderHeight". Numbers
// use 0 as their default and the face an empty string. A stored height has no effect on the print,
// as MakeFont sets it anew from the point size.
void ReadFont(NRegistry& r, const WCHAR* prefix, LOGFONTW& font)
{
    for (const FontField& f : kFontFields)
    {
        NString name;
        name.Format(u"%s%s", prefix, f.name);
        int v = r.ReadInt(kKey, TextOf(name), 0);
        if (f.wide)
            font.*f.wide = v;
        else
            font.*f.narrow = static_cast<BYTE>(v);
    }
    NString name;
    name.Format(u"%sFaceName", prefix);
    r.ReadStringToBuffer(kKey, TextOf(name), u"", font.lfFaceName, 32);
}

void WriteFont(NRegistry& r, const WCHAR* prefix, const LOGFONTW& font)
{
    for (const FontField& f : kFontFields)
    {
        NString name;
        name.Format(u"%s%s", prefix, f.name);
        r.WriteInt(kKey, TextOf(name), f.wide ? static_cast<int>(font.*f.wide) : font.*f.narrow);
    }
    NString name;
    name.Format(u"%sFaceName", prefix);
    // Copying at most 31 characters into a zeroed array of 32 keeps the face name terminated.
    WCHAR face[32] = {};
    std::copy_n(font.lfFaceName, 31, face);
    r.WriteString(kKey, TextOf(name), face);
}

// Empty when there is no default printer or its name does not fit the buffer. LoadPrintSettings
// uses it where no printer name has been stored.
std::u16string DefaultPrinterName()
{
    WCHAR name[260] = {};
    DWORD size = 260;
    return GetDefaultPrinterW(name, &size) ? std::u16string(name) : std::u16string();
}

// Only these formats are printed frame by frame when all pages are asked for; any other prints the
// current frame alone.
bool IsMultiPageFormat(int format)
{
    return format == 1 || format == 6 || format == 15 || format == 41 || format == 49;
}

// The picture flattened on white for the job: alpha-blended, or its transparent colour (magenta)
// left out.
bool FlattenOnWhite(NImage& picture)
{
    // Alpha takes precedence: a 32-bit picture is blended even if it also has a transparent
    // colour. False means that the picture was left unswapped, either because nothing had to be
    // flattened or because a step failed.
    bool alpha = picture.bitCount == 32;
    bool keyed = !alpha && picture.hasTransparency;
    if (!alpha && !keyed)
        return false;
    NImage white(picture.width, picture.height, 24, RGB(255, 255, 255));
    if (!white.valid || !white.SelectBitmap() || !picture.SelectBitmap())
        return false;
    if (alpha)
    {
        // AlphaBlend expects colours already multiplied by alpha. That is done on a copy, so the
        // picture keeps its own colours if a later step fails.
        NImage copy;
        if (!copy.CopyFrom(picture) || !copy.PremultiplyAlpha() || !copy.SelectBitmap())
            return false;
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(white.dc, 0, 0, picture.width, picture.height, copy.dc, 0, 0, picture.width, picture.height,
                   blend);
    }
    else
        TransparentBlt(white.dc, 0, 0, picture.width, picture.height, picture.dc, 0, 0, picture.width,
                       picture.height, RGB(255, 0, 255));
    // The resolution has to move along, because the printed size in styles 2 to 5 may depend on
    // it.
    white.dpiX = picture.dpiX, white.dpiY = picture.dpiY;
    picture.Swap(white);
    return true;
}
} // namespace printimage

using namespace printimage;

// All results are device pixels of the page. A picture without width or height returns the
// placement untouched, before anything is divided by its size.
PrintPlacement PlacePicture(const PrintPlacementInput& in)
{
    PrintPlacement p;
    if (in.pictureWidth <= 0 || in.pictureHeight <= 0)
        return p;
    // DrawPage fills the header and footer heights in portrait and the side margins in landscape,
    // where the texts run along the long sides.
    int w = in.horzRes - in.rightMargin - in.leftMargin;
    int h = in.vertRes - in.headerHeight - in.footerHeight;
    // A picture without a resolution counts as 96 dpi, which also keeps the divisions below from
    // dividing by zero.
    int resX = in.resolutionX > 0 ? in.resolutionX : 96, resY = in.resolutionY > 0 ? in.resolutionY : 96;
    auto placeAsScaled = [&](int naturalW, int naturalH)
    {
        if (!in.landscape)
        {
            p.x = in.centerH ? (in.horzRes - naturalW) / 2 : 0;
            p.y = in.headerHeight + (in.centerV ? (in.vertRes - naturalH) / 2 : 0);
        }
        else
        {
            // On a landscape page the picture is already turned, so the reader's vertical runs
            // along x: centerV decides x and centerH decides y. Without centring the picture
            // starts at the right edge, which is the reader's top.
            p.x = (in.centerV ? (in.horzRes - naturalW) / 2 : in.horzRes - naturalW) - in.rightMargin;
            p.y = in.centerH ? (in.vertRes - naturalH) / 2 : 0;
        }
    };
    switch (in.style)
    {
    case 0:
    {
        // The smaller ratio makes the whole picture fit. For 3000 x 2000 on 2400 x 3200 with 100
        // each for header and footer, the area is 2400 x 3000 and f = min(0.8, 1.5) = 0.8, giving
        // 2400 x 1600. Centred, y is 100 + (3000 - 1600) / 2 = 800.
        double f = std::min(double(w) / in.pictureWidth, double(h) / in.pictureHeight);
        p.width = std::max(1, static_cast<int>(in.pictureWidth * f));
        p.height = std::max(1, static_cast<int>(in.pictureHeight * f));
        p.x = in.leftMargin + (in.centerH ? (w - p.width) / 2 : 0);
        p.y = in.headerHeight + (in.centerV ? (h - p.height) / 2 : 0);
        p.draw = true;
        break;
    }
    case 1:
        // The picture is stretched over the whole free area, so its proportions are not kept.
        p = {true, in.leftMargin, in.headerHeight, w, h};
        break;
    case 2:
    {
        // Natural size in printer dots: 3000 pixels at 300 dpi on a 600 dpi printer give 600 *
        // 3000 / 300 = 6000 dots, and a scale of 50 percent makes 3000 of them. The 64-bit product
        // keeps large pictures from overflowing.
        int naturalW = static_cast<int>(static_cast<long long>(in.dpiX) * in.pictureWidth / resX);
        int naturalH = static_cast<int>(static_cast<long long>(in.dpiY) * in.pictureHeight / resY);
        placeAsScaled(naturalW, naturalH);
        p.width = static_cast<int>(static_cast<long long>(naturalW) * in.scaleX / 100);
        p.height = static_cast<int>(static_cast<long long>(naturalH) * in.scaleY / 100);
        p.draw = p.width > 0 && p.height > 0;
        break;
    }
    case 3:
    {
        // A side of zero leaves nothing to draw, so the placement goes back as it was created.
        if (in.specifiedWidth == 0 || in.specifiedHeight == 0)
            return p;
        // The given sizes are hundredths of a unit. 1000 in centimetres is 10 cm, or 3.937 inches,
        // which at 600 dpi gives 2362 dots.
        double factor = in.unit == 0 ? kInchPerCentimetre : 1.0;
        int sizeW = static_cast<int>(in.dpiX * (in.specifiedWidth / 100.0) * factor);
        int sizeH = static_cast<int>(in.dpiY * (in.specifiedHeight / 100.0) * factor);
        placeAsScaled(sizeW, sizeH);
        p.width = sizeW, p.height = sizeH;
        p.draw = sizeW > 0 && sizeH > 0;
        break;
    }
    // Styles 4 and 5 get no placement here; PrintCurrentImage draws their strips itself.
    default: break;
    }
    return p;
}

// Style 5 cuts along the width, otherwise the height is cut. Example: 6000 rows at 300 dpi on a
// 600 dpi printer print 12000 dots long; with 7000 dots to a page that is ceil(1.71) = 2 pages,
// and each strip takes 7000 / (12000 / 6000) = 3500 rows.
PrintStrips PlanStrips(int style, bool landscape, int horzRes, int vertRes, int dpiX, int dpiY, int pictureWidth,
                       int pictureHeight, int resolutionX, int resolutionY)
{
    PrintStrips s;
    bool horizontal = style == 5;
    int picture = horizontal ? pictureWidth : pictureHeight;
    int dpi = horizontal ? dpiX : dpiY;
    int resolution = horizontal ? resolutionX : resolutionY;
    // In landscape each strip is turned a quarter before it is drawn, so the cut direction runs
    // along the other side of the page.
    int pageLength = horizontal ? (landscape ? vertRes : horzRes) : (landscape ? horzRes : vertRes);
    if (picture <= 0 || pageLength <= 0 || dpi <= 0)
        return s;
    // Kept as a double for the page count below, where the small amount taken off before rounding
    // up stops floating-point noise from adding a page to a length that fits exactly.
    s.printedLength = double(dpi) * picture / (resolution > 0 ? resolution : 96);
    // Whole pages, and one more only for what is left over.
    s.pages = std::max(1, static_cast<int>(std::ceil(s.printedLength / pageLength - 1e-9)));
    s.stripLength = std::max(1, static_cast<int>(pageLength / (s.printedLength / picture)));
    return s;
}

CPrintImage::CPrintImage() = default;

CPrintImage::~CPrintImage()
{
    // Drawing a header or footer deletes its font and clears the handle, so this only catches a
    // font that is still held.
    if (footerFont)
        DeleteObject(footerFont);
    if (headerFont)
        DeleteObject(headerFont);
}

void CPrintImage::LoadPrintSettings()
{
    NRegistry r(HKEY_CURRENT_USER);
    PrintSettingsRecord& s = PrintSettings;
    std::u16string fallback = DefaultPrinterName();
    r.ReadStringToBuffer(kKey, u"PrinterName", TextOf(fallback), s.PrinterName, 260);
    // Values from outside are brought into the range that the code handles. Style must be 0 to 5,
    // and orientation is reduced to 0 or 1 because the drawing compares it with exactly 1.
    s.Style = std::clamp(r.ReadInt(kKey, u"PrinterStyle", 0), 0, 5);
    s.Orientation = r.ReadInt(kKey, u"PrinterOrientation", 0) ? 1 : 0;
    s.CenterImageH = r.ReadInt(kKey, u"PrinterCenterImageH", 1);
    s.CenterImageV = r.ReadInt(kKey, u"PrinterCenterImageV", 1);
    s.ScaleX = r.ReadInt(kKey, u"PrinteriScaleX", 100);
    s.ScaleY = r.ReadInt(kKey, u"PrinteriScaleY", 100);
    s.MultiPagePrintAllPages = r.ReadInt(kKey, u"PrinterMultiPagePrintAllPages", 0);
    // Hundredths of the unit, so the default is 10.00 by 10.00; unit 0 is centimetres and 1 is
    // inches.
    s.SpecifiedWidth = r.ReadInt(kKey, u"PrinterSpecifiedWidth", 1000);
    s.SpecifiedHeight = r.ReadInt(kKey, u"PrinterSpecifiedHeight", 1000);
    s.SpecifiedUnit = r.ReadInt(kKey, u"PrinterSpecifiedUnit", 0) ? 1 : 0;
    s.MaintainAspectRatio = r.ReadInt(kKey, u"PrinterMaintainAspectRatio", 1);
    s.WriteHeader = r.ReadInt(kKey, u"PrinterWriteHeader", 0);
    r.ReadStringToBuffer(kKey, u"PrinterszHeader", u"", s.Header, 1024);
    s.WriteFooter = r.ReadInt(kKey, u"PrinterWriteFooter", 1);
    s.WriteFilename = r.ReadInt(kKey, u"PrinterWriteFilename", 1);
    s.WriteFileImageAttributes = r.ReadInt(kKey, u"PrinterWriteFileImageAttributes", 0);
    s.WriteFiledate = r.ReadInt(kKey, u"PrinterWriteFiledate", 0);
    s.FontColorHeader = static_cast<COLORREF>(r.ReadInt(kKey, u"PrinterFontColorHeader", 0));
    s.FontColorFooter = static_cast<COLORREF>(r.ReadInt(kKey, u"PrinterFontColorFooter", 0));
    s.FontSizeHeader = r.ReadInt(kKey, u"PrinterFontSizeHeader", 24);
    s.FontSizeFooter = r.ReadInt(kKey, u"PrinterFontSizeFooter", 12);
    ReadFont(r, u"PrinterFontHeader", s.FontHeader);
    ReadFont(r, u"PrinterFontFooter", s.FontFooter);
    // The general settings hold the same printer, for the easy print.
    std::copy_n(s.PrinterName, 260, AppSettings.PrinterName);
}

// The value names must match those in LoadPrintSettings letter for letter, or a setting silently
// returns to its default at the next print.
void CPrintImage::SavePrintSettings()
{
    NRegistry r(HKEY_CURRENT_USER);
    const PrintSettingsRecord& s = PrintSettings;
    r.WriteString(kKey, u"PrinterName", s.PrinterName);
    r.WriteInt(kKey, u"PrinterStyle", s.Style);
    r.WriteInt(kKey, u"PrinterOrientation", s.Orientation);
    r.WriteInt(kKey, u"PrinterCenterImageH", s.CenterImageH);
    r.WriteInt(kKey, u"PrinterCenterImageV", s.CenterImageV);
    r.WriteInt(kKey, u"PrinteriScaleX", s.ScaleX);
    r.WriteInt(kKey, u"PrinteriScaleY", s.ScaleY);
    r.WriteInt(kKey, u"PrinterMultiPagePrintAllPages", s.MultiPagePrintAllPages);
    r.WriteInt(kKey, u"PrinterSpecifiedWidth", s.SpecifiedWidth);
    r.WriteInt(kKey, u"PrinterSpecifiedHeight", s.SpecifiedHeight);
    r.WriteInt(kKey, u"PrinterSpecifiedUnit", s.SpecifiedUnit);
    r.WriteInt(kKey, u"PrinterMaintainAspectRatio", s.MaintainAspectRatio);
    r.WriteInt(kKey, u"PrinterWriteHeader", s.WriteHeader);
    r.WriteString(kKey, u"PrinterszHeader", s.Header);
    r.WriteInt(kKey, u"PrinterWriteFooter", s.WriteFooter);
    r.WriteInt(kKey, u"PrinterWriteFilename", s.WriteFilename);
    r.WriteInt(kKey, u"PrinterWriteFileImageAttributes", s.WriteFileImageAttributes);
    r.WriteInt(kKey, u"PrinterWriteFiledate", s.WriteFiledate);
    // Colours are stored as plain ints and cast back on loading, which keeps their bits.
    r.WriteInt(kKey, u"PrinterFontColorHeader", static_cast<int>(s.FontColorHeader));
    r.WriteInt(kKey, u"PrinterFontColorFooter", static_cast<int>(s.FontColorFooter));
    r.WriteInt(kKey, u"PrinterFontSizeHeader", s.FontSizeHeader);
    r.WriteInt(kKey, u"PrinterFontSizeFooter", s.FontSizeFooter);
    WriteFont(r, u"PrinterFontHeader", s.FontHeader);
    WriteFont(r, u"PrinterFontFooter", s.FontFooter);
    std::copy_n(s.PrinterName, 260, AppSettings.PrinterName);
}

// The font passed in is changed, and the caller owns the returned handle. A point is 1/72 inch, so
// 24 points at 600 dpi give 24 * 600 / 72 = 200 dots. The minus sign asks GDI for the character
// height rather than the cell height.
HFONT CPrintImage::MakeFont(HDC dc, LOGFONTW& font, int points)
{
    font.lfQuality = ANTIALIASED_QUALITY;
    font.lfHeight = -ScaleRounded(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    return CreateFontIndirectW(&font);
}

// Besides drawing, this measures: headerHeight is what DrawPage keeps free for the text, and it
// stays 0 when the header is off.
void CPrintImage::DrawHeader(HDC dc, int pageWidth)
{
    headerHeight = 0;
    if (!PrintSettings.WriteHeader)
        return;
    if (headerFont)
        DeleteObject(headerFont);
    headerFont = MakeFont(dc, headerLogFont, PrintSettings.FontSizeHeader);
    HGDIOBJ previous = SelectObject(dc, headerFont);
    SetTextColor(dc, PrintSettings.FontColorHeader);
    SetBkMode(dc, TRANSPARENT);
    // The zeroed array takes at most 1023 characters, so a terminator remains for the length
    // count.
    WCHAR text[1024] = {};
    std::copy_n(PrintSettings.Header, 1023, text);
    int length = static_cast<int>(std::char_traits<char16_t>::length(text));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, length, &extent);
    TextOutW(dc, (pageWidth - extent.cx) / 2, 0, text, length);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    headerHeight = tm.tmHeight + tm.tmExternalLeading;
    // A font must be out of the DC before it is deleted, so the previous one is selected first.
    SelectObject(dc, previous);
    DeleteObject(headerFont);
    headerFont = nullptr;
    // The height goes back from printer dots to its 96 dpi value, for example -32 for 24 points.
    // MakeFont calculates it anew for the next page.
    headerLogFont.lfHeight = -ScaleRounded(PrintSettings.FontSizeHeader, 96, 72);
}

// Each part is framed by blanks and joined in a fixed order: name, size and depth, file date, page
// number. The result is empty when every part is switched off.
NString CPrintImage::FooterText(int page, int pageCount) const
{
    NString text, part;
    const WCHAR* path = Picture() ? Picture()->GetFileName() : nullptr;
    if (PrintSettings.WriteFilename)
    {
        const WCHAR* name = path ? path : u"";
        // Everything after the last slash is the name; a path without a slash is used whole.
        for (const WCHAR* p = name; *p; ++p)
            if (*p == u'/')
                name = p + 1;
        part.Format(u" %s ", name);
        text.Append(part);
    }
    if (PrintSettings.WriteFileImageAttributes && Picture())
    {
        part.Format(u" (%dx%dx%d) ", Picture()->image.width, Picture()->image.height,
                    static_cast<int>(Picture()->image.bitCount));
        text.Append(part);
    }
    if (PrintSettings.WriteFiledate)
    {
        WCHAR date[128] = {};
        // The file is opened only to read its time, and sharing lets this work while others have
        // it open for reading or writing. If it cannot be opened, date stays empty and the
        // brackets are printed with nothing inside.
        HANDLE file = path ? CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr)
                           : INVALID_HANDLE_VALUE;
        FILETIME written{};
        if (file != INVALID_HANDLE_VALUE)
        {
            if (GetFileTime(file, nullptr, nullptr, &written))
                FormatFileTimeShort(&written, date, 128, false, true);
            CloseHandle(file);
        }
        part.Format(u" (%s) ", date);
        text.Append(part);
    }
    // Only a print of several frames is numbered; a single page gets no "(1/1)".
    if (pageCount > 1)
    {
        part.Format(u" (%d/%d) ", page, pageCount);
        text.Append(part);
    }
    return text;
}

// pageWidth and pageBottom are measured as the reader sees the page, so in landscape the caller
// passes the device height as width and the device width as bottom.
void CPrintImage::DrawFooter(HDC dc, int pageWidth, int pageBottom, int page, int pageCount)
{
    footerHeight = 0;
    if (!PrintSettings.WriteFooter)
        return;
    if (footerFont)
        DeleteObject(footerFont);
    footerFont = MakeFont(dc, footerLogFont, PrintSettings.FontSizeFooter);
    HGDIOBJ previous = SelectObject(dc, footerFont);
    SetTextColor(dc, PrintSettings.FontColorFooter);
    SetBkMode(dc, TRANSPARENT);
    NString text = FooterText(page, pageCount);
    int length = static_cast<int>(text.GetLength());
    SIZE extent{};
    GetTextExtentPoint32W(dc, TextOf(text), length, &extent);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    TextOutW(dc, (pageWidth - extent.cx) / 2, pageBottom - tm.tmHeight - tm.tmExternalLeading, TextOf(text), length);
    footerHeight = tm.tmHeight + tm.tmExternalLeading;
    SelectObject(dc, previous);
    DeleteObject(footerFont);
    footerFont = nullptr;
    footerLogFont.lfHeight = -ScaleRounded(PrintSettings.FontSizeFooter, 96, 72);
}

// Draws one page between StartPage and EndPage. Header and footer come first because their
// measured heights decide how much room the picture gets.
void CPrintImage::DrawPage(HDC dc, int page, int pageCount)
{
    if (!Picture() || !Picture()->image.valid)
        return;
    NImage& picture = Picture()->image;
    int horzRes = GetDeviceCaps(dc, HORZRES), vertRes = GetDeviceCaps(dc, VERTRES);
    bool landscape = PrintSettings.Orientation == 1;
    SetStretchBltMode(dc, COLORONCOLOR);
    PatBlt(dc, 0, 0, horzRes, vertRes, WHITENESS);
    PrintPlacementInput in;
    in.style = PrintSettings.Style;
    in.landscape = landscape;
    in.centerH = PrintSettings.CenterImageH != 0;
    in.centerV = PrintSettings.CenterImageV != 0;
    in.horzRes = horzRes, in.vertRes = vertRes;
    in.dpiX = GetDeviceCaps(dc, LOGPIXELSX), in.dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    // The percentages come from this object's fields, not from the ScaleX and ScaleY just loaded
    // into PrintSettings.
    in.scaleX = scaleX, in.scaleY = scaleY;
    in.unit = PrintSettings.SpecifiedUnit;
    if (!landscape)
    {
        DrawHeader(dc, horzRes);
        DrawFooter(dc, horzRes, vertRes, page, pageCount);
        in.headerHeight = headerHeight, in.footerHeight = footerHeight;
    }
    else
    {
        // Header and footer along the long sides: drawn in a system turned a quarter.
        int saved = SaveDC(dc);
        // Together with the origin at the right edge, the turn maps a text point (x, y) to device
        // (horzRes - y, x). With horzRes 4000, the point (100, 50) lands at (3950, 100), so the
        // text runs down the page and its top faces right. Advanced graphics mode must be set
        // first, as SetWorldTransform fails without it.
        SetMapMode(dc, MM_ANISOTROPIC);
        SetViewportOrgEx(dc, horzRes, 0, nullptr);
        SetGraphicsMode(dc, GM_ADVANCED);
        XFORM turn{0, 1, -1, 0, 0, 0};
        SetWorldTransform(dc, &turn);
        DrawHeader(dc, vertRes);
        DrawFooter(dc, vertRes, horzRes, page, pageCount);
        // The picture is placed in plain device coordinates, so the turned system has to be gone
        // before it is drawn.
        RestoreDC(dc, saved);
        picture.RotateRight90();
        // The picture's sides have changed places, so the requested width and height must follow
        // them.
        std::swap(specifiedWidth, specifiedHeight);
        // In the turned system the header's top is the right edge of the device and the footer's
        // bottom is the left one.
        in.rightMargin = headerHeight, in.leftMargin = footerHeight;
        headerHeight = footerHeight = 0;
    }
    // Read only now, after the possible turn, so that the placement works with the sides as they
    // will be drawn.
    in.pictureWidth = picture.width, in.pictureHeight = picture.height;
    in.resolutionX = static_cast<int>(picture.dpiX), in.resolutionY = static_cast<int>(picture.dpiY);
    in.specifiedWidth = specifiedWidth, in.specifiedHeight = specifiedHeight;
    PrintPlacement p = PlacePicture(in);
    if (p.draw)
        DrawImage(picture, p.x, p.y, p.width, p.height);
    // Undoes the turn and the swap on the shared picture. A return placed between the two blocks
    // would leave the shown picture turned and the next page wrong.
    if (landscape)
    {
        picture.RotateLeft90();
        std::swap(specifiedWidth, specifiedHeight);
    }
}

// Returns 1 when the document was ended, or goes on within a batch job, and 0 when there is no DC,
// no valid picture or no started document. Once PrintingInProgress is set, every way out must call
// restore.
int CPrintImage::PrintCurrentImage(HWND parent, bool silent, AnimationBar* frames)
{
    (void)parent;
    HDC dc = GetPrinterDC();
    NImageFile* printed = Picture();
    if (!dc || !printed || !printed->image.valid)
        return 0;
    PrintingInProgress = 1;
    LoadPrintSettings();
    // Working copies, because DrawPage swaps them for landscape pages.
    specifiedWidth = PrintSettings.SpecifiedWidth;
    specifiedHeight = PrintSettings.SpecifiedHeight;
    headerLogFont = PrintSettings.FontHeader;
    footerLogFont = PrintSettings.FontFooter;

    // The picture flattened on white for the job; the shown one comes back at the end.
    NImage& picture = printed->image;
    NImage shown;
    bool flattened = false;
    if (picture.bitCount == 32 || picture.hasTransparency)
    {
        NImage copy;
        if (copy.CopyFrom(picture))
        {
            // FlattenOnWhite decides by these fields, so they are set on the copy explicitly.
            copy.hasTransparency = picture.hasTransparency;
            copy.transparentColor = picture.transparentColor;
            if (FlattenOnWhite(copy))
            {
                // Two swaps park the shown pixels in shown and put the flattened ones into the
                // same NImage object, so references to printed->image stay usable. If copying or
                // flattening fails, the picture is printed as it is.
                shown.Swap(picture);
                picture.Swap(copy);
                flattened = true;
            }
        }
    }
    // The drawing objects go onto the flattened picture; they come off first at the end.
    std::optional<BurnedInObjects> objects;
    objects.emplace(*printed, PictureObjects());
    // Called both after a failed start and at the normal end. Swapping first would take the
    // objects off the wrong picture.
    auto restore = [&]
    {
        objects.reset();
        if (flattened)
            picture.Swap(shown);
        PrintingInProgress = 0;
    };

    int pageCount = 1;
    // Printing all frames needs the setting, an active bar, a listed format and more than one
    // frame; otherwise pageCount stays 1.
    bool allPages = PrintSettings.MultiPagePrintAllPages && frames && frames->IsActive() &&
                    IsMultiPageFormat(frames->Format()) && frames->FrameCount() > 1;
    if (allPages)
    {
        // Playback is stopped so that only the page loop below moves on to the next frame.
        frames->Stop();
        frames->ShowFrame();
        pageCount = frames->FrameCount();
    }
    const WCHAR* path = printed->GetFileName();
    const WCHAR* name = path ? path : u"";
    for (const WCHAR* p = name; *p; ++p)
        if (*p == u'/')
            name = p + 1;
    WCHAR docName[512];
    NString title;
    title.Format(u"Orvanta Vistrel prints %s", name);
    std::fill(std::begin(docName), std::end(docName), u'\0');
    // At most 511 characters go into the zeroed array, so a long file name is cut but stays
    // terminated.
    std::copy_n(TextOf(title), std::min<size_t>(title.GetLength(), 511), docName);
    DOCINFOW info{sizeof(DOCINFOW), docName, nullptr, nullptr, 0};
    auto failToStart = [&]
    {
        ShowInfoMessage(u"Failed to start the Printjob!");
        // The DC is useless without a document, so it is deleted at once, and the cleared handle
        // keeps it from being used again.
        DeleteDC(m_printerDC);
        m_printerDC = nullptr;
        restore();
        return 0;
    };

    int horzRes = GetDeviceCaps(dc, HORZRES), vertRes = GetDeviceCaps(dc, VERTRES);
    int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    bool landscape = PrintSettings.Orientation == 1;
    if (PrintSettings.Style == 4 || PrintSettings.Style == 5)
    {
        bool horizontal = PrintSettings.Style == 5;
        PrintStrips plan = PlanStrips(PrintSettings.Style, landscape, horzRes, vertRes, dpiX, dpiY, picture.width,
                                      picture.height, static_cast<int>(picture.dpiX), static_cast<int>(picture.dpiY));
        // In a batch job BeginJob has already started the document, and a second StartDoc on the
        // same DC must not follow.
        if (!jobOpen && StartDocW(dc, &info) <= 0)
            return failToStart();
        picture.SelectBitmap();
        for (int page = 0; page < plan.pages; ++page)
        {
            int from = page * plan.stripLength;
            // The last strip takes what is left: with 6000 rows and strips of 3500, the second
            // starts at 3500 and has 2500.
            int length = std::min(plan.stripLength, (horizontal ? picture.width : picture.height) - from);
            if (length <= 0)
                break;
            NImage strip(horizontal ? length : picture.width, horizontal ? picture.height : length, 24,
                         RGB(255, 255, 255));
            if (!strip.valid || !strip.SelectBitmap())
                continue;
            StretchBlt(strip.dc, 0, 0, strip.width, strip.height, picture.dc, horizontal ? from : 0,
                       horizontal ? 0 : from, strip.width, strip.height, SRCCOPY);
            // The strip is a new image, and its printed size below is calculated from its own
            // resolution.
            strip.dpiX = picture.dpiX, strip.dpiY = picture.dpiY;
            if (StartPage(dc) <= 0)
            {
                ShowInfoMessage(u"Failed StartPage %d : Err %d", page + 1, static_cast<int>(GetLastError()));
                continue;
            }
            SetStretchBltMode(dc, COLORONCOLOR);
            PatBlt(dc, 0, 0, horzRes, vertRes, WHITENESS);
            if (landscape)
                strip.RotateLeft90();
            // Back from pixels to printer dots: 3500 rows at 300 dpi on a 600 dpi printer fill
            // 7000 dots.
            int drawnH = static_cast<int>(static_cast<long long>(dpiY) * strip.height / std::max<uint32_t>(strip.dpiY, 1));
            int drawnW = static_cast<int>(static_cast<long long>(dpiX) * strip.width / std::max<uint32_t>(strip.dpiX, 1));
            // The left turn puts the strip's left side at the bottom, so a style 4 strip is moved
            // down until it meets the lower page edge.
            int y = landscape && !horizontal ? vertRes - drawnH : 0;
            DrawImage(strip, 0, y, drawnW, drawnH);
            EndPage(dc);
        }
    }
    else
    {
        if (!jobOpen && StartDocW(dc, &info) <= 0)
            return failToStart();
        for (int page = 1; page <= pageCount; ++page)
        {
            if (StartPage(dc) > 0)
            {
                DrawPage(dc, page, pageCount);
                EndPage(dc);
            }
            // The frame moves on even if StartPage failed, so page numbers and frames stay in
            // step. After the last page the bar is left where it is.
            if (allPages && page < pageCount)
            {
                frames->NextFrame();
                frames->ShowFrame();
            }
        }
    }
    // Within a batch job the document goes on with the next picture.
    int ended = jobOpen ? 1 : EndDoc(dc);
    // This must come before the reload test below, which reads hasTransparency from the shown
    // picture and not from the flattened one.
    restore();
    PrintSettings.SpecifiedWidth = specifiedWidth;
    PrintSettings.SpecifiedHeight = specifiedHeight;
    // A picture with a transparent colour whose frames the bar shows is loaded again, so that
    // the bar's frames are those of the file once more; never over changes not saved, which the
    // load would throw away.
    MediaHost* host = CurrentMediaHost();
    // An undo step or a drawing object counts as a change not yet saved.
    const bool edited = host && (host->UndoHistory().CanUndo() || host->ObjectEditor().objects.Count() > 0);
    // Batch pictures and silent prints never reload, and the index is checked against the list
    // before it is used.
    if (!jobPicture && !silent && !edited && path && *path && picture.hasTransparency && frames && frames->HasControls() &&
        FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount)
        Main_OpenMedia(FileList[CurrentFileIndex].Path);
    return ended > 0 ? 1 : 0;
}

// A picture set for a batch job takes the place of the one on screen in every drawing step.
NImageFile* CPrintImage::Picture() const { return jobPicture ? jobPicture : CurrentImage; }

// The drawing objects belong to the picture on screen, so a batch picture must not get them.
CEditObjectsHandler* CPrintImage::PictureObjects() const { return jobPicture ? nullptr : ShownPictureObjects(); }

// Opens one document for several PrintCurrentImage calls, which see jobOpen and neither start nor
// end a document themselves. It fails without a printer DC or while a job is already open.
bool CPrintImage::BeginJob(const WCHAR* name)
{
    HDC dc = GetPrinterDC();
    if (!dc || jobOpen)
        return false;
    DOCINFOW info{sizeof(DOCINFOW), name, nullptr, nullptr, 0};
    jobOpen = StartDocW(dc, &info) > 0;
    return jobOpen;
}

bool CPrintImage::EndJob()
{
    if (!jobOpen)
        return false;
    // Cleared before EndDoc, so that a new job can begin even if ending this one fails.
    jobOpen = false;
    HDC dc = GetPrinterDC();
    return dc && EndDoc(dc) > 0;
}

bool BatchPrinting = false;

// Null when no media host exists or nothing has been drawn, so callers need no count of their own.
CEditObjectsHandler* ShownPictureObjects()
{
    MediaHost* host = CurrentMediaHost();
    return host && host->ObjectEditor().objects.Count() > 0 ? &host->ObjectEditor() : nullptr;
}

void OpenPrintHelp()
{
    if (MediaHost* host = CurrentMediaHost())
        host->OpenHelpTopic(u"TOC_8");
}
