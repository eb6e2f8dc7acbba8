// The tags a TIFF directory shares with an EXIF block, copied both ways, and the desktop's view of a
// TIFF file's camera, date and position taken from its own main, EXIF and GPS directories.
#include "imagefile/NImageFileTIF.h"
#include "imagefile/ExifIfds.h"
#include "imagefile/ShellPropertyStore.h"
#include "imagefile/TiffHandles.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// One tag that can be copied in both directions. CopyTagsToExif encodes values by the row's
// format, while CopyExifToTags stores them by libtiff's own definition of the field and uses the
// format just to decide whether surplus values are cut.
struct TagRow
{
    uint16_t tag; // the EXIF tag, which is also the TIFF field number
    // The directory the tag belongs to: kIfd0, kIfdExif or kIfdGps. Both copiers skip rows of
    // other directories, so a tag number needs to be unique only within its own.
    uint8_t ifd;
    ExifFormat format; // the EXIF standard's type of the tag
    bool variable;     // any number of values
};

constexpr ExifFormat kAscii = EXIF_FORMAT_ASCII;
constexpr ExifFormat kByte = EXIF_FORMAT_BYTE;
constexpr ExifFormat kShort = EXIF_FORMAT_SHORT;
constexpr ExifFormat kRational = EXIF_FORMAT_RATIONAL;
constexpr ExifFormat kSRational = EXIF_FORMAT_SRATIONAL;
constexpr ExifFormat kUndefined = EXIF_FORMAT_UNDEFINED;

// The copiers walk this table and touch nothing outside it. Fields that describe the pixel layout,
// such as 256 (width) and 257 (height), are absent, so copying an EXIF block into a TIFF cannot
// change them.
constexpr TagRow kTags[] = {
    // main image
    {271, kIfd0, kAscii, false},
    {272, kIfd0, kAscii, false},
    {270, kIfd0, kAscii, false},
    {269, kIfd0, kAscii, false},
    {274, kIfd0, kShort, false},
    {282, kIfd0, kRational, false},
    {283, kIfd0, kRational, false},
    {296, kIfd0, kShort, false},
    {305, kIfd0, kAscii, false},
    {306, kIfd0, kAscii, false},
    {315, kIfd0, kAscii, false},
    {33432, kIfd0, kAscii, false},
    // EXIF
    {33434, kIfdExif, kRational, false},
    {33437, kIfdExif, kRational, false},
    {34855, kIfdExif, kShort, true},
    {36864, kIfdExif, kUndefined, true},
    {36867, kIfdExif, kAscii, false},
    {36868, kIfdExif, kAscii, false},
    {37377, kIfdExif, kSRational, false},
    {37378, kIfdExif, kRational, false},
    {37379, kIfdExif, kSRational, false},
    {37380, kIfdExif, kSRational, false},
    {37381, kIfdExif, kRational, false},
    {37382, kIfdExif, kRational, false},
    {37383, kIfdExif, kShort, false},
    {37384, kIfdExif, kShort, false},
    {37385, kIfdExif, kShort, false},
    {37386, kIfdExif, kRational, false},
    {37510, kIfdExif, kUndefined, true},
    {37520, kIfdExif, kAscii, false},
    {37521, kIfdExif, kAscii, false},
    {37522, kIfdExif, kAscii, false},
    {40960, kIfdExif, kUndefined, true},
    {40961, kIfdExif, kShort, false},
    {41486, kIfdExif, kRational, false},
    {41487, kIfdExif, kRational, false},
    {41488, kIfdExif, kShort, false},
    {41985, kIfdExif, kShort, false},
    {41986, kIfdExif, kShort, false},
    {41987, kIfdExif, kShort, false},
    {41988, kIfdExif, kRational, false},
    {41989, kIfdExif, kShort, false},
    {41990, kIfdExif, kShort, false},
    {41991, kIfdExif, kShort, false},
    {41992, kIfdExif, kShort, false},
    {41993, kIfdExif, kShort, false},
    {41994, kIfdExif, kShort, false},
    {42034, kIfdExif, kRational, false},
    {42035, kIfdExif, kAscii, false},
    {42036, kIfdExif, kAscii, false},
    // GPS
    {0, kIfdGps, kByte, false},
    {1, kIfdGps, kAscii, false},
    {2, kIfdGps, kRational, false},
    {3, kIfdGps, kAscii, false},
    {4, kIfdGps, kRational, false},
    {5, kIfdGps, kByte, false},
    {6, kIfdGps, kRational, false},
    {7, kIfdGps, kRational, false},
    {8, kIfdGps, kAscii, false},
    {9, kIfdGps, kAscii, false},
    {10, kIfdGps, kAscii, false},
    {11, kIfdGps, kRational, false},
    {12, kIfdGps, kAscii, false},
    {13, kIfdGps, kRational, false},
    {14, kIfdGps, kAscii, false},
    {15, kIfdGps, kRational, false},
    {16, kIfdGps, kAscii, false},
    {17, kIfdGps, kRational, false},
    {18, kIfdGps, kAscii, false},
    {19, kIfdGps, kAscii, false},
    {20, kIfdGps, kRational, false},
    {21, kIfdGps, kAscii, false},
    {22, kIfdGps, kRational, false},
    {23, kIfdGps, kAscii, false},
    {24, kIfdGps, kRational, false},
    {25, kIfdGps, kAscii, false},
    {26, kIfdGps, kRational, false},
    {27, kIfdGps, kUndefined, true},
    {28, kIfdGps, kUndefined, true},
    {29, kIfdGps, kAscii, false},
    {30, kIfdGps, kShort, false},
};
// Adding or removing a row means changing this number too, which makes an accidental edit of the
// table fail to compile.
static_assert(sizeof kTags / sizeof kTags[0] == 81);

bool IsRational(ExifFormat format)
{
    return format == kRational || format == kSRational;
}

// Floats and doubles count as rational because libtiff keeps rational fields in memory as one of
// the two, not as a numerator and denominator. Element, Storage and WriteField can therefore treat
// the four types alike.
bool IsRationalType(TIFFDataType type)
{
    return type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE;
}

// Tells Element whether to extend the sign: the byte 0xFF reads as -1 in a TIFF_SBYTE field but as
// 255 in a TIFF_BYTE field.
bool IsSignedType(TIFFDataType type)
{
    return type == TIFF_SBYTE || type == TIFF_SSHORT || type == TIFF_SLONG || type == TIFF_SLONG8 ||
           type == TIFF_SRATIONAL;
}

// Element i of libtiff's internal storage of a field (size bytes per element) as a number.
double Element(const void* values, size_t i, int size, TIFFDataType type)
{
    // The values are copied out with memcpy below, so the address needs no alignment. The caller
    // must pass a size of 1, 2, 4 or 8, which ReadField checks beforehand.
    const BYTE* at = static_cast<const BYTE*>(values) + i * static_cast<size_t>(size);
    if (IsRationalType(type))
    {
        if (size == 4)
        {
            float value;
            std::memcpy(&value, at, 4);
            return value;
        }
        double value;
        std::memcpy(&value, at, 8);
        return value;
    }
    const bool isSigned = IsSignedType(type);
    switch (size)
    {
    case 1:
        return isSigned ? static_cast<int8_t>(*at) : *at;
    case 2:
    {
        uint16_t value;
        std::memcpy(&value, at, 2);
        return isSigned ? static_cast<int16_t>(value) : value;
    }
    case 4:
    {
        uint32_t value;
        std::memcpy(&value, at, 4);
        return isSigned ? static_cast<int32_t>(value) : value;
    }
    default:
    {
        // Eight-byte integers beyond 2^53 lose their lowest bits here, as a double cannot hold
        // them exactly.
        uint64_t value;
        std::memcpy(&value, at, 8);
        return isSigned ? static_cast<double>(static_cast<int64_t>(value)) : static_cast<double>(value);
    }
    }
}

// The field's values as libtiff holds them: a text, or numbers (bytes of undefined fields as
// numbers 0..255). False when the directory lacks the field.
bool ReadField(TIFF* tiff, uint32_t tag, std::string& text, std::vector<double>& numbers, bool& isText)
{
    // The lookup uses the field definitions of the handle's current directory. The small GPS
    // numbers, for example, are known by their GPS meaning only after TIFFReadGPSDirectory has
    // made that directory current.
    const TIFFField* field = TIFFFieldWithTag(tiff, tag);
    if (!field)
        return false;
    const TIFFDataType type = TIFFFieldDataType(field);
    isText = type == TIFF_ASCII;
    if (isText)
    {
        const char* value = nullptr;
        if (TIFFGetField(tiff, tag, &value) != 1 || !value)
            return false;
        text.assign(value, strnlen(value, 65535));
        return true;
    }
    // This is the element size in libtiff's memory, not in the file: a rational takes 8 bytes in
    // the file but is held as a 4-byte float or an 8-byte double.
    const int size = TIFFFieldSetGetSize(field);
    if (size != 1 && size != 2 && size != 4 && size != 8)
        return false;
    const void* values = nullptr;
    size_t count = 0;
    // Wide enough for a scalar of any accepted size. libtiff fills the first bytes and Element
    // reads the same number of bytes from the same address.
    uint64_t single = 0;
    // TIFFGetField is variadic, so the compiler cannot check its arguments. The field's definition
    // decides between a count with a pointer, a pointer alone, or one value; the wrong form would
    // make libtiff write through a pointer to the wrong type.
    if (TIFFFieldPassCount(field))
    {
        // The count variable must have exactly the width libtiff writes, 32 or 16 bits.
        if (TIFFFieldSetGetCountSize(field) == 4)
        {
            uint32_t n = 0;
            if (TIFFGetField(tiff, tag, &n, &values) != 1)
                return false;
            count = n;
        }
        else
        {
            uint16_t n = 0;
            if (TIFFGetField(tiff, tag, &n, &values) != 1)
                return false;
            count = n;
        }
    }
    else if (TIFFFieldReadCount(field) > 1)
    {
        if (TIFFGetField(tiff, tag, &values) != 1)
            return false;
        count = static_cast<size_t>(TIFFFieldReadCount(field));
    }
    else
    {
        if (TIFFGetField(tiff, tag, &single) != 1)
            return false;
        values = &single;
        count = 1;
    }
    if (!values || count == 0 || count > 65535)
        return false;
    numbers.resize(count);
    for (size_t i = 0; i < count; ++i)
        numbers[i] = Element(values, i, size, type);
    return true;
}

// Encodes one number at the given address in the block's byte order, clamping it to what the
// format can hold. The caller provides room for one element: 2 bytes for a short, 8 for either
// rational, 1 for the rest.
void PutNumber(BYTE* at, ExifFormat format, ExifByteOrder order, double value)
{
    switch (format)
    {
    case kShort:
        // Clamps first, then drops the fraction: 70000 becomes 65535, -1 becomes 0 and 2.9 becomes
        // 2.
        exif_set_short(at, order, static_cast<ExifShort>(value < 0 ? 0 : value > 65535 ? 65535 : value));
        break;
    case kRational:
    {
        // Six decimal places, as fraction of a million, within the 32-bit range.
        double scaled = std::round(value * 1000000.0);
        // An exposure of 0.008 s is stored as 8000/1000000. NaN, infinities and negative numbers
        // become 0, and anything above 4294.967295 stops there, since the numerator has 32 bits.
        scaled = scaled < 0 || !std::isfinite(scaled) ? 0 : scaled > 4294967295.0 ? 4294967295.0 : scaled;
        exif_set_rational(at, order, {static_cast<ExifLong>(scaled), 1000000});
        break;
    }
    case kSRational:
    {
        double scaled = std::round(value * 1000000.0);
        scaled = !std::isfinite(scaled) ? 0 : scaled > 2147483647.0 ? 2147483647.0 : scaled;
        // The lower limit mirrors the upper one, giving a range of about -2147.48 to 2147.48; -1.5
        // is stored as -1500000/1000000.
        scaled = scaled < -2147483647.0 ? -2147483647.0 : scaled;
        exif_set_srational(at, order, {static_cast<ExifSLong>(scaled), 1000000});
        break;
    }
    default:
        *at = static_cast<BYTE>(static_cast<int>(value) & 0xFF);
        break;
    }
}

// The entry's values as numbers; false when missing or a text.
bool EntryNumbers(const NExifBlock& exif, int ifd, int tag, std::vector<double>& numbers, std::string& text,
                  bool& isText)
{
    // The range test has to come before the last condition, which uses ifd as an index into
    // libexif's array of directories.
    if (!exif.data || ifd < 0 || ifd >= EXIF_IFD_COUNT || !exif.data->ifd[ifd])
        return false;
    ExifEntry* entry = exif_content_get_entry(exif.data->ifd[ifd], static_cast<ExifTag>(tag));
    if (!entry || !entry->data || entry->size == 0)
        return false;
    isText = entry->format == EXIF_FORMAT_ASCII;
    if (isText)
    {
        // The text in an entry need not end in a NUL, so the entry's size bounds the search for
        // one.
        text.assign(reinterpret_cast<const char*>(entry->data),
                    strnlen(reinterpret_cast<const char*>(entry->data), entry->size));
        return true;
    }
    const unsigned size = exif_format_get_size(entry->format);
    if (size == 0)
        return false;
    const ExifByteOrder order = exif_data_get_byte_order(exif.data);
    // The component count may promise more than the data holds. Ten shorts declared over 12 bytes
    // yield min(10, 12 / 2) = 6 values, which keeps the loop inside the entry.
    const size_t count = std::min<size_t>(entry->components, entry->size / size);
    numbers.clear();
    for (size_t i = 0; i < count; ++i)
    {
        const BYTE* at = entry->data + i * size;
        switch (entry->format)
        {
        case EXIF_FORMAT_SHORT:
            numbers.push_back(exif_get_short(at, order));
            break;
        case EXIF_FORMAT_SSHORT:
            numbers.push_back(exif_get_sshort(at, order));
            break;
        case EXIF_FORMAT_LONG:
            numbers.push_back(exif_get_long(at, order));
            break;
        case EXIF_FORMAT_SLONG:
            numbers.push_back(exif_get_slong(at, order));
            break;
        case EXIF_FORMAT_RATIONAL:
        {
            const ExifRational r = exif_get_rational(at, order);
            // A zero denominator yields 0 instead of an infinity or NaN that would travel on into
            // the TIFF field.
            numbers.push_back(r.denominator ? static_cast<double>(r.numerator) / r.denominator : 0.0);
            break;
        }
        case EXIF_FORMAT_SRATIONAL:
        {
            const ExifSRational r = exif_get_srational(at, order);
            numbers.push_back(r.denominator ? static_cast<double>(r.numerator) / r.denominator : 0.0);
            break;
        }
        default:
            numbers.push_back(*at);
            break;
        }
    }
    return !numbers.empty();
}

// The numbers in libtiff's storage form of the field, size bytes each.
std::vector<BYTE> Storage(const std::vector<double>& numbers, int size, TIFFDataType type)
{
    std::vector<BYTE> bytes(numbers.size() * static_cast<size_t>(size));
    for (size_t i = 0; i < numbers.size(); ++i)
    {
        BYTE* at = bytes.data() + i * static_cast<size_t>(size);
        const double v = numbers[i];
        if (IsRationalType(type))
        {
            if (size == 4)
            {
                const float f = static_cast<float>(v);
                std::memcpy(at, &f, 4);
            }
            else
                std::memcpy(at, &v, 8);
            continue;
        }
        // The fraction is cut towards zero, and two's complement lets signed and unsigned fields
        // share this path: in two bytes 300 becomes 2C 01 and -1 becomes FF FF.
        const int64_t whole = static_cast<int64_t>(v);
        std::memcpy(at, &whole, static_cast<size_t>(size)); // little-endian host: the low bytes
    }
    return bytes;
}

// The counterpart of ReadField: libtiff's definition of the field in the current directory decides
// the type, the element size and the form of the variadic call. Text offered to a numeric field,
// or numbers to a text field, are refused with false, as is a tag libtiff does not know.
bool WriteField(TIFF* tiff, uint32_t tag, const std::vector<double>& numbers, const std::string& text,
                bool isText)
{
    const TIFFField* field = TIFFFieldWithTag(tiff, tag);
    if (!field)
        return false;
    const TIFFDataType type = TIFFFieldDataType(field);
    if (type == TIFF_ASCII)
        return isText && TIFFSetField(tiff, tag, text.c_str()) == 1;
    if (isText || numbers.empty())
        return false;
    const int size = TIFFFieldSetGetSize(field);
    if (size != 1 && size != 2 && size != 4 && size != 8)
        return false;
    std::vector<BYTE> storage = Storage(numbers, size, type);
    if (TIFFFieldPassCount(field))
    {
        // The count must be passed in the width libtiff takes from the argument list. A 16-bit
        // count travels as int because of C's promotion rules.
        if (TIFFFieldSetGetCountSize(field) == 4)
            return TIFFSetField(tiff, tag, static_cast<uint32_t>(numbers.size()), storage.data()) == 1;
        return TIFFSetField(tiff, tag, static_cast<int>(numbers.size()), storage.data()) == 1;
    }
    const int count = TIFFFieldWriteCount(field);
    if (count > 1)
    {
        // libtiff reads exactly count elements from the bare pointer, so a shorter list would be
        // read past its end. GPS latitude, tag 2, needs three values; surplus ones are ignored.
        if (numbers.size() < static_cast<size_t>(count))
            return false;
        return TIFFSetField(tiff, tag, storage.data()) == 1;
    }
    // One value, passed as C's default promotions give it.
    if (IsRationalType(type))
        return TIFFSetField(tiff, tag, numbers[0]) == 1;
    if (size == 8)
        return TIFFSetField(tiff, tag, static_cast<uint64_t>(numbers[0])) == 1;
    if (size == 4)
        return TIFFSetField(tiff, tag, static_cast<uint32_t>(numbers[0])) == 1;
    // Fields of one or two bytes arrive here, an orientation of 6 for instance, and are passed as
    // int.
    return TIFFSetField(tiff, tag, static_cast<int>(numbers[0])) == 1;
}

struct TiffCloser
{
    void operator()(TIFF* tiff) const { CloseTiff(tiff); }
};

// Collects the three directories of the file in a temporary EXIF block, so that
// ShellPropertiesFromExif can fill the store from a TIFF through the same form as from an EXIF
// block. Returns false when the file cannot be opened or none of the table's tags was copied.
bool ReadTiffShellProperties(const WCHAR* path, ShellPropertyStore& store)
{
    std::unique_ptr<TIFF, TiffCloser> tiff(OpenTiffForReading(path));
    if (!tiff)
        return false;
    NExifBlock exif;
    if (!exif.CreateEmpty())
        return false;
    // The main directory has to be copied first, while it is still current: TIFFReadEXIFDirectory
    // below replaces it in the handle, and later field reads answer from the EXIF directory.
    int copied = NImageFileTIF::CopyTagsToExif(tiff.get(), exif, kIfd0);
    uint64_t offset = 0;
    if (TIFFGetField(tiff.get(), TIFFTAG_EXIFIFD, &offset) == 1 && offset &&
        TIFFReadEXIFDirectory(tiff.get(), offset))
        copied += NImageFileTIF::CopyTagsToExif(tiff.get(), exif, kIfdExif);
    offset = 0;
    // Going back to directory 0 is essential, because the offset of the GPS directory is a field
    // of the main directory and the handle may still stand in the EXIF one.
    if (TIFFSetDirectory(tiff.get(), 0) && TIFFGetField(tiff.get(), TIFFTAG_GPSIFD, &offset) == 1 && offset &&
        TIFFReadGPSDirectory(tiff.get(), offset))
        copied += NImageFileTIF::CopyTagsToExif(tiff.get(), exif, kIfdGps);
    return copied > 0 && ShellPropertiesFromExif(exif, store);
}
} // namespace

// Returns how many tags were set. The ifd argument selects the table rows and the target directory
// in the block but does not move the handle, so the caller must already have made the matching
// TIFF directory current. Fields that are missing or of the wrong kind are skipped.
int NImageFileTIF::CopyTagsToExif(TIFF* tiff, NExifBlock& exif, int ifd)
{
    if (!tiff || !exif.data)
        return 0;
    const ExifByteOrder order = exif_data_get_byte_order(exif.data);
    int copied = 0;
    for (const TagRow& row : kTags)
    {
        if (row.ifd != ifd)
            continue;
        std::string text;
        std::vector<double> numbers;
        bool isText = false;
        if (!ReadField(tiff, row.tag, text, numbers, isText))
            continue;
        bool set = false;
        if (row.format == kAscii)
            set = isText && exif.SetTagText(text.c_str(), ifd, row.tag);
        else if (!isText)
        {
            // One value unless the tag takes several; fixed arrays keep libtiff's count.
            const size_t count = row.variable || numbers.size() > 1 ? numbers.size() : 1;
            // The buffer holds all values back to back: the three rationals of a GPS latitude take
            // 3 * 8 = 24 bytes.
            const unsigned size = exif_format_get_size(row.format);
            std::vector<BYTE> bytes(count * size);
            for (size_t i = 0; i < count; ++i)
                PutNumber(bytes.data() + i * size, row.format, order, numbers[i]);
            set =
                exif.SetTagBytes(bytes.data(), static_cast<unsigned>(bytes.size()), row.format, ifd, row.tag);
        }
        if (set)
            ++copied;
    }
    // The flag is raised but never cleared here, so a directory without known tags does not undo
    // what an earlier call for another directory found.
    if (copied > 0)
        exif.present = 1;
    return copied;
}

// The reverse of CopyTagsToExif, returning how many fields libtiff accepted. It writes into the
// handle's current directory, which the caller must have chosen to match ifd; the block itself
// stays unchanged.
int NImageFileTIF::CopyExifToTags(TIFF* tiff, const NExifBlock& exif, int ifd)
{
    if (!tiff || !exif.data)
        return 0;
    int copied = 0;
    for (const TagRow& row : kTags)
    {
        if (row.ifd != ifd)
            continue;
        std::string text;
        std::vector<double> numbers;
        bool isText = false;
        if (!EntryNumbers(exif, ifd, row.tag, numbers, text, isText))
            continue;
        // Cuts a single-value row to its first number, so an orientation entry holding 6 and 0 is
        // written as 6. Rationals and bytes are exempt because some of their rows are fixed
        // arrays, such as the three parts of a GPS latitude.
        if (!row.variable && !isText && !IsRational(row.format) && numbers.size() > 1 && row.format != kByte)
            numbers.erase(numbers.begin() + 1, numbers.end());
        if (WriteField(tiff, row.tag, numbers, text, isText))
            ++copied;
    }
    return copied;
}

// The leading :: in the call selects the free function; without it the name would resolve to this
// member, which takes no arguments.
void NImageFileTIF::RegisterShellPropertyReader()
{
    ::RegisterShellPropertyReader(kFileTypeTIF, ReadTiffShellProperties);
}
