/*
 * Moves pixels and colour tables between DIBs laid out in the caller's memory and the bitmaps
 * behind GDI handles. A transfer first turns the caller's header into a checked description with a
 * positive height, a row stride and a colour count, and works from that. Pixels are then converted
 * row by row between two pixel formats, while stretched drawing wraps the caller's buffer as a
 * temporary surface and hands it to the stretch routine. The colour table calls work on the bitmap
 * selected into a DC and reach only indexed DIB sections.
 */
#include "platform/gdi/GdiDib.h"

#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiRecordHook.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
// Header sizes from BITMAPINFOHEADER up to BITMAPV5HEADER; the colour table follows the header.
constexpr DWORD kMinHeaderSize = 40;
constexpr DWORD kMaxHeaderSize = 124;

// Counts from biSize and not from the size of the structure, because longer headers push the table
// further on: it starts at byte 40 after a 40-byte header and at byte 124 after a 124-byte one.
RGBQUAD* ColorTableOf(BITMAPINFO* info)
{
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(info) + info->bmiHeader.biSize);
}
} // namespace

// On failure out is left untouched and the last error is set. The colors pointer leads into info
// itself, so the description is good only while the caller's info lives.
bool DescribeDib(const BITMAPINFO* info, UINT usage, DibDescription& out)
{
    if (!info || usage != DIB_RGB_COLORS)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // INT_MIN is refused because its negation below would not fit an int.
    if (h.biSize < kMinHeaderSize || h.biSize > kMaxHeaderSize || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT_MIN || !IsDibBitCount(h.biBitCount) || h.biCompression != BI_RGB)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The size is worked out in 64 bits, so a huge width times a huge height meets the limit as it
    // is and does not wrap round to a small number.
    uint64_t stride = DibStride(h.biWidth, h.biBitCount);
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (stride * static_cast<uint64_t>(height) > kMaxDibBytes)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    out.width = h.biWidth;
    out.height = height;
    out.bitCount = h.biBitCount;
    out.topDown = h.biHeight < 0;
    out.stride = static_cast<ptrdiff_t>(stride);
    out.colors = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + h.biSize);
    out.colorCount = 0;
    if (out.bitCount <= 8)
    {
        int entries = 1 << out.bitCount;
        // A table may be shorter than the depth allows: at 8 bits a biClrUsed of 16 gives 16
        // colours, while 0 or anything from 256 up gives the full 256.
        out.colorCount = h.biClrUsed > 0 && h.biClrUsed < static_cast<DWORD>(entries)
                             ? static_cast<int>(h.biClrUsed)
                             : entries;
    }
    return true;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset)
{
    // Cleared first, so that a failure further down leaves the caller a null pointer.
    if (bits)
        *bits = nullptr;
    DibDescription desc;
    if (section || !DescribeDib(info, usage, desc))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap =
        MakeGdiBitmap(desc.width, desc.height, desc.bitCount, desc.topDown, desc.colors, desc.colorCount);
    if (!bitmap)
        return nullptr;
    bitmap->isDibSection = true;
    bitmap->dibHeader = info->bmiHeader;
    // Only the BITMAPINFOHEADER part of a longer header was copied, so the size must say so.
    bitmap->dibHeader.biSize = sizeof(BITMAPINFOHEADER);
    bitmap->dibHeader.biSizeImage = static_cast<DWORD>(desc.stride * desc.height);
    HBITMAP handle = static_cast<HBITMAP>(RegisterGdiObject(bitmap));
    // The pointer leads into the bitmap's own pixel memory: what the caller writes there is the
    // picture itself.
    if (bits)
        *bits = bitmap->surface.bits;
    return handle;
}

// The buffer holds only the lines passed, beginning with line start, not the whole DIB. Lines
// above the bitmap's top and columns beyond its width are dropped, so the result can be smaller
// than lines.
int SetDIBits(HDC dc, HBITMAP hbitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage)
{
    auto bitmap = LookupGdiBitmap(hbitmap);
    DibDescription desc;
    if (!bitmap || !bits || !DescribeDib(info, usage, desc) || !bitmap->drawable)
        return 0;
    if (start >= static_cast<UINT>(desc.height))
        return 0;
    GdiSurface& s = bitmap->surface;
    int count = static_cast<int>(std::min<int64_t>(lines, int64_t(desc.height) - start));
    int columns = std::min(desc.width, s.width);
    PixelFormat sourceFormat(desc.bitCount, desc.colors, desc.colorCount);
    PixelFormat targetFormat(s.bitCount, s.colors, s.colorCount);
    const BYTE* buffer = static_cast<const BYTE*>(bits);
    int written = 0;
    for (int k = 0; k < count; ++k)
    {
        int64_t scan = int64_t(start) + k;
        if (scan >= s.height)
            break;
        int bufferRow = desc.topDown ? count - 1 - k : k;
        ConvertPixelRow(buffer + bufferRow * desc.stride, 0, sourceFormat,
                        s.Row(static_cast<int>(s.height - 1 - scan)), 0, targetFormat, columns);
        ++written;
    }
    return written;
}

int GetDIBits(HDC dc, HBITMAP hbitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage)
{
    auto bitmap = LookupGdiBitmap(hbitmap);
    if (!bitmap || !info || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < kMinHeaderSize ||
        info->bmiHeader.biSize > kMaxHeaderSize)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const GdiSurface& s = bitmap->surface;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (!bits && h.biBitCount == 0)
    {
        h.biWidth = s.width;
        h.biHeight = bitmap->isDibSection && s.topDown ? -s.height : s.height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(s.bitCount);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(s.stride * s.height);
        h.biXPelsPerMeter = bitmap->isDibSection ? bitmap->dibHeader.biXPelsPerMeter : 0;
        h.biYPelsPerMeter = bitmap->isDibSection ? bitmap->dibHeader.biYPelsPerMeter : 0;
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        return s.height;
    }
    // From here on the header is a request and must pass the full check; the query above ignores
    // what its other fields held on entry.
    DibDescription desc;
    if (!DescribeDib(info, usage, desc))
        return 0;
    // The colour table the caller receives, which is also the one the pixels are mapped to.
    RGBQUAD table[256] = {};
    int entries = 0;
    if (desc.bitCount <= 8)
    {
        entries = 1 << desc.bitCount;
        if (s.bitCount == desc.bitCount)
            std::memcpy(table, s.colors, sizeof(RGBQUAD) * entries);
        else
            std::memcpy(table, DefaultColorTable(desc.bitCount), sizeof(RGBQUAD) * entries);
        // The whole table is written whatever biClrUsed said, so the caller needs room for it
        // behind the header: 256 entries, or 1024 bytes, at 8 bits.
        std::memcpy(ColorTableOf(info), table, sizeof(RGBQUAD) * entries);
        h.biClrUsed = 0;
    }
    h.biSizeImage = static_cast<DWORD>(desc.stride * desc.height);
    // The header and the table are already filled in here, so a call without a buffer can fetch
    // just those.
    if (!bits)
        return 1;
    int height = std::min(desc.height, s.height);
    if (start >= static_cast<UINT>(height))
        return 0;
    int count = static_cast<int>(std::min<int64_t>(lines, int64_t(height) - start));
    int columns = std::min(desc.width, s.width);
    PixelFormat sourceFormat(s.bitCount, s.colors, s.colorCount);
    PixelFormat targetFormat(desc.bitCount, table, entries);
    BYTE* buffer = static_cast<BYTE*>(bits);
    for (int k = 0; k < count; ++k)
    {
        int scan = static_cast<int>(start) + k;
        BYTE* out = buffer + (desc.topDown ? count - 1 - k : k) * desc.stride;
        std::memset(out, 0, desc.stride); // padding and any columns beyond the bitmap read as 0
        ConvertPixelRow(s.Row(s.height - 1 - scan), 0, sourceFormat, out, 0, targetFormat, columns);
    }
    return count;
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    GDI_RECORD(dc, RecordDib, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, bits, info, usage, rop);
    DibDescription desc;
    if (!bits || !DescribeDib(info, usage, desc))
        return 0;
    // The caller's pixels are wrapped and not copied, so this surface is valid only during the
    // call. The colour table is copied, since a surface holds its own.
    GdiSurface source;
    source.width = desc.width;
    source.height = desc.height;
    source.bitCount = desc.bitCount;
    source.stride = desc.stride;
    source.bits = const_cast<BYTE*>(static_cast<const BYTE*>(bits)); // only read
    source.topDown = desc.topDown;
    source.colorCount = desc.colorCount;
    if (desc.colorCount > 0)
        std::memcpy(source.colors, desc.colors, sizeof(RGBQUAD) * desc.colorCount);
    // The stretch wants the top row of the rectangle. In a bottom-up DIB of 100 rows, sourceY 10
    // with 20 lines starts at row 100 - 10 - 20 = 70. The sum is made in 64 bits and checked
    // before it is narrowed.
    int64_t sy = desc.topDown ? sourceY : int64_t(desc.height) - sourceY - sourceHeight;
    if (sy < INT_MIN || sy > INT_MAX)
        return 0;
    if (!GdiStretchFromSurface(dc, x, y, width, height, source, sourceX, static_cast<int>(sy), sourceWidth,
                               sourceHeight, rop))
        return 0;
    return sourceHeight < 0 ? -sourceHeight : sourceHeight;
}

namespace
{
// Null for DIB sections deeper than 8 bits as well, which makes both colour table calls return 0
// for them.
std::shared_ptr<GdiBitmap> SelectedDibSection(HDC hdc)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return nullptr;
    auto bitmap = DcSurfaceBitmap(*dc);
    if (!bitmap || !bitmap->isDibSection || bitmap->surface.bitCount > 8)
        return nullptr;
    return bitmap;
}
} // namespace

UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors)
{
    auto bitmap = SelectedDibSection(hdc);
    if (!bitmap || !colors)
        return 0;
    GdiSurface& s = bitmap->surface;
    if (start >= static_cast<UINT>(s.colorCount))
        return 0;
    UINT n = std::min<UINT>(count, s.colorCount - start);
    // Indexed pixels refer to this table, so new colours change how existing pixels read without
    // touching pixel memory.
    std::memcpy(s.colors + start, colors, sizeof(RGBQUAD) * n);
    return n;
}

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors)
{
    auto bitmap = SelectedDibSection(hdc);
    if (!bitmap || !colors)
        return 0;
    const GdiSurface& s = bitmap->surface;
    if (start >= static_cast<UINT>(s.colorCount))
        return 0;
    // Asking for 10 entries from 250 on in a table of 256 gives 6. The check above keeps the
    // subtraction from wrapping below zero.
    UINT n = std::min<UINT>(count, s.colorCount - start);
    std::memcpy(colors, s.colors + start, sizeof(RGBQUAD) * n);
    return n;
}
