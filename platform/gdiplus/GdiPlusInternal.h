#pragma once
// Inside of the GDI+ layer: the objects behind the flat interface's handles.
#include "platform/gdiplus/GdiPlus.h"

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

bool GdiplusIsStarted();

class GpMatrix
{
public:
    cairo_matrix_t m = {1, 0, 0, 1, 0, 0};
};

class GpBrush
{
public:
    enum class Kind
    {
        Solid,
        LinearGradient
    };
    explicit GpBrush(Kind kind) : kind(kind) {}
    virtual ~GpBrush() = default;
    Kind kind;
    // A new cairo source for this brush; the caller destroys it.
    virtual cairo_pattern_t* MakePattern() const = 0;
};

class GpSolidFill : public GpBrush
{
public:
    GpSolidFill() : GpBrush(Kind::Solid) {}
    ARGB color = 0;
    cairo_pattern_t* MakePattern() const override;
};

class GpLineGradient : public GpBrush
{
public:
    GpLineGradient() : GpBrush(Kind::LinearGradient) {}
    GpRectF rect = {};
    ARGB color1 = 0;
    ARGB color2 = 0;
    LinearGradientMode mode = LinearGradientModeHorizontal;
    GpWrapMode wrap = WrapModeTile;
    cairo_pattern_t* MakePattern() const override;
};

class GpPen
{
public:
    ARGB color = 0;
    REAL width = 1;
    GpDashStyle dash = DashStyleSolid;
    GpLineCap startCap = LineCapFlat;
    GpLineCap endCap = LineCapFlat;
    GpDashCap dashCap = DashCapFlat;
    GpLineJoin join = LineJoinMiter;
    // A pen filled by a brush owns a copy of it.
    GpSolidFill solid;
    GpLineGradient gradient;
    bool byGradient = false;
    const GpBrush& Brush() const { return byGradient ? static_cast<const GpBrush&>(gradient) : solid; }
};

class GpPath
{
public:
    struct Figure
    {
        // cairo path data: MOVE_TO, LINE_TO, CURVE_TO headers with their points.
        std::vector<cairo_path_data_t> data;
        bool closed = false;
        size_t points = 0;
    };
    GpFillMode fillMode = FillModeAlternate;
    std::vector<Figure> figures;
    bool startNew = true; // the next figure part starts a new figure

    // The current figure, opened at (x, y) by a line from its last point when it continues.
    Figure& Continue(double x, double y);
    Figure& NewFigure(double x, double y);
    void LineTo(Figure& f, double x, double y);
    void CurveTo(Figure& f, double x1, double y1, double x2, double y2, double x3, double y3);
    size_t PointCount() const;
    void AppendTo(cairo_t* cr) const;
};

class GpFontFamily
{
public:
    std::u16string name; // as asked
    std::string family;  // the installed family, for fontconfig and pango
};

class GpFont
{
public:
    GpFontFamily family;
    REAL size = 0; // in unit
    GpUnit unit = UnitPoint;
    INT style = 0;
    double Pixels() const;
};

class GpStringFormat
{
public:
    INT flags = 0;
    StringAlignment align = StringAlignmentNear;
    StringAlignment lineAlign = StringAlignmentNear;
    StringTrimming trimming = StringTrimmingCharacter;
};

class GpGraphics
{
public:
    HDC hdc = nullptr;
    SmoothingMode smoothing = SmoothingModeNone;
    TextRenderingHint textHint = TextRenderingHintSystemDefault;
    cairo_matrix_t world = {1, 0, 0, 1, 0, 0};

    // Runs draw on a cairo context over the DC's pixels with the world transform set, the
    // DC's clip applied and its mapping and origin taken; bounds gives the device box the
    // drawing may touch (x0, y0, x1, y1) from a context holding the same transform.
    GpStatus Render(const std::function<bool(cairo_t*, double box[4])>& bounds,
                    const std::function<void(cairo_t*)>& draw);
};

// Pen set-up on a context whose path is built: width, caps, joins, dashes and source.
void ApplyPen(cairo_t* cr, const GpPen& pen);
bool IsFiniteValue(double v);

