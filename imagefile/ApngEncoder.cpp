/*
 * Writes a sequence of full-canvas frames as a PNG or, for two or more frames, an animated PNG.
 * WriteApng opens the file, has an Encoder check the frames and allocate its buffers, then write
 * the chunks, and commits at the end. Each later frame is stored as a rectangle of differences,
 * picked by trial compression from up to six pairings of disposal and blending. A frame's disposal
 * depends on the frame after it, so writing runs one frame behind compressing: the compressed
 * buffer, region and blending of one frame wait until the next has been measured.
 */
#include "imagefile/ApngEncoder.h"

#include "base/NCrc32.h"
#include "base/NFile.h"
#include "base/ProgressOverlay.h"
#include "imagefile/ApngProgress.h"
#include "imagefile/ApngReader.h"
#include "imagefile/ApngWriter.h"
#include "imagefile/NImageFilePNG.h"
#include "platform/kernel/WFormat.h"

#include <zlib.h>
#include <zopfli/zopfli.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{
// Limits the image bytes per chunk. An fdAT chunk adds its 4-byte sequence number on top, so its
// data can reach 32772 bytes.
constexpr size_t kMaxChunkData = 32768;

// Keeps the low 16 bits of the value, so a caller must bring larger numbers into range first.
void PutBigEndian16(BYTE* p, uint32_t value)
{
    p[0] = BYTE(value >> 8);
    p[1] = BYTE(value);
}

// The cost of a filtered byte: its distance from 0 as a signed value.
inline uint32_t Cost(BYTE v)
{
    // For example, 3 costs 3, 254 stands for -2 and costs 2, and 128 costs the maximum of 128.
    return v < 128 ? v : 256u - v;
}

// Predicts a byte from its left (a), upper (b) and upper-left (c) neighbours by taking the one
// nearest to a + b - c. The order of the tests settles ties and must match what PNG decoders do,
// or the image decodes wrongly. With a = 10, b = 20, c = 12 the estimate is 18, the distances are
// 8, 2 and 6, and b wins.
inline BYTE Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return BYTE(a);
    if (pb <= pc)
        return BYTE(b);
    return BYTE(c);
}

// The transparent colour of the animation, from frame 0.
struct TransparentColor
{
    // While this is false the value bytes mean nothing, and neither blending over nor clearing to
    // background is tried.
    bool exists = false;
    BYTE value[3] = {0, 0, 0};
};

TransparentColor TransparentColorOf(const ApngSourceFrame& first)
{
    TransparentColor color;
    switch (first.colorType)
    {
    // PNG stores the transparent grey or RGB samples as 16-bit big-endian numbers. With 8-bit
    // pixels the low byte of each pair is the one to compare, hence the odd indexes.
    case 0:
        if (first.transparencySize > 0)
        {
            color.exists = true;
            color.value[0] = first.transparency[1];
        }
        break;
    case 2:
        if (first.transparencySize > 0)
        {
            color.exists = true;
            color.value[0] = first.transparency[1];
            color.value[1] = first.transparency[3];
            color.value[2] = first.transparency[5];
        }
        break;
    case 3:
        // Takes the first palette entry that is fully transparent. Alphas of 255, 128, 0, 0 give
        // index 2; a palette with merely translucent entries gives no transparent colour.
        for (int i = 0; i < first.transparencySize && i < 256; ++i)
        {
            if (first.transparency[i] == 0)
            {
                color.exists = true;
                color.value[0] = BYTE(i);
                break;
            }
        }
        break;
    default:
        // The remaining colour types carry alpha in the pixel, so all-zero bytes already are a
        // transparent pixel and the default value serves.
        color.exists = true;
        break;
    }
    return color;
}

// A rectangle in canvas pixels, used both to place a frame and to say which part its disposal
// clears.
struct Region
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// A deflate stream that ends itself.
struct Deflater
{
    Deflater() = default;
    // Copying is barred because two objects would end the same zlib state.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater()
    {
        // Without a successful Init there is no zlib state to release.
        if (ready)
            deflateEnd(&stream);
    }
    bool Init(int level, int strategy)
    {
        ready = deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy) == Z_OK;
        return ready;
    }

    z_stream stream = {};
    bool ready = false;
};

// Holds everything one output file needs. Prepare must succeed before Write, which relies on its
// buffers and measuring streams; Write is meant for a single run, as the sequence number is not
// reset.
class Encoder
{
public:
    // Frames and path are kept by reference and pointer, so both must outlive the encoder.
    Encoder(std::vector<ApngSourceFrame>& frames, int method, int iterations, ProgressOverlay* overlay,
            const WCHAR* path)
        : frames_(frames), method_(method), iterations_(iterations), overlay_(overlay), path_(path)
    {
    }

    // False when the memory or the measuring streams cannot be had.
    bool Prepare();
    // False when a write fails.
    bool Write(NFile& out, const std::vector<BYTE>& exif);

private:
    bool WriteChunk(const char* type, const BYTE* data, size_t size);
    bool WriteFrameControl(const Region& region, const ApngSourceFrame& frame, int disposal, int blending);
    bool WriteImageData(bool first);
    void FilterRow(const BYTE* row, const BYTE* previous, size_t length, bool measuring, BYTE*& out);
    void Measure(int index, const ApngSourceFrame* source, const Region& rect);
    void ChangedRect(const ApngSourceFrame& a, const ApngSourceFrame& b, ApngSourceFrame& over, int disposal);
    void FillRegion(ApngSourceFrame& frame, const Region& region) const;
    bool Compress(const ApngCandidate& candidate);

    std::vector<ApngSourceFrame>& frames_;
    // The value 2 adds a Zopfli attempt after zlib; other values use zlib alone.
    int method_;
    int iterations_;
    ProgressOverlay* overlay_;
    const WCHAR* path_;
    NFile* out_ = nullptr;

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t bpp_ = 0;
    size_t rowSize_ = 0;
    // Size of the whole canvas once filtered, with one filter byte per row. No smaller region can
    // exceed it, so it also serves as the bound for filtered_ and for shrinking the zlib window.
    uint32_t imageDataSize_ = 0;
    size_t bufferSize_ = 0;
    TransparentColor transparent_;
    // One counter shared by fcTL and fdAT chunks, which must be numbered without gaps in file
    // order. IDAT takes no number.
    uint32_t sequence_ = 0;

    // Indexed by 2 * disposal + blending: 0 and 1 leave the old frame in place, 2 and 3 clear its
    // region, 4 and 5 restore what was there before it. Odd entries blend over, even ones replace.
    ApngCandidate candidates_[6];
    Deflater measure_[2];
    std::vector<BYTE> measureOut_[2];
    // One candidate row per PNG filter type, each with its type number in front.
    std::vector<BYTE> rowBuffers_[5];
    std::vector<BYTE> filtered_;
    std::vector<BYTE> compressed_;
    size_t compressedSize_ = 0;
    ApngSourceFrame background_;
    // One overlay image per disposal, kept apart because the candidates point into them until the
    // winner is compressed.
    ApngSourceFrame over_[3];
    // The canvas as it was before the current frame was drawn, which is what disposal 2 returns
    // to.
    ApngSourceFrame restore_;
};

bool Encoder::Prepare()
{
    const ApngSourceFrame& first = frames_[0];
    width_ = first.width;
    height_ = first.height;
    bpp_ = first.bytesPerPixel;
    rowSize_ = size_t(width_) * bpp_;
    const uint64_t dataSize = uint64_t(rowSize_ + 1) * height_;
    // Adds the worst-case growth of a deflate stream, so output never runs out of room. A 100 by
    // 50 image with 4 bytes per pixel has 401 * 50 = 20050 filtered bytes and gets 20050 + 2507 +
    // 314 + 11 = 22882.
    const uint64_t bufferSize = dataSize + (dataSize + 7) / 8 + (dataSize + 63) / 64 + 11;
    // The upper limit keeps the later casts to zlib's 32-bit counts and to imageDataSize_
    // lossless.
    if (width_ == 0 || height_ == 0 || bpp_ == 0 || bpp_ > 4 || bufferSize > UINT32_MAX)
        return false;
    imageDataSize_ = static_cast<uint32_t>(dataSize);
    bufferSize_ = static_cast<size_t>(bufferSize);
    transparent_ = TransparentColorOf(first);
    for (ApngSourceFrame& frame : frames_)
    {
        // Later loops walk all frames with frame 0's dimensions and do no checks of their own, so
        // a frame of another size has to be refused here.
        if (frame.width != width_ || frame.height != height_ || frame.pixels.size() != rowSize_ * height_ ||
            frame.rows.size() != height_)
            return false;
    }
    try
    {
        for (int k = 0; k < 2; ++k)
            measureOut_[k].resize(bufferSize_);
        for (int k = 0; k < 5; ++k)
        {
            rowBuffers_[k].assign(rowSize_ + 1, 0);
            // The filter type byte is set once and stays, since FilterRow writes from index 1 on.
            // A finished buffer can then be emitted as it is.
            rowBuffers_[k][0] = BYTE(k);
        }
        filtered_.resize(imageDataSize_);
        compressed_.resize(bufferSize_);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // A still image has no next frame to compare with and does without these canvases.
    if (frames_.size() > 1)
    {
        if (!background_.Init(width_, height_, bpp_, first.colorType) ||
            !over_[0].Init(width_, height_, bpp_, first.colorType) ||
            !over_[1].Init(width_, height_, bpp_, first.colorType) ||
            !over_[2].Init(width_, height_, bpp_, first.colorType) ||
            !restore_.Init(width_, height_, bpp_, first.colorType))
            return false;
    }
    // A fast level is enough here because the streams only rank candidates. The first takes
    // unfiltered rows, the second filtered ones.
    return measure_[0].Init(2, Z_DEFAULT_STRATEGY) && measure_[1].Init(2, Z_FILTERED);
}

bool Encoder::WriteChunk(const char* type, const BYTE* data, size_t size)
{
    BYTE head[8];
    PutBigEndian32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    // The checksum covers the type and the data but not the length, as PNG requires.
    uint32_t crc = Crc32Update(head + 4, 4, 0);
    if (size)
        crc = Crc32Update(data, size, crc);
    BYTE tail[4];
    PutBigEndian32(tail, crc);
    return out_->Write(head, 8) && (size == 0 || out_->Write(data, static_cast<DWORD>(size))) &&
           out_->Write(tail, 4);
}

bool Encoder::WriteFrameControl(const Region& region, const ApngSourceFrame& frame, int disposal,
                                int blending)
{
    uint32_t numerator = frame.delayNumerator;
    uint32_t denominator = frame.delayDenominator;
    // The delay fields are 16 bits wide, so larger values go through AddApngDelays with a zero
    // delay before they are stored.
    if (numerator > 0xFFFF || denominator > 0xFFFF)
        AddApngDelays(numerator, denominator, 0, 1);
    BYTE data[26];
    PutBigEndian32(data, sequence_++);
    PutBigEndian32(data + 4, region.width);
    PutBigEndian32(data + 8, region.height);
    PutBigEndian32(data + 12, region.x);
    PutBigEndian32(data + 16, region.y);
    PutBigEndian16(data + 20, numerator);
    PutBigEndian16(data + 22, denominator);
    data[24] = BYTE(disposal);
    data[25] = BYTE(blending);
    return WriteChunk("fcTL", data, sizeof data);
}

// Writes what Compress last left in compressed_, so it must run before the next Compress. The
// first frame goes into IDAT, which plain PNG readers also show; later ones go into fdAT.
bool Encoder::WriteImageData(bool first)
{
    ShrinkZlibWindow(compressed_.data(), compressedSize_, imageDataSize_);
    std::vector<BYTE> piece;
    size_t offset = 0;
    do
    {
        // A 70000-byte stream is cut into pieces of 32768, 32768 and 4464 bytes.
        const size_t size = std::min(kMaxChunkData, compressedSize_ - offset);
        if (first)
        {
            if (!WriteChunk("IDAT", compressed_.data() + offset, size))
                return false;
        }
        else
        {
            piece.resize(size + 4);
            PutBigEndian32(piece.data(), sequence_++);
            std::memcpy(piece.data() + 4, compressed_.data() + offset, size);
            if (!WriteChunk("fdAT", piece.data(), piece.size()))
                return false;
        }
        offset += size;
    } while (offset < compressedSize_);
    return true;
}

// Chooses the row's filter by the smallest cost, abandoning a filter as soon as it passes the best;
// ties keep the earlier filter in the order None, Sub, Up, Average, Paeth.
void Encoder::FilterRow(const BYTE* row, const BYTE* previous, size_t length, bool measuring, BYTE*& out)
{
    // Filters work on the byte one whole pixel to the left, so the first bpp bytes of a row have
    // no left neighbour and get their own loop.
    const size_t bpp = bpp_;
    BYTE* none = rowBuffers_[0].data() + 1;
    std::memcpy(none, row, length);
    uint32_t best = 0;
    // With bpp 1, the row 10, 12, 14 costs 36 unfiltered. Sub turns it into 10, 2, 2 at a cost of
    // 14 and takes the lead.
    for (size_t i = 0; i < length; ++i)
        best += Cost(row[i]);
    int chosen = 0;

    BYTE* sub = rowBuffers_[1].data() + 1;
    uint32_t sum = 0;
    size_t i = 0;
    for (; i < bpp && i < length; ++i)
    {
        sub[i] = row[i];
        sum += Cost(sub[i]);
    }
    for (; i < length && sum <= best; ++i)
    {
        sub[i] = BYTE(row[i] - row[i - bpp]);
        sum += Cost(sub[i]);
    }
    // Reaching the end matters as well as the sum: an abandoned buffer is only partly filled and
    // must not be chosen.
    if (i == length && sum < best)
    {
        best = sum;
        chosen = 1;
    }

    // The top row of a region has nothing above it, so just None and Sub compete there.
    if (previous)
    {
        BYTE* up = rowBuffers_[2].data() + 1;
        sum = 0;
        for (i = 0; i < length && sum <= best; ++i)
        {
            up[i] = BYTE(row[i] - previous[i]);
            sum += Cost(up[i]);
        }
        if (i == length && sum < best)
        {
            best = sum;
            chosen = 2;
        }

        BYTE* average = rowBuffers_[3].data() + 1;
        sum = 0;
        for (i = 0; i < bpp && i < length; ++i)
        {
            average[i] = BYTE(row[i] - previous[i] / 2);
            sum += Cost(average[i]);
        }
        for (; i < length && sum <= best; ++i)
        {
            average[i] = BYTE(row[i] - (row[i - bpp] + previous[i]) / 2);
            sum += Cost(average[i]);
        }
        if (i == length && sum < best)
        {
            best = sum;
            chosen = 3;
        }

        BYTE* paeth = rowBuffers_[4].data() + 1;
        sum = 0;
        for (i = 0; i < bpp && i < length; ++i)
        {
            // With no left neighbours the Paeth prediction comes down to the byte above.
            paeth[i] = BYTE(row[i] - previous[i]);
            sum += Cost(paeth[i]);
        }
        for (; i < length && sum <= best; ++i)
        {
            paeth[i] = BYTE(row[i] - Paeth(row[i - bpp], previous[i], previous[i - bpp]));
            sum += Cost(paeth[i]);
        }
        if (i == length && sum < best)
        {
            best = sum;
            chosen = 4;
        }
    }

    if (measuring)
    {
        // The first stream gets the plain row whatever was chosen, so one pass yields both totals
        // for Measure.
        measure_[0].stream.next_in = rowBuffers_[0].data();
        measure_[0].stream.avail_in = static_cast<uInt>(length + 1);
        deflate(&measure_[0].stream, Z_NO_FLUSH);
        measure_[1].stream.next_in = rowBuffers_[chosen].data();
        measure_[1].stream.avail_in = static_cast<uInt>(length + 1);
        deflate(&measure_[1].stream, Z_NO_FLUSH);
    }
    else
    {
        std::memcpy(out, rowBuffers_[chosen].data(), length + 1);
        out += length + 1;
    }
}

// Compresses one rectangle both with and without filters and records the smaller size under the
// given index. The source is kept as a pointer, so its pixels must stay unchanged until Compress
// has used the candidate.
void Encoder::Measure(int index, const ApngSourceFrame* source, const Region& rect)
{
    for (int k = 0; k < 2; ++k)
    {
        measure_[k].stream.next_out = measureOut_[k].data();
        measure_[k].stream.avail_out = static_cast<uInt>(bufferSize_);
    }
    const size_t length = size_t(rect.width) * bpp_;
    BYTE* unused = nullptr;
    for (uint32_t j = 0; j < rect.height; ++j)
    {
        const BYTE* row = source->rows[rect.y + j] + size_t(rect.x) * bpp_;
        // Filtering starts afresh at the top of the rectangle, because a decoder treats each
        // frame's data as an image of its own.
        const BYTE* previous = j > 0 ? source->rows[rect.y + j - 1] + size_t(rect.x) * bpp_ : nullptr;
        FilterRow(row, previous, length, true, unused);
    }
    uLong totals[2];
    for (int k = 0; k < 2; ++k)
    {
        deflate(&measure_[k].stream, Z_FINISH);
        // The total must be read before deflateReset sets it back to zero. The reset leaves the
        // stream ready for the next candidate.
        totals[k] = measure_[k].stream.total_out;
        deflateReset(&measure_[k].stream);
    }
    ApngCandidate& candidate = candidates_[index];
    candidate.source = source;
    candidate.x = rect.x;
    candidate.y = rect.y;
    candidate.width = rect.width;
    candidate.height = rect.height;
    candidate.valid = 1;
    candidate.size = static_cast<uint32_t>(std::min(totals[0], totals[1]));
    // A tie goes to filtering. Compress reads this flag to repeat the same choice.
    candidate.filters = totals[1] <= totals[0] ? 1 : 0;
}

// Finds the smallest rectangle that turns canvas a into frame b, and fills over with b's changed
// pixels on a transparent ground. The replacing candidate is measured in any case, the overlay one
// only if blending it gives exactly b.
void Encoder::ChangedRect(const ApngSourceFrame& a, const ApngSourceFrame& b, ApngSourceFrame& over,
                          int disposal)
{
    bool overPossible = transparent_.exists;
    const bool palette = frames_[0].colorType == 3;
    const BYTE* alphas = frames_[0].transparency;
    const int alphaCount = frames_[0].transparencySize;
    uint32_t left = width_;
    uint32_t top = height_;
    uint32_t right = 0;
    uint32_t bottom = 0;
    bool any = false;
    const BYTE* tc = transparent_.value;
    for (uint32_t y = 0; y < height_; ++y)
    {
        const BYTE* pa = a.rows[y];
        const BYTE* pb = b.rows[y];
        BYTE* po = over.rows[y];
        for (uint32_t x = 0; x < width_; ++x, pa += bpp_, pb += bpp_, po += bpp_)
        {
            bool changed;
            switch (bpp_)
            {
            case 1:
                changed = pa[0] != pb[0];
                // Drawing over cannot show a transparent or translucent entry in place of the old pixel.
                if (changed && (pb[0] == tc[0] || (palette && pb[0] < alphaCount && alphas[pb[0]] != 255)))
                    overPossible = false;
                po[0] = changed ? pb[0] : tc[0];
                break;
            case 2:
                // Two fully transparent pixels look alike whatever their other samples hold, so
                // they count as unchanged. The four-byte case does the same.
                changed = !(pa[0] == pb[0] && pa[1] == pb[1]) && !(pa[1] == 0 && pb[1] == 0);
                // A changed pixel must be opaque to replace the old one when blended; otherwise
                // the old pixel would show through.
                if (changed && pb[1] != 255)
                    overPossible = false;
                po[0] = changed ? pb[0] : 0;
                po[1] = changed ? pb[1] : 0;
                break;
            case 3:
                changed = pa[0] != pb[0] || pa[1] != pb[1] || pa[2] != pb[2];
                if (changed && pb[0] == tc[0] && pb[1] == tc[1] && pb[2] == tc[2])
                    overPossible = false;
                std::memcpy(po, changed ? pb : tc, 3);
                break;
            default:
                changed = std::memcmp(pa, pb, 4) != 0 && !(pa[3] == 0 && pb[3] == 0);
                if (changed && pb[3] != 255)
                    overPossible = false;
                if (changed)
                    std::memcpy(po, pb, 4);
                else
                    std::memset(po, 0, 4);
                break;
            }
            if (changed)
            {
                any = true;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    Region rect;
    // Changes at (3, 2) and (7, 5) give x 3, y 2, width 5, height 4. Identical frames still need a
    // 1 by 1 rectangle, as a frame may not be empty.
    if (any)
        rect = Region{left, top, right - left + 1, bottom - top + 1};
    else
        rect = Region{0, 0, 1, 1};
    Measure(2 * disposal, &b, rect);
    if (overPossible)
        Measure(2 * disposal + 1, &over, rect);
}

void Encoder::FillRegion(ApngSourceFrame& frame, const Region& region) const
{
    for (uint32_t j = 0; j < region.height; ++j)
    {
        BYTE* p = frame.rows[region.y + j] + size_t(region.x) * bpp_;
        // Three-byte pixels may have three different samples. For the other sizes one repeated
        // byte will do: the grey or index value, or zero where the pixel has alpha.
        if (bpp_ == 3)
        {
            for (uint32_t i = 0; i < region.width; ++i, p += 3)
                std::memcpy(p, transparent_.value, 3);
        }
        else
            std::memset(p, transparent_.value[0], size_t(region.width) * bpp_);
    }
}

// Builds the filtered rows of the chosen candidate again, as measuring did not keep them, and
// leaves the smallest stream in compressed_.
bool Encoder::Compress(const ApngCandidate& candidate)
{
    const size_t length = size_t(candidate.width) * bpp_;
    BYTE* out = filtered_.data();
    for (uint32_t j = 0; j < candidate.height; ++j)
    {
        const BYTE* row = candidate.source->rows[candidate.y + j] + size_t(candidate.x) * bpp_;
        if (candidate.filters)
        {
            const BYTE* previous =
                j > 0 ? candidate.source->rows[candidate.y + j - 1] + size_t(candidate.x) * bpp_ : nullptr;
            FilterRow(row, previous, length, false, out);
        }
        else
        {
            *out++ = 0;
            std::memcpy(out, row, length);
            out += length;
        }
    }
    const size_t rowsSize = static_cast<size_t>(out - filtered_.data());
    // zlib at its strongest level with each strategy that can win (noisy photographs often go
    // best as Huffman codes alone); the smallest stream stays.
    compressedSize_ = 0;
    std::vector<BYTE> trial(bufferSize_);
    for (int strategy : {candidate.filters ? Z_FILTERED : Z_DEFAULT_STRATEGY, Z_HUFFMAN_ONLY, Z_RLE})
    {
        Deflater final;
        if (!final.Init(9, strategy))
            return false;
        final.stream.next_in = filtered_.data();
        final.stream.avail_in = static_cast<uInt>(rowsSize);
        final.stream.next_out = trial.data();
        final.stream.avail_out = static_cast<uInt>(bufferSize_);
        // Anything but a finished stream is a failure, since a truncated one could not be decoded.
        if (deflate(&final.stream, Z_FINISH) != Z_STREAM_END)
            return false;
        if (compressedSize_ == 0 || final.stream.total_out < compressedSize_)
        {
            compressedSize_ = final.stream.total_out;
            std::memcpy(compressed_.data(), trial.data(), compressedSize_);
        }
    }
    if (method_ == 2)
    {
        ZopfliOptions options;
        ZopfliInitOptions(&options);
        // Zopfli gets at least one iteration, even when zero or a negative number was asked for.
        options.numiterations = iterations_ > 0 ? iterations_ : 1;
        unsigned char* result = nullptr;
        size_t resultSize = 0;
        ZopfliCompress(&options, ZOPFLI_FORMAT_ZLIB, filtered_.data(), rowsSize, &result, &resultSize);
        // Zopfli's stream replaces zlib's only when smaller; zlib's bound always holds.
        if (result && resultSize < compressedSize_)
        {
            std::memcpy(compressed_.data(), result, resultSize);
            compressedSize_ = resultSize;
        }
        // Zopfli allocates its result with malloc, so the caller frees it; a null pointer is
        // harmless here.
        std::free(result);
    }
    return true;
}

bool Encoder::Write(NFile& out, const std::vector<BYTE>& exif)
{
    out_ = &out;
    const ApngSourceFrame& first = frames_[0];
    const size_t count = frames_.size();
    BYTE header[13];
    PutBigEndian32(header, width_);
    PutBigEndian32(header + 4, height_);
    // Eight bits per sample, then the colour type. The three zeros select the standard compression
    // and filter methods and no interlacing.
    header[8] = 8;
    header[9] = BYTE(first.colorType);
    header[10] = header[11] = header[12] = 0;
    if (!out.Write(kPngSignature, sizeof kPngSignature) || !WriteChunk("IHDR", header, sizeof header))
        return false;
    if (count >= 2)
    {
        BYTE control[8];
        PutBigEndian32(control, static_cast<uint32_t>(count));
        // A play count of zero makes the animation loop without end.
        PutBigEndian32(control + 4, 0);
        if (!WriteChunk("acTL", control, sizeof control))
            return false;
    }
    // The order is fixed by PNG: the palette comes before its transparency, and both before the
    // image data.
    if (first.paletteSize > 0 &&
        !WriteChunk("PLTE", &first.palette[0][0], size_t(std::min(first.paletteSize, 256)) * 3))
        return false;
    if (first.transparencySize > 0 &&
        !WriteChunk("tRNS", first.transparency, size_t(std::min(first.transparencySize, 256))))
        return false;
    // Leaves out the first 6 bytes of the saved block; a block with nothing beyond them gets no
    // chunk.
    if (exif.size() > 6 && !WriteChunk("eXIf", exif.data() + 6, exif.size() - 6))
        return false;

    Region region{0, 0, width_, height_};
    // The first frame has to cover the whole canvas, so there is nothing to choose but whether to
    // filter.
    Measure(0, &frames_[0], region);
    if (!Compress(candidates_[0]))
        return false;
    int blending = 0;
    // On entry compressed_, region and blending describe frame i, not yet written. With three
    // frames, the first pass writes frame 0 and compresses 1, the second writes 1 and compresses
    // 2, and the code after the loop writes 2.
    for (size_t i = 0; i + 1 < count; ++i)
    {
        if (overlay_)
        {
            const NString progress =
                FormatLanguageCount(u"Dlg_CreateAnimation", u"Frame2", int(i + 1), int(count - 1));
            const WCHAR* progressText = progress;
            const std::u16string text = U16Format(u"%s:\r\n%s", path_, progressText ? progressText : u"");
            SetProgressOverlayText(overlay_, text.c_str());
            DispatchWaitingMessages(kMessagesBetweenFrames);
        }
        // Drops the results of the previous pass, whose sizes belong to another pair of frames.
        // Entry 0 is measured again in every pass, so the search below can start from it.
        for (ApngCandidate& candidate : candidates_)
            candidate.valid = 0;
        const ApngSourceFrame& current = frames_[i];
        const ApngSourceFrame& next = frames_[i + 1];
        ChangedRect(current, next, over_[0], 0);
        if (transparent_.exists)
        {
            // Simulates disposal 1: the canvas with the current frame shown, then cleared where
            // that frame was drawn.
            std::copy(current.pixels.begin(), current.pixels.end(), background_.pixels.begin());
            FillRegion(background_, region);
            ChangedRect(background_, next, over_[1], 1);
        }
        // Before the first frame there is no earlier canvas to go back to.
        if (i > 0)
            ChangedRect(restore_, next, over_[2], 2);
        int best = 0;
        for (int k = 1; k < 6; ++k)
        {
            // Equal sizes keep the lower index. If entries 0, 1 and 4 measure 900, 700 and 700,
            // entry 1 wins: disposal 0 with blending over.
            if (candidates_[k].valid && candidates_[k].size < candidates_[best].size)
                best = k;
        }
        const int disposal = best / 2;
        // The winning index describes the next frame's pixels but also settles how the current one
        // is disposed of, so the current frame can now be written.
        if (!WriteFrameControl(region, current, disposal, blending) || !WriteImageData(i == 0))
            return false;
        // Moves restore_ on to the canvas the next frame will be drawn on. Disposal 2 brings back
        // the canvas restore_ already holds. This must come before region is replaced, as the
        // clearing applies to the current frame's rectangle.
        if (disposal != 2)
        {
            std::copy(current.pixels.begin(), current.pixels.end(), restore_.pixels.begin());
            if (disposal == 1)
                FillRegion(restore_, region);
        }
        const ApngCandidate& chosen = candidates_[best];
        region = Region{chosen.x, chosen.y, chosen.width, chosen.height};
        blending = best % 2;
        if (!Compress(chosen))
            return false;
    }
    // Nothing follows the last frame, so its disposal is simply 0. A still image has no frame
    // control at all.
    if (count >= 2 && !WriteFrameControl(region, frames_[count - 1], 0, blending))
        return false;
    return WriteImageData(count == 1) && WriteChunk("IEND", nullptr, 0);
}
} // namespace

// Lowers the window size declared in a zlib header to the smallest that still holds the whole
// image, so decoders can use less memory. The compressed data stays as it is: no match can reach
// back further than the image is long.
void ShrinkZlibWindow(BYTE* data, size_t size, uint32_t imageDataSize)
{
    if (!data || size < 2 || (data[0] & 0x0F) != 8 || (data[0] >> 4) > 7)
        return;
    int bits = data[0] >> 4;
    // Half of the declared window, which is 1 << (bits + 8) bytes. For 1000 bytes of image data,
    // bits falls from 7 to 2, a window of 1024; 256 bytes is the smallest possible.
    uint32_t half = 1u << (bits + 7);
    while (half >= imageDataSize && half >= 256)
    {
        --bits;
        half >>= 1;
    }
    const BYTE first = BYTE((bits << 4) | 8);
    if (first == data[0])
        return;
    data[0] = first;
    // The top three bits are kept and the low five recomputed so that both header bytes, read as
    // one big-endian number, divide by 31. A header of 28 DA becomes 28 CF, which is 10447 = 31 *
    // 337.
    const uint32_t flags = data[1] & 0xE0u;
    data[1] = BYTE(flags + 31 - ((uint32_t(first) * 256 + flags) % 31));
}

NImageFileResult NImageFilePNG::WriteApng(const WCHAR* path, std::vector<ApngSourceFrame>& frames,
                                          int compressionMethod, int iterations, ProgressOverlay* overlay,
                                          const NImageMetadata* meta)
{
    NFile out;
    if (!path || !*path || !out.OpenForSafeSave(path))
        return kImageFileFailedOpenWrite;
    if (frames.empty())
        return kImageFileImageEncodeFailed;
    std::vector<BYTE> exif;
    if (meta && meta->exif.present)
        meta->exif.SaveToBytes(exif);
    Encoder encoder(frames, compressionMethod, iterations, overlay, path);
    if (!encoder.Prepare() || !encoder.Write(out, exif))
        return kImageFileImageEncodeFailed;
    // Commit is reached only when all chunks were written; the earlier returns leave without it.
    return out.Commit() ? kImageFileNoError : kImageFileImageEncodeFailed;
}
