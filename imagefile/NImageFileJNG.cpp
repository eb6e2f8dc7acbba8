#include "imagefile/NImageFileJNG.h"

#include "imagefile/JpegErrorRecord.h"
#include "imagefile/MngIo.h"
#include "imagefile/StdioFile.h"
#include "platform/gdi/PictureLimits.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
constexpr BYTE kJngSignature[4] = {0x8B, 'J', 'N', 'G'};

mng_bool MNG_DECL ProcessHeader(mng_handle handle, mng_uint32 width, mng_uint32 height)
{
    MngIoRecord* record = MngRecordOf(handle);
    const mng_uint8 colourType = mng_get_colortype(handle);
    const int depth = colourType == 8 || colourType == 12 || colourType == 14 ? 32 : 24;
    if (!FitsDecodeLimits(width, height, depth) ||
        !record->target->Create(static_cast<int>(width), static_cast<int>(height), depth, 0xFFFFFF))
    {
        record->result = kImageFileImageCreationFailed;
        return MNG_FALSE;
    }
    mng_set_canvasstyle(handle, depth == 32 ? MNG_CANVAS_BGRA8 : MNG_CANVAS_BGR8);
    return MNG_TRUE;
}

// Line n from the top is the picture's row height - 1 - n: the picture lands upright.
mng_ptr MNG_DECL CanvasLine(mng_handle handle, mng_uint32 line)
{
    NImage& target = *MngRecordOf(handle)->target;
    const int row = target.height - 1 - static_cast<int>(std::min<mng_uint32>(line, target.height - 1));
    return target.Row(row);
}

mng_bool MNG_DECL NoTimer(mng_handle, mng_uint32)
{
    return MNG_TRUE;
}

mng_bool MNG_DECL NoRefresh(mng_handle, mng_uint32, mng_uint32, mng_uint32, mng_uint32)
{
    return MNG_TRUE;
}

// The two JPEG streams of a picture, in blocks of the C allocator.
struct JpegStreams
{
    unsigned char* colour = nullptr;
    unsigned long colourSize = 0;
    unsigned char* alpha = nullptr;
    unsigned long alphaSize = 0;
    ~JpegStreams()
    {
        std::free(colour);
        std::free(alpha);
    }
};

struct EncodeSettings
{
    int quality = 85;
    bool optimize = true;
    bool progressive = false;
    int smoothing = 0;
};

void Configure(jpeg_compress_struct& info, const EncodeSettings& settings)
{
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, settings.quality, TRUE);
    info.smoothing_factor = std::clamp(settings.smoothing, 0, 100);
    info.optimize_coding = settings.optimize ? TRUE : FALSE;
    info.restart_interval = 0;
    info.restart_in_rows = 0;
    info.dct_method = JDCT_ISLOW;
}

// Encodes the picture's colour (and for 32 bits its alpha) into memory. The library's errors come
// back through the record's recovery point; nothing with a destructor lives between it and the
// end of the function. Result kImageFileNoError, kImageFileFormatInitialization or
// kImageFileMemoryAllocationFailed.
NImageFileResult EncodeStreams(const NImage& source, const EncodeSettings& settings, JpegStreams& streams)
{
    const bool hasAlpha = source.bitCount == 32;
    const int width = source.width, height = source.height;
    JpegErrorRecord error;
    PrepareJpegErrorRecord(error, nullptr);
    jpeg_compress_struct colour;
    jpeg_compress_struct alpha;
    std::memset(&colour, 0, sizeof colour);
    std::memset(&alpha, 0, sizeof alpha);
    BYTE* converted = nullptr;
    BYTE* colourRow = nullptr;
    BYTE* alphaRow = nullptr;
    volatile bool colourMade = false, alphaMade = false;
    if (setjmp(error.recovery))
    {
        if (colourMade)
            jpeg_destroy_compress(&colour);
        if (alphaMade)
            jpeg_destroy_compress(&alpha);
        delete[] converted;
        std::free(colourRow);
        std::free(alphaRow);
        return kImageFileFormatInitialization;
    }
    colour.err = &error.manager;
    jpeg_create_compress(&colour);
    colourMade = true;
    jpeg_mem_dest(&colour, &streams.colour, &streams.colourSize);
    colour.image_width = static_cast<JDIMENSION>(width);
    colour.image_height = static_cast<JDIMENSION>(height);
    colour.input_components = 3;
    colour.in_color_space = JCS_EXT_BGR;
    Configure(colour, settings);
    if (settings.progressive)
        jpeg_simple_progression(&colour);
    colour.comp_info[0].h_samp_factor = colour.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c)
        colour.comp_info[c].h_samp_factor = colour.comp_info[c].v_samp_factor = 1;
    if (hasAlpha)
    {
        alpha.err = &error.manager;
        jpeg_create_compress(&alpha);
        alphaMade = true;
        jpeg_mem_dest(&alpha, &streams.alpha, &streams.alphaSize);
        alpha.image_width = static_cast<JDIMENSION>(width);
        alpha.image_height = static_cast<JDIMENSION>(height);
        alpha.input_components = 1;
        alpha.in_color_space = JCS_GRAYSCALE;
        Configure(alpha, settings);
    }
    jpeg_start_compress(&colour, TRUE);
    if (hasAlpha)
        jpeg_start_compress(&alpha, TRUE);
    colourRow = static_cast<BYTE*>(std::malloc(size_t(width) * 3));
    alphaRow = static_cast<BYTE*>(std::malloc(size_t(width)));
    if (!colourRow || !alphaRow)
    {
        jpeg_destroy_compress(&colour);
        if (alphaMade)
            jpeg_destroy_compress(&alpha);
        std::free(colourRow);
        std::free(alphaRow);
        return kImageFileMemoryAllocationFailed;
    }
    for (int r = 0; r < height; ++r)
    {
        const int row = height - 1 - r;
        const BYTE* pixels = nullptr;
        if (source.bitCount == 32 || source.bitCount == 24)
            pixels = source.Row(row);
        else
        {
            delete[] converted;
            converted = source.CopyRowAs(24, row);
            pixels = converted;
        }
        if (!pixels)
            longjmp(error.recovery, 1);
        if (hasAlpha)
            for (int x = 0; x < width; ++x)
            {
                std::memcpy(colourRow + 3 * x, pixels + 4 * x, 3);
                alphaRow[x] = pixels[4 * x + 3];
            }
        else
            std::memcpy(colourRow, pixels, size_t(width) * 3);
        JSAMPROW line = colourRow;
        jpeg_write_scanlines(&colour, &line, 1);
        if (hasAlpha)
        {
            JSAMPROW alphaLine = alphaRow;
            jpeg_write_scanlines(&alpha, &alphaLine, 1);
        }
    }
    jpeg_finish_compress(&colour);
    jpeg_destroy_compress(&colour);
    colourMade = false;
    if (hasAlpha)
    {
        jpeg_finish_compress(&alpha);
        jpeg_destroy_compress(&alpha);
        alphaMade = false;
    }
    delete[] converted;
    std::free(colourRow);
    std::free(alphaRow);
    return kImageFileNoError;
}

// The next piece of a stream: all that is left when twice the rest is below three pieces.
size_t NextPiece(size_t rest, size_t piece)
{
    return 2 * rest < 3 * piece ? rest : piece;
}
} // namespace

NImageFileType NImageFileJNG::GetFileType() const
{
    return kFileTypeJNG;
}

NImageFileResult NImageFileJNG::SaveFrom(const WCHAR* path, NImageFile* source)
{
    return SaveFromSource(path, source);
}

NImageFileResult NImageFileJNG::Load(const WCHAR* path, bool, bool, NImage* target)
{
    fileName = path ? path : u"";
    StdioFile file = OpenStdioFile(path, "rb");
    if (!file)
        return kImageFileFailedOpenRead;
    BYTE head[10];
    const size_t got = std::fread(head, 1, sizeof head, file.get());
    if (got < 4 || std::memcmp(head, kJngSignature, 4) != 0)
        return kImageFileFormatWrongId;
    std::fseek(file.get(), 0, SEEK_SET);
    return LoadFromStream(file.get(), target);
}

NImageFileResult NImageFileJNG::LoadFromMemory(const BYTE* data, size_t size, NImage* target)
{
    if (!data || size < 4 || std::memcmp(data, kJngSignature, 4) != 0)
        return kImageFileFormatWrongId;
    StdioFile file(fmemopen(const_cast<BYTE*>(data), size, "rb"));
    if (!file)
        return kImageFileFailedOpenRead;
    return LoadFromStream(file.get(), target);
}

NImageFileResult NImageFileJNG::LoadFromStream(FILE* file, NImage* target)
{
    auto record = std::make_unique<MngIoRecord>();
    record->owner = this;
    record->file = file;
    record->target = target ? target : &image;
    MngHandle handle(record.get());
    if (!handle)
        return kImageFileFormatInitialization;
    SetMngDisplay(handle.get(), loadOptions.backgroundColor, ProcessHeader, CanvasLine, MngTickCount);
    mng_setcb_settimer(handle.get(), NoTimer);
    mng_setcb_refresh(handle.get(), NoRefresh);
    const mng_retcode rc = mng_readdisplay(handle.get());
    NImageFileResult result = record->result;
    if (result == kImageFileNoError && rc != MNG_NOERROR && rc != MNG_NEEDTIMERWAIT)
        result = kImageFileImageDecodeFailed;
    const long position = std::ftell(file);
    bytesRead = position > 0 ? static_cast<uint64_t>(position) : 0;
    handle.Release();
    const NImage& out = *record->target;
    if (!out.valid && result == kImageFileNoError)
        result = kImageFileImageDecodeFailed;
    originalWidth = out.valid ? out.width : 0;
    originalHeight = out.valid ? out.height : 0;
    return result;
}

NImageFileResult NImageFileJNG::Save(const WCHAR* path, NImage* picture, NImageMetadata*)
{
    const NImage& source = picture ? *picture : image;
    if (!source.valid || !source.pixels || source.width < 1 || source.height < 1)
        return kImageFileImageNotValid;
    // JPEG's sides end at 65500 pixels.
    if (source.width > 65500 || source.height > 65500)
        return kImageFileImageEncodeFailed;
    EncodeSettings settings;
    settings.quality = std::clamp(saveOptions.jngQuality, 1, 100);
    settings.optimize = saveOptions.jngOptimize != 0;
    settings.progressive = saveOptions.jngProgressive == 1;
    settings.smoothing = static_cast<int>(saveOptions.jngSmoothing * 100);
    JpegStreams streams;
    if (const NImageFileResult encoded = EncodeStreams(source, settings, streams))
        return encoded;
    const bool hasAlpha = source.bitCount == 32;

    auto record = std::make_unique<MngIoRecord>();
    record->path = path ? path : u"";
    record->owner = this;
    MngHandle handle(record.get());
    if (!handle)
        return kImageFileFormatInitialization;
    SetMngWriteCallbacks(handle.get());
    if (mng_create(handle.get()) != MNG_NOERROR)
        return kImageFileFormatInitialization;
    if (mng_putchunk_jhdr(handle.get(), static_cast<mng_uint32>(source.width), static_cast<mng_uint32>(source.height),
                          hasAlpha ? 14 : 10, 8, 8, settings.progressive ? 8 : 0, hasAlpha ? 8 : 0,
                          hasAlpha ? 8 : 0, 0, 0) != MNG_NOERROR)
        return kImageFileImageEncodeFailed;

    const size_t d = streams.colourSize, a = hasAlpha ? streams.alphaSize : 0;
    const size_t colourPiece = std::max<size_t>(1, settings.progressive ? d / 35 : d / 10);
    const size_t alphaPiece =
        std::max<size_t>(1, settings.progressive ? std::max((d / 35) * 5, a / 7) : std::max(d / 10, a / 10));
    size_t colourDone = 0, alphaDone = 0;
    while (colourDone < d || alphaDone < a)
    {
        if (alphaDone < a)
        {
            const size_t n = NextPiece(a - alphaDone, alphaPiece);
            if (mng_putchunk_jdaa(handle.get(), static_cast<mng_uint32>(n), streams.alpha + alphaDone) != MNG_NOERROR)
                return kImageFileImageEncodeFailed;
            alphaDone += n;
        }
        if (colourDone < d)
        {
            const size_t n = NextPiece(d - colourDone, colourPiece);
            if (mng_putchunk_jdat(handle.get(), static_cast<mng_uint32>(n), streams.colour + colourDone) !=
                MNG_NOERROR)
                return kImageFileImageEncodeFailed;
            colourDone += n;
        }
    }
    if (mng_putchunk_iend(handle.get()) != MNG_NOERROR)
        return kImageFileError;
    if (record->path.IsEmpty())
        return kImageFileFailedOpenWrite;
    return WriteMngGraphic(handle.get(), *record);
}
