// The object editor's tools, its current object and the modified mark.
#include "editor/objects/CEditObjectsHandler.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/NLogMessage.h"
#include "base/ProgramFolder.h"
#include "editor/NUndoHistory.h"
#include "editor/objects/ObjectToolSettings.h"
#include "image/DrawPrimitives.h"
#include "imagefile/NImageFile.h"
#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <cstring>

// Keeps the active tool, its option panel, the current object, AppSettings and the modified mark
// in step. Switching to an object copies its properties into AppSettings, opens the tool for its
// type and puts its frame into SelectionRect. Edits go the other way: ApplyToolSettings writes
// AppSettings back into the current object, or runs one pending bitmap request, and can then mark
// the picture modified with an undo step. Activate starts a picture with the select tool and a
// first undo step, while Reset drops the objects. Window and host steps are skipped when either is
// absent, but object data still changes.
int BitmapRequestMirror = 0;
int BitmapRequestFlip = 0;
int BitmapRequestOriginalSize = 0;
int BitmapRequestAutoContrast = 0;
int BitmapRequestCornerMode = 0;

// Types without a tool of their own fall back to the select tool, so SwitchEditObject can pass the
// result straight to SelectTool.
uint32_t ToolOfObjectType(uint32_t type)
{
    switch (type)
    {
    case kObjectText:
        return kToolText;
    case kObjectRectangle:
        return kToolRectangle;
    case kObjectEllipse:
        return kToolEllipse;
    case kObjectBitmap:
        return kToolBitmap;
    case kObjectPencil:
        return kToolPencil;
    case kObjectHint:
        return kToolHint;
    case kObjectCallout:
        return kToolCallout;
    case kObjectArrowBezier:
        return kToolArrowBezier;
    case kObjectLineBezier:
        return kToolLineBezier;
    case kObjectPolyLine:
        return kToolPolyLine;
    default:
        return kToolSelect;
    }
}

// The result serves two purposes: OptionsOfTool finds the panel by it, and SelectTool refuses a
// new tool whose result is 0.
int OptionsResourceOfTool(uint32_t tool)
{
    switch (tool)
    {
    case kToolSelect:
        return 516;
    case kToolText:
        return 410;
    case kToolRectangle:
        return 411;
    case kToolEllipse:
        return 412;
    case kToolLineBezier:
        return 413;
    case kToolPencil:
        return 414;
    case kToolBitmap:
        return 415;
    case kToolArrowBezier:
        return 416;
    case kToolHint:
        return 417;
    case kToolCallout:
        return 431;
    case kToolPolyLine:
        return 491;
    default:
        return 0;
    }
}

HWND CEditObjectsHandler::MainWindow() const { return MainHwnd; }

bool CEditObjectsHandler::EditTabSelected() const { return host && host->EditTabSelected(); }

void CEditObjectsHandler::RefreshCommands()
{
    if (host)
        host->UpdateCommandStates();
}

// Invalidation alone leaves the painting to the next paint message; update forces it before the
// call returns.
void CEditObjectsHandler::Repaint(bool erase, bool update)
{
    if (!MainWindow())
        return;
    InvalidateRect(MainWindow(), nullptr, erase);
    if (update)
        UpdateWindow(MainWindow());
}

// Panels are matched by resource number, not by their place in the array, so a new panel needs an
// entry here as well as a case in OptionsResourceOfTool.
CEditObjectsHandler::OptionsDlg* CEditObjectsHandler::OptionsOfTool(uint32_t t)
{
    OptionsDlg* all[] = {&selectDlg,  &textDlg,   &rectangleDlg,   &ellipseDlg, &lineBezierDlg, &pencilDlg,
                         &bitmapDlg,  &arrowBezierDlg, &hintDlg, &calloutDlg, &polyLineDlg};
    const int resource = OptionsResourceOfTool(t);
    for (OptionsDlg* d : all)
        if (d->Resource() == resource)
            return d;
    return nullptr;
}

HWND CEditObjectsHandler::OptionsPanel()
{
    OptionsDlg* d = OptionsOfTool(tool);
    return d ? d->GetHwnd() : nullptr;
}

void CEditObjectsHandler::CloseOptions(uint32_t t)
{
    if (OptionsDlg* d = OptionsOfTool(t); d && d->GetHwnd())
        d->Destroy();
}

void CEditObjectsHandler::OpenOptions(uint32_t t)
{
    OptionsDlg* d = OptionsOfTool(t);
    if (!d || !MainWindow())
        return;
    // The handler is attached before the dialog is created, so it is already set while the
    // creation messages run.
    d->SetUserData(this);
    d->DoModeless(d->Resource(), MainWindow());
}

// Fails only on a null module handle; a single cursor that does not load leaves a null entry and
// the result is still true.
bool CEditObjectsHandler::LoadCursors(HINSTANCE handle)
{
    if (!handle)
        return false;
    instance = handle;
    cursors[kCursorSizeAll] = LoadCursorW(nullptr, IDC_SIZEALL);
    cursors[kCursorCross] = LoadCursorW(nullptr, IDC_CROSS);
    cursors[kCursorSizeNS] = LoadCursorW(nullptr, IDC_SIZENS);
    cursors[kCursorSizeWE] = LoadCursorW(nullptr, IDC_SIZEWE);
    cursors[kCursorSizeNWSE] = LoadCursorW(nullptr, IDC_SIZENWSE);
    cursors[kCursorSizeNESW] = LoadCursorW(nullptr, IDC_SIZENESW);
    // Sides are given at 100% scale and enlarged by the DPI factor. LR_SHARED leaves the handles
    // to the system, so they must not be destroyed here; only the kCursorPen entry is created and
    // destroyed by this class.
    const auto load = [&](int id, int side)
    {
        return static_cast<HCURSOR>(
            LoadImageW(handle, MAKEINTRESOURCEW(id), IMAGE_CURSOR, ScaleByDpi(side), ScaleByDpi(side), LR_SHARED));
    };
    cursors[kCursorText] = load(489, 32);
    cursors[kCursorPolyLine] = load(492, 32);
    cursors[kCursorRotateKnob] = load(461, 32);
    cursors[kCursorRotateTopLeft] = load(435, 16);
    cursors[kCursorRotateTopRight] = load(436, 16);
    cursors[kCursorRotateBottomLeft] = load(433, 16);
    cursors[kCursorRotateBottomRight] = load(434, 16);
    return true;
}

// Ends any unfinished mouse action by clearing its flags and remembered positions. The tool, the
// current object id and SelectionRect are not touched, so callers reset those themselves.
void CEditObjectsHandler::ClearDragState()
{
    pendingCreate = moving = resizingVertical = resizingHorizontal = rotating = polyLineOpen = false;
    draggedNode = 0;
    cornerMode = false;
    draggedCorner = 0;
    draggedCornerPoint[0] = draggedCornerPoint[1] = 0;
    draggingPointA = draggingPointB = draggingControl1 = draggingControl2 = false;
    captured = false;
    lastX = lastY = moveX = moveY = lastScreenX = lastScreenY = 0;
}

void CEditObjectsHandler::Activate()
{
    // Kept because tool is overwritten next, and the panel of the old tool must still be found and
    // closed below.
    const uint32_t previous = tool;
    tool = kToolSelect;
    ClearDragState();
    if (cursors[kCursorPen])
        DestroyIcon(cursors[kCursorPen]);
    cursors[kCursorPen] = nullptr;
    CloseOptions(kToolSelect);
    CloseOptions(previous);
    SetRectEmpty(&SelectionRect);
    AcceleratorsEnabled = 1;
    if (styleButton.GetHwnd())
        ShowWindow(styleButton.GetHwnd(), SW_HIDE);
    if (EditTabSelected())
        OpenOptions(kToolSelect);
    modified = false;
    if (CurrentImage && MainWindow())
    {
        WCHAR title[261] = {};
        GetWindowTextW(MainWindow(), title, 260);
        std::u16string text(reinterpret_cast<const char16_t*>(title));
        // A star left in the title would contradict the cleared modified flag, so it is removed; a
        // title without one is not rewritten.
        if (text.find(u'*') != std::u16string::npos)
        {
            std::erase(text, u'*');
            SetWindowTextW(MainWindow(), reinterpret_cast<const WCHAR*>(text.c_str()));
        }
        RefreshCommands();
    }
    // The picture and its objects as they are now become the starting point of the undo history,
    // before any edit adds a step.
    if (CurrentImage && host)
        host->UndoHistory().AddFirstStep(CurrentImage->image, &objects);
}

void CEditObjectsHandler::Reset()
{
    if (styleButton.GetHwnd())
        styleButton.Destroy();
    modified = false;
    objects.Clear();
    // The old id would name an object that has just been removed from the list.
    objects.CurrentId = kNoCurrentObject;
    if (cursors[kCursorPen])
        DestroyIcon(cursors[kCursorPen]);
    // Nulled after destruction so that a later Activate, Reset or MakePencilCursor does not
    // destroy the same handle twice.
    cursors[kCursorPen] = nullptr;
}

// Closes the current panel first, even when the same tool is chosen again, so its panel is created
// anew. With clearDrag the selection frame is emptied too, so a caller that wants a frame must set
// SelectionRect afterwards.
bool CEditObjectsHandler::SelectTool(uint32_t newTool, bool repaint, bool clearDrag)
{
    CloseOptions(tool);
    if (clearDrag)
    {
        draggingPointA = draggingPointB = draggingControl1 = draggingControl2 = false;
        SetRectEmpty(&SelectionRect);
        cornerMode = false;
    }
    if (newTool != kToolSelect)
    {
        // The style button is created on first need and then kept: the select tool only hides it,
        // and Reset destroys it. SW_SHOWNA shows it without activating it.
        if (!styleButton.GetHwnd() && MainWindow())
        {
            styleButton.SetContent(MainWindow(), 40069, u"ObjectStyle", u"", 0, 0, 0, 0, false, false, 0);
            styleButton.CreateEx(0, nullptr, u"", WS_CHILD, 0, 0, 10, 10, MainWindow(), nullptr, nullptr);
            styleButton.UpdateLayered(0);
            ShowWindow(styleButton.GetHwnd(), SW_SHOWNA);
        }
        // Object tools work on at least 24 bits per pixel: an 8-bit picture is converted here,
        // while 24 and 32 bits stay as they are.
        if (CurrentImage && CurrentImage->image.valid && CurrentImage->image.bitCount < 24)
            CurrentImage->image.ConvertBitDepth(24, 0);
        // Tools without a panel, such as kToolLine, are not taken over; the tool number stays
        // unchanged.
        if (OptionsResourceOfTool(newTool) != 0)
        {
            tool = newTool;
            OpenOptions(newTool);
            if (newTool == kToolText || newTool == kToolHint || newTool == kToolCallout)
                AcceleratorsEnabled = 0;
            if (newTool == kToolPencil)
                MakePencilCursor(kToolPencil);
        }
    }
    else
    {
        AcceleratorsEnabled = 1;
        tool = kToolSelect;
        if (styleButton.GetHwnd())
            ShowWindow(styleButton.GetHwnd(), SW_HIDE);
        if (EditTabSelected())
            OpenOptions(kToolSelect);
    }
    if (repaint)
    {
        Repaint(false, false);
        RefreshCommands();
    }
    return true;
}

bool CEditObjectsHandler::SwitchEditObject(uint32_t id, bool repaint)
{
    // Set before the lookup, so the id is already current when the function returns false.
    objects.CurrentId = static_cast<int32_t>(id);
    EditObject* object = nullptr;
    for (size_t i = 0; i < objects.Count() && !object; ++i)
        if (objects.At(i)->Id == id)
            object = objects.At(i);
    if (!object)
    {
        WriteNLogMessage(u"GetCurrentObject nullptr! current would be %d", static_cast<int>(id));
        WriteNLogMessage(u"SwitchEditObject item nullptr");
        return false;
    }
    // Id 0 counts as unknown and is refused even when the list holds such an object.
    if (object->Id == 0)
    {
        WriteNLogMessage(u"SwitchEditObject TYPE_UNKNOWN %d click %d hidden %d - wanted %d", 0, object->Locked,
                         object->Hidden, static_cast<int>(id));
        return false;
    }
    // The order matters. SelectTool may build the pencil cursor from the weight and colour in
    // AppSettings, so the object's values must be there first. It also empties SelectionRect
    // because clearDrag is true, so the object's frame can be stored only afterwards.
    LoadObjectIntoSettings(*object);
    SelectTool(ToolOfObjectType(object->Type), false, true);
    SelectionRect = object->Rect;
    if (repaint)
    {
        Repaint(false, true);
        RefreshCommands();
    }
    return true;
}

void CEditObjectsHandler::LoadObjectIntoSettings(const EditObject& object) { StoreObjectInSettings(object, AppSettings); }

// The counterpart of LoadObjectIntoSettings for everything except bitmaps with a payload, which go
// through ApplyBitmapSettings. The two picture names are passed along because they live in this
// class, not in AppSettings.
void CEditObjectsHandler::ApplySettingsToObject(EditObject& object)
{
    ApplySettingsToPayload(AppSettings, object, calloutPicture, nodePicture);
}

// Runs at most one pending request and clears its flag; further flags wait for later calls. The
// plain property update happens only when no request is pending, so mirror, flip and auto contrast
// leave the other panel values unapplied in that call.
void CEditObjectsHandler::ApplyBitmapSettings(EditObject& object, BitmapObjectData& data)
{
    // The settings are narrowed to the object's field sizes: saturation and contrast must fit -128
    // to 127, alpha 0 to 255.
    const auto header = [&]
    {
        object.Shadow = AppSettings.EditObjectsBitmapShadow == 1;
        object.ShadowColor = 0;
        object.Alpha = static_cast<BYTE>(AppSettings.EditObjectsBitmapAlpha);
        data.nSaturation = static_cast<int8_t>(AppSettings.EditObjectsBitmapSaturation);
        data.nContrast = static_cast<int8_t>(AppSettings.EditObjectsBitmapContrast);
        data.nBrightness = static_cast<int16_t>(AppSettings.EditObjectsBitmapBrightness);
    };
    // Puts the four corners on the frame as x, y pairs relative to its top left, clockwise from
    // there. A frame of 200 by 100 gives 0,0, 200,0, 200,100 and 0,100.
    const auto frameCorners = [&]
    {
        const int16_t w = static_cast<int16_t>(SelectionRect.right - SelectionRect.left);
        const int16_t h = static_cast<int16_t>(SelectionRect.bottom - SelectionRect.top);
        const int16_t corners[8] = {0, 0, w, 0, w, h, 0, h};
        std::copy(corners, corners + 8, data.Corners);
    };
    // One request a call, in this order: the panel sets them one by one.
    if (BitmapRequestMirror)
    {
        BitmapRequestMirror = 0;
        data.Picture.MirrorHorizontal();
        // The kept original gets the same change, otherwise the two pictures of the object would
        // no longer match.
        if (object.OriginalPicture.valid)
            object.OriginalPicture.MirrorHorizontal();
    }
    else if (BitmapRequestFlip)
    {
        BitmapRequestFlip = 0;
        data.Picture.FlipVertical();
        if (object.OriginalPicture.valid)
            object.OriginalPicture.FlipVertical();
    }
    else if (BitmapRequestOriginalSize)
    {
        BitmapRequestOriginalSize = 0;
        // The top left corner stays in place: with left at 10, a picture 640 wide puts right at
        // 650. Warping is switched off and the corners follow the new frame.
        SelectionRect.right = SelectionRect.left + data.Picture.width;
        SelectionRect.bottom = SelectionRect.top + data.Picture.height;
        header();
        data.nWarpMode = 0;
        frameCorners();
        cornerMode = false;
        object.Rect = SelectionRect;
    }
    else if (BitmapRequestAutoContrast)
    {
        BitmapRequestAutoContrast = 0;
        data.Picture.OptimizeContrastColors();
        if (object.OriginalPicture.valid)
            object.OriginalPicture.OptimizeContrastColors();
    }
    else if (BitmapRequestCornerMode)
    {
        BitmapRequestCornerMode = 0;
        cornerMode = !cornerMode;
        if (cornerMode)
        {
            data.nWarpMode = 1;
            // All zeros means that no corners have been set yet, so they start on the frame;
            // corners from an earlier warp are kept.
            if (std::all_of(data.Corners, data.Corners + 8, [](int16_t v) { return v == 0; }))
                frameCorners();
        }
        header();
        // Has an effect only when the mode was just switched on, because UpdateBitmapFrame returns
        // at once outside corner mode.
        UpdateBitmapFrame(&object, &data);
    }
    else
    {
        BitmapObjectData properties;
        properties.nSaturation = static_cast<int8_t>(AppSettings.EditObjectsBitmapSaturation);
        properties.nContrast = static_cast<int8_t>(AppSettings.EditObjectsBitmapContrast);
        properties.nBrightness = static_cast<int16_t>(AppSettings.EditObjectsBitmapBrightness);
        // The temporary starts with default values, so the object's present warp mode is copied in
        // to be passed on with the rest.
        properties.nWarpMode = data.nWarpMode;
        objects.SetBitmapProperties(object.Id, AppSettings.EditObjectsBitmapShadow == 1, 0,
                                    static_cast<BYTE>(AppSettings.EditObjectsBitmapAlpha), object.Rotation,
                                    &properties);
    }
}

bool CEditObjectsHandler::ApplyToolSettings(bool markModified)
{
    if (EditObject* object = objects.GetCurrentObject())
    {
        if (object->Type == kObjectBitmap && object->Payload)
            ApplyBitmapSettings(*object, *object->PayloadAs<BitmapObjectData>());
        else
            ApplySettingsToObject(*object);
        // These planes were made with the old settings; dropping them keeps the next drawing from
        // reusing them.
        object->ShadowPlane.Destroy();
        object->ScaledPlane.Destroy();
        object->RotatedShadowPlane.Destroy();
        object->RotatedPlane.Destroy();
    }
    // Returns the keyboard to the main window after a change made in an option panel.
    if (MainWindow())
        SetFocus(MainWindow());
    // Comes after the object was changed, so the undo step receives the new state.
    if (markModified)
        SetModified(true, true);
    Repaint(true, true);
    return true;
}

// Fits the frame around the four corners, which are offsets from the top left of SelectionRect.
// With left at 100 and corner x values from -10 to 210, the new frame runs from 90 to 310. The
// object and SelectionRect get the same frame; the corners are only read.
bool CEditObjectsHandler::UpdateBitmapFrame(EditObject* object, BitmapObjectData* data)
{
    if (!cornerMode || !object || !data)
        return false;
    const int16_t* k = data->Corners;
    const int16_t minX = std::min({k[0], k[2], k[4], k[6]}), maxX = std::max({k[0], k[2], k[4], k[6]});
    const int16_t minY = std::min({k[1], k[3], k[5], k[7]}), maxY = std::max({k[1], k[3], k[5], k[7]});
    const RECT frame{SelectionRect.left + minX, SelectionRect.top + minY, SelectionRect.left + maxX,
                     SelectionRect.top + maxY};
    object->Rect = frame;
    SelectionRect = frame;
    return true;
}

// Shows the state as a star in the window title and keeps it in the modified flag. Without a
// picture nothing changes and the result is false. The undo step depends on addUndoStep alone, not
// on value.
bool CEditObjectsHandler::SetModified(bool value, bool addUndoStep)
{
    if (!CurrentImage)
        return false;
    if (MainWindow())
    {
        WCHAR title[262] = {};
        GetWindowTextW(MainWindow(), title, 260);
        std::u16string text(reinterpret_cast<const char16_t*>(title));
        const bool marked = text.find(u'*') != std::u16string::npos;
        if (value && !marked)
            text += u'*';
        else if (!value && marked)
            std::erase(text, u'*');
        // The title is written only when the star has to appear or disappear, so repeated edits do
        // not set it again.
        if (value != marked)
            SetWindowTextW(MainWindow(), reinterpret_cast<const WCHAR*>(text.c_str()));
    }
    if (addUndoStep && host)
        host->UndoHistory().AddStep(CurrentImage->image, &objects);
    modified = value;
    RefreshCommands();
    return true;
}

bool CEditObjectsHandler::MakePencilCursor(uint32_t forTool)
{
    if (cursors[kCursorPen])
        DestroyIcon(cursors[kCursorPen]);
    // Cleared at once, so the early return below leaves a null entry instead of a destroyed
    // handle.
    cursors[kCursorPen] = nullptr;
    // The diameter follows the pencil weight but stays within 10 to 200: a weight of 3 gives 10,
    // and so does any other tool, which starts from 1.
    const int d = std::clamp(forTool == kToolPencil ? AppSettings.EditObjectsPencilWeight : 1, 10, 200);
    const COLORREF colour = forTool == kToolPencil ? static_cast<COLORREF>(AppSettings.EditObjectsPencilColor) : 0;
    penCursorSize = d;
    // In the cursor's mask white keeps the screen and black takes the colour picture, so the black
    // disc drawn below marks the cursor's area.
    NImage mask(d, d, 24, 0xFFFFFF);
    NImage color(d, d, 32, 0);
    NImage alpha(d, d, 24, 0);
    if (!mask.valid || !color.valid || !alpha.valid)
        return false;
    FillEllipseDC(mask.dc, 0, 0, d, d, 0);
    mask.ConvertBitDepth(1, 0);
    FillEllipseDC(color.dc, 0, 0, d, d, colour);
    // A white ring with a black one a pixel further in keeps the outline visible on both dark and
    // light pictures.
    DrawStyledEllipseDC(color.dc, 0, 0, d, d, 1, 0xFFFFFF, kLineSolid);
    DrawStyledEllipseDC(color.dc, 1, 1, d - 1, d - 1, 1, 0, kLineSolid);
    // A half-transparent disc, fully transparent around it.
    FillEllipseDC(alpha.dc, 0, 0, d, d, 0x7F7F7F);
    alpha.ConvertToGray8();
    // Channel 4 is the alpha channel; the grey level 0x7F becomes an opacity of 127 out of 255.
    color.SetChannelFromGray8(4, alpha);
    // CreateIconIndirect needs bitmaps that are not selected into a device context. It copies
    // them, so both are selected back afterwards and remain the property of their NImage objects.
    mask.DeselectBitmap();
    color.DeselectBitmap();
    // FALSE asks for a cursor instead of an icon, which makes the hot spot count; half the
    // diameter puts it at the centre of the disc.
    ICONINFO info{FALSE, static_cast<DWORD>(d / 2), static_cast<DWORD>(d / 2), mask.bitmap, color.bitmap};
    cursors[kCursorPen] = CreateIconIndirect(&info);
    mask.SelectBitmap();
    color.SelectBitmap();
    return cursors[kCursorPen] != nullptr;
}

bool CEditObjectsHandler::DrawObjects(HDC dc, bool forExport, int width, int height, float zoom)
{
    if (objects.Count() == 0)
        return false;
    // The focus decorations need an on-screen view, an object tool, a current object and a frame
    // that is not empty; exported pictures never get them.
    const bool focus = !forExport && tool != kToolSelect && objects.CurrentId != kNoCurrentObject &&
                       !IsRectEmpty(&SelectionRect);
    // Export draws at picture pixels, with no scroll offset and a scale of 1, whatever zoom the
    // caller passes.
    return objects.Draw(dc, forExport, width, height, MainWindow(), forExport ? 0 : ImagePosition.x,
                        forExport ? 0 : ImagePosition.y, forExport ? 1.0f : zoom, focus,
                        AppSettings.EditObjectsShadowOffset, AppSettings.EditObjectsShadowDither,
                        polyLineOpen && tool == kToolPolyLine, cornerMode);
}
