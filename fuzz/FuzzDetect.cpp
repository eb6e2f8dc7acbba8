// Content detection and the metadata blocks read bytes of files from anywhere: detection must
// survive any buffer at any position, and the EXIF and IPTC readers any block.
#include "imagefile/DetectFileType.h"
#include "imagefile/NExifBlock.h"
#include "imagefile/NIptcBlock.h"
#include "platform/kernel/Utf.h"

#include <libiptcdata/iptc-data.h>
#include <libiptcdata/iptc-dataset.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void Detect(const uint8_t* data, size_t size)
{
    for (int groups = 0; groups < 8; ++groups)
    {
        const NImageFileType type = DetectFileTypeInBuffer(data, 0, size, groups & 1, groups & 2, groups & 4);
        Require(type >= 0 && type < kFileTypeCount);
    }
    if (size)
    {
        const uint64_t position = data[0] % (size + 1);
        DetectFileTypeInBuffer(data, position, size, true, true, true);
    }
}

void Exif(const std::vector<uint8_t>& bytes)
{
    NExifBlock block;
    if (!block.LoadFromBytes(bytes.data(), static_cast<unsigned>(bytes.size())))
        return;
    NString text;
    double value = 0;
    int number = 0;
    for (int ifd = 0; ifd < 5; ++ifd)
    {
        for (int tag : {0, 1, 2, 271, 274, 282, 306, 34855, 37510})
        {
            block.GetTagText(ifd, tag, text);
            block.GetTagRational(value, ifd, tag);
            block.GetTagInt(ifd, tag, number);
        }
    }
    // Edits of entries the data brought along, then a round trip through libexif's writer.
    block.SetTagText("1", 0, 274);
    block.SetTagText("72 1 9", 0, 282);
    block.SetTagText("48 7 30.5", 3, 2);
    block.SetTagText("2020:01:01 00:00:00", 0, 306);
    std::vector<BYTE> saved;
    if (block.SaveToBytes(saved))
    {
        NExifBlock again;
        again.LoadFromBytes(saved.data(), static_cast<unsigned>(saved.size()));
    }
}

void Iptc(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    NIptcBlock block;
    const std::u16string widePath = Utf8ToUtf16(path);
    if (!block.ReadFromFile(widePath.c_str()))
        return;
    WCHAR text[256];
    for (unsigned int i = 0; i < block.data->count; ++i)
    {
        // The file decides the numbers, which need not be names of libiptcdata's enumerations.
        const IptcDataSet* dataSet = block.data->datasets[i];
        int record = 0;
        int tag = 0;
        std::memcpy(&record, &dataSet->record, sizeof(record));
        std::memcpy(&tag, &dataSet->tag, sizeof(tag));
        const bool found = block.GetText(text, 256, record, tag);
        Require(found || record < 1 || record > 9 || tag < 0 || tag > 255);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Detect(data, size);

    const std::vector<uint8_t> raw(data, data + size);
    Exif(raw);
    std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
    exif.insert(exif.end(), raw.begin(), raw.end());
    Exif(exif);

    // The bytes as they come, and as the Photoshop block of an otherwise empty JPEG.
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tvq_fuzz_detect_" + std::to_string(::getpid()) + ".jpg"))
            .string();
    Iptc(path, raw);
    const size_t kept = std::min<size_t>(size, 65535 - 2 - 14);
    const uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xED, uint8_t((kept + 16) >> 8), uint8_t(kept + 16)};
    const char signature[] = "Photoshop 3.0";
    const uint8_t tail[] = {0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9};
    std::vector<uint8_t> jpeg(sizeof head + sizeof signature + kept + sizeof tail);
    uint8_t* out = std::copy_n(head, sizeof head, jpeg.data());
    out = std::copy_n(reinterpret_cast<const uint8_t*>(signature), sizeof signature, out);
    out = std::copy_n(data, kept, out);
    std::copy_n(tail, sizeof tail, out);
    Iptc(path, jpeg);
    std::filesystem::remove(path);
    return 0;
}
