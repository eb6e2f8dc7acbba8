// The enumeration of the font families and the private font files of the process.
#include "platform/gdi/GdiFont.h"

#include "platform/gdi/GdiFontCatalog.h"
#include "platform/gdi/GdiFontFace.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/kernel/FileInternal.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The size a family is described at in its report.
constexpr int kReportCellHeight = 16;

struct CharSetName
{
    BYTE charSet;
    const char16_t* name;
};

// Describe looks the script name up here by character set; a set without a row is reported with an
// empty script.
constexpr CharSetName kScripts[] = {
    {ANSI_CHARSET, u"Western"}, {238, u"Central European"},  {204, u"Cyrillic"},          {161, u"Greek"},
    {162, u"Turkish"},          {HEBREW_CHARSET, u"Hebrew"}, {ARABIC_CHARSET, u"Arabic"}, {186, u"Baltic"},
};

// Cuts the text to leave room for the terminator: a capacity of 32 takes at most 31 units. The
// capacity must be at least 1, or the subtraction wraps around.
void CopyText(WCHAR* target, size_t capacity, std::u16string_view text)
{
    size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), n, target);
    target[n] = u'\0';
}

// Ignores case for A to Z only. The caller's name may fill all 32 units without a terminator, so
// its length is bounded first.
bool SameFace(const std::u16string& a, const WCHAR* b)
{
    size_t n = 0;
    while (n < LF_FACESIZE && b[n])
        ++n;
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

void Describe(const GdiFontFamily& family, BYTE charSet, ENUMLOGFONTEXW& elf, NEWTEXTMETRICEXW& ntm)
{
    elf = {};
    ntm = {};
    GdiFontDesign d;
    ReadFontDesign(family.file, family.index, d);
    // Font units to pixels of a 16 pixel cell. The floor of 1 prevents a division by zero when the
    // design could not be read and d keeps its zero ascent and descent.
    double scale = double(kReportCellHeight) / std::max(1, d.winAscent + d.winDescent);
    LOGFONTW& lf = elf.elfLogFont;
    lf.lfHeight = kReportCellHeight;
    lf.lfWidth = static_cast<LONG>(std::lround(d.avgCharWidth * scale));
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily =
        static_cast<BYTE>(d.fixedPitch ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS);
    CopyText(lf.lfFaceName, LF_FACESIZE, family.name);
    CopyText(elf.elfFullName, LF_FULLFACESIZE, family.name + u" " + family.style);
    CopyText(elf.elfStyle, LF_FACESIZE, family.style);
    for (const CharSetName& s : kScripts)
        if (s.charSet == charSet)
            CopyText(elf.elfScript, LF_FACESIZE, s.name);

    NEWTEXTMETRICW& tm = ntm.ntmTm;
    tm.tmAscent = static_cast<LONG>(std::lround(d.winAscent * scale));
    // Taken as the remainder so that ascent and descent add up to the height; rounding 12.5 and
    // 3.5 separately would give 17.
    tm.tmDescent = kReportCellHeight - tm.tmAscent;
    tm.tmHeight = kReportCellHeight;
    // The cell less the em: an ascent and descent of 2288 units with an em of 2048 leave 16 -
    // 14.3, rounded to 2.
    tm.tmInternalLeading = static_cast<LONG>(std::lround(kReportCellHeight - d.unitsPerEm * scale));
    tm.tmAveCharWidth = lf.lfWidth;
    tm.tmMaxCharWidth = static_cast<LONG>(std::lround(d.maxAdvance * scale));
    tm.tmWeight = FW_NORMAL;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = static_cast<WCHAR>(std::clamp(d.firstChar, 0, 0xFFFF));
    tm.tmLastChar = static_cast<WCHAR>(std::clamp(d.lastChar, 0, 0xFFFF));
    tm.tmBreakChar = u' ';
    // The mask drops the LOGFONT pitch bits, whose meaning differs here: a fixed face gets 0x36, a
    // variable one 0x27.
    tm.tmPitchAndFamily = static_cast<BYTE>((lf.lfPitchAndFamily & 0xF0) | TMPF_VECTOR | TMPF_TRUETYPE |
                                            (d.fixedPitch ? 0 : TMPF_FIXED_PITCH));
    tm.tmCharSet = charSet;
    // These three stay in font units, unlike the pixel values above.
    tm.ntmSizeEM = static_cast<UINT>(d.unitsPerEm);
    tm.ntmCellHeight = static_cast<UINT>(d.winAscent + d.winDescent);
    tm.ntmAvgWidth = static_cast<UINT>(d.avgCharWidth);
}
} // namespace

int EnumFontFamiliesExW(HDC hdc, LOGFONTW* font, FONTENUMPROCW callback, LPARAM data, DWORD)
{
    if (!LookupGdiDc(hdc) || !font || !callback)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool anyFace = font->lfFaceName[0] == u'\0';
    int result = 1;
    // The list is a copy and the catalog's lock is already released, so the callback may itself
    // add or remove private fonts without disturbing this loop.
    for (const GdiFontFamily& family : ListFontFamilies())
    {
        // Compares with installed family names only; the substitutes of the Windows faces play no
        // part here.
        if (!anyFace && !SameFace(family.name, font->lfFaceName))
            continue;
        for (BYTE charSet : family.charSets)
        {
            if (font->lfCharSet != DEFAULT_CHARSET && font->lfCharSet != charSet)
                continue;
            ENUMLOGFONTEXW elf;
            NEWTEXTMETRICEXW ntm;
            Describe(family, charSet, elf, ntm);
            // Both structures are locals, so the callback has to copy what it wants to keep.
            result = callback(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&ntm),
                              family.scalable ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE, data);
            if (result == 0)
                return 0;
        }
    }
    return result;
}

int AddFontResourceExW(LPCWSTR path, DWORD flags, void* reserved)
{
    std::string file = tvq::file::NativePath(path);
    if (file.empty() || reserved || !(flags & FR_PRIVATE))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // An unreadable file and one fontconfig refuses both come back as 0 and share one error code.
    int faces = AddPrivateFontFile(file);
    if (faces == 0)
        SetLastError(ERROR_FILE_NOT_FOUND);
    return faces;
}

BOOL RemoveFontResourceExW(LPCWSTR path, DWORD flags, void* reserved)
{
    std::string file = tvq::file::NativePath(path);
    if (file.empty() || reserved || !(flags & FR_PRIVATE))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Additions are counted per path: a file added twice stays available after the first removal,
    // which still succeeds, and goes with the second. The path must convert to the same string it
    // was added under.
    if (!RemovePrivateFontFile(file))
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}
