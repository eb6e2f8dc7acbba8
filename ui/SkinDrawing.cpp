/*
 * Paints the skinned controls from picture strips whose cells hold the states of a control. Push
 * buttons, check boxes, switches and radio items are composed in an off-screen buffer and copied
 * to the target in one step, while group boxes, trackbars, combo boxes and player images are drawn
 * straight on the given DC. The NSkin methods pick a cell, a row and a colour from the owner-draw
 * state bits and leave the pixel work to the helpers in skindraw. A picture that is not usable is
 * skipped, so a control can still appear without it.
 */
#include "image/DrawPrimitives.h"
#include "ui/DpiHelpers.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
#include "ui/SkinDrawingSupport.h"

#include <cmath>
#include <vector>

namespace skindraw
{
// The constant alpha is clamped before the cast to BYTE, since 256 would otherwise wrap to 0 and
// make the picture vanish. Per-pixel alpha may be asked for only with a 32-bit source whose
// colours are premultiplied, as AlphaBlend demands.
BLENDFUNCTION Blend(int constantAlpha, bool perPixel)
{
    BLENDFUNCTION blend{};
    blend.BlendOp = AC_SRC_OVER;
    blend.SourceConstantAlpha = static_cast<BYTE>(std::clamp(constantAlpha, 0, 255));
    blend.AlphaFormat = perPixel ? AC_SRC_ALPHA : 0;
    return blend;
}

namespace
{
// An empty or negative target size is dropped here, so callers can pass widths such as w - 16
// unchecked; StretchBlt would take a negative width as a request to mirror.
void Tile(HDC target, int x, int y, int width, int height, const NImage& source, int sourceX, int sourceY,
           int sourceWidth, int sourceHeight, bool blend)
{
    if (width <= 0 || height <= 0 || !Usable(source))
        return;
    if (blend)
        AlphaBlend(target, x, y, width, height, source.dc, sourceX, sourceY, sourceWidth, sourceHeight,
                   Blend(255, true));
    else
        StretchBlt(target, x, y, width, height, source.dc, sourceX, sourceY, sourceWidth, sourceHeight, SRCCOPY);
}
} // namespace

// Fills a w by h area from one row of the strip. The 8 by 8 corners keep their size, the edges
// stretch in one direction and the middle in both. For w = 100 and h = 30 the top edge is 84 wide
// and the middle 84 by 14. Below 17 pixels in a direction the stretched pieces fall away and the
// corners meet or overlap.
void DrawNineTiles(HDC target, int w, int h, const NImage& strip, int top, int rowHeight, bool blend)
{
    if (!Usable(strip))
        return;
    // The right column is counted from the strip's right end, while the stretched pieces take the
    // 8 pixels from column 8 on, so a wider strip has columns that are not drawn.
    const int right = strip.width - 8;
    const int bottom = top + rowHeight - 8;
    Tile(target, 0, 0, 8, 8, strip, 0, top, 8, 8, blend);
    Tile(target, w - 8, 0, 8, 8, strip, right, top, 8, 8, blend);
    Tile(target, w - 8, h - 8, 8, 8, strip, right, bottom, 8, 8, blend);
    Tile(target, 0, h - 8, 8, 8, strip, 0, bottom, 8, 8, blend);
    Tile(target, 8, 0, w - 16, 8, strip, 8, top, 8, 8, blend);
    Tile(target, 8, h - 8, w - 16, 8, strip, 8, bottom, 8, 8, blend);
    Tile(target, 0, 8, 8, h - 16, strip, 0, top + 8, 8, 8, blend);
    Tile(target, w - 8, 8, 8, h - 16, strip, right, top + 8, 8, 8, blend);
    Tile(target, 8, 8, w - 16, h - 16, strip, 8, top + 8, 8, 8, blend);
}

// Draws one cell of a horizontal strip, counted from 0 at the left. A 32-bit strip is blended with
// its own alpha and, when disabled, faded to 100 of 255, about 39 percent. Strips of other depths
// are drawn with a transparent colour and turned grey when disabled.
void DrawStripCell(const NImage& strip, int cw, int ch, int index, UINT state, HDC dc, int x, int y)
{
    if (!Usable(strip) || cw <= 0 || ch <= 0 || index < 0)
        return;
    if (strip.bitCount == 32)
    {
        AlphaBlend(dc, x, y, cw, ch, strip.dc, index * cw, 0, cw, ch, Blend(state & ODS_DISABLED ? 100 : 255, true));
        return;
    }
    // The grey conversion changes the pixels, so it works on a copy; the strip itself is shared by
    // later draws in other states.
    NImage copy;
    if (!copy.CopyFrom(strip))
        return;
    if (state & ODS_DISABLED)
        copy.ConvertToGray8();
    // The top left pixel gives the transparent colour. It is read after the grey conversion
    // because the background has changed with the rest, and the old colour would no longer match.
    const COLORREF key = GetPixel(copy.dc, 0, 0);
    TransparentBlt(dc, x, y, cw, ch, copy.dc, index * cw, 0, cw, ch, key);
}

// Prepares a picture for Blend with per-pixel alpha. Pictures of other depths carry no alpha of
// their own, so after the conversion the fourth channel is filled with 255, which makes them
// opaque; with 0 there the premultiplied colours would turn black.
void MakeBlendable(NImage& image)
{
    if (!image.valid)
        return;
    if (image.bitCount != 32)
    {
        image.ConvertBitDepth(32, 0);
        image.FillChannel(4, 255);
    }
    image.PremultiplyAlpha();
}

// Asks the window by message, with room for 260 characters and the terminator; longer texts are
// cut. A null window gives an empty string.
std::u16string WindowText(HWND window)
{
    WCHAR text[261] = {};
    if (window)
        SendMessageW(window, WM_GETTEXT, 261, reinterpret_cast<LPARAM>(text));
    text[260] = 0;
    return text;
}

// Both the cursor and the rectangle are in screen coordinates. PtInRect leaves out the right and
// bottom edges, so of two adjoining windows just one contains the cursor.
bool CursorInside(HWND window)
{
    POINT cursor{};
    RECT area{};
    return GetCursorPos(&cursor) && GetWindowRect(window, &area) && PtInRect(&area, cursor);
}

// Requests WM_MOUSEHOVER after 10 ms and WM_MOUSELEAVE. Windows drops a request once its message
// has been sent, so it has to be made again for the next one.
bool TrackHover(HWND window)
{
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = window;
    track.dwHoverTime = 10;
    return TrackMouseEvent(&track) != 0;
}
} // namespace skindraw

using namespace skindraw;

namespace
{
// Text in the buffer with the window's font, transparent.
class TextScope
{
public:
    // Selects the window's font for the lifetime of the object and puts the former one back at the
    // end. The background mode and the text colour are not restored. The DC must outlive the
    // object.
    TextScope(HDC dc, HWND window, COLORREF colour) : dc(dc)
    {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, colour);
        if (HFONT font = window ? reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)) : nullptr)
            previous = SelectObject(dc, font);
    }
    ~TextScope()
    {
        if (previous)
            SelectObject(dc, previous);
    }
    TextScope(const TextScope&) = delete;
    TextScope& operator=(const TextScope&) = delete;

private:
    HDC dc;
    // Null while no font has been selected, in which case the destructor leaves the DC alone.
    HGDIOBJ previous = nullptr;
};

bool IsMultiline(HWND window) { return window && (GetWindowLongW(window, GWL_STYLE) & BS_MULTILINE) != 0; }

void BlendWhole(HDC target, int x, int y, const NImage& picture, int alpha)
{
    if (!Usable(picture))
        return;
    AlphaBlend(target, x, y, picture.width, picture.height, picture.dc, 0, 0, picture.width, picture.height,
               Blend(alpha, picture.bitCount == 32));
}

// The check box, switch and radio item: glyph cell at the left, the text beside it.
void DrawTwoState(NSkin& skin, HWND window, HDC dc, UINT state, const RECT& rect, const NImage& strip, int cw, int ch,
                  COLORREF colour)
{
    // The size is read from right and bottom alone, so the rectangle is expected to start at 0, 0,
    // as an owner-draw item's does.
    const int w = rect.right, h = rect.bottom;
    if (w <= 0 || h <= 0)
        return;
    NImage buffer(w, h, 24, skin.GetSkinColor(u"AppWindowBackColor"));
    if (!Usable(buffer))
        return;
    HDC b = buffer.dc;
    SetStretchBltMode(b, COLORONCOLOR);
    // The parent's background goes in first because the glyph and the text are both drawn with
    // transparent parts.
    DrawBackgroundUnderChild(window, b);
    // Cell 0 is unchecked and cell 1 checked. With h = 24 and ch = 16 the glyph starts at row 4; a
    // glyph taller than the control starts at row 0 and loses its lower end.
    DrawStripCell(strip, cw, ch, state & ODS_CHECKED ? 1 : 0, state, b, 0, h >= ch ? (h - ch) / 2 : 0);
    const std::u16string text = WindowText(window);
    {
        TextScope scope(b, window, colour);
        RECT area{cw + ScaleByDpi(4), 0, w - ScaleByDpi(2), h};
        if (IsMultiline(window))
        {
            // DrawText centres vertically for single lines only, so a wrapped text is measured
            // first and placed by hand: 26 pixels of text in a control 40 high start at row 7.
            RECT measured = area;
            DrawTextW(b, text.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK);
            RECT target{area.left, (h - (measured.bottom - measured.top)) / 2, area.right, h};
            DrawTextW(b, text.c_str(), -1, &target, DT_WORDBREAK);
        }
        else
            DrawTextW(b, text.c_str(), -1, &area, DT_SINGLELINE | DT_VCENTER);
    }
    BitBlt(dc, rect.left, rect.top, w, h, b, 0, 0, SRCCOPY);
}

// Brings an angle into the range from 0 up to but not including 360. HalveLightness passes values
// from -120 to below 480, so one turn is enough there.
double Hue(double h)
{
    while (h < 0)
        h += 360;
    while (h >= 360)
        h -= 360;
    return h;
}
} // namespace

// Converts the colour to hue, saturation and lightness, halves the lightness and converts back.
// RGB(200, 100, 50) has hue 20, saturation 0.6 and lightness 0.49, and becomes about RGB(100, 50,
// 25). Saturation is kept, so a pale colour does not just get darker: RGB(255, 128, 128) has
// saturation 1 and becomes RGB(191, 0, 0).
COLORREF HalveLightness(COLORREF colour)
{
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double hue = 0, sat = 0, light = (mx + mn) / 510.0;
    // Greys are split off because the other branch divides by the difference of the channels,
    // which is 0 here.
    if (mx == mn)
        light = mn / 255.0;
    else
    {
        const double d = mx - mn;
        sat = light <= 0.5 ? d / (mx + mn) : d / (510.0 - mx - mn);
        // With red the largest, the first term runs from -60 to 60; adding 360 keeps it positive,
        // and a result of 360 or more is folded back below.
        if (r == mx)
            hue = (g - b) * 60 / d + 360;
        else if (g == mx)
            hue = (b - r) * 60 / d + 120;
        else
            hue = (r - g) * 60 / d + 240;
        if (hue >= 360)
            hue -= 360;
    }
    light /= 2;
    if (sat == 0)
    {
        const int v = static_cast<int>(255 * light);
        return RGB(v, v, v);
    }
    const double q = light <= 0.5 ? light * sat + light : light + sat - light * sat;
    const double p = 2 * light - q;
    // Gives one channel from its angle: rising from p to q up to 60, q up to 180, falling to p at
    // 240 and p from there on. Red, green and blue read the same curve 120 degrees apart.
    auto f = [&](double h) {
        h = Hue(h);
        if (h < 60)
            return p + (q - p) * h / 60;
        if (h < 180)
            return q;
        if (h < 240)
            return p + (q - p) * (240 - h) / 60;
        return p;
    };
    return RGB(static_cast<int>(255 * f(hue + 120)), static_cast<int>(255 * f(hue)), static_cast<int>(255 * f(hue - 120)));
}

// Layers the button from back to front: background, nine-tile face for the state, icon or colour
// swatch, text, drop-down arrow. The rectangle must start at 0, 0, since its right and bottom
// serve as width and height.
void NSkin::DrawSkinButton(HWND window, HDC dc, UINT state, const RECT& rect, int icon, bool dropDownArrow)
{
    if (!loaded)
        return;
    const int w = rect.right, h = rect.bottom;
    if (w <= 0 || h <= 0)
        return;
    NImage buffer(w, h, 24, GetSkinColor(u"AppWindowBackColor"));
    if (!Usable(buffer))
        return;
    HDC b = buffer.dc;
    SetStretchBltMode(b, COLORONCOLOR);
    // A pressed button moves its icon and text by one pixel right and down; the face and the arrow
    // stay in place.
    const int p = state & ODS_SELECTED ? 1 : 0;
    const bool hot = (state & kHotState) != 0;
    const int row = PushButtonRow(state);
    // Just a 32-bit face can let the parent show through. Other faces cover the whole buffer, so
    // the background is not drawn for them.
    const bool blend = Usable(button) && button.bitCount == 32;
    if (blend)
        DrawBackgroundUnderChild(window, b);
    DrawNineTiles(b, w, h, button, kSkinButtonRowHeight * row, kSkinButtonRowHeight, blend);

    const int iw = iconCellWidth, ih = iconCellHeight;
    const int y = p + (h - ih) / 2;
    // The icon sits at the left when the button is wide enough for text beside it, and is centred
    // otherwise.
    const int x = iw + kButtonIconRoom < w ? p + ScaleByDpi(kButtonIconLeft) : p + (w - iw) / 2;
    int textLeft = ScaleByDpi(kButtonTextPastIcon) + iw;
    bool centred = false;
    if (icon == kButtonSwatch)
    {
        // Stays black when the window does not belong to an NButton, because only that class can
        // name the colour.
        COLORREF swatch = 0;
        if (NWinApp* app = NGetWinApp())
            if (auto* owner = dynamic_cast<NButton*>(app->LookupWindow(window)))
                swatch = owner->GetSwatchColour();
        FillRectDC(b, x, y, x + iw, y + ih - 1, swatch);
        DrawRectOutlineDC(b, x, y, x + iw, y + ih - 1, 1, RGB(0, 0, 0));
    }
    else if (icon >= 0)
        DrawSkinButtonIcon(icon, state, b, x, y);
    else
    {
        // Without an icon both margins are equal, so the centred text is centred on the button.
        textLeft = ScaleByDpi(kButtonTextInset);
        centred = true;
    }
    RECT area{textLeft, 0, w - ScaleByDpi(kButtonTextInset), h};
    const bool arrow = dropDownArrow && Usable(comboBoxDropDown);
    // The arrow's width comes off before the text is measured, so that lines wrap short of it.
    if (arrow)
        area.right -= comboBoxDropDown.width;
    const std::u16string text = WindowText(window);
    // A button that holds little more than its icon has no text area left; the text is then
    // skipped instead of being squeezed into a few pixels.
    if (area.right - area.left > 4 && !text.empty())
    {
        // The hot state is tested before the disabled one and wins when both bits are set.
        const COLORREF colour = hot ? GetSkinColor(u"ButtonTextColorHilight")
                                : (state & ODS_DISABLED) ? GetSkinColor(u"ButtonTextColorDisabled")
                                                         : GetSkinColor(u"ButtonTextColorDefault");
        TextScope scope(b, window, colour);
        const UINT centre = centred ? DT_CENTER : 0;
        if (IsMultiline(window))
        {
            RECT measured = area;
            // The measuring call needs the same wrapping flags as the drawing call, or the height
            // would belong to a different line break.
            DrawTextW(b, text.c_str(), -1, &measured, DT_PATH_ELLIPSIS | DT_CALCRECT | DT_WORDBREAK | centre);
            RECT target{textLeft, (h - (measured.bottom - measured.top)) / 2,
                        w - ScaleByDpi(kButtonTextInset), h};
            OffsetRect(&target, p, p);
            DrawTextW(b, text.c_str(), -1, &target, DT_PATH_ELLIPSIS | DT_WORDBREAK | centre);
        }
        else
        {
            OffsetRect(&area, p, p);
            DrawTextW(b, text.c_str(), -1, &area, DT_PATH_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | centre);
        }
    }
    // The arrow is drawn after the text and lies over it; disabled, it is shown at about half
    // strength.
    if (arrow)
        BlendWhole(b, rect.right - comboBoxDropDown.width,
                   rect.top + (rect.bottom - comboBoxDropDown.height - rect.top) / 2, comboBoxDropDown,
                   state & ODS_DISABLED ? 128 : 255);
    BitBlt(dc, rect.left, rect.top, w, h, b, 0, 0, SRCCOPY);
}

void NSkin::DrawSkinButtonIcon(int index, UINT state, HDC dc, int x, int y)
{
    DrawStripCell(buttonIcons, iconCellWidth, iconCellHeight, index, state, dc, x, y);
}

// The index alone selects the cell; the checked bit in the state is not looked at, so the caller
// must translate it, as DrawTwoState does. Of the state, just the disabled bit has an effect.
void NSkin::DrawSkinCheckBoxGlyph(int index, UINT state, HDC dc, int x, int y)
{
    DrawStripCell(checkBox, checkBoxCellWidth, checkBoxCellHeight, index, state, dc, x, y);
}

void NSkin::DrawSkinSwitchBoxGlyph(int index, UINT state, HDC dc, int x, int y)
{
    DrawStripCell(switchBox, switchBoxCellWidth, switchBoxCellHeight, index, state, dc, x, y);
}

void NSkin::DrawSkinRadioItemGlyph(int index, UINT state, HDC dc, int x, int y)
{
    DrawStripCell(radioItem, radioItemCellWidth, radioItemCellHeight, index, state, dc, x, y);
}

namespace
{
// Disabled comes before checked, so a checked item that is disabled still gets the disabled
// colour.
COLORREF TwoStateColour(UINT state, COLORREF disabled, COLORREF checked, COLORREF normal)
{
    return (state & ODS_DISABLED) ? disabled : (state & ODS_CHECKED) ? checked : normal;
}
} // namespace

void NSkin::DrawSkinCheckBox(HWND window, HDC dc, UINT state, const RECT& rect, COLORREF disabledColour,
                             COLORREF checkedColour, COLORREF defaultColour)
{
    if (loaded)
        DrawTwoState(*this, window, dc, state, rect, checkBox, checkBoxCellWidth, checkBoxCellHeight,
                     TwoStateColour(state, disabledColour, checkedColour, defaultColour));
}

// Works like the check box, with a hover colour that takes precedence over the other three.
void NSkin::DrawSkinSwitchBox(HWND window, HDC dc, UINT state, const RECT& rect, COLORREF disabledColour,
                              COLORREF checkedColour, COLORREF defaultColour, COLORREF hoverColour)
{
    if (loaded)
        DrawTwoState(*this, window, dc, state, rect, switchBox, switchBoxCellWidth, switchBoxCellHeight,
                     (state & kHotState)
                         ? hoverColour
                         : TwoStateColour(state, disabledColour, checkedColour, defaultColour));
}

void NSkin::DrawSkinRadioItem(HWND window, HDC dc, UINT state, const RECT& rect, COLORREF disabledColour,
                              COLORREF checkedColour, COLORREF defaultColour)
{
    if (loaded)
        DrawTwoState(*this, window, dc, state, rect, radioItem, radioItemCellWidth, radioItemCellHeight,
                     TwoStateColour(state, disabledColour, checkedColour, defaultColour));
}

// Draws a frame from 4 by 4 tiles of the group box picture and leaves a gap in its top line for
// the caption. The caption is drawn even when the picture is not usable. The widths and heights
// below assume a rectangle that starts at 0, 0.
void NSkin::DrawSkinGroupBox(HWND window, HDC dc, const RECT& rect)
{
    DrawBackgroundUnderChild(window, dc);
    const int t = ScaleByDpi(8), x0 = ScaleByDpi(12), band = ScaleByDpi(18);
    WCHAR text[261] = {};
    if (window)
        GetWindowTextW(window, text, 261);
    int textWidth = 0;
    if (text[0])
    {
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
        HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
        SetBkMode(dc, TRANSPARENT);
        // The shadow lies one pixel right and down and is drawn first, so that the text covers it.
        RECT shadow{x0 + 1, 1, rect.right + 1, band + 1};
        SetTextColor(dc, GetSkinColor(u"AppDlgGroupBoxTextShadowColor"));
        DrawTextW(dc, text, -1, &shadow, DT_SINGLELINE | DT_VCENTER);
        RECT place{x0, 0, rect.right, band};
        SetTextColor(dc, GetSkinColor(u"AppDlgGroupBoxTextColor"));
        DrawTextW(dc, text, -1, &place, DT_SINGLELINE | DT_VCENTER);
        SIZE size{};
        int length = 0;
        while (text[length])
            ++length;
        // The width is measured while the caption's font is still selected; with the former font
        // the gap in the frame would not fit the text.
        GetTextExtentPoint32W(dc, text, length, &size);
        textWidth = size.cx;
        if (previous)
            SelectObject(dc, previous);
    }
    if (!Usable(groupBox))
        return;
    // Takes a 4 by 4 cell at sx, sy and stretches it to the given size. Sizes of 0 or less are
    // skipped, which happens to the top line when the caption is wider than the box.
    auto tile = [&](int x, int y, int w, int h, int sx, int sy) {
        if (w > 0 && h > 0)
            AlphaBlend(dc, x, y, w, h, groupBox.dc, sx, sy, 4, 4, Blend(255, true));
    };
    // The top line is lowered to run through the middle of the caption: before scaling it covers
    // rows 8 to 11, and the caption is centred in rows 0 to 17.
    const int left = rect.left, right = rect.right, bottom = rect.bottom, y0 = rect.top + t;
    tile(left, y0, 4, 4, 0, 0);
    tile(right - 4, y0, 4, 4, 12, 0);
    tile(right - 4, bottom - 4, 4, 4, 12, 12);
    tile(left, bottom - 4, 4, 4, 0, 12);
    if (text[0])
    {
        // With a box 200 wide, x0 = 12 and a caption of 50, the line covers 4 to 8 and 66 to 196.
        // That leaves 4 pixels free on either side of the caption, which spans 12 to 62.
        tile(left + 4, y0, x0 - 8, 4, 4, 0);
        tile(x0 + textWidth + 4, y0, right - textWidth - x0 - 8, 4, 4, 0);
    }
    else
        tile(left + 4, y0, right - 8, 4, 4, 0);
    tile(left + 4, bottom - 4, right - 8, 4, 4, 12);
    // The sides fill what the corners leave: for bottom = 100 and t = 8 they start at row 12 and
    // are 84 high, ending at 96 where the lower corners begin.
    tile(left, y0 + 4, 4, bottom - t - 8, 0, 4);
    tile(right - 4, y0 + 4, 4, bottom - t - 8, 12, 4);
}

namespace
{
// Maps the state to a row of the player and slide show pictures: 0 normal, 1 hot, 2 disabled, 3
// pressed. Pressed is tested first and hot last, so a disabled button does not light up under the
// cursor.
int PlayerRow(UINT state)
{
    if (state & ODS_SELECTED)
        return 3;
    if (state & ODS_DISABLED)
        return 2;
    return (state & kHotState) ? 1 : 0;
}
} // namespace

// The picture is a grid: the index picks the column and the state the row.
void NSkin::DrawSkinSlideShowControl(int index, HDC dc, UINT state, int x, int y)
{
    if (!Usable(slideShowControls) || index < 0)
        return;
    AlphaBlend(dc, x, y, slideShowCellWidth, slideShowCellHeight, slideShowControls.dc, index * slideShowCellWidth,
               PlayerRow(state) * slideShowCellHeight, slideShowCellWidth, slideShowCellHeight, Blend(255, true));
}

void NSkin::DrawSkinPlayerButton(int index, HDC dc, UINT state)
{
    // Blending with per-pixel alpha works on 32-bit sources only, so a picture of another depth is
    // not drawn and the button is left untouched.
    if (!Usable(player) || player.bitCount != 32 || index < 0)
        return;
    const int left = (playerButtonWidth - playerImageWidth) / 2, top = (playerButtonHeight - playerImageHeight) / 2;
    // Only the image cell is cleared: the rest of a larger button belongs to its owner.
    RECT cell{left, top, left + playerImageWidth, top + playerImageHeight};
    FillRect(dc, &cell, backBrush);
    AlphaBlend(dc, left, top, playerImageWidth, playerImageHeight, player.dc, index * playerImageWidth,
               PlayerRow(state) * playerImageHeight, playerImageWidth, playerImageHeight, Blend(255, true));
}

// A replacement must have the same cell size and the same order of rows as the player picture,
// since the source position is computed from the player's measures. The background is not cleared,
// so whatever lies under the image shows through.
void NSkin::DrawSkinPlayerImage(int index, HDC dc, UINT state, int x, int y, const NImage* replacement)
{
    const NImage& source = replacement ? *replacement : player;
    if (!Usable(source) || index < 0)
        return;
    AlphaBlend(dc, x, y, playerImageWidth, playerImageHeight, source.dc, index * playerImageWidth,
               PlayerRow(state) * playerImageHeight, playerImageWidth, playerImageHeight, Blend(255, true));
}

// The caller owns the returned bitmap and must free it with DeleteObject. Null means that the
// image could not be created or copied.
HBITMAP NSkin::CreateGradientBitmap(int width, int height, COLORREF startColour, COLORREF endColour, int direction)
{
    NImage image;
    if (!image.Create(width, height, 24, startColour))
        return nullptr;
    DrawGradientRect(image.dc, 0, 0, width, height, startColour, endColour, direction);
    // The bitmap is taken out of the image's DC before it is copied, so that no DC holds it during
    // CopyImage.
    image.DeselectBitmap();
    // A copy of its own: returning the original would hand out the bitmap that the image deletes.
    return static_cast<HBITMAP>(CopyImage(image.bitmap, IMAGE_BITMAP, 0, 0, 0));
}

void NSkin::DrawSkinTrackbar(HWND window, HDC dc, const RECT& rect)
{
    HWND parent = GetParent(window);
    WCHAR cls[16] = {};
    if (parent)
        GetClassNameW(parent, cls, 16);
    // #32770 is the window class of dialogs. Under a dialog the parent's background is carried
    // through; under another parent, or none, the area is filled with the plain window colour. A
    // class name cut to 15 characters cannot match by accident, as the name sought is shorter.
    if (std::u16string_view(cls) != u"#32770")
    {
        HBRUSH brush = CreateSolidBrush(GetSkinColor(u"AppWindowBackColor"));
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
    }
    else
        DrawBackgroundUnderChild(window, dc);
    // Shared by the channel and the thumb, so both fade alike when the trackbar is disabled.
    const int a = IsWindowEnabled(window) ? 255 : 80;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (Usable(trackBar))
    {
        // The channel keeps its height and its 10 pixel ends; just the middle is stretched. In a
        // trackbar 200 wide the middle covers 10 to 190.
        const int cw = trackBar.width, ch = trackBar.height, y = h / 2 - ch / 2;
        const BLENDFUNCTION blend = Blend(a, trackBar.bitCount == 32);
        AlphaBlend(dc, 0, y, 10, ch, trackBar.dc, 0, 0, 10, ch, blend);
        AlphaBlend(dc, w - 10, y, 10, ch, trackBar.dc, cw - 10, 0, 10, ch, blend);
        // The middle is left out when either the control or the picture has no room between its
        // two ends.
        if (w - 20 > 0 && cw - 20 > 0)
            AlphaBlend(dc, 10, y, w - 20, ch, trackBar.dc, 10, 0, cw - 20, ch, blend);
    }
    if (Usable(trackBarThumb))
    {
        RECT thumb{};
        // The control decides where the thumb is, and the picture is centred there at its own
        // width. A thumb from 50 to 61 and a picture 15 wide give 50 + 5 - 7 = 48 as the left
        // edge.
        SendMessageW(window, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        const int tw = trackBarThumb.width, th = trackBarThumb.height;
        AlphaBlend(dc, thumb.left + (thumb.right - thumb.left) / 2 - tw / 2, h / 2 - th / 2, tw, th, trackBarThumb.dc,
                   0, 0, tw, th, Blend(a, trackBarThumb.bitCount == 32));
    }
}

// Paints the closed head of the combo box: gradient, selected text, border and arrow, in that
// order, so the border and the arrow lie over a text that reaches them.
void NSkin::DrawSkinComboBox(HWND box, HDC dc, const RECT& rect)
{
    DrawGradientRect(dc, 0, 0, rect.right, rect.bottom, GetSkinColor(u"AppComboBoxHeadGradient1"),
                     GetSkinColor(u"AppComboBoxHeadGradient2"), kGradientTopToBottom);
    std::u16string text;
    // Without a selection the answer is CB_ERR, which is negative, and the head stays without
    // text.
    const LRESULT selection = SendMessageW(box, CB_GETCURSEL, 0, 0);
    if (selection >= 0)
    {
        const LRESULT length = SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(selection), 0);
        // The limit keeps an absurd length from turning into a huge allocation; an error answer is
        // negative and fails the first test.
        if (length > 0 && length < (1 << 20))
        {
            // The reported length does not count the terminator, hence the extra element.
            std::vector<WCHAR> buffer(static_cast<size_t>(length) + 1, 0);
            SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(selection), reinterpret_cast<LPARAM>(buffer.data()));
            buffer.back() = 0;
            text = buffer.data();
        }
    }
    COLORREF colour = GetSkinColor(u"AppComboBoxHeadTextColor");
    if (!IsWindowEnabled(box))
        colour = HalveLightness(colour);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0));
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    // The text ends where the arrow begins; a longer one is cut with an ellipsis. DT_NOPREFIX
    // shows an ampersand in an entry as it is instead of underlining the next letter.
    RECT area{rect.left + 3, rect.top, rect.right - (Usable(comboBoxDropDown) ? comboBoxDropDown.width : 0),
              rect.bottom};
    DrawTextW(dc, text.c_str(), -1, &area, DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    if (previous)
        SelectObject(dc, previous);
    DrawRectOutlineDC(dc, rect.left, rect.top, rect.right, rect.bottom, 1, GetSkinColor(u"AppComboBoxHeadBorderColor"));
    if (Usable(comboBoxDropDown))
        BlendWhole(dc, rect.right - comboBoxDropDown.width,
                   rect.top + (rect.bottom - comboBoxDropDown.height - rect.top) / 2, comboBoxDropDown,
                   IsWindowEnabled(box) ? 255 : 128);
}
