#pragma once
// The 3 x 3 and 5 x 5 kernel filters (blur, sharpen, edge, emboss, dilation, erosion, outline) that the
// image core applies to 24- and 32-bit rows. The kernels read the unfiltered image around each sample;
// "back" and "forward" are in memory order, a row back being the next lower row on screen.
#include "platform/kernel/WinTypes.h"

#include <cstddef>

class NImageFilter
{
public:
    constexpr explicit NImageFilter(int border) : borderWidth(border) {}

    // The filtered value of one colour sample inside the image; pixelStep is 3 or 4 bytes.
    virtual BYTE FilterSample(const BYTE* sample, int pixelStep, ptrdiff_t stride) const = 0;
    constexpr virtual ~NImageFilter() = default;
    // One row: the first and last borderWidth pixels are copied, the others filtered. src points into the
    // image, whose neighbouring rows the kernel reads. The 32-bit form copies each pixel's alpha.
    virtual void FilterRow24(BYTE* dst, const BYTE* src, int width, ptrdiff_t stride) const = 0;
    virtual void FilterRow32(BYTE* dst, const BYTE* src, int width, ptrdiff_t stride) const = 0;

    // Rows and columns left unchanged at each edge.
    int borderWidth;
};

// The row operations, shared by every filter and specialised on its kernel.
template <class Kernel> class NImageFilterRows : public NImageFilter
{
public:
    constexpr explicit NImageFilterRows(int border) : NImageFilter(border) {}

    BYTE FilterSample(const BYTE* sample, int pixelStep, ptrdiff_t stride) const override
    {
        return pixelStep == 4 ? Kernel::template Sample<4>(sample, stride)
                              : Kernel::template Sample<3>(sample, stride);
    }
    void FilterRow24(BYTE* dst, const BYTE* src, int width, ptrdiff_t stride) const override
    {
        FilterRow<3>(dst, src, width, stride);
    }
    void FilterRow32(BYTE* dst, const BYTE* src, int width, ptrdiff_t stride) const override
    {
        FilterRow<4>(dst, src, width, stride);
    }

private:
    template <int Step> void FilterRow(BYTE* dst, const BYTE* src, int width, ptrdiff_t stride) const
    {
        // A row narrower than both borders is copied whole.
        const int border = borderWidth < width ? borderWidth : width;
        for (ptrdiff_t b = 0; b < static_cast<ptrdiff_t>(border) * Step; ++b)
            dst[b] = src[b];
        for (ptrdiff_t b = static_cast<ptrdiff_t>(width - border) * Step;
             b < static_cast<ptrdiff_t>(width) * Step; ++b)
            dst[b] = src[b];
        // Every byte's neighbours of the same channel lie one pixel step away, so the pixels between the
        // borders are one run of bytes; the output never overlaps the image the kernel reads.
        BYTE* __restrict out = dst;
        const BYTE* __restrict in = src;
        const ptrdiff_t end = static_cast<ptrdiff_t>(width - border) * Step;
#pragma omp simd
        for (ptrdiff_t b = static_cast<ptrdiff_t>(border) * Step; b < end; ++b)
            out[b] = Kernel::template Sample<Step>(in + b, stride);
        if constexpr (Step == 4)
        {
            for (int x = border; x < width - border; ++x)
                out[4 * static_cast<ptrdiff_t>(x) + 3] = in[4 * static_cast<ptrdiff_t>(x) + 3];
        }
    }
};

namespace filterkernels
{
inline int Clamp255(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

struct Smooth
{
    template <int Step> static BYTE Sample(const BYTE* s, ptrdiff_t stride)
    {
        const BYTE* back = s - stride;
        const BYTE* forward = s + stride;
        const int sum = back[-Step] + back[0] + back[Step] + s[-Step] + s[0] + s[Step] + forward[-Step] +
                        forward[0] + forward[Step];
        return static_cast<BYTE>(sum / 9);
    }
};

struct SmoothStrong
{
    template <int Step> static BYTE Sample(const BYTE* s, ptrdiff_t stride)
    {
        int sum = 0;
        for (int r = -2; r <= 2; ++r)
        {
            const BYTE* row = s + r * stride;
            sum += row[-2 * Step] + row[-Step] + row[0] + row[Step] + row[2 * Step];
        }
        return static_cast<BYTE>(sum / 25);
    }
};

// Kernel rows from one row back to one row forward, columns from left to right.
template <int K0, int K1, int K2, int K3, int K4, int K5, int K6, int K7, int K8, int Divisor, int Offset>
struct Convolution33
{
    template <int Step> static BYTE Sample(const BYTE* s, ptrdiff_t stride)
    {
        const BYTE* back = s - stride;
        const BYTE* forward = s + stride;
        const int sum = K0 * back[-Step] + K1 * back[0] + K2 * back[Step] + K3 * s[-Step] + K4 * s[0] +
                        K5 * s[Step] + K6 * forward[-Step] + K7 * forward[0] + K8 * forward[Step];
        return static_cast<BYTE>(Clamp255(sum / Divisor + Offset));
    }
};

template <bool Maximum> struct Extreme33
{
    static int Pick(int a, int b) { return Maximum ? (a > b ? a : b) : (a < b ? a : b); }
    template <int Step> static int Of(const BYTE* s, ptrdiff_t stride)
    {
        const BYTE* back = s - stride;
        const BYTE* forward = s + stride;
        const int row0 = Pick(Pick(back[-Step], back[0]), back[Step]);
        const int row1 = Pick(Pick(s[-Step], s[0]), s[Step]);
        const int row2 = Pick(Pick(forward[-Step], forward[0]), forward[Step]);
        return Pick(Pick(row0, row1), row2);
    }
    template <int Step> static BYTE Sample(const BYTE* s, ptrdiff_t stride)
    {
        return static_cast<BYTE>(Of<Step>(s, stride));
    }
};

struct Outline
{
    template <int Step> static BYTE Sample(const BYTE* s, ptrdiff_t stride)
    {
        return static_cast<BYTE>(Extreme33<true>::Of<Step>(s, stride) - s[0]);
    }
};
} // namespace filterkernels

class CSmooth final : public NImageFilterRows<filterkernels::Smooth>
{
public:
    constexpr CSmooth() : NImageFilterRows(2) {}
};

class CSmoothStrong final : public NImageFilterRows<filterkernels::SmoothStrong>
{
public:
    constexpr CSmoothStrong() : NImageFilterRows(2) {}
};

template <int K0, int K1, int K2, int K3, int K4, int K5, int K6, int K7, int K8, int Divisor, int Offset = 0>
class C33Filter final : public NImageFilterRows<
                            filterkernels::Convolution33<K0, K1, K2, K3, K4, K5, K6, K7, K8, Divisor, Offset>>
{
public:
    constexpr C33Filter()
        : NImageFilterRows<filterkernels::Convolution33<K0, K1, K2, K3, K4, K5, K6, K7, K8, Divisor, Offset>>(
              1)
    {
    }
};

class CDilation final : public NImageFilterRows<filterkernels::Extreme33<true>>
{
public:
    constexpr CDilation() : NImageFilterRows(1) {}
};

class CErosion final : public NImageFilterRows<filterkernels::Extreme33<false>>
{
public:
    constexpr CErosion() : NImageFilterRows(1) {}
};

class COutline final : public NImageFilterRows<filterkernels::Outline>
{
public:
    constexpr COutline() : NImageFilterRows(1) {}
};

// The filters by index: 0 none, 1 CSmooth, 2 CSmoothStrong, 3 to 9 the 3 x 3 kernels, 10 CDilation,
// 11 CErosion, 12 COutline.
constexpr int kKernelFilterCount = 13;
extern const NImageFilter* const KernelFilterTable[kKernelFilterCount];
