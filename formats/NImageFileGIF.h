#pragma once
// GIF87a and GIF89a: single pictures and animations read, single pictures written as GIF89a, and
// animations written frame by frame. An animation is read into one tall image of stacked bands,
// each as high as the logical screen and holding one frame composed over the frames before it:
// frame 0 is the bottom band. After such a load the image's height field holds one band's height
// while its bitmap keeps every band, and the page count and the per-frame delay, disposal and
// transparency lists hold one entry per frame that took a band.
#include "formats/GifLzw.h"
#include "imagefile/NPagedImageFile.h"

#include <memory>

class ByteReader;
class ByteWriter;
class NFile;

class NImageFileGIF : public NPagedImageFile
{
public:
    NImageFileGIF();
    ~NImageFileGIF() override;

    // Thumbnail and first-frame loads decode the first frame alone, at its own size. Result kImageFileNoError
    // (also when later frames are left out or damaged), kImageFileFailedOpenRead, kImageFileFormatWrongId (no
    // GIF signature), kImageFileFormatInvalid (no frame found), kImageFileFormatInitialization (the first
    // frame is empty, too large or outside the logical screen) or kImageFileMemoryAllocationFailed (no memory
    // for the first frame or the strip, or either beyond the decoding limit).
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    // The same over bytes from their first one; the file name is left as it is.
    NImageFileResult LoadFrom(ByteReader& in, bool thumbnail, bool firstFrameOnly, NImage* target);
    // One frame, 8 bits a pixel for images above 8 bits; the metadata is not written. Result
    // kImageFileNoError, kImageFileFailedOpenWrite (the file cannot be created or written),
    // kImageFileFormatSubfeatureNotSupported (a side above 65535), kImageFileImageNotValid,
    // kImageFileImageWrongBpp, kImageFileImageCreationFailed or kImageFileMemoryAllocationFailed.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;

    // The multi-page flag is also the animation flag; every load decodes all frames whatever the
    // page index.
    bool IsAnimation() const override;

    // An animation: the reference gives the logical screen and the global colour table and must
    // have 1, 4 or 8 bits (kImageFileImageWrongBpp otherwise, kImageFileImageNotValid without a valid one,
    // kImageFileFormatSubfeatureNotSupported for a side above 65535, kImageFileFailedOpenWrite when the file
    // cannot be created). Each AddPage writes one frame with its own colour table and writeFrameDelay
    // milliseconds (kImageFileImageWrongBpp above 8 bits, kImageFileMemoryAllocationFailed without pixels,
    // kImageFileFailedOpenWrite with no file open). EndMultiPage replaces the target file: kImageFileNoError,
    // or kImageFileFailedOpenWrite when a write failed; the file stays untouched until then.
    NImageFileResult BeginMultiPage(const WCHAR* path, NImage* reference) override;
    NImageFileResult AddPage(NImage* pageImage) override;
    NImageFileResult EndMultiPage() override;

    GifLzwEncoder encoder;

private:
    void SetFrameCount(uint32_t frames);

    std::unique_ptr<NFile> m_output;
    std::unique_ptr<ByteWriter> m_writer;
};

// The frames of a file: -1 when it cannot be opened, -2 without the GIF signature. The first frame
// from 1 to 32,000 pixels on each side counts; later ones count when they lie in the logical screen
// and measure at most 4,000 pixels a side, as the load decodes them. Counting stops before a frame
// that would take the strip of the counted frames beyond the decoding limit. The flag tells whether
// a counted frame has a local colour table.
int CountGifFrames(const WCHAR* path, bool* localTable);
// The same over bytes from their first one; the reader is left anywhere.
int CountGifFrames(ByteReader& in, bool* localTable);

// A graphic control extension, the image descriptor (with a local colour table when asked) and
// the image data of the picture, at the top-left corner. Result kImageFileNoError, kImageFileImageWrongBpp
// above 8 bits a pixel or kImageFileMemoryAllocationFailed without pixels, before anything is written.
NImageFileResult WriteGifFrame(NImageFileGIF* object, ByteWriter& stream, const NImage& image,
                               uint16_t delayMs, bool localTable);
// The first 2^bits palette entries as red, green, blue bytes.
void WriteGifColorTable(const NImage& image, ByteWriter& stream, int bits);
