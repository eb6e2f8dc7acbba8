#pragma once
// Inside of SystemParametersInfoW: setting the desktop's wallpaper from a bitmap file.
#include "platform/user/UserTypes.h"

namespace tvq::user
{
// The bitmap tiled over the screen from the primary monitor's origin; with SPIF_UPDATEINIFILE on
// x11 also the desktop's stored wallpaper. FALSE with the last error for a null or empty path, a
// file that is no bitmap, or a display that refuses it.
BOOL SetDeskWallpaper(LPCWSTR path, UINT winIni);
} // namespace tvq::user
