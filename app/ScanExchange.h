#pragma once
// What the program and its scanning program tvqscan32 share: one INI file in the per-user folder,
// its sections and keys, and the scanning program's command line. The program writes the output
// format and folder before it starts a scan; tvqscan32 writes the scanners it found and, after each
// saved file, the file's path, and posts WM_APP_SCANDONE to the main window.
#include "app/AppLog.h"

#include <cstdio>
#include <string>

inline constexpr WCHAR kScanProgramName[] = u"tvqscan32";
inline constexpr WCHAR kScanExchangeFile[] = u"TVQScan32.ini";

inline constexpr WCHAR kScanConfigSection[] = u"Config";
inline constexpr WCHAR kScanOutputFormatKey[] = u"ScanOutputFormat";
inline constexpr WCHAR kScanOutputDirectoryKey[] = u"ScanOutputDirectory";
inline constexpr WCHAR kScannedFileKey[] = u"ScannedFile";
inline constexpr WCHAR kScanDeviceSection[] = u"Device";
inline constexpr WCHAR kScanDeviceCountKey[] = u"NumDevices";
// The defaults of the readers.
inline constexpr WCHAR kScanNoPath[] = u"No Path";
inline constexpr WCHAR kScanNoScanner[] = u"No Scanner";

// The two jobs of the scanning program: list the scanners, or scan with the one at an index.
inline constexpr WCHAR kScanListSwitch[] = u"--GetDevices";
inline constexpr WCHAR kScanDeviceSwitch[] = u"--ScanDevice";

// The output formats the user chooses between, in the order of the scan dialog's list.
enum ScanOutputFormat
{
    kScanOutputPng = 0,
    kScanOutputJpeg = 1,
    kScanOutputPdfPerPage = 2,
    kScanOutputJoinedPdf = 3,
};

// "Scanner000", "Scanner001" ...: the key of the scanner at the index.
inline std::u16string ScanDeviceKey(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "Scanner%.3d", index);
    return std::u16string(name, name + std::char_traits<char>::length(name));
}

// The exchange file's path, its folders made when missing; false when it does not fit.
inline bool ScanExchangePath(WCHAR* path, int count) { return PerUserFilePath(kScanExchangeFile, true, path, count); }
