#pragma once
// The main window's video part and its sound player. Until playback is built these are their least
// forms: nothing plays, so there is nothing to place or draw.
#include "platform/winapi.h"

class NImage;

class VideoWindow
{
public:
    // Opens the video into the picture (its poster) and starts playing, unless preview or quiet;
    // false with the error text when it cannot.
    bool Open(NImage& picture, const WCHAR* path, WCHAR* error, int capacity, bool preview, bool quiet);
    // Stops the video and closes its window.
    void Close();
    // Puts the video under the main window's controls.
    void RestackControls();
    // Places the video and its controls by zoom, pan, panels and monitor.
    void UpdateLayout();
    // For 40451 to 40459 while a video plays with several audio tracks: selects that track.
    bool SelectAudioTrack(UINT command);
    // The display mode changed under the video renderer.
    void DisplayModeChanged();
    // Mutes or unmutes; steps one frame, pausing first; changes the rate by a step; sets the rate.
    void SetMute(bool mute);
    void StepFrame();
    void ChangeRate(double step);
    void SetRate(double newRate);

    bool Muted() const { return muted; }
    int SteppedFrames() const { return steppedFrames; }
    double Rate() const { return rate; }

private:
    bool muted = false;
    int steppedFrames = 0;
    double rate = 1;
};

class AudioPlayerWindow
{
public:
    // Opens the sound and plays it, unless preview or quiet; false with the error text when it
    // cannot.
    bool Open(NImage& picture, const WCHAR* path, WCHAR* error, int capacity, bool preview, bool quiet);
    // Stops the sound and hides the player.
    void Close();
    // Reads the player's events (the end of a sound).
    void OnGraphEvent();
    // Places the player's controls; moves its trackbar to the play position; redraws its buttons
    // when the pointer moved.
    void UpdateLayout();
    void UpdatePosition();
    void OnMouseMove();
    // The owner-drawn buttons of the player; true when the item was one of them.
    bool DrawButton(DRAWITEMSTRUCT* item);
    // Play or pause; stop and rewind; mute or unmute.
    void TogglePlayPause();
    void Stop();
    void ToggleMute();

    bool Playing() const { return playing; }
    bool Muted() const { return muted; }

private:
    bool playing = false;
    bool muted = false;
};
