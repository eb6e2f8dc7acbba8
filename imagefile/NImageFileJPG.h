#pragma once
// The JPEG format class on libjpeg-turbo, with ICC colour through Little CMS, EXIF through libexif
// and IPTC through libiptcdata. The library's errors end each run at its own recovery point and
// come back as result codes; a corrupt or truncated file never ends the process.
#include "imagefile/NImageFile.h"

#include <cstdio>
#include <string>
#include <vector>

struct jpeg_common_struct;
struct jpeg_decompress_struct;

class NImageFileJPG : public NImageFile
{
public:
    NImageFileJPG();
    ~NImageFileJPG() override;

    // Result kImageFileNoError, kImageFileFailedOpenRead, kImageFileFormatWrongId (not a JPEG file),
    // kImageFileFormatSubfeatureNotSupported (a picture too large to hold), kImageFileImageCreationFailed or
    // kImageFileImageDecodeFailed.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    // Result kImageFileNoError, kImageFileFailedOpenWrite, kImageFileFormatInitialization,
    // kImageFileImageNotValid or kImageFileImageEncodeFailed. The metadata is not changed: the written EXIF
    // block is a copy.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    // The common body: Save with the other object's image and metadata; kImageFileFormatInvalid without one.
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;

    // The encoder run behind Save: the markers COM, EXIF APP1, XMP APP1 and APP13 follow the JFIF
    // header in this order. The file is replaced only when every byte was written. Result kImageFileNoError,
    // kImageFileFailedOpenWrite or kImageFileImageEncodeFailed.
    NImageFileResult WriteJpeg(const WCHAR* path, const NImage& source, int quality, bool optimize,
                               float smoothing, bool progressive, const WCHAR* comment,
                               const std::string& xmp, const BYTE* exif, unsigned exifLength,
                               const BYTE* photoshop, unsigned photoshopLength);

    // The last error text of the library for this object, at most 199 characters.
    NString decoderMessage;

    // Takes the rows of a colour or grey picture as they are decoded, so that a caller writing them
    // out needs no whole picture in memory. Load then leaves the image empty.
    class RowSink
    {
    public:
        virtual ~RowSink() = default;
        // The picture's size and depth (24: BGR, 8: grey) before the first row; false stops the run.
        virtual bool Start(int width, int height, int bitCount) = 0;
        // One row, the top one first; false stops the run.
        virtual bool Row(const BYTE* row) = 0;
    };
    // Used by Load when set, for pictures that need no turning afterwards and are not CMYK; the
    // run ends with kImageFileImageCreationFailed when the sink stops it.
    RowSink* rowSink = nullptr;
};

// Finds the first FF D8 FF in the first 102400 bytes of any file and decodes the JPEG stream that
// starts there into the target (or the object's own image); a thumbnail is scaled down as Load
// scales its thumbnails. Result kImageFileNoError, kImageFileFailedOpenRead, kImageFileFormatWrongId,
// kImageFileFormatSubfeatureNotSupported, kImageFileImageCreationFailed or kImageFileImageDecodeFailed.
NImageFileResult LoadEmbeddedJpeg(NImageFileJPG* file, const WCHAR* path, NImage* target,
                                  bool thumbnail = false);

// Decodes one JPEG from the stream's current position; the stream stays open and belongs to the
// caller. No markers are kept and no metadata is read. Result kImageFileNoError, kImageFileFormatWrongId,
// kImageFileFormatSubfeatureNotSupported, kImageFileImageCreationFailed or kImageFileImageDecodeFailed.
NImageFileResult DecodeJpegFromStream(NImageFileJPG* owner, NImage* target, FILE* stream, bool thumbnail);

// The library's error exit: stores the message as the owner's decoderMessage and leaves the run
// at its recovery point; it never returns.
[[noreturn]] void JpegErrorExit(jpeg_common_struct* common);

// The ICC profile of the APP2 markers kept by the decompressor, or false (the profile is then empty).
bool ReadJpegIccProfile(jpeg_decompress_struct* decompressor, std::vector<BYTE>& profile);
// The same over the payloads of APP2 markers in file order: a marker takes part when it is longer
// than 13 bytes and starts with "ICC_PROFILE" and NUL; its byte 12 is its sequence number, byte
// 13 the number of markers. False when the markers disagree on the count, a sequence number is 0,
// above the count or repeated, one is missing, no marker takes part, or the total is 0.
struct JpegMarkerBytes
{
    const BYTE* data;
    unsigned length;
};
bool AssembleJpegIccProfile(const std::vector<JpegMarkerBytes>& app2, std::vector<BYTE>& profile);

// The DCT scale denominators (1, 2, 4 or 8) of the three decoding roads: the thumbnail of Load
// (by the longer side: above 3200 pixels 8, above 1600 4, above 800 2), the full Load (with the
// large-picture reduction on: the largest of 8, 4, 2 that leaves more than 1000 pixels on both
// sides; off: 2 from 735,051,776 pixels on) and the thumbnail of DecodeJpegFromStream (above 1600
// pixels 8, above 800 4, above 400 2).
int JpegThumbnailScale(unsigned width, unsigned height);
int JpegFullScale(unsigned width, unsigned height, bool reduceLargeJpeg);
int JpegStreamThumbnailScale(unsigned width, unsigned height);

// An 8-bit text of the library into (buffer, length), NUL-terminated and cut.
void AnsiToWide(WCHAR* buffer, int length, const char* text);
