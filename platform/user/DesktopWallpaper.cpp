// SPI_SETDESKWALLPAPER: a bitmap file made the desktop's background, tiled from the primary
// monitor's origin; on x11 also the wallpaper GNOME-like desktops show, where their settings exist.
#include "platform/user/DesktopWallpaper.h"

#include "platform/display/Display.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/FileInternal.h"
#include "platform/kernel/WinError.h"
#include "platform/user/Resources.h"
#include "platform/user/ScreenInfo.h"
#include "platform/user/UserValues.h"

#include <gio/gio.h>

#include <cstring>
#include <vector>

namespace tvq::user
{
namespace
{
constexpr char kBackgroundSchema[] = "org.gnome.desktop.background";

// The picture of a bitmap file as 32-bit top-down rows; false when the file is no bitmap.
bool ReadBitmapFile(LPCWSTR path, std::vector<std::uint32_t>& pixels, int& width, int& height)
{
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!bitmap)
        return false;
    BITMAP info{};
    bool ok = GetObjectW(bitmap, sizeof info, &info) == sizeof info && info.bmWidth > 0 && info.bmHeight > 0;
    if (ok)
    {
        width = info.bmWidth;
        height = info.bmHeight;
        pixels.assign(static_cast<size_t>(width) * height, 0);
        BITMAPINFO request{};
        request.bmiHeader.biSize = sizeof request.bmiHeader;
        request.bmiHeader.biWidth = width;
        request.bmiHeader.biHeight = -height;
        request.bmiHeader.biPlanes = 1;
        request.bmiHeader.biBitCount = 32;
        request.bmiHeader.biCompression = BI_RGB;
        HDC dc = CreateCompatibleDC(nullptr);
        ok = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &request, DIB_RGB_COLORS) == height;
        DeleteDC(dc);
    }
    DeleteObject(bitmap);
    if (!ok)
        SetLastError(ERROR_INVALID_DATA);
    return ok;
}

// The desktop's own setting, so that a desktop that draws its background itself shows the same
// picture; nothing where the schema is not installed.
void StoreDesktopSetting(LPCWSTR path)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kBackgroundSchema, TRUE) : nullptr;
    if (!schema)
        return;
    const bool complete = g_settings_schema_has_key(schema, "picture-uri") &&
                          g_settings_schema_has_key(schema, "picture-options");
    g_settings_schema_unref(schema);
    if (!complete)
        return;
    const std::string native = tvq::file::NativePath(path);
    gchar* uri = g_filename_to_uri(native.c_str(), nullptr, nullptr);
    if (!uri)
        return;
    GSettings* settings = g_settings_new(kBackgroundSchema);
    g_settings_set_string(settings, "picture-uri", uri);
    g_settings_set_string(settings, "picture-options", "wallpaper");
    g_settings_sync();
    g_object_unref(settings);
    g_free(uri);
}
} // namespace

BOOL SetDeskWallpaper(LPCWSTR path, UINT winIni)
{
    if (!path || !*path)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    if (!ReadBitmapFile(path, pixels, width, height))
        return FALSE;
    POINT origin{0, 0};
    for (const auto& m : CurrentMonitors())
        if (m.primary)
            origin = POINT{m.monitor.left, m.monitor.top};
    tvq::display::Display& display = tvq::display::CurrentDisplay();
    if (!display.SetDesktopBackground(pixels.data(), width, height, width * 4, origin))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if ((winIni & SPIF_UPDATEINIFILE) && std::strcmp(display.Name(), "x11") == 0)
        StoreDesktopSetting(path);
    return TRUE;
}
} // namespace tvq::user
