#pragma once
// Lengths of the interface are given at 96 DPI and scaled to the one process-wide current DPI;
// the DPI-awareness calls of newer systems are bound by name so that the program runs without
// them; the system's actual version comes from RtlGetVersion.
#include "platform/winapi.h"

int GetDpi();
// Returns the previous value.
int SetDpi(int dpi);
// x / 96 * dpi in double precision, truncated toward zero; x itself at 96 DPI.
int ScaleByDpi(int length);
// The LOGFONT height of a point size: -MulDiv(points, dpi, 72).
int FontHeightFromPoints(int points);
int ScaleBetweenDpi(int value, int fromDpi, int toDpi);

int GetDesktopDpi();
// 0 when the export cannot be bound (logged).
int GetMonitorDpi(HMONITOR monitor);
int GetDpiAtPoint(int x, int y);
bool MakeProcessDpiAware();
bool SetPerMonitorDpiAwareness();
bool InitDpiAwareness();
bool EnableNonClientScaling(HWND window);
// The previous context; -2 without a call before Windows 10, 0 when the export is missing.
DPI_AWARENESS_CONTEXT SetThreadDpiContext(DPI_AWARENESS_CONTEXT context);
bool GetCursorPosPerMonitor(POINT* point);
// Looked up once and kept.
bool GetOsVersion(OSVERSIONINFOEXW* info);
bool IsWindows81OrLater();
bool IsWindows10OrLater();
// Forgets the kept version, so that a test can make the system report another one.
void ForgetOsVersionForTesting();
