// Every change of an image's size and every scaled drawing of one: the quality resizer with its scaling
// modes, and the quick box operations that fall back to a plain GDI stretch.
#include "image/NImage.h"

#include "base/NLogMessage.h"
#include "image/BufferScalers.h"
#include "image/NImageScaleEngine.h"
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace
{
// The quick box operations scale with the box scaler only when both sides clearly shrink or grow.
constexpr int kResizeImageThreshold = 6;
constexpr int kQuickThreshold = 10;
// Larger drawings go to the GDI stretch rather than allocate their rows.
constexpr int64_t kFilteredDrawingMaxSides = 20000;
// Modes 0 to 4 go to ScaleBufferFast and 5 to 11 to a filter from CreateScaleFilter; raising this
// needs a filter behind the new number.
constexpr int kHighestMode = 11;

// Both sides must change in the same direction and by at least the threshold. With threshold 6,
// 100 x 100 to 94 x 94 qualifies; 94 x 95 and 90 x 110 do not.
bool IsClearRequest(const NImage& image, int width, int height, int threshold)
{
    const bool shrink = width < image.width && height < image.height;
    const bool grow = width > image.width && height > image.height;
    return (shrink || grow) && std::abs(width - image.width) >= threshold &&
           std::abs(height - image.height) >= threshold;
}

// The rows are uninitialised and padded to the DIB stride; null means no memory, so callers test
// the result instead of catching an exception.
std::unique_ptr<BYTE[]> AllocateRows(int width, int height, int bits)
{
    return std::unique_ptr<BYTE[]>(
        new (std::nothrow) BYTE[static_cast<size_t>(DibStride(static_cast<UINT>(width), bits)) * height]);
}

// The positive height declares bottom-up rows, the order in which the scaled rows are stored.
BITMAPINFO Header(int width, int height, int bits)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bits);
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// The image's palette as red-green-blue triples, as the box scaler reads it.
void PaletteTriples(const NImage& image, BYTE rgb[768])
{
    for (int i = 0; i < 256; ++i)
    {
        rgb[3 * i] = image.palette[i].rgbtRed;
        rgb[3 * i + 1] = image.palette[i].rgbtGreen;
        rgb[3 * i + 2] = image.palette[i].rgbtBlue;
    }
}

// Puts the separately scaled alpha back into the 32-bit scaled colours.
void RestoreAlpha(NImage& target, const NImage& alpha)
{
    // An alpha that was never extracted is invalid, and the target then keeps its depth.
    if (!alpha.valid || !target.ConvertBitDepth(32, 0))
        return;
    // The callers do not test how the alpha's own scaling and grey conversion went, so depth and
    // size are checked before the channel is written.
    if (alpha.bitCount == 8 && alpha.width == target.width && alpha.height == target.height)
        target.SetChannelFromGray8(4, alpha);
}

// The quality resizer; target is the image itself (Resize) or another image (ResizeInto).
bool ResizeWithMode(NImage& image, NImage& target, int width, int height, int mode, bool keepAspect)
{
    // In place, target and image are the same object, so whatever is still needed from the image
    // must be read before the target is created anew.
    const bool into = &target != &image;
    if (!image.valid)
        return false;
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Decided before the mode is checked, so an unchanged size succeeds with any mode.
    if (width == image.width && height == image.height)
        return into ? target.CopyFrom(image) : true;
    // No scaler stands behind other modes: refuse them rather than fill the image with nothing.
    if (mode < 0 || mode > kHighestMode)
        return false;
    if (keepAspect)
    {
        // The smaller ratio makes the result fit inside the requested box: 400 x 200 asked for 100
        // x 100 gives s = 0.25 and 100 x 50.
        const float s = std::min(static_cast<float>(width) / static_cast<float>(image.width),
                                 static_cast<float>(height) / static_cast<float>(image.height));
        width = std::max(static_cast<int>(static_cast<float>(image.width) * s), 1);
        height = std::max(static_cast<int>(static_cast<float>(image.height) * s), 1);
    }
    // Saved now because creating the target replaces its header, which in place is the image's
    // own.
    const uint32_t dpiX = image.dpiX, dpiY = image.dpiY;

    NImage alpha;
    // The alpha is taken out before the colours are replaced and scaled by a nested call. It is
    // passed the final size without keepAspect, so that it matches the colours exactly; the grey
    // conversion brings it back to the 8 bits RestoreAlpha asks for.
    if (image.bitCount == 32 && image.ExtractChannel(4, alpha))
    {
        alpha.Resize(width, height, into ? 4 : 9, false);
        alpha.ConvertToGray8();
    }

    if (mode < 5)
    {
        // A 24-bit image is read in place; any other depth goes through a temporary 24-bit copy
        // that this pointer owns.
        std::unique_ptr<BYTE[]> copy;
        const BYTE* source = image.pixels;
        if (image.bitCount != 24)
        {
            copy.reset(image.CopyPixelsAs(24));
            source = copy.get();
        }
        if (!source)
            return false;
        std::unique_ptr<BYTE[]> rows = AllocateRows(width, height, 24);
        if (!rows)
        {
            WriteNLogMessage(u"ResizeImage::Failed to allocate memory for storing filtered image!");
            return false;
        }
        ScaleBufferFast(rows.get(), static_cast<UINT>(width), static_cast<UINT>(height), source,
                        static_cast<UINT>(image.width), static_cast<UINT>(image.height), 24,
                        static_cast<BYTE>(mode));
        // The source copy is no longer needed, so its memory is released before the target is
        // allocated; source must not be used after this.
        copy.reset();
        if (into)
        {
            if (target.Create(width, height, 24, 0))
                target.SetPixelsAs(24, rows.get());
        }
        else
            image.CreateFromBits(width, height, 24, rows.get(), nullptr);
    }
    else
    {
        // The engine gets a bare pointer, so the filter is declared first and outlives it.
        const std::unique_ptr<NImageScaleFilterGeneric> kernel = CreateScaleFilter(mode);
        const NImageScaleEngine engine(kernel.get());
        const int depth = image.bitCount == 32 ? 32 : 24;
        // In place, the engine writes to this separate image, since it still reads the original
        // while scaling.
        NImage scaled;
        NImage& destination = into ? target : scaled;
        // A destination or a pass that cannot be had fails the resize and leaves the picture as it was,
        // rather than handing back a black picture as a success.
        if (!destination.Create(width, height, depth, 0))
            return false;
        // Images below 24 bits are converted themselves, not through a copy, so ResizeInto also
        // changes the depth of its source.
        if ((image.bitCount < 24 && !image.ConvertBitDepth(24, 0)) || !engine.Scale(image, destination))
        {
            // The caller's image was already created at the new size, so it is emptied instead of
            // being left with an unfinished picture. In place, the scratch image is simply
            // dropped.
            if (into)
                destination.Destroy();
            return false;
        }
        if (!into && !image.CopyFrom(scaled))
            return false;
    }

    // The fast modes arrive here without testing their Create calls, so validity is checked before
    // alpha and resolution are put back.
    if (!target.valid)
        return false;
    RestoreAlpha(target, alpha);
    target.dpiX = dpiX;
    target.dpiY = dpiY;
    return true;
}

// Log texts passed in by the caller, so that shared code reports failures under the name of the
// operation that was asked for.
struct QuickTexts
{
    const WCHAR* noPixels;
    const WCHAR* noMemory;
};

constexpr QuickTexts kResizeImageTexts = {
    u"ResizeImage::bufferSrc == NULL!",
    u"ResizeImage::Failed to allocate memory for storing filtered image!"};
constexpr QuickTexts kReturnNewTexts = {
    u"ResizeImageReturnNew::bufferSrc == NULL!",
    u"ResizeImageReturnNew::Failed to allocate memory for storing filtered image!"};

// The box-scaled 24-bit rows of a clear request, or null after logging why not.
std::unique_ptr<BYTE[]> BoxScaledRows(const NImage& image, int width, int height, const QuickTexts& texts)
{
    // BltImageFiltered relies on this test; BoxResize makes the same one earlier, before it
    // extracts the alpha.
    if (!image.pixels)
    {
        WriteNLogMessage(texts.noPixels);
        return nullptr;
    }
    std::unique_ptr<BYTE[]> rows = AllocateRows(width, height, 24);
    if (!rows)
    {
        WriteNLogMessage(texts.noMemory);
        return nullptr;
    }
    // Filled at every depth, though the entries matter just for palette pictures; the scaler reads
    // the source at its own depth and needs no 24-bit copy.
    BYTE palette[768];
    PaletteTriples(image, palette);
    ScaleBufferQuorrin(rows.get(), static_cast<UINT>(width), static_cast<UINT>(height), image.pixels,
                       static_cast<UINT>(image.width), static_cast<UINT>(image.height), image.bitCount,
                       palette);
    return rows;
}

// A clear request of ResizeImage or ResizeImageReturnNew; target may be the image itself.
bool BoxResize(NImage& image, NImage& target, int width, int height, const QuickTexts& texts)
{
    // Read first, because target may be this same image and CreateFromBits replaces it.
    const uint32_t dpiX = image.dpiX, dpiY = image.dpiY;
    if (!image.pixels)
    {
        WriteNLogMessage(texts.noPixels);
        return false;
    }
    NImage alpha;
    // The scaled rows have 24 bits and no alpha, so the channel is scaled on its own and put back
    // at the end.
    if (image.bitCount == 32 && image.ExtractChannel(4, alpha))
    {
        alpha.ResizeImage(width, height);
        alpha.ConvertToGray8();
    }
    const std::unique_ptr<BYTE[]> rows = BoxScaledRows(image, width, height, texts);
    // The rows already hold the whole result in their own buffer, so replacing the target is
    // possible even when it is the source.
    if (!rows || !target.CreateFromBits(width, height, 24, rows.get(), nullptr))
        return false;
    RestoreAlpha(target, alpha);
    target.dpiX = dpiX;
    target.dpiY = dpiY;
    return true;
}
} // namespace

bool NImage::Resize(int newWidth, int newHeight, int mode, bool keepAspect)
{
    return ResizeWithMode(*this, *this, newWidth, newHeight, mode, keepAspect);
}

// Passing the image itself as destination amounts to Resize, because ResizeWithMode compares the
// addresses.
bool NImage::ResizeInto(NImage& destination, int newWidth, int newHeight, int mode, bool keepAspect)
{
    return ResizeWithMode(*this, destination, newWidth, newHeight, mode, keepAspect);
}

bool NImage::ResizeImage(int newWidth, int newHeight)
{
    if (!valid)
        return false;
    // A side below 1 becomes 10 here, while Resize raises it to 1.
    newWidth = newWidth < 1 ? 10 : newWidth;
    newHeight = newHeight < 1 ? 10 : newHeight;
    if (newWidth == width && newHeight == height)
        return true;
    if (IsClearRequest(*this, newWidth, newHeight, kResizeImageThreshold))
        return BoxResize(*this, *this, newWidth, newHeight, kResizeImageTexts);

    // Small or mixed changes, such as 100 x 100 to 97 x 97, end here. GDI draws into a second
    // image, as this one is the source, and the result has 24 bits whatever the depth was.
    NImage stretched(newWidth, newHeight, 24, 0);
    if (!stretched.valid)
        return false;
    // COLORONCOLOR drops or repeats pixels without blending them.
    SetStretchBltMode(stretched.dc, COLORONCOLOR);
    StretchBlit(stretched.dc, 0, 0, newWidth, newHeight, SRCCOPY);
    return CopyFrom(stretched);
}

bool NImage::ResizeImageReturnNew(NImage& destination, int newWidth, int newHeight)
{
    if (!valid)
        return false;
    // Scaling onto itself is handed to ResizeImage, which has the lower threshold and stretches
    // small changes instead of reporting false.
    if (&destination == this)
        return ResizeImage(newWidth, newHeight);
    newWidth = newWidth < 1 ? 10 : newWidth;
    newHeight = newHeight < 1 ? 10 : newHeight;
    if (newWidth == width && newHeight == height)
        return destination.CopyFrom(*this);
    // With the threshold of 10, 100 x 100 to 93 x 93 is not scaled here, though ResizeImage would
    // box-scale it.
    if (IsClearRequest(*this, newWidth, newHeight, kQuickThreshold))
        return BoxResize(*this, destination, newWidth, newHeight, kReturnNewTexts);
    // Callers use the destination either way: an unscaled copy, reported as not scaled.
    destination.CopyFrom(*this);
    return false;
}

// Draws the picture, or for view 1 to 3 a single channel of it, at the given size without changing
// the image. Failures just draw nothing, as there is no result to return.
void NImage::BltImageFiltered(HDC target, int x, int y, int drawWidth, int drawHeight, int view) const
{
    if (!valid)
        return;
    drawWidth = std::max(drawWidth, 1);
    drawHeight = std::max(drawHeight, 1);
    const bool channelView = view >= 1 && view <= 3;
    if (IsClearRequest(*this, drawWidth, drawHeight, kQuickThreshold) &&
        static_cast<int64_t>(drawWidth) + drawHeight <= kFilteredDrawingMaxSides)
    {
        const QuickTexts texts = {u"BltImageFiltered::bufferSrc == NULL!",
                                  u"BltImageFiltered::Failed to allocate memory for storing filtered image!"};
        const std::unique_ptr<BYTE[]> rows = BoxScaledRows(*this, drawWidth, drawHeight, texts);
        if (!rows)
            return;
        // The channel is taken from the scaled rows, so it gets the same box filtering as the full
        // picture and is then drawn at its own size.
        if (channelView)
        {
            NImage scaled, channel;
            if (scaled.CreateFromBits(drawWidth, drawHeight, 24, rows.get(), nullptr) &&
                scaled.ExtractChannel(view, channel))
                channel.StretchBlit(target, x, y, drawWidth, drawHeight, SRCCOPY);
            return;
        }
        // Source and target sizes are equal, so the transfer is one to one and no stretch mode has
        // to be set.
        const BITMAPINFO info = Header(drawWidth, drawHeight, 24);
        StretchDIBits(target, x, y, drawWidth, drawHeight, 0, 0, drawWidth, drawHeight, rows.get(), &info,
                      DIB_RGB_COLORS, SRCCOPY);
        return;
    }
    // Sets the mode on the caller's device context, and this function does not restore the earlier
    // one.
    SetStretchBltMode(target, COLORONCOLOR);
    if (channelView)
    {
        // Here the channel is extracted at the original size and GDI does the scaling.
        NImage channel;
        if (ExtractChannel(view, channel))
            channel.StretchBlit(target, x, y, drawWidth, drawHeight, SRCCOPY);
        return;
    }
    StretchBlit(target, x, y, drawWidth, drawHeight, SRCCOPY);
}
