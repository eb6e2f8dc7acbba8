// The renderers of each object kind drawn into small pictures, and the rules by which their image
// caches are rebuilt or kept.
#include "editor/tests/ObjectDrawSupport.h"

#include <functional>
#include <string>

using namespace drawtest;

namespace
{
constexpr COLORREF kRed = RGB(255, 0, 0);

// Builds one object of the given kind in the same 60 by 40 box, whose centre is 50, 40. The line
// kinds run level through y 40 and the others fill the box, so one probe point serves nearly all
// of them. An unknown type gives null.
std::unique_ptr<EditObject> Make(uint32_t type)
{
    const RECT box{20, 20, 80, 60};
    switch (type)
    {
    case kObjectRectangle:
        return MakeRectangle(box, kRed, 4, true, kRed);
    case kObjectEllipse:
    {
        auto d = std::make_unique<EllipseObjectData>();
        d->clrBorder = d->clrFill = kRed;
        d->bFill = 1;
        d->nBorderWeight = 3;
        return MakeObject(type, box, std::move(d));
    }
    case kObjectLine:
    case kObjectArrow:
    {
        // An arrow's data extends a line's data, so both kinds share the assignments below while
        // the arrow still gets an object of its own type.
        std::unique_ptr<LineObjectData> d =
            type == kObjectArrow ? std::make_unique<ArrowObjectData>() : std::make_unique<LineObjectData>();
        d->clrLine = kRed;
        d->nWeight = 5;
        d->Start = {20, 40};
        d->End = {80, 40};
        return MakeObject(type, box, std::move(d));
    }
    case kObjectPencil:
    {
        auto d = std::make_unique<PencilObjectData>();
        d->clrBorder = kRed;
        d->LineWeight = 5;
        d->Points = {{20, 40}, {50, 40}, {80, 40}};
        return MakeObject(type, box, std::move(d));
    }
    case kObjectArrowBezier:
    case kObjectLineBezier:
    {
        auto d = std::make_unique<BezierObjectData>();
        // Both gradient colours are red, so the probe finds red wherever it falls along the
        // stroke.
        d->clrFill = d->clrFillGradient = kRed;
        d->LineWeight = 5;
        d->Start = {20, 40};
        // The controls lie on the line between the ends, which makes the curve straight and keeps
        // it on y 40.
        d->Control1 = {40, 40};
        d->Control2 = {60, 40};
        d->End = {80, 40};
        return MakeObject(type, box, std::move(d));
    }
    case kObjectPolyLine:
    {
        auto d = std::make_unique<PolyLineObjectData>();
        d->clrFill = d->clrFillGradient = kRed;
        d->LineWeight = 5;
        d->Points = {{20, 40}, {50, 40}, {80, 40}};
        return MakeObject(type, box, std::move(d));
    }
    case kObjectText:
    {
        auto d = std::make_unique<TextObjectData>();
        d->Text = u"HHHH";
        d->nFontSize = 30;
        d->clrText = kRed;
        SetFace(d->hLogFont, u"Arial");
        return MakeObject(type, box, std::move(d));
    }
    case kObjectCallout:
    {
        auto d = std::make_unique<CalloutObjectData>();
        FillPicture(d->Picture, 20, 20, 32, kRed);
        // Comes after the fill, because it multiplies the colours already in the picture.
        d->Picture.PremultiplyAlpha();
        return MakeObject(type, box, std::move(d));
    }
    case kObjectHint:
    {
        auto d = std::make_unique<HintObjectData>();
        d->bFill = 1;
        d->clrFill = d->clrBorder = kRed;
        d->nLineWeight = 2;
        d->PointerBase = {20, 20};
        // The tip lies outside the box to the upper left, away from the probe at the centre and
        // from the points expected to stay empty.
        d->PointerTip = {10, 10};
        return MakeObject(type, box, std::move(d));
    }
    case kObjectBitmap:
    {
        auto d = std::make_unique<BitmapObjectData>();
        FillPicture(d->Picture, 60, 40, 24, kRed);
        return MakeObject(type, box, std::move(d));
    }
    default:
        return nullptr;
    }
}

using Renderer = bool (*)(const ObjectRenderContext&, const RECT&, EditObject*);

// One row for each renderer under test. A negative x in the point means that no single pixel is
// sure to be covered, as with the glyphs of a text, and the test counts inked pixels instead.
struct Kind
{
    uint32_t type;
    Renderer renderer;
    POINT inked; // a point the drawing covers
};

// A kind added to Make needs a row here as well, or the tests that loop over this table pass it
// by. The polyline is probed at x 35, halfway along its first segment, rather than at its middle
// vertex.
const Kind kKinds[] = {
    {kObjectRectangle, &EditObjectList::DrawRectangleObject, {50, 40}},
    {kObjectEllipse, &EditObjectList::DrawEllipseObject, {50, 40}},
    {kObjectLine, &EditObjectList::DrawLineObject, {50, 40}},
    {kObjectArrow, &EditObjectList::DrawArrowObject, {50, 40}},
    {kObjectPencil, &EditObjectList::DrawPencilObject, {50, 40}},
    {kObjectLineBezier, &EditObjectList::DrawLineBezierObject, {50, 40}},
    {kObjectArrowBezier, &EditObjectList::DrawArrowBezierObject, {50, 40}},
    {kObjectPolyLine, &EditObjectList::DrawPolyLineObject, {35, 40}},
    {kObjectText, &EditObjectList::DrawTextObject, {-1, -1}},
    {kObjectCallout, &EditObjectList::DrawCalloutObject, {50, 40}},
    {kObjectHint, &EditObjectList::DrawHintObject, {50, 40}},
    {kObjectBitmap, &EditObjectList::DrawBitmapObject, {50, 40}},
};

class Renderers : public PainterTest
{
};

TEST_F(Renderers, EachKindDrawsInRedWhereItLiesAndNothingFarAway)
{
    for (const Kind& kind : kKinds)
    {
        // A new canvas for each kind, so that ink from one cannot satisfy or spoil the checks of
        // the next.
        Canvas canvas;
        auto o = Make(kind.type);
        ASSERT_TRUE(o) << kind.type;
        EXPECT_TRUE(kind.renderer(canvas.Context(), o->Rect, o.get())) << kind.type;
        if (kind.inked.x >= 0)
        {
            const COLORREF c = ColorAt(canvas.image, kind.inked.x, kind.inked.y);
            // Limits rather than exact red leave room for blended pixels.
            EXPECT_GT(GetRValue(c), 200) << "type " << kind.type;
            EXPECT_LT(GetGValue(c), 40) << "type " << kind.type;
        }
        else
            EXPECT_GT(InkCount(canvas.image), 50) << "type " << kind.type;
        // A Callout's picture reaches 50 pixels beyond its frame.
        if (kind.type == kObjectCallout)
            continue;
        // Both points lie 25 pixels below the box, one 30 to its right and one 18 to its left.
        EXPECT_FALSE(Inked(canvas.image, 110, 85)) << "type " << kind.type;
        EXPECT_FALSE(Inked(canvas.image, 2, 85)) << "type " << kind.type;
    }
}

TEST_F(Renderers, AnObjectWithoutPayloadIsRefused)
{
    for (const Kind& kind : kKinds)
    {
        Canvas canvas;
        auto o = MakeObject(kind.type, RECT{10, 10, 50, 50}, nullptr);
        EXPECT_FALSE(kind.renderer(canvas.Context(), o->Rect, o.get())) << kind.type;
        EXPECT_FALSE(kind.renderer(canvas.Context(), o->Rect, nullptr)) << kind.type;
        // Checked after both refusals, so neither the missing payload nor the missing object left
        // a mark.
        EXPECT_EQ(InkCount(canvas.image), 0) << kind.type;
    }
}

TEST_F(Renderers, AShadowNeedsAnObjectWiderAndHigherThanTenPixels)
{
    struct Case
    {
        int side;
        bool shadow;
    };
    // The limit is exclusive: side 10 gets no shadow plane and side 11 does. Drawing succeeds
    // either way. The boxes are square, so width and height cross the limit together.
    for (const Case& c : {Case{10, false}, Case{11, true}, Case{30, true}})
    {
        Canvas canvas;
        auto o = MakeRectangle(RECT{20, 20, 20 + c.side, 20 + c.side}, kRed, 2);
        o->Shadow = 1;
        EXPECT_TRUE(EditObjectList::DrawRectangleObject(canvas.Context(), o->Rect, o.get()));
        EXPECT_EQ(o->ShadowPlane.valid != 0, c.shadow) << c.side;
    }
}

// The shadow plane's alpha at a point of the picture (the plane lies at the shadow area).
int ShadowAlphaAt(const EditObject& o, const RECT& area, int x, int y)
{
    // The plane has its own origin, so the area's corner is subtracted first. Outside the plane
    // the result is -1, which fails a check for 0 as well as one for a minimum, so a misplaced
    // probe cannot pass as a clear pixel.
    const BYTE* p = At(o.ShadowPlane, x - area.left, y - area.top);
    return p ? p[3] : -1;
}

TEST_F(Renderers, AFilledRectangleCastsTheShadowOfItsBorderOnly)
{
    Canvas canvas(200, 200);
    auto o = MakeRectangle(RECT{40, 40, 160, 160}, kRed, 4, true, RGB(0, 255, 0));
    o->Shadow = 1;
    const ObjectRenderContext c = canvas.Context(1.0f, 1.0f, 3, 2);
    ASSERT_TRUE(EditObjectList::DrawRectangleObject(c, o->Rect, o.get()));
    ASSERT_TRUE(o->ShadowPlane.valid);
    // Must match the area the renderer chooses, since the probes below are measured from its
    // corner. Here it runs from 28 to 172, which makes the plane 144 wide.
    const RECT area{40 - 4 - 8, 40 - 4 - 8, 160 + 4 + 8, 160 + 4 + 8};
    EXPECT_EQ(o->ShadowPlane.width, area.right - area.left);
    EXPECT_EQ(ShadowAlphaAt(*o, area, 100, 100), 0);       // under the fill
    // The border's left edge at x 40, shifted by the offset of 3, gives 43.
    EXPECT_GT(ShadowAlphaAt(*o, area, 43, 100), 100);      // the border moved by the offset
    // The fill stays green in the middle: the shadow went between the fill and the border.
    EXPECT_EQ(ColorAt(canvas.image, 100, 100), RGB(0, 255, 0));
}

TEST_F(Renderers, APencilWithOnePointDrawsNothingAndSucceeds)
{
    Canvas canvas;
    auto o = Make(kObjectPencil);
    o->PayloadAs<PencilObjectData>()->Points.resize(1);
    o->Shadow = 1;
    // One point makes no stroke, which counts as success rather than refusal; the requested shadow
    // is left out too.
    EXPECT_TRUE(EditObjectList::DrawPencilObject(canvas.Context(), o->Rect, o.get()));
    EXPECT_EQ(InkCount(canvas.image), 0);
    EXPECT_FALSE(o->ShadowPlane.valid);
}

TEST_F(Renderers, AHintFillIsNeverMoreOpaqueThan220)
{
    Canvas canvas;
    auto o = Make(kObjectHint);
    auto* d = o->PayloadAs<HintObjectData>();
    d->clrFill = RGB(255, 255, 255);
    // Without a border, the pixel in the middle shows the fill alone.
    d->nLineWeight = 0;
    o->Alpha = 255;
    ASSERT_TRUE(EditObjectList::DrawHintObject(canvas.Context(), o->Rect, o.get()));
    const COLORREF c = ColorAt(canvas.image, 50, 40);
    // White at an opacity of 220 over the black canvas gives 255 * 220 / 255 = 220, give or take
    // one for rounding.
    EXPECT_NEAR(GetRValue(c), 220, 1);
    EXPECT_NEAR(GetGValue(c), 220, 1);
}

// A pixel written into a plane tells whether the plane was made again since.
void Mark(NImage& plane)
{
    // Stops only this helper, but the failure is recorded, so a missing plane cannot make a later
    // check for a rebuilt one pass unnoticed.
    ASSERT_TRUE(plane.valid);
    BYTE* p = plane.Row(0);
    p[0] = 1;
    p[1] = 2;
    p[2] = 3;
}

// A plane that is no longer valid counts as not marked, the same as one that was made again.
bool Marked(const NImage& plane)
{
    const BYTE* p = plane.valid ? plane.Row(0) : nullptr;
    return p && p[0] == 1 && p[1] == 2 && p[2] == 3;
}

TEST_F(Renderers, AZoomChangeRebuildsEachShadowOnceAndAnUnchangedZoomKeepsIt)
{
    EditObjectList list;
    for (int i = 0; i < 2; ++i)
    {
        EditObject header;
        // Two boxes of 40 by 40, at x 10 and x 70: large enough for a shadow and clear of each
        // other.
        header.Rect = RECT{10 + 60 * i, 10, 50 + 60 * i, 50};
        header.Shadow = 1;
        RectangleObjectData d;
        d.clrBorder = kRed;
        d.nBorderWeight = 2;
        ASSERT_TRUE(list.AddRectangle(header, &d));
    }
    NImage target(300, 200, 24, 0);
    // Only the zoom varies between calls, so a rebuilt plane can be put down to it alone.
    auto draw = [&](float zoom)
    { return list.Draw(target.dc, true, target.width, target.height, nullptr, 0, 0, zoom, false, 3, 2, false, false); };
    // The previous zoom is static and may hold a value left by another test. This first draw
    // settles it and builds both planes before they are marked.
    ASSERT_TRUE(draw(1.0f));
    Mark(list.At(0)->ShadowPlane);
    Mark(list.At(1)->ShadowPlane);
    ASSERT_TRUE(draw(1.0f));
    EXPECT_TRUE(Marked(list.At(0)->ShadowPlane));
    EXPECT_TRUE(Marked(list.At(1)->ShadowPlane));
    ASSERT_TRUE(draw(2.0f));
    EXPECT_FALSE(Marked(list.At(0)->ShadowPlane));
    // The second object matters most here: were the new zoom stored as soon as the first object
    // was drawn, this one would see no change and keep its old shadow.
    EXPECT_FALSE(Marked(list.At(1)->ShadowPlane));
    EXPECT_FLOAT_EQ(EditObjectList::PreviousZoom(), 2.0f);
    Mark(list.At(0)->ShadowPlane);
    Mark(list.At(1)->ShadowPlane);
    ASSERT_TRUE(draw(2.0f));
    EXPECT_TRUE(Marked(list.At(0)->ShadowPlane));
    EXPECT_TRUE(Marked(list.At(1)->ShadowPlane));
}

TEST_F(Renderers, ABitmapShadowFollowsItsSizeNotTheZoom)
{
    Canvas canvas(200, 200);
    auto o = Make(kObjectBitmap);
    o->Shadow = 1;
    ASSERT_TRUE(EditObjectList::DrawBitmapObject(canvas.Context(1.0f, 1.0f), o->Rect, o.get()));
    Mark(o->ShadowPlane);
    // The frame stays the same and only the first value of the context goes from 1 to 2, yet the
    // marked plane survives.
    ASSERT_TRUE(EditObjectList::DrawBitmapObject(canvas.Context(2.0f, 1.0f), o->Rect, o.get()));
    EXPECT_TRUE(Marked(o->ShadowPlane));
    // Twice the box in both directions, 120 by 80 instead of 60 by 40, which does call for a new
    // shadow.
    const RECT wider{20, 20, 140, 100};
    ASSERT_TRUE(EditObjectList::DrawBitmapObject(canvas.Context(), wider, o.get()));
    EXPECT_FALSE(Marked(o->ShadowPlane));
}

TEST_F(Renderers, ABitmapGrownOnePixelPerRepaintKeepsItsScaledPicture)
{
    Canvas canvas(300, 200);
    auto o = Make(kObjectBitmap);
    auto* d = o->PayloadAs<BitmapObjectData>();
    FillPicture(d->Picture, 100, 100, 24, kRed);
    // As large as the picture, 100 by 100, so the widths below count up from 100.
    RECT r{10, 10, 110, 110};
    ASSERT_TRUE(EditObjectList::DrawBitmapObject(canvas.Context(), r, o.get()));
    Mark(o->ScaledPlane);
    for (int i = 0; i < 6; ++i)
    {
        ++r.right;
        ++r.bottom;
        ASSERT_TRUE(EditObjectList::DrawBitmapObject(canvas.Context(), r, o.get()));
        EXPECT_TRUE(Marked(o->ScaledPlane)) << i;
        // The recorded width follows every repaint although the plane is kept, so each step is
        // compared with the one before and differs by one. Were it left at 100, the difference
        // would grow to six and force a rebuild.
        EXPECT_EQ(o->ScaledWidth, 101 + i);
    }
    // The kept picture is stretched to the new size.
    EXPECT_GT(GetRValue(ColorAt(canvas.image, 114, 114)), 200);
    // A jump of three pixels makes it anew.
    r.right += 3;
    r.bottom += 3;
    // The width goes from 106 to 109. A step of two is not tried, so this test places the limit
    // only between one and three.
    ASSERT_TRUE(EditObjectList::DrawBitmapObject(canvas.Context(), r, o.get()));
    EXPECT_FALSE(Marked(o->ScaledPlane));
}

TEST_F(Renderers, ABitmapBackFromWarpModeOneShowsItsUnwarpedPicture)
{
    Canvas canvas(200, 200);
    auto o = Make(kObjectBitmap);
    auto* d = o->PayloadAs<BitmapObjectData>();
    FillPicture(d->Picture, 40, 40, 24, kRed);
    // Four x, y pairs that span 20 by 30, which is the size the warped picture takes.
    const int16_t corners[8] = {0, 0, 20, 0, 20, 30, 0, 30};
    std::copy(corners, corners + 8, d->Corners);
    d->nWarpMode = 1;
    ASSERT_TRUE(EditObjectList::DrawBitmapObject(canvas.Context(), o->Rect, o.get()));
    // The warp replaces the payload's own picture, so the 40 by 40 one has to be kept apart for
    // the way back.
    EXPECT_EQ(d->Picture.width, 20);
    EXPECT_EQ(d->Picture.height, 30);
    EXPECT_EQ(o->WarpMode, 1);
    d->nWarpMode = 0;
    ASSERT_TRUE(EditObjectList::DrawBitmapObject(canvas.Context(), o->Rect, o.get()));
    EXPECT_EQ(d->Picture.width, 40);
    EXPECT_EQ(d->Picture.height, 40);
    EXPECT_EQ(o->WarpMode, 0);
    // The remembered corners are reset too; -1 differs from the 0 that the corners above start
    // with.
    EXPECT_EQ(o->WarpCorners[0], -1);
}

TEST_F(Renderers, APictureWithoutPixelsIsLeftOutAndTheRestStillDraws)
{
    // A Bitmap with a 0 x 0 picture: nothing drawn, no division by its size.
    {
        Canvas canvas;
        auto o = Make(kObjectBitmap);
        o->PayloadAs<BitmapObjectData>()->Picture.Destroy();
        // Asks for a shadow as well, so the path that builds one also meets the empty picture.
        o->Shadow = 1;
        EXPECT_TRUE(EditObjectList::DrawBitmapObject(canvas.Context(), o->Rect, o.get()));
        EXPECT_EQ(InkCount(canvas.image), 0);
    }
    // A Callout whose picture file was missing still shows its text.
    {
        Canvas canvas;
        auto o = Make(kObjectCallout);
        auto* d = o->PayloadAs<CalloutObjectData>();
        d->Picture.Destroy();
        // The cast relies on WCHAR and char16_t both being 16 bits wide, as they are on Windows.
        CopyFixedText(d->Text, reinterpret_cast<const WCHAR*>(u"HHH"));
        d->nSize = 30;
        d->clrText = kRed;
        SetFace(d->hLogFont, u"Verdana");
        o->Shadow = 1;
        EXPECT_TRUE(EditObjectList::DrawCalloutObject(canvas.Context(), o->Rect, o.get()));
        EXPECT_GT(InkCount(canvas.image), 50);
    }
}

TEST_F(Renderers, ATurnedTextTurnsItsShadowAndItsReflectionFollowsBelow)
{
    Canvas canvas(200, 200);
    auto o = Make(kObjectText);
    o->Rect = RECT{40, 40, 160, 100};
    o->Shadow = 1;
    o->ShadowColor = RGB(0, 0, 255);
    o->PayloadAs<TextObjectData>()->bReflectionEffect = 1;
    ASSERT_TRUE(EditObjectList::DrawTextObject(canvas.Context(), o->Rect, o.get()));
    // At rotation 0 the plain shadow plane is used directly and no turned copy is made.
    EXPECT_FALSE(o->RotatedShadowPlane.valid);
    long below = 0;
    // Starts below the frame's bottom edge at 100, where the text itself does not lie, and counts
    // the pixels the reflection leaves there.
    for (int y = 101; y < 140; ++y)
        for (int x = 40; x < 160; ++x)
            below += Inked(canvas.image, x, y);
    EXPECT_GT(below, 20);
    o->Rotation = 30;
    // A clean canvas, while the object keeps the planes cached by the first draw; the turned plane
    // is added to them.
    Canvas turned(200, 200);
    ASSERT_TRUE(EditObjectList::DrawTextObject(turned.Context(), o->Rect, o.get()));
    ASSERT_TRUE(o->RotatedShadowPlane.valid);
    // The turned plane must hold the whole rotated shadow. For the 120 by 60 frame alone, 30
    // degrees needs about 120 * 0.87 + 60 * 0.5 = 134 pixels of width.
    EXPECT_GT(o->RotatedShadowPlane.width, o->ShadowPlane.width);
    EXPECT_FLOAT_EQ(o->CachedRotation, 30.0f);
}

TEST_F(Renderers, AShadowIsShiftedByTheOffset)
{
    Canvas canvas(120, 120);
    auto o = MakeRectangle(RECT{20, 20, 80, 80}, RGB(255, 255, 255), 2);
    o->Shadow = 1;
    o->ShadowColor = RGB(0, 0, 255);
    // The offset is 3 to the right and 1 down. The probes lie 4 pixels outside the frame on each
    // side, beyond the reach of the 2 pixel border, whose white would also count as blue.
    ASSERT_TRUE(EditObjectList::DrawRectangleObject(canvas.Context(1.0f, 1.0f, 3, 1), o->Rect, o.get()));
    // Right of and below the border in the shadow colour, never left of or above it.
    EXPECT_GT(GetBValue(ColorAt(canvas.image, 84, 50)), 30);
    EXPECT_GT(GetBValue(ColorAt(canvas.image, 50, 84)), 30);
    EXPECT_EQ(ColorAt(canvas.image, 16, 50), RGB(0, 0, 0));
    EXPECT_EQ(ColorAt(canvas.image, 50, 16), RGB(0, 0, 0));
}
} // namespace
