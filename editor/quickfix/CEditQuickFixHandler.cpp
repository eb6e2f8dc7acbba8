// The quick-fix editor's tools: entering and leaving them, the buttons over the picture, the
// straighten tool, the help window and the cursors.
#include "editor/quickfix/CEditQuickFixHandler.h"

#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/NLanguage.h"
#include "editor/NUndoHistory.h"
#include "editor/quickfix/QuickFixHost.h"
#include "editor/quickfix/QuickFixOptionPanels.h"
#include "editor/quickfix/QuickFixRules.h"
#include "editor/quickfix/RedEyeCorrect.h"
#include "effects/EffectDispatcher.h"
#include "effects/EffectPictureFiles.h"
#include "image/DrawPrimitives.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"

#include <algorithm>

namespace
{
// Commands the tools send to the main window.
constexpr UINT kCommandFitToArea = 40116;
constexpr UINT kCommandZoom100 = 208;
constexpr UINT kCommandShowViewer = 40139;
constexpr UINT kCommandCrop = 40057;
constexpr UINT kCommandCopy = 40053;
constexpr UINT kCommandZoomToSelection = 40358;

// An empty lookup counts as a missing text, so without an application object or a translation the
// caller still gets the fallback as its caption.
NString Text(const WCHAR* section, const WCHAR* key, const WCHAR* fallback)
{
    NAppServices* app = NGetApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString();
    return text.IsEmpty() ? NString(fallback) : text;
}

// Turns a null pointer from the string into an empty literal, so window calls that need text get a
// valid pointer. The result points into the string, which must outlive its use.
const WCHAR* Chars(const NString& text)
{
    const WCHAR* chars = text;
    return chars ? chars : u"";
}

// A button without a window has a null handle, so a null control has to be ruled out first, or the
// two would compare equal.
bool IsButton(NButton& button, HWND control)
{
    return control && button.GetHwnd() == control && IsWindow(control);
}

// Skips a button without a window, which lets the callers clean up without knowing whether the
// buttons were ever made.
void DestroyButton(NButton& button)
{
    if (button.GetHwnd())
        button.Destroy();
}

// The straighten tool's turn: a negative angle turns by its size, a positive one by 360 - angle.
double StraightenTurn(double angle)
{
    // An angle of -3 gives 3, an angle of 3 gives 357, and 0 gives 360, a full turn.
    return angle < 0 ? -angle : 360 - angle;
}
} // namespace

// Drops the earlier copy first, so one call's picture never mixes with another's. The picture then
// lies in the store, or in kept if the store reports nothing stored.
void QuickFixStartPicture::Save(const NImage& picture)
{
    Delete();
    store.Save(picture);
    // A store that cannot write keeps the picture in memory, so that Cancel can still restore it.
    if (!store.Stored())
        kept.CopyFrom(picture);
}

// Tries the store before the copy in memory. With neither held it returns false and leaves the
// picture untouched. Loading does not drop the copy; callers do that with Delete.
bool QuickFixStartPicture::LoadInto(NImage& picture) const
{
    if (store.Stored())
    {
        store.Load(picture);
        return true;
    }
    if (kept.valid)
        return picture.CopyFrom(kept);
    return false;
}

void QuickFixStartPicture::Delete()
{
    store.Delete();
    kept.Destroy();
}

CEditQuickFixHandler::CEditQuickFixHandler() = default;

// The two button groups share one font, and each destroy method deletes it only when the other
// group has no window. The brush cursor was made with CreateIconIndirect and is owned here. The
// entries in cursors are system or shared cursors and must not be destroyed.
CEditQuickFixHandler::~CEditQuickFixHandler()
{
    CloseOptions();
    DestroyApplyButtons();
    DestroySelectionButtons();
    if (redEyeWindow && IsWindow(redEyeWindow))
        DestroyWindow(redEyeWindow);
    if (brushCursor)
        DestroyIcon(brushCursor);
    if (buttonFont)
        DeleteObject(buttonFont);
}

// Gives null both when no picture is open and when its data is not valid, so callers need to test
// only this pointer.
NImage* CEditQuickFixHandler::Picture() const
{
    return CurrentImage && CurrentImage->image.valid ? &CurrentImage->image : nullptr;
}

RECT CEditQuickFixHandler::Selection() const
{
    return SelectionRect;
}

// GetCursorPos gives screen coordinates. They are converted only if there is a main window;
// without one the result stays in screen coordinates.
POINT CEditQuickFixHandler::CursorClient() const
{
    POINT p{};
    GetCursorPos(&p);
    if (MainHwnd)
        ScreenToClient(MainHwnd, &p);
    return p;
}

POINT CEditQuickFixHandler::ToImage(POINT c) const
{
    return POINT{QuickFixClientToImage(c.x, ImagePosition.x, ZoomLevel),
                 QuickFixClientToImage(c.y, ImagePosition.y, ZoomLevel)};
}

POINT CEditQuickFixHandler::ToClient(POINT p, bool plain) const
{
    return POINT{QuickFixImageToClient(p.x, ImagePosition.x, ZoomLevel, plain),
                 QuickFixImageToClient(p.y, ImagePosition.y, ZoomLevel, plain)};
}

// Each corner is converted on its own and not sorted, so a selection dragged up or to the left
// stays reversed here. The two layout methods sort a copy of the selection before they place
// buttons.
RECT CEditQuickFixHandler::SelectionOnClient() const
{
    const POINT tl = ToClient(POINT{SelectionRect.left, SelectionRect.top});
    const POINT br = ToClient(POINT{SelectionRect.right, SelectionRect.bottom});
    return RECT{tl.x, tl.y, br.x, br.y};
}

// The high bit means the key is down; the low bit is only the toggle state, so the value has to be
// masked.
bool CEditQuickFixHandler::ShiftHeld() const
{
    return (GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

// Pass true for dropCache when the picture's pixels have changed, or the display may still be
// drawn from the cached image. UpdateWindow paints at once instead of waiting for the message
// queue, which keeps a drag in step with the mouse.
void CEditQuickFixHandler::RepaintNow(bool dropCache)
{
    if (dropCache && host)
        host->DropCachedDisplayImage();
    if (MainHwnd)
    {
        InvalidateRect(MainHwnd, nullptr, FALSE);
        UpdateWindow(MainHwnd);
    }
}

// Goes before a change and RecordStep after it. The picture must hold its real content at this
// point, not a preview, so the apply methods put the start picture back before they call this.
void CEditQuickFixHandler::RecordFirstStep()
{
    if (host && Picture())
        host->UndoHistory().AddFirstStep(*Picture(), host->DrawingObjects());
}

void CEditQuickFixHandler::RecordStep()
{
    if (host && Picture())
        host->UndoHistory().AddStep(*Picture(), host->DrawingObjects());
}

void CEditQuickFixHandler::Refresh(bool refreshCommands)
{
    if (host)
        host->RefreshAfterPictureChange(refreshCommands);
}

// The order matters. LeaveTool reads the old tool number, so it runs before the number changes.
// EnterTool comes after the selection is emptied, because some tools set their own. The options
// panel opens last. Tool 0 means no tool, and calling with 0 is also how a tool is cancelled.
bool CEditQuickFixHandler::SelectTool(int newTool, bool refresh)
{
    LeaveTool();
    // Without a current picture no tool can start, whatever number was asked for.
    tool = CurrentImage ? newTool : 0;
    SelectionRect = RECT{};
    if (tool != 0)
    {
        CompareMode = 0;
        if (host && host->BrowserShowing() && MainHwnd)
            SendMessageW(MainHwnd, WM_COMMAND, kCommandShowViewer, 0);
        // The conversion comes before EnterTool, so the start pictures and working copies made
        // there already have at least 24 bits.
        if (NImage* picture = Picture(); picture && picture->bitCount < 24)
            picture->ConvertBitDepth(24, 0);
        // A number outside the table is treated as no tool, so EnterTool falls to its default case
        // and no panel opens.
        if (tool < 0 || tool >= kQuickFixToolCount)
            tool = 0;
    }
    EnterTool(tool);
    if (tool != 0)
        OpenOptions(tool);
    if (refresh)
    {
        if (host)
            host->UpdateCommandStates();
        RepaintNow(false);
    }
    return true;
}

void CEditQuickFixHandler::DestroyToolWindows()
{
    DestroyRedEyeResultWindow();
}

// Puts the start picture back if one is still held. The apply methods delete their start copy
// before they leave the tool, so this finds nothing then and the applied result stays. On a plain
// cancel the copy is still there and replaces the preview.
void CEditQuickFixHandler::RestoreStart(QuickFixStartPicture& start, bool updateStates)
{
    NImage* picture = Picture();
    if (start.Held() && picture)
    {
        start.LoadInto(*picture);
        Refresh(false);
        // Either the command states are updated or the fit command is posted, not both. With
        // updateStates set but no host, the fit command is still posted.
        if (updateStates && host)
            host->UpdateCommandStates();
        else if (MainHwnd)
            PostMessageW(MainHwnd, WM_COMMAND, kCommandFitToArea, 0);
    }
    start.Delete();
}

// Tools without a panel open nothing. The handler is handed to the panel before the window is
// created, and a panel whose window cannot be made is released at once, so optionsPanel does not
// keep an object that failed to open.
void CEditQuickFixHandler::OpenOptions(int forTool)
{
    const QuickFixPanel* panel = QuickFixPanelOf(forTool);
    if (!panel || !MainHwnd)
        return;
    optionsPanel = std::make_unique<QuickFixOptionsDlg>(*panel);
    optionsPanel->SetUserData(this);
    if (!optionsPanel->DoModeless(optionsPanel->Resource(), MainHwnd))
        optionsPanel.reset();
}

// The window is destroyed while its dialog object still exists, since the object may receive
// messages during destruction. The window may already be gone, hence the IsWindow test.
void CEditQuickFixHandler::CloseOptions()
{
    if (optionsPanel && optionsPanel->GetHwnd() && IsWindow(optionsPanel->GetHwnd()))
        DestroyWindow(optionsPanel->GetHwnd());
    optionsPanel.reset();
}

// Rebuilds the mask at the size in the settings, then the cursor to match. It works only while the
// clone tool is active, so SelectTool must set the tool number before EnterTool calls it. The
// result tells whether the cursor was made: a mask that fails to load leaves cloneMask empty and
// does not by itself give false.
bool CEditQuickFixHandler::ReloadCloneMask()
{
    if (tool != kQuickFixClone)
        return false;
    cloneMask.Destroy();
    if (!LoadMaskPicture(u"clone.png", cloneMask))
        cloneMask.Destroy();
    if (cloneMask.valid && cloneMask.bitCount < 24)
        cloneMask.ConvertBitDepth(24, 0);
    // Keeps the mask at one pixel or more, even if the setting is zero or negative.
    const int size = std::max(1, AppSettings.EditQuickFixToolsCloneSize);
    if (cloneMask.valid)
        cloneMask.Resize(size, size, 0, false);
    return MakeBrushCursor(kQuickFixClone);
}

// Draws the preview again for the two tools that work on a region; other tools get false.
bool CEditQuickFixHandler::PreviewRegionTool()
{
    if (tool == kQuickFixFocus)
        return ApplyFocus();
    if (tool == kQuickFixTiltShift)
        return ApplyTiltShift();
    return false;
}

// Takes down what EnterTool set up for the current tool and puts the start picture back where a
// preview replaced it. It leaves the tool number alone, so SelectTool has to change it afterwards.
void CEditQuickFixHandler::LeaveTool()
{
    CloseOptions();
    switch (tool)
    {
    case kQuickFixSelect:
        DestroySelectionButtons();
        break;
    case kQuickFixStraighten:
        DestroyApplyButtons();
        // ApplyStraighten destroys straightenStart before it gets here, so the restore happens
        // only when the tool is left without applying. Otherwise the picture on screen is just the
        // shrunken preview.
        if (straightenStart.valid && Picture())
        {
            Picture()->CopyFrom(straightenStart);
            Refresh(false);
            // Posted rather than sent, so the view is fitted after the current message has been
            // handled.
            if (MainHwnd)
                PostMessageW(MainHwnd, WM_COMMAND, kCommandFitToArea, 0);
        }
        straightenStart.Destroy();
        straightenPreview.Destroy();
        break;
    case kQuickFixRedEye:
    case kQuickFixManualRedEye:
        DestroyToolWindows();
        break;
    case kQuickFixEraser:
        eraserPoints.clear();
        break;
    case kQuickFixRepairMarker:
    case kQuickFixRepairLasso:
    case kQuickFixTextLasso:
        repairPoints.clear();
        break;
    case kQuickFixClone:
        cloneMask.Destroy();
        cloneOffsetSet = false;
        break;
    case kQuickFixBlurPen:
        penPoints.clear();
        penImage.Destroy();
        break;
    case kQuickFixFocus:
        DestroyApplyButtons();
        RestoreStart(focusStart, false);
        break;
    case kQuickFixTiltShift:
        DestroyApplyButtons();
        RestoreStart(tiltShiftStart, false);
        break;
    case kQuickFixCutOut:
        cutOutPoints.clear();
        for (auto& list : cutOutMarkers)
            list.clear();
        // Unlike focus and tilt-shift, this only drops the start copy; the picture stays as it is.
        cutOutStart.Delete();
        break;
    case kQuickFixPerspective:
        for (NImage& grabber : grabberImages)
            grabber.Destroy();
        // EnterPerspective may have shrunk the picture itself, so leaving must bring the full-size
        // one back.
        RestoreStart(perspectiveStart, true);
        perspectiveWork.Destroy();
        break;
    default:
        break;
    }
}

// Prepares the state, cursor and buttons of a tool. Focus, tilt-shift, straighten and perspective
// change the open picture itself to show a preview, so each keeps a copy of the original first.
void CEditQuickFixHandler::EnterTool(int newTool)
{
    NImage* picture = Picture();
    switch (newTool)
    {
    case kQuickFixManualRedEye:
        // Raises a low zoom to 2.5 but keeps a higher one.
        if (ZoomLevel < 2.5f)
            ZoomLevel = 2.5f;
        if (host)
            host->SetViewZoom(ZoomLevel, true);
        break;
    case kQuickFixStraighten:
        EnterStraighten();
        break;
    case kQuickFixClone:
        EnterClone();
        break;
    case kQuickFixEraser:
        eraserPoints.clear();
        MakeBrushCursor(kQuickFixEraser);
        break;
    case kQuickFixFreeSelect:
    case kQuickFixColorSelect:
        SetToolCursor(kCursorLasso);
        freePoints.clear();
        break;
    case kQuickFixBlurPen:
        EnterBlurPen();
        break;
    case kQuickFixFocus:
    case kQuickFixTiltShift:
        if (picture)
        {
            QuickFixStartPicture& start = newTool == kQuickFixFocus ? focusStart : tiltShiftStart;
            // The copy must be taken before the preview below changes the picture, since both
            // cancelling and applying start from it.
            start.Save(*picture);
            CreateApplyButtons();
            SetToolCursor(kCursorDrawSelect);
            const int w = picture->width, h = picture->height;
            // Focus starts with the middle half of the height, tilt-shift with the third quarter.
            // For 800 by 600 that is rows 150 to 450 and rows 300 to 450, both over the full
            // width.
            SelectionRect = newTool == kQuickFixFocus ? RECT{0, h / 4, w, h / 4 + h / 2}
                                                      : RECT{0, h / 2, w, h / 2 + h / 4};
            if (newTool == kQuickFixFocus)
                ApplyFocus();
            else
                ApplyTiltShift();
            // Comes after the selection is set, because the buttons are placed below its lower
            // edge.
            LayoutApplyButtons();
        }
        break;
    case kQuickFixRepairMarker:
        repairPoints.clear();
        MakeBrushCursor(kQuickFixRepairMarker);
        break;
    case kQuickFixRepairLasso:
    case kQuickFixTextLasso:
        repairPoints.clear();
        break;
    case kQuickFixRepairAutomatic:
        RepairWholeImage();
        break;
    case kQuickFixCutOut:
        cutOutPoints.clear();
        for (auto& list : cutOutMarkers)
            list.clear();
        // Set before the cursor is made, as the mode picks the cursor's colour.
        cutOutMode = 2;
        MakeBrushCursor(kQuickFixCutOut);
        SetBrushCursor();
        if (picture)
            cutOutStart.Save(*picture);
        break;
    case kQuickFixPerspective:
        EnterPerspective();
        break;
    default:
        break;
    }
}

void CEditQuickFixHandler::EnterClone()
{
    // The brush weighs by each pixel's first byte: a grey or palette mask is brought to 24 bits.
    ReloadCloneMask();
    // Forgets the source point of an earlier use, so cloning does not go on from a place in
    // another picture.
    cloneOffsetSet = cloneSourceSet = false;
    cloneSource = POINT{};
}

// Runs the chosen effect once over a full copy of the picture and leaves the picture itself
// unchanged. Effect number 0 keeps a plain copy.
void CEditQuickFixHandler::EnterBlurPen()
{
    penPoints.clear();
    penImage.Destroy();
    NImage* picture = Picture();
    if (!picture)
        return;
    penImage.CopyFrom(*picture);
    const int effect = PenEffectNumber(AppSettings.EditQuickFixToolsBlurPenEffect);
    if (effect != 0)
        ApplyImageEffect(penImage, effect, nullptr, AppSettings.EditQuickFixToolsBlurPenEffectStrength,
                         nullptr);
    // The picture already has at least 24 bits here, so this matters only if the effect left its
    // result with fewer.
    if (penImage.valid && penImage.bitCount < 24)
        penImage.ConvertBitDepth(24, 0);
    MakeBrushCursor(kQuickFixBlurPen);
}

// Keeps the full-size picture in straightenStart and shows a copy at display size instead.
// Dragging then turns the small copy, and ApplyStraighten repeats the final angle on the full-size
// one.
void CEditQuickFixHandler::EnterStraighten()
{
    NImage* picture = Picture();
    if (!picture)
        return;
    // Sent, not posted: the fitted ZoomLevel must be in place before the size below is worked out
    // from it.
    if (MainHwnd)
        SendMessageW(MainHwnd, WM_COMMAND, kCommandFitToArea, 0);
    straightenStart.CopyFrom(*picture);
    straightenPreview.CopyFrom(*picture);
    // At a zoom of 0.25 a picture of 4000 by 3000 becomes 1000 by 750. The lower limit of 1 keeps
    // a very thin picture from losing a whole dimension.
    const int w = std::max(1, static_cast<int>(picture->width * ZoomLevel));
    const int h = std::max(1, static_cast<int>(picture->height * ZoomLevel));
    straightenPreview.Resize(w, h, 9, false);
    picture->CopyFrom(straightenPreview);
    if (host)
        host->DropCachedDisplayImage();
    // The picture now has its display size, so it is shown at 100 percent; keeping the old zoom
    // would shrink it a second time.
    if (MainHwnd)
        SendMessageW(MainHwnd, WM_COMMAND, kCommandZoom100, 0);
    straightenAngle = 0;
    moving = draggingHorizontal = draggingVertical = false;
    // A small upright mark around the middle: for 1000 by 750 it runs from 499, 370 to 501, 385.
    SelectionRect = RECT{w / 2 - 1, h / 2 - 5, w / 2 + 1, h / 2 + 10};
    CreateApplyButtons();
}

// Adds the vertical mouse movement to the angle and builds the preview anew. Each step starts from
// straightenPreview and not from the last result, so rotation losses do not pile up during a long
// drag.
void CEditQuickFixHandler::StraightenDrag(int dy, int cursorX)
{
    NImage* picture = Picture();
    if (!picture || !straightenPreview.valid)
        return;
    RECT client{};
    if (MainHwnd)
        GetClientRect(MainHwnd, &client);
    // The middle of the area between the margins. With a client width of 1000, a left margin of
    // 100 and no right margin it is 550.
    const int centre = (ImageAreaMargins.left + client.right - ImageAreaMargins.right - client.left) / 2;
    // Twenty pixels make one degree. The sign flips at the centre, so pulling down on the left and
    // pushing up on the right turn the picture the same way.
    straightenAngle += cursorX < centre ? dy / 20.0 : -dy / 20.0;
    picture->CopyFrom(straightenPreview);
    picture->RotateByAngle(StraightenTurn(straightenAngle), RGB(255, 0, 255));
    const double m = std::abs(straightenAngle);
    // The turned picture is enlarged by an amount that depends on the angle, then cut back to the
    // preview's size. This moves the corners filled with magenta towards the outside and keeps the
    // displayed size constant.
    picture->ResizeImage(StraightenGrownSize(picture->width, m), StraightenGrownSize(picture->height, m));
    picture->ResizeCanvas(straightenPreview.width, straightenPreview.height, 4, 0);
    RepaintNow(true);
}

// Repeats the drag's steps on the full-size picture, with shear rotation and a final sharpening,
// and records them as one undo step. With nothing to apply it just leaves the tool.
void CEditQuickFixHandler::ApplyStraighten()
{
    NImage* picture = Picture();
    if (!picture || !straightenStart.valid)
    {
        SelectTool(0, true);
        return;
    }
    // Replaces the preview before RecordFirstStep, so undo gets the untouched full-size picture.
    // The copy is then destroyed, which also stops LeaveTool from putting it back over the result.
    picture->CopyFrom(straightenStart);
    const int startWidth = straightenStart.width, startHeight = straightenStart.height;
    straightenStart.Destroy();
    RecordFirstStep();
    picture->RotateByShear(StraightenTurn(straightenAngle), RGB(255, 0, 255));
    const double m = std::abs(straightenAngle);
    picture->Resize(StraightenGrownSize(picture->width, m), StraightenGrownSize(picture->height, m), 9,
                    false);
    // Cuts the grown picture back to its original width and height, so straightening does not
    // change the picture's size.
    picture->ResizeCanvas(startWidth, startHeight, 4, 0);
    picture->UnsharpMask(1, 0.5f, 0);
    RecordStep();
    Refresh(false);
    if (MainHwnd)
        SendMessageW(MainHwnd, WM_COMMAND, kCommandFitToArea, 0);
    SelectTool(0, true);
}

// Saves the picture, shrinks it if PerspectiveScaleOf asks for that, then sets up corners,
// grabbers and zoom. The size used for the corners is read again after the shrink, so they fit the
// working picture.
void CEditQuickFixHandler::EnterPerspective()
{
    NImage* picture = Picture();
    if (!picture)
        return;
    perspectiveStart.Save(*picture);
    const int w = picture->width, h = picture->height;
    perspectiveScale = PerspectiveScaleOf(w, h);
    // Only scales below 1 change the picture: 0.5 turns 4000 by 3000 into 2000 by 1500.
    if (perspectiveScale < 1.0f)
    {
        picture->Resize(std::max(1, static_cast<int>(w * perspectiveScale)),
                        std::max(1, static_cast<int>(h * perspectiveScale)), 9, false);
    }
    const int pw = picture->width, ph = picture->height;
    for (RECT& r : grabbers)
        r = RECT{};
    // The order is top left, top right, bottom left, bottom right, in picture coordinates.
    corners[0] = POINT{0, 0};
    corners[1] = POINT{pw, 0};
    corners[2] = POINT{0, ph};
    corners[3] = POINT{pw, ph};
    static constexpr const WCHAR* kGrabbers[4] = {u"PerspectiveGrabberH1", u"PerspectiveGrabberV1",
                                                  u"PerspectiveGrabberH2", u"PerspectiveGrabberV2"};
    for (int i = 0; i < 4; ++i)
    {
        grabberImages[i].Destroy();
        if (NSkin* skin = CurrentSkin(); !skin || !skin->LoadSkinImage(grabberImages[i], kGrabbers[i], true))
        {
            // Without the skin's picture a plain handle keeps the grabber usable.
            const bool across = i < 2;
            grabberImages[i].Create(across ? 12 : 24, across ? 24 : 12, 32, RGB(255, 255, 255));
            // Channel 4 is alpha; filling it with 255 makes the handle opaque.
            grabberImages[i].FillChannel(4, 255);
            DrawRectOutlineDC(grabberImages[i].dc, 0, 0, grabberImages[i].width, grabberImages[i].height, 1,
                              0);
        }
        // Done for skin pictures and plain handles alike, so both can be drawn with the same alpha
        // blending.
        grabberImages[i].PremultiplyAlpha();
    }
    previewPlaced = false;
    // Taken after the shrink, so it has the same size as the corners describe.
    perspectiveWork.CopyFrom(*picture);
    cornerDrag = false;
    std::fill(std::begin(grabberDrag), std::end(grabberDrag), false);
    coupleO = coupleU = -1;
    // Leaves space for a grabber on both sides plus 10 pixels. A screen width of 1920, grabbers 12
    // wide and no margins leave 1886.
    const int room = GetSystemMetrics(SM_CXFULLSCREEN) - 2 * grabberImages[0].width - 10 -
                     ImageAreaMargins.left - ImageAreaMargins.right;
    const int roomHigh = GetSystemMetrics(SM_CYFULLSCREEN) - 2 * grabberImages[2].height - 10 -
                         ImageAreaMargins.top - ImageAreaMargins.bottom - GetSystemMetrics(SM_CYMENU);
    // The smaller ratio makes both directions fit. If margins and grabbers leave no space, the old
    // zoom stays, as the result would be zero or negative.
    if (room > 0 && roomHigh > 0)
        ZoomLevel = std::min(static_cast<float>(room) / pw, static_cast<float>(roomHigh) / ph);
    Refresh(false);
    RepaintNow(true);
    if (host)
        host->UpdateViewPanState();
    if (MainHwnd)
        SetFocus(MainHwnd);
}

// Cancels the tool rather than applying it: SelectTool(0) goes through LeaveTool, which restores
// the start picture. False tells the caller that neither of these tools was active.
bool CEditQuickFixHandler::EndPreviewTool()
{
    if (tool != kQuickFixStraighten && tool != kQuickFixPerspective)
        return false;
    SelectTool(0, true);
    return true;
}

// Made on first use from the system's menu font and shared by both button groups. The handler owns
// it; buttons must not delete it.
HFONT CEditQuickFixHandler::ButtonFont()
{
    if (!buttonFont)
    {
        NONCLIENTMETRICSW metrics{};
        // Windows reads the structure's size from this field and rejects the call if it is not
        // set.
        metrics.cbSize = sizeof(metrics);
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        LOGFONTW font = metrics.lfMenuFont;
        font.lfQuality = CLEARTYPE_QUALITY;
        buttonFont = CreateFontIndirectW(&font);
    }
    return buttonFont;
}

// Does nothing if the buttons exist, so entering twice makes no second pair. Both are created at
// the corner with unscaled sizes; LayoutApplyButtons gives them their place and DPI size.
void CEditQuickFixHandler::CreateApplyButtons()
{
    if (applyButton.GetHwnd() || !MainHwnd)
        return;
    // The strings are kept in locals because Chars only points into them while the windows are
    // being created.
    const NString yes = Text(u"Messages", u"Yes", u"Yes"), no = Text(u"Messages", u"No", u"No");
    applyButton.CreateEx(0, u"NButton", Chars(yes), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 70, 22,
                         MainHwnd, nullptr, nullptr);
    cancelButton.CreateEx(0, u"NButton", Chars(no), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 70, 22,
                          MainHwnd, nullptr, nullptr);
    applyButton.SetIconIndex(0);
    cancelButton.SetIconIndex(1);
    applyButton.SetFont(ButtonFont());
    cancelButton.SetFont(ButtonFont());
}

void CEditQuickFixHandler::DestroyApplyButtons()
{
    DestroyButton(applyButton);
    DestroyButton(cancelButton);
    // The buttons go first because they use the font, and the font goes only if the selection
    // buttons are not using it too.
    if (buttonFont && !selectionButtons[0].GetHwnd())
    {
        DeleteObject(buttonFont);
        buttonFont = nullptr;
    }
}

void CEditQuickFixHandler::LayoutApplyButtons()
{
    if (!applyButton.GetHwnd())
        return;
    // Works on a copy, so sorting the edges does not disturb a drag that is still changing
    // SelectionRect.
    RECT s = SelectionRect;
    if (s.left > s.right)
        std::swap(s.left, s.right);
    if (s.top > s.bottom)
        std::swap(s.top, s.bottom);
    const POINT tl = ToClient(POINT{s.left, s.top}, true), br = ToClient(POINT{s.right, s.bottom}, true);
    // The pair meets at the middle of the selection. At 100 percent DPI, a selection from x 100 to
    // 500 with its bottom at 400 puts the buttons at x 230 and 300, with their top at 410.
    const int w = ScaleByDpi(70), h = ScaleByDpi(22), top = br.y + ScaleByDpi(10), centre = (tl.x + br.x) / 2;
    MoveWindow(applyButton.GetHwnd(), centre - w, top, w, h, TRUE);
    MoveWindow(cancelButton.GetHwnd(), centre, top, w, h, TRUE);
}

void CEditQuickFixHandler::CreateSelectionButtons()
{
    if (selectionButtons[0].GetHwnd() || !MainHwnd)
        return;
    // Each key is also the fallback caption. The order is fixed by OnChildCommand, which tells the
    // buttons apart by index, and kIcons must follow it too.
    static constexpr const WCHAR* kKeys[5] = {u"Crop", u"Copy", u"Zoom", u"Tools", u"Sizes"};
    static constexpr int kIcons[5] = {18, 15, 17, 9, 11};
    for (int i = 0; i < 5; ++i)
    {
        const NString caption = Text(u"Dlg_EditQuickFixTools", kKeys[i], kKeys[i]);
        selectionButtons[i].CreateEx(0, u"NButton", Chars(caption), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0,
                                     0, 24, 22, MainHwnd, nullptr, nullptr);
        selectionButtons[i].SetIconIndex(kIcons[i]);
        selectionButtons[i].SetFont(ButtonFont());
    }
}

void CEditQuickFixHandler::DestroySelectionButtons()
{
    for (NButton& button : selectionButtons)
        DestroyButton(button);
    // The mirror of the test in DestroyApplyButtons: the font stays while the apply buttons still
    // use it.
    if (buttonFont && !applyButton.GetHwnd())
    {
        DeleteObject(buttonFont);
        buttonFont = nullptr;
    }
}

void CEditQuickFixHandler::LayoutSelectionButtons()
{
    if (!selectionButtons[0].GetHwnd())
        return;
    RECT s = SelectionRect;
    if (s.left > s.right)
        std::swap(s.left, s.right);
    if (s.top > s.bottom)
        std::swap(s.top, s.bottom);
    const POINT tl = ToClient(POINT{s.left, s.top}), br = ToClient(POINT{s.right, s.bottom});
    // Each button takes a fifth of the selection's width, but at least 24 and at most 100 scaled
    // pixels. On a narrow selection the row is therefore wider than the selection itself.
    const int g = br.x - tl.x;
    int width = ScaleByDpi(24);
    if (g / 5 >= ScaleByDpi(24))
        width = std::min(ScaleByDpi(100), g / 5);
    const int height = ScaleByDpi(22), top = br.y + ScaleByDpi(4);
    const int c = (tl.x + br.x) / 2, x = c - width / 2;
    // The third button is centred and the others lie on both sides. At 100 percent DPI a selection
    // from x 100 to 400 gives a width of 60 and left edges at 100, 160, 220, 280 and 340.
    const int lefts[5] = {x - 2 * width, x - width, x, c + width / 2, c + width / 2 + width};
    for (int i = 0; i < 5; ++i)
        MoveWindow(selectionButtons[i].GetHwnd(), lefts[i], top, width, height, TRUE);
}

// Finds the button by its window handle and the active tool. False means the control is not one of
// this tool's buttons, so the caller can handle it otherwise.
bool CEditQuickFixHandler::OnChildCommand(HWND control)
{
    switch (tool)
    {
    case kQuickFixSelect:
        if (IsButton(selectionButtons[0], control))
        {
            // The command needs the selection, and SelectTool empties it, so the command is sent
            // first and has finished before the tool is left. Zooming to the selection follows the
            // same order.
            SendMessageW(MainHwnd, WM_COMMAND, kCommandCrop, 0);
            SelectTool(0, true);
        }
        else if (IsButton(selectionButtons[1], control))
            SendMessageW(MainHwnd, WM_COMMAND, kCommandCopy, 0);
        else if (IsButton(selectionButtons[2], control))
        {
            SendMessageW(MainHwnd, WM_COMMAND, kCommandZoomToSelection, 0);
            SelectTool(0, true);
        }
        else if (IsButton(selectionButtons[3], control))
        {
            RECT r{};
            // Screen coordinates of the button, so the menu opens at its lower left corner.
            GetWindowRect(control, &r);
            ShowSelectionMenu(r.left, r.bottom);
        }
        else if (IsButton(selectionButtons[4], control))
            ShowCropSizeMenu(control);
        else
            return false;
        return true;
    case kQuickFixStraighten:
        if (IsButton(applyButton, control))
            ApplyStraighten();
        else if (IsButton(cancelButton, control))
            SelectTool(0, true);
        else
            return false;
        return true;
    case kQuickFixFocus:
    case kQuickFixTiltShift:
    case kQuickFixRedEye:
    case kQuickFixManualRedEye:
    {
        const bool apply = IsButton(applyButton, control);
        if (!apply && !IsButton(cancelButton, control))
            return false;
        if (tool == kQuickFixFocus)
            ApplyFocusButton(apply);
        else if (tool == kQuickFixTiltShift)
            ApplyTiltShiftButton(apply);
        else
            ApplyRedEyeButton(apply);
        return true;
    }
    default:
        return false;
    }
}

// Goes back to the start picture in both cases, as the current one carries the preview. When
// applying, the effect is then run on the clean picture between the two undo calls. The selection
// is read before SelectTool empties it.
void CEditQuickFixHandler::ApplyFocusButton(bool apply)
{
    NImage* picture = Picture();
    if (picture)
        focusStart.LoadInto(*picture);
    // Must happen before SelectTool, or LeaveTool would restore the start picture over the applied
    // effect.
    focusStart.Delete();
    if (apply && picture)
    {
        RecordFirstStep();
        const RECT& s = SelectionRect;
        picture->FocusArea(s.left, s.top, s.right - s.left, s.bottom - s.top,
                           AppSettings.EditQuickFixToolsFocusEffectBlurStrength);
        RecordStep();
    }
    Refresh(false);
    if (host)
        host->UpdateCommandStates();
    SelectTool(0, true);
}

// Follows the same order as ApplyFocusButton: restore, drop the copy, record, apply, record,
// leave.
void CEditQuickFixHandler::ApplyTiltShiftButton(bool apply)
{
    NImage* picture = Picture();
    if (picture)
        tiltShiftStart.LoadInto(*picture);
    tiltShiftStart.Delete();
    if (apply && picture)
    {
        RecordFirstStep();
        const int b = AppSettings.EditQuickFixToolsTiltShiftEffectBlurStrength;
        const int angle = AppSettings.EditQuickFixToolsTiltShiftEffectAngle;
        // A strength of 20 passes 10 and 20. A negative angle is moved into the range of a full
        // circle, so -30 becomes 330.
        picture->TiltShift(b / 2, b, SelectionRect.top, SelectionRect.bottom,
                           AppSettings.EditQuickFixToolsTiltShiftEffectContrast,
                           AppSettings.EditQuickFixToolsTiltShiftEffectSaturation,
                           angle < 0 ? 360 + angle : angle);
        RecordStep();
    }
    Refresh(false);
    if (host)
        host->UpdateCommandStates();
    SelectTool(0, true);
}

// Corrects a copy of the selected area and draws it back, so pixels outside the selection are not
// touched. Without apply, it only closes the tool.
void CEditQuickFixHandler::ApplyRedEyeButton(bool apply)
{
    NImage* picture = Picture();
    if (apply && picture)
    {
        RecordFirstStep();
        RECT s = SelectionRect;
        const int w = s.right - s.left, h = s.bottom - s.top;
        // An empty or reversed selection has no area to copy, so no pixels are changed.
        if (w > 0 && h > 0)
        {
            NImage area(w, h, 32, 0);
            if (area.valid)
            {
                BitBlt(area.dc, 0, 0, w, h, picture->dc, s.left, s.top, SRCCOPY);
                // Both red-eye tools correct the area; the automatic one once did not.
                RedEyeCorrect(area);
                area.Blit(picture->dc, s.left, s.top, SRCCOPY);
            }
        }
        RecordStep();
        Refresh(true);
        // The manual tool stays active after a correction, so the next eye can be done straight
        // away; the automatic one goes on to close.
        if (tool == kQuickFixManualRedEye)
            return;
    }
    DestroyToolWindows();
    SelectTool(0, true);
}

bool CEditQuickFixHandler::OnAcceleratorCommand(HWND)
{
    return false;
}

bool CEditQuickFixHandler::RunHelpWindow()
{
    const WCHAR *titleKey = nullptr, *messageKey = nullptr;
    // The keys chosen for the tool also serve as the fallback texts for title and message.
    QuickFixHelpKeys(tool, titleKey, messageKey);
    QuickFixHelpDlg dialog(MainHwnd, Text(u"Dlg_EditQuickFixHelpWindow", titleKey, titleKey),
                           Text(u"Dlg_EditQuickFixHelpWindow", messageKey, messageKey));
    // A dialog that cannot be made is asked for again next time.
    const INT_PTR result = dialog.DoModal();
    return result == IDOK || result == -1;
}

// Without a module handle nothing is loaded, and SetToolCursor shows the arrow for entries that
// are still empty.
bool CEditQuickFixHandler::LoadCursors(HINSTANCE handle)
{
    if (!handle)
        return false;
    instance = handle;
    cursors[kCursorMove] = LoadCursorW(nullptr, IDC_SIZEALL);
    cursors[kCursorCross] = LoadCursorW(nullptr, IDC_CROSS);
    cursors[kCursorSizeNS] = LoadCursorW(nullptr, IDC_SIZENS);
    cursors[kCursorSizeWE] = LoadCursorW(nullptr, IDC_SIZEWE);
    cursors[kCursorSizeNWSE] = LoadCursorW(nullptr, IDC_SIZENWSE);
    cursors[kCursorSizeNESW] = LoadCursorW(nullptr, IDC_SIZENESW);
    // Loads a cursor from the module at DPI size, or takes a similar system cursor if that fails.
    // LR_SHARED leaves ownership with the system, which is why the destructor does not destroy
    // these.
    const auto load = [&](int id, const WCHAR* fallback)
    {
        auto cursor = static_cast<HCURSOR>(LoadImageW(handle, MAKEINTRESOURCEW(id), IMAGE_CURSOR,
                                                      ScaleByDpi(32), ScaleByDpi(32), LR_SHARED));
        return cursor ? cursor : LoadCursorW(nullptr, fallback);
    };
    cursors[kCursorDrawSelect] = load(437, IDC_CROSS);
    cursors[kCursorLasso] = load(438, IDC_CROSS);
    cursors[kCursorFill] = load(472, IDC_CROSS);
    cursors[kCursorHand] = load(326, IDC_HAND);
    cursors[kCursorGrab] = load(327, IDC_SIZEALL);
    cursors[kCursorArrowN] = load(338, IDC_SIZENS);
    cursors[kCursorArrowNE] = load(339, IDC_SIZENESW);
    cursors[kCursorArrowNW] = load(340, IDC_SIZENWSE);
    cursors[kCursorArrowS] = load(341, IDC_SIZENS);
    cursors[kCursorArrowSE] = load(342, IDC_SIZENWSE);
    cursors[kCursorArrowSW] = load(343, IDC_SIZENESW);
    cursors[kCursorArrowE] = load(337, IDC_SIZEWE);
    cursors[kCursorArrowW] = load(344, IDC_SIZEWE);
    return true;
}

void CEditQuickFixHandler::SetToolCursor(Cursor cursor)
{
    SetCursor(cursors[cursor] ? cursors[cursor] : LoadCursorW(nullptr, IDC_ARROW));
}

void CEditQuickFixHandler::SetBrushCursor()
{
    // The cross stands in when MakeBrushCursor has failed or has not run yet.
    SetCursor(brushCursor ? brushCursor : LoadCursorW(nullptr, IDC_CROSS));
}

// Draws a round cursor in the size the brush has on screen. The size depends on the zoom at the
// time of the call, so it has to be made again when the zoom or the brush setting changes.
bool CEditQuickFixHandler::MakeBrushCursor(int forTool)
{
    if (brushCursor)
        DestroyIcon(brushCursor);
    // Cleared at once, so an early return below does not leave a handle to a destroyed cursor.
    brushCursor = nullptr;
    int s = static_cast<int>(10 * ZoomLevel);
    COLORREF colour = 0;
    switch (forTool)
    {
    case kQuickFixClone:
        s = static_cast<int>(AppSettings.EditQuickFixToolsCloneSize * ZoomLevel);
        colour = 0xFFFFFF;
        break;
    case kQuickFixEraser:
        s = static_cast<int>(AppSettings.EditQuickFixToolsEraserSize * ZoomLevel);
        colour = static_cast<COLORREF>(AppSettings.EditQuickFixToolsEraserColor);
        break;
    case kQuickFixBlurPen:
        s = static_cast<int>(AppSettings.EditQuickFixToolsBlurPenSize * ZoomLevel);
        colour = 0xFFFFFF;
        break;
    case kQuickFixRepairMarker:
        s = static_cast<int>(AppSettings.EditQuickFixToolsRepairPenSize * ZoomLevel);
        colour = 0xFF00FF;
        break;
    default:
        break;
    }
    // A brush of 50 at zoom 2.5 gives 125. At zoom 5 it would be 250 and is cut to 200, so the
    // cursor is then smaller than the real brush.
    s = std::clamp(s, 4, 200);
    // Cut-out uses a fixed size of 16 and shows the marker mode by colour. COLORREF keeps red in
    // the lowest byte, so mode 2, set on entry, gives red.
    if (forTool == kQuickFixCutOut)
    {
        static constexpr COLORREF kMarkerColours[4] = {0xFF00FF, 0x00C800, 0x0000FF, 0xE60000};
        s = 16;
        colour = kMarkerColours[std::clamp(cutOutMode, 0, 3)];
    }
    brushCursorSize = s;
    // In a cursor mask white lets the screen through and black covers it, so the black disc marks
    // the cursor's shape.
    NImage mask(s, s, 24, 0xFFFFFF);
    NImage color(s, s, 32, 0);
    NImage alpha(s, s, 24, 0);
    if (!mask.valid || !color.valid || !alpha.valid)
        return false;
    FillEllipseDC(mask.dc, 0, 0, s, s, 0);
    mask.ConvertBitDepth(1, 0);
    FillEllipseDC(color.dc, 0, 0, s, s, colour);
    DrawStyledEllipseDC(color.dc, 0, 0, s, s, 1, 0xFFFFFF, kLineSolid);
    DrawStyledEllipseDC(color.dc, 1, 1, s - 1, s - 1, 1, 0, kLineSolid);
    // A half-transparent disc, fully transparent around it.
    FillEllipseDC(alpha.dc, 0, 0, s, s, 0x7F7F7F);
    alpha.ConvertToGray8();
    color.SetChannelFromGray8(4, alpha);
    // A bitmap still selected into a device context cannot be relied on by CreateIconIndirect, so
    // both are released first.
    mask.DeselectBitmap();
    color.DeselectBitmap();
    // FALSE asks for a cursor instead of an icon and makes the hot spot count; it lies in the
    // middle, at 62 for a size of 125. Windows copies the bitmaps, so the local images may be
    // freed on return.
    ICONINFO info{FALSE, static_cast<DWORD>(s / 2), static_cast<DWORD>(s / 2), mask.bitmap, color.bitmap};
    brushCursor = CreateIconIndirect(&info);
    return brushCursor != nullptr;
}
