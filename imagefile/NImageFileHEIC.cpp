#include "imagefile/NImageFileHEIC.h"
#include "imagefile/NExifBlock.h"

#include "imagefile/ContentTests.h"
#include "imagefile/HeifItems.h"
#include "imagefile/ReadShellMetadata.h"
#include "imagefile/ShellPropertyStore.h"
#include "imagefile/StdioFile.h"
#include "platform/gdi/PictureLimits.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace
{

struct ContextDeleter
{
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter
{
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifImageDeleter
{
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsDeleter
{
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;

// libheif loads its codecs once for the process; the count it keeps is never given back.
void InitialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

// The file's context and primary image, or the result that stopped them.
NImageFileResult OpenPrimary(const BYTE* data, size_t size, Context& context, Handle& handle)
{
    InitialiseLibrary();
    context.reset(heif_context_alloc());
    if (!context)
        return kImageFileFormatInitialization;
    if (heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr).code != heif_error_Ok)
        return kImageFileFormatCompressionNotSupported;
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok || !primary)
        return kImageFileImageDecodeFailed;
    handle.reset(primary);
    return kImageFileNoError;
}

bool LoadExifItem(const heif_image_handle* handle, NExifBlock& exif)
{
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) != 1)
        return false;
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size <= 4 || size >= 0xFFFFFFF0u)
        return false;
    std::vector<BYTE> item(size);
    if (heif_image_handle_get_metadata(handle, id, item.data()).code != heif_error_Ok)
        return false;
    // The item starts with the big-endian offset of the TIFF header in the rest.
    const uint32_t offset = (uint32_t(item[0]) << 24) | (uint32_t(item[1]) << 16) | (uint32_t(item[2]) << 8) | item[3];
    if (offset >= size - 4)
        return false;
    const BYTE* tiff = item.data() + 4 + offset;
    const size_t count = size - 4 - offset;
    std::vector<BYTE> prefixed(kExifPrefix, kExifPrefix + sizeof kExifPrefix);
    prefixed.insert(prefixed.end(), tiff, tiff + count);
    return exif.LoadFromBytes(prefixed.data(), static_cast<unsigned>(prefixed.size())) ||
           exif.LoadFromBytes(tiff, static_cast<unsigned>(count));
}

// The checks a load makes before anything is decoded: the container, a grid's or overlay's
// declared output and tiles, and the picture's size both coded and turned.
NImageFileResult OpenWithinLimits(const BYTE* data, size_t size, Context& context, Handle& handle)
{
    // A grid or overlay is judged by the output and tiles it declares before libheif reads its
    // items and decodes them: a small file can claim a picture of gigabytes or thousands of tiles.
    // One whose data cannot be read is refused too: libheif would read on past its box and take
    // whatever follows for the output size.
    HeifPrimaryLayout layout;
    if (ReadHeifPrimaryLayout(data, size, layout) ? !HeifLayoutFitsLimits(layout) : IsDerivedHeifItem(layout.type))
        return kImageFileImageDecodeFailed;
    if (const NImageFileResult opened = OpenPrimary(data, size, context, handle); opened != kImageFileNoError)
        return opened;
    if (!FitsDecodeLimits(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()), 32) ||
        !FitsDecodeLimits(heif_image_handle_get_ispe_width(handle.get()),
                          heif_image_handle_get_ispe_height(handle.get()), 32))
        return kImageFileFormatSubfeatureNotSupported;
    return kImageFileNoError;
}

bool ReadHeicShellProperties(const WCHAR* path, ShellPropertyStore& store)
{
    std::vector<BYTE> bytes;
    if (ReadWholeFile(path, bytes) != WholeFileRead::Done)
        return false;
    NExifBlock exif;
    return ReadHeicExif(bytes.data(), bytes.size(), exif) && ShellPropertiesFromExif(exif, store);
}
} // namespace

bool ReadHeicExif(const BYTE* data, size_t size, NExifBlock& exif)
{
    if (!data || !IsHeicData(data, 0, size))
        return false;
    Context context;
    Handle handle;
    return OpenPrimary(data, size, context, handle) == kImageFileNoError && LoadExifItem(handle.get(), exif);
}

NImageFileType NImageFileHEIC::GetFileType() const
{
    return kFileTypeHEIC;
}

void NImageFileHEIC::RegisterShellPropertyReader()
{
    ::RegisterShellPropertyReader(kFileTypeHEIC, ReadHeicShellProperties);
}

NImageFileResult NImageFileHEIC::Load(const WCHAR* path, bool, bool, NImage* target)
{
    fileName = path ? path : u"";
    std::vector<BYTE> bytes;
    if (const NImageFileResult read = ReadImageFileBytes(path, IsHeicData, bytes); read != kImageFileNoError)
        return read;
    NImage& out = target ? *target : image;
    const NImageFileResult result = LoadFromMemory(bytes.data(), bytes.size(), &out);
    if (result == kImageFileNoError)
        ReadShellMetadata(path, &out, &metadata, true, true, GetFileType());
    return result;
}

NImageFileResult NImageFileHEIC::ReadSize(const WCHAR* path, int& width, int& height)
{
    width = height = 0;
    fileName = path ? path : u"";
    std::vector<BYTE> bytes;
    if (const NImageFileResult read = ReadImageFileBytes(path, IsHeicData, bytes); read != kImageFileNoError)
        return read;
    bytesRead = bytes.size();
    Context context;
    Handle handle;
    if (const NImageFileResult opened = OpenWithinLimits(bytes.data(), bytes.size(), context, handle);
        opened != kImageFileNoError)
        return opened;
    width = originalWidth = heif_image_handle_get_width(handle.get());
    height = originalHeight = heif_image_handle_get_height(handle.get());
    return kImageFileNoError;
}

NImageFileResult NImageFileHEIC::LoadFromMemory(const BYTE* data, size_t size, NImage* target)
{
    if (!data || !IsHeicData(data, 0, std::min<size_t>(size, 32)))
        return kImageFileFormatWrongId;
    bytesRead = size;
    Context context;
    Handle handle;
    if (const NImageFileResult opened = OpenWithinLimits(data, size, context, handle); opened != kImageFileNoError)
        return opened;
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    if (!options)
        return kImageFileImageDecodeConfiguration;
    options->convert_hdr_to_8bit = 1;
    heif_image* decodedRaw = nullptr;
    const heif_error decodedError =
        heif_decode_image(handle.get(), &decodedRaw, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    const std::unique_ptr<heif_image, HeifImageDeleter> decoded(decodedRaw);
    if (decodedError.code != heif_error_Ok || !decoded)
        return decodedError.code == heif_error_Memory_allocation_error ? kImageFileImageCreationFailed
                                                                       : kImageFileImageDecodeFailed;
    int rowBytes = 0;
    const uint8_t* rows = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &rowBytes);
    const int decodedWidth = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    const int channels = alpha ? 4 : 3;
    if (!rows || decodedWidth < 1 || decodedHeight < 1 || decodedWidth > width || decodedHeight > height ||
        rowBytes < decodedWidth * channels)
        return kImageFileImageDecodeFailed;

    NImage& out = target ? *target : image;
    if (!out.Create(decodedWidth, decodedHeight, alpha ? 32 : 24, 255))
        return kImageFileImageCreationFailed;
    // Top-down red-green-blue(-alpha) rows into bottom-up blue-green-red(-alpha) ones.
    for (int y = 0; y < decodedHeight; ++y)
    {
        const uint8_t* from = rows + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
        BYTE* to = out.Row(decodedHeight - 1 - y);
        for (int x = 0; x < decodedWidth; ++x, from += channels, to += channels)
        {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            if (alpha)
                to[3] = from[3];
        }
    }
    // HEIF has no resolution of its own.
    out.dpiX = out.dpiY = 96;
    if (alpha && !out.ConvertBitDepth(24, 1))
        return kImageFileImageCreationFailed;
    originalWidth = out.width;
    originalHeight = out.height;
    return kImageFileNoError;
}
