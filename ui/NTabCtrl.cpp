/*
 * Wraps the native tab control, which stays the owner of the tabs, the selection and the layout.
 * Operations become messages sent to it, and notifications reflected by the parent are routed to
 * virtual handlers that do nothing here. The skinned class keeps only pictures, fonts and mouse
 * state; its Paint queries the control afresh for each tab. LoadTabImages chooses between picture
 * and colour drawing, while RebuildFonts derives the three fonts from the control's current one
 * and needs a window.
 */
#include "ui/NTabCtrl.h"

#include "image/DrawPrimitives.h"
#include "image/NImageAlpha.h"
#include "ui/NToolBar.h"
#include "ui/NWinApp.h"
#include "ui/SkinDrawingSupport.h"

NTabCtrl::NTabCtrl() { SuperclassControl(WC_TABCONTROLW, u"NTabCtrl"); }
NTabCtrl::~NTabCtrl() = default;

void NTabCtrl::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    createParams.style = static_cast<LONG>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    createParams.lpszClass = u"NTabCtrl";
}

LRESULT NTabCtrl::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return NWindow::WndProc(window, message, wParam, lParam);
}

LRESULT NTabCtrl::OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWITEM)
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    return NWindow::OnMessageReflect(message, wParam, lParam);
}

// Covers the item with the window colour and draws no text; a derived class overrides this to show
// more.
void NTabCtrl::DrawItem(DRAWITEMSTRUCT* item)
{
    if (!item)
        return;
    HBRUSH brush = CreateSolidBrush(SkinColour(u"AppWindowBackColor"));
    FillRect(item->hDC, &item->rcItem, brush);
    DeleteObject(brush);
}

// The six codes listed end in their handlers, whose result is returned as it is; the base class
// sees only the remaining ones.
LRESULT NTabCtrl::OnNotifyReflect(WPARAM wParam, LPARAM lParam)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return 0;
    switch (header->code)
    {
    case TCN_GETOBJECT: return OnGetObject(header);
    case TCN_KEYDOWN: return OnKeyDown(header);
    case TCN_SELCHANGE: return OnSelChange(header);
    case TCN_SELCHANGING: return OnSelChanging(header);
    case TCN_FOCUSCHANGE: return OnFocusChange(header);
    case static_cast<UINT>(NM_CLICK): return OnClick(header);
    default: return NWindow::OnNotifyReflect(wParam, lParam);
    }
}

// With larger set, a display area is turned into the window rectangle that surrounds it; otherwise
// a window rectangle is reduced to its display area. The rectangle is changed in place.
LRESULT NTabCtrl::AdjustRect(bool larger, RECT* rect)
{
    return Send(TCM_ADJUSTRECT, larger ? TRUE : FALSE, reinterpret_cast<LPARAM>(rect));
}
LRESULT NTabCtrl::DeleteAllItems() { return Send(TCM_DELETEALLITEMS, 0, 0); }
LRESULT NTabCtrl::DeleteItem(int index) { return Send(TCM_DELETEITEM, static_cast<WPARAM>(index), 0); }
LRESULT NTabCtrl::DeselectAll(bool excludeFocus) { return Send(TCM_DESELECTALL, excludeFocus ? TRUE : FALSE, 0); }
LRESULT NTabCtrl::GetCurFocus() { return Send(TCM_GETCURFOCUS, 0, 0); }
// Gives -1 when no tab is selected, which matches no index in Paint's loop.
LRESULT NTabCtrl::GetCurSel() { return Send(TCM_GETCURSEL, 0, 0); }
LRESULT NTabCtrl::GetExtendedStyle() { return Send(TCM_GETEXTENDEDSTYLE, 0, 0); }
LRESULT NTabCtrl::GetImageList() { return Send(TCM_GETIMAGELIST, 0, 0); }
LRESULT NTabCtrl::GetItem(int index, TCITEMW* item)
{
    return Send(TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item));
}

// Returns 1 whether or not the tab exists. Texts are cut to 259 characters, as the last of the 260
// places is kept for the terminator.
LRESULT NTabCtrl::GetItemText(int index, NString& text)
{
    // Cleared first, so that a tab that does not exist reads as an empty text.
    WCHAR buffer[260] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 260;
    GetItem(index, &item);
    buffer[259] = 0;
    text = NString(buffer);
    return 1;
}

LRESULT NTabCtrl::GetItemCount() { return Send(TCM_GETITEMCOUNT, 0, 0); }
LRESULT NTabCtrl::GetItemRect(int index, RECT* rect)
{
    return Send(TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect));
}
LRESULT NTabCtrl::GetRowCount() { return Send(TCM_GETROWCOUNT, 0, 0); }
LRESULT NTabCtrl::GetToolTips() { return Send(TCM_GETTOOLTIPS, 0, 0); }
LRESULT NTabCtrl::GetUnicodeFormat() { return Send(CCM_GETUNICODEFORMAT, 0, 0); }
LRESULT NTabCtrl::HighlightItem(int index, bool on)
{
    return Send(TCM_HIGHLIGHTITEM, static_cast<WPARAM>(index), MAKELPARAM(on ? 1 : 0, 0));
}
LRESULT NTabCtrl::HitTest(TCHITTESTINFO* info) { return Send(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(info)); }
LRESULT NTabCtrl::InsertItem(int index, const TCITEMW* item)
{
    return Send(TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item));
}
LRESULT NTabCtrl::RemoveImage(int image) { return Send(TCM_REMOVEIMAGE, static_cast<WPARAM>(image), 0); }
// Without the button style, moving the focus also changes the selection and raises the selection
// notifications.
LRESULT NTabCtrl::SetCurFocus(int index) { return Send(TCM_SETCURFOCUS, static_cast<WPARAM>(index), 0); }
// The control sends no TCN_SELCHANGE for this message, so OnSelChange does not run; a caller that
// switches tabs this way must update its page itself.
LRESULT NTabCtrl::SetCurSel(int index) { return Send(TCM_SETCURSEL, static_cast<WPARAM>(index), 0); }
// The zero mask in wParam makes the value replace the whole set of extended styles, not just the
// bits given.
LRESULT NTabCtrl::SetExtendedStyle(DWORD styles) { return Send(TCM_SETEXTENDEDSTYLE, 0, styles); }
// Returns the previous list. The control does not destroy its image list, so the caller still has
// to.
LRESULT NTabCtrl::SetImageList(HIMAGELIST list) { return Send(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list)); }
LRESULT NTabCtrl::SetItem(int index, const TCITEMW* item)
{
    return Send(TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item));
}
// The control accepts this only while it holds no tabs.
LRESULT NTabCtrl::SetItemExtra(int bytes) { return Send(TCM_SETITEMEXTRA, static_cast<WPARAM>(bytes), 0); }
// Both sizes travel in one LPARAM, 16 bits each.
LRESULT NTabCtrl::SetItemSize(int width, int height) { return Send(TCM_SETITEMSIZE, 0, MAKELPARAM(width, height)); }
LRESULT NTabCtrl::SetMinTabWidth(int width) { return Send(TCM_SETMINTABWIDTH, 0, width); }
LRESULT NTabCtrl::SetPadding(int horizontal, int vertical)
{
    return Send(TCM_SETPADDING, 0, MAKELPARAM(horizontal, vertical));
}
LRESULT NTabCtrl::SetToolTips(HWND tips) { return Send(TCM_SETTOOLTIPS, reinterpret_cast<WPARAM>(tips), 0); }
LRESULT NTabCtrl::SetUnicodeFormat(bool on) { return Send(CCM_SETUNICODEFORMAT, on ? TRUE : FALSE, 0); }
LRESULT NTabCtrl::OnGetObject(NMHDR*) { return 0; }
LRESULT NTabCtrl::OnKeyDown(NMHDR*) { return 0; }
LRESULT NTabCtrl::OnSelChange(NMHDR*) { return 0; }
// Zero lets the change go ahead; in the tab-control protocol a TRUE answer refuses it.
LRESULT NTabCtrl::OnSelChanging(NMHDR*) { return 0; }
LRESULT NTabCtrl::OnFocusChange(NMHDR*) { return 0; }
LRESULT NTabCtrl::OnClick(NMHDR*) { return 0; }

NTabCtrlSkinned::NTabCtrlSkinned() = default;
NTabCtrlSkinned::~NTabCtrlSkinned() { FreeFonts(); }

// Can be called again for another skin: each picture is destroyed before its load, so one that
// fails to load stays invalid instead of keeping the old image. The prefix "Tab" asks for
// "TabDefault", "TabHover" and so on.
void NTabCtrlSkinned::LoadTabImages(const WCHAR* prefix)
{
    NSkin* skin = CurrentSkin();
    const std::u16string base = prefix ? prefix : u"";
    auto load = [&](NImage& picture, const char16_t* state)
    {
        picture.Destroy();
        // AlphaBlend with per-pixel alpha expects colours already multiplied by their alpha, and
        // Paint blends 32-bit pictures that way.
        if (skin && skin->LoadSkinImage(picture, (base + state).c_str(), false))
            picture.PremultiplyAlpha();
    };
    load(normalPicture, u"Default");
    load(hoverPicture, u"Hover");
    load(selectedPicture, u"Selected");
    load(backPicture, u"Back");
}

void NTabCtrlSkinned::OnCreate()
{
    NWindow::OnCreate();
    tracking = hovered = 0;
    RebuildFonts();
}

// The fonts go before the base handler runs, while the control can still be told to drop the
// selected one.
void NTabCtrlSkinned::OnDestroy(WPARAM wParam, LPARAM lParam)
{
    tracking = hovered = 0;
    FreeFonts();
    NTabCtrl::OnDestroy(wParam, lParam);
}

// The given font serves as a pattern: the control holds it just long enough for RebuildFonts to
// read it, then receives selectedFont. It is not deleted here and stays the caller's.
bool NTabCtrlSkinned::SetFont(HFONT font)
{
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    RebuildFonts();
    return true;
}

// Derives three fonts from one description, each with its own skin keys. The stock GUI font is the
// base when the control has none, as after FreeFonts has just taken the previous selectedFont from
// it.
void NTabCtrlSkinned::RebuildFonts()
{
    FreeFonts();
    LOGFONTW font{};
    HFONT current = GetFont();
    if (!current)
        current = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    GetObjectW(current, sizeof(font), &font);
    font.lfQuality = CLEARTYPE_QUALITY;
    normalFont = MakeFlaggedFont(font, u"BrowserTabCtrlFontBold", u"BrowserTabCtrlFontItalic",
                                 u"BrowserTabCtrlFontUnderline");
    hoverFont = MakeFlaggedFont(font, u"BrowserTabCtrlFontHoverBold", u"BrowserTabCtrlFontHoverItalic",
                                u"BrowserTabCtrlFontHoverUnderline");
    selectedFont = MakeFlaggedFont(font, u"BrowserTabCtrlFontSelectedBold", u"BrowserTabCtrlFontSelectedItalic",
                                   u"BrowserTabCtrlFontSelectedUnderline");
    // The control lays out its tabs with the font it holds, so they are measured for the selected
    // look.
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(selectedFont), FALSE);
}

// The comparison with GetFont leaves a font set by someone else in place, as happens when SetFont
// has just sent a new one. Handles are nulled, so repeated calls do no harm.
void NTabCtrlSkinned::FreeFonts()
{
    // The control drops its font first, so that it never holds a deleted one.
    if (selectedFont && hwnd && IsWindow(hwnd) && GetFont() == selectedFont)
        SendMessageW(hwnd, WM_SETFONT, 0, FALSE);
    for (HFONT* f : {&normalFont, &hoverFont, &selectedFont})
        if (*f)
        {
            DeleteObject(*f);
            *f = nullptr;
        }
}

void NTabCtrlSkinned::Paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC target = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    const int width = client.right, height = client.bottom;
    if (!target || width <= 0 || height <= 0)
    {
        EndPaint(window, &ps);
        return;
    }
    NImage buffer(width, height, 32, SkinColour(u"AppWindowBackColor"));
    HDC dc = buffer.dc;
    // The default picture alone decides the mode. If another one is missing, blend skips it and
    // that part is left without a picture.
    const bool pictures = normalPicture.valid != 0;
    auto blend = [dc](const NImage& picture, int x, int y, int w, int h)
    {
        // Only 32-bit pictures have an alpha channel to blend by; others are drawn opaque.
        if (picture.valid)
            AlphaBlendImageStretched(dc, x, y, w, h, picture, 255, picture.bitCount == 32 ? AC_SRC_ALPHA : 0);
    };
    if (pictures)
        blend(backPicture, 0, 0, width, height);
    else
        DrawGradientRect(dc, 0, 0, width, height, SkinColour(u"BrowserTabCtrlGradientLeftColor"),
                         SkinColour(u"BrowserTabCtrlGradientRightColor"), 2);
    // The hot tab is found from the cursor's position at paint time, not from the hovered flag,
    // which is why each mouse move must repaint.
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(window, &cursor);
    SetBkMode(dc, TRANSPARENT);
    auto images = reinterpret_cast<HIMAGELIST>(GetImageList());
    for (int i = 0; i < GetItemCount(); ++i)
    {
        RECT r{};
        GetItemRect(i, &r);
        // PtInRect leaves out the right and bottom edges, so of two tabs at 0 to 50 and 50 to 100,
        // x = 50 hits only the second.
        const bool hot = PtInRect(&r, cursor) != 0;
        const bool selected = i == GetCurSel();
        // For the background the selected state wins over hover; pictures fill the full height of
        // the strip, not just the tab's rectangle.
        if (pictures)
            blend(selected ? selectedPicture : hot ? hoverPicture : normalPicture, r.left, 0, r.right - r.left, height);
        else if (selected || hot)
        {
            DrawRoundRectOutlineDC(dc, r.left, r.top, r.right, r.bottom + 2, 1,
                                   SkinColour(u"BrowserTabCtrlSelectedBorderColor"), 5);
            // One pixel inside the outline on the left, top and right, so that the border drawn
            // before stays visible.
            FillRoundRectDC(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom + 2,
                            SkinColour(selected ? u"BrowserTabCtrlSelectedColor" : u"BrowserTabCtrlHoverColor"), 5);
        }
        else
            DrawRoundRectOutlineDC(dc, r.left, r.top, r.right, r.bottom + 2, 1,
                                   SkinColour(u"BrowserTabCtrlBorderColor"), 5);
        r.left += 2;
        // The icon takes its width from the text area: on a tab from 0 to 100 with 16-pixel icons,
        // the text is centred between 18 and 100. A tab from 2 to 24 puts a 16-pixel icon at 2 +
        // (22 - 16) / 2 = 5.
        if (images)
        {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(images, &cx, &cy);
            // Tab i shows image i, whatever its own record names.
            ImageList_Draw(images, i, dc, r.left, r.top + (r.bottom - r.top - cy) / 2, ILD_TRANSPARENT);
            r.left += cx;
        }
        // Here hover wins over selected, the reverse of the background, so a selected tab under
        // the mouse has the selected shape with hover text.
        HGDIOBJ old;
        if (hot)
            old = SelectObject(dc, hoverFont), SetTextColor(dc, SkinColour(u"BrowserTabCtrlTextHoverColor"));
        else if (selected)
            old = SelectObject(dc, selectedFont), SetTextColor(dc, SkinColour(u"BrowserTabCtrlTextSelectedColor"));
        else
            old = SelectObject(dc, normalFont), SetTextColor(dc, SkinColour(u"BrowserTabCtrlTextColor"));
        NString text;
        GetItemText(i, text);
        // DT_NOPREFIX shows an ampersand in a tab's text as it is, not as an underline.
        DrawTextW(dc, text, -1, &r, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
        SelectObject(dc, old);
    }
    buffer.Blit(target, 0, 0, SRCCOPY);
    EndPaint(window, &ps);
}

LRESULT NTabCtrlSkinned::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    // The message still goes on to the base class. BeginPaint in Paint has already validated the
    // window, so a later BeginPaint gets an empty region to draw in.
    case WM_PAINT: Paint(window); break;
    case WM_MOUSEMOVE:
        InvalidateRect(window, nullptr, TRUE);
        // Mouse tracking is used up once the leave message arrives, so it is requested once per
        // visit. A failed request leaves the flag at 0 and the next move tries again.
        if (!tracking)
            tracking = skindraw::TrackHover(window) ? 1 : 0;
        break;
    case WM_MOUSEHOVER:
        hovered = 1;
        InvalidateRect(window, nullptr, TRUE);
        break;
    case WM_MOUSELEAVE:
        // Clearing tracking lets the next move ask again; the repaint removes the hover look, as
        // the cursor is now outside.
        tracking = hovered = 0;
        InvalidateRect(window, nullptr, TRUE);
        break;
    default: break;
    }
    return NTabCtrl::WndProc(window, message, wParam, lParam);
}
