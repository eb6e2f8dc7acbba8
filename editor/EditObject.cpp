/*
 * Keeps an ordered list of drawable objects, each made of common header fields plus an optional
 * payload whose type depends on the object's Type. An add settles the identifier first, then
 * builds a new object with its own copy of the payload, carries over the flags and appends it, so
 * the list owns what it holds. Later edits look an object up by identifier and change it in place,
 * and the order in the list is changed by swapping pointers. CurrentId is shared state: adding
 * selects the new identifier and RemoveObject moves the selection on. HitTest goes the other way
 * and turns a screen point into an identifier.
 */
#include "editor/EditObject.h"

#include "base/NLogMessage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// Reads at most maxUnits units and stops earlier at a zero, so source needs no terminator if it
// holds at least maxUnits units. source must not be null, which is why the text setters test for
// null before calling.
void CopyFixedText(WCHAR (&target)[kFixedTextUnits], const WCHAR* source, size_t maxUnits)
{
    size_t n = 0;
    // One unit stays reserved for the terminator: a text of exactly kFixedTextUnits units loses
    // its last one.
    const size_t limit = std::min<size_t>(maxUnits, kFixedTextUnits - 1);
    while (n < limit && source[n] != 0)
    {
        target[n] = source[n];
        ++n;
    }
    // Clearing the whole tail both terminates the text and removes what a longer earlier text left
    // behind it.
    std::fill(target + n, target + kFixedTextUnits, WCHAR(0));
}

namespace
{

// An invalid source leaves target empty, not with its former picture. Callers that want to keep
// the old picture must test valid themselves, as SetBitmapProperties does.
void CopyPicture(NImage& target, const NImage& source)
{
    // target is emptied before source is read, so the two must be different images.
    target.Destroy();
    if (source.valid)
        target.CopyFrom(source);
}

// Fills only the fields passed in. Locked, Hidden and Tag keep their defaults until
// CopyHeaderFlags sets them, and the cached planes start out fresh for the new object.
std::unique_ptr<EditObject> NewHeader(uint32_t type, uint32_t id, const RECT& rect, BYTE shadow,
                                      uint32_t shadowColor, BYTE alpha, float rotation)
{
    auto object = std::make_unique<EditObject>();
    object->Type = type;
    object->Id = id;
    object->Rect = rect;
    object->Shadow = shadow;
    object->ShadowColor = shadowColor;
    object->Alpha = alpha;
    object->Rotation = rotation;
    return object;
}

// Copies field by field because the picture has to go through CopyPicture. A field added to
// BitmapObjectData must be added here too, or copies will silently keep its default.
std::unique_ptr<BitmapObjectData> CopyBitmap(const BitmapObjectData& source)
{
    auto copy = std::make_unique<BitmapObjectData>();
    copy->nSaturation = source.nSaturation;
    copy->nContrast = source.nContrast;
    copy->nBrightness = source.nBrightness;
    copy->nWarpMode = source.nWarpMode;
    std::copy(std::begin(source.Corners), std::end(source.Corners), copy->Corners);
    CopyPicture(copy->Picture, source.Picture);
    return copy;
}

// Like CopyBitmap, this lists the fields by hand, so a new callout field has to be added here to
// survive a copy.
std::unique_ptr<CalloutObjectData> CopyCallout(const CalloutObjectData& source)
{
    auto copy = std::make_unique<CalloutObjectData>();
    CopyFixedText(copy->Text, source.Text);
    copy->clrText = source.clrText;
    copy->nSize = source.nSize;
    copy->hLogFont = source.hLogFont;
    copy->nAlignment = source.nAlignment;
    copy->nDirection = source.nDirection;
    copy->Reserved = source.Reserved;
    CopyPicture(copy->Picture, source.Picture);
    return copy;
}

std::unique_ptr<HintObjectData> CopyHint(const HintObjectData& source)
{
    auto copy = std::make_unique<HintObjectData>(source);
    // The copy constructor has already taken the text. This second pass cuts it at the first zero,
    // guarantees a terminator and clears any leftovers after it.
    CopyFixedText(copy->Text, source.Text);
    return copy;
}

// The points are copied as a container, while the node picture goes through CopyPicture and stays
// empty if the source has none. New fields must be listed here as well.
std::unique_ptr<PolyLineObjectData> CopyPolyLine(const PolyLineObjectData& source)
{
    auto copy = std::make_unique<PolyLineObjectData>();
    copy->LineWeight = source.LineWeight;
    copy->LineStyle = source.LineStyle;
    copy->ColorStyle = source.ColorStyle;
    copy->clrFill = source.clrFill;
    copy->clrFillGradient = source.clrFillGradient;
    copy->clrOutline = source.clrOutline;
    copy->bHideNodes = source.bHideNodes;
    copy->Points = source.Points;
    CopyPicture(copy->NodePicture, source.NodePicture);
    return copy;
}

std::unique_ptr<TextObjectData> CopyText(const TextObjectData& source)
{
    return std::make_unique<TextObjectData>(source);
}

// Carries the header values that NewHeader does not take. AddCopy uses it to fill its temporary
// header and the adds use it again on the new object, so a locked source gives a locked copy.
void CopyHeaderFlags(EditObject& target, const EditObject& header)
{
    target.Locked = header.Locked;
    target.Hidden = header.Hidden;
    std::memcpy(target.Tag, header.Tag, sizeof(target.Tag));
}

} // namespace

// The Create functions share one pattern: header first, then a payload only if source is given.
// With a null source the object exists without a payload, so later code has to test Payload before
// using it.
std::unique_ptr<EditObject> EditObject::CreateBitmap(uint32_t type, uint32_t id, const RECT& rect,
                                                     BYTE shadow, uint32_t shadowColor, BYTE alpha,
                                                     float rotation, const BitmapObjectData* source)
{
    auto object = NewHeader(type, id, rect, shadow, shadowColor, alpha, rotation);
    // Same value as Reset gives. The mode of the source stays in the payload's nWarpMode and is
    // not copied to this field.
    object->WarpMode = 255;
    if (source)
        object->Payload = CopyBitmap(*source);
    return object;
}

std::unique_ptr<EditObject> EditObject::CreateCallout(uint32_t type, uint32_t id, const RECT& rect,
                                                      BYTE shadow, uint32_t shadowColor, BYTE alpha,
                                                      float rotation, const CalloutObjectData* source)
{
    auto object = NewHeader(type, id, rect, shadow, shadowColor, alpha, rotation);
    if (source)
        object->Payload = CopyCallout(*source);
    return object;
}

std::unique_ptr<EditObject> EditObject::CreateText(uint32_t type, uint32_t id, const RECT& rect, BYTE shadow,
                                                   uint32_t shadowColor, BYTE alpha, float rotation,
                                                   const TextObjectData* source)
{
    auto object = NewHeader(type, id, rect, shadow, shadowColor, alpha, rotation);
    if (source)
        object->Payload = CopyText(*source);
    return object;
}

std::unique_ptr<EditObject> EditObject::CreateHint(uint32_t type, uint32_t id, const RECT& rect, BYTE shadow,
                                                   uint32_t shadowColor, BYTE alpha,
                                                   const HintObjectData* source)
{
    // Hints take no rotation parameter, so theirs is fixed at 0. CreatePolyLine does the same.
    auto object = NewHeader(type, id, rect, shadow, shadowColor, alpha, 0);
    if (source)
        object->Payload = CopyHint(*source);
    return object;
}

std::unique_ptr<EditObject> EditObject::CreatePolyLine(uint32_t type, uint32_t id, const RECT& rect,
                                                       BYTE shadow, uint32_t shadowColor, BYTE alpha,
                                                       const PolyLineObjectData* source)
{
    auto object = NewHeader(type, id, rect, shadow, shadowColor, alpha, 0);
    if (source)
        object->Payload = CopyPolyLine(*source);
    return object;
}

// Releases the payload and the five images, then sets the header and cache fields to their empty
// state. Not every field goes to zero: Alpha and WarpMode become 255 and the warp corners become
// -1.
void EditObject::Reset()
{
    Payload.reset();
    ShadowPlane.Destroy();
    ScaledPlane.Destroy();
    RotatedShadowPlane.Destroy();
    RotatedPlane.Destroy();
    OriginalPicture.Destroy();
    Type = kObjectNone;
    Id = 0;
    Rect = {};
    Shadow = 0;
    ShadowColor = 0;
    Alpha = 255;
    Rotation = 0;
    Locked = Hidden = 0;
    std::memset(Tag, 0, sizeof(Tag));
    Reserved1 = Reserved2 = 0;
    ScaledWidth = ScaledHeight = 0;
    CachedRotation = 0;
    std::fill(std::begin(WarpCorners), std::end(WarpCorners), int16_t(-1));
    WarpMode = 255;
}

// Empties the list and restarts its counters. Counter begins at 1, so after three successful adds
// it is 4; DeleteObject does not lower it.
void EditObjectList::Clear()
{
    for (auto& object : m_objects)
        object->Reset();
    m_objects.clear();
    Counter = 1;
    CurrentId = kNoCurrentObject;
    Head.Reset();
}

// Makes the header's identifier unique in the list and selects it. The result is written back into
// the caller's header, so the caller can read the final identifier there. An unused identifier is
// kept as it is, even if it leaves gaps.
uint32_t EditObjectList::ClaimId(EditObject& header)
{
    CurrentId = static_cast<int32_t>(header.Id);
    auto used = [this](uint32_t id)
    { return std::any_of(m_objects.begin(), m_objects.end(), [id](const auto& o) { return o->Id == id; }); };
    if (used(header.Id))
    {
        // Takes the lowest free identifier from 1 upwards. With 1, 2 and 4 in the list, a header
        // asking for 2 gets 3. The search ends because the list is finite, but each step scans the
        // whole list.
        uint32_t free = 1;
        while (used(free))
            ++free;
        header.Id = free;
        CurrentId = static_cast<int32_t>(free);
    }
    return header.Id;
}

// Takes ownership in either case: if the list cannot grow, the object is destroyed on return and
// neither the list nor Counter has changed.
bool EditObjectList::Append(std::unique_ptr<EditObject> object)
{
    try
    {
        m_objects.push_back(std::move(object));
        ++Counter;
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

namespace
{

// The plain adds: the header's values and a field-for-field copy of the payload.
template <typename T>
std::unique_ptr<EditObject> PlainObject(uint32_t type, const EditObject& header, const T* data, bool rotation)
{
    // With rotation false the header's angle is dropped and 0 stored. This applies to lines,
    // arrows, pencils and both Bezier types; rectangles and ellipses keep their angle.
    auto object = NewHeader(type, header.Id, header.Rect, header.Shadow, header.ShadowColor, header.Alpha,
                            rotation ? header.Rotation : 0.0f);
    if (data)
        object->Payload = std::make_unique<T>(*data);
    return object;
}

} // namespace

// Forms the whole body of an add function and returns on each path, so nothing placed after it
// would run. It expects a variable called header. ClaimId must come before expr, because expr
// reads header.Id when it builds the object. Evaluating expr inside the try block turns a failed
// payload allocation into a false result; other exceptions pass through.
#define TVQ_GUARDED_ADD(expr)                                                                                \
    try                                                                                                      \
    {                                                                                                        \
        ClaimId(header);                                                                                     \
        auto object = expr;                                                                                  \
        CopyHeaderFlags(*object, header);                                                                    \
        return Append(std::move(object));                                                                    \
    }                                                                                                        \
    catch (const std::bad_alloc&)                                                                            \
    {                                                                                                        \
        return false;                                                                                        \
    }

bool EditObjectList::AddRectangle(EditObject& header, const RectangleObjectData* data)
{
    TVQ_GUARDED_ADD(PlainObject(kObjectRectangle, header, data, true))
}

bool EditObjectList::AddEllipse(EditObject& header, const EllipseObjectData* data)
{
    TVQ_GUARDED_ADD(PlainObject(kObjectEllipse, header, data, true))
}

bool EditObjectList::AddLine(EditObject& header, const LineObjectData* data)
{
    TVQ_GUARDED_ADD(PlainObject(kObjectLine, header, data, false))
}

bool EditObjectList::AddArrow(EditObject& header, const ArrowObjectData* data)
{
    TVQ_GUARDED_ADD(PlainObject(kObjectArrow, header, data, false))
}

bool EditObjectList::AddPencil(EditObject& header, const PencilObjectData* data)
{
    TVQ_GUARDED_ADD(PlainObject(kObjectPencil, header, data, false))
}

namespace
{

std::unique_ptr<EditObject> BezierObject(uint32_t type, const EditObject& header,
                                         const BezierObjectData* data)
{
    auto object = PlainObject(type, header, data, false);
    if (data)
    {
        auto* copy = object->PayloadAs<BezierObjectData>();
        // The reserved values of the source are not carried over; each new Bezier object starts
        // with zeros there.
        copy->Reserved[0] = copy->Reserved[1] = 0;
    }
    return object;
}

} // namespace

bool EditObjectList::AddArrowBezier(EditObject& header, const BezierObjectData* data)
{
    TVQ_GUARDED_ADD(BezierObject(kObjectArrowBezier, header, data))
}

bool EditObjectList::AddLineBezier(EditObject& header, const BezierObjectData* data)
{
    TVQ_GUARDED_ADD(BezierObject(kObjectLineBezier, header, data))
}

bool EditObjectList::AddHint(EditObject& header, const HintObjectData* data)
{
    TVQ_GUARDED_ADD(EditObject::CreateHint(kObjectHint, header.Id, header.Rect, header.Shadow,
                                           header.ShadowColor, header.Alpha, data))
}

bool EditObjectList::AddPolyLine(EditObject& header, const PolyLineObjectData* data)
{
    TVQ_GUARDED_ADD(EditObject::CreatePolyLine(kObjectPolyLine, header.Id, header.Rect, header.Shadow,
                                               header.ShadowColor, header.Alpha, data))
}

bool EditObjectList::AddCallout(EditObject& header, const CalloutObjectData* data)
{
    TVQ_GUARDED_ADD(EditObject::CreateCallout(kObjectCallout, header.Id, header.Rect, header.Shadow,
                                              header.ShadowColor, header.Alpha, header.Rotation, data))
}

bool EditObjectList::AddText(EditObject& header, const TextObjectData* data)
{
    TVQ_GUARDED_ADD(EditObject::CreateText(kObjectText, header.Id, header.Rect, header.Shadow,
                                           header.ShadowColor, header.Alpha, header.Rotation, data))
}

bool EditObjectList::AddBitmap(EditObject& header, const BitmapObjectData* data)
{
    TVQ_GUARDED_ADD(EditObject::CreateBitmap(kObjectBitmap, header.Id, header.Rect, header.Shadow,
                                             header.ShadowColor, header.Alpha, header.Rotation, data))
}

#undef TVQ_GUARDED_ADD

// Adds a deep copy of source, which may belong to this same list: its identifier is then taken, so
// ClaimId picks a free one. Copying object 2 from a list holding 1 and 2 gives object 3, which
// becomes the current one. Cached planes and OriginalPicture are not copied. A null source or an
// unlisted type returns false before anything changes.
bool EditObjectList::AddCopy(const EditObject* source)
{
    if (!source)
        return false;
    // The adds may change the header's identifier; the source stays as it is.
    EditObject header;
    header.Type = source->Type;
    header.Id = source->Id;
    header.Rect = source->Rect;
    header.Shadow = source->Shadow;
    header.ShadowColor = source->ShadowColor;
    header.Alpha = source->Alpha;
    header.Rotation = source->Rotation;
    CopyHeaderFlags(header, *source);
    // May be null; the casts below keep it null and the add then creates an object without a
    // payload. The casts are unchecked, so Type must match the real payload type.
    const ObjectPayload* payload = source->Payload.get();
    switch (source->Type)
    {
    case kObjectRectangle:
        return AddRectangle(header, static_cast<const RectangleObjectData*>(payload));
    case kObjectEllipse:
        return AddEllipse(header, static_cast<const EllipseObjectData*>(payload));
    case kObjectLine:
        return AddLine(header, static_cast<const LineObjectData*>(payload));
    case kObjectPencil:
        return AddPencil(header, static_cast<const PencilObjectData*>(payload));
    case kObjectHint:
        return AddHint(header, static_cast<const HintObjectData*>(payload));
    case kObjectArrow:
        return AddArrow(header, static_cast<const ArrowObjectData*>(payload));
    case kObjectCallout:
        return AddCallout(header, static_cast<const CalloutObjectData*>(payload));
    case kObjectText:
        return AddText(header, static_cast<const TextObjectData*>(payload));
    case kObjectArrowBezier:
        return AddArrowBezier(header, static_cast<const BezierObjectData*>(payload));
    case kObjectLineBezier:
        return AddLineBezier(header, static_cast<const BezierObjectData*>(payload));
    case kObjectPolyLine:
        return AddPolyLine(header, static_cast<const PolyLineObjectData*>(payload));
    case kObjectBitmap:
        return AddBitmap(header, static_cast<const BitmapObjectData*>(payload));
    default:
        return false;
    }
}

// Returns a pointer the list still owns; it is valid until the object is removed or the list
// cleared. Reordering or growing the list does not move the object itself. A miss is logged,
// unlike in FindTyped.
EditObject* EditObjectList::GetObject(uint32_t id) const
{
    for (const auto& object : m_objects)
        if (object->Id == id)
            return object.get();
    WriteNLogMessage(u"GetObject nullptr! wants %d", static_cast<int>(id));
    return nullptr;
}

EditObject* EditObjectList::GetCurrentObject() const
{
    for (const auto& object : m_objects)
        if (object->Id == static_cast<uint32_t>(CurrentId))
            return object.get();
    WriteNLogMessage(u"GetCurrentObject nullptr! current would be %d", CurrentId);
    return nullptr;
}

// Stops at the first object with this identifier. If its type differs the result is null, so
// callers cannot tell a wrong type from a missing object.
EditObject* EditObjectList::FindTyped(uint32_t id, uint32_t type) const
{
    for (const auto& object : m_objects)
        if (object->Id == id)
            return object->Type == type ? object.get() : nullptr;
    return nullptr;
}

namespace
{

void Shift(ObjectPoint& point, int32_t dx, int32_t dy)
{
    // Wrap-around instead of overflow: hostile documents may hold extreme points.
    point.x = static_cast<int32_t>(static_cast<uint32_t>(point.x) + static_cast<uint32_t>(dx));
    point.y = static_cast<int32_t>(static_cast<uint32_t>(point.y) + static_cast<uint32_t>(dy));
}

// The same wrap-around sum as in Shift, for the edges of a rectangle: 2147483647 plus 1 gives
// -2147483648 instead of undefined signed overflow.
int32_t Add32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

} // namespace

// The first pair of deltas moves the top left corner, the second pair the bottom right one. Equal
// pairs move the object, different pairs resize it. For a rectangle 10, 10, 50, 40, the deltas 5,
// 0, 5, 0 give 15, 10, 55, 40, while 0, 0, 20, 0 give 10, 10, 70, 40. Types without a case below
// change only their Rect.
bool EditObjectList::OffsetObject(uint32_t id, int32_t dx, int32_t dy, int32_t dx2, int32_t dy2)
{
    EditObject* object = GetObject(id);
    if (!object)
        return false;
    if (object->Payload)
    {
        switch (object->Type)
        {
        case kObjectPencil:
        {
            auto* data = object->PayloadAs<PencilObjectData>();
            // Brings the stored count back in line with the real number of points before they are
            // moved.
            data->nCount = static_cast<int32_t>(data->Points.size());
            for (auto& point : data->Points)
                Shift(point, dx, dy);
            break;
        }
        case kObjectPolyLine:
            // Point lists follow the first pair only, so a pure resize with dx and dy of 0 leaves
            // the points where they are.
            for (auto& point : object->PayloadAs<PolyLineObjectData>()->Points)
                Shift(point, dx, dy);
            break;
        case kObjectLine:
        case kObjectArrow:
        {
            auto* data = object->PayloadAs<LineObjectData>();
            Shift(data->Start, dx, dy);
            Shift(data->End, dx2, dy2);
            break;
        }
        case kObjectArrowBezier:
        case kObjectLineBezier:
        {
            auto* data = object->PayloadAs<BezierObjectData>();
            Shift(data->Start, dx, dy);
            // Both control points travel with the start point. Moving the end alone therefore
            // changes the shape of the curve.
            Shift(data->Control1, dx, dy);
            Shift(data->Control2, dx, dy);
            Shift(data->End, dx2, dy2);
            break;
        }
        case kObjectHint:
        {
            auto* data = object->PayloadAs<HintObjectData>();
            Shift(data->PointerTip, dx, dy);
            Shift(data->PointerBase, dx2, dy2);
            break;
        }
        default:
            break;
        }
    }
    object->Rect.left = Add32(object->Rect.left, dx);
    object->Rect.top = Add32(object->Rect.top, dy);
    object->Rect.right = Add32(object->Rect.right, dx2);
    object->Rect.bottom = Add32(object->Rect.bottom, dy2);
    return true;
}

// Moves the points but not Rect, unlike OffsetObject. True means that a pencil object with this
// identifier exists, even if it has no payload to move.
bool EditObjectList::OffsetPencilPoints(uint32_t id, int32_t dx, int32_t dy)
{
    EditObject* object = FindTyped(id, kObjectPencil);
    if (!object)
        return false;
    if (auto* data = object->PayloadAs<PencilObjectData>())
    {
        data->nCount = static_cast<int32_t>(data->Points.size());
        for (auto& point : data->Points)
            Shift(point, dx, dy);
    }
    return true;
}

bool EditObjectList::OffsetPolyLinePoints(uint32_t id, int32_t dx, int32_t dy)
{
    EditObject* object = FindTyped(id, kObjectPolyLine);
    if (!object)
        return false;
    if (auto* data = object->PayloadAs<PolyLineObjectData>())
        for (auto& point : data->Points)
            Shift(point, dx, dy);
    return true;
}

namespace
{

// The order of the deltas is start, end, then the two controls. All are plain integers, so a
// mixed-up argument compiles without complaint.
void OffsetBezier(EditObject* object, int32_t startX, int32_t startY, int32_t endX, int32_t endY, int32_t c1x,
                  int32_t c1y, int32_t c2x, int32_t c2y)
{
    if (auto* data = object->PayloadAs<BezierObjectData>())
    {
        Shift(data->Start, startX, startY);
        Shift(data->End, endX, endY);
        Shift(data->Control1, c1x, c1y);
        Shift(data->Control2, c2x, c2y);
    }
}

} // namespace

bool EditObjectList::OffsetArrowBezierPoints(uint32_t id, int32_t startX, int32_t startY, int32_t endX,
                                             int32_t endY, int32_t control1X, int32_t control1Y,
                                             int32_t control2X, int32_t control2Y)
{
    EditObject* object = FindTyped(id, kObjectArrowBezier);
    if (!object)
        return false;
    OffsetBezier(object, startX, startY, endX, endY, control1X, control1Y, control2X, control2Y);
    return true;
}

bool EditObjectList::OffsetLineBezierPoints(uint32_t id, int32_t startX, int32_t startY, int32_t endX,
                                            int32_t endY, int32_t control1X, int32_t control1Y,
                                            int32_t control2X, int32_t control2Y)
{
    EditObject* object = FindTyped(id, kObjectLineBezier);
    if (!object)
        return false;
    OffsetBezier(object, startX, startY, endX, endY, control1X, control1Y, control2X, control2Y);
    return true;
}

bool EditObjectList::OffsetHintPointer(uint32_t id, int32_t tipX, int32_t tipY, int32_t baseX, int32_t baseY)
{
    EditObject* object = FindTyped(id, kObjectHint);
    if (!object)
        return false;
    if (auto* data = object->PayloadAs<HintObjectData>())
    {
        Shift(data->PointerTip, tipX, tipY);
        Shift(data->PointerBase, baseX, baseY);
    }
    return true;
}

// Adds one delta to each of the eight corner values and stores the mode in the payload. The
// object's own WarpMode and WarpCorners are left alone.
bool EditObjectList::OffsetBitmapWarp(uint32_t id, const int32_t (&deltas)[8], BYTE mode)
{
    EditObject* object = FindTyped(id, kObjectBitmap);
    if (!object)
        return false;
    if (auto* data = object->PayloadAs<BitmapObjectData>())
    {
        // Sums wrap at 16 bits and only the low half of each delta counts. A corner of 100 with a
        // delta of -30 becomes 100 + 65506 = 65606, which is stored as 70; 32767 plus 1 becomes
        // -32768.
        for (int i = 0; i < 8; ++i)
            data->Corners[i] = static_cast<int16_t>(static_cast<uint16_t>(data->Corners[i]) +
                                                    static_cast<uint16_t>(deltas[i]));
        data->nWarpMode = mode;
    }
    return true;
}

bool EditObjectList::SetObjectText(uint32_t id, const WCHAR* text)
{
    EditObject* object = FindTyped(id, kObjectText);
    if (!object)
        return false;
    // A null text is accepted and changes nothing, and the result is still true. Unlike callouts
    // and hints, the text does not go through CopyFixedText and so is not cut to kFixedTextUnits.
    if (text && object->Payload)
        object->PayloadAs<TextObjectData>()->Text = text;
    return true;
}

bool EditObjectList::SetCalloutText(uint32_t id, const WCHAR* text)
{
    EditObject* object = FindTyped(id, kObjectCallout);
    if (!object)
        return false;
    if (text && object->Payload)
        CopyFixedText(object->PayloadAs<CalloutObjectData>()->Text, text);
    return true;
}

bool EditObjectList::SetHintText(uint32_t id, const WCHAR* text)
{
    EditObject* object = FindTyped(id, kObjectHint);
    if (!object)
        return false;
    if (text && object->Payload)
        CopyFixedText(object->PayloadAs<HintObjectData>()->Text, text);
    return true;
}

// The header values are always overwritten. The payload is updated only if the object has one and
// data is given, and a false result means that no bitmap has this identifier.
bool EditObjectList::SetBitmapProperties(uint32_t id, BYTE shadow, uint32_t shadowColor, BYTE alpha,
                                         float rotation, const BitmapObjectData* data)
{
    EditObject* object = FindTyped(id, kObjectBitmap);
    if (!object)
        return false;
    object->Shadow = shadow;
    object->ShadowColor = shadowColor;
    object->Alpha = alpha;
    object->Rotation = rotation;
    if (auto* own = object->PayloadAs<BitmapObjectData>(); own && data)
    {
        own->nSaturation = data->nSaturation;
        own->nContrast = data->nContrast;
        own->nBrightness = data->nBrightness;
        own->nWarpMode = data->nWarpMode;
        // Corners that are all zero mean "keep the present ones". A single nonzero value is enough
        // to copy the whole set, zeros included, so this call cannot set every corner to zero.
        if (std::any_of(std::begin(data->Corners), std::end(data->Corners), [](int16_t c) { return c != 0; }))
            std::copy(std::begin(data->Corners), std::end(data->Corners), own->Corners);
        // Without this test CopyPicture would erase the present picture whenever data brings none.
        if (data->Picture.valid)
            CopyPicture(own->Picture, data->Picture);
    }
    return true;
}

// Up means towards the end of the list. The result is false if there is no current object or it is
// already last. Only pointers are swapped, so CurrentId still names the same object.
bool EditObjectList::MoveCurrentObjectUp()
{
    if (!GetCurrentObject())
        return false;
    for (size_t i = 0; i < m_objects.size(); ++i)
        if (m_objects[i]->Id == static_cast<uint32_t>(CurrentId))
        {
            if (i + 1 >= m_objects.size())
                return false;
            std::swap(m_objects[i], m_objects[i + 1]);
            return true;
        }
    return false;
}

bool EditObjectList::MoveCurrentObjectDown()
{
    if (!GetCurrentObject())
        return false;
    for (size_t i = 0; i < m_objects.size(); ++i)
        if (m_objects[i]->Id == static_cast<uint32_t>(CurrentId))
        {
            if (i == 0)
                return false;
            std::swap(m_objects[i], m_objects[i - 1]);
            return true;
        }
    return false;
}

bool EditObjectList::MoveCurrentToBottom(uint32_t id)
{
    if (!GetCurrentObject())
        return false;
    // Swapping neighbours keeps the others in order: moving C in A, B, C, D gives A, C, B, D and
    // then C, A, B, D. For an unknown identifier IndexOf returns the list size, so the loop does
    // not run.
    for (size_t i = IndexOf(id); i > 0 && i < m_objects.size(); --i)
        std::swap(m_objects[i], m_objects[i - 1]);
    return true;
}

// Deletes the object and, if it was current, selects the one before it. With identifiers 5, 8, 9
// and 8 current, removing 8 selects 5. Removing a current first object selects Head.Id.
bool EditObjectList::RemoveObject(uint32_t id)
{
    const bool wasCurrent = static_cast<uint32_t>(CurrentId) == id;
    uint32_t previous = 0;
    if (!DeleteObject(id, &previous))
        return false;
    if (wasCurrent)
        CurrentId = static_cast<int32_t>(previous);
    return true;
}

// A miss is reported as the list size, so callers must compare the result with the size before
// using it as an index.
size_t EditObjectList::IndexOf(uint32_t id) const
{
    for (size_t i = 0; i < m_objects.size(); ++i)
        if (m_objects[i]->Id == id)
            return i;
    return m_objects.size();
}

// Leaves CurrentId untouched; RemoveObject is the variant that keeps the selection in step.
// previousId may be null and is not written if the object is not found.
bool EditObjectList::DeleteObject(uint32_t id, uint32_t* previousId)
{
    const size_t at = IndexOf(id);
    if (at == m_objects.size())
        return false;
    // Read before the erase, since afterwards the index no longer refers to the same object.
    if (previousId)
        *previousId = at == 0 ? Head.Id : m_objects[at - 1]->Id;
    m_objects[at]->Reset();
    m_objects.erase(m_objects.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

// Takes positions, not identifiers. Two equal valid positions succeed and change nothing.
bool EditObjectList::SwapObjects(size_t first, size_t second)
{
    if (first >= m_objects.size() || second >= m_objects.size())
        return false;
    std::swap(m_objects[first], m_objects[second]);
    return true;
}

// Scales every rectangle to the screen, collects those under the point and prefers nested ones.
// box and id are written only on a hit; id may be null, but a null box or point returns false.
bool EditObjectList::HitTest(RECT* box, uint32_t* id, const POINT* point, int xOffset, int yOffset,
                             float zoom) const
{
    if (!point || m_objects.empty() || !box)
        return false;
    struct Candidate
    {
        RECT screen;
        uint32_t id;
    };
    std::vector<Candidate> candidates;
    for (const auto& object : m_objects)
    {
        const RECT& r = object->Rect;
        RECT s;
        s.left =
            static_cast<LONG>(std::trunc(static_cast<float>(r.left) * zoom + static_cast<float>(xOffset)));
        s.top = static_cast<LONG>(std::trunc(static_cast<float>(r.top) * zoom + static_cast<float>(yOffset)));
        // The difference is taken in 64 bits because the edges of an extreme rectangle may lie
        // further apart than 32 bits can hold. Scaling the size apart from the offset keeps it the
        // same wherever the view is scrolled.
        const LONG width =
            static_cast<LONG>(std::trunc(static_cast<float>(int64_t(r.right) - r.left) * zoom));
        const LONG height =
            static_cast<LONG>(std::trunc(static_cast<float>(int64_t(r.bottom) - r.top) * zoom));
        // A size that truncates to zero is widened to 5 so that flat lines and tiny objects can
        // still be hit. With left 10, right 30, zoom 1.5 and offset 4, the screen span is 19 to
        // 49: 19 hits, 49 does not.
        s.right = s.left + (width == 0 ? 5 : width);
        s.bottom = s.top + (height == 0 ? 5 : height);
        if (point->x >= s.left && point->x < s.right && point->y >= s.top && point->y < s.bottom &&
            !object->Locked && !object->Hidden)
            candidates.push_back({s, object->Id});
    }
    if (candidates.empty())
        return false;
    // Strict on all four sides, so rectangles that share even one edge do not count as nested.
    auto inside = [](const RECT& a, const RECT& b)
    { return a.left > b.left && a.top > b.top && a.right < b.right && a.bottom < b.bottom; };
    // One pass from the back moves a candidate forward past each neighbour that encloses it. For A
    // containing B containing C, the order A, B, C becomes A, C, B and then C, A, B, so C is hit.
    // Without nesting the earliest object in the list wins. A single candidate skips the loop.
    for (size_t i = candidates.size() - 1; i >= 1;)
    {
        if (inside(candidates[i].screen, candidates[i - 1].screen))
        {
            std::swap(candidates[i], candidates[i - 1]);
            if (i > 1)
                --i;
            else
                break;
        }
        else
            --i;
    }
    *box = candidates.front().screen;
    if (id)
        *id = candidates.front().id;
    return true;
}
