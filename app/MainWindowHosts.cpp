// What the viewer's painting and the media loader need of the main window and the application.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/SlideShow.h"
#include "app/TutorialTopic.h"
#include "app/ViewerGeometry.h"
#include "imagefile/NImageFileType.h"
#include "base/AppSettings.h"
#include "browser/FileEntry.h"
#include "browser/GroupDisplay.h"
#include "editor/quickfix/PictureClipboard.h"
#include "ui/NSkin.h"

#include <mutex>
#include <vector>

namespace
{
// A window made without the application (the window's own tests) still has a history and a bar.
NUndoHistory& OwnUndoHistory()
{
    static NUndoHistory history;
    return history;
}

AnimationBar& OwnAnimationBar()
{
    static AnimationBar bar;
    return bar;
}
} // namespace

COLORREF GetViewBackColor()
{
    // A print of the shown picture takes the view's background as its paper.
    if (PrintingInProgress)
        return RGB(255, 255, 255);
    switch (DisplayMode)
    {
    case kDisplayFullScreen:
        return RGB(0, 0, 0);
    case kDisplayBrowser:
        return AppSettings.BrowserUseBackgroundColorInsteadOfSkinColor
                   ? static_cast<COLORREF>(AppSettings.BrowserClrBackground)
                   : SkinColour(u"AppBrowserBackColor");
    default:
        return GetViewerBackColor();
    }
}

int MyMainWindow::MainTab() const { return tabCtrl.CurrentTab(); }

HFONT MyMainWindow::TabFont() const
{
    return reinterpret_cast<HFONT>(SendMessageW(const_cast<MyMainTabCtrl&>(tabCtrl).GetHwnd(), WM_GETFONT, 0, 0));
}

COLORREF MyMainWindow::ViewBackColor() const { return GetViewBackColor(); }

void MyMainWindow::UpdateStatusText() { statusBar.UpdateText(); }

void MyMainWindow::UpdatePanState() { ::UpdatePanState(true); }

const AnimationBar* MyMainWindow::ShownAnimation() const
{
    return TheApplication ? &TheApplication->animationBar : &OwnAnimationBar();
}

bool MyMainWindow::LoadCachedThumbnail(const FileEntry& entry, NImage& thumbnail)
{
    std::lock_guard hold(thumbnailCache.Lock());
    int record = 0;
    return thumbnailCache.FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record) &&
           thumbnailCache.ReadThumbnail(thumbnail, record);
}

bool MyMainWindow::GroupedNeighbours(const WCHAR* path, NString& previous, NString& next)
{
    if (!browser.IsOpen() || (AppSettings.BrowserStyle != 5 && AppSettings.BrowserStyle != 6))
        return false;
    BrowserListView::GroupDisplay* display = browser.contentView.list.GetGroupDisplay();
    std::vector<NString> before, after;
    if (!display || !display->Groups().CollectNeighbours(path, before, after, 1))
        return false;
    previous = before.empty() ? NString(u"None") : before.front();
    next = after.empty() ? NString(u"None") : after.front();
    return true;
}

NUndoHistory& MyMainWindow::UndoHistory() { return TheApplication ? TheApplication->undoHistory : OwnUndoHistory(); }

bool MyMainWindow::EditTabSelected() { return tabCtrl.CurrentTab() == MyMainTabCtrl::kTabEdit; }

void MyMainWindow::RefreshAfterObjectChange(bool repaint) { RefreshAfterImageChange(*this, repaint); }

void MyMainWindow::PanView(int dx, int dy) { PanImage(dx, dy, true); }

bool MyMainWindow::PastePictureObject() { return PasteFromClipboard(false, false); }

void MyMainWindow::RefreshAfterFlatten() { RefreshAfterImageChange(*this, false); }

EditObjectList* MyMainWindow::DrawingObjects() { return &objectEditor.objects; }

bool MyMainWindow::RefreshAfterPictureChange(bool refreshCommands)
{
    return RefreshAfterImageChange(*this, refreshCommands);
}

void MyMainWindow::DropCachedDisplayImage() { viewerImages[3].Destroy(); }

bool MyMainWindow::BrowserShowing() { return browser.IsShowing(); }

void MyMainWindow::SetViewZoom(float zoom, bool resizeWindow) { SetZoom(zoom, resizeWindow); }

bool MyMainWindow::PanPicture(int dx, int dy) { return PanImage(dx, dy, true); }

void MyMainWindow::UpdateViewPanState() { ::UpdatePanState(true); }

void MyMainWindow::FitWindowToPicture(int width, int height) { Main_ComputeWinSize(width, height, hwnd); }

bool MyMainWindow::AddPictureObject(const NImage& picture, const RECT& rect)
{
    tabCtrl.SelectTab(MyMainTabCtrl::kTabEdit);
    objectEditor.SelectTool(kToolBitmap, true, true);
    SelectionRect = RECT{rect.left, rect.top, rect.left + picture.width, rect.top + picture.height};
    EditObject header;
    header.Rect = SelectionRect;
    header.Alpha = 255;
    BitmapObjectData data;
    if (!data.Picture.CopyFrom(picture) || !objectEditor.objects.AddBitmap(header, &data))
        return false;
    objectEditor.SetModified(true, true);
    return true;
}

void MyMainWindow::CloseAnimation() { Animation().Close(); }

int MyMainWindow::ShownFileKind()
{
    return CurrentImage && CurrentImage->GetFileName() ? FileNameToFileType(CurrentImage->GetFileName())
                                                       : kFileTypeUnknown;
}

AnimationBar& MyMainWindow::Animation() { return TheApplication ? TheApplication->animationBar : OwnAnimationBar(); }

void MyMainWindow::ShowBusyOverlay() { ShowBubblesOverlay(); }

void MyMainWindow::ComputeWinSize(int width, int height) { Main_ComputeWinSize(width, height, hwnd); }

void MyMainWindow::PositionBorderLines() { ::PositionBorderLines(); }

void MyMainWindow::SelectMainTab(int tab) { tabCtrl.SelectTab(tab); }

bool MyMainWindow::OpenFileOrList(const WCHAR* path, WCHAR* error, int capacity, bool preview, bool quiet)
{
    return ::OpenFileOrList(path, error, capacity, quiet, preview);
}

void MyMainWindow::StopBackgroundMusic() { SlideShowMusicStop(); }

void MyMainWindow::FocusBrowserFile(const WCHAR* path) { browser.SelectFile(path); }

void MyMainWindow::RefreshBrowser(bool) { browser.Layout(); }

void MyMainWindow::ShowNotify(const char* pictureName) { ShowFadingNotify(pictureName); }

void MyMainWindow::FollowThumbnail(const WCHAR* oldPath, const FILETIME& lastWrite, ULONGLONG size,
                                   const WCHAR* newPath)
{
    std::lock_guard held(thumbnailCache.Lock());
    int record = -1;
    if (thumbnailCache.FindRecord(oldPath, lastWrite, size, record))
        thumbnailCache.RenameRecord(record, newPath);
}

void MyMainWindow::ForgetThumbnail(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size)
{
    std::lock_guard held(thumbnailCache.Lock());
    thumbnailCache.InvalidatePath(path, lastWrite, size);
}

void MyMainWindow::SetThumbnailLocation(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size,
                                        const WCHAR* location)
{
    std::lock_guard held(thumbnailCache.Lock());
    int record = -1;
    if (thumbnailCache.FindRecord(path, lastWrite, size, record))
        thumbnailCache.SetRecordLocation(record, location);
}

void MyMainWindow::RestartBrowserLoader()
{
    if (browser.IsOpen())
        browser.RestartLoaderThread();
}

void MyMainWindow::ShownFileRenamed() { statusBar.UpdateText(); }

void MyMainWindow::BrowserSelection(std::vector<NString>& paths)
{
    paths.clear();
    if (browser.IsOpen())
        browser.contentView.list.GetSelectedPaths(paths);
}

bool MyMainWindow::FolderTreeHasFocus()
{
    HWND tree = browser.FolderTreeWindow();
    return tree && IsWindow(tree) && GetFocus() == tree;
}

void MyMainWindow::OpenHelpTopic(const WCHAR* topic) { OpenTutorialTopic(topic); }

UINT MyMainWindow::TrackMenu(HMENU menu, int x, int y)
{
    if (AppSettings.GeneralOwnerdrawnMenu)
        SetMenuOwnerDraw(menu, true);
    return static_cast<UINT>(menuBar.TrackPopupMenu(menu, x, y, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD));
}

void MyMainWindow::ReopenBrowserHere()
{
    browser.Close();
    browser.OpenFolder(nullptr, 0, hwnd);
}
