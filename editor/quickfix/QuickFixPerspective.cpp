// The perspective tool: its overlay with the warped preview, the grabbers' coupled drags, and the
// preview and final warps with the background and the mirror.
#include "editor/quickfix/CEditQuickFixHandler.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "editor/NUndoHistory.h"
#include "editor/quickfix/QuickFixHost.h"
#include "editor/quickfix/QuickFixRules.h"
#include "image/DrawPrimitives.h"
#include "image/NImageAlpha.h"
#include "image/NPainter.h"
#include "imagefile/NImageFile.h"
#include "platform/gdi/GdiBlt.h"

#include <algorithm>

namespace
{
// The values index the corners array, which is stored row by row. PerspectiveWarp and the outline
// go round the shape instead, with bottom right before bottom left, so a plain loop over the index
// would cross the picture.
enum Corner
{
    kTopLeft = 0,
    kTopRight = 1,
    kBottomLeft = 2,
    kBottomRight = 3
};

// The reflection of the picture on the side of the direction (0 left, 1 right, 2 above, 3 below),
// fading away from the picture when asked.
bool MakeMirror(const NImage& source, int direction, bool fade, NImage& mirror)
{
    // The copy only supplies a bitmap of the same size; for the four directions the gradient
    // covers its pixels. White goes to the side that touches the picture and black to the far
    // side.
    NImage canvas;
    if (!mirror.CopyFrom(source) || !canvas.CopyFrom(source))
        return false;
    const int w = canvas.width, h = canvas.height;
    switch (direction)
    {
    case 0:
        DrawGradientRect(canvas.dc, 0, 0, w, h, 0, 0xFFFFFF, 0);
        mirror.MirrorHorizontal();
        break;
    case 1:
        DrawGradientRect(canvas.dc, 0, 0, w, h, 0xFFFFFF, 0, 0);
        mirror.MirrorHorizontal();
        break;
    case 2:
        DrawGradientRect(canvas.dc, 0, 0, w, h, 0, 0xFFFFFF, 1);
        mirror.FlipVertical();
        break;
    case 3:
        DrawGradientRect(canvas.dc, 0, 0, w, h, 0xFFFFFF, 0, 1);
        mirror.FlipVertical();
        break;
    default:
        break;
    }
    // The fade is stored in the alpha channel and the callers blend with AC_SRC_ALPHA, so 32 bits
    // are required.
    if (mirror.bitCount != 32 && !mirror.ConvertBitDepth(32, 0))
        return false;
    NImage alpha;
    if (mirror.ExtractChannel(4, alpha) && alpha.ConvertBitDepth(24, 0))
    {
        // The AND works bit by bit: where the alpha is 255 the gradient's grey becomes the new
        // alpha, 100 giving 100, and where it is 0 it stays 0, so empty areas of the warp remain
        // empty. If a step of this block fails, the mirror is still returned, without the fade.
        BitBlt(alpha.dc, 0, 0, w, h, canvas.dc, 0, 0, SRCAND);
        if (alpha.ConvertToGray8() && fade)
            mirror.SetChannelFromGray8(4, alpha);
    }
    return true;
}

// Expects a 32-bit picture to be premultiplied already, as AlphaBlend needs it. The result has 24
// bits and no alpha; if the background bitmap can't be made, the picture stays as it was.
void PutOnBackground(NImage& picture, COLORREF colour)
{
    NImage back(picture.width, picture.height, 24, colour);
    if (!back.valid)
        return;
    AlphaBlendImage(back.dc, 0, 0, picture, 255, picture.bitCount == 32 ? AC_SRC_ALPHA : 0);
    picture.CopyFrom(back);
}
} // namespace

// The preview warps a copy and leaves the picture alone; the mirror is not part of it, as
// DrawPerspectiveOverlay adds that while painting. The final run restores the picture from
// perspectiveStart and does everything in it at full size. False only means that there is no
// picture.
bool CEditQuickFixHandler::ApplyPerspective(bool preview)
{
    NImage* picture = Picture();
    if (!picture)
        return false;
    const POINT* c = corners;
    if (preview)
    {
        // Each preview starts from the unwarped picture, otherwise the warps of successive drag
        // steps would add up.
        perspectiveWork.CopyFrom(*picture);
        perspectiveWork.PerspectiveWarp(c[kTopLeft].x, c[kTopLeft].y, c[kTopRight].x, c[kTopRight].y,
                                        c[kBottomRight].x, c[kBottomRight].y, c[kBottomLeft].x,
                                        c[kBottomLeft].y);
        if (AppSettings.EditQuickFixToolsPerspectiveBackgroundType == 1)
        {
            // The warp's result is straight alpha: it goes onto the colour premultiplied.
            perspectiveWork.PremultiplyAlpha();
            PutOnBackground(perspectiveWork,
                            static_cast<COLORREF>(AppSettings.EditQuickFixToolsPerspectiveBackgroundColor));
        }
        return true;
    }
    // The order matters: the restored picture has to be in place before the first undo step stores
    // it, and the warp may only follow after that.
    perspectiveStart.LoadInto(*picture);
    if (host && host->UndoHistory().GetStepCount() == 0)
        host->UndoHistory().AddFirstStep(*picture, host->DrawingObjects());
    // The corners are in the coordinates of the picture used for the preview, so each value is
    // converted by perspectiveScale for the full-size one.
    const auto full = [&](int index, bool y)
    { return PerspectiveFullSize(y ? c[index].y : c[index].x, perspectiveScale); };
    picture->PerspectiveWarp(full(kTopLeft, false), full(kTopLeft, true), full(kTopRight, false),
                             full(kTopRight, true), full(kBottomRight, false), full(kBottomRight, true),
                             full(kBottomLeft, false), full(kBottomLeft, true));
    if (AppSettings.EditQuickFixToolsPerspectiveMirrorEffect)
    {
        const int direction = AppSettings.EditQuickFixToolsPerspectiveMirrorEffectDirection;
        NImage mirror;
        if (MakeMirror(*picture, direction, AppSettings.EditQuickFixToolsPerspectiveMirrorEffectFade != 0,
                       mirror))
        {
            // Taken before ResizeCanvas changes them: the mirror has the size of the warped
            // picture, not that of the enlarged canvas.
            const int w = picture->width, h = picture->height;
            struct Layout
            {
                int width, height, anchor, x, y;
            };
            // Rows follow the direction: canvas size, the anchor that holds the picture, and the
            // mirror's position. For 400 x 300, direction 0 makes the canvas 800 x 300 with the
            // mirror at 0, 0, and direction 1 puts it at 400, 0. The anchor must leave free the
            // half that the mirror takes. The last row serves other values and keeps the size.
            const Layout layouts[5] = {{2 * w, h, 2, 0, 0},
                                       {2 * w, h, 0, w, 0},
                                       {w, 2 * h, 7, 0, 0},
                                       {w, 2 * h, 1, 0, h},
                                       {w, h, 0, 0, 0}};
            const Layout& l = layouts[direction >= 0 && direction <= 3 ? direction : 4];
            picture->ResizeCanvas(l.width, l.height, l.anchor, 0);
            AlphaBlendImage(picture->dc, l.x, l.y, mirror, 255, AC_SRC_ALPHA);
        }
    }
    // Comes after the mirror, so that the colour also shows through its faded part.
    if (AppSettings.EditQuickFixToolsPerspectiveBackgroundType == 1)
    {
        picture->PremultiplyAlpha();
        PutOnBackground(*picture,
                        static_cast<COLORREF>(AppSettings.EditQuickFixToolsPerspectiveBackgroundColor));
    }
    return true;
}

bool CEditQuickFixHandler::FinalizePerspective()
{
    if (tool != kQuickFixPerspective || !ApplyPerspective(false))
        return false;
    // The unwarped start is given up only after the warp has succeeded; ApplyPerspective(false)
    // needs it. The step is recorded afterwards, with the finished picture.
    perspectiveStart.Delete();
    RecordStep();
    Refresh(false);
    if (host)
        host->UpdateCommandStates();
    // Posted rather than sent, so the command is handled from the message loop after this call has
    // returned.
    if (MainHwnd)
        PostMessageW(MainHwnd, WM_COMMAND, 40347, 0);
    return true;
}

// Takes the movement in client pixels. The grabbed edge moves both of its corners, and each
// corner's other coordinate follows by a fraction of the way, which gives the slant. The corners
// change here, but the preview does not.
void CEditQuickFixHandler::DragPerspectiveGrabbers(int dx, int dy)
{
    NImage* picture = Picture();
    if (!picture)
        return;
    const int W = picture->width, H = picture->height;
    // The casts cut towards zero: at zoom 2 a movement of 3 gives 1 picture pixel, and a movement
    // of 1 gives none.
    const int mx = static_cast<int>(dx / ZoomLevel), my = static_cast<int>(dy / ZoomLevel);
    // A coupled corner follows by the change of its value; the first step only sets the value.
    const auto follow = [](LONG& coordinate, int& value, int next)
    {
        // -1 stands for no value yet. Only the difference is added, so a corner keeps the position
        // it had before the drag. All four edges share coupleO and coupleU, so a value left from
        // one edge must not reach the drag of another.
        if (value != -1)
            coordinate += next - value;
        value = next;
    };
    POINT* c = corners;
    if (grabberDrag[1]) // left edge
    {
        c[kTopLeft].x = std::clamp<LONG>(c[kTopLeft].x + mx, 0, W);
        // With x going from 100 to 110 the value goes from 20 to 22, and the corner moves down by
        // 2. The lower corner moves up by 2 in the same way; H cancels out in the difference.
        follow(c[kTopLeft].y, coupleO, static_cast<int>(0.2 * c[kTopLeft].x));
        c[kBottomLeft].x = std::clamp<LONG>(c[kBottomLeft].x + mx, 0, W);
        follow(c[kBottomLeft].y, coupleU, static_cast<int>(-0.2 * c[kBottomLeft].x) + H);
    }
    if (grabberDrag[0]) // right edge
    {
        c[kTopRight].x = std::clamp<LONG>(c[kTopRight].x + mx, 0, W);
        // Mirrors the left edge. With W = 500 and x going from 500 to 450 the value rises from 0
        // to 10, so the upper corner moves down by 10 and the lower one up by 10.
        follow(c[kTopRight].y, coupleO, W / 5 - static_cast<int>(0.2 * c[kTopRight].x));
        c[kBottomRight].x = std::clamp<LONG>(c[kBottomRight].x + mx, 0, W);
        follow(c[kBottomRight].y, coupleU, (H - W / 5) - static_cast<int>(-0.2 * c[kBottomRight].x));
    }
    if (grabberDrag[2]) // top edge
    {
        c[kTopLeft].y = std::clamp<LONG>(c[kTopLeft].y + my, 0, H);
        // A quarter here instead of a fifth: lowering y from 0 to 40 moves the left corner 10 to
        // the right and the right corner 10 to the left.
        follow(c[kTopLeft].x, coupleO, static_cast<int>(0.25 * c[kTopLeft].y));
        c[kTopRight].y = std::clamp<LONG>(c[kTopRight].y + my, 0, H);
        follow(c[kTopRight].x, coupleU, static_cast<int>(-0.25 * c[kTopRight].y) + W);
    }
    if (grabberDrag[3]) // bottom edge
    {
        c[kBottomLeft].y = std::clamp<LONG>(c[kBottomLeft].y + my, 0, H);
        // With H = 400 and y going from 400 to 360 the value rises from 0 to 10, so the left
        // corner moves in by 10, and the right one does the same from its side.
        follow(c[kBottomLeft].x, coupleO, H / 4 - static_cast<int>(0.25 * c[kBottomLeft].y));
        c[kBottomRight].y = std::clamp<LONG>(c[kBottomRight].y + my, 0, H);
        follow(c[kBottomRight].x, coupleU, (W - H / 4) - static_cast<int>(-0.25 * c[kBottomRight].y));
    }
}

// Besides painting, this sets the grabber rectangles that HitPerspectiveGrabber tests, so hits
// depend on a paint after the corners have changed.
bool CEditQuickFixHandler::DrawPerspectiveOverlay(HDC dc)
{
    POINT onClient[4];
    for (int i = 0; i < 4; ++i)
        onClient[i] = ToClient(corners[i]);
    const bool grabbing =
        std::any_of(std::begin(grabberDrag), std::end(grabberDrag), [](bool f) { return f; });
    if (perspectiveWork.valid)
    {
        // While a grabber is dragged the preview keeps its place on the screen.
        if (!grabbing || !previewPlaced)
            previewPosition = POINT{std::min(onClient[kTopLeft].x, onClient[kBottomLeft].x),
                                    std::min(onClient[kTopLeft].y, onClient[kTopRight].y)};
        // Lets a drag keep the position. If the first paint falls into a drag, there is none to
        // keep yet, and it is computed all the same.
        previewPlaced = true;
        const int zw = static_cast<int>(perspectiveWork.width * ZoomLevel),
                  zh = static_cast<int>(perspectiveWork.height * ZoomLevel);
        const BYTE format = perspectiveWork.bitCount == 32 ? AC_SRC_ALPHA : 0;
        NImage shown;
        // AlphaBlend needs premultiplied pixels. That is done in a copy, because perspectiveWork
        // is used again for the mirror and at the next paint, and multiplying it each time would
        // darken its translucent parts further.
        if (shown.CopyFrom(perspectiveWork) && (format == 0 || shown.PremultiplyAlpha()))
            AlphaBlendImageStretched(dc, previewPosition.x, previewPosition.y, zw, zh, shown, 255, format);
        if (AppSettings.EditQuickFixToolsPerspectiveMirrorEffect)
        {
            const int direction = AppSettings.EditQuickFixToolsPerspectiveMirrorEffectDirection;
            NImage mirror;
            if (MakeMirror(perspectiveWork, direction,
                           AppSettings.EditQuickFixToolsPerspectiveMirrorEffectFade != 0, mirror))
            {
                POINT at = previewPosition;
                // The mirror goes right beside the preview, one zoomed size away: with the preview
                // at x = 200 and zw = 150, direction 0 puts it at 50 and direction 1 at 350.
                at.x += direction == 0 ? -zw : direction == 1 ? zw : 0;
                at.y += direction == 2 ? -zh : direction == 3 ? zh : 0;
                mirror.PremultiplyAlpha();
                AlphaBlendImageStretched(dc, at.x, at.y, zw, zh, mirror, 255, AC_SRC_ALPHA);
            }
        }
    }
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(dc, &graphics) == Ok)
    {
        NPainter painter(graphics);
        GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
        // The first corner is repeated at the end so that order[i + 1] closes the outline at i =
        // 3.
        const int order[5] = {kTopLeft, kTopRight, kBottomRight, kBottomLeft, kTopLeft};
        for (COLORREF colour : {RGB(0, 0, 0), RGB(255, 255, 255)})
            for (int i = 0; i < 4; ++i)
                painter.DrawLine(onClient[order[i]].x, onClient[order[i]].y, onClient[order[i + 1]].x,
                                 onClient[order[i + 1]].y, 2, colour, 255, 2, 2, colour);
        // Starts from a corner rather than from zeros, which would stretch the box to the client
        // origin.
        RECT box{onClient[0].x, onClient[0].y, onClient[0].x, onClient[0].y};
        for (const POINT& p : onClient)
        {
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
        }
        painter.DrawRectangle(box.left, box.top, box.right, box.bottom, 2, RGB(255, 255, 255), 100, 2, 2,
                              RGB(255, 255, 255));
        for (int i = 0; i < 4; ++i)
        {
            const POINT& p = onClient[order[i]];
            // The wider black ring is drawn first; the white one on the same path leaves a dark
            // rim on both sides of it.
            painter.DrawEllipse(p.x - 4, p.y - 4, p.x + 4, p.y + 4, 6, 0, 255, 0, 2, 0);
            painter.DrawEllipse(p.x - 4, p.y - 4, p.x + 4, p.y + 4, 3, RGB(255, 255, 255), 255, 0, 2,
                                RGB(255, 255, 255));
        }
        // Released before AlphaBlendImage draws on the same DC through GDI. The painter still has
        // the pointer and must not draw after this.
        GdipDeleteGraphics(graphics);
        const int midY = box.top + (box.bottom - box.top) / 2, midX = box.left + (box.right - box.left) / 2;
        // In the order of grabberDrag: right, left, top, bottom. Each image sits outside the box,
        // against the middle of its side: for a box from y 100 to 300 and an image 24 high, y is
        // 188.
        const POINT places[4] = {
            {box.right, midY - static_cast<int>(static_cast<unsigned>(grabberImages[0].height) >> 1)},
            {box.left - grabberImages[1].width,
             midY - static_cast<int>(static_cast<unsigned>(grabberImages[1].height) >> 1)},
            {midX - static_cast<int>(static_cast<unsigned>(grabberImages[2].width) >> 1),
             box.top - grabberImages[2].height},
            {midX - static_cast<int>(static_cast<unsigned>(grabberImages[3].width) >> 1), box.bottom}};
        for (int i = 0; i < 4; ++i)
        {
            const NImage& g = grabberImages[i];
            // Set even for an image that isn't valid and is not drawn, so the rectangle always
            // follows the current box.
            grabbers[i] = RECT{places[i].x, places[i].y, places[i].x + g.width, places[i].y + g.height};
            if (g.valid)
                AlphaBlendImage(dc, places[i].x, places[i].y, g, 255, AC_SRC_ALPHA);
        }
    }
    return true;
}
