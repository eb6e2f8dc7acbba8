// Pictures from resources and files: icons and cursors from their groups, bitmaps, and the
// system's own pictures, which are drawn here so that no file is needed.
#include "platform/user/Resources.h"

#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemInfo.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>
#include <vector>

namespace
{
constexpr int kMaxIconSide = 1024;
constexpr size_t kMaxBitmapPixels = size_t(1) << 28;

// Puts the value together byte by byte, low byte first, so p may have any alignment: the bytes
// 0x34 0x12 give 0x1234. Word, Dword and Long do not know where the data ends, so bounds are the
// caller's concern.
WORD Word(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
DWORD Dword(const BYTE* p)
{
    return Word(p) | (static_cast<DWORD>(Word(p + 2)) << 16);
}
LONG Long(const BYTE* p)
{
    return static_cast<LONG>(Dword(p));
}

// An icon or cursor picture: straight BGRA rows top-down, and the AND mask (1: the screen shows).
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint8_t> mask;
    bool alpha = false;
};

// Gives false so that a decoder can end with return Refuse(). Functions returning a pointer or a
// number write Refuse(), nullptr or Refuse(), 0 to set the same error.
bool Refuse()
{
    SetLastError(ERROR_INVALID_DATA);
    return false;
}

bool DecodePng(const BYTE* bits, DWORD size, Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bits, size))
        return Refuse();
    // Checked before the pixel buffer is sized, so that a header with huge dimensions costs no
    // memory.
    if (image.width == 0 || image.height == 0 || image.width > kMaxIconSide || image.height > kMaxIconSide)
    {
        // A read that was begun but is given up has to be released here, because
        // png_image_finish_read, which otherwise ends it, is not reached.
        png_image_free(&image);
        return Refuse();
    }
    image.format = PNG_FORMAT_BGRA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr))
    {
        png_image_free(&image);
        return Refuse();
    }
    picture.mask.assign(picture.pixels.size(), 0);
    picture.alpha = true;
    return true;
}

// A BMP image of an icon: the header with twice the height, the colour table, the XOR rows
// and the AND mask rows, each bottom-up and padded to 4 bytes.
bool DecodeDib(const BYTE* bits, DWORD size, Picture& picture)
{
    // The header needs at least 40 bytes, since fields up to offset 35 are read below, and must
    // lie within the data.
    if (size < 40 || Dword(bits) < 40 || Dword(bits) > size)
        return Refuse();
    const DWORD headerSize = Dword(bits);
    const LONG width = Long(bits + 4), doubled = Long(bits + 8);
    const WORD bitCount = Word(bits + 14);
    const DWORD compression = Dword(bits + 16), used = Dword(bits + 32);
    if (width <= 0 || width > kMaxIconSide || doubled <= 0 || doubled > 2 * kMaxIconSide || compression != 0)
        return Refuse();
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return Refuse();
    // The stored height counts the XOR and the AND rows together, so 64 means a picture 32 high. A
    // value of 1 halves to 0 and is refused.
    const int height = doubled / 2;
    if (height == 0)
        return Refuse();
    // A table is expected only up to 8 bits per pixel. A used count of 0 means the full table, so
    // 4 bits give 1 << 4 = 16 entries.
    const DWORD colours = bitCount <= 8 ? (used ? used : 1u << bitCount) : 0;
    if (colours > 256)
        return Refuse();
    // Bits are rounded up to whole 32-bit units: 17 pixels of 24 bits make 408 bits, (408 + 31) /
    // 32 = 13 units and 52 bytes. The mask row of the same picture needs (17 + 31) / 32 = 1 unit,
    // 4 bytes.
    const size_t stride = ((size_t(width) * bitCount + 31) / 32) * 4;
    const size_t maskStride = ((size_t(width) + 31) / 32) * 4;
    const size_t tableEnd = headerSize + size_t(colours) * 4;
    const size_t colourEnd = tableEnd + stride * height;
    if (colourEnd > size)
        return Refuse();
    // A missing mask (some PNG-era writers leave it out of 32-bit images) is a mask of zeros.
    const bool hasMask = colourEnd + maskStride * height <= size;
    const BYTE* table = bits + headerSize;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(size_t(width) * height, 0);
    picture.mask.assign(size_t(width) * height, 0);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y)
    {
        // Turns the bottom-up rows over: for a height of 32, y = 0 reads stored row 31.
        const BYTE* row = bits + tableEnd + stride * (height - 1 - y);
        const BYTE* maskRow = hasMask ? bits + colourEnd + maskStride * (height - 1 - y) : nullptr;
        for (int x = 0; x < width; ++x)
        {
            std::uint32_t pixel = 0;
            if (bitCount == 32)
            {
                pixel = Dword(row + 4 * x);
                anyAlpha |= (pixel >> 24) != 0;
            }
            else if (bitCount == 24)
                pixel = row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
            else
            {
                // Pixels are packed from the high end of a byte. With 4 bits, x = 0 takes the
                // upper half and x = 1 the lower; with 1 bit, x = 10 takes byte 1 shifted right by
                // 5.
                unsigned index = bitCount == 8   ? row[x]
                                 : bitCount == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                                 : (row[x / 8] >> (7 - x % 8)) & 1;
                // An index past a shortened table leaves the pixel 0 instead of reading on into
                // the rows. The fourth byte of a table entry is cleared because it is not alpha.
                if (index < colours)
                    pixel = Dword(table + 4 * index) & 0x00FFFFFFu;
            }
            size_t at = size_t(y) * width + x;
            picture.pixels[at] = pixel;
            picture.mask[at] = maskRow ? (maskRow[x / 8] >> (7 - x % 8)) & 1 : 0;
        }
    }
    picture.alpha = anyAlpha;
    return true;
}

// The eight signature bytes select the PNG decoder, and data without them is treated as a DIB.
// Null bits are refused before anything is read.
bool DecodeIconImage(const BYTE* bits, DWORD size, Picture& picture)
{
    if (!bits)
        return Refuse();
    if (size >= 8 && std::memcmp(bits, "\x89PNG\r\n\x1a\n", 8) == 0)
        return DecodePng(bits, size, picture);
    return DecodeDib(bits, size, picture);
}

// Nearest-neighbour scaling that takes pixel and mask from the same source position, so the two
// stay aligned. From 32 to 48, column 47 reads 47 * 32 / 48 = 31, the last one; rounding down
// keeps the index inside.
Picture Scaled(const Picture& from, int width, int height)
{
    if (width == from.width && height == from.height)
        return from;
    Picture to;
    to.width = width;
    to.height = height;
    to.alpha = from.alpha;
    to.pixels.resize(size_t(width) * height);
    to.mask.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            size_t source = size_t(y * from.height / height) * from.width + x * from.width / width;
            to.pixels[size_t(y) * width + x] = from.pixels[source];
            to.mask[size_t(y) * width + x] = from.mask[source];
        }
    return to;
}

HBITMAP Dib32(int width, int height, const std::uint32_t* pixels)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for top-down rows, the order in Picture. As 32-bit rows have no
    // padding, one copy of the whole block is enough.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && pixels)
        std::memcpy(bits, pixels, size_t(width) * height * 4);
    return bitmap;
}

// Packs the mask to one bit per pixel, builds the two bitmaps and joins them into an icon, or a
// cursor when icon is false. Null comes back when either bitmap or the joining fails.
HICON MakeIcon(const Picture& picture, bool icon, POINT hotSpot)
{
    // The mask as a 1-bit bitmap: top-down rows padded to 2 bytes.
    const size_t maskStride = ((size_t(picture.width) + 15) / 16) * 2;
    // CreateBitmap takes rows aligned to 16 bits, unlike the 32 bits of a DIB: a width of 20 gives
    // (20 + 15) / 16 = 2 words, 4 bytes. The leftmost pixel is the highest bit, so x = 10 sets
    // 0x20 in byte 1.
    std::vector<BYTE> maskBits(maskStride * picture.height, 0);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.mask[size_t(y) * picture.width + x])
                maskBits[maskStride * y + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    ICONINFO info{};
    info.fIcon = icon;
    info.xHotspot = static_cast<DWORD>(hotSpot.x);
    info.yHotspot = static_cast<DWORD>(hotSpot.y);
    info.hbmMask = CreateBitmap(picture.width, picture.height, 1, 1, maskBits.data());
    info.hbmColor = Dib32(picture.width, picture.height, picture.pixels.data());
    HICON made = info.hbmMask && info.hbmColor ? CreateIconIndirect(&info) : nullptr;
    // CreateIconIndirect copies both bitmaps, so these are deleted on success as well as on
    // failure.
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    return made;
}

struct GroupEntry
{
    int width, height, bitCount;
    DWORD bytes;
    WORD id;
};

// The entries of an icon or cursor group, read within its size.
bool ReadGroup(const BYTE* data, DWORD size, BOOL icon, std::vector<GroupEntry>& entries)
{
    if (!data || size < 6 || Word(data) != 0 || Word(data + 2) != (icon ? 1 : 2))
        return Refuse();
    const WORD count = Word(data + 4);
    // A group of 3 entries needs 6 + 3 * 14 = 48 bytes. An empty one is refused, which is why
    // callers use the result of Choose without a null check.
    if (count == 0 || (size - 6) / 14 < count)
        return Refuse();
    for (WORD i = 0; i < count; ++i)
    {
        const BYTE* e = data + 6 + 14 * i;
        GroupEntry entry{};
        if (icon)
        {
            // One byte cannot hold 256, so a stored 0 stands for it.
            entry.width = e[0] ? e[0] : 256;
            entry.height = e[1] ? e[1] : 256;
            entry.bitCount = Word(e + 6);
        }
        else
        {
            entry.width = Word(e);
            // A cursor entry counts the XOR and AND rows together, so 64 means 32.
            entry.height = Word(e + 2) / 2;
            entry.bitCount = Word(e + 6);
        }
        entry.bytes = Dword(e + 8);
        entry.id = Word(e + 12);
        entries.push_back(entry);
    }
    return true;
}

// The nearest size first (a larger image before a smaller one at the same distance), then the
// deepest colours.
const GroupEntry* Choose(const std::vector<GroupEntry>& entries, int width, int height)
{
    const GroupEntry* best = nullptr;
    // Tuples compare from left to right. For a wanted 32 by 32, square images of 16 and 48 both
    // have distance 32, and 48 wins because its second value is 0. The bit count is negated so
    // that deeper images come first.
    auto score = [&](const GroupEntry& e)
    {
        int distance = std::abs(e.width - width) + std::abs(e.height - height);
        bool smaller = e.width < width || e.height < height;
        return std::make_tuple(distance, smaller ? 1 : 0, -e.bitCount);
    };
    for (const GroupEntry& e : entries)
        if (!best || score(e) < score(*best))
            best = &e;
    return best;
}

int DefaultSide(UINT type, bool horizontal)
{
    if (type == IMAGE_CURSOR)
        return GetSystemMetrics(horizontal ? SM_CXCURSOR : SM_CYCURSOR);
    return GetSystemMetrics(horizontal ? SM_CXICON : SM_CYICON);
}

// The system icons, drawn: a disc or a triangle with its sign, in the usual colours.
Picture SystemIconPicture(WORD id, int side)
{
    Picture p;
    p.width = p.height = side;
    p.alpha = true;
    // Pixels outside the shape keep alpha 0 and the mask stays clear, so the alpha channel alone
    // makes the corners transparent.
    p.pixels.assign(size_t(side) * side, 0);
    p.mask.assign(size_t(side) * side, 0);
    const double c = side / 2.0, r = side / 2.0 - 1;
    std::uint32_t colour = 0xFF2F6FD0; // information and question: blue
    if (id == 32513)
        colour = 0xFFD03030; // error: red
    else if (id == 32515)
        colour = 0xFFF0C020; // warning: amber
    else if (id == 32512 || id == 32517)
        colour = 0xFF6080A0; // the application: a window
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            // Half a pixel is added to measure from pixel centres, which keeps the shapes
            // symmetric: at side 32, columns 15 and 16 get -0.5 and 0.5.
            double dx = x + 0.5 - c, dy = y + 0.5 - c;
            bool inside = false;
            if (id == 32515)
                inside = y >= 1 && std::abs(dx) <= (y + 0.5) / 2.0 * (side - 2.0) / (side - 2.0); // triangle
            else if (id == 32512 || id == 32517)
                inside = x >= 1 && x < side - 1 && y >= 2 && y < side - 2;
            else
                inside = dx * dx + dy * dy <= r * r;
            if (!inside)
                continue;
            std::uint32_t pixel = colour;
            double u = dx / side, v = (y + 0.5) / side;
            bool sign = false;
            if (id == 32513)
                sign = std::abs(std::abs(dx) - std::abs(dy)) < side / 12.0 && std::abs(dx) < side / 4.0;
            else if (id == 32515 || id == 32516)
                sign = std::abs(u) < 0.06 && ((v > 0.3 && v < 0.62) || (v > 0.7 && v < 0.8));
            else if (id == 32514)
                sign = std::abs(u) < 0.06 && v > 0.55 && v < 0.68;
            else if (id == 32512 || id == 32517)
                pixel = y < side / 4 ? colour : 0xFFFFFFFF;
            // Replaces the sign set above for this id with a dot over a bar. At side 32 both fill
            // columns 14 to 17, the dot on rows 7 to 9 and the bar on rows 13 to 24.
            if (id == 32516)
                sign = std::abs(u) < 0.06 && ((v > 0.4 && v < 0.78) || (v > 0.22 && v < 0.32));
            if (sign)
                pixel = id == 32515 ? 0xFF000000 : 0xFFFFFFFF;
            p.pixels[size_t(y) * side + x] = pixel;
        }
    return p;
}

bool IsSystemIcon(WORD id)
{
    return id >= 32512 && id <= 32518;
}
bool IsSystemCursor(WORD id)
{
    return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651);
}

// Builds a bitmap from a packed DIB, that is header, colour table and rows without a file header.
// A width or height of 0 keeps the size of the data. The caller owns the result; null means
// refused data or a bitmap that could not be made.
HBITMAP BitmapFromDib(const BYTE* data, size_t size, int width, int height, UINT flags)
{
    if (!data || size < 40 || Dword(data) < 40 || Dword(data) > size)
        return Refuse(), nullptr;
    const DWORD headerSize = Dword(data);
    const LONG w = Long(data + 4), h = Long(data + 8);
    const WORD bitCount = Word(data + 14);
    const DWORD compression = Dword(data + 16), used = Dword(data + 32);
    const bool bitfields = compression == 3 && (bitCount == 16 || bitCount == 32);
    if (w <= 0 || h == 0 || h == LONG(0x80000000) || (compression != 0 && !bitfields))
        return Refuse(), nullptr;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return Refuse(), nullptr;
    const size_t rows = static_cast<size_t>(std::abs(static_cast<long long>(h)));
    if (size_t(w) * rows > kMaxBitmapPixels || w > 65535 || rows > 65535)
        return Refuse(), nullptr;
    // With a 40-byte header, bitfields are followed by three 4-byte colour masks. They count as
    // table entries here, so that they are copied and the rows are found behind them.
    const size_t colours = bitCount <= 8 ? (used ? used : 1u << bitCount) : (bitfields && headerSize == 40 ? 3 : 0);
    if (colours > 256)
        return Refuse(), nullptr;
    const size_t stride = ((size_t(w) * bitCount + 31) / 32) * 4;
    const size_t bitsAt = headerSize + colours * 4;
    // Compares by division, so no product has to be trusted before it is known to fit. bitsAt is
    // tested first, because the subtraction would otherwise wrap around.
    if (bitsAt > size || (size - bitsAt) / stride < rows)
        return Refuse(), nullptr;
    // The header and its table as the GDI calls take them.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
    std::memcpy(info.data(), data, sizeof(BITMAPINFOHEADER));
    // A longer header is cut to its first 40 bytes and has to say so, because the GDI looks for
    // the colour table right behind the size given here.
    reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biSize = sizeof(BITMAPINFOHEADER);
    std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), data + headerSize, colours * 4);
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
    const int targetW = width > 0 ? width : w, targetH = height > 0 ? height : static_cast<int>(rows);

    HBITMAP made = nullptr;
    if (flags & LR_CREATEDIBSECTION)
    {
        std::vector<BYTE> target = info;
        auto* header = reinterpret_cast<BITMAPINFOHEADER*>(target.data());
        header->biWidth = targetW;
        // Keeps the row direction of the source, so that the unscaled case below can copy the rows
        // as they are.
        header->biHeight = h < 0 ? -targetH : targetH;
        header->biSizeImage = 0;
        void* bits = nullptr;
        made = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(target.data()), DIB_RGB_COLORS, &bits,
                                nullptr, 0);
        // Same size, depth and direction mean the same stride, so the rows need no conversion. A
        // different size goes on to StretchDIBits.
        if (made && targetW == w && size_t(targetH) == rows)
        {
            std::memcpy(bits, data + bitsAt, stride * rows);
            return made;
        }
    }
    else
    {
        // The screen DC is used since a bitmap compatible with a fresh memory DC would be
        // monochrome.
        HDC screen = GetDC(nullptr);
        made = CreateCompatibleBitmap(screen, targetW, targetH);
        ReleaseDC(nullptr, screen);
    }
    if (!made)
        return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, made);
    SetStretchBltMode(dc, 3 /* COLORONCOLOR */);
    StretchDIBits(dc, 0, 0, targetW, targetH, 0, 0, w, static_cast<int>(rows), data + bitsAt, bmi, DIB_RGB_COLORS,
                  0x00CC0020u);
    // The bitmap is taken out of the DC before it is returned, since a bitmap can be selected into
    // only one DC at a time.
    SelectObject(dc, old);
    DeleteDC(dc);
    return made;
}

// The size-grip bitmap and the others the Parts name, drawn in the system colours.
HBITMAP SystemBitmap(WORD id)
{
    if (id != OBM_SIZE && id != OBM_CHECK && id != OBM_CLOSE)
        return nullptr;
    const int side = id == OBM_SIZE ? GetSystemMetrics(SM_CXVSCROLL) : 16;
    std::vector<std::uint32_t> pixels(size_t(side) * side, 0xFFF0F0F0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            bool ink = false;
            // The grip covers the lower right half. With a side of 16, the diagonals x + y = 16
            // and 17 are inked while 18 and 19 are not; 16 turns out white and 17 grey, which
            // gives the lines a lit edge.
            if (id == OBM_SIZE)
                ink = (x + y) >= side && (x + y - side) % 4 < 2; // diagonal grip lines
            else if (id == OBM_CHECK)
                ink = (y == x / 2 + 8 && x < 7) || (y == 14 - x && x >= 6 && x < 14);
            else
                ink = (x == y || x == side - 1 - y) && x > 2 && x < side - 3;
            if (ink)
                pixels[size_t(y) * side + x] = (x + y) % 4 == 0 ? 0xFFFFFFFF : 0xFF808080;
        }
    return Dib32(side, side, pixels.data());
}

std::mutex g_sharedLock;
std::map<std::tuple<HINSTANCE, std::u16string, UINT, int, int>, HANDLE>& Shared()
{
    // Allocated and not deleted, so no destructor runs at exit while another thread may still use
    // the map. Access needs g_sharedLock.
    static auto* shared = new std::map<std::tuple<HINSTANCE, std::u16string, UINT, int, int>, HANDLE>;
    return *shared;
}

// Ids and strings share one key space: id 101 becomes #101, the same key as the string "#101". The
// id test comes first because an id is not a pointer that can be read.
std::u16string NameKey(LPCWSTR name)
{
    if (IS_INTRESOURCE(name))
        return u"#" + Utf8ToUtf16(std::to_string(reinterpret_cast<ULONG_PTR>(name)));
    return std::u16string(U16View(name));
}

// Leaves the last error to its callers, which both report a missing file.
bool ReadWholeFile(LPCWSTR name, std::string& bytes)
{
    if (!name || IS_INTRESOURCE(name))
        return false;
    std::ifstream in(Utf16ToUtf8(U16View(name)), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

// Reads an icon or cursor file: the directory, then the chosen image inside the same file. Its
// entries have 16 bytes, two more than in a resource group, because they end in a 4-byte offset in
// place of a 2-byte id.
HANDLE LoadIconFromFile(LPCWSTR name, UINT type, int width, int height)
{
    std::string file;
    if (!ReadWholeFile(name, file))
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const auto* data = reinterpret_cast<const BYTE*>(file.data());
    const bool icon = type == IMAGE_ICON;
    if (file.size() < 6 || Word(data) != 0 || Word(data + 2) != (icon ? 1 : 2))
        return Refuse(), nullptr;
    const WORD count = Word(data + 4);
    if (count == 0 || (file.size() - 6) / 16 < count)
        return Refuse(), nullptr;
    std::vector<GroupEntry> entries;
    for (WORD i = 0; i < count; ++i)
    {
        const BYTE* e = data + 6 + 16 * i;
        // The index goes into id, so that the entry picked by Choose can be found again in the
        // file for its length and offset.
        entries.push_back(GroupEntry{e[0] ? e[0] : 256, e[1] ? e[1] : 256, Word(e + 6), Dword(e + 8), i});
    }
    const int wantW = width ? width : DefaultSide(type, true), wantH = height ? height : DefaultSide(type, false);
    const GroupEntry* chosen = Choose(entries, wantW, wantH);
    const BYTE* e = data + 6 + 16 * chosen->id;
    DWORD bytes = Dword(e + 8), offset = Dword(e + 12);
    // Tested in this order so that the subtraction cannot go below 0; adding two large values
    // instead could wrap.
    if (offset > file.size() || bytes > file.size() - offset)
        return Refuse(), nullptr;
    Picture picture;
    if (!DecodeIconImage(data + offset, bytes, picture))
        return nullptr;
    POINT hot = icon ? POINT{picture.width / 2, picture.height / 2} : POINT{Word(e + 4), Word(e + 6)};
    int outW = width ? width : picture.width, outH = height ? height : picture.height;
    if (outW != picture.width && !icon)
        hot = POINT{hot.x * outW / picture.width, hot.y * outH / picture.height};
    return MakeIcon(Scaled(picture, outW, outH), icon, hot);
}

HANDLE LoadIconResource(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height)
{
    const bool icon = type == IMAGE_ICON;
    HRSRC found = FindResourceW(instance, name, icon ? RT_GROUP_ICON : RT_GROUP_CURSOR);
    if (!found)
        return nullptr;
    const auto* group = static_cast<const BYTE*>(LockResource(LoadResource(instance, found)));
    std::vector<GroupEntry> entries;
    if (!ReadGroup(group, SizeofResource(instance, found), icon, entries))
        return nullptr;
    const int wantW = width ? width : DefaultSide(type, true), wantH = height ? height : DefaultSide(type, false);
    const GroupEntry* chosen = Choose(entries, wantW, wantH);
    HRSRC image = FindResourceW(instance, MAKEINTRESOURCEW(chosen->id), icon ? RT_ICON : RT_CURSOR);
    if (!image)
    {
        SetLastError(ERROR_INVALID_DATA); // the group names an image the module lacks
        return nullptr;
    }
    const auto* bits = static_cast<const BYTE*>(LockResource(LoadResource(instance, image)));
    // The requested width and height are passed on, not the defaults used for choosing, so 0 keeps
    // the stored size of the chosen image.
    return CreateIconFromResourceEx(bits, SizeofResource(instance, image), icon, 0x00030000, width, height, 0);
}
} // namespace

HICON CreateIconFromResourceEx(const BYTE* bits, DWORD size, BOOL icon, DWORD, int width, int height, UINT flags)
{
    POINT hot{};
    if (!icon)
    {
        if (!bits || size < 4)
            return Refuse(), nullptr;
        // A cursor resource starts with its hot spot in two words, and the image follows after
        // these 4 bytes.
        hot = POINT{Word(bits), Word(bits + 2)};
        bits += 4;
        size -= 4;
    }
    Picture picture;
    if (!DecodeIconImage(bits, size, picture))
        return nullptr;
    if (flags & LR_DEFAULTSIZE)
    {
        width = width ? width : DefaultSide(icon ? IMAGE_ICON : IMAGE_CURSOR, true);
        height = height ? height : DefaultSide(icon ? IMAGE_ICON : IMAGE_CURSOR, false);
    }
    const int outW = width > 0 ? std::min(width, kMaxIconSide) : picture.width;
    const int outH = height > 0 ? std::min(height, kMaxIconSide) : picture.height;
    // An icon's hot spot is its centre. A cursor's moves with the scaling: x = 10 in a picture 32
    // wide becomes 10 * 48 / 32 = 15 at 48.
    if (icon)
        hot = POINT{outW / 2, outH / 2};
    else if (outW != picture.width || outH != picture.height)
        hot = POINT{hot.x * outW / picture.width, hot.y * outH / picture.height};
    return MakeIcon(Scaled(picture, outW, outH), icon, hot);
}

int LookupIconIdFromDirectorySized(const BYTE* directory, DWORD size, BOOL icon, int width, int height)
{
    std::vector<GroupEntry> entries;
    if (!ReadGroup(directory, size, icon, entries))
        return 0;
    const int wantW = width ? width : DefaultSide(icon ? IMAGE_ICON : IMAGE_CURSOR, true);
    const int wantH = height ? height : DefaultSide(icon ? IMAGE_ICON : IMAGE_CURSOR, false);
    return Choose(entries, wantW, wantH)->id;
}

// Takes no size, so the caller must pass a directory that really holds as many entries as its
// count says; a count of 3 is read as 48 bytes.
int LookupIconIdFromDirectoryEx(const BYTE* directory, BOOL icon, int width, int height, UINT)
{
    if (!directory || Word(directory) != 0)
        return Refuse(), 0;
    // The directory declares its own size: its count of 14-byte entries.
    return LookupIconIdFromDirectorySized(directory, 6 + 14u * Word(directory + 4), icon, width, height);
}

// With LR_SHARED a handle loaded earlier is returned at once. Otherwise the picture comes from a
// file if the flags ask for one, from the system pictures when there is no instance and the id is
// known, or else from the module's resources.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags)
{
    if (!name || type > IMAGE_CURSOR || width < 0 || height < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Done before the key is built, so that shared loads with size 0 and with the default size
    // spelled out get the same handle.
    if ((flags & LR_DEFAULTSIZE) && type != IMAGE_BITMAP)
    {
        width = width ? width : DefaultSide(type, true);
        height = height ? height : DefaultSide(type, false);
    }
    std::tuple<HINSTANCE, std::u16string, UINT, int, int> key{instance, NameKey(name), type, width, height};
    if (flags & LR_SHARED)
    {
        std::lock_guard guard(g_sharedLock);
        auto it = Shared().find(key);
        if (it != Shared().end())
            return it->second;
    }
    HANDLE made = nullptr;
    const WORD id = IS_INTRESOURCE(name) ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)) : 0;
    if (flags & LR_LOADFROMFILE)
    {
        if (type == IMAGE_BITMAP)
        {
            std::string file;
            if (!ReadWholeFile(name, file))
            {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return nullptr;
            }
            if (file.size() < 14 || file[0] != 'B' || file[1] != 'M')
                return Refuse(), nullptr;
            made = BitmapFromDib(reinterpret_cast<const BYTE*>(file.data()) + 14, file.size() - 14, width, height,
                                 flags);
        }
        else
            made = LoadIconFromFile(name, type, width, height);
    }
    else if (!instance && type == IMAGE_CURSOR && IsSystemCursor(id))
        made = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(id)); // the display draws the system cursors
    else if (!instance && type == IMAGE_ICON && IsSystemIcon(id))
    {
        int side = width ? width : GetSystemMetrics(SM_CXICON);
        made = MakeIcon(Scaled(SystemIconPicture(id, 32), side, height ? height : side), true, {side / 2, side / 2});
    }
    else if (!instance && type == IMAGE_BITMAP && SystemBitmap(id))
        made = SystemBitmap(id);
    else if (type == IMAGE_BITMAP)
    {
        HRSRC found = FindResourceW(instance, name, RT_BITMAP);
        if (!found)
            return nullptr;
        made = BitmapFromDib(static_cast<const BYTE*>(LockResource(LoadResource(instance, found))),
                             SizeofResource(instance, found), width, height, flags);
    }
    else
        made = LoadIconResource(instance, name, type, width, height);
    if (made && (flags & LR_SHARED))
    {
        std::lock_guard guard(g_sharedLock);
        auto [it, inserted] = Shared().emplace(key, made);
        if (!inserted) // another thread loaded it meanwhile: one handle for everyone
        {
            // The losing copy is freed by its kind. Cursor handles up to 0xFFFF are plain system
            // ids with nothing behind them to destroy.
            if (type == IMAGE_BITMAP)
                DeleteObject(made);
            else if (reinterpret_cast<ULONG_PTR>(made) > 0xFFFF)
                DestroyIcon(static_cast<HICON>(made));
            made = it->second;
        }
    }
    return made;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name)
{
    return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    return static_cast<HCURSOR>(LoadImageW(instance, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

// Not shared: each successful call makes a bitmap of its own, which the caller has to delete.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name)
{
    return static_cast<HBITMAP>(LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, 0));
}

// Bitmaps are redrawn at the wanted size, while icons and cursors are copied whole or, when
// resized, taken apart and rebuilt with MakeIcon. A size of 0 keeps the original's.
HANDLE CopyImage(HANDLE image, UINT type, int width, int height, UINT flags)
{
    if (!image || width < 0 || height < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE copy = nullptr;
    if (type == IMAGE_BITMAP)
    {
        BITMAP info{};
        if (!GetObjectW(image, sizeof(info), &info))
            return nullptr;
        const int w = width ? width : info.bmWidth, h = height ? height : info.bmHeight;
        // Returns before the delete at the end, so LR_COPYDELETEORG does not touch the handle
        // being handed back.
        if ((flags & LR_COPYRETURNORG) && w == info.bmWidth && h == info.bmHeight)
            return image;
        BITMAPINFO header{};
        header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        header.bmiHeader.biWidth = w;
        header.bmiHeader.biHeight = -h;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        // bmBits is set for a DIB section, so its copy becomes one too, with 32 bits. Other
        // bitmaps, and a section that cannot be made, get a screen-compatible bitmap.
        HBITMAP made = (flags & LR_CREATEDIBSECTION) || info.bmBits
                           ? CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0)
                           : nullptr;
        if (!made)
        {
            HDC screen = GetDC(nullptr);
            made = CreateCompatibleBitmap(screen, w, h);
            ReleaseDC(nullptr, screen);
        }
        if (!made)
            return nullptr;
        HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
        HGDIOBJ oldFrom = SelectObject(from, image), oldTo = SelectObject(to, made);
        SetStretchBltMode(to, 3 /* COLORONCOLOR */);
        StretchBlt(to, 0, 0, w, h, from, 0, 0, info.bmWidth, info.bmHeight, 0x00CC0020u);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        DeleteDC(from);
        DeleteDC(to);
        copy = made;
        if (flags & LR_COPYDELETEORG)
            DeleteObject(image);
        return copy;
    }
    if (type != IMAGE_ICON && type != IMAGE_CURSOR)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (reinterpret_cast<ULONG_PTR>(image) <= 0xFFFF) // a system cursor stays itself
        return image;
    ICONINFO info{};
    if (!GetIconInfo(static_cast<HICON>(image), &info))
        return nullptr;
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof(mask), &mask);
    // Without a colour bitmap the mask holds the AND rows and the XOR rows above each other, so
    // half its height is the icon's: 64 gives 32.
    const int ownW = mask.bmWidth, ownH = info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
    const int w = width ? width : ownW, h = height ? height : ownH;
    if ((w == ownW && h == ownH) || ownW <= 0 || ownH <= 0)
        copy = (flags & LR_COPYRETURNORG) ? image : CopyIcon(static_cast<HICON>(image));
    else
    {
        // Read the pictures back as 32-bit rows and stretch them.
        Picture picture;
        picture.width = ownW;
        picture.height = ownH;
        picture.pixels.assign(size_t(ownW) * ownH, 0);
        picture.mask.assign(size_t(ownW) * ownH, 0);
        BITMAPINFO header{};
        header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        header.bmiHeader.biWidth = ownW;
        header.bmiHeader.biHeight = -ownH;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 32;
        HDC dc = CreateCompatibleDC(nullptr);
        if (info.hbmColor)
            GetDIBits(dc, info.hbmColor, 0, ownH, picture.pixels.data(), &header, DIB_RGB_COLORS);
        std::vector<std::uint32_t> maskPixels(size_t(ownW) * ownH);
        GetDIBits(dc, info.hbmMask, info.hbmColor ? 0 : ownH, ownH, maskPixels.data(), &header, DIB_RGB_COLORS);
        DeleteDC(dc);
        for (size_t i = 0; i < maskPixels.size(); ++i)
        {
            // GetDIBits turns the 1-bit mask into 32-bit pixels, so a non-zero colour means a set
            // mask bit. The top byte is left out of the test.
            picture.mask[i] = (maskPixels[i] & 0xFFFFFF) != 0;
            picture.alpha |= (picture.pixels[i] >> 24) != 0;
        }
        POINT hot{static_cast<LONG>(info.xHotspot * w / ownW), static_cast<LONG>(info.yHotspot * h / ownH)};
        copy = MakeIcon(Scaled(picture, w, h), info.fIcon, hot);
    }
    // GetIconInfo makes new bitmaps for the caller, so they are freed whichever path made the
    // copy.
    DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    // A failed copy leaves the original alive, and an original that is itself returned is not
    // destroyed.
    if (copy && copy != image && (flags & LR_COPYDELETEORG))
        DestroyIcon(static_cast<HICON>(image));
    return copy;
}
