#pragma once
// Inside of drag and drop: the target under the pointer and the thread it is called on, shared by
// the drags within the program and those with other programs.
#include "platform/ole/DragDrop.h"

#include <functional>

namespace tvq::ole
{
// What lies under the pointer: the nearest window up from the deepest one that has a target, or
// failing that accepts files. The target is held, and called on the thread that registered it.
struct TargetRef
{
    HWND window = nullptr;
    IDropTarget* target = nullptr;
    HWND proxy = nullptr; // a hidden window of the target's thread
    DWORD thread = 0;
    bool acceptsFiles = false;
};

TargetRef FindTargetUnder(POINT pt);
void ReleaseTarget(TargetRef& ref);

// Runs the call on the target's thread: at once when that is this thread, else through a message
// to its window, waited for while messages sent to this thread keep being delivered. False when
// the thread could not be reached (its window is gone).
bool OnTargetThread(const TargetRef& ref, const std::function<void()>& call);

// Whether the data object has a file list, and WM_DROPFILES of its files for a window that
// accepts files (false when the data is no good file list).
bool HasFiles(IDataObject* data);
bool PostDropFiles(HWND window, IDataObject* data, POINT pt);

// The buttons and keys held as OLE passes them (MK_ bits with MK_ALT).
DWORD KeyStateNow();

// The window's top-level surface takes drops from other programs from now on (the display's
// handler installed on the first call).
void AcceptExternalDrops(HWND window);

// Whether drags can leave the program for other programs' windows on this display.
bool CanDragOut();
// Hands the drag to the display once the pointer left the program's windows: the data object's
// formats rendered for other programs, the source still asked whether to go on and told the
// effect. DRAGDROP_S_DROP with the effect the other program reported, DRAGDROP_S_CANCEL, or the
// source's error.
HRESULT DragOut(IDataObject* data, IDropSource* source, DWORD okEffects, HWND tracker, DWORD* effect);
} // namespace tvq::ole
