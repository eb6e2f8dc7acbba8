// The least forms of the main window's thumbnail bar, video controls and drop target.
#include "app/CDropTarget.h"
#include "app/MainWindowMedia.h"
#include "app/ThumbnailBar.h"
#include "app/VideoControls.h"
#include "ui/DpiHelpers.h"

void ThumbnailBar::PreCreate(CREATESTRUCTW& cs)
{
    cs.lpszClass = u"TVQThumbnailBar";
    NWindow::PreCreate(cs);
}

bool ThumbnailBar::Layout() { return hwnd != nullptr; }

int ThumbnailBar::GetShownHeight() const { return hwnd && IsWindowVisible(hwnd) ? ScaleByDpi(50) : 0; }

void ThumbnailBar::SetVisible(bool visible)
{
    if (hwnd)
        ShowWindow(hwnd, visible ? SW_SHOW : SW_HIDE);
}

void VideoControls::SetMedia(const WCHAR* path, int width, int height)
{
    mediaPath = NString(path ? path : u"");
    mediaWidth = width;
    mediaHeight = height;
    playing = false;
}

// Without a medium there is nothing to play.
void VideoControls::TogglePlay()
{
    if (!mediaPath.IsEmpty())
        playing = ToggleShownVideo();
}
void VideoControls::Stop()
{
    if (mediaPath.IsEmpty())
        return;
    StopShownVideo();
    playing = false;
}
void VideoControls::Render(int) {}

VideoControls::~VideoControls()
{
    if (font)
        DeleteObject(font);
}

HRESULT STDMETHODCALLTYPE CDropTarget::DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect)
{
    if (effect)
        *effect = DROPEFFECT_NONE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CDropTarget::DragOver(DWORD, POINTL, DWORD* effect)
{
    if (effect)
        *effect = DROPEFFECT_NONE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CDropTarget::DragLeave() { return S_OK; }

HRESULT STDMETHODCALLTYPE CDropTarget::Drop(IDataObject*, DWORD, POINTL, DWORD* effect)
{
    if (effect)
        *effect = DROPEFFECT_NONE;
    return S_OK;
}
