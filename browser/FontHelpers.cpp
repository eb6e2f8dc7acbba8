// Fonts at a size in points, and the text of the last system error.
#include "browser/FontHelpers.h"

#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/Message.h"

#include <cmath>

// Rounded to the nearest, halves away from zero, as the system's MulDiv does.
int FontHeightForPoints(int points, int dpi)
{
    return -static_cast<int>(std::lround(static_cast<double>(points) * dpi / 72.0));
}

bool RecreateFont(HFONT& font, const LOGFONTW& base, int points, bool bold, bool italic, bool underline)
{
    LOGFONTW lf = base;
    lf.lfQuality = 6; // ClearType natural
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfUnderline = underline ? 1 : 0;
    // The desktop's DPI, not the window's: the browser's fonts follow the screen.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    lf.lfHeight = FontHeightForPoints(points, dpi);
    if (font)
        DeleteObject(font);
    font = CreateFontIndirectW(&lf);
    return font != nullptr;
}

std::u16string GetLastErrorText()
{
    const DWORD code = GetLastError();
    if (code == 0)
        return u"No error message has been recorded";
    LPWSTR buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                            FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                        nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::u16string text = length && buffer ? std::u16string(buffer, length) : std::u16string();
    if (buffer)
        LocalFree(buffer);
    return text;
}
