// The quick-fix editor's brushes: the clone stamp, the eraser and the effect pen.
#include "editor/quickfix/CEditQuickFixHandler.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "editor/quickfix/QuickFixHost.h"
#include "image/DrawPrimitives.h"
#include "image/NImageAlpha.h"
#include "imagefile/NImageFile.h"

#include <algorithm>

namespace
{
// The stroke on the screen: the picture points zoomed from the picture origin.
std::vector<POINT> OnScreen(const std::vector<POINT>& points, int x0, int y0)
{
    // The origin is added after the zoomed coordinate has been cut to a whole number: with x0 10
    // and zoom 1.5, a point at x 3 becomes 4.5, then 4, then 14.
    std::vector<POINT> screen;
    screen.reserve(points.size());
    for (const POINT& p : points)
        screen.push_back(
            POINT{x0 + static_cast<int>(p.x * ZoomLevel), y0 + static_cast<int>(p.y * ZoomLevel)});
    return screen;
}

int ScreenWidth(int size)
{
    // The pen width follows the zoom, and anything below 2 becomes 1, so that a small brush on a
    // strongly reduced picture still gives a visible line: size 10 gives 15 at zoom 1.5 and 1 at
    // zoom 0.15.
    const int width = static_cast<int>(size * ZoomLevel);
    return width < 2 ? 1 : width;
}

void DrawStroke(HDC dc, const std::vector<POINT>& points, int width, COLORREF colour)
{
    DrawStyledPolylineDC(dc, points.data(), static_cast<int>(points.size()), width, colour, kLineSolid, true);
}
} // namespace

// The point is kept in picture pixels, so one list serves both the zoomed preview and the final
// stroke in the picture.
bool CEditQuickFixHandler::AddEraserPoint(POINT client)
{
    if (!CurrentImage)
        return false;
    eraserPoints.push_back(ToImage(client));
    return true;
}

bool CEditQuickFixHandler::AddBlurPenPoint(POINT client)
{
    if (!CurrentImage)
        return false;
    penPoints.push_back(ToImage(client));
    return true;
}

// The preview draws only on the given dc and leaves the picture alone; the final call ignores dc
// and the origin and writes into the picture. Fewer than two points make no line, so a plain click
// erases nothing.
bool CEditQuickFixHandler::DrawEraserStroke(HDC dc, int x0, int y0, bool preview)
{
    if (eraserPoints.size() < 2)
        return false;
    const COLORREF colour = static_cast<COLORREF>(AppSettings.EditQuickFixToolsEraserColor) & 0xFFFFFF;
    if (preview)
    {
        DrawStroke(dc, OnScreen(eraserPoints, x0, y0), ScreenWidth(AppSettings.EditQuickFixToolsEraserSize),
                   colour);
        return true;
    }
    NImage* picture = Picture();
    if (!picture)
        return false;
    const int width = std::max(1, AppSettings.EditQuickFixToolsEraserSize);
    if (picture->bitCount == 32)
    {
        // The erased area becomes fully transparent.
        NImage alpha;
        // The stroke is drawn into a 24-bit copy of the alpha channel with value 0, and the copy
        // then goes back as the alpha; the colour channels keep their values.
        if (!picture->ExtractChannel(4, alpha) || !alpha.ConvertBitDepth(24, 0))
            return false;
        DrawStroke(alpha.dc, eraserPoints, width, 0);
        alpha.ConvertToGray8();
        picture->SetChannelFromGray8(4, alpha);
    }
    else
        DrawStroke(picture->dc, eraserPoints, width, colour);
    return true;
}

bool CEditQuickFixHandler::DrawBlurPenStroke(HDC dc, int x0, int y0, bool preview)
{
    NImage* picture = Picture();
    // penImage holds the picture with the effect already applied; the stroke only decides where it
    // shows through.
    if (penPoints.size() < 2 || !picture || !penImage.valid)
        return false;
    NImage mask(penImage.width, penImage.height, 24, 0);
    if (!mask.valid)
        return false;
    // The opacity in percent becomes the grey of the mask: 50 gives 127, 100 gives 255. On the
    // black mask only the stroke lets penImage through.
    const int g = (AppSettings.EditQuickFixToolsBlurPenOpacity * 255 / 100) % 256;
    DrawStroke(mask.dc, penPoints, std::max(1, AppSettings.EditQuickFixToolsBlurPenSize), RGB(g, g, g));
    if (preview)
    {
        // The preview blends into a copy, since the stroke is still growing and the picture must
        // stay unblended until the button is released.
        NImage copy;
        if (!copy.CopyFrom(*picture))
            return false;
        copy.BlendImageWithMask(penImage, mask, 0, 0);
        AlphaBlendImageStretched(dc, x0, y0, static_cast<int>(copy.width * ZoomLevel),
                                 static_cast<int>(copy.height * ZoomLevel), copy, 255,
                                 copy.bitCount == 32 ? AC_SRC_ALPHA : 0);
        return true;
    }
    // The smoothing softens the stroke's border.
    mask.ApplyKernelFilter(1);
    return picture->BlendImageWithMask(penImage, mask, 0, 0);
}

bool CEditQuickFixHandler::CloneDab(POINT client)
{
    NImage* picture = Picture();
    if (!picture || !cloneMask.valid)
        return false;
    const POINT d = ToImage(client);
    // The source lies at a fixed distance from the cursor. With an offset of (-30, -20), a dab at
    // (140, 70) reads around (110, 50); half the mask size is taken off both points so that both
    // are centres.
    const POINT s{d.x + cloneOffset.x, d.y + cloneOffset.y};
    const int mw = cloneMask.width, mh = cloneMask.height;
    NImage patch(mw, mh, 24, RGB(255, 255, 255));
    if (!patch.valid)
        return false;
    StretchBlt(patch.dc, 0, 0, mw, mh, picture->dc, s.x - mw / 2, s.y - mh / 2, mw, mh, SRCCOPY);
    return picture->BlendImageWithMask(patch, cloneMask, d.x - mw / 2, d.y - mh / 2);
}

// A Shift press sets the source and forgets the old offset. The next press without Shift fixes the
// offset, and later strokes keep it until another Shift press: source (100, 50) and press (130,
// 70) give (-30, -20).
void CEditQuickFixHandler::ClonePress(POINT client)
{
    const POINT at = ToImage(client);
    if (ShiftHeld())
    {
        cloneSource = at;
        cloneSourceSet = true;
        cloneOffsetSet = false;
        return;
    }
    if (cloneSourceSet && !cloneOffsetSet)
    {
        cloneOffset = POINT{cloneSource.x - at.x, cloneSource.y - at.y};
        cloneOffsetSet = true;
    }
}

void CEditQuickFixHandler::CloneDrag(POINT client, int dx, int dy)
{
    // The source point moves along with the cursor, also while Shift keeps the dab from being
    // drawn. The distance comes in client pixels, hence the division by the zoom.
    cloneSource.x += static_cast<int>(dx / ZoomLevel);
    cloneSource.y += static_cast<int>(dy / ZoomLevel);
    if (ShiftHeld() || !cloneSourceSet || !Picture())
        return;
    CloneDab(client);
    RepaintNow(true);
}

void CEditQuickFixHandler::FinishBrushStroke()
{
    // The final strokes need no dc, because without preview they write into the picture. The step
    // is recorded after the pixels have changed; the state before the stroke was recorded by
    // PressBrush.
    if (tool == kQuickFixEraser)
        DrawEraserStroke(nullptr, 0, 0, false);
    else if (tool == kQuickFixBlurPen)
        DrawBlurPenStroke(nullptr, 0, 0, false);
    else
        ApplyRepair();
    RecordStep();
    Refresh(false);
    if (host)
        host->UpdateCommandStates();
    SelectTool(tool, true);
}
