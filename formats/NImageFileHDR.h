#pragma once
// Radiance pictures: RGBE pixels (three 8-bit mantissas and a shared exponent), flat or in either
// run-length form, turned into 24-bit pictures through an exposure shift in whole stops and a
// display gamma of 2.0. Read only.
#include "imagefile/NImageFile.h"

#include <array>
#include <cstdint>

class ByteReader;

class NImageFileHDR : public NImageFile
{
public:
    // The flags change nothing; loadOptions.hdrExposure shifts every pixel by that many stops.
    // Result 0, 103, 205 (a header that does not end, names another pixel format or has no usable
    // resolution line), 206 (a picture beyond the decoding limit) or 403. Scanlines that the data
    // does not hold, or that are damaged, stay black from there down.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    NImageFileType GetFileType() const override;
    bool IsHighDynamicRange() const override;

    // The header up to its empty line: 0 when it names no format, 1 when it names the expected
    // one, -1 for another format or when the data ends inside it.
    static int ReadHeader(ByteReader& in, const char* expectedFormat);
    // One scanline of width pixels (red, green, blue, exponent) in any of the three forms; -1 at
    // the end of the data, for a new-form line of another width, and for runs or repeats that
    // would pass the line's end or a repeat with no pixel before it.
    static int ReadScanline(BYTE* pixels, uint32_t width, ByteReader& in);
    // Entry [i][j]: the integer part of 256 x ((j + 0.5) / 256 / 2^i)^exponent.
    void BuildGammaTable(double exponent);
    // The pixel's 8-bit display colour (red, green, blue) from the table.
    void ToDisplay(const BYTE* rgbe, BYTE* rgb) const;

private:
    std::array<std::array<BYTE, 256>, 32> m_gamma{};
};
