#pragma once
// The quick-fix retouch editor of the main window: which tool is active and every tool's working
// state (kept pictures, strokes, the clone source, the stores of the previewing tools, cursors and
// the buttons placed over the picture). It edits the shown picture in place and records undo steps
// in the main window's history; the main window drives it with its commands, mouse and keys and
// paints its overlay.
#include "editor/TempImageStore.h"
#include "image/NImage.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/winapi.h"
#include "ui/NButton.h"

#include <memory>
#include <vector>

class QuickFixHost;
class QuickFixOptionsDlg;

// The tools, numbered as their commands select them.
enum QuickFixTool : int
{
    kQuickFixNone = 0,
    kQuickFixSelect = 1,
    kQuickFixRedEye = 2,
    kQuickFixManualRedEye = 3,
    kQuickFixStraighten = 4,
    kQuickFixClone = 5,
    kQuickFixEraser = 6,
    kQuickFixFreeSelect = 7,
    kQuickFixColorSelect = 8,
    kQuickFixFloodFill = 9,
    kQuickFixBlurPen = 10,
    kQuickFixFocus = 11,
    kQuickFixTiltShift = 12,
    kQuickFixRepairMarker = 13,
    kQuickFixRepairLasso = 14,
    kQuickFixTextLasso = 15,
    kQuickFixRepairAutomatic = 16,
    kQuickFixCutOut = 17,
    kQuickFixWhiteBalance = 18,
    kQuickFixColorAccent = 19,
    kQuickFixPerspective = 20,
    kQuickFixReplaceColor = 21,
    kQuickFixToolCount = 22
};

// The picture a previewing tool started from: in its temporary store, or in memory when the store
// cannot write, so that Cancel always has it.
class QuickFixStartPicture
{
public:
    void Save(const NImage& picture);
    bool Held() const { return store.Stored() || kept.valid; }
    // Puts the start picture into the picture; false when none is held.
    bool LoadInto(NImage& picture) const;
    void Delete();
    const TempImageStore& Store() const { return store; }

private:
    TempImageStore store;
    NImage kept;
};

class CEditQuickFixHandler
{
public:
    CEditQuickFixHandler();
    ~CEditQuickFixHandler();
    CEditQuickFixHandler(const CEditQuickFixHandler&) = delete;
    CEditQuickFixHandler& operator=(const CEditQuickFixHandler&) = delete;

    // The main window, which the editor asks for the history, the view and its menus.
    void SetHost(QuickFixHost* host) { this->host = host; }
    // The program's instance, for the cursors and menus.
    void SetInstance(HINSTANCE instance) { this->instance = instance; }

    // Leaves the active tool and enters the tool (0 without a picture); always true.
    bool SelectTool(int tool, bool refresh);
    int CurrentTool() const { return tool; }
    // The selection in picture pixels, the shared SelectionRect.
    RECT Selection() const;
    // A click on one of the active tool's buttons over the picture; true when it was one of them.
    bool OnChildCommand(HWND control);
    bool OnAcceleratorCommand(HWND control);
    // The help window of the tool just selected; whether it shows again next time.
    bool RunHelpWindow();
    bool LoadCursors(HINSTANCE instance);
    bool MakeBrushCursor(int tool);
    // Ends a tool that shows a reduced preview in place of the picture (straighten, perspective), so
    // that a save, copy or print takes the full picture; true when one was ended.
    bool EndPreviewTool();

    // The overlay of the active tool over the viewer's back buffer; true when something was drawn.
    bool DrawOverlay(HDC dc);
    // Input on the main window; each answers 0.
    LRESULT OnKeyDown(UINT key);
    LRESULT OnMouseMove(HWND window, WPARAM keys, LPARAM point);
    LRESULT OnLButtonDown(HWND window, WPARAM keys, LPARAM point);
    LRESULT OnLButtonUp(HWND window);
    // Timer 7 of the main window while arrow scrolling: the arrow follows the cursor.
    void OnTimer();
    void UpdateArrowScrollCursor(HWND window);
    bool IsAutoPanning() const { return captured && tool == 0; }
    void StopAutoPan(HWND window);
    // The selection's context menu at the screen point (tool 1); the command goes to the main window.
    void ShowSelectionMenu(int x, int y);

    // Hit tests of the selection on the client (parts as QuickFixHitSelectionPart) and of the
    // perspective tool's grabbers and corners.
    bool HitTestSelection(POINT client, int part) const;
    bool HitPerspectiveGrabber(POINT client) const;
    bool HitPerspectiveCorner(POINT client, POINT& corner, int& index) const;
    bool IsNearImagePoint(POINT client, POINT picture) const;

    // Point collectors: the client point in picture pixels appended to the stroke.
    bool AddEraserPoint(POINT client);
    bool AddBlurPenPoint(POINT client);
    bool AddRepairPoint(POINT client);
    bool AddFreeSelectPoint(POINT client);
    bool AddCutOutPoint(POINT client);
    // The brushes' strokes: on the screen DC at the picture origin (x0, y0) in preview, else into the
    // picture; false with fewer than two points.
    bool DrawEraserStroke(HDC dc, int x0, int y0, bool preview);
    bool DrawBlurPenStroke(HDC dc, int x0, int y0, bool preview);
    // One clone dab at the client point.
    bool CloneDab(POINT client);

    // The choice of the crop-size menu applied to the selection (the Sizes button).
    bool ApplyCropSize(int id);
    // The free selection's closing step: the polygon cut out of the picture and the command chosen
    // for it (0 shows the menu; otherwise that command runs without it).
    bool FinishFreeSelection(UINT command);

    // The state, for the main window and the tests.
    const std::vector<POINT>& EraserStroke() const { return eraserPoints; }
    const std::vector<POINT>& BlurPenStroke() const { return penPoints; }
    const std::vector<POINT>& FreeSelection() const { return freePoints; }
    POINT CloneOffset() const { return cloneOffset; }
    POINT CloneSource() const { return cloneSource; }
    bool CloneOffsetSet() const { return cloneOffsetSet; }
    bool CloneSourceSet() const { return cloneSourceSet; }
    const NImage& CloneMask() const { return cloneMask; }
    const NImage& BlurPenImage() const { return penImage; }
    double StraightenAngle() const { return straightenAngle; }
    HWND ApplyButton() { return applyButton.GetHwnd(); }
    HWND CancelButton() { return cancelButton.GetHwnd(); }
    HWND RedEyeResultWindow() const { return redEyeWindow; }
    HWND SelectionButton(int index) { return selectionButtons[index].GetHwnd(); }
    HCURSOR BrushCursor() const { return brushCursor; }
    int BrushCursorSize() const { return brushCursorSize; }
    bool Captured() const { return captured; }
    const QuickFixStartPicture& FocusStart() const { return focusStart; }
    const QuickFixStartPicture& PerspectiveStart() const { return perspectiveStart; }
    float PerspectiveScale() const { return perspectiveScale; }
    // The perspective tool's corners (top-left, top-right, bottom-left, bottom-right, pixels of the
    // reduced picture), its warped preview and its "Finalize": the warp of the full-size picture.
    POINT& PerspectiveCorner(int index) { return corners[index]; }
    const NImage& PerspectivePreview() const { return perspectiveWork; }
    bool ApplyPerspective(bool preview);
    bool FinalizePerspective();
    // The straighten drag of one move with the vertical delta and the cursor's client x.
    void StraightenDrag(int dy, int cursorX);
    // The option panel of the active tool, null for none; what its changes start.
    QuickFixOptionsDlg* OptionsPanel() { return optionsPanel.get(); }
    bool ReloadCloneMask();
    // The cut-out: its marker strokes by kind (0 erase colour, 1 protect, 2 outline, 3 inside), the kind
    // drawn next, the cut (previewed on a checkerboard, or finished: the pieces become the picture or
    // picture objects), and the commands of its panel.
    const std::vector<std::vector<POINT>>& CutOutMarkers(int kind) const { return cutOutMarkers[kind]; }
    int CutOutMode() const { return cutOutMode; }
    bool ApplyCutOut(bool preview, bool finish, const NImage* background);
    bool CutOutCommand(int control);
    // Who asks for the cut-out's background picture: the system's open dialog unless a test says.
    using OpenDialogRunner = BOOL (*)(OPENFILENAMEW* dialog);
    void SetOpenDialogRunner(OpenDialogRunner runner) { openDialog = runner; }
    bool PreviewRegionTool();
    // The free selection's picture and box after FinishFreeSelection cut it out.
    const NImage& FreeSelectionPicture() const { return freeImage; }

private:
    enum Cursor
    {
        kCursorMove,
        kCursorCross,
        kCursorDrawSelect,
        kCursorLasso,
        kCursorFill,
        kCursorSizeNS,
        kCursorSizeWE,
        kCursorSizeNWSE,
        kCursorSizeNESW,
        kCursorHand,
        kCursorGrab,
        kCursorArrowN,
        kCursorArrowNE,
        kCursorArrowE,
        kCursorArrowSE,
        kCursorArrowS,
        kCursorArrowSW,
        kCursorArrowW,
        kCursorArrowNW,
        kCursorCount
    };

    NImage* Picture() const;
    POINT CursorClient() const;
    POINT ToImage(POINT client) const;
    POINT ToClient(POINT picture, bool plain = false) const;
    RECT SelectionOnClient() const;
    void SetToolCursor(Cursor cursor);
    void SetBrushCursor();
    bool ShiftHeld() const;
    void RepaintNow(bool dropCache);
    void RecordFirstStep();
    void RecordStep();
    void Refresh(bool refreshCommands);

    // Leaving and entering one tool.
    void LeaveTool();
    void EnterTool(int newTool);
    void EnterStraighten();
    void EnterBlurPen();
    void EnterClone();
    void EnterPerspective();
    void RestoreStart(QuickFixStartPicture& start, bool updateStates);
    void ApplyStraighten();
    void ApplyFocusButton(bool apply);
    void ApplyTiltShiftButton(bool apply);
    void ApplyRedEyeButton(bool apply);
    void DestroyToolWindows();
    void OpenOptions(int forTool);
    void CloseOptions();

    // The buttons over the picture.
    HFONT ButtonFont();
    void CreateApplyButtons();
    void DestroyApplyButtons();
    void LayoutApplyButtons();
    void CreateSelectionButtons();
    void DestroySelectionButtons();
    void LayoutSelectionButtons();
    void ShowCropSizeMenu(HWND button);

    // The overlays.
    bool DrawSelectionOverlay(HDC dc);
    bool DrawStraightenGrid(HDC dc);
    bool DrawCloneSource(HDC dc);
    bool DrawFreeSelection(HDC dc);
    bool DrawRepairStroke(HDC dc, int x0, int y0);
    bool DrawFocusOverlay(HDC dc);

    // The mouse steps.
    void PressSelection(POINT client);
    void DragSelection(POINT client, int dx, int dy);
    void ReleaseSelection();
    void PressBrush(POINT client);
    void ClonePress(POINT client);
    void CloneDrag(POINT client, int dx, int dy);
    void DragPerspective(int dx, int dy);
    void SetCursorWithoutButton(POINT client);
    void FinishBrushStroke();
    void ApplyColourPick(POINT client);
    void FreeSelectionCommand(UINT command, const RECT& box);

    // The red-eye tools' result window right of the selection.
    bool CreateRedEyeResultWindow();
    bool DestroyRedEyeResultWindow();
    bool LayoutRedEyeResultWindow();
    static LRESULT CALLBACK RedEyeResultWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void PaintRedEyeResult(HWND window);

    // The region, perspective and red-eye tools' operations.
    bool ApplyFocus();
    bool ApplyTiltShift();
    bool ApplyFloodFill(POINT picture);
    bool ApplyRepair();
    bool RepairWholeImage();
    bool DrawPerspectiveOverlay(HDC dc);
    void DragPerspectiveGrabbers(int dx, int dy);
    bool DrawCutOutMarkers(HDC dc);

    QuickFixHost* host = nullptr;
    HINSTANCE instance = nullptr;
    int tool = 0;
    // Drag state: the whole selection moves, a horizontal or a vertical edge follows, and the mode
    // (0 top or bottom edge, 1 left or right edge, 2 top-left, 3 bottom-right, 4 top-right, 5 bottom-left,
    // 6 move, 7 new selection).
    bool moving = false;
    bool draggingHorizontal = false;
    bool draggingVertical = false;
    int dragMode = 7;
    NButton applyButton;
    NButton cancelButton;
    HFONT buttonFont = nullptr;
    HCURSOR cursors[kCursorCount]{};
    HCURSOR brushCursor = nullptr;
    int brushCursorSize = 0;
    bool captured = false;
    POINT lastPosition{};
    POINT currentPosition{};
    POINT lastDelta{};
    NButton selectionButtons[5];
    NImage straightenStart;
    NImage straightenPreview;
    double straightenAngle = 0;
    HWND redEyeWindow = nullptr;
    std::vector<POINT> eraserPoints;
    std::vector<POINT> repairPoints;
    std::vector<POINT> penPoints;
    std::vector<POINT> freePoints;
    std::vector<POINT> cutOutPoints;
    std::vector<std::vector<POINT>> cutOutMarkers[4];
    NImage penImage;
    POINT cloneSource{};
    POINT cloneOffset{};
    bool cloneOffsetSet = false;
    bool cloneSourceSet = false;
    NImage cloneMask;
    QuickFixStartPicture focusStart;
    QuickFixStartPicture tiltShiftStart;
    QuickFixStartPicture cutOutStart;
    QuickFixStartPicture perspectiveStart;
    int cutOutMode = 2;
    RECT grabbers[4]{};
    POINT corners[4]{};
    bool grabberDrag[4]{};
    int coupleO = -1;
    int coupleU = -1;
    bool cornerDrag = false;
    int cornerIndex = 0;
    POINT cornerStart{};
    NImage perspectiveWork;
    NImage grabberImages[4];
    POINT previewPosition{};
    bool previewPlaced = false;
    float perspectiveScale = 1;
    NImage freeImage;
    std::unique_ptr<QuickFixOptionsDlg> optionsPanel;
    OpenDialogRunner openDialog = nullptr;
    bool FinishCutOutOnBackground(HWND owner);
};
