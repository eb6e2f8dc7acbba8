/*
 * Writes images as TIFF files through libtiff: one image with Save, or several with
 * BeginMultiPage, AddPage and EndMultiPage in that order. Both ways send the picture through
 * WritePage, which sets the tags of the current directory and then writes its rows, and both
 * finish in FinishFile. The output goes to a temporary held by NFile, which takes the target's
 * place when it is committed, after a flush and a close without errors. After a failure the
 * temporary is dropped and the target keeps its contents.
 */
#include "base/NFile.h"
#include "image/NImageChannels.h"
#include "imagefile/NImageFileTIF.h"
#include "imagefile/TiffHandles.h"

#include <tiffio.h>

#include <cstdio>
#include <memory>
#include <vector>

// The state of one multi-page file between BeginMultiPage and EndMultiPage. The handle is opened
// on file and given the address of writeFailed, so the object must stay where it is while the
// handle is open: it lives on the heap and cannot be copied.
struct NImageFileTIF::MultiPageWriter
{
    NFile file;
    TIFF* tiff = nullptr;
    bool writeFailed = false; // a write or seek of libtiff's failed
    bool pageFailed = false;  // AddPage gave an error
    int pages = 0;

    MultiPageWriter() = default;
    MultiPageWriter(const MultiPageWriter&) = delete;
    MultiPageWriter& operator=(const MultiPageWriter&) = delete;
    // The handle first: closing it may still write into the temporary, which the file's
    // destructor then discards.
    ~MultiPageWriter() { CloseTiff(tiff); }
};

namespace
{
// Fax compression takes one bit per pixel and JPEG is used for colour without alpha, so other
// depths fall back to Deflate: option 3 gives CCITT G4 at depth 1 but Deflate at 24, option 4
// gives JPEG at 16 and 24 but Deflate at 8 and 32. Option 2 and unknown values give Deflate too.
uint16_t CompressionFor(int option, int depth)
{
    switch (option)
    {
    case 0:
        return COMPRESSION_NONE;
    case 1:
        return COMPRESSION_PACKBITS;
    case 3:
        return depth == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_DEFLATE;
    case 4:
        return depth == 16 || depth == 24 ? COMPRESSION_JPEG : COMPRESSION_DEFLATE;
    default:
        return COMPRESSION_DEFLATE;
    }
}

// Closes the handle and makes the temporary the target; false when anything failed on the way.
bool FinishFile(NFile& file, TIFF*& tiff, const bool& writeFailed)
{
    bool ok = tiff && TIFFFlush(tiff) == 1;
    CloseTiff(tiff);
    // Cleared for the caller, whose destructor would otherwise close the same handle again.
    tiff = nullptr;
    // Read after the close, which may still write; writeFailed is a reference so that a failure
    // during the close is seen here.
    ok = ok && !writeFailed;
    if (!ok)
    {
        file.Abort();
        return false;
    }
    return file.Commit();
}
} // namespace

// Constructor and destructor are defined here because the unique_ptr member needs the complete
// MultiPageWriter, which the header only declares.
NImageFileTIF::NImageFileTIF() = default;

NImageFileTIF::~NImageFileTIF() = default;

NImageFileResult NImageFileTIF::WritePage(TIFF* tiff, const NImage& picture, int pageNumber, int pageTotal,
                                          const NImageMetadata*)
{
    if (!tiff)
        return kImageFileFailedOpenWrite;
    if (!picture.valid || !picture.pixels || picture.width <= 0 || picture.height <= 0)
        return kImageFileImageNotValid;
    const int depth = picture.bitCount;
    const uint16_t compression = CompressionFor(saveOptions.tiffCompression, depth);
    const bool indexed = depth <= 8;
    // Depth 8 gives one sample of 8 bits, 16 and 24 give three samples of 8 bits, 32 gives four. A
    // 16-bit picture is therefore stored as 24-bit colour.
    const uint16_t samples = indexed ? 1 : depth == 32 ? 4 : 3;
    const uint16_t bits = indexed ? static_cast<uint16_t>(depth) : 8;
    const uint32_t width = static_cast<uint32_t>(picture.width);
    const uint32_t height = static_cast<uint32_t>(picture.height);

    bool set = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) == 1;
    set = set && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height) == 1;
    set = set && TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1;
    set = set && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples) == 1;
    set = set && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits) == 1;
    set = set && TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1;
    set =
        set && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, indexed ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB) == 1;
    set = set && TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression) == 1;
    // Asks libtiff for its default strip height. That depends on the row size and the codec, so
    // the size, sample and compression fields have to be set before.
    set = set && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0xFFFFFFFFu)) == 1;
    if (samples == 4)
    {
        // The image's alpha is straight; without this field readers may take the fourth sample
        // for anything.
        const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        set = set && TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind) == 1;
    }
    if (pageTotal >= 2)
    {
        char name[32];
        std::snprintf(name, sizeof name, "Page %d", pageNumber);
        set = set && TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) == 1;
        set = set && TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(pageNumber),
                                  static_cast<uint16_t>(pageTotal)) == 1;
        set = set && TIFFSetField(tiff, TIFFTAG_PAGENAME, name) == 1;
    }
    else
        set = set && TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0) == 1;
    // These two fields belong to the JPEG codec and are known to the handle only once the
    // compression is set.
    if (compression == COMPRESSION_JPEG)
    {
        set = set && TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 85) == 1;
        set = set && TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) == 1;
    }
    if (indexed)
    {
        // 16-bit entries: the palette's bytes scaled to the full range, as every reader expects.
        const size_t entries = size_t(1) << depth;
        std::vector<uint16_t> red(entries), green(entries), blue(entries);
        for (size_t i = 0; i < entries; ++i)
        {
            // 257 maps 0 to 0 and 255 to 65535; 128 becomes 32896, the same byte in both halves.
            red[i] = static_cast<uint16_t>(picture.palette[i].rgbtRed * 257);
            green[i] = static_cast<uint16_t>(picture.palette[i].rgbtGreen * 257);
            blue[i] = static_cast<uint16_t>(picture.palette[i].rgbtBlue * 257);
        }
        set = set && TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data()) == 1;
    }
    if (picture.dpiX != 0 && picture.dpiY != 0)
    {
        set = set && TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(picture.dpiX)) == 1;
        set = set && TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(picture.dpiY)) == 1;
    }
    if (!set)
        return kImageFileFailedOpenWrite;

    // Rows top first; colour rows red first, JPEG-compressed ones too.
    const int rowBits = depth == 32 ? 32 : 24;
    for (uint32_t i = 0; i < height; ++i)
    {
        // The image keeps its bottom row first: with a height of 10, file row 0 comes from image
        // row 9.
        const int source = static_cast<int>(height - 1 - i);
        int written;
        if (indexed)
            written = TIFFWriteScanline(tiff, picture.Row(source), i, 0);
        else
        {
            // The row is a copy, widened from 16 to 24 bits where needed, so the exchange of red
            // and blue leaves the picture itself unchanged.
            std::unique_ptr<BYTE[]> row(picture.CopyRowAs(rowBits, source));
            if (!row)
                return kImageFileImageEncodeFailed;
            SwapRedBlueInBuffer(row.get(), picture.width, 1, rowBits);
            written = TIFFWriteScanline(tiff, row.get(), i, 0);
        }
        if (written != 1)
            return kImageFileFailedOpenWrite;
    }
    // Closes this page's directory so that the next page starts a new one. With a total of 1 the
    // directory is left to the flush in FinishFile, so a caller adding several pages must give a
    // total of at least 2.
    if (pageTotal > 1 && TIFFWriteDirectory(tiff) != 1)
        return kImageFileFailedOpenWrite;
    return kImageFileNoError;
}

NImageFileResult NImageFileTIF::Save(const WCHAR* path, NImage* picture, NImageMetadata* meta)
{
    const NImage& source = picture ? *picture : image;
    if (!source.valid || !source.pixels)
        return kImageFileImageNotValid;
    NFile output;
    if (!path || !*path || !output.OpenForSafeSave(path))
        return kImageFileFailedOpenWrite;
    bool writeFailed = false;
    TIFF* tiff = OpenTiffOnFile(output, "w", &writeFailed);
    if (!tiff)
        return kImageFileFailedOpenWrite;
    const NImageFileResult result = WritePage(tiff, source, 0, 1, meta ? meta : &metadata);
    if (result != kImageFileNoError)
    {
        // Closed before the abort, since closing may still write into the temporary.
        CloseTiff(tiff);
        output.Abort();
        return result;
    }
    return FinishFile(output, tiff, writeFailed) ? kImageFileNoError : kImageFileFailedOpenWrite;
}

NImageFileResult NImageFileTIF::BeginMultiPage(const WCHAR* path, NImage*)
{
    // An unfinished earlier file is discarded first, even when the new one cannot be opened. The
    // new writer becomes the member only after both the file and the handle are open.
    writer.reset();
    auto next = std::make_unique<MultiPageWriter>();
    if (!path || !*path || !next->file.OpenForSafeSave(path))
        return kImageFileFailedOpenWrite;
    next->tiff = OpenTiffOnFile(next->file, "w", &next->writeFailed);
    if (!next->tiff)
        return kImageFileFailedOpenWrite;
    writer = std::move(next);
    return kImageFileNoError;
}

NImageFileResult NImageFileTIF::AddPage(NImage* pageImage)
{
    if (!writer || !writer->tiff)
        return kImageFileFailedOpenWrite;
    if (!pageImage)
        return kImageFileImageNotValid;
    // WritePage takes the compression from saveOptions, so the caller's choice for multi-page
    // files is copied there before each page.
    saveOptions.tiffCompression = writeCompression;
    const NImageFileResult result =
        WritePage(writer->tiff, *pageImage, writePageIndex, writePageCount, nullptr);
    if (result != kImageFileNoError)
        writer->pageFailed = true;
    else
        ++writer->pages;
    return result;
}

NImageFileResult NImageFileTIF::EndMultiPage()
{
    if (!writer)
        return kImageFileFailedOpenWrite;
    // Taken out of the member, so that the object has no open file afterwards whatever the result;
    // a second call then fails.
    std::unique_ptr<MultiPageWriter> done = std::move(writer);
    // A file without pages, or with a page that failed, would be damaged: the target stays.
    if (done->pageFailed || done->pages == 0)
        return kImageFileFailedOpenWrite;
    return FinishFile(done->file, done->tiff, done->writeFailed) ? kImageFileNoError
                                                                 : kImageFileFailedOpenWrite;
}
