#pragma once
// The print spooler over CUPS: the printers and the default one, printer DCs that draw each page
// on a bitmap at the printer's resolution and paper, documents sent as one PDF job, and a
// printer's settings (paper, orientation, copies) with their small sheet.
#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

// A printer's settings (the printer form of the published record).
struct DEVMODEW
{
    WCHAR dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;
    short dmPaperLength;
    short dmPaperWidth;
    short dmScale;
    short dmCopies;
    short dmDefaultSource;
    short dmPrintQuality;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    WCHAR dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmNup;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODEW) == 220);
#define DM_SPECVERSION 0x0401
#define DM_ORIENTATION 0x00000001u
#define DM_PAPERSIZE 0x00000002u
#define DM_PAPERLENGTH 0x00000004u
#define DM_PAPERWIDTH 0x00000008u
#define DM_COPIES 0x00000100u
#define DM_COLOR 0x00000800u
#define DM_DUPLEX 0x00001000u
#define DM_COLLATE 0x00008000u
#define DM_FORMNAME 0x00010000u
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A5 11
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2

#define DM_SCALE 0x00000010u
#define DM_PRINTQUALITY 0x00000400u
#define DM_YRESOLUTION 0x00002000u

// ---- Printers ----
struct PRINTER_INFO_4W
{
    LPWSTR pPrinterName;
    LPWSTR pServerName; // null: a printer of this machine's print server
    DWORD Attributes;
};
#define PRINTER_ENUM_DEFAULT 0x00000001u
#define PRINTER_ENUM_LOCAL 0x00000002u
#define PRINTER_ENUM_CONNECTIONS 0x00000004u
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004u
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010u
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040u

// Level 4 only: the records, their texts behind them in the same buffer. A buffer too small
// answers FALSE with ERROR_INSUFFICIENT_BUFFER and the size it needs.
BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                   LPDWORD returned);
// The default printer's name; size in characters with the NUL. None: ERROR_FILE_NOT_FOUND.
BOOL GetDefaultPrinterW(LPWSTR buffer, LPDWORD size);

// A printer DC for the named printer (the driver and output are not used): its page is a 32-bit
// bitmap of the paper (the settings' paper and orientation, else the printer's default media,
// else A4) at the printer's resolution (else 300 dpi), selected for good. Null for a printer
// that is not there or a paper the layer cannot hold.
HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* settings);

// ---- Documents ----
struct DOCINFOW
{
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
};
#define SP_ERROR (-1)
// The pages between StartDocW and EndDoc become one PDF at the paper's size, sent to the printer
// at EndDoc as one job titled with the document's name. StartDocW fails for a printer that is
// gone or takes no jobs; EndDoc fails when the job is refused. Each answers > 0 on success.
int StartDocW(HDC dc, const DOCINFOW* info);
int StartPage(HDC dc); // the page is white again
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);

// ---- A printer's settings ----
BOOL OpenPrinterW(LPWSTR name, HANDLE* printer, void* defaults);
BOOL ClosePrinter(HANDLE printer);
#define DM_UPDATE 1
#define DM_COPY 2
#define DM_PROMPT 4
#define DM_MODIFY 8
#define DM_OUT_BUFFER DM_COPY
#define DM_IN_PROMPT DM_PROMPT
#define DM_IN_BUFFER DM_MODIFY
// Mode 0: the record's size. DM_IN_BUFFER merges the paper, orientation and copies of `in`;
// DM_IN_PROMPT shows the sheet of those three over `owner` (IDOK or IDCANCEL); DM_OUT_BUFFER
// writes the result to `out`. Negative on failure.
LONG DocumentPropertiesW(HWND owner, HANDLE printer, LPWSTR device, DEVMODEW* out, const DEVMODEW* in, DWORD mode);
