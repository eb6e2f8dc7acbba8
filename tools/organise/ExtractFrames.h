#pragma once
// Frame extraction without its dialog: the frames of a range of a video taken at a rate, or the
// pages or frames of a paged picture or an animation, written as numbered pictures or as one
// animated GIF or PNG. Runs on the caller's thread
// (the dialog's worker) and stops after the current frame when the flag is set; an animation
// begun is finished also then, so that what was taken stays playable.
#include "base/NString.h"
#include "image/NImage.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class NImageFile;

// The frames-per-second choices of the dialog, by index.
inline constexpr int kExtractFramesRates[] = {1, 5, 10, 15, 20, 25, 30, 60};

struct FrameExtractionJob
{
    bool animation = false;      // else single numbered files
    NString outputFolder;
    NString extension = u".png"; // of single files: ".bmp", ".jpg" or ".png"
    bool animatedPng = false;    // else GIF
    int colorBits = 8;           // of animations: 1, 4, 8 or 24 (GIF at most 8)
    int rate = 10;               // frames per second of an animation
    double startSeconds = 0;
    double endSeconds = -1;      // below 0: to the end
};

struct FrameExtractionResult
{
    std::vector<NString> files; // the pictures written, or the one animation
    int framesTaken = 0;
    int frameDelay = 0;         // milliseconds per frame of an animation
    bool cancelled = false;
    NString error;
};

// Which frames of a source at q source frames per taken frame are taken: the first, then each one
// whose count has caught up again (g = g - q + 1 after a take), so that 10 of every 25 are taken
// at q = 2.5.
class FrameTaker
{
public:
    explicit FrameTaker(double ratio) : q(ratio), g(ratio) {}
    bool Next();

private:
    double q;
    double g;
};

// The source's frames are read in order through the media layer's frame reader for the names it
// reads in order (".mp4", ".m4v", ".mts", ".mov" in lower case), else taken one by one at their
// times. False with the error when the video cannot be opened or nothing could be written.
bool ExtractFramesFromVideo(const WCHAR* video, const FrameExtractionJob& job, const std::atomic<bool>& cancel,
                            const std::function<void(int done, int count)>& progress, FrameExtractionResult& result);

// A picture's frames in order: the pages of a paged picture, the frames of an animation.
struct FramePictureSource
{
    NString path; // gives the base name of the outputs
    int frameCount = 0;
    int width = 0, height = 0;
    std::function<bool(int index, NImage& frame)> readFrame;
};

// Frame k of an animation stacked in the shown image (frame 0 in the lowest rows), with its
// palette and transparency; false outside the stack.
bool CopyStackedFrame(const NImageFile& shown, int frameCount, int index, NImage& frame);
// The frames of the shown file by the player bar's format and frame count: paged pictures (ANI,
// DCX, ICO, TIFF, PDF) read page by page through a file object of their own, animations (GIF, MNG,
// PNG, WebP) copied out of the shown image, which must outlive the source; none for other kinds.
FramePictureSource PictureFrames(const NImageFile& shown, int format, int frameCount);
// The range of the job counts frames from 1 (start 0 is the first); animations get 1000 ms a
// frame. False with the error when there are no frames or nothing could be written.
bool ExtractFramesFromPicture(const FramePictureSource& source, const FrameExtractionJob& job,
                              const std::atomic<bool>& cancel, const std::function<void(int done, int count)>& progress,
                              FrameExtractionResult& result);
