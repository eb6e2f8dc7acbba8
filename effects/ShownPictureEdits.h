#pragma once
// The effects and the quick transforms as the main window's commands run them on the shown
// picture: each records its undo steps and has the window follow. Runs on the UI thread.
#include "imagefile/NImageFile.h"
#include "platform/winapi.h"

class EditObjectList;
class NUndoHistory;

// What the shown-picture edits need of the main window, which lives above this library; the
// application registers it while its main window exists.
class ShownPictureHost
{
public:
    virtual ~ShownPictureHost() = default;
    virtual NImageFile* ShownFile() = 0;
    virtual NUndoHistory& History() = 0;
    virtual EditObjectList* Objects() = 0;
    // The busy animation over the main window while an effect runs.
    virtual void ShowEditOverlay() = 0;
    // The zoom fits the window again at the next paint.
    virtual void RequestFit() = 0;
    // The viewer follows the changed picture, with or without its command-state refresh.
    virtual void RefreshAfterEdit(bool refreshCommands) = 0;
    // The window sized for the picture at the current zoom, repainted at once.
    virtual void SizeWindowForPicture() = 0;
    virtual void RefreshCommandStates() = 0;
    // Loads the shown file again after it changed on disk and updates its browser entry.
    virtual void ReloadShownFile() = 0;
    // A pop-up tracked through the main window's menu bar, returning the choice with
    // TPM_RETURNCMD; and the window that receives commands.
    virtual UINT TrackMenu(HMENU menu, int x, int y, UINT flags) = 0;
    virtual HWND CommandWindow() = 0;
    // The viewer's selection on the shown picture (pixels from the top-left), empty for none.
    virtual RECT Selection() { return RECT{}; }
    // The viewer's zoomed copy of the picture as the screen shows it at the current zoom (null
    // without one), and that zoom; the copy goes with DropDisplayCopy, and the next paint makes
    // it anew.
    virtual NImage* DisplayCopy() { return nullptr; }
    virtual float Zoom() { return 1.0f; }
    virtual void DropDisplayCopy() {}
    // The adjustment panel opened over the picture as it was (the before picture of the compare
    // view), taking that much of the window's bottom; and closed again.
    virtual void AdjustPanelOpened(const NImage&, int) {}
    virtual void AdjustPanelClosed(int) {}
    // The height of the bars along the window's bottom, above which the panel stands.
    virtual int PanelBottomInset() { return 0; }
    // The photo backups of a file the edits replace on disk: before, false when the backup the
    // settings ask for could not be made (the file must then stay); after, its new content.
    virtual bool BackUpBeforeReplacing(const WCHAR*) { return true; }
    virtual void BackUpAfterReplacing(const WCHAR*) {}
    // The tutorial at a topic, for the help buttons.
    virtual void OpenHelpTopic(const WCHAR*) {}
    // The program's information box over the main window (it also goes to the log).
    virtual void ShowInfo(const WCHAR*) {}
    // The save question for a modified shown picture: 2 Cancel, anything else goes on.
    virtual int ConfirmSaveModified() { return 7; }
    // The shown file closed and replaced by a picture made in memory, taken over from picture,
    // under that path; shown in the viewer on the Edit tab. False when nothing took it over.
    virtual bool ShowNewPicture(NImage&, const WCHAR*) { return false; }
    // The status bar's texts after the picture's size changed.
    virtual void UpdateStatusBar() {}
    // The animation bar of a picture with frames goes once the picture is a single new one.
    virtual void CloseAnimationBar() {}
};

void SetShownPictureHost(ShownPictureHost* host);
ShownPictureHost* CurrentShownPictureHost();

// A catalogue effect on the shown picture between undo steps; effect 0 changes nothing.
void ApplyEffectToCurrentImage(int effect, int strength);

// The five quick transforms: a writable JPEG without undo or redo steps is transformed on disk
// without loss, anything else (and a JPEG whose transform failed) in memory between undo steps.
void FlipCurrentImage();
void MirrorCurrentImage();
void RotateCurrentImageLeft();
void RotateCurrentImageRight();
void RotateCurrentImage180();

// The lossless operations of the JPEG transform: 1 mirror, 2 flip, 5 rotate right, 6 rotate 180,
// 7 rotate left, 8 by the EXIF orientation.
enum LosslessTransform
{
    kLosslessMirror = 1,
    kLosslessFlip = 2,
    kLosslessRotateRight = 5,
    kLosslessRotate180 = 6,
    kLosslessRotateLeft = 7,
    kLosslessByExif = 8
};
// Whether a transform of the shown file goes to the file on disk: a JPEG (format 18) whose
// attributes can be read and that is not read-only, with neither an undo nor a redo step.
bool TransformsFileOnDisk(int format, DWORD attributes, bool canUndo, bool canRedo);
// The lossless path of the five transforms on the shown file's own path, after its photo backup
// and, with "ImageRotateJPGBasedOnExif", after turning it upright by its EXIF orientation; the
// shown file is then loaded again. False, the file unchanged, when the backup or the transform
// failed.
bool TransformJpegLossless(int code);

// The resize button's drop-down: the resize menu under the button 40039 of the tool bar; a
// choice of the resize or canvas dialog is posted to the main window, a quick size brings the
// shown picture to it between undo steps.
void ShowQuickResizeMenu(HWND toolBar);
// The menu as it is shown: "RESIZEMENU" with its language texts and the quick sizes, and the
// loaded menu to destroy; null when the resource is missing.
HMENU BuildQuickResizeMenu(HMENU& menu);
// The shown picture resized to exactly width x height with the resampling of the resize setting;
// with undo between steps, then shown at 100%. False, the picture unchanged and no step recorded,
// when nothing is shown or the picture cannot be had at that size.
bool ResizeCurrentImage(int width, int height, bool withUndo);
