#pragma once
// Frame extraction from videos without its dialog: the frames of a range of a video taken at a
// rate, written as numbered pictures or as one animated GIF or PNG. Runs on the caller's thread
// (the dialog's worker) and stops after the current frame when the flag is set; an animation
// begun is finished also then, so that what was taken stays playable.
#include "base/NString.h"

#include <atomic>
#include <functional>
#include <vector>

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
