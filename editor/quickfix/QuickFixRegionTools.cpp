// The previews of the focus and tilt-shift tools, and the least forms of the region, perspective
// and red-eye operations, which enter and leave through the tool table already.
#include "editor/quickfix/CEditQuickFixHandler.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "editor/quickfix/FloodFillTool.h"
#include "imagefile/NImageFile.h"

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

bool CEditQuickFixHandler::ApplyTiltShift()
{
    NImage* picture = Picture();
    if (!picture || !tiltShiftStart.LoadInto(*picture))
        return false;
    const int b = AppSettings.EditQuickFixToolsTiltShiftEffectBlurStrength;
    const int angle = AppSettings.EditQuickFixToolsTiltShiftEffectAngle;
    picture->TiltShift(b / 2, b, SelectionRect.top, SelectionRect.bottom, AppSettings.EditQuickFixToolsTiltShiftEffectContrast,
                       AppSettings.EditQuickFixToolsTiltShiftEffectSaturation, angle < 0 ? 360 + angle : angle);
    Refresh(true);
    return true;
}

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

bool CEditQuickFixHandler::ApplyRepair() { return false; }

bool CEditQuickFixHandler::RepairWholeImage() { return false; }


bool CEditQuickFixHandler::DrawCutOutMarkers(HDC) { return false; }
