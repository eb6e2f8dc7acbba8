/*
 * Reads and writes JPEG XL through libjxl, with EXIF and XMP kept in container boxes. A load reads
 * the whole file into memory, runs the decoder's event loop into the target picture, then turns
 * the rows into the picture's own layout and walks the same bytes again for the metadata boxes. A
 * save works the other way round on a copy and gathers the encoded bytes in memory before touching
 * the disk. The last part catches libjxl's messages to standard error and sends them to the log.
 */
#include "imagefile/NImageFileJXL.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NExifBlock.h"

#include "base/NFile.h"
#include "base/NLogMessage.h"
#include "imagefile/ContentTests.h"
#include "imagefile/ShellPropertyStore.h"
#include "imagefile/StdioFile.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/Utf.h"

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/resizable_parallel_runner.h>
#include <jxl/thread_parallel_runner.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr char kJxlWriterSoftware[] = "NImageFileJXL 1.0.0";
// The big-endian offset of the TIFF header within the written EXIF box's payload, which starts
// with the APP1 prefix.
constexpr BYTE kExifBoxOffset[4] = {0, 0, 0, 6};
// The buffer for a box grows by this much whenever the decoder fills it.
constexpr size_t kBoxStep = 65536;
// A metadata box is never larger than this: a small compressed box cannot make us hold gigabytes.
constexpr size_t kMaxBoxBytes = size_t(64) << 20;

// With these deleters the many early returns below release the libjxl objects without any cleanup
// code.
struct JxlDecoderDeleter
{
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
struct EncoderDeleter
{
    void operator()(JxlEncoder* encoder) const { JxlEncoderDestroy(encoder); }
};
struct ResizableRunnerDeleter
{
    void operator()(void* runner) const { JxlResizableParallelRunnerDestroy(runner); }
};
struct ThreadRunnerDeleter
{
    void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};
using Decoder = std::unique_ptr<JxlDecoder, JxlDecoderDeleter>;

// 8-bit samples, rows padded to 4 bytes as a DIB's are, top row first.
JxlPixelFormat PixelFormat(bool alpha)
{
    // A row of 5 pixels takes 15 bytes padded to 16 without alpha, and 20 bytes with it.
    return {alpha ? 4u : 3u, JXL_TYPE_UINT8, JXL_LITTLE_ENDIAN, 4};
}

// SetupFailed is kept apart from Missing because ReadJxlExif reports the two with different
// results; FindJxlBox treats them alike.
enum class BoxSearch
{
    Found,
    Missing,   // no such box, or the decoder failed before it was complete
    SetupFailed
};

// The box loop over the whole file: libjxl 0.7 has no box-complete event, so a box is complete at
// the next box event or at the end of the file.
BoxSearch SearchJxlBox(const BYTE* data, size_t size, std::vector<BYTE>& box, const char* type)
{
    box.clear();
    Decoder decoder(JxlDecoderCreate(nullptr));
    // Only box events are asked for, so the search decodes no pixels.
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BOX) != JXL_DEC_SUCCESS)
        return BoxSearch::SetupFailed;
    // A libjxl built without Brotli refuses this. Box types are then read as stored, so a
    // compressed box shows its wrapper type, does not match and counts as missing.
    const bool decompressed = JxlDecoderSetDecompressBoxes(decoder.get(), JXL_TRUE) == JXL_DEC_SUCCESS;
    if (JxlDecoderSetInput(decoder.get(), data, size) != JXL_DEC_SUCCESS)
        return BoxSearch::SetupFailed;
    // Tells the decoder that no more bytes will follow, which it needs to report the end of the
    // file as success.
    JxlDecoderCloseInput(decoder.get());

    bool collecting = false;
    size_t filled = 0; // bytes of box handed out before the current buffer
    // Takes the buffer back from the decoder and cuts off its unused tail. It must run before box
    // is resized, since resizing can move the memory the decoder writes to. With filled at 65536,
    // a size of 131072 and 60000 unused, 71072 bytes remain; the min keeps the cut out of the
    // earlier bytes.
    auto takeBack = [&]() {
        const size_t unused = JxlDecoderReleaseBoxBuffer(decoder.get());
        box.resize(box.size() - std::min(unused, box.size() - filled));
    };
    for (;;)
    {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_BOX && !collecting)
        {
            JxlBoxType boxType;
            if (JxlDecoderGetBoxType(decoder.get(), boxType, decompressed ? JXL_TRUE : JXL_FALSE) !=
                JXL_DEC_SUCCESS)
                return BoxSearch::Missing;
            // Compares exactly four bytes, so type needs at least four characters. A box that does
            // not match gets no buffer and its content is passed over.
            if (std::memcmp(boxType, type, 4) != 0)
                continue;
            box.resize(kBoxStep);
            filled = 0;
            if (JxlDecoderSetBoxBuffer(decoder.get(), box.data(), box.size()) != JXL_DEC_SUCCESS)
                return BoxSearch::Missing;
            collecting = true;
        }
        else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT && collecting)
        {
            takeBack();
            // The box may reach 64 MiB exactly, which is 1024 steps; a request for more than that
            // ends the search.
            if (box.size() + kBoxStep > kMaxBoxBytes)
                return BoxSearch::Missing;
            filled = box.size();
            box.resize(box.size() + kBoxStep);
            // Only the new tail is handed out; the bytes before filled are already final.
            if (JxlDecoderSetBoxBuffer(decoder.get(), box.data() + filled, box.size() - filled) !=
                JXL_DEC_SUCCESS)
                return BoxSearch::Missing;
        }
        else if ((status == JXL_DEC_BOX || status == JXL_DEC_SUCCESS) && collecting)
        {
            // The first box of the type ends the search, so a later one of the same type is not
            // looked at.
            takeBack();
            return BoxSearch::Found;
        }
        else
        {
            // Covers the end of the file without a match, a decoder error and input that stops
            // inside a box.
            box.clear();
            return BoxSearch::Missing;
        }
    }
}

// The EXIF box's payload follows a 4-byte offset field; writers store it with or without the APP1
// prefix, so both forms are tried. False when neither loads.
bool LoadExifBox(NExifBlock& exif, const std::vector<BYTE>& box)
{
    // With four bytes or fewer there is an offset field at most and no EXIF data behind it.
    if (box.size() <= 4)
        return false;
    std::vector<BYTE> prefixed(kExifPrefix, kExifPrefix + sizeof kExifPrefix);
    // The offset's value is not used: the payload is taken from right behind the field. This first
    // try supplies the prefix for a payload stored without it; the second passes on one that
    // brings its own.
    prefixed.insert(prefixed.end(), box.begin() + 4, box.end());
    if (exif.LoadFromBytes(prefixed.data(), static_cast<unsigned>(prefixed.size())))
        return true;
    if (exif.LoadFromBytes(box.data() + 4, static_cast<unsigned>(box.size() - 4)))
        return true;
    WriteNLogMessage(u"Failed loading exif data in jpgxl.");
    return false;
}

// libjxl's mapping of a quality (0 to 100, as cjxl's -q) to a Butteraugli distance.
float DistanceFromQuality(int quality)
{
    const float q = static_cast<float>(std::clamp(quality, 0, 100));
    // Exactly 0 is needed here, where the linear formula would give 0.1: Save turns on lossless
    // coding only for a distance of 0.
    if (q >= 100)
        return 0.0f;
    if (q >= 30)
        return 0.1f + (100 - q) * 0.09f;
    return 53.0f / 3000.0f * q * q - 23.0f / 20.0f * q + 25.0f;
}

// The metadata's EXIF block made ready for writing and serialised with its APP1 prefix; false
// when there is nothing to write.
bool BuildSavedExif(NExifBlock& exif, const NImage& image, std::vector<BYTE>& bytes)
{
    const std::string make = WriterMakeText("Tolib");
    // PrepareForSave works on the block passed in, not on a copy, and must come before the bytes
    // are made.
    return exif.PrepareForSave(image, make.c_str(), kJxlWriterSoftware) && exif.SaveToBytes(bytes) &&
           !bytes.empty();
}

bool ReadJxlShellProperties(const WCHAR* path, ShellPropertyStore& store)
{
    NImageMetadata metadata;
    // The test of present is needed because ReadJxlExif also succeeds when the box was found but
    // its content did not load.
    return ReadJxlExif(path, &metadata) == kImageFileNoError && metadata.exif.present &&
           ShellPropertiesFromExif(metadata.exif, store);
}
} // namespace

// Use box only when this returns true: a search that fails midway can leave partial bytes in it. A
// box that is found can still be empty.
bool FindJxlBox(const BYTE* data, size_t size, std::vector<BYTE>& box, const char* type)
{
    return data && type && SearchJxlBox(data, size, box, type) == BoxSearch::Found;
}

// Walks the data once for each of the two boxes. A box that is missing or empty leaves its part of
// the metadata as it was.
void ReadJxlMetadata(NImageMetadata& metadata, const BYTE* data, size_t size)
{
    std::vector<BYTE> box;
    if (FindJxlBox(data, size, box, "Exif") && !box.empty())
        LoadExifBox(metadata.exif, box);
    if (FindJxlBox(data, size, box, "xml ") && !box.empty())
    {
        const char* text = reinterpret_cast<const char*>(box.data());
        // The box need not end in a NUL, so its size bounds the scan; if there is a NUL, the text
        // stops there and padding behind it is dropped.
        metadata.xmp.assign(text, strnlen(text, box.size()));
    }
}

// Gets the EXIF block without decoding the picture. A file without an EXIF box gives
// kImageFileImageDecodeFailed.
NImageFileResult ReadJxlExif(const WCHAR* path, NImageMetadata* metadata)
{
    if (!path || !metadata)
        return kImageFileNotFound;
    std::vector<BYTE> bytes;
    if (const NImageFileResult read = ReadImageFileBytes(path, IsJxlData, bytes); read != kImageFileNoError)
        return read;
    std::vector<BYTE> box;
    switch (SearchJxlBox(bytes.data(), bytes.size(), box, "Exif"))
    {
    case BoxSearch::SetupFailed:
        return kImageFileFormatInitialization;
    case BoxSearch::Missing:
        return kImageFileImageDecodeFailed;
    case BoxSearch::Found:
        break;
    }
    // An empty box, or one that does not load, is still no error; callers must look at
    // exif.present.
    if (!box.empty())
        LoadExifBox(metadata->exif, box);
    return kImageFileNoError;
}

NImageFileType NImageFileJXL::GetFileType() const
{
    return kFileTypeJXL;
}

NImageFileResult NImageFileJXL::SaveFrom(const WCHAR* path, NImageFile* source)
{
    return SaveFromSource(path, source);
}

// The leading :: in the body is needed: the member has the same name and would hide the free
// function.
void NImageFileJXL::RegisterShellPropertyReader()
{
    ::RegisterShellPropertyReader(kFileTypeJXL, ReadJxlShellProperties);
}

// The thumbnail and first-frame flags are ignored, so the whole file is decoded whatever they say.
// fileName is set before reading and so changes even when the load fails.
NImageFileResult NImageFileJXL::Load(const WCHAR* path, bool, bool, NImage* target)
{
    fileName = path ? path : u"";
    std::vector<BYTE> bytes;
    if (const NImageFileResult read = ReadImageFileBytes(path, IsJxlData, bytes); read != kImageFileNoError)
        return read;
    return LoadFromMemory(bytes.data(), bytes.size(), target);
}

// The decoder reads straight from data, and the metadata search goes over it again, so the bytes
// must stay valid and unchanged throughout the call.
NImageFileResult NImageFileJXL::LoadFromMemory(const BYTE* data, size_t size, NImage* target)
{
    // The signature check sees what the first 32 bytes of a file show.
    if (!data || !IsJxlData(data, 0, std::min<size_t>(size, 32)))
        return kImageFileFormatWrongId;
    bytesRead = size;

    // Declared before the decoder so that it is destroyed after it: the decoder holds a pointer to
    // the runner.
    const std::unique_ptr<void, ResizableRunnerDeleter> runner(JxlResizableParallelRunnerCreate(nullptr));
    Decoder decoder(JxlDecoderCreate(nullptr));
    if (!runner || !decoder ||
        JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                                     JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(decoder.get(), JxlResizableParallelRunner, runner.get()) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), data, size) != JXL_DEC_SUCCESS)
        return kImageFileFormatInitialization;
    JxlDecoderCloseInput(decoder.get());

    NImage& out = target ? *target : image;
    bool alpha = false;
    // Makes the first frame create the picture even when the target already has the right size,
    // since its bit depth may differ.
    bool created = false;
    uint32_t width = 0;
    uint32_t height = 0;
    for (;;)
    {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        switch (status)
        {
        case JXL_DEC_BASIC_INFO:
        {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                return kImageFileImageDecodeConfiguration;
            // Settles both the decoder's pixel format and the depth of the picture, 32 bits or 24;
            // the two must agree.
            alpha = info.num_extra_channels > 0 && info.alpha_bits > 0;
            width = info.xsize;
            height = info.ysize;
            // Refused before the decoder allocates its frame buffers.
            if (!FitsDecodeLimits(width, height, alpha ? 32 : 24))
                return kImageFileFormatSubfeatureNotSupported;
            // The thread count depends on the picture's size, which is first known here.
            JxlResizableParallelRunnerSetThreads(runner.get(),
                                                 JxlResizableParallelRunnerSuggestThreads(width, height));
            break;
        }
        case JXL_DEC_COLOR_ENCODING:
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
        {
            const JxlPixelFormat format = PixelFormat(alpha);
            size_t needed = 0;
            if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &needed) != JXL_DEC_SUCCESS)
                return kImageFileMemoryAllocationFailed;
            // The frames of an animation come one after the other into the same picture.
            if (!created || out.width != static_cast<int>(width) || out.height != static_cast<int>(height))
            {
                if (!out.Create(static_cast<int>(width), static_cast<int>(height), alpha ? 32 : 24, 0))
                    return kImageFileImageCreationFailed;
                created = true;
            }
            // The decoder writes straight into the picture's memory, so the space there is checked
            // against what it asks for.
            const size_t available = static_cast<size_t>(out.stride) * static_cast<size_t>(out.height);
            if (available < needed)
                return kImageFileMemoryInsufficient;
            if (JxlDecoderSetImageOutBuffer(decoder.get(), &format, out.pixels, available) != JXL_DEC_SUCCESS)
                return kImageFileImageDecodeConfiguration;
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            // A frame is complete, but more may follow. The loop runs on to JXL_DEC_SUCCESS, so of
            // an animation the last frame is what stays.
            break;
        case JXL_DEC_NEED_MORE_INPUT:
            // All input was handed over at the start, so a request for more means that the data
            // ends too soon.
            return kImageFileImageDecodeConfiguration;
        case JXL_DEC_SUCCESS:
        {
            // The decoder can finish without having asked for an image buffer, and then there is
            // no picture to return.
            if (!created)
                return kImageFileImageNotValid;
            // The decoder wrote top-down red-green-blue rows, while the picture keeps them
            // bottom-up in blue-green-red. Both turns are made once, after the last frame; a load
            // that fails earlier leaves the rows unturned.
            out.FlipVertical();
            out.SwapRedBlue();
            ReadJxlMetadata(metadata, data, size);
            int orientation = 0;
            if (loadOptions.autoRotate && metadata.exif.present &&
                metadata.exif.GetTagInt(0, 0x0112, orientation))
                out.ApplyExifOrientation(orientation);
            // Taken after any rotation, so they give the size of the picture as it is handed out.
            originalWidth = out.width;
            originalHeight = out.height;
            return kImageFileNoError;
        }
        default:
            return kImageFileImageDecodeFailed;
        }
    }
}

// A null picture or null metadata means the object's own. The steps follow libjxl's order: basic
// info and colour, then boxes, then the frame, then closing the input, then output.
NImageFileResult NImageFileJXL::Save(const WCHAR* path, NImage* picture, NImageMetadata* meta)
{
    NImage& source = picture ? *picture : image;
    if (!source.valid || !source.pixels)
        return kImageFileImageNotValid;
    NImageMetadata& data = meta ? *meta : metadata;
    // Checked at 32 bits whatever the depth, so the limit is the same for pictures with and
    // without alpha.
    if (!FitsDecodeLimits(source.width, source.height, 32))
        return kImageFileImageEncodeFailed;

    // The library takes top-down red-green-blue rows; a copy leaves the caller's picture untouched.
    NImage rows;
    // Depths other than 24 and 32, such as 8-bit palette pictures, become 24-bit in the copy.
    if (!rows.CopyFrom(source) || ((source.bitCount != 24 && source.bitCount != 32) && !rows.ConvertBitDepth(24, 0)))
        return kImageFileFormatInitialization;
    rows.FlipVertical();
    rows.SwapRedBlue();
    // Taken from the depth alone: a 32-bit picture is written with an alpha channel even if it is
    // opaque throughout.
    const bool alpha = rows.bitCount == 32;

    std::unique_ptr<JxlEncoder, EncoderDeleter> encoder(JxlEncoderCreate(nullptr));
    const std::unique_ptr<void, ThreadRunnerDeleter> runner(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    if (!encoder || !runner ||
        JxlEncoderSetParallelRunner(encoder.get(), JxlThreadParallelRunner, runner.get()) != JXL_ENC_SUCCESS)
        return kImageFileFormatInitialization;

    // Quality 100 means lossless even when the option is off.
    const bool lossless = saveOptions.jxlLossless != 0 || saveOptions.jxlQuality == 100;
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<uint32_t>(rows.width);
    info.ysize = static_cast<uint32_t>(rows.height);
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    if (alpha)
    {
        // Alpha counts as an extra channel in libjxl, so it must be declared here as well as by
        // alpha_bits, or the four-channel rows would not fit the header.
        info.num_extra_channels = 1;
        info.alpha_bits = 8;
    }
    // Lossless coding needs the original colour space; otherwise libjxl converts to its own XYB,
    // which does not give the exact values back.
    info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
    if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS ||
        JxlEncoderSetColorEncoding(encoder.get(), &colour) != JXL_ENC_SUCCESS)
        return kImageFileFormatInitialization;

    // Must come before the first box is added; it selects the container format, as a bare
    // codestream has no room for boxes.
    if (JxlEncoderUseBoxes(encoder.get()) != JXL_ENC_SUCCESS)
        return kImageFileFormatInitialization;
    std::vector<BYTE> exif;
    if (BuildSavedExif(data.exif, source, exif))
    {
        // The box starts with the offset field, so it goes in front of the serialised block. When
        // read back, LoadExifBox drops the field and its second try takes the payload with the
        // prefix.
        exif.insert(exif.begin(), kExifBoxOffset, kExifBoxOffset + sizeof kExifBoxOffset);
        if (JxlEncoderAddBox(encoder.get(), "Exif", exif.data(), exif.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
            return kImageFileFormatInitialization;
    }
    // As in the JPEG writer, a packet of 10 bytes or fewer is left out. No NUL is added, since the
    // box's size marks the end.
    if (data.xmp.size() > 10 &&
        JxlEncoderAddBox(encoder.get(), "xml ", reinterpret_cast<const uint8_t*>(data.xmp.data()), data.xmp.size(),
                         JXL_FALSE) != JXL_ENC_SUCCESS)
        return kImageFileFormatInitialization;
    JxlEncoderCloseBoxes(encoder.get());

    // The settings belong to the encoder and are freed with it, so they need no deleter.
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    // Lossless overrides the stored quality: with the option on and a quality of 50, the distance
    // is still 0.
    const float distance = DistanceFromQuality(lossless ? 100 : saveOptions.jxlQuality);
    // libjxl 0.7 cannot set a distance for the alpha channel alone: it takes the frame's.
    if (!settings || JxlEncoderSetFrameDistance(settings, distance) != JXL_ENC_SUCCESS ||
        (distance == 0.0f && JxlEncoderSetFrameLossless(settings, JXL_TRUE) != JXL_ENC_SUCCESS))
        return kImageFileFormatInitialization;
    const JxlPixelFormat format = PixelFormat(alpha);
    if (JxlEncoderAddImageFrame(settings, &format, rows.pixels,
                                static_cast<size_t>(rows.stride) * static_cast<size_t>(rows.height)) !=
        JXL_ENC_SUCCESS)
        return kImageFileFormatInitialization;
    // Without this the encoder would expect more frames and not finish the file.
    JxlEncoderCloseInput(encoder.get());

    std::vector<BYTE> encoded(64);
    size_t used = 0;
    for (;;)
    {
        // Worked out anew on each pass because the resize below can move the buffer. It starts at
        // 64 bytes and doubles while the encoder asks for room, so 1000 bytes of output end in a
        // buffer of 1024.
        uint8_t* next = encoded.data() + used;
        size_t available = encoded.size() - used;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder.get(), &next, &available);
        used = static_cast<size_t>(next - encoded.data());
        if (status == JXL_ENC_SUCCESS)
            break;
        if (status == JXL_ENC_NEED_MORE_OUTPUT)
        {
            encoded.resize(encoded.size() * 2);
            continue;
        }
        if (status == JXL_ENC_ERROR)
            WriteNLogMessage(u"JXL_ENC_ERROR");
        return kImageFileImageEncodeFailed;
    }
    // Only the first used bytes are the file; the rest of the buffer is spare room.
    if (!path || !*path || !NFile::SaveFileSafely(path, encoded.data(), used))
        return kImageFileFailedOpenWrite;
    return kImageFileNoError;
}

namespace
{
// True when the code at the address is libjxl's (or its thread runner's).
bool IsLibjxlCode(const void* address)
{
    Dl_info info{};
    // Fails for an address outside the loaded modules, which then counts as not being libjxl's.
    if (!dladdr(address, &info) || !info.dli_fname)
        return false;
    // Compares the start of the file name without its directory, so that libjxl_threads.so matches
    // as well as libjxl.so.
    const char* slash = std::strrchr(info.dli_fname, '/');
    return std::strncmp(slash ? slash + 1 : info.dli_fname, "libjxl", 6) == 0;
}

int LogLibjxlMessage(const char* format, va_list args)
{
    char text[1024];
    // The count returned is that of the full message, as a printing function reports it, even when
    // the text is cut to 1023 characters.
    const int length = std::vsnprintf(text, sizeof text, format ? format : "", args);
    size_t end = std::strlen(text);
    // Line ends at the tail are removed, as the message becomes a log entry of its own.
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r'))
        text[--end] = 0;
    WriteNLogMessage(u"libjxl: %s", Utf8ToUtf16(text).c_str());
    return length;
}

using FortifiedPrint = int (*)(FILE*, int, const char*, va_list);

FortifiedPrint CLibraryPrint()
{
    // RTLD_NEXT skips the program's own definition below; an ordinary lookup could find that one
    // and call it without end. The static keeps the result, so the search is made once.
    static const FortifiedPrint real = reinterpret_cast<FortifiedPrint>(dlsym(RTLD_NEXT, "__vfprintf_chk"));
    return real;
}
} // namespace

// Debian's libjxl prints what it finds wrong in a damaged file to standard error, through these
// two fortified C library entry points, and offers no way to change that. The program's own
// definitions come before the C library's: libjxl's lines go to the library log, every other
// caller's output on to the C library.
extern "C" int __vfprintf_chk(FILE* stream, int flag, const char* format, va_list args)
{
    // The return address must be taken in the entry point itself: inside a helper it would point
    // into this program instead of the caller.
    if (stream == stderr && IsLibjxlCode(__builtin_return_address(0)))
        return LogLibjxlMessage(format, args);
    const FortifiedPrint real = CLibraryPrint();
    // Without a C library function to pass on to, the call reports an output error, as a negative
    // count does.
    return real ? real(stream, flag, format, args) : -1;
}

// Variable arguments cannot be handed on to another variadic function, so both roads take a
// va_list: the log, or the C library's __vfprintf_chk. Going to that one directly, not through the
// definition above, keeps the caller test here, where the return address is still the real
// caller's.
extern "C" int __fprintf_chk(FILE* stream, int flag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int written = -1;
    if (stream == stderr && IsLibjxlCode(__builtin_return_address(0)))
        written = LogLibjxlMessage(format, args);
    else if (const FortifiedPrint real = CLibraryPrint())
        written = real(stream, flag, format, args);
    va_end(args);
    return written;
}
