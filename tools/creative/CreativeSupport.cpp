// Fonts and font records of the creative tools.
#include "tools/creative/CreativeSupport.h"

#include "base/NRegistry.h"
#include "image/NImage.h"

namespace
{
// Prepares what the creative tools draw with: pictures flattened onto white, fonts scaled from
// points to pixels, and font records kept in the registry. CreativeFont takes its size from
// PointsToPixels and holds the font selected in the DC while it lives; its measuring methods ask
// the DC, so they describe whatever font is selected there. Reading and writing a record go
// through the same table of field names, so each finds what the other stored.
NString FieldName(const WCHAR* prefix, const WCHAR* field)
{
    NString name;
    name.Format(u"%s%s", prefix, field);
    return name;
}

// The order is that of the value arrays in ReadLogFont and WriteLogFont, where 0 is the height and
// 4 the weight; moving a name here alone would pair values with the wrong fields.
const WCHAR* const kFontFields[] = {
    u"Height",    u"Width",   u"Escapement",   u"Orientation",   u"Weight",  u"Italic",        u"Underline",
    u"StrikeOut", u"CharSet", u"OutPrecision", u"ClipPrecision", u"Quality", u"PitchAndFamily"};
} // namespace

void FlattenOnWhite(NImage& picture)
{
    if (picture.bitCount == 32)
    {
        // The alpha has to be blended into the colours before the drop to 24 bits, which has no
        // room for it.
        picture.FlattenAlphaOnBackground(kCreativeWhite);
        picture.ConvertBitDepth(24, 0);
    }
    else if (picture.bitCount <= 8 && picture.hasTransparency)
    {
        BYTE rgb[768];
        for (int i = 0; i < 256; ++i)
        {
            rgb[i * 3] = picture.palette[i].rgbtRed;
            rgb[i * 3 + 1] = picture.palette[i].rgbtGreen;
            rgb[i * 3 + 2] = picture.palette[i].rgbtBlue;
        }
        // Pixels refer to the palette by index, so painting this one entry white whitens them all
        // without touching the pixel data.
        const int index = picture.transparentIndex;
        rgb[index * 3] = rgb[index * 3 + 1] = rgb[index * 3 + 2] = 255;
        picture.SetPalette(rgb, 1 << picture.bitCount);
        picture.hasTransparency = 0;
    }
}

int PointsToPixels(int points, int dpi)
{
    // The product is taken in 64 bits so that it cannot overflow, and half of 72 is added away
    // from zero: 10 points at 96 dpi make 960, and 996 / 72 gives 13; -10 points give -13.
    const long long product = static_cast<long long>(points) * dpi;
    return static_cast<int>(product >= 0 ? (product + 36) / 72 : (product - 36) / 72);
}

CreativeFont::CreativeFont(HDC dc, LOGFONTW record, int points, int dpi, int weight) : dc(dc)
{
    // A negative lfHeight asks GDI for the character height without internal leading, which is
    // what a point size measures.
    record.lfHeight = -PointsToPixels(points, dpi);
    record.lfQuality = ANTIALIASED_QUALITY;
    if (weight >= 0)
        record.lfWeight = weight;
    handle = CreateFontIndirectW(&record);
    previous = handle ? SelectObject(dc, handle) : nullptr;
}

CreativeFont::~CreativeFont()
{
    // A font must not be deleted while a DC holds it, so the former one goes back first; the DC
    // therefore has to outlive this object.
    if (previous)
        SelectObject(dc, previous);
    if (handle)
        DeleteObject(handle);
}

int CreativeFont::LineHeight() const
{
    TEXTMETRICW metrics{};
    return GetTextMetricsW(dc, &metrics)
               ? metrics.tmHeight + metrics.tmInternalLeading + metrics.tmExternalLeading
               : 0;
}

int CreativeFont::TextHeight() const
{
    TEXTMETRICW metrics{};
    return GetTextMetricsW(dc, &metrics) ? metrics.tmHeight + metrics.tmExternalLeading : 0;
}

void ReadLogFont(NRegistry& registry, const WCHAR* key, const WCHAR* prefix, LOGFONTW& font,
                 int defaultHeight, int defaultWeight)
{
    int v[13];
    for (int i = 0; i < 13; ++i)
        v[i] = registry.ReadInt(key, FieldName(prefix, kFontFields[i]),
                                i == 0   ? defaultHeight
                                : i == 4 ? defaultWeight
                                         : 0);
    font.lfHeight = v[0];
    font.lfWidth = v[1];
    font.lfEscapement = v[2];
    font.lfOrientation = v[3];
    font.lfWeight = v[4];
    font.lfItalic = static_cast<BYTE>(v[5]);
    font.lfUnderline = static_cast<BYTE>(v[6]);
    font.lfStrikeOut = static_cast<BYTE>(v[7]);
    font.lfCharSet = static_cast<BYTE>(v[8]);
    font.lfOutPrecision = static_cast<BYTE>(v[9]);
    font.lfClipPrecision = static_cast<BYTE>(v[10]);
    font.lfQuality = static_cast<BYTE>(v[11]);
    font.lfPitchAndFamily = static_cast<BYTE>(v[12]);
    registry.ReadStringToBuffer(key, FieldName(prefix, u"FaceName"), u"", font.lfFaceName, 32);
}

void WriteLogFont(NRegistry& registry, const WCHAR* key, const WCHAR* prefix, const LOGFONTW& font)
{
    const int v[13] = {font.lfHeight,        font.lfWidth,        font.lfEscapement,    font.lfOrientation,
                       font.lfWeight,        font.lfItalic,       font.lfUnderline,     font.lfStrikeOut,
                       font.lfCharSet,       font.lfOutPrecision, font.lfClipPrecision, font.lfQuality,
                       font.lfPitchAndFamily};
    for (int i = 0; i < 13; ++i)
        registry.WriteInt(key, FieldName(prefix, kFontFields[i]), v[i]);
    WCHAR face[33] = {};
    std::copy_n(font.lfFaceName, 32, face);
    registry.WriteString(key, FieldName(prefix, u"FaceName"), face);
}
