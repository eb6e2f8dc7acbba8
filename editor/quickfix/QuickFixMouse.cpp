// The quick-fix editor's mouse and keys: scrolling and window dragging without a tool, the
// selection's drags, the brushes' strokes, the free selection and the selection's menus.
#include "editor/quickfix/CEditQuickFixHandler.h"

#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/MenuTexts.h"
#include "base/NLanguage.h"
#include "editor/NUndoHistory.h"
#include "editor/quickfix/QuickFixHost.h"
#include "editor/quickfix/QuickFixRules.h"
#include "effects/EffectDispatcher.h"
#include "image/NImageAlpha.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/gdi/GdiClip.h"
#include "platform/gdi/GdiRegion.h"
#include "platform/user/Clipboard.h"

#include <algorithm>
#include <cmath>

namespace
{
// The fractions of a picture pixel that a selection move and a perspective corner drag carry
// between moves; a step applies once it reaches a whole pixel.
double g_moveRestX = 0, g_moveRestY = 0, g_cornerRestX = 0, g_cornerRestY = 0;

// Adds the movement to the carried rest and gives out the whole pixels once there is at least one;
// the rest then starts at 0 again. At zoom 4, moves of 3 screen pixels add 0.75 each: the first
// gives 0, the second reaches 1.5 and gives 1.
int TakeWholeStep(double& rest, double delta)
{
    rest += delta;
    if (std::abs(rest) < 1)
        return 0;
    const int step = static_cast<int>(rest);
    rest = 0;
    return step;
}

bool IsVideoOrAudio(QuickFixHost* host)
{
    const int kind = host ? host->ShownFileKind() : 0;
    return kind == kFileTypeVID || kind == kFileTypeSND;
}

// A selection drawn up or to the left has its sides exchanged; this puts them in order without
// changing the area.
RECT Normalised(RECT r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}
} // namespace

// Starts the drag of the active tool. The captured flag set here is what lets OnMouseMove treat
// later moves as a drag. Tools that work with a single click, such as the flood fill and the
// colour picks, do nothing here and act when the button is released.
LRESULT CEditQuickFixHandler::OnLButtonDown(HWND window, WPARAM, LPARAM)
{
    const POINT client = CursorClient();
    switch (tool)
    {
    case kQuickFixNone:
        // Without a tool, a picture larger than the view is scrolled; otherwise the drag moves the
        // window, except in the browser and full screen.
        if (CanPanHorizontally || CanPanVertically)
        {
            SetCapture(window);
            captured = true;
            if (AppSettings.EditQuickFixToolsScrollUseArrowScroll)
            {
                UpdateArrowScrollCursor(window);
                // The timer keeps the arrow cursor up to date while the button is held;
                // OnLButtonUp and StopAutoPan end it by the same number 7.
                SetTimer(window, 7, 20, nullptr);
            }
            else
                SetToolCursor(kCursorGrab);
            lastPosition = client;
        }
        else if (DisplayMode != kDisplayBrowser && DisplayMode != kDisplayFullScreen)
        {
            SetCapture(window);
            captured = true;
            // The window drag measures in screen coordinates: the window moves along with the
            // cursor, so client coordinates would hardly change.
            GetCursorPos(&lastPosition);
        }
        return 0;
    case kQuickFixSelect:
    case kQuickFixRedEye:
    case kQuickFixManualRedEye:
    case kQuickFixFocus:
    case kQuickFixTiltShift:
        if (tool == kQuickFixSelect)
            CreateSelectionButtons();
        else if (tool == kQuickFixRedEye || tool == kQuickFixManualRedEye)
            CreateRedEyeResultWindow();
        PressSelection(client);
        SetCapture(window);
        captured = true;
        lastPosition = client;
        RepaintNow(false);
        return 0;
    case kQuickFixStraighten:
        SetToolCursor(kCursorGrab);
        lastPosition = client;
        SetCapture(window);
        captured = true;
        return 0;
    case kQuickFixClone:
    case kQuickFixEraser:
    case kQuickFixFreeSelect:
    case kQuickFixColorSelect:
    case kQuickFixBlurPen:
    case kQuickFixRepairMarker:
    case kQuickFixRepairLasso:
    case kQuickFixTextLasso:
    case kQuickFixCutOut:
        PressBrush(client);
        SetCapture(window);
        captured = true;
        RepaintNow(false);
        lastPosition = client;
        return 0;
    case kQuickFixPerspective:
    {
        // Where a grabber and a corner lie on top of each other, the grabber wins and no corner
        // drag starts.
        const bool onGrabber = HitPerspectiveGrabber(client);
        POINT corner{};
        int index = 0;
        if (!onGrabber && HitPerspectiveCorner(client, corner, index))
        {
            cornerDrag = true;
            cornerIndex = index;
            cornerStart = corner;
        }
        // Each grabber under the cursor is taken, so grabbers that overlap are dragged together.
        for (int i = 0; i < 4; ++i)
            grabberDrag[i] = PtInRect(&grabbers[i], client) != FALSE;
        coupleO = coupleU = -1;
        lastPosition = client;
        SetCapture(window);
        captured = true;
        return 0;
    }
    default:
        return 0;
    }
}

// A press on the existing selection resizes or moves it, depending on the zone hit; a press
// elsewhere starts a new one. The choice is kept in the drag flags and dragMode, which
// DragSelection reads on each move.
void CEditQuickFixHandler::PressSelection(POINT client)
{
    moving = draggingHorizontal = false;
    // 7 lies beyond the zones 0 to 6 and means a new selection; DragSelection then lets the right
    // and bottom sides follow the cursor.
    dragMode = 7;
    // In the order of the zone numbers: 0 the top or bottom edge, 1 the left or right edge, 2 top
    // left, 3 bottom right, 4 top right, 5 bottom left, 6 the inside. DragSelection relies on the
    // same numbers.
    static constexpr struct
    {
        Cursor cursor;
        bool horizontal;
        bool vertical;
        bool move;
    } kZones[7] = {{kCursorSizeNS, false, true, false},  {kCursorSizeWE, true, false, false},
                   {kCursorSizeNWSE, true, true, false}, {kCursorSizeNWSE, true, true, false},
                   {kCursorSizeNESW, true, true, false}, {kCursorSizeNESW, true, true, false},
                   {kCursorMove, false, false, true}};
    const int zone = QuickFixSelectionZone(SelectionOnClient(), client);
    if (zone >= 0)
    {
        SetToolCursor(kZones[zone].cursor);
        draggingHorizontal = kZones[zone].horizontal;
        draggingVertical = kZones[zone].vertical;
        moving = kZones[zone].move;
        dragMode = zone;
        return;
    }
    draggingVertical = false;
    SetToolCursor(kCursorDrawSelect);
    const POINT at = ToImage(client);
    // The new selection starts without size at the pressed pixel, which stays its fixed corner
    // while the other one is drawn.
    SelectionRect = RECT{at.x, at.y, at.x, at.y};
    if (ZoomLevel > 1 && MainHwnd)
    {
        // A new selection starts on the pixel grid of the zoomed picture.
        POINT onScreen = ToClient(at);
        ClientToScreen(MainHwnd, &onScreen);
        SetCursorPos(onScreen.x, onScreen.y);
    }
}

// Begins a new stroke: the points of the last one are dropped and the pressed point becomes the
// first. The picture is changed later, by CloneDrag during the drag or when the button is
// released.
void CEditQuickFixHandler::PressBrush(POINT client)
{
    // Also a Shift press on an empty history records the picture before the stroke, so that the
    // stroke can be undone (the history keeps its first step only once).
    if (!ShiftHeld() || (host && host->UndoHistory().GetStepCount() == 0))
        RecordFirstStep();
    switch (tool)
    {
    case kQuickFixFreeSelect:
    case kQuickFixColorSelect:
        freePoints.clear();
        SetToolCursor(kCursorLasso);
        AddFreeSelectPoint(client);
        break;
    case kQuickFixEraser:
        SetBrushCursor();
        eraserPoints.clear();
        AddEraserPoint(client);
        break;
    case kQuickFixRepairMarker:
    case kQuickFixRepairLasso:
    case kQuickFixTextLasso:
        if (tool == kQuickFixRepairMarker)
            SetBrushCursor();
        else
            SetToolCursor(kCursorLasso);
        repairPoints.clear();
        AddRepairPoint(client);
        break;
    case kQuickFixCutOut:
        SetBrushCursor();
        cutOutPoints.clear();
        AddCutOutPoint(client);
        break;
    case kQuickFixBlurPen:
        SetBrushCursor();
        penPoints.clear();
        AddBlurPenPoint(client);
        break;
    case kQuickFixClone:
        ClonePress(client);
        break;
    default:
        break;
    }
}

// Shows what a press at this point would do, using the same hit tests as the press.
void CEditQuickFixHandler::SetCursorWithoutButton(POINT client)
{
    switch (tool)
    {
    case kQuickFixNone:
    {
        RECT area{};
        if (MainHwnd)
            GetClientRect(MainHwnd, &area);
        area.left += ImageAreaMargins.left;
        area.top += ImageAreaMargins.top;
        area.right -= ImageAreaMargins.right;
        area.bottom -= ImageAreaMargins.bottom;
        // The hand appears only over the picture area inside the margins and only when there is
        // something to scroll.
        if ((CanPanHorizontally || CanPanVertically) && PtInRect(&area, client))
        {
            if (AppSettings.EditQuickFixToolsScrollUseArrowScroll)
                UpdateArrowScrollCursor(MainHwnd);
            else
                SetToolCursor(kCursorHand);
        }
        else
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        break;
    }
    case kQuickFixSelect:
    case kQuickFixRedEye:
    case kQuickFixManualRedEye:
    case kQuickFixFocus:
    case kQuickFixTiltShift:
    {
        static constexpr Cursor kZoneCursors[7] = {kCursorSizeNS,   kCursorSizeWE,   kCursorSizeNWSE,
                                                   kCursorSizeNWSE, kCursorSizeNESW, kCursorSizeNESW,
                                                   kCursorMove};
        // An empty selection has no edges to grab, so the hit test is left out and the drawing
        // cursor is shown.
        const int zone =
            IsRectEmpty(&SelectionRect) ? -1 : QuickFixSelectionZone(SelectionOnClient(), client);
        SetToolCursor(zone >= 0 ? kZoneCursors[zone] : kCursorDrawSelect);
        break;
    }
    case kQuickFixStraighten:
        SetToolCursor(kCursorHand);
        break;
    case kQuickFixEraser:
    case kQuickFixBlurPen:
    case kQuickFixRepairMarker:
    case kQuickFixCutOut:
        SetBrushCursor();
        break;
    case kQuickFixClone:
        SetBrushCursor();
        // The source circle follows the cursor.
        if (cloneOffsetSet)
            RepaintNow(false);
        break;
    case kQuickFixFreeSelect:
    case kQuickFixColorSelect:
    case kQuickFixRepairLasso:
    case kQuickFixTextLasso:
        SetToolCursor(kCursorLasso);
        break;
    case kQuickFixFloodFill:
        SetToolCursor(kCursorFill);
        break;
    case kQuickFixWhiteBalance:
    case kQuickFixColorAccent:
    case kQuickFixReplaceColor:
        SetToolCursor(kCursorCross);
        break;
    case kQuickFixPerspective:
    {
        POINT corner{};
        int index = 0;
        if (HitPerspectiveGrabber(client) || HitPerspectiveCorner(client, corner, index))
            SetToolCursor(kCursorMove);
        else
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        break;
    }
    default:
        break;
    }
}

// Continues the drag that OnLButtonDown started. Without the button or without the captured flag
// only the cursor changes, so a button pressed elsewhere and moved in here draws nothing.
LRESULT CEditQuickFixHandler::OnMouseMove(HWND window, WPARAM keys, LPARAM)
{
    const POINT client = CursorClient();
    if (!(keys & MK_LBUTTON) || !captured)
    {
        SetCursorWithoutButton(client);
        return 0;
    }
    currentPosition = client;
    // The distance since the last handled move, in client pixels; the methods that need picture
    // pixels divide it by the zoom.
    const int dx = client.x - lastPosition.x, dy = client.y - lastPosition.y;
    lastDelta = POINT{dx, dy};
    switch (tool)
    {
    case kQuickFixNone:
        if (!CanPanHorizontally && !CanPanVertically)
        {
            POINT screen{};
            GetCursorPos(&screen);
            // A maximised window stays where it is. Otherwise the window moves by the cursor's
            // way: left edge 200, cursor from 500 to 510, new left edge 210.
            if (DisplayMode != kDisplayBrowser && DisplayMode != kDisplayFullScreen && !IsZoomed(window))
            {
                UserMovedWindow = 1;
                RECT r{};
                GetWindowRect(window, &r);
                SetWindowPos(window, nullptr, r.left + screen.x - lastPosition.x,
                             r.top + screen.y - lastPosition.y, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            // This branch returns early because the line after the switch would overwrite the
            // screen position with a client position.
            lastPosition = screen;
            return 0;
        }
        // With arrow scrolling the distance of the drag does not pan the picture; the timer looks
        // at the cursor's place instead.
        if (!AppSettings.EditQuickFixToolsScrollUseArrowScroll)
        {
            SetToolCursor(kCursorGrab);
            if (host)
                host->PanPicture(dx, dy);
        }
        break;
    case kQuickFixSelect:
    case kQuickFixRedEye:
    case kQuickFixManualRedEye:
    case kQuickFixFocus:
    case kQuickFixTiltShift:
        // The buttons and the result window are placed after the drag step, so that they follow
        // the selection's new position.
        DragSelection(client, dx, dy);
        if (tool == kQuickFixSelect)
            LayoutSelectionButtons();
        else if (tool == kQuickFixRedEye || tool == kQuickFixManualRedEye)
            LayoutRedEyeResultWindow();
        break;
    case kQuickFixStraighten:
        StraightenDrag(dy, client.x);
        break;
    case kQuickFixFreeSelect:
    case kQuickFixColorSelect:
        AddFreeSelectPoint(client);
        RepaintNow(false);
        break;
    case kQuickFixEraser:
        // The eraser and the effect pen only collect points during the drag; FinishBrushStroke
        // puts the whole stroke into the picture at once.
        SetBrushCursor();
        AddEraserPoint(client);
        RepaintNow(true);
        break;
    case kQuickFixRepairMarker:
    case kQuickFixRepairLasso:
    case kQuickFixTextLasso:
        if (tool == kQuickFixRepairMarker)
            SetBrushCursor();
        AddRepairPoint(client);
        RepaintNow(true);
        break;
    case kQuickFixCutOut:
        SetBrushCursor();
        AddCutOutPoint(client);
        RepaintNow(true);
        break;
    case kQuickFixBlurPen:
        SetBrushCursor();
        AddBlurPenPoint(client);
        RepaintNow(false);
        break;
    case kQuickFixClone:
        // The clone stamp draws into the picture on each move, so the release has only the undo
        // step left to record.
        CloneDrag(client, dx, dy);
        break;
    case kQuickFixPerspective:
        DragPerspective(dx, dy);
        RepaintNow(false);
        break;
    default:
        break;
    }
    lastPosition = client;
    return 0;
}

// Changes the selection in picture pixels by one mouse move: a single edge, the whole rectangle or
// a corner, and keeps it within the picture. While a corner is dragged the sides may be exchanged;
// ReleaseSelection puts them in order.
void CEditQuickFixHandler::DragSelection(POINT client, int dx, int dy)
{
    NImage* picture = Picture();
    if (!picture || IsVideoOrAudio(host))
        return;
    const int w = picture->width, h = picture->height;
    const int X = ToImage(client).x, Y = ToImage(client).y;
    RECT& s = SelectionRect;
    if (draggingHorizontal && !draggingVertical)
    {
        // An edge zone does not say which of the two edges was hit; the half of the selection the
        // cursor is in decides, anew on each move. With edges at 100 and 300 on the screen, a
        // cursor at 180 moves the left one.
        const RECT onClient = SelectionOnClient();
        if (client.x < (onClient.left + onClient.right) / 2)
            s.left = std::max(0, X);
        else
            s.right = std::min(w, X);
    }
    else if (draggingVertical && !draggingHorizontal)
    {
        const RECT onClient = SelectionOnClient();
        if (client.y < (onClient.top + onClient.bottom) / 2)
            s.top = std::max(0, Y);
        else
            s.bottom = std::min(h, Y);
    }
    else if (moving)
    {
        // The carried rests let slow moves in an enlarged picture add up; cut to whole pixels one
        // by one, they would be lost.
        OffsetRect(&s, TakeWholeStep(g_moveRestX, dx / ZoomLevel),
                   TakeWholeStep(g_moveRestY, dy / ZoomLevel));
        // A selection pushed over the border is shifted back with its size kept: top -5 and bottom
        // 45 become 0 and 50.
        if (s.top < 0)
        {
            s.bottom -= s.top;
            s.top = 0;
        }
        if (s.bottom > h)
            OffsetRect(&s, 0, h - s.bottom);
        if (s.left < 0)
        {
            s.right -= s.left;
            s.left = 0;
        }
        if (s.right > w)
            OffsetRect(&s, w - s.right, 0);
    }
    else
    {
        // The red-eye tools share the selection code but ignore the aspect ratio set for the
        // select tool.
        const bool redEye = tool == kQuickFixRedEye || tool == kQuickFixManualRedEye;
        const int ratio = redEye ? 0 : AppSettings.EditQuickFixToolsSelectAspectRatio;
        // The two upper corners. With a fixed ratio the height follows from the width, and the top
        // is set from the bottom, which stays in place.
        if (dragMode == 2 || dragMode == 4)
        {
            (dragMode == 2 ? s.left : s.right) = X;
            int height = 0;
            if (ratio == 0)
                s.top = Y;
            else if (QuickFixAspectHeight(ratio, s.right - s.left, height))
                s.top = s.bottom - height;
        }
        else if (dragMode == 3 || dragMode == 5 || dragMode == 7)
        {
            (dragMode == 5 ? s.left : s.right) = X;
            int height = 0;
            if (ratio == 0)
                s.bottom = Y;
            else if (QuickFixAspectHeight(ratio, s.right - s.left, height))
                s.bottom = s.top + height;
        }
        // The limits come last, because a height computed from the ratio can reach past the
        // picture even when the cursor does not.
        s.top = std::max<LONG>(s.top, 0);
        s.bottom = std::min<LONG>(s.bottom, h);
        s.right = std::min<LONG>(s.right, w);
        s.left = std::max<LONG>(s.left, 0);
    }
    RepaintNow(false);
}

void CEditQuickFixHandler::DragPerspective(int dx, int dy)
{
    if (cornerDrag)
    {
        // Each axis carries its own rest, so a slow diagonal drag loses no movement in either
        // direction.
        corners[cornerIndex].x += TakeWholeStep(g_cornerRestX, dx / ZoomLevel);
        corners[cornerIndex].y += TakeWholeStep(g_cornerRestY, dy / ZoomLevel);
    }
    // Called also during a corner drag; the grabbers get the distance in client pixels.
    DragPerspectiveGrabbers(dx, dy);
}

// Ends the drag and completes the tool's work. The click tools come here as well, although their
// press captured nothing.
LRESULT CEditQuickFixHandler::OnLButtonUp(HWND window)
{
    if (captured)
    {
        // The flag falls before ReleaseCapture, which sends WM_CAPTURECHANGED at once; by then the
        // drag counts as ended.
        captured = false;
        ReleaseCapture();
        if (window)
            KillTimer(window, 7);
        GetCursorPos(&lastPosition);
        if (!CanPanHorizontally && !CanPanVertically)
            lastPosition = POINT{};
    }
    // Checked only after the capture and the timer are given back, so that these end also when no
    // picture is shown.
    if (!CurrentImage)
        return 0;
    if (tool == kQuickFixSelect)
        LayoutSelectionButtons();
    else if (tool == kQuickFixStraighten)
        LayoutApplyButtons();
    else if (tool == kQuickFixPerspective)
    {
        // The drag flags are cleared first, then the distortion is applied once for the finished
        // drag.
        cornerDrag = false;
        std::fill(std::begin(grabberDrag), std::end(grabberDrag), false);
        ApplyPerspective(true);
    }
    const POINT client = CursorClient();
    switch (tool)
    {
    case kQuickFixSelect:
    case kQuickFixRedEye:
    case kQuickFixManualRedEye:
    case kQuickFixStraighten:
    case kQuickFixFocus:
    case kQuickFixTiltShift:
        // The tilt shift uses a band over the full width. It is widened before ReleaseSelection,
        // which would otherwise empty a selection drawn straight down, whose width is 0.
        if (tool == kQuickFixTiltShift && Picture())
        {
            SelectionRect.left = 0;
            SelectionRect.right = Picture()->width;
        }
        // The focus and tilt-shift effects below read the selection, so its sides must be in order
        // first.
        ReleaseSelection();
        if (tool == kQuickFixFocus)
        {
            ApplyFocus();
            LayoutApplyButtons();
        }
        else if (tool == kQuickFixTiltShift)
        {
            ApplyTiltShift();
            LayoutApplyButtons();
        }
        break;
    case kQuickFixEraser:
    case kQuickFixBlurPen:
    case kQuickFixRepairMarker:
    case kQuickFixRepairLasso:
    case kQuickFixTextLasso:
        FinishBrushStroke();
        break;
    case kQuickFixClone:
        // A Shift click only sets the source and changes no pixels, so it gets no undo step.
        if (!ShiftHeld())
            RecordStep();
        Refresh(false);
        if (host)
            host->UpdateCommandStates();
        break;
    case kQuickFixFreeSelect:
    case kQuickFixColorSelect:
        if (!freePoints.empty())
            FinishFreeSelection(0);
        break;
    case kQuickFixFloodFill:
        // The fill happens completely on release: the state before is recorded, then the filled
        // picture.
        RecordFirstStep();
        ApplyFloodFill(ToImage(client));
        RecordStep();
        Refresh(false);
        if (host)
            host->UpdateCommandStates();
        SelectTool(kQuickFixFloodFill, true);
        break;
    case kQuickFixWhiteBalance:
    case kQuickFixColorAccent:
    case kQuickFixReplaceColor:
        ApplyColourPick(client);
        break;
    case kQuickFixCutOut:
        // Fewer than five points count as a click and are dropped. Areas are closed by repeating
        // the first point, so five points become six; the erase marker (mode 0) stays open, since
        // its points serve as colour samples.
        if (cutOutPoints.size() >= 5)
        {
            if (cutOutMode != 0)
                cutOutPoints.push_back(cutOutPoints.front());
            cutOutMarkers[std::clamp(cutOutMode, 0, 3)].push_back(cutOutPoints);
        }
        cutOutPoints.clear();
        RepaintNow(false);
        break;
    default:
        break;
    }
    return 0;
}

// Completes a selection drag: a selection of no width or no height becomes empty, which stands for
// the whole picture, and any other gets its sides in order.
void CEditQuickFixHandler::ReleaseSelection()
{
    RECT& s = SelectionRect;
    if (std::abs(s.right - s.left) < 1 || std::abs(s.bottom - s.top) < 1)
        SetRectEmpty(&s);
    else
        s = Normalised(s);
    if (host)
        host->UpdateCommandStates();
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    moving = draggingHorizontal = draggingVertical = false;
    // A rest left from this drag would otherwise make the next move jump a pixel early.
    g_moveRestX = g_moveRestY = 0;
    RepaintNow(false);
}

// One click does the whole work of these three tools: the picked pixel steers the change, an undo
// step is recorded and the tool ends.
void CEditQuickFixHandler::ApplyColourPick(POINT client)
{
    NImage* picture = Picture();
    if (!picture)
        return;
    RecordFirstStep();
    const POINT at = ToImage(client);
    if (tool == kQuickFixWhiteBalance)
        picture->MultiplyByPixelColor(at.x, at.y);
    else if (tool == kQuickFixColorAccent)
        picture->ColorAccent(at.x, at.y, AppSettings.EditQuickFixToolsColorAccentTolerance);
    else
        picture->ReplaceColor(at.x, at.y, AppSettings.EditQuickFixToolsReplaceColorTolerance,
                              static_cast<COLORREF>(AppSettings.EditQuickFixToolsReplaceColorNewColor));
    RecordStep();
    Refresh(false);
    if (host)
        host->UpdateCommandStates();
    SelectTool(0, true);
}

// Ctrl with an arrow pans the view, Shift with an arrow resizes the selection, and the arrow alone
// moves it; with both keys held Ctrl wins.
LRESULT CEditQuickFixHandler::OnKeyDown(UINT key)
{
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool shift = ShiftHeld();
    RECT& s = SelectionRect;
    // The codes of the four arrow keys follow one another: left, up, right, down.
    const bool arrow = key >= VK_LEFT && key <= VK_DOWN;
    if (arrow && control)
    {
        // The signs are those of dragging the picture: the left key moves the picture 20 pixels to
        // the right, which shows more of its left side.
        const int dx = key == VK_LEFT ? 20 : key == VK_RIGHT ? -20 : 0;
        const int dy = key == VK_UP ? 20 : key == VK_DOWN ? -20 : 0;
        if (host)
            host->PanPicture(dx, dy);
    }
    else if (arrow && shift)
    {
        // Shift moves only the right or the bottom edge by one picture pixel; the upper left
        // corner stays.
        if (key == VK_LEFT || key == VK_RIGHT)
            s.right += key == VK_LEFT ? -1 : 1;
        else
            s.bottom += key == VK_UP ? -1 : 1;
    }
    else if (arrow)
        OffsetRect(&s,
                   key == VK_LEFT    ? -1
                   : key == VK_RIGHT ? 1
                                     : 0,
                   key == VK_UP     ? -1
                   : key == VK_DOWN ? 1
                                    : 0);
    if (MainHwnd)
        InvalidateRect(MainHwnd, nullptr, TRUE);
    return 0;
}

// Comes every 20 ms while the button is held for arrow scrolling, so that the arrow is right even
// when the mouse rests and sends no moves.
void CEditQuickFixHandler::OnTimer()
{
    if (captured && tool == 0 && MainHwnd)
        UpdateArrowScrollCursor(MainHwnd);
}

// Ends a drag without completing the tool's work. The capture is released only if this editor took
// it, as another window of the thread may hold it.
void CEditQuickFixHandler::StopAutoPan(HWND window)
{
    if (captured)
        ReleaseCapture();
    captured = false;
    if (window)
        KillTimer(window, 7);
}

void CEditQuickFixHandler::UpdateArrowScrollCursor(HWND window)
{
    if (tool != 0 || !window || (host && host->ShownFileKind() == kFileTypeSND))
        return;
    RECT client{};
    GetClientRect(window, &client);
    RECT area{client.left + ImageAreaMargins.left, client.top + ImageAreaMargins.top,
              client.right - ImageAreaMargins.right, client.bottom - ImageAreaMargins.bottom};
    const POINT p = CursorClient();
    if (!PtInRect(&area, p))
        return;
    const int cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
    // The position is taken from the centre of the picture area, with y pointing up: centre (400,
    // 300) and cursor (500, 200) give (100, 100), up and to the right. The pan flags tell which
    // directions can be scrolled.
    const int sector = ArrowScrollSector(p.x - cx, cy - p.y, CanPanHorizontally != 0, CanPanVertically != 0);
    if (sector >= 0)
    {
        // Clockwise from the north, in the order of the sector numbers: sector 2 is east, sector 6
        // west. A negative sector leaves the cursor as it is.
        static constexpr Cursor kArrows[8] = {kCursorArrowN, kCursorArrowNE, kCursorArrowE, kCursorArrowSE,
                                              kCursorArrowS, kCursorArrowSW, kCursorArrowW, kCursorArrowNW};
        SetToolCursor(kArrows[sector]);
    }
}

bool CEditQuickFixHandler::AddRepairPoint(POINT client)
{
    if (!CurrentImage)
        return false;
    repairPoints.push_back(ToImage(client));
    return true;
}

bool CEditQuickFixHandler::AddCutOutPoint(POINT client)
{
    if (!CurrentImage)
        return false;
    cutOutPoints.push_back(ToImage(client));
    return true;
}

// Adds a point to the outline. For the colour selection, a point whose colour does not fit the
// outline's start and its last point is left out; the result is still true, because the move was
// handled.
bool CEditQuickFixHandler::AddFreeSelectPoint(POINT client)
{
    NImage* picture = Picture();
    if (!picture)
        return false;
    const POINT at = ToImage(client);
    // The comparison needs a start and a last point, so the first two points are taken unchecked.
    if (tool == kQuickFixColorSelect && freePoints.size() >= 2)
    {
        const COLORREF start = GetPixel(picture->dc, freePoints.front().x, freePoints.front().y);
        const COLORREF last = GetPixel(picture->dc, freePoints.back().x, freePoints.back().y);
        const COLORREF next = GetPixel(picture->dc, at.x, at.y);
        if (!KeepColourSelectPoint(start, last, next))
            return true;
    }
    freePoints.push_back(at);
    return true;
}

void CEditQuickFixHandler::ShowSelectionMenu(int x, int y)
{
    HMENU resource = LoadMenuW(instance, u"SELECTTOOLMENU");
    // The pop-up belongs to the loaded menu and goes with it, so only the loaded one is destroyed
    // at the end.
    HMENU menu = resource ? GetSubMenu(resource, 0) : nullptr;
    if (menu && host)
    {
        ApplySelectionMenuTexts(menu);
        NImage* picture = Picture();
        // These commands are greyed for pictures with fewer than 24 bits per pixel.
        if (picture && picture->bitCount < 24)
            for (UINT id : {40063u, 40684u, 40081u, 40037u, 40064u})
                EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED);
        if (!IsClipboardFormatAvailable(CF_BITMAP))
            EnableMenuItem(menu, 40054, MF_BYCOMMAND | MF_GRAYED);
        // The chosen command goes to the main window like one from its own menu; 0 means the menu
        // was dismissed.
        if (const UINT command = host->TrackMenu(menu, x, y); command && MainHwnd)
            SendMessageW(MainHwnd, WM_COMMAND, command, 0);
    }
    if (resource)
        DestroyMenu(resource);
}

// Builds the menu of ratios and sizes below the button. The item ids 50 to 85 are what
// ApplyCropSize receives.
void CEditQuickFixHandler::ShowCropSizeMenu(HWND button)
{
    HMENU resource = LoadMenuW(instance, u"CROPSIZESMENU");
    HMENU menu = resource ? GetSubMenu(resource, 0) : nullptr;
    if (menu && host)
    {
        const UINT flags = AppSettings.GeneralOwnerdrawnMenu ? MF_OWNERDRAW : MF_STRING;
        NString none;
        if (NAppServices* app = NGetApp())
            none = app->GetLanguage().GetText(u"Menu", u"SelectAspectRatioNone", true);
        AppendMenuW(menu, flags, 50, none.IsEmpty() ? u"None" : static_cast<const WCHAR*>(none));
        for (int id = 51; id <= 85; ++id)
        {
            if (id == 59 || id == 70 || id == 74 || id == 78 || id == 82)
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, flags, static_cast<UINT_PTR>(id), CropSizeItemText(id));
        }
        // The item that came with the resource is removed by its position, which is still 0
        // because the new items were appended behind it.
        DeleteMenu(menu, 0, MF_BYPOSITION);
        const int ratio = AppSettings.EditQuickFixToolsSelectAspectRatio;
        // The ratios 0 to 8 stand for the items 50 to 58, so ratio 3 ticks item 53; the items
        // above are not kept as a ratio and get no tick.
        if (ratio >= 0 && ratio <= 8)
            CheckMenuItem(menu, static_cast<UINT>(50 + ratio), MF_BYCOMMAND | MF_CHECKED);
        RECT r{};
        if (button)
            GetWindowRect(button, &r);
        if (const UINT id = host->TrackMenu(menu, r.left, r.bottom))
            ApplyCropSize(static_cast<int>(id));
    }
    if (resource)
        DestroyMenu(resource);
}

bool CEditQuickFixHandler::ApplyCropSize(int id)
{
    NImage* picture = Picture();
    if (!picture)
        return false;
    // The choice works on a copy of the ratio, and the setting changes only when the id was
    // accepted.
    int ratio = AppSettings.EditQuickFixToolsSelectAspectRatio;
    if (!ApplyCropSizeChoice(id, SelectionRect, ratio, picture->width, picture->height))
        return false;
    AppSettings.EditQuickFixToolsSelectAspectRatio = ratio;
    if (MainHwnd)
        InvalidateRect(MainHwnd, nullptr, FALSE);
    return true;
}

// Closes the outline, cuts its area out of the picture into freeImage with transparent
// surroundings, and runs a command on it. Command 0 asks the user by a menu first; any other runs
// at once.
bool CEditQuickFixHandler::FinishFreeSelection(UINT command)
{
    NImage* picture = Picture();
    if (!picture || freePoints.empty())
        return false;
    freePoints.push_back(freePoints.front());
    RepaintNow(false);
    RECT box{freePoints.front().x, freePoints.front().y, freePoints.front().x, freePoints.front().y};
    for (const POINT& p : freePoints)
    {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    // A border of 5 pixels is left around the outline: points from 100 to 140 give a box from 95
    // to 145, 50 wide. Near the picture's edge the box can reach outside.
    InflateRect(&box, 5, 5);
    const int w = std::max<int>(10, box.right - box.left), h = std::max<int>(10, box.bottom - box.top);
    const int bits = picture->bitCount == 32 ? 32 : 24;
    freeImage.Create(w, h, bits, RGB(255, 0, 255));
    if (freeImage.valid)
    {
        std::vector<POINT> relative;
        // The region clips in the coordinates of freeImage, so the points are shifted by the box's
        // corner.
        for (const POINT& p : freePoints)
            relative.push_back(POINT{p.x - box.left, p.y - box.top});
        HRGN region = CreatePolygonRgn(relative.data(), static_cast<int>(relative.size()), WINDING);
        SelectClipRgn(freeImage.dc, region);
        BitBlt(freeImage.dc, 0, 0, w, h, picture->dc, box.left, box.top, SRCCOPY);
        SelectClipRgn(freeImage.dc, nullptr);
        NImage grey;
        if (grey.CopyFrom(freeImage) && grey.ConvertBitDepth(24, 0))
        {
            // The copied area turns white first, then the magenta around it black; in the reverse
            // order the black would turn white too. The result becomes the alpha.
            grey.ReplaceColorsExcept(RGB(255, 0, 255), RGB(255, 255, 255));
            grey.ReplaceExactColor(RGB(255, 0, 255), 0);
            grey.ConvertToGray8();
            freeImage.ConvertBitDepth(32, 0);
            freeImage.SetChannelFromGray8(4, grey);
            // The later blends use AC_SRC_ALPHA, which expects colours multiplied by their alpha.
            freeImage.PremultiplyAlpha();
            if (picture->bitCount == 32)
            {
                // A 32-bit picture has its own alpha, which the mask made fully opaque. Copying
                // the area again brings back all four channels inside the outline, and the outside
                // stays transparent.
                SelectClipRgn(freeImage.dc, region);
                BitBlt(freeImage.dc, 0, 0, w, h, picture->dc, box.left, box.top, SRCCOPY);
                SelectClipRgn(freeImage.dc, nullptr);
            }
        }
        // The region is used for both copies and so is deleted only after the second.
        if (region)
            DeleteObject(region);
    }
    // From here on only the box tells where the piece lies in the picture.
    freePoints.clear();
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    if (command == 0 && host)
    {
        HMENU resource = LoadMenuW(instance, u"FREESELECTTOOLMENU");
        HMENU menu = resource ? GetSubMenu(resource, 0) : nullptr;
        if (menu)
        {
            ApplyFreeSelectMenuTexts(menu);
            POINT at{};
            GetCursorPos(&at);
            command = host->TrackMenu(menu, at.x, at.y);
        }
        if (resource)
            DestroyMenu(resource);
    }
    // A dismissed menu leaves the command at 0, and the picture stays unchanged.
    if (command != 0 && freeImage.valid)
        FreeSelectionCommand(command, box);
    RepaintNow(false);
    return true;
}

// Carries out a menu command on the cut-out piece. It needs a shown picture and a valid freeImage
// with premultiplied colours, as FinishFreeSelection leaves it, and the box the piece was cut
// from.
void CEditQuickFixHandler::FreeSelectionCommand(UINT command, const RECT& box)
{
    NImage* picture = Picture();
    // Draws the piece back at its old place, records the undo step and ends the tool; both groups
    // of effects finish this way.
    const auto blendBack = [&]
    {
        AlphaBlendImage(picture->dc, box.left, box.top, freeImage, 255, AC_SRC_ALPHA);
        RecordStep();
        Refresh(false);
        if (host)
            host->UpdateCommandStates();
        SelectTool(0, false);
    };
    switch (command)
    {
    case 40053:
    case 40052:
    {
        HDC screen = GetDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, freeImage.width, freeImage.height);
        ReleaseDC(nullptr, screen);
        bool given = false;
        if (bitmap)
        {
            HDC memory = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(memory, bitmap);
            freeImage.Blit(memory, 0, 0, SRCCOPY);
            // The bitmap must leave the device context before it is given away, as the clipboard
            // cannot take a bitmap that is still selected.
            SelectObject(memory, old);
            DeleteDC(memory);
            if (OpenClipboard(MainHwnd))
            {
                EmptyClipboard();
                // After a success the system owns the bitmap and it must not be deleted here;
                // after a failure it still belongs to this code.
                given = SetClipboardData(CF_BITMAP, bitmap) != nullptr;
                CloseClipboard();
            }
            if (!given)
                DeleteObject(bitmap);
        }
        // A cut whitens the area only once the clipboard holds it.
        if (command == 40052 && given)
        {
            // The white patch takes over the piece's alpha, so that only the outlined area turns
            // white and not its whole box.
            NImage white(freeImage.width, freeImage.height, 32, RGB(255, 255, 255));
            NImage alpha;
            if (white.valid && freeImage.ExtractChannel(4, alpha) && white.SetChannelFromGray8(4, alpha) &&
                white.PremultiplyAlpha())
                AlphaBlendImage(picture->dc, box.left, box.top, white, 255, AC_SRC_ALPHA);
            RecordStep();
            Refresh(false);
            if (host)
                host->UpdateCommandStates();
        }
        SelectTool(0, false);
        break;
    }
    case 40907:
        // The piece replaces the picture, which shrinks to the box; the window is then fitted to
        // the new size.
        picture->CopyFrom(freeImage);
        RecordStep();
        SelectTool(0, false);
        Refresh(false);
        if (host)
        {
            host->UpdateCommandStates();
            host->FitWindowToPicture(picture->width, picture->height);
        }
        break;
    case 40908:
        // The piece becomes an object at the place it was cut from, and the picture itself is not
        // changed.
        if (host)
            host->AddPictureObject(
                freeImage, RECT{box.left, box.top, box.left + freeImage.width, box.top + freeImage.height});
        break;
    case 40940:
    case 40953:
    case 40954:
    case 40955:
    {
        // The effect runs on the whole picture; the polygon's own pixels go back over it.
        if (command == 40940)
        {
            picture->ConvertToGray8();
            // Back to 24 bits, since the piece put over the grey picture must keep its colours.
            picture->ConvertBitDepth(24, 0);
        }
        else if (command == 40953)
            picture->Blur(5);
        else if (command == 40954)
            picture->UnsharpMask(1, 0.5f, 3);
        else
            picture->Pixelize(std::max(1, picture->width / 100));
        blendBack();
        break;
    }
    // The counterpart of the group above: here the effect changes the piece, and the picture
    // around it stays as it is.
    case 40956:
    case 40957:
    case 40958:
    case 40959:
    {
        const WCHAR* name = CurrentImage ? CurrentImage->GetFileName() : nullptr;
        if (command == 40956 || command == 40958)
        {
            // The effect must keep the polygon's alpha: it works on the straight colours.
            freeImage.UnpremultiplyAlpha();
            ApplyImageEffect(freeImage, command == 40956 ? 3 : 2, name, 1, nullptr);
            freeImage.PremultiplyAlpha();
        }
        else if (command == 40957)
            freeImage.Blur(5);
        else
            freeImage.Pixelize(std::max(1, picture->width / 100));
        blendBack();
        break;
    }
    default:
        break;
    }
}
