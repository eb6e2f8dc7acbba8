// Windows metafiles converted to enhanced ones: each record of 16-bit words becomes the enhanced
// record of the same call, with the picture's size and mapping taken from the picture record.
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiMetafile.h"
#include "platform/gdi/GdiMetafileInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace
{
// A view of the metafile as little-endian 16-bit words, which it does not own. Positions and
// lengths are in words, not bytes; the number readers give 0 past the end.
class WmfReader
{
public:
    WmfReader(const BYTE* data, uint32_t words) : data_(data), words_(words) {}
    bool Has(uint32_t word) const { return word < words_; }
    int16_t S(uint32_t word) const { return static_cast<int16_t>(W(word)); }
    WORD W(uint32_t word) const
    {
        if (word >= words_)
            return 0;
        // Put together from single bytes, so neither the alignment of the data nor the byte order
        // of the machine matters.
        return static_cast<WORD>(data_[2 * word] | (data_[2 * word + 1] << 8));
    }
    // The low word comes first: 0x5678 followed by 0x1234 reads as 0x12345678.
    DWORD D(uint32_t word) const { return W(word) | (DWORD(W(word + 1)) << 16); }
    // Unlike the number readers this checks nothing; the caller must have compared the range with
    // the record's length.
    const BYTE* Bytes(uint32_t word) const { return data_ + 2 * word; }
    uint32_t Words() const { return words_; }

private:
    const BYTE* data_;
    uint32_t words_;
};

// Collects the enhanced metafile in one growing byte array and counts its records for the header.
// Records with 32-bit parameters go through Rec; those with a tail of varying length are written
// between Begin and End.
class EmfWriter
{
public:
    std::vector<BYTE> bytes;
    DWORD records = 0;

    void Put(const void* p, size_t n)
    {
        const BYTE* b = static_cast<const BYTE*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // Takes 64 bits so that signed coordinates and unsigned colours can share one parameter list;
    // the low 32 bits are kept, so -1 becomes 0xFFFFFFFF.
    void Put32(int64_t v)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        Put(&u, 4);
    }
    void Rec(DWORD type, std::initializer_list<int64_t> params)
    {
        Put32(type);
        // The size counts the type and size fields too: two parameters make 16 bytes.
        Put32(8 + 4 * static_cast<int64_t>(params.size()));
        for (int64_t v : params)
            Put32(v);
        ++records;
    }
    // Starts a record whose size is filled in by End.
    size_t Begin(DWORD type)
    {
        // An offset rather than a pointer, because the array may move while the record grows.
        const size_t start = bytes.size();
        Put32(type);
        Put32(0);
        return start;
    }
    void End(size_t start)
    {
        // Enhanced records are multiples of four bytes long; the padding must come before the size
        // is taken, since the size includes it.
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
        const uint32_t size = static_cast<uint32_t>(bytes.size() - start);
        std::memcpy(bytes.data() + start + 4, &size, 4);
        ++records;
    }
};

// WMF objects take the lowest free slot when made; the enhanced index is the slot plus one.
struct ObjectSlots
{
    std::vector<bool> used;
    // Gives the enhanced index, which starts at 1 because index 0 stands for the metafile itself,
    // or -1 when the table is full. Reusing the lowest free slot is what keeps later select and
    // delete records pointing at the right objects.
    int Take()
    {
        for (size_t i = 0; i < used.size(); ++i)
            if (!used[i])
            {
                used[i] = true;
                return static_cast<int>(i) + 1;
            }
        return -1;
    }
};

// Writes points as 16-bit pairs, x before y as in the source. The caller checks that the record
// holds 2 * count words from first.
void WritePoly(EmfWriter& out, DWORD type, const WmfReader& r, uint32_t first, uint32_t count)
{
    const size_t start = out.Begin(type);
    out.Put32(0), out.Put32(0), out.Put32(-1), out.Put32(-1); // bounds not computed
    out.Put32(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const int16_t xy[2] = {r.S(first + 2 * i), r.S(first + 2 * i + 1)};
        out.Put(xy, 4);
    }
    out.End(start);
}

// Writes one text record: a fixed part of 76 bytes, the string widened to UTF-16, then the
// advances if there are any. Without withDx neither r nor dxWord is used, and the advance offset
// stays 0.
void WriteText(EmfWriter& out, int x, int y, UINT options, const int16_t* rect, const BYTE* text, uint32_t count,
               const WmfReader& r, uint32_t dxWord, bool withDx)
{
    const size_t start = out.Begin(EMR_EXTTEXTOUTW);
    out.Put32(0), out.Put32(0), out.Put32(-1), out.Put32(-1);
    out.Put32(GM_COMPATIBLE);
    const float scale = 0;
    out.Put(&scale, 4), out.Put(&scale, 4);
    out.Put32(x), out.Put32(y), out.Put32(count);
    const uint32_t offString = 76;
    // The string is padded to four bytes before the advances: 5 characters take 10 bytes, padded
    // to 12, so the advances start at 88. The padding written below must agree with this.
    const uint32_t offDx = withDx ? offString + (2 * count + 3) / 4 * 4 : 0;
    out.Put32(offString), out.Put32(options);
    for (int i = 0; i < 4; ++i)
        out.Put32(rect ? rect[i] : 0);
    out.Put32(offDx);
    // Bytes of the system code page: Latin-1 here.
    for (uint32_t i = 0; i < count; ++i)
    {
        const WCHAR c = text[i];
        out.Put(&c, 2);
    }
    out.bytes.resize((out.bytes.size() + 3) / 4 * 4, 0);
    if (withDx)
        for (uint32_t i = 0; i < count; ++i)
            out.Put32(r.S(dxWord + i));
    out.End(start);
}

// The DIB of a blit record from the word, as an EMR_STRETCHDIBITS; false when it does not fit.
bool WriteDib(EmfWriter& out, const WmfReader& r, uint32_t dibWord, uint32_t endWord, int x, int y, int w, int h,
              int sx, int sy, int sw, int sh, DWORD rop, DWORD usage)
{
    // A blit recorded without a bitmap ends where the DIB would start.
    if (dibWord >= endWord)
        return false;
    const size_t available = 2 * size_t(endWord - dibWord);
    const BYTE* dib = r.Bytes(dibWord);
    BITMAPINFOHEADER bih;
    if (available < sizeof bih)
        return false;
    // Copied out because the DIB lies on a word boundary, which need not suit the header's 32-bit
    // fields.
    std::memcpy(&bih, dib, sizeof bih);
    // The lower limit on biSize also turns away the older 12-byte core header, whose fields are
    // laid out differently.
    if (bih.biSize < sizeof bih || bih.biSize > available || bih.biBitCount == 0 || bih.biBitCount > 32)
        return false;
    // A zero biClrUsed means the full table for the depth: 16 entries at 4 bits, 256 at 8. The
    // count is 64 bits wide so that a huge biClrUsed fails the size test below instead of wrapping
    // round.
    uint64_t colors = bih.biBitCount <= 8 ? (bih.biClrUsed ? bih.biClrUsed : (1u << bih.biBitCount)) : 0;
    if (bih.biCompression == BI_BITFIELDS)
        colors = 3;
    const uint64_t infoSize = bih.biSize + 4 * colors;
    if (infoSize > available)
        return false;
    const uint32_t cbInfo = static_cast<uint32_t>(infoSize);
    // Whatever follows the header and colour table is passed on as pixel data.
    const uint32_t cbBits = static_cast<uint32_t>(available - infoSize);
    // The fixed part is 80 bytes: type and size 8, bounds 16, then sixteen... fields of position,
    // offsets and size.
    const uint32_t offBmi = 80;
    const uint32_t offBits = offBmi + (cbInfo + 3) / 4 * 4;
    const size_t start = out.Begin(EMR_STRETCHDIBITS);
    out.Put32(0), out.Put32(0), out.Put32(-1), out.Put32(-1);
    // The target's position and the source rectangle come first; the target's size goes at the end
    // of the fixed part.
    out.Put32(x), out.Put32(y), out.Put32(sx), out.Put32(sy), out.Put32(sw), out.Put32(sh);
    out.Put32(offBmi), out.Put32(cbInfo), out.Put32(offBits), out.Put32(cbBits), out.Put32(usage), out.Put32(rop);
    out.Put32(w), out.Put32(h);
    out.Put(dib, cbInfo);
    out.bytes.resize((out.bytes.size() + 3) / 4 * 4, 0);
    out.Put(dib + cbInfo, cbBits);
    out.End(start);
    return true;
}

// Converts the records; false when one runs past the end or below its header.
bool ConvertRecords(const WmfReader& r, uint32_t headerWords, EmfWriter& out, ObjectSlots& slots)
{
    uint32_t at = headerWords;
    while (at < r.Words())
    {
        // Even the smallest record has three words: a 32-bit size and the function number.
        if (r.Words() - at < 3)
            return false;
        const DWORD size = r.D(at);
        const WORD function = r.W(at + 2);
        // A size below 3 could leave the loop standing still. The remaining words are compared by
        // subtraction, since at + size could wrap round.
        if (size < 3 || size > r.Words() - at)
            return false;
        const uint32_t p = at + 3;       // first parameter word
        const uint32_t params = size - 3; // parameter words
        const uint32_t end = at + size;
        // A record with too few parameters is skipped rather than failing the whole conversion.
        auto need = [&](uint32_t n) { return params >= n; };
        switch (function)
        {
        case 0x0000: // META_EOF
            return true;
        case 0x001E: out.Rec(EMR_SAVEDC, {}); break;
        // The enhanced record takes relative levels below zero, so -2 is kept while an absolute
        // level such as 1 becomes -1, the last saved state.
        case 0x0127: if (need(1)) out.Rec(EMR_RESTOREDC, {r.S(p) < 0 ? r.S(p) : -1}); break;
        case 0x0102: if (need(1)) out.Rec(EMR_SETBKMODE, {r.W(p)}); break;
        case 0x0103: if (need(1)) out.Rec(EMR_SETMAPMODE, {r.W(p)}); break;
        case 0x0104: if (need(1)) out.Rec(EMR_SETROP2, {r.W(p)}); break;
        case 0x0106: if (need(1)) out.Rec(EMR_SETPOLYFILLMODE, {r.W(p)}); break;
        case 0x0107: if (need(1)) out.Rec(EMR_SETSTRETCHBLTMODE, {r.W(p)}); break;
        case 0x012E: if (need(1)) out.Rec(EMR_SETTEXTALIGN, {r.W(p)}); break;
        case 0x0201: if (need(2)) out.Rec(EMR_SETBKCOLOR, {r.D(p)}); break;
        case 0x0209: if (need(2)) out.Rec(EMR_SETTEXTCOLOR, {r.D(p)}); break;
        // Metafile parameters are stored in reverse order of the call, y before x, so this and the
        // following pairs are swapped.
        case 0x020B: if (need(2)) out.Rec(EMR_SETWINDOWORGEX, {r.S(p + 1), r.S(p)}); break;
        case 0x020C: if (need(2)) out.Rec(EMR_SETWINDOWEXTEX, {r.S(p + 1), r.S(p)}); break;
        case 0x020D: if (need(2)) out.Rec(EMR_SETVIEWPORTORGEX, {r.S(p + 1), r.S(p)}); break;
        case 0x020E: if (need(2)) out.Rec(EMR_SETVIEWPORTEXTEX, {r.S(p + 1), r.S(p)}); break;
        case 0x0213: if (need(2)) out.Rec(EMR_LINETO, {r.S(p + 1), r.S(p)}); break;
        case 0x0214: if (need(2)) out.Rec(EMR_MOVETOEX, {r.S(p + 1), r.S(p)}); break;
        case 0x0415:
        case 0x0416:
        case 0x0418:
        case 0x041B:
            if (need(4))
            {
                const DWORD type = function == 0x0415 ? EMR_EXCLUDECLIPRECT
                                   : function == 0x0416 ? EMR_INTERSECTCLIPRECT
                                   : function == 0x0418 ? EMR_ELLIPSE
                                                        : EMR_RECTANGLE;
                // Stored as bottom, right, top, left and written as left, top, right, bottom.
                out.Rec(type, {r.S(p + 3), r.S(p + 2), r.S(p + 1), r.S(p)});
            }
            break;
        case 0x061C:
            // The box comes first and the width and height of the corner ellipse last, again by
            // reading the words backwards.
            if (need(6))
                out.Rec(EMR_ROUNDRECT, {r.S(p + 5), r.S(p + 4), r.S(p + 3), r.S(p + 2), r.S(p + 1), r.S(p)});
            break;
        case 0x0817:
        case 0x081A:
        case 0x0830:
            // Eight words read backwards give the bounding box, then the start point and the end
            // point of the arc.
            if (need(8))
                out.Rec(function == 0x0817 ? EMR_ARC : function == 0x081A ? EMR_PIE : EMR_CHORD,
                        {r.S(p + 7), r.S(p + 6), r.S(p + 5), r.S(p + 4), r.S(p + 3), r.S(p + 2), r.S(p + 1), r.S(p)});
            break;
        case 0x0324:
        case 0x0325:
            // The first word counts the points and each takes two words, so a triangle needs 7
            // parameter words.
            if (need(1) && params >= 1 + 2 * uint32_t(r.W(p)))
                WritePoly(out, function == 0x0324 ? EMR_POLYGON16 : EMR_POLYLINE16, r, p + 1, r.W(p));
            break;
        case 0x0538:
        {
            if (!need(1))
                break;
            const uint32_t polys = r.W(p);
            if (params < 1 + polys)
                break;
            uint32_t total = 0;
            for (uint32_t i = 0; i < polys; ++i)
                total += r.W(p + 1 + i);
            if (params < 1 + polys + 2 * total)
                break;
            const size_t start = out.Begin(EMR_POLYPOLYGON16);
            // The layout is the bounds, both counts, the points in each polygon and then the
            // points of all polygons in one list.
            out.Put32(0), out.Put32(0), out.Put32(-1), out.Put32(-1);
            out.Put32(polys), out.Put32(total);
            for (uint32_t i = 0; i < polys; ++i)
                out.Put32(r.W(p + 1 + i));
            // Both formats keep a point as 16-bit x and y, four bytes in all, so the list is
            // copied as a block.
            out.Put(r.Bytes(p + 1 + polys), 4 * size_t(total));
            out.End(start);
            break;
        }
        // The metafile names the slot from 0, the enhanced record from 1.
        case 0x012D: if (need(1)) out.Rec(EMR_SELECTOBJECT, {r.W(p) + 1}); break;
        case 0x01F0:
            // A slot outside the table is ignored. Freeing a slot lets the next creation take it,
            // as Take expects.
            if (need(1) && r.W(p) < slots.used.size())
            {
                slots.used[r.W(p)] = false;
                out.Rec(EMR_DELETEOBJECT, {r.W(p) + 1});
            }
            break;
        case 0x02FA: // META_CREATEPENINDIRECT
        {
            // Taken whether or not the record is complete, because each creation counts in the
            // numbering of later ones. With a full table the object is dropped.
            const int slot = slots.Take();
            // The words are the style, the width as a point whose y is not used, and the colour in
            // two words.
            if (slot > 0)
                out.Rec(EMR_CREATEPEN, {slot, r.W(p), need(2) ? r.S(p + 1) : 0, 0, need(5) ? r.D(p + 3) : 0});
            break;
        }
        case 0x02FC: // META_CREATEBRUSHINDIRECT
        {
            const int slot = slots.Take();
            if (slot > 0)
            {
                WORD style = r.W(p);
                // The other styles need a bitmap that this record does not carry, so they become a
                // brush that paints nothing.
                if (style != BS_SOLID && style != BS_NULL && style != BS_HATCHED)
                    style = BS_NULL;
                out.Rec(EMR_CREATEBRUSHINDIRECT, {slot, style, need(3) ? r.D(p + 1) : 0, need(4) ? r.W(p + 3) : 0});
            }
            break;
        }
        case 0x02FB: // META_CREATEFONTINDIRECT
        {
            const int slot = slots.Take();
            if (slot <= 0)
                break;
            LOGFONTW font = {};
            // Five words of measurements and four words holding eight byte-sized fields come
            // before the face name.
            if (need(9))
            {
                font.lfHeight = r.S(p);
                font.lfWidth = r.S(p + 1);
                font.lfEscapement = r.S(p + 2);
                font.lfOrientation = r.S(p + 3);
                font.lfWeight = r.S(p + 4);
                // The fields from lfItalic to lfPitchAndFamily are single bytes in the same order
                // in both structures, so they are copied together.
                std::memcpy(&font.lfItalic, r.Bytes(p + 5), 8);
                // At most 31 characters, so that the zeroed last element still ends the name; a
                // name without a terminator stops at the end of the record.
                const uint32_t faceBytes = std::min<uint32_t>(2 * (params - 9), LF_FACESIZE - 1);
                for (uint32_t i = 0; i < faceBytes && r.Bytes(p + 9)[i]; ++i)
                    font.lfFaceName[i] = r.Bytes(p + 9)[i];
            }
            const size_t start = out.Begin(EMR_EXTCREATEFONTINDIRECTW);
            out.Put32(slot);
            out.Put(&font, sizeof font);
            out.End(start);
            break;
        }
        case 0x00F7: // palettes, pattern brushes and regions hold a slot but draw nothing here
        case 0x0142:
        case 0x01F9:
        case 0x06FF:
        {
            // A null brush fills the slot, so that selecting or deleting it still finds an object
            // and later objects keep their numbers.
            const int slot = slots.Take();
            if (slot > 0)
                out.Rec(EMR_CREATEBRUSHINDIRECT, {slot, BS_NULL, 0, 0});
            break;
        }
        case 0x0521: // META_TEXTOUT
        {
            if (!need(1))
                break;
            const uint32_t count = r.W(p);
            // The text is padded to whole words: 5 characters take 3.
            const uint32_t textWords = (count + 1) / 2;
            // After the count and the text come y and x, so 5 characters need 1 + 3 + 2 = 6
            // parameter words.
            if (params < 1 + textWords + 2)
                break;
            WriteText(out, r.S(p + 1 + textWords + 1), r.S(p + 1 + textWords), 0, nullptr, r.Bytes(p + 1), count, r, 0,
                      false);
            break;
        }
        case 0x0A32: // META_EXTTEXTOUT
        {
            if (!need(4))
                break;
            // The words are y, x, the count and the options, then the optional rectangle, the text
            // and the optional advances.
            const uint32_t count = r.W(p + 2);
            const UINT options = r.W(p + 3);
            uint32_t text = p + 4;
            int16_t rect[4];
            // These bits are ETO_OPAQUE and ETO_CLIPPED; the rectangle is present when either is
            // set, and it moves the text four words on.
            const bool withRect = options & 0x0006;
            if (withRect)
            {
                if (!need(8))
                    break;
                for (int i = 0; i < 4; ++i)
                    rect[i] = r.S(p + 4 + i);
                text += 4;
            }
            const uint32_t textWords = (count + 1) / 2;
            if (text + textWords > end)
                break;
            // No flag tells whether advances follow; they are taken when the record has room for
            // one word per character. Without a rectangle, 4 characters need 4 + 2 + 4 = 10
            // parameter words.
            const bool withDx = text + textWords + count <= end && count > 0;
            // The two rectangle options are kept and other bits are dropped.
            WriteText(out, r.S(p + 1), r.S(p), options & 0x0006, withRect ? rect : nullptr, r.Bytes(text), count, r,
                      text + textWords, withDx);
            break;
        }
        case 0x0F43: // META_STRETCHDIB
            // The raster operation takes two words and the colour use one, then the source and
            // target rectangles follow backwards up to the DIB at word 11. A DIB that does not fit
            // loses this one picture, not the conversion.
            if (need(11))
                WriteDib(out, r, p + 11, end, r.S(p + 10), r.S(p + 9), r.S(p + 8), r.S(p + 7), r.S(p + 6), r.S(p + 5),
                         r.S(p + 4), r.S(p + 3), r.D(p), r.W(p + 2));
            break;
        case 0x0B41: // META_DIBSTRETCHBLT
            // The same order without the word for colour use, so each position is one lower and
            // the table is taken as RGB.
            if (need(10))
                WriteDib(out, r, p + 10, end, r.S(p + 9), r.S(p + 8), r.S(p + 7), r.S(p + 6), r.S(p + 5), r.S(p + 4),
                         r.S(p + 3), r.S(p + 2), r.D(p), DIB_RGB_COLORS);
            break;
        case 0x0940: // META_DIBBITBLT
            // This record has a single width and height, which serve for both the target and the
            // source.
            if (need(8))
                WriteDib(out, r, p + 8, end, r.S(p + 7), r.S(p + 6), r.S(p + 5), r.S(p + 4), r.S(p + 3), r.S(p + 2),
                         r.S(p + 5), r.S(p + 4), r.D(p), DIB_RGB_COLORS);
            break;
        // Functions not listed are left out of the result.
        default:
            break;
        }
        // The stored size decides where the next record starts, however many of its words were
        // used.
        at = end;
    }
    // Data that stops exactly at a record boundary is accepted without an end record.
    return true;
}

// The first window extent and origin the metafile sets, when it sets one.
bool FindWindow(const WmfReader& r, uint32_t headerWords, POINT& org, SIZE& ext)
{
    bool found = false;
    org = {0, 0};
    for (uint32_t at = headerWords; at + 3 <= r.Words();)
    {
        const DWORD size = r.D(at);
        // The same limits as in ConvertRecords, but here a bad record just ends the search.
        if (size < 3 || size > r.Words() - at)
            break;
        const WORD function = r.W(at + 2);
        if (function == 0x020B && size >= 5)
            org = {r.S(at + 4), r.S(at + 3)};
        if (function == 0x020C && size >= 5 && !found)
        {
            ext = {r.S(at + 4), r.S(at + 3)};
            // An extent with a zero side cannot serve as a picture size, so the search goes on to
            // the next one.
            found = ext.cx != 0 && ext.cy != 0;
        }
        if (function == 0)
            break;
        at += size;
    }
    return found;
}
} // namespace

// Converts in one pass behind a reserved header: measure the device, settle the picture's size,
// write the mapping, convert the records, then fill in the header. Gives null for bad data, an
// unusable device or a picture under one pixel.
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC reference, const METAFILEPICT* picture)
{
    // The metafile header takes nine words, 18 bytes.
    if (!data || size < 18)
        return nullptr;
    const WmfReader r(data, size / 2);
    const WORD type = r.W(0), headerWords = r.W(1);
    // Type 1 is a metafile in memory and 2 one on disk. A placeable header in front of the data
    // fails here, so the caller has to remove it first.
    if ((type != 1 && type != 2) || headerWords != 9)
        return nullptr;
    // The reference device: its pixels and its size in millimetres at its resolution.
    HDC screen = reference ? nullptr : CreateCompatibleDC(nullptr);
    // Without a reference a temporary screen DC is used, and it is deleted as soon as its
    // measurements are read.
    HDC ref = reference ? reference : screen;
    SIZEL device = {GetDeviceCaps(ref, HORZRES), GetDeviceCaps(ref, VERTRES)};
    const int dpiX = GetDeviceCaps(ref, LOGPIXELSX), dpiY = GetDeviceCaps(ref, LOGPIXELSY);
    if (screen)
        DeleteDC(screen);
    if (device.cx <= 0 || device.cy <= 0 || dpiX <= 0 || dpiY <= 0)
        return nullptr;
    // 1920 pixels at 96 dpi make 1920 * 25.4 / 96 = 508 mm.
    const double mmX = device.cx * 25.4 / dpiX, mmY = device.cy * 25.4 / dpiY;
    // At least 1, because the picture's size is divided by these below.
    const SIZEL millimetres = {std::max<LONG>(1, std::lround(mmX)), std::max<LONG>(1, std::lround(mmY))};

    EmfWriter out;
    ENHMETAHEADER h = {};
    // Holds the header's place with zeros; its sizes and counts are known after the conversion.
    out.Put(&h, sizeof h);
    out.records = 1;
    // The picture's size in reference pixels and 0.01 mm.
    double widthPx = 0, heightPx = 0;
    // Just these two mapping modes with positive extents give a size in 0.01 mm; otherwise the
    // picture record is passed over.
    const bool scaled = picture && (picture->mm == MM_ANISOTROPIC || picture->mm == MM_ISOTROPIC) &&
                        picture->xExt > 0 && picture->yExt > 0;
    POINT org;
    SIZE ext;
    const bool hasWindow = FindWindow(r, headerWords, org, ext);
    if (scaled)
    {
        // An extent of 2540 is 25.4 mm, which on a device 1920 pixels and 508 mm wide gives 96
        // pixels.
        widthPx = picture->xExt / 100.0 * device.cx / millimetres.cx;
        heightPx = picture->yExt / 100.0 * device.cy / millimetres.cy;
        // Written ahead of the converted records, so that the window extents they set are scaled
        // to this viewport.
        out.Rec(EMR_SETMAPMODE, {picture->mm});
        out.Rec(EMR_SETVIEWPORTEXTEX, {std::lround(widthPx), std::lround(heightPx)});
    }
    else if (hasWindow)
    {
        // Without a picture record the metafile's own window is the picture, one unit a pixel.
        widthPx = std::abs(ext.cx);
        // A negative extent flips the axis, but the picture's size is still positive.
        heightPx = std::abs(ext.cy);
        out.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC});
        out.Rec(EMR_SETVIEWPORTEXTEX, {std::lround(widthPx), std::lround(heightPx)});
    }
    else
    {
        widthPx = device.cx;
        heightPx = device.cy;
    }
    if (widthPx < 1 || heightPx < 1)
        return nullptr;
    ObjectSlots slots;
    // Word 5 of the header is the number of object slots the metafile needs at one time.
    slots.used.assign(r.W(5), false);
    if (!ConvertRecords(r, headerWords, out, slots))
        return nullptr;
    // No palette entries, their offset, and the record's size of 20 bytes repeated at its end.
    out.Rec(EMR_EOF, {0, 16, 20});

    h.iType = EMR_HEADER;
    h.nSize = sizeof h;
    h.rclBounds = {0, 0, static_cast<LONG>(std::lround(widthPx)), static_cast<LONG>(std::lround(heightPx))};
    // Rounded up, so that the frame gives back at least the picture's pixels.
    h.rclFrame = {0, 0, static_cast<LONG>(std::ceil(widthPx * millimetres.cx * 100 / device.cx)),
                  static_cast<LONG>(std::ceil(heightPx * millimetres.cy * 100 / device.cy))};
    // The given extents are already in 0.01 mm, so they are used directly instead of going through
    // pixels and back.
    if (scaled)
        h.rclFrame = {0, 0, picture->xExt, picture->yExt};
    h.dSignature = ENHMETA_SIGNATURE;
    h.nVersion = 0x10000;
    // Taken after the end record, so that the length and the record count cover the whole
    // metafile.
    h.nBytes = static_cast<DWORD>(out.bytes.size());
    h.nRecords = out.records;
    // One more than the slots, for the reserved index 0, and held to what 16 bits can store.
    h.nHandles = static_cast<WORD>(std::min<size_t>(0xFFFF, slots.used.size() + 1));
    h.szlDevice = device;
    h.szlMillimeters = millimetres;
    // Computed from the unrounded millimetres, so it keeps the precision that the whole
    // millimetres lose.
    h.szlMicrometers = {static_cast<LONG>(std::lround(mmX * 1000)), static_cast<LONG>(std::lround(mmY * 1000))};
    // Overwrites the zeros reserved at the start.
    std::memcpy(out.bytes.data(), &h, sizeof h);
    return RegisterEnhMetaFile(std::move(out.bytes));
}
