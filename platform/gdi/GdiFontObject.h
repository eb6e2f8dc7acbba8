#pragma once
// Inside of the drawing layer: the object behind HFONT and its selection into device contexts.
#include "platform/gdi/GdiFontFace.h"
#include "platform/gdi/GdiInternal.h"

#include <memory>
#include <string>

class GdiFont : public GdiObject
{
public:
    GdiFont() : GdiObject(Kind::Font) {}
    LOGFONTW logFont = {};             // as made, the face name cut to 31 units and terminated
    std::u16string family;             // of the face it was matched to
    std::shared_ptr<GdiFontFace> face; // never null
};

// A font for a LOGFONT, or null when no face can be found (ERROR_INVALID_PARAMETER); not registered.
std::shared_ptr<GdiFont> MakeGdiFont(const LOGFONTW& font);
// The font a DC draws with: the one selected, or the system font.
std::shared_ptr<GdiFont> DcFont(const GdiDc& dc);
HGDIOBJ SelectFontIntoDc(GdiDc& dc, const std::shared_ptr<GdiFont>& font);
int GetFontObject(const GdiFont& font, int size, void* buffer);
// A stock font, or null for a number that names none.
std::shared_ptr<GdiFont> StockFont(int which);
