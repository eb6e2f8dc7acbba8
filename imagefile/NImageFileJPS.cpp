#include "imagefile/NImageFileJPS.h"

#include "imagefile/NImageFileJPG.h"
#include "imagefile/StdioFile.h"
#include "platform/kernel/Utf.h"

#include <cstdio>
#include <memory>

namespace
{
constexpr uint16_t kViewDelay = 250; // milliseconds

} // namespace

NImageFileResult LoadFirstStereoView(NImageFile& file, const WCHAR* path, NImage* target, bool thumbnail)
{
    NImageFileJPG first;
    // Straight into the target, scaled for a thumbnail: a copy would double the memory a large
    // picture costs. Also after a failed decode, what the decoder made of the stream is passed on
    // with its result; a file without a stream leaves the target as it was.
    const NImageFileResult result = LoadEmbeddedJpeg(&first, path, target ? target : &file.image, thumbnail);
    if (result == kImageFileFormatWrongId)
        return result;
    file.originalWidth = first.originalWidth;
    file.originalHeight = first.originalHeight;
    file.bytesRead = first.GetBytesRead();
    return result;
}

NImageFileType NImageFileJPS::GetFileType() const
{
    return kFileTypeJPS;
}

bool NImageFileJPS::IsAnimation() const
{
    return multiPage != 0;
}

NImageFileResult NImageFileJPS::Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target)
{
    fileName = path ? path : u"";
    if (thumbnail || firstFrameOnly)
        return LoadFirstStereoView(*this, path, target, thumbnail);

    NImage whole;
    {
        StdioFile file = OpenStdioFile(path);
        if (!file)
            return kImageFileFailedOpenRead;
        NImageFileJPG owner;
        const NImageFileResult result = DecodeJpegFromStream(&owner, &whole, file.get(), false);
        originalWidth = whole.width;
        originalHeight = whole.height;
        const long reached = std::ftell(file.get());
        bytesRead = reached > 0 ? static_cast<uint64_t>(reached) : 0;
        if (result != kImageFileNoError)
            return result;
    }

    const int half = whole.width / 2; // an odd last column belongs to neither view
    const int height = whole.height;
    NImage& out = target ? *target : image;
    // A picture one column wide holds no pair of views.
    if (half <= 0 || !out.Create(half, 2 * height, 24, 0xFFFFFF))
        return kImageFileImageCreationFailed;
    if (pageCount == 0)
    {
        multiPage = 1;
        pageCount = 2;
        page = 0;
    }
    // Device rows run top-down: the left half goes to the upper band, which is the stack's frame 1.
    if (!whole.StretchBlitRect(out.dc, 0, 0, half, height, 0, 0, half, height, SRCCOPY))
        return kImageFileImageCreationFailed;
    frameDelays.push_back(kViewDelay);
    if (!whole.StretchBlitRect(out.dc, 0, height, half, height, half, 0, half, height, SRCCOPY))
        return kImageFileImageCreationFailed;
    frameDelays.push_back(kViewDelay);
    if (pageCount > 1)
        out.height = height;
    return kImageFileNoError;
}
