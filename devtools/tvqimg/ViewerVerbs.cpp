// The verb of the viewer's accelerated renderer: transition.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "viewer/TransitionRenderer.h"
#include "viewer/ViewerTransitionHost.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Every frame due at once; the frame asked for is kept when it has been drawn.
class FrameKeepingHost final : public ViewerTransitionHost
{
public:
    FrameKeepingHost(const NImage& canvas, long wanted) : canvas(canvas), wanted(wanted) {}
    BOOL QueryFrequency(LARGE_INTEGER* frequency) override
    {
        frequency->QuadPart = 30000;
        return TRUE;
    }
    BOOL QueryCounter(LARGE_INTEGER* count) override
    {
        count->QuadPart = counter += 1001;
        return TRUE;
    }
    DWORD TickCount() override { return ticks += 34; }
    void Pause(DWORD) override {}
    void Present() override
    {
        ++frames;
        if (wanted == 0 || frames == wanted)
            kept.CopyFrom(canvas);
    }
    const NImage& canvas;
    long wanted;
    long long counter = 0;
    DWORD ticks = 0;
    long frames = 0;
    NImage kept;
};
} // namespace

// Plays the renderer's transition KIND (0-5) from OLD to NEW on a picture of NEW's size and writes its
// frame FRAME (counted from 1; 0 the last) as OUT in the format of its extension; prints the number
// of frames the transition had.
int TransitionVerb(VerbArguments arguments)
{
    long kind = 0, frame = 0;
    if (arguments.size() < 5 || arguments.size() > 6 || !ParseNumber(arguments[2], 0, 5, kind) ||
        !ParseNumber(arguments[3], 0, 100000, frame))
        return Usage();
    bool backwards = false;
    if (arguments.size() == 6)
    {
        if (std::strcmp(arguments[5], "--backwards") != 0)
            return Usage();
        backwards = true;
    }
    NImage oldPicture, newPicture;
    NImageFileResult loaded = LoadImageFile(&oldPicture, Wide(arguments[0]).c_str(), false, true, nullptr, 0);
    if (loaded != kImageFileNoError)
        return Fail(loaded, "load");
    loaded = LoadImageFile(&newPicture, Wide(arguments[1]).c_str(), false, true, nullptr, 0);
    if (loaded != kImageFileNoError)
        return Fail(loaded, "load");
    NImage canvas;
    if (!canvas.Create(newPicture.width, newPicture.height, 32, RGB(0, 0, 0)))
    {
        std::fprintf(stderr, "tvqimg: transition: no picture of %dx%d\n", newPicture.width, newPicture.height);
        return 1;
    }
    FrameKeepingHost host(canvas, frame);
    TransitionRenderer renderer;
    renderer.SetHost(&host);
    // Kind 5 fades the renderer's own picture in: the new one.
    if (!renderer.Init() || !renderer.LoadImage(newPicture) ||
        !renderer.PlayTransition(canvas.dc, static_cast<int>(kind), newPicture, oldPicture, backwards))
    {
        std::fprintf(stderr, "tvqimg: transition: the renderer took no bitmap of these pictures\n");
        return 1;
    }
    renderer.SetHost(nullptr);
    std::printf("frames=%ld\n", host.frames);
    if (!host.kept.valid)
    {
        std::fprintf(stderr, "tvqimg: transition: the transition had %ld frames\n", host.frames);
        return 1;
    }
    host.kept.ConvertBitDepth(24, 0);
    const std::u16string target = Wide(arguments[4]);
    const NImageFileResult saved =
        SaveImageFile(&host.kept, target.c_str(), FileNameToFileType(target.c_str()), nullptr);
    return saved == kImageFileNoError ? 0 : Fail(saved, "save");
}
