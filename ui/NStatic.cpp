/*
 * Implements a plain label, a hyperlink, a menu label and a menu item on top of the system's
 * Static class. A reflected WM_CTLCOLORSTATIC goes to ColourLabel, which sets the text colour and
 * supplies the background. The plain label remakes one font from the window's current font and its
 * style flags, while the link and the menu label keep two and swap them through the shared hover
 * helpers. The menu item takes its fonts from the skin, paints itself from the state its mouse
 * messages leave behind, and on a click posts its command and ends the parent dialog.
 */
#include "ui/NStatic.h"

#include "base/LanguageChoice.h"
#include "base/NLogMessage.h"
#include "image/DrawPrimitives.h"
#include "image/NImage.h"
#include "ui/DpiHelpers.h"
#include "ui/NDialog.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
#include "ui/NToolTip.h"
#include "ui/SkinDrawingSupport.h"
#include "platform/shell/ShellExecute.h"

#include <algorithm>

namespace
{
// Cursors loaded with a null instance are shared system ones, which is why their holders just drop
// the handle and do not destroy it.
HCURSOR HandCursor()
{
    HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    return hand ? hand : LoadCursorW(nullptr, IDC_ARROW);
}

// WM_GETFONT returns null while a control uses the system font. That case, a null window and a
// failed GetObjectW all give false.
bool CurrentLogFont(HWND window, LOGFONTW& font)
{
    HFONT current = window ? reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)) : nullptr;
    return current && GetObjectW(current, sizeof(font), &font) != 0;
}

void DeleteFont(HFONT& font)
{
    if (font)
        DeleteObject(font);
    font = nullptr;
}

// A hover label's dialog item: its own set-up, then the notifications that hovering needs.
bool AttachHoverItem(NWindow& label, int id, NWindow* parent)
{
    // The qualified call goes past NStatic::AttachDlgItem, so the style flags and the custom
    // colour are not reset on this path.
    if (!label.NWindow::AttachDlgItem(id, parent))
        return false;
    label.OnCreate();
    // Without SS_NOTIFY a Static control is transparent to hit testing and gets no mouse messages,
    // so neither hovering nor clicking would work.
    label.ModifyStyle(0, SS_NOTIFY);
    return true;
}

// A hover label's two fonts made anew from the face given (none: no font), the one for the
// current state given to the window; the current font may be an old one, so the old ones go last.
void ReplaceHoverFonts(HWND window, LOGFONTW* font, bool hovered, HFONT& normal, HFONT& hover)
{
    HFONT oldNormal = normal, oldHover = hover;
    normal = hover = nullptr;
    if (font)
    {
        normal = CreateFontIndirectW(font);
        // The hover font is the normal one underlined. The caller's structure is changed too and
        // keeps the underline on return.
        font->lfUnderline = 1;
        hover = CreateFontIndirectW(font);
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(hovered ? hover : normal), FALSE);
    }
    DeleteFont(oldNormal);
    DeleteFont(oldHover);
}

// The mouse messages of a hover label: the hover font while the pointer rests on it, the normal
// one when it leaves. False for any other message.
bool HoverMessage(HWND window, UINT message, BYTE& tracking, BYTE& hovered, HCURSOR cursor, HFONT normal, HFONT hover,
                  BOOL erase)
{
    switch (message)
    {
    case WM_MOUSEMOVE:
        // Asks for tracking once per visit of the pointer; WM_MOUSELEAVE clears the flag. A failed
        // request leaves it 0, so the next move tries again.
        if (!tracking)
            tracking = skindraw::TrackHover(window) ? 1 : 0;
        return true;
    case WM_MOUSEHOVER:
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(hover), FALSE);
        ::SetCursor(cursor);
        hovered = 1;
        InvalidateRect(window, nullptr, erase);
        return true;
    case WM_MOUSELEAVE:
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(normal), FALSE);
        tracking = hovered = 0;
        InvalidateRect(window, nullptr, erase);
        return true;
    default: return false;
    }
}
} // namespace

// ---- NStatic

NStatic::NStatic() { SuperclassControl(u"Static", u"NStatic"); }

// Only the font made by RebuildFonts is owned here; one passed to SetFont stays the caller's.
NStatic::~NStatic() { DeleteFont(ownFont); }

void NStatic::PreCreate(CREATESTRUCTW& cs)
{
    // The style and class set by the base are overwritten below. Derived classes likewise call
    // this method first and then put in their own class name.
    NWindow::PreCreate(cs);
    createParams.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | SS_NOTIFY;
    createParams.lpszClass = u"NStatic";
    bold = italic = underline = 0;
    customColourSet = 0;
}

bool NStatic::AttachDlgItem(int id, NWindow* parent)
{
    const bool attached = NWindow::AttachDlgItem(id, parent);
    bold = italic = underline = 0;
    customColourSet = 0;
    if (attached)
        ModifyStyle(0, SS_NOTIFY);
    return attached;
}

// For a plain label the font given supplies face and size only: RebuildFonts reads it back and
// replaces it with a copy whose weight, slant and underline follow the flags. A bold font given
// while bold is 0 shows at weight 400.
bool NStatic::SetFont(HFONT font)
{
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    RebuildFonts();
    return true;
}

// Only stores the colour; the window is not invalidated, so the change shows at its next paint.
void NStatic::SetTextColor(COLORREF colour)
{
    customColour = colour;
    customColourSet = 1;
}

void NStatic::SetBold(bool on)
{
    bold = on ? 1 : 0;
    RebuildFonts();
}

void NStatic::SetItalic(bool on)
{
    italic = on ? 1 : 0;
    RebuildFonts();
}

void NStatic::SetUnderline(bool on)
{
    underline = on ? 1 : 0;
    RebuildFonts();
}

// Starts from the font the window uses now, which may be ownFont itself, so its description is
// read before anything is deleted. With no font to start from, nothing changes and the flags wait
// for the next call.
LRESULT NStatic::RebuildFonts()
{
    LOGFONTW font{};
    if (!CurrentLogFont(hwnd, font))
        return 0;
    font.lfUnderline = underline == 1 ? 1 : 0;
    font.lfItalic = italic == 1 ? 1 : 0;
    font.lfWeight = bold ? 700 : 400;
    FreeFonts();
    HFONT made = CreateFontIndirectW(&font);
    // The font in use goes only after the window has the new one.
    const LRESULT result = SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(made), FALSE);
    DeleteFont(ownFont);
    ownFont = made;
    return result;
}

void NStatic::FreeFonts() {}

void NStatic::DrawItem(DRAWITEMSTRUCT*) {}

COLORREF NStatic::TextColour() { return customColourSet ? customColour : SkinColour(u"AppStaticTextColor"); }

HBRUSH NStatic::ColourLabel(HDC dc)
{
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, TextColour());
    HWND parent = GetParent(hwnd);
    WCHAR cls[16] = {};
    if (parent)
        GetClassNameW(parent, cls, 16);
    NWinApp* app = NGetWinApp();
    // The picture is used only if the parent is a standard dialog (class "#32770") whose window
    // object is known to the application and is an NDialog with a background image. Otherwise the
    // plain brush at the end serves.
    if (CompareTextNoCase(cls, u"#32770") == 0 && app)
        if (NWindow* owner = app->LookupWindow(parent); owner && owner->HasBackgroundImage())
            if (auto* dialog = dynamic_cast<NDialog*>(owner))
            {
                RECT client{};
                GetClientRect(hwnd, &client);
                POINT origin{0, 0};
                // The label's corner in the parent is used as its place in the picture, so a label
                // at (30, 12) copies from (30, 12). The hollow brush returned then keeps the copy
                // from being painted over.
                MapWindowPoints(hwnd, parent, &origin, 1);
                dialog->GetBackgroundImage()->StretchBlitRect(dc, 0, 0, client.right, client.bottom, origin.x,
                                                              origin.y, client.right, client.bottom, SRCCOPY);
                return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
            }
    NSkin* skin = CurrentSkin();
    return skin ? skin->backBrush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

LRESULT NStatic::OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CTLCOLORSTATIC)
        return reinterpret_cast<LRESULT>(ColourLabel(reinterpret_cast<HDC>(wParam)));
    if (message == WM_DRAWITEM && lParam)
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    return NWindow::OnMessageReflect(message, wParam, lParam);
}

LRESULT NStatic::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return NWindow::WndProc(window, message, wParam, lParam);
}

// STM_SETIMAGE returns the handle of the previous image, which is passed on so that the caller can
// release it. The same holds for the three setters below.
LRESULT NStatic::SetBitmap(HBITMAP bitmap)
{
    return SendMessageW(hwnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
}
LRESULT NStatic::SetIcon(HICON icon) { return SendMessageW(hwnd, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)); }
LRESULT NStatic::SetCursor(HCURSOR cursor)
{
    return SendMessageW(hwnd, STM_SETIMAGE, IMAGE_CURSOR, reinterpret_cast<LPARAM>(cursor));
}
LRESULT NStatic::SetEnhMetaFile(HENHMETAFILE metafile)
{
    return SendMessageW(hwnd, STM_SETIMAGE, IMAGE_ENHMETAFILE, reinterpret_cast<LPARAM>(metafile));
}
LRESULT NStatic::GetBitmap() { return SendMessageW(hwnd, STM_GETIMAGE, IMAGE_BITMAP, 0); }
LRESULT NStatic::GetIcon() { return SendMessageW(hwnd, STM_GETIMAGE, IMAGE_ICON, 0); }
LRESULT NStatic::GetCursor() { return SendMessageW(hwnd, STM_GETIMAGE, IMAGE_CURSOR, 0); }
LRESULT NStatic::GetEnhMetaFile() { return SendMessageW(hwnd, STM_GETIMAGE, IMAGE_ENHMETAFILE, 0); }

// ---- NHyperLink

NHyperLink::NHyperLink() { SuperclassControl(u"Static", u"NHyperLink"); }

// Inside a destructor an override of a derived class is no longer reachable, and the qualified
// name says so. NStatic's destructor runs next and deletes ownFont.
NHyperLink::~NHyperLink() { NHyperLink::FreeFonts(); }

void NHyperLink::PreCreate(CREATESTRUCTW& cs)
{
    NStatic::PreCreate(cs);
    createParams.lpszClass = u"NHyperLink";
}

bool NHyperLink::AttachDlgItem(int id, NWindow* parent) { return AttachHoverItem(*this, id, parent); }

void NHyperLink::OnCreate()
{
    tracking = hovered = visited = 0;
    cursor = nullptr;
    // The caption, up to 260 characters, serves as the address until SetUrl gives another one.
    WCHAR text[261] = {};
    GetWindowTextW(hwnd, text, 261);
    target = text;
    RebuildFonts();
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(normalFont), FALSE);
}

bool NHyperLink::SetFont(HFONT font) { return NStatic::SetFont(font); }

void NHyperLink::FreeFonts()
{
    cursor = nullptr;
    DeleteFont(hoverFont);
    DeleteFont(normalFont);
}

LRESULT NHyperLink::RebuildFonts()
{
    LOGFONTW font{};
    const bool have = CurrentLogFont(hwnd, font);
    font.lfQuality = CLEARTYPE_QUALITY;
    ReplaceHoverFonts(hwnd, have ? &font : nullptr, hovered, normalFont, hoverFont);
    cursor = HandCursor();
    return 0;
}

// Leaves the caption and the visited state as they are. Null becomes an empty target, which
// OpenLink refuses.
void NHyperLink::SetUrl(const WCHAR* newTarget) { target = newTarget ? newTarget : u""; }

bool NHyperLink::IsWebAddress(const WCHAR* text)
{
    if (!text)
        return false;
    // Ignores the case of the text: adding 32 turns 'H' (72) into 'h' (104). A short text fails at
    // its terminator, so nothing past its end is read, and the offsets 8 and 7 below are used only
    // after a full match.
    auto startsWith = [&](const char* prefix) {
        for (int i = 0; prefix[i]; ++i)
        {
            WCHAR c = text[i];
            if (c >= u'A' && c <= u'Z')
                c = static_cast<WCHAR>(c + 32);
            if (c != static_cast<WCHAR>(prefix[i]))
                return false;
        }
        return true;
    };
    const WCHAR* rest = startsWith("https://") ? text + 8 : startsWith("http://") ? text + 7 : nullptr;
    // Something must follow the scheme: an empty rest or a third slash is refused.
    if (!rest || !rest[0] || rest[0] == u'/')
        return false;
    for (const WCHAR* c = text; *c; ++c)
        if (*c <= 32 || *c == 127)
            return false; // no spaces or control characters inside an address
    return true;
}

// ShellExecuteW would also start programs and open files, so only http and https addresses are
// passed to it.
bool NHyperLink::OpenLink()
{
    const WCHAR* address = target.IsEmpty() ? u"" : static_cast<const WCHAR*>(target);
    if (!IsWebAddress(address))
    {
        WriteNLogMessage(u"Link not opened, not a web address: %s", address);
        return false;
    }
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, address, nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success by a value above 32; lower values are error codes.
    return result > 32;
}

COLORREF NHyperLink::TextColour()
{
    return SkinColour(visited ? u"AppHyperLinkVisitedTextColor" : u"AppHyperLinkTextColor");
}

LRESULT NHyperLink::OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam)
{
    return NStatic::OnMessageReflect(message, wParam, lParam);
}

LRESULT NHyperLink::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (HoverMessage(window, message, tracking, hovered, cursor, normalFont, hoverFont, TRUE))
        return 1;
    switch (message)
    {
    // Returning 1 ends the handling here, since the default would put the class cursor back.
    case WM_SETCURSOR:
        ::SetCursor(cursor);
        InvalidateRect(window, nullptr, TRUE);
        return 1;
    case WM_KEYUP:
        if (wParam != VK_SPACE)
            break;
        [[fallthrough]];
    case WM_LBUTTONUP:
        if (OpenLink() || IsWebAddress(target.IsEmpty() ? u"" : static_cast<const WCHAR*>(target)))
            visited = 1; // a failed open of a web address still counts as visited
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    default: break;
    }
    return NStatic::WndProc(window, message, wParam, lParam);
}

// ---- NMenuStatic

NMenuStatic::NMenuStatic() { SuperclassControl(u"Static", u"NMenuStatic"); }

NMenuStatic::~NMenuStatic() { NMenuStatic::FreeFonts(); }

void NMenuStatic::PreCreate(CREATESTRUCTW& cs)
{
    NStatic::PreCreate(cs);
    createParams.lpszClass = u"NMenuStatic";
}

bool NMenuStatic::AttachDlgItem(int id, NWindow* parent) { return AttachHoverItem(*this, id, parent); }

void NMenuStatic::OnCreate()
{
    tracking = hovered = 0;
    cursor = nullptr;
    RebuildFonts();
}

bool NMenuStatic::SetFont(HFONT font)
{
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    RebuildFonts();
    RebuildFonts();
    return true;
}

void NMenuStatic::SetBold(bool on) { NStatic::SetBold(on); }

void NMenuStatic::SetItalic(bool on) { NStatic::SetItalic(on); }

void NMenuStatic::SetUnderline(bool on) { NStatic::SetUnderline(on); }

void NMenuStatic::FreeFonts()
{
    cursor = nullptr;
    DeleteFont(hoverFont);
    DeleteFont(normalFont);
}

LRESULT NMenuStatic::RebuildFonts()
{
    LOGFONTW font{};
    const bool have = CurrentLogFont(hwnd, font);
    // The font read back may be the underlined hover font, so the underline is cleared before the
    // normal font is made; ReplaceHoverFonts sets it again for the hover one.
    font.lfUnderline = 0;
    font.lfItalic = italic ? 1 : 0;
    font.lfWeight = bold ? 700 : 400;
    ReplaceHoverFonts(hwnd, have ? &font : nullptr, hovered, normalFont, hoverFont);
    cursor = HandCursor();
    return 0;
}

COLORREF NMenuStatic::TextColour() { return customColourSet ? customColour : SkinColour(u"MenuTitleTextColor"); }

LRESULT NMenuStatic::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (HoverMessage(window, message, tracking, hovered, cursor, normalFont, hoverFont, FALSE))
        return 1;
    switch (message)
    {
    case WM_SETCURSOR: ::SetCursor(cursor); return 1;
    case WM_KEYUP:
        if (wParam != VK_SPACE)
            break;
        return 0;
    case WM_LBUTTONUP: return 0;
    default: break;
    }
    return NStatic::WndProc(window, message, wParam, lParam);
}

// ---- NStaticMenuItem

NStaticMenuItem::NStaticMenuItem() { SuperclassControl(u"Static", u"NStaticMenuItem"); }

NStaticMenuItem::~NStaticMenuItem() { FreeFonts(); }

void NStaticMenuItem::PreCreate(CREATESTRUCTW& cs)
{
    NStatic::PreCreate(cs);
    createParams.lpszClass = u"NStaticMenuItem";
}

bool NStaticMenuItem::AttachDlgItem(int id, NWindow* parent) { return AttachHoverItem(*this, id, parent); }

void NStaticMenuItem::OnCreate()
{
    tracking = hovered = 0;
    cursor = nullptr;
    // Cleared without being destroyed, so an icon has to be assigned after this call, not before
    // it.
    icon = nullptr;
    RebuildFonts();
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(normalFont), FALSE);
}

// Destroys the icon as well, so the item owns the icon it was given. RebuildFonts sets it aside
// first to keep it.
void NStaticMenuItem::FreeFonts()
{
    cursor = nullptr;
    DeleteFont(selectedFont);
    DeleteFont(normalFont);
    if (icon)
        DestroyIcon(icon);
    icon = nullptr;
}

// Unlike the other labels, this one takes the face from the system's menu font and the size and
// style from the skin; the window's current font plays no part.
LRESULT NStaticMenuItem::RebuildFonts()
{
    HICON keptIcon = icon;
    icon = nullptr; // the item's icon outlives a change of fonts
    FreeFonts();
    icon = keptIcon;
    const int size = SkinInt(u"MenuFontSize");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMenuFont;
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    // Converts points to pixels with rounding: 9 points at 96 DPI give (864 + 36) / 72 = 12. The
    // minus sign makes Windows take the value as character height instead of cell height.
    font.lfHeight = -static_cast<LONG>((static_cast<long long>(size) * dpi + 36) / 72);
    font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    // Only the value 1 means bold; a missing key reads as 16 and so gives the normal weight.
    font.lfWeight = SkinInt(u"MenuFontBold") == 1 ? 600 : 400;
    font.lfItalic = static_cast<BYTE>(SkinInt(u"MenuFontItalic"));
    font.lfUnderline = static_cast<BYTE>(SkinInt(u"MenuFontUnderline"));
    normalFont = CreateFontIndirectW(&font);
    font.lfWeight = SkinInt(u"MenuFontSelectedBold") == 1 ? 600 : 400;
    font.lfItalic = static_cast<BYTE>(SkinInt(u"MenuFontSelectedItalic"));
    font.lfUnderline = static_cast<BYTE>(SkinInt(u"MenuFontSelectedUnderline"));
    selectedFont = CreateFontIndirectW(&font);
    cursor = HandCursor();
    return 0;
}

// Does not use HoverMessage, because the window's font is not swapped: the state is only recorded,
// and the repaint lets DrawItem choose font and colours from it.
LRESULT NStaticMenuItem::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_SETCURSOR:
        if (!separator)
            ::SetCursor(cursor);
        return 1;
    case WM_KEYUP:
        if (wParam != VK_SPACE)
            break;
        [[fallthrough]];
    case WM_LBUTTONUP:
        // Posted, so the item does not wait for the target to act before it ends the dialog. The
        // item must be a direct child of that dialog, because its parent is what gets ended, with
        // IDOK as the result.
        PostMessageW(targetWindow, WM_COMMAND, command, 0);
        InvalidateRect(window, nullptr, TRUE);
        ::EndDialog(GetParent(window), IDOK);
        return 0;
    case WM_MOUSEMOVE:
        if (!tracking)
            tracking = skindraw::TrackHover(window) ? 1 : 0;
        return 1;
    case WM_MOUSEHOVER:
        if (!separator)
            ::SetCursor(cursor);
        hovered = 1;
        InvalidateRect(window, nullptr, TRUE);
        return 1;
    case WM_MOUSELEAVE:
        tracking = hovered = 0;
        InvalidateRect(window, nullptr, TRUE);
        return 1;
    default: break;
    }
    return NStatic::WndProc(window, message, wParam, lParam);
}

// Paints from back to front: highlight, border, shortcut, label, image. The DC gets its old font
// and text colour back, as a font still selected into a DC must not be deleted and these belong to
// the item.
void NStaticMenuItem::DrawItem(DRAWITEMSTRUCT* item)
{
    if (!item)
        return;
    HDC dc = item->hDC;
    const RECT r = item->rcItem;
    if (separator)
    {
        // The line is a band two pixels high: a row from 0 to 9 has its middle at 4 and the band
        // from 3 to 5.
        const int middle = (r.top + r.bottom) / 2;
        DrawRectOutlineDC(dc, r.left, middle - 1, r.right, middle + 1, 1, SkinColour(u"MenuBorderColor"));
        return;
    }
    const int column = ScaleByDpi(24);
    // A disabled row under the pointer gets the border below, but neither this gradient nor the
    // selected font.
    if (hovered && !disabled)
        DrawGradientRect(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, SkinColour(u"MenuSelectedColorStart"),
                         SkinColour(u"MenuSelectedColorEnd"), kGradientTopToBottom);
    if (hovered)
        DrawRectOutlineDC(dc, r.left, r.top, r.right, r.bottom, 1, SkinColour(u"MenuSelectedBorderColor"));
    const COLORREF previousColour =
        ::SetTextColor(dc, SkinColour(disabled ? u"MenuTextGrayedColor" : hovered ? u"MenuTextSelectedColor" : u"MenuTextColor"));
    SetBkMode(dc, TRANSPARENT);
    HFONT font = hovered && !disabled ? selectedFont : normalFont;
    HGDIOBJ previousFont = font ? SelectObject(dc, font) : nullptr;
    NWinApp* app = NGetWinApp();
    const bool rtl = app && IsRightToLeftLanguage(app->GetLanguage().code.IsEmpty()
                                                      ? u""
                                                      : static_cast<const WCHAR*>(app->GetLanguage().code));
    // Label and shortcut share this area and keep to opposite edges, which change places for
    // right-to-left languages. In a row from 0 to 200 the shortcut's area ends at 196; right to
    // left, the label then ends at 196 + 10 - 14 = 192, or at 186 without a shortcut.
    RECT area{r.left + column, r.top, r.right, r.bottom};
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOCLIP;
    if (!shortcut.IsEmpty())
    {
        area.right -= 4;
        DrawTextW(dc, shortcut, -1, &area, flags | (rtl ? DT_LEFT : DT_RIGHT));
        if (rtl)
            area.right += 10;
    }
    RECT label = area;
    if (rtl)
        label.right -= 14;
    DrawTextW(dc, text.IsEmpty() ? u"" : static_cast<const WCHAR*>(text), -1, &label, flags | (rtl ? DT_RIGHT : DT_LEFT));
    if (previousFont)
        SelectObject(dc, previousFont);
    // The image cell, centred in the icon column.
    const int margin = ScaleByDpi(2), available = (r.bottom - r.top) - 2 * margin;
    int cell = static_cast<int>(static_cast<float>(std::min(column - 2 * margin, available)) / 48.0f * 48.0f);
    // With a column of 24, margins of 2 and a row 22 high, the smaller of 20 and 18 gives 18. The
    // lower bound keeps a very low row from giving a zero or negative size.
    cell = std::clamp(cell, 1, 48);
    const int x = r.left + (column - cell) / 2, y = r.top + ((r.bottom - r.top) - cell) / 2;
    // Zero and above picks a cell from the strips, -2 asks for the item's own icon, and other
    // negative values draw no image.
    if (imageIndex >= 0)
    {
        // The user data must be null or point to an NStaticMenuImages, since the cast checks
        // nothing.
        auto* images = static_cast<NStaticMenuImages*>(GetUserData());
        if (images && images->normal && images->dimmed)
        {
            // Below 48, both strips are resized in place to ten cells each way, 180 by 180 for a
            // cell of 18. The width test skips this on later paints at the same size.
            for (NImage* strip : {images->normal, images->dimmed})
                if (cell < 48 && strip->width != 10 * cell)
                    strip->ResizeImage(10 * cell, 10 * cell);
            const NImage& strip = (hovered && !disabled) ? *images->normal : *images->dimmed;
            const int opacity = (hovered && !disabled) ? 255 : disabled ? 127 : 255;
            BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(opacity), AC_SRC_ALPHA};
            // The strip has ten cells to a row: index 23 with a cell of 18 is column 3, row 2,
            // read from (54, 36).
            if (strip.dc)
                AlphaBlend(dc, x, y, cell, cell, strip.dc, (imageIndex % 10) * cell, (imageIndex / 10) * cell, cell,
                           cell, blend);
        }
    }
    else if (imageIndex == -2 && icon)
        DrawIconEx(dc, x, y, icon, cell, cell, 0, nullptr, DI_NORMAL);
    ::SetTextColor(dc, previousColour);
}
