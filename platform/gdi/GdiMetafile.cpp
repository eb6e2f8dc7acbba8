// Enhanced metafiles held as their bytes, and their playback through this layer's drawing calls.
#include "platform/gdi/GdiMetafile.h"

#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiClip.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiFills.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiMetafileInternal.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiPath.h"
#include "platform/gdi/GdiPens.h"
#include "platform/gdi/GdiRegion.h"
#include "platform/gdi/GdiText.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/FileInternal.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace
{
// Guards the table and the counter. It is held for the table access alone, not during playback, so
// a callback may look up or delete metafiles without a deadlock.
std::mutex g_lock;
// Entries come from RegisterEnhMetaFile only, so readers may count on a header that passed
// ValidEnhMetaFile and on at least 88 bytes. The bytes are const, so threads can play one metafile
// together.
std::map<uintptr_t, std::shared_ptr<const std::vector<BYTE>>> g_metafiles;
// Handles are counter values and not addresses. Counting starts at 1 because 0 would be the null
// handle, and a deleted number is not handed out again, so a stale handle simply finds nothing.
uintptr_t g_next = 1;

// The returned pointer shares ownership: a metafile deleted while it plays keeps its bytes until
// the play lets go of them.
std::shared_ptr<const std::vector<BYTE>> Lookup(HENHMETAFILE metafile)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_metafiles.find(reinterpret_cast<uintptr_t>(metafile));
    return it == g_metafiles.end() ? nullptr : it->second;
}

// The most objects a metafile may declare: its table is allocated before playing.
constexpr DWORD kMaxHandles = 0xFFFF;
// Text beyond this many logical units from the origin is refused, so that no pen position of
// the text layout can overflow.
constexpr int64_t kMaxTextCoordinate = int64_t(1) << 28;

// Every record holds at least its type and size.
constexpr DWORD kMinRecord = 8;

// The result applies a first and b second. With a doubling and b moving by 10, x = 3 goes to 6 and
// then 16; with the operands swapped it would go to 26. The order therefore matters at every call.
XFORM Multiply(const XFORM& a, const XFORM& b)
{
    XFORM r;
    r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
    r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
    r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
    r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
    r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
    r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
    return r;
}

// Transforms read from records can hold infinities or NaN, and products of large finite ones can
// overflow to them, so both inputs and results are tested.
bool Finite(const XFORM& x)
{
    return std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) &&
           std::isfinite(x.eM22) && std::isfinite(x.eDx) && std::isfinite(x.eDy);
}

constexpr XFORM kIdentity = {1, 0, 0, 1, 0, 0};
} // namespace

// Checks the header only: signature, type and a size that is a multiple of 4 and lies within the
// data. The records after it are checked by WalkRecords as they are reached.
bool ValidEnhMetaFile(const BYTE* data, size_t size)
{
    if (!data || size < 88 || size > 0x7FFFFFFF)
        return false;
    ENHMETAHEADER h = {};
    // Copies no more than there is; fields beyond a short header stay 0.
    std::memcpy(&h, data, std::min<size_t>(size, sizeof h));
    return h.iType == EMR_HEADER && h.dSignature == ENHMETA_SIGNATURE && h.nSize >= 88 && h.nSize <= size &&
           h.nSize % 4 == 0;
}

HENHMETAFILE RegisterEnhMetaFile(std::vector<BYTE> bytes)
{
    if (!ValidEnhMetaFile(bytes.data(), bytes.size()))
        return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    const uintptr_t id = g_next++;
    g_metafiles[id] = std::make_shared<const std::vector<BYTE>>(std::move(bytes));
    return reinterpret_cast<HENHMETAFILE>(id);
}

HENHMETAFILE GetEnhMetaFileW(LPCWSTR path)
{
    if (!path)
        return nullptr;
    std::string bytes;
    if (!tvq::file::ReadWholeFile(tvq::file::NativePath(path), bytes, 0x7FFFFFFF))
        return nullptr;
    return RegisterEnhMetaFile(std::vector<BYTE>(bytes.begin(), bytes.end()));
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data)
{
    if (!data)
        return nullptr;
    // The caller's buffer is copied, so it may be freed or changed as soon as this returns.
    return RegisterEnhMetaFile(std::vector<BYTE>(data, data + size));
}

// A null data asks for the size needed. A buffer that is too small gets nothing and the answer is
// 0; there is no partial copy.
UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* data)
{
    const auto bytes = Lookup(metafile);
    if (!bytes)
        return 0;
    if (!data)
        return static_cast<UINT>(bytes->size());
    if (size < bytes->size())
        return 0;
    std::memcpy(data, bytes->data(), bytes->size());
    return static_cast<UINT>(bytes->size());
}

// Unlike GetEnhMetaFileBits this cuts the copy to the caller's size. For an 88-byte header a size
// of 100 returns 88 and a size of 40 returns 40; a null header asks for the available size.
UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header)
{
    const auto bytes = Lookup(metafile);
    if (!bytes)
        return 0;
    ENHMETAHEADER h = {};
    DWORD headerSize = 0;
    // The header's own size field. Registration proved it to be at least 88 and within the bytes,
    // so the copy that follows cannot run past the end.
    std::memcpy(&headerSize, bytes->data() + 4, 4);
    std::memcpy(&h, bytes->data(), std::min<size_t>(headerSize, sizeof h));
    // Older headers end before the micrometre size.
    const UINT available = std::min<UINT>(headerSize, sizeof h);
    if (!header)
        return available;
    const UINT n = std::min(size, available);
    std::memcpy(header, &h, n);
    return n;
}

// Drops only the table's reference. The handle is dead at once, while a play in progress finishes
// on its own reference.
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_metafiles.erase(reinterpret_cast<uintptr_t>(metafile)) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------------
// Playback

namespace
{
// The page state the metafile sets: kept here and folded into the DC's world transform, so that
// the metafile's mapping lands inside the frame whatever the target DC maps.
struct PageState
{
    // Changed by records alone and pushed whole by EMR_SAVEDC. The extents count only in the
    // isotropic and anisotropic modes.
    int mapMode = MM_TEXT;
    POINTL windowOrg = {0, 0};
    SIZEL windowExt = {1, 1};
    POINTL viewportOrg = {0, 0};
    SIZEL viewportExt = {1, 1};
    XFORM world = kIdentity;
};

// The state of one playback, living on the stack of Play. StartPlayer fills in the frame mapping
// and the object table, Play adds what it reads from the DC, and PlayRecord changes the page state
// and the objects from there on.
struct Player
{
    // Null when a metafile is enumerated without a DC; nothing is drawn then.
    HDC dc = nullptr;
    const ENHMETAHEADER* headerCopy = nullptr;
    ENHMETAHEADER header = {};
    // Resolution of the device the metafile was recorded for, taken from its header and not from
    // the target DC.
    double pixelsPerMmX = 1;
    double pixelsPerMmY = 1;
    XFORM playback = kIdentity; // reference device units to the DC's logical units
    XFORM dcWorld = kIdentity;  // the DC's own world transform at the start
    PageState page;
    // Runs in step with the DC's own save stack: one entry for each EMR_SAVEDC not yet restored.
    std::vector<PageState> saved;
    std::vector<HGDIOBJ> objects;  // the metafile's object table; slot 0 is the metafile itself
    std::vector<HGDIOBJ> retired;  // deleted by the metafile while perhaps still selected
    HRGN initialClip = nullptr;    // null: the DC had no clip
    // The DC maps MM_TEXT without world transform: the metafile's page mapping may become its own.
    bool compatibleTarget = false;
    // The target's origins at the start. ApplyTransform rewrites the DC's origins, so it needs
    // these to put them back or add them in.
    POINT dcWindowOrg = {0, 0};
    POINT dcViewportOrg = {0, 0};
    bool failed = false;
};

// The play running on this thread, through which PlayEnhMetaFileRecord finds its state when an
// enumeration callback calls it. Being per thread, it needs no lock.
thread_local Player* t_player = nullptr;

// Maps the metafile's page units to reference device units. With a window extent of 1000 and
// origin of 100, and a viewport extent of 500 and origin of 20, sx is 0.5 and eDx is 20 - 50 =
// -30, so x = 300 lands on 120, the same as (300 - 100) * 0.5 + 20.
XFORM PageTransform(const Player& p)
{
    const PageState& s = p.page;
    XFORM t = kIdentity;
    double sx = 1, sy = 1;
    switch (s.mapMode)
    {
    case MM_TEXT:
        return t;
    // The fixed modes count a physical length with y pointing up, hence the negative sy. At 4
    // pixels per millimetre, 100 units of 0.1 mm span 40 pixels.
    case 2: sx = p.pixelsPerMmX / 10; sy = -p.pixelsPerMmY / 10; break;         // MM_LOMETRIC
    case 3: sx = p.pixelsPerMmX / 100; sy = -p.pixelsPerMmY / 100; break;       // MM_HIMETRIC
    case 4: sx = p.pixelsPerMmX * 0.254; sy = -p.pixelsPerMmY * 0.254; break;   // MM_LOENGLISH
    case 5: sx = p.pixelsPerMmX * 0.0254; sy = -p.pixelsPerMmY * 0.0254; break; // MM_HIENGLISH
    case 6: sx = p.pixelsPerMmX * 25.4 / 1440; sy = -p.pixelsPerMmY * 25.4 / 1440; break; // MM_TWIPS
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        // Guards the divisions below against a zero extent.
        if (s.windowExt.cx == 0 || s.windowExt.cy == 0)
            return t;
        sx = double(s.viewportExt.cx) / s.windowExt.cx;
        sy = double(s.viewportExt.cy) / s.windowExt.cy;
        if (s.mapMode == MM_ISOTROPIC)
        {
            // Both axes take the smaller scale, each keeping its own sign: 2 and -0.5 become 0.5
            // and -0.5. The picture fits the viewport and its flips survive.
            const double m = std::min(std::fabs(sx), std::fabs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    default:
        return t;
    }
    t.eM11 = static_cast<FLOAT>(sx);
    t.eM22 = static_cast<FLOAT>(sy);
    t.eDx = static_cast<FLOAT>(s.viewportOrg.x - s.windowOrg.x * sx);
    t.eDy = static_cast<FLOAT>(s.viewportOrg.y - s.windowOrg.y * sy);
    return t;
}

// Folds the metafile's mapping into the DC. When the metafile and the frame only move what it
// draws by whole pixels, its mapping becomes the DC's own page mapping in compatible mode, so that
// shapes keep the edges their calls give them; anything else goes through the world transform.
bool ApplyTransform(Player& p)
{
    const PageState& s = p.page;
    const XFORM& m = p.playback;
    const bool pageOnly = s.mapMode == MM_TEXT || s.mapMode == MM_ISOTROPIC || s.mapMode == MM_ANISOTROPIC;
    // The world must match the identity byte for byte and the frame must neither scale nor shift
    // by a fraction. The 1e9 bound keeps the conversions to int64_t below well within range.
    if (p.compatibleTarget && pageOnly && std::memcmp(&s.world, &kIdentity, sizeof kIdentity) == 0 &&
        m.eM11 == 1 && m.eM22 == 1 && m.eM12 == 0 && m.eM21 == 0 && m.eDx == std::floor(m.eDx) &&
        m.eDy == std::floor(m.eDy) && std::fabs(m.eDx) < 1e9 && std::fabs(m.eDy) < 1e9)
    {
        // Adds three shifts in 64 bits: a viewport origin of 5, a frame shift of 100 and a DC
        // origin of 10 give 115. A sum beyond 32 bits falls through to the world transform below.
        const int64_t vx = int64_t(s.mapMode == MM_TEXT ? 0 : s.viewportOrg.x) + int64_t(m.eDx) + p.dcViewportOrg.x;
        const int64_t vy = int64_t(s.mapMode == MM_TEXT ? 0 : s.viewportOrg.y) + int64_t(m.eDy) + p.dcViewportOrg.y;
        if (vx >= INT32_MIN && vx <= INT32_MAX && vy >= INT32_MIN && vy <= INT32_MAX)
        {
            // Compatible mode takes only an identity world transform.
            ModifyWorldTransform(p.dc, nullptr, MWT_IDENTITY);
            SetGraphicsMode(p.dc, GM_COMPATIBLE);
            // The mode comes before the extents, which MM_TEXT would ignore, and the window extent
            // comes before the viewport extent, as MM_ISOTROPIC requires for its scale adjustment.
            SetMapMode(p.dc, s.mapMode);
            if (s.mapMode != MM_TEXT)
            {
                SetWindowExtEx(p.dc, s.windowExt.cx, s.windowExt.cy, nullptr);
                SetViewportExtEx(p.dc, s.viewportExt.cx, s.viewportExt.cy, nullptr);
            }
            SetWindowOrgEx(p.dc, s.mapMode == MM_TEXT ? p.dcWindowOrg.x : s.windowOrg.x,
                           s.mapMode == MM_TEXT ? p.dcWindowOrg.y : s.windowOrg.y, nullptr);
            SetViewportOrgEx(p.dc, static_cast<int>(vx), static_cast<int>(vy), nullptr);
            return true;
        }
    }
    // The order is the path of a point: the metafile's world, its page mapping, the placement in
    // the frame, then the DC's own world transform.
    const XFORM combined = Multiply(Multiply(Multiply(s.world, PageTransform(p)), p.playback), p.dcWorld);
    // Tested before the DC is touched, so a transform that overflows leaves the mapping that was
    // in force.
    if (!Finite(combined))
        return false;
    if (p.compatibleTarget)
    {
        // The page mapping of the DC is left as it was at the start.
        SetMapMode(p.dc, MM_TEXT);
        SetWindowOrgEx(p.dc, p.dcWindowOrg.x, p.dcWindowOrg.y, nullptr);
        SetViewportOrgEx(p.dc, p.dcViewportOrg.x, p.dcViewportOrg.y, nullptr);
    }
    // SetWorldTransform takes a general matrix only in advanced mode, so the mode has to change
    // first.
    SetGraphicsMode(p.dc, GM_ADVANCED);
    return SetWorldTransform(p.dc, &combined) != FALSE;
}

// Bounds-checked view of one record.
struct Record
{
    const BYTE* data;
    DWORD size;

    template <typename T>
    bool Get(DWORD offset, T& value) const
    {
        // Comparing the offset first keeps the subtraction from wrapping. In a 20-byte record a
        // 4-byte field fits at offset 16 and not at 17. The value is left as it was on failure.
        if (offset > size || size - offset < sizeof(T))
            return false;
        std::memcpy(&value, data + offset, sizeof(T));
        return true;
    }
    // A field outside the record reads as 0, with no sign of failure; callers that must tell the
    // two apart check the record's size beforehand.
    LONG L(DWORD offset) const
    {
        LONG v = 0;
        Get(offset, v);
        return v;
    }
    bool Has(DWORD bytes) const { return size >= bytes; }
    // True when count items of itemSize bytes fit from offset.
    bool Fits(DWORD offset, uint64_t count, uint64_t itemSize) const
    {
        // The callers pass 32-bit counts and item sizes of at most 8, so the 64-bit product cannot
        // wrap.
        return offset <= size && count * itemSize <= size - offset;
    }
};

// An index with the stock bit names a stock object, any other a slot of the table. Null comes back
// for an empty slot and for an index out of range, and callers treat it as a failed record.
HGDIOBJ ObjectAt(const Player& p, DWORD index)
{
    if (index & ENHMETA_STOCK_OBJECT)
    {
        const DWORD stock = index & ~ENHMETA_STOCK_OBJECT;
        return stock <= 31 ? GetStockObject(static_cast<int>(stock)) : nullptr;
    }
    return index < p.objects.size() ? p.objects[index] : nullptr;
}

// Takes ownership of the object in every case. A null object, from a create call that failed,
// fails the record.
bool StoreObject(Player& p, DWORD index, HGDIOBJ object)
{
    if (!object)
        return false;
    // Slot 0 is reserved, so it cannot be overwritten. The object is deleted here because nothing
    // else would hold it.
    if (index == 0 || index >= p.objects.size())
    {
        DeleteObject(object);
        return false;
    }
    // The object being replaced may still be selected into the DC, so its deletion waits until
    // Play has restored the DC.
    if (p.objects[index])
        p.retired.push_back(p.objects[index]);
    p.objects[index] = object;
    return true;
}

std::vector<POINT> ReadPoints(const Record& r, DWORD offset, DWORD count, bool shortPoints, bool& ok)
{
    std::vector<POINT> points;
    // Checked before the vector grows, so a false count cannot cause an allocation larger than the
    // record justifies. A point is two 16-bit or two 32-bit values.
    ok = r.Fits(offset, count, shortPoints ? 4 : 8);
    if (!ok)
        return points;
    points.resize(count);
    for (DWORD i = 0; i < count; ++i)
    {
        if (shortPoints)
        {
            int16_t xy[2];
            std::memcpy(xy, r.data + offset + 4 * i, 4);
            points[i] = {xy[0], xy[1]};
        }
        else
        {
            LONG xy[2];
            std::memcpy(xy, r.data + offset + 8 * i, 8);
            points[i] = {xy[0], xy[1]};
        }
    }
    return points;
}

// The caller deletes the returned region. Null means the data is malformed or the region could not
// be made.
HRGN RegionFrom(const Player& p, const Record& r, DWORD offset, DWORD size)
{
    if (!r.Fits(offset, size, 1) || size < sizeof(RGNDATAHEADER))
        return nullptr;
    RGNDATAHEADER rdh;
    std::memcpy(&rdh, r.data + offset, sizeof rdh);
    // The rectangles must lie within the size given: 64 bytes leave 32 after the 32-byte header,
    // enough for two rectangles of 16.
    if (rdh.dwSize != sizeof(RGNDATAHEADER) || uint64_t(rdh.nCount) * sizeof(RECT) > size - sizeof(RGNDATAHEADER))
        return nullptr;
    // Region records are in reference device units: move them to the DC's device units.
    XFORM toDevice = Multiply(p.playback, p.dcWorld);
    std::vector<BYTE> copy(r.data + offset, r.data + offset + size);
    return ExtCreateRegion(&toDevice, size, reinterpret_cast<const RGNDATA*>(copy.data()));
}

// The counts start at offset 32 and the points follow them directly: with 2 figures the counts sit
// at 32 and 36 and the points begin at 40.
bool PlayPolyPoly(Player& p, const Record& r, bool shortPoints, bool polygon)
{
    DWORD polys = 0, total = 0;
    if (!r.Get(24, polys) || !r.Get(28, total) || !r.Fits(32, polys, 4))
        return false;
    std::vector<INT> counts(polys);
    uint64_t sum = 0;
    for (DWORD i = 0; i < polys; ++i)
    {
        DWORD c = 0;
        r.Get(32 + 4 * i, c);
        counts[i] = static_cast<INT>(c);
        sum += c;
        if (c > 0x7FFFFFFF)
            return false;
    }
    // The drawing calls walk the points by the counts alone, so a sum above the total would read
    // past the array. The sum is kept in 64 bits so that it cannot wrap into a match.
    if (sum != total)
        return false;
    bool ok = false;
    auto points = ReadPoints(r, 32 + 4 * polys, total, shortPoints, ok);
    if (!ok)
        return false;
    if (polygon)
        return PolyPolygon(p.dc, points.data(), counts.data(), static_cast<int>(polys)) != FALSE;
    // PolyPolyline takes its counts as DWORD where PolyPolygon takes INT. Each was proved to fit
    // both above.
    std::vector<DWORD> dcounts(counts.begin(), counts.end());
    return PolyPolyline(p.dc, points.data(), dcounts.data(), polys) != FALSE;
}

bool PlayPoly(Player& p, const Record& r, DWORD type)
{
    const bool shortPoints = type >= EMR_POLYBEZIER16;
    DWORD count = 0;
    if (!r.Get(24, count))
        return false;
    bool ok = false;
    auto points = ReadPoints(r, 28, count, shortPoints, ok);
    if (!ok)
        return false;
    const int n = static_cast<int>(count);
    // The 16-bit types follow each other in the same order as their 32-bit twins, so shifting by
    // the difference folds them together: EMR_POLYGON16, one after EMR_POLYBEZIER16, becomes
    // EMR_POLYGON.
    switch (shortPoints ? type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : type)
    {
    case EMR_POLYBEZIER: return PolyBezier(p.dc, points.data(), count) != FALSE;
    case EMR_POLYGON: return Polygon(p.dc, points.data(), n) != FALSE;
    case EMR_POLYLINE: return Polyline(p.dc, points.data(), n) != FALSE;
    case EMR_POLYBEZIERTO: return PolyBezierTo(p.dc, points.data(), count) != FALSE;
    case EMR_POLYLINETO: return PolylineTo(p.dc, points.data(), count) != FALSE;
    }
    return false;
}

// Common end of the blit records. Header, colour table and rows are all proved to lie within the
// record before StretchDIBits sees them, because that call gets no buffer sizes to check against.
bool PlayBitmap(Player& p, const Record& r, DWORD offBmi, DWORD cbBmi, DWORD offBits, DWORD cbBits,
                int x, int y, int w, int h, int sx, int sy, int sw, int sh, DWORD usage, DWORD rop)
{
    if (cbBmi < sizeof(BITMAPINFOHEADER) || !r.Fits(offBmi, cbBmi, 1) || !r.Fits(offBits, cbBits, 1))
        return false;
    // The header and colour table are copied out so that the drawing layer reads only them.
    BITMAPINFOHEADER bih;
    std::memcpy(&bih, r.data + offBmi, sizeof bih);
    if (bih.biSize < sizeof bih || bih.biSize > cbBmi)
        return false;
    // Widened before the sign is turned, since the lowest 32-bit height has no positive
    // counterpart. A negative height means rows stored top-down.
    const int64_t width = bih.biWidth, height = bih.biHeight < 0 ? -int64_t(bih.biHeight) : bih.biHeight;
    if (!FitsDibBytes(width, height, bih.biBitCount) ||
        (bih.biCompression != BI_RGB && bih.biCompression != BI_BITFIELDS))
        return false;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits take 32 bytes, so 5 rows need 160 in the
    // record.
    if (DibStride(static_cast<uint64_t>(width), bih.biBitCount) * static_cast<uint64_t>(height) > cbBits)
        return false;
    // Room for the header, 256 colours and 12 bytes more, zeroed. A colour table cut short in the
    // record then reads as black entries instead of memory beyond it.
    std::vector<BYTE> info(std::max<size_t>(cbBmi, sizeof(BITMAPINFOHEADER) + 256 * 4 + 12), 0);
    std::memcpy(info.data(), r.data + offBmi, cbBmi);
    return StretchDIBits(p.dc, x, y, w, h, sx, sy, sw, sh, r.data + offBits,
                         reinterpret_cast<const BITMAPINFO*>(info.data()), usage, rop) != 0;
}

// Leaves ownership of the region with the caller, but may narrow it in place for RGN_COPY. The
// other modes combine with the clip now in the DC.
bool SelectMetafileClip(Player& p, HRGN region, int mode)
{
    if (mode == RGN_COPY)
    {
        // A copy replaces what the metafile clipped, never what the caller clipped.
        if (!region)
            return ExtSelectClipRgn(p.dc, p.initialClip, RGN_COPY) != ERROR;
        if (p.initialClip)
            CombineRgn(region, region, p.initialClip, RGN_AND);
        return ExtSelectClipRgn(p.dc, region, RGN_COPY) != ERROR;
    }
    return region && ExtSelectClipRgn(p.dc, region, mode) != ERROR;
}

// Plays one record already checked to lie within the metafile and to be at least 8 bytes.
bool PlayRecord(Player& p, const Record& r)
{
    DWORD type = 0;
    r.Get(0, type);
    HDC dc = p.dc;
    auto needs = [&](DWORD bytes) { return r.Has(bytes); };
    switch (type)
    {
    case EMR_HEADER:
    case EMR_EOF:
    case EMR_GDICOMMENT:
        return true;
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
        // The point count ends at byte 28; the bounding rectangle before it is not used for
        // drawing.
        return needs(28) && PlayPoly(p, r, type);
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
        return needs(32) && PlayPolyPoly(p, r, false, type == EMR_POLYPOLYGON);
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
        return needs(32) && PlayPolyPoly(p, r, true, type == EMR_POLYPOLYGON16);
    case EMR_SETWINDOWEXTEX:
    case EMR_SETVIEWPORTEXTEX:
    {
        if (!needs(16))
            return false;
        const SIZEL ext = {r.L(8), r.L(12)};
        if (ext.cx == 0 || ext.cy == 0)
            return false;
        // Other modes have fixed extents, so the record is accepted without effect and is not a
        // failure.
        if (p.page.mapMode != MM_ISOTROPIC && p.page.mapMode != MM_ANISOTROPIC)
            return true;
        (type == EMR_SETWINDOWEXTEX ? p.page.windowExt : p.page.viewportExt) = ext;
        return ApplyTransform(p);
    }
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTORGEX:
        if (!needs(16))
            return false;
        (type == EMR_SETWINDOWORGEX ? p.page.windowOrg : p.page.viewportOrg) = {r.L(8), r.L(12)};
        return ApplyTransform(p);
    case EMR_SETMAPMODE:
    {
        if (!needs(12))
            return false;
        const LONG mode = r.L(8);
        // Limits the mode to the range from MM_TEXT to MM_ANISOTROPIC, which the switch in
        // PageTransform covers in full.
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
            return false;
        p.page.mapMode = mode;
        return ApplyTransform(p);
    }
    case EMR_SETBRUSHORGEX:
        return needs(16) && SetBrushOrgEx(dc, r.L(8), r.L(12), nullptr);
    case EMR_SETPIXELV:
        return needs(20) && SetPixel(dc, r.L(8), r.L(12), static_cast<COLORREF>(r.L(16))) != CLR_INVALID;
    case EMR_SETBKMODE:
        return needs(12) && SetBkMode(dc, r.L(8)) != 0;
    case EMR_SETPOLYFILLMODE:
        return needs(12) && SetPolyFillMode(dc, r.L(8)) != 0;
    case EMR_SETROP2:
        return needs(12) && SetROP2(dc, r.L(8)) != 0;
    case EMR_SETSTRETCHBLTMODE:
        return needs(12) && SetStretchBltMode(dc, r.L(8)) != 0;
    case EMR_SETTEXTALIGN:
        return needs(12) && SetTextAlign(dc, static_cast<UINT>(r.L(8))) != GDI_ERROR;
    case EMR_SETTEXTCOLOR:
        return needs(12) && SetTextColor(dc, static_cast<COLORREF>(r.L(8))) != CLR_INVALID;
    case EMR_SETBKCOLOR:
        return needs(12) && SetBkColor(dc, static_cast<COLORREF>(r.L(8))) != CLR_INVALID;
    case EMR_SETARCDIRECTION:
        return needs(12) && SetArcDirection(dc, r.L(8)) != 0;
    case EMR_OFFSETCLIPRGN:
        return needs(16) && OffsetClipRgn(dc, r.L(8), r.L(12)) != ERROR;
    case EMR_MOVETOEX:
        return needs(16) && MoveToEx(dc, r.L(8), r.L(12), nullptr);
    case EMR_LINETO:
        return needs(16) && LineTo(dc, r.L(8), r.L(12));
    case EMR_EXCLUDECLIPRECT:
        return needs(24) && ExcludeClipRect(dc, r.L(8), r.L(12), r.L(16), r.L(20)) != ERROR;
    case EMR_INTERSECTCLIPRECT:
        return needs(24) && IntersectClipRect(dc, r.L(8), r.L(12), r.L(16), r.L(20)) != ERROR;
    case EMR_SAVEDC:
        // The DC and the page state are saved together, because the DC holds only the folded
        // transform and not the metafile's own mapping. The cap bounds the memory a metafile full
        // of saves can take.
        if (p.saved.size() >= 4096 || SaveDC(dc) == 0)
            return false;
        p.saved.push_back(p.page);
        return true;
    case EMR_RESTOREDC:
    {
        if (!needs(12))
            return false;
        // Relative to the metafile's own saves only: a metafile cannot restore past its start.
        const LONG relative = r.L(8);
        // Widened before it is negated, so the lowest LONG is handled too.
        if (relative >= 0 || uint64_t(-int64_t(relative)) > p.saved.size())
            return false;
        if (!RestoreDC(dc, relative))
            return false;
        // With three saves and a relative value of -2, entry 1 becomes the page state and one
        // entry stays. RestoreDC has already brought back the matching DC mapping, so
        // ApplyTransform is not needed.
        p.page = p.saved[p.saved.size() + relative];
        p.saved.resize(p.saved.size() + relative);
        return true;
    }
    case EMR_SETWORLDTRANSFORM:
    {
        XFORM x;
        if (!r.Get(8, x) || !Finite(x))
            return false;
        p.page.world = x;
        return ApplyTransform(p);
    }
    case EMR_MODIFYWORLDTRANSFORM:
    {
        XFORM x;
        DWORD mode = 0;
        if (!r.Get(8, x) || !r.Get(32, mode) || !Finite(x))
            return false;
        // A left multiply applies the new matrix before the present world, a right multiply after
        // it. The identity mode ignores the matrix, though the record must still hold a finite
        // one.
        if (mode == MWT_IDENTITY)
            p.page.world = kIdentity;
        else if (mode == MWT_LEFTMULTIPLY)
            p.page.world = Multiply(x, p.page.world);
        else if (mode == MWT_RIGHTMULTIPLY)
            p.page.world = Multiply(p.page.world, x);
        else
            return false;
        return ApplyTransform(p);
    }
    case EMR_SELECTOBJECT:
    {
        DWORD index = 0;
        if (!r.Get(8, index))
            return false;
        HGDIOBJ object = ObjectAt(p, index);
        return object && SelectObject(dc, object) != nullptr;
    }
    case EMR_DELETEOBJECT:
    {
        DWORD index = 0;
        if (!r.Get(8, index) || index == 0 || index >= p.objects.size() || !p.objects[index])
            return false;
        // Only moved aside, as the DC may still have it selected. The slot is free for a new
        // object at once.
        p.retired.push_back(p.objects[index]);
        p.objects[index] = nullptr;
        return true;
    }
    case EMR_CREATEPEN:
    {
        DWORD index = 0;
        LOGPEN pen;
        if (!r.Get(8, index) || !r.Get(12, pen))
            return false;
        return StoreObject(p, index, CreatePenIndirect(&pen));
    }
    case EMR_CREATEBRUSHINDIRECT:
    {
        DWORD index = 0, style = 0, color = 0, hatch = 0;
        if (!r.Get(8, index) || !r.Get(12, style) || !r.Get(16, color) || !r.Get(20, hatch))
            return false;
        LOGBRUSH brush = {};
        brush.lbStyle = style;
        brush.lbColor = color;
        brush.lbHatch = hatch;
        // A pattern style would have lbHatch taken as a handle, and a number out of a metafile is
        // no handle of this process.
        if (style != BS_SOLID && style != BS_NULL && style != BS_HATCHED)
            return false;
        return StoreObject(p, index, CreateBrushIndirect(&brush));
    }
    case EMR_EXTCREATEFONTINDIRECTW:
    {
        DWORD index = 0;
        LOGFONTW font;
        if (!r.Get(8, index) || !r.Get(12, font))
            return false;
        return StoreObject(p, index, CreateFontIndirectW(&font));
    }
    case EMR_ELLIPSE:
        return needs(24) && Ellipse(dc, r.L(8), r.L(12), r.L(16), r.L(20));
    case EMR_RECTANGLE:
        return needs(24) && Rectangle(dc, r.L(8), r.L(12), r.L(16), r.L(20));
    case EMR_ROUNDRECT:
        return needs(32) && RoundRect(dc, r.L(8), r.L(12), r.L(16), r.L(20), r.L(24), r.L(28));
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO:
    {
        if (!needs(40))
            return false;
        // The four calls share one signature: the bounding box followed by two points.
        const auto call = type == EMR_ARC ? Arc : type == EMR_CHORD ? Chord : type == EMR_PIE ? Pie : ArcTo;
        return call(dc, r.L(8), r.L(12), r.L(16), r.L(20), r.L(24), r.L(28), r.L(32), r.L(36));
    }
    case EMR_BEGINPATH:
        return BeginPath(dc);
    case EMR_ENDPATH:
        return EndPath(dc);
    case EMR_CLOSEFIGURE:
        return CloseFigure(dc);
    case EMR_ABORTPATH:
        return AbortPath(dc);
    case EMR_FLATTENPATH:
        return FlattenPath(dc);
    case EMR_WIDENPATH:
        return WidenPath(dc);
    case EMR_FILLPATH:
        return FillPath(dc);
    case EMR_STROKEPATH:
        return StrokePath(dc);
    case EMR_STROKEANDFILLPATH:
        return StrokeAndFillPath(dc);
    case EMR_SELECTCLIPPATH:
        return needs(12) && SelectClipPath(dc, r.L(8));
    case EMR_EXTSELECTCLIPRGN:
    {
        DWORD size = 0, mode = 0;
        if (!r.Get(8, size) || !r.Get(12, mode) || mode < RGN_AND || mode > RGN_COPY)
            return false;
        // A record without region data is valid only as a copy, and then means back to the
        // starting clip.
        if (size == 0)
            return mode == RGN_COPY && SelectMetafileClip(p, nullptr, RGN_COPY);
        HRGN region = RegionFrom(p, r, 16, size);
        const bool ok = region && SelectMetafileClip(p, region, static_cast<int>(mode));
        // The DC keeps its own copy of the clip, so the region is deleted whether or not the
        // selection worked.
        if (region)
            DeleteObject(region);
        return ok;
    }
    case EMR_FILLRGN:
    case EMR_FRAMERGN:
    case EMR_INVERTRGN:
    case EMR_PAINTRGN:
    {
        DWORD size = 0, brushIndex = 0;
        const bool withBrush = type == EMR_FILLRGN || type == EMR_FRAMERGN;
        // The region data follows the fixed fields: at 28 for invert and paint, at 32 after the
        // brush index for fill, and at 40 for frame, which also stores the frame's width and
        // height.
        const DWORD dataAt = type == EMR_FRAMERGN ? 40 : withBrush ? 32 : 28;
        if (!r.Get(24, size) || (withBrush && !r.Get(28, brushIndex)) || !needs(dataAt))
            return false;
        HRGN region = RegionFrom(p, r, dataAt, size);
        if (!region)
            return false;
        HGDIOBJ brush = withBrush ? ObjectAt(p, brushIndex) : nullptr;
        // The region is in device units already: draw it with the DC's device mapping.
        const int saved = SaveDC(dc);
        XFORM none = kIdentity;
        bool ok = saved && SetWorldTransform(dc, &none) && SetMapMode(dc, MM_TEXT) && (!withBrush || brush);
        if (ok)
        {
            if (type == EMR_FILLRGN)
                ok = FillRgn(dc, region, static_cast<HBRUSH>(brush));
            else if (type == EMR_FRAMERGN)
                ok = FrameRgn(dc, region, static_cast<HBRUSH>(brush), r.L(32), r.L(36));
            else if (type == EMR_INVERTRGN)
                ok = InvertRgn(dc, region);
            else
                ok = PaintRgn(dc, region);
        }
        // Restoring to the level SaveDC returned undoes the mapping changed above, also when only
        // part of it took effect or the drawing failed.
        if (saved)
            RestoreDC(dc, saved);
        DeleteObject(region);
        return ok;
    }
    case EMR_STRETCHBLT:
    {
        // Covers the whole fixed part, so the reads below cannot fail and their results need no
        // test.
        if (!needs(108))
            return false;
        DWORD rop = 0, usage = 0, offBmi = 0, cbBmi = 0, offBits = 0, cbBits = 0;
        r.Get(40, rop);
        r.Get(80, usage);
        r.Get(84, offBmi);
        r.Get(88, cbBmi);
        r.Get(92, offBits);
        r.Get(96, cbBits);
        // No bitmap header means a raster operation without a source, which only fills the
        // destination.
        if (cbBmi == 0)
            return PatBlt(dc, r.L(24), r.L(28), r.L(32), r.L(36), rop);
        return PlayBitmap(p, r, offBmi, cbBmi, offBits, cbBits, r.L(24), r.L(28), r.L(32), r.L(36), r.L(44),
                          r.L(48), r.L(100), r.L(104), usage, rop);
    }
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX:
    {
        if (!needs(24))
            return false;
        const int64_t xNum = r.L(8), xDenom = r.L(12), yNum = r.L(16), yDenom = r.L(20);
        if (xDenom == 0 || yDenom == 0)
            return false;
        if (p.page.mapMode != MM_ISOTROPIC && p.page.mapMode != MM_ANISOTROPIC)
            return true;
        SIZEL& ext = type == EMR_SCALEWINDOWEXTEX ? p.page.windowExt : p.page.viewportExt;
        // Multiplies before dividing to keep precision: 1000 * 3 / 4 is 750, where dividing first
        // would lose the fraction. Two 32-bit factors cannot overflow 64 bits.
        const int64_t cx = ext.cx * xNum / xDenom, cy = ext.cy * yNum / yDenom;
        // A zero extent would collapse the mapping, and one beyond 32 bits would be cut by the
        // cast, so both fail the record and leave the extent as it was.
        if (cx == 0 || cy == 0 || cx < INT32_MIN || cx > INT32_MAX || cy < INT32_MIN || cy > INT32_MAX)
            return false;
        ext = {static_cast<LONG>(cx), static_cast<LONG>(cy)};
        return ApplyTransform(p);
    }
    case EMR_EXTCREATEPEN:
    {
        DWORD index = 0, style = 0, width = 0, brushStyle = 0, color = 0, hatch = 0, entries = 0;
        if (!r.Get(8, index) || !r.Get(28, style) || !r.Get(32, width) || !r.Get(36, brushStyle) ||
            !r.Get(40, color) || !r.Get(44, hatch) || !r.Get(48, entries))
            return false;
        // Pens of pattern brushes are drawn in their colour.
        LOGBRUSH brush = {};
        brush.lbStyle = brushStyle == BS_NULL || brushStyle == BS_HATCHED ? brushStyle : BS_SOLID;
        brush.lbColor = color;
        brush.lbHatch = hatch;
        std::vector<DWORD> dashes;
        if ((style & 0xF) == 7) // PS_USERSTYLE
        {
            // The dash lengths follow the fixed part at offset 52. At least one is needed, and the
            // limit of 16 and the bounds check come before the copy.
            if (entries == 0 || entries > 16 || !r.Fits(52, entries, 4))
                return false;
            dashes.resize(entries);
            std::memcpy(dashes.data(), r.data + 52, 4 * size_t(entries));
        }
        return StoreObject(p, index, ExtCreatePen(style, width, &brush, static_cast<DWORD>(dashes.size()),
                                                  dashes.empty() ? nullptr : dashes.data()));
    }
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT:
    {
        DWORD index = 0, usage = 0, offBmi = 0, cbBmi = 0, offBits = 0, cbBits = 0;
        if (!r.Get(8, index) || !r.Get(12, usage) || !r.Get(16, offBmi) || !r.Get(20, cbBmi) || !r.Get(24, offBits) ||
            !r.Get(28, cbBits))
            return false;
        // A full table of 256 colours takes 1024 bytes, and 64 more leave room for the header.
        if (cbBmi < sizeof(BITMAPINFOHEADER) || cbBmi > 1024 + 64 || !r.Fits(offBmi, cbBmi, 1) ||
            !r.Fits(offBits, cbBits, 1))
            return false;
        BITMAPINFOHEADER bih;
        std::memcpy(&bih, r.data + offBmi, sizeof bih);
        const int64_t rows = bih.biHeight < 0 ? -int64_t(bih.biHeight) : bih.biHeight;
        if (bih.biSize < sizeof bih || bih.biSize > cbBmi || bih.biCompression != BI_RGB ||
            !FitsDibBytes(bih.biWidth, rows, bih.biBitCount) ||
            DibStride(uint64_t(bih.biWidth), bih.biBitCount) * uint64_t(rows) > cbBits)
            return false;
        // The packed DIB: header and colour table (padded to a full table), then the rows.
        const size_t tableBytes = bih.biBitCount <= 8 ? (size_t(4) << bih.biBitCount) : 0;
        // The stored header part may be longer than header and full table together; the larger one
        // keeps both copies below inside the buffer.
        const size_t infoBytes = std::max<size_t>(cbBmi, bih.biSize + tableBytes);
        std::vector<BYTE> packed(infoBytes + cbBits, 0);
        std::memcpy(packed.data(), r.data + offBmi, cbBmi);
        // Zero stands for a full colour table. A smaller count left here would make the brush call
        // look for the rows too early, inside the padding.
        reinterpret_cast<BITMAPINFOHEADER*>(packed.data())->biClrUsed = 0;
        std::memcpy(packed.data() + bih.biSize + tableBytes, r.data + offBits, cbBits);
        return StoreObject(p, index, CreateDIBPatternBrushPt(packed.data(), DIB_RGB_COLORS));
    }
    case EMR_BITBLT:
    {
        if (!needs(100))
            return false;
        DWORD rop = 0, usage = 0, offBmi = 0, cbBmi = 0, offBits = 0, cbBits = 0;
        r.Get(40, rop);
        r.Get(80, usage);
        r.Get(84, offBmi);
        r.Get(88, cbBmi);
        r.Get(92, offBits);
        r.Get(96, cbBits);
        if (cbBmi == 0) // a pattern blit: no source bitmap
            return PatBlt(dc, r.L(24), r.L(28), r.L(32), r.L(36), rop);
        // This record has no source size of its own: the destination's width and height serve for
        // both, so the size is unchanged in logical units.
        return PlayBitmap(p, r, offBmi, cbBmi, offBits, cbBits, r.L(24), r.L(28), r.L(32), r.L(36), r.L(44),
                          r.L(48), r.L(32), r.L(36), usage, rop);
    }
    case EMR_STRETCHDIBITS:
    {
        if (!needs(80))
            return false;
        DWORD offBmi = 0, cbBmi = 0, offBits = 0, cbBits = 0, usage = 0, rop = 0;
        r.Get(48, offBmi);
        r.Get(52, cbBmi);
        r.Get(56, offBits);
        r.Get(60, cbBits);
        r.Get(64, usage);
        r.Get(68, rop);
        // Here the destination size comes last, at 72 and 76, after the source rectangle. There is
        // no fill without a source either: an empty header fails in PlayBitmap.
        return PlayBitmap(p, r, offBmi, cbBmi, offBits, cbBits, r.L(24), r.L(28), r.L(72), r.L(76), r.L(32),
                          r.L(36), r.L(40), r.L(44), usage, rop);
    }
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW:
    {
        const bool wide = type == EMR_EXTTEXTOUTW;
        // bounds, graphics mode, x and y scales, then the text record.
        if (!needs(76))
            return false;
        DWORD count = 0, offString = 0, options = 0, offDx = 0;
        r.Get(44, count);
        r.Get(48, offString);
        r.Get(52, options);
        r.Get(72, offDx);
        if (count == 0)
            return true;
        // Bounds the text to about a million characters before anything is allocated for it, and
        // to what the record really holds.
        if (count > 0x100000 || !r.Fits(offString, count, wide ? 2 : 1))
            return false;
        std::vector<WCHAR> text(count);
        if (wide)
            std::memcpy(text.data(), r.data + offString, 2 * size_t(count));
        else // bytes of the system code page: Latin-1 here
            for (DWORD i = 0; i < count; ++i)
                text[i] = r.data[offString + i];
        std::vector<INT> dx;
        // An offset of 0 means the record has no advances, and the text call then gets none.
        if (offDx)
        {
            if (!r.Fits(offDx, count, 4))
                return false;
            dx.resize(count);
            std::memcpy(dx.data(), r.data + offDx, 4 * size_t(count));
            // Advances no font makes: their sum would overflow the text layout's pen.
            int64_t total = 0;
            // Absolute values are summed, so that large advances of opposite sign cannot cancel
            // out and pass. Widening first keeps the lowest INT valid.
            for (INT d : dx)
                total += std::abs(int64_t(d));
            if (total > kMaxTextCoordinate)
                return false;
        }
        if (std::abs(int64_t(r.L(36))) > kMaxTextCoordinate || std::abs(int64_t(r.L(40))) > kMaxTextCoordinate)
            return false;
        const RECT rect = {r.L(56), r.L(60), r.L(64), r.L(68)};
        // The rectangle is handed over only when one of its two options asks for it; otherwise its
        // fields carry no meaning.
        const bool withRect = options & (ETO_OPAQUE | ETO_CLIPPED);
        return ExtTextOutW(dc, r.L(36), r.L(40), options & (ETO_OPAQUE | ETO_CLIPPED), withRect ? &rect : nullptr,
                           text.data(), count, dx.empty() ? nullptr : dx.data());
    }
    default:
        // Records this layer has no call for are passed over.
        return true;
    }
}

// Walks the records: each is checked against the end of the metafile and its minimum size
// before it is played; a record that breaks either ends the walk.
template <typename Visit>
bool WalkRecords(const std::vector<BYTE>& bytes, Visit visit)
{
    size_t offset = 0;
    while (offset < bytes.size())
    {
        DWORD type = 0, size = 0;
        if (bytes.size() - offset < kMinRecord)
            return false;
        std::memcpy(&type, bytes.data() + offset, 4);
        std::memcpy(&size, bytes.data() + offset + 4, 4);
        // The minimum size makes every step advance, so the walk must end, and the multiple of 4
        // keeps each record aligned as the first one is.
        if (size < kMinRecord || size % 4 != 0 || size > bytes.size() - offset)
            return false;
        // A visitor that returns false stops the walk early, which still counts as a complete walk
        // and not as a damaged metafile.
        if (!visit(Record{bytes.data() + offset, size}))
            return true;
        if (type == EMR_EOF)
            return true;
        offset += size;
    }
    // Reached when the last record ends exactly at the end of the bytes; a missing EMR_EOF is
    // accepted.
    return true;
}

// Works out where the picture lands and sizes the object table, without touching the DC. False for
// a header with no usable device size, an empty frame or a null rectangle.
bool StartPlayer(Player& p, HDC dc, const std::vector<BYTE>& bytes, const RECT* rect)
{
    std::memcpy(&p.header, bytes.data(), std::min<size_t>(sizeof p.header, bytes.size()));
    p.dc = dc;
    const ENHMETAHEADER& h = p.header;
    // These are divisors or scale factors below, so zero and negative sizes are refused first.
    if (h.szlMillimeters.cx <= 0 || h.szlMillimeters.cy <= 0 || h.szlDevice.cx <= 0 || h.szlDevice.cy <= 0)
        return false;
    p.pixelsPerMmX = double(h.szlDevice.cx) / h.szlMillimeters.cx;
    p.pixelsPerMmY = double(h.szlDevice.cy) / h.szlMillimeters.cy;
    // The frame is in hundredths of a millimetre. A device of 1000 pixels over 250 mm has 4 pixels
    // per millimetre, so a frame from 0 to 5000 spans 200 pixels.
    const double left = h.rclFrame.left * p.pixelsPerMmX / 100, right = h.rclFrame.right * p.pixelsPerMmX / 100;
    const double top = h.rclFrame.top * p.pixelsPerMmY / 100, bottom = h.rclFrame.bottom * p.pixelsPerMmY / 100;
    if (!rect || right == left || bottom == top)
        return false;
    // Drawing that 200-pixel frame into a rectangle 100 wide gives a scale of 0.5. The offsets
    // below then put the frame's left and top edges on those of the rectangle.
    const double sx = (double(rect->right) - rect->left) / (right - left);
    const double sy = (double(rect->bottom) - rect->top) / (bottom - top);
    p.playback = {static_cast<FLOAT>(sx), 0, 0, static_cast<FLOAT>(sy), static_cast<FLOAT>(rect->left - left * sx),
                  static_cast<FLOAT>(rect->top - top * sy)};
    if (!Finite(p.playback))
        return false;
    // At least one slot, since slot 0 stands for the metafile, and at most kMaxHandles whatever
    // the header claims.
    p.objects.assign(std::min<DWORD>(std::max<DWORD>(h.nHandles, 1), kMaxHandles), nullptr);
    return true;
}
} // namespace

namespace
{
// Runs a whole playback: set up, save the DC, walk the records, restore and clean up. With a
// callback each record goes to it instead of being played, and it may hand the record back through
// PlayEnhMetaFileRecord.
bool Play(HDC dc, const std::vector<BYTE>& bytes, const RECT* rect, ENHMFENUMPROC proc, LPVOID data)
{
    Player p;
    if (!StartPlayer(p, dc, bytes, rect))
        return false;
    const int saved = dc ? SaveDC(dc) : 0;
    if (dc)
    {
        if (!saved)
            return false;
        // Read before ApplyTransform first changes the DC; later the DC would only show the
        // metafile's mapping.
        GetWorldTransform(dc, &p.dcWorld);
        GetWindowOrgEx(dc, &p.dcWindowOrg);
        GetViewportOrgEx(dc, &p.dcViewportOrg);
        p.compatibleTarget = GetMapMode(dc) == MM_TEXT && std::memcmp(&p.dcWorld, &kIdentity, sizeof kIdentity) == 0;
        p.initialClip = CreateRectRgn(0, 0, 0, 0);
        // GetClipRgn answers 1 only when the DC has a clip. Otherwise the empty region must go,
        // because a null initialClip is what marks a DC without one.
        if (GetClipRgn(dc, p.initialClip) != 1)
        {
            DeleteObject(p.initialClip);
            p.initialClip = nullptr;
        }
        // Done before the first record, so that a metafile that sets no mapping still lands in the
        // rectangle.
        ApplyTransform(p);
    }
    // A callback may play another metafile on this thread; keeping the outer player lets its own
    // play go on afterwards.
    Player* outer = t_player;
    t_player = &p;
    bool ok = true;
    const bool complete = WalkRecords(bytes, [&](const Record& r) {
        if (proc)
        {
            return proc(dc, reinterpret_cast<HANDLETABLE*>(p.objects.data()),
                        reinterpret_cast<const ENHMETARECORD*>(r.data), static_cast<int>(p.objects.size()),
                        reinterpret_cast<LPARAM>(data)) != 0;
        }
        // One failed record does not stop the picture: the rest is still drawn and only the final
        // result tells of it.
        if (!PlayRecord(p, r))
            ok = false;
        return true;
    });
    t_player = outer;
    // Comes before the deletions, so that the metafile's objects are no longer selected into the
    // DC when they are deleted.
    if (dc)
        RestoreDC(dc, saved);
    for (HGDIOBJ object : p.objects)
        if (object)
            DeleteObject(object);
    // An object sits either in its slot or in this list, since retiring it empties or refills the
    // slot, so none is deleted twice here.
    for (HGDIOBJ object : p.retired)
        DeleteObject(object);
    if (p.initialClip)
        DeleteObject(p.initialClip);
    return complete && ok && !p.failed;
}
} // namespace

// The result is FALSE also when just one record failed, so part or most of the picture may have
// been drawn.
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect)
{
    const auto bytes = Lookup(metafile);
    if (!bytes || !dc)
        return FALSE;
    return Play(dc, *bytes, rect, nullptr, nullptr) ? TRUE : FALSE;
}

BOOL EnumEnhMetaFile(HDC dc, HENHMETAFILE metafile, ENHMFENUMPROC proc, LPVOID data, const RECT* rect)
{
    const auto bytes = Lookup(metafile);
    if (!bytes || !proc)
        return FALSE;
    // Without a DC nothing is drawn, but StartPlayer still needs a rectangle that is not null, so
    // a unit one stands in. With a DC the caller's own is required.
    RECT whole = {0, 0, 1, 1};
    return Play(dc, *bytes, dc ? rect : &whole, proc, data) ? TRUE : FALSE;
}

// Works only inside a callback of EnumEnhMetaFile on the same thread, and only with the DC, table
// and object count that callback was given. Outside a play t_player is null and the call returns
// FALSE.
BOOL PlayEnhMetaFileRecord(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, UINT objects)
{
    Player* p = t_player;
    if (!p || !record || !p->dc || dc != p->dc ||
        reinterpret_cast<HGDIOBJ*>(table) != p->objects.data() || objects != p->objects.size())
        return FALSE;
    // The record must be one of the metafile's own, so that its size has been checked.
    return PlayRecord(*p, Record{reinterpret_cast<const BYTE*>(record), record->nSize}) ? TRUE : FALSE;
}
