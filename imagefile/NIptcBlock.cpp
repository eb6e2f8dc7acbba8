#include "imagefile/NIptcBlock.h"

#include "base/NLogMessage.h"
#include "imagefile/JpegData.h"
#include "imagefile/StdioFile.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/File.h"
#include "platform/kernel/SafeSave.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WStr.h"
#include "platform/kernel/WinError.h"

#include <libiptcdata/iptc-data.h>
#include <libiptcdata/iptc-dataset.h>
#include <libiptcdata/iptc-jpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The Photoshop block of a JPEG file is one APP13 section, which cannot be larger.
constexpr unsigned int kPhotoshopBlockSize = 65536;
// The largest Photoshop block an APP13 section can carry after its 16-bit length.
constexpr unsigned int kLargestSectionPayload = 65533;
// Texts of datasets are read up to this many bytes.
constexpr unsigned int kTextBytes = 1023;
constexpr unsigned char kDataSetMarker = 0x1C;

struct DataSetRelease
{
    void operator()(IptcDataSet* dataSet) const { iptc_dataset_unref(dataSet); }
};
typedef std::unique_ptr<IptcDataSet, DataSetRelease> DataSetPtr;

bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// The records of the IIM and their dataset numbers; libiptcdata's enumerations hold no others.
bool IsDataSetName(int record, int tag)
{
    return InRange(record, 1, 9) && InRange(tag, 0, 255);
}
// The length of the leading complete datasets of a record. libiptcdata adds an extended length to
// its offset in 32 bits, so a length near 4 GiB passes its check and is then allocated and copied
// from far beyond the record; such a dataset and everything after it are left out.
unsigned int CompleteDataSets(const unsigned char* record, unsigned int size)
{
    size_t at = 0;
    while (at < size && record[at] == kDataSetMarker)
    {
        const size_t left = size - at;
        if (left < 5)
            break;
        const unsigned int count = (record[at + 3] << 8) | record[at + 4];
        size_t header = 5;
        uint64_t length = count;
        if (count & 0x8000)
        {
            const unsigned int lengthBytes = count & 0x7FFF;
            if (lengthBytes > 4 || left - header < lengthBytes)
                break;
            length = 0;
            for (unsigned int i = 0; i < lengthBytes; ++i)
                length = (length << 8) | record[at + header + i];
            header += lengthBytes;
        }
        if (length > left - header)
            break;
        at += header + static_cast<size_t>(length);
    }
    return static_cast<unsigned int>(at);
}
// Whether the JPEG stream holds an APP13 section before its first scan: libiptcdata takes every
// other file for an error, and the walk over the section headers costs a few reads.
bool HasPhotoshopSection(FILE* file)
{
    if (std::fgetc(file) != 0xFF || std::fgetc(file) != 0xD8)
        return false;
    for (;;)
    {
        int marker = std::fgetc(file);
        if (marker != 0xFF)
            return false;
        while (marker == 0xFF)
            marker = std::fgetc(file);
        if (marker == 0xED)
            return true;
        // The scan, the end of the image, the end of the file, or a marker that is no section.
        if (marker < 0 || marker == 0xDA || marker == 0xD9 || marker == 0x00)
            return false;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        const int high = std::fgetc(file);
        const int low = std::fgetc(file);
        if (low < 0 || high < 0 || ((high << 8) | low) < 2 || std::fseek(file, ((high << 8) | low) - 2, SEEK_CUR) != 0)
            return false;
    }
}
// Datasets must stand in the order of their records; within a record they keep the order they
// were read or added in, so that repeated keywords and captions are not shuffled.
void OrderByRecord(IptcData* data)
{
    if (!data || data->count < 2)
        return;
    std::stable_sort(data->datasets, data->datasets + data->count,
                     [](const IptcDataSet* a, const IptcDataSet* b) { return a->record < b->record; });
}
} // namespace

NIptcBlock::NIptcBlock(NIptcBlock&& other) noexcept
    : present(std::exchange(other.present, BYTE(0))), data(std::exchange(other.data, nullptr))
{
}

NIptcBlock& NIptcBlock::operator=(NIptcBlock&& other) noexcept
{
    if (this != &other)
    {
        Clear();
        std::swap(present, other.present);
        std::swap(data, other.data);
    }
    return *this;
}

NIptcBlock::~NIptcBlock() { Clear(); }

void NIptcBlock::Clear()
{
    if (data)
        iptc_data_unref(data);
    data = nullptr;
    present = 0;
}

bool NIptcBlock::CreateEmpty()
{
    Clear();
    data = iptc_data_new();
    if (data)
        iptc_data_sort(data);
    present = data != nullptr;
    return present;
}

bool NIptcBlock::ReadFromFile(const WCHAR* path)
{
    Clear();
    std::vector<unsigned char> block(kPhotoshopBlockSize);
    int blockSize = 0;
    {
        StdioFile file = OpenStdioFile(path, "rb");
        if (!file || !HasPhotoshopSection(file.get()))
            return false;
        std::rewind(file.get());
        blockSize = iptc_jpeg_read_ps3(file.get(), block.data(), kPhotoshopBlockSize);
    }
    if (blockSize < 0)
    {
        WriteNLogMessage(u"Error: iptc_jpeg_read_ps3: %d", blockSize);
        return false;
    }
    if (blockSize == 0)
        return false;

    unsigned int recordSize = 0;
    const int offset =
        iptc_jpeg_ps3_find_iptc(block.data(), static_cast<unsigned int>(blockSize), &recordSize);
    if (offset < 0)
    {
        WriteNLogMessage(u"Error: iptc_jpeg_ps3_find_iptc: %d", offset);
        return false;
    }
    // The record must lie inside the block that was read.
    if (offset == 0 || static_cast<unsigned int>(offset) > static_cast<unsigned int>(blockSize) ||
        recordSize > static_cast<unsigned int>(blockSize) - static_cast<unsigned int>(offset))
        return false;

    data =
        iptc_data_new_from_data(block.data() + offset, CompleteDataSets(block.data() + offset, recordSize));
    present = data != nullptr;
    return present;
}

namespace
{
// A dataset's value as the listings show it: numbers as "%d\n", other data (at most 1023 bytes)
// as UTF-8 when it is valid UTF-8, else as Windows-1252.
std::u16string DataSetText(IptcDataSet* dataSet)
{
    const unsigned char* bytes = dataSet->data;
    const unsigned int size = bytes ? dataSet->size : 0;
    const IptcFormat format = iptc_dataset_get_format(dataSet);
    if (format == IPTC_FORMAT_BYTE || format == IPTC_FORMAT_SHORT || format == IPTC_FORMAT_LONG)
    {
        // Big-endian numbers of one, two or four bytes, read from the bytes the dataset has.
        const unsigned int width = format == IPTC_FORMAT_BYTE ? 1 : format == IPTC_FORMAT_SHORT ? 2 : 4;
        unsigned int value = 0;
        for (unsigned int i = 0; i < width && i < size; ++i)
            value = (value << 8) | bytes[i];
        char number[16];
        std::snprintf(number, sizeof(number), "%d\n", static_cast<int>(value));
        return Utf8ToUtf16(number);
    }
    std::string raw(reinterpret_cast<const char*>(bytes), size < kTextBytes ? size : kTextBytes);
    raw = raw.substr(0, raw.find('\0'));
    // Records of older writers hold 8-bit texts of the Windows code page.
    if (std::optional<std::u16string> utf16 = Utf8ToUtf16Strict(raw))
        return std::move(*utf16);
    return Cp1252ToUtf16(raw);
}
} // namespace

bool NIptcBlock::GetText(WCHAR* buffer, int length, int record, int tag) const
{
    if (!data || !buffer || length < 1 || !IsDataSetName(record, tag))
        return false;
    DataSetPtr dataSet(
        iptc_data_get_dataset(data, static_cast<IptcRecord>(record), static_cast<IptcTag>(tag)));
    if (!dataSet)
        return false;
    u16ncpy(buffer, static_cast<size_t>(length), DataSetText(dataSet.get()).c_str());
    return true;
}

bool NIptcBlock::GetTextAt(unsigned int index, WCHAR* buffer, int length) const
{
    if (!data || !buffer || length < 1 || index >= data->count || !data->datasets[index])
        return false;
    u16ncpy(buffer, static_cast<size_t>(length), DataSetText(data->datasets[index]).c_str());
    return true;
}

bool NIptcBlock::GetAllTexts(std::vector<std::u16string>& texts, int record, int tag) const
{
    texts.clear();
    if (!data || !IsDataSetName(record, tag))
        return false;
    IptcDataSet* previous = nullptr;
    while (IptcDataSet* dataSet = iptc_data_get_next_dataset(data, previous, static_cast<IptcRecord>(record),
                                                             static_cast<IptcTag>(tag)))
    {
        if (previous)
            iptc_dataset_unref(previous);
        previous = dataSet;
        const unsigned int size = dataSet->data ? dataSet->size : 0;
        std::string raw(reinterpret_cast<const char*>(dataSet->data), size < 1024 ? size : 1024);
        raw = raw.substr(0, raw.find('\0'));
        if (std::optional<std::u16string> utf16 = Utf8ToUtf16Strict(raw))
            texts.push_back(std::move(*utf16));
        else
            texts.push_back(Cp1252ToUtf16(raw));
    }
    if (previous)
        iptc_dataset_unref(previous);
    return !texts.empty();
}

bool NIptcBlock::AddDataset(const BYTE* bytes, unsigned int length, int record, int tag)
{
    if (!data || (!bytes && length != 0) || !IsDataSetName(record, tag))
        return false;
    DataSetPtr dataSet(iptc_dataset_new());
    if (!dataSet)
        return false;
    iptc_dataset_set_tag(dataSet.get(), static_cast<IptcRecord>(record), static_cast<IptcTag>(tag));
    // The library refuses an empty value, but a new dataset is already empty (an empty keyword).
    if (length != 0 && iptc_dataset_set_data(dataSet.get(), bytes, length, IPTC_DONT_VALIDATE) < 0)
        return false;
    return iptc_data_add_dataset(data, dataSet.get()) >= 0;
}

bool NIptcBlock::SetDataset(const BYTE* bytes, unsigned int length, int record, int tag)
{
    if (!data || (!bytes && length != 0) || !IsDataSetName(record, tag))
        return false;
    DataSetPtr found(iptc_data_get_dataset(data, static_cast<IptcRecord>(record), static_cast<IptcTag>(tag)));
    if (!found)
        return AddDataset(bytes, length, record, tag);
    if (length == 0)
        return iptc_data_remove_dataset(data, found.get()) >= 0 && AddDataset(bytes, length, record, tag);
    return iptc_dataset_set_data(found.get(), bytes, length, IPTC_DONT_VALIDATE) >= 0;
}

bool NIptcBlock::HasDataset(int record, int tag) const
{
    if (!data || !IsDataSetName(record, tag))
        return false;
    DataSetPtr found(iptc_data_get_dataset(data, static_cast<IptcRecord>(record), static_cast<IptcTag>(tag)));
    return found != nullptr;
}

bool NIptcBlock::AddText(const WCHAR* text, int record, int tag)
{
    const std::string utf8 = Utf16ToUtf8(U16View(text));
    return AddDataset(reinterpret_cast<const BYTE*>(utf8.data()), static_cast<unsigned int>(utf8.size()),
                      record, tag);
}

int NIptcBlock::RemoveDatasets(int record, int tag)
{
    if (!data || !IsDataSetName(record, tag))
        return 0;
    int removed = 0;
    // Each removal leaves one dataset fewer, so the walk ends.
    for (;;)
    {
        DataSetPtr dataSet(iptc_data_get_dataset(data, static_cast<IptcRecord>(record), static_cast<IptcTag>(tag)));
        if (!dataSet || iptc_data_remove_dataset(data, dataSet.get()) < 0)
            break;
        ++removed;
    }
    return removed;
}

bool NIptcBlock::WriteToJpeg(const WCHAR* path)
{
    if (!data || !path || !*path)
        return false;
    JpegData jpeg;
    if (!jpeg.LoadFile(path) || !jpeg.HasScan())
        return false;

    OrderByRecord(data);
    // Texts are stored as UTF-8: a record that names no character set says so, for other readers.
    if (iptc_data_get_encoding(data) == IPTC_ENCODING_UNSPECIFIED && iptc_data_set_encoding_utf8(data) >= 0)
        OrderByRecord(data);
    unsigned char* record = nullptr;
    unsigned int recordSize = 0;
    if (iptc_data_save(data, &record, &recordSize) < 0)
        return false;
    // The other resources of the file's Photoshop block (resolution, paths, thumbnail...) stay.
    const std::vector<BYTE> old = jpeg.PhotoshopBlock();
    std::vector<unsigned char> block(kPhotoshopBlockSize);
    const int blockSize = iptc_jpeg_ps3_save_iptc(old.empty() ? nullptr : old.data(),
                                                  static_cast<unsigned int>(old.size()), record, recordSize,
                                                  block.data(), kPhotoshopBlockSize);
    iptc_data_free_buf(data, record);
    // A larger block would wrap the section's 16-bit length and break the file.
    if (blockSize < 0 || static_cast<unsigned int>(blockSize) > kLargestSectionPayload)
        return false;
    block.resize(static_cast<size_t>(blockSize));
    std::vector<BYTE> bytes;
    if (!jpeg.SetPhotoshopBlock(block) || !jpeg.ToBytes(bytes))
        return false;

    // The new file is made beside the old one and replaces it only once it is complete.
    SafeSaveFile target;
    if (!target.Begin(path))
        return false;
    DWORD written = 0;
    if (!WriteFile(target.Handle(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size())
        return false;
    const std::u16string temporary(U16View(target.TemporaryPath()));
    if (!target.Commit())
    {
        ShowNLogMessage(u"Failed IPTC rename/move! Err: %d: From %s to %s", static_cast<int>(GetLastError()),
                        temporary.c_str(), path);
        return false;
    }
    return true;
}
