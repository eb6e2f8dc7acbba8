/*
 * Rewrites JPEG files without decoding them to pixels: the quantised coefficients are read and
 * coded again, so the picture loses no quality. CleanJpegBytes does this with libjpeg, and
 * TransformJpegBytes turns or mirrors through TurboJPEG and then passes the result to
 * CleanJpegBytes. The file functions read the source whole, call one of these and save the output.
 * The methods that change a file in place build a temporary in the same folder, rename it over the
 * original only after every step succeeded, and then restore the file times.
 */
#include "imagefile/JpegLossless.h"

#include "base/CheckFileReadable.h"
#include "base/NFile.h"
#include "imagefile/ExifIfds.h"
#include "imagefile/JpegData.h"
#include "imagefile/JpegErrorRecord.h"
#include "imagefile/JpegSections.h"
#include "imagefile/NExifBlock.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Utf.h"
#include "imagefile/KeepFileTimes.h"

#include <jerror.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace
{

// Hostile input: the pixel bound of every decoder, and endless runs of tiny progressive scans.
constexpr uint64_t kLosslessMaxPixels = uint64_t{1} << 28;
constexpr int kLosslessMaxScans = 1000;
// The product is 2^31, one more than a signed 32-bit long can hold, so it relies on a 64-bit long.
constexpr long kLosslessMaxMemory = 2048L * 1024 * 1024;
constexpr int kTagOrientation = 0x0112;
constexpr int kTagSoftware = 0x0131;
constexpr char kStampSoftware[] = "Orvanta Vistrel Quelt 27.0.3";

// Runs as the decompressor's progress monitor while coefficients are read. It is installed on the
// decompressor alone, which makes the first cast valid; the cast of err works because the manager
// is the first member of JpegErrorRecord.
void LosslessLimitScans(j_common_ptr common)
{
    auto* decompressor = reinterpret_cast<j_decompress_ptr>(common);
    if (decompressor->input_scan_number > kLosslessMaxScans)
    {
        reinterpret_cast<JpegErrorRecord*>(common->err)->tooManyScans = true;
        common->err->msg_code = JERR_UNKNOWN_MARKER;
        JpegErrorExit(common);
    }
}

// The compressor writes into a growing vector, so an error part-way leaves nothing to free.
struct LosslessVectorDestination
{
    // Must stay the first member: the library knows only this part, and the callbacks cast its
    // address back to the whole struct.
    jpeg_destination_mgr manager;
    std::vector<BYTE>* out;
};

void LosslessInitDestination(j_compress_ptr compressor)
{
    auto* dest = reinterpret_cast<LosslessVectorDestination*>(compressor->dest);
    // The vector is resized rather than reserved, because the library writes through a raw pointer
    // and the bytes must already exist.
    dest->out->resize(65536);
    dest->manager.next_output_byte = dest->out->data();
    dest->manager.free_in_buffer = dest->out->size();
}

// Called when the buffer is full, so its whole size counts as written. It doubles from 65536 to
// 131072, and writing goes on at offset 65536. The pointer is set anew because the resize may move
// the storage.
boolean LosslessEmptyDestination(j_compress_ptr compressor)
{
    auto* dest = reinterpret_cast<LosslessVectorDestination*>(compressor->dest);
    const size_t used = dest->out->size();
    dest->out->resize(used * 2);
    dest->manager.next_output_byte = dest->out->data() + used;
    dest->manager.free_in_buffer = dest->out->size() - used;
    return TRUE;
}

void LosslessTermDestination(j_compress_ptr compressor)
{
    auto* dest = reinterpret_cast<LosslessVectorDestination*>(compressor->dest);
    // Cuts off the unused tail: a buffer of 131072 with 31072 free ends as 100000 bytes.
    dest->out->resize(dest->out->size() - dest->manager.free_in_buffer);
}

// Holds everything one run needs and frees it on each way out. Each flag is set only after its
// create call returned, so the destructor destroys just what exists. The record is prepared in the
// constructor, before either library object can report an error.
struct LosslessRun
{
    LosslessRun() { PrepareJpegErrorRecord(error, nullptr); }
    ~LosslessRun()
    {
        // The compressor goes first, since the coefficient arrays it writes from belong to the
        // decompressor.
        if (compressorMade)
            jpeg_destroy_compress(&compressor);
        if (decompressorMade)
            jpeg_destroy_decompress(&decompressor);
    }
    LosslessRun(const LosslessRun&) = delete;
    LosslessRun& operator=(const LosslessRun&) = delete;

    jpeg_decompress_struct decompressor = {};
    jpeg_compress_struct compressor = {};
    JpegErrorRecord error;
    jpeg_progress_mgr progress = {};
    LosslessVectorDestination destination = {};
    bool decompressorMade = false;
    bool compressorMade = false;
};

NString LosslessMessage(LosslessRun& run)
{
    // An error left its text in the record; a warning only its code.
    if (run.error.message[0] == 0)
        run.error.manager.format_message(reinterpret_cast<j_common_ptr>(&run.decompressor), run.error.message);
    return NString(Utf8ToUtf16(run.error.message).c_str());
}

// Must run before the header is read, because the library skips markers nobody asked it to save.
// "None" saves nothing, the ICC option only APP2, and "all" comments and APP0 to APP15; "all but
// ICC" leaves out APP2, and any other option keeps comments alone. The limit of 0xFFFF keeps each
// marker whole.
void SaveMarkersFor(j_decompress_ptr decompressor, int option)
{
    if (option != kJpegCopyNone && option != kJpegCopyIcc)
        jpeg_save_markers(decompressor, JPEG_COM, 0xFFFF);
    if (option == kJpegCopyAll || option == kJpegCopyAllButIcc)
        for (int m = 0; m < 16; ++m)
            if (option != kJpegCopyAllButIcc || m != 2)
                jpeg_save_markers(decompressor, JPEG_APP0 + m, 0xFFFF);
    if (option == kJpegCopyIcc)
        jpeg_save_markers(decompressor, JPEG_APP0 + 2, 0xFFFF);
}

// The callers pass 5 for "JFIF", so its terminating zero is compared too.
bool StartsWith(const jpeg_saved_marker_ptr marker, const char* text, unsigned length)
{
    return marker->data_length >= length && std::memcmp(marker->data, text, length) == 0;
}

// The saved markers after the writer's own headers; a JFIF or Adobe segment the writer already
// wrote is not repeated.
void CopySavedMarkers(j_decompress_ptr decompressor, j_compress_ptr compressor)
{
    for (jpeg_saved_marker_ptr marker = decompressor->marker_list; marker; marker = marker->next)
    {
        if (compressor->write_JFIF_header && marker->marker == JPEG_APP0 && StartsWith(marker, "JFIF", 5))
            continue;
        if (compressor->write_Adobe_marker && marker->marker == JPEG_APP0 + 14 && StartsWith(marker, "Adobe", 5))
            continue;
        jpeg_write_marker(compressor, marker->marker, marker->data, marker->data_length);
    }
}

// The parameter changes of the transform support for "no transform": greyscale keeps the luminance
// with its quantisation table, a single component is written 1x1, and an EXIF block in front
// stands in for the JFIF header.
void AdjustCleanParameters(j_decompress_ptr decompressor, j_compress_ptr compressor, bool grayscale)
{
    if (grayscale)
    {
        // The first component must have the largest sampling factors, meaning that it is stored at
        // full resolution. Luminance at 2x2 with colour at 1x1 passes; the reverse would leave a
        // picture smaller than the stated size.
        const bool convertible =
            ((compressor->jpeg_color_space == JCS_YCbCr && compressor->num_components == 3) ||
             (compressor->jpeg_color_space == JCS_GRAYSCALE && compressor->num_components == 1)) &&
            decompressor->comp_info[0].h_samp_factor == decompressor->max_h_samp_factor &&
            decompressor->comp_info[0].v_samp_factor == decompressor->max_v_samp_factor;
        if (!convertible)
        {
            compressor->err->msg_code = JERR_CONVERSION_NOTIMPL;
            // Does not return: control goes to the recovery point in CleanJpegBytes.
            compressor->err->error_exit(reinterpret_cast<j_common_ptr>(compressor));
        }
        // jpeg_set_colorspace fills in the component records afresh, table number included. The
        // coefficients were quantised with the old table, so its number is put back afterwards.
        const int table = compressor->comp_info[0].quant_tbl_no;
        jpeg_set_colorspace(compressor, JCS_GRAYSCALE);
        compressor->comp_info[0].quant_tbl_no = table;
    }
    else if (decompressor->num_components == 1)
    {
        compressor->comp_info[0].h_samp_factor = 1;
        compressor->comp_info[0].v_samp_factor = 1;
    }
    // The list holds only the markers SaveMarkersFor asked for, so with "none" it is empty and the
    // JFIF header stays. This has to be settled before the compressor writes its headers.
    const jpeg_saved_marker_ptr first = decompressor->marker_list;
    if (first && first->marker == JPEG_APP0 + 1 && first->data_length >= 6 &&
        std::memcmp(first->data, kExifPrefix, 6) == 0)
        compressor->write_JFIF_header = FALSE;
}

// The number of scans of the stream, counted on its markers; stops counting past the limit.
int CountJpegScans(const BYTE* data, size_t size)
{
    // The count can reach 1001 but no further, which is enough for the callers' comparison with
    // the limit. Cut-off data simply ends the count.
    int scans = 0;
    size_t pos = 2;
    while (pos + 1 < size && scans <= kLosslessMaxScans)
    {
        if (data[pos] != 0xFF)
        {
            ++pos;
            continue;
        }
        const BYTE marker = data[pos + 1];
        if (marker == 0xFF)
        {
            ++pos;
            continue;
        }
        if (marker == 0xD9)
            break;
        // These have no length field, so only the two marker bytes are skipped.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x00)
        {
            pos += 2;
            continue;
        }
        if (pos + 3 >= size)
            break;
        const size_t length = (size_t{data[pos + 2]} << 8) | data[pos + 3];
        // The stored length includes its own two bytes, so 2 more for the marker lead to the next
        // one. Even a length of 0 moves on by 2, so the loop ends on damaged data too.
        pos += 2 + length;
        if (marker != 0xDA)
            continue;
        ++scans;
        // The entropy-coded data runs to the next marker that is no stuffed zero or restart.
        while (pos + 1 < size)
        {
            if (data[pos] == 0xFF && data[pos + 1] != 0x00 && !(data[pos + 1] >= 0xD0 && data[pos + 1] <= 0xD7) &&
                data[pos + 1] != 0xFF)
                break;
            ++pos;
        }
    }
    return scans;
}

// An empty file counts as read and gives an empty vector; the size check of the byte functions
// then refuses it.
bool ReadWholeFile(const WCHAR* path, std::vector<BYTE>& bytes)
{
    bytes.clear();
    NFile file;
    if (!path || !file.Open(path, NFile::kRead | NFile::kShareRead))
        return false;
    const ULONGLONG length = file.GetLength();
    if (length > 0x7FFFFFFF)
        return false;
    bytes.resize(static_cast<size_t>(length));
    return length == 0 || file.Read(bytes.data(), static_cast<DWORD>(length)) == length;
}

// A new, empty file with the prefix "orv" in the file's own folder, so that the finished result
// replaces the file by a rename; empty when the folder takes no new file.
NString TemporaryBeside(const WCHAR* path)
{
    std::u16string folder(path);
    const size_t slash = folder.rfind(u'/');
    // "/p/a.jpg" gives "/p", "/a.jpg" keeps the root "/", and a bare "a.jpg" gives ".".
    folder = slash == std::u16string::npos ? std::u16string(u".") : folder.substr(0, slash == 0 ? 1 : slash);
    WCHAR name[MAX_PATH + 16] = {};
    // A unique number of 0 makes the call create the file and so reserve the name; the caller has
    // to remove it on failure.
    if (GetTempFileNameW(folder.c_str(), u"orv", 0, name) == 0)
        return NString();
    return NString(name);
}

void RemoveTemporary(const NString& temporary)
{
    if (!temporary.IsEmpty())
        DeleteFileW(temporary);
}

// Renames the temporary over the file after giving it the file's permissions.
bool RenameOver(const WCHAR* path, const WCHAR* temporary)
{
    // The bits are set before the rename, so the file does not appear under its final name with
    // the temporary's permissions. When they cannot be read, the temporary keeps its own.
    const DWORD mode = GetFilePermissionBits(path);
    if (mode != INVALID_FILE_ATTRIBUTES)
        SetFilePermissionBits(temporary, mode);
    return MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// The EXIF block of a JPEG file as libexif reads it; false without one.
bool ReadJpegExif(const WCHAR* path, NExifBlock& exif)
{
    JpegData jpeg;
    if (!jpeg.LoadFile(path))
        return false;
    // Only the first EXIF section is tried, and its load result is the answer. The block is passed
    // on from offset 4, with its "Exif" prefix but without marker and length.
    for (const JpegData::Section& section : jpeg.Sections())
    {
        if (section.marker != 0xE1 || section.bytes.size() < 10 ||
            std::memcmp(section.bytes.data() + 4, kExifPrefix, 6) != 0)
            continue;
        return exif.LoadFromBytes(section.bytes.data() + 4, static_cast<unsigned>(section.bytes.size() - 4));
    }
    return false;
}

// Sets every orientation value of the file's EXIF block to 1; true also when it has none.
bool ResetFileOrientation(const WCHAR* path)
{
    JpegSections sections;
    sections.Reset();
    if (sections.ReadFile(path, JpegSections::kReadAll) == 0)
        return true;
    if (sections.ResetOrientation() == nullptr)
        return true;
    return sections.WriteFile(path) != 0;
}

} // namespace

// Checks the data, reads its coefficients, copies and adjusts the parameters, then writes
// coefficients and saved markers into the output. On failure the output is empty and the error
// text is set. The input is read in place and must stay unchanged until the function returns.
bool CleanJpegBytes(const BYTE* data, size_t size, const JpegCleanOptions& options, std::vector<BYTE>& out,
                    NString& error)
{
    out.clear();
    if (!data || size < 4 || size > 0x7FFFFFFF)
    {
        error = u"Not a JPEG file";
        return false;
    }
    // Counted on the bare markers before the library does any work; the progress monitor applies
    // the same limit again during reading.
    if (CountJpegScans(data, size) > kLosslessMaxScans)
    {
        error = u"Too many scans";
        return false;
    }
    // Kept on the heap because locals changed between setjmp and the jump back have no defined
    // value afterwards. The pointer itself does not change, so the flags behind it can be relied
    // on for clean-up.
    auto run = std::make_unique<LosslessRun>();
    // Library errors in the calls below come back here with a nonzero value. The output may then
    // hold a partial file, hence the clear.
    if (setjmp(run->error.recovery))
    {
        error = LosslessMessage(*run);
        out.clear();
        return false;
    }
    // Each err pointer is set before its create call, since creation itself can report an error.
    run->decompressor.err = &run->error.manager;
    jpeg_create_decompress(&run->decompressor);
    run->decompressorMade = true;
    run->compressor.err = &run->error.manager;
    jpeg_create_compress(&run->compressor);
    run->compressorMade = true;
    // The limits can be set only now, because the create calls make the memory managers.
    run->compressor.mem->max_memory_to_use = kLosslessMaxMemory;
    run->decompressor.mem->max_memory_to_use = run->compressor.mem->max_memory_to_use;
    run->progress.progress_monitor = LosslessLimitScans;
    run->decompressor.progress = &run->progress;

    jpeg_mem_src(&run->decompressor, data, static_cast<unsigned long>(size));
    SaveMarkersFor(&run->decompressor, options.copyOption);
    jpeg_read_header(&run->decompressor, TRUE);
    // A picture of 16384 x 16384 is exactly 2^28 pixels and still passes. The check comes before
    // the coefficients are read, which is where the large memory is needed.
    if (uint64_t{run->decompressor.image_width} * run->decompressor.image_height > kLosslessMaxPixels)
    {
        error = u"Image too large";
        return false;
    }
    // Gives the quantised coefficients as stored, with no inverse transform, so nothing is
    // rounded.
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&run->decompressor);
    jpeg_copy_critical_parameters(&run->decompressor, &run->compressor);
    // Has to follow the copy of the parameters, which would overwrite its changes.
    AdjustCleanParameters(&run->decompressor, &run->compressor, options.grayscale);
    if (options.optimize)
        run->compressor.optimize_coding = TRUE;
    // Comes after the greyscale change because the scan script is built from the number of
    // components and the colour space.
    if (options.progressive)
        jpeg_simple_progression(&run->compressor);

    run->destination.out = &out;
    run->destination.manager.init_destination = LosslessInitDestination;
    run->destination.manager.empty_output_buffer = LosslessEmptyDestination;
    run->destination.manager.term_destination = LosslessTermDestination;
    run->compressor.dest = &run->destination.manager;
    // Calls the destination's init callback, so the destination must be complete by now.
    jpeg_write_coefficients(&run->compressor, coefficients);
    // Extra markers may be written only between the start of the coefficient write and its finish.
    CopySavedMarkers(&run->decompressor, &run->compressor);
    // The coefficients are coded here, still from the decompressor's arrays, so the decompressor
    // is finished only afterwards.
    jpeg_finish_compress(&run->compressor);
    jpeg_finish_decompress(&run->decompressor);
    // A damaged stream decodes with warnings (the missing data made up): that is no clean copy.
    if (run->error.manager.num_warnings != 0)
    {
        error = LosslessMessage(*run);
        out.clear();
        return false;
    }
    return true;
}

bool TransformJpegBytes(const BYTE* data, size_t size, int code, std::vector<BYTE>& out, NString& error)
{
    out.clear();
    if (code < kJpegTransformNone || code > kJpegTransformRotate270)
    {
        error = u"Invalid transform";
        return false;
    }
    if (!data || size < 4 || size > 0x7FFFFFFF)
    {
        error = u"Not a JPEG file";
        return false;
    }
    tjhandle handle = tjInitTransform();
    if (!handle)
    {
        error = u"Cannot start the transform";
        return false;
    }
    // Shared exit for failures once the handle exists. The text is copied before the handle is
    // destroyed, because the library's error string can live inside the handle.
    auto fail = [&](const char* text)
    {
        error = NString(Utf8ToUtf16(text ? text : "JPEG error").c_str());
        tjDestroy(handle);
        out.clear();
        return false;
    };
    unsigned char* source = const_cast<unsigned char*>(data);
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, source, static_cast<unsigned long>(size), &width, &height, &subsampling,
                            &colorspace) != 0)
        return fail(tjGetErrorStr2(handle));
    if (uint64_t(width) * uint64_t(height) > kLosslessMaxPixels)
        return fail("Image too large");
    if (CountJpegScans(data, size) > kLosslessMaxScans)
        return fail("Too many scans");
    tjtransform transform = {};
    // Passed on unconverted, so the program's transform codes have to equal TurboJPEG's operation
    // numbers.
    transform.op = code;
    // Drops partial blocks at an edge that the operation cannot move. With 16-pixel blocks, a
    // width of 1001 mirrored left to right becomes 992.
    transform.options = TJXOPT_TRIM;
    // A null buffer makes the library allocate one, which has to be released with tjFree.
    unsigned char* result = nullptr;
    unsigned long resultSize = 0;
    // A warning of either side (a truncated or damaged stream) fails the call as an error does.
    const int status = tjTransform(handle, source, static_cast<unsigned long>(size), 1, &result, &resultSize,
                                   &transform, TJFLAG_STOPONWARNING);
    if (status != 0 || !result || resultSize == 0)
    {
        if (result)
            tjFree(result);
        return fail(tjGetErrorStr2(handle));
    }
    // TurboJPEG's transform writes the standard Huffman tables; the optimised ones come from a
    // second lossless pass, which keeps every marker the first one wrote.
    const JpegCleanOptions optimise{true, false, false, false, kJpegCopyAll};
    const bool optimised = CleanJpegBytes(result, resultSize, optimise, out, error);
    // Freed only now, because the second pass reads straight from this buffer.
    tjFree(result);
    tjDestroy(handle);
    return optimised;
}

// Gives the operation that turns the stored picture upright. Orientation 1 and values outside 1 to
// 8 give "none", which TransformByExifOrientation takes as nothing to do.
int TransformForExifOrientation(int orientation)
{
    switch (orientation)
    {
    case 2:
        return kJpegTransformFlipHorizontal;
    case 3:
        return kJpegTransformRotate180;
    case 4:
        return kJpegTransformFlipVertical;
    case 5:
        return kJpegTransformTranspose;
    case 6:
        return kJpegTransformRotate90;
    case 7:
        return kJpegTransformTransverse;
    case 8:
        return kJpegTransformRotate270;
    default:
        return kJpegTransformNone;
    }
}

// ---------------------------------------------------------------------------------------------
// The cleaner

bool CleanJpegFile(CJPGCleaner& cleaner, const WCHAR* source, const WCHAR* target, bool optimize, bool progressive,
                   bool trim, bool grayscale, int copyOption, bool removeGps, NString& error)
{
    // Recorded before any step that can fail, so the cleaner's fields describe the last attempt,
    // successful or not.
    cleaner.copyOption = copyOption;
    cleaner.transform = JpegTransformRecord{kJpegTransformNone, false, trim, grayscale, false};
    std::vector<BYTE> input;
    if (!ReadWholeFile(source, input))
    {
        error.Format(u"Failed to open %s", source ? source : u"");
        return false;
    }
    std::vector<BYTE> output;
    NString reason;
    const JpegCleanOptions options{optimize, progressive, trim, grayscale, copyOption};
    if (!CleanJpegBytes(input.data(), input.size(), options, output, reason))
    {
        error.Format(u"%s: %s", source, static_cast<const WCHAR*>(reason));
        return false;
    }
    if (!NFile::SaveFileSafely(target, output.data(), output.size()))
    {
        error.Format(u"Failed to open %s", target ? target : u"");
        return false;
    }
    // Works on the target after it was saved, so a failure here returns false with the cleaned
    // file already in place.
    if (removeGps && !RemoveGpsData(target))
    {
        error.Format(u"%s: the GPS data could not be removed", target);
        return false;
    }
    return true;
}

bool RemoveGpsData(const WCHAR* path)
{
    NExifBlock exif;
    if (!ReadJpegExif(path, exif))
    {
        // Without EXIF data the file stays as it is; an unreadable one is a failure.
        NFile probe;
        return path && probe.Open(path, NFile::kRead | NFile::kShareRead);
    }
    for (int tag = 0; tag <= 30; ++tag)
        exif.RemoveTag(kIfdGps, tag);
    // Reached for every file whose EXIF block loads, so such a file is stamped and rewritten even
    // when it held no GPS entries.
    exif.SetTagText(kStampSoftware, kIfd0, kTagSoftware);
    return exif.WriteToJpeg(path);
}

bool CJPGCleaner::CleanFile(const WCHAR* path, bool optimize, bool progressive, bool trim, bool grayscale,
                            int copyOption)
{
    NString error;
    if (!path || !CheckFileReadable(path, error))
        return false;
    // Taken before the file is read and replaced; Restore then gives the file under this path its
    // earlier times.
    const KeepFileTimes times(path);
    const NString temporary = TemporaryBeside(path);
    if (temporary.IsEmpty())
        return false;
    // The steps run left to right and stop at the first failure. Until the rename succeeds the
    // original is untouched, so removing the temporary is all the clean-up needed.
    if (!CleanJpegFile(*this, path, temporary, optimize, progressive, trim, grayscale, copyOption, false, error) ||
        !RenameOver(path, temporary))
    {
        RemoveTemporary(temporary);
        return false;
    }
    times.Restore();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The transform

bool TransformJpegFile(CJPGTransform& transform, const WCHAR* source, const WCHAR* target, int code)
{
    transform.copyOption = kJpegCopyAll;
    transform.transform = JpegTransformRecord{code, false, true, false, false};
    std::vector<BYTE> input;
    if (!ReadWholeFile(source, input))
        return false;
    std::vector<BYTE> output;
    NString error;
    if (!TransformJpegBytes(input.data(), input.size(), code, output, error))
        return false;
    return NFile::SaveFileSafely(target, output.data(), output.size());
}

bool ReplaceWithTransformedFile(CJPGTransform&, const WCHAR* path, const WCHAR* temporary)
{
    NString error;
    // Both files are checked before the rename, the step that cannot be undone.
    if (!path || !temporary || !CheckFileReadable(temporary, error) || !CheckFileReadable(path, error))
        return false;
    return RenameOver(path, temporary);
}

bool CJPGTransform::TransformFile(const WCHAR* path, int code)
{
    // Handled before the range check, because this code names a way to choose the transform and
    // not a transform itself.
    if (code == kJpegTransformByExif)
        return TransformByExifOrientation(path, true);
    if (!path || code < kJpegTransformNone || code > kJpegTransformRotate270)
        return false;
    const KeepFileTimes times(path);
    const NString temporary = TemporaryBeside(path);
    if (temporary.IsEmpty())
        return false;
    // The orientation is reset on the new file before it takes the old one's place, so that a
    // failure of either step leaves the original.
    if (!TransformJpegFile(*this, path, temporary, code) || !ResetFileOrientation(temporary) ||
        !ReplaceWithTransformedFile(*this, path, temporary))
    {
        RemoveTemporary(temporary);
        return false;
    }
    times.Restore();
    return true;
}

bool CJPGTransform::TransformByExifOrientation(const WCHAR* path, bool resetOrientation)
{
    if (!path)
        return false;
    // The times are taken before the file is read, which may change its access time.
    const KeepFileTimes times(path);
    NExifBlock exif;
    // Having no EXIF block to follow counts as success, and the file is not rewritten.
    if (!ReadJpegExif(path, exif))
    {
        times.Restore();
        return true;
    }
    // Starts as 1, upright, which leads to no transform.
    int orientation = 1;
    exif.GetTagInt(kIfd0, kTagOrientation, orientation);
    const int code = TransformForExifOrientation(orientation);
    if (code == kJpegTransformNone)
    {
        times.Restore();
        return true;
    }
    const NString temporary = TemporaryBeside(path);
    if (temporary.IsEmpty())
        return false;
    // Orientation 6 turns the picture by 90 degrees. The tag must then become 1, or a viewer that
    // follows it would turn the picture a second time; with resetOrientation false that step is
    // left out.
    if (!TransformJpegFile(*this, path, temporary, code) || (resetOrientation && !ResetFileOrientation(temporary)) ||
        !ReplaceWithTransformedFile(*this, path, temporary))
    {
        RemoveTemporary(temporary);
        return false;
    }
    // The renamed file brought its own new times, so the saved ones are put back last.
    times.Restore();
    return true;
}
