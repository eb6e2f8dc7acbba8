// The reader of NImageFilePDF: the JPEG streams of a file as its pages, or its first Flate image.
#include "formats/NImageFilePDF.h"

#include "base/NFile.h"
#include "formats/ByteReader.h"
#include "platform/gdi/PictureLimits.h"
#include "imagefile/ContentTests.h"
#include "imagefile/NImageFileJPG.h"
#include "imagefile/StdioFile.h"

#include <zlib.h>

#include <cstring>
#include <new>

namespace
{
constexpr int kMinFlateSide = 5;
constexpr int kMaxFlateSide = 20000;
constexpr int kMaxNumberCharacters = 9;
constexpr uint64_t kJpegTestBytes = 10;

bool StartsWithPdf(const WCHAR* path, bool& opened)
{
    NFile file;
    opened = path && file.Open(path, kOpenReadShared);
    if (!opened)
        return false;
    BYTE magic[4] = {};
    return file.Read(magic, 4) == 4 && std::memcmp(magic, "%PDF", 4) == 0;
}

// A dictionary value after its key: at most nine characters, up to a solidus or the end of the
// data, read as a decimal number after leading white space.
int ReadDimension(ByteReader& in)
{
    char text[kMaxNumberCharacters + 1] = {};
    int length = 0;
    while (length < kMaxNumberCharacters)
    {
        const int c = in.NextByte();
        if (c < 0 || c == '/')
            break;
        text[length++] = char(c);
    }
    int i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    int value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

bool CopyPicture(const NImage& from, NImage& to)
{
    return &from == &to || to.CopyFrom(from);
}
} // namespace

NImageFilePDF::NImageFilePDF() = default;

NImageFilePDF::~NImageFilePDF() = default;

uint64_t NImageFilePDF::FindInStream(ByteReader& in, const char* text, size_t length)
{
    if (length == 0)
        return 0;
    const int first = BYTE(text[0]);
    for (int c = in.NextByte(); c >= 0; c = in.NextByte())
    {
        if (c != first)
            continue;
        const uint64_t candidate = in.Position() - 1;
        size_t matched = 1;
        while (matched < length)
        {
            const int next = in.NextByte();
            if (next < 0)
                return 0;
            if (next != BYTE(text[matched]))
                break;
            ++matched;
        }
        if (matched == length)
            return in.Position();
        in.Seek(candidate + 1);
    }
    return 0;
}

NImageFileResult NImageFilePDF::LoadPage(const WCHAR* path, NImage& picture)
{
    if (page >= jpegOffsets.size())
        return kImageFileFormatInitialization;
    StdioFile stream = OpenStdioFile(path);
    if (!stream)
        return kImageFileFailedOpenRead;
    if (fseeko(stream.get(), off_t(jpegOffsets[page]), SEEK_SET) != 0)
        return kImageFileImageDecodeFailed;
    NImageFileJPG jpeg;
    const NImageFileResult result = DecodeJpegFromStream(&jpeg, nullptr, stream.get(), false);
    if (result == kImageFileNoError)
    {
        if (!CopyPicture(jpeg.image, picture))
            return kImageFileImageCreationFailed;
        originalWidth = picture.width;
        originalHeight = picture.height;
        bytesRead = uint64_t(ftello(stream.get()));
    }
    return result;
}

NImageFileResult NImageFilePDF::CountPages(const WCHAR* path)
{
    NFile file;
    if (!file.Open(path, kOpenReadShared))
        return kImageFileFailedOpenRead;
    const ULONGLONG size = file.GetLength();
    std::vector<BYTE> bytes;
    try
    {
        bytes.resize(size_t(size));
    }
    catch (const std::bad_alloc&)
    {
        return kImageFileMemoryAllocationFailed;
    }
    ByteReader in(file);
    bytes.resize(in.Read(bytes.data(), bytes.size()));
    file.Close();
    jpegOffsets.clear();
    const BYTE* data = bytes.data();
    const size_t last = bytes.size() >= kJpegTestBytes ? bytes.size() - kJpegTestBytes : 0;
    for (size_t i = 0; bytes.size() >= kJpegTestBytes && i <= last;)
    {
        const void* mark = std::memchr(data + i, 0xFF, last + 1 - i);
        if (!mark)
            break;
        i = size_t(static_cast<const BYTE*>(mark) - data);
        if (IsJpegData(data, i, bytes.size()))
            jpegOffsets.push_back(i);
        ++i;
    }
    multiPage = jpegOffsets.size() > 1;
    pageCount = std::max<uint32_t>(1, uint32_t(std::min<size_t>(jpegOffsets.size(), UINT32_MAX)));
    page = 0;
    return kImageFileNoError;
}

NImageFileResult NImageFilePDF::LoadFirst(const WCHAR* path, bool countPages, NImage& picture)
{
    NImageFileJPG jpeg;
    const NImageFileResult result = LoadEmbeddedJpeg(&jpeg, path, nullptr);
    if (result == kImageFileFormatWrongId)
        return result;
    if (result == kImageFileNoError)
    {
        if (!CopyPicture(jpeg.image, picture))
            return kImageFileImageCreationFailed;
        originalWidth = picture.width;
        originalHeight = picture.height;
        bytesRead = jpeg.bytesRead;
    }
    if (countPages)
    {
        // The pages are counted after a failed first picture too.
        if (NImageFileResult counted = CountPages(path))
            return counted;
    }
    return result;
}

NImageFileResult NImageFilePDF::LoadFlateImage(const WCHAR* path, NImage& picture)
{
    NFile file;
    if (!file.Open(path, kOpenReadShared))
        return kImageFileFailedOpenRead;
    ByteReader in(file);
    if (FindInStream(in, "Subtype/Image", 13) == 0)
        return kImageFileFormatInitialization;
    in.Seek(0);
    if (FindInStream(in, "/Width", 6) == 0)
        return kImageFileFormatInitialization;
    const int width = ReadDimension(in);
    in.Seek(0);
    if (FindInStream(in, "/Height", 7) == 0)
        return kImageFileFormatInitialization;
    const int height = ReadDimension(in);
    if (width < kMinFlateSide || width > kMaxFlateSide || height < kMinFlateSide || height > kMaxFlateSide)
        return kImageFileFormatInitialization;
    if (!FitsDecodeLimits(width, height, 24))
        return kImageFileFormatSubfeatureNotSupported;
    in.Seek(0);
    if (FindInStream(in, "FlateDecode", 11) == 0)
        return kImageFileFormatInitialization;
    const uint64_t stream = FindInStream(in, "stream", 6);
    const uint64_t end = FindInStream(in, "endstream", 9);
    if (end == 0)
        return kImageFileFormatInitialization;
    // The data lies between the CR LF after "stream" and the CR LF before "endstream"; keywords
    // closer together than that leave no data rather than a negative length.
    const uint64_t first = stream + 2;
    const uint64_t last = end - 9 >= 2 ? end - 9 - 2 : 0;
    const uint64_t length = stream != 0 && last > first ? last - first : 0;
    std::vector<BYTE> compressed;
    std::vector<BYTE> pixels;
    const size_t rowBytes = size_t(width) * 3;
    try
    {
        compressed.resize(size_t(length));
        pixels.resize(rowBytes * size_t(height));
    }
    catch (const std::bad_alloc&)
    {
        return kImageFileMemoryAllocationFailed;
    }
    in.Seek(first);
    in.Read(compressed.data(), compressed.size());
    bytesRead = in.Position();
    file.Close();
    uLongf inflated = uLongf(pixels.size());
    if (uncompress(pixels.data(), &inflated, compressed.data(), uLong(compressed.size())) != Z_OK)
        return kImageFileMemoryDecompressionFailed;
    if (!picture.Create(width, height, 24, 0))
        return kImageFileImageCreationFailed;
    for (int y = 0; y < height; ++y)
        std::memcpy(picture.Row(height - 1 - y), pixels.data() + size_t(y) * rowBytes, rowBytes);
    picture.SwapRedBlue();
    originalWidth = width;
    originalHeight = height;
    return kImageFileNoError;
}

NImageFileResult NImageFilePDF::Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target)
{
    SetFileName(path);
    bool opened = false;
    if (!StartsWithPdf(path, opened))
        return opened ? kImageFileFormatWrongId : kImageFileFailedOpenRead;
    NImage& picture = target ? *target : image;
    if (pageCount >= 2)
        return LoadPage(path, picture);
    const bool countPages = !thumbnail && !firstFrameOnly && pageCount == 0;
    const NImageFileResult result = LoadFirst(path, countPages, picture);
    if (result != kImageFileFormatWrongId)
        return result;
    if (pageCount == 0)
    {
        jpegOffsets.clear();
        multiPage = 0;
        pageCount = 1;
        page = 0;
    }
    return LoadFlateImage(path, picture);
}

NImageFileType NImageFilePDF::GetFileType() const
{
    return kFileTypePDF;
}
