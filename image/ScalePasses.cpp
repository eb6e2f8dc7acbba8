/*
 * Resamples images in two separable passes, each output byte being a weighted sum of source bytes
 * in double precision. PadContributions first gives every destination pixel the same number of
 * taps, so the horizontal loops need no per-pixel length. The caller then sizes and clears a
 * scratch line, and runs the horizontal pass row by row; the vertical pass combines whole rows
 * over a byte range and needs no scratch. Both entry points choose between AVX and SSE2 code on
 * x86-64 and fall back to scalar loops elsewhere.
 */
#include "image/ScalePasses.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#define TVQ_SCALE_X86 1
// The build without AVX must not hold a single AVX instruction, even one chosen at run time.
#if !defined(TVQ_NO_AVX)
#define TVQ_SCALE_AVX 1
#endif
#endif

namespace
{
// Adds one half and truncates, then clamps, since negative weights can push a sum outside the byte
// range: 99.5 gives 100, -3.2 gives 0 and 260.0 gives 255. The vector paths round the same way.
BYTE RoundToByte(double sum)
{
    const double rounded = std::trunc(sum + 0.5);
    if (rounded < 0.0)
        return 0;
    if (rounded >= 255.0)
        return 255;
    return static_cast<BYTE>(rounded);
}

// One source row as four doubles a pixel (a 24-bit pixel's fourth is 0); the padding after the row
// stays zero.
void WidenRow(const BYTE* in, UINT width, UINT bpp, double* line)
{
    // Four-byte pixels already match the layout of the line, so they are widened in one run; any
    // other bpp is read as three bytes a pixel.
    if (bpp == 4)
    {
        for (size_t i = 0; i < 4 * static_cast<size_t>(width); ++i)
            line[i] = in[i];
        return;
    }
    for (size_t x = 0; x < width; ++x)
    {
        line[4 * x] = in[3 * x];
        line[4 * x + 1] = in[3 * x + 1];
        line[4 * x + 2] = in[3 * x + 2];
        line[4 * x + 3] = 0.0;
    }
}

// Unused on x86-64, where the SSE2 version is the baseline, hence the attribute. It shows the
// plain form of the calculation: row x of the weight table is multiplied with the pixels starting
// at left[x].
[[maybe_unused]] void HorizontalScalar(const BYTE* in, UINT sourceWidth, BYTE* out, UINT width, UINT bpp,
                                       const PaddedContributions& taps, double* line)
{
    WidenRow(in, sourceWidth, bpp, line);
    for (UINT x = 0; x < width; ++x)
    {
        const double* w = taps.weights.data() + static_cast<size_t>(x) * taps.taps;
        const double* p = line + 4 * static_cast<size_t>(taps.left[x]);
        double sum[4] = {0.0, 0.0, 0.0, 0.0};
        for (int i = 0; i < taps.taps; ++i, p += 4)
            for (int k = 0; k < 4; ++k)
                sum[k] += w[i] * p[k];
        // All four channels are summed, but only bpp of them are stored, so the zero fourth
        // channel of a 24-bit pixel never reaches the output.
        for (UINT k = 0; k < bpp; ++k)
            out[static_cast<size_t>(x) * bpp + k] = RoundToByte(sum[k]);
    }
}

// Works on bytes without regard to pixel boundaries, because a byte's vertical neighbours lie at
// the same offset in every row. It also finishes the bytes left over by VerticalSse2.
void VerticalScalar(const BYTE* const* rows, const double* w, int taps, BYTE* out, size_t byteBegin,
                    size_t byteEnd)
{
    for (size_t b = byteBegin; b < byteEnd; ++b)
    {
        double sum = 0.0;
        for (int i = 0; i < taps; ++i)
            sum += w[i] * static_cast<double>(rows[i][b]);
        out[b] = RoundToByte(sum);
    }
}

#if defined(TVQ_SCALE_X86)
// Four rounded ints to bytes, saturating exactly like the 0..255 clamp.
inline uint32_t PackFour(__m128i ints)
{
    // The first pack saturates to signed 16 bits, the second to 0..255: 300 stays 300 and then
    // becomes 255, -5 becomes 0. The input is passed twice merely to fill the register; the low
    // four bytes are the result.
    const __m128i words = _mm_packs_epi32(ints, ints);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

inline void StorePixelSse2(BYTE* out, __m128d lo, __m128d hi, UINT bpp)
{
    const __m128d half = _mm_set1_pd(0.5);
    // Each conversion truncates two doubles into the low half of its register, and the unpack
    // joins the halves in channel order: lo holds channels 0 and 1, hi holds 2 and 3.
    const __m128i ints =
        _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_add_pd(lo, half)), _mm_cvttpd_epi32(_mm_add_pd(hi, half)));
    const uint32_t bytes = PackFour(ints);
    // Copies exactly bpp bytes; writing all four for a 24-bit pixel would spill into the next
    // pixel, or past the row's end at the last one.
    std::memcpy(out, &bytes, bpp);
}

void HorizontalSse2(const BYTE* in, UINT sourceWidth, BYTE* out, UINT width, UINT bpp,
                    const PaddedContributions& taps, double* line)
{
    const int n = taps.taps;
    WidenRow(in, sourceWidth, bpp, line);
    UINT x = 0;
    // Four destination pixels at once keep eight independent sums in flight.
    for (; x + 4 <= width; x += 4)
    {
        // The weight rows of the four pixels lie one after another, n apart. With n = 3 and x = 4
        // they start at 12, 15, 18 and 21, which is why the loop below reads w[i], w[n + i] and so
        // on.
        const double* w = taps.weights.data() + static_cast<size_t>(x) * n;
        const double* p0 = line + 4 * static_cast<size_t>(taps.left[x]);
        const double* p1 = line + 4 * static_cast<size_t>(taps.left[x + 1]);
        const double* p2 = line + 4 * static_cast<size_t>(taps.left[x + 2]);
        const double* p3 = line + 4 * static_cast<size_t>(taps.left[x + 3]);
        __m128d a0 = _mm_setzero_pd(), b0 = _mm_setzero_pd(), a1 = _mm_setzero_pd(), b1 = _mm_setzero_pd();
        __m128d a2 = _mm_setzero_pd(), b2 = _mm_setzero_pd(), a3 = _mm_setzero_pd(), b3 = _mm_setzero_pd();
        // Within each sum the taps are added in index order, as in the scalar loop, so handling
        // several pixels at once does not change the rounding.
        for (int i = 0; i < n; ++i)
        {
            const size_t o = 4 * static_cast<size_t>(i);
            __m128d wv = _mm_set1_pd(w[i]);
            a0 = _mm_add_pd(a0, _mm_mul_pd(wv, _mm_loadu_pd(p0 + o)));
            b0 = _mm_add_pd(b0, _mm_mul_pd(wv, _mm_loadu_pd(p0 + o + 2)));
            wv = _mm_set1_pd(w[n + i]);
            a1 = _mm_add_pd(a1, _mm_mul_pd(wv, _mm_loadu_pd(p1 + o)));
            b1 = _mm_add_pd(b1, _mm_mul_pd(wv, _mm_loadu_pd(p1 + o + 2)));
            wv = _mm_set1_pd(w[2 * n + i]);
            a2 = _mm_add_pd(a2, _mm_mul_pd(wv, _mm_loadu_pd(p2 + o)));
            b2 = _mm_add_pd(b2, _mm_mul_pd(wv, _mm_loadu_pd(p2 + o + 2)));
            wv = _mm_set1_pd(w[3 * n + i]);
            a3 = _mm_add_pd(a3, _mm_mul_pd(wv, _mm_loadu_pd(p3 + o)));
            b3 = _mm_add_pd(b3, _mm_mul_pd(wv, _mm_loadu_pd(p3 + o + 2)));
        }
        BYTE* o = out + static_cast<size_t>(x) * bpp;
        StorePixelSse2(o, a0, b0, bpp);
        StorePixelSse2(o + bpp, a1, b1, bpp);
        StorePixelSse2(o + 2 * bpp, a2, b2, bpp);
        StorePixelSse2(o + 3 * bpp, a3, b3, bpp);
    }
    // Handles the last width % 4 pixels: a width of 10 leaves two for this loop.
    for (; x < width; ++x)
    {
        const double* w = taps.weights.data() + static_cast<size_t>(x) * n;
        const double* p = line + 4 * static_cast<size_t>(taps.left[x]);
        __m128d a = _mm_setzero_pd(), b = _mm_setzero_pd();
        for (int i = 0; i < n; ++i, p += 4)
        {
            const __m128d wv = _mm_set1_pd(w[i]);
            a = _mm_add_pd(a, _mm_mul_pd(wv, _mm_loadu_pd(p)));
            b = _mm_add_pd(b, _mm_mul_pd(wv, _mm_loadu_pd(p + 2)));
        }
        StorePixelSse2(out + static_cast<size_t>(x) * bpp, a, b, bpp);
    }
}

void VerticalSse2(const BYTE* const* rows, const double* w, int taps, BYTE* out, size_t byteBegin,
                  size_t byteEnd)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128d half = _mm_set1_pd(0.5);
    size_t b = byteBegin;
    // Loads and stores exactly eight bytes per step, so nothing outside byteBegin..byteEnd is read
    // or written.
    for (; b + 8 <= byteEnd; b += 8)
    {
        __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd();
        __m128d acc2 = _mm_setzero_pd(), acc3 = _mm_setzero_pd();
        for (int i = 0; i < taps; ++i)
        {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[i] + b));
            // Interleaving with zero widens unsigned bytes to 16 and then 32 bits, as SSE2 has no
            // direct conversion from bytes to doubles.
            const __m128i words = _mm_unpacklo_epi8(bytes, zero);
            const __m128i low = _mm_unpacklo_epi16(words, zero);
            const __m128i high = _mm_unpackhi_epi16(words, zero);
            const __m128d wv = _mm_set1_pd(w[i]);
            acc0 = _mm_add_pd(acc0, _mm_mul_pd(wv, _mm_cvtepi32_pd(low)));
            // _mm_cvtepi32_pd converts only the two low ints, so the shuffle 0x0E first moves the
            // upper pair down. The four sums thus cover bytes 0-1, 2-3, 4-5 and 6-7.
            acc1 = _mm_add_pd(acc1, _mm_mul_pd(wv, _mm_cvtepi32_pd(_mm_shuffle_epi32(low, 0x0E))));
            acc2 = _mm_add_pd(acc2, _mm_mul_pd(wv, _mm_cvtepi32_pd(high)));
            acc3 = _mm_add_pd(acc3, _mm_mul_pd(wv, _mm_cvtepi32_pd(_mm_shuffle_epi32(high, 0x0E))));
        }
        const __m128i i01 = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_add_pd(acc0, half)),
                                               _mm_cvttpd_epi32(_mm_add_pd(acc1, half)));
        const __m128i i23 = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_add_pd(acc2, half)),
                                               _mm_cvttpd_epi32(_mm_add_pd(acc3, half)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + b),
                         _mm_packus_epi16(_mm_packs_epi32(i01, i23), zero));
    }
    VerticalScalar(rows, w, taps, out, b, byteEnd);
}

#if defined(TVQ_SCALE_AVX)
// Enables AVX for single functions while the rest of the file keeps the baseline instruction set.
// Functions marked with it may run only after ProcessorHasAvx has returned true.
#define TVQ_AVX __attribute__((target("avx")))

TVQ_AVX inline void StorePixelAvx(BYTE* out, __m256d sum, UINT bpp)
{
    const __m128i ints = _mm256_cvttpd_epi32(_mm256_add_pd(sum, _mm256_set1_pd(0.5)));
    const uint32_t bytes = PackFour(ints);
    std::memcpy(out, &bytes, bpp);
}

// Same scheme as HorizontalSse2, but one 256-bit register holds a whole four-channel pixel, so
// each destination pixel needs one sum instead of two.
TVQ_AVX void HorizontalAvx(const BYTE* in, UINT sourceWidth, BYTE* out, UINT width, UINT bpp,
                           const PaddedContributions& taps, double* line)
{
    const int n = taps.taps;
    WidenRow(in, sourceWidth, bpp, line);
    UINT x = 0;
    for (; x + 4 <= width; x += 4)
    {
        const double* w = taps.weights.data() + static_cast<size_t>(x) * n;
        const double* p0 = line + 4 * static_cast<size_t>(taps.left[x]);
        const double* p1 = line + 4 * static_cast<size_t>(taps.left[x + 1]);
        const double* p2 = line + 4 * static_cast<size_t>(taps.left[x + 2]);
        const double* p3 = line + 4 * static_cast<size_t>(taps.left[x + 3]);
        __m256d a0 = _mm256_setzero_pd(), a1 = _mm256_setzero_pd();
        __m256d a2 = _mm256_setzero_pd(), a3 = _mm256_setzero_pd();
        for (int i = 0; i < n; ++i)
        {
            const size_t o = 4 * static_cast<size_t>(i);
            a0 = _mm256_add_pd(a0, _mm256_mul_pd(_mm256_broadcast_sd(w + i), _mm256_loadu_pd(p0 + o)));
            a1 = _mm256_add_pd(a1, _mm256_mul_pd(_mm256_broadcast_sd(w + n + i), _mm256_loadu_pd(p1 + o)));
            a2 =
                _mm256_add_pd(a2, _mm256_mul_pd(_mm256_broadcast_sd(w + 2 * n + i), _mm256_loadu_pd(p2 + o)));
            a3 =
                _mm256_add_pd(a3, _mm256_mul_pd(_mm256_broadcast_sd(w + 3 * n + i), _mm256_loadu_pd(p3 + o)));
        }
        BYTE* o = out + static_cast<size_t>(x) * bpp;
        StorePixelAvx(o, a0, bpp);
        StorePixelAvx(o + bpp, a1, bpp);
        StorePixelAvx(o + 2 * bpp, a2, bpp);
        StorePixelAvx(o + 3 * bpp, a3, bpp);
    }
    for (; x < width; ++x)
    {
        const double* w = taps.weights.data() + static_cast<size_t>(x) * n;
        const double* p = line + 4 * static_cast<size_t>(taps.left[x]);
        __m256d a = _mm256_setzero_pd();
        for (int i = 0; i < n; ++i, p += 4)
            a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_broadcast_sd(w + i), _mm256_loadu_pd(p)));
        StorePixelAvx(out + static_cast<size_t>(x) * bpp, a, bpp);
    }
    // Clears the upper register halves, since SSE code running after AVX code can otherwise be
    // slowed down.
    _mm256_zeroupper();
}

TVQ_AVX inline __m256d LoadFourBytesAsDoubles(const BYTE* p)
{
    int32_t four;
    // Copying through an integer reads just four bytes and needs no alignment of p.
    std::memcpy(&four, p, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)));
}

TVQ_AVX void VerticalAvx(const BYTE* const* rows, const double* w, int taps, BYTE* out, size_t byteBegin,
                         size_t byteEnd)
{
    const __m256d half = _mm256_set1_pd(0.5);
    size_t b = byteBegin;
    for (; b + 16 <= byteEnd; b += 16)
    {
        __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd();
        __m256d acc2 = _mm256_setzero_pd(), acc3 = _mm256_setzero_pd();
        for (int i = 0; i < taps; ++i)
        {
            const BYTE* p = rows[i] + b;
            const __m256d wv = _mm256_broadcast_sd(w + i);
            acc0 = _mm256_add_pd(acc0, _mm256_mul_pd(wv, LoadFourBytesAsDoubles(p)));
            acc1 = _mm256_add_pd(acc1, _mm256_mul_pd(wv, LoadFourBytesAsDoubles(p + 4)));
            acc2 = _mm256_add_pd(acc2, _mm256_mul_pd(wv, LoadFourBytesAsDoubles(p + 8)));
            acc3 = _mm256_add_pd(acc3, _mm256_mul_pd(wv, LoadFourBytesAsDoubles(p + 12)));
        }
        const __m128i i0 = _mm256_cvttpd_epi32(_mm256_add_pd(acc0, half));
        const __m128i i1 = _mm256_cvttpd_epi32(_mm256_add_pd(acc1, half));
        const __m128i i2 = _mm256_cvttpd_epi32(_mm256_add_pd(acc2, half));
        const __m128i i3 = _mm256_cvttpd_epi32(_mm256_add_pd(acc3, half));
        // The 128-bit packs keep the order i0 to i3, so the sixteen bytes come out in sequence and
        // need no permutation.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(i0, i1), _mm_packs_epi32(i2, i3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b), bytes);
    }
    _mm256_zeroupper();
    // The rest cascades to narrower code: for a range of 0 to 30, bytes 0-15 are done here, 16-23
    // by the SSE2 loop and 24-29 by the scalar one.
    VerticalSse2(rows, w, taps, out, b, byteEnd);
}

bool ProcessorHasAvx()
{
    // The static local is initialised once, even when several threads arrive together, so later
    // rows pay only for reading a flag.
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}
#endif // TVQ_SCALE_AVX
#endif

std::atomic<bool> g_wideVectors{true};
} // namespace

// Returns the previous setting so that a caller can restore it. Passing true only permits AVX; the
// processor check still decides, and builds without the AVX code ignore the flag.
bool ScalePassesUseWideVectors(bool wide)
{
    return g_wideVectors.exchange(wide);
}

// Copies the variable-length weight lists into a table of equal rows, as long as the longest list
// and filled up with zeros. Lists covering pixels 0..2 and 1..2 give three taps; the second row
// becomes its two weights plus 0 and reads pixels 1, 2 and 3. On false, memory ran out and padded
// must not be used.
bool PadContributions(const ScaleContributionTable& table, PaddedContributions& padded)
{
    int taps = 1;
    // right is inclusive, hence the + 1. Starting from 1 keeps the tap count positive for an empty
    // table.
    for (UINT j = 0; j < table.count; ++j)
        taps = std::max(taps, table.right(j) - table.left(j) + 1);
    try
    {
        padded.weights.assign(static_cast<size_t>(table.count) * taps, 0.0);
        padded.left.resize(table.count);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    padded.taps = taps;
    for (UINT j = 0; j < table.count; ++j)
    {
        const int count = table.right(j) - table.left(j) + 1;
        std::memcpy(padded.weights.data() + static_cast<size_t>(j) * taps, table.weights(j),
                    sizeof(double) * static_cast<size_t>(count));
        padded.left[j] = table.left(j);
    }
    return true;
}

// An entry starting at the last source pixel reads taps - 1 pixels beyond it. For 100 pixels and 3
// taps that means pixels 99 to 101, well inside the 103 pixels, or 412 doubles, reserved here.
size_t HorizontalLineDoubles(UINT sourceWidth, int taps)
{
    // Zero pixels after the row for the padded taps of the last entries.
    return 4 * (static_cast<size_t>(sourceWidth) + static_cast<size_t>(taps));
}

// Must run before the first row, as the padded taps read beyond the source pixels: a zero weight
// times an uninitialised NaN would still spoil the sum. Rows overwrite only the source part, so
// one call serves all rows of the same width and tap count.
void PrepareHorizontalLine(double* line, UINT sourceWidth, int taps)
{
    std::fill(line, line + HorizontalLineDoubles(sourceWidth, taps), 0.0);
}

// Overwrites line on each call, so threads working on different rows need a line each. It must
// hold HorizontalLineDoubles values for the same source width and tap count, already prepared.
void HorizontalPassRow(const BYTE* source, UINT sourceWidth, BYTE* destination, UINT destinationWidth,
                       UINT bytesPerPixel, const PaddedContributions& taps, double* line)
{
#if defined(TVQ_SCALE_X86)
#if defined(TVQ_SCALE_AVX)
    // Relaxed order is enough because the flag guards no other data; it only selects which loop
    // computes the row.
    if (g_wideVectors.load(std::memory_order_relaxed) && ProcessorHasAvx())
        HorizontalAvx(source, sourceWidth, destination, destinationWidth, bytesPerPixel, taps, line);
    else
#endif
        HorizontalSse2(source, sourceWidth, destination, destinationWidth, bytesPerPixel, taps, line);
#else
    HorizontalScalar(source, sourceWidth, destination, destinationWidth, bytesPerPixel, taps, line);
#endif
}

// rows and weights hold taps entries each, in matching order. Only destination bytes from
// byteBegin up to, but not including, byteEnd are written, so a row can be divided into separate
// ranges.
void VerticalPassRow(const BYTE* const* rows, const double* weights, int taps, BYTE* destination,
                     size_t byteBegin, size_t byteEnd)
{
#if defined(TVQ_SCALE_X86)
#if defined(TVQ_SCALE_AVX)
    if (g_wideVectors.load(std::memory_order_relaxed) && ProcessorHasAvx())
        VerticalAvx(rows, weights, taps, destination, byteBegin, byteEnd);
    else
#endif
        VerticalSse2(rows, weights, taps, destination, byteBegin, byteEnd);
#else
    VerticalScalar(rows, weights, taps, destination, byteBegin, byteEnd);
#endif
}
