#include "platform/user/SystemInfo.h"

#include "platform/kernel/SystemLibraries.h"
#include "platform/kernel/WinError.h"
#include "platform/user/DesktopWallpaper.h"
#include "platform/user/ScreenInfo.h"
#include "platform/user/Window.h"
#include "platform/user/WindowTable.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace tvq::user
{
namespace
{
// Atomic because any thread may read or set it.
std::atomic<UINT> g_doubleClickTime{500};

// Sizes of the non-client parts at 96 DPI, those of the classic desktop look.
struct Metric
{
    int index;
    int value;
};
// Searched first by GetSystemMetrics, so an index listed here hides a case of the same index in
// ScreenMetric. Sizes that depend on the monitors must therefore stay out of it.
constexpr Metric kFixedMetrics[] = {
    {SM_CXVSCROLL, 17},    {SM_CYHSCROLL, 17},     {SM_CYCAPTION, 23},     {SM_CXBORDER, 1},
    {SM_CYBORDER, 1},      {SM_CXDLGFRAME, 3},     {SM_CYDLGFRAME, 3},     {SM_CYVTHUMB, 17},
    {SM_CXHTHUMB, 17},     {SM_CXICON, 32},        {SM_CYICON, 32},        {SM_CXCURSOR, 32},
    {SM_CYCURSOR, 32},     {SM_CYMENU, 20},        {SM_CYVSCROLL, 17},     {SM_CXHSCROLL, 17},
    {SM_MOUSEPRESENT, 1},  {SM_SWAPBUTTON, 0},     {SM_CXMIN, 136},        {SM_CYMIN, 39},
    {SM_CXSIZE, 36},       {SM_CYSIZE, 22},        {SM_CXFRAME, 4},        {SM_CYFRAME, 4},
    {SM_CXMINTRACK, 136},  {SM_CYMINTRACK, 39},    {SM_CXDOUBLECLK, 4},    {SM_CYDOUBLECLK, 4},
    {SM_CXICONSPACING, 75}, {SM_CYICONSPACING, 75}, {SM_CXEDGE, 2},         {SM_CYEDGE, 2},
    {SM_CXSMICON, 16},     {SM_CYSMICON, 16},      {SM_CYSMCAPTION, 23},   {SM_CXMENUSIZE, 19},
    {SM_CYMENUSIZE, 19},   {SM_CXDRAG, 4},         {SM_CYDRAG, 4},         {SM_CXMENUCHECK, 15},
    {SM_CYMENUCHECK, 15},  {SM_MOUSEWHEELPRESENT, 1}, {SM_SAMEDISPLAYFORMAT, 1}, {SM_CXFOCUSBORDER, 1},
    {SM_CYFOCUSBORDER, 1}, {SM_TABLETPC, 0},       {SM_REMOTESESSION, 0},  {92 /* SM_CXPADDEDBORDER */, 4},
};

int ScreenMetric(int index)
{
    const RECT screen = VirtualScreenRect();
    const auto monitors = CurrentMonitors();
    // The whole virtual screen stands in when no monitor is marked as primary.
    RECT primary = screen, work = PrimaryWorkArea();
    for (const auto& m : monitors)
        if (m.primary)
            primary = m.monitor;
    const int frame = 4 + 4; // sizing frame and padded border
    switch (index)
    {
    case SM_CXSCREEN: return primary.right - primary.left;
    case SM_CYSCREEN: return primary.bottom - primary.top;
    case SM_CXFULLSCREEN: return work.right - work.left;
    // Less the caption height, the same 23 as SM_CYCAPTION in the table: a work area 1040 high
    // gives 1017.
    case SM_CYFULLSCREEN: return work.bottom - work.top - 23;
    // The frame counts on both sides, so that a window can cover the whole virtual screen with its
    // borders outside: 1920 gives 1936.
    case SM_CXMAXTRACK: return screen.right - screen.left + 2 * frame;
    case SM_CYMAXTRACK: return screen.bottom - screen.top + 2 * frame;
    case SM_CXMAXIMIZED: return work.right - work.left + 2 * frame;
    case SM_CYMAXIMIZED: return work.bottom - work.top + 2 * frame;
    case SM_XVIRTUALSCREEN: return screen.left;
    case SM_YVIRTUALSCREEN: return screen.top;
    case SM_CXVIRTUALSCREEN: return screen.right - screen.left;
    case SM_CYVIRTUALSCREEN: return screen.bottom - screen.top;
    case SM_CMONITORS: return static_cast<int>(monitors.size());
    // An unknown index answers 0 and leaves the last error as it was.
    default: return 0;
    }
}

// A negative height means the height of the characters without internal leading, in pixels. The
// -12 passed by the callers is 9 points at 96 DPI, as 12 * 72 / 96 = 9.
void SetUiFont(LOGFONTW& font, LONG height, LONG weight)
{
    font = LOGFONTW{};
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfCharSet = 1; // DEFAULT_CHARSET
    font.lfQuality = 5; // CLEARTYPE_QUALITY
    static const char16_t kFace[] = u"Segoe UI";
    // sizeof counts the terminator too, so the name is copied complete with its zero.
    std::memcpy(font.lfFaceName, kFace, sizeof(kFace));
}

// Accepts the structure with or without its last member, iPaddedBorderWidth, and tells them apart
// by cbSize, which the caller must set. The size argument may be 0 or must agree with cbSize.
bool NonClientMetrics(NONCLIENTMETRICSW* m, UINT size)
{
    if (!m || (m->cbSize != sizeof(NONCLIENTMETRICSW) && m->cbSize != sizeof(NONCLIENTMETRICSW) - sizeof(int)) ||
        (size != 0 && size != m->cbSize))
        return false;
    const UINT cbSize = m->cbSize;
    // Clears only the bytes the caller claims to have, starting after cbSize. Clearing
    // sizeof(NONCLIENTMETRICSW) would write past the end of the shorter form.
    std::memset(reinterpret_cast<BYTE*>(m) + sizeof(UINT), 0, cbSize - sizeof(UINT));
    m->iBorderWidth = 1;
    m->iScrollWidth = 17;
    m->iScrollHeight = 17;
    m->iCaptionWidth = 36;
    m->iCaptionHeight = 22;
    SetUiFont(m->lfCaptionFont, -12, 400);
    m->iSmCaptionWidth = 22;
    m->iSmCaptionHeight = 22;
    SetUiFont(m->lfSmCaptionFont, -12, 400);
    m->iMenuWidth = 19;
    m->iMenuHeight = 19;
    SetUiFont(m->lfMenuFont, -12, 400);
    SetUiFont(m->lfStatusFont, -12, 400);
    SetUiFont(m->lfMessageFont, -12, 400);
    // The shorter form has no room for this member.
    if (cbSize == sizeof(NONCLIENTMETRICSW))
        m->iPaddedBorderWidth = 4;
    return true;
}

// The offset keeps the handle of index 0 from being null, which means no monitor.
HMONITOR MonitorHandle(size_t index) { return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001 + index)); }

// The reverse of MonitorHandle. Values below the offset are refused first, because the unsigned
// subtraction would wrap. With two monitors, 0x10002 gives index 1 and 0x10003 is refused; index
// is left unset on failure.
bool MonitorIndex(HMONITOR monitor, size_t count, size_t& index)
{
    const uintptr_t v = reinterpret_cast<uintptr_t>(monitor);
    if (v < 0x10001 || v - 0x10001 >= count)
        return false;
    index = v - 0x10001;
    return true;
}

// Zero exactly when the point is inside. Right and bottom edges are outside the rectangle, hence
// the + 1: x = 1920 is 1 away from a monitor spanning 0 to 1920. The squares are 64-bit because an
// offset of 50000 already exceeds 32 signed bits when squared.
long long DistanceSquared(const RECT& r, POINT p)
{
    const long long dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
    const long long dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
    return dx * dx + dy * dy;
}

long long Overlap(const RECT& a, const RECT& b)
{
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Both must be positive before multiplying: rectangles apart in both directions, with w = -10
    // and h = -20, would otherwise appear to share an area of 200. Edges that merely touch give 0.
    return w > 0 && h > 0 ? w * h : 0;
}

// Chooses the answer when nothing was hit. nearest matters only for MONITOR_DEFAULTTONEAREST; a
// flag that is neither that nor MONITOR_DEFAULTTONULL gets the primary monitor, or the first if
// none is marked.
HMONITOR Fallback(const std::vector<tvq::display::MonitorDesc>& monitors, DWORD flags, size_t nearest)
{
    if (flags == MONITOR_DEFAULTTONULL || monitors.empty())
        return nullptr;
    if (flags == MONITOR_DEFAULTTONEAREST)
        return MonitorHandle(nearest);
    for (size_t i = 0; i < monitors.size(); ++i)
        if (monitors[i].primary)
            return MonitorHandle(i);
    return MonitorHandle(0);
}

void CopyName(WCHAR* out, size_t capacity, std::u16string_view name)
{
    // Long names are cut to leave room for the terminator, so 32 holds at most 31 characters.
    // capacity must be at least 1, or the subtraction wraps.
    const size_t n = std::min(name.size(), capacity - 1);
    std::copy_n(name.data(), n, out);
    out[n] = 0;
}
} // namespace

std::vector<tvq::display::MonitorDesc> CurrentMonitors()
{
    auto monitors = tvq::display::CurrentDisplay().Monitors();
    // The callers rely on a list that is not empty: PrimaryWorkArea takes front() without a test.
    if (monitors.empty())
    {
        tvq::display::MonitorDesc one;
        one.monitor = RECT{0, 0, 1920, 1080};
        one.work = RECT{0, 0, 1920, 1040};
        one.primary = true;
        one.deviceName = u"\\\\.\\DISPLAY1";
        monitors.push_back(one);
    }
    return monitors;
}

RECT VirtualScreenRect()
{
    RECT r{};
    bool first = true;
    for (const auto& m : CurrentMonitors())
    {
        // Starting from the first monitor rather than from the zero rectangle keeps the origin out
        // of the union when no monitor touches it. Monitors at 0 to 1920 and at -1280 to 0 span
        // -1280 to 1920.
        if (first)
            r = m.monitor;
        r.left = std::min(r.left, m.monitor.left);
        r.top = std::min(r.top, m.monitor.top);
        r.right = std::max(r.right, m.monitor.right);
        r.bottom = std::max(r.bottom, m.monitor.bottom);
        first = false;
    }
    return r;
}

RECT PrimaryWorkArea()
{
    const auto monitors = CurrentMonitors();
    for (const auto& m : monitors)
        if (m.primary)
            return m.work;
    // The first monitor serves when none is marked as primary.
    return monitors.front().work;
}

MINMAXINFO DefaultMinMaxInfo(DWORD style, DWORD exStyle)
{
    MINMAXINFO info{};
    const RECT work = PrimaryWorkArea();
    // The order matters: WS_CAPTION contains both WS_DLGFRAME and WS_BORDER, so testing WS_BORDER
    // first would give captioned windows a frame of 1 instead of 3.
    const int frame = (style & WS_THICKFRAME) ? 8 : (style & WS_DLGFRAME) ? 3 : (style & WS_BORDER) ? 1 : 0;
    // A maximised window hangs its frame over the edges of the work area. For 1920 by 1040 at the
    // origin and a frame of 8, that is 1936 by 1056 placed at -8, -8.
    info.ptMaxSize = POINT{work.right - work.left + 2 * frame, work.bottom - work.top + 2 * frame};
    info.ptMaxPosition = POINT{work.left - frame, work.top - frame};
    info.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    info.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    return info;
}
} // namespace tvq::user

using namespace tvq::user;

int GetSystemMetrics(int index)
{
    for (const Metric& m : kFixedMetrics)
        if (m.index == index)
            return m.value;
    return ScreenMetric(index);
}

int GetSystemMetricsForDpi(int index, UINT dpi)
{
    // Half the divisor is added to round to the nearest pixel: 17 at 144 DPI is (2448 + 48) / 96 =
    // 26.
    return (GetSystemMetrics(index) * static_cast<int>(dpi) + USER_DEFAULT_SCREEN_DPI / 2) / USER_DEFAULT_SCREEN_DPI;
}

// A case that cannot answer breaks out of the switch to the shared failure at the end, which sets
// ERROR_INVALID_PARAMETER. The type behind data depends on the action, and only
// SPI_GETNONCLIENTMETRICS checks a size.
BOOL SystemParametersInfoW(UINT action, UINT param, LPVOID data, UINT winIni)
{
    switch (action)
    {
    case SPI_GETNONCLIENTMETRICS:
        if (!NonClientMetrics(static_cast<NONCLIENTMETRICSW*>(data), param))
            break;
        return TRUE;
    case SPI_GETWORKAREA:
        if (!data)
            break;
        *static_cast<RECT*>(data) = PrimaryWorkArea();
        return TRUE;
    case SPI_GETICONTITLELOGFONT:
        if (!data)
            break;
        SetUiFont(*static_cast<LOGFONTW*>(data), -12, 400);
        return TRUE;
    case SPI_GETWHEELSCROLLLINES:
    case SPI_GETWHEELSCROLLCHARS:
    case SPI_GETMOUSEHOVERWIDTH:
    case SPI_GETMOUSEHOVERHEIGHT:
    case SPI_GETMOUSEHOVERTIME:
    case SPI_GETKEYBOARDDELAY:
    case SPI_GETKEYBOARDSPEED:
    case SPI_GETMENUSHOWDELAY:
    case SPI_GETBORDER:
    {
        if (!data)
            break;
        // Times are in milliseconds. The last value, 4, is left for the width and height of the
        // hover rectangle.
        UINT value = action == SPI_GETWHEELSCROLLLINES || action == SPI_GETWHEELSCROLLCHARS ? 3
                     : action == SPI_GETMOUSEHOVERTIME || action == SPI_GETMENUSHOWDELAY  ? 400
                     : action == SPI_GETKEYBOARDDELAY                                     ? 1
                     : action == SPI_GETKEYBOARDSPEED                                     ? 31
                     : action == SPI_GETBORDER                                            ? 1
                                                                                          : 4;
        *static_cast<UINT*>(data) = value;
        return TRUE;
    }
    case SPI_GETFONTSMOOTHING:
    case SPI_GETDROPSHADOW:
    case SPI_GETFLATMENU:
    case SPI_GETCLIENTAREAANIMATION:
    case SPI_GETSCREENSAVEACTIVE:
        // Written as a full BOOL. Client area animation and the screen saver fall outside the
        // comparison and so answer FALSE.
        if (!data)
            break;
        *static_cast<BOOL*>(data) = action == SPI_GETFONTSMOOTHING || action == SPI_GETDROPSHADOW ||
                                    action == SPI_GETFLATMENU;
        return TRUE;
    case SPI_SETDESKWALLPAPER: return SetDeskWallpaper(static_cast<LPCWSTR>(data), winIni);
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

UINT GetDoubleClickTime() { return g_doubleClickTime.load(); }

BOOL SetDoubleClickTime(UINT milliseconds)
{
    // Zero restores the default of 500.
    g_doubleClickTime.store(milliseconds ? milliseconds : 500);
    return TRUE;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    const auto monitors = CurrentMonitors();
    size_t nearest = 0;
    // Negative means no distance measured yet. A real distance is at least 0, so the first monitor
    // always replaces it.
    long long best = -1;
    for (size_t i = 0; i < monitors.size(); ++i)
    {
        const long long d = DistanceSquared(monitors[i].monitor, point);
        // A monitor that contains the point is the answer whatever the flags say; they count only
        // for a point outside all monitors.
        if (d == 0)
            return MonitorHandle(i);
        // The strict comparison keeps the earlier monitor on a tie.
        if (best < 0 || d < best)
            best = d, nearest = i;
    }
    return Fallback(monitors, flags, nearest);
}

HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags)
{
    if (!rect)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The monitor with the largest shared area wins, and the earlier one if two are equal. A
    // window with 300 of its 1000 columns on the first screen and the rest on the second belongs
    // to the second.
    const auto monitors = CurrentMonitors();
    size_t bestIndex = 0;
    long long best = 0;
    for (size_t i = 0; i < monitors.size(); ++i)
        if (const long long o = Overlap(monitors[i].monitor, *rect); o > best)
            best = o, bestIndex = i;
    if (best > 0)
        return MonitorHandle(bestIndex);
    const POINT centre{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
    // An empty rectangle overlaps nothing even inside a monitor, so its centre is looked up
    // instead. MONITOR_DEFAULTTONULL is answered first, since that lookup could find a monitor the
    // rectangle shares no area with.
    return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint(centre, flags);
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags)
{
    RECT rect;
    // Without a usable rectangle there is nothing to be nearest to, so every flag but
    // MONITOR_DEFAULTTONULL becomes the primary monitor, and the 0 passed as nearest is not used.
    // The same goes for a minimised window below.
    if (!GetWindowRect(window, &rect))
        return Fallback(CurrentMonitors(), flags == MONITOR_DEFAULTTONULL ? flags : MONITOR_DEFAULTTOPRIMARY, 0);
    if (IsIconic(window))
        return Fallback(CurrentMonitors(), flags == MONITOR_DEFAULTTONULL ? flags : MONITOR_DEFAULTTOPRIMARY, 0);
    return MonitorFromRect(&rect, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info)
{
    const auto monitors = CurrentMonitors();
    size_t index;
    // cbSize decides which of the two structures the caller has, and so whether the device name
    // may be written at the end.
    if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The handle is looked up in the present list, so one kept from before fails here if the list
    // has become too short for it.
    if (!MonitorIndex(monitor, monitors.size(), index))
    {
        SetLastError(ERROR_INVALID_MONITOR_HANDLE);
        return FALSE;
    }
    const auto& m = monitors[index];
    info->rcMonitor = m.monitor;
    info->rcWork = m.work;
    info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize == sizeof(MONITORINFOEXW))
        CopyName(reinterpret_cast<MONITORINFOEXW*>(info)->szDevice, CCHDEVICENAME, m.deviceName);
    return TRUE;
}

BOOL EnumDisplayMonitors(HDC, LPCRECT clip, MONITORENUMPROC proc, LPARAM data)
{
    if (!proc)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto monitors = CurrentMonitors();
    for (size_t i = 0; i < monitors.size(); ++i)
    {
        RECT r = monitors[i].monitor;
        if (clip)
        {
            // The callback receives the part of the monitor inside clip. A monitor of 1920 by 1080
            // at the origin and a clip of 1900, 0, 2000, 100 give 1900, 0, 1920, 100; a monitor
            // with no common area is skipped.
            r = RECT{std::max(r.left, clip->left), std::max(r.top, clip->top), std::min(r.right, clip->right),
                     std::min(r.bottom, clip->bottom)};
            if (r.right <= r.left || r.bottom <= r.top)
                continue;
        }
        if (!proc(MonitorHandle(i), nullptr, &r, data))
            break;
    }
    return TRUE;
}

// Works on two levels: without a device name, index walks the adapters, one for each monitor; with
// one, it describes the single monitor on that adapter, at index 0. Running past the end returns
// FALSE without setting the last error, which is how an enumeration stops.
BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD index, PDISPLAY_DEVICEW info, DWORD)
{
    if (!info || info->cb < sizeof(DISPLAY_DEVICEW))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto monitors = CurrentMonitors();
    // Saved because the assignment below clears the whole structure, cb included.
    const DWORD cb = info->cb;
    *info = DISPLAY_DEVICEW{};
    info->cb = cb;
    if (!device)
    {
        if (index >= monitors.size())
            return FALSE;
        CopyName(info->DeviceName, 32, monitors[index].deviceName);
        CopyName(info->DeviceString, 128, u"Virtual display adapter");
        info->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (monitors[index].primary ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
        return TRUE;
    }
    // The name must match exactly as reported by the first level, including case.
    for (const auto& m : monitors)
        if (m.deviceName == std::u16string_view(device) && index == 0)
        {
            CopyName(info->DeviceName, 32, m.deviceName + u"\\Monitor0");
            CopyName(info->DeviceString, 128, u"Generic monitor");
            CopyName(info->DeviceID, 128, u"MONITOR\\Default_Monitor");
            info->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
            return TRUE;
        }
    return FALSE;
}

UINT GetDpiForSystem()
{
    for (const auto& m : CurrentMonitors())
        if (m.primary)
            return m.dpi;
    // Reached when no monitor is marked as primary.
    return USER_DEFAULT_SCREEN_DPI;
}

UINT GetDpiForWindow(HWND window)
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Remains the answer if the monitor lookup fails, for instance because the list changed
    // between the two calls.
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
    GetDpiForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &dpi, &dpi);
    return dpi;
}

// The kind of DPI asked for makes no difference, and both axes get the same value. Failure is
// reported through the HRESULT alone, leaving the last error and the outputs untouched.
HRESULT GetDpiForMonitor(HMONITOR monitor, int, UINT* dpiX, UINT* dpiY)
{
    const auto monitors = CurrentMonitors();
    size_t index;
    if (!dpiX || !dpiY || !MonitorIndex(monitor, monitors.size(), index))
        return E_INVALIDARG;
    *dpiX = *dpiY = monitors[index].dpi;
    return S_OK;
}

// This and the other process-wide DPI setters report success and store nothing, so a program that
// insists on them can go on.
BOOL SetProcessDPIAware() { return TRUE; }
HRESULT SetProcessDpiAwareness(int) { return S_OK; }
namespace
{
// The screen has one DPI, so a thread's context changes nothing but is kept, so that a caller
// that switches and restores gets its own context back.
thread_local DPI_AWARENESS_CONTEXT t_dpiContext = DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2;

bool IsDpiContext(DPI_AWARENESS_CONTEXT context)
{
    // The contexts are not pointers but small negative numbers, so they are compared as signed
    // values. Null is 0 and falls outside the range.
    const auto value = reinterpret_cast<intptr_t>(context);
    return value >= -4 && value <= -1;
}
} // namespace

DPI_AWARENESS_CONTEXT SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT context)
{
    // A refused context leaves the current one in place. Null can signal failure because no
    // accepted context is null.
    if (!IsDpiContext(context))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DPI_AWARENESS_CONTEXT previous = t_dpiContext;
    t_dpiContext = context;
    return previous;
}

DPI_AWARENESS_CONTEXT GetThreadDpiAwarenessContext() { return t_dpiContext; }
BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT) { return TRUE; }
BOOL EnableNonClientDpiScaling(HWND) { return TRUE; }

namespace
{
// The DPI calls that programs bind by name from "User32.dll" and "shcore.dll".
const bool g_exports = [] {
    // Runs before main as the initialiser of g_exports. The order of initialisation between source
    // files is not fixed, so RegisterSystemExports must not depend on an object that another file
    // initialises at run time. A caller must cast the FARPROC back to the true signature before
    // using it.
    const SystemExport user32[] = {
        {"EnableNonClientDpiScaling", reinterpret_cast<FARPROC>(&EnableNonClientDpiScaling)},
        {"GetDpiForSystem", reinterpret_cast<FARPROC>(&GetDpiForSystem)},
        {"GetDpiForWindow", reinterpret_cast<FARPROC>(&GetDpiForWindow)},
        {"SetProcessDpiAwarenessContext", reinterpret_cast<FARPROC>(&SetProcessDpiAwarenessContext)},
        {"SetThreadDpiAwarenessContext", reinterpret_cast<FARPROC>(&SetThreadDpiAwarenessContext)},
    };
    RegisterSystemExports(u"user32.dll", user32, std::size(user32));
    const SystemExport shcore[] = {
        {"GetDpiForMonitor", reinterpret_cast<FARPROC>(&GetDpiForMonitor)},
        {"SetProcessDpiAwareness", reinterpret_cast<FARPROC>(&SetProcessDpiAwareness)},
    };
    RegisterSystemExports(u"shcore.dll", shcore, std::size(shcore));
    // The value only gives the initialiser something to return; the registration is the purpose.
    return true;
}();
} // namespace
