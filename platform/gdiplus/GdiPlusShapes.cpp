// Pens, brushes, paths and the drawing and filling of shapes.
#include "platform/gdiplus/GdiPlusInternal.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace
{
// Turns pens, brushes and figures into cairo paths and sources and hands them to
// GpGraphics::Render. A GpPath stores its figures directly as cairo path data, and its startNew
// flag decides whether the next piece joins the last figure or opens another. The draw and fill
// calls build a temporary path with the same helpers the path functions use, then pass it to
// StrokePath or FillPathWith, which supply Render with one callback that measures and one that
// paints. Integer variants convert their coordinates and share the same code. Arguments are
// checked before a path is changed, so a refused call adds nothing to it.
void SetRgba(cairo_pattern_t* p, double offset, ARGB c)
{
    cairo_pattern_add_color_stop_rgba(p, offset, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                      (c & 0xFF) / 255.0, (c >> 24) / 255.0);
}

// Rejects NaN and both infinities, which would otherwise spread through the path arithmetic.
bool Finite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

cairo_line_cap_t CairoCap(GpLineCap cap)
{
    switch (cap)
    {
    case LineCapSquare:
        return CAIRO_LINE_CAP_SQUARE;
    case LineCapRound:
    case LineCapTriangle: // cairo has no pointed cap; round is the nearest outline
        return CAIRO_LINE_CAP_ROUND;
    // Flat caps and any value without a case of its own end here, so an unknown cap draws as a
    // plain cut.
    default:
        return CAIRO_LINE_CAP_BUTT;
    }
}

// Polar angle on the ellipse to cairo's parametric angle, in radians.
double Parametric(double degrees, double rx, double ry)
{
    // With rx = 2, ry = 1 and 45 degrees this gives atan2(2, 1), about 63.4 degrees, whose ellipse
    // point (0.894, 0.894) does lie at 45 degrees. The result stays within -pi to pi, so AddArc
    // has to restore whole turns.
    double t = degrees * M_PI / 180.0;
    return std::atan2(rx * std::sin(t), ry * std::cos(t));
}
} // namespace

cairo_pattern_t* GpSolidFill::MakePattern() const
{
    // Alpha is the top byte and is not multiplied into the colour: 0x80FF0000 gives red 1.0 and
    // alpha of about 0.502.
    return cairo_pattern_create_rgba(((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                                     (color & 0xFF) / 255.0, (color >> 24) / 255.0);
}

cairo_pattern_t* GpLineGradient::MakePattern() const
{
    double x = rect.X, y = rect.Y, w = rect.Width, h = rect.Height;
    // The horizontal case is the default, running from the left edge to the right. The points are
    // in world units, so the gradient moves and scales with the drawing.
    double x0 = x, y0 = y, x1 = x + w, y1 = y;
    if (mode == LinearGradientModeVertical)
    {
        x1 = x;
        y1 = y + h;
    }
    else if (mode == LinearGradientModeForwardDiagonal || mode == LinearGradientModeBackwardDiagonal)
    {
        // The colour lines run along the other diagonal, so the far corner gets the second colour.
        double t = 2 * w * h / (w * w + h * h);
        // For a 40 by 30 rectangle at the origin t is 0.96 and the line ends at (28.8, 38.4). That
        // direction is at right angles to the diagonal from (40, 0) to (0, 30), so those two
        // corners both get the halfway colour, while (40, 30) projects exactly onto the end.
        if (mode == LinearGradientModeForwardDiagonal)
        {
            x1 = x + t * h;
            y1 = y + t * w;
        }
        else
        {
            // The mirror image: it starts at the top right corner, and the bottom left one gets
            // the second colour.
            x0 = x + w;
            x1 = x0 - t * h;
            y1 = y + t * w;
        }
    }
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
    SetRgba(p, 0, color1);
    SetRgba(p, 1, color2);
    switch (wrap)
    {
    case WrapModeTile:
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        break;
    case WrapModeClamp:
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        break;
    // The flipping wrap modes all share cairo's reflection, which runs the colours back and forth
    // along the gradient line.
    default:
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REFLECT);
        break;
    }
    return p;
}

// Needs the final transform on the context, because a zero-width pen and the source's placement
// are both worked out from it. The dash step must follow the width and cap steps, as it uses the
// one and replaces the other.
void ApplyPen(cairo_t* cr, const GpPen& pen)
{
    double width = pen.width;
    if (width <= 0)
    {
        // A zero-width pen draws one device pixel wide whatever the transform.
        double dx = 1, dy = 0;
        // One device pixel along x is turned back into user units: under a scale of 4 the width
        // becomes 0.25.
        cairo_device_to_user_distance(cr, &dx, &dy);
        width = std::hypot(dx, dy);
    }
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CairoCap(pen.startCap));
    switch (pen.join)
    {
    case LineJoinBevel:
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
        break;
    case LineJoinRound:
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        break;
    default:
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        // StrokePath widens its box by the same factor of 10 for mitred pens; raising the limit
        // here alone would let long points be cut off.
        cairo_set_miter_limit(cr, 10);
        break;
    }
    // A custom style strokes without dashes, as GpPen holds no dash lengths of its own.
    if (pen.dash != DashStyleSolid && pen.dash != DashStyleCustom)
    {
        // Dash and gap lengths in pen widths; the dash cap closes every dash, and a round one
        // takes its half-discs out of the dash so that the rhythm stays.
        static const double kDash[] = {3, 1}, kDot[] = {1, 1}, kDashDot[] = {3, 1, 1, 1},
                            kDashDotDot[] = {3, 1, 1, 1, 1, 1};
        const double* pattern = kDash;
        int count = 2;
        if (pen.dash == DashStyleDot)
            pattern = kDot;
        else if (pen.dash == DashStyleDashDot)
        {
            pattern = kDashDot;
            count = 4;
        }
        else if (pen.dash == DashStyleDashDotDot)
        {
            pattern = kDashDotDot;
            count = 6;
        }
        bool round = pen.dashCap != DashCapFlat;
        double dashes[6];
        // With width 4 and a 3, 1 pattern, flat dashes are 12 on and 4 off. Round ones are 8 on
        // and 8 off, and the caps add 2 at each end, so the eye again sees 12 and 4. A round dot
        // shrinks to length 0 and is drawn by its caps alone as a disc.
        for (int i = 0; i < count; ++i)
            dashes[i] = pattern[i] * width + (round ? (i % 2 == 0 ? -width : width) : 0);
        // cairo refuses negative dash lengths, so a dash cannot be allowed to fall below zero
        // through rounding.
        for (int i = 0; i < count; i += 2)
            dashes[i] = std::max(dashes[i], 0.0);
        // cairo also refuses a pattern of nothing but zeros; the width made positive above keeps
        // the gaps longer than that.
        cairo_set_dash(cr, dashes, count, 0);
        // This replaces the line cap set earlier, so with dashes the ends of the line take the
        // dash cap too.
        cairo_set_line_cap(cr, round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    }
    cairo_pattern_t* source = pen.Brush().MakePattern();
    cairo_set_source(cr, source);
    // The context holds its own reference to the pattern, so only the one from MakePattern is
    // released.
    cairo_pattern_destroy(source);
}

// Paths.

GpPath::Figure& GpPath::NewFigure(double x, double y)
{
    // Growing the vector may move the figures, so a Figure reference obtained earlier must not be
    // used after this call.
    figures.emplace_back();
    Figure& f = figures.back();
    cairo_path_data_t h, p;
    h.header.type = CAIRO_PATH_MOVE_TO;
    // cairo counts the header itself in the length: 2 is a header and one point, and the 4 in
    // CurveTo is a header and three points.
    h.header.length = 2;
    p.point.x = x;
    p.point.y = y;
    f.data.push_back(h);
    f.data.push_back(p);
    f.points = 1;
    startNew = false;
    return f;
}

// Opens a new figure after a start or close request, on an empty path, or when the last figure is
// closed. Otherwise the piece is joined on: a last point of (10, 0) and a start at (12, 0) add a
// connecting line, while an exactly equal start adds nothing.
GpPath::Figure& GpPath::Continue(double x, double y)
{
    if (startNew || figures.empty() || figures.back().closed)
        return NewFigure(x, y);
    Figure& f = figures.back();
    // The last entry is a point and not a header, since each way of adding to a figure ends with a
    // point.
    const cairo_path_data_t& last = f.data.back();
    if (last.point.x != x || last.point.y != y)
        LineTo(f, x, y);
    return f;
}

void GpPath::LineTo(Figure& f, double x, double y)
{
    cairo_path_data_t h, p;
    h.header.type = CAIRO_PATH_LINE_TO;
    h.header.length = 2;
    p.point.x = x;
    p.point.y = y;
    f.data.push_back(h);
    f.data.push_back(p);
    ++f.points;
}

void GpPath::CurveTo(Figure& f, double x1, double y1, double x2, double y2, double x3, double y3)
{
    cairo_path_data_t h, p;
    h.header.type = CAIRO_PATH_CURVE_TO;
    h.header.length = 4;
    f.data.push_back(h);
    for (auto [x, y] : {std::pair{x1, y1}, std::pair{x2, y2}, std::pair{x3, y3}})
    {
        p.point.x = x;
        p.point.y = y;
        f.data.push_back(p);
    }
    f.points += 3;
}

// Headers and the closing edge are not counted: a rectangle has 4 points and an ellipse 13, its
// start and three for each of four curves.
size_t GpPath::PointCount() const
{
    size_t n = 0;
    for (const Figure& f : figures)
        n += f.points;
    return n;
}

// The transform must be set first, because cairo converts the points to device space as they are
// appended.
void GpPath::AppendTo(cairo_t* cr) const
{
    for (const Figure& f : figures)
    {
        // A view on the figure's own storage without a copy. cairo's struct wants a non-const
        // pointer but the data is only read, and the count covers headers as well as points.
        cairo_path_t path{CAIRO_STATUS_SUCCESS, const_cast<cairo_path_data_t*>(f.data.data()), int(f.data.size())};
        cairo_append_path(cr, &path);
        if (f.closed)
            cairo_close_path(cr);
    }
}

namespace
{
// An elliptical arc in the box, angles in degrees clockwise from the x axis, as cubic pieces.
void AddArc(GpPath& path, double x, double y, double w, double h, double start, double sweep)
{
    double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
    sweep = std::clamp(sweep, -360.0, 360.0);
    // One curve for each started quarter turn: 90 degrees gives 1, 100 gives 2 and 360 gives 4.
    // The small subtraction keeps rounding from adding a piece at exact quarters, and a zero sweep
    // still gets one piece.
    int pieces = std::max(1, int(std::ceil(std::abs(sweep) / 90.0 - 1e-9)));
    double a = Parametric(start, rx, ry);
    // A full turn ends at the angle where it began, so the end is set a whole turn away instead of
    // being calculated from the polar angle.
    double end = std::abs(sweep) >= 360 ? a + (sweep > 0 ? 2 * M_PI : -2 * M_PI) : Parametric(start + sweep, rx, ry);
    // On a circle, a start of 170 and a sweep of 40 give an end of -150 from atan2; adding a turn
    // makes it 210, so the arc runs 40 degrees forward and not 320 back.
    if (std::abs(sweep) < 360)
    {
        // Keep the sweep's direction and size across the wrap of atan2.
        while (sweep > 0 && end < a)
            end += 2 * M_PI;
        while (sweep < 0 && end > a)
            end -= 2 * M_PI;
    }
    double step = (end - a) / pieces;
    // The usual handle length for a circular arc as a cubic, about 0.5523 for a quarter turn. It
    // takes the sign of the step, so the same formulas serve both directions.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    // The reference stays valid in the loop, because CurveTo grows the figure's data and not the
    // list of figures.
    GpPath::Figure& f = path.Continue(cx + rx * std::cos(a), cy + ry * std::sin(a));
    for (int i = 0; i < pieces; ++i)
    {
        double b = a + step;
        double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        // The handles lie along the tangents at both ends. For a quarter from angle 0 with both
        // radii 100, relative to the centre, they are (100, 55.2) and (55.2, 100), and the end is
        // (0, 100).
        path.CurveTo(f, cx + rx * (ca - k * sa), cy + ry * (sa + k * ca), cx + rx * (cb + k * sb),
                     cy + ry * (sb - k * cb), cx + rx * cb, cy + ry * sb);
        a = b;
    }
}

// The flag is set before the arc so that no line joins it to an open figure, and again afterwards
// so that the next piece starts on its own.
void AddEllipse(GpPath& path, double x, double y, double w, double h)
{
    path.startNew = true;
    AddArc(path, x, y, w, h, 0, 360);
    path.figures.back().closed = true;
    path.startNew = true;
}

// Always a figure of its own, whatever startNew says. Three lines are enough, since closing
// supplies the fourth side.
void AddRectangle(GpPath& path, double x, double y, double w, double h)
{
    GpPath::Figure& f = path.NewFigure(x, y);
    path.LineTo(f, x + w, y);
    path.LineTo(f, x + w, y + h);
    path.LineTo(f, x, y + h);
    f.closed = true;
    path.startNew = true;
}

// Serves both float and integer points. All points are checked before the first is added, so a bad
// one in the middle leaves the path as it was. Open lines may continue the current figure; a
// polygon never does and needs at least three points.
template <typename P>
GpStatus AddLines(GpPath& path, const P* points, INT count, bool polygon)
{
    if (!points || count < (polygon ? 3 : 2))
        return InvalidParameter;
    for (INT i = 0; i < count; ++i)
        if (!Finite({double(points[i].X), double(points[i].Y)}))
            return InvalidParameter;
    if (polygon)
        path.startNew = true;
    GpPath::Figure& f = path.Continue(points[0].X, points[0].Y);
    // Two entries for each point, a header and the point itself. The cast comes before the
    // multiplication so that a large count does not overflow INT.
    f.data.reserve(f.data.size() + size_t(count) * 2);
    for (INT i = 1; i < count; ++i)
        path.LineTo(f, points[i].X, points[i].Y);
    if (polygon)
    {
        f.closed = true;
        path.startNew = true;
    }
    return Ok;
}

// A width of zero is valid and means the one-pixel line of ApplyPen.
GpStatus CheckPen(const GpPen* pen)
{
    return pen && std::isfinite(pen->width) && pen->width >= 0 ? Ok : InvalidParameter;
}

// A bad graphics object or pen is reported even when the path is empty; an empty path with good
// arguments succeeds without reaching the DC.
GpStatus StrokePath(GpGraphics* graphics, const GpPen* pen, const GpPath& path)
{
    if (!graphics)
        return InvalidParameter;
    if (GpStatus s = CheckPen(pen); s != Ok)
        return s;
    if (path.figures.empty())
        return Ok;
    // How far the stroke may reach beyond the path, in world units: width 4 gives 2 * 10 + 1 = 21
    // with mitred joins and 2 * 1.5 + 1 = 4 otherwise. The 1.5 covers the corner of a square cap,
    // which lies about 1.41 half-widths away.
    double pad = std::max<double>(pen->width, 1) / 2 * (pen->join == LineJoinMiter ? 10 : 1.5) + 1;
    auto bounds = [&](cairo_t* cr, double box[4]) {
        path.AppendTo(cr);
        double x0, y0, x1, y1;
        cairo_path_extents(cr, &x0, &y0, &x1, &y1);
        x0 -= pad;
        y0 -= pad;
        x1 += pad;
        y1 += pad;
        box[0] = box[1] = INFINITY;
        box[2] = box[3] = -INFINITY;
        // All four corners are converted, because under a rotation or shear any of them may be the
        // outermost.
        for (auto [px, py] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}})
        {
            cairo_user_to_device(cr, &px, &py);
            box[0] = std::min(box[0], px);
            box[1] = std::min(box[1], py);
            box[2] = std::max(box[2], px);
            box[3] = std::max(box[3], py);
        }
        // Even a path without area is reported as drawable, since a straight horizontal line still
        // has a stroke.
        return true;
    };
    return graphics->Render(bounds, [&](cairo_t* cr) {
        path.AppendTo(cr);
        ApplyPen(cr, *pen);
        cairo_stroke(cr);
    });
}

GpStatus FillPathWith(GpGraphics* graphics, const GpBrush* brush, const GpPath& path, GpFillMode mode)
{
    if (!graphics || !brush)
        return InvalidParameter;
    if (path.figures.empty())
        return Ok;
    auto bounds = [&](cairo_t* cr, double box[4]) {
        path.AppendTo(cr);
        // cairo has already stored the path in device space, so going back to the identity makes
        // the extents come out in device pixels. Measuring under the transform would give user
        // units instead.
        cairo_identity_matrix(cr);
        cairo_path_extents(cr, &box[0], &box[1], &box[2], &box[3]);
        // Only a path that shrinks to a single point is skipped at this stage.
        return box[2] > box[0] || box[3] > box[1];
    };
    return graphics->Render(bounds, [&](cairo_t* cr) {
        path.AppendTo(cr);
        // The rule comes from the mode argument and not from the path's own fillMode; GdipFillPath
        // passes that one in.
        cairo_set_fill_rule(cr, mode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_pattern_t* source = brush->MakePattern();
        cairo_set_source(cr, source);
        cairo_pattern_destroy(source);
        cairo_fill(cr);
    });
}
} // namespace

// Brushes.

GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush)
{
    if (!brush)
        return InvalidParameter;
    *brush = new GpSolidFill;
    (*brush)->color = color;
    return Ok;
}

GpStatus GdipCreateLineBrushFromRect(const GpRectF* rect, ARGB color1, ARGB color2, LinearGradientMode mode,
                                     GpWrapMode wrap, GpLineGradient** brush)
{
    if (!rect || !brush || mode < LinearGradientModeHorizontal || mode > LinearGradientModeBackwardDiagonal ||
        wrap < WrapModeTile || wrap > WrapModeClamp || !Finite({rect->X, rect->Y, rect->Width, rect->Height}))
        return InvalidParameter;
    // This also keeps the diagonal formula in MakePattern from dividing by zero.
    if (rect->Width == 0 || rect->Height == 0)
        return OutOfMemory; // GDI+'s answer for a gradient over an empty rectangle
    auto* b = new GpLineGradient;
    b->rect = *rect;
    b->color1 = color1;
    b->color2 = color2;
    b->mode = mode;
    b->wrap = wrap;
    *brush = b;
    return Ok;
}

// Only the rectangle is checked here, because it has to be read; the float version checks the
// rest.
GpStatus GdipCreateLineBrushFromRectI(const GpRect* rect, ARGB color1, ARGB color2, LinearGradientMode mode,
                                      GpWrapMode wrap, GpLineGradient** brush)
{
    if (!rect)
        return InvalidParameter;
    GpRectF r{REAL(rect->X), REAL(rect->Y), REAL(rect->Width), REAL(rect->Height)};
    return GdipCreateLineBrushFromRect(&r, color1, color2, mode, wrap, brush);
}

GpStatus GdipDeleteBrush(GpBrush* brush)
{
    if (!brush)
        return InvalidParameter;
    // The virtual destructor frees the right brush class. Pens made from the brush are not
    // affected, as they hold copies.
    delete brush;
    return Ok;
}

// Pens.

GpStatus GdipCreatePen1(ARGB color, REAL width, GpUnit unit, GpPen** pen)
{
    // UnitDisplay lies inside the accepted range and so has to be refused by name.
    if (!pen || !std::isfinite(width) || width < 0 || unit == UnitDisplay || unit < UnitWorld || unit > UnitMillimeter)
        return InvalidParameter;
    *pen = new GpPen;
    (*pen)->color = color;
    (*pen)->solid.color = color;
    (*pen)->width = width;
    return Ok;
}

GpStatus GdipCreatePen2(GpBrush* brush, REAL width, GpUnit unit, GpPen** pen)
{
    if (!brush)
        return InvalidParameter;
    // The pen starts with colour 0 only as a placeholder, which the brush replaces at once. The
    // pen pointer and width are checked in this call, and its failure is passed on.
    GpStatus s = GdipCreatePen1(0, width, unit, pen);
    if (s == Ok)
        GdipSetPenBrushFill(*pen, brush);
    return s;
}

GpStatus GdipDeletePen(GpPen* pen)
{
    if (!pen)
        return InvalidParameter;
    delete pen;
    return Ok;
}

GpStatus GdipSetPenWidth(GpPen* pen, REAL width)
{
    if (!pen || !std::isfinite(width) || width < 0)
        return InvalidParameter;
    pen->width = width;
    return Ok;
}

GpStatus GdipSetPenColor(GpPen* pen, ARGB color)
{
    if (!pen)
        return InvalidParameter;
    // The colour is kept twice: the solid brush is what paints, so both must change together.
    // Clearing byGradient makes Brush() return the solid one again.
    pen->color = color;
    pen->solid.color = color;
    pen->byGradient = false;
    return Ok;
}

GpStatus GdipSetPenBrushFill(GpPen* pen, GpBrush* brush)
{
    if (!pen || !brush)
        return InvalidParameter;
    // The kind decides the cast, which is unchecked, so each brush class must pass its own kind to
    // the GpBrush constructor. The brush is copied by value, and later changes to it do not reach
    // the pen.
    if (brush->kind == GpBrush::Kind::Solid)
    {
        pen->solid = *static_cast<GpSolidFill*>(brush);
        pen->color = pen->solid.color;
        pen->byGradient = false;
    }
    else
    {
        pen->gradient = *static_cast<GpLineGradient*>(brush);
        pen->byGradient = true;
    }
    return Ok;
}

GpStatus GdipSetPenDashStyle(GpPen* pen, GpDashStyle style)
{
    if (!pen || style < DashStyleSolid || style > DashStyleCustom)
        return InvalidParameter;
    pen->dash = style;
    return Ok;
}

GpStatus GdipSetPenLineCap197819(GpPen* pen, GpLineCap start, GpLineCap end, GpDashCap dash)
{
    if (!pen)
        return InvalidParameter;
    // Stored without a range check; values unknown to CairoCap draw as flat, and a dash cap other
    // than flat draws as round.
    pen->startCap = start;
    pen->endCap = end;
    pen->dashCap = dash;
    return Ok;
}

GpStatus GdipSetPenStartCap(GpPen* pen, GpLineCap cap)
{
    if (!pen)
        return InvalidParameter;
    pen->startCap = cap;
    return Ok;
}

GpStatus GdipSetPenEndCap(GpPen* pen, GpLineCap cap)
{
    if (!pen)
        return InvalidParameter;
    pen->endCap = cap;
    return Ok;
}

GpStatus GdipSetPenLineJoin(GpPen* pen, GpLineJoin join)
{
    if (!pen || join < LineJoinMiter || join > LineJoinMiterClipped)
        return InvalidParameter;
    // The clipped mitre is kept as given, but ApplyPen draws it as an ordinary mitre.
    pen->join = join;
    return Ok;
}

// Paths.

GpStatus GdipCreatePath(GpFillMode mode, GpPath** path)
{
    if (!path || (mode != FillModeAlternate && mode != FillModeWinding))
        return InvalidParameter;
    *path = new GpPath;
    (*path)->fillMode = mode;
    return Ok;
}

GpStatus GdipDeletePath(GpPath* path)
{
    if (!path)
        return InvalidParameter;
    delete path;
    return Ok;
}

GpStatus GdipResetPath(GpPath* path)
{
    if (!path)
        return InvalidParameter;
    GpFillMode mode = path->fillMode;
    *path = GpPath{};
    path->fillMode = mode;
    return Ok;
}

GpStatus GdipSetPathFillMode(GpPath* path, GpFillMode mode)
{
    if (!path || (mode != FillModeAlternate && mode != FillModeWinding))
        return InvalidParameter;
    path->fillMode = mode;
    return Ok;
}

GpStatus GdipGetPointCount(GpPath* path, INT* count)
{
    if (!path || !count)
        return InvalidParameter;
    *count = INT(std::min<size_t>(path->PointCount(), 0x7FFFFFFF));
    return Ok;
}

GpStatus GdipStartPathFigure(GpPath* path)
{
    if (!path)
        return InvalidParameter;
    // Only a flag is set, so repeated calls do not leave empty figures behind.
    path->startNew = true;
    return Ok;
}

GpStatus GdipClosePathFigure(GpPath* path)
{
    if (!path)
        return InvalidParameter;
    // On an empty path there is nothing to close and the call still succeeds.
    if (!path->figures.empty())
        path->figures.back().closed = true;
    path->startNew = true;
    return Ok;
}

// Lines that meet share a point: (0, 0) to (10, 0) followed by (10, 0) to (10, 10) make one open
// figure of 3 points.
GpStatus GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2)
{
    GpPointF points[2] = {{x1, y1}, {x2, y2}};
    return GdipAddPathLine2(path, points, 2);
}

GpStatus GdipAddPathLineI(GpPath* path, INT x1, INT y1, INT x2, INT y2)
{
    return GdipAddPathLine(path, REAL(x1), REAL(y1), REAL(x2), REAL(y2));
}

GpStatus GdipAddPathLine2(GpPath* path, const GpPointF* points, INT count)
{
    return path ? AddLines(*path, points, count, false) : InvalidParameter;
}

GpStatus GdipAddPathLine2I(GpPath* path, const GpPoint* points, INT count)
{
    // The integers go to double directly, without the rounding that REAL applies to large values
    // in GdipAddPathLineI.
    return path ? AddLines(*path, points, count, false) : InvalidParameter;
}

GpStatus GdipAddPathBezier(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4)
{
    if (!path || !Finite({x1, y1, x2, y2, x3, y3, x4, y4}))
        return InvalidParameter;
    // The first point goes through Continue, so a curve starting away from the current point is
    // joined to it by a line.
    GpPath::Figure& f = path->Continue(x1, y1);
    path->CurveTo(f, x2, y2, x3, y3, x4, y4);
    return Ok;
}

GpStatus GdipAddPathBezierI(GpPath* path, INT x1, INT y1, INT x2, INT y2, INT x3, INT y3, INT x4, INT y4)
{
    return GdipAddPathBezier(path, REAL(x1), REAL(y1), REAL(x2), REAL(y2), REAL(x3), REAL(y3), REAL(x4), REAL(y4));
}

GpStatus GdipAddPathArc(GpPath* path, REAL x, REAL y, REAL width, REAL height, REAL start, REAL sweep)
{
    // Unlike the ellipse and rectangle calls, an arc with no width or height is an error and not
    // an empty success.
    if (!path || !Finite({x, y, width, height, start, sweep}) || width <= 0 || height <= 0)
        return InvalidParameter;
    AddArc(*path, x, y, width, height, start, sweep);
    return Ok;
}

GpStatus GdipAddPathArcI(GpPath* path, INT x, INT y, INT width, INT height, REAL start, REAL sweep)
{
    return GdipAddPathArc(path, REAL(x), REAL(y), REAL(width), REAL(height), start, sweep);
}

GpStatus GdipAddPathPolygon(GpPath* path, const GpPointF* points, INT count)
{
    return path ? AddLines(*path, points, count, true) : InvalidParameter;
}

GpStatus GdipAddPathPolygonI(GpPath* path, const GpPoint* points, INT count)
{
    return path ? AddLines(*path, points, count, true) : InvalidParameter;
}

GpStatus GdipAddPathEllipse(GpPath* path, REAL x, REAL y, REAL width, REAL height)
{
    if (!path || !Finite({x, y, width, height}))
        return InvalidParameter;
    // An empty ellipse adds no figure, so drawing or filling one returns Ok without touching the
    // DC, provided the other arguments are valid.
    if (width == 0 || height == 0)
        return Ok;
    AddEllipse(*path, x, y, width, height);
    return Ok;
}

GpStatus GdipAddPathRectangle(GpPath* path, REAL x, REAL y, REAL width, REAL height)
{
    if (!path || !Finite({x, y, width, height}))
        return InvalidParameter;
    if (width == 0 || height == 0)
        return Ok;
    AddRectangle(*path, x, y, width, height);
    return Ok;
}

namespace
{
// Strokes (or fills) the path that `make` adds to: its failure is the call's.
template <class Make>
GpStatus StrokeMade(GpGraphics* graphics, const GpPen* pen, Make make)
{
    // The path lives only for this call, which is enough because Render runs its callbacks before
    // returning. Geometry is checked first, so its error wins over a missing graphics object or
    // pen.
    GpPath path;
    if (GpStatus s = make(path); s != Ok)
        return s;
    return StrokePath(graphics, pen, path);
}

// The fill mode is passed separately, since the temporary path keeps its default one.
template <class Make>
GpStatus FillMade(GpGraphics* graphics, const GpBrush* brush, GpFillMode mode, Make make)
{
    GpPath path;
    if (GpStatus s = make(path); s != Ok)
        return s;
    return FillPathWith(graphics, brush, path, mode);
}
} // namespace

// Drawing and filling.

GpStatus GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path)
{
    if (!path)
        return InvalidParameter;
    return StrokePath(graphics, pen, *path);
}

GpStatus GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path)
{
    if (!path)
        return InvalidParameter;
    // The path is only read, so it can be drawn and filled any number of times.
    return FillPathWith(graphics, brush, *path, path->fillMode);
}

GpStatus GdipDrawLine(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2)
{
    return StrokeMade(graphics, pen, [&](GpPath& made) { return GdipAddPathLine(&made, x1, y1, x2, y2); });
}

GpStatus GdipDrawLineI(GpGraphics* graphics, GpPen* pen, INT x1, INT y1, INT x2, INT y2)
{
    return GdipDrawLine(graphics, pen, REAL(x1), REAL(y1), REAL(x2), REAL(y2));
}

GpStatus GdipDrawLines(GpGraphics* graphics, GpPen* pen, const GpPointF* points, INT count)
{
    return StrokeMade(graphics, pen, [&](GpPath& made) { return AddLines(made, points, count, false); });
}

GpStatus GdipDrawLinesI(GpGraphics* graphics, GpPen* pen, const GpPoint* points, INT count)
{
    return StrokeMade(graphics, pen, [&](GpPath& made) { return AddLines(made, points, count, false); });
}

GpStatus GdipDrawBezier(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3,
                        REAL x4, REAL y4)
{
    return StrokeMade(graphics, pen, [&](GpPath& made) { return GdipAddPathBezier(&made, x1, y1, x2, y2, x3, y3, x4, y4); });
}

GpStatus GdipDrawBezierI(GpGraphics* graphics, GpPen* pen, INT x1, INT y1, INT x2, INT y2, INT x3, INT y3, INT x4,
                         INT y4)
{
    return GdipDrawBezier(graphics, pen, REAL(x1), REAL(y1), REAL(x2), REAL(y2), REAL(x3), REAL(y3), REAL(x4),
                          REAL(y4));
}

GpStatus GdipDrawArc(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height, REAL start,
                     REAL sweep)
{
    // The arc's figure stays open, so no chord is drawn between its ends.
    return StrokeMade(graphics, pen, [&](GpPath& made) { return GdipAddPathArc(&made, x, y, width, height, start, sweep); });
}

GpStatus GdipDrawEllipse(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height)
{
    return StrokeMade(graphics, pen, [&](GpPath& made) { return GdipAddPathEllipse(&made, x, y, width, height); });
}

GpStatus GdipDrawEllipseI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height)
{
    return GdipDrawEllipse(graphics, pen, REAL(x), REAL(y), REAL(width), REAL(height));
}

GpStatus GdipFillEllipse(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height)
{
    // The mode makes no difference for a single outline that does not cross itself; the same goes
    // for rectangles.
    return FillMade(graphics, brush, FillModeAlternate, [&](GpPath& made) { return GdipAddPathEllipse(&made, x, y, width, height); });
}

GpStatus GdipFillEllipseI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height)
{
    return GdipFillEllipse(graphics, brush, REAL(x), REAL(y), REAL(width), REAL(height));
}

GpStatus GdipDrawRectangle(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height)
{
    return StrokeMade(graphics, pen, [&](GpPath& made) { return GdipAddPathRectangle(&made, x, y, width, height); });
}

GpStatus GdipDrawRectangleI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height)
{
    return GdipDrawRectangle(graphics, pen, REAL(x), REAL(y), REAL(width), REAL(height));
}

GpStatus GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height)
{
    return FillMade(graphics, brush, FillModeAlternate, [&](GpPath& made) { return GdipAddPathRectangle(&made, x, y, width, height); });
}

GpStatus GdipFillRectangleI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height)
{
    return GdipFillRectangle(graphics, brush, REAL(x), REAL(y), REAL(width), REAL(height));
}

GpStatus GdipDrawPolygon(GpGraphics* graphics, GpPen* pen, const GpPointF* points, INT count)
{
    return StrokeMade(graphics, pen, [&](GpPath& made) { return AddLines(made, points, count, true); });
}

GpStatus GdipFillPolygon(GpGraphics* graphics, GpBrush* brush, const GpPointF* points, INT count, GpFillMode mode)
{
    // Here the mode matters: in a five-pointed star drawn in one stroke, alternate leaves the
    // centre empty and winding fills it.
    return FillMade(graphics, brush, mode, [&](GpPath& made) { return AddLines(made, points, count, true); });
}

GpStatus GdipFillPolygonI(GpGraphics* graphics, GpBrush* brush, const GpPoint* points, INT count, GpFillMode mode)
{
    return FillMade(graphics, brush, mode, [&](GpPath& made) { return AddLines(made, points, count, true); });
}
