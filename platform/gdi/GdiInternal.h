#pragma once
// Inside of the drawing layer: the objects behind HBITMAP, HBRUSH and HDC and the table
// that hands them out. Not part of the platform interface.
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/PixelFormats.h"
#include "platform/gdi/PixmanRegion.h"
#include "platform/kernel/WinError.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <mutex>
#include <vector>

struct GdiSurface
{
    int width = 0;
    int height = 0; // always positive
    int bitCount = 0;
    ptrdiff_t stride = 0;
    BYTE* bits = nullptr;
    bool topDown = false;
    RGBQUAD colors[256] = {};
    int colorCount = 0; // entries of the colour table (indexed depths only)
    // A top-down view that holds only the device rows from firstRow on: bits is that row.
    int firstRow = 0;

    // y counts device rows from the top.
    BYTE* Row(int y) const { return bits + (topDown ? y - firstRow : height - 1 - y) * stride; }
};

class GdiDc;
class GdiFont;

class GdiObject
{
public:
    enum class Kind
    {
        Region,
        Bitmap,
        Brush,
        Dc,
        Font,
        Icon,
        Pen
    };
    explicit GdiObject(Kind kind) : kind(kind) {}
    virtual ~GdiObject() = default;

    const Kind kind;
    HGDIOBJ handle = nullptr;
    bool stock = false; // never deleted; may be selected into any number of DCs
};

class GdiBitmap : public GdiObject
{
public:
    GdiBitmap() : GdiObject(Kind::Bitmap) {}

    GdiSurface surface;
    bool isDibSection = false;
    bool drawable = true; // false for the stock 1 x 1 bitmap of fresh memory DCs
    BITMAPINFOHEADER dibHeader = {}; // as created, for GetObjectW
    const GdiDc* selectedInto = nullptr; // guarded by the table lock

    struct FreeDeleter
    {
        void operator()(BYTE* p) const { std::free(p); }
    };
    std::unique_ptr<BYTE, FreeDeleter> storage;
};

class GdiBrush : public GdiObject
{
public:
    GdiBrush() : GdiObject(Kind::Brush) {}
    COLORREF color = 0;
    bool hollow = false;
    UINT style = BS_SOLID; // BS_SOLID, BS_NULL, BS_HATCHED, BS_PATTERN or BS_DIBPATTERN
    ULONG_PTR hatch = 0;   // the hatch style, or the bitmap handle a BS_PATTERN brush was made from
    // Pattern brushes: the pattern's colours, top-down. A monochrome pattern takes the DC's
    // text colour for its 0 bits and its background colour for its 1 bits instead.
    int patternWidth = 0;
    int patternHeight = 0;
    bool monochrome = false;
    std::vector<GdiBgra> pattern;
};

class GdiPen : public GdiObject
{
public:
    GdiPen() : GdiObject(Kind::Pen) {}
    DWORD style = 0;         // PS_ style, end cap, join and type bits as made
    int width = 1;           // logical units
    COLORREF color = 0;
    bool extended = false;   // made by ExtCreatePen: GetObjectW answers EXTLOGPEN
    LOGBRUSH brush = {};     // of a geometric pen
    std::shared_ptr<GdiBrush> paint; // what a geometric pen fills its outline with
    std::vector<DWORD> userStyle;    // PS_USERSTYLE dash and gap lengths
};

// An open or finished path, in device coordinates of the DC (pixel centres at integers).
struct GdiPathData
{
    enum State
    {
        None,
        Open,
        Closed
    };
    State state = None;
    struct Figure
    {
        std::vector<double> xy; // x0, y0, x1, y1, ...
        bool closed = false;
    };
    std::vector<Figure> figures;
};

class GdiRegion : public GdiObject
{
public:
    GdiRegion() : GdiObject(Kind::Region) {}
    PixmanRegion region;
};

struct GdiDcState
{
    int graphicsMode = GM_COMPATIBLE;
    // The application's clip in device coordinates of the DC; none clips to the surface only.
    std::optional<PixmanRegion> clip;
    XFORM world = {1, 0, 0, 1, 0, 0};
    POINT windowOrg = {0, 0};
    POINT viewportOrg = {0, 0};
    SIZE windowExt = {1, 1};
    SIZE viewportExt = {1, 1};
    int stretchMode = BLACKONWHITE;
    std::shared_ptr<GdiBitmap> bitmap;
    std::shared_ptr<GdiBrush> brush;
    std::shared_ptr<GdiPen> pen; // null: the stock black pen
    int rop2 = 13;                // R2_COPYPEN
    int polyFillMode = ALTERNATE;
    int arcDirection = 1;         // AD_COUNTERCLOCKWISE
    int mapMode = MM_TEXT;
    POINT brushOrg = {0, 0};
    FLOAT miterLimit = 10;
    GdiPathData path;
    // Text and background: colours, mode, alignment, extra spacing and the font (null: the system font).
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = 0;
    int charExtra = 0;
    POINT currentPosition = {0, 0};
    std::shared_ptr<GdiFont> font;
};

// The device behind a DC that draws on a page rather than a screen (a printer's): what
// GetDeviceCaps answers for it. It lives as long as its DC.
class GdiDevice
{
public:
    virtual ~GdiDevice() = default;
    virtual int Caps(int index) const = 0;
};

class GdiDc : public GdiObject
{
public:
    GdiDc() : GdiObject(Kind::Dc) {}
    // A device DC keeps the page bitmap it was made with selected: SelectObject takes no other.
    std::shared_ptr<GdiDevice> device;
    bool isScreen = false; // a screen DC draws on the headless screen and selects no bitmap
    // A window DC draws on a window's surface and selects no bitmap either: its device
    // coordinates start at origin within the surface, and it never draws outside visible
    // (surface coordinates), whatever the application's clip says.
    bool isWindow = false;
    POINT origin = {0, 0};
    PixmanRegion visible;
    GdiDcState state;
    std::vector<GdiDcState> saved;
};

// Logical to device mapping of a DC: world transform (advanced mode) then the page mapping.
struct GdiTransform
{
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    bool IsAxisAligned() const { return m12 == 0 && m21 == 0; }
    double X(double x, double y) const { return x * m11 + y * m21 + dx; }
    double Y(double x, double y) const { return x * m12 + y * m22 + dy; }
    bool Invert(GdiTransform& inverse) const;
};
GdiTransform DeviceTransform(const GdiDcState& state);
// Logical to surface pixels: the device mapping moved by the DC origin.
GdiTransform SurfaceTransform(const GdiDc& dc);

std::shared_ptr<GdiObject> LookupGdiObject(HGDIOBJ handle);
std::shared_ptr<GdiBitmap> LookupGdiBitmap(HGDIOBJ handle);
std::shared_ptr<GdiBrush> LookupGdiBrush(HGDIOBJ handle);
std::shared_ptr<GdiDc> LookupGdiDc(HDC handle);

// The Get and Set calls of one field of a DC's state. The value, or `bad` for an unknown DC.
template <class T>
T DcStateGet(HDC hdc, T bad, T GdiDcState::*field)
{
    auto dc = LookupGdiDc(hdc);
    return dc ? dc->state.*field : bad;
}

// The value copied out: false for an unknown DC or no place to put it.
template <class T>
BOOL DcStateCopy(HDC hdc, T GdiDcState::*field, T* out)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc || !out)
        return FALSE;
    *out = dc->state.*field;
    return TRUE;
}

// A mode set when it is one of the call's: its previous value, or 0 for an unknown DC and for
// a mode not valid (ERROR_INVALID_PARAMETER).
inline int DcStateSetMode(HDC hdc, int GdiDcState::*field, int mode, bool valid)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return 0;
    if (!valid)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int previous = dc->state.*field;
    dc->state.*field = mode;
    return previous;
}

// The field set: its previous value, or `bad` for an unknown DC.
template <class T>
T DcStateExchange(HDC hdc, T bad, T GdiDcState::*field, T value)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return bad;
    T previous = dc->state.*field;
    dc->state.*field = value;
    return previous;
}
std::shared_ptr<GdiRegion> LookupGdiRegion(HGDIOBJ handle);
std::shared_ptr<GdiPen> LookupGdiPen(HGDIOBJ handle);
HGDIOBJ RegisterGdiObject(std::shared_ptr<GdiObject> object);
// Guards what DCs hold selected, for the calls that select and those that read it.
std::mutex& GdiTableLock();
// Removes the handle; false (ERROR_INVALID_HANDLE) when it is unknown.
bool UnregisterGdiObject(HGDIOBJ handle);

// The bitmap a DC draws on (the headless screen's for screen DCs), taken under the table lock.
std::shared_ptr<GdiBitmap> DcSurfaceBitmap(const GdiDc& dc);
// Where a DC may draw, in pixels of its surface: the surface, cut by the visible region of a
// window DC and by the application's clip moved by the DC origin. Null when that is the
// whole surface, so that unclipped drawing pays nothing.
std::optional<PixmanRegion> DcDeviceClip(const GdiDc& dc, const GdiSurface& surface);
// Selection of bitmaps into DCs; the table lock guards selectedInto.
HGDIOBJ SelectBitmapIntoDc(GdiDc& dc, const std::shared_ptr<GdiBitmap>& bitmap);
void ReleaseDcSelection(GdiDc& dc);

std::shared_ptr<GdiBitmap> StockDefaultBitmap();
std::shared_ptr<GdiBrush> StockBrush(int which);
std::shared_ptr<GdiPen> StockPen(int which);
// SelectObject and GetObjectW of pens.
HGDIOBJ SelectPenIntoDc(GdiDc& dc, const std::shared_ptr<GdiPen>& pen);
int GetPenObject(const GdiPen& pen, int size, void* buffer);
std::shared_ptr<GdiBitmap> HeadlessScreenBitmap();

// A new bitmap with zeroed pixels, or null (ERROR_NOT_ENOUGH_MEMORY or ERROR_INVALID_PARAMETER).
std::shared_ptr<GdiBitmap> MakeGdiBitmap(int width, int height, int bitCount, bool topDown, const RGBQUAD* colors,
                                         int colorCount);

// Reads a DIB header and colour table as GDI takes them: only BI_RGB at the six depths, a
// positive width, a non-zero height, and a row block that fits in 31 bits.
struct DibDescription
{
    int width = 0;
    int height = 0; // positive
    int bitCount = 0;
    bool topDown = false;
    ptrdiff_t stride = 0;
    const RGBQUAD* colors = nullptr;
    int colorCount = 0;
};
bool DescribeDib(const BITMAPINFO* info, UINT usage, DibDescription& out);

// The stretch of StretchBlt from a source that is not a DC (StretchDIBits); the source
// rectangle is in the source's device pixels, top-down.
BOOL GdiStretchFromSurface(HDC dest, int x, int y, int width, int height, const GdiSurface& source, int sx, int sy,
                           int sw, int sh, DWORD rop);
