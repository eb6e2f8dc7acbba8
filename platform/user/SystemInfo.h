#pragma once
// System metrics and parameters, monitors and DPI, as the display reports them.
#include "platform/user/UserTypes.h"

int GetSystemMetrics(int index);
int GetSystemMetricsForDpi(int index, UINT dpi);
// SPI_GETNONCLIENTMETRICS (cbSize 504, or 500 without the padded border), SPI_GETWORKAREA,
// SPI_GETICONTITLELOGFONT and the mouse, wheel and keyboard values; SPI_SETDESKWALLPAPER with the
// path of a bitmap file tiles it over the desktop from the primary monitor's origin (x11: the root
// window's background, and with SPIF_UPDATEINIFILE the desktop's stored wallpaper too); the other
// setting calls are accepted and change nothing.
BOOL SystemParametersInfoW(UINT action, UINT param, LPVOID data, UINT winIni);
UINT GetDoubleClickTime();
BOOL SetDoubleClickTime(UINT milliseconds);

HMONITOR MonitorFromWindow(HWND window, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags);
// MONITORINFO or MONITORINFOEXW by cbSize.
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);
BOOL EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC proc, LPARAM data);
// The adapters by index for a null device, then the monitor of an adapter by its name.
BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD index, PDISPLAY_DEVICEW info, DWORD flags);

// DPI. The program is always per-monitor aware; the awareness calls are accepted.
UINT GetDpiForWindow(HWND window);
UINT GetDpiForSystem();
HRESULT GetDpiForMonitor(HMONITOR monitor, int type, UINT* dpiX, UINT* dpiY);
typedef HANDLE DPI_AWARENESS_CONTEXT;
#define DPI_AWARENESS_CONTEXT_UNAWARE (reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-1)))
#define DPI_AWARENESS_CONTEXT_SYSTEM_AWARE (reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-2)))
#define DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE (reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-3)))
#define DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 \
    (reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-4)))
#define PROCESS_DPI_UNAWARE 0
#define PROCESS_SYSTEM_DPI_AWARE 1
#define PROCESS_PER_MONITOR_DPI_AWARE 2
BOOL SetProcessDPIAware();
HRESULT SetProcessDpiAwareness(int value);
// The thread's context is kept and the previous one returned (null for a value that is no context).
DPI_AWARENESS_CONTEXT SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT context);
DPI_AWARENESS_CONTEXT GetThreadDpiAwarenessContext();
BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context);
BOOL EnableNonClientDpiScaling(HWND window);
