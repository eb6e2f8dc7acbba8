#pragma once
// The player bar of multi-frame pictures, held by the application object. Until the viewer's bars
// are built this is its least form: it keeps its state but has no controls and never steps.
#include "platform/winapi.h"

struct DRAWITEMSTRUCT;

class AnimationBar
{
public:
    AnimationBar();
    ~AnimationBar();
    AnimationBar(const AnimationBar&) = delete;
    AnimationBar& operator=(const AnimationBar&) = delete;

    // Closes the bar, then takes the shown file's format, frame count, owner window, frame timer
    // and flags; current frame 0, active, not playing, fixed delay 1000 ms.
    void Init(int format, int frameCount, HWND owner, UINT_PTR timer, bool loop, bool fixedDelay);
    // Only while active: the controls exist from now on.
    void CreateControls();
    // Starts playing from the current frame.
    void Play();
    // Stops the frame timer keeping the frame; stops and goes back to frame 0.
    void Pause();
    void Stop();
    // One frame on or back, wrapping when the animation loops.
    void NextFrame();
    void PreviousFrame();
    // Makes the picture show the current frame; redraws the play button.
    void ShowFrame();
    void DrawPlayButton();
    // Stops playing, kills the bar's timers and destroys its controls; every field goes back to its
    // construction value.
    void Close();
    // The room the bar keeps below the picture while the viewer's control bars are shown.
    void ReserveSpace(bool controlBarsShown);
    // Places the bar at the bottom of the image area.
    void Layout();
    // Draws one of its buttons.
    void DrawItem(DRAWITEMSTRUCT* item);
    // Advances one frame and restarts the timer with the new frame's delay.
    void OnFrameTimer();
    // Redraws the buttons when the pointer moved.
    void TrackMouse();
    // A click on one of its buttons; true when it was one.
    bool OnButton(HWND control);

    bool IsActive() const { return active; }
    bool IsPlaying() const { return playing; }
    bool HasControls() const { return controlsCreated; }
    bool UsesFixedDelay() const { return fixedDelayFlag; }
    bool Loops() const { return loop; }
    int FixedDelay() const { return fixedDelay; }
    int Format() const { return format; }
    int FrameCount() const { return frameCount; }
    int CurrentFrame() const { return currentFrame; }
    // A sound's duration in milliseconds (its play position is the current frame).
    long long Total() const { return total; }
    void SetTotal(long long milliseconds) { total = milliseconds; }

private:
    int format = 5;
    int frameCount = 0;
    int currentFrame = 0;
    long long total = 0;
    int fixedDelay = 1000;
    bool active = false;
    bool playing = false;
    bool loop = false;
    bool fixedDelayFlag = true;
    bool controlsCreated = false;
    HWND owner = nullptr;
    UINT_PTR timer = 0;
};
