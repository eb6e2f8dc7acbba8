#include "imagefile/NExifBlock.h"
#include "imagefile/ExifIfds.h"
#include "image/NImage.h"
#include "imagefile/JpegData.h"

#include "platform/kernel/CodePage.h"
#include "platform/kernel/Time.h"

#include <libexif/exif-data.h>
#include <libexif/exif-entry.h>
#include <libexif/exif-mem.h>
#include <libexif/exif-utils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace
{
constexpr unsigned int kValueTextSize = 1024;

ExifContent* Directory(ExifData* data, int ifd)
{
    if (!data || ifd < 0 || ifd >= EXIF_IFD_COUNT)
        return nullptr;
    return data->ifd[ifd];
}

ExifEntry* FindEntry(ExifData* data, int ifd, int tag)
{
    ExifContent* content = Directory(data, ifd);
    if (!content || tag < 0 || tag > 0xFFFF)
        return nullptr;
    return exif_content_get_entry(content, static_cast<ExifTag>(tag));
}

// Entry values live on libexif's default allocator, which releases them with the entry.
unsigned char* AllocateValue(size_t size)
{
    ExifMem* mem = exif_mem_new_default();
    void* value = mem ? exif_mem_alloc(mem, static_cast<ExifLong>(size)) : nullptr;
    exif_mem_unref(mem);
    return static_cast<unsigned char*>(value);
}

void ReleaseValue(unsigned char* value)
{
    ExifMem* mem = exif_mem_new_default();
    if (mem)
        exif_mem_free(mem, value);
    exif_mem_unref(mem);
}

void ReplaceValue(ExifEntry* entry, unsigned char* value, unsigned int size)
{
    ReleaseValue(entry->data);
    entry->data = value;
    entry->size = size;
}

// The entry for the tag, created and given libexif's defaults when the directory lacks it.
ExifEntry* FindOrCreateEntry(ExifData* data, int ifd, int tag)
{
    if (ExifEntry* entry = FindEntry(data, ifd, tag))
        return entry;
    ExifContent* content = Directory(data, ifd);
    if (!content || tag < 0 || tag > 0xFFFF)
        return nullptr;
    ExifEntry* entry = exif_entry_new();
    if (!entry)
        return nullptr;
    // libexif refuses a second entry of a tag, and a new entry has tag 0 until initialised, so it
    // is named before it is added; the byte order for its defaults comes from the directory.
    entry->tag = static_cast<ExifTag>(tag);
    exif_content_add_entry(content, entry);
    const bool added = entry->parent == content;
    if (added)
        exif_entry_initialize(entry, static_cast<ExifTag>(tag));
    exif_entry_unref(entry); // the directory holds it now, or nobody does
    return added ? entry : nullptr;
}

// GPS position entries get fixed formats, whatever libexif or an earlier value made of them.
bool GiveGpsFormat(ExifEntry* entry, int tag)
{
    switch (tag)
    {
    case 0:
        ReplaceValue(entry, AllocateValue(4), 4);
        entry->format = EXIF_FORMAT_LONG;
        entry->components = 1;
        break;
    case 1:
    case 3:
        ReplaceValue(entry, nullptr, 0);
        entry->format = EXIF_FORMAT_ASCII;
        entry->components = 0;
        break;
    case 2:
    case 4:
        ReplaceValue(entry, AllocateValue(24), 24);
        entry->format = EXIF_FORMAT_RATIONAL;
        entry->components = 3;
        break;
    default:
        return true;
    }
    return entry->size == 0 || entry->data != nullptr;
}

// One rational component with the value's nearest fraction; 0/1 for NaN, as for text that is no number.
void StoreFraction(unsigned char* at, bool isSigned, double value, ExifByteOrder order)
{
    int64_t numerator = 0, denominator = 1;
    NearestExifFraction(value, isSigned, numerator, denominator);
    if (isSigned)
        exif_set_srational(
            at, order, ExifSRational{static_cast<ExifSLong>(numerator), static_cast<ExifSLong>(denominator)});
    else
        exif_set_rational(at, order,
                          ExifRational{static_cast<ExifLong>(numerator), static_cast<ExifLong>(denominator)});
}

void StoreComponent(ExifEntry* entry, unsigned long index, const std::string& piece, ExifByteOrder order)
{
    const size_t size = exif_format_get_size(entry->format);
    unsigned char* at = entry->data + index * size;
    switch (entry->format)
    {
    case EXIF_FORMAT_SHORT:
        exif_set_short(at, order, static_cast<ExifShort>(std::strtol(piece.c_str(), nullptr, 10)));
        break;
    case EXIF_FORMAT_LONG:
        exif_set_long(at, order, static_cast<ExifLong>(std::strtol(piece.c_str(), nullptr, 10)));
        break;
    case EXIF_FORMAT_SLONG:
        exif_set_slong(at, order, static_cast<ExifSLong>(std::strtol(piece.c_str(), nullptr, 10)));
        break;
    case EXIF_FORMAT_RATIONAL:
    case EXIF_FORMAT_SRATIONAL:
        StoreFraction(at, entry->format == EXIF_FORMAT_SRATIONAL, std::strtod(piece.c_str(), nullptr), order);
        break;
    default:
        break; // bytes, signed shorts, floats and doubles keep their value
    }
}

bool HoldsAnything(const ExifData* data)
{
    if (!data)
        return false;
    for (int i = 0; i < EXIF_IFD_COUNT; ++i)
    {
        if (data->ifd[i] && data->ifd[i]->count > 0)
            return true;
    }
    return data->data != nullptr || data->size != 0;
}
} // namespace

bool NearestExifFraction(double value, bool isSigned, int64_t& numerator, int64_t& denominator)
{
    constexpr int64_t kMaxDenominator = 1000000;
    const int64_t limit = isSigned ? 0x7FFFFFFF : 0xFFFFFFFF;
    numerator = 0;
    denominator = 1;
    if (std::isnan(value))
        return false;
    if (!isSigned && value < 0)
        return true;
    const bool negative = value < 0;
    const double x = std::fabs(value);
    if (x >= static_cast<double>(limit))
    {
        numerator = negative ? -limit : limit;
        return true;
    }

    // Continued fraction of x; h/k are the convergents, the last two kept. The expansion stops
    // when a convergent is the value itself (as a double), or when the next one would leave the
    // bounds, where the best semiconvergent within them may lie nearer than the last convergent.
    int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    long double rest = x;
    for (int i = 0; i < 64; ++i)
    {
        const long double a = std::floor(rest);
        if (a * k1 + k0 > kMaxDenominator || a * h1 + h0 > limit)
        {
            int64_t t = (kMaxDenominator - k0) / k1;
            if (h1 > 0)
                t = std::min(t, (limit - h0) / h1);
            if (t >= 1)
            {
                const int64_t hs = t * h1 + h0, ks = t * k1 + k0;
                const long double semi = std::fabs(static_cast<long double>(hs) / ks - x);
                const long double last = std::fabs(static_cast<long double>(h1) / k1 - x);
                if (semi < last)
                {
                    h1 = hs;
                    k1 = ks;
                }
            }
            break;
        }
        const int64_t whole = static_cast<int64_t>(a);
        const int64_t h2 = whole * h1 + h0, k2 = whole * k1 + k0;
        h0 = h1;
        h1 = h2;
        k0 = k1;
        k1 = k2;
        if (static_cast<double>(h1) / static_cast<double>(k1) == x)
            break;
        const long double fraction = rest - a;
        if (fraction <= 0)
            break;
        rest = 1 / fraction;
    }
    numerator = negative ? -h1 : h1;
    denominator = k1;
    return true;
}

NExifBlock::NExifBlock(NExifBlock&& other) noexcept
    : present(std::exchange(other.present, BYTE(0))), data(std::exchange(other.data, nullptr))
{
}

NExifBlock& NExifBlock::operator=(NExifBlock&& other) noexcept
{
    if (this != &other)
    {
        Clear();
        std::swap(present, other.present);
        std::swap(data, other.data);
    }
    return *this;
}

NExifBlock::~NExifBlock() { Clear(); }

void NExifBlock::Clear()
{
    if (data)
        exif_data_unref(data);
    data = nullptr;
    present = 0;
}

bool NExifBlock::CreateEmpty()
{
    Clear();
    data = exif_data_new();
    present = data != nullptr;
    return present;
}

bool NExifBlock::LoadFromBytes(const BYTE* bytes, unsigned int count)
{
    if (!bytes || count == 0)
        return false;
    // Always fresh data: loading into held data would mix the old entries with the new.
    if (!CreateEmpty())
        return false;
    // The block holds what the bytes hold: libexif would otherwise add the entries the standard
    // asks for, so that even an empty block would count as present and be written back.
    exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data, bytes, count);
    present = HoldsAnything(data);
    return present;
}

bool NExifBlock::PrepareForSave(const NImage& image, const char* make, const char* software)
{
    if (present && data)
    {
        RemoveTag(EXIF_IFD_0, EXIF_TAG_X_RESOLUTION);
        RemoveTag(EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION);
        RemoveTag(EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT);
        RemoveTag(EXIF_IFD_0, EXIF_TAG_ORIENTATION);
        if (data->data)
        {
            ExifMem* mem = exif_mem_new_default();
            exif_mem_free(mem, data->data);
            exif_mem_unref(mem);
        }
        data->data = nullptr;
        data->size = 0;
    }
    else
    {
        if (!CreateEmpty())
            return false;
        SetTagText(make, EXIF_IFD_0, EXIF_TAG_MAKE);
        SetTagText(software, EXIF_IFD_0, EXIF_TAG_SOFTWARE);
        SYSTEMTIME now;
        GetLocalTime(&now);
        char date[64];
        std::snprintf(date, sizeof date, "%.2d:%.2d:%.2d %2.2d:%2.2d:%2.2d", now.wYear, now.wMonth, now.wDay,
                      now.wHour, now.wMinute, now.wSecond);
        SetTagText(date, EXIF_IFD_0, EXIF_TAG_DATE_TIME);
    }
    SetTagDouble(image.dpiX, EXIF_IFD_0, EXIF_TAG_X_RESOLUTION);
    SetTagDouble(image.dpiY, EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION);
    SetTagInt(2, EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT);
    SetTagInt(image.width, EXIF_IFD_0, EXIF_TAG_IMAGE_WIDTH);
    SetTagInt(image.height, EXIF_IFD_0, EXIF_TAG_IMAGE_LENGTH);
    SetTagInt(1, EXIF_IFD_0, EXIF_TAG_ORIENTATION);
    return true;
}

bool NExifBlock::SaveToBytes(std::vector<BYTE>& bytes) const
{
    bytes.clear();
    if (!data)
        return false;
    unsigned char* saved = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &saved, &size);
    if (!saved)
        return false;
    bytes.assign(saved, saved + size);
    std::free(saved); // libexif's default allocator
    return size != 0;
}

bool NExifBlock::WriteToJpeg(const WCHAR* path) const
{
    std::vector<BYTE> payload;
    if (!path || !SaveToBytes(payload))
        return false;
    // The picture and every other section are kept as read; only a file that is a JPEG up to its
    // scan is changed, and it is replaced whole or not at all.
    JpegData jpeg;
    return jpeg.LoadFile(path) && jpeg.HasScan() && jpeg.SetExifData(payload) && jpeg.SaveFile(path);
}

bool NExifBlock::SetTagText(const char* text, int ifd, int tag)
{
    if (!text)
        return false;
    ExifEntry* entry = FindOrCreateEntry(data, ifd, tag);
    if (!entry)
        return false;
    if (ifd == kIfdGps && !GiveGpsFormat(entry, tag))
        return false;

    if (entry->format == EXIF_FORMAT_ASCII || entry->format == EXIF_FORMAT_UNDEFINED)
    {
        const size_t length = std::strlen(text);
        if (length >= std::numeric_limits<unsigned int>::max())
            return false;
        unsigned char* value = AllocateValue(length + 1);
        if (!value)
            return false;
        std::memcpy(value, text, length + 1);
        ReplaceValue(entry, value, static_cast<unsigned int>(length + 1));
        entry->components = length + 1;
        return true;
    }

    const size_t componentSize = exif_format_get_size(entry->format);
    if (componentSize == 0)
        return false;
    if (entry->components == 0)
        return true;
    // A value shorter than its components say (hostile data) is left alone.
    if (!entry->data || entry->size / componentSize < entry->components)
        return false;

    const ExifByteOrder order = exif_data_get_byte_order(data);
    const std::string all(text);
    size_t start = 0;
    for (unsigned long i = 0; i < entry->components; ++i)
    {
        if (i + 1 == entry->components)
        {
            StoreComponent(entry, i, all.substr(start), order);
            break;
        }
        const size_t blank = all.find(' ', start);
        if (blank == std::string::npos)
        {
            StoreComponent(entry, i, all.substr(start), order);
            return false;
        }
        StoreComponent(entry, i, all.substr(start, blank - start), order);
        start = blank + 1;
    }
    return true;
}

bool NExifBlock::SetTagInt(int value, int ifd, int tag)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return SetTagText(text, ifd, tag);
}

bool NExifBlock::SetTagDouble(double value, int ifd, int tag)
{
    if (std::isnan(value))
        return false;
    char text[32];
    std::snprintf(text, sizeof(text), "%.10g", value);
    return SetTagText(text, ifd, tag);
}

bool NExifBlock::SetTagFraction(double value, bool isSigned, int ifd, int tag)
{
    if (!data)
        return false;
    BYTE bytes[8];
    StoreFraction(bytes, isSigned, value, exif_data_get_byte_order(data));
    return SetTagBytes(bytes, sizeof bytes, isSigned ? EXIF_FORMAT_SRATIONAL : EXIF_FORMAT_RATIONAL, ifd,
                       tag);
}

bool NExifBlock::SetTagBytes(const BYTE* bytes, unsigned int count, int format, int ifd, int tag)
{
    if (!data || (!bytes && count != 0))
        return false;
    const unsigned char formatSize = exif_format_get_size(static_cast<ExifFormat>(format));
    if (formatSize == 0)
        return false;
    ExifEntry* entry = FindOrCreateEntry(data, ifd, tag);
    if (!entry)
        return false;
    unsigned char* value = nullptr;
    if (count != 0)
    {
        value = AllocateValue(count);
        if (!value)
            return false;
        std::memcpy(value, bytes, count);
    }
    ReplaceValue(entry, value, count);
    entry->format = static_cast<ExifFormat>(format);
    entry->components = count / formatSize;
    return true;
}

bool NExifBlock::RemoveTag(int ifd, int tag)
{
    ExifEntry* entry = FindEntry(data, ifd, tag);
    if (!entry)
        return false;
    exif_content_remove_entry(Directory(data, ifd), entry);
    return true;
}

bool NExifBlock::GetTagRational(double& value, int ifd, int tag) const
{
    const ExifEntry* entry = FindEntry(data, ifd, tag);
    if (!entry)
        return false;
    if (!entry->data || entry->components == 0 || entry->size < 8)
        return true;
    const ExifByteOrder order = exif_data_get_byte_order(data);
    if (entry->format == EXIF_FORMAT_RATIONAL)
    {
        const ExifRational r = exif_get_rational(entry->data, order);
        value =
            r.denominator == 0 ? 0.0 : static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
    }
    else if (entry->format == EXIF_FORMAT_SRATIONAL)
    {
        const ExifSRational r = exif_get_srational(entry->data, order);
        value =
            r.denominator == 0 ? 0.0 : static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
    }
    return true;
}

bool NExifBlock::GetTagInt(int ifd, int tag, int& value) const
{
    const ExifEntry* entry = FindEntry(data, ifd, tag);
    if (!entry)
        return false;
    const size_t componentSize = exif_format_get_size(entry->format);
    if (!entry->data || entry->components == 0 || componentSize == 0 || entry->size < componentSize)
        return true;
    const ExifByteOrder order = exif_data_get_byte_order(data);
    switch (entry->format)
    {
    case EXIF_FORMAT_BYTE:
    case EXIF_FORMAT_SBYTE:
        value = entry->data[0];
        break;
    case EXIF_FORMAT_SHORT:
    case EXIF_FORMAT_SSHORT:
        value = exif_get_short(entry->data, order);
        break;
    case EXIF_FORMAT_LONG:
        value = static_cast<int>(exif_get_long(entry->data, order));
        break;
    case EXIF_FORMAT_SLONG:
        value = exif_get_slong(entry->data, order);
        break;
    default:
        break;
    }
    return true;
}

bool NExifBlock::GetTagValueBytes(int ifd, int tag, std::string& value, unsigned int maxBytes) const
{
    ExifEntry* entry = FindEntry(data, ifd, tag);
    if (!entry || maxBytes == 0)
        return false;
    std::string buffer(maxBytes, '\0');
    exif_entry_get_value(entry, buffer.data(), maxBytes);
    buffer[maxBytes - 1] = 0;
    value.assign(buffer.c_str());
    return true;
}

bool NExifBlock::GetTagText(int ifd, int tag, NString& text) const
{
    ExifEntry* entry = FindEntry(data, ifd, tag);
    if (!entry)
        return false;
    char value[kValueTextSize] = {};
    exif_entry_get_value(entry, value, sizeof(value));
    value[sizeof(value) - 1] = 0;
    const int length = static_cast<int>(std::strlen(value));
    if (length == 0)
    {
        text = u"";
        return true;
    }
    std::u16string wide(static_cast<size_t>(length), u'\0');
    const int converted = MultiByteToWideChar(CP_ACP, 0, value, length, wide.data(), length);
    text.AssignCopy(converted, wide.data());
    return true;
}
