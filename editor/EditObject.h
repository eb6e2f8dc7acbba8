#pragma once
// The drawing objects of a layered document and the ordered list that holds them. The list order
// is the drawing order: the first object is drawn first (lowest), the last one on top.
#include "image/NImage.h"
#include "platform/gdi/GdiTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NPainter;

enum EditObjectType : uint32_t
{
    kObjectNone = 0,
    kObjectOldText = 1, // read from old documents only
    kObjectRectangle = 2,
    kObjectEllipse = 3,
    kObjectLine = 4,
    kObjectOldBitmap = 5, // read from old documents only
    kObjectPencil = 6,
    kObjectHint = 7,
    kObjectArrow = 8,
    kObjectCallout = 9,
    kObjectOldStyledBitmap = 10, // read from old documents only
    kObjectText = 11,
    kObjectArrowBezier = 12,
    kObjectLineBezier = 13,
    kObjectPolyLine = 14,
    kObjectBitmap = 15,
};

constexpr int kFixedTextUnits = 8192;
constexpr int32_t kNoCurrentObject = 12345;

struct ObjectPoint
{
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const ObjectPoint&) const = default;
};

// Every payload record derives from this so that an object can own and copy any of them.
struct ObjectPayload
{
    virtual ~ObjectPayload() = default;
};

struct RectangleObjectData : ObjectPayload
{
    uint32_t clrBorder = 0;
    uint32_t clrFill = 0;
    BYTE bFill = 0;
    int32_t nBorderWeight = 0;
    int32_t nBorderStyle = 0;
    int32_t nCorner = 0;
};

struct EllipseObjectData : ObjectPayload
{
    uint32_t clrBorder = 0;
    uint32_t clrFill = 0;
    BYTE bFill = 0;
    int32_t nBorderWeight = 0;
    int32_t nBorderStyle = 0;
};

struct PencilObjectData : ObjectPayload
{
    uint32_t clrBorder = 0;
    int32_t LineWeight = 0;
    int32_t LineStyle = 0;
    int32_t nCount = 0;
    std::vector<ObjectPoint> Points;
    void Release()
    {
        Points.clear();
        Points.shrink_to_fit();
    }
};

struct BezierObjectData : ObjectPayload
{
    int16_t LineWeight = 0;
    int16_t LineStyle = 0;
    int16_t ColorStyle = 0;
    int16_t ArrowStyle = 0;
    uint32_t clrFill = 0;
    uint32_t clrFillGradient = 0;
    uint32_t clrOutline = 0;
    ObjectPoint Start, Control1, Control2, End;
    int32_t Reserved[2] = {};
};

struct PolyLineObjectData : ObjectPayload
{
    int16_t LineWeight = 0;
    int16_t LineStyle = 0;
    int16_t ColorStyle = 0;
    int16_t Reserved16 = 0;
    uint32_t clrFill = 0;
    uint32_t clrFillGradient = 0;
    uint32_t clrOutline = 0;
    BYTE bHideNodes = 0;
    BYTE ReservedBytes[3] = {};
    int32_t Reserved32 = 0;
    std::vector<ObjectPoint> Points;
    NImage NodePicture;
    void Release()
    {
        NodePicture.Destroy();
        Points.clear();
        Points.shrink_to_fit();
    }
};

struct HintObjectData : ObjectPayload
{
    WCHAR Text[kFixedTextUnits] = {};
    uint32_t clrText = 0;
    int32_t nSize = 0;
    LOGFONTW hLogFont = {};
    int32_t nAlignment = 0;
    uint32_t clrBorder = 0;
    uint32_t clrFill = 0;
    BYTE bFill = 0;
    int32_t nCorner = 0;
    int32_t nLineStyle = 0;
    int32_t nLineWeight = 0;
    ObjectPoint PointerTip;
    ObjectPoint PointerBase;
};

struct CalloutObjectData : ObjectPayload
{
    WCHAR Text[kFixedTextUnits] = {};
    uint32_t clrText = 0;
    int32_t nSize = 0;
    LOGFONTW hLogFont = {};
    int32_t nAlignment = 0;
    int32_t nDirection = 0;
    int32_t Reserved = 0;
    NImage Picture;
    void Release() { Picture.Destroy(); }
};

struct TextObjectData : ObjectPayload
{
    std::u16string Text;
    int32_t nFontSize = 10;
    LOGFONTW hLogFont = {};
    BYTE nAlignment = 0;
    BYTE nAlignmentV = 0;
    uint32_t clrText = 0;
    BYTE bGradientFill = 0;
    uint32_t clrTextGradient = 0;
    BYTE nTextEffect = 0;
    uint32_t clrOutline1 = 0;
    uint32_t clrOutline2 = 0;
    BYTE nSizeOutline1 = 5;
    BYTE nSizeOutline2 = 5;
    BYTE bReflectionEffect = 0;
    int32_t Reserved[2] = {};
};

struct BitmapObjectData : ObjectPayload
{
    int8_t nSaturation = 0;
    int8_t nContrast = 0;
    int16_t nBrightness = 0;
    BYTE nWarpMode = 0;
    int16_t Corners[8] = {};
    int32_t Reserved[4] = {};
    NImage Picture;
    void Release() { Picture.Destroy(); }
};

struct LineObjectData : ObjectPayload
{
    uint32_t clrLine = 0;
    int32_t nWeight = 0;
    int32_t nStyle = 0;
    ObjectPoint Start, End;
};

struct ArrowObjectData : LineObjectData
{
    int32_t nArrowStyle = 0;
};

// Copies a UTF-16 text into a fixed buffer: at most kFixedTextUnits - 1 units, always terminated.
void CopyFixedText(WCHAR (&target)[kFixedTextUnits], const WCHAR* source, size_t maxUnits = SIZE_MAX);

class EditObject
{
public:
    EditObject() = default;
    ~EditObject() = default;
    EditObject(const EditObject&) = delete;
    EditObject& operator=(const EditObject&) = delete;

    // The typed constructors copy the payload (which may be null) by the copy rules of each type.
    static std::unique_ptr<EditObject> CreateBitmap(uint32_t type, uint32_t id, const RECT& rect, BYTE shadow,
                                                    uint32_t shadowColor, BYTE alpha, float rotation,
                                                    const BitmapObjectData* source);
    static std::unique_ptr<EditObject> CreateCallout(uint32_t type, uint32_t id, const RECT& rect,
                                                     BYTE shadow, uint32_t shadowColor, BYTE alpha,
                                                     float rotation, const CalloutObjectData* source);
    static std::unique_ptr<EditObject> CreateText(uint32_t type, uint32_t id, const RECT& rect, BYTE shadow,
                                                  uint32_t shadowColor, BYTE alpha, float rotation,
                                                  const TextObjectData* source);
    static std::unique_ptr<EditObject> CreateHint(uint32_t type, uint32_t id, const RECT& rect, BYTE shadow,
                                                  uint32_t shadowColor, BYTE alpha,
                                                  const HintObjectData* source);
    static std::unique_ptr<EditObject> CreatePolyLine(uint32_t type, uint32_t id, const RECT& rect,
                                                      BYTE shadow, uint32_t shadowColor, BYTE alpha,
                                                      const PolyLineObjectData* source);

    // Releases the payload and the planes; the header returns to its defaults with Id 0 and
    // WarpMode 255.
    void Reset();

    template <typename T> T* PayloadAs() const { return static_cast<T*>(Payload.get()); }

    uint32_t Type = kObjectNone;
    uint32_t Id = 1;
    RECT Rect = {};
    BYTE Shadow = 0;
    uint32_t ShadowColor = 0;
    BYTE Alpha = 255;
    float Rotation = 0;
    BYTE Locked = 0;
    BYTE Hidden = 0;
    char Tag[6] = {};
    int32_t Reserved1 = 0;
    int32_t Reserved2 = 0;
    std::unique_ptr<ObjectPayload> Payload;

    // Caches of the renderers.
    NImage ShadowPlane;
    NImage ScaledPlane;
    int32_t ScaledWidth = 0;
    int32_t ScaledHeight = 0;
    NImage RotatedShadowPlane;
    NImage RotatedPlane;
    float CachedRotation = 0;
    NImage OriginalPicture;
    int16_t WarpCorners[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    BYTE WarpMode = 0;
};

// What every renderer of one object is handed by EditObjectList::Draw. The point-based types map their
// own points with the offsets (or take them raw for image output).
struct ObjectRenderContext
{
    NPainter& painter;
    HDC dc = nullptr;
    float zoom = 1.0f;
    float previousZoom = 1.0f;
    int shadowOffset = 0;
    int shadowBlur = 0;
    int offsetX = 0;
    int offsetY = 0;
    bool toImage = false;
};

// Picture to window on one axis: offset + trunc(c * zoom), raised to the next multiple of trunc(zoom) when
// the offset is negative and the zoom at least 1, so that zoomed pixels stay on the same grid as the
// picture's.
int MapViewCoordinate(int coordinate, int offset, float zoom);
// The same without the raising.
int MapViewCoordinatePlain(int coordinate, int offset, float zoom);

// The objects of one document. Stored as a vector of owned objects: its order is the chain order,
// and a chain built this way can have no cycle.
class EditObjectList
{
public:
    EditObjectList() = default;
    ~EditObjectList() { Clear(); }
    EditObjectList(const EditObjectList&) = delete;
    EditObjectList& operator=(const EditObjectList&) = delete;

    void Clear();

    bool AddCopy(const EditObject* source);
    bool AddRectangle(EditObject& header, const RectangleObjectData* data);
    bool AddEllipse(EditObject& header, const EllipseObjectData* data);
    bool AddLine(EditObject& header, const LineObjectData* data);
    bool AddPencil(EditObject& header, const PencilObjectData* data);
    bool AddHint(EditObject& header, const HintObjectData* data);
    bool AddArrow(EditObject& header, const ArrowObjectData* data);
    bool AddCallout(EditObject& header, const CalloutObjectData* data);
    bool AddText(EditObject& header, const TextObjectData* data);
    bool AddArrowBezier(EditObject& header, const BezierObjectData* data);
    bool AddLineBezier(EditObject& header, const BezierObjectData* data);
    bool AddPolyLine(EditObject& header, const PolyLineObjectData* data);
    bool AddBitmap(EditObject& header, const BitmapObjectData* data);

    EditObject* GetObject(uint32_t id) const;
    EditObject* GetCurrentObject() const;

    bool OffsetObject(uint32_t id, int32_t dx, int32_t dy, int32_t dx2, int32_t dy2);
    bool OffsetPencilPoints(uint32_t id, int32_t dx, int32_t dy);
    bool OffsetPolyLinePoints(uint32_t id, int32_t dx, int32_t dy);
    bool OffsetArrowBezierPoints(uint32_t id, int32_t startX, int32_t startY, int32_t endX, int32_t endY,
                                 int32_t control1X, int32_t control1Y, int32_t control2X, int32_t control2Y);
    bool OffsetLineBezierPoints(uint32_t id, int32_t startX, int32_t startY, int32_t endX, int32_t endY,
                                int32_t control1X, int32_t control1Y, int32_t control2X, int32_t control2Y);
    bool OffsetHintPointer(uint32_t id, int32_t tipX, int32_t tipY, int32_t baseX, int32_t baseY);
    bool OffsetBitmapWarp(uint32_t id, const int32_t (&deltas)[8], BYTE mode);

    bool SetObjectText(uint32_t id, const WCHAR* text);
    bool SetCalloutText(uint32_t id, const WCHAR* text);
    bool SetHintText(uint32_t id, const WCHAR* text);
    bool SetBitmapProperties(uint32_t id, BYTE shadow, uint32_t shadowColor, BYTE alpha, float rotation,
                             const BitmapObjectData* data);

    bool MoveCurrentObjectUp();
    bool MoveCurrentObjectDown();
    // The current object (id names it) to the first place of the drawing order, the lowest. When
    // the current id names no object the list stays as it is and the miss goes to the log.
    bool MoveCurrentToBottom(uint32_t id);
    // Unlinks and frees the object with that id; when it was the current one, the object before it
    // becomes current. False when there is none of that id.
    bool RemoveObject(uint32_t id);
    // The position of the object in the drawing order; Count() when there is none of that id.
    size_t IndexOf(uint32_t id) const;
    // Unlinks and frees the object; previousId then names the object that stood before it (the
    // head's Id when it was the first). False when there is none of that id.
    bool DeleteObject(uint32_t id, uint32_t* previousId);
    // Exchanges two places of the drawing order; false for a place outside the list.
    bool SwapObjects(size_t first, size_t second);

    bool HitTest(RECT* box, uint32_t* id, const POINT* point, int xOffset, int yOffset, float zoom) const;

    // Paints the objects in list order onto the DC: image output (toImage) at raw picture coordinates
    // clipped to width x height, else the view at the offsets and zoom with the current object's
    // decorations and the frame of the object under the mouse. False for an empty list.
    bool Draw(HDC dc, bool toImage, int width, int height, HWND window, int offsetX, int offsetY, float zoom,
              bool drawFocus, int shadowOffset, int shadowBlur, bool polyLineRubberBand, bool cornerMode);
    // The object alone in a new picture of its box plus the margin (32-bit transparent or 24-bit on
    // white); the object keeps its place.
    bool RenderObjectToImage(EditObject* object, NImage& target, int margin, int shadowOffset, int shadowSoftness,
                             bool alpha);
    // The zoom of the last Draw that drew, whatever list: the renderers rebuild shadows when it changes.
    static float PreviousZoom();
    static void SetPreviousZoom(float zoom);

    // One renderer per type (EditObjectRenderers.cpp); false without object or payload.
    static bool DrawRectangleObject(const ObjectRenderContext& c, const RECT& r, EditObject* object);
    static bool DrawEllipseObject(const ObjectRenderContext& c, const RECT& r, EditObject* object);
    static bool DrawLineObject(const ObjectRenderContext& c, const RECT& r, EditObject* object);
    static bool DrawPencilObject(const ObjectRenderContext& c, const RECT& r, EditObject* object);
    static bool DrawHintObject(const ObjectRenderContext& c, const RECT& r, EditObject* object);
    static bool DrawArrowObject(const ObjectRenderContext& c, const RECT& r, EditObject* object);
    static bool DrawCalloutObject(const ObjectRenderContext& c, const RECT& r, EditObject* object);
    static bool DrawTextObject(const ObjectRenderContext& c, const RECT& r, EditObject* object);
    static bool DrawArrowBezierObject(const ObjectRenderContext& c, const RECT& r, EditObject* object);
    static bool DrawLineBezierObject(const ObjectRenderContext& c, const RECT& r, EditObject* object);
    static bool DrawPolyLineObject(const ObjectRenderContext& c, const RECT& r, EditObject* object);
    static bool DrawBitmapObject(const ObjectRenderContext& c, const RECT& r, EditObject* object);
    // Blends the object's shadow plane at the shadow area, or its turned copy centred on the object.
    static void ComposeShadow(HDC dc, EditObject* object, const RECT& objectRect, const RECT& shadowArea,
                              bool keepRotation);

    // Drawing order, first (lowest) to last.
    size_t Count() const { return m_objects.size(); }
    EditObject* At(size_t index) const { return m_objects[index].get(); }

    // One more than the objects added since the list was made or last cleared.
    int32_t Counter = 1;
    int32_t CurrentId = kNoCurrentObject;
    // The chain's head record, in a new object's state (reset by Clear); never drawn or written.
    // The chain itself is m_objects.
    EditObject Head;

private:
    uint32_t ClaimId(EditObject& header);
    bool Append(std::unique_ptr<EditObject> object);
    EditObject* FindTyped(uint32_t id, uint32_t type) const;

    std::vector<std::unique_ptr<EditObject>> m_objects;
};
