#pragma once
// Opening and closing the shown medium in the viewer, and the one loader of media that the whole
// program loads through. Runs on the UI thread.
#include "imagefile/NImageFile.h"
#include "platform/winapi.h"

#include <memory>
#include <vector>

class AnimationBar;
class AudioPlayerWindow;
class CEditObjectsHandler;
class CEditQuickFixHandler;
class CFrameCenter;
class CImageAdjust;
class MiniControl;
class MyDescriptionWindow;
class NUndoHistory;
class TransitionRenderer;
class VideoWindow;
class ViewerPainter;

// What opening and closing media needs of the main window and the application, which live above
// this library; the application registers itself once its main window exists.
class MediaHost
{
public:
    virtual ~MediaHost() = default;

    virtual NUndoHistory& UndoHistory() = 0;
    virtual CEditObjectsHandler& ObjectEditor() = 0;
    virtual CEditQuickFixHandler& QuickFixEditor() = 0;
    virtual CImageAdjust& ImageAdjust() = 0;
    virtual CFrameCenter& FrameCenter() = 0;
    virtual TransitionRenderer& Renderer() = 0;
    virtual AnimationBar& Animation() = 0;
    virtual MiniControl& Navigator() = 0;
    virtual MyDescriptionWindow& Description() = 0;
    virtual VideoWindow& Video() = 0;
    virtual AudioPlayerWindow& Audio() = 0;
    virtual ViewerPainter& Painter() = 0;

    // The busy animation over the main window.
    virtual void ShowBusyOverlay() = 0;
    // Adapts the main window to a picture of the size.
    virtual void ComputeWinSize(int width, int height) = 0;
    virtual void PositionBorderLines() = 0;
    virtual void UpdatePanState() = 0;
    virtual int CurrentMainTab() = 0;
    virtual void SelectMainTab(int tab) = 0;
    virtual void UpdateCommandStates() = 0;
    // The main window's large icon; the window keeps its own copy.
    virtual void SetLargeIcon(HICON icon) = 0;
    // Opens a slideshow list; false with the error text when it cannot.
    virtual bool OpenFileOrList(const WCHAR* path, WCHAR* error, int capacity, bool preview, bool quiet) = 0;
    virtual void StopBackgroundMusic() = 0;
    // The browser's side: whether it is open, moving its list's focus to a file, and the layout and
    // panels it refreshes after the shown file changed (fileInfo: also its file-information panels).
    virtual bool BrowserOpen() = 0;
    virtual void FocusBrowserFile(const WCHAR* path) = 0;
    virtual void RefreshBrowser(bool fileInfo) = 0;
    // Closes the browser and opens it again on the current folder.
    virtual void ReopenBrowserHere() = 0;
    // Tracks a pop-up menu at a screen point through the main window's menu bar, owner-drawn when
    // the setting says so; the chosen command, or 0.
    virtual UINT TrackMenu(HMENU menu, int x, int y) = 0;
    // The fading notification with the skin picture of the name.
    virtual void ShowNotify(const char* /*pictureName*/) {}
    // The thumbnail cache's record of a file that moved (size and last-write time in local time as
    // before the move) follows it; one of a file that went away is freed.
    virtual void FollowThumbnail(const WCHAR* /*oldPath*/, const FILETIME& /*lastWrite*/, ULONGLONG /*size*/,
                                 const WCHAR* /*newPath*/)
    {
    }
    virtual void ForgetThumbnail(const WCHAR* /*path*/, const FILETIME& /*lastWrite*/, ULONGLONG /*size*/) {}
    // The record of a file that was given a new position takes the location text (a position whose
    // address the browser's folder thread looks up again); the folder thread then starts anew.
    virtual void SetThumbnailLocation(const WCHAR* /*path*/, const FILETIME& /*lastWrite*/, ULONGLONG /*size*/,
                                      const WCHAR* /*location*/)
    {
    }
    virtual void RestartBrowserLoader() {}
    // After a file was renamed: the caption and the status bar name it, the thumbnail bar rebuilds.
    virtual void ShownFileRenamed() {}
    // Whether the browser shows its panes, the paths selected in its list (sub-folders first), and
    // whether its folder tree has the keyboard focus.
    virtual bool BrowserPanesShown() { return false; }
    virtual void BrowserSelection(std::vector<NString>& paths) { paths.clear(); }
    virtual bool FolderTreeHasFocus() { return false; }
    // The tutorial at a topic, for the help buttons of the dialogs above the viewer.
    virtual void OpenHelpTopic(const WCHAR* /*topic*/) {}
};

// The registered host, null before the main window registers and after it is gone.
void SetMediaHost(MediaHost* host);
MediaHost* CurrentMediaHost();

// The product's title, the main window's caption while no file is shown.
inline constexpr WCHAR kProductTitle[] = u"Orvanta Vistrel Quelt 27";
// The picture resource that marks a file that could not be loaded.
inline constexpr int kLoadErrorPictureResource = 512;
// The program's icon.
inline constexpr int kProgramIconResource = 400;

// Shows the file in the viewer; nothing for a null path. The outcome is in ImageLoadState.
void Main_OpenMedia(const WCHAR* path);
// Empties the viewer.
void Main_CloseMedia();
// Stops what the shown file plays: its video, its sound or its animation.
void Main_StopMediaPlayback();
// 7 when there is nothing to ask; otherwise the answer to the save question: 6 Yes (the Save
// command ran and saved), 7 No, 2 Cancel (also when Yes did not lead to a save).
int Main_ConfirmSaveModified();
// Runs the open-file dialog and opens the choice.
void Main_OpenFileDialog(HWND owner);

// Loads any medium into a new object in the slot, which for a non-empty path always receives one
// (with the error picture when loading failed). True when the file was loaded. With preview or
// quiet set no player opens or plays, no slideshow list opens, the animation bar is left alone and
// a failed sound, video or list draws no error picture.
bool LoadMedia(std::unique_ptr<NImageFile>& slot, const WCHAR* path, bool preview, bool quiet);
// Back to all channels when the alpha channel alone is shown of a picture without one.
void ResetAlphaChannelView();
// Turns the object's picture into the 800 x 300 error picture with the formatted message; always
// false, nothing for a null object.
bool DrawLoadErrorImage(NImageFile* file, const WCHAR* format, ...);

// The shown file's icon: a 48 x 48 transparent picture that receives the picture scaled to fit and
// centred. False for an invalid picture.
bool MakeFileIconPicture(const NImage& picture, NImage& icon);
