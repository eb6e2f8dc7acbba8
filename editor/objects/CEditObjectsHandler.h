#pragma once
// The drawing-object editor of the main window's Edit tab: it owns the objects of the shown picture,
// the active tool and its option panel, keeps the tool settings and the current object in step,
// marks the picture modified with undo steps, and edits the objects with the mouse and the keys.
#include "editor/EditObject.h"
#include "editor/objects/EditTextDlg.h"
#include "editor/objects/ObjectEditorHost.h"
#include "editor/objects/ObjectOptionPanels.h"
#include "platform/winapi.h"
#include "platform/comdlg/CommDlg.h"
#include "ui/NDialog.h"
#include "ui/NWindowLayered.h"

#include <cstdint>

// The tools of the editor, by number.
enum ObjectTool : uint32_t
{
    kToolSelect = 0,
    kToolText = 1,
    kToolRectangle = 2,
    kToolEllipse = 3,
    kToolLine = 4, // old type, never selected
    kToolBitmap = 5,
    kToolPencil = 6,
    kToolHint = 7,
    kToolArrow = 8, // old type, never selected
    kToolCallout = 9,
    kToolArrowBezier = 10,
    kToolLineBezier = 11,
    kToolPolyLine = 12,
};

// The tool that edits objects of the type; 0 for types without one.
uint32_t ToolOfObjectType(uint32_t type);
// The option panel's resource of the tool (516 for the select tool), 0 for tools without one.
int OptionsResourceOfTool(uint32_t tool);

class CEditObjectsHandler
{
public:
    CEditObjectsHandler() = default;
    CEditObjectsHandler(const CEditObjectsHandler&) = delete;
    CEditObjectsHandler& operator=(const CEditObjectsHandler&) = delete;

    // The main window's side; without one there is no undo step, no Edit tab and no command refresh.
    void SetHost(ObjectEditorHost* value) { host = value; }
    ObjectEditorHost* Host() const { return host; }

    bool LoadCursors(HINSTANCE instance);
    void Activate();
    void Reset();
    bool SelectTool(uint32_t tool, bool repaint, bool clearDrag);
    bool SwitchEditObject(uint32_t id, bool repaint);
    bool ApplyToolSettings(bool markModified);
    bool SetModified(bool modified, bool addUndoStep);
    bool MakePencilCursor(uint32_t tool);
    bool UpdateBitmapFrame(EditObject* object, BitmapObjectData* data);

    // The main window's input while the Edit tab is selected.
    LRESULT OnLButtonDown(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseMove(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(HWND window);
    LRESULT OnLButtonDblClk(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT OnRButtonDown(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyDown(HWND window, UINT key, LPARAM lParam);
    LRESULT OnKeyUp(HWND window, UINT key, LPARAM lParam);

    // Hit regions of the current object's frame, on window coordinates.
    enum EdgeRegion
    {
        kEdgeHorizontalSide,
        kEdgeVerticalSide,
        kEdgeTopLeft,
        kEdgeTopRight,
        kEdgeBottomRight,
        kEdgeBottomLeft,
        kEdgeInside,
    };
    bool HitEdgeHandle(POINT window, EdgeRegion region) const;
    bool HitPoint(POINT window, const ObjectPoint& picture) const;
    bool HitRotateZone(POINT window);
    bool HitPictureCorner(POINT window, const EditObject* object, POINT* corner, int* index) const;
    bool AddPencilPoint(POINT window);
    bool AddPolyLineNode(POINT window);

    // The objects over the picture on the DC: image output at picture pixels, else the view with the
    // editor's decorations. False without objects.
    bool DrawObjects(HDC dc, bool forExport, int width, int height, float zoom);

    // The commands of the Edit menu, the tool bar and the editor's context menu; false for a
    // command that is not the editor's.
    bool OnCommand(HWND window, WPARAM wParam, LPARAM lParam);
    // The context menu at the screen point of lParam over the objects: 1 when it was shown, 0 when
    // no object lies under the pointer (the main window then shows its own).
    LRESULT OnContextMenu(HWND window, WPARAM wParam, LPARAM lParam);
    // The current object onto the clipboard as the private object format; true only when the
    // clipboard took it.
    bool CopyObject();
    // The clipboard's object (or picture) as a new object on top; true when something was pasted.
    bool PasteObject();

    uint32_t CurrentTool() const { return tool; }
    // The open option panel of the current tool, null while none is open.
    HWND OptionsPanel();
    int CurrentObject() const { return objects.CurrentId; }
    void SetCurrentObject(int id) { objects.CurrentId = id; }
    bool IsModified() const { return modified; }
    bool IsPendingCreate() const { return pendingCreate; }
    // A tool command arms the tool: the next click on the picture makes an object of it.
    void SetPendingCreate(bool value) { pendingCreate = value; }
    bool InCornerMode() const { return cornerMode; }
    HCURSOR PenCursor() const { return cursors[kCursorPen]; }
    int PenCursorSize() const { return penCursorSize; }

    // The file names of the pictures of new Callout and PolyLine objects, in the program's "Callouts"
    // and "Nodes" folders.
    NString calloutPicture;
    NString nodePicture;

    EditObjectList objects;

    // The editor's text dialog; a test puts its own answer in place of the dialog.
    using TextEditor = INT_PTR (*)(EditTextDlg& dialog);
    void SetTextEditor(TextEditor editor) { textEditor = editor; }
    // The system's open and save dialogs; a test answers in their place.
    using FileDialogRunner = BOOL (*)(OPENFILENAMEW* dialog, bool save);
    void SetFileDialogRunner(FileDialogRunner runner) { fileDialog = runner; }
    // The clipboard's SetClipboardData; a test makes it refuse.
    using ClipboardSetter = HANDLE (*)(UINT format, HANDLE block);
    void SetClipboardSetter(ClipboardSetter setter) { clipboardSetter = setter; }

private:
    enum CursorIndex
    {
        kCursorSizeAll,
        kCursorCross,
        kCursorPen,
        kCursorText,
        kCursorPolyLine,
        kCursorSizeNS,
        kCursorSizeWE,
        kCursorSizeNWSE,
        kCursorSizeNESW,
        kCursorRotateTopLeft,
        kCursorRotateTopRight,
        kCursorRotateBottomLeft,
        kCursorRotateBottomRight,
        kCursorRotateKnob,
        kCursorCount
    };

    // One option panel of a tool: a modeless child of the main window.
    using OptionsDlg = ObjectOptionsDlg;

    OptionsDlg* OptionsOfTool(uint32_t tool);
    void CloseOptions(uint32_t tool);
    void OpenOptions(uint32_t tool);
    void ClearDragState();
    void LoadObjectIntoSettings(const EditObject& object);
    void ApplySettingsToObject(EditObject& object);
    void ApplyBitmapSettings(EditObject& object, BitmapObjectData& data);
    void Repaint(bool erase, bool update);
    void RefreshCommands();
    bool EditTabSelected() const;
    HWND MainWindow() const;
    void PlaceStyleButton();

    // Mouse editing steps.
    POINT PointerIn(HWND window) const;
    RECT FrameOnScreen() const;
    RECT FramePlain() const;
    double PointerAngle(POINT pointer) const;
    int ToPictureX(int x) const;
    int ToPictureY(int y) const;
    void Capture(HWND window);
    void Remember(POINT pointer);
    bool StartPointDrag(HWND window, POINT pointer, EditObject& object);
    bool StartFrameEdit(HWND window, POINT pointer);
    void CreateObject(HWND window, POINT pointer);
    void DragPoint(EditObject& object, POINT pointer);
    void DragFrame(HWND window, EditObject* object, POINT pointer);
    void Hover(HWND window, POINT pointer);
    void SetHoverCursor(EditObject& object, POINT pointer);
    void MovePointsWithFrame(EditObject& object, const RECT& before, const RECT& after);
    void EditText(HWND window, const std::u16string& start, bool typed);
    std::u16string TextOf(const EditObject& object) const;
    void SetTextOf(const EditObject& object, const std::u16string& text);
    LRESULT ButtonDown(HWND window, int depth);

    // Command steps.
    void DeleteCurrentObject();
    void BringCurrentTo(bool front);
    void SelectNextObject();
    void SelectPreviousObject();
    bool ChoosePictureFile(HWND owner, NString& path);
    bool AddPictureObject(const WCHAR* path);
    void InsertStamp();
    void ExchangePhoto(HWND window);
    void FlattenLayers();
    void ExportToClipboard(EditObject& object);
    void ExportToPng(EditObject& object);
    void RunObjectStyleEditor();

    ObjectEditorHost* host = nullptr;
    HINSTANCE instance = nullptr;
    TextEditor textEditor = nullptr;
    FileDialogRunner fileDialog = nullptr;
    ClipboardSetter clipboardSetter = nullptr;

    uint32_t tool = kToolSelect;
    bool pendingCreate = false;
    bool moving = false;
    bool resizingVertical = false;
    bool resizingHorizontal = false;
    bool rotating = false;
    bool polyLineOpen = false;
    int32_t draggedNode = 0;
    bool cornerMode = false;
    int32_t draggedCorner = 0;
    int32_t draggedCornerPoint[2] = {};
    bool draggingPointA = false;
    bool draggingPointB = false;
    bool draggingControl1 = false;
    bool draggingControl2 = false;
    HCURSOR cursors[kCursorCount] = {};
    bool captured = false;
    int32_t lastX = 0, lastY = 0, moveX = 0, moveY = 0, lastScreenX = 0, lastScreenY = 0;
    double lastAngle = 0;
    bool modified = false;
    int penCursorSize = 0;

    Options_SelectDlg selectDlg;
    Options_TextDlg textDlg;
    Options_RectangleDlg rectangleDlg;
    Options_EllipseDlg ellipseDlg;
    Options_LineBezierDlg lineBezierDlg;
    Options_PencilDlg pencilDlg;
    Options_BitmapDlg bitmapDlg;
    Options_ArrowBezierDlg arrowBezierDlg;
    Options_HintDlg hintDlg;
    Options_CalloutDlg calloutDlg;
    Options_PolyLineDlg polyLineDlg;
    NButtonLayered styleButton;
};

// The sub-pixel movement of the pointer, carried between drag steps (point drags and frame moves).
struct PointerRemainder
{
    float x = 0;
    float y = 0;
};
PointerRemainder& PointDragRemainder();
PointerRemainder& FrameMoveRemainder();

// One-shot requests of the Bitmap panel, each handled (and cleared) by one ApplyToolSettings.
extern int BitmapRequestMirror;
extern int BitmapRequestFlip;
extern int BitmapRequestOriginalSize;
extern int BitmapRequestAutoContrast;
extern int BitmapRequestCornerMode;
