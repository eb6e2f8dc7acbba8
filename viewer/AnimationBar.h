#pragma once
// The player bar of multi-frame pictures, held by the application object: play/pause, stop, a frame
// slider, previous, next and a menu button over a panel at the bottom of the image area. It steps
// frames with a window timer of its owner.
#include "platform/winapi.h"

#include <cstdint>

struct DRAWITEMSTRUCT;

// The milliseconds a frame stays: the fixed delay, or the file's delay of the frame (hundredths of a
// second for GIF); never below the system's shortest timer, so that a delay of 0 cannot flood the
// message queue.
int AnimationFrameDelay(int format, uint32_t fileDelay, bool fixedDelay, int fixedMs);
// The frame under the cursor's x on a trackbar of client width w, kept in 0 .. count - 1; frame 0
// on a trackbar too narrow to seek on.
int SeekFrameFromTrackbar(int x, int w, int count);

// Where the bar's windows go.
struct AnimationLayoutInputs
{
    int buttonWidth = 0;   // cxPlayerButton, scaled
    int buttonHeight = 0;  // cyPlayerButton, scaled
    int reserved = 0;      // the height the bar keeps
    int clientWidth = 0;
    int clientHeight = 0;
    int statusHeight = 0;  // of a visible status bar, else 0
    int thumbnailHeight = 0; // 50 at 96 DPI, scaled, with the thumbnail bar visible, else 0
    RECT margins{};        // the image area's margins
    bool fullScreen = false;
    bool audioFolder = false; // the browser in its audio-folder style
};
struct AnimationLayout
{
    RECT panel{};
    // play, stop, previous, next, menu
    POINT buttons[5]{};
    RECT trackbar{};
};
AnimationLayout ComputeAnimationLayout(const AnimationLayoutInputs& in);

// What the bar asks of the window that shows the frames.
class AnimationBarHost
{
public:
    virtual ~AnimationBarHost() = default;
    // Status bar, thumbnail bar and browser style for the layout.
    virtual void FillLayoutInputs(AnimationLayoutInputs& inputs) = 0;
    // After a new frame: drop the zoomed copy, fix the channel view, pan state, status text.
    virtual void AfterFrame() = 0;
    // Repaints the viewer at once.
    virtual void Repaint() = 0;
    // The animation's context menu at the screen point.
    virtual void ShowMenu(POINT screen) = 0;
};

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
    // Only while active: the controls exist from now on, below the picture.
    void CreateControls();
    // Starts playing from the current frame.
    void Play();
    // Stops at the current frame.
    void Pause();
    // Back to frame 0, not playing.
    void Stop();
    // One frame on or back; false when the end (without loop) stopped the playing.
    bool NextFrame();
    bool PreviousFrame();
    // Shows the current frame.
    void ShowFrame();
    // Redraws the play button (its picture follows the playing state).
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
    // Seeks to the frame under the trackbar's x.
    void SeekFromTrackbar(int x);

    static LRESULT CALLBACK TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void SetHost(AnimationBarHost* h) { host = h; }

    bool IsActive() const { return active; }
    bool IsPlaying() const { return playing; }
    bool HasControls() const { return controlsCreated; }
    bool UsesFixedDelay() const { return fixedDelayFlag; }
    bool Loops() const { return loop; }
    int FixedDelay() const { return fixedDelay; }
    int Format() const { return format; }
    int FrameCount() const { return frameCount; }
    int CurrentFrame() const { return currentFrame; }
    int ReservedHeight() const { return reserved; }
    // The period the frame timer was last started with, 0 while it is stopped.
    int TimerPeriod() const { return timerPeriod; }
    // The delay of the current frame.
    int FrameDelay() const;
    HWND Trackbar() const { return trackbar; }
    // play, stop, previous, next, menu
    HWND Button(int i) const { return buttons[i]; }
    HWND Panel() const { return panel; }
    // A sound's duration in milliseconds (its play position is the current frame).
    long long Total() const { return total; }
    void SetTotal(long long milliseconds) { total = milliseconds; }

private:
    void StartFrameTimer(int period);
    void StopFrameTimer();
    void SetTrackbarPosition();
    void DrawPlayButton(DRAWITEMSTRUCT* item, int column);
    // Tells the file object the frame; multi-page files load the page again.
    void LoadCurrentFrame();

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
    int timerPeriod = 0;
    int reserved = 0;
    int marginAdded = 0;
    HWND panel = nullptr;
    HWND buttons[5] = {};
    HWND trackbar = nullptr;
    WNDPROC previousTrackbarProc = nullptr;
    POINT lastCursor{};
    AnimationBarHost* host = nullptr;
};
