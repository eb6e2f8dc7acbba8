#pragma once
// Fonts and text for the tests: a font selected into a test DIB for the life of a scope, and
// pixel probes for the ink of drawn text.
#include "GdiTestSupport.h"

#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiText.h"
#include "platform/gdi/GdiTextState.h"

#include <string>

inline LOGFONTW MakeLogFont(const char16_t* face, LONG height, LONG weight = FW_NORMAL,
                            BYTE quality = DEFAULT_QUALITY)
{
    LOGFONTW lf = {};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfQuality = quality;
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i)
        lf.lfFaceName[i] = face[i];
    return lf;
}

struct SelectedFont
{
    HDC dc;
    HFONT font;
    HGDIOBJ previous;
    SelectedFont(HDC target, const LOGFONTW& lf)
        : dc(target), font(CreateFontIndirectW(&lf)), previous(SelectObject(dc, font))
    {
    }
    ~SelectedFont()
    {
        SelectObject(dc, previous);
        DeleteObject(font);
    }
    SelectedFont(const SelectedFont&) = delete;
    SelectedFont& operator=(const SelectedFont&) = delete;
};

inline std::u16string TextFace(HDC dc)
{
    char16_t face[64] = {};
    int n = GetTextFaceW(dc, 64, face);
    return n > 0 ? std::u16string(face) : std::u16string();
}

inline SIZE Extent(HDC dc, std::u16string_view text)
{
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    return size;
}

// The bounding box of the pixels that differ from the background colour; empty when none do.
inline RECT InkBox(HDC dc, int width, int height, COLORREF background)
{
    RECT box = {width, height, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (GetPixel(dc, x, y) != background)
            {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    if (box.right <= box.left)
        return RECT{0, 0, 0, 0};
    return box;
}

inline void Clear(HDC dc, int width, int height, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
}
