#pragma once
// The base of every image-format class. One object stands for one file: it takes load or save
// options, reads the file into its own image or a caller's, keeps the file's metadata, pages and
// frames, and writes images, single or page by page. Objects are destroyed through this type and
// are never shared between threads.
#include "base/NString.h"
#include "image/NImage.h"
#include "imagefile/NExifBlock.h"
#include "imagefile/NImageFileType.h"
#include "imagefile/NIptcBlock.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// The product's web address, which the writers put into the files they make.
inline constexpr char kProductWebAddress[] = "www.orvanta.example";
// The camera maker text the writers put into the EXIF blocks they write: the writing library's
// name, a blank and kProductWebAddress.
std::string WriterMakeText(const char* library);

// The drawing objects of a layered document; this layer only carries the pointer.
class EditObjectList;
// The caller's progress display during multi-page writing; this layer only carries the pointer.
class ProgressOverlay;

// The results of the image-file layer; 0 is success.
typedef int32_t NImageFileResult;

constexpr NImageFileResult kImageFileNoError = 0;
constexpr NImageFileResult kImageFileNotImplemented = 2;
constexpr NImageFileResult kImageFileNotSupported = 3;
constexpr NImageFileResult kImageFileNotFound = 100;
constexpr NImageFileResult kImageFileInvalidSize = 101;
constexpr NImageFileResult kImageFileError = 102;
constexpr NImageFileResult kImageFileFailedOpenRead = 103;
constexpr NImageFileResult kImageFileFailedOpenWrite = 104;
constexpr NImageFileResult kImageFileFormatWrongId = 200;
constexpr NImageFileResult kImageFileFormatUnknown = 201;
constexpr NImageFileResult kImageFileFormatNotSupported = 202;
constexpr NImageFileResult kImageFileFormatCompressionNotSupported = 203;
constexpr NImageFileResult kImageFileFormatInvalid = 204;
constexpr NImageFileResult kImageFileFormatInitialization = 205;
constexpr NImageFileResult kImageFileFormatSubfeatureNotSupported = 206;
constexpr NImageFileResult kImageFileMemoryAllocationFailed = 300;
constexpr NImageFileResult kImageFileMemoryCompressionFailed = 301;
constexpr NImageFileResult kImageFileMemoryDecompressionFailed = 302;
constexpr NImageFileResult kImageFileMemoryInsufficient = 303;
constexpr NImageFileResult kImageFileImageNotValid = 400;
constexpr NImageFileResult kImageFileImageWrongBpp = 401;
constexpr NImageFileResult kImageFileImageWrongFormat = 402;
constexpr NImageFileResult kImageFileImageCreationFailed = 403;
constexpr NImageFileResult kImageFileImageDecodeFailed = 404;
constexpr NImageFileResult kImageFileImageEncodeFailed = 405;
constexpr NImageFileResult kImageFileImageDecodeConfiguration = 406;
constexpr NImageFileResult kImageFileImageEncodeConfiguration = 407;
constexpr NImageFileResult kImageFileResourceNotValid = 500;
constexpr NImageFileResult kImageFileResourceLoadFailed = 501;
constexpr NImageFileResult kImageFilePlugInMissing = 600;
constexpr NImageFileResult kImageFilePlugInStructSizeInvalid = 601;
constexpr NImageFileResult kImageFilePlugInFunctionPointer = 602;
constexpr NImageFileResult kImageFilePlugInInitialize = 603;

// The standard text of a result; "Unknown Error" for a value that is none.
const WCHAR* ImageFileErrorName(NImageFileResult result);

// The metadata of a file: texts, resolution and the EXIF, IPTC and XMP blocks.
struct NImageMetadata
{
    NString make;     // EXIF 271
    NString model;    // EXIF 272
    NString dateTime; // recording date and time as text
    NString comment;  // comment or image description
    NString artist;   // TIFF 315
    uint32_t dpiX = 96;
    uint32_t dpiY = 96;
    NExifBlock exif;
    NIptcBlock iptc;
    std::string xmp; // the XMP packet as UTF-8; empty when none
};

struct NImageFileLoadOptions
{
    COLORREF backgroundColor = 0xFFFFFF; // readers that render onto a background
    uint8_t autoRotate = 0;              // turn by the EXIF orientation after reading
    uint8_t reduceLargeJpeg = 0;         // large JPEG pictures decode at a reduced scale
    int32_t hdrExposure = 0;             // high-dynamic-range readers and plug-ins
    uint8_t rawDecodeJpeg = 0;           // plug-ins decode a camera RAW file's embedded JPEG
    NString plugInPath;                  // the plug-in library that decodes the file
    EditObjectList* document = nullptr;  // filled by the layered-document reader
};

struct NImageFileSaveOptions
{
    uint8_t stillImageOnly = 0; // a GIF source of several pages becomes a still PNG or MNG
    int32_t jpegQuality = 85;
    uint8_t jpegOptimize = 1;
    uint8_t jpegProgressive = 0;
    float jpegSmoothing = 0.0f;
    NString jpegComment; // written when the metadata has no comment
    int32_t jngQuality = 85;
    uint8_t jngOptimize = 1;
    uint8_t jngProgressive = 0;
    float jngSmoothing = 0.0f;
    uint8_t jngReserved = 0;
    int32_t jp2Rate = 30;
    int32_t jp2Lossless = 1;
    int32_t jxlQuality = 85;
    uint8_t jxlLossless = 1;
    int32_t jxrQuality = 85;
    uint8_t jxrLossless = 1;
    int32_t webpQuality = 85;
    uint8_t webpLossless = 1;
    int32_t pngLevel = 5;
    uint8_t pngInterlaced = 0;
    uint8_t tgaRle = 0;
    int32_t sgiStorage = 1;
    uint8_t spareFlag = 1;
    int32_t tiffCompression = 2;
    NString plugInPath;                 // the plug-in library that encodes the file
    int32_t documentMaxCompression = 0; // 1: the layered-document writer compresses harder
    EditObjectList* document = nullptr; // written by the layered-document and PSD writers
    NImage* preview = nullptr;          // stored by the layered-document writer
    NImage* merged = nullptr;           // the composite the PSD writer stores, else the saved image
};

class NImageFile
{
public:
    NImageFile();
    virtual ~NImageFile();
    NImageFile(const NImageFile&) = delete;
    NImageFile& operator=(const NImageFile&) = delete;

    // Reads the file into the target, or into image when the target is null. kImageFileFormatWrongId when the
    // file is not of this class's format.
    virtual NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target);
    // Writes another object's image and metadata in this object's format.
    virtual NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source);
    // Writes the image (or image when null) with the metadata (or metadata when null).
    virtual NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta);
    virtual NImageFileType GetFileType() const;
    // Null records leave the options unchanged.
    virtual void SetLoadOptions(const NImageFileLoadOptions* options);
    virtual void ResetLoadOptions();
    virtual void SetSaveOptions(const NImageFileSaveOptions* options);
    virtual void ResetSaveOptions();
    virtual bool IsMultiPage() const;
    virtual uint32_t GetPageCount() const;
    virtual void SetPage(uint32_t pageIndex);
    virtual bool IsAnimation() const;
    virtual int64_t GetReserved() const;
    virtual uint32_t GetColorTableSize() const;
    // The frame accessors answer 0 beyond their arrays.
    virtual uint16_t GetFrameDelay(uint32_t frame) const;
    virtual uint8_t GetFrameDisposal(uint32_t frame) const;
    virtual uint16_t GetFrameTransparentIndex(uint32_t frame) const;
    virtual bool IsHighDynamicRange() const;
    virtual uint64_t GetBytesRead() const;
    virtual void SetFileName(const WCHAR* path);
    virtual const WCHAR* GetFileName() const;
    // Multi-page writing: BeginMultiPage, AddPage per page, EndMultiPage, on one object.
    virtual NImageFileResult BeginMultiPage(const WCHAR* path, NImage* first);
    virtual NImageFileResult AddPage(NImage* pageImage);
    virtual NImageFileResult EndMultiPage();

    NImageMetadata metadata;
    NImage image;
    int32_t originalWidth = 0;
    int32_t originalHeight = 0; // animations stacked in one image give the stacked height
    int32_t writePageCount = 0;
    ProgressOverlay* writeProgress = nullptr;
    int32_t writePageIndex = 0;
    uint16_t writeFrameDelay = 0;
    int32_t writeCompression = 0;
    NImageFileLoadOptions loadOptions;
    NImageFileSaveOptions saveOptions;
    NString fileName;
    uint64_t bytesRead = 0;
    uint8_t multiPage = 0;
    uint32_t pageCount = 0;
    uint32_t page = 0;
    uint8_t animated = 0;
    std::vector<uint16_t> frameDelays; // hundredths of a second for GIF, milliseconds otherwise
    std::vector<uint8_t> frameDisposals;
    std::vector<uint16_t> frameTransparentIndexes; // 0xFFFF for none
    uint32_t colorTableSize = 256;

protected:
    // The SaveFrom of the writers: no source gives kImageFileFormatInvalid, otherwise Save with the source's
    // image and metadata.
    NImageFileResult SaveFromSource(const WCHAR* path, NImageFile* source);
};

// The object the last resort of the load factory returns: it holds the image the embedded-JPEG
// scan found, or nothing, and answers the identifier it was given.
class NImageFileGeneric : public NImageFile
{
public:
    NImageFileType GetFileType() const override;

    int32_t fileType = 0;
};
