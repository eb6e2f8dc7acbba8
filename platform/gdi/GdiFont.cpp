/*
 * Turns a LOGFONTW into a font object with an open face, keeps the stock fonts and a DC's selected
 * font, and answers metric, name and width queries. MakeGdiFont does the building: it matches a
 * face, reads its design values and opens it under a key of size and style; the create calls then
 * register the result. Queries go from HDC to font through DcFont, which falls back to the stock
 * SYSTEM_FONT. The selected font is shared state, read and exchanged under GdiTableLock.
 */
#include "platform/gdi/GdiFont.h"

#include "platform/gdi/GdiFontCatalog.h"
#include "platform/gdi/GdiFontObject.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace
{
constexpr int kDefaultCellHeight = 16;
constexpr int kMaxPixelHeight = 2048;
constexpr UINT kMaxCodePoint = 0x10FFFF;

// Keeps the sign, because FaceKey reads a negative height as em size and a positive one as cell
// height; -5000 becomes -2048. Bounding in 64 bits also makes the later negation free of overflow.
int64_t BoundedHeight(LONG height)
{
    int64_t h = height;
    if (h == 0)
        return kDefaultCellHeight;
    return std::clamp<int64_t>(h, -kMaxPixelHeight, kMaxPixelHeight);
}

GdiFontFaceKey FaceKey(const LOGFONTW& font, const GdiFontMatch& match, const GdiFontDesign& design)
{
    int64_t height = BoundedHeight(font.lfHeight);
    // A cell holds ascent plus descent, so a positive height is scaled down to the em: with 1000
    // units per em and 1250 in the cell, 16 gives 12.8 pixels, stored as 819 sixty-fourths.
    double emPixels = height < 0
                          ? double(-height)
                          : double(height) * design.unitsPerEm / (design.winAscent + design.winDescent);
    GdiFontFaceKey key;
    key.file = match.file;
    key.index = match.index;
    key.em64 = std::max(64, static_cast<int>(std::lround(emPixels * 64)));
    key.em64x = key.em64;
    if (font.lfWidth != 0)
    {
        // The horizontal size follows the ratio of the width asked for to the face's natural
        // average. At an em of 20 pixels and an average of 500 units in 1000 the natural width is
        // 10, so lfWidth 5 halves em64x from 1280 to 640. The floor of 1 prevents a division by
        // zero.
        double natural = std::max(1.0, double(design.avgCharWidth) * emPixels / design.unitsPerEm);
        double width = std::min<double>(std::abs(int64_t(font.lfWidth)), kMaxPixelHeight);
        key.em64x = std::max(64, static_cast<int>(std::lround(key.em64 * width / natural)));
    }
    key.mono = font.lfQuality == NONANTIALIASED_QUALITY;
    // Bold and slant are synthesised only where the matched face lacks them, or they would be
    // applied twice.
    key.embolden = font.lfWeight >= FW_SEMIBOLD && match.weight < FW_SEMIBOLD;
    key.oblique = font.lfItalic && !match.italic;
    return key;
}

LOGFONTW StockLogFont(LONG height, LONG weight, BYTE pitchAndFamily, const char16_t* face)
{
    LOGFONTW lf = {};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = pitchAndFamily;
    // The copy has no bound: face must be shorter than LF_FACESIZE, and the zeroed struct supplies
    // the terminator.
    std::char_traits<char16_t>::copy(lf.lfFaceName, face, std::char_traits<char16_t>::length(face));
    return lf;
}

std::shared_ptr<GdiFont> MakeStockFont(const LOGFONTW& lf)
{
    auto font = MakeGdiFont(lf);
    if (!font)
        return nullptr;
    font->stock = true;
    RegisterGdiObject(font);
    return font;
}

std::shared_ptr<GdiFont> DcFontOf(HDC hdc)
{
    auto dc = LookupGdiDc(hdc);
    return dc ? DcFont(*dc) : nullptr;
}

// The DC's font for a query over the code points first..last.
std::shared_ptr<GdiFont> RangeFont(HDC hdc, UINT first, UINT last, const void* out)
{
    auto font = DcFontOf(hdc);
    // The limit on last also lets the callers' loops end: with the largest UINT, c <= last would
    // stay true for ever.
    if (font && (!out || first > last || last > kMaxCodePoint))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return font;
}

BYTE PitchAndFamily(const GdiFont& font)
{
    const GdiFontDesign& d = font.face->Design();
    BYTE family = font.logFont.lfPitchAndFamily & 0xF0;
    if (family == FF_DONTCARE)
        family = d.fixedPitch                                         ? FF_MODERN
                 : font.family.find(u"Serif") != std::u16string::npos ? FF_ROMAN
                                                                      : FF_SWISS;
    // TMPF_FIXED_PITCH is set for variable pitch, the reverse of its name, as Windows defines it.
    return static_cast<BYTE>(family | TMPF_VECTOR | TMPF_TRUETYPE | (d.fixedPitch ? 0 : TMPF_FIXED_PITCH));
}
} // namespace

std::shared_ptr<GdiFont> MakeGdiFont(const LOGFONTW& lf)
{
    auto font = std::make_shared<GdiFont>();
    font->logFont = lf;
    // The name ends at its terminator or at the last unit of the field.
    WCHAR* face = font->logFont.lfFaceName;
    // Clearing the rest of the field drops whatever the caller left behind the terminator, which
    // GetFontObject would otherwise hand out again.
    size_t length = 0;
    while (length < LF_FACESIZE - 1 && face[length])
        ++length;
    std::fill(face + length, face + LF_FACESIZE, u'\0');

    GdiFontMatch match;
    GdiFontDesign design;
    if (!MatchFontFace(font->logFont, match) || !ReadFontDesign(match.file, match.index, design))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    font->face = GdiFontFace::Open(FaceKey(font->logFont, match, design));
    if (!font->face)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    font->family = match.family;
    return font;
}

std::shared_ptr<GdiFont> StockFont(int which)
{
    // Built once, on the first call, even with several threads; the array is not freed, so the
    // fonts last until the process ends.
    static const auto* fonts = []
    {
        auto* made = new std::shared_ptr<GdiFont>[8];
        made[0] = MakeStockFont(StockLogFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Terminal"));
        made[1] = MakeStockFont(StockLogFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Courier"));
        made[2] = MakeStockFont(StockLogFont(13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, u"MS Sans Serif"));
        made[3] = MakeStockFont(StockLogFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, u"System"));
        made[4] = made[3];
        // Slot 5 stays null, because its number, DEFAULT_PALETTE, is a stock object but no font.
        made[6] = MakeStockFont(StockLogFont(15, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Fixedsys"));
        made[7] = MakeStockFont(StockLogFont(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, u"MS Shell Dlg"));
        return made;
    }();
    if (which < OEM_FIXED_FONT || which > DEFAULT_GUI_FONT)
        return nullptr;
    return fonts[which - OEM_FIXED_FONT];
}

std::shared_ptr<GdiFont> DcFont(const GdiDc& dc)
{
    {
        // The returned shared_ptr is copied under the lock, so the font outlives a selection made
        // by another thread. The lock is released before StockFont, whose first call creates and
        // registers objects.
        std::lock_guard guard(GdiTableLock());
        if (dc.state.font)
            return dc.state.font;
    }
    return StockFont(SYSTEM_FONT);
}

HGDIOBJ SelectFontIntoDc(GdiDc& dc, const std::shared_ptr<GdiFont>& font)
{
    std::shared_ptr<GdiFont> previous;
    {
        std::lock_guard guard(GdiTableLock());
        previous = std::exchange(dc.state.font, font);
    }
    // A DC with no font of its own reports the system font, so the caller has a handle to select
    // back.
    if (!previous)
        previous = StockFont(SYSTEM_FONT);
    return previous ? previous->handle : nullptr;
}

int GetFontObject(const GdiFont& font, int size, void* buffer)
{
    // A null buffer asks for the size needed; a short one receives only the first bytes of the
    // struct.
    if (!buffer)
        return sizeof(LOGFONTW);
    if (size <= 0)
        return 0;
    int copied = std::min<int>(size, sizeof(LOGFONTW));
    std::memcpy(buffer, &font.logFont, copied);
    return copied;
}

HFONT CreateFontIndirectW(const LOGFONTW* lf)
{
    if (!lf)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto font = MakeGdiFont(*lf);
    return font ? static_cast<HFONT>(RegisterGdiObject(font)) : nullptr;
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName)
{
    LOGFONTW lf = {height,
                   width,
                   escapement,
                   orientation,
                   weight,
                   BYTE(italic),
                   BYTE(underline),
                   BYTE(strikeOut),
                   BYTE(charSet),
                   BYTE(outPrecision),
                   BYTE(clipPrecision),
                   BYTE(quality),
                   BYTE(pitchAndFamily),
                   {}};
    // Stops one unit early, so the zeroed last unit remains as terminator; a null name leaves the
    // field empty.
    for (int i = 0; faceName && i < LF_FACESIZE - 1 && faceName[i]; ++i)
        lf.lfFaceName[i] = faceName[i];
    return CreateFontIndirectW(&lf);
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm)
{
    auto font = DcFontOf(hdc);
    if (!font || !tm)
        return FALSE;
    const GdiFontMetrics& m = font->face->Metrics();
    const GdiFontDesign& d = font->face->Design();
    const LOGFONTW& lf = font->logFont;
    *tm = {};
    tm->tmHeight = m.Height();
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.descent;
    tm->tmInternalLeading = m.internalLeading;
    tm->tmExternalLeading = m.externalLeading;
    tm->tmAveCharWidth = m.avgCharWidth;
    tm->tmMaxCharWidth = m.maxCharWidth;
    // Reports the weight asked for, not the matched face's.
    tm->tmWeight = lf.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(lf.lfWeight, 1000);
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = static_cast<WCHAR>(std::clamp(d.firstChar, 0, 0xFFFF));
    tm->tmLastChar = static_cast<WCHAR>(std::clamp(d.lastChar, 0, 0xFFFF));
    // One before the first character, so 32 gives 31; a first character of 0 stays 0 instead of
    // wrapping.
    tm->tmDefaultChar = static_cast<WCHAR>(tm->tmFirstChar ? tm->tmFirstChar - 1 : 0);
    tm->tmBreakChar = u' ';
    tm->tmItalic = lf.lfItalic ? 255 : 0;
    tm->tmUnderlined = lf.lfUnderline ? 255 : 0;
    tm->tmStruckOut = lf.lfStrikeOut ? 255 : 0;
    tm->tmPitchAndFamily = PitchAndFamily(*font);
    tm->tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
    return TRUE;
}

int GetTextFaceW(HDC hdc, int count, LPWSTR face)
{
    auto font = DcFontOf(hdc);
    if (!font)
        return 0;
    int length = static_cast<int>(font->family.size());
    if (!face)
        return length + 1;
    if (count <= 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Truncates to leave room for the terminator, which the result counts: 5 units into count = 4
    // copies 3 and returns 4.
    int copied = std::min(length, count - 1);
    std::char_traits<char16_t>::copy(face, font->family.data(), copied);
    face[copied] = u'\0';
    return copied + 1;
}

BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, int* widths)
{
    auto font = RangeFont(hdc, first, last, widths);
    if (!font)
        return FALSE;
    GdiFontFace& face = *font->face;
    for (UINT c = first; c <= last; ++c)
        widths[c - first] = face.Advance(face.GlyphIndex(c));
    return TRUE;
}

BOOL GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* widths)
{
    auto font = RangeFont(hdc, first, last, widths);
    if (!font)
        return FALSE;
    GdiFontFace& face = *font->face;
    for (UINT c = first; c <= last; ++c)
    {
        uint32_t glyph = face.GlyphIndex(c);
        const GdiGlyph* g = nullptr;
        face.Glyphs(&glyph, 1, &g);
        int advance = face.Advance(glyph);
        ABC& abc = widths[c - first];
        // The three parts add up to the advance: left 1, width 7 and advance 9 leave 1 on the
        // right, and a glyph that overhangs gets a negative last part. A glyph of zero width puts
        // its whole advance in the middle part.
        if (g->width == 0)
            abc = {0, static_cast<UINT>(advance), 0};
        else
            abc = {g->left, static_cast<UINT>(g->width), advance - g->left - g->width};
    }
    return TRUE;
}
