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

// Whether a drop target is registered for the window.
bool HasDropTarget(HWND window);

// Marks the window's top-level surface for drops from other programs while a window of it has a
// drop target or accepts files, and takes the mark away once none does (the display's handler
// installed when the first mark is set).
void SyncExternalDrops(HWND window);

// One drag over the program's windows: the target under the pointer and what it last answered.
// Targets are called on their own threads.
class DragSession
{
public:
    DragSession(IDataObject* data, IDropSource* source, DWORD ok) : data_(data), source_(source), ok_(ok) {}
    DragSession(const DragSession&) = delete;
    DragSession& operator=(const DragSession&) = delete;
    ~DragSession() { Leave(); }

    // The pointer or the keys changed: the target under pt hears of it, the source is told the effect.
    void Track(POINT pt, DWORD keys);
    // The source asked for the drop: the effect it had.
    DWORD Drop();
    // The pointer left the window it was over: its target hears DragLeave.
    void Leave();

private:
    IDataObject* data_;
    IDropSource* source_;
    DWORD ok_;
    TargetRef current_;
    DWORD effect_ = DROPEFFECT_NONE;
    POINT pt_{};
    DWORD keys_ = 0;
};

// Whether drags can leave the program for other programs' windows on this display.
bool CanDragOut();
// Hands the drag to the display once the pointer left the program's windows: the data object's
// formats rendered for other programs, the source still asked whether to go on and told the
// effect. Back over the program's own windows the session follows the pointer again with the
// data object itself. DRAGDROP_S_DROP with the effect the other program reported (or the
// program's own target had), DRAGDROP_S_CANCEL, the source's error, or S_FALSE when there is
// nothing other programs could take (the drag stays within the program).
HRESULT DragOut(DragSession& session, IDataObject* data, IDropSource* source, DWORD okEffects, HWND tracker,
                DWORD* effect);
} // namespace tvq::ole
