#pragma once
// The pieces the fades share: the paced frame loop, the blend step of the cross fades, captures of a DC's
// area and the slide fade.
#include "image/TransitionHost.h"

#include <functional>
#include <vector>

class NImage;

// Progress x runs from 0 to 1 in steps of 1 / frames (single precision, clamped at 1; with
// jumpPastFourFifths a step beyond 0.8 goes straight to 1); each frame is drawn with e = trunc(x x 255)
// once the stopwatch says it is due; the loop ends with the frame of progress 1. Fewer than 1 frame counts
// as 1.
void RunFadeFrames(TransitionHost& host, int frames, bool jumpPastFourFifths, const std::function<void(int e, float x)>& draw);

// Moves the first three bytes of every pixel of work towards target by e / 255 of the difference (truncated
// toward zero); the fourth byte of 4-byte pixels stays.
void BlendTowards(BYTE* work, const BYTE* target, size_t pixels, int bytesPerPixel, int e);

// The area (0, sourceY, width, height) of dc in a new bitmap compatible with it; null on failure.
HBITMAP CaptureArea(HDC dc, int sourceY, int width, int height);
// The same read as bottom-up rows of the depth (24 or 32); empty on failure.
std::vector<BYTE> CaptureAreaRows(HDC dc, int width, int height, int bitCount);
BITMAPINFO RowsHeader(int width, int height, int bitCount);

// 32 when the DC has 32 bits per pixel (planes x bits), else 24.
int FadeDepth(HDC dc);

// The slide fade of the old picture out and the new one in, drawn on a black canvas of the new picture's
// size at canvasBits and copied onto dc at (0, 0) each frame.
void RunSlideFade(HDC dc, const NImage& oldPicture, const NImage& newPicture, int canvasBits, bool toLeft, int frames,
                  bool jumpPastFourFifths, TransitionHost& host);
