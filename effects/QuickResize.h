#pragma once
// The quick sizes of the resize button's drop-down (items 150 to 188: aspect ratios, percentages,
// screen sizes and print sizes at 96 pixels per inch) and the resampling the resize setting names.
#include "image/NImage.h"

#include <span>

struct QuickResizeItem
{
    unsigned id;
    const char16_t* label;
    bool separatorAfter;
};

// The items in menu order.
std::span<const QuickResizeItem> QuickResizeItems();
// The scaling mode of NImage::Resize for the setting "ResizeScaleType" (1 to 7; others area averaging).
int ResizeModeOfScaleType(int scaleType);
// The target size of the item for a picture of w x h; false for an identifier outside 150 to 188.
bool QuickResizeTarget(unsigned item, int w, int h, int& targetWidth, int& targetHeight);
// Brings the picture to the item's size: an aspect ratio crops a taller picture around its centre,
// a percentage scales, and everything else (and an aspect ratio on a picture that is not taller)
// fits the picture into the size on a black 24-bit canvas, centred. False when nothing changed.
bool ApplyQuickResize(NImage& picture, unsigned item, int mode);
