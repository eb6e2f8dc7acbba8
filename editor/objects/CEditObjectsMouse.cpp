// The object editor's mouse and keys: selecting, creating, moving, resizing and turning frames,
// dragging points and picture corners, the pen, texts typed or double-clicked, and the undo steps.
#include "editor/objects/CEditObjectsHandler.h"

#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/NLanguage.h"
#include "base/NLogMessage.h"
#include "editor/NUndoHistory.h"
#include "editor/objects/ObjectToolSettings.h"
#include "imagefile/NImageFile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Holds the part of a point drag too small to move a whole picture pixel, kept between mouse
// messages by DragPoint. The static local gives one value for the whole program, so it outlives a
// single drag and is shared by every handler.
PointerRemainder& PointDragRemainder()
{
    static PointerRemainder remainder;
    return remainder;
}

// The same carry for moving a whole frame, used by DragFrame. It is separate from the point carry,
// so a fraction left by one kind of drag never leaks into the other.
PointerRemainder& FrameMoveRemainder()
{
    static PointerRemainder remainder;
    return remainder;
}

namespace objectmouse
{
// Reach of a grab zone in screen pixels, on either side of a line or point.
constexpr int kEdge = 20;
constexpr LRESULT kDone = 0;

// Both ends are excluded: with around 100 and by 20, the values 81 to 119 match and 80 and 120 do
// not.
bool Within(int value, int around, int by) { return around - by < value && value < around + by; }

// The box HitTest gives an object: zero sides counted as 5 pixels.
RECT ScreenBox(const EditObject& o, bool widenEmpty)
{
    const float zoom = ZoomLevel;
    RECT s;
    s.left = static_cast<LONG>(std::trunc(static_cast<float>(o.Rect.left) * zoom + ImagePosition.x));
    s.top = static_cast<LONG>(std::trunc(static_cast<float>(o.Rect.top) * zoom + ImagePosition.y));
    // The size is scaled on its own instead of being taken from two scaled edges, so it does not
    // change by a pixel while the picture is panned. At zoom 1.5 a width of 3 gives 4.5 and so 4.
    const LONG w = static_cast<LONG>(std::trunc(static_cast<float>(o.Rect.right - o.Rect.left) * zoom));
    const LONG h = static_cast<LONG>(std::trunc(static_cast<float>(o.Rect.bottom - o.Rect.top) * zoom));
    s.right = s.left + (widenEmpty && w == 0 ? 5 : w);
    s.bottom = s.top + (widenEmpty && h == 0 ? 5 : h);
    return s;
}

// Touching edges do not count, so two equal boxes are not inside each other and a press cannot
// flip between them.
bool StrictlyInside(const RECT& a, const RECT& b)
{
    return a.left > b.left && a.top > b.top && a.right < b.right && a.bottom < b.bottom;
}

// Tools whose press ButtonDown offers to StartPointDrag before it tries the frame.
bool IsPointTool(uint32_t tool)
{
    return tool == kToolPencil || tool == kToolHint || tool == kToolArrowBezier || tool == kToolLineBezier ||
           tool == kToolPolyLine;
}

bool IsTypingTool(uint32_t tool) { return tool == kToolText || tool == kToolHint || tool == kToolCallout; }

// Turns a frame whose sides were dragged past each other back into one with left <= right and top
// <= bottom, which IsRectEmpty and the hit tests need.
RECT Normalised(RECT r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

// The box of two points, normalised and grown by 4 when empty.
RECT SpanOf(const ObjectPoint& a, const ObjectPoint& b)
{
    // One zero side is enough to grow all four: (10,10) and (10,50) give 6, 6, 14, 54.
    RECT r = Normalised(RECT{a.x, a.y, b.x, b.y});
    if (r.left == r.right || r.top == r.bottom)
        r = RECT{r.left - 4, r.top - 4, r.right + 4, r.bottom + 4};
    return r;
}

// The union of the end points' box and the control points' box. A cubic Bezier stays inside the
// hull of its four points, so this holds the curve without sampling it, though it may be larger
// than the visible line.
RECT CurveFrame(const BezierObjectData& d)
{
    const RECT a = SpanOf(d.Start, d.End), b = SpanOf(d.Control1, d.Control2);
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// The box around the first count points, widened by grow on each side. Callers need at least one
// point: with none the result stays inverted, left far above right.
RECT PointsBox(const std::vector<ObjectPoint>& points, size_t count, int grow)
{
    // Starting from the opposite extremes lets the first point set all four sides. Growing moves
    // each extreme inwards, so an empty list does not overflow for the margins used here.
    RECT r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (size_t i = 0; i < count && i < points.size(); ++i)
    {
        r.left = std::min<LONG>(r.left, points[i].x);
        r.top = std::min<LONG>(r.top, points[i].y);
        r.right = std::max<LONG>(r.right, points[i].x);
        r.bottom = std::max<LONG>(r.bottom, points[i].y);
    }
    return RECT{r.left - grow, r.top - grow, r.right + grow, r.bottom + grow};
}

// The picture position a window position shows.
int WindowToPicture(int w, int origin) { return static_cast<int>(w / ZoomLevel - origin / ZoomLevel); }
} // namespace objectmouse

using namespace objectmouse;

// Asks for the cursor's position now instead of reading the message's coordinates, so a late
// message works with the newest position. While the mouse is captured the result can lie outside
// the client area, negative values included.
POINT CEditObjectsHandler::PointerIn(HWND window) const
{
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(window, &p);
    return p;
}

// Truncates towards zero after subtracting. At zoom 2 with the picture at 10, window x 51 gives
// 25.5 - 5 = 20.5 and so 20, while x 9 gives -0.5 and so 0, though it lies just left of the
// picture.
int CEditObjectsHandler::ToPictureX(int x) const { return WindowToPicture(x, ImagePosition.x); }
int CEditObjectsHandler::ToPictureY(int y) const { return WindowToPicture(y, ImagePosition.y); }

// The selection frame in window pixels, as the handle, knob and rotate zone tests use it. Both
// corners go through the same mapping as HitPoint, so frame and point grabs agree.
RECT CEditObjectsHandler::FrameOnScreen() const
{
    const RECT& f = SelectionRect;
    return RECT{MapViewCoordinate(f.left, ImagePosition.x, ZoomLevel), MapViewCoordinate(f.top, ImagePosition.y, ZoomLevel),
                MapViewCoordinate(f.right, ImagePosition.x, ZoomLevel),
                MapViewCoordinate(f.bottom, ImagePosition.y, ZoomLevel)};
}

// The frame through the plain mapping, used where a middle or a place beside the frame is wanted:
// the pointer's angle, the halves in DragFrame and the style button.
RECT CEditObjectsHandler::FramePlain() const
{
    const RECT& f = SelectionRect;
    return RECT{MapViewCoordinatePlain(f.left, ImagePosition.x, ZoomLevel),
                MapViewCoordinatePlain(f.top, ImagePosition.y, ZoomLevel),
                MapViewCoordinatePlain(f.right, ImagePosition.x, ZoomLevel),
                MapViewCoordinatePlain(f.bottom, ImagePosition.y, ZoomLevel)};
}

// The direction from the frame's centre to the pointer in degrees, from 0 up to but not including
// 360. A pointer level with the centre gives 90 on the right and 270 on the left, and one exactly
// on the centre gives 0.
double CEditObjectsHandler::PointerAngle(POINT p) const
{
    const RECT f = FramePlain();
    const double cx = f.left + (f.right - f.left) / 2, cy = f.top + (f.bottom - f.top) / 2;
    // 0 straight up, growing clockwise.
    double a = std::atan2(p.x - cx, cy - p.y) * 180.0 / std::numbers::pi;
    if (a < 0)
        a += 360.0;
    // Adding 360 to a tiny negative angle can round to exactly 360, which is folded back to 0 to
    // keep the range half open.
    return a >= 360.0 ? 0.0 : a;
}

// Tests one zone of the frame in window pixels. The zones overlap: the inner half of each border
// band also counts as inside, so callers ask for sides and corners before kEdgeInside. The frame
// has to be normalised, since an inverted one has no inside at all.
bool CEditObjectsHandler::HitEdgeHandle(POINT p, EdgeRegion region) const
{
    const RECT f = FrameOnScreen();
    const bool nearLeft = Within(p.x, f.left, kEdge), nearRight = Within(p.x, f.right, kEdge);
    const bool nearTop = Within(p.y, f.top, kEdge), nearBottom = Within(p.y, f.bottom, kEdge);
    switch (region)
    {
    // The side zone stops 20 pixels short of each corner. For a frame from 100 to 300 it takes x
    // from 121 to 279, and a frame 40 pixels wide or less has corners but no such side.
    case kEdgeHorizontalSide:
        return f.left + kEdge < p.x && p.x < f.right - kEdge && (nearTop || nearBottom);
    case kEdgeVerticalSide:
        return f.top + kEdge < p.y && p.y < f.bottom - kEdge && (nearLeft || nearRight);
    case kEdgeTopLeft:
        return nearLeft && nearTop;
    case kEdgeTopRight:
        return nearRight && nearTop;
    case kEdgeBottomRight:
        return nearRight && nearBottom;
    case kEdgeBottomLeft:
        return nearLeft && nearBottom;
    case kEdgeInside:
        return f.left < p.x && p.x < f.right && f.top < p.y && p.y < f.bottom;
    }
    return false;
}

// The point is in picture pixels and the pointer in window pixels. Because the reach is measured
// after mapping, a point is equally easy to grab at every zoom.
bool CEditObjectsHandler::HitPoint(POINT p, const ObjectPoint& picture) const
{
    const int x = MapViewCoordinate(picture.x, ImagePosition.x, ZoomLevel);
    const int y = MapViewCoordinate(picture.y, ImagePosition.y, ZoomLevel);
    return Within(p.x, x, kEdge) && Within(p.y, y, kEdge);
}

// Tests the rotate knob and the four squares outside the corners, and on a hit also sets the
// matching cursor, so callers must not set another one afterwards. Pencil strokes and hints have
// no rotation, and corner mode switches it off.
bool CEditObjectsHandler::HitRotateZone(POINT p)
{
    EditObject* o = objects.GetCurrentObject();
    if (!o || o->Type == kObjectPencil || o->Type == kObjectHint || cornerMode || IsRectEmpty(&SelectionRect))
        return false;
    const RECT f = FrameOnScreen();
    // The knob sits 30 screen pixels from the frame's centre in the direction of the object's
    // rotation: straight above at 0 degrees, straight to the right at 90. It usually lies inside
    // the frame, so callers test this before kEdgeInside.
    const double r = o->Rotation * std::numbers::pi / 180.0;
    const int kx = f.left + (f.right - f.left) / 2 + static_cast<int>(30 * std::sin(r));
    const int ky = f.top + (f.bottom - f.top) / 2 - static_cast<int>(30 * std::cos(r));
    if (Within(p.x, kx, 10) && Within(p.y, ky, 10))
    {
        SetCursor(cursors[kCursorRotateKnob]);
        return true;
    }
    // The squares reach 60 pixels out from each corner. With the frame's left and top at 100, the
    // top left one covers 41 to 99 both ways. The part nearest the corner overlaps the resize
    // handle, which callers test first.
    const bool left = f.left - 60 < p.x && p.x < f.left, right = f.right < p.x && p.x < f.right + 60;
    const bool top = f.top - 60 < p.y && p.y < f.top, bottom = f.bottom < p.y && p.y < f.bottom + 60;
    if ((left || right) && (top || bottom))
    {
        SetCursor(cursors[top ? (left ? kCursorRotateTopLeft : kCursorRotateTopRight)
                              : (left ? kCursorRotateBottomLeft : kCursorRotateBottomRight)]);
        return true;
    }
    return false;
}

// Finds which of a picture's four warp corners the pointer is on. The corners are stored in the
// picture's own pixels, so they are first placed where the fitted picture lies in the frame. Both
// outputs may be null and are written only on a hit, and corner receives the stored value, not a
// screen position.
bool CEditObjectsHandler::HitPictureCorner(POINT p, const EditObject* o, POINT* corner, int* index) const
{
    const auto* d = o ? o->PayloadAs<BitmapObjectData>() : nullptr;
    if (!d || o->Type != kObjectBitmap || !d->Picture.valid || d->Picture.width <= 0 || d->Picture.height <= 0)
        return false;
    const int w = SelectionRect.right - SelectionRect.left, h = SelectionRect.bottom - SelectionRect.top;
    // The smaller ratio keeps the proportions, and the offsets centre what is left over. A 200 by
    // 100 picture in a 400 by 400 frame gets scale 2, no offset across and 100 down, so its corner
    // (200,0) lands 400 right of and 100 below the frame's origin.
    const float s = std::min(static_cast<float>(w) / d->Picture.width, static_cast<float>(h) / d->Picture.height);
    const int ox = SelectionRect.left + ((w - static_cast<int>(d->Picture.width * s)) >> 1);
    const int oy = SelectionRect.top + ((h - static_cast<int>(d->Picture.height * s)) >> 1);
    for (int i = 0; i < 4; ++i)
    {
        const ObjectPoint at{static_cast<int>(d->Corners[2 * i] * s) + ox, static_cast<int>(d->Corners[2 * i + 1] * s) + oy};
        if (HitPoint(p, at))
        {
            if (corner)
                *corner = POINT{d->Corners[2 * i], d->Corners[2 * i + 1]};
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}

// Appends the pointer's position to the current pencil stroke and returns false if the current
// object is not one. The object's rectangle is left alone: DragFrame works it out from the points
// afterwards.
bool CEditObjectsHandler::AddPencilPoint(POINT p)
{
    EditObject* o = objects.GetCurrentObject();
    auto* d = o && o->Type == kObjectPencil ? o->PayloadAs<PencilObjectData>() : nullptr;
    if (!d)
        return false;
    // Pointer and picture origin are truncated separately here, so the result can differ by one
    // from ToPictureX. At zoom 2 with origin 11, x 50 gives 25 - 5 = 20, where ToPictureX gives
    // 19.
    d->Points.push_back(ObjectPoint{static_cast<int>(p.x / ZoomLevel) - static_cast<int>(ImagePosition.x / ZoomLevel),
                                    static_cast<int>(p.y / ZoomLevel) - static_cast<int>(ImagePosition.y / ZoomLevel)});
    // nCount mirrors the vector's size and DragFrame reads it, so it has to follow every append.
    d->nCount = static_cast<int32_t>(d->Points.size());
    // The cached shadow is dropped only at every 32nd point, not on each mouse move. OnLButtonUp
    // drops it once more when the stroke ends.
    if (d->nCount % 32 == 0)
        o->ShadowPlane.Destroy();
    return true;
}

// Appends a node to the current poly line and recomputes its rectangle with a margin of 30, the
// same margin DragPoint uses when a node is moved.
bool CEditObjectsHandler::AddPolyLineNode(POINT p)
{
    EditObject* o = objects.GetCurrentObject();
    auto* d = o && o->Type == kObjectPolyLine ? o->PayloadAs<PolyLineObjectData>() : nullptr;
    if (!d)
        return false;
    d->Points.push_back(ObjectPoint{static_cast<int>(p.x / ZoomLevel) - static_cast<int>(ImagePosition.x / ZoomLevel),
                                    static_cast<int>(p.y / ZoomLevel) - static_cast<int>(ImagePosition.y / ZoomLevel)});
    o->Rect = PointsBox(d->Points, d->Points.size(), 30);
    o->ShadowPlane.Destroy();
    return true;
}

// The captured flag is what lets OnMouseMove treat movement as a drag. Each edit that should
// follow the pointer has to come through here, and OnLButtonUp undoes it.
void CEditObjectsHandler::Capture(HWND window)
{
    SetCapture(window);
    captured = true;
}

// Sets the position the next move is measured from. Drags that work with differences call it at
// the press and again on each move.
void CEditObjectsHandler::Remember(POINT p)
{
    lastX = p.x;
    lastY = p.y;
}

LRESULT CEditObjectsHandler::OnLButtonDown(HWND window, WPARAM, LPARAM) { return ButtonDown(window, 0); }

// Decides what a press means, first match wins: a small object on top of the current one, picking
// with the select tool, a point of the current object, a picture corner, the frame, and last
// another object, empty ground or a new object. The steps that start a drag set their flags and
// capture the mouse; OnMouseMove reads those flags later.
LRESULT CEditObjectsHandler::ButtonDown(HWND window, int depth)
{
    const POINT p = PointerIn(window);
    RECT box{};
    uint32_t found = 0;
    const auto hit = [&] { return objects.HitTest(&box, &found, &p, ImagePosition.x, ImagePosition.y, ZoomLevel); };
    // The same press once more with the tool of the object just made current (never more than once).
    const auto again = [&]
    {
        // found was filled by the hit() call just before. The depth test ends the replay: at depth
        // 1 the object is switched but the press is not run again, so two overlapping objects
        // cannot send it round for ever.
        SwitchEditObject(found, false);
        return depth == 0 ? ButtonDown(window, 1) : kDone;
    };
    const auto deselect = [&]
    {
        objects.CurrentId = 0;
        SelectTool(kToolSelect, true, true);
        return kDone;
    };
    // While an object waits to be created the press belongs to the new one, so nothing underneath
    // may take it.
    if (!pendingCreate && hit())
    {
        // A small object lying on the larger current one can still be reached.
        EditObject* current = nullptr;
        for (size_t i = 0; i < objects.Count(); ++i)
            if (objects.At(i)->Id == static_cast<uint32_t>(objects.CurrentId))
                current = objects.At(i);
        // Both boxes are in screen pixels with zero sides widened alike, so they can be compared
        // directly. The object is only selected here; no drag starts until the next press.
        if (current && found != current->Id && StrictlyInside(box, ScreenBox(*current, true)))
        {
            SwitchEditObject(found, false);
            return kDone;
        }
    }
    if (tool == kToolSelect)
        return hit() ? again() : deselect();
    if (IsPointTool(tool))
    {
        // StartPointDrag sets only the flag of the point it finds, so flags left from before would
        // move other points along with it.
        moving = resizingVertical = resizingHorizontal = false;
        draggingPointA = draggingPointB = draggingControl1 = draggingControl2 = false;
        if (pendingCreate)
        {
            CreateObject(window, p);
            return kDone;
        }
        // A press that hits no point goes on to the frame test below. This is how a hint, whose
        // frame can be resized, reaches StartFrameEdit.
        if (EditObject* o = objects.GetCurrentObject(); o && StartPointDrag(window, p, *o))
            return kDone;
    }
    if (tool == kToolBitmap && !pendingCreate)
    {
        EditObject* o = objects.GetCurrentObject();
        if (o && o->Type == kObjectBitmap && o->Payload)
        {
            draggingPointA = false;
            POINT corner{};
            int index = 0;
            if (cornerMode && HitPictureCorner(p, o, &corner, &index))
            {
                // The point A flag doubles as the mark of a corner drag, with the corner's number
                // in draggedCorner. OnMouseMove and OnLButtonUp accept it for a picture only
                // together with corner mode.
                draggingPointA = true;
                draggedCornerPoint[0] = corner.x;
                draggedCornerPoint[1] = corner.y;
                draggedCorner = index;
                // Mode 2 lasts for the length of the drag; OnLButtonUp sets it to 1.
                o->PayloadAs<BitmapObjectData>()->nWarpMode = 2;
                SetCursor(cursors[kCursorSizeAll]);
                Remember(p);
                Capture(window);
                return kDone;
            }
        }
    }
    // This comes before creation, so a press on the zones of an existing frame edits that frame
    // even while a new object is pending. Creation needs an empty frame or a press away from it.
    if (StartFrameEdit(window, p))
        return kDone;
    if (!pendingCreate)
        return hit() ? again() : deselect();
    CreateObject(window, p);
    return kDone;
}

// Looks for a grabbable part of the current object under the pointer and starts dragging it. True
// means the press is used up, which includes adding a poly line node. The caller must have cleared
// the drag flags.
bool CEditObjectsHandler::StartPointDrag(HWND window, POINT p, EditObject& o)
{
    const auto grab = [&]
    {
        SetCursor(cursors[kCursorSizeAll]);
        Remember(p);
        Capture(window);
        return true;
    };
    if (tool == kToolPolyLine && o.Type == kObjectPolyLine && o.Payload)
    {
        draggingControl1 = false;
        const auto& points = o.PayloadAs<PolyLineObjectData>()->Points;
        for (size_t i = 0; i < points.size(); ++i)
            if (HitPoint(p, points[i]))
            {
                // Grabbing a node also ends the adding of nodes, so later presses beside the line
                // no longer extend it. The control 1 flag stands for the node drag, and
                // draggedNode says which node.
                polyLineOpen = false;
                draggingControl1 = true;
                draggedNode = static_cast<int32_t>(i);
                return grab();
            }
        // While the line is open, a press away from its nodes adds one there. The mouse is not
        // captured, so moving on with the button down does not drag the new node.
        if (polyLineOpen)
        {
            AddPolyLineNode(p);
            return true;
        }
    }
    const bool curve = (tool == kToolLineBezier && o.Type == kObjectLineBezier) ||
                       (tool == kToolArrowBezier && o.Type == kObjectArrowBezier);
    if (curve && o.Payload)
    {
        // The assignments inside the condition stop at the first hit, so just one flag ends up set
        // even where points lie on top of each other. The order Start, End, Control1, Control2
        // decides which one wins.
        const auto* d = o.PayloadAs<BezierObjectData>();
        if ((draggingPointA = HitPoint(p, d->Start)) || (draggingPointB = HitPoint(p, d->End)) ||
            (draggingControl1 = HitPoint(p, d->Control1)) || (draggingControl2 = HitPoint(p, d->Control2)))
            return grab();
    }
    if (tool == kToolHint && o.Type == kObjectHint && o.Payload)
    {
        // The tip is tested before the base, so it wins where the two overlap.
        const auto* d = o.PayloadAs<HintObjectData>();
        if ((draggingPointA = HitPoint(p, d->PointerTip)) || (draggingPointB = HitPoint(p, d->PointerBase)))
            return grab();
    }
    // These types are moved, never resized, with the mouse.
    if (tool == kToolPencil || tool == kToolArrowBezier || tool == kToolLineBezier || tool == kToolPolyLine)
    {
        // All seven zones mean the same here, so the border bands, which reach up to 19 pixels
        // outside the frame, move the object as well.
        for (EdgeRegion r : {kEdgeInside, kEdgeHorizontalSide, kEdgeVerticalSide, kEdgeTopLeft, kEdgeTopRight,
                             kEdgeBottomRight, kEdgeBottomLeft})
            if (HitEdgeHandle(p, r))
            {
                moving = true;
                return grab();
            }
    }
    return false;
}

// Turns a press on the selection frame into a resize, rotate or move, and returns false if it hit
// nothing. Borders are tested first, then rotation, then the inside, because these zones overlap.
// SetHoverCursor uses the same order, so the cursor shows what a press will do.
bool CEditObjectsHandler::StartFrameEdit(HWND window, POINT p)
{
    // Cleared even when nothing is hit: DragFrame takes no flag set to mean that a new object is
    // being drawn out.
    moving = resizingVertical = resizingHorizontal = rotating = false;
    EditObject* current = objects.Count() ? objects.GetCurrentObject() : nullptr;
    const bool rotatable = current && current->Type != kObjectPencil && current->Type != kObjectHint && !cornerMode;
    if (IsRectEmpty(&SelectionRect))
        return false;
    if (HitEdgeHandle(p, kEdgeHorizontalSide))
    {
        SetCursor(cursors[kCursorSizeNS]);
        // Only the direction is noted, not which side was grabbed. DragFrame picks the side from
        // the pointer's position.
        resizingVertical = true;
    }
    else if (HitEdgeHandle(p, kEdgeVerticalSide))
    {
        SetCursor(cursors[kCursorSizeWE]);
        resizingHorizontal = true;
    }
    else if (HitEdgeHandle(p, kEdgeTopLeft) || HitEdgeHandle(p, kEdgeBottomRight))
    {
        SetCursor(cursors[kCursorSizeNWSE]);
        resizingVertical = resizingHorizontal = true;
    }
    else if (HitEdgeHandle(p, kEdgeTopRight) || HitEdgeHandle(p, kEdgeBottomLeft))
    {
        SetCursor(cursors[kCursorSizeNESW]);
        resizingVertical = resizingHorizontal = true;
    }
    else if (rotatable && HitRotateZone(p))
    {
        // The start angle is the base for the first step, so the object does not jump to the
        // pointer when it is grabbed.
        lastAngle = PointerAngle(p);
        rotating = true;
    }
    else if (HitEdgeHandle(p, kEdgeInside))
    {
        SetCursor(cursors[kCursorSizeAll]);
        moving = true;
    }
    else
        return false;
    Remember(p);
    Capture(window);
    Repaint(false, true);
    return true;
}

// Makes the object for the active tool at the pointer, hands it to the object list and captures
// the mouse, so the same press can go on to shape it. Each case sets type and payload before the
// settings are applied to them.
void CEditObjectsHandler::CreateObject(HWND window, POINT p)
{
    // Cleared first, so one request makes at most one object.
    pendingCreate = false;
    if (tool == kToolBitmap)
        return;
    SetCursor(cursors[kCursorCross]);
    const int x = ToPictureX(p.x), y = ToPictureY(p.y);
    RECT frame{x, y, x, y};
    const NImage* picture = CurrentImage ? &CurrentImage->image : nullptr;
    // On pictures over 150 pixels both ways the frame gets a starting size. A text placed at
    // (300,300) gets 200, 200, 700, 500. On smaller ones it starts empty at the pointer and grows
    // with the drag.
    if (picture && picture->width > 150 && picture->height > 150)
    {
        if (tool == kToolText || tool == kToolHint)
            frame = RECT{x - 100, y - 100, x + 400, y + 200};
        else if (tool == kToolCallout)
            frame = RECT{x - 100, y - 100, x + 300, y + 200};
        else
            frame = RECT{x, y, x + 100, y + 70};
    }
    SelectionRect = frame;
    EditObject made;
    made.Rect = frame;
    NString message;
    if (NAppServices* app = NGetApp())
        message = app->GetLanguage().GetText(u"Dlg_EditObjects", u"TextMsg", true);
    // The text stays empty if there is no application object or the language text is missing.
    const WCHAR* text = message.IsEmpty() ? u"" : static_cast<const WCHAR*>(message);
    bool added = false;
    switch (tool)
    {
    case kToolText:
    {
        made.Type = kObjectText;
        auto d = std::make_unique<TextObjectData>();
        d->Text = reinterpret_cast<const char16_t*>(text);
        made.Payload = std::move(d);
        ApplySettingsToPayload(AppSettings, made, calloutPicture, nodePicture);
        added = objects.AddText(made, made.PayloadAs<TextObjectData>());
        break;
    }
    case kToolRectangle:
        made.Type = kObjectRectangle;
        made.Payload = std::make_unique<RectangleObjectData>();
        ApplySettingsToPayload(AppSettings, made, calloutPicture, nodePicture);
        added = objects.AddRectangle(made, made.PayloadAs<RectangleObjectData>());
        break;
    case kToolEllipse:
        made.Type = kObjectEllipse;
        made.Payload = std::make_unique<EllipseObjectData>();
        ApplySettingsToPayload(AppSettings, made, calloutPicture, nodePicture);
        added = objects.AddEllipse(made, made.PayloadAs<EllipseObjectData>());
        break;
    case kToolLineBezier:
    case kToolArrowBezier:
    {
        const bool arrow = tool == kToolArrowBezier;
        made.Type = arrow ? kObjectArrowBezier : kObjectLineBezier;
        auto d = std::make_unique<BezierObjectData>();
        // A plain line starts with both controls on its start and its end one pixel away. An arrow
        // starts bent, its controls 50 pixels below the start and 100 and 50 to the right.
        d->Start = {frame.left, frame.top};
        d->Control1 = arrow ? ObjectPoint{frame.left + 100, frame.top + 50} : d->Start;
        d->Control2 = arrow ? ObjectPoint{frame.left + 50, frame.top + 50} : d->Start;
        d->End = {frame.left + 1, frame.top + 1};
        made.Payload = std::move(d);
        ApplySettingsToPayload(AppSettings, made, calloutPicture, nodePicture);
        added = arrow ? objects.AddArrowBezier(made, made.PayloadAs<BezierObjectData>())
                      : objects.AddLineBezier(made, made.PayloadAs<BezierObjectData>());
        if (added)
        {
            // With this flag set, the rest of the press goes to DragPoint. It is the start that
            // follows the pointer, while the end stays near the place of the press.
            draggingPointA = true;
            SetCursor(cursors[kCursorSizeAll]);
            Remember(p);
        }
        break;
    }
    case kToolPencil:
        made.Type = kObjectPencil;
        made.Payload = std::make_unique<PencilObjectData>();
        ApplySettingsToPayload(AppSettings, made, calloutPicture, nodePicture);
        added = objects.AddPencil(made, made.PayloadAs<PencilObjectData>());
        if (added)
        {
            SetCursor(cursors[kCursorPen]);
            // The first point is the press itself, so a click without movement still leaves a
            // point in the stroke.
            AddPencilPoint(p);
        }
        break;
    case kToolHint:
    {
        made.Type = kObjectHint;
        auto d = std::make_unique<HintObjectData>();
        CopyFixedText(d->Text, text);
        // The tip starts above and to the right of the frame's corner and the base on the corner
        // itself. For a frame at (200,200) they are (300,100) and (200,200), so the base already
        // lies within the limits DragPoint keeps.
        d->PointerTip = {frame.left + 100, frame.top - 100};
        d->PointerBase = {frame.left, frame.top};
        made.Payload = std::move(d);
        ApplySettingsToPayload(AppSettings, made, calloutPicture, nodePicture);
        added = objects.AddHint(made, made.PayloadAs<HintObjectData>());
        break;
    }
    case kToolCallout:
    {
        made.Type = kObjectCallout;
        auto d = std::make_unique<CalloutObjectData>();
        CopyFixedText(d->Text, text);
        made.Payload = std::move(d);
        // Set before the settings are applied, because that call takes the picture's name. The
        // poly line case does the same with nodePicture.
        calloutPicture = u"Note_grunge.png";
        ApplySettingsToPayload(AppSettings, made, calloutPicture, nodePicture);
        added = objects.AddCallout(made, made.PayloadAs<CalloutObjectData>());
        break;
    }
    case kToolPolyLine:
    {
        made.Type = kObjectPolyLine;
        made.Payload = std::make_unique<PolyLineObjectData>();
        nodePicture = u"kreis1.png";
        ApplySettingsToPayload(AppSettings, made, calloutPicture, nodePicture);
        // The node picture is loaded while the settings are applied. A failure is only reported,
        // and the line is still added.
        if (!made.PayloadAs<PolyLineObjectData>()->NodePicture.valid)
            ShowNLogMessage(u"Failed to load %s", static_cast<const WCHAR*>(ProgramPicturePath(u"Nodes", nodePicture)));
        added = objects.AddPolyLine(made, made.PayloadAs<PolyLineObjectData>());
        if (added)
        {
            AddPolyLineNode(p);
            // Leaves the line open, so each further press adds a node until a node is grabbed or
            // the right button is pressed.
            polyLineOpen = true;
            draggingControl1 = false;
        }
        break;
    }
    default:
        break;
    }
    (void)added;
    // When zoomed in, the cursor is moved onto the new frame's top left corner. SetCursorPos wants
    // screen coordinates, hence the conversion.
    if (ZoomLevel > 1.0f)
    {
        POINT corner{MapViewCoordinate(frame.left, ImagePosition.x, ZoomLevel),
                     MapViewCoordinate(frame.top, ImagePosition.y, ZoomLevel)};
        ClientToScreen(window, &corner);
        SetCursorPos(corner.x, corner.y);
    }
    Capture(window);
    Repaint(false, true);
}

// Puts the style button 20 pixels right of the frame and 20 below its top. It does nothing while
// the button is hidden or there are no objects, so it can be called on every move.
void CEditObjectsHandler::PlaceStyleButton()
{
    if (!styleButton.GetHwnd() || !IsWindowVisible(styleButton.GetHwnd()) || !objects.Count())
        return;
    const RECT f = FramePlain();
    // The larger and smaller sides are picked because the frame may be inverted in the middle of a
    // resize.
    POINT at{std::max(f.left, f.right) + 20, std::min(f.top, f.bottom) + 20};
    ClientToScreen(MainWindow(), &at);
    RECT own{};
    GetWindowRect(styleButton.GetHwnd(), &own);
    POINT client = at;
    ScreenToClient(MainWindow(), &client);
    MoveWindow(styleButton.GetHwnd(), client.x, client.y, own.right - own.left, own.bottom - own.top, TRUE);
    styleButton.UpdateLayered(255);
}

// Sends a move to Hover, DragPoint or DragFrame according to the state the press left behind.
// Point flags come first; any other captured drag works on the frame.
LRESULT CEditObjectsHandler::OnMouseMove(HWND window, WPARAM wParam, LPARAM)
{
    const POINT p = PointerIn(window);
    // Both conditions are needed: a press that only selected an object holds the button down
    // without capture and must not drag anything.
    if (!(wParam & MK_LBUTTON) || !captured)
    {
        Hover(window, p);
        return kDone;
    }
    EditObject* o = objects.GetCurrentObject();
    if (o)
        PlaceStyleButton();
    const bool pointTool = tool == kToolArrowBezier || tool == kToolLineBezier || tool == kToolPolyLine ||
                           tool == kToolHint || (tool == kToolBitmap && cornerMode && draggingPointA);
    if (o && pointTool && (draggingPointA || draggingPointB || draggingControl1 || draggingControl2))
    {
        DragPoint(*o, p);
        return kDone;
    }
    if (tool != kToolSelect)
        DragFrame(window, o, p);
    return kDone;
}

// Moves the grabbed point by the pointer's travel since the last move, converted to whole picture
// pixels, then brings the object's rectangle into line with it.
void CEditObjectsHandler::DragPoint(EditObject& o, POINT p)
{
    if (!o.Payload)
        return;
    PointerRemainder& rest = PointDragRemainder();
    // At zoom 4 a move of one screen pixel adds 0.25, so three such moves do nothing and the
    // fourth shifts the point by 1. Without the carry, slow drags would be truncated to 0 and
    // never move.
    rest.x += (p.x - lastX) / ZoomLevel;
    rest.y += (p.y - lastY) / ZoomLevel;
    int dx = 0, dy = 0;
    if (std::fabs(rest.x) >= 1.0f)
    {
        dx = static_cast<int>(rest.x);
        rest.x = 0;
    }
    if (std::fabs(rest.y) >= 1.0f)
    {
        dy = static_cast<int>(rest.y);
        rest.y = 0;
    }
    // Has to follow the carry above, which still needs the old position.
    Remember(p);
    if (o.Type == kObjectLineBezier || o.Type == kObjectArrowBezier)
    {
        auto* d = o.PayloadAs<BezierObjectData>();
        // For arrow style 4 both controls are put back on the end before each step, so earlier
        // offsets to them do not add up.
        if (o.Type == kObjectArrowBezier && d->ArrowStyle == 4)
            d->Control1 = d->Control2 = d->End;
        o.ShadowPlane.Destroy();
        // The offset calls take a pair for each point, and only the grabbed one gets a distance
        // other than zero.
        const int ax = draggingPointA ? dx : 0, ay = draggingPointA ? dy : 0;
        const int bx = draggingPointB ? dx : 0, by = draggingPointB ? dy : 0;
        const int c1x = draggingControl1 ? dx : 0, c1y = draggingControl1 ? dy : 0;
        const int c2x = draggingControl2 ? dx : 0, c2y = draggingControl2 ? dy : 0;
        if (o.Type == kObjectLineBezier)
            objects.OffsetLineBezierPoints(o.Id, ax, ay, bx, by, c1x, c1y, c2x, c2y);
        else
            objects.OffsetArrowBezierPoints(o.Id, ax, ay, bx, by, c1x, c1y, c2x, c2y);
        // The frame is worked out from the points after they moved, so it has to come after the
        // offset call.
        SelectionRect = CurveFrame(*d);
        o.Rect = SelectionRect;
    }
    else if (o.Type == kObjectHint)
    {
        auto* d = o.PayloadAs<HintObjectData>();
        int tx = draggingPointA ? dx : 0, ty = draggingPointA ? dy : 0;
        int bx = draggingPointB ? dx : 0, by = draggingPointB ? dy : 0;
        if (draggingPointB)
        {
            // The pointer's base stays on the hint's frame.
            const ObjectPoint moved{d->PointerBase.x + bx, d->PointerBase.y + by};
            // The wanted position is limited first and turned back into a distance afterwards.
            // With the right side at 600 and the base at 590, a step of 30 would reach 620, is
            // held at 600 and becomes 10. std::clamp requires left <= right, so the frame must be
            // normalised.
            const int cx = std::clamp<int>(moved.x, SelectionRect.left, SelectionRect.right);
            int cy = std::max<int>(moved.y, SelectionRect.top);
            if (cy > SelectionRect.bottom)
                cy = SelectionRect.bottom;
            bx = cx - d->PointerBase.x;
            by = cy - d->PointerBase.y;
        }
        objects.OffsetHintPointer(o.Id, tx, ty, bx, by);
        o.Rect = SelectionRect;
    }
    else if (o.Type == kObjectPolyLine)
    {
        auto* d = o.PayloadAs<PolyLineObjectData>();
        o.ShadowPlane.Destroy();
        // The number was stored at the press, so it is checked against the list as it is now.
        if (draggedNode >= 0 && static_cast<size_t>(draggedNode) < d->Points.size())
        {
            d->Points[draggedNode].x += dx;
            d->Points[draggedNode].y += dy;
        }
        SelectionRect = PointsBox(d->Points, d->Points.size(), 30);
        o.Rect = SelectionRect;
    }
    else if (o.Type == kObjectBitmap)
    {
        // Four x and y pairs, one for each corner. Only the pair of the dragged corner is filled,
        // so the other three stay where they are.
        int32_t deltas[8] = {};
        deltas[2 * draggedCorner] = dx;
        deltas[2 * draggedCorner + 1] = dy;
        objects.OffsetBitmapWarp(o.Id, deltas, 2);
        o.Rect = SelectionRect;
    }
    Repaint(false, true);
}

// Changes the selection frame as the flags say, then passes the change on to the object's points
// and rectangle. Resizing sets a side straight to the pointer; moving and turning add up
// differences from the last move.
void CEditObjectsHandler::DragFrame(HWND, EditObject* o, POINT p)
{
    const RECT before = SelectionRect;
    const RECT plain = FramePlain();
    RECT& f = SelectionRect;
    const int px = ToPictureX(p.x), py = ToPictureY(p.y);
    if (resizingHorizontal)
    {
        // The pointer's half of the frame decides which side moves. With a frame from 100 to 300
        // at zoom 1, a pointer at 290 sets the right side and one at 110 the left. Exactly on the
        // middle neither moves.
        const int middle = plain.left + (plain.right - plain.left) / 2;
        if (p.x < middle)
            f.left = px;
        else if (p.x > middle)
            f.right = px;
    }
    if (resizingVertical)
    {
        const int middle = plain.top + (plain.bottom - plain.top) / 2;
        if (p.y < middle)
            f.top = py;
        else if (p.y > middle)
            f.bottom = py;
    }
    if (moving)
    {
        // The same carry as in DragPoint. OffsetRect shifts both sides together, so the size stays
        // exact over any number of moves.
        PointerRemainder& rest = FrameMoveRemainder();
        rest.x += (p.x - lastX) / ZoomLevel;
        rest.y += (p.y - lastY) / ZoomLevel;
        if (std::fabs(rest.x) >= 1.0f)
        {
            OffsetRect(&f, static_cast<int>(rest.x), 0);
            rest.x = 0;
        }
        if (std::fabs(rest.y) >= 1.0f)
        {
            OffsetRect(&f, 0, static_cast<int>(rest.y));
            rest.y = 0;
        }
        Remember(p);
    }
    if (rotating && o && (tool == kToolText || tool == kToolRectangle || tool == kToolEllipse ||
                          tool == kToolBitmap || tool == kToolCallout))
    {
        const double angle = PointerAngle(p);
        // Turning past 0 either way comes round to the other side instead of snapping upright.
        double r = std::fmod(o->Rotation + (angle - lastAngle), 360.0);
        // fmod keeps the sign, so a negative result is lifted by 360. At a rotation of 50, a
        // pointer going from 350 to 10 degrees gives 50 - 340 = -290 and so 70, the expected 20
        // further on.
        if (r < 0)
            r += 360.0;
        // An angle below one degree counts as upright.
        if (r > 0 && r < 1)
            r = 0;
        o->Rotation = static_cast<float>(r);
        lastAngle = angle;
    }
    // No flag means a new object is being drawn out: its top left stays and its lower right
    // follows the pointer.
    if (!resizingHorizontal && !resizingVertical && !moving && !rotating)
    {
        f.right = px;
        f.bottom = py;
    }
    if (!o)
        return;
    // How far each side went. A move gives the same distance on opposite sides, so points tied to
    // different sides keep their shape; a resize changes only the dragged sides.
    const int dl = f.left - before.left, dt = f.top - before.top;
    const int dr = f.right - before.right, db = f.bottom - before.bottom;
    if (o->Type == kObjectPencil)
    {
        auto* d = o->PayloadAs<PencilObjectData>();
        // A finished stroke is moved as a whole. Without any flag the stroke is still being drawn,
        // so the pointer adds a point, and the box of all points replaces the frame set above.
        if (moving)
            objects.OffsetPencilPoints(o->Id, dl, dt);
        else if (!resizingHorizontal && !resizingVertical && d)
        {
            SetCursor(cursors[kCursorPen]);
            AddPencilPoint(p);
            if (d->nCount >= 2)
                f = PointsBox(d->Points, static_cast<size_t>(d->nCount), d->LineWeight);
        }
    }
    else if (o->Type == kObjectLineBezier)
        objects.OffsetLineBezierPoints(o->Id, dl, dt, dr, db, dl, dt, dl, dt);
    else if (o->Type == kObjectArrowBezier)
        objects.OffsetArrowBezierPoints(o->Id, dl, dt, dr, db, dl, dt, dl, dt);
    else if (o->Type == kObjectPolyLine)
        objects.OffsetPolyLinePoints(o->Id, dl, dt);
    else if (o->Type == kObjectHint && o->Payload)
    {
        const auto* d = o->PayloadAs<HintObjectData>();
        // The centre is that of the old frame, because the base has not moved yet. The base
        // follows the sides it is nearer to, and the tip stays where it points. With a frame from
        // 200 to 600 and the base at 200, dragging the right side leaves it alone, while moving
        // the left side to 250 takes it to 250.
        const int cx = before.left + (before.right - before.left) / 2, cy = before.top + (before.bottom - before.top) / 2;
        objects.OffsetHintPointer(o->Id, 0, 0, d->PointerBase.x < cx ? dl : dr, d->PointerBase.y < cy ? dt : db);
    }
    o->Rect = f;
    Repaint(false, true);
}

// Chooses the cursor while nothing is being dragged. A pending object shows its tool's cursor.
// Otherwise the arrow or hand is set first, and the current object's handles may replace it.
void CEditObjectsHandler::Hover(HWND window, POINT p)
{
    if (pendingCreate)
    {
        const CursorIndex c = IsTypingTool(tool) ? kCursorText
                              : tool == kToolPencil   ? kCursorPen
                              : tool == kToolPolyLine ? kCursorPolyLine
                                                      : kCursorCross;
        SetCursor(cursors[c]);
        return;
    }
    bool any = false, current = false;
    // The search goes on past other hits until the current object turns up, so the current one
    // counts even where another lies over it.
    for (size_t i = 0; i < objects.Count() && !current; ++i)
    {
        const RECT b = ScreenBox(*objects.At(i), false);
        if (b.left <= p.x && p.x < b.right && b.top <= p.y && p.y < b.bottom)
        {
            any = true;
            current = objects.At(i)->Id == static_cast<uint32_t>(objects.CurrentId);
        }
    }
    if (MainWindow())
        InvalidateRect(MainWindow(), nullptr, FALSE);
    (void)window;
    if (!any)
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    else if (!current)
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
    // Runs even if the pointer is outside every box, since handles and rotate zones reach beyond
    // the frame. It comes last so that its cursor wins.
    if (EditObject* o = objects.Count() ? objects.GetCurrentObject() : nullptr)
        SetHoverCursor(*o, p);
}

// Shows what a press would grab, testing points before the frame as the press does. Tool and
// object type have to match for the point tools; if nothing matches, the cursor set by Hover
// stays.
void CEditObjectsHandler::SetHoverCursor(EditObject& o, POINT p)
{
    const auto set = [&](CursorIndex c) { SetCursor(cursors[c]); };
    const auto frame = [&](bool rotation)
    {
        // The order matches StartFrameEdit. The empty branch for rotation is deliberate:
        // HitRotateZone has already set its own cursor, and the branch keeps the inside test from
        // replacing it.
        if (HitEdgeHandle(p, kEdgeHorizontalSide))
            set(kCursorSizeNS);
        else if (HitEdgeHandle(p, kEdgeVerticalSide))
            set(kCursorSizeWE);
        else if (HitEdgeHandle(p, kEdgeTopLeft) || HitEdgeHandle(p, kEdgeBottomRight))
            set(kCursorSizeNWSE);
        else if (HitEdgeHandle(p, kEdgeTopRight) || HitEdgeHandle(p, kEdgeBottomLeft))
            set(kCursorSizeNESW);
        else if (rotation && HitRotateZone(p))
            ;
        else if (HitEdgeHandle(p, kEdgeInside))
            set(kCursorSizeAll);
    };
    if (!o.Payload)
        return;
    switch (tool)
    {
    case kToolLineBezier:
    case kToolArrowBezier:
        if (o.Type == kObjectLineBezier || o.Type == kObjectArrowBezier)
        {
            const auto* d = o.PayloadAs<BezierObjectData>();
            if (HitPoint(p, d->Start))
                set(kCursorSizeNWSE);
            else if (HitPoint(p, d->End))
                set(kCursorSizeNESW);
            else if (HitPoint(p, d->Control1))
                set(kCursorSizeNS);
            else if (HitPoint(p, d->Control2))
                set(kCursorSizeWE);
            else
                for (EdgeRegion r : {kEdgeHorizontalSide, kEdgeVerticalSide, kEdgeTopLeft, kEdgeTopRight,
                                     kEdgeBottomRight, kEdgeBottomLeft, kEdgeInside})
                    if (HitEdgeHandle(p, r))
                    {
                        set(kCursorSizeAll);
                        break;
                    }
        }
        break;
    case kToolPolyLine:
        if (o.Type == kObjectPolyLine)
        {
            const auto& points = o.PayloadAs<PolyLineObjectData>()->Points;
            const bool onNode = std::any_of(points.begin(), points.end(), [&](const ObjectPoint& q) { return HitPoint(p, q); });
            set(onNode ? kCursorSizeNWSE : polyLineOpen ? kCursorPolyLine : kCursorSizeAll);
        }
        break;
    case kToolHint:
        if (o.Type == kObjectHint)
        {
            const auto* d = o.PayloadAs<HintObjectData>();
            if (HitPoint(p, d->PointerTip))
                set(kCursorSizeNWSE);
            else if (HitPoint(p, d->PointerBase))
                set(kCursorSizeNESW);
            else
                frame(false);
        }
        break;
    case kToolPencil:
        if (!IsRectEmpty(&SelectionRect) && HitEdgeHandle(p, kEdgeInside))
            set(kCursorSizeAll);
        break;
    case kToolBitmap:
        // In corner mode the frame's resize and rotate cursors are skipped. Without it a picture
        // is treated like the other box objects below.
        if (cornerMode)
        {
            set(HitPictureCorner(p, &o, nullptr, nullptr) ? kCursorSizeNWSE : kCursorSizeAll);
            break;
        }
        [[fallthrough]];
    case kToolText:
    case kToolRectangle:
    case kToolEllipse:
    case kToolCallout:
        if (!IsRectEmpty(&SelectionRect))
            frame(true);
        break;
    default:
        break;
    }
}

// Ends whatever the press started: finishes a corner warp, clears the drag flags, tidies the
// frame, records the undo step and lets go of the mouse. The flags are cleared only after the warp
// has been finished, because that step still reads them.
LRESULT CEditObjectsHandler::OnLButtonUp(HWND window)
{
    if (tool != kToolSelect)
        PlaceStyleButton();
    EditObject* o = objects.Count() ? objects.GetCurrentObject() : nullptr;
    if (tool == kToolBitmap && o && o->Type == kObjectBitmap)
    {
        // Compares exactly six characters, so a longer tag with this beginning matches too. The
        // command is posted, not sent, so it runs after this release has been handled.
        if (std::string_view(o->Tag, 6) == std::string_view("TVQCOL", 6) && MainWindow())
            PostMessageW(MainWindow(), WM_COMMAND, 41044, 0);
        if (draggingPointA && cornerMode && o->Payload)
        {
            auto* d = o->PayloadAs<BitmapObjectData>();
            // Called before the corners are shifted, while they still show how far they were
            // dragged beyond the old origin.
            UpdateBitmapFrame(o, d);
            // Shifts the corners so that the smallest x and y become 0. With x values -20, 180,
            // 200 and 0 the minimum is -20, and they become 0, 200, 220 and 20. The shape is
            // unchanged.
            const int16_t minX = std::min({d->Corners[0], d->Corners[2], d->Corners[4], d->Corners[6]});
            const int16_t minY = std::min({d->Corners[1], d->Corners[3], d->Corners[5], d->Corners[7]});
            for (int i = 0; i < 4; ++i)
            {
                d->Corners[2 * i] = static_cast<int16_t>(d->Corners[2 * i] - minX);
                d->Corners[2 * i + 1] = static_cast<int16_t>(d->Corners[2 * i + 1] - minY);
            }
            d->nWarpMode = 1;
        }
    }
    if (tool == kToolBitmap || tool == kToolHint || tool == kToolArrowBezier || tool == kToolLineBezier ||
        tool == kToolPolyLine)
        draggingPointA = draggingPointB = draggingControl1 = draggingControl2 = false;
    if (tool != kToolSelect && tool != kToolLine && tool != kToolArrow && tool <= kToolPolyLine)
    {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        moving = resizingVertical = resizingHorizontal = rotating = false;
        const RECT before = SelectionRect;
        // A resize may have pulled one side past the other. The frame is straightened and given
        // its least size before SetModified, so the undo step holds the final rectangle.
        RECT f = Normalised(SelectionRect);
        // The least size of 15 applies only to pictures over 150 pixels both ways, so on a tiny
        // picture an object may be smaller.
        if (CurrentImage && CurrentImage->image.width > 150 && CurrentImage->image.height > 150)
        {
            if (f.right - f.left < 15)
                f.right = f.left + 15;
            if (f.bottom - f.top < 15)
                f.bottom = f.top + 15;
        }
        SelectionRect = f;
        if (o && !EqualRect(&before, &f))
            o->Rect = f;
        if (o)
            o->ShadowPlane.Destroy();
        // Every release with a drawing tool is one undo step, a click that changed nothing too.
        if (CurrentImage)
            SetModified(true, true);
        RefreshCommands();
        if (host)
            host->RefreshAfterObjectChange(false);
    }
    if (captured)
    {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED before it returns; by then
        // the drag already counts as over.
        captured = false;
        ReleaseCapture();
        if (MainWindow())
            KillTimer(MainWindow(), 7);
        POINT screen{};
        GetCursorPos(&screen);
        LastPanOffset = screen;
    }
    // With nothing to pan, the position stored above is replaced by zero.
    if (!CanPanHorizontally && !CanPanVertically)
        LastPanOffset = POINT{0, 0};
    (void)window;
    Repaint(true, true);
    return kDone;
}

// Returns a copy, which EditText relies on to restore the old text. Objects without text or
// payload give an empty string.
std::u16string CEditObjectsHandler::TextOf(const EditObject& o) const
{
    if (!o.Payload)
        return {};
    if (o.Type == kObjectText)
        return o.PayloadAs<TextObjectData>()->Text;
    if (o.Type == kObjectHint)
        return reinterpret_cast<const char16_t*>(o.PayloadAs<HintObjectData>()->Text);
    if (o.Type == kObjectCallout)
        return reinterpret_cast<const char16_t*>(o.PayloadAs<CalloutObjectData>()->Text);
    return {};
}

// Writes through the object list by id, with one setter for each text type. Other types are
// ignored.
void CEditObjectsHandler::SetTextOf(const EditObject& o, const std::u16string& text)
{
    const WCHAR* t = reinterpret_cast<const WCHAR*>(text.c_str());
    if (o.Type == kObjectText)
        objects.SetObjectText(o.Id, t);
    else if (o.Type == kObjectHint)
        objects.SetHintText(o.Id, t);
    else if (o.Type == kObjectCallout)
        objects.SetCalloutText(o.Id, t);
}

// Opens the text dialog on the current object and stores the result. typed says that start is a
// key just pressed and not the object's own text, which changes what a cancel does. The object
// pointer is used again after the dialog closes, so the object must not be removed while it is
// open.
void CEditObjectsHandler::EditText(HWND, const std::u16string& start, bool typed)
{
    EditObject* o = objects.GetCurrentObject();
    if (!o || (o->Type != kObjectText && o->Type != kObjectHint && o->Type != kObjectCallout))
        return;
    const std::u16string before = TextOf(*o);
    EditTextDlg dialog(MainWindow(), this, start);
    // If textEditor is set it takes the dialog's place, and it has to answer with IDOK for the
    // change to count.
    const INT_PTR answer = textEditor ? textEditor(dialog) : dialog.DoModal(true, true);
    // With the text "Hello" and the key N pressed, the dialog starts with "N". Cancelling puts
    // "Hello" back, where storing the dialog's text could lose it. After a double-click the
    // dialog's text is stored for either answer.
    if (typed && answer != IDOK)
        SetTextOf(*o, before);
    else
        SetTextOf(*o, dialog.text);
    // All four cached planes were made with the old text, so each is dropped before the repaint.
    o->ShadowPlane.Destroy();
    o->ScaledPlane.Destroy();
    o->RotatedShadowPlane.Destroy();
    o->RotatedPlane.Destroy();
    // Only a confirmed text becomes an undo step.
    if (answer == IDOK)
        SetModified(true, true);
    Repaint(true, false);
}

// The first press of the double-click has already gone through ButtonDown, which settled the
// current object and tool, so only the dialog is left to open.
LRESULT CEditObjectsHandler::OnLButtonDblClk(HWND window, WPARAM, LPARAM)
{
    if (!IsTypingTool(tool))
        return kDone;
    if (EditObject* o = objects.GetCurrentObject())
        EditText(window, TextOf(*o), false);
    return kDone;
}

// Ends the adding of nodes: afterwards a press beside the line no longer extends it. Other tools
// ignore the right button.
LRESULT CEditObjectsHandler::OnRButtonDown(HWND, WPARAM, LPARAM)
{
    if (tool != kToolPolyLine)
        return kDone;
    polyLineOpen = draggingControl1 = false;
    Repaint(true, false);
    return kDone;
}

// Carries an object's points along when the arrow keys change the frame. Starts and controls
// follow the left and top sides, ends the right and bottom. Widening by one pixel therefore shifts
// only a line's end, while a move shifts all its points alike. Unlike in DragFrame, a hint's tip
// moves with the frame.
void CEditObjectsHandler::MovePointsWithFrame(EditObject& o, const RECT& before, const RECT& after)
{
    const int dl = after.left - before.left, dt = after.top - before.top;
    const int dr = after.right - before.right, db = after.bottom - before.bottom;
    if (o.Type == kObjectPencil)
        objects.OffsetPencilPoints(o.Id, dl, dt);
    else if (o.Type == kObjectLineBezier)
        objects.OffsetLineBezierPoints(o.Id, dl, dt, dr, db, dl, dt, dl, dt);
    else if (o.Type == kObjectArrowBezier)
        objects.OffsetArrowBezierPoints(o.Id, dl, dt, dr, db, dl, dt, dl, dt);
    else if (o.Type == kObjectHint)
        objects.OffsetHintPointer(o.Id, dl, dt, dr, db);
    o.Rect = after;
}

// Arrow keys pan the view with Ctrl, resize with Shift and otherwise move the frame by one picture
// pixel. For the typing tools, a letter or digit opens the text dialog. No undo step is made for
// arrows here: holding a key repeats this call, and OnKeyUp records the whole run as one step.
LRESULT CEditObjectsHandler::OnKeyDown(HWND window, UINT key, LPARAM)
{
    if (key == VK_ESCAPE)
    {
        Repaint(true, false);
        return kDone;
    }
    if (key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN)
    {
        // GetKeyState is negative while a key is down. Ctrl is checked first, so Ctrl with Shift
        // pans.
        const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
        const RECT before = SelectionRect;
        if (ctrl)
        {
            if (host)
                host->PanView(key == VK_LEFT ? 20 : key == VK_RIGHT ? -20 : 0,
                              key == VK_UP ? 20 : key == VK_DOWN ? -20 : 0);
        }
        else if (shift)
        {
            // Only the right and bottom sides change, so the top left corner stays fixed.
            if (key == VK_LEFT)
                --SelectionRect.right;
            else if (key == VK_UP)
                --SelectionRect.bottom;
            else if (key == VK_RIGHT)
                ++SelectionRect.right;
            else
                ++SelectionRect.bottom;
        }
        else
            OffsetRect(&SelectionRect, key == VK_LEFT ? -1 : key == VK_RIGHT ? 1 : 0,
                       key == VK_UP ? -1 : key == VK_DOWN ? 1 : 0);
        // Panning leaves the frame alone and needs no update. A frame shrunk to nothing is not
        // passed on to the object.
        if (!ctrl && !EqualRect(&before, &SelectionRect) && !IsRectEmpty(&SelectionRect))
            if (EditObject* o = objects.GetCurrentObject())
                MovePointsWithFrame(*o, before, SelectionRect);
        Repaint(true, false);
        return kDone;
    }
    // A letter with Ctrl or Alt held is a shortcut, not text.
    if (IsTypingTool(tool) && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0)
    {
        char16_t typed = 0;
        // The numeric keypad has its own key codes, 0x60 to 0x69 for 0 to 9, so 0x65 becomes the
        // digit 5.
        if (key >= 0x60 && key <= 0x69)
            typed = static_cast<char16_t>(u'0' + (key - 0x60));
        else if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
            typed = static_cast<char16_t>(key);
        if (typed)
            EditText(window, std::u16string(1, typed), true);
    }
    return kDone;
}

// Records one undo step when an arrow key is let go, however often it repeated. With Ctrl down the
// key only panned the view, so there is nothing to record.
LRESULT CEditObjectsHandler::OnKeyUp(HWND, UINT key, LPARAM)
{
    if ((key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN) && GetKeyState(VK_CONTROL) >= 0)
        SetModified(true, true);
    return kDone;
}
