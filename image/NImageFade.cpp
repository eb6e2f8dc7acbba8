// The picture-based fades of the viewer: the image is the new picture, the DC's current content the old one.
#include "image/NImage.h"

#include "image/FadeFrames.h"
#include "platform/gdi/GdiObjects.h"

#include <cstring>

bool NImage::PlayCrossFade(HDC target, unsigned pause, int frames, TransitionHost& host)
{
    // The rows are blended as 24-bit pixels: other depths would be read with the wrong layout.
    if (!valid || !pixels || bitCount != 24)
        return false;
    std::vector<BYTE> work = CaptureAreaRows(target, width, height, 24);
    if (work.empty() || work.size() != static_cast<size_t>(stride) * height)
        return false;
    const BITMAPINFO info = RowsHeader(width, height, 24);
    RunFadeFrames(host, frames, false, [&](int e, float) {
        for (int r = 0; r < height; ++r)
            BlendTowards(work.data() + static_cast<size_t>(r) * stride, Row(r), static_cast<size_t>(width), 3, e);
        host.StretchDib(target, 0, 0, width, height, 0, 0, width, height, work.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    });
    return true;
}

namespace
{
bool PlaySlideFade(const NImage& image, HDC target, int frames, bool toLeft, TransitionHost& host)
{
    if (!image.valid || !image.pixels)
        return true;
    // One row down, as the viewer has always captured it.
    HBITMAP captured = CaptureArea(target, 1, image.width, image.height);
    NImage oldPicture;
    if (captured)
    {
        oldPicture.CreateFromHBitmap(captured);
        DeleteObject(captured);
    }
    RunSlideFade(target, oldPicture, image, FadeDepth(target), toLeft, frames, false, host);
    return true;
}
} // namespace

bool NImage::PlaySlideFadeLeft(HDC target, unsigned pause, int frames, TransitionHost& host)
{
    return PlaySlideFade(*this, target, frames, true, host);
}

bool NImage::PlaySlideFadeRight(HDC target, unsigned pause, int frames, TransitionHost& host)
{
    return PlaySlideFade(*this, target, frames, false, host);
}
