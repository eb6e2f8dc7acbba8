#include "formats/SmallBitmapFormats.h"

#include "base/NFile.h"
#include "formats/ByteReader.h"
#include "formats/Palette.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/CodePage.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

bool Open(NImageFile& object, const WCHAR* path, NFile& file)
{
    object.SetFileName(path);
    return path && file.Open(path, kOpenReadShared);
}

NImageFileResult Finish(NImageFile& object, const NImage& picture, ByteReader& in)
{
    object.bytesRead = in.Position();
    object.originalWidth = picture.width;
    object.originalHeight = picture.height;
    return kImageFileNoError;
}

RgbPalette TwoColours(uint32_t first, uint32_t second)
{
    RgbPalette palette{};
    for (int i = 0; i < 3; ++i)
    {
        palette[size_t(i)] = BYTE(first >> (16 - 8 * i));
        palette[size_t(3 + i)] = BYTE(second >> (16 - 8 * i));
    }
    return palette;
}

constexpr int kHrzWidth = 256;
constexpr int kHrzHeight = 240;
constexpr int kZbrSide = 100;
constexpr size_t kZbrTextSize = 100;
constexpr size_t kZbrPixelBytes = 5200;
} // namespace

NImageFileResult NImageFileHRZ::Load(const WCHAR* path, bool, bool, NImage* target)
{
    NFile file;
    if (!Open(*this, path, file))
        return kImageFileFailedOpenRead;
    ByteReader in(file);
    NImage& picture = target ? *target : image;
    if (!picture.Create(kHrzWidth, kHrzHeight, 24, 0))
        return kImageFileImageCreationFailed;
    BYTE rgb[3 * kHrzWidth];
    for (int r = kHrzHeight - 1; r >= 0; --r)
    {
        const size_t got = in.Read(rgb, sizeof rgb) / 3;
        BYTE* row = picture.Row(r);
        for (size_t x = 0; x < got; ++x)
        {
            // Six significant bits.
            row[3 * x] = BYTE(rgb[3 * x + 2] << 2);
            row[3 * x + 1] = BYTE(rgb[3 * x + 1] << 2);
            row[3 * x + 2] = BYTE(rgb[3 * x] << 2);
        }
        if (got < size_t(kHrzWidth))
            break;
    }
    return Finish(*this, picture, in);
}

NImageFileType NImageFileHRZ::GetFileType() const
{
    return kFileTypeHRZ;
}

uint32_t ReadWbmpInteger(ByteReader& in)
{
    uint32_t value = 0;
    for (;;)
    {
        const int b = in.NextByte();
        if (b < 0)
            return value;
        value = value << 7 | uint32_t(b & 0x7F);
        if (!(b & 0x80))
            return value;
    }
}

NImageFileResult NImageFileWBMP::Load(const WCHAR* path, bool, bool, NImage* target)
{
    NFile file;
    if (!Open(*this, path, file))
        return kImageFileFailedOpenRead;
    ByteReader in(file);
    return LoadFrom(in, target);
}

NImageFileResult NImageFileWBMP::LoadFrom(ByteReader& in, NImage* target)
{
    if (ReadWbmpInteger(in) != 0)
        return kImageFileFormatWrongId;
    for (int header = in.U8(); header & 0x80 && !in.AtEnd();)
    {
        header = in.U8();
        if ((header & 0x60) == 0)
            ReadWbmpInteger(in);
        else if ((header & 0x60) == 0x60)
            in.Skip(size_t((header >> 4) & 7) + size_t(header & 0x0F));
    }
    const uint32_t width = ReadWbmpInteger(in);
    const uint32_t height = ReadWbmpInteger(in);
    if (width == 0 || height == 0)
        return kImageFileFormatInvalid;
    if (!FitsDecodeLimits(width, height, 1))
        return kImageFileFormatSubfeatureNotSupported;
    const RgbPalette palette = TwoColours(0x000000, 0xFFFFFF);
    NImage& picture = target ? *target : image;
    if (!picture.Create(int(width), int(height), 1, 0xFFFFFF, palette.data()))
        return kImageFileImageCreationFailed;
    const size_t rowBytes = (size_t(width) + 7) / 8;
    for (int r = picture.height - 1; r >= 0; --r)
        if (in.Read(picture.Row(r), rowBytes) < rowBytes)
            break;
    return Finish(*this, picture, in);
}

NImageFileType NImageFileWBMP::GetFileType() const
{
    return kFileTypeWBMP;
}

namespace
{
// The characters of an XBM text with comments passed over and one character of look-ahead.
class XbmText
{
public:
    explicit XbmText(ByteReader& in) : m_in(in) {}

    // The next character outside comments, -1 at the end.
    int Next()
    {
        for (;;)
        {
            int c = Raw();
            if (c != '/' || Peek() != '*')
                return c;
            Raw();
            for (int previous = 0; (c = Raw()) >= 0; previous = c)
                if (previous == '*' && c == '/')
                    break;
            if (c < 0)
                return -1;
        }
    }
    void PushBack(int c) { m_back = c; }
    // A character read ahead goes back to the reader.
    void GiveBack()
    {
        if (m_back >= 0)
            m_in.Seek(m_in.Position() - 1);
        m_back = kNone;
    }
    // Whether the text goes on with the word and a white-space character (all taken when so).
    bool Word(const char* word)
    {
        const uint64_t at = m_in.Position();
        const int back = m_back;
        for (const char* w = word; *w; ++w)
            if (Raw() != *w)
                return Rewind(at, back);
        const int c = Raw();
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            return true;
        return Rewind(at, back);
    }

private:
    int Raw()
    {
        if (m_back != kNone)
        {
            const int c = m_back;
            m_back = kNone;
            return c;
        }
        return m_in.NextByte();
    }
    int Peek()
    {
        const int c = Raw();
        m_back = c;
        return c;
    }
    bool Rewind(uint64_t at, int back)
    {
        m_in.Seek(at);
        m_back = back;
        return false;
    }
    static constexpr int kNone = -2;
    ByteReader& m_in;
    int m_back = kNone;

    friend uint32_t ReadNumber(XbmText& text);
};

int DigitValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

uint32_t ReadNumber(XbmText& text)
{
    int c;
    do
        c = text.Next();
    while (c >= 0 && !(c >= '0' && c <= '9'));
    if (c < 0)
        return 0;
    int base = 10;
    uint32_t value = 0;
    if (c == '0')
    {
        c = text.Next();
        if (c == 'x' || c == 'X')
        {
            base = 16;
            c = text.Next();
        }
        else if (c >= '0' && c <= '9')
            base = 8;
        else
        {
            text.PushBack(c);
            return 0;
        }
    }
    for (; c >= 0 && DigitValue(c) < base; c = text.Next())
        value = value * uint32_t(base) + uint32_t(DigitValue(c));
    text.PushBack(c);
    return value;
}
} // namespace

uint32_t ReadXbmNumber(ByteReader& in)
{
    XbmText text(in);
    const uint32_t value = ReadNumber(text);
    text.GiveBack();
    return value;
}

NImageFileResult NImageFileXBM::Load(const WCHAR* path, bool, bool, NImage* target)
{
    NFile file;
    if (!Open(*this, path, file))
        return kImageFileFailedOpenRead;
    ByteReader in(file);
    return LoadFrom(in, target);
}

NImageFileResult NImageFileXBM::LoadFrom(ByteReader& in, NImage* target)
{
    XbmText text(in);
    uint32_t width = 0;
    uint32_t height = 0;
    int itemBits = 0;
    for (;;)
    {
        const int c = text.Next();
        if (c < 0)
            return kImageFileFormatInvalid;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        {
            if (text.Word("char"))
                itemBits = 8;
            else if (text.Word("short"))
                itemBits = 16;
        }
        else if (c == '_')
        {
            if (text.Word("width"))
                width = ReadNumber(text);
            else if (text.Word("height"))
                height = ReadNumber(text);
            else if (text.Word("x_hot") || text.Word("y_hot"))
                ReadNumber(text);
        }
        else if (c == '{')
            break;
    }
    if (width == 0 || height == 0 || itemBits == 0)
        return kImageFileFormatInvalid;
    if (!FitsDecodeLimits(width, height, 1))
        return kImageFileFormatSubfeatureNotSupported;
    const RgbPalette palette = TwoColours(0xFFFFFF, 0x000000);
    NImage& picture = target ? *target : image;
    if (!picture.Create(int(width), int(height), 1, 0xFFFFFF, palette.data()))
        return kImageFileImageCreationFailed;
    uint32_t item = 0;
    for (int r = picture.height - 1; r >= 0 && !in.AtEnd(); --r)
    {
        BYTE* row = picture.Row(r);
        std::memset(row, 0, (size_t(width) + 7) / 8);
        for (uint32_t x = 0; x < width; ++x)
        {
            if (x % uint32_t(itemBits) == 0)
                item = ReadNumber(text);
            if (item & 1)
                row[x >> 3] = BYTE(row[x >> 3] | (0x80 >> (x & 7)));
            item >>= 1;
        }
    }
    return Finish(*this, picture, in);
}

NImageFileType NImageFileXBM::GetFileType() const
{
    return kFileTypeXBM;
}

NImageFileResult NImageFileZBR::Load(const WCHAR* path, bool, bool, NImage* target)
{
    NFile file;
    if (!Open(*this, path, file))
        return kImageFileFailedOpenRead;
    ByteReader in(file);
    return LoadFrom(in, target);
}

NImageFileResult NImageFileZBR::LoadFrom(ByteReader& in, NImage* target)
{
    if (in.LE16() != 666)
        return kImageFileFormatWrongId;
    const WORD version = in.LE16();
    char text[kZbrTextSize + 1] = {};
    std::vector<BYTE> block(64 + kZbrPixelBytes);
    if (version > 4 || !in.ReadExact(text, kZbrTextSize) || !in.ReadExact(block.data(), block.size()))
    {
        bytesRead = in.Position();
        return kImageFileImageDecodeFailed;
    }
    metadata.comment = Cp1252ToUtf16(std::string_view(text, std::strlen(text))).c_str();
    RgbPalette palette{};
    for (size_t i = 0; i < 16; ++i)
    {
        palette[3 * i] = block[4 * i + 2];
        palette[3 * i + 1] = block[4 * i + 1];
        palette[3 * i + 2] = block[4 * i];
    }
    NImage& picture = target ? *target : image;
    if (!picture.CreateFromBits(kZbrSide, kZbrSide, 4, block.data() + 64, palette.data()))
        return kImageFileImageCreationFailed;
    return Finish(*this, picture, in);
}

NImageFileType NImageFileZBR::GetFileType() const
{
    return kFileTypeZBR;
}
