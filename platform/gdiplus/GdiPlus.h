/*
 * Declares a flat C-style drawing interface in which objects are opaque pointers and nearly all
 * functions return a status. A program calls GdiplusStartup first, creates a graphics for a DC and
 * the pens, brushes, paths or fonts it needs, passes them to the draw and fill calls, and deletes
 * each with the function for its kind before GdiplusShutdown. Create functions deliver the new
 * object through their last parameter, so the status must be checked before that pointer is used.
 */
#pragma once
// Anti-aliased drawing through the GDI+ flat interface: graphics on a DC, pens, solid and
// linear-gradient brushes, paths, world transforms, fonts and string layout. Drawing lands in the
// DC's bitmap (or a window DC's surface) inside its clip, rendered by cairo; text is laid out by
// pango on fontconfig's faces.
#include "platform/gdi/GdiTypes.h"

// Single precision holds whole numbers exactly only up to 2^24, far beyond ordinary screen
// coordinates.
typedef float REAL;
// Alpha is the top byte, then red, green and blue: 0x80FF0000 is red at about half opacity. A
// COLORREF keeps red in the lowest byte and has no alpha, so it must be converted, not cast.
typedef DWORD ARGB;
typedef WORD LANGID;

// Success is zero, so a bare truth test on a status is true on failure. The values are those of
// GDI+ and must keep their numbers for code that compares or stores them.
enum GpStatus
{
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20
};
typedef GpStatus Status;

// A point is 1/72 inch, so at 96 pixels per inch 12 points are 16 pixels; a document unit is 1/300
// inch.
enum GpUnit
{
    UnitWorld = 0,
    UnitDisplay = 1,
    UnitPixel = 2,
    UnitPoint = 3,
    UnitInch = 4,
    UnitDocument = 5,
    UnitMillimeter = 6
};

// Decides what counts as inside where outlines overlap. A spot enclosed by two loops running the
// same way is crossed twice: the alternate rule sees an even count and leaves a hole, while the
// winding rule sees 2, which is not zero, and fills it.
enum GpFillMode
{
    FillModeAlternate = 0,
    FillModeWinding = 1
};

enum SmoothingMode
{
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4
};

// The values with GridFit adjust glyphs to the pixel grid, which sharpens stems but can change
// spacing; those without it keep the shapes closer to the design.
enum TextRenderingHint
{
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5
};

enum GpDashStyle
{
    DashStyleSolid = 0,
    DashStyleDash = 1,
    DashStyleDot = 2,
    DashStyleDashDot = 3,
    DashStyleDashDotDot = 4,
    DashStyleCustom = 5
};

enum GpLineCap
{
    LineCapFlat = 0,
    LineCapSquare = 1,
    LineCapRound = 2,
    LineCapTriangle = 3
};

// The value 1 is missing because GDI+ has no square dash cap; the others share their numbers with
// GpLineCap.
enum GpDashCap
{
    DashCapFlat = 0,
    DashCapRound = 2,
    DashCapTriangle = 3
};

enum GpLineJoin
{
    LineJoinMiter = 0,
    LineJoinBevel = 1,
    LineJoinRound = 2,
    LineJoinMiterClipped = 3
};

enum LinearGradientMode
{
    LinearGradientModeHorizontal = 0,
    LinearGradientModeVertical = 1,
    LinearGradientModeForwardDiagonal = 2,
    LinearGradientModeBackwardDiagonal = 3
};

// Says how a gradient goes on beyond its rectangle. The flip values combine as bits, 1 for X and 2
// for Y, so 3 flips both.
enum GpWrapMode
{
    WrapModeTile = 0,
    WrapModeTileFlipX = 1,
    WrapModeTileFlipY = 2,
    WrapModeTileFlipXY = 3,
    WrapModeClamp = 4
};

// Points are row vectors, so a prepended operation acts on them before the existing matrix and an
// appended one after it. With a translation by 10 in place, scaling by 2 takes x = 1 to 12 when
// prepended and to 22 when appended.
enum GpMatrixOrder
{
    MatrixOrderPrepend = 0,
    MatrixOrderAppend = 1
};

// These are bits, passed as INT so that they can be combined: bold with underline is 5, a sum with
// no name of its own here.
enum FontStyle
{
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8
};

// Near and far follow the reading direction: near is the left edge in left-to-right text and the
// right edge in right-to-left text.
enum StringAlignment
{
    StringAlignmentNear = 0,
    StringAlignmentCenter = 1,
    StringAlignmentFar = 2
};

// Applies to text that does not fit its layout rectangle. The ellipsis values put dots where text
// was cut, and the path variant removes the middle so that the end of a file path stays visible.
enum StringTrimming
{
    StringTrimmingNone = 0,
    StringTrimmingCharacter = 1,
    StringTrimmingWord = 2,
    StringTrimmingEllipsisCharacter = 3,
    StringTrimmingEllipsisWord = 4,
    StringTrimmingEllipsisPath = 5
};

// Separate bits to be joined with OR: no wrapping together with no clipping is 0x5000.
enum StringFormatFlags
{
    StringFormatFlagsDirectionRightToLeft = 0x0001,
    StringFormatFlagsNoWrap = 0x1000,
    StringFormatFlagsNoClip = 0x4000
};

struct GpPointF
{
    REAL X, Y;
};
struct GpPoint
{
    INT X, Y;
};
// Holds a size, unlike RECT, which holds the far edges: a RECT from 10 to 30 becomes X 10 and
// Width 20.
struct GpRectF
{
    REAL X, Y, Width, Height;
};
struct GpRect
{
    INT X, Y, Width, Height;
};
typedef GpPointF PointF;
typedef GpRectF RectF;

// The defaults suit a plain start, so callers can pass a default-constructed value without filling
// in fields.
struct GdiplusStartupInput
{
    UINT GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
// In GDI+ these hooks matter only when the input suppresses the background thread, which its
// default does not.
struct GdiplusStartupOutput
{
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};

// The classes are only declared here, so callers can hold pointers but not create or copy objects.
// No inheritance is visible either: a GpSolidFill or GpLineGradient pointer needs an explicit cast
// before it can be passed as a GpBrush pointer.
class GpGraphics;
class GpPen;
class GpBrush;
class GpSolidFill;
class GpLineGradient;
class GpPath;
class GpMatrix;
class GpFontFamily;
class GpFontCollection;
class GpFont;
class GpStringFormat;

// The token written here is what GdiplusShutdown takes, so the caller must keep it for as long as
// drawing goes on.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
// Objects should be deleted before this call, since GDI+ does not support using or deleting them
// afterwards.
void GdiplusShutdown(ULONG_PTR token);

// Graphics; GdipCreateFromHDC answers GdiplusNotInitialized before GdiplusStartup.
GpStatus GdipCreateFromHDC(HDC hdc, GpGraphics** graphics);
GpStatus GdipDeleteGraphics(GpGraphics* graphics);
GpStatus GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode);
GpStatus GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode);
GpStatus GdipSetTextRenderingHint(GpGraphics* graphics, TextRenderingHint hint);
GpStatus GdipGetTextRenderingHint(GpGraphics* graphics, TextRenderingHint* hint);
GpStatus GdipSetWorldTransform(GpGraphics* graphics, GpMatrix* matrix);
GpStatus GdipGetWorldTransform(GpGraphics* graphics, GpMatrix* matrix);
GpStatus GdipResetWorldTransform(GpGraphics* graphics);

// Matrices: m11 m12 m21 m22 dx dy, points as row vectors (x' = x m11 + y m21 + dx).
GpStatus GdipCreateMatrix(GpMatrix** matrix);
GpStatus GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** matrix);
GpStatus GdipDeleteMatrix(GpMatrix* matrix);
GpStatus GdipTranslateMatrix(GpMatrix* matrix, REAL dx, REAL dy, GpMatrixOrder order);
// The angle is in degrees, and with y pointing down a positive angle turns clockwise on the
// screen.
GpStatus GdipRotateMatrix(GpMatrix* matrix, REAL angle, GpMatrixOrder order);
GpStatus GdipScaleMatrix(GpMatrix* matrix, REAL sx, REAL sy, GpMatrixOrder order);
// The array must have room for six values, which arrive in the order of GdipCreateMatrix2's
// parameters; the pointer carries no length to check.
GpStatus GdipGetMatrixElements(const GpMatrix* matrix, REAL* elements);

// Pens and brushes.
GpStatus GdipCreatePen1(ARGB color, REAL width, GpUnit unit, GpPen** pen);
GpStatus GdipCreatePen2(GpBrush* brush, REAL width, GpUnit unit, GpPen** pen);
GpStatus GdipDeletePen(GpPen* pen);
GpStatus GdipSetPenWidth(GpPen* pen, REAL width);
GpStatus GdipSetPenColor(GpPen* pen, ARGB color);
GpStatus GdipSetPenBrushFill(GpPen* pen, GpBrush* brush);
GpStatus GdipSetPenDashStyle(GpPen* pen, GpDashStyle style);
GpStatus GdipSetPenLineCap197819(GpPen* pen, GpLineCap start, GpLineCap end, GpDashCap dash);
GpStatus GdipSetPenStartCap(GpPen* pen, GpLineCap cap);
GpStatus GdipSetPenEndCap(GpPen* pen, GpLineCap cap);
GpStatus GdipSetPenLineJoin(GpPen* pen, GpLineJoin join);
GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
// The mode sets the direction in which color1 passes into color2 across the rectangle. The
// rectangle fixes the gradient's place and length, not the area painted, which comes from the fill
// call.
GpStatus GdipCreateLineBrushFromRect(const GpRectF* rect, ARGB color1, ARGB color2, LinearGradientMode mode,
                                     GpWrapMode wrap, GpLineGradient** brush);
GpStatus GdipCreateLineBrushFromRectI(const GpRect* rect, ARGB color1, ARGB color2, LinearGradientMode mode,
                                      GpWrapMode wrap, GpLineGradient** brush);
GpStatus GdipDeleteBrush(GpBrush* brush);

// Paths, in world coordinates.
GpStatus GdipCreatePath(GpFillMode mode, GpPath** path);
GpStatus GdipDeletePath(GpPath* path);
GpStatus GdipResetPath(GpPath* path);
GpStatus GdipSetPathFillMode(GpPath* path, GpFillMode mode);
GpStatus GdipGetPointCount(GpPath* path, INT* count);
// Begins a new figure without closing the last one, so the next segment is not joined to it.
GpStatus GdipStartPathFigure(GpPath* path);
// Closing adds a line from the last point to the figure's first and gives the pen a join there
// instead of two end caps.
GpStatus GdipClosePathFigure(GpPath* path);
GpStatus GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2);
GpStatus GdipAddPathLineI(GpPath* path, INT x1, INT y1, INT x2, INT y2);
// The points form one connected line, so n points give n - 1 segments.
GpStatus GdipAddPathLine2(GpPath* path, const GpPointF* points, INT count);
GpStatus GdipAddPathLine2I(GpPath* path, const GpPoint* points, INT count);
GpStatus GdipAddPathBezier(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4);
GpStatus GdipAddPathBezierI(GpPath* path, INT x1, INT y1, INT x2, INT y2, INT x3, INT y3, INT x4, INT y4);
// The rectangle bounds the full ellipse, of which the arc is a part. Angles are in degrees
// clockwise from the positive x axis: start 0 and sweep 90 run from the middle of the right side
// to the middle of the bottom.
GpStatus GdipAddPathArc(GpPath* path, REAL x, REAL y, REAL width, REAL height, REAL start, REAL sweep);
GpStatus GdipAddPathArcI(GpPath* path, INT x, INT y, INT width, INT height, REAL start, REAL sweep);
GpStatus GdipAddPathPolygon(GpPath* path, const GpPointF* points, INT count);
GpStatus GdipAddPathPolygonI(GpPath* path, const GpPoint* points, INT count);
GpStatus GdipAddPathEllipse(GpPath* path, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipAddPathRectangle(GpPath* path, REAL x, REAL y, REAL width, REAL height);
// There is no unit or font object here: the em size is in the same world units as the path's other
// coordinates.
GpStatus GdipAddPathString(GpPath* path, const WCHAR* text, INT length, const GpFontFamily* family, INT style,
                           REAL emSize, const GpRectF* layout, const GpStringFormat* format);

// Drawing and filling.
GpStatus GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path);
GpStatus GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path);
GpStatus GdipDrawLine(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
GpStatus GdipDrawLineI(GpGraphics* graphics, GpPen* pen, INT x1, INT y1, INT x2, INT y2);
GpStatus GdipDrawLines(GpGraphics* graphics, GpPen* pen, const GpPointF* points, INT count);
GpStatus GdipDrawLinesI(GpGraphics* graphics, GpPen* pen, const GpPoint* points, INT count);
GpStatus GdipDrawBezier(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3,
                        REAL x4, REAL y4);
GpStatus GdipDrawBezierI(GpGraphics* graphics, GpPen* pen, INT x1, INT y1, INT x2, INT y2, INT x3, INT y3, INT x4,
                         INT y4);
GpStatus GdipDrawArc(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height, REAL start,
                     REAL sweep);
GpStatus GdipDrawEllipse(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipDrawEllipseI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height);
GpStatus GdipFillEllipse(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipFillEllipseI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height);
GpStatus GdipDrawRectangle(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipDrawRectangleI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height);
GpStatus GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipFillRectangleI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height);
GpStatus GdipDrawPolygon(GpGraphics* graphics, GpPen* pen, const GpPointF* points, INT count);
// The fill mode is passed along because a bare point list, unlike a path, has nowhere to keep one.
GpStatus GdipFillPolygon(GpGraphics* graphics, GpBrush* brush, const GpPointF* points, INT count, GpFillMode mode);
GpStatus GdipFillPolygonI(GpGraphics* graphics, GpBrush* brush, const GpPoint* points, INT count, GpFillMode mode);

// Fonts and text. Sizes in points take the graphics' 96 pixels per inch.
GpStatus GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection* collection, GpFontFamily** family);
GpStatus GdipGetGenericFontFamilySansSerif(GpFontFamily** family);
GpStatus GdipDeleteFontFamily(GpFontFamily* family);
// The buffer must hold 32 characters including the terminating zero. As a parameter the array is
// only a pointer, so the compiler does not enforce its size.
GpStatus GdipGetFamilyName(const GpFontFamily* family, WCHAR name[32], LANGID language);
// The unit decides what emSize means: a size of 12 is 12 pixels with UnitPixel but 16 with
// UnitPoint.
GpStatus GdipCreateFont(const GpFontFamily* family, REAL emSize, INT style, GpUnit unit, GpFont** font);
GpStatus GdipCreateFontFromLogfontW(HDC hdc, const LOGFONTW* logfont, GpFont** font);
GpStatus GdipDeleteFont(GpFont* font);
GpStatus GdipGetFontSize(GpFont* font, REAL* size);
GpStatus GdipGetFontStyle(GpFont* font, INT* style);
GpStatus GdipCreateStringFormat(INT flags, LANGID language, GpStringFormat** format);
GpStatus GdipDeleteStringFormat(GpStringFormat* format);
GpStatus GdipSetStringFormatFlags(GpStringFormat* format, INT flags);
GpStatus GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align);
// Places the text vertically in its layout rectangle, where GdipSetStringFormatAlign places it
// horizontally.
GpStatus GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align);
GpStatus GdipSetStringFormatTrimming(GpStringFormat* format, StringTrimming trimming);
// length -1: the text up to its terminating zero.
GpStatus GdipDrawString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                        const GpRectF* layout, const GpStringFormat* format, const GpBrush* brush);
// Takes the same text, font, layout and format as GdipDrawString, and the measurement fits the
// drawing only if both get the same values. The fitted characters and lines tell whether the
// layout rectangle was large enough.
GpStatus GdipMeasureString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                           const GpRectF* layout, const GpStringFormat* format, GpRectF* bounds,
                           INT* codepointsFitted, INT* linesFilled);
