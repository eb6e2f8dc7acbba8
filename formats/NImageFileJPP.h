#pragma once
// JPP pictures: a six-byte header (width, height, quality) and the entropy-coded data of a
// baseline JPEG picture with 2 x 2 subsampled chroma, without markers, tables or byte stuffing.
// The tables are those of Annex K scaled by the quality. The picture is coded bottom-up, so that
// the decoded rows land in the bottom-up image in stream order. Read only.
#include "formats/BaselineJpeg.h"
#include "imagefile/NImageFile.h"

#include <array>
#include <cstdint>

class ByteReader;

// The decoding state of one load.
class JppDecoder
{
public:
    // Width, height and quality from the header; false for fewer than six bytes or a side of 0.
    bool ReadHeader(const BYTE* bytes, size_t size);
    // Every MCU into 24-bit rows of the picture's stride, the first MCU row at the start of the
    // buffer. Data that ends early decodes on with zero bits. False only for a null argument.
    bool DecodeImage(const BYTE* data, size_t size, BYTE* rows) const;

    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t quality = 0;

private:
    void SetQuality(uint16_t value);

    std::array<uint16_t, 64> m_luminance{};
    std::array<uint16_t, 64> m_chrominance{};
    baselinejpeg::HuffmanTable m_luminanceDc;
    baselinejpeg::HuffmanTable m_luminanceAc;
    baselinejpeg::HuffmanTable m_chrominanceDc;
    baselinejpeg::HuffmanTable m_chrominanceAc;
};

class NImageFileJPP : public NImageFile
{
public:
    // The flags change nothing. Result 0, 103, 204 (fewer than six bytes or a side of 0), 206 (a
    // picture beyond the decoding limit), 300 or 403.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    NImageFileType GetFileType() const override;
};
