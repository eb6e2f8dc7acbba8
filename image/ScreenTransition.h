#pragma once
// The viewer's change from one picture to the next, drawn with GDI from the source DC (the new picture) onto
// the destination DC (showing the old one): 25 kinds of wipes, drips, blocks, stretches, slides and fades.
// Every routine is synchronous: it returns when its last frame is drawn.
#include "image/TransitionHost.h"

// Kind 0 column interlace, 1 row interlace, 2 and 3 wipes to the right and left, 4 to 7 random drips down, up,
// right and left, 8 random blocks, 9 a fan from the middle, 10 rings inward, 11 to 14 stretches in from the
// left, right, top and bottom, 15 to 18 slides in from the left, right, top and bottom, 19 and 20 diagonal
// slides from the top left and bottom left, 21 a zoom from the centre, 22 a cross fade, 23 and 24 slide
// fades to the left and right. Other kinds run kind 0. pause is the wait in milliseconds after each step;
// step is a strip or block size, a number of passes or the number of frames, by kind.
//
// Only kind 22 can answer false (its DCs cannot be read). An area without pixels, or one beyond the picture
// limit, draws nothing.
bool PlayScreenTransition(HDC source, int sourceX, int sourceY, HDC dest, int destX, int destY, int width,
                          int height, unsigned pause, int step, int kind, TransitionHost& host = SystemTransitionHost());

// The wait between steps: returns at once for 0, else pauses 1 ms at a time until more than the given
// milliseconds have passed on the tick count, or the tick count wraps.
void WaitMilliseconds(unsigned milliseconds, TransitionHost& host = SystemTransitionHost());
