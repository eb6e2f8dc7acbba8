/*
 * Bridges the generic image-file interface to the TVQ document reader and writer, which do the
 * parsing and the output. Load picks the object list and the target picture, lets the reader fill
 * them, then copies the size and EXIF it hands back into this object. Save gathers a source
 * picture, metadata and a preview, making the preview itself if the options bring no usable one,
 * and passes them on in a single call.
 */
#include "formats/NImageFileTVQ.h"
#include "imagefile/NImageFile.h"

#include "editor/EditObject.h"
#include "editor/TvqDocument.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr char kWriterSoftware[] = "NImageFileTVQ 3.0.0";
constexpr float kPreviewBox = 500.0f;
constexpr int kPreviewScaleMode = 9;
// The identifier the objects of a list of the wrapper's own start from.
constexpr int32_t kScratchCurrentId = 12345;

// The metadata's EXIF made ready to be stored with the picture, serialised; the caller's block
// stays as it was.
std::string SavedExif(const NImageMetadata& meta, const NImage& picture)
{
    // Work happens on a fresh block filled through a byte round trip; without usable EXIF it stays
    // empty and is still prepared. An empty string comes back when preparing or serialising fails,
    // and the save goes on with that.
    NExifBlock exif;
    std::vector<BYTE> bytes;
    if (meta.exif.present && meta.exif.SaveToBytes(bytes))
        exif.LoadFromBytes(bytes.data(), static_cast<unsigned>(bytes.size()));
    const std::string make = WriterMakeText("Gorlib");
    if (!exif.PrepareForSave(picture, make.c_str(), kWriterSoftware) || !exif.SaveToBytes(bytes))
        return {};
    return std::string(bytes.begin(), bytes.end());
}
} // namespace

void TvqPreviewSize(int width, int height, int& previewWidth, int& previewHeight)
{
    const float factor =
        std::min(kPreviewBox / static_cast<float>(width), kPreviewBox / static_cast<float>(height));
    // The cast cuts fractions off: 2000 x 10 has factor 0.25 and gives 500 x 2, while 2000 x 3
    // would give height 0 and is raised to 1. Both sides are divisors above, so they must be
    // positive.
    previewWidth = std::max(1, static_cast<int>(static_cast<float>(width) * factor));
    previewHeight = std::max(1, static_cast<int>(static_cast<float>(height) * factor));
}

NImageFileResult NImageFileTVQ::Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target)
{
    SetFileName(path);
    NImage& picture = target ? *target : image;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string exif;
    NImageFileResult result;
    if (!thumbnail && !firstFrameOnly && loadOptions.document)
        result = ReadTvqDocument(*loadOptions.document, picture, path, &bytesRead, &width, &height, 0,
                                 &metadata.xmp, &exif);
    else
    {
        // The reader needs some list in any case; this one is dropped with its objects at the end
        // of the block, so the caller's list is untouched by thumbnail and first-frame loads.
        EditObjectList scratch;
        scratch.CurrentId = kScratchCurrentId;
        result = ReadTvqDocument(scratch, picture, path, &bytesRead, &width, &height, thumbnail ? 1 : 0,
                                 &metadata.xmp, &exif);
    }
    originalWidth = static_cast<int32_t>(width);
    originalHeight = static_cast<int32_t>(height);
    // Blocks of 10 bytes or fewer are ignored, and the EXIF already held then stays.
    if (exif.size() > 10)
        metadata.exif.LoadFromBytes(reinterpret_cast<const BYTE*>(exif.data()),
                                    static_cast<unsigned>(exif.size()));
    return result;
}

NImageFileResult NImageFileTVQ::Save(const WCHAR* path, NImage* picture, NImageMetadata* meta)
{
    NImage& source = picture ? *picture : image;
    if (!source.valid || !source.pixels)
        return kImageFileImageNotValid;
    // Picture and metadata fall back separately, so a caller's picture can be saved with this
    // object's own metadata.
    const NImageMetadata& data = meta ? *meta : metadata;

    // Declared outside the block because preview may point to it until the writer returns.
    NImage resized;
    const NImage* preview = saveOptions.preview;
    if (!preview || !preview->valid || !preview->pixels)
    {
        int width = 0;
        int height = 0;
        TvqPreviewSize(source.width, source.height, width, height);
        // A failed resize doesn't stop the save; the writer then gets a null preview.
        preview = source.ResizeInto(resized, width, height, kPreviewScaleMode, false) ? &resized : nullptr;
    }
    const std::string xmp = data.xmp.size() > 10 ? data.xmp : std::string();
    const std::string exif = SavedExif(data, source);
    if (!saveOptions.document)
        return kImageFileImageEncodeFailed;
    return WriteTvqDocument(*saveOptions.document, source, path, true, preview,
                            saveOptions.documentMaxCompression == 1, xmp, exif);
}

NImageFileResult NImageFileTVQ::SaveFrom(const WCHAR* path, NImageFile* source)
{
    return SaveFromSource(path, source);
}

NImageFileType NImageFileTVQ::GetFileType() const
{
    return kFileTypeTVQ;
}
