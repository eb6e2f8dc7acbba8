#pragma once
// The PNG format class on libpng 1.6, with its animated-PNG reader, writer and encoder
// (imagefile/ApngReader.h, ApngWriter.h, ApngEncoder.h). The library's errors end each run at
// its own jump point and come back as result codes; a damaged file never ends the process.
#include "imagefile/NPagedImageFile.h"

#include <cstdint>
#include <vector>

struct ApngSourceFrame;
struct png_struct_def;

class NImageFilePNG : public NPagedImageFile
{
public:
    NImageFilePNG();
    ~NImageFilePNG() override;

    // Either flag decodes the default image only. An animated file (an acTL of more than one
    // frame) loads as the stacked 32-bit frames without metadata. Result kImageFileNoError,
    // kImageFileFailedOpenRead, kImageFileFormatWrongId, kImageFileFormatInitialization,
    // kImageFileImageCreationFailed or kImageFileImageDecodeFailed.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    // A GIF source of two pages or more becomes an animated PNG unless stillImageOnly is set;
    // any other source is saved as a still picture. kImageFileFormatInvalid without a source.
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    // Writes through a safe save: the target changes only when the whole file was written. The
    // metadata record is not changed: the written EXIF block is a copy. Result kImageFileNoError,
    // kImageFileFailedOpenWrite, kImageFileFormatInitialization, kImageFileImageNotValid or
    // kImageFileImageEncodeFailed.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileType GetFileType() const override;
    bool IsAnimation() const override;
    // Every page goes to a temporary PNG file at once; EndMultiPage assembles them into one
    // animated PNG at the path given to BeginMultiPage and removes them.
    NImageFileResult BeginMultiPage(const WCHAR* path, NImage* first) override;
    NImageFileResult AddPage(NImage* pageImage) override;
    NImageFileResult EndMultiPage() override;

    // Copies every page of the source's stacked image into a frame file and assembles them at the
    // path; a still source becomes a one-frame file. The source's metadata is not changed: the
    // EXIF removals act on the copy that is written. Result as AssembleApng.
    NImageFileResult SaveAnimationFrom(const WCHAR* path, NImageFile* source, ProgressOverlay* overlay,
                                       bool zopfli, bool optimizeColors, bool removeExif, bool removeGps);
    // Reads the frame files (with frameDelays, in milliseconds, parallel to them), brings them to
    // one colour type, merges repeated frames and encodes. Compression method 2 is zopfli, any
    // other zlib. Result kImageFileNoError, kImageFileFailedOpenWrite, kImageFileImageDecodeFailed or
    // kImageFileImageEncodeFailed.
    NImageFileResult AssembleApng(const std::vector<NString>& files, const WCHAR* output,
                                  int compressionMethod, int iterations, bool optimizeColors,
                                  ProgressOverlay* overlay, const NImageMetadata* meta);
    // Encodes frames of one size and colour type (frame 0's fields describe them all), each coded
    // as the cheapest change from the one before; one frame gives a still PNG. Result kImageFileNoError,
    // kImageFileFailedOpenWrite or kImageFileImageEncodeFailed.
    NImageFileResult WriteApng(const WCHAR* path, std::vector<ApngSourceFrame>& frames, int compressionMethod,
                               int iterations, ProgressOverlay* overlay, const NImageMetadata* meta);

    // The last error text of the library for this object, at most 511 characters; "None" from the
    // start of every Load.
    NString libraryMessage;
    std::vector<NString> frameFiles;
    NString outputPath;
    // Set during a Load when the acTL handler announced an animation in this very file.
    bool animationAnnounced = false;
};

// Loads the file's eXIf chunk (one before the image data) into the record's EXIF block and touches
// nothing else. Result kImageFileNoError, kImageFileNotFound, kImageFileFailedOpenRead,
// kImageFileFormatWrongId, kImageFileFormatInitialization or kImageFileImageDecodeFailed.
NImageFileResult ReadPngExif(const WCHAR* path, NImageMetadata* meta);

// The EXIF block a saved PNG carries, serialised with its 6-byte "Exif" header: a copy of the
// metadata's block without the resolution and orientation tags and the thumbnail, or a new block
// with the writer's banner; then the picture's resolution, size and orientation 1. Empty when no
// block could be made.
std::vector<BYTE> BuildPngExif(const NImageMetadata& meta, const NImage& image);

// The library's message handlers. The error handler stores the text as libraryMessage of the
// NImageFilePNG given as error pointer (nothing without one) and leaves through the run's jump
// point; it never returns. Warnings are discarded.
[[noreturn]] void PngErrorHandler(png_struct_def* png, const char* message);
void PngWarningHandler(png_struct_def* png, const char* message);
