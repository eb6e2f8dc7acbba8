#pragma once
// The control bar of a playing video. Until it is built this is its least form: no window.
#include "base/NString.h"
#include "image/NImage.h"
#include "ui/NToolTip.h"
#include "ui/NWindowLayered.h"

class VideoControls
{
public:
    ~VideoControls();

    // The shown video's path and its own size, given when the video window opens it.
    void SetMedia(const WCHAR* path, int width, int height);
    // Play or pause; stop and rewind; redraw the bar at the alpha.
    void TogglePlay();
    void Stop();
    void Render(int alpha);

    int MediaWidth() const { return mediaWidth; }
    int MediaHeight() const { return mediaHeight; }
    bool Playing() const { return playing; }

    NImage buttons;
    NImage background;
    NString positionText;
    NString durationText;
    HGDIOBJ font = nullptr;
    NToolTip toolTip;
    NWindowLayered window;

private:
    NString mediaPath;
    int mediaWidth = 0;
    int mediaHeight = 0;
    bool playing = false;
};
