#include "imagefile/NImageFileTIF.h"

#include "base/NFile.h"
#include "image/BufferScalers.h"
#include "imagefile/ContentTests.h"
#include "imagefile/ReadShellMetadata.h"
#include "imagefile/TiffHandles.h"
#include "imagefile/TiffSampleConversion.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Utf.h"

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kDefaultLargeImageLimit = 1980;
std::atomic<uint32_t> largeImageLimit{kDefaultLargeImageLimit};

// Up to these sizes (pixels, and bytes of decoded samples) a directory is decoded as it claims;
// beyond them the file's stored data must be able to hold the picture (see PlausibleSize), so
// that a damaged header costs at most a modest allocation.
constexpr uint64_t kPixelsWithoutCheck = uint64_t(1) << 24;
constexpr double kBytesWithoutCheck = double(uint64_t(1) << 26);

struct TiffCloser
{
    void operator()(TIFF* tiff) const { CloseTiff(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct RasterFree
{
    void operator()(uint32_t* raster) const { std::free(raster); }
};

struct RgbaImageEnd
{
    TIFFRGBAImage* image;
    ~RgbaImageEnd() { TIFFRGBAImageEnd(image); }
};

// Texts of the file's ASCII fields: UTF-8 where the bytes are valid UTF-8, else Windows-1252; at
// most 1023 units.
void ReadText(TIFF* tiff, uint32_t tag, NString& text)
{
    const char* value = nullptr;
    if (TIFFGetField(tiff, tag, &value) != 1 || !value)
        return;
    const std::string_view bytes(value, strnlen(value, 4096));
    std::u16string wide;
    if (auto utf16 = Utf8ToUtf16Strict(bytes))
        wide = *utf16;
    else
        wide = Cp1252ToUtf16(bytes);
    if (wide.size() > 1023)
        wide.resize(1023);
    text = wide.c_str();
}

// The most a stored byte of each compression can decode to, rounded up generously.
uint64_t ExpansionLimit(uint16_t compression)
{
    switch (compression)
    {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_CCITTRLEW:
        return 1 << 13; // a blank fax row takes a bit or two
    default:
        return 1 << 12;
    }
}

// The stored bytes of one strip or tile as far as the file holds them: a declared size beyond the
// end of the file promises data that is not there.
uint64_t PresentBytes(TIFF* tiff, uint32_t strile, uint64_t fileSize)
{
    int failed = 0;
    const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, strile, &failed);
    const uint64_t declared = TIFFGetStrileByteCountWithErr(tiff, strile, &failed);
    if (failed || offset >= fileSize)
        return 0;
    return std::min(declared, fileSize - offset);
}

// False when the directory claims a picture far larger than its stored strips or tiles could
// decode to: a damaged or hostile header must not cost a huge allocation and decode.
bool PlausibleSize(TIFF* tiff, const TiffLayout& layout)
{
    const uint64_t pixels = uint64_t(layout.width) * layout.height;
    const double decoded = double(pixels) * layout.samples * layout.bits / 8;
    if (pixels <= kPixelsWithoutCheck && decoded <= kBytesWithoutCheck)
        return true;
    const TIFFSizeProc sizeOf = TIFFGetSizeProc(tiff);
    if (!sizeOf)
        return false;
    const uint64_t fileSize = sizeOf(TIFFClientdata(tiff));
    const uint32_t count = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    double stored = 0;
    for (uint32_t i = 0; i < count && stored < decoded; ++i)
        stored += double(PresentBytes(tiff, i, fileSize)) * double(ExpansionLimit(layout.compression));
    return stored >= decoded / 2;
}

// Reads the RGBA raster (bottom-up rows of width pixels) strip by strip or tile by tile, reading
// on past the pieces that cannot be read: those keep the raster's contents. The number of pieces
// read.
uint64_t ReadRgbaPieces(TIFF* tiff, TIFFRGBAImage& rgba, uint32_t* raster, const TiffLayout& layout)
{
    const uint32_t width = layout.width;
    const uint32_t height = layout.height;
    uint64_t read = 0;
    if (!TIFFIsTiled(tiff))
    {
        const uint32_t rows = layout.rowsPerStrip ? layout.rowsPerStrip : height;
        for (uint32_t first = 0; first < height; first += std::min(rows, height - first))
        {
            const uint32_t count = std::min(rows, height - first);
            rgba.row_offset = static_cast<int>(first);
            rgba.col_offset = 0;
            // The band's bottom-up rows end where the rows above it begin.
            uint32_t* band = raster + static_cast<size_t>(height - first - count) * width;
            if (TIFFRGBAImageGet(&rgba, band, width, count))
                ++read;
        }
        return read;
    }
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    if (tileWidth == 0 || tileLength == 0)
        return 0;
    std::vector<uint32_t> tile;
    try
    {
        tile.resize(static_cast<size_t>(tileWidth) * tileLength);
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }
    for (uint32_t top = 0; top < height; top += std::min(tileLength, height - top))
    {
        const uint32_t rows = std::min(tileLength, height - top);
        for (uint32_t left = 0; left < width; left += std::min(tileWidth, width - left))
        {
            const uint32_t columns = std::min(tileWidth, width - left);
            rgba.row_offset = static_cast<int>(top);
            rgba.col_offset = static_cast<int>(left);
            if (!TIFFRGBAImageGet(&rgba, tile.data(), columns, rows))
                continue;
            ++read;
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(raster + static_cast<size_t>(height - top - rows + r) * width + left,
                            tile.data() + static_cast<size_t>(r) * columns, columns * sizeof(uint32_t));
        }
    }
    return read;
}

// The whole RGBA raster reduced to a 24-bit image within the large-image limit.
NImageFileResult ReadReducedRgba(TIFF* tiff, TIFFRGBAImage& rgba, const TiffLayout& layout, uint32_t limit,
                                 NImage& out)
{
    const uint32_t width = layout.width;
    const uint32_t height = layout.height;
    // Zeroed, so that pieces that cannot be read stay black; calloc takes fresh pages as they are.
    const std::unique_ptr<uint32_t, RasterFree> raster(
        static_cast<uint32_t*>(std::calloc(static_cast<size_t>(uint64_t(width) * height), sizeof(uint32_t))));
    if (!raster)
        return kImageFileMemoryAllocationFailed;
    if (ReadRgbaPieces(tiff, rgba, raster.get(), layout) == 0)
        return kImageFileImageDecodeFailed;
    uint64_t reducedWidth = width;
    uint64_t reducedHeight = height;
    for (int percent = 99; percent >= 1; --percent)
    {
        const double factor = percent / 100.0;
        reducedWidth = static_cast<uint64_t>(width * factor);
        reducedHeight = static_cast<uint64_t>(height * factor);
        const uint64_t dibBytes = (((reducedWidth * 24 + 31) / 8) & ~uint64_t(3)) * reducedHeight;
        if ((dibBytes >> 20) <= limit)
            break;
    }
    if (reducedWidth == 0 || reducedHeight == 0 || reducedWidth > 0x7FFFFFFF || reducedHeight > 0x7FFFFFFF ||
        !out.Create(static_cast<int>(reducedWidth), static_cast<int>(reducedHeight), 24, 0xFFFFFF))
        return kImageFileImageCreationFailed;
    ScaleBufferNearest(out.pixels, static_cast<UINT>(reducedWidth), static_cast<UINT>(reducedHeight), 24,
                       reinterpret_cast<const BYTE*>(raster.get()), width, height, 32);
    return kImageFileNoError;
}

NImageFileResult ReadRgba(TIFF* tiff, const TiffLayout& layout, NImage& out)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message))
        return kImageFileImageDecodeFailed;
    TIFFRGBAImage rgba;
    // Each strip or tile is read on its own and stops at its own error, so that a damaged one
    // stays black while the rest of the picture is read on.
    if (!TIFFRGBAImageBegin(&rgba, tiff, 1, message))
        return kImageFileImageDecodeFailed;
    const RgbaImageEnd end{&rgba};
    rgba.req_orientation = ORIENTATION_BOTLEFT;
    // Rows as stored, as the own conversion gives them: the Orientation tag is applied with the EXIF
    // orientation after loading, and libtiff would apply only its flips here, not its turns.
    rgba.orientation = ORIENTATION_TOPLEFT;
    const uint64_t pixels = uint64_t(layout.width) * layout.height;
    const uint32_t limit = largeImageLimit.load();
    if ((pixels >> 18) > limit)
    {
        const NImageFileResult reduced = ReadReducedRgba(tiff, rgba, layout, limit, out);
        if (reduced != kImageFileNoError)
            return reduced;
    }
    else
    {
        if (!out.Create(static_cast<int>(layout.width), static_cast<int>(layout.height), 32, 0))
            return kImageFileImageCreationFailed;
        if (ReadRgbaPieces(tiff, rgba, reinterpret_cast<uint32_t*>(out.pixels), layout) == 0)
            return kImageFileImageDecodeFailed;
    }
    // The raster holds red, green, blue, alpha; the image wants blue first. Exchanged before any
    // depth change, which reads the bytes as blue, green, red.
    out.SwapRedBlue();
    const int product = layout.samples * layout.bits;
    if (product == 24 && out.bitCount != 24)
        out.ConvertBitDepth(24, 0);
    else if (product == 16)
        out.ConvertBitDepth(16, 0);
    return kImageFileNoError;
}

} // namespace

void NImageFileTIF::SetLargeImageLimit(uint32_t mebibytes)
{
    largeImageLimit.store(mebibytes ? mebibytes : kDefaultLargeImageLimit);
}

uint32_t NImageFileTIF::GetLargeImageLimit()
{
    return largeImageLimit.load();
}

NImageFileType NImageFileTIF::GetFileType() const
{
    return kFileTypeTIF;
}

bool NImageFileTIF::IsMultiPage() const
{
    return multiPage != 0;
}

uint32_t NImageFileTIF::GetPageCount() const
{
    return pageCount;
}

void NImageFileTIF::SetPage(uint32_t pageIndex)
{
    page = pageCount == 0 ? 0 : std::min(pageIndex, pageCount - 1);
}

NImageFileResult NImageFileTIF::SaveFrom(const WCHAR* path, NImageFile* source)
{
    return SaveFromSource(path, source);
}

NImageFileResult NImageFileTIF::ReadPage(TIFF* tiff, NImage& target, uint32_t pageIndex)
{
    if (!tiff || !TIFFSetDirectory(tiff, pageIndex))
        return kImageFileFormatInvalid;
    const TiffLayout layout = ReadTiffLayout(tiff);
    ReadText(tiff, TIFFTAG_IMAGEDESCRIPTION, metadata.comment);
    ReadText(tiff, TIFFTAG_ARTIST, metadata.artist);
    ReadText(tiff, TIFFTAG_DATETIME, metadata.dateTime);

    if (layout.width == 0 || layout.height == 0 || layout.samples == 0 || layout.bits == 0)
        return kImageFileFormatInvalid;
    if (layout.width > 0x1FFFFFFF || layout.height > 0x7FFFFFFF)
        return kImageFileFormatSubfeatureNotSupported;
    if (!PlausibleSize(tiff, layout))
        return kImageFileFormatInvalid;

    const bool own = TakesOwnTiffRoad(layout, tiff);
    const NImageFileResult result =
        own ? ReadOwnTiffSamples(tiff, layout, target) : ReadRgba(tiff, layout, target);
    if (result != kImageFileNoError)
        return result;
    // libtiff's RGBA interface hands out alpha multiplied into the colours; the image holds straight
    // alpha. Files whose fourth sample is not declared keep their values, as they always read.
    if (!own && layout.declaredAlpha && target.bitCount == 32)
        target.UnpremultiplyAlpha();

    float resolutionX = 0;
    float resolutionY = 0;
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &resolutionX);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &resolutionY);
    const uint32_t dpiX = resolutionX > 1 && resolutionX < 4e9f ? static_cast<uint32_t>(resolutionX) : 0;
    const uint32_t dpiY = resolutionY > 1 && resolutionY < 4e9f ? static_cast<uint32_t>(resolutionY) : 0;
    if (dpiX > 1)
        target.dpiX = dpiX;
    if (dpiY > 1)
        target.dpiY = dpiY;

    // Fax pages of normal resolution have rows twice as tall as wide: shown with their height doubled.
    const bool fax = layout.compression == COMPRESSION_CCITTRLE ||
                     layout.compression == COMPRESSION_CCITTFAX3 ||
                     layout.compression == COMPRESSION_CCITTFAX4;
    if (fax && ((target.dpiX == 204 && target.dpiY == 98) || (target.dpiX == 200 && target.dpiY == 100)))
    {
        // Each row twice, at the page's own depth: the nearest-pixel scaler would move the columns
        // of an unchanged width by one pixel.
        NImage stretched;
        BYTE palette[768];
        for (int i = 0; i < 256; ++i)
        {
            palette[i * 3] = target.palette[i].rgbtRed;
            palette[i * 3 + 1] = target.palette[i].rgbtGreen;
            palette[i * 3 + 2] = target.palette[i].rgbtBlue;
        }
        if (target.height > 0x3FFFFFFF || !stretched.Create(target.width, target.height * 2, target.bitCount,
                                                            0, target.bitCount <= 8 ? palette : nullptr))
            return kImageFileImageCreationFailed;
        for (int r = 0; r < target.height; ++r)
        {
            std::memcpy(stretched.Row(2 * r), target.Row(r), target.stride);
            std::memcpy(stretched.Row(2 * r + 1), target.Row(r), target.stride);
        }
        stretched.dpiX = target.dpiX;
        stretched.dpiY = target.dpiY;
        if (!target.CopyFrom(stretched))
            return kImageFileImageCreationFailed;
    }
    return kImageFileNoError;
}

NImageFileResult NImageFileTIF::Load(const WCHAR* path, bool, bool, NImage* target)
{
    fileName = path ? path : u"";
    BYTE head[128] = {};
    {
        NFile file;
        if (!path || !*path || !file.Open(path, NFile::kRead | NFile::kShareReadWrite))
            return kImageFileFailedOpenRead;
        file.Read(head, sizeof head);
        bytesRead = file.GetLength();
        file.Close();
    }
    if (!IsTifData(head, 0, sizeof head))
        return kImageFileFormatWrongId;
    TiffHandle tiff(OpenTiffForReading(path));
    if (!tiff)
        return kImageFileFailedOpenRead;
    NImage& out = target ? *target : image;
    const NImageFileResult result = ReadChosenPage(tiff.get(), target);
    tiff.reset();

    ReadShellMetadata(path, &out, &metadata, false, true, GetFileType());
    int orientation = 0;
    if (loadOptions.autoRotate && metadata.exif.present && metadata.exif.GetTagInt(0, 0x0112, orientation) &&
        out.valid)
        out.ApplyExifOrientation(orientation);
    originalWidth = out.width;
    originalHeight = out.height;
    return result;
}

NImageFileResult NImageFileTIF::ReadChosenPage(TIFF* tiff, NImage* target)
{
    if (pageCount == 0)
    {
        const uint32_t count = TIFFNumberOfDirectories(tiff);
        page = 0;
        multiPage = count > 1;
        pageCount = std::max<uint32_t>(count, 1);
    }
    return ReadPage(tiff, target ? *target : image, page);
}

NImageFileResult NImageFileTIF::LoadFromMemory(const BYTE* data, size_t size, NImage* target)
{
    bytesRead = size;
    if (!data || !IsTifData(data, 0, size))
        return kImageFileFormatWrongId;
    TiffHandle tiff(OpenTiffInMemory(data, size));
    if (!tiff)
        return kImageFileFailedOpenRead;
    NImage& out = target ? *target : image;
    const NImageFileResult result = ReadChosenPage(tiff.get(), target);
    originalWidth = out.width;
    originalHeight = out.height;
    return result;
}
