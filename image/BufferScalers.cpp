/*
 * Resizes DIB pixel buffers into buffers the caller has allocated, with a choice of filters:
 * fixed-point coverage, nearest pixel, exact area average, cubic B-spline and Gaussian. The
 * scalers treat the two axes separately: they work out which source columns and rows count for a
 * destination position, then combine both shares or apply one axis after the other. The coverage
 * scaler also decodes palette and 16-bit pixels and writes 24-bit output; the others work on whole
 * bytes. A zero size, or a depth the chosen scaler doesn't take, ends the call with the
 * destination untouched.
 */
#include "image/BufferScalers.h"

#include "base/NLogMessage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// 4096 is 2^12, so a row weight times a column weight has 24 fraction bits, and a sum shifted
// right by 24 is the channel value. A full sum, 255 * 2^24 = 4278190080, still fits in 32 unsigned
// bits.
constexpr int32_t kFullWeight = 4096;

// a x b / c rounded to the nearest integer, halves away from zero (non-negative operands only).
int32_t MulDivRound(uint64_t a, uint64_t b, uint64_t c)
{
    // Doubling both sides lets half of c be added before the division even when c is odd: 2 * 4096
    // / 3 becomes (16384 + 3) / 6 = 2731. c must not be 0.
    return static_cast<int32_t>((2 * a * b + c) / (2 * c));
}

// One decoded pixel, in the channel order of the 24-bit output and widened to 32 bits so that
// weights can be multiplied in.
struct Bgr
{
    uint32_t b, g, r;
};

uint32_t Expand5(uint32_t v)
{
    // Adding 15 rounds to the nearest level: 16 gives 4095 / 31 = 132, and 31 gives 255.
    return (255 * v + 15) / 31;
}

// Decoders of one source pixel; palettes are red-green-blue triples.
template <int Bits> Bgr ReadPixel(const BYTE* row, UINT x, const BYTE* palette)
{
    // Packed pixels start at the high end of a byte: at 1 bit, x = 10 is bit 5 of byte 1, and at 4
    // bits an even x is the high half. The index isn't checked, so the palette must cover every
    // index the pixels use.
    if constexpr (Bits == 1 || Bits == 4 || Bits == 8)
    {
        UINT index;
        if constexpr (Bits == 1)
            index = (row[x / 8] >> (7 - (x % 8))) & 1;
        else if constexpr (Bits == 4)
            index = (x % 2 == 0) ? (row[x / 2] >> 4) : (row[x / 2] & 0x0F);
        else
            index = row[x];
        const BYTE* entry = palette + 3 * index;
        return {entry[2], entry[1], entry[0]};
    }
    else if constexpr (Bits == 16)
    {
        // Little-endian 5-5-5 word with blue in the lowest bits; the top bit is ignored.
        const uint32_t word = row[2 * x] | (static_cast<uint32_t>(row[2 * x + 1]) << 8);
        return {Expand5(word & 31), Expand5((word >> 5) & 31), Expand5((word >> 10) & 31)};
    }
    else
    {
        // 24 and 32 bits share this branch; the fourth byte of a 32-bit pixel is skipped.
        constexpr UINT step = Bits / 8;
        const BYTE* p = row + static_cast<size_t>(x) * step;
        return {p[0], p[1], p[2]};
    }
}

// The sums stay within 32 bits as long as the weights added for one destination pixel total no
// more than 2^24.
void Accumulate(uint32_t* sum, uint32_t weight, const Bgr& p)
{
    sum[0] += weight * p.b;
    sum[1] += weight * p.g;
    sum[2] += weight * p.r;
}

// One pass over the source; A collects the current destination row, B the share of the next one.
template <int Bits>
void QuorrinShrink(BYTE* dst, UINT dstWidth, UINT dstHeight, const BYTE* src, UINT srcWidth, UINT srcHeight,
                   const BYTE* palette)
{
    // In these tables first is the share of a source pixel in the current destination pixel. A
    // positive second is its share in the next one, -1 means the current one ends here with
    // nothing carried over, and 0 means more source pixels follow.
    const std::vector<CoverageEntry> cols = BuildCoverageTable(srcWidth, dstWidth, true);
    const std::vector<CoverageEntry> rows = BuildCoverageTable(srcHeight, dstHeight, true);
    const size_t srcStride = DibStride(srcWidth, Bits);
    const size_t dstStride = DibStride(dstWidth, 24);
    // The spare pixel at the end keeps the slot after the last column inside the buffer.
    std::vector<uint32_t> bufferA(3 * (static_cast<size_t>(dstWidth) + 1), 0);
    std::vector<uint32_t> bufferB(bufferA.size(), 0);
    uint32_t* a = bufferA.data();
    uint32_t* b = bufferB.data();

    UINT dy = 0;
    for (UINT sy = 0; sy < srcHeight && dy < dstHeight; ++sy)
    {
        const BYTE* row = src + sy * srcStride;
        const uint32_t rf = static_cast<uint32_t>(rows[sy].first);
        const int32_t rs = rows[sy].second;
        UINT k = 0;
        for (UINT sx = 0; sx < srcWidth && k < dstWidth; ++sx)
        {
            const Bgr p = ReadPixel<Bits>(row, sx, palette);
            const uint32_t cf = static_cast<uint32_t>(cols[sx].first);
            const int32_t cs = cols[sx].second;
            uint32_t* ak = a + 3 * static_cast<size_t>(k);
            Accumulate(ak, rf * cf, p);
            if (cs > 0)
                Accumulate(ak + 3, rf * static_cast<uint32_t>(cs), p);
            if (rs > 0)
            {
                uint32_t* bk = b + 3 * static_cast<size_t>(k);
                Accumulate(bk, static_cast<uint32_t>(rs) * cf, p);
                if (cs > 0)
                    Accumulate(bk + 3, static_cast<uint32_t>(rs) * static_cast<uint32_t>(cs), p);
            }
            // Any non-zero value steps on, -1 included; a test for cs > 0 would miss source pixels
            // that end exactly on a destination boundary.
            if (cs != 0)
                ++k;
        }
        if (rs != 0)
        {
            BYTE* out = dst + dy * dstStride;
            for (size_t i = 0; i < 3 * static_cast<size_t>(dstWidth); ++i)
                out[i] = static_cast<BYTE>(a[i] >> 24);
            // Clear first, then swap: b already holds the next row's first share and becomes a,
            // while the zeroed buffer becomes b. Swapping first would wipe that share.
            std::fill(a, a + bufferA.size(), 0u);
            std::swap(a, b);
            ++dy;
        }
    }
}

// Builds each destination pixel from the one, two or four source pixels it overlaps. As the source
// is smaller on both axes, a destination pixel can't span more than two columns or two rows. The
// tables have one entry per destination index here, and a non-zero second moves the source
// position on.
template <int Bits>
void QuorrinEnlarge(BYTE* dst, UINT dstWidth, UINT dstHeight, const BYTE* src, UINT srcWidth, UINT srcHeight,
                    const BYTE* palette)
{
    const std::vector<CoverageEntry> cols = BuildCoverageTable(dstWidth, srcWidth, false);
    const std::vector<CoverageEntry> rows = BuildCoverageTable(dstHeight, srcHeight, false);
    const size_t srcStride = DibStride(srcWidth, Bits);
    const size_t dstStride = DibStride(dstWidth, 24);

    UINT sy = 0;
    for (UINT y = 0; y < dstHeight && sy < srcHeight; ++y)
    {
        const uint32_t rf = static_cast<uint32_t>(rows[y].first);
        const int32_t rs = rows[y].second;
        const BYTE* row = src + sy * srcStride;
        const BYTE* below = row + srcStride;
        BYTE* out = dst + y * dstStride;
        UINT sx = 0;
        for (UINT x = 0; x < dstWidth && sx < srcWidth; ++x)
        {
            const uint32_t cf = static_cast<uint32_t>(cols[x].first);
            const int32_t cs = cols[x].second;
            uint32_t sum[3] = {0, 0, 0};
            Accumulate(sum, rf * cf, ReadPixel<Bits>(row, sx, palette));
            // A positive second appears only where a destination pixel crosses into another source
            // pixel, so column sx + 1 is not read at the last source column. The same holds for rs
            // and the row below.
            if (cs > 0)
                Accumulate(sum, rf * static_cast<uint32_t>(cs), ReadPixel<Bits>(row, sx + 1, palette));
            if (rs > 0)
            {
                Accumulate(sum, static_cast<uint32_t>(rs) * cf, ReadPixel<Bits>(below, sx, palette));
                if (cs > 0)
                    Accumulate(sum, static_cast<uint32_t>(rs) * static_cast<uint32_t>(cs),
                               ReadPixel<Bits>(below, sx + 1, palette));
            }
            out[3 * static_cast<size_t>(x)] = static_cast<BYTE>(sum[0] >> 24);
            out[3 * static_cast<size_t>(x) + 1] = static_cast<BYTE>(sum[1] >> 24);
            out[3 * static_cast<size_t>(x) + 2] = static_cast<BYTE>(sum[2] >> 24);
            if (cs != 0)
                ++sx;
        }
        if (rs != 0)
            ++sy;
    }
}

// Fixes the depth at compile time, so ReadPixel needs no depth test per pixel; only the direction
// is chosen at run time.
template <int Bits>
void QuorrinRun(bool shrink, BYTE* dst, UINT dstWidth, UINT dstHeight, const BYTE* src, UINT srcWidth,
                UINT srcHeight, const BYTE* palette)
{
    if (shrink)
        QuorrinShrink<Bits>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, palette);
    else
        QuorrinEnlarge<Bits>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, palette);
}

// Source index of destination index i for nearest-neighbour stepping: 0, then ceil(i x n / d) - 1.
UINT NearestIndex(UINT i, UINT n, UINT d)
{
    // For i = 0 the formula below would subtract 1 from 0 and wrap.
    if (i == 0)
        return 0;
    // 64 bits, as i * n can exceed 32. For n = 10 and d = 4 the indexes are 0, 2, 4, 7; the result
    // stays below n for every i below d.
    const uint64_t product = static_cast<uint64_t>(i) * n;
    return static_cast<UINT>((product + d - 1) / d - 1);
}

// Column offsets are worked out once and reused for each row. dstBytes must not exceed srcBytes,
// or the copy would run into the next source pixel. Row padding in the destination is not written.
void CopyNearest(BYTE* dst, UINT dstWidth, UINT dstHeight, UINT dstBytes, const BYTE* src, UINT srcWidth,
                 UINT srcHeight, UINT srcBytes)
{
    const size_t dstStride = DibStride(dstWidth, dstBytes * 8);
    const size_t srcStride = DibStride(srcWidth, srcBytes * 8);
    std::vector<size_t> offsets(dstWidth);
    for (UINT x = 0; x < dstWidth; ++x)
        offsets[x] = static_cast<size_t>(NearestIndex(x, srcWidth, dstWidth)) * srcBytes;
    for (UINT y = 0; y < dstHeight; ++y)
    {
        const BYTE* row = src + NearestIndex(y, srcHeight, dstHeight) * srcStride;
        BYTE* out = dst + y * dstStride;
        for (UINT x = 0; x < dstWidth; ++x)
            std::memcpy(out + static_cast<size_t>(x) * dstBytes, row + offsets[x], dstBytes);
    }
}

// Exact box coverage along one row: a source pixel is dstWidth units, a destination pixel srcWidth units.
void ReduceRowByArea(BYTE* out, const BYTE* in, UINT srcWidth, UINT dstWidth, UINT step)
{
    // r is what is left of source pixel sx. With 3 pixels reduced to 2, a source pixel is 2 units
    // and a destination pixel 3: the first output takes 2 units of pixel 0 and 1 of pixel 1, the
    // second takes the other unit of pixel 1 and 2 of pixel 2.
    uint64_t r = dstWidth;
    size_t sx = 0;
    for (UINT x = 0; x < dstWidth; ++x)
    {
        uint64_t sum[3] = {0, 0, 0};
        uint64_t used = 0;
        // Uses up source pixels whose rest fits whole. When enlarging this may not run at all, and
        // the part below then supplies the entire output pixel.
        while (used + r <= srcWidth)
        {
            const BYTE* p = in + sx * step;
            sum[0] += r * p[0];
            sum[1] += r * p[1];
            sum[2] += r * p[2];
            used += r;
            ++sx;
            r = dstWidth;
        }
        if (used < srcWidth)
        {
            const uint64_t m = srcWidth - used;
            const BYTE* p = in + sx * step;
            sum[0] += m * p[0];
            sum[1] += m * p[1];
            sum[2] += m * p[2];
            // The rest stays above 0, because a rest that fits exactly has already been used up by
            // the loop.
            r -= m;
        }
        BYTE* o = out + static_cast<size_t>(x) * step;
        // The weights total srcWidth, so dividing by it keeps a flat colour exact; other results
        // are truncated. Only three bytes are written: with a step of 4 the fourth keeps its
        // value.
        o[0] = static_cast<BYTE>(sum[0] / srcWidth);
        o[1] = static_cast<BYTE>(sum[1] / srcWidth);
        o[2] = static_cast<BYTE>(sum[2] / srcWidth);
    }
}

// The same coverage rule across rows: sums[] receives, per byte of a row, the weighted rows that make up
// destination row after row; `next` is called with the sums and the divisor for each destination row.
class RowAreaWalker
{
public:
    RowAreaWalker(UINT srcHeight, UINT dstHeight)
        : m_srcHeight(srcHeight), m_dstHeight(dstHeight), m_r(dstHeight)
    {
    }

    // Feeds the rows of the next destination row into sums (rowBytes sums, one per byte of a row).
    template <class RowAt> void Gather(uint64_t* sums, size_t rowBytes, size_t step, RowAt rowAt)
    {
        // m_sy and m_r carry on from the previous call, so Gather must run once per destination
        // row, in order and no more than dstHeight times. It only adds, so the caller zeroes sums
        // before each call. rowBytes is used as a pixel count: sums needs three entries for each.
        uint64_t used = 0;
        while (used + m_r <= m_srcHeight)
        {
            AddRow(sums, rowBytes, step, rowAt(m_sy), m_r);
            used += m_r;
            ++m_sy;
            m_r = m_dstHeight;
        }
        if (used < m_srcHeight)
        {
            const uint64_t m = m_srcHeight - used;
            AddRow(sums, rowBytes, step, rowAt(m_sy), m);
            m_r -= m;
        }
    }

private:
    static void AddRow(uint64_t* sums, size_t pixels, size_t step, const BYTE* row, uint64_t weight)
    {
        for (size_t x = 0; x < pixels; ++x)
        {
            const BYTE* p = row + x * step;
            sums[3 * x] += weight * p[0];
            sums[3 * x + 1] += weight * p[1];
            sums[3 * x + 2] += weight * p[2];
        }
    }

    uint64_t m_srcHeight;
    uint64_t m_dstHeight;
    // Units of row m_sy not yet given out; a full source row has m_dstHeight units.
    uint64_t m_r;
    size_t m_sy = 0;
};

BYTE ClampRound(float value)
{
    // The negated test also catches NaN, which gives 0 instead of reaching the integer cast.
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    return static_cast<BYTE>(static_cast<int>(value + 0.5f));
}

// The cube of u where u is positive, otherwise 0: the piece from which the spline weight is put
// together.
float BSplineQ(float u)
{
    return u > 0.0f ? u * u * u : 0.0f;
}

// Cubic B-spline as a sum of cut-off cubes: 2/3 at t = 0, 1/6 at -1 and 1, and 0 at -2 and 2. No
// term corrects for larger t, so t must not exceed 2.
float BSplineWeight(float t)
{
    return (BSplineQ(t + 2.0f) - 4.0f * BSplineQ(t + 1.0f) + 6.0f * BSplineQ(t) - 4.0f * BSplineQ(t - 1.0f)) /
           6.0f;
}

// Repeats the edge pixel for positions outside the image. The signed 64-bit input lets positions
// below 0 arrive intact; size must not be 0.
UINT ClampIndex(int64_t i, UINT size)
{
    return static_cast<UINT>(std::clamp<int64_t>(i, 0, static_cast<int64_t>(size) - 1));
}

// Taps of the Gaussian along one axis: the stepped positions within +-4 of the centre, single precision.
struct GaussTaps
{
    std::vector<UINT> index;
    // Squared distance from the centre to the stepped position, not to the whole index that
    // position was truncated to.
    std::vector<float> square;
};

GaussTaps GaussianTaps(float centre, UINT size)
{
    GaussTaps taps;
    // Far from the origin a single-precision step of 1 no longer moves: stop after the nine taps.
    for (float u = centre - 4.0f; u <= centre + 4.0f && taps.index.size() < 9; u += 1.0f)
    {
        const float d = centre - u;
        // The fraction of the centre only decides which pixel is read: centre 10.3 steps from 6.3
        // to 14.3 and reads pixels 6 to 14, while the distances run from about 4 down to 0 and
        // back up as for other centres.
        taps.index.push_back(ClampIndex(static_cast<int64_t>(u), size));
        taps.square.push_back(d * d);
    }
    return taps;
}

// Two-dimensional normal density with a standard deviation of 1, the divisor being 2 pi; at
// distance 0 it is about 0.159.
float GaussianWeight(float squaredDistance)
{
    const float e = static_cast<float>(std::exp(static_cast<double>(-squaredDistance / 2.0f)));
    return e / 6.2831855f;
}
} // namespace

// Lays both sizes on one line where an entry is otherSize units long and a pixel of the other axis
// is entries units; c is the position inside the current such pixel. Shrinking 3 to 2 gives (2731,
// 0), (1365, 1365), (2731, -1); enlarging 2 to 3 gives (4096, 0), (2048, 2048), (4096, -1). Both
// sizes end together, so the last entry has -1. otherSize must not exceed entries, as an entry can
// record only one crossing.
std::vector<CoverageEntry> BuildCoverageTable(UINT entries, UINT otherSize, bool shrinking)
{
    std::vector<CoverageEntry> table(entries);
    if (entries == 0 || otherSize == 0)
        return table;
    const uint64_t d = entries;
    const uint64_t n = otherSize;
    uint64_t c = 0;
    for (CoverageEntry& e : table)
    {
        const uint64_t t = c + n;
        if (shrinking)
        {
            // Weights are differences of rounded positions, so the shares of every destination pixel add
            // up to exactly 4096 and a flat colour stays exact at any ratio.
            if (t > d)
            {
                e.first = kFullWeight - MulDivRound(c, kFullWeight, d);
                c = t - d;
                e.second = MulDivRound(c, kFullWeight, d);
            }
            else
            {
                e.first = MulDivRound(t, kFullWeight, d) - MulDivRound(c, kFullWeight, d);
                e.second = (t == d) ? -1 : 0;
                c = (t == d) ? 0 : t;
            }
        }
        else if (t > d)
        {
            // When enlarging, weights are shares of the destination pixel, which is n units long:
            // d - c units lie in the current source pixel and the others in the next.
            e.first = MulDivRound(d - c, kFullWeight, n);
            c = t - d;
            e.second = MulDivRound(c, kFullWeight, n);
        }
        else
        {
            e.first = kFullWeight;
            e.second = (t == d) ? -1 : 0;
            c = (t == d) ? 0 : t;
        }
        // A step whose share rounds to nothing must still step.
        if (t > d && e.second == 0)
            e.second = -1;
    }
    return table;
}

void ScaleBufferQuorrin(BYTE* dst, UINT dstWidth, UINT dstHeight, const BYTE* src, UINT srcWidth,
                        UINT srcHeight, BYTE bits, const BYTE* palette)
{
    if (dstWidth == 0 || dstHeight == 0 || srcWidth == 0 || srcHeight == 0)
        return;
    // Both axes must change in the same direction: 100x50 to 50x50 is neither case and is refused
    // with a log message.
    const bool shrink = dstWidth < srcWidth && dstHeight < srcHeight;
    const bool enlarge = srcWidth < dstWidth && srcHeight < dstHeight;
    if (!shrink && !enlarge)
    {
        if (dstWidth == srcWidth && dstHeight == srcHeight)
        {
            if (bits == 24)
            {
                std::memcpy(dst, src, static_cast<size_t>(srcHeight) * DibStride(srcWidth, 24));
                return;
            }
            WriteNLogMessage(
                u"ScaleBufferQuorrin: fail: sizes same, but not 24bpp! dst %dx%d src %dx%d %dbpp",
                static_cast<int>(dstWidth), static_cast<int>(dstHeight), static_cast<int>(srcWidth),
                static_cast<int>(srcHeight), static_cast<int>(bits));
            return;
        }
        WriteNLogMessage(
            u"ScaleBufferQuorrin: fail: no complete shrink nor enlarge! dst %dx%d src %dx%d %dbpp",
            static_cast<int>(dstWidth), static_cast<int>(dstHeight), static_cast<int>(srcWidth),
            static_cast<int>(srcHeight), static_cast<int>(bits));
        return;
    }
    if (bits <= 8 && palette == nullptr)
        return;
    switch (bits)
    {
    case 1:
        QuorrinRun<1>(shrink, dst, dstWidth, dstHeight, src, srcWidth, srcHeight, palette);
        break;
    case 4:
        QuorrinRun<4>(shrink, dst, dstWidth, dstHeight, src, srcWidth, srcHeight, palette);
        break;
    case 8:
        QuorrinRun<8>(shrink, dst, dstWidth, dstHeight, src, srcWidth, srcHeight, palette);
        break;
    case 16:
        QuorrinRun<16>(shrink, dst, dstWidth, dstHeight, src, srcWidth, srcHeight, palette);
        break;
    case 24:
        QuorrinRun<24>(shrink, dst, dstWidth, dstHeight, src, srcWidth, srcHeight, palette);
        break;
    case 32:
        QuorrinRun<32>(shrink, dst, dstWidth, dstHeight, src, srcWidth, srcHeight, palette);
        break;
    default:
        break;
    }
}

void ScaleBufferNearest(BYTE* dst, UINT dstWidth, UINT dstHeight, BYTE dstBits, const BYTE* src,
                        UINT srcWidth, UINT srcHeight, BYTE srcBits)
{
    if (dstWidth == 0 || dstHeight == 0 || srcWidth == 0 || srcHeight == 0)
        return;
    // Together with the test below this lets through 24 from 24 bits, and 8, 16, 24 or 32 from 32.
    // A narrower destination gets the leading bytes of each source pixel.
    if (dstBits != 24 && srcBits != 32)
        return;
    // Whole bytes only, and never more bytes taken than a source pixel holds.
    const bool byteDepths = dstBits % 8 == 0 && srcBits % 8 == 0 && dstBits >= 8 && srcBits <= 32;
    if (!byteDepths || dstBits > srcBits)
        return;
    CopyNearest(dst, dstWidth, dstHeight, dstBits / 8, src, srcWidth, srcHeight, srcBits / 8);
}

void ScaleBufferAreaAverage(BYTE* dst, UINT dstWidth, UINT dstHeight, const BYTE* src, UINT srcWidth,
                            UINT srcHeight, BYTE bits)
{
    if (dstWidth == 0 || dstHeight == 0 || srcWidth == 0 || srcHeight == 0 || (bits != 24 && bits != 32))
        return;
    const size_t step = bits / 8;
    const size_t srcStride = DibStride(srcWidth, bits);
    const size_t dstStride = DibStride(dstWidth, bits);
    // Holds all source rows already brought to the destination width, so the second pass has only
    // rows to combine. It takes srcHeight * dstStride bytes.
    std::vector<BYTE> work(static_cast<size_t>(srcHeight) * dstStride);
    for (UINT y = 0; y < srcHeight; ++y)
        ReduceRowByArea(work.data() + y * dstStride, src + y * srcStride, srcWidth, dstWidth, step);

    // Integer sums: walking the work rows one destination row at a time gives the per-column result.
    RowAreaWalker walker(srcHeight, dstHeight);
    std::vector<uint64_t> sums(3 * static_cast<size_t>(dstWidth));
    for (UINT y = 0; y < dstHeight; ++y)
    {
        std::fill(sums.begin(), sums.end(), 0);
        walker.Gather(sums.data(), dstWidth, step, [&](size_t row) { return work.data() + row * dstStride; });
        BYTE* out = dst + y * dstStride;
        // The row weights of one destination row total srcHeight, hence the divisor. This
        // truncates a second time, after the division in ReduceRowByArea.
        for (size_t x = 0; x < dstWidth; ++x)
            for (size_t ch = 0; ch < 3; ++ch)
                out[x * step + ch] = static_cast<BYTE>(sums[3 * x + ch] / srcHeight);
    }
}

// Averages rows first and columns second, the reverse of ScaleBufferAreaAverage, so its working
// memory is one source-wide row instead of a whole image. Because each step truncates, the two
// orders can give slightly different values.
void ScaleBufferAreaAverage24(BYTE* dst, UINT dstWidth, UINT dstHeight, const BYTE* src, UINT srcWidth,
                              UINT srcHeight, BYTE bits)
{
    if (dstWidth == 0 || dstHeight == 0 || srcWidth == 0 || srcHeight == 0 || bits != 24)
        return;
    const size_t srcStride = DibStride(srcWidth, 24);
    const size_t dstStride = DibStride(dstWidth, 24);
    RowAreaWalker walker(srcHeight, dstHeight);
    std::vector<uint64_t> sums(3 * static_cast<size_t>(srcWidth));
    std::vector<BYTE> averaged(3 * static_cast<size_t>(srcWidth));
    for (UINT y = 0; y < dstHeight; ++y)
    {
        std::fill(sums.begin(), sums.end(), 0);
        walker.Gather(sums.data(), srcWidth, 3, [&](size_t row) { return src + row * srcStride; });
        for (size_t i = 0; i < averaged.size(); ++i)
            averaged[i] = static_cast<BYTE>(sums[i] / srcHeight);
        ReduceRowByArea(dst + y * dstStride, averaged.data(), srcWidth, dstWidth, 3);
    }
}

// Weights 4 by 4 source pixels around the mapped position. The reach is fixed in source pixels and
// does not widen when shrinking.
void ScaleBufferBSpline(BYTE* dst, UINT dstWidth, UINT dstHeight, const BYTE* src, UINT srcWidth,
                        UINT srcHeight, BYTE bits)
{
    if (dstWidth == 0 || dstHeight == 0 || srcWidth == 0 || srcHeight == 0 || (bits != 24 && bits != 32))
        return;
    const size_t step = bits / 8;
    const size_t srcStride = DibStride(srcWidth, bits);
    const size_t dstStride = DibStride(dstWidth, bits);

    // The weights of one axis depend only on the destination index along it.
    struct Taps
    {
        UINT index[4];
        float weight[4];
    };
    auto axisTaps = [](UINT i, UINT srcSize, UINT dstSize)
    {
        // For srcSize 100, dstSize 40 and i = 3 the position is 300 / 40 = 7.5: s is 7, f is 0.5,
        // the taps are 6 to 9 and their weights 1/48, 23/48, 23/48 and 1/48.
        const uint64_t product = static_cast<uint64_t>(srcSize) * i;
        const int64_t s = static_cast<int64_t>(product / dstSize);
        const float f = static_cast<float>(product) / static_cast<float>(dstSize) - static_cast<float>(s);
        Taps taps;
        for (int m = -1; m <= 2; ++m)
        {
            taps.index[m + 1] = ClampIndex(s + m, srcSize);
            taps.weight[m + 1] = BSplineWeight(static_cast<float>(m) - f);
        }
        return taps;
    };
    std::vector<Taps> columns(dstWidth);
    for (UINT x = 0; x < dstWidth; ++x)
        columns[x] = axisTaps(x, srcWidth, dstWidth);

    for (UINT y = 0; y < dstHeight; ++y)
    {
        const Taps rows = axisTaps(y, srcHeight, dstHeight);
        BYTE* out = dst + y * dstStride;
        for (UINT x = 0; x < dstWidth; ++x)
        {
            const Taps& cols = columns[x];
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (int m = 0; m < 4; ++m)
                for (int n = 0; n < 4; ++n)
                {
                    const float w = cols.weight[m] * rows.weight[n];
                    const BYTE* p = src + rows.index[n] * srcStride + cols.index[m] * step;
                    sum[0] += w * p[0];
                    sum[1] += w * p[1];
                    sum[2] += w * p[2];
                }
            // Rounded, not truncated: the weights add up to 1 only within float error.
            for (int ch = 0; ch < 3; ++ch)
                out[x * step + ch] = ClampRound(sum[ch]);
        }
    }
}

// Weights up to 9 by 9 source pixels around the mapped position. Column taps are kept for the
// whole image, while row taps are built once per destination row.
void ScaleBufferGaussian(BYTE* dst, UINT dstWidth, UINT dstHeight, const BYTE* src, UINT srcWidth,
                         UINT srcHeight, BYTE bits)
{
    if (dstWidth == 0 || dstHeight == 0 || srcWidth == 0 || srcHeight == 0 || (bits != 24 && bits != 32))
        return;
    const size_t step = bits / 8;
    const size_t srcStride = DibStride(srcWidth, bits);
    const size_t dstStride = DibStride(dstWidth, bits);

    // Whole-pixel offsets give whole squared distances: their weights are computed once.
    constexpr int kTableSize = 33;
    // Each axis contributes a distance of at most 4, so whole squared distances run up to 16 + 16
    // = 32, which needs 33 entries.
    float table[kTableSize];
    for (int i = 0; i < kTableSize; ++i)
        table[i] = GaussianWeight(static_cast<float>(i));
    auto weightOf = [&](float squared)
    {
        const int whole = static_cast<int>(squared);
        // Float rounding can leave a sum that isn't whole; its weight is then computed directly
        // instead of being taken from a neighbouring entry.
        if (whole < kTableSize && static_cast<float>(whole) == squared)
            return table[whole];
        return GaussianWeight(squared);
    };

    std::vector<GaussTaps> columns(dstWidth);
    for (UINT x = 0; x < dstWidth; ++x)
    {
        const uint64_t product = static_cast<uint64_t>(x) * srcWidth;
        columns[x] = GaussianTaps(static_cast<float>(product) / static_cast<float>(dstWidth), srcWidth);
    }
    for (UINT y = 0; y < dstHeight; ++y)
    {
        const uint64_t product = static_cast<uint64_t>(y) * srcHeight;
        const GaussTaps rows =
            GaussianTaps(static_cast<float>(product) / static_cast<float>(dstHeight), srcHeight);
        BYTE* out = dst + y * dstStride;
        for (UINT x = 0; x < dstWidth; ++x)
        {
            const GaussTaps& cols = columns[x];
            float sum[3] = {0.0f, 0.0f, 0.0f};
            float total = 0.0f;
            for (size_t u = 0; u < cols.index.size(); ++u)
                for (size_t v = 0; v < rows.index.size(); ++v)
                {
                    const float w = weightOf(rows.square[v] + cols.square[u]);
                    const BYTE* p = src + rows.index[v] * srcStride + cols.index[u] * step;
                    sum[0] += w * p[0];
                    sum[1] += w * p[1];
                    sum[2] += w * p[2];
                    total += w;
                }
            // Normalised by the weights actually taken (they total just under 1) and rounded, so that a
            // flat area keeps its value.
            for (int ch = 0; ch < 3; ++ch)
                out[x * step + ch] = ClampRound(sum[ch] / total);
        }
    }
}

// Picks a scaler by mode for two buffers of the same depth. The scalers for modes 1 to 4 check the
// depth themselves; a mode or depth that isn't handled returns without any sign to the caller.
void ScaleBufferFast(BYTE* dst, UINT dstWidth, UINT dstHeight, const BYTE* src, UINT srcWidth, UINT srcHeight,
                     BYTE bits, BYTE mode)
{
    if (dstWidth == 0 || dstHeight == 0 || srcWidth == 0 || srcHeight == 0)
        return;
    // Equal sizes are copied whole, padding included, whatever the mode. memcpy requires that the
    // two buffers don't overlap.
    if (dstWidth == srcWidth && dstHeight == srcHeight)
    {
        std::memcpy(dst, src, static_cast<size_t>(srcHeight) * DibStride(srcWidth, bits));
        return;
    }
    switch (mode)
    {
    case 0:
        if (bits >= 8 && bits <= 32 && bits % 8 == 0)
            CopyNearest(dst, dstWidth, dstHeight, bits / 8, src, srcWidth, srcHeight, bits / 8);
        break;
    case 1:
        ScaleBufferAreaAverage(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, bits);
        break;
    case 2:
        ScaleBufferBSpline(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, bits);
        break;
    case 3:
        ScaleBufferGaussian(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, bits);
        break;
    case 4:
        ScaleBufferAreaAverage24(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, bits);
        break;
    default:
        break;
    }
}
