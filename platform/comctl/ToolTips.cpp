// "tooltips_class32": a topmost pop-up that shows the text of the tool under the mouse after a
// delay, or of a tracked tool at a given point, always inside the work area of its monitor.
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/CommonClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/SystemInfo.h"

#include <algorithm>
#include <map>
#include <vector>

namespace tvq::comctl
{
namespace
{
// Ids of the two timers that drive a tip: WM_TIMER for the first runs Show, for the second Hide.
// Setting a timer again under the same id replaces the one still running.
constexpr UINT_PTR kInitialTimer = 1;
constexpr UINT_PTR kAutoPopTimer = 2;
// Space between the tip's border and its text. WindowSize, Paint and TTM_ADJUSTRECT each combine
// it with a one-pixel border, so the three have to stay in step.
constexpr int kPadX = 4, kPadY = 2;
constexpr int kCursorHeight = 20; // the tip shows below the pointer's shape

// A tool is identified by window and id together; AddTool refuses a second one with the same pair.
// The window receives the tool's WM_NOTIFY messages, even when TTF_IDISHWND makes the id the
// handle of the window under the mouse.
struct Tool
{
    UINT flags = 0;
    HWND window = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE instance = nullptr;
    // The text is asked of the window by TTN_GETDISPINFOW whenever it is needed, until an answer
    // with TTF_DI_SETITEM turns this off.
    bool callback = false;
    std::u16string text;
    LPARAM data = 0;
};

// State of one tip window. Relay turns mouse messages into a current tool and a running delay
// timer; that timer calls Show, and the second timer, a button press or the leaving mouse calls
// Hide. While tracking is on, Relay does nothing, and TTM_TRACKACTIVATE and TTM_TRACKPOSITION
// drive Show instead.
struct TipState
{
    std::vector<Tool> tools;
    // An index into tools, or -1. DeleteTool shifts or clears it, because other code indexes the
    // list with it.
    int current = -1;  // the tool the mouse is over, or the tracked one
    bool shown = false;
    bool active = true;
    bool tracking = false;
    bool pressed = false; // a button went down over the current tool: no tip until it is left
    POINT trackPoint{};
    int initial = -1, autoPop = -1, reshow = -1; // -1: from the double-click time
    // Negative means one line of whatever length; any other value is the width in pixels at which
    // words wrap.
    int maxWidth = -1;
    RECT margin{};
    // CLR_DEFAULT is resolved when painting, so a tip left at the default follows a change of the
    // system colours.
    COLORREF back = CLR_DEFAULT, textColor = CLR_DEFAULT;
    HFONT font = nullptr;
    std::u16string title;
    UINT titleIcon = 0;
    // The text as last shown, which Paint and WM_GETTEXT use; it stays set after the tip is
    // hidden.
    std::u16string shownText;
};

// With a double-click time of 500 ms and nothing set, the initial delay is 500, the tip stays for
// 5000 and the reshow delay is 100.
int Delay(const TipState& s, int which)
{
    const int base = static_cast<int>(GetDoubleClickTime());
    switch (which)
    {
    case TTDT_INITIAL: return s.initial >= 0 ? s.initial : base;
    case TTDT_AUTOPOP: return s.autoPop >= 0 ? s.autoPop : base * 10;
    default: return s.reshow >= 0 ? s.reshow : base / 5;
    }
}

// Accepts the shorter records of older callers and somewhat longer ones too, so a field behind the
// first layout needs its own check of cbSize, as AddTool and GiveInfo do for lParam.
bool SizeOk(const TTTOOLINFOW* ti)
{
    return ti && ti->cbSize >= TTTOOLINFOW_V1_SIZE && ti->cbSize <= sizeof(TTTOOLINFOW) + 64;
}

int Find(const TipState& s, HWND window, UINT_PTR id)
{
    for (size_t i = 0; i < s.tools.size(); ++i)
        if (s.tools[i].window == window && s.tools[i].id == id)
            return static_cast<int>(i);
    return -1;
}

// The text of an TTTOOLINFOW: a callback, a string resource by number, or the characters.
void TakeText(Tool& t, const TTTOOLINFOW& ti)
{
    // The callback marker is a special pointer value and no text, so it is compared before
    // anything reads through the pointer.
    t.callback = ti.lpszText == LPSTR_TEXTCALLBACKW;
    t.text.clear();
    // Null is caught here because it would also pass IS_INTRESOURCE, as resource number 0.
    if (t.callback || !ti.lpszText)
        return;
    if (IS_INTRESOURCE(ti.lpszText))
    {
        char16_t buffer[1024];
        const int n = LoadStringW(ti.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(ti.lpszText)), buffer, 1024);
        // LoadStringW returns 0 for a missing resource, which leaves the text empty, and Show puts
        // up no tip for an empty text.
        t.text.assign(buffer, static_cast<size_t>(std::max(n, 0)));
        return;
    }
    t.text = ti.lpszText;
}

void GiveInfo(const Tool& t, TTTOOLINFOW& ti, bool withText)
{
    ti.uFlags = t.flags;
    ti.hwnd = t.window;
    ti.uId = t.id;
    ti.rect = t.rect;
    ti.hinst = t.instance;
    // A V1 record ends before lParam, so writing the field there would run past the caller's
    // structure.
    if (ti.cbSize >= TTTOOLINFOW_V2_SIZE)
        ti.lParam = t.data;
    if (!withText)
        return;
    // Characters are copied only into a real buffer: a null, the callback marker or a resource
    // number in lpszText is left alone. A text of 100 characters comes back as its first 79 and a
    // null.
    if (t.callback)
        ti.lpszText = LPSTR_TEXTCALLBACKW;
    else if (ti.lpszText && ti.lpszText != LPSTR_TEXTCALLBACKW && !IS_INTRESOURCE(ti.lpszText))
    {
        // Callers give at least 80 characters of room.
        const size_t n = std::min<size_t>(t.text.size(), 79);
        std::copy_n(t.text.begin(), n, ti.lpszText);
        ti.lpszText[n] = 0;
    }
}

// ---- Windows whose mouse messages the tool tips watch (TTF_SUBCLASS) ----
struct Watched
{
    WNDPROC previous = nullptr;
    std::vector<HWND> tips;
};
// One table for all tip windows, keyed by the watched window. A window is subclassed once however
// many tips watch it; storing WatchProc as its own previous procedure would make it call itself
// without end.
std::map<HWND, Watched>& WatchTable()
{
    static std::map<HWND, Watched> t;
    return t;
}

bool IsMouseMessage(UINT m)
{
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_MOUSELEAVE || m == WM_NCMOUSEMOVE;
}

LRESULT CALLBACK WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = WatchTable().find(window);
    if (it == WatchTable().end())
        return DefWindowProcW(window, message, wParam, lParam);
    // Copied out of the entry, because the relayed messages may change the table and WM_NCDESTROY
    // erases the entry before the final call.
    const WNDPROC previous = it->second.previous;
    if (IsMouseMessage(message))
    {
        MSG msg{window, message, wParam, lParam, 0, {}};
        // A copy, because a tip's handling sends notifications whose receivers may add or delete
        // tools, which changes this list through Watch and Unwatch. IsWindow skips tips destroyed
        // in the meantime.
        const std::vector<HWND> tips = it->second.tips;
        for (HWND tip : tips)
            if (IsWindow(tip))
                SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
    // The entry must go with the window: the handle may be reused later, and Watch would take the
    // new window for one already subclassed.
    if (message == WM_NCDESTROY)
    {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        WatchTable().erase(window);
    }
    return CallWindowProcW(previous, window, message, wParam, lParam);
}

void Watch(HWND window, HWND tip)
{
    if (!IsWindow(window))
        return;
    auto [it, added] = WatchTable().try_emplace(window);
    // Only a new entry installs WatchProc. An entry that Unwatch had to leave behind is still part
    // of the chain and merely gets the tip added.
    if (added)
        it->second.previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchProc)));
    if (std::find(it->second.tips.begin(), it->second.tips.end(), tip) == it->second.tips.end())
        it->second.tips.push_back(tip);
}

void Unwatch(HWND window, HWND tip)
{
    auto it = WatchTable().find(window);
    if (it == WatchTable().end())
        return;
    auto& tips = it->second.tips;
    // When the list becomes empty but another subclass sits on top, the entry stays, so that
    // WatchProc still finds the procedure to call next.
    tips.erase(std::remove(tips.begin(), tips.end(), tip), tips.end());
    // Our procedure leaves only when nobody subclassed the window after us.
    if (tips.empty() && GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&WatchProc))
    {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.previous));
        WatchTable().erase(it);
    }
}

// With TTF_IDISHWND the id is itself the tool's window, and the mouse messages go there rather
// than to the owner.
HWND SubclassedWindow(const Tool& t)
{
    return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.window;
}

// ---- Showing ----
LRESULT Notify(HWND tip, const Tool& t, UINT code, NMHDR* record)
{
    record->hwndFrom = tip;
    record->idFrom = t.id;
    record->code = code;
    return SendMessageW(t.window, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(record));
}

// Gets the text at the moment of use. The owner of a callback tool may fill szText, point lpszText
// at its own characters, or give a resource number together with hinst.
std::u16string TextOfTool(HWND tip, Tool& t)
{
    if (!t.callback)
        return t.text;
    NMTTDISPINFOW di{};
    di.hinst = nullptr;
    di.uFlags = t.flags;
    di.lParam = t.data;
    Notify(tip, t, TTN_GETDISPINFOW, &di.hdr);
    std::u16string text;
    // An answer that fills szText and leaves lpszText null counts too. The search for the null
    // ends with the 80 characters of the array, so an unterminated answer is cut there.
    if (di.lpszText == di.szText || (!di.lpszText && di.szText[0]))
        text.assign(di.szText, std::find(di.szText, di.szText + 80, u'\0'));
    else if (di.lpszText && IS_INTRESOURCE(di.lpszText))
    {
        char16_t buffer[1024];
        const int n = LoadStringW(di.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(di.lpszText)), buffer, 1024);
        text.assign(buffer, static_cast<size_t>(std::max(n, 0)));
    }
    else if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKW)
        text = di.lpszText;
    // The owner wants its answer kept: from now on the stored text is used and this tool sends no
    // further TTN_GETDISPINFOW.
    if (di.uFlags & TTF_DI_SETITEM)
    {
        t.text = text;
        t.callback = false;
    }
    return text;
}

// TextSize measures and Paint draws with these same flags; if they differed, the window would not
// fit its text.
UINT TextFormat(HWND tip, const TipState& s)
{
    UINT f = DT_NOPREFIX;
    if (!(StyleOf(tip) & TTS_NOPREFIX))
        f &= ~static_cast<UINT>(DT_NOPREFIX);
    return f | (s.maxWidth < 0 ? DT_SINGLELINE : DT_WORDBREAK);
}

SIZE TextSize(HWND tip, const TipState& s, const std::u16string& text)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, DrawingFont(s.font));
    // With DT_CALCRECT, DrawTextW breaks the lines at this width and then sets right and bottom to
    // what the text really needs, so a short text gives a narrow tip.
    RECT r{0, 0, s.maxWidth < 0 ? 0x7FFF : std::max(s.maxWidth, 1), 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, TextFormat(tip, s) | DT_CALCRECT);
    int titleHeight = 0;
    if (!s.title.empty())
    {
        RECT t{0, 0, 0x7FFF, 0};
        DrawTextW(dc, s.title.c_str(), static_cast<int>(s.title.size()), &t, DT_SINGLELINE | DT_CALCRECT);
        r.right = std::max(r.right, t.right);
        titleHeight = t.bottom + kPadY;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return SIZE{r.right, r.bottom + titleHeight};
}

// A text of 100 by 16 without margins gives 100 + 8 + 2 = 110 by 16 + 4 + 2 = 22.
SIZE WindowSize(HWND tip, const TipState& s, const std::u16string& text)
{
    const SIZE t = TextSize(tip, s, text);
    return SIZE{t.cx + 2 * kPadX + s.margin.left + s.margin.right + 2,
                t.cy + 2 * kPadY + s.margin.top + s.margin.bottom + 2};
}

RECT WorkAreaAt(POINT p)
{
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (GetMonitorInfoW(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &mi))
        return mi.rcWork;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// Keeps the rectangle inside the work area, moving it above the point when it would leave the
// bottom edge.
POINT Fit(POINT at, SIZE size, POINT anchor, int above)
{
    // The monitor is chosen by the anchor and not by the tip's corner, so a tip near an edge stays
    // on the monitor of the pointer or tool.
    const RECT work = WorkAreaAt(anchor);
    // With a work area ending at 1040, the pointer at 1030 and a tip 20 high, a top of 1050 would
    // reach 1070, so the tip moves up to 1030 - 20 = 1010.
    if (at.y + size.cy > work.bottom)
        at.y = anchor.y - above - size.cy;
    // The left and top limits are applied last, so a tip larger than the work area keeps its
    // beginning visible.
    at.x = std::max<LONG>(work.left, std::min<LONG>(at.x, work.right - size.cx));
    at.y = std::max<LONG>(work.top, std::min<LONG>(at.y, work.bottom - size.cy));
    return at;
}

// Also cancels a tip still waiting for its delay. TTN_POP goes to the tool in current, so callers
// change current only after this call.
void Hide(HWND tip, TipState& s)
{
    KillTimer(tip, kInitialTimer);
    KillTimer(tip, kAutoPopTimer);
    if (!s.shown)
        return;
    // Cleared before the messages below, so that a nested Hide returns early instead of sending a
    // second TTN_POP.
    s.shown = false;
    ShowWindow(tip, SW_HIDE);
    if (s.current >= 0 && s.current < static_cast<int>(s.tools.size()))
    {
        NMHDR nm{};
        Notify(tip, s.tools[static_cast<size_t>(s.current)], TTN_POP, &nm);
    }
}

// Shows the current tool's tip, or refreshes one already visible: get the text, set the size, let
// the owner place it, then make it visible. It returns early without a current tool or a text.
void Show(HWND tip, TipState& s)
{
    KillTimer(tip, kInitialTimer);
    if (s.current < 0 || s.current >= static_cast<int>(s.tools.size()))
        return;
    const int index = s.current;
    std::u16string text = TextOfTool(tip, s.tools[static_cast<size_t>(index)]);
    // The owner may have run code of its own while giving the text. The window is tested first,
    // because the state is freed with it and must not be read afterwards.
    if (!IsWindow(tip) || index >= static_cast<int>(s.tools.size()) || text.empty())
        return;
    s.shownText = text;
    const Tool& t = s.tools[static_cast<size_t>(index)];
    const SIZE size = WindowSize(tip, s, text);
    // The size is set before TTN_SHOW, so an owner that places the tip itself can read its final
    // size.
    SetWindowPos(tip, HWND_TOPMOST, 0, 0, size.cx, size.cy, SWP_NOACTIVATE | SWP_NOMOVE);
    NMHDR nm{};
    // The owner may place the tip itself in TTN_SHOW (answering TRUE).
    if (!Notify(tip, t, TTN_SHOW, &nm))
    {
        POINT at{};
        if (s.tracking)
        {
            at = s.trackPoint;
            // TTF_ABSOLUTE puts the tip exactly at the tracked point, even outside the work area.
            if (!(t.flags & TTF_ABSOLUTE))
                at = Fit(at, size, s.trackPoint, 0);
        }
        else
        {
            POINT cursor{};
            GetCursorPos(&cursor);
            if (t.flags & TTF_CENTERTIP)
            {
                // Centres the tip below the tool: for a tool from x 200 to 260 and a tip 100 wide,
                // the centre is 230 and the left edge 180. Passing the tool's height to Fit makes
                // a tip without room below land above the tool instead of over it.
                RECT r = t.rect;
                if (t.flags & TTF_IDISHWND)
                    GetClientRect(reinterpret_cast<HWND>(t.id), &r);
                HWND w = SubclassedWindow(t);
                MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
                cursor = POINT{(r.left + r.right) / 2, r.bottom};
                at = POINT{cursor.x - size.cx / 2, cursor.y};
                at = Fit(at, size, cursor, r.bottom - r.top);
            }
            else
                at = Fit(POINT{cursor.x, cursor.y + kCursorHeight}, size, cursor, 0);
        }
        SetWindowPos(tip, HWND_TOPMOST, at.x, at.y, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE);
    }
    s.shown = true;
    // Only now does the window appear, at its final place and without taking the activation from
    // the window in use.
    SetWindowPos(tip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    InvalidateRect(tip, nullptr, TRUE);
    // A tracked tip gets no time limit; it stays until it is told to go.
    if (!s.tracking)
        SetTimer(tip, kAutoPopTimer, static_cast<UINT>(Delay(s, TTDT_AUTOPOP)), nullptr);
}

// The tool under a point of a window's client area, or -1.
int ToolAt(const TipState& s, HWND window, POINT p)
{
    // Where tools overlap, the one added first wins.
    for (size_t i = 0; i < s.tools.size(); ++i)
    {
        const Tool& t = s.tools[i];
        if (t.flags & TTF_TRACK)
            continue;
        if (t.flags & TTF_IDISHWND)
        {
            // A tool that is a whole window matches at any point of it; its rect plays no part.
            if (reinterpret_cast<HWND>(t.id) == window)
                return static_cast<int>(i);
        }
        else if (t.window == window && PtInRect(&t.rect, p))
            return static_cast<int>(i);
    }
    return -1;
}

bool OwnerActive(HWND tip, const Tool& t)
{
    if (StyleOf(tip) & TTS_ALWAYSTIP)
        return true;
    HWND root = GetAncestor(SubclassedWindow(t), GA_ROOT);
    return root && GetForegroundWindow() == root;
}

// Decides when automatic tips come and go, fed by WatchProc or by an owner's TTM_RELAYEVENT. The
// point in the message is relative to m.hwnd, the window ToolAt compares with the tools.
void Relay(HWND tip, TipState& s, const MSG& m)
{
    if (!s.active || s.tracking)
        return;
    switch (m.message)
    {
    case WM_MOUSEMOVE:
    {
        const POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
        const int at = ToolAt(s, m.hwnd, p);
        if (at == s.current)
        {
            // Setting the timer again restarts it, so the tip appears once the pointer has rested
            // for the initial delay. A tip that has timed out is armed again the same way by the
            // next move.
            if (at >= 0 && !s.shown && !s.pressed)
                SetTimer(tip, kInitialTimer, static_cast<UINT>(Delay(s, TTDT_INITIAL)), nullptr);
            return;
        }
        // Read before Hide clears it, because it selects the delay below. Hide in turn must run
        // while current still names the old tool.
        const bool wasShown = s.shown;
        Hide(tip, s);
        s.current = at;
        s.pressed = false;
        if (at >= 0 && OwnerActive(tip, s.tools[static_cast<size_t>(at)]))
        {
            // Moving from one shown tip to the next waits only the reshow delay.
            SetTimer(tip, kInitialTimer, static_cast<UINT>(Delay(s, wasShown ? TTDT_RESHOW : TTDT_INITIAL)), nullptr);
            // Asks for a single WM_MOUSELEAVE; without it a tool at the window's edge would stay
            // current after the pointer has left.
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m.hwnd, 0};
            TrackMouseEvent(&track);
        }
        return;
    }
    case WM_MOUSELEAVE:
        Hide(tip, s);
        s.current = -1;
        s.pressed = false;
        return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
        Hide(tip, s);
        s.pressed = true;
        return;
    default: return;
    }
}

void Paint(HWND tip, HDC dc, UINT)
{
    TipState* s = StateOf<TipState>(tip);
    const RECT client = ClientRect(tip);
    const COLORREF back = s->back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : s->back;
    FillColor(dc, client, back);
    if (StyleOf(tip) & TTS_BALLOON)
    {
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        // The hollow brush keeps RoundRect from filling over the background just painted.
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        RoundRect(dc, client.left, client.top, client.right, client.bottom, 8, 8);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    else
        FrameColor(dc, client, GetSysColor(COLOR_WINDOWFRAME));
    HGDIOBJ oldFont = SelectObject(dc, DrawingFont(s->font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, s->textColor == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : s->textColor);
    RECT r{client.left + 1 + kPadX + s->margin.left, client.top + 1 + kPadY + s->margin.top,
           client.right - 1 - kPadX - s->margin.right, client.bottom - 1 - kPadY - s->margin.bottom};
    if (!s->title.empty())
    {
        // The first call measures the title and the second draws it; the text then starts kPadY
        // below, as TextSize reckoned.
        RECT t = r;
        DrawTextW(dc, s->title.c_str(), static_cast<int>(s->title.size()), &t, DT_SINGLELINE | DT_CALCRECT);
        DrawTextW(dc, s->title.c_str(), static_cast<int>(s->title.size()), &t, DT_SINGLELINE);
        r.top = t.bottom + kPadY;
    }
    DrawTextW(dc, s->shownText.c_str(), static_cast<int>(s->shownText.size()), &r, TextFormat(tip, *s));
    SelectObject(dc, oldFont);
}

LRESULT AddTool(HWND tip, TipState& s, const TTTOOLINFOW* ti)
{
    if (!SizeOk(ti) || Find(s, ti->hwnd, ti->uId) >= 0)
        return FALSE;
    Tool t;
    t.flags = ti->uFlags;
    t.window = ti->hwnd;
    t.id = ti->uId;
    t.rect = ti->rect;
    t.instance = ti->hinst;
    if (ti->cbSize >= TTTOOLINFOW_V2_SIZE)
        t.data = ti->lParam;
    TakeText(t, *ti);
    s.tools.push_back(std::move(t));
    // A tool without TTF_SUBCLASS is not watched: its owner has to send TTM_RELAYEVENT itself.
    if (ti->uFlags & TTF_SUBCLASS)
        Watch(SubclassedWindow(s.tools.back()), tip);
    return TRUE;
}

void DeleteTool(HWND tip, TipState& s, int index)
{
    // The tip is hidden while the tool is still in the list, because Hide sends TTN_POP through
    // it. A later tool that is current moves down: with 3 current, deleting 1 makes it 2.
    if (index == s.current)
    {
        Hide(tip, s);
        s.current = -1;
        s.tracking = false;
    }
    else if (index < s.current)
        --s.current;
    // A copy, because erase destroys the element while its flags and window are still needed for
    // the unwatching.
    const Tool t = s.tools[static_cast<size_t>(index)];
    s.tools.erase(s.tools.begin() + index);
    if (t.flags & TTF_SUBCLASS)
    {
        const HWND w = SubclassedWindow(t);
        // Several tools may share one watched window, so it is released only with the last of
        // them.
        const bool stillUsed = std::any_of(s.tools.begin(), s.tools.end(), [&](const Tool& o)
                                           { return (o.flags & TTF_SUBCLASS) && SubclassedWindow(o) == w; });
        if (!stillUsed)
            Unwatch(w, tip);
    }
}
} // namespace

// The state lives from WM_NCCREATE to WM_NCDESTROY; messages outside that span get the default
// handling. The lParam is cast to a tool record up front, but only messages that carry one read
// it, after SizeOk.
LRESULT CALLBACK ToolTipProc(HWND tip, UINT message, WPARAM wParam, LPARAM lParam)
{
    TipState* s = StateOf<TipState>(tip);
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(tip, message, wParam, lParam);
    auto* ti = reinterpret_cast<TTTOOLINFOW*>(lParam);
    switch (message)
    {
    case WM_NCCREATE:
        AttachState(tip, new TipState);
        // A pop-up above everything, without a frame of its own.
        SetWindowLongW(tip, GWL_EXSTYLE, GetWindowLongW(tip, GWL_EXSTYLE) | WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
        SetWindowLongW(tip, GWL_STYLE, (GetWindowLongW(tip, GWL_STYLE) & ~(WS_CHILD | WS_BORDER | WS_CAPTION)) | WS_POPUP);
        return DefWindowProcW(tip, message, wParam, lParam);
    case WM_DESTROY:
        KillTimer(tip, kInitialTimer);
        KillTimer(tip, kAutoPopTimer);
        // Going through DeleteTool also takes the tip off the windows it watches, which may
        // outlive it.
        while (!s->tools.empty())
            DeleteTool(tip, *s, static_cast<int>(s->tools.size()) - 1);
        return 0;
    case WM_NCDESTROY:
        DeleteState<TipState>(tip);
        return DefWindowProcW(tip, message, wParam, lParam);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(tip, message, wParam, Paint);
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_NCHITTEST:
        // HTTRANSPARENT passes the mouse to windows of the same thread below, so a tip lying over
        // its tool does not take the mouse from it.
        if (s->current >= 0 && (s->tools[static_cast<size_t>(s->current)].flags & TTF_TRANSPARENT))
            return HTTRANSPARENT;
        return HTCLIENT;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
        // The pointer on the tip itself: it goes away.
        if (!s->tracking)
            Hide(tip, *s);
        return 0;
    case WM_TIMER:
        if (wParam == kInitialTimer)
            Show(tip, *s);
        else if (wParam == kAutoPopTimer)
            Hide(tip, *s);
        return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s->shownText.size());
    case WM_GETTEXT: return CopyText(s->shownText, wParam, lParam);

    case TTM_ACTIVATE:
        s->active = wParam != 0;
        if (!s->active)
            Hide(tip, *s);
        return 0;
    case TTM_SETDELAYTIME:
    {
        // Read as a signed 16-bit number, so -1 arrives as negative and the largest value that can
        // be passed is 32767.
        const int value = static_cast<short>(LOWORD(lParam));
        switch (wParam)
        {
        case TTDT_AUTOMATIC:
            // One value sets all three in the documented proportions; -1 restores the defaults.
            s->initial = value < 0 ? -1 : value;
            s->autoPop = value < 0 ? -1 : value * 10;
            s->reshow = value < 0 ? -1 : value / 5;
            break;
        case TTDT_INITIAL: s->initial = value < 0 ? -1 : value; break;
        case TTDT_AUTOPOP: s->autoPop = value < 0 ? -1 : value; break;
        case TTDT_RESHOW: s->reshow = value < 0 ? -1 : value; break;
        default: break;
        }
        return 0;
    }
    case TTM_GETDELAYTIME: return wParam <= TTDT_INITIAL ? Delay(*s, static_cast<int>(wParam)) : 0;
    case TTM_ADDTOOLW: return AddTool(tip, *s, ti);
    case TTM_DELTOOLW:
    {
        const int i = SizeOk(ti) ? Find(*s, ti->hwnd, ti->uId) : -1;
        if (i >= 0)
            DeleteTool(tip, *s, i);
        return 0;
    }
    case TTM_NEWTOOLRECTW:
    {
        const int i = SizeOk(ti) ? Find(*s, ti->hwnd, ti->uId) : -1;
        if (i >= 0)
            s->tools[static_cast<size_t>(i)].rect = ti->rect;
        return 0;
    }
    case TTM_GETTOOLINFOW:
    {
        const int i = SizeOk(ti) ? Find(*s, ti->hwnd, ti->uId) : -1;
        if (i < 0)
            return FALSE;
        GiveInfo(s->tools[static_cast<size_t>(i)], *ti, true);
        return TRUE;
    }
    case TTM_SETTOOLINFOW:
    {
        const int i = SizeOk(ti) ? Find(*s, ti->hwnd, ti->uId) : -1;
        if (i < 0)
            return 0;
        Tool& t = s->tools[static_cast<size_t>(i)];
        // The subclass flag stays as it was when the tool was added, because only AddTool starts
        // the watching and DeleteTool reads the flag to end it.
        t.flags = (t.flags & TTF_SUBCLASS) | (ti->uFlags & ~TTF_SUBCLASS);
        t.rect = ti->rect;
        t.instance = ti->hinst;
        if (ti->cbSize >= TTTOOLINFOW_V2_SIZE)
            t.data = ti->lParam;
        TakeText(t, *ti);
        return 0;
    }
    case TTM_UPDATETIPTEXTW:
    {
        const int i = SizeOk(ti) ? Find(*s, ti->hwnd, ti->uId) : -1;
        if (i < 0)
            return 0;
        TakeText(s->tools[static_cast<size_t>(i)], *ti);
        // Running Show again resizes the visible window to the new text.
        if (i == s->current && s->shown)
            Show(tip, *s);
        return 0;
    }
    case TTM_GETTEXTW:
    {
        const int i = SizeOk(ti) ? Find(*s, ti->hwnd, ti->uId) : -1;
        if (i < 0 || !ti->lpszText)
            return 0;
        const std::u16string& text = s->tools[static_cast<size_t>(i)].text;
        // wParam: the room in characters; 0 means the old 80.
        const size_t room = wParam ? wParam : 80;
        // One place is kept for the null: a text of 100 characters with wParam 0 gives 79
        // characters.
        const size_t n = std::min(text.size(), room - 1);
        std::copy_n(text.begin(), n, ti->lpszText);
        ti->lpszText[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case TTM_HITTESTW:
    {
        auto* hit = reinterpret_cast<TTHITTESTINFOW*>(lParam);
        if (!hit)
            return FALSE;
        const int i = ToolAt(*s, hit->hwnd, hit->pt);
        if (i < 0)
            return FALSE;
        if (SizeOk(&hit->ti))
            GiveInfo(s->tools[static_cast<size_t>(i)], hit->ti, false);
        return TRUE;
    }
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(s->tools.size());
    case TTM_ENUMTOOLSW:
        if (!SizeOk(ti) || wParam >= s->tools.size())
            return FALSE;
        GiveInfo(s->tools[wParam], *ti, true);
        return TRUE;
    case TTM_GETCURRENTTOOLW:
        if (s->current < 0 || !s->shown)
            return FALSE;
        if (SizeOk(ti))
            GiveInfo(s->tools[static_cast<size_t>(s->current)], *ti, true);
        return TRUE;
    case TTM_WINDOWFROMPOINT:
    {
        const auto* p = reinterpret_cast<const POINT*>(lParam);
        return p ? reinterpret_cast<LRESULT>(WindowFromPoint(*p)) : 0;
    }
    case TTM_RELAYEVENT:
        if (const auto* m = reinterpret_cast<const MSG*>(lParam))
            Relay(tip, *s, *m);
        return 0;
    case TTM_TRACKACTIVATE:
    {
        if (!wParam)
        {
            if (s->tracking)
                Hide(tip, *s);
            s->tracking = false;
            return 0;
        }
        const int i = SizeOk(ti) ? Find(*s, ti->hwnd, ti->uId) : -1;
        if (i < 0 || !(s->tools[static_cast<size_t>(i)].flags & TTF_TRACK))
            return 0;
        // Hide comes first so that the earlier tool gets its TTN_POP, and tracking is set before
        // Show, which chooses the placing by it.
        Hide(tip, *s);
        s->current = i;
        s->tracking = true;
        Show(tip, *s);
        return 0;
    }
    case TTM_TRACKPOSITION:
        s->trackPoint = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Each new position runs the whole of Show, so a callback text is asked for again and
        // TTN_SHOW is sent again.
        if (s->tracking && s->shown)
            Show(tip, *s);
        return 0;
    case TTM_SETTIPBKCOLOR: s->back = static_cast<COLORREF>(wParam); return 0;
    case TTM_SETTIPTEXTCOLOR: s->textColor = static_cast<COLORREF>(wParam); return 0;
    case TTM_GETTIPBKCOLOR: return s->back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : s->back;
    case TTM_GETTIPTEXTCOLOR: return s->textColor == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : s->textColor;
    case TTM_SETMAXTIPWIDTH: return std::exchange(s->maxWidth, static_cast<int>(lParam));
    case TTM_GETMAXTIPWIDTH: return s->maxWidth;
    case TTM_SETMARGIN:
        if (lParam)
            s->margin = *reinterpret_cast<const RECT*>(lParam);
        return 0;
    case TTM_GETMARGIN:
        if (lParam)
            *reinterpret_cast<RECT*>(lParam) = s->margin;
        return 0;
    case TTM_POP: Hide(tip, *s); return 0;
    case TTM_POPUP:
        if (s->current < 0)
        {
            POINT cursor{};
            GetCursorPos(&cursor);
            HWND under = WindowFromPoint(cursor);
            ScreenToClient(under, &cursor);
            s->current = ToolAt(*s, under, cursor);
        }
        Show(tip, *s);
        return 0;
    case TTM_UPDATE:
        if (s->shown)
            Show(tip, *s);
        return 0;
    case TTM_GETBUBBLESIZE:
    {
        const int i = SizeOk(ti) ? Find(*s, ti->hwnd, ti->uId) : -1;
        if (i < 0)
            return 0;
        const SIZE size = WindowSize(tip, *s, TextOfTool(tip, s->tools[static_cast<size_t>(i)]));
        return MAKELONG(size.cx, size.cy);
    }
    case TTM_ADJUSTRECT:
    {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return FALSE;
        const int dl = 1 + kPadX + s->margin.left, dt = 1 + kPadY + s->margin.top;
        const int dr = 1 + kPadX + s->margin.right, db = 1 + kPadY + s->margin.bottom;
        // Without margins a text rectangle of 10, 10, 110, 26 becomes 5, 7, 115, 29, which is the
        // 110 by 22 that WindowSize gives for it.
        const int sign = wParam ? 1 : -1; // larger: from a text rectangle to the window's
        r->left -= sign * dl;
        r->top -= sign * dt;
        r->right += sign * dr;
        r->bottom += sign * db;
        return TRUE;
    }
    case TTM_SETTITLEW:
        s->titleIcon = static_cast<UINT>(wParam);
        s->title = TextArgument(lParam);
        return TRUE;
    case TTM_GETTITLE:
    {
        auto* t = reinterpret_cast<TTGETTITLE*>(lParam);
        if (t && t->dwSize >= sizeof(TTGETTITLE))
        {
            t->uTitleBitmap = s->titleIcon;
            if (t->pszTitle && t->cch > 0)
                CopyText(s->title, t->cch, reinterpret_cast<LPARAM>(t->pszTitle));
        }
        return 0;
    }
    // The narrow forms take no text of ours: accepted, refused.
    case TTM_ADDTOOLA:
    case TTM_GETTOOLINFOA:
    case TTM_HITTESTA:
    case TTM_ENUMTOOLSA:
    case TTM_GETCURRENTTOOLA:
    case TTM_SETTITLEA: return FALSE;
    case TTM_DELTOOLA:
    case TTM_NEWTOOLRECTA:
    case TTM_SETTOOLINFOA:
    case TTM_GETTEXTA:
    case TTM_UPDATETIPTEXTA:
    case CCM_SETUNICODEFORMAT:
    case CCM_SETWINDOWTHEME: return 0;
    case CCM_GETUNICODEFORMAT: return TRUE;
    default: return DefWindowProcW(tip, message, wParam, lParam);
    }
}
} // namespace tvq::comctl
