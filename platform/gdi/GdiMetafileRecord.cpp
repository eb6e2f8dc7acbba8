// Recording DCs: memory DCs whose drawing calls are also stored as enhanced-metafile records.
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiMetafileInternal.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiPens.h"
#include "platform/gdi/GdiRecordHook.h"
#include "platform/gdi/GdiRegion.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/FileInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Counts the DCs that have an entry in g_recorders. DeleteObject reads it first, so that deleting
// an object takes no recorder lock while nothing is being recorded.
std::atomic<int> g_gdiRecordingDcs{0};

// Builds one metafile in memory. A record is a Begin, some Put calls and an End; a function that
// may refuse its input has to do so before Begin, since a begun record is not rolled back.
class GdiMetafileRecorder
{
public:
    std::vector<BYTE> bytes;
    DWORD records = 0;
    std::map<HGDIOBJ, DWORD> objects; // recorded objects and their table index
    // Slot i tells whether table index i is taken. The vector never shrinks, so its size at close
    // is the number of table slots the metafile needs, index 0 included.
    std::vector<bool> used = {true};  // index 0 is the metafile itself
    int64_t brush = ENHMETA_STOCK_OBJECT | WHITE_BRUSH; // the index of the brush last selected
    std::string path;

    void Put(const void* p, size_t n)
    {
        const BYTE* b = static_cast<const BYTE*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // Takes int64_t so that signed coordinates and DWORD values go through the same call, and
    // keeps the low 32 bits: -1 is stored as 0xFFFFFFFF.
    void Put32(int64_t v)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        Put(&u, 4);
    }
    // Writes the type and a zero in place of the size, which End fills in. The result is an offset
    // and not a pointer, because later Put calls may reallocate the bytes.
    size_t Begin(DWORD type)
    {
        const size_t start = bytes.size();
        Put32(type);
        Put32(0);
        return start;
    }
    // Pads the record with zeros to a multiple of 4 and stores its padded size just after the
    // type: 21 bytes of content become a record of 24. Records therefore start on 4-byte
    // boundaries, which the offsets inside them rely on.
    void End(size_t start)
    {
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
        const uint32_t size = static_cast<uint32_t>(bytes.size() - start);
        std::memcpy(bytes.data() + start + 4, &size, 4);
        ++records;
    }
    // An empty rectangle, its right and bottom edges lying before its left and top: no drawn
    // extent is worked out for the records.
    void Bounds() { Put32(0), Put32(0), Put32(-1), Put32(-1); }
    // Hands out the lowest free index and grows the table only when none is free. With 1, 2 and 3
    // taken and 2 deleted, the next object gets 2 and the table keeps its four slots.
    DWORD TakeIndex()
    {
        for (size_t i = 1; i < used.size(); ++i)
            if (!used[i])
            {
                used[i] = true;
                return static_cast<DWORD>(i);
            }
        used.push_back(true);
        return static_cast<DWORD>(used.size() - 1);
    }
};

namespace
{
std::mutex g_recordersLock;
std::map<HDC, std::shared_ptr<GdiMetafileRecorder>> g_recorders;
// How many record scopes are open on this thread.
thread_local int t_recordDepth = 0;

std::shared_ptr<GdiMetafileRecorder> FindRecorder(HDC dc)
{
    std::lock_guard<std::mutex> guard(g_recordersLock);
    auto it = g_recorders.find(dc);
    return it == g_recorders.end() ? nullptr : it->second;
}
} // namespace

// Only the outermost scope on a thread looks up a recorder. When one recorded call is carried out
// through another, the inner scope finds a depth above 0 and leaves its recorder unset, so the
// drawing is not stored twice.
void GdiRecordScope::Enter(HDC dc)
{
    entered_ = true;
    if (t_recordDepth++ == 0)
        recorder = FindRecorder(dc).get(); // the DC holds it until CloseEnhMetaFile on this thread
}

void GdiRecordScope::Leave()
{
    --t_recordDepth;
}

void RecordParams(GdiMetafileRecorder* r, DWORD type, std::initializer_list<int64_t> params)
{
    const size_t start = r->Begin(type);
    for (int64_t v : params)
        r->Put32(v);
    r->End(start);
}

// Drops the whole call when it has too many points. The cap of 0x1000000 points at 8 bytes each
// keeps the record at about 128 MiB, well within its 32-bit size field.
void RecordPoly(GdiMetafileRecorder* r, DWORD type, const POINT* points, DWORD count)
{
    if (!points || count > 0x1000000)
        return;
    const size_t start = r->Begin(type);
    r->Bounds();
    r->Put32(count);
    for (DWORD i = 0; i < count; ++i)
        r->Put32(points[i].x), r->Put32(points[i].y);
    r->End(start);
}

void RecordPolyPoly(GdiMetafileRecorder* r, DWORD type, const POINT* points, const DWORD* counts, DWORD n)
{
    if (!points || !counts || n > 0x100000)
        return;
    // Summed in 64 bits: up to 0x100000 counts of 32 bits each could wrap a DWORD and slip under
    // the limit below.
    uint64_t total = 0;
    for (DWORD i = 0; i < n; ++i)
        total += counts[i];
    if (total > 0x1000000)
        return;
    const size_t start = r->Begin(type);
    r->Bounds();
    r->Put32(n);
    r->Put32(static_cast<int64_t>(total));
    for (DWORD i = 0; i < n; ++i)
        r->Put32(counts[i]);
    for (uint64_t i = 0; i < total; ++i)
        r->Put32(points[i].x), r->Put32(points[i].y);
    r->End(start);
}

void RecordPolyPolygon(GdiMetafileRecorder* r, const POINT* points, const INT* counts, int n)
{
    if (!counts || n < 0)
        return;
    // The counts become unsigned for RecordPolyPoly, so each is looked at as signed once more; a
    // single negative count drops the whole call instead of turning into a huge one.
    std::vector<DWORD> c(counts, counts + n);
    for (INT v : c)
        if (static_cast<INT>(v) < 0)
            return;
    RecordPolyPoly(r, EMR_POLYPOLYGON, points, c.data(), static_cast<DWORD>(n));
}

// Stores the selection of an object, preceded by a create record the first time this recorder
// meets the handle. A region is stored as a clip instead, and bitmaps and other kinds leave no
// record.
void RecordSelect(GdiMetafileRecorder* r, HGDIOBJ handle)
{
    auto object = LookupGdiObject(handle);
    if (!object)
        return;
    if (object->kind == GdiObject::Kind::Region)
    {
        RecordClip(r, static_cast<HRGN>(handle), RGN_COPY);
        return;
    }
    if (object->kind != GdiObject::Kind::Pen && object->kind != GdiObject::Kind::Brush &&
        object->kind != GdiObject::Kind::Font)
        return;
    if (object->stock)
    {
        // The object does not know its stock number, so the number is found by comparing handles.
        // Stock objects need no create record and take no table index.
        for (int i = 0; i <= 31; ++i)
            if (GetStockObject(i) == handle)
            {
                RecordParams(r, EMR_SELECTOBJECT, {int64_t(ENHMETA_STOCK_OBJECT | DWORD(i))});
                return;
            }
        return;
    }
    auto known = r->objects.find(handle);
    DWORD index = 0;
    if (known != r->objects.end())
        index = known->second;
    else
    {
        index = r->TakeIndex();
        if (object->kind == GdiObject::Kind::Pen)
        {
            const auto& pen = static_cast<const GdiPen&>(*object);
            // The zero after the width is the unused y part of the pen's width point. Only the low
            // four bits of the style are kept.
            RecordParams(r, EMR_CREATEPEN, {index, pen.style & 0xF, pen.width, 0, pen.color});
        }
        else if (object->kind == GdiObject::Kind::Brush)
        {
            const auto& brush = static_cast<const GdiBrush&>(*object);
            // Pattern brushes are stored by their colour: the records carry no bitmap here.
            const DWORD style = brush.style == BS_NULL || brush.hollow ? BS_NULL
                                : brush.style == BS_HATCHED             ? BS_HATCHED
                                                                        : BS_SOLID;
            RecordParams(r, EMR_CREATEBRUSHINDIRECT, {index, style, brush.color, int64_t(brush.hatch)});
        }
        else
        {
            LOGFONTW font = {};
            if (GetObjectW(handle, sizeof font, &font) != sizeof font)
            {
                // The index goes back to the free ones, as no create record was written for it and
                // the handle has not yet been entered in the map.
                r->used[index] = false;
                return;
            }
            const size_t start = r->Begin(EMR_EXTCREATEFONTINDIRECTW);
            r->Put32(index);
            r->Put(&font, sizeof font);
            r->End(start);
        }
        // From here on selecting the same handle writes only a select record, until
        // RecordDeleteEverywhere forgets it.
        r->objects[handle] = index;
    }
    if (object->kind == GdiObject::Kind::Brush)
        r->brush = index;
    RecordParams(r, EMR_SELECTOBJECT, {index});
}

// A pattern blit: the bitmap fields of EMR_BITBLT left empty.
void RecordPatBlt(GdiMetafileRecorder* r, int x, int y, int width, int height, DWORD rop)
{
    const size_t start = r->Begin(EMR_BITBLT);
    r->Bounds();
    r->Put32(x), r->Put32(y), r->Put32(width), r->Put32(height), r->Put32(rop);
    r->Put32(0), r->Put32(0); // source origin
    const XFORM identity = {1, 0, 0, 1, 0, 0};
    r->Put(&identity, sizeof identity);
    for (int i = 0; i < 6; ++i) // source colour, usage, and no bitmap
        r->Put32(0);
    r->End(start);
}

void RecordFillRect(GdiMetafileRecorder* r, const RECT* rect, HBRUSH brush)
{
    // Only brushes of this layer can be stored; system-colour brushes are left out.
    if (!rect || !LookupGdiBrush(brush))
        return;
    const int64_t previous = r->brush;
    RecordSelect(r, brush);
    // The right and bottom edges are exclusive, so left 10 and right 30 give a width of 20.
    RecordPatBlt(r, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
    RecordParams(r, EMR_SELECTOBJECT, {previous});
    r->brush = previous;
}

// Ends the object's life in each recording that has met it. DeleteObject calls this before the
// object leaves the handle table; the maps hold only pens, brushes and fonts that are not stock,
// so handles of other kinds match nothing here.
void RecordDeleteEverywhere(HGDIOBJ object)
{
    std::lock_guard<std::mutex> guard(g_recordersLock);
    for (auto& [dc, r] : g_recorders)
    {
        auto it = r->objects.find(object);
        if (it == r->objects.end())
            continue;
        RecordParams(r.get(), EMR_DELETEOBJECT, {it->second});
        // The remembered index is about to become free and may soon name another object, so a
        // later RecordFillRect must not select it again.
        if (r->brush == it->second)
            r->brush = ENHMETA_STOCK_OBJECT | WHITE_BRUSH;
        r->used[it->second] = false;
        // The handle has to be forgotten together with its index; otherwise a later select of the
        // same handle value would refer to a deleted table entry.
        r->objects.erase(it);
    }
}

void RecordRestore(GdiMetafileRecorder* r, HDC hdc, int saved)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return;
    // Stored relative to the saves made before it.
    const int count = static_cast<int>(dc->saved.size());
    // A positive number names a save counted from 1, a negative one counts back from the latest.
    // With three saves, 2 becomes 2 - 3 - 1 = -2 and 3 becomes -1. The count must still include
    // the saves being undone, so this has to run before the DC is restored.
    const int relative = saved < 0 ? saved : saved - count - 1;
    if (saved == 0 || relative >= 0 || -relative > count)
        return;
    RecordParams(r, EMR_RESTOREDC, {relative});
}

// A null transform is stored as the identity. Only EMR_MODIFYWORLDTRANSFORM has a mode field, so
// the mode is ignored for other types.
void RecordTransform(GdiMetafileRecorder* r, DWORD type, const XFORM* xform, DWORD mode)
{
    const XFORM identity = {1, 0, 0, 1, 0, 0};
    const XFORM& x = xform ? *xform : identity;
    const size_t start = r->Begin(type);
    r->Put(&x, sizeof x);
    if (type == EMR_MODIFYWORLDTRANSFORM)
        r->Put32(mode);
    r->End(start);
}

void RecordClip(GdiMetafileRecorder* r, HRGN region, int mode)
{
    if (!region)
    {
        // No region is stored as region data of size 0, followed by the mode.
        RecordParams(r, EMR_EXTSELECTCLIPRGN, {0, mode});
        return;
    }
    // The first call only asks for the size. The second must fill exactly that many bytes, or
    // nothing is recorded.
    const DWORD size = GetRegionData(region, 0, nullptr);
    if (size == 0 || size > 0x1000000)
        return;
    std::vector<BYTE> data(size);
    if (GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data.data())) != size)
        return;
    const size_t start = r->Begin(EMR_EXTSELECTCLIPRGN);
    r->Put32(size);
    r->Put32(mode);
    r->Put(data.data(), size);
    r->End(start);
}

// Stores the text as UTF-16 units, followed by the optional advances. Null text is accepted only
// with a count of 0.
void RecordText(GdiMetafileRecorder* r, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                const INT* dx)
{
    if ((!text && count) || count > 0x100000)
        return;
    const size_t start = r->Begin(EMR_EXTTEXTOUTW);
    r->Bounds();
    r->Put32(GM_COMPATIBLE);
    const float scale = 0;
    r->Put(&scale, 4), r->Put(&scale, 4);
    r->Put32(x), r->Put32(y), r->Put32(count);
    // The fixed part of the record: 8 bytes of type and size, 16 of bounds, 12 of mode and scales,
    // 12 of position and count, 8 of text offset and options, 16 of rectangle and 4 for the
    // advances' offset. Adding a field above means changing this number.
    const uint32_t offString = 76;
    // The advances start at the next multiple of 4 after the text: 3 characters take 6 bytes,
    // padded to 8, so the advances begin at 84. An offset of 0 means there are none.
    const uint32_t offDx = dx ? offString + (2 * count + 3) / 4 * 4 : 0;
    r->Put32(offString);
    r->Put32(rect ? options : options & ~DWORD(0x0006));
    const RECT none = {0, 0, 0, 0};
    const RECT& box = rect ? *rect : none;
    r->Put32(box.left), r->Put32(box.top), r->Put32(box.right), r->Put32(box.bottom);
    r->Put32(offDx);
    r->Put(text, 2 * size_t(count));
    // Must pad the same way as offDx was computed, or the advances would not lie where the record
    // says.
    r->bytes.resize((r->bytes.size() + 3) / 4 * 4, 0);
    if (dx)
        r->Put(dx, 4 * size_t(count));
    r->End(start);
}

// Stores the complete bitmap even if the source rectangle covers a part of it. Palette-index
// colours and compressed formats are left out.
void RecordDib(GdiMetafileRecorder* r, int x, int y, int width, int height, int sourceX, int sourceY,
               int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    if (!info || !bits || usage != DIB_RGB_COLORS)
        return;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int64_t rows = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
    if (h.biSize < sizeof h || h.biSize > 1024 || !FitsDibBytes(h.biWidth, rows, h.biBitCount) ||
        (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS))
        return;
    // Colour entries that follow the header: for 8 bits and no biClrUsed that is 256, making
    // cbInfo 40 + 4 * 256 = 1064 with the plain 40-byte header.
    uint64_t colors = h.biBitCount <= 8 ? (h.biClrUsed ? std::min<uint64_t>(h.biClrUsed, 256) : 1u << h.biBitCount) : 0;
    // A plain header with BI_BITFIELDS is followed by three colour masks of 4 bytes; longer
    // headers have the masks inside biSize.
    if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof h)
        colors = 3;
    const uint32_t cbInfo = static_cast<uint32_t>(h.biSize + 4 * colors);
    const uint64_t cbBits = DibStride(uint64_t(h.biWidth), h.biBitCount) * uint64_t(rows);
    if (cbBits > 0x10000000)
        return;
    // The fixed fields take 80 bytes. For the 1064 bytes of header and colours above, the pixels
    // start at 1144.
    const uint32_t offBmi = 80, offBits = offBmi + (cbInfo + 3) / 4 * 4;
    const size_t start = r->Begin(EMR_STRETCHDIBITS);
    r->Bounds();
    r->Put32(x), r->Put32(y), r->Put32(sourceX), r->Put32(sourceY), r->Put32(sourceWidth), r->Put32(sourceHeight);
    r->Put32(offBmi), r->Put32(cbInfo), r->Put32(offBits), r->Put32(static_cast<int64_t>(cbBits)), r->Put32(usage);
    r->Put32(rop), r->Put32(width), r->Put32(height);
    r->Put(info, cbInfo);
    r->bytes.resize((r->bytes.size() + 3) / 4 * 4, 0);
    r->Put(bits, static_cast<size_t>(cbBits));
    r->End(start);
}

// Starts a recording and returns its DC, to be ended by CloseEnhMetaFile. The reference supplies
// the device size and resolution; without one a temporary memory DC does. The description is not
// stored, and the file is not opened until the recording is closed.
HDC CreateEnhMetaFileW(HDC reference, LPCWSTR file, const RECT* frame, LPCWSTR)
{
    HDC screen = reference ? nullptr : CreateCompatibleDC(nullptr);
    HDC ref = reference ? reference : screen;
    const SIZEL device = {GetDeviceCaps(ref, HORZRES), GetDeviceCaps(ref, VERTRES)};
    const int dpiX = GetDeviceCaps(ref, LOGPIXELSX), dpiY = GetDeviceCaps(ref, LOGPIXELSY);
    if (screen)
        DeleteDC(screen);
    if (device.cx <= 0 || device.cy <= 0 || dpiX <= 0 || dpiY <= 0)
        return nullptr;
    auto r = std::make_shared<GdiMetafileRecorder>();
    if (file)
        r->path = tvq::file::NativePath(file);
    ENHMETAHEADER h = {};
    h.iType = EMR_HEADER;
    h.nSize = sizeof h;
    h.dSignature = ENHMETA_SIGNATURE;
    h.nVersion = 0x10000;
    h.szlDevice = device;
    // Pixels divided by dots per inch, times 25.4: 1920 pixels at 96 dpi are 508 mm. The minimum
    // of 1 keeps the divisions for sx and sy away from zero.
    h.szlMillimeters = {std::max<LONG>(1, std::lround(device.cx * 25.4 / dpiX)),
                        std::max<LONG>(1, std::lround(device.cy * 25.4 / dpiY))};
    h.szlMicrometers = {h.szlMillimeters.cx * 1000, h.szlMillimeters.cy * 1000};
    // Without a frame the picture is the whole device: its frame maps back onto its pixels exactly.
    h.rclFrame = frame ? RECTL{frame->left, frame->top, frame->right, frame->bottom}
                       : RECTL{0, 0, h.szlMillimeters.cx * 100, h.szlMillimeters.cy * 100};
    const double sx = double(device.cx) / (h.szlMillimeters.cx * 100.0);
    const double sy = double(device.cy) / (h.szlMillimeters.cy * 100.0);
    // The frame is in hundredths of a millimetre. Rounding outwards keeps partly covered pixels:
    // with the 1920-pixel device above, a right edge of 1000 is 37.8 pixels and becomes 38.
    h.rclBounds = {LONG(std::floor(h.rclFrame.left * sx)), LONG(std::floor(h.rclFrame.top * sy)),
                   LONG(std::ceil(h.rclFrame.right * sx)), LONG(std::ceil(h.rclFrame.bottom * sy))};
    r->Put(&h, sizeof h);
    // The header is put in directly, without Begin and End, so it is counted by hand.
    r->records = 1;
    HDC dc = CreateCompatibleDC(reference);
    if (!dc)
        return nullptr;
    {
        std::lock_guard<std::mutex> guard(g_recordersLock);
        g_recorders[dc] = std::move(r);
    }
    // Raised only after the recorder is in the map, so whoever sees the count because of this DC
    // can also find its recorder.
    g_gdiRecordingDcs.fetch_add(1);
    return dc;
}

// Ends the recording and turns it into a metafile handle. The DC is gone afterwards even when
// writing the file fails and null is returned; a DC that is not recording is left alone.
HENHMETAFILE CloseEnhMetaFile(HDC dc)
{
    std::shared_ptr<GdiMetafileRecorder> r;
    {
        std::lock_guard<std::mutex> guard(g_recordersLock);
        auto it = g_recorders.find(dc);
        if (it == g_recorders.end())
            return nullptr;
        // Taken out of the map first, so that a second close of the same DC finds nothing and the
        // DC's deletion below is no longer tied to a recording.
        r = std::move(it->second);
        g_recorders.erase(it);
    }
    g_gdiRecordingDcs.fetch_sub(1);
    DeleteDC(dc);
    // The end record is 20 bytes: type and size, then three values, the last of which repeats its
    // length. It must be added before the header is patched, as appending may move the bytes and
    // changes both totals.
    RecordParams(r.get(), EMR_EOF, {0, 16, 20});
    auto* h = reinterpret_cast<ENHMETAHEADER*>(r->bytes.data());
    h->nBytes = static_cast<DWORD>(r->bytes.size());
    h->nRecords = r->records;
    h->nHandles = static_cast<WORD>(std::min<size_t>(r->used.size(), 0xFFFF));
    if (!r->path.empty())
    {
        FILE* f = std::fopen(r->path.c_str(), "wb");
        const bool written = f && std::fwrite(r->bytes.data(), 1, r->bytes.size(), f) == r->bytes.size();
        // Buffered data may reach the disk only on closing, so a failing fclose counts as a failed
        // write.
        if (f && std::fclose(f) != 0)
            return nullptr;
        if (!written)
            return nullptr;
    }
    return RegisterEnhMetaFile(std::move(r->bytes));
}
