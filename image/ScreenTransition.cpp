#include "image/ScreenTransition.h"

#include "image/FadeFrames.h"
#include "image/NImage.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/user/Input.h"
#include "platform/user/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{
// One transition's two areas: every copy goes from the source area to the same place in the destination area.
struct Transition
{
    HDC source;
    int sourceX, sourceY;
    HDC dest;
    int destX, destY;
    int w, h;
    unsigned pause;
    TransitionHost& host;

    void Copy(int x, int y, int width, int height) const
    {
        host.Blit(dest, destX + x, destY + y, width, height, source, sourceX + x, sourceY + y, SRCCOPY);
    }
    // From the source's (fromX, fromY) to the destination's (x, y).
    void Move(int fromX, int fromY, int x, int y, int width, int height) const
    {
        host.Blit(dest, destX + x, destY + y, width, height, source, sourceX + fromX, sourceY + fromY, SRCCOPY);
    }
    // The whole source area stretched into the destination's rectangle.
    void Stretch(int x, int y, int width, int height) const
    {
        host.StretchBlit(dest, destX + x, destY + y, width, height, source, sourceX, sourceY, w, h, SRCCOPY);
    }
    void Wait() const { WaitMilliseconds(pause, host); }
    void FinalCopy() const { Copy(0, 0, w, h); }
};

void Interlace(const Transition& t, int step, bool columns)
{
    const int n = std::max(step, 2);
    const int lines = (columns ? t.w : t.h) / n;
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < lines; ++j)
        {
            const int at = i + n * j;
            if (columns)
                t.Copy(at, 0, 1, t.h);
            else
                t.Copy(0, at, t.w, 1);
        }
        t.Wait();
        t.Wait();
    }
    t.FinalCopy();
}

void WipeRight(const Transition& t, int step)
{
    const int s = std::max(step, 1);
    for (int64_t x = 0; x < t.w; x += s)
    {
        t.Copy(static_cast<int>(x), 0, s, t.h);
        t.Wait();
    }
    t.FinalCopy();
}

void WipeLeft(const Transition& t, int step)
{
    // The step as a strip width of at least 1: a step of 0 would never move the strip.
    const int s = std::max(step, 1);
    for (int64_t d = t.w; d >= 0; d -= s)
    {
        t.Copy(static_cast<int>(d - s), 0, s, t.h);
        t.Wait();
    }
    t.FinalCopy();
}

enum class Drip
{
    Down,
    Up,
    Right,
    Left
};

void Drips(const Transition& t, int step, Drip direction)
{
    const int c = std::max(step, 1);
    const bool vertical = direction == Drip::Down || direction == Drip::Up;
    const int across = vertical ? t.w : t.h;
    const int along = vertical ? t.h : t.w;
    std::vector<int> depth(static_cast<size_t>(across / c) + 1, 0);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (;;)
    {
        bool growing = false;
        for (size_t k = 0; k < depth.size(); ++k)
        {
            if (depth[k] >= along)
                continue;
            growing = true;
            // At least one line a piece: with 1-pixel strips r mod 1 is always 0 and no drip would ever grow.
            const int piece = std::max(std::rand() % c, 1);
            const int offset = static_cast<int>(k) * c;
            switch (direction)
            {
            case Drip::Down: t.Copy(offset, depth[k], c, piece); break;
            case Drip::Up: t.Copy(offset, along - depth[k] - piece, c, piece); break;
            case Drip::Right: t.Copy(depth[k], offset, piece, c); break;
            case Drip::Left: t.Copy(along - depth[k] - piece, offset, piece, c); break;
            }
            depth[k] += piece;
        }
        if (!growing)
            return;
        t.Wait();
    }
}

void RandomBlocks(const Transition& t, int step)
{
    const int b = std::max(step, 4);
    const int columns = t.w / b + 1, rows = t.h / b + 1;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int64_t left = int64_t(5) * columns * rows; left > 0; --left)
    {
        const int r1 = std::rand(), r2 = std::rand();
        t.Copy(b * (r1 % columns), b * (r2 % rows), b, b);
        if (left % 500 == 0)
            t.Wait();
    }
    t.FinalCopy();
}

void Fan(const Transition& t, int step)
{
    const int b = std::max(step, 4);
    const int e = (t.w / b + 1) / 2;
    if (e <= 1)
        return;
    for (int n = e - 1; n >= 1; --n)
    {
        const int c = e - n;
        for (int i = 0; i < c; ++i)
        {
            t.Copy(b * (e - i), b * n, b, b);
            t.Copy(b * (e + i), b * n, b, b);
            t.Copy(b * (e - 1 + i), t.h - b * (n + 1), b, b);
            t.Copy(b * (e - 1 - i), t.h - b * (n + 1), b, b);
        }
        t.Wait();
    }
}

void Rings(const Transition& t, int step)
{
    const int b = std::max(step, 4);
    for (int r = 0; r < (t.h / b + 1) / 2; ++r)
    {
        const int j = t.w / b - r + 1, k = t.h / b - r + 1;
        for (int i = 0; i < j; ++i)
            t.Copy(b * i, r * b, b, b);
        for (int i = 0; i < k; ++i)
            t.Copy(t.w - (r + 1) * b, b * i, b, b);
        for (int i = j - 1; i >= 0; --i)
            t.Copy(b * i, t.h - (r + 1) * b, b, b);
        for (int i = k - 1; i >= 0; --i)
            t.Copy(r * b, b * i, b, b);
        t.Wait();
    }
    t.FinalCopy();
}

enum class Side
{
    Left,
    Right,
    Top,
    Bottom
};

void StretchIn(const Transition& t, int step, Side side)
{
    const bool across = side == Side::Left || side == Side::Right;
    const int64_t full = across ? t.w : t.h;
    const int64_t n = full / (2 * int64_t(step));
    for (int64_t i = 0; i <= n - 2; ++i)
    {
        const int size = static_cast<int>(std::min(full, (2 * i + 2) * step));
        switch (side)
        {
        case Side::Left: t.Stretch(0, 0, size, t.h); break;
        case Side::Right: t.Stretch(t.w - size, 0, size, t.h); break;
        case Side::Top: t.Stretch(0, 0, t.w, size); break;
        case Side::Bottom: t.Stretch(0, t.h - size, t.w, size); break;
        }
        t.Wait();
    }
}

void SlideIn(const Transition& t, int step, Side side)
{
    const bool across = side == Side::Left || side == Side::Right;
    const int count = (across ? t.w : t.h) / step;
    for (int i = 1; i <= count; ++i)
    {
        const int s = step * i;
        switch (side)
        {
        case Side::Left: t.Move(t.w - s, 0, 0, 0, s, t.h); break;
        case Side::Right: t.Move(0, 0, t.w - s, 0, s, t.h); break;
        case Side::Top: t.Move(0, t.h - s, 0, 0, t.w, s); break;
        case Side::Bottom: t.Move(0, 0, 0, t.h - s, t.w, s); break;
        }
        t.Wait();
    }
    t.FinalCopy();
}

// The growing square is cut to the area, so that nothing is drawn beside it.
void DiagonalSlide(const Transition& t, int step, bool fromTop)
{
    for (int64_t s = step; s < std::max(t.w, t.h); s += step)
    {
        const int side = static_cast<int>(s);
        const int width = std::min(side, t.w), height = std::min(side, t.h);
        const int fromX = std::max(0, t.w - side);
        if (fromTop)
            t.Move(fromX, std::max(0, t.h - side), 0, 0, width, height);
        else
            t.Move(fromX, 0, 0, t.h - std::min(t.h, side), width, height);
        t.Wait();
    }
    t.FinalCopy();
}

void Zoom(const Transition& t, int step)
{
    const int steps = static_cast<int>(std::trunc(std::max(double(t.w) / step, double(t.h) / step)));
    const int grow = static_cast<int>(std::trunc(step * std::min(double(t.w) / t.h, double(t.h) / t.w)));
    int64_t w = 0, h = 0;
    for (int i = 0; i < steps; ++i)
    {
        t.Copy(static_cast<int>(t.w / 2 - w / 2), static_cast<int>(t.h / 2 - h / 2), static_cast<int>(w),
               static_cast<int>(h));
        t.Wait();
        w += step;
        h += grow;
    }
}

bool CrossFade(const Transition& t, int frames)
{
    const int depth = FadeDepth(t.dest);
    std::vector<BYTE> target = CaptureAreaRows(t.source, t.w, t.h, depth);
    if (target.empty())
    {
        MessageBeep(MB_ICONWARNING);
        return false;
    }
    std::vector<BYTE> work = CaptureAreaRows(t.dest, t.w, t.h, depth);
    if (work.empty())
        return false;
    const BITMAPINFO info = RowsHeader(t.w, t.h, depth);
    const size_t stride = DibStride(t.w, depth);
    RunFadeFrames(t.host, frames, false, [&](int e, float) {
        for (int r = 0; r < t.h; ++r)
            BlendTowards(work.data() + r * stride, target.data() + r * stride, static_cast<size_t>(t.w), depth / 8, e);
        t.host.StretchDib(t.dest, 0, 0, t.w, t.h, 0, 0, t.w, t.h, work.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    });
    return true;
}

// The DC's area from (0, sourceY) as a picture of the depth; invalid when it cannot be read.
void CapturePicture(HDC dc, int sourceY, int width, int height, int depth, NImage& picture)
{
    HBITMAP bitmap = CaptureArea(dc, sourceY, width, height);
    if (!bitmap)
        return;
    if (picture.CreateFromHBitmap(bitmap) && picture.bitCount != depth)
        picture.ConvertBitDepth(static_cast<BYTE>(depth), 0);
    DeleteObject(bitmap);
}

void SlideFade(const Transition& t, int frames, bool toLeft)
{
    const int depth = FadeDepth(t.dest);
    NImage fresh, old;
    CapturePicture(t.source, 0, t.w, t.h, depth, fresh);
    CapturePicture(t.dest, 1, t.w, t.h, depth, old);
    // The slide to the left skips its last frames once the progress passes four fifths.
    RunSlideFade(t.dest, old, fresh, depth, toLeft, frames, toLeft, t.host);
}
} // namespace

void WaitMilliseconds(unsigned milliseconds, TransitionHost& host)
{
    if (milliseconds == 0)
        return;
    const DWORD start = host.TickCount();
    for (;;)
    {
        host.Pause(1);
        const DWORD now = host.TickCount();
        if (now < start || now - start > milliseconds)
            return;
    }
}

bool PlayScreenTransition(HDC source, int sourceX, int sourceY, HDC dest, int destX, int destY, int width,
                          int height, unsigned pause, int step, int kind, TransitionHost& host)
{
    const Transition t{source, sourceX, sourceY, dest, destX, destY, width, height, pause, host};
    const unsigned which = static_cast<unsigned>(kind) >= 25 ? 0 : static_cast<unsigned>(kind);
    if (width < 1 || height < 1 || !FitsPixelLimit(width, height))
    {
        if (which == 22)
            MessageBeep(MB_ICONWARNING);
        return which != 22;
    }
    const int s = std::max(step, 1); // kinds 11 to 24
    switch (which)
    {
    case 0: Interlace(t, step, true); break;
    case 1: Interlace(t, step, false); break;
    case 2: WipeRight(t, step); break;
    case 3: WipeLeft(t, step); break;
    case 4: Drips(t, step, Drip::Down); break;
    case 5: Drips(t, step, Drip::Up); break;
    case 6: Drips(t, step, Drip::Right); break;
    case 7: Drips(t, step, Drip::Left); break;
    case 8: RandomBlocks(t, step); break;
    case 9: Fan(t, step); break;
    case 10: Rings(t, step); break;
    case 11: StretchIn(t, s, Side::Left); break;
    case 12: StretchIn(t, s, Side::Right); break;
    case 13: StretchIn(t, s, Side::Top); break;
    case 14: StretchIn(t, s, Side::Bottom); break;
    case 15: SlideIn(t, s, Side::Left); break;
    case 16: SlideIn(t, s, Side::Right); break;
    case 17: SlideIn(t, s, Side::Top); break;
    case 18: SlideIn(t, s, Side::Bottom); break;
    case 19: DiagonalSlide(t, s, true); break;
    case 20: DiagonalSlide(t, s, false); break;
    case 21: Zoom(t, s); break;
    case 22: return CrossFade(t, s);
    case 23: SlideFade(t, s, true); break;
    case 24: SlideFade(t, s, false); break;
    }
    return true;
}
