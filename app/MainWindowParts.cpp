// The least forms of the main window's thumbnail bar and drop target.
#include "app/CDropTarget.h"
#include "app/MainWindowMedia.h"
#include "app/ThumbnailBar.h"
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
