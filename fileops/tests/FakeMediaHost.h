/*
 * Plays the main window for code under test: one object answers both as the media host and as the
 * painter's host, and hands out real editors, players and a painter that it holds as members.
 * Requests that would change a visible window do nothing or leave a count, flag, size or path in a
 * public member, which a test reads afterwards. Both interfaces share the same tab and animation
 * bar, so a change made through one is seen through the other. The painter refers to the other
 * members and must be built after them.
 */
#pragma once
// A main window for the media routines' tests: the editors, players and painter it owns, with
// counts of what the routines asked of it.
#include "app/AppState.h"
#include "editor/NUndoHistory.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "editor/quickfix/CEditQuickFixHandler.h"
#include "effects/CFrameCenter.h"
#include "effects/CImageAdjust.h"
#include "fileops/MediaOpening.h"
#include "media/MediaWindows.h"
#include "ui/MyDescriptionWindow.h"
#include "viewer/AnimationBar.h"
#include "viewer/MiniControl.h"
#include "viewer/TransitionRenderer.h"
#include "viewer/ViewerPainter.h"

namespace mediatest
{
class FakeHost : public MediaHost, public ViewerPaintHost
{
public:
    NUndoHistory& UndoHistory() override { return undo; }
    CEditObjectsHandler& ObjectEditor() override { return objects; }
    CEditQuickFixHandler& QuickFixEditor() override { return quickFix; }
    CImageAdjust& ImageAdjust() override { return adjust; }
    CFrameCenter& FrameCenter() override { return frame; }
    TransitionRenderer& Renderer() override { return renderer; }
    AnimationBar& Animation() override { return bar; }
    MiniControl& Navigator() override { return navigator; }
    MyDescriptionWindow& Description() override { return description; }
    VideoWindow& Video() override { return video; }
    AudioPlayerWindow& Audio() override { return audio; }
    ViewerPainter& Painter() override { return painter; }
    void ShowBusyOverlay() override {}
    void ComputeWinSize(int width, int height) override
    {
        sizedWidth = width;
        sizedHeight = height;
    }
    void PositionBorderLines() override {}
    void UpdatePanState() override {}
    int CurrentMainTab() override { return tab; }
    void SelectMainTab(int t) override { tab = t; }
    void UpdateCommandStates() override { ++commandUpdates; }
    // Tells of the last call alone: a null icon sets the flag back to false.
    void SetLargeIcon(HICON icon) override { iconSet = icon != nullptr; }
    // Opens nothing and reports failure with an empty error text, written only if the buffer has
    // room for its terminator.
    bool OpenFileOrList(const WCHAR*, WCHAR* error, int capacity, bool, bool) override
    {
        ++listsOpened;
        if (capacity > 0)
            error[0] = 0;
        return false;
    }
    void StopBackgroundMusic() override {}
    bool BrowserOpen() override { return browserOpen; }
    void FocusBrowserFile(const WCHAR* path) override { focusedFile = path; }
    void RefreshBrowser(bool) override {}
    // Shows a real menu, so the call waits until the menu closes. TPM_RETURNCMD makes the result
    // the chosen command, or 0 if the menu is dismissed.
    UINT TrackMenu(HMENU menu, int x, int y) override
    {
        ++menusTracked;
        return static_cast<UINT>(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_LEFTALIGN, x, y, MainHwnd, nullptr));
    }
    // Notes the current directory at the time of the call, so a caller has to change the directory
    // first for the new folder to be seen.
    void ReopenBrowserHere() override
    {
        WCHAR folder[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, folder);
        browserReopenedIn = folder;
    }

    HWND PaintWindow() const override { return nullptr; }
    int MonitorWidth() const override { return 800; }
    int MonitorHeight() const override { return 600; }
    int MainTab() const override { return tab; }
    HFONT TabFont() const override { return nullptr; }
    HFONT DescriptionFont() const override { return nullptr; }
    COLORREF ViewBackColor() const override { return 0; }
    void UpdateStatusText() override {}
    const AnimationBar* ShownAnimation() const override { return &bar; }

    bool browserOpen = false;
    std::u16string focusedFile, browserReopenedIn;
    int listsOpened = 0;
    int menusTracked = 0;
    NUndoHistory undo;
    CEditObjectsHandler objects;
    CEditQuickFixHandler quickFix;
    CImageAdjust adjust;
    CFrameCenter frame;
    TransitionRenderer renderer;
    AnimationBar bar;
    MiniControl navigator;
    MyDescriptionWindow description;
    VideoWindow video;
    AudioPlayerWindow audio;
    NImage images[6];
    bool useBackground = false;
    COLORREF gradient = 0;
    // Members are built in the order of their declaration, and this one takes references to many
    // of those above; moved before them, it would be handed objects not yet constructed.
    ViewerPainter painter{*this, ViewerPaintParts{images[0], images[1], images[2], images[3], images[4], images[5],
                                                  useBackground, gradient, gradient, renderer, quickFix, objects,
                                                  frame, adjust, navigator, description}};
    int sizedWidth = 0, sizedHeight = 0, tab = 3, commandUpdates = 0;
    bool iconSet = false;
};
} // namespace mediatest
