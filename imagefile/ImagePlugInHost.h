#pragma once
// The list of format plug-ins and the records that cross the plug-in library boundary. The
// format tables consult the list for plug-in extensions, names and filter entries; an empty list
// (no plug-in loaded) changes nothing there.
#include "base/NString.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// What a plug-in reports about itself; 2536 bytes, texts UTF-16 and NUL-terminated in their field.
struct ImagePlugInInfo
{
    uint32_t interfaceVersion;
    WCHAR libraryPath[260];
    WCHAR displayName[128];
    WCHAR defaultExtension[16];
    WCHAR extensions[200]; // separated by "|"
    WCHAR filterLabel[64];
    WCHAR filterPattern[200];
    int32_t canDecode;
    int32_t canEncode;
    int32_t libraryIcon;
    WCHAR plugInName[128];
    WCHAR author[128];
    WCHAR webAddress[128];
    uint8_t reserved[16];
};
static_assert(sizeof(ImagePlugInInfo) == 2536);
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

// The picture a plug-in decodes or encodes; 712 bytes.
#pragma pack(push, 4)
struct ImagePlugInFormatInfo
{
    uint32_t size;
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t hasPreview;
    int32_t previewWidth;
    int32_t previewHeight;
    int32_t previewBitsPerPixel;
    uint8_t reserved1[8];
    int32_t frameInfo;
    int32_t highDynamicRange;
    int32_t hdrExposure;
    int32_t hasExif;
    WCHAR make[64];
    WCHAR model[64];
    WCHAR dateTime[32];
    WCHAR comment[128];
    double apertureValue;
    double focalLength;
    double isoSpeed;
    double shutterSpeedValue;
    double exposureTime;
    double fNumber;
    int32_t whiteBalance;
    int32_t flash;
    int32_t lightSource;
    int32_t meteringMode;
    uint8_t rawDecodeJpeg;
    uint8_t reserved2;
    uint8_t latitudeSouth;
    uint8_t longitudeWest;
    float latitude;
    float longitude;
    uint8_t reserved3[4];
};
#pragma pack(pop)
static_assert(sizeof(ImagePlugInFormatInfo) == 712);
static_assert(offsetof(ImagePlugInFormatInfo, frameInfo) == 40);
static_assert(offsetof(ImagePlugInFormatInfo, make) == 56);
static_assert(offsetof(ImagePlugInFormatInfo, model) == 184);
static_assert(offsetof(ImagePlugInFormatInfo, dateTime) == 312);
static_assert(offsetof(ImagePlugInFormatInfo, comment) == 376);
static_assert(offsetof(ImagePlugInFormatInfo, apertureValue) == 632);
static_assert(offsetof(ImagePlugInFormatInfo, fNumber) == 672);
static_assert(offsetof(ImagePlugInFormatInfo, whiteBalance) == 680);
static_assert(offsetof(ImagePlugInFormatInfo, meteringMode) == 692);
static_assert(offsetof(ImagePlugInFormatInfo, rawDecodeJpeg) == 696);
static_assert(offsetof(ImagePlugInFormatInfo, latitudeSouth) == 698);
static_assert(offsetof(ImagePlugInFormatInfo, latitude) == 700);
static_assert(offsetof(ImagePlugInFormatInfo, longitude) == 704);

// The host's record of one plug-in.
struct ImagePlugIn
{
    ImagePlugInInfo info;
    ImagePlugInFormatInfo formatInfo;
    HMODULE module;
    uint8_t loaded;

    // The extensions field split at "|"; an empty field gives one empty entry.
    void GetExtensions(std::vector<NString>& list) const;
};

struct ImagePlugInHost
{
    // Written by every plug-in factory call on any thread, hence atomic.
    std::atomic<int32_t> current{0};
    std::vector<ImagePlugIn> plugIns;
};

ImagePlugInHost& GetImagePlugInHost();
// The record at the host's current index; null when the list is empty or the index lies outside it.
ImagePlugIn* GetCurrentImagePlugIn();
