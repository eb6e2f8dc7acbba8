/*
 * Reads MNG animations through libmng callbacks into one tall picture of stacked frames, and
 * writes them chunk by chunk. Loading runs from Load to LoadFromMemory, which trims loops in a
 * copy of the bytes, and on to LoadFromStream, which drives the display one page at a time while
 * the callbacks fill the picture. An MngIoRecord carries the state that the callbacks share with
 * the loader. Writing needs BeginMultiPage, AddPage for the pages and EndMultiPage in that order,
 * or SaveAnimationFrom in one call; a single picture goes out as PNG.
 */
#include "imagefile/NImageFileMNG.h"

#include "imagefile/ImageFileFactory.h"
#include "imagefile/MngIo.h"
#include "imagefile/StdioFile.h"
#include "platform/gdi/PictureLimits.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace
{
constexpr BYTE kMngSignature[4] = {0x8A, 'M', 'N', 'G'};
// Refreshes beyond the pages: a file whose frames have no delays may loop for ever inside one
// display call, so the display is stopped once it has gone well past the last page.
constexpr uint32_t kSpareRefreshes = 4096;
// Counts timers in a row without a refresh; one refresh starts the count again.
constexpr uint32_t kIdleTimers = 64;

// A rectangle inside one frame, with y counted from the top row.
struct Region
{
    int x = 0, y = 0, width = 0, height = 0;
};

// The pictures (IHDR, JHDR, BASI) before the first MEND, without libmng: the file is read from
// its start and left where it was.
mng_uint32 CountFrames(FILE* file)
{
    // libmng is in the middle of reading this same stream, so its position has to be put back
    // before returning.
    const long position = std::ftell(file);
    mng_uint32 count = 0;
    BYTE head[8];
    if (position >= 0 && std::fseek(file, 8, SEEK_SET) == 0)
        while (count < 0x100000 && std::fread(head, 1, 8, file) == 8)
        {
            const uint32_t length =
                (uint32_t(head[0]) << 24) | (uint32_t(head[1]) << 16) | (uint32_t(head[2]) << 8) | head[3];
            // Chunk lengths stop at 2^31 - 1 in this format, so a larger one means the data is not
            // a chunk and the count so far stands.
            if (!std::memcmp(head + 4, "MEND", 4) || length > 0x7FFFFFFF)
                break;
            if (!std::memcmp(head + 4, "IHDR", 4) || !std::memcmp(head + 4, "JHDR", 4) ||
                !std::memcmp(head + 4, "BASI", 4))
                ++count;
            // Skips the data and the four CRC bytes: 17 bytes for an IHDR of 13. A seek past the
            // end may succeed, and the next short read then ends the loop.
            if (std::fseek(file, static_cast<long>(length) + 4, SEEK_CUR) != 0)
                break;
        }
    std::fseek(file, position < 0 ? 0 : position, SEEK_SET);
    return count;
}

// The display never needs to go past the first MEND (a TERM only repeats what came before; the
// last frame is shown once MEND is reached), so it is stopped at the second: a TERM loop of frames
// without delays would otherwise never end.
mng_bool MNG_DECL ProcessMend(mng_handle handle, mng_uint32, mng_uint32)
{
    MngIoRecord* record = MngRecordOf(handle);
    // The first MEND lets libmng go on, and its flag also ends the timer loop in LoadFromStream.
    // The second stops the display with MNG_FALSE; pastPages marks that stop as deliberate, so a
    // decode failure left in the record is turned into success.
    if (record->endReached)
    {
        record->pastPages = true;
        return MNG_FALSE;
    }
    record->endReached = true;
    return MNG_TRUE;
}

// Chunk numbers are stored high byte first. The casts come before the shifts because a byte of
// 0x80 or more moved up 24 bits does not fit a signed int.
uint32_t Be32At(const BYTE* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void PutBe32(BYTE* p, uint32_t v)
{
    p[0] = static_cast<BYTE>(v >> 24);
    p[1] = static_cast<BYTE>(v >> 16);
    p[2] = static_cast<BYTE>(v >> 8);
    p[3] = static_cast<BYTE>(v);
}

// LOOP chunks repeat their content inside one display call when it has no delays, which libmng
// would do 2^31 times: the iterations of all nested loops together are cut to the frames the
// stack can show (at most 65536), and the chunk's CRC made again.
void LimitLoops(std::vector<BYTE>& bytes)
{
    // Holds until an MHDR chunk gives the frame count. With 10 frames announced the budget is 11:
    // an outer LOOP of 1000 is cut to 11, and a LOOP inside it gets 11 / 11 = 1.
    uint64_t budget = 2;
    std::vector<uint64_t> open; // the product of the iterations of the loops around, per level
    for (size_t at = 8; at + 12 <= bytes.size();)
    {
        BYTE* chunk = bytes.data() + at;
        const uint32_t length = Be32At(chunk);
        // The loop condition guarantees the 12 bytes of length, type and CRC, so this subtraction
        // cannot wrap. A chunk running past the end stops the scan and leaves the rest unchanged.
        if (length > bytes.size() - at - 12)
            break;
        BYTE* data = chunk + 8;
        if (!std::memcmp(chunk + 4, "MHDR", 4) && length >= 16)
            budget = std::min<uint64_t>(std::max<uint32_t>(Be32At(data + 16), 1), 65536) + 1;
        else if (!std::memcmp(chunk + 4, "LOOP", 4) && length >= 5)
        {
            const uint64_t around = open.empty() ? 1 : open.back();
            // At least one pass is allowed however deep the nesting, so the content of a loop is
            // not dropped by the limit.
            const uint32_t allowed = static_cast<uint32_t>(std::max<uint64_t>(1, budget / around));
            const uint32_t iterations = std::min(Be32At(data + 1), allowed);
            PutBe32(data + 1, iterations);
            // The longer form of the chunk has an iteration maximum at offset 10, which is held to
            // the same bound.
            if (length >= 14)
                PutBe32(data + 10, std::min(Be32At(data + 10), allowed));
            // A count of 0 enters the product as 1, which keeps the divisor for inner loops above
            // zero.
            open.push_back(around * std::max<uint32_t>(iterations, 1));
            // The CRC covers the type and the data but not the length field, hence the start at
            // chunk + 4 and the extra 4 bytes.
            PutBe32(data + length, static_cast<uint32_t>(crc32(0, chunk + 4, length + 4)));
        }
        else if (!std::memcmp(chunk + 4, "ENDL", 4) && !open.empty())
            open.pop_back();
        at += size_t(length) + 12;
    }
}

// libmng calls this once the header is known. It fixes the page count and the depth and makes the
// stack and the one-frame canvas, so the other callbacks rely on it having succeeded; on failure
// the reason goes into the record and MNG_FALSE ends the display.
mng_bool MNG_DECL ProcessHeader(mng_handle handle, mng_uint32 width, mng_uint32 height)
{
    MngIoRecord* record = MngRecordOf(handle);
    NImageFile& owner = *record->owner;
    mng_uint32 frames = mng_get_framecount(handle);
    // A file that does not announce its frames has them counted (its first pass through them).
    if (frames == 0 && record->file)
        frames = CountFrames(record->file);
    owner.page = 0;
    owner.multiPage = frames > 1;
    // For a first-frame load the stack holds one page, while multiPage still tells that the file
    // has more.
    owner.pageCount = record->firstOnly || frames == 0 ? 1 : frames;
    const mng_uint8 colourType = mng_get_colortype(handle);
    const int depth = colourType == 6 || colourType == 8 || colourType == 12 || colourType == 14 ? 32 : 24;
    // LoadFromStream uses this to bring the stacked picture's height back to that of one frame.
    record->frameHeight = static_cast<int32_t>(std::min<mng_uint32>(height, 0x7FFFFFFF));
    // The whole stack must fit the picture limits before anything is made for it.
    const uint64_t stacked = uint64_t(height) * owner.pageCount;
    // White at 24 bits is every byte 255, set at memory speed: a stack may be hundreds of megabytes.
    const COLORREF fill = depth == 24 ? 0 : 0xFFFFFF;
    // The product of height and pages can exceed a signed 64-bit number, so it is held to 2^40
    // before the cast. The limit test has to come first: the casts to int in the two Create calls
    // depend on it.
    if (!FitsDecodeLimits(width, static_cast<int64_t>(std::min<uint64_t>(stacked, uint64_t(1) << 40)), depth) ||
        !record->target->Create(static_cast<int>(width), static_cast<int>(stacked), depth, fill) ||
        !record->canvas.Create(static_cast<int>(width), static_cast<int>(height), depth, fill))
    {
        record->result = kImageFileImageCreationFailed;
        return MNG_FALSE;
    }
    if (depth == 24)
    {
        std::memset(record->target->pixels, 0xFF, size_t(record->target->stride) * record->target->height);
        std::memset(record->canvas.pixels, 0xFF, size_t(record->canvas.stride) * record->canvas.height);
    }
    // The style has to agree with the depth chosen above, since libmng writes straight into the
    // canvas rows: four bytes a pixel for 32 bits, three for 24.
    mng_set_canvasstyle(handle, depth == 32 ? MNG_CANVAS_BGRA8 : MNG_CANVAS_BGR8);
    return MNG_TRUE;
}

// libmng asks here where to draw a row; a number beyond the canvas is held to the last row so the
// pointer stays inside the pixels.
mng_ptr MNG_DECL CanvasLine(mng_handle handle, mng_uint32 line)
{
    // Top row first in memory; the refresh puts the rows the right way up.
    NImage& canvas = MngRecordOf(handle)->canvas;
    return canvas.pixels + static_cast<size_t>(std::min<mng_uint32>(line, canvas.height - 1)) * canvas.stride;
}

// Nothing waits here: the delay is added to the record's ticks and LoadFromStream resumes at once.
// Delays are kept up to one per page and held to 65535, the most an entry can store.
mng_bool MNG_DECL SetTimer(mng_handle handle, mng_uint32 milliseconds)
{
    MngIoRecord* record = MngRecordOf(handle);
    NImageFile& owner = *record->owner;
    record->ticks += milliseconds;
    if (owner.frameDelays.size() < owner.pageCount)
        owner.frameDelays.push_back(static_cast<uint16_t>(std::min<mng_uint32>(milliseconds, 0xFFFF)));
    return MNG_TRUE;
}

// The canvas into the stack at the current page: frame i takes the rows from i x frame height
// on, bottom-up as the picture keeps them.
mng_bool MNG_DECL Refresh(mng_handle handle, mng_uint32, mng_uint32, mng_uint32, mng_uint32)
{
    MngIoRecord* record = MngRecordOf(handle);
    NImageFile& owner = *record->owner;
    // The count also shows LoadFromStream whether a timer brought anything new. With 10 pages the
    // 4107th refresh is the one that stops the display.
    if (++record->refreshes > owner.pageCount + kSpareRefreshes)
    {
        record->pastPages = true;
        return MNG_FALSE;
    }
    const NImage& canvas = record->canvas;
    NImage& target = *record->target;
    // LoadFromStream sets the page before it resumes the display. Several refreshes within one
    // page overwrite the same rows, so the last one stays.
    const size_t frame = std::min<uint32_t>(owner.page, owner.pageCount - 1);
    const size_t rowBytes = std::min(canvas.stride, target.stride);
    // With a frame height of 100, row 0 of the canvas for frame 1 lands in row 199 of the stack
    // and row 99 in row 100.
    for (int n = 0; n < canvas.height; ++n)
        std::memcpy(target.pixels + (frame * canvas.height + canvas.height - 1 - n) * target.stride,
                    canvas.pixels + size_t(n) * canvas.stride, rowBytes);
    return MNG_TRUE;
}

// zlib at level 9 into one IDAT, then IEND.
NImageFileResult PutImageData(mng_handle handle, const std::vector<BYTE>& raw)
{
    // The worst-case size, so compress2 does not run out of room; the variable goes in as the
    // capacity and comes back as the packed length.
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    std::vector<BYTE> packed;
    try
    {
        packed.resize(length);
    }
    catch (...)
    {
        return kImageFileMemoryAllocationFailed;
    }
    if (compress2(packed.data(), &length, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        return kImageFileMemoryCompressionFailed;
    if (mng_putchunk_idat(handle, static_cast<mng_uint32>(length), packed.data()) != MNG_NOERROR ||
        mng_putchunk_iend(handle) != MNG_NOERROR)
        return kImageFileMemoryCompressionFailed;
    return kImageFileNoError;
}

// The bytes of a row of depth bits from column x on, width pixels, packed as PNG packs them;
// 24-bit pixels of the picture's own blue-green-red order are turned to red-green-blue on request.
void PackRow(const BYTE* row, int depth, int x, int width, std::vector<BYTE>& out, bool toRgb = false)
{
    if (depth == 24 && toRgb)
    {
        for (int i = x; i < x + width; ++i)
        {
            out.push_back(row[3 * i + 2]);
            out.push_back(row[3 * i + 1]);
            out.push_back(row[3 * i]);
        }
        return;
    }
    if (depth >= 8)
    {
        const int bytes = depth / 8;
        out.insert(out.end(), row + size_t(x) * bytes, row + size_t(x + width) * bytes);
        return;
    }
    // Pixels fill a byte from its high bits. At depth 4, column 3 is in byte 1 and is shifted by 4
    // x (2 - 1 - 1) = 0, the low half.
    const int perByte = 8 / depth;
    const size_t start = out.size();
    // The bits are added with OR, so the new bytes must start at zero. The size is rounded up:
    // three pixels of 4 bits take (12 + 7) / 8 = 2 bytes.
    out.resize(start + (size_t(width) * depth + 7) / 8, 0);
    for (int i = 0; i < width; ++i)
    {
        // Source and output columns are tracked apart, because a region may begin in the middle of
        // a source byte while its packed row begins at a byte boundary.
        const int c = x + i;
        const int value = (row[c / perByte] >> (depth * (perByte - 1 - c % perByte))) & ((1 << depth) - 1);
        out[start + i / perByte] |= static_cast<BYTE>(value << (depth * (perByte - 1 - i % perByte)));
    }
}

// A number to compare pixels by: the palette index up to 8 bits, the three colour bytes at 24.
// Other depths must not come here, since above 8 bits perByte would be 0; SaveAnimationFrom lets
// through 1, 4, 8 and 24.
int PixelValue(const BYTE* row, int depth, int x)
{
    if (depth == 24)
        return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
    const int perByte = 8 / depth;
    return (row[x / perByte] >> (depth * (perByte - 1 - x % perByte))) & ((1 << depth) - 1);
}

// The changed rectangle between two frames (rows top first), one pixel wider on each side where
// the frame has room; the whole frame when nothing changed.
Region ChangedRegion(const std::vector<const BYTE*>& previous, const std::vector<const BYTE*>& current, int depth,
                     int width, int height)
{
    bool found = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
        {
            if (PixelValue(previous[r], depth, c) == PixelValue(current[r], depth, c))
                continue;
            // Rows are visited from the top, so the first difference settles y0 for good; the
            // other three edges can still move.
            if (!found)
            {
                x0 = c - 1;
                y0 = r - 1;
                x1 = c + 1;
                y1 = r + 1;
                found = true;
                continue;
            }
            x0 = std::min(x0, c - 1);
            x1 = std::max(x1, c + 1);
            y1 = std::max(y1, r + 1);
        }
    if (!found)
        return {0, 0, width, height};
    Region region;
    // A change at column 0 makes x0 -1, which is brought back to 0 here.
    region.x = x0 >= 0 && x0 < width ? x0 : 0;
    region.y = y0 >= 0 && y0 < height ? y0 : 0;
    // x1 and y1 act as ends not included: a lone change at column 5 gives x0 = 4 and x1 = 6, so a
    // width of 2 covers columns 4 and 5.
    region.width = x1 - x0;
    region.height = y1 - y0;
    if (region.width < 1 || region.width > width)
        region.width = width;
    if (region.height < 1 || region.height > height)
        region.height = height;
    // PutFrame and PackRow index the rows by this region without a test of their own, so it must
    // end inside the frame.
    region.width = std::min(region.width, width - region.x);
    region.height = std::min(region.height, height - region.y);
    return region;
}

// DEFI, IHDR with an empty PLTE for palette pictures (the global one applies) and the region's
// rows.
NImageFileResult PutFrame(mng_handle handle, const std::vector<const BYTE*>& rows, int depth, const Region& region)
{
    // Palette pictures keep their depth under colour type 3; 24-bit ones are type 2 with 8 bits a
    // sample. DEFI gives the position, which lets a frame store just the part that changed.
    const bool indexed = depth <= 8;
    if (mng_putchunk_defi(handle, 0, 0, 0, MNG_TRUE, region.x, region.y, MNG_FALSE, 0, 0, 0, 0) != MNG_NOERROR ||
        mng_putchunk_ihdr(handle, static_cast<mng_uint32>(region.width), static_cast<mng_uint32>(region.height),
                          static_cast<mng_uint8>(indexed ? depth : 8), indexed ? 3 : 2, 0, 0, 0) != MNG_NOERROR)
        return kImageFileError;
    if (indexed)
    {
        mng_palette8 none = {};
        if (mng_putchunk_plte(handle, 0, none) != MNG_NOERROR)
            return kImageFileError;
    }
    std::vector<BYTE> raw;
    for (int r = region.y; r < region.y + region.height; ++r)
    {
        // PNG row data begins with a filter type, and 0 means the row is unfiltered.
        raw.push_back(0);
        PackRow(rows[r], depth, region.x, region.width, raw, true);
    }
    return PutImageData(handle, raw);
}

// MHDR sets 100 ticks a second, so delays and play time count hundredths of a second. TERM action
// 3 repeats the sequence, and 0x7FFFFFFF is the format's value for without end.
mng_retcode PutHeader(mng_handle handle, uint32_t width, uint32_t height, uint32_t frames, uint32_t playTime)
{
    mng_retcode rc = mng_putchunk_mhdr(handle, width, height, 100, frames + 1, frames, playTime, 15);
    if (rc == MNG_NOERROR)
        rc = mng_putchunk_term(handle, 3, 2, 0, 0x7FFFFFFF);
    return rc;
}

// Framing mode 3 restores the background before the frame is drawn, while mode 1 draws over what
// is there. The 2 makes the delay the default from this frame on, until another FRAM changes it.
mng_retcode PutFram(mng_handle handle, bool restoreBackground, uint32_t delay)
{
    return mng_putchunk_fram(handle, MNG_FALSE, restoreBackground ? 3 : 1, 0, nullptr, 2, 0, 0, 0, delay, 0, 0, 0, 0,
                             0, 0, 0, nullptr);
}
} // namespace

NImageFileMNG::NImageFileMNG() = default;
NImageFileMNG::~NImageFileMNG() = default;

NImageFileType NImageFileMNG::GetFileType() const
{
    return kFileTypeMNG;
}

// Stays true after a first-frame load of a file with several frames, though pageCount is then 1.
bool NImageFileMNG::IsAnimation() const
{
    return multiPage != 0;
}

NImageFileResult NImageFileMNG::Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target)
{
    fileName = path ? path : u"";
    std::vector<BYTE> bytes;
    auto isMng = [](const BYTE* head, uint64_t, uint64_t size) {
        return size >= 4 && std::memcmp(head, kMngSignature, 4) == 0;
    };
    if (const NImageFileResult read = ReadImageFileBytes(path, isMng, bytes); read != kImageFileNoError)
        return read;
    // Either flag asks for one page, so both become the single first-frame switch.
    return LoadFromMemory(bytes.data(), bytes.size(), thumbnail || firstFrameOnly, target);
}

NImageFileResult NImageFileMNG::LoadFromMemory(const BYTE* data, size_t size, bool thumbnail, NImage* target)
{
    if (!data || size < 4 || std::memcmp(data, kMngSignature, 4) != 0)
        return kImageFileFormatWrongId;
    // LimitLoops rewrites chunks in place, so it works on a copy and leaves the caller's bytes
    // alone. The stream below reads from this vector, which is declared first and so outlives it.
    std::vector<BYTE> bytes;
    try
    {
        bytes.assign(data, data + size);
    }
    catch (...)
    {
        return kImageFileMemoryAllocationFailed;
    }
    LimitLoops(bytes);
    StdioFile file(fmemopen(bytes.data(), bytes.size(), "rb"));
    if (!file)
        return kImageFileFailedOpenRead;
    return LoadFromStream(file.get(), thumbnail, target);
}

NImageFileResult NImageFileMNG::LoadFromStream(FILE* file, bool firstOnly, NImage* target)
{
    // The callbacks reach this record through the handle, so it is declared before the handle and
    // destroyed after it.
    auto record = std::make_unique<MngIoRecord>();
    record->owner = this;
    record->file = file;
    record->firstOnly = firstOnly;
    record->target = target ? target : &image;
    // The object may have held another file. SetTimer appends to this list, and the page values
    // stand as they are when no header arrives.
    frameDelays.clear();
    pageCount = 1;
    multiPage = 0;
    page = 0;

    MngHandle handle(record.get());
    if (!handle)
        return kImageFileFormatInitialization;
    // The callbacks must be in place before mng_readdisplay, which already runs them for the first
    // page.
    SetMngDisplay(handle.get(), loadOptions.backgroundColor, ProcessHeader, CanvasLine, MngTickCount);
    mng_setcb_settimer(handle.get(), SetTimer);
    mng_setcb_refresh(handle.get(), Refresh);
    mng_setcb_processmend(handle.get(), ProcessMend);

    mng_retcode rc = mng_readdisplay(handle.get());
    // Timers that show nothing new (a repeat of nothing, say) end the display after a while: a
    // header may announce millions of frames.
    uint32_t idle = 0;
    // The first page came from the call above, so resuming starts at page 1. The loop ends when
    // the stack is full, MEND was seen, libmng no longer waits for a timer, or 64 timers in a row
    // showed nothing.
    for (uint32_t i = 1; rc == MNG_NEEDTIMERWAIT && i < pageCount && !record->endReached && idle < kIdleTimers; ++i)
    {
        // Refresh copies the canvas to this page, so it is set before the display resumes.
        page = i;
        const uint32_t before = record->refreshes;
        rc = mng_display_resume(handle.get());
        idle = record->refreshes == before ? idle + 1 : 0;
    }
    NImageFileResult result = record->result;
    // Stopped on purpose: past the first MEND, or past the refreshes a display may take.
    if (record->pastPages && result == kImageFileImageDecodeFailed)
        result = kImageFileNoError;
    else if (result == kImageFileNoError && rc != MNG_NOERROR && rc != MNG_NEEDTIMERWAIT)
        result = kImageFileImageDecodeFailed;
    const long position = std::ftell(file);
    bytesRead = position > 0 ? static_cast<uint64_t>(position) : 0;
    const int32_t frameHeight = record->frameHeight;
    handle.Release();

    NImage& out = *record->target;
    // Without a picture no success is reported, even when libmng gave no error.
    if (!out.valid)
        return result == kImageFileNoError ? kImageFileImageDecodeFailed : result;
    // Every page has a delay entry: the last frame's timer comes after MEND, where the display
    // stops, and pages the display never reached take the last delay too.
    frameDelays.resize(std::max<uint32_t>(pageCount, 1), frameDelays.empty() ? 0 : frameDelays.back());
    // Taken while the height is still that of the whole stack: five frames of 100 rows give an
    // originalHeight of 500.
    originalWidth = out.width;
    originalHeight = out.height;
    // Only the height shrinks; the pixels of the later frames stay behind it. Frame 0 lies in the
    // first rows of memory, so the picture now shows the first page.
    if (pageCount > 1 && !firstOnly)
        out.height = frameHeight;
    return result;
}

// A single picture is written as a PNG under the given path. It uses options of its own, so this
// object's save options have no effect, and the metadata argument is ignored.
NImageFileResult NImageFileMNG::Save(const WCHAR* path, NImage* picture, NImageMetadata*)
{
    NImage* source = picture ? picture : &image;
    if (!source->valid || !source->pixels)
        return kImageFileImageNotValid;
    NImageFileSaveOptions options;
    options.pngLevel = 6;
    options.pngInterlaced = 0;
    return SaveImageFile(source, path, kFileTypePNG, &options);
}

NImageFileResult NImageFileMNG::SaveFrom(const WCHAR* path, NImageFile* source)
{
    if (!source)
        return kImageFileFormatInvalid;
    // An animation is written for a GIF source with at least two pages unless a still image was
    // asked for; any other source gives its current picture to Save.
    if (source->GetFileType() == kFileTypeGIF && source->GetPageCount() >= 2 && !saveOptions.stillImageOnly)
        return SaveAnimationFrom(path, source);
    return Save(path, &source->image, &source->metadata);
}

NImageFileResult NImageFileMNG::BeginMultiPage(const WCHAR* path, NImage* first)
{
    if (!path || !*path)
        return kImageFileFailedOpenWrite;
    if (!first || !first->valid)
        return kImageFileImageNotValid;
    // A writer left from an earlier run is closed before its record is replaced, because the
    // handle was made on that record.
    writeHandle_.reset();
    writeRecord_ = std::make_unique<MngIoRecord>();
    writeRecord_->path = path;
    writeRecord_->owner = this;
    writeHandle_ = std::make_unique<MngHandle>(writeRecord_.get());
    if (!*writeHandle_)
    {
        writeHandle_.reset();
        return kImageFileFormatInitialization;
    }
    const mng_handle handle = writeHandle_->get();
    SetMngWriteCallbacks(handle);
    // The header comes first and holds the totals, so writePageCount and writeFrameDelay must be
    // set before this call. Ten pages with a delay of 5 give a play time of 50 ticks, half a
    // second; a negative count is taken as 0.
    const uint32_t frames = static_cast<uint32_t>(std::max(writePageCount, 0));
    if (mng_create(handle) != MNG_NOERROR ||
        PutHeader(handle, static_cast<uint32_t>(first->width), static_cast<uint32_t>(first->height), frames,
                  frames * writeFrameDelay) != MNG_NOERROR)
    {
        writeHandle_.reset();
        return kImageFileFormatInitialization;
    }
    return kImageFileNoError;
}

NImageFileResult NImageFileMNG::AddPage(NImage* pageImage)
{
    // No handle exists before BeginMultiPage or after EndMultiPage, so a page out of turn is
    // refused.
    if (!writeHandle_)
        return kImageFileFormatInitialization;
    if (!pageImage || !pageImage->valid || !pageImage->pixels)
        return kImageFileMemoryAllocationFailed;
    const int depth = pageImage->bitCount;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32)
        return kImageFileImageWrongBpp;
    const mng_handle handle = writeHandle_->get();
    // A page with a transparent colour gets framing mode 3, as the page before it would otherwise
    // show through.
    const bool keyed = pageImage->hasTransparency != 0;
    if (mng_putchunk_fram(handle, MNG_FALSE, keyed ? 3 : 1, 0, nullptr, 2, 0, 0, 0, writeFrameDelay, 0, 0, 0, 0, 0,
                          0, 0, nullptr) != MNG_NOERROR ||
        mng_putchunk_defi(handle, 0, 0, 0, MNG_TRUE, 0, 0, MNG_FALSE, 0, 0, 0, 0) != MNG_NOERROR ||
        mng_putchunk_ihdr(handle, static_cast<mng_uint32>(pageImage->width), static_cast<mng_uint32>(pageImage->height),
                          static_cast<mng_uint8>(depth <= 8 ? depth : 8), depth <= 8 ? 3 : 2, 0, 0, 0) != MNG_NOERROR)
        return kImageFileMemoryCompressionFailed;
    if (depth <= 8)
    {
        mng_palette8 palette = {};
        const int entries = 1 << depth;
        for (int i = 0; i < entries; ++i)
        {
            palette[i].iRed = pageImage->palette[i].rgbtRed;
            palette[i].iGreen = pageImage->palette[i].rgbtGreen;
            palette[i].iBlue = pageImage->palette[i].rgbtBlue;
        }
        if (mng_putchunk_plte(handle, static_cast<mng_uint32>(entries), palette) != MNG_NOERROR)
            return kImageFileMemoryCompressionFailed;
        if (keyed)
        {
            mng_uint8arr alphas;
            // Entries start opaque and the one transparent index is cleared. The chunk is cut
            // after that index, since entries left out count as opaque: index 5 needs 6 entries.
            std::memset(alphas, 255, sizeof alphas);
            alphas[pageImage->transparentIndex] = 0;
            if (mng_putchunk_trns(handle, MNG_FALSE, MNG_FALSE, 3, pageImage->transparentIndex + 1u, alphas, 0, 0, 0,
                                  0, pageImage->transparentIndex + 1u, alphas) != MNG_NOERROR)
                return kImageFileMemoryCompressionFailed;
        }
    }
    // Rows in memory order; 32-bit pages give their first three bytes.
    std::vector<BYTE> raw;
    for (int r = 0; r < pageImage->height; ++r)
    {
        raw.push_back(0);
        const BYTE* row = pageImage->Row(r);
        // The IHDR above announces three samples a pixel, so the fourth byte of a 32-bit pixel has
        // to be left out.
        if (depth == 32)
            for (int x = 0; x < pageImage->width; ++x)
                raw.insert(raw.end(), row + 4 * x, row + 4 * x + 3);
        else
            PackRow(row, depth, 0, pageImage->width, raw);
    }
    return PutImageData(handle, raw);
}

NImageFileResult NImageFileMNG::EndMultiPage()
{
    if (!writeHandle_)
        return kImageFileError;
    const mng_handle handle = writeHandle_->get();
    // Between the calls libmng holds the chunks in memory. MEND must close the list before the
    // graphic is written, and if it cannot be added nothing is written.
    NImageFileResult result = mng_putchunk_mend(handle) == MNG_NOERROR ? WriteMngGraphic(handle, *writeRecord_)
                                                                       : kImageFileError;
    // The handle goes before the record it refers to, whatever the result.
    writeHandle_.reset();
    writeRecord_.reset();
    return result;
}

NImageFileResult NImageFileMNG::SaveAnimationFrom(const WCHAR* path, NImageFile* source)
{
    if (!path || !*path || !source)
        return kImageFileError;
    const NImage& stack = source->image;
    const uint32_t n = source->GetPageCount();
    const int depth = stack.bitCount;
    if (!stack.valid || !stack.pixels || n < 1)
        return kImageFileImageNotValid;
    // Frames with colour tables of their own come as 24-bit stacks: their frames are written in colour.
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24)
        return kImageFileImageWrongBpp;
    // The height is that of one frame, although the pixels behind it hold n of them one after the
    // other.
    const int width = stack.width, height = stack.height;

    auto record = std::make_unique<MngIoRecord>();
    record->path = path;
    record->owner = this;
    MngHandle handle(record.get());
    if (!handle)
        return kImageFileFormatInitialization;
    SetMngWriteCallbacks(handle.get());
    if (mng_create(handle.get()) != MNG_NOERROR)
        return kImageFileFormatInitialization;

    // The source's frames in its stacked layout: frame i, row r from the top.
    auto rowsOf = [&](uint32_t frame) {
        std::vector<const BYTE*> rows(static_cast<size_t>(height));
        // The stack is bottom-up, so the top row of a frame is its last in memory: for frame 2
        // with a height of 100, r = 0 points to row 299.
        for (int r = 0; r < height; ++r)
            rows[r] = stack.pixels + (size_t(frame) * height + (height - 1 - r)) * stack.stride;
        return rows;
    };

    frameDelays.clear();
    frameDisposals.clear();
    frameTransparentIndexes.clear();
    // Summed ahead of the frames because the header, written first, states the whole play time.
    uint32_t playTime = 0;
    for (uint32_t k = n; k-- > 0;)
    {
        frameDelays.push_back(source->GetFrameDelay(k));
        frameDisposals.push_back(source->GetFrameDisposal(k));
        frameTransparentIndexes.push_back(source->GetFrameTransparentIndex(k));
        playTime += source->GetFrameDelay(k);
    }
    if (PutHeader(handle.get(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), n, playTime) !=
        MNG_NOERROR)
        return kImageFileError;

    // An 8-bit stack reporting 16 colours gets the full 256 entries. The clamp then keeps at least
    // one entry and no more than the depth can address, so a 4-bit stack ends at 16.
    uint32_t entries = source->GetColorTableSize();
    if (entries == 16 && depth == 8)
        entries = 256;
    entries = std::clamp<uint32_t>(entries, 1, depth <= 8 ? 1u << depth : 256u);
    mng_palette8 palette = {};
    for (uint32_t i = 0; i < entries; ++i)
    {
        palette[i].iRed = stack.palette[i].rgbtRed;
        palette[i].iGreen = stack.palette[i].rgbtGreen;
        palette[i].iBlue = stack.palette[i].rgbtBlue;
    }
    mng_uint8arr alphas;
    std::memset(alphas, 255, sizeof alphas);
    int last = -1;
    // One global table serves the whole animation, so an index that is transparent in one frame
    // becomes transparent for them all. The value 0xFFFF stands for a frame without one.
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint16_t index = source->GetFrameTransparentIndex(i);
        if (index == 0xFFFF || index > 255)
            continue;
        alphas[index] = 0;
        last = std::max<int>(last, index);
    }
    // These global chunks come before the frames because the empty PLTE in PutFrame refers back to
    // them. The alpha count ends at the highest transparent index, 8 entries for index 7; with
    // none, a single opaque entry is written.
    if (depth <= 8 && (mng_putchunk_plte(handle.get(), entries, palette) != MNG_NOERROR ||
        mng_putchunk_trns(handle.get(), MNG_FALSE, MNG_TRUE, 3, static_cast<mng_uint32>(last + 1 > 0 ? last + 1 : 1),
                          alphas, 0, 0, 0, 0, static_cast<mng_uint32>(last + 1 > 0 ? last + 1 : 1), alphas) != MNG_NOERROR))
        return kImageFileError;

    NImageFileResult result = kImageFileNoError;
    for (uint32_t i = 0; i < n && result == kImageFileNoError; ++i)
    {
        const bool restore = source->GetFrameDisposal(i) == 2;
        if (PutFram(handle.get(), restore, source->GetFrameDelay(i)) != MNG_NOERROR)
        {
            result = kImageFileError;
            break;
        }
        const std::vector<const BYTE*> rows = rowsOf(i);
        // The first frame has nothing before it, and a restoring frame is drawn on a cleared
        // background, so both are stored whole. Other frames are drawn over what is showing and
        // need just the changed part.
        const Region region =
            i == 0 || restore ? Region{0, 0, width, height} : ChangedRegion(rowsOf(i - 1), rows, depth, width, height);
        result = PutFrame(handle.get(), rows, depth, region);
    }
    // Leaves before the write below, so a partly built animation is not written out.
    if (result != kImageFileNoError)
        return result;
    if (mng_putchunk_mend(handle.get()) != MNG_NOERROR)
        return kImageFileError;
    return WriteMngGraphic(handle.get(), *record);
}
