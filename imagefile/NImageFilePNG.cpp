/*
 * Reads and writes still PNG pictures through libpng, stacks the frames of an animated PNG in one
 * image, and reads the Exif block alone. Load runs RunStillRead on a StillRead record and goes on
 * to ReadApngFrames when the acTL watcher announced several frames. Save gathers everything in a
 * StillWrite record, runs RunStillWrite and commits the output last. libpng reports errors by a
 * jump: PngErrorHandler stores the message and jumps back into the Run function, so whatever needs
 * a destructor lives in a record the caller holds. Picture rows lie bottom-up in BGR order, PNG
 * rows top-down.
 */
#include "imagefile/NImageFilePNG.h"
#include "imagefile/NImageFile.h"

#include "base/NFile.h"
#include "base/NLogMessage.h"
#include "imagefile/ApngReader.h"
#include "imagefile/PngReadHandles.h"
#include "imagefile/StdioFile.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Utf.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{

// The library version the structures are created with.
constexpr char kLibraryVersion[] = "1.6.39";

constexpr char kProductWebDomain[] = "orvanta.example";
constexpr char kPngWriterSoftware[] = "NImageFilePNG 1.2.0";
constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";
// The three limits cut overlong texts instead of failing: UTF-16 units of a text being read, bytes
// of the XMP packet and bytes of the title being written.
constexpr unsigned kMaxTextUnits = 65535;
constexpr size_t kMaxXmpBytes = 65535;
constexpr size_t kMaxTitleBytes = 2047;

// 200 unless the stream starts with the eight signature bytes; the stream is back at its start.
NImageFileResult CheckSignature(FILE* file)
{
    png_byte signature[8];
    // A file shorter than eight bytes fails on the count alone, before the partly filled array is
    // compared. The rewind is needed because libpng is not told that the signature was consumed
    // and reads it again itself.
    const size_t got = std::fread(signature, 1, sizeof signature, file);
    std::rewind(file);
    if (got < sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0)
        return kImageFileFormatWrongId;
    return kImageFileNoError;
}

// libpng allocates and clears the whole length an ancillary chunk announces before it finds that
// the file ends sooner: a 149-byte file announcing a 1.6 GB text chunk took that much memory and
// seconds before failing. Such a file fails in libpng anyway, so it is refused here first. Image
// data is read piece by piece and is not checked. When the animated-PNG reader takes over from
// the image data of an animation on, libpng reads no further and neither does the check. The
// stream is back at its start.
bool ChunksFitFile(FILE* file, bool animationTakesOver)
{
    bool fits = true;
    if (std::fseek(file, 0, SEEK_END) == 0)
    {
        const long end = std::ftell(file);
        const uint64_t size = end > 0 ? static_cast<uint64_t>(end) : 0;
        // The first chunk follows the eight signature bytes. A chunk takes 8 bytes for length and
        // type, its data and a 4-byte checksum, so the 13-byte IHDR moves the position from 8 to
        // 33.
        uint64_t at = 8;
        bool animated = false;
        unsigned char header[8];
        while (at + 8 <= size && std::fseek(file, static_cast<long>(at), SEEK_SET) == 0 &&
               std::fread(header, 1, sizeof header, file) == sizeof header)
        {
            const uint64_t length =
                uint64_t(header[0]) << 24 | uint64_t(header[1]) << 16 | uint64_t(header[2]) << 8 | header[3];
            // In a file of 149 bytes a text chunk at 33 may announce at most 104 bytes: 33 + 12 +
            // 104 = 149 fits, 105 does not. The sums are 64-bit, so a length near 4 GB cannot wrap
            // around and pass.
            if (std::memcmp(header + 4, "IDAT", 4) != 0 && at + 12 + length > size)
            {
                fits = false;
                break;
            }
            // The animation flag must be set before image data is met, as only an acTL chunk ahead
            // of the first IDAT lets the walk stop there.
            animated = animated || std::memcmp(header + 4, "acTL", 4) == 0;
            if (std::memcmp(header + 4, "IEND", 4) == 0 ||
                (animationTakesOver && animated && std::memcmp(header + 4, "IDAT", 4) == 0))
                break;
            at += 12 + length;
        }
    }
    std::rewind(file);
    return fits;
}

// Owns the two libpng write structures. It sits in the record held by Save, outside the frame that
// is jumped into, so the destructor also runs after a library error; a copy would destroy the
// structures twice.
struct WriteHandles
{
    WriteHandles() = default;
    WriteHandles(const WriteHandles&) = delete;
    WriteHandles& operator=(const WriteHandles&) = delete;
    ~WriteHandles()
    {
        // The info structure may be missing when its creation failed after the first one
        // succeeded.
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }

    png_structp png = nullptr;
    png_infop info = nullptr;
};

// The acTL chunk makes the file an animation when it announces more than one frame; every other
// chunk the library does not know is left to its default handling.
int WatchAnimationControl(png_structp png, png_unknown_chunkp chunk)
{
    char name[5];
    std::memcpy(name, chunk->name, 4);
    name[4] = 0;
    if (std::strcmp(name, "acTL") != 0)
        return 0;
    // The frame count is the first four bytes of acTL, high byte first. A shorter chunk cannot
    // hold it, and the negative answer makes libpng raise an error.
    if (chunk->size < 4 || !chunk->data)
        return -1;
    const uint32_t frames = png_get_uint_32(chunk->data);
    if (frames > 1)
    {
        // The owner arrives through the error pointer given at creation, as the user chunk pointer
        // is null. A count of 1 leaves the owner's flags alone and the file is read as a still
        // picture.
        if (auto* owner = static_cast<NImageFilePNG*>(png_get_error_ptr(png)))
        {
            owner->multiPage = 1;
            owner->animated = 1;
            owner->animationAnnounced = true;
        }
    }
    return 1;
}

// Texts of tEXt and zTXt are Latin-1 by the format, with UTF-8 from writers that ignore it;
// iTXt holds UTF-8.
std::u16string ChunkText(const png_text& text)
{
    // libpng keeps the length of an iTXt text in a different field from that of the other two
    // kinds, so the kind must be known before the text is measured.
    const size_t length = text.compression >= PNG_ITXT_COMPRESSION_NONE ? text.itxt_length : text.text_length;
    const std::string_view bytes(text.text ? text.text : "", text.text ? length : 0);
    // Strict UTF-8 is tried first for every kind. The bytes C3 A9 pass and give one accented
    // letter; a lone E9 fails and, in a tEXt or zTXt chunk, gives the same letter through the code
    // page. A damaged iTXt text is still converted as UTF-8.
    if (auto utf16 = Utf8ToUtf16Strict(bytes))
        return *utf16;
    if (text.compression >= PNG_ITXT_COMPRESSION_NONE)
        return Utf8ToUtf16(bytes);
    return Cp1252ToUtf16(bytes);
}

void LoadExifChunk(const BYTE* data, uint32_t size, NExifBlock& exif)
{
    // The PNG chunk holds the Exif data without the six-byte header used in JPEG files, so the
    // header is put in front before the block is parsed. A block that does not parse is logged and
    // the picture still loads.
    std::vector<BYTE> block(size + 6u);
    std::memcpy(block.data(), "Exif\0\0", 6);
    std::memcpy(block.data() + 6, data, size);
    if (!exif.LoadFromBytes(block.data(), static_cast<unsigned>(block.size())))
        WriteNLogMessage(u"Failed loading exif data in png.");
}

// Kept out of line: its texts must not live in the frame that holds the jump point.
[[gnu::noinline]] void ReadTextAndExif(png_structp png, png_infop info, NImageMetadata& meta)
{
    png_textp texts = nullptr;
    int count = 0;
    // Only the first text of the file is used, as XMP or as the comment. As this runs right after
    // png_read_info, texts placed behind the image data are not among them.
    if (png_get_text(png, info, &texts, &count) > 0 && count > 0 && texts)
    {
        std::u16string text = ChunkText(texts[0]);
        if (text.size() > kMaxTextUnits)
            text.resize(kMaxTextUnits);
        if (text.find(u"<x:xmpmeta") != std::u16string::npos)
            meta.xmp = std::string(texts[0].text); // the bytes as stored, to their terminating zero
        else
            meta.comment = text.c_str();
    }
    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifSize, &exif) && exif && exifSize > 0)
        LoadExifChunk(exif, exifSize, meta.exif);
}

// One still decode. Everything that outlives a jump lives in this record, outside the frame that
// sets the jump point.
struct StillRead
{
    NImageFilePNG* owner = nullptr;
    FILE* file = nullptr;
    NImage* image = nullptr;
    NImageMetadata* meta = nullptr;
    COLORREF background = 0;
    bool watchAnimation = false;
    PngReadHandles handles;
    std::vector<png_byte> row;
    int passes = 1;
    int pass = 0;
    int bitDepth = 0;
    bool interlaced = false;
    bool widen = false; // 2-bit rows that the library leaves packed go into a 4-bit image
};

// How a read ended. Animated is not a failure but tells Load to fetch the frames with the other
// reader; LibraryError covers jumps out of libpng as well as a file refused by ChunksFitFile.
enum class ReadEnd
{
    Done,
    Animated,
    NoStructure,
    TooLarge,
    NoImage,
    LibraryError
};

// The image depth and the palette of a still picture, with the transformations asked of the
// library; false when the picture is too large to hold.
bool PrepareStill(StillRead& run, png_uint_32 width, png_uint_32 height, int colorType, int& depth,
                  png_byte* palette)
{
    png_structp png = run.handles.png;
    png_infop info = run.handles.info;
    const int bitDepth = run.bitDepth;
    // This is the depth as stored in the file; none of the transformations requested below is
    // counted in it.
    const int pixelDepth = png_get_channels(png, info) * bitDepth;
    std::memset(palette, 0, 768);
    // The colour key of a grey or RGB picture is its transparency, as PNG defines it: it becomes
    // an alpha channel, so that the transparent areas show and a re-save keeps them.
    const bool colorKey = colorType != PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    switch (colorType)
    {
    case PNG_COLOR_TYPE_GRAY:
        if (colorKey)
        {
            png_set_expand(png);
            png_set_gray_to_rgb(png);
            if (bitDepth == 16)
                png_set_scale_16(png);
            depth = 32;
        }
        else if (bitDepth == 16)
        {
            png_set_scale_16(png);
            depth = 8;
        }
        else
            depth = bitDepth;
        break;
    case PNG_COLOR_TYPE_PALETTE:
        if (png_get_valid(png, info, PNG_INFO_tRNS))
        {
            // A palette with transparency per entry becomes full colour with alpha, because an
            // image with a palette could not keep partly transparent entries.
            png_set_palette_to_rgb(png);
            png_set_tRNS_to_alpha(png);
            depth = 32;
        }
        else
            depth = bitDepth;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        png_set_expand(png);
        if (bitDepth == 16)
            png_set_scale_16(png);
        depth = 32;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        if (bitDepth == 16)
            png_set_scale_16(png);
        depth = 32;
        break;
    default:
        if (colorKey)
            png_set_tRNS_to_alpha(png);
        if (bitDepth == 16)
            png_set_scale_16(png);
        depth = colorKey ? 32 : 24;
        break;
    }
    // The images hold blue first, while PNG rows hold red first.
    png_set_bgr(png);

    if (colorType == PNG_COLOR_TYPE_PALETTE)
    {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) && entries)
        {
            // The bound of 256 keeps the triples inside the 768 bytes. The copy is also made for a
            // palette picture expanded to 32 bits, but RunStillRead then does not pass it on.
            for (int i = 0; i < count && i < 256; ++i)
            {
                palette[3 * i] = entries[i].red;
                palette[3 * i + 1] = entries[i].green;
                palette[3 * i + 2] = entries[i].blue;
            }
        }
    }
    else if (colorType == PNG_COLOR_TYPE_GRAY && !colorKey)
    {
        // The ramp spreads 0 to 255 evenly: 1 bit gives steps of 255, 4 bits steps of 17 (255 /
        // 15), 8 bits steps of 1. A 16-bit grey is reduced to 8 bits and so gets the 8-bit ramp.
        const int rampDepth = pixelDepth > 8 ? 8 : pixelDepth;
        const int entries = 1 << rampDepth;
        if (rampDepth == 2)
        {
            const png_byte grey[4] = {0, 85, 170, 255};
            for (int i = 0; i < 4; ++i)
                std::memset(palette + 3 * i, grey[i], 3);
        }
        else
        {
            for (int i = 0; i < entries; ++i)
                std::memset(palette + 3 * i, i * (255 / (entries - 1)), 3);
        }
    }
    // The image rounds 2 bits up to 4; the rows are widened as they arrive.
    if (depth == 2)
        depth = 4;
    // The product is formed in 64 bits, where two 32-bit factors cannot overflow. Each side must
    // also fit an int, since Create takes signed sizes.
    const uint64_t pixels = uint64_t(width) * height;
    return width <= INT32_MAX && height <= INT32_MAX && pixels <= kMaxDecodedPixels;
}

// Pixel x's 2-bit value becomes the 4-bit value of byte x / 2, from the last pixel backwards.
void WidenTwoBitRow(png_byte* row, png_uint_32 width)
{
    // Going backwards lets the row be widened in place: pixel x is written to byte x / 2, never
    // before byte x / 4 where it is read, so pixels not yet handled keep their bits. The byte 1B,
    // pixels 0, 1, 2 and 3, becomes 01 23.
    for (png_uint_32 x = width; x-- > 0;)
    {
        const int value = (row[x / 4] >> (6 - 2 * (x % 4))) & 3;
        png_byte& target = row[x / 2];
        target = (x % 2 == 0) ? static_cast<png_byte>((target & 0x0F) | (value << 4))
                              : static_cast<png_byte>((target & 0xF0) | value);
    }
}

void ReadResolution(png_structp png, png_infop info, NImage& image)
{
    png_uint_32 xPerMetre = 0;
    png_uint_32 yPerMetre = 0;
    int unit = 0;
    // Only a density in pixels per metre is converted; without one the image keeps the resolution
    // it has. 2835 per metre gives 28.35 x 2.54 + 0.5 = 72.5, cut to 72 dpi.
    if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) && unit == PNG_RESOLUTION_METER)
    {
        image.dpiX = static_cast<uint32_t>(xPerMetre / 100.0 * 2.54 + 0.5);
        image.dpiY = static_cast<uint32_t>(yPerMetre / 100.0 * 2.54 + 0.5);
    }
}

void StoreLibraryMessage(NImageFilePNG* owner, const char* message);

// Runs one decode from creating the structures to the end of the file. A library error abandons
// this frame without running destructors, so no local here may own memory; add such things to
// StillRead instead.
ReadEnd RunStillRead(StillRead& run)
{
    run.handles.png = png_create_read_struct(kLibraryVersion, run.owner, PngErrorHandler, PngWarningHandler);
    if (!run.handles.png)
        return ReadEnd::NoStructure;
    if (run.watchAnimation)
        png_set_read_user_chunk_fn(run.handles.png, nullptr, WatchAnimationControl);
    run.handles.info = png_create_info_struct(run.handles.png);
    if (!run.handles.info)
        return ReadEnd::NoStructure;
    // The jump point lies in the png structure, so it can be set only once that exists. From here
    // on each png_error returns to this line with a nonzero value.
    if (setjmp(png_jmpbuf(run.handles.png)))
        return ReadEnd::LibraryError;
    // The check needs the jump point for nothing itself, but must come before png_init_io and the
    // first read, as it moves the stream and rewinds it.
    if (!ChunksFitFile(run.file, run.watchAnimation))
    {
        StoreLibraryMessage(run.owner, "Read Error");
        return ReadEnd::LibraryError;
    }

    png_init_io(run.handles.png, run.file);
    png_read_info(run.handles.png, run.handles.info);
    // png_read_info has stopped at the image data, so the announcement is known and no pixel has
    // been decoded yet.
    if (run.owner->animationAnnounced && run.owner->IsAnimation())
        return ReadEnd::Animated;

    const png_uint_32 width = png_get_image_width(run.handles.png, run.handles.info);
    const png_uint_32 height = png_get_image_height(run.handles.png, run.handles.info);
    run.bitDepth = png_get_bit_depth(run.handles.png, run.handles.info);
    run.interlaced = png_get_interlace_type(run.handles.png, run.handles.info) != PNG_INTERLACE_NONE;
    int depth = 24;
    png_byte palette[768];
    if (!PrepareStill(run, width, height, png_get_color_type(run.handles.png, run.handles.info), depth,
                      palette))
        return ReadEnd::TooLarge;
    // True only when packed 2-bit rows meet a 4-bit image. A 2-bit palette with transparency has
    // depth 32 here, and libpng widens those rows itself.
    run.widen = run.bitDepth == 2 && depth == 4;
    // This must precede png_read_update_info. It gives 7 passes for an interlaced file and 1
    // otherwise.
    run.passes = png_set_interlace_handling(run.handles.png);
    png_read_update_info(run.handles.png, run.handles.info);

    if (!run.image->Create(static_cast<int>(width), static_cast<int>(height), depth, run.background,
                           depth <= 8 ? palette : nullptr))
        return ReadEnd::NoImage;
    ReadResolution(run.handles.png, run.handles.info, *run.image);
    ReadTextAndExif(run.handles.png, run.handles.info, *run.meta);

    const size_t stride = run.image->stride;
    // Checked after the update, when the row size includes the transformations; a larger row would
    // write past the buffer and the image. Packed 2-bit rows are smaller than the stride of their
    // 4-bit image and pass.
    if (png_get_rowbytes(run.handles.png, run.handles.info) > stride)
        png_error(run.handles.png, "Row larger than the image");
    run.row.assign(stride + 10, 0);
    for (run.pass = 0; run.pass < run.passes; ++run.pass)
    {
        for (png_uint_32 r = 0; r < height; ++r)
        {
            png_byte* destination = run.image->Row(static_cast<int>(height - 1 - r));
            // On later passes libpng fills in only the pixels of that pass, so the row must first
            // hold what the earlier passes produced.
            if (run.interlaced && run.pass > 0)
                std::memcpy(run.row.data(), destination, stride);
            png_read_row(run.handles.png, run.row.data(), nullptr);
            // Widening waits for the last pass, since until then the stored row goes back to
            // libpng, which expects packed 2-bit pixels.
            if (run.widen && run.pass == run.passes - 1)
                WidenTwoBitRow(run.row.data(), width);
            std::memcpy(destination, run.row.data(), stride);
        }
    }
    // Reads the chunks after the image data up to the end. Damage found there still ends in
    // LibraryError, although the picture has been filled by then.
    png_read_end(run.handles.png, nullptr);
    return ReadEnd::Done;
}

// Keeps the message in the owner, cut to 511 units; a null message becomes an empty text.
void StoreLibraryMessage(NImageFilePNG* owner, const char* message)
{
    std::u16string text = Utf8ToUtf16(message ? message : "");
    if (text.size() > 511)
        text.resize(511);
    owner->libraryMessage = text.c_str();
}

// Everything one still encode holds; the texts and rows are ready before the jump point is set.
struct StillWrite
{
    NImageFilePNG* owner = nullptr;
    NFile* file = nullptr;
    const NImage* image = nullptr;
    const BYTE* rows24 = nullptr; // the 24-bit rows of a 16-bit picture
    size_t rows24Stride = 0;
    int level = 5;
    bool interlaced = false;
    bool writeFailed = false;
    WriteHandles handles;
    std::vector<png_color> palette;
    std::vector<png_byte> transparency;
    std::vector<BYTE> exif; // without its 6-byte header
    std::string xmp;
    std::string secondKeyword;
    std::string secondText;
    png_text texts[2] = {};
    int textCount = 0;
    std::vector<png_byte> row;
};

void WriteToNFile(png_structp png, png_bytep data, size_t length)
{
    auto* run = static_cast<StillWrite*>(png_get_io_ptr(png));
    if (!run->file->Write(data, static_cast<DWORD>(length)))
    {
        // The flag is set first because png_error does not return; it jumps back into
        // RunStillWrite.
        run->writeFailed = true;
        png_error(png, "Write Error");
    }
}

// libpng needs a flush function here: given none, it would use its default, which treats the io
// pointer as a stdio stream, and that pointer is the StillWrite record.
void FlushNothing(png_structp) {}

enum class WriteEnd
{
    Done,
    NoStructure,
    LibraryError
};

// Writes the header chunks and then the rows. The jump rule of RunStillRead holds here too: no
// local may own memory. Palette, texts and the row buffer must have been filled by Save before the
// call.
WriteEnd RunStillWrite(StillWrite& run)
{
    run.handles.png = png_create_write_struct(kLibraryVersion, run.owner, PngErrorHandler, PngWarningHandler);
    if (!run.handles.png)
        return WriteEnd::NoStructure;
    run.handles.info = png_create_info_struct(run.handles.png);
    if (!run.handles.info)
        return WriteEnd::NoStructure;
    if (setjmp(png_jmpbuf(run.handles.png)))
        return WriteEnd::LibraryError;
    png_set_write_fn(run.handles.png, &run, WriteToNFile, FlushNothing);

    const NImage& image = *run.image;
    const int depth = image.bitCount;
    const bool indexed = depth == 1 || depth == 4 || depth == 8;
    // A 16-bit picture falls into the last case and is written as RGB from the 24-bit rows.
    const int colorType = indexed       ? PNG_COLOR_TYPE_PALETTE
                          : depth == 32 ? PNG_COLOR_TYPE_RGB_ALPHA
                                        : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(run.handles.png, run.handles.info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), indexed ? depth : 8, colorType,
                 run.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(run.handles.png, run.level);
    // Dots per inch become dots per metre with the fraction cut off: 72 gives 2834. Reading that
    // back yields 71.98 + 0.5, cut to 72 again. With either value 0 no density is written.
    if (image.dpiX != 0 && image.dpiY != 0)
        png_set_pHYs(run.handles.png, run.handles.info,
                     static_cast<png_uint_32>(image.dpiX * 0.393700787402 * 100),
                     static_cast<png_uint_32>(image.dpiY * 0.393700787402 * 100), PNG_RESOLUTION_METER);
    if (indexed)
    {
        png_set_PLTE(run.handles.png, run.handles.info, run.palette.data(),
                     static_cast<int>(run.palette.size()));
        if (!run.transparency.empty())
            png_set_tRNS(run.handles.png, run.handles.info, run.transparency.data(),
                         static_cast<int>(run.transparency.size()), nullptr);
    }
    if (!run.exif.empty())
        png_set_eXIf_1(run.handles.png, run.handles.info, static_cast<png_uint_32>(run.exif.size()),
                       run.exif.data());
    png_set_text(run.handles.png, run.handles.info, run.texts, run.textCount);
    png_write_info(run.handles.png, run.handles.info);

    // Set after the header chunks and before the first row; it swaps colours in the pixel rows
    // only, so the palette was given to libpng as red, green, blue.
    png_set_bgr(run.handles.png);
    // An interlaced write hands over the whole picture seven times, and libpng picks the pixels
    // each pass needs.
    const int passes = run.interlaced ? png_set_interlace_handling(run.handles.png) : 1;
    const size_t rowBytes = run.rows24 ? run.rows24Stride : image.stride;
    for (int pass = 0; pass < passes; ++pass)
    {
        for (int r = 0; r < image.height; ++r)
        {
            // PNG wants the top row first, which is the last one in memory.
            const int source = image.height - 1 - r;
            const BYTE* bytes =
                run.rows24 ? run.rows24 + static_cast<size_t>(source) * run.rows24Stride : image.Row(source);
            std::memcpy(run.row.data(), bytes, rowBytes);
            png_write_row(run.handles.png, run.row.data());
        }
    }
    png_write_end(run.handles.png, nullptr);
    return WriteEnd::Done;
}

// Texts of the second chunk: the comment as Windows-1252 when it holds anything but blanks.
void PrepareTexts(StillWrite& run, const NImageMetadata& meta)
{
    if (meta.xmp.size() > 10)
    {
        run.xmp.assign(meta.xmp, 0, kMaxXmpBytes);
        // The entry points into run.xmp, so neither that string nor the record may be changed or
        // moved before the write ends. The packet goes out as a compressed iTXt chunk; ten bytes
        // or fewer count as no packet.
        png_text& xmp = run.texts[run.textCount++];
        xmp.compression = PNG_ITXT_COMPRESSION_zTXt;
        xmp.key = const_cast<char*>(kXmpKeyword);
        xmp.text = run.xmp.data();
        xmp.itxt_length = run.xmp.size();
        xmp.lang = nullptr;
        xmp.lang_key = nullptr;
    }
    if (meta.comment.GetLength() > 0 && !meta.comment.IsBlank())
    {
        run.secondKeyword = "Title";
        run.secondText = Utf16ToCp1252(U16View(meta.comment));
        if (run.secondText.size() > kMaxTitleBytes)
            run.secondText.resize(kMaxTitleBytes);
    }
    else
    {
        run.secondKeyword = "Software";
        run.secondText = std::string(kPngWriterSoftware) + " " + kProductWebDomain;
    }
    // This entry is always filled, so textCount ends as 1 or 2. Its length goes into text_length,
    // the field libpng uses for zTXt, unlike itxt_length above.
    png_text& second = run.texts[run.textCount++];
    second.compression = PNG_TEXT_COMPRESSION_zTXt;
    second.key = run.secondKeyword.data();
    second.text = run.secondText.data();
    second.text_length = run.secondText.size();
}
} // namespace

// Works on a block of its own, loaded from the bytes of the caller's, so the metadata passed in
// stays as it is. The answer is either empty or longer than the six-byte header, which is still in
// front.
std::vector<BYTE> BuildPngExif(const NImageMetadata& meta, const NImage& image)
{
    std::vector<BYTE> bytes;
    NExifBlock exif;
    std::vector<BYTE> source;
    if (meta.exif.present && meta.exif.SaveToBytes(source))
        exif.LoadFromBytes(source.data(), static_cast<unsigned>(source.size()));
    const std::string make = WriterMakeText("Tolib");
    if (!exif.PrepareForSave(image, make.c_str(), kPngWriterSoftware) || !exif.SaveToBytes(bytes) ||
        bytes.size() <= 6)
        bytes.clear();
    return bytes;
}

// libpng requires that this does not return. The message is stored by a function that has finished
// before the jump, so its string is released. ReadPngExif passes no owner, and its messages are
// dropped.
void PngErrorHandler(png_struct_def* png, const char* message)
{
    if (auto* owner = static_cast<NImageFilePNG*>(png_get_error_ptr(png)))
        StoreLibraryMessage(owner, message);
    png_longjmp(png, 1);
}

void PngWarningHandler(png_struct_def*, const char*) {}

NImageFilePNG::NImageFilePNG() = default;

NImageFilePNG::~NImageFilePNG()
{
    // The frame files of an animation never ended go with it.
    for (const NString& frame : frameFiles)
        if (!frame.IsEmpty())
            DeleteFileW(frame);
    outputPath.Empty();
    frameFiles.clear();
    libraryMessage.Empty();
}

NImageFileType NImageFilePNG::GetFileType() const
{
    return kFileTypePNG;
}

bool NImageFilePNG::IsAnimation() const
{
    return multiPage != 0;
}

NImageFileResult NImageFilePNG::Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target)
{
    fileName = path;
    libraryMessage = u"None";
    // Cleared on every load, so that only an acTL chunk of this file can send RunStillRead to the
    // animation path.
    animationAnnounced = false;
    StdioFile file = OpenStdioFile(path);
    if (!file)
        return kImageFileFailedOpenRead;
    if (CheckSignature(file.get()) != kImageFileNoError)
        return kImageFileFormatWrongId;

    NImage& picture = target ? *target : image;
    StillRead run{};
    run.owner = this;
    run.file = file.get();
    run.image = &picture;
    run.meta = &metadata;
    run.background = loadOptions.backgroundColor;
    // For a thumbnail or a first frame the acTL chunk is not watched, so an animated file is
    // decoded as the still picture it also contains.
    run.watchAnimation = !thumbnail && !firstFrameOnly;
    const ReadEnd end = RunStillRead(run);
    run.handles.Destroy();
    switch (end)
    {
    case ReadEnd::NoStructure:
        return kImageFileFormatInitialization;
    case ReadEnd::TooLarge:
    case ReadEnd::NoImage:
        return kImageFileImageCreationFailed;
    case ReadEnd::LibraryError:
        return kImageFileImageDecodeFailed;
    case ReadEnd::Animated:
        break;
    case ReadEnd::Done:
    {
        const long reached = std::ftell(file.get());
        bytesRead = reached > 0 ? static_cast<uint64_t>(reached) : 0;
        originalWidth = picture.width;
        originalHeight = picture.height;
        pageCount = 1;
        page = 0;
        return kImageFileNoError;
    }
    }

    // The animation reader takes the path and not this stream, so the stream is closed first.
    file.reset();
    std::vector<ApngFrame> frames;
    uint64_t reached = 0;
    const int read = ReadApngFrames(path, frames, reached);
    bytesRead = reached;
    if (read < 0 || frames.empty())
        return kImageFileImageDecodeFailed;
    const uint32_t width = frames[0].width;
    const uint32_t height = frames[0].height;
    const uint64_t stackedHeight = uint64_t(height) * frames.size();
    // The height is tested first, so the product stays within 64 bits. All frames share the size
    // of the first one.
    if (stackedHeight > INT32_MAX || uint64_t(width) * stackedHeight > kMaxDecodedPixels ||
        !picture.Create(static_cast<int>(width), static_cast<int>(stackedHeight), 32, 0, nullptr))
        return kImageFileImageCreationFailed;
    // Frame i fills the bottom-up rows from i x height on, its top row last.
    frameDelays.clear();
    for (size_t i = 0; i < frames.size(); ++i)
    {
        ApngFrame& frame = frames[i];
        for (uint32_t j = 0; j < height; ++j)
        {
            // With frames 10 rows high, the top row of frame 1 goes to row 1 x 10 + 9 = 19 and its
            // bottom row to row 10.
            BYTE* destination = picture.pixels + (i * height + (height - 1 - j)) * size_t(picture.stride);
            std::memcpy(destination, frame.rows[j], size_t(width) * 4);
        }
        // The frame's pixels are given up as soon as they are copied, but its delay fields are
        // read below and must survive Release.
        frame.Release();
        uint64_t milliseconds = 100;
        // A delay of 1/25 second gives 1000 / 25 = 40 ms. A zero numerator or denominator leaves
        // the 100 ms set above, which also avoids dividing by zero.
        if (frame.delayNumerator != 0 && frame.delayDenominator != 0)
            milliseconds = uint64_t(frame.delayNumerator) * 1000 / frame.delayDenominator;
        frameDelays.push_back(static_cast<uint16_t>(milliseconds & 0xFFFF));
    }
    // Taken while height still covers the whole stack: three frames of 100 rows give an
    // originalHeight of 300. Only then is the picture's height reduced to one frame.
    originalWidth = picture.width;
    originalHeight = picture.height;
    pageCount = static_cast<uint32_t>(frames.size());
    page = 0;
    picture.height = static_cast<int32_t>(height);
    return kImageFileNoError;
}

NImageFileResult NImageFilePNG::SaveFrom(const WCHAR* path, NImageFile* source)
{
    if (!source)
        return kImageFileFormatInvalid;
    // A GIF with at least two pages becomes an animation unless the options ask for a still image;
    // every other source is saved as one picture with its own metadata.
    if (source->GetFileType() == kFileTypeGIF && source->GetPageCount() >= 2 && !saveOptions.stillImageOnly)
        return SaveAnimationFrom(path, source, nullptr, true, true, false, false);
    return Save(path, &source->image, &source->metadata);
}

// A null picture or null metadata stands for the object's own. Everything is prepared before
// RunStillWrite sets its jump point, and each failure returns ahead of Commit.
NImageFileResult NImageFilePNG::Save(const WCHAR* path, NImage* picture, NImageMetadata* meta)
{
    if (!picture)
        picture = &image;
    if (!picture->valid || !picture->pixels)
        return kImageFileImageNotValid;
    if (!meta)
        meta = &metadata;
    NFile output;
    if (!path || !*path || !output.OpenForSafeSave(path))
        return kImageFileFailedOpenWrite;

    StillWrite run{};
    run.owner = this;
    run.file = &output;
    run.image = picture;
    // Levels outside 0 to 9 are moved to the nearer end, so -3 becomes 0 and 12 becomes 9.
    run.level = saveOptions.pngLevel < 0 ? 0 : saveOptions.pngLevel > 9 ? 9 : saveOptions.pngLevel;
    run.interlaced = saveOptions.pngInterlaced != 0;
    const int depth = picture->bitCount;
    if (depth == 1 || depth == 4 || depth == 8)
    {
        const int entries = 1 << depth;
        run.palette.resize(entries);
        for (int i = 0; i < entries; ++i)
            run.palette[i] = {picture->palette[i].rgbtRed, picture->palette[i].rgbtGreen,
                              picture->palette[i].rgbtBlue};
        // A transparent index beyond the palette cannot be written; the library would refuse it.
        if (picture->hasTransparency && picture->transparentIndex < entries)
        {
            // Entries up to the transparent one are listed, opaque except the last: index 3 gives
            // 255, 255, 255, 0. Palette entries beyond the list are opaque by the format.
            run.transparency.assign(picture->transparentIndex + 1u, 255);
            run.transparency[picture->transparentIndex] = 0;
        }
    }
    // Owns the converted rows while the record only points to them, so it must outlive
    // RunStillWrite.
    std::unique_ptr<BYTE[]> rows24;
    if (depth == 16)
    {
        rows24.reset(picture->CopyPixelsAs(24));
        if (!rows24)
            return kImageFileImageEncodeFailed;
        run.rows24 = rows24.get();
        run.rows24Stride = DibStride(picture->width, 24);
    }
    std::vector<BYTE> exif = BuildPngExif(*meta, *picture);
    // The eXIf chunk is stored without the header, which is why its six bytes are skipped.
    if (exif.size() > 6)
        run.exif.assign(exif.begin() + 6, exif.end());
    PrepareTexts(run, *meta);
    // Room for the image's stride, the library's row and a 24-bit row.
    run.row.assign(
        std::max<size_t>({size_t(picture->stride), run.rows24Stride, size_t(picture->width) * 4 + 1}), 0);

    const WriteEnd end = RunStillWrite(run);
    if (end == WriteEnd::NoStructure)
        return kImageFileFormatInitialization;
    if (end != WriteEnd::Done || run.writeFailed)
        return kImageFileImageEncodeFailed;
    if (!output.Commit())
        return kImageFileImageEncodeFailed;
    return kImageFileNoError;
}

namespace
{
struct ExifRead
{
    FILE* file = nullptr;
    NImageMetadata* meta = nullptr;
    PngReadHandles handles;
};

// A smaller run of the same kind as RunStillRead, with no image and no owner. The vector inside
// LoadExifChunk is no danger to the jump rule, as no libpng call is made while it exists.
ReadEnd RunExifRead(ExifRead& run)
{
    run.handles.png = png_create_read_struct(kLibraryVersion, nullptr, PngErrorHandler, PngWarningHandler);
    if (!run.handles.png)
        return ReadEnd::NoStructure;
    run.handles.info = png_create_info_struct(run.handles.png);
    if (!run.handles.info)
        return ReadEnd::NoStructure;
    if (setjmp(png_jmpbuf(run.handles.png)))
        return ReadEnd::LibraryError;
    // With false the whole chunk list is checked, animations included, because this read goes on
    // to the end of the file.
    if (!ChunksFitFile(run.file, false))
        return ReadEnd::LibraryError;
    png_init_io(run.handles.png, run.file);
    png_read_info(run.handles.png, run.handles.info);
    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(run.handles.png, run.handles.info, &exifSize, &exif) && exif && exifSize > 0)
        LoadExifChunk(exif, exifSize, run.meta->exif);
    // Through to the end (the image data decoded and discarded), so that a damaged file reports
    // its damage.
    png_read_update_info(run.handles.png, run.handles.info);
    png_read_end(run.handles.png, nullptr);
    return ReadEnd::Done;
}
} // namespace

// The Exif data is stored before the rest of the file is read, so a file damaged further on
// returns a decode error while meta may already be filled. A null path or null metadata gives
// kImageFileNotFound.
NImageFileResult ReadPngExif(const WCHAR* path, NImageMetadata* meta)
{
    if (!path || !meta)
        return kImageFileNotFound;
    StdioFile file = OpenStdioFile(path);
    if (!file)
        return kImageFileFailedOpenRead;
    if (CheckSignature(file.get()) != kImageFileNoError)
        return kImageFileFormatWrongId;
    ExifRead run{};
    run.file = file.get();
    run.meta = meta;
    switch (RunExifRead(run))
    {
    case ReadEnd::Done:
        return kImageFileNoError;
    case ReadEnd::NoStructure:
        return kImageFileFormatInitialization;
    default:
        return kImageFileImageDecodeFailed;
    }
}
