#pragma once
// Where an opened picture was taken, in decimal degrees (north and east positive).
#include "platform/kernel/WinTypes.h"

#include <cstddef>

class NImageFile;

// The position of a video from its ISO 6709 text; otherwise the position of a plug-in format from the plug-in's values when both are non-zero, otherwise
// from the EXIF GPS latitude and longitude with their N/S and E/W references. False with both
// values 0 when the file has no whole position (a missing coordinate, one that is no number).
bool GetFileGpsPosition(const NImageFile* file, double& latitude, double& longitude);

// Degrees, minutes and seconds as the rationals of an EXIF GPS coordinate (one to three of them,
// in the block's byte order) to degrees, negated for the reference "S" or "W"; false when a
// denominator is 0 or no component is there.
bool ExifGpsCoordinateToDegrees(const unsigned char* rationals, unsigned long components, bool bigEndian,
                                const char* reference, double& degrees);

// The ISO 6709 position after the first "\xA9xyz" or else "*data" atom in the first or last 40960
// bytes of a video; true only when both values are non-zero.
bool GetVideoGpsPosition(const WCHAR* path, double& latitude, double& longitude);
// The ISO 6709 text ("+48.8583+002.2945/") that starts somewhere in the bytes; never reads past end.
bool ParseIso6709Position(const char* begin, const char* end, double& latitude, double& longitude);
