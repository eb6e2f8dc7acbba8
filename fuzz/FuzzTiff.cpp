// TIFF decoding of hostile bytes: every page (up to four) through the class's memory load, the
// EXIF and GPS directories through the tag table, and a write and read-back of what decoded.
// The seeds are tiny files made by ImageMagick, tiffcp and the class itself.
#include "imagefile/NImageFileTIF.h"
#include "imagefile/TiffHandles.h"
#include "platform/kernel/Utf.h"

#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// Pages larger than this are skipped: their decode proves nothing more and only takes time.
constexpr uint64_t kMaxFuzzPixels = 1u << 20;
// Pictures are written back only when this small.
constexpr uint64_t kMaxWrittenPixels = 1u << 14;
constexpr uint32_t kMaxPages = 4;

struct Survey
{
    uint32_t pages = 0;
    bool small = true;
};

// The pages and their sizes as libtiff sees them; the tag table's copies run on the way.
Survey SurveyFile(const uint8_t* data, size_t size)
{
    Survey survey;
    TIFF* tiff = OpenTiffInMemory(data, size);
    if (!tiff)
        return survey;
    do
    {
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        if (uint64_t(width) * height > kMaxFuzzPixels)
            survey.small = false;
    } while (++survey.pages < kMaxPages && TIFFReadDirectory(tiff));
    if (TIFFSetDirectory(tiff, 0))
    {
        NExifBlock exif;
        if (exif.CreateEmpty())
        {
            NImageFileTIF::CopyTagsToExif(tiff, exif, 0);
            uint64_t offset = 0;
            if (TIFFGetField(tiff, TIFFTAG_EXIFIFD, &offset) == 1 && offset &&
                TIFFReadEXIFDirectory(tiff, offset))
                NImageFileTIF::CopyTagsToExif(tiff, exif, 2);
            offset = 0;
            if (TIFFSetDirectory(tiff, 0) && TIFFGetField(tiff, TIFFTAG_GPSIFD, &offset) == 1 && offset &&
                TIFFReadGPSDirectory(tiff, offset))
                NImageFileTIF::CopyTagsToExif(tiff, exif, 3);
        }
    }
    CloseTiff(tiff);
    return survey;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::u16string saved = Utf8ToUtf16(
        (std::filesystem::temp_directory_path() / ("tvq_fuzz_tiff_" + std::to_string(::getpid()) + ".tif"))
            .string());
    const Survey survey = SurveyFile(data, size);
    if (!survey.small)
        return 0;
    NImageFileTIF file;
    const uint32_t pages = survey.pages ? survey.pages : 1;
    for (uint32_t page = 0; page < pages; ++page)
    {
        file.SetPage(page);
        const NImageFileResult result = file.LoadFromMemory(data, size, nullptr);
        if (result != kImageFileNoError)
            continue;
        if (!file.image.valid || file.image.width <= 0 || file.image.height <= 0)
            __builtin_trap();
        if (uint64_t(file.image.width) * file.image.height > kMaxWrittenPixels)
            continue;
        for (int option : {2, 3, 4})
        {
            NImageFileTIF writer;
            writer.saveOptions.tiffCompression = option;
            if (writer.Save(saved.c_str(), &file.image, nullptr) != kImageFileNoError)
                __builtin_trap();
            NImageFileTIF reader;
            if (reader.Load(saved.c_str(), false, false, nullptr) != kImageFileNoError ||
                reader.image.width != file.image.width)
                __builtin_trap();
        }
    }
    std::filesystem::remove(std::filesystem::path(Utf16ToUtf8(saved)));
    return 0;
}
