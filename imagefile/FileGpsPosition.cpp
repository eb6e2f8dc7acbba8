#include "imagefile/FileGpsPosition.h"

#include "imagefile/ExifIfds.h"
#include "imagefile/ImagePlugInHost.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace
{
constexpr int kGpsLatitudeRef = 1, kGpsLatitude = 2, kGpsLongitudeRef = 3, kGpsLongitude = 4;

ExifEntry* GpsEntry(ExifData* data, int tag)
{
    if (!data || !data->ifd[kIfdGps])
        return nullptr;
    return exif_content_get_entry(data->ifd[kIfdGps], static_cast<ExifTag>(tag));
}

// The reference letter of an ASCII entry; the default when there is none.
const char* Reference(ExifData* data, int tag, const char* fallback, char (&buffer)[2])
{
    const ExifEntry* entry = GpsEntry(data, tag);
    if (!entry || !entry->data || entry->size == 0 || entry->format != EXIF_FORMAT_ASCII)
        return fallback;
    buffer[0] = static_cast<char>(entry->data[0]);
    buffer[1] = 0;
    return buffer;
}

bool Coordinate(ExifData* data, int tag, const char* reference, double& degrees)
{
    const ExifEntry* entry = GpsEntry(data, tag);
    if (!entry || !entry->data || entry->format != EXIF_FORMAT_RATIONAL)
        return false;
    unsigned long components = entry->components;
    if (components > entry->size / 8)
        components = entry->size / 8;
    return ExifGpsCoordinateToDegrees(entry->data, components,
                                      exif_data_get_byte_order(data) == EXIF_BYTE_ORDER_MOTOROLA, reference,
                                      degrees);
}
} // namespace

bool ExifGpsCoordinateToDegrees(const unsigned char* rationals, unsigned long components, bool bigEndian,
                                const char* reference, double& degrees)
{
    degrees = 0;
    if (!rationals || components == 0)
        return false;
    const ExifByteOrder order = bigEndian ? EXIF_BYTE_ORDER_MOTOROLA : EXIF_BYTE_ORDER_INTEL;
    const double scale[3] = {1.0, 60.0, 3600.0};
    double value = 0;
    for (unsigned long i = 0; i < components && i < 3; ++i)
    {
        const ExifRational r = exif_get_rational(rationals + i * 8, order);
        if (r.denominator == 0)
            return false;
        value += static_cast<double>(r.numerator) / static_cast<double>(r.denominator) / scale[i];
    }
    if (reference && (std::strcmp(reference, "S") == 0 || std::strcmp(reference, "W") == 0))
        value = -value;
    degrees = value;
    return true;
}

bool GetFileGpsPosition(const NImageFile* file, double& latitude, double& longitude)
{
    latitude = 0;
    longitude = 0;
    if (!file)
        return false;
    if (file->GetFileType() == kFileTypePlugIn)
    {
        std::shared_lock<std::shared_mutex> hold(GetImagePlugInHost().lock);
        if (const ImagePlugIn* plugIn = GetCurrentImagePlugIn();
            plugIn && plugIn->formatInfo.latitude != 0 && plugIn->formatInfo.longitude != 0)
        {
            latitude = plugIn->formatInfo.latitude;
            longitude = plugIn->formatInfo.longitude;
            return true;
        }
    }
    ExifData* data = file->metadata.exif.present ? file->metadata.exif.data : nullptr;
    if (!data)
        return false;
    char latitudeRef[2], longitudeRef[2];
    double lat = 0, lon = 0;
    if (!Coordinate(data, kGpsLatitude, Reference(data, kGpsLatitudeRef, "N", latitudeRef), lat) ||
        !Coordinate(data, kGpsLongitude, Reference(data, kGpsLongitudeRef, "E", longitudeRef), lon))
        return false;
    latitude = lat;
    longitude = lon;
    return true;
}
