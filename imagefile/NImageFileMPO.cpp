#include "imagefile/NImageFileMPO.h"

#include "imagefile/ContentTests.h"
#include "imagefile/NImageFileJPG.h"
#include "imagefile/NImageFileJPS.h"
#include "imagefile/StdioFile.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/Utf.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace
{
constexpr uint16_t kViewDelay = 250; // milliseconds

constexpr size_t kMaxViews = 1024;
// Every FF D8 FF with an application header starts a decode, nested streams included. These bound
// the work a file full of such headers can cause: the pixels all decodes make and the bytes they read.
constexpr uint64_t kMaxWorkPixels = uint64_t(1) << 30;
constexpr uint64_t kScanBytesBase = uint64_t(64) << 20;
constexpr uint64_t kScanBytesPerFileByte = 8;

struct ScanResult
{
    std::vector<std::unique_ptr<NImage>> views;
    bool sawHeader = false;
    bool noMemory = false;
    uint64_t reached = 0; // the stream position after the last decode
    int32_t lastWidth = 0;
    int32_t lastHeight = 0;
};

// Decodes the JPEG stream at every image header of the buffer, in file order, and keeps those that
// decode while the stack of frames (the first image's size times the count) stays within bounds.
void ScanImages(const std::vector<BYTE>& bytes, ScanResult& scan)
{
    const uint64_t size = bytes.size();
    const uint64_t byteBudget = kScanBytesBase + kScanBytesPerFileByte * size;
    uint64_t bytesSpent = 0;
    uint64_t pixelsSpent = 0;
    uint64_t keptPixels = 0;
    StdioFile stream;
    for (uint64_t i = 0; i + 11 < size; ++i)
    {
        if (!IsMpoData(bytes.data(), i, size))
            continue;
        scan.sawHeader = true;
        if (!stream)
        {
            // The decoder reads a stream: one over the bytes in memory, moved to each header.
            stream.reset(fmemopen(const_cast<BYTE*>(bytes.data()), bytes.size(), "rb"));
            if (!stream)
            {
                scan.noMemory = true;
                return;
            }
        }
        if (std::fseek(stream.get(), static_cast<long>(i), SEEK_SET) != 0)
            return;
        auto view = std::make_unique<NImage>();
        NImageFileJPG owner;
        const NImageFileResult result = DecodeJpegFromStream(&owner, view.get(), stream.get(), false);
        const long at = std::ftell(stream.get());
        scan.reached = at > 0 ? static_cast<uint64_t>(at) : size;
        bytesSpent += scan.reached > i ? scan.reached - i : 0;
        pixelsSpent += uint64_t(std::max(view->width, 0)) * uint64_t(std::max(view->height, 0));
        if (result == kImageFileNoError && view->valid && view->width > 0 && view->height > 0)
        {
            const uint64_t own = uint64_t(view->width) * uint64_t(view->height);
            const uint64_t frame =
                scan.views.empty() ? own : uint64_t(scan.views[0]->width) * scan.views[0]->height;
            if (scan.views.size() >= kMaxViews || frame * (scan.views.size() + 1) > kMaxDecodedPixels ||
                keptPixels + own > kMaxDecodedPixels)
                return;
            keptPixels += own;
            scan.lastWidth = view->width;
            scan.lastHeight = view->height;
            scan.views.push_back(std::move(view));
        }
        if (bytesSpent > byteBudget || pixelsSpent > kMaxWorkPixels)
            return;
    }
}
} // namespace

NImageFileType NImageFileMPO::GetFileType() const
{
    return kFileTypeMPO;
}

bool NImageFileMPO::IsAnimation() const
{
    return multiPage != 0;
}

NImageFileResult NImageFileMPO::Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target)
{
    fileName = path ? path : u"";
    if (thumbnail || firstFrameOnly)
        return LoadFirstStereoView(*this, path, target, thumbnail);

    ScanResult scan;
    {
        std::vector<BYTE> bytes;
        if (const NImageFileResult read = ReadImageFileBytes(path, nullptr, bytes); read != kImageFileNoError)
            return read;
        ScanImages(bytes, scan);
    }
    bytesRead = scan.reached;
    if (scan.noMemory)
        return kImageFileMemoryAllocationFailed;
    // A file without any image header is no multi-picture file: the caller may try another class.
    if (!scan.sawHeader)
        return kImageFileFormatWrongId;
    if (scan.views.empty())
        return kImageFileFormatInitialization;
    originalWidth = scan.lastWidth;
    originalHeight = scan.lastHeight;

    const auto count = static_cast<uint32_t>(scan.views.size());
    const int width = scan.views[0]->width;
    const int frameHeight = scan.views[0]->height;
    NImage& out = target ? *target : image;
    if (!out.Create(width, frameHeight * static_cast<int>(count), 24, 0xFFFFFF))
        return kImageFileImageCreationFailed;
    // The count of this file, also on a later load of another file: frames beyond the stack must
    // never be announced.
    multiPage = count > 1 ? 1 : 0;
    pageCount = count;
    page = 0;
    // Image j fills band j of the device rows (top-down), which is the stack's frame n - 1 - j; an
    // image of another size is cut to the band or leaves white.
    for (uint32_t j = 0; j < count; ++j)
    {
        const NImage& view = *scan.views[j];
        const int drawnWidth = std::min(view.width, width);
        const int drawnHeight = std::min(view.height, frameHeight);
        if (!view.StretchBlitRect(out.dc, 0, static_cast<int>(j) * frameHeight, drawnWidth, drawnHeight, 0, 0,
                                  drawnWidth, drawnHeight, SRCCOPY))
            return kImageFileImageCreationFailed;
        frameDelays.push_back(kViewDelay);
    }
    if (pageCount > 1)
        out.height = frameHeight;
    return kImageFileNoError;
}
