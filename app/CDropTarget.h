#pragma once
// The main window's drop target: it takes any drag that carries a file list and hands each drag
// over and drop to the handler of the window under the cursor (the browser list, the folder
// tree, the album tree, the main window itself).
#include "platform/ole/DragDrop.h"
#include "platform/ole/DropFiles.h"

class CDropTarget final : public IDropTarget
{
public:
    explicit CDropTarget(HWND window);
    CDropTarget(const CDropTarget&) = delete;
    CDropTarget& operator=(const CDropTarget&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;

    // The effect of the keys within the effects the source allows (effect in and out); false with
    // no effect when the drag carries no file list or the keys ask for what the source does not allow.
    static bool EffectFromKeys(bool accept, DWORD keyState, DWORD& effect);

    // The drag in progress offers a file list.
    BOOL Accept = 0;

private:
    ~CDropTarget();
    // Which handler takes the window under the cursor.
    enum class Handler
    {
        List,
        AlbumTree,
        FolderTree,
        Main,
        None
    };
    Handler HandlerUnderCursor(HWND& child) const;

    ULONG refs = 1;
    HWND window;
    IDropTargetHelper* helper = nullptr;
};

// The main window's own answers: no drop where the program's own drag started; a drop opens the
// first dropped item (a folder in the browser, a file in the viewer).
DWORD Main_DragOver(HWND child, POINT point, DWORD effect);
void Main_Drop(HWND mainWindow, POINT point, DWORD effect, HDROP drop);
