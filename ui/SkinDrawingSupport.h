#pragma once
// Helpers shared by the skin's control drawers and the controls that draw with pictures of their
// own: nine-tile frames, cells of picture strips, pictures for blending, window texts and the
// cursor over a window.
#include "image/NImage.h"
#include "platform/winapi.h"

#include <string>

namespace skindraw
{
inline bool Usable(const NImage& image) { return image.valid && image.bitmap && image.dc; }

BLENDFUNCTION Blend(int constantAlpha, bool perPixel);

// A frame of nine tiles taken from one row of a strip: 8 x 8 corners at the row's top and at
// row top + row height - 8, edges and centre from x = 8, y = row top + 8, stretched over the
// target of width by height. Alpha-blended when blend is set, else stretched with SRCCOPY.
void DrawNineTiles(HDC target, int width, int height, const NImage& strip, int rowTop, int rowHeight, bool blend);

// The draw-item state bit of a control under the cursor, beside the system's ODS_ bits.
constexpr UINT kHotState = 64;

// The rows of a push-button strip, one per look that PushButtonRow picks; the skin's "Button"
// picture has rows of a fixed height, a button's own picture rows of a fifth of its height.
constexpr int kPushButtonRows = 5;
constexpr int kSkinButtonRowHeight = 24;

// A push button's layout in pixels, scaled by the skin's drawer and not by the own-picture drawer:
// the icon's left edge when the icon fits with kButtonIconRoom to spare, the text's left edge past
// the icon (the icon's width added), and the text's left edge without an icon.
constexpr int kButtonIconLeft = 5;
constexpr int kButtonIconRoom = 6;
constexpr int kButtonTextPastIcon = 9;
constexpr int kButtonTextInset = 2;

// The row of a push-button strip for a draw-item state: 0 normal, 1 hot, 2 disabled, 3 default or
// focused, 4 hot and pressed.
inline int PushButtonRow(UINT state)
{
    const bool hot = (state & kHotState) != 0;
    if (hot && (state & ODS_SELECTED))
        return 4;
    if (hot)
        return 1;
    if (state & (ODS_GRAYED | ODS_DISABLED))
        return 2;
    if (state & (ODS_DEFAULT | ODS_FOCUS))
        return 3;
    return 0;
}

// Cell index of a strip at (x, y): a 32-bit strip blended with constant alpha 100 when the
// disabled bit is set (else 255); other depths copied, greyed when disabled, and drawn with the
// colour of their top-left pixel transparent.
void DrawStripCell(const NImage& strip, int cellWidth, int cellHeight, int index, UINT state, HDC dc, int x, int y);

// A skin picture ready for per-pixel blending: 32 bits (opaque when it had no alpha), premultiplied.
void MakeBlendable(NImage& image);

// The window's text, at most 260 characters.
std::u16string WindowText(HWND window);

// Whether the cursor stands over the window's rectangle.
bool CursorInside(HWND window);

// Asks for WM_MOUSEHOVER (after 10 ms at rest) and WM_MOUSELEAVE for the window; true when tracking.
bool TrackHover(HWND window);
} // namespace skindraw
