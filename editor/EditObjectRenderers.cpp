// The renderers of the drawing objects and the image caches (planes) that keep a repaint at an
// unchanged zoom down to a few alpha blends per object.
#include "editor/EditObject.h"

#include "image/DrawPrimitives.h"
#include "image/NImageAlpha.h"
#include "image/NPainter.h"
#include "platform/winapi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace objectrender
{
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kMagenta = 0xFF00FF;
constexpr int kRoundCap = LineCapRound;

// Casts toward zero, so 2.9 gives 2 and -2.9 gives -2. A fitted size is cut off rather than
// rounded up and so does not outgrow its box.
int Trunc(double v) { return static_cast<int>(v); }

// Keeps a stroke at least one pixel wide: weight 3 at zoom 0.2 gives 0.6, is cut to 0 and raised
// to 1, so an outline does not vanish when zoomed out.
int StrokeWidth(int weight, float zoom) { return std::max(1, Trunc(weight * zoom)); }

// The outline of dash style 5: white on dark lines, black on light ones.
COLORREF LumaOutline(COLORREF c)
{
    // A COLORREF holds red in the low byte, then green, then blue. The weights below add up to
    // 65536, so the shift by 16 brings the sum back to 0..255. Pure red gives 76 and gets a white
    // outline, pure green gives 149 and gets a black one.
    const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return ((19595 * r + 38470 * g + 7471 * b) >> 16) < 127 ? kWhite : 0;
}

// Orders each axis on its own: {50, 10, 20, 40} becomes {20, 10, 50, 40}. Plane sizes are taken as
// right minus left and bottom minus top, which would be negative for a rectangle dragged the other
// way.
RECT Normalised(RECT r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

// Both dimensions grow by twice the margin while the centre stays put. ComposeShadow relies on
// that when it centres a turned plane of the grown area on the object's own rectangle.
RECT Grown(RECT r, int by) { return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Both sides must exceed 10 pixels, exactly 10 fails. The absolute values let it take a rectangle
// that is not normalised.
bool LargerThanTen(const RECT& r) { return std::abs(r.right - r.left) > 10 && std::abs(r.bottom - r.top) > 10; }

// FitPicture divides by width and height, so a picture has to pass this test before it is fitted.
bool Usable(const NImage& picture) { return picture.valid && picture.width > 0 && picture.height > 0; }

// An anti-aliased painter on a picture of its own, for the shadow masks.
class ImagePainter
{
public:
    explicit ImagePainter(HDC dc)
    {
        if (GdipCreateFromHDC(dc, &graphics) == Ok)
            GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
        // The painter only borrows the graphics, which this class creates and deletes, so it must
        // not be used once this object is gone.
        painter.graphics = graphics;
    }
    // Deleting the graphics ends the GDI+ work on the DC. Users keep the object in its own braces
    // so that this happens before the pixels are blurred, converted or copied; drawing that GDI+
    // still holds back could otherwise be missing from them.
    ~ImagePainter()
    {
        if (graphics)
            GdipDeleteGraphics(graphics);
    }
    // A copy would delete the same graphics a second time.
    ImagePainter(const ImagePainter&) = delete;
    ImagePainter& operator=(const ImagePainter&) = delete;
    NPainter painter;

private:
    GpGraphics* graphics = nullptr;
};

// When drawing into the image itself the stored coordinates are used unchanged; otherwise offset
// and zoom turn them into view coordinates.
POINT MapPoint(const ObjectRenderContext& c, const ObjectPoint& p)
{
    if (c.toImage)
        return POINT{p.x, p.y};
    return POINT{MapViewCoordinate(p.x, c.offsetX, c.zoom), MapViewCoordinate(p.y, c.offsetY, c.zoom)};
}

POINT Moved(POINT p, int dx, int dy) { return POINT{p.x + dx, p.y + dy}; }

// The box of two points, normalised; an empty one grown by 4 on each side.
RECT PointBox(POINT a, POINT b)
{
    // A horizontal line from (10, 20) to (50, 20) has equal top and bottom and becomes {6, 16, 54,
    // 24}. One empty axis is enough to grow both.
    RECT r = Normalised(RECT{a.x, a.y, b.x, b.y});
    if (r.left == r.right || r.top == r.bottom)
        r = Grown(r, 4);
    return r;
}

RECT Union(const RECT& a, const RECT& b)
{
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Compares validity, size and, if asked, zoom. The position is left out, so moving an object
// reuses its shadow. A change that leaves size and zoom alone, such as another shadow colour, does
// not make the plane stale here; whoever makes it has to invalidate the plane.
bool Stale(const NImage& plane, const RECT& area, bool zoomChanged)
{
    return !plane.valid || plane.width != area.right - area.left || plane.height != area.bottom - area.top ||
           zoomChanged;
}

// Rebuilds the shadow plane of the area from the shape drawn white on black at area coordinates
// moved by the shadow offset: blurred, made the alpha of a plane in the shadow colour, premultiplied.
template <typename Shape>
void RebuildShadow(const ObjectRenderContext& c, EditObject* o, const RECT& area, bool zoomMatters, Shape shape)
{
    // Zoom matters for shapes with strokes or text, whose thickness or font size follows it even
    // if the area keeps its size.
    if (!Stale(o->ShadowPlane, area, zoomMatters && c.zoom != c.previousZoom))
        return;
    const int w = area.right - area.left, h = area.bottom - area.top;
    // Both planes go before anything can fail: the rotated one is made from the shadow plane and
    // must not outlive it. ComposeShadow turns a new one when it finds it invalid.
    o->ShadowPlane.Destroy();
    o->RotatedShadowPlane.Destroy();
    NImage mask(w, h, 24, 0);
    if (!mask.valid)
        return;
    {
        // Subtracting the area's origin moves the shape into the mask, which starts at (0, 0).
        // With area.left 80 and a shadow offset of 6, dx is -74 and a shape edge at x 100 lands at
        // 26: 20 for its distance from the area's edge plus the 6.
        ImagePainter p(mask.dc);
        shape(p.painter, mask.dc, c.shadowOffset - area.left, c.shadowOffset - area.top);
    }
    mask.BoxBlur(c.shadowBlur, 2);
    // The plane is filled evenly with the shadow colour and the shape lives in its alpha alone,
    // white in the mask meaning opaque. If a step fails the plane is destroyed, so the object is
    // drawn without a shadow and the next repaint tries again.
    if (!mask.ConvertToGray8() || !o->ShadowPlane.Create(w, h, 32, o->ShadowColor) ||
        !o->ShadowPlane.SetChannelFromGray8(4, mask))
    {
        o->ShadowPlane.Destroy();
        return;
    }
    // Blending with AC_SRC_ALPHA expects colours already multiplied by their alpha; without this
    // the soft edge of a coloured shadow would come out too bright.
    o->ShadowPlane.PremultiplyAlpha();
}

// Blended at the area itself, never turned (the line-like types).
void BlendShadowAt(const ObjectRenderContext& c, EditObject* o, const RECT& area)
{
    // The points of these objects already carry their direction, so applying Rotation here would
    // turn the shadow away from the line it belongs to.
    if (o->ShadowPlane.valid)
        AlphaBlendImageStretched(c.dc, area.left, area.top, o->ShadowPlane.width, o->ShadowPlane.height,
                                 o->ShadowPlane, o->Alpha, AC_SRC_ALPHA);
}

void BlendCentred(HDC dc, const RECT& r, const NImage& image, BYTE alpha)
{
    // Turning enlarges an image, so it is placed by its centre and not by its corner. For a
    // rectangle 100 wide and an image 140 wide the difference is -40 and x lies 20 left of r.left.
    const int x = r.left + (std::abs(r.right - r.left) - image.width) / 2;
    const int y = r.top + (std::abs(r.bottom - r.top) - image.height) / 2;
    AlphaBlendImageStretched(dc, x, y, image.width, image.height, image, alpha,
                             image.bitCount == 32 ? AC_SRC_ALPHA : 0);
}

// The picture scaled into a 32-bit plane with the picture's own alpha (255 without one).
bool BuildScaledPlane(NImage& plane, const NImage& picture, int sw, int sh)
{
    // A very flat picture can be fitted to a height of 0, such as 1000 x 1 at scale 0.1. On false
    // the callers destroy the plane and draw no picture.
    if (sw < 1 || sh < 1 || !plane.Create(sw, sh, 32, 0))
        return false;
    if (sw == picture.width && sh == picture.height)
        picture.Blit(plane.dc, 0, 0, SRCCOPY);
    else
        picture.BltImageFiltered(plane.dc, 0, 0, sw, sh, 0);
    // The plane is blended with its alpha channel, so the channel has to be filled even for a
    // picture that has none; it was created as 0, which would leave the picture invisible.
    if (picture.bitCount != 32)
        return plane.FillChannel(4, 255);
    NImage alpha, scaled;
    if (!picture.ExtractChannel(4, alpha))
        return plane.FillChannel(4, 255);
    alpha.ResizeImageReturnNew(scaled, sw, sh);
    // The alpha is scaled separately from the colours and has to be 8-bit grey to go back in as a
    // channel. If resizing yields nothing the unscaled alpha is tried, and if that is refused the
    // picture is shown opaque rather than lost.
    NImage& grey = scaled.valid ? scaled : alpha;
    if (grey.bitCount != 8)
        grey.ConvertToGray8();
    if (!plane.SetChannelFromGray8(4, grey))
        plane.FillChannel(4, 255);
    return true;
}

bool BuildRotatedPlane(EditObject* o)
{
    // The turn works on a copy, so ScaledPlane stays upright and a new angle starts from it again
    // instead of adding its losses to those of the last turn.
    if (!o->RotatedPlane.CopyFrom(o->ScaledPlane))
        return false;
    if (o->RotatedPlane.bitCount != 32)
        o->RotatedPlane.ConvertBitDepth(32, 0);
    return o->RotatedPlane.RotateByShear(o->Rotation, kMagenta);
}

// The styled text of a Text object, in its own colours or every colour one.
void DrawStyled(NPainter& p, const RECT& r, const TextObjectData& d, float zoom, BYTE alpha, const COLORREF* only)
{
    // With a single colour given, gradient and outlines take it too, which yields the plain
    // silhouette a mask needs. Null keeps the object's own colours.
    const auto pick = [&](COLORREF own) { return only ? *only : own; };
    p.DrawStyledText(r.left, r.top, r.right, r.bottom, reinterpret_cast<const WCHAR*>(d.Text.c_str()),
                     static_cast<float>(Trunc(d.nFontSize * zoom)), d.hLogFont, d.nAlignment & 3, 1,
                     pick(d.clrText), alpha, d.bGradientFill, pick(d.clrTextGradient), d.nTextEffect,
                     pick(d.clrOutline1), pick(d.clrOutline2), d.nSizeOutline1, d.nSizeOutline2);
}

// The mirrored text under the rectangle, fading out over about 72 % of its height.
void DrawReflection(const ObjectRenderContext& c, const RECT& r, EditObject* o, const TextObjectData& d)
{
    const int w = std::abs(r.right - r.left), h = std::abs(r.bottom - r.top);
    if (w < 1 || h < 1)
        return;
    const RECT local{0, 0, w, h};
    // Two pictures are needed: white text on black measures the coverage, the other carries the
    // text's colours. The first becomes the alpha of the second, so the background around the
    // letters drops out.
    NImage mask(w, h, 24, 0);
    NImage image(w, h, 32, o->ShadowColor);
    if (!mask.valid || !image.valid)
        return;
    {
        ImagePainter p(mask.dc);
        DrawStyled(p.painter, local, d, c.zoom, 255, &kWhite);
    }
    {
        ImagePainter p(image.dc);
        DrawStyled(p.painter, local, d, c.zoom, o->Alpha, nullptr);
    }
    if (!mask.ConvertToGray8() || !image.SetChannelFromGray8(4, mask))
        return;
    image.PremultiplyAlpha();
    image.FlipVertical();
    // Mirroring reverses the sense of a turn, so the reflection of a text turned by 30 degrees is
    // turned by 330. The turned image has another width, hence the centring below.
    if (o->Rotation != 0)
        image.RotateByShear(360.0 - o->Rotation, kMagenta);
    const int x = o->Rotation != 0 ? r.left + (w - image.width) / 2 : r.left;
    for (int i = 0; i < image.height; ++i)
    {
        // Rows are blended one at a time because each has its own alpha. For a height of 100, row
        // 0 gets 0.4 * 255 = 102, row 35 gets 52 and row 71 gets 1; row 72 reaches 0 and ends the
        // loop, since later rows could only be fainter.
        const double a = std::max(0.0, (0.4 - i * 0.39 / (0.7 * image.height)) * 255.0);
        const int alpha = Trunc(a);
        if (alpha <= 0)
            break;
        AlphaBlendDC(c.dc, x, r.bottom + i, image.width, 1, image.dc, 0, i, image.width, 1,
                     static_cast<BYTE>(alpha), AC_SRC_ALPHA);
    }
}

std::vector<POINT> MappedPoints(const ObjectRenderContext& c, const std::vector<ObjectPoint>& points, size_t count)
{
    std::vector<POINT> mapped;
    mapped.reserve(count);
    // The second test covers a count larger than the vector, so the result can be shorter than
    // asked for.
    for (size_t i = 0; i < count && i < points.size(); ++i)
        mapped.push_back(MapPoint(c, points[i]));
    return mapped;
}

// The four fitting steps of a picture in a box: scale, size and the placed origin.
struct Fit
{
    int sw = 0;
    int sh = 0;
};

Fit FitPicture(const NImage& picture, double boxWidth, double boxHeight)
{
    // The smaller of the two ratios keeps the proportions and fits both sides: a 200 x 100 picture
    // in a 100 x 100 box gets min(0.5, 1) and becomes 100 x 50. The picture must have passed
    // Usable.
    const double s = std::min(boxWidth / picture.width, boxHeight / picture.height);
    return Fit{Trunc(picture.width * s), Trunc(picture.height * s)};
}
} // namespace objectrender

using namespace objectrender;

// Draws what RebuildShadow prepared: upright at the area, or as a cached turned copy centred on r.
// keepRotation decides who records CachedRotation. Callers that also compare it for their own
// picture planes pass false and store it themselves.
void EditObjectList::ComposeShadow(HDC dc, EditObject* o, const RECT& r, const RECT& area, bool keepRotation)
{
    if (!o || !o->ShadowPlane.valid)
        return;
    if (o->Rotation == 0)
    {
        AlphaBlendImageStretched(dc, area.left, area.top, o->ShadowPlane.width, o->ShadowPlane.height,
                                 o->ShadowPlane, o->Alpha, AC_SRC_ALPHA);
        return;
    }
    // A rebuilt shadow has already invalidated the turned copy, so this test catches both a new
    // shape and a new angle.
    if (!o->RotatedShadowPlane.valid || o->CachedRotation != o->Rotation)
    {
        // A copy that could not be turned is destroyed, so no upright shadow is blended under a
        // turned object.
        if (!o->RotatedShadowPlane.CopyFrom(o->ShadowPlane) ||
            !o->RotatedShadowPlane.RotateByShear(o->Rotation, kMagenta))
            o->RotatedShadowPlane.Destroy();
        if (keepRotation)
            o->CachedRotation = o->Rotation;
    }
    if (o->RotatedShadowPlane.valid)
        BlendCentred(dc, r, o->RotatedShadowPlane, o->Alpha);
}

bool EditObjectList::DrawRectangleObject(const ObjectRenderContext& c, const RECT& r, EditObject* o)
{
    auto* d = o ? o->PayloadAs<RectangleObjectData>() : nullptr;
    if (!d)
        return false;
    // This turns what c.painter draws. The shadow shape goes upright onto its own painter and is
    // turned later as a plane, so it is not turned twice.
    c.painter.RotateAboutRectCenter(r.left, r.top, r.right, r.bottom, o->Rotation);
    if (d->bFill)
        c.painter.FillRoundRect(r.left, r.top, r.right, r.bottom, d->clrFill, o->Alpha, d->nCorner);
    const int width = StrokeWidth(d->nBorderWeight, c.zoom);
    if (o->Shadow && LargerThanTen(r))
    {
        // The border alone casts the shadow: a fill would darken the object from underneath.
        const RECT area = Grown(Normalised(r), d->nBorderWeight + 4 * c.shadowBlur);
        // The margin gives the stroke and the blur room to fade out before the plane's edge:
        // weight 3 and blur 5 add 3 + 20 = 23 on each side, so a 100 x 60 rectangle gets a 146 x
        // 106 plane.
        RebuildShadow(c, o, area, true,
                      [&](NPainter& p, HDC, int dx, int dy)
                      {
                          p.DrawRoundRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy, width, kWhite, 255,
                                          d->nBorderStyle, d->nCorner, kRoundCap, kWhite);
                      });
        ComposeShadow(c.dc, o, r, area, true);
    }
    // The border goes last so that it lies over both the fill and the shadow.
    c.painter.DrawRoundRect(r.left, r.top, r.right, r.bottom, width, d->clrBorder, o->Alpha, d->nBorderStyle,
                            d->nCorner, kRoundCap, LumaOutline(d->clrBorder));
    return true;
}

bool EditObjectList::DrawEllipseObject(const ObjectRenderContext& c, const RECT& r, EditObject* o)
{
    auto* d = o ? o->PayloadAs<EllipseObjectData>() : nullptr;
    if (!d)
        return false;
    c.painter.RotateAboutRectCenter(r.left, r.top, r.right, r.bottom, o->Rotation);
    if (d->bFill)
        c.painter.FillEllipse(r.left, r.top, r.right, r.bottom, d->clrFill, o->Alpha);
    const int width = StrokeWidth(d->nBorderWeight, c.zoom);
    if (o->Shadow && LargerThanTen(r))
    {
        // Keeps the rectangle's order: fill, then the shadow cast by the outline alone, then the
        // outline on top.
        const RECT area = Grown(Normalised(r), d->nBorderWeight + 4 * c.shadowBlur);
        RebuildShadow(c, o, area, true,
                      [&](NPainter& p, HDC, int dx, int dy)
                      {
                          p.DrawEllipse(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy, width, kWhite, 255,
                                        d->nBorderStyle, kRoundCap, kWhite);
                      });
        ComposeShadow(c.dc, o, r, area, true);
    }
    c.painter.DrawEllipse(r.left, r.top, r.right, r.bottom, width, d->clrBorder, o->Alpha, d->nBorderStyle,
                          kRoundCap, LumaOutline(d->clrBorder));
    return true;
}

bool EditObjectList::DrawLineObject(const ObjectRenderContext& c, const RECT&, EditObject* o)
{
    auto* d = o ? o->PayloadAs<LineObjectData>() : nullptr;
    if (!d)
        return false;
    const POINT a = MapPoint(c, d->Start), b = MapPoint(c, d->End);
    const int width = StrokeWidth(d->nWeight, c.zoom);
    if (o->Shadow)
    {
        const RECT area = Grown(Normalised(RECT{a.x, a.y, b.x, b.y}), d->nWeight + 4 * c.shadowBlur);
        RebuildShadow(c, o, area, true,
                      [&](NPainter& p, HDC, int dx, int dy)
                      { p.DrawLine(a.x + dx, a.y + dy, b.x + dx, b.y + dy, width, kWhite, 255, d->nStyle, kRoundCap, kWhite); });
        BlendShadowAt(c, o, area);
    }
    c.painter.DrawLine(a.x, a.y, b.x, b.y, width, d->clrLine, o->Alpha, d->nStyle, kRoundCap, LumaOutline(d->clrLine));
    return true;
}

bool EditObjectList::DrawArrowObject(const ObjectRenderContext& c, const RECT&, EditObject* o)
{
    // The payload is fetched as its base type, which DrawLineObject uses for lines as well. The
    // type test that follows must therefore pass before a field of the arrow is read.
    auto* d = o ? static_cast<ArrowObjectData*>(o->PayloadAs<LineObjectData>()) : nullptr;
    if (!d || o->Type != kObjectArrow)
        return false;
    const POINT a = MapPoint(c, d->Start), b = MapPoint(c, d->End);
    const int width = StrokeWidth(d->nWeight, c.zoom);
    if (o->Shadow)
    {
        // Five times the weight leaves room for the head, which spreads wider than the shaft:
        // weight 2 and blur 4 give 10 + 16 = 26 on each side.
        const RECT area = Grown(Normalised(RECT{a.x, a.y, b.x, b.y}), 5 * d->nWeight + 4 * c.shadowBlur);
        RebuildShadow(c, o, area, true,
                      [&](NPainter& p, HDC, int dx, int dy)
                      { p.DrawArrow(Moved(a, dx, dy), Moved(b, dx, dy), kWhite, 255, d->nArrowStyle, d->nStyle, width, kWhite); });
        BlendShadowAt(c, o, area);
    }
    c.painter.DrawArrow(a, b, d->clrLine, o->Alpha, d->nArrowStyle, d->nStyle, width, LumaOutline(d->clrLine));
    return true;
}

namespace objectrender
{
// LineBezier and ArrowBezier: the shadow area of the four points and the curve drawn through them.
template <typename Curve>
bool DrawCurve(const ObjectRenderContext& c, EditObject* o, const BezierObjectData& d, Curve curve)
{
    const POINT p0 = MapPoint(c, d.Start), p1 = MapPoint(c, d.Control1), p2 = MapPoint(c, d.Control2),
                p3 = MapPoint(c, d.End);
    const int width = StrokeWidth(d.LineWeight, c.zoom);
    if (o->Shadow)
    {
        // A Bezier curve stays inside the hull of its four points, so the union of both boxes
        // holds it. Ends (0, 0) and (100, 0) give {-4, -4, 104, 4}, controls (20, 80) and (80, 80)
        // give {16, 76, 84, 84}, together {-4, -4, 104, 84}.
        const RECT area = Grown(Union(PointBox(p0, p3), PointBox(p1, p2)), 5 * d.LineWeight + 4 * c.shadowBlur);
        // Fill, gradient and outline are all white and the colour style is 0, so the mask does not
        // depend on the colours of the object.
        RebuildShadow(c, o, area, true,
                      [&](NPainter& p, HDC, int dx, int dy)
                      {
                          curve(p, Moved(p0, dx, dy), Moved(p1, dx, dy), Moved(p2, dx, dy), Moved(p3, dx, dy),
                                kWhite, kWhite, kWhite, 0, width, BYTE(255));
                      });
        BlendShadowAt(c, o, area);
    }
    curve(c.painter, p0, p1, p2, p3, d.clrFill, d.clrFillGradient, d.clrOutline, d.ColorStyle, width, o->Alpha);
    return true;
}
} // namespace objectrender

bool EditObjectList::DrawLineBezierObject(const ObjectRenderContext& c, const RECT&, EditObject* o)
{
    auto* d = o ? o->PayloadAs<BezierObjectData>() : nullptr;
    if (!d)
        return false;
    // The callback adds the line style, which DrawCurve does not pass. DrawCurve calls it before
    // returning, so holding d by reference is enough.
    return DrawCurve(c, o, *d,
                     [&](NPainter& p, POINT p0, POINT p1, POINT p2, POINT p3, COLORREF fill, COLORREF gradient,
                         COLORREF outline, int colorStyle, int width, BYTE alpha)
                     { p.DrawBezier(p0, p1, p2, p3, fill, gradient, outline, colorStyle, width, d->LineStyle, alpha, kRoundCap); });
}

bool EditObjectList::DrawArrowBezierObject(const ObjectRenderContext& c, const RECT&, EditObject* o)
{
    auto* d = o ? o->PayloadAs<BezierObjectData>() : nullptr;
    if (!d)
        return false;
    // Takes the same path as the plain curve, shadow included; only the painter call and its
    // ArrowStyle differ.
    return DrawCurve(c, o, *d,
                     [&](NPainter& p, POINT p0, POINT p1, POINT p2, POINT p3, COLORREF fill, COLORREF gradient,
                         COLORREF outline, int colorStyle, int width, BYTE alpha)
                     {
                         p.DrawCurvedArrow(p0, p1, p2, p3, fill, gradient, outline, colorStyle, width, d->LineStyle,
                                           d->ArrowStyle, alpha, kRoundCap);
                     });
}

bool EditObjectList::DrawPencilObject(const ObjectRenderContext& c, const RECT& r, EditObject* o)
{
    auto* d = o ? o->PayloadAs<PencilObjectData>() : nullptr;
    if (!d)
        return false;
    // Fewer than two points make no stroke. That still counts as drawn, because false is reserved
    // for a missing object or a payload of another type.
    if (d->Points.size() < 2)
        return true;
    // Brings the stored count back in line with the vector, which is what the drawing below goes
    // by.
    d->nCount = static_cast<int32_t>(d->Points.size());
    const std::vector<POINT> points = MappedPoints(c, d->Points, d->Points.size());
    const int width = StrokeWidth(d->LineWeight, c.zoom);
    if (o->Shadow && LargerThanTen(r))
    {
        // The margin uses the zoomed weight: weight 4 at zoom 2 with blur 3 gives 8 + 12 = 20 on
        // each side.
        const RECT area = Grown(Normalised(r), Trunc(d->LineWeight * c.zoom) + 4 * c.shadowBlur);
        RebuildShadow(c, o, area, true,
                      [&](NPainter& p, HDC, int dx, int dy)
                      {
                          // Moves a copy, because the same points are needed unmoved for the
                          // visible stroke below.
                          std::vector<POINT> moved(points);
                          for (POINT& q : moved)
                              q = Moved(q, dx, dy);
                          p.DrawPolyline(moved.data(), static_cast<int>(moved.size()), width, kWhite, 255,
                                         d->LineStyle, kRoundCap, kWhite);
                      });
        BlendShadowAt(c, o, area);
    }
    c.painter.DrawPolyline(points.data(), static_cast<int>(points.size()), width, d->clrBorder, o->Alpha,
                           d->LineStyle, kRoundCap, LumaOutline(d->clrBorder));
    return true;
}

bool EditObjectList::DrawPolyLineObject(const ObjectRenderContext& c, const RECT& r, EditObject* o)
{
    auto* d = o ? o->PayloadAs<PolyLineObjectData>() : nullptr;
    if (!d)
        return false;
    const std::vector<POINT> points = MappedPoints(c, d->Points, d->Points.size());
    const int width = StrokeWidth(d->LineWeight, c.zoom);
    // Shadow and visible line share this routine, so they follow the same points. Each segment is
    // a Bezier whose first three points coincide, which makes it straight from a to b while
    // keeping the fill, gradient and outline of DrawBezier.
    const auto segments = [&](NPainter& p, int dx, int dy, bool white, BYTE alpha)
    {
        // Written as i + 1 < size, since size - 1 would wrap to a huge number for an empty list. A
        // single point draws no segment.
        for (size_t i = 0; i + 1 < points.size(); ++i)
        {
            const POINT a = Moved(points[i], dx, dy), b = Moved(points[i + 1], dx, dy);
            p.DrawBezier(a, a, a, b, white ? kWhite : d->clrFill, white ? kWhite : d->clrFillGradient,
                         white ? kWhite : d->clrOutline, white ? 0 : d->ColorStyle, width, d->LineStyle, alpha,
                         kRoundCap);
        }
    };
    if (o->Shadow && LargerThanTen(r))
    {
        const RECT area = Normalised(r);
        RebuildShadow(c, o, area, true, [&](NPainter& p, HDC, int dx, int dy) { segments(p, dx, dy, true, 255); });
        ComposeShadow(c.dc, o, r, area, false);
    }
    segments(c.painter, 0, 0, false, o->Alpha);
    if (!d->bHideNodes && Usable(d->NodePicture))
    {
        const NImage& node = d->NodePicture;
        // The node picture scales with the zoom and is centred on its point: 16 pixels at zoom 1.5
        // become 24 and start 12 to the left.
        const int w = Trunc(node.width * c.zoom), h = Trunc(node.height * c.zoom);
        for (const POINT& p : points)
            AlphaBlendImageStretched(c.dc, p.x - w / 2, p.y - h / 2, w, h, node, o->Alpha,
                                     node.bitCount == 32 ? AC_SRC_ALPHA : 0);
    }
    return true;
}

bool EditObjectList::DrawTextObject(const ObjectRenderContext& c, const RECT& r, EditObject* o)
{
    auto* d = o ? o->PayloadAs<TextObjectData>() : nullptr;
    if (!d)
        return false;
    c.painter.RotateAboutRectCenter(r.left, r.top, r.right, r.bottom, o->Rotation);
    if (o->Shadow && LargerThanTen(r))
    {
        const RECT area = Normalised(r);
        RebuildShadow(c, o, area, true,
                      [&](NPainter& p, HDC, int dx, int dy)
                      {
                          const RECT moved{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
                          DrawStyled(p, moved, *d, c.zoom, 255, &kWhite);
                      });
        ComposeShadow(c.dc, o, r, area, true);
    }
    DrawStyled(c.painter, r, *d, c.zoom, o->Alpha, nullptr);
    // The reflection builds and turns a picture of its own and blends it through c.dc, so it does
    // not depend on the turn set on the painter.
    if (d->bReflectionEffect)
        DrawReflection(c, r, o, *d);
    return true;
}

bool EditObjectList::DrawCalloutObject(const ObjectRenderContext& c, const RECT& r, EditObject* o)
{
    auto* d = o ? o->PayloadAs<CalloutObjectData>() : nullptr;
    if (!d)
        return false;
    // A picture without pixels (a file that could not be read) is left out; the text still shows.
    if (Usable(d->Picture))
    {
        // The picture's box reaches past the text rectangle by 50 pixels at zoom 1 on each side.
        // At zoom 0.5 the margin is 25, and a 200 x 100 rectangle gives a box of 250 x 150.
        const int m = Trunc(c.zoom * 50);
        const int W = std::abs(r.right - r.left) + 2 * m, H = std::abs(r.bottom - r.top) + 2 * m;
        const Fit fit = FitPicture(d->Picture, W, H);
        const bool rotated = o->Rotation != 0;
        // The planes are kept while fitted size and angle are the same as in the last repaint. An
        // invalid plane is tried again each time.
        if (fit.sw != o->ScaledWidth || fit.sh != o->ScaledHeight || !o->ScaledPlane.valid ||
            o->CachedRotation != o->Rotation)
        {
            if (!BuildScaledPlane(o->ScaledPlane, d->Picture, fit.sw, fit.sh))
                o->ScaledPlane.Destroy();
            if (rotated && o->ScaledPlane.valid)
            {
                if (!BuildRotatedPlane(o))
                    o->RotatedPlane.Destroy();
                // CachedRotation is updated below, before ComposeShadow compares it, so the new
                // angle would go unnoticed there. Destroying the turned shadow here makes
                // ComposeShadow build it again.
                o->RotatedShadowPlane.Destroy();
            }
        }
        o->ScaledWidth = fit.sw;
        o->ScaledHeight = fit.sh;
        o->CachedRotation = o->Rotation;
        if (rotated && o->RotatedPlane.valid)
            BlendCentred(c.dc, r, o->RotatedPlane, o->Alpha);
        else if (!rotated && o->ScaledPlane.valid)
            AlphaBlendImageStretched(c.dc, r.left - m + (W - fit.sw) / 2, r.top - m + (H - fit.sh) / 2, fit.sw,
                                     fit.sh, o->ScaledPlane, o->Alpha, AC_SRC_ALPHA);
    }
    const float size = static_cast<float>(Trunc(d->nSize * c.zoom));
    if (o->Shadow && LargerThanTen(r))
    {
        const RECT area = Normalised(r);
        RebuildShadow(c, o, area, true,
                      [&](NPainter& p, HDC, int dx, int dy)
                      {
                          p.DrawText(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy, d->Text, size,
                                     d->hLogFont, d->nAlignment & 3, 1, kWhite, 255);
                      });
        ComposeShadow(c.dc, o, r, area, false);
    }
    // Picture and shadow were blended through c.dc as planes already turned; only the text still
    // needs the turn of the painter.
    c.painter.RotateAboutRectCenter(r.left, r.top, r.right, r.bottom, o->Rotation);
    c.painter.DrawText(r.left, r.top, r.right, r.bottom, d->Text, size, d->hLogFont, d->nAlignment & 3, 1,
                       d->clrText, o->Alpha);
    return true;
}

namespace objectrender
{
// The pointer, border and text of a Hint in one colour, moved by (dx, dy).
void DrawHintShapes(NPainter& p, const HintObjectData& d, const RECT& r, POINT tip, POINT base, float zoom,
                    COLORREF colour, COLORREF textColour, BYTE alpha, int dx, int dy)
{
    const int line = Trunc(d.nLineWeight * zoom);
    p.DrawArrow(Moved(tip, dx, dy), Moved(base, dx, dy), colour, alpha, 0, d.nLineStyle, line + 1, kWhite);
    p.DrawRoundRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy, line, colour, alpha, d.nLineStyle,
                    d.nCorner, kRoundCap, kWhite);
    // Insets the text on all four sides so that it starts clear of the border.
    const int in = d.nLineWeight;
    p.DrawText(r.left + in + dx, r.top + in + dy, r.right - in + dx, r.bottom - in + dy, d.Text,
               static_cast<float>(Trunc(d.nSize * zoom)), d.hLogFont, d.nAlignment & 3, 0, textColour, alpha);
}

// The Hint's shadow is blurred together with what lies beneath it: the shapes go in the shadow colour
// onto a copy of the background, which is blurred and laid back through the blurred shape mask.
void DrawHintShadow(const ObjectRenderContext& c, EditObject* o, const HintObjectData& d, const RECT& r,
                    POINT tip, POINT base)
{
    RECT extended = r;
    // The area has to include the pointer tip, which may lie outside the box: {100, 100, 300, 200}
    // with the tip at (50, 260) becomes {50, 100, 300, 260}. Taking the minimum and maximum of the
    // edges also orders a reversed rectangle.
    extended.left = std::min<LONG>(std::min(r.left, r.right), tip.x);
    extended.right = std::max<LONG>(std::max(r.left, r.right), tip.x);
    extended.top = std::min<LONG>(std::min(r.top, r.bottom), tip.y);
    extended.bottom = std::max<LONG>(std::max(r.top, r.bottom), tip.y);
    const RECT area = Grown(Normalised(extended), 5 * d.nLineWeight + 4 * c.shadowBlur);
    if (!LargerThanTen(area))
        return;
    const int w = area.right - area.left, h = area.bottom - area.top;
    const int dx = c.shadowOffset - area.left, dy = c.shadowOffset - area.top;
    NImage beneath(w, h, 24, 0);
    if (!beneath.valid)
        return;
    // The background is copied afresh on every repaint, since whatever lies under the hint may
    // have changed. Only the mask of the shapes is cached.
    BitBlt(beneath.dc, 0, 0, w, h, c.dc, area.left, area.top, SRCCOPY);
    {
        ImagePainter p(beneath.dc);
        DrawHintShapes(p.painter, d, r, tip, base, c.zoom, o->ShadowColor, o->ShadowColor, o->Alpha, dx, dy);
    }
    // For a Hint, ShadowPlane holds a blurred 24-bit mask and not the premultiplied 32-bit shadow
    // that RebuildShadow makes, so it must not be handed to ComposeShadow or BlendShadowAt.
    if (Stale(o->ShadowPlane, area, c.zoom != c.previousZoom))
    {
        o->ShadowPlane.Destroy();
        if (o->ShadowPlane.Create(w, h, 24, 0))
        {
            {
                ImagePainter p(o->ShadowPlane.dc);
                DrawHintShapes(p.painter, d, r, tip, base, c.zoom, kWhite, kWhite, o->Alpha, dx, dy);
            }
            o->ShadowPlane.BoxBlur(c.shadowBlur, 2);
        }
    }
    beneath.BoxBlur(c.shadowBlur, 1);
    NImage under(w, h, 32, 0);
    if (!under.valid || !o->ShadowPlane.valid)
        return;
    // A second, unblurred copy is the base, so that away from the shapes the background keeps its
    // sharpness. Copying the blurred picture back directly would show the whole area as a soft
    // rectangle.
    BitBlt(under.dc, 0, 0, w, h, c.dc, area.left, area.top, SRCCOPY);
    under.BlendImageWithMask(beneath, o->ShadowPlane, 0, 0);
    BitBlt(c.dc, area.left, area.top, w, h, under.dc, 0, 0, SRCCOPY);
}
} // namespace objectrender

bool EditObjectList::DrawHintObject(const ObjectRenderContext& c, const RECT& r, EditObject* o)
{
    auto* d = o ? o->PayloadAs<HintObjectData>() : nullptr;
    if (!d)
        return false;
    const POINT tip = MapPoint(c, d->PointerTip), base = MapPoint(c, d->PointerBase);
    // Never fully opaque, so that the picture shows through a hint.
    if (d->bFill)
        c.painter.FillRoundRect(r.left, r.top, r.right, r.bottom, d->clrFill, std::min<BYTE>(o->Alpha, 220),
                                d->nCorner);
    // The shadow overwrites its whole area of the DC, so border and text must be drawn after it.
    if (o->Shadow)
        DrawHintShadow(c, o, *d, r, tip, base);
    DrawHintShapes(c.painter, *d, r, tip, base, c.zoom, d->clrBorder, d->clrText, o->Alpha, 0, 0);
    return true;
}

namespace objectrender
{
bool SameCorners(const int16_t (&a)[8], const int16_t (&b)[8]) { return std::equal(a, a + 8, b); }

// Decides what the Bitmap's picture is for its warp mode; true when it was just warped.
bool ApplyWarpMode(EditObject* o, BitmapObjectData& d)
{
    NImage& picture = d.Picture;
    if (d.nWarpMode == 0)
    {
        // The first call sets a copy of the picture aside, and later warps start from that copy.
        if (!o->OriginalPicture.valid)
            o->OriginalPicture.CopyFrom(picture);
        else if (o->OriginalPicture.width != picture.width || o->OriginalPicture.height != picture.height)
            picture.CopyFrom(o->OriginalPicture);
        // Forgetting corners and mode makes a later return to mode 1 warp again, even with the
        // same corners.
        std::fill(o->WarpCorners, o->WarpCorners + 8, int16_t(-1));
        o->WarpMode = 0;
        return false;
    }
    if (!o->OriginalPicture.valid)
        o->OriginalPicture.CopyFrom(picture);
    bool warped = false;
    // Runs only when the corners or the mode changed. Each warp starts from the original picture,
    // so dragging a corner repeatedly does not pile one distortion on another.
    if (d.nWarpMode == 1 && !(SameCorners(d.Corners, o->WarpCorners) && o->WarpMode == d.nWarpMode))
    {
        const int16_t* k = d.Corners;
        if (picture.CopyFrom(o->OriginalPicture))
            picture.PerspectiveWarp(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]);
        warped = true;
    }
    std::copy(d.Corners, d.Corners + 8, o->WarpCorners);
    o->WarpMode = d.nWarpMode;
    return warped;
}
} // namespace objectrender

bool EditObjectList::DrawBitmapObject(const ObjectRenderContext& c, const RECT& r, EditObject* o)
{
    auto* d = o ? o->PayloadAs<BitmapObjectData>() : nullptr;
    if (!d)
        return false;
    // Has to come first, because it can replace the picture whose size is fitted below. The result
    // is kept because a warp can change the pixels without changing the fitted size.
    const bool warped = ApplyWarpMode(o, *d);
    // A picture without pixels cannot be fitted (it would divide by zero); nothing to draw.
    if (!Usable(d->Picture))
        return true;
    const int w = std::abs(r.right - r.left), h = std::abs(r.bottom - r.top);
    const Fit fit = FitPicture(d->Picture, w, h);
    const int x = r.left + (w - fit.sw) / 2, y = r.top + (h - fit.sh) / 2;
    if (o->Shadow)
    {
        const RECT placed{x, y, x + fit.sw, y + fit.sh};
        const RECT area = Grown(placed, 8 * c.shadowBlur);
        // Zoom is left out of the test: the shape is a plain filled rectangle, fully described by
        // the size of the area, with no stroke or font that scales separately.
        RebuildShadow(c, o, area, false,
                      [&](NPainter&, HDC maskDc, int dx, int dy)
                      {
                          FillRectDC(maskDc, placed.left + dx, placed.top + dy, placed.right + dx,
                                     placed.bottom + dy, kWhite);
                      });
        // Passes false so that CachedRotation still holds the old angle for the test below.
        // Recording the new one here would hide the change, and the picture would keep its former
        // turn.
        ComposeShadow(c.dc, o, r, area, false);
    }
    const bool rotated = o->Rotation != 0;
    // A difference of one or two pixels from the size last drawn does not rebuild the plane: 402
    // after 400 reuses it, and an upright picture is stretched by the blend. A new angle or a
    // fresh warp rebuilds it at any size.
    if (std::abs(fit.sw - o->ScaledWidth) >= 3 || std::abs(fit.sh - o->ScaledHeight) >= 3 || !o->ScaledPlane.valid ||
        o->CachedRotation != o->Rotation || warped)
    {
        if (BuildScaledPlane(o->ScaledPlane, d->Picture, fit.sw, fit.sh))
        {
            // The adjustments work on the scaled plane, which is made anew from the picture, so
            // they do not add up over repaints. They come before the turn because the rotated
            // plane is copied from this one.
            if (d->nSaturation)
                o->ScaledPlane.AdjustSaturation(d->nSaturation);
            if (d->nBrightness)
                o->ScaledPlane.AdjustBrightness(d->nBrightness);
            if (d->nContrast)
                o->ScaledPlane.AdjustContrast(d->nContrast);
            if (rotated && !BuildRotatedPlane(o))
                o->RotatedPlane.Destroy();
        }
        else
            o->ScaledPlane.Destroy();
    }
    o->ScaledWidth = fit.sw;
    o->ScaledHeight = fit.sh;
    o->CachedRotation = o->Rotation;
    if (rotated && o->RotatedPlane.valid)
        BlendCentred(c.dc, r, o->RotatedPlane, o->Alpha);
    else if (!rotated && o->ScaledPlane.valid)
        AlphaBlendImageStretched(c.dc, x, y, fit.sw, fit.sh, o->ScaledPlane, o->Alpha, AC_SRC_ALPHA);
    return true;
}
