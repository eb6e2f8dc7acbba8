#include "formats/MetafileFormats.h"

#include "base/NFileMapping.h"
#include "formats/TemporaryFile.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/gdi/GdiMetafile.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/File.h"
#include "platform/user/Paint.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{
constexpr DWORD kPlaceableKey = 0x9AC6CDD7u;
constexpr uint32_t kDefaultSide = 1300;
const BYTE kDwgSentinel[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                               0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};

uint32_t LE32(const BYTE* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
WORD LE16(const BYTE* p)
{
    return static_cast<WORD>(p[0] | p[1] << 8);
}

int MulDivRounded(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const int64_t product = int64_t(a) * b;
    const int64_t q = (product + (((product < 0) != (c < 0)) ? -int64_t(std::abs(c)) / 2 : int64_t(std::abs(c)) / 2)) / c;
    return q > INT32_MAX || q < INT32_MIN ? -1 : static_cast<int>(q);
}

// True when the block lies within the file.
bool InFile(uint64_t start, uint64_t length, size_t size)
{
    return start <= size && length <= size - start;
}

// A file mapped for the call; unmapped when it goes.
class Mapping
{
public:
    explicit Mapping(const WCHAR* path) : m_ok(path && MapFileReadOnly(path, nullptr, &m_record) == 1) {}
    ~Mapping()
    {
        if (m_ok)
            UnmapFile(&m_record);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    bool Ok() const { return m_ok; }
    const BYTE* Data() const { return static_cast<const BYTE*>(m_record.view); }
    size_t Size() const
    {
        LARGE_INTEGER size = {};
        return m_ok && GetFileSizeEx(m_record.file, &size) ? static_cast<size_t>(size.QuadPart) : 0;
    }

private:
    NFileMapping m_record = {};
    bool m_ok;
};

// Draws the metafile into a new 24-bit picture of that size over the background, and deletes it.
NImageFileResult Render(NImageFile& file, HENHMETAFILE emf, int64_t width, int64_t height, NImage* target,
                        bool transparent)
{
    if (!FitsDecodeLimits(width, height, 24))
    {
        DeleteEnhMetaFile(emf);
        return kImageFileFormatSubfeatureNotSupported;
    }
    NImage& picture = target ? *target : file.image;
    const COLORREF background = file.loadOptions.backgroundColor;
    if (!picture.Create(static_cast<int>(width), static_cast<int>(height), 24, background))
    {
        DeleteEnhMetaFile(emf);
        return kImageFileImageCreationFailed;
    }
    const RECT rect = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    PlayEnhMetaFile(picture.dc, emf, &rect);
    DeleteEnhMetaFile(emf);
    if (transparent)
    {
        picture.transparentColor = background;
        picture.hasTransparency = 1;
    }
    file.originalWidth = static_cast<int32_t>(width);
    file.originalHeight = static_cast<int32_t>(height);
    return kImageFileNoError;
}

// A Windows metafile block converted with the screen as reference and no picture record.
HENHMETAFILE ConvertPlain(const BYTE* data, uint64_t size)
{
    if (size > 0x7FFFFFFF)
        return nullptr;
    return SetWinMetaFileBits(static_cast<UINT>(size), data, nullptr, nullptr);
}

// The preview metafile of a drawing or PostScript file, sized by its bounds.
NImageFileResult RenderByBounds(NImageFile& file, HENHMETAFILE emf, NImage* target, bool transparent)
{
    ENHMETAHEADER header = {};
    if (!GetEnhMetaFileHeader(emf, sizeof header, &header))
    {
        DeleteEnhMetaFile(emf);
        return kImageFileFormatInitialization;
    }
    const int64_t width = std::abs(int64_t(header.rclBounds.right));
    const int64_t height = std::abs(int64_t(header.rclBounds.bottom));
    if (width < 1 || height < 1)
    {
        DeleteEnhMetaFile(emf);
        return kImageFileFormatInitialization;
    }
    return Render(file, emf, width, height, target, transparent);
}
} // namespace

uint32_t ReadFileUInt32(FILE* stream)
{
    BYTE b[4] = {};
    if (stream)
        std::fread(b, 1, 4, stream);
    return LE32(b);
}

uint32_t ReadFileByte(FILE* stream)
{
    const int c = stream ? std::fgetc(stream) : EOF;
    return c == EOF ? 0 : static_cast<uint32_t>(c);
}

// ---------------------------------------------------------------------------------------------

NImageFileType NImageFileEMF::GetFileType() const
{
    return kFileTypeEMF;
}

NImageFileResult NImageFileEMF::Load(const WCHAR* path, bool, bool, NImage* target)
{
    SetFileName(path);
    Mapping map(path);
    if (!map.Ok())
        return kImageFileFailedOpenRead;
    return LoadFromBytes(map.Data(), map.Size(), target);
}

NImageFileResult NImageFileEMF::LoadFromBytes(const BYTE* data, size_t size, NImage* target)
{
    HENHMETAFILE emf = nullptr;
    if (size >= 44 && LE32(data + 40) == ENHMETA_SIGNATURE && size <= 0x7FFFFFFF)
        emf = SetEnhMetaFileBits(static_cast<UINT>(size), data);
    else if (size >= 4 && LE32(data) == kPlaceableKey)
    {
        WORD sum = 0;
        for (int i = 0; size >= 22 && i < 10; ++i)
            sum ^= LE16(data + 2 * i);
        if (size >= 32 && sum == LE16(data + 20))
        {
            const int left = static_cast<int16_t>(LE16(data + 6)), top = static_cast<int16_t>(LE16(data + 8));
            const int right = static_cast<int16_t>(LE16(data + 10)), bottom = static_cast<int16_t>(LE16(data + 12));
            const int inch = LE16(data + 14);
            METAFILEPICT picture = {MM_ANISOTROPIC, 2 * MulDivRounded(right - left, 2540, inch),
                                    2 * MulDivRounded(bottom - top, 2540, inch), nullptr};
            // The metafile's own size field, kept within the file.
            const uint64_t bytes = std::min<uint64_t>(2 * uint64_t(LE32(data + 28)), size - 22);
            HDC desktop = GetDC(nullptr);
            emf = SetWinMetaFileBits(static_cast<UINT>(bytes), data + 22, desktop, &picture);
            ReleaseDC(nullptr, desktop);
        }
    }
    else
        emf = ConvertPlain(data, size);
    if (!emf)
        return kImageFileImageDecodeFailed;

    ENHMETAHEADER header = {};
    if (!GetEnhMetaFileHeader(emf, sizeof header, &header) || header.szlMillimeters.cx == 0 ||
        header.szlMillimeters.cy == 0)
    {
        DeleteEnhMetaFile(emf);
        return kImageFileFormatInitialization;
    }
    const float w = std::fabs(float(header.szlDevice.cx) * float(header.rclFrame.right) /
                              (float(header.szlMillimeters.cx) * 100.0f));
    const float h = std::fabs(float(header.szlDevice.cy) * float(header.rclFrame.bottom) /
                              (float(header.szlMillimeters.cy) * 100.0f));
    // Sides beyond the picture limit are refused before they are converted to integers.
    if (!(w < float(kMaxDecodedPixels) + 1) || !(h < float(kMaxDecodedPixels) + 1))
    {
        DeleteEnhMetaFile(emf);
        return kImageFileFormatSubfeatureNotSupported;
    }
    int64_t width = static_cast<int64_t>(w), height = static_cast<int64_t>(h);
    if (width == 0)
        width = kDefaultSide;
    if (height == 0)
        height = kDefaultSide;
    const NImageFileResult result = Render(*this, emf, width, height, target, true);
    if (result == kImageFileNoError)
        bytesRead = size;
    return result;
}

// ---------------------------------------------------------------------------------------------

NImageFileType NImageFileDWG::GetFileType() const
{
    return kFileTypeDWG;
}

NImageFileResult NImageFileDWG::Load(const WCHAR* path, bool, bool, NImage* target)
{
    SetFileName(path);
    Mapping map(path);
    if (!map.Ok())
        return kImageFileFailedOpenRead;
    return LoadFromBytes(map.Data(), map.Size(), target);
}

NImageFileResult NImageFileDWG::LoadFromBytes(const BYTE* data, size_t size, NImage* target)
{
    if (size < 4 || std::memcmp(data, "AC10", 4) != 0)
        return kImageFileFormatWrongId;
    if (size < 17)
        return kImageFileFormatSubfeatureNotSupported;
    const uint32_t preview = LE32(data + 13);
    if (!InFile(preview, 21, size) || std::memcmp(data + preview, kDwgSentinel, 16) != 0)
        return kImageFileFormatSubfeatureNotSupported;
    const uint32_t count = data[preview + 20];
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t at = uint64_t(preview) + 21 + 9 * uint64_t(i);
        if (!InFile(at, 9, size))
            break;
        const BYTE code = data[at];
        const uint32_t start = LE32(data + at + 1), length = LE32(data + at + 5);
        if ((code != 2 && code != 3) || !InFile(start, length, size))
            continue;
        if (code == 3)
        {
            HENHMETAFILE emf = ConvertPlain(data + start, length);
            if (!emf)
                return kImageFileImageDecodeFailed;
            const NImageFileResult result = RenderByBounds(*this, emf, target, false);
            if (result == kImageFileNoError)
                bytesRead = uint64_t(start) + length;
            return result;
        }
        // A bitmap: header, colour table, rows, all within the block.
        const BYTE* block = data + start;
        if (length < sizeof(BITMAPINFOHEADER))
            return kImageFileImageCreationFailed;
        BITMAPINFOHEADER bih;
        std::memcpy(&bih, block, sizeof bih);
        const int64_t width = bih.biWidth, height = bih.biHeight;
        const int bits = bih.biBitCount;
        if (bih.biSize < sizeof bih || bih.biSize > length || height < 1 || bih.biCompression != BI_RGB ||
            (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
            !FitsDecodeLimits(width, height, bits))
            return kImageFileImageCreationFailed;
        const uint64_t colors = bits <= 8 ? uint64_t(1) << bits : 0;
        const uint64_t rowsAt = uint64_t(bih.biSize) + 4 * colors;
        if (rowsAt > length || DibStride(uint64_t(width), bits) * uint64_t(height) > length - rowsAt)
            return kImageFileImageCreationFailed;
        BYTE palette[256 * 3] = {};
        for (uint64_t c = 0; c < colors; ++c)
        {
            const BYTE* q = block + bih.biSize + 4 * c;
            palette[3 * c] = q[2];
            palette[3 * c + 1] = q[1];
            palette[3 * c + 2] = q[0];
        }
        if (colors)
        {
            const COLORREF bg = loadOptions.backgroundColor;
            palette[0] = GetRValue(bg);
            palette[1] = GetGValue(bg);
            palette[2] = GetBValue(bg);
        }
        NImage& picture = target ? *target : image;
        if (!picture.CreateFromBits(static_cast<int>(width), static_cast<int>(height), bits, block + rowsAt,
                                    colors ? palette : nullptr))
            return kImageFileImageCreationFailed;
        originalWidth = static_cast<int32_t>(width);
        originalHeight = static_cast<int32_t>(height);
        bytesRead = uint64_t(start) + length;
        return kImageFileNoError;
    }
    return kImageFileFormatSubfeatureNotSupported;
}

// ---------------------------------------------------------------------------------------------

NImageFileType NImageFileEPS::GetFileType() const
{
    return kFileTypeEPS;
}

NImageFileResult NImageFileEPS::Load(const WCHAR* path, bool, bool, NImage* target)
{
    SetFileName(path);
    Mapping map(path);
    if (!map.Ok())
        return kImageFileFailedOpenRead;
    return LoadFromBytes(map.Data(), map.Size(), target);
}

NImageFileResult NImageFileEPS::LoadFromBytes(const BYTE* data, size_t size, NImage* target)
{
    if (size < 32 || LE32(data) != 0xC6D3D0C5u)
        return kImageFileFormatWrongId;
    const uint32_t wmfStart = LE32(data + 12), wmfLength = LE32(data + 16);
    const uint32_t tiffStart = LE32(data + 20), tiffLength = LE32(data + 24);
    if (tiffStart != 0 && tiffLength != 0)
    {
        if (!InFile(tiffStart, tiffLength, size))
            return kImageFileFormatSubfeatureNotSupported;
        TemporaryFile temporary(u"orv");
        if (!temporary.IsReserved() || !temporary.Write(data + tiffStart, tiffLength))
            return kImageFileFailedOpenWrite;
        NImage& picture = target ? *target : image;
        NImageFileResult result = LoadImageFile(&picture, temporary.Path(), false, true, nullptr, kFileTypeTIF);
        if (result == kImageFileFormatWrongId || result == kImageFileFormatUnknown)
            return kImageFileImageDecodeFailed;
        if (result != kImageFileNoError)
            return result;
        bytesRead = uint64_t(tiffStart) + tiffLength;
        originalWidth = picture.width;
        originalHeight = picture.height;
        return kImageFileNoError;
    }
    if (wmfStart == 0 || wmfLength == 0 || !InFile(wmfStart, wmfLength, size))
        return kImageFileFormatSubfeatureNotSupported;
    HENHMETAFILE emf = ConvertPlain(data + wmfStart, wmfLength);
    if (!emf)
        return kImageFileImageDecodeFailed;
    const NImageFileResult result = RenderByBounds(*this, emf, target, true);
    if (result == kImageFileNoError)
        bytesRead = uint64_t(wmfStart) + wmfLength;
    return result;
}
