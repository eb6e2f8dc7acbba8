#pragma once
// The slideshow's steps on the main window's timers 1 (the next file) and 12 (pan and zoom), its
// background music, and the opening of slideshow lists and playlists as albums of the browser.
#include "platform/winapi.h"

#include <cstdint>
#include <functional>

// The index of the next slide: direction 0 forward, 1 backward, 2 random (draw gives a number below
// its argument, drawn once more when it repeats the current index), others stay. Past either end
// the index wraps with wrap, else it stays at the end and ended is set.
int ChooseNextSlide(int current, int count, int direction, bool wrap, const std::function<uint32_t(uint32_t)>& draw,
                    bool& ended);
// The pan of one tick for the slide at the index.
POINT SlideShowPanDirection(int index);
// The zoom-in and zoom-out steps for a picture of that many pixels.
struct SlideZoomSteps
{
    float zoomIn;
    float zoomOut;
};
SlideZoomSteps SlideShowZoomSteps(long long pixels);

// Timer 1: the next file of the running slideshow. False when it posted a new step or stopped the
// slideshow.
bool SlideShowTimerStep();
// Timer 12: one step of the pan-and-zoom effect.
bool SlideShowPanZoomStep();
// The background music: start it (true when it plays); the next track once one has ended (false
// without slideshow, music or player); stop it (true when a player was initialised).
bool SlideShowMusicStart();
bool SlideShowMusicNext();
bool SlideShowMusicStop();
// The index of the track that plays in the music list.
int SlideShowMusicTrack();

// Opens a slideshow list or an M3U playlist as an album of the browser. True when it was opened, or
// when nothing was to be done (a load for a thumbnail or a preview); the error receives the reason
// when the file cannot be read.
bool OpenFileOrList(const WCHAR* path, WCHAR* error, int capacity, bool quiet, bool preview);
