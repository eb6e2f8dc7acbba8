#pragma once
// Where an opened picture was taken, in decimal degrees (north and east positive).
class NImageFile;

// The position of a plug-in format from the plug-in's values when both are non-zero, otherwise
// from the EXIF GPS latitude and longitude with their N/S and E/W references. False with both
// values 0 when the file has no whole position (a missing coordinate, one that is no number).
bool GetFileGpsPosition(const NImageFile* file, double& latitude, double& longitude);

// Degrees, minutes and seconds as the rationals of an EXIF GPS coordinate (one to three of them,
// in the block's byte order) to degrees, negated for the reference "S" or "W"; false when a
// denominator is 0 or no component is there.
bool ExifGpsCoordinateToDegrees(const unsigned char* rationals, unsigned long components, bool bigEndian,
                                const char* reference, double& degrees);
