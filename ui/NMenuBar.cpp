/*
 * Runs a toolbar as a menu bar with one button per top-level menu item, and paints its titles and
 * its owner-drawn popup items from skin settings. Button ids, menu positions and hotIndex share
 * one numbering, so an index found by mouse, arrow key or mnemonic can be used for all three.
 * Opening a popup is posted as WM_APP_MENUBARPOPUP and ends in a modal menu loop; while it runs, a
 * thread message hook hands the menu's input to OnMenuInput, which switches titles or notes how
 * the loop should end. The flags tracking, keyboardMode, contextPopup and exitPending carry that
 * state between the hook, the toolbar notifications and the window procedure. SetMenuHandle must
 * come before SetMenu, which builds the buttons.
 */
#include "ui/NMenuBar.h"

#include "base/NLogMessage.h"
#include "image/DrawPrimitives.h"
#include "image/NImageAlpha.h"
#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"
#include "ui/NWinException.h"

#include <string>

namespace
{
// Per-thread record that lets the static hook procedure find its menu bar; null when there is no
// application object, so callers test it.
NWinThreadData* ThreadRecord()
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetThreadData() : nullptr;
}

// The item's text by command id, at most 259 characters.
std::u16string ItemText(HMENU menu, UINT id, UINT* state = nullptr)
{
    // Stays an empty string when the item is not found. The last unit is forced to zero below, so
    // the conversion to a string always finds a terminator.
    WCHAR buffer[260] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING | MIIM_STATE;
    info.dwTypeData = buffer;
    info.cch = 260;
    if (!GetMenuItemInfoW(menu, id, FALSE, &info))
        buffer[0] = 0;
    buffer[259] = 0;
    if (state)
        *state = info.fState;
    return buffer;
}

// Horizontal two-colour fill. Vertex colours are 16 bits per channel, so each 8-bit value is
// shifted up: 255 becomes 0xFF00.
void FillGradientH(HDC dc, int left, int top, int right, int bottom, COLORREF from, COLORREF to)
{
    TRIVERTEX v[2]{};
    v[0].x = left, v[0].y = top;
    v[0].Red = static_cast<COLOR16>(GetRValue(from) << 8), v[0].Green = static_cast<COLOR16>(GetGValue(from) << 8);
    v[0].Blue = static_cast<COLOR16>(GetBValue(from) << 8);
    v[1].x = right, v[1].y = bottom;
    v[1].Red = static_cast<COLOR16>(GetRValue(to) << 8), v[1].Green = static_cast<COLOR16>(GetGValue(to) << 8);
    v[1].Blue = static_cast<COLOR16>(GetBValue(to) << 8);
    GRADIENT_RECT r{0, 1};
    GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H);
}
} // namespace

// Switches a menu and, by recursion, its submenus between owner-drawn and plain text items. A bad
// handle gives a count of -1, so the loop does not run.
void SetMenuOwnerDraw(HMENU menu, bool on)
{
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i)
    {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        // With the type as the sole field in the mask, the item keeps its text, id and state.
        // ItemText depends on this, as it reads the text back while the item is being drawn.
        info.fMask = MIIM_FTYPE;
        info.fType = on ? MFT_OWNERDRAW : MFT_STRING;
        SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        if (HMENU sub = GetSubMenu(menu, i))
            SetMenuOwnerDraw(sub, on);
    }
}

// The text need not end in a zero because `length` decides how much is taken; a null text inserts
// an empty string whatever the length says.
bool InsertMenuItemText(HMENU menu, UINT position, const WCHAR* text, UINT length, bool ownerDrawn, UINT id)
{
    // dwTypeData is a non-const pointer, so the call gets a private copy rather than the caller's
    // text.
    std::u16string copy(text ? text : u"", text ? length : 0);
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_FTYPE;
    info.fType = ownerDrawn ? MFT_OWNERDRAW : MFT_STRING;
    info.fState = 0;
    info.wID = id;
    info.dwTypeData = copy.data();
    info.cch = static_cast<UINT>(copy.size());
    return InsertMenuItemW(menu, position, TRUE, &info) != 0;
}

NMenuBar::NMenuBar()
{
    // The class name given here must match the one PreCreate puts into the creation parameters.
    SuperclassControl(TOOLBARCLASSNAMEW, u"NMenuBar");
    if (NWinThreadData* record = ThreadRecord())
        record->menuBar = this;
}

NMenuBar::~NMenuBar()
{
    if (NWinThreadData* record = ThreadRecord())
    {
        // Another bar on the same thread may have registered itself since; its entry must survive
        // this destructor.
        if (record->menuBar == this)
            record->menuBar = nullptr;
        if (record->messageFilterHook)
        {
            UnhookWindowsHookEx(record->messageFilterHook);
            record->messageFilterHook = nullptr;
        }
    }
    DeleteFonts();
    cornerPicture.Destroy();
    hotStrip.Destroy();
    coldStrip.Destroy();
}

// The base runs first so that the style and class set here are the ones that stand. CCS_NORESIZE
// keeps the toolbar from choosing its own size and position, and CCS_NODIVIDER drops the line
// along its top.
void NMenuBar::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    createParams.style = static_cast<LONG>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS |
                                           CCS_NODIVIDER | CCS_NORESIZE);
    createParams.lpszClass = u"NMenuBar";
}

void NMenuBar::OnCreate()
{
    // The toolbar must know the TBBUTTON size before a button is added, so this has to precede
    // SetMenu.
    SendMessageW(hwnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    CreateFonts();
    LoadImages();
}

// Builds the four fonts from the system menu font, with height and flags taken from the skin. It
// can be called again, as the lambda deletes the font it replaces.
bool NMenuBar::CreateFonts()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMenuFont;
    font.lfHeight = FontHeightFromPoints(SkinInt(u"MenuFontSize"));
    font.lfQuality = CLEARTYPE_QUALITY;
    auto make = [&](HFONT& target, const WCHAR* bold, const WCHAR* italic, const WCHAR* underline)
    {
        if (target)
            DeleteObject(target);
        target = MakeFlaggedFont(font, bold, italic, underline);
    };
    make(itemFont, u"MenuFontBold", u"MenuFontItalic", u"MenuFontUnderline");
    make(selectedItemFont, u"MenuFontSelectedBold", u"MenuFontSelectedItalic", u"MenuFontSelectedUnderline");
    make(titleFont, u"MenuTitleFontBold", u"MenuTitleFontItalic", u"MenuTitleFontUnderline");
    make(selectedTitleFont, u"MenuTitleFontSelectedBold", u"MenuTitleFontSelectedItalic",
         u"MenuTitleFontSelectedUnderline");
    // The toolbar sizes its BTNS_AUTOSIZE buttons with the window font, so titles are measured in
    // the font used when they are highlighted.
    NWindow::SetFont(selectedTitleFont);
    return true;
}

bool NMenuBar::DeleteFonts()
{
    // Takes the font away from the living window before it is deleted, so the control is not left
    // holding a dead handle.
    if (hwnd && IsWindow(hwnd) && GetFont() == selectedTitleFont)
        SendMessageW(hwnd, WM_SETFONT, 0, FALSE);
    for (HFONT* f : {&itemFont, &selectedItemFont, &titleFont, &selectedTitleFont})
        if (*f)
        {
            DeleteObject(*f);
            *f = nullptr;
        }
    return true;
}

HMENU NMenuBar::GetMenu() { return menu; }
// Stores the handle without touching the buttons; call SetMenu afterwards to rebuild them. The
// destructor does not destroy this menu, so it stays the caller's to free.
void NMenuBar::SetMenuHandle(HMENU handle) { menu = handle; }

LRESULT NMenuBar::OnMenuChar(WPARAM ch) { return tracking ? 0 : SelectByMnemonic(ch); }

void NMenuBar::OnSysCommand(WPARAM wParam, LPARAM lParam)
{
    // The system uses the low four bits of the command itself, so they are masked off: 0xF105
    // still compares equal to SC_KEYMENU, 0xF100.
    if ((wParam & 0xFFF0) != SC_KEYMENU)
        return;
    // Zero means the menu key was pressed alone: the first title becomes hot and no popup opens.
    // Otherwise lParam carries the character typed with it.
    if (lParam == 0)
    {
        GrabFocus();
        keyboardMode = 1;
        SetHotItem(0);
    }
    else
        SelectByMnemonic(LOWORD(lParam));
}

// Rebuilds the buttons from the menu's top level. A failure part way is reported here and does not
// reach the caller; buttons added up to then remain.
void NMenuBar::SetMenu()
{
    try
    {
        // A menu that was destroyed (or never was one) gives an empty bar.
        itemCount = IsMenu(menu) ? GetMenuItemCount(menu) : 0;
        if (itemCount < 0)
            itemCount = 0;
        while (GetButtonCount() > 0)
            if (!SendMessageW(hwnd, TB_DELETEBUTTON, 0, 0))
                break;
        SendMessageW(hwnd, TB_SETBITMAPSIZE, 0, 0);
        for (int i = 0; i < itemCount; ++i)
        {
            TBBUTTON button{};
            button.iBitmap = 0;
            // The position serves as command id. Code below passes hotIndex both to messages that
            // want an id (TB_PRESSBUTTON) and to those that want an index (TB_GETITEMRECT), so the
            // two must stay equal.
            button.idCommand = i;
            button.fsState = TBSTATE_ENABLED;
            button.fsStyle = BTNS_DROPDOWN | BTNS_AUTOSIZE;
            button.iString = reinterpret_cast<INT_PTR>(u" ");
            if (!SendMessageW(hwnd, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button)))
                throw NWinException(u"Menubar::SetMenu  TB_ADDBUTTONS failed");
            WCHAR text[32] = {};
            // Titles are cut to 31 characters plus the terminator. The call returns 0 for an empty
            // text as well, so an untitled top-level item also ends the build through the
            // exception.
            if (!GetMenuStringW(menu, static_cast<UINT>(i), text, 32, MF_BYPOSITION))
                throw NWinException(u"Menubar::SetMenu  GetMenuString failed");
            SetButtonText(i, text);
        }
    }
    catch (const NWinException& e)
    {
        ReportNWinException(e);
    }
}

void NMenuBar::EnableMenuItem(UINT id, bool enable)
{
    ::EnableMenuItem(menu, id, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

void NMenuBar::CheckMenuItem(UINT id, bool check)
{
    ::CheckMenuItem(menu, id, MF_BYCOMMAND | (check ? MF_CHECKED : MF_UNCHECKED));
}

// An unknown id makes GetMenuState return -1, which has every bit set, so it reads as grayed here.
// HasMenuItem tells the two cases apart.
bool NMenuBar::IsMenuItemGrayed(UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }
bool NMenuBar::HasMenuItem(UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND) != static_cast<UINT>(-1); }

// Sets a WH_MSGFILTER hook for this thread, which sees messages inside the modal menu loop that
// the normal message loop never gets. An earlier hook is removed first, since the record has room
// for one handle.
void NMenuBar::InstallFilter()
{
    NWinThreadData* record = ThreadRecord();
    if (!record)
        return;
    if (record->messageFilterHook)
        UnhookWindowsHookEx(record->messageFilterHook);
    record->messageFilterHook = SetWindowsHookExW(WH_MSGFILTER, MenuFilterProc, nullptr, GetCurrentThreadId());
}

void NMenuBar::RemoveFilter()
{
    NWinThreadData* record = ThreadRecord();
    if (record && record->messageFilterHook)
    {
        UnhookWindowsHookEx(record->messageFilterHook);
        record->messageFilterHook = nullptr;
    }
}

// Shows a free-standing popup with the bar as owner. The call is modal, so the state is restored
// once the popup has closed; the return value is that of TrackPopupMenuEx.
BOOL NMenuBar::TrackPopupMenu(HMENU popup, int x, int y, UINT flags)
{
    HMENU own = menu;
    // WM_MEASUREITEM names no menu and WndProc answers it through GetMenu(), so the popup must
    // stand in for the bar's own menu while it is open.
    menu = popup;
    // Starting at 1 keeps a right arrow pressed before the first selection from being taken as a
    // move to the next title.
    submenuItem = 1;
    selectedMenu = nullptr;
    tracking = 1;
    // Keeps TBN_HOTITEMCHANGE from closing this popup when the mouse passes over the bar's titles.
    contextPopup = 1;
    InstallFilter();
    const BOOL result = TrackPopupMenuEx(popup, flags, x, y, hwnd, nullptr);
    RemoveFilter();
    menu = own;
    contextPopup = 0;
    tracking = 0;
    return result;
}

bool NMenuBar::LoadImages()
{
    if (NSkin* skin = CurrentSkin())
    {
        // DrawMenuItem blends the strips with AC_SRC_ALPHA, which expects colours already
        // multiplied by their alpha, so each strip is converted once, right after a successful
        // load.
        if (skin->LoadSkinImage(coldStrip, u"MenuCold", false))
            coldStrip.PremultiplyAlpha();
        if (skin->LoadSkinImage(hotStrip, u"MenuHot", false))
            hotStrip.PremultiplyAlpha();
    }
    return true;
}

bool NMenuBar::UnloadImages()
{
    coldStrip.Destroy();
    hotStrip.Destroy();
    return true;
}

void NMenuBar::SetBackgroundImage(const NImage& image) { cornerPicture.CopyFrom(image); }
void NMenuBar::DrawBackground(HDC) {}

// Returns 1 when a title has the mnemonic, otherwise 0 with nothing changed. The popup is posted,
// so it opens after the current message is done; tracking is set at once, which makes OnMenuChar
// ignore characters arriving in between.
LRESULT NMenuBar::SelectByMnemonic(WPARAM ch)
{
    UINT position = 0;
    if (!SendMessageW(hwnd, TB_MAPACCELERATORW, LOWORD(ch), reinterpret_cast<LPARAM>(&position)))
        return 0;
    GrabFocus();
    keyboardMode = 1;
    SetHotItem(static_cast<int>(position));
    tracking = 1;
    PostMessageW(hwnd, WM_APP_MENUBARPOPUP, 0, 0);
    return 1;
}

// Opens the popup of the hot title and stays inside until it closes. An index outside the bar,
// such as 0 with no items, just clears tracking.
void NMenuBar::DoPopupMenu()
{
    if (hotIndex < 0 || hotIndex >= itemCount || !IsMenu(menu))
    {
        tracking = 0;
        return;
    }
    // Must be posted before the modal call: the menu loop picks the key up and highlights the
    // first item, as expected for a popup opened by keyboard.
    if (keyboardMode)
        PostMessageW(hwnd, WM_KEYDOWN, VK_DOWN, 0);
    exitPending = 0;
    keyboardMode = 0;
    // Remembered so that a mouse message at an unchanged position is not taken for a real move by
    // OnMenuInput.
    GetCursorPos(&lastCursor);
    RECT r{};
    SendMessageW(hwnd, TB_GETITEMRECT, static_cast<WPARAM>(hotIndex), reinterpret_cast<LPARAM>(&r));
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    TPMPARAMS params{};
    params.cbSize = sizeof(params);
    // The excluded rectangle is the title itself in screen coordinates, so a popup that does not
    // fit below is placed without covering it.
    params.rcExclude = r;
    trackedPopup = GetSubMenu(menu, hotIndex);
    SendMessageW(hwnd, TB_SETHOTITEM, static_cast<WPARAM>(hotIndex), 0);
    SendMessageW(hwnd, TB_PRESSBUTTON, static_cast<WPARAM>(hotIndex), TRUE);
    tracking = 1;
    submenuItem = 0;
    selectedMenu = nullptr;
    InstallFilter();
    // Null for a top-level item without a submenu; then nothing is shown and the state is simply
    // wound back.
    if (trackedPopup)
        TrackPopupMenuEx(trackedPopup, TPM_VERTICAL, r.left, r.bottom, hwnd, &params);
    tracking = 0;
    RemoveFilter();
    // It was cleared above, so it is set here when Escape closed the popup; the bar then takes the
    // focus and the arrow keys move between titles.
    if (keyboardMode)
        GrabFocus();
}

// Paints one popup row: background, highlight, text, then icon. An iconIndex of 0 or more picks a
// 16-pixel cell of the strips, -2 draws itemIcon, and other negative values draw no icon. Returns
// false, with nothing drawn, for anything but a menu item.
bool NMenuBar::DrawMenuItem(DRAWITEMSTRUCT* item, HMENU itemMenu, UINT id, int iconIndex)
{
    if (!item || item->CtlType != ODT_MENU)
        return false;
    HDC dc = item->hDC;
    const RECT& rc = item->rcItem;
    FillGradientH(dc, 0, rc.top, rc.right, rc.bottom, SkinColour(u"MenuGradientLeftColor"),
                  SkinColour(u"MenuGradientRightColor"));
    const COLORREF border = SkinColour(u"MenuBorderColor");
    DrawLineDC(dc, 25, rc.top, 25, rc.bottom, 1, border);
    // Id 0 is drawn as a separator. OnMeasureItem gives an untitled one 9 rows, 0 to 8, so the
    // offset of 4 puts the line in the middle.
    if (id == 0)
    {
        DrawLineDC(dc, 28, rc.top + 4, rc.right - 1, rc.top + 4, 1, border);
        return true;
    }
    const bool selected = (item->itemState & ODS_SELECTED) != 0, grayed = (item->itemState & ODS_GRAYED) != 0;
    // A grayed item under the cursor gets the outline below but no filled highlight, and keeps its
    // normal font.
    if (selected && !grayed)
        DrawGradientRect(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                         SkinColour(u"MenuSelectedColorStart"), SkinColour(u"MenuSelectedColorEnd"),
                         kGradientTopToBottom);
    if (selected)
        DrawRectOutlineDC(dc, rc.left, rc.top, rc.right, rc.bottom, 1, SkinColour(u"MenuSelectedBorderColor"));
    const std::u16string text = ItemText(itemMenu, id);
    const COLORREF colour = grayed              ? SkinColour(u"MenuTextGrayedColor")
                            : selected          ? SkinColour(u"MenuTextSelectedColor")
                                                : SkinColour(u"MenuTextColor");
    const COLORREF oldColour = SetTextColor(dc, colour);
    RECT r = rc;
    r.left += 32;
    // A tab divides label and shortcut: "Open\tCtrl+O" gives "Open" and "Ctrl+O". Without a tab,
    // substr takes the whole text as label.
    const size_t tab = text.find(u'\t');
    const std::u16string label = text.substr(0, tab);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, selected && !grayed ? selectedItemFont : itemFont);
    const bool rtl = IsRightToLeftInterface();
    const UINT format = DT_NOCLIP | DT_SINGLELINE | DT_VCENTER;
    if (tab != std::u16string::npos)
    {
        const std::u16string shortcut = text.substr(tab + 1);
        r.right -= 4;
        // Right to left, the shortcut goes to the left edge and the label to the right. With
        // rc.right at 200 the edge moves to 196, 206 and then 192 for the label; without a
        // shortcut the label ends at 186.
        if (rtl)
        {
            DrawTextW(dc, shortcut.c_str(), -1, &r, format | DT_LEFT);
            r.right += 10;
        }
        else
            DrawTextW(dc, shortcut.c_str(), -1, &r, format | DT_RIGHT);
    }
    if (rtl)
    {
        r.right -= 14;
        DrawTextW(dc, label.c_str(), -1, &r, format | DT_RIGHT);
    }
    else
        DrawTextW(dc, label.c_str(), -1, &r, format | DT_LEFT);
    // The font is taken out of the device context again, since CreateFonts and DeleteFonts may
    // delete it later.
    SelectObject(dc, oldFont);
    // Centres the icon roughly: a 21-pixel row gives 10 - 7 = 3, so it covers rows 3 to 18.
    // Starting 4 pixels in, it stays left of the line at 25.
    const int x = rc.left + 4, y = rc.top + (rc.bottom - rc.top) / 2 - 7;
    if (iconIndex >= 0)
    {
        const NImage& strip = selected && !grayed ? hotStrip : coldStrip;
        // An index beyond the strip draws nothing.
        if (strip.valid && (iconIndex + 1) * 16 <= strip.width)
        {
            BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(grayed ? 127 : 255), AC_SRC_ALPHA};
            AlphaBlend(dc, x, y, 16, 16, strip.dc, iconIndex * 16, 0, 16, 16, blend);
        }
    }
    else if (iconIndex == -2 && itemIcon)
    {
        // Lifts the icon one pixel up and left when the item becomes selected.
        const int shift = item->itemAction == ODA_SELECT && selected && !grayed ? 1 : 0;
        DrawIconEx(dc, x - shift, y - shift, itemIcon, 16, 16, 0, nullptr, DI_NORMAL);
    }
    SetTextColor(dc, oldColour);
    return true;
}

// Leaves menu mode entirely. Giving the focus back can send WM_KILLFOCUS to the bar, which calls
// this method again, so its steps must tolerate being repeated.
void NMenuBar::ExitMenu()
{
    ReleaseFocus();
    keyboardMode = 0;
    tracking = 0;
    // Needs the old hotIndex, so it has to come before SetHotItem(-1) overwrites it.
    SendMessageW(hwnd, TB_PRESSBUTTON, static_cast<WPARAM>(hotIndex), FALSE);
    SetHotItem(-1);
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    // A made-up mouse move lets the toolbar work out afresh which button lies under the cursor.
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
}

void NMenuBar::GrabFocus()
{
    // Without this test a second call would record the bar itself as the window to return the
    // focus to.
    if (GetFocus() != hwnd)
        previousFocus = SetFocus(hwnd);
    // With the capture, a click outside the bar also arrives here, and its button-up ends menu
    // mode.
    SetCapture(hwnd);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

// Handles keys while the bar has the focus and no popup is open; with a popup open they go through
// OnMenuInput.
void NMenuBar::OnKeyDown(WPARAM key)
{
    const int count = itemCount;
    switch (key)
    {
    case VK_ESCAPE: ExitMenu(); return;
    case VK_SPACE:
        ExitMenu();
        SendMessageW(GetAncestorWindow(hwnd), WM_SYSCOMMAND, SC_KEYMENU, ' ');
        return;
    // The arrows wrap: with 5 titles, left from 0 goes to 4 and right from 4 goes to 0. From -1,
    // no hot title, they also lead to 4 and 0.
    case VK_LEFT: SetHotItem(hotIndex <= 0 ? count - 1 : hotIndex - 1); return;
    case VK_RIGHT: SetHotItem(hotIndex + 1 >= count ? 0 : hotIndex + 1); return;
    case VK_RETURN:
    case VK_UP:
    case VK_DOWN: PostMessageW(hwnd, WM_APP_MENUBARPOPUP, 0, 0); return;
    default: break;
    }
    if (!keyboardMode)
        return;
    UINT position = 0;
    // Virtual-key codes of letters and digits equal their upper-case characters, so the key can be
    // matched against the mnemonics directly.
    if (SendMessageW(hwnd, TB_MAPACCELERATORW, key, reinterpret_cast<LPARAM>(&position)))
    {
        hotIndex = static_cast<int>(position);
        PostMessageW(hwnd, WM_APP_MENUBARPOPUP, 0, 0);
    }
    else
        MessageBeep(0);
}

void NMenuBar::OnLButtonDown() { GrabFocus(); }
void NMenuBar::OnLButtonUp() { ExitMenu(); }
void NMenuBar::OnMouseMove() {}

void NMenuBar::ReleaseHotButton() { SendMessageW(hwnd, TB_PRESSBUTTON, static_cast<WPARAM>(hotIndex), FALSE); }

// Sees each menu message before the menu loop does. True swallows it; false lets the menu act on
// it as usual.
bool NMenuBar::OnMenuInput(UINT message, WPARAM wParam, LPARAM lParam)
{
    // True once the selection lies in a menu other than the one opened from the bar. Left and
    // Escape then belong to that submenu and must not affect the titles.
    const bool submenuOpen = selectedMenu && selectedMenu != trackedPopup;
    switch (message)
    {
    case WM_KEYDOWN:
        // A key cancels an earlier wish to leave, so that when the loop ends because of a title
        // switch, WM_EXITMENULOOP does not call ExitMenu.
        exitPending = 0;
        switch (wParam)
        {
        case VK_RETURN: exitPending = 1; return false;
        case VK_ESCAPE:
            if (submenuOpen)
                return false;
            // Escape in the first-level popup closes it but keeps menu mode: DoPopupMenu sees this
            // flag after the loop and takes the focus for the bar.
            keyboardMode = 1;
            tracking = 0;
            SendMessageW(hwnd, WM_CANCELMODE, 0, 0);
            ReleaseHotButton();
            SendMessageW(hwnd, TB_SETHOTITEM, static_cast<WPARAM>(hotIndex), 0);
            return false;
        case VK_LEFT:
            if (submenuOpen)
                return false;
            ReleaseHotButton();
            hotIndex = hotIndex <= 0 ? itemCount - 1 : hotIndex - 1;
            break;
        case VK_RIGHT:
            // On an item that opens a submenu, the right arrow is left to the menu.
            if (submenuItem)
                return false;
            ReleaseHotButton();
            hotIndex = hotIndex + 1 >= itemCount ? 0 : hotIndex + 1;
            break;
        default: return false;
        }
        // The cancel ends the current loop; the posted messages wait until DoPopupMenu has
        // returned. The first then opens the neighbouring popup, whose loop reads the down key and
        // highlights its first item. The order of the two posts matters.
        SendMessageW(hwnd, WM_CANCELMODE, 0, 0);
        PostMessageW(hwnd, WM_APP_MENUBARPOPUP, 0, 0);
        PostMessageW(hwnd, WM_KEYDOWN, VK_DOWN, 0);
        return false;
    // A typed character may choose an item, so the bar is to leave menu mode if the loop ends now.
    case WM_CHAR: exitPending = 1; return false;
    case WM_MENUSELECT:
        selectedMenu = reinterpret_cast<HMENU>(lParam);
        // Tells VK_RIGHT whether the highlighted item has a submenu of its own.
        submenuItem = (HIWORD(wParam) & MF_POPUP) ? 1 : 0;
        // Forwarded by hand because the message is swallowed here and the ancestor window still
        // has to learn of the selection.
        SendMessageW(GetAncestorWindow(hwnd), WM_MENUSELECT, wParam, lParam);
        return true;
    case WM_MOUSEMOVE:
    {
        // Screen coordinates are signed and negative on monitors left of or above the primary one:
        // 0xFFF6 must become -10, not 65526.
        const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (p.x != lastCursor.x || p.y != lastCursor.y)
        {
            lastCursor = p;
            POINT c = p;
            ScreenToClient(hwnd, &c);
            // Passed on to the toolbar, which does not get mouse input during the menu loop. Its
            // TBN_HOTITEMCHANGE then lets OnNotifyReflect switch popups as the mouse slides along
            // the titles.
            SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
        }
        return false;
    }
    case WM_LBUTTONDOWN:
        exitPending = 1;
        // A click back on the bar closes the popup and is swallowed; exitPending, set just above,
        // makes the end of the loop call ExitMenu.
        if (HitTestCursor() >= 0)
        {
            SendMessageW(hwnd, WM_CANCELMODE, 0, 0);
            return true;
        }
        return false;
    default: return false;
    }
}

void NMenuBar::OnMeasureItem(HWND window, MEASUREITEMSTRUCT* item, HMENU itemMenu)
{
    if (!item)
        return;
    if (!IsMenu(itemMenu))
    {
        WriteNLogMessage(u"No Menu in OnMeasureItem");
        return;
    }
    const std::u16string text = ItemText(itemMenu, item->itemID);
    // No text and id 0 is the separator, with the fixed height DrawMenuItem relies on for its
    // line.
    if (text.empty() && item->itemID == 0)
    {
        item->itemWidth = 10;
        item->itemHeight = 9;
        return;
    }
    // False just for an item with text but id 0, which is measured as a title, without the room
    // for icon and margins.
    const bool plainItem = text.empty() || item->itemID != 0;
    HDC dc = GetDC(window);
    // Measured in the font of the selected state, the one the row is drawn with when highlighted.
    HGDIOBJ old = SelectObject(dc, plainItem ? selectedItemFont : selectedTitleFont);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    if (plainItem)
    {
        item->itemWidth = static_cast<UINT>(size.cx - metrics.tmOverhang + 31);
        // At least 21 pixels, enough for the 16-pixel icon: a text height of 15 or 16 gives 21,
        // and 20 gives 25.
        item->itemHeight = static_cast<UINT>(size.cy < 16 ? 21 : size.cy + 5);
    }
    else
    {
        item->itemWidth = static_cast<UINT>(size.cx);
        item->itemHeight = static_cast<UINT>(size.cy);
    }
}

void NMenuBar::OnDrawItem(DRAWITEMSTRUCT* item, HMENU itemMenu)
{
    // The index -1 draws the row without an icon.
    if (item)
        DrawMenuItem(item, itemMenu, item->itemID, -1);
}

void NMenuBar::OnWindowPosChanged() {}
void NMenuBar::OnInitMenuPopup(HMENU) {}

// Releases the capture even when no earlier focus window is known. The stored window is cleared so
// that it is used once.
void NMenuBar::ReleaseFocus()
{
    if (previousFocus)
        SetFocus(previousFocus);
    previousFocus = nullptr;
    ReleaseCapture();
}

void NMenuBar::SetHotItem(int position)
{
    // Written before the message, because the toolbar may send TBN_HOTITEMCHANGE during the call
    // and its handler reads hotIndex.
    hotIndex = position;
    SendMessageW(hwnd, TB_SETHOTITEM, static_cast<WPARAM>(position), 0);
}

// For hot-item changes, a nonzero answer makes the toolbar refuse the change.
LRESULT NMenuBar::OnNotifyReflect(WPARAM, LPARAM lParam)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return 0;
    switch (header->code)
    {
    case TBN_HOTITEMCHANGE:
    {
        const auto* hot = reinterpret_cast<const NMTBHOTITEM*>(lParam);
        const DWORD flags = hot->dwFlags;
        if ((flags & (HICF_MOUSE | HICF_ENTERING)) && !(flags & HICF_LEAVING) && hot->idNew >= 0)
        {
            // With popup 1 open and the mouse entering title 3, title 1 is released, hotIndex
            // becomes 3, the open popup is cancelled, and the posted message opens the new one
            // after the old loop has unwound.
            if (!contextPopup && tracking && hot->idNew != hotIndex)
            {
                ReleaseHotButton();
                hotIndex = hot->idNew;
                SendMessageW(hwnd, WM_CANCELMODE, 0, 0);
                PostMessageW(hwnd, WM_APP_MENUBARPOPUP, 0, 0);
            }
            hotIndex = hot->idNew;
        }
        else if ((flags & HICF_LEAVING) && keyboardMode)
        {
            // In keyboard mode the mouse leaving the bar must not take the highlight away, so the
            // old title is kept.
            hotIndex = hot->idOld;
            PostMessageW(hwnd, TB_SETHOTITEM, static_cast<WPARAM>(hot->idOld), 0);
            return -1;
        }
        if (flags == HICF_MOUSE)
        {
            PostMessageW(hwnd, TB_SETHOTITEM, static_cast<WPARAM>(hotIndex), 0);
            return -1;
        }
        return 0;
    }
    // Posted, so the modal menu loop does not run inside the toolbar's own notification.
    case TBN_DROPDOWN: PostMessageW(hwnd, WM_APP_MENUBARPOPUP, 0, 0); return 0;
    case static_cast<UINT>(NM_CUSTOMDRAW):
    {
        LRESULT result = 0;
        return OnCustomDraw(reinterpret_cast<NMTBCUSTOMDRAW*>(lParam), &result);
    }
    default: return 0;
    }
}

LRESULT NMenuBar::OnCustomDraw(NMTBCUSTOMDRAW* draw, LRESULT* result)
{
    LRESULT answer = 0;
    NMCUSTOMDRAW& cd = draw->nmcd;
    HDC dc = cd.hdc;
    // Asks for the later stages; without these flags the toolbar would send neither the per-title
    // call nor the final one that paints the corner picture.
    if (cd.dwDrawStage == CDDS_PREPAINT)
        answer = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    else if (cd.dwDrawStage == CDDS_POSTPAINT)
    {
        if (cornerPicture.valid)
        {
            RECT client{};
            GetClientRect(hwnd, &client);
            AlphaBlendImageStretched(dc, client.right - cornerPicture.width, client.bottom - cornerPicture.height,
                                     cornerPicture.width, cornerPicture.height, cornerPicture, 255, AC_SRC_ALPHA);
        }
        DrawBackground(dc);
    }
    else if (cd.dwDrawStage == CDDS_ITEMPREPAINT)
    {
        RECT r = cd.rc;
        r.top = 1;
        const int id = static_cast<int>(cd.dwItemSpec);
        WCHAR text[80] = {};
        const LRESULT length = SendMessageW(hwnd, TB_GETBUTTONTEXTW, static_cast<WPARAM>(id), 0);
        // The first call returned just the length. 79 characters and the terminator fill the
        // buffer; a longer title is drawn empty rather than overrun it.
        if (length >= 1 && length <= 79)
            SendMessageW(hwnd, TB_GETBUTTONTEXTW, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(text));
        const bool lit = (cd.uItemState & (CDIS_HOT | CDIS_SELECTED)) != 0;
        SetBkMode(dc, TRANSPARENT);
        const UINT format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
        if (LoadedSkin())
        {
            HGDIOBJ old;
            if (lit)
            {
                DrawGradientRect(dc, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                 SkinColour(u"MenuTitleSelectedColorStart"), SkinColour(u"MenuTitleSelectedColorEnd"),
                                 kGradientTopToBottom);
                DrawRectOutlineDC(dc, r.left, r.top, r.right, r.bottom, 1, SkinColour(u"MenuTitleSelectedBorderColor"));
                old = SelectObject(dc, selectedTitleFont);
                SetTextColor(dc, SkinColour(u"MenuTitleTextSelectedColor"));
            }
            else
            {
                old = SelectObject(dc, titleFont);
                SetTextColor(dc, (cd.uItemState & CDIS_DISABLED) && id == 0 ? SkinColour(u"MenuTitleTextGrayedColor")
                                                                           : SkinColour(u"MenuTitleTextColor"));
            }
            DrawTextW(dc, text, -1, &r, format);
            SelectObject(dc, old);
            // The title is complete, so the toolbar must not paint its own version over it.
            answer = CDRF_SKIPDEFAULT;
        }
        else if (lit)
        {
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            HGDIOBJ old = SelectObject(dc, GetFont());
            DrawTextW(dc, text, -1, &r, format);
            SelectObject(dc, old);
        }
    }
    if (result)
        *result = answer;
    return answer;
}

// A static procedure without an object, so it finds the bar through the thread record. Hook codes
// other than MSGF_MENU, such as those of dialog boxes, are passed along the hook chain.
LRESULT CALLBACK NMenuBar::MenuFilterProc(int code, WPARAM wParam, LPARAM lParam)
{
    NWinThreadData* record = ThreadRecord();
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (msg && record && record->menuBar && code == MSGF_MENU)
        if (record->menuBar->OnMenuInput(msg->message, msg->wParam, msg->lParam))
            return 1;
    return CallNextHookEx(record ? record->messageFilterHook : nullptr, code, wParam, lParam);
}

// Cases that return 0 end the message here, those that break go on to DefaultProcessing, and
// unlisted messages go to the base class.
LRESULT NMenuBar::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_KILLFOCUS: ExitMenu(); return 0;
    // Mnemonics were already handled on WM_KEYDOWN, so the character that follows is dropped.
    case WM_CHAR: return 0;
    case WM_DRAWITEM:
    {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // For menu items, hwndItem holds the menu handle rather than a window.
        if (item)
            OnDrawItem(item, reinterpret_cast<HMENU>(item->hwndItem));
        return 0;
    }
    case WM_MEASUREITEM: OnMeasureItem(window, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam), GetMenu()); return 0;
    case WM_WINDOWPOSCHANGED: OnWindowPosChanged(); break;
    case WM_KEYDOWN: OnKeyDown(wParam); return 0;
    case WM_SYSKEYDOWN:
        // Alt and F10 are swallowed on the way down and leave menu mode on release, so default
        // handling does not start the menu again.
        if (wParam == VK_MENU || wParam == VK_F10)
            return 0;
        break;
    case WM_SYSKEYUP:
        if (wParam == VK_MENU || wParam == VK_F10)
        {
            ExitMenu();
            return 0;
        }
        break;
    case WM_INITMENUPOPUP: OnInitMenuPopup(reinterpret_cast<HMENU>(wParam)); break;
    case WM_MOUSEMOVE: OnMouseMove(); break;
    case WM_LBUTTONDOWN:
        // The toolbar handles the press first; GrabFocus afterwards takes focus and capture for
        // the bar.
        CallPreviousWndProc(window, message, wParam, lParam);
        OnLButtonDown();
        return 0;
    case WM_LBUTTONUP: OnLButtonUp(); break;
    case WM_EXITMENULOOP:
        // Set by Enter, a typed character or a click. After Escape or a move to a neighbouring
        // title it is 0, and the bar stays active.
        if (exitPending)
            ExitMenu();
        break;
    case WM_APP_MENUBARPOPUP: DoPopupMenu(); return 0;
    default: return NWindow::WndProc(window, message, wParam, lParam);
    }
    return DefaultProcessing(window, message, wParam, lParam);
}
