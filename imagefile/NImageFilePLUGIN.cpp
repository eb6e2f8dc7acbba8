/*
 * Decodes and encodes pictures through an external plug-in library. Load and Save follow the same
 * path: check that the library file exists, load it into a LoadedPlugIn on the stack, look at what
 * it can do, call it, and let the destructor unload it. After a decode, Load copies the text
 * fields the plug-in reported into the metadata, lets ReadShellMetadata add to them, writes the
 * reported camera values as Exif tags and only then turns the picture by its orientation tag. That
 * order matters, because each step works on what the earlier ones left.
 */
#include "imagefile/NImageFilePLUGIN.h"
#include "imagefile/ExifIfds.h"

#include "base/NLogMessage.h"
#include "imagefile/ImagePlugInHost.h"
#include "imagefile/ReadShellMetadata.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Library.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WStr.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{

// True only for a path that names a file; an empty path, a missing file and a directory all give
// false. Load and Save ask this first, so that a missing plug-in gets a result of its own instead
// of the one for a library that fails to load.
bool IsExistingFile(const NString& path)
{
    if (path.IsEmpty())
        return false;
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A temporary record with the library loaded for one call; unloaded on every way out.
class LoadedPlugIn
{
public:
    // The record starts as all zeros so that the Unload in the destructor meets a defined state
    // even when Load refused the library or was never called.
    LoadedPlugIn() { std::memset(&record, 0, sizeof record); }
    ~LoadedPlugIn() { record.Unload(); }
    // A copy would hold the same library and unload it a second time.
    LoadedPlugIn(const LoadedPlugIn&) = delete;
    LoadedPlugIn& operator=(const LoadedPlugIn&) = delete;

    // Decoders run on worker threads too: a failure is logged, never shown.
    bool Load(const NString& path)
    {
        // The location is checked before record.Load, so no code of a refused library gets to run.
        // The caller sees the same false as for a library that does not load; only the log tells
        // them apart.
        if (!IsLibraryLocationTrusted(path))
        {
            WriteNLogMessage(u"PlugIn not trusted: %s", static_cast<const WCHAR*>(path));
            return false;
        }
        return record.Load(path, false);
    }

    ImagePlugIn record;
};

// The length is bounded by the array size N, so a field filled to its last unit without a
// terminating zero is still taken within its bounds.
template <size_t N> NString FieldText(const char16_t (&field)[N])
{
    NString text;
    text.AssignCopy(static_cast<int>(u16nlen(field, N)), field);
    return text;
}

// The 8-bit form of a text field, at most 127 bytes so that it fits 128 with its NUL.
template <size_t N> std::string AnsiField(const char16_t (&field)[N])
{
    std::string bytes = Utf16ToUtf8(std::u16string_view(field, u16nlen(field, N)));
    if (bytes.size() > 127)
        bytes.resize(127);
    return bytes;
}

// Degrees, minutes and seconds of the absolute value: whole degrees over 1, whole minutes over 1,
// seconds in millionths.
void SetPosition(NExifBlock& exif, float value, int tag)
{
    // The sign is dropped here and WriteExif stores the hemisphere in tags of its own. For
    // 10.515625 the parts are 10 degrees, 30 minutes (0.515625 x 60 = 30.9375) and 56.25 seconds
    // (0.9375 x 60), stored as 10/1, 30/1 and 56250000/1000000.
    const double absolute = std::fabs(static_cast<double>(value));
    const double degrees = std::floor(absolute);
    const double minutes = std::floor((absolute - degrees) * 60.0);
    const double seconds = ((absolute - degrees) * 60.0 - minutes) * 60.0;
    const ExifRational parts[3] = {{static_cast<ExifLong>(degrees), 1},
                                   {static_cast<ExifLong>(minutes), 1},
                                   {static_cast<ExifLong>(std::llround(seconds * 1000000.0)), 1000000}};
    // The rationals must be in the byte order of the block they go into. Each takes 8 bytes, a
    // 4-byte numerator and a 4-byte denominator, hence 24 bytes for three.
    const ExifByteOrder order = exif_data_get_byte_order(exif.data);
    BYTE bytes[24];
    for (int i = 0; i < 3; ++i)
        exif_set_rational(bytes + 8 * i, order, parts[i]);
    exif.SetTagBytes(bytes, sizeof bytes, EXIF_FORMAT_RATIONAL, kIfdGps, tag);
}

// Sets the tags from two sources: size and resolution from the decoded picture, everything else
// from what the plug-in reported. When no block exists and none can be created, the tags are
// dropped without failing the load.
void WriteExif(NExifBlock& exif, const ImagePlugInFormatInfo& format, const NImage& picture)
{
    if (!exif.present || !exif.data)
    {
        if (!exif.CreateEmpty())
            return;
        exif.present = 1;
    }
    exif.SetTagDouble(picture.dpiX, kIfd0, 282);
    exif.SetTagDouble(picture.dpiY, kIfd0, 283);
    exif.SetTagText("2", kIfd0, 296);
    exif.SetTagInt(picture.width, kIfd0, 256);
    exif.SetTagInt(picture.height, kIfd0, 257);
    exif.SetTagText(AnsiField(format.make).c_str(), kIfd0, 271);
    exif.SetTagText(AnsiField(format.model).c_str(), kIfd0, 272);
    const std::string date = AnsiField(format.dateTime);
    // A date text of one unit or none counts as no date, and the three date tags then stay as they
    // were.
    if (u16nlen(format.dateTime, sizeof format.dateTime / sizeof(char16_t)) > 1)
    {
        exif.SetTagText(date.c_str(), kIfd0, 306);
        exif.SetTagText(date.c_str(), kIfdExif, 36867);
        exif.SetTagText(date.c_str(), kIfdExif, 36868);
    }
    exif.SetTagFraction(format.apertureValue, false, kIfdExif, 37378);
    exif.SetTagFraction(format.focalLength, false, kIfdExif, 37386);
    // lround has no defined result for NaN or infinity, so such a speed is written as 0.
    exif.SetTagInt(static_cast<int>(std::lround(std::isfinite(format.isoSpeed) ? format.isoSpeed : 0)),
                   kIfdExif, 34855);
    exif.SetTagFraction(format.shutterSpeedValue, true, kIfdExif, 37377);
    exif.SetTagFraction(format.exposureTime, false, kIfdExif, 33434);
    exif.SetTagFraction(format.fNumber, false, kIfdExif, 33437);
    exif.SetTagInt(format.whiteBalance, kIfdExif, 41987);
    exif.SetTagInt(format.flash, kIfdExif, 37385);
    exif.SetTagInt(format.lightSource, kIfdExif, 37384);
    exif.SetTagInt(format.meteringMode, kIfdExif, 37383);
    if (format.latitude != 0 && format.longitude != 0)
    {
        SetPosition(exif, format.latitude, 2);
        SetPosition(exif, format.longitude, 4);
        exif.SetTagText(format.latitudeSouth ? "S" : "N", kIfdGps, 1);
        exif.SetTagText(format.longitudeWest ? "W" : "E", kIfdGps, 3);
    }
}

// Gives 0 for a file that cannot be opened or measured. The full sharing flags let the size be
// read while others have the file open for reading, writing or deletion.
uint64_t FileSize(const WCHAR* path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size = {};
    const bool ok = GetFileSizeEx(file, &size) != FALSE;
    CloseHandle(file);
    return ok && size.QuadPart > 0 ? static_cast<uint64_t>(size.QuadPart) : 0;
}
} // namespace

NImageFileResult NImageFilePLUGIN::Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly,
                                        NImage* target)
{
    fileName = path;
    const NString libraryPath(loadOptions.plugInPath);
    if (!IsExistingFile(libraryPath))
        return kImageFilePlugInMissing;
    LoadedPlugIn plugIn;
    if (!plugIn.Load(libraryPath))
        return kImageFilePlugInInitialize;
    if (plugIn.record.info.canDecode == 0)
        return kImageFileNoError;

    NImage& picture = target ? *target : image;
    const NImageFileResult result = plugIn.record.Decode(
        path, picture, thumbnail, firstFrameOnly, loadOptions.hdrExposure, loadOptions.rawDecodeJpeg != 0);
    // The format information is taken over whatever the decode returned; the decode's result is
    // kept aside and returned at the end.
    const ImagePlugInFormatInfo& format = plugIn.record.formatInfo;
    RememberImagePlugInDecode(libraryPath, format);
    metadata.make = FieldText(format.make);
    metadata.model = FieldText(format.model);
    metadata.dateTime = FieldText(format.dateTime);
    metadata.comment = FieldText(format.comment);
    highDynamicRange = format.highDynamicRange != 0 ? 1 : 0;
    ReadShellMetadata(path, &picture, &metadata, true, true);
    // This runs after ReadShellMetadata, so for the tags both may set the plug-in's values are the
    // ones that stay.
    if (format.hasExif != 0)
        WriteExif(metadata.exif, format, picture);
    int orientation = 0;
    // Orientation is read last, once both possible sources of the Exif block have run. A picture
    // that is not valid after a failed decode is never rotated.
    if (loadOptions.autoRotate && metadata.exif.present && metadata.exif.GetTagInt(kIfd0, 274, orientation) &&
        picture.valid)
        picture.ApplyExifOrientation(orientation);
    // The size comes from the plug-in's report, since the picture itself may be a thumbnail or
    // have been turned by now.
    originalWidth = format.width;
    originalHeight = format.height;
    bytesRead = FileSize(path);
    return result;
}

NImageFileResult NImageFilePLUGIN::SaveFrom(const WCHAR* path, NImageFile* source)
{
    return SaveFromSource(path, source);
}

NImageFileResult NImageFilePLUGIN::Save(const WCHAR* path, NImage* picture, NImageMetadata*)
{
    // Without a picture the object's own image is saved. Validity is tested before the library is
    // touched.
    NImage& source = picture ? *picture : image;
    if (!source.valid)
        return kImageFileImageNotValid;
    const NString libraryPath(saveOptions.plugInPath);
    if (!IsExistingFile(libraryPath))
        return kImageFilePlugInMissing;
    LoadedPlugIn plugIn;
    if (!plugIn.Load(libraryPath))
        return kImageFilePlugInInitialize;
    if (plugIn.record.info.canEncode == 0)
        return kImageFileNoError;
    return plugIn.record.Encode(path, source);
}

NImageFileType NImageFilePLUGIN::GetFileType() const
{
    return kFileTypePlugIn;
}

bool NImageFilePLUGIN::IsHighDynamicRange() const
{
    return highDynamicRange != 0;
}

// The object is made with new and belongs to the caller.
NImageFile* CreateNImageFilePLUGIN()
{
    return new NImageFilePLUGIN();
}
