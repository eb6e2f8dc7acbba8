#include "formats/NImageFilePFM.h"

#include "base/NFile.h"
#include "formats/ByteReader.h"
#include "formats/Palette.h"
#include "platform/gdi/PictureLimits.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr size_t kLongestNumber = 64;

bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The header's tokens as the C library's scanf reads them, independent of the locale.
class HeaderScanner
{
public:
    explicit HeaderScanner(ByteReader& in) : m_in(in) {}

    bool Space() { return IsSpace(Next()); }
    void SkipSpaces()
    {
        while (IsSpace(Peek()))
            Next();
    }
    bool Unsigned(uint32_t& value)
    {
        SkipSpaces();
        std::string digits;
        while (digits.size() < kLongestNumber && Peek() >= '0' && Peek() <= '9')
            digits.push_back(char(Next()));
        return !digits.empty() && std::from_chars(digits.data(), digits.data() + digits.size(), value).ec == std::errc();
    }
    bool Real(float& value)
    {
        SkipSpaces();
        std::string text;
        while (text.size() < kLongestNumber && Peek() >= 0 && !IsSpace(Peek()))
            text.push_back(char(Next()));
        const char* first = text.data();
        if (!text.empty() && text[0] == '+')
            ++first;
        const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
        return ec == std::errc() && end == text.data() + text.size();
    }

private:
    int Peek()
    {
        if (m_peeked == kNone)
            m_peeked = m_in.NextByte();
        return m_peeked;
    }
    int Next()
    {
        const int c = Peek();
        m_peeked = kNone;
        return c;
    }
    static constexpr int kNone = -2;
    ByteReader& m_in;
    int m_peeked = kNone;
};
} // namespace

BYTE NImageFilePFM::ToneMap(float sample, int exposure)
{
    float v = sample - 0.15f > 0.0f ? sample - 0.15f : 0.0f;
    v = exposure == 0 ? v * 5.55555f : v * std::pow(2.0f, float(exposure) + 2.47393f);
    if (v > 1.0f)
        v = std::log((v - 1.0f) * 0.184874f + 1.0f) / 0.184874f + 1.0f;
    const float out = std::sqrt(v) * 84.66f;
    // NaN compares false and goes to 0.
    if (!(out > 0.0f))
        return 0;
    return out >= 255.0f ? 255 : BYTE(out);
}

NImageFileResult NImageFilePFM::Load(const WCHAR* path, bool, bool, NImage* target)
{
    SetFileName(path);
    return LoadThroughReader(path, [&](ByteReader& in) { return LoadFrom(in, target); });
}

NImageFileResult NImageFilePFM::LoadFrom(ByteReader& in, NImage* target)
{
    BYTE magic[2] = {};
    in.Read(magic, 2);
    if (magic[0] != 'P' || (magic[1] != 'F' && magic[1] != 'f'))
        return kImageFileFormatWrongId;
    const bool colour = magic[1] == 'F';
    uint32_t width = 0;
    uint32_t height = 0;
    float scale = 0;
    {
        HeaderScanner scan(in);
        if (!scan.Space() || !scan.Unsigned(width) || !scan.Unsigned(height) || !scan.Space() || !scan.Real(scale) ||
            !scan.Space())
            return kImageFileFormatInitialization;
    }
    // A scale of 0 has no meaning: every sample would be infinite.
    if (width == 0 || height == 0 || scale == 0.0f || std::isnan(scale))
        return kImageFileFormatInitialization;
    const int depth = colour ? 24 : 8;
    if (!FitsDecodeLimits(width, height, depth))
        return kImageFileFormatSubfeatureNotSupported;
    RgbPalette grey{};
    FillGreyRamp(grey, 256);
    NImage& picture = target ? *target : image;
    if (!picture.Create(int(width), int(height), depth, loadOptions.backgroundColor, colour ? nullptr : grey.data()))
        return kImageFileImageCreationFailed;

    const bool littleEndian = scale < 0;
    const float divisor = std::fabs(scale);
    const size_t samples = size_t(width) * (colour ? 3 : 1);
    std::vector<BYTE> bytes(samples * 4);
    for (uint32_t r = 0; r < height; ++r)
    {
        if (!in.ReadExact(bytes.data(), bytes.size()))
            break;
        BYTE* row = picture.Row(int(r));
        for (size_t i = 0; i < samples; ++i)
        {
            const BYTE* b = &bytes[4 * i];
            const uint32_t bits = littleEndian ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                                     uint32_t(b[3]) << 24
                                               : uint32_t(b[3]) | uint32_t(b[2]) << 8 | uint32_t(b[1]) << 16 |
                                                     uint32_t(b[0]) << 24;
            const BYTE value = ToneMap(std::bit_cast<float>(bits) / divisor, loadOptions.hdrExposure);
            // Red, green, blue into blue, green, red.
            row[colour ? i + 2 - 2 * (i % 3) : i] = value;
        }
    }
    bytesRead = in.Position();
    originalWidth = picture.width;
    originalHeight = picture.height;
    return kImageFileNoError;
}

NImageFileType NImageFilePFM::GetFileType() const
{
    return kFileTypePFM;
}

bool NImageFilePFM::IsHighDynamicRange() const
{
    return true;
}
