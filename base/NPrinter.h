#pragma once
// NPrinter: one printer device context, from the default printer, a named printer or the print
// dialog, with the device settings the user chose for a named printer, and pictures drawn on it.
// Documents, pages and layout belong to its users. The pictures make it a part of the image
// library (image/NPrinter.cpp).
#include "base/NString.h"
#include "platform/winapi.h"

class NImage;

class NPrinter
{
public:
    NPrinter();
    virtual ~NPrinter();
    NPrinter(const NPrinter&) = delete;
    NPrinter& operator=(const NPrinter&) = delete;

    // The default printer's context (with the flag), a named printer's with the kept settings
    // (falling back to the default printer), or the print dialog's; false when there is none, the
    // dialog was cancelled, or the device takes no stretched bitmaps.
    virtual bool CreatePrinterDC(HWND owner, bool defaultPrinter, const WCHAR* deviceName);
    // Deletes the context and frees the settings.
    virtual bool ReleaseDC();
    // False when the picture has no pixels; 32-bit pictures are alpha-blended, others stretched.
    virtual bool DrawImage(NImage& image, int x, int y, int width, int height);
    virtual HDC CreateDefaultPrinterDC();
    virtual HDC GetPrinterDC();
    // The printer's own sheet on the settings kept for it (a new printer's start from its own).
    virtual bool EditDeviceSettings(HWND owner, const WCHAR* deviceName);

protected:
    HDC m_printerDC = nullptr;
    HGLOBAL m_deviceSettings = nullptr; // a DEVMODEW
    BYTE m_settingsValid = 0;
    NString m_deviceName;
};
