#pragma once
// A scanner's frame as the scanner describes and delivers it (grey or RGB samples of 1, 8 or 16
// bits, lines top first), checked against what it claims and turned into the bottom-up rows of a
// DIB: 1 bit for line art (0 black), 8 bits for grey, 24 bits for colour. Nothing here trusts the
// scanner: a frame whose description or size does not add up is refused with the reason.
#include "platform/winapi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The frame kinds as the scanner library numbers them.
enum ScanFrameFormat
{
    kScanFrameGray = 0,
    kScanFrameRgb = 1,
};

// The scanner's description of a frame; lines is -1 when the scanner cannot know it in advance
// (a hand scanner), and the data then decides.
struct ScanFrameLayout
{
    int format = kScanFrameGray;
    int bytesPerLine = 0;
    int pixelsPerLine = 0;
    int lines = 0;
    int depth = 0;
};

// A received page: a packed DIB without its header.
struct ScanPage
{
    int width = 0;
    int height = 0;
    int bitCount = 0;
    int xPelsPerMeter = 0;
    int yPelsPerMeter = 0;
    std::vector<BYTE> rows; // bottom-up, DibStride(width, bitCount) bytes a row
};

// The samples a pixel has (1 or 3) for an accepted format.
int ScanFrameChannels(const ScanFrameLayout& layout);
// Why the description is refused, empty when it is accepted: an unknown format or depth, a side
// of 0, fewer bytes a line than its pixels need, or more than a picture may hold.
std::string CheckScanFrame(const ScanFrameLayout& layout);
// The bytes the whole frame has by its description; 0 when the lines are not known.
uint64_t ScanFrameBytes(const ScanFrameLayout& layout);
// The most lines a frame of unknown length may bring before it is refused.
int ScanFrameMaxLines(const ScanFrameLayout& layout);
// Converts the frame's bytes; the reason when they do not match the description (a short or long
// frame), empty on success. The page's resolution is left to the caller.
std::string ScanFrameToPage(const ScanFrameLayout& layout, const BYTE* data, size_t size, ScanPage& page);

// The palette of 256 red, green, blue triples for a page of that depth: black and white for 1 bit,
// a grey ramp of 2^bits entries up to 8 bits, all zero above.
void ScanPalette(int bitsPerPixel, BYTE palette[768]);
// Dots per inch as pixels per metre, and back with rounding (3779 -> 96).
int ScanPelsPerMeter(double dotsPerInch);
int ScanDotsPerInch(int pelsPerMeter);
