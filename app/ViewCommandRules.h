#pragma once
// The pure parts of the view commands, apart so that they can be checked without a window.
#include "platform/winapi.h"

#include <optional>

// The frame size of a shown video for 40158 (its own), 40159 (4:3) and 40160 (16:9) at its width;
// the division by the aspect's width comes first, as the frame picture is made.
SIZE VideoFrameSize(UINT command, int width, int height);

// The zoom and pan that show a selection of the picture over the room; none for an empty selection
// or room.
struct SelectionView
{
    float zoom = 1;
    POINT pan{};
};
std::optional<SelectionView> ZoomToSelection(const RECT& selection, int pictureWidth, int pictureHeight, int roomWidth,
                                             int roomHeight);

// The slideshow's step time: the delay, or with "play media till the end" a video's or sound's
// known duration.
UINT SlideShowInterval(int delay, bool tillEnd, bool media, int durationMs);
