#pragma once
// What the desktop knows about a picture file's camera, date and position, in place of the shell's
// property store: Linux has none, so the values come from the file itself, read by the reader
// entered for its format. The JPEG reader of this layer is known without an entry; the readers of
// other formats (TIFF tags, the EXIF item of HEIF) are entered with their format classes.
#include "base/NString.h"
#include "imagefile/NExifBlock.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/WinTypes.h"

#include <map>
#include <optional>
#include <vector>

struct ShellPropertyStore
{
    std::optional<FILETIME> dateTaken; // as the camera wrote it: no time zone
    std::optional<NString> cameraMaker;
    std::optional<NString> cameraModel;
    std::optional<int> orientation;
    // Camera values by the number of the EXIF tag they come from (Flash, FNumber, ...).
    std::map<int, double> cameraValues;
    std::optional<double> gpsAltitude;
    std::optional<int> gpsAltitudeRef;
    std::optional<FILETIME> gpsDate;
    std::optional<std::vector<double>> gpsLatitude; // degrees, minutes, seconds
    std::optional<std::vector<double>> gpsLongitude;
    std::optional<NString> gpsLatitudeRef;
    std::optional<NString> gpsLongitudeRef;
};

// Fills the store from the file; false when the file gives nothing (no store then).
typedef bool (*ShellPropertyReader)(const WCHAR* path, ShellPropertyStore& store);

// Enters the reader of a format; null removes it.
void RegisterShellPropertyReader(NImageFileType type, ShellPropertyReader reader);

// The store of the file: the reader of the format its caller has already recognised, or without
// one (kFileTypeUnknown) of its extension's format, else of the format its content shows. False
// when there is no reader or it found nothing.
bool GetShellPropertyStore(const WCHAR* path, ShellPropertyStore& store,
                           NImageFileType knownType = kFileTypeUnknown);

// The values an EXIF block holds, as the shell's property handlers present them: the date taken
// from DateTimeOriginal (else DateTimeDigitized, else DateTime), the camera texts, the orientation,
// the camera values and the GPS position. False when the block gives none.
bool ShellPropertiesFromExif(const NExifBlock& exif, ShellPropertyStore& store);
