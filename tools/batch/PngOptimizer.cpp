/*
 * Rewrites PNG files and layered documents in place and adds up the sizes before and after.
 * OptimizePngFiles loads each entry and sends it by file type to RewritePng or ResaveDocument;
 * files of other types are only counted. RewritePng saves to a temporary file, loads that again
 * and lets SameFrames compare it with the loaded original before it is committed. The context's
 * Idle and CancelRequested are shared with the wizard, and the options travel through the registry
 * by Store and Load.
 */
#include "tools/batch/PngOptimizer.h"

#include "base/AppSettingsStore.h"
#include "base/DisplayHelpers.h"
#include "base/NFile.h"
#include "base/NRegistry.h"
#include "browser/CBrowserCache.h"
#include "editor/EditObject.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/KeepFileTimes.h"
#include "imagefile/NImageFilePNG.h"
#include "platform/kernel/SafeSave.h"
#include "tools/batch/AnimationJobs.h"
#include "ui/NWinApp.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace pngoptimise
{

constexpr int kPreviewScaling = 9;
constexpr int kPreviewSide = 200;

// Gives 0 when the file cannot be opened. Sharing for reading and writing lets it work while
// others have the file open.
unsigned long long SizeOf(const WCHAR* path)
{
    NFile file;
    if (!file.Open(path, NFile::kRead | NFile::kShareReadWrite))
        return 0;
    return file.GetLength();
}

// The bit depth the PNG's header gives, 0 when it cannot be read.
int PngSampleDepth(const WCHAR* path)
{
    // A PNG starts with 8 bytes of signature, 8 of chunk length and type, then 4 each of width and
    // height, which puts the bit depth at byte 24. The signature is not looked at, since the
    // caller has already found the file to be a PNG.
    NFile file;
    BYTE header[26] = {};
    if (!file.Open(path, NFile::kRead | NFile::kShareReadWrite) || file.Read(header, sizeof header) != sizeof header)
        return 0;
    return header[24];
}

// The pixel of the stacked bitmap as red, green, blue and alpha; every fully transparent pixel
// reads the same, whatever colour it keeps.
uint32_t PixelAt(const NImage& image, const BYTE* row, int x)
{
    // Alpha starts as opaque, so a 24-bit or palette pixel equals a 32-bit one of the same colour.
    // The rewrite may therefore change the bit depth and still pass the comparison.
    BYTE b = 0, g = 0, r = 0, a = 255;
    switch (image.bitCount)
    {
    case 32:
        b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2], a = row[4 * x + 3];
        break;
    case 24:
        b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
        break;
    case 1:
    case 4:
    case 8:
    {
        int index = 0;
        // Packed pixels start at the high bits. With 4 bits, x = 5 is the low half of byte 2; with
        // 1 bit, x = 10 is byte 1 shifted right by 5.
        if (image.bitCount == 8)
            index = row[x];
        else if (image.bitCount == 4)
            index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
        else
            index = (row[x / 8] >> (7 - (x & 7))) & 1;
        const RGBTRIPLE& entry = image.palette[index];
        b = entry.rgbtBlue, g = entry.rgbtGreen, r = entry.rgbtRed;
        if (image.hasTransparency && index == image.transparentIndex)
            a = 0;
        break;
    }
    default:
        return 0;
    }
    if (a == 0)
        return 0;
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// A file that reports no pages counts as one still picture.
uint32_t PagesOf(const NImageFile& file) { return std::max<uint32_t>(file.GetPageCount(), 1); }

// Every frame of the two loads shows the same pixels and stays as long.
bool SameFrames(const NImageFile& original, const NImageFile& rewritten)
{
    // The frames of an animation lie below one another in a single bitmap, while width and height
    // describe one frame.
    const NImage& a = original.image;
    const NImage& b = rewritten.image;
    const uint32_t pages = PagesOf(original);
    if (!a.valid || !b.valid || a.width != b.width || a.height != b.height || pages != PagesOf(rewritten))
        return false;
    // PixelAt reads 0 for other depths, so two such pictures would pass as equal whatever they
    // showed.
    if (a.bitCount != 1 && a.bitCount != 4 && a.bitCount != 8 && a.bitCount != 24 && a.bitCount != 32)
        return false;
    // A still picture has no delays to compare, and the loop is skipped for it.
    for (uint32_t frame = 0; pages > 1 && frame < pages; ++frame)
        if (original.GetFrameDelay(frame) != rewritten.GetFrameDelay(frame))
            return false;
    // 12 frames of 100 rows make 1200 rows to compare. The product is taken in 64 bits, so that a
    // long animation does not overflow it.
    const long long rows = static_cast<long long>(a.height) * (pages > 1 ? pages : 1);
    for (long long y = 0; y < rows; ++y)
    {
        const BYTE* rowA = a.pixels + static_cast<ptrdiff_t>(y) * a.stride;
        const BYTE* rowB = b.pixels + static_cast<ptrdiff_t>(y) * b.stride;
        for (int x = 0; x < a.width; ++x)
            if (PixelAt(a, rowA, x) != PixelAt(b, rowB, x))
                return false;
    }
    return true;
}

// The PNG rewritten beside itself; it takes the original's place only when it shows the same and
// is not larger. True when the original was replaced.
bool RewritePng(const WCHAR* path, NImageFile& source, const PngOptimizeOptions& options, ProgressOverlay* overlay,
                unsigned long long before)
{
    // Has to be checked here: SameFrames compares 8 bits a sample and would not notice the lost
    // depth.
    if (PngSampleDepth(path) == 16)
        return false;
    // Until Commit everything goes to the temporary file, so each early return leaves the original
    // in place.
    SafeSaveFile save;
    if (!save.Begin(path))
        return false;
    NImageFilePNG writer;
    // A file without EXIF gets none: the writer's own block would only make it larger.
    const bool dropExif = options.removeExif || !source.metadata.exif.present;
    if (writer.SaveAnimationFrom(save.TemporaryPath(), &source, overlay, options.useZopfli, options.optimizeFrames,
                                 dropExif, options.removeGps) != kImageFileNoError)
        return false;
    std::unique_ptr<NImageFile> check;
    if (OpenImageFile(check, save.TemporaryPath(), false, false, nullptr, kFileTypePNG) != kImageFileNoError ||
        !check || !SameFrames(source, *check))
        return false;
    // The loaded copy is let go first, so that nothing it may hold of the temporary file stands in
    // the way of Commit.
    check.reset();
    // Metadata the user asked to remove goes even when the file does not get smaller.
    const bool removing = (options.removeExif || options.removeGps) && source.metadata.exif.present;
    // An equal size is accepted: from 1000 bytes, a rewrite of 1000 replaces the original and one
    // of 1001 does not, unless metadata is to go.
    if (!removing && SizeOf(save.TemporaryPath()) > before)
        return false;
    return save.Commit() != FALSE;
}

// The layered document saved again with its objects and a preview that fits 200 x 200.
bool ResaveDocument(const WCHAR* path, NImageFile& document, EditObjectList& objects)
{
    // The preview shows the picture with its objects on white. It is made before the save, so a
    // failure here leaves the file untouched. The objects have to be those filled when this
    // document was loaded, as they are written back with it.
    NImage preview;
    if (!ComposeOnWhite(document.image, objects.Count() > 0 ? &objects : nullptr, preview) ||
        !preview.Resize(kPreviewSide, kPreviewSide, kPreviewScaling, true))
        return false;
    NImageFileSaveOptions saveOptions;
    saveOptions.document = &objects;
    saveOptions.preview = &preview;
    return SaveOpenImageFile(&document, path, kFileTypeTVQ, &saveOptions) == kImageFileNoError;
}

NString OptimizerText(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}

} // namespace pngoptimise

using namespace pngoptimise;

// The last argument is the value for a missing entry: a first run has Zopfli and frame optimising
// on and both removals off. Only 1 counts as on, so a stored 2 reads as off.
PngOptimizeOptions PngOptimizeOptions::Load()
{
    NRegistry registry(HKEY_CURRENT_USER);
    PngOptimizeOptions options;
    options.useZopfli = registry.ReadInt(kSettingsKeyPath, u"PNGOptimizeUseZopfli", 1) == 1;
    options.optimizeFrames = registry.ReadInt(kSettingsKeyPath, u"PNGOptimizeFrames", 1) == 1;
    options.removeExif = registry.ReadInt(kSettingsKeyPath, u"PNGOptimizeRemoveEXIF", 0) == 1;
    options.removeGps = registry.ReadInt(kSettingsKeyPath, u"PNGOptimizeRemoveGPS", 0) == 1;
    return options;
}

void PngOptimizeOptions::Store() const
{
    NRegistry registry(HKEY_CURRENT_USER);
    registry.WriteInt(kSettingsKeyPath, u"PNGOptimizeUseZopfli", useZopfli ? 1 : 0);
    registry.WriteInt(kSettingsKeyPath, u"PNGOptimizeFrames", optimizeFrames ? 1 : 0);
    registry.WriteInt(kSettingsKeyPath, u"PNGOptimizeRemoveEXIF", removeExif ? 1 : 0);
    registry.WriteInt(kSettingsKeyPath, u"PNGOptimizeRemoveGPS", removeGps ? 1 : 0);
}

// Goes through the list one file at a time; a file that fails does not stop the others. An empty
// list is an error and returns false.
bool OptimizePngFiles(ToolContext& context, std::span<const FileEntry> files, const PngOptimizeOptions& options,
                      const JpegJobProgress& progress, ProgressOverlay* overlay, PngOptimizeTotals& totals,
                      NString& error, CBrowserCache* thumbnails)
{
    context.CancelRequested = false;
    context.Idle = false;
    totals = PngOptimizeTotals{};
    error.Empty();
    bool all = !files.empty();
    if (files.empty())
        error = u"No files to optimise.";
    for (size_t i = 0; i < files.size(); ++i)
    {
        const WCHAR* path = files[i].Path;
        if (progress)
            progress(i, files.size(), path);
        // Taken before the file is opened or changed. A file whose times cannot be taken is not
        // loaded at all, since its dates could not be put back afterwards.
        const KeepFileTimes times(path);
        const unsigned long long before = SizeOf(path);
        // Declared before the loaded file, so that the objects outlive it.
        EditObjectList objects;
        NImageFileLoadOptions loadOptions;
        loadOptions.document = &objects;
        std::unique_ptr<NImageFile> file;
        const bool loaded = times.Taken() &&
                            OpenImageFile(file, path, false, false, &loadOptions, 0) == kImageFileNoError && file &&
                            file->image.valid;
        bool replaced = false;
        if (!loaded)
        {
            // Here all still means that nothing has failed so far, so only the first unreadable
            // file is named.
            if (all)
                error.Format(u"%s: cannot be read; the file is as it was", path);
            all = false;
        }
        else if (file->GetFileType() == kFileTypePNG)
            replaced = RewritePng(path, *file, options, overlay, before);
        else if (file->GetFileType() == kFileTypeTVQ)
            replaced = ResaveDocument(path, *file, objects);
        // Released before the dates are restored and the new size is read.
        file.reset();
        if (replaced)
        {
            times.Restore();
            ++totals.rewritten;
            // The cache gets the time and size from the list entry, which are those from before
            // the rewrite.
            if (thumbnails)
                thumbnails->InvalidatePath(path, files[i].LastWriteTime, files[i].Size);
        }
        if (loaded)
        {
            // A file left alone adds the same size to both sums. One going from 1000 to 800 and
            // one staying at 500 give 1500 before, 1300 after, 2 files and 1 rewritten.
            ++totals.files;
            totals.before += before;
            totals.after += replaced ? SizeOf(path) : before;
        }
        const bool goOn = !progress || progress(i + 1, files.size(), nullptr);
        // Cancelling during the last file changes nothing, as no work is left to skip.
        if ((!goOn || context.CancelRequested) && i + 1 < files.size())
        {
            error = u"Cancelled.";
            all = false;
            break;
        }
    }
    context.Idle = true;
    return all;
}

NString PngOptimizeSummary(const PngOptimizeTotals& totals)
{
    WCHAR before[200] = {}, after[200] = {}, saved[200] = {};
    FormatFileSize(before, 200, static_cast<double>(totals.before));
    FormatFileSize(after, 200, static_cast<double>(totals.after));
    // Subtracted as doubles, because the files can grow when metadata is removed: 1000 before and
    // 1010 after give -10, where unsigned numbers would wrap round to a huge size.
    FormatFileSize(saved, 200, static_cast<double>(totals.before) - static_cast<double>(totals.after));
    NString pattern = OptimizerText(u"Dlg_PNGOptimizer", u"PercentageAll");
    if (pattern.IsEmpty())
        pattern = u"Size before: %s, after: %s, saved: %s";
    // The order is fixed as before, after, saved, and a translated pattern has to keep to it.
    const std::array<const WCHAR*, 3> texts = {before, after, saved};
    return FormatTexts(pattern, texts);
}
