#pragma once
// What the creative tools share: fonts of a stored record at a point size, the records' registry
// values, and small size rules.
#include "base/NString.h"
#include "platform/winapi.h"

#include <algorithm>

class NImage;
class NRegistry;

inline constexpr COLORREF kCreativeWhite = RGB(255, 255, 255);
inline constexpr COLORREF kCreativeBlack = RGB(0, 0, 0);

// A scaled size: truncated, at least 1.
inline int AtLeastOne(double v)
{
    return std::max(1, static_cast<int>(v));
}
// A picture with transparency (alpha, or a transparent palette entry) as it looks on white, at
// 24 bits or its palette depth.
void FlattenOnWhite(NImage& picture);
// Points to pixels at a resolution, rounded as MulDiv rounds.
int PointsToPixels(int points, int dpi);

// A font of the record at a point size for the resolution (antialiased, optionally of another
// weight), selected into the DC for the scope.
class CreativeFont
{
public:
    CreativeFont(HDC dc, LOGFONTW record, int points, int dpi, int weight = -1);
    ~CreativeFont();
    CreativeFont(const CreativeFont&) = delete;
    CreativeFont& operator=(const CreativeFont&) = delete;

    // Height plus internal and external leading.
    int LineHeight() const;
    // Height plus external leading.
    int TextHeight() const;

private:
    HDC dc;
    HFONT handle = nullptr;
    HGDIOBJ previous = nullptr;
};

// The thirteen numbers and the face name of a LOGFONT as "<prefix>Height" ... "<prefix>FaceName";
// a face name longer than the record's 31 units is cut.
void ReadLogFont(NRegistry& registry, const WCHAR* key, const WCHAR* prefix, LOGFONTW& font,
                 int defaultHeight, int defaultWeight);
void WriteLogFont(NRegistry& registry, const WCHAR* key, const WCHAR* prefix, const LOGFONTW& font);

// Page helpers: the language's text, check boxes, and a picture control showing a copy of a
// picture (the control's previous copy is freed; an invalid picture empties it).
NString CreativeText(const WCHAR* section, const WCHAR* key);
bool IsChecked(HWND dialog, int id);
void SetChecked(HWND dialog, int id, bool on);
void ShowPictureInControl(HWND dialog, int id, NImage* picture);
// "%s - Pt:%d" for a font label.
NString FontLabel(const LOGFONTW& font, int points);
