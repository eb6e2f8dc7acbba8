// The least forms of the video window and the sound player.
#include "media/MediaWindows.h"

namespace
{
bool NoPlayer(WCHAR* error, int capacity)
{
    static constexpr WCHAR kText[] = u"No player is available for this file";
    if (error && capacity > 0)
    {
        int i = 0;
        for (; i < capacity - 1 && kText[i]; ++i)
            error[i] = kText[i];
        error[i] = 0;
    }
    return false;
}
} // namespace

bool VideoWindow::Open(NImage&, const WCHAR*, WCHAR* error, int capacity, bool, bool)
{
    return NoPlayer(error, capacity);
}
void VideoWindow::Close()
{
    muted = false;
    steppedFrames = 0;
    rate = 1;
}
void VideoWindow::RestackControls() {}
void VideoWindow::UpdateLayout() {}
bool VideoWindow::SelectAudioTrack(UINT) { return false; }
void VideoWindow::DisplayModeChanged() {}
void VideoWindow::SetMute(bool mute) { muted = mute; }
void VideoWindow::StepFrame() { ++steppedFrames; }
void VideoWindow::ChangeRate(double step) { rate = rate + step > 0 ? rate + step : rate; }
void VideoWindow::SetRate(double newRate)
{
    if (newRate > 0)
        rate = newRate;
}

bool AudioPlayerWindow::Open(NImage&, const WCHAR*, WCHAR* error, int capacity, bool, bool)
{
    return NoPlayer(error, capacity);
}
void AudioPlayerWindow::Close()
{
    playing = false;
    muted = false;
}
void AudioPlayerWindow::OnGraphEvent() {}
void AudioPlayerWindow::UpdateLayout() {}
void AudioPlayerWindow::UpdatePosition() {}
void AudioPlayerWindow::OnMouseMove() {}
bool AudioPlayerWindow::DrawButton(DRAWITEMSTRUCT*) { return false; }
void AudioPlayerWindow::TogglePlayPause() { playing = !playing; }
void AudioPlayerWindow::Stop() { playing = false; }
void AudioPlayerWindow::ToggleMute() { muted = !muted; }
