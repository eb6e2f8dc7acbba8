#pragma once
// The two-pass filter engine behind the quality scaling modes 5 to 11, with its seven kernels.
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class NImage;

// A kernel: width is the half-width of its support in source pixels at scale 1. Immutable once made.
class NImageScaleFilterGeneric
{
public:
    explicit NImageScaleFilterGeneric(double supportWidth) : width(supportWidth) {}
    virtual ~NImageScaleFilterGeneric() = default;
    virtual double Filter(double x) const = 0;

    double width;
};

class NImageScaleFilterBox final : public NImageScaleFilterGeneric
{
public:
    NImageScaleFilterBox() : NImageScaleFilterGeneric(0.5) {}
    double Filter(double x) const override;
};

class NImageScaleFilterBilinear final : public NImageScaleFilterGeneric
{
public:
    NImageScaleFilterBilinear() : NImageScaleFilterGeneric(1.0) {}
    double Filter(double x) const override;
};

// Mitchell-Netravali cubic; the resizer uses B = C = 1/3.
class NImageScaleFilterBicubic final : public NImageScaleFilterGeneric
{
public:
    NImageScaleFilterBicubic(double b, double c);
    double Filter(double x) const override;

private:
    double m_p0, m_p2, m_p3, m_q0, m_q1, m_q2, m_q3;
};

class NImageScaleFilterCatmullRom final : public NImageScaleFilterGeneric
{
public:
    NImageScaleFilterCatmullRom() : NImageScaleFilterGeneric(2.0) {}
    double Filter(double x) const override;
};

class NImageScaleFilterLanczos3 final : public NImageScaleFilterGeneric
{
public:
    NImageScaleFilterLanczos3() : NImageScaleFilterGeneric(3.0) {}
    double Filter(double x) const override;
};

class NImageScaleFilterBSpline final : public NImageScaleFilterGeneric
{
public:
    NImageScaleFilterBSpline() : NImageScaleFilterGeneric(2.0) {}
    double Filter(double x) const override;
};

class NImageScaleFilterBlackman final : public NImageScaleFilterGeneric
{
public:
    NImageScaleFilterBlackman() : NImageScaleFilterGeneric(0.5) {}
    double Filter(double x) const override;
};

// The kernel of scaling mode 5 (Box) to 11 (Blackman); null for any other mode.
std::unique_ptr<NImageScaleFilterGeneric> CreateScaleFilter(int mode);

// Which source pixels make up each destination pixel of one pass, and with what weights.
class ScaleContributionTable
{
public:
    // False when the tables cannot be allocated or a length is 0.
    bool Build(const NImageScaleFilterGeneric& kernel, UINT destinationLength, UINT sourceLength);
    void Release();

    // Both source indices inclusive; weights(j)[i - left(j)] belongs to source index i.
    int32_t left(UINT j) const { return m_left[j]; }
    int32_t right(UINT j) const { return m_right[j]; }
    const double* weights(UINT j) const { return m_weights.data() + static_cast<size_t>(j) * window; }

    UINT count = 0;
    int32_t window = 0;

private:
    std::vector<double> m_weights;
    std::vector<int32_t> m_left;
    std::vector<int32_t> m_right;
};

// Pixel rows of 3 or 4 bytes a pixel, each row stride bytes long.
struct ScalePixels
{
    BYTE* pixels;
    UINT width;
    UINT height;
    size_t stride;
};

class NImageScaleEngine
{
public:
    // The kernel is not owned; it must outlive the engine's calls.
    explicit NImageScaleEngine(const NImageScaleFilterGeneric* filter) : kernel(filter) {}
    virtual ~NImageScaleEngine() = default;

    // Both images of 24 or 32 bits, the destination already created at its target size and at the
    // source's depth. False when the intermediate rows or the tables cannot be had; the destination is
    // then untouched.
    bool Scale(const NImage& source, NImage& destination) const;
    // One pass each; the other axis must already match. Equal lengths make the destination a copy.
    bool ScaleHorizontal(const NImage& source, NImage& destination) const;
    bool ScaleVertical(const NImage& source, NImage& destination) const;

    // Both passes over buffers of the same bytes per pixel, the smaller intermediate first. False when
    // the intermediate or the tables cannot be allocated; the destination is then untouched.
    bool ScaleBuffer(const ScalePixels& source, const ScalePixels& destination, UINT bytesPerPixel) const;
    // One pass each; the other axis must already match. Equal lengths copy the rows.
    bool ScaleBufferHorizontal(const ScalePixels& source, const ScalePixels& destination,
                               UINT bytesPerPixel) const;
    bool ScaleBufferVertical(const ScalePixels& source, const ScalePixels& destination,
                             UINT bytesPerPixel) const;

    const NImageScaleFilterGeneric* kernel;
};
