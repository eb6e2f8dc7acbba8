// The legacy raster formats of hostile bytes, from a file as the program reads them: content
// detection names the class (SGI, Sun raster, ...); bytes that no test claims go to the formats
// known by their extension only, the first byte choosing which. Whatever decoded is saved again by
// the classes that write. The seeds are tiny files of ours, one per variant.
#include "formats/BuiltInFormats.h"
#include "formats/ByteReader.h"
#include "formats/NImageFilePPP.h"
#include "formats/SmallBitmapFormats.h"
#include "imagefile/DetectFileType.h"
#include "platform/kernel/Utf.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace
{
// The formats of this entry point that content detection names.
constexpr NImageFileType kDetected[] = {kFileTypeSGI, kFileTypeRAS,  kFileTypeHDR,  kFileTypePFM,
                                        kFileTypePIC, kFileTypePIC2, kFileTypePIC3, kFileTypeZBR,
                                        kFileTypeIFF, kFileTypeIFF2, kFileTypeCLP,  kFileTypeFLT,
                                        kFileTypeGEM, kFileTypeMSP,  kFileTypePPP,  kFileTypePCD};
// The formats without a content test that matches, chosen by the first byte; new ones go at the
// end, so that the seeds keep their format.
constexpr NImageFileType kByExtension[] = {kFileTypePIX, kFileTypeHRZ, kFileTypeWBMP, kFileTypeXBM,
                                           kFileTypeJPP, kFileTypeCUT, kFileTypePCT,  kFileTypeRLA,
                                           kFileTypeMAC, kFileTypePPP};

// Pictures larger than this are skipped: their decode proves nothing more and only takes time.
constexpr uint64_t kMaxFuzzPixels = 1u << 20;

uint64_t ClaimedPixels(NImageFileType type, const uint8_t* data, size_t size)
{
    auto be16 = [&](size_t at) { return at + 2 <= size ? uint64_t(data[at] << 8 | data[at + 1]) : 0; };
    auto le16 = [&](size_t at) { return at + 2 <= size ? uint64_t(data[at] | data[at + 1] << 8) : 0; };
    auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
    auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
    // Where a chunk's identifier first appears, or the size.
    auto find = [&](const char* id)
    {
        const std::string_view bytes(reinterpret_cast<const char*>(data), size);
        const size_t at = bytes.find(id);
        return at == std::string_view::npos ? size : at;
    };
    switch (type)
    {
    case kFileTypeSGI:
        return be16(6) * be16(8);
    case kFileTypeRAS:
        return (be16(4) << 16 | be16(6)) * (be16(8) << 16 | be16(10));
    case kFileTypePIC:
        return be16(92) * be16(94);
    case kFileTypePIC2:
        return (size >= 6 ? uint64_t(data[2] | data[3] << 8) * uint64_t(data[4] | data[5] << 8) : 0);
    case kFileTypePIX:
        return be16(0) * be16(2);
    case kFileTypeWBMP:
    {
        // Type, fixed header and extension headers as the reader takes them, width, height.
        ByteReader in(data, size);
        ReadWbmpInteger(in);
        for (int header = in.U8(); header & 0x80 && !in.AtEnd();)
        {
            header = in.U8();
            if ((header & 0x60) == 0)
                ReadWbmpInteger(in);
            else if ((header & 0x60) == 0x60)
                in.Skip(size_t((header >> 4) & 7) + size_t(header & 0x0F));
        }
        const uint64_t width = ReadWbmpInteger(in);
        return width * ReadWbmpInteger(in);
    }
    case kFileTypeJPP:
        return le16(0) * le16(2);
    case kFileTypeFLT:
        return le32(14) * le32(18);
    case kFileTypeGEM:
        return be16(12) * be16(14);
    case kFileTypeMSP:
        return le16(4) * le16(6);
    case kFileTypeCUT:
        return le16(0) * le16(2);
    case kFileTypeRLA:
        return uint64_t(int64_t(int16_t(be16(10))) - int16_t(be16(8)) + 1) *
               uint64_t(int64_t(int16_t(be16(14))) - int16_t(be16(12)) + 1);
    case kFileTypePPP:
        if (size >= 4 && std::memcmp(data, "Punk", 4) == 0)
        {
            // The second and third numbers after the first word.
            size_t word = 0;
            while (word < size && data[word] != ' ' && data[word] != '\t' && data[word] != '\r' &&
                   data[word] != '\n')
                ++word;
            ByteReader in(data + word, size - word);
            int64_t numbers[3] = {};
            for (int64_t& number : numbers)
                number = NImageFilePPP::ReadNumber(in);
            return uint64_t(numbers[1]) * uint64_t(numbers[2]);
        }
        return le16(3) * le16(5);
    case kFileTypeIFF:
        return be16(find("BMHD") + 8) * be16(find("BMHD") + 10);
    case kFileTypeIFF2:
        return be32(find("TBHD") + 8) * be32(find("TBHD") + 12);
    default:
        return 0;
    }
}

bool IsDetected(NImageFileType type)
{
    for (NImageFileType t : kDetected)
        if (t == type)
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tvq_fuzz_legacy_" + std::to_string(::getpid()))).string();
    static const std::u16string wide = Utf8ToUtf16(path);
    NImageFileType type = DetectFileTypeInBuffer(data, 0, size < 4096 ? size : 4096, true, true, true);
    if (!IsDetected(type))
    {
        if (size == 0)
            return 0;
        type = kByExtension[data[0] % std::size(kByExtension)];
        ++data;
        --size;
    }
    if (ClaimedPixels(type, data, size) > kMaxFuzzPixels)
        return 0;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), long(size));
    const std::unique_ptr<NImageFile> file = CreateBuiltInImageFile(type);
    // PhotoCD packs hold a smaller picture for thumbnails.
    const bool thumbnail = type == kFileTypePCD && (size & 1);
    if (file && file->Load(wide.c_str(), thumbnail, false, nullptr) == 0 && FindBuiltInFormat(type)->Writes())
    {
        // The decoded picture must be whole: a save reads every row.
        file->saveOptions.sgiStorage = int(size % 3);
        file->saveOptions.spareFlag = uint8_t(size % 2);
        file->Save(wide.c_str(), nullptr, nullptr);
    }
    ::unlink(path.c_str());
    return 0;
}
