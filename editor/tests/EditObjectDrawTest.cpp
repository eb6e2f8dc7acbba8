// Painting a whole list: the view mapping, culling, image output, the current object's decorations in
// the view, and a single object drawn alone.
#include "editor/tests/ObjectDrawSupport.h"

#include <algorithm>
#include <functional>

using namespace drawtest;

namespace
{
constexpr COLORREF kRed = RGB(255, 0, 0);

class ListDraw : public PainterTest
{
};

TEST(ViewMapping, PictureToWindowRaisesNegativeOffsetsToTheZoomGrid)
{
    struct Case
    {
        int c, offset;
        float zoom;
        int expected;
    };
    // A negative offset moves up to a multiple of the zoom before it is added: at zoom 2, -5
    // becomes -4, so 3 maps to 6 - 4 = 2; at zoom 3, -10 becomes -9, so 7 maps to 21 - 9 = 12. A
    // positive offset is added as it is: 10 at 1.5 gives 15 + 7 = 22.
    const Case cases[] = {
        {0, -5, 2.0f, -4}, {0, 0, 2.0f, 0},    {3, -5, 2.0f, 2},  {10, 7, 1.5f, 22},
        {5, -3, 0.5f, -1}, {7, -10, 3.0f, 12}, {-4, -1, 2.0f, -8}, {100, -7, 1.0f, 93},
    };
    for (const Case& k : cases)
        EXPECT_EQ(MapViewCoordinate(k.c, k.offset, k.zoom), k.expected)
            << k.c << " at " << k.offset << " zoom " << k.zoom;
    // The plain mapping leaves the offset off the grid, so the same input gives -5 and not -4.
    EXPECT_EQ(MapViewCoordinatePlain(0, -5, 2.0f), -5);
}

// Appends a rectangle whose fill and border share one colour, so a filled one can be probed at any
// inner pixel. The identifier is read from the last place in the list, where the new object lands.
// EXPECT is used because ASSERT cannot return from a function with a result.
uint32_t AddRectangle(EditObjectList& list, RECT r, COLORREF border, int weight, bool fill, BYTE shadow = 0)
{
    EditObject header;
    header.Rect = r;
    header.Shadow = shadow;
    RectangleObjectData d;
    d.clrBorder = border;
    d.clrFill = border;
    d.bFill = fill;
    d.nBorderWeight = weight;
    EXPECT_TRUE(list.AddRectangle(header, &d));
    return list.At(list.Count() - 1)->Id;
}

// Draws as image output: the target's size is given and no window, the opposite of DrawView
// further down.
bool DrawToImage(EditObjectList& list, NImage& target, int offsetX = 0, int offsetY = 0, float zoom = 1.0f)
{
    return list.Draw(target.dc, true, target.width, target.height, nullptr, offsetX, offsetY, zoom, false, 3, 4,
                     false, false);
}

TEST_F(ListDraw, AnEmptyListDrawsNothingAndKeepsThePreviousZoom)
{
    EditObjectList list;
    NImage target(50, 50, 24, 0);
    // The previous zoom is shared by all lists, not kept in one. Starting from 1.5 and drawing at
    // 3.0 shows whether the call wrote it.
    EditObjectList::SetPreviousZoom(1.5f);
    EXPECT_FALSE(DrawToImage(list, target, 0, 0, 3.0f));
    EXPECT_FLOAT_EQ(EditObjectList::PreviousZoom(), 1.5f);
    EXPECT_EQ(InkCount(target), 0);
}

TEST_F(ListDraw, ImageOutputPutsAnObjectOnItsOwnPixelsWhateverTheView)
{
    struct View
    {
        int ox, oy;
        float zoom;
    };
    // Offset and zoom must not move the object in image output; the zoom is only remembered. With
    // offset 37 and zoom 3 the rectangle still covers 10 to 30 by 20 to 40, and points four pixels
    // outside its corners stay empty.
    for (const View v : {View{0, 0, 1.0f}, View{37, -11, 3.0f}, View{-5, 8, 0.5f}})
    {
        EditObjectList list;
        AddRectangle(list, RECT{10, 20, 30, 40}, kRed, 1, true);
        NImage target(60, 60, 24, 0);
        ASSERT_TRUE(DrawToImage(list, target, v.ox, v.oy, v.zoom));
        EXPECT_EQ(ColorAt(target, 20, 30), kRed) << v.zoom;
        EXPECT_EQ(ColorAt(target, 11, 21), kRed) << v.zoom;
        EXPECT_FALSE(Inked(target, 6, 16)) << v.zoom;
        EXPECT_FALSE(Inked(target, 34, 44)) << v.zoom;
        EXPECT_FLOAT_EQ(EditObjectList::PreviousZoom(), v.zoom);
    }
}

TEST_F(ListDraw, ObjectsOutsideTheTargetAreSkippedButLineLikeOnesAreStillHandedOver)
{
    EditObjectList list;
    EditObject header;
    header.Rect = RECT{-200, 10, -100, 50};
    // With a shadow asked for, ShadowPlane.valid tells whether an object's renderer ran, which the
    // pixels cannot show for objects outside the target.
    header.Shadow = 1;
    TextObjectData text;
    text.Text = u"Away";
    text.nFontSize = 20;
    ASSERT_TRUE(list.AddText(header, &text));
    BezierObjectData curve;
    curve.LineWeight = 2;
    // The curve has the same frame as the text, wholly left of the target, so only the kind of
    // object can explain the different outcome.
    curve.Start = {-200, 10};
    curve.End = {-100, 50};
    curve.Control1 = {-150, 10};
    curve.Control2 = {-150, 50};
    header.Id = 2;
    ASSERT_TRUE(list.AddLineBezier(header, &curve));
    NImage target(100, 100, 24, 0);
    ASSERT_TRUE(DrawToImage(list, target));
    EXPECT_FALSE(list.At(0)->ShadowPlane.valid); // the Text was not rendered
    EXPECT_TRUE(list.At(1)->ShadowPlane.valid);  // the curve's renderer ran
}

// Drawing writes the widened frame into the object itself. A width of 0 at x = 10 becomes 10 to
// 20, and a height of 0 at y = 30 becomes 30 to 40, while the other side keeps its length.
TEST_F(ListDraw, ACollapsedFrameIsWidenedToTenAndKeptSo)
{
    EditObjectList list;
    AddRectangle(list, RECT{10, 10, 10, 40}, kRed, 1, false);
    AddRectangle(list, RECT{50, 30, 70, 30}, kRed, 1, false);
    NImage target(100, 100, 24, 0);
    ASSERT_TRUE(DrawToImage(list, target));
    EXPECT_EQ(list.At(0)->Rect.right, 20);
    EXPECT_EQ(list.At(0)->Rect.bottom, 40);
    EXPECT_EQ(list.At(1)->Rect.bottom, 40);
    EXPECT_EQ(list.At(1)->Rect.right, 70);
}

TEST_F(ListDraw, HiddenObjectsAndObjectsOfNoKindAreSkipped)
{
    EditObjectList list;
    AddRectangle(list, RECT{10, 10, 40, 40}, kRed, 1, true);
    list.At(0)->Hidden = 1;
    NImage target(60, 60, 24, 0);
    // The result is true although nothing is painted; false is for a list without objects.
    ASSERT_TRUE(DrawToImage(list, target));
    EXPECT_EQ(InkCount(target), 0);
    // Shown again, so that only the missing kind can keep it from being drawn.
    list.At(0)->Hidden = 0;
    list.At(0)->Type = kObjectNone;
    ASSERT_TRUE(DrawToImage(list, target));
    EXPECT_EQ(InkCount(target), 0);
}

TEST_F(ListDraw, LaterObjectsLieOverEarlierOnes)
{
    EditObjectList list;
    AddRectangle(list, RECT{10, 10, 40, 40}, kRed, 1, true);
    AddRectangle(list, RECT{20, 20, 50, 50}, RGB(0, 0, 255), 1, true);
    NImage target(60, 60, 24, 0);
    ASSERT_TRUE(DrawToImage(list, target));
    // The point 30, 30 lies in both rectangles and takes the later colour; 15, 15 lies only in the
    // first.
    EXPECT_EQ(ColorAt(target, 30, 30), RGB(0, 0, 255));
    EXPECT_EQ(ColorAt(target, 15, 15), kRed);
}

TEST_F(ListDraw, AnObjectDrawnAloneGetsItsBoxAndMarginAndStaysInPlace)
{
    for (const bool alpha : {true, false})
    {
        EditObjectList list;
        AddRectangle(list, RECT{5, 5, 15, 15}, RGB(0, 0, 255), 1, true);
        // The object stands between two others, so a changed order or a lost neighbour would show
        // in the checks at index 1 and in the count.
        const uint32_t id = AddRectangle(list, RECT{300, 200, 400, 250}, kRed, 2, true);
        AddRectangle(list, RECT{7, 7, 17, 17}, RGB(0, 0, 255), 1, true);
        NImage target;
        ASSERT_TRUE(list.RenderObjectToImage(list.At(1), target, 50, 3, 4, alpha));
        // The 50 is the margin of both sides together: 100 + 50 wide and 50 + 50 high, with the
        // object starting 25 pixels in. So 26, 26 is just inside it and 22, 22 just outside.
        EXPECT_EQ(target.width, 150);
        EXPECT_EQ(target.height, 100);
        EXPECT_EQ(target.bitCount, alpha ? 32 : 24);
        if (alpha)
        {
            // With alpha the margin is transparent; without it the margin is white.
            EXPECT_EQ(At(target, 2, 2)[3], 0);
        }
        else
        {
            EXPECT_EQ(ColorAt(target, 2, 2), RGB(255, 255, 255));
        }
        EXPECT_EQ(ColorAt(target, 75, 50), kRed);
        EXPECT_EQ(ColorAt(target, 26, 26), kRed);
        if (alpha)
        {
            EXPECT_EQ(At(target, 75, 50)[3], 255);
        }
        EXPECT_NE(ColorAt(target, 22, 22), kRed);
        // Its place in the list and in the picture are as before.
        EXPECT_EQ(list.At(1)->Id, id);
        EXPECT_EQ(list.Count(), 3u);
        EXPECT_EQ(list.At(1)->Rect.left, 300);
        EXPECT_EQ(list.At(1)->Rect.top, 200);
        EXPECT_EQ(list.At(1)->Rect.right, 400);
        EXPECT_EQ(list.At(1)->Rect.bottom, 250);
    }
    EditObjectList list;
    NImage target;
    EXPECT_FALSE(list.RenderObjectToImage(nullptr, target, 50, 3, 4, true));
}

// The view's window for the client rectangle, at the screen's top-left corner.
LRESULT CALLBACK PlainWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// Adds a real window to the painter fixture. The base set-up runs first and the base tear-down
// last, so the window exists only between the two.
class ViewDraw : public PainterTest
{
protected:
    void SetUp() override
    {
        PainterTest::SetUp();
        static const bool registered = []
        {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = PlainWindowProc;
            wc.lpszClassName = u"TvqObjectView";
            return RegisterClassExW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        window = CreateWindowExW(0, u"TvqObjectView", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // The mouse far from every object: no hover frame.
        SetCursorPos(1500, 900);
        Pump();
    }
    void TearDown() override
    {
        if (window)
            DestroyWindow(window);
        Pump();
        PainterTest::TearDown();
    }
    static void Pump()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    // Feeds the press in as system input. The Pump is needed because GetKeyState follows the
    // messages this thread has taken from its queue, not the button itself.
    static void Button(bool down)
    {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
        SendInput(1, &in, sizeof(in));
        Pump();
    }
    bool DrawView(EditObjectList& list, NImage& target, bool focus, bool cornerMode)
    {
        // Draws as the view does: no target size but a window, whose client area and pointer
        // position count. The offset is 0 and the zoom 1, so picture and window coordinates agree.
        return list.Draw(target.dc, false, 0, 0, window, 0, 0, 1.0f, focus, 3, 4, false, cornerMode);
    }
    HWND window = nullptr;
};

// The brightest grey level in the square of the side about the point.
int BrightestNear(const NImage& image, POINT p, int radius)
{
    int best = 0;
    for (int y = p.y - radius; y <= p.y + radius; ++y)
        for (int x = p.x - radius; x <= p.x + radius; ++x)
            if (const BYTE* q = At(image, x, y))
                best = std::max({best, int(std::min({q[0], q[1], q[2]}))});
    return best;
}

long CountWhere(const NImage& image, const std::function<bool(COLORREF)>& test)
{
    long n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            n += test(ColorAt(image, x, y));
    return n;
}

// The limits leave room for red that smoothing has blended a little with its surroundings.
bool IsRed(COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60; }

TEST_F(ViewDraw, ATurnedCurrentRectangleShowsBothFramesTheKnobAndEightUprightHandles)
{
    EditObjectList list;
    // The border has no red or green, so its grey level is 0 and it cannot be mistaken for a white
    // handle.
    const uint32_t id = AddRectangle(list, RECT{80, 100, 220, 200}, RGB(0, 0, 80), 1, false);
    list.At(0)->Rotation = 30;
    list.CurrentId = static_cast<int32_t>(id);
    NImage target(300, 300, 24, 0);
    ASSERT_TRUE(DrawView(list, target, true, false));
    // The corners come first, then the middles of the sides, (80 + 220) / 2 = 150 across and (100
    // + 200) / 2 = 150 down. They are those of the unturned frame although the object is turned by
    // 30.
    const POINT handles[8] = {{80, 100}, {220, 100}, {220, 200}, {80, 200}, {150, 100}, {220, 150}, {150, 200}, {80, 150}};
    for (const POINT& h : handles)
        EXPECT_GT(BrightestNear(target, h, 4), 200) << h.x << "," << h.y;
    // The turned dashed frame in red, and the upright inverted dashes along the top side.
    EXPECT_GT(CountWhere(target, IsRed), 30);
    int inverted = 0;
    // The stretch from 100 to 139 avoids the handles at 80 and 150. Inverting the black picture
    // gives white, so white pixels are the dashes.
    for (int x = 100; x < 140; ++x)
        inverted += ColorAt(target, x, 100) == RGB(255, 255, 255);
    EXPECT_GT(inverted, 8);
    // Unturned, there is no red frame.
    list.At(0)->Rotation = 0;
    NImage upright(300, 300, 24, 0);
    ASSERT_TRUE(DrawView(list, upright, true, false));
    EXPECT_EQ(CountWhere(upright, IsRed), 0);
}

TEST_F(ViewDraw, HandlesAreHalfSeenWhileTheButtonIsHeld)
{
    EditObjectList list;
    const uint32_t id = AddRectangle(list, RECT{80, 100, 220, 200}, RGB(0, 0, 80), 1, false);
    list.CurrentId = static_cast<int32_t>(id);
    // Pressed over the view, away from the object.
    SetCursorPos(10, 10);
    Pump();
    Button(true);
    // A negative value means the high bit is set, that is, the button is down; without this the
    // levels below would prove nothing.
    ASSERT_LT(GetKeyState(VK_LBUTTON), 0);
    NImage target(300, 300, 24, 0);
    ASSERT_TRUE(DrawView(list, target, true, false));
    Button(false);
    // On the handle's ring beside the corner, off the frame's lines.
    const int held = BrightestNear(target, POINT{223, 203}, 1);
    EXPECT_GT(held, 70);
    EXPECT_LT(held, 130);
    NImage released(300, 300, 24, 0);
    ASSERT_TRUE(DrawView(list, released, true, false));
    EXPECT_GT(BrightestNear(released, POINT{223, 203}, 1), 200);
}

TEST_F(ViewDraw, CornerModeShowsOnlyThePictureCorners)
{
    EditObjectList list;
    EditObject header;
    header.Rect = RECT{50, 50, 150, 150};
    BitmapObjectData d;
    FillPicture(d.Picture, 100, 100, 24, RGB(0, 0, 60));
    // The corners are given in the object's own coordinates. With its frame at 50, 50 and no
    // scaling, 10 appears at 60 and 90 at 140.
    const int16_t corners[8] = {10, 10, 90, 10, 90, 90, 10, 90};
    std::copy(corners, corners + 8, d.Corners);
    ASSERT_TRUE(list.AddBitmap(header, &d));
    list.CurrentId = static_cast<int32_t>(list.At(0)->Id);
    NImage target(300, 300, 24, 0);
    ASSERT_TRUE(DrawView(list, target, true, true));
    for (const POINT& c : {POINT{60, 60}, POINT{140, 60}, POINT{140, 140}, POINT{60, 140}})
        EXPECT_GT(BrightestNear(target, c, 4), 200) << c.x << "," << c.y;
    // No frame handles and no knob.
    EXPECT_LT(BrightestNear(target, POINT{100, 50}, 2), 100);
    EXPECT_LT(BrightestNear(target, POINT{100, 80}, 2), 100);
    EXPECT_LT(BrightestNear(target, POINT{150, 100}, 2), 100);
}

TEST_F(ViewDraw, TheObjectUnderTheMouseGetsADottedFrame)
{
    EditObjectList list;
    AddRectangle(list, RECT{80, 100, 220, 200}, RGB(0, 0, 80), 1, false);
    // With no current object and no focus, any frame that appears must come from the pointer's
    // position.
    list.CurrentId = kNoCurrentObject;
    SetCursorPos(150, 150);
    Pump();
    NImage target(300, 300, 24, 0);
    ASSERT_TRUE(DrawView(list, target, false, false));
    int inverted = 0;
    // The dotted frame runs four pixels outside the object, whose top is at 100, so its upper line
    // is found at 96.
    for (int x = 100; x < 200; ++x)
        inverted += ColorAt(target, x, 96) == RGB(255, 255, 255);
    EXPECT_GT(inverted, 10);
    SetCursorPos(1500, 900);
    Pump();
    NImage away(300, 300, 24, 0);
    ASSERT_TRUE(DrawView(list, away, false, false));
    // The pointer is now outside the object, and the same line must stay black.
    EXPECT_EQ(ColorAt(away, 150, 96), RGB(0, 0, 0));
}
} // namespace
