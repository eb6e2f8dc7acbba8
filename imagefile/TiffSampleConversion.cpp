#include "imagefile/TiffSampleConversion.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <new>
#include <vector>

namespace
{
double HalfToDouble(uint16_t half)
{
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    double value;
    if (exponent == 0)
        value = std::ldexp(mantissa, -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(mantissa + 1024, exponent - 25);
    return (half & 0x8000) ? -value : value;
}

// Sample i of a row of whole-byte samples of the given width, in the host's order as libtiff
// delivers them.
double FloatSample(const BYTE* row, size_t i, int bits)
{
    switch (bits)
    {
    case 16:
    {
        uint16_t half;
        std::memcpy(&half, row + i * 2, 2);
        return HalfToDouble(half);
    }
    case 32:
    {
        float value;
        std::memcpy(&value, row + i * 4, 4);
        return value;
    }
    default:
    {
        double value;
        std::memcpy(&value, row + i * 8, 8);
        return value;
    }
    }
}

BYTE UnitToByte(double value)
{
    if (!(value > 0)) // NaN too
        return 0;
    if (value >= 1)
        return 255;
    return static_cast<BYTE>(value * 255 + 0.5);
}

// The most significant byte of an unsigned sample of 16, 24, 32 or 64 bits, in the host's order
// as libtiff delivers whole-byte samples.
BYTE HighByte(const BYTE* row, size_t i, int bits)
{
    switch (bits)
    {
    case 24:
        return row[i * 3 + 2];
    case 16:
    {
        uint16_t value;
        std::memcpy(&value, row + i * 2, 2);
        return static_cast<BYTE>(value >> 8);
    }
    case 32:
    {
        uint32_t value;
        std::memcpy(&value, row + i * 4, 4);
        return static_cast<BYTE>(value >> 24);
    }
    default:
    {
        uint64_t value;
        std::memcpy(&value, row + i * 8, 8);
        return static_cast<BYTE>(value >> 56);
    }
    }
}

BYTE LabChannel(double c)
{
    c = c > 0.00304 ? 1.055 * std::pow(c, 0.41667) - 0.055 : 12.92 * c;
    const double scaled = std::trunc(c * 255);
    return static_cast<BYTE>(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
}

void LabToBgr(BYTE lightness, BYTE aByte, BYTE bByte, BYTE* out)
{
    const double a = static_cast<int8_t>(aByte);
    const double b = static_cast<int8_t>(bByte);
    const double fy = (lightness / 2.55 + 16) / 116;
    const double y = fy * fy * fy;
    const double fx = fy + a * 0.002;
    const double fz = fy - b * 0.005;
    const double x = 0.95047 * fx * fx * fx;
    const double z = 1.0883 * fz * fz * fz;
    out[2] = LabChannel(3.240479 * x - 1.53715 * y - 0.498535 * z);
    out[1] = LabChannel(-0.969256 * x + 1.875992 * y + 0.041556 * z);
    out[0] = LabChannel(0.055648 * x - 0.204043 * y + 1.057311 * z);
}


// An unsigned sample of any width up to 32 bits from a row packed with the first bit highest.
uint32_t PackedSample(const BYTE* row, size_t i, int bits)
{
    const uint64_t first = uint64_t(i) * bits;
    const size_t at = static_cast<size_t>(first >> 3);
    const int skip = static_cast<int>(first & 7);
    const int span = (skip + bits + 7) / 8;
    uint64_t window = 0;
    for (int b = 0; b < span; ++b)
        window = (window << 8) | row[at + b];
    return static_cast<uint32_t>((window >> (span * 8 - skip - bits)) & ((uint64_t(1) << bits) - 1));
}

// A sample of any depth on the 8-bit scale: narrower samples stretched to it, wider ones cut to
// their most significant byte.
BYTE SampleByte(const BYTE* row, size_t i, int bits)
{
    if (bits == 8)
        return row[i];
    if (bits % 8 == 0)
        return HighByte(row, i, bits);
    const uint32_t value = PackedSample(row, i, bits);
    if (bits > 8)
        return static_cast<BYTE>(value >> (bits - 8));
    const uint32_t top = (1u << bits) - 1;
    return static_cast<BYTE>((value * 255 + top / 2) / top);
}

// The strip or tile rows of one pass, handed out as contiguous rows of rowBytes each whatever the
// file's planar configuration and tiling. Only the samples the conversion uses are read, and a
// strip or tile that cannot be read leaves its samples 0.
class PassReader
{
public:
    PassReader(TIFF* tiff, const TiffLayout& layout, uint16_t usedSamples)
        : m_tiff(tiff), m_width(layout.width), m_samples(layout.samples), m_bits(layout.bits),
          m_usedSamples(std::min(usedSamples, layout.samples))
    {
        uint16_t planar = PLANARCONFIG_CONTIG;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        m_separate = planar == PLANARCONFIG_SEPARATE && m_samples > 1;
        m_tiled = TIFFIsTiled(tiff) != 0;
        if (m_tiled)
        {
            TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &m_tileWidth);
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &m_tileLength);
        }
        m_rowBytes = (uint64_t(m_samples) * m_bits * m_width + 7) / 8;
        m_planeRowBytes = (uint64_t(m_bits) * m_width + 7) / 8;
    }

    uint64_t RowBytes() const { return m_rowBytes; }
    bool Tiled() const { return m_tiled; }
    uint32_t TileLength() const { return m_tileLength; }
    bool Valid() const { return !m_tiled || (m_tileWidth > 0 && m_tileLength > 0); }
    // Separate planes are only regrouped for whole-byte samples.
    bool Addressable() const { return !m_separate || m_bits % 8 == 0; }

    // Reads rows first .. first + count - 1 into rows; the number of strips or tiles read.
    uint64_t Read(uint32_t first, uint32_t count, BYTE* rows, std::vector<BYTE>& work)
    {
        if (!m_separate)
            return ReadPlane(first, count, 0, m_rowBytes, m_samples, rows, work);
        const size_t planeBytes = static_cast<size_t>(m_planeRowBytes) * count;
        if (m_plane.size() < planeBytes)
            m_plane.resize(planeBytes);
        const size_t sampleBytes = m_bits / 8;
        uint64_t read = 0;
        for (uint16_t s = 0; s < m_usedSamples; ++s)
        {
            read += ReadPlane(first, count, s, m_planeRowBytes, 1, m_plane.data(), work);
            for (uint32_t r = 0; r < count; ++r)
            {
                const BYTE* in = m_plane.data() + static_cast<size_t>(r) * m_planeRowBytes;
                BYTE* out = rows + static_cast<size_t>(r) * m_rowBytes + s * sampleBytes;
                for (uint32_t x = 0; x < m_width; ++x)
                    std::memcpy(out + static_cast<size_t>(x) * m_samples * sampleBytes, in + x * sampleBytes,
                                sampleBytes);
            }
        }
        return read;
    }

private:
    uint64_t ReadPlane(uint32_t first, uint32_t count, uint16_t sample, uint64_t rowBytes, uint16_t samplesHere,
                       BYTE* rows, std::vector<BYTE>& work)
    {
        if (!m_tiled)
        {
            const uint32_t strip = TIFFComputeStrip(m_tiff, first, sample);
            const tmsize_t wanted = static_cast<tmsize_t>(rowBytes * count);
            if (TIFFReadEncodedStrip(m_tiff, strip, rows, wanted) != static_cast<tmsize_t>(-1))
                return 1;
            std::memset(rows, 0, static_cast<size_t>(wanted));
            return 0;
        }
        const tmsize_t tileBytes = TIFFTileSize(m_tiff);
        if (tileBytes <= 0)
            return 0;
        if (work.size() < static_cast<size_t>(tileBytes))
            work.resize(static_cast<size_t>(tileBytes));
        const uint64_t tileRowBytes = (uint64_t(samplesHere) * m_bits * m_tileWidth + 7) / 8;
        if (tileRowBytes * std::min(count, m_tileLength) > static_cast<uint64_t>(tileBytes))
            return 0;
        uint64_t read = 0;
        for (uint32_t x = 0, column = 0; x < m_width; x += m_tileWidth, ++column)
        {
            const uint64_t offset = tileRowBytes * column;
            if (offset >= rowBytes)
                break;
            const bool got = TIFFReadTile(m_tiff, work.data(), x, first, 0, sample) != static_cast<tmsize_t>(-1);
            if (got)
                ++read;
            const uint64_t copied = std::min(tileRowBytes, rowBytes - offset);
            for (uint32_t r = 0; r < count && r < m_tileLength; ++r)
            {
                BYTE* to = rows + r * rowBytes + offset;
                if (got)
                    std::memcpy(to, work.data() + r * tileRowBytes, copied);
                else
                    std::memset(to, 0, copied);
            }
        }
        return read;
    }

    TIFF* m_tiff;
    uint32_t m_width;
    uint16_t m_samples;
    uint16_t m_bits;
    uint16_t m_usedSamples;
    bool m_separate = false;
    bool m_tiled = false;
    uint32_t m_tileWidth = 0;
    uint32_t m_tileLength = 0;
    uint64_t m_rowBytes = 0;
    uint64_t m_planeRowBytes = 0;
    std::vector<BYTE> m_plane;
};

// How the rows of a directory become image pixels.
enum class RowForm
{
    Packed,        // one sample of 1, 4 or 8 bits: the bytes are the palette indices
    GreyByte,      // one sample of any other depth, on the 8-bit scale
    FirstSample,   // grey (8 bits) with a dropped second sample
    FloatGrey,     // floating-point grey, a second sample dropped
    FloatColour,   // floating-point red, green, blue and alpha
    Colour,        // red, green, blue (and alpha) of 8 bits, or of 16 bits with straight alpha
    Lab,           // CIELab of 8 bits
    Cmyk,          // cyan, magenta, yellow, black of 16 bits; further samples dropped
    WideIntegers,  // 32-bit integer colour, stretched after the last pass
};

RowForm FormOf(const TiffLayout& layout)
{
    const uint16_t samples = layout.samples;
    const uint16_t bits = layout.bits;
    if (layout.sampleFormat == SAMPLEFORMAT_IEEEFP)
        return samples >= 3 ? RowForm::FloatColour : RowForm::FloatGrey;
    if (layout.photometric == PHOTOMETRIC_SEPARATED && samples >= 4 && bits == 16)
        return RowForm::Cmyk;
    if (bits == 32 && (samples == 3 || samples == 4))
        return RowForm::WideIntegers;
    if (samples >= 3)
        return layout.photometric == PHOTOMETRIC_CIELAB && bits == 8 ? RowForm::Lab : RowForm::Colour;
    if (samples == 2)
        return RowForm::FirstSample;
    return bits == 1 || bits == 4 || bits == 8 ? RowForm::Packed : RowForm::GreyByte;
}

// The samples of a pixel the conversion reads.
uint16_t UsedSamples(RowForm form)
{
    switch (form)
    {
    case RowForm::FirstSample:
    case RowForm::FloatGrey:
        return 1;
    case RowForm::WideIntegers:
        return 3;
    default:
        return 4;
    }
}

bool IsColour(RowForm form)
{
    return form == RowForm::FloatColour || form == RowForm::Colour || form == RowForm::Lab ||
           form == RowForm::Cmyk || form == RowForm::WideIntegers;
}

// The palette of a grey or palette picture at its depth (1, 4 or 8 bits).
int BuildPalette(TIFF* tiff, const TiffLayout& layout, BYTE (&palette)[768])
{
    const uint16_t bits = layout.bits;
    const int depth = bits == 1 ? 1 : bits == 4 ? 4 : 8;
    const int step = depth == 1 ? 255 : depth == 4 ? 17 : 1;
    const int entries = 1 << depth;
    std::memset(palette, 0, sizeof palette);
    if (layout.photometric <= PHOTOMETRIC_MINISBLACK)
    {
        const bool blackIsZero = layout.photometric == PHOTOMETRIC_MINISBLACK;
        for (int i = 0; i < entries; ++i)
        {
            const int grey = blackIsZero ? i * step : 255 - i * step;
            palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = static_cast<BYTE>(grey);
        }
    }
    else if (layout.photometric == PHOTOMETRIC_PALETTE && bits <= 8)
    {
        uint16_t* red = nullptr;
        uint16_t* green = nullptr;
        uint16_t* blue = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) == 1 && red && green && blue)
        {
            const int count = 1 << bits;
            bool eightBit = true;
            for (int i = 0; i < count && eightBit; ++i)
                eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
            for (int i = 0; i < count && i < 256; ++i)
            {
                const uint16_t* channels[3] = {red, green, blue};
                for (int c = 0; c < 3; ++c)
                {
                    const uint32_t value = channels[c][i];
                    palette[i * 3 + c] = static_cast<BYTE>(eightBit ? value : value * 255 / 65535);
                }
            }
        }
    }
    return depth;
}

// The target at its final depth: a palette picture for grey and palette rows, 24 bits (32 with
// alpha) filled white for colour rows.
NImageFileResult CreateTarget(TIFF* tiff, const TiffLayout& layout, RowForm form, NImage& out)
{
    const int width = static_cast<int>(layout.width);
    const int height = static_cast<int>(layout.height);
    if (IsColour(form))
    {
        const bool alpha = layout.samples >= 4 && form != RowForm::Cmyk;
        return out.Create(width, height, alpha ? 32 : 24, 0xFFFFFF) ? kImageFileNoError
                                                                     : kImageFileImageCreationFailed;
    }
    BYTE palette[768];
    const int depth = BuildPalette(tiff, layout, palette);
    return out.Create(width, height, depth, 0, palette) ? kImageFileNoError : kImageFileImageCreationFailed;
}

// One colour pixel (blue, green, red, and alpha when asked) from the samples at x.
void ColourPixel(const BYTE* in, size_t at, const TiffLayout& layout, RowForm form, bool alpha, BYTE* pixel)
{
    const int bits = layout.bits;
    switch (form)
    {
    case RowForm::FloatColour:
        pixel[2] = UnitToByte(FloatSample(in, at, bits));
        pixel[1] = UnitToByte(FloatSample(in, at + 1, bits));
        pixel[0] = UnitToByte(FloatSample(in, at + 2, bits));
        if (alpha)
            pixel[3] = UnitToByte(FloatSample(in, at + 3, bits));
        return;
    case RowForm::Lab:
        LabToBgr(in[at], in[at + 1], in[at + 2], pixel);
        break;
    case RowForm::Cmyk:
    {
        // Inks subtracted from white, each colour darkened by the black ink.
        const int white = 255 - SampleByte(in, at + 3, bits);
        for (int c = 0; c < 3; ++c)
            pixel[2 - c] = static_cast<BYTE>(white * (255 - SampleByte(in, at + c, bits)) / 255);
        return;
    }
    default:
        pixel[0] = SampleByte(in, at + 2, bits);
        pixel[1] = SampleByte(in, at + 1, bits);
        pixel[2] = SampleByte(in, at, bits);
        break;
    }
    if (alpha)
        pixel[3] = SampleByte(in, at + 3, bits);
}

// Converts one row of samples into one image row; the 32-bit integer channels are collected
// instead, for the stretch after the last pass.
void ConvertRow(const BYTE* in, const TiffLayout& layout, RowForm form, uint64_t rowBytes, BYTE* line,
                std::vector<float> (&channels)[3])
{
    const uint32_t width = layout.width;
    const uint16_t samples = layout.samples;
    const int bits = layout.bits;
    const bool alpha = layout.samples >= 4 && form != RowForm::Cmyk;
    switch (form)
    {
    case RowForm::Packed:
        std::memcpy(line, in, static_cast<size_t>(rowBytes));
        return;
    case RowForm::GreyByte:
        for (uint32_t x = 0; x < width; ++x)
            line[x] = SampleByte(in, x, bits);
        return;
    case RowForm::FirstSample:
        for (uint32_t x = 0; x < width; ++x)
            line[x] = in[static_cast<size_t>(x) * samples];
        return;
    case RowForm::FloatGrey:
        // Grey (and grey with alpha, which is dropped) as the index of the grey palette.
        for (uint32_t x = 0; x < width; ++x)
            line[x] = UnitToByte(FloatSample(in, static_cast<size_t>(x) * samples, bits));
        return;
    case RowForm::WideIntegers:
        for (uint32_t x = 0; x < width; ++x)
        {
            for (int c = 0; c < 3; ++c)
            {
                uint32_t value;
                std::memcpy(&value, in + (static_cast<size_t>(x) * samples + c) * 4, 4);
                channels[c].push_back(static_cast<float>(value));
            }
            if (alpha)
                line[x * 4 + 3] = 255;
        }
        return;
    default:
    {
        const size_t pixelStep = alpha ? 4 : 3;
        for (uint32_t x = 0; x < width; ++x)
            ColourPixel(in, static_cast<size_t>(x) * samples, layout, form, alpha, line + x * pixelStep);
        return;
    }
    }
}

// Integer samples of any range: each channel stretched between its 2nd and 98th percentile, then
// brightened.
void StretchWideIntegers(const std::vector<float> (&channels)[3], bool alpha, NImage& out)
{
    float low[3], high[3];
    std::vector<std::future<void>> sorts;
    for (int c = 0; c < 3; ++c)
    {
        sorts.push_back(std::async(std::launch::async,
                                   [&, c]
                                   {
                                       std::vector<float> sorted(channels[c]);
                                       const size_t n = sorted.size();
                                       if (n == 0)
                                       {
                                           low[c] = high[c] = 0;
                                           return;
                                       }
                                       std::sort(sorted.begin(), sorted.end());
                                       low[c] = sorted[static_cast<size_t>(n * 0.02)];
                                       high[c] = sorted[std::min(n - 1, static_cast<size_t>(n * 0.98))];
                                   }));
    }
    for (auto& sort : sorts)
        sort.get();
    const size_t pixelStep = alpha ? 4 : 3;
    size_t index = 0;
    for (int y = 0; y < out.height; ++y)
    {
        BYTE* line = out.Row(out.height - 1 - y);
        for (int x = 0; x < out.width; ++x, ++index)
        {
            for (int c = 0; c < 3; ++c)
            {
                const float v = channels[c][index];
                // A channel of one value has no range to stretch: it keeps its place on the full
                // 32-bit scale.
                double unit = high[c] > low[c] ? (v - low[c]) / (high[c] - low[c]) : v / 4294967295.0;
                unit = unit < 0 ? 0 : unit > 1 ? 1 : unit;
                line[x * pixelStep + 2 - c] = static_cast<BYTE>(unit * 255);
            }
        }
    }
    out.AdjustGamma(0.2);
}
} // namespace

TiffLayout ReadTiffLayout(TIFF* tiff)
{
    TiffLayout layout;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &layout.rowsPerStrip);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &layout.compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &layout.inkSet);
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) == 1 && extraCount > 0 &&
        extraKinds)
    {
        layout.unassociatedAlpha = extraKinds[0] == EXTRASAMPLE_UNASSALPHA;
        layout.declaredAlpha = layout.unassociatedAlpha || extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    if (layout.rowsPerStrip == 0 || layout.rowsPerStrip > layout.height)
        layout.rowsPerStrip = layout.height;
    return layout;
}

bool TakesOwnTiffRoad(const TiffLayout& layout, TIFF* tiff)
{
    PassReader reader(tiff, layout, layout.samples);
    if (!reader.Addressable())
        return false;
    const uint16_t samples = layout.samples;
    const uint16_t bits = layout.bits;
    const uint16_t photometric = layout.photometric;
    if (layout.sampleFormat == SAMPLEFORMAT_IEEEFP)
        return (bits == 16 || bits == 32 || bits == 64) && samples <= 4 && samples != 0 &&
               (photometric <= PHOTOMETRIC_RGB);
    // Straight alpha is kept as it is; libtiff's RGBA interface would multiply it into the colours.
    if (photometric == PHOTOMETRIC_RGB && (bits == 8 || bits == 16) && samples >= 4 &&
        layout.unassociatedAlpha)
        return true;
    // Inks of 16 bits, which the RGBA interface refuses.
    if (photometric == PHOTOMETRIC_SEPARATED && layout.inkSet == INKSET_CMYK && samples >= 4 && bits == 16)
        return true;
    const bool rgbaKinds = photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_SEPARATED ||
                           photometric == PHOTOMETRIC_YCBCR || photometric == PHOTOMETRIC_LOGL ||
                           photometric == PHOTOMETRIC_LOGLUV;
    if (bits >= 8 && bits <= 31 && rgbaKinds)
        return false;
    // The forms the own conversion addresses; others go to the RGBA interface when it takes them.
    if (samples == 1)
    {
        if (photometric == PHOTOMETRIC_PALETTE)
            return bits == 1 || bits == 4 || bits == 8;
        // Grey of any depth but 2, which the RGBA interface takes as it is.
        return (bits != 2 && bits <= 32) || bits == 64;
    }
    if (samples == 2)
        return bits == 8;
    if (bits == 8)
        return true;
    return bits == 32 && (samples == 3 || samples == 4);
}

NImageFileResult ReadOwnTiffSamples(TIFF* tiff, const TiffLayout& layout, NImage& out)
{
    const RowForm form = FormOf(layout);
    PassReader reader(tiff, layout, UsedSamples(form));
    if (!reader.Valid())
        return kImageFileFormatInvalid;
    const uint32_t height = layout.height;
    uint32_t passRows = reader.Tiled() ? reader.TileLength() : std::min(layout.rowsPerStrip, height);
    if (passRows == 0)
        passRows = 1;
    const uint64_t rowBytes = reader.RowBytes();
    std::vector<BYTE> rows;
    std::vector<BYTE> work;
    std::vector<float> channels[3];
    try
    {
        rows.resize(static_cast<size_t>(rowBytes * passRows));
        if (form == RowForm::WideIntegers)
            for (auto& channel : channels)
                channel.reserve(static_cast<size_t>(layout.width) * height);
    }
    catch (const std::bad_alloc&)
    {
        return kImageFileMemoryAllocationFailed;
    }
    const NImageFileResult created = CreateTarget(tiff, layout, form, out);
    if (created != kImageFileNoError)
        return created;

    uint64_t read = 0;
    for (uint32_t first = 0; first < height; first += passRows)
    {
        const uint32_t count = std::min(passRows, height - first);
        read += reader.Read(first, count, rows.data(), work);
        for (uint32_t r = 0; r < count; ++r)
            ConvertRow(rows.data() + static_cast<size_t>(r) * rowBytes, layout, form, rowBytes,
                       out.Row(static_cast<int>(height - 1 - (first + r))), channels);
    }
    if (read == 0)
        return kImageFileImageDecodeFailed;
    if (form == RowForm::WideIntegers)
        StretchWideIntegers(channels, layout.samples >= 4, out);
    return kImageFileNoError;
}
