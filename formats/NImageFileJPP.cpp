#include "formats/NImageFileJPP.h"

#include "base/NFile.h"
#include "formats/ByteReader.h"
#include "platform/gdi/PictureLimits.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

using namespace baselinejpeg;

namespace
{
constexpr size_t kHeaderSize = 6;
constexpr int kMcuSide = 16;

struct BlockTables
{
    const HuffmanTable& dc;
    const HuffmanTable& ac;
};

// One block's coefficients in natural order; the predictor carries the component's DC.
void DecodeBlock(BitReader& bits, const BlockTables& tables, int32_t& predictor, int16_t coefficients[64])
{
    std::memset(coefficients, 0, 64 * sizeof(int16_t));
    const int s = bits.Decode(tables.dc);
    // Unsigned arithmetic: a hostile stream may drive the predictor anywhere; the coefficient keeps
    // its low 16 bits as the common decoder's does.
    predictor = int32_t(uint32_t(predictor) + uint32_t(bits.Extended(s)));
    coefficients[0] = int16_t(uint16_t(uint32_t(predictor)));
    for (int k = 1; k < 64; ++k)
    {
        const int rs = bits.Decode(tables.ac);
        const int run = rs >> 4;
        const int size = rs & 15;
        k += run;
        if (size != 0)
            coefficients[kNaturalOrder[size_t(k)]] = int16_t(bits.Extended(size));
        else if (run != 15)
            break;
    }
}
} // namespace

bool JppDecoder::ReadHeader(const BYTE* bytes, size_t size)
{
    if (!bytes || size < kHeaderSize)
        return false;
    width = uint16_t(bytes[0] | bytes[1] << 8);
    height = uint16_t(bytes[2] | bytes[3] << 8);
    quality = uint16_t(bytes[4] | bytes[5] << 8);
    if (width == 0 || height == 0)
        return false;
    SetQuality(quality);
    m_luminanceDc.Build(kLuminanceDc);
    m_luminanceAc.Build(kLuminanceAc);
    m_chrominanceDc.Build(kChrominanceDc);
    m_chrominanceAc.Build(kChrominanceAc);
    return true;
}

void JppDecoder::SetQuality(uint16_t value)
{
    const int scale = QualityScale(value);
    m_luminance = ScaledMultipliers(kLuminanceQuant, scale);
    m_chrominance = ScaledMultipliers(kChrominanceQuant, scale);
}

bool JppDecoder::DecodeImage(const BYTE* data, size_t size, BYTE* rows) const
{
    if (!data || !rows)
        return false;
    static const ColorTables colors;
    const size_t stride = (3 * size_t(width) + 3) & ~size_t(3);
    BitReader bits(data, size);
    int32_t predictors[3] = {};
    int16_t coefficients[64];
    // Y as 16 x 16 samples, Cb and Cr as 8 x 8.
    uint8_t luma[kMcuSide * kMcuSide];
    uint8_t cb[64];
    uint8_t cr[64];
    uint8_t mcu[kMcuSide * kMcuSide * 3];
    const BlockTables luminance{m_luminanceDc, m_luminanceAc};
    const BlockTables chrominance{m_chrominanceDc, m_chrominanceAc};
    const int mcuRows = (height + kMcuSide - 1) / kMcuSide;
    const int mcuColumns = (width + kMcuSide - 1) / kMcuSide;
    for (int m = 0; m < mcuRows; ++m)
        for (int c = 0; c < mcuColumns; ++c)
        {
            for (int block = 0; block < 4; ++block)
            {
                DecodeBlock(bits, luminance, predictors[0], coefficients);
                InverseDctFast(coefficients, m_luminance.data(),
                               luma + (block / 2) * 8 * kMcuSide + (block % 2) * 8, kMcuSide);
            }
            DecodeBlock(bits, chrominance, predictors[1], coefficients);
            InverseDctFast(coefficients, m_chrominance.data(), cb, 8);
            DecodeBlock(bits, chrominance, predictors[2], coefficients);
            InverseDctFast(coefficients, m_chrominance.data(), cr, 8);
            for (int i = 0; i < kMcuSide; ++i)
                for (int x = 0; x < kMcuSide; ++x)
                {
                    const size_t chroma = size_t(i / 2 * 8 + x / 2);
                    colors.ToBgr(luma[i * kMcuSide + x], cb[chroma], cr[chroma],
                                 mcu + 3 * (i * kMcuSide + x));
                }
            const int rowCount = std::min(kMcuSide, height - kMcuSide * m);
            const size_t pixelCount = size_t(std::min(kMcuSide, width - kMcuSide * c));
            for (int j = 0; j < rowCount; ++j)
                std::memcpy(rows + size_t(kMcuSide * m + j) * stride + size_t(48 * c), mcu + 3 * kMcuSide * j,
                            3 * pixelCount);
        }
    return true;
}

NImageFileResult NImageFileJPP::Load(const WCHAR* path, bool, bool, NImage* target)
{
    SetFileName(path);
    return LoadThroughReader(path, [&](ByteReader& in) { return LoadFrom(in, target); });
}

NImageFileResult NImageFileJPP::LoadFrom(ByteReader& in, NImage* target)
{
    std::vector<BYTE> bytes;
    try
    {
        bytes.resize(size_t(in.Remaining()));
    }
    catch (const std::bad_alloc&)
    {
        return kImageFileMemoryAllocationFailed;
    }
    bytes.resize(in.Read(bytes.data(), bytes.size()));
    bytesRead = in.Position();
    JppDecoder decoder;
    if (!decoder.ReadHeader(bytes.data(), bytes.size()))
        return kImageFileFormatInvalid;
    if (!FitsDecodeLimits(decoder.width, decoder.height, 24))
        return kImageFileFormatSubfeatureNotSupported;
    NImage& picture = target ? *target : image;
    if (!picture.Create(decoder.width, decoder.height, 24, 0))
        return kImageFileImageCreationFailed;
    decoder.DecodeImage(bytes.data() + kHeaderSize, bytes.size() - kHeaderSize, picture.pixels);
    originalWidth = picture.width;
    originalHeight = picture.height;
    return kImageFileNoError;
}

NImageFileType NImageFileJPP::GetFileType() const
{
    return kFileTypeJPP;
}
