// The quick-fix editor's overlays over the viewer's back buffer and its hit tests.
#include "editor/quickfix/CEditQuickFixHandler.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "editor/quickfix/QuickFixRules.h"
#include "image/DrawPrimitives.h"
#include "image/NPainter.h"
#include "imagefile/NImageFile.h"
#include "platform/gdi/GdiDraw.h"
#include "ui/NSkin.h"

#include <algorithm>

namespace
{
// A GDI+ painter on the DC for the length of one overlay.
class OverlayPainter
{
public:
    // Callers must test Ready() before they draw: when GDI+ can't make a graphics object for the
    // DC, the painter is left with a null pointer.
    explicit OverlayPainter(HDC dc)
    {
        if (GdipCreateFromHDC(dc, &graphics) != Ok)
            graphics = nullptr;
        // The painter only gets the pointer here in the body, because it is declared before the
        // graphics member and so is constructed first.
        painter.graphics = graphics;
    }
    ~OverlayPainter()
    {
        if (graphics)
            GdipDeleteGraphics(graphics);
    }
    // A copy would hold the same GpGraphics, and it would then be deleted twice.
    OverlayPainter(const OverlayPainter&) = delete;
    OverlayPainter& operator=(const OverlayPainter&) = delete;
    bool Ready() const { return graphics != nullptr; }
    NPainter painter;

private:
    GpGraphics* graphics = nullptr;
};

// The DC's raster operation for the length of a scope.
class Rop2Scope
{
public:
    // SetROP2 returns the mode it replaces, so one call both switches the mode and saves the value
    // that the destructor puts back.
    Rop2Scope(HDC dc, int rop) : dc(dc), previous(SetROP2(dc, rop)) {}
    ~Rop2Scope() { SetROP2(dc, previous); }
    Rop2Scope(const Rop2Scope&) = delete;
    Rop2Scope& operator=(const Rop2Scope&) = delete;

private:
    HDC dc;
    int previous;
};
} // namespace

// The selection is first turned into client coordinates, so it is compared with the mouse point in
// the same units at every zoom.
bool CEditQuickFixHandler::HitTestSelection(POINT client, int part) const
{
    return QuickFixHitSelectionPart(SelectionOnClient(), client, part);
}

// The rectangles are those of the last DrawPerspectiveOverlay; a corner moved since then is not
// taken into account until the next paint. PtInRect counts the left and top edges as inside, the
// right and bottom edges as outside.
bool CEditQuickFixHandler::HitPerspectiveGrabber(POINT client) const
{
    for (const RECT& r : grabbers)
        if (PtInRect(&r, client))
            return true;
    return false;
}

// The distance is measured in client pixels after conversion, so the catch area is the same at
// every zoom: up to 9 pixels each way, a square rather than a circle.
bool CEditQuickFixHandler::IsNearImagePoint(POINT client, POINT picture) const
{
    const POINT c = ToClient(picture);
    return std::abs(c.x - client.x) < 10 && std::abs(c.y - client.y) < 10;
}

// Where corners lie close together the first one in the test order wins. Without a hit, corner and
// index keep what the caller had in them.
bool CEditQuickFixHandler::HitPerspectiveCorner(POINT client, POINT& corner, int& index) const
{
    // Tested in the order top-left, top-right, bottom-right, bottom-left; indexes are stored in the
    // order top-left, top-right, bottom-left, bottom-right.
    static constexpr int kOrder[4] = {0, 1, 3, 2};
    for (int i : kOrder)
        if (IsNearImagePoint(client, corners[i]))
        {
            corner = corners[i];
            index = i;
            return true;
        }
    return false;
}

// The result is that of the tool's own drawing function, false when it had nothing to show. The
// selection and straighten overlays dereference Picture() without a test of their own, so the null
// check must stay in their cases here.
bool CEditQuickFixHandler::DrawOverlay(HDC dc)
{
    NImage* picture = Picture();
    if (!dc)
        return false;
    switch (tool)
    {
    case kQuickFixSelect:
    case kQuickFixRedEye:
    case kQuickFixManualRedEye:
        return picture && DrawSelectionOverlay(dc);
    case kQuickFixStraighten:
        return picture && DrawStraightenGrid(dc);
    case kQuickFixClone:
        return DrawCloneSource(dc);
    case kQuickFixEraser:
        return DrawEraserStroke(dc, ImagePosition.x, ImagePosition.y, true);
    case kQuickFixFreeSelect:
    case kQuickFixColorSelect:
        return DrawFreeSelection(dc);
    case kQuickFixBlurPen:
        return DrawBlurPenStroke(dc, ImagePosition.x, ImagePosition.y, true);
    case kQuickFixRepairMarker:
    case kQuickFixRepairLasso:
    case kQuickFixTextLasso:
        return DrawRepairStroke(dc, ImagePosition.x, ImagePosition.y);
    case kQuickFixCutOut:
        return DrawCutOutMarkers(dc);
    case kQuickFixPerspective:
        return DrawPerspectiveOverlay(dc);
    case kQuickFixFocus:
    case kQuickFixTiltShift:
        return picture && DrawFocusOverlay(dc);
    default:
        return false;
    }
}

// A selection less than one pixel wide or high draws nothing, and its buttons or result window are
// not placed either.
bool CEditQuickFixHandler::DrawSelectionOverlay(HDC dc)
{
    const NImage& picture = *Picture();
    const RECT& sel = SelectionRect;
    if (std::abs(sel.right - sel.left) < 1 || std::abs(sel.bottom - sel.top) < 1)
        return false;
    RECT s = SelectionOnClient();
    // A selection may have been pulled leftwards or upwards. The bands and handles below need left
    // before right and top before bottom.
    if (s.left > s.right)
        std::swap(s.left, s.right);
    if (s.top > s.bottom)
        std::swap(s.top, s.bottom);
    const int px = ImagePosition.x, py = ImagePosition.y;
    const int pr = px + static_cast<int>(picture.width * ZoomLevel),
              pb = py + static_cast<int>(picture.height * ZoomLevel);
    {
        // The block ends the painter before the plain GDI calls that follow, since GDI and GDI+
        // should not work on one DC at the same time.
        OverlayPainter p(dc);
        if (p.Ready())
        {
            const COLORREF colour = SkinColour(u"AppBackEditSelectDarkenColor");
            // Without the clamp the cast to BYTE would wrap: a skin value of 256 would become 0
            // and the darkening would vanish.
            const BYTE alpha =
                static_cast<BYTE>(std::clamp(SkinInt(u"AppBackEditSelectDarkenAlpha"), 0, 255));
            // Four bands darken all but the selection. The left and right ones take the full
            // height, the upper and lower ones only the width between them, so no area is darkened
            // twice. For a picture of 100 x 80 at 0, 0 and a selection from 20, 10 to 60, 50 they
            // are x 0-20 and 60-100 in full height, then x 20-60 with y 0-10 and 50-80.
            p.painter.FillRectangle(px, py, s.left, pb, colour, alpha);
            p.painter.FillRectangle(s.right, py, pr, pb, colour, alpha);
            p.painter.FillRectangle(s.left, py, s.right, s.top, colour, alpha);
            p.painter.FillRectangle(s.left, s.bottom, s.right, pb, colour, alpha);
        }
    }
    {
        // R2_NOT inverts what is under the pen and ignores its colour, so the white passed below
        // has no effect. The scope must close before the handles, which are to appear in real
        // yellow.
        Rop2Scope inverting(dc, R2_NOT);
        DrawRectOutlineDC(dc, s.left, s.top, s.right, s.bottom, 1, RGB(255, 255, 255));
        if (tool == kQuickFixManualRedEye)
            DrawStyledEllipseDC(dc, s.left, s.top, s.right, s.bottom, 1, RGB(255, 255, 255), kLineSolid);
    }
    const int mx = (s.left + s.right) / 2, my = (s.top + s.bottom) / 2;
    const POINT handles[8] = {{s.left, s.top},     {mx, s.top},    {s.right, s.top},   {s.right, my},
                              {s.right, s.bottom}, {mx, s.bottom}, {s.left, s.bottom}, {s.left, my}};
    for (const POINT& h : handles)
        DrawRectOutlineDC(dc, h.x - 2, h.y - 2, h.x + 2, h.y + 2, 3, RGB(255, 255, 0));
    // Done at each paint, so the windows that belong to the selection follow it when it is moved,
    // resized or zoomed.
    if (tool == kQuickFixSelect)
        LayoutSelectionButtons();
    else
        LayoutRedEyeResultWindow();
    return true;
}

bool CEditQuickFixHandler::DrawStraightenGrid(HDC dc)
{
    const NImage& picture = *Picture();
    const int zw = static_cast<int>(picture.width * ZoomLevel),
              zh = static_cast<int>(picture.height * ZoomLevel);
    // Integer division cuts the cell size, and the remainder ends up in the last cell: at a zoomed
    // width of 1010 the cells are 50 wide, the last line is at 950 and 60 pixels remain.
    const int cw = zw / 20, ch = zh / 20, ox = ImagePosition.x, oy = ImagePosition.y;
    OverlayPainter p(dc);
    if (p.Ready())
    {
        // Smoothing would blur the one-pixel lines over their neighbours.
        GdipSetSmoothingMode(p.painter.graphics, SmoothingModeNone);
        for (int j = 1; j <= 19; ++j)
        {
            const int y = oy + j * ch, x = ox + j * cw;
            // Each white line gets a black one shifted by one pixel, so the grid can be seen on
            // light and on dark parts of the picture.
            p.painter.DrawLine(ox + 1, y + 1, ox + zw + 1, y + 1, 1, 0, 200, 1, 2, 0);
            p.painter.DrawLine(ox, y, ox + zw, y, 1, RGB(255, 255, 255), 200, 1, 2, RGB(255, 255, 255));
            p.painter.DrawLine(x + 1, oy + 1, x + 1, oy + zh + 1, 1, 0, 200, 1, 2, 0);
            p.painter.DrawLine(x, oy, x, oy + zh, 1, RGB(255, 255, 255), 200, 1, 2, RGB(255, 255, 255));
        }
    }
    LayoutApplyButtons();
    return true;
}

bool CEditQuickFixHandler::DrawCloneSource(HDC dc)
{
    // Until the offset is set the circle stays on the chosen source point; afterwards it goes
    // along with the cursor. The offset is in picture pixels: 40, -10 at zoom 0.5 puts it 20
    // pixels right of the cursor and 5 above.
    if (!cloneSourceSet)
        return false;
    POINT centre{};
    if (cloneOffsetSet)
    {
        const POINT cursor = CursorClient();
        centre = POINT{cursor.x + static_cast<int>(cloneOffset.x * ZoomLevel),
                       cursor.y + static_cast<int>(cloneOffset.y * ZoomLevel)};
    }
    else
        centre = ToClient(cloneSource, true);
    // The cast comes before the halving: a mask 50 wide at zoom 1.5 gives 75, and a radius of 37.
    const int radius = static_cast<int>(cloneMask.width * ZoomLevel) / 2;
    // XOR with white inverts the pixels below, which keeps the circle visible on most pictures.
    Rop2Scope xorPen(dc, R2_XORPEN);
    DrawStyledEllipseDC(dc, centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius, 2,
                        RGB(255, 255, 255), kLineDash);
    return true;
}

bool CEditQuickFixHandler::DrawFreeSelection(HDC dc)
{
    if (freePoints.empty())
        return false;
    std::vector<POINT> onClient;
    onClient.reserve(freePoints.size());
    for (const POINT& p : freePoints)
        onClient.push_back(ToClient(p, true));
    // A polyline needs two points, so a single one is doubled.
    if (onClient.size() == 1)
        onClient.push_back(onClient.front());
    Rop2Scope xorPen(dc, R2_XORPEN);
    DrawStyledPolylineDC(dc, onClient.data(), static_cast<int>(onClient.size()),
                         std::max(1, static_cast<int>(ZoomLevel)), RGB(255, 255, 255), kLineDash, false);
    return true;
}

// The points are scaled from the origin passed in instead of through ToClient, so the stroke can
// be drawn for a picture placed elsewhere than at ImagePosition.
bool CEditQuickFixHandler::DrawRepairStroke(HDC dc, int x0, int y0)
{
    if (repairPoints.size() < 2)
        return false;
    std::vector<POINT> onClient;
    for (const POINT& p : repairPoints)
        onClient.push_back(
            POINT{x0 + static_cast<int>(p.x * ZoomLevel), y0 + static_cast<int>(p.y * ZoomLevel)});
    if (tool == kQuickFixRepairMarker)
    {
        // The pen size is in picture pixels: 20 at zoom 0.5 gives 10 on the screen. Results below
        // 2, including 0 at a small zoom, become 1.
        int width = static_cast<int>(AppSettings.EditQuickFixToolsRepairPenSize * ZoomLevel);
        if (width < 2)
            width = 1;
        DrawStyledPolylineDC(dc, onClient.data(), static_cast<int>(onClient.size()), width, RGB(255, 0, 255),
                             kLineSolid, true);
        return true;
    }
    // Created after the marker's branch has returned, because the marker has to keep its own
    // colour while the lasso outline is inverted.
    Rop2Scope xorPen(dc, R2_XORPEN);
    DrawStyledPolylineDC(dc, onClient.data(), static_cast<int>(onClient.size()),
                         std::max(1, static_cast<int>(ZoomLevel)), RGB(255, 255, 255), kLineDash, true);
    return true;
}

bool CEditQuickFixHandler::DrawFocusOverlay(HDC dc)
{
    const RECT s = SelectionOnClient();
    // The high bit of GetKeyState means the button is down: the frame is opaque during a drag and
    // slightly transparent otherwise.
    const BYTE alpha = (GetKeyState(VK_LBUTTON) & 0x8000) ? 255 : 200;
    OverlayPainter p(dc);
    if (!p.Ready())
        return false;
    const COLORREF white = RGB(255, 255, 255);
    if (tool == kQuickFixFocus)
    {
        p.painter.DrawRectangle(s.left, s.top, s.right, s.bottom, 1, white, alpha, 2, 2, white);
        p.painter.DrawEllipse(s.left, s.top, s.right, s.bottom, 1, white, alpha, 1, 2, white);
    }
    else
    {
        const int angle = AppSettings.EditQuickFixToolsTiltShiftEffectAngle;
        // Must come before the lines, which are given unrotated and turned about the rectangle's
        // centre. A negative angle is passed as its positive equal, -30 as 330.
        p.painter.RotateAboutRectCenter(s.left, s.top, s.right, s.bottom,
                                        static_cast<float>(angle < 0 ? 360 + angle : angle));
        p.painter.DrawLine(s.left, s.top, s.right, s.top, 1, white, alpha, 2, 2, white);
        p.painter.DrawLine(s.left, s.bottom, s.right, s.bottom, 1, white, alpha, 2, 2, white);
    }
    LayoutApplyButtons();
    return true;
}
