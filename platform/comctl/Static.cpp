/*
 * Runs the window procedure of a static control, which shows text, an image, a plain or framed
 * rectangle, an etched line, or whatever its parent draws. StaticProc attaches a StaticState at
 * WM_NCCREATE, looks it up on each message and deletes it at WM_NCDESTROY; outside that span
 * messages go straight to DefWindowProcW. Painting goes through PaintMessage to Paint, which picks
 * the drawing from the type bits of the current window style. Images come in at creation or
 * through SetImage, and either way FitToImage may then resize the window.
 */
#include "platform/comctl/ControlClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"

#include <algorithm>

namespace tvq::comctl
{
namespace
{
// Holds only what the window itself doesn't keep: the text stays with DefWindowProcW and the kind
// of control stays in the window style.
struct StaticState
{
    HFONT font = nullptr;
    HANDLE image = nullptr;
    // Must change together with image, since measuring and drawing take the pair.
    UINT imageType = IMAGE_BITMAP;
};

// The type is a number in the low bits, not a set of flags, so it has to be masked and compared as
// a whole. SS_CENTER is 1, SS_RIGHT is 2 and SS_ICON is 3; a bit test for SS_CENTER would match an
// icon too.
UINT TypeOf(DWORD style)
{
    return style & SS_TYPEMASK;
}

bool IsTextType(UINT type)
{
    return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE ||
           type == SS_LEFTNOWORDWRAP;
}

// Builds the DrawTextW flags in three steps, where later ones override earlier ones. SS_CENTER
// with SS_ENDELLIPSIS first gives DT_CENTER and DT_WORDBREAK, then loses DT_WORDBREAK and gains
// DT_SINGLELINE and DT_END_ELLIPSIS, but stays centred.
UINT TextFormat(DWORD style)
{
    UINT format = DT_EXPANDTABS;
    switch (TypeOf(style))
    {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    // Assigns instead of adding, so DT_EXPANDTABS is dropped for this type.
    case SS_SIMPLE: format = DT_SINGLELINE; break;
    // Without DT_SINGLELINE, line breaks in the text still start new lines; only the automatic
    // wrapping is off.
    case SS_LEFTNOWORDWRAP: break;
    default: format |= DT_WORDBREAK; break;
    }
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    // The ellipsis styles shorten one line; a wrapped text would never need them.
    switch (style & SS_ELLIPSISMASK)
    {
    // The ellipsis styles are values of a two-bit field: SS_WORDELLIPSIS has the bits of both
    // others set, so they are compared under the mask, not tested one by one.
    case SS_ENDELLIPSIS: format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_END_ELLIPSIS; break;
    case SS_PATHELLIPSIS: format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_PATH_ELLIPSIS; break;
    case SS_WORDELLIPSIS: format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_WORD_ELLIPSIS; break;
    default: break;
    }
    // DrawTextW honours DT_VCENTER only together with DT_SINGLELINE.
    if (style & SS_CENTERIMAGE)
        format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    return format;
}

void PaintText(HWND window, HDC dc, const StaticState& s, DWORD style, RECT r)
{
    // Whoever answers WM_CTLCOLORSTATIC may set the text colour in dc, so this comes before the
    // grey of a disabled control, which has to win.
    HBRUSH brush = ControlColor(window, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &r, brush);
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return;
    // One extra place for the terminator that GetWindowTextW writes: a text of 5 needs 6, and the
    // resize below cuts it back to what was really copied.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    text.resize(static_cast<size_t>(std::max(GetWindowTextW(window, text.data(), length + 1), 0)));
    HGDIOBJ oldFont = SelectObject(dc, DrawingFont(s.font));
    SetBkMode(dc, TRANSPARENT);
    if (!IsEnabled(window))
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, TextFormat(style));
    SelectObject(dc, oldFont);
}

void PaintImage(HWND window, HDC dc, const StaticState& s, DWORD style, RECT r)
{
    HBRUSH brush = ControlColor(window, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &r, brush);
    if (!s.image)
        return;
    const SIZE size = ImageSize(s.image, s.imageType);
    int x = r.left, y = r.top;
    if (style & SS_CENTERIMAGE)
    {
        // A 32 pixel image in a 100 pixel client starts at 34. A larger image gets a negative
        // offset and is cropped on both sides alike.
        x += (r.right - r.left - size.cx) / 2;
        y += (r.bottom - r.top - size.cy) / 2;
    }
    else if (style & SS_RIGHTJUST)
        x = r.right - size.cx;
    DrawImage(dc, s.image, s.imageType, x, y);
}

void Paint(HWND window, HDC dc, UINT action)
{
    StaticState* s = StateOf<StaticState>(window);
    if (!s)
        return;
    const DWORD style = StyleOf(window);
    const UINT type = TypeOf(style);
    RECT r = ClientRect(window);
    // Brackets the whole drawing, so colours, fonts or modes that the parent changes in dc while
    // answering messages don't outlast it.
    const int saved = SaveDC(dc);
    if (style & SS_SUNKEN)
    {
        // BF_ADJUST shrinks r by the edge just drawn, so that what follows stays inside it.
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    }
    switch (type)
    {
    case SS_ICON:
    case SS_BITMAP: PaintImage(window, dc, *s, style, r); break;
    case SS_BLACKRECT: FillColor(dc, r, GetSysColor(COLOR_WINDOWFRAME)); break;
    case SS_GRAYRECT: FillColor(dc, r, GetSysColor(COLOR_BACKGROUND)); break;
    case SS_WHITERECT: FillColor(dc, r, GetSysColor(COLOR_WINDOW)); break;
    case SS_BLACKFRAME: FrameColor(dc, r, GetSysColor(COLOR_WINDOWFRAME)); break;
    case SS_GRAYFRAME: FrameColor(dc, r, GetSysColor(COLOR_BACKGROUND)); break;
    case SS_WHITEFRAME: FrameColor(dc, r, GetSysColor(COLOR_WINDOW)); break;
    case SS_ETCHEDHORZ: DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP); break;
    case SS_ETCHEDVERT: DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT); break;
    case SS_ETCHEDFRAME: DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT); break;
    case SS_OWNERDRAW:
    {
        // The brush is not used here; the call gives the parent its chance to prepare dc before
        // WM_DRAWITEM arrives.
        ControlColor(window, dc, WM_CTLCOLORSTATIC);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = static_cast<UINT>(ControlId(window));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = IsEnabled(window) ? 0 : ODS_DISABLED;
        dis.hwndItem = window;
        dis.hDC = dc;
        dis.rcItem = r;
        if (HWND parent = NotifyTarget(window))
            SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        break;
    }
    case SS_USERITEM:
    case SS_ENHMETAFILE: break;
    default:
        if (IsTextType(type))
            PaintText(window, dc, *s, style, r);
        break;
    }
    RestoreDC(dc, saved);
}

// Without SS_CENTERIMAGE or SS_REALSIZECONTROL the control takes the size of its image.
void FitToImage(HWND window, const StaticState& s)
{
    const DWORD style = StyleOf(window);
    if (!s.image || (style & (SS_CENTERIMAGE | SS_REALSIZECONTROL)))
        return;
    const SIZE size = ImageSize(s.image, s.imageType);
    // An image without a usable size must not collapse the window. SWP_NOMOVE makes the two zeros
    // before the size meaningless.
    if (size.cx > 0 && size.cy > 0)
        SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Swaps the image and hands the previous handle back to the caller instead of destroying it. Null
// comes back both when there was no image and when the type doesn't suit the control; in the
// second case nothing changes. A null image clears the control.
HANDLE SetImage(HWND window, StaticState& s, UINT type, HANDLE image)
{
    const UINT control = TypeOf(StyleOf(window));
    const bool fits = (control == SS_BITMAP && type == IMAGE_BITMAP) ||
                      (control == SS_ICON && (type == IMAGE_ICON || type == IMAGE_CURSOR));
    if (!fits)
        return nullptr;
    HANDLE previous = s.image;
    s.image = image;
    s.imageType = type;
    FitToImage(window, s);
    InvalidateRect(window, nullptr, TRUE);
    return previous;
}
} // namespace

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    StaticState* s = StateOf<StaticState>(window);
    // Some messages, such as WM_GETMINMAXINFO, can come before WM_NCCREATE. Past this check each
    // case but WM_NCCREATE may rely on s.
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_NCCREATE:
    {
        if (!s)
            AttachState(window, new StaticState);
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // The window name of an image static names the image, not a text.
        const UINT type = cs ? TypeOf(cs->style) : SS_LEFT;
        if (type == SS_ICON || type == SS_BITMAP)
        {
            // The creation data belongs to the caller, so the name is removed from a copy;
            // DefWindowProcW then stores no window text.
            CREATESTRUCTW copy = *cs;
            HANDLE image = nullptr;
            // A resource number is not a readable pointer, so IS_INTRESOURCE has to be tested
            // before the first character is looked at.
            if (cs->lpszName && (IS_INTRESOURCE(cs->lpszName) || cs->lpszName[0]))
                image = LoadImageW(cs->hInstance, cs->lpszName, type == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP, 0, 0,
                                   type == SS_ICON ? LR_DEFAULTSIZE : 0);
            // s was read before the state was attached and may still be null, hence the new
            // lookup.
            StateOf<StaticState>(window)->image = image;
            StateOf<StaticState>(window)->imageType = type == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP;
            copy.lpszName = nullptr;
            return DefWindowProcW(window, message, wParam, reinterpret_cast<LPARAM>(&copy));
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_CREATE: FitToImage(window, *s); return 0;
    case WM_NCDESTROY:
        DeleteState<StaticState>(window);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_NCHITTEST:
        // Without SS_NOTIFY the control lets the mouse through to the window beneath it.
        if (!(StyleOf(window) & SS_NOTIFY))
            return HTTRANSPARENT;
        return DefWindowProcW(window, message, wParam, lParam);
    // Claims the background as done: the text and image painters fill it themselves, and erasing
    // first would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(window, message, wParam, Paint);
    case WM_SETFONT:
    case WM_GETFONT: return FontMessage(window, message, wParam, lParam, s->font);
    case WM_SETTEXT:
    {
        const UINT type = TypeOf(StyleOf(window));
        if (type == SS_ICON || type == SS_BITMAP)
            return TRUE;
        const LRESULT r = DefWindowProcW(window, message, wParam, lParam);
        InvalidateRect(window, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        if (StyleOf(window) & SS_NOTIFY)
            NotifyParent(window, wParam ? STN_ENABLE : STN_DISABLE);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
        if (StyleOf(window) & SS_NOTIFY)
            NotifyParent(window, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDBLCLK:
        if (StyleOf(window) & SS_NOTIFY)
            NotifyParent(window, STN_DBLCLK);
        return 0;
    case STM_SETIMAGE:
        return reinterpret_cast<LRESULT>(SetImage(window, *s, static_cast<UINT>(wParam), reinterpret_cast<HANDLE>(lParam)));
    // Answers only for the type that is stored: a cursor set with STM_SETIMAGE is not returned to
    // a caller asking for IMAGE_ICON, nor by STM_GETICON.
    case STM_GETIMAGE: return s->imageType == wParam ? reinterpret_cast<LRESULT>(s->image) : 0;
    case STM_SETICON: return reinterpret_cast<LRESULT>(SetImage(window, *s, IMAGE_ICON, reinterpret_cast<HANDLE>(wParam)));
    case STM_GETICON: return s->imageType == IMAGE_ICON ? reinterpret_cast<LRESULT>(s->image) : 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace tvq::comctl
