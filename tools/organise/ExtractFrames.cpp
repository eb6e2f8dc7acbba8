// Frame extraction: frames read from a video, taken at a rate, written as pictures or an animation.
#include "tools/organise/ExtractFrames.h"

#include "base/FileNames.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "media/NMediaFoundationThumbnail.h"
#include "platform/kernel/FileSystem.h"

#include <cmath>
#include <memory>

namespace
{
// Takes frames from a video or a shown picture and saves them as numbered pictures or as one
// animation. ExtractFramesFromVideo pulls frames from the media reader and lets FrameTaker thin
// them to the wanted rate; ExtractFramesFromPicture pulls them through the readFrame callback that
// PictureFrames builds. Both loops pass frames within the range to a FrameOutput, which also
// records files and errors in the shared result. Finish must follow the loop on every way out,
// since only it completes an animation and lists its file.
NString BaseNameOf(const WCHAR* path)
{
    NString text(path);
    // Without a slash ReverseFind gives -1, so Mid starts at 0 and keeps the whole text.
    text = text.Mid(text.ReverseFind(u'/') + 1);
    const int dot = text.ReverseFind(u'.');
    // Only the last extension goes: "clip.final.mp4" becomes "clip.final". A dot in first place
    // does not count, so ".clip" stays whole instead of becoming empty.
    return dot > 0 ? text.Left(dot) : text;
}

// The reader reads these in order; the test is by the path's own letters, as the media layer's is.
bool ReadsInOrder(const WCHAR* path)
{
    const NString text(path);
    for (const char16_t* extension : {u".mp4", u".m4v", u".mts", u".mov"})
        if (text.Find(extension) >= 0)
            return true;
    return false;
}

// Where the taken frames go: numbered pictures, or one animation begun with its first frame.
class FrameOutput
{
public:
    FrameOutput(const FrameExtractionJob& job, NString base, FrameExtractionResult& result)
        : job(job), base(std::move(base)), result(result)
    {
    }

    // Writes frame w (0-based); false with the result's error when it could not be written.
    bool Write(NImage& frame, int w)
    {
        // The number is the frame's position plus one, not a count of saved files: a range
        // starting at w = 50 begins with 000051. The extension must bring its own dot, as none is
        // inserted.
        if (!job.animation)
        {
            NString path;
            path.Format(u"%s/%s%0.6d%s", static_cast<const WCHAR*>(job.outputFolder), static_cast<const WCHAR*>(base),
                        w + 1, static_cast<const WCHAR*>(job.extension));
            MakeUniqueFileName(path);
            if (SaveImageFile(&frame, path, 0, nullptr) != 0)
            {
                result.error = NString(u"Failed to save ") + path;
                return false;
            }
            result.files.push_back(path);
            return true;
        }
        // GIF frames hold at most 8 bits a pixel, so a wish for 24 becomes 8 there, while PNG
        // keeps 24.
        const int bits = job.animatedPng ? job.colorBits : std::min(job.colorBits, 8);
        frame.ConvertBitDepth(static_cast<BYTE>(bits), bits == 24 ? 1 : 0);
        // The file is created with the first taken frame, so a run that takes none leaves no
        // animation behind. If the creation fails, begun stays false and Finish does nothing.
        if (!begun)
        {
            path = job.outputFolder + u"/" + base + (job.animatedPng ? u".png" : u".gif");
            MakeUniqueFileName(path);
            writer = CreateImageFileWriter(job.animatedPng ? kFileTypePNG : kFileTypeGIF);
            if (!writer || writer->BeginMultiPage(path, &frame) != 0)
            {
                result.error = u"Failed to save the animation.";
                return false;
            }
            begun = true;
        }
        writer->writeFrameDelay = static_cast<uint16_t>(result.frameDelay);
        // The index goes up before every AddPage, the first frame included.
        ++writer->writePageIndex;
        if (writer->AddPage(&frame) != 0)
        {
            result.error = u"Failed to save an animation frame.";
            return false;
        }
        return true;
    }

    // An animation begun is finished, also after a cancel, so that what was taken stays playable.
    void Finish()
    {
        if (!begun)
            return;
        // Cleared first, so a second call does nothing. The path is listed only once the writer
        // has closed the animation successfully.
        begun = false;
        if (writer->EndMultiPage() == 0)
            result.files.push_back(path);
        else
            result.error = u"Failed to save the animation.";
    }

private:
    // The job and the result belong to the caller and are held by reference, so both must outlive
    // this object.
    const FrameExtractionJob& job;
    NString base;
    FrameExtractionResult& result;
    std::unique_ptr<NImageFile> writer;
    NString path;
    bool begun = false;
};

// Formats whose frames PictureFrames loads one at a time through SetPage.
bool IsPagedFormat(int format)
{
    return format == 1 || format == 6 || format == 15 || format == 41 || format == 49;
}

// Formats whose frames PictureFrames cuts out of the one tall image already loaded.
bool IsStackedAnimationFormat(int format)
{
    return format == kFileTypeGIF || format == 23 || format == kFileTypePNG || format == 55;
}
} // namespace

// Takes on average one frame in q: each call adds 1 to g and each taken frame subtracts q, so the
// fraction carries over and no drift builds up. With q = 2.5 and g = 2.5 the calls give take,
// skip, skip, take, skip, and g is 2.5 again: two of five. With q = 1 and g = 1 every frame is
// taken.
bool FrameTaker::Next()
{
    if (g >= q)
    {
        g = g - q + 1;
        return true;
    }
    g += 1;
    return false;
}

bool ExtractFramesFromVideo(const WCHAR* video, const FrameExtractionJob& job, const std::atomic<bool>& cancel,
                            const std::function<void(int, int)>& progress, FrameExtractionResult& result)
{
    result = FrameExtractionResult();
    NMediaFoundationThumbnail reader;
    if (FAILED(reader.OpenFile(video)))
    {
        result.error = u"The video cannot be opened.";
        return false;
    }
    const double sourceRate = reader.Format().frameRate > 0 ? reader.Format().frameRate : 25.0;
    int64_t duration = 0;
    reader.GetDuration(duration);
    // The duration counts 100-nanosecond units, and the division drops the part of a second: 12.7
    // s gives 12.
    const int64_t seconds = duration / 10000000;
    const bool inOrder = ReadsInOrder(video);
    // In order: every source frame is read and the taker picks; one by one: the frames are the
    // times of the chosen rate.
    const double rate = job.animation ? job.rate : sourceRate;
    const double frameRate = inOrder ? sourceRate : rate;
    // For in-order reading this is an upper bound, with a second added for the part cut off above:
    // 12.7 s at 25 frames a second gives 325, and the loop ends earlier when a read fails. One by
    // one, 12 s at a rate of 10 gives 120.
    const int count = static_cast<int>(inOrder ? std::floor((seconds + 1) * sourceRate) : std::floor(seconds * rate));
    const int first = static_cast<int>(std::floor(job.startSeconds * frameRate));
    // The range is counted in frames of frameRate, and the last frame is included: an end at 4 s
    // and 25 frames a second gives 100, so w = 100 is still written. A negative end means up to
    // the end of the video.
    const int last = job.endSeconds < 0 ? count : static_cast<int>(std::floor(job.endSeconds * frameRate));
    // A source of 25 and a rate of 10 give 2.5. A rate at or above the source's gives 1.0, so
    // frames are not doubled to reach it.
    FrameTaker taker(inOrder && sourceRate > rate ? sourceRate / rate : 1.0);
    // Whole milliseconds: a rate of 15 gives 66. The lower bound of 1 prevents a division by zero.
    result.frameDelay = job.animation ? 1000 / std::max(1, job.rate) : 0;
    CreateDirectoryW(job.outputFolder, nullptr);
    FrameOutput output(job, BaseNameOf(video), result);
    for (int w = 0; w < count; ++w)
    {
        if (progress)
            progress(w + 1, count);
        NImage frame;
        const bool read = inOrder ? reader.ReadNextFrame(frame) : reader.GrabFrameAtSeconds(frame, w / rate);
        // Called for frames before the range too, so which frames are picked depends on their
        // place in the video and not on where the range starts.
        const bool taken = taker.Next();
        if (!read || !frame.valid || w > last)
            break;
        if (w >= first && taken)
        {
            if (!output.Write(frame, w))
                break;
            ++result.framesTaken;
        }
        // Tested after the write, so the frame in hand is kept when a cancel arrives.
        if (cancel.load())
        {
            result.cancelled = true;
            break;
        }
    }
    reader.Close();
    output.Finish();
    // An error after some files were listed still returns true, with the error text set; callers
    // that care must look at both.
    return !result.files.empty() || result.error.IsEmpty();
}

// Copies one frame out of a stack in which image.height is the height of a single frame and
// originalHeight that of the whole stack. Five frames of 100 rows need 500 rows, and index 3
// starts at row 300.
bool CopyStackedFrame(const NImageFile& shown, int frameCount, int index, NImage& frame)
{
    const NImage& image = shown.image;
    if (!image.valid || !image.pixels || frameCount <= 0 || index < 0 || index >= frameCount)
        return false;
    // Frame 0 lies in the lowest rows; a stack that holds fewer rows than the frames need gives none.
    if (static_cast<int64_t>(shown.originalHeight) < static_cast<int64_t>(image.height) * frameCount)
        return false;
    BYTE palette[768] = {};
    for (int i = 0; i < 256; ++i)
    {
        // The palette goes over as red, green, blue byte triples, 3 * 256 = 768 bytes, and is
        // passed on only for images of up to 8 bits.
        palette[3 * i] = image.palette[i].rgbtRed;
        palette[3 * i + 1] = image.palette[i].rgbtGreen;
        palette[3 * i + 2] = image.palette[i].rgbtBlue;
    }
    const BYTE* rows = image.pixels + static_cast<ptrdiff_t>(image.height) * index * image.stride;
    if (!frame.CreateFromBits(image.width, image.height, image.bitCount, rows, image.bitCount <= 8 ? palette : nullptr))
        return false;
    // Transparency and resolution are not among the arguments of CreateFromBits, so they are
    // carried over separately.
    frame.hasTransparency = image.hasTransparency;
    frame.transparentIndex = image.transparentIndex;
    frame.transparentColor = image.transparentColor;
    frame.dpiX = image.dpiX;
    frame.dpiY = image.dpiY;
    return true;
}

// Returns a source without readFrame when there are no frames, no path or a format of neither
// kind; ExtractFramesFromPicture reports that as no frames.
FramePictureSource PictureFrames(const NImageFile& shown, int format, int frameCount)
{
    FramePictureSource source;
    source.path = shown.GetFileName() ? shown.GetFileName() : u"";
    source.width = shown.image.width;
    source.height = shown.image.height;
    if (frameCount <= 0 || source.path.IsEmpty())
        return source;
    if (IsStackedAnimationFormat(format))
    {
        source.frameCount = frameCount;
        // The callback refers to the shown file itself, which must stay alive and unchanged until
        // the extraction has ended.
        source.readFrame = [&shown, frameCount](int k, NImage& frame)
        { return CopyStackedFrame(shown, frameCount, k, frame); };
    }
    else if (IsPagedFormat(format))
    {
        // A file object of the worker's own: the shown one stays as the viewer shows it.
        auto pages = std::make_shared<std::unique_ptr<NImageFile>>();
        const NString path = source.path;
        source.frameCount = frameCount;
        // std::function needs a copyable callable, which a captured unique_ptr would prevent. The
        // shared_ptr around it lets all copies use the one opened file.
        source.readFrame = [pages, path](int k, NImage& frame)
        {
            // Opened at the first frame asked for and reused for later ones.
            if (!*pages && OpenImageFile(*pages, path, false, false, nullptr, 0) != 0)
                return false;
            if (!*pages)
                return false;
            (*pages)->SetPage(static_cast<uint32_t>(k));
            if ((*pages)->Load(path, false, false, nullptr) != 0 || !(*pages)->image.valid)
                return false;
            return frame.CopyFrom((*pages)->image);
        };
    }
    return source;
}

bool ExtractFramesFromPicture(const FramePictureSource& source, const FrameExtractionJob& job,
                              const std::atomic<bool>& cancel, const std::function<void(int, int)>& progress,
                              FrameExtractionResult& result)
{
    result = FrameExtractionResult();
    const int count = source.readFrame ? source.frameCount : 0;
    if (count <= 0)
    {
        result.error = u"The shown file has no frames.";
        return false;
    }
    // The range counts frames from 1; a picture's frames are a second apart.
    const int first = std::max(static_cast<int>(job.startSeconds) - 1, 0);
    // A range of 1 to 3 gives first 0 and last 2, three frames; a start of 0 is raised to the
    // first frame. Without an end, last equals count, which w never reaches.
    const int last = job.endSeconds < 0 ? count : static_cast<int>(job.endSeconds) - 1;
    result.frameDelay = job.animation ? 1000 : 0;
    CreateDirectoryW(job.outputFolder, nullptr);
    FrameOutput output(job, BaseNameOf(source.path), result);
    for (int w = 0; w < count; ++w)
    {
        if (progress)
            progress(w + 1, count);
        NImage frame;
        if (!source.readFrame(w, frame) || !frame.valid || w > last)
            break;
        if (w >= first)
        {
            if (!output.Write(frame, w))
                break;
            ++result.framesTaken;
        }
        if (cancel.load())
        {
            result.cancelled = true;
            break;
        }
    }
    output.Finish();
    // A start behind the last frame gives true with no files and no error, so an empty list alone
    // does not mean failure.
    return !result.files.empty() || result.error.IsEmpty();
}
