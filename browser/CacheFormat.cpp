// The thumbnail cache's byte layout: catalogue records read and written, store entries decoded, and
// the JPEG and zlib codecs of the payloads.
#include "browser/CacheFormat.h"

#include "base/NRegistry.h"
#include "formats/ByteReader.h"
#include "image/NImage.h"
#include "platform/gdi/PictureLimits.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

// jpeglib.h needs the declarations of <cstdio> first.
#include <jpeglib.h>

namespace
{
// No deflate stream inflates by more than this factor, nor a baseline JPEG stream: rows that the
// stored stream cannot hold are refused before memory is taken for them.
constexpr uint64_t kMostZlibInflation = 1032;
constexpr uint64_t kMostJpegInflation = 2048;

// Reader and writer look bytes up in this one table, since the mapping is its own inverse. It is
// filled on first use, and the language makes that initialisation safe when several threads arrive
// at once.
const std::array<BYTE, 256>& Permutation()
{
    static const std::array<BYTE, 256> table = []
    {
        std::array<BYTE, 256> t{};
        // The counter is an int because a BYTE would wrap from 255 to 0 and the loop would not
        // end.
        for (int i = 0; i < 256; ++i)
            t[static_cast<size_t>(i)] = NRegistry::ScrambleByte(static_cast<BYTE>(i));
        return t;
    }();
    return table;
}

// Appends numbers one byte at a time, low byte first, so the stored form depends neither on the
// host's byte order nor on struct padding. It keeps a reference to the vector, which must outlive
// it.
class Writer
{
public:
    explicit Writer(std::vector<BYTE>& out) : out(out) {}
    void Byte(BYTE v) { out.push_back(v); }
    void Word(WORD v)
    {
        // The low byte goes first: 0x1234 is stored as 34 12. Dword and Qword build on this, so
        // the order holds for them too.
        Byte(static_cast<BYTE>(v));
        Byte(static_cast<BYTE>(v >> 8));
    }
    void Dword(DWORD v)
    {
        Word(static_cast<WORD>(v));
        Word(static_cast<WORD>(v >> 16));
    }
    void Qword(ULONGLONG v)
    {
        Dword(static_cast<DWORD>(v));
        Dword(static_cast<DWORD>(v >> 32));
    }
    void Time(const FILETIME& t)
    {
        Dword(t.dwLowDateTime);
        Dword(t.dwHighDateTime);
    }
    // A length and the units; false for a text the length field cannot hold.
    bool Text(const WCHAR* text, bool permuted)
    {
        // A null text is stored just like an empty one, as a zero length with no units after it.
        // The length counts UTF-16 units, not bytes.
        const size_t length = text ? std::char_traits<char16_t>::length(text) : 0;
        if (length > 0xFFFF)
            return false;
        Word(static_cast<WORD>(length));
        const std::array<BYTE, 256>& table = Permutation();
        for (size_t i = 0; i < length; ++i)
        {
            const BYTE low = static_cast<BYTE>(text[i]);
            const BYTE high = static_cast<BYTE>(text[i] >> 8);
            Byte(permuted ? table[low] : low);
            Byte(permuted ? table[high] : high);
        }
        return true;
    }
    // The units alone, as the header and the tag are stored.
    void Units(const WCHAR* text)
    {
        for (; *text; ++text)
            Word(static_cast<WORD>(*text));
    }

private:
    std::vector<BYTE>& out;
};

ULONGLONG Qword(ByteReader& in)
{
    // The low half is read in a statement of its own because both reads advance the reader, and
    // C++ does not fix the order in which the operands of | are evaluated.
    const ULONGLONG low = in.LE32();
    return low | (static_cast<ULONGLONG>(in.LE32()) << 32);
}

void Time(ByteReader& in, FILETIME& t)
{
    t.dwLowDateTime = in.LE32();
    t.dwHighDateTime = in.LE32();
}

// A text of at most the bytes that are left; false (the reader then at its end) otherwise.
bool Text(ByteReader& in, NString& text, bool permuted)
{
    // The length is widened before it is doubled and compared with what is left, so a damaged
    // length is refused before the buffer is sized. A length of 3 needs 6 more bytes.
    const WORD length = in.LE16();
    if (in.Truncated() || static_cast<uint64_t>(length) * 2 > in.Remaining())
    {
        in.Skip(in.Remaining() + 1);
        return false;
    }
    WCHAR* units = text.GetBufferSetLength(length);
    if (!units)
        return false;
    const std::array<BYTE, 256>& table = Permutation();
    // A WORD counter is enough: the greatest length is 65535, and the loop stops when i reaches
    // it, before it could wrap.
    for (WORD i = 0; i < length; ++i)
    {
        BYTE low = in.U8();
        BYTE high = in.U8();
        if (permuted)
        {
            low = table[low];
            high = table[high];
        }
        units[i] = static_cast<WCHAR>(low | (high << 8));
    }
    units[length] = 0;
    return true;
}

// A record whose end lies past the data is not one: false.
bool ReadRecord(ByteReader& in, CacheRecord& r)
{
    // The fields carry no tags and the record no length, so this order and these widths must match
    // SerializeCacheRecord exactly. A field changed on one side only would shift everything after
    // it, including all later records.
    if (!Text(in, r.Path, true))
        return false;
    Time(in, r.LastWriteTime);
    r.FileSize = Qword(in);
    r.EntryOffset = Qword(in);
    r.EntryLength = in.LE32();
    r.Width = in.LE32();
    r.Height = in.LE32();
    r.BitsPerPixel = in.U8();
    if (!Text(in, r.FormatName, false))
        return false;
    r.InfoKind = in.U8();
    if (!Text(in, r.InfoText, false))
        return false;
    r.PlayCount = in.LE16();
    Time(in, r.Date);
    r.Rating = in.U8();
    if (!Text(in, r.LocationText, false))
        return false;
    r.AverageHash = Qword(in);
    r.DifferenceHash = Qword(in);
    r.HistogramImageHash = Qword(in);
    r.LumaHistogramHash = Qword(in);
    r.FileCrc32 = in.LE32();
    r.PhotoContentClass = in.U8();
    // The numbers above are read without a check of their own; this one test at the end covers
    // them.
    return !in.Truncated();
}

// Six or eight UTF-16 units at the start of the data, as far as they are there.
NString UnitsAt(const BYTE* data, size_t size, size_t units)
{
    // Room for the longer tag of eight units and a terminator; the zero fill supplies the
    // terminator wherever the copy stops.
    WCHAR text[9] = {};
    // A unit is taken only when both its bytes are there: 5 bytes give two units, and the odd last
    // byte is ignored.
    for (size_t i = 0; i < units && 2 * i + 1 < size; ++i)
        text[i] = static_cast<WCHAR>(data[2 * i] | (data[2 * i + 1] << 8));
    return NString(text);
}

// ---- JPEG ----

struct JpegTrap
{
    // Must stay the first member: the error exit gets only a pointer to the manager and casts it
    // back to the whole trap.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's own handler, which would end the process. libjpeg does not expect this
// function to return, so it jumps back to the setjmp of the function that called the library.
[[noreturn]] void ThumbnailJpegErrorExit(j_common_ptr info)
{
    JpegTrap* trap = reinterpret_cast<JpegTrap*>(info->err);
    (*info->err->format_message)(info, trap->message);
    std::longjmp(trap->jump, 1);
}

// A stream with damage decodes to a picture that is not the one stored: a warning fails it.
void ThumbnailJpegMessage(j_common_ptr info, int level)
{
    // libjpeg passes -1 for a warning and 0 or more for trace messages, which are ignored here.
    if (level < 0)
        ThumbnailJpegErrorExit(info);
}

// Nothing with a destructor lives in the two functions below: the error exit jumps across them.
bool CompressJpegRows(const BYTE* rows, int width, int height, unsigned char** out, unsigned long* outSize)
{
    jpeg_compress_struct info;
    JpegTrap trap;
    // The error manager is set before the object is created, because the creation itself can
    // already report an error through it.
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = ThumbnailJpegErrorExit;
    // setjmp gives 0 when first called and the work goes on below; after an error, control comes
    // back here with 1 and the object is released.
    if (setjmp(trap.jump))
    {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // With a null *out, libjpeg allocates the buffer itself and enlarges it as needed. Destroying
    // the compressor does not free it; that is left to the caller.
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    // Takes the rows in the blue, green, red order of a DIB, so no bytes need swapping. It must be
    // set before jpeg_set_defaults, which chooses the stream's colour space from it.
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 80, TRUE);
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(DibStride(static_cast<uint64_t>(width), 24));
    // The rows in memory order, the bottom one first: the stream shows the thumbnail upside down.
    while (info.next_scanline < info.image_height)
    {
        // libjpeg's row type is not const, but the compressor only reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(rows + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Writes out what is still buffered and sets *out and *outSize to their final values, so it
    // has to come before the destroy.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool DecompressJpegRows(const BYTE* data, size_t size, int width, int height, BYTE* rows, size_t stride)
{
    jpeg_decompress_struct info;
    JpegTrap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = ThumbnailJpegErrorExit;
    trap.manager.emit_message = ThumbnailJpegMessage;
    if (setjmp(trap.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // The store holds baseline streams; one of many scans is nothing the cache wrote.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.progressive_mode ||
        info.image_width != static_cast<JDIMENSION>(width) ||
        info.image_height != static_cast<JDIMENSION>(height))
    {
        // The stream's own size must match the entry's, because the caller's buffer was sized from
        // the entry; a larger picture would be written past its end.
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Set after the header is read, since reading it fills in the defaults, and before
    // decompression starts, when the choice takes effect.
    info.out_color_space = JCS_EXT_BGR;
    info.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&info);
    if (info.output_width != static_cast<JDIMENSION>(width) ||
        info.output_height != static_cast<JDIMENSION>(height) || info.output_components != 3)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = rows + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    // Reads on to the end marker of the stream, so a warning raised here still fails the decode
    // although all rows have been written.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// ---- zlib ----

struct CompressorFree
{
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorFree
{
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One of each a thread: the producers run on several.
libdeflate_compressor* Compressor()
{
    // Made at the thread's first use and freed when the thread ends. If the allocation fails, the
    // null pointer stays for the life of the thread, so callers must test the result.
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> c(libdeflate_alloc_compressor(6));
    return c.get();
}

libdeflate_decompressor* Decompressor()
{
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(
        libdeflate_alloc_decompressor());
    return d.get();
}

// The rows of a compressed payload of the entry, or false.
bool InflatePayload(DWORD kind, const BYTE* stream, DWORD length, DWORD width, DWORD height,
                    std::vector<BYTE>& rows)
{
    // Anything but JPEG is taken for zlib, so the caller must have refused other kinds already.
    // The JPEG branch sizes rows itself, while the zlib branch needs rows at its full size
    // beforehand, as both the output limit and the expected length.
    if (kind == kCachePayloadJpeg)
        return DecompressThumbnailJpeg(stream, length, static_cast<int>(width), static_cast<int>(height),
                                       rows);
    libdeflate_decompressor* inflater = Decompressor();
    // When it is given a place for the actual size, libdeflate reports success for short output
    // too, which is why the size is compared as well.
    size_t actual = 0;
    // A stream that gives fewer rows than the entry says is no thumbnail.
    return inflater &&
           libdeflate_zlib_decompress(inflater, stream, length, rows.data(), rows.size(), &actual) ==
               LIBDEFLATE_SUCCESS &&
           actual == rows.size();
}
} // namespace

bool IsCacheFreePath(const WCHAR* path)
{
    // A null path does not count as free. No real file can match, as Windows allows neither "?"
    // nor "*" in a file name.
    return path && NString(path).CompareNoCase(kCacheFreeRecordPath) == 0;
}

void PermuteCacheBytes(BYTE* data, size_t count)
{
    const std::array<BYTE, 256>& table = Permutation();
    // Each byte is mapped by its value alone, whatever its position, so part of a buffer can be
    // undone without the rest.
    for (size_t i = 0; i < count; ++i)
        data[i] = table[data[i]];
}

size_t CacheRawPermutedBytes(size_t size)
{
    // A payload of 600 bytes has its first 88 permuted and one of exactly 512 has none, but one of
    // 511 is permuted whole.
    return size >= kCachePermutedBytes ? size - kCachePermutedBytes : size;
}

bool CacheThumbnailRows(uint64_t width, uint64_t height, uint64_t& rowSize, uint64_t& size)
{
    // Capping both values first keeps a huge unsigned number from turning negative in the signed
    // cast. On false, rowSize and size are left as they were.
    if (!FitsDecodeLimits(static_cast<int64_t>(std::min<uint64_t>(width, kMaxDibBytes)),
                          static_cast<int64_t>(std::min<uint64_t>(height, kMaxDibBytes)), 24))
        return false;
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16, so a
    // height of 4 makes 64 in all.
    rowSize = DibStride(width, 24);
    size = rowSize * height;
    return true;
}

void AppendCacheCatalogHead(std::vector<BYTE>& out, DWORD count)
{
    Writer w(out);
    w.Units(kCacheCatalogHeader);
    w.Dword(count);
}

// Appends 16 bytes of tag and three numbers of 4 bytes, together the 28 of kCacheEntryHeadBytes,
// where DecodeCacheEntry expects the payload to begin.
void AppendCacheEntryHead(std::vector<BYTE>& out, const CacheThumbnailEntry& head)
{
    Writer w(out);
    w.Units(kCacheEntryTag);
    w.Dword(head.Width);
    w.Dword(head.Height);
    w.Dword(head.Kind);
}

bool ParseCacheCatalog(const BYTE* data, size_t size, std::vector<CacheRecord>& records, NString* found)
{
    // Emptied before any check, so a refused catalogue leaves no records from an earlier call.
    records.clear();
    const NString header = UnitsAt(data, size, 6);
    if (size < kCacheCatalogHeaderBytes || header.CompareNoCase(kCacheCatalogHeader) != 0)
    {
        if (found)
            *found = header;
        return false;
    }
    ByteReader in(data, size);
    in.Skip(kCacheCatalogHeaderBytes);
    const DWORD count = in.LE32();
    // A file that has the header but ends before its count is complete is an empty catalogue, not
    // a foreign one.
    if (in.Truncated())
        return true;
    // The count is only a claim: room is made for what the bytes can hold.
    records.reserve(std::min<size_t>(count, static_cast<size_t>(in.Remaining() / kCacheShortestRecord)));
    // The 94 bytes are four empty texts of 2 bytes each and 86 bytes of fixed fields. With fewer
    // left no record can follow, whatever the count says.
    for (DWORD i = 0; i < count && in.Remaining() >= kCacheShortestRecord; ++i)
    {
        CacheRecord record;
        // Without a stored record length there is no way to find where the next record starts, so
        // reading ends at the first one that fails.
        if (!ReadRecord(in, record))
            break;
        records.push_back(std::move(record));
    }
    return true;
}

// On false, out already holds the fields written before the text that was too long, so the caller
// must drop those bytes rather than store them.
bool SerializeCacheRecord(const CacheRecord& r, std::vector<BYTE>& out)
{
    Writer w(out);
    if (!w.Text(r.Path, true))
        return false;
    w.Time(r.LastWriteTime);
    w.Qword(r.FileSize);
    w.Qword(r.EntryOffset);
    w.Dword(r.EntryLength);
    w.Dword(r.Width);
    w.Dword(r.Height);
    w.Byte(r.BitsPerPixel);
    if (!w.Text(r.FormatName, false))
        return false;
    w.Byte(r.InfoKind);
    if (!w.Text(r.InfoText, false))
        return false;
    w.Word(r.PlayCount);
    w.Time(r.Date);
    w.Byte(r.Rating);
    if (!w.Text(r.LocationText, false))
        return false;
    w.Qword(r.AverageHash);
    w.Qword(r.DifferenceHash);
    w.Qword(r.HistogramImageHash);
    w.Qword(r.LumaHistogramHash);
    w.Dword(r.FileCrc32);
    w.Byte(r.PhotoContentClass);
    return true;
}

// The payload is permuted in the caller's buffer, so the same bytes must not be decoded twice: a
// second call would scramble them again. Load them afresh instead.
CacheEntryResult DecodeCacheEntry(BYTE* data, size_t size, NImage& image, CacheThumbnailEntry* head)
{
    if (!data || size < kCacheEntryTagBytes || UnitsAt(data, size, 8).CompareNoCase(kCacheEntryTag) != 0)
        return kCacheEntryWrongTag;
    ByteReader in(data, size);
    in.Skip(kCacheEntryTagBytes);
    CacheThumbnailEntry entry;
    entry.Width = in.LE32();
    entry.Height = in.LE32();
    entry.Kind = in.LE32();
    // Past this test the data holds at least the 28 bytes of the head, so the payload size
    // computed below cannot wrap around.
    if (in.Truncated())
        return kCacheEntryBad;
    // Filled before the sizes and kind are judged, so the caller gets the head even of an entry
    // that is then refused.
    if (head)
        *head = entry;
    uint64_t rowSize = 0, rowsSize = 0;
    // Checked before the sizes are cast to int and before memory is taken for the rows.
    if (!CacheThumbnailRows(entry.Width, entry.Height, rowSize, rowsSize))
        return kCacheEntryBad;
    const int width = static_cast<int>(entry.Width), height = static_cast<int>(entry.Height);
    BYTE* payload = data + kCacheEntryHeadBytes;
    const size_t payloadSize = size - kCacheEntryHeadBytes;
    try
    {
        if (entry.Kind == kCachePayloadRaw)
        {
            if (payloadSize < rowsSize)
                return kCacheEntryBad;
            // The plain tail is counted back from the end of the rows, not of the payload; bytes
            // beyond the rows are accepted and ignored.
            PermuteCacheBytes(payload, CacheRawPermutedBytes(static_cast<size_t>(rowsSize)));
            return image.CreateFromBits(width, height, 24, payload, nullptr) ? kCacheEntryRead
                                                                             : kCacheEntryBad;
        }
        if (entry.Kind != kCachePayloadJpeg && entry.Kind != kCachePayloadZlib)
            return kCacheEntryBad;
        // Only the compressed kinds have this length field, 4 bytes between the head and the
        // stream; raw rows follow the head directly.
        const DWORD length = in.LE32();
        const uint64_t most = entry.Kind == kCachePayloadJpeg ? kMostJpegInflation : kMostZlibInflation;
        // For example, 1000 by 1000 pixels need 3000000 bytes of rows, but a JPEG stream of 100
        // bytes is allowed at most 164 * 2048 = 335872, so the entry is refused. The 64 added
        // leaves some slack for very short streams.
        if (in.Truncated() || length == 0 || length > in.Remaining() ||
            rowsSize > (static_cast<uint64_t>(length) + 64) * most)
            return kCacheEntryBad;
        BYTE* stream = payload + 4;
        // A stream shorter than 512 bytes is permuted whole. The length field before it is stored
        // plain and is not touched.
        PermuteCacheBytes(stream, std::min<size_t>(length, kCachePermutedBytes));
        std::vector<BYTE> rows(static_cast<size_t>(rowsSize));
        if (!InflatePayload(entry.Kind, stream, length, entry.Width, entry.Height, rows))
            return kCacheEntryBad;
        return image.CreateFromBits(width, height, 24, rows.data(), nullptr) ? kCacheEntryRead
                                                                             : kCacheEntryBad;
    }
    catch (const std::bad_alloc&)
    {
        return kCacheEntryBad;
    }
}

std::vector<BYTE> CompressThumbnailJpeg(const BYTE* rows, int width, int height)
{
    std::vector<BYTE> result;
    uint64_t rowSize = 0, size = 0;
    // The sign is tested before the casts, which would turn a negative size into a huge one.
    if (!rows || width < 1 || height < 1 ||
        !CacheThumbnailRows(static_cast<uint64_t>(width), static_cast<uint64_t>(height), rowSize, size))
        return result;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const bool made = CompressJpegRows(rows, width, height, &out, &outSize);
    if (made && out && outSize)
        result.assign(out, out + outSize);
    // libjpeg takes this buffer with malloc, so it is released with free and not delete. This runs
    // after a failure too, and a null pointer does no harm.
    std::free(out);
    return result;
}

bool DecompressThumbnailJpeg(const BYTE* data, size_t size, int width, int height, std::vector<BYTE>& rows)
{
    uint64_t rowSize = 0, total = 0;
    // libjpeg takes the size as an unsigned long, which has only 32 bits on Windows; a larger size
    // would be cut short by the cast.
    if (!data || size == 0 || size > std::numeric_limits<unsigned long>::max() || width < 1 || height < 1 ||
        !CacheThumbnailRows(static_cast<uint64_t>(width), static_cast<uint64_t>(height), rowSize, total))
    {
        rows.clear();
        return false;
    }
    // The decoder writes only three bytes a pixel, so the zero fill is what gives the padding at
    // the end of each row a fixed value.
    rows.assign(static_cast<size_t>(total), 0);
    if (!DecompressJpegRows(data, size, width, height, rows.data(), static_cast<size_t>(rowSize)))
    {
        // Rows decoded before the error are dropped, so the caller never sees part of a picture.
        rows.clear();
        return false;
    }
    return true;
}

std::vector<BYTE> CompressThumbnailZlib(const BYTE* rows, size_t size)
{
    std::vector<BYTE> out;
    libdeflate_compressor* deflater = Compressor();
    if (!rows || !deflater)
        return out;
    out.resize(libdeflate_zlib_compress_bound(deflater, size));
    // Cuts the buffer down to the bytes written. libdeflate returns 0 when the output does not
    // fit, which leaves the vector empty, the sign of failure.
    out.resize(libdeflate_zlib_compress(deflater, rows, size, out.data(), out.size()));
    return out;
}
