/*
 * Skins a check box, a radio item, a switch box and a group frame on top of the system button
 * class. Painting arrives as a reflected WM_DRAWITEM, which OnMessageReflect hands to the virtual
 * DrawItem; there the item state is merged with the cursor position and the control's own checked
 * flag before the skin paints. Input arrives in WndProc, which flips that flag before passing the
 * message on to NWindow. Hover messages start a timed fade, and only the switch box blends with
 * its progress. PreCreate and AttachDlgCheckBox reset the flags and load the skin's colours, so
 * custom settings have to follow them.
 */
#include "ui/NCheckBox.h"

#include "image/DrawPrimitives.h"
#include "ui/NSkin.h"
#include "ui/SkinDrawingSupport.h"

namespace
{
constexpr UINT_PTR kFadeTimer = 1;

// Disabled, or hot while the cursor lies inside the window.
UINT PointerState(HWND window)
{
    // Disabled takes precedence: such a control is not reported as hot, even with the cursor over
    // it.
    if (!IsWindowEnabled(window))
        return ODS_DISABLED;
    POINT cursor{};
    RECT area{};
    // The cursor and the window rectangle are both in screen coordinates, so nothing is converted.
    // If either call fails, the control counts as not hot.
    return GetCursorPos(&cursor) && GetWindowRect(window, &area) && PtInRect(&area, cursor)
               ? skindraw::kHotState
               : 0u;
}
} // namespace

NCheckBox::NCheckBox() { SuperclassControl(u"Button", u"NCheckBox"); }

// A virtual call in a destructor stops at this class, so NCheckBox's own FreeFont runs here even
// if a subclass overrides it.
NCheckBox::~NCheckBox() { FreeFont(); }

// Clears the style and fade flags along with the state, so SetBold, SetFading, SetHoverBorder and
// the like take effect only when called after creation or attachment. The font handle is left
// alone and stays owned.
void NCheckBox::ResetState()
{
    checked = 0;
    tracking = hovering = 0;
    fading = bold = italic = underline = hoverBorder = 0;
    fadeAlpha = 255;
}

LRESULT NCheckBox::OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message still goes on to NWindow after drawing, and its result is what the caller gets;
    // NGroupBox answers 1 itself instead.
    if (message == WM_DRAWITEM && lParam)
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    return NWindow::OnMessageReflect(message, wParam, lParam);
}

void NCheckBox::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    // Made in code the control is owner-drawn as well, so that it looks like the attached ones
    // and its checked flag is the only state it has.
    createParams.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | BS_OWNERDRAW;
    createParams.lpszClass = u"NCheckBox";
    ResetState();
    SetTextColours(false);
}

// The window first takes the caller's font, then RebuildFont reads it back and replaces it with a
// copy carrying the bold, italic and underline flags. Only that copy is owned and deleted here.
bool NCheckBox::SetFont(HFONT newFont)
{
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(newFont), FALSE);
    RebuildFont();
    return true;
}

bool NCheckBox::AttachDlgCheckBox(int id, NWindow* parent, int state)
{
    const bool attached = AttachDlgItem(id, parent);
    SetButtonStyle(BS_OWNERDRAW);
    ResetState();
    // Has to follow ResetState, which zeroes the flag. Only 1 counts as checked, so
    // BST_INDETERMINATE (2) starts out unchecked.
    checked = state == 1 ? 1 : 0;
    SetTextColours(false);
    return attached;
}

// BM_CLICK makes the button receive a WM_LBUTTONDOWN and WM_LBUTTONUP pair, so a click from code
// flips the flag through WndProc just as the mouse does.
LRESULT NCheckBox::Click() { return SendMessageW(hwnd, BM_CLICK, 0, 0); }
LRESULT NCheckBox::SetButtonStyle(DWORD style) { return SendMessageW(hwnd, BM_SETSTYLE, style, FALSE); }

void NCheckBox::SkinColours(COLORREF colours[4])
{
    colours[0] = SkinColour(u"CheckBoxTextColorDisabled");
    colours[1] = SkinColour(u"CheckBoxTextColorChecked");
    colours[2] = SkinColour(u"CheckBoxTextColorDefault");
    // The hover slot repeats the checked colour; DrawItem of this class does not pass it to the
    // skin.
    colours[3] = colours[1];
}

void NRadioItem::SkinColours(COLORREF colours[4])
{
    colours[0] = SkinColour(u"RadioItemTextColorDisabled");
    colours[1] = SkinColour(u"RadioItemTextColorChecked");
    colours[2] = SkinColour(u"RadioItemTextColorDefault");
    colours[3] = colours[1];
}

void NSwitchBox::SkinColours(COLORREF colours[4])
{
    colours[0] = SkinColour(u"SwitchBoxTextColorDisabled");
    colours[1] = SkinColour(u"SwitchBoxTextColorChecked");
    colours[2] = SkinColour(u"SwitchBoxTextColorDefault");
    colours[3] = SkinColour(u"SwitchBoxTextColorHover");
}

// With custom false the four arguments are ignored and overwritten by the virtual SkinColours,
// which gives each subclass its own set. PreCreate may call this before there is a window, hence
// the check before the immediate repaint.
void NCheckBox::SetTextColours(bool custom, COLORREF disabled, COLORREF checkedText, COLORREF normal, COLORREF hover)
{
    COLORREF colours[4] = {disabled, checkedText, normal, hover};
    if (!custom)
        SkinColours(colours);
    disabledColour = colours[0];
    checkedColour = colours[1];
    defaultColour = colours[2];
    hoverColour = colours[3];
    if (GetHwnd())
    {
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
    }
}

void NCheckBox::SetBold(bool on)
{
    bold = on ? 1 : 0;
    RebuildFont();
}

void NCheckBox::SetItalic(bool on)
{
    italic = on ? 1 : 0;
    RebuildFont();
}

void NCheckBox::SetUnderline(bool on)
{
    underline = on ? 1 : 0;
    RebuildFont();
}

void NCheckBox::SetFading(bool on) { fading = on ? 1 : 0; }
// Read only by NSwitchBox::DrawItem, and shown at the next paint since nothing is invalidated
// here.
void NCheckBox::SetHoverBorder(bool on) { hoverBorder = on ? 1 : 0; }

void NCheckBox::FreeFont()
{
    if (font)
        DeleteObject(font);
    font = nullptr;
}

// Derives the new font from the one the window uses now, so face and size carry over while the
// three flags decide the rest. The weight is forced to 700 or 400: a 600 font becomes 400 when
// bold is off. Without a window or a readable font nothing changes and 0 is returned.
LRESULT NCheckBox::RebuildFont()
{
    HFONT current = GetHwnd() ? GetFont() : nullptr;
    LOGFONTW logFont{};
    if (!current || !GetObjectW(current, sizeof(logFont), &logFont))
        return 0;
    logFont.lfItalic = italic == 1 ? 1 : 0;
    logFont.lfUnderline = underline == 1 ? 1 : 0;
    logFont.lfWeight = bold ? 700 : 400;
    HFONT made = CreateFontIndirectW(&logFont);
    // The font in use goes only after the window has the new one.
    const LRESULT result = SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(made), FALSE);
    FreeFont();
    font = made;
    return result;
}

// Starts the 250 ms clock that WM_TIMER reads, replacing any fade under way. Without fading,
// fadeAlpha stays as it is and one repaint shows the new state.
void NCheckBox::StartFade()
{
    if (fading)
    {
        fadeStart = GetTickCount();
        KillTimer(hwnd, kFadeTimer);
        SetTimer(hwnd, kFadeTimer, 10, nullptr);
    }
    else
        InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT NCheckBox::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_SETFOCUS:
        fadeAlpha = 255;
        InvalidateRect(window, nullptr, TRUE);
        break;
    // Answered here so that the background is not filled before DrawItem paints, which would
    // flicker.
    case WM_ERASEBKGND: return 0;
    case WM_TIMER:
        if (wParam == kFadeTimer)
        {
            // Maps 250 ms to the range 0 to 255: after 125 ms the level is 125 * 255 / 250 = 127.
            // The unsigned difference stays right when the tick count wraps to 0.
            const DWORD level = (GetTickCount() - fadeStart) * 255u / 250u;
            fadeAlpha = level >= 255 ? 255 : static_cast<int>(level);
            InvalidateRect(window, nullptr, FALSE);
            if (fadeAlpha == 255)
                KillTimer(window, kFadeTimer);
        }
        break;
    case WM_DESTROY: KillTimer(window, kFadeTimer); break;
    case WM_MOUSEMOVE:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        // Hover tracking is requested once per visit. WM_MOUSELEAVE clears the flag so that the
        // next entry asks again, and a failed request is retried on the next move.
        if (!tracking)
            tracking = skindraw::TrackHover(window) ? 1 : 0;
        break;
    case WM_LBUTTONDOWN: pressed = 1; break;
    case WM_LBUTTONUP:
        // Only a press that began on the control and ends on it flips it.
        if (pressed)
        {
            // The coordinates are signed, because a drag can end left of or above the control:
            // 0xFFFB has to read as -5, not 65531.
            POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            RECT client{};
            GetClientRect(window, &client);
            if (PtInRect(&client, at))
                checked = checked ? 0 : 1;
        }
        pressed = 0;
        break;
    case WM_LBUTTONDBLCLK:
        checked = checked ? 0 : 1;
        pressed = 1;
        break;
    case WM_CAPTURECHANGED:
        // Another window taking the mouse capture abandons the press, so a later button release
        // does not flip the control.
        if (reinterpret_cast<HWND>(lParam) != window)
            pressed = 0;
        break;
    case WM_KEYUP:
        // Space flips it too, so that the keyboard can change it.
        if (wParam == VK_SPACE && (SendMessageW(window, BM_GETSTATE, 0, 0) & BST_PUSHED))
            checked = checked ? 0 : 1;
        break;
    case WM_MOUSEHOVER:
        hovering = 1;
        StartFade();
        break;
    case WM_MOUSELEAVE:
        tracking = hovering = 0;
        StartFade();
        break;
    default: break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}

void NCheckBox::DrawItem(DRAWITEMSTRUCT* item)
{
    NSkin* skin = LoadedSkin();
    if (!skin || !item)
        return;
    item->itemState |= PointerState(item->hwndItem);
    // An owner-drawn button has no check state of its own, so the skin learns of it only through
    // this bit.
    if (checked)
        item->itemState |= ODS_CHECKED;
    skin->DrawSkinCheckBox(item->hwndItem, item->hDC, item->itemState, item->rcItem, disabledColour, checkedColour,
                           defaultColour);
}

NRadioItem::NRadioItem() { SuperclassControl(u"Button", u"NRadioItem"); }

void NRadioItem::DrawItem(DRAWITEMSTRUCT* item)
{
    NSkin* skin = LoadedSkin();
    if (!skin || !item)
        return;
    item->itemState |= PointerState(item->hwndItem);
    if (checked)
        item->itemState |= ODS_CHECKED;
    skin->DrawSkinRadioItem(item->hwndItem, item->hDC, item->itemState, item->rcItem, disabledColour, checkedColour,
                            defaultColour);
}

NSwitchBox::NSwitchBox() { SuperclassControl(u"Button", u"NSwitchBox"); }

void NSwitchBox::DrawItem(DRAWITEMSTRUCT* item)
{
    NSkin* skin = LoadedSkin();
    if (!skin || !item)
        return;
    HWND window = item->hwndItem;
    // During a fade the hot look must come from the blend alone, so the cursor is left out of the
    // shared state. Otherwise both images would be hot and there would be nothing to fade.
    if (!fading || !IsWindowEnabled(window))
        item->itemState |= PointerState(window);
    if (checked)
        item->itemState |= ODS_CHECKED;
    const RECT& rect = item->rcItem;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    NImage normal(w, h, 24, 0);
    if (!skindraw::Usable(normal))
        return;
    NImage hot, result;
    hot.CopyFrom(normal);
    result.CopyFrom(normal);
    skin->DrawSkinSwitchBox(window, normal.dc, item->itemState, rect, disabledColour, checkedColour, defaultColour,
                            hoverColour);
    skin->DrawSkinSwitchBox(window, hot.dc, item->itemState | skindraw::kHotState, rect, disabledColour,
                            checkedColour, defaultColour, hoverColour);
    if (hoverBorder)
        DrawRectOutlineDC(hot.dc, 0, 0, w, h, 1, hoverColour);
    // The image being left lies underneath and the one being entered is blended over it: normal to
    // hot on entry, hot to normal on leaving. At a fadeAlpha of 255 the upper one is all that
    // shows.
    const NImage& under = hovering ? normal : hot;
    const NImage& over = hovering ? hot : normal;
    BitBlt(result.dc, 0, 0, w, h, under.dc, 0, 0, SRCCOPY);
    AlphaBlend(result.dc, 0, 0, w, h, over.dc, 0, 0, w, h, skindraw::Blend(fadeAlpha, false));
    // Everything is composed off screen and copied once, so the intermediate layers never flash.
    BitBlt(item->hDC, 0, 0, w, h, result.dc, 0, 0, SRCCOPY);
}

namespace
{
constexpr DWORD kGroupStyle = WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | BS_OWNERDRAW;
}

NGroupBox::NGroupBox() { SuperclassControl(u"Button", u"NGroupBox"); }
NGroupBox::~NGroupBox() = default;

bool NGroupBox::AttachDlgItem(int id, NWindow* parent)
{
    const bool attached = NWindow::AttachDlgItem(id, parent);
    if (!attached)
        return false;
    // Replaces the whole style word, so whatever styles the dialog template gave the box are
    // dropped.
    SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(kGroupStyle));
    SetWindowLongW(hwnd, GWL_EXSTYLE, WS_EX_TRANSPARENT);
    // At the bottom of the z-order, WS_CLIPSIBLINGS keeps the frame from painting over the
    // controls placed inside it.
    SetWindowPos(hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}

LRESULT NGroupBox::OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWITEM && lParam)
    {
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return 1;
    }
    return NWindow::OnMessageReflect(message, wParam, lParam);
}

void NGroupBox::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    createParams.style = kGroupStyle;
    createParams.dwExStyle = WS_EX_TRANSPARENT;
    createParams.lpszClass = u"NGroupBox";
}

LRESULT NGroupBox::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A wParam up to 0xFFFF has notification code 0, as BN_CLICKED and menu commands do; those end
    // here, and only other codes reach NWindow.
    return wParam > 0xFFFF ? NWindow::OnCommand(wParam, lParam) : 0;
}

LRESULT NGroupBox::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
        return 0;
    return NWindow::WndProc(window, message, wParam, lParam);
}

void NGroupBox::DrawItem(DRAWITEMSTRUCT* item)
{
    NSkin* skin = CurrentSkin();
    if (skin && item)
        skin->DrawSkinGroupBox(item->hwndItem, item->hDC, item->rcItem);
}
