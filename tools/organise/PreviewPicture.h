#pragma once
// The small previews of the finders and the import dialog: a picture fitted into a work image of
// the skin's window colour (never enlarged, centred) and handed to a picture control. The work
// image stays until the next picture, so the control never shows a released bitmap.
#include "image/NImage.h"
#include "platform/winapi.h"

class PreviewPicture
{
public:
    // width and height are 96-DPI lengths. False when the picture is not valid or the work image
    // cannot be made; the control then keeps what it showed.
    bool Show(HWND control, const NImage& picture, int width, int height);
    // The control shows the background only.
    bool Clear(HWND control, int width, int height);
    const NImage& Work() const { return work; }

private:
    bool MakeWork(int width, int height);
    NImage work;
};
