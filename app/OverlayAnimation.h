#pragma once
// The frames of the main window's overlay animations apart from their windows and threads: the
// fade's steps, the busy ring's pulse and the drift of the slideshow copy.
#include "platform/winapi.h"

// Alpha lost per frame by the fade-out and the bubbles' fade, and by the slideshow copy's slower one.
inline constexpr int kOverlayFadeStep = 24;
inline constexpr int kSlideShowOverlayFadeStep = 3;
// The pause between two frames of the fade and the bubbles, and of the slideshow copy.
inline constexpr DWORD kOverlayFrameMs = 30;
inline constexpr DWORD kSlideShowOverlayFrameMs = 35;
// The bubbles keep the copy still for this many frames before the ring starts.
inline constexpr int kOverlayStillFrames = 11;

// The alpha after one step of a fade, kept in 0 to 255.
int OverlayFadeStep(int alpha, int step);

// The colour with its hue turned by the degrees through the HSL model; a grey stays as it is.
COLORREF TurnHue(COLORREF colour, double degrees);

// A screen rectangle is worth an overlay only when it is wider and higher than 20 pixels.
bool OverlayRectUsable(const RECT& rect);

// The busy ring of the bubbles: its size in units grows from 1 by 2 until it reaches 15, shrinks by
// 2 down to 1, and each new growth shows the base colour with its hue turned by 10 degrees.
class OverlayRing
{
public:
    explicit OverlayRing(COLORREF base) : base(base), colour(base) {}
    // This frame's ring: its size in units (1 to 25), colour and opacity.
    int Size() const;
    COLORREF Colour() const { return colour; }
    BYTE Opacity() const;
    // On to the next frame.
    void Advance();

private:
    COLORREF base;
    COLORREF colour;
    int step = 0;
    bool growing = true;
};

// The slideshow copy's drift after one more frame, by the shown file's index.
POINT OverlayDrift(int fileIndex, POINT drift);
// The overlay window's one-pixel move per frame once the new picture is painted.
POINT OverlayWindowStep(int fileIndex);
