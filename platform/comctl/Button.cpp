/*
 * Runs push buttons, check boxes, radio buttons, group boxes and owner-drawn buttons through one
 * window procedure. ButtonProc attaches a ButtonState at WM_NCCREATE, drops it at WM_NCDESTROY and
 * in between turns mouse, key and BM_ messages into changes of that state. Presses go through
 * SetPushed and check marks through SetCheck, and both redraw by way of Paint, which picks a
 * drawing routine from the window style. A completed click ends in Clicked, which updates the
 * check state before the parent hears BN_CLICKED.
 */
#include "platform/comctl/ControlClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"

#include <algorithm>

namespace tvq::comctl
{
namespace
{
constexpr int kBoxSize = 13;
constexpr int kBoxGap = 4;

// What a button remembers between messages. The type is not among it: it is read from the window
// style each time, so BM_SETSTYLE takes effect without touching this state.
struct ButtonState
{
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    bool focused = false;
    bool tracking = false; // the left button went down on us and we hold the capture
    // Set by a space press and required by the key-up, so a space that went down in another window
    // does not click this one. Losing the focus clears it.
    bool spaceDown = false;
    HFONT font = nullptr;
    // Belongs to whoever sent BM_SETIMAGE: the handle it replaces is returned to that sender, and
    // nothing here deletes it.
    HANDLE image = nullptr;
    UINT imageType = IMAGE_BITMAP;
};

UINT TypeOf(DWORD style)
{
    // The types are numbers, not flags, so they have to be compared whole after masking.
    // BS_AUTOCHECKBOX is 3, which shares bits with BS_DEFPUSHBUTTON (1) and BS_CHECKBOX (2).
    return style & BS_TYPEMASK;
}

bool IsCheckType(UINT type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

bool IsRadioType(UINT type)
{
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool IsDefaultType(UINT type)
{
    return type == BS_DEFPUSHBUTTON || type == BS_DEFSPLITBUTTON || type == BS_DEFCOMMANDLINK;
}

std::u16string TextOf(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    // One extra character leaves room for the terminator. A negative length counts as 0, and the
    // later resize trims the string to what was really copied.
    std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    const int got = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

// DrawText flags of the button's alignment styles; the defaults differ between push buttons
// (centred) and the others (left), all vertically centred.
UINT TextFormat(DWORD style, bool push)
{
    UINT format = 0;
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves as the mask for both bits; with
    // neither set the default applies. BS_VCENTER does the same for BS_TOP and BS_BOTTOM below.
    switch (style & BS_CENTER)
    {
    case BS_LEFT: format |= DT_LEFT; break;
    case BS_RIGHT: format |= DT_RIGHT; break;
    case BS_CENTER: format |= DT_CENTER; break;
    default: format |= push ? DT_CENTER : DT_LEFT; break;
    }
    // DrawText honours its vertical flags only for single-line text, so wrapped text gets none
    // here and DrawLabel centres it by hand.
    if (style & BS_MULTILINE)
        format |= DT_WORDBREAK;
    else
    {
        format |= DT_SINGLELINE;
        switch (style & BS_VCENTER)
        {
        case BS_TOP: format |= DT_TOP; break;
        case BS_BOTTOM: format |= DT_BOTTOM; break;
        default: format |= DT_VCENTER; break;
        }
    }
    return format;
}

// Draws the label (image or text) inside r; the rectangle the text took.
RECT DrawLabel(HWND window, HDC dc, const ButtonState& s, DWORD style, RECT r, bool push)
{
    // The image needs both a style bit and a handle, otherwise the text is drawn. It is centred
    // whatever the alignment styles say: 16 pixels in a width of 40 start 12 in.
    if ((style & (BS_BITMAP | BS_ICON)) && s.image)
    {
        const SIZE size = ImageSize(s.image, s.imageType);
        const int x = r.left + (r.right - r.left - size.cx) / 2;
        const int y = r.top + (r.bottom - r.top - size.cy) / 2;
        DrawImage(dc, s.image, s.imageType, x, y);
        return RECT{x, y, x + size.cx, y + size.cy};
    }
    const std::u16string text = TextOf(window);
    if (text.empty())
        return RECT{r.left, r.top, r.left, r.top};
    HGDIOBJ oldFont = SelectObject(dc, DrawingFont(s.font));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    // The colour is not put back at the end, unlike the font and background mode; the SaveDC and
    // RestoreDC pair in Paint undoes it.
    if (!IsEnabled(window))
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    const UINT format = TextFormat(style, push);
    RECT measured = r;
    // DT_CALCRECT only measures. The width of r goes in as the wrapping width and the rectangle
    // comes back fitted to the text.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, format | DT_CALCRECT);
    // Place the measured rectangle as the flags place the text, for the focus rectangle.
    const int w = measured.right - measured.left, h = measured.bottom - measured.top;
    RECT placed{r.left, r.top, r.left + w, r.top + h};
    // With r 100 wide and text 40 wide, centring shifts the rectangle by 30 and right alignment by
    // 60.
    if (format & DT_CENTER)
        OffsetRect(&placed, (r.right - r.left - w) / 2, 0);
    else if (format & DT_RIGHT)
        OffsetRect(&placed, r.right - r.left - w, 0);
    if ((format & DT_VCENTER) || (format & DT_WORDBREAK))
        OffsetRect(&placed, 0, (r.bottom - r.top - h) / 2);
    else if (format & DT_BOTTOM)
        OffsetRect(&placed, 0, r.bottom - r.top - h);
    // Wrapped text is drawn in the rectangle already centred above, while a single line gets the
    // whole of r and lets DrawText align it.
    RECT target = (format & DT_WORDBREAK) ? placed : r;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &target, format);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    return placed;
}

void PaintPush(HWND window, HDC dc, const ButtonState& s, DWORD style, bool pushed)
{
    const RECT client = ClientRect(window);
    HBRUSH brush = ControlColor(window, dc, WM_CTLCOLORBTN);
    FillRect(dc, &client, brush);
    // ControlColor gives the parent the chance to set the text colour on dc, so that colour is
    // kept while the frame and face are drawn and set again for the label.
    const COLORREF textColor = GetTextColor(dc);
    RECT face = client;
    // A default button has a frame two pixels thick, the others one. A client area of 80 by 24
    // leaves a face of 76 by 20 for the default button and 78 by 22 for the rest.
    if (IsDefaultType(TypeOf(style)))
    {
        FrameColor(dc, face, GetSysColor(COLOR_HIGHLIGHT));
        InflateRect(&face, -1, -1);
        FrameColor(dc, face, GetSysColor(COLOR_HIGHLIGHT));
    }
    else
        FrameColor(dc, face, GetSysColor(COLOR_BTNSHADOW));
    InflateRect(&face, -1, -1);
    FillColor(dc, face, GetSysColor(pushed ? COLOR_3DLIGHT : COLOR_BTNFACE));
    SetTextColor(dc, textColor);
    RECT label = face;
    InflateRect(&label, -2, -2);
    // The label moves one pixel right and down to look pressed. For a push-like check box that
    // also holds while it is merely checked, because Paint passes that in as pushed.
    if (pushed)
        OffsetRect(&label, 1, 1);
    DrawLabel(window, dc, s, style, label, true);
    if (s.focused)
    {
        RECT focus = client;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
}

void DrawCheckMark(HDC dc, const RECT& box, UINT check, bool radio, bool enabled, bool pushed)
{
    const COLORREF frame = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF fill = GetSysColor(pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW);
    const COLORREF mark = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    if (radio)
    {
        HPEN pen = CreatePen(PS_SOLID, 1, frame);
        HBRUSH brush = CreateSolidBrush(fill);
        HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
        Ellipse(dc, box.left, box.top, box.right, box.bottom);
        // Any nonzero state gets the dot, as SetCheck leaves radio buttons only unchecked or
        // checked. Four pixels off each side of a 13-pixel box make a dot 5 across.
        if (check)
        {
            HBRUSH dot = CreateSolidBrush(mark);
            HPEN dotPen = CreatePen(PS_SOLID, 1, mark);
            SelectObject(dc, dot);
            SelectObject(dc, dotPen);
            Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
            // GDI objects must not be deleted while selected, so the outline's brush and pen go
            // back in before the dot's pair is deleted; the same is done for the outline's pair
            // below.
            SelectObject(dc, brush);
            SelectObject(dc, pen);
            DeleteObject(dot);
            DeleteObject(dotPen);
        }
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
        return;
    }
    FillColor(dc, box, fill);
    FrameColor(dc, box, frame);
    if (check == BST_INDETERMINATE)
    {
        RECT inner = box;
        InflateRect(&inner, -3, -3);
        FillColor(dc, inner, GetSysColor(COLOR_BTNSHADOW));
    }
    else if (check == BST_CHECKED)
    {
        HPEN pen = CreatePen(PS_SOLID, 2, mark);
        HGDIOBJ old = SelectObject(dc, pen);
        // The offsets are fixed for a box of kBoxSize and do not scale, so changing that constant
        // means changing these points too.
        const POINT tick[] = {{box.left + 3, box.top + 6}, {box.left + 5, box.top + 9}, {box.left + 10, box.top + 3}};
        Polyline(dc, tick, 3);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

void PaintCheck(HWND window, HDC dc, const ButtonState& s, DWORD style)
{
    const RECT client = ClientRect(window);
    HBRUSH brush = ControlColor(window, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &client, brush);
    // BS_LEFTTEXT puts the text on the left and so the box on the right. In a client area 100 wide
    // the box spans 87 to 100 and the label 0 to 83; without the style they span 0 to 13 and 17 to
    // 100.
    const bool right = (style & BS_LEFTTEXT) != 0;
    RECT box;
    box.left = right ? client.right - kBoxSize : client.left;
    box.right = box.left + kBoxSize;
    switch (style & BS_VCENTER)
    {
    case BS_TOP: box.top = client.top; break;
    case BS_BOTTOM: box.top = client.bottom - kBoxSize; break;
    default: box.top = client.top + (client.bottom - client.top - kBoxSize) / 2; break;
    }
    box.bottom = box.top + kBoxSize;
    DrawCheckMark(dc, box, s.check, IsRadioType(TypeOf(style)), IsEnabled(window), s.pushed);
    RECT label = client;
    if (right)
        label.right = box.left - kBoxGap;
    else
        label.left = box.right + kBoxGap;
    RECT text = DrawLabel(window, dc, s, style, label, false);
    if (s.focused)
    {
        // The focus rectangle stands one pixel off the text and is clipped to the client area, so
        // its sides stay visible where the label reaches the edge.
        InflateRect(&text, 1, 1);
        IntersectRect(&text, &text, &client);
        if (!IsRectEmpty(&text))
            DrawFocusRect(dc, &text);
    }
}

void PaintGroup(HWND window, HDC dc, const ButtonState& s, DWORD style)
{
    const RECT client = ClientRect(window);
    HBRUSH brush = ControlColor(window, dc, WM_CTLCOLORSTATIC);
    HGDIOBJ oldFont = SelectObject(dc, DrawingFont(s.font));
    const int height = LineHeight(dc);
    SelectObject(dc, oldFont);
    RECT frame = client;
    // The frame's top edge runs through the middle of the caption line: with a line height of 16
    // the caption takes 0 to 16 and the edge lies at 8.
    frame.top += height / 2;
    FrameColor(dc, frame, GetSysColor(COLOR_BTNSHADOW));
    const std::u16string text = TextOf(window);
    if (text.empty())
        return;
    RECT label{client.left + 8, client.top, client.right - 8, client.top + height};
    oldFont = SelectObject(dc, DrawingFont(s.font));
    RECT measured = label;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_SINGLELINE | DT_CALCRECT);
    SelectObject(dc, oldFont);
    // The caption's rectangle, widened by two pixels on both sides, is filled with the background
    // to break the frame. This has to come after the frame is drawn and before the caption.
    measured.right = std::min(measured.right + 2, label.right);
    measured.left -= 2;
    measured.bottom = label.bottom;
    FillRect(dc, &measured, brush);
    // The alignment and multiline bits are removed so that the caption is a single line at the
    // left, exactly where the gap was measured.
    DrawLabel(window, dc, s, style & ~(BS_CENTER | BS_VCENTER | BS_MULTILINE), label, false);
}

void PaintOwnerDrawn(HWND window, HDC dc, const ButtonState& s, UINT action)
{
    const RECT client = ClientRect(window);
    HBRUSH brush = ControlColor(window, dc, WM_CTLCOLORBTN);
    // The background is filled only for a full redraw. A focus or selection change keeps the
    // existing pixels, and the parent gets the action to decide what to redraw.
    if (action == ODA_DRAWENTIRE)
        FillRect(dc, &client, brush);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(ControlId(window));
    dis.itemID = 0;
    dis.itemAction = action;
    dis.itemState = (s.pushed ? ODS_SELECTED : 0) | (s.focused ? ODS_FOCUS : 0) | (IsEnabled(window) ? 0 : ODS_DISABLED);
    dis.hwndItem = window;
    dis.hDC = dc;
    dis.rcItem = client;
    HWND parent = NotifyTarget(window);
    // The structure lives on this stack frame, which is enough because SendMessage returns only
    // after the parent has handled it.
    if (parent)
        SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
}

void Paint(HWND window, HDC dc, UINT action)
{
    ButtonState* s = StateOf<ButtonState>(window);
    if (!s)
        return;
    const DWORD style = StyleOf(window);
    const UINT type = TypeOf(style);
    const int saved = SaveDC(dc);
    if (type == BS_OWNERDRAW)
        PaintOwnerDrawn(window, dc, *s, action);
    else if (type == BS_GROUPBOX)
        PaintGroup(window, dc, *s, style);
    else if ((IsCheckType(type) || IsRadioType(type)) && (style & BS_PUSHLIKE))
        PaintPush(window, dc, *s, style, s->pushed || s->check != BST_UNCHECKED);
    else if (IsCheckType(type) || IsRadioType(type))
        PaintCheck(window, dc, *s, style);
    else if (type != BS_USERBUTTON)
        PaintPush(window, dc, *s, style, s->pushed);
    RestoreDC(dc, saved);
}

bool Notifies(DWORD style)
{
    const UINT type = TypeOf(style);
    return (style & BS_NOTIFY) || type == BS_OWNERDRAW || type == BS_USERBUTTON;
}

void SetPushed(HWND window, ButtonState& s, bool pushed)
{
    // WM_MOUSEMOVE calls this for every move during a press, so an unchanged state returns before
    // it redraws or notifies.
    if (s.pushed == pushed)
        return;
    s.pushed = pushed;
    const DWORD style = StyleOf(window);
    RedrawNow(window, Paint, ODA_SELECT);
    if (Notifies(style))
        NotifyParent(window, pushed ? BN_HILITE : BN_UNHILITE);
}

void SetCheck(HWND window, ButtonState& s, WPARAM value)
{
    const UINT type = TypeOf(StyleOf(window));
    if (!IsCheckType(type) && !IsRadioType(type))
        return;
    // Two bits give 0 to 3. The value 3 is no state and becomes checked, as does indeterminate (2)
    // on a type without a third state; 4 becomes 0. The parent is not notified, so a program can
    // set the state without hearing of a click.
    UINT check = static_cast<UINT>(value) & 3u;
    if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)
        check = BST_CHECKED;
    if (check == 3)
        check = BST_CHECKED;
    if (s.check == check)
        return;
    s.check = check;
    RedrawNow(window, Paint, ODA_SELECT);
}

// The buttons of the radio group: from the nearest sibling at or before this one with WS_GROUP
// up to the next sibling with WS_GROUP.
void UncheckGroup(HWND window)
{
    HWND parent = GetParent(window);
    if (!parent)
        return;
    std::vector<HWND> siblings;
    for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        siblings.push_back(h);
    auto self = std::find(siblings.begin(), siblings.end(), window);
    if (self == siblings.end())
        return;
    auto first = self;
    // Take siblings A, B, C, D with WS_GROUP on A and D, and C clicked. The search walks back from
    // C to A, then forward from the one after C to D, and the range A to C is handled. Starting
    // the second search after the button keeps its own WS_GROUP from ending the range.
    while (first != siblings.begin() && !(GetWindowLongW(*first, GWL_STYLE) & WS_GROUP))
        --first;
    auto last = self + 1;
    while (last != siblings.end() && !(GetWindowLongW(*last, GWL_STYLE) & WS_GROUP))
        ++last;
    for (auto it = first; it != last; ++it)
    {
        if (*it == window)
            continue;
        // The low style bits mean other things in other window classes, so the dialog code is
        // asked first whether the sibling is a radio button at all. Only automatic ones are then
        // cleared.
        if (SendMessageW(*it, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
            if (TypeOf(StyleOf(*it)) == BS_AUTORADIOBUTTON)
                SendMessageW(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void Clicked(HWND window, ButtonState& s)
{
    // Only the automatic types change themselves; for the others the parent has to send
    // BM_SETCHECK. The third state comes round in the order 0, 1, 2, 0.
    switch (TypeOf(StyleOf(window)))
    {
    case BS_AUTOCHECKBOX: SetCheck(window, s, s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); break;
    case BS_AUTO3STATE: SetCheck(window, s, (s.check + 1) % 3); break;
    case BS_AUTORADIOBUTTON:
        SetCheck(window, s, BST_CHECKED);
        UncheckGroup(window);
        break;
    default: break;
    }
    // Sent last, so the parent reads the new check state, and nothing here uses s afterwards in
    // case the parent's handler destroys the window.
    NotifyParent(window, BN_CLICKED);
}

bool Inside(HWND window, LPARAM lParam)
{
    const RECT client = ClientRect(window);
    // The coordinates are taken as signed, because during capture the pointer may be left of or
    // above the window, which gives negative values.
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return PtInRect(&client, p) != FALSE;
}

LRESULT DialogCode(DWORD style)
{
    const UINT type = TypeOf(style);
    if (type == BS_GROUPBOX)
        return DLGC_STATIC;
    if (IsRadioType(type))
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    if (IsCheckType(type))
        return DLGC_BUTTON;
    if (IsDefaultType(type))
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
}
} // namespace

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ButtonState* s = StateOf<ButtonState>(window);
    // Before WM_NCCREATE and after WM_NCDESTROY there is no state, so those messages get default
    // handling.
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_NCCREATE:
        if (!s)
            AttachState(window, new ButtonState);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_NCDESTROY:
        DeleteState<ButtonState>(window);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_GETDLGCODE: return DialogCode(StyleOf(window));
    case WM_NCHITTEST:
        // Lets the mouse reach the controls that a group box surrounds.
        if (TypeOf(StyleOf(window)) == BS_GROUPBOX)
            return HTTRANSPARENT;
        return DefWindowProcW(window, message, wParam, lParam);
    // Claims the erasing is done, since the painting routines fill the background themselves;
    // erasing here as well would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(window, message, wParam, Paint);
    case WM_SETFONT:
    case WM_GETFONT: return FontMessage(window, message, wParam, lParam, s->font);
    case WM_SETTEXT:
    {
        const LRESULT r = DefWindowProcW(window, message, wParam, lParam);
        InvalidateRect(window, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        // Releasing the capture brings WM_CAPTURECHANGED, which ends the tracking and lifts the
        // button without a click.
        if (!wParam && s->tracking)
            ReleaseCapture();
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
        s->focused = true;
        RedrawNow(window, Paint, ODA_FOCUS);
        if (StyleOf(window) & BS_NOTIFY)
            NotifyParent(window, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Losing the focus cancels a press by mouse or space: the flags are cleared and the button
        // comes up, but Clicked is not called.
        s->focused = false;
        s->spaceDown = false;
        if (s->tracking && GetCapture() == window)
            ReleaseCapture();
        SetPushed(window, *s, false);
        RedrawNow(window, Paint, ODA_FOCUS);
        if (StyleOf(window) & BS_NOTIFY)
            NotifyParent(window, BN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDBLCLK:
    {
        const DWORD style = StyleOf(window);
        const UINT type = TypeOf(style);
        // These types report a double click as such. For the others the second press falls through
        // as an ordinary one, so two quick clicks on a check box toggle it twice.
        if ((style & BS_NOTIFY) || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON || type == BS_OWNERDRAW ||
            type == BS_USERBUTTON)
        {
            NotifyParent(window, BN_DOUBLECLICKED);
            return 0;
        }
        [[fallthrough]];
    }
    case WM_LBUTTONDOWN:
        if (TypeOf(StyleOf(window)) == BS_GROUPBOX)
            return 0;
        if (GetFocus() != window)
            SetFocus(window);
        SetCapture(window);
        s->tracking = true;
        SetPushed(window, *s, true);
        return 0;
    case WM_MOUSEMOVE:
        // The button stays captured but comes up while the pointer is outside, and goes down again
        // when it returns.
        if (s->tracking && GetCapture() == window)
            SetPushed(window, *s, Inside(window, lParam));
        return 0;
    case WM_LBUTTONUP:
    {
        if (!s->tracking)
            return 0;
        // The pushed state is saved because SetPushed clears it. Tracking ends before
        // ReleaseCapture so that the resulting WM_CAPTURECHANGED finds nothing to do. SetPushed
        // may notify the parent, hence the IsWindow test before Clicked.
        const bool wasPushed = s->pushed;
        s->tracking = false;
        SetPushed(window, *s, false);
        ReleaseCapture();
        if (wasPushed && Inside(window, lParam) && IsWindow(window))
            Clicked(window, *s);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (s->tracking)
        {
            s->tracking = false;
            SetPushed(window, *s, false);
        }
        return 0;
    case WM_KEYDOWN:
        // Bit 30 of lParam says the key was already down, so auto-repeat is ignored. A space is
        // also ignored while the mouse holds the button.
        if (wParam == VK_SPACE && !s->tracking && !(lParam & 0x40000000))
        {
            s->spaceDown = true;
            SetPushed(window, *s, true);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && s->spaceDown)
        {
            s->spaceDown = false;
            const bool wasPushed = s->pushed;
            SetPushed(window, *s, false);
            if (wasPushed)
                Clicked(window, *s);
        }
        return 0;
    case WM_SYSKEYUP:
        return DefWindowProcW(window, message, wParam, lParam);
    case BM_GETCHECK: return s->check;
    case BM_SETCHECK: SetCheck(window, *s, wParam); return 0;
    case BM_GETSTATE:
        // The parts occupy separate bits: the check state is 0 to 2, pushed adds 4 and focus 8, so
        // a checked button held down without focus gives 5.
        return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE: SetPushed(window, *s, wParam != 0); return 0;
    case BM_SETSTYLE:
    {
        const DWORD style = StyleOf(window);
        // Only the type bits are exchanged; alignment and other styles in wParam are ignored.
        const DWORD next = (style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
        if (next != style)
            SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(next));
        if (LOWORD(lParam))
            RedrawNow(window, Paint, ODA_DRAWENTIRE);
        return 0;
    }
    case BM_CLICK:
        if (!IsEnabled(window))
            return 0;
        // Imitates a real click, with focus, capture and notifications. An lParam of 0 is the
        // point (0, 0), which lies inside a client area that is not empty, so the release counts
        // as a click.
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageW(window, WM_LBUTTONUP, 0, 0);
        return 0;
    case BM_SETIMAGE:
    {
        if (wParam != IMAGE_BITMAP && wParam != IMAGE_ICON)
            return 0;
        HANDLE previous = s->image;
        s->image = reinterpret_cast<HANDLE>(lParam);
        s->imageType = static_cast<UINT>(wParam);
        InvalidateRect(window, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(previous);
    }
    case BM_GETIMAGE:
        // The handle is returned only for the kind it was set as; asking for the other kind gives
        // 0.
        return s->imageType == wParam ? reinterpret_cast<LRESULT>(s->image) : 0;
    case BM_SETDONTCLICK: return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace tvq::comctl
