/*
 * Decodes JPEG 2000 bytes into a bottom-up picture and encodes pictures as JP2, with OpenJPEG
 * doing the codec work. A load passes through ReadJp2HeaderFacts and CheckFacts before a codec is
 * created, then through the library, and BuildPicture turns the decoded planes into grey or
 * blue-green-red rows. A save runs the other way: rows are split into three planes, encoded into a
 * MemoryWriter and written to disk only when the whole stream is complete. The memory reader and
 * writer are handed to the library as raw pointers, so each must outlive the stream opened on it.
 */
#include "imagefile/NImageFileJP2.h"

#include "base/NFile.h"
#include "base/NLogMessage.h"
#include "imagefile/ContentTests.h"
#include "imagefile/StdioFile.h"
#include "platform/gdi/PictureLimits.h"

#include <lcms2.h>
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// What the decoder's sample planes may cost: 32-bit samples of every component together.
constexpr uint64_t kMaxSampleBytes = uint64_t(1) << 30;
// The library keeps coding parameters per tile and component before it decodes anything: a small
// header must not announce millions of them.
constexpr uint64_t kMaxTiles = 65535;
// Caps the product of tiles and components. With three components 21845 tiles pass (65535) and
// 21846 are refused (65538).
constexpr uint64_t kMaxTileComponents = uint64_t(1) << 16;
constexpr uint32_t kMaxComponents = 64;

// The bytes are widened before the shift, since a byte of 0x80 or more moved up 24 places would
// not fit a signed int. The caller must have checked that four bytes are there.
uint32_t Be32(const BYTE* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t Be16(const BYTE* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Division rounded up, as the sizes of tiles and subsampled components need: 1000 samples in tiles
// of 256 give (1000 + 255) / 256 = 4. The divisor must not be zero; ReadSiz rejects zero steps and
// tile sizes first.
uint64_t CeilDiv(uint64_t a, uint64_t b)
{
    return (a + b - 1) / b;
}

// One box of a JP2 file: its type and payload, or false when the bytes end inside the header.
struct Box
{
    uint32_t type = 0;
    size_t payload = 0; // offset of the payload
    size_t end = 0;     // offset after the box
};

// Reads the box header at offset and works out where its payload and the next box start. A box
// that succeeds has a length of at least 8, so a caller that continues at box.end moves forward
// and its loop ends.
bool NextBox(const BYTE* data, size_t size, size_t offset, Box& box)
{
    if (offset > size || size - offset < 8)
        return false;
    uint64_t length = Be32(data + offset);
    box.type = Be32(data + offset + 4);
    box.payload = offset + 8;
    // A length of 1 means that the real length follows the type as 64 bits, which makes the header
    // 16 bytes long; a smaller value would end the box inside its own header. A length of 0 means
    // that the box runs to the end of the data.
    if (length == 1)
    {
        if (size - offset < 16)
            return false;
        length = (uint64_t(Be32(data + offset + 8)) << 32) | Be32(data + offset + 12);
        box.payload = offset + 16;
        if (length < 16)
            return false;
    }
    else if (length == 0)
        length = size - offset;
    else if (length < 8)
        return false;
    // A box that claims more than is left is cut to the data instead of refused, so the main
    // header of a truncated file can still be read. With 100 bytes, offset 20 and length 200, the
    // end is 100. The comparison comes before the addition, which therefore cannot overflow.
    box.end = length > size - offset ? size : offset + static_cast<size_t>(length);
    return true;
}

// Packs a four-letter name in the same byte order as Be32, so it compares directly with a type
// read from the file: "jp2h" becomes 0x6A703268. The array of five holds the four letters and the
// closing zero.
constexpr uint32_t BoxType(const char (&name)[5])
{
    return (uint32_t(BYTE(name[0])) << 24) | (uint32_t(BYTE(name[1])) << 16) | (uint32_t(BYTE(name[2])) << 8) |
           BYTE(name[3]);
}

// The SIZ marker that must follow the start of a codestream.
bool ReadSiz(const BYTE* data, size_t size, Jp2HeaderFacts& facts, uint32_t paletteColumns)
{
    // The bytes must open with the start-of-codestream marker 0xFF4F followed at once by SIZ,
    // 0xFF51. The size test covers the fixed part of SIZ, so the reads up to the component count
    // stay in bounds.
    if (size < 4 + 2 + 36 + 2 || Be16(data) != 0xFF4F || Be16(data + 2) != 0xFF51)
        return false;
    const BYTE* siz = data + 4;
    const uint32_t length = Be16(siz);
    const uint32_t xsiz = Be32(siz + 4), ysiz = Be32(siz + 8);
    const uint32_t xosiz = Be32(siz + 12), yosiz = Be32(siz + 16);
    const uint32_t xtsiz = Be32(siz + 20), ytsiz = Be32(siz + 24);
    const uint32_t xtosiz = Be32(siz + 28), ytosiz = Be32(siz + 32);
    const uint32_t csiz = Be16(siz + 36);
    // The picture must have some area, and the tile grid must start at or before the picture's
    // origin. These tests keep the unsigned subtractions below from wrapping and the divisors from
    // being zero.
    if (xsiz <= xosiz || ysiz <= yosiz || xtsiz == 0 || ytsiz == 0 || xtosiz > xosiz || ytosiz > yosiz ||
        csiz == 0)
        return false;
    // Both counts are stored before the early return for too many components, which leaves the
    // sizes at zero. CheckFacts therefore has to look at the component count first.
    facts.components = csiz + paletteColumns;
    // Each factor is below 2^32, so the product fits 64 bits. A picture 1000 wide and 600 high in
    // tiles of 256 has 4 * 3 = 12 tiles.
    facts.tiles = CeilDiv(xsiz - xtosiz, xtsiz) * CeilDiv(ysiz - ytosiz, ytsiz);
    // Components beyond the limit are refused before their entries matter.
    if (csiz > kMaxComponents)
        return true;
    // The marker's own length counts its two length bytes, 36 fixed bytes and three bytes for each
    // component. Both that length and the bytes at hand must cover the entries read in the loop.
    if (length < 38 + 3 * csiz || size < 4 + 2 + 36 + 2 + 3 * size_t(csiz))
        return false;
    facts.sampleBytes = 0;
    uint64_t largest = 0;
    for (uint32_t i = 0; i < csiz; ++i)
    {
        const BYTE dx = siz[38 + 3 * i + 1], dy = siz[38 + 3 * i + 2];
        if (dx == 0 || dy == 0)
            return false;
        // A component has the samples whose multiples of dx lie from the picture's origin up to
        // its end. For an extent of 1 to 101 and dx 2 that is 51 - 1 = 50 columns.
        const uint64_t w = CeilDiv(xsiz, dx) - CeilDiv(xosiz, dx);
        const uint64_t h = CeilDiv(ysiz, dy) - CeilDiv(yosiz, dy);
        if (i == 0)
        {
            facts.width = static_cast<uint32_t>(w);
            facts.height = static_cast<uint32_t>(h);
        }
        largest = std::max(largest, w * h * 4);
        facts.sampleBytes += w * h * 4;
    }
    // A palette makes each of its columns a plane of the size of the component it maps.
    facts.sampleBytes += largest * paletteColumns;
    return true;
}

// Serves a block of memory to OpenJPEG through its stream callbacks. It neither copies nor owns
// the bytes, and the stream keeps a pointer to the object, so both bytes and object must stay in
// place until the stream is destroyed.
class MemoryReader
{
public:
    MemoryReader(const BYTE* data, size_t size) : data_(data), size_(size) {}

    opj_stream_t* Open()
    {
        opj_stream_t* stream = opj_stream_create(1 << 20, OPJ_TRUE);
        if (!stream)
            return nullptr;
        opj_stream_set_read_function(stream, Read);
        opj_stream_set_skip_function(stream, Skip);
        opj_stream_set_seek_function(stream, Seek);
        opj_stream_set_user_data(stream, this, nullptr);
        // The library cannot find the length through the callbacks, and it uses this figure to
        // tell how many bytes are left.
        opj_stream_set_user_data_length(stream, size_);
        return stream;
    }

private:
    static OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T count, void* user)
    {
        auto* self = static_cast<MemoryReader*>(user);
        // End of data is reported as -1, the library's sign that nothing more can be read; a count
        // of zero would not say so.
        if (self->position_ >= self->size_)
            return static_cast<OPJ_SIZE_T>(-1);
        const size_t n = std::min<size_t>(count, self->size_ - self->position_);
        std::memcpy(buffer, self->data_ + self->position_, n);
        self->position_ += n;
        return n;
    }
    static OPJ_OFF_T Skip(OPJ_OFF_T count, void* user)
    {
        auto* self = static_cast<MemoryReader*>(user);
        if (count < 0)
            return -1;
        // A skip beyond the end stops at the end and answers the distance really moved. Read, Skip
        // and Seek keep position_ at or below size_, so the subtraction cannot wrap.
        const size_t n = std::min<uint64_t>(static_cast<uint64_t>(count), self->size_ - self->position_);
        self->position_ += n;
        return static_cast<OPJ_OFF_T>(n);
    }
    static OPJ_BOOL Seek(OPJ_OFF_T offset, void* user)
    {
        auto* self = static_cast<MemoryReader*>(user);
        if (offset < 0 || static_cast<uint64_t>(offset) > self->size_)
            return OPJ_FALSE;
        self->position_ = static_cast<size_t>(offset);
        return OPJ_TRUE;
    }

    const BYTE* data_;
    size_t size_;
    size_t position_ = 0;
};

// Collects the encoder's output in a growing vector. It has to support seeking, because the
// library returns to the header of the codestream box to fill in its length after the codestream
// is written.
class MemoryWriter
{
public:
    opj_stream_t* Open()
    {
        opj_stream_t* stream = opj_stream_create(1 << 20, OPJ_FALSE);
        if (!stream)
            return nullptr;
        opj_stream_set_write_function(stream, Write);
        opj_stream_set_skip_function(stream, Skip);
        opj_stream_set_seek_function(stream, Seek);
        opj_stream_set_user_data(stream, this, nullptr);
        return stream;
    }
    const std::vector<BYTE>& Bytes() const { return bytes_; }
    bool Failed() const { return failed_; }

private:
    // Makes the buffer at least end bytes long and never shrinks it, so writing over earlier bytes
    // keeps what follows them. The allocation error is caught here because an exception must not
    // pass through the C library that called Write.
    bool Reach(uint64_t end)
    {
        if (end > kMaxDibBytes * 2)
            return false;
        try
        {
            if (bytes_.size() < end)
                bytes_.resize(static_cast<size_t>(end));
        }
        catch (...)
        {
            return false;
        }
        return true;
    }
    static OPJ_SIZE_T Write(void* buffer, OPJ_SIZE_T count, void* user)
    {
        auto* self = static_cast<MemoryWriter*>(user);
        if (!self->Reach(uint64_t(self->position_) + count))
        {
            // The failure is also remembered here, so that Save can refuse the result whatever the
            // library itself reports.
            self->failed_ = true;
            return static_cast<OPJ_SIZE_T>(-1);
        }
        std::memcpy(self->bytes_.data() + self->position_, buffer, count);
        self->position_ += count;
        return count;
    }
    static OPJ_OFF_T Skip(OPJ_OFF_T count, void* user)
    {
        auto* self = static_cast<MemoryWriter*>(user);
        if (count < 0 || static_cast<uint64_t>(count) > uint64_t(self->position_) + kMaxDibBytes)
            return -1;
        // A skip moves the position without growing the buffer. The next Write grows it through
        // Reach, and the resize fills the gap with zeros until the library comes back to it.
        self->position_ += static_cast<size_t>(count);
        return count;
    }
    static OPJ_BOOL Seek(OPJ_OFF_T offset, void* user)
    {
        auto* self = static_cast<MemoryWriter*>(user);
        if (offset < 0 || static_cast<uint64_t>(offset) > self->bytes_.size())
            return OPJ_FALSE;
        self->position_ = static_cast<size_t>(offset);
        return OPJ_TRUE;
    }

    std::vector<BYTE> bytes_;
    size_t position_ = 0;
    bool failed_ = false;
};

struct CodecDeleter
{
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter
{
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct OpjImageDeleter
{
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using Codec = std::unique_ptr<opj_codec_t, CodecDeleter>;
using Stream = std::unique_ptr<opj_stream_t, StreamDeleter>;
using Image = std::unique_ptr<opj_image_t, OpjImageDeleter>;

// Given to the library where its messages are to be dropped: information and warnings in both
// directions, and errors while saving.
void QuietMessage(const char*, void*) {}

void LogError(const char* message, void*)
{
    WriteNLogMessage(u"NImageFileJP2::Load: %S", message);
}

// All processors unless OPJ_NUM_THREADS asks the library for a count of its own.
void SetThreads(opj_codec_t* codec)
{
    if (opj_has_thread_support() && !std::getenv("OPJ_NUM_THREADS"))
        opj_codec_set_threads(codec, std::max(1, opj_get_num_cpus()));
}

// The result when the header's claims pass the limits, else 0.
NImageFileResult CheckFacts(const Jp2HeaderFacts& facts)
{
    if (facts.components > kMaxComponents)
        return kImageFileImageDecodeFailed;
    // The tile count is tested before it is multiplied, so a huge count cannot overflow the
    // product. The picture is measured at 24 bits, even if it turns out grey and is stored with
    // fewer.
    if (facts.tiles > kMaxTiles || facts.tiles * facts.components > kMaxTileComponents ||
        facts.sampleBytes > kMaxSampleBytes || !FitsDecodeLimits(facts.width, facts.height, 24))
        return kImageFileFormatSubfeatureNotSupported;
    return kImageFileNoError;
}

// One component's samples made 8-bit: signed samples are moved up by half their range, values
// outside the precision are clamped, and the precision is scaled to 0..255.
class SampleScale
{
public:
    // For a signed 12-bit component max_ is 4095 and offset_ is 2048, so samples from -2048 to
    // 2047 land on 0 to 4095. Up to 16 bits each result is worked out once, in at most 65536
    // entries; deeper samples leave the table empty and are scaled one at a time.
    explicit SampleScale(const opj_image_comp_t& comp)
    {
        precision_ = std::clamp<int>(static_cast<int>(comp.prec), 1, 31);
        max_ = (int64_t(1) << precision_) - 1;
        offset_ = comp.sgnd ? int64_t(1) << (precision_ - 1) : 0;
        if (precision_ <= 16)
        {
            table_.resize(static_cast<size_t>(max_) + 1);
            for (int64_t v = 0; v <= max_; ++v)
                table_[static_cast<size_t>(v)] = Scale(v);
        }
    }
    BYTE operator()(OPJ_INT32 sample) const
    {
        // The sum is made in 64 bits, since a large sample plus the offset could overflow 32. The
        // clamp also keeps the table index in range when a decoded value overshoots the precision.
        const int64_t v = std::clamp<int64_t>(int64_t(sample) + offset_, 0, max_);
        return table_.empty() ? Scale(v) : table_[static_cast<size_t>(v)];
    }

private:
    BYTE Scale(int64_t v) const
    {
        // Adding half of max_ rounds to the nearest value: 2048 of 4095 gives (522240 + 2047) /
        // 4095 = 128. For 8 bits the formula would return v itself, so it is skipped.
        return precision_ == 8 ? static_cast<BYTE>(v) : static_cast<BYTE>((v * 255 + max_ / 2) / max_);
    }

    int precision_ = 8;
    int64_t max_ = 255;
    int64_t offset_ = 0;
    std::vector<BYTE> table_;
};

// Where each pixel of component 0's grid finds its sample in another, possibly subsampled,
// component: the sample whose grid cell holds the same point of the reference grid.
struct ComponentMap
{
    const opj_image_comp_t* comp = nullptr;
    std::vector<uint32_t> column;
    SampleScale scale;

    // The column lookup is worked out once and reused for each row. The object points into the
    // decoded image, which must outlive it.
    ComponentMap(const opj_image_comp_t& base, const opj_image_comp_t& c, uint32_t width) : comp(&c), scale(c)
    {
        column.resize(width);
        for (uint32_t x = 0; x < width; ++x)
            column[x] = Index(base.x0, base.dx, c.x0, c.dx, c.w, x);
    }
    // Multiplies up to the reference grid, divides by the component's own step and subtracts its
    // origin. With a base origin of 5 and step 1, and a component origin of 3 and step 2, pixels
    // 0, 1 and 2 use sample 0 and pixel 3 uses sample 8 / 2 - 3 = 1. The result is held between 0
    // and the last sample, so an edge pixel without a cell of its own repeats its neighbour.
    static uint32_t Index(uint32_t base0, uint32_t baseStep, uint32_t own0, uint32_t ownStep, uint32_t size,
                          uint32_t i)
    {
        const uint64_t reference = (uint64_t(base0) + i) * std::max(1u, baseStep);
        const uint64_t own = reference / std::max(1u, ownStep);
        const uint64_t index = own > own0 ? own - own0 : 0;
        return static_cast<uint32_t>(std::min<uint64_t>(index, size ? size - 1 : 0));
    }
    // Row y of component 0's grid as 8-bit samples.
    void Row(const opj_image_comp_t& base, uint32_t y, BYTE* out) const
    {
        const uint32_t r = Index(base.y0, base.dy, comp->y0, comp->dy, comp->h, y);
        const OPJ_INT32* samples = comp->data + size_t(r) * comp->w;
        for (size_t x = 0; x < column.size(); ++x)
            out[x] = scale(samples[column[x]]);
    }
};

BYTE Clamp8(double v)
{
    return static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L));
}

// Three 8-bit planes of a row become blue, green, red in the colour space's way.
void CombineRow(OPJ_COLOR_SPACE space, const BYTE* c0, const BYTE* c1, const BYTE* c2, const BYTE* c3,
                size_t width, BYTE* out)
{
    switch (space)
    {
    case OPJ_CLRSPC_SYCC:
        for (size_t x = 0; x < width; ++x, out += 3)
        {
            // Chroma is stored around 128, which stands for no colour. With luma 100, cb 128 and
            // cr 228 the offsets are 0 and 100, giving red 240, green 29 and blue 100.
            const double y = c0[x], cb = c1[x] - 128.0, cr = c2[x] - 128.0;
            out[2] = Clamp8(y + 1.402 * cr);
            out[1] = Clamp8(y - 0.344136 * cb - 0.714136 * cr);
            out[0] = Clamp8(y + 1.772 * cb);
        }
        break;
    case OPJ_CLRSPC_EYCC:
        for (size_t x = 0; x < width; ++x, out += 3)
        {
            const double y = c0[x], cb = c1[x] - 128.0, cr = c2[x] - 128.0;
            out[2] = Clamp8(y - 0.0000368 * cb + 1.40199 * cr);
            out[1] = Clamp8(1.0003 * y - 0.344125 * cb - 0.7141128 * cr);
            out[0] = Clamp8(0.999823 * y + 1.77204 * cb - 0.000008 * cr);
        }
        break;
    case OPJ_CLRSPC_CMYK:
        for (size_t x = 0; x < width; ++x, out += 3)
        {
            // Samples here are amounts of ink, so each is turned into the light left over and
            // multiplied by what black leaves. Cyan 51 with black 102 gives 204 * 153 / 255 = 122
            // for red. Without a fourth plane black counts as zero.
            const unsigned k = 255u - (c3 ? c3[x] : 0u);
            out[2] = static_cast<BYTE>((255u - c0[x]) * k / 255u);
            out[1] = static_cast<BYTE>((255u - c1[x]) * k / 255u);
            out[0] = static_cast<BYTE>((255u - c2[x]) * k / 255u);
        }
        break;
    default:
        for (size_t x = 0; x < width; ++x, out += 3)
        {
            out[0] = c2[x];
            out[1] = c1[x];
            out[2] = c0[x];
        }
        break;
    }
}

// The embedded ICC profile applied to the blue-green-red picture towards sRGB; a profile lcms2
// cannot use, or one that is not of RGB data, leaves the colours as decoded.
void ApplyIccProfile(const opj_image_t& decoded, NImage& out)
{
    if (!decoded.icc_profile_buf || decoded.icc_profile_len == 0 || out.bitCount != 24)
        return;
    cmsHPROFILE input = cmsOpenProfileFromMem(decoded.icc_profile_buf, decoded.icc_profile_len);
    if (!input)
        return;
    // The rows are already blue-green-red by now, so a profile for CMYK or grey data would not
    // describe them.
    if (cmsGetColorSpace(input) == cmsSigRgbData)
    {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform =
            srgb ? cmsCreateTransform(input, TYPE_BGR_8, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, 0) : nullptr;
        if (transform)
        {
            // Each row is transformed in place, which works because input and output share one
            // pixel format. Going by rows keeps the padding at the end of each row out of the
            // transform.
            for (int y = 0; y < out.height; ++y)
                cmsDoTransform(transform, out.Row(y), out.Row(y), static_cast<cmsUInt32Number>(out.width));
            cmsDeleteTransform(transform);
        }
        if (srgb)
            cmsCloseProfile(srgb);
    }
    cmsCloseProfile(input);
}

// Checks the decoded planes and then takes one of two ways: grey of 1, 4 or 8 bits becomes a
// palette picture of the same depth, and the rest becomes 24-bit. Component 0 sets the size, and
// other components are fitted to its grid. The target is not touched until these checks have
// passed.
NImageFileResult BuildPicture(const opj_image_t& decoded, NImage& out)
{
    const uint32_t count = decoded.numcomps;
    if (count == 0 || count > kMaxComponents || !decoded.comps)
        return kImageFileImageDecodeFailed;
    for (uint32_t i = 0; i < count; ++i)
        if (!decoded.comps[i].data || decoded.comps[i].w == 0 || decoded.comps[i].h == 0)
            return kImageFileImageDecodeFailed;
    const opj_image_comp_t& base = decoded.comps[0];
    const uint32_t width = base.w, height = base.h;
    if (!FitsDecodeLimits(width, height, 24))
        return kImageFileFormatSubfeatureNotSupported;

    // A codestream says nothing of its colours: three components with subsampled chroma are
    // luma and chroma, as other readers take them.
    OPJ_COLOR_SPACE space = decoded.color_space;
    if (count == 3 && (space == OPJ_CLRSPC_UNSPECIFIED || space == OPJ_CLRSPC_UNKNOWN) && base.dx == base.dy &&
        decoded.comps[1].dx != 1)
        space = OPJ_CLRSPC_SYCC;
    // With one or two components, or a declared grey space, only component 0 is shown; a second
    // component is ignored.
    const bool colour = count >= 3 && space != OPJ_CLRSPC_GRAY;
    const uint32_t precision = base.prec;
    // Grey of other precisions, such as 2, 12 or 16 bits, has no palette form here and goes the
    // 24-bit way, scaled to 8 bits by SampleScale.
    const bool indexed = !colour && (precision == 1 || precision == 4 || precision == 8);
    if (indexed)
    {
        const int entries = 1 << precision;
        BYTE palette[256 * 3] = {};
        // Spreads the grey steps evenly over 0 to 255: the step is 255 for 1 bit, 17 for 4 bits
        // and 1 for 8 bits.
        for (int i = 0; i < entries; ++i)
            palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<BYTE>(i * (255 / (entries - 1)));
        if (!out.Create(static_cast<int>(width), static_cast<int>(height), static_cast<int>(precision), 0, palette))
            return kImageFileImageCreationFailed;
        const int64_t offset = base.sgnd ? int64_t(1) << (precision - 1) : 0;
        const int64_t max = entries - 1;
        for (uint32_t y = 0; y < height; ++y)
        {
            const OPJ_INT32* samples = base.data + size_t(y) * width;
            // The decoder's first row is the top one, while the picture stores its bottom row
            // first.
            BYTE* row = out.Row(static_cast<int>(height - 1 - y));
            if (precision == 8)
                for (uint32_t x = 0; x < width; ++x)
                    row[x] = static_cast<BYTE>(std::clamp<int64_t>(samples[x] + offset, 0, max));
            else
            {
                // Pixels are merged into their byte with OR, so the row must start as zeros.
                std::memset(row, 0, out.stride);
                const uint32_t perByte = 8 / precision;
                for (uint32_t x = 0; x < width; ++x)
                {
                    const auto v = static_cast<BYTE>(std::clamp<int64_t>(samples[x] + offset, 0, max));
                    // The leftmost pixel takes the highest bits. At 4 bits, pixel 0 is shifted by
                    // 4 and pixel 1 by 0; at 1 bit, pixel 2 is shifted by 5.
                    row[x / perByte] |= static_cast<BYTE>(v << (precision * (perByte - 1 - x % perByte)));
                }
            }
        }
        return kImageFileNoError;
    }

    if (!out.Create(static_cast<int>(width), static_cast<int>(height), 24, 0))
        return kImageFileImageCreationFailed;
    std::vector<ComponentMap> maps;
    // CMYK uses a fourth component when there is one. Otherwise components after the third, such
    // as alpha, are left out.
    const uint32_t used = colour ? std::min<uint32_t>(count, space == OPJ_CLRSPC_CMYK ? 4 : 3) : 1;
    for (uint32_t i = 0; i < used; ++i)
        maps.emplace_back(base, decoded.comps[i], width);
    std::vector<BYTE> planes(size_t(width) * 4);
    BYTE* p[4] = {planes.data(), planes.data() + width, planes.data() + 2 * size_t(width),
                  planes.data() + 3 * size_t(width)};
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t i = 0; i < used; ++i)
            maps[i].Row(base, y, p[i]);
        BYTE* row = out.Row(static_cast<int>(height - 1 - y));
        if (colour)
            CombineRow(space, p[0], p[1], p[2], used > 3 ? p[3] : nullptr, width, row);
        else
            CombineRow(OPJ_CLRSPC_SRGB, p[0], p[0], p[0], nullptr, width, row);
    }
    if (colour)
        ApplyIccProfile(decoded, out);
    return kImageFileNoError;
}
} // namespace

// A raw codestream goes straight to ReadSiz. In a JP2 file the boxes are walked in order, others
// are stepped over, and the first codestream box decides the result. A palette counts only if its
// header box comes before that codestream.
bool ReadJp2HeaderFacts(const BYTE* data, size_t size, Jp2HeaderFacts& facts)
{
    facts = {};
    if (!data || size < 8)
        return false;
    if (Be16(data) == 0xFF4F)
        return ReadSiz(data, size, facts, 0);
    uint32_t paletteColumns = 0;
    size_t offset = 0;
    Box box;
    while (NextBox(data, size, offset, box))
    {
        if (box.type == BoxType("jp2h"))
        {
            size_t inner = box.payload;
            Box child;
            while (NextBox(data, box.end, inner, child))
            {
                if (child.type == BoxType("pclr") && child.end - child.payload >= 3)
                    paletteColumns = data[child.payload + 2];
                inner = child.end;
            }
        }
        else if (box.type == BoxType("jp2c"))
            return ReadSiz(data + box.payload, box.end - box.payload, facts, paletteColumns);
        offset = box.end;
    }
    return false;
}

// Does no work: the thread count is chosen for each codec in SetThreads.
bool InitJasPer()
{
    return true;
}

bool CleanupJasPer()
{
    return true;
}

NImageFileType NImageFileJP2::GetFileType() const
{
    return kFileTypeJP2;
}

NImageFileResult NImageFileJP2::SaveFrom(const WCHAR* path, NImageFile* source)
{
    return SaveFromSource(path, source);
}

NImageFileResult NImageFileJP2::Load(const WCHAR* path, bool, bool, NImage* target)
{
    fileName = path ? path : u"";
    std::vector<BYTE> bytes;
    // The content test goes along with the path, and whatever result the reader gives for a
    // failure is passed on unchanged.
    if (const NImageFileResult read = ReadImageFileBytes(path, IsJp2Data, bytes); read != kImageFileNoError)
        return read;
    return LoadFromMemory(bytes.data(), bytes.size(), target);
}

// Does the whole load for Load as well, and tests the signature itself because it can be called
// directly. The target stays as it was unless the decode succeeds, since BuildPicture runs last.
NImageFileResult NImageFileJP2::LoadFromMemory(const BYTE* data, size_t size, NImage* target)
{
    if (!data || !IsJp2Data(data, 0, size))
        return kImageFileFormatWrongId;
    NImage& out = target ? *target : image;
    bytesRead = size;

    Jp2HeaderFacts facts;
    if (!ReadJp2HeaderFacts(data, size, facts))
        return kImageFileImageDecodeFailed;
    if (const NImageFileResult refused = CheckFacts(facts))
        return refused;

    // A raw codestream starts with the marker byte 0xFF, whereas a JP2 file starts with the length
    // of its signature box. The library needs to be told which of the two it gets.
    const bool codestream = data[0] == 0xFF;
    Codec codec(opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
    if (!codec)
        return kImageFileFormatInitialization;
    opj_set_info_handler(codec.get(), QuietMessage, nullptr);
    opj_set_warning_handler(codec.get(), QuietMessage, nullptr);
    opj_set_error_handler(codec.get(), LogError, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return kImageFileFormatInitialization;
    // The threads have to be set after the decoder's set-up and before the header is read.
    SetThreads(codec.get());

    MemoryReader reader(data, size);
    Stream stream(reader.Open());
    if (!stream)
        return kImageFileMemoryAllocationFailed;
    opj_image_t* header = nullptr;
    const bool headerRead = opj_read_header(stream.get(), codec.get(), &header);
    // Takes ownership before the result is tested, so a header image handed back by a failed read
    // is still released.
    Image decoded(header);
    if (!headerRead || !decoded)
        return kImageFileImageDecodeFailed;
    // The header as the library read it, checked again: a JP2 header box may disagree with the SIZ.
    Jp2HeaderFacts read = facts;
    // Keeps the larger of the two component counts and carries over the tile and size figures from
    // the first reading.
    read.components = std::max(facts.components, decoded->numcomps);
    if (const NImageFileResult refused = CheckFacts(read))
        return refused;
    if (!opj_decode(codec.get(), stream.get(), decoded.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return kImageFileImageDecodeFailed;

    const NImageFileResult result = BuildPicture(*decoded, out);
    if (result == kImageFileNoError)
    {
        originalWidth = out.width;
        originalHeight = out.height;
    }
    return result;
}

// Encodes the picture as three 8-bit components without subsampling, whatever its own depth. The
// output is built in memory first, so a failed encode does not touch the file at the path.
NImageFileResult NImageFileJP2::Save(const WCHAR* path, NImage* picture, NImageMetadata*)
{
    NImage& source = picture ? *picture : image;
    if (!source.valid || !source.pixels || source.width < 1 || source.height < 1)
        return kImageFileImageNotValid;
    if (!FitsDecodeLimits(source.width, source.height, 24))
        return kImageFileImageEncodeFailed;
    const auto width = static_cast<uint32_t>(source.width);
    const auto height = static_cast<uint32_t>(source.height);

    opj_image_cmptparm_t parts[3];
    std::memset(parts, 0, sizeof parts);
    for (opj_image_cmptparm_t& part : parts)
    {
        part.dx = part.dy = 1;
        part.w = width;
        part.h = height;
        part.prec = 8;
        part.sgnd = 0;
    }
    Image encoded(opj_image_create(3, parts, OPJ_CLRSPC_SRGB));
    if (!encoded)
        return kImageFileImageCreationFailed;
    // The component sizes alone do not set the picture's area on the reference grid; the encoder
    // takes it from these four values.
    encoded->x0 = encoded->y0 = 0;
    encoded->x1 = width;
    encoded->y1 = height;
    for (uint32_t y = 0; y < height; ++y)
    {
        // 24-bit rows are read in place; other depths are converted a row at a time.
        std::unique_ptr<BYTE[]> converted;
        const BYTE* row = source.Row(static_cast<int>(height - 1 - y));
        if (source.bitCount != 24)
        {
            // CopyRowAs hands over an array that the caller must free. The holder is declared
            // inside the loop, so one converted row exists at a time.
            converted.reset(source.CopyRowAs(24, static_cast<int>(height - 1 - y)));
            row = converted.get();
        }
        if (!row)
            return kImageFileMemoryAllocationFailed;
        const size_t at = size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x)
        {
            // The picture stores blue, green, red, while the components are in the order red,
            // green, blue.
            encoded->comps[0].data[at + x] = row[3 * x + 2];
            encoded->comps[1].data[at + x] = row[3 * x + 1];
            encoded->comps[2].data[at + x] = row[3 * x];
        }
    }

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    // Makes the encoder share out its bytes by the rate in tcp_rates, with one quality layer.
    parameters.cp_disto_alloc = 1;
    // Turns red, green and blue into a luma and two chroma planes before coding, which requires
    // three components of equal size.
    parameters.tcp_mct = 1;
    // The rate is the compressed size as a fraction of the raw size; the library takes the ratio.
    const bool lossless = saveOptions.jp2Lossless != 0 || saveOptions.jp2Rate <= 0 || saveOptions.jp2Rate >= 1000;
    // jp2Rate counts thousandths of the raw size: 100 gives 1000 / 100 = 10, so ten to one. A
    // ratio of 0 sets no limit and keeps everything.
    parameters.tcp_rates[0] = lossless ? 0.0f : 1000.0f / static_cast<float>(saveOptions.jp2Rate);
    // Lossless coding needs the reversible wavelet (0); the irreversible one (1) rounds and suits
    // only the lossy case.
    parameters.irreversible = lossless ? 0 : 1;
    // Each resolution level halves the picture: a small picture has fewer than the default six.
    int levels = 1;
    // For a shorter side of 20 the shifts give 10, 5, 2, 1 and then 0, so the loop stops at 5. A
    // side of 32 or more keeps the default, and a side of 1 gets a single level.
    while (levels < parameters.numresolution && (std::min(width, height) >> levels) > 0)
        ++levels;
    parameters.numresolution = levels;

    Codec codec(opj_create_compress(OPJ_CODEC_JP2));
    if (!codec)
        return kImageFileImageEncodeFailed;
    opj_set_info_handler(codec.get(), QuietMessage, nullptr);
    opj_set_warning_handler(codec.get(), QuietMessage, nullptr);
    opj_set_error_handler(codec.get(), QuietMessage, nullptr);
    if (!opj_setup_encoder(codec.get(), &parameters, encoded.get()))
        return kImageFileImageEncodeFailed;
    SetThreads(codec.get());
    MemoryWriter writer;
    Stream stream(writer.Open());
    if (!stream)
        return kImageFileMemoryAllocationFailed;
    // The three calls must run in this order, and the chain stops at the first that fails. The
    // writer's own flag is asked last.
    if (!opj_start_compress(codec.get(), encoded.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get()) || writer.Failed())
        return kImageFileImageEncodeFailed;
    // The stream still points at the writer, so it is released before the collected bytes are
    // handed on.
    stream.reset();
    // A null or empty path is noticed only here, after the encoding, and gives the same result as
    // a failed write.
    if (!path || !*path || !NFile::SaveFileSafely(path, writer.Bytes().data(), writer.Bytes().size()))
        return kImageFileFailedOpenWrite;
    return kImageFileNoError;
}
