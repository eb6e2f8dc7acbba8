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
NString BaseNameOf(const WCHAR* path)
{
    NString text(path);
    text = text.Mid(text.ReverseFind(u'/') + 1);
    const int dot = text.ReverseFind(u'.');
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

// The animation being written: begun with its first frame.
struct AnimationOutput
{
    std::unique_ptr<NImageFile> writer;
    NString path;
    bool begun = false;
};
} // namespace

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
    const int64_t seconds = duration / 10000000;
    const bool inOrder = ReadsInOrder(video);
    // In order: every source frame is read and the taker picks; one by one: the frames are the
    // times of the chosen rate.
    const double rate = job.animation ? job.rate : sourceRate;
    const double frameRate = inOrder ? sourceRate : rate;
    const int count = static_cast<int>(inOrder ? std::floor((seconds + 1) * sourceRate) : std::floor(seconds * rate));
    const int first = static_cast<int>(std::floor(job.startSeconds * frameRate));
    const int last = job.endSeconds < 0 ? count : static_cast<int>(std::floor(job.endSeconds * frameRate));
    FrameTaker taker(inOrder && sourceRate > rate ? sourceRate / rate : 1.0);
    result.frameDelay = job.animation ? 1000 / std::max(1, job.rate) : 0;
    CreateDirectoryW(job.outputFolder, nullptr);
    const NString base = BaseNameOf(video);
    AnimationOutput animation;
    for (int w = 0; w < count; ++w)
    {
        if (progress)
            progress(w + 1, count);
        NImage frame;
        const bool read = inOrder ? reader.ReadNextFrame(frame) : reader.GrabFrameAtSeconds(frame, w / rate);
        const bool taken = taker.Next();
        if (!read || !frame.valid || w > last)
            break;
        if (w >= first && taken)
        {
            if (job.animation)
            {
                const int bits = job.animatedPng ? job.colorBits : std::min(job.colorBits, 8);
                frame.ConvertBitDepth(static_cast<BYTE>(bits), bits == 24 ? 1 : 0);
                if (!animation.begun)
                {
                    animation.path = job.outputFolder + u"/" + base + (job.animatedPng ? u".png" : u".gif");
                    MakeUniqueFileName(animation.path);
                    animation.writer = CreateImageFileWriter(job.animatedPng ? kFileTypePNG : kFileTypeGIF);
                    if (!animation.writer || animation.writer->BeginMultiPage(animation.path, &frame) != 0)
                    {
                        result.error = u"Failed to save the animation.";
                        break;
                    }
                    animation.begun = true;
                }
                animation.writer->writeFrameDelay = static_cast<uint16_t>(result.frameDelay);
                ++animation.writer->writePageIndex;
                if (animation.writer->AddPage(&frame) != 0)
                {
                    result.error = u"Failed to save an animation frame.";
                    break;
                }
            }
            else
            {
                NString path;
                path.Format(u"%s/%s%0.6d%s", static_cast<const WCHAR*>(job.outputFolder),
                            static_cast<const WCHAR*>(base), w + 1, static_cast<const WCHAR*>(job.extension));
                MakeUniqueFileName(path);
                if (SaveImageFile(&frame, path, 0, nullptr) != 0)
                {
                    result.error = NString(u"Failed to save ") + path;
                    break;
                }
                result.files.push_back(path);
            }
            ++result.framesTaken;
        }
        if (cancel.load())
        {
            result.cancelled = true;
            break;
        }
    }
    reader.Close();
    if (animation.begun)
    {
        if (animation.writer->EndMultiPage() == 0)
            result.files.push_back(animation.path);
        else
            result.error = u"Failed to save the animation.";
    }
    return !result.files.empty() || result.error.IsEmpty();
}
