// The previews of the focus and tilt-shift tools, and the least forms of the region, perspective
// and red-eye operations, which enter and leave through the tool table already.
#include "editor/quickfix/CEditQuickFixHandler.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "editor/quickfix/FloodFillTool.h"
#include "effects/VisionLibrary.h"
#include "image/DrawPrimitives.h"
#include "platform/gdi/GdiClip.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiRegion.h"
#include "platform/kernel/Library.h"

#include "imagefile/NImageFile.h"
#include <algorithm>

// Applies the focus, tilt-shift, flood-fill and repair operations to the current picture, with
// strengths, colours and pen sizes taken from AppSettings. Focus and tilt-shift first load their
// start state back into the picture, so a repeated preview does not add its blur to the previous
// one. The repairs run in the vision library, which VisionCall loads for a single use, while
// AlphaAside keeps a 32-bit picture's alpha out of the way. RepairWholeImage also records the
// steps around its change and leaves the tool.
bool CEditQuickFixHandler::ApplyFocus()
{
    NImage* picture = Picture();
    if (!picture || !focusStart.LoadInto(*picture))
        return false;
    const RECT& s = SelectionRect;
    picture->FocusArea(s.left, s.top, s.right - s.left, s.bottom - s.top,
                       AppSettings.EditQuickFixToolsFocusEffectBlurStrength);
    Refresh(true);
    return true;
}

// Reloads the start state before the effect, and fails without touching the view when there is no
// picture or the reload fails. The selection's top and bottom bound the band; its left and right
// play no part.
bool CEditQuickFixHandler::ApplyTiltShift()
{
    NImage* picture = Picture();
    if (!picture || !tiltShiftStart.LoadInto(*picture))
        return false;
    const int b = AppSettings.EditQuickFixToolsTiltShiftEffectBlurStrength;
    const int angle = AppSettings.EditQuickFixToolsTiltShiftEffectAngle;
    // The effect gets an angle without a sign: -30 becomes 330, while 30 stays 30.
    picture->TiltShift(b / 2, b, SelectionRect.top, SelectionRect.bottom,
                       AppSettings.EditQuickFixToolsTiltShiftEffectContrast,
                       AppSettings.EditQuickFixToolsTiltShiftEffectSaturation,
                       angle < 0 ? 360 + angle : angle);
    Refresh(true);
    return true;
}

// Gathers the settings and returns the fill's own result; neither Refresh nor RecordStep runs
// here.
bool CEditQuickFixHandler::ApplyFloodFill(POINT seed)
{
    NImage* picture = Picture();
    if (!picture)
        return false;
    FloodFillSettings settings;
    settings.style = AppSettings.EditQuickFixToolsFloodFillStyle;
    settings.colour1 = static_cast<COLORREF>(AppSettings.EditQuickFixToolsFloodFillColor1);
    settings.colour2 = static_cast<COLORREF>(AppSettings.EditQuickFixToolsFloodFillColor2);
    settings.gradientStyle = AppSettings.EditQuickFixToolsFloodFillGradientStyle;
    settings.tolerance = AppSettings.EditQuickFixToolsFloodFillTolerance;
    return FloodFillPicture(*picture, seed, settings);
}

namespace
{
// The library for one call, freed right after it.
class VisionCall
{
public:
    VisionCall()
    {
        // A failed load leaves null, so users must test module before a call, and the destructor
        // frees only a library that was loaded.
        if (!LoadVisionDll(&module))
            module = nullptr;
    }
    ~VisionCall()
    {
        if (module)
            FreeLibrary(module);
    }
    VisionCall(const VisionCall&) = delete;
    VisionCall& operator=(const VisionCall&) = delete;
    HMODULE module = nullptr;
};

// A 32-bit picture's alpha set aside for a 24-bit operation, and put back afterwards.
class AlphaAside
{
public:
    explicit AlphaAside(NImage& picture) : picture(picture)
    {
        // A 32-bit picture drops to 24 bits only once its alpha is extracted, so a failed
        // extraction loses nothing. A picture below 24 bits is raised to 24 and stays there, since
        // it has no alpha to bring back.
        if (picture.bitCount == 32 && picture.ExtractChannel(4, alpha))
            picture.ConvertBitDepth(24, 0);
        else if (picture.bitCount < 24)
            picture.ConvertBitDepth(24, 0);
    }
    ~AlphaAside()
    {
        // The picture needs its fourth channel again before the alpha can be written into it. It
        // must therefore outlive this object.
        if (alpha.valid && picture.ConvertBitDepth(32, 0))
            picture.SetChannelFromGray8(4, alpha);
    }
    AlphaAside(const AlphaAside&) = delete;
    AlphaAside& operator=(const AlphaAside&) = delete;

private:
    NImage& picture;
    NImage alpha;
};
} // namespace

// Repairs what repairPoints mark: the text lasso hands the points' bounding box to the automatic
// repair, the other tools build a mask for the whole picture. Two points are the least it accepts.
bool CEditQuickFixHandler::ApplyRepair()
{
    NImage* picture = Picture();
    if (repairPoints.size() < 2 || !picture)
        return false;
    // Lives until the method ends, so each later return puts the alpha back.
    AlphaAside aside(*picture);
    if (tool == kQuickFixTextLasso)
    {
        RECT box{repairPoints.front().x, repairPoints.front().y, repairPoints.front().x,
                 repairPoints.front().y};
        // Points (10,40), (30,20) and (25,50) give the box 10, 20, 30, 50, an area of 20 x 30.
        for (const POINT& p : repairPoints)
        {
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
        }
        const int w = box.right - box.left, h = box.bottom - box.top;
        NImage area;
        if (w > 0 && h > 0 && area.Create(w, h, 24, RGB(255, 0, 255)))
        {
            picture->StretchBlitRect(area.dc, 0, 0, w, h, box.left, box.top, w, h, SRCCOPY);
            {
                VisionCall vision;
                if (vision.module)
                    RunInPaintAutomatic(vision.module, area, 2);
            }
            area.Blit(picture->dc, box.left, box.top, SRCCOPY);
        }
        return true;
    }
    NImage mask(picture->width, picture->height, 24, 0);
    if (!mask.valid)
        return true;
    if (tool == kQuickFixRepairMarker)
        DrawStyledPolylineDC(mask.dc, repairPoints.data(), static_cast<int>(repairPoints.size()),
                             std::max(1, AppSettings.EditQuickFixToolsRepairPenSize), RGB(255, 255, 255),
                             kLineSolid, true);
    else
    {
        // Closes the outline in the member itself, so repairPoints is one longer afterwards.
        repairPoints.push_back(repairPoints.front());
        NImage white(picture->width, picture->height, 24, RGB(255, 255, 255));
        // With WINDING, a part circled twice in the same direction stays inside; ALTERNATE would
        // leave a hole there.
        HRGN region = CreatePolygonRgn(repairPoints.data(), static_cast<int>(repairPoints.size()), WINDING);
        SelectClipRgn(mask.dc, region);
        // The clip region lets white through only inside the outline; the rest of the mask stays
        // black. SelectClipRgn works on a copy, so the region can be deleted afterwards.
        if (white.valid)
            BitBlt(mask.dc, 0, 0, mask.width, mask.height, white.dc, 0, 0, SRCCOPY);
        SelectClipRgn(mask.dc, nullptr);
        if (region)
            DeleteObject(region);
    }
    mask.ConvertToGray8();
    VisionCall vision;
    if (vision.module)
        RunInPaint(vision.module, *picture, mask, 2);
    return true;
}

bool CEditQuickFixHandler::RepairWholeImage()
{
    NImage* picture = Picture();
    if (!picture)
        return false;
    RecordFirstStep();
    {
        // The block ends before RecordStep, so the library is freed first, then the alpha
        // restored, and the recorded step holds the complete picture.
        AlphaAside aside(*picture);
        VisionCall vision;
        if (vision.module)
            RunInPaintAutomatic(vision.module, *picture, 2);
    }
    RecordStep();
    Refresh(false);
    SelectTool(0, true);
    return true;
}
