#pragma once
// The program's one way of dragging files out and of asking what a drop does. Until the drop
// target lands, a drag ends at once and every drop is cancelled.
#include "platform/ole/DragDrop.h"
#include "platform/winapi.h"

class NImage;

// The drag in progress when it started inside the program; a drag from another program finds the
// source window and item clear.
struct DragStateRecord
{
    HWND SourceWindow = nullptr;
    DWORD Active = 0;
    ULONGLONG SourceItem = 0;
};
inline DragStateRecord DragState;

// Drags the NUL-separated paths (length counts their units with the terminators) with the allowed
// effects; returns when the drag has ended.
inline void StartFileDrag(HWND /*window*/, const WCHAR* /*paths*/, int /*length*/, DWORD /*effects*/,
                          const NImage* /*picture*/)
{
    DragState.SourceWindow = nullptr;
    DragState.SourceItem = 0;
}

// 1 copy, 2 move, 0 cancel.
inline int ChooseDropAction(HWND /*window*/, POINT /*point*/)
{
    return 0;
}
