#include "imagefile/NImageFileJPG.h"

#include "base/NLogMessage.h"
#include "imagefile/ContentTests.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/SafeSave.h"
#include "platform/Time.h"
#include "platform/Utf.h"
#include "platform/WFormat.h"
#include "platform/WStr.h"

// jpeglib.h needs the declarations of <cstdio> first.
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <libexif/exif-data.h>
#include <libiptcdata/iptc-data.h>
#include <libiptcdata/iptc-jpeg.h>

#include <csetjmp>
#include <cstring>
#include <memory>

namespace
{
constexpr NImageFileType kJpegFileType = 18;

constexpr int kMarkerCom = JPEG_COM;
constexpr int kMarkerApp1 = JPEG_APP0 + 1;
constexpr int kMarkerApp2 = JPEG_APP0 + 2;
constexpr int kMarkerApp13 = JPEG_APP0 + 13;

// The XMP standard's namespace signature for JPEG, with its terminator.
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";
constexpr unsigned kXmpSignatureSize = sizeof kXmpSignature; // 29
// A marker's payload holds at most 65533 bytes: the signature, the packet and its NUL.
constexpr size_t kMaxXmpPacket = 65533 - kXmpSignatureSize - 1;

constexpr unsigned kEmbeddedScanBytes = 102400;
// A picture of more pixels is not held in memory.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
// Bounds the library's own buffers (progressive and multi-scan files keep all coefficients).
constexpr long kMaxLibraryMemory = 2048L * 1024 * 1024;
// Hostile progressive files can hold an endless run of tiny scans.
constexpr int kMaxScans = 1000;

constexpr char kProductWebAddress[] = "www.orvanta.example";
constexpr char kWriterSoftware[] = "NImageFileJPG 1.0.2";

constexpr int kTagOrientation = 274;
constexpr int kTagXResolution = 282;
constexpr int kTagYResolution = 283;
constexpr int kTagResolutionUnit = 296;
constexpr int kTagImageWidth = 256;
constexpr int kTagImageLength = 257;
constexpr int kTagMake = 271;
constexpr int kTagModel = 272;
constexpr int kTagSoftware = 305;
constexpr int kTagDateTime = 306;
constexpr int kTagDateTimeOriginal = 36867;
constexpr int kTagDateTimeDigitized = 36868;
constexpr int kIfd0 = EXIF_IFD_0;
constexpr int kIfdExif = EXIF_IFD_EXIF;

// The error record of every run: the library sees only its first member.
struct JpegErrorRecord
{
    jpeg_error_mgr manager;
    jmp_buf recovery;
    NImageFileJPG* owner;
    bool tooManyScans;
    char message[JMSG_LENGTH_MAX];
};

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

void PrepareErrorRecord(JpegErrorRecord& record, NImageFileJPG* owner)
{
    jpeg_std_error(&record.manager);
    record.manager.error_exit = JpegErrorExit;
    record.manager.output_message = SilentOutput;
    record.owner = owner;
    record.tooManyScans = false;
    record.message[0] = 0;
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

struct FileCloser
{
    void operator()(FILE* file) const
    {
        if (file)
            std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr OpenForReading(const WCHAR* path)
{
    if (!path || !*path)
        return nullptr;
    return FilePtr(std::fopen(Utf16ToUtf8(U16View(path)).c_str(), "rb"));
}

bool MessageSaysNotJpeg(const NString& message)
{
    return message.Find(u"Not a JPEG file") >= 0;
}

// Everything one decoder run holds; released whatever way the run ends.
struct DecodeRun
{
    explicit DecodeRun(NImageFileJPG* owner) { PrepareErrorRecord(error, owner); }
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
    jpeg_stdio_src(&run.decompressor, run.file);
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
    if (d.output_width == 0 || d.output_height == 0 || pixels > kMaxPixels)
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
RunEnd RunLoad(DecodeRun& run, NImageFileJPG& file, bool thumbnail, bool reduceLarge, int& orientation)
{
    if (setjmp(run.error.recovery))
        return RunEnd::LibraryError;
    CreateDecompressor(run);
    jpeg_save_markers(&run.decompressor, kMarkerCom, 0xFFFF);
    jpeg_save_markers(&run.decompressor, kMarkerApp1, 0xFFFF);
    jpeg_save_markers(&run.decompressor, kMarkerApp2, 0xFFFF);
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
    if (uint64_t(d.output_width) * d.output_height > kMaxPixels)
        return RunEnd::TooLarge;
    jpeg_start_decompress(&d);
    if (!CreateTarget(run))
        return run.tooLarge ? RunEnd::TooLarge : RunEnd::ImageFailed;
    run.transform = BuildIccTransform(d);
    ReadRows(run);
    file.originalWidth = static_cast<int32_t>(d.image_width);
    file.originalHeight = static_cast<int32_t>(d.image_height);
    jpeg_finish_decompress(&d);
    return RunEnd::Done;
}

RunEnd RunStream(DecodeRun& run, NImageFileJPG* owner, bool thumbnail)
{
    if (setjmp(run.error.recovery))
        return RunEnd::LibraryError;
    CreateDecompressor(run);
    jpeg_read_header(&run.decompressor, TRUE);
    jpeg_decompress_struct& d = run.decompressor;
    if (thumbnail)
    {
        d.dct_method = JDCT_IFAST;
        d.scale_num = 1;
        d.scale_denom = static_cast<unsigned>(JpegStreamThumbnailScale(d.image_width, d.image_height));
    }
    ChooseOutputColor(d);
    jpeg_calc_output_dimensions(&d);
    if (uint64_t(d.output_width) * d.output_height > kMaxPixels)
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
    for (const JpegMarkerBytes& marker : KeptMarkers(d, kMarkerCom))
    {
        std::u16string text = FileText(marker.data, marker.length);
        if (text.size() > 1999)
            text.resize(1999);
        comment += text.c_str();
    }
    m.comment = comment;

    for (const JpegMarkerBytes& marker : KeptMarkers(d, kMarkerApp1))
    {
        if (m.exif.present)
            break;
        if (marker.length > 6 && std::memcmp(marker.data, "Exif\0\0", 6) == 0)
            m.exif.LoadFromBytes(marker.data, marker.length);
    }

    for (const JpegMarkerBytes& marker : KeptMarkers(d, kMarkerApp1))
    {
        if (marker.length < 50 || marker.length > 63999 ||
            std::memcmp(marker.data, kXmpSignature, kXmpSignatureSize) != 0)
            continue;
        size_t length = marker.length - kXmpSignatureSize;
        const char* packet = reinterpret_cast<const char*>(marker.data) + kXmpSignatureSize;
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

// libjpeg's destination on the temporary file of a safe save; write failures end the run.
struct SafeSaveDestination
{
    jpeg_destination_mgr manager;
    HANDLE handle;
    BYTE buffer[65536];
};

void InitDestination(j_compress_ptr c)
{
    auto* dest = reinterpret_cast<SafeSaveDestination*>(c->dest);
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = sizeof dest->buffer;
}

void WriteOut(j_compress_ptr c, size_t count)
{
    auto* dest = reinterpret_cast<SafeSaveDestination*>(c->dest);
    DWORD written = 0;
    if (count && (!WriteFile(dest->handle, dest->buffer, static_cast<DWORD>(count), &written, nullptr) ||
                  written != count))
        ERREXIT(c, JERR_FILE_WRITE);
}

boolean EmptyDestination(j_compress_ptr c)
{
    auto* dest = reinterpret_cast<SafeSaveDestination*>(c->dest);
    WriteOut(c, sizeof dest->buffer);
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = sizeof dest->buffer;
    return TRUE;
}

void TermDestination(j_compress_ptr c)
{
    auto* dest = reinterpret_cast<SafeSaveDestination*>(c->dest);
    WriteOut(c, sizeof dest->buffer - dest->manager.free_in_buffer);
}

struct EncodeRun
{
    explicit EncodeRun(NImageFileJPG* owner) { PrepareErrorRecord(error, owner); }
    ~EncodeRun()
    {
        if (created)
            jpeg_destroy_compress(&compressor);
        delete[] convertedRow;
    }
    EncodeRun(const EncodeRun&) = delete;
    EncodeRun& operator=(const EncodeRun&) = delete;

    jpeg_compress_struct compressor = {};
    JpegErrorRecord error;
    bool created = false;
    SafeSaveDestination destination = {};
    BYTE* convertedRow = nullptr;
    bool rowFailed = false;
};

struct EncodeInput
{
    const NImage* image;
    int quality;
    bool optimize;
    float smoothing;
    bool progressive;
    const std::string* comment; // already in the file's 8-bit form
    const std::string* xmpMarker;
    const BYTE* exif;
    unsigned exifLength;
    const BYTE* photoshop;
    unsigned photoshopLength;
};

// A greyscale image goes out as one component: 8 bits with equal red, green and blue throughout.
bool IsGreyPalette(const NImage& image)
{
    if (image.bitCount != 8)
        return false;
    for (const RGBTRIPLE& entry : image.palette)
    {
        if (entry.rgbtRed != entry.rgbtGreen || entry.rgbtGreen != entry.rgbtBlue)
            return false;
    }
    return true;
}

bool IsIdentityGrey(const NImage& image)
{
    for (int i = 0; i < 256; ++i)
    {
        if (image.palette[i].rgbtRed != i)
            return false;
    }
    return true;
}

// The row to write for the picture's line y (top-down); grey rows map their indexes through the
// palette, colour rows not already 24-bit are converted. Null when a row cannot be converted.
const BYTE* RowForLine(EncodeRun& run, const NImage& image, bool grey, int y)
{
    const int stored = image.height - 1 - y;
    BYTE* row = image.Row(stored);
    if (grey)
    {
        if (IsIdentityGrey(image))
            return row;
        if (!run.convertedRow)
            run.convertedRow = new (std::nothrow) BYTE[image.width];
        if (!run.convertedRow)
            return nullptr;
        for (int x = 0; x < image.width; ++x)
            run.convertedRow[x] = image.palette[row[x]].rgbtRed;
        return run.convertedRow;
    }
    if (image.bitCount == 24)
        return row;
    delete[] run.convertedRow;
    run.convertedRow = image.CopyRowAs(24, stored);
    return run.convertedRow;
}

RunEnd RunEncode(EncodeRun& run, HANDLE output, const EncodeInput& in)
{
    if (setjmp(run.error.recovery))
        return RunEnd::LibraryError;
    jpeg_compress_struct& c = run.compressor;
    c.err = &run.error.manager;
    jpeg_create_compress(&c);
    run.created = true;
    run.destination.handle = output;
    run.destination.manager.init_destination = InitDestination;
    run.destination.manager.empty_output_buffer = EmptyDestination;
    run.destination.manager.term_destination = TermDestination;
    c.dest = &run.destination.manager;

    const NImage& image = *in.image;
    const bool grey = IsGreyPalette(image);
    c.image_width = static_cast<JDIMENSION>(image.width);
    c.image_height = static_cast<JDIMENSION>(image.height);
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, in.quality, TRUE);
    c.smoothing_factor = static_cast<int>(in.smoothing * 100);
    c.optimize_coding = in.optimize ? TRUE : FALSE;
    c.density_unit = 1;
    c.X_density = static_cast<UINT16>(image.dpiX > 65535 ? 65535 : image.dpiX);
    c.Y_density = static_cast<UINT16>(image.dpiY > 65535 ? 65535 : image.dpiY);
    if (!grey)
    {
        // Chroma halved horizontally only.
        c.comp_info[0].h_samp_factor = 2;
        c.comp_info[0].v_samp_factor = 1;
        c.comp_info[1].h_samp_factor = c.comp_info[1].v_samp_factor = 1;
        c.comp_info[2].h_samp_factor = c.comp_info[2].v_samp_factor = 1;
    }
    if (in.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);

    if (!in.comment->empty())
        jpeg_write_marker(&c, kMarkerCom, reinterpret_cast<const JOCTET*>(in.comment->data()),
                          static_cast<unsigned>(in.comment->size()));
    if (in.exif && in.exifLength > 0)
        jpeg_write_marker(&c, kMarkerApp1, in.exif, in.exifLength);
    if (!in.xmpMarker->empty())
        jpeg_write_marker(&c, kMarkerApp1, reinterpret_cast<const JOCTET*>(in.xmpMarker->data()),
                          static_cast<unsigned>(in.xmpMarker->size()));
    if (in.photoshop && in.photoshopLength > 0)
        jpeg_write_marker(&c, kMarkerApp13, in.photoshop, in.photoshopLength);

    while (c.next_scanline < c.image_height)
    {
        const BYTE* row = RowForLine(run, image, grey, static_cast<int>(c.next_scanline));
        if (!row)
        {
            run.rowFailed = true;
            return RunEnd::ImageFailed;
        }
        JSAMPROW rows[1] = {const_cast<BYTE*>(row)};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    return RunEnd::Done;
}

// The EXIF block written on save: a copy of the metadata's block with the resolution, unit and
// orientation tags and the thumbnail removed, or a new block with the writer's banner; then the
// picture's resolution, size and orientation 1.
bool BuildSavedExif(const NImageMetadata& metadata, const NImage& image, std::vector<BYTE>& bytes)
{
    NExifBlock exif;
    std::vector<BYTE> source;
    if (metadata.exif.present && metadata.exif.SaveToBytes(source) &&
        exif.LoadFromBytes(source.data(), static_cast<unsigned>(source.size())))
    {
        exif.RemoveTag(kIfd0, kTagXResolution);
        exif.RemoveTag(kIfd0, kTagYResolution);
        exif.RemoveTag(kIfd0, kTagResolutionUnit);
        exif.RemoveTag(kIfd0, kTagOrientation);
        if (exif.data->data)
        {
            ExifMem* mem = exif_mem_new_default();
            exif_mem_free(mem, exif.data->data);
            exif_mem_unref(mem);
        }
        exif.data->data = nullptr;
        exif.data->size = 0;
    }
    else
    {
        if (!exif.CreateEmpty())
            return false;
        const std::string make = std::string("Gorlib ") + kProductWebAddress;
        exif.SetTagText(make.c_str(), kIfd0, kTagMake);
        exif.SetTagText(kWriterSoftware, kIfd0, kTagSoftware);
        SYSTEMTIME now;
        GetLocalTime(&now);
        char date[64];
        std::snprintf(date, sizeof date, "%.2d:%.2d:%.2d %2.2d:%2.2d:%2.2d", now.wYear, now.wMonth, now.wDay,
                      now.wHour, now.wMinute, now.wSecond);
        exif.SetTagText(date, kIfd0, kTagDateTime);
    }
    exif.SetTagDouble(image.dpiX, kIfd0, kTagXResolution);
    exif.SetTagDouble(image.dpiY, kIfd0, kTagYResolution);
    exif.SetTagInt(2, kIfd0, kTagResolutionUnit);
    exif.SetTagInt(image.width, kIfd0, kTagImageWidth);
    exif.SetTagInt(image.height, kIfd0, kTagImageLength);
    exif.SetTagInt(1, kIfd0, kTagOrientation);
    return exif.SaveToBytes(bytes);
}

// The IPTC record wrapped in a new Photoshop 3.0 block; false when it cannot be built.
bool BuildPhotoshopBlock(const NIptcBlock& iptc, std::vector<BYTE>& block)
{
    unsigned char* serialised = nullptr;
    unsigned int length = 0;
    if (iptc_data_save(iptc.data, &serialised, &length) < 0 || !serialised)
        return false;
    block.assign(65536, 0);
    const int size = iptc_jpeg_ps3_save_iptc(nullptr, 0, serialised, length, block.data(),
                                             static_cast<unsigned>(block.size()));
    iptc_data_free_buf(iptc.data, serialised);
    if (size <= 0)
        return false;
    block.resize(static_cast<size_t>(size));
    return true;
}
} // namespace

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
    return AssembleJpegIccProfile(KeptMarkers(*decompressor, kMarkerApp2), profile);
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
    return kJpegFileType;
}

NImageFileResult NImageFileJPG::SaveFrom(const WCHAR* path, NImageFile* source)
{
    return SaveFromSource(path, source);
}

NImageFileResult NImageFileJPG::Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target)
{
    fileName = path;
    metadata.exif.Clear();
    if (!thumbnail)
        metadata.iptc.ReadFromFile(path);
    FilePtr file = OpenForReading(path);
    if (!file)
        return kImageFileFailedOpenRead;

    DecodeRun run(this);
    run.file = file.get();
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

NImageFileResult NImageFileJPG::Save(const WCHAR* path, NImage* source, NImageMetadata* data)
{
    NImage* picture = source ? source : &image;
    if (!picture->valid || !picture->pixels || picture->width <= 0 || picture->height <= 0)
        return kImageFileImageNotValid;
    NImageMetadata* meta = data ? data : &metadata;

    NString target;
    target.AssignCopy(static_cast<int>(u16nlen(path, 259)), path ? path : u"");

    NString comment;
    if (meta->comment.GetLength() >= 2)
        comment = meta->comment;
    else if (saveOptions.jpegComment.GetLength() >= 2)
        comment = saveOptions.jpegComment;
    if (comment.GetLength() > 1023)
        comment = comment.Left(1023);

    std::vector<BYTE> exif;
    BuildSavedExif(*meta, *picture, exif);
    std::vector<BYTE> photoshop;
    if (meta->iptc.present && meta->iptc.data && !BuildPhotoshopBlock(meta->iptc, photoshop))
        return kImageFileImageEncodeFailed;

    return WriteJpeg(target, *picture, saveOptions.jpegQuality, saveOptions.jpegOptimize != 0,
                     saveOptions.jpegSmoothing, saveOptions.jpegProgressive != 0, comment, meta->xmp,
                     exif.data(), static_cast<unsigned>(exif.size()), photoshop.data(),
                     static_cast<unsigned>(photoshop.size()));
}

NImageFileResult NImageFileJPG::WriteJpeg(const WCHAR* path, const NImage& source, int quality, bool optimize,
                                          float smoothing, bool progressive, const WCHAR* comment,
                                          const std::string& xmp, const BYTE* exif, unsigned exifLength,
                                          const BYTE* photoshop, unsigned photoshopLength)
{
    if (!source.valid || !source.pixels)
        return kImageFileImageEncodeFailed;
    SafeSaveFile output;
    if (!path || !*path || !output.Begin(path))
        return kImageFileFailedOpenWrite;

    std::string commentBytes;
    if (comment && u16len(comment) > 1)
    {
        commentBytes = Utf16ToCp1252(U16View(comment));
        if (commentBytes.size() > 254)
            commentBytes.resize(254);
    }
    std::string xmpMarker;
    if (xmp.size() > 10)
    {
        xmpMarker.assign(kXmpSignature, kXmpSignatureSize);
        xmpMarker.append(xmp, 0, kMaxXmpPacket);
        xmpMarker.push_back(0);
    }
    const EncodeInput in = {&source,    quality, optimize,   smoothing, progressive,    &commentBytes,
                            &xmpMarker, exif,    exifLength, photoshop, photoshopLength};
    EncodeRun run(this);
    if (RunEncode(run, output.Handle(), in) != RunEnd::Done)
        return kImageFileImageEncodeFailed;
    if (!output.Commit())
        return kImageFileImageEncodeFailed;
    return kImageFileNoError;
}

NImageFileResult DecodeJpegFromStream(NImageFileJPG* owner, NImage* target, FILE* stream, bool thumbnail)
{
    if (!stream || (!target && !owner))
        return kImageFileImageDecodeFailed;
    DecodeRun run(owner);
    run.file = stream;
    run.target = target ? target : &owner->image;
    const RunEnd end = RunStream(run, owner, thumbnail);
    return ResultOfRun(end, owner, run);
}

NImageFileResult LoadEmbeddedJpeg(NImageFileJPG* file, const WCHAR* path, NImage* target)
{
    if (!file)
        return kImageFileFormatWrongId;
    std::vector<BYTE> head(kEmbeddedScanBytes);
    size_t count;
    {
        FilePtr scan = OpenForReading(path);
        if (!scan)
            return kImageFileFailedOpenRead;
        count = std::fread(head.data(), 1, head.size(), scan.get());
    }
    for (uint64_t position = 0; position < kEmbeddedScanBytes - 9 && position < count; ++position)
    {
        if (!IsJpegData(head.data(), position, count))
            continue;
        FilePtr stream = OpenForReading(path);
        if (!stream || std::fseek(stream.get(), static_cast<long>(position), SEEK_SET) != 0)
            return kImageFileFormatWrongId;
        NImage& image = target ? *target : file->image;
        const NImageFileResult result = DecodeJpegFromStream(file, &image, stream.get(), false);
        file->originalWidth = image.width;
        file->originalHeight = image.height;
        const long reached = std::ftell(stream.get());
        file->bytesRead = reached > 0 ? static_cast<uint64_t>(reached) : 0;
        return result;
    }
    return kImageFileFormatWrongId;
}
