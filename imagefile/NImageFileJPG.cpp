#include "imagefile/NImageFileJPG.h"
#include "imagefile/ExifIfds.h"

#include "base/NLogMessage.h"
#include "imagefile/ContentTests.h"
#include "imagefile/JpegErrorRecord.h"
#include "imagefile/StdioFile.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WFormat.h"
#include "platform/kernel/WStr.h"

#include <jerror.h>
#include <lcms2.h>
#include <libexif/exif-data.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{

constexpr unsigned kEmbeddedScanBytes = 102400;
// Bounds the library's own buffers (progressive and multi-scan files keep all coefficients).
constexpr long kMaxLibraryMemory = 2048L * 1024 * 1024;
// Hostile progressive files can hold an endless run of tiny scans.
constexpr int kMaxScans = 1000;

constexpr int kTagOrientation = 274;
constexpr int kTagXResolution = 282;
constexpr int kTagYResolution = 283;
constexpr int kTagMake = 271;
constexpr int kTagModel = 272;
constexpr int kTagSoftware = 305;
constexpr int kTagDateTime = 306;
constexpr int kTagDateTimeOriginal = 36867;
constexpr int kTagDateTimeDigitized = 36868;

void SilentOutput(j_common_ptr) {}

void LimitScans(j_common_ptr common)
{
    auto* decompressor = reinterpret_cast<j_decompress_ptr>(common);
    if (decompressor->input_scan_number > kMaxScans)
    {
        reinterpret_cast<JpegErrorRecord*>(common->err)->tooManyScans = true;
        common->err->msg_code = JERR_UNKNOWN_MARKER; // replaced by the record's own text
        JpegErrorExit(common);
    }
}

void StoreMessage(NImageFileJPG* owner, const char* message)
{
    WCHAR text[200];
    AnsiToWide(text, 200, message);
    owner->decoderMessage = text;
}

// Texts of legacy file fields: UTF-8 where the bytes are valid UTF-8, else Windows-1252.
std::u16string FileText(const BYTE* bytes, size_t count)
{
    const std::string_view view(reinterpret_cast<const char*>(bytes), count);
    if (auto utf16 = Utf8ToUtf16Strict(view))
        return *utf16;
    return Cp1252ToUtf16(view);
}

bool MessageSaysNotJpeg(const NString& message)
{
    return message.Find(u"Not a JPEG file") >= 0;
}

// The library's stdio source refills 4096 bytes at a time, and the Huffman decoder leaves its fast
// path whenever fewer than 512 bytes remain in the buffer: an eighth of every refill. A source of
// larger reads keeps nearly all blocks on the fast path (the hottest road of the program is the
// browser's thumbnail decode). It reads the stream from where it stands, as the stdio source does.
constexpr size_t kSourceBufferBytes = 256 * 1024;

struct LargeReadSource
{
    jpeg_source_mgr manager = {};
    FILE* file = nullptr;
    std::unique_ptr<JOCTET[]> buffer;
    bool started = false;
};

void SourceInit(j_decompress_ptr d)
{
    reinterpret_cast<LargeReadSource*>(d->src)->started = false;
}

boolean SourceFill(j_decompress_ptr d)
{
    auto* source = reinterpret_cast<LargeReadSource*>(d->src);
    size_t count = std::fread(source->buffer.get(), 1, kSourceBufferBytes, source->file);
    if (count == 0)
    {
        if (!source->started)
            ERREXIT(d, JERR_INPUT_EMPTY);
        WARNMS(d, JWRN_JPEG_EOF);
        // An end of image in place of the missing data, as the library's own sources give.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->manager.next_input_byte = source->buffer.get();
    source->manager.bytes_in_buffer = count;
    source->started = true;
    return TRUE;
}

void SourceSkip(j_decompress_ptr d, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = d->src;
    while (count > static_cast<long>(source->bytes_in_buffer))
    {
        count -= static_cast<long>(source->bytes_in_buffer);
        (void)(*source->fill_input_buffer)(d);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

void SourceTerm(j_decompress_ptr) {}

// Everything one decoder run holds; released whatever way the run ends.
struct DecodeRun
{
    explicit DecodeRun(NImageFileJPG* owner) { PrepareJpegErrorRecord(error, owner); }
    ~DecodeRun()
    {
        if (created)
            jpeg_destroy_decompress(&decompressor);
        if (transform)
            cmsDeleteTransform(transform);
    }
    DecodeRun(const DecodeRun&) = delete;
    DecodeRun& operator=(const DecodeRun&) = delete;

    jpeg_decompress_struct decompressor = {};
    JpegErrorRecord error;
    jpeg_progress_mgr progress = {};
    LargeReadSource source;
    // Load's own file is read in large blocks; a caller's stream keeps the library's source, whose
    // small read-ahead its callers measure their positions by.
    bool largeReads = false;
    bool created = false;
    FILE* file = nullptr;
    NImage* target = nullptr;
    cmsHTRANSFORM transform = nullptr;
    std::vector<BYTE> rowBuffer;
    // What the run found, for the caller to act on after the library is done.
    int denominator = 1;
    bool tooLarge = false;
    bool imageFailed = false;
};

enum class RunEnd
{
    Done,
    LibraryError,
    TooLarge,
    ImageFailed
};

void CreateDecompressor(DecodeRun& run)
{
    run.decompressor.err = &run.error.manager;
    jpeg_create_decompress(&run.decompressor);
    run.created = true;
    run.decompressor.mem->max_memory_to_use = kMaxLibraryMemory;
    run.progress.progress_monitor = LimitScans;
    run.decompressor.progress = &run.progress;
    if (!run.largeReads)
    {
        jpeg_stdio_src(&run.decompressor, run.file);
        return;
    }
    LargeReadSource& source = run.source;
    source.file = run.file;
    if (!source.buffer)
        source.buffer.reset(new JOCTET[kSourceBufferBytes]);
    source.manager.init_source = SourceInit;
    source.manager.fill_input_buffer = SourceFill;
    source.manager.skip_input_data = SourceSkip;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = SourceTerm;
    source.manager.bytes_in_buffer = 0;
    source.manager.next_input_byte = nullptr;
    run.decompressor.src = &source.manager;
}

void ChooseOutputColor(jpeg_decompress_struct& d)
{
    switch (d.jpeg_color_space)
    {
    case JCS_GRAYSCALE:
        d.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        d.out_color_space = JCS_CMYK;
        break;
    default:
        d.out_color_space = JCS_EXT_BGR;
        break;
    }
}

// Creates the target at the output size; false (with the reason in the run) when the picture is
// too large or the image cannot be made. No library call is made here.
bool CreateTarget(DecodeRun& run)
{
    const jpeg_decompress_struct& d = run.decompressor;
    const uint64_t pixels = uint64_t(d.output_width) * d.output_height;
    if (d.output_width == 0 || d.output_height == 0 || pixels > kMaxDecodedPixels)
    {
        run.tooLarge = true;
        return false;
    }
    NImage& image = *run.target;
    bool made;
    if (d.output_components == 1)
    {
        BYTE grey[768];
        for (int i = 0; i < 256; ++i)
            grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<BYTE>(i);
        made = image.Create(static_cast<int>(d.output_width), static_cast<int>(d.output_height), 8, 0, grey);
    }
    else
    {
        made = image.Create(static_cast<int>(d.output_width), static_cast<int>(d.output_height), 24, 0);
    }
    if (!made || !image.pixels)
    {
        run.imageFailed = true;
        return false;
    }
    if (d.X_density > 1)
        image.dpiX = d.X_density;
    if (d.Y_density > 1)
        image.dpiY = d.Y_density;
    if (d.output_components == 4)
        run.rowBuffer.assign(size_t(d.output_width) * 4, 0);
    return true;
}

// The stored CMYK values of Adobe files are inverted: the product with K gives the colour.
void CmykRowToBgr(const BYTE* cmyk, BYTE* bgr, unsigned width)
{
    for (unsigned x = 0; x < width; ++x, cmyk += 4, bgr += 3)
    {
        const unsigned k = cmyk[3];
        bgr[0] = static_cast<BYTE>(cmyk[2] * k / 255);
        bgr[1] = static_cast<BYTE>(cmyk[1] * k / 255);
        bgr[2] = static_cast<BYTE>(cmyk[0] * k / 255);
    }
}

// Reads every scan line into the bottom-up rows of the target: the first line goes to the last
// stored row. Colour and grey lines go straight into the image row; CMYK lines pass the run's
// one-row buffer.
void ReadRows(DecodeRun& run)
{
    jpeg_decompress_struct& d = run.decompressor;
    NImage& image = *run.target;
    const unsigned width = d.output_width;
    while (d.output_scanline < d.output_height)
    {
        BYTE* dest = image.Row(image.height - 1 - static_cast<int>(d.output_scanline));
        if (d.output_components == 4)
        {
            JSAMPROW row = run.rowBuffer.data();
            if (jpeg_read_scanlines(&d, &row, 1) != 1)
                break;
            if (run.transform)
            {
                cmsDoTransform(run.transform, row, row, width);
                std::memcpy(dest, row, size_t(width) * 3);
            }
            else
            {
                CmykRowToBgr(row, dest, width);
            }
        }
        else
        {
            JSAMPROW row = dest;
            if (jpeg_read_scanlines(&d, &row, 1) != 1)
                break;
            if (run.transform)
                cmsDoTransform(run.transform, dest, dest, width);
        }
    }
}

// The rows of a colour or grey picture handed to the sink one by one through the run's row buffer;
// false when the picture is too large or the sink stops the run.
bool ReadRowsToSink(DecodeRun& run, NImageFileJPG::RowSink& sink)
{
    jpeg_decompress_struct& d = run.decompressor;
    const uint64_t pixels = uint64_t(d.output_width) * d.output_height;
    if (d.output_width == 0 || d.output_height == 0 || pixels > kMaxDecodedPixels)
    {
        run.tooLarge = true;
        return false;
    }
    if (!sink.Start(static_cast<int>(d.output_width), static_cast<int>(d.output_height),
                    d.output_components == 1 ? 8 : 24))
    {
        run.imageFailed = true;
        return false;
    }
    run.rowBuffer.assign(size_t(d.output_width) * static_cast<size_t>(d.output_components), 0);
    while (d.output_scanline < d.output_height)
    {
        JSAMPROW row = run.rowBuffer.data();
        if (jpeg_read_scanlines(&d, &row, 1) != 1)
            break;
        if (run.transform)
            cmsDoTransform(run.transform, row, row, d.output_width);
        if (!sink.Row(row))
        {
            run.imageFailed = true;
            return false;
        }
    }
    // A stream that ends early leaves its last rows as the image would keep them: zero.
    std::fill(run.rowBuffer.begin(), run.rowBuffer.end(), BYTE(0));
    for (JDIMENSION y = d.output_scanline; y < d.output_height; ++y)
    {
        if (!sink.Row(run.rowBuffer.data()))
        {
            run.imageFailed = true;
            return false;
        }
    }
    return true;
}

// Pointers to the payloads of the kept markers of one kind, in file order.
std::vector<JpegMarkerBytes> KeptMarkers(const jpeg_decompress_struct& d, int marker)
{
    std::vector<JpegMarkerBytes> list;
    for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next)
    {
        if (m->marker == marker)
            list.push_back({m->data, m->data_length});
    }
    return list;
}

cmsHTRANSFORM BuildIccTransform(const jpeg_decompress_struct& d)
{
    if (d.output_components == 1)
        return nullptr;
    std::vector<BYTE> bytes;
    if (!ReadJpegIccProfile(const_cast<jpeg_decompress_struct*>(&d), bytes))
        return nullptr;
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (!profile)
        return nullptr;
    cmsHTRANSFORM transform = nullptr;
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    cmsHPROFILE srgb = nullptr;
    if (d.output_components == 4 && space == cmsSigCmykData)
    {
        srgb = cmsCreate_sRGBProfile();
        if (srgb)
            transform = cmsCreateTransform(profile, TYPE_CMYK_8_REV, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    }
    else if (d.output_components == 3 && space == cmsSigRgbData)
    {
        srgb = cmsCreate_sRGBProfile();
        if (srgb)
            transform = cmsCreateTransform(profile, TYPE_BGR_8, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    }
    if (srgb)
        cmsCloseProfile(srgb);
    cmsCloseProfile(profile);
    return transform;
}

// The metadata of the kept markers (comment, EXIF, XMP) and, for thumbnails, the summary texts.
// Answers the EXIF orientation, 1 when there is none.
int ReadMarkerMetadata(const jpeg_decompress_struct& d, NImageFileJPG& file, bool thumbnail);

// The decoder run of Load. Keeps no object with a destructor alive across a library call, since
// an error leaves this frame by a long jump.
// A progressive picture keeps the coefficients of all its blocks, and libjpeg allocates and clears
// them before it reads the first scan: a few hundred bytes announcing 39440 x 11024 pixels took
// gigabytes and seconds. Every block takes at least one bit of its component's first scan, so a
// stream shorter than an eighth of a component's blocks cannot hold the picture; such a stream is
// refused when the coefficients would take more than 256 MiB. The stream is left where it was.
bool ProgressiveStreamFits(const jpeg_decompress_struct& d, FILE* file, long start)
{
    if (!d.progressive_mode || d.num_components <= 0 || !d.comp_info)
        return true;
    uint64_t blocks = 0;
    uint64_t fewest = UINT64_MAX;
    for (int c = 0; c < d.num_components; ++c)
    {
        const uint64_t n = uint64_t(d.comp_info[c].width_in_blocks) * d.comp_info[c].height_in_blocks;
        blocks += n;
        fewest = std::min(fewest, n);
    }
    if (blocks * DCTSIZE2 * sizeof(JCOEF) <= (uint64_t(256) << 20))
        return true;
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return true;
    const long end = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return end < start || uint64_t(end - start) >= fewest / 8;
}

RunEnd RunLoad(DecodeRun& run, NImageFileJPG& file, bool thumbnail, bool reduceLarge, int& orientation)
{
    const long start = std::ftell(run.file);
    if (setjmp(run.error.recovery))
        return RunEnd::LibraryError;
    CreateDecompressor(run);
    jpeg_save_markers(&run.decompressor, kJpegMarkerCom, 0xFFFF);
    jpeg_save_markers(&run.decompressor, kJpegMarkerApp1, 0xFFFF);
    jpeg_save_markers(&run.decompressor, kJpegMarkerApp2, 0xFFFF);
    jpeg_read_header(&run.decompressor, TRUE);
    jpeg_decompress_struct& d = run.decompressor;

    orientation = ReadMarkerMetadata(d, file, thumbnail);

    run.denominator = thumbnail ? JpegThumbnailScale(d.image_width, d.image_height)
                                : JpegFullScale(d.image_width, d.image_height, reduceLarge);
    d.scale_num = 1;
    d.scale_denom = static_cast<unsigned>(run.denominator);
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = TRUE;
    d.do_block_smoothing = TRUE;
    d.buffered_image = FALSE;
    ChooseOutputColor(d);
    jpeg_calc_output_dimensions(&d);
    if (uint64_t(d.output_width) * d.output_height > kMaxDecodedPixels ||
        !ProgressiveStreamFits(d, run.file, start))
        return RunEnd::TooLarge;
    jpeg_start_decompress(&d);
    if (file.rowSink && d.output_components != 4 && (orientation == 1 || !file.loadOptions.autoRotate))
    {
        run.transform = BuildIccTransform(d);
        if (!ReadRowsToSink(run, *file.rowSink))
            return run.tooLarge ? RunEnd::TooLarge : RunEnd::ImageFailed;
    }
    else
    {
        if (!CreateTarget(run))
            return run.tooLarge ? RunEnd::TooLarge : RunEnd::ImageFailed;
        run.transform = BuildIccTransform(d);
        ReadRows(run);
    }
    file.originalWidth = static_cast<int32_t>(d.image_width);
    file.originalHeight = static_cast<int32_t>(d.image_height);
    jpeg_finish_decompress(&d);
    return RunEnd::Done;
}

// How a stream decode scales: not at all, as the stream's own thumbnail, or as Load's thumbnail.
enum class StreamScale
{
    Whole,
    StreamThumbnail,
    LoadThumbnail
};

RunEnd RunStream(DecodeRun& run, NImageFileJPG* owner, StreamScale scale)
{
    const long start = std::ftell(run.file);
    if (setjmp(run.error.recovery))
        return RunEnd::LibraryError;
    CreateDecompressor(run);
    jpeg_read_header(&run.decompressor, TRUE);
    jpeg_decompress_struct& d = run.decompressor;
    if (scale == StreamScale::StreamThumbnail)
    {
        d.dct_method = JDCT_IFAST;
        d.scale_num = 1;
        d.scale_denom = static_cast<unsigned>(JpegStreamThumbnailScale(d.image_width, d.image_height));
    }
    else if (scale == StreamScale::LoadThumbnail)
    {
        d.scale_num = 1;
        d.scale_denom = static_cast<unsigned>(JpegThumbnailScale(d.image_width, d.image_height));
    }
    ChooseOutputColor(d);
    jpeg_calc_output_dimensions(&d);
    if (uint64_t(d.output_width) * d.output_height > kMaxDecodedPixels ||
        !ProgressiveStreamFits(d, run.file, start))
        return RunEnd::TooLarge;
    jpeg_start_decompress(&d);
    if (!CreateTarget(run))
        return run.tooLarge ? RunEnd::TooLarge : RunEnd::ImageFailed;
    ReadRows(run);
    jpeg_finish_decompress(&d);
    if (owner)
    {
        owner->originalWidth = static_cast<int32_t>(d.image_width);
        owner->originalHeight = static_cast<int32_t>(d.image_height);
    }
    return RunEnd::Done;
}

NString ExifText(const NExifBlock& exif, int ifd, int tag)
{
    NString text;
    if (!exif.GetTagText(ifd, tag, text))
        return NString();
    return text.GetLength() > 199 ? text.Left(199) : text;
}

NString LastWriteTimeText(const WCHAR* path)
{
    NString text;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME written;
    FILETIME local;
    SYSTEMTIME st;
    bool ok = false;
    if (file != INVALID_HANDLE_VALUE)
    {
        ok = GetFileTime(file, nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local) &&
             FileTimeToSystemTime(&local, &st);
        CloseHandle(file);
    }
    if (ok)
        text.Format(u"%.2d/%.2d/%.2d %2.2d:%2.2d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
    else
        text = u"Err: FormatFileDateToString()";
    return text;
}

void ReadThumbnailSummary(NImageFileJPG& file)
{
    NImageMetadata& m = file.metadata;
    const NExifBlock& exif = m.exif;
    double resolution = 0;
    if (exif.GetTagRational(resolution, kIfd0, kTagXResolution))
        m.dpiX = resolution <= 1 ? 96 : static_cast<uint32_t>(resolution);
    resolution = 0;
    if (exif.GetTagRational(resolution, kIfd0, kTagYResolution))
        m.dpiY = resolution <= 1 ? 96 : static_cast<uint32_t>(resolution);
    m.make = ExifText(exif, kIfd0, kTagMake);
    m.model = ExifText(exif, kIfd0, kTagModel);
    if (m.make.IsEmpty() && m.model.IsEmpty())
        m.make = ExifText(exif, kIfd0, kTagSoftware);
    NString date;
    if (!exif.GetTagText(kIfdExif, kTagDateTimeOriginal, date) &&
        !exif.GetTagText(kIfdExif, kTagDateTimeDigitized, date))
        exif.GetTagText(kIfd0, kTagDateTime, date);
    if (date.IsEmpty() || date.CompareNoCase(u"0000:00:00 00:00:00") == 0)
        date = LastWriteTimeText(file.fileName);
    m.dateTime = date;
}

int ReadMarkerMetadata(const jpeg_decompress_struct& d, NImageFileJPG& file, bool thumbnail)
{
    NImageMetadata& m = file.metadata;
    NString comment;
    for (const JpegMarkerBytes& marker : KeptMarkers(d, kJpegMarkerCom))
    {
        std::u16string text = FileText(marker.data, marker.length);
        if (text.size() > 1999)
            text.resize(1999);
        comment += text.c_str();
    }
    m.comment = comment;

    for (const JpegMarkerBytes& marker : KeptMarkers(d, kJpegMarkerApp1))
    {
        if (m.exif.present)
            break;
        if (marker.length > 6 && std::memcmp(marker.data, "Exif\0\0", 6) == 0)
            m.exif.LoadFromBytes(marker.data, marker.length);
    }

    for (const JpegMarkerBytes& marker : KeptMarkers(d, kJpegMarkerApp1))
    {
        if (marker.length < 50 || marker.length > 63999 ||
            std::memcmp(marker.data, kJpegXmpSignature, kJpegXmpSignatureSize) != 0)
            continue;
        size_t length = marker.length - kJpegXmpSignatureSize;
        const char* packet = reinterpret_cast<const char*>(marker.data) + kJpegXmpSignatureSize;
        // The writer's terminator is not part of the packet.
        while (length > 0 && packet[length - 1] == 0)
            --length;
        m.xmp.assign(packet, length);
    }

    int orientation = 1;
    if (m.exif.present)
    {
        int value = 1;
        if (m.exif.GetTagInt(kIfd0, kTagOrientation, value))
            orientation = value;
        if (thumbnail)
            ReadThumbnailSummary(file);
    }
    return orientation;
}

void LogDecoderError(const NImageFileJPG& file, const WCHAR* path)
{
    WriteNLogMessage(u"JPG Decoder: %s - %s", static_cast<const WCHAR*>(file.decoderMessage),
                     path ? path : u"");
}

NImageFileResult ResultOfRun(RunEnd end, const NImageFileJPG* owner, const DecodeRun& run)
{
    switch (end)
    {
    case RunEnd::Done:
        return kImageFileNoError;
    case RunEnd::TooLarge:
        return kImageFileFormatSubfeatureNotSupported;
    case RunEnd::ImageFailed:
        return kImageFileImageCreationFailed;
    case RunEnd::LibraryError:
        break;
    }
    if (owner)
        return MessageSaysNotJpeg(owner->decoderMessage) ? kImageFileFormatWrongId
                                                         : kImageFileImageDecodeFailed;
    return std::strstr(run.error.message, "Not a JPEG file") ? kImageFileFormatWrongId
                                                             : kImageFileImageDecodeFailed;
}

} // namespace

void PrepareJpegErrorRecord(JpegErrorRecord& record, NImageFileJPG* owner)
{
    jpeg_std_error(&record.manager);
    record.manager.error_exit = JpegErrorExit;
    record.manager.output_message = SilentOutput;
    record.owner = owner;
    record.tooManyScans = false;
    record.message[0] = 0;
}

void AnsiToWide(WCHAR* buffer, int length, const char* text)
{
    if (!buffer || length <= 0)
        return;
    const std::u16string wide = Utf8ToUtf16(text ? text : "");
    u16ncpy(buffer, static_cast<size_t>(length), wide.c_str());
}

void JpegErrorExit(jpeg_common_struct* common)
{
    auto* record = reinterpret_cast<JpegErrorRecord*>(common->err);
    if (record->tooManyScans)
        std::snprintf(record->message, sizeof record->message, "Too many scans in a progressive file");
    else
        (*common->err->format_message)(common, record->message);
    if (record->owner)
        StoreMessage(record->owner, record->message);
    std::longjmp(record->recovery, 1);
}

bool AssembleJpegIccProfile(const std::vector<JpegMarkerBytes>& app2, std::vector<BYTE>& profile)
{
    static const BYTE kSignature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    profile.clear();
    const JpegMarkerBytes* parts[256] = {};
    int count = 0;
    for (const JpegMarkerBytes& marker : app2)
    {
        if (marker.length < 14 || std::memcmp(marker.data, kSignature, 12) != 0)
            continue;
        const int sequence = marker.data[12];
        const int total = marker.data[13];
        if (count == 0)
            count = total;
        else if (total != count)
            return false;
        if (sequence == 0 || sequence > count || parts[sequence])
            return false;
        parts[sequence] = &marker;
    }
    if (count == 0)
        return false;
    size_t size = 0;
    for (int i = 1; i <= count; ++i)
    {
        if (!parts[i])
            return false;
        size += parts[i]->length - 14;
    }
    if (size == 0)
        return false;
    profile.reserve(size);
    for (int i = 1; i <= count; ++i)
        profile.insert(profile.end(), parts[i]->data + 14, parts[i]->data + parts[i]->length);
    return true;
}

bool ReadJpegIccProfile(jpeg_decompress_struct* decompressor, std::vector<BYTE>& profile)
{
    profile.clear();
    if (!decompressor)
        return false;
    return AssembleJpegIccProfile(KeptMarkers(*decompressor, kJpegMarkerApp2), profile);
}

int JpegThumbnailScale(unsigned width, unsigned height)
{
    const unsigned side = width > height ? width : height;
    if (side > 3200)
        return 8;
    if (side > 1600)
        return 4;
    if (side > 800)
        return 2;
    return 1;
}

int JpegFullScale(unsigned width, unsigned height, bool reduceLargeJpeg)
{
    if (reduceLargeJpeg)
    {
        for (unsigned denominator : {8u, 4u, 2u})
        {
            if (width / denominator > 1000 && height / denominator > 1000)
                return static_cast<int>(denominator);
        }
        return 1;
    }
    const uint32_t pixels = width * height; // unsigned 32-bit, as the rule is stated
    return (pixels >> 20) > 700 ? 2 : 1;
}

int JpegStreamThumbnailScale(unsigned width, unsigned height)
{
    const unsigned side = width > height ? width : height;
    if (side > 1600)
        return 8;
    if (side > 800)
        return 4;
    if (side > 400)
        return 2;
    return 1;
}

NImageFileJPG::NImageFileJPG() = default;

NImageFileJPG::~NImageFileJPG() = default;

NImageFileType NImageFileJPG::GetFileType() const
{
    return kFileTypeJPG;
}

NImageFileResult NImageFileJPG::Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target)
{
    fileName = path;
    metadata.exif.Clear();
    // A packet of the file read before must not pass for this one's.
    metadata.xmp.clear();
    if (!thumbnail)
        metadata.iptc.ReadFromFile(path);
    StdioFile file = OpenStdioFile(path);
    if (!file)
        return kImageFileFailedOpenRead;

    DecodeRun run(this);
    run.file = file.get();
    run.largeReads = true;
    run.target = target ? target : &image;
    int orientation = 1;
    const RunEnd end = RunLoad(run, *this, thumbnail, loadOptions.reduceLargeJpeg != 0, orientation);
    if (end == RunEnd::LibraryError)
    {
        LogDecoderError(*this, path);
        return ResultOfRun(end, this, run);
    }
    if (end != RunEnd::Done)
        return ResultOfRun(end, this, run);
    if (loadOptions.autoRotate)
        run.target->ApplyExifOrientation(orientation);
    const long position = std::ftell(file.get());
    bytesRead = position > 0 ? static_cast<uint64_t>(position) : 0;
    return kImageFileNoError;
}

namespace
{
NImageFileResult DecodeStream(NImageFileJPG* owner, NImage* target, FILE* stream, StreamScale scale)
{
    if (!stream || (!target && !owner))
        return kImageFileImageDecodeFailed;
    DecodeRun run(owner);
    run.file = stream;
    run.target = target ? target : &owner->image;
    const RunEnd end = RunStream(run, owner, scale);
    return ResultOfRun(end, owner, run);
}
} // namespace

NImageFileResult DecodeJpegFromStream(NImageFileJPG* owner, NImage* target, FILE* stream, bool thumbnail)
{
    return DecodeStream(owner, target, stream, thumbnail ? StreamScale::StreamThumbnail : StreamScale::Whole);
}

NImageFileResult LoadEmbeddedJpeg(NImageFileJPG* file, const WCHAR* path, NImage* target, bool thumbnail)
{
    if (!file)
        return kImageFileFormatWrongId;
    std::vector<BYTE> head(kEmbeddedScanBytes);
    size_t count;
    {
        StdioFile scan = OpenStdioFile(path);
        if (!scan)
            return kImageFileFailedOpenRead;
        count = std::fread(head.data(), 1, head.size(), scan.get());
    }
    for (uint64_t position = 0; position < kEmbeddedScanBytes - 9 && position < count; ++position)
    {
        if (!IsJpegData(head.data(), position, count))
            continue;
        StdioFile stream = OpenStdioFile(path);
        if (!stream || std::fseek(stream.get(), static_cast<long>(position), SEEK_SET) != 0)
            return kImageFileFormatWrongId;
        NImage& image = target ? *target : file->image;
        const NImageFileResult result =
            DecodeStream(file, &image, stream.get(), thumbnail ? StreamScale::LoadThumbnail : StreamScale::Whole);
        // A decoded stream has given the picture's own size, which a scaled thumbnail does not have.
        if (result != kImageFileNoError)
        {
            file->originalWidth = image.width;
            file->originalHeight = image.height;
        }
        const long reached = std::ftell(stream.get());
        file->bytesRead = reached > 0 ? static_cast<uint64_t>(reached) : 0;
        return result;
    }
    return kImageFileFormatWrongId;
}
