/*
 * Writes a picture as a baseline or progressive JPEG with its comment, EXIF, XMP and Photoshop
 * markers. Save chooses picture, metadata and comment and builds the EXIF and IPTC bytes;
 * WriteJpeg turns comment and XMP into marker payloads and opens a safe save; RunEncode drives
 * libjpeg, whose output goes through a fixed buffer to the temporary file. State that a libjpeg
 * error must not lose sits in an EncodeRun owned by WriteJpeg, because such an error leaves
 * RunEncode by longjmp. Commit comes last, only after a complete encode.
 */
#include "imagefile/NImageFileJPG.h"
#include "imagefile/NImageFile.h"

#include "imagefile/JpegErrorRecord.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/File.h"
#include "platform/kernel/SafeSave.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WStr.h"

#include <jerror.h>
#include <libiptcdata/iptc-data.h>
#include <libiptcdata/iptc-jpeg.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
// A marker's payload holds at most 65533 bytes: the signature, the packet and its NUL.
constexpr size_t kMaxXmpPacket = 65533 - kJpegXmpSignatureSize - 1;

constexpr char kJpgWriterSoftware[] = "NImageFileJPG 1.0.2";

// WriteJpeg treats both failures alike: anything but Done ends the save before Commit.
enum class SaveRunEnd
{
    Done,
    LibraryError,
    RowFailed
};

// libjpeg's destination on the temporary file of a safe save; write failures end the run.
struct SafeSaveDestination
{
    // Must stay the first member: the callbacks cast libjpeg's dest pointer back to the whole
    // struct.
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
    // A count of zero writes nothing and is no error. A short write counts as a failure, like a
    // failed call.
    if (count && (!WriteFile(dest->handle, dest->buffer, static_cast<DWORD>(count), &written, nullptr) ||
                  written != count))
        ERREXIT(c, JERR_FILE_WRITE);
}

boolean EmptyDestination(j_compress_ptr c)
{
    auto* dest = reinterpret_cast<SafeSaveDestination*>(c->dest);
    // libjpeg calls this with the buffer full and does not keep free_in_buffer current for it, so
    // the whole buffer is written whatever the fields say.
    WriteOut(c, sizeof dest->buffer);
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = sizeof dest->buffer;
    return TRUE;
}

void TermDestination(j_compress_ptr c)
{
    auto* dest = reinterpret_cast<SafeSaveDestination*>(c->dest);
    // Only the used part remains to be written: with 60000 bytes free, 65536 - 60000 = 5536 go
    // out.
    WriteOut(c, sizeof dest->buffer - dest->manager.free_in_buffer);
}

// Everything the encode must release, held outside RunEncode so that the destructor runs after a
// longjmp too.
struct EncodeRun
{
    explicit EncodeRun(NImageFileJPG* owner) { PrepareJpegErrorRecord(error, owner); }
    ~EncodeRun()
    {
        // Set only once jpeg_create_compress has returned, so a failed creation is not followed by
        // a destroy.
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
    // Owned here and freed with delete[]; grey rows reuse one buffer, converted colour rows
    // replace it line by line.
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
    // One coloured entry is enough to send the picture out as colour, even if no pixel uses it.
    for (const RGBTRIPLE& entry : image.palette)
    {
        if (entry.rgbtRed != entry.rgbtGreen || entry.rgbtGreen != entry.rgbtBlue)
            return false;
    }
    return true;
}

// Looks at red alone, which suffices because the caller has already found red, green and blue
// equal. When true, the indexes are the grey values and rows need no mapping.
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
        // An index 3 whose palette entry is 90, 90, 90 is written as 90.
        for (int x = 0; x < image.width; ++x)
            run.convertedRow[x] = image.palette[row[x]].rgbtRed;
        return run.convertedRow;
    }
    if (image.bitCount == 24)
        return row;
    // CopyRowAs hands over a new row, so the last one is freed first. The returned pointer is
    // therefore good only until the next call.
    delete[] run.convertedRow;
    run.convertedRow = image.CopyRowAs(24, stored);
    return run.convertedRow;
}

SaveRunEnd RunEncode(EncodeRun& run, HANDLE output, const EncodeInput& in)
{
    // Must come before the first libjpeg call, since an error returns here a second time. Create
    // no object with a destructor in this function: the jump would skip it.
    if (setjmp(run.error.recovery))
        return SaveRunEnd::LibraryError;
    jpeg_compress_struct& c = run.compressor;
    // Set before creation, which can itself report an error.
    c.err = &run.error.manager;
    jpeg_create_compress(&c);
    run.created = true;
    run.destination.handle = output;
    run.destination.manager.init_destination = InitDestination;
    run.destination.manager.empty_output_buffer = EmptyDestination;
    run.destination.manager.term_destination = TermDestination;
    // Set after jpeg_create_compress, which clears the struct apart from the error manager.
    c.dest = &run.destination.manager;

    const NImage& image = *in.image;
    const bool grey = IsGreyPalette(image);
    c.image_width = static_cast<JDIMENSION>(image.width);
    c.image_height = static_cast<JDIMENSION>(image.height);
    // Size, components and colour space must be known before jpeg_set_defaults, which picks the
    // JPEG colour space from them: one grey component, or YCbCr for blue-green-red rows.
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, in.quality, TRUE);
    // A smoothing of 0.25 becomes 25 on libjpeg's scale of 0 to 100.
    c.smoothing_factor = static_cast<int>(in.smoothing * 100);
    c.optimize_coding = in.optimize ? TRUE : FALSE;
    c.density_unit = 1;
    // Density is a 16-bit field, in dots per inch here; 70000 is held at 65535 instead of wrapping
    // round.
    c.X_density = static_cast<UINT16>(image.dpiX > 65535 ? 65535 : image.dpiX);
    c.Y_density = static_cast<UINT16>(image.dpiY > 65535 ? 65535 : image.dpiY);
    // Follows jpeg_set_defaults, which would overwrite these factors. A 100 by 100 picture gets
    // chroma planes 50 wide and 100 high; a grey one has no components 1 and 2.
    if (!grey)
    {
        // Chroma halved horizontally only.
        c.comp_info[0].h_samp_factor = 2;
        c.comp_info[0].v_samp_factor = 1;
        c.comp_info[1].h_samp_factor = c.comp_info[1].v_samp_factor = 1;
        c.comp_info[2].h_samp_factor = c.comp_info[2].v_samp_factor = 1;
    }
    // The scan script depends on the component count and colour space, so it is made after both
    // are settled.
    if (in.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);

    // Markers are accepted only between jpeg_start_compress and the first scanline.
    if (!in.comment->empty())
        jpeg_write_marker(&c, kJpegMarkerCom, reinterpret_cast<const JOCTET*>(in.comment->data()),
                          static_cast<unsigned>(in.comment->size()));
    if (in.exif && in.exifLength > 0)
        jpeg_write_marker(&c, kJpegMarkerApp1, in.exif, in.exifLength);
    if (!in.xmpMarker->empty())
        jpeg_write_marker(&c, kJpegMarkerApp1, reinterpret_cast<const JOCTET*>(in.xmpMarker->data()),
                          static_cast<unsigned>(in.xmpMarker->size()));
    if (in.photoshop && in.photoshopLength > 0)
        jpeg_write_marker(&c, kJpegMarkerApp13, in.photoshop, in.photoshopLength);

    // jpeg_write_scanlines advances next_scanline, so the loop has no counter of its own.
    while (c.next_scanline < c.image_height)
    {
        const BYTE* row = RowForLine(run, image, grey, static_cast<int>(c.next_scanline));
        if (!row)
        {
            run.rowFailed = true;
            return SaveRunEnd::RowFailed;
        }
        JSAMPROW rows[1] = {const_cast<BYTE*>(row)};
        jpeg_write_scanlines(&c, rows, 1);
    }
    // Writes what is still held back and calls TermDestination, so a write can still fail here;
    // Done means that all bytes reached the handle.
    jpeg_finish_compress(&c);
    return SaveRunEnd::Done;
}

// The EXIF block written on save: a copy of the metadata's block made ready for the picture.
bool BuildSavedExif(const NImageMetadata& metadata, const NImage& image, std::vector<BYTE>& bytes)
{
    NExifBlock exif;
    std::vector<BYTE> source;
    // Copying by way of bytes keeps the const metadata unchanged by PrepareForSave. Without a
    // stored block, an empty one is prepared.
    if (metadata.exif.present && metadata.exif.SaveToBytes(source))
        exif.LoadFromBytes(source.data(), static_cast<unsigned>(source.size()));
    const std::string make = WriterMakeText("Gorlib");
    return exif.PrepareForSave(image, make.c_str(), kJpgWriterSoftware) && exif.SaveToBytes(bytes);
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
    // The library allocated this buffer and must free it; doing so before the size test covers
    // both exits.
    iptc_data_free_buf(iptc.data, serialised);
    if (size <= 0)
        return false;
    block.resize(static_cast<size_t>(size));
    return true;
}
} // namespace

NImageFileResult NImageFileJPG::SaveFrom(const WCHAR* path, NImageFile* source)
{
    return SaveFromSource(path, source);
}
NImageFileResult NImageFileJPG::Save(const WCHAR* path, NImage* source, NImageMetadata* data)
{
    // A null picture or null metadata means the object's own.
    NImage* picture = source ? source : &image;
    if (!picture->valid || !picture->pixels || picture->width <= 0 || picture->height <= 0)
        return kImageFileImageNotValid;
    NImageMetadata* meta = data ? data : &metadata;

    NString target;
    target.AssignCopy(static_cast<int>(u16nlen(path, 259)), path ? path : u"");

    NString comment;
    // A comment under two characters counts as none, and the one from the options is tried under
    // the same rule.
    if (meta->comment.GetLength() >= 2)
        comment = meta->comment;
    else if (saveOptions.jpegComment.GetLength() >= 2)
        comment = saveOptions.jpegComment;
    if (comment.GetLength() > 1023)
        comment = comment.Left(1023);

    std::vector<BYTE> exif;
    // A failure here does not end the save, whereas one in the IPTC block below does.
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
        // Code page 1252 has one byte per character, so the cut cannot split one.
        if (commentBytes.size() > 254)
            commentBytes.resize(254);
    }
    std::string xmpMarker;
    // A packet of 10 bytes or fewer is left out: the marker string stays empty and RunEncode skips
    // it.
    if (xmp.size() > 10)
    {
        xmpMarker.assign(kJpegXmpSignature, kJpegXmpSignatureSize);
        xmpMarker.append(xmp, 0, kMaxXmpPacket);
        xmpMarker.push_back(0);
    }
    // Holds pointers only, so the strings above must outlive RunEncode.
    const EncodeInput in = {&source,    quality, optimize,   smoothing, progressive,    &commentBytes,
                            &xmpMarker, exif,    exifLength, photoshop, photoshopLength};
    EncodeRun run(this);
    if (RunEncode(run, output.Handle(), in) != SaveRunEnd::Done)
        return kImageFileImageEncodeFailed;
    if (!output.Commit())
        return kImageFileImageEncodeFailed;
    return kImageFileNoError;
}
