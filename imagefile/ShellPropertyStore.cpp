#include "imagefile/ShellPropertyStore.h"

#include "imagefile/DetectFileType.h"
#include "imagefile/StdioFile.h"
#include "platform/kernel/Time.h"

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <libexif/exif-utils.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>

namespace
{
std::array<std::atomic<ShellPropertyReader>, kFileTypeCount>& ReaderTable()
{
    static std::array<std::atomic<ShellPropertyReader>, kFileTypeCount> table{};
    return table;
}

// libexif's loader takes the file's bytes until it holds the EXIF block or knows there is none.
void FeedExifLoader(ExifLoader* loader, const WCHAR* path)
{
    const StdioFile file = OpenStdioFile(path);
    if (!file)
        return;
    unsigned char buffer[1024];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        if (!exif_loader_write(loader, buffer, static_cast<unsigned int>(got)))
            break;
}

bool ReadJpegProperties(const WCHAR* path, ShellPropertyStore& store)
{
    ExifLoader* loader = exif_loader_new();
    if (!loader)
        return false;
    FeedExifLoader(loader, path);
    const unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_loader_get_buf(loader, &bytes, &size);
    NExifBlock exif;
    const bool loaded = bytes && size > 0 && exif.LoadFromBytes(bytes, size);
    exif_loader_unref(loader);
    return loaded && ShellPropertiesFromExif(exif, store);
}

ShellPropertyReader ReaderOf(NImageFileType type)
{
    if (type <= 0 || type >= kFileTypeCount)
        return nullptr;
    if (ShellPropertyReader reader = ReaderTable()[static_cast<size_t>(type)].load())
        return reader;
    // Their EXIF sits in the JPEG APP1 sections.
    return FileTypeIsJpegStream(type) ? ReadJpegProperties : nullptr;
}

ExifEntry* Entry(const NExifBlock& exif, int ifd, int tag)
{
    if (!exif.data || ifd < 0 || ifd >= EXIF_IFD_COUNT || !exif.data->ifd[ifd])
        return nullptr;
    ExifEntry* entry = exif_content_get_entry(exif.data->ifd[ifd], static_cast<ExifTag>(tag));
    if (!entry || !entry->data || entry->components == 0)
        return nullptr;
    const unsigned size = exif_format_get_size(entry->format);
    if (size == 0 || entry->size / size < entry->components)
        return nullptr;
    return entry;
}

// The components of a numeric entry as doubles; empty for texts and undefined bytes.
std::vector<double> Numbers(const NExifBlock& exif, int ifd, int tag)
{
    std::vector<double> values;
    ExifEntry* entry = Entry(exif, ifd, tag);
    if (!entry)
        return values;
    const ExifByteOrder order = exif_data_get_byte_order(exif.data);
    const unsigned size = exif_format_get_size(entry->format);
    for (unsigned long i = 0; i < entry->components; ++i)
    {
        const unsigned char* at = entry->data + i * size;
        switch (entry->format)
        {
        case EXIF_FORMAT_BYTE:
            values.push_back(*at);
            break;
        case EXIF_FORMAT_SBYTE:
            values.push_back(static_cast<signed char>(*at));
            break;
        case EXIF_FORMAT_SHORT:
            values.push_back(exif_get_short(at, order));
            break;
        case EXIF_FORMAT_SSHORT:
            values.push_back(exif_get_sshort(at, order));
            break;
        case EXIF_FORMAT_LONG:
            values.push_back(exif_get_long(at, order));
            break;
        case EXIF_FORMAT_SLONG:
            values.push_back(exif_get_slong(at, order));
            break;
        case EXIF_FORMAT_RATIONAL:
        {
            const ExifRational r = exif_get_rational(at, order);
            if (r.denominator == 0)
                return {};
            values.push_back(static_cast<double>(r.numerator) / r.denominator);
            break;
        }
        case EXIF_FORMAT_SRATIONAL:
        {
            const ExifSRational r = exif_get_srational(at, order);
            if (r.denominator == 0)
                return {};
            values.push_back(static_cast<double>(r.numerator) / r.denominator);
            break;
        }
        default:
            return {};
        }
    }
    return values;
}

std::optional<NString> Text(const NExifBlock& exif, int ifd, int tag)
{
    NString text;
    if (!Entry(exif, ifd, tag) || !exif.GetTagText(ifd, tag, text))
        return std::nullopt;
    text.TrimRight();
    if (text.IsEmpty())
        return std::nullopt;
    return text;
}

// "YYYY:MM:DD HH:MM:SS" (or only the date) as a file time, without a time zone.
std::optional<FILETIME> DateOf(const NExifBlock& exif, int ifd, int tag, bool dateOnly)
{
    ExifEntry* entry = Entry(exif, ifd, tag);
    if (!entry || entry->format != EXIF_FORMAT_ASCII)
        return std::nullopt;
    const std::string text(reinterpret_cast<const char*>(entry->data), entry->size);
    unsigned year, month, day, hour = 0, minute = 0, second = 0;
    const int fields =
        std::sscanf(text.c_str(), "%4u:%2u:%2u %2u:%2u:%2u", &year, &month, &day, &hour, &minute, &second);
    if (fields < (dateOnly ? 3 : 6))
        return std::nullopt;
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft))
        return std::nullopt;
    return ft;
}
} // namespace

void RegisterShellPropertyReader(NImageFileType type, ShellPropertyReader reader)
{
    if (type <= 0 || type >= kFileTypeCount)
        return;
    ReaderTable()[static_cast<size_t>(type)].store(reader);
}

bool GetShellPropertyStore(const WCHAR* path, ShellPropertyStore& store, NImageFileType knownType)
{
    if (!path || !*path)
        return false;
    // A format class that has read the file knows its format: neither the name nor the content
    // is asked again, so a TIFF named .jpg keeps its camera values.
    if (knownType != kFileTypeUnknown)
    {
        ShellPropertyReader reader = ReaderOf(knownType);
        return reader && reader(path, store);
    }
    ShellPropertyReader reader = ReaderOf(FileNameToFileType(path));
    if (!reader)
        reader = ReaderOf(DetectFileType(path));
    return reader && reader(path, store);
}

bool ShellPropertiesFromExif(const NExifBlock& exif, ShellPropertyStore& store)
{
    if (!exif.present || !exif.data)
        return false;
    bool found = false;
    auto note = [&](bool present) { found = found || present; };

    for (int tag : {36867, 36868})
    {
        if (!store.dateTaken)
            store.dateTaken = DateOf(exif, EXIF_IFD_EXIF, tag, false);
    }
    if (!store.dateTaken)
        store.dateTaken = DateOf(exif, EXIF_IFD_0, 306, false);
    note(store.dateTaken.has_value());
    store.cameraMaker = Text(exif, EXIF_IFD_0, 271);
    note(store.cameraMaker.has_value());
    store.cameraModel = Text(exif, EXIF_IFD_0, 272);
    note(store.cameraModel.has_value());
    if (const std::vector<double> v = Numbers(exif, EXIF_IFD_0, 274); !v.empty())
    {
        store.orientation = static_cast<int>(v[0]);
        note(true);
    }
    static constexpr int kCameraTags[] = {37385, 41483, 37378, 37379, 37380, 33434, 34850, 33437,
                                          37386, 37381, 37377, 34855, 37383, 41987, 37384};
    for (int tag : kCameraTags)
    {
        const std::vector<double> v = Numbers(exif, EXIF_IFD_EXIF, tag);
        if (!v.empty())
        {
            store.cameraValues[tag] = v[0];
            note(true);
        }
    }
    if (const std::vector<double> v = Numbers(exif, EXIF_IFD_GPS, 6); !v.empty())
        store.gpsAltitude = v[0];
    if (const std::vector<double> v = Numbers(exif, EXIF_IFD_GPS, 5); !v.empty())
        store.gpsAltitudeRef = static_cast<int>(v[0]);
    store.gpsDate = DateOf(exif, EXIF_IFD_GPS, 29, true);
    if (std::vector<double> v = Numbers(exif, EXIF_IFD_GPS, 2); v.size() == 3)
        store.gpsLatitude = std::move(v);
    if (std::vector<double> v = Numbers(exif, EXIF_IFD_GPS, 4); v.size() == 3)
        store.gpsLongitude = std::move(v);
    store.gpsLatitudeRef = Text(exif, EXIF_IFD_GPS, 1);
    store.gpsLongitudeRef = Text(exif, EXIF_IFD_GPS, 3);
    note(store.gpsAltitude || store.gpsAltitudeRef || store.gpsDate || store.gpsLatitude ||
         store.gpsLongitude || store.gpsLatitudeRef || store.gpsLongitudeRef);
    return found;
}
