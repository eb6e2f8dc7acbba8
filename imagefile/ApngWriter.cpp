/*
 * Turns a series of pictures into the frame list that WriteApng codes as an animated PNG. Pages
 * are first saved as temporary still PNGs, either one by one through AddPage or all together in
 * SaveAnimationFrom. AssembleApng reads them back, brings them to one colour type, merges repeats
 * and, on request, reduces the colours. The unifying must come first, since the later steps
 * compare raw bytes and take palette and transparency from frame 0 for all frames. frameFiles and
 * frameDelays run in parallel: entry i of both belongs to the same page.
 */
#include "imagefile/ApngWriter.h"

#include "base/NLogMessage.h"
#include "base/ProgressOverlay.h"
#include "imagefile/ApngProgress.h"
#include "imagefile/NImageFilePNG.h"
#include "imagefile/StdioFile.h"
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WFormat.h"

#include <libexif/exif-data.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <unordered_map>

namespace
{

// For 8 bits a channel: 2 is RGB, 4 grey with alpha, 6 RGB with alpha. Grey (0) and palette (3)
// take one byte.
uint32_t BytesPerPixel(uint32_t colorType)
{
    switch (colorType)
    {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// Keeps the libpng handles outside the function that calls setjmp, so that they are still known
// after a jump; the destructor then frees them on success and failure alike. The file and the
// frame are only borrowed.
struct FrameFileRead
{
    FILE* file = nullptr;
    ApngSourceFrame* frame = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~FrameFileRead()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// Copies PLTE and tRNS into the frame. For grey and RGB the transparent colour is kept as in a
// tRNS chunk, two bytes a sample with the high byte first, so the 8-bit values lie at indexes 1, 3
// and 5. For a palette there is one alpha for each entry.
void CopyFrameFileColors(FrameFileRead& run)
{
    ApngSourceFrame& frame = *run.frame;
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(run.png, run.info, &entries, &count) && entries)
    {
        frame.paletteSize = std::min(count, 256);
        for (int i = 0; i < frame.paletteSize; ++i)
        {
            frame.palette[i][0] = entries[i].red;
            frame.palette[i][1] = entries[i].green;
            frame.palette[i][2] = entries[i].blue;
        }
    }
    png_bytep alphas = nullptr;
    int transparent = 0;
    png_color_16p colour = nullptr;
    if (!png_get_tRNS(run.png, run.info, &alphas, &transparent, &colour))
        return;
    if (frame.colorType == 0 && colour)
    {
        frame.transparency[0] = 0;
        frame.transparency[1] = BYTE(colour->gray);
        frame.transparencySize = 2;
    }
    else if (frame.colorType == 2 && colour)
    {
        const BYTE rgb[6] = {0, BYTE(colour->red), 0, BYTE(colour->green), 0, BYTE(colour->blue)};
        std::memcpy(frame.transparency, rgb, 6);
        frame.transparencySize = 6;
    }
    else if (frame.colorType == 3 && alphas)
    {
        frame.transparencySize = std::clamp(transparent, 0, 256);
        std::memcpy(frame.transparency, alphas, size_t(frame.transparencySize));
    }
}

// Reads the opened file into the frame with 8 bits a channel; 0 on success, 1 on failure. What was
// created is left in run for its destructor to free.
int RunFrameFileRead(FrameFileRead& run)
{
    run.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngWarningHandler);
    if (!run.png)
        return 1;
    run.info = png_create_info_struct(run.png);
    if (!run.info)
        return 1;
    // libpng's errors land here, also those raised by the png_error call below.
    if (setjmp(png_jmpbuf(run.png)))
        return 1;
    png_init_io(run.png, run.file);
    png_read_info(run.png, run.info);
    const int bitDepth = png_get_bit_depth(run.png, run.info);
    if (bitDepth < 8)
    {
        // Packing only spreads the indexes to one a byte and keeps the palette. Low-depth grey
        // must be scaled to 8 bits instead, which expanding does.
        if (png_get_color_type(run.png, run.info) == PNG_COLOR_TYPE_PALETTE)
            png_set_packing(run.png);
        else
            png_set_expand(run.png);
    }
    if (bitDepth == 16)
    {
        // Expanding compares the transparent colour at the full 16 bits and turns it into alpha
        // before the low bytes are dropped.
        png_set_expand(run.png);
        png_set_strip_16(run.png);
    }
    png_set_interlace_handling(run.png);
    png_read_update_info(run.png, run.info);
    const uint32_t colorType = png_get_color_type(run.png, run.info);
    const uint32_t channels = png_get_channels(run.png, run.info);
    // png_read_image writes through the row pointers without knowing their length, so channels,
    // size and row length must agree with the frame first.
    if (channels != BytesPerPixel(colorType) ||
        !run.frame->Init(png_get_image_width(run.png, run.info), png_get_image_height(run.png, run.info),
                         channels, colorType) ||
        png_get_rowbytes(run.png, run.info) != run.frame->RowBytes())
        png_error(run.png, "Frame cannot be held");
    CopyFrameFileColors(run);
    png_read_image(run.png, run.frame->rows.data());
    png_read_end(run.png, nullptr);
    return 0;
}

// Entry of a colour table: use count, red, green, blue, alpha.
struct ColorEntry
{
    uint32_t count = 0;
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
    BYTE alpha = 255;
    // The colour with its alpha but without the count, so equal keys mean interchangeable entries.
    uint32_t Key() const
    {
        return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(alpha) << 24;
    }
};

// Transparent entries first, then the most used, then by red, green and blue.
bool ColorOrder(const ColorEntry& a, const ColorEntry& b)
{
    // Entries that are not opaque go to the front because a tRNS lists alphas from index 0 on:
    // with them first it can stop early, and the opaque rest needs no alpha.
    if (a.alpha != b.alpha)
        return a.alpha < b.alpha;
    if (a.count != b.count)
        return a.count > b.count;
    if (a.red != b.red)
        return a.red < b.red;
    if (a.green != b.green)
        return a.green < b.green;
    return a.blue < b.blue;
}

uint64_t Gcd(uint64_t a, uint64_t b)
{
    return std::gcd(a, b);
}

// The palette entry as the frames use it: entries beyond the palette read as grey i, opaque.
ColorEntry PaletteEntry(const ApngSourceFrame& frame, int i)
{
    ColorEntry entry;
    if (i < frame.paletteSize)
    {
        entry.red = frame.palette[i][0];
        entry.green = frame.palette[i][1];
        entry.blue = frame.palette[i][2];
    }
    else
        entry.red = entry.green = entry.blue = BYTE(i);
    // A tRNS may be shorter than the palette; entries it does not reach are opaque.
    entry.alpha = i < frame.transparencySize ? frame.transparency[i] : 255;
    return entry;
}

// Counts how many pixels of all frames use each index. It reads pixels as indexes, so it is meant
// for colour type 3.
std::array<uint32_t, 256> CountIndexUse(const std::vector<ApngSourceFrame>& frames)
{
    std::array<uint32_t, 256> use{};
    for (const ApngSourceFrame& frame : frames)
    {
        for (BYTE index : frame.pixels)
        {
            // The count stops at its maximum, as wrapping round to 0 would make a much used entry
            // look unused.
            if (use[index] < UINT32_MAX)
                ++use[index];
        }
    }
    return use;
}

bool SameColors(const ApngSourceFrame& a, const ApngSourceFrame& b)
{
    // The sizes are compared first, so both sides have the same number of meaningful bytes when
    // the contents are compared.
    return a.paletteSize == b.paletteSize && a.transparencySize == b.transparencySize &&
           std::memcmp(a.palette, b.palette, size_t(std::clamp(a.paletteSize, 0, 256)) * 3) == 0 &&
           std::memcmp(a.transparency, b.transparency, size_t(std::clamp(a.transparencySize, 0, 256))) == 0;
}

bool HasTransparentRgb(const ApngSourceFrame& frame, const BYTE* p)
{
    return frame.transparencySize >= 6 && p[0] == frame.transparency[1] && p[1] == frame.transparency[3] &&
           p[2] == frame.transparency[5];
}

bool HasTransparentGrey(const ApngSourceFrame& frame, BYTE grey)
{
    return frame.transparencySize >= 2 && grey == frame.transparency[1];
}

// With the number 0, GetTempFileNameW picks a unique name and also creates an empty file for it.
// The caller therefore has a file to delete even if nothing is written to it. An empty text means
// failure.
NString TemporaryFrameName()
{
    WCHAR folder[MAX_PATH + 1] = {};
    WCHAR name[MAX_PATH + 16] = {};
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, u"orv", 0, name) == 0)
        return NString();
    return NString(name);
}

// Shows the path and, below it, the text with the two counts. The messages are dispatched after
// the text is set, which gives the window a chance to paint it. Without an overlay nothing
// happens, not even the dispatch.
void ShowFrameProgress(ProgressOverlay* overlay, const WCHAR* key, const WCHAR* path, int first, int second)
{
    if (!overlay)
        return;
    const NString count = FormatLanguageCount(u"Dlg_CreateAnimation", key, first, second);
    const std::u16string text =
        U16Format(u"%s:\r\n%s", path ? path : u"",
                  static_cast<const WCHAR*>(count) ? static_cast<const WCHAR*>(count) : u"");
    SetProgressOverlayText(overlay, text.c_str());
    DispatchWaitingMessages(kMessagesBetweenFrames);
}

void DeleteFrameFiles(std::vector<NString>& files)
{
    for (const NString& file : files)
    {
        if (!file.IsEmpty())
            DeleteFileW(file);
    }
    files.clear();
}
} // namespace

ApngSourceFrame::ApngSourceFrame()
{
    std::memset(palette, 255, sizeof palette);
    std::memset(transparency, 255, sizeof transparency);
}

// Frees the old buffers before anything else, so the frame never holds two pictures at once. After
// a failure it has no pixels, although the size fields are already the new ones.
bool ApngSourceFrame::Init(uint32_t frameWidth, uint32_t frameHeight, uint32_t frameBytesPerPixel,
                           uint32_t frameColorType)
{
    width = frameWidth;
    height = frameHeight;
    bytesPerPixel = frameBytesPerPixel;
    colorType = frameColorType;
    std::vector<BYTE>().swap(pixels);
    std::vector<BYTE*>().swap(rows);
    if (width == 0 || height == 0 || bytesPerPixel == 0 || bytesPerPixel > 4 ||
        uint64_t(width) * height > kMaxDecodedPixels)
        return false;
    try
    {
        pixels.assign(size_t(width) * height * bytesPerPixel, 0);
        rows.resize(height);
    }
    catch (const std::bad_alloc&)
    {
        std::vector<BYTE>().swap(pixels);
        std::vector<BYTE*>().swap(rows);
        return false;
    }
    for (uint32_t i = 0; i < height; ++i)
        rows[i] = pixels.data() + size_t(i) * RowBytes();
    return true;
}

// Expresses a delay as the fraction an fcTL stores, whose two parts have 16 bits each. A delay of
// 0 becomes 1/20 of a second.
void ApngDelayFromMilliseconds(uint32_t milliseconds, uint32_t& numerator, uint32_t& denominator)
{
    if (milliseconds == 0)
    {
        numerator = 1;
        denominator = 20;
        return;
    }
    numerator = milliseconds;
    denominator = 1000;
    // Adding 0/1 changes nothing in value but brings the fraction into range: 70000/1000 becomes
    // 70/1.
    if (numerator > 0xFFFF)
        AddApngDelays(numerator, denominator, 0, 1);
}

// Adds the second fraction to the first and keeps both parts within 16 bits. 1/20 + 1/10 gives
// 30/200 and, reduced, 3/20. With equal denominators the sum is left unreduced while it fits:
// 50/1000 + 50/1000 stays 100/1000.
void AddApngDelays(uint32_t& numerator, uint32_t& denominator, uint32_t addedNumerator,
                   uint32_t addedDenominator)
{
    uint64_t n;
    uint64_t d;
    if (denominator == addedDenominator)
    {
        n = uint64_t(numerator) + addedNumerator;
        d = denominator;
    }
    else
    {
        // 64-bit products, since two 32-bit factors could overflow 32 bits.
        n = uint64_t(numerator) * addedDenominator + uint64_t(denominator) * addedNumerator;
        d = uint64_t(denominator) * addedDenominator;
    }
    // Keeps the divisions below defined when a denominator is 0.
    if (d == 0)
        d = 1;
    if (denominator != addedDenominator || n > 0xFFFF)
    {
        const uint64_t divisor = Gcd(n, d);
        if (divisor > 1)
        {
            n /= divisor;
            d /= divisor;
        }
    }
    if (n <= 0xFFFF && d <= 0xFFFF)
    {
        numerator = static_cast<uint32_t>(n);
        denominator = static_cast<uint32_t>(d);
        return;
    }
    // The sum in thousandths of a second, then coarser units until the count fits.
    const uint64_t units[4] = {1000, 100, 10, 1};
    for (uint64_t unit : units)
    {
        // Rounds to the nearest count. 65537/1000 cannot be reduced: in thousandths the count
        // 65537 is too large, in hundredths it is 6554, and 6554/100 reduces to 3277/50. The last
        // unit is taken in any case, with the count capped at 65535 seconds.
        const uint64_t count = (n * unit + d / 2) / d;
        if (count <= 0xFFFF || unit == 1)
        {
            // The lower bound of 1 keeps a very short sum from becoming no delay at all.
            uint64_t c = std::clamp<uint64_t>(count, 1, 0xFFFF);
            uint64_t u = unit;
            const uint64_t g = Gcd(c, u);
            numerator = static_cast<uint32_t>(c / g);
            denominator = static_cast<uint32_t>(u / g);
            return;
        }
    }
}

int ReadApngFrameFile(const WCHAR* path, ApngSourceFrame& frame)
{
    if (!path || !*path)
        return 1;
    StdioFile file = OpenStdioFile(path);
    if (!file)
        return 1;
    // Declared after the file, so the libpng handles are released before the file closes.
    FrameFileRead run{};
    run.file = file.get();
    run.frame = &frame;
    return RunFrameFileRead(run);
}

// Finds the type to which every frame can be brought without losing colours. Outside palettes the
// types work as bits, 2 for colour and 4 for alpha: 0 and 4 give 4, 2 and 4 give 6. A palette
// mixes with nothing else, so 3 beside another type gives 6, and so do frames whose palette or
// transparency differs from the first one's.
uint32_t ApngCommonColorType(const std::vector<ApngSourceFrame>& frames)
{
    if (frames.empty())
        return 0;
    const ApngSourceFrame& first = frames[0];
    uint32_t common = first.colorType;
    for (size_t i = 1; i < frames.size(); ++i)
    {
        const ApngSourceFrame& frame = frames[i];
        if (!SameColors(frame, first))
            common = 6;
        else if (frame.colorType != 3)
            common = common == 3 ? 6 : (common | frame.colorType);
        else if (common != 3)
            common = 6;
    }
    return common;
}

// Rewrites the frame's pixels in a richer colour type. False means only that the memory was
// missing, and the frame is then unchanged.
bool ConvertApngFrame(ApngSourceFrame& frame, uint32_t colorType)
{
    const uint32_t from = frame.colorType;
    // The pairs cover each step that ApngCommonColorType can ask for. Any other pair leaves the
    // frame as it is and counts as success.
    const bool known = (from == 0 && (colorType == 6 || colorType == 4 || colorType == 2)) ||
                       ((from == 2 || from == 3 || from == 4) && colorType == 6);
    if (!known)
        return true;
    // Built beside the original, because the converted pixels need more bytes than the source and
    // could not be written in place from the front.
    ApngSourceFrame converted;
    if (!converted.Init(frame.width, frame.height, BytesPerPixel(colorType), colorType))
        return false;
    const size_t count = size_t(frame.width) * frame.height;
    const BYTE* in = frame.pixels.data();
    BYTE* out = converted.pixels.data();
    for (size_t i = 0; i < count; ++i)
    {
        switch (from)
        {
        case 0:
        {
            const BYTE grey = in[i];
            const BYTE alpha = HasTransparentGrey(frame, grey) ? 0 : 255;
            if (colorType == 2)
                out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = grey;
            else if (colorType == 4)
            {
                out[2 * i] = grey;
                out[2 * i + 1] = alpha;
            }
            else
            {
                out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = grey;
                out[4 * i + 3] = alpha;
            }
            break;
        }
        case 2:
            std::memcpy(out + 4 * i, in + 3 * i, 3);
            out[4 * i + 3] = HasTransparentRgb(frame, in + 3 * i) ? 0 : 255;
            break;
        case 3:
        {
            const ColorEntry entry = PaletteEntry(frame, in[i]);
            out[4 * i] = entry.red;
            out[4 * i + 1] = entry.green;
            out[4 * i + 2] = entry.blue;
            out[4 * i + 3] = entry.alpha;
            break;
        }
        default: // 4
            out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = in[2 * i];
            out[4 * i + 3] = in[2 * i + 1];
            break;
        }
    }
    // The moved vector keeps its buffer, so the row pointers built for converted are right for
    // frame too.
    frame.pixels = std::move(converted.pixels);
    frame.rows = std::move(converted.rows);
    // The transparent grey of a grey frame becomes the same transparent RGB colour; frames with
    // alpha carry their transparency in the pixels, so their palette and tRNS are gone.
    if (colorType == 2 && frame.transparencySize >= 2)
    {
        const BYTE grey = frame.transparency[1];
        const BYTE rgb[6] = {0, grey, 0, grey, 0, grey};
        std::memcpy(frame.transparency, rgb, 6);
        frame.transparencySize = 6;
    }
    else if (colorType != 2)
    {
        frame.paletteSize = 0;
        frame.transparencySize = 0;
    }
    frame.colorType = colorType;
    frame.bytesPerPixel = BytesPerPixel(colorType);
    return true;
}

// The colour of a fully transparent pixel cannot be seen. Setting it to 0 lets frames that look
// the same compare as equal and leaves more uniform data to compress.
void ClearHiddenApngColors(std::vector<ApngSourceFrame>& frames)
{
    for (ApngSourceFrame& frame : frames)
    {
        if (frame.colorType != 4 && frame.colorType != 6)
            continue;
        const uint32_t bpp = frame.bytesPerPixel;
        for (size_t i = 0; i + bpp <= frame.pixels.size(); i += bpp)
        {
            // Alpha is the last byte of the pixel: 9, 8, 7, 0 becomes 0, 0, 0, 0, while 9, 8, 7, 1
            // stays.
            if (frame.pixels[i + bpp - 1] == 0)
                std::memset(&frame.pixels[i], 0, bpp - 1);
        }
    }
}

// Joins runs of equal neighbours into one frame that is shown for their total time. Equal frames
// with another one between them stay apart. The list never becomes empty.
void MergeRepeatedApngFrames(std::vector<ApngSourceFrame>& frames)
{
    if (frames.size() < 2)
        return;
    std::vector<ApngSourceFrame> kept;
    kept.push_back(std::move(frames[0]));
    for (size_t i = 1; i < frames.size(); ++i)
    {
        ApngSourceFrame& previous = kept.back();
        ApngSourceFrame& frame = frames[i];
        // Comparing bytes is enough because AssembleApng has already given all frames one size,
        // one colour type and the same colours.
        if (frame.pixels == previous.pixels)
        {
            // The sum goes into the later frame, which then replaces the kept one. Three equal
            // frames of 50/1000 thus end as one of 150/1000.
            AddApngDelays(frame.delayNumerator, frame.delayDenominator, previous.delayNumerator,
                          previous.delayDenominator);
            // Frame 0's fields describe every frame: a merged first frame hands them on.
            if (kept.size() == 1)
            {
                frame.paletteSize = previous.paletteSize;
                frame.transparencySize = previous.transparencySize;
                std::memcpy(frame.palette, previous.palette, sizeof frame.palette);
                std::memcpy(frame.transparency, previous.transparency, sizeof frame.transparency);
            }
            kept.back() = std::move(frame);
        }
        else
            kept.push_back(std::move(frame));
    }
    frames = std::move(kept);
}

// Counts the distinct colours of all frames together. More than 256 leave the frames as RGB; more
// than 128 that are all grey become 8-bit grey; otherwise a shared palette is built. The result is
// described in the first frame's palette and transparency only.
void ReduceApngRgb(std::vector<ApngSourceFrame>& frames)
{
    if (frames.empty() || frames[0].colorType != 2)
        return;
    ApngSourceFrame& first = frames[0];
    const bool hasTrns = first.transparencySize >= 6;
    const BYTE trns[3] = {first.transparency[1], first.transparency[3], first.transparency[5]};
    std::vector<ColorEntry> table(257);
    for (int i = 0; i < 257; ++i)
        table[i].red = table[i].green = table[i].blue = BYTE(i);
    std::unordered_map<uint32_t, int> indexOf;
    int colors = 0;
    bool transparentSeen = false;
    bool allGrey = true;
    bool greyUsed[256] = {};
    for (const ApngSourceFrame& frame : frames)
    {
        const BYTE* p = frame.pixels.data();
        const size_t count = frame.pixels.size() / 3;
        // The value 257 stands for too many colours and ends the scan for this frame and the ones
        // after it.
        for (size_t i = 0; i < count && colors <= 256; ++i, p += 3)
        {
            BYTE alpha = 255;
            if (hasTrns && p[0] == trns[0] && p[1] == trns[1] && p[2] == trns[2])
            {
                // The colour of a transparent pixel is not seen, so it neither occupies a grey
                // value nor rules out grey.
                alpha = 0;
                transparentSeen = true;
            }
            else if (p[0] == p[1] && p[1] == p[2])
                greyUsed[p[0]] = true;
            else
                allGrey = false;
            ColorEntry entry;
            entry.red = p[0];
            entry.green = p[1];
            entry.blue = p[2];
            entry.alpha = alpha;
            auto found = indexOf.find(entry.Key());
            if (found != indexOf.end())
                ++table[found->second].count;
            else if (colors < 256)
            {
                entry.count = 1;
                table[colors] = entry;
                indexOf.emplace(entry.Key(), colors);
                ++colors;
            }
            else
                colors = 257;
        }
    }
    if (colors > 256)
        return;

    if (allGrey && colors > 128)
    {
        // Looks for the lowest grey that no visible pixel has; -1 means that all 256 are taken.
        int transparentGrey = -1;
        for (int g = 0; g < 256 && transparentGrey < 0; ++g)
        {
            if (!greyUsed[g])
                transparentGrey = g;
        }
        // Transparent pixels need a free grey value to stand for them.
        if (transparentSeen && transparentGrey < 0)
            return;
        for (ApngSourceFrame& frame : frames)
        {
            const size_t count = frame.pixels.size() / 3;
            const BYTE* in = frame.pixels.data();
            // Works in place: each step reads three bytes and writes one, so the output never
            // overtakes the input.
            BYTE* out = frame.pixels.data();
            for (size_t i = 0; i < count; ++i, in += 3)
            {
                const bool hidden = hasTrns && in[0] == trns[0] && in[1] == trns[1] && in[2] == trns[2];
                out[i] = hidden ? BYTE(transparentGrey) : in[0];
            }
            frame.pixels.resize(count);
            // A row is now width bytes long, so the pointers of the three-byte layout no longer
            // fit.
            for (uint32_t r = 0; r < frame.height; ++r)
                frame.rows[r] = frame.pixels.data() + size_t(r) * frame.width;
        }
        first.colorType = 0;
        first.bytesPerPixel = 1;
        // A free grey is declared transparent even when no pixel needed it.
        // AddApngTransparentColor then finds the work done.
        if (transparentGrey >= 0)
        {
            first.transparency[0] = 0;
            first.transparency[1] = BYTE(transparentGrey);
            first.transparencySize = 2;
        }
        else
            first.transparencySize = 0;
        for (ApngSourceFrame& frame : frames)
        {
            frame.colorType = 0;
            frame.bytesPerPixel = 1;
        }
        return;
    }

    // A free slot is given to a transparent entry that no pixel uses. Its colour is the grey the
    // table was filled with at the start: with 10 colours it is entry 10, grey 10 with alpha 0.
    // The alpha keeps its key apart from an opaque grey 10.
    if (!transparentSeen && colors < 256)
    {
        table[colors].alpha = 0;
        table[colors].count = 0;
        ++colors;
    }
    std::vector<ColorEntry> sorted(table.begin(), table.begin() + colors);
    std::sort(sorted.begin(), sorted.end(), ColorOrder);
    std::unordered_map<uint32_t, BYTE> newIndex;
    for (int i = colors - 1; i >= 0; --i)
        newIndex[sorted[i].Key()] = BYTE(i);
    for (ApngSourceFrame& frame : frames)
    {
        const size_t count = frame.pixels.size() / 3;
        const BYTE* in = frame.pixels.data();
        BYTE* out = frame.pixels.data();
        uint32_t lastKey = 0xFFFFFFFFu;
        BYTE lastIndex = 0;
        for (size_t i = 0; i < count; ++i, in += 3)
        {
            ColorEntry entry;
            entry.red = in[0];
            entry.green = in[1];
            entry.blue = in[2];
            entry.alpha = hasTrns && in[0] == trns[0] && in[1] == trns[1] && in[2] == trns[2] ? 0 : 255;
            const uint32_t key = entry.Key();
            if (key != lastKey)
            {
                lastKey = key;
                lastIndex = newIndex[key];
            }
            out[i] = lastIndex;
        }
        frame.pixels.resize(count);
        for (uint32_t r = 0; r < frame.height; ++r)
            frame.rows[r] = frame.pixels.data() + size_t(r) * frame.width;
        frame.colorType = 3;
        frame.bytesPerPixel = 1;
    }
    first.paletteSize = colors;
    first.transparencySize = 0;
    for (int i = 0; i < colors; ++i)
    {
        first.palette[i][0] = sorted[i].red;
        first.palette[i][1] = sorted[i].green;
        first.palette[i][2] = sorted[i].blue;
        first.transparency[i] = sorted[i].alpha;
        // At most one entry is transparent and it sorts to index 0, so the size ends as 1, or as 0
        // when 256 opaque colours left no room.
        if (sorted[i].alpha != 255)
            first.transparencySize = i + 1;
    }
}

// Turns palette frames into 8-bit grey, provided each entry in use is either fully transparent or
// an opaque grey. Entries no pixel uses are ignored. On an early return the frames are still
// unchanged, as pixels are rewritten only after all the checks.
void ReduceApngPaletteToGrey(std::vector<ApngSourceFrame>& frames)
{
    if (frames.empty() || frames[0].colorType != 3)
        return;
    ApngSourceFrame& first = frames[0];
    const std::array<uint32_t, 256> use = CountIndexUse(frames);
    bool greyUsed[256] = {};
    bool transparentUsed = false;
    for (int i = 0; i < 256; ++i)
    {
        if (!use[i])
            continue;
        const ColorEntry entry = PaletteEntry(first, i);
        if (entry.alpha == 0)
        {
            transparentUsed = true;
            continue;
        }
        // One coloured or partly transparent entry in use is enough to keep the palette, since
        // grey with a tRNS can express neither.
        if (entry.alpha != 255 || entry.red != entry.green || entry.green != entry.blue)
            return;
        greyUsed[entry.green] = true;
    }
    int transparentGrey = -1;
    for (int g = 0; g < 256 && transparentGrey < 0; ++g)
    {
        if (!greyUsed[g])
            transparentGrey = g;
    }
    // Transparent pixels need a grey of their own; borrowing one in use would make visible pixels
    // vanish.
    if (transparentUsed && transparentGrey < 0)
        return;
    BYTE map[256];
    for (int i = 0; i < 256; ++i)
    {
        const ColorEntry entry = PaletteEntry(first, i);
        // An opaque entry with the colour 90, 90, 90 maps to 90, a transparent one to the free
        // grey. The 0 is reached only for entries that no pixel uses, because the return above has
        // dealt with the others.
        map[i] = entry.alpha != 0 ? entry.green : BYTE(transparentGrey < 0 ? 0 : transparentGrey);
    }
    for (ApngSourceFrame& frame : frames)
    {
        for (BYTE& pixel : frame.pixels)
            pixel = map[pixel];
        frame.colorType = 0;
        frame.bytesPerPixel = 1;
    }
    first.paletteSize = 0;
    first.transparencySize = 0;
    // As in ReduceApngRgb, the free grey becomes the transparent colour whether or not a pixel
    // uses it.
    if (transparentGrey >= 0)
    {
        first.transparency[0] = 0;
        first.transparency[1] = BYTE(transparentGrey);
        first.transparencySize = 2;
    }
}

// Reorders the shared palette by ColorOrder, folds entries of the same colour and alpha into one
// position and cuts off the unused end. All frames are mapped to the new indexes, but only the
// first one carries the palette.
void OptimizeApngPalette(std::vector<ApngSourceFrame>& frames)
{
    if (frames.empty() || frames[0].colorType != 3)
        return;
    ApngSourceFrame& first = frames[0];
    const std::array<uint32_t, 256> use = CountIndexUse(frames);
    ColorEntry table[256];
    bool transparentUsed = false;
    for (int i = 0; i < 256; ++i)
    {
        table[i] = PaletteEntry(first, i);
        table[i].count = use[i];
        if (use[i] && table[i].alpha == 0)
            transparentUsed = true;
    }
    // Unused entries are opaque, but for one transparent colour when the frames have none.
    bool transparentGiven = transparentUsed;
    for (int i = 0; i < 256; ++i)
    {
        if (use[i])
            continue;
        table[i].alpha = transparentGiven ? 255 : 0;
        transparentGiven = true;
    }
    ColorEntry sorted[256];
    std::copy(table, table + 256, sorted);
    std::stable_sort(sorted, sorted + 256, ColorOrder);
    std::unordered_map<uint32_t, BYTE> firstPosition;
    // Going downwards leaves the lowest position in the map when several entries are equal. If old
    // entries 3 and 9 hold the same colour, the pixels of both end at the same index.
    for (int i = 255; i >= 0; --i)
        firstPosition[sorted[i].Key()] = BYTE(i);
    BYTE map[256];
    for (int i = 0; i < 256; ++i)
        map[i] = firstPosition[table[i].Key()];
    for (ApngSourceFrame& frame : frames)
    {
        for (BYTE& pixel : frame.pixels)
            pixel = map[pixel];
    }
    int lastUsed = -1;
    int lastTranslucent = -1;
    for (int i = 0; i < 256; ++i)
    {
        first.palette[i][0] = sorted[i].red;
        first.palette[i][1] = sorted[i].green;
        first.palette[i][2] = sorted[i].blue;
        first.transparency[i] = sorted[i].alpha;
        // Unused opaque entries have the count 0 and sort behind all those in use, so cutting
        // after the last used one loses no colour that a pixel needs.
        if (sorted[i].count)
            lastUsed = i;
        if (sorted[i].alpha != 255)
            lastTranslucent = i;
    }
    first.paletteSize = lastUsed + 1;
    // A tRNS longer than the palette would make the file invalid.
    first.transparencySize = std::min(lastTranslucent + 1, first.paletteSize);
}

// Picks a grey or RGB value that no pixel of any frame has and names it in the first frame's tRNS.
// If there is none the frames stay without a transparent colour. Frames that already have one are
// left alone.
void AddApngTransparentColor(std::vector<ApngSourceFrame>& frames)
{
    if (frames.empty() || frames[0].transparencySize != 0)
        return;
    ApngSourceFrame& first = frames[0];
    if (first.colorType == 2)
    {
        // Only colours whose three channels are multiples of 16 are tried, which gives 16 x 16 x
        // 16 = 4096 flags instead of one for each RGB colour.
        std::vector<bool> used(4096, false);
        for (const ApngSourceFrame& frame : frames)
        {
            const BYTE* p = frame.pixels.data();
            for (size_t i = 0; i + 3 <= frame.pixels.size(); i += 3)
            {
                // The combined bits are a multiple of 16 only if each of the three bytes is.
                if ((p[i] | p[i + 1] | p[i + 2]) % 16 == 0)
                    used[(p[i] / 16) * 256 + (p[i + 1] / 16) * 16 + p[i + 2] / 16] = true;
            }
        }
        for (int x = 0; x < 4096; ++x)
        {
            if (used[x])
                continue;
            // Undoes the index: 16, 32, 48 is stored at 1 * 256 + 2 * 16 + 3 = 291, and 291 gives
            // back 16, 32 and 48. The zeros are the high bytes of the samples.
            const BYTE rgb[6] = {0, BYTE((x / 256) * 16), 0, BYTE(((x / 16) % 16) * 16),
                                 0, BYTE((x % 16) * 16)};
            std::memcpy(first.transparency, rgb, 6);
            first.transparencySize = 6;
            return;
        }
    }
    else if (first.colorType == 0)
    {
        bool used[256] = {};
        for (const ApngSourceFrame& frame : frames)
        {
            for (BYTE grey : frame.pixels)
                used[grey] = true;
        }
        for (int g = 0; g < 256; ++g)
        {
            if (!used[g])
            {
                first.transparency[0] = 0;
                first.transparency[1] = BYTE(g);
                first.transparencySize = 2;
                return;
            }
        }
    }
}

// Lowers the number of compression passes for large pictures. The division drops the remainder, so
// the steps lie at 11 and 21 million pixels: 4000 x 3000 gives 10, 5500 x 4000 gives 5, and 2000 x
// 1000 keeps the requested number.
int ApngIterations(uint32_t width, uint32_t height, int requested)
{
    const uint64_t megapixels = uint64_t(width) * height / 1000000;
    if (megapixels > 20)
        return 5;
    if (megapixels > 10)
        return 10;
    return requested;
}

// Opens a series: the path is only remembered here, and the output is written by EndMultiPage.
NImageFileResult NImageFilePNG::BeginMultiPage(const WCHAR* path, NImage*)
{
    frameFiles.clear();
    frameDelays.clear();
    outputPath = path;
    return kImageFileNoError;
}

// Saves the page at once as a temporary PNG, so the caller need not keep the picture until the
// end.
NImageFileResult NImageFilePNG::AddPage(NImage* pageImage)
{
    const NString name = TemporaryFrameName();
    if (name.IsEmpty())
        return kImageFileFailedOpenWrite;
    // A writer of its own does the saving, apart from the object that collects the series.
    NImageFilePNG writer;
    const NImageFileResult result = writer.Save(name, pageImage, nullptr);
    if (result == kImageFileNoError)
    {
        frameFiles.push_back(name);
        // Added only together with the file name, which keeps both lists in step for AssembleApng.
        frameDelays.push_back(writeFrameDelay);
    }
    else
        DeleteFileW(name); // the empty file the name was reserved with
    return result;
}

// Builds the animation from the collected pages with compression method 1, up to 15 passes and
// colour reduction. The temporary files are deleted and the series is emptied even if the assembly
// fails.
NImageFileResult NImageFilePNG::EndMultiPage()
{
    const NImageFileResult result = AssembleApng(frameFiles, outputPath, 1, 15, true, writeProgress, nullptr);
    DeleteFrameFiles(frameFiles);
    frameDelays.clear();
    outputPath.Empty();
    return result;
}

// Writes all pages of another image file as one animation. A page that cannot be copied, named or
// saved is left out and the rest goes on; only when no page is left does AssembleApng report a
// failure for the empty list.
NImageFileResult NImageFilePNG::SaveAnimationFrom(const WCHAR* path, NImageFile* source,
                                                  ProgressOverlay* overlay, bool zopfli, bool optimizeColors,
                                                  bool removeExif, bool removeGps)
{
    frameDelays.clear();
    frameFiles.clear();
    if (!source)
        return kImageFileFormatInvalid;
    const NImage& stacked = source->image;
    const uint32_t pages = source->GetPageCount();
    // The EXIF block the frame saves would leave in the source, made on a copy.
    NImageMetadata written;
    bool firstFrame = true;
    for (uint32_t i = 0; i < pages; ++i)
    {
        ShowFrameProgress(overlay, u"Frame1", path, int(i + 1), int(pages));
        BYTE palette[768] = {};
        const bool indexed = stacked.bitCount <= 8;
        if (indexed)
        {
            // The number of palette entries follows from the bit depth: 4 bits give 16, 8 bits
            // give 256.
            const int entries = 1 << stacked.bitCount;
            for (int k = 0; k < entries && k < 256; ++k)
            {
                palette[3 * k] = stacked.palette[k].rgbtRed;
                palette[3 * k + 1] = stacked.palette[k].rgbtGreen;
                palette[3 * k + 2] = stacked.palette[k].rgbtBlue;
            }
        }
        NImage frame;
        if (!stacked.valid ||
            !frame.Create(stacked.width, stacked.height, stacked.bitCount, 0, indexed ? palette : nullptr))
            continue;
        // The pages lie in one tall bitmap with the first at the bottom: with 3 pages of 100 rows,
        // page 0 is taken from row 200 and page 2 from row 0.
        StretchBlt(frame.dc, 0, 0, stacked.width, stacked.height, stacked.dc, 0,
                   int(pages - 1 - i) * stacked.height, stacked.width, stacked.height, SRCCOPY);
        if (stacked.hasTransparency)
        {
            frame.hasTransparency = 1;
            frame.transparentIndex = stacked.transparentIndex;
        }
        const NString name = TemporaryFrameName();
        if (name.IsEmpty())
            continue;
        NImageFilePNG writer;
        // The frame files are saved with an empty set; the metadata for the animation travels in
        // written instead.
        NImageMetadata none;
        if (writer.Save(name, &frame, &none) != kImageFileNoError)
        {
            DeleteFileW(name);
            continue;
        }
        // The first page that was really saved counts, which need not be page 0.
        if (firstFrame)
        {
            const std::vector<BYTE> exif = BuildPngExif(source->metadata, frame);
            if (!exif.empty())
                written.exif.LoadFromBytes(exif.data(), static_cast<unsigned>(exif.size()));
            firstFrame = false;
        }
        // GIF counts its delays in hundredths of a second, while AssembleApng expects
        // milliseconds: 7 becomes 70, and 6554 or more is capped at 65535 to fit 16 bits.
        const uint16_t delay = source->GetFrameDelay(i);
        frameDelays.push_back(source->GetFileType() == kFileTypeGIF ? uint16_t(std::min(delay * 10, 0xFFFF))
                                                                    : delay);
        frameFiles.push_back(name);
    }
    if (removeGps && written.exif.present && written.exif.data)
    {
        for (int tag = 0; tag <= 30; ++tag)
            written.exif.RemoveTag(EXIF_IFD_GPS, tag);
    }
    // Drops the whole block, whatever the GPS step has left of it. XMP and the comment are carried
    // over either way.
    if (removeExif)
        written.exif.Clear();
    written.xmp = source->metadata.xmp;
    written.comment = source->metadata.comment;
    const NImageFileResult result =
        AssembleApng(frameFiles, path, zopfli ? 2 : 1, 15, optimizeColors, overlay, &written);
    DeleteFrameFiles(frameFiles);
    frameDelays.clear();
    return result;
}

// Loads the frame files, unifies and reduces them and passes them to WriteApng. All frames are in
// memory at the same time. One unreadable file or one of another size ends the assembly before any
// output is written.
NImageFileResult NImageFilePNG::AssembleApng(const std::vector<NString>& files, const WCHAR* output,
                                             int compressionMethod, int iterations, bool optimizeColors,
                                             ProgressOverlay* overlay, const NImageMetadata* meta)
{
    if (files.empty())
        return kImageFileImageDecodeFailed;
    std::vector<ApngSourceFrame> frames(files.size());
    for (size_t i = 0; i < files.size(); ++i)
    {
        ApngSourceFrame& frame = frames[i];
        if (ReadApngFrameFile(files[i], frame) != 0)
        {
            WriteNLogMessage(u"Failed load %s", static_cast<const WCHAR*>(files[i]));
            return kImageFileImageDecodeFailed;
        }
        // A missing delay counts as 0, which becomes 1/20 of a second.
        ApngDelayFromMilliseconds(i < frameDelays.size() ? frameDelays[i] : 0, frame.delayNumerator,
                                  frame.delayDenominator);
        // Measured against the first file; for i = 0 the frame is compared with itself and passes.
        if (frame.width != frames[0].width || frame.height != frames[0].height)
        {
            WriteNLogMessage(u"Error: all frames are expected to be %dx%d    \n\n%s is %dx%d    \n ",
                             int(frames[0].width), int(frames[0].height), static_cast<const WCHAR*>(files[i]),
                             int(frame.width), int(frame.height));
            return kImageFileImageDecodeFailed;
        }
    }
    const uint32_t common = ApngCommonColorType(frames);
    for (ApngSourceFrame& frame : frames)
    {
        if (frame.colorType != common && !ConvertApngFrame(frame, common))
            return kImageFileImageEncodeFailed;
    }
    // Clearing comes before merging, so that frames differing only in unseen colours count as
    // repeats.
    ClearHiddenApngColors(frames);
    MergeRepeatedApngFrames(frames);
    if (optimizeColors)
    {
        if (frames[0].colorType == 2)
            ReduceApngRgb(frames);
        else if (frames[0].colorType == 3)
            ReduceApngPaletteToGrey(frames);
    }
    // The type is looked at again because the step above may have changed it: RGB can have become
    // palette or grey by now. Frames with an alpha channel take neither branch, as their pixels
    // can already be transparent.
    if (frames[0].colorType == 3 && optimizeColors)
        OptimizeApngPalette(frames);
    else if (frames[0].colorType == 0 || frames[0].colorType == 2)
        AddApngTransparentColor(frames);
    const int passes = ApngIterations(frames[0].width, frames[0].height, iterations);
    return WriteApng(output, frames, compressionMethod, passes, overlay, meta);
}
