#include "image/NImageChannels.h"

#include "image/NImage.h"
#include "platform/gdi/PictureLimits.h"

#include <algorithm>

namespace
{
// Byte offset of channel 1 red, 2 green, 3 blue, 4 alpha in a pixel; -1 when the image has no
// such channel.
int ChannelOffset(const NImage& image, int channel)
{
    if (!image.valid || (image.bitCount != 24 && image.bitCount != 32))
        return -1;
    static const int offsets[4] = {2, 1, 0, 3};
    if (channel < 1 || channel > 4 || channel > image.bitCount / 8)
        return -1;
    return offsets[channel - 1];
}

bool IsTrueColor(const NImage& image)
{
    return image.valid && (image.bitCount == 24 || image.bitCount == 32);
}

bool SamePixel(const BYTE* p, COLORREF c)
{
    return p[0] == GetBValue(c) && p[1] == GetGValue(c) && p[2] == GetRValue(c);
}

void SetPixelColor(BYTE* p, COLORREF c)
{
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
}
} // namespace

bool NImage::ExtractChannel(int channel, NImage& destination) const
{
    int offset = ChannelOffset(*this, channel);
    if (offset < 0 || &destination == this)
        return false;
    BYTE grey[768];
    for (int i = 0; i < 256; ++i)
        grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<BYTE>(i);
    if (!destination.Create(width, height, 8, 0, grey))
        return false;
    int bytes = bitCount / 8;
    for (int r = 0; r < height; ++r)
    {
        const BYTE* s = Row(r) + offset;
        BYTE* d = destination.Row(r);
        for (int x = 0; x < width; ++x)
            d[x] = s[x * bytes];
    }
    return true;
}

bool NImage::SetChannelFromGray8(int channel, const NImage& grey)
{
    int offset = ChannelOffset(*this, channel);
    if (offset < 0 || !grey.valid || grey.bitCount != 8 || grey.width != width || grey.height != height)
        return false;
    int bytes = bitCount / 8;
    for (int r = 0; r < height; ++r)
    {
        BYTE* d = Row(r) + offset;
        const BYTE* s = grey.Row(r);
        for (int x = 0; x < width; ++x)
            d[x * bytes] = s[x];
    }
    return true;
}

bool NImage::FillChannel(int channel, int value)
{
    int offset = ChannelOffset(*this, channel);
    if (offset < 0)
        return false;
    int bytes = bitCount / 8;
    BYTE v = static_cast<BYTE>(value);
    for (int r = 0; r < height; ++r)
    {
        BYTE* d = Row(r) + offset;
        for (int x = 0; x < width; ++x)
            d[x * bytes] = v;
    }
    return true;
}

bool SwapRedBlueInBuffer(BYTE* rows, int width, int height, int bitCount)
{
    if (!rows || (bitCount != 24 && bitCount != 32) || width < 1 || height < 1)
        return false;
    const size_t stride = DibStride(width, bitCount);
    int bytes = bitCount / 8;
    for (int r = 0; r < height; ++r)
    {
        BYTE* p = rows + r * stride;
        for (int x = 0; x < width; ++x, p += bytes)
            std::swap(p[0], p[2]);
    }
    return true;
}

bool NImage::ThresholdGray8(int level)
{
    if (!valid || bitCount != 8)
        return false;
    for (int r = 0; r < height; ++r)
    {
        BYTE* p = Row(r);
        for (int x = 0; x < width; ++x)
            p[x] = p[x] > level ? 255 : 0;
    }
    return true;
}

bool NImage::ReplaceColorsExcept(COLORREF keep, COLORREF replacement)
{
    if (!valid || bitCount != 24)
        return false;
    for (int r = 0; r < height; ++r)
    {
        BYTE* p = Row(r);
        for (int x = 0; x < width; ++x, p += 3)
            if (!SamePixel(p, keep))
                SetPixelColor(p, replacement);
    }
    return true;
}

bool NImage::ReplaceExactColor(COLORREF from, COLORREF to)
{
    if (!IsTrueColor(*this))
        return false;
    int bytes = bitCount / 8;
    for (int r = 0; r < height; ++r)
    {
        BYTE* p = Row(r);
        for (int x = 0; x < width; ++x, p += bytes)
            if (SamePixel(p, from))
                SetPixelColor(p, to);
    }
    return true;
}

bool NImage::FindColorBounds(COLORREF color, RECT* rectangle, bool asSize) const
{
    if (!valid || bitCount != 24 || !rectangle)
        return false;
    RECT bounds = {width, height, 0, 0};
    for (int i = 0; i < height; ++i) // i = 0 is the picture's top row
    {
        const BYTE* p = Row(height - 1 - i);
        for (int j = 0; j < width; ++j, p += 3)
            if (SamePixel(p, color))
            {
                bounds.left = std::min<LONG>(bounds.left, j);
                bounds.right = std::max<LONG>(bounds.right, j);
                bounds.top = std::min<LONG>(bounds.top, i);
                bounds.bottom = std::max<LONG>(bounds.bottom, i);
            }
    }
    if (asSize)
    {
        bounds.right = bounds.right - bounds.left + 1;
        bounds.bottom = bounds.bottom - bounds.top + 1;
    }
    *rectangle = bounds;
    return true;
}
