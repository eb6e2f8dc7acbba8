/*
 * Owns a printer device context and a movable memory block holding the driver's DEVMODE settings,
 * and prints bitmaps through them. Settings edited for a named printer are handed to the driver
 * when a context is later created by name; images are then stretched onto that context, so it must
 * exist before anything is drawn. Releasing the context also discards the settings, and the
 * destructor frees whatever is still held.
 */
#include "base/NPrinter.h"

#include "image/NImage.h"

#include <cstring>

NPrinter::NPrinter() = default;

NPrinter::~NPrinter()
{
    if (m_printerDC)
        DeleteDC(m_printerDC);
    if (m_deviceSettings)
        GlobalFree(m_deviceSettings);
    m_settingsValid = 0;
}

bool NPrinter::CreatePrinterDC(HWND owner, bool defaultPrinter, const WCHAR* deviceName)
{
    // A repeated call replaces the old context, so a handle obtained earlier from GetPrinterDC
    // becomes invalid.
    if (m_printerDC)
    {
        DeleteDC(m_printerDC);
        m_printerDC = nullptr;
    }
    if (defaultPrinter)
        m_printerDC = CreateDefaultPrinterDC();
    else if (deviceName && *deviceName)
    {
        const DEVMODEW* settings = nullptr;
        // The block is movable, so it is locked to get a pointer, and only while CreateDCW reads
        // it. Without valid settings the pointer stays null and the driver starts from its
        // defaults.
        if (m_settingsValid && m_deviceSettings)
            settings = static_cast<const DEVMODEW*>(GlobalLock(m_deviceSettings));
        m_printerDC = CreateDCW(u"WINSPOOL", deviceName, nullptr, settings);
        if (settings)
            GlobalUnlock(m_deviceSettings);
        if (!m_printerDC)
            m_printerDC = CreateDefaultPrinterDC();
    }
    else
    {
        PRINTDLGW pd{};
        pd.lStructSize = sizeof(pd);
        pd.hwndOwner = owner;
        pd.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;
        if (PrintDlgW(&pd))
            m_printerDC = pd.hDC;
        // PrintDlgW allocates these two blocks and leaves them to the caller. The choices made in
        // the dialog live on in the returned context only, not in m_deviceSettings.
        if (pd.hDevMode)
            GlobalFree(pd.hDevMode);
        if (pd.hDevNames)
            GlobalFree(pd.hDevNames);
    }
    if (!m_printerDC)
        return false;
    // DrawImage relies on StretchDIBits, so a device without these raster capabilities is refused
    // here, before a job begins.
    int caps = GetDeviceCaps(m_printerDC, RASTERCAPS);
    if (!(caps & RC_BITBLT) || !(caps & RC_STRETCHDIB))
    {
        DeleteDC(m_printerDC);
        m_printerDC = nullptr;
        return false;
    }
    return true;
}

bool NPrinter::ReleaseDC()
{
    if (m_printerDC)
        DeleteDC(m_printerDC);
    m_printerDC = nullptr;
    if (m_deviceSettings)
        GlobalFree(m_deviceSettings);
    m_deviceSettings = nullptr;
    m_settingsValid = 0;
    return true;
}

bool NPrinter::DrawImage(NImage& image, int x, int y, int width, int height)
{
    if (!image.pixels || image.width <= 0 || image.height <= 0)
        return false;
    // BITMAPINFO declares a single colour, so this layout reserves 256 behind the header: an 8-bit
    // image fills all of them, a 4-bit image the first 16.
    struct
    {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = image.width;
    info.header.biHeight = image.height; // rows bottom-up
    info.header.biPlanes = 1;
    info.header.biBitCount = image.bitCount;
    info.header.biCompression = BI_RGB;
    if (image.bitCount <= 8)
        for (int i = 0; i < (1 << image.bitCount); ++i)
            info.colors[i] = {image.palette[i].rgbtBlue, image.palette[i].rgbtGreen, image.palette[i].rgbtRed, 0};
    if (image.bitCount == 32)
    {
        // AlphaBlend reads from a device context, not from raw pixels, so the bitmap has to be
        // selected into image.dc first.
        image.SelectBitmap();
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(m_printerDC, x, y, width, height, image.dc, 0, 0, image.width, image.height, blend);
        return true;
    }
    return StretchDIBits(m_printerDC, x, y, width, height, 0, 0, image.width, image.height, image.pixels,
                         reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY) != 0;
}

HDC NPrinter::CreateDefaultPrinterDC()
{
    WCHAR name[260];
    DWORD size = 260;
    if (!GetDefaultPrinterW(name, &size))
        return nullptr;
    return CreateDCW(nullptr, name, nullptr, nullptr);
}

HDC NPrinter::GetPrinterDC()
{
    return m_printerDC;
}

bool NPrinter::EditDeviceSettings(HWND owner, const WCHAR* deviceName)
{
    HANDLE printer = nullptr;
    if (!deviceName || !OpenPrinterW(const_cast<WCHAR*>(deviceName), &printer, nullptr))
        return false;
    // A DEVMODE's size and private part depend on the driver, so a block made for another printer
    // is dropped and built anew below.
    if (m_deviceName.Compare(deviceName) != 0 && m_deviceSettings)
    {
        GlobalFree(m_deviceSettings);
        m_deviceSettings = nullptr;
        m_settingsValid = 0;
    }
    WCHAR* name = const_cast<WCHAR*>(deviceName);
    if (!m_deviceSettings)
    {
        // With mode 0 the call only returns the size in bytes, which includes the driver's private
        // data; sizeof(DEVMODEW) would be too small.
        LONG size = DocumentPropertiesW(owner, printer, name, nullptr, nullptr, 0);
        m_deviceSettings = size > 0 ? GlobalAlloc(GHND, static_cast<SIZE_T>(size)) : nullptr;
        auto* fresh = m_deviceSettings ? static_cast<DEVMODEW*>(GlobalLock(m_deviceSettings)) : nullptr;
        bool filled = fresh && DocumentPropertiesW(owner, printer, name, fresh, nullptr, DM_OUT_BUFFER) >= 0;
        if (fresh)
            GlobalUnlock(m_deviceSettings);
        if (!filled)
        {
            if (m_deviceSettings)
                GlobalFree(m_deviceSettings);
            m_deviceSettings = nullptr;
            ClosePrinter(printer);
            return false;
        }
    }
    auto* settings = static_cast<DEVMODEW*>(GlobalLock(m_deviceSettings));
    LONG answer = settings ? DocumentPropertiesW(owner, printer, name, settings, settings,
                                                 DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER)
                           : -1;
    if (settings)
        GlobalUnlock(m_deviceSettings);
    ClosePrinter(printer);
    // Cancelling counts as success too: the block already holds the driver's defaults or the
    // earlier choices.
    if (answer == IDOK || answer == IDCANCEL)
    {
        m_settingsValid = 1;
        m_deviceName = deviceName;
        return true;
    }
    GlobalFree(m_deviceSettings);
    m_deviceSettings = nullptr;
    return false;
}
