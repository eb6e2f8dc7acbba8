// TVQ_DDS: the exports through which the program's plug-in host reads DirectDraw Surface files.
// The library keeps no state: every call makes its own decoder and releases it before it returns,
// so calls from several threads never meet.
#include "imagefile/ImagePlugInInterface.h"
#include "plugins/dds/DdsImage.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#define DDS_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef TVQ_DDS_AUTHOR
#define TVQ_DDS_AUTHOR "Orvanta"
#endif
#ifndef TVQ_DDS_WEB_ADDRESS
#define TVQ_DDS_WEB_ADDRESS "https://www.orvanta.com/"
#endif

namespace
{
constexpr int32_t kNotImplemented = 2;
constexpr int32_t kPreviewNotSupported = 206;
constexpr int32_t kStructSizeInvalid = 601;

constexpr char16_t kFiles[] = u"TVQ_DDS.so";

// Copies a text into a field, cut to the field less one character and always terminated.
template <size_t N> void CopyText(char16_t (&field)[N], const char16_t* text)
{
    size_t i = 0;
    for (; text[i] && i + 1 < N; ++i)
        field[i] = text[i];
    field[i] = 0;
}

// The same for the build's 8-bit texts, which are ASCII.
template <size_t N> void CopyText(char16_t (&field)[N], const char* text)
{
    size_t i = 0;
    for (; text[i] && i + 1 < N; ++i)
        field[i] = static_cast<unsigned char>(text[i]);
    field[i] = 0;
}

bool IsValidRecord(const ImagePlugInFormatInfo* format)
{
    return format && format->size == kImagePlugInFormatInfoSize;
}

std::unique_ptr<DdsImage> NewImage()
{
    return std::unique_ptr<DdsImage>(new (std::nothrow) DdsImage());
}
} // namespace

DDS_EXPORT int32_t Dll_GetPlugInInfo(ImagePlugInInfo* info)
{
    if (!info || info->interfaceVersion != kImagePlugInInterfaceVersion)
        return 0;
    CopyText(info->displayName, u"DDS - DirectDraw Surface");
    CopyText(info->defaultExtension, u"dds");
    CopyText(info->extensions, u"dds");
    CopyText(info->filterLabel, u"DDS - DirectDraw Surface (*.dds)");
    CopyText(info->filterPattern, u"*.dds");
    info->canDecode = 1;
    info->canEncode = 0;
    info->libraryIcon = 1;
    char version[128];
    std::snprintf(version, sizeof version, "TVQ DDS Decoder 1.4.2 (%s)", __DATE__);
    CopyText(info->plugInName, version);
    CopyText(info->author, TVQ_DDS_AUTHOR);
    CopyText(info->webAddress, TVQ_DDS_WEB_ADDRESS);
    return 1;
}

DDS_EXPORT int32_t Dll_GetPlugInFiles(char16_t* buffer, int32_t count)
{
    if (!buffer)
        return 0;
    if (count == 0)
        return 1;
    if (count < 0)
    {
        buffer[0] = 0;
        return 1;
    }
    int32_t i = 0;
    for (; kFiles[i] && i + 1 < count; ++i)
        buffer[i] = kFiles[i];
    buffer[i] = 0;
    return 1;
}

// The four bytes at the position are the magic; a buffer of exactly those four bytes counts.
DDS_EXPORT int32_t Dll_IsFormat(const uint8_t* data, uint32_t position, uint32_t size)
{
    if (!data || size < 4 || position > size - 4)
        return 0;
    return std::memcmp(data + position, "DDS ", 4) == 0 ? 1 : 0;
}

DDS_EXPORT int32_t Dll_GetFormatInfo(const char16_t* path, ImagePlugInFormatInfo* format)
{
    if (!path || !IsValidRecord(format))
        return kStructSizeInvalid;
    std::unique_ptr<DdsImage> image = NewImage();
    if (!image)
        return dds::kHeaderTooShort;
    const int32_t result = image->ReadFile(path);
    if (result != dds::kNoError)
        return result;
    // Sizes above 2^28 pixels were refused, so both fit the record's signed fields.
    format->width = static_cast<int32_t>(image->width);
    format->height = static_cast<int32_t>(image->height);
    format->bitsPerPixel = 32;
    format->hasPreview = 0;
    format->previewWidth = 0;
    format->previewHeight = 0;
    format->previewBitsPerPixel = 0;
    std::memset(format->reserved1, 0, sizeof format->reserved1);
    format->frameInfo = 0;
    format->highDynamicRange = 0;
    format->hasExif = 0;
    return dds::kNoError;
}

// The buffer is the host's image of the record's size and depth, rows bottom-up.
DDS_EXPORT int32_t Dll_DecodeFormat(const char16_t* path, ImagePlugInFormatInfo* format, uint8_t* pixels,
                                    uint8_t*)
{
    if (!path || !pixels || !IsValidRecord(format))
        return kStructSizeInvalid;
    std::unique_ptr<DdsImage> image = NewImage();
    if (!image)
        return dds::kHeaderTooShort;
    int32_t result = image->ReadFile(path);
    if (result == dds::kNoError)
        result = image->DecodeToBgra();
    if (result != dds::kNoError)
        return result;
    // The buffer was made for the record's picture: any other size or depth would not fit it.
    if (format->width != static_cast<int32_t>(image->width) ||
        format->height != static_cast<int32_t>(image->height) || format->bitsPerPixel != 32)
        return dds::kSizeDiffers;
    const size_t rowBytes = static_cast<size_t>(image->width) * 4;
    for (uint32_t y = 0; y < image->height; ++y)
        std::memcpy(pixels + static_cast<size_t>(image->height - 1 - y) * rowBytes,
                    image->pixels.data() + static_cast<size_t>(y) * rowBytes, rowBytes);
    return dds::kNoError;
}

DDS_EXPORT int32_t Dll_DecodeFormatPreview(const char16_t*, ImagePlugInFormatInfo*, uint8_t*, uint8_t*)
{
    return kPreviewNotSupported;
}

DDS_EXPORT int32_t Dll_EncodeFormat(const char16_t* path, ImagePlugInFormatInfo* format, uint8_t* pixels,
                                    uint8_t*, void*)
{
    if (!path || !format || !pixels)
        return kStructSizeInvalid;
    return kNotImplemented;
}
