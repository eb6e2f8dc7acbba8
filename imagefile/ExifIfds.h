#pragma once
// The EXIF directories by libexif's numbers, as the readers and writers of EXIF blocks address them.
#include <libexif/exif-ifd.h>

inline constexpr int kIfd0 = EXIF_IFD_0;
inline constexpr int kIfdExif = EXIF_IFD_EXIF;
inline constexpr int kIfdGps = EXIF_IFD_GPS;
