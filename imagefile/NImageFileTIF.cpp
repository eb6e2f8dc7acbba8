#include "imagefile/NImageFileTIF.h"

#include "base/NFile.h"
#include "image/BufferScalers.h"
#include "imagefile/ContentTests.h"
#include "imagefile/ReadShellMetadata.h"
#include "imagefile/TiffHandles.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Utf.h"

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kDefaultLargeImageLimit = 1980;
std::atomic<uint32_t> largeImageLimit{kDefaultLargeImageLimit};

// Up to these sizes (pixels, and bytes of decoded samples) a directory is decoded as it claims;
// beyond them the file's stored data must be able to hold the picture (see PlausibleSize), so
// that a damaged header costs at most a modest allocation.
constexpr uint64_t kPixelsWithoutCheck = uint64_t(1) << 24;
constexpr double kBytesWithoutCheck = double(uint64_t(1) << 26);

struct TiffCloser
{
    void operator()(TIFF* tiff) const { CloseTiff(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct RgbaImageEnd
{
    TIFFRGBAImage* image;
    ~RgbaImageEnd() { TIFFRGBAImageEnd(image); }
};

// Texts of the file's ASCII fields: UTF-8 where the bytes are valid UTF-8, else Windows-1252; at
// most 1023 units.
void ReadText(TIFF* tiff, uint32_t tag, NString& text)
{
    const char* value = nullptr;
    if (TIFFGetField(tiff, tag, &value) != 1 || !value)
        return;
    const std::string_view bytes(value, strnlen(value, 4096));
    std::u16string wide;
    if (auto utf16 = Utf8ToUtf16Strict(bytes))
        wide = *utf16;
    else
        wide = Cp1252ToUtf16(bytes);
    if (wide.size() > 1023)
        wide.resize(1023);
    text = wide.c_str();
}

// The most a stored byte of each compression can decode to, rounded up generously.
uint64_t ExpansionLimit(uint16_t compression)
{
    switch (compression)
    {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_CCITTRLEW:
        return 1 << 13; // a blank fax row takes a bit or two
    default:
        return 1 << 12;
    }
}

// False when the directory claims a picture far larger than its stored strips or tiles could
// decode to: a damaged or hostile header must not cost a huge allocation and decode.
bool PlausibleSize(TIFF* tiff, uint32_t width, uint32_t height, uint16_t samples, uint16_t bits,
                   uint16_t compression)
{
    const uint64_t pixels = uint64_t(width) * height;
    const double decoded = double(pixels) * samples * bits / 8;
    if (pixels <= kPixelsWithoutCheck && decoded <= kBytesWithoutCheck)
        return true;
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    uint64_t* sizes = nullptr;
    if (TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &sizes) != 1 || !sizes)
        return false;
    double stored = 0;
    for (uint32_t i = 0; i < count; ++i)
        stored += double(std::min<uint64_t>(sizes[i], uint64_t(1) << 40));
    return stored * double(ExpansionLimit(compression)) >= decoded / 2;
}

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

// The most significant byte of an unsigned sample of 16, 32 or 64 bits.
BYTE HighByte(const BYTE* row, size_t i, int bits)
{
    switch (bits)
    {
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

// The strip or tile rows of one pass, handed out as contiguous rows of rowBytes each whatever the
// file's planar configuration and tiling.
class PassReader
{
public:
    PassReader(TIFF* tiff, uint32_t width, uint16_t samples, uint16_t bits)
        : m_tiff(tiff), m_width(width), m_samples(samples), m_bits(bits)
    {
        uint16_t planar = PLANARCONFIG_CONTIG;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        m_separate = planar == PLANARCONFIG_SEPARATE && samples > 1;
        m_tiled = TIFFIsTiled(tiff) != 0;
        if (m_tiled)
        {
            TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &m_tileWidth);
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &m_tileLength);
        }
        m_rowBytes = (uint64_t(samples) * bits * width + 7) / 8;
        m_planeRowBytes = (uint64_t(bits) * width + 7) / 8;
    }

    uint64_t RowBytes() const { return m_rowBytes; }
    bool Tiled() const { return m_tiled; }
    uint32_t TileLength() const { return m_tileLength; }
    bool Valid() const { return !m_tiled || (m_tileWidth > 0 && m_tileLength > 0); }
    // Separate planes are only regrouped for whole-byte samples.
    bool Addressable() const { return !m_separate || m_bits % 8 == 0; }

    // Reads rows first .. first + count - 1 into rows; false when libtiff cannot deliver them.
    bool Read(uint32_t first, uint32_t count, BYTE* rows, std::vector<BYTE>& work)
    {
        if (!m_separate)
            return ReadPlane(first, count, 0, m_rowBytes, m_samples, rows, work);
        const size_t planeBytes = static_cast<size_t>(m_planeRowBytes) * count;
        if (m_plane.size() < planeBytes)
            m_plane.resize(planeBytes);
        const size_t sampleBytes = m_bits / 8;
        for (uint16_t s = 0; s < m_samples; ++s)
        {
            if (!ReadPlane(first, count, s, m_planeRowBytes, 1, m_plane.data(), work))
                return false;
            for (uint32_t r = 0; r < count; ++r)
            {
                const BYTE* in = m_plane.data() + static_cast<size_t>(r) * m_planeRowBytes;
                BYTE* out = rows + static_cast<size_t>(r) * m_rowBytes + s * sampleBytes;
                for (uint32_t x = 0; x < m_width; ++x)
                    std::memcpy(out + static_cast<size_t>(x) * m_samples * sampleBytes, in + x * sampleBytes,
                                sampleBytes);
            }
        }
        return true;
    }

private:
    bool ReadPlane(uint32_t first, uint32_t count, uint16_t sample, uint64_t rowBytes, uint16_t samplesHere,
                   BYTE* rows, std::vector<BYTE>& work)
    {
        if (!m_tiled)
        {
            const uint32_t strip = TIFFComputeStrip(m_tiff, first, sample);
            const tmsize_t wanted = static_cast<tmsize_t>(rowBytes * count);
            return TIFFReadEncodedStrip(m_tiff, strip, rows, wanted) != static_cast<tmsize_t>(-1);
        }
        const tmsize_t tileBytes = TIFFTileSize(m_tiff);
        if (tileBytes <= 0)
            return false;
        if (work.size() < static_cast<size_t>(tileBytes))
            work.resize(static_cast<size_t>(tileBytes));
        const uint64_t tileRowBytes = (uint64_t(samplesHere) * m_bits * m_tileWidth + 7) / 8;
        if (tileRowBytes * std::min(count, m_tileLength) > static_cast<uint64_t>(tileBytes))
            return false;
        for (uint32_t x = 0, column = 0; x < m_width; x += m_tileWidth, ++column)
        {
            if (TIFFReadTile(m_tiff, work.data(), x, first, 0, sample) == static_cast<tmsize_t>(-1))
                return false;
            const uint64_t offset = tileRowBytes * column;
            if (offset >= rowBytes)
                break;
            const uint64_t copied = std::min(tileRowBytes, rowBytes - offset);
            for (uint32_t r = 0; r < count && r < m_tileLength; ++r)
                std::memcpy(rows + r * rowBytes + offset, work.data() + r * tileRowBytes, copied);
        }
        return true;
    }

    TIFF* m_tiff;
    uint32_t m_width;
    uint16_t m_samples;
    uint16_t m_bits;
    bool m_separate = false;
    bool m_tiled = false;
    uint32_t m_tileWidth = 0;
    uint32_t m_tileLength = 0;
    uint64_t m_rowBytes = 0;
    uint64_t m_planeRowBytes = 0;
    std::vector<BYTE> m_plane;
};

struct Layout
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 1;
    uint16_t bits = 1;
    uint32_t rowsPerStrip = 0xFFFFFFFFu;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t photometric = 0;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    bool unassociatedAlpha = false;
    bool declaredAlpha = false; // ExtraSamples names the fourth sample alpha, of either kind
};

NImageFileResult ReadRgba(TIFF* tiff, const Layout& layout, NImage& out)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message))
        return kImageFileImageDecodeFailed;
    TIFFRGBAImage rgba;
    // Stop at the first strip or tile that cannot be read: a damaged file is an error, not a
    // picture with a black part.
    if (!TIFFRGBAImageBegin(&rgba, tiff, 1, message))
        return kImageFileImageDecodeFailed;
    const RgbaImageEnd end{&rgba};
    rgba.req_orientation = ORIENTATION_BOTLEFT;
    // Rows as stored, as the own conversion gives them: the Orientation tag is applied with the EXIF
    // orientation after loading, and libtiff would apply only its flips here, not its turns.
    rgba.orientation = ORIENTATION_TOPLEFT;
    const uint32_t width = layout.width;
    const uint32_t height = layout.height;
    const uint64_t pixels = uint64_t(width) * height;
    const uint32_t limit = largeImageLimit.load();
    if ((pixels >> 18) > limit)
    {
        std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[pixels]);
        if (!raster)
            return kImageFileMemoryAllocationFailed;
        if (!TIFFRGBAImageGet(&rgba, raster.get(), width, height))
            return kImageFileImageDecodeFailed;
        uint64_t reducedWidth = width;
        uint64_t reducedHeight = height;
        for (int percent = 99; percent >= 1; --percent)
        {
            const double factor = percent / 100.0;
            reducedWidth = static_cast<uint64_t>(width * factor);
            reducedHeight = static_cast<uint64_t>(height * factor);
            const uint64_t dibBytes = (((reducedWidth * 24 + 31) / 8) & ~uint64_t(3)) * reducedHeight;
            if ((dibBytes >> 20) <= limit)
                break;
        }
        if (reducedWidth == 0 || reducedHeight == 0 || reducedWidth > 0x7FFFFFFF ||
            reducedHeight > 0x7FFFFFFF ||
            !out.Create(static_cast<int>(reducedWidth), static_cast<int>(reducedHeight), 24, 0xFFFFFF))
            return kImageFileImageCreationFailed;
        ScaleBufferNearest(out.pixels, static_cast<UINT>(reducedWidth), static_cast<UINT>(reducedHeight), 24,
                           reinterpret_cast<const BYTE*>(raster.get()), width, height, 32);
    }
    else
    {
        if (!out.Create(static_cast<int>(width), static_cast<int>(height), 32, 0))
            return kImageFileImageCreationFailed;
        if (!TIFFRGBAImageGet(&rgba, reinterpret_cast<uint32_t*>(out.pixels), width, height))
            return kImageFileImageDecodeFailed;
    }
    // The raster holds red, green, blue, alpha; the image wants blue first. Exchanged before any
    // depth change, which reads the bytes as blue, green, red.
    out.SwapRedBlue();
    const int product = layout.samples * layout.bits;
    if (product == 24 && out.bitCount != 24)
        out.ConvertBitDepth(24, 0);
    else if (product == 16)
        out.ConvertBitDepth(16, 0);
    return kImageFileNoError;
}

// Grey, palette and colour samples the file's own conversion handles (see ReadPage).
NImageFileResult ReadOwn(TIFF* tiff, const Layout& layout, NImage& out)
{
    const uint32_t width = layout.width;
    const uint32_t height = layout.height;
    const uint16_t samples = layout.samples;
    const uint16_t bits = layout.bits;
    const bool floats = layout.sampleFormat == SAMPLEFORMAT_IEEEFP;

    const int depth = bits == 1 ? 1 : bits == 4 ? 4 : 8;
    const int step = depth == 1 ? 255 : depth == 4 ? 17 : 1;
    const int entries = 1 << depth;
    BYTE palette[768] = {};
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
    if (!out.Create(static_cast<int>(width), static_cast<int>(height), depth, 0, palette))
        return kImageFileImageCreationFailed;

    PassReader reader(tiff, width, samples, bits);
    if (!reader.Valid())
        return kImageFileFormatInvalid;
    uint32_t passRows = reader.Tiled() ? reader.TileLength() : std::min(layout.rowsPerStrip, height);
    if (passRows == 0)
        passRows = 1;
    const uint64_t rowBytes = reader.RowBytes();
    std::vector<BYTE> rows;
    std::vector<BYTE> work;
    try
    {
        rows.resize(static_cast<size_t>(rowBytes * passRows));
    }
    catch (const std::bad_alloc&)
    {
        return kImageFileMemoryAllocationFailed;
    }

    const bool colour = samples >= 3 && (bits == 8 || floats || (bits == 16 && layout.unassociatedAlpha));
    const bool wideIntegers = !floats && bits == 32 && (samples == 3 || samples == 4);
    const bool alpha = samples >= 4;
    std::vector<float> channels[3];
    if (wideIntegers)
    {
        try
        {
            for (auto& channel : channels)
                channel.reserve(static_cast<size_t>(width) * height);
        }
        catch (const std::bad_alloc&)
        {
            return kImageFileMemoryAllocationFailed;
        }
    }
    if ((colour || wideIntegers) &&
        !out.Create(static_cast<int>(width), static_cast<int>(height), alpha ? 32 : 24, 0xFFFFFF))
        return kImageFileImageCreationFailed;

    for (uint32_t first = 0; first < height; first += passRows)
    {
        const uint32_t count = std::min(passRows, height - first);
        if (!reader.Read(first, count, rows.data(), work))
            return kImageFileImageDecodeFailed;
        for (uint32_t r = 0; r < count; ++r)
        {
            const BYTE* in = rows.data() + static_cast<size_t>(r) * rowBytes;
            const uint32_t y = first + r;
            BYTE* line = out.Row(static_cast<int>(height - 1 - y));
            if (wideIntegers)
            {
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
            }
            else if (floats && samples >= 3)
            {
                const size_t pixelStep = alpha ? 4 : 3;
                for (uint32_t x = 0; x < width; ++x)
                {
                    const size_t at = static_cast<size_t>(x) * samples;
                    BYTE* pixel = line + x * pixelStep;
                    pixel[2] = UnitToByte(FloatSample(in, at, bits));
                    pixel[1] = UnitToByte(FloatSample(in, at + 1, bits));
                    pixel[0] = UnitToByte(FloatSample(in, at + 2, bits));
                    if (alpha)
                        pixel[3] = UnitToByte(FloatSample(in, at + 3, bits));
                }
            }
            else if (floats)
            {
                // Grey (and grey with alpha, which is dropped) as the index of the grey palette.
                for (uint32_t x = 0; x < width; ++x)
                    line[x] = UnitToByte(FloatSample(in, static_cast<size_t>(x) * samples, bits));
            }
            else if (colour)
            {
                const size_t pixelStep = alpha ? 4 : 3;
                const bool lab = layout.photometric == PHOTOMETRIC_CIELAB;
                for (uint32_t x = 0; x < width; ++x)
                {
                    BYTE* pixel = line + x * pixelStep;
                    if (bits == 16)
                    {
                        const size_t at = static_cast<size_t>(x) * samples;
                        pixel[0] = HighByte(in, at + 2, 16);
                        pixel[1] = HighByte(in, at + 1, 16);
                        pixel[2] = HighByte(in, at, 16);
                        if (alpha)
                            pixel[3] = HighByte(in, at + 3, 16);
                        continue;
                    }
                    const BYTE* sample = in + static_cast<size_t>(x) * samples;
                    if (lab)
                        LabToBgr(sample[0], sample[1], sample[2], pixel);
                    else
                    {
                        pixel[0] = sample[2];
                        pixel[1] = sample[1];
                        pixel[2] = sample[0];
                    }
                    if (alpha)
                        pixel[3] = sample[3];
                }
            }
            else if (samples == 2)
            {
                for (uint32_t x = 0; x < width; ++x)
                    line[x] = in[static_cast<size_t>(x) * 2];
            }
            else if (bits >= 16)
            {
                for (uint32_t x = 0; x < width; ++x)
                    line[x] = HighByte(in, x, bits);
            }
            else
                std::memcpy(line, in, static_cast<size_t>(rowBytes));
        }
    }

    if (wideIntegers)
    {
        // Integer samples of any range: each channel stretched between its 2nd and 98th
        // percentile, then brightened.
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
        for (uint32_t y = 0; y < height; ++y)
        {
            BYTE* line = out.Row(static_cast<int>(height - 1 - y));
            for (uint32_t x = 0; x < width; ++x, ++index)
            {
                for (int c = 0; c < 3; ++c)
                {
                    const float v = channels[c][index];
                    // A channel of one value has no range to stretch: it keeps its place on the
                    // full 32-bit scale.
                    double unit = high[c] > low[c] ? (v - low[c]) / (high[c] - low[c]) : v / 4294967295.0;
                    unit = unit < 0 ? 0 : unit > 1 ? 1 : unit;
                    line[x * pixelStep + 2 - c] = static_cast<BYTE>(unit * 255);
                }
            }
        }
        out.AdjustGamma(0.2);
    }
    return kImageFileNoError;
}

// Which road a directory takes: libtiff's RGBA interface, or the own conversion.
bool TakesOwnRoad(const Layout& layout, TIFF* tiff)
{
    PassReader reader(tiff, layout.width, layout.samples, layout.bits);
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
    const bool rgbaKinds = photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_SEPARATED ||
                           photometric == PHOTOMETRIC_YCBCR || photometric == PHOTOMETRIC_LOGL ||
                           photometric == PHOTOMETRIC_LOGLUV;
    if (bits >= 8 && bits <= 31 && rgbaKinds)
        return false;
    // The forms the own conversion addresses; others go to the RGBA interface when it takes them.
    if (samples == 1)
        return (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 32 || bits == 64) &&
               !(photometric == PHOTOMETRIC_PALETTE && bits > 8);
    if (samples == 2)
        return bits == 8;
    if (bits == 8)
        return true;
    return bits == 32 && (samples == 3 || samples == 4);
}
} // namespace

void NImageFileTIF::SetLargeImageLimit(uint32_t mebibytes)
{
    largeImageLimit.store(mebibytes ? mebibytes : kDefaultLargeImageLimit);
}

uint32_t NImageFileTIF::GetLargeImageLimit()
{
    return largeImageLimit.load();
}

NImageFileType NImageFileTIF::GetFileType() const
{
    return kFileTypeTIF;
}

bool NImageFileTIF::IsMultiPage() const
{
    return multiPage != 0;
}

uint32_t NImageFileTIF::GetPageCount() const
{
    return pageCount;
}

void NImageFileTIF::SetPage(uint32_t pageIndex)
{
    page = pageCount == 0 ? 0 : std::min(pageIndex, pageCount - 1);
}

NImageFileResult NImageFileTIF::SaveFrom(const WCHAR* path, NImageFile* source)
{
    return SaveFromSource(path, source);
}

NImageFileResult NImageFileTIF::ReadPage(TIFF* tiff, NImage& target, uint32_t pageIndex)
{
    if (!tiff || !TIFFSetDirectory(tiff, pageIndex))
        return kImageFileFormatInvalid;
    Layout layout;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &layout.rowsPerStrip);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &layout.compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) == 1 && extraCount > 0 &&
        extraKinds)
    {
        layout.unassociatedAlpha = extraKinds[0] == EXTRASAMPLE_UNASSALPHA;
        layout.declaredAlpha = layout.unassociatedAlpha || extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
    }

    ReadText(tiff, TIFFTAG_IMAGEDESCRIPTION, metadata.comment);
    ReadText(tiff, TIFFTAG_ARTIST, metadata.artist);
    ReadText(tiff, TIFFTAG_DATETIME, metadata.dateTime);

    if (layout.width == 0 || layout.height == 0 || layout.samples == 0 || layout.bits == 0)
        return kImageFileFormatInvalid;
    if (layout.width > 0x1FFFFFFF || layout.height > 0x7FFFFFFF)
        return kImageFileFormatSubfeatureNotSupported;
    if (!PlausibleSize(tiff, layout.width, layout.height, layout.samples, layout.bits, layout.compression))
        return kImageFileFormatInvalid;
    if (static_cast<int32_t>(layout.rowsPerStrip) > static_cast<int32_t>(layout.height))
        layout.rowsPerStrip = layout.height;

    const bool own = TakesOwnRoad(layout, tiff);
    const NImageFileResult result = own ? ReadOwn(tiff, layout, target) : ReadRgba(tiff, layout, target);
    if (result != kImageFileNoError)
        return result;
    // libtiff's RGBA interface hands out alpha multiplied into the colours; the image holds straight
    // alpha. Files whose fourth sample is not declared keep their values, as they always read.
    if (!own && layout.declaredAlpha && target.bitCount == 32)
        target.UnpremultiplyAlpha();

    float resolutionX = 0;
    float resolutionY = 0;
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &resolutionX);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &resolutionY);
    const uint32_t dpiX = resolutionX > 1 && resolutionX < 4e9f ? static_cast<uint32_t>(resolutionX) : 0;
    const uint32_t dpiY = resolutionY > 1 && resolutionY < 4e9f ? static_cast<uint32_t>(resolutionY) : 0;
    if (dpiX > 1)
        target.dpiX = dpiX;
    if (dpiY > 1)
        target.dpiY = dpiY;

    // Fax pages of normal resolution have rows twice as tall as wide: shown with their height doubled.
    const bool fax = layout.compression == COMPRESSION_CCITTRLE ||
                     layout.compression == COMPRESSION_CCITTFAX3 ||
                     layout.compression == COMPRESSION_CCITTFAX4;
    if (fax && ((target.dpiX == 204 && target.dpiY == 98) || (target.dpiX == 200 && target.dpiY == 100)))
    {
        // Each row twice, at the page's own depth: the nearest-pixel scaler would move the columns
        // of an unchanged width by one pixel.
        NImage stretched;
        BYTE palette[768];
        for (int i = 0; i < 256; ++i)
        {
            palette[i * 3] = target.palette[i].rgbtRed;
            palette[i * 3 + 1] = target.palette[i].rgbtGreen;
            palette[i * 3 + 2] = target.palette[i].rgbtBlue;
        }
        if (target.height > 0x3FFFFFFF || !stretched.Create(target.width, target.height * 2, target.bitCount,
                                                            0, target.bitCount <= 8 ? palette : nullptr))
            return kImageFileImageCreationFailed;
        for (int r = 0; r < target.height; ++r)
        {
            std::memcpy(stretched.Row(2 * r), target.Row(r), target.stride);
            std::memcpy(stretched.Row(2 * r + 1), target.Row(r), target.stride);
        }
        stretched.dpiX = target.dpiX;
        stretched.dpiY = target.dpiY;
        if (!target.CopyFrom(stretched))
            return kImageFileImageCreationFailed;
    }
    return kImageFileNoError;
}

NImageFileResult NImageFileTIF::Load(const WCHAR* path, bool, bool, NImage* target)
{
    fileName = path ? path : u"";
    BYTE head[128] = {};
    {
        NFile file;
        if (!path || !*path || !file.Open(path, 0x40))
            return kImageFileFailedOpenRead;
        file.Read(head, sizeof head);
        bytesRead = file.GetLength();
        file.Close();
    }
    if (!IsTifData(head, 0, sizeof head))
        return kImageFileFormatWrongId;
    TiffHandle tiff(OpenTiffForReading(path));
    if (!tiff)
        return kImageFileFailedOpenRead;
    NImage& out = target ? *target : image;
    const NImageFileResult result = ReadChosenPage(tiff.get(), target);
    tiff.reset();

    ReadShellMetadata(path, &out, &metadata, false, true);
    int orientation = 0;
    if (loadOptions.autoRotate && metadata.exif.present && metadata.exif.GetTagInt(0, 0x0112, orientation) &&
        out.valid)
        out.ApplyExifOrientation(orientation);
    originalWidth = out.width;
    originalHeight = out.height;
    return result;
}

NImageFileResult NImageFileTIF::ReadChosenPage(TIFF* tiff, NImage* target)
{
    if (pageCount == 0)
    {
        const uint32_t count = TIFFNumberOfDirectories(tiff);
        page = 0;
        multiPage = count > 1;
        pageCount = std::max<uint32_t>(count, 1);
    }
    return ReadPage(tiff, target ? *target : image, page);
}

NImageFileResult NImageFileTIF::LoadFromMemory(const BYTE* data, size_t size, NImage* target)
{
    bytesRead = size;
    if (!data || !IsTifData(data, 0, size))
        return kImageFileFormatWrongId;
    TiffHandle tiff(OpenTiffInMemory(data, size));
    if (!tiff)
        return kImageFileFailedOpenRead;
    NImage& out = target ? *target : image;
    const NImageFileResult result = ReadChosenPage(tiff.get(), target);
    originalWidth = out.width;
    originalHeight = out.height;
    return result;
}
