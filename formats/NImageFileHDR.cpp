#include "formats/NImageFileHDR.h"

#include "base/NFile.h"
#include "formats/ByteReader.h"
#include "platform/gdi/PictureLimits.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr char kFormat[] = "32-bit_rle_rgbe";
constexpr size_t kResolutionLine = 31;

// One line without its line feed; false when the data ended before a line feed.
bool ReadLine(ByteReader& in, std::string& line, size_t limit = SIZE_MAX)
{
    line.clear();
    while (line.size() < limit)
    {
        const int c = in.NextByte();
        if (c < 0)
            return false;
        if (c == '\n')
            return true;
        line.push_back(char(c));
    }
    return true;
}

// The decimal number after position at, with leading blanks and a sign; 0 when there is none.
long NumberAfter(const std::string& text, size_t at)
{
    size_t i = at + 1;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        digits = true;
        value = value > (LONG_MAX - 9) / 10 ? LONG_MAX : value * 10 + (text[i] - '0');
    }
    if (!digits)
        return 0;
    return negative ? -value : value;
}
} // namespace

int NImageFileHDR::ReadHeader(ByteReader& in, const char* expectedFormat)
{
    int result = 0;
    std::string line;
    for (;;)
    {
        if (!ReadLine(in, line))
            return -1;
        if (line.empty())
            return result;
        if (line.compare(0, 7, "FORMAT=") == 0)
        {
            size_t start = line.find_first_not_of(" \t", 7);
            std::string word = start == std::string::npos ? "" : line.substr(start);
            word = word.substr(0, word.find_first_of(" \t\r"));
            result = word == expectedFormat ? 1 : -1;
        }
    }
}

int NImageFileHDR::ReadScanline(BYTE* pixels, uint32_t width, ByteReader& in)
{
    BYTE first[4];
    if (!in.ReadExact(first, 4))
        return -1;
    uint32_t done = 0;
    const bool newForm = width >= 8 && width <= 32767 && first[0] == 2 && first[1] == 2 && !(first[2] & 0x80);
    if (newForm)
    {
        if ((uint32_t(first[2]) << 8 | first[3]) != width)
            return -1;
        for (int component = 0; component < 4; ++component)
            for (uint32_t x = 0; x < width;)
            {
                int n = in.NextByte();
                if (n < 0)
                    return -1;
                if (n > 128)
                {
                    n -= 128;
                    const int value = in.NextByte();
                    if (value < 0 || x + uint32_t(n) > width)
                        return -1;
                    for (int k = 0; k < n; ++k)
                        pixels[4 * (x++) + uint32_t(component)] = BYTE(value);
                }
                else
                {
                    if (x + uint32_t(n) > width)
                        return -1;
                    for (int k = 0; k < n; ++k)
                    {
                        const int value = in.NextByte();
                        if (value < 0)
                            return -1;
                        pixels[4 * (x++) + uint32_t(component)] = BYTE(value);
                    }
                }
            }
        return 0;
    }
    // The flat and the old run-length form.
    int shift = 0;
    BYTE pixel[4];
    std::memcpy(pixel, first, 4);
    for (bool have = true;; have = false)
    {
        if (!have && done < width && !in.ReadExact(pixel, 4))
            return -1;
        if (done >= width)
            return 0;
        if (pixel[0] == 1 && pixel[1] == 1 && pixel[2] == 1)
        {
            if (done == 0 || shift > 24)
                return -1;
            const uint64_t count = uint64_t(pixel[3]) << shift;
            if (done + count > width)
                return -1;
            for (uint64_t k = 0; k < count; ++k, ++done)
                std::memcpy(pixels + 4 * done, pixels + 4 * (done - 1), 4);
            shift += 8;
        }
        else
        {
            std::memcpy(pixels + 4 * done++, pixel, 4);
            shift = 0;
        }
    }
}

void NImageFileHDR::BuildGammaTable(double exponent)
{
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 256; ++j)
            m_gamma[size_t(i)][size_t(j)] =
                BYTE(int(256.0 * std::pow((j + 0.5) / 256.0 / std::ldexp(1.0, i), exponent)));
}

void NImageFileHDR::ToDisplay(const BYTE* rgbe, BYTE* rgb) const
{
    const int d = int(rgbe[3]) - 128;
    for (int c = 0; c < 3; ++c)
    {
        const unsigned m = rgbe[c];
        if (d >= -31 && d <= 0)
            rgb[c] = m_gamma[size_t(-d)][m];
        else if (d >= 1 && d <= 8)
        {
            const unsigned index = (2 * m + 1) << (d - 1);
            rgb[c] = index < 256 ? m_gamma[0][index] : 255;
        }
        else if (d > 8)
            rgb[c] = 255;
        else if (d >= -39)
            rgb[c] = m_gamma[31][((m >> (-32 - d)) + 1) >> 1];
        else
            rgb[c] = 0;
    }
}

NImageFileResult NImageFileHDR::Load(const WCHAR* path, bool, bool, NImage* target)
{
    SetFileName(path);
    return LoadThroughReader(path, [&](ByteReader& in) { return LoadFrom(in, target); });
}

NImageFileResult NImageFileHDR::LoadFrom(ByteReader& in, NImage* target)
{
    if (ReadHeader(in, kFormat) < 0)
        return kImageFileFormatInitialization;
    std::string line;
    ReadLine(in, line, kResolutionLine);
    const size_t x = line.rfind('X');
    const size_t y = line.rfind('Y');
    if (line.empty() || x == std::string::npos || y == std::string::npos)
        return kImageFileFormatInitialization;
    // The number after the letter that comes second is the scanline length.
    const long width = NumberAfter(line, std::max(x, y));
    const long height = NumberAfter(line, std::min(x, y));
    if (width <= 0 || height <= 0)
        return kImageFileFormatInitialization;
    if (!FitsDecodeLimits(width, height, 24))
        return kImageFileFormatSubfeatureNotSupported;
    NImage& picture = target ? *target : image;
    if (!picture.Create(int(width), int(height), 24, 0))
        return kImageFileImageCreationFailed;
    BuildGammaTable(0.5);

    const int exposure = loadOptions.hdrExposure;
    std::vector<BYTE> scanline(size_t(width) * 4);
    for (int r = picture.height - 1; r >= 0; --r)
    {
        if (ReadScanline(scanline.data(), uint32_t(width), in) < 0)
            break;
        BYTE* row = picture.Row(r);
        for (long i = 0; i < width; ++i)
        {
            BYTE* p = &scanline[size_t(i) * 4];
            if (exposure != 0)
            {
                // The exponent stays within its byte: brighter than the brightest stays white.
                const int shifted = int(p[3]) + exposure;
                if (p[3] == 0 || shifted <= 0)
                    std::memset(p, 0, 4);
                else
                    p[3] = BYTE(std::min(shifted, 255));
            }
            BYTE rgb[3];
            ToDisplay(p, rgb);
            row[3 * i] = rgb[2];
            row[3 * i + 1] = rgb[1];
            row[3 * i + 2] = rgb[0];
        }
    }
    bytesRead = in.Position();
    originalWidth = picture.width;
    originalHeight = picture.height;
    return kImageFileNoError;
}

NImageFileType NImageFileHDR::GetFileType() const
{
    return kFileTypeHDR;
}

bool NImageFileHDR::IsHighDynamicRange() const
{
    return true;
}
