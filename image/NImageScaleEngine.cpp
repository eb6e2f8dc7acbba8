/*
 * Resamples 24- and 32-bit images with a separable filter, one axis at a time. A kernel is first
 * turned into a contribution table that gives each destination pixel its range of source pixels
 * and their weights; the vertical pass reads that table directly, the horizontal pass a padded
 * form of it. The buffer functions share the finished tables read-only among threads, while each
 * thread works in its own slice of scratch memory taken beforehand. The image-level entry points
 * check validity, depth and matching sizes, which the buffer functions take for granted. A failed
 * build or allocation is reported as false before a pass writes to the destination.
 */
#include "image/NImageScaleEngine.h"

#include "image/BufferScalers.h"
#include "image/NImage.h"
#include "image/ParallelRows.h"
#include "image/ScalePasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Used for destinations too: the passes write through this view into the image's own pixels, so
// the image must outlive it.
ScalePixels PixelsOf(const NImage& image)
{
    return {image.pixels, static_cast<UINT>(image.width), static_cast<UINT>(image.height), image.stride};
}

// Both valid, of the same depth of 24 or 32 bits.
bool CanScale(const NImage& source, const NImage& destination)
{
    // The destination has to exist at its target size already, because the scale is derived from
    // the two sizes. Limiting the depth to 24 or 32 bits makes bitCount / 8 exactly 3 or 4 bytes
    // per pixel.
    return source.valid && destination.valid && source.pixels && destination.pixels &&
           (source.bitCount == 24 || source.bitCount == 32) && destination.bitCount == source.bitCount;
}

// Goes row by row because the two strides may differ, and leaves row padding alone: 3 pixels of 3
// bytes copy 9 bytes even where the stride is 12. The callers must pass buffers of equal size, as
// the bounds come from the source.
void CopyRows(const ScalePixels& s, const ScalePixels& d, UINT bpp)
{
    const size_t bytes = static_cast<size_t>(s.width) * bpp;
    for (UINT y = 0; y < s.height; ++y)
        std::memcpy(d.pixels + y * d.stride, s.pixels + y * s.stride, bytes);
}
} // namespace

// The edge itself counts as inside. The height of 1 is not scaled to the width, since the table
// build divides by the sum of the weights.
double NImageScaleFilterBox::Filter(double x) const
{
    return std::fabs(x) <= width ? 1.0 : 0.0;
}

// A triangle whose peak equals its width; with a width of 1 it falls from 1 at the centre to 0 one
// pixel away.
double NImageScaleFilterBilinear::Filter(double x) const
{
    const double t = std::fabs(x);
    return t < width ? width - t : 0.0;
}

// Expands the two-parameter cubic into polynomial coefficients: p for distances below 1, q for 1
// to 2. There is no p1 because the linear term of the inner piece is zero. Both pieces give b / 6
// at distance 1, so they join without a step, and q reaches 0 at 2, the width handed to the base
// class. For b = c = 1/3 the centre is 8/9 and the joint 1/18.
NImageScaleFilterBicubic::NImageScaleFilterBicubic(double b, double c)
    : NImageScaleFilterGeneric(2.0), m_p0((6 - 2 * b) / 6), m_p2((-18 + 12 * b + 6 * c) / 6),
      m_p3((12 - 9 * b - 6 * c) / 6), m_q0((8 * b + 24 * c) / 6), m_q1((-12 * b - 48 * c) / 6),
      m_q2((6 * b + 30 * c) / 6), m_q3((-b - 6 * c) / 6)
{
}

double NImageScaleFilterBicubic::Filter(double x) const
{
    const double t = std::fabs(x);
    if (t < 1.0)
        return m_p0 + t * t * (m_p2 + t * m_p3);
    if (t < 2.0)
        return m_q0 + t * (m_q1 + t * (m_q2 + t * m_q3));
    return 0.0;
}

// Gives 1 at distance 0 and 0 at 1 and 2, so when enlarging, a destination pixel centred on a
// source pixel keeps its value. Between 1 and 2 the weights are negative, for example -0.0625 at
// 1.5.
double NImageScaleFilterCatmullRom::Filter(double x) const
{
    const double t = std::fabs(x);
    if (t < 1.0)
        return (3 * t * t * t - 5 * t * t + 2) / 2;
    if (t < 2.0)
        return (-t * t * t + 5 * t * t - 8 * t + 4) / 2;
    return 0.0;
}

double NImageScaleFilterLanczos3::Filter(double x) const
{
    const double t = std::fabs(x);
    if (t >= width)
        return 0.0;
    // Both quotients below would be 0 / 0 here, and the resulting NaN would spread to the whole
    // weight sum.
    if (x == 0.0)
        return 1.0;
    // A sinc multiplied by a second sinc stretched to the kernel's width, which brings the product
    // down to 0 at the edge.
    const double a = kPi * x;
    const double b = kPi * x / width;
    return std::sin(a) / a * (std::sin(b) / b);
}

// Does not interpolate: on a source pixel the weights are 1/6, 2/3, 1/6, so the picture is
// softened even without a change of scale. Both pieces give 1/6 at distance 1.
double NImageScaleFilterBSpline::Filter(double x) const
{
    const double t = std::fabs(x);
    if (t < 1.0)
        return (3 * t * t * t - 6 * t * t + 4) / 6;
    if (t < 2.0)
    {
        const double u = 2 - t;
        return u * u * u / 6;
    }
    return 0.0;
}

double NImageScaleFilterBlackman::Filter(double x) const
{
    if (std::fabs(x) > width)
        return 0.0;
    // n - 1 is twice the width, so u runs from -0.5 to 0.5 across the support. The result is 1 at
    // the centre and 0.42 - 0.5 + 0.08, zero up to rounding, at the edges.
    const double n = 2 * width + 1;
    const double u = x / (n - 1);
    return 0.42 + 0.5 * std::cos(2 * kPi * u) + 0.08 * std::cos(4 * kPi * u);
}

// Returns null for a mode outside 5 to 11. The engine dereferences its kernel, so a caller has to
// test the result first.
std::unique_ptr<NImageScaleFilterGeneric> CreateScaleFilter(int mode)
{
    switch (mode)
    {
    case 5:
        return std::make_unique<NImageScaleFilterBox>();
    case 6:
        return std::make_unique<NImageScaleFilterBilinear>();
    case 7:
        return std::make_unique<NImageScaleFilterBicubic>(1.0 / 3.0, 1.0 / 3.0);
    case 8:
        return std::make_unique<NImageScaleFilterCatmullRom>();
    case 9:
        return std::make_unique<NImageScaleFilterLanczos3>();
    case 10:
        return std::make_unique<NImageScaleFilterBSpline>();
    case 11:
        return std::make_unique<NImageScaleFilterBlackman>();
    default:
        return nullptr;
    }
}

bool ScaleContributionTable::Build(const NImageScaleFilterGeneric& kernel, UINT destinationLength,
                                   UINT sourceLength)
{
    // Dropping the old contents first means that each false return leaves an empty table, not a
    // stale one.
    Release();
    if (destinationLength == 0 || sourceLength == 0)
        return false;
    const double scale = static_cast<double>(destinationLength) / static_cast<double>(sourceLength);
    double w = kernel.width;
    double f = 1.0;
    // When shrinking, the kernel is stretched over the source so that every source pixel
    // contributes. Going from 100 to 25 pixels, the scale is 0.25 and a kernel of width 1 reaches
    // 4 source pixels to each side.
    if (scale < 1.0)
    {
        w = kernel.width / scale;
        f = scale;
    }
    const double span = 2 * std::ceil(w) + 1;
    // Written as a negation so that a NaN is refused as well; the bound keeps the cast to int32_t
    // defined.
    if (!(span < 2147483647.0))
        return false;
    const int32_t taps = static_cast<int32_t>(span);
    try
    {
        // One row of `taps` weights per destination pixel, zeroed so that the entries past a
        // pixel's last tap stay 0.
        m_weights.assign(static_cast<size_t>(destinationLength) * static_cast<size_t>(taps), 0.0);
        m_left.resize(destinationLength);
        m_right.resize(destinationLength);
    }
    catch (const std::bad_alloc&)
    {
        Release();
        return false;
    }
    count = destinationLength;
    window = taps;

    const int64_t last = static_cast<int64_t>(sourceLength) - 1;
    for (UINT j = 0; j < destinationLength; ++j)
    {
        // Maps pixel centres, not corners: (j + 0.5) / scale - 0.5. At scale 0.25, destination
        // pixel 0 lands on 1.5, the middle of source pixels 0 to 3.
        const double centre = j / scale + (0.5 / scale - 0.5);
        int64_t left = std::max<int64_t>(static_cast<int64_t>(std::floor(centre - w)), 0);
        const int64_t right0 = std::min<int64_t>(static_cast<int64_t>(std::ceil(centre + w)), last);
        int64_t right = right0;
        // Rounding outward at both ends can give one tap more than the window, which would spill
        // into the next pixel's weights. With w = 4 and centre 9.5 the range 5 to 14 has 10 taps
        // for a window of 9. The dropped left tap lies 4.5 away, beyond the kernel's reach.
        if (right - left + 1 > window)
            ++left;
        left = std::min(left, right);
        double* weight = m_weights.data() + static_cast<size_t>(j) * window;
        double total = 0.0;
        for (int64_t i = left; i <= right; ++i)
        {
            const double v = f * kernel.Filter(f * (centre - static_cast<double>(i)));
            weight[i - left] = v;
            total += v;
        }
        // Taps beyond the image border were cut off, so the rest are scaled up to a sum of 1;
        // otherwise the edges would darken. For a triangle of width 1 at scale 0.25, pixel 0 sums
        // to 0.875, and its largest weights grow from 0.21875 to 0.25.
        if (total > 0.0 && total != 1.0)
        {
            for (int64_t i = 0; i <= right - left; ++i)
                weight[i] /= total;
            // Trims zero weights at the right end only, as the weights are indexed from left and
            // cutting there would mean moving them.
            while (weight[right - left] == 0.0 && right > left)
                --right;
        }
        else if (!(total > 0.0))
        {
            // No tap carries weight (Blackman's support ends exactly half a pixel out, where its value
            // rounds to just below zero): the nearest source pixels share the destination pixel equally.
            double nearest = INFINITY;
            for (int64_t i = left; i <= right; ++i)
                nearest = std::min(nearest, std::fabs(centre - static_cast<double>(i)));
            // The tolerance lets a tie survive rounding: a centre of 1.5 gives pixels 1 and 2 a
            // weight of 1/2 each.
            int shared = 0;
            for (int64_t i = left; i <= right; ++i)
                shared += std::fabs(centre - static_cast<double>(i)) <= nearest + 1e-9 ? 1 : 0;
            for (int64_t i = left; i <= right; ++i)
                weight[i - left] =
                    std::fabs(centre - static_cast<double>(i)) <= nearest + 1e-9 ? 1.0 / shared : 0.0;
        }
        m_left[j] = static_cast<int32_t>(left);
        m_right[j] = static_cast<int32_t>(right);
    }
    return true;
}

void ScaleContributionTable::Release()
{
    count = 0;
    window = 0;
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity. The scaling functions rely on this to drop a table before taking scratch memory.
    std::vector<double>().swap(m_weights);
    std::vector<int32_t>().swap(m_left);
    std::vector<int32_t>().swap(m_right);
}

namespace
{
// Per-thread scratch memory, taken before a parallel region so that nothing is allocated inside it.
template <class T> class ThreadScratch
{
public:
    // Failure shows up as a null block instead of an exception, so Valid() must be checked before
    // For(). Numbers and pointers start uninitialised, and a thread index must stay below
    // MaxParallelThreads().
    explicit ThreadScratch(size_t perThread)
        : m_perThread(perThread), m_data(new (std::nothrow) T[MaxParallelThreads() * perThread])
    {
    }
    bool Valid() const { return m_data != nullptr; }
    T* For(size_t thread) const { return m_data.get() + thread * m_perThread; }

private:
    size_t m_perThread;
    std::unique_ptr<T[]> m_data;
};

// The largest count actually used, which trimming can bring below the table's window; it sizes the
// pointer lists and the ring of intermediate rows.
int MostTaps(const ScaleContributionTable& table)
{
    int taps = 1;
    for (UINT j = 0; j < table.count; ++j)
        taps = std::max(taps, table.right(j) - table.left(j) + 1);
    return taps;
}

// The source rows of destination row y of a vertical table, rows[i] from rowAt(left + i).
template <class RowAt>
int TapRows(const ScaleContributionTable& table, UINT y, const BYTE** rows, RowAt rowAt)
{
    // `rows` needs room for MostTaps(table) pointers.
    const int taps = table.right(y) - table.left(y) + 1;
    for (int i = 0; i < taps; ++i)
        rows[i] = rowAt(static_cast<size_t>(table.left(y) + i));
    return taps;
}
} // namespace

// Expects both buffers to have the same height: destination row y is made from source row y alone,
// which lets the threads share out the rows.
bool NImageScaleEngine::ScaleBufferHorizontal(const ScalePixels& source, const ScalePixels& destination,
                                              UINT bytesPerPixel) const
{
    if (source.width == destination.width)
    {
        CopyRows(source, destination, bytesPerPixel);
        return true;
    }
    ScaleContributionTable table;
    PaddedContributions taps;
    if (!table.Build(*kernel, destination.width, source.width) || !PadContributions(table, taps))
        return false;
    // From here on the pass needs just the padded copy.
    table.Release();
    const size_t lineDoubles = HorizontalLineDoubles(source.width, taps.taps);
    const ThreadScratch<double> lines(lineDoubles);
    if (!lines.Valid())
        return false;
    const size_t work = static_cast<size_t>(destination.width) * static_cast<size_t>(taps.taps);
    ForEachStaticBlock(destination.height, work,
                       [&](size_t thread, size_t begin, size_t end)
                       {
                           // The line buffer is prepared once per block and then reused for each
                           // of its rows.
                           double* line = lines.For(thread);
                           PrepareHorizontalLine(line, source.width, taps.taps);
                           for (size_t y = begin; y < end; ++y)
                               HorizontalPassRow(source.pixels + y * source.stride, source.width,
                                                 destination.pixels + y * destination.stride,
                                                 destination.width, bytesPerPixel, taps, line);
                       });
    return true;
}

// Expects equal widths. Each thread walks all destination rows but writes only its own byte range:
// columns 100 to 200 at 3 bytes per pixel are bytes 300 to 600. The table has to stay alive
// throughout, as its weights are read in place.
bool NImageScaleEngine::ScaleBufferVertical(const ScalePixels& source, const ScalePixels& destination,
                                            UINT bytesPerPixel) const
{
    if (source.height == destination.height)
    {
        CopyRows(source, destination, bytesPerPixel);
        return true;
    }
    ScaleContributionTable table;
    if (!table.Build(*kernel, destination.height, source.height))
        return false;
    const int mostTaps = MostTaps(table);
    const ThreadScratch<const BYTE*> pointers(static_cast<size_t>(mostTaps));
    if (!pointers.Valid())
        return false;
    const size_t work =
        static_cast<size_t>(destination.height) * static_cast<size_t>(mostTaps) * bytesPerPixel;
    // The destination columns are split among the threads.
    ForEachStaticBlock(
        destination.width, work,
        [&](size_t thread, size_t begin, size_t end)
        {
            const BYTE** rows = pointers.For(thread);
            for (UINT y = 0; y < destination.height; ++y)
            {
                const int taps =
                    TapRows(table, y, rows, [&](size_t r) { return source.pixels + r * source.stride; });
                VerticalPassRow(rows, table.weights(y), taps, destination.pixels + y * destination.stride,
                                begin * bytesPerPixel, end * bytesPerPixel);
            }
        });
    return true;
}

// Gives the bytes of two separate passes without a full intermediate image. The price is that rows
// needed on both sides of a block boundary may be computed by both threads.
bool NImageScaleEngine::ScaleBuffer(const ScalePixels& source, const ScalePixels& destination,
                                    UINT bytesPerPixel) const
{
    // A pass over an axis that keeps its length would only copy: the other pass then runs alone.
    if (source.width == destination.width)
        return ScaleBufferVertical(source, destination, bytesPerPixel);
    if (source.height == destination.height)
        return ScaleBufferHorizontal(source, destination, bytesPerPixel);

    // The order that keeps the intermediate rows the fewer bytes.
    const bool verticalFirst = static_cast<uint64_t>(source.height) * destination.width >
                               static_cast<uint64_t>(destination.height) * source.width;
    ScaleContributionTable horizontalTable, vertical;
    PaddedContributions horizontal;
    if (!horizontalTable.Build(*kernel, destination.width, source.width) ||
        !PadContributions(horizontalTable, horizontal) ||
        !vertical.Build(*kernel, destination.height, source.height))
        return false;
    horizontalTable.Release();
    const int verticalTaps = MostTaps(vertical);

    // Each thread makes the destination rows of its block, computing the intermediate rows it needs
    // itself: the intermediate image is never held whole. Its bytes are those of the two separate passes.
    const size_t lineDoubles = HorizontalLineDoubles(source.width, horizontal.taps);
    // An intermediate row is as wide as the source if the vertical pass comes first, otherwise as
    // wide as the destination. From 400 x 300 to 100 x 200, horizontal first means 100 x 300
    // intermediate pixels against 400 x 200, so the horizontal pass goes first.
    const size_t middleBytes =
        (verticalFirst ? source.width : destination.width) * static_cast<size_t>(bytesPerPixel);
    // With the vertical pass first, each intermediate row is consumed at once and a single one is
    // enough; otherwise all the rows under one destination row's taps must be held together.
    const size_t middleRows = verticalFirst ? 1 : static_cast<size_t>(verticalTaps);
    const ThreadScratch<double> lines(lineDoubles);
    const ThreadScratch<BYTE> middle(middleBytes * middleRows);
    const ThreadScratch<const BYTE*> pointers(static_cast<size_t>(verticalTaps));
    if (!lines.Valid() || !middle.Valid() || !pointers.Valid())
        return false;

    const size_t work =
        static_cast<size_t>(destination.width) * (horizontal.taps + verticalTaps) * bytesPerPixel;
    ForEachStaticBlock(
        destination.height, work,
        [&](size_t thread, size_t begin, size_t end)
        {
            double* line = lines.For(thread);
            PrepareHorizontalLine(line, source.width, horizontal.taps);
            BYTE* rowsOfMiddle = middle.For(thread);
            const BYTE** rows = pointers.For(thread);
            if (verticalFirst)
            {
                for (size_t y = begin; y < end; ++y)
                {
                    const UINT j = static_cast<UINT>(y);
                    const int taps = TapRows(vertical, j, rows,
                                             [&](size_t r) { return source.pixels + r * source.stride; });
                    VerticalPassRow(rows, vertical.weights(j), taps, rowsOfMiddle, 0, middleBytes);
                    HorizontalPassRow(rowsOfMiddle, source.width, destination.pixels + y * destination.stride,
                                      destination.width, bytesPerPixel, horizontal, line);
                }
                return;
            }
            // A ring of the last horizontal rows, enough for any destination row's taps.
            auto slot = [&](size_t r) { return rowsOfMiddle + (r % middleRows) * middleBytes; };
            // Begins at the lowest source row that any destination row of this block reads, so no
            // tap meets a slot that was not filled.
            size_t next = static_cast<size_t>(vertical.left(static_cast<UINT>(begin)));
            for (size_t y = begin; y < end; ++y)
                next = std::min(next, static_cast<size_t>(vertical.left(static_cast<UINT>(y))));
            for (size_t y = begin; y < end; ++y)
            {
                const UINT j = static_cast<UINT>(y);
                // Only rows not yet made are computed; those shared with the previous destination
                // row are still in the ring. With 4 slots, source rows 5 to 8 occupy slots 1, 2,
                // 3, 0, and row 8 replaces row 4.
                for (; next <= static_cast<size_t>(vertical.right(j)); ++next)
                    HorizontalPassRow(source.pixels + next * source.stride, source.width, slot(next),
                                      destination.width, bytesPerPixel, horizontal, line);
                // The pointer list puts the rows back in tap order even where the ring has
                // wrapped.
                const int taps = TapRows(vertical, j, rows, slot);
                VerticalPassRow(rows, vertical.weights(j), taps, destination.pixels + y * destination.stride,
                                0, middleBytes);
            }
        });
    return true;
}

// The target size is whatever size the destination image already has.
bool NImageScaleEngine::Scale(const NImage& source, NImage& destination) const
{
    if (!CanScale(source, destination))
        return false;
    return ScaleBuffer(PixelsOf(source), PixelsOf(destination), source.bitCount / 8u);
}

bool NImageScaleEngine::ScaleHorizontal(const NImage& source, NImage& destination) const
{
    // Tested before CanScale, so an unchanged width is a plain copy whatever the source's depth,
    // and the destination's own height and depth are not compared.
    if (source.valid && source.width == destination.width)
        return destination.CopyFrom(source);
    // The heights must agree because the pass reads the source row with the same index as the
    // destination row.
    if (!CanScale(source, destination) || source.height != destination.height)
        return false;
    return ScaleBufferHorizontal(PixelsOf(source), PixelsOf(destination), source.bitCount / 8u);
}

bool NImageScaleEngine::ScaleVertical(const NImage& source, NImage& destination) const
{
    if (source.valid && source.height == destination.height)
        return destination.CopyFrom(source);
    // Here the widths must agree, as the pass uses the same byte offsets within source and
    // destination rows.
    if (!CanScale(source, destination) || source.width != destination.width)
        return false;
    return ScaleBufferVertical(PixelsOf(source), PixelsOf(destination), source.bitCount / 8u);
}
