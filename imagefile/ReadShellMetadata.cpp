#include "imagefile/ReadShellMetadata.h"
#include "imagefile/ExifIfds.h"

#include "imagefile/ShellPropertyStore.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{

enum class Kind
{
    Integer,
    Rational,
    SignedRational
};

// The camera values written when asked for, with the form of their tags.
constexpr struct
{
    int tag;
    Kind kind;
} kCameraValues[] = {{37385, Kind::Integer},        {41483, Kind::Rational},       {37378, Kind::Rational},
                     {37379, Kind::SignedRational}, {37380, Kind::SignedRational}, {33434, Kind::Rational},
                     {34850, Kind::Integer},        {33437, Kind::Rational},       {37386, Kind::Rational},
                     {37381, Kind::Rational},       {37377, Kind::SignedRational}, {34855, Kind::Integer},
                     {37383, Kind::Integer},        {41987, Kind::Integer},        {37384, Kind::Integer}};

bool LastWriteTime(const WCHAR* path, FILETIME& time)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = GetFileTime(file, nullptr, nullptr, &time) != FALSE;
    CloseHandle(file);
    return ok;
}

// At most 128 bytes of the 8-bit form of the text.
std::string AnsiText(const NString& text)
{
    std::string bytes = Utf16ToUtf8(U16View(text));
    if (bytes.size() > 127)
        bytes.resize(127);
    return bytes;
}

void SetRationals(NExifBlock& exif, int tag, const std::vector<double>& dms)
{
    const ExifByteOrder order = exif_data_get_byte_order(exif.data);
    BYTE bytes[24];
    const double degrees = std::fabs(dms[0]);
    const double minutes = std::fabs(dms[1]);
    const double seconds = std::fabs(dms[2]);
    const ExifRational parts[3] = {{static_cast<ExifLong>(degrees), 1},
                                   {static_cast<ExifLong>(minutes), 1},
                                   {static_cast<ExifLong>(std::llround(seconds * 1000000.0)), 1000000}};
    for (int i = 0; i < 3; ++i)
        exif_set_rational(bytes + 8 * i, order, parts[i]);
    exif.SetTagBytes(bytes, sizeof bytes, EXIF_FORMAT_RATIONAL, kIfdGps, tag);
}

void WritePosition(NExifBlock& exif, const ShellPropertyStore& store)
{
    if (store.gpsAltitude)
        exif.SetTagFraction(*store.gpsAltitude, false, kIfdGps, 6);
    if (store.gpsAltitudeRef)
    {
        const BYTE ref = static_cast<BYTE>(*store.gpsAltitudeRef);
        exif.SetTagBytes(&ref, 1, EXIF_FORMAT_BYTE, kIfdGps, 5);
    }
    SYSTEMTIME day;
    if (store.gpsDate && FileTimeToSystemTime(&*store.gpsDate, &day) && day.wYear != 1601)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.4d:%.2d:%.2d", day.wYear, day.wMonth, day.wDay);
        exif.SetTagText(text, kIfdGps, 29);
    }
    if (store.gpsLatitude)
        SetRationals(exif, 2, *store.gpsLatitude);
    if (store.gpsLongitude)
        SetRationals(exif, 4, *store.gpsLongitude);
    for (const auto& [ref, tag] : {std::pair{&store.gpsLatitudeRef, 1}, std::pair{&store.gpsLongitudeRef, 3}})
    {
        if (*ref && !(*ref)->IsEmpty())
        {
            const std::string first = AnsiText((*ref)->Left(1));
            exif.SetTagText(first.c_str(), kIfdGps, tag);
        }
    }
}
} // namespace

bool ReadShellMetadata(const WCHAR* path, const NImage* image, NImageMetadata* metadata, bool cameraValues,
                       bool position, NImageFileType knownType)
{
    if (!metadata)
        return false;
    ShellPropertyStore store;
    if (!GetShellPropertyStore(path, store, knownType))
        return true;
    return ReadShellMetadata(path, image, metadata, cameraValues, position, store);
}

bool ReadShellMetadata(const WCHAR* path, const NImage* image, NImageMetadata* metadata, bool cameraValues,
                       bool position, const ShellPropertyStore& store)
{
    if (!metadata)
        return false;
    NExifBlock& exif = metadata->exif;
    if (!exif.present || !exif.data)
    {
        if (!exif.CreateEmpty())
            return true;
        exif.SetTagDouble(image ? image->dpiX : 96, kIfd0, 282);
        exif.SetTagDouble(image ? image->dpiY : 96, kIfd0, 283);
        exif.SetTagInt(2, kIfd0, 296);
        exif.SetTagInt(image ? image->width : 0, kIfd0, 256);
        exif.SetTagInt(image ? image->height : 0, kIfd0, 257);
        exif.SetTagInt(1, kIfd0, 274);
    }

    bool realDate = false;
    if (store.dateTaken)
    {
        SYSTEMTIME taken = {};
        FILETIME written;
        bool haveDate = FileTimeToSystemTime(&*store.dateTaken, &taken) != FALSE;
        realDate = haveDate && taken.wYear != 1601 && taken.wYear != 1970;
        if (haveDate && !realDate)
        {
            FILETIME local;
            haveDate = LastWriteTime(path, written) && FileTimeToLocalFileTime(&written, &local) &&
                       FileTimeToSystemTime(&local, &taken);
        }
        if (haveDate)
        {
            char text[64];
            std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d %2.2d:%2.2d:%2.2d", taken.wYear, taken.wMonth,
                          taken.wDay, taken.wHour, taken.wMinute, taken.wSecond);
            exif.SetTagText(text, kIfd0, 306);
            // A file's modification time is no recording time: only a real date becomes one.
            if (realDate)
            {
                exif.SetTagText(text, kIfdExif, 36867);
                exif.SetTagText(text, kIfdExif, 36868);
            }
        }
    }
    if (store.cameraMaker)
        exif.SetTagText(AnsiText(*store.cameraMaker).c_str(), kIfd0, 271);
    if (store.cameraModel)
        exif.SetTagText(AnsiText(*store.cameraModel).c_str(), kIfd0, 272);
    if (store.orientation)
        exif.SetTagInt(*store.orientation, kIfd0, 274);

    if (!realDate || (!store.cameraMaker && !store.cameraModel))
        return true;
    if (cameraValues)
    {
        for (const auto& value : kCameraValues)
        {
            const auto found = store.cameraValues.find(value.tag);
            if (found == store.cameraValues.end())
                continue;
            if (value.kind == Kind::Integer)
                exif.SetTagInt(static_cast<int>(found->second), kIfdExif, value.tag);
            else
                exif.SetTagFraction(found->second, value.kind == Kind::SignedRational, kIfdExif, value.tag);
        }
    }
    if (position)
        WritePosition(exif, store);
    return true;
}
