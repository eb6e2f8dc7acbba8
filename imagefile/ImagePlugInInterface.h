#pragma once
// The binary interface between the program and a format plug-in library: the two records that
// cross the boundary and the exports, bound by name. Plug-ins include this header alone; it needs
// nothing of the program. Both records are little-endian with fixed-width fields, texts UTF-16
// and NUL-terminated inside their field.
#include <cstddef>
#include <cstdint>

// The value of interfaceVersion that host and plug-in agree on.
constexpr uint32_t kImagePlugInInterfaceVersion = 2;
// The value of ImagePlugInFormatInfo::size.
constexpr uint32_t kImagePlugInFormatInfoSize = 712;
// Capacity in characters of the file-list buffer the host hands to Dll_GetPlugInFiles.
constexpr int kImagePlugInFilesCapacity = 2048;

// What a plug-in reports about itself; 2536 bytes.
struct ImagePlugInInfo
{
    uint32_t interfaceVersion;
    char16_t libraryPath[260];
    char16_t displayName[128];
    char16_t defaultExtension[16];
    char16_t extensions[200]; // without dots, separated by "|"
    char16_t filterLabel[64];
    char16_t filterPattern[200];
    int32_t canDecode;
    int32_t canEncode;
    int32_t libraryIcon;
    char16_t plugInName[128];
    char16_t author[128];
    char16_t webAddress[128];
    uint8_t reserved[16];
};
static_assert(sizeof(ImagePlugInInfo) == 2536);
static_assert(offsetof(ImagePlugInInfo, interfaceVersion) == 0);
static_assert(offsetof(ImagePlugInInfo, libraryPath) == 4);
static_assert(offsetof(ImagePlugInInfo, displayName) == 524);
static_assert(offsetof(ImagePlugInInfo, defaultExtension) == 780);
static_assert(offsetof(ImagePlugInInfo, extensions) == 812);
static_assert(offsetof(ImagePlugInInfo, filterLabel) == 1212);
static_assert(offsetof(ImagePlugInInfo, filterPattern) == 1340);
static_assert(offsetof(ImagePlugInInfo, canDecode) == 1740);
static_assert(offsetof(ImagePlugInInfo, canEncode) == 1744);
static_assert(offsetof(ImagePlugInInfo, libraryIcon) == 1748);
static_assert(offsetof(ImagePlugInInfo, plugInName) == 1752);
static_assert(offsetof(ImagePlugInInfo, author) == 2008);
static_assert(offsetof(ImagePlugInInfo, webAddress) == 2264);
static_assert(offsetof(ImagePlugInInfo, reserved) == 2520);

// The picture a plug-in decodes or encodes; 712 bytes. Natural alignment gives the layout.
struct ImagePlugInFormatInfo
{
    uint32_t size;
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel; // 1, 4, 8, 16, 24 or 32
    int32_t hasPreview;
    int32_t previewWidth;
    int32_t previewHeight;
    int32_t previewBitsPerPixel;
    uint8_t reserved1[8];
    int32_t frameInfo;
    int32_t highDynamicRange;
    int32_t hdrExposure;
    int32_t hasExif;
    char16_t make[64];
    char16_t model[64];
    char16_t dateTime[32]; // "YYYY:MM:DD HH:MM:SS"
    char16_t comment[128];
    double apertureValue;     // EXIF 37378
    double focalLength;       // EXIF 37386
    double isoSpeed;          // EXIF 34855
    double shutterSpeedValue; // EXIF 37377
    double exposureTime;      // EXIF 33434
    double fNumber;           // EXIF 33437
    int32_t whiteBalance;     // EXIF 41987
    int32_t flash;            // EXIF 37385
    int32_t lightSource;      // EXIF 37384
    int32_t meteringMode;     // EXIF 37383
    uint8_t rawDecodeJpeg;
    uint8_t reserved2;
    uint8_t latitudeSouth;
    uint8_t longitudeWest;
    float latitude;  // degrees; 0 means no position
    float longitude; // degrees; 0 means no position
    uint8_t reserved3[4];
};
static_assert(sizeof(ImagePlugInFormatInfo) == kImagePlugInFormatInfoSize);
static_assert(offsetof(ImagePlugInFormatInfo, size) == 0);
static_assert(offsetof(ImagePlugInFormatInfo, width) == 4);
static_assert(offsetof(ImagePlugInFormatInfo, height) == 8);
static_assert(offsetof(ImagePlugInFormatInfo, bitsPerPixel) == 12);
static_assert(offsetof(ImagePlugInFormatInfo, hasPreview) == 16);
static_assert(offsetof(ImagePlugInFormatInfo, previewWidth) == 20);
static_assert(offsetof(ImagePlugInFormatInfo, previewHeight) == 24);
static_assert(offsetof(ImagePlugInFormatInfo, previewBitsPerPixel) == 28);
static_assert(offsetof(ImagePlugInFormatInfo, reserved1) == 32);
static_assert(offsetof(ImagePlugInFormatInfo, frameInfo) == 40);
static_assert(offsetof(ImagePlugInFormatInfo, highDynamicRange) == 44);
static_assert(offsetof(ImagePlugInFormatInfo, hdrExposure) == 48);
static_assert(offsetof(ImagePlugInFormatInfo, hasExif) == 52);
static_assert(offsetof(ImagePlugInFormatInfo, make) == 56);
static_assert(offsetof(ImagePlugInFormatInfo, model) == 184);
static_assert(offsetof(ImagePlugInFormatInfo, dateTime) == 312);
static_assert(offsetof(ImagePlugInFormatInfo, comment) == 376);
static_assert(offsetof(ImagePlugInFormatInfo, apertureValue) == 632);
static_assert(offsetof(ImagePlugInFormatInfo, focalLength) == 640);
static_assert(offsetof(ImagePlugInFormatInfo, isoSpeed) == 648);
static_assert(offsetof(ImagePlugInFormatInfo, shutterSpeedValue) == 656);
static_assert(offsetof(ImagePlugInFormatInfo, exposureTime) == 664);
static_assert(offsetof(ImagePlugInFormatInfo, fNumber) == 672);
static_assert(offsetof(ImagePlugInFormatInfo, whiteBalance) == 680);
static_assert(offsetof(ImagePlugInFormatInfo, flash) == 684);
static_assert(offsetof(ImagePlugInFormatInfo, lightSource) == 688);
static_assert(offsetof(ImagePlugInFormatInfo, meteringMode) == 692);
static_assert(offsetof(ImagePlugInFormatInfo, rawDecodeJpeg) == 696);
static_assert(offsetof(ImagePlugInFormatInfo, reserved2) == 697);
static_assert(offsetof(ImagePlugInFormatInfo, latitudeSouth) == 698);
static_assert(offsetof(ImagePlugInFormatInfo, longitudeWest) == 699);
static_assert(offsetof(ImagePlugInFormatInfo, latitude) == 700);
static_assert(offsetof(ImagePlugInFormatInfo, longitude) == 704);
static_assert(offsetof(ImagePlugInFormatInfo, reserved3) == 708);

// The exports, with C linkage. Results are the image-file layer's result codes where the host reads
// them. Pixel buffers are NImage rows (bottom-up, padded to 4 bytes, BGR(A)); palettes are 256
// red, green, blue triples (768 bytes).
extern "C"
{
    typedef int32_t (*DllInitializePlugInFunction)();
    typedef int32_t (*DllUninitializePlugInFunction)();
    typedef int32_t (*DllGetPlugInInfoFunction)(ImagePlugInInfo* info);
    typedef int32_t (*DllGetPlugInFilesFunction)(char16_t* buffer, int32_t count);
    typedef int32_t (*DllIsFormatFunction)(const uint8_t* data, uint32_t position, uint32_t size);
    typedef int32_t (*DllGetFormatInfoFunction)(const char16_t* path, ImagePlugInFormatInfo* format);
    typedef int32_t (*DllDecodeFormatFunction)(const char16_t* path, ImagePlugInFormatInfo* format,
                                               uint8_t* pixels, uint8_t* palette);
    typedef int32_t (*DllEncodeFormatFunction)(const char16_t* path, ImagePlugInFormatInfo* format,
                                               uint8_t* pixels, uint8_t* palette, void* reserved);
}
