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

ScalePixels PixelsOf(const NImage& image)
{
    return {image.pixels, static_cast<UINT>(image.width), static_cast<UINT>(image.height), image.stride};
}

// Both valid, of the same depth of 24 or 32 bits.
bool CanScale(const NImage& source, const NImage& destination)
{
    return source.valid && destination.valid && source.pixels && destination.pixels &&
           (source.bitCount == 24 || source.bitCount == 32) && destination.bitCount == source.bitCount;
}

void CopyRows(const ScalePixels& s, const ScalePixels& d, UINT bpp)
{
    const size_t bytes = static_cast<size_t>(s.width) * bpp;
    for (UINT y = 0; y < s.height; ++y)
        std::memcpy(d.pixels + y * d.stride, s.pixels + y * s.stride, bytes);
}
} // namespace

double NImageScaleFilterBox::Filter(double x) const
{
    return std::fabs(x) <= width ? 1.0 : 0.0;
}

double NImageScaleFilterBilinear::Filter(double x) const
{
    const double t = std::fabs(x);
    return t < width ? width - t : 0.0;
}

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
    if (x == 0.0)
        return 1.0;
    const double a = kPi * x;
    const double b = kPi * x / width;
    return std::sin(a) / a * (std::sin(b) / b);
}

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
    const double n = 2 * width + 1;
    const double u = x / (n - 1);
    return 0.42 + 0.5 * std::cos(2 * kPi * u) + 0.08 * std::cos(4 * kPi * u);
}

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
    Release();
    if (destinationLength == 0 || sourceLength == 0)
        return false;
    const double scale = static_cast<double>(destinationLength) / static_cast<double>(sourceLength);
    double w = kernel.width;
    double f = 1.0;
    if (scale < 1.0)
    {
        w = kernel.width / scale;
        f = scale;
    }
    const double span = 2 * std::ceil(w) + 1;
    if (!(span < 2147483647.0))
        return false;
    const int32_t taps = static_cast<int32_t>(span);
    try
    {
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
        const double centre = j / scale + (0.5 / scale - 0.5);
        int64_t left = std::max<int64_t>(static_cast<int64_t>(std::floor(centre - w)), 0);
        const int64_t right0 = std::min<int64_t>(static_cast<int64_t>(std::ceil(centre + w)), last);
        int64_t right = right0;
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
        if (total > 0.0 && total != 1.0)
        {
            for (int64_t i = 0; i <= right - left; ++i)
                weight[i] /= total;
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
    std::vector<double>().swap(m_weights);
    std::vector<int32_t>().swap(m_left);
    std::vector<int32_t>().swap(m_right);
}

bool NImageScaleEngine::ScaleBufferHorizontal(const ScalePixels& source, const ScalePixels& destination,
                                              UINT bytesPerPixel) const
{
    if (source.width == destination.width)
    {
        CopyRows(source, destination, bytesPerPixel);
        return true;
    }
    ScaleContributionTable table;
    if (!table.Build(*kernel, destination.width, source.width))
        return false;
    PaddedContributions taps;
    if (!PadContributions(table, taps))
        return false;
    table.Release();
    const size_t lineDoubles = HorizontalLineDoubles(source.width, taps.taps);
    std::unique_ptr<double[]> lines(new (std::nothrow) double[MaxParallelThreads() * lineDoubles]);
    if (!lines)
        return false;
    const size_t work = static_cast<size_t>(destination.width) * static_cast<size_t>(taps.taps);
    ForEachStaticBlock(destination.height, work,
                       [&](size_t thread, size_t begin, size_t end)
                       {
                           HorizontalPassRows(source, destination, bytesPerPixel, taps, begin, end,
                                              lines.get() + thread * lineDoubles);
                       });
    return true;
}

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
    const size_t work = static_cast<size_t>(destination.height) * static_cast<size_t>(table.window);
    ForEachStaticBlock(
        destination.width, work * bytesPerPixel,
        [&](size_t, size_t begin, size_t end)
        { VerticalPassColumns(source, destination, table, begin * bytesPerPixel, end * bytesPerPixel); });
    return true;
}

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
    ScalePixels middle{nullptr, verticalFirst ? source.width : destination.width,
                       verticalFirst ? destination.height : source.height, 0};
    middle.stride = DibStride(middle.width, bytesPerPixel * 8);
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[middle.stride * middle.height]);
    if (!buffer)
        return false;
    middle.pixels = buffer.get();
    if (verticalFirst)
        return ScaleBufferVertical(source, middle, bytesPerPixel) &&
               ScaleBufferHorizontal(middle, destination, bytesPerPixel);
    return ScaleBufferHorizontal(source, middle, bytesPerPixel) &&
           ScaleBufferVertical(middle, destination, bytesPerPixel);
}

bool NImageScaleEngine::Scale(const NImage& source, NImage& destination) const
{
    if (!CanScale(source, destination))
        return false;
    return ScaleBuffer(PixelsOf(source), PixelsOf(destination), source.bitCount / 8u);
}

bool NImageScaleEngine::ScaleHorizontal(const NImage& source, NImage& destination) const
{
    if (source.valid && source.width == destination.width)
        return destination.CopyFrom(source);
    if (!CanScale(source, destination) || source.height != destination.height)
        return false;
    return ScaleBufferHorizontal(PixelsOf(source), PixelsOf(destination), source.bitCount / 8u);
}

bool NImageScaleEngine::ScaleVertical(const NImage& source, NImage& destination) const
{
    if (source.valid && source.height == destination.height)
        return destination.CopyFrom(source);
    if (!CanScale(source, destination) || source.width != destination.width)
        return false;
    return ScaleBufferVertical(PixelsOf(source), PixelsOf(destination), source.bitCount / 8u);
}
