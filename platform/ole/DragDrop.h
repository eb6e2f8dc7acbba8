#pragma once
// OLE drag and drop: drop targets registered per window, and DoDragDrop's modal loop, which
// follows the pointer over the program's windows and calls the target under it.
#include "platform/ole/DataObject.h"

struct POINTL
{
    LONG x;
    LONG y;
};

#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
#define DROPEFFECT_LINK 4u
#define DROPEFFECT_SCROLL 0x80000000u

// The key state bits OLE passes beside the MK_ ones of the mouse messages.
#define MK_ALT 0x20u

#define DRAGDROP_S_DROP ((HRESULT)0x00040100L)
#define DRAGDROP_S_CANCEL ((HRESULT)0x00040101L)
#define DRAGDROP_S_USEDEFAULTCURSORS ((HRESULT)0x00040102L)
#define DRAGDROP_E_NOTREGISTERED ((HRESULT)0x80040100L)
#define DRAGDROP_E_ALREADYREGISTERED ((HRESULT)0x80040101L)
#define DRAGDROP_E_INVALIDHWND ((HRESULT)0x80040102L)

struct IDropSource : IUnknown
{
    // S_OK to go on, DRAGDROP_S_DROP to drop, DRAGDROP_S_CANCEL to end without a drop.
    virtual HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
    virtual HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) = 0;
};
TVQ_INTERFACE_ID(IDropSource, 0x00000121, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

struct IDropTarget : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;
    virtual HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL pt, DWORD* effect) = 0;
    virtual HRESULT STDMETHODCALLTYPE DragLeave() = 0;
    virtual HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;
};
TVQ_INTERFACE_ID(IDropTarget, 0x00000122, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

// E_OUTOFMEMORY without OleInitialize, DRAGDROP_E_INVALIDHWND for a window that does not exist,
// DRAGDROP_E_ALREADYREGISTERED for a window that has a target. The target is held until revoked
// or the window is destroyed, and called on the thread that registered it (whichever thread
// drags), which must deliver messages. The window takes drops from other programs too.
HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
HRESULT RevokeDragDrop(HWND window);

// Runs until the source ends the drag: DRAGDROP_S_DROP with the effect the target reported
// (DROPEFFECT_NONE when no target took it), DRAGDROP_S_CANCEL, or the source's error. Windows
// that accept files without a target get WM_DROPFILES for a drop of CF_HDROP data. On the x11
// display a drag that leaves the program's windows goes on to other programs' (file lists as
// text/uri-list, text as UTF8_STRING and text/plain, pictures as image/png), the source still
// asked whether to go on and told the effect the window under the pointer accepts; back over the
// program's windows their targets get this data object again, as before it left.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect);

// The drag image helper (CLSID_DragDropHelper).
struct SHDRAGIMAGE
{
    SIZE sizeDragImage;
    POINT ptOffset;
    HBITMAP hbmpDragImage;
    COLORREF crColorKey;
};
typedef SHDRAGIMAGE* LPSHDRAGIMAGE;

// The registered message InitializeFromWindow sends the window: lParam points to an SHDRAGIMAGE
// for it to fill (the bitmap becomes the helper's); nonzero when it did.
#define DI_GETDRAGIMAGE u"ShellGetDragImage"

struct IDragSourceHelper : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE InitializeFromBitmap(LPSHDRAGIMAGE image, IDataObject* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE InitializeFromWindow(HWND window, POINT* pt, IDataObject* data) = 0;
};
TVQ_INTERFACE_ID(IDragSourceHelper, 0xDE5BF786, 0x477A, 0x11D2, 0x83, 0x9D, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0)

struct IDropTargetHelper : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE DragEnter(HWND target, IDataObject* data, POINT* pt, DWORD effect) = 0;
    virtual HRESULT STDMETHODCALLTYPE DragLeave() = 0;
    virtual HRESULT STDMETHODCALLTYPE DragOver(POINT* pt, DWORD effect) = 0;
    virtual HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, POINT* pt, DWORD effect) = 0;
    virtual HRESULT STDMETHODCALLTYPE Show(BOOL show) = 0;
};
TVQ_INTERFACE_ID(IDropTargetHelper, 0x4657278B, 0x411B, 0x11D2, 0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0)

inline constexpr CLSID CLSID_DragDropHelper{0x4657278A, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
