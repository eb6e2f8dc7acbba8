/*
 * Runs timed fades: a loop turns stopwatch signals into progress and hands it to a callback that
 * paints one frame. The slide fade is such a callback; it composes both pictures on an off-screen
 * canvas and copies the finished frame to the destination. The captures go through a bitmap first,
 * which is then either returned or read into rows laid out as RowsHeader describes. The cross-fade
 * step works in place, so its effect accumulates from call to call.
 */
#include "image/FadeFrames.h"

#include "image/NImage.h"
#include "image/NStopwatch.h"
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/PictureLimits.h"

#include <algorithm>
#include <cmath>

void RunFadeFrames(TransitionHost& host, int frames, bool jumpPastFourFifths, const std::function<void(int, float)>& draw)
{
    // A count below 1 would step the progress backwards and never end.
    const float step = 1.0f / static_cast<float>(std::max(frames, 1));
    NStopwatch watch(host);
    watch.Start();
    float x = 0;
    int e = 0;
    // The loop ends after the frame of progress 1 is drawn, not as soon as the progress reaches 1: the last
    // step is rarely due at once, and leaving then would end the fade one frame short of its target.
    for (bool finished = false; !finished;)
    {
        // Progress moves only when the stopwatch signals a new frame, so passes spent waiting do
        // not advance it.
        if (watch.frameReady)
        {
            watch.frameReady = 0;
            const float next = x + step;
            // With 8 frames and the jump, 0.75 is followed by 1 instead of 0.875.
            x = jumpPastFourFifths && next > 0.8f ? 1.0f : std::min(1.0f, next);
            // Four frames give e = 63, 127, 191 and 255.
            e = static_cast<int>(x * 255);
        }
        watch.Update();
        if (!watch.IsFrameDue())
            continue;
        draw(e, x);
        watch.NextFrame();
        finished = x >= 1;
    }
}

void BlendTowards(BYTE* work, const BYTE* target, size_t pixels, int bytesPerPixel, int e)
{
    // Pixels are taken back to back, without row padding. With e from 0 to 255 the result stays
    // between the two bytes, and 255 lands on the target. Going from 200 towards 100, e = 64 gives
    // 175, and a following e = 127 gives 138.
    for (size_t i = 0; i < pixels; ++i, work += bytesPerPixel, target += bytesPerPixel)
        for (int k = 0; k < 3; ++k)
            work[k] = static_cast<BYTE>(work[k] + e * (target[k] - work[k]) / 255);
}

HBITMAP CaptureArea(HDC dc, int sourceY, int width, int height)
{
    if (!dc || !FitsDecodeLimits(width, height, 32))
        return nullptr;
    HDC memory = CreateCompatibleDC(dc);
    // The bitmap is made compatible with dc, not with memory: a fresh memory DC holds a monochrome
    // bitmap and would yield another one.
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (bitmap)
    {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, dc, 0, sourceY, SRCCOPY);
        SelectObject(memory, previous);
    }
    if (memory)
        DeleteDC(memory);
    // The caller owns the bitmap. It is no longer selected in a DC, as GetDIBits requires.
    return bitmap;
}

BITMAPINFO RowsHeader(int width, int height, int bitCount)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A positive height makes the rows bottom-up.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

std::vector<BYTE> CaptureAreaRows(HDC dc, int width, int height, int bitCount)
{
    std::vector<BYTE> rows;
    HBITMAP bitmap = CaptureArea(dc, 0, width, height);
    if (!bitmap)
        return rows;
    rows.assign(DibStride(width, bitCount) * static_cast<size_t>(height), 0);
    BITMAPINFO info = RowsHeader(width, height, bitCount);
    HDC memory = CreateCompatibleDC(dc);
    const int lines = memory ? GetDIBits(memory, bitmap, 0, height, rows.data(), &info, DIB_RGB_COLORS) : 0;
    if (memory)
        DeleteDC(memory);
    DeleteObject(bitmap);
    // A partial read counts as a failure, so callers get the full height or nothing.
    if (lines != height)
        rows.clear();
    return rows;
}

int FadeDepth(HDC dc)
{
    return GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL) == 32 ? 32 : 24;
}

namespace
{
// A scaled size: trunc(side x scale), 1 where that would be 0.
int ScaledSide(int side, double scale)
{
    const double v = std::trunc(side * scale);
    // The limits come before the cast because converting an out-of-range double to int is
    // undefined. A side of 5 at scale 0.1 becomes 1; negative sizes stay negative.
    const int n = v > 1e9 ? 1000000000 : v < -1e9 ? -1000000000 : static_cast<int>(v);
    return n == 0 ? 1 : n;
}

void BlendOnto(NImage& canvas, const NImage& picture, int x, int y, int width, int height, int alpha)
{
    // The format byte of 0 ignores alpha stored in the picture, so one opacity applies to the
    // whole of it.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0};
    AlphaBlend(canvas.dc, x, y, width, height, picture.dc, 0, 0, picture.width, picture.height, blend);
}
} // namespace

void RunSlideFade(HDC dc, const NImage& oldPicture, const NImage& newPicture, int canvasBits, bool toLeft, int frames,
                  bool jumpPastFourFifths, TransitionHost& host)
{
    const int w = newPicture.width, h = newPicture.height;
    NImage canvas;
    if (!oldPicture.valid || !newPicture.valid || !canvas.Create(w, h, canvasBits, 0))
        return;
    SetStretchBltMode(canvas.dc, COLORONCOLOR);
    const int count = std::max(frames, 1);
    const double oldW = oldPicture.width, oldH = oldPicture.height;
    int offset = 0;
    RunFadeFrames(host, count, jumpPastFourFifths, [&](int e, float x) {
        canvas.Fill(RGB(0, 0, 0));
        // The old picture's offset builds up per frame. For w = 800 and 10 frames it moves 20
        // pixels left or 53 right each time.
        offset += toLeft ? -((w / count) / 4) : static_cast<int>(std::trunc((w / count) / 1.5));
        const double t = std::min((w - 2.0 * e) / oldW, (h - 2.0 * e) / oldH);
        const int oldWidth = ScaledSide(oldPicture.width, t), oldHeight = ScaledSide(oldPicture.height, t);
        BlendOnto(canvas, oldPicture, offset, (h - oldHeight) / 2, oldWidth, oldHeight, 255 - e);
        const double u = std::min((w + e - 255.0) / oldW, (h + e - 255.0) / oldH);
        const int newWidth = ScaledSide(oldPicture.width, u), newHeight = ScaledSide(oldPicture.height, u);
        const int slid = static_cast<int>(std::trunc(static_cast<double>(w) * x));
        // The new picture's left edge travels to 0: with w = 800 and x = 0.25 it stands at 600
        // when sliding left and at -600 otherwise.
        BlendOnto(canvas, newPicture, toLeft ? w - slid : slid - w, (h - newHeight) / 2, newWidth, newHeight, e);
        host.Blit(dc, 0, 0, w, h, canvas.dc, 0, 0, SRCCOPY);
    });
}
