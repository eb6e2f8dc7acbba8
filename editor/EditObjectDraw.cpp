// Painting a whole object list: the view mapping, culling, one renderer per object in list order, and in
// the view the decorations of the current object and the frame of the object under the mouse.
#include "editor/EditObject.h"

#include "base/NLogMessage.h"
#include "image/DrawPrimitives.h"
#include "image/NPainter.h"
#include "platform/winapi.h"

#include <algorithm>
#include <cmath>

namespace
{
// The zoom of the last Draw that drew: the renderers rebuild their shadows when it changes.
float g_previousZoom = 1.0f;
} // namespace

float EditObjectList::PreviousZoom() { return g_previousZoom; }
void EditObjectList::SetPreviousZoom(float zoom) { g_previousZoom = zoom; }

// The product is truncated toward zero before the offset is added: coordinate 5 at zoom 1.5 with
// offset 10 gives 10 + 7 = 17, and coordinate -3 at the same zoom contributes -4.
int MapViewCoordinatePlain(int coordinate, int offset, float zoom)
{
    return offset + static_cast<int>(static_cast<float>(coordinate) * zoom);
}

int MapViewCoordinate(int coordinate, int offset, float zoom)
{
    int v = MapViewCoordinatePlain(coordinate, offset, zoom);
    // The step is 0 for a zoom below 1, and the check below then skips the loop, which would
    // otherwise divide by zero. With offset -7, zoom 3 and coordinate 0 the value -7 leaves
    // remainder -1 and rises once to -6.
    const int step = static_cast<int>(zoom);
    if (offset < 0 && step >= 1)
        while (v % step != 0)
            ++v;
    return v;
}

namespace objectdraw
{
constexpr COLORREF kFrameBlack = 0x000000;
constexpr COLORREF kFrameWhite = 0xFFFFFF;
// A COLORREF keeps red in its lowest byte, so this is red and not blue.
constexpr COLORREF kFrameRed = 0x0000FF;
constexpr int kFrameRoundCap = LineCapRound;

// The coordinate mapping of one Draw, handed to every decoration helper so that handles and frames
// land where the objects were painted. For image output the offsets and the zoom are ignored.
struct View
{
    bool toImage;
    int offsetX, offsetY;
    float zoom;
    POINT Map(int x, int y) const
    {
        if (toImage)
            return POINT{x, y};
        return POINT{MapViewCoordinate(x, offsetX, zoom), MapViewCoordinate(y, offsetY, zoom)};
    }
    POINT Map(const ObjectPoint& p) const { return Map(p.x, p.y); }
    RECT Map(const RECT& r) const
    {
        // The two corners are mapped separately, each with its own truncation and grid step, so
        // the mapped width can differ slightly from width * zoom. In return, objects that share an
        // edge coordinate still share it on the screen.
        const POINT a = Map(r.left, r.top), b = Map(r.right, r.bottom);
        return RECT{a.x, a.y, b.x, b.y};
    }
};

// The types whose drawing reaches beyond their rectangle are never culled.
bool ReachesOutside(uint32_t type)
{
    return type == kObjectLine || type == kObjectHint || type == kObjectArrow || type == kObjectArrowBezier ||
           type == kObjectLineBezier;
}

// True when the rectangle overlaps the area by at least one pixel. Swapped edges are put in order
// first, on a copy. Right and bottom are exclusive: a box ending at x = 100 does not overlap an
// area starting there.
bool Visible(const RECT& mapped, const RECT& area)
{
    RECT r = mapped;
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    // Mapping at a small zoom can collapse a box to nothing; one pixel is added so that it still
    // counts as visible when it lies inside the area.
    if (r.right == r.left)
        r.right = r.left + 1;
    if (r.bottom == r.top)
        r.bottom = r.top + 1;
    return std::max(r.left, area.left) < std::min(r.right, area.right) &&
           std::max(r.top, area.top) < std::min(r.bottom, area.bottom);
}

// Picks the renderer from the type tag. The tag must match the payload's real type, because
// PayloadAs is an unchecked cast. The old document types and unknown values draw nothing and give
// false, a result that Draw ignores, so one such object does not stop the rest.
bool Render(const ObjectRenderContext& c, const RECT& r, EditObject* o)
{
    switch (o->Type)
    {
    case kObjectRectangle:
        return EditObjectList::DrawRectangleObject(c, r, o);
    case kObjectEllipse:
        return EditObjectList::DrawEllipseObject(c, r, o);
    case kObjectLine:
        return EditObjectList::DrawLineObject(c, r, o);
    case kObjectPencil:
        return EditObjectList::DrawPencilObject(c, r, o);
    case kObjectHint:
        return EditObjectList::DrawHintObject(c, r, o);
    case kObjectArrow:
        return EditObjectList::DrawArrowObject(c, r, o);
    case kObjectCallout:
        return EditObjectList::DrawCalloutObject(c, r, o);
    case kObjectText:
        return EditObjectList::DrawTextObject(c, r, o);
    case kObjectArrowBezier:
        return EditObjectList::DrawArrowBezierObject(c, r, o);
    case kObjectLineBezier:
        return EditObjectList::DrawLineBezierObject(c, r, o);
    case kObjectPolyLine:
        return EditObjectList::DrawPolyLineObject(c, r, o);
    case kObjectBitmap:
        return EditObjectList::DrawBitmapObject(c, r, o);
    default:
        return false;
    }
}

// The inverting frames and lines are plain GDI under R2_NOT: visible on any picture, whatever the pen.
class InvertingDraw
{
public:
    // The previous mode is saved from SetROP2's return value and put back by the destructor, so
    // the object's scope is exactly the stretch of inverted drawing. Keep that scope tight: later
    // GDI output on the same DC would be inverted too.
    explicit InvertingDraw(HDC dc) : dc(dc), previous(SetROP2(dc, R2_NOT)) {}
    ~InvertingDraw() { SetROP2(dc, previous); }
    InvertingDraw(const InvertingDraw&) = delete;
    InvertingDraw& operator=(const InvertingDraw&) = delete;

private:
    HDC dc;
    int previous;
};

// A rotation set on the painter stays in force for later calls, whether it came from a renderer or
// from DrawKnob. Steps that need upright drawing call this first.
void ResetRotation(NPainter& p) { p.RotateAboutRectCenter(0, 0, 0, 0, 0.0f); }

// The wider black ring goes down first and the narrower white one over it, which leaves a dark rim
// around a light ring and keeps the handle visible on both bright and dark pictures.
void DrawHandle(NPainter& p, POINT at, BYTE alpha)
{
    p.DrawEllipse(at.x - 4, at.y - 4, at.x + 4, at.y + 4, 6, kFrameBlack, alpha, 0, kFrameRoundCap, kFrameWhite);
    p.DrawEllipse(at.x - 4, at.y - 4, at.x + 4, at.y + 4, 3, kFrameWhite, alpha, 0, kFrameRoundCap, kFrameWhite);
}

POINT Middle(const RECT& r) { return POINT{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2}; }

// Where the four warp corners of a Bitmap sit on the screen: its picture is fitted into the frame.
bool PictureCornerPoints(const EditObject& o, const View& view, POINT (&corners)[4])
{
    const auto* d = o.PayloadAs<BitmapObjectData>();
    if (!d || !d->Picture.valid || d->Picture.width <= 0 || d->Picture.height <= 0)
        return false;
    const int w = o.Rect.right - o.Rect.left, h = o.Rect.bottom - o.Rect.top;
    // The smaller ratio keeps the whole picture inside the frame, and the rest is split evenly on
    // both sides. A 100 x 100 picture in a 200 x 100 frame gets scale 1, ox = left + 50 and oy =
    // top.
    const float s = std::min(static_cast<float>(w) / d->Picture.width, static_cast<float>(h) / d->Picture.height);
    const int ox = o.Rect.left + ((w - static_cast<int>(d->Picture.width * s)) >> 1);
    const int oy = o.Rect.top + ((h - static_cast<int>(d->Picture.height * s)) >> 1);
    // Corners holds x, y pairs in unscaled picture pixels, so each is scaled and shifted into
    // document coordinates before the view mapping.
    for (int i = 0; i < 4; ++i)
        corners[i] = view.Map(static_cast<int>(d->Corners[2 * i] * s) + ox, static_cast<int>(d->Corners[2 * i + 1] * s) + oy);
    return true;
}

void DrawCornerHandles(HDC dc, NPainter& p, const EditObjectList& list, const View& view)
{
    EditObject* o = list.GetCurrentObject();
    POINT corners[4];
    // The order of the tests matters: the type is checked before PictureCornerPoints casts the
    // payload, and the corners are read only after it succeeded.
    if (!o || o->Type != kObjectBitmap || !PictureCornerPoints(*o, view, corners))
        return;
    ResetRotation(p);
    for (const POINT& at : corners)
        DrawHandle(p, at, 255);
    InvertingDraw invert(dc);
    for (int i = 0; i < 4; ++i)
    {
        // The remainder joins the last corner back to the first and closes the outline.
        const POINT a = corners[i], b = corners[(i + 1) % 4];
        DrawStyledLineDC(dc, a.x, a.y, b.x, b.y, 3, kFrameBlack, kLineDot);
    }
}

void DrawPointHandles(HDC dc, NPainter& p, const EditObject& o, const View& view, BYTE alpha)
{
    POINT a{}, b{};
    if (o.Type == kObjectLine || o.Type == kObjectArrow)
    {
        // ArrowObjectData derives from LineObjectData, so this one cast serves both types.
        const auto* d = o.PayloadAs<LineObjectData>();
        if (!d)
            return;
        a = view.Map(d->Start);
        b = view.Map(d->End);
    }
    else if (o.Type == kObjectHint)
    {
        const auto* d = o.PayloadAs<HintObjectData>();
        if (!d)
            return;
        a = view.Map(d->PointerTip);
        b = view.Map(d->PointerBase);
    }
    else if (o.Type == kObjectArrowBezier || o.Type == kObjectLineBezier)
    {
        const auto* d = o.PayloadAs<BezierObjectData>();
        if (!d)
            return;
        a = view.Map(d->Start);
        b = view.Map(d->End);
        // Curves return from inside this branch because they need four handles, plus dotted lines
        // that run from Start through both control points to End and show which way each control
        // point pulls.
        const POINT c1 = view.Map(d->Control1), c2 = view.Map(d->Control2);
        ResetRotation(p);
        DrawHandle(p, a, alpha);
        DrawHandle(p, b, alpha);
        DrawHandle(p, c1, alpha);
        DrawHandle(p, c2, alpha);
        InvertingDraw invert(dc);
        DrawStyledLineDC(dc, a.x, a.y, c1.x, c1.y, 1, kFrameBlack, kLineDot);
        DrawStyledLineDC(dc, c1.x, c1.y, c2.x, c2.y, 1, kFrameBlack, kLineDot);
        DrawStyledLineDC(dc, c2.x, c2.y, b.x, b.y, 1, kFrameBlack, kLineDot);
        return;
    }
    else
        return;
    ResetRotation(p);
    DrawHandle(p, a, alpha);
    DrawHandle(p, b, alpha);
}

void DrawPolyLineHandles(NPainter& p, const EditObject& o, const View& view, BYTE alpha, bool rubberBand, HWND window)
{
    const auto* d = o.PayloadAs<PolyLineObjectData>();
    if (!d)
        return;
    ResetRotation(p);
    for (const ObjectPoint& q : d->Points)
        DrawHandle(p, view.Map(q), alpha);
    // The rubber band previews the next segment, from the last point to the mouse. It needs at
    // least one point, since back() on an empty vector is undefined.
    if (!rubberBand || d->Points.empty())
        return;
    POINT mouse{};
    GetCursorPos(&mouse);
    // GetCursorPos reports screen coordinates, while the mapped points are in the window's client
    // area.
    ScreenToClient(window, &mouse);
    const POINT last = view.Map(d->Points.back());
    p.DrawLine(last.x, last.y, mouse.x, mouse.y, 3, d->clrFill, 255, 5, kFrameRoundCap, kFrameWhite);
}

// The types that get the rotation knob. A hint is left out here although it has resize handles;
// its create function takes no rotation either.
bool HasKnob(uint32_t type)
{
    return type == kObjectRectangle || type == kObjectEllipse || type == kObjectCallout || type == kObjectText ||
           type == kObjectBitmap;
}

bool HasResizeHandles(uint32_t type)
{
    return type == kObjectRectangle || type == kObjectEllipse || type == kObjectHint || type == kObjectCallout ||
           type == kObjectText || type == kObjectBitmap;
}

void DrawKnob(NPainter& p, const EditObject& o, const RECT& frame, BYTE alpha)
{
    // The frame grows by 4 on every side, so its centre stays that of the object and the knob
    // turns with it. The rotation is still set on return; the caller resets it before painting the
    // resize handles.
    p.RotateAboutRectCenter(frame.left - 4, frame.top - 4, frame.right + 4, frame.bottom + 4, o.Rotation);
    if (o.Rotation != 0)
        p.DrawRoundRect(frame.left - 4, frame.top - 4, frame.right + 4, frame.bottom + 4, 1, kFrameRed, 255, 1, 0,
                        kFrameRoundCap, kFrameWhite);
    const POINT c = Middle(frame);
    p.DrawEllipse(c.x - 13, c.y - 13, c.x + 13, c.y + 13, 3, kFrameWhite, alpha, 1, kFrameRoundCap, kFrameWhite);
    p.DrawEllipse(c.x - 13, c.y - 13, c.x + 13, c.y + 13, 1, kFrameBlack, alpha, 1, kFrameRoundCap, kFrameWhite);
    p.DrawLine(c.x, c.y, c.x, c.y - 30, 3, kFrameWhite, alpha, 1, kFrameRoundCap, kFrameWhite);
    p.DrawLine(c.x, c.y, c.x, c.y - 30, 1, kFrameBlack, alpha, 1, kFrameRoundCap, kFrameWhite);
    // The grip is centred on the end of the stem, 30 above the middle: it spans 40 to 20 above,
    // with a black square one pixel smaller on each side leaving a white edge.
    p.FillRoundRect(c.x - 10, c.y - 40, c.x + 10, c.y - 20, kFrameWhite, alpha, 2);
    p.FillRoundRect(c.x - 9, c.y - 39, c.x + 9, c.y - 21, kFrameBlack, alpha, 1);
}

// Decorates the current object, doing nothing when there is none. Point handles come first, then
// the knob, the dashed frame and the resize handles on top, so the handles stay visible where they
// overlap the others.
void DrawFocus(HDC dc, NPainter& p, const EditObjectList& list, const View& view, BYTE alpha, bool rubberBand,
               HWND window)
{
    EditObject* o = list.GetCurrentObject();
    if (!o)
        return;
    if (o->Id == 0)
        WriteNLogMessage(u"bDrawFocus TYPE_UNKNOWN %d", 0);
    DrawPointHandles(dc, p, *o, view, alpha);
    if (o->Type == kObjectPolyLine)
        DrawPolyLineHandles(p, *o, view, alpha, rubberBand, window);
    const RECT frame = view.Map(o->Rect);
    if (HasKnob(o->Type))
        DrawKnob(p, *o, frame, alpha);
    {
        // The enclosing block restores the drawing mode before the handles are painted.
        InvertingDraw invert(dc);
        DrawStyledRoundRectDC(dc, frame.left, frame.top, frame.right, frame.bottom, 1, kFrameBlack, kLineDash, 0);
    }
    if (!HasResizeHandles(o->Type))
        return;
    ResetRotation(p);
    const POINT m = Middle(frame);
    // Four corners, then the middles of the four edges, taken from the unrotated frame even when
    // the object is turned.
    const POINT handles[8] = {{frame.left, frame.top},   {frame.right, frame.top}, {frame.right, frame.bottom},
                              {frame.left, frame.bottom}, {m.x, frame.top},         {frame.right, m.y},
                              {m.x, frame.bottom},       {frame.left, m.y}};
    for (const POINT& at : handles)
        DrawHandle(p, at, alpha);
}

void DrawHoverFrame(HDC dc, NPainter& p, const EditObjectList& list, HWND window, const View& view)
{
    POINT mouse{};
    GetCursorPos(&mouse);
    ScreenToClient(window, &mouse);
    RECT box{};
    uint32_t id = 0;
    // The current object gets no hover frame, as DrawFocus or the corner handles already mark it.
    if (!list.HitTest(&box, &id, &mouse, view.offsetX, view.offsetY, view.zoom) ||
        id == static_cast<uint32_t>(list.CurrentId))
        return;
    const RECT grown{box.left - 4, box.top - 4, box.right + 4, box.bottom + 4};
    // For a turned object the red frame shows its real position, in addition to the upright
    // inverted frame below.
    if (EditObject* hover = list.GetObject(id); hover && hover->Rotation != 0)
    {
        p.RotateAboutRectCenter(grown.left, grown.top, grown.right, grown.bottom, hover->Rotation);
        p.DrawRoundRect(grown.left, grown.top, grown.right, grown.bottom, 2, kFrameRed, 180, 1, 0, kFrameRoundCap, kFrameWhite);
    }
    InvertingDraw invert(dc);
    DrawStyledRoundRectDC(dc, grown.left, grown.top, grown.right, grown.bottom, 2, kFrameBlack, kLineDot, 0);
}

// The painter of one Draw: GDI+ anti-aliased on the target DC.
class DrawPainter
{
public:
    explicit DrawPainter(HDC dc)
    {
        // On failure graphics stays null; the painter is then handed null and the destructor has
        // nothing to delete. The painter only borrows the pointer, so it must not be used after
        // this object is gone, and the DC must outlive both.
        if (GdipCreateFromHDC(dc, &graphics) == Ok)
            GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
        painter.graphics = graphics;
    }
    ~DrawPainter()
    {
        if (graphics)
            GdipDeleteGraphics(graphics);
    }
    DrawPainter(const DrawPainter&) = delete;
    DrawPainter& operator=(const DrawPainter&) = delete;
    NPainter painter;

private:
    GpGraphics* graphics = nullptr;
};
} // namespace objectdraw

using namespace objectdraw;

bool EditObjectList::Draw(HDC dc, bool toImage, int width, int height, HWND window, int offsetX, int offsetY,
                          float zoom, bool drawFocus, int shadowOffset, int shadowBlur, bool polyLineRubberBand,
                          bool cornerMode)
{
    if (m_objects.empty())
        return false;
    DrawPainter drawing(dc);
    NPainter& p = drawing.painter;
    const View view{toImage, offsetX, offsetY, zoom};
    RECT area{0, 0, width, height};
    // Without a client rectangle the area is empty, so every type that can be culled is skipped.
    if (!toImage && !GetClientRect(window, &area))
        area = RECT{};
    // The previous zoom is copied here and the global is updated only after the loop, so all
    // renderers of one pass compare against the same old value.
    const ObjectRenderContext context{p, dc, zoom, g_previousZoom, shadowOffset, shadowBlur, offsetX, offsetY, toImage};
    for (const auto& owned : m_objects)
    {
        EditObject* o = owned.get();
        if (o->Type == kObjectNone || o->Hidden)
            continue;
        // A collapsed frame could not be grabbed again; it is kept 10 wide.
        if (o->Rect.left == o->Rect.right)
            o->Rect.right = o->Rect.left + 10;
        // This and the width above change the stored object itself, not just the mapped copy, and
        // do so for image output as well.
        if (o->Rect.top == o->Rect.bottom)
            o->Rect.bottom = o->Rect.top + 10;
        const RECT mapped = view.Map(o->Rect);
        if (!ReachesOutside(o->Type) && !Visible(mapped, area))
            continue;
        ResetRotation(p);
        Render(context, mapped, o);
    }
    // GetKeyState sets the high bit while the button is down, which makes the value negative.
    // During a drag the focus decorations fade to alpha 100 and the hover frame is left out.
    const bool buttonDown = GetKeyState(VK_LBUTTON) < 0;
    // Corner mode takes precedence over the focus decorations. The focus branch does not look at
    // toImage, so a caller producing an image passes drawFocus as false, as RenderObjectToImage
    // does.
    if (cornerMode)
    {
        if (!toImage)
            DrawCornerHandles(dc, p, *this, view);
    }
    else if (drawFocus)
        DrawFocus(dc, p, *this, view, buttonDown ? 100 : 255, polyLineRubberBand, window);
    if (!toImage && !buttonDown)
        DrawHoverFrame(dc, p, *this, window, view);
    g_previousZoom = zoom;
    return true;
}

// Moves the object to the picture's origin, draws a copy of it through a temporary list and moves
// it back. The object must belong to this list, because OffsetObject finds it by Id. The failure
// returns come before the first move, so they leave nothing to undo.
bool EditObjectList::RenderObjectToImage(EditObject* object, NImage& target, int margin, int shadowOffset,
                                         int shadowSoftness, bool alpha)
{
    if (!object)
        return false;
    const RECT box = object->Rect;
    const int w = box.right - box.left + margin, h = box.bottom - box.top + margin;
    if (!target.Create(w, h, alpha ? 32 : 24, alpha ? 0 : 0xFFFFFF))
        return false;
    if (alpha)
        target.FillChannel(4, 0);
    // Half the margin goes to the left and top. A box from 50 to 150 with margin 20 gives w = 120
    // and dx = 10 - 50 = -40, so it lands at 10 to 110; an odd margin leaves its extra pixel at
    // the right and bottom.
    const int half = margin / 2;
    const int dx = half - box.left, dy = half - box.top;
    OffsetObject(object->Id, dx, dy, dx, dy);
    EditObjectList alone;
    alone.AddCopy(object);
    // Image output uses raw coordinates, which is why the object was moved before being copied.
    // The null window is never used with these flags. This Draw also sets the shared previous zoom
    // to 1, which the next view Draw will compare with.
    alone.Draw(target.dc, true, target.width, target.height, nullptr, 0, 0, 1.0f, false, shadowOffset,
               shadowSoftness, false, false);
    target.UnpremultiplyAlpha();
    alone.Clear();
    OffsetObject(object->Id, -dx, -dy, -dx, -dy);
    return true;
}
