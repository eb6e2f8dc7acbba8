/*
 * Reads still and animated WebP files into bottom-up BGR or BGRA pictures and writes single
 * pictures back, using libwebp's decode, demux, encode and mux interfaces. Loading from a path
 * reads the whole file and hands it to the memory loader, which first walks the container for
 * flags, canvas size, frame count and metadata, then takes a still or an animated route. Saving
 * flips the rows, encodes them, wraps the result in a mux together with EXIF and XMP, and writes
 * the assembled bytes. Size limits are tested before pixels are decoded or encoded, and small
 * owner structs release the library's memory on every return path.
 */
#include "imagefile/NImageFileWEBP.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NExifBlock.h"

#include "base/NFile.h"
#include "imagefile/ContentTests.h"
#include "imagefile/StdioFile.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/Utf.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr char kWebpWriterSoftware[] = "NImageFileWEBP 1.1.0";

struct DemuxDeleter
{
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
struct AnimDecoderDeleter
{
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
struct MuxDeleter
{
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
// Owns the buffer an encoder allocates through its output pointer. That memory must go back
// through WebPFree, and copying is disabled because two owners would free it twice.
struct WebPBytes
{
    uint8_t* bytes = nullptr;
    size_t size = 0;
    WebPBytes() = default;
    WebPBytes(const WebPBytes&) = delete;
    WebPBytes& operator=(const WebPBytes&) = delete;
    ~WebPBytes() { WebPFree(bytes); }
};
// Owns the assembled file. The constructor clears the data first, so the destructor has something
// valid to clear even when assembling fails or is never reached.
struct MuxData
{
    WebPData data;
    MuxData() { WebPDataInit(&data); }
    MuxData(const MuxData&) = delete;
    MuxData& operator=(const MuxData&) = delete;
    ~MuxData() { WebPDataClear(&data); }
};
// Borrows the decoder's output buffer and frees its pixels at scope end; the config that holds the
// buffer has to outlive it.
struct DecoderOutput
{
    WebPDecBuffer* buffer;
    ~DecoderOutput() { WebPFreeDecBuffer(buffer); }
};

// Copies the first EXIF and the first XMP chunk into the metadata. A chunk is looked up only when
// the container's flag announces it, and every successful lookup is paired with a release of its
// iterator.
void ReadMetadataChunks(WebPDemuxer* demuxer, uint32_t flags, NImageMetadata& metadata)
{
    WebPChunkIterator chunk;
    if ((flags & EXIF_FLAG) && WebPDemuxGetChunk(demuxer, "EXIF", 1, &chunk))
    {
        // The upper bound keeps the chunk size plus a prefix of up to 16 bytes within 32 bits,
        // since the length is cast to unsigned below.
        if (chunk.chunk.size > 0 && chunk.chunk.size < 0xFFFFFFF0u)
        {
            // The chunk is tried with the prefix put in front, and only when that fails to load is
            // it tried as it stands, which covers files whose chunk already carries the prefix.
            std::vector<BYTE> prefixed(kExifPrefix, kExifPrefix + sizeof kExifPrefix);
            prefixed.insert(prefixed.end(), chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
            if (!metadata.exif.LoadFromBytes(prefixed.data(), static_cast<unsigned>(prefixed.size())))
                metadata.exif.LoadFromBytes(chunk.chunk.bytes, static_cast<unsigned>(chunk.chunk.size));
        }
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    if ((flags & XMP_FLAG) && WebPDemuxGetChunk(demuxer, "XMP ", 1, &chunk))
    {
        if (chunk.chunk.size > 0)
        {
            const char* text = reinterpret_cast<const char*>(chunk.chunk.bytes);
            // Text ends at the first NUL or at the chunk's end, whichever comes first, because the
            // chunk need not be terminated.
            metadata.xmp.assign(text, strnlen(text, chunk.chunk.size));
        }
        WebPDemuxReleaseChunkIterator(&chunk);
    }
}

// The metadata's EXIF block made ready for writing (see Save) and serialised without the APP1
// prefix; false when there is nothing to write.
bool BuildSavedExif(NExifBlock& exif, const NImage& image, std::vector<BYTE>& bytes)
{
    const std::string make = WriterMakeText("Tolib");
    // A result no longer than the prefix holds no data of its own. The length test also comes
    // before the comparison below, which reads a full prefix.
    if (!exif.PrepareForSave(image, make.c_str(), kWebpWriterSoftware) || !exif.SaveToBytes(bytes) ||
        bytes.size() <= sizeof kExifPrefix)
        return false;
    if (std::memcmp(bytes.data(), kExifPrefix, sizeof kExifPrefix) == 0)
        bytes.erase(bytes.begin(), bytes.begin() + sizeof kExifPrefix);
    return true;
}

// Sizes are judged at 32 bits per pixel, whatever depth the picture ends up with.
bool TooLarge(uint64_t width, uint64_t height)
{
    return !FitsDecodeLimits(static_cast<int64_t>(width), static_cast<int64_t>(height), 32);
}
} // namespace

NImageFileType NImageFileWEBP::GetFileType() const
{
    return kFileTypeWEBP;
}

// Follows what was loaded rather than what the file holds: an animated file read as a thumbnail or
// first frame only answers false.
bool NImageFileWEBP::IsAnimation() const
{
    return multiPage != 0;
}

NImageFileResult NImageFileWEBP::SaveFrom(const WCHAR* path, NImageFile* source)
{
    return SaveFromSource(path, source);
}

NImageFileResult NImageFileWEBP::Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target)
{
    fileName = path ? path : u"";
    std::vector<BYTE> bytes;
    if (const NImageFileResult read = ReadImageFileBytes(path, nullptr, bytes); read != kImageFileNoError)
        return read;
    return LoadFromMemory(bytes.data(), bytes.size(), thumbnail, firstFrameOnly, target);
}

// Pixels go to the target when one is given, but metadata, page count, delays and original size
// are always stored in this object. The data is read in place, so it must stay valid until the
// call returns.
NImageFileResult NImageFileWEBP::LoadFromMemory(const BYTE* data, size_t size, bool thumbnail,
                                                bool firstFrameOnly, NImage* target)
{
    bytesRead = size;
    if (!data || size < 16 || !IsWebpData(data, 0, size))
        return kImageFileFormatWrongId;

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return kImageFileFormatInitialization;
    const WebPData whole = {data, size};
    uint32_t flags = 0;
    uint64_t canvasWidth = 0;
    uint64_t canvasHeight = 0;
    uint32_t framesFound = 0;
    {
        std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer(WebPDemux(&whole));
        if (!demuxer)
            return kImageFileFormatInitialization;
        flags = WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS);
        canvasWidth = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
        canvasHeight = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
        framesFound = WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT);
        ReadMetadataChunks(demuxer.get(), flags, metadata);
    }
    NImage& out = target ? *target : image;
    animated = (flags & ANIMATION_FLAG) ? 1 : 0;

    if (!animated)
    {
        if (WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK)
            return kImageFileImageDecodeFailed;
        if (TooLarge(config.input.width, config.input.height))
            return kImageFileFormatSubfeatureNotSupported;
        // Either source is enough: the container's flag or the bitstream's own features. With
        // alpha the picture gets 32 bits, otherwise 24.
        const bool alpha = (flags & ALPHA_FLAG) || config.input.has_alpha;
        config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
        if (WebPDecode(data, size, &config) != VP8_STATUS_OK)
        {
            WebPFreeDecBuffer(&config.output);
            return kImageFileImageDecodeFailed;
        }
        DecoderOutput release{&config.output};
        const int width = config.output.width;
        const int height = config.output.height;
        if (!out.Create(width, height, alpha ? 32 : 24, 0))
            return kImageFileImageCreationFailed;
        const WebPRGBABuffer& rgba = config.output.u.RGBA;
        const size_t rowBytes = static_cast<size_t>(width) * (alpha ? 4 : 3);
        // The decoder delivers rows top-down, so row 0 of a picture 100 high goes to Row(99). Rows
        // are copied singly because the two strides may differ.
        for (int y = 0; y < height; ++y)
            std::memcpy(out.Row(height - 1 - y), rgba.rgba + static_cast<ptrdiff_t>(y) * rgba.stride,
                        rowBytes);
        originalWidth = width;
        originalHeight = height;
        return kImageFileNoError;
    }

    // The strip holds the frames the file has; the animation decoder keeps two canvases of its own
    // (the frame being composed and the one before it). All of it stays within the picture limit,
    // checked before the decoder allocates anything.
    const uint32_t wanted = (thumbnail || firstFrameOnly || framesFound == 0) ? 1 : framesFound;
    // Computed in 64 bits so the product cannot wrap. Ten frames of 500 rows count as 500 x 12 =
    // 6000 rows.
    if (TooLarge(canvasWidth, canvasHeight * (uint64_t(wanted) + 2)))
        return kImageFileFormatSubfeatureNotSupported;
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return kImageFileFormatInitialization;
    // BGRA straight away: the rows need no channel swap afterwards.
    options.color_mode = MODE_BGRA;
    options.use_threads = 1;
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&whole, &options));
    if (!decoder)
        return kImageFileFormatInitialization;
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info))
        return kImageFileFormatInitialization;
    multiPage = animated = 1;
    // Never more than the number of frames the limit was checked for, and at least one.
    uint32_t frames = std::min(wanted, std::max<uint32_t>(info.frame_count, 1));
    if (thumbnail || firstFrameOnly)
        multiPage = animated = 0;
    // The limit was checked with the demuxer's canvas size, so a decoder that reports another size
    // is refused before the strip is allocated.
    if (info.canvas_width != canvasWidth || info.canvas_height != canvasHeight)
        return kImageFileFormatInitialization;
    const int width = static_cast<int>(info.canvas_width);
    const int frameHeight = static_cast<int>(info.canvas_height);
    if (!out.Create(width, frameHeight * static_cast<int>(frames), 32, info.bgcolor & 0xFFFFFF))
        return kImageFileImageCreationFailed;
    out.FillChannel(4, 255);

    // Frame i lies in memory rows i x canvas height onwards, bottom-up like the whole picture.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    int previous = 0;
    uint32_t index = 0;
    while (index < frames && WebPAnimDecoderHasMoreFrames(decoder.get()))
    {
        uint8_t* frame = nullptr;
        int timestamp = 0;
        // The frame belongs to the decoder and is overwritten by the next call, hence the copy
        // below. A failed frame ends the loop and keeps those already copied.
        if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || !frame)
            break;
        BYTE* base = out.pixels + static_cast<size_t>(index) * frameHeight * out.stride;
        for (int y = 0; y < frameHeight; ++y)
            std::memcpy(base + static_cast<size_t>(frameHeight - 1 - y) * out.stride, frame + y * rowBytes,
                        rowBytes);
        // Timestamps mark the end of each frame in milliseconds, counted from the start, so the
        // delay is the difference: 100, 250, 300 gives 100, 150, 50.
        frameDelays.push_back(static_cast<uint16_t>(timestamp - previous));
        previous = timestamp;
        ++index;
    }
    originalWidth = width;
    originalHeight = frameHeight * static_cast<int>(frames);
    pageCount = frames;
    page = 0;
    // Lowered only after the strip is filled, so the picture shows frame 0 while the pixels still
    // hold all frames. With three frames of 200 rows, originalHeight is 600 and height 200.
    out.height = frameHeight;
    return kImageFileNoError;
}

// Writes one still picture, taking the object's own image and metadata where the arguments are
// null. The metadata's EXIF block is handed over for modification, so a caller's block may change.
NImageFileResult NImageFileWEBP::Save(const WCHAR* path, NImage* picture, NImageMetadata* meta)
{
    NImage& source = picture ? *picture : image;
    if (!source.valid || !source.pixels)
        return kImageFileImageNotValid;
    NImageMetadata& data = meta ? *meta : metadata;

    NImage converted;
    const NImage* input = &source;
    // The encoders below take 24 or 32 bits only; other depths are converted in a copy.
    if (source.bitCount != 24 && source.bitCount != 32)
    {
        if (!converted.CopyFrom(source) || !converted.ConvertBitDepth(24, 0))
            return kImageFileFormatInitialization;
        input = &converted;
    }
    if (TooLarge(input->width, input->height))
        return kImageFileImageEncodeFailed;

    // The encoders want top-down rows; a copy leaves the caller's picture untouched.
    const int channels = input->bitCount / 8;
    // Rows are packed without padding: 10 pixels at 24 bits take 30 bytes.
    const size_t rowBytes = static_cast<size_t>(input->width) * channels;
    std::vector<BYTE> rows(rowBytes * input->height);
    for (int y = 0; y < input->height; ++y)
        std::memcpy(rows.data() + y * rowBytes, input->Row(input->height - 1 - y), rowBytes);

    // Quality matters to the lossy encoders only.
    const bool lossless = saveOptions.webpLossless != 0;
    const float quality = static_cast<float>(saveOptions.webpQuality);
    const int stride = static_cast<int>(rowBytes);
    WebPBytes encoded;
    if (channels == 4)
        encoded.size =
            lossless
                ? WebPEncodeLosslessBGRA(rows.data(), input->width, input->height, stride, &encoded.bytes)
                : WebPEncodeBGRA(rows.data(), input->width, input->height, stride, quality, &encoded.bytes);
    else
        encoded.size =
            lossless
                ? WebPEncodeLosslessBGR(rows.data(), input->width, input->height, stride, &encoded.bytes)
                : WebPEncodeBGR(rows.data(), input->width, input->height, stride, quality, &encoded.bytes);
    if (!encoded.bytes || encoded.size == 0)
        return kImageFileImageEncodeFailed;

    std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
    if (!mux)
        return kImageFileImageEncodeFailed;
    const WebPData picturePart = {encoded.bytes, encoded.size};
    // The last argument 0 makes the mux refer to the encoded bytes instead of copying them, so
    // they must outlive it; being declared earlier, they are destroyed later.
    if (WebPMuxSetImage(mux.get(), &picturePart, 0) != WEBP_MUX_OK)
        return kImageFileImageEncodeFailed;

    std::vector<BYTE> exifBytes;
    if (BuildSavedExif(data.exif, source, exifBytes))
    {
        const WebPData chunk = {exifBytes.data(), exifBytes.size()};
        if (WebPMuxSetChunk(mux.get(), "EXIF", &chunk, 1) != WEBP_MUX_OK)
            return kImageFileImageEncodeFailed;
    }
    // Texts of 10 bytes or fewer are left out.
    if (data.xmp.size() > 10)
    {
        const WebPData chunk = {reinterpret_cast<const uint8_t*>(data.xmp.data()), data.xmp.size()};
        if (WebPMuxSetChunk(mux.get(), "XMP ", &chunk, 1) != WEBP_MUX_OK)
            return kImageFileImageEncodeFailed;
    }
    MuxData assembled;
    if (WebPMuxAssemble(mux.get(), &assembled.data) != WEBP_MUX_OK || !assembled.data.bytes)
        return kImageFileImageEncodeFailed;
    // The path is tested last, so a null or empty one is reported only after encoding has
    // succeeded.
    if (!path || !*path || !NFile::SaveFileSafely(path, assembled.data.bytes, assembled.data.size))
        return kImageFileFailedOpenWrite;
    return kImageFileNoError;
}
