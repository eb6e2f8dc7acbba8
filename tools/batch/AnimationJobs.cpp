/*
 * Writes a list of picture files as frames or pages of one GIF, MNG, PNG, TIF, DCX or PDF file.
 * Each format's function loads the first file as reference, begins the writer with it and hands
 * both to RunFrameLoop, which loads the files one by one, fits and prepares each picture, adds it
 * and closes the output. The AnimationJob carries the settings and callbacks in and brings the
 * written names and the cancelled state back. A false result usually comes with a text in `error`.
 * PNG differs: animated sources are first converted into files of their own.
 */
#include "tools/batch/AnimationJobs.h"

#include "editor/EditObject.h"
#include "formats/NImageFileDCX.h"
#include "formats/NImageFileGIF.h"
#include "formats/NImageFilePDF.h"
#include "image/NImage.h"
#include "image/NImageAlpha.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileMNG.h"
#include "imagefile/NImageFilePNG.h"
#include "imagefile/NImageFileTIF.h"
#include "tools/wizard/ToolWizard.h"

#include <algorithm>
#include <memory>
#include <string>

namespace animationjobs
{

constexpr int kFrameScaling = 9;
constexpr WCHAR kFirstFailed[] = u"Failed: Loading first media!";

// What a writer does to the picture of a file before it becomes a frame.
using FramePreparation = std::function<bool(NImage& frame)>;

// What differs between the formats while the frames go in. The writer is held by reference and
// must already have begun its output. An empty `prepare` leaves the picture as loaded, and the
// reference size matters only when the job resizes its frames.
struct FrameLoop
{
    NImageFile& writer;
    FramePreparation prepare;
    // The pages are drawn from the file with its objects (PDF) instead of its first frame alone.
    bool composed = false;
    int referenceWidth = 0;
    int referenceHeight = 0;
};

// The first frame of the file, or, composed, the file's picture on white with its objects.
bool LoadFrame(const WCHAR* path, bool composed, NImage& frame)
{
    if (!composed)
        return LoadImageFile(&frame, path, false, true, nullptr, 0) == kImageFileNoError && frame.valid;
    // The loader fills this list through the pointer in the options, so it has to exist before the
    // file is opened and last until the picture is composed.
    EditObjectList objects;
    NImageFileLoadOptions options;
    options.document = &objects;
    std::unique_ptr<NImageFile> file;
    if (OpenImageFile(file, path, false, true, &options, 0) != kImageFileNoError || !file || !file->image.valid)
        return false;
    return ComposeOnWhite(file->image, objects.Count() > 0 ? &objects : nullptr, frame);
}

bool ResizeToReference(NImage& frame, const FrameLoop& loop, bool resizeAll)
{
    // Frames that already fit skip the scaling and its loss. Others get exactly the reference's
    // width and height, whatever their own proportions: a 400 x 300 frame with a 200 x 200
    // reference becomes 200 x 200.
    if (!resizeAll || (frame.width == loop.referenceWidth && frame.height == loop.referenceHeight))
        return true;
    return frame.Resize(loop.referenceWidth, loop.referenceHeight, kFrameScaling, false);
}

std::u16string FileNameOf(const WCHAR* path)
{
    // Null becomes an empty name. Both kinds of slash count, so "a/b\c.gif" gives "c.gif", and a
    // path without a slash is returned whole.
    std::u16string name(path ? path : u"");
    const size_t slash = name.find_last_of(u"/\\");
    return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

NString OutputNameFor(AnimationJob& job, const WCHAR* tool, const WCHAR* extension)
{
    if (job.outputName)
        return job.outputName(tool, extension);
    NString name;
    MakeWizardOutputName(name, tool, extension);
    return name;
}

bool Report(AnimationJob& job, size_t index, size_t count, const WCHAR* path)
{
    // A job without a callback counts as "go on"; false from the callback is the wish to stop.
    return !job.progress || job.progress(index, count, path);
}

// Every file into the writer begun already; the file is closed only when every frame went in or
// the user stopped after a good one.
bool RunFrameLoop(FrameLoop& loop, const WCHAR* output, std::span<const FileEntry> files, AnimationJob& job,
                  NString& error)
{
    // The caller must have loaded the reference, which rules out an empty list, and job.cancelled
    // must be false on entry, since it is set here but not cleared.
    const size_t n = files.size();
    for (size_t i = 0; i < n; ++i)
    {
        const WCHAR* path = files[i].Path;
        // The answer is not used here. A stop is honoured after a frame has been added, so at
        // least one is in the file when it is closed.
        Report(job, i, n, path);
        NImage frame;
        // The order matters: the frame is resized in its original depth and only then prepared, so
        // `prepare` sees the final size and its result reaches the writer unchanged. The reference
        // file is loaded again here as frame 0.
        if (!LoadFrame(path, loop.composed, frame) || !ResizeToReference(frame, loop, job.resizeAll) ||
            (loop.prepare && !loop.prepare(frame)))
        {
            error.Format(u"%s: the picture could not be read; no file was written", path);
            return false;
        }
        loop.writer.writePageIndex = static_cast<int32_t>(i);
        const NImageFileResult added = loop.writer.AddPage(&frame);
        if (added != kImageFileNoError)
        {
            error.Format(u"%s: %s; no file was written", path, ImageFileErrorName(added));
            return false;
        }
        const bool goOn = Report(job, i + 1, n, nullptr);
        // A stop after the last frame has nothing left to cancel. With three files, false at i = 1
        // cancels with two frames written, while false at i = 2 ends as a normal success.
        if (!goOn && i + 1 < n)
        {
            job.cancelled = true;
            break;
        }
    }
    // Reached after a cancel too, so the frames added so far become a finished file.
    const NImageFileResult ended = loop.writer.EndMultiPage();
    if (ended != kImageFileNoError)
    {
        error.Format(u"%s: %s", output, ImageFileErrorName(ended));
        return false;
    }
    job.written.push_back(output);
    // Returns false although the output is listed in job.written; job.cancelled tells the caller
    // that this is a stop and not a failure.
    if (job.cancelled)
    {
        error.Format(u"Cancelled; %s holds the frames written so far", output);
        return false;
    }
    return true;
}

// The first file's picture gives the reference size; false with the error text when it does not load.
bool LoadReference(std::span<const FileEntry> files, NImage& reference, NString& error)
{
    if (files.empty())
    {
        error = u"No files.";
        return false;
    }
    // A load without an error code still has to deliver a valid picture, because the writers take
    // their size from it.
    if (LoadImageFile(&reference, files[0].Path, false, true, nullptr, 0) != kImageFileNoError || !reference.valid)
    {
        error = kFirstFailed;
        return false;
    }
    return true;
}

// Returns false in each case, so callers can set the text and leave in one statement.
bool BeginFailed(NImageFileResult result, const WCHAR* output, NString& error)
{
    error.Format(u"%s: %s", output, ImageFileErrorName(result));
    return false;
}

// Caps instead of wrapping: 70000 becomes 65535, where a bare cast would give 4464.
uint16_t DelayField(unsigned value) { return static_cast<uint16_t>(std::min<unsigned>(value, 0xFFFF)); }

// Pictures of 8 bits or fewer are left untouched and count as success.
bool ReduceTo8Bits(NImage& picture) { return picture.bitCount <= 8 || picture.ConvertBitDepth(8, 1); }

} // namespace animationjobs

using namespace animationjobs;

bool AnimationFormatOfCommand(unsigned command, AnimationFormat& format)
{
    // An unknown command leaves `format` as it was, so callers must look at the result first.
    switch (command)
    {
    case 40664: format = AnimationFormat::Gif; return true;
    case 40665: format = AnimationFormat::Mng; return true;
    case 41066: format = AnimationFormat::Png; return true;
    case 40666: format = AnimationFormat::Tif; return true;
    case 40667: format = AnimationFormat::Dcx; return true;
    case 40851: format = AnimationFormat::Pdf; return true;
    default: return false;
    }
}

const WCHAR* AnimationExtension(AnimationFormat format)
{
    switch (format)
    {
    case AnimationFormat::Gif: return u"gif";
    case AnimationFormat::Mng: return u"mng";
    case AnimationFormat::Png: return u"png";
    case AnimationFormat::Tif: return u"tif";
    case AnimationFormat::Dcx: return u"dcx";
    case AnimationFormat::Pdf: return u"pdf";
    }
    return u"png";
}

bool ComposeOnWhite(const NImage& picture, EditObjectList* objects, NImage& canvas)
{
    // The canvas is created anew here, so whatever it held is lost, even when a later step fails.
    if (!picture.valid || !canvas.Create(picture.width, picture.height, 24, RGB(255, 255, 255)) ||
        !canvas.SelectBitmap())
        return false;
    // Premultiplying changes the pixels, and the source is const, so the work is done on a copy.
    NImage copy;
    if (!copy.CopyFrom(picture))
        return false;
    const bool alpha = copy.bitCount == 32;
    // Blending with AC_SRC_ALPHA expects colours already multiplied by their alpha. A value of 200
    // at alpha 128 becomes 100, and white adds 127 beneath it, giving 227. Pictures without 32
    // bits are drawn opaque.
    if (alpha)
        copy.PremultiplyAlpha();
    copy.SelectBitmap();
    AlphaBlendImage(canvas.dc, 0, 0, copy, 255, alpha ? AC_SRC_ALPHA : 0);
    if (objects && objects->Count() > 0)
        objects->Draw(canvas.dc, true, canvas.width, canvas.height, nullptr, 0, 0, 1.0f, false, 3, 4, false, false);
    // Create was given just the size in pixels, so the resolution is carried over separately.
    canvas.dpiX = picture.dpiX;
    canvas.dpiY = picture.dpiY;
    return true;
}

bool WriteAnimation(AnimationFormat format, const WCHAR* output, std::span<const FileEntry> files, AnimationJob& job,
                    NString& error)
{
    switch (format)
    {
    case AnimationFormat::Gif: return WriteAnimationGIF(output, files, job, error);
    case AnimationFormat::Mng: return WriteAnimationMNG(output, files, job, error);
    case AnimationFormat::Png: return WriteAnimationPNG(output, files, job, error);
    case AnimationFormat::Tif: return WriteMultiPageTIF(output, files, job, error);
    case AnimationFormat::Dcx: return WriteMultiPageDCX(output, files, job, error);
    case AnimationFormat::Pdf: return WriteMultiPagePDF(output, files, job, error);
    }
    return false;
}

bool WriteAnimationGIF(const WCHAR* output, std::span<const FileEntry> files, AnimationJob& job, NString& error)
{
    NImage reference;
    if (!LoadReference(files, reference, error))
        return false;
    const int width = reference.width, height = reference.height;
    // The writer is begun with a picture of at most 8 bits, and the same function is passed as
    // `prepare`, so the frames meet that limit too.
    if (!ReduceTo8Bits(reference))
        return BeginFailed(kImageFileImageWrongBpp, output, error);
    NImageFileGIF writer;
    writer.writePageCount = static_cast<int32_t>(files.size());
    writer.writeFrameDelay = DelayField(job.delayMs);
    if (const NImageFileResult begun = writer.BeginMultiPage(output, &reference); begun != kImageFileNoError)
        return BeginFailed(begun, output, error);
    FrameLoop loop{writer, ReduceTo8Bits, false, width, height};
    return RunFrameLoop(loop, output, files, job, error);
}

// The delay is divided down to whole ticks: 250 ms becomes 25, and anything below 10 ms becomes 0.
// GIF and PNG receive the milliseconds undivided.
bool WriteAnimationMNG(const WCHAR* output, std::span<const FileEntry> files, AnimationJob& job, NString& error)
{
    NImage reference;
    if (!LoadReference(files, reference, error))
        return false;
    NImageFileMNG writer;
    writer.writePageCount = static_cast<int32_t>(files.size());
    // The MNG header counts a hundred ticks a second.
    writer.writeFrameDelay = DelayField(job.delayMs / 10);
    if (const NImageFileResult begun = writer.BeginMultiPage(output, &reference); begun != kImageFileNoError)
        return BeginFailed(begun, output, error);
    // The writer takes the rows top first in red, green, blue order.
    auto prepare = [](NImage& frame)
    {
        // Brings 16 and 32 bits to 24, the one depth whose channels are swapped below. Pictures
        // with fewer bits keep their depth and are merely flipped.
        if ((frame.bitCount == 16 || frame.bitCount == 32) && !frame.ConvertBitDepth(24, 1))
            return false;
        if (!frame.FlipVertical())
            return false;
        return frame.bitCount != 24 || frame.SwapRedBlue();
    };
    FrameLoop loop{writer, prepare, false, reference.width, reference.height};
    return RunFrameLoop(loop, output, files, job, error);
}

bool WriteAnimationPNG(const WCHAR* output, std::span<const FileEntry> files, AnimationJob& job, NString& error)
{
    if (files.empty())
    {
        error = u"No files.";
        return false;
    }
    // Animated sources first, each into an animated PNG of its own with its own delays.
    size_t converted = 0;
    const size_t n = files.size();
    for (size_t i = 0; i < n; ++i)
    {
        const WCHAR* path = files[i].Path;
        const NImageFileType type = FileNameToFileType(path);
        // The type is judged by the file name, so other files are passed over without being
        // opened.
        if (type != kFileTypeGIF && type != kFileTypeMNG && type != kFileTypePNG)
            continue;
        std::unique_ptr<NImageFile> source;
        // A source that does not open or has a single page is no error here. It stays uncounted
        // and is left to the frame loop below, which reports what it cannot read.
        if (OpenImageFile(source, path, false, false, nullptr, type) != kImageFileNoError || !source ||
            source->GetPageCount() <= 1)
            continue;
        Report(job, i, n, path);
        // Named after the source file, not after `output`, which is kept for the combined
        // animation.
        const NString target = OutputNameFor(job, FileNameOf(path).c_str(), u"png");
        NImageFilePNG writer;
        // An empty target name is treated like a file that cannot be opened for writing, and the
        // writer is not called.
        const NImageFileResult result =
            target.IsEmpty() ? kImageFileFailedOpenWrite
                             : writer.SaveAnimationFrom(target, source.get(), job.overlay, false, true, false, false);
        if (result != kImageFileNoError)
        {
            error.Format(u"%s: %s", path, ImageFileErrorName(result));
            // One failed conversion ends the job; targets finished before it stay listed in
            // job.written.
            return false;
        }
        job.written.push_back(target);
        ++converted;
        Report(job, i + 1, n, nullptr);
    }
    // With nothing but animated sources there is no combined file. Otherwise the whole list goes
    // into it, the converted ones included: of three files with one animated, the job writes that
    // one's own PNG and an `output` of three frames.
    if (converted == n)
        return true;

    NImage reference;
    if (!LoadReference(files, reference, error))
        return false;
    NImageFilePNG writer;
    writer.writePageCount = static_cast<int32_t>(n);
    writer.writeFrameDelay = DelayField(job.delayMs);
    writer.writeProgress = job.overlay;
    if (const NImageFileResult begun = writer.BeginMultiPage(output, &reference); begun != kImageFileNoError)
        return BeginFailed(begun, output, error);
    // Every frame of an animated PNG has the size of the first: another size is cut or widened
    // on white from its top-left corner.
    const int width = reference.width, height = reference.height;
    // Takes effect when the job does not resize, as resized frames already match. With a 100 x 80
    // reference, a 60 x 90 frame gains 40 white columns on the right and loses its bottom 10 rows.
    auto prepare = [width, height](NImage& frame)
    {
        if (frame.bitCount == 16 && !frame.ConvertBitDepth(24, 1))
            return false;
        return (frame.width == width && frame.height == height) ||
               frame.ResizeCanvas(width, height, 0, RGB(255, 255, 255));
    };
    FrameLoop loop{writer, prepare, false, width, height};
    return RunFrameLoop(loop, output, files, job, error);
}

bool WriteMultiPageTIF(const WCHAR* output, std::span<const FileEntry> files, AnimationJob& job, NString& error)
{
    NImage reference;
    if (!LoadReference(files, reference, error))
        return false;
    NImageFileTIF writer;
    writer.writePageCount = static_cast<int32_t>(files.size());
    writer.writeCompression = job.tiffCompression;
    if (const NImageFileResult begun = writer.BeginMultiPage(output, &reference); begun != kImageFileNoError)
        return BeginFailed(begun, output, error);
    // No preparation: pages keep their own depth, and their own size too unless the job resizes
    // them.
    FrameLoop loop{writer, nullptr, false, reference.width, reference.height};
    return RunFrameLoop(loop, output, files, job, error);
}

bool WriteMultiPageDCX(const WCHAR* output, std::span<const FileEntry> files, AnimationJob& job, NString& error)
{
    // Checked before anything is loaded or begun, so too long a list leaves no output behind.
    // Exactly kDcxMaxPages files are accepted.
    if (files.size() > kDcxMaxPages)
    {
        error.Format(u"A DCX file holds at most %d pages; %d files were chosen", static_cast<int>(kDcxMaxPages),
                     static_cast<int>(files.size()));
        return false;
    }
    NImage reference;
    if (!LoadReference(files, reference, error))
        return false;
    NImageFileDCX writer;
    writer.writePageCount = static_cast<int32_t>(files.size());
    if (const NImageFileResult begun = writer.BeginMultiPage(output, &reference); begun != kImageFileNoError)
        return BeginFailed(begun, output, error);
    FrameLoop loop{writer, nullptr, false, reference.width, reference.height};
    return RunFrameLoop(loop, output, files, job, error);
}

bool WriteMultiPagePDF(const WCHAR* output, std::span<const FileEntry> files, AnimationJob& job, NString& error)
{
    NImage reference;
    if (!LoadReference(files, reference, error))
        return false;
    NImageFilePDF writer;
    if (const NImageFileResult begun = writer.BeginMultiPage(output, &reference); begun != kImageFileNoError)
        return BeginFailed(begun, output, error);
    // `composed` is true here alone, so each page is the picture flattened to 24 bits on white
    // with its objects drawn on top.
    FrameLoop loop{writer, nullptr, true, reference.width, reference.height};
    return RunFrameLoop(loop, output, files, job, error);
}
