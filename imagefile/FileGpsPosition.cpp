/*
 * Finds where a picture or video was taken and returns signed degrees. The entry point picks the
 * source by file type: a video is opened again and scanned for a position text, a plug-in format
 * may supply its own values, and otherwise the EXIF data held by the image object is used. Text
 * and EXIF rationals each have a converter that works on plain bytes. The only shared state is the
 * plug-in host, read under its lock.
 */
#include "imagefile/FileGpsPosition.h"

#include "base/NFile.h"
#include "imagefile/ExifIfds.h"
#include "imagefile/ImagePlugInHost.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>
#include <mutex>
#include <shared_mutex>

namespace
{
constexpr int kGpsLatitudeRef = 1, kGpsLatitude = 2, kGpsLongitudeRef = 3, kGpsLongitude = 4;

// Null when there is no data, no GPS directory or no such tag. The entry still belongs to the
// ExifData, so callers must not free it or keep it longer than that.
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
    // Only the first character counts. It is copied into the caller's buffer with a terminating
    // zero, because the entry's own bytes need not have one.
    buffer[0] = static_cast<char>(entry->data[0]);
    buffer[1] = 0;
    return buffer;
}

bool Coordinate(ExifData* data, int tag, const char* reference, double& degrees)
{
    const ExifEntry* entry = GpsEntry(data, tag);
    if (!entry || !entry->data || entry->format != EXIF_FORMAT_RATIONAL)
        return false;
    // A rational takes 8 bytes, so the count is cut to what the data holds: 3 components claimed
    // over 16 bytes become 2.
    unsigned long components = entry->components;
    if (components > entry->size / 8)
        components = entry->size / 8;
    return ExifGpsCoordinateToDegrees(entry->data, components,
                                      exif_data_get_byte_order(data) == EXIF_BYTE_ORDER_MOTOROLA, reference,
                                      degrees);
}
constexpr size_t kVideoScanBytes = 40960;
constexpr size_t kIsoNumberChars = 259;

// The digits carry no sign, as the parser keeps it apart. Text that gives no number, an empty one
// included, becomes 0, which the parser then reports as no position.
double NumberWithSign(const std::string& digits, char sign)
{
    double value = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed).ec !=
        std::errc())
        return 0;
    return sign == '+' ? value : -value;
}

// Where the pattern first occurs in the bytes, or null.
const char* FindPattern(const std::vector<char>& bytes, const char* pattern, size_t length)
{
    // An empty buffer, such as the tail of a short video, simply yields no match.
    const auto found = std::search(bytes.begin(), bytes.end(), pattern, pattern + length);
    return found == bytes.end() ? nullptr : bytes.data() + (found - bytes.begin());
}
} // namespace

bool ParseIso6709Position(const char* begin, const char* end, double& latitude, double& longitude)
{
    latitude = 0;
    longitude = 0;
    const char* p = begin;
    while (p < end && *p != '+' && *p != '-')
        ++p;
    if (p >= end)
        return false;
    const char latitudeSign = *p++;
    std::string latitudeText;
    // Other characters are skipped here, and only the next sign ends the latitude.
    while (p < end && *p != '+' && *p != '-')
    {
        if (((*p >= '0' && *p <= '9') || *p == '.') && latitudeText.size() < kIsoNumberChars)
            latitudeText += *p;
        ++p;
    }
    if (p >= end)
        return false;
    const char longitudeSign = *p++;
    std::string longitudeText;
    // The longitude ends at the first other character: "+48.8583+002.2945/" gives 48.8583 and
    // 2.2945, stopping at the slash.
    while (p < end && ((*p >= '0' && *p <= '9') || *p == '.') && longitudeText.size() < kIsoNumberChars)
        longitudeText += *p++;
    latitude = NumberWithSign(latitudeText, latitudeSign);
    longitude = NumberWithSign(longitudeText, longitudeSign);
    return latitude != 0 && longitude != 0;
}

bool GetVideoGpsPosition(const WCHAR* path, double& latitude, double& longitude)
{
    latitude = 0;
    longitude = 0;
    NFile file;
    if (!path || !file.Open(path, NFile::kRead | NFile::kShareReadWrite))
        return false;
    std::vector<char> head(kVideoScanBytes, 0), tail;
    // Cut to the bytes really read, so the padding zeros are not searched.
    head.resize(file.Read(head.data(), static_cast<DWORD>(head.size())));
    const ULONGLONG length = file.GetLength();
    // A shorter file is already whole in head. For 50000 bytes the tail starts at 9040 and
    // overlaps head, which only means some bytes are searched twice.
    if (length > kVideoScanBytes)
    {
        tail.assign(kVideoScanBytes, 0);
        file.Seek(-static_cast<LONGLONG>(kVideoScanBytes), FILE_END);
        tail.resize(file.Read(tail.data(), static_cast<DWORD>(tail.size())));
    }
    static const char xyz[] = {'\xA9', 'x', 'y', 'z'};
    static const char data[] = {'*', 'd', 'a', 't', 'a'};
    for (const auto& [pattern, size] : {std::pair<const char*, size_t>{xyz, sizeof xyz}, {data, sizeof data}})
    {
        for (const std::vector<char>* buffer : {&head, &tail})
        {
            const char* found = FindPattern(*buffer, pattern, size);
            if (!found)
                continue;
            if (ParseIso6709Position(found + size, buffer->data() + buffer->size(), latitude, longitude))
                return true;
            // Only the first occurrence of a pattern is tried. When its text does not parse, the
            // tail is not searched for that pattern and the next one follows.
            break;
        }
    }
    // A failed parse can leave one of the values non-zero, so both are cleared again.
    latitude = 0;
    longitude = 0;
    return false;
}

bool ExifGpsCoordinateToDegrees(const unsigned char* rationals, unsigned long components, bool bigEndian,
                                const char* reference, double& degrees)
{
    degrees = 0;
    if (!rationals || components == 0)
        return false;
    const ExifByteOrder order = bigEndian ? EXIF_BYTE_ORDER_MOTOROLA : EXIF_BYTE_ORDER_INTEL;
    // Divisors for degrees, minutes and seconds: 48/1, 51/1, 30/1 gives 48 + 0.85 + 0.00833 =
    // 48.85833.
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
    if (file->GetFileType() == kFileTypeVID)
        return GetVideoGpsPosition(file->GetFileName(), latitude, longitude);
    if (file->GetFileType() == kFileTypePlugIn)
    {
        // Held until the end of this block, so the plug-in pointer must not be used after it.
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
    // Reference may return a pointer into these, so they have to outlive the Coordinate calls.
    char latitudeRef[2], longitudeRef[2];
    double lat = 0, lon = 0;
    if (!Coordinate(data, kGpsLatitude, Reference(data, kGpsLatitudeRef, "N", latitudeRef), lat) ||
        !Coordinate(data, kGpsLongitude, Reference(data, kGpsLongitudeRef, "E", longitudeRef), lon))
        return false;
    // Stored only once both coordinates are read, so a failure leaves both at 0.
    latitude = lat;
    longitude = lon;
    return true;
}
