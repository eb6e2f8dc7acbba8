#pragma once
// The scanning program tvqscan32: one job a run, chosen by its command line (list the scanners
// into the exchange file, or scan with the one at an index), run from its small window's queue.
#include "platform/winapi.h"

#include <string>

// The program's own messages; they never leave its window.
inline constexpr UINT WM_APP_STARTSCAN = WM_APP + 601;
inline constexpr UINT WM_APP_LISTDEVICES = WM_APP + 602;

inline constexpr WCHAR kScanHelperClass[] = u"TVQScan32Class";
inline constexpr WCHAR kScanHelperTitle[] = u"tvqscan32";
inline constexpr int kScanHelperIcon = 130;
inline constexpr int kScanHelperMenu = 109;
inline constexpr int kScanHelperAccelerators = 109;
inline constexpr int kScanHelperAbout = 104;
inline constexpr int kScanHelperExit = 105;

enum class ScanJob
{
    None,
    ListDevices,
    Scan,
};

struct ScanCommand
{
    ScanJob job = ScanJob::None;
    int device = 0;
};

// "--GetDevices" anywhere lists; else "--ScanDevice" scans with the last blank-separated piece
// as the device number (0 when it is no number); else nothing.
ScanCommand ReadScanCommand(const std::u16string& commandLine);

// The program: its window, its job and its message loop; the quit code.
int ScanHelperMain();
LRESULT CALLBACK ScanHelperWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
