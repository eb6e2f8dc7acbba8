/*
 * Keeps one process-wide DPI, 96 until changed, and scales lengths, fonts and images by it.
 * InitDpiAwareness sets the process awareness and then stores the desktop's DPI, so it belongs
 * before any scaling. Newer system functions are looked up by name at run time, and the version
 * checks that choose between them and a fallback rest on GetOsVersion, which caches its answer.
 */
#include "ui/DpiHelpers.h"

#include "base/NLogMessage.h"
#include "image/NImage.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace
{
// Read by every thread without a lock; atomic so that the overlay thread's temporary change is
// no data race.
std::atomic<int> g_dpi{96};

OSVERSIONINFOEXW g_version;
std::atomic<bool> g_versionKnown{false};

// Rounds to nearest, halves away from zero, by moving the product half a denominator outwards
// before the truncating division: 11 * 96 / 72 gives (1056 + 36) / 72 = 15. A zero denominator or
// a result beyond int gives -1.
int MulDiv(int value, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const int64_t product = static_cast<int64_t>(value) * numerator;
    const int64_t half = (denominator < 0 ? -denominator : denominator) / 2;
    int64_t result = ((product < 0) != (denominator < 0)) ? (product - (product < 0 ? half : -half)) / denominator
                                                          : (product + (product < 0 ? -half : half)) / denominator;
    if (result > INT32_MAX || result < INT32_MIN)
        return -1;
    return static_cast<int>(result);
}

// Finds only modules already loaded into the process and takes no reference, so nothing has to be
// freed. Null means that either the module or the function is absent.
template <typename Function>
Function Bind(const WCHAR* library, const char* name)
{
    HMODULE module = GetModuleHandleW(library);
    if (!module)
        return nullptr;
    return reinterpret_cast<Function>(GetProcAddress(module, name));
}

typedef HRESULT (*GetDpiForMonitorProc)(HMONITOR, int, UINT*, UINT*);
typedef HRESULT (*SetProcessDpiAwarenessProc)(int);
typedef BOOL (*EnableNonClientDpiScalingProc)(HWND);
typedef DPI_AWARENESS_CONTEXT (*SetThreadDpiAwarenessContextProc)(DPI_AWARENESS_CONTEXT);
typedef NTSTATUS (*RtlGetVersionProc)(OSVERSIONINFOEXW*);

// Answers 0 when the function cannot be found, so callers must be ready for a DPI of zero.
int MonitorDpi(HMONITOR monitor)
{
    if (!IsWindows81OrLater())
        return GetDesktopDpi();
    auto proc = Bind<GetDpiForMonitorProc>(u"shcore.dll", "GetDpiForMonitor");
    if (!proc)
    {
        WriteNLogMessage(u"shcore.dll / GetDpiForMonitor not found");
        return 0;
    }
    UINT x = 96, y = 96;
    proc(monitor, 0, &x, &y);
    return static_cast<int>(x);
}
} // namespace

int GetDpi() { return g_dpi.load(std::memory_order_relaxed); }

// Returns the previous value, which lets a temporary change be undone.
int SetDpi(int dpi) { return g_dpi.exchange(dpi, std::memory_order_relaxed); }

// Truncates towards zero: 5 at 120 DPI is 6.25 and becomes 6.
int ScaleByDpi(int length)
{
    const int dpi = GetDpi();
    if (dpi == 96)
        return length;
    return static_cast<int>(length / 96.0 * dpi);
}

// The negative sign asks GDI for character height rather than cell height: 11 points at 96 DPI
// give -15.
int FontHeightFromPoints(int points) { return -MulDiv(points, GetDpi(), 72); }

// A zero source DPI leaves the value unscaled instead of dividing by zero.
int ScaleBetweenDpi(int value, int fromDpi, int toDpi)
{
    if (fromDpi == toDpi || fromDpi == 0)
        return value;
    return static_cast<int>(static_cast<double>(value) / fromDpi * toDpi);
}

// False at 96 DPI means that no resize was needed, not that one failed.
bool NImage::ScaleToDpi(bool highQuality)
{
    const int dpi = GetDpi();
    if (dpi == 96)
        return false;
    const int scaledWidth = static_cast<int>(width / 96.0 * dpi);
    const int scaledHeight = static_cast<int>(height / 96.0 * dpi);
    return Resize(scaledWidth, scaledHeight, highQuality ? 9 : 0, false);
}

int GetDesktopDpi()
{
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc)
        ReleaseDC(desktop, dc);
    return dpi;
}

int GetMonitorDpi(HMONITOR monitor) { return MonitorDpi(monitor); }

int GetDpiAtPoint(int x, int y) { return MonitorDpi(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST)); }

bool MakeProcessDpiAware() { return SetProcessDPIAware() == 1; }

bool SetPerMonitorDpiAwareness()
{
    auto proc = Bind<SetProcessDpiAwarenessProc>(u"shcore.dll", "SetProcessDpiAwareness");
    if (!proc)
    {
        WriteNLogMessage(u"shcore.dll / SetProcessDpiAwareness not found");
        return false;
    }
    return proc(PROCESS_PER_MONITOR_DPI_AWARE) >= 0;
}

bool InitDpiAwareness()
{
    // Awareness comes first: an unaware process is told 96 whatever the real DPI.
    const bool result = IsWindows10OrLater() ? SetPerMonitorDpiAwareness() : SetProcessDPIAware() == 1;
    SetDpi(GetDesktopDpi());
    return result;
}

bool EnableNonClientScaling(HWND window)
{
    if (!IsWindows10OrLater())
        return true;
    auto proc = Bind<EnableNonClientDpiScalingProc>(u"User32.dll", "EnableNonClientDpiScaling");
    if (!proc)
    {
        WriteNLogMessage(u"User32.dll / EnableNonClientDpiScaling not found");
        return false;
    }
    return proc(window) == 1;
}

// Returns the thread's former context for restoring later; before Windows 10 nothing is changed.
DPI_AWARENESS_CONTEXT SetThreadDpiContext(DPI_AWARENESS_CONTEXT context)
{
    if (!IsWindows10OrLater())
        return DPI_AWARENESS_CONTEXT_SYSTEM_AWARE;
    auto proc = Bind<SetThreadDpiAwarenessContextProc>(u"User32.dll", "SetThreadDpiAwarenessContext");
    if (!proc)
    {
        WriteNLogMessage(u"User32.dll / SetThreadDpiAwarenessContext not found");
        return nullptr;
    }
    return proc(context);
}

bool GetCursorPosPerMonitor(POINT* point)
{
    // Under this context the position comes in physical pixels, not scaled for the thread's own
    // awareness.
    DPI_AWARENESS_CONTEXT previous = SetThreadDpiContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    const bool result = GetCursorPos(point) == 1;
    SetThreadDpiContext(previous);
    return result;
}

bool GetOsVersion(OSVERSIONINFOEXW* info)
{
    if (!info)
        return false;
    // Pairs with the release store below: whoever sees the flag set also sees the filled
    // g_version.
    if (g_versionKnown.load(std::memory_order_acquire))
    {
        *info = g_version;
        return true;
    }
    // Zeroed first, so a failed lookup leaves version 0.0 and both version checks answer false.
    std::memset(info, 0, sizeof(*info));
    info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    auto proc = Bind<RtlGetVersionProc>(u"ntdll.dll", "RtlGetVersion");
    if (!proc)
        return false;
    const NTSTATUS status = proc(info);
    g_version = *info;
    g_versionKnown.store(true, std::memory_order_release);
    return status == STATUS_SUCCESS;
}

bool IsWindows81OrLater()
{
    OSVERSIONINFOEXW info;
    GetOsVersion(&info);
    // Windows 8.1 is version 6.3, so 6.2 fails while 6.3 and 10.0 pass.
    return info.dwMajorVersion > 6 || (info.dwMajorVersion == 6 && info.dwMinorVersion > 2);
}

bool IsWindows10OrLater()
{
    OSVERSIONINFOEXW info;
    GetOsVersion(&info);
    return info.dwMajorVersion >= 10;
}

void ForgetOsVersionForTesting() { g_versionKnown.store(false, std::memory_order_release); }
