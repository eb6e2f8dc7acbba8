// A format plug-in of the tests, built in variants by compile definitions. Its files are a magic
// "TFMT", the result Dll_GetFormatInfo answers, the result the decode answers, then a whole format
// record whose picture fields Dll_GetFormatInfo hands on, so that each test scripts what the
// plug-in reports. The pixels are a pattern of the row and byte position; a preview is all 0xAB.
// Written against the interface header alone.
#include "imagefile/ImagePlugInInterface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(static_cast<char>(*text)); // the tests use ASCII paths
    return out;
}

template <size_t N> void Copy(char16_t (&field)[N], const char16_t* text)
{
    size_t i = 0;
    for (; text[i] && i + 1 < N; ++i)
        field[i] = text[i];
    field[i] = 0;
}

// Appends a letter to the file the environment names: the tests read which exports ran.
void Trace(const char* letter)
{
    if (const char* log = std::getenv("TVQ_TEST_PLUGIN_LOG"))
    {
        if (FILE* file = std::fopen(log, "ab"))
        {
            std::fputs(letter, file);
            std::fclose(file);
        }
    }
}

struct Script
{
    int32_t infoResult;
    int32_t decodeResult;
    ImagePlugInFormatInfo format;
};

bool ReadScript(const char16_t* path, Script& script)
{
    FILE* file = std::fopen(Narrow(path).c_str(), "rb");
    if (!file)
        return false;
    char magic[4];
    const bool ok = std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "TFMT", 4) == 0 &&
                    std::fread(&script, sizeof script, 1, file) == 1;
    std::fclose(file);
    return ok;
}

uint32_t Stride(int32_t width, int32_t bits)
{
    return ((static_cast<uint32_t>(width) * static_cast<uint32_t>(bits) + 31) >> 3) & ~3u;
}
} // namespace

EXPORT int32_t Dll_InitializePlugIn()
{
    Trace("I");
    return 1;
}

EXPORT int32_t Dll_UninitializePlugIn()
{
    Trace("U");
    return 1;
}

#ifndef TEST_NO_INFO
EXPORT int32_t Dll_GetPlugInInfo(ImagePlugInInfo* info)
{
    Trace("G");
    if (!info || info->interfaceVersion != kImagePlugInInterfaceVersion)
        return 0;
#ifdef TEST_VERSION
    info->interfaceVersion = TEST_VERSION;
#endif
    Copy(info->displayName, u"TFMT - Test Format");
    Copy(info->defaultExtension, u"tfa");
    Copy(info->extensions, u"tfa|TFB|tfc");
    Copy(info->filterLabel, u"Test Format");
    Copy(info->filterPattern, u"*.tfa;*.tfb;*.tfc");
    Copy(info->plugInName, u"Test Format 1.0");
    Copy(info->author, u"Tests");
    Copy(info->webAddress, u"http://127.0.0.1/");
    // A plug-in's idea of its own path is not the host's.
    Copy(info->libraryPath, u"/tmp/elsewhere/TVQ_Other.so");
    info->canDecode = 1;
#ifdef TEST_NO_ENCODER
    info->canEncode = 0;
#else
    info->canEncode = 1;
#endif
    return 1;
}
#endif

EXPORT int32_t Dll_GetPlugInFiles(char16_t* buffer, int32_t count)
{
    if (!buffer || count <= 0)
        return 0;
    static const char16_t kFiles[] = u"TVQ_TestFmt.so|../escape.so|/etc/passwd|sub/x.so|..|TVQ_TestFmt.dat|";
    int32_t i = 0;
    for (; kFiles[i] && i + 1 < count; ++i)
        buffer[i] = kFiles[i];
    buffer[i] = 0;
    return 1;
}

EXPORT int32_t Dll_GetFormatInfo(const char16_t* path, ImagePlugInFormatInfo* format)
{
    Trace("F");
    if (!path || !format || format->size != kImagePlugInFormatInfoSize)
        return 601;
    Script script;
    if (!ReadScript(path, script))
        return 103;
    if (script.infoResult != 0)
        return script.infoResult;
    // The fields the host writes before the call stay the host's.
    const uint8_t raw = format->rawDecodeJpeg;
    std::memcpy(format, &script.format, sizeof *format);
    format->size = kImagePlugInFormatInfoSize;
    format->rawDecodeJpeg = raw;
    return 0;
}

#ifndef TEST_NO_DECODER
EXPORT int32_t Dll_DecodeFormat(const char16_t* path, ImagePlugInFormatInfo* format, uint8_t* pixels,
                                uint8_t* palette)
{
    Trace("D");
    if (!path || !format || !pixels || !palette || format->size != kImagePlugInFormatInfoSize)
        return 601;
    Script script;
    if (!ReadScript(path, script))
        return 103;
    const uint32_t stride = Stride(format->width, format->bitsPerPixel);
    for (int32_t row = 0; row < format->height; ++row)
    {
        for (uint32_t i = 0; i < stride; ++i)
            pixels[static_cast<size_t>(row) * stride + i] = static_cast<uint8_t>(row * 7 + i * 3 + 1);
    }
    for (int i = 0; i < 256; ++i)
    {
        palette[3 * i] = static_cast<uint8_t>(i);
        palette[3 * i + 1] = static_cast<uint8_t>(255 - i);
        palette[3 * i + 2] = 7;
    }
    // What the host wrote before the call, for the tests to read back from the comment.
    char text[128];
    std::snprintf(text, sizeof text, "exposure=%d frame=%d raw=%d", format->hdrExposure, format->frameInfo,
                  format->rawDecodeJpeg);
    for (size_t i = 0; i < sizeof format->comment / sizeof(char16_t); ++i)
    {
        format->comment[i] = static_cast<unsigned char>(text[i]);
        if (!text[i])
            break;
    }
    return script.decodeResult;
}

EXPORT int32_t Dll_DecodeFormatPreview(const char16_t* path, ImagePlugInFormatInfo* format, uint8_t* pixels,
                                       uint8_t* palette)
{
    Trace("P");
    if (!path || !format || !pixels || !palette)
        return 601;
    const uint32_t stride = Stride(format->previewWidth, format->previewBitsPerPixel);
    std::memset(pixels, 0xAB, static_cast<size_t>(stride) * static_cast<size_t>(format->previewHeight));
    return 0;
}
#endif

#ifndef TEST_NO_ENCODER
// Writes "TOUT", width, height and depth, the 768-byte palette and the rows as given.
EXPORT int32_t Dll_EncodeFormat(const char16_t* path, ImagePlugInFormatInfo* format, uint8_t* pixels,
                                uint8_t* palette, void* reserved)
{
    Trace("E");
    if (!path || !format || !pixels || !palette || reserved || format->size != kImagePlugInFormatInfoSize)
        return 601;
    FILE* file = std::fopen(Narrow(path).c_str(), "wb");
    if (!file)
        return 104;
    const int32_t header[3] = {format->width, format->height, format->bitsPerPixel};
    std::fwrite("TOUT", 1, 4, file);
    std::fwrite(header, sizeof header, 1, file);
    std::fwrite(palette, 1, 768, file);
    std::fwrite(pixels, 1, static_cast<size_t>(Stride(format->width, format->bitsPerPixel)) * format->height,
                file);
    return std::fclose(file) == 0 ? 0 : 104;
}
#endif
