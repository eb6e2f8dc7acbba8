#pragma once
// The TIFF format class on libtiff: one page (image file directory) of a file read into an image,
// an image written as a single-page file, and multi-page files written page by page. Files are
// written through a safe save: a failed write leaves the old file as it was.
#include "imagefile/NImageFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>

typedef struct tiff TIFF;

class NImageFileTIF : public NImageFile
{
public:
    NImageFileTIF();
    // An unfinished multi-page file is discarded.
    ~NImageFileTIF() override;

    // Reads the page at page; the two flags are not used. Result kImageFileNoError, kImageFileFailedOpenRead,
    // kImageFileFormatWrongId, kImageFileFormatInvalid, kImageFileFormatSubfeatureNotSupported (a picture too
    // large to hold), kImageFileMemoryAllocationFailed, kImageFileImageCreationFailed or
    // kImageFileImageDecodeFailed.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    // A single-page file. Result kImageFileNoError, kImageFileFailedOpenWrite (the file could not be created
    // or written in full) or kImageFileImageNotValid.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileType GetFileType() const override;
    bool IsMultiPage() const override;
    uint32_t GetPageCount() const override;
    // Never beyond the last page once the pages are counted.
    void SetPage(uint32_t pageIndex) override;
    // The file is created by BeginMultiPage (kImageFileFailedOpenWrite when it cannot be), receives one page
    // per AddPage (writeCompression, writePageIndex and writePageCount set by the caller;
    // kImageFileFailedOpenWrite without an open file or when the page cannot be written) and replaces the
    // target at EndMultiPage, only when every page was written (else kImageFileFailedOpenWrite and the target
    // keeps its old contents).
    NImageFileResult BeginMultiPage(const WCHAR* path, NImage* first) override;
    NImageFileResult AddPage(NImage* pageImage) override;
    NImageFileResult EndMultiPage() override;

    // The same reading over bytes in memory (no metadata from outside the bytes).
    NImageFileResult LoadFromMemory(const BYTE* data, size_t size, NImage* target);

    // Decodes directory pageIndex of the handle into the target; the texts go into metadata.
    NImageFileResult ReadPage(TIFF* tiff, NImage& target, uint32_t pageIndex);
    // Writes one directory (page number and total as the PageNumber tag gives them). The metadata
    // is not used: only the resolution reaches the file. kImageFileNoError, or kImageFileFailedOpenWrite when
    // a row or the directory cannot be written.
    NImageFileResult WritePage(TIFF* tiff, const NImage& picture, int pageNumber, int pageTotal,
                               const NImageMetadata* meta);

    // Copy the tags of one directory (libexif numbering: 0 main, 2 EXIF, 3 GPS) between the
    // handle's current directory and an EXIF block; the number of tags copied.
    static int CopyTagsToExif(TIFF* tiff, NExifBlock& exif, int ifd);
    static int CopyExifToTags(TIFF* tiff, const NExifBlock& exif, int ifd);

    // Enters the reader that gives the desktop's view of a TIFF file (its own tags) with the shell
    // property store; done with the built-in formats at start-up.
    static void RegisterShellPropertyReader();

    // Pictures whose RGBA raster would exceed this many MiB are reduced to a 24-bit image within it
    // (1980 by default). Tests lower it to reach the reduction with a small picture.
    static void SetLargeImageLimit(uint32_t mebibytes);
    static uint32_t GetLargeImageLimit();

private:
    // The page chosen by SetPage, the pages counted on the first load of the object.
    NImageFileResult ReadChosenPage(TIFF* tiff, NImage* target);

    struct MultiPageWriter;
    std::unique_ptr<MultiPageWriter> writer;
};
